// The table-level operations of dBASE tables for scripts (class TDbf): creating, copying a dataset
// into a new table, packing, emptying, and the table's language driver.
#ifndef SCRIPTING_MODULES_FSDBFUNIT_H
#define SCRIPTING_MODULES_FSDBFUNIT_H

#include "platform/script/fsRTTIModule.h"

#include <QString>

class TDataSet;
class TDbf;

// Writes the records of DataSet into the new table file FileName (the table takes that name) of
// the level; date-time fields as text when DateTimeAsString. The table is left closed.
void DbfCopyFrom(TDbf* Dbf, TDataSet* DataSet, const QString& FileName, bool DateTimeAsString, int Level);

class TDBFCallMethodClass : public TfsRTTIModule
{
public:
    explicit TDBFCallMethodClass(TfsScript* AScript);

    QVariant CallMethod(QObject* Instance, TfsClassVariable* ClassType, const QString& MethodName,
                        TfsMethodParams& Params);
    QVariant GetProp(QObject* Instance, TfsClassVariable* ClassType, const QString& PropName);
    void SetProp(QObject* Instance, TfsClassVariable* ClassType, const QString& PropName, const QVariant& Value);
};

#endif // SCRIPTING_MODULES_FSDBFUNIT_H
