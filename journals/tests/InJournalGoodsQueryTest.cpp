// The query of the journal of incoming goods on a real database: its filters as a table of cases
// asserting the rows they keep, the sort, and the totals the load sums.
#include "journals/tests/InJournalFixture.h"

#include "datamodule/TaxSummaryUnit.h"
#include "dbkit/kmDBDbf.h"
#include "journals/GoodsCodeSets.h"
#include "journals/InJournalGoodsQuery.h"
#include "journals/InJournalGoodsThread.h"
#include "platform/dataset/ClientDataSet.h"
#include "testkit/PumpUntil.h"

#include <QFile>
#include <algorithm>

// Builds the journal's query from a filter, runs it on its worker thread and compares the row ids
// that come back, without any window. Both tests go through load, which makes a new thread and a
// new table for each filter and removes the table's file afterwards, so cases do not affect one
// another. Results keep the order of the query; sorted is applied where only the set of rows
// matters. Expected ids refer to the fixture's documents, rows and cards.
class InJournalGoodsQueryTest : public InJournalTest
{
protected:
    // Row ids of a load under the filter, in the order of the result.
    QList<qint64> load(const TInJournalGoodsFilter& f, TSummary* summary = nullptr)
    {
        auto* t = new TInJournalGoodsThread(*dm, true);
        TDbf table;
        // The thread fills a table owned by this function, so the table has to outlive it; the
        // thread is deleted further down, before the table goes.
        t->SetReturnData(&table);
        BuildInJournalGoodsSQL(*dm, t, f);
        bool ended = false;
        t->OnTerminate = [&ended](QObject*) { ended = true; };
        // The thread must not delete itself, as its error text and summary are read after it ends.
        t->SetFreeOnTerminate(false);
        t->Start();
        // The end is awaited by pumping events, and the flag is set from OnTerminate.
        EXPECT_TRUE(PumpUntil([&] { return ended; }, 60000));
        EXPECT_EQ(t->ExceptionMessage(), QString()) << t->SQLText().toStdString();
        if (summary)
            t->Summary()->AssignTo(summary);
        delete t;
        QList<qint64> ids;
        // A load that gave no open table returns an empty list instead of failing on First.
        if (table.Active())
            for (table.First(); !table.Eof(); table.Next())
                ids << table.FieldByName(QStringLiteral("ID"))->AsLargeInt();
        // The table is closed before its file is deleted.
        table.Close();
        DeleteDBF(&table);
        return ids;
    }
    static QList<qint64> sorted(QList<qint64> ids)
    {
        std::sort(ids.begin(), ids.end());
        return ids;
    }
};

TEST_F(InJournalGoodsQueryTest, FiltersKeepTheirRows)
{
    using F = TInJournalGoodsFilter;
    // Storage 21 is joined by 150 ids that no organisation has. The list of 151 ids must work like
    // a short one and keep just rows 2001 and 2002.
    QList<qint64> manyStorages{21};
    for (int i = 0; i < 150; ++i)
        manyStorages << 5000 + i;
    // Document 1002 is of 2 March, 14:30, so a start at 15:00 and an end at 12:00 that day both
    // drop its row 2003. The hour window applies to each day by itself: 09:00 and 08:15 fit into 8
    // to 10, and 14:30 does not. An id text is trimmed, and one that is no number gives way to the
    // name. Row 2004 has storage 21 as its organisation but belongs to Протек by its batch, so the
    // two filters differ on it.
    const struct
    {
        const char* what;
        std::function<void(F&)> set;
        // These lists have to be in ascending order, because the loaded ids are sorted before they
        // are compared.
        QList<qint64> ids;
    } cases[] = {
        {"no filter", [](F&) {}, {2001, 2002, 2003, 2004, 2005}},
        {"from a date", [](F& f) { f.MinDate = QDate(2026, 3, 2); }, {2003, 2004, 2005}},
        {"from a date and time", [](F& f) { f.MinDate = QDate(2026, 3, 2); f.MinTime = QTime(15, 0); }, {2004, 2005}},
        {"to a date and time", [](F& f) { f.MaxDate = QDate(2026, 3, 2); f.MaxTime = QTime(12, 0); }, {2001, 2002}},
        {"a time without its date is ignored", [](F& f) { f.MinTime = QTime(23, 0); }, {2001, 2002, 2003, 2004, 2005}},
        {"hour window", [](F& f) { f.MinTimeInterval = QTime(8, 0); f.MaxTimeInterval = QTime(10, 0); },
         {2001, 2002, 2004, 2005}},
        {"organisation by id", [](F& f) { f.Org.IDText = QStringLiteral(" 31 "); }, {2001, 2002}},
        {"organisation by name", [](F& f) { f.Org.Text = QStringLiteral("Катрен"); }, {2003}},
        {"organisation text that is no id", [](F& f) { f.Org.IDText = QStringLiteral("31 or 1=1"); f.Org.Text = QStringLiteral("Протек"); },
         {2001, 2002}},
        {"supplier of the batch by name", [](F& f) { f.Supplier.Text = QStringLiteral("Протек"); }, {2001, 2002, 2004}},
        {"supplier tree", [](F& f) { f.Suppliers = {32}; }, {2003}},
        {"consignor", [](F& f) { f.Consignor.IDText = QStringLiteral("33"); }, {2003}},
        {"storage tree", [](F& f) { f.Storages = {22}; }, {2003, 2004, 2005}},
        {"storage tree of more than 100 ids", [=](F& f) { f.Storages = manyStorages; }, {2001, 2002}},
        {"storage by id wins over its tree", [](F& f) { f.Storage.IDText = QStringLiteral("21"); f.Storages = {22}; },
         {2001, 2002}},
        {"user by name with a quote", [](F& f) { f.User.Text = QStringLiteral("Петров' or ''='"); }, {}},
        {"user by name", [](F& f) { f.User.Text = QStringLiteral("Петров"); }, {2003}},
        {"shipped", [](F& f) { f.StatusCheck = 1; }, {2001, 2002, 2004, 2005}},
        {"not shipped", [](F& f) { f.StatusCheck = 2; }, {2003}},
        {"card", [](F& f) { f.Kart = 3001; }, {2001, 2004}},
        {"vital only", [](F& f) { f.IsLiveneed = 1; }, {2001, 2004}},
        {"not vital", [](F& f) { f.IsLiveneed = 2; }, {2002, 2003, 2005}},
        {"reason tree", [](F& f) { f.DocReasons = {42}; }, {2003}},
        {"reason by name", [](F& f) { f.DocReason.Text = QStringLiteral("Приход"); }, {2001, 2002, 2004, 2005}},
        {"request not empty", [](F& f) { f.InfoPreq = 1; }, {2003}},
        {"request empty", [](F& f) { f.InfoPreq = 2; }, {2001, 2002, 2004, 2005}},
        {"marked", [](F& f) { f.FilterIsMarking = 1; }, {2001, 2004}},
        {"marked or with imported marks", [](F& f) { f.FilterIsMarking = 1; f.MarkingIfHasMarks = true; },
         {2001, 2003, 2004}},
        {"all but marked, marks counting", [](F& f) { f.FilterIsMarking = 2; f.MarkingIfHasMarks = true; },
         {2002, 2005}},
        {"producer", [](F& f) { f.Producer.IDText = QStringLiteral("11"); }, {2001, 2003, 2004}},
        {"producer by name", [](F& f) { f.Producer.Text = QStringLiteral("Фарм"); }, {2002, 2005}},
    };
    for (const auto& c : cases) {
        // The name of the case is added to a failure, including one inside load.
        SCOPED_TRACE(c.what);
        // A new filter for each case, so no setting carries over from the one before.
        F f;
        c.set(f);
        EXPECT_EQ(sorted(load(f)), c.ids);
    }
}

TEST_F(InJournalGoodsQueryTest, CodeSetsSortAndTotals)
{
    auto set = [this](const std::vector<std::pair<const char*, const char*>>& entries) {
        TInJournalGoodsFilter f;
        // The data set lives only until the lambda returns; the filter keeps what
        // GetNNVarsSQLFilter made of it.
        std::unique_ptr<TClientDataSet> ds(CreateNNVarsDataset(*dm, nullptr));
        TControlsOff off(ds.get());
        for (const auto& [code, name] : entries) {
            ds->Append();
            ds->FieldByName(QStringLiteral("CODE"))->SetAsString(QString::fromUtf8(code));
            ds->FieldByName(QStringLiteral("NAME"))->SetAsString(QString::fromUtf8(name));
            ds->Post();
        }
        f.CodeSets = GetNNVarsSQLFilter(QStringLiteral("goods.id"), QStringLiteral("goods.code"),
                                        QStringLiteral("goods.name"), ds.get());
        return f;
    };
    // AB% takes goods 101, 102 and 106, and the entry with the exclamation mark takes 102 out
    // again. Goods 106 have no rows, so only the two rows of goods 101 are left.
    EXPECT_EQ(sorted(load(set({{"AB%", ""}, {"!AB2%", ""}}))), (QList<qint64>{2001, 2004}));
    // A name in lower case with a quote inside still finds "Вата O'Brien".
    EXPECT_EQ(load(set({{"", "вата o'brien"}})), (QList<qint64>{2005}));
    // With nothing but an exclusion, all other goods stay.
    EXPECT_EQ(sorted(load(set({{"", "!%O'BRIEN"}}))), (QList<qint64>{2001, 2002, 2003, 2004}));

    TInJournalGoodsFilter byName;
    byName.Order = 1;
    const QList<qint64> names = load(byName);
    // The size is asserted first, since the indexing below needs five entries.
    ASSERT_EQ(names.size(), 5);
    EXPECT_EQ(names[0], 2003);
    // Both rows are of the same goods, so their order between themselves is not fixed by the name.
    // The whole order is Анальгин, Аспирин twice, Бинт, Вата.
    EXPECT_EQ(sorted(names.mid(1, 2)), (QList<qint64>{2001, 2004}));
    EXPECT_EQ(names.mid(3), (QList<qint64>{2002, 2005}));
    TInJournalGoodsFilter byDates;
    byDates.Order = 3;
    const QList<qint64> dates = load(byDates);
    // Rows 2001 and 2002 belong to one document, so the date leaves their order open.
    EXPECT_EQ(sorted(dates.mid(0, 2)), (QList<qint64>{2001, 2002}));
    // For an index out of range value() gives 0, so a short result fails the check instead of
    // stopping the program.
    EXPECT_EQ(dates.value(2), 2003);

    TSummary summary(nullptr, QString(), dm.get());
    load(TInJournalGoodsFilter{}, &summary);
    EXPECT_EQ(summary.GetRecordCount(), 5);
    // Incoming sums 100+100+60+30+40, sale 120+125+72+36+50, purchase at the card's price 90+90+54+27+35.
    EXPECT_EQ(summary.GetSummaryIn(), Currency::fromInt(330));
    EXPECT_EQ(summary.GetSummaryOut(), Currency::fromInt(403));
    // Purchase takes the price from the card and the quantity from the row: row 2004 gives 9 * 3 =
    // 27 and row 2005 gives 35 * 1 = 35.
    EXPECT_EQ(summary.GetSummarySup(), Currency::fromInt(296));
}
