/*
 * Lays out the edit form of a country on the Tr7EditForm base. The constructor only builds the
 * editors and their rows; it puts no values in them and, unlike the forms that refer to another
 * book, has no combo editor to connect.
 */
#include "refbooks/r7EditCountriesUnit.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>

TEditCountriesForm::TEditCountriesForm(QWidget* Owner) : Tr7EditForm(Owner, QStringLiteral("Страна"))
{
    setObjectName(QStringLiteral("EditCountriesForm"));
    EditName = new QLineEdit(this);
    EditName->setObjectName(QStringLiteral("EditName"));
    Fields()->addRow(QStringLiteral("Наименование:"), EditName);
    EditNameEng = new QLineEdit(this);
    EditNameEng->setObjectName(QStringLiteral("EditNameEng"));
    Fields()->addRow(QStringLiteral("Наименование (англ.):"), EditNameEng);
    EditCode = new QLineEdit(this);
    EditCode->setObjectName(QStringLiteral("EditCode"));
    Fields()->addRow(QStringLiteral("Код:"), EditCode);
    // The code is edited as text with no validator or length limit set here, so a numeric code
    // such as 036 keeps its leading zero in the editor.
    EditCodeISONum = new QLineEdit(this);
    EditCodeISONum->setObjectName(QStringLiteral("EditCodeISONum"));
    Fields()->addRow(QStringLiteral("Цифровой код ISO:"), EditCodeISONum);
    EditCodeISOAlpha2 = new QLineEdit(this);
    EditCodeISOAlpha2->setObjectName(QStringLiteral("EditCodeISOAlpha2"));
    Fields()->addRow(QStringLiteral("Код ISO alpha-2:"), EditCodeISOAlpha2);
    EditCodeISOAlpha3 = new QLineEdit(this);
    EditCodeISOAlpha3->setObjectName(QStringLiteral("EditCodeISOAlpha3"));
    Fields()->addRow(QStringLiteral("Код ISO alpha-3:"), EditCodeISOAlpha3);
    EditIsEnabled = new QCheckBox(this);
    EditIsEnabled->setObjectName(QStringLiteral("EditIsEnabled"));
    EditIsEnabled->setText(QStringLiteral("Активен"));
    Fields()->addRow(QString(), EditIsEnabled);
    EditID = AddIDField();
}
