// Two workstations on one real Firebird server: the data module of this test process and that of
// a second process (this executable started again as a test peer), both connected through
// "127.0.0.1/port:path".
#include "datamodule/DBMainUnit.h"

#include "dbkit/FbError.h"
#include "dbkit/kmIniUnitDB.h"
#include "gui/kmShowHintUnit.h"
#include "gui/tests/NoticeTestSupport.h"
#include "testkit/FirebirdServer.h"
#include "testkit/Printers.h"
#include "testkit/PumpUntil.h"
#include "testkit/TestPeer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>
#include <future>
#include <gtest/gtest.h>

namespace {

const QDate kServerDay(2024, 3, 15);
const QString Probe = QStringLiteral("select count(*) from db_vars");
const QString TestEventNotice = QStringLiteral("Тестовое уведомление получено|Это тестовое уведомление для проверки "
                                               "доставки событий, ничего не предпринимайте");

void Open(TDM& dm, const QString& Database)
{
    for (TFbDatabase* db : {dm.UIBDB(), dm.FibDB()}) {
        db->setDatabaseName(Database);
        db->setUserName(QStringLiteral("SYSDBA"));
        db->setPassword(FirebirdServer::sysdbaPassword());
    }
    dm.Connect(false);
}

void closeNotices()
{
    CloseHints();
    PumpUntil([] { return GetHintsCount() == 0; }, 2000);
}

QStringList drawNumbers(TDM& dm, int Count)
{
    QStringList got;
    for (int i = 0; i < Count; ++i)
        got << dm.GetNewDocNumber(nullptr, dtContractOut, 0, kServerDay, 0);
    return got;
}

// The other workstation: its data module does what the test's lines say and answers each.
int otherWorkstation(const QStringList& Args)
{
    TDM dm(QCoreApplication::instance());
    Open(dm, Args.value(0));
    PumpUntil([] { return false; }, 300);  // the first delivery of the events only sets the counts
    TestPeerIO::WriteLine(QStringLiteral("connected"));
    for (;;) {
        const QStringList command = TestPeerIO::ReadLine().split(u' ');
        const QString verb = command.value(0);
        QString answer = QStringLiteral("?");
        if (verb == QStringLiteral("end")) {
            return 0;
        } else if (verb == QStringLiteral("lock")) {
            answer = dm.LockParam(command.value(1)) ? QStringLiteral("taken") : QStringLiteral("refused");
        } else if (verb == QStringLiteral("unlock")) {
            dm.UnLockparam(command.value(1), false);
            answer = QStringLiteral("released");
        } else if (verb == QStringLiteral("numbers")) {
            answer = drawNumbers(dm, command.value(1).toInt()).join(u' ');
        } else if (verb == QStringLiteral("post")) {
            dm.ExecSQL(QStringLiteral("execute block as begin post_event '%1'; end").arg(command.value(1)), QVariantList());
            answer = QStringLiteral("posted");
        } else if (verb == QStringLiteral("notice")) {
            // The notice of an event, once it has arrived.
            PumpUntil([] { return GetHintsCount() > 0; }, 10000);
            answer = notices().join(u';');
            closeNotices();
        } else if (verb == QStringLiteral("read")) {
            answer = dm.Ini()->ReadString(command.value(1), command.value(2), QStringLiteral("-"));
        } else if (verb == QStringLiteral("await")) {
            // The shared setting, read from the cache until the value comes.
            const QString wanted = command.value(3);
            PumpUntil([&] { return dm.Ini()->ReadString(command.value(1), command.value(2), QStringLiteral("-")) == wanted; },
                      10000);
            answer = dm.Ini()->ReadString(command.value(1), command.value(2), QStringLiteral("-"));
        } else if (verb == QStringLiteral("query")) {
            try {
                answer = QStringLiteral("answered ") + dm.QueryValue(Probe).toString();
            } catch (const std::exception& e) {
                answer = IsLostConnectionError(e) && dm.ConnectionLost() ? QStringLiteral("lost") : ExceptionMessage(e);
            }
            closeNotices();
        } else if (verb == QStringLiteral("restored")) {
            // The first use finds the connection lost; the supervisor connects again by itself,
            // without a restart.
            try {
                try {
                    dm.QueryValue(Probe);
                } catch (const std::exception& e) {
                    if (!IsLostConnectionError(e))
                        throw;
                }
                PumpUntil([&] { return !dm.ConnectionLost(); }, 120000);
                answer = QStringLiteral("answered ") + dm.QueryValue(Probe).toString();
            } catch (const std::exception& e) {
                answer = ExceptionMessage(e);
            }
            closeNotices();
        }
        TestPeerIO::WriteLine(answer);
    }
}

[[maybe_unused]] const bool registered = RegisterTestPeerRole(QStringLiteral("other-workstation"), otherWorkstation);

} // namespace

class TwoWorkstations : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server = std::make_unique<FirebirdServer>();
        server->copyTemplateDatabase(QStringLiteral("shared.fdb"));
        dm = std::make_unique<TDM>(QCoreApplication::instance());
        Open(*dm, server->databaseName(QStringLiteral("shared.fdb")));
        other = std::make_unique<TestPeer>(QStringLiteral("other-workstation"),
                                           QStringList{server->databaseName(QStringLiteral("shared.fdb"))});
        ASSERT_EQ(QStringLiteral("connected"), other->receive());
        PumpUntil([] { return false; }, 300);  // the first delivery of the events only sets the counts
    }

    void TearDown() override
    {
        if (other) {
            other->send(QStringLiteral("end"));
            EXPECT_EQ(0, other->finish()) << other->errors().toStdString();
        }
        other.reset();
        dm.reset();
        closeNotices();
        server.reset();
    }

    QString ask(const QString& Command)
    {
        other->send(Command);
        return other->receive();
    }

    std::unique_ptr<FirebirdServer> server;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TestPeer> other;
};

TEST_F(TwoWorkstations, ANamedLockIsHeldByOneProcessAtATime)
{
    ASSERT_EQ(QStringLiteral("taken"), ask(QStringLiteral("lock sendmail")));
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(dm->LockSendMail());
    EXPECT_LT(clock.elapsed(), 2000);  // refused at once
    EXPECT_EQ(QStringLiteral("released"), ask(QStringLiteral("unlock sendmail")));
    EXPECT_TRUE(dm->LockSendMail());
    EXPECT_EQ(QStringLiteral("refused"), ask(QStringLiteral("lock sendmail")));
    dm->UnLockSendMail();

    // A workstation that dies holding a lock lets go of it with its connection.
    ASSERT_EQ(QStringLiteral("taken"), ask(QStringLiteral("lock checkmail")));
    EXPECT_FALSE(dm->LockCheckMail());
    other->kill();
    other.reset();
    bool taken = false;
    EXPECT_TRUE(PumpUntil([&] { return taken = taken || dm->LockCheckMail(); }, 10000));
    dm->UnLockCheckMail();
}

TEST_F(TwoWorkstations, EventsAndSharedSettingsReachTheOtherProcess)
{
    dm->ExecSQL(QStringLiteral("execute block as begin post_event 'TEST_EVENT'; end"), QVariantList());
    // This process hears its own post too; that notice goes before the other's post is awaited.
    ASSERT_TRUE(PumpUntil([] { return GetHintsCount() > 0; }, 10000));
    EXPECT_EQ(QStringList{TestEventNotice}, notices());
    closeNotices();
    EXPECT_EQ(TestEventNotice, ask(QStringLiteral("notice")));

    EXPECT_EQ(QStringLiteral("posted"), ask(QStringLiteral("post TEST_EVENT")));
    ASSERT_TRUE(PumpUntil([] { return GetHintsCount() > 0; }, 10000));
    EXPECT_EQ(QStringList{TestEventNotice}, notices());

    // The other's cache remembers the miss until "ini updated" tells it the table changed.
    EXPECT_EQ(QStringLiteral("-"), ask(QStringLiteral("read common SharedKey")));
    dm->Ini()->WriteString(QStringLiteral("common"), QStringLiteral("SharedKey"), QStringLiteral("first"));
    EXPECT_EQ(QStringLiteral("first"), ask(QStringLiteral("await common SharedKey first")));
    dm->Ini()->WriteString(QStringLiteral("common"), QStringLiteral("SharedKey"), QStringLiteral("second"));
    EXPECT_EQ(QStringLiteral("second"), ask(QStringLiteral("await common SharedKey second")));
}

TEST_F(TwoWorkstations, DocumentNumbersDrawnAtTheSameTimeAreAllDistinct)
{
    constexpr int Each = 30;
    other->send(QStringLiteral("numbers %1").arg(Each));
    const QStringList mine = drawNumbers(*dm, Each);
    const QStringList theirs = other->receive(60000).split(u' ', Qt::SkipEmptyParts);
    ASSERT_EQ(Each, theirs.size());
    QSet<int> numbers;
    for (const QString& n : mine + theirs)
        numbers.insert(n.toInt());
    EXPECT_EQ(2 * Each, numbers.size());
    for (int i = 1; i <= 2 * Each; ++i)
        EXPECT_TRUE(numbers.contains(i)) << i;
}

TEST_F(TwoWorkstations, AServerRestartIsNoticedAndBothReconnect)
{
    const QString count = dm->QueryValue(Probe).toString();
    EXPECT_EQ(QStringLiteral("answered ") + count, ask(QStringLiteral("query")));
    const qint64 pid = server->pid();
    server->restart();
    ASSERT_NE(pid, server->pid());

    EXPECT_THROW(dm->QueryValue(Probe), EFbError);
    EXPECT_TRUE(dm->ConnectionLost());
    EXPECT_EQ(QStringList{QStringLiteral("Подключение к БД (UIB)|Потеряно соединение с базой.\r\n"
                                         "Попробуйте повторить операцию сейчас или позже")},
              notices());
    closeNotices();
    // Work asked while lost fails at once, with nothing more said.
    EXPECT_THROW(dm->QueryValue(Probe), EDBNoConnection);
    EXPECT_TRUE(notices().isEmpty());

    // The supervisor connects both again by itself, the events between the two with them.
    ASSERT_TRUE(PumpUntil([&] { return !dm->ConnectionLost(); }, 120000));
    EXPECT_EQ(count, dm->QueryValue(Probe).toString());
    EXPECT_EQ(QStringList{QStringLiteral("Подключение к БД|Подключение к базе данных восстановлено. Вы можете "
                                         "продолжить работу.")},
              notices());
    closeNotices();
    EXPECT_EQ(QStringLiteral("answered ") + count, ask(QStringLiteral("restored")));
    PumpUntil([] { return false; }, 300);  // the first delivery of the events only sets the counts
    dm->ExecSQL(QStringLiteral("execute block as begin post_event 'TEST_EVENT'; end"), QVariantList());
    EXPECT_EQ(TestEventNotice, ask(QStringLiteral("notice")));
}
