// The named object "TARVEL_VARS" through which the script host and its scripts exchange named
// values: an automation object with the two methods SETVAR(Name, Value) and GETVAR(Name). Names
// are compared without regard to case.
#ifndef SERVICES_ACTIVESCRIPTVARIABLESUNIT_H
#define SERVICES_ACTIVESCRIPTVARIABLESUNIT_H

#include "services/ActiveScriptInterfaces.h"

#include <QList>
#include <QString>
#include <QVariant>

class TASVariables : public ActiveScripting::IDispatch
{
public:
    // With no names E_INVALIDARG, with more than one DISP_E_UNKNOWNNAME; "SETVAR" is 1, "GETVAR"
    // 2, any other name DISP_E_UNKNOWNNAME. Every id starts as -1.
    ActiveScripting::HRESULT GetIDsOfNames(const QStringList& Names, QList<ActiveScripting::DISPID>& DispIds) override;
    // 1 called exactly as a method: SETVAR; 2 called exactly as a method giving a value: GETVAR;
    // anything else DISP_E_MEMBERNOTFOUND.
    ActiveScripting::HRESULT Invoke(ActiveScripting::DISPID DispId, quint16 Flags, const QVariantList& Args,
                                    QVariant& Result) override;

    // The name is read as text (booleans as "True"/"False"; Null or an object is a type mismatch)
    // and upper-cased. SETVAR replaces the value of a name already there; GETVAR of a name never
    // set gives Empty.
    ActiveScripting::HRESULT SETVAR(const QVariant& Name, const QVariant& Value);
    ActiveScripting::HRESULT GETVAR(const QVariant& Name, QVariant& Result) const;

private:
    struct TEntry
    {
        QString Name;
        QVariant Value;
    };
    QList<TEntry> FVars;
};

#endif // SERVICES_ACTIVESCRIPTVARIABLESUNIT_H
