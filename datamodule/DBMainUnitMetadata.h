// The metadata look-ups of the data module on the connection of DefaultEngineType: table columns,
// procedures and their parameters, and the column lists of GetFieldsSQL, cached until the next
// connect.
#ifndef DATAMODULE_DBMAINUNITMETADATA_H
#define DATAMODULE_DBMAINUNITMETADATA_H

#include "datamodule/DBMainUnitConnections.h"
#include "dbkit/kmDBDataSet.h"
#include "dbkit/kmFibMeta.h"

#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>

class TDMMetadata
{
public:
    explicit TDMMetadata(IDMConnections& Connections);

    TableFieldARR GetFields(const QString& TableName);
    // An empty record when there is no such column.
    TableFieldREC GetField(const QString& TableName, const QString& FieldName);
    TableFieldREC GetField(const TableFieldARR& ARR, const QString& FieldName);
    bool FieldExists(const QString& TableName, const QString& FieldName);
    bool FieldExists(const TableFieldARR& ARR, const QString& FieldName);
    bool TableExists(const QString& TableName);
    ProcParamsARR GetProcParameters(const QString& ProcName, bool Input);
    bool IsProcedure(const QString& ProcName);
    // Cached until ClearCache.
    QString GetFieldsSQL(const QString& SourceName, const QStringList& IncludeFields,
                         const QStringList& ExcludeFields, const QString& SourceAliasName,
                         const QString& DestinationAliasName, bool Quote);
    int CacheCount() const;
    void ClearCache();

private:
    IDMConnections& FConnections;
    mutable QMutex FCacheLock;
    QHash<QString, QString> FCache;
};

#endif // DATAMODULE_DBMAINUNITMETADATA_H
