// The sales journal's rejected-series work on a loaded result: the scan of its batches against
// the book of rejected series (each card once, each save committed at once) and the rows put into
// the report of rejected series found. No widgets.
#ifndef JOURNALS_OUTJOURNALGOODSBADSERIES_H
#define JOURNALS_OUTJOURNALGOODSBADSERIES_H

#include "core/kmRationalUnit.h"
#include "invoices_in/InvoiceBadSeriesReport.h"

#include <QDate>
#include <QMap>
#include <QSet>
#include <QString>

class IProgress;
class TDataSet;
class TFbDatabase;

struct TOutJournalScanResult
{
    QMap<int, int> ByType;  // rows per rejection type
    int Added = 0, Changed = 0, Deleted = 0;
    int CardsQueried = 0;   // find_in_bad_series runs
    bool Stopped = false;
    // "Добавлено: …, Изменено: … Удалено: …".
    QString CountersLine() const;
    // One line per type found with its name, then the counters line, joined by CR LF.
    QString Summary(const QMap<int, QString>& TypeNames) const;
};

// Scans Table from its first row; rows whose card changed are read again from the database.
TOutJournalScanResult ScanOutJournalBadSeries(TFbDatabase* DB, TDataSet* Table, IProgress* Progress = nullptr);
// The rejection types and their names (GET_TYPENAME_BS).
QMap<int, QString> OutJournalBadSeriesTypes(TFbDatabase* DB);

// Choice 1 the current row, 2 the rows whose ID is in Selected, 3 every row; the number written.
int OutJournalRowsToBadSeriesReport(TDataSet* Table, int Choice, const QSet<qint64>& Selected, const QString& Comment,
                                    IBadSeriesReportWriter* Writer);

#endif // JOURNALS_OUTJOURNALGOODSBADSERIES_H
