/*
 * Gives a test a private system bus with a mocked NetworkManager on it, so that dialling can be
 * tested without the machine's own network. SetUp starts dbus-daemon, reads the address it prints
 * and publishes it in DBUS_SYSTEM_BUS_ADDRESS; StartNetworkManager then runs the mock, which joins
 * that bus. The other methods go through Call() to the mock, partly by NetworkManager's own
 * interfaces and partly by the mock's control interface, to add profiles and steer connection
 * states.
 */
#include "testkit/DialUpBus.h"

#include "testkit/TestPeer.h"

#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

void DialUpBus::SetUp()
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
        GTEST_SKIP() << "dbus-daemon is not available";
    ASSERT_TRUE(m_dir.isValid());
    const QString config = m_dir.path() + QStringLiteral("/bus.conf");
    QFile f(config);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The policy lets any client own any name, which the mock needs in order to take
    // NetworkManager's.
    f.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig><type>system</type><listen>unix:dir=%1</listen>\n"
                           "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                           "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                .arg(m_dir.path())
                .toUtf8());
    f.close();
    EndWithTestProcess(m_daemon);
    // --nofork keeps the daemon a direct child that TearDown can kill, and --print-address=1
    // writes its address to standard output, where it is read below.
    m_daemon.start(daemon, {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                            QStringLiteral("--print-address=1")});
    ASSERT_TRUE(m_daemon.waitForStarted(TestPeerWaitMs));
    const QDeadlineTimer deadline(10000);
    while (!m_daemon.canReadLine() && !deadline.hasExpired())
        m_daemon.waitForReadyRead(100);
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    ASSERT_FALSE(m_address.isEmpty()) << "dbus-daemon gave no address";
    // Set before the mock starts, because a child process inherits the environment as it is at its
    // start.
    m_env.emplace("DBUS_SYSTEM_BUS_ADDRESS", m_address.toUtf8());
    m_bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(m_address, BusName()));
    ASSERT_TRUE(m_bus->isConnected());
    // Lets QtDBus marshal the nested settings map that AddProfile sends.
    qDBusRegisterMetaType<QMap<QString, QVariantMap>>();
}

void DialUpBus::TearDown()
{
    // googletest calls TearDown after a skipped or failed SetUp too, so each process is checked
    // before it is stopped. The mock goes before the bus it is connected to.
    if (m_mock.state() != QProcess::NotRunning) {
        m_mock.terminate();
        if (!m_mock.waitForFinished(5000))
            m_mock.kill();
    }
    // A named connection is closed once its name is disconnected and the last handle to it is
    // gone, so both steps are needed.
    m_bus.reset();
    QDBusConnection::disconnectFromBus(BusName());
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
}

void DialUpBus::StartNetworkManager()
{
    const QString python = PythonWithModule(QStringLiteral("dbusmock"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3-dbusmock is not available";
    // It logs every call on its standard output.
    m_mock.setStandardOutputFile(QProcess::nullDevice());
    m_mock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    EndWithTestProcess(m_mock);
    m_mock.start(python, {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"),
                          QStringLiteral("networkmanager")});
    ASSERT_TRUE(m_mock.waitForStarted(TestPeerWaitMs));
    const QDeadlineTimer deadline(20000);
    // A started process is not yet a service: the mock is usable only when its name is on the bus.
    while (!m_bus->interface()->isServiceRegistered(NM) && !deadline.hasExpired())
        QThread::msleep(50);
    ASSERT_TRUE(m_bus->interface()->isServiceRegistered(NM).value()) << "the stand-in did not start";
    Call(QStringLiteral("/org/freedesktop"), MockIface, QStringLiteral("AddEthernetDevice"),
         {QStringLiteral("modem0"), QStringLiteral("ttyUSB0"), 30});
}

QDBusMessage DialUpBus::Call(const QString& Path, const QString& Iface, const QString& Method, const QVariantList& Args)
{
    QDBusMessage m = QDBusMessage::createMethodCall(NM, Path, Iface, Method);
    m.setArguments(Args);
    const QDBusMessage reply = m_bus->call(m);
    // An error reply fails the test with the method's name but is still returned, so callers check
    // the arguments before using them.
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(Method) << ": " << qPrintable(reply.errorMessage());
    return reply;
}

QVariant DialUpBus::Property(const QString& Path, const QString& Iface, const QString& Name)
{
    const QDBusMessage reply = Call(Path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                    {Iface, Name});
    // Get wraps the value in a D-Bus variant, which is taken off here; without a value the result
    // is an invalid QVariant.
    return reply.arguments().isEmpty() ? QVariant() : reply.arguments().first().value<QDBusVariant>().variant();
}

QString DialUpBus::AddProfile(const QString& Name, const QString& Type)
{
    // Settings are grouped by section, then by key; the connection section with a name and a type
    // is all that is sent.
    const QMap<QString, QVariantMap> settings{
        {QStringLiteral("connection"), {{QStringLiteral("id"), Name}, {QStringLiteral("type"), Type}}}};
    const QDBusMessage reply = Call(QStringLiteral("/org/freedesktop/NetworkManager/Settings"),
                                    QStringLiteral("org.freedesktop.NetworkManager.Settings"),
                                    QStringLiteral("AddConnection"), {QVariant::fromValue(settings)});
    return reply.arguments().isEmpty() ? QString() : reply.arguments().first().value<QDBusObjectPath>().path();
}

void DialUpBus::ActivateByOther(const QString& ProfilePath)
{
    // The path "/" stands for no particular device and no specific object.
    const QDBusObjectPath root(QStringLiteral("/"));
    Call(NMPath, NM, QStringLiteral("ActivateConnection"),
         {QVariant::fromValue(QDBusObjectPath(ProfilePath)), QVariant::fromValue(root), QVariant::fromValue(root)});
}

QStringList DialUpBus::ActiveNames()
{
    QStringList names;
    // The property is a list of object paths, and each connection is then asked for its Id, so the
    // names come in the order of that list.
    for (const QDBusObjectPath& p : qdbus_cast<QList<QDBusObjectPath>>(Property(NMPath, NM, QStringLiteral("ActiveConnections"))))
        names << Property(p.path(), NMActive, QStringLiteral("Id")).toString();
    return names;
}

void DialUpBus::DialsWaitForTheTest(const QString& Path)
{
    // Replaces the mock's ActivateConnection by a body that adds an active connection in state 0
    // and returns its path at once; the test then moves it on with SetActiveState. The object is
    // named by the last part of Path, so a path ending in /7 gives '7'.
    Call(NMPath, MockIface, QStringLiteral("AddMethod"),
         {NM, QStringLiteral("ActivateConnection"), QStringLiteral("ooo"), QStringLiteral("o"),
          QStringLiteral("ret = dbus.ObjectPath(self.AddActiveConnection([], args[0], args[2], '%1', dbus.UInt32(0)))")
              .arg(Path.section(u'/', -1))});
}

void DialUpBus::SetActiveState(const QString& Path, uint State)
{
    // The inner value keeps the state an unsigned integer on the bus, and the outer QDBusVariant
    // sends it as a variant.
    Call(NMPath, MockIface, QStringLiteral("SetProperty"),
         {Path, NMActive, QStringLiteral("State"), QVariant::fromValue(QDBusVariant(QVariant::fromValue(State)))});
}
