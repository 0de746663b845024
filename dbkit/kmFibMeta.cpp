#include "dbkit/kmFib.h"

#include "core/Variants.h"
#include "dbkit/FbError.h"
#include "dbkit/FbSelectParser.h"

#include <QRegularExpression>

QString ContextSpaceName(TContextSpace space)
{
    switch (space) {
    case csSystem: return QStringLiteral("SYSTEM");
    case csSession: return QStringLiteral("USER_SESSION");
    case csTransaction: return QStringLiteral("USER_TRANSACTION");
    }
    return {};
}

QString FibMonitoringFilter(TFbDatabase* db)
{
    const QVariant ods = FIBQueryValue(QStringLiteral("select mon$ods_major from mon$database"), {}, db);
    bool ok = false;
    const int major = ods.toInt(&ok);
    return ok && major >= 12 ? QStringLiteral(" and MON$SYSTEM_FLAG<>1") : QString();
}

void FibCloseLostConnection(TFbDatabase* db)
{
    if (db)
        db->closeLost();
}

void FibFreeConnections(TFbDatabase* db, bool all)
{
    const QString filter = FibMonitoringFilter(db);
    const QString condition = all ? QStringLiteral("1=1")
                                  : QStringLiteral("mon$attachment_id <> current_connection");
    try {
        FibExecSQL(QStringLiteral("delete from mon$attachments where ") + condition + filter, {}, db);
    } catch (const EFbError& e) {
        // Deleting the own attachment ends it under the statement.
        if (!(all && e.isConnectionLost()))
            throw;
    }
    if (all)
        FibCloseLostConnection(db);
}

void FibFreeConnections(TFbDatabase* db, const QList<qint64>& attachmentIds)
{
    if (attachmentIds.isEmpty())
        throw Exception(QStringLiteral("Массив пуст в процедуре FreeConnections!"));
    QStringList ids;
    for (qint64 id : attachmentIds)
        ids << QString::number(id);
    const bool own = attachmentIds.contains(db->attachmentId());
    try {
        FibExecSQL(QStringLiteral("delete from mon$attachments where mon$attachment_id in ( ")
                       + ids.join(u',') + QStringLiteral(")"),
                   {}, db);
    } catch (const EFbError& e) {
        if (!(own && e.isConnectionLost()))
            throw;
    }
    if (own)
        FibCloseLostConnection(db);
}

int FibGetOtherConnectionsCount(TFbDatabase* db)
{
    const QString filter = FibMonitoringFilter(db);
    const QVariant count = FIBQueryValue(
        QStringLiteral("select count(*) from mon$attachments where mon$attachment_id <> current_connection")
            + filter,
        {}, db);
    return VarIsClear(count) ? 0 : count.toInt();
}

bool FibTableExists(TFbDatabase* db, const QString& tableName, bool withSystem)
{
    const QVariantList names = FIBQueryValuesRows(
        withSystem ? QStringLiteral("select rdb$relation_name from rdb$relations")
                   : QStringLiteral("select rdb$relation_name from rdb$relations "
                                    "where coalesce(rdb$system_flag, 0) = 0"),
        {}, db);
    const QString wanted = tableName.trimmed();
    for (const QVariant& name : names) {
        if (name.toString().trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool FibIsProcedure(TFbDatabase* db, const QString& procName)
{
    const QVariantList row = FIBQueryValues(
        QStringLiteral("select  *\nfrom RDB$PROCEDURES a\nwhere a.rdb$procedure_name = upper(:procedure_name)"),
        {QStringLiteral("procedure_name")}, {procName}, db);
    return !row.isEmpty();
}

namespace {

// The database a FIBPlus-style component reads and sets context variables through.
TFbDatabase* contextDatabase(QObject* component, const QString& routine)
{
    if (!component) {
        throw Exception(QStringLiteral("Не указан параметр компонента базы данных в процедуре %1")
                            .arg(routine));
    }
    if (auto* db = qobject_cast<TFbDatabase*>(component))
        return db;
    if (auto* tr = qobject_cast<TFbTransaction*>(component)) {
        if (!tr->database()) {
            throw Exception(QStringLiteral("Не указана база данных в переданном параметре типа "
                                           "TFibTransaction в процедуре %1").arg(routine));
        }
        return tr->database();
    }
    if (auto* q = qobject_cast<TFbQuery*>(component)) {
        if (!q->database()) {
            throw Exception(QStringLiteral("Не указана база данных или транзакция в переданном "
                                           "параметре типа TFibQuery в процедуре %1").arg(routine));
        }
        return q->database();
    }
    if (TFbDatabase* db = FibGetDatabase(component))
        return db;
    throw Exception(QStringLiteral("Неизвестный тип компонента базы данных %1 в процедуре %2")
                        .arg(QString::fromLatin1(component->metaObject()->className()), routine));
}

} // namespace

QVariant FibGetContextParams(QObject* component, TFBContextSpace space, const QString& varName)
{
    TFbDatabase* db = contextDatabase(component, QStringLiteral("GetContextParams"));
    return FIBQueryValue(QStringLiteral("select rdb$get_context(:NameSpace,:VarName) from rdb$database"),
                         {ContextSpaceName(space), varName}, db);
}

void FibSetContextParams(QObject* component, TFBContextSpace space, const QString& varName,
                         const QString& varValue)
{
    TFbDatabase* db = contextDatabase(component, QStringLiteral("SetContextParams"));
    FibExecSQL(QStringLiteral("select rdb$set_context(:NameSpace,:VarName,:VarValue) from rdb$database"),
               {ContextSpaceName(space), varName, varValue.isEmpty() ? VarNull() : QVariant(varValue)}, db);
}

QString FibGetFieldExpression(const QString& sqlText, const QString& fieldName)
{
    const TFbSelectParts parts = FbParseSelect(sqlText);
    for (const TFbSelectColumn& column : parts.columns) {
        if (!column.name.isEmpty() && column.name.compare(fieldName, Qt::CaseInsensitive) == 0)
            return column.expression;
    }
    return {};
}

QString FibExpandFieldNames(const QString& sqlText, const QString& expression)
{
    static const QRegularExpression plainName(QStringLiteral("^(\\w+|\"[^\"]+\")$"),
                                              QRegularExpression::UseUnicodePropertiesOption);
    QString result = expression;
    QStringList names;
    for (qsizetype i = expression.indexOf(u'['); i >= 0; i = expression.indexOf(u'[', i + 1)) {
        const qsizetype close = expression.indexOf(u']', i + 1);
        if (close < 0)
            break;
        const QString name = expression.mid(i + 1, close - i - 1);
        if (!names.contains(name, Qt::CaseInsensitive))
            names << name;
    }
    if (names.isEmpty())
        return result;
    const TFbSelectParts parts = FbParseSelect(sqlText);
    const QString table = parts.mainAlias.isEmpty() ? parts.mainTable : parts.mainAlias;
    for (const QString& name : std::as_const(names)) {
        QString source = FibGetFieldExpression(sqlText, name);
        if (source.isEmpty())
            source = name;
        // Only a bare column takes the table's prefix; an expression stays as it is.
        const QString prefix = !table.isEmpty() && !source.contains(u'.') && plainName.match(source).hasMatch()
                                   ? table + u'.'
                                   : QString();
        result.replace(u'[' + name + u']', u'(' + prefix + source + u')', Qt::CaseInsensitive);
    }
    return result;
}
