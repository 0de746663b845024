// Local-table helpers: copies into table files, the local SQL the system runs, locks with a
// time-out, sessions, index checks, level and language-driver changes, and the dBASE copy helpers.
#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "core/Variants.h"
#include "dbkit/kmBDE.h"
#include "dbkit/kmDBDbf.h"
#include "platform/dataset/ClientDataSet.h"
#include "services/NoticeHook.h"
#include "testkit/ScriptedQuestions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <memory>

namespace {

std::unique_ptr<TClientDataSet> Goods()
{
    auto cds = std::make_unique<TClientDataSet>();
    cds->FieldDefs().Add(QStringLiteral("ID"), ftAutoInc);
    cds->FieldDefs().Add(QStringLiteral("NAME"), ftWideString, 30);
    cds->FieldDefs().Add(QStringLiteral("QTY"), ftInteger);
    cds->FieldDefs().Add(QStringLiteral("BIG"), ftLargeint);
    cds->FieldDefs().Add(QStringLiteral("PRICE"), ftBCD, 2);
    cds->FieldDefs().Add(QStringLiteral("DT"), ftDateTime);
    cds->CreateDataSet();
    cds->AppendRecord({QVariant(), QStringLiteral("Аспирин"), 3, qlonglong(10), QVariant::fromValue(Currency::fromRaw(125000)),
                       QDateTime(QDate(2024, 1, 2), QTime(10, 11, 12))});
    cds->AppendRecord({QVariant(), QStringLiteral("Ноль"), 0, qlonglong(0), QVariant::fromValue(Currency()), QVariant()});
    cds->AppendRecord({QVariant(), QStringLiteral("Третий"), 7});
    return cds;
}

QString Message(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Exception& e) {
        return e.message();
    }
    return QString();
}

struct NoticeCatcher
{
    QStringList notices;

private:
    const TScopedSetting<NoticeFunc> m_hook{SetNoticeFunc, [this](const QString& msg, const QString& header, int, int) {
        notices << header + QLatin1Char('|') + msg;
    }};
};

} // namespace

TEST(kmBDE, TableCopyMakesTheTypeOfTheExtension)
{
    QTemporaryDir dir;
    auto cds = Goods();

    const QString dbfName = dir.filePath(QStringLiteral("out.DBF"));
    TableCopyD(dbfName, cds.get(), false, QStringLiteral("N"), false);
    TTable dbf;
    dbf.SetTableName(dbfName);
    dbf.Open();
    EXPECT_EQ(dbf.FileType(), ttDBase);
    EXPECT_EQ(dbf.Fields(0)->FieldName(), QStringLiteral("N"));
    QList<int> numbers;
    for (dbf.First(); !dbf.Eof(); dbf.Next())
        numbers << dbf.Fields(0)->AsInteger();
    EXPECT_EQ(numbers, (QList<int>{1, 2, 3}));
    dbf.First();
    EXPECT_EQ(dbf.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Аспирин"));
    EXPECT_EQ(dbf.FieldByName(QStringLiteral("PRICE"))->AsFloat(), 12.5);
    dbf.Close();

    // No extension: a Paradox table of level 7 whose name gets ".DB"; zeros left empty.
    const QString pxName = dir.filePath(QStringLiteral("packet"));
    TableCopyD(pxName, cds.get(), true, QStringLiteral("KEY"), false);
    TTable px;
    px.SetTableName(pxName + QStringLiteral(".DB"));
    ASSERT_TRUE(QFile::exists(pxName + QStringLiteral(".DB")));
    px.Open();
    EXPECT_EQ(px.FileType(), ttParadox);
    EXPECT_EQ(px.TableLevel(), 7);
    EXPECT_EQ(px.Fields(0)->DataType(), ftAutoInc);
    EXPECT_EQ(px.FieldByName(QStringLiteral("BIG"))->AsLargeInt(), 10);
    EXPECT_EQ(px.FieldByName(QStringLiteral("DT"))->AsDateTime(), QDateTime(QDate(2024, 1, 2), QTime(10, 11, 12)));
    px.Next();
    EXPECT_EQ(px.Fields(0)->AsInteger(), 2);
    EXPECT_TRUE(px.FieldByName(QStringLiteral("QTY"))->IsNull());
    EXPECT_TRUE(px.FieldByName(QStringLiteral("PRICE"))->IsNull());
    px.Close();

    EXPECT_EQ(Message([&] { TableCopyD(dir.filePath(QStringLiteral("x.XLS")), cds.get(), false, QString(), false); }),
              QStringLiteral("Ошибка в TableCopy: Не знаю способов сохранить в таблице указанного формата: .XLS"));
}

TEST(kmBDE, LocalSqlOfTheExportRunsOnATableOfAnIndependentWriter)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::copy(QStringLiteral(OST_TEST_DATA_DIR "/agents.dbf"), dir.filePath(QStringLiteral("agents.dbf"))));
    QFile::setPermissions(dir.filePath(QStringLiteral("agents.dbf")), QFile::ReadOwner | QFile::WriteOwner);
    TSession::AddStandardAlias(QStringLiteral("dbkassa"), dir.path());
    // The table is a dBASE file named without its extension in the query.
    const QString sql = QStringLiteral("select smallname from \"agents.dbf\" where id = :id");
    EXPECT_EQ(BDEQueryValue(sql, {2}, QStringLiteral("dbkassa")).toString(), QStringLiteral("Склад"));
    EXPECT_EQ(BDEQueryValue(sql, {1, 99}, QStringLiteral("dbkassa")).toString(), QStringLiteral("Аптека №1"));
    EXPECT_TRUE(VarIsNull(BDEQueryValue(sql, {3}, QStringLiteral("dbkassa"))));    // null field
    EXPECT_TRUE(VarIsNull(BDEQueryValue(sql, {42}, QStringLiteral("dbkassa"))));   // no row
    EXPECT_TRUE(VarIsNull(BDEQueryValue(sql, {}, QStringLiteral("dbkassa"))));     // parameter left null
    EXPECT_TRUE(BDEQueryValues(sql, {42}, QStringLiteral("dbkassa")).isEmpty());

    // The same statement as the export writes it, on the Paradox table of the workstation.
    {
        TTable agents;
        agents.SetDatabaseName(QStringLiteral("dbkassa"));
        agents.SetTableName(QStringLiteral("agents"));
        agents.FieldDefs().Add(QStringLiteral("id"), ftInteger);
        agents.FieldDefs().Add(QStringLiteral("smallname"), ftString, 30);
        agents.CreateTable();
        agents.Open();
        agents.AppendRecord({5, QStringLiteral("Точка 5")});
        agents.Close();
    }
    EXPECT_EQ(BDEQueryValue(QStringLiteral("select smallname from agents where id = :id"), {5}, QStringLiteral("dbkassa")).toString(),
              QStringLiteral("Точка 5"));

    const QVariant all = BDEQueryValues2D(QStringLiteral("select ID, SMALLNAME, NAME from \"agents.dbf\" where id = 1"), {},
                                          QStringLiteral("dbkassa"));
    ASSERT_EQ(all.toList().size(), 3);
    EXPECT_EQ(all.toList()[2].toList().size(), 1);
    EXPECT_EQ(BDEQueryValuesRows(QStringLiteral("select * from \"agents.dbf\""), {}, QStringLiteral("dbkassa")).size(), 3);
    TClientDataSet cds;
    BDEReadQuery(&cds, QStringLiteral("select * from \"agents.dbf\""), {}, QStringLiteral("dbkassa"));
    EXPECT_EQ(cds.RecordCount(), 3);
    EXPECT_FALSE(Message([&] { BDEExecSQL(QStringLiteral("update agents set id = 1"), {}, QStringLiteral("dbkassa")); }).isEmpty());
    EXPECT_TRUE(Message([&] { BDEQueryValue(sql, {2}, QStringLiteral("nosuchalias_or_folder")); }).contains(QStringLiteral("не найдена")));
    TSession::DeleteAlias(QStringLiteral("dbkassa"));
}

// The local SQL the system runs, each on a fixture table:
//   "select smallname from agents where id = :id"        the accounting export, database "dbkassa"
//   "delete from '<table>'" (quotes doubled)              copying a dataset into a table that is
//                                                         emptied first (BDEExecSQL database, SQL)
//   select of columns or *, where "col = :p" / literals,  user scripts: BDEQueryValue(s), ...Rows,
//   and "delete from t where ..." with and without        ...2D, BDEReadQuery, BDEBatchMoveToTMPSQL,
//   parameters                                            BDEExecSQL
struct LocalSqlCase
{
    const char* sql;
    QVariantList params;
    QVariantList firstColumn;   // of the table's records after the statement, or of the result
};

class LocalSql : public ::testing::TestWithParam<LocalSqlCase> {};

TEST_P(LocalSql, StatementsOfTheSystemRunOnFixtureTables)
{
    const LocalSqlCase c = GetParam();
    for (const QString& ext : {QStringLiteral(".db"), QStringLiteral(".dbf")}) {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("o'rgs") + ext);
        {
            TTable t;
            t.SetTableName(file);
            t.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
            t.FieldDefs().Add(QStringLiteral("SMALLNAME"), ftString, 30);
            t.FieldDefs().Add(QStringLiteral("KIND"), ftString, 5);
            t.CreateTable();
            t.Open();
            t.AppendRecord({1, QStringLiteral("Аптека №1"), QStringLiteral("A")});
            t.AppendRecord({2, QStringLiteral("Склад"), QStringLiteral("S")});
            t.AppendRecord({3, QVariant(), QStringLiteral("A")});
            t.Close();
        }
        TSession::AddStandardAlias(QStringLiteral("locsql"), dir.path());
        const QString sql = QString::fromUtf8(c.sql).replace(QStringLiteral("%T"), QStringLiteral("'o''rgs") + ext + QLatin1Char('\''));
        QVariantList got;
        if (sql.startsWith(QLatin1String("delete"), Qt::CaseInsensitive)) {
            BDEExecSQL(sql, c.params, QStringLiteral("locsql"));
            TTable t;
            t.SetTableName(file);
            t.Open();
            for (; !t.Eof(); t.Next())
                got << t.Fields(0)->AsVariant();
        } else {
            got = BDEQueryValuesRows(sql, c.params, QStringLiteral("locsql"));
        }
        QStringList gotText;
        for (const QVariant& v : got)
            gotText << (VarIsNull(v) ? QStringLiteral("null") : v.toString());
        QStringList wantText;
        for (const QVariant& v : c.firstColumn)
            wantText << (VarIsNull(v) ? QStringLiteral("null") : v.toString());
        EXPECT_EQ(gotText, wantText) << sql.toStdString();
        TSession::DeleteAlias(QStringLiteral("locsql"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    kmBDE, LocalSql,
    ::testing::Values(LocalSqlCase{"select smallname from %T where id = :id", {2}, {QStringLiteral("Склад")}},
                      LocalSqlCase{"select smallname from %T where id = :id", {3}, {VarNull()}},
                      LocalSqlCase{"select smallname from %T where id = :id", {42}, {}},
                      LocalSqlCase{"select * from %T", {}, {1, 2, 3}},
                      LocalSqlCase{"select a.ID, a.KIND from %T a where a.KIND = 'A'", {}, {1, 3}},
                      LocalSqlCase{"select ID from %T where KIND = :k and ID = :id", {QStringLiteral("A"), 3, 99}, {3}},
                      LocalSqlCase{"select ID from %T where KIND = :k and ID = :id", {QStringLiteral("A")}, {}},
                      LocalSqlCase{"delete from %T", {}, {}},
                      LocalSqlCase{"delete from %T where KIND = 'A'", {}, {2}},
                      LocalSqlCase{"delete from %T where id = :id", {2}, {1, 3}},
                      LocalSqlCase{"DELETE FROM %T WHERE ID = 7", {}, {1, 2, 3}}));

TEST(kmBDE, LocalSqlDeleteAndBatchMove)
{
    QTemporaryDir dir;
    TSession::AddStandardAlias(QStringLiteral("locsql"), dir.path());
    TTable t;
    t.SetDatabaseName(QStringLiteral("locsql"));
    t.SetTableName(QStringLiteral("goods"));
    t.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    t.FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
    t.CreateTable();
    t.Open();
    for (int i = 1; i <= 5; ++i)
        t.AppendRecord({i, QStringLiteral("Товар %1").arg(i)});
    t.Close();

    // The two-argument form empties a table named in single quotes.
    TTable other;
    other.SetDatabaseName(QStringLiteral("locsql"));
    other.SetTableName(QStringLiteral("goods"));
    other.Open();
    other.LockTable(ltWriteLock);
    // Another holder of the write lock: refused, nothing removed.
    EXPECT_TRUE(Message([&] { BDEExecSQL(QStringLiteral("locsql"), QStringLiteral("delete from 'goods'")); })
                    .contains(QStringLiteral("заблокирована")));
    other.UnlockTable(ltWriteLock);
    other.Refresh();
    EXPECT_EQ(other.RecordCount(), 5);
    other.Close();

    // A select copied into a new temporary table.
    const QString copy = BDEBatchMoveToTMPSQL(QStringLiteral("locsql"), QStringLiteral("select NAME from goods where ID = 3"));
    EXPECT_TRUE(QFileInfo(copy).fileName().startsWith(QStringLiteral("km_"))) << copy.toStdString();
    {
        TTable c;
        c.SetTableName(copy);
        c.Open();
        ASSERT_EQ(c.FieldCount(), 1);
        ASSERT_EQ(c.RecordCount(), 1);
        EXPECT_EQ(c.Fields(0)->AsString(), QStringLiteral("Товар 3"));
        c.Close();
        c.DeleteTable();
    }
    EXPECT_EQ(BDEQueryValuesRows(QStringLiteral("select * from goods"), {}, QStringLiteral("locsql")).size(), 5);

    BDEExecSQL(QStringLiteral("locsql"), QStringLiteral("delete from 'goods'"));
    EXPECT_EQ(BDEQueryValuesRows(QStringLiteral("select * from goods"), {}, QStringLiteral("locsql")).size(), 0);
    // Statements local SQL does not run are refused by name.
    EXPECT_TRUE(Message([&] { BDEExecSQL(QStringLiteral("select * from goods"), {}, QStringLiteral("locsql")); })
                    .startsWith(QStringLiteral("Локальный SQL не выполняет этот оператор")));
    EXPECT_TRUE(Message([&] { BDEQueryValue(QStringLiteral("delete from goods"), {}, QStringLiteral("locsql")); })
                    .contains(QStringLiteral("не возвращает записей")));
    TSession::DeleteAlias(QStringLiteral("locsql"));
}

TEST(kmBDE, LockWaitsForTheOtherHolderAndAsksWhetherToRetry)
{
    QTemporaryDir dir;
    TTable other;
    other.SetTableName(dir.filePath(QStringLiteral("shared.db")));
    other.FieldDefs().Add(QStringLiteral("A"), ftInteger);
    other.CreateTable();
    other.Open();
    other.LockTable(ltWriteLock);

    TTable t;
    t.SetTableName(dir.filePath(QStringLiteral("shared.db")));
    TScriptedQuestions answers{{1, 2}};   // retry once, then give up
    EXPECT_FALSE(BDELockTable(&t, 0, true));
    const QStringList questions = answers.Asked();
    ASSERT_EQ(questions.size(), 2);
    EXPECT_TRUE(questions[0].startsWith(QStringLiteral("Не могу заблокировать таблицу  -"))) << questions[0].toStdString();
    EXPECT_TRUE(questions[0].contains(QStringLiteral("\rПовторить?\rСообщение: Таблица"))) << questions[0].toStdString();
    EXPECT_TRUE(t.findChildren<TLockingTagClass*>().isEmpty());

    other.UnlockTable(ltWriteLock);
    EXPECT_TRUE(BDELockTable(&t, 1, false));
    EXPECT_EQ(t.findChildren<TLockedTagClass*>().size(), 1);
    EXPECT_TRUE(BDELockTable(&t, 0, false));   // already held: at once
    EXPECT_TRUE(other.LockedByOther());
    BDEUnlockTable(&t);
    EXPECT_EQ(t.WriteLockCount(), 0);
    EXPECT_TRUE(t.findChildren<TLockedTagClass*>().isEmpty());
    EXPECT_FALSE(other.LockedByOther());

    NoticeCatcher notices;
    t.Close();
    BDEUnlockTable(&t);
    EXPECT_EQ(notices.notices, QStringList{QStringLiteral("Ошибка при разблокировке таблицы|Таблица не открыта.")});
}

TEST(kmBDE, SessionsGetUniqueNamesAndPrivateFolders)
{
    QTemporaryDir dir;
    auto* session = new TSession();
    session->SetSessionName(QStringLiteral("Default"));
    CheckUniqueSessionName(session, dir.path());
    EXPECT_TRUE(session->SessionName().startsWith(QStringLiteral("SU")));
    const QString priv = session->PrivateDir();
    EXPECT_TRUE(priv.startsWith(QDir(dir.path()).filePath(QStringLiteral("DBLOCK/")))) << priv.toStdString();
    session->Open();
    EXPECT_TRUE(QFileInfo(priv).isDir());
    EXPECT_EQ(SessionPrivateDir(), priv);
    const QString temp = GetTempTableName(QString(), QString(), QStringLiteral("DBF"));
    EXPECT_TRUE(temp.startsWith(priv + QStringLiteral("km_"))) << temp.toStdString();
    EXPECT_TRUE(temp.endsWith(QStringLiteral(".DBF")));
    EXPECT_FALSE(QFile::exists(temp));
    CheckUniqueSessionName(session, priv);   // names its own folder: kept
    EXPECT_EQ(session->PrivateDir(), priv);
    delete session;
    EXPECT_FALSE(QFileInfo(priv).exists());
}

TEST(kmBDE, IndexChecksLevelsAndLanguageDrivers)
{
    QTemporaryDir dir;
    TTable t;
    t.SetTableName(dir.filePath(QStringLiteral("goods.dbf")));
    t.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    t.FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
    t.CreateTable();
    t.Open();
    t.AppendRecord({1, QStringLiteral("Ёж")});
    t.Close();

    BDECheckPrimaryIndex(&t, QStringLiteral("id"));
    ASSERT_EQ(t.IndexDefs().size(), 1u);
    EXPECT_EQ(t.IndexDefs()[0].Name, QStringLiteral("IXPRIMARY"));
    BDECheckIndex(&t, QStringLiteral("NAME"), nullptr, true);
    BDECheckIndex(&t, QStringLiteral("NAME"), nullptr, true);
    ASSERT_EQ(t.IndexDefs().size(), 2u);
    EXPECT_TRUE(t.IndexDefs()[1].Options & ixCaseInsensitive);
    EXPECT_FALSE(t.Active());

    SetTableLangDriver(&t, QStringLiteral("db866ru0"));
    QFile f(dir.filePath(QStringLiteral("goods.dbf")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(quint8(f.read(30)[29]), 0x26);
    f.close();
    t.Open();
    EXPECT_EQ(t.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Ёж"));
    ChangeLevel(&t, 7);
    EXPECT_EQ(t.TableLevel(), 7);
    EXPECT_TRUE(t.Active());
    EXPECT_EQ(t.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Ёж"));
    t.Close();

    EXPECT_EQ(Message([&] { ChangeLevel1(dir.filePath(QStringLiteral("missing.db")), 7); }),
              QStringLiteral("Ошибка при смене Level!\rНе указана база данных для файла!"));
    EXPECT_FALSE(GetLangDrivers().empty());
    EXPECT_GE(GetBDEVersion(), 500);
}

TEST(kmBDE, RoundSQLtoText)
{
    EXPECT_EQ(RoundSQLto(QStringLiteral("PRICE"), 0, rpNearest),
              QStringLiteral("(cast((PRICE)*1.0 as integer) + cast(cast(((PRICE)*1.0)-cast((PRICE)*1.0 as integer) + 0.499999999  as integer)as float))*1.0"));
    EXPECT_EQ(RoundSQLto(QStringLiteral("X"), -2, rpTruncate),
              QStringLiteral("(cast((X)*100.000 as integer) + cast(cast(((X)*100.000)-cast((X)*100.000 as integer) as integer)as float))*0.010"));
}

TEST(kmDBDbf, ReadDataSetToDBFMakesATemporaryTableAndDeleteDBFRemovesIt)
{
    auto cds = Goods();
    TDbf dbf;
    ReadDataSetToDBF(&dbf, cds.get(), true, {QStringLiteral("EXTRA"), QStringLiteral("FLAG")}, {10}, {},
                     {ftString, ftBoolean});
    const QString file = GetDBFFileName(&dbf);
    EXPECT_TRUE(QFileInfo(file).fileName().startsWith(QStringLiteral("OSTTEMP")));
    EXPECT_TRUE(file.endsWith(QStringLiteral(".DBF")));
    EXPECT_TRUE(QFile::exists(file));
    ASSERT_TRUE(dbf.Active());
    EXPECT_EQ(dbf.TableLevel(), 7);
    EXPECT_EQ(dbf.RecordCount(), 3);
    EXPECT_EQ(dbf.RecNo(), 1);
    EXPECT_EQ(dbf.FieldByName(QStringLiteral("ID"))->DataType(), ftLargeint);
    EXPECT_EQ(dbf.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Аспирин"));
    EXPECT_DOUBLE_EQ(dbf.FieldByName(QStringLiteral("PRICE"))->AsFloat(), 12.5);
    EXPECT_TRUE(dbf.FieldByName(QStringLiteral("EXTRA"))->IsNull());
    EXPECT_EQ(dbf.FieldByName(QStringLiteral("FLAG"))->DataType(), ftBoolean);
    EXPECT_FALSE(dbf.Exclusive());

    EXPECT_TRUE(DeleteDBF(&dbf));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_FALSE(DeleteDBF(&dbf)) << "no file left to delete";
    EXPECT_FALSE(dbf.Active());
    EXPECT_EQ(dbf.FieldCount(), 0);
    EXPECT_EQ(Message([&] { ReadDataSetToDBF(&dbf, cds.get(), true, {QStringLiteral("X")}); }),
              QStringLiteral("В списке типов полей должен быть хотя бы один элемент"));
}
