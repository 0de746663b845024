// The report data of the outgoing invoice window: the variables its print forms see (header, the
// customer, storage and consignee blocks, the marking counters, the total in words, the additional
// header fields) and the print copy of its rows, refilled at every data request.
#ifndef INVOICES_OUT_OUTINVOICEREPODATA_H
#define INVOICES_OUT_OUTINVOICEREPODATA_H

#include "core/Currency.h"
#include "invoices_in/InvoiceRepoBlocks.h"

#include <QDate>
#include <QTime>

class QWidget;
class TClientDataSet;
class TDataSet;
class TFbDatabase;

// What the window shows, as the report takes it.
struct TOutRepoInput
{
    QDate DateDoc;
    QTime TimeDoc;
    QString NumberDoc;
    qint64 ID = 0;
    qint64 UserOld = 0;         // who last saved it
    QString NumberDocExt;        // EditNumberDocExt
    QString NumberFact;          // EditNumberFact
    QString InfoPreq;
    qint64 OrgsAccount = 0;      // FID_ORGS_ACCOUNTS
    qint64 Contracts = 0;        // FID_CONTRACTS
    QDate PayDeadline;
    const TkmRefElement* Manager = nullptr;
    const TkmRefElement* Org = nullptr;
    const TkmRefElement* Storage = nullptr;
    const TkmRefElement* Consignee = nullptr;
    const TkmRefElement* DocReason = nullptr;
    QString SentTypeOrg, SentTypeInvoice, CntMarking, CntMarkingRows, CntMarks;
    QString AdvOrg, AdvStorage, AdvDocReason;
    Currency SummaryOut;         // the sale total over all rates and groups
    QWidget* ControlBar = nullptr; // the additional header fields
};

TRepoVars OutInvoiceRepoVariables(const TOutRepoInput& In, TFbDatabase* DB);

// The print copy of the rows: Print refilled from Rows and put on its first row.
void RefillPrintCopy(TClientDataSet* Print, TDataSet* Rows);

#endif // INVOICES_OUT_OUTINVOICEREPODATA_H
