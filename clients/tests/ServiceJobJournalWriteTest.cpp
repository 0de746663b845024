/*
 * Checks the functions that save, cancel and delete journal entries and their participants by
 * reading the tables back after each call. Saving an entry may also add its first participant, and
 * the two are stored together or not at all. Refused operations are checked by the text of the
 * error raised. Two date and time calculations that need no database are tested at the end.
 */
#include "clients/ServiceJobJournalWrite.h"
#include "clients/tests/ServiceJobsFixture.h"

namespace {

using ServiceJobJournalWriteTest = ServiceJobsTest;

// A complete new entry: the id is left unset, so saving it inserts a row. Tests change single
// fields of the returned copy.
TServiceJobJournalEntryValues yogaOn(QDate date)
{
    TServiceJobJournalEntryValues e;
    e.idServiceJobs = 401;
    e.idPerformer = 201;
    e.dateDoc = date;
    e.timeStart = QTime(10, 0);
    return e;
}

TEST_F(ServiceJobJournalWriteTest, NewEntryWithItsParticipant)
{
    TServiceJobJournalClientValues c;
    c.idOrgs = 101;
    c.summary = 500;
    c.payDeadline = QDate(2026, 3, 5);
    const qint64 id = SaveServiceJobJournalEntry(&db(), yogaOn(QDate(2026, 3, 2)), c);
    EXPECT_NE(id, 0);
    // An info that was never filled in is stored as Null.
    EXPECT_EQ(value(QStringLiteral("select info from service_job_journal where id = ?"), {id}), QVariant::fromValue(nullptr));
    EXPECT_EQ(count(QStringLiteral("select count(*) from service_job_journal_cl where id_service_job_journal = ")
                    + QString::number(id) + QStringLiteral(" and id_orgs = 101 and summary = 500")),
              1);
    // Without a client and without a template there is no participant.
    const qint64 bare = SaveServiceJobJournalEntry(&db(), yogaOn(QDate(2026, 3, 3)), {});
    EXPECT_EQ(count(QStringLiteral("select count(*) from service_job_journal_cl where id_service_job_journal = ")
                    + QString::number(bare)),
              0);
    // The template's client joins when none is chosen.
    exec(QStringLiteral("insert into service_job_tmpl (id, id_service_jobs, week_day, id_orgs) values (501, 401, 3, 102)"));
    TServiceJobJournalEntryValues fromTemplate = yogaOn(QDate(2026, 3, 4));
    fromTemplate.idTmpl = 501;
    // No client is passed, so client 102 can only have come from template 501.
    const qint64 templated = SaveServiceJobJournalEntry(&db(), fromTemplate, {});
    EXPECT_EQ(value(QStringLiteral("select id_orgs from service_job_journal_cl where id_service_job_journal = ?"),
                    {templated}).toLongLong(),
              102);
}

TEST_F(ServiceJobJournalWriteTest, EntryAndParticipantSavedTogetherOrNotAtAll)
{
    TServiceJobJournalClientValues c;
    c.idOrgs = 101;
    c.idSpecSJ = 999;  // no such contract service line: the participant insert fails
    // message() returns "(no error)" when nothing was raised. The wording of the database's error
    // is not checked, only that there was one.
    EXPECT_NE(message([&] { SaveServiceJobJournalEntry(&db(), yogaOn(QDate(2026, 3, 2)), c); }),
              QStringLiteral("(no error)"));
    // The entry is valid by itself; its absence shows that the failed participant undid the entry
    // as well.
    EXPECT_EQ(count(QStringLiteral("select count(*) from service_job_journal")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from service_job_journal_cl")), 0);
    // The corrected OK adds exactly one entry.
    c.idSpecSJ = 0;
    // An idSpecSJ of 0 means no contract service line, so the insert that failed before now
    // succeeds.
    SaveServiceJobJournalEntry(&db(), yogaOn(QDate(2026, 3, 2)), c);
    EXPECT_EQ(count(QStringLiteral("select count(*) from service_job_journal")), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from service_job_journal_cl")), 1);
}

TEST_F(ServiceJobJournalWriteTest, UpdateWritesCountsAndNulls)
{
    addEntry(1, 401, QStringLiteral("2026-03-02"));
    TServiceJobJournalEntryValues e = yogaOn(QDate(2026, 3, 9));
    // A non-zero id turns the save into an update of that row, and the same id is returned.
    e.id = 1;
    e.idPerformer = 0;
    // Removes the 10:00 set by yogaOn. An unset time and a performer of 0 must both reach the
    // table as Null, not as midnight or as id 0.
    e.timeStart.reset();
    e.clientsCount = 12;
    EXPECT_EQ(SaveServiceJobJournalEntry(&db(), e, {}), 1);
    EXPECT_EQ(value(QStringLiteral("select date_doc from service_job_journal where id = 1")).toDate(), QDate(2026, 3, 9));
    EXPECT_EQ(count(QStringLiteral("select count(*) from service_job_journal where id = 1 and id_performer is null and "
                                   "time_start is null and clients_count = 12 and fixed_clients_count is null")),
              1);
}

TEST_F(ServiceJobJournalWriteTest, DuplicateParticipantRefused)
{
    addEntry(1, 401, QStringLiteral("2026-03-02"));
    TServiceJobJournalClientValues c;
    c.idOrgs = 101;
    // The third argument is the participant's own id, with 0 for a new one. The name is passed for
    // the error text.
    const qint64 first = SaveServiceJobJournalClient(&db(), 1, 0, c, QStringLiteral("Иванов Пётр"));
    const QString duplicate = QStringLiteral("Данный участник Иванов Пётр уже присутствует в списке!\r\nСохранение невозможно.");
    EXPECT_EQ(message([&] { SaveServiceJobJournalClient(&db(), 1, 0, c, QStringLiteral("Иванов Пётр")); }), duplicate);
    c.idOrgs = 102;
    const qint64 second = SaveServiceJobJournalClient(&db(), 1, 0, c, QStringLiteral("Сидорова Анна"));
    // Editing the second into the first client is refused; editing it in place is not.
    c.idOrgs = 101;
    // The duplicate test looks at the other participants of the entry: moving this row to client
    // 101 clashes with the first one. Saving it again with its own client 102 does not, so the row
    // must be left out of its own check.
    EXPECT_EQ(message([&] { SaveServiceJobJournalClient(&db(), 1, second, c, QStringLiteral("Иванов Пётр")); }), duplicate);
    c.idOrgs = 102;
    // An empty variant clears the sum to Null, which the count below depends on.
    c.summary = QVariant();
    c.timeEnd = QTime(11, 30);
    EXPECT_EQ(SaveServiceJobJournalClient(&db(), 1, second, c, QStringLiteral("Сидорова Анна")), second);
    EXPECT_EQ(count(QStringLiteral("select count(*) from service_job_journal_cl where summary is null and time_end = '11:30'")), 1);
    EXPECT_EQ(message([&] { SaveServiceJobJournalClient(&db(), 1, 0, {}, QString()); }),
              QStringLiteral("Необходимо указать участника"));
    // Neither the refused duplicates nor the participant without a client left a row behind: only
    // the two accepted ones remain.
    EXPECT_EQ(count(QStringLiteral("select count(*) from service_job_journal_cl")), 2);
    Q_UNUSED(first)
}

TEST_F(ServiceJobJournalWriteTest, CancelResumeAndDelete)
{
    addEntry(1, 401, QStringLiteral("2026-03-02"));
    addClient(11, 1, 101);
    SetServiceJobJournalCancelled(&db(), 1, true);
    EXPECT_EQ(count(QStringLiteral("select count(*) from service_job_journal where cancelled_dt is not null")), 1);
    // Resuming clears the cancellation date, so the entry is kept throughout and only this column
    // changes.
    SetServiceJobJournalCancelled(&db(), 1, false);
    EXPECT_EQ(count(QStringLiteral("select count(*) from service_job_journal where cancelled_dt is null")), 1);
    // An id of 0 is refused with an error and not silently treated as an update of no rows.
    EXPECT_EQ(message([&] { SetServiceJobJournalCancelled(&db(), 0, true); }),
              QStringLiteral("ID строки не указан. обратитесь в техподдержку"));
    // Participants go with their entry.
    DeleteServiceJobJournal(&db(), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from service_job_journal_cl")), 0);
}

TEST(ServiceJobTimes, DurationAndPayDeadline)
{
    struct Case { QTime start, end; int minutes; };
    // An end before the start belongs to the next day: 23:00 to 1:00 is 60 - 1380 + 1440 = 120
    // minutes, and 0:30 to 0:00 is 1410. Equal times give 0, not a full day.
    const Case cases[] = {
        {QTime(10, 0), QTime(11, 30), 90},
        {QTime(23, 0), QTime(1, 0), 120},   // across midnight
        {QTime(10, 0), QTime(10, 0), 0},
        {QTime(0, 30), QTime(0, 0), 1410},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ServiceJobDurationMinutes(c.start, c.end), c.minutes) << c.start.toString().toStdString();
    EXPECT_EQ(ServiceJobDefaultPayDeadline(QDate(2026, 3, 2), 3), QDate(2026, 3, 5));
    // A negative number of days means no default deadline, and a missing entry date gives none
    // either; both return an invalid date.
    EXPECT_FALSE(ServiceJobDefaultPayDeadline(QDate(2026, 3, 2), -1).isValid());
    EXPECT_FALSE(ServiceJobDefaultPayDeadline(QDate(), 3).isValid());
}

} // namespace
