// The logged-in user of this program run (a row of DB_USERS), the database account, database and
// server the program connects with, and the rights of the user's group.
//
// Rights: a user without a group (group id 0) and a group with the administrator flag have every
// right; a group that is disabled or missing has none; otherwise a disabled rule on the key or on
// any of its parents denies, and the catalogue's default decides the rest. The rules and groups
// are cached per process until a rule is written.
#ifndef SHELL_R7USERPROGRAMUNIT_H
#define SHELL_R7USERPROGRAMUNIT_H

#include "core/ScopedValue.h"
#include "platform/script/fsRTTIModule.h"
#include "services/UserProgramInterface.h"

#include <QObject>
#include <QRecursiveMutex>
#include <QString>

class TCustomIniFile;
class TFbDatabase;

class TFBUserProgram : public QObject, public IInterfaceUserProgram
{
    Q_OBJECT
    Q_INTERFACES(IInterfaceUserProgram)
public:
    explicit TFBUserProgram(QObject* Owner = nullptr);

    qint64 GetID() override;
    // The database account's user name.
    QString GetUserName() override;
    // UserLevel 0 (no group) or 1 (administrators' group).
    bool IsAdmin() override;
    qint64 GetUserGroup() override;
    int GetUserLevel() override;
    bool GetAccessInt(int Key) override;
    bool GetAccess(const QString& Key) override;
    // RegisterAccessRight with the same values; always true.
    bool CreateAccess(const QString& KEYName, const QString& MSG, const QString& Hint, bool Checking,
                      bool DefaultValue, int IndexValue) override;

    // Stores the id and hands it to the grid layouts (per-user layout files).
    void SetID(qint64 Value);
    // The warning windows show after a refused right.
    static void ShowWarning();

    QString Password();
    QString UserNameLoc();
    QString PasswordLoc();
    QString RoleName();
    QString DatabaseName();
    QString ServerName();
    QString CharSet();
    bool Logged();

    // The fields, each read and written under CS; the log-in writes them directly.
    QRecursiveMutex CS;
    QString FUserName;
    QString FUserNameLoc;
    QString FPasswordLoc;
    qint64 FID = 0;
    QString FROLEName;
    QString FPassword;
    QString FDataBaseName;
    QString FServerName;
    QString FCharSet;
    bool Flogged = false;
    int FUserLevel = 0;
    qint64 FUserGroup = 0;
};

// The single user object, owned by the application; created by the first call.
TFBUserProgram* FBUserProgram();
// The global user's id; 0 without one.
qint64 CurrentUserID();

// The rights check of a group (also for the requests of the local HTTP service).
bool CheckGroupAccess(const QString& Key, qint64 GroupID);
// Forgets the cached groups and rules; the next check reads them again.
void DropAccessCache();
// The current user's group and level read again from DB (an administrator moved the user to
// another group, or changed the group's administrator flag); nothing for the archive operator or
// without a logged-in user or a connection.
void RefreshUserGroup(TFbDatabase* DB);

// The user's log-in parameters into a database component (a connection, or anything the
// connection is reached through): the fixed account, the role, the connection string made from
// the server and the database. Throws for no component or another kind of component.
void SetDBLoginParams(QObject* DB);
// The same from another user object (a log-in being tried).
void SetDBLoginParams(QObject* DB, TFBUserProgram* User);
// The context variable "ID_DB_USERS" of "USER_SESSION" on the component's connection.
void SetDBContextVariables(QObject* Component);

// The fixed database account and the secrets of the log-in. The values the databases and stored
// passwords were made with are the defaults; the workstation settings (section "login") may give
// others.
QString DBAccountUserName();
QString DBAccountPassword();
QString ArchiveOperatorWord();
// Reads "dbpassword", "userpasswordkey" and "archiveoperator" of section "login" (passwords kept
// in the settings' encrypted form) and applies them; absent keys give the defaults.
void LoadLoginSecrets(TCustomIniFile& Ini);

// Where the user's id reaches subsystems above the shell (the grid layouts' per-user file names),
// told on SetID. The application registers its implementation (TRegistration<IUserProgramLinks>).
class IUserProgramLinks
{
public:
    virtual ~IUserProgramLinks() = default;
    // The user's id as text.
    virtual void ApplyUserID(const QString& UserID) = 0;
};

namespace r7UserProgramUnit {

// The user's functions for scripts (category "Ostrel").
class Tcallmethodclass : public TfsRTTIModule
{
public:
    explicit Tcallmethodclass(TfsScript* AScript);

private:
    QVariant CallMethod(QObject* Instance, TfsClassVariable* ClassType, const QString& MethodName,
                        TfsMethodParams& Params);
};

} // namespace r7UserProgramUnit

#endif // SHELL_R7USERPROGRAMUNIT_H
