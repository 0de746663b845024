/*
 * Checks that bad-series records from two outside Firebird databases, Farmnet and MedZakaz, are
 * read into one common set of dataset fields. The suite shares one server; a test creates a
 * database from SQL statements, stores its connection settings in the program's ini, and then
 * reads through FarmnetSource() or MedZakazSource(). setSource() therefore has to run before those
 * getters. Refused, stopped and unconfigured reads are checked by their messages, while the
 * producer split and the database name are tested without a server.
 */
#include "registers/BadSeriesSources.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "dbkit/kmFib.h"
#include "platform/dataset/ClientDataSet.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "registers/tests/BadSeriesImportFixture.h"
#include "testkit/FirebirdServer.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The producer text is cut at the first slash only: "A/B/C" gives producer "A" and country "B/C",
// and a trailing slash gives an empty country. The database name carries "/port" only when a port
// is set.
TEST(BadSeriesSources, ProducerSplitAndDatabaseName)
{
    struct
    {
        const char* Text;
        const char* Producer;
        const char* Country;
    } cases[] = {
        {"Байер/Германия", "Байер", "Германия"}, {"Фарм", "Фарм", ""}, {"Фарм/", "Фарм", ""},
        {"A/B/C", "A", "B/C"},                   {"", "", ""},
    };
    for (const auto& c : cases) {
        const TBadSeriesProducer p = SplitBadSeriesProducer(QString::fromUtf8(c.Text));
        EXPECT_EQ(p.Producer, QString::fromUtf8(c.Producer)) << c.Text;
        EXPECT_EQ(p.Country, QString::fromUtf8(c.Country)) << c.Text;
    }
    EXPECT_EQ(BadSeriesSourceDatabaseName({QStringLiteral("srv"), QString(), QStringLiteral("/db/fn.fdb")}),
              QStringLiteral("srv:/db/fn.fdb"));
    EXPECT_EQ(BadSeriesSourceDatabaseName({QStringLiteral("srv"), QStringLiteral("3051"), QStringLiteral("/db/fn.fdb")}),
              QStringLiteral("srv/3051:/db/fn.fdb"));
}

// Fixture databases of the two outside systems on a Firebird server of the test.
class BadSeriesSourcesTest : public ::testing::Test
{
protected:
    // One server serves all tests of the suite, so the database files they create need different
    // names.
    static void SetUpTestSuite() { s_server = new FirebirdServer; }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }
    // Drops the settings object after each test, while appFolder still exists, so the next test
    // does not inherit this one's sources.
    void TearDown() override { FreeAppIniFile(); }

    // A database of the server with the statements run in it.
    static QString makeDatabase(const QString& File, const QStringList& Statements)
    {
        std::unique_ptr<TFbDatabase> db = s_server->sysdbaDatabase(File);
        // Set before the database is created, because the statements carry Cyrillic text.
        db->setCharSet(QStringLiteral("UTF8"));
        db->createDatabase();
        // Statements run one by one in list order, so a table has to be created before the rows
        // that go into it.
        for (const QString& sql : Statements)
            FibExecSQL(sql, {}, db.get());
        db->disconnect();
        // The full path on the server is what the tests then store as the alias.
        return s_server->dataFolder() + u'/' + File;
    }
    // The sections' settings as the user keeps them; the password enciphered.
    void setSource(bool Farmnet, const QString& Alias)
    {
        TAppIniFile& ini = AppIniFile();
        // Both systems use the same test server; only the group of settings written differs, and
        // the port is the one this server listens on.
        const QString port = QString::number(s_server->port());
        if (Farmnet) {
            ini.SetFarmnetServer(QStringLiteral("127.0.0.1"));
            ini.SetFarmnetPort(port);
            ini.SetFarmnetAlias(Alias);
            ini.SetFarmnetPassword(FirebirdServer::sysdbaPassword());
        } else {
            ini.SetMedZakazServer(QStringLiteral("127.0.0.1"));
            ini.SetMedZakazPort(port);
            ini.SetMedZakazAlias(Alias);
            ini.SetMedZakazPassword(FirebirdServer::sysdbaPassword());
        }
    }
    static QString text(TClientDataSet& T, const char* Field) { return T.FieldByName(QLatin1String(Field))->AsString(); }

    static FirebirdServer* s_server;
    // Must stay declared before exeName, whose initialiser uses this path. Members are destroyed
    // in reverse order, so the folder also outlives the setting that points into it.
    QTemporaryDir appFolder;
    const TScopedSetting<QString> exeName{SetAppExeFileName, appFolder.path() + QStringLiteral("/ostprice")};
};

// Stays null until SetUpTestSuite creates the server.
FirebirdServer* BadSeriesSourcesTest::s_server = nullptr;

TEST_F(BadSeriesSourcesTest, FarmnetBothSchemasFillTheSameFields)
{
    // The part both schemas share: one registry row that joins drug, form and fabr, and that brak
    // refers to by regid.
    const QStringList common = {
        QStringLiteral("create table registry (regid integer, drugid integer, formid integer, fabrid integer)"),
        QStringLiteral("insert into registry values (1, 1, 1, 1)"),
    };
    // In this schema the lookup tables call their text "name", and brak has letter_num,
    // letter_date, serial, sign and inser_date.
    const QString newer = makeDatabase(
        QStringLiteral("fn_new.fdb"),
        common + QStringList{
                     QStringLiteral("create table drug (drugid integer, name varchar(100))"),
                     QStringLiteral("create table form (formid integer, name varchar(100))"),
                     QStringLiteral("create table fabr (fabrid integer, name varchar(100))"),
                     QStringLiteral("create table brak (brakid integer, regid integer, letter_num varchar(50), "
                                    "letter_date date, serial varchar(50), sign varchar(50), sign_add varchar(50), "
                                    "comments varchar(100), inser_date date, department varchar(50))"),
                     QStringLiteral("insert into drug values (1, 'Аспирин')"),
                     QStringLiteral("insert into form values (1, 'таб.')"),
                     QStringLiteral("insert into fabr values (1, 'Байер/Германия')"),
                     QStringLiteral("insert into brak values (7, 1, 'П-1', '2023-01-10', 'A1', 'Брак', 'Изъятие', "
                                    "'Примечание', null, 'Отдел')"),
                 });
    // Here each lookup column is named after its table, and brak has letter, data, seria, sign_
    // and insertdate. The values are the same and the inserts are positional, so the column order
    // must match the other schema for one set of expectations to fit both.
    const QString older = makeDatabase(
        QStringLiteral("fn_old.fdb"),
        common + QStringList{
                     QStringLiteral("create table drug (drugid integer, drug varchar(100))"),
                     QStringLiteral("create table form (formid integer, form varchar(100))"),
                     QStringLiteral("create table fabr (fabrid integer, fabr varchar(100))"),
                     QStringLiteral("create table brak (brakid integer, regid integer, letter varchar(50), data date, "
                                    "seria varchar(50), sign_ varchar(50), sign_add varchar(50), comments varchar(100), "
                                    "insertdate date, department varchar(50))"),
                     QStringLiteral("insert into drug values (1, 'Аспирин')"),
                     QStringLiteral("insert into form values (1, 'таб.')"),
                     QStringLiteral("insert into fabr values (1, 'Байер/Германия')"),
                     QStringLiteral("insert into brak values (7, 1, 'П-1', '2023-01-10', 'A1', 'Брак', 'Изъятие', "
                                    "'Примечание', null, 'Отдел')"),
                 });
    for (const QString& alias : {newer, older}) {
        // Adds the database path to a failure message, which tells which of the two schemas broke.
        SCOPED_TRACE(alias.toStdString());
        setSource(true, alias);
        TClientDataSet table;
        ReadBadSeriesFromFarmnet(&table, FarmnetSource(), nullptr);
        // The field checks below need a current row, so the test ends here if the count is wrong.
        ASSERT_EQ(table.RecordCount(), 1);
        table.First();
        // The code is a prefix for the system plus the source row's own id: brakid 7 becomes FN7.
        EXPECT_EQ(text(table, "CODE"), QStringLiteral("FN7"));
        EXPECT_EQ(text(table, "NAME"), QStringLiteral("Аспирин"));
        EXPECT_EQ(text(table, "FORM"), QStringLiteral("таб."));
        // "Байер/Германия" from fabr arrives already split into producer and country.
        EXPECT_EQ(text(table, "PRODUCERNAME"), QStringLiteral("Байер"));
        EXPECT_EQ(text(table, "COUNTRYNAME"), QStringLiteral("Германия"));
        EXPECT_EQ(text(table, "SERIA"), QStringLiteral("A1"));
        EXPECT_EQ(text(table, "MESS"), QStringLiteral("П-1"));
        // The order differs from the table's columns: sign_add comes first, then sign, then
        // comments, joined by " / ".
        EXPECT_EQ(text(table, "PARAMNAME"), QStringLiteral("Изъятие / Брак / Примечание"));
        EXPECT_EQ(table.FieldByName(QStringLiteral("DATELETTER"))->AsDateTime().date(), QDate(2023, 1, 10));
        // A missing date has to stay null instead of turning into some default date.
        EXPECT_TRUE(table.FieldByName(QStringLiteral("BREAKDATE"))->IsNull());
    }
    // The password is kept enciphered, never as typed.
    AppIniFile().UpdateFile();
    const QByteArray settings = [&] {
        QFile f(AppIniFile().FileName());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    EXPECT_FALSE(settings.contains(FirebirdServer::sysdbaPassword().toUtf8()));
}

TEST_F(BadSeriesSourcesTest, MedZakazAndItsRefusals)
{
    const QString alias = makeDatabase(
        QStringLiteral("mz.fdb"),
        {QStringLiteral("create table tbl_brak (id integer, trade_name varchar(100), fabr_name varchar(100), series "
                        "varchar(50), begin_doc_name varchar(50), begin_doc_date date, foundation varchar(100), "
                        "drug_action varchar(100))"),
         QStringLiteral("insert into tbl_brak values (2, 'Анальгин', 'Фарм', 'B2', 'Л-2', null, 'Брак', 'Изъять')"),
         QStringLiteral("insert into tbl_brak values (1, 'Цитрамон', 'Завод/Россия', 'C1, C2', 'Л-1', '2022-05-04', "
                        "'Фальсификат', 'Уничтожить')")});
    setSource(false, alias);
    TClientDataSet table;
    ReadBadSeriesFromMedZakaz(&table, MedZakazSource(), nullptr);
    ASSERT_EQ(table.RecordCount(), 2);
    table.First();
    // The row with id 2 was inserted first, yet id 1 is read first, so the records come ordered by
    // id.
    EXPECT_EQ(text(table, "CODE"), QStringLiteral("MZ1"));
    // A list of series stays in one field of one record; the reader does not split it.
    EXPECT_EQ(text(table, "SERIA"), QStringLiteral("C1, C2"));
    EXPECT_EQ(text(table, "COUNTRYNAME"), QStringLiteral("Россия"));
    // Built from foundation and drug_action, in that order.
    EXPECT_EQ(text(table, "PARAMNAME"), QStringLiteral("Фальсификат / Уничтожить"));
    EXPECT_EQ(table.FieldByName(QStringLiteral("DATELETTER"))->AsDateTime().date(), QDate(2022, 5, 4));
    table.Next();
    // Without a slash the whole text is the producer and the country stays empty.
    EXPECT_EQ(text(table, "PRODUCERNAME"), QStringLiteral("Фарм"));
    EXPECT_EQ(text(table, "COUNTRYNAME"), QString());
    EXPECT_TRUE(table.FieldByName(QStringLiteral("DATELETTER"))->IsNull());

    // Turns the outcome of a call into text: the message of a thrown Exception, or a fixed marker
    // when nothing was thrown. Other exception types pass through and fail the test.
    const auto message = [&](const std::function<void()>& Body) {
        try {
            Body();
        } catch (const Exception& e) {
            return e.message();
        }
        return QStringLiteral("(no error)");
    };
    // A stop keeps the rows appended so far.
    TStopAfterFirstRow stop;
    EXPECT_EQ(message([&] { ReadBadSeriesFromMedZakaz(&table, MedZakazSource(), &stop); }),
              QStringLiteral("Операция остановлена пользователем"));
    // The table held two records from the read above. A count of one shows that a new read starts
    // from an empty table and that the row added before the stop is kept.
    EXPECT_EQ(table.RecordCount(), 1);

    TBadSeriesDBSource wrong = MedZakazSource();
    // Only the password differs from the working source. The wording of the refusal is not fixed
    // here, just that there is one.
    wrong.Password = QStringLiteral("wrong");
    EXPECT_NE(message([&] { ReadBadSeriesFromMedZakaz(&table, wrong, nullptr); }), QStringLiteral("(no error)"));
    // An empty source is refused with a message that names the system; the second line of advice
    // differs between the two systems.
    EXPECT_EQ(message([&] { ReadBadSeriesFromMedZakaz(&table, {}, nullptr); }),
              QStringLiteral("Не указана рабочая база системы МедЗаказ\rОбратитесь в техподдержку"));
    EXPECT_EQ(message([&] { ReadBadSeriesFromFarmnet(&table, {}, nullptr); }),
              QStringLiteral("Не указана рабочая база системы Farmnet\rСмотрите настройки программы"));
}

} // namespace
