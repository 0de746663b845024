/*
 * Checks and side actions of closing a check, each working on the shared TCashDesk: its check,
 * register state, host dialogs and data module. Steps that can stop the close return a bool, and
 * most of them log the reason and put the message into TCashCloseResult through stepStop or
 * unusable. A short payment ends in DivideCashWithSummary, either with a client payment or with
 * another basis. Issuing a coupon leaves its type and code in the check, and printing later reads
 * them from there, so issuing must come first. The coupon print-out and the actions after the
 * store catch their own exceptions and report them as warnings.
 */
#include "cash/CashCloseSteps.h"

#include "cash/CashCheck.h"
#include "cash/CashCloseResult.h"
#include "cash/CashCloseState.h"
#include "cash/CashDesk.h"
#include "cash/CashDevice.h"
#include "cash/CashDivide.h"
#include "cash/CashEgais.h"
#include "cash/CashHooks.h"
#include "cash/CashPayTypes.h"
#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitDiscounts.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"
#include "prices/EPreqEngineUnit.h"
#include "scripting/FastScriptUnit.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"

#include <QUuid>
#include <memory>
#include <tuple>

namespace {

// Logs one text, tells another and hands back Refuse's result, so a step can refuse in a single
// return statement. Sec goes to Refuse unchanged; the callers here pass -1, 5 or 10.
bool stepStop(TCashCloseResult& Result, const QString& Text, const QString& Log, int Sec)
{
    SaveCashLogAdd(Log);
    return Result.Refuse(Text, QStringLiteral(" "), Sec, mtError);
}

// Uses the caption of the refused button, so the cashier sees which choice has to change. It is a
// warning, where stepStop tells an error.
bool unusable(TCashCloseResult& Result, const TCashDeskChoice& Choice)
{
    SaveCashLogAdd(QStringLiteral("Проверка модификаторов не пройдена"));
    return Result.Refuse(CashChoiceUnusableText(Choice.Caption), QStringLiteral(" "), -1, mtWarning);
}

// The client payment that covers the rest of a certificate check.
bool topUp(TCashDesk& Desk, TCashCloseResult& Result, Currency Paid, Currency Total)
{
    // The host is asked for exactly the missing part: with 700.00 paid of 1000.00 it gets 300.00.
    // An answer of 0 means no payment was obtained, and the close is refused.
    const qint64 payment = Desk.Host->AskTopUp(Desk.Check->Inputs.ClientID, Total - Paid);
    if (payment == 0)
        return stepStop(Result, QStringLiteral("Чек отменен: сумма оплаты меньше суммы чека!"),
                        QStringLiteral("Сумма оплаты меньше суммы чека"), -1);
    // Exactly one of the last two arguments is non-zero: a top-up passes the payment and no basis,
    // while divide passes a basis and no payment.
    DivideCashWithSummary(*Desk.Dm, *Desk.Check, Paid, 0, payment);
    return true;
}

// The rest of the check moves to the basis of the pay type the cashier chooses.
bool divide(TCashDesk& Desk, TCashCloseResult& Result, Currency Paid)
{
    // Without the modes no basis can be looked up for another pay type, so the check is refused as
    // simply underpaid.
    if (!Desk.Modes)
        return stepStop(Result, QStringLiteral("Чек отменен: сумма оплаты меньше сумы чека!"),
                        QStringLiteral("Сумма оплаты меньше суммы чека"), 5);
    const TCashModes modes = CashInputsModes(*Desk.Modes, Desk.Check->Inputs);
    const int chosen = Desk.Host->AskDividePayType(modes);
    // The host answers with a plain int, so it is compared with the three accepted pay types
    // before the cast to the enum. The certificate type is not among them, and any other value,
    // such as one for a cancelled dialog, refuses the close.
    const bool offered = chosen == int(TTypeClose::tcNal) || chosen == int(TTypeClose::tcKredit) ||
                         chosen == int(TTypeClose::tcBeznal);
    if (!offered)
        return stepStop(Result, QStringLiteral("Чек отменен: сумма оплаты меньше сумы чека!"),
                        QStringLiteral("Сумма оплаты меньше суммы чека"), 5);
    const TTypeClose type = TTypeClose(chosen);
    // Choosing the pay type the check already has yields 0, just like a type without a basis. Both
    // are refused below, since the rest of the check has to move to a different basis.
    const qint64 basis = modes.PayType == type ? 0 : modes.GetOsnov(type);
    if (basis == 0) {
        const QString t = QStringLiteral("Не определено основание для выбранного типа оплаты и модификатора клиента");
        return stepStop(Result, t, t, 10);
    }
    SaveCashLogAdd(QStringLiteral("Деление чека"));
    DivideCashWithSummary(*Desk.Dm, *Desk.Check, Paid, basis, 0);
    return true;
}

QString payTypeBasisText(const TCashSaleHeader& Header)
{
    // Scripts get an empty string, not "0", when the sale has no basis.
    return Header.Params.DOCREASON == 0 ? QString() : QString::number(Header.Params.DOCREASON);
}

void runAfterSaveScript(TCashDesk& Desk, TCashCloseResult& Result, const TCashSaleHeader& Header, Currency Total,
                        Currency Discount)
{
    // No script set means there is nothing to do; a path of blanks counts as not set.
    const QString file = AppIniFile().GetRTLAfterSaveScript();
    if (file.trimmed().isEmpty())
        return;
    try {
        const TCashCheck& check = *Desk.Check;
        const TCashEgaisAnswer& egais = check.Inputs.Egais;
        const TCashDocParams& p = Header.Params;
        const QString str = QStringLiteral("string"), dbl = QStringLiteral("double"),
                      money = QStringLiteral("currency");
        // Name, script type and value of each variable. The client, texts, basis and recept values
        // come from the sale header, while the paid sum, discounts and EGAIS answer come from the
        // check, so both must still describe the stored sale. RTLDiscountisliveneedMG and
        // RTLDiscountMGisliveneed carry the same value, so a script may use either name.
        const QList<std::tuple<QString, QString, QVariant>> vars{
            {QStringLiteral("RTLSummary"), money, Total.toDouble()},
            {QStringLiteral("RTLPaySummary"), money, check.Inputs.Paid.toDouble()},
            {QStringLiteral("RTLDiscount"), dbl, check.ActiveNakladNacenka},
            {QStringLiteral("RTLDiscountWithSummary"), dbl, check.ActiveNakladNacenkaWithSummary},
            {QStringLiteral("RTLDiscountisliveneed"), dbl, check.ActiveNakladNacenkaIsLiveneed},
            {QStringLiteral("RTLDiscountMG"), dbl, check.ActiveNakladNacenkaMG},
            {QStringLiteral("RTLDiscountisliveneedMG"), dbl, check.ActiveNakladNacenkaMGIsLiveneed},
            {QStringLiteral("RTLDiscountMGisliveneed"), dbl, check.ActiveNakladNacenkaMGIsLiveneed},
            {QStringLiteral("RTLDiscountSummary"), dbl, Discount.toDouble()},
            {QStringLiteral("RTLClientName"), str, p.NAME_ORG_TO},
            {QStringLiteral("RTLADDINFO"), str, p.ADDINFO},
            {QStringLiteral("RTLINFOPREQ"), str, p.INFOPREQ},
            {QStringLiteral("RTLEMAIL"), str, p.EMAIL},
            {QStringLiteral("RTLDOC_REASON"), str, payTypeBasisText(Header)},
            {QStringLiteral("VAREgaisSign"), str, egais.Sign},
            {QStringLiteral("VAREgaisURL"), str, egais.URL},
            {QStringLiteral("VAREgaisDT"), QStringLiteral("tdatetime"), egais.DT},
            {QStringLiteral("VAREgaisNumberDoc"), QStringLiteral("integer"), egais.CashNumberDoc},
            {QStringLiteral("VarEgaisChequeData"), str, egais.ChequeData},
            {QStringLiteral("VarReceptSeria"), str, p.RECEPT_SERIA},
            {QStringLiteral("VarReceptNumber"), str, p.RECEPT_NUMBER},
            {QStringLiteral("VarReceptDate"), QStringLiteral("date"), p.RECEPT_DATE.isValid() ? QVariant(p.RECEPT_DATE)
                                                                                              : QVariant()}};
        // The names are collected first because GetRtlAfterSaveScript takes them all when it
        // provides the script; the values are set afterwards. A variable added to vars gets into
        // both steps by itself.
        QStringList names{QStringLiteral("RTLDataset")};
        for (const auto& v : vars)
            names << std::get<0>(v);
        TMyFastScript* script = GetRtlAfterSaveScript(names);
        // The script receives the check's own dataset, not a copy, so whatever it moves or changes
        // there happens to the live check.
        script->SetVariable(QStringLiteral("RTLDataset"), QStringLiteral("TDataset"),
                            QVariant::fromValue<QObject*>(Desk.Check->TaThis()));
        for (const auto& [name, type, value] : vars)
            script->SetVariable(name, type, value);
        script->Execute();
        // A script error arrives as text in ErrorMsg, not as an exception; raising it here sends
        // both kinds of failure to the one warning below.
        if (!script->ErrorMsg.isEmpty())
            throw Exception(script->ErrorMsg);
    } catch (const std::exception& e) {
        Result.Tell(ExceptionMessage(e), QStringLiteral("Ошибка при выполнении скрипта после сохранения"), 10, mtWarning);
    }
}

// The sale status of the client's internet order the check came from.
void sendOrderStatus(TDM& Dm, TCashCloseResult& Result, qint64 IdInInvoice)
{
    try {
        std::unique_ptr<TDataSet> order(Dm.CreateDataSet(
            QStringLiteral("select id,id_orgs,id_doc_reasons,(select code from doc_reasons where id = i.id_doc_reasons) "
                           "as CODE_DOC_REASON from in_invoices i where id = :id"),
            QVariantList{IdInInvoice}, nullptr));
        order->Open();
        // An order that is no longer in in_invoices is passed over without a message.
        if (order->Eof())
            return;
        const TField* org = order->FieldByName(QStringLiteral("id_orgs"));
        // A null supplier becomes 0 and ends the step, as does a supplier whose automatic export
        // from the cash desk is off.
        const qint64 supplier = org->IsNull() ? 0 : org->AsLargeInt();
        if (supplier == 0 || !TEPreqEngine::GetParamAutoExportInCash(Dm, supplier))
            return;
        const TField* reason = order->FieldByName(QStringLiteral("id_doc_reasons"));
        // The basis is compared only when the supplier has document reasons set. With a blank
        // setting, orders of any basis are sent; otherwise the order's basis id, 0 for null, and
        // its code must pass DocReasonIsEPREQ.
        if (!TEPreqEngine::GetParamDocReasons(Dm, supplier).trimmed().isEmpty() &&
            !TEPreqEngine::DocReasonIsEPREQ(Dm, supplier, reason->IsNull() ? 0 : reason->AsLargeInt(),
                                            order->FieldByName(QStringLiteral("CODE_DOC_REASON"))->AsString()))
            return;
        TEPreqEngine::ExportStatus(Dm, 2, IdInInvoice);
    } catch (const std::exception& e) {
        Result.Tell(ExceptionMessage(e), QStringLiteral("Ошибка при отправке статуса интернет-заказа"), 10, mtWarning);
    }
}

} // namespace

bool CashCloseModesUsable(TCashDesk& Desk, TCashCloseResult& Result)
{
    // A desk without modes or register state has nothing to check against, so the choice passes.
    if (!Desk.Modes || !Desk.State)
        return true;
    const TCashModes modes = CashInputsModes(*Desk.Modes, Desk.Check->Inputs);
    const TCashDeskChoice& pay = Desk.State->PayTypes[size_t(modes.PayType)];
    // Two separate conditions: the desk must offer the pay type, and the modes, filled from the
    // check's inputs, must enable it. Either one failing refuses the close with this button's
    // caption.
    if (!pay.Offered || !modes.PayTypeEnabled(modes.PayType))
        return unusable(Result, pay);
    if (modes.Mode == TClientMode::cmNone)
        return true;
    // ClientModes has no entry for cmNone, so the index is one below the enum value: mode 1 is
    // entry 0. The return above for cmNone keeps the index from wrapping below zero.
    const TCashDeskChoice& mode = Desk.State->ClientModes[size_t(modes.Mode) - 1];
    return (mode.Offered && modes.ModeEnabled(modes.Mode)) || unusable(Result, mode);
}

bool CashCloseShortPayment(TCashDesk& Desk, TCashCloseResult& Result, TMyDBIniFile& Shared, Currency Paid, Currency Total)
{
    const bool sert = Desk.Check->Inputs.PayType == TTypeClose::tcSert;
    const int sertMethod = Shared.GetCashDivideSertMethod();
    // For a certificate, a method below 1 refuses, 2 asks for a top-up and any other value, such
    // as 1, divides. Other pay types look only at CashCanDivideOther and then divide; the
    // certificate method does not affect them.
    if ((sert && sertMethod < 1) || (!sert && !Shared.GetCashCanDivideOther()))
        return stepStop(Result, QStringLiteral("Чек отменен: сумма оплаты меньше сумы чека!"),
                        QStringLiteral("Сумма оплаты меньше суммы чека"), 5);
    if (sert && sertMethod == 2)
        return topUp(Desk, Result, Paid, Total);
    return divide(Desk, Result, Paid);
}

bool CashCloseMessages(TCashDesk& Desk, TMyDBIniFile& Shared)
{
    TCashCheck& check = *Desk.Check;
    // The flag lives in the check, so a cashier who was stopped once can close the same check at
    // the next attempt.
    if (!Shared.GetCashMessagesAuto() || check.FCAshMessagesAutoChecked)
        return true;
    const int result = Desk.Host->AskMessages(*Desk.Dm, *check.TaThis(), check.CurrStorage);
    // These three answers let the close go on and leave the flag unset. Any other answer stops it
    // and sets the flag.
    if (result == 0 || result == 1 || result == 12)
        return true;
    SaveCashLogAdd(QStringLiteral("Остановлено по дополнительным сообщениям"));
    check.FCAshMessagesAutoChecked = true;
    return false;
}

bool CashCloseAlcoholHours(TCashDesk& Desk, TCashCloseResult& Result, TMyDBIniFile& Shared)
{
    // The clock is tested first, so the goods are counted only outside the sale hours. The time
    // comes from the host, not from the system directly.
    if (CheckNowTime(DayFraction(Shared.GetEgaisMinTime()), DayFraction(Shared.GetEgaisMaxTime()), Desk.Host->Now().time()))
        return true;
    if (GoodsEgaisCnt(*Desk.Dm, *Desk.Check, true) == 0)
        return true;
    return stepStop(Result, QStringLiteral("Запрещены продажи вино-водочных товаров, а также пива в это время"),
                    QStringLiteral("Запрещены продажи вино-водочных товаров"), 10);
}

void CashCloseIssueCoupon(TCashDesk& Desk, Currency Total, qint64 Basis)
{
    TCashCheck& check = *Desk.Check;
    // Cleared before the conditions, so a coupon from an earlier attempt to close this check
    // cannot stay when the sum, basis or settings have changed.
    check.FDSC_CP_T_ID_GENERATED = 0;
    check.FDSC_CP_GUID_GENERATED.clear();
    if (check.FDSC_CP_ID_USED != 0 || AppIniFile().GetCashDiscountCouponsPrintScript().trimmed().isEmpty())
        return;
    check.FDSC_CP_T_ID_GENERATED = Desk.Dm->Discounts().GetDiscountCouponType(check.CurrStorage, Basis, Total);
    // The code is created only together with a type, so an empty code means no coupon;
    // CashClosePrintCoupon relies on that. Every issue makes a new code.
    if (check.FDSC_CP_T_ID_GENERATED != 0)
        check.FDSC_CP_GUID_GENERATED = QUuid::createUuid().toString(QUuid::WithoutBraces);
}

void CashClosePrintCoupon(TCashDesk& Desk, TCashCloseResult& Result)
{
    const TCashCheck& check = *Desk.Check;
    // Desk.State must be set here even when no coupon was issued; CashCloseModesUsable, in
    // contrast, accepts a null state.
    const TCashDeskState& reg = *Desk.State;
    if (check.FDSC_CP_GUID_GENERATED.isEmpty())
        return;
    try {
        SaveCashLogAdd(QStringLiteral("Параметры скрипта скидочного купона"));
        const QString str = QStringLiteral("string");
        // The register values are read from the desk state at this moment, so the state must
        // already hold the numbers of the document the coupon belongs to.
        QList<std::tuple<QString, QString, QVariant>> vars{
            {QStringLiteral("VarDevice"), QStringLiteral("variant"), GetMainCashDevice()},
            {QStringLiteral("VARID_STorage"), QStringLiteral("int64"), check.CurrStorage},
            {QStringLiteral("VARCashSerialNumber"), str, reg.CashSerialNumber},
            {QStringLiteral("VARCashSession"), str, reg.CashSession},
            {QStringLiteral("VARCashNumberDoc"), str, QString::number(reg.CashNumberDoc)},
            {QStringLiteral("VARCashSerialNumberFN"), str, reg.CAshSErialNumberFN},
            {QStringLiteral("VARCashRegNumberFN"), str, reg.CashRegNumberFN},
            {QStringLiteral("VARCashNumberDocFN"), str, reg.CashNumberDocFN},
            {QStringLiteral("VARCashSignDocFN"), str, reg.CashSignDocFN},
            {QStringLiteral("VarDSC_CP_GUID"), str, check.FDSC_CP_GUID_GENERATED}};
        std::unique_ptr<TDataSet> type(Desk.Dm->CreateDataSet(QStringLiteral("select * from discount_coupon_types where id = :id"),
                                                         QVariantList{check.FDSC_CP_T_ID_GENERATED}, nullptr));
        type->Open();
        // Each column of the coupon type becomes a variable: a column NAME gives VarDSC_CP_T_NAME.
        // When the type row is missing, the variables are still declared with empty values, so a
        // script that mentions them finds the names.
        for (int i = 0; i < type->FieldCount(); ++i) {
            const TField* f = type->Fields(i);
            vars.append(std::make_tuple(QStringLiteral("VarDSC_CP_T_") + f->FieldName(), QStringLiteral("Variant"),
                                        type->Eof() ? QVariant() : f->AsVariant()));
        }
        QStringList names{QStringLiteral("Dataset")};
        for (const auto& v : vars)
            names << std::get<0>(v);
        TMyFastScript* script = GetCashCouponPrintScript(names);
        script->SetVariable(QStringLiteral("Dataset"), QStringLiteral("Tdataset"),
                            QVariant::fromValue<QObject*>(check.TaThis()));
        for (const auto& [name, typeName, value] : vars)
            script->SetVariable(name, typeName, value);
        script->Execute();
        if (!script->ErrorMsg.isEmpty())
            throw Exception(script->ErrorMsg);
    } catch (const std::exception& e) {
        // The failure is told and logged but not passed on, so a coupon that did not print does
        // not undo or stop the sale.
        Result.Tell(ExceptionMessage(e), QStringLiteral("Ошибка при печати скидочного купона"), 10, mtWarning);
        SaveCashLogAdd(QStringLiteral("Ошибка при печати скидочного купона:") + ExceptionMessage(e));
    }
}

void CashCloseAfterStore(TCashDesk& Desk, TCashCloseResult& Result, const TCashSaleHeader& Header, Currency Total,
                         Currency Discount)
{
    runAfterSaveScript(Desk, Result, Header, Total, Discount);
    const qint64 order = Desk.Check->FID_IN_INVOICE;
    // The status goes out only when the check is tied to an order and the header carries its
    // INFOPREQ text. The script has run by then, and its failure does not prevent the sending.
    if (order != 0 && !Header.Params.INFOPREQ.isEmpty())
        sendOrderStatus(*Desk.Dm, Result, order);
}
