/*
 * Ties a cash window to its closer through one host object, a child of the window found again by
 * its object name. A close asked of the window reaches the host, which rebuilds the desk from the
 * window's present state and passes the call to TCashCloser; the host also answers the desk's
 * requests for waits, questions, focus and the next check. The feature makes the closer first and
 * then hands it to the host. The total of a stored check travels from CheckStored to NewCheck, so
 * the cashier is told of it only once the next check is open.
 */
#include "cash/CashCloseFeature.h"

#include "cash/CashClose.h"
#include "cash/CashDevice.h"
#include "cash/CashDialogs.h"
#include "cash/CashFeatureOrder.h"
#include "cash/CashMessages.h"
#include "cash/CashPayTypesFeature.h"
#include "cash/CashPrepayForms.h"
#include "cash/CashPrintCardDialog.h"
#include "cash/CashPrintDoubtDialog.h"
#include "cash/CashRowFillFeature.h"
#include "cash/CashSounds.h"
#include "cash/CashTotals.h"
#include "cash/CashUnit.h"
#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "datamodule/DBMainUnit.h"
#include "gui/Forms.h"
#include "gui/kmComboEdit.h"
#include "gui/kmShowHintUnit.h"
#include "gui/kmWaitUnit1.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <array>
#include <optional>
#include <utility>

namespace {

class TCashFormCloseHost : public QObject, public ICashCloseHost, public ICashCheckCloser
{
public:
    explicit TCashFormCloseHost(TCashForm& Form) : QObject(&Form), F(Form)
    {
        // hostOf looks the host up by this name; if the two literals differ, each lookup makes
        // another host.
        setObjectName(QStringLiteral("CashCloseHost"));
    }
    ~TCashFormCloseHost() override
    {
        if (FCloser)
            F.SetCheckCloser(nullptr);
    }

    void SetCloser(TCashCloser* Closer)
    {
        // The window gets this host rather than the closer itself, so that a close passes through
        // CloseCheck below and its desk is refreshed first.
        FCloser = Closer;
        F.SetCheckCloser(this);
    }

    TCashCloseResult CloseCheck() override
    {
        // The default result is Refused with no message and no notices.
        if (!FCloser)
            return {};
        // Features may join the window after the closer.
        FCloser->Desk() = CashDeskOf(F);
        return FCloser->CloseCheck();
    }

    // One window for the waits of every close, shown again each time.
    std::unique_ptr<TMyWait> OpenWait(const QString& Caption) override
    {
        return std::make_unique<TMyWait>(FWaitWindow, Caption, &F);
    }
    bool CloseAllowed() override { return F.ActionNew->isEnabled(); }
    void SetCloseRunning(bool Running) override { F.SetCloseRunning(Running); }
    QDateTime Now() override { return F.Now(); }
    void CloseEnded(QList<TCashNotice>* Notices) override
    {
        if (TCashPayTypesFeature* pay = TCashPayTypesFeature::Of(F))
            pay->CheckEgaisTradeTime(Notices);
    }

    int AskDividePayType(const TCashModes& Modes) override
    {
        TConfirmDivideCashOsnovForm dialog(F.Dm(), &F);
        // The order must follow the dialog's codes from mrNal to mrBeznal, because the code less
        // mrNal is the index here: mrNal gives 0, which is tcNal.
        const std::array<std::pair<QPushButton*, TTypeClose>, 3> buttons{
            {{dialog.BtnNal, TTypeClose::tcNal}, {dialog.BtnKredit, TTypeClose::tcKredit},
             {dialog.BtnBeznal, TTypeClose::tcBeznal}}};
        // The check's present pay type cannot be picked again, nor one whose GetOsnov is 0.
        for (const auto& [button, type] : buttons)
            button->setEnabled(Modes.PayType != type && Modes.GetOsnov(type) != 0);
        const int result = ShowModal(&dialog);
        // A code outside the three buttons means no choice and gives -1; the check also keeps the
        // index below within the array.
        if (result < TConfirmDivideCashOsnovForm::mrNal || result > TConfirmDivideCashOsnovForm::mrBeznal)
            return -1;
        return int(buttons[size_t(result - TConfirmDivideCashOsnovForm::mrNal)].second);
    }
    qint64 AskTopUp(qint64 ClientID, Currency Rest) override
    {
        // Returns the ID of the payment made in the dialog, or 0 when it was not accepted. A known
        // client is locked in; with ClientID 0 the field stays open.
        TCashAddMoneyClientForm dialog(&F);
        dialog.setWindowFlags(Qt::Dialog);
        dialog.setWindowTitle(QStringLiteral("Оплата"));
        dialog.LabCap->setText(QStringLiteral("Сумма оплаты меньше суммы чека.\rВнести дополнительную оплату?"));
        if (ClientID != 0) {
            dialog.SetClientID(ClientID);
            dialog.EditClient->setEnabled(false);
        }
        dialog.EditSumma->setValue(Rest.toDouble());
        dialog.EditSumma->setEnabled(false);
        return ShowModal(&dialog) == QDialog::Accepted ? dialog.ResultID_Payment : 0;
    }
    int AskMessages(TDM& Dm, TDataSet& Rows, qint64 Storage) override
    {
        return ShowCashMessages(Dm, Rows, true, Storage, &F);
    }
    int AskKeptReceipt(const QString& Receipt, bool SumChanged) override
    {
        TConfirmCreditCardChequeStringForm dialog(Receipt, SumChanged, &F);
        return ShowModal(&dialog);
    }
    int AskDoubt(int Kind, Currency Summary, const QDateTime& Time) override
    {
        // Kind comes as a plain int and must be a value of the dialog's TKind, as the cast does
        // not check it.
        TCashDeviceDoubtForm dialog(TCashDeviceDoubtForm::TKind(Kind), Summary, Time, &F);
        return ShowModal(&dialog);
    }

    void InputsChanged() override { F.SetAddInfo(F.Check()->Inputs.AddInfo); }
    void FocusGrid() override { F.FocusGrid(); }
    void CheckStored(Currency Total) override
    {
        CashSpeakCheckStored(F, Total);
        FStoredTotal = Total;
    }
    void NewCheck() override
    {
        // Read before the old check is closed, since TellClosed needs the sum received for that
        // check.
        const Currency paid = F.PaidSum();
        F.StopRestoreCashSession = false;
        {
            // The same columns close and open: laid out once.
            F.HoldGridLayout();
            // Releases the layout when the block ends, also when a step throws, and before
            // TellClosed runs.
            const auto release = qScopeGuard([this] { F.ReleaseGridLayout(); });
            F.CloseNaklad();
            F.ApplyBaseDiscount();
            // Raised only after CloseNaklad, which runs with the flag false, and held while
            // OpenNaklad runs.
            const TScopedValue<bool> noOffer(F.StopRestoreCashSession, true);
            F.OpenNaklad();
        }
        // The exchange empties the total, so a stored check is told once and a new check without a
        // store before it tells nothing.
        if (FStoredTotal)
            TellClosed(*std::exchange(FStoredTotal, std::nullopt), paid);
    }

private:
    // The check just stored stays told until the next one begins: its change in the change panel
    // (the new check starts unpaid) and a word that it was closed.
    void TellClosed(Currency Total, Currency Paid)
    {
        // Cleared before the label is written, so that a refresh caused by the clearing cannot
        // replace the change. Paid is therefore passed in, not read here.
        F.SetPaidSum(Currency());
        const QString change = CashChangeText(Paid, Total);
        F.LabItogNal->setText(change);
        QString text = QStringLiteral("Чек закрыт на сумму ") + CashTotalText(Total);
        if (!change.isEmpty())
            text += QStringLiteral(", получено ") + CashTotalText(Paid) + QStringLiteral(", сдача ") + change;
        // The word about the check before, still on show and not pinned, gives way to this one's in
        // its place: checks closed in a row never pile up notices.
        if (RenewHint(FClosedAlert, text))
            return;
        FClosedAlert = CreateHint(text, QStringLiteral("Чек закрыт"), 10, mtInformation);
    }

    TCashForm& F;
    TKeptWaitWindow FWaitWindow;
    // Not owned: the closer is a child of the window too. Null until SetCloser.
    TCashCloser* FCloser = nullptr;
    std::optional<Currency> FStoredTotal;
    // Becomes null by itself if the alert is destroyed while the window lives on.
    QPointer<TDesktopAlert> FClosedAlert;
};

// A new host is not leaked: its constructor makes it a child of Form, which deletes it.
TCashFormCloseHost& hostOf(TCashForm& Form)
{
    auto* host = Form.findChild<TCashFormCloseHost*>(QStringLiteral("CashCloseHost"), Qt::FindDirectChildrenOnly);
    return host ? *host : *new TCashFormCloseHost(Form);
}

} // namespace

// The desk holds pointers into the window and its features and must not outlive them. Modes,
// Pricing and Fill keep their defaults when the feature behind them has not joined.
TCashDesk CashDeskOf(TCashForm& Form)
{
    TCashDesk d;
    d.Check = Form.Check();
    d.Session = Form.Session();
    d.State = &Form.DeskState;
    d.Dm = Form.Dm();
    d.Host = &hostOf(Form);
    if (TCashPayTypesFeature* pay = TCashPayTypesFeature::Of(Form)) {
        d.Modes = &pay->Modes();
        d.Pricing = &pay->Pricing();
    }
    if (TCashRowFillFeature* fill = TCashRowFillFeature::Of(Form))
        d.Fill = &fill->Fill();
    return d;
}

TCashCloser* CashCloserOf(const TCashForm& Form)
{
    return Form.findChild<TCashCloser*>(QStringLiteral("CashCloser"), Qt::FindDirectChildrenOnly);
}

void RegisterCashCloseFeature()
{
    // The initializer of a static runs once, so later calls register nothing more.
    static const bool registered = [] {
        RegisterCashFormFeature(CashFeatureOrder::Close, [](TCashForm& Form) -> QObject* {
            if (!Form.Dm() || !Form.Dm()->FibDB())
                return nullptr;
            // CashDeskOf already creates the host here, so the next line finds that same one.
            auto* closer = new TCashCloser(CashDeskOf(Form), nullptr, &Form);
            hostOf(Form).SetCloser(closer);
            // A closed check takes its sale header with it.
            QObject::connect(&Form, &TCashForm::checkClosed, closer,
                             [closer] { TCashSaleHeader::Delete(closer->HeaderFileName()); });
            // Left to the created signal, because other features may still join the window after
            // this one.
            QObject::connect(&Form, &TCashForm::created, closer, [closer] {
                try {
                    closer->StoreInterrupted();
                } catch (const std::exception& e) {
                    // Caught here because Qt does not support exceptions leaving a slot; the
                    // window opens even when the store fails.
                    CreateHint(ExceptionMessage(e), QStringLiteral("Ошибка при сохранении чека розницы!"), -1, mtError);
                    SaveCashLogAdd(QStringLiteral("Save: Общая ошибка при сохранении чека розницы: ") + ExceptionMessage(e));
                }
            });
            return closer;
        });
        return true;
    }();
    Q_UNUSED(registered);
}
