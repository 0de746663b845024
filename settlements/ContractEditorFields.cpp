#include "settlements/ContractEditorFields.h"

#include "gui/kmShowHintUnit.h"
#include "settlements/ContractsControls.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

void showMdlpCode(QComboBox* box, int code, const char* header)
{
    if (code >= 0 && code < box->count())
        box->setCurrentIndex(code);
    else
        CreateHintW(QStringLiteral("Неизвестный код ") + QString::number(code), QString::fromLatin1(header));
}

} // namespace

void TContractEditorFields::Show(const TContractValues& v) const
{
    SetContractComboID(org, v.idOrgs);
    SetContractDate(dateDoc, v.dateDoc);
    numberDoc->setText(v.numberDoc);
    SetContractDate(dateStart, v.dateStart);
    SetContractDate(dateEnd, v.dateEnd);
    SetContractInt(daysEnd, v.daysEnd);
    SetContractMoney(summary, v.summary);
    SetContractMoney(discount, v.discount, false);
    comments->setPlainText(v.comments);
    SetContractComboID(storage, v.idStorage);
    SetContractDate(payDeadline, v.payDeadline);
    showMdlpCode(mdlpContractType, v.mdlpContractType, "Установка EDITMDLP_CONTRACT_TYPE");
    showMdlpCode(mdlpSourceType, v.mdlpSourceType, "Установка EDITMDLP_SOURCE_TYPE");
    idPublic->setText(v.idPublic);
    idPublic1->setText(v.idPublic1);
}

void TContractEditorFields::Read(TContractValues& v) const
{
    v.idOrgs = ContractComboID(org);
    v.dateDoc = ContractDate(dateDoc);
    v.numberDoc = numberDoc->text();
    v.comments = comments->toPlainText();
    v.dateStart = ContractDate(dateStart);
    v.dateEnd = ContractDate(dateEnd);
    v.daysEnd = ContractInt(daysEnd);
    v.summary = ContractMoney(summary).value_or(Currency());
    v.discount = ContractMoney(discount);
    v.idStorage = ContractComboID(storage);
    v.payDeadline = ContractDate(payDeadline);
    v.mdlpSourceType = mdlpSourceType->currentIndex();
    v.mdlpContractType = mdlpContractType->currentIndex();
    v.idPublic = idPublic->text();
    v.idPublic1 = idPublic1->text();
}

QComboBox* ContractMdlpCombo(QWidget* Parent, const char* Name, const QStringList& Texts)
{
    auto* c = new QComboBox(Parent);
    c->setObjectName(QLatin1String(Name));
    c->addItem(QString());
    c->addItems(Texts);
    return c;
}
