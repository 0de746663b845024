// The scanner and marks commands of the outgoing invoice window: a scanned goods barcode shipped
// from its batches, a scanned mark matched to its row and added after the check against the
// shipped batch, "Из поздних.." along the documents made from the rows, and "ГИС ?" that also
// reports marks not ours, "Марки" opening the marks editor on the current row and "Удалить все
// марки в накладной". The marks themselves are TOutInvoiceMarks'.
#ifndef INVOICES_OUT_OUTINVOICEMARKSCOMMANDS_H
#define INVOICES_OUT_OUTINVOICEMARKSCOMMANDS_H

#include "invoices_in/InvoiceMarksInterfaces.h"

#include <QObject>

class QAction;
class QMenu;
class TOutInvoiceForm;
class TOutInvoiceMarks;
class TOutInvoiceScanner;

class TOutInvoiceMarksCommands : public QObject, public IInterfaceInvoiceMarks
{
    Q_OBJECT
    Q_INTERFACES(IInterfaceInvoiceMarks)
public:
    // Its scanner commands join the rows menu PopupMenuNaklForm.
    TOutInvoiceMarksCommands(TOutInvoiceForm* Form, QMenu* PopupMenuNaklForm);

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
    // "Марки": the marks editor over the current row (it hands the marks back through
    // IInterfaceInvoiceMarks).
    void ActionMarksExecute();
    // "Удалить все марки в накладной": asks, then deletes every mark of the invoice.
    void NClearMarksClick();
    QAction* NClearMarks = nullptr;

    // IInterfaceInvoiceMarks
    TDM* InvoiceDM() override;
    bool IsOutgoingInvoice() override { return true; }
    qint64 InvoiceDocReason() override;
    qint64 RowBatch(int IDPRIMARY) override;
    TClientDataSet* InvoiceMarks() override;
    bool SaveEditedMarks(int IDPRIMARY, const QList<TEditedMark>& Marks) override;

private:
    TOutInvoiceForm* FForm;
    TOutInvoiceMarks* FMarks;
    TOutInvoiceScanner* FScanner = nullptr;
};

#endif // INVOICES_OUT_OUTINVOICEMARKSCOMMANDS_H
