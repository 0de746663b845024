/*
 * Writes journal entries and their participants, and holds the small date and time sums that go
 * with them. Each public write opens one transaction and commits it as its last database step, so
 * an exception on the way leaves before the commit. Helpers that take a transaction run inside the
 * caller's and do not commit, which lets an entry and its first participant be saved together.
 * Zero ids, empty texts and missing times or dates are turned into database nulls by the small
 * functions at the top.
 */
#include "clients/ServiceJobJournalWrite.h"

#include "core/Exception.h"
#include "core/Variants.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"

namespace {

QVariant idOrNull(qint64 id) { return id == 0 ? VarNull() : QVariant(id); }
QVariant textOrNull(const QString& s) { return s.isEmpty() ? VarNull() : QVariant(s); }
// Midnight is a real time here: an optional holding 00:00 is stored as such, and just an empty
// optional becomes null.
QVariant timeOrNull(const std::optional<QTime>& t) { return t ? QVariant(*t) : VarNull(); }
QVariant dateOrNull(const QDate& d) { return d.isValid() ? QVariant(d) : VarNull(); }
QVariant clearToNull(const QVariant& v) { return VarIsClear(v) ? VarNull() : v; }

// The participant's values of the insert and the update.
void bindClient(TFbQuery& q, const TServiceJobJournalClientValues& c)
{
    // Bound without a turn to null. Both paths to insertClient and the update make sure that
    // idOrgs is not 0 first.
    q.setParam(QStringLiteral("id_orgs"), c.idOrgs);
    q.setParam(QStringLiteral("info"), textOrNull(c.info));
    q.setParam(QStringLiteral("summary"), clearToNull(c.summary));
    q.setParam(QStringLiteral("time_start"), timeOrNull(c.timeStart));
    q.setParam(QStringLiteral("time_end"), timeOrNull(c.timeEnd));
    q.setParam(QStringLiteral("id_out_orgs_contracts"), idOrNull(c.idContract));
    q.setParam(QStringLiteral("id_out_orgs_spec_sj"), idOrNull(c.idSpecSJ));
    q.setParam(QStringLiteral("pay_deadline"), dateOrNull(c.payDeadline));
}

// Adds the row in the caller's transaction and leaves the commit to the caller. The new id comes
// back through the returning clause.
qint64 insertClient(TFbTransaction& tr, qint64 idEntry, const TServiceJobJournalClientValues& c)
{
    TFbQuery q(&tr);
    q.setSQL(QStringLiteral(
        "insert into service_job_journal_cl (id_service_job_journal,id_orgs,info,summary,time_start,time_end,"
        "id_out_orgs_contracts,id_out_orgs_spec_sj,pay_deadline) values  (:id_service_job_journal,:id_orgs,:info,"
        ":summary,:time_start,:time_end,:id_out_orgs_contracts,:id_out_orgs_spec_sj,:pay_deadline) returning(ID)"));
    q.setParam(QStringLiteral("id_service_job_journal"), idEntry);
    bindClient(q, c);
    q.execute();
    return q.value(0).toLongLong();
}

// Returns the first column of the first row, or an invalid QVariant when there is no row. It reads
// in the caller's transaction, so it also sees what that transaction has already written.
QVariant singleValue(TFbTransaction& tr, const QString& sql, const QList<QPair<QString, QVariant>>& params)
{
    TFbQuery q(&tr);
    q.setSQL(sql);
    for (const auto& [name, value] : params)
        q.setParam(name, value);
    q.execute();
    return q.eof() ? QVariant() : q.value(0);
}

// Runs one statement in a transaction of its own. The statement must have a parameter named id.
// The number of rows it touched is not looked at, so an id that does not exist passes without an
// error.
void execOne(TFbDatabase* db, const QString& sql, qint64 id)
{
    TFbTransaction tr(db);
    tr.setParams(true, false, false);
    TFbTransactionScope scope(tr);
    TFbQuery q(&tr);
    q.setSQL(sql);
    q.setParam(QStringLiteral("id"), id);
    q.execute();
    scope.commit();
}

} // namespace

qint64 SaveServiceJobJournalEntry(TFbDatabase* db, const TServiceJobJournalEntryValues& e,
                                  const TServiceJobJournalClientValues& client)
{
    TFbTransaction tr(db);
    tr.setParams(true, false, false);
    TFbTransactionScope scope(tr);
    TFbQuery q(&tr);
    if (e.id == 0)
        q.setSQL(QStringLiteral(
            "insert into service_job_journal (id_service_jobs,id_service_job_tmpl,id_performer,info,date_doc,"
            "time_start,time_end,id_storage) values  (:id_service_jobs,:id_service_job_tmpl,:id_performer,:info,"
            ":date_doc,:time_start,:time_end, :id_storage) returning(ID)"));
    else {
        // The two counts are columns of the update alone. Their parameters are therefore bound in
        // this branch, as the insert has none of these names.
        q.setSQL(QStringLiteral(
            "update service_job_journal set id_service_jobs = :id_service_jobs,id_service_job_tmpl=:id_service_job_tmpl,"
            "id_performer=:id_performer,info=:info,date_doc=:date_doc,time_start=:time_start,time_end=:time_end,"
            "clients_count=:clients_count,fixed_clients_count=:fixed_clients_count,id_storage=:id_storage "
            "where id = :id"));
        q.setParam(QStringLiteral("clients_count"), clearToNull(e.clientsCount));
        q.setParam(QStringLiteral("fixed_clients_count"), clearToNull(e.fixedClientsCount));
        q.setParam(QStringLiteral("id"), e.id);
    }
    // From here on the parameter names are common to both statements. A name changed in one of
    // them has to be changed in the other. The service id and the date go in as given, without a
    // turn to null.
    q.setParam(QStringLiteral("id_service_jobs"), e.idServiceJobs);
    q.setParam(QStringLiteral("id_service_job_tmpl"), idOrNull(e.idTmpl));
    q.setParam(QStringLiteral("id_performer"), idOrNull(e.idPerformer));
    q.setParam(QStringLiteral("info"), textOrNull(e.info));
    q.setParam(QStringLiteral("date_doc"), e.dateDoc);
    q.setParam(QStringLiteral("time_start"), timeOrNull(e.timeStart));
    q.setParam(QStringLiteral("time_end"), timeOrNull(e.timeEnd));
    q.setParam(QStringLiteral("id_storage"), idOrNull(e.idStorage));
    q.execute();
    // An existing entry is finished here. The client argument is not used for it, and its
    // participants stay as they are.
    if (e.id != 0) {
        scope.commit();
        return e.id;
    }
    const qint64 id = q.value(0).toLongLong();
    // A copy, since the organisation may be filled in from the template. The other participant
    // values given by the caller are kept in that case.
    TServiceJobJournalClientValues c = client;
    if (c.idOrgs == 0 && e.idTmpl != 0)
        c.idOrgs = singleValue(tr, QStringLiteral("select id_orgs from service_job_tmpl where id=:id"),
                               {{QStringLiteral("id"), e.idTmpl}})
                       .toLongLong();
    // Still 0 when neither the caller nor the template names a client, or when the template is not
    // found, as an invalid QVariant converts to 0. The entry is then saved without a participant.
    if (c.idOrgs != 0)
        insertClient(tr, id, c);
    scope.commit();
    return id;
}

qint64 SaveServiceJobJournalClient(TFbDatabase* db, qint64 idEntry, qint64 id,
                                   const TServiceJobJournalClientValues& c, const QString& clientName)
{
    if (c.idOrgs == 0)
        throw Exception(QStringLiteral("Необходимо указать участника"));
    TFbTransaction tr(db);
    tr.setParams(true, false, false);
    TFbTransactionScope scope(tr);
    // The search for the same client leaves out the row being saved, so participant 5 can be saved
    // again with its client unchanged. It runs in the transaction that does the write.
    const QVariant other = singleValue(
        tr,
        QStringLiteral("select id from service_job_journal_cl where id_service_job_journal=:id_parent and id<>:id "
                       "and id_orgs = :id_orgs"),
        {{QStringLiteral("id_parent"), idEntry}, {QStringLiteral("id"), id}, {QStringLiteral("id_orgs"), c.idOrgs}});
    // A valid value means that a row was found. The exception leaves before anything is written.
    if (other.isValid())
        throw Exception(QStringLiteral("Данный участник ") + clientName + QStringLiteral(" уже присутствует в списке!")
                        + QStringLiteral("\r\nСохранение невозможно."));
    qint64 result = id;
    if (id == 0)
        result = insertClient(tr, idEntry, c);
    else {
        TFbQuery q(&tr);
        q.setSQL(QStringLiteral(
            "update service_job_journal_cl set id_service_job_journal = :id_service_job_journal,id_orgs = :id_orgs,"
            "info= :info,summary = :summary ,time_start = :time_start,time_end = :time_end,id_out_orgs_contracts= "
            ":id_out_orgs_contracts,id_out_orgs_spec_sj=:id_out_orgs_spec_sj ,pay_deadline = :pay_deadline where id = :id"));
        // The update sets the parent entry as well, so saving under another idEntry moves the
        // participant there.
        q.setParam(QStringLiteral("id_service_job_journal"), idEntry);
        bindClient(q, c);
        q.setParam(QStringLiteral("id"), id);
        q.execute();
    }
    scope.commit();
    return result;
}

// Reads in a transaction that is left without a commit, as nothing is changed.
std::optional<TServiceJobTemplateValues> ReadServiceJobTemplate(TFbDatabase* db, qint64 id)
{
    TFbTransaction tr(db);
    tr.setParams(false, false, false);
    TFbTransactionScope scope(tr);
    TFbQuery q(&tr);
    q.setSQL(QStringLiteral("select * from service_job_tmpl where id = :id"));
    q.setParam(QStringLiteral("id"), id);
    q.execute();
    if (q.eof())
        return std::nullopt;
    // Gives one invalid QVariant for a column without a value, so callers need a single test,
    // isValid.
    auto v = [&q](const char* name) {
        const QVariant value = q.value(QString::fromLatin1(name));
        return VarIsClear(value) ? QVariant() : value;
    };
    // The values are matched to the fields by position, and all five are QVariant. A swapped pair
    // would still compile, so this order must follow the struct.
    return TServiceJobTemplateValues{v("ID_PERFORMER"), v("TIME_START"), v("TIME_END"), v("DURATION"), v("ID_ORGS")};
}

// Sets cancelled_dt to the server's time, or to null to resume. The journal's status filter tests
// the same column. Cancelling an entry again replaces the earlier time.
void SetServiceJobJournalCancelled(TFbDatabase* db, qint64 id, bool cancelled)
{
    if (id == 0)
        throw Exception(QStringLiteral("ID строки не указан. обратитесь в техподдержку"));
    execOne(db,
            cancelled ? QStringLiteral("update service_job_journal set cancelled_dt=current_timestamp where id=:id ")
                      : QStringLiteral("update service_job_journal set cancelled_dt=null where id=:id "),
            id);
}

void DeleteServiceJobJournal(TFbDatabase* db, qint64 id)
{
    execOne(db, QStringLiteral("delete from service_job_journal where id = :id"), id);
}

void DeleteServiceJobJournalClient(TFbDatabase* db, qint64 id)
{
    execOne(db, QStringLiteral("delete from service_job_journal_cl where id = :id"), id);
}

// From 23:30 to 00:15 secsTo gives -83700; adding 86400 makes 2700 seconds, or 45 minutes. Equal
// times give 0, not a whole day, and left-over seconds are dropped.
int ServiceJobDurationMinutes(QTime start, QTime end)
{
    int seconds = start.secsTo(end);
    if (seconds < 0)
        seconds += 24 * 60 * 60;
    return seconds / 60;
}

// A days value of 0 is a real term and makes the deadline the document date itself.
QDate ServiceJobDefaultPayDeadline(QDate dateDoc, int days)
{
    if (!dateDoc.isValid() || days == -1)
        return {};
    return dateDoc.addDays(days);
}
