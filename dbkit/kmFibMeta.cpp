/*
 * Runs administrative and schema queries against a Firebird server and rewrites select text on the
 * client. The simpler routines hand one SQL statement and a database to the query helpers, so each
 * statement runs in a temporary transaction of its own; the readers of procedure parameters and
 * table columns open their own read transaction and walk the rows. Both readers pass the server's
 * type name through FbApplyTypeRules, and FibGetFieldsSQL builds its select list from whichever
 * reader fits the source. The routines that delete attachments decide beforehand whether the own
 * connection is among them, and close it locally only after the delete. Nothing read from the
 * server is cached between calls.
 */
#include "dbkit/kmFib.h"

#include "core/Variants.h"
#include "dbkit/FbError.h"
#include "core/kmStringUtilsWords.h"
#include "dbkit/FbSelectParser.h"

#include <QRegularExpression>

QString ContextSpaceName(TContextSpace space)
{
    switch (space) {
    case csSystem: return QStringLiteral("SYSTEM");
    case csSession: return QStringLiteral("USER_SESSION");
    case csTransaction: return QStringLiteral("USER_TRANSACTION");
    }
    // Reached only for a value outside the enum; the name space is then an empty string.
    return {};
}

QString FibMonitoringFilter(TFbDatabase* db)
{
    // The version is asked from the server on every call, through a query of its own.
    const QVariant ods = FIBQueryValue(QStringLiteral("select mon$ods_major from mon$database"), {}, db);
    bool ok = false;
    // With no row or a null the conversion fails or gives 0, and the filter stays empty. ODS 11
    // also gives no filter, 12 gives the flag test; the check is needed because an older server
    // rejects a statement naming a column it lacks.
    const int major = ods.toInt(&ok);
    // The text begins with " and", so the caller's statement must already have a where condition
    // to append it to.
    return ok && major >= 12 ? QStringLiteral(" and MON$SYSTEM_FLAG<>1") : QString();
}

void FibCloseLostConnection(TFbDatabase* db)
{
    if (db)
        db->closeLost();
}

void FibFreeConnections(TFbDatabase* db, bool all)
{
    // Read before the delete, since it needs the connection that the delete may end.
    const QString filter = FibMonitoringFilter(db);
    // The always true "1=1" gives the filter a condition to follow; without it the statement would
    // read "where  and ...".
    const QString condition = all ? QStringLiteral("1=1")
                                  : QStringLiteral("mon$attachment_id <> current_connection");
    try {
        FibExecSQL(QStringLiteral("delete from mon$attachments where ") + condition + filter, {}, db);
    } catch (const EFbError& e) {
        // Deleting the own attachment ends it under the statement.
        if (!(all && e.isConnectionLost()))
            throw;
    }
    // Runs whether the delete returned normally or ended in the expected connection loss, so the
    // local object never goes on using an attachment the server has dropped.
    if (all)
        FibCloseLostConnection(db);
}

void FibFreeConnections(TFbDatabase* db, const QList<qint64>& attachmentIds)
{
    // An empty list would produce "in ( )", which is not valid SQL.
    if (attachmentIds.isEmpty())
        throw Exception(QStringLiteral("Массив пуст в процедуре FreeConnections!"));
    QStringList ids;
    // The ids are put into the text as decimal numbers, so 5 and 7 give "in ( 5,7)"; being
    // integers they need no quoting.
    for (qint64 id : attachmentIds)
        ids << QString::number(id);
    // Determined while the connection is still up; both the error handling and the local close
    // below depend on it. The database must not be null here.
    const bool own = attachmentIds.contains(db->attachmentId());
    try {
        FibExecSQL(QStringLiteral("delete from mon$attachments where mon$attachment_id in ( ")
                       + ids.join(u',') + QStringLiteral(")"),
                   {}, db);
    } catch (const EFbError& e) {
        // A lost connection is the expected outcome only when the own id was listed. In other
        // cases it is a real failure and goes on to the caller, as does any other error.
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
    // A missing value counts as no other connections.
    return VarIsClear(count) ? 0 : count.toInt();
}

QString FibQuotedName(const QString& name)
{
    QString n = name.trimmed();
    // Inner quotes are doubled before the outer pair is added, otherwise the outer pair would be
    // doubled too: A"B becomes "A""B".
    n.replace(u'"', QStringLiteral("\"\""));
    return u'"' + n + u'"';
}

QStringList FibGetTableNames(TFbDatabase* db, bool withSystem)
{
    // The coalesce counts a relation with a null system flag as a user one; a plain "= 0" would
    // drop it.
    const QVariantList names = FIBQueryValuesRows(
        withSystem ? QStringLiteral("select rdb$relation_name from rdb$relations order by 1")
                   : QStringLiteral("select rdb$relation_name from rdb$relations "
                                    "where coalesce(rdb$system_flag, 0) = 0 order by 1"),
        {}, db);
    QStringList result;
    // System table names are fixed-width and come padded with blanks, hence the trim.
    for (const QVariant& name : names)
        result << name.toString().trimmed();
    return result;
}

bool FibTableExists(TFbDatabase* db, const QString& tableName, bool withSystem)
{
    const QVariantList names = FIBQueryValuesRows(
        withSystem ? QStringLiteral("select rdb$relation_name from rdb$relations")
                   : QStringLiteral("select rdb$relation_name from rdb$relations "
                                    "where coalesce(rdb$system_flag, 0) = 0"),
        {}, db);
    // The comparison is made here rather than in SQL, so blanks around the name and its case do
    // not matter, and a table created under a quoted mixed-case name is found too.
    const QString wanted = tableName.trimmed();
    for (const QVariant& name : names) {
        if (name.toString().trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool FibIsProcedure(TFbDatabase* db, const QString& procName)
{
    // The server upper-cases the given name, which matches the way Firebird stores unquoted names;
    // a procedure created under a quoted lower-case name is not found.
    const QVariantList row = FIBQueryValues(
        QStringLiteral("select  *\nfrom RDB$PROCEDURES a\nwhere a.rdb$procedure_name = upper(:procedure_name)"),
        {QStringLiteral("procedure_name")}, {procName}, db);
    return !row.isEmpty();
}

namespace {

// The database a FIBPlus-style component reads and sets context variables through.
TFbDatabase* contextDatabase(QObject* component, const QString& routine)
{
    // Every path out of this function either throws or returns a non-null database, so the callers
    // use the result without a check. The routine name serves only the messages.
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
    if (auto* ds = qobject_cast<TFbDataSet*>(component)) {
        if (!ds->Database()) {
            throw Exception(QStringLiteral("Не указана база данных или транзакция в переданном "
                                           "параметре типа TFibDataset в процедуре %1").arg(routine));
        }
        return ds->Database();
    }
    // The class name of the component goes into the message, so that a wrong argument can be
    // recognised from the error alone.
    throw Exception(QStringLiteral("Неизвестный тип компонента базы данных %1 в процедуре %2")
                        .arg(QString::fromLatin1(component->metaObject()->className()), routine));
}

} // namespace

QVariant FibGetContextParams(QObject* component, TFBContextSpace space, const QString& varName)
{
    TFbDatabase* db = contextDatabase(component, QStringLiteral("GetContextParams"));
    // The result is null when the variable is not set.
    return FIBQueryValue(QStringLiteral("select rdb$get_context(:NameSpace,:VarName) from rdb$database"),
                         {ContextSpaceName(space), varName}, db);
}

void FibSetContextParams(QObject* component, TFBContextSpace space, const QString& varName,
                         const QString& varValue)
{
    TFbDatabase* db = contextDatabase(component, QStringLiteral("SetContextParams"));
    // The table rdb$database has exactly one row, so the function is called once. An empty value
    // is sent as NULL, which removes the variable in Firebird; an empty string therefore cannot be
    // stored and reads back as null.
    FibExecSQL(QStringLiteral("select rdb$set_context(:NameSpace,:VarName,:VarValue) from rdb$database"),
               {ContextSpaceName(space), varName, varValue.isEmpty() ? VarNull() : QVariant(varValue)}, db);
}

QString FibGetFieldExpression(const QString& sqlText, const QString& fieldName)
{
    const TFbSelectParts parts = FbParseSelect(sqlText);
    for (const TFbSelectColumn& column : parts.columns) {
        // Columns without a name are skipped, so an empty field name never matches; among columns
        // of the same name the first wins.
        if (!column.name.isEmpty() && column.name.compare(fieldName, Qt::CaseInsensitive) == 0)
            return column.expression;
    }
    return {};
}

QString FibExpandFieldNames(const QString& sqlText, const QString& expression)
{
    // Matches a single identifier, plain or in double quotes, and nothing else: PRICE and "Unit
    // price" match, A+B and UPPER(NAME) do not. The Unicode option lets \w accept letters outside
    // ASCII.
    static const QRegularExpression plainName(QStringLiteral("^(\\w+|\"[^\"]+\")$"),
                                              QRegularExpression::UseUnicodePropertiesOption);
    QString result = expression;
    QStringList names;
    // Collects the distinct names first and replaces afterwards, so positions in the text stay
    // valid during the scan. An opening bracket with no closing one ends the scan, and that part
    // stays as written.
    for (qsizetype i = expression.indexOf(u'['); i >= 0; i = expression.indexOf(u'[', i + 1)) {
        const qsizetype close = expression.indexOf(u']', i + 1);
        if (close < 0)
            break;
        const QString name = expression.mid(i + 1, close - i - 1);
        // [ID] and [id] count as one name, which suffices because the replacement below ignores
        // case as well.
        if (!names.contains(name, Qt::CaseInsensitive))
            names << name;
    }
    if (names.isEmpty())
        return result;
    const TFbSelectParts parts = FbParseSelect(sqlText);
    // The alias comes first because Firebird does not accept the table's own name once the table
    // has an alias.
    const QString table = parts.mainAlias.isEmpty() ? parts.mainTable : parts.mainAlias;
    for (const QString& name : std::as_const(names)) {
        QString source = FibGetFieldExpression(sqlText, name);
        // A name missing from the select list is taken as a column of the main table: "[PRICE] >
        // 10" on "select ID from GOODS g" becomes "(g.PRICE) > 10".
        if (source.isEmpty())
            source = name;
        // Only a bare column takes the table's prefix; an expression stays as it is.
        const QString prefix = !table.isEmpty() && !source.contains(u'.') && plainName.match(source).hasMatch()
                                   ? table + u'.'
                                   : QString();
        // The parentheses keep the precedence of a compound expression: with "A+B as S", "[S]*2"
        // becomes "(A+B)*2".
        result.replace(u'[' + name + u']', u'(' + prefix + source + u')', Qt::CaseInsensitive);
    }
    return result;
}

void FbApplyTypeRules(const QString& typeName, int scale, int& length, TFieldType& dataType,
                      QString& dataTypeName)
{
    // The length is both input and output: it is overwritten with 1000 for an unknown type and
    // otherwise left as given. The order of steps matters, since the SQL name is chosen from the
    // final field type.
    dataType = FirebirdTypeToFieldType(typeName);
    if (dataType == ftUnknown) {
        dataType = ftString;
        length = 1000;
    }
    // Scaled integers (NUMERIC, DECIMAL) hold fractions; FLOAT and DOUBLE stay what they are.
    if ((dataType == ftSmallint || dataType == ftInteger || dataType == ftLargeint) && scale != 0)
        dataType = ftFloat;
    // NUMERIC(9,2) arrives as an integer type with scale -2, is a float by now and gets "double
    // precision"; a BIGINT with scale 0 stays "bigint". An unknown type ends as "varchar(1000)".
    switch (dataType) {
    case ftString:
    case ftWideString:
        dataTypeName = QStringLiteral("varchar(%1)").arg(length);
        break;
    case ftSmallint:
        dataTypeName = QStringLiteral("smallint");
        break;
    case ftInteger:
        dataTypeName = QStringLiteral("integer");
        break;
    case ftFloat:
    case ftCurrency:
        dataTypeName = QStringLiteral("double precision");
        break;
    case ftBCD:
    case ftLargeint:
        dataTypeName = QStringLiteral("bigint");
        break;
    case ftDate:
    case ftTime:
    case ftDateTime:
        dataTypeName = QStringLiteral("timestamp");
        break;
    case ftBlob:
    case ftMemo:
        dataTypeName = QStringLiteral("BLOB");
        break;
    default:
        dataTypeName = typeName.trimmed();
        break;
    }
}

ProcParamsARR FibGetProcParameters(TFbDatabase* db, const QString& procName, bool input)
{
    // The left joins keep a parameter in the list even when its domain or type name is not found.
    const QString sql = QStringLiteral(
        "select  a.rdb$parameter_number as ID,\n"
        "        a.rdb$parameter_name as name ,\n"
        "        c.rdb$type_name as type_name,\n"
        "        b.rdb$field_length as field_length,\n"
        "        b.rdb$field_scale as field_scale\n"
        "from RDB$PROCEDURE_PARAMETERS a\n"
        "left join rdb$fields b on a.rdb$field_source = b.rdb$field_name\n"
        "left join rdb$types c on b.rdb$field_type = c.rdb$type and c.rdb$field_name='RDB$FIELD_TYPE'\n"
        "where a.rdb$procedure_name = upper(:procedure_name)\n"
        "      and a.rdb$parameter_type = :par_type\n"
        "order by id");
    TFbTransaction tr(db);
    // The settings are made before the scope takes over the transaction. Locals are destroyed in
    // reverse order, so on return or on an exception the statement goes first, then the scope,
    // then the transaction; keep the declarations in this order.
    FibSetTransactionParams(&tr, false, false, false);
    TFbTransactionScope scope(tr);
    TFbQuery q(&tr);
    q.setSQL(sql);
    // Parameter type 0 selects the input parameters, 1 the output ones.
    FibSetParamValues(&q, {QStringLiteral("procedure_name"), QStringLiteral("par_type")}, {procName, input ? 0 : 1});
    q.execute();
    ProcParamsARR out;
    while (!q.eof()) {
        ProcParamsREC p;
        p.ID = q.value(0).toInt();
        p.Name = q.value(1).toString().trimmed();
        p.type_name = q.value(2).toString().trimmed();
        p.Length = q.value(3).toInt();
        p.Scale = q.value(4).toInt();
        // The record's own Length is passed, so for an unknown type it becomes 1000 in the result.
        FbApplyTypeRules(p.type_name, p.Scale, p.Length, p.DataType, p.DataTypeName);
        out << p;
        q.next();
    }
    return out;
}

TableFieldARR FibGetFields(TFbDatabase* db, const QString& tableName)
{
    // The type name comes from a subselect with min, which yields at most one value; several
    // matching rows in rdb$types can neither repeat a column nor raise an error.
    const QString sql = QStringLiteral(
        "select  a.RDB$FIELD_NAME,a.RDB$RELATION_NAME,a.RDB$FIELD_SOURCE\n"
        ",b.RDB$FIELD_LENGTH,b.RDB$CHARACTER_LENGTH,b.RDB$FIELD_PRECISION,b.RDB$FIELD_SCALE,b.RDB$FIELD_TYPE,b.RDB$DESCRIPTION\n"
        ",(select min(c.RDB$TYPE_NAME) from rdb$types c where c.rdb$type =b.rdb$field_type and c.rdb$field_name='RDB$FIELD_TYPE') as FTYPE\n"
        ",iif(b.RDB$COMPUTED_BLR is null, 0, 1) as COMPUTED\n"
        "from RDB$RELATION_FIELDS a join  RDB$FIELDS b  on a.rdb$field_source = b.rdb$field_name\n"
        "where a.rdb$relation_name = :tablename");
    TFbTransaction tr(db);
    FibSetTransactionParams(&tr, false, false, false);
    TFbTransactionScope scope(tr);
    TFbQuery q(&tr);
    q.setSQL(sql);
    // Upper-cased here because the SQL compares the name as it is, unlike the procedure queries,
    // which call upper themselves.
    q.setParam(0, tableName.toUpper());
    q.execute();
    TableFieldARR out;
    while (!q.eof()) {
        TableFieldREC f;
        f.FieldName = q.value(0).toString().trimmed();
        f.TableName = q.value(1).toString().trimmed();
        f.Source = q.value(2).toString().trimmed();
        f.FieldLength = q.value(3).toInt();
        f.CharacterLength = q.value(4).toInt();
        f.Precision = q.value(5).toInt();
        f.Scale = q.value(6).toInt();
        f.FType = q.value(7).toInt();
        const QVariant description = q.value(8);
        f.Description = VarIsClear(description) ? QString() : description.toString();
        f.TypeName = q.value(9).toString().trimmed();
        f.Computed = q.value(10).toInt() != 0;
        // A copy in characters is passed, so the rules can change it for the SQL type name while
        // the record keeps the server's lengths.
        int length = f.CharacterLength;
        FbApplyTypeRules(f.TypeName, f.Scale, length, f.DataType, f.DataTypeName);
        out << f;
        q.next();
    }
    return out;
}

TableFieldREC FibGetField(TFbDatabase* db, const QString& tableName, const QString& fieldName)
{
    TableFieldREC rec;
    // Each call reads all columns of the table from the server; for several fields of one table,
    // call FibGetFields once and search its result.
    FindTableField(FibGetFields(db, tableName), fieldName, rec);
    return rec;
}

QString FibGetFieldsSQL(TFbDatabase* db, const QString& sourceName, const QStringList& includeFields,
                        const QStringList& excludeFields, const QString& sourceAliasName,
                        const QString& destinationAliasName, bool quote)
{
    if (sourceName.isEmpty())
        throw Exception(QStringLiteral("В функции GetFieldsSQL не указан параметр SourceName"));
    const QString sourceAlias = sourceAliasName.isEmpty() ? sourceName : sourceAliasName;
    // The fallback means aliases are made even when none is asked for: GOODS alone gives "GOODS.ID
    // AS ID_GOODS".
    QString destinationAlias = destinationAliasName.isEmpty() ? sourceAlias : destinationAliasName;
    // A destination alias whose first character is not accepted here switches the "as" part off
    // for all columns.
    if (destinationAlias.isEmpty() || !IsAlphaDigit(destinationAlias[0], true))
        destinationAlias.clear();
    QStringList names;
    // Procedures are looked up first, so a name is read as a table or view only when no procedure
    // has it. If it is neither, the list stays empty and so does the result.
    if (FibIsProcedure(db, sourceName)) {
        for (const ProcParamsREC& p : FibGetProcParameters(db, sourceName, false))
            names << p.Name;
    } else {
        for (const TableFieldREC& f : FibGetFields(db, sourceName))
            names << f.FieldName;
    }
    QString result;
    for (const QString& name : std::as_const(names)) {
        // An empty include list lets every name through. Include ID and NAME with exclude NAME
        // leaves only ID.
        if (!includeFields.isEmpty()
            && (!includeFields.contains(name, Qt::CaseInsensitive)
                || excludeFields.contains(name, Qt::CaseInsensitive)))
            continue;
        const QString column = quote ? u'"' + name + u'"' : name;
        QString aliasPart;
        if (!destinationAlias.isEmpty()) {
            // The column name stands first, so the cut falls on the end: a name of 28 characters
            // keeps the underscore and two characters of the alias.
            const QString alias = (name + u'_' + destinationAlias).left(31);
            aliasPart = QStringLiteral(" as ") + (quote ? u'"' + alias + u'"' : alias);
        }
        if (!result.isEmpty())
            result += u',';
        result += sourceAlias + u'.' + column + aliasPart;
    }
    // Upper-cases the whole list, aliases and quoted names included: column ID with source alias g
    // gives "G.ID AS ID_G".
    return result.toUpper();
}
