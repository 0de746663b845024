/*
 * Builds the edit form of a certification body on top of Tr7EditForm. The constructor only creates
 * the fields and adds them to the base form's layout, in the order they appear on screen; it sets
 * no record values.
 */
#include "refbooks/r7EditSertifUnit.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>

TEditSertifForm::TEditSertifForm(QWidget* Owner) : Tr7EditForm(Owner, QStringLiteral("Орган сертификации"))
{
    setObjectName(QStringLiteral("EditSertifForm"));
    EditName = new QLineEdit(this);
    EditName->setObjectName(QStringLiteral("EditName"));
    Fields()->addRow(QStringLiteral("Наименование:"), EditName);
    EditSertif_templates = new QLineEdit(this);
    EditSertif_templates->setObjectName(QStringLiteral("EditSertif_templates"));
    // The hint gives the syntax of the list: '*' as the mask, ',' or ';' between entries. The form
    // itself does not check or split the text.
    EditSertif_templates->setToolTip(QStringLiteral("маска вхождения - '*', разделители - ',' или ';'"));
    Fields()->addRow(QStringLiteral("Шаблоны сертификатов:"), EditSertif_templates);
    EditAnalize_templates = new QLineEdit(this);
    EditAnalize_templates->setObjectName(QStringLiteral("EditAnalize_templates"));
    EditAnalize_templates->setToolTip(QStringLiteral("маска вхождения - '*', разделители - ',' или ';'"));
    Fields()->addRow(QStringLiteral("Шаблоны анализов:"), EditAnalize_templates);
    EditNameEng = new QLineEdit(this);
    EditNameEng->setObjectName(QStringLiteral("EditNameEng"));
    Fields()->addRow(QStringLiteral("Наименование (англ.):"), EditNameEng);
    EditIsEnabled = new QCheckBox(this);
    EditIsEnabled->setObjectName(QStringLiteral("EditIsEnabled"));
    EditIsEnabled->setText(QStringLiteral("Активен"));
    Fields()->addRow(QString(), EditIsEnabled);
    // The code field comes from the base class, and the pointer is kept here.
    EditID = AddIDField();
}
