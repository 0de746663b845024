// The reserve journal of the cash desk: one tab-separated text file a day, "journal1/yyyy_mm_dd.txt"
// in the local data folder, Windows-1251 with CR LF line ends, a header line in a new file and one
// record a line after it. Written by the cash window and the return window.
#ifndef CASH_CASHRETURNJOURNAL_H
#define CASH_CASHRETURNJOURNAL_H

#include "core/Currency.h"

#include <QDateTime>
#include <QString>

struct TRosnJournalRecord
{
    qint64 IdStorage = 0;
    qint64 IdInvoice = 0;
    qint64 NumDoc = 0;
    double DiscountPercInv = 0;
    qint64 Id = 0;
    qint64 Code = 0;
    qint64 Amount = 0;
    qint64 AmountDnmr = 0;
    Currency Price;
    QString Name;
    double DiscountPerc = 0;
    qint64 Card = 0;
    QString Seria;
    qint64 IdInOutRows = 0;
    bool IsOutInvoice = false;
    QString Mark;
    double DiscountWithSummaryInv = 0;
};

// The header line of a new file (without its line end).
QString RosnJournalHeader();
// One record as a line (without its line end): line breaks inside the marks become
// "<ENTERSEPARATOR>", tabs and other breaks in texts a blank, so a record never spans two lines.
QString RosnJournalLine(const TRosnJournalRecord& Record, const QTime& Time);
// The file of that day.
QString RosnJournalFileName(const QDate& Day);
// Appends a record to the file of today (the folder and the header made when missing); raises when
// the file cannot be written.
void WriteRosnJournal(const TRosnJournalRecord& Record, const QDateTime& Now = QDateTime::currentDateTime());

#endif // CASH_CASHRETURNJOURNAL_H
