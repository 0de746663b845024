/*
 * Keeps name and value pairs in a list and serves them to callers that know the methods only by
 * name. GetIDsOfNames turns a method name into a number, and Invoke checks that number, the call
 * flags and the argument count before it calls SETVAR or GETVAR. Both pass the variable name
 * through variableName, so they compare the same upper-case text.
 */
#include "services/ActiveScriptVariablesUnit.h"

#include "core/kmVariants.h"

using namespace ActiveScripting;

namespace {

constexpr DISPID SetVarId = 1;
constexpr DISPID GetVarId = 2;

// "Total" and "TOTAL" become one key. A conversion error is turned into a status here, so
// EVariantError does not reach the caller.
HRESULT variableName(const QVariant& Name, QString& Text)
{
    if (VarIsNull(Name))
        return DISP_E_TYPEMISMATCH;
    try {
        Text = AsString(Name).toUpper();
    } catch (const EVariantError&) {
        return DISP_E_TYPEMISMATCH;
    }
    return S_OK;
}

} // namespace

HRESULT TASVariables::GetIDsOfNames(const QStringList& Names, QList<DISPID>& DispIds)
{
    // Filled before the checks, so the list matches Names in length even when the call fails.
    DispIds = QList<DISPID>(Names.size(), DISPID_UNKNOWN);
    if (Names.isEmpty())
        return E_INVALIDARG;
    if (Names.size() > 1)
        return DISP_E_UNKNOWNNAME;
    const QString name = Names.first().toUpper();
    if (name == u"SETVAR")
        DispIds[0] = SetVarId;
    else if (name == u"GETVAR")
        DispIds[0] = GetVarId;
    else
        return DISP_E_UNKNOWNNAME;
    return S_OK;
}

HRESULT TASVariables::Invoke(DISPID DispId, quint16 Flags, const QVariantList& Args, QVariant& Result)
{
    // An equality test, not a bit test: SETVAR called with DISPATCH_PROPERTYGET added ends in
    // DISP_E_MEMBERNOTFOUND.
    if (DispId == SetVarId && Flags == DISPATCH_METHOD) {
        if (Args.size() != 2)
            return DISP_E_BADPARAMCOUNT;
        return SETVAR(Args[0], Args[1]);
    }
    if (DispId == GetVarId && Flags == (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) {
        if (Args.size() != 1)
            return DISP_E_BADPARAMCOUNT;
        return GETVAR(Args[0], Result);
    }
    return DISP_E_MEMBERNOTFOUND;
}

HRESULT TASVariables::SETVAR(const QVariant& Name, const QVariant& Value)
{
    QString name;
    if (const HRESULT hr = variableName(Name, name); !Succeeded(hr))
        return hr;
    for (TEntry& entry : FVars) {
        if (entry.Name == name) {
            entry.Value = Value;
            return S_OK;
        }
    }
    // Reached only when no entry has the name, which keeps names unique in FVars.
    FVars.append({name, Value});
    return S_OK;
}

HRESULT TASVariables::GETVAR(const QVariant& Name, QVariant& Result) const
{
    // Cleared first, so a bad name or an unknown one never leaves an old value behind; the unknown
    // name still returns S_OK.
    Result = QVariant();
    QString name;
    if (const HRESULT hr = variableName(Name, name); !Succeeded(hr))
        return hr;
    for (const TEntry& entry : FVars) {
        if (entry.Name == name) {
            Result = entry.Value;
            break;
        }
    }
    return S_OK;
}
