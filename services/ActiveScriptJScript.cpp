/*
 * Runs JScript texts on TfsScript behind the Active Scripting interfaces. The host sets a site and
 * adds named items first; ParseScriptText then builds a new script, asks the site for the object
 * behind each name, compiles and executes. A call on a named item arrives by name in OnLateCall
 * and goes through dispatchCall to the object's IDispatch. Compile and run errors both pass
 * through report, which tells the site and yields E_FAIL, while the running times add up until
 * ResetStats.
 */
#include "services/ActiveScriptJScript_p.h"

#include "platform/script/fsItems.h"
#include "platform/script/fsScript.h"

#include "core/Exception.h"

#include <QElapsedTimer>

using namespace ActiveScripting;

namespace {

[[noreturn]] void raiseNoMember(const QString& Name)
{
    throw Exception(QStringLiteral("Объект не поддерживает это свойство или метод: %1").arg(Name));
}

// A member the script calls, by id through the object's dispatch interface: as a method, and when
// the object has no such method, as a method that gives a value (a script does not tell whether it
// uses the result).
QVariant dispatchCall(IDispatch& Dispatch, const QString& Name, const TfsMethodParams& Params)
{
    QList<DISPID> ids;
    if (!Succeeded(Dispatch.GetIDsOfNames({Name}, ids)) || ids.isEmpty())
        raiseNoMember(Name);
    QVariantList args;
    for (int k = 0; k < Params.Count(); ++k)
        args << Params[k];
    QVariant result;
    HRESULT hr = Dispatch.Invoke(ids[0], DISPATCH_METHOD, args, result);
    // Only a missing method leads to a second attempt; after any other failure the member may
    // already have run, and repeating it could double its effects.
    if (hr == DISP_E_MEMBERNOTFOUND)
        hr = Dispatch.Invoke(ids[0], DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, result);
    if (hr == DISP_E_MEMBERNOTFOUND)
        raiseNoMember(Name);
    // The cast to unsigned keeps the code readable: DISP_E_TYPEMISMATCH is shown as 0x80020005 and
    // not as a negative number.
    if (!Succeeded(hr))
        throw Exception(QStringLiteral("Ошибка вызова %1: код 0x%2").arg(Name).arg(quint32(hr), 8, 16, QLatin1Char('0')));
    return result;
}

class TJScriptError : public IActiveScriptError
{
public:
    TExcepInfo Info;
    quint32 Line = 0;
    qint32 CharPosition = 0;
    QString LineText;

    HRESULT GetExceptionInfo(TExcepInfo& Result) override
    {
        Result = Info;
        return S_OK;
    }
    HRESULT GetSourcePosition(quint32& Context, quint32& ResultLine, qint32& ResultChar) override
    {
        Context = 0;
        ResultLine = Line;
        ResultChar = CharPosition;
        return S_OK;
    }
    HRESULT GetSourceLineText(QString& Text) override
    {
        Text = LineText;
        return S_OK;
    }
};

class TJScriptEngine : public IActiveScript, public IActiveScriptParse, public IActiveScriptStats
{
public:
    TJScriptEngine() { ResetStats(); }

    HRESULT SetScriptSite(IActiveScriptSite* Site) override
    {
        m_site = Site;
        return S_OK;
    }

    HRESULT AddNamedItem(const QString& Name, quint32 Flags) override
    {
        // An item without the visible flag is accepted with S_OK but never becomes reachable from
        // a script.
        if (Flags & SCRIPTITEM_ISVISIBLE)
            m_items << Name;
        return S_OK;
    }

    HRESULT Close() override
    {
        m_script.reset();
        m_items.clear();
        m_site = nullptr;
        return S_OK;
    }

    HRESULT InitNew() override
    {
        // Drops the last script only; the site and the named items stay, unlike after Close.
        m_script.reset();
        return S_OK;
    }

    HRESULT ParseScriptText(const QString& Code, quint32 StartingLineNumber, QVariant& Result,
                            TExcepInfo& ExcepInfo) override
    {
        Result = QVariant();
        // Returns before the timers start and before OnEnterScript, so such a call leaves no trace
        // in the statistics.
        if (!m_site)
            return E_FAIL;
        QElapsedTimer total;
        total.start();
        m_site->OnEnterScript();
        // Each text gets a new script, so variables and functions of an earlier text are gone.
        // This one is kept after the return, until the next parse, InitNew or Close.
        m_script = std::make_unique<TfsScript>();
        TfsScript& script = *m_script;
        script.SyntaxType = QStringLiteral("JScript");
        script.Lines = Code.split(u'\n');
        TfsClassVariable* cls =
            script.AddClass(QStringLiteral("TActiveScriptItem"), QString(), &TActiveScriptItem::staticMetaObject);
        // Members are looked up when the call is made, so a misspelt name raises an error at run
        // time through raiseNoMember.
        cls->OnLateCall = [](QObject* Instance, TfsClassVariable*, const QString& Name, TfsMethodParams& Params) {
            return dispatchCall(*qobject_cast<TActiveScriptItem*>(Instance)->Dispatch, Name, Params);
        };
        // The objects are fetched again for every text. A name the site cannot resolve is skipped
        // without an error here and is simply not added to the script.
        for (const QString& name : std::as_const(m_items)) {
            std::shared_ptr<IDispatch> dispatch;
            if (Succeeded(m_site->GetItemInfo(name, SCRIPTINFO_IUNKNOWN, dispatch)) && dispatch)
                script.AddObject(name, new TActiveScriptItem(dispatch, &script));
        }
        HRESULT hr = S_OK;
        if (!script.Compile()) {
            hr = report(QStringLiteral("Ошибка компиляции JScript"), StartingLineNumber, ExcepInfo);
        } else {
            QElapsedTimer run;
            run.start();
            try {
                script.Execute();
            } catch (const std::exception&) {
                // The script keeps the message and the position for the report.
                hr = report(QStringLiteral("Ошибка выполнения JScript"), StartingLineNumber, ExcepInfo);
            }
            // Comes after the catch, so the time of a failed run counts too; a text that does not
            // compile adds only to the total.
            m_runTime += run.elapsed();
        }
        // Reached after compile and run errors as well, so the site gets a leave for the enter
        // above.
        m_site->OnLeaveScript();
        m_totalTime += total.elapsed();
        return hr;
    }

    // Our engine counts no statements or instructions. The times are milliseconds: running the
    // parsed texts, and the whole of the ParseScriptText calls.
    HRESULT GetStat(quint32 StatId, quint32& High, quint32& Low) override
    {
        quint64 value = 0;
        switch (StatId) {
        // The two counters are known ids and answer 0 with S_OK; an unknown id fails and leaves
        // High and Low untouched.
        case SCRIPTSTAT_STATEMENT_COUNT:
        case SCRIPTSTAT_INSTRUCTION_COUNT:
            break;
        case SCRIPTSTAT_INTSTRUCTION_TIME:
            value = quint64(m_runTime);
            break;
        case SCRIPTSTAT_TOTAL_TIME:
            value = quint64(m_totalTime);
            break;
        default:
            return E_INVALIDARG;
        }
        // The 64-bit value is split in halves: 5000000000 ms gives High 1 and Low 705032704.
        High = quint32(value >> 32);
        Low = quint32(value);
        return S_OK;
    }

    HRESULT ResetStats() override
    {
        m_runTime = 0;
        m_totalTime = 0;
        return S_OK;
    }

private:
    // Reports the script's error to the site: its "line:col" counts from 1, the report from 0.
    HRESULT report(const QString& Source, quint32 StartingLineNumber, TExcepInfo& ExcepInfo)
    {
        // The error lives on the stack, so a site must copy what it needs during OnScriptError and
        // not keep the pointer.
        TJScriptError error;
        error.Info = {Source, m_script->ErrorMsg};
        const QStringList pos = m_script->ErrorPos.split(u':');
        const int line = pos.value(0).toInt();
        const int col = pos.value(1).toInt();
        error.Line = StartingLineNumber + quint32(std::max(0, line - 1));
        error.CharPosition = std::max(0, col - 1);
        // The text is looked up by the script's own line number, without the starting offset; with
        // no valid line it stays empty.
        if (line >= 1 && line <= m_script->Lines.size()) {
            error.LineText = m_script->Lines[line - 1];
            // The code was split at line feeds only, so text with CRLF endings keeps a carriage
            // return on each line.
            if (error.LineText.endsWith(u'\r'))
                error.LineText.chop(1);
        }
        ExcepInfo = error.Info;
        m_site->OnScriptError(&error);
        return E_FAIL;
    }

    // Not owned: the site has to outlive its use here, or be dropped with Close first.
    IActiveScriptSite* m_site = nullptr;
    QStringList m_items;
    std::unique_ptr<TfsScript> m_script;
    qint64 m_runTime = 0;
    qint64 m_totalTime = 0;
};

} // namespace

std::unique_ptr<IActiveScript> CreateJScriptEngine()
{
    return std::make_unique<TJScriptEngine>();
}
