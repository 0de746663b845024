#include "core/Currency.h"
#include "core/Variants.h"
#include "dbkit/FbDataSet.h"
#include "dbkit/FbError.h"
#include "dbkit/kmDBUnify.h"
#include "dbkit/kmUIB.h"
#include "platform/dataset/ClientDataSet.h"
#include "testkit/Printers.h"
#include "testkit/TempDatabase.h"

#include <gtest/gtest.h>

class FbDataSetTest : public DatabaseTest
{
protected:
    static void SetUpTestSuite()
    {
        DatabaseTest::SetUpTestSuite();
        FibExecSQL(QStringLiteral("create table rows_t (id integer, big bigint, n2 numeric(18,2), n6 numeric(18,6), "
                                  "n9 numeric(9,2), dbl double precision, name varchar(40), ch char(3), d date, "
                                  "ts timestamp, memo blob sub_type text, bin blob sub_type 0, flag boolean)"),
                   {}, &db());
        FibExecSQL(QStringLiteral(
                       "execute block as declare i integer = 1; begin while (i <= 2500) do begin "
                       "insert into rows_t values (:i, :i * 1000000000, :i * 0.25, :i * 0.000001, -:i * 0.125, :i / 3.0, "
                       "'Строка ' || :i, 'ab', date '2024-03-01' + :i, timestamp '2024-03-01 10:20:30.5', "
                       "'текст ' || :i, x'00FF', :i > 1); i = i + 1; end end"),
                   {}, &db());
    }
};

TEST_F(FbDataSetTest, FetchesOnDemandIntoTypedFields)
{
    TFbTransaction tr(&db());
    TFbDataSet ds(&tr);
    ds.SetSQL(QStringLiteral("select * from rows_t where id >= :from order by id"));
    ds.Query()->setParam(QStringLiteral("from"), 1);
    ds.Open();
    EXPECT_EQ(1000, ds.RecordCount());  // the first block only
    EXPECT_EQ(ftInteger, ds.FieldByName(QStringLiteral("ID"))->DataType());
    EXPECT_EQ(ftLargeint, ds.FieldByName(QStringLiteral("BIG"))->DataType());
    EXPECT_EQ(ftBCD, ds.FieldByName(QStringLiteral("N2"))->DataType());
    EXPECT_EQ(ftFloat, ds.FieldByName(QStringLiteral("N6"))->DataType());
    EXPECT_EQ(ftBCD, ds.FieldByName(QStringLiteral("N9"))->DataType());
    EXPECT_EQ(ftString, ds.FieldByName(QStringLiteral("NAME"))->DataType());
    EXPECT_EQ(40, ds.FieldByName(QStringLiteral("NAME"))->Size());
    EXPECT_EQ(ftMemo, ds.FieldByName(QStringLiteral("MEMO"))->DataType());
    EXPECT_EQ(ftBlob, ds.FieldByName(QStringLiteral("BIN"))->DataType());
    EXPECT_EQ(ftDateTime, ds.FieldByName(QStringLiteral("TS"))->DataType());

    EXPECT_EQ(1, ds.FieldByName(QStringLiteral("ID"))->AsInteger());
    EXPECT_EQ(Q_INT64_C(1000000000), ds.FieldByName(QStringLiteral("BIG"))->AsLargeInt());
    EXPECT_EQ(Currency::fromRaw(2500), ds.FieldByName(QStringLiteral("N2"))->AsCurrency());
    EXPECT_DOUBLE_EQ(0.000001, ds.FieldByName(QStringLiteral("N6"))->AsFloat());
    EXPECT_EQ(Currency::fromRaw(-1300), ds.FieldByName(QStringLiteral("N9"))->AsCurrency());
    EXPECT_EQ(QString::fromUtf8("Строка 1"), ds.FieldByName(QStringLiteral("NAME"))->AsString());
    EXPECT_EQ(QStringLiteral("ab "), ds.FieldByName(QStringLiteral("CH"))->AsString());
    EXPECT_EQ(QDate(2024, 3, 2), ds.FieldByName(QStringLiteral("D"))->AsDateTime().date());
    EXPECT_EQ(QDateTime(QDate(2024, 3, 1), QTime(10, 20, 30, 500)), ds.FieldByName(QStringLiteral("TS"))->AsDateTime());
    EXPECT_EQ(QString::fromUtf8("текст 1"), ds.FieldByName(QStringLiteral("MEMO"))->AsString());
    EXPECT_EQ(QByteArray("\x00\xff", 2), ds.FieldByName(QStringLiteral("BIN"))->AsBytes());
    EXPECT_FALSE(ds.FieldByName(QStringLiteral("FLAG"))->AsBoolean());

    ds.Last();
    EXPECT_EQ(2500, ds.RecordCount());
    EXPECT_EQ(2500, ds.FieldByName(QStringLiteral("ID"))->AsInteger());
    ds.Close();
    EXPECT_TRUE(tr.inTransaction());  // closing keeps the transaction
}

TEST_F(FbDataSetTest, EndingTheTransactionFetchesTheRestFirst)
{
    TFbTransaction tr(&db());
    TFbDataSet ds(&tr);
    ds.SetSQL(QStringLiteral("select id from rows_t"));
    ds.Open();
    EXPECT_EQ(1000, ds.RecordCount());
    tr.commit();
    EXPECT_TRUE(ds.Active());
    EXPECT_EQ(2500, ds.RecordCount());
    ds.Last();
    EXPECT_FALSE(ds.Eof() && ds.IsEmpty());
}

TEST_F(FbDataSetTest, EmptyResultHasFieldsAndNoRecords)
{
    TFbDataSet ds(FibCreateTransaction(nullptr, &db(), false, false));
    ds.Transaction()->setParent(&ds);
    ds.SetSQL(QStringLiteral("select id, name from rows_t where id < 0"));
    ds.Open();
    EXPECT_TRUE(ds.IsEmpty());
    EXPECT_EQ(2, ds.FieldCount());
}

TEST_F(FbDataSetTest, ReadQueryMapsColumnsAsTheCopyRoutineSays)
{
    TClientDataSet cds;
    int scrolls = 0;
    cds.AfterScroll = [&](TDataSet*) { ++scrolls; };
    FIBReadQuery(&cds, QStringLiteral("select id, big, n2, n6, n9, name, ts, memo from rows_t where id <= :n order by id"),
                 {QStringLiteral("n")}, {300}, &db());
    EXPECT_EQ(1, scrolls);
    EXPECT_EQ(300, cds.RecordCount());
    EXPECT_EQ(ftInteger, cds.FieldByName(QStringLiteral("ID"))->DataType());
    EXPECT_EQ(ftFloat, cds.FieldByName(QStringLiteral("BIG"))->DataType());
    EXPECT_EQ(ftBCD, cds.FieldByName(QStringLiteral("N2"))->DataType());
    EXPECT_EQ(2, cds.FieldByName(QStringLiteral("N2"))->Size());
    EXPECT_EQ(ftFloat, cds.FieldByName(QStringLiteral("N6"))->DataType());
    EXPECT_EQ(ftFloat, cds.FieldByName(QStringLiteral("N9"))->DataType());
    EXPECT_EQ(ftDateTime, cds.FieldByName(QStringLiteral("TS"))->DataType());
    EXPECT_EQ(ftMemo, cds.FieldByName(QStringLiteral("MEMO"))->DataType());
    EXPECT_EQ(1, cds.RecNo());
    EXPECT_EQ(1e9, cds.FieldByName(QStringLiteral("BIG"))->AsFloat());
    EXPECT_EQ(-0.13, cds.FieldByName(QStringLiteral("N9"))->AsFloat());

    // No rows: the structure stays, without records.
    FIBReadQuery(&cds, QStringLiteral("select id, name from rows_t where id < 0"), {}, &db());
    EXPECT_TRUE(cds.Active());
    EXPECT_EQ(2, cds.FieldCount());
    EXPECT_TRUE(cds.IsEmpty());

    // The UIB form keeps the dataset's own types.
    UIBReadQuery(&cds, QStringLiteral("select big, n2 from rows_t where id = :id"), {QStringLiteral("id")}, {7}, &db());
    EXPECT_EQ(ftLargeint, cds.FieldByName(QStringLiteral("BIG"))->DataType());
    EXPECT_EQ(Q_INT64_C(7000000000), cds.FieldByName(QStringLiteral("BIG"))->AsLargeInt());
    EXPECT_EQ(Currency::fromRaw(17500), cds.FieldByName(QStringLiteral("N2"))->AsCurrency());
}

TEST_F(FbDataSetTest, UnifiedOperationsOnADataSet)
{
    TFbTransaction tr(&db());
    tr.setParams(true, false, false);
    TFbDataSet ds(&tr);
    TDBUnify::SetSQL(&ds, QStringLiteral("update rows_t set name = :name where id = 1"));
    EXPECT_TRUE(VarIsEmpty(TDBUnify::ExecSQL(&ds, {QStringLiteral("name")}, {QStringLiteral("x")})));
    EXPECT_FALSE(ds.Active());
    EXPECT_EQ(&tr, TDBUnify::GetTransaction(&ds));
    EXPECT_EQ(QStringLiteral("x"), UIBQueryValue(QStringLiteral("select name from rows_t where id = 1"), {}, &tr).toString());
    TDBUnify::Rollback(&ds);
    EXPECT_TRUE(TDBUnify::LockParam(&ds, QStringLiteral("dataset owner")));
    TDBUnify::UnLockparam(&ds, QStringLiteral("dataset owner"), true);
}

TEST_F(FbDataSetTest, PreparedDataSetsShareTheirTransaction)
{
    TUIBPreparedDS cache(nullptr, &db());
    TFbDataSet* a = cache.Get(QStringLiteral("select id from rows_t where id = :id"));
    EXPECT_EQ(a, cache.Get(QStringLiteral("select id from rows_t where id = :id")));
    cache.Transaction()->ensureStarted();
    a->Query()->setParam(0, 5);
    a->Open();
    EXPECT_EQ(5, a->Fields(0)->AsInteger());
    a->Close();
    EXPECT_TRUE(cache.Transaction()->inTransaction());
}

TEST_F(FbDataSetTest, ManyRowsAtOnceArriveInOrderAndAFailureKeepsTheRowsBeforeIt)
{
    // Rows n = 1..25000 from a selectable block; with failAt, the row of that number fails. Many
    // rows at once come through a second thread: none may be lost or doubled where one request
    // ends and the next begins, and the rows before a failure stay, the cursor ending there.
    auto block = [](int failAt) {
        return QStringLiteral("execute block returns (n integer, name varchar(20), price numeric(15,2), "
                              "d date, flag boolean) as begin n = 1; while (n <= 25000) do begin "
                              "name = 'Строка ' || n; price = n * 0.25; d = date '2024-01-01' + n; "
                              "flag = mod(n, 3) = 0; if (n = %1) then n = n / 0; suspend; n = n + 1; end end")
            .arg(failAt);
    };
    TFbTransaction tr(&db());
    TFbDataSet ds(&tr);
    ds.SetSQL(block(0));
    ds.Open();
    EXPECT_EQ(1000, ds.RecordCount());
    ds.FetchMoreRows(12000);
    EXPECT_EQ(13000, ds.RecordCount());
    ds.FetchAll();
    ASSERT_EQ(25000, ds.RecordCount());
    EXPECT_FALSE(ds.CanFetchMore());
    TField* n = ds.FieldByName(QStringLiteral("N"));
    int expected = 1;
    for (ds.First(); !ds.Eof(); ds.Next(), ++expected) {
        ASSERT_EQ(expected, n->AsInteger());
        ASSERT_EQ(QStringLiteral("Строка %1").arg(expected), ds.FieldByName(QStringLiteral("NAME"))->AsString());
        ASSERT_EQ(Currency::fromRaw(qint64(expected) * 2500), ds.FieldByName(QStringLiteral("PRICE"))->AsCurrency());
        ASSERT_EQ(QDate(2024, 1, 1).addDays(expected), ds.FieldByName(QStringLiteral("D"))->AsDateTime().date());
        ASSERT_EQ(expected % 3 == 0, ds.FieldByName(QStringLiteral("FLAG"))->AsBoolean());
    }
    EXPECT_EQ(25001, expected);

    TFbDataSet failing(&tr);
    failing.SetSQL(block(20000));
    failing.Open();
    EXPECT_THROW(failing.FetchAll(), EFbError);
    EXPECT_EQ(19999, failing.RecordCount());
    EXPECT_FALSE(failing.CanFetchMore());   // a failed cursor has no more rows
    failing.Last();
    EXPECT_EQ(19999, failing.FieldByName(QStringLiteral("N"))->AsInteger());
}
