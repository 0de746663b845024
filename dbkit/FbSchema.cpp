/*
 * Brings a database up to the numbered SQL scripts in the program's resources and generates the
 * standard columns, log tables and triggers those scripts ask for. UpgradeSchema compares the
 * scripts with the versions recorded in the database and passes each missing one to RunSqlScript,
 * lowest number first. RunSqlScript cuts the text with SplitSqlScript, carries out the script-only
 * commands itself and sends the rest to the server through one transaction, which it restarts
 * after commits. Generated statements depend on the system tables as they are at that moment, so
 * they are built just before they run.
 */
#include "dbkit/FbSchema.h"

#include "core/Progress.h"
#include "core/Variants.h"
#include "dbkit/FbError.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbSqlTokenizer.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace {

const QString kSchemaFolder = QStringLiteral(":/dbkit/schema");
const QString kSchemaFilesFolder = QStringLiteral(":/dbkit/schema/files");

// True when the text holds nothing but blanks and comments.
bool isBlank(const QString& s)
{
    TFbSqlTokenizer tokens(s);
    TFbSqlToken t;
    while (tokens.next(t)) {
        if (t.kind != TFbSqlTokenKind::Comment)
            return false;
    }
    return true;
}

// The statement without the blanks and comments before it.
QString withoutLeadingComments(const QString& s)
{
    TFbSqlTokenizer tokens(s);
    TFbSqlToken t;
    while (tokens.next(t)) {
        if (t.kind != TFbSqlTokenKind::Comment)
            return s.mid(t.start);
    }
    return QString();
}

} // namespace

// Walks the script character by character with the tokenizer alongside, collecting text until the
// current terminator. For "SET TERM ^ ;" the piece before ";" is "SET TERM ^", which changes the
// terminator to "^" and is not returned; "SET TERM ; ^" changes it back. The pattern needs at
// least one character, so the terminator is never empty and the loop moves on.
QStringList SplitSqlScript(const QString& script)
{
    static const QRegularExpression setTerm(QStringLiteral("^\\s*SET\\s+TERM\\s+(\\S+)\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    QString terminator = QStringLiteral(";");
    QString current;
    const qsizetype n = script.size();
    qsizetype i = 0;
    auto finish = [&] {
        QString statement = current.trimmed();
        current.clear();
        // A comment after the last terminator, or two terminators in a row, would otherwise go to
        // the server as a statement.
        if (statement.isEmpty() || isBlank(statement))
            return;
        // Leading comments are skipped for the match, so a remark above SET TERM does not hide it.
        const QRegularExpressionMatch m = setTerm.match(withoutLeadingComments(statement));
        if (m.hasMatch()) {
            terminator = m.captured(1);
            return;
        }
        out << statement;
    };
    // Strings, quoted names and comments are copied whole; the terminator is looked for elsewhere.
    TFbSqlTokenizer tokens(script);
    TFbSqlToken t;
    bool haveToken = tokens.next(t);
    while (i < n) {
        // The position may have moved past several tokens, one character at a time; this catches
        // up to the first token that ends after it.
        while (haveToken && t.end <= i)
            haveToken = tokens.next(t);
        // Only a token that starts exactly here is copied whole, so the ";" in 'a;b' does not end
        // the statement.
        if (haveToken && t.start == i
            && (t.kind == TFbSqlTokenKind::String || t.kind == TFbSqlTokenKind::QuotedName
                || t.kind == TFbSqlTokenKind::Comment)) {
            current += t.text;
            i = t.end;
            continue;
        }
        if (QStringView(script).mid(i).startsWith(terminator)) {
            finish();
            i += terminator.size();
            continue;
        }
        current += script[i];
        ++i;
    }
    // The last statement may come without a terminator.
    finish();
    return out;
}

namespace {

const QString kAppliedTable = QStringLiteral("SCHEMA_SCRIPTS");
// Longest name ConventionName gives; longer ones are shortened with a checksum.
const int kMaxName = 31;

// The standard columns that the before-insert-or-update trigger sets, with their domains.
const QList<std::pair<QString, QString>> kStandardColumns = {
    {QStringLiteral("ID_DB_USERS"), QStringLiteral("TID")},
    {QStringLiteral("STID"), QStringLiteral("TSTID")},
    {QStringLiteral("REGDT"), QStringLiteral("TREGDT")},
    {QStringLiteral("SID"), QStringLiteral("TSID")},
};

// The column's type as DDL: its domain when it has one of ours, else the type itself.
QString columnType(TFbQuery& q)
{
    // The column numbers here follow the select list in tableColumns, so both must change
    // together. Names from the system tables are padded with blanks, hence the trimming.
    const QString source = q.value(1).toString().trimmed();
    // A source beginning with RDB$ is a domain the server made itself for a column declared with a
    // plain type. Its name means nothing in another table, so the type is spelled out from its
    // parts.
    if (!source.startsWith(QStringLiteral("RDB$")))
        return source;
    const int type = q.value(2).toInt();
    const int subType = q.value(3).toInt();
    const int scale = q.value(5).toInt();
    const int precision = q.value(6).toInt();
    const int charLength = q.value(7).toInt();
    const QString charSet = q.value(8).toString().trimmed();
    const QString inCharSet = charSet.isEmpty() ? QString() : QStringLiteral(" CHARACTER SET ") + charSet;
    // The server keeps decimal places as a negative scale. An INTEGER column with subtype 2, scale
    // -2 and no stored precision becomes DECIMAL(9,2); with subtype 1 and precision 5 it becomes
    // NUMERIC(5,2).
    auto exact = [&](const char* plain, int defaultPrecision) {
        if (scale == 0 && subType == 0)
            return QString::fromLatin1(plain);
        return QStringLiteral("%1(%2,%3)")
            .arg(subType == 2 ? QStringLiteral("DECIMAL") : QStringLiteral("NUMERIC"))
            .arg(precision ? precision : defaultPrecision)
            .arg(-scale);
    };
    switch (type) {
    case 7: return exact("SMALLINT", 4);
    case 8: return exact("INTEGER", 9);
    case 16: return exact("BIGINT", 18);
    case 10: return QStringLiteral("FLOAT");
    case 27: return QStringLiteral("DOUBLE PRECISION");
    case 12: return QStringLiteral("DATE");
    case 13: return QStringLiteral("TIME");
    case 35: return QStringLiteral("TIMESTAMP");
    case 23: return QStringLiteral("BOOLEAN");
    case 14: return QStringLiteral("CHAR(%1)").arg(charLength) + inCharSet;
    case 37: return QStringLiteral("VARCHAR(%1)").arg(charLength) + inCharSet;
    case 261:
        // A character set is valid DDL for text blobs, subtype 1, and is left out for the others.
        return QStringLiteral("BLOB SUB_TYPE %1").arg(subType) + (subType == 1 ? inCharSet : QString());
    default:
        // Failing here is better than creating a log column with a wrong type.
        throw Exception(QStringLiteral("Неизвестный тип %1 колонки %2").arg(type).arg(q.value(0).toString().trimmed()));
    }
}

struct TColumn
{
    QString name;
    QString type;
};

// The stored (not computed) columns of a table, in their order; empty when there is no table.
QList<TColumn> tableColumns(TFbTransaction& tr, const QString& table)
{
    TFbQuery q(&tr);
    // The character set comes by a left join, because numeric and date columns have none and an
    // inner join would drop them.
    q.setSQL(QStringLiteral(
        "select rf.rdb$field_name, rf.rdb$field_source, f.rdb$field_type, f.rdb$field_sub_type, "
        "f.rdb$field_length, f.rdb$field_scale, f.rdb$field_precision, f.rdb$character_length, "
        "cs.rdb$character_set_name "
        "from rdb$relation_fields rf "
        "join rdb$fields f on f.rdb$field_name = rf.rdb$field_source "
        "left join rdb$character_sets cs on cs.rdb$character_set_id = f.rdb$character_set_id "
        "where rf.rdb$relation_name = :t and f.rdb$computed_blr is null "
        "order by rf.rdb$field_position"));
    // The name must be spelled as the system tables hold it, which is upper case for unquoted
    // names.
    q.setParam(0, table);
    QList<TColumn> out;
    // execute() already stands on the first row, so the loop tests eof() before it calls next().
    for (q.execute(); !q.eof(); q.next())
        out.append({q.value(0).toString().trimmed(), columnType(q)});
    return out;
}

// The query needs exactly one parameter, the name, and the answer is whether it returns a row. The
// name is compared as stored, so callers pass it in upper case unless it was quoted.
bool exists(TFbTransaction& tr, const QString& sql, const QString& name)
{
    TFbQuery q(&tr);
    q.setSQL(sql);
    q.setParam(0, name);
    q.execute();
    return !q.eof();
}

bool sequenceExists(TFbTransaction& tr, const QString& name)
{
    return exists(tr, QStringLiteral("select 1 from rdb$generators where rdb$generator_name = :n"), name);
}

// The tables whose trigger <T>_BIU0 is there as the conventions name it (before insert or update,
// position 0).
QStringList standardTriggerTables(TFbTransaction& tr)
{
    TFbQuery q(&tr);
    q.setSQL(QStringLiteral("select trim(rdb$relation_name), trim(rdb$trigger_name) from rdb$triggers "
                            "where rdb$relation_name is not null and rdb$trigger_type = 17 "
                            "and rdb$trigger_sequence = 0 and coalesce(rdb$system_flag, 0) = 0 order by 1"));
    QStringList out;
    for (q.execute(); !q.eof(); q.next()) {
        const QString table = q.value(0).toString();
        // Other triggers of the same kind and position are passed over, because replacing the
        // standard trigger would not replace them.
        if (q.value(1).toString() == ConventionName(QString(), table, QStringLiteral("_BIU0")))
            out << table;
    }
    return out;
}

} // namespace

// Builds a name from a prefix, a table or column name and a suffix, and gives the same result for
// the same input. Existing sequences, log tables and triggers are found again by this name, so a
// change to the rule would make the next run create second copies under new names.
QString ConventionName(const QString& prefix, const QString& table, const QString& suffix)
{
    const QString full = prefix + table + suffix;
    if (full.size() <= kMaxName)
        return full;
    const QString sum = QStringLiteral("%1").arg(qChecksum(table.toLatin1()), 4, 16, QLatin1Char('0')).toUpper();
    // Room left for the start of the name after prefix, suffix, "_" and four checksum digits. For
    // "_BIU0" without a prefix it is 31 - 0 - 5 - 4 - 1 = 21, used once the table name is over 26
    // characters. The checksum covers the whole name, so two long names with the same beginning
    // normally stay apart.
    const qsizetype keep = kMaxName - prefix.size() - suffix.size() - sum.size() - 1;
    return prefix + table.left(keep) + u'_' + sum + suffix;
}

// In the trigger text, a session value that is not a number counts as missing. A missing user
// keeps the row's own ID_DB_USERS, and a missing storage falls back to DB_VARS.STID, which the
// SELECT has read in just that case. A new ID is the sequence value times CNT_STORAGES plus STID:
// with 10 storages, storage 3 and sequence value 7 it is 73. Databases sharing CNT_STORAGES
// therefore do not meet in their IDs while each has its own STID below it.
QString StandardTriggerStatement(const QString& tableName)
{
    const QString table = tableName.trimmed().toUpper();
    // GET_GLOBAL_ID, GET_ID_DB_USER and GET_STID written out: a function call costs about as much
    // as the rest of the trigger, and the trigger runs for every row written. DB_VARS is read once,
    // and only when the row needs a new id or no storage is set. The values are the functions' own
    // (tests compare them).
    return QStringLiteral(
               "CREATE OR ALTER TRIGGER %1 FOR %2 ACTIVE BEFORE INSERT OR UPDATE POSITION 0\n"
               "AS\n"
               "    DECLARE VARIABLE U BIGINT;\n"
               "    DECLARE VARIABLE S INTEGER;\n"
               "    DECLARE VARIABLE CNT TYPE OF COLUMN DB_VARS.CNT_STORAGES;\n"
               "    DECLARE VARIABLE DBSTID TYPE OF COLUMN DB_VARS.STID;\n"
               "BEGIN\n"
               "    BEGIN\n"
               "        U = CAST(NULLIF(RDB$GET_CONTEXT('USER_SESSION', 'ID_DB_USERS'), '') AS BIGINT);\n"
               "        WHEN ANY DO\n"
               "            U = NULL;\n"
               "    END\n"
               "    BEGIN\n"
               "        S = CAST(COALESCE(RDB$GET_CONTEXT('USER_TRANSACTION', 'STID'),\n"
               "                          RDB$GET_CONTEXT('USER_SESSION', 'STID')) AS INTEGER);\n"
               "        WHEN ANY DO\n"
               "            S = NULL;\n"
               "    END\n"
               "    IF ((INSERTING AND NEW.ID IS NULL) OR S IS NULL) THEN\n"
               "        SELECT FIRST 1 CNT_STORAGES, STID FROM DB_VARS INTO :CNT, :DBSTID;\n"
               "    IF (INSERTING AND NEW.ID IS NULL) THEN\n"
               "        NEW.ID = GEN_ID(%3, 1) * CNT + DBSTID;\n"
               "    NEW.ID_DB_USERS = COALESCE(U, NEW.ID_DB_USERS);\n"
               "    NEW.STID = COALESCE(S, DBSTID);\n"
               "    NEW.REGDT = CURRENT_TIMESTAMP;\n"
               "    NEW.SID = GEN_ID(GEN_SUPER, 1);\n"
               "END")
        .arg(ConventionName(QString(), table, QStringLiteral("_BIU0")), table,
             ConventionName(QStringLiteral("GEN_"), table, QStringLiteral("_ID")));
}

// Returns the statements without running them, and compares with the tables as they are now.
// Columns, sequences and the log table come before the triggers, which refer to them. For a table
// that already follows the conventions the two CREATE OR ALTER TRIGGER statements remain, so a
// repeated call is harmless to the data.
QStringList ConventionStatements(TFbTransaction& tr, const QString& tableName)
{
    const QString table = tableName.trimmed().toUpper();
    QList<TColumn> columns = tableColumns(tr, table);
    // An unknown table shows itself by having no columns.
    if (columns.isEmpty())
        throw Exception(QStringLiteral("Нет таблицы %1").arg(table));
    auto has = [](const QList<TColumn>& list, const QString& name) {
        return std::any_of(list.begin(), list.end(), [&](const TColumn& c) { return c.name == name; });
    };
    if (!has(columns, QStringLiteral("ID")))
        throw Exception(QStringLiteral("В таблице %1 нет колонки ID").arg(table));
    QStringList out;
    for (const auto& [name, domain] : kStandardColumns) {
        if (!has(columns, name)) {
            out << QStringLiteral("ALTER TABLE %1 ADD %2 %3").arg(table, name, domain);
            columns.append({name, domain});
        }
    }
    QList<TColumn> data;
    for (const TColumn& c : columns) {
        // Columns of the table's own data go to the log under an OLD_ name. A name over 27
        // characters no longer fits with the prefix and is shortened; the INSERT below uses the
        // same shortened name.
        if (c.name != QStringLiteral("ID") && !std::any_of(kStandardColumns.begin(), kStandardColumns.end(),
                                                           [&](const auto& s) { return s.first == c.name; }))
            data.append({ConventionName(QStringLiteral("OLD_"), c.name, QString()), c.type});
    }

    const QString logs = ConventionName(QString(), table, QStringLiteral("_LOGS"));
    const QString gen = ConventionName(QStringLiteral("GEN_"), table, QStringLiteral("_ID"));
    // Made from the full table name and not from logs, which may already be shortened.
    const QString logsGen = ConventionName(QStringLiteral("GEN_"), table + QStringLiteral("_LOGS"), QStringLiteral("_ID"));
    // CREATE SEQUENCE fails when the sequence exists, so the check makes a second run possible.
    if (!sequenceExists(tr, gen))
        out << QStringLiteral("CREATE SEQUENCE ") + gen;
    if (!sequenceExists(tr, logsGen))
        out << QStringLiteral("CREATE SEQUENCE ") + logsGen;

    // The order is tied to the values list below, which gives one expression for ID and then one
    // for each of these columns.
    const QList<TColumn> logHeader = {
        {QStringLiteral("SID"), QStringLiteral("TSID")},
        {QStringLiteral("REGDT"), QStringLiteral("TREGDT")},
        {QStringLiteral("ID_DB_USERS"), QStringLiteral("TID")},
        {QStringLiteral("OLD_ID"), QStringLiteral("TID")},
        {QStringLiteral("NEW_ID"), QStringLiteral("TID")},
        {QStringLiteral("OLD_SID"), QStringLiteral("TSID")},
        {QStringLiteral("OLD_REGDT"), QStringLiteral("TREGDT")},
        {QStringLiteral("OLD_ID_DB_USERS"), QStringLiteral("TID")},
        {QStringLiteral("OLD_STID"), QStringLiteral("TSTID")},
    };
    const QList<TColumn> logColumns = logHeader + data;
    const QList<TColumn> present = tableColumns(tr, logs);
    if (present.isEmpty()) {
        QStringList defs{QStringLiteral("    ID TID NOT NULL")};
        for (const TColumn& c : logColumns)
            defs << QStringLiteral("    ") + c.name + u' ' + c.type;
        defs << QStringLiteral("    CONSTRAINT ") + ConventionName(QStringLiteral("PK_"), logs, QString())
                    + QStringLiteral(" PRIMARY KEY (ID)");
        out << QStringLiteral("CREATE TABLE %1 (\n%2\n)").arg(logs, defs.join(QStringLiteral(",\n")));
    } else {
        // An existing log table only gains columns. Those dropped from the main table stay in the
        // log with their history, and a changed type is not carried over.
        for (const TColumn& c : logColumns) {
            if (!has(present, c.name))
                out << QStringLiteral("ALTER TABLE %1 ADD %2 %3").arg(logs, c.name, c.type);
        }
    }

    out << StandardTriggerStatement(table);

    QStringList names{QStringLiteral("ID")};
    // Matches names position by position: the log row's own ID, then the nine header columns.
    // NEW_ID is null for a delete, which tells a delete from an update in the log.
    QStringList values{QStringLiteral("GEN_ID(%1, 1)").arg(logsGen), QStringLiteral("GEN_ID(GEN_SUPER, 1)"),
                       QStringLiteral("CURRENT_TIMESTAMP"), QStringLiteral("GET_ID_DB_USER(NULL)"),
                       QStringLiteral("OLD.ID"), QStringLiteral("IIF(DELETING, NULL, NEW.ID)"),
                       QStringLiteral("OLD.SID"), QStringLiteral("OLD.REGDT"), QStringLiteral("OLD.ID_DB_USERS"),
                       QStringLiteral("OLD.STID")};
    for (const TColumn& c : logColumns)
        names << c.name;
    // Uses the same filter over the same list as data above, which keeps the OLD values in step
    // with the log columns. Changing one loop without the other would shift values into wrong
    // columns.
    for (const TColumn& c : columns) {
        if (c.name != QStringLiteral("ID") && !std::any_of(kStandardColumns.begin(), kStandardColumns.end(),
                                                           [&](const auto& s) { return s.first == c.name; }))
            values << QStringLiteral("OLD.") + c.name;
    }
    out << QStringLiteral(
               "CREATE OR ALTER TRIGGER %1 FOR %2 ACTIVE AFTER UPDATE OR DELETE POSITION 0\n"
               "AS\n"
               "BEGIN\n"
               "    INSERT INTO %3 (%4)\n"
               "    VALUES (%5);\n"
               "END")
               .arg(ConventionName(QString(), table, QStringLiteral("_AUD0")), table, logs,
                    names.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")));
    return out;
}

namespace {

// Guarded DDL of the form that later Firebird versions take natively: "CREATE TABLE IF NOT EXISTS",
// "ALTER TABLE t ADD IF NOT EXISTS c ...", "CREATE [UNIQUE] [ASC|DESC] INDEX IF NOT EXISTS" and
// "CREATE SEQUENCE|GENERATOR IF NOT EXISTS". Returns the plain statement to run, or an empty text
// when the object exists; any other statement comes back unchanged.
QString unlessExists(TFbTransaction& tr, const QString& bare)
{
    // The name is itself a capture group, so it counts in the captured() numbers below: for an
    // added column, 1 is the table, 2 the column and 3 the rest.
    static const QString name = QStringLiteral("(\"[^\"]+\"|[A-Za-z_][A-Za-z0-9_$]*)");
    // The rest of a statement spans lines, so the dot must match line breaks too.
    static const auto opts =
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption;
    static const QRegularExpression table(
        QStringLiteral("^CREATE\\s+TABLE\\s+IF\\s+NOT\\s+EXISTS\\s+") + name + QStringLiteral("(.*)$"), opts);
    static const QRegularExpression column(QStringLiteral("^ALTER\\s+TABLE\\s+") + name
                                               + QStringLiteral("\\s+ADD\\s+IF\\s+NOT\\s+EXISTS\\s+") + name
                                               + QStringLiteral("(.*)$"),
                                           opts);
    static const QRegularExpression index(
        QStringLiteral("^CREATE\\s+((?:UNIQUE\\s+)?(?:(?:ASC|ASCENDING|DESC|DESCENDING)\\s+)?)INDEX\\s+IF\\s+NOT\\s+"
                       "EXISTS\\s+")
            + name + QStringLiteral("(.*)$"),
        opts);
    static const QRegularExpression sequence(
        QStringLiteral("^CREATE\\s+(SEQUENCE|GENERATOR)\\s+IF\\s+NOT\\s+EXISTS\\s+") + name
            + QStringLiteral("(.*)$"),
        opts);
    // Follows the server's rule for names: foo is looked up as FOO, while "Foo" loses its quotes
    // and keeps its case.
    const auto objectName = [](const QString& n) {
        return n.startsWith(u'"') ? n.mid(1, n.size() - 2) : n.toUpper();
    };
    // Only the name is checked. A table that exists with other columns still counts as present,
    // and the statement is dropped.
    if (const auto m = table.match(bare); m.hasMatch())
        return exists(tr, QStringLiteral("select 1 from rdb$relations where rdb$relation_name = :n"),
                      objectName(m.captured(1)))
                   ? QString()
                   : QStringLiteral("CREATE TABLE ") + m.captured(1) + m.captured(2);
    if (const auto m = column.match(bare); m.hasMatch()) {
        TFbQuery q(&tr);
        q.setSQL(QStringLiteral("select 1 from rdb$relation_fields where rdb$relation_name = :t "
                                "and rdb$field_name = :c"));
        q.setParam(0, objectName(m.captured(1)));
        q.setParam(1, objectName(m.captured(2)));
        q.execute();
        return !q.eof() ? QString()
                        : QStringLiteral("ALTER TABLE ") + m.captured(1) + QStringLiteral(" ADD ") + m.captured(2)
                              + m.captured(3);
    }
    // Group 1 keeps the blank after its words: "CREATE UNIQUE INDEX IF NOT EXISTS I1 ON T (A)" has
    // "UNIQUE " there and becomes "CREATE UNIQUE INDEX I1 ON T (A)".
    if (const auto m = index.match(bare); m.hasMatch())
        return exists(tr, QStringLiteral("select 1 from rdb$indices where rdb$index_name = :n"),
                      objectName(m.captured(2)))
                   ? QString()
                   : QStringLiteral("CREATE ") + m.captured(1) + QStringLiteral("INDEX ") + m.captured(2)
                         + m.captured(3);
    if (const auto m = sequence.match(bare); m.hasMatch())
        return sequenceExists(tr, objectName(m.captured(2)))
                   ? QString()
                   : QStringLiteral("CREATE ") + m.captured(1) + u' ' + m.captured(2) + m.captured(3);
    return bare;
}

// Puts a file of the schema into the file store under StoreName unless the store holds a file of
// that name (compared without regard to case): a file a user changed is never replaced.
void storeSchemaFile(TFbTransaction& tr, const QString& StoreName, const QString& FileName)
{
    const QByteArray data = SchemaFile(FileName);
    TFbQuery q(&tr);
    // rdb$database holds a single row, so the select yields one row to insert, or none when the
    // name is taken.
    q.setSQL(QStringLiteral("insert into db_files (filename, filesize, packed_type, filedata, fileage) "
                            "select :filename, :filesize, 0, :filedata, current_timestamp from rdb$database "
                            "where not exists (select 1 from db_files where upper(filename) = :uppername)"));
    q.setParam(QStringLiteral("filename"), StoreName);
    q.setParam(QStringLiteral("filesize"), qint64(data.size()));
    q.setParam(QStringLiteral("filedata"), data);
    q.setParam(QStringLiteral("uppername"), StoreName.toUpper());
    q.execute();
    q.close();
}

} // namespace

// Runs the statements in order through one transaction object. While auto-DDL is on, a DDL
// statement is committed right after it runs, together with any uncommitted changes before it;
// other changes wait for the next commit or the end. An error stops the script, and what was
// committed by then stays in the database. The final statement, when given, goes last and so runs
// only if nothing before it failed.
void RunSqlScript(TFbDatabase& db, const QString& script, const QString& finalStatement)
{
    static const QRegularExpression commit(QStringLiteral("^COMMIT(\\s+WORK)?$"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression rollback(QStringLiteral("^ROLLBACK(\\s+WORK)?$"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression autoDdlLine(QStringLiteral("^SET\\s+AUTO(DDL)?\\s+(ON|OFF)$"),
                                                QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression setLine(QStringLiteral("^SET\\s+(NAMES|SQL\\s+DIALECT)\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression conventions(QStringLiteral("^APPLY\\s+CONVENTIONS\\s+TO\\s+(.+)$"),
                                                QRegularExpression::CaseInsensitiveOption
                                                    | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression renew(QStringLiteral("^RENEW\\s+STANDARD\\s+TRIGGERS\\s*$"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression storeFile(
        QStringLiteral("^STORE\\s+FILE\\s+'((?:[^']|'')+)'\\s+FROM\\s+'((?:[^']|'')+)'\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    TFbTransaction tr(&db);
    tr.setParams(true, false, true);
    TFbQuery q(&tr);
    bool autoDdl = true;
    auto run = [&](const QString& statement) {
        try {
            tr.ensureStarted();
            q.setSQL(statement);
            q.execute();
            q.close();
            // Later statements may use the new object, so it is committed at once. With auto-DDL
            // off this is left to the script's own COMMIT or to the end.
            if (autoDdl && q.statementType() == TFbStatementType::DDL)
                tr.commit();
        } catch (Exception& e) {
            // The exception is changed in place and thrown on, so its type and other details
            // survive along with the statement text.
            e.setMessage(e.message() + QStringLiteral("\nОператор:\n") + statement);
            throw;
        }
    };
    QStringList statements = SplitSqlScript(script);
    if (!finalStatement.isEmpty())
        statements << finalStatement;
    for (const QString& statement : statements) {
        const QString bare = withoutLeadingComments(statement);
        if (commit.match(bare).hasMatch()) {
            // A COMMIT right after a DDL statement finds no transaction running, as run() has
            // already committed it.
            if (tr.inTransaction())
                tr.commit();
            continue;
        }
        if (rollback.match(bare).hasMatch()) {
            if (tr.inTransaction())
                tr.rollback();
            continue;
        }
        const QRegularExpressionMatch ddl = autoDdlLine.match(bare);
        if (ddl.hasMatch()) {
            autoDdl = ddl.captured(2).toUpper() == QStringLiteral("ON");
            continue;
        }
        // These lines are meant for a command-line client; the connection is already open with its
        // own settings.
        if (setLine.match(bare).hasMatch())
            continue;
        const QRegularExpressionMatch conv = conventions.match(bare);
        if (conv.hasMatch()) {
            // Blanks around the commas are trimmed in ConventionStatements. Tables go one at a
            // time, so the second list is built after the first table's statements have run.
            for (const QString& table : conv.captured(1).split(u',', Qt::SkipEmptyParts)) {
                // The previous table's DDL has usually committed the transaction, and the system
                // tables are read through it next.
                tr.ensureStarted();
                QStringList generated;
                try {
                    generated = ConventionStatements(tr, table);
                } catch (Exception& e) {
                    e.setMessage(e.message() + QStringLiteral("\nОператор:\n") + statement);
                    throw;
                }
                for (const QString& s : generated)
                    run(s);
            }
            continue;
        }
        if (renew.match(bare).hasMatch()) {
            tr.ensureStarted();
            // The table list is read to the end before the first trigger is replaced, since the
            // commit after each DDL would end an open cursor.
            for (const QString& table : standardTriggerTables(tr))
                run(StandardTriggerStatement(table));
            continue;
        }
        if (const QRegularExpressionMatch m = storeFile.match(bare); m.hasMatch()) {
            tr.ensureStarted();
            try {
                // Inside an SQL string a quote is doubled, so it''s in the script gives it's.
                storeSchemaFile(tr, m.captured(1).replace(QStringLiteral("''"), QStringLiteral("'")),
                                m.captured(2).replace(QStringLiteral("''"), QStringLiteral("'")));
            } catch (Exception& e) {
                e.setMessage(e.message() + QStringLiteral("\nОператор:\n") + statement);
                throw;
            }
            continue;
        }
        tr.ensureStarted();
        const QString plain = unlessExists(tr, bare);
        // Empty means the object is already there.
        if (plain.isEmpty())
            continue;
        // A statement that was not rewritten goes as written, with its leading comments; bare has
        // lost them.
        run(plain == bare ? statement : plain);
    }
    // Commits what followed the last DDL or COMMIT, such as inserted rows.
    if (tr.inTransaction())
        tr.commit();
}

QList<TFbSchemaScript> SchemaScripts()
{
    // The digits before the first underscore are the version: 0012_name.sql gives 12. Files named
    // otherwise are ignored.
    static const QRegularExpression name(QStringLiteral("^(\\d+)_.*\\.sql$"));
    QList<TFbSchemaScript> out;
    const QStringList files = QDir(kSchemaFolder).entryList(QDir::Files, QDir::Name);
    for (const QString& file : files) {
        const QRegularExpressionMatch m = name.match(file);
        if (!m.hasMatch())
            continue;
        QFile f(kSchemaFolder + u'/' + file);
        if (!f.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("Не читается скрипт схемы %1").arg(file));
        out.append({m.captured(1).toInt(), file, QString::fromUtf8(f.readAll())});
    }
    // Sorted as numbers, because by name 10_ would come before 9_. SchemaVersionMax and
    // UpgradeSchema rely on this order.
    std::sort(out.begin(), out.end(),
              [](const TFbSchemaScript& a, const TFbSchemaScript& b) { return a.version < b.version; });
    return out;
}

QStringList SchemaFileNames()
{
    return QDir(kSchemaFilesFolder).entryList(QDir::Files, QDir::Name);
}

QByteArray SchemaFile(const QString& Name)
{
    QFile f(kSchemaFilesFolder + u'/' + Name);
    // A slash is refused, so a name can only mean a file directly in this folder.
    if (Name.contains(u'/') || !f.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Нет файла схемы %1").arg(Name));
    return f.readAll();
}

int SchemaVersionMax()
{
    const QList<TFbSchemaScript> scripts = SchemaScripts();
    return scripts.isEmpty() ? 0 : scripts.last().version;
}

// Returns versions in ascending order, from one of three sources: the record table when it exists,
// else the version number in DB_VARS, else nothing, as in a new database.
QList<int> AppliedSchemaScripts(TFbDatabase& db)
{
    if (!db.connected())
        db.connect();
    TFbTransaction tr(&db);
    TFbQuery q(&tr);
    QList<int> out;
    q.setSQL(QStringLiteral("select rdb$relation_name from rdb$relations where rdb$relation_name in ('DB_VARS', '%1')")
                 .arg(kAppliedTable));
    bool hasVars = false, hasApplied = false;
    for (q.execute(); !q.eof(); q.next()) {
        const QString name = q.value(0).toString().trimmed();
        hasVars = hasVars || name == QStringLiteral("DB_VARS");
        hasApplied = hasApplied || name == kAppliedTable;
    }
    if (hasApplied) {
        q.setSQL(QStringLiteral("select version from %1 order by version").arg(kAppliedTable));
        for (q.execute(); !q.eof(); q.next())
            out << q.value(0).toInt();
        return out;
    }
    if (!hasVars)
        return out;
    // Made before the record of applied scripts: DB_VERSION is the number of the last one.
    q.setSQL(QStringLiteral("select db_version from db_vars"));
    q.execute();
    // No row and a null version both count as 0, which means no script was applied.
    const int last = q.eof() || VarIsNull(q.value(0)) ? 0 : q.value(0).toInt();
    for (const TFbSchemaScript& s : SchemaScripts()) {
        // With DB_VERSION 3 and scripts 1, 2, 3 and 5, this gives 1, 2 and 3.
        if (s.version <= last)
            out << s.version;
    }
    return out;
}

// Gives the highest applied version. A script with a lower number may still be waiting, so
// equality with SchemaVersionMax does not prove that none is pending.
int DatabaseSchemaVersion(TFbDatabase& db)
{
    const QList<int> applied = AppliedSchemaScripts(db);
    return applied.isEmpty() ? 0 : applied.last();
}

int UpgradeSchema(TFbDatabase& db, IProgress* progress)
{
    if (!db.connected())
        db.connect();
    // Read before the record table is made, because that table is first filled from this list.
    const QList<int> applied = AppliedSchemaScripts(db);
    const QList<TFbSchemaScript> scripts = SchemaScripts();
    {
        TFbTransaction tr(&db);
        TFbQuery q(&tr);
        q.setSQL(QStringLiteral("select 1 from rdb$relations where rdb$relation_name = '%1'").arg(kAppliedTable));
        q.execute();
        if (q.eof()) {
            q.close();
            // Ends this transaction before RunSqlScript creates the table in one of its own.
            tr.commit();
            QString record = QStringLiteral(
                "CREATE TABLE %1 (\n"
                "    VERSION INTEGER NOT NULL,\n"
                "    NAME    VARCHAR(255),\n"
                "    APPLIED TIMESTAMP DEFAULT CURRENT_TIMESTAMP,\n"
                "    CONSTRAINT PK_%1 PRIMARY KEY (VERSION)\n"
                ");\n").arg(kAppliedTable);
            // Carries over the scripts an older database already has; without these rows the next
            // upgrade would run them again. For a new database nothing is added.
            for (const TFbSchemaScript& s : scripts) {
                if (applied.contains(s.version))
                    record += QStringLiteral("INSERT INTO %1 (VERSION, NAME) VALUES (%2, '%3');\n")
                                  .arg(kAppliedTable).arg(s.version).arg(QString(s.name).replace(u'\'', QStringLiteral("''")));
            }
            RunSqlScript(db, record);
        }
    }
    QList<TFbSchemaScript> pending;
    for (const TFbSchemaScript& s : scripts) {
        // Picks by absence and not by the highest number: with 1, 2 and 4 applied out of 1 to 5,
        // both 3 and 5 run.
        if (!applied.contains(s.version))
            pending << s;
    }
    if (progress)
        progress->setMax(pending.size());
    int done = 0;
    for (const TFbSchemaScript& s : pending) {
        if (progress) {
            progress->setText(QStringLiteral("Обновление до версии %1").arg(s.version), s.name);
            progress->checkStopAbort();
        }
        try {
            // The version is recorded by the script's final statement, so a script that fails
            // stays pending and starts from its first statement next time. DDL it had already
            // committed is then met again, which is where the IF NOT EXISTS forms help.
            RunSqlScript(db, s.text,
                         QStringLiteral("INSERT INTO %1 (VERSION, NAME) VALUES (%2, '%3')")
                             .arg(kAppliedTable).arg(s.version).arg(QString(s.name).replace(u'\'', QStringLiteral("''"))));
        } catch (Exception& e) {
            e.setMessage(QStringLiteral("Ошибка в скрипте %1: %2").arg(s.name, e.message()));
            throw;
        }
        ++done;
        if (progress)
            progress->setPosition(done);
    }
    return done;
}

// A new database has neither the record table nor DB_VARS, so UpgradeSchema finds nothing applied
// and runs all scripts from the first.
void CreateDatabase(TFbDatabase& db, const TFbCreateOptions& options, IProgress* progress)
{
    db.createDatabase(options);
    UpgradeSchema(db, progress);
}
