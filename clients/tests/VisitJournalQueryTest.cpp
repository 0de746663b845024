/*
 * Tests the select of client visits and the select of the services that fall within one visit,
 * both run against real rows. SetUp puts journal entries on both sides of midnight and adds three
 * visits, one of them without an end. The tests build the SQL from the data module's field lists
 * and compare the ids that come back, in order. The expected lists therefore depend on the exact
 * dates and ids in SetUp, and a changed row there changes several of them.
 */
#include "clients/VisitJournalQuery.h"
#include "clients/tests/ServiceJobsFixture.h"

namespace {

class VisitJournalQueryTest : public ServiceJobsTest
{
protected:
    void SetUp() override
    {
        ServiceJobsTest::SetUp();
        addEntry(1, 401, QStringLiteral("2026-03-05"), QStringLiteral("21:00"));
        addEntry(2, 402, QStringLiteral("2026-03-06"), QStringLiteral("01:00"));
        addEntry(3, 401, QStringLiteral("2026-03-06"), QStringLiteral("01:30"));
        addEntry(4, 402, QStringLiteral("2026-03-07"), QStringLiteral("10:00"));
        exec(QStringLiteral("update service_job_journal set cancelled_dt = current_timestamp where id = 3"));
        // Client 101 gets rows 11 to 14, one in each entry, and client 102 gets row 21 in entry 1,
        // so a select that ignores the client would return 21 too.
        for (qint64 entry : {1, 2, 3, 4})
            addClient(10 + entry, entry, 101);
        addClient(21, 1, 102);
        addVisit(1, 101, QDateTime(QDate(2026, 3, 5), QTime(20, 0)), QDateTime(QDate(2026, 3, 6), QTime(2, 0)));
        // The invalid QDateTime makes addVisit store a null end: this visitor has not left yet.
        addVisit(2, 102, QDateTime(QDate(2026, 3, 5), QTime(20, 30)), QDateTime());
        addVisit(3, 102, QDateTime(QDate(2026, 3, 4), QTime(10, 0)), QDateTime(QDate(2026, 3, 4), QTime(23, 59)));
    }
    // VISITORS has no writer in the program.
    static void addVisit(qint64 id, qint64 org, const QDateTime& start, const QDateTime& end)
    {
        exec(QStringLiteral("insert into visitors (id, id_orgs, dt_start, dt_end) values (?, ?, ?, ?)"),
             {id, org, start, end.isValid() ? QVariant(end) : QVariant::fromValue(nullptr)});
    }
    QString orgsFields() { return dm->GetFieldsSQL(QStringLiteral("ORGS"), QString(), QString(), true); }
    QString clFields()
    {
        return dm->GetFieldsSQL(QStringLiteral("SERVICE_JOB_JOURNAL_CL"), QStringLiteral("b"), QStringLiteral("cl"), true);
    }
};

TEST_F(VisitJournalQueryTest, VisitsOfThePeriod)
{
    struct Case { const char* name; TVisitJournalFilter filter; QList<qint64> expected; };
    TVisitJournalFilter all;
    TVisitJournalFilter reverse; reverse.order = 1;
    // Visit 3 starts at 10:00 on 4 March, so an upper bound read as midnight at the start of that
    // day would lose it.
    TVisitJournalFilter endDay; endDay.minDate = QDate(2026, 3, 4); endDay.maxDate = QDate(2026, 3, 4);
    TVisitJournalFilter byId; byId.org.id = 102;
    TVisitJournalFilter byText; byText.org.text = QStringLiteral("иванов");
    // By default the earliest start comes first: 4 March 10:00, 5 March 20:00, 5 March 20:30,
    // which gives 3, 1, 2. Order 1 turns that round.
    const Case cases[] = {
        {"all", all, {3, 1, 2}},
        {"reverse", reverse, {2, 1, 3}},
        {"end day counts whole", endDay, {3}},
        {"client by id", byId, {3, 2}},
        {"client by text", byText, {1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ids(BuildVisitJournalSQL(c.filter, orgsFields())), c.expected) << c.name;
    EXPECT_EQ(column(BuildVisitJournalSQL(byText, orgsFields()), QStringLiteral("NAME_ORGS")).value(0).toString(),
              QStringLiteral("Иванов Пётр"));
}

TEST_F(VisitJournalQueryTest, ServicesOfAVisit)
{
    // 20:00 to 02:00 the next day: both days, the cancelled entry hidden, only this visitor's rows.
    const TServiceJobSql acrossMidnight = VisitServicesSQL(clFields(), 101, QDateTime(QDate(2026, 3, 5), QTime(20, 0)),
                                                           QDateTime(QDate(2026, 3, 6), QTime(2, 0)));
    // Entry 1 starts at 21:00 on the 5th and entry 2 at 01:00 on the 6th, both inside the visit.
    // Entry 4 is on the 7th, after it.
    EXPECT_EQ(ids(acrossMidnight), (QList<qint64>{1, 2}));
    EXPECT_EQ(ids(acrossMidnight, QStringLiteral("ID_CL")), (QList<qint64>{11, 12}));
    EXPECT_EQ(column(acrossMidnight, QStringLiteral("NAME_ORGS")).value(0).toString(), QStringLiteral("Иванов Пётр"));
    // Without an end there are none.
    EXPECT_EQ(ids(VisitServicesSQL(clFields(), 102, QDateTime(QDate(2026, 3, 5), QTime(20, 30)), QDateTime())),
              QList<qint64>{});
}

} // namespace
