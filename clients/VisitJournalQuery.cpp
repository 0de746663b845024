/*
 * Builds the text and named parameters of two selects for the caller to run; no statement is
 * executed here. Values typed by the user travel as parameters, while column lists and the numeric
 * organisation id are put straight into the text. Both selects resolve ids to names by subselects,
 * so an id without a match still leaves its row in place.
 */
#include "clients/VisitJournalQuery.h"

// The "where 1=1" lets each condition that applies be appended with "and". An organisation id
// takes precedence over typed text, which is used only when the id is 0.
TServiceJobSql BuildVisitJournalSQL(const TVisitJournalFilter& f, const QString& orgsFields)
{
    TServiceJobSql r;
    QString sql = QStringLiteral("select a.*,") + orgsFields
                  + QStringLiteral(",(select name from db_users where id = a.id_db_users) as name_db_user"
                                   ",(select name from orgs where id = a.id_storage) as name_storage"
                                   " from visitors a left join orgs on a.id_orgs = orgs.id where 1=1");
    if (f.org.id != 0)
        sql += QStringLiteral(" and a.id_orgs=") + QString::number(f.org.id);
    else if (!f.org.text.isEmpty()) {
        sql += QStringLiteral(" and orgs.name containing :name_org");
        r.add(QStringLiteral("name_org"), f.org.text);
    }
    if (f.minDate.isValid()) {
        sql += QStringLiteral(" and a.dt_start>=:min_date_doc");
        r.add(QStringLiteral("min_date_doc"), f.minDate.startOfDay());
    }
    if (f.maxDate.isValid()) {
        sql += QStringLiteral(" and a.dt_end<:max_date_doc");
        // The bound is the start of the next day and the comparison is strict: 31 March becomes 1
        // April 00:00, so a visit ending at 23:59 on the 31st still counts.
        r.add(QStringLiteral("max_date_doc"), f.maxDate.addDays(1).startOfDay());
    }
    sql += f.order == 1 ? QStringLiteral("\r\norder by a.dt_start desc") : QStringLiteral("\r\norder by a.dt_start");
    r.sql = sql;
    return r;
}

TServiceJobSql VisitServicesSQL(const QString& clFields, qint64 idOrgs, const QDateTime& dtStart,
                                const QDateTime& dtEnd)
{
    TServiceJobSql r;
    r.sql = QStringLiteral("select a.*,") + clFields
            + QStringLiteral(",(select name from db_users where id = a.id_db_users) as name_db_user"
                             ",(select name from orgs where id = a.id_performer) as name_performer"
                             ",(select name from orgs where id = a.id_storage) as name_storage"
                             ",(select name from orgs where id = b.id_orgs) as name_orgs"
                             ",(select name from service_job_types where id = sj.id_service_job_types) as name_type"
                             " from service_job_journal a"
                             " join service_job_journal_cl b on a.id = b.id_service_job_journal"
                             " join service_jobs sj on sj.id = a.id_service_jobs"
                             " where a.date_doc between :DT1 and :dt2"
                             " and b.id_orgs = :id_org "
                             " and a.cancelled_dt is null"
                             " order by a.date_doc,a.time_start,a.id");
    // Without an end the range ends at day 0, before any entry.
    r.add(QStringLiteral("DT1"), dtStart.date());
    // With a start of 5 May 2024 the range runs from 2024-05-05 to 1899-12-30, which no date can
    // satisfy.
    r.add(QStringLiteral("dt2"), dtEnd.isValid() ? dtEnd.date() : QDate(1899, 12, 30));
    r.add(QStringLiteral("id_org"), idOrgs);
    return r;
}
