#include "shell/PoliciesUnit.h"

#include "core/kmZIPUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "platform/script/fsScript.h"
#include "shell/FBGetUserLocUnit.h"
#include "shell/tests/DataModuleHelper.h"
#include "shell/tests/LoginFixture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

namespace {

// The program as it runs: a user logged in, the central data module connected with the user's
// parameters; the rules are reached through it.
class PoliciesTest : public AppIniTest
{
protected:
    void SetUp() override
    {
        AppIniTest::SetUp();
        m_database = std::make_unique<TempDatabase>();
        GrantEverythingToTheAccount(m_database->db());
        exec(QStringLiteral("insert into DB_USERS_GROUPS (ID, NAME, ISDISABLED, ADMINS) values (1, 'Администраторы', 0, 1)"));
        exec(QStringLiteral("insert into DB_USERS_GROUPS (ID, NAME, ISDISABLED, ADMINS) values (2, 'Кассиры', 0, 0)"));
        exec(QStringLiteral("insert into DB_USERS_GROUPS (ID, NAME, ISDISABLED, ADMINS) values (3, 'Склад', 0, 0)"));
        exec(QStringLiteral("insert into DB_USERS (ID, NAME, PASS, ID_DB_USERS_GROUPS, ISDISABLED) values (10, 'Админ', ?, 1, 0)"),
             {EncryptStr(QStringLiteral("adm"), UserPasswordKey())});
        ASSERT_TRUE(LoginUserProgram(false, false, QStringLiteral("Админ"), QStringLiteral("adm"), m_database->path(),
                                     QString(), true))
            << m_notices.texts.join(u'\n').toStdString();
        m_dm = std::make_unique<TConnectedDataModule>();
        DropAccessCache();
    }

    void TearDown() override
    {
        m_dm.reset();
        DropAccessCache();
        m_database.reset();
        AppIniTest::TearDown();
    }

    void exec(const QString& sql, const QVariantList& values = {}) { FibExecSQL(sql, values, &m_database->db()); }

    // Every rule as "NAME/group/enabled", in order.
    QStringList rules()
    {
        QStringList out;
        const QVariant t = FIBQueryValues2D(
            QStringLiteral("select NAME, ID_DB_USERS_GROUPS, ENABLED from DB_POLICIES order by NAME, ID_DB_USERS_GROUPS"),
            QVariantList(), &m_database->db());
        const QVariantList f = t.toList();
        for (int r = 0; !f.isEmpty() && r < f[0].toList().size(); ++r)
            out << QStringLiteral("%1/%2/%3").arg(f[0].toList()[r].toString(), f[1].toList()[r].toString(),
                                                  f[2].toList()[r].toString());
        return out;
    }

    QString folder(const QString& name) const { return m_dir.path() + u'/' + name; }

    NoticeRecorder m_notices;
    std::unique_ptr<TempDatabase> m_database;
    std::unique_ptr<TConnectedDataModule> m_dm;
};

} // namespace

TEST_F(PoliciesTest, RulesGoToAPackageAndComeBackInOneTransaction)
{
    SaveGroupPolicy(m_dm->Database(), QStringLiteral("REF"), false, 2);
    SaveGroupPolicy(m_dm->Database(), QStringLiteral("ref : orgs"), true, 2);
    SaveGroupPolicy(m_dm->Database(), QStringLiteral("OPER:IN_INVOICES"), false, 3);
    const QStringList saved = rules();
    ASSERT_EQ((QStringList{QStringLiteral("OPER:IN_INVOICES/3/0"), QStringLiteral("REF/2/0"), QStringLiteral("REF:ORGS/2/1")}),
              saved);
    EXPECT_FALSE(CheckGroupAccess(QStringLiteral("REF:ORGS"), 2));

    // An empty entry between two folders: two copies, the missing folder made.
    ExportPolicies(m_dm->Database(),
                   folder(QStringLiteral("a")) + QStringLiteral(";;  ") + folder(QStringLiteral("b/c")) + u';');
    const QString package = folder(QStringLiteral("a/policies.zip"));
    ASSERT_TRUE(QFile::exists(package));
    ASSERT_TRUE(QFile::exists(folder(QStringLiteral("b/c/policies.zip"))));
    EXPECT_FALSE(QFile::exists(QDir(GetLocalTempDir()).filePath(QStringLiteral("policies.zip"))));
    TZipStreamList items;
    ZipExtractAllSL(package, items);
    ASSERT_EQ(1u, items.size());
    EXPECT_EQ(QStringLiteral("policies.cds"), items[0]->FileName());

    exec(QStringLiteral("delete from DB_POLICIES"));
    SaveGroupPolicy(m_dm->Database(), QStringLiteral("JOURNAL"), false, 2);
    ImportPolicies(m_dm->Database(), package);
    EXPECT_EQ(saved, rules());
    // The import is seen at once.
    EXPECT_FALSE(CheckGroupAccess(QStringLiteral("REF:ORGS"), 2));
    EXPECT_TRUE(CheckGroupAccess(QStringLiteral("JOURNAL"), 2));

    // A row that cannot be written (a rule of no key) leaves the rules as they were.
    TClientDataSet broken;
    {
        QBuffer cds;
        cds.open(QIODevice::ReadWrite);
        ASSERT_TRUE(ZipExtractFS(package, cds, QStringLiteral("policies.cds")));
        cds.seek(0);
        broken.LoadFromStream(cds);
    }
    broken.Open();
    broken.Append();
    broken.FieldByName(QStringLiteral("ID_DB_USERS_GROUPS"))->SetAsInteger(2);
    broken.FieldByName(QStringLiteral("ENABLED"))->SetAsInteger(0);
    broken.Post();
    const QString bad = folder(QStringLiteral("bad.zip"));
    {
        QBuffer cds;
        cds.open(QIODevice::ReadWrite);
        broken.SaveToStream(cds);
        cds.seek(0);
        ZipAddStream(bad, atZip, cds, QStringLiteral("policies.cds"));
    }
    SaveGroupPolicy(m_dm->Database(), QStringLiteral("JOURNAL"), false, 2);
    const QStringList before = rules();
    EXPECT_THROW(ImportPolicies(m_dm->Database(), bad), std::exception);
    EXPECT_EQ(before, rules());
    EXPECT_FALSE(CheckGroupAccess(QStringLiteral("JOURNAL"), 2));
}

TEST_F(PoliciesTest, PackagesThatCannotBeReadChangeNothing)
{
    SaveGroupPolicy(m_dm->Database(), QStringLiteral("REF"), false, 2);
    const QStringList before = rules();
    try {
        ImportPolicies(m_dm->Database(), folder(QStringLiteral("none.zip")));
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(QStringLiteral("Файл ") + folder(QStringLiteral("none.zip")) + QStringLiteral(" не найден."), e.message());
    }
    const QString other = folder(QStringLiteral("other.zip"));
    {
        QBuffer text;
        text.setData("not rules");
        text.open(QIODevice::ReadOnly);
        ZipAddStream(other, atZip, text, QStringLiteral("readme.txt"));
    }
    try {
        ImportPolicies(m_dm->Database(), other);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(QStringLiteral("Не найден файл policies.cds"), e.message());
    }
    const QString garbage = folder(QStringLiteral("garbage.zip"));
    {
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("PK\x03\x04 this is no archive");
    }
    EXPECT_THROW(ImportPolicies(m_dm->Database(), garbage), std::exception);
    EXPECT_EQ(before, rules());
}

TEST_F(PoliciesTest, AnEmptyPackageClearsTheRulesAndFolderImportDeletesThePackages)
{
    ExportPolicies(m_dm->Database(), folder(QStringLiteral("in/one")));
    SaveGroupPolicy(m_dm->Database(), QStringLiteral("REF"), false, 2);
    ASSERT_EQ(1, rules().size());
    ImportPoliciesFromDir(m_dm->Database(), folder(QStringLiteral("missing")) + u';' + folder(QStringLiteral("in")));
    EXPECT_TRUE(rules().isEmpty());
    EXPECT_FALSE(QFile::exists(folder(QStringLiteral("in/one/policies.zip"))));
}

TEST_F(PoliciesTest, ScriptsExportAndImport)
{
    SaveGroupPolicy(m_dm->Database(), QStringLiteral("REF"), false, 2);
    TfsScript s;
    s.AddRegisteredModules();
    s.Lines = QStringList{QStringLiteral("begin"),
                          QStringLiteral("  ExportPolicies('") + folder(QStringLiteral("s")) + QStringLiteral("');"),
                          QStringLiteral("end.")};
    ASSERT_TRUE(s.Compile()) << s.ErrorMsg.toStdString();
    s.Execute();
    EXPECT_TRUE(QFile::exists(folder(QStringLiteral("s/policies.zip"))));
    const auto* item = static_cast<TfsMethodItem*>(s.Find(QStringLiteral("ImportPoliciesFromDir")));
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(QStringLiteral("Ostrel"), item->Category);
}
