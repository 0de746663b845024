/*
 * Checks the recalculation of stock balances against real databases: document rows are inserted by
 * plain SQL, each leaving a pending change in goods_reg_curr, and TDMStock::SetGoodsBalances then
 * turns these changes into balances of batches (in_invoices_rows) and of goods (goods_registries).
 * Results are mostly read back on a second attachment, so that what is compared is what was
 * committed and not what the run's own connection sees. Notices to the user are caught in a list,
 * which tells a run that failed with a message from one that ended early in silence. The remaining
 * tests cover the generated SQL, the balance look-ups, the ReadStock check, the schema upgrade
 * that joins doubled registries, the elapsed-time text and background runs that cannot start.
 */
#include "datamodule/DBMainUnitStock.h"

#include "core/Progress.h"
#include "core/ScopedValue.h"
#include "core/Variants.h"
#include "core/kmStringUtilsCodePage.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbSchema.h"
#include "dbkit/kmFib.h"
#include "services/LogFileUnit.h"
#include "services/NoticeHook.h"
#include "testkit/Printers.h"
#include "testkit/TempAppFolder.h"
#include "testkit/RefusingTrigger.h"
#include "testkit/StockBalances.h"
#include "testkit/TempDatabase.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The stored form, not reduced: 0/0 and 0/1 are told apart.
QString balanceText(const TRational& r) { return QStringLiteral("%1/%2").arg(r.Numerator).arg(r.Denominator); }

// A valid date with a null QTime becomes midnight of that day, so the result is a valid QDateTime;
// a default QDateTime() is null and asks the look-ups for the current balance instead.
QDateTime stockDay(const char* iso) { return QDateTime(QDate::fromString(QLatin1String(iso), Qt::ISODate), QTime()); }

// Asks to stop when polled for the StopAt-th time (after that many rows).
class StopAfterRows : public IProgress
{
public:
    explicit StopAfterRows(int StopAt) : m_stopAt(StopAt) {}
    // Read by the tests as the number of rows the run went through, since a run polls once for
    // each row it applies.
    int polls = 0;
    void setMax(qint64) override {}
    void setPosition(qint64) override {}
    void setText(const QString&, const QString&) override {}
    // Counts first and compares afterwards: with 2, the first poll answers false and the second
    // true. The run polls after applying a row, so that second row is already counted as applied.
    // Later polls would keep answering true.
    bool stopRequested() override { return ++polls >= m_stopAt; }

private:
    int m_stopAt;
};

} // namespace

// Tests build their own documents with the helpers below and use the ids these return, so nothing
// depends on particular id values. The helpers write through the shared db(), while a test that
// has to see committed data or hold a lock opens further attachments with database().connect().
class DMStockTest : public DatabaseTest
{
protected:
    // Rows go before the documents they belong to, sales before the batches they refer to, and
    // goods last. Two tests also call this inside their loops to start each round from empty
    // tables, so it has to stay repeatable within one test.
    void SetUp() override
    {
        for (const char* table : {"out_invoices_rows", "out_invoices", "in_invoices_rows", "in_invoices", "goods_reg_curr",
                                  "goods_registries", "goods"})
            FibExecSQL(QStringLiteral("delete from ") + QLatin1String(table), {}, &db());
    }

    // Takes an insert without a returning clause, as one is appended here. The row is committed by
    // the time this returns: tests count its pending change from another attachment straight
    // afterwards.
    static qint64 insert(const QString& sql, const QVariantList& values)
    {
        return FibExecSQL(sql + QStringLiteral(" returning id"), values, &db()).toLongLong();
    }
    qint64 goods(const QString& name) { return insert(QStringLiteral("insert into goods (name) values (?)"), {name}); }
    qint64 incoming(const char* date, qint64 storage)
    {
        return insert(QStringLiteral("insert into in_invoices (date_doc, id_storage) values (?, ?)"),
                      {QDate::fromString(QLatin1String(date), Qt::ISODate), storage});
    }
    // The quantity is the fraction quantity/dnmr. An empty series or barcode and a card of 0 are
    // stored as Null rather than as empty text or zero, so such a batch simply has no value there.
    qint64 batch(qint64 invoice, qint64 goodsId, qint64 quantity, int dnmr, const QString& seria = QString(),
                 const QString& barcode = QString(), qint64 card = 0)
    {
        return insert(QStringLiteral("insert into in_invoices_rows (id_in_invoices, id_goods, quantity, quantity_dnmr, "
                                     "seria, barcode, id_cards) values (?, ?, ?, ?, ?, ?, ?)"),
                      {invoice, goodsId, quantity, dnmr, seria.isEmpty() ? VarNull() : QVariant(seria),
                       barcode.isEmpty() ? VarNull() : QVariant(barcode), card == 0 ? VarNull() : QVariant(card)});
    }
    qint64 outgoing(const char* date, qint64 storage)
    {
        return insert(QStringLiteral("insert into out_invoices (date_doc, id_storage) values (?, ?)"),
                      {QDate::fromString(QLatin1String(date), Qt::ISODate), storage});
    }
    // Takes quantity/dnmr out of the batch: 3 and 2 mean one and a half units, so a batch of 10/1
    // comes down to 17/2 once the change is applied.
    qint64 sale(qint64 invoice, qint64 batchId, qint64 quantity, int dnmr)
    {
        return insert(QStringLiteral("insert into out_invoices_rows (id_out_invoices, id_in_invoices_rows, quantity, "
                                     "quantity_dnmr) values (?, ?, ?, ?)"),
                      {invoice, batchId, quantity, dnmr});
    }
    // Read on an attachment of its own: what is committed.
    static int pending(TFbDatabase& other)
    {
        return FIBQueryValue(QStringLiteral("select count(*) from goods_reg_curr"), {}, &other).toInt();
    }
    // Shows the fraction as stored, without reducing it. A batch whose changes are still pending
    // reads 0/1, whereas absent or Null values would convert to zeros and read 0/0, so the two do
    // not pass for each other.
    static QString batchBalance(TFbDatabase& other, qint64 row)
    {
        const QVariantList v = FIBQueryValues(
            QStringLiteral("select balance, balance_dnmr from in_invoices_rows where id = ?"), {row}, &other);
        return QStringLiteral("%1/%2").arg(v.value(0).toLongLong()).arg(v.value(1).toInt());
    }

    TDMStock stock{&db()};
    // Declared before m_hook, whose function appends to it: members are destroyed in reverse
    // order, so the list outlives the hook.
    QStringList notices;
    const TScopedSetting<NoticeFunc> m_hook{SetNoticeFunc, [this](const QString& msg, const QString& header, int sec,
                                                                   int kind) {
                                                 // One line per notice as
                                                 // kind|header|message|seconds, so a test can compare
                                                 // a whole notice, or its beginning, as text.
                                                 notices << QStringLiteral("%1|%2|%3|%4").arg(kind).arg(header, msg).arg(sec);
                                             }};
};

TEST_F(DMStockTest, BalancesSqlForEachListOfDocuments)
{
    struct Case
    {
        QList<qint64> in, out;
        QString sql;
        QStringList params;
    };
    // Two empty lists give one call with both documents null, which covers every pending change.
    // Otherwise there is one select per document, incoming ones first, joined by union. Parameters
    // are named by position within their own list and not by document id: {7} and {8, 9} give
    // INVOICE_IN_0, INVOICE_OUT_0 and INVOICE_OUT_1.
    const Case cases[] = {
        {{}, {}, QStringLiteral("select * from set_goods_balances(null,null,:CHECKEXISTS) for update"),
         {QStringLiteral("CHECKEXISTS")}},
        {{7}, {},
         QStringLiteral(" select * from set_goods_balances(:INVOICE_IN_0,null,:CHECKEXISTS) for update"),
         {QStringLiteral("INVOICE_IN_0"), QStringLiteral("CHECKEXISTS")}},
        {{7}, {8, 9},
         QStringLiteral(" select * from set_goods_balances(:INVOICE_IN_0,null,:CHECKEXISTS)\r\n union \r\n"
                        " select * from set_goods_balances(null,:INVOICE_OUT_0,:CHECKEXISTS)\r\n union \r\n"
                        " select * from set_goods_balances(null,:INVOICE_OUT_1,:CHECKEXISTS) for update"),
         {QStringLiteral("INVOICE_IN_0"), QStringLiteral("CHECKEXISTS"), QStringLiteral("INVOICE_OUT_0"),
          QStringLiteral("INVOICE_OUT_1")}},
        {{}, {3},
         QStringLiteral(" select * from set_goods_balances(null,:INVOICE_OUT_0,:CHECKEXISTS) for update"),
         {QStringLiteral("INVOICE_OUT_0"), QStringLiteral("CHECKEXISTS")}},
    };
    TFbTransaction tr(&db());
    tr.setParams(true, false, false);
    tr.start();
    for (const Case& c : cases) {
        const QString sql = TDMStock::GetGoodsBalancesSQL(c.in, c.out);
        EXPECT_EQ(c.sql, sql);
        // Prepared by the server, with the parameters the callers set.
        TFbQuery q(&tr);
        q.setSQL(sql);
        // An assertion rather than an expectation, because the parameters and fields read below
        // exist only once the statement is prepared.
        ASSERT_NO_THROW(q.prepare()) << sql.toStdString();
        QStringList params;
        for (int i = 0; i < q.paramCount(); ++i)
            params << q.paramName(i).toUpper();
        // A name used several times is one parameter, listed where it first occurs: the third case
        // writes :CHECKEXISTS three times and still has four parameters, with CHECKEXISTS second.
        // Setting it once therefore serves the whole union.
        EXPECT_EQ(c.params, params);
        EXPECT_EQ(3, q.fieldCount());
        EXPECT_EQ(QStringLiteral("CNT"), q.field(0).alias);
    }
    // The statements were prepared and never executed, so there is nothing to keep.
    tr.rollback();
}

TEST_F(DMStockTest, LookUpsCurrentAndDated)
{
    const qint64 aspirin = goods(QStringLiteral("Аспирин"));
    const qint64 in = incoming("2024-03-01", 5);
    const qint64 row = batch(in, aspirin, 10, 1, QStringLiteral("S1"), QStringLiteral("4600001"), 77);
    sale(outgoing("2024-03-05", 5), row, 3, 2);

    // Pending changes: the current balances are not there yet, the documents' history is.
    EXPECT_EQ(QStringLiteral("0/1"), balanceText(stock.GetBalances(row, QDateTime())));
    // A dated balance is worked out from the documents and does not wait for a run: on March 2 the
    // batch of 10 has come and the sale of March 5 has not happened.
    EXPECT_EQ(QStringLiteral("10/1"), balanceText(stock.GetBalances(row, stockDay("2024-03-02"))));
    // Has to come before the table of cases: the look-ups are called while that array is being
    // built, and the current ones see the sale only after this run.
    ASSERT_TRUE(stock.SetGoodsBalances({}, {}, true, nullptr));

    struct Case
    {
        const char* what;
        TRational balance;
        QString expected;
    };
    const QDateTime now;
    // The expected 17/2 is 10 - 3/2. The day asked for is included, so the sale of March 5 already
    // counts on March 5. A storage of 0 means all storages. In GetBalances2 a card of 0 or an
    // empty text leaves that condition out: the search by barcode finds the batch although it has
    // card 77 and series S1. The last three texts are templates for card, series and barcode,
    // where 7% fits 77. Before its arrival a batch gives 0/0, while an unknown batch gives 0/1.
    const Case cases[] = {
        {"batch, now", stock.GetBalances(row, now), QStringLiteral("17/2")},
        {"batch, dated between", stock.GetBalances(row, stockDay("2024-03-02")), QStringLiteral("10/1")},
        {"batch, dated after the sale", stock.GetBalances(row, stockDay("2024-03-05")), QStringLiteral("17/2")},
        {"batch, before it came", stock.GetBalances(row, stockDay("2024-02-01")), QStringLiteral("0/0")},
        {"no such batch", stock.GetBalances(row + 1000, now), QStringLiteral("0/1")},
        {"goods on its storage", stock.GetBalances1(aspirin, 5, now), QStringLiteral("17/2")},
        {"goods on all storages (0)", stock.GetBalances1(aspirin, 0, now), QStringLiteral("17/2")},
        {"goods on another storage", stock.GetBalances1(aspirin, 6, now), QStringLiteral("0/1")},
        {"goods dated", stock.GetBalances1(aspirin, 5, stockDay("2024-03-02")), QStringLiteral("10/1")},
        {"by series", stock.GetBalances2(aspirin, 0, stockDay("2024-04-01"), 0, QStringLiteral("S1"), {}, {}, {}, {}),
         QStringLiteral("17/2")},
        {"by another series", stock.GetBalances2(aspirin, 0, stockDay("2024-04-01"), 0, QStringLiteral("S2"), {}, {}, {}, {}),
         QStringLiteral("0/1")},
        {"by card", stock.GetBalances2(aspirin, 5, stockDay("2024-04-01"), 77, {}, {}, {}, {}, {}), QStringLiteral("17/2")},
        {"by barcode", stock.GetBalances2(aspirin, 0, stockDay("2024-04-01"), 0, {}, QStringLiteral("4600001"), {}, {}, {}),
         QStringLiteral("17/2")},
        {"by templates", stock.GetBalances2(aspirin, 0, stockDay("2024-04-01"), 0, {}, {}, QStringLiteral("7%"),
                                            QStringLiteral("S%"), QStringLiteral("46%")),
         QStringLiteral("17/2")},
        {"by a template that fits none",
         stock.GetBalances2(aspirin, 0, stockDay("2024-04-01"), 0, {}, {}, {}, {}, QStringLiteral("X%")),
         QStringLiteral("0/1")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, balanceText(c.balance)) << c.what;
    EXPECT_EQ(QStringList(), notices);
}

// The documents' own changes only; 0 in a list stands for Null, that is every document.
TEST_F(DMStockTest, OneIncomingAndTwoOutgoingDocuments)
{
    const qint64 g = goods(QStringLiteral("Бинт"));
    const qint64 in = incoming("2024-03-01", 5);
    const qint64 row = batch(in, g, 20, 1);
    const qint64 out1 = outgoing("2024-03-02", 5);
    const qint64 out2 = outgoing("2024-03-03", 5);
    const qint64 out3 = outgoing("2024-03-04", 5);
    sale(out1, row, 1, 1);
    sale(out2, row, 2, 1);
    sale(out3, row, 4, 1);
    std::unique_ptr<TFbDatabase> other = database().connect();

    // Applies 20 - 1 - 2 = 17. The sale of 4 in out3 was not asked for, so its change stays as the
    // one pending, and the run still answers true because its own documents are done.
    EXPECT_TRUE(stock.SetGoodsBalances({in}, {out1, out2}, true, nullptr));
    EXPECT_EQ(1, pending(*other));
    EXPECT_EQ(QStringLiteral("17/1"), batchBalance(*other, row));
    EXPECT_EQ(QStringLiteral("17/1"), balanceText(stock.GetBalances1(g, 5, QDateTime())));
    // With the 0 read as Null this run takes in out3 as well, although that is an outgoing
    // document: 17 - 4 = 13 and nothing is left pending.
    EXPECT_TRUE(stock.SetGoodsBalances({0}, {}, true, nullptr));
    EXPECT_EQ(0, pending(*other));
    EXPECT_EQ(QStringLiteral("13/1"), batchBalance(*other, row));
    EXPECT_EQ(QStringList(), notices);
}

// The statement kept from run to run applies each run's own documents, and is prepared anew on a
// connection that was closed and opened again.
TEST_F(DMStockTest, TheKeptStatementFollowsEachRunAndAReconnect)
{
    const qint64 g = goods(QStringLiteral("Вата"));
    const qint64 in = incoming("2024-03-01", 5);
    const qint64 row = batch(in, g, 20, 1);
    const qint64 out1 = outgoing("2024-03-02", 5);
    const qint64 out2 = outgoing("2024-03-03", 5);
    sale(out1, row, 1, 1);
    sale(out2, row, 2, 1);
    std::unique_ptr<TFbDatabase> own = database().connect();
    std::unique_ptr<TFbDatabase> other = database().connect();
    // Works on an attachment of its own, because the test closes it half-way and the fixture's
    // shared connection must stay open.
    TDMStock kept(own.get());

    EXPECT_TRUE(kept.SetGoodsBalances({in}, {}, true, nullptr));
    // The statement for {out1} has the same text as the later one for {out2}; just the parameter's
    // value differs. If an old value were kept, the last run would ask for out1 again and leave
    // the batch at 19 with one change pending.
    EXPECT_TRUE(kept.SetGoodsBalances({}, {out1}, true, nullptr));
    EXPECT_EQ(QStringLiteral("19/1"), batchBalance(*other, row));
    EXPECT_EQ(1, pending(*other));
    // Closing the connection ends the server's side of the prepared statement, so the next run
    // cannot execute the old one and has to prepare it again. It then applies 19 - 2 = 17.
    own->disconnect();
    own->connect();
    EXPECT_TRUE(kept.SetGoodsBalances({}, {out2}, true, nullptr));
    EXPECT_EQ(QStringLiteral("17/1"), batchBalance(*other, row));
    EXPECT_EQ(0, pending(*other));
    EXPECT_EQ(QStringList(), notices);
}

// A stop asked after some rows: those are applied and committed, the rest stay pending for the
// next run, which applies them once.
TEST_F(DMStockTest, StoppedAfterSomeRowsKeepsWhatWasApplied)
{
    const qint64 in = incoming("2024-03-01", 5);
    QList<qint64> rows;
    // Every batch has goods of its own and a quantity equal to its number, so a balance tells
    // which changes were applied and the total tells whether one was applied twice.
    for (int i = 1; i <= 5; ++i)
        rows << batch(in, goods(QStringLiteral("Товар %1").arg(i)), i, 1);
    std::unique_ptr<TFbDatabase> other = database().connect();
    ASSERT_EQ(5, pending(*other));

    StopAfterRows stop(2);
    // A stopped run answers false, just as a failed one does; the empty list of notices is what
    // tells them apart. Two of the five changes are committed, in the order they were made, and
    // three remain.
    EXPECT_FALSE(stock.SetGoodsBalances({in}, {}, true, &stop));
    EXPECT_EQ(2, stop.polls);
    EXPECT_EQ(3, pending(*other));
    EXPECT_EQ(QStringLiteral("1/1"), batchBalance(*other, rows[0]));
    EXPECT_EQ(QStringLiteral("2/1"), batchBalance(*other, rows[1]));
    EXPECT_EQ(QStringLiteral("0/1"), batchBalance(*other, rows[2]));
    EXPECT_EQ(QStringList(), notices);  // a stop is no error

    StopAfterRows never(1000);
    EXPECT_TRUE(stock.SetGoodsBalances({in}, {}, true, &never));
    // One poll for each of the three changes left over, which shows that the two applied earlier
    // were not gone through again.
    EXPECT_EQ(3, never.polls);
    EXPECT_EQ(0, pending(*other));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(QStringLiteral("%1/1").arg(i + 1), batchBalance(*other, rows[i]));
    // Adds up the registries without a storage, those that cover all storages: 1 + 2 + 3 + 4 + 5 =
    // 15. Applying the first two changes twice would give 18. Summing numerators is enough, as
    // every quantity here is whole.
    EXPECT_EQ(QStringLiteral("15/1"),
              QStringLiteral("%1/1").arg(FIBQueryValue(QStringLiteral("select sum(balance) from goods_registries "
                                                                      "where id_storage is null"),
                                                       {}, other.get())
                                             .toLongLong()));
}

// Another attachment holds some pending changes in its running recalculation: this one skips them
// without waiting, and each change is applied once in the end.
TEST_F(DMStockTest, TwoAttachmentsRecalculatingAtOnce)
{
    const qint64 in = incoming("2024-03-01", 5);
    QList<qint64> rows;
    for (int i = 1; i <= 6; ++i)
        rows << batch(in, goods(QStringLiteral("Товар %1").arg(i)), 10 * i, 1);
    std::unique_ptr<TFbDatabase> other = database().connect();
    // The procedure does its work as its rows are fetched, so leaving the query after its second
    // row keeps a transaction open that has applied the batches of 10 and 20 and holds their
    // pending changes, while the other four are free.
    TFbTransaction otherTr(other.get());
    otherTr.setParams(true, false, false);
    TFbQuery held(&otherTr);
    held.setSQL(QStringLiteral("select * from set_goods_balances(null, null, 1)"));
    held.execute();
    ASSERT_TRUE(held.next());  // two changes taken, not committed

    QElapsedTimer clock;
    clock.start();
    // The run answers true although two changes remain: those held by another attachment are
    // passed over and do not make it unfinished.
    EXPECT_TRUE(stock.SetGoodsBalances({}, {}, true, nullptr));
    // A generous bound for a slow machine; its purpose is to catch a run that waits for the other
    // transaction, which stays open until further down and would never let it go.
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(QStringList(), notices);
    std::unique_ptr<TFbDatabase> third = database().connect();
    // A third attachment sees committed data alone: the two held changes still count as pending
    // and their batches still read 0/1, while the third batch already has its 30.
    EXPECT_EQ(2, pending(*third));  // held by the other
    EXPECT_EQ(QStringLiteral("0/1"), batchBalance(*third, rows[0]));
    EXPECT_EQ(QStringLiteral("30/1"), batchBalance(*third, rows[2]));

    held.close();
    otherTr.commit();
    EXPECT_EQ(0, pending(*third));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(QStringLiteral("%1/1").arg(10 * (i + 1)), batchBalance(*third, rows[i]));
    // With nothing left to apply, a run is a success too.
    EXPECT_TRUE(stock.SetGoodsBalances({}, {}, true, nullptr));
}

// Another attachment has applied, and not committed, a change of goods that this run has changes
// of too: every try meets it, so the run ends without a word (it is the applier's to finish) and
// undoes what it applied; a later run applies everything once, to one registry of each storage.
// Whether the goods had registries before (both change them) or not (both would make them).
TEST_F(DMStockTest, ARegistryHeldByAnotherThroughEveryTryUndoesTheRun)
{
    for (const bool registriesBefore : {true, false}) {
        SCOPED_TRACE(registriesBefore ? "registries before" : "no registries");
        // Both rounds share one fixture object, so the tables and the list of notices are emptied
        // by hand before each.
        SetUp();
        notices.clear();
        const qint64 g = goods(QStringLiteral("Общий"));
        if (registriesBefore) {
            // Gives the goods a registry for storage 5 and one for all storages, with a balance of
            // 1, so that in this round both sides update existing rows. In the other round neither
            // registry exists yet and both sides would have to insert them.
            batch(incoming("2024-02-01", 5), g, 1, 1);
            ASSERT_TRUE(stock.SetGoodsBalances({}, {}, true, nullptr));
        }
        // The first document has a batch of goods nobody else touches and one of the shared goods;
        // the second has the shared goods alone. The run for in1 can therefore apply the former
        // and collides on the latter.
        const qint64 in1 = incoming("2024-03-01", 5);
        const qint64 own = batch(in1, goods(QStringLiteral("Свой")), 4, 1);
        const qint64 shared1 = batch(in1, g, 5, 1);
        const qint64 in2 = incoming("2024-03-02", 5);
        const qint64 shared2 = batch(in2, g, 7, 1);
        std::unique_ptr<TFbDatabase> other = database().connect();
        TFbTransaction otherTr(other.get());
        otherTr.setParams(true, false, false);
        TFbQuery held(&otherTr);
        held.setSQL(QStringLiteral("select * from set_goods_balances(?, null, 1)"));
        held.setParam(0, in2);
        // Applies the second document's change and leaves it uncommitted, so the registries of the
        // shared goods stay held until the commit below, throughout the run that follows.
        held.execute();

        EXPECT_FALSE(stock.SetGoodsBalances({in1}, {}, true, nullptr));
        EXPECT_EQ(QStringList(), notices);
        std::unique_ptr<TFbDatabase> third = database().connect();
        // This batch met no conflict and yet reads 0/1: a run is undone as a whole, not just the
        // change that collided. Otherwise part of a document would be applied and part not.
        EXPECT_EQ(QStringLiteral("0/1"), batchBalance(*third, own));
        EXPECT_EQ(QStringLiteral("0/1"), batchBalance(*third, shared1));
        EXPECT_EQ(3, pending(*third));  // its two, and the other's held one

        held.close();
        otherTr.commit();
        notices.clear();
        EXPECT_TRUE(stock.SetGoodsBalances({}, {}, true, nullptr));
        EXPECT_EQ(QStringList(), notices);
        EXPECT_EQ(0, pending(*third));
        EXPECT_EQ(QStringLiteral("4/1"), batchBalance(*third, own));
        EXPECT_EQ(QStringLiteral("5/1"), batchBalance(*third, shared1));
        EXPECT_EQ(QStringLiteral("7/1"), batchBalance(*third, shared2));
        // The registry adds the batches of 5 and 7 to the earlier 1 where there was one: 13 or 12.
        // Storage 5 is the only storage used, so its balance equals the one over all storages.
        const QString total = registriesBefore ? QStringLiteral("13/1") : QStringLiteral("12/1");
        EXPECT_EQ(total, balanceText(stock.GetBalances1(g, 0, QDateTime())));
        EXPECT_EQ(total, balanceText(stock.GetBalances1(g, 5, QDateTime())));
        // One registry for storage 5 and one without a storage. More rows would mean that both
        // attachments had made their own.
        EXPECT_EQ(2, FIBQueryValue(QStringLiteral("select count(*) from goods_registries where id_goods = ?"), {g},
                                   third.get())
                         .toInt());
    }
}

// A change the database refuses half-way through the run (the second of three) leaves every
// balance and every pending change as it was, and is shown; once the refusal is gone all three are
// applied once.
TEST_F(DMStockTest, ARefusalHalfWayLeavesEveryBalanceAsItWas)
{
    const qint64 in = incoming("2024-03-01", 5);
    QList<qint64> rows;
    for (int i = 1; i <= 3; ++i)
        rows << batch(in, goods(QStringLiteral("Товар %1").arg(i)), 10 * i, 1);
    // Applies the receipts first, so that the run under test has exactly the three sales to apply
    // and the snapshot below starts from settled balances.
    ASSERT_TRUE(stock.SetGoodsBalances({}, {}, true, nullptr));
    const qint64 out = outgoing("2024-03-02", 5);
    for (const qint64 row : rows)
        sale(out, row, 1, 2);
    const QStringList tables{QStringLiteral("IN_INVOICES_ROWS"), QStringLiteral("GOODS_REGISTRIES"),
                             QStringLiteral("GOODS_REG_CURR")};
    // Taken after the sales are written and before the refusing trigger exists, so it holds the
    // three pending changes and the balances a failed run must leave untouched.
    const QStringList before = TablesSnapshot(db(), tables);
    {
        // Refuses an update of the second batch alone: the first change gets through before the
        // failure and has to be taken back. The trigger lasts until the end of this block, and the
        // run after it succeeds.
        const TRefusingTrigger refusal(db(), QStringLiteral("IN_INVOICES_ROWS"), QStringLiteral("update"),
                                       QStringLiteral("NEW.ID = %1").arg(rows[1]));
        notices.clear();
        EXPECT_FALSE(stock.SetGoodsBalances({}, {out}, true, nullptr));
        // Stops the test if there is no notice, since the lines below read the first element.
        ASSERT_EQ(1, notices.size());
        EXPECT_TRUE(notices[0].startsWith(QStringLiteral("0|Ошибка при пересчете остатков|"))) << notices[0].toStdString();
        EXPECT_TRUE(notices[0].contains(TRefusingTrigger::Message())) << notices[0].toStdString();
        EXPECT_EQ(before, TablesSnapshot(db(), tables));
    }
    notices.clear();
    EXPECT_TRUE(stock.SetGoodsBalances({}, {out}, true, nullptr));
    EXPECT_EQ(QStringList(), notices);
    std::unique_ptr<TFbDatabase> other = database().connect();
    EXPECT_EQ(0, pending(*other));
    // Each batch lost 1/2: 10 - 1/2 is 19/2, then 39/2 and 59/2, which is (20(i + 1) - 1)/2.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(QStringLiteral("%1/2").arg(20 * (i + 1) - 1), batchBalance(*other, rows[i]));
}

// The check of the stock against the documents counts what is still pending, and names each
// batch, register row and registry that a write past the procedures has put out of step.
TEST_F(DMStockTest, TheStockCheckCountsPendingChangesAndNamesEachDrift)
{
    struct Case
    {
        const char* sql; // %1 the batch, %2 the goods
        QStringList drifts;
    };
    // Every case starts from a balance of 5, a pending change of -2 and documents that say 3.
    // Setting the batch to 4 breaks it against its documents (4 - 2 is not 3) and against both
    // registries, which still hold 5. Deleting the pending change breaks the batch alone, as the
    // registries still agree with it. Moving the invoice to storage 4 leaves storage 3 with a
    // balance and no batch, and storage 4 with a batch and no balance, while the total over all
    // storages still fits.
    const Case cases[] = {
        {nullptr, {}},
        {"update in_invoices_rows set balance = 4 where id = %1",
         {QStringLiteral("batch %1"), QStringLiteral("goods %2 on all storages"), QStringLiteral("goods %2 on storage 3")}},
        {"delete from goods_reg_curr", {QStringLiteral("batch %1")}},
        {"update goods_registries set balance = 6 where id_goods = %2 and id_storage is null",
         {QStringLiteral("goods %2 on all storages")}},
        {"update in_invoices_rows_reg set balance = 9 where id_in_invoices_rows = %1", {QStringLiteral("batch %1")}},
        {"update in_invoices set id_storage = 4", {QStringLiteral("goods %2 on storage 3"), QStringLiteral("goods %2 on storage 4")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql ? c.sql : "consistent");
        SetUp();
        const qint64 g = goods(QStringLiteral("Проверяемый"));
        const qint64 in = incoming("2024-05-01", 3);
        const qint64 b = batch(in, g, 5, 1);
        // Runs before the sale is written, so the receipt is applied and the sale stays pending.
        ASSERT_TRUE(stock.SetGoodsBalances({in}, {}, true, nullptr));
        sale(outgoing("2024-05-02", 3), b, 2, 1);
        auto fill = [&](QString text) {
            return text.replace(QStringLiteral("%1"), QString::number(b)).replace(QStringLiteral("%2"), QString::number(g));
        };
        if (c.sql)
            FibExecSQL(fill(QString::fromLatin1(c.sql)), {}, &db());

        const TStockCheck check = ReadStock(db());
        QStringList named;
        // A line of Drifts begins with the name of what differs, up to the first colon; the
        // figures after it are left out of the comparison.
        for (const QString& line : check.Drifts)
            named << line.section(u':', 0, 0);
        QStringList expected;
        for (const QString& d : c.drifts)
            expected << fill(d);
        // Both lists are sorted, so the order in which the check reports is no part of the test.
        named.sort();
        expected.sort();
        EXPECT_EQ(expected, named) << check.Drifts.join(u'\n').toStdString();
        if (c.sql == nullptr) {
            EXPECT_EQ(1, check.Pending);
            ASSERT_NE(nullptr, check.Batch(b));
            // Balance, pending and documents in one text: 5 - 2 = 3. A pending change is thus no
            // drift, as long as it makes up the difference.
            EXPECT_EQ(QStringLiteral("5/1 -2/1 3/1"), RationalText(check.Batch(b)->Balance) + u' '
                                                          + RationalText(check.Batch(b)->Pending) + u' '
                                                          + RationalText(check.Batch(b)->Documents));
            ASSERT_NE(nullptr, check.Registry(g, 3));
            EXPECT_EQ(QStringLiteral("5/1 -2/1 3/1"), RationalText(check.Registry(g, 3)->Balance) + u' '
                                                          + RationalText(check.Registry(g, 3)->Pending) + u' '
                                                          + RationalText(check.Registry(g, 3)->Batches));
        }
    }
}

// Registries made twice by an older database are joined by the upgrade: the balances summed into
// the oldest, one left per storage; a second one cannot be made afterwards.
TEST(DMStockSchema, TwiceMadeRegistriesAreJoined)
{
    QTemporaryDir dir;
    TFbDatabase db;
    db.setDatabaseName(dir.filePath(QStringLiteral("old.fdb")));
    // Stops at a schema that still accepts two registries for the same goods and storage, which
    // the rows below need.
    CreateDatabaseUpTo(db, 406);
    // Goods, storage, balance and denominator, where a null storage is the registry over all
    // storages. Goods 1 on storage 5 must become 1/2 + 3/4 = 5/4, and over all storages 1 + 2 + 3
    // = 6, a null denominator counting as 1. Goods 2 has a single registry, which stays as it is.
    // Goods 3 adds up to zero, so its balance_isnot0 has to turn from the inserted 1 to 0.
    const char* rows[][4] = {{"1", "5", "1", "2"}, {"1", "5", "3", "4"}, {"1", nullptr, "1", "1"},
                             {"1", nullptr, "2", nullptr}, {"1", nullptr, "3", "1"}, {"2", "5", "7", "1"},
                             {"3", "5", "-2", "1"}, {"3", "5", "2", "1"}};
    for (const auto& r : rows)
        FibExecSQL(QStringLiteral("insert into goods_registries (id_goods, id_storage, balance, balance_dnmr, "
                                  "balance_isnot0) values (?, ?, ?, ?, 1)"),
                   {QString::fromLatin1(r[0]), r[1] ? QVariant(QString::fromLatin1(r[1])) : VarNull(),
                    QString::fromLatin1(r[2]), r[3] ? QVariant(QString::fromLatin1(r[3])) : VarNull()},
                   &db);
    EXPECT_GE(UpgradeSchema(db), 1);
    QStringList registries;
    const QVariant all = FIBQueryValues2D(
        QStringLiteral("select id_goods || '/' || coalesce(id_storage, '-') || ' ' || balance || '/' || balance_dnmr "
                       "|| ' ' || balance_isnot0 from goods_registries order by id_goods, id_storage nulls first"),
        {}, &db);
    // The result is a list of columns, each a list of its values by row; the query has a single
    // column, hence value(0).
    for (const QVariant& v : all.toList().value(0).toList())
        registries << v.toString();
    EXPECT_EQ((QStringList{QStringLiteral("1/- 6/1 1"), QStringLiteral("1/5 5/4 1"), QStringLiteral("2/5 7/1 1"),
                           QStringLiteral("3/5 0/1 0")}),
              registries);
    // A null storage counts as a value here: goods 1 already has a registry over all storages, so
    // a second is refused. The insert for storage 6 below is a new pair and passes.
    EXPECT_THROW(FibExecSQL(QStringLiteral("insert into goods_registries (id_goods, id_storage) values (1, null)"), {},
                            &db),
                 std::exception);
    EXPECT_NO_THROW(FibExecSQL(QStringLiteral("insert into goods_registries (id_goods, id_storage) values (1, 6)"), {},
                               &db));
    // Closes the database file before the temporary folder is removed; dir is declared first and
    // is therefore destroyed last.
    db.disconnect();
}

TEST(DMStockElapsed, HoursMinutesSecondsWithoutLeadingZeros)
{
    // Parts are not padded and hours do not turn into days: 3725 is 3600 + 2 * 60 + 5, so 1:2:5,
    // and 90061 is 25:1:1. A negative time counts as zero.
    const std::pair<qint64, const char*> cases[] = {
        {0, "0:0:0"}, {59, "0:0:59"}, {60, "0:1:0"}, {3599, "0:59:59"}, {3725, "1:2:5"}, {90061, "25:1:1"}, {-4, "0:0:0"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(QString::fromLatin1(text), TDMStock::ElapsedText(seconds)) << seconds;
}

// Given an object that is no data module, no background run can start: the failure is logged and
// shown.
class DMStockStartTest : public TempAppFolder
{
protected:
    // Reads the log a background run writes under its own name in the log folder, decoded as
    // UTF-8.
    QString log(const QString& name) const
    {
        return QString::fromUtf8(readFile(GetLogFilesDir() + name + QStringLiteral(".log")));
    }
    QStringList notices;
    const TScopedSetting<NoticeFunc> m_hook{SetNoticeFunc, [this](const QString& msg, const QString& header, int sec,
                                                                   int kind) {
                                                 notices << QStringLiteral("%1|%2|%3|%4").arg(kind).arg(header, msg).arg(sec);
                                             }};
};

TEST_F(DMStockStartTest, ARunThatCannotStartIsLoggedAndShown)
{
    const QString missing = QStringLiteral("Не найден главный модуль TDM в приложении");
    QObject none;
    // Both calls report before they return: no event loop runs between them and the checks, so the
    // notices must already be in the list, in the order of the calls.
    TDMStock::SetGoodsBalancesThreaded(none, {1}, {2}, true);
    TDMStock::CheckGoodsRegistriesThreaded(none);
    EXPECT_EQ((QStringList{QStringLiteral("0|Фиксация изменений в остатках|") + missing + QStringLiteral("|10"),
                           QStringLiteral("0|Пересчет сводных параметров в справочнике товаров|") + missing
                               + QStringLiteral("|10")}),
              notices);
    // Each operation writes to a log of its own, where the message follows an error prefix that
    // the notice on screen does not have.
    EXPECT_TRUE(log(QStringLiteral("SetGoodsBalances")).contains(QStringLiteral("Ошибка: ") + missing));
    EXPECT_TRUE(log(QStringLiteral("CheckGoodsRegistries")).contains(QStringLiteral("Ошибка: ") + missing));
}
