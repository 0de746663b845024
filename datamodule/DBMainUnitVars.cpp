/*
 * Reads and writes the named values kept in the database: variables, context variables,
 * synchronisation marks, notices and registered GUIDs. Most calls become one parameterised
 * statement passed to FQueries, and the readers turn Null into 0, an empty text or an invalid date
 * where they return a plain type. For a database variable the metadata decides first whether the
 * name is a column of DB_VARS or a row of DB_VARS_EXTENDED. The storage id is cached here, so
 * ClearCache has to be called when the connection changes.
 */
#include "datamodule/DBMainUnitVars.h"

#include "core/Variants.h"
#include "core/kmVariants.h"
#include "datamodule/DBMainUnitHost.h"
#include "datamodule/DBMainUnitMetadata.h"
#include "datamodule/DBMainUnitQuery.h"
#include "dbkit/kmUIB.h"
#include "services/IniFiles.h"

namespace {

const QString DBVarsTable = QStringLiteral("DB_VARS");

// Null becomes an invalid QDateTime, the form in which this class reports "no time"; nullDT is the
// way back.
QDateTime asDateTime(const QVariant& v)
{
    if (VarIsClear(v))
        return {};
    return v.toDateTime();
}

QVariant nullDT(const QDateTime& dt) { return dt.isValid() ? QVariant(dt) : VarNull(); }

} // namespace

TDMVars::TDMVars(IDMConnections& Connections, TDMQueries& Queries, TDMMetadata& Metadata)
    : FConnections(Connections), FQueries(Queries), FMetadata(Metadata)
{
}

// ---- Database variables -------------------------------------------------------------------------

QVariant TDMVars::GET_DB_VARS(const QString& VAR_NAME)
{
    // The lookup decides where the variable lives, and Set_DB_VARS makes the same choice, so a
    // value is read from where it was written. A column name cannot be a parameter, so it goes
    // into the text quoted, in the spelling the metadata gives.
    const TableFieldREC column = FMetadata.GetField(DBVarsTable, VAR_NAME);
    if (!column.FieldName.isEmpty())
        return FQueries.QueryValue(
            QStringLiteral("select ") + FibQuotedName(column.FieldName) + QStringLiteral(" from DB_VARS"), {}, {});
    return FQueries.QueryValue(QStringLiteral("select FVALUE from DB_VARS_EXTENDED where NAME = :NAME"), {},
                               {VAR_NAME});
}

void TDMVars::Set_DB_VARS(const QString& VAR_NAME, const QVariant& Value)
{
    QVariant value = Value;
    // Done before the choice of table, so true is stored as 1 in a DB_VARS column and in a
    // DB_VARS_EXTENDED row alike.
    if (value.metaType().id() == QMetaType::Bool)
        value = value.toBool() ? 1 : 0;
    const TableFieldREC column = FMetadata.GetField(DBVarsTable, VAR_NAME);
    if (!column.FieldName.isEmpty()) {
        FQueries.ExecSQL(
            QStringLiteral("update DB_VARS set ") + FibQuotedName(column.FieldName) + QStringLiteral("=:VAL"), {},
            {value});
        return;
    }
    // Matching on NAME updates the row of a known variable and inserts one for a new name, so no
    // check is needed beforehand. The values follow the order of the placeholders, the value first
    // and the name second.
    FQueries.ExecSQL(QStringLiteral("update or insert into DB_VARS_EXTENDED (FVALUE,NAME) values (:FVALUE,:NAME) "
                                    "matching(NAME)"),
                     {}, {value, VAR_NAME});
}

QString TDMVars::GetAdvancedVar(const QString& VarName, const QString& DefaultValue, bool UseAppIniFile,
                               bool UseDBIniFile)
{
    // Each store is read with the result so far as its default, so a later store overrides an
    // earlier one and a missing entry changes nothing. With the default "5", "7" in the shared
    // settings and no workstation entry the result is "7"; a workstation entry "9" would win over
    // both.
    const QString section = QStringLiteral("ADVANCED");
    QString result = DefaultValue;
    if (UseDBIniFile && FIni)
        result = FIni->ReadString(section, VarName, result);
    if (UseAppIniFile) {
        if (TCustomIniFile* ini = DMHost().AppIni())
            result = ini->ReadString(section, VarName, result);
    }
    return result;
}

qint64 TDMVars::MyID()
{
    // -1 means "not read yet". A Null STID is cached as 0, so it is not queried again until
    // ClearCache.
    if (FMyID == -1)
        FMyID = AsInt64(GET_DB_VARS(QStringLiteral("STID")), 0);
    return FMyID;
}

TSTIDTypes TDMVars::MyType()
{
    MyID();
    return FMyType;
}

// Read from the database at each call, unlike the storage id; Null gives 0.
int TDMVars::GetDefaultRoundParam() { return AsInteger(GET_DB_VARS(QStringLiteral("defaultroundparam")), 0); }

qint64 TDMVars::GetMaxSID(TFbTransaction* TR)
{
    return AsInt64(FQueries.QueryValue(QStringLiteral("select sid from get_max_sid"), {}, {}, TR), 0);
}

// ---- Context variables --------------------------------------------------------------------------

QVariant TDMVars::GetContextVariable(TContextSpace ContextSpace, const QString& VarName)
{
    // Fetched once, so that the guard and the call inside it work on the same connection.
    TFbDatabase* db = FConnections.EngineDB();
    return DMGuarded(FConnections, db, [&] { return UIBGetContextVariable(db, ContextSpace, VarName); });
}

QVariant TDMVars::GetContextVariable(QObject* DBComponent, TContextSpace ContextSpace, const QString& VarName)
{
    // Without a component the call falls back to the engine connection and its guard; with one it
    // goes straight to that component, outside DMGuarded.
    if (!DBComponent)
        return GetContextVariable(ContextSpace, VarName);
    return UIBGetContextVariable(DBComponent, ContextSpace, VarName);
}

void TDMVars::SetContextVariable(TContextSpace ContextSpace, const QString& VarName, const QString& VarValue)
{
    TFbDatabase* db = FConnections.EngineDB();
    DMGuarded(FConnections, db, [&] {
        UIBSetContextVariable(db, ContextSpace, VarName, VarValue);
        // The value means nothing; it gives the lambda a result to return through DMGuarded, as
        // the reading variant has.
        return 0;
    });
}

void TDMVars::SetContextVariable(QObject* DBComponent, TContextSpace ContextSpace, const QString& VarName,
                                 const QString& VarValue)
{
    if (!DBComponent)
        SetContextVariable(ContextSpace, VarName, VarValue);
    else
        UIBSetContextVariable(DBComponent, ContextSpace, VarName, VarValue);
}

// ---- Synchronisation marks ----------------------------------------------------------------------

namespace {

// Builds the query shared by both mark readers. The database's own marks are stored with a Null
// id_org, and in SQL a comparison with Null is never true, so id_org 0 needs the "is null" form.
QString syncSelect(const QString& columns, qint64 id_org)
{
    return QStringLiteral("select ") + columns
        + (id_org == 0 ? QStringLiteral(" from sync where package_type = :package_type and id_org is null")
                       : QStringLiteral(" from sync where package_type = :package_type and id_org = :id_org"));
}

} // namespace

qint64 TDMVars::GetPackageSyncTime(const QString& PackageType, qint64 id_org, TSyncTimeType SyncTimeType)
{
    const QVariantList row = FQueries.QueryValues(syncSelect(QStringLiteral("sync_sid, ack_sync_sid"), id_org),
                                                  {QStringLiteral("package_type"), QStringLiteral("id_org")},
                                                  {PackageType, id_org});
    if (row.isEmpty())
        return 0;
    // Only sttSended picks the first column; sttConfirmed and sttCustom both read the acknowledged
    // mark. A missing row and a Null mark both give 0, so a caller cannot tell them apart.
    return AsInt64(SyncTimeType == sttSended ? row.value(0) : row.value(1), 0);
}

QDateTime TDMVars::GetPackageSyncTimeAsDateTime(const QString& PackageType, qint64 id_org,
                                                TSyncTimeType SyncTimeType)
{
    const QVariantList row = FQueries.QueryValues(syncSelect(QStringLiteral("sync_time, ack_sync_time"), id_org),
                                                  {QStringLiteral("package_type"), QStringLiteral("id_org")},
                                                  {PackageType, id_org});
    // No row gives an invalid date, just as a Null time does; callers test isValid().
    if (row.isEmpty())
        return {};
    return asDateTime(SyncTimeType == sttSended ? row.value(0) : row.value(1));
}

void TDMVars::SavePackageSyncTime(const QString& PackageType, qint64 id_org, TSyncTimeType SyncTimeType,
                                  qint64 Value, const QDateTime& TimeValue)
{
    // sttCustom is written as 1, the number of sttConfirmed, which matches the readers, where both
    // take the acknowledged column. sttSended goes as 0. The numbers come from the order of
    // TSyncTimeType, so reordering that enum would change what the procedure receives.
    const int syncType = SyncTimeType == sttCustom ? 1 : int(SyncTimeType);
    FQueries.ExecSQL(QStringLiteral("execute procedure save_package_sync_time\r\n"
                                    "(:package_type,:id_org,:sync_type,:sync_sid, :sync_time)"),
                     {QStringLiteral("package_type"), QStringLiteral("id_org"), QStringLiteral("sync_type"),
                      QStringLiteral("sync_sid"), QStringLiteral("sync_time")},
                     {PackageType, id_org, syncType, Value, nullDT(TimeValue)});
}

QDateTime TDMVars::GetSRVTableSyncTime(const QString& Name)
{
    // A Null time comes back as an invalid date.
    return asDateTime(
        FQueries.QueryValue(QStringLiteral("select sync_time from sync_trade where name = :name"), {}, {Name}));
}

void TDMVars::SaveSRVTableSyncTime(const QString& p_Name, const QDateTime& Value)
{
    // An invalid Value is sent as Null, which GetSRVTableSyncTime would read back as an invalid
    // date.
    FQueries.ExecSQL(QStringLiteral("execute procedure save_trade_sync_time  (:p_name,:sync_time)"), {},
                     {p_Name, nullDT(Value)});
}

// ---- Notices ------------------------------------------------------------------------------------

void TDMVars::CreateNotify(qint64 IDMessage, const QString& Msg, const QString& Sender, const QString& Subject,
                           TNotifyLogTypes NOtifyLogType)
{
    try {
        FQueries.ExecSQL(QStringLiteral("insert into notify_logs(id_mail_messages, notify_log_type,msg,sender,"
                                        "subject)\r\n"
                                        "values (:id_mail_messages,:notify_log_type,:msg, :sender, :subject)"),
                         {}, {AsVarNull_Int64(IDMessage), int(NOtifyLogType), Msg, AsVarNull_String(Sender),
                              AsVarNull_String(Subject)});
    } catch (...) {
        // A notice is never worth an error.
    }
}

QString TDMVars::GetMailProcessingError(qint64 MsgId)
{
    return AsString(FQueries.QueryValue(
        QStringLiteral("select msg from notify_logs where id_mail_messages = :msgid and NOTIFY_LOG_TYPE = 0"), {},
        {MsgId}));
}

// ---- GUID registry ------------------------------------------------------------------------------

qint64 TDMVars::GUID_CHECK_FIND_ID(const QString& GUID, QDateTime& REGDT_DELETED, QString& COMMENTS)
{
    // Cleared before the query, so a caller that reuses its variables does not keep the values of
    // an earlier GUID when this one is not found.
    REGDT_DELETED = QDateTime();
    COMMENTS.clear();
    const QVariantList row =
        FQueries.QueryValues(QStringLiteral("select ID, REGDT_DELETED, COMMENTS from GUID_CHECK where GUID = :GUID"),
                             {}, {GUID});
    if (row.isEmpty())
        return 0;
    REGDT_DELETED = asDateTime(row.value(1));
    COMMENTS = AsString(row.value(2));
    // The id doubles as the answer "found": the GUID_CHECK_FIND overloads only compare it with 0.
    // An entry with REGDT_DELETED set is found like the others, so a caller that cares has to look
    // at the date.
    return AsInt64(row.value(0), 0);
}

bool TDMVars::GUID_CHECK_FIND(const QString& GUID, QDateTime& REGDT_DELETED, QString& COMMENTS)
{
    return GUID_CHECK_FIND_ID(GUID, REGDT_DELETED, COMMENTS) != 0;
}

bool TDMVars::GUID_CHECK_FIND(const QString& GUID, QDateTime& REGDT_DELETED)
{
    // The overloads differ only in what they hand back; what the caller did not ask for lands in
    // locals and is dropped.
    QString comments;
    return GUID_CHECK_FIND_ID(GUID, REGDT_DELETED, comments) != 0;
}

bool TDMVars::GUID_CHECK_FIND(const QString& GUID, QString& COMMENTS)
{
    QDateTime deleted;
    return GUID_CHECK_FIND_ID(GUID, deleted, COMMENTS) != 0;
}

bool TDMVars::GUID_CHECK_FIND(const QString& GUID)
{
    QDateTime deleted;
    QString comments;
    return GUID_CHECK_FIND_ID(GUID, deleted, comments) != 0;
}

qint64 TDMVars::GUID_CHECK_ADD_ID(const QString& GUID, const QDateTime& REGDT_DELETED, const QString& COMMENTS)
{
    // A registered GUID is left as it is, with its old date and comments, even when its
    // REGDT_DELETED is set. To replace an entry, call GUID_CHECK_DELETE first.
    if (GUID_CHECK_FIND(GUID))
        return 0;
    // The returning clause hands back the new row's id as the statement's result, which saves a
    // second query.
    return AsInt64(FQueries.ExecSQL(QStringLiteral("insert into GUID_CHECK (GUID,REGDT_DELETED,COMMENTS) values "
                                                   "(:GUID,:REGDT_DELETED,:COMMENTS) returning(id)"),
                                    {}, {GUID, nullDT(REGDT_DELETED), AsVarNull_String(COMMENTS)}),
                   0);
}

bool TDMVars::GUID_CHECK_ADD(const QString& GUID, const QDateTime& REGDT_DELETED, const QString& COMMENTS)
{
    // False therefore means that the GUID was registered before, not that the insert raised an
    // error.
    return GUID_CHECK_ADD_ID(GUID, REGDT_DELETED, COMMENTS) != 0;
}

bool TDMVars::GUID_CHECK_DELETE(const QString& GUID)
{
    // The lookup needs these two as outputs; only the id is used here.
    QDateTime deleted;
    QString comments;
    const qint64 id = GUID_CHECK_FIND_ID(GUID, deleted, comments);
    if (id == 0)
        return false;
    // Removes the row itself rather than setting REGDT_DELETED, so the same GUID can be added
    // again afterwards.
    FQueries.ExecSQL(QStringLiteral("delete from GUID_CHECK where ID = :ID"), {}, {id});
    return true;
}
