// The scanner and marks commands of the outgoing invoice window: a scanned goods barcode shipped
// from its batches, a scanned mark matched to its row and added after the check against the
// shipped batch, "Из поздних.." along the documents made from the rows, and "ГИС ?" that also
// reports marks not ours. The marks themselves are TOutInvoiceMarks'.
#ifndef INVOICES_OUT_OUTINVOICEMARKSCOMMANDS_H
#define INVOICES_OUT_OUTINVOICEMARKSCOMMANDS_H

#include <QObject>

class TOutInvoiceForm;
class TOutInvoiceMarks;
class TOutInvoiceScanner;

class TOutInvoiceMarksCommands : public QObject
{
    Q_OBJECT
public:
    explicit TOutInvoiceMarksCommands(TOutInvoiceForm* Form);

    TOutInvoiceMarks* Marks() const { return FMarks; }

    // The scanner's code: an organisation's barcode chooses the customer, any other goes to
    // SetBarcode; the code is consumed.
    void ScannerEvent(QString& ScanCode);
    // "Ввести марку или штрихкод вручную".
    void NScanClick();
    // A mark (15 characters or more) for the invoice's rows, else a goods or weighed barcode for
    // the rows' batches.
    void SetBarcode(const QString& Value);
    void AddMarkToRow(const QString& Mark, const QString& Sgtin, const QString& Barcode, const QString& Sscc,
                      const QString& Text, const QString& Header, int Seconds);
    void ActionLoadMarksFromLaterInvoicesExecute();
    void ActionGisMTCheckExecute();

private:
    TOutInvoiceForm* FForm;
    TOutInvoiceMarks* FMarks;
    TOutInvoiceScanner* FScanner = nullptr;
};

#endif // INVOICES_OUT_OUTINVOICEMARKSCOMMANDS_H
