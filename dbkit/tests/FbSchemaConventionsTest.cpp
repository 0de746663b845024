/*
 * Checks the conventions of a Firebird schema against live databases: how generator, trigger and
 * history names are formed, what the standard trigger and the history triggers write, which
 * routines exist, what they answer, and that an old database upgrades to the metadata of a new
 * one. Statements go through the small helpers rows(), value() and exec(), which run SQL in the
 * caller's TFbTransaction and bind parameters by position. Tests on the SchemaConventionsTest
 * fixture that insert or update rows end in a rollback, so the next test finds the database as it
 * was. Tests that commit or change metadata make a database of their own.
 */
#include "core/Exception.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbSchema.h"
#include "testkit/Printers.h"
#include "testkit/TempDatabase.h"

#include <QDate>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zlib.h>

namespace {

// Every row of a query, each row its values.
QList<QVariantList> rows(TFbTransaction& tr, const QString& sql, const QVariantList& params = {})
{
    TFbQuery q(&tr);
    q.setSQL(sql);
    // Binding goes by index even where the SQL names its parameter: ":t" in the query for required
    // columns is simply parameter 0.
    for (int i = 0; i < params.size(); ++i)
        q.setParam(i, params[i]);
    QList<QVariantList> out;
    // execute() already stands on the first row, so eof() is asked before a value is read and an
    // empty result gives an empty list. Reading to the end matters for selectable procedures,
    // which do their work while their rows are fetched.
    for (q.execute(); !q.eof(); q.next()) {
        QVariantList row;
        for (int i = 0; i < q.fieldCount(); ++i)
            row << q.value(i);
        out << row;
    }
    return out;
}

// First column of the first row, or an invalid QVariant when the query gives no row. After toInt()
// or toLongLong() a missing row, a Null and a real 0 all read as 0; tests that must tell them
// apart use rows() and look at its size.
QVariant value(TFbTransaction& tr, const QString& sql, const QVariantList& params = {})
{
    const QList<QVariantList> r = rows(tr, sql, params);
    return r.isEmpty() ? QVariant() : r.first().value(0);
}

// Runs a statement whose result is not wanted. It also serves for selects with a side effect, such
// as rdb$set_context: execute() fetches the first row, and that evaluates the call.
void exec(TFbTransaction& tr, const QString& sql, const QVariantList& params = {})
{
    TFbQuery q(&tr);
    q.setSQL(sql);
    for (int i = 0; i < params.size(); ++i)
        q.setParam(i, params[i]);
    q.execute();
}

} // namespace

TEST(ConventionName, FitsFirebirdNamesAndStaysApart)
{
    // A name that fits is put together unchanged: 4 + 5 + 3 = 12 characters.
    EXPECT_EQ(QStringLiteral("GEN_GOODS_ID"), ConventionName(QStringLiteral("GEN_"), QStringLiteral("GOODS"), QStringLiteral("_ID")));
    // With prefix and suffix this one would have 4 + 25 + 3 = 32 characters, one over the 31 that
    // Firebird allowed before version 4; the next one would have 36. Both must be shortened, and
    // the two table names agree in their first 21 characters.
    const QString a = ConventionName(QStringLiteral("GEN_"), QStringLiteral("IN_INVOICES_AUTO_GEN_LOGS"), QStringLiteral("_ID"));
    const QString b = ConventionName(QStringLiteral("GEN_"), QStringLiteral("IN_INVOICES_AUTO_GEN_ADV_LOGS"), QStringLiteral("_ID"));
    EXPECT_EQ(31, a.size());
    EXPECT_EQ(31, b.size());
    // Two tables with one generator name would draw their ids from the same sequence or fail to be
    // created, so shortening has to keep long names apart.
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.startsWith(QStringLiteral("GEN_IN_INVOICES_"))) << qPrintable(a);
    EXPECT_TRUE(a.endsWith(QStringLiteral("_ID"))) << qPrintable(a);
}

// Adds nothing to DatabaseTest; it gives these tests a suite name. Tests that use TEST instead of
// TEST_F need another suite name, since googletest does not let one suite mix fixture classes.
class SchemaConventionsTest : public DatabaseTest {};

// Every ordinary table (one with ID of its own and the four standard columns): an insert without ID takes
// GEN_X_ID × CNT_STORAGES + STID, and every update and delete writes one history row with the
// old values.
TEST_F(SchemaConventionsTest, EveryOrdinaryTableTakesGlobalIdsAndKeepsHistory)
{
    TFbTransaction tr(&db());
    tr.setParams(true, false, false);
    // The 7 is expected below as the last digits of each new id and as STID of the rows and their
    // history.
    exec(tr, QStringLiteral("update db_vars set stid = 7, db_files_logging = 1"));
    // Takes persistent user tables from the system tables: no views, and relation type 0 leaves
    // out external and temporary ones. A count of 5 means that all five named columns are there.
    // The underscore is a wildcard in LIKE, so it is escaped; otherwise a name ending in "XLOGS"
    // would be left out as well.
    const QList<QVariantList> tables = rows(tr, QStringLiteral(
        "select trim(r.rdb$relation_name) from rdb$relations r "
        "where r.rdb$system_flag = 0 and r.rdb$view_blr is null and r.rdb$relation_type = 0 "
        "and (select count(*) from rdb$relation_fields f where f.rdb$relation_name = r.rdb$relation_name "
        "     and f.rdb$field_name in ('ID', 'ID_DB_USERS', 'STID', 'REGDT', 'SID')) = 5 "
        "and r.rdb$relation_name not like '%\\_LOGS' escape '\\' "
        // A table whose ID is another table's (one row per document) takes no ids of its own.
        "and not exists (select 1 from rdb$relation_constraints rc "
        "     join rdb$index_segments s on s.rdb$index_name = rc.rdb$index_name "
        "     where rc.rdb$relation_name = r.rdb$relation_name and rc.rdb$constraint_type = 'FOREIGN KEY' "
        "     and s.rdb$field_name = 'ID') order by 1"));
    // Without a lower bound a query that matches nothing would let the loop below pass with no
    // table looked at.
    ASSERT_GT(tables.size(), 150);
    int checked = 0;
    for (const QVariantList& t : tables) {
        const QString table = t[0].toString();
        SCOPED_TRACE(table.toStdString());
        // Columns that an insert must give: not null and without default, ID aside.
        const QList<QVariantList> required = rows(tr, QStringLiteral(
            "select trim(rf.rdb$field_name), f.rdb$field_type from rdb$relation_fields rf "
            "join rdb$fields f on f.rdb$field_name = rf.rdb$field_source "
            "where rf.rdb$relation_name = :t and coalesce(rf.rdb$null_flag, f.rdb$null_flag) = 1 "
            "and rf.rdb$default_source is null and f.rdb$default_source is null and rf.rdb$field_name <> 'ID'"),
            {table});
        QStringList names, marks;
        QVariantList values;
        for (const QVariantList& c : required) {
            names << c[0].toString();
            marks << QStringLiteral("?");
            // In RDB$FIELD_TYPE 14 is CHAR and 37 is VARCHAR. These get a text made from the
            // table's name, other types get 1.
            const int type = c[1].toInt();
            values << (type == 14 || type == 37 ? QVariant(QStringLiteral("v") + table) : QVariant(1));
        }
        // SQL has no insert with an empty column list, so a table that requires nothing needs the
        // "default values" form. RETURNING gives the values as the BEFORE triggers left them.
        const QString insert = names.isEmpty()
            ? QStringLiteral("insert into %1 default values returning id, stid, sid").arg(table)
            : QStringLiteral("insert into %1 (%2) values (%3) returning id, stid, sid").arg(table, names.join(u','), marks.join(u','));
        const QList<QVariantList> inserted = rows(tr, insert, values);
        ASSERT_EQ(1, inserted.size());
        const qint64 id = inserted[0][0].toLongLong();
        const QString gen = ConventionName(QStringLiteral("GEN_"), table, QStringLiteral("_ID"));
        // gen_id with step 0 reads the generator without moving it. It still holds the number that
        // the insert above drew, so this has to run before another insert into the table.
        const qint64 local = value(tr, QStringLiteral("select gen_id(%1, 0) from rdb$database").arg(gen)).toLongLong();
        // The lower three digits are the storage and the rest is the local number: generator value
        // 12 in storage 7 gives 12 × 1000 + 7 = 12007.
        EXPECT_EQ(local * 1000 + 7, id);
        EXPECT_EQ(7, inserted[0][1].toInt());
        const qint64 sid = inserted[0][2].toLongLong();
        EXPECT_GT(sid, 0);

        const QString logs = ConventionName(QString(), table, QStringLiteral("_LOGS"));
        // Setting the id to itself changes no data but still fires the update triggers, so one
        // statement fits every table whatever its other columns are.
        exec(tr, QStringLiteral("update %1 set id = id where id = ?").arg(table), {id});
        exec(tr, QStringLiteral("delete from %1 where id = ?").arg(table), {id});
        // The log's own id gives the order of writing: history[0] is the update, history[1] the
        // delete. Both are found by old_id, since a deleted row has no new id.
        const QList<QVariantList> history = rows(
            tr, QStringLiteral("select new_id, old_sid, old_stid from %1 where old_id = ? order by id").arg(logs), {id});
        ASSERT_EQ(2, history.size());
        EXPECT_EQ(id, history[0][0].toLongLong());
        EXPECT_EQ(sid, history[0][1].toLongLong());
        EXPECT_EQ(7, history[0][2].toInt());
        // A delete leaves NEW_ID Null. Both ways in which a QVariant can show that are accepted.
        EXPECT_TRUE(history[1][0].isNull() || history[1][0].typeId() == QMetaType::Nullptr);
        EXPECT_GT(history[1][1].toLongLong(), sid);  // the update gave the row a new SID
        ++checked;
    }
    EXPECT_EQ(tables.size(), checked);
    // Takes back the rows and the change of DB_VARS. Generators stand outside transactions in
    // Firebird and keep their advanced values, so a later test can't count on fixed ids.
    tr.rollback();
}

// The log row must hold the values from before the update: 2 and '0,10,20', not the 4 and
// '0,10,22' that replaced them. NAME was not touched and is recorded all the same.
TEST_F(SchemaConventionsTest, HistoryKeepsTheOldDataValues)
{
    TFbTransaction tr(&db());
    tr.setParams(true, false, false);
    const qint64 id = value(tr, QStringLiteral("insert into enums (name, fvalues, ftype) values ('nds', '0,10,20', 2) returning id")).toLongLong();
    exec(tr, QStringLiteral("update enums set fvalues = '0,10,22', ftype = 4 where id = ?"), {id});
    const QList<QVariantList> r = rows(tr, QStringLiteral("select old_name, old_fvalues, old_ftype from enums_logs where old_id = ?"), {id});
    ASSERT_EQ(1, r.size());
    EXPECT_EQ(QStringLiteral("nds"), r[0][0].toString());
    EXPECT_EQ(QStringLiteral("0,10,20"), r[0][1].toString());
    EXPECT_EQ(2, r[0][2].toInt());
    tr.rollback();
}

// STID of a changed row: the transaction's context variable, else the session's, else DB_VARS.
TEST_F(SchemaConventionsTest, StidFromTransactionElseSessionElseDatabase)
{
    // USER_SESSION variables belong to the connection and outlive a rollback. A connection of its
    // own keeps them from reaching the other tests. It is declared before the transaction, so the
    // transaction is destroyed first.
    auto other = database().connect();
    TFbTransaction tr(other.get());
    tr.setParams(true, false, false);
    exec(tr, QStringLiteral("update db_vars set stid = 3"));
    // Each call inserts a fresh row and returns the STID that the trigger gave it under the
    // context variables of that moment.
    auto stid = [&] {
        return value(tr, QStringLiteral("insert into stid_storages (id_stid) values (1) returning stid")).toInt();
    };
    // With no context variable set, the 3 of DB_VARS applies.
    EXPECT_EQ(3, stid());
    exec(tr, QStringLiteral("select rdb$set_context('USER_SESSION', 'STID', '6') from rdb$database"));
    EXPECT_EQ(6, stid());
    // Both variables are set from here on, and the transaction's 5 must win over the session's 6.
    exec(tr, QStringLiteral("select rdb$set_context('USER_TRANSACTION', 'STID', '5') from rdb$database"));
    EXPECT_EQ(5, stid());
    // Setting a context variable to Null removes it, so the next row falls back to the session's 6
    // and not to the 3 of DB_VARS.
    exec(tr, QStringLiteral("select rdb$set_context('USER_TRANSACTION', 'STID', null) from rdb$database"));
    EXPECT_EQ(6, stid());
    // The user of the change: the session's ID_DB_USERS.
    exec(tr, QStringLiteral("select rdb$set_context('USER_SESSION', 'ID_DB_USERS', '42') from rdb$database"));
    EXPECT_EQ(42, value(tr, QStringLiteral("insert into stid_storages (id_stid) values (1) returning id_db_users")).toInt());
    tr.rollback();
}

// The standard trigger works the row's storage, user and global id out itself: the same values as
// GET_STID, GET_ID_DB_USER and GET_GLOBAL_ID give in the same context, on insert and on update,
// whatever the context variables hold (unset, empty, blanks, not a number, out of range).
TEST_F(SchemaConventionsTest, StandardTriggerGivesWhatTheFunctionsGive)
{
    auto other = database().connect();
    TFbTransaction tr(other.get());
    tr.setParams(true, false, false);
    exec(tr, QStringLiteral("update db_vars set stid = 3"));
    // A null pointer leaves the variable unset, while "" sets it to an empty text; the trigger has
    // to treat both as the functions do. The field "given" is the ID_DB_USERS that the statement
    // itself passes, with an invalid QVariant for Null.
    struct Case { const char* trStid; const char* sessionStid; const char* user; QVariant given; };
    const QVariant none;
    // Covers both variables unset, values with blanks around them, numbers beyond 32 and 64 bits,
    // negative ones, and forms such as "7.0" and "1e3" that are numbers but not plain digits. The
    // expected results are not listed here: the functions supply them in the loop.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, none},
        {nullptr, "6", "42", 5},
        {"5", "6", "", 5},
        {"x", "6", "abc", 5},             // a transaction value that is no number does not fall to the session's
        {"", "6", "   ", none},
        {nullptr, " 8 ", " 43 ", 5},
        {nullptr, "99999999999", "99999999999999999999", 5},
        {nullptr, "-3", "-1", none},
        {"7.0", nullptr, "1e3", 5},
    };
    // The namespace and name are put into the SQL text, but the value goes as a parameter, so
    // blanks and empty texts arrive unchanged. A null pointer becomes Null and removes the
    // variable, which keeps one case from leaking into the next.
    auto set = [&](const char* ns, const char* name, const char* v) {
        exec(tr, QStringLiteral("select rdb$set_context('%1', '%2', ?) from rdb$database").arg(QLatin1String(ns), QLatin1String(name)),
             {v ? QVariant(QString::fromLatin1(v)) : QVariant()});
    };
    // Values as text, Null as "null", so that a difference reads plainly.
    auto text = [](const QVariant& v) { return v.isNull() ? std::string("null") : v.toString().toStdString(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.trStid ? c.trStid : "-") + " / " + (c.sessionStid ? c.sessionStid : "-") + " / "
                     + (c.user ? c.user : "-"));
        set("USER_TRANSACTION", "STID", c.trStid);
        set("USER_SESSION", "STID", c.sessionStid);
        set("USER_SESSION", "ID_DB_USERS", c.user);
        // The functions are asked first, under the same variables and with the same given user as
        // the insert and update that follow. The test thus proves agreement; an error that
        // functions and trigger share would not show here.
        const QList<QVariantList> want = rows(tr, QStringLiteral("select get_stid(), get_id_db_user(?) from rdb$database"), {c.given});
        const QList<QVariantList> inserted = rows(tr, QStringLiteral(
            "insert into stid_storages (id_stid, id_db_users) values (1, ?) returning id, stid, id_db_users"), {c.given});
        ASSERT_EQ(1, inserted.size());
        EXPECT_EQ(text(want[0][0]), text(inserted[0][1]));
        EXPECT_EQ(text(want[0][1]), text(inserted[0][2]));
        // The local number that the insert drew, read without advancing the generator.
        // GET_GLOBAL_ID must turn it into the id that the trigger wrote.
        const qint64 local = value(tr, QStringLiteral("select gen_id(gen_stid_storages_id, 0) from rdb$database")).toLongLong();
        EXPECT_EQ(text(value(tr, QStringLiteral("select get_global_id(?) from rdb$database"), {local})), text(inserted[0][0]));
        // The trigger fires on update too and works storage and user out again, so the given user
        // is passed once more to meet the same input.
        const QList<QVariantList> updated = rows(tr, QStringLiteral(
            "update stid_storages set id_db_users = ? where id = ? returning stid, id_db_users"), {c.given, inserted[0][0]});
        ASSERT_EQ(1, updated.size());
        EXPECT_EQ(text(want[0][0]), text(updated[0][0]));
        EXPECT_EQ(text(want[0][1]), text(updated[0][1]));
    }
    tr.rollback();
}

// RENEW STANDARD TRIGGERS writes the standard trigger of every table in its present form; a table
// whose trigger still calls the functions (a database of an earlier build) gets it too.
TEST(SchemaConventionsApply, RenewingGivesEveryTableThePresentTrigger)
{
    // The test replaces triggers and commits, so it works on a database of its own.
    TempDatabase database;
    // The earlier form of the trigger, which leaves the work to the functions. %1 is the trigger,
    // %2 the table and %3 the generator. The body holds semicolons, so the statement ends with ^
    // and the script switches the terminator first.
    const QString before = QStringLiteral(
        "CREATE OR ALTER TRIGGER %1 FOR %2 ACTIVE BEFORE INSERT OR UPDATE POSITION 0\n"
        "AS\n"
        "BEGIN\n"
        "    IF (INSERTING AND NEW.ID IS NULL) THEN\n"
        "        NEW.ID = GET_GLOBAL_ID(GEN_ID(%3, 1));\n"
        "    NEW.ID_DB_USERS = GET_ID_DB_USER(NEW.ID_DB_USERS);\n"
        "    NEW.STID = GET_STID();\n"
        "    NEW.REGDT = CURRENT_TIMESTAMP;\n"
        "    NEW.SID = GEN_ID(GEN_SUPER, 1);\n"
        "END^\n");
    // A table whose name is cut in its objects' names, one written by hand in the service tables,
    // and one that packets fill.
    QString script = QStringLiteral("SET TERM ^ ;\n");
    // IMPORT_INVOICES_SAVE_JOURNAL has 28 characters, so "_BIU0" would bring it to 33 and "GEN_"
    // with "_ID" to 35. Both names have to come from ConventionName: a trigger under a different
    // name would be added beside the standard one instead of replacing it.
    for (const QString& t : {QStringLiteral("IMPORT_INVOICES_SAVE_JOURNAL"), QStringLiteral("INI"), QStringLiteral("OUT_INVOICES_ROWS")})
        script += before.arg(ConventionName(QString(), t, QStringLiteral("_BIU0")), t,
                             ConventionName(QStringLiteral("GEN_"), t, QStringLiteral("_ID")));
    RunSqlScript(database.db(), script);
    TFbTransaction tr(&database.db());
    // Tells the earlier form by its source text: a trigger of the present form does not call
    // GET_STID().
    auto callers = [&] {
        return value(tr, QStringLiteral("select count(*) from rdb$triggers where rdb$trigger_source containing 'GET_STID()'")).toInt();
    };
    // Shows that the script really put the three old triggers in place, and that no other trigger
    // calls the function; otherwise the count of 0 after renewing would prove little.
    EXPECT_EQ(3, callers());
    // Ends the transaction that has read the triggers, so the count after the script runs in a new
    // one.
    tr.commit();

    // The comment before the command is part of the test: the command must be recognised behind
    // it.
    RunSqlScript(database.db(), QStringLiteral("/* all */ RENEW STANDARD TRIGGERS;"));
    EXPECT_EQ(0, callers());
    // Trigger type 17 is BEFORE INSERT OR UPDATE, and sequence 0 is the POSITION 0 of the
    // statement.
    const QList<QVariantList> triggers = rows(tr, QStringLiteral(
        "select trim(rdb$relation_name), trim(rdb$trigger_name), rdb$trigger_source from rdb$triggers "
        "where rdb$trigger_type = 17 and rdb$trigger_sequence = 0 and rdb$relation_name is not null"));
    int standard = 0;
    for (const QVariantList& t : triggers) {
        // A table can have other triggers of the same type and position; the name tells which one
        // is the standard trigger.
        if (t[1].toString() != ConventionName(QString(), t[0].toString(), QStringLiteral("_BIU0")))
            continue;
        const QString statement = StandardTriggerStatement(t[0].toString());
        // Firebird stores the source from AS onwards, without the CREATE header. The search finds
        // the line break before AS, and + 1 steps over it, so the comparison starts at "AS". If
        // that line were not found, -1 + 1 = 0 would compare the whole statement and the test
        // would fail.
        EXPECT_EQ(statement.mid(statement.indexOf(QStringLiteral("\nAS\n")) + 1), t[2].toString().trimmed())
            << qPrintable(t[0].toString());
        ++standard;
    }
    // Guards against a name or type filter that lets nothing through, which would leave the
    // comparison above unused.
    EXPECT_GT(standard, 150);
}

// Looks at the trigger's source and does not wait for the event itself. If no trigger names
// NOTIFY_LOGS_INSERT, the body is empty and the check fails.
TEST_F(SchemaConventionsTest, NewNoticesPostTheirEvent)
{
    TFbTransaction tr(&db());
    const QString body = value(tr, QStringLiteral(
        "select rdb$trigger_source from rdb$triggers where rdb$relation_name = 'NOTIFY_LOGS' "
        "and rdb$trigger_source containing 'NOTIFY_LOGS_INSERT'")).toString();
    EXPECT_TRUE(body.contains(QStringLiteral("POST_EVENT"))) << qPrintable(body);
    // The version is written out here as a number, so raising DB_VERSION in the schema needs a
    // change in this test as well. The upgrade test compares the same column with
    // kDatabaseVersionsMax.
    EXPECT_EQ(826, value(tr, QStringLiteral("select db_version from db_vars")).toInt());
}

// The routines that the program calls, with their parameters in order.
TEST_F(SchemaConventionsTest, EveryRoutineExistsWithItsParameters)
{
    // "function" chooses which system tables are asked. The name alone would not do:
    // GET_NORMALIZE_SERIES and four others stand in the list both as procedure and as function. A
    // function has no output parameters, so its "out" stays empty.
    struct Routine { const char* name; bool function; QStringList in; QStringList out; };
    // The lists are compared whole and in order. A parameter added, renamed or moved fails the
    // test even if it has a default, because calls by position depend on the order.
    const QList<Routine> routines = {
        {"GET_BALANCES", false, {"ID_IN_INVOICES_ROWS", "DATE_REQUIRED", "WITH_PENDING"}, {"BALANCE", "BALANCE_DNMR"}},
        {"GET_BALANCES1", false, {"ID_GOODS", "ID_STORAGE", "DATE_REQUIRED", "WITH_PENDING"}, {"BALANCE", "BALANCE_DNMR"}},
        {"GET_BALANCES2", false, {"ID_GOODS", "ID_STORAGE", "DATE_REQUIRED", "CARD", "SERIA", "BARCODE", "CARDLIKE", "SERIALIKE", "BARCODELIKE"}, {"BALANCE", "BALANCE_DNMR"}},
        {"SET_GOODS_BALANCES", false, {"ID_IN_INVOICES", "ID_OUT_INVOICES", "CHECKEXISTS", "CHECKREGISTRIES", "CHECKDUBLICATES"}, {"CNT", "CNT_DUBLICATES", "ID"}},
        {"CHECK_GOODS_REGISTRIES", false, {}, {"ID", "ID_GOODS", "ID_STORAGE", "PRICE_CURRENT", "PRICE_CURRENT1", "PRICE_IN_CURRENT", "PRICE_IN_CURRENT1", "SHELF_LIFE_CURRENT", "SHELF_LIFE_CURRENT1", "CHANGED"}},
        {"GET_REGISTRY_PRICE", false, {"ID_GOODS", "ID_PRODUCERS", "BARCODE", "GTIN", "CURR_DATE", "ISLIVENEED"}, {"PRICE", "NAME", "FORM", "NAME_PRODUCER", "NAME_PRODUCER_COUNTRY", "MNN", "ID", "CODE", "REG_DATE", "REG_NUMBER", "DATE_START", "DATE_END", "NAME_OWNER", "NAME_OWNER_COUNTRY", "NAME_PACKER", "NAME_PACKER_COUNTRY", "NAME_ISSUING_CONTROL", "NAME_ISSUING_CONTROL_COUNTRY", "PLACE_CAP", "ORDER_NUMBER", "NAME_SOURCE", "INPUT_DATE", "ISPRIMARY_PACK", "ID_OSTEX"}},
        {"FIND_IN_BAD_SERIES", false, {"ID_GOODS", "ID_PRODUCER", "SERIA", "NAME", "BARCODE", "GTIN"}, {"RESULT_ISBADSERIA", "RESULT_TYPENAME", "RESULT_ID_BAD_SERIES", "RESULT_NAME", "RESULT_FORM", "RESULT_NAME_PRODUCERS", "RESULT_NAME_COUNTRIES", "RESULT_SERIA", "RESULT_BARCODE", "RESULT_PARAM", "RESULT_ID_LETTER", "RESULT_NAME_LETTER", "RESULT_DATE_DOC_LETTER", "RESULT_DATE_REG_LETTER", "RESULT_WORD_COUNT"}},
        {"SAVE_CARDS_BS", false, {"ID_CARDS", "ID_BAD_SERIES", "BS_TYPE", "BS_TYPENAME"}, {"RESULT"}},
        {"REGISTER_BAD_SERIES", false, {"ID", "CHECK_EXISTS"}, {"RESULT_COUNT"}},
        {"REGISTER_REGISTRY_PRICES", false, {"ID", "CHECK_EXISTS"}, {"RESULT_COUNT"}},
        {"GET_TYPENAME_BS", false, {"TYPE_BS"}, {"RESULT_TYPE", "RESULT_NAME"}},
        {"FIND_ID_GOODS", false, {"NAME", "NAME_PRODUCERS", "NAME_COUNTRIES", "BARCODE", "GTIN"}, {"RESULT", "RESULT_ID_PRODUCERS", "RESULT_ID_COUNTRIES", "RESULT_BARCODE"}},
        {"FIND_ID_PRODUCERS", false, {"NAME", "NAME_COUNTRY"}, {"RESULT"}},
        {"FIND_ID_CERTIFIERS", false, {"NAME"}, {"RESULT"}},
        {"FIND_ID_ORGS", false, {"NAME"}, {"RESULT"}},
        {"FIND_ID_COUNTRIES", false, {"NAME"}, {"RESULT"}},
        {"SAVE_GLOSSARY_GOODS", false, {"P_NAME", "P_NAME_PRODUCER", "P_NAME_COUNTRY", "P_ID"}, {}},
        {"SAVE_GLOSSARY_PRODUCERS", false, {"P_NAME", "P_NAME_COUNTRY", "P_ID"}, {}},
        {"SAVE_GLOSSARY_CERTIFIERS", false, {"P_NAME", "P_ID"}, {}},
        {"SAVE_GLOSSARY_ORGS", false, {"P_NAME", "P_ID"}, {}},
        {"SAVE_GLOSSARY_COUNTRIES", false, {"P_NAME", "P_ID"}, {}},
        {"LOAD_PRICE_FROM_PRICES", false, {"STEP"}, {"RESULT", "RESULT_CNT", "RESULT_CNT_ADD", "RESULT_CNT_DEL", "RESULT_CNT_PRICES", "RESULT_CNT_BALANCES"}},
        {"AUTO_REGISTER_CODES_IN_PRICES1", false, {"ID_HEADER", "ID_ORG", "REGISTER_TOTAL", "IDLISTNAME", "STEP"}, {"RESULT"}},
        {"CHECK_NORMALIZENAMES", false, {}, {"RESULT"}},
        {"GET_MAX_SID", false, {}, {"SID", "GEN_SID"}},
        {"SAVE_PACKAGE_SYNC_TIME", false, {"PACKAGE_TYPE", "ID_ORG", "SYNC_TYPE", "SYNC_SID", "SYNC_TIME"}, {}},
        {"SAVE_TRADE_SYNC_TIME", false, {"P_NAME", "SYNC_TIME"}, {}},
        {"GET_NORMALIZE_NAME_GOODS", false, {"SVALUE"}, {"RESULT"}},
        {"GET_NORMALIZE_NAME_PRODUCER", false, {"SVALUE"}, {"RESULT"}},
        {"GET_NORMALIZE_NAME_COUNTRY", false, {"SVALUE"}, {"RESULT"}},
        {"GET_NORMALIZE_NAME_ORG", false, {"SVALUE"}, {"RESULT"}},
        {"GET_NORMALIZE_SERIES", false, {"SVALUE"}, {"RESULT"}},
        {"GET_NORMALIZE_NAME_GOODS", true, {"SVALUE"}, {}},
        {"GET_NORMALIZE_NAME_PRODUCER", true, {"SVALUE"}, {}},
        {"GET_NORMALIZE_NAME_COUNTRY", true, {"SVALUE"}, {}},
        {"GET_NORMALIZE_NAME_ORG", true, {"SVALUE"}, {}},
        {"GET_NORMALIZE_SERIES", true, {"SVALUE"}, {}},
        {"GET_RATIONAL_NORM_STRING", true, {"QUANTITY", "DNMR", "ZEROASEMPTY", "POW10ASDECIMAL"}, {}},
        {"GET_ORGS_TYPE_NAME", true, {"ID", "DELIMITER"}, {}},
        {"GET_GOODS_GROUPS_NM_LIST", false, {"ID_GOODS", "ID_GOODS_GROUPS_CAT"}, {"RESULT"}},
        {"GET_GOODS_CODE_GROUPS_NM_LIST", false, {"ID_GOODS"}, {"RESULT"}},
        {"GET_GOODS_GROUPS_WITH_CHILD", false, {"ID"}, {"RESULT"}},
        {"GET_GOODS_GROUPS_WITH_PARENT", false, {"ID"}, {"RESULT"}},
        {"GET_CHECKED_NAME", true, {"NAME"}, {}},
        {"GET_PAYMENT_TYPE_DOC_NAME", true, {"TYPE_DOC"}, {}},
        {"KM_NORMALIZESERIA", true, {"SERIA"}, {}},
        {"GET_ID_DB_USER", true, {"VAL"}, {}},
        {"GET_STID", true, {}, {}},
        {"GET_CRC32", true, {"S"}, {}},
        {"KMROUNDTO", true, {"VAL", "ADIGIT", "ROUNDTO"}, {}},
        {"GET_RATIONAL_DBL", true, {"QUANTITY", "DNMR", "ADIGIT", "ROUNDTO"}, {}},
    };
    TFbTransaction tr(&db());
    // Names in the system tables can come padded with blanks, hence the trim.
    auto names = [&](const QString& sql, const QString& name) {
        QStringList out;
        for (const QVariantList& r : rows(tr, sql, {name}))
            out << r[0].toString().trimmed();
        return out;
    };
    for (const Routine& r : routines) {
        SCOPED_TRACE(r.name);
        const QString name = QString::fromLatin1(r.name);
        if (r.function) {
            // The return value has a row of its own among the arguments, without a name; leaving
            // out nameless rows keeps it from counting as a parameter.
            EXPECT_EQ(r.in, names(QStringLiteral("select rdb$argument_name from rdb$function_arguments "
                                                 "where rdb$function_name = ? and rdb$argument_name is not null "
                                                 "order by rdb$argument_position"), name));
            // The parameter list alone can't prove that the routine exists: GET_STID takes none,
            // and a missing function would give the same empty list.
            EXPECT_EQ(1, value(tr, QStringLiteral("select count(*) from rdb$functions where rdb$function_name = ?"), {name}).toInt());
        } else {
            // Parameter type 0 is input and 1 is output; the two are numbered separately.
            EXPECT_EQ(r.in, names(QStringLiteral("select rdb$parameter_name from rdb$procedure_parameters "
                                                 "where rdb$procedure_name = ? and rdb$parameter_type = 0 "
                                                 "order by rdb$parameter_number"), name));
            EXPECT_EQ(r.out, names(QStringLiteral("select rdb$parameter_name from rdb$procedure_parameters "
                                                  "where rdb$procedure_name = ? and rdb$parameter_type = 1 "
                                                  "order by rdb$parameter_number"), name));
            EXPECT_EQ(1, value(tr, QStringLiteral("select count(*) from rdb$procedures where rdb$procedure_name = ?"), {name}).toInt());
        }
    }
}

TEST_F(SchemaConventionsTest, SmallFunctionsAnswer)
{
    TFbTransaction tr(&db());
    // CRC32 as zlib computes it; marks keep it upper-cased without GS separators.
    const QByteArray text("123456789");
    // The checksum of this text is 3421780262, above the 2147483647 of a signed 32-bit integer.
    // Both sides are therefore compared as 64-bit values.
    EXPECT_EQ(qint64(crc32(0, reinterpret_cast<const Bytef*>(text.constData()), uInt(text.size()))),
              value(tr, QStringLiteral("select get_crc32('123456789') from rdb$database")).toLongLong());
    EXPECT_EQ(value(tr, QStringLiteral("select get_crc32('010460ABC21X') from rdb$database")).toLongLong(),
              value(tr, QStringLiteral("select get_mark_hash('010460abc' || ascii_char(29) || '21x') from rdb$database")).toLongLong());

    // n/d is the quantity. zeroAsEmpty chooses between "" and "0" for zero, and pow10 whether a
    // denominator such as 10 or 100 is written as a decimal.
    struct Text { qint64 n; int d; int zeroAsEmpty; int pow10; const char* text; };
    // 7/3 is 2 with 1 left over, so "2 (1/3)"; the sign stands once, in front. 105/100 gives
    // "1.05" with pow10 and "1 (5/100)" without it, where 5/100 is not reduced. A denominator of 0
    // counts as 1, so 4/0 gives "4".
    for (const Text& c : {Text{7, 1, 1, 1, "7"}, Text{0, 5, 1, 1, ""}, Text{0, 5, 0, 1, "0"}, Text{7, 3, 1, 1, "2 (1/3)"},
                          Text{-7, 3, 1, 1, "-2 (1/3)"}, Text{2, 3, 1, 1, "2/3"}, Text{-2, 3, 1, 1, "-2/3"},
                          Text{105, 100, 1, 1, "1.05"}, Text{105, 100, 1, 0, "1 (5/100)"}, Text{-5, 100, 1, 1, "-0.05"},
                          Text{15, 10, 1, 1, "1.5"}, Text{4, 0, 1, 1, "4"}}) {
        EXPECT_EQ(QString::fromUtf8(c.text),
                  value(tr, QStringLiteral("select get_rational_norm_string(?, ?, ?, ?) from rdb$database"),
                        {c.n, c.d, c.zeroAsEmpty, c.pow10}).toString())
            << c.n << "/" << c.d;
    }
    // Called with two arguments, so the last two take their defaults: 5/2 is 2 with 1 left over.
    EXPECT_EQ(QStringLiteral("2 (1/2)"), value(tr, QStringLiteral("select get_rational_norm_string(5, 2) from rdb$database")).toString());

    struct Norm { const char* sql; const char* in; const char* out; };
    // The normalizing functions make keys for comparison. Goods names become upper case, lose
    // punctuation and keep single blanks; series lose blanks too, so "ab-12/3 x" becomes "AB123X".
    // get_checked_name makes a text for display: it tidies the blanks and leaves case and signs
    // alone.
    for (const Norm& c : {Norm{"get_normalize_name_goods", "  Анальгин,  табл. 500мг ", "АНАЛЬГИН ТАБЛ 500МГ"},
                          Norm{"km_normalizeseria", "ab-12/3 x", "AB123X"},
                          Norm{"get_normalize_series", "a 1", "A1"},
                          Norm{"get_checked_name", "  Аптека   №1 ", "Аптека №1"}}) {
        // A function's name can't be a parameter, so it is put into the text; the input is bound.
        EXPECT_EQ(QString::fromUtf8(c.out), value(tr, QStringLiteral("select %1(?) from rdb$database").arg(QString::fromLatin1(c.sql)),
                                                  {QString::fromUtf8(c.in)}).toString()) << c.sql;
    }
    // The procedure of the same name must give the same form as the function.
    EXPECT_EQ(QString::fromUtf8("АНАЛЬГИН"),
              value(tr, QStringLiteral("select result from get_normalize_name_goods('анальгин!')")).toString());
    // Argument 0 lists eight types, 7 picks one of them, and the unknown 9 has to read as type 0.
    EXPECT_EQ(8, rows(tr, QStringLiteral("select * from get_typename_bs(0)")).size());
    EXPECT_EQ(QString::fromUtf8("Штрихкод и серия в браке"),
              value(tr, QStringLiteral("select result_name from get_typename_bs(7)")).toString());
    EXPECT_EQ(0, value(tr, QStringLiteral("select result_type from get_typename_bs(9)")).toInt());
    // Asks for a result and leaves its number open: without a row, value() would give an invalid
    // QVariant.
    EXPECT_EQ(1, value(tr, QStringLiteral("select result from load_price_from_prices(50)"), {}).isValid());
}

TEST_F(SchemaConventionsTest, BalancesFollowTheDocuments)
{
    TFbTransaction tr(&db());
    tr.setParams(true, false, false);
    // One incoming row of 10/1 in storage 5, dated March 1, and one outgoing row of 3/2 taken from
    // it, dated March 5. What is left is 20/2 - 3/2 = 17/2. The checks below ask for this from
    // several sides.
    const qint64 goods = value(tr, QStringLiteral("insert into goods (name) values ('Аспирин') returning id")).toLongLong();
    const qint64 in = value(tr, QStringLiteral("insert into in_invoices (date_doc, id_storage) values ('2024-03-01', 5) returning id")).toLongLong();
    const qint64 row = value(tr, QStringLiteral("insert into in_invoices_rows (id_in_invoices, id_goods, quantity, quantity_dnmr, seria) "
                                                "values (?, ?, 10, 1, 'S1') returning id"), {in, goods}).toLongLong();
    const qint64 out = value(tr, QStringLiteral("insert into out_invoices (date_doc, id_storage) values ('2024-03-05', 5) returning id")).toLongLong();
    exec(tr, QStringLiteral("insert into out_invoices_rows (id_out_invoices, id_in_invoices_rows, quantity, quantity_dnmr) values (?, ?, 3, 2)"),
         {out, row});
    // Pending until applied.
    EXPECT_EQ(0, value(tr, QStringLiteral("select balance from get_balances(?, null)"), {row}).toLongLong());
    // With both invoice ids Null it applies the pending changes of incoming and outgoing invoices
    // alike, here two result rows. rows() fetches them all; stopping early would stop the
    // procedure as well.
    EXPECT_EQ(2, rows(tr, QStringLiteral("select * from set_goods_balances(null, null, 1)")).size());
    // Writes numerator and denominator as one text, so 17/2 is compared exactly. No row gives an
    // empty text, which differs from the "0/1" of an empty stock.
    auto balance = [&](const QString& sql, const QVariantList& params) {
        const QList<QVariantList> r = rows(tr, sql, params);
        return r.isEmpty() ? QString() : QStringLiteral("%1/%2").arg(r[0][0].toLongLong()).arg(r[0][1].toInt());
    };
    EXPECT_EQ(QStringLiteral("17/2"), balance(QStringLiteral("select * from get_balances(?, null)"), {row}));
    // March 2 lies before the outgoing invoice of March 5, so the full 10 are still there.
    EXPECT_EQ(QStringLiteral("10/1"), balance(QStringLiteral("select * from get_balances(?, '2024-03-02')"), {row}));
    // Storage 5 holds the goods; Null takes the storages together and gives the same; storage 6
    // has nothing and answers 0/1 instead of no row.
    EXPECT_EQ(QStringLiteral("17/2"), balance(QStringLiteral("select * from get_balances1(?, 5, null)"), {goods}));
    EXPECT_EQ(QStringLiteral("17/2"), balance(QStringLiteral("select * from get_balances1(?, null, null)"), {goods}));
    EXPECT_EQ(QStringLiteral("0/1"), balance(QStringLiteral("select * from get_balances1(?, 6, null)"), {goods}));
    // The fifth argument is the exact series and the eighth a LIKE pattern for it. 'S1' matches
    // the first and does not fit 'X%' in the second. Arguments left off at the end take their
    // defaults.
    EXPECT_EQ(QStringLiteral("17/2"), balance(QStringLiteral("select * from get_balances2(?, null, '2024-04-01', null, 'S1')"), {goods}));
    EXPECT_EQ(QStringLiteral("0/1"), balance(QStringLiteral("select * from get_balances2(?, null, '2024-04-01', null, null, null, null, 'X%')"), {goods}));
    // A deleted outgoing row gives its quantity back; the change of one invoice only.
    exec(tr, QStringLiteral("delete from out_invoices_rows where id_out_invoices = ?"), {out});
    // The second argument limits the work to this outgoing invoice. Until the call, the deletion
    // is pending like an insert.
    EXPECT_EQ(1, rows(tr, QStringLiteral("select * from set_goods_balances(null, ?, 1)"), {out}).size());
    EXPECT_EQ(QStringLiteral("10/1"), balance(QStringLiteral("select * from get_balances(?, null)"), {row}));
    EXPECT_EQ(0, value(tr, QStringLiteral("select count(*) from goods_reg_curr")).toInt());

    exec(tr, QStringLiteral("update in_invoices_rows set price = 12.5 where id = ?"), {row});
    // The row for no storage sorts first, so check[1] is storage 5. The order is stated because
    // the indices below rely on it.
    const QList<QVariantList> check = rows(tr, QStringLiteral("select id_storage, price_current1, changed from check_goods_registries order by id_storage nulls first"));
    ASSERT_EQ(2, check.size());
    EXPECT_EQ(12.5, check[1][1].toDouble());
    EXPECT_EQ(1, check[1][2].toInt());
    // The call above has kept what it found, so a second one with nothing altered in between
    // reports no change. Calling the procedure thus alters data, even though it is written as a
    // select.
    EXPECT_EQ(0, rows(tr, QStringLiteral("select * from check_goods_registries where changed = 1")).size());
    tr.rollback();
}

TEST_F(SchemaConventionsTest, LookUpsSeriesPricesAndGroups)
{
    TFbTransaction tr(&db());
    tr.setParams(true, false, false);
    // Russia of the starter books.
    const qint64 country = value(tr, QStringLiteral("select id from countries where code_iso_alpha2 = 'RU'")).toLongLong();
    const qint64 producer = value(tr, QStringLiteral("insert into producers (name, id_countries) values ('Фарм-Завод', ?) returning id"), {country}).toLongLong();
    const qint64 goods = value(tr, QStringLiteral("insert into goods (name, id_producers, barcode) values ('Аспирин табл.', ?, '4600001') returning id"), {producer}).toLongLong();
    // Names are compared in normalized form: case does not count, and the hyphen of 'Фарм-Завод'
    // matches a blank.
    EXPECT_EQ(producer, value(tr, QStringLiteral("select result from find_id_producers('фарм завод', 'россия')")).toLongLong());
    // The first three result columns are the goods, the producer and the country, in the order
    // that the routine list above fixes.
    const QList<QVariantList> found = rows(tr, QStringLiteral("select * from find_id_goods('АСПИРИН  ТАБЛ', 'фарм завод', 'россия', null)"));
    ASSERT_EQ(1, found.size());
    EXPECT_EQ(goods, found[0][0].toLongLong());
    EXPECT_EQ(producer, found[0][1].toLongLong());
    EXPECT_EQ(country, found[0][2].toLongLong());
    // The name matches nothing here, so the barcode alone has to find the goods.
    EXPECT_EQ(goods, value(tr, QStringLiteral("select result from find_id_goods('другое', null, null, '4600001')")).toLongLong());
    EXPECT_TRUE(value(tr, QStringLiteral("select result from find_id_countries('Атлантида')")).isNull()
                || value(tr, QStringLiteral("select result from find_id_countries('Атлантида')")).typeId() == QMetaType::Nullptr);
    // The glossary ties a foreign spelling to an existing id. The country was unknown one line
    // earlier; afterwards it is found, even without the brackets and in lower case.
    exec(tr, QStringLiteral("execute procedure save_glossary_countries('Атлантида (AT)', ?)"), {country});
    EXPECT_EQ(country, value(tr, QStringLiteral("select result from find_id_countries('атлантида at')")).toLongLong());
    // The producer 'x' is not in the table of producers. The pair of name and producer spelling is
    // what the glossary remembers, so the look-up passes both.
    exec(tr, QStringLiteral("execute procedure save_glossary_goods('Aspirin', 'x', null, ?)"), {goods});
    EXPECT_EQ(goods, value(tr, QStringLiteral("select result from find_id_goods('ASPIRIN', 'x', null, null)")).toLongLong());

    // A rejected series of the goods and its card.
    const qint64 letter = value(tr, QStringLiteral("insert into bad_s_letters (name, date_doc) values ('Письмо 1', '2024-01-10') returning id")).toLongLong();
    const qint64 bs = value(tr, QStringLiteral("insert into bad_series (id_bad_s_letters, name, form, name_producers, name_countries, seria, id_goods) values (?, 'Аспирин', 'табл.', 'Фарм-Завод', 'Россия', 'AB-12', ?) returning id"),
                            {letter, goods}).toLongLong();
    // The second argument asks to check for existing links: the first call makes one link, the
    // repeated call finds it and makes none.
    EXPECT_EQ(1, value(tr, QStringLiteral("select result_count from register_bad_series(?, 1)"), {bs}).toInt());
    EXPECT_EQ(0, value(tr, QStringLiteral("select result_count from register_bad_series(?, 1)"), {bs}).toInt());
    // 'ab 12' and the stored 'AB-12' both normalize to 'AB12', so a series typed differently is
    // still recognised as rejected.
    QList<QVariantList> r = rows(tr, QStringLiteral("select result_isbadseria, result_id_bad_series, result_name_letter from find_in_bad_series(?, ?, 'ab 12')"),
                                 {goods, producer});
    ASSERT_EQ(1, r.size());
    EXPECT_EQ(1, r[0][0].toInt());
    EXPECT_EQ(bs, r[0][1].toLongLong());
    EXPECT_EQ(QString::fromUtf8("Письмо 1"), r[0][2].toString());
    EXPECT_EQ(0, value(tr, QStringLiteral("select result_isbadseria from find_in_bad_series(?, ?, 'CD34')"), {goods, producer}).toInt());
    const qint64 card = value(tr, QStringLiteral("insert into cards (id_goods) values (?) returning id"), {goods}).toLongLong();
    // The answer tells what happened to the card: 1 for a new entry, 0 when the same one is there
    // already, 2 when its type or text changed, -1 when no series is given. The calls build on
    // each other, so their order matters.
    EXPECT_EQ(1, value(tr, QStringLiteral("select result from save_cards_bs(?, ?, 1, 'x')"), {card, bs}).toInt());
    EXPECT_EQ(0, value(tr, QStringLiteral("select result from save_cards_bs(?, ?, 1, 'x')"), {card, bs}).toInt());
    EXPECT_EQ(2, value(tr, QStringLiteral("select result from save_cards_bs(?, ?, 2, 'y')"), {card, bs}).toInt());
    EXPECT_EQ(-1, value(tr, QStringLiteral("select result from save_cards_bs(?, null, 0)"), {card}).toInt());

    // The registered price in force at a date.
    const qint64 price = value(tr, QStringLiteral("insert into registry_prices (price, name, barcode, date_start) values (99.5, 'Аспирин', '4600001', '2024-01-01') returning id")).toLongLong();
    // The price row holds a name and a barcode but no goods id. Registering it makes the links
    // through which algorithm 1 finds it below, so this has to come first.
    EXPECT_EQ(1, value(tr, QStringLiteral("select result_count from register_registry_prices(?)"), {price}).toInt());
    // Looked up by the links of the goods and producer (algorithm 1); before its start, price 0.
    exec(tr, QStringLiteral("update db_vars set registrypricesalgorithm = 1"));
    EXPECT_EQ(99.5, value(tr, QStringLiteral("select price from get_registry_price(?, ?, null, null, '2024-02-01', null)"), {goods, producer}).toDouble());
    EXPECT_EQ(0, value(tr, QStringLiteral("select price from get_registry_price(?, ?, null, null, '2023-12-01', null)"), {goods, producer}).toDouble());

    // Goods groups.
    const qint64 top = value(tr, QStringLiteral("insert into goods_groups (name, id_goods_groups_cat) values ('Лекарства', 1) returning id")).toLongLong();
    const qint64 mid = value(tr, QStringLiteral("insert into goods_groups (name, id_parent, id_goods_groups_cat) values ('Анальгетики', ?, 1) returning id"), {top}).toLongLong();
    // The groups form a chain, top over mid over low, and low is of category 2 while the other two
    // are of category 1.
    const qint64 low = value(tr, QStringLiteral("insert into goods_groups (name, id_parent, id_goods_groups_cat) values ('НПВС', ?, 2) returning id"), {mid}).toLongLong();
    // The group itself counts: from top downwards there are three, from low upwards three, and
    // below low just low.
    EXPECT_EQ(3, rows(tr, QStringLiteral("select * from get_goods_groups_with_child(?)"), {top}).size());
    EXPECT_EQ(3, rows(tr, QStringLiteral("select * from get_goods_groups_with_parent(?)"), {low}).size());
    EXPECT_EQ(1, rows(tr, QStringLiteral("select * from get_goods_groups_with_child(?)"), {low}).size());
    exec(tr, QStringLiteral("insert into goods_groups_ref (id_goods, id_goods_groups) values (?, ?)"), {goods, mid});
    exec(tr, QStringLiteral("insert into goods_groups_ref (id_goods, id_goods_groups) values (?, ?)"), {goods, low});
    // The goods are in mid and low. Category 1 leaves mid alone, while the list without a category
    // joins both names with a comma.
    EXPECT_EQ(QString::fromUtf8("Анальгетики"), value(tr, QStringLiteral("select result from get_goods_groups_nm_list(?, 1)"), {goods}).toString());
    EXPECT_EQ(QString::fromUtf8("Анальгетики, НПВС"), value(tr, QStringLiteral("select result from get_goods_code_groups_nm_list(?)"), {goods}).toString());

    const qint64 org = value(tr, QStringLiteral("insert into orgs (name, is_storage, is_in_orgs) values ('Склад 1', 1, 1) returning id")).toLongLong();
    // The organisation has two of the type flags set, so two type names come back, joined by the
    // given delimiter.
    EXPECT_EQ(QString::fromUtf8("Склад; Поставщик"), value(tr, QStringLiteral("select get_orgs_type_name(?, '; ') from rdb$database"), {org}).toString());
    EXPECT_EQ(org, value(tr, QStringLiteral("select result from find_id_orgs('склад 1')")).toLongLong());
    tr.rollback();
}

TEST_F(SchemaConventionsTest, ExchangeMarks)
{
    TFbTransaction tr(&db());
    tr.setParams(true, false, false);
    const QDateTime t(QDate(2024, 5, 6), QTime(7, 8, 9));
    // The second argument is the organisation, and 0 is stored as Null. The third chooses the
    // column: 0 writes SYNC_SID, 1 writes ACK_SYNC_SID. The first two calls therefore meet in one
    // row with 15 and 12, and organisation 9 gets a row of its own.
    exec(tr, QStringLiteral("execute procedure save_package_sync_time('P', 0, 0, 15, ?)"), {t});
    exec(tr, QStringLiteral("execute procedure save_package_sync_time('P', 0, 1, 12, ?)"), {t});
    exec(tr, QStringLiteral("execute procedure save_package_sync_time('P', 9, 0, 30, ?)"), {t});
    const QList<QVariantList> r = rows(tr, QStringLiteral("select sync_sid, ack_sync_sid, sync_time from sync where package_type = 'P' and id_org is null"));
    ASSERT_EQ(1, r.size());
    EXPECT_EQ(15, r[0][0].toInt());
    EXPECT_EQ(12, r[0][1].toInt());
    EXPECT_EQ(t, r[0][2].toDateTime());
    EXPECT_EQ(30, value(tr, QStringLiteral("select sync_sid from sync where id_org = 9")).toInt());
    exec(tr, QStringLiteral("execute procedure save_trade_sync_time('GOODS', ?)"), {t});
    // A second call for the same name must replace the time, not leave the old one in front.
    exec(tr, QStringLiteral("execute procedure save_trade_sync_time('GOODS', ?)"), {t.addDays(1)});
    EXPECT_EQ(t.addDays(1), value(tr, QStringLiteral("select sync_time from sync_trade where name = 'GOODS'")).toDateTime());
    const QList<QVariantList> sid = rows(tr, QStringLiteral("select sid, gen_sid from get_max_sid"));
    ASSERT_EQ(1, sid.size());
    // GEN_SID is the present value of the generator that numbers changes. Step 0 reads it without
    // advancing it, so the comparison does not disturb the value.
    EXPECT_EQ(value(tr, QStringLiteral("select gen_id(gen_super, 0) from rdb$database")).toLongLong(), sid[0][1].toLongLong());
    EXPECT_GT(sid[0][0].toLongLong(), 0);
    tr.rollback();
}

namespace {

// The metadata of a database as isql extracts it, without the line naming the file.
QString extract(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("isql-fb"), {QStringLiteral("-x"), path});
    // Waits up to two minutes. On failure both extracts would be this same short text and compare
    // equal; the size check in the test catches that.
    if (!p.waitForFinished(120000))
        return QStringLiteral("isql-fb did not finish");
    QString text = QString::fromUtf8(p.readAllStandardOutput());
    // That line holds the path of the database file, which differs between the two databases by
    // design.
    text.remove(QRegularExpression(QStringLiteral("CREATE DATABASE [^\n]*\n")));
    return text;
}

} // namespace

// A database made by an earlier build (scripts 0001, 0002 and 0200, DB_VERSION holding the last
// script's number) upgrades to the same metadata as a new one.
TEST(SchemaUpgrade, EarlierBuildsDatabaseEndsLikeANewOne)
{
    // The shell answers with a non-zero code when the tool is not on the path. The test is then
    // skipped, not failed.
    if (QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("command -v isql-fb >/dev/null")}) != 0)
        GTEST_SKIP() << "isql-fb is not installed";
    // Removes both files at the end. It is declared before the databases, so they are closed by
    // then.
    QTemporaryDir dir;
    const QString fresh = dir.filePath(QStringLiteral("fresh.fdb"));
    const QString old = dir.filePath(QStringLiteral("old.fdb"));
    {
        TFbDatabase db;
        db.setDatabaseName(fresh);
        // The options equal those of the older database below, so a difference between the
        // extracts comes from the scripts. The block closes the connection before isql-fb opens
        // the file.
        CreateDatabase(db, {8192, QStringLiteral("WIN1251"), false});
        EXPECT_EQ(SchemaVersionMax(), DatabaseSchemaVersion(db));
    }
    {
        TFbDatabase db;
        db.setDatabaseName(old);
        // Makes a database without the schema, unlike CreateDatabase above, so the test can choose
        // which scripts to run.
        db.createDatabase({8192, QStringLiteral("WIN1251"), false});
        for (const TFbSchemaScript& s : SchemaScripts()) {
            // The third argument is a statement that notes the script's number in DB_VERSION, as
            // the earlier build did. After the loop just the last number, 200, is left there.
            if (s.version == 1 || s.version == 2 || s.version == 200)
                RunSqlScript(db, s.text, QStringLiteral("update db_vars set db_version = %1").arg(s.version));
        }
        // From that single 200 the code must conclude that scripts 1, 2 and 200 have run, and not
        // that every lower number has. A script wrongly taken as applied would be missing from the
        // upgraded database.
        EXPECT_EQ((QList<int>{1, 2, 200}), AppliedSchemaScripts(db));
        EXPECT_EQ(200, DatabaseSchemaVersion(db));
        TFbTransaction tr(&db);
        tr.setParams(true, false, false);
        // A row from before the upgrade, to show below that the data survives it. The commit ends
        // this transaction before the upgrade changes the metadata.
        exec(tr, QStringLiteral("insert into ini (fsection, ident, fvalue) values ('S', 'K', 'kept')"));
        tr.commit();

        // UpgradeSchema answers with the number of scripts it ran: all but the three already
        // there. Called again further down it must find nothing to do and answer 0.
        EXPECT_EQ(SchemaScripts().size() - 3, UpgradeSchema(db));
        EXPECT_EQ(SchemaVersionMax(), DatabaseSchemaVersion(db));
        EXPECT_EQ(SchemaScripts().size(), AppliedSchemaScripts(db).size());
        EXPECT_EQ(0, UpgradeSchema(db));
        EXPECT_EQ(kDatabaseVersionsMax, value(tr, QStringLiteral("select db_version from db_vars")).toInt());
        EXPECT_EQ(QStringLiteral("kept"), value(tr, QStringLiteral("select fvalue from ini where ident = 'K'")).toString());
    }
    const QString a = extract(fresh);
    const QString b = extract(old);
    // Two empty or failed extracts would be equal; a real one is far longer than this.
    EXPECT_GT(a.size(), 10000);
    // Compared as a plain truth value, because EXPECT_EQ would print both extracts in full on
    // failure.
    EXPECT_TRUE(a == b) << "the extracts differ";
    if (a != b) {
        const QStringList la = a.split(u'\n'), lb = b.split(u'\n');
        // Reports the first differing line, counted from 0, and stops, since one added line would
        // shift those after it. If one text is merely the start of the other, just the message
        // above appears.
        for (int i = 0; i < std::min(la.size(), lb.size()); ++i) {
            if (la[i] != lb[i]) {
                ADD_FAILURE() << "line " << i << ": " << qPrintable(la[i]) << " | " << qPrintable(lb[i]);
                break;
            }
        }
    }
}

// A later script that adds a column applies the conventions again: the history gets the column.
TEST(SchemaConventionsApply, AgainAfterAColumnIsAdded)
{
    TempDatabase database;
    // With automatic commits off, the COMMIT in the middle settles the table and its first
    // conventions before the column is added. The second APPLY then meets an existing log table
    // and has to extend it, and it must be recognised behind a comment.
    RunSqlScript(database.db(), QStringLiteral(
        "SET AUTODDL OFF;\n"
        "CREATE TABLE PROBE (ID TID NOT NULL, A INTEGER, CONSTRAINT PK_PROBE PRIMARY KEY (ID));\n"
        "APPLY CONVENTIONS TO PROBE;\n"
        "COMMIT;\n"
        "ALTER TABLE PROBE ADD B NUMERIC(15,2);\n"
        "/* again */ APPLY CONVENTIONS TO PROBE;\n"));
    TFbTransaction tr(&database.db());
    tr.setParams(true, false, false);
    // The insert gives no id, so a valid one coming back shows that the new table has its
    // generator and standard trigger.
    const qint64 id = value(tr, QStringLiteral("insert into probe (a, b) values (1, 2.5) returning id")).toLongLong();
    // The delete writes the history row. OLD_B can hold 2.5 just if both the log table and the
    // trigger that fills it know the added column.
    exec(tr, QStringLiteral("delete from probe"));
    const QList<QVariantList> r = rows(tr, QStringLiteral("select old_a, old_b, new_id from probe_logs where old_id = ?"), {id});
    ASSERT_EQ(1, r.size());
    EXPECT_EQ(1, r[0][0].toInt());
    EXPECT_EQ(2.5, r[0][1].toDouble());
    // The conventions of a table that has no ID are refused with the table's name.
    try {
        RunSqlScript(database.db(), QStringLiteral("CREATE TABLE NOID (A INTEGER);\nAPPLY CONVENTIONS TO NOID;"));
        // Reached when the script goes through without an exception; it records the failure and
        // leaves the test.
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("NOID"))) << qPrintable(e.message());
    }
}
