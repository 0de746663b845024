/*
 * Builds rows for the report of rejected series from an invoice's dataset and passes them to the
 * registered writer as one list. Execute checks the services and the dataset, asks for the
 * parameters and stores them in the object's fields. ReportRow then reads the comment and date
 * from those fields, so they have to be set before any row is built.
 */
#include "invoices_in/InvoiceBadSeriesReport.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "gui/kmShowHintUnit.h"
#include "gui/kmWaitUnit1.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"

namespace {

// A denominator of zero or less is replaced by 1, so quantity 7 with denominator 0 gives 7/1.
TRational reportQuantity(TDataSet* Rows, const char* Quantity, const char* Dnmr)
{
    const qint64 dnmr = Rows->FieldByName(QLatin1String(Dnmr))->AsLargeInt();
    return TRational(Rows->FieldByName(QLatin1String(Quantity))->AsLargeInt(), qint32(dnmr > 0 ? dnmr : 1));
}

QString reportDate(const QDate& Date)
{
    return Date.isValid() ? Date.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

} // namespace

// Reads the row the dataset stands on and leaves the cursor alone; the caller does the moving.
TBadSeriesReportRow TInvoiceBadSeriesReport::ReportRow(TDataSet* Rows, const TInvoice& Invoice) const
{
    TBadSeriesReportRow row;
    row.Letter = Rows->FieldByName(QStringLiteral("DESCR_BS"))->AsString() + QStringLiteral(" от ")
                 + reportDate(Rows->FieldByName(QStringLiteral("DATE_DOC_BSL"))->AsDateTime().date());
    // A comment entered in the dialog wins; an empty one is replaced by text made of the invoice's
    // number, date and reason.
    row.Comment = !bsComments.isEmpty() ? bsComments
                                        : QStringLiteral("Накладная № ") + Invoice.NumberDoc + QStringLiteral(" от ")
                                              + reportDate(Invoice.DateDoc) + QStringLiteral(", осн: ") + Invoice.ReasonName;
    row.Seria = Rows->FieldByName(QStringLiteral("SERIA"))->AsString();
    row.DateDoc = BSDate_doc.isValid() ? BSDate_doc : Invoice.DateDoc;
    const TRational own = reportQuantity(Rows, "QUANTITY", "QUANTITY_DNMR");
    const TRational supplied = reportQuantity(Rows, "QUANTITY_SUP", "QUANTITY_SUP_DNMR");
    // An outgoing row ships its quantity out of the batch that came in.
    row.QuantityIn = Invoice.Outgoing ? supplied : own;
    // With own 3 and supplied 10, an outgoing invoice gives 10 in and 3 out, any other gives 3 in
    // and 10 out.
    row.QuantityOut = Invoice.Outgoing ? own : supplied;
    row.IdGoods = Rows->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt();
    row.IdStorage = Invoice.Storage;
    row.IdOrgs = Rows->FieldByName(QStringLiteral("ID_ORGS_SUP"))->AsLargeInt();
    row.IdProducers = Rows->FieldByName(QStringLiteral("ID_PRODUCERS"))->AsLargeInt();
    return row;
}

int TInvoiceBadSeriesReport::Execute(TDataSet* Rows, const QSet<int>& Selected, const TInvoice& Invoice, QWidget* Parent)
{
    IBadSeriesReportParams* params = Registered<IBadSeriesReportParams>();
    IBadSeriesReportWriter* writer = Registered<IBadSeriesReportWriter>();
    if (!params || !writer) {
        CreateHintW(QStringLiteral("Функция недоступна в данном проекте."));
        return -1;
    }
    if (!Rows->Active() || Rows->IsEmpty()) {
        CreateHintW(QStringLiteral("Таблица пуста"));
        return -1;
    }
    // The dialog edits copies, so cancelling leaves the values of the previous run in the fields.
    QDate date = BSDate_doc;
    QString comment = bsComments;
    int choice = bsCheckRec;
    if (!params->QueryBadSeriesReportParams(date, comment, choice, Parent))
        return -1;
    BSDate_doc = date;
    bsComments = comment;
    bsCheckRec = choice;
    // A pending edit is posted first, so the report is built from the posted values.
    if (Rows->State() == dsEdit || Rows->State() == dsInsert)
        Rows->Post();
    QList<TBadSeriesReportRow> rows;
    // Any choice other than 2 and 3, including the initial 0, takes the current row.
    if (choice != 2 && choice != 3) {
        rows << ReportRow(Rows, Invoice);
    } else {
        const TControlsOff off(Rows);
        // The loop runs to the end of the dataset, so the user's place is kept here and restored
        // afterwards.
        const TBookmark here = Rows->GetBookmark();
        for (Rows->First(); !Rows->Eof(); Rows->Next()) {
            if (choice == 2 && !Selected.contains(Rows->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger()))
                continue;
            rows << ReportRow(Rows, Invoice);
        }
        if (!here.IsEmpty())
            Rows->GotoBookmark(here);
    }
    try {
        // The wait object lives only inside the try block, so it is already destroyed when the
        // handler shows the error.
        TMyWait wait(QStringLiteral("Идет сохранение данных"));
        writer->AddBadSeriesReportRows(rows);
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e));
        return -1;
    }
    CreateHint(QStringLiteral("Операция завершена"));
    return int(rows.size());
}
