// The reserve journal of the cash desk: one tab-separated text file a day, "journal1/yyyy_mm_dd.txt"
// under the local data folder, Windows-1251, CR LF, a header line in a new file and one record a
// line. Line breaks inside a value are written as "<ENTERSEPARATOR>" and tabs as blanks, so a
// record never spans lines or gains columns.
#ifndef CASH_CASHRESERVEJOURNAL_H
#define CASH_CASHRESERVEJOURNAL_H

#include "core/Currency.h"

#include <QDateTime>
#include <QList>
#include <QString>

class TDataSet;

struct TRosnJournalRecord
{
    qint64 IdStorage = 0;
    qint64 IdInvoice = 0;       // stored header, 0 before storing
    qint64 NumDoc = 0;
    double DiscountPercInv = 0;
    qint64 Id = 0;              // stored row, 0 before storing
    qint64 Code = 0;            // goods id
    qint64 Amount = 0;
    int AmountDnmr = 0;
    Currency Price;
    QString Name;
    double DiscountPerc = 0;
    qint64 Card = 0;
    QString Seria;
    qint64 IdInoutRows = 0;
    bool IsOutInvoice = true;
    QString Mark;
    double DiscountWithSummaryInv = 0;
};

// The journal's file of a day.
QString RosnJournalFileName(const QDate& Day);
// The header line (without line end).
QString RosnJournalHeader();
// One record as a line (without line end).
QString RosnJournalLine(const TRosnJournalRecord& Record, const QTime& Time);
// Appends the records to the file of Now's day (folder and header made when missing); raises
// when the file cannot be written.
void WriteRosnJournal(const QList<TRosnJournalRecord>& Records, const QDateTime& Now = QDateTime::currentDateTime());
// A sale record of the current row of the check rows.
TRosnJournalRecord RosnJournalRecordOfRow(TDataSet& Rows, qint64 IdStorage, qint64 IdInvoice, double DiscountPercInv,
                                          double DiscountWithSummaryInv);
// Sale records of every row (the cursor is kept).
QList<TRosnJournalRecord> RosnJournalRecordsOfRows(TDataSet& Rows, qint64 IdStorage, qint64 IdInvoice,
                                                   double DiscountPercInv, double DiscountWithSummaryInv);

#endif // CASH_CASHRESERVEJOURNAL_H
