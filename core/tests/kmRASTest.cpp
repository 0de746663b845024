// Dial-up connections against NetworkManager's stand-in from python-dbusmock, on a system bus of
// the test's own (testkit/DialUpBus.h).
#include "core/kmRAS.h"

#include "core/ScopedValue.h"
#include "core/TStringList.h"
#include "testkit/DialUpBus.h"
#include "testkit/Printers.h"
#include "testkit/TestPeer.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <optional>

namespace {

// Expected in two situations that must look alike to the user: no bus to connect to, and a bus on
// which NetworkManager does not answer.
const QString NoEntriesMessage = QStringLiteral(
    "Не настроено ни одно из соединений, которыми можно воспользоваться. Нужно настроить вход в интернет");

// Gives the tests that need the private bus their own suite name. DialUpWithoutService uses plain
// TEST instead, so it runs without this fixture.
class DialUp : public DialUpBus
{
};

// Copies the entries in index order, so one comparison checks count, text and order together.
QStringList Lines(const TStringList& List)
{
    QStringList lines;
    for (int i = 0; i < List.Count(); ++i)
        lines << List[i];
    return lines;
}

// "EConnect: " or "Exception: " and the message of what Call throws; empty when it throws nothing.
QString ErrorOf(const std::function<void()>& Call)
{
    // The prefix makes the exception type part of the string, so a single EXPECT_EQ checks type
    // and message. Exceptions of other types are not caught here and fail the test in gtest.
    try {
        Call();
    } catch (const EConnect& e) {
        return QStringLiteral("EConnect: ") + e.message();
    } catch (const Exception& e) {
        return QStringLiteral("Exception: ") + e.message();
    }
    return QString();
}

// An empty result means only that RASConnect returned normally. It does so as well when it dialled
// nothing or dialled another entry, so callers also look at ActiveNames().
QString ConnectError(const QString& EntryName)
{
    return ErrorOf([&] { RASConnect(EntryName, 0); });
}

} // namespace

TEST(DialUpWithoutService, NothingIsActiveAndThePhoneBookIsEmpty)
{
    EXPECT_EQ(ErrorOf([] { RASRefreshPhonebook(nullptr); }), QStringLiteral("Exception: Phonebook не назначен"));

    // No bus at all behind the address.
    QTemporaryDir dir;
    // The temporary directory is new and nothing creates "none" in it, so connecting to the socket
    // fails. dir is declared first and therefore outlives noBus.
    const TScopedEnv noBus("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + dir.path() + "/none").toUtf8());
    // The old line proves that a refresh empties the list even when no service answers; a list
    // that started empty would pass without any clearing.
    TStringList phonebook{QStringLiteral("старое")};
    RASRefreshPhonebook(&phonebook);
    EXPECT_EQ(phonebook.Count(), 0);
    EXPECT_FALSE(RASCONNECTED());
    EXPECT_EQ(RasGetConnection(QStringLiteral("Modem")), 0u);
    EXPECT_FALSE(HangUp(1));
    EXPECT_FALSE(ShellRasDial(QStringLiteral("Modem"), 0));
    EXPECT_EQ(ConnectError(QStringLiteral("Modem")), QStringLiteral("Exception: ") + NoEntriesMessage);
    // Nothing has been dialled, so this must simply return; an exception would fail the test.
    RASDisconnect();
}

// The bus runs here but StartNetworkManager() is not called. The answers must match those given
// without a bus, and an empty entry name must lead to the same message as a named one.
TEST_F(DialUp, WithoutNetworkManagerThePhoneBookIsEmpty)
{
    TStringList phonebook{QStringLiteral("старое")};
    RASRefreshPhonebook(&phonebook);
    EXPECT_EQ(phonebook.Count(), 0);
    EXPECT_FALSE(RASCONNECTED());
    EXPECT_EQ(RasGetConnection(QStringLiteral("Modem")), 0u);
    EXPECT_EQ(ConnectError(QString()), QStringLiteral("Exception: ") + NoEntriesMessage);
}

// Of the six profiles only the gsm, cdma and pppoe ones pass. They keep the order in which they
// were added; sorting by name would put "Дом" first.
TEST_F(DialUp, PhoneBookListsModemAndPppoeProfilesOnly)
{
    StartNetworkManager();
    AddProfile(QStringLiteral("Офис"), QStringLiteral("802-3-ethernet"));
    AddProfile(QStringLiteral("Мегафон"), QStringLiteral("gsm"));
    AddProfile(QStringLiteral("Кафе"), QStringLiteral("802-11-wireless"));
    AddProfile(QStringLiteral("Скайлинк"), QStringLiteral("cdma"));
    AddProfile(QStringLiteral("Дом"), QStringLiteral("pppoe"));
    AddProfile(QStringLiteral("VPN"), QStringLiteral("vpn"));
    TStringList phonebook{QStringLiteral("старое")};
    RASRefreshPhonebook(&phonebook);
    EXPECT_EQ(Lines(phonebook), QStringList({"Мегафон", "Скайлинк", "Дом"}));

    // A wired connection that is up is no dial-up connection.
    EXPECT_FALSE(RASCONNECTED());
    EXPECT_EQ(ConnectError(QStringLiteral("Офис")), QString());
    EXPECT_EQ(ActiveNames(), QStringList({"Мегафон"})) << "an entry not in the phone book dials the first one";
}

TEST_F(DialUp, PhoneBookHoldsTheFirstFiftyEntries)
{
    StartNetworkManager();
    // Five more than the limit, so the cut shows: indexes 0 to 49 hold "Модем 1" to "Модем 50",
    // and 51 to 55 are dropped.
    for (int i = 1; i <= 55; ++i)
        AddProfile(QStringLiteral("Модем %1").arg(i), QStringLiteral("gsm"));
    TStringList phonebook;
    RASRefreshPhonebook(&phonebook);
    // ASSERT rather than EXPECT, because index 49 is read below and a shorter list must end the
    // test first.
    ASSERT_EQ(phonebook.Count(), 50);
    EXPECT_EQ(phonebook[0], QStringLiteral("Модем 1"));
    EXPECT_EQ(phonebook[49], QStringLiteral("Модем 50"));
}

TEST_F(DialUp, ConnectDialsTheEntryAndDisconnectHangsItUp)
{
    StartNetworkManager();
    AddProfile(QStringLiteral("Beeline"), QStringLiteral("gsm"));
    AddProfile(QStringLiteral("Modem"), QStringLiteral("gsm"));
    // "Modem" is the second entry on purpose. If the name were not found, the first entry would be
    // dialled and "Beeline" would show up in ActiveNames().
    EXPECT_EQ(ConnectError(QStringLiteral("Modem")), QString());
    EXPECT_EQ(ActiveNames(), QStringList({"Modem"}));
    EXPECT_TRUE(RASCONNECTED());
    // The handle is nonzero while the connection is up and stays the same when asked for again.
    // The name has to match in letter case, and an entry that is not up gives 0.
    const HRASCONN handle = RasGetConnection(QStringLiteral("Modem"));
    EXPECT_NE(handle, 0u);
    EXPECT_EQ(RasGetConnection(QStringLiteral("Modem")), handle);
    EXPECT_EQ(RasGetConnection(QStringLiteral("modem")), 0u);
    EXPECT_EQ(RasGetConnection(QStringLiteral("Beeline")), 0u);

    // A second connect while one is up dials nothing.
    EXPECT_EQ(ConnectError(QStringLiteral("Beeline")), QString());
    EXPECT_EQ(ActiveNames(), QStringList({"Modem"}));

    RASDisconnect();
    EXPECT_TRUE(ActiveNames().isEmpty());
    EXPECT_FALSE(RASCONNECTED());
    EXPECT_EQ(RasGetConnection(QStringLiteral("Modem")), 0u);
    // Hanging up a connection that is gone already succeeds; a number never given out does not.
    EXPECT_TRUE(HangUp(handle));
    EXPECT_FALSE(HangUp(0));
    EXPECT_FALSE(HangUp(handle + 1000));
}

// RASConnect finds the connection up, dials nothing and does not take it over, so RASDisconnect
// leaves it alone. HangUp makes no such distinction: it ends whatever connection the number
// belongs to.
TEST_F(DialUp, ConnectionDialledByAnotherIsLeftUp)
{
    StartNetworkManager();
    const QString modem = AddProfile(QStringLiteral("Modem"), QStringLiteral("gsm"));
    ActivateByOther(modem);
    EXPECT_TRUE(RASCONNECTED());
    EXPECT_EQ(ConnectError(QStringLiteral("Modem")), QString());
    EXPECT_EQ(ActiveNames(), QStringList({"Modem"}));
    RASDisconnect();
    EXPECT_EQ(ActiveNames(), QStringList({"Modem"}));
    EXPECT_TRUE(RASCONNECTED());
    // Somebody may still hang it up by its number.
    EXPECT_TRUE(HangUp(RasGetConnection(QStringLiteral("Modem"))));
    EXPECT_FALSE(RASCONNECTED());
}

// RASConnect ignores letter case when it looks for the entry, while RasGetConnection wants the
// exact name. A connection dialled as "MODEM" is therefore not found under that name, and
// RASDisconnect leaves it up.
TEST_F(DialUp, EntryInOtherLetterCaseIsDialledButNotHungUp)
{
    StartNetworkManager();
    AddProfile(QStringLiteral("Мегафон"), QStringLiteral("gsm"));
    AddProfile(QStringLiteral("Modem"), QStringLiteral("gsm"));
    EXPECT_EQ(ConnectError(QStringLiteral("MODEM")), QString());
    EXPECT_EQ(ActiveNames(), QStringList({"Modem"}));
    EXPECT_EQ(RasGetConnection(QStringLiteral("MODEM")), 0u);
    RASDisconnect();
    EXPECT_EQ(ActiveNames(), QStringList({"Modem"}));
    // Needed before the second half: while "Modem" is up, the next RASConnect would dial nothing.
    HangUp(RasGetConnection(QStringLiteral("Modem")));

    // Cyrillic letters compare without case too.
    EXPECT_EQ(ConnectError(QStringLiteral("МЕГАФОН")), QString());
    EXPECT_EQ(ActiveNames(), QStringList({"Мегафон"}));
    RASDisconnect();
    EXPECT_EQ(ActiveNames(), QStringList({"Мегафон"}));
    HangUp(RasGetConnection(QStringLiteral("Мегафон")));
}

// RASConnect blocks until the dial is decided, so it runs in threads of its own while the test
// thread plays the network. Each case decides the outcome differently, and both callers must then
// report the same result.
TEST_F(DialUp, DialWaitsUntilTheConnectionIsUpOrHasFailed)
{
    StartNetworkManager();
    const QString modem = AddProfile(QStringLiteral("Modem"), QStringLiteral("gsm"));
    // The path is fixed so that the decide functions can address the very connection the waiting
    // dial is watching.
    const QString dial = QStringLiteral("/org/freedesktop/NetworkManager/ActiveConnection/dial");
    const QString device = QStringLiteral("/org/freedesktop/NetworkManager/Devices/modem0");
    const QString failed = QStringLiteral("EConnect: Не могу дозвониться.");
    // decide runs on the test thread while both callers are still blocked; error is what each of
    // them must report afterwards.
    struct Case { const char* what; std::function<void()> decide; QString error; };
    const Case cases[] = {
        {"comes up", [&] { SetActiveState(dial, 2); }, QString()},
        {"fails (no PIN, no carrier)", [&] { SetActiveState(dial, 4); }, failed},
        {"vanishes", [&] { Call(QStringLiteral("/org/freedesktop"), MockIface, QStringLiteral("RemoveActiveConnection"), {device, dial}); },
         failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DialsWaitForTheTest(dial);
        // Preset to a text no case expects, since an empty string would already mean success. The
        // thread writes it through a reference, so it is read only after wait() has returned true.
        QString error = QStringLiteral("не закончился");
        std::unique_ptr<QThread> dialler(QThread::create([&] { error = ConnectError(QStringLiteral("Modem")); }));
        dialler->start();
        // Here false is the good answer: after half a second the thread is still running.
        EXPECT_FALSE(dialler->wait(500)) << "the dial did not wait for the connection";
        // A second caller waits for the first one's dial to end.
        QString second = QStringLiteral("не закончился");
        // Started only after the first dial has been pending for 500 ms, so there is no doubt
        // which caller has to queue.
        std::unique_ptr<QThread> other(QThread::create([&] { second = ConnectError(QStringLiteral("Modem")); }));
        other->start();
        EXPECT_FALSE(other->wait(200));
        // From now on a dial is refused at once.
        Call(NMPath, MockIface, QStringLiteral("AddMethod"),
             {NM, QStringLiteral("ActivateConnection"), QStringLiteral("ooo"), QStringLiteral("o"),
              QStringLiteral("raise dbus.exceptions.DBusException('refused', name='org.freedesktop.NetworkManager.Failed')")});
        // The first dial has already made its ActivateConnection call and is decided by this step
        // alone. Only a later dial meets the refusal, so an empty error from the second caller
        // proves that it did not dial.
        c.decide();
        ASSERT_TRUE(dialler->wait(10000));
        ASSERT_TRUE(other->wait(10000));
        EXPECT_EQ(error, c.error);
        // Up: the second caller dials nothing; failed: it dials and is refused.
        EXPECT_EQ(second, c.error);
        if (c.error.isEmpty()) {
            RASDisconnect();
            EXPECT_TRUE(ActiveNames().isEmpty());
            continue;
        }
        // After a failed dial nothing is remembered: the entry brought up by somebody else
        // stays up.
        Call(QStringLiteral("/org/freedesktop"), MockIface, QStringLiteral("RemoveActiveConnection"), {device, dial});
        // The refusing body is still installed at this point. This one passes the call on to the
        // mock's own activation again.
        Call(NMPath, MockIface, QStringLiteral("AddMethod"),
             {NM, QStringLiteral("ActivateConnection"), QStringLiteral("ooo"), QStringLiteral("o"),
              QStringLiteral("ret = self.activate_connection(self, args[0], args[1], args[2])")});
        ActivateByOther(modem);
        RASDisconnect();
        EXPECT_EQ(ActiveNames(), QStringList({"Modem"}));
        // RASDisconnect left this connection up, and the next case must start with none, or its
        // RASConnect would return without dialling.
        HangUp(RasGetConnection(QStringLiteral("Modem")));
    }
}
