// Writes of the service-job journal below the windows: an entry with its automatic participant,
// a participant, cancel and resume, deletes; the template an entry starts from; and the editors'
// time arithmetic.
#ifndef CLIENTS_SERVICEJOBJOURNALWRITE_H
#define CLIENTS_SERVICEJOBJOURNALWRITE_H

#include <QDate>
#include <QString>
#include <QTime>
#include <QVariant>
#include <optional>

class TFbDatabase;

struct TServiceJobJournalClientValues
{
    qint64 idOrgs = 0;
    QString info;
    QVariant summary;                  // Null or empty: not given
    std::optional<QTime> timeStart, timeEnd;
    qint64 idContract = 0, idSpecSJ = 0;
    QDate payDeadline;                 // invalid: none
};

struct TServiceJobJournalEntryValues
{
    qint64 id = 0;                     // 0: a new entry
    qint64 idServiceJobs = 0, idTmpl = 0, idPerformer = 0, idStorage = 0;
    QString info;
    QDate dateDoc;
    std::optional<QTime> timeStart, timeEnd;
    QVariant clientsCount, fixedClientsCount;   // Null or empty: not given
};

// Saves the entry; a new one gets its automatic participant (client, else the template's client)
// in the same transaction, so both are saved or neither. Returns the entry's id.
qint64 SaveServiceJobJournalEntry(TFbDatabase* db, const TServiceJobJournalEntryValues& entry,
                                  const TServiceJobJournalClientValues& client);
// Saves participant id (0: a new one) of entry idEntry; a client already among the entry's other
// participants is refused with the message naming clientName. Returns the participant's id.
qint64 SaveServiceJobJournalClient(TFbDatabase* db, qint64 idEntry, qint64 id,
                                   const TServiceJobJournalClientValues& client, const QString& clientName);
// What a template gives a new entry; an invalid value where the template has none.
struct TServiceJobTemplateValues
{
    QVariant idPerformer, timeStart, timeEnd, duration, idOrgs;
};
// Nullopt when there is no such template.
std::optional<TServiceJobTemplateValues> ReadServiceJobTemplate(TFbDatabase* db, qint64 id);

void SetServiceJobJournalCancelled(TFbDatabase* db, qint64 id, bool cancelled);
void DeleteServiceJobJournal(TFbDatabase* db, qint64 id);
void DeleteServiceJobJournalClient(TFbDatabase* db, qint64 id);

// Whole minutes from start to end; an end before the start is on the next day.
int ServiceJobDurationMinutes(QTime start, QTime end);
// The default pay deadline of a new participant: dateDoc plus days, none at -1 or without a date.
QDate ServiceJobDefaultPayDeadline(QDate dateDoc, int days);

#endif // CLIENTS_SERVICEJOBJOURNALWRITE_H
