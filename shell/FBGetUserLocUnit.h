// Log-in: who works (a row of DB_USERS, or the archive operator), with which database on which
// server. The user's password is checked by the program against DB_USERS.PASS; the database is
// reached with the fixed account. The result fills the single TFBUserProgram; the caller then
// connects the data module.
#ifndef SHELL_FBGETUSERLOCUNIT_H
#define SHELL_FBGETUSERLOCUNIT_H

#include "services/LoginThrottle.h"

#include <QDialog>
#include <QList>
#include <QString>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTimer;
class QToolButton;
class QWidget;
class TCustomIniFile;
class TFbDatabase;

class TFBGetUserLocForm : public QDialog
{
    Q_OBJECT
public:
    explicit TFBGetUserLocForm(QWidget* Owner = nullptr);
    ~TFBGetUserLocForm() override;

    // Checks the typed name and password against the user list (filled first when needed); on
    // success ID, USER_GROUP_ID and USER_GROUP_ADMINS hold the user's.
    bool LogOn();
    // Fills the user list from the database of the server and database texts.
    bool TestConnect();
    // A TCP probe of the server's port (3050 unless "host/port" gives one); an empty text passes.
    bool CheckServer(const QString& Server);

    TCustomIniFile* IniFile() const { return FIniFile; }
    void SetIniFile(TCustomIniFile* Value);

    // Handlers.
    void ButtonEnterClick();
    void Button2Click();
    void BtnAdvancedClick();
    void BitBtn1Click();
    void EditServerNameChange();
    void EditDatabaseNameChange();
    void ConnectTimerTimer();

    QComboBox* EditUserNameLOC = nullptr;
    QLineEdit* EditPassword = nullptr;
    QToolButton* BtnShowPassword = nullptr;
    QComboBox* EditServerName = nullptr;
    QComboBox* EditDatabaseName = nullptr;
    QToolButton* BitBtn1 = nullptr;
    QCheckBox* CheckNotPing = nullptr;
    QTimer* ConnectTimer = nullptr;
    QPushButton* ButtonEnter = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* BtnAdvanced = nullptr;
    // The connection of the test and of the final check.
    TFbDatabase* testDB = nullptr;

    int DesignedHeight = 0;
    bool OnlyAdmins = false;
    qint64 ID = 0;
    qint64 USER_GROUP_ID = 0;
    bool USER_GROUP_ADMINS = false;

    // The server text is shown in bold.
    bool ServerBold() const;
    bool Advanced() const;

private:
    struct TUserRow
    {
        qint64 ID = 0;
        QString NAME;
        qint64 GroupID = 0;
        QString PASS;
        bool Admins = false;
    };
    void setServerBold(bool Bold);

    TCustomIniFile* FIniFile = nullptr;
    QWidget* FAdvancedPanel = nullptr;
    QList<TUserRow> FUsers;
    bool FQueryOpen = false;
};

// Writes the dialog's user name, database and server to its settings section.
void SaveLoginSettings(TFBGetUserLocForm* Form);

// The log-in window's guard against guessing, for the whole process: after a wrong password (or an
// unknown name) the user's next check waits a pause that doubles with each further failure
// (workstation setting [login] "LoginDelayMs", 1000 ms to start, a minute at most); after
// [login] "LockAfterFailures" failures (10; 0: never) the user is refused for [login]
// "LockMinutes" (15) minutes whatever the password. Failed log-ins and locks are written to the
// log "login" with the user's name and the computer, never the password. The clock (milliseconds
// that never go back) is replaceable for tests; replacing it starts afresh. Returns the one before.
TLoginThrottle::TClock SetLoginWindowClock(TLoginThrottle::TClock Clock);

// The word of the archive operator as user name (Latin letters without regard to case).
bool IsArchiveOperator(const QString& UserName);

// True when a user logged in (or the same user already is). A non-empty UserName is tried silently
// first; the dialog is shown when that fails or none is given. A cancelled dialog gives false and
// leaves the current user as it was. NonStop is accepted and ignored.
bool LoginUserProgram(bool OnlyAdmins, bool NonStop, const QString& UserName, const QString& Password,
                      const QString& Database, const QString& Server, bool NoSave);

#endif // SHELL_FBGETUSERLOCUNIT_H
