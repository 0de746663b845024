#include "registers/BadSeriesLettersEdit.h"

#include "core/Variants.h"
#include "registers/BadSeriesLetters.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

const QDate NoLetterDate(1899, 12, 30);

QDateEdit* NewLetterDateEdit(QWidget* Parent, const char* Name)
{
    auto* e = new QDateEdit(Parent);
    e->setObjectName(QLatin1String(Name));
    e->setMinimumDate(NoLetterDate);
    e->setSpecialValueText(QStringLiteral(" "));
    e->setCalendarPopup(true);
    return e;
}

} // namespace

TEditLabLettersForm::TEditLabLettersForm(QWidget* Owner) : Tr7EditForm(Owner, QStringLiteral("Письмо"))
{
    setObjectName(QStringLiteral("EditLabLettersForm"));
    EditDateDOc = NewLetterDateEdit(this, "EditDateDOc");
    Fields()->addRow(QStringLiteral("Дата:"), EditDateDOc);
    EditName = new QLineEdit(this);
    EditName->setObjectName(QStringLiteral("EditName"));
    Fields()->addRow(QStringLiteral("Номер:"), EditName);
    EditDateReg = NewLetterDateEdit(this, "EditDateReg");
    Fields()->addRow(QStringLiteral("Дата регистрации:"), EditDateReg);
    EditCODE = new QLineEdit(this);
    EditCODE->setObjectName(QStringLiteral("EditCODE"));
    Fields()->addRow(QStringLiteral("Код документа"), EditCODE);
    EditOrganType = new QComboBox(this);
    EditOrganType->setObjectName(QStringLiteral("EditOrganType"));
    for (int type = 1; type <= 4; ++type)
        EditOrganType->addItem(OrganTypeName(type));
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
    Edit->setDate(Value.isValid() ? Value : NoLetterDate);
}

QVariant TEditLabLettersForm::DateValue(const QDateEdit* Edit)
{
    return Edit->date() == NoLetterDate ? VarNull() : QVariant(Edit->date());
}
