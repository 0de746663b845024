/*
 * Builds the text of the journal's selects and collects the values to bind, without touching the
 * database. The filter is turned into lines added after a fixed head, with one optional condition
 * after another and the ordering last. Conditions with typed text or dates add their parameter in
 * the same step, so names and values stay in pairs. The row form takes such a finished select and
 * rewrites its WHERE, which keeps the columns of a reread row the same as those of the list.
 */
#include "clients/ServiceJobJournalQuery.h"

#include "dbkit/FbSelectParser.h"

namespace {

const QString crlf = QStringLiteral("\r\n");

} // namespace

// For the organisation, type, service and performer edits an id other than 0 is used first, then
// the typed text. With neither, the edit adds no condition.
TServiceJobSql BuildServiceJobJournalSQL(const TServiceJobJournalFilter& f, const QString& serviceJobsFields)
{
    TServiceJobSql r;
    // The closing "where 1=1" lets each condition below start with "and", whichever of them comes
    // first. In real_clients_count nullif turns a count of 0 into null.
    QStringList lines{
        QStringLiteral("select sjj.*"),
        QStringLiteral(",") + serviceJobsFields,
        QStringLiteral(",(select name from db_users where id = sjj.id_db_users) as name_db_user"),
        QStringLiteral(",(select name from orgs where id = sjj.id_performer) as name_performer"),
        QStringLiteral(",(select name from orgs where id = sjj.id_storage) as name_storage"),
        QStringLiteral(",(select name from service_job_types where id = sj.id_service_job_types) as name_type"),
        QStringLiteral(",(select nullif(count(*),0) from service_job_journal_cl where id_service_job_journal = sjj.id) "
                       "as real_clients_count"),
        QStringLiteral(",(select sum(SUMMARY) from service_job_journal_cl where id_service_job_journal = sjj.id) "
                       "as real_summary"),
        QStringLiteral("from service_job_journal sjj"),
        QStringLiteral("left join service_jobs sj on sjj.id_service_jobs=sj.id"),
        QStringLiteral("where 1=1"),
    };
    // Ids are numbers, so they go in as decimal text; every typed text is a parameter.
    if (f.org.id != 0)
        lines << QStringLiteral(" and exists(select id from service_job_journal_cl where id_service_job_journal=sjj.id "
                                "and id_orgs=") + QString::number(f.org.id) + QStringLiteral(")");
    else if (!f.org.text.isEmpty()) {
        // "containing" is Firebird's substring search that ignores case, so part of a name is
        // enough. Exists keeps an entry with several matching participants to one row.
        lines << QStringLiteral(" and exists(select sjjc.id from service_job_journal_cl sjjc join orgs on "
                                "sjjc.id_orgs=orgs.id where id_service_job_journal=sjj.id and orgs.name containing "
                                ":name_org)");
        r.add(QStringLiteral("name_org"), f.org.text);
    }
    // This is a separate exists from the organisation one. With both filters set, an entry passes
    // even if one participant has the organisation and another has the contract.
    if (f.idContracts != 0)
        lines << QStringLiteral(" and exists(select id from service_job_journal_cl where id_service_job_journal=sjj.id "
                                "and id_out_orgs_contracts=") + QString::number(f.idContracts) + QStringLiteral(")");
    // Each bound works alone, and both include the day given.
    if (f.minDate.isValid()) {
        lines << QStringLiteral(" and sjj.date_doc>=:min_date_doc");
        r.add(QStringLiteral("min_date_doc"), f.minDate);
    }
    if (f.maxDate.isValid()) {
        lines << QStringLiteral(" and sjj.date_doc<=:max_date_doc");
        r.add(QStringLiteral("max_date_doc"), f.maxDate);
    }
    // The type belongs to the service, not to the entry. An entry without a joined service has
    // null here and drops out once a type is chosen.
    if (f.type.id != 0)
        lines << QStringLiteral(" and sj.id_service_job_types = ") + QString::number(f.type.id);
    else if (!f.type.text.isEmpty()) {
        lines << QStringLiteral(" and exists(select name from service_job_types where id = sj.id_service_job_types  "
                                "and name containing :name_type)");
        r.add(QStringLiteral("name_type"), f.type.text);
    }
    if (f.serviceJob.id != 0)
        lines << QStringLiteral(" and sjj.id_service_jobs =") + QString::number(f.serviceJob.id);
    else if (!f.serviceJob.text.isEmpty()) {
        lines << QStringLiteral(" and exists(select name from service_jobs where id = sjj.id_service_jobs  and name "
                                "containing :name_service_job)");
        r.add(QStringLiteral("name_service_job"), f.serviceJob.text);
    }
    if (f.performer.id != 0)
        lines << QStringLiteral(" and sjj.id_performer = ") + QString::number(f.performer.id);
    else if (!f.performer.text.isEmpty()) {
        lines << QStringLiteral(" and exists(select name from orgs where id = sjj.id_performer  and name containing "
                                ":name_performer)");
        r.add(QStringLiteral("name_performer"), f.performer.text);
    }
    // Cancelling is held as a timestamp in cancelled_dt, so null means active. A status other than
    // 1 or 2 adds no condition.
    if (f.status == 1)
        lines << QStringLiteral(" and sjj.cancelled_dt is null");
    else if (f.status == 2)
        lines << QStringLiteral(" and sjj.cancelled_dt is not null");
    // The id settles entries with equal date and time, and it stays ascending in both orders.
    lines << (f.order == 1 ? QStringLiteral("order by sjj.date_doc desc,sjj.time_start desc,sjj.id")
                           : QStringLiteral("order by sjj.date_doc,sjj.time_start,sjj.id"));
    r.sql = lines.join(crlf);
    return r;
}

TServiceJobSql ServiceJobJournalRowSQL(const TServiceJobSql& journal, qint64 id)
{
    // The copy brings the filter's parameters along, because the rewritten WHERE still refers to
    // them.
    TServiceJobSql r = journal;
    // With the default filter the WHERE becomes "(1=1 and sjj.cancelled_dt is null) and  sjj.id =
    // :id". The brackets hold the old conditions together as one operand. An entry that no longer
    // meets the filter gives no row.
    r.sql = FbSetMainWhereClause(journal.sql, QStringLiteral("(") + FbGetMainWhereClause(journal.sql)
                                                  + QStringLiteral(") and  sjj.id = :id"));
    // None of the filter's parameters is called id, so the name is free.
    r.add(QStringLiteral("id"), id);
    return r;
}

QString ServiceJobJournalClientsSQL()
{
    // The name comes from a subselect, so a participant whose organisation is not found still
    // gives a row, with a null name.
    return QStringLiteral("select a.*,(select name from orgs where id = a.id_orgs) as name_org from "
                          "service_job_journal_cl a where a.id_service_job_journal = :ID");
}
