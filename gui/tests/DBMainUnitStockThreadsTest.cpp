// The background recalculation of goods balances and the registry check with the real data module
// and wait windows: each on a connection of its own, its texts in its wait window, its outcome as
// a notice with the time the run took; and the program's applier of what a recalculation left,
// one workstation at a time, again after the retry period until nothing is left.
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitStockApply.h"

#include "core/Progress.h"
#include "core/ScopedValue.h"
#include "core/Variants.h"
#include "dbkit/FbQuery.h"
#include "dbkit/kmDBUnify.h"
#include "dbkit/kmFib.h"
#include "gui/kmShowHintUnit.h"
#include "gui/kmWaitUnit1.h"
#include "services/NoticeHook.h"
#include "testkit/DataModuleTest.h"
#include "testkit/Printers.h"
#include "testkit/PumpUntil.h"
#include "testkit/TempDatabase.h"
#include "testkit/TestUser.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// A wait window that writes down how it was made and every second line it was given.
class TextRecordingWait : public TMyWait
{
public:
    TextRecordingWait(const QString& Text, bool CanStop, QStringList& Log)
        : TMyWait(Text, nullptr, nullptr, CanStop), m_log(Log)
    {
        m_log << QStringLiteral("made: %1, stop %2").arg(Text).arg(CanStop);
    }
    void SetAdvancedText(const QString& Value) override
    {
        m_log << Value;
        TMyWait::SetAdvancedText(Value);
    }

private:
    QStringList& m_log;
};

class TextRecordingWaits : public IWaitWindows
{
public:
    QStringList Log;
    std::unique_ptr<IWaitWindow> Create(const QString& Text, bool CanStop) override
    {
        return std::make_unique<TextRecordingWait>(Text, CanStop, Log);
    }
    QList<IWaitWindow*> All() override
    {
        QList<IWaitWindow*> all;
        for (TMyWait* wait : WaitList())
            all << wait;
        return all;
    }
};

// Asks to stop when polled for the StopAt-th time.
class StopAtPoll : public IProgress
{
public:
    explicit StopAtPoll(int StopAt) : m_stopAt(StopAt) {}
    void setMax(qint64) override {}
    void setPosition(qint64) override {}
    void setText(const QString&, const QString&) override {}
    bool stopRequested() override { return ++m_polls >= m_stopAt; }

private:
    int m_stopAt;
    int m_polls = 0;
};

constexpr qint64 kRunStart = 5000000;
// A run of an hour, two minutes and five seconds.
constexpr qint64 kRunEnd = kRunStart + 3725 * 1000;

} // namespace

class DMStockThreadsTest : public DatabaseTest
{
protected:
    void SetUp() override
    {
        for (const char* table : {"out_invoices_rows", "out_invoices", "in_invoices_rows", "in_invoices",
                                  "goods_reg_curr", "goods_registries", "goods"})
            FibExecSQL(QStringLiteral("delete from ") + QLatin1String(table), {}, &db());
        user = new TestUser(qApp);
        dm = ConnectedDM(database().path());
    }
    void TearDown() override
    {
        dm.reset();
        delete user;
        CloseHints();
        PumpEvents(50);
    }

    static qint64 insert(const QString& sql, const QVariantList& values)
    {
        return FibExecSQL(sql + QStringLiteral(" returning id"), values, &db()).toLongLong();
    }
    static qint64 goods(const QString& name)
    {
        return insert(QStringLiteral("insert into goods (name) values (?)"), {name});
    }
    static qint64 incoming(qint64 storage)
    {
        return insert(QStringLiteral("insert into in_invoices (date_doc, id_storage) values ('2024-03-01', ?)"),
                      {storage});
    }
    static qint64 batch(qint64 invoice, qint64 goodsId, qint64 quantity, double price = 10)
    {
        return insert(QStringLiteral("insert into in_invoices_rows (id_in_invoices, id_goods, quantity, quantity_dnmr, "
                                     "price, price_in) values (?, ?, ?, 1, ?, ?)"),
                      {invoice, goodsId, quantity, price, price / 2});
    }
    static qint64 outgoing(qint64 storage)
    {
        return insert(QStringLiteral("insert into out_invoices (date_doc, id_storage) values ('2024-03-05', ?)"),
                      {storage});
    }
    static void sale(qint64 invoice, qint64 batchId, qint64 quantity)
    {
        insert(QStringLiteral("insert into out_invoices_rows (id_out_invoices, id_in_invoices_rows, quantity, "
                              "quantity_dnmr) values (?, ?, ?, 1)"),
               {invoice, batchId, quantity});
    }
    static int pending()
    {
        std::unique_ptr<TFbDatabase> other = database().connect();
        return FIBQueryValue(QStringLiteral("select count(*) from goods_reg_curr"), {}, other.get()).toInt();
    }
    static qint64 batchBalance(qint64 row)
    {
        std::unique_ptr<TFbDatabase> other = database().connect();
        return FIBQueryValue(QStringLiteral("select balance from in_invoices_rows where id = ?"), {row}, other.get())
            .toLongLong();
    }
    // The runs of the module have ended and their threads are gone.
    bool runsEnded()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return TDBThreads::Of(dm.get())->Threads().isEmpty();
    }
    bool waitForRuns() { return PumpUntil([this] { return runsEnded(); }, 60000); }
    // The applier's runs asked for so far have ended (a request waits for the event loop).
    bool applierIdle()
    {
        QCoreApplication::sendPostedEvents();
        return !dm->Stock().Applier().Running();
    }

    TestUser* user = nullptr;
    std::unique_ptr<TDM> dm;
    TextRecordingWaits waits;
    const TRegistration<IWaitWindows> waitsRegistration{&waits};
    qint64 now = kRunStart;
    const TScopedSetting<TBalancesClock> clock{SetBalancesClock, [this] { return now; }};
    // kind|header|text|seconds
    QStringList notices;
    const TScopedSetting<NoticeFunc> noticeHook{SetNoticeFunc, [this](const QString& msg, const QString& header,
                                                                       int sec, int kind) {
                                                    notices << QStringLiteral("%1|%2|%3|%4").arg(kind).arg(header, msg).arg(sec);
                                                }};
};

TEST_F(DMStockThreadsTest, BackgroundRunAppliesEveryPendingChangeAndTellsItsTime)
{
    const qint64 in = incoming(5);
    const QList<qint64> rows = {batch(in, goods(QStringLiteral("А")), 3), batch(in, goods(QStringLiteral("Б")), 4),
                                batch(in, goods(QStringLiteral("В")), 5)};
    TDMStock::SetGoodsBalancesThreaded(*dm);
    now = kRunEnd;
    ASSERT_TRUE(waitForRuns());
    EXPECT_EQ(QStringList{QStringLiteral("4|Фиксация остатков|Обработано: 3 из 3, вр.: 1:2:5|5")}, notices);
    EXPECT_EQ(0, pending());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(3 + i, batchBalance(rows[i]));
    // Its own stoppable wait, the first row's count in it, freed with the run.
    ASSERT_FALSE(waits.Log.isEmpty());
    EXPECT_EQ(QStringLiteral("made: Фиксация изменений в остатках, stop 1"), waits.Log.first());
    EXPECT_TRUE(waits.Log.contains(QStringLiteral("1 из 1"))) << waits.Log.join(u';').toStdString();
    EXPECT_EQ(0, GetWaitFormCount());

    // Nothing left: a run without rows.
    notices.clear();
    now = kRunStart;
    TDMStock::SetGoodsBalancesThreaded(*dm);
    now = kRunStart + 61000;
    ASSERT_TRUE(waitForRuns());
    EXPECT_EQ(QStringList{QStringLiteral("4|Фиксация остатков|Обработано: 0 из 0, вр.: 0:1:1|5")}, notices);
}

// After deleted documents: only their changes, and no notice when hints are suppressed; errors
// still show.
TEST_F(DMStockThreadsTest, DocumentsOnlyAndHintsSuppressed)
{
    const qint64 in = incoming(5);
    const qint64 row = batch(in, goods(QStringLiteral("А")), 20);
    const qint64 out1 = outgoing(5), out2 = outgoing(5), out3 = outgoing(5);
    sale(out1, row, 1);
    sale(out2, row, 2);
    sale(out3, row, 4);
    TDMStock::SetGoodsBalancesThreaded(*dm, {in}, {out1, out2}, true);
    ASSERT_TRUE(waitForRuns());
    EXPECT_EQ(QStringList(), notices);
    EXPECT_EQ(17, batchBalance(row));
    EXPECT_EQ(1, pending());

    // A server error ends the run: shown though hints are suppressed, and counted as handled
    // (the thread's own "Произошла ошибка" does not follow).
    const qint64 huge = Q_INT64_C(9000000000000000000);
    const qint64 g = goods(QStringLiteral("Много"));
    batch(in, g, huge);
    batch(incoming(5), g, huge);
    TDMStock::SetGoodsBalancesThreaded(*dm, {}, {}, true);
    ASSERT_TRUE(waitForRuns());
    // The applier takes what the run left, meets the same error and tells it once.
    ASSERT_TRUE(PumpUntil([&] { return notices.size() >= 2 && applierIdle(); }, 60000)) << notices.join(u'\n').toStdString();
    ASSERT_EQ(2, notices.size());
    EXPECT_TRUE(notices[0].startsWith(QStringLiteral("1| |"))) << notices[0].toStdString();
    EXPECT_TRUE(notices[0].contains(QLatin1String("overflow"), Qt::CaseInsensitive)) << notices[0].toStdString();
    EXPECT_TRUE(notices[0].endsWith(QStringLiteral("|-1"))) << notices[0].toStdString();
    EXPECT_TRUE(notices[1].startsWith(QStringLiteral("0|Фиксация изменений в остатках|"))) << notices[1].toStdString();
    dm->TimerSetGoodsBalances()->stop();
    // The run is undone whole: what came before the failing change too.
    EXPECT_EQ(17, batchBalance(row));
    EXPECT_EQ(3, pending());
}

// Another attachment holds registries this run must change: the run ends with the non-critical
// warning and undoes what it applied before.
TEST_F(DMStockThreadsTest, ALockConflictIsANonCriticalWarning)
{
    const qint64 shared = goods(QStringLiteral("Общий"));
    batch(incoming(5), shared, 1);
    ASSERT_TRUE(dm->Stock().SetGoodsBalances({}, {}, true, nullptr));
    const qint64 in1 = incoming(5);
    const qint64 own = batch(in1, goods(QStringLiteral("Свой")), 4);
    const qint64 mine = batch(in1, shared, 5);
    const qint64 in2 = incoming(5);
    batch(in2, shared, 7);
    std::unique_ptr<TFbDatabase> other = database().connect();
    TFbTransaction otherTr(other.get());
    otherTr.setParams(true, false, false);
    TFbQuery held(&otherTr);
    held.setSQL(QStringLiteral("select * from set_goods_balances(?, null, 1)"));
    held.setParam(0, in2);
    held.execute();

    TDMStock::SetGoodsBalancesThreaded(*dm);
    ASSERT_TRUE(waitForRuns());
    // The applier meets the same lock: it leaves the changes for its retry, without a word.
    ASSERT_TRUE(PumpUntil([&] { return applierIdle(); }, 60000));
    EXPECT_EQ(QStringList{QStringLiteral("0|Некритическая ошибка при фиксации остатков|Остатки уже пересчитываются|5")},
              notices);
    EXPECT_EQ(0, batchBalance(own));
    EXPECT_EQ(0, batchBalance(mine));
    QTimer* retry = dm->TimerSetGoodsBalances();
    EXPECT_TRUE(retry->isActive());
    held.close();
    otherTr.commit();
    EXPECT_EQ(2, pending());
    retry->start(1); // the retry period passes
    ASSERT_TRUE(PumpUntil([&] { return pending() == 0 && applierIdle(); }, 60000));
    EXPECT_EQ(4, batchBalance(own));
    EXPECT_EQ(5, batchBalance(mine));
    EXPECT_FALSE(retry->isActive());
    EXPECT_EQ(1, notices.size());
}

// A document window's recalculation stopped after some rows: those stay applied, and the program's
// applier applies the rest at once, without a word; nothing is left for the retry timer.
TEST_F(DMStockThreadsTest, StoppedRecalculationIsFinishedByTheApplier)
{
    QTimer* timer = dm->TimerSetGoodsBalances();
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(TDMStock::RetryMs, timer->interval());
    const qint64 in = incoming(5);
    QList<qint64> rows;
    for (int i = 1; i <= 5; ++i)
        rows << batch(in, goods(QStringLiteral("Товар %1").arg(i)), i);

    StopAtPoll stop(2);
    ASSERT_FALSE(dm->Stock().SetGoodsBalances({in}, {}, true, &stop));
    EXPECT_EQ(3, pending());
    EXPECT_EQ(2, batchBalance(rows[1]));
    EXPECT_EQ(0, batchBalance(rows[2]));

    ASSERT_TRUE(PumpUntil([&] { return pending() == 0 && applierIdle(); }, 60000));
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(QStringList(), notices);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(i + 1, batchBalance(rows[i]));
}

// Pending changes left by another workstation (or by this one before it ended) are applied when a
// workstation starts.
TEST_F(DMStockThreadsTest, AWorkstationThatStartsAppliesWhatOthersLeft)
{
    const qint64 in = incoming(5);
    const qint64 row = batch(in, goods(QStringLiteral("Оставленный")), 6);
    const qint64 out = outgoing(5);
    sale(out, row, 2);
    EXPECT_EQ(2, pending());
    dm.reset();
    dm = ConnectedDM(database().path());
    // As the program's start does after the log-in.
    dm->Stock().ApplyLeftovers();
    ASSERT_TRUE(PumpUntil([&] { return pending() == 0 && applierIdle(); }, 60000));
    EXPECT_EQ(4, batchBalance(row));
    EXPECT_EQ(QStringList(), notices);
}

// One workstation at a time applies them: while another holds the named lock the applier waits
// for its retry, and then applies what is left.
TEST_F(DMStockThreadsTest, TheApplierWaitsWhileAnotherWorkstationApplies)
{
    const qint64 row = batch(incoming(5), goods(QStringLiteral("Занятый")), 3);
    std::unique_ptr<TFbDatabase> other = database().connect();
    ASSERT_TRUE(TDBUnify::LockParam(other.get(), TPendingBalancesApplier::LockName()));
    QList<TPendingBalancesApplier::TOutcome> outcomes;
    QObject::connect(&dm->Stock().Applier(), &TPendingBalancesApplier::RunEnded, dm.get(),
                     [&](const TPendingBalancesApplier::TRunResult& r) { outcomes << r.Outcome; });
    dm->Stock().EnableTimerSetGoodsBalances();
    ASSERT_TRUE(PumpUntil([&] { return !outcomes.isEmpty() && applierIdle(); }, 60000));
    EXPECT_EQ(TPendingBalancesApplier::TOutcome::Busy, outcomes.first());
    EXPECT_EQ(1, pending());
    QTimer* retry = dm->TimerSetGoodsBalances();
    EXPECT_TRUE(retry->isActive());

    TDBUnify::UnLockparam(other.get(), TPendingBalancesApplier::LockName(), false);
    retry->start(1); // the retry period passes
    ASSERT_TRUE(PumpUntil([&] { return pending() == 0 && applierIdle(); }, 60000));
    EXPECT_EQ(TPendingBalancesApplier::TOutcome::Done, outcomes.last());
    EXPECT_EQ(3, batchBalance(row));
    EXPECT_FALSE(retry->isActive());
    EXPECT_EQ(QStringList(), notices);
}

TEST_F(DMStockThreadsTest, RegistryCheckCountsWhatChanged)
{
    const qint64 in = incoming(5);
    const qint64 a = batch(in, goods(QStringLiteral("А")), 3, 12);
    batch(in, goods(QStringLiteral("Б")), 4, 20);
    ASSERT_TRUE(dm->Stock().SetGoodsBalances({}, {}, true, nullptr));

    // New registries have no prices yet: all four (two goods, their storage and all storages).
    TDMStock::CheckGoodsRegistriesThreaded(*dm);
    now = kRunEnd;
    ASSERT_TRUE(waitForRuns());
    const QString header = QStringLiteral("Пересчет сводных параметров в справочнике товаров");
    EXPECT_EQ(QStringList{QStringLiteral("4|") + header + QStringLiteral("|Изменено: 4 из 4, вр.: 1:2:5|0")}, notices);
    ASSERT_FALSE(waits.Log.isEmpty());
    EXPECT_EQ(QStringLiteral("made: Пересчет сводных атрибутов в справочнике товаров, stop 1"), waits.Log.first());
    EXPECT_TRUE(waits.Log.contains(QStringLiteral("Изменено: 1 из 1, всего: 4"))) << waits.Log.join(u';').toStdString();
    EXPECT_EQ(4, FIBQueryValue(QStringLiteral("select count(*) from goods_registries where price_current is not null"),
                               {}, &db())
                     .toInt());

    // One batch's price changed: its goods' two registries.
    FibExecSQL(QStringLiteral("update in_invoices_rows set price = 13 where id = ?"), {a}, &db());
    notices.clear();
    now = kRunStart;
    TDMStock::CheckGoodsRegistriesThreaded(*dm);
    ASSERT_TRUE(waitForRuns());
    EXPECT_EQ(QStringList{QStringLiteral("4|") + header + QStringLiteral("|Изменено: 2 из 4, вр.: 0:0:0|0")}, notices);

    // A registry held by another attachment.
    FibExecSQL(QStringLiteral("update in_invoices_rows set price = 14 where id = ?"), {a}, &db());
    std::unique_ptr<TFbDatabase> other = database().connect();
    TFbTransaction otherTr(other.get());
    otherTr.setParams(true, false, false);
    otherTr.start();
    FibExecSQLTr(QStringLiteral("update goods_registries set price_current = 1"), {}, &otherTr);
    notices.clear();
    TDMStock::CheckGoodsRegistriesThreaded(*dm);
    ASSERT_TRUE(waitForRuns());
    EXPECT_EQ(QStringList{QStringLiteral("0|Некритическая ошибка при пересчете сводных параметров в справочнике "
                                         "товаров|Ошибка блокировки|5")},
              notices);
    otherTr.rollback();
}
