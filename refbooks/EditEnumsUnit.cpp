/*
 * Adds the rows of an enumeration's edit form to the field layout that its base class Tr7EditForm
 * supplies.
 */
#include "refbooks/EditEnumsUnit.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>

TEditEnumsForm::TEditEnumsForm(QWidget* Owner) : Tr7EditForm(Owner, QStringLiteral("Множество"))
{
    setObjectName(QStringLiteral("EditEnumsForm"));
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    EditName = new QLineEdit(this);
    EditName->setObjectName(QStringLiteral("EditName"));
    EditName->setMaxLength(100);
    Fields()->addRow(QStringLiteral("Множество:"), EditName);
    EditFTypes = new QComboBox(this);
    EditFTypes->setObjectName(QStringLiteral("EditFTypes"));
    // The item's position is the stored type, so "Дата" is 3; a new type belongs at the end, or
    // existing records change meaning.
    EditFTypes->addItems({QStringLiteral("Строковый"), QStringLiteral("Булев"), QStringLiteral("Число"), QStringLiteral("Дата"),
                          QStringLiteral("Целое число")});
    EditFTypes->setCurrentIndex(0);
    Fields()->addRow(QStringLiteral("тип данных"), EditFTypes);
    EditEnums = new QLineEdit(this);
    EditEnums->setObjectName(QStringLiteral("EditEnums"));
    Fields()->addRow(QStringLiteral("Значения:"), EditEnums);
    EditID = AddIDField();
    // Keeps the window at the size its layout asks for, so the user cannot resize it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}
