/*
 * Takes one return through up to two device scripts. PrintReturnCheck decides whether a card
 * refund has to come first and then runs the register step, which is reached only when no refund
 * was needed or the refund succeeded. Both steps talk to their script through its variables:
 * values are set, a named procedure is evaluated, and the answer is copied back into the
 * TCashReturn. That object also carries the progress between tries, because each step sets its
 * flag right after its evaluated call has come back. Inside the steps a standard exception becomes
 * a notice and a false result.
 */
#include "cash/CashReturnPrint.h"

#include "cash/CashDevice.h"
#include "cash/CashReturn.h"
#include "core/Exception.h"
#include "gui/kmShowHintUnit.h"
#include "gui/kmWaitUnit1.h"
#include "platform/dataset/ClientDataSet.h"
#include "scripting/FastScriptUnit.h"
#include "shell/IniUnit.h"

#include <QVariant>
#include <memory>

namespace cashReturnPrint {
namespace {

const QString cashError = QStringLiteral("Ошибка исполнения скрипта работы с кассой");

// The plain and the FILTERED variables receive the same pair of values. The id travels as text, so
// a Reason of 15 reaches the script as the string "15".
void setReason(TMyFastScript& S, const TCashReturn& Return, qint64 Reason)
{
    const QString id = QString::number(Reason);
    const QString name = Return.DocReasonName(Reason);
    S.SetVariable(QStringLiteral("DOC_REASON"), QStringLiteral("string"), id);
    S.SetVariable(QStringLiteral("DOC_REASON_NAME"), QStringLiteral("string"), name);
    S.SetVariable(QStringLiteral("DOC_REASON_FILTERED"), QStringLiteral("string"), id);
    S.SetVariable(QStringLiteral("DOC_REASON_FILTERED_NAME"), QStringLiteral("string"), name);
}

void setUser(TMyFastScript& S)
{
    QString name;
    qint64 id = 0;
    CashCurrentUser(name, id);
    S.SetVariable(QStringLiteral("USER_NAME"), QStringLiteral("string"), name);
    S.SetVariable(QStringLiteral("USER_ID"), QStringLiteral("integer"), id);
}

// Joins notes with a semicolon and no leading separator: "" and "B" give "B", "A" and "B" give
// "A;B".
QString append(const QString& Field, const QString& Text)
{
    return Field.isEmpty() ? Text : Field + u';' + Text;
}

// The card refund; true when done (or not wanted).
bool cardRefund(TCashReturn& R, QObject* Owner)
{
    TMyFastScript* script = nullptr;
    try {
        script = new TMyFastScript(Owner);
        // The guard owns the script from here on, so every way out of the try block destroys it;
        // no pointer to it may outlive this call.
        std::unique_ptr<TMyFastScript> guard(script);
        script->LoadFromFile(AppIniFile().GetRTLCreditCardScript());
        if (!script->Compile())
            script->RaiseErrorStr();
        // The main body runs before the variables are filled, so assignments in it cannot
        // overwrite the values of this refund.
        script->Execute();
        QVariant device;
        // A missing device has its own handler because nothing has been refunded yet: the flag
        // stays false and the next try starts this step again.
        try {
            device = GetMainCashDevice();
        } catch (const std::exception&) {
            CreateHint(cashError, QStringLiteral(" "), 10, mtError);
            return false;
        }
        const qint64 reason = R.GetReturnDocReason();
        script->SetVariable(QStringLiteral("VarDevice"), QStringLiteral("variant"), device);
        script->SetVariable(QStringLiteral("Summary"), QStringLiteral("currency"), R.Summary.toDouble());
        // The discount is the difference of the two sums: SummaryOut 120 and Summary 100 give 20.
        script->SetVariable(QStringLiteral("DiscountSummary"), QStringLiteral("currency"), (R.SummaryOut - R.Summary).toDouble());
        script->SetVariable(QStringLiteral("PaySummary"), QStringLiteral("currency"), R.Summary.toDouble());
        script->SetVariable(QStringLiteral("ClientName"), QStringLiteral("string"), R.OrgName);
        script->SetVariable(QStringLiteral("ClientID"), QStringLiteral("int64"), R.OrgID);
        setReason(*script, R, reason);
        setUser(*script);
        script->SetVariable(QStringLiteral("NUMBER_DOC"), QStringLiteral("integer"), 0);
        script->SetVariable(QStringLiteral("Dataset"), QStringLiteral("TDataset"), QVariant::fromValue<QObject*>(R.TableMain()));
        if (!script->FindLocal(QStringLiteral("RTLCC_ExecuteReturn"))) {
            CreateHint(QStringLiteral("В скрипте для работы с картой не найдена процедура RTLCC_ExecuteReturn"),
                       QStringLiteral(" "), 10, mtWarning);
            return false;
        }
        // The card answer of an earlier object never stands for this refund.
        ClearCardAnswer(*script);
        script->Evaluate(QStringLiteral("RTLCC_ExecuteReturn"));
        // The money went back: from here the refund is never repeated for this check.
        R.CardRefundDone = true;
        R.DoneSummary = R.Summary;
        // Reading the answer has its own handler because the refund already counts as done. If a
        // failure reached the outer handler, the result would be false and the check would not be
        // printed; here it costs only the notes.
        try {
            const TCardAnswer card = ReadCardAnswer(*script);
            // CardRefundDone keeps later tries out of this function, so these notes are added once
            // per return.
            R.OrgAdvInfo = append(R.OrgAdvInfo, card.ClientCard + u':' + card.CardName);
            R.AdvInfo = append(R.AdvInfo, card.TermNum + u':' + card.MerchantTSN + u':' + card.MerchantBatchNum);
        } catch (const std::exception&) {
            CreateHint(QStringLiteral("Ошибка при взятии переменных из скрипта"), QStringLiteral(" "), -1, mtWarning);
        }
        return true;
    } catch (const std::exception& e) {
        CreateHint(ExceptionMessage(e), QStringLiteral("Ошибка исполнения скрипта работы с картой"), -1, mtError);
        return false;
    }
}

bool printOnRegister(TCashReturn& R)
{
    if (AppIniFile().GetCashScriptName().trimmed().isEmpty()) {
        CreateHint(QStringLiteral("Не указан скрипт для работы с кассой"), QStringLiteral(" "), -1, mtWarning);
        return false;
    }
    try {
        TMyFastScript* script = GetMainCashScript();
        if (!script->FindLocal(QStringLiteral("CASH_Execute"))) {
            CreateHint(QStringLiteral("Функция открытия ящика CASH_Execute не прописана в скрипте, работающем с кассой"),
                       QStringLiteral(" "), -1, mtWarning);
            return false;
        }
        const auto set = [script](const char* Name, const char* Type, const QVariant& Value) {
            script->SetVariable(QString::fromLatin1(Name), QString::fromLatin1(Type), Value);
        };
        set("Summary", "currency", R.Summary.toDouble());
        set("PaySummary", "currency", 0.0);
        // The main script is not created here as the card script is, so unused amounts are set to
        // zero explicitly instead of relying on what the variables held before.
        for (const char* name : {"Discount", "DiscountIsLiveNeed", "DiscountMG", "DiscountIsLiveNeedMG", "DiscountSummary"})
            set(name, "double", 0.0);
        set("ClientName", "string", R.OrgName);
        set("ClientID", "int64", R.OrgID);
        set("ADDINFO", "string", (R.OrgAdvInfo + u' ' + R.AdvInfo).trimmed());
        set("INFOPREQ", "string", R.InfoPreq.trimmed());
        set("EMAIL", "string", QString());
        setReason(*script, R, R.GetReturnDocReason());
        set("DOC_TYPE_CLOSE", "integer", R.PayType);
        set("SummaNotNullField", "double", 0.0);
        setUser(*script);
        set("IsReturn", "boolean", true);
        set("IsCorrection", "boolean", false);
        set("NUMBER_DOC", "integer", 0);
        set("Dataset", "TDataset", QVariant::fromValue<QObject*>(R.TableMain()));
        set("CurrentSection", "integer", 0);
        set("VarActionNal", "boolean", R.PayType == 0);
        set("VarActionBN", "boolean", R.PayType == 1);
        set("VarActionKredit", "boolean", R.PayType == 2);
        set("VarActionSert", "boolean", R.PayType == 3);
        for (const char* name : {"VarActionDiskont", "VarActionDiskont1", "VarActionPension", "VarActionVIP",
                                 "VarActionInsurance", "VarActionPreq"})
            set(name, "boolean", false);
        const TCashAnswer a = EvaluateCashAnswer(*script, QStringLiteral("CASH_Execute"));
        R.Answer = {a.SerialNumber.trimmed(), a.Session.trimmed(), a.NumberDoc, a.SerialNumberFN.trimmed(),
                    a.RegNumberFN.trimmed(), a.NumberDocFN.trimmed(), a.SignDocFN.trimmed()};
        // Set only after the answer has been stored; an exception before this point leaves the
        // return open for another try.
        R.ReturnPrinted = true;
        R.DoneSummary = R.Summary;
        return true;
    } catch (const std::exception& e) {
        CreateHint(ExceptionMessage(e), cashError, -1, mtError);
        return false;
    }
}

} // namespace
} // namespace cashReturnPrint

bool PrintReturnCheck(TCashReturn& R, bool CardsAutonomous, QObject* ScriptOwner)
{
    // This test must stay ahead of the reset of Answer below, otherwise a repeated call would wipe
    // the register data of the printed check.
    if (R.ReturnPrinted)
        return true;
    R.Answer = TCashReturnAnswer();
    auto wait = std::make_unique<TMyWait>(QStringLiteral("Идет сохранение чека"));
    // Negative sums are refused along with zero, before either device is used.
    if (R.Summary <= Currency()) {
        wait.reset();
        CreateHint(QStringLiteral("Вы пытаетесь пробить чек с нулевой суммой. Это недопустимо."), QStringLiteral(" "), -1,
                   mtError);
        return false;
    }
    TAppIniFile& ini = AppIniFile();
    const int mode = ini.GetRTLCreditCardMode();
    // The mode selects which pay type goes through the terminal: type 2 in mode 1, type 1 in mode
    // 0. Type 1 in mode 1 goes straight to the register.
    const bool cardPay = (R.PayType == 2 && mode == 1) || (R.PayType == 1 && mode == 0);
    // The order of the tests matters: cardRefund comes last, so the terminal is used only when all
    // the other conditions hold.
    if (!R.CardRefundDone && !ini.GetRTLCreditCardScript().trimmed().isEmpty() && !CardsAutonomous && cardPay
        && !cashReturnPrint::cardRefund(R, ScriptOwner))
        return false;
    return cashReturnPrint::printOnRegister(R);
}
