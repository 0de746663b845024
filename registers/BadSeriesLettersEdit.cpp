/*
 * Builds the dialog for one letter and converts its dates between the edits and field values. The
 * constructor only creates empty controls; tr7RefElementLabLetters fills and reads them through
 * the public pointers and the two date helpers.
 */
#include "registers/BadSeriesLettersEdit.h"

#include "core/Variants.h"
#include "registers/BadSeriesImportControls.h"
#include "registers/BadSeriesLetters.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>

TEditLabLettersForm::TEditLabLettersForm(QWidget* Owner) : Tr7EditForm(Owner, QStringLiteral("Письмо"))
{
    setObjectName(QStringLiteral("EditLabLettersForm"));
    // Rows appear in the order they are added, so moving a block moves its field in the dialog.
    EditDateDOc = NewBadSeriesDateEdit(this, "EditDateDOc");
    Fields()->addRow(QStringLiteral("Дата:"), EditDateDOc);
    EditName = new QLineEdit(this);
    EditName->setObjectName(QStringLiteral("EditName"));
    Fields()->addRow(QStringLiteral("Номер:"), EditName);
    EditDateReg = NewBadSeriesDateEdit(this, "EditDateReg");
    Fields()->addRow(QStringLiteral("Дата регистрации:"), EditDateReg);
    EditCODE = new QLineEdit(this);
    EditCODE->setObjectName(QStringLiteral("EditCODE"));
    Fields()->addRow(QStringLiteral("Код документа"), EditCODE);
    EditOrganType = new QComboBox(this);
    EditOrganType->setObjectName(QStringLiteral("EditOrganType"));
    // Types 1 to 4 land on items 0 to 3. OnGetValues and OnSetValues convert by that shift of one,
    // so the items must stay in order and without gaps.
    for (int type = 1; type <= 4; ++type)
        EditOrganType->addItem(OrganTypeName(type));
    // A combo box selects its first item by itself once filled; this clears it so that no body is
    // preset.
    EditOrganType->setCurrentIndex(-1);
    Fields()->addRow(QStringLiteral("Орган:"), EditOrganType);
    EditDescr = new QPlainTextEdit(this);
    EditDescr->setObjectName(QStringLiteral("EditDescr"));
    EditDescr->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Fields()->addRow(QStringLiteral("Описание:"), EditDescr);
    EditID = AddIDField();
}

void TEditLabLettersForm::SetDate(QDateEdit* Edit, const QDate& Value)
{
    SetBadSeriesDate(Edit, Value);
}

QVariant TEditLabLettersForm::DateValue(const QDateEdit* Edit)
{
    // An invalid date marks a blank edit and becomes Null, so the result can go straight into
    // SetValue.
    const QDate date = BadSeriesDateOf(Edit);
    return date.isValid() ? QVariant(date) : VarNull();
}
