// "Отправить данные в ЕГАИС" of the outgoing invoice window: the return waybill, the waybill or
// the write-off act by the invoice's basis, the write-off positions with the alcohol codes of the
// batches' imported rows, sent by the registered EGAIS client.
#ifndef INVOICES_OUT_OUTINVOICEEGAIS_H
#define INVOICES_OUT_OUTINVOICEEGAIS_H

#include "invoices_in/InvoiceTalk.h"

#include <QDate>
#include <QString>
#include <QStringList>

class IInvoiceEgaisClient;
class TClientDataSet;
class TDM;

// Fills Positions (made here: id, Quantity, CODE, BREGID, SUMMARY) from every row of Rows (ID,
// ID_IN_INVOICES_ROWS, QUANTITY, QUANTITY_DNMR, SUMMARY, IDPRIMARY, ID_GOODS, CODE_GOODS); returns
// a line for each row without an alcohol code or an inform-B id.
QStringList EgaisWriteOffPositions(TDM& Dm, TClientDataSet* Rows, TClientDataSet* Positions);

// What the window hands to the command.
struct TOutEgaisInvoice
{
    bool Changed = false;
    qint64 InvoiceID = 0;
    qint64 BasisID = 0;
    QString BasisText;   // the basis picker's text
    QString BasisName;   // the basis name beside it
    QDate DateDoc;
    QString NumberDoc;
    TClientDataSet* Rows = nullptr;
};

class TOutInvoiceEgaisCommand : public TInvoiceTalk
{
public:
    enum class TSent { Nothing, WayBill, ReturnWayBill, WriteOffAct };

    explicit TOutInvoiceEgaisCommand(TDM& Dm) : FDM(Dm) {}

    // The registered client unless given.
    IInvoiceEgaisClient* Client = nullptr;

    // Runs the command; what was sent.
    TSent Execute(const TOutEgaisInvoice& Invoice);

private:
    TDM& FDM;
};

// True for a link the system's handler may open: an http or https URL with a host.
bool IsEgaisWebLink(const QString& Url);

// True while an EGAIS client is registered: the commands are enabled.
bool OutInvoiceEgaisAvailable();

class TOutInvoiceForm;
class TShowEgaisDocParamsForm;
// Wires ActionEGAIS and ActionEGAISShowDataFromCheque of the window.
void AttachOutInvoiceEgais(TOutInvoiceForm* Form);
// ShowEgaisDocParams of the window: Create on the command, false on loading (refreshes an open one).
TShowEgaisDocParamsForm* OutInvoiceShowEgaisDocParams(TOutInvoiceForm* Form, bool Create);

#endif // INVOICES_OUT_OUTINVOICEEGAIS_H
