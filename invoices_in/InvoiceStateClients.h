// What the invoice windows need of the clients of the state systems and of the exporters, which
// live in higher libraries: each registers its implementation (TRegistration<I>) and a window's
// command stays disabled while none is registered.
#ifndef INVOICES_IN_INVOICESTATECLIENTS_H
#define INVOICES_IN_INVOICESTATECLIENTS_H

#include "core/ScopedValue.h"

#include <QDate>
#include <QList>
#include <QString>

class QWidget;
class TDataSet;
class TMyWait;

// The MDLP client: the marks of one invoice reported by a scheme.
class IInvoiceMdlpClient
{
public:
    virtual ~IInvoiceMdlpClient() = default;
    // Scheme 391, 415, 442, 512, 541 or 552 for the invoice's marks; the client's text. Throws
    // (EAbort on a stop in the wait window).
    virtual QString SendScheme(int Scheme, qint64 InvoiceID, TMyWait* Wait) = 0;
};

// The retirement registrar client.
class IInvoiceRegistrarClient
{
public:
    virtual ~IInvoiceRegistrarClient() = default;
    // Sends the marks (ids of the invoice's mark rows); throws on failure, EAbort on a stop.
    virtual void SendMarksToRR(const QList<qint64>& MarkIDs, TMyWait* Wait) = 0;
};

// The EGAIS transport-module client.
class IInvoiceEgaisClient
{
public:
    virtual ~IInvoiceEgaisClient() = default;
    // The act of fixing barcodes (3.8) of an incoming invoice; true once it was sent.
    virtual bool EgaisSendBarcodeFixAct(qint64 InInvoiceID) = 0;
    // The waybill (or return waybill) of an outgoing invoice; throws on failure.
    virtual void EgaisSendOutWayBill(bool IsReturn, qint64 OutInvoiceID) = 0;
    // The write-off act; Positions: id, Quantity, CODE, BREGID, SUMMARY. Throws on failure.
    virtual void EgaisSendWriteOffAct(TDataSet* Positions, const QString& WriteOffType, const QString& Comment,
                                      const QDate& DateDoc, const QString& NumberDoc, qint64 InvoiceID) = 0;
};

// The exporters of outgoing invoices.
class IOutInvoiceExports
{
public:
    virtual ~IOutInvoiceExports() = default;
    // By the recipients' automatic export settings; the error text, empty on success.
    virtual QString AutoExport(const QList<qint64>& IDs) = 0;
    // The family package (Ostrel true) or the accounting program's format: the settings window,
    // then the export on OK. False when the user cancelled; throws on failure.
    virtual bool ExportWithSettings(bool Ostrel, qint64 InvoiceID, QWidget* Owner) = 0;
    // A user's export script over the invoice's rows; the error text, empty on success.
    virtual QString ExportScript(qint64 InvoiceID, const QString& ScriptFile, const QString& ScriptName,
                                 TDataSet* Rows, bool& NeedReopen) = 0;
};

#endif // INVOICES_IN_INVOICESTATECLIENTS_H
