/*
 * Moves the values common to two contract editors between a TContractValues record and the
 * widgets, and builds the last form rows. The struct only points at widgets that the form's parent
 * owns. AddContractTailRows fills four of its pointers and the editor must supply the others
 * before Show or Read, which dereference them unchecked. Both combo lists are built so that the
 * selected position is itself the stored code, which lets Show set it and Read take it back
 * without a table.
 */
#include "settlements/ContractEditorFields.h"

#include "gui/kmShowHintUnit.h"
#include "settlements/ClientContractEditor.h"
#include "settlements/ContractsControls.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

// A code fits when it is a position of the list, the empty position 0 included: with three texts,
// 0 to 3 are selected and 4 or -1 only warns. The selection then stays as it was, and header tells
// the user which list was meant.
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

// Fields are assigned one after another, so a raise at an amount leaves v with the earlier fields
// already overwritten; use v only after a normal return.
void TContractEditorFields::Read(TContractValues& v) const
{
    v.idOrgs = ContractComboID(org);
    v.dateDoc = ContractDate(dateDoc);
    v.numberDoc = numberDoc->text();
    v.comments = comments->toPlainText();
    v.dateStart = ContractDate(dateStart);
    v.dateEnd = ContractDate(dateEnd);
    v.daysEnd = ContractInt(daysEnd);
    // An empty total is stored as a zero amount, while the discount below is passed on without a
    // default, so "not given" stays distinct from zero there.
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
    // The empty entry shifts the texts by one, so the first text has index 1 and index equals
    // code. Dropping it would change the meaning of stored codes.
    c->addItem(QString());
    c->addItems(Texts);
    return c;
}

void AddContractTailRows(QWidget* Parent, QFormLayout* Form, TContractEditorFields& Fields, QLineEdit*& Account,
                         QLineEdit*& AccountStorage, const std::function<void(bool Storage)>& Choose)
{
    Fields.mdlpContractType = ContractMdlpCombo(Parent, "EditMDLP_CONTRACT_TYPE", MdlpContractTypeTexts());
    Form->addRow(QStringLiteral("Тип контракта:"), Fields.mdlpContractType);
    Fields.mdlpSourceType = ContractMdlpCombo(Parent, "EditMDLP_SOURCE_TYPE", MdlpSourceTypeTexts());
    Form->addRow(QStringLiteral("Тип источника финансирования:"), Fields.mdlpSourceType);
    Fields.idPublic = ContractLineEdit(Parent, "EditID_PUBLIC");
    Form->addRow(QStringLiteral("Идентификатор госконтракта:"), Fields.idPublic);
    Fields.idPublic1 = ContractLineEdit(Parent, "EditID_PUBLIC1");
    Fields.idPublic1->setMaxLength(200);
    Form->addRow(QStringLiteral("Реестровый номер:"), Fields.idPublic1);
    // Each tuple carries the address of the caller's pointer, so the new edit reaches the caller
    // through *edit. The edits are read-only, so an account changes through the button rather than
    // by typing.
    for (auto [edit, name, caption, storage] :
         {std::tuple{&Account, "EditShetAccounts", "Счет контрагента по-умолчанию:", false},
          std::tuple{&AccountStorage, "EditShetAccountsStorage", "Наш счет по-умолчанию:", true}}) {
        *edit = ContractLineEdit(Parent, name);
        (*edit)->setReadOnly(true);
        auto* button = new QPushButton(QStringLiteral("..."), Parent);
        auto* row = new QWidget(Parent);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(*edit);
        h->addWidget(button);
        Form->addRow(QString::fromUtf8(caption), row);
        // Choose is copied into the handler because the clicks come long after this function has
        // returned. Parent as context drops the connection when the form dies.
        QObject::connect(button, &QPushButton::clicked, Parent, [Choose, storage = storage] { Choose(storage); });
    }
}

void ChooseContractAccountOf(TDM& Dm, QWidget* Owner, TkmComboEdit* Org, bool Storage, qint64 Current,
                             const std::function<void(qint64)>& Set)
{
    // Storage only selects the wording of the warning here; the organisation comes from Org, so
    // the caller must pass the combo that matches. Without an organisation Set is not called.
    const qint64 org = ContractComboID(Org);
    if (org == 0) {
        CreateHintW(Storage ? QStringLiteral("Не указан наш склад/внутр.предприятие") : QStringLiteral("Не указан контрагент"));
        return;
    }
    Set(ChooseContractAccount(Dm, Owner, org, Current));
}
