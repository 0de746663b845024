// The first start on a machine without a database: the embedded database is created in the
// per-user data folder (or at the local path the command line names; or on the server the command
// line names, the first of several workstations), owned by the workstations' database account, with
// an administrators' group (id 1) and its first user; the log-in then goes on as usual with that
// user.
#ifndef SHELL_FIRSTSTARTUNIT_H
#define SHELL_FIRSTSTARTUNIT_H

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;
class TAppParamStr;
class TCustomIniFile;

// <per-user data folder>/Kimbra/OstPrice/ostprice.fdb.
QString DefaultDatabaseFileName();

// Creates the database file FileName (its folder too) from the schema scripts as the database
// account, with the administrators' group and the user AdminName. A failed creation leaves no file.
// A server's name ("host/port:path") has the server create it, in a folder that must exist there;
// a failure drops what was made.
void CreateFirstDatabase(const QString& FileName, const QString& AdminName, const QString& AdminPassword);

// Before the log-in: when neither the command line nor the settings name a database, the default
// place is used; when that database (or one the command line names, local or on a server that the
// database account reaches) does not exist, it is created. With the command line's user and password nothing is asked; otherwise the user is asked
// whether to create it and for the first administrator's name and password. Database, UserName and
// Password receive what the log-in is to use (unchanged when nothing was created). An error of the
// creation is shown and the log-in goes on.
void PrepareFirstStart(const TAppParamStr& Params, TCustomIniFile& Settings, QString& Database, QString& UserName,
                       QString& Password);

// The first administrator's name and password.
class TFirstAdminForm : public QDialog
{
    Q_OBJECT
public:
    explicit TFirstAdminForm(const QString& DatabaseName, QWidget* Owner = nullptr);

    QLineEdit* EditUserName = nullptr;
    QLineEdit* EditPassword = nullptr;
    QLineEdit* EditPassword2 = nullptr;
    QPushButton* ButtonOk = nullptr;
    QPushButton* ButtonCancel = nullptr;

    // Checks the fields; closes with OK when they are filled and the passwords agree.
    void ButtonOkClick();
};

#endif // SHELL_FIRSTSTARTUNIT_H
