/*
 * Creates the program's database on a first start, when the configured one does not exist, and
 * puts the first administrator into it. PrepareFirstStart decides whether anything is to be
 * created and obtains a name and password, from its arguments or from TFirstAdminForm.
 * CreateFirstDatabase then builds the schema, adds the administrator and cleans up after a
 * failure. On success the name and password go back to the caller through references.
 */
#include "shell/FirstStartUnit.h"

#include "core/Exception.h"
#include "core/Progress.h"
#include "dbkit/FbDatabase.h"
#include "dbkit/FbError.h"
#include "dbkit/FbSchema.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/kmDBDataSet.h"
#include "dbkit/kmFib.h"
#include "gui/Forms.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmWaitUnit1.h"
#include "services/IniFiles.h"
#include "services/NoticeHook.h"
#include "services/kmStringCrypt.h"
#include "shell/AppParamStrUnit.h"
#include "shell/FBGetUserLocUnit.h"
#include "shell/r7UserProgramUnit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <memory>

namespace {

const QString Header = QStringLiteral("Создание базы данных");

// A database that is not there yet: a file of the embedded engine, or a database of a server that
// has no such file (the workstations' account reaches the server but not the database).
bool missingDatabase(const QString& Name)
{
    // A relative file name counts as not missing, so nothing is created at a place that depends on
    // the current folder.
    if (!IsServerDatabaseName(Name))
        return QFileInfo(Name).isAbsolute() && !QFileInfo::exists(Name);
    TFbDatabase db;
    db.setDatabaseName(Name);
    db.setUserName(DBAccountUserName());
    db.setPassword(DBAccountPassword());
    // Only an error that says the database is missing counts. An unreachable server or a refused
    // account gives false, so the user is not offered a new database because of a passing fault.
    try {
        db.connect();
    } catch (const EFbError& e) {
        return e.isDatabaseMissing();
    }
    return false;
}

// The schema scripts as the steps of the creation: the wait window's text stays, the step goes
// under it and into its progress bar.
class TCreationProgress final : public IProgress
{
public:
    // Keeps a reference, so the wait window must outlive this object. CreateFirstDatabase declares
    // them in that order.
    explicit TCreationProgress(TMyWait& Wait) : FWait(Wait) {}
    void setMax(qint64 max) override
    {
        // Kept for the text as well as the bar: setMax has to come before the first setText, or
        // the step reads "из 0".
        FMax = max;
        FWait.setMax(max);
    }
    void setPosition(qint64 position) override { FWait.setPosition(position); }
    void setText(const QString&, const QString& advancedText) override
    {
        // Each call counts as one step, and the first argument is ignored. With FMax 12, the third
        // call shows "Шаг 3 из 12".
        ++FStep;
        FWait.SetAdvancedText(QStringLiteral("Шаг %1 из %2: %3").arg(FStep).arg(FMax).arg(advancedText));
    }
    bool stopRequested() override { return FWait.stopRequested(); }

private:
    TMyWait& FWait;
    qint64 FMax = 0;
    qint64 FStep = 0;
};

// Both rows go in one transaction, committed only after the second insert, so a group without its
// user is not committed. The group gets the fixed id 1, which the user row refers to and which
// LogOn lets through under OnlyAdmins.
void addFirstAdministrator(TFbDatabase& db, const QString& AdminName, const QString& AdminPassword)
{
    TFbTransaction tr(&db);
    FibSetTransactionParams(&tr, true, false, false);
    TFbTransactionScope scope(tr);
    FibExecSQLTr(QStringLiteral("insert into db_users_groups (id, name, isdisabled, admins) values (1, :name, 0, 1)"),
                 {QStringLiteral("name")}, {QStringLiteral("Администраторы")}, &tr);
    FibExecSQLTr(QStringLiteral("insert into db_users (name, pass, id_db_users_groups, isdisabled) "
                                "values (:name, :pass, 1, 0)"),
                 {QStringLiteral("name"), QStringLiteral("pass")},
                 {AdminName, EncryptStr(AdminPassword, UserPasswordKey())}, &tr);
    scope.commit();
}

} // namespace

QString DefaultDatabaseFileName()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Used when Qt knows no data folder. The folders below it need not exist yet:
    // CreateFirstDatabase makes them.
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir(base).filePath(QStringLiteral("Kimbra/OstPrice/ostprice.fdb"));
}

void CreateFirstDatabase(const QString& FileName, const QString& AdminName, const QString& AdminPassword)
{
    // Checked here although the form checks too, because PrepareFirstStart can pass on its
    // caller's name and password without showing the form. The name is trimmed, the password is
    // taken as typed.
    if (AdminName.trimmed().isEmpty() || AdminPassword.isEmpty())
        throw Exception(QStringLiteral("Не указаны имя и пароль администратора"));
    if (IsArchiveOperator(AdminName.trimmed()))
        throw Exception(QStringLiteral("Имя администратора занято системой, укажите другое"));
    // A file is built under another name and renamed when complete, so a failure leaves no half
    // database; a server's database is dropped instead.
    const bool onServer = IsServerDatabaseName(FileName);
    QString building = FileName;
    if (!onServer) {
        const QFileInfo target(FileName);
        if (target.exists())
            throw Exception(QStringLiteral("Файл базы данных уже существует: ") + FileName);
        if (!QDir().mkpath(target.absolutePath()))
            throw Exception(QStringLiteral("Не удалось создать папку ") + target.absolutePath());
        building = FileName + QStringLiteral(".creating");
        // Removes what an interrupted earlier creation may have left. For "a.fdb" the file under
        // construction is "a.fdb.creating".
        QFile::remove(building);
    }
    TFbDatabase db;
    try {
        db.setDatabaseName(building);
        // The workstations' account owns every object it creates.
        db.setUserName(DBAccountUserName());
        db.setPassword(DBAccountPassword());
        db.setCharSet(QStringLiteral("UTF8"));
        std::unique_ptr<TMyWait> wait;
        std::unique_ptr<TCreationProgress> progress;
        // Without a QApplication no window can be shown; wait and progress then stay null, and
        // CreateDatabase receives a null progress.
        if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
            wait = std::make_unique<TMyWait>(QStringLiteral("Создание базы данных..."), nullptr, nullptr, false, false,
                                             wpCenter, true, true, false, 1);
            wait->SetAdvancedText(QStringLiteral("Создание файла базы данных"));
            progress = std::make_unique<TCreationProgress>(*wait);
            // Painted before the engine's first long step.
            wait->CheckStop();
        }
        // Built without forced writes (minutes less on slow disks), switched on once complete.
        TFbCreateOptions options;
        options.forcedWrites = false;
        CreateDatabase(db, options, progress.get());
        if (wait)
            wait->SetAdvancedText(QStringLiteral("Первый администратор"));
        addFirstAdministrator(db, AdminName.trimmed(), AdminPassword);
        // The new setting is applied while connecting, hence the reconnection. The last disconnect
        // closes the file before it is renamed.
        db.disconnect();
        db.setForcedWritesOnConnect(true);
        db.connect();
        db.disconnect();
    } catch (...) {
        if (!onServer) {
            QFile::remove(building);
        } else if (db.connected()) {
            try {
                db.dropDatabase();
            } catch (const std::exception&) {
                // The error of the creation is the one to report.
            }
        }
        // Rethrows the creation's own error, even if dropDatabase has thrown and been caught
        // meanwhile.
        throw;
    }
    // QFile::rename does not overwrite, so a file that has appeared under the final name meanwhile
    // is kept and the new one is discarded.
    if (!onServer && !QFile::rename(building, FileName)) {
        QFile::remove(building);
        throw Exception(QStringLiteral("Не удалось сохранить файл базы данных ") + FileName);
    }
}

// Database may be set to the default place even if nothing is created afterwards. UserName and
// Password change only after a successful creation.
void PrepareFirstStart(const TAppParamStr& Params, TCustomIniFile& Settings, QString& Database, QString& UserName,
                       QString& Password)
{
    const QString section = QStringLiteral("TFBGetUserLocForm");
    QString database = Database;
    if (database.trimmed().isEmpty() && Params.Server().isEmpty()) {
        // Nothing configured: the default place.
        if (!Settings.ReadString(section, QStringLiteral("DATABASENAME"), QString()).trimmed().isEmpty()
            || !Settings.ReadString(section, QStringLiteral("SERVERNAME"), QString()).trimmed().isEmpty())
            return;
        database = DefaultDatabaseFileName();
        Database = database;
    }
    // Reached with a server but no database name: there is nothing to look for or create.
    if (database.trimmed().isEmpty())
        return;
    const QString path = MakeDatabaseConnectString(Params.Server().trimmed(), database.trimmed());
    if (!missingDatabase(path))
        return;

    QString name = UserName;
    QString password = Password;
    // With both name and password given, the database is created without a question or a form.
    // Otherwise declining either dialog leaves it uncreated.
    if (name.isEmpty() || password.isEmpty()) {
        if (GetConfirm(QStringLiteral("База данных не найдена:") + QChar(u'\r') + path + QChar(u'\r') + QChar(u'\r')
                       + QStringLiteral("Создать новую базу данных?"))
            != mrOk)
            return;
        TFirstAdminForm form(path);
        if (!name.isEmpty())
            form.EditUserName->setText(name);
        if (ShowModal(&form) != QDialog::Accepted)
            return;
        name = form.EditUserName->text().trimmed();
        password = form.EditPassword->text();
    }
    try {
        CreateFirstDatabase(path, name, password);
        UserName = name;
        Password = password;
        ShowNotice(QStringLiteral("Создана база данных ") + path + QStringLiteral(", администратор ") + name,
                   Header, -1, nkInformation);
    } catch (const std::exception& e) {
        ShowNotice(ExceptionMessage(e), Header, -1, nkError);
    }
}

// ---- TFirstAdminForm ----------------------------------------------------------------------------

TFirstAdminForm::TFirstAdminForm(const QString& DatabaseName, QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("FirstAdminForm"));
    setWindowTitle(QStringLiteral("Первый администратор"));
    auto* text = new QLabel(QStringLiteral("Будет создана база данных\n%1\n\nУкажите имя и пароль первого "
                                           "администратора программы:").arg(DatabaseName), this);
    text->setWordWrap(true);
    EditUserName = new QLineEdit(this);
    EditUserName->setObjectName(QStringLiteral("EditUserName"));
    EditPassword = new QLineEdit(this);
    EditPassword->setObjectName(QStringLiteral("EditPassword"));
    EditPassword->setEchoMode(QLineEdit::Password);
    EditPassword2 = new QLineEdit(this);
    EditPassword2->setObjectName(QStringLiteral("EditPassword2"));
    EditPassword2->setEchoMode(QLineEdit::Password);
    ButtonOk = new QPushButton(QStringLiteral("Создать"), this);
    ButtonOk->setObjectName(QStringLiteral("ButtonOk"));
    // Enter anywhere in the form acts as this button, and so goes through the checks of
    // ButtonOkClick.
    ButtonOk->setDefault(true);
    ButtonCancel = new QPushButton(QStringLiteral("Отмена"), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Имя пользователя:"), EditUserName);
    form->addRow(QStringLiteral("Пароль:"), EditPassword);
    form->addRow(QStringLiteral("Пароль ещё раз:"), EditPassword2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(ButtonOk, &QPushButton::clicked, this, &TFirstAdminForm::ButtonOkClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Accepts only when every test passes, so PrepareFirstStart can read the fields after Accepted
// without testing them again.
void TFirstAdminForm::ButtonOkClick()
{
    const QString name = EditUserName->text().trimmed();
    QString problem;
    // The chain stops at the first problem, so one notice is shown at a time. The passwords are
    // compared as typed, blanks included.
    if (name.isEmpty())
        problem = QStringLiteral("Укажите имя пользователя!");
    else if (IsArchiveOperator(name))
        problem = QStringLiteral("Это имя занято системой, укажите другое!");
    else if (EditPassword->text().isEmpty())
        problem = QStringLiteral("Укажите пароль!");
    else if (EditPassword->text() != EditPassword2->text())
        problem = QStringLiteral("Пароли не совпадают!");
    if (!problem.isEmpty()) {
        ShowNotice(problem, QStringLiteral("Первый администратор"), -1, nkWarning);
        // The form stays open with its texts, so the user can correct them.
        return;
    }
    accept();
}
