/*
 * Checks how an SQL script is cut into statements and run, how the numbered scripts bring a
 * database to the newest schema, and how the service tables built that way behave. The splitting
 * needs no database. The Schema tests each make a database file in a temporary directory, run
 * scripts on it and read the result back through a transaction opened afterwards, mostly from
 * Firebird's system tables. The last tests work on the database of their fixture, which already
 * has the schema.
 */
#include "dbkit/FbError.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbSchema.h"
#include "testkit/Printers.h"
#include "testkit/TempDatabase.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(SplitSqlScript, KeepsStringsCommentsAndTerminators)
{
    // Semicolons stand in a string, in both kinds of comment and in a procedure body, and none of
    // them may end a statement. The SET TERM lines only switch the terminator and the blank tail
    // is no statement, which leaves four.
    const QString script = QStringLiteral(
        "create table a (s varchar(10) default ';');\n"
        "-- a comment; with a semicolon\n"
        "/* block; comment */ insert into a values ('x;y');\n"
        "SET TERM ^ ;\n"
        "create procedure p as begin exit; end^\n"
        "SET TERM ; ^\n"
        "commit;\n"
        "  \n");
    const QStringList statements = SplitSqlScript(script);
    ASSERT_EQ(4, statements.size());
    EXPECT_EQ(QStringLiteral("create table a (s varchar(10) default ';')"), statements[0]);
    // Only the end is compared, so the test does not settle whether the comments before the insert
    // stay in the statement.
    EXPECT_TRUE(statements[1].endsWith(QStringLiteral("insert into a values ('x;y')")));
    EXPECT_EQ(QStringLiteral("create procedure p as begin exit; end"), statements[2]);
    EXPECT_EQ(QStringLiteral("commit"), statements[3]);
}

TEST(Schema, BuiltOnEmptyDatabaseAndRerunIsNoOp)
{
    QTemporaryDir dir;
    TFbDatabase db;
    db.setDatabaseName(dir.filePath(QStringLiteral("new.fdb")));
    CreateDatabase(db, {8192, QStringLiteral("WIN1251"), false});
    // Without this the comparison below could also hold with no scripts at all, as 0 equal to 0.
    EXPECT_GT(SchemaVersionMax(), 0);
    EXPECT_EQ(SchemaVersionMax(), DatabaseSchemaVersion(db));
    EXPECT_EQ(0, UpgradeSchema(db));
    EXPECT_EQ(SchemaVersionMax(), DatabaseSchemaVersion(db));

    TFbTransaction tr(&db);
    TFbQuery q(&tr);
    q.setSQL(QStringLiteral("select rdb$character_set_name from rdb$database"));
    q.execute();
    EXPECT_EQ(QStringLiteral("WIN1251"), q.value(0).toString().trimmed());
    for (const char* table : {"LOCKERS", "DB_VARS", "INI", "TEMP_IDS", "DB_FILES", "DB_GENERATORS"}) {
        q.setSQL(QStringLiteral("select count(*) from rdb$relations where rdb$relation_name = :n"));
        // Firebird stores unquoted names in upper case, so the table names are given that way.
        q.setParam(0, QString::fromLatin1(table));
        q.execute();
        EXPECT_EQ(1, q.value(0).toInt()) << table;
    }
}

TEST(Schema, FailingStatementIsNamedAndEarlierDdlStays)
{
    QTemporaryDir dir;
    TFbDatabase db;
    db.setDatabaseName(dir.filePath(QStringLiteral("bad.fdb")));
    // Makes an empty database, without the schema scripts that CreateDatabase runs in the test
    // above, so t1 is free to use.
    db.createDatabase({8192, QStringLiteral("WIN1251"), false});
    try {
        RunSqlScript(db, QStringLiteral("create table t1 (id integer);\ncreate table t1 (id integer);"));
        FAIL() << "no error";
    } catch (const EFbError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("create table t1"))) << qPrintable(e.message());
    }
    // The first statement was committed on its own.
    TFbTransaction tr(&db);
    TFbQuery q(&tr);
    // The query itself would fail if t1 were gone; the count of 0 only says that the table is
    // empty.
    q.setSQL(QStringLiteral("select count(*) from t1"));
    q.execute();
    EXPECT_EQ(0, q.value(0).toInt());
}

TEST(Schema, GuardedDdlRunsOnceAndSkipsWhatExists)
{
    QTemporaryDir dir;
    TFbDatabase db;
    db.setDatabaseName(dir.filePath(QStringLiteral("guarded.fdb")));
    db.createDatabase({8192, QStringLiteral("WIN1251"), false});
    // The second half repeats the first, also inside one transaction with AUTODDL off.
    const QString script = QStringLiteral(
        "create table if not exists t1 (id integer);\n"
        "alter table t1 add if not exists name varchar(10);\n"
        "alter table T1 add   if not exists \"Mixed\" integer;\n"
        "create unique index if not exists t1_name on t1 (name);\n"
        "create descending index if not exists t1_id on t1 (id);\n"
        "create sequence if not exists gen_t1;\n"
        "create generator if not exists gen_t1;\n");
    RunSqlScript(db, script);
    RunSqlScript(db, script);
    // The column a is added twice with nothing committed in between, so the second guard has to
    // see a change made by its own open transaction.
    RunSqlScript(db, QStringLiteral("SET AUTODDL OFF;\n") + script + QStringLiteral("create table if not exists t2 (id integer);\n"
                                                                                     "alter table t2 add if not exists a integer;\n"
                                                                                     "alter table t2 add if not exists a integer;\n"));

    TFbTransaction tr(&db);
    TFbQuery q(&tr);
    q.setSQL(QStringLiteral("select list(trim(rdb$field_name), ',') from rdb$relation_fields "
                            "where rdb$relation_name = :t"));
    q.setParam(0, QStringLiteral("T1"));
    q.execute();
    // Unquoted names come back in upper case while the quoted "Mixed" keeps its case. Each column
    // is listed once after three runs.
    EXPECT_EQ(QStringLiteral("ID,NAME,Mixed"), q.value(0).toString());
    q.setParam(0, QStringLiteral("T2"));
    q.execute();
    EXPECT_EQ(QStringLiteral("ID,A"), q.value(0).toString());
    q.setSQL(QStringLiteral("select count(*) from rdb$indices where rdb$index_name in ('T1_NAME', 'T1_ID')"));
    q.execute();
    EXPECT_EQ(2, q.value(0).toInt());
    // An unguarded statement still fails on an existing object.
    EXPECT_THROW(RunSqlScript(db, QStringLiteral("create table t1 (id integer);")), EFbError);
}

class ServiceTablesTest : public DatabaseTest {};

TEST_F(ServiceTablesTest, OrdinaryTableConventions)
{
    TFbTransaction tr(&db());
    tr.setParams(true, false, false);
    TFbQuery q(&tr);
    // The statement gives only three fields; the four returned ones are filled by the database.
    q.setSQL(QStringLiteral("insert into ini (fsection, ident, fvalue) values ('S', 'K', :v) returning id, stid, sid, regdt"));
    q.setParam(0, QString::fromUtf8("значение"));
    q.execute();
    const qint64 id = q.value(0).toLongLong();
    EXPECT_EQ(0, id % 1000);  // a global id of storage 0 among 1000
    EXPECT_EQ(0, q.value(1).toInt());
    EXPECT_GT(q.value(2).toLongLong(), 0);
    EXPECT_TRUE(q.value(3).toDateTime().isValid());
    q.setSQL(QStringLiteral("update ini set fvalue = 'new' where id = :id"));
    q.setParam(0, id);
    q.execute();
    // Nothing here writes to ini_logs, so the row found must come from the update itself: it keeps
    // the value from before the change and the id of the row.
    q.setSQL(QStringLiteral("select old_fvalue, new_id from ini_logs where old_id = :id"));
    q.setParam(0, id);
    q.execute();
    ASSERT_FALSE(q.eof());
    EXPECT_EQ(QString::fromUtf8("значение"), q.value(0).toString());
    EXPECT_EQ(id, q.value(1).toLongLong());
    tr.rollback();
}

TEST_F(ServiceTablesTest, TempIdsArePrivateToTheTransaction)
{
    TFbTransaction tr1(&db());
    tr1.setParams(true, false, false);
    TFbQuery q1(&tr1);
    q1.setSQL(QStringLiteral("insert into temp_ids (id, tagvalue) values (:id, 'T')"));
    for (int i = 1; i <= 3; ++i) {
        q1.setParam(0, i);
        q1.execute();
    }
    // A second connection to the same database. It is declared before tr2 and q2, so it outlives
    // both.
    auto other = database().connect();
    TFbTransaction tr2(other.get());
    TFbQuery q2(&tr2);
    q2.setSQL(QStringLiteral("select count(*) from temp_ids where tagvalue = 'T'"));
    q2.execute();
    // An ordinary table would give 0 here as well, since the rows of tr1 are not committed. It is
    // the last check that tells the difference.
    EXPECT_EQ(0, q2.value(0).toInt());
    q1.setSQL(QStringLiteral("select count(*) from temp_ids where tagvalue = 'T'"));
    q1.execute();
    EXPECT_EQ(3, q1.value(0).toInt());
    tr1.commit();
    // The same count again after the commit: an ordinary table would now give 3, while temp_ids
    // loses its rows when the transaction ends.
    q1.execute();
    EXPECT_EQ(0, q1.value(0).toInt());
}
