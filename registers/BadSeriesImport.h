// Storing a preliminary table of read series into the rejected-series book: each row's letter found
// by its number or created, its series cell split into single series, every series the book does
// not hold yet added; rows that cannot be taken are marked (NOTOK, EXCEPTMESSAGE). In replace mode
// every series of the book that the run neither found nor added is deleted afterwards, the series
// of the rows in error among them; a stopped run deletes nothing.
#ifndef REGISTERS_BADSERIESIMPORT_H
#define REGISTERS_BADSERIESIMPORT_H

#include <QDate>
#include <QString>
#include <QStringList>

class IProgress;
class TClientDataSet;
class TFbDatabase;

struct TBadSeriesImportResult
{
    int Added = 0;
    int Deleted = 0;
    int Errors = 0; // rows, not series
    bool Stopped = false;
};

// The items of one series cell: split at ";", ",", CR, LF and tab, trimmed, empty ones dropped.
QStringList SplitBadSeriesCell(const QString& Cell);
// A date of issue taken out of "SERIES от date" or "SERIES(date)" (CheckDateFromSeria): the bare
// series and the date (null when unreadable).
struct TBadSeriesItem
{
    QString Seria;
    QDate Date;
};
TBadSeriesItem ParseBadSeriesItem(const QString& Item, bool CheckDateFromSeria);

// Needs the right "REF:BADSERIES:Импорт". Errors: "Таблица не открыта"; a failure on a letter ends
// the run with its text (what was stored stays). Wait (may be null) shows texts and progress and
// stops the run after the current row; a stop deletes nothing.
TBadSeriesImportResult ImportBadSeries(TFbDatabase* DB, TClientDataSet* Table, bool DelOld, bool CheckDateFromSeria,
                                       IProgress* Wait);

// The right the store needs; raises "Нет доступа к загрузке реестра забракованных серий" without it.
void CheckBadSeriesImportAccess();

#endif // REGISTERS_BADSERIESIMPORT_H
