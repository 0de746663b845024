// Scanner input into an outgoing invoice (SetBarcode): a weighed barcode spread over the batches
// of its goods, a goods barcode shipped one unit a scan from its batches (or chosen in the
// picker), and a mark matched to its row. No widgets: the picker comes through IOutBatchPickers,
// notices, sounds and the totals are signals.
#ifndef INVOICES_OUT_OUTINVOICESCANNER_H
#define INVOICES_OUT_OUTINVOICESCANNER_H

#include "invoices_out/OutInvoiceBatchPicker.h"

#include <QObject>
#include <QString>
#include <memory>

class TClientDataSet;
class TOutInvoiceMarks;
class TOutInvoicePricing;
class TOutInvoiceRows;

class TOutInvoiceScanner : public QObject
{
    Q_OBJECT
public:
    TOutInvoiceScanner(TOutInvoiceRows* Rows, TOutInvoicePricing* Pricing, TOutInvoiceMarks* Marks,
                       TClientDataSet* MarksData);

    void SetBarcode(const QString& Value);
    QString GetBarcode() const;

signals:
    // Kind: 0 plain, 1 warning, 2 error; Seconds 0 the default time.
    void notice(const QString& Text, const QString& Header, int Kind, int Seconds);
    void sound(const QString& Name);

private:
    std::unique_ptr<IOutBatchPicker> createPicker();
    void weighed(IOutBatchPicker& Picker, const TRational& Weight, int Digits);
    void oneChoice(IOutBatchPicker& Picker);
    void severalChoices(IOutBatchPicker& Picker);
    // A new row of one batch with Quantity, filled, priced and posted; Check: the batch and its
    // request mark asked first, the quantity cleared when refused.
    void appendRow(const TOutBatchRow& B, const TRational& Quantity, bool Check);
    // A new row without a price takes the goods' register price; the goods' places unless the
    // batch's are kept (EmFromKart).
    void registerDefaults(const TOutBatchRow& B);
    void showSummary();

    TOutInvoiceRows* FRows;
    TOutInvoicePricing* FPricing;
    TOutInvoiceMarks* FMarks;
    TClientDataSet* FMarksData;
};

#endif // INVOICES_OUT_OUTINVOICESCANNER_H
