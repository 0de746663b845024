// The selects of the visit journal: the visits of a period and the services a visitor took part in
// on the days of one visit.
#ifndef CLIENTS_VISITJOURNALQUERY_H
#define CLIENTS_VISITJOURNALQUERY_H

#include "clients/ServiceJobJournalQuery.h"

#include <QDateTime>

struct TVisitJournalFilter
{
    TServiceJobFilterEdit org;
    QDate minDate, maxDate;   // invalid: not set; the end day counts whole
    int order = 0;            // 0 date/time, 1 reverse
};

// orgsFields: the columns of ORGS without aliases (TDM::GetFieldsSQL).
TServiceJobSql BuildVisitJournalSQL(const TVisitJournalFilter& filter, const QString& orgsFields);
// The services of a visit; clFields: the columns of SERVICE_JOB_JOURNAL_CL for aliases "b"/"cl".
// A visit without an end shows none.
TServiceJobSql VisitServicesSQL(const QString& clFields, qint64 idOrgs, const QDateTime& dtStart,
                                const QDateTime& dtEnd);

#endif // CLIENTS_VISITJOURNALQUERY_H
