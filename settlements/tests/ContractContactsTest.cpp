/*
 * Checks the contacts planned automatically for a client contract, from the wording and date
 * helpers up to the rows WriteContractAutoContacts stores. The helper tests need no database; the
 * others create a contract, give it a manager by SQL, switch on the wanted kinds in
 * TContractContactSettings and pass today's date explicitly, so results do not depend on the
 * clock. The writer returns how many contacts it added, which lets a repeated call prove that
 * existing ones are not duplicated.
 */
#include "settlements/ContractContacts.h"
#include "settlements/tests/ContractsFixture.h"

namespace {

using ContractContactsTest = ContractsTest;

TEST(ContractContactWords, NounOfANumber)
{
    // The last digit decides, except that 11 and 12 take the third form even at the end of a
    // larger number: 121 gives "день", but 111 and 112 give "дней".
    const struct {
        qint64 n;
        const char* noun;
    } cases[] = {{1, "день"}, {2, "дня"}, {4, "дня"}, {5, "дней"}, {11, "дней"}, {12, "дней"}, {21, "день"},
                 {22, "дня"}, {25, "дней"}, {101, "день"}, {111, "дней"}, {112, "дней"}, {121, "день"}, {0, "дней"}};
    for (const auto& c : cases)
        EXPECT_EQ(ContractCountNoun(c.n, QStringLiteral("день"), QStringLiteral("дня"), QStringLiteral("дней")),
                  QString::fromUtf8(c.noun))
            << c.n;
}

// Days beyond the whole months are turned into quarters before rounding. From 1 January, 8
// February is one month and 7 days, which is 1.5 and rounds to 2; 8 March is 2.5 and also rounds
// to 2. Six days make only a quarter, so 7 January gives 0.
TEST(ContractContactWords, MonthsCountQuartersAndRoundHalfToEven)
{
    const QDate start(2026, 1, 1);
    const struct {
        QDate date;
        int months;
    } cases[] = {
        {QDate(2026, 2, 1), 1},  {QDate(2026, 2, 2), 1},  {QDate(2026, 2, 3), 1},   // 1 day: none; 2 days: a quarter
        {QDate(2026, 2, 8), 2},  {QDate(2026, 3, 8), 2},                             // halves to even: 1.5 and 2.5
        {QDate(2026, 2, 16), 2}, {QDate(2026, 2, 22), 2}, {QDate(2026, 1, 7), 0},   // three quarters, a whole, a quarter
        {QDate(2026, 1, 8), 0},  {QDate(2026, 4, 8), 4},                             // 0.5 and 3.5
    };
    for (const auto& c : cases)
        EXPECT_EQ(ContractMonthCount(start, c.date), c.months) << c.date.toString(Qt::ISODate).toStdString();
    // A day cut at a short month counts as a whole month.
    EXPECT_EQ(ContractMonthCount(QDate(2026, 1, 31), QDate(2026, 3, 28)), 2);
}

// In a year without 29 February the date moves back to the 28th, not on to 1 March, and other
// dates are left alone.
TEST(ContractContactWords, LeapDayFallsOnTheLastDayOfFebruary)
{
    EXPECT_EQ(ContractDateInYear(QDate(2000, 2, 29), 2027), QDate(2027, 2, 28));
    EXPECT_EQ(ContractDateInYear(QDate(2000, 2, 29), 2028), QDate(2028, 2, 29));
    EXPECT_EQ(ContractDateInYear(QDate(2000, 3, 1), 2027), QDate(2027, 3, 1));
}

TEST_F(ContractContactsTest, BirthdaysOfALeapDayClientFromTheYearAfterTheStart)
{
    exec(QStringLiteral("update orgs set birthday = '1992-02-29' where id = 101"));
    const qint64 id = contract(101, QDate(2024, 1, 10), QDate(2024, 1, 10), QDate(2027, 12, 31));
    // Without a manager no contacts would be written at all.
    exec(QStringLiteral("update out_orgs_contracts set id_manager = 90 where id = ?"), {id});
    TContractContactSettings s;
    s.birthday = true;
    s.birthday3 = true;
    // The birthday of 2024 is skipped, while 28 February 2025 is kept although it is also past.
    // That leaves 2025, 2026 and 2027, each with a contact on the day and one 3 days earlier: 3 *
    // 2 = 6.
    const QDate today(2025, 6, 1);
    // The start year's birthday lies before today: the following years, past ones included.
    EXPECT_EQ(WriteContractAutoContacts(&db(), id, s, today), 6);
    // LIST joins rows in the order it receives them, so the sorting has to happen in the inner
    // query.
    const QVariantList birthdays = FIBQueryValues(
        QStringLiteral("select list(date_doc, ',') from (select date_doc from contacts where code = 'BIRTHDAY' order by "
                       "date_doc)"),
        {}, &db());
    EXPECT_EQ(birthdays.value(0).toString(), QStringLiteral("2025-02-28,2026-02-28,2027-02-28"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from contacts where code = 'BIRTHDAY3' and date_doc = '2026-02-25' "
                                   "and id_orgs = 101 and id_manager = 90 and info = 'День рождения через 3 дня'")),
              1);
    // A second save adds nothing.
    EXPECT_EQ(WriteContractAutoContacts(&db(), id, s, today), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from contacts")), 6);
}

// Covers three reasons to write nothing: no manager, no start date and a contract id of 0. Today
// is 2 January, before the fifth day after the start, so a past date cannot be the cause.
TEST_F(ContractContactsTest, NothingWithoutManagerOrStart)
{
    TContractContactSettings s;
    s.dogDay5 = true;
    const qint64 noManager = contract(102, QDate(2026, 1, 1), QDate(2026, 1, 1));
    const qint64 noStart = contract(101, QDate(2026, 1, 1));
    exec(QStringLiteral("update out_orgs_contracts set id_manager = 90 where id = ?"), {noStart});
    EXPECT_EQ(WriteContractAutoContacts(&db(), noManager, s, QDate(2026, 1, 2)), 0);
    EXPECT_EQ(WriteContractAutoContacts(&db(), noStart, s, QDate(2026, 1, 2)), 0);
    EXPECT_EQ(WriteContractAutoContacts(&db(), 0, s, QDate(2026, 1, 2)), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from contacts")), 0);
}

TEST_F(ContractContactsTest, StartEndAndMonthlyContacts)
{
    // A term without an end date: the end is the start plus the term.
    const qint64 id = contract(101, QDate(2026, 1, 31), QDate(2026, 1, 31), {}, 150);
    exec(QStringLiteral("update out_orgs_contracts set id_manager = 90 where id = ?"), {id});
    TContractContactSettings s;
    s.dogDay5 = true;
    s.dogDay15 = true;
    s.everyMonth = true;
    s.contactType = 0;
    const struct {
        const char* dayEnd;
        const char* text;
    } ends[] = {{"21", "21 день до окончания действия договора"}, {" 12 ", "12 дней до окончания действия договора"},
                {"3", "3 дня до окончания действия договора"}};
    for (const auto& e : ends) {
        s.dogDayEnd = QString::fromLatin1(e.dayEnd);
        WriteContractAutoContacts(&db(), id, s, QDate(2026, 3, 15));
        const int n = s.dogDayEnd.trimmed().toInt();
        // The end is 31 January + 150 days = 30 June, so the contacts fall on 9, 18 and 27 June.
        // The blanks around 12 must not prevent it from being read as a number.
        EXPECT_EQ(value(QStringLiteral("select info from contacts where code = 'DATEEND' and date_doc = ?"),
                        {QDate(2026, 6, 30).addDays(-n)})
                      .toString(),
                  QString::fromUtf8(e.text));
    }
    // Both dates lie before today, 15 March, and are written all the same. A count of 1 after
    // three saves also shows that the repeats were recognised.
    EXPECT_EQ(count(QStringLiteral("select count(*) from contacts where code = 'DATESTART5' and date_doc = '2026-02-05'")), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from contacts where code = 'DATESTART15' and date_doc = '2026-02-15'")),
              1);
    // Monthly from the first monthly date not before today: 28 March (the cut day stays cut) to the end.
    const QVariantList monthly = FIBQueryValues(
        QStringLiteral("select list(date_doc || '=' || info, ';') from (select date_doc, info from contacts where code = "
                       "'EVERYMONTH' order by date_doc)"),
        {}, &db());
    // 28 February is left out because it precedes today, and 28 June is the last monthly date
    // before the end on 30 June.
    EXPECT_EQ(monthly.value(0).toString(),
              QStringLiteral("2026-03-28=2 месяца с начала действия договора;2026-04-28=3 месяца с начала действия "
                             "договора;2026-05-28=4 месяца с начала действия договора;2026-06-28=5 месяцев с начала "
                             "действия договора"));
    // A contactType of 0 stands for no type and must be stored as null.
    EXPECT_EQ(count(QStringLiteral("select count(*) from contacts where id_contact_types is not null")), 0);
}

} // namespace
