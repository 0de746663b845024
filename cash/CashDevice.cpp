/*
 * Drives the cash register through one script object that is loaded and compiled on first use and
 * then kept, and runs card terminal reports on a separate, short-lived script. Values travel as
 * script variables: a caller sets the inputs, evaluates an entry point by name, then reads the
 * results back into plain structs. Since the kept script holds its variables between calls,
 * results are cleared before an evaluation and read right after it. Service calls, the device
 * lookup, text printing and the functions offered to other scripts share the kept object, so
 * freeing it affects them all.
 */
#include "cash/CashDevice.h"

#include "cash/CashCloseResult.h"
#include "cash/CashHooks.h"
#include "cash/CashRegistration_p.h"
#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "core/Variants.h"
#include "gui/kmShowHintUnit.h"
#include "invoices_out/OutInvoiceCashScripts.h"
#include "platform/script/fsRTTIModule.h"
#include "platform/script/fsScript.h"
#include "scripting/FastScriptUnit.h"
#include "scripting/modules/FsFuncArgs.h"
#include "services/LogFileUnit.h"
#include "services/UserProgramInterface.h"
#include "shell/IniUnit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <memory>

namespace cashDevice {
namespace {

const QString NoScript = QStringLiteral("Не указан скрипт для работы с кассой");
const QString ScriptErrorHeader = QStringLiteral("Ошибка исполнения скрипта работы с кассой");

// Holder of the kept cash script. It returns a reference to the pointer itself, so
// GetMainCashScript can fill it and FreeMainCashScript can reset or release it. The pointer is
// empty until a script is asked for and again after it is freed.
std::unique_ptr<TMyFastScript>& mainScript()
{
    static std::unique_ptr<TMyFastScript> script;
    // Initialising this static registers the clean-up once, on the first call. The post routine
    // runs while QCoreApplication is being destroyed, which is earlier than the destruction of
    // function-local statics at program exit.
    static const bool freedAtEnd = [] {
        // The object goes with the application, before the script modules do.
        qAddPostRoutine([] { mainScript().reset(); });
        return true;
    }();
    Q_UNUSED(freedAtEnd);
    return script;
}

// An unassigned or Null script value reads as an empty string, so a result the script left alone
// cannot be told from one it set to empty.
QString textOf(const QVariant& V)
{
    return V.isValid() && !V.isNull() ? V.toString() : QString();
}

bool boolOf(const QVariant& V)
{
    return V.isValid() && !V.isNull() && V.toBool();
}

// The device kept by the cash desk, for the outgoing invoice.
class TCashDeviceScripts : public ICashDeviceScripts
{
public:
    TMyFastScript* MainCashScript() override { return GetMainCashScript(); }
    QVariant MainCashDevice() override { return GetMainCashDevice(); }
};


// The order matters: ReadCardAnswer picks these names by index, 0 and 1 as booleans and 2 to 7 as
// text, and fills TCardAnswer by position. A new name goes at the end, together with its field and
// its read.
const QStringList cardResults{QStringLiteral("RTLCC_2STEPS"), QStringLiteral("RTLCC_RETURN2STEPS"),
                              QStringLiteral("ChequeString"), QStringLiteral("ClientCard"),
                              QStringLiteral("CardName"),     QStringLiteral("TermNum"),
                              QStringLiteral("MerchantTSN"),  QStringLiteral("MerchantBatchNum")};

} // namespace
} // namespace cashDevice

void RegisterCashDeviceScripts()
{
    // Both objects are static, so the registered pointer stays valid after this function returns.
    // The registration is constructed second and therefore destroyed first, while the object it
    // points to still exists.
    static cashDevice::TCashDeviceScripts scripts;
    static const TRegistration<ICashDeviceScripts> registered(&scripts);
}

// ---- Closing log ------------------------------------------------------------------------------------

void CashCurrentUser(QString& Name, qint64& ID)
{
    // Name and ID are written only when a user is found. A caller has to initialise them, as
    // CardTerminalReport does with 0 for the id.
    IInterfaceUserProgram* user = nullptr;
    if (FindUserProgramInterface(nullptr, user)) {
        Name = user->GetUserName();
        ID = user->GetID();
    }
}

QString SaveCashLogFileName()
{
    return QStringLiteral("savecashlog.log");
}

void SaveCashLogAdd(const QString& Text)
{
    // One log kept from the first line (the store thread writes to it too); a new one when the logs
    // folder moved or was removed (another settings folder).
    static QMutex lock;
    static std::unique_ptr<TLogFile> log;
    try {
        // The mutex covers both the choice of the log object and the write, so one thread cannot
        // replace the object while another is adding a line to it.
        const QMutexLocker locker(&lock);
        // The kept object is reused while its path still begins with the current logs folder and
        // its own folder exists. Otherwise the assignment destroys the old log and puts a new one
        // in its place.
        if (!log || !log->Filename().startsWith(GetLogFilesDir()) || !QFileInfo(log->Filename()).dir().exists())
            log = std::make_unique<TLogFile>(SaveCashLogFileName(), false, 10000000);
        log->AddStr(Text);
    } catch (...) {
        // The locker was destroyed when the exception left the try block, so the failure is
        // reported without holding the mutex. Swallowing it keeps a logging problem from
        // interrupting the cash operation that wanted the line.
        LogCurrentException(QStringLiteral("savecashlog"));
    }
}

// ---- The kept cash script -----------------------------------------------------------------------------

const QStringList& CashScriptDeclaredVariables()
{
    // name:type, as the callers set them
    static const QStringList names = [] {
        QStringList list;
        // The part after the colon also chooses the starting value in GetMainCashScript. A type
        // that has no branch there starts as an unassigned variant, as VarDevice does.
        const char* const typed[] = {
            "VarDevice:variant", "IsInvoice:boolean", "Summary:currency", "PaySummary:currency",
            "Discount:double", "DiscountWithSummary:double", "DiscountIsLiveNeed:double", "DiscountMG:double",
            "DiscountIsLiveNeedMG:double", "DiscountSummary:double", "ClientName:string", "ClientID:int64",
            "ADDINFO:string", "INFOPREQ:string", "EMAIL:string", "ID_DOC_REASONS:string", "CODE_DOC_REASONS:string",
            "NAME_DOC_REASONS:string", "ID_DOC_REASONS_FILTERED:string", "CODE_DOC_REASONS_FILTERED:string",
            "NAME_DOC_REASONS_FILTERED:string", "DOC_REASON:string", "DOC_REASON_NAME:string",
            "DOC_REASON_FILTERED:string", "DOC_REASON_FILTERED_NAME:string", "TAXTYPE:integer",
            "DOC_TYPE_CLOSE:integer", "SummaNotNullField:double", "USER_NAME:string", "USER_ID:int64",
            "IsReturn:boolean", "IsCorrection:boolean", "CORRECTION_SERIAL_NUMBER:string",
            "CORRECTION_NUMBER_DOC:string", "CORRECTION_SERIAL_NUMBER_FN:string", "CORRECTION_REG_NUMBER_FN:string",
            "CORRECTION_NUMBER_DOC_FN:string", "CORRECTION_SIGN_DOC_FN:string", "CORRECTION_DATE_DOC:tdatetime",
            "NUMBER_DOC:integer", "Dataset:TDataset", "STORAGE_ID:int64", "CurrentSection:integer",
            "VarActionNal:boolean", "VarActionBN:boolean", "VarActionKredit:boolean", "VarActionSert:boolean",
            "VarActionDiskont:boolean", "VarActionDiskont1:boolean", "VarActionPension:boolean",
            "VarActionVIP:boolean", "VarActionInsurance:boolean", "VarActionPreq:boolean",
            "VarIsPrePayment:boolean"};
        for (const char* t : typed)
            list << QString::fromLatin1(t);
        return list;
    }();
    return names;
}

// Returns a borrowed pointer that is valid until FreeMainCashScript, so callers fetch it anew for
// each operation. The script name is read only when nothing is kept: a changed setting takes
// effect after the kept script has been freed.
TMyFastScript* GetMainCashScript()
{
    std::unique_ptr<TMyFastScript>& kept = cashDevice::mainScript();
    if (kept)
        return kept.get();
    const QString name = AppIniFile().GetCashScriptName().trimmed();
    if (name.isEmpty())
        throw Exception(cashDevice::NoScript);
    // The holder is filled before loading and running. If the script's main block asks for the
    // cash script through the registered functions, it gets this same object and no second one is
    // built.
    kept = std::make_unique<TMyFastScript>();
    TMyFastScript* script = kept.get();
    script->LoadFromFile(name);
    for (const QString& typed : CashScriptDeclaredVariables()) {
        // For "Summary:currency" the colon is at index 7: the name is "Summary", the type
        // "currency", and the variable starts at 0.0. The lowercase copy serves the comparison
        // only; AddVariable gets the type as spelled in the list.
        const qsizetype colon = typed.indexOf(u':');
        const QString type = typed.mid(colon + 1).toLower();
        const QVariant empty = type == u"string"                          ? QVariant(QString())
                               : type == u"boolean"                       ? QVariant(false)
                               : type == u"integer" || type == u"int64"   ? QVariant(0)
                               : type == u"double" || type == u"currency" || type == u"tdatetime" ? QVariant(0.0)
                               : type == u"tdataset"                      ? QVariant::fromValue<QObject*>(nullptr)
                                                                          : QVariant();
        // Has to happen before Compile, or a script that uses one of these names without declaring
        // it would not compile.
        script->AddVariable(typed.left(colon), typed.mid(colon + 1), empty);
    }
    if (!script->Compile())
        script->RaiseErrorStr();
    script->Execute();
    return script;
}

// Pointers obtained earlier from GetMainCashScript must not be used after this call. In the
// running case release() empties the holder at once, so the next request builds a new object while
// the old one waits for its deferred deletion; otherwise the object is destroyed immediately.
void FreeMainCashScript()
{
    std::unique_ptr<TMyFastScript>& kept = cashDevice::mainScript();
    // Asked for by the script itself: it goes once its call has returned.
    if (kept && kept->IsRunning())
        kept.release()->deleteLater();
    else
        kept.reset();
}

void InitMainCashScript()
{
    try {
        // Tested even when a script is already kept, so clearing the setting produces the notice
        // although GetMainCashScript would still return the old object. It also gives this case
        // its own wording.
        if (AppIniFile().GetCashScriptName().trimmed().isEmpty())
            throw Exception(QStringLiteral("Ошибка загрузки драйвера кассы: не указан скрипт"));
        GetMainCashScript();
    } catch (const std::exception& e) {
        CreateHint(ExceptionMessage(e), QStringLiteral("Ошибка инициализации кассы"), -1, mtError);
    }
}

void ReleaseMainCashScript()
{
    try {
        FreeMainCashScript();
    } catch (const std::exception& e) {
        CreateHint(ExceptionMessage(e), QStringLiteral("Ошибка при освобождении модулей кассового аппарата!"), -1,
                   mtError);
    }
}

QVariant GetMainCashDevice()
{
    // The setting decides first: with a blank name the result is unassigned even if a script is
    // still kept, and nothing gets loaded.
    if (AppIniFile().GetCashScriptName().trimmed().isEmpty())
        return QVariant();
    TMyFastScript* script = GetMainCashScript();
    if (!script->FindLocal(QStringLiteral("Cash_CheckDevice")))
        return QVariant();
    // The entry point delivers the device by assigning VarDevice; the value of the evaluation
    // itself is ignored. Reading the variable without this call would return whatever an earlier
    // call left there.
    script->Evaluate(QStringLiteral("CASH_CheckDevice"));
    return script->GetVariable(QStringLiteral("VarDevice"));
}

void CashPrintText(QObject* Strings, bool NeedConnect, int RepeatPrint, bool CutAfter, bool CutLine,
                   const QString& CutLineText, int CutLineLength, int CutLineSleep)
{
    if (AppIniFile().GetCashScriptName().trimmed().isEmpty()) {
        CreateHint(cashDevice::NoScript, QStringLiteral(" "), -1, mtWarning);
        return;
    }
    // There is no try block here, so load, compile and run errors reach the caller, unlike in
    // CallCashService. When called from another script, the error passes back through that
    // script's call.
    TMyFastScript* script = GetMainCashScript();
    if (!script->FindLocal(QStringLiteral("CASH_PrintText")))
        CreateHint(CashMissingEntryMessage(QStringLiteral("CASH_PrintText")), QStringLiteral(" "), -1, mtWarning);
    // The arguments go as values rather than as call text, because Strings is an object pointer
    // that cannot be spelled in an expression. Their order is that of the script function's
    // parameters.
    script->CallFunction(QStringLiteral("CASH_PRINTTEXT"),
                         {QVariant::fromValue(Strings), NeedConnect, RepeatPrint, CutAfter, CutLine, CutLineText,
                          CutLineLength, CutLineSleep});
}

void CashCheckShiftState(bool A, bool B)
{
    // Booleans have to become script literals because the call is passed as text: A true and B
    // false give "Cash_CheckShiftState(True,False)". The bare name is passed separately for the
    // existence check.
    const auto word = [](bool V) { return V ? QStringLiteral("True") : QStringLiteral("False"); };
    CallCashService(QStringLiteral("Cash_CheckShiftState"),
                    QStringLiteral("Cash_CheckShiftState(") + word(A) + u',' + word(B) + u')');
}

// ---- Register answer -----------------------------------------------------------------------------------

TCashAnswer ReadCashAnswer(const TMyFastScript& Script)
{
    // The document number arrives as text. " 125 " is trimmed and becomes 125, while "12a" or an
    // empty string fails the conversion and becomes 0. The braces below fill TCashAnswer by
    // position, so the order has to follow its fields.
    const TCashNumbers n = ReadCashResults(Script);
    bool ok = false;
    const int number = n.NumberDoc.trimmed().toInt(&ok);
    return {n.SerialNumber, n.Session, ok ? number : 0, n.SerialNumberFN, n.RegNumberFN, n.NumberDocFN, n.SignDocFN};
}

// Exceptions from the evaluation pass through. In that case the result variables have already been
// cleared, so the answer of an earlier call is gone from the script too.
TCashAnswer EvaluateCashAnswer(TMyFastScript& Script, const QString& Call)
{
    ClearCashResults(Script);
    Script.Evaluate(Call);
    return ReadCashAnswer(Script);
}

bool GetCashSerialNumberAndSession(bool Autonomous, TCashAnswer& Answer, QList<TCashNotice>* Notices)
{
    // The caller's struct is reset before any check, so a false return never leaves old numbers in
    // it. Every failure path leaves the document number at 1, whereas a successful call whose
    // number cannot be parsed gives 0.
    Answer = TCashAnswer();
    Answer.NumberDoc = 1;
    SaveCashLogAdd(QStringLiteral("Запрос серийных номеров"));
    // An autonomous desk is only logged: no notice is raised and the script is not touched.
    if (Autonomous) {
        SaveCashLogAdd(QStringLiteral(" - ошибка: касса автономна!"));
        return false;
    }
    if (AppIniFile().GetCashScriptName().trimmed().isEmpty()) {
        SaveCashLogAdd(QStringLiteral("Ошибка: не указан скрипт для работы с кассой."));
        CashTell(Notices, cashDevice::NoScript, QStringLiteral(" "), 10, mtWarning);
        return false;
    }
    try {
        TMyFastScript* script = GetMainCashScript();
        // Unlike in CallCashService, a missing entry point ends the request here and nothing is
        // evaluated.
        if (!script->FindLocal(QStringLiteral("CASH_GetNumbers"))) {
            const QString message = CashMissingEntryMessage(QStringLiteral("CASH_GetNumbers"));
            SaveCashLogAdd(message);
            CashTell(Notices, message, QStringLiteral(" "), 10, mtWarning);
            return false;
        }
        // Assigned only after the evaluation and the reading have both returned, so an exception
        // keeps the defaults set at the top.
        Answer = EvaluateCashAnswer(*script, QStringLiteral("CASH_GetNumbers"));
        return true;
    } catch (const std::exception& e) {
        SaveCashLogAdd(QStringLiteral("Ошибка: ") + ExceptionMessage(e));
        CashTell(Notices, ExceptionMessage(e), cashDevice::ScriptErrorHeader, 10, mtError);
        return false;
    }
}

// ---- Service entry points -----------------------------------------------------------------------------

QString CashMissingEntryMessage(const QString& EntryPoint)
{
    const QString tail = QStringLiteral(" не прописана в скрипте, работающем с кассой");
    // The comparison ignores case, while the settings and drawer messages show the name as the
    // caller spelled it. A name without a branch gets the drawer wording at the end, so an entry
    // point of another kind needs its own branch.
    const QString upper = EntryPoint.toUpper();
    if (upper == u"CASH_SHOWPROPERTIES" || upper == u"CASH_REGISTERSREPORT")
        return QStringLiteral("Функция настроек ") + EntryPoint + tail;
    if (upper == u"CASH_PRINTTEXT")
        return QStringLiteral("Функция печати текста CASH_PrintText") + tail;
    if (upper == u"CASH_CHECKSHIFTSTATE")
        return QStringLiteral("Функция проверки смены CASH_CheckShiftState") + tail;
    if (upper == u"CASH_GETNUMBERS")
        return QStringLiteral("Функция запроса рег.номера кассы, номера сессии и документа CASH_GetNumbers") + tail;
    return QStringLiteral("Функция открытия ящика ") + EntryPoint + tail;
}

bool CallCashService(const QString& EntryPoint, const QString& CallText,
                     const std::function<void(TMyFastScript&)>& Before, const std::function<void(TMyFastScript&)>& After)
{
    if (AppIniFile().GetCashScriptName().trimmed().isEmpty()) {
        CreateHint(cashDevice::NoScript, QStringLiteral(" "), -1, mtWarning);
        return false;
    }
    // Loading and compiling the script, Before, the evaluation and After all run inside this
    // block, so an error in any of them ends in the same notice and a false result. After is
    // skipped when the evaluation throws.
    try {
        TMyFastScript* script = GetMainCashScript();
        if (!script->FindLocal(EntryPoint))
            CreateHint(CashMissingEntryMessage(EntryPoint), QStringLiteral(" "), -1, mtWarning);
        // Variables set by Before stay in the kept script after the call, so an entry point that
        // depends on one needs it set each time.
        if (Before)
            Before(*script);
        // An empty CallText means a call without arguments, for which the name alone is enough.
        script->Evaluate(CallText.isEmpty() ? EntryPoint : CallText);
        if (After)
            After(*script);
        return true;
    } catch (const std::exception& e) {
        CreateHint(ExceptionMessage(e), cashDevice::ScriptErrorHeader, -1, mtError);
        return false;
    }
}

// ---- Card terminal ----------------------------------------------------------------------------------

bool CardPaymentWanted(bool Kredit, bool Beznal, bool TerminalAutonomous)
{
    TAppIniFile& ini = AppIniFile();
    if (ini.GetRTLCreditCardScript().trimmed().isEmpty() || TerminalAutonomous)
        return false;
    const int mode = ini.GetRTLCreditCardMode();
    // With mode 1, Kredit true and Beznal false the result is true; the same flags with mode 0
    // give false. A mode other than 0 or 1 never matches, so the terminal is then not used.
    return (Kredit && mode == 1) || (Beznal && mode == 0);
}

void ClearCardAnswer(TMyFastScript& Script)
{
    // Walks the same list that ReadCardAnswer reads, so a name added there is cleared as well.
    // Call it before the evaluation whose answer is to be read.
    for (const QString& name : cashDevice::cardResults)
        ClearScriptResult(Script, name);
}

TCardAnswer ReadCardAnswer(const TMyFastScript& Script)
{
    // The index is a position in cardResults. The returned braces fill TCardAnswer in declaration
    // order, so list, indexes and fields have to change together.
    const auto text = [&Script](int i) { return cashDevice::textOf(Script.GetVariable(cashDevice::cardResults[i])); };
    return {cashDevice::boolOf(Script.GetVariable(cashDevice::cardResults[0])),
            cashDevice::boolOf(Script.GetVariable(cashDevice::cardResults[1])),
            text(2),
            text(3),
            text(4),
            text(5),
            text(6),
            text(7)};
}

QString AddCardInfo(const QString& AddInfo, const TCardAnswer& Card)
{
    QString info = AddInfo;
    if (!info.isEmpty())
        info += u';';
    // Empty parts keep their colons, so the position of each part stays fixed. AddInfo "A" with
    // card "1", name "V", terminal "7", number "3" and no batch gives "A;1:V:7:3:". With an empty
    // AddInfo the leading ";" is left out.
    return info + Card.ClientCard + u':' + Card.CardName + u':' + Card.TermNum + u':' + Card.MerchantTSN + u':'
        + Card.MerchantBatchNum;
}

void CardTerminalReport(bool IsZ)
{
    // A local object: its variables and device do not outlive the report, and it is destroyed on
    // an exception too. The script name is not checked here; CashXZReport does that before
    // calling.
    TMyFastScript script;
    script.LoadFromFile(AppIniFile().GetRTLCreditCardScript());
    if (!script.Compile())
        script.RaiseErrorStr();
    script.Execute();
    QString userName;
    qint64 userID = 0;
    CashCurrentUser(userName, userID);
    // Set after the main block has run, so its initialisation cannot overwrite the user's name and
    // id before the report reads them.
    script.SetVariable(QStringLiteral("VarDevice"), QStringLiteral("variant"), QVariant());
    script.SetVariable(QStringLiteral("USER_NAME"), QStringLiteral("string"), userName);
    script.SetVariable(QStringLiteral("USER_ID"), QStringLiteral("int64"), userID);
    const QString entry = QStringLiteral("RTLCC_") + (IsZ ? u'Z' : u'X') + QStringLiteral("Report");
    if (!script.FindLocal(entry))
        throw Exception(QStringLiteral("Не найдена функция ") + entry);
    script.Evaluate(entry);
}

// ---- Script functions ---------------------------------------------------------------------------------

namespace cashDevice {
namespace {

// Publishes the kept cash script to other scripts. The constructor declares the functions; at run
// time GetDevice serves one of them and CallMethod the rest, telling them apart by name.
class TFunctions_CashDevice : public TfsRTTIModule
{
public:
    explicit TFunctions_CashDevice(TfsScript* AScript) : TfsRTTIModule(AScript)
    {
        const QString category = QStringLiteral("Ostrel");
        AScript->AddMethod(QStringLiteral("function GetMainCashDevice :Variant"),
                           Method(&TFunctions_CashDevice::GetDevice), category,
                           QStringLiteral("Получить ссылку на проинициализированный драйвер кассы"));
        // One handler serves the declarations below. A new function needs both an AddMethod call
        // and a branch in CallMethod; without the branch it does nothing and returns an unassigned
        // value.
        const TfsCallMethodEvent call = Method(&TFunctions_CashDevice::CallMethod);
        AScript->AddMethod(
            QStringLiteral("procedure CashPrintText(Strings :tStrings; NeedConnect :boolean = true; RepeatPrint :integer =1; "
                           "CutAfter :boolean=false;CutLine :boolean =false;CutLineText :string =''; "
                           "CutLineLength :integer = 0; CutLineSleep :integer = 0)"),
            call, category, QStringLiteral("Распечатать слип в кассе"));
        AScript->AddMethod(QStringLiteral("function GetMainCashScript :TMyFastScript"), call, category,
                           QStringLiteral("Получить ссылку на рабочий скрипт драйвера кассы"));
        AScript->AddMethod(QStringLiteral("procedure CloseMainCashScript(ImmediateFree :boolean = false)"), call,
                           category, QStringLiteral("Закрыть скрипт драйвера кассы (устарело, ничего не делает)"));
        AScript->AddMethod(QStringLiteral("procedure FreeMainCashScript"), call, category,
                           QStringLiteral("Выгрузить скрипт драйвера кассы"));
    }

private:
    QVariant GetDevice(QObject*, TfsClassVariable*, const QString&, TfsMethodParams&) { return GetMainCashDevice(); }

    QVariant CallMethod(QObject*, TfsClassVariable*, const QString& M, TfsMethodParams& P)
    {
        using namespace fsargs;
        // Names are matched in upper case. The fallback values given here repeat the defaults in
        // the declaration, true for NeedConnect and 1 for RepeatPrint, and both places have to
        // change together. CloseMainCashScript has no branch on purpose of its declared behaviour:
        // it falls through to the unassigned result.
        if (M == u"CASHPRINTTEXT")
            CashPrintText(fs::paramOptional<TfsStringList>(P, 0), Bool(P, 1, true), Int(P, 2, 1), Bool(P, 3), Bool(P, 4), Str(P, 5), Int(P, 6),
                          Int(P, 7));
        else if (M == u"GETMAINCASHSCRIPT")
            return QVariant::fromValue<QObject*>(GetMainCashScript());
        else if (M == u"FREEMAINCASHSCRIPT")
            FreeMainCashScript();
        return QVariant();
    }
};

} // namespace
} // namespace cashDevice

void RegisterCashDeviceModule()
{
    // The factory creates a new module object for the script it is given, so the declarations are
    // added to that script by the constructor.
    fsRegisterRTTIModule("TFunctions_CashDevice",
                         [](TfsScript* S) -> TfsRTTIModule* { return new cashDevice::TFunctions_CashDevice(S); });
}
