/*
 * Turns weekly service templates into dated journal rows and works out the periods offered for
 * that run. The templates are read once, grouped by week day, in a transaction of their own. Then
 * the period is walked day by day, and each template of that day goes to addEntry, which opens its
 * own transaction and commits it when a row was added. Since addEntry itself looks for an existing
 * row, running the same period twice adds just what is not there yet. Progress is optional: a null
 * pointer turns off both the texts and the stop checks.
 */
#include "clients/ServiceJobJournalGenerate.h"

#include "core/Exception.h"
#include "core/Progress.h"
#include "core/Variants.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"

#include <QHash>
#include <QList>
#include <QTime>

namespace {

// One template as the generator needs it. A zero idPerformer or idOrgs means none, and an invalid
// timeEnd means the end has to come from duration, which is in minutes.
struct TJobTemplate
{
    qint64 idServiceJobs = 0, idTmpl = 0, idPerformer = 0, idOrgs = 0;
    QTime timeStart, timeEnd;
    int duration = 0;
};

QHash<int, QList<TJobTemplate>> readTemplates(TFbDatabase* db)
{
    TFbTransaction tr(db);
    TFbTransactionScope scope(tr);
    TFbQuery q(&tr);
    // The WHERE keeps templates that have a start and either an end or a duration, so addEntry has
    // something to work the end out from. The order by start time carries over into the lists, as
    // rows are appended in the order they arrive.
    q.setSQL(QStringLiteral(
        "select a.id,a.name,a.is_personal,a.price,a.price_min,a.max_discount_percent,a.id_performer,"
        "a.id_service_job_types ,b.ID as ID1,b.time_start,b.time_end,b.duration,b.week_day,b.id_performer as "
        "id_performer1,b.id_orgs from service_jobs a join service_job_tmpl b on b.id_service_jobs = a.id where "
        "b.auto_journal=1 and a.isdisabled=0 and b.time_start is not null and (b.time_end is not null or b.duration "
        "is not null) order by b.week_day,b.time_start,b.id"));
    QHash<int, QList<TJobTemplate>> byDay;
    for (q.execute(); !q.eof(); q.next()) {
        TJobTemplate t;
        // Both tables have an id and a performer, hence the aliases: ID is the service and ID1 the
        // template. The template's performer wins, and the service's one is used when the template
        // has 0 or none.
        t.idServiceJobs = q.value(QStringLiteral("ID")).toLongLong();
        const qint64 jobPerformer = q.value(QStringLiteral("ID_PERFORMER")).toLongLong();
        const qint64 tmplPerformer = q.value(QStringLiteral("ID_PERFORMER1")).toLongLong();
        t.idPerformer = tmplPerformer != 0 ? tmplPerformer : jobPerformer;
        t.idTmpl = q.value(QStringLiteral("ID1")).toLongLong();
        t.idOrgs = q.value(QStringLiteral("ID_ORGS")).toLongLong();
        t.timeStart = q.value(QStringLiteral("TIME_START")).toTime();
        const QVariant end = q.value(QStringLiteral("TIME_END"));
        t.timeEnd = VarIsClear(end) ? QTime() : end.toTime();
        t.duration = q.value(QStringLiteral("DURATION")).toInt();
        // The key is compared with QDate::dayOfWeek later, so WEEK_DAY has to count from 1 for
        // Monday to 7 for Sunday. A template with another value is read but never used.
        byDay[q.value(QStringLiteral("WEEK_DAY")).toInt()] << t;
    }
    return byDay;
}

bool stopped(IProgress* progress) { return progress != nullptr && progress->stopRequested(); }

// One entry with its participant in one transaction; false when the pair is already taken.
bool addEntry(TFbDatabase* db, const TJobTemplate& t, QDate date)
{
    TFbTransaction tr(db);
    tr.setParams(true, false, false);
    TFbTransactionScope scope(tr);
    TFbQuery check(&tr);
    check.setSQL(QStringLiteral("select ID from SERVICE_JOB_JOURNAL where DATE_DOC=:DATE_DOC and "
                                "ID_SERVICE_JOB_TMPL = :ID_SERVICE_JOB_TMPL"));
    check.setParam(QStringLiteral("DATE_DOC"), date);
    check.setParam(QStringLiteral("ID_SERVICE_JOB_TMPL"), t.idTmpl);
    check.execute();
    // Leaves before scope.commit(), with nothing written.
    if (!check.eof())
        return false;
    // A template end of 00:00 counts as none.
    const QTime end = t.timeEnd.isValid() && t.timeEnd != QTime(0, 0) ? t.timeEnd : t.timeStart.addSecs(t.duration * 60);
    // addSecs wraps at midnight: a start of 23:30 with a duration of 60 gives an end of 00:30,
    // stored without any mark of the next day.
    TFbQuery ins(&tr);
    ins.setSQL(QStringLiteral(
        "insert into service_job_journal (ID_SERVICE_JOBS,ID_SERVICE_JOB_TMPL,DATE_DOC,TIME_START,TIME_END,INFO,"
        "ID_PERFORMER) values  (:ID_SERVICE_JOBS,:ID_SERVICE_JOB_TMPL,:DATE_DOC,:TIME_START,:TIME_END,:INFO,"
        ":ID_PERFORMER) returning (ID) "));
    ins.setParam(QStringLiteral("ID_SERVICE_JOBS"), t.idServiceJobs);
    ins.setParam(QStringLiteral("ID_SERVICE_JOB_TMPL"), t.idTmpl);
    ins.setParam(QStringLiteral("DATE_DOC"), date);
    ins.setParam(QStringLiteral("TIME_START"), t.timeStart);
    ins.setParam(QStringLiteral("TIME_END"), end);
    ins.setParam(QStringLiteral("INFO"), QStringLiteral("+"));
    ins.setParam(QStringLiteral("ID_PERFORMER"), t.idPerformer == 0 ? VarNull() : QVariant(t.idPerformer));
    ins.execute();
    // The insert ends in "returning (ID)", so the new key is read from the executed query itself.
    // The participant row below needs it.
    const qint64 id = ins.value(0).toLongLong();
    // A template without a client gives an entry with no participant row.
    if (t.idOrgs != 0) {
        TFbQuery cl(&tr);
        cl.setSQL(QStringLiteral("insert into service_job_journal_cl (id_service_job_journal,id_orgs) values "
                                 "(:id_service_job_journal,:id_orgs)"));
        cl.setParam(QStringLiteral("id_service_job_journal"), id);
        cl.setParam(QStringLiteral("id_orgs"), t.idOrgs);
        cl.execute();
    }
    scope.commit();
    return true;
}

} // namespace

int GenerateServiceJobJournal(TFbDatabase* db, QDate dateFrom, QDate dateTo, IProgress* progress)
{
    if (!dateFrom.isValid() || !dateTo.isValid())
        throw Exception(QStringLiteral("Необходимо указать даты начала и конца периода"));
    if (progress != nullptr)
        progress->setText(QStringLiteral("Идет генерация журнала услуг на период: ")
                          + dateFrom.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" ... ")
                          + dateTo.toString(QStringLiteral("dd.MM.yyyy")));
    const QHash<int, QList<TJobTemplate>> byDay = readTemplates(db);
    if (stopped(progress))
        return -1;
    // daysTo is negative when the period is reversed, so the maximum is held at 0. The loop below
    // then does not run and the result is 0.
    if (progress != nullptr)
        progress->setMax(qMax<qint64>(0, dateFrom.daysTo(dateTo)));
    int added = 0;
    qint64 position = 0;
    for (QDate d = dateFrom; d <= dateTo; d = d.addDays(1)) {
        // A week day without templates yields an empty list here, and the day is passed over.
        for (const TJobTemplate& t : byDay.value(d.dayOfWeek())) {
            if (addEntry(db, t, d)) {
                ++added;
                if (progress != nullptr)
                    progress->setAdvancedText(QStringLiteral("Добавлено: ") + QString::number(added));
            }
            if (stopped(progress))
                return -1;
            if (progress != nullptr)
                progress->setPosition(++position);
        }
        // Needed as well as the check in the inner loop, which is not reached on a day without
        // templates.
        if (stopped(progress))
            return -1;
    }
    return added;
}

// The week presets count from today's day number. On a Wednesday w is 3, so preset 1 ends in 4
// days, on Sunday, preset 2 ends in 11 days, on the Sunday after, and preset 3 runs from day 5,
// Monday, to day 11.
QPair<QDate, QDate> ServiceJobGeneratePreset(int index, QDate today, QDate from, QDate to)
{
    const int w = today.dayOfWeek();
    // The first days of the next two months. The year is taken from the shifted date too, so a
    // December day leads to January of the following year.
    const QDate month1(today.addMonths(1).year(), today.addMonths(1).month(), 1);
    const QDate month2(today.addMonths(2).year(), today.addMonths(2).month(), 1);
    switch (index) {
    case 1: return {today, today.addDays(7 - w)};
    case 2: return {today, today.addDays(14 - w)};
    case 3: return {today.addDays(8 - w), today.addDays(14 - w)};
    // The day before the first of a month is the last day of the month before it, whatever its
    // length. Preset 5 ends with next month, and preset 6 is next month alone.
    case 4: return {today, month1.addDays(-1)};
    case 5: return {today, month2.addDays(-1)};
    case 6: return {month1, month2.addDays(-1)};
    default: return {from, to};
    }
}
