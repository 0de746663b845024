/*
 * Runs a script file on a fresh JScript engine and turns its errors into two texts or a window.
 * Host and script share one variables object: SetVariable and GetVariable call it through its
 * dispatch interface, and GetItemInfo hands the same object to the engine. This class is the
 * engine's site, so an error arrives in OnScriptError before ExecScript returns. The engine is
 * kept after the run for its statistics, until the next run or the destructor drops it.
 */
#include "services/ActiveScriptUnit.h"

#include "core/Application.h"
#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "core/TStringList.h"
#include "services/ActiveScriptJScript_p.h"
#include "services/ActiveScriptVariablesUnit.h"
#include "services/kmFiles.h"

#include <QDebug>

using namespace ActiveScripting;

TActiveScript::TActiveScript(QObject* AOwner) : QObject(AOwner), FScriptVars(std::make_shared<TASVariables>()) {}

TActiveScript::~TActiveScript()
{
    dropEngine();
}

// FParser and FStatistics are borrowed views of the object FEngine owns, so they are cleared
// before it goes. Without an engine the call does nothing more.
void TActiveScript::dropEngine()
{
    FParser = nullptr;
    FStatistics = nullptr;
    if (FEngine) {
        FEngine->Close();
        FEngine.reset();
    }
}

void TActiveScript::ExecScript(const QString& ScriptFile)
{
    TScreenWaitCursor wait;
    FErrorMsg.clear();
    FErrorPos.clear();
    TStringList lines;
    // Reading comes before dropEngine: a file that fails to load leaves the last engine and its
    // statistics in place, though the error texts are already empty.
    lines.LoadFromFile(ScriptFile);
    const QString code = lines.Text();
    const QString ext = ExtractFileExt(ScriptFile).toUpper();
    dropEngine();
    // The extension is upper-cased, so "a.vbs" and "A.VBS" are both refused; any other extension,
    // such as ".txt", runs as JScript. The old engine is gone by now, so StatisticsText is empty
    // after a refusal.
    if (ext.isEmpty() || ext == u".VBS")
        throw Exception(QStringLiteral("Скрипты VBScript не поддерживаются: %1").arg(ScriptFile));
    FEngine = CreateJScriptEngine();
    FParser = dynamic_cast<IActiveScriptParse*>(FEngine.get());
    FStatistics = dynamic_cast<IActiveScriptStats*>(FEngine.get());
    FStatistics->ResetStats();
    // The site is set before the item is added and the script is parsed, because the engine turns
    // to it for named items and errors.
    FEngine->SetScriptSite(this);
    FParser->InitNew();
    FEngine->AddNamedItem(QStringLiteral("TARVEL_VARS"), SCRIPTITEM_ISVISIBLE);
    QVariant result;
    TExcepInfo excepInfo;
    // Errors have reached OnScriptError already.
    FParser->ParseScriptText(code, 0, result, excepInfo);
}

void TActiveScript::SetVariable(const QString& Name, const QVariant& Value)
{
    QList<DISPID> ids;
    FScriptVars->GetIDsOfNames({QStringLiteral("SETVAR")}, ids);
    QVariant result;
    FScriptVars->Invoke(ids.value(0), DISPATCH_METHOD, {Name, Value}, result);
}

QVariant TActiveScript::GetVariable(const QString& Name)
{
    QList<DISPID> ids;
    FScriptVars->GetIDsOfNames({QStringLiteral("GETVAR")}, ids);
    QVariant result;
    // Both flags are needed: TASVariables::Invoke compares them for equality and answers GETVAR to
    // no other combination.
    FScriptVars->Invoke(ids.value(0), DISPATCH_METHOD | DISPATCH_PROPERTYGET, {Name}, result);
    return result;
}

QString TActiveScript::StatisticsText() const
{
    if (!FStatistics)
        return QString();
    const char* const names[] = {"SCRIPTSTAT_STATEMENT_COUNT = ", "SCRIPTSTAT_INSTRUCTION_COUNT = ",
                                 "SCRIPTSTAT_INTSTRUCTION_TIME = ", "SCRIPTSTAT_TOTAL_TIME = "};
    QStringList lines;
    for (quint32 id = SCRIPTSTAT_STATEMENT_COUNT; id <= SCRIPTSTAT_TOTAL_TIME; ++id) {
        quint32 high = 0, low = 0;
        FStatistics->GetStat(id, high, low);
        // The names are indexed by id - 1, as the ids start at 1. The halves join into 64 bits:
        // high 1 and low 5 give 4294967301.
        lines << QString::fromLatin1(names[id - 1]) + QString::number((quint64(high) << 32) | low);
    }
    return lines.join(QStringLiteral("\r\n"));
}

void TActiveScript::ShowStatistics()
{
    if (!FStatistics)
        return;
    const QString text = StatisticsText();
    if (IActiveScriptWindows* windows = Registered<IActiveScriptWindows>())
        windows->ShowStatistics(text);
    else
        qInfo().noquote() << "Статистика:" << text;
}

HRESULT TActiveScript::GetItemInfo(const QString&, quint32 ReturnMask, std::shared_ptr<IDispatch>& Item)
{
    // The name is ignored. Without the SCRIPTINFO_IUNKNOWN bit Item stays as the caller passed it,
    // still with S_OK.
    if (ReturnMask & SCRIPTINFO_IUNKNOWN)
        Item = FScriptVars;
    return S_OK;
}

HRESULT TActiveScript::OnScriptError(IActiveScriptError* Error)
{
    if (!Error)
        return S_OK;
    TExcepInfo info;
    Error->GetExceptionInfo(info);
    quint32 context = 0, line = 0;
    qint32 position = 0;
    Error->GetSourcePosition(context, line, position);
    // In this mode the error goes to the window or the log, and FErrorMsg and FErrorPos stay
    // empty.
    if (FUseGlobalExceptionDialog) {
        TScriptErrorInfo shown{info.Description, info.Source, int(line), position, QString()};
        Error->GetSourceLineText(shown.SourceLineText);
        if (IActiveScriptWindows* windows = Registered<IActiveScriptWindows>())
            windows->ShowScriptError(shown);
        else
            qWarning().noquote() << "script error:" << info.Source << info.Description << line + 1 << position;
        return S_OK;
    }
    FErrorMsg = QStringLiteral("Source: ") + info.Source + QStringLiteral(". Description: ") + info.Description
        + QStringLiteral(".");
    FErrorPos = QStringLiteral("Line: %1 Pos: %2").arg(line + 1).arg(position);
    return S_OK;
}
