#include "core/Variants.h"
#include "dbkit/kmDB.h"
#include "dbkit/kmUIB.h"
#include "testkit/Printers.h"
#include "testkit/TempDatabase.h"

#include <QTimer>
#include <gtest/gtest.h>
#include <thread>

class DerivedObject : public QObject
{
    Q_OBJECT
};

TEST(ObjectLookups, ObjectsAndClasses)
{
    QObject a, b;
    DerivedObject d;
    EXPECT_EQ(1, IndexOfObject({&a, &b}, &b));
    EXPECT_EQ(-1, IndexOfObject(&d, {&a, &b}));
    EXPECT_TRUE(ObjectInArray(&a, {&b, &a}));
    // Class references are found among class references.
    EXPECT_EQ(1, IndexOfObject({&QObject::staticMetaObject, &DerivedObject::staticMetaObject},
                               &DerivedObject::staticMetaObject));
    EXPECT_EQ(0, IndexOfClass({&QObject::staticMetaObject}, &d));
    EXPECT_EQ(1, IndexOfClass(&d, {&QTimer::staticMetaObject, &DerivedObject::staticMetaObject}));
    EXPECT_EQ(-1, IndexOfClass({&DerivedObject::staticMetaObject}, &a));
    EXPECT_EQ(-1, IndexOfClass({&QObject::staticMetaObject}, nullptr));
    EXPECT_TRUE(ObjectOfClasses(&d, {&QTimer::staticMetaObject, &QObject::staticMetaObject}));
    EXPECT_FALSE(ObjectOfClasses(nullptr, {&QObject::staticMetaObject}));
    EXPECT_EQ(&a, AsObject(&a));
}

TEST(ObjectLookups, SoundIndexToBeepType)
{
    const int expected[] = {-1, 0, 16, 32, 48, 64, -1};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(expected[i], SoundIndexToBeepType(i)) << i;
    EXPECT_EQ(-1, SoundIndexToBeepType(-5));
}

// A cache whose clock the test moves.
class ClockedCache : public TUIBPreparedQ
{
public:
    using TUIBPreparedQ::TUIBPreparedQ;
    qint64 now = 1000000;

protected:
    qint64 TickCount() const override { return now; }
};

class PreparedCacheTest : public DatabaseTest {};

TEST_F(PreparedCacheTest, StatementsAreKeptByTheirExactText)
{
    ClockedCache cache(nullptr, &db());
    TFbQuery* q1 = cache.Get(QStringLiteral("select 'abc' from rdb$database"));
    TFbQuery* q2 = cache.Get(QStringLiteral("select 'abc' from rdb$database"));
    TFbQuery* q3 = cache.Get(QStringLiteral("SELECT 'abc' FROM RDB$DATABASE"));
    EXPECT_EQ(q1, q2);
    EXPECT_NE(q1, q3);
    EXPECT_EQ(2, cache.Count());
    // The literal keeps its letter case.
    cache.Transaction()->ensureStarted();
    q1->execute();
    EXPECT_EQ(QStringLiteral("abc"), q1->value(0).toString());
    q1->close();
    EXPECT_TRUE(cache.Transaction()->inTransaction());
    EXPECT_FALSE(cache.Transaction()->isWrite());
}

TEST_F(PreparedCacheTest, IdleStatementsGoAndTheTransactionIsCommitted)
{
    ClockedCache cache(nullptr, &db());
    cache.SetPreparedLiveInterval(180000);
    cache.SetCommitInterval(10000);
    ASSERT_NE(nullptr, cache.Timer());
    EXPECT_EQ(10000, cache.Timer()->interval());
    cache.SetCommitInterval(1);     // restamp the commit time on the fake clock
    cache.SetCommitInterval(10000);
    TFbQuery* used = cache.Get(QStringLiteral("select 1 from rdb$database"));
    cache.Get(QStringLiteral("select 2 from rdb$database"));
    cache.Transaction()->ensureStarted();
    used->execute();
    used->close();
    for (int minute = 1; minute <= 5; ++minute) {
        cache.now += 60000;
        cache.Get(QStringLiteral("select 1 from rdb$database"));
        cache.OnTimer();
    }
    EXPECT_EQ(1, cache.Count());  // the one used every minute stays
    EXPECT_FALSE(cache.Transaction()->inTransaction());
    cache.now += 180001;
    cache.OnTimer();
    EXPECT_EQ(0, cache.Count());
}

TEST_F(PreparedCacheTest, IntervalsAndTheTimer)
{
    ClockedCache cache(nullptr, &db());
    cache.now = 5000;
    const qint64 stamp = cache.LastCheckCommitInterval();
    cache.SetCommitInterval(30000);  // the current value: nothing changes
    EXPECT_EQ(stamp, cache.LastCheckCommitInterval());
    cache.SetCommitInterval(20000);
    EXPECT_EQ(5000, cache.LastCheckCommitInterval());
    cache.SetPreparedLiveInterval(0);
    EXPECT_EQ(10000, cache.Timer()->interval());
    cache.SetCommitInterval(0);
    EXPECT_EQ(nullptr, cache.Timer());
    cache.Get(QStringLiteral("select 3 from rdb$database"));
    cache.now += 100000000;
    cache.OnTimer();
    EXPECT_EQ(1, cache.Count());
}

TEST_F(PreparedCacheTest, ClockGoingBackFreesEverythingAndCommits)
{
    ClockedCache cache(nullptr, &db());
    cache.SetCommitInterval(10000);
    cache.Get(QStringLiteral("select 4 from rdb$database"));
    cache.Transaction()->ensureStarted();
    cache.now -= 500000;
    cache.OnTimer();
    EXPECT_EQ(0, cache.Count());
    EXPECT_FALSE(cache.Transaction()->inTransaction());
}

// A plain thread runs no timer: the owner's calls of OnTimer do its work.
TEST_F(PreparedCacheTest, OnAThreadWithoutAnEventLoopTheOwnerTicks)
{
    std::thread worker([this] {
        ClockedCache cache(nullptr, &db());
        cache.SetCommitInterval(10000);
        EXPECT_EQ(nullptr, cache.Timer());
        TFbQuery* q = cache.Get(QStringLiteral("select 5 from rdb$database"));
        cache.Transaction()->ensureStarted();
        q->execute();
        EXPECT_EQ(5, q->value(0).toInt());
        q->close();
        cache.now += 10000;
        cache.OnTimer();
        EXPECT_FALSE(cache.Transaction()->inTransaction());
        EXPECT_EQ(1, cache.Count());
        cache.now += 180001;
        cache.OnTimer();
        EXPECT_EQ(0, cache.Count());
    });
    worker.join();
}

TEST_F(PreparedCacheTest, TransactionDestroyedElsewhereIsForgotten)
{
    auto* tr = new TFbTransaction(&db());
    {
        TUIBPreparedQ cache(nullptr, tr);
        EXPECT_EQ(tr, cache.Transaction());
        delete tr;
        EXPECT_EQ(nullptr, cache.Transaction());
    }
}

#include "kmDBTest.moc"
