/*
 * Brings dial-up links up and down and lists their profiles by blocking calls to NetworkManager
 * over the system D-Bus. An operation takes the recursive RasLock, opens its own TNMBus, reads
 * profiles or active connections, and acts on the object paths found. RASConnect joins these
 * steps: it returns early if a link exists, loads the phonebook, then lets ShellRasDial start the
 * profile and poll until it is up or has failed. Two pieces of state outlive a call, both under
 * the lock: the remembered entry name, which tells RASDisconnect what to hang up, and the path
 * table behind the HRASCONN numbers.
 */
#include "core/kmRAS.h"

#include "core/TStringList.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QList>
#include <QMap>
#include <QRecursiveMutex>
#include <QStringList>
#include <QThread>
#include <QVariantMap>
#include <atomic>
#include <optional>

namespace {

const QString NMService = QStringLiteral("org.freedesktop.NetworkManager");
const QString NMManagerPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString NMManagerIface = QStringLiteral("org.freedesktop.NetworkManager");
const QString NMSettingsPath = QStringLiteral("/org/freedesktop/NetworkManager/Settings");
const QString NMSettingsIface = QStringLiteral("org.freedesktop.NetworkManager.Settings");
const QString NMProfileIface = QStringLiteral("org.freedesktop.NetworkManager.Settings.Connection");
const QString NMActiveIface = QStringLiteral("org.freedesktop.NetworkManager.Connection.Active");
const QString DBusPropertiesIface = QStringLiteral("org.freedesktop.DBus.Properties");

// NetworkManager's states of an active connection.
enum class TNMActiveState : uint { Unknown = 0, Activating = 1, Activated = 2, Deactivating = 3, Deactivated = 4 };

// Bounds how many profiles are examined for the phonebook, not how many names end up in it.
constexpr int RasPhonebookSize = 50;
// A dial neither up nor failed by then is given up.
constexpr int RasDialTimeoutMs = 180000;
// With the 180000 ms limit this gives at most about 1800 polls of a dial, fewer in practice
// because the bus calls take time too.
constexpr int RasDialPollMs = 100;

// The match is exact and case-sensitive; profiles and active connections go through this same
// test, so both lists agree on what counts as dial-up.
bool IsDialUpType(const QString& Type)
{
    return Type == u"gsm" || Type == u"cdma" || Type == u"pppoe";
}

// Recursive because the public functions nest: RASConnect holds it while calling RASCONNECTED,
// RASRefreshPhonebook and ShellRasDial, which lock it again. A plain mutex would deadlock there,
// and also when an event handled during the dial wait calls back in on the same thread. Other
// threads wait for the whole dial.
QRecursiveMutex& RasLock()
{
    static QRecursiveMutex lock;
    return lock;
}

// Guarded by RasLock.
QString& RasRememberedName()
{
    // Empty means that RASDisconnect has nothing to hang up.
    static QString name;
    return name;
}

// The unit's numbers of active-connection paths: number N is entry N - 1. Guarded by RasLock.
QStringList& RasHandlePaths()
{
    static QStringList paths;
    return paths;
}

// Gives a path the same number each time: a known path is looked up, a new one is appended.
// Entries are never removed, since that would shift the later numbers already handed out. Numbers
// start at 1 because 0 means no connection: the first path stored at index 0 becomes 1.
HRASCONN RasHandleOf(const QString& Path)
{
    QStringList& paths = RasHandlePaths();
    qsizetype i = paths.indexOf(Path);
    if (i < 0) {
        paths.append(Path);
        i = paths.size() - 1;
    }
    return HRASCONN(i + 1);
}

// Reverses RasHandleOf. Zero, negative or never issued numbers give an empty string, which HangUp
// takes as failure. A valid number does not mean that the connection still exists.
QString RasPathOf(HRASCONN Connection)
{
    const QStringList& paths = RasHandlePaths();
    return Connection >= 1 && Connection <= HRASCONN(paths.size()) ? paths.at(Connection - 1) : QString();
}

struct TNMProfile
{
    QString Path;
    QString Name;
};

struct TNMActive
{
    QString Path;
    QString Name;
};

// A connection of its own to the system bus for one operation, so that a bus started, restarted
// or named later is found by the next one.
class TNMBus
{
public:
    // The counter makes the name unique in the process, as Qt would hand back an existing
    // connection for a name already in use. m_name must stay declared before m_bus, whose
    // initialiser reads it.
    TNMBus()
        : m_name(QStringLiteral("kmRAS-%1").arg(++s_count)),
          m_bus(QDBusConnection::connectToBus(SystemBusAddress(), m_name))
    {
    }
    // Removes the name from Qt's registry; the link itself closes once m_bus, destroyed after this
    // body, drops its reference.
    ~TNMBus() { QDBusConnection::disconnectFromBus(m_name); }
    TNMBus(const TNMBus&) = delete;
    TNMBus& operator=(const TNMBus&) = delete;

    bool Connected() const { return m_bus.isConnected(); }

    // Blocks until the reply or the D-Bus timeout. Errors come back as a message of another type
    // instead of an exception, so callers test for ReplyMessage before they read arguments.
    QDBusMessage Call(const QString& Path, const QString& Iface, const QString& Method,
                      const QVariantList& Args = {}) const
    {
        QDBusMessage message = QDBusMessage::createMethodCall(NMService, Path, Iface, Method);
        message.setArguments(Args);
        return m_bus.call(message);
    }

    // A property, or an invalid QVariant when it cannot be read; Error gets the error's name.
    QVariant Property(const QString& Path, const QString& Iface, const QString& Name, QString* Error = nullptr) const
    {
        const QDBusMessage reply = Call(Path, DBusPropertiesIface, QStringLiteral("Get"), {Iface, Name});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            if (Error)
                *Error = reply.errorName();
            return QVariant();
        }
        // Get wraps the value in a D-Bus variant, which has to be opened to reach the plain value.
        return reply.arguments().first().value<QDBusVariant>().variant();
    }

private:
    static QString SystemBusAddress()
    {
        const QString address = qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS");
        return address.isEmpty() ? QStringLiteral("unix:path=/var/run/dbus/system_bus_socket") : address;
    }

    static inline std::atomic<int> s_count{0};
    QString m_name;
    QDBusConnection m_bus;
};

// The dial-up profiles in NetworkManager's order.
QList<TNMProfile> NMDialUpProfiles(const TNMBus& Bus)
{
    QList<TNMProfile> profiles;
    const QDBusMessage list = Bus.Call(NMSettingsPath, NMSettingsIface, QStringLiteral("ListConnections"));
    if (list.type() != QDBusMessage::ReplyMessage || list.arguments().isEmpty())
        return profiles;
    for (const QDBusObjectPath& path : qdbus_cast<QList<QDBusObjectPath>>(list.arguments().first())) {
        // ListConnections returns only paths, so type and name take one more call per profile. A
        // profile that fails to answer, for instance because it was deleted meanwhile, is skipped
        // without losing the rest.
        const QDBusMessage reply = Bus.Call(path.path(), NMProfileIface, QStringLiteral("GetSettings"));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            continue;
        const auto settings = qdbus_cast<QMap<QString, QVariantMap>>(reply.arguments().first());
        const QVariantMap connection = settings.value(QStringLiteral("connection"));
        if (IsDialUpType(connection.value(QStringLiteral("type")).toString()))
            profiles.append({path.path(), connection.value(QStringLiteral("id")).toString()});
    }
    return profiles;
}

// The dial-up connections coming up or up, in NetworkManager's order.
QList<TNMActive> NMActiveDialUps(const TNMBus& Bus)
{
    QList<TNMActive> result;
    const QVariant active = Bus.Property(NMManagerPath, NMManagerIface, QStringLiteral("ActiveConnections"));
    // An unreadable property arrives as an invalid QVariant and casts to an empty list, so a bus
    // failure looks the same as no active connection.
    for (const QDBusObjectPath& path : qdbus_cast<QList<QDBusObjectPath>>(active)) {
        const QDBusMessage reply = Bus.Call(path.path(), DBusPropertiesIface, QStringLiteral("GetAll"), {NMActiveIface});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            continue;
        const QVariantMap props = qdbus_cast<QVariantMap>(reply.arguments().first());
        // A missing State converts to 0, Unknown, and so leaves the connection out of the result.
        const auto state = TNMActiveState(props.value(QStringLiteral("State")).toUInt());
        if (IsDialUpType(props.value(QStringLiteral("Type")).toString())
            && (state == TNMActiveState::Activating || state == TNMActiveState::Activated))
            result.append({path.path(), props.value(QStringLiteral("Id")).toString()});
    }
    return result;
}

// The state of an active connection; nullopt for a connection that is gone (its object no longer
// answers); Failed is set when the bus or the service did not answer at all.
std::optional<TNMActiveState> NMActiveState(const TNMBus& Bus, const QString& Path, bool& Failed)
{
    QString error;
    const QVariant state = Bus.Property(Path, NMActiveIface, QStringLiteral("State"), &error);
    Failed = false;
    if (state.isValid())
        return TNMActiveState(state.toUInt());
    // These errors come from a bus that works but no longer has the object, which separates a
    // finished connection from a failed query.
    if (error == u"org.freedesktop.DBus.Error.UnknownObject" || error == u"org.freedesktop.DBus.Error.UnknownMethod"
        || error == u"org.freedesktop.DBus.Error.UnknownInterface")
        return std::nullopt;
    Failed = true;
    return std::nullopt;
}

// Polls until the connection is up. Unknown and Activating keep the loop going; a connection going
// down, gone or unreadable ends it with false. The state is read before the deadline is checked,
// so a link that comes up just at the limit still counts.
bool NMWaitActivated(const TNMBus& Bus, const QString& Path)
{
    const QDeadlineTimer deadline(RasDialTimeoutMs);
    for (;;) {
        bool failed = false;
        const std::optional<TNMActiveState> state = NMActiveState(Bus, Path, failed);
        if (!state || *state == TNMActiveState::Deactivating || *state == TNMActiveState::Deactivated)
            return false;
        if (*state == TNMActiveState::Activated)
            return true;
        if (deadline.hasExpired()) {
            // Stops the attempt on timeout, otherwise it could still come up after the caller was
            // told that it failed.
            Bus.Call(NMManagerPath, NMManagerIface, QStringLiteral("DeactivateConnection"),
                     {QVariant::fromValue(QDBusObjectPath(Path))});
            return false;
        }
        // On the main thread the windows keep painting while the user waits, as under the dial
        // dialog; their input waits.
        const QCoreApplication* app = QCoreApplication::instance();
        // Events are processed only on the application's own thread; a worker thread just sleeps
        // between polls.
        if (app && QThread::currentThread() == app->thread())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QThread::msleep(RasDialPollMs);
    }
}

} // namespace

// A link still being activated counts as connected, and a missing bus gives false.
bool RASCONNECTED()
{
    const QMutexLocker lock(&RasLock());
    const TNMBus bus;
    return bus.Connected() && !NMActiveDialUps(bus).isEmpty();
}

// Returns the number of the first active dial-up whose name matches exactly, case included, or 0.
// The number can be passed to HangUp.
HRASCONN RasGetConnection(const QString& ConStr)
{
    const QMutexLocker lock(&RasLock());
    const TNMBus bus;
    if (!bus.Connected())
        return 0;
    for (const TNMActive& active : NMActiveDialUps(bus))
        if (active.Name == ConStr)
            return RasHandleOf(active.Path);
    return 0;
}

void RASRefreshPhonebook(TStringList* Phonebook)
{
    if (!Phonebook)
        throw Exception(QStringLiteral("Phonebook не назначен"));
    const QMutexLocker lock(&RasLock());
    // Cleared before the bus is tried, so a failure leaves an empty list and not stale names.
    Phonebook->Clear();
    const TNMBus bus;
    if (!bus.Connected())
        return;
    const QList<TNMProfile> profiles = NMDialUpProfiles(bus);
    // Unnamed profiles use up the limit as well: 50 profiles with 2 unnamed ones give 48 names.
    for (qsizetype i = 0; i < profiles.size() && i < RasPhonebookSize; ++i)
        if (!profiles.at(i).Name.isEmpty())
            Phonebook->Add(profiles.at(i).Name);
}

bool HangUp(HRASCONN Connection)
{
    const QMutexLocker lock(&RasLock());
    const QString path = RasPathOf(Connection);
    if (path.isEmpty())
        return false;
    const TNMBus bus;
    if (!bus.Connected())
        return false;
    const QDBusMessage reply = bus.Call(NMManagerPath, NMManagerIface, QStringLiteral("DeactivateConnection"),
                                        {QVariant::fromValue(QDBusObjectPath(path))});
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    // Refused: down already when the connection is gone; an answering connection counts as
    // going; no answer at all is a failure.
    bool failed = false;
    // Up to ten tries with 10 ms between them, about 90 ms of pauses. The result depends on the
    // last try alone, so a brief bus failure followed by an answer still gives true.
    for (int attempt = 1; attempt <= 10; ++attempt) {
        const std::optional<TNMActiveState> state = NMActiveState(bus, path, failed);
        if (!failed && (!state || *state == TNMActiveState::Deactivated))
            break;
        if (attempt < 10)
            QThread::msleep(10);
    }
    return !failed;
}

bool ShellRasDial(const QString& EntryName, HWND hwndOwner)
{
    Q_UNUSED(hwndOwner)
    const QMutexLocker lock(&RasLock());
    const TNMBus bus;
    if (!bus.Connected())
        return false;
    const QList<TNMProfile> profiles = NMDialUpProfiles(bus);
    const TNMProfile* profile = nullptr;
    // An empty name dials the first profile. Otherwise an exact match anywhere in the list wins
    // over one that differs in case: for "Work", a later "Work" is taken before an earlier "WORK".
    if (EntryName.isEmpty())
        profile = profiles.isEmpty() ? nullptr : &profiles.first();
    else
        for (const Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive})
            for (const TNMProfile& p : profiles)
                if (!profile && p.Name.compare(EntryName, cs) == 0)
                    profile = &p;
    if (!profile)
        return false;
    // The two "/" paths stand for no particular device and no specific object, leaving the choice
    // to NetworkManager. The reply only means that activation has begun; its path is what
    // NMWaitActivated then follows.
    const QDBusMessage reply = bus.Call(NMManagerPath, NMManagerIface, QStringLiteral("ActivateConnection"),
                                        {QVariant::fromValue(QDBusObjectPath(profile->Path)),
                                         QVariant::fromValue(QDBusObjectPath(QStringLiteral("/"))),
                                         QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")))});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    return NMWaitActivated(bus, reply.arguments().first().value<QDBusObjectPath>().path());
}

// Does nothing when a dial-up link is already up or coming up, and then keeps the remembered name.
// Throws when no usable profile is listed or the dial fails; the lock is released on those paths
// too.
void RASConnect(const QString& EntryName, HWND hwndOwner)
{
    const QMutexLocker lock(&RasLock());
    if (RASCONNECTED())
        return;
    QString& remembered = RasRememberedName();
    remembered.clear();
    TStringList phonebook;
    RASRefreshPhonebook(&phonebook);
    if (phonebook.IsEmpty())
        throw Exception(QStringLiteral("Не настроено ни одно из соединений, которыми можно воспользоваться. "
                                       "Нужно настроить вход в интернет"));
    // A name missing from the phonebook leaves remembered empty, so ShellRasDial falls back to the
    // first profile and RASDisconnect will not touch that link.
    if (!EntryName.isEmpty() && phonebook.IndexOf(EntryName) >= 0)
        remembered = EntryName;
    if (!ShellRasDial(remembered, hwndOwner)) {
        remembered.clear();
        throw EConnect(QStringLiteral("Не могу дозвониться."));
    }
}

// Hangs up only a link whose name RASConnect remembered; links started elsewhere under other names
// stay up.
void RASDisconnect()
{
    const QMutexLocker lock(&RasLock());
    QString& remembered = RasRememberedName();
    if (remembered.isEmpty())
        return;
    const HRASCONN connection = RasGetConnection(remembered);
    // The name is forgotten only after a successful hang-up, so a later call can try again.
    if (connection && HangUp(connection))
        remembered.clear();
}
