/*
 * Answers questions about tables, columns and procedures by running the dbkit helpers through
 * DMGuarded on the database that EngineDB returns. The column look-ups by table name fetch the
 * whole column list and then hand it to the overloads that search an array. The class itself keeps
 * just one kind of result, the generated column lists, in a hash that callers share under a mutex.
 */
#include "datamodule/DBMainUnitMetadata.h"

#include "dbkit/kmUIB.h"

TDMMetadata::TDMMetadata(IDMConnections& Connections) : FConnections(Connections) {}

TableFieldARR TDMMetadata::GetFields(const QString& TableName)
{
    TFbDatabase* db = FConnections.EngineDB();
    return DMGuarded(FConnections, db, [&] { return UIBGetFields(db, TableName); });
}

TableFieldREC TDMMetadata::GetField(const QString& TableName, const QString& FieldName)
{
    // The whole column list is fetched for one name, so a caller testing several columns of a
    // table does better to call GetFields once and use the array overloads.
    return GetField(GetFields(TableName), FieldName);
}

TableFieldREC TDMMetadata::GetField(const TableFieldARR& ARR, const QString& FieldName)
{
    TableFieldREC rec;
    if (!FindTableField(ARR, FieldName, rec))
        return TableFieldREC();
    return rec;
}

bool TDMMetadata::FieldExists(const QString& TableName, const QString& FieldName)
{
    // A missing column is recognised by the empty FieldName of the default record GetField
    // returns.
    return !GetField(TableName, FieldName).FieldName.isEmpty();
}

bool TDMMetadata::FieldExists(const TableFieldARR& ARR, const QString& FieldName)
{
    return !GetField(ARR, FieldName).FieldName.isEmpty();
}

bool TDMMetadata::TableExists(const QString& TableName)
{
    TFbDatabase* db = FConnections.EngineDB();
    return DMGuarded(FConnections, db, [&] { return UIBTableExists(db, TableName); });
}

ProcParamsARR TDMMetadata::GetProcParameters(const QString& ProcName, bool Input)
{
    TFbDatabase* db = FConnections.EngineDB();
    return DMGuarded(FConnections, db, [&] { return UIBGetProcParameters(db, ProcName, Input); });
}

bool TDMMetadata::IsProcedure(const QString& ProcName)
{
    TFbDatabase* db = FConnections.EngineDB();
    return DMGuarded(FConnections, db, [&] { return UIBIsProcedure(db, ProcName); });
}

QString TDMMetadata::GetFieldsSQL(const QString& SourceName, const QStringList& IncludeFields,
                                  const QStringList& ExcludeFields, const QString& SourceAliasName,
                                  const QString& DestinationAliasName, bool Quote)
{
    // Each argument that shapes the text is part of the key: source T with columns A and B and
    // quoting on gives "GetFieldsSQL|T|A;B||||True". Order counts, so B;A is a separate entry.
    const QString key = QStringLiteral("GetFieldsSQL|") + SourceName + u'|' + IncludeFields.join(u';') + u'|'
        + ExcludeFields.join(u';') + u'|' + SourceAliasName + u'|' + DestinationAliasName + u'|'
        + (Quote ? QStringLiteral("True") : QStringLiteral("False"));
    {
        // The lock ends with this block, so a slow metadata query does not hold up other threads.
        QMutexLocker lock(&FCacheLock);
        auto it = FCache.constFind(key);
        if (it != FCache.constEnd())
            return *it;
    }
    TFbDatabase* db = FConnections.EngineDB();
    const QString text = DMGuarded(FConnections, db, [&] {
        return UIBGetFieldsSQL(db, SourceName, IncludeFields, ExcludeFields, SourceAliasName, DestinationAliasName,
                               Quote);
    });
    // Two threads that missed the same key both query, and the later insert replaces the earlier
    // one.
    QMutexLocker lock(&FCacheLock);
    FCache.insert(key, text);
    return text;
}

int TDMMetadata::CacheCount() const
{
    QMutexLocker lock(&FCacheLock);
    return int(FCache.size());
}

void TDMMetadata::ClearCache()
{
    QMutexLocker lock(&FCacheLock);
    FCache.clear();
}
