#include "core/SysUtils.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetModel.h"

#include <QElapsedTimer>
#include "testkit/Printers.h"

#include <gtest/gtest.h>

namespace {

// A forward-only source: rows 1..total, handed out on demand as a query cursor would.
class TCountingStorage : public TMemoryStorage
{
public:
    TCountingStorage(int total) : m_total(total)
    {
        TFieldDefs defs;
        defs.Add(QStringLiteral("N"), ftInteger);
        defs.Add(QStringLiteral("TEXT"), ftString, 20);
        Define(defs);
    }
    int FetchMore(int maxRows) override
    {
        int got = 0;
        while (got < maxRows && m_next <= m_total) {
            const int slot = AppendSlot();
            SetInt(slot, 0, m_next);
            SetString(slot, 1, QStringLiteral("строка %1").arg(m_next));
            ++m_next;
            ++got;
        }
        ++FetchCalls;
        return got;
    }
    bool FetchedAll() const override { return m_next > m_total; }
    int FetchCalls = 0;

private:
    int m_total;
    int m_next = 1;
};

class TQueryLike : public TDataSet
{
public:
    explicit TQueryLike(int total) : m_total(total) {}
    TCountingStorage* Source = nullptr;

protected:
    void InternalOpen() override
    {
        auto storage = std::make_shared<TCountingStorage>(m_total);
        Source = storage.get();
        FieldDefs() = storage->Columns();
        SetStorage(storage);
    }

private:
    int m_total;
};

} // namespace

TEST(DataSetModel, FollowsTheDatasetWithoutPerRowState)
{
    FormatSettings = TFormatSettings::Russian();
    TClientDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    ds.FieldDefs().Add(QStringLiteral("NAME"), ftString, 30);
    ds.FieldDefs().Add(QStringLiteral("PRICE"), ftFloat);
    ds.CreateDataSet();
    ds.FieldByName(QStringLiteral("NAME"))->SetDisplayLabel(QStringLiteral("Наименование"));
    TDataSetModel model;
    model.SetDataSet(&ds);
    for (int i = 0; i < 5; ++i)
        ds.AppendRecord({i, QStringLiteral("Товар %1").arg(i), i * 1.5});
    EXPECT_EQ(model.rowCount(), 5);
    EXPECT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Наименование"));
    EXPECT_EQ(model.data(model.index(3, 2)).toString(), QStringLiteral("4,5"));
    EXPECT_EQ(model.data(model.index(3, 2), Qt::TextAlignmentRole).toInt() & Qt::AlignRight, int(Qt::AlignRight));

    int removed = 0, changed = 0, resets = 0;
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&removed] { ++removed; });
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&changed] { ++changed; });
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    ds.First();
    ds.Delete();
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("Товар 1"));

    // Editing through the model: the record is being edited until the cursor moves on.
    EXPECT_TRUE(model.setData(model.index(2, 1), QStringLiteral("Новое")));
    EXPECT_EQ(ds.State(), dsEdit);
    EXPECT_EQ(model.data(model.index(2, 1)).toString(), QStringLiteral("Новое"));
    EXPECT_GT(changed, 0);
    QString error;
    QObject::connect(&model, &TDataSetModel::editError, [&error](const QString& m) { error = m; });
    EXPECT_FALSE(model.setData(model.index(1, 0), QStringLiteral("abc")));
    EXPECT_EQ(ds.State(), dsEdit);   // the edit of row 1 keeps row 2's posted value
    EXPECT_FALSE(error.isEmpty());
    ds.Post();

    ds.SetFilter(QStringLiteral("ID >= 3"));
    ds.SetFiltered(true);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_GT(resets, 0);
    ds.FieldByName(QStringLiteral("ID"))->SetVisible(false);
    EXPECT_EQ(model.columnCount(), 2);
    ds.Close();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
}

TEST(DataSetModel, FetchingStorageFillsOnDemand)
{
    TQueryLike q(2500);
    q.Open();
    EXPECT_EQ(q.RecordCount(), 1000);   // the first packet
    TDataSetModel model;
    model.SetDataSet(&q);
    EXPECT_TRUE(model.canFetchMore(QModelIndex()));
    model.fetchMore(QModelIndex());
    EXPECT_EQ(model.rowCount(), 2000);
    // Walking past the fetched rows fetches more.
    q.SetRecNo(2000);
    q.Next();
    EXPECT_EQ(q.FieldByName(QStringLiteral("N"))->AsInteger(), 2001);
    EXPECT_TRUE(q.Locate(QStringLiteral("N"), 2500));   // a locate needs them all
    EXPECT_EQ(q.RecordCount(), 2500);
    EXPECT_FALSE(model.canFetchMore(QModelIndex()));
    EXPECT_EQ(model.rowCount(), 2500);
    EXPECT_EQ(model.data(model.index(2499, 1)).toString(), QStringLiteral("строка 2500"));
    // Records of a query are edited in memory like any other.
    q.Edit();
    q.FieldByName(QStringLiteral("TEXT"))->SetAsString(QStringLiteral("правка"));
    q.Post();
    q.SetIndexFieldNames(QStringLiteral("TEXT"));
    q.First();
    EXPECT_EQ(q.FieldByName(QStringLiteral("TEXT"))->AsString(), QStringLiteral("правка"));
}

// A search or a filter over a result still being fetched looks among the rows at hand first and
// fetches on only while the sought row is not among them; an order still needs every row.
TEST(DataSetModel, SearchesAndFiltersFetchOnlyWhileTheRowIsNotAtHand)
{
    constexpr int Total = 50000;
    struct TLocateCase
    {
        const char* Field;
        QVariant Key;
        TLocateOptions Options;
        int FoundN;       // 0: not found
        int RowsAfter;    // rows fetched once it returns
    };
    const TLocateCase cases[] = {
        {"N", 700, {}, 700, 1000},                                                              // at hand
        {"N", 12345, {}, 12345, 21000},                                                         // two blocks further
        {"TEXT", QStringLiteral("СТРОКА 3000"), TLocateOptions(loPartialKey | loCaseInsensitive), 3000, 11000},
        {"N", 0, {}, 0, Total},                                                                 // none: all of them
    };
    for (const TLocateCase& c : cases) {
        TQueryLike q(Total);
        q.Open();
        ASSERT_EQ(1000, q.RecordCount());
        EXPECT_EQ(c.FoundN != 0, q.Locate(QString::fromLatin1(c.Field), c.Key, c.Options)) << c.Field << c.FoundN;
        if (c.FoundN != 0)
            EXPECT_EQ(c.FoundN, q.FieldByName(QStringLiteral("N"))->AsInteger());
        EXPECT_EQ(c.RowsAfter, q.RecordCount()) << c.Field << c.FoundN;
        EXPECT_EQ(c.RowsAfter < Total, q.CanFetchMore());
    }

    // A filter passing rows at hand fetches nothing; the rows fetched later are filtered as they come.
    TQueryLike q(Total);
    q.Open();
    TDataSetModel model;
    model.SetDataSet(&q);
    q.SetFilter(QStringLiteral("N <= 10 or N = 45000"));
    q.SetFiltered(true);
    EXPECT_EQ(10, q.RecordCount());
    EXPECT_EQ(1, q.Source->FetchCalls);
    EXPECT_EQ(1, q.FieldByName(QStringLiteral("N"))->AsInteger());
    // Walking past them fetches the blocks that hold no row of the filter until one does.
    q.SetRecNo(10);
    q.Next();
    EXPECT_FALSE(q.Eof());
    EXPECT_EQ(45000, q.FieldByName(QStringLiteral("N"))->AsInteger());
    EXPECT_EQ(11, model.rowCount());
    q.Next();
    EXPECT_TRUE(q.Eof());
    EXPECT_FALSE(q.CanFetchMore());

    // A filter that passes none at hand fetches until one passes, and the grid's fetch the same.
    TQueryLike r(Total);
    r.Open();
    TDataSetModel grid;
    grid.SetDataSet(&r);
    r.SetFilter(QStringLiteral("N > 1500 and N < 1503 or N > 22500"));
    r.SetFiltered(true);
    EXPECT_EQ(1501, r.FieldByName(QStringLiteral("N"))->AsInteger());
    EXPECT_EQ(2, r.RecordCount());
    EXPECT_TRUE(r.CanFetchMore());
    grid.fetchMore(QModelIndex());
    ASSERT_GT(grid.rowCount(), 2);
    {
        const TDataSet::TRowScope third(&r, 2);
        EXPECT_EQ(22501, r.FieldByName(QStringLiteral("N"))->AsInteger());
    }
    // An order takes every row.
    r.SetFiltered(false);
    r.SetIndexFieldNames(QStringLiteral("TEXT"));
    EXPECT_EQ(Total, r.RecordCount());
}

TEST(DataSetModel, AMillionRowsCostNothingUntilPainted)
{
    TQueryLike q(1000000);
    q.Open();
    q.FetchAll();
    TDataSetModel model;
    QElapsedTimer timer;
    timer.start();
    model.SetDataSet(&q);
    for (int r = 0; r < 1000000; r += 997)
        ASSERT_FALSE(model.data(model.index(r, 1)).toString().isEmpty());
    EXPECT_EQ(model.rowCount(), 1000000);
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_LT(q.Storage()->MemoryUsage(), qint64(80) << 20);
}
