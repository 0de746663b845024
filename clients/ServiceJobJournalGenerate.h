// Journal entries made from the weekly templates marked for generation, one per template and date.
#ifndef CLIENTS_SERVICEJOBJOURNALGENERATE_H
#define CLIENTS_SERVICEJOBJOURNALGENERATE_H

#include <QDate>
#include <QPair>

class IProgress;
class TFbDatabase;

// Adds the entries of every date from dateFrom to dateTo, both included, skipping a (date, template)
// pair already in the journal; each entry commits with its participant. A stop keeps what was added
// and returns -1; otherwise returns the number of entries added.
int GenerateServiceJobJournal(TFbDatabase* db, QDate dateFrom, QDate dateTo, IProgress* progress = nullptr);

// The period of a preset of the generation dialog (0 "Вручную" keeps from and to).
QPair<QDate, QDate> ServiceJobGeneratePreset(int index, QDate today, QDate from, QDate to);

#endif // CLIENTS_SERVICEJOBJOURNALGENERATE_H
