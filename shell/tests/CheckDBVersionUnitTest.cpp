/*
 * Runs the database version check against real databases made with an older set of schema scripts.
 * The fixture creates such a database, fills in the shared user object as a log-in would, connects
 * a data module, and answers dialogs by itself while recording their titles and the notices. The
 * tests then call CheckDatabaseVersion and judge it by the scripts applied, the log files, the
 * questions asked and the notices shown. The last test covers the naming of the log files alone.
 */
#include "shell/CheckDBVersionUnit.h"

#include "dbkit/FbSchema.h"
#include "dbkit/kmDBUnify.h"
#include "gui/Forms.h"
#include "gui/kmConfirmUnit.h"
#include "services/LogFileUnit.h"
#include "shell/tests/DataModuleHelper.h"
#include "shell/tests/LoginFixture.h"

#include <QDir>
#include <QTextStream>

namespace {

// The schema scripts up to the users' tables: what an older build made.
constexpr int OldVersion = 300;

// A database made by an older build, owned by the workstations' account, with an administrator
// (group 1) and a cashier (group 2); the data module connected to it as one of them.
class VersionCheckTest : public AppIniTest
{
protected:
    void SetUp() override
    {
        // The base comes first: it sets the program's file name and command line, and the check
        // reads the latter.
        AppIniTest::SetUp();
        // Without a newer script there would be nothing to upgrade and the tests would prove
        // nothing.
        ASSERT_GT(SchemaVersionMax(), OldVersion) << "no script newer than the old database's";
        m_path = m_dir.filePath(QStringLiteral("old.fdb"));
        {
            // Lives in its own block, so this connection object is gone before a test attaches;
            // the check reacts to other attachments.
            TFbDatabase db;
            db.setDatabaseName(m_path);
            db.setUserName(DBAccountUserName());
            CreateDatabaseUpTo(db, OldVersion);
            FibExecSQL(QStringLiteral("insert into db_users_groups (id, name, admins) values (1, 'Администраторы', 1)"),
                       QVariantList(), &db);
            FibExecSQL(QStringLiteral("insert into db_users_groups (id, name, admins) values (2, 'Кассиры', 0)"),
                       QVariantList(), &db);
        }
        m_answered = 0;
    }

    void TearDown() override
    {
        // The data module goes first, while the user object still holds the data it was connected
        // with.
        m_dm.reset();
        TFBUserProgram* u = FBUserProgram();
        {
            // The user object is shared by the whole process, so its fields are put back for the
            // tests that follow.
            QMutexLocker lock(&u->CS);
            u->FDataBaseName.clear();
            u->FUserName.clear();
            u->Flogged = false;
            u->FUserLevel = 0;
            u->FUserGroup = 0;
        }
        AppIniTest::TearDown();
    }

    // Logs in as a member of the group and connects the data module.
    void connectAs(qint64 Group)
    {
        TFBUserProgram* u = FBUserProgram();
        {
            // Written directly under CS, without a log-in window. Group 1 gets level 1, the
            // administrator's; another group gets level 2.
            QMutexLocker lock(&u->CS);
            u->FUserName = DBAccountUserName();
            u->FPassword = DBAccountPassword();
            u->FDataBaseName = m_path;
            u->FServerName.clear();
            u->FUserGroup = Group;
            u->FUserLevel = Group == 1 ? 1 : 2;
            u->Flogged = true;
        }
        // Made once the fields are filled, and outside the lock.
        m_dm = std::make_unique<TConnectedDataModule>();
    }

    QList<int> applied()
    {
        // Asks through a connection object of its own, so the answer is what the database holds
        // and not what the data module remembers.
        TFbDatabase db;
        db.setDatabaseName(m_path);
        db.setUserName(DBAccountUserName());
        return AppliedSchemaScripts(db);
    }
    // Up to date means as many scripts applied as the program knows.
    bool current() { return applied().size() == SchemaScripts().size(); }

    QString logText(const QString& Name)
    {
        QFile f(GetLogFilesDir() + QStringLiteral("update_logs/") + Name);
        // A missing file gives an empty text, which the tests take as "no log was written".
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Hides the base's folder of the same name. The base's path functions go on using theirs, so
    // the database lies apart from the settings and logs.
    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<TConnectedDataModule> m_dm;
    int m_answer = mrOk;
    int m_answered = 0;
    QStringList m_questions;
    NoticeRecorder m_notices;
    // Declared last because the function uses the members above: members are destroyed in reverse
    // order, so the answerer is withdrawn before them.
    const TScopedSetting<TModalAnswerer> m_answers{SetModalAnswerer, [this](QDialog* d) {
        ++m_answered;
        m_questions << d->windowTitle();
        // The window of other attachments is cancelled.
        return d->windowTitle() == QStringLiteral("Подтверждение операции:") ? int(QDialog::Rejected) : m_answer;
    }};
};

} // namespace

TEST_F(VersionCheckTest, AnAdministratorWhoAgreesBringsTheDatabaseToTheCurrentScripts)
{
    connectAs(1);
    ClassHelper::CheckDatabaseVersion(m_dm->Module());

    // One question and no more: with nobody else attached, the window about other attachments must
    // not appear.
    EXPECT_EQ(QStringList{QStringLiteral("Подтверждение")}, m_questions);
    EXPECT_TRUE(current()) << applied().size();
    EXPECT_TRUE(m_notices.texts.contains(QStringLiteral(" |Обновление базы завершено"))) << m_notices.texts.join(u'\n').toStdString();
    // One log per script, each begun and finished.
    for (const TFbSchemaScript& s : SchemaScripts()) {
        const QString log = logText(QStringLiteral("update_database.%1.log").arg(s.version));
        // Scripts up to 300 were applied when the database was made, so the check must not run or
        // log them again.
        if (s.version <= OldVersion) {
            EXPECT_TRUE(log.isEmpty()) << s.version;
        } else {
            EXPECT_TRUE(log.contains(QStringLiteral("Стартуем..."))) << s.version;
            EXPECT_TRUE(log.contains(QStringLiteral("Обновление прошло успешно!"))) << log.toStdString();
        }
    }
    // The data module works on after its reconnection, and a second check asks nothing.
    auto* dm = qobject_cast<IDMInterface*>(m_dm->Module());
    // A query through the same module shows that it is connected again, and the count of 1 that
    // the administrators' group survived the upgrade.
    EXPECT_EQ(1, dm->QueryValue(QStringLiteral("select count(*) from db_users_groups where admins = 1")).toInt());
    ClassHelper::CheckDatabaseVersion(m_dm->Module());
    // The counter runs over both checks, so 1 means the second asked nothing.
    EXPECT_EQ(1, m_answered);
}

TEST_F(VersionCheckTest, NoUpgradeForAnOrdinaryUserARefusalTheKeyOrAnotherWorkstationsRun)
{
    connectAs(2);
    ClassHelper::CheckDatabaseVersion(m_dm->Module());
    EXPECT_EQ(0, m_answered) << "an ordinary user is not even asked";
    ASSERT_EQ(1, m_notices.texts.size());
    EXPECT_TRUE(m_notices.texts.first().contains(QStringLiteral("может только администратор"))) << m_notices.texts.first().toStdString();
    // Dropped by hand, because connectAs builds the new module before the assignment releases the
    // old one, and for a moment two would be attached.
    m_dm.reset();

    connectAs(1);
    // The question is asked and counted, but the refusal must leave the database as it was.
    m_answer = mrCancel;
    ClassHelper::CheckDatabaseVersion(m_dm->Module());
    EXPECT_EQ(1, m_answered);
    EXPECT_FALSE(current());

    SetAppCommandLine({exeName(), QStringLiteral("/NOCHECKDBVERSION")});
    // Back to agreement, so that the command line alone can be what stops the next two checks.
    m_answer = mrOk;
    ClassHelper::CheckDatabaseVersion(m_dm->Module());
    SetAppCommandLine({exeName(), QStringLiteral("/EXIT"), QStringLiteral("/SC"), QStringLiteral("x.pas")});
    ClassHelper::CheckDatabaseVersion(m_dm->Module());
    // The plain command line returns; with the earlier keys in place the checks below would be
    // skipped too.
    SetAppCommandLine({exeName()});
    // Still the one question from the refusal: neither command line led to another.
    EXPECT_EQ(1, m_answered);
    EXPECT_FALSE(current());

    // Another workstation holds the upgrade's lock.
    TFbDatabase other;
    other.setDatabaseName(m_path);
    other.setUserName(DBAccountUserName());
    other.connect();
    ASSERT_TRUE(TDBUnify::LockParam(&other, QString::fromLatin1(kUpgradeLockName)));
    // The cashier's notice is still recorded; without clearing it the count of 1 below would fail.
    m_notices.clear();
    ClassHelper::CheckDatabaseVersion(m_dm->Module());
    EXPECT_FALSE(current());
    ASSERT_EQ(1, m_notices.texts.size());
    EXPECT_TRUE(m_notices.texts.first().contains(QStringLiteral("на другом рабочем месте"))) << m_notices.texts.first().toStdString();

    // Its lock gone, it is still attached: the window of other attachments, cancelled.
    TDBUnify::UnLockparam(&other, QString::fromLatin1(kUpgradeLockName), false);
    m_questions.clear();
    ClassHelper::CheckDatabaseVersion(m_dm->Module());
    EXPECT_FALSE(current());
    // The usual agreement comes first, then the window about other attachments, which the answerer
    // cancels even though m_answer is OK.
    EXPECT_EQ(2, m_questions.size());
    EXPECT_EQ(QStringLiteral("Подтверждение операции:"), m_questions.value(1));
    // It left: the next run upgrades.
    other.disconnect();
    // Same user and same answer as before; the other connection was the last obstacle.
    ClassHelper::CheckDatabaseVersion(m_dm->Module());
    EXPECT_TRUE(current());
}

TEST(UpdateLogFileName, ATakenNameGivesANewOneBeside)
{
    QTemporaryDir dir;
    // Places the program in the temporary folder, so the logs go there. Declared after the folder,
    // it is undone before the folder is removed.
    const TScopedSetting exeName(SetAppExeFileName, dir.filePath(QStringLiteral("ostprice")));
    const QString first = UpdateLogFileName(310);
    EXPECT_TRUE(first.endsWith(QStringLiteral("logs/update_logs/update_database.310.log"))) << first.toStdString();
    QFile f(first);
    // Opening a file doesn't create folders, so success here also shows that UpdateLogFileName has
    // made the log folder.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // The same version again, but now the first name exists on disk, and that is what calls for
    // another one.
    const QString second = UpdateLogFileName(310);
    EXPECT_NE(first, second);
    EXPECT_EQ(QFileInfo(first).absolutePath(), QFileInfo(second).absolutePath());
}
