/*
 * Joins the pay types, client modes and pricing to one cash window. A press on a pay-type or mode
 * button ends in ActionDiskontExecute, which updates the shared TCashModes, mirrors it onto the
 * actions, applies the percent and re-prices the check. Price scripts, the mark-up actions and a
 * chosen client use the same pricing object by shorter paths. The modes hold the state and the
 * buttons only show it, so a change of the modes is followed by SyncActions. Form texts reach the
 * pricing as copies, so FillTexts has to run before a pricing call that reads them.
 */
#include "cash/CashPayTypesFeature.h"

#include "cash/CashCheck.h"
#include "cash/CashFeatureOrder.h"
#include "cash/CashPrepayForms.h"
#include "cash/CashPricingDialog.h"
#include "cash/CashUnit.h"
#include "core/ScopedValue.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/kmFib.h"
#include "gui/kmComboEdit.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/DataSet.h"
#include "refbooks/kmRefElementUnit.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"

#include <QAction>
#include <cmath>
#include <QColorDialog>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>

namespace {

// Declines with nullptr when the window has no data module, database or settings store, because
// the constructor dereferences Dm() and Ini() unchecked. The new object is a QObject child of the
// form, which therefore deletes it.
QObject* createPayTypesFeature(TCashForm& Form)
{
    TDM* dm = Form.Dm();
    if (!dm || !dm->FibDB() || !dm->Ini())
        return nullptr;
    return new TCashPayTypesFeature(Form);
}

} // namespace

void RegisterCashPayTypesFeature()
{
    RegisterCashFormFeature(CashFeatureOrder::PayTypes, createPayTypesFeature);
}

TCashPayTypesFeatureScope::TCashPayTypesFeatureScope()
{
    RegisterCashPayTypesFeature();
}

// Unregisters with the same order and factory pair that the registration used; the two calls have
// to be changed together.
TCashPayTypesFeatureScope::~TCashPayTypesFeatureScope()
{
    UnregisterCashFormFeature(CashFeatureOrder::PayTypes, createPayTypesFeature);
}

TCashPayTypesFeature::TCashPayTypesFeature(TCashForm& Form) : QObject(&Form), FForm(Form), FDm(*Form.Dm())
{
    // Of() finds the feature by this name, so the two strings must stay equal.
    setObjectName(QStringLiteral("CashPayTypesFeature"));
    // The data module's store, whose cache follows every workstation's changes.
    FShared = std::make_unique<TMyDBIniFile>(nullptr, *FDm.Ini());
    // TCashModes keeps references to the settings and to the check, so FShared has to exist first
    // and outlive it. The member order in the class gives this: the pricing is destroyed first,
    // then the modes, then the settings.
    FModes = std::make_unique<TCashModes>(*FShared, AppIniFile(), *Form.Check());
    FPricing = std::make_unique<TCashPricing>(*FModes, *FShared, &FDm.Discounts());
    FPricing->ShowSumma = [this] { return FForm.ShowSumma(true, QString()); };
    // The call fills discount, so the subtraction stands in a later statement: a total of 100 with
    // a discount of 15 gives 85.
    FPricing->SaleTotal = [this] {
        Currency discount;
        const Currency total = FForm.ShowSummaWithNalog(discount, true, QString());
        return total - discount;
    };

    // Connected to triggered and not to toggled: SyncActions calls setChecked, which does not emit
    // triggered, so mirroring the state never re-enters the handler.
    for (TTypeClose t : AllPayTypes)
        connect(PayAction(t), &QAction::triggered, this, [this, t] { ActionDiskontExecute(PayAction(t)); });
    for (TClientMode m : AllClientModes)
        connect(ModeAction(m), &QAction::triggered, this, [this, m] { ActionDiskontExecute(ModeAction(m)); });
    connect(Form.ActionNacenka, &QAction::triggered, this, [this] {
        FillTexts();
        if (ExecNacenkaDialog(*FPricing, FForm.Check()->ActiveNakladNacenka, &FForm))
            FForm.ShowSumma(false, QString());
    });
    connect(Form.ActionNacDef, &QAction::triggered, this, [this] {
        FillTexts();
        if (FPricing->DoNacDef(FForm.Now().time(), Database()))
            FForm.ShowSumma(false, QString());
    });
    // SetNacBtnCap changes ActionNacDef only, so it does not fire this signal again.
    connect(Form.ActionNacenka, &QAction::changed, this, &TCashPayTypesFeature::SetNacBtnCap);
    connect(&Form, &TCashForm::priceScriptTriggered, this, &TCashPayTypesFeature::PriceScript);
    connect(&Form, &TCashForm::checkOpened, this, &TCashPayTypesFeature::NewCheck);
    connect(&Form, &TCashForm::clientChosen, this, &TCashPayTypesFeature::ClientChosen);
    connect(&Form, &TCashForm::created, this, [this] {
        SetNacBtnCap();
        CheckModificatorsEnabled(false);
        CheckEgaisTradeTime();
    });
    // Runs on every change of rows, so it uses the cheap form that looks at the current row
    // without moving the cursor.
    connect(Form.Check(), &TCashCheck::rowsChanged, this, [this] { CheckReceptPanel(true); });
    SetHintsAndShortcuts();
}

// Table-driven: a null hint leaves the action's tooltip as it is, and an empty key list leaves its
// shortcuts alone.
void TCashPayTypesFeature::SetHintsAndShortcuts()
{
    const struct
    {
        QAction* Action;
        const char* Hint;
        QList<QKeySequence> Keys;
    } actions[] = {
        {FForm.PayTypeAction(TTypeClose::tcNal), "Отпуск по наличному расчету", {}},
        {FForm.PayTypeAction(TTypeClose::tcBeznal), "Отпуск по безналичным чекам", {QKeySequence(Qt::ALT | Qt::Key_B), QKeySequence(Qt::ALT | Qt::Key_2)}},
        {FForm.PayTypeAction(TTypeClose::tcKredit), "Отпуск по банковским картам", {QKeySequence(Qt::ALT | Qt::Key_P), QKeySequence(Qt::ALT | Qt::Key_3)}},
        {FForm.PayTypeAction(TTypeClose::tcSert), "Отпуск по сертификатам/предоплате", {}},
        {FForm.ModeAction(TClientMode::cmDiskont), "Отпуск осуществляется по дисконтной карте", {QKeySequence(Qt::CTRL | Qt::Key_F12)}},
        {FForm.ModeAction(TClientMode::cmDiskont1), "Дисконт накопительный", {QKeySequence(Qt::ALT | Qt::Key_N)}},
        {FForm.ModeAction(TClientMode::cmPension), "Отпуск осуществляется по пенсионному удостоверению",
         {QKeySequence(Qt::ALT | Qt::Key_F12), QKeySequence(Qt::ALT | Qt::Key_4)}},
        {FForm.ModeAction(TClientMode::cmVIP), "Отпуск для VIP", {QKeySequence(Qt::ALT | Qt::Key_V), QKeySequence(Qt::ALT | Qt::Key_5)}},
        {FForm.ModeAction(TClientMode::cmInsurance), "Отпуск по страховым полисам", {QKeySequence(Qt::ALT | Qt::Key_I), QKeySequence(Qt::ALT | Qt::Key_6)}},
        {FForm.ModeAction(TClientMode::cmPreq), "Отпуск по заказам", {}},
        {FForm.ActionNacenka, nullptr, {QKeySequence(Qt::Key_F10)}},
        {FForm.ActionNacDef, "Жесткая скидка", {QKeySequence(Qt::ALT | Qt::Key_F10)}},
    };
    for (const auto& a : actions) {
        if (a.Hint)
            a.Action->setToolTip(QString::fromUtf8(a.Hint));
        if (a.Keys.isEmpty())
            continue;
        a.Action->setShortcuts(a.Keys);
        a.Action->setShortcutContext(Qt::WindowShortcut);
        // A window shortcut works only for an action that belongs to a widget of that window;
        // adding it to the form makes the keys independent of any toolbar.
        FForm.addAction(a.Action);
    }
}

// Compares the present state with the one remembered in the form, so a notice appears on a change
// only and repeated calls stay silent. A window from 10:00 to 22:00 is compared as about 0.417 to
// 0.917 of a day.
void TCashPayTypesFeature::CheckEgaisTradeTime(QList<TCashNotice>* Notices)
{
    const double from = DayFraction(FShared->GetEgaisMinTime()), to = DayFraction(FShared->GetEgaisMaxTime());
    const bool c = CheckNowTime(from, to, FForm.Now().time());
    if (c != FForm.FOldCheckEgais) {
        // Both limits at 0 count as no window set; the permission notice is then left out, since
        // there is nothing to announce.
        const bool unset = from == 0 && to == 0;
        if (c && !unset)
            CashTell(Notices, QStringLiteral("Торговля вино-водочными продуктами разрешена"), QStringLiteral(" "), 10,
                     mtInformation);
        else if (!c)
            CashTell(Notices, QStringLiteral("Внимание! Торговля вино-водочными продуктами запрещена"), QStringLiteral(" "),
                     10, mtWarning);
    }
    FForm.FOldCheckEgais = c;
}

void TCashPayTypesFeature::CheckReceptPanel(bool OnlyShow)
{
    TDataSet* rows = FForm.MainDS();
    if (!rows || !rows->Active())
        return;
    // Reads the row the cursor stands on. A data set without this field counts as needing no
    // prescription.
    const auto needs = [rows] {
        const TField* f = rows->FindField(QStringLiteral("IsNeedRecept"));
        return f && f->AsLargeInt() != 0;
    };
    if (OnlyShow) {
        if (!FForm.Check()->Inputs.ReceptShown && needs())
            FForm.SetReceptShown(true);
        return;
    }
    // Hidden first, so that a scan which finds nothing leaves the panel hidden; the first row that
    // needs it shows it and ends the loop.
    FForm.SetReceptShown(false);
    // The scan moves the cursor, so the position is kept and put back below; a number of 0 or less
    // means there is no row to return to.
    const int recNo = rows->RecNo();
    TControlsOff off(rows);
    for (rows->First(); !rows->Eof(); rows->Next())
        if (needs()) {
            FForm.SetReceptShown(true);
            break;
        }
    if (recNo > 0)
        rows->SetRecNo(recNo);
}

// Defined here because the header only forward-declares TMyDBIniFile, and unique_ptr needs the
// full type to delete it.
TCashPayTypesFeature::~TCashPayTypesFeature() = default;

TCashPayTypesFeature* TCashPayTypesFeature::Of(const TCashForm& Form)
{
    return Form.findChild<TCashPayTypesFeature*>(QStringLiteral("CashPayTypesFeature"), Qt::FindDirectChildrenOnly);
}

TFbDatabase* TCashPayTypesFeature::Database() const
{
    return FDm.FibDB();
}

QAction* TCashPayTypesFeature::PayAction(TTypeClose Type) const
{
    return FForm.PayTypeAction(Type);
}

QAction* TCashPayTypesFeature::ModeAction(TClientMode Mode) const
{
    return FForm.ModeAction(Mode);
}

// Takes a snapshot of the check's inputs and the storage, and refreshes the client id first. Later
// edits in the form are not seen until the next call.
void TCashPayTypesFeature::FillTexts()
{
    ReadClient();
    TCashScriptTexts& t = FPricing->Texts;
    const TCashCheckInputs& in = FForm.Check()->Inputs;
    t.OrgText = in.ClientName;
    t.AddInfo = in.AddInfo;
    t.InfoPreq = in.InfoPreq;
    t.EMail = in.EMail;
    t.ReceptSeria = in.ReceptSeria;
    t.ReceptNumber = in.ReceptNumber;
    t.ReceptDate = in.ReceptDate;
    t.Storage = FForm.CurrStorage();
}

void TCashPayTypesFeature::ReadClient()
{
    FModes->ClientId = FForm.ClientID();
}

// Stores the client even when no check is open, but re-prices only an open one. Without a client,
// or with no discount row, both percents stay 0.
void TCashPayTypesFeature::ClientChosen(qint64 ID)
{
    ReadClient();
    double discount = 0, discountMG = 0;
    if (ID != 0) {
        discount = FIBQueryValue(QStringLiteral("select discount_percent from orgs_cash_discounts where id = :id"), {ID},
                                 Database()).toDouble();
        discountMG = FIBQueryValue(QStringLiteral("select mg_discount_percent from orgs_cash_discounts where id = :id"), {ID},
                                   Database()).toDouble();
    }
    TCashCheck& check = *FForm.Check();
    if (!check.IsOpen())
        return;
    // The check's own mark-ups come back only when both percents are 0. With 5 and 0 the rows get
    // -5 and 0, so the second one does not fall back to the check's value.
    if (discount == 0 && discountMG == 0)
        FPricing->DoNacenka(check.ActiveNakladNacenka, check.ActiveNakladNacenkaIsLiveneed, check.ActiveNakladNacenkaMG,
                            check.ActiveNakladNacenkaMGIsLiveneed, NoValue);
    else
        FPricing->DoNacenka(-std::fabs(discount), -std::fabs(discount), -std::fabs(discountMG), -std::fabs(discountMG),
                            NoValue);
    FForm.ShowSumma(false, QString());
}

// The user-choice event is switched off while the form empties its client, and the modes' ClientId
// is zeroed directly.
void TCashPayTypesFeature::ClearClient()
{
    TCashCheck& check = *FForm.Check();
    check.DisableUserViborEvent();
    FForm.ClearClient();
    check.EnableUserViborEvent();
    FForm.SetAddInfo(QString());
    FModes->ClientId = 0;
}

// Qt has already toggled a checkable action when its handler runs, so a refused press also needs
// this call to put the button back. With cmNone no mode button stays checked.
void TCashPayTypesFeature::SyncActions()
{
    for (TTypeClose t : AllPayTypes)
        PayAction(t)->setChecked(FModes->PayType == t);
    for (TClientMode m : AllClientModes)
        ModeAction(m)->setChecked(FModes->Mode == m);
}

// Only an action that is on and disabled is unusable; a disabled one that is off is no problem.
bool TCashPayTypesFeature::CheckActionUsable(QAction* Action, bool ShowWarnings)
{
    if (Action->isEnabled() || !Action->isChecked())
        return true;
    if (ShowWarnings)
        CashTell(nullptr, CashChoiceUnusableText(Action->text()), QStringLiteral(" "), -1, mtWarning);
    return false;
}

// All ten actions are enabled or disabled before any is tested, and the first unusable one ends
// the test, so at most one warning appears.
bool TCashPayTypesFeature::CheckModificatorsEnabled(bool ShowWarnings)
{
    // An action hidden at creation (no right or no basis) stays disabled.
    for (TTypeClose t : AllPayTypes)
        PayAction(t)->setEnabled(PayAction(t)->isVisible() && FModes->PayTypeEnabled(t));
    for (TClientMode m : AllClientModes)
        ModeAction(m)->setEnabled(ModeAction(m)->isVisible() && FModes->ModeEnabled(m));
    for (TTypeClose t : AllPayTypes)
        if (!CheckActionUsable(PayAction(t), ShowWarnings))
            return false;
    for (TClientMode m : AllClientModes)
        if (!CheckActionUsable(ModeAction(m), ShowWarnings))
            return false;
    return true;
}

void TCashPayTypesFeature::ActionDiskontExecute(QAction* Sender)
{
    TCashCheck& check = *FForm.Check();
    FillTexts();
    if (Sender) {
        TTypeClose pay = FModes->PayType;
        bool isPay = false;
        for (TTypeClose t : AllPayTypes)
            if (PayAction(t) == Sender) {
                pay = t;
                isPay = true;
            }
        TClientMode mode = TClientMode::cmNone;
        for (TClientMode m : AllClientModes)
            if (ModeAction(m) == Sender)
                mode = m;
        // Pressing the active mode again switches it off, while pressing the active pay type keeps
        // it. Neither asks for permission, because gate() passes at once when wasOn is true.
        const bool wasOn = isPay ? FModes->PayType == pay : FModes->Mode == mode;
        const auto gate = [&] { return wasOn || FPricing->CheckDiscountAllowed(true, true, 0, Database()); };
        if (isPay) {
            // Cash is accepted without the discount check. On a refusal the modes are untouched
            // and SyncActions restores the buttons.
            if (pay != TTypeClose::tcNal && !gate()) {
                SyncActions();
                return;
            }
            FModes->PayType = pay;
            if (pay == TTypeClose::tcSert) {
                // Any prepayment bound earlier is dropped first, so closing the chooser without a
                // choice leaves the check with none.
                check.FID_Payment = 0;
                check.FSummary_Payment = Currency();
                check.FSummary_Payment_Balance = Currency();
                FForm.SetPaidSum(Currency());
                FForm.SetPaidSumEnabled(true);
                openPaymentChooser();
            }
        } else if (mode == TClientMode::cmPreq && !wasOn && check.FDSC_CP_ID_USED != 0) {
            if (gate())
                CreateHintW(QStringLiteral("Нельзя использовать купон на скидку для заявок"));
            SyncActions();
            return;
        } else if (!gate()) {
            SyncActions();
            return;
        } else if (mode == TClientMode::cmDiskont1 && !wasOn) {
            // The accumulative mode needs a client. The mode is cleared first and set only when a
            // client is known, so a cancelled picker leaves no mode on, not the previous one.
            FModes->Mode = TClientMode::cmNone;
            if (FModes->ClientId == 0)
                if (ICashDiscountClientPicker* picker = Registered<ICashDiscountClientPicker>())
                    if (const qint64 id = picker->SelectDiscountClient(); id != 0) {
                        FForm.SetClientID(id);
                        FForm.SetAddInfo(FDm.Orgs().GetOrgParamValue(id, QStringLiteral("barcode")).toString());
                        FForm.FocusAddInfo();
                        ReadClient();
                    }
            if (FModes->ClientId != 0)
                FModes->Mode = TClientMode::cmDiskont1;
        } else {
            FModes->Mode = wasOn ? TClientMode::cmNone : mode;
        }
    }
    // CheckModificatorsEnabled tests which actions are checked, so the buttons must match the
    // modes before it runs.
    SyncActions();
    CheckModificatorsEnabled(true);
    if (FModes->Mode == TClientMode::cmNone && FModes->PayType == TTypeClose::tcNal)
        ClearClient();
    if ((FModes->Mode != TClientMode::cmNone && FModes->Mode != TClientMode::cmDiskont1)
        || FModes->PayType != TTypeClose::tcNal)
        FForm.FocusClient();
    // The order matters: the mode's percent is applied over the base discount already in the
    // check, and the rows are re-priced after both.
    FForm.ApplyBaseDiscount();
    FModes->ApplyModePercent(FForm.Now().time(), Database());
    Reprice();
}

// The prepayments of the check's client, not modal; its choice binds to the check.
void TCashPayTypesFeature::openPaymentChooser()
{
    auto* chooser = new TSelectPaymentForm(&FDm, &FForm);
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    // A known client is preset and locked, so the chooser offers that client's prepayments only.
    if (FModes->ClientId != 0) {
        chooser->SetOrgID(FModes->ClientId);
        chooser->EditOrg->setEnabled(false);
    }
    TCashForm* form = &FForm;
    chooser->FOnSelect = [form](TSelectPaymentForm* Chooser) { CashPaymentSelected(*form, Chooser); };
    chooser->show();
    chooser->Open();
}

// Automatic totals are off while the rows change and are switched on again even when the pricing
// throws. The total is then shown once, also for a check that is not open.
void TCashPayTypesFeature::Reprice()
{
    if (FForm.Check()->IsOpen()) {
        FForm.Check()->DisableAutoShowSummary();
        try {
            FPricing->RepriceByChoice();
        } catch (...) {
            FForm.Check()->EnableAutoShowSummary();
            throw;
        }
        FForm.Check()->EnableAutoShowSummary();
    }
    FForm.ShowSumma(false, QString());
}

void TCashPayTypesFeature::SetNacBtnCap()
{
    FForm.ActionNacDef->setEnabled(FForm.ActionNacenka->isEnabled());
    FForm.ActionNacDef->setText(FPricing->NacDefCaption());
}

void TCashPayTypesFeature::NewCheck()
{
    CheckReceptPanel(false);
    FModes->Reset();
    FPricing->ReadSettings();
    SyncActions();
    const int payMode = AppIniFile().GetRTLDefaultPayMode();
    // Setting 1 gives tcKredit, 2 gives tcBeznal and any other value cash. The choice goes through
    // the button handler, so it gets the same checks, percent and re-pricing as a press.
    const TTypeClose pay = payMode == 1 ? TTypeClose::tcKredit : payMode == 2 ? TTypeClose::tcBeznal : TTypeClose::tcNal;
    ActionDiskontExecute(PayAction(pay));
}

// Stops at the first action whose data equals the name; an unknown name does nothing. The buttons
// are synced afterwards because a script may change the modes.
void TCashPayTypesFeature::PriceScript(const QString& ScriptName)
{
    for (QAction* a : FForm.PriceScriptActions)
        if (a->data().toString() == ScriptName) {
            FillTexts();
            FPricing->PriceCashScriptExecute({a->text(), ScriptName, a->whatsThis()});
            SyncActions();
            FForm.ShowSumma(false, QString());
            return;
        }
}

// Copies caption, script name and code out of the actions before anything runs. The window is
// refreshed only when a script ran.
bool TCashPayTypesFeature::RunPriceScriptActionsByCode(const QString& Code)
{
    QList<TPriceCashScript> scripts;
    for (QAction* a : FForm.PriceScriptActions)
        scripts.append({a->text(), a->data().toString(), a->whatsThis()});
    FillTexts();
    const bool any = FPricing->RunPriceScriptActionsByCode(scripts, Code);
    if (any) {
        SyncActions();
        FForm.ShowSumma(false, QString());
    }
    return any;
}
