// "Разместить в отчете по выявленным забракованным сериям (ручной набор)" of both invoice windows:
// the current, marked or every row of the invoice put into the report of rejected series found.
// The report's parameters dialog and its writer are the journals' units, registered by the program.
#ifndef INVOICES_IN_INVOICEBADSERIESREPORT_H
#define INVOICES_IN_INVOICEBADSERIESREPORT_H

#include "core/kmRationalUnit.h"

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>

class QWidget;
class TDataSet;

// One row of the report of rejected series found.
struct TBadSeriesReportRow
{
    TRational QuantityIn, QuantityOut;
    QString Letter, Comment, Seria;
    QDate DateDoc;
    qint64 IdProducers = 0, IdOrgs = 0, IdStorage = 0, IdGoods = 0;
};

// The writer of the report rows: all the rows of one call go in one transaction, none when one
// fails.
class IBadSeriesReportWriter
{
public:
    virtual ~IBadSeriesReportWriter() = default;
    virtual void AddBadSeriesReportRows(const QList<TBadSeriesReportRow>& Rows) = 0;
};

// "Укажите параметры вставки данных в отчет": the report's date and comment and which rows go
// (1 the current row, 2 the marked rows, 3 every row), starting from the values given; false when
// cancelled.
class IBadSeriesReportParams
{
public:
    virtual ~IBadSeriesReportParams() = default;
    virtual bool QueryBadSeriesReportParams(QDate& Date, QString& Comment, int& Choice, QWidget* Parent) = 0;
};

// The command of one invoice window; the parameters are kept for its next run.
class TInvoiceBadSeriesReport
{
public:
    // BSDate_doc, bsComments and bsCheckRec of the window.
    QDate BSDate_doc;
    QString bsComments;
    int bsCheckRec = 0;

    // The invoice the rows belong to.
    struct TInvoice
    {
        bool Outgoing = false;
        QString NumberDoc;
        QDate DateDoc;
        QString ReasonName;
        qint64 Storage = 0;
    };

    // Asks the parameters and writes the rows (Rows: the window's rows, Selected: the marked rows'
    // IDPRIMARY); the number of rows written, -1 when cancelled, when the writing failed (none
    // written) or when the dialog or the writer is not part of this build.
    int Execute(TDataSet* Rows, const QSet<int>& Selected, const TInvoice& Invoice, QWidget* Parent);
    // The report row of the current row of Rows.
    TBadSeriesReportRow ReportRow(TDataSet* Rows, const TInvoice& Invoice) const;
};

#endif // INVOICES_IN_INVOICEBADSERIESREPORT_H
