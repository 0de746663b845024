/*
 * Builds the payment dialog, fills it from a stored payment and saves what the user entered.
 * EditInPayment and EditOutPayment create the dialog on the stack and hand it to editPayment,
 * which loads it and then alternates between showing it and trying to save until a save succeeds
 * or the user cancels. The OK button only closes the dialog; the writing happens afterwards in
 * SaveAttempt. For incoming payments the dialog may also hold a links window, whose rows are
 * written together with the payment header.
 */
#include "settlements/PaymentDocForm.h"

#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "gui/Forms.h"
#include "gui/kmComboEdit.h"
#include "gui/kmDateEdit.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "refbooks/r7RefElementOrgsUnit.h"
#include "services/LogFileUnit.h"
#include "settlements/PaymentLinksForm.h"
#include "settlements/SettlementsControls.h"
#include "shell/IniUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Used twice: on the stored date, to decide whether the date field may be changed, and on the
// entered date, to decide whether OK may close the dialog.
bool paymentDateEditable(TDM& Dm, const QDate& Date)
{
    return Dm.DocReasons().CheckMinDateDocsEdit(Date.startOfDay(), true);
}

} // namespace

TEditPayForm::TEditPayForm(TDM& Dm, bool IsPayIn, QWidget* Parent) : QDialog(Parent), FDm(Dm), FIsPayIn(IsPayIn)
{
    setObjectName(IsPayIn ? QStringLiteral("EditInPayForm") : QStringLiteral("EditOutPayForm"));
    setWindowTitle(IsPayIn ? QStringLiteral("Получение средств") : QStringLiteral("Выплата средств"));
    auto* main = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    EditOrg = new TkmComboEdit(this);
    EditOrg->setObjectName(QStringLiteral("EditOrg"));
    EditType_Doc = new QComboBox(this);
    EditType_Doc->setObjectName(QStringLiteral("EditType_Doc"));
    EditDate = new TkmDateEdit(this);
    // Today is the default for a new payment; LoadPayment replaces it for a stored one.
    EditDate->setDate(QDate::currentDate());
    EditDate->setObjectName(QStringLiteral("EditDate"));
    EditDate->setCalendarPopup(true);
    EditDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    EditSumma = new QLineEdit(this);
    EditSumma->setObjectName(QStringLiteral("EditSumma"));
    QFont bold = EditSumma->font();
    bold.setBold(true);
    EditSumma->setFont(bold);
    EditNumberDoc = new QLineEdit(this);
    EditNumberDoc->setObjectName(QStringLiteral("EditNumberDoc"));
    BtnAddNum = new QPushButton(QStringLiteral("+№"), this);
    BtnAddNum->setObjectName(QStringLiteral("BtnAddNum"));
    EditStorage = new TkmComboEdit(this);
    EditStorage->setObjectName(QStringLiteral("EditStorage"));
    EditComment = new QLineEdit(this);
    EditComment->setObjectName(QStringLiteral("EditComment"));
    auto* number = new QHBoxLayout;
    number->addWidget(EditNumberDoc, 1);
    number->addWidget(BtnAddNum);
    form->addRow(QStringLiteral("Контрагент"), EditOrg);
    form->addRow(QStringLiteral("Тип оплаты"), EditType_Doc);
    form->addRow(QStringLiteral("Дата"), EditDate);
    form->addRow(QStringLiteral("Сумма"), EditSumma);
    form->addRow(QStringLiteral("Номер"), number);
    form->addRow(QStringLiteral("Внутреннее предприятие"), EditStorage);
    form->addRow(QStringLiteral("Комментарий"), EditComment);
    main->addLayout(form);
    CheckWithoutTovar = new QCheckBox(IsPayIn ? QStringLiteral("Эта оплата не привязывается к товару или услугам")
                                              : QStringLiteral("Эта оплата не привязывается к товару"),
                                      this);
    CheckWithoutTovar->setObjectName(QStringLiteral("CheckWithoutTovar"));
    {
        // TColor keeps red in the lowest byte and blue in the third, so the bytes are taken apart
        // for QColor. For example, 0x0000FF becomes red 255, green 0, blue 0, which name() writes
        // as #ff0000.
        const TColor c = AppIniFile().GetColorWithoutTovar();
        CheckWithoutTovar->setStyleSheet(
            QStringLiteral("color: %1;").arg(QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF).name()));
    }
    CheckNotAuto = new QCheckBox(QStringLiteral("Сейчас отключить автооплату"), this);
    CheckNotAuto->setObjectName(QStringLiteral("CheckNotAuto"));
    main->addWidget(CheckWithoutTovar);
    main->addWidget(CheckNotAuto);
    auto* buttons = new QHBoxLayout;
    BtnInvoice = new QPushButton(QStringLiteral("Привязка к документам"), this);
    BtnInvoice->setObjectName(QStringLiteral("BtnInvoice"));
    BtnOk = new QPushButton(QStringLiteral("Принять"), this);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnOk->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    buttons->addWidget(BtnInvoice);
    buttons->addStretch();
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    main->addLayout(buttons);

    // Both fields pick from the same reference book; only the filter differs, one for
    // counterparties and one for the own enterprise.
    InitComboEdit<tr7RefElementOrgs>(EditOrg, QStringLiteral("FilterIsOrgs"));
    InitComboEdit<tr7RefElementOrgs>(EditStorage, QStringLiteral("FilterIsStorage"));
    connect(BtnAddNum, &QPushButton::clicked, this, [this] { BtnAddNumClick(); });
    connect(BtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    if (IsPayIn)
        connect(BtnInvoice, &QPushButton::clicked, this, [this] { BtnInvoiceClick(); });
    EditSumma->setFocus();

    // A failure to read the type names is shown as a hint and does not stop the dialog from
    // opening. The list then stays empty and Values falls back to type 0.
    try {
        EditType_Doc->addItems(PaymentTypeNames(FDm.FibDB()));
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка"));
    }
}

void TEditPayForm::LoadPayment(qint64 ID)
{
    // The id is kept even when it is 0, which marks a new payment; the fields then keep what the
    // constructor and the caller put there.
    ThisID = ID;
    if (ID == 0)
        return;
    const std::optional<TPaymentValues> p = ReadPayment(FDm.FibDB(), FIsPayIn, ID);
    if (!p)
        return;
    // The list is filled from type 0 upwards without gaps, so the type number serves directly as
    // the list index. Values relies on the same match in the other direction.
    EditType_Doc->setCurrentIndex(p->TypeDoc);
    EditSumma->setText(MoneyEditText(p->Summary));
    SetSettlementComboID(EditOrg, p->IDOrgs);
    EditDate->setDate(p->DateDoc);
    EditNumberDoc->setText(p->NumberDoc);
    SetSettlementComboID(EditStorage, p->IDStorage);
    EditComment->setText(p->Comments);
    CheckWithoutTovar->setChecked(p->WithoutJoins);
    // Decided by the stored date, not by one typed later: a payment whose date fails the check
    // keeps its date field disabled.
    EditDate->setEnabled(paymentDateEditable(FDm, p->DateDoc));
}

TPaymentValues TEditPayForm::Values() const
{
    TPaymentValues v;
    v.ID = ThisID;
    // currentIndex is -1 when nothing is selected, and that becomes type 0.
    v.TypeDoc = std::max(0, EditType_Doc->currentIndex());
    v.DateDoc = EditDate->date();
    v.NumberDoc = EditNumberDoc->text().trimmed();
    // Text that cannot be read as money becomes zero here, so a caller that must tell the two
    // apart has to parse the text itself, as SaveAttempt does.
    v.Summary = ParseMoneyText(EditSumma->text()).value_or(Currency());
    v.IDStorage = SettlementComboID(EditStorage);
    v.IDOrgs = SettlementComboID(EditOrg);
    v.Comments = EditComment->text();
    v.WithoutJoins = CheckWithoutTovar->isChecked();
    return v;
}

void TEditPayForm::BtnAddNumClick()
{
    try {
        // The number replaces whatever the field held. If numbering raises, setText is not reached
        // and the old text stays.
        EditNumberDoc->setText(FDm.Numbering().GetNewDocNumber(nullptr, FIsPayIn ? dtInPayment : dtOutPayment, 0,
                                                               QDate::currentDate(), 0));
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка"));
    }
}

void TEditPayForm::BtnInvoiceClick()
{
    const Currency amount = ParseMoneyText(EditSumma->text()).value_or(Currency());
    // An accepted window is shown again with its rows as they were left, and only the required sum
    // is brought up to date. A new window is a local candidate until it is accepted, so thPayForm
    // is not set yet.
    TPayDocForm* form = thPayForm;
    if (!form) {
        form = new TPayDocForm(this, true);
        form->SetIsPayIn(true);
        form->SetOrg(SettlementComboID(EditOrg));
        form->ThisID = ThisID;
        form->ThisDOC = ThisDoc;
        form->ThisTypedoc = ThisTypeDOc;
        form->SetRequiredSum(amount);
        form->Open(true);
    } else {
        form->SetRequiredSum(amount);
    }
    if (ShowModal(form) != QDialog::Accepted) {
        // A closed window with changes stays as it was; one without changes goes.
        if (form == thPayForm && form->Rows().ChangedCNT() == 0)
            thPayForm = nullptr;
        // Reached with two kinds of window: a kept one whose pointer was just cleared because it
        // has no changes, and a new one that was never accepted. The new one is deleted even if it
        // has changes, because thPayForm does not point to it.
        if (form != thPayForm)
            delete form;
        return;
    }
    if (thPayForm && thPayForm != form)
        delete thPayForm;
    thPayForm = form;
    // When the user chose to take over the sum, the linked total replaces the amount typed in the
    // dialog.
    if (form->SaveSummaryChosen())
        EditSumma->setText(MoneyEditText(form->Rows().Totals().This));
}

void TEditPayForm::BtnOkClick()
{
    // If the date fails the check, the dialog stays open and nothing is saved.
    if (paymentDateEditable(FDm, EditDate->date()))
        accept();
}

// Runs after the dialog has closed with OK. A result of 0 makes editPayment show the same dialog
// object again, so the fields keep their input.
qint64 TEditPayForm::SaveAttempt()
{
    const TPaymentValues v = Values();
    if (!ParseMoneyText(EditSumma->text())) {
        CreateHintW(QStringLiteral("Необходимо указать сумму"));
        return 0;
    }
    if (const QString refusal = PaymentInputError(v); !refusal.isEmpty()) {
        CreateHintW(refusal);
        return 0;
    }
    try {
        if (!FIsPayIn)
            return SaveOutPayment(FDm.FibDB(), v);
        TInPaymentLinking linking;
        // The window's links cannot be written yet, since a new payment has no id. The callback
        // receives the id once the header is written and saves the rows in the same transaction,
        // so header and links are committed together.
        if (TPayDocForm* links = thPayForm)
            linking.Pending = [links](qint64 ID, TFbTransaction& Tr) {
                links->ThisID = ID;
                links->Rows().SaveChanges(nullptr, ID, false, &Tr);
            };
        // These settings matter only when no links window is held, because pending links are
        // considered first.
        linking.NotAuto = CheckNotAuto->isChecked();
        linking.TypeDoc = ThisTypeDOc;
        linking.DocID = ThisDoc;
        return SaveInPayment(FDm.FibDB(), v, linking);
    } catch (const std::exception& e) {
        // Nothing was written: the dialog comes back with the input kept.
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка"));
        return 0;
    }
}

namespace {

qint64 editPayment(TEditPayForm& d, qint64 ID_ORG, qint64 ID)
{
    d.LoadPayment(ID);
    // Must follow LoadPayment, which sets the counterparty from the stored row; the caller's
    // choice then wins and is locked.
    if (ID_ORG != 0) {
        SetSettlementComboID(d.EditOrg, ID_ORG);
        d.EditOrg->setEnabled(false);
    }
    for (;;) {
        if (ShowModal(&d) != QDialog::Accepted)
            return 0;
        if (const qint64 id = d.SaveAttempt(); id != 0)
            return id;
    }
}

} // namespace

qint64 EditInPayment(TDM& Dm, qint64 ID_ORG, qint64 ID, int TypeDoc, qint64 DocID, Currency Summa)
{
    TEditInPayForm d(Dm);
    // Both parts are needed to name a document; with only one of them, the payment is saved as if
    // no document had been given.
    if (TypeDoc != 0 && DocID != 0) {
        d.ThisTypeDOc = TypeDoc;
        d.ThisDoc = DocID;
    }
    // Set before editPayment loads the payment, so a stored amount overrides it. With Summa 500, a
    // new payment opens showing 500, while an existing one shows its own amount.
    if (!Summa.isZero())
        d.EditSumma->setText(MoneyEditText(Summa));
    return editPayment(d, ID_ORG, ID);
}

// The document and the amount are accepted to match EditInPayment's parameters but are ignored: an
// outgoing payment is saved without any link step.
qint64 EditOutPayment(TDM& Dm, qint64 ID_ORG, qint64 ID, int, qint64, Currency)
{
    TEditOutPayForm d(Dm);
    return editPayment(d, ID_ORG, ID);
}
