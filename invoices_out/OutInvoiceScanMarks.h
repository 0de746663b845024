// A scanned code of 15 characters or more in the outgoing invoice window: the mark is matched to a
// row (by the code, its SGTIN, the GTIN's barcode, the box or the digits of the code) and handed to
// the outgoing AddMarkToRow, or refused. Questions through AskConfirm; notices and sounds through
// the marks' signals.
#ifndef INVOICES_OUT_OUTINVOICESCANMARKS_H
#define INVOICES_OUT_OUTINVOICESCANMARKS_H

#include <QString>

class TClientDataSet;
class TDM;
class TOutInvoiceMarks;

class TOutInvoiceScanMarks
{
public:
    TOutInvoiceScanMarks(TDM* Dm, TClientDataSet* Rows, TClientDataSet* Marks, TOutInvoiceMarks* Adder);

    // The mark for the invoice; false when refused or declined (nothing added).
    bool ScanMark(const QString& Code);

private:
    bool locateMark(const char* Field, const QString& Value);
    bool ask(const QString& Question);
    void refuse(const QString& Sound, const QString& Text);
    bool into(const QString& Code, const QString& Sgtin, const QString& Barcode, const QString& Sscc,
              const QString& Header, const QString& Text, int Seconds = 1);

    TDM* FDM;
    TClientDataSet* FRows;
    TClientDataSet* FMarks;
    TOutInvoiceMarks* FAdder;
};

#endif // INVOICES_OUT_OUTINVOICESCANMARKS_H
