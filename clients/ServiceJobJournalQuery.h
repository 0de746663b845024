// The select of the service-job journal and of its participants, built from the window's filters
// without a widget, and the single-row form of it.
#ifndef CLIENTS_SERVICEJOBJOURNALQUERY_H
#define CLIENTS_SERVICEJOBJOURNALQUERY_H

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantList>

// A filter edit bound to a book: a chosen id wins over the typed text.
struct TServiceJobFilterEdit
{
    qint64 id = 0;
    QString text;
};

struct TServiceJobJournalFilter
{
    TServiceJobFilterEdit org, type, serviceJob, performer;
    qint64 idContracts = 0;
    QDate minDate, maxDate;   // invalid: not set
    int status = 1;           // 0 all, 1 active, 2 cancelled
    int order = 0;            // 0 date/time, 1 reverse
};

// SQL text with named parameters and their values.
struct TServiceJobSql
{
    QString sql;
    QStringList paramNames;
    QVariantList paramValues;
    void add(const QString& name, const QVariant& value)
    {
        paramNames << name;
        paramValues << value;
    }
};

// serviceJobsFields: the columns of SERVICE_JOBS for aliases "sj"/"sj" (TDM::GetFieldsSQL).
TServiceJobSql BuildServiceJobJournalSQL(const TServiceJobJournalFilter& filter, const QString& serviceJobsFields);
// The same select narrowed to the entry ID, its main WHERE rewritten; parameter id added.
TServiceJobSql ServiceJobJournalRowSQL(const TServiceJobSql& journal, qint64 id);
// The participants of an entry, parameter ID.
QString ServiceJobJournalClientsSQL();

#endif // CLIENTS_SERVICEJOBJOURNALQUERY_H
