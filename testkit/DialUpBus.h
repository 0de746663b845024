// NetworkManager's stand-in for the dial-up tests: a system D-Bus of the test's own (dbus-daemon
// with a configuration that starts no service on demand, reached through DBUS_SYSTEM_BUS_ADDRESS
// while the test runs) and python-dbusmock's networkmanager template on it. A test without
// dbus-daemon or python3-dbusmock is skipped.
#ifndef TESTKIT_DIALUPBUS_H
#define TESTKIT_DIALUPBUS_H

#include "core/ScopedValue.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

class DialUpBus : public ::testing::Test
{
protected:
    // Starts the bus.
    void SetUp() override;
    void TearDown() override;

    static inline const QString NM = QStringLiteral("org.freedesktop.NetworkManager");
    static inline const QString NMPath = QStringLiteral("/org/freedesktop/NetworkManager");
    static inline const QString NMActive = QStringLiteral("org.freedesktop.NetworkManager.Connection.Active");
    static inline const QString MockIface = QStringLiteral("org.freedesktop.DBus.Mock");

    // NetworkManager's stand-in with one device, so that connections can be taken down.
    void StartNetworkManager();
    QDBusMessage Call(const QString& Path, const QString& Iface, const QString& Method, const QVariantList& Args = {});
    QVariant Property(const QString& Path, const QString& Iface, const QString& Name);
    // A saved profile; its object path.
    QString AddProfile(const QString& Name, const QString& Type);
    // Brought up by somebody else (the desktop's network menu).
    void ActivateByOther(const QString& ProfilePath);
    // The names of NetworkManager's active connections.
    QStringList ActiveNames();
    // From now on a dial comes up as the active connection Path in state 0 (not decided yet);
    // SetActiveState then decides it.
    void DialsWaitForTheTest(const QString& Path);
    void SetActiveState(const QString& Path, uint State);

    QString m_address;

private:
    static QString BusName() { return QStringLiteral("DialUpBus"); }

    QTemporaryDir m_dir;
    QProcess m_daemon;
    QProcess m_mock;
    std::optional<TScopedEnv> m_env;
    std::unique_ptr<QDBusConnection> m_bus;
};

#endif // TESTKIT_DIALUPBUS_H
