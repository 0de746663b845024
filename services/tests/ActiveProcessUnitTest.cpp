#include "services/ActiveProcessUnit.h"

#include "core/Exception.h"
#include "services/NoticeHook.h"
#include "testkit/Printers.h"
#include "testkit/PumpUntil.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class Target : public QObject
{
public:
    explicit Target(QString name, QStringList* calls) : m_name(std::move(name)), m_calls(calls) {}
    void Run(QObject* sender) { *m_calls << m_name + u':' + (sender ? sender->objectName() : QStringLiteral("-")); }
    void Fail(QObject*) { throw Exception(QStringLiteral("сбой ") + m_name); }
    void Other(QObject*) { *m_calls << m_name + QStringLiteral(":other"); }

private:
    QString m_name;
    QStringList* m_calls;
};

struct Notice
{
    QString msg, header;
    int sec, kind;
};

// A queue driven by a hand-set clock, emptied after each test.
class ProcessStack : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetProcessStackClock([this] { return m_now; });
        SetNoticeFunc([this](const QString& m, const QString& h, int s, int k) { m_notices.push_back({m, h, s, k}); });
    }
    void TearDown() override
    {
        RunProcessStack(true);
        SetProcessStackClock({});
        SetNoticeFunc({});
    }

    qint64 m_now = 100000;
    QStringList m_calls;
    std::vector<Notice> m_notices;
};

} // namespace

TEST_F(ProcessStack, CallRunsAtFirstTickAfterItsTimeOut)
{
    Target t(QStringLiteral("t"), &m_calls);
    QObject sender;
    sender.setObjectName(QStringLiteral("s"));
    EXPECT_EQ(AddToProcessStack(&sender, 5000, NotifyEvent(&t, &Target::Run)), 0);
    EXPECT_EQ(AddToProcessStack(nullptr, 0, NotifyEvent(&t, &Target::Other)), 1);
    EXPECT_EQ(ProcessStackCount(), 2);

    RunProcessStack(false); // the same instant: even time-out 0 is not due yet
    EXPECT_TRUE(m_calls.isEmpty());
    m_now += 1;
    RunProcessStack(false);
    EXPECT_EQ(m_calls, QStringList({"t:other"}));
    m_now += 4999; // exactly 5000 ms after queueing: not later yet
    RunProcessStack(false);
    EXPECT_EQ(ProcessStackCount(), 1);
    m_now += 1;
    RunProcessStack(false);
    EXPECT_EQ(m_calls, QStringList({"t:other", "t:s"}));
    EXPECT_EQ(ProcessStackCount(), 0);
    RunProcessStack(false); // an empty queue: nothing happens
}

TEST_F(ProcessStack, BusyMarkerHoldsEveryCallEvenForced)
{
    Target t(QStringLiteral("t"), &m_calls);
    AddToProcessStack(nullptr, 0, NotifyEvent(&t, &Target::Run));
    AddToProcessStack(nullptr, 100000, NotifyEvent(&t, &Target::Other));
    {
        TActiveProcess busy;
        auto second = std::make_unique<TActiveProcess>();
        EXPECT_EQ(TActiveProcess::Count(), 2);
        m_now += 10;
        RunProcessStack(false);
        RunProcessStack(true);
        EXPECT_TRUE(m_calls.isEmpty());
        second.reset();
        EXPECT_EQ(TActiveProcess::Count(), 1);
        RunProcessStack(true);
        EXPECT_TRUE(m_calls.isEmpty());
    }
    EXPECT_EQ(TActiveProcess::Count(), 0);
    RunProcessStack(false);
    EXPECT_EQ(m_calls, QStringList({"t:-"}));
    RunProcessStack(true);
    EXPECT_EQ(m_calls, QStringList({"t:-", "t:other"}));
}

TEST_F(ProcessStack, RaisingCallStopsTheRunAndLeavesTheRest)
{
    Target a(QStringLiteral("a"), &m_calls), b(QStringLiteral("b"), &m_calls);
    AddToProcessStack(nullptr, 0, NotifyEvent(&a, &Target::Run));
    AddToProcessStack(nullptr, 0, NotifyEvent(&b, &Target::Fail));
    AddToProcessStack(nullptr, 0, NotifyEvent(&b, &Target::Run));
    m_now += 1;
    RunProcessStack(false);
    EXPECT_EQ(m_calls, QStringList({"a:-"}));
    ASSERT_EQ(m_notices.size(), 1u);
    EXPECT_EQ(m_notices[0].msg, QStringLiteral("сбой b"));
    EXPECT_EQ(m_notices[0].header, QStringLiteral("Ошибка TTimerEventClass"));
    EXPECT_EQ(m_notices[0].sec, -1);
    EXPECT_EQ(m_notices[0].kind, int(nkError));
    EXPECT_EQ(ProcessStackCount(), 1);
    RunProcessStack(false);
    EXPECT_EQ(m_calls, QStringList({"a:-", "b:-"}));
}

TEST_F(ProcessStack, RemoveDropsEveryCallOfTheMethodWhateverTheObject)
{
    Target a(QStringLiteral("a"), &m_calls), b(QStringLiteral("b"), &m_calls);
    AddToProcessStack(nullptr, 0, NotifyEvent(&a, &Target::Run));
    AddToProcessStack(nullptr, 0, NotifyEvent(&b, &Target::Other));
    AddToProcessStack(nullptr, 0, NotifyEvent(&b, &Target::Run));
    AddToProcessStack(nullptr, 0, NotifyEvent(&a, &Target::Run));
    RemoveFromProcessStack(NotifyEvent(&b, &Target::Run));
    EXPECT_EQ(ProcessStackCount(), 1);
    RunProcessStack(true);
    EXPECT_EQ(m_calls, QStringList({"b:other"}));
}

TEST_F(ProcessStack, NestedRunNeverRunsACallTwiceAndGoneObjectsAreSkipped)
{
    struct Pumping : QObject
    {
        QStringList* calls;
        void Run(QObject*)
        {
            *calls << QStringLiteral("outer");
            RunProcessStack(false); // as a modal window pumping events would
        }
    } pumping;
    pumping.calls = &m_calls;
    Target t(QStringLiteral("t"), &m_calls);
    auto gone = std::make_unique<Target>(QStringLiteral("gone"), &m_calls);
    auto goneSender = std::make_unique<QObject>();

    AddToProcessStack(nullptr, 0, NotifyEvent(&pumping, &Pumping::Run));
    AddToProcessStack(nullptr, 0, NotifyEvent(gone.get(), &Target::Run));
    AddToProcessStack(goneSender.get(), 0, NotifyEvent(&t, &Target::Other));
    AddToProcessStack(nullptr, 0, NotifyEvent(&t, &Target::Run));
    gone.reset();
    goneSender.reset();
    m_now += 1;
    RunProcessStack(false);
    EXPECT_EQ(m_calls, QStringList({"outer", "t:-"}));
    EXPECT_EQ(ProcessStackCount(), 0);
}

TEST(ProcessStackTimer, TimerRunsDueCallsOnTheEventLoopUnlessBusy)
{
    QStringList calls;
    Target t(QStringLiteral("t"), &calls);
    auto called = [&] { return !calls.isEmpty(); };
    {
        TActiveProcess busy;
        AddToProcessStack(nullptr, 0, NotifyEvent(&t, &Target::Run));
        PumpUntil(called, 1300);
        EXPECT_TRUE(calls.isEmpty());
    }
    PumpUntil(called, 2500);
    EXPECT_EQ(calls, QStringList({"t:-"}));
}
