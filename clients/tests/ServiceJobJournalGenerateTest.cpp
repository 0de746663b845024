/*
 * Checks the generator that turns weekly service templates into dated journal entries, and the
 * presets that propose its period. Each generator test inserts its templates, runs over a week
 * that starts on a Monday, and compares the returned count with the rows left in the journal.
 * Repeated runs over the same dates show which existing entries hold a template back. A small
 * progress object records the messages and can ask the generator to stop partway.
 */
#include "clients/ServiceJobJournalGenerate.h"
#include "clients/tests/ServiceJobsFixture.h"
#include "core/Progress.h"

namespace {

// Asks to stop once the given date's entries were added.
class TStopAfterEntries : public IProgress
{
public:
    explicit TStopAfterEntries(int stopAfter) : m_stopAfter(stopAfter) {}
    void setMax(qint64) override {}
    void setPosition(qint64) override {}
    void setText(const QString& text, const QString&) override { this->text = text; }
    // Each call counts as one added entry, and stopRequested compares that count with the limit.
    void setAdvancedText(const QString& advanced) override { ++m_added; this->advanced = advanced; }
    // A negative limit switches stopping off: with -1 the first condition is false whatever the
    // count. With 1 the answer becomes true as soon as one addition has been reported.
    bool stopRequested() override { return m_stopAfter >= 0 && m_added >= m_stopAfter; }
    QString text, advanced;
private:
    int m_stopAfter;
    int m_added = 0;
};

class ServiceJobJournalGenerateTest : public ServiceJobsTest
{
protected:
    // Mon 2 March 2026 ... Sun 8 March 2026.
    const QDate monday{2026, 3, 2};
    const QDate sunday{2026, 3, 8};
    // Inserts one template. A performer or org of 0 is stored as Null, while the week day, times
    // and duration are variants so that a test can leave any of them out with a null variant.
    static void addTemplate(qint64 id, qint64 job, const QVariant& weekDay, const QVariant& start, const QVariant& end,
                            const QVariant& duration, int autoJournal = 1, qint64 performer = 0, qint64 org = 0)
    {
        const QVariant null = QVariant::fromValue(nullptr);
        exec(QStringLiteral("insert into service_job_tmpl (id, id_service_jobs, week_day, time_start, time_end, duration, "
                            "auto_journal, id_performer, id_orgs) values (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {id, job, weekDay, start, end, duration, autoJournal, performer == 0 ? null : QVariant(performer),
              org == 0 ? null : QVariant(org)});
    }
    // Sorted by date and then by template, so the rows can be compared by position.
    static QList<QVariantList> journal()
    {
        return SelectRows(db(), QStringLiteral("select date_doc, id_service_job_tmpl, time_start, time_end, info, "
                                               "id_performer, id_storage, clients_count, cancelled_dt from "
                                               "service_job_journal order by date_doc, id_service_job_tmpl"));
    }
};

TEST(ServiceJobGeneratePreset, PeriodsOnAFixedDay)
{
    const QDate wednesday(2026, 1, 28), keepFrom(2000, 1, 1), keepTo(2000, 1, 2);
    struct Case { int index; QDate from, to; };
    // From Wednesday 28 January: index 0 returns the period passed in; 1 and 2 run to the Sunday
    // of this week and of the next; 3 is the whole next week, Monday to Sunday; 4 and 5 run to the
    // end of this month and of the next; 6 is the whole next month.
    const Case cases[] = {
        {0, keepFrom, keepTo},
        {1, wednesday, QDate(2026, 2, 1)},
        {2, wednesday, QDate(2026, 2, 8)},
        {3, QDate(2026, 2, 2), QDate(2026, 2, 8)},
        {4, wednesday, QDate(2026, 1, 31)},
        {5, wednesday, QDate(2026, 2, 28)},
        {6, QDate(2026, 2, 1), QDate(2026, 2, 28)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ServiceJobGeneratePreset(c.index, wednesday, keepFrom, keepTo), qMakePair(c.from, c.to)) << c.index;
    // A Sunday at the end of a year: the week ends that day; the months carry the year.
    const QDate sunday(2026, 12, 27);
    EXPECT_EQ(ServiceJobGeneratePreset(1, sunday, {}, {}), qMakePair(sunday, sunday));
    EXPECT_EQ(ServiceJobGeneratePreset(6, sunday, {}, {}), qMakePair(QDate(2027, 1, 1), QDate(2027, 1, 31)));
    // The next month is shorter than the starting day number, and the period must still end on 28
    // February and not spill into March.
    EXPECT_EQ(ServiceJobGeneratePreset(5, QDate(2026, 1, 31), {}, {}), qMakePair(QDate(2026, 1, 31), QDate(2026, 2, 28)));
}

TEST_F(ServiceJobJournalGenerateTest, TemplatesGiveTheirWeekdayEntries)
{
    const QVariant null = QVariant::fromValue(nullptr);
    addTemplate(501, 401, 3, QTime(10, 0), QTime(11, 30), null);                  // Wed, end given
    // With no end time, the end comes from the duration: 10:00 plus 90 minutes gives the 11:30
    // expected below.
    addTemplate(502, 402, 5, QTime(10, 0), null, 90, 1, 0, 102);                   // Fri, duration, client
    addTemplate(503, 402, 1, QTime(9, 0), QTime(10, 0), null, 1, 202);             // Mon, own performer
    // Templates 504, 505, 506 and 508 name Tuesday, 3 March, which lies inside the period, so a
    // wrong week day cannot be what keeps them out.
    addTemplate(504, 401, 2, QTime(9, 0), QTime(10, 0), null, 0);                  // not marked
    addTemplate(505, 401, 2, null, QTime(10, 0), null);                            // no start
    addTemplate(506, 401, 2, QTime(9, 0), null, null);                             // neither end nor duration
    addTemplate(507, 401, null, QTime(9, 0), QTime(10, 0), null);                  // no week day
    exec(QStringLiteral("insert into service_jobs (id, name, isdisabled) values (403, 'Закрыта', 1)"));
    addTemplate(508, 403, 2, QTime(9, 0), QTime(10, 0), null);                     // disabled service
    TStopAfterEntries progress(-1);
    // Of the eight templates only 501, 502 and 503 qualify.
    EXPECT_EQ(GenerateServiceJobJournal(&db(), monday, sunday, &progress), 3);
    EXPECT_EQ(progress.text, QStringLiteral("Идет генерация журнала услуг на период: 02.03.2026 ... 08.03.2026"));
    EXPECT_EQ(progress.advanced, QStringLiteral("Добавлено: 3"));
    // Columns follow the select in journal(). Generated entries carry "+" as their info, and
    // storage, client count and cancellation stay empty.
    const QList<QVariantList> expected{
        // the service's performer stands in for the template's; neither gives none
        {monday, 503, QTime(9, 0), QTime(10, 0), QStringLiteral("+"), 202, null, null, null},
        {QDate(2026, 3, 4), 501, QTime(10, 0), QTime(11, 30), QStringLiteral("+"), 201, null, null, null},
        {QDate(2026, 3, 6), 502, QTime(10, 0), QTime(11, 30), QStringLiteral("+"), null, null, null, null},
    };
    const QList<QVariantList> rows = journal();
    // Must stop the test on a mismatch, because the loop below indexes both lists with the same i.
    ASSERT_EQ(rows.size(), expected.size());
    for (int i = 0; i < rows.size(); ++i)
        for (int c = 0; c < expected[i].size(); ++c)
            EXPECT_EQ(rows[i][c].toString(), expected[i][c].toString()) << i << ":" << c;
    // The client of the template is the only participant, with nothing else set.
    EXPECT_EQ(SelectRows(db(), QStringLiteral("select cl.id_orgs, cl.summary, cl.time_start, cl.pay_deadline, "
                                              "cl.id_out_orgs_contracts from service_job_journal_cl cl")),
              (QList<QVariantList>{{qint64(102), null, null, null, null}}));
    // A second run adds nothing.
    EXPECT_EQ(GenerateServiceJobJournal(&db(), monday, sunday), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from service_job_journal")), 3);
}

TEST_F(ServiceJobJournalGenerateTest, CancelledEntryBlocksItsPairDeletedOneComesBack)
{
    addTemplate(501, 401, 3, QTime(10, 0), QTime(11, 0), QVariant::fromValue(nullptr));
    addTemplate(502, 402, 3, QTime(12, 0), QTime(13, 0), QVariant::fromValue(nullptr));
    ASSERT_EQ(GenerateServiceJobJournal(&db(), monday, sunday), 2);
    exec(QStringLiteral("update service_job_journal set cancelled_dt = current_timestamp where id_service_job_tmpl = 501"));
    exec(QStringLiteral("delete from service_job_journal where id_service_job_tmpl = 502"));
    // Both templates fall on Wednesday, 4 March. The cancelled entry of 501 is still a row for
    // that date and holds its template back; the row of 502 is gone, so only that one is added
    // again.
    EXPECT_EQ(GenerateServiceJobJournal(&db(), monday, sunday), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from service_job_journal where id_service_job_tmpl = 501")), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from service_job_journal where id_service_job_tmpl = 502")), 1);
}

TEST_F(ServiceJobJournalGenerateTest, EdgesOfThePeriod)
{
    addTemplate(501, 401, 3, QTime(10, 0), QTime(11, 0), QVariant::fromValue(nullptr));
    // A reversed period is not an error: it contains no dates and gives 0. A missing date, by
    // contrast, raises the message checked next.
    EXPECT_EQ(GenerateServiceJobJournal(&db(), sunday, monday), 0);  // start after the end
    EXPECT_EQ(message([&] { GenerateServiceJobJournal(&db(), QDate(), sunday); }),
              QStringLiteral("Необходимо указать даты начала и конца периода"));
    // Both ends are included.
    EXPECT_EQ(GenerateServiceJobJournal(&db(), QDate(2026, 3, 4), QDate(2026, 3, 11)), 2);
}

TEST_F(ServiceJobJournalGenerateTest, StopKeepsEarlierDates)
{
    addTemplate(501, 401, 1, QTime(10, 0), QTime(11, 0), QVariant::fromValue(nullptr));
    addTemplate(502, 401, 3, QTime(10, 0), QTime(11, 0), QVariant::fromValue(nullptr));
    TStopAfterEntries progress(1);
    // The stop is honoured after Monday's entry, before Wednesday's is made. The result is -1 and
    // not the number added, although the entry of 2 March stays in the table.
    EXPECT_EQ(GenerateServiceJobJournal(&db(), monday, sunday, &progress), -1);
    EXPECT_EQ(SelectRows(db(), QStringLiteral("select date_doc from service_job_journal")),
              (QList<QVariantList>{{monday}}));
}

} // namespace
