// The regulator's web search of rejected series: the request, the answer workbook turned into the
// preliminary table (one row per series), and the loads that store the result at once.
#ifndef REGISTERS_BADSERIESWEB_H
#define REGISTERS_BADSERIESWEB_H

#include <QDate>
#include <QString>

class IProgress;
class IWaitWindow;
class TClientDataSet;
class TDataSet;

// Search criteria; empty texts and null dates are no criteria. Producer and country are asked by
// the dialog but not sent: the search has no keys for them.
struct TBadSeriesWebCriteria
{
    QString Letter;
    QDate DateFrom;
    QDate DateTo;
    QString Seria;
    QString Name;
    QString Producer;
    QString Country;
    bool IsEmpty() const;
};

// "https://" Host "/services/lssearch?" with the given criteria, then "&xls=1".
QString BadSeriesWebUrl(const QString& Host, const TBadSeriesWebCriteria& Criteria);
// One series of the site's series cell: upper-cased, without "АН."/"АНАЛИЗ" in front, without
// " ОТ ...", " ИЗГ. ...", " ИЗГ ..." after it and without a leading "№".
QString NormalizeBadSeriesWebSeria(const QString& Item);
// The letter text: the number (without leading blanks and "№") and the date after " от ".
struct TBadSeriesWebLetter
{
    QString Number;
    QDate Date;
};
TBadSeriesWebLetter SplitBadSeriesWebLetter(const QString& Text);

// The answer workbook's rows (first row the column names) appended to Table, recreated. A stop
// of Wait ends the reading quietly with the rows so far (true when stopped).
bool FillBadSeriesFromWebWorkbook(TClientDataSet* Table, TDataSet* Workbook, IProgress* Wait);

// Sends the search and fills Table. With FromDialog the criteria dialog asks first (its start date
// remembered); without any criterion the period ends today.
void LoadBadSeriesFileFromRZND(TClientDataSet* Table, bool FromDialog, const TBadSeriesWebCriteria& Criteria);
// The whole load stored at once in add mode, reported by notices and a log; errors are caught.
void LoadBadSeriesFromRZNDDialog();
void LoadBadSeriesFromRZNDDays(int DaysCont);

#endif // REGISTERS_BADSERIESWEB_H
