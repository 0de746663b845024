// The data module's script module: the central data module's services for user scripts (values,
// rows and result sets, components a script creates and drives, named locks, counters, database
// and context variables, the file store, files packed into blob fields, index statistics, backup,
// reconnection and notifications), and the business look-ups of DBMainScriptsLookups (names this
// unit does not know go there).
//
// Every function works on the program's data module DM; without one the functions that need it
// give an empty value and do nothing. A name no branch knows ends in the method-not-found error.
#ifndef SCRIPTING_MODULES_DBMAINSCRIPTSUNIT_H
#define SCRIPTING_MODULES_DBMAINSCRIPTSUNIT_H

#include "platform/script/fsRTTIModule.h"

#include <QString>
#include <memory>

class TScriptIniFileObject;

namespace DBMainScriptsUnit {

class Tcallmethodclass : public TfsRTTIModule
{
public:
    explicit Tcallmethodclass(TfsScript* AScript);
    ~Tcallmethodclass() override;

    QVariant CallMethod(QObject* Instance, TfsClassVariable* ClassType, const QString& MethodName,
                        TfsMethodParams& Params);

private:
    QVariant CallComponent(const QString& N, TfsMethodParams& P, bool& Found);
    QVariant CallFactory(const QString& N, TfsMethodParams& P);
    QVariant CallStatement(const QString& N, TfsMethodParams& P, bool& Found);
    QVariant CallFileStore(const QString& N, TfsMethodParams& P, bool& Found);
    QVariant CallMain(const QString& N, TfsMethodParams& P, bool& Found);
    // A component the script made without an owner belongs to the script.
    QVariant Owned(QObject* Component, QObject* Owner);

    // The shared settings object handed out by DBIniFile; one for the module's life.
    std::unique_ptr<TScriptIniFileObject> FDBIni;
};

} // namespace DBMainScriptsUnit

#endif // SCRIPTING_MODULES_DBMAINSCRIPTSUNIT_H
