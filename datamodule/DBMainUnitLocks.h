// How the workstations sharing one database coordinate through it: named locks (rows of LOCKERS
// held by a locking select in an open transaction of the data module's connection) and database
// events delivered to every connected workstation.
#ifndef DATAMODULE_DBMAINUNITLOCKS_H
#define DATAMODULE_DBMAINUNITLOCKS_H

#include "dbkit/FbDatabase.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>

class TFbEvents;

// Posted to every form on mail activity: WParam 1 LParam 0 for a new incoming message, WParam 0
// LParam 1 for a sent or outgoing one.
constexpr unsigned WM_MAIL_ACTIVITY = 32843;

class TDMLocks
{
public:
    // The locks are owned by DB's connection: they end with it.
    explicit TDMLocks(TFbDatabase* UIBDB);
    void SetDatabase(TFbDatabase* UIBDB) { FDB = UIBDB; }

    // True when taken; false at once when this process or another holds it.
    bool LockParam(const QString& ParamName);
    // Nothing when this process does not hold it; DeleteParam also deletes the LOCKERS row.
    void UnLockparam(const QString& ParamName, bool DeleteParam);

    bool LockCheckMail() { return LockParam(QStringLiteral("checkmail")); }
    bool LockParsing() { return LockParam(QStringLiteral("parsing")); }
    bool LockSendMail() { return LockParam(QStringLiteral("sendmail")); }
    void UnLockCheckMail() { UnLockparam(QStringLiteral("checkmail"), false); }
    void UnLockSendMail() { UnLockparam(QStringLiteral("sendmail"), false); }

private:
    QPointer<TFbDatabase> FDB;
};

// The data module's listener of database events and its reactions. The reactions that belong to
// higher layers come in as handlers.
class TDMEvents : public QObject
{
    Q_OBJECT
public:
    explicit TDMEvents(QObject* parent = nullptr);
    ~TDMEvents() override;

    // "ini updated", "Need shutdown", "New Message", "Message Sent", "Outgoing Mail",
    // "Incoming Mail", "NOTIFY_LOGS_INSERT", "TEST_EVENT", and "policies updated" (posted by the
    // tables of the access rules, the groups and the users).
    static QStringList EventNames();

    // Starts listening on DB (after its first connect); lasts for this object's life.
    void Register(TFbDatabase* DB);
    TFbEvents* UIBEvents() const { return FEvents; }

    // Reacts to one delivered event (names without regard to case); errors become an error notice.
    void UIBEventsEvent(QObject* Sender, const QString& EventName, int Count, bool& Cancel);

    // The shared settings drop their cache ("ini updated").
    std::function<void()> OnIniUpdated;
    // The access rules or the users' groups changed ("policies updated").
    std::function<void()> OnPoliciesUpdated;
    // The workstation setting ShowNotify, and the notifications list showing its newest notice.
    std::function<bool()> ShowNotify;
    std::function<void()> OnShowLastNotify;

private:
    void React(const QString& EventName);

    TFbEvents* FEvents = nullptr;
};

#endif // DATAMODULE_DBMAINUNITLOCKS_H
