// The Active Scripting interfaces as the script host speaks them, without COM: result codes, the
// dispatch interface of the objects a script reaches by name, the engine with its parse and
// statistics parts, the site the host gives the engine, and the error the engine reports. Only
// what the host and our engines use is declared; there is no type information. Arguments travel
// as Variants in call order (the first argument first).
#ifndef SERVICES_ACTIVESCRIPTINTERFACES_H
#define SERVICES_ACTIVESCRIPTINTERFACES_H

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtGlobal>
#include <memory>

namespace ActiveScripting {

using HRESULT = qint32;
using DISPID = qint32;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_FAIL = HRESULT(0x80004005);
inline constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = HRESULT(0x80020003);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = HRESULT(0x80020005);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = HRESULT(0x80020006);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = HRESULT(0x8002000E);

inline bool Succeeded(HRESULT hr) { return hr >= 0; }

inline constexpr DISPID DISPID_UNKNOWN = -1;

// Invoke flags.
inline constexpr quint16 DISPATCH_METHOD = 1;
inline constexpr quint16 DISPATCH_PROPERTYGET = 2;

// What GetItemInfo is asked for.
inline constexpr quint32 SCRIPTINFO_IUNKNOWN = 1;
// AddNamedItem flags.
inline constexpr quint32 SCRIPTITEM_ISVISIBLE = 2;

// The engine's statistics.
inline constexpr quint32 SCRIPTSTAT_STATEMENT_COUNT = 1;
inline constexpr quint32 SCRIPTSTAT_INSTRUCTION_COUNT = 2;
inline constexpr quint32 SCRIPTSTAT_INTSTRUCTION_TIME = 3;
inline constexpr quint32 SCRIPTSTAT_TOTAL_TIME = 4;

// An automation object: names to member ids, then calls by id.
class IDispatch
{
public:
    virtual ~IDispatch() = default;
    // DispIds gets one id per name.
    virtual HRESULT GetIDsOfNames(const QStringList& Names, QList<DISPID>& DispIds) = 0;
    virtual HRESULT Invoke(DISPID DispId, quint16 Flags, const QVariantList& Args, QVariant& Result) = 0;
};

struct TExcepInfo
{
    QString Source;
    QString Description;
};

// A script error as the engine reports it to the site.
class IActiveScriptError
{
public:
    virtual ~IActiveScriptError() = default;
    virtual HRESULT GetExceptionInfo(TExcepInfo& Info) = 0;
    // Line counted from 0; the character position as the engine counts it (from 0).
    virtual HRESULT GetSourcePosition(quint32& Context, quint32& Line, qint32& CharPosition) = 0;
    virtual HRESULT GetSourceLineText(QString& Text) = 0;
};

// The host's side, which the engine calls.
class IActiveScriptSite
{
public:
    virtual ~IActiveScriptSite() = default;
    // The object behind a named item (asked with SCRIPTINFO_IUNKNOWN).
    virtual HRESULT GetItemInfo(const QString& Name, quint32 ReturnMask, std::shared_ptr<IDispatch>& Item) = 0;
    virtual HRESULT OnScriptError(IActiveScriptError* Error) = 0;
    virtual HRESULT OnEnterScript() = 0;
    virtual HRESULT OnLeaveScript() = 0;
};

// The engine. Its parse and statistics parts are the same object (dynamic_cast to them).
class IActiveScript
{
public:
    virtual ~IActiveScript() = default;
    virtual HRESULT SetScriptSite(IActiveScriptSite* Site) = 0;
    // Makes the site's object of that name reachable from scripts.
    virtual HRESULT AddNamedItem(const QString& Name, quint32 Flags) = 0;
    // Drops the script, its named items and the site.
    virtual HRESULT Close() = 0;
};

class IActiveScriptParse
{
public:
    virtual ~IActiveScriptParse() = default;
    virtual HRESULT InitNew() = 0;
    // Parses and runs the text; errors go to the site's OnScriptError. Lines of the text count
    // from StartingLineNumber.
    virtual HRESULT ParseScriptText(const QString& Code, quint32 StartingLineNumber, QVariant& Result,
                                    TExcepInfo& ExcepInfo) = 0;
};

class IActiveScriptStats
{
public:
    virtual ~IActiveScriptStats() = default;
    virtual HRESULT GetStat(quint32 StatId, quint32& High, quint32& Low) = 0;
    virtual HRESULT ResetStats() = 0;
};

} // namespace ActiveScripting

// What the host hands the system's error window of a script error.
struct TScriptErrorInfo
{
    QString Description;
    QString Source;
    int Line = 0;     // 0-based
    int Position = 0; // 0-based
    QString SourceLineText;
};

#endif // SERVICES_ACTIVESCRIPTINTERFACES_H
