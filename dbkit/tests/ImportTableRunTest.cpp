/*
 * Runs a table import from an in-memory dataset into a Firebird table and checks the rows, the log
 * and the transaction state it leaves. The fixture creates the target table once, then before each
 * test empties it and builds a fresh source, transaction and parameter set that the test adjusts.
 * Rows are read back outside the import's transaction, so only committed work shows. A progress
 * object with its own connection records what is committed while the import is still running.
 */
#include "core/Progress.h"
#include "core/Variants.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/ImportTableRun.h"
#include "dbkit/kmFib.h"
#include "platform/dataset/ClientDataSet.h"
#include "testkit/Printers.h"
#include "testkit/TempDatabase.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace {

// At each record, before it is written: how many rows another attachment sees committed.
class TCommittedAtRecord : public IProgress
{
public:
    // Only a reference is kept, so the other connection must outlive this object.
    explicit TCommittedAtRecord(TFbDatabase& Other) : m_other(Other) {}
    QList<qint64> Seen;
    void setMax(qint64) override {}
    void setPosition(qint64) override
    {
        // One entry is added for each position report, so Seen lines up with the source records,
        // refused ones included.
        Seen << SelectRows(m_other, QStringLiteral("select count(*) from imp_goods")).value(0).value(0).toLongLong();
    }
    void setText(const QString&, const QString&) override {}
    bool stopRequested() override { return false; }

private:
    TFbDatabase& m_other;
};

} // namespace

class ImportTableRunTest : public DatabaseTest
{
protected:
    // The base class goes first because db() is needed to create the table. Remark is quoted there
    // and so keeps its mixed case, while the unquoted names are stored in upper case.
    static void SetUpTestSuite()
    {
        DatabaseTest::SetUpTestSuite();
        FibExecSQL(QStringLiteral("create table imp_goods (id integer not null primary key, name varchar(20), "
                                  "price numeric(15,2), \"Remark\" varchar(10))"),
                   {}, &db());
    }

    void SetUp() override
    {
        // The table is shared by all tests of the suite, so rows left by an earlier one must go
        // first.
        FibExecSQL(QStringLiteral("delete from imp_goods"), {}, &db());
        source = std::make_unique<TClientDataSet>();
        source->AddField(QStringLiteral("KOD"), ftInteger);
        source->AddField(QStringLiteral("NAIM"), ftString, 30);
        source->AddField(QStringLiteral("CENA"), ftFloat);
        source->AddField(QStringLiteral("PRIM"), ftString, 10);
        source->CreateDataSet();
        // The third record repeats key 2 and is refused by the primary key, so a full import ends
        // with four rows. The first name has a trailing space, which is stored trimmed, and the
        // second record carries nulls.
        for (const QVariantList& row : {QVariantList{1, QStringLiteral("Аспирин "), 12.5, QStringLiteral("а")},
                                        QVariantList{2, QStringLiteral("Бинт"), VarNull(), VarNull()},
                                        QVariantList{2, QStringLiteral("Повтор"), 1.0, QStringLiteral("в")},
                                        QVariantList{4, QStringLiteral("Вата"), 3.0, QStringLiteral("г")},
                                        QVariantList{5, QStringLiteral("Йод"), 7.25, QStringLiteral("д")}})
            source->AppendRecord(row);
        tr = std::make_unique<TFbTransaction>(&db());
        tr->setParams(true, false, false);
        params.Table = QStringLiteral("imp_goods");
        params.Tables = {QStringLiteral("IMP_GOODS"), QStringLiteral("DB_VARS")};
        // Pairs of source field and destination column. Destinations match in any letter case, so
        // remark finds the quoted Remark. CENA comes twice, first with no destination, and only
        // its later pair counts, which puts PRICE last in the insert.
        params.Fields = {{QStringLiteral("KOD"), QStringLiteral("ID")},
                         {QStringLiteral("NAIM"), QStringLiteral("name")},
                         {QStringLiteral("CENA"), QString()},
                         {QStringLiteral("PRIM"), QStringLiteral("remark")},
                         {QStringLiteral("CENA"), QStringLiteral("price")}};
    }

    // The price is cast so that it compares with plain doubles. The import's own uncommitted rows
    // are not visible here.
    QList<QVariantList> goods() { return SelectRows(db(), QStringLiteral("select id, name, cast(price as double precision), \"Remark\" from imp_goods order by id")); }

    std::unique_ptr<TClientDataSet> source;
    std::unique_ptr<TFbTransaction> tr;
    TImportTableParams params;
};

TEST_F(ImportTableRunTest, CommitsEveryNRowsAndSkipsARefusedRow)
{
    auto other = database().connect();
    TCommittedAtRecord watch(*other);
    params.AutoCommit = true;
    // With 2, record 1 is written and stays uncommitted while record 2 is reported, giving 0, 0.
    // Row 1 is then committed before row 2 is written, so records 3 and 4 see 1. Row 2 is
    // committed before row 4 is written, so record 5 sees 2.
    params.FlushCount = 2;
    TImportTableRun run(&db(), tr.get());
    ASSERT_EQ(TImportTableResult::Done, run.Run(*source, params, &watch));
    // A commit and a fresh transaction just before records 2 and 4 are written.
    EXPECT_EQ((QList<qint64>{0, 0, 1, 1, 2}), watch.Seen); // row 3 refused
    // The last rows are committed as well, and no transaction is left open.
    EXPECT_FALSE(tr->inTransaction());
    EXPECT_EQ((QList<QVariantList>{{1, QStringLiteral("Аспирин"), 12.5, QStringLiteral("а")},
                                   {2, QStringLiteral("Бинт"), VarNull(), VarNull()},
                                   {4, QStringLiteral("Вата"), 3.0, QStringLiteral("г")},
                                   {5, QStringLiteral("Йод"), 7.25, QStringLiteral("д")}}),
              goods());
    // Quoted names; a later row of the same source field replaced the earlier one.
    EXPECT_EQ(QStringLiteral("insert into \"IMP_GOODS\" (\n\"ID\"\n,\n\"NAME\"\n,\n\"Remark\"\n,\n\"PRICE\"\n) values "
                             "(\n:P1\n,\n:P2\n,\n:P3\n,\n:P4\n)"),
              run.InsertSQL);
    // Eight lines: the start, the insert statement, one for each of the five records, and one
    // error line after the refused third record.
    ASSERT_EQ(8, run.Log.size()) << run.Log.join(u'\n').toStdString();
    EXPECT_TRUE(run.Log[0].endsWith(QStringLiteral(" : Старт")));
    EXPECT_TRUE(run.Log[1].endsWith(QStringLiteral(" : insert into \"IMP_GOODS\" ( \"ID\" , \"NAME\" , \"Remark\" , "
                                                   "\"PRICE\" ) values ( :P1 , :P2 , :P3 , :P4 )")));
    // The log shows the source value, trailing space included, not the trimmed one that is stored.
    // The match stops at 12, so the way the fraction is written does not matter.
    EXPECT_TRUE(run.Log[2].contains(QStringLiteral(" : 1 - (1,Аспирин ,а,12"))) << run.Log[2].toStdString();
    EXPECT_TRUE(run.Log[2].endsWith(QStringLiteral(")  -Ок"))) << run.Log[2].toStdString();
    EXPECT_TRUE(run.Log[3].endsWith(QStringLiteral(" : 2 - (2,Бинт,,)  -Ок"))) << run.Log[3].toStdString();
    // A refused record's line has no success mark; the error follows on a line of its own.
    EXPECT_TRUE(run.Log[4].endsWith(QStringLiteral(" : 3 - (2,Повтор,в,1)"))) << run.Log[4].toStdString();
    EXPECT_TRUE(run.Log[5].contains(QStringLiteral(" : ERROR: "))) << run.Log[5].toStdString();
    EXPECT_TRUE(run.Log[7].endsWith(QStringLiteral("  -Ок")));
}

TEST_F(ImportTableRunTest, CountZeroBecomesOneAndCommitsBeforeEveryRecord)
{
    auto other = database().connect();
    TCommittedAtRecord watch(*other);
    params.AutoCommit = true;
    params.FlushCount = 0;
    TImportTableRun run(&db(), tr.get());
    ASSERT_EQ(TImportTableResult::Done, run.Run(*source, params, &watch));
    // Run corrects the count in the caller's own parameters, so the change is visible here.
    EXPECT_EQ(1, params.FlushCount);
    EXPECT_EQ((QList<qint64>{0, 0, 1, 2, 2}), watch.Seen); // seen just before each record's own commit
    EXPECT_EQ(4, goods().size());
}

TEST_F(ImportTableRunTest, WithoutAutoCommitTheRowsWaitForTheCaller)
{
    TImportTableRun run(&db(), tr.get());
    ASSERT_EQ(TImportTableResult::Done, run.Run(*source, params));
    // Without automatic commits the import leaves its transaction open, and the caller decides.
    // The count is 0 before the rollback because the rows are uncommitted, and 0 after it because
    // none were committed on the way.
    ASSERT_TRUE(tr->inTransaction());
    EXPECT_EQ(0, goods().size());
    tr->rollback();
    EXPECT_EQ(0, goods().size());
}

TEST_F(ImportTableRunTest, ClearBeforeEmptiesTheTableEvenWhenEveryRowIsRefused)
{
    FibExecSQL(QStringLiteral("insert into imp_goods (id, name) values (9, 'старый')"), {}, &db());
    params.ClearBefore = true;
    params.AutoCommit = true;
    // Names are sent to the integer key, so the server refuses all five records. The old row must
    // still be gone: failed inserts do not undo the delete.
    params.Fields = {{QStringLiteral("NAIM"), QStringLiteral("ID")}};
    TImportTableRun run(&db(), tr.get());
    ASSERT_EQ(TImportTableResult::Done, run.Run(*source, params));
    EXPECT_TRUE(run.Log[1].endsWith(QStringLiteral(" :  delete from \"IMP_GOODS\"  -Ок"))) << run.Log[1].toStdString();
    EXPECT_EQ(5, run.Log.filter(QStringLiteral(" : ERROR: ")).size());
    EXPECT_EQ(0, goods().size());
}

TEST_F(ImportTableRunTest, NothingIsWrittenWithoutFieldsForAnUnlistedTableOrForANameThatIsNoColumn)
{
    // This row is the witness. Every case asks for the table to be cleared first, so a run that
    // got as far as the delete would lose it.
    FibExecSQL(QStringLiteral("insert into imp_goods (id, name) values (9, 'старый')"), {}, &db());
    struct Case
    {
        const char* what;
        QString table;
        QList<std::pair<QString, QString>> fields;
        std::optional<TImportTableResult> result; // nullopt: refused with an error
    };
    const Case cases[] = {
        {"no destination filled", QStringLiteral("imp_goods"), {{QStringLiteral("KOD"), QStringLiteral("  ")}},
         TImportTableResult::NoFields},
        {"table not in the list", QStringLiteral("rdb$database"), {{QStringLiteral("KOD"), QStringLiteral("ID")}},
         TImportTableResult::UnderConstruction},
        {"typed SQL in place of a field", QStringLiteral("imp_goods"),
         {{QStringLiteral("KOD"), QStringLiteral("id) values (1); delete from imp_goods; --")}}, std::nullopt},
        {"a field of another table", QStringLiteral("imp_goods"), {{QStringLiteral("KOD"), QStringLiteral("DB_VERSION")}},
         std::nullopt},
    };
    for (const Case& c : cases) {
        params.Table = c.table;
        params.Fields = c.fields;
        params.ClearBefore = true;
        TImportTableRun run(&db(), tr.get());
        // A blank destination or an unlisted table ends with a result code and a single log line;
        // a name that is no column of the table throws instead.
        if (c.result) {
            EXPECT_EQ(*c.result, run.Run(*source, params)) << c.what;
            EXPECT_EQ(1, run.Log.size()) << c.what;
        } else {
            EXPECT_THROW(run.Run(*source, params), Exception) << c.what;
        }
        // Holds after a throw too: a refused run must not leave the caller's transaction started.
        EXPECT_FALSE(tr->inTransaction()) << c.what;
        EXPECT_EQ((QList<QVariantList>{{9, QStringLiteral("старый"), VarNull(), VarNull()}}), goods()) << c.what;
    }
}
