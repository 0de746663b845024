/*
 * Builds the two fields of the goods-group category dialog, the name and the code, as one block
 * added to the base dialog's form layout; the values are filled in and read back by
 * Tr7RefElementGoodsGroupCat.
 */
#include "settings_ui/r7EditGoodsGroupsCatUnit.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

TEditGoodsGroupsCatForm::TEditGoodsGroupsCatForm(QWidget* Owner)
    : Tr7EditForm(Owner, QStringLiteral("Категория групп товаров"))
{
    setObjectName(QStringLiteral("EditGoodsGroupsCatForm"));
    auto* fields = new QWidget(this);
    auto* grid = new QGridLayout(fields);
    grid->setContentsMargins(0, 0, 0, 0);
    EditName = new QLineEdit(fields);
    EditName->setObjectName(QStringLiteral("EditName"));
    EditName->setMaxLength(100);
    EditName->setMinimumWidth(300);
    EditID = new QLineEdit(fields);
    EditID->setObjectName(QStringLiteral("EditID"));
    EditID->setMaxLength(10);
    EditID->setAlignment(Qt::AlignRight);
    // The pattern takes digits only and also matches an empty text, which is a valid entry here:
    // an empty code leaves the id to the database.
    EditID->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), EditID));
    EditID->setMaximumWidth(100);
    auto* nameLabel = new QLabel(QStringLiteral("Название:"), fields);
    nameLabel->setBuddy(EditName);
    auto* idLabel = new QLabel(QStringLiteral("Код:"), fields);
    idLabel->setBuddy(EditID);
    grid->addWidget(nameLabel, 0, 0);
    grid->addWidget(idLabel, 0, 1);
    grid->addWidget(EditName, 1, 0);
    grid->addWidget(EditID, 1, 1);
    Fields()->addRow(fields);
}
