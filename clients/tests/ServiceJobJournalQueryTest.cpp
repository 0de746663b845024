/*
 * Runs the journal's select builder against seeded entries and checks which rows, in which order,
 * each filter returns. Filters are plain values turned into SQL with parameters; a second function
 * narrows that SQL to one entry while keeping its filters, so a changed row can be re-read or
 * found to have dropped out. The last test repeats both steps with ids beyond 32 bits.
 */
#include "clients/ServiceJobJournalQuery.h"
#include "clients/tests/ServiceJobsFixture.h"
#include "dbkit/FbSelectParser.h"

namespace {

class ServiceJobJournalQueryTest : public ServiceJobsTest
{
protected:
    void SetUp() override
    {
        ServiceJobsTest::SetUp();
        // The three entries differ in date, service and performer, so a filter on any of these can
        // be recognised by the ids it returns.
        addEntry(1, 401, QStringLiteral("2026-03-02"), QStringLiteral("10:00"), 201);  // yoga, Smirnov
        addEntry(2, 402, QStringLiteral("2026-03-03"), QStringLiteral("09:00"), 202);  // pool, Orlova
        addEntry(3, 401, QStringLiteral("2026-03-04"), QStringLiteral("18:00"));       // yoga, cancelled
        exec(QStringLiteral("update service_job_journal set cancelled_dt = current_timestamp where id = 3"));
        addClient(11, 1, 101, 500);
        // The last argument is the contract id that the contract filter looks for; this
        // participant has no sum.
        addClient(12, 2, 102, QVariant::fromValue(nullptr), 777);
        addClient(13, 3, 101);
    }
};

TEST_F(ServiceJobJournalQueryTest, FiltersSelectTheirEntries)
{
    // Status 0 is needed here because entry 3 is cancelled and the default status would hide it
    // from the client filter's result.
    auto withOrg = [](qint64 id, const QString& text) { TServiceJobJournalFilter f; f.status = 0; f.org = {id, text}; return f; };
    struct Case { const char* name; TServiceJobJournalFilter filter; QList<qint64> expected; };
    TServiceJobJournalFilter all; all.status = 0;
    // Left untouched to check the default, which excludes cancelled entry 3.
    TServiceJobJournalFilter active;
    TServiceJobJournalFilter cancelled; cancelled.status = 2;
    TServiceJobJournalFilter reverse = all; reverse.order = 1;
    TServiceJobJournalFilter period = all; period.minDate = QDate(2026, 3, 3); period.maxDate = QDate(2026, 3, 4);
    TServiceJobJournalFilter type = all; type.type.id = 301;
    // The typed text is part of a name and in lower case, yet must find "Групповые": text filters
    // match inside the name and ignore case.
    TServiceJobJournalFilter typeText = all; typeText.type.text = QStringLiteral("группов");
    TServiceJobJournalFilter job = all; job.serviceJob.id = 402;
    TServiceJobJournalFilter jobText = all; jobText.serviceJob.text = QStringLiteral("йог");
    TServiceJobJournalFilter performer = all; performer.performer.id = 202;
    TServiceJobJournalFilter performerText = all; performerText.performer.text = QStringLiteral("смирн");
    TServiceJobJournalFilter contract = all; contract.idContracts = 777;
    // An apostrophe in a typed text is a parameter's value, not SQL.
    TServiceJobJournalFilter quote = all; quote.org.text = QStringLiteral("O'Brien");
    const Case cases[] = {
        {"all, by date", all, {1, 2, 3}},
        {"active by default", active, {1, 2}},
        {"cancelled", cancelled, {3}},
        {"reverse order", reverse, {3, 2, 1}},
        {"period, both ends included", period, {2, 3}},
        {"client by id ignores the text", withOrg(101, QStringLiteral("Сидорова")), {1, 3}},
        {"client by text", withOrg(0, QStringLiteral("сидоров")), {2}},
        {"type by id", type, {1, 3}},
        {"type by text", typeText, {1, 3}},
        {"service by id", job, {2}},
        {"service by text", jobText, {1, 3}},
        {"performer by id", performer, {2}},
        {"performer by text", performerText, {1}},
        {"contract", contract, {2}},
        {"quote in a text", quote, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ids(BuildServiceJobJournalSQL(c.filter, jobFields())), c.expected) << c.name;
}

TEST_F(ServiceJobJournalQueryTest, ComputedColumnsAndServiceFields)
{
    TServiceJobJournalFilter f;
    f.status = 0;
    const TServiceJobSql s = BuildServiceJobJournalSQL(f, jobFields());
    // value(0) is the earliest entry, number 1, and value(1) below is entry 2, because the default
    // order is by date.
    EXPECT_EQ(column(s, QStringLiteral("NAME_SJ")).value(0).toString(), QStringLiteral("Йога"));
    EXPECT_EQ(column(s, QStringLiteral("NAME_TYPE")).value(0).toString(), QStringLiteral("Групповые"));
    EXPECT_EQ(column(s, QStringLiteral("NAME_PERFORMER")).value(1).toString(), QStringLiteral("Тренер Орлова"));
    EXPECT_EQ(column(s, QStringLiteral("REAL_CLIENTS_COUNT")).value(0).toInt(), 1);
    // Entry 1 has one participant, 11, whose sum of 500 is the whole total.
    EXPECT_EQ(column(s, QStringLiteral("REAL_SUMMARY")).value(0).toDouble(), 500.0);
    // An entry without participants has a Null real count, not 0.
    exec(QStringLiteral("delete from service_job_journal_cl where id_service_job_journal = 2"));
    EXPECT_TRUE(VarIsNull(column(s, QStringLiteral("REAL_CLIENTS_COUNT")).value(1)));
}

TEST_F(ServiceJobJournalQueryTest, SingleRowRefreshKeepsTheFilters)
{
    TServiceJobJournalFilter f;
    f.serviceJob.id = 401;
    const TServiceJobSql journal = BuildServiceJobJournalSQL(f, jobFields());
    const TServiceJobSql row = ServiceJobJournalRowSQL(journal, 1);
    // The journal's whole condition is put in parentheses before the id test is added. Without
    // them an "or" inside a filter could let other rows past the id.
    EXPECT_EQ(FbGetMainWhereClause(row.sql),
              QStringLiteral("(") + FbGetMainWhereClause(journal.sql) + QStringLiteral(") and  sjj.id = :id"));
    // The id condition goes into the where clause, ahead of the ordering, which is kept.
    EXPECT_TRUE(row.sql.contains(QStringLiteral("order by sjj.date_doc")));
    EXPECT_EQ(ids(row), QList<qint64>{1});
    EXPECT_EQ(ids(ServiceJobJournalRowSQL(journal, 2)), QList<qint64>{});  // another service
    // The entry given another service no longer matches: the refresh finds no row.
    exec(QStringLiteral("update service_job_journal set id_service_jobs = 402 where id = 1"));
    // The same prepared row query is run again, so only the data has changed, not the SQL.
    EXPECT_EQ(ids(row), QList<qint64>{});
    // A typed filter's parameter goes along with the id.
    TServiceJobJournalFilter text;
    text.org.text = QStringLiteral("иванов");
    // Client 101 takes part in entry 1, and both parameters, the typed text and the id, must be
    // bound for the row to be found.
    EXPECT_EQ(ids(ServiceJobJournalRowSQL(BuildServiceJobJournalSQL(text, jobFields()), 1)), QList<qint64>{1});
}

TEST_F(ServiceJobJournalQueryTest, IdsAbove32BitsInFiltersAndRows)
{
    // Each id is above 2^32 and different, so a single one cut to 32 bits anywhere along the way
    // would leave the result empty.
    const qint64 big = Q_INT64_C(5000000000), client = Q_INT64_C(6000000001), contract = Q_INT64_C(7000000002);
    const qint64 job = Q_INT64_C(8000000003), performer = Q_INT64_C(9000000004);
    exec(QStringLiteral("insert into orgs (id, name) values (?, 'Большой')"), {client});
    exec(QStringLiteral("insert into orgs (id, name, is_performer) values (?, 'Исп', 1)"), {performer});
    exec(QStringLiteral("insert into service_jobs (id, name, isdisabled) values (?, 'Big', 0)"), {job});
    addEntry(big, job, QStringLiteral("2026-03-05"), QStringLiteral("10:00"), performer);
    addClient(big + 1, big, client, QVariant::fromValue(nullptr), contract);
    TServiceJobJournalFilter f;
    f.org.id = client;
    f.idContracts = contract;
    f.serviceJob.id = job;
    f.performer.id = performer;
    const TServiceJobSql s = BuildServiceJobJournalSQL(f, jobFields());
    EXPECT_EQ(ids(s), QList<qint64>{big});
    EXPECT_EQ(ids(ServiceJobJournalRowSQL(s, big)), QList<qint64>{big});
    // The mask gives 705032704, the low half of the big id. Finding nothing shows that the
    // comparison uses all 64 bits.
    EXPECT_EQ(ids(ServiceJobJournalRowSQL(s, big & 0xffffffff)), QList<qint64>{});
}

} // namespace
