// The business look-ups of the data module's script module: organisations, goods and marks,
// internal barcodes, prices, discounts, registers, string distance and enumerations. The module's
// constructor declares them through DBMainScriptsDeclareLookups and its dispatcher hands each
// call to DBMainScriptsCallLookup first. Without a data module (DM) every look-up answers an
// empty value and does nothing.
#ifndef SCRIPTING_MODULES_DBMAINSCRIPTSLOOKUPS_H
#define SCRIPTING_MODULES_DBMAINSCRIPTSLOOKUPS_H

#include "platform/script/fsItems.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

class IProgress;
class QObject;
class TClientDataSet;
class TDataSet;
class TfsScript;

// Declares the look-ups' types, constant and functions in the script, every function bound to call.
void DBMainScriptsDeclareLookups(TfsScript* s, const TfsCallMethodEvent& call);
// Runs the look-up of that upper-cased name; false for a name that is not one of them.
bool DBMainScriptsCallLookup(const QString& MethodName, TfsMethodParams& Params, QVariant& Result);

// The register loaders and the invoice export that the look-ups hand on; the subsystems that own
// them register the implementation (TRegistration<IDBMainScriptsRegisters>). While none is
// registered the script functions raise "Функция <name> недоступна в этой сборке программы".
class IDBMainScriptsRegisters
{
public:
    virtual ~IDBMainScriptsRegisters() = default;
    virtual void LoadRegistryFromRosminzdrav(bool UseDialog, IProgress* WF) = 0;
    virtual void ImportBadSeries(TClientDataSet* Table, bool DelOld, bool CheckDateFromSeria, int& AddedCNT,
                                 int& DeletedCNT, int& ErrCNT, IProgress* WF) = 0;
    virtual void LoadBadSeriesFile(TClientDataSet* Table, QObject* Grid) = 0;
    virtual void LoadBadSeriesFileFromFN(TClientDataSet* Table) = 0;
    virtual void LoadBadSeriesFileFromMZ(TClientDataSet* Table) = 0;
    virtual void LoadBadSeriesFileFromRZND(TClientDataSet* Table, bool FromDialog, const QString& Letter,
                                           const QDateTime& DateFrom, const QDateTime& DateTo, const QString& Seria,
                                           const QString& Name, const QString& Producer, const QString& Country) = 0;
    virtual void LoadBadSeriesFromRZNDDialog() = 0;
    virtual void LoadBadSeriesFromRZNDDays(int DaysCont) = 0;
    // The result text of the export script; NeedReopen: the caller's data must be read again.
    virtual QString ExportOutInvoicesScript(qint64 ID_invoice, const QString& ScriptFile, const QString& ScriptName,
                                            TDataSet* Dataset, bool& NeedReopen) = 0;
};

#endif // SCRIPTING_MODULES_DBMAINSCRIPTSLOOKUPS_H
