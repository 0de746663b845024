// What the data module takes from the layers above it: the log-in parameters, the workstation's
// settings, and the reactions that belong to windows and services. The upper layers derive a host
// from IDMHost, overriding what they provide; the program registers one at start (app/main.cpp),
// a test its own, through TRegistration<IDMHost>. Without a registered host the defaults below
// hold.
#ifndef DATAMODULE_DBMAINUNITHOST_H
#define DATAMODULE_DBMAINUNITHOST_H

#include "core/ScopedValue.h"

#include <QString>
#include <memory>

class TCustomIniFile;
class TFbDatabase;

class IDMHost
{
public:
    virtual ~IDMHost() = default;
    IDMHost(const IDMHost&) = delete;
    IDMHost& operator=(const IDMHost&) = delete;

    // The current user's log-in parameters put into a connection before it connects. Default:
    // none.
    virtual void SetDBLoginParams(TFbDatabase* DB);
    // The user's context variables set on a fresh attachment. Default: USER_SESSION "ID_DB_USERS"
    // of the current user (IInterfaceUserProgram) when there is one.
    virtual void SetDBContextVariables(TFbDatabase* DB);
    // The workstation settings store (section "ADVANCED" of GetAdvancedVar). Default: none.
    virtual TCustomIniFile* AppIni();
    // The current user's log-in name and password (DB_USERS), which the HTTP client sends to
    // another workstation's service. Default: none (empty texts). Any thread.
    virtual void CurrentUserLogin(QString& UserName, QString& Password);
    // Workstation settings: minutes of the reconnect and package timers (default 0, off) and
    // whether notices are shown (default no).
    virtual int ReconnectInterval();
    virtual int AutoPackageInterval();
    virtual bool ShowNotify();
    // The notifications list shows its newest notice.
    virtual void ShowLastNotify();
    // The settings work of the after-connect steps: the grid saver's place, the VAT and mark-up
    // summary's parameters, the list of vital drugs.
    virtual void AfterConnectSettings();
    // The scanner, the HTTP service and the auto-scan folders apply their settings.
    virtual void CheckScanerParams();
    virtual void CheckHTTPServer();
    virtual void CheckAutoScanDir();
    // The access rules, the groups or the users changed on some workstation: the rights are read
    // again. Default: nothing.
    virtual void PoliciesChanged();
    // Whether the users' group GroupID may use the access right Key (the local HTTP service's
    // requests run as the user they log in with). Default: no right.
    virtual bool CheckGroupAccess(const QString& Key, qint64 GroupID);
    // Whether a log-in name is the archive operator's, who has no row of DB_USERS. Default: no.
    virtual bool IsArchiveOperator(const QString& UserName);
    // Shows a text file without blocking (the SQL log); false when nothing can show it.
    virtual bool ShowDocument(const QString& FileName);

protected:
    IDMHost() = default;
};

// A new attachment to Source's database with its user, password, role, character set and
// dialect, the current user's log-in parameters and context variables.
std::unique_ptr<TFbDatabase> OpenConnectionLike(const TFbDatabase& Source);

// The registered host, or the one of the defaults. Safe from any thread.
IDMHost& DMHost();

#endif // DATAMODULE_DBMAINUNITHOST_H
