/*
 * Tests the log-in dialog and LoginUserProgram on a test database with two groups and four users.
 * Some tests drive the form directly by keys, mouse clicks or LogOn; others call LoginUserProgram,
 * whose dialogs go to the answer set in m_answer. Notices are recorded as "title|text" and
 * compared, and the pauses after wrong passwords run on a clock that the tests move by hand. A
 * successful log-in lives on in FBUserProgram(), which the later checks of a test read.
 */
#include "shell/FBGetUserLocUnit.h"

#include "gui/Forms.h"
#include "services/LogFileUnit.h"
#include "shell/DataModuleHostUnit.h"
#include "shell/tests/LoginFixture.h"

#include <QCheckBox>
#include <QFile>
#include <QHostInfo>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

const QString Header = QStringLiteral("Вход в систему");

QStringList comboItems(const QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// Types a text as the user does (the test library types Latin letters only; others are put in as
// an input method would).
void typeText(QLineEdit* edit, const QString& text)
{
    bool latin = true;
    // One character outside ASCII sends the whole text down the insert path.
    for (QChar c : text)
        latin = latin && c.unicode() < 128;
    if (latin)
        QTest::keyClicks(edit, text);
    else
        edit->insert(text);
}

void typeInto(QComboBox* combo, const QString& text)
{
    // Selecting and deleting by key empties the field the way a user does; with an empty text this
    // is all that happens.
    combo->lineEdit()->selectAll();
    QTest::keyClick(combo->lineEdit(), Qt::Key_Delete);
    typeText(combo->lineEdit(), text);
}

// Groups: 1 administrators, 2 cashiers. Users: an administrator, a cashier, one without a group
// and a disabled cashier.
class LoginDialogTest : public LoginTest
{
protected:
    void SetUp() override
    {
        LoginTest::SetUp();
        addGroup(1, QStringLiteral("Администраторы"), false, true);
        addGroup(2, QStringLiteral("Кассиры"));
        addUser(10, QStringLiteral("Админ"), QStringLiteral("adm"), 1);
        // The capital K matters: the refusal test tries "kass", which must count as wrong.
        addUser(11, QStringLiteral("Кассир"), QStringLiteral("Kass"), 2);
        addUser(12, QStringLiteral("Бухгалтер"), QStringLiteral("buh"), 0);
        addUser(13, QStringLiteral("Уволенный"), QStringLiteral("old"), 2, true);
    }

    // A dialog on the test database, without the preliminary server check of an empty server.
    std::unique_ptr<TFBGetUserLocForm> dialog()
    {
        auto dlg = std::make_unique<TFBGetUserLocForm>();
        dlg->SetIniFile(&AppIniFile());
        dlg->EditServerName->setEditText(QString());
        dlg->EditDatabaseName->setEditText(dbPath());
        // Stops a server check that the texts set above may have started, so it cannot fire in the
        // middle of a test.
        dlg->ConnectTimer->stop();
        return dlg;
    }

    NoticeRecorder m_notices;
    // The log-in window's clock: the pauses after failures pass when a test moves it on.
    qint64 m_now = 0;
    // Reads m_now at each call, in milliseconds: adding 60000 lets a minute pass without waiting.
    // m_now is declared before it, so the value exists as long as the clock does.
    const TScopedSetting<TLoginThrottle::TClock> m_clock{SetLoginWindowClock, [this] { return m_now; }};
    std::function<void(TFBGetUserLocForm*)> m_answer;
    int m_shown = 0;
    // Each modal dialog is counted, even one of another class. Without an answer it is cancelled;
    // with one, the answer itself has to press a button or reject, since the form's own result is
    // handed back.
    const TScopedSetting<TModalAnswerer> m_answers{SetModalAnswerer, [this](QDialog* d) {
        ++m_shown;
        auto* dlg = qobject_cast<TFBGetUserLocForm*>(d);
        if (!dlg || !m_answer)
            return int(QDialog::Rejected);
        m_answer(dlg);
        return dlg->result();
    }};
};

} // namespace

TEST_F(LoginDialogTest, ListsTheActiveUsersWithTheirGroups)
{
    auto dlg = dialog();
    ASSERT_TRUE(dlg->TestConnect()) << m_notices.texts.join(u'\n').toStdString();
    EXPECT_EQ((QStringList{QStringLiteral("Админ"), QStringLiteral("Бухгалтер"), QStringLiteral("Кассир")}),
              comboItems(dlg->EditUserNameLOC));
    // The data of each entry is the user's group: "Админ" at index 0 has 1, "Кассир" at index 2
    // has 2. The disabled user is not in the list at all.
    EXPECT_EQ(QVariant(qint64(1)), dlg->EditUserNameLOC->itemData(0));
    EXPECT_EQ(QVariant(qint64(2)), dlg->EditUserNameLOC->itemData(2));
    EXPECT_TRUE(dlg->ServerBold());
    EXPECT_TRUE(m_notices.texts.isEmpty());

    // Another database text: the list no longer stands for it.
    typeInto(dlg->EditDatabaseName, dbPath() + QStringLiteral(".missing"));
    EXPECT_FALSE(dlg->ServerBold());
    EXPECT_FALSE(dlg->TestConnect());
    ASSERT_EQ(1, m_notices.texts.size());
    // Only the beginning is compared, because the error text that follows comes from the failed
    // connection.
    EXPECT_TRUE(m_notices.texts[0].startsWith(Header + QStringLiteral("|Невозможно подключиться к указанной базе данных: <")
                                              + dbPath() + QStringLiteral(".missing>!\r\nОшибка: ")))
        << m_notices.texts[0].toStdString();
    // The names have to go as well, or users of the former database would still be offered for the
    // new one.
    EXPECT_TRUE(comboItems(dlg->EditUserNameLOC).isEmpty());
}

TEST_F(LoginDialogTest, TheQuestionButtonShowsThePasswordWhileHeld)
{
    auto dlg = dialog();
    dlg->show();
    QTest::keyClicks(dlg->EditPassword, QStringLiteral("Kass"));
    EXPECT_EQ(QStringLiteral("Показать пароль"), dlg->BtnShowPassword->toolTip());
    EXPECT_EQ(QLineEdit::Password, dlg->EditPassword->echoMode());
    // Press and release are sent apart, so the field can be looked at while the button is down.
    QTest::mousePress(dlg->BtnShowPassword, Qt::LeftButton);
    EXPECT_EQ(QLineEdit::Normal, dlg->EditPassword->echoMode());
    EXPECT_EQ(QStringLiteral("Kass"), dlg->EditPassword->displayText());
    QTest::mouseRelease(dlg->BtnShowPassword, Qt::LeftButton);
    EXPECT_EQ(QLineEdit::Password, dlg->EditPassword->echoMode());
    EXPECT_NE(QStringLiteral("Kass"), dlg->EditPassword->displayText());
}

TEST_F(LoginDialogTest, TheServerCheckSwitchedOffOpensNoConnectionWhileTyping)
{
    // A plain listener on a free local port plays the database server. It shows whether the dialog
    // opens a connection, whatever is sent through it.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const QString address = QStringLiteral("127.0.0.1/%1").arg(server.serverPort());
    auto dlg = dialog();
    // With no database given, a connection to the listener can only come from the server check.
    dlg->EditDatabaseName->setEditText(QString());
    dlg->show();
    // The box has to be visible to take a mouse click, so the advanced part is opened first if the
    // dialog came up without it.
    if (!dlg->Advanced())
        QTest::mouseClick(dlg->BtnAdvanced, Qt::LeftButton);
    ASSERT_TRUE(dlg->Advanced());

    QTest::mouseClick(dlg->CheckNotPing, Qt::LeftButton);
    ASSERT_TRUE(dlg->CheckNotPing->isChecked());
    typeInto(dlg->EditServerName, address);
    // qWait() keeps the event loop running, so the timer gets its full interval and half a second
    // more to fire.
    QTest::qWait(dlg->ConnectTimer->interval() + 500);
    EXPECT_FALSE(server.waitForNewConnection(200));
    EXPECT_TRUE(m_notices.texts.isEmpty());

    // With the check on, typing leads to a probe of the port once the timer runs out.
    QTest::mouseClick(dlg->CheckNotPing, Qt::LeftButton);
    ASSERT_FALSE(dlg->CheckNotPing->isChecked());
    typeInto(dlg->EditServerName, address);
    QTest::qWait(dlg->ConnectTimer->interval() + 500);
    // The connection may have arrived during the wait above. waitForNewConnection() would then
    // wait for another one, so the pending ones are asked first.
    EXPECT_TRUE(server.hasPendingConnections() || server.waitForNewConnection(1000));

    // The state of the box is kept for the next log-in.
    QTest::mouseClick(dlg->CheckNotPing, Qt::LeftButton);
    // The box is ticked again by now, after on, off and on. Destroying the dialog has to be enough
    // to store it.
    dlg.reset();
    EXPECT_TRUE(AppIniFile().ReadBool(QStringLiteral("TFBGetUserLocForm"), QStringLiteral("notping"), false));
}

TEST_F(LoginDialogTest, AServerThatDoesNotAnswerIsReported)
{
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    // Closing the listener leaves a port number that was free a moment ago, so a connection to it
    // is refused.
    probe.close();
    auto dlg = dialog();
    const QString address = QStringLiteral("127.0.0.1/%1").arg(port);
    EXPECT_FALSE(dlg->CheckServer(address));
    ASSERT_EQ(1, m_notices.texts.size());
    EXPECT_TRUE(m_notices.texts[0].startsWith(Header + QStringLiteral("|Невозможно подключиться к указанному серверу: <")
                                              + address + QStringLiteral(">!\r\nОшибка: ")))
        << m_notices.texts[0].toStdString();
    // An empty server name has nothing to probe and counts as success.
    EXPECT_TRUE(dlg->CheckServer(QString()));
}

// A refused log-in gives exactly one notice, leaves the dialog open and empties the password
// field. Each case gets a new dialog, so no text is carried over.
TEST_F(LoginDialogTest, RefusalsOfAccept)
{
    struct Case
    {
        const char* what;
        const char* user;
        const char* password;
        bool onlyAdmins;
        QString notice;
    };
    // "kass" differs from the stored "Kass" only in case. The disabled user gives the right
    // password and is still told the same as an unknown name. The cashier of the fourth case is
    // refused for the group alone, since "Kass" is correct.
    const Case cases[] = {
        {"wrong password", "Кассир", "kass", false, Header + QStringLiteral("|Пароль указан неверно!")},
        {"no password", "Кассир", "", false, Header + QStringLiteral("|Укажите пароль!")},
        {"disabled user", "Уволенный", "old", false,
         Header + QStringLiteral("|Не найден пользователь с таким именем в данной системе или он отключен.\r"
                                 "Попробуйте выбрать его их списка пользователей")},
        {"a cashier where only administrators may enter", "Кассир", "Kass", true,
         Header + QStringLiteral("|Здесь можно входить только пользователям с правами администраторов.")},
        {"archive operator with a wrong word", "вьюга", "буря", false, Header + QStringLiteral("|Пароль указан неверно!")},
    };
    for (const Case& c : cases) {
        m_notices.clear();
        m_now += 60000;  // past the pause of the case before
        auto dlg = dialog();
        dlg->OnlyAdmins = c.onlyAdmins;
        dlg->show();
        typeInto(dlg->EditUserNameLOC, QString::fromUtf8(c.user));
        typeText(dlg->EditPassword, QString::fromUtf8(c.password));
        QTest::mouseClick(dlg->ButtonEnter, Qt::LeftButton);
        EXPECT_EQ(QStringList{c.notice}, m_notices.texts) << c.what;
        // Together with the visible window this shows that the click neither accepted nor closed
        // the form.
        EXPECT_NE(int(QDialog::Accepted), dlg->result()) << c.what;
        EXPECT_TRUE(dlg->isVisible()) << c.what;
        EXPECT_TRUE(dlg->EditPassword->text().isEmpty()) << c.what;
    }
}

TEST_F(LoginDialogTest, CommandLineLogIn)
{
    // The name is given in lower case and still finds user 11, whose row says "Кассир". The
    // session and the settings then keep the name as it was given.
    ASSERT_TRUE(LoginUserProgram(false, false, QStringLiteral("кассир"), QStringLiteral("Kass"), dbPath(), QString(), false))
        << m_notices.texts.join(u'\n').toStdString();
    EXPECT_EQ(0, m_shown);
    TFBUserProgram* user = FBUserProgram();
    EXPECT_TRUE(user->Logged());
    EXPECT_EQ(11, user->GetID());
    EXPECT_EQ(11, CurrentUserID());
    EXPECT_EQ(2, user->GetUserGroup());
    // Levels used in these tests: 1 for an administrator, 2 for an ordinary user. Here the group
    // happens to be 2 as well.
    EXPECT_EQ(2, user->GetUserLevel());
    EXPECT_FALSE(user->IsAdmin());
    EXPECT_EQ(QStringLiteral("кассир"), user->UserNameLoc());
    // The account used for the database is another name than the user's log-in; the two must not
    // be mixed up.
    EXPECT_EQ(QStringLiteral("OSTREL"), user->GetUserName());
    // Another workstation's service is asked with the log-in, not with the database account.
    QString loginName, loginPassword;
    TShellDMHost().CurrentUserLogin(loginName, loginPassword);
    EXPECT_EQ(QStringLiteral("кассир"), loginName);
    EXPECT_EQ(QStringLiteral("Kass"), loginPassword);
    EXPECT_EQ(dbPath(), user->DatabaseName());
    EXPECT_EQ(QStringLiteral("WIN1251"), user->CharSet());
    TAppIniFile& ini = AppIniFile();
    EXPECT_EQ(QStringLiteral("кассир"), ini.ReadString(QStringLiteral("TFBGetUserLocForm"), QStringLiteral("USERNAMELOC"), QString()));
    EXPECT_EQ(dbPath(), ini.ReadString(QStringLiteral("TFBGetUserLocForm"), QStringLiteral("DATABASENAME"), QString()));

    // The same user again: nothing is shown or changed, also without database and server.
    EXPECT_TRUE(LoginUserProgram(false, false, QStringLiteral("кассир"), QStringLiteral("Kass"), QString(), QString(), false));
    EXPECT_EQ(0, m_shown);
    EXPECT_TRUE(m_notices.texts.isEmpty());
}

TEST_F(LoginDialogTest, AWrongCommandLinePasswordShowsTheFilledDialog)
{
    QString shownUser, shownDatabase;
    // Notes what the dialog was filled with before changing anything, then logs in as a user
    // would.
    m_answer = [&](TFBGetUserLocForm* dlg) {
        shownUser = dlg->EditUserNameLOC->currentText();
        shownDatabase = dlg->EditDatabaseName->currentText();
        // The silent attempt was the first failure, which costs one second; without moving the
        // clock the right password would be refused unchecked.
        m_now += 1000;  // the pause after the failed silent attempt
        dlg->EditPassword->setText(QStringLiteral("Kass"));
        QTest::mouseClick(dlg->ButtonEnter, Qt::LeftButton);
    };
    ASSERT_TRUE(LoginUserProgram(false, false, QStringLiteral("Кассир"), QStringLiteral("wrong"), dbPath(), QString(), false));
    EXPECT_EQ(1, m_shown);
    // The failed silent attempt gives one notice; the accepted dialog adds none.
    EXPECT_EQ(QStringList{Header + QStringLiteral("|Пароль указан неверно!")}, m_notices.texts);
    EXPECT_EQ(QStringLiteral("Кассир"), shownUser);
    EXPECT_EQ(dbPath(), shownDatabase);
    EXPECT_EQ(11, FBUserProgram()->GetID());
    // The database the dialog accepted joins the lists of the next log-ins.
    TAppIniFile& ini = AppIniFile();
    EXPECT_EQ(dbPath(), ini.ReadString(QStringLiteral("logdatabases"), QStringLiteral("item0"), QString()));
    EXPECT_EQ(dbPath(), ini.ReadString(QStringLiteral("logcurrdatabase"), QStringLiteral("server_"), QString()));
}

TEST_F(LoginDialogTest, AutomaticModeAdmitsOnlyAdministrators)
{
    // The password is right, so it is the missing administrator rights that bring up the dialog.
    // With no answer set it is cancelled, and nobody is logged in.
    EXPECT_FALSE(LoginUserProgram(true, true, QStringLiteral("Кассир"), QStringLiteral("Kass"), dbPath(), QString(), false));
    EXPECT_EQ(1, m_shown);
    EXPECT_FALSE(FBUserProgram()->Logged());
    EXPECT_TRUE(LoginUserProgram(true, true, QStringLiteral("Админ"), QStringLiteral("adm"), dbPath(), QString(), false));
    // Still 1: the administrator got in without a dialog.
    EXPECT_EQ(1, m_shown);
    EXPECT_TRUE(FBUserProgram()->IsAdmin());
    EXPECT_EQ(1, FBUserProgram()->GetUserLevel());
    // A cancelled dialog changes nothing.
    EXPECT_FALSE(LoginUserProgram(false, false, QString(), QString(), QString(), QString(), false));
    EXPECT_EQ(2, m_shown);
    EXPECT_TRUE(FBUserProgram()->Logged());
    EXPECT_TRUE(FBUserProgram()->IsAdmin());
}

// Logs in an administrator, then lets a change to the cashier fail in three ways. After each, the
// whole state of the session has to be the administrator's: name, password, group, level, database
// and rights.
TEST_F(LoginDialogTest, AChangeOfUserThatDoesNotSucceedKeepsTheCurrentUser)
{
    // The rule concerns group 2 and is false. If a failed change left the cashier's group or rules
    // behind, the check of "OPER" at the end would give another answer than for the administrator.
    addRule(QStringLiteral("OPER"), 2, false);
    ASSERT_TRUE(LoginUserProgram(false, false, QStringLiteral("Админ"), QStringLiteral("adm"), dbPath(), QString(), false));
    TFBUserProgram* user = FBUserProgram();
    ASSERT_TRUE(user->GetAccess(QStringLiteral("OPER")));

    const auto asCashier = [this](TFBGetUserLocForm* dlg, const QString& password) {
        m_now += 60000;  // past the pause of a failure before
        typeInto(dlg->EditUserNameLOC, QStringLiteral("Кассир"));
        dlg->EditPassword->setText(password);
        QTest::mouseClick(dlg->ButtonEnter, Qt::LeftButton);
    };
    struct Case
    {
        const char* what;
        // The answers of the dialog's showings; one not accepted cancels, and so does the last.
        QList<std::function<void(TFBGetUserLocForm*)>> answers;
        // How often the dialog has to appear. Cancelling ends it after one showing, while a failed
        // connection after an accepted dialog brings it back for a second.
        int showings;
    };
    const QList<Case> cases = {
        {"cancelled", {}, 1},
        {"wrong password, then cancelled", {[&](TFBGetUserLocForm* dlg) { asCashier(dlg, QStringLiteral("wrong")); }}, 1},
        {"accepted but the database cannot be reached, then cancelled",
         {[&](TFBGetUserLocForm* dlg) {
             asCashier(dlg, QStringLiteral("Kass"));
             // Inside a lambda ASSERT leaves only the lambda, so the steps of this answer stop but
             // the test goes on.
             ASSERT_EQ(int(QDialog::Accepted), dlg->result());
             // The log-in was accepted on the good database; the text is changed before the caller
             // takes it over. The connection made afterwards therefore fails, though the dialog
             // itself was content.
             dlg->EditDatabaseName->setEditText(dbPath() + QStringLiteral(".gone"));
         }},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int showing = 0;
        m_answer = [&](TFBGetUserLocForm* dlg) {
            if (showing < c.answers.size())
                c.answers[showing](dlg);
            // Cancels once the answers are used up, or when one was not accepted. In the last case
            // showing 0 is accepted and left alone, then showing 1 equals the size of the list and
            // is rejected, which makes 2.
            if (showing == c.answers.size() || dlg->result() != QDialog::Accepted)
                dlg->reject();
            ++showing;
        };
        m_shown = 0;
        // Empty names and passwords force the dialog, as there is nothing to try silently.
        EXPECT_FALSE(LoginUserProgram(false, false, QString(), QString(), QString(), QString(), false));
        EXPECT_EQ(c.showings, m_shown);
        EXPECT_TRUE(user->Logged());
        EXPECT_EQ(10, user->GetID());
        EXPECT_EQ(QStringLiteral("Админ"), user->UserNameLoc());
        EXPECT_EQ(QStringLiteral("adm"), user->PasswordLoc());
        EXPECT_EQ(1, user->GetUserGroup());
        EXPECT_EQ(1, user->GetUserLevel());
        EXPECT_EQ(dbPath(), user->DatabaseName());
        EXPECT_TRUE(user->GetAccess(QStringLiteral("OPER")));
    }
}

// This name and word are matched without a row in the users table, so the session has no real ID
// or group and both read -1.
TEST_F(LoginDialogTest, TheArchiveOperatorNeedsNoRowAndHasNoRights)
{
    ASSERT_TRUE(LoginUserProgram(false, false, QStringLiteral("вьюга"), QStringLiteral("вьюга"), dbPath(), QString(), true));
    EXPECT_EQ(0, m_shown);
    TFBUserProgram* user = FBUserProgram();
    EXPECT_EQ(-1, user->GetID());
    EXPECT_EQ(-1, user->GetUserGroup());
    EXPECT_FALSE(user->IsAdmin());
    // The keys include one that nobody registers: refusal has to be the answer for unknown keys
    // too.
    for (const char* key : {"OPER", "REF:ORGS", "NEVER:REGISTERED", "УСТАНОВКИ:PARAMSPROG"})
        EXPECT_FALSE(user->GetAccess(QString::fromUtf8(key))) << key;
    // NoSave: the settings keep no trace of it.
    EXPECT_EQ(QString(), AppIniFile().ReadString(QStringLiteral("TFBGetUserLocForm"), QStringLiteral("USERNAMELOC"), QString()));
}

TEST_F(LoginDialogTest, TheLogInSecretsComeFromTheSettings)
{
    TAppIniFile& ini = AppIniFile();
    IniConv::Secret::Write(ini, QStringLiteral("login"), QStringLiteral("userpasswordkey"), QStringLiteral("другой ключ"));
    IniConv::Secret::Write(ini, QStringLiteral("login"), QStringLiteral("archiveoperator"), QStringLiteral("Archive"));
    // LoadLoginSecrets reads through a separate ini object below, so the new values have to be in
    // the file by then.
    ini.UpdateFile();
    {
        TMemIniFile settings{iniName()};
        LoadLoginSecrets(settings);
    }
    // Added after the new key is loaded, so this password is stored with it. The users of SetUp
    // were stored with the former key.
    addUser(20, QStringLiteral("Новый"), QStringLiteral("n3w"), 2);
    EXPECT_TRUE(LoginUserProgram(false, false, QStringLiteral("Новый"), QStringLiteral("n3w"), dbPath(), QString(), true));
    // The stored word is "Archive"; name and password in other letter case are accepted, unlike
    // the password of an ordinary user.
    EXPECT_TRUE(LoginUserProgram(false, false, QStringLiteral("ARCHIVE"), QStringLiteral("archive"), dbPath(), QString(), true));
    EXPECT_EQ(-1, FBUserProgram()->GetID());
    EXPECT_EQ(0, m_shown);
    // The stored passwords of the other key no longer match.
    EXPECT_FALSE(LoginUserProgram(false, false, QStringLiteral("Кассир"), QStringLiteral("Kass"), dbPath(), QString(), true));
    EXPECT_EQ(1, m_shown);
}

// Five wrong passwords, then the right one: each failure makes the user wait longer before the
// next check (a try within the pause is refused unchecked), the right password is taken once the
// pause has passed, and the log names the user every time, never a password.
TEST_F(LoginDialogTest, WrongPasswordsMakeTheUserWaitLongerAndAreLogged)
{
    auto dlg = dialog();
    ASSERT_TRUE(dlg->TestConnect());
    dlg->EditUserNameLOC->setEditText(QStringLiteral("Кассир"));
    const QString wrong = QStringLiteral("не-тот-пароль");
    QList<int> pauses;
    // Each round makes one failure and one try within the pause, then moves the clock to the end
    // of that pause. The tries within the pause use the right password, so only the pause can
    // refuse them.
    for (int i = 0; i < 5; ++i) {
        m_notices.clear();
        dlg->EditPassword->setText(wrong);
        EXPECT_FALSE(dlg->LogOn());
        EXPECT_EQ(QStringList{Header + QStringLiteral("|Пароль указан неверно!")}, m_notices.texts);
        // At once again, with the right password: refused before it is checked.
        m_notices.clear();
        dlg->EditPassword->setText(QStringLiteral("Kass"));
        EXPECT_FALSE(dlg->LogOn());
        ASSERT_EQ(1, m_notices.texts.size());
        // The seconds are read from the end of the notice, so the test follows the pause that the
        // user is told.
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("Повторите через (\\d+) с\\.$")).match(m_notices.texts.first());
        ASSERT_TRUE(m.hasMatch()) << m_notices.texts.first().toStdString();
        pauses << m.captured(1).toInt();
        // Moves on by exactly the announced time, so a check at the very end of the pause has to
        // be allowed again.
        m_now += pauses.last() * 1000;
    }
    // The pause doubles with each failure. If the refused tries counted as failures too, it would
    // grow faster than this.
    EXPECT_EQ((QList<int>{1, 2, 4, 8, 16}), pauses);
    dlg->EditPassword->setText(QStringLiteral("Kass"));
    EXPECT_TRUE(dlg->LogOn());
    EXPECT_EQ(11, dlg->ID);

    QFile log(GetLogFilesDir() + QStringLiteral("login.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // Five failures, five entries: the tries refused within the pause are not logged as wrong
    // passwords.
    EXPECT_EQ(5, text.count(QStringLiteral("Неудачный вход пользователя «Кассир» (неверный пароль)"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("попытка 5; следующая проверка не раньше чем через 16 с, компьютер ")
                              + QHostInfo::localHostName()))
        << text.toStdString();
    // Neither the wrong nor the right password may be in the log. The user's name is written in
    // Cyrillic, so "Kass" cannot match it by accident.
    EXPECT_FALSE(text.contains(wrong));
    EXPECT_FALSE(text.contains(QStringLiteral("Kass")));
}

// After the number of failures the settings give the user is locked, the right password too,
// until the lock's minutes have passed; other users are not held.
TEST_F(LoginDialogTest, TooManyFailuresLockTheUserForTheSettingsMinutes)
{
    AppIniFile().WriteInteger(QStringLiteral("login"), QStringLiteral("LockAfterFailures"), 3);
    AppIniFile().WriteInteger(QStringLiteral("login"), QStringLiteral("LockMinutes"), 5);
    auto dlg = dialog();
    ASSERT_TRUE(dlg->TestConnect());
    dlg->EditUserNameLOC->setEditText(QStringLiteral("Кассир"));
    // The failures fall at 0, 60 and 120 seconds; a minute between them is longer than the pauses
    // of 1 and 2 seconds, so each password is really checked.
    for (int i = 0; i < 3; ++i) {
        dlg->EditPassword->setText(QStringLiteral("wrong"));
        EXPECT_FALSE(dlg->LogOn());
        m_now += 60000;
    }
    m_notices.clear();
    dlg->EditPassword->setText(QStringLiteral("Kass"));
    EXPECT_FALSE(dlg->LogOn());
    // The lock starts at 120 s and lasts 5 minutes, up to 420 s. The clock is now at 180 s, so 240
    // s are left, which are the 4 minutes of the notice.
    EXPECT_EQ(QStringList{Header + QStringLiteral("|Вход пользователя «Кассир» заблокирован после неудачных попыток "
                                                  "входа. Повторите через 4 мин. или обратитесь к администратору.")},
              m_notices.texts);
    // The same dialog, at the same moment: the lock belongs to the user name and not to the
    // window.
    dlg->EditUserNameLOC->setEditText(QStringLiteral("Админ"));
    dlg->EditPassword->setText(QStringLiteral("adm"));
    EXPECT_TRUE(dlg->LogOn());

    // Brings the clock to 180 + 240 = 420 s, exactly the end of the lock, where the right password
    // has to be taken again.
    m_now += 4 * 60000;
    dlg->EditUserNameLOC->setEditText(QStringLiteral("Кассир"));
    dlg->EditPassword->setText(QStringLiteral("Kass"));
    EXPECT_TRUE(dlg->LogOn());
    QFile log(GetLogFilesDir() + QStringLiteral("login.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The log gives the whole length of the lock, 5 minutes, and not the 4 that were left when the
    // user tried again.
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(
        QStringLiteral("Вход пользователя «Кассир» заблокирован на 5 мин. после 3 неудачных попыток")));
}
