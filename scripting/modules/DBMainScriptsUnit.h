// The data module's script module: the central data module's services for user scripts (values,
// rows and result sets, components a script creates and drives, named locks, counters, database
// and context variables, the file store, files packed into blob fields, index statistics, backup,
// reconnection and notifications), and the business look-ups of DBMainScriptsLookups.
//
// Every function works on the program's data module DM; without one the functions that need it
// give an empty value and do nothing. A name no branch knows ends in the method-not-found error.
#ifndef SCRIPTING_MODULES_DBMAINSCRIPTSUNIT_H
#define SCRIPTING_MODULES_DBMAINSCRIPTSUNIT_H

#include "platform/script/fsRTTIModule.h"

#include <QDateTime>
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

class IProgress;
class QObject;
class TClientDataSet;
class TDataSet;

// The registers of rejected series and maximum prices, which live above the scripts: their unit
// registers an implementation (TRegistration<IDBMainScriptsRegisters>). Until one is registered the
// script functions raise "Функция <name> недоступна: не подключен модуль реестров".
class IDBMainScriptsRegisters
{
public:
    virtual ~IDBMainScriptsRegisters() = default;
    virtual void LoadRegistryFromRosminzdrav(bool UseDialog, QObject* MainWaitForm) = 0;
    virtual void ImportBadSeries(TClientDataSet* Table, bool DelOld, bool CheckDateFromSeria, int& AddedCNT,
                                 int& DeletedCNT, int& ErrCNT, IProgress* WF) = 0;
    virtual void LoadBadSeriesFile(TClientDataSet* Table, QObject* Grid) = 0;
    virtual void LoadBadSeriesFileFromFN(TClientDataSet* Table) = 0;
    virtual void LoadBadSeriesFileFromMZ(TClientDataSet* Table) = 0;
    virtual void LoadBadSeriesFileFromRZND(TClientDataSet* Table, bool FromDialog, const QString& pLetter,
                                           const QDateTime& pDateFrom, const QDateTime& pDateTo,
                                           const QString& pSeria, const QString& pName, const QString& pProducer,
                                           const QString& pCountry) = 0;
    virtual void LoadBadSeriesFromRZNDDialog() = 0;
    virtual void LoadBadSeriesFromRZNDDays(int DaysCont) = 0;
};

#endif // SCRIPTING_MODULES_DBMAINSCRIPTSUNIT_H
