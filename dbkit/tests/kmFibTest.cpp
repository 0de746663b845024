#include "core/Variants.h"
#include "dbkit/FbError.h"
#include "dbkit/kmUIB.h"
#include "testkit/Printers.h"
#include "testkit/TempDatabase.h"

#include <QBuffer>
#include <gtest/gtest.h>

class KmFibTest : public DatabaseTest
{
protected:
    static void SetUpTestSuite()
    {
        DatabaseTest::SetUpTestSuite();
        FibExecSQL(QStringLiteral("create table fib_goods (id integer, name varchar(50), price numeric(15,4), data blob)"),
                   {}, &db());
        FibExecSQL(QStringLiteral("execute block as begin "
                                  "insert into fib_goods (id, name, price) values (1, 'Аспирин', 12.5); "
                                  "insert into fib_goods (id, name, price) values (2, 'Бинт', 3); "
                                  "insert into fib_goods (id, name, price) values (3, null, null); end"),
                   {}, &db());
        FibExecSQL(QStringLiteral("create procedure two_rows returns (a integer, b varchar(10)) as "
                                  "begin a = 1; b = 'one'; suspend; a = 2; b = 'two'; suspend; end"),
                   {}, &db());
    }
};

TEST_F(KmFibTest, ResultShapes)
{
    TFbDatabase* d = &db();
    const QString all = QStringLiteral("select id, name from fib_goods order by id");
    EXPECT_EQ(1, FIBQueryValue(all, {}, d).toInt());
    EXPECT_EQ(QVariantList({1, QString::fromUtf8("Аспирин")}), FIBQueryValues(all, {}, d));
    EXPECT_EQ(QVariantList({1, 2, 3}), FIBQueryValuesRows(all, {}, d));
    const QVariant whole = FIBQueryValues2D(all, {}, d);
    const QVariantList fields = whole.toList();
    ASSERT_EQ(2, fields.size());
    EXPECT_EQ(QVariantList({1, 2, 3}), fields[0].toList());
    const QVariantList names = fields[1].toList();
    ASSERT_EQ(3, names.size());
    EXPECT_EQ(QString::fromUtf8("Бинт"), names[1].toString());
    EXPECT_TRUE(VarIsNull(names[2]));
    // The UIB names are the same routines.
    EXPECT_EQ(QVariantList({1, QString::fromUtf8("one")}),
              UIBQueryValues(QStringLiteral("select * from two_rows"), QStringList(), {}, d));
}

TEST_F(KmFibTest, EmptyResults)
{
    TFbDatabase* d = &db();
    const QString none = QStringLiteral("select id from fib_goods where id < 0");
    EXPECT_TRUE(VarIsEmpty(FIBQueryValue(none, {}, d)));
    EXPECT_TRUE(FIBQueryValues(none, {}, d).isEmpty());
    EXPECT_TRUE(FIBQueryValuesRows(none, {}, d).isEmpty());
    EXPECT_TRUE(VarIsEmpty(FIBQueryValues2D(none, {}, d)));
    // No result columns / a RETURNING clause.
    EXPECT_TRUE(VarIsEmpty(FibExecSQL(QStringLiteral("update fib_goods set price = price where id = 1"), {}, d)));
    EXPECT_EQ(10, FibExecSQL(QStringLiteral("insert into fib_goods (id) values (10) returning id"), {}, d).toInt());
    FibExecSQL(QStringLiteral("delete from fib_goods where id = 10"), {}, d);
}

TEST_F(KmFibTest, CallerTransactionIsNeverEndedByTheRoutine)
{
    TFbTransaction tr(&db());
    FibSetTransactionParams(&tr, true, false, false);
    tr.start();
    FibExecSQLTr(QStringLiteral("insert into fib_goods (id) values (20)"), {}, &tr);
    EXPECT_TRUE(tr.inTransaction());
    EXPECT_THROW(FibExecSQLTr(QStringLiteral("insert into no_table values (1)"), {}, &tr), EFbError);
    EXPECT_TRUE(tr.inTransaction());
    EXPECT_EQ(1, FIBQueryValue(QStringLiteral("select count(*) from fib_goods where id = 20"), {}, &tr).toInt());
    tr.rollback();
    EXPECT_EQ(0, FIBQueryValue(QStringLiteral("select count(*) from fib_goods where id = 20"), {}, &db()).toInt());
}

TEST_F(KmFibTest, TransactionStartedByTheRoutineIsCommittedOrRolledBack)
{
    TFbTransaction tr(&db());
    FibSetTransactionParams(&tr, true, false, false);
    FibExecSQLTr(QStringLiteral("insert into fib_goods (id) values (21)"), {}, &tr);
    EXPECT_FALSE(tr.inTransaction());
    EXPECT_EQ(1, FIBQueryValue(QStringLiteral("select count(*) from fib_goods where id = 21"), {}, &db()).toInt());
    // The second statement of a block fails: the first one's work goes too.
    EXPECT_THROW(FibExecSQLTr(QStringLiteral("execute block as begin insert into fib_goods (id) values (22); "
                                             "insert into fib_goods (id) values ('x'); end"), {}, &tr),
                 EFbError);
    EXPECT_FALSE(tr.inTransaction());
    EXPECT_EQ(0, FIBQueryValue(QStringLiteral("select count(*) from fib_goods where id = 22"), {}, &db()).toInt());
    FibExecSQL(QStringLiteral("delete from fib_goods where id = 21"), {}, &db());
}

TEST_F(KmFibTest, ParameterFilling)
{
    TFbTransaction tr(&db());
    TFbQuery q(&tr);
    q.setSQL(QStringLiteral("select cast(:a as integer), cast(:b as integer) from rdb$database"));
    // Positional: extra values are ignored.
    FibSetParamValues(&q, {}, {1, 2, 3});
    q.execute();
    EXPECT_EQ(QVariantList({1, 2}), q.row());
    // Fewer values: the rest keep theirs.
    FibSetParamValues(&q, {}, {5});
    q.execute();
    EXPECT_EQ(QVariantList({5, 2}), q.row());
    // A name the statement lacks is skipped.
    FibSetParamValues(&q, {"B", "zzz"}, {7, 8});
    q.execute();
    EXPECT_EQ(QVariantList({5, 7}), q.row());
    // A length mismatch fails before anything is assigned.
    try {
        FibSetParamValues(&q, {"a", "b"}, {9});
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(QStringLiteral("Несоответствия размера массивов параметров в kmFIB.SetParamValues"), e.message());
    }
    try {
        UIBSetParamValues(&q, {"a"}, {1, 2});
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(QStringLiteral("Несоответствия размера массивов параметров в kmUIB.SetParamValues"), e.message());
    }
    EXPECT_EQ(5, q.param(0).toInt());
    // A pointer that is no stream is refused.
    try {
        FibSetParamValues(&q, {}, {QVariant::fromValue<QObject*>(&q)});
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(QStringLiteral("Параметр под номером 0 не распознан"), e.message());
    }
}

TEST_F(KmFibTest, StreamValueFillsTheBlobOfItsPosition)
{
    QByteArray bytes("blob\x01\x02", 6);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    UIBExecSQL(QStringLiteral("update fib_goods set data = ? where id = ?"),
               {QVariant::fromValue<QBuffer*>(&buffer), 2}, &db());
    EXPECT_EQ(bytes, UIBQueryValue(QStringLiteral("select data from fib_goods where id = 2"), &db()).toByteArray());
}

TEST_F(KmFibTest, CreationRoutinesAndOwnership)
{
    QObject owner;
    TFbQuery* q = FibCreateQuery(&owner, &db(), true, false);
    ASSERT_NE(nullptr, q->transaction());
    EXPECT_EQ(q, q->transaction()->parent());
    EXPECT_TRUE(q->transaction()->isWrite());
    EXPECT_FALSE(q->transaction()->isWait());
    EXPECT_EQ(&db(), FibGetDatabase(q));
    TFbTransaction* tr = UIBCreateTransaction(&owner, &db(), false, true);
    EXPECT_TRUE(tr->isSnapshot());
    TFbQuery* onTr = FibCreateQuery(tr, true, false);
    EXPECT_EQ(tr, onTr->transaction());
    EXPECT_EQ(&db(), FibGetDatabase(onTr));
    EXPECT_EQ(nullptr, FibGetDatabase(&owner));
}

TEST_F(KmFibTest, TablesAndProcedures)
{
    EXPECT_TRUE(FibTableExists(&db(), QStringLiteral("Fib_Goods")));
    EXPECT_FALSE(FibTableExists(&db(), QStringLiteral("RDB$RELATIONS")));
    EXPECT_TRUE(FibTableExists(&db(), QStringLiteral("rdb$relations"), true));
    EXPECT_FALSE(UIBTableExists(&db(), QStringLiteral("nothing")));
    EXPECT_TRUE(FibIsProcedure(&db(), QStringLiteral("two_rows")));
    EXPECT_FALSE(UIBIsProcedure(&db(), QStringLiteral("fib_goods")));
}

TEST_F(KmFibTest, ContextVariables)
{
    auto other = database().connect();
    TFbDatabase* d = other.get();
    UIBSetContextVariable(d, csSession, QStringLiteral("ID_DB_USERS"), QStringLiteral("42"));
    EXPECT_EQ(QStringLiteral("42"), UIBGetContextVariable(d, csSession, QStringLiteral("ID_DB_USERS")).toString());
    EXPECT_EQ(QStringLiteral("42"), FibGetContextParams(d, csSession, QStringLiteral("ID_DB_USERS")).toString());
    // Another attachment has its own session.
    EXPECT_TRUE(VarIsNull(UIBGetContextVariable(&db(), csSession, QStringLiteral("ID_DB_USERS"))));
    // An empty value removes the variable.
    UIBSetContextVariable(d, csSession, QStringLiteral("ID_DB_USERS"), QString());
    EXPECT_TRUE(VarIsNull(UIBGetContextVariable(d, csSession, QStringLiteral("ID_DB_USERS"))));
    // A transaction's variables live in that transaction.
    TFbTransaction tr(d);
    tr.start();
    UIBSetContextVariable(&tr, csTransaction, QStringLiteral("STID"), QStringLiteral("7"));
    EXPECT_EQ(QStringLiteral("7"), UIBGetContextVariable(&tr, csTransaction, QStringLiteral("STID")).toString());
    TFbQuery q(&tr);
    EXPECT_EQ(QStringLiteral("7"), UIBGetContextVariable(&q, csTransaction, QStringLiteral("STID")).toString());
    EXPECT_EQ(QStringLiteral("USER_TRANSACTION"), ContextSpaceName(csTransaction));
    tr.rollback();
    // Missing components.
    EXPECT_TRUE(VarIsEmpty(UIBGetContextVariable(nullptr, csSession, QStringLiteral("X"))));
    TFbQuery loose;
    EXPECT_THROW(UIBGetContextVariable(&loose, csSession, QStringLiteral("X")), Exception);
    try {
        FibGetContextParams(&loose, csSession, QStringLiteral("X"));
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(QStringLiteral("Не указана база данных или транзакция в переданном параметре типа TFibQuery "
                                 "в процедуре GetContextParams"),
                  e.message());
    }
    QObject stranger;
    EXPECT_THROW(FibSetContextParams(&stranger, csSession, QStringLiteral("X"), QStringLiteral("1")), Exception);
}

TEST_F(KmFibTest, AttachmentsAreCountedAndDropped)
{
    auto mine = database().connect();
    auto other = database().connect();
    EXPECT_EQ(QStringLiteral(" and MON$SYSTEM_FLAG<>1"), FibMonitoringFilter(mine.get()));
    const int before = FibGetOtherConnectionsCount(mine.get());
    EXPECT_GE(before, 2);  // the suite's and the other
    // A list without the own id leaves the own connection working.
    FibFreeConnections(mine.get(), QList<qint64>{other->attachmentId()});
    EXPECT_TRUE(mine->connected());
    EXPECT_EQ(before - 1, FibGetOtherConnectionsCount(mine.get()));
    try {
        FIBQueryValue(QStringLiteral("select 1 from rdb$database"), {}, other.get());
        FAIL() << "the dropped attachment still works";
    } catch (const EFbError& e) {
        EXPECT_TRUE(e.message().toUpper().contains(QStringLiteral("CONNECTION SHUTDOWN"))) << qPrintable(e.message());
        EXPECT_TRUE(e.isConnectionLost());
    }
    // A list with the own id leaves the own connection not connected.
    FibFreeConnections(mine.get(), QList<qint64>{mine->attachmentId()});
    EXPECT_FALSE(mine->connected());
    EXPECT_THROW(FibFreeConnections(&db(), QList<qint64>()), Exception);
}

TEST(FibSelectText, FieldExpressionsAndFilters)
{
    struct Case { const char* sql; const char* expression; const char* expected; };
    const Case cases[] = {
        {"select g.NAME as NAME, g.ID from GOODS g", "[NAME] like 'A%'", "(g.NAME) like 'A%'"},
        {"select ID, NAME from GOODS g", "[ID] = 5", "(g.ID) = 5"},
        {"select ID, NAME from GOODS", "[id] = 5 and [Name] is null", "(GOODS.ID) = 5 and (GOODS.NAME) is null"},
        {"select first 10 skip 2 distinct g.id, coalesce(p.price, 0) price from goods g "
         "left join prices p on p.id_goods = g.id",
         "[PRICE] > 0", "(coalesce(p.price, 0)) > 0"},
        {"select g.id, (select max(x.d) from x where x.a in (1, 2)) as LASTD from goods as g where g.id > 0",
         "[LASTD] is not null", "((select max(x.d) from x where x.a in (1, 2))) is not null"},
        {"select * from get_balances(:id, null) b", "[BALANCE] > 0", "(b.BALANCE) > 0"},
        {"select * from goods", "[CODE] = '1'", "(goods.CODE) = '1'"},
        {"update goods set x = 1", "[A] = 1", "(A) = 1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QString::fromUtf8(c.expected),
                  FibExpandFieldNames(QString::fromUtf8(c.sql), QString::fromUtf8(c.expression)))
            << c.sql;
    }
    EXPECT_EQ(QStringLiteral("g.NAME"),
              FibGetFieldExpression(QStringLiteral("select g.NAME as NAME, g.ID from GOODS g"), QStringLiteral("name")));
    EXPECT_EQ(QString(), FibGetFieldExpression(QStringLiteral("select a || b from t"), QStringLiteral("b")));
    EXPECT_EQ(QStringLiteral("a || b"), FibGetFieldExpression(QStringLiteral("select a || b ab from t"), QStringLiteral("AB")));
    EXPECT_EQ(QStringLiteral("case when a = 1 then 'x' end"),
              FibGetFieldExpression(QStringLiteral("select case when a = 1 then 'x' end as K, id from t"), QStringLiteral("k")));
}

TEST_F(KmFibTest, TableColumnsAndTheirTypes)
{
    FibExecSQL(QStringLiteral("create table meta_t (v varchar(50), n numeric(15,2), n9 numeric(9,2), ts timestamp, "
                              "b blob sub_type text, d double precision, f float, i integer, s smallint, bi bigint)"),
               {}, &db());
    FibExecSQL(QStringLiteral("create view meta_v as select v, i from meta_t"), {}, &db());
    struct Case { const char* field; TFieldType type; const char* sql; };
    const Case cases[] = {
        {"V", ftString, "varchar(50)"}, {"N", ftFloat, "double precision"}, {"N9", ftFloat, "double precision"},
        {"TS", ftTimeStamp, "TIMESTAMP"}, {"B", ftBlob, "BLOB"}, {"D", ftFloat, "double precision"},
        {"F", ftFloat, "double precision"}, {"I", ftInteger, "integer"}, {"S", ftSmallint, "smallint"},
        {"BI", ftLargeint, "bigint"},
    };
    const TableFieldARR fields = FibGetFields(&db(), QStringLiteral("meta_t"));
    ASSERT_EQ(10, fields.size());
    for (const Case& c : cases) {
        TableFieldREC f;
        FindTableField(fields, QString::fromLatin1(c.field).toLower(), f);
        EXPECT_EQ(QString::fromLatin1(c.field), f.FieldName);
        EXPECT_EQ(c.type, f.DataType) << c.field;
        EXPECT_EQ(QString::fromLatin1(c.sql), f.DataTypeName) << c.field;
        EXPECT_EQ(QStringLiteral("META_T"), f.TableName);
    }
    TableFieldREC n, v;
    FindTableField(fields, QStringLiteral("N"), n);
    FindTableField(fields, QStringLiteral("V"), v);
    EXPECT_EQ(QStringLiteral("INT64"), n.TypeName);
    EXPECT_EQ(50, v.CharacterLength);
    EXPECT_EQ(2, UIBGetFields(&db(), QStringLiteral("META_V")).size());
    EXPECT_TRUE(FibGetFields(&db(), QStringLiteral("no_such")).isEmpty());
    EXPECT_TRUE(FibGetField(&db(), QStringLiteral("meta_t"), QStringLiteral("nope")).FieldName.isEmpty());
    EXPECT_EQ(QStringLiteral("I"), UIBGetField(&db(), QStringLiteral("meta_t"), QStringLiteral("i")).FieldName);
}

TEST_F(KmFibTest, ProcedureParametersAndSelectLists)
{
    const ProcParamsARR out = FibGetProcParameters(&db(), QStringLiteral("two_rows"), false);
    ASSERT_EQ(2, out.size());
    EXPECT_EQ(QStringLiteral("A"), out[0].Name);
    EXPECT_EQ(ftInteger, out[0].DataType);
    EXPECT_EQ(QStringLiteral("varchar(10)"), out[1].DataTypeName);
    EXPECT_TRUE(FibGetProcParameters(&db(), QStringLiteral("two_rows"), true).isEmpty());

    FibExecSQL(QStringLiteral("create table sel_t (id integer, name varchar(10))"), {}, &db());
    EXPECT_EQ(QStringLiteral("G.ID AS ID_G,G.NAME AS NAME_G"),
              FibGetFieldsSQL(&db(), QStringLiteral("SEL_T"), {}, {}, QStringLiteral("g"), QStringLiteral("g"), false));
    EXPECT_EQ(QStringLiteral("T.A AS A_T,T.B AS B_T"),
              UIBGetFieldsSQL(&db(), QStringLiteral("two_rows"), {}, {}, QStringLiteral("t"), QString(), false));
    // A destination alias beginning with a digit gives no aliases.
    EXPECT_EQ(QStringLiteral("SEL_T.ID,SEL_T.NAME"),
              FibGetFieldsSQL(&db(), QStringLiteral("sel_t"), {}, {}, QString(), QStringLiteral("1x"), false));
    // Include and exclude lists; an alias longer than 31 characters is cut before quoting.
    EXPECT_EQ(QStringLiteral("S.\"NAME\" AS \"NAME_ABCDEFGHIJKLMNOPQRSTUVWXYZ\""),
              FibGetFieldsSQL(&db(), QStringLiteral("sel_t"), {QStringLiteral("name"), QStringLiteral("id")},
                              {QStringLiteral("ID")}, QStringLiteral("s"), QStringLiteral("abcdefghijklmnopqrstuvwxyz0123"), true));
    EXPECT_THROW(FibGetFieldsSQL(&db(), QString(), {}, {}, QString(), QString(), false), Exception);
}
