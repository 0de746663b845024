/*
 * Builds the edit window of an excluded name, with a name input limited to 100 characters and the
 * base form's ID field.
 */
#include "refbooks/r7EditGoodsMissUnit.h"

#include <QFormLayout>
#include <QLineEdit>

TEditGoodsMissForm::TEditGoodsMissForm(QWidget* Owner) : Tr7EditForm(Owner, QStringLiteral("Исключение"))
{
    setObjectName(QStringLiteral("EditGoodsMissForm"));
    EditName = new QLineEdit(this);
    EditName->setObjectName(QStringLiteral("EditName"));
    EditName->setMaxLength(100);
    Fields()->addRow(QStringLiteral("Название:"), EditName);
    EditID = AddIDField();
}
