// The fiscal register and the bank-card terminal through the administrator's scripts: the kept
// cash script (setting [common] cashscriptname) and card script ([Retail] CreditCardScript), the
// register answer and the card answer read back after a call, the register's numbers, the service
// entry points, the card terminal's reports and the script functions every script gets
// (GetMainCashDevice, CashPrintText, GetMainCashScript, CloseMainCashScript, FreeMainCashScript).
//
// A call succeeds when its evaluation returns without an exception; a script reports a failure by
// raising, and the text reaches the caller's notice. The result variables of a call are emptied
// before it, so a script that leaves one unset never hands back the answer of an earlier call.
// Everything runs in the main thread. The closing log "savecashlog.log" is written here too.
#ifndef CASH_CASHDEVICE_H
#define CASH_CASHDEVICE_H

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

class QObject;
class QWidget;
class TMyFastScript;
struct TCashNotice;

// ---- Closing log ----------------------------------------------------------------------------------
// Appends one line to "savecashlog.log" (10,000,000 bytes at most); never throws.
void SaveCashLogAdd(const QString& Text);
// The log's file name.
QString SaveCashLogFileName();

// Lends the kept cash script and its device to the outgoing invoice (ICashDeviceScripts).
// Idempotent.
void RegisterCashDeviceScripts();

// The signed-in user's name and id (empty and 0 without one).
void CashCurrentUser(QString& Name, qint64& ID);

// ---- The kept cash script ---------------------------------------------------------------------------
// The variables a script may use without declaring them (the variables of CASH_Execute and the
// service entry points), declared before the script is compiled.
const QStringList& CashScriptDeclaredVariables();
// Created on first use: "Не указан скрипт для работы с кассой" without a script name; a missing
// file or a failed compilation raises and the object stays kept (later calls return it) until
// FreeMainCashScript; a compiled script's main block runs once.
TMyFastScript* GetMainCashScript();
void FreeMainCashScript();
// For the status refresh: "Ошибка загрузки драйвера кассы: не указан скрипт" without a name, else
// GetMainCashScript; any error becomes a notice "Ошибка инициализации кассы".
void InitMainCashScript();
// FreeMainCashScript; an error becomes a notice "Ошибка при освобождении модулей кассового аппарата!".
void ReleaseMainCashScript();
// VarDevice after CASH_CheckDevice when the script has it; unassigned otherwise (also without a
// script name). Errors pass to the caller.
QVariant GetMainCashDevice();
// CASH_PRINTTEXT with the eight arguments (warnings for a missing script or entry point).
void CashPrintText(QObject* Strings, bool NeedConnect = true, int RepeatPrint = 1, bool CutAfter = false,
                   bool CutLine = false, const QString& CutLineText = QString(), int CutLineLength = 0,
                   int CutLineSleep = 0);
// Evaluates "Cash_CheckShiftState(A,B)" through the service pattern.
void CashCheckShiftState(bool A, bool B);

// ---- Register answer ---------------------------------------------------------------------------------
struct TCashAnswer
{
    QString SerialNumber, Session;
    int NumberDoc = 0;
    QString SerialNumberFN, RegNumberFN, NumberDocFN, SignDocFN;
    bool operator==(const TCashAnswer&) const = default;
};
// The seven Result variables (Null or missing: empty, document number 0).
TCashAnswer ReadCashAnswer(const TMyFastScript& Script);
// Evaluates an entry point of the cash script with its result variables emptied first, and reads them.
TCashAnswer EvaluateCashAnswer(TMyFastScript& Script, const QString& Call);

// The register's current numbers through CASH_GetNumbers (document number 1 before the call):
// false with its log line and warning when Autonomous, without a script name or without
// CASH_GetNumbers, or with an error notice when it fails (told into Notices when given: CashTell).
bool GetCashSerialNumberAndSession(bool Autonomous, TCashAnswer& Answer, QList<TCashNotice>* Notices = nullptr);

// ---- Service entry points ----------------------------------------------------------------------------
// The warning for a missing entry point of the cash script.
QString CashMissingEntryMessage(const QString& EntryPoint);
// The service pattern: a warning without a script name; the script taken; a missing entry point
// warned and the evaluation still tried; Before sets variables, After reads results; an exception
// becomes an error notice "Ошибка исполнения скрипта работы с кассой". True when the call ran.
bool CallCashService(const QString& EntryPoint, const QString& CallText = QString(),
                     const std::function<void(TMyFastScript&)>& Before = {},
                     const std::function<void(TMyFastScript&)>& After = {});

// Money in (Cash_DoSummaryIn) or out (Cash_DoSummaryOut) of the sum asked in "Внесение суммы в
// кассу" / "Изъятие суммы из кассы" (variable Summary); a sum of 0 or Cancel calls nothing.
void CashMoneyInOut(bool In, QWidget* Parent = nullptr);
// The register's X report, or its Z report once confirmed, then the card terminal's report of the
// same kind when a card script is set (its error under "Ошибка исполнения скрипта работы с картой
// - X-Отчет" / "- Z-Отчет").
void CashXZReport(bool IsZ);

// ---- Card terminal -----------------------------------------------------------------------------------
// Which pay type goes through the terminal ([Retail] CreditCardMode): 1 "Бк", 0 "Бн", else none;
// never without a card script.
bool CardPaymentWanted(bool Kredit, bool Beznal, bool TerminalAutonomous);

// What the card script hands back after a payment or a refund.
struct TCardAnswer
{
    bool TwoSteps = false;       // RTLCC_2STEPS
    bool ReturnTwoSteps = false; // RTLCC_RETURN2STEPS
    QString ChequeString, ClientCard, CardName, TermNum, MerchantTSN, MerchantBatchNum;
};
// The card result variables emptied (Null, or an empty value of the script's type).
void ClearCardAnswer(TMyFastScript& Script);
TCardAnswer ReadCardAnswer(const TMyFastScript& Script);
// ClientCard:CardName:TermNum:MerchantTSN:MerchantBatchNum appended to AddInfo after ";" when it
// is not empty.
QString AddCardInfo(const QString& AddInfo, const TCardAnswer& Card);

// The card terminal's X or Z report on a fresh card script object: raises
// "Не найдена функция RTLCC_XReport" (ZReport) when the script lacks it.
void CardTerminalReport(bool IsZ);

#endif // CASH_CASHDEVICE_H
