/*
 * Checks the load of rejected series from the regulator's search, from the pure text rules up to
 * the rows in the database. The first test needs no server; the others fill workbook, start a load
 * and then compare the address that reached the test server or what the load left behind.
 * Depending on the entry point called, the rows go to a client table or into the database, there
 * with or without a dialog. The ini file carries the host, and the dialog's date from one run to
 * the next.
 */
#include "registers/BadSeriesWeb.h"

#include "platform/dataset/ClientDataSet.h"
#include "registers/tests/BadSeriesWebStandIn.h"
#include "testkit/ModalAnswers.h"

#include <QDateEdit>

namespace {

TEST(BadSeriesWebRules, SeriesLettersAndAddress)
{
    // Each pair is a raw item and the series expected from it: prefixes such as «АН.» and «№» go,
    // the text from «от» or «изг» on is cut, and letters become upper-case. Thus « ан. a123 »
    // gives A123 and «АН.№ G4 от 1.1.22», with both prefixes and a date, gives G4.
    struct
    {
        const char* Item;
        const char* Seria;
    } series[] = {
        {" ан. a123 ", "A123"},           {"АНАЛИЗ  B-7", "B-7"},          {"c55 от 01.02.2023", "C55"},
        {"D1 изг. 2022", "D1"},           {"E2 ИЗГ 05.2022", "E2"},        {"№ F3", "F3"},
        {"АН.№ G4 от 1.1.22", "G4"},      {"H5", "H5"},
    };
    for (const auto& c : series)
        EXPECT_EQ(NormalizeBadSeriesWebSeria(QString::fromUtf8(c.Item)), QString::fromUtf8(c.Seria)) << c.Item;

    const TBadSeriesWebLetter dated = SplitBadSeriesWebLetter(QStringLiteral("  № 01И-123/23 от 15.03.2023"));
    EXPECT_EQ(dated.Number, QStringLiteral("01И-123/23"));
    EXPECT_EQ(dated.Date, QDate(2023, 3, 15));
    // Without an «от» and a date at its end the whole text is the number, and the date stays
    // invalid.
    const TBadSeriesWebLetter plain = SplitBadSeriesWebLetter(QStringLiteral("Письмо без даты"));
    EXPECT_EQ(plain.Number, QStringLiteral("Письмо без даты"));
    EXPECT_FALSE(plain.Date.isValid());

    // The letter holds a Cyrillic letter, a space and an ampersand, so unescaped text would break
    // the query: they become %D0%98, %20 and %26.
    TBadSeriesWebCriteria criteria;
    criteria.Letter = QStringLiteral("01И-1 &x");
    criteria.DateFrom = QDate(2024, 1, 2);
    criteria.Name = QStringLiteral("Аспирин");
    criteria.Producer = QStringLiteral("Байер");
    const QString url = BadSeriesWebUrl(QStringLiteral("host.example"), criteria);
    // A start date is followed directly by tn: no let_to is sent with it.
    EXPECT_TRUE(url.startsWith(QStringLiteral("https://host.example/services/lssearch?&let_num=01%D0%98-1%20%26x"
                                              "&let_from=02.01.2024&tn=")))
        << url.toStdString();
    EXPECT_TRUE(url.endsWith(QStringLiteral("&xls=1")));
    // Producer and country have no keys of the search: they are not sent.
    EXPECT_EQ(url.count(QStringLiteral("&tn=")), 1);
}

TEST_F(BadSeriesWebTest, AnswerWorkbookBecomesOneRowPerSeries)
{
    workbook = MakeAnswerWorkbook(appFolder.path(), true);
    ASSERT_FALSE(workbook.isEmpty());
    TClientDataSet table;
    LoadBadSeriesFileFromRZND(&table, false, {});

    // Without criteria only the period's end (today) is sent.
    ASSERT_EQ(requests().size(), 1);
    EXPECT_EQ(requests().first(), QStringLiteral("/services/lssearch?&let_to=")
                                      + QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))
                                      + QStringLiteral("&xls=1"));
    ASSERT_TRUE(table.Active());
    // The first data row's cell gives A123 and B456, the second gives C789: 2 rows become 3.
    ASSERT_EQ(table.RecordCount(), 3);
    struct
    {
        const char* Seria;
        int Duplicate; // 0: empty
        const char* Mess;
        QDate Date;
        const char* Param;
    } expected[] = {
        {"A123", 1, "01И-123/23", QDate(2023, 3, 15), "Брак / Изъятие"},
        {"B456", 1, "01И-123/23", QDate(2023, 3, 15), "Брак / Изъятие"},
        {"C789", 0, "Письмо без даты", QDate(), "Фальсификат"},
    };
    table.First();
    for (const auto& e : expected) {
        SCOPED_TRACE(e.Seria);
        EXPECT_EQ(table.FieldByName(QStringLiteral("SERIA"))->AsString(), QString::fromUtf8(e.Seria));
        // Only null or not is compared. A series that shares its cell with another one is marked,
        // a single one is left empty.
        EXPECT_EQ(table.FieldByName(QStringLiteral("DUBLICATE"))->IsNull(), e.Duplicate == 0);
        EXPECT_EQ(table.FieldByName(QStringLiteral("MESS"))->AsString(), QString::fromUtf8(e.Mess));
        // For the undated letter both sides are an invalid QDate, so equality also covers the
        // missing date.
        EXPECT_EQ(table.FieldByName(QStringLiteral("DATELETTER"))->AsDateTime().date(), e.Date);
        EXPECT_EQ(table.FieldByName(QStringLiteral("PARAMNAME"))->AsString(), QString::fromUtf8(e.Param));
        table.Next();
    }
    table.First();
    EXPECT_EQ(table.FieldByName(QStringLiteral("SERIA_ORIGINAL"))->AsString(),
              QStringLiteral("АН. A123 от 01.02.2023, B456"));
    EXPECT_EQ(table.FieldByName(QStringLiteral("PRODUCERNAME"))->AsString(), QStringLiteral("Байер"));
    EXPECT_EQ(table.FieldByName(QStringLiteral("FORM"))->AsString(), QStringLiteral("таб. №10"));
    EXPECT_TRUE(tempFiles().isEmpty()) << tempFiles().join(u' ').toStdString();
}

TEST_F(BadSeriesWebTest, FailuresNameTheirCauseAndLeaveNoFile)
{
    workbook = MakeAnswerWorkbook(appFolder.path(), false);
    TClientDataSet table;
    EXPECT_EQ(message([&] { LoadBadSeriesFileFromRZND(&table, false, {}); }),
              QStringLiteral("Не найдено поле с именем производителя в справочнике забракованных серий"));
    // From here on the texts are compared only with "(no error)": some failure must be reported,
    // its wording is left open.
    workbook = "not a workbook";
    EXPECT_NE(message([&] { LoadBadSeriesFileFromRZND(&table, false, {}); }), QStringLiteral("(no error)"));
    AppIniFile().SetBadSeriesRZNDHost(QStringLiteral("127.0.0.1:1"));
    EXPECT_NE(message([&] { LoadBadSeriesFileFromRZND(&table, false, {}); }), QStringLiteral("(no error)"));
    EXPECT_TRUE(tempFiles().isEmpty()) << tempFiles().join(u' ').toStdString();
}

TEST_F(BadSeriesWebTest, DaysLoadStoresTheAnswerInAddMode)
{
    workbook = MakeAnswerWorkbook(appFolder.path(), true);
    exec(QStringLiteral("insert into bad_s_letters (name) values ('Старое')"));
    exec(QStringLiteral("insert into bad_series (id_bad_s_letters, name, seria) select id, 'Старый', 'X1' from "
                        "bad_s_letters"));
    LoadBadSeriesFromRZNDDays(-30);
    ASSERT_EQ(requests().size(), 1);
    EXPECT_EQ(requests().first(), QStringLiteral("/services/lssearch?&let_from=")
                                      + QDate::currentDate().addDays(-30).toString(QStringLiteral("dd.MM.yyyy"))
                                      + QStringLiteral("&xls=1"));
    // The old series stays beside the 3 loaded: 1 + 3 = 4. The letters make 1 + 2 = 3, as A123 and
    // B456 share one.
    EXPECT_EQ(count(QStringLiteral("select count(*) from bad_series")), 4);
    EXPECT_EQ(count(QStringLiteral("select count(*) from bad_s_letters")), 3);
    EXPECT_EQ(value(QStringLiteral("select date_doc from bad_s_letters where name = '01И-123/23'")).toDate(),
              QDate(2023, 3, 15));
    EXPECT_TRUE(tempFiles().isEmpty()) << tempFiles().join(u' ').toStdString();
}

TEST_F(BadSeriesWebTest, DialogLoadRemembersItsStartDate)
{
    workbook = MakeAnswerWorkbook(appFolder.path(), true);
    const QDate yearAgo = QDate::currentDate().addMonths(-12);
    QDate shown;
    // The shown date is taken inside the answer, while the dialog still exists.
    const auto accept = [&](QDialog* d) {
        shown = d->findChild<QDateEdit*>(QStringLiteral("EditDAteFrom"))->date();
        return int(QDialog::Accepted);
    };
    {
        TModalAnswers answers({accept});
        LoadBadSeriesFromRZNDDialog();
        EXPECT_EQ(answers.Asked, 1);
    }
    EXPECT_EQ(shown, yearAgo);
    ASSERT_EQ(requests().size(), 1);
    EXPECT_EQ(requests().first(), QStringLiteral("/services/lssearch?&let_from=") + yearAgo.toString(QStringLiteral("dd.MM.yyyy"))
                                      + QStringLiteral("&xls=1"));
    EXPECT_EQ(AppIniFile().ReadDate(QStringLiteral("LoadBadSeriesFromRZND"), QStringLiteral("DateStart"), QDate()), yearAgo);
    EXPECT_EQ(count(QStringLiteral("select count(*) from bad_series")), 3);

    // The date accepted last in the dialog comes first the next time; a cancel stores nothing.
    AppIniFile().WriteDate(QStringLiteral("importbadseriesfromrznd"), QStringLiteral("date_from"), QDate(2025, 5, 6));
    {
        TModalAnswers answers({[&](QDialog* d) {
            shown = d->findChild<QDateEdit*>(QStringLiteral("EditDAteFrom"))->date();
            return int(QDialog::Rejected);
        }});
        LoadBadSeriesFromRZNDDialog();
    }
    // The date comes from date_from under importbadseriesfromrznd; DateStart of the first run
    // still holds the date a year ago.
    EXPECT_EQ(shown, QDate(2025, 5, 6));
    // Still the one request of the accepted run.
    EXPECT_EQ(requests().size(), 1);
}

} // namespace
