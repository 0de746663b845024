// The rows of a generated incoming invoice: each matched row of the import window's table becomes
// one invoice row with its VAT rates, prices, batch data and marks.
#ifndef IMPORT_IMPORTGENERATEROWS_H
#define IMPORT_IMPORTGENERATEROWS_H

#include <QString>
#include <QStringList>

class IWaitWindow;
class TDataSet;
class TInInvoiceForm;
class TMyDBIniFile;

namespace ImportGenerate {

struct TGenerateRowsSettings
{
    bool IsNDSOut = false;                  // [NDS] IsNDSOut
    int NDSValueOut = -1;                   // [common] NDSVALUEOUT
    bool EqualNDS = false;                  // [TImportNakladForm] EQUALNDS
    double EqualCensPercent = 0;            // [common] EqualCensPercent
    bool AutoScanBadSeries = false;         // [badseries] autoscanbadseries
    bool SetIsMarkingForGTIN = false;       // [ImportInvoice] ImportInvoiceSetIsMarkingForGTIN
    bool CheckDublicateStr = true;
    bool CheckFirstCena = true;
    bool CheckMNN = false;
    bool SupplierWithoutNDS = false;

    static TGenerateRowsSettings Read(TMyDBIniFile& Shared);
};

// While alive: the invoice's calculated fields and displays suspended, the selected-rows filter
// off, its rows deleted and automatic totals off; at the end all restored and totals shown.
class TGenerateRowsScope
{
public:
    explicit TGenerateRowsScope(TInInvoiceForm* Form);
    ~TGenerateRowsScope();
    TGenerateRowsScope(const TGenerateRowsScope&) = delete;
    TGenerateRowsScope& operator=(const TGenerateRowsScope&) = delete;

private:
    TInInvoiceForm* FForm;
    bool FAutoShowSumma = true;
};

// Writes the rows of Rows into the form's invoice (Wait: progress, may be null).
void WriteRows(TDataSet* Rows, TInInvoiceForm* Form, const TGenerateRowsSettings& Settings, IWaitWindow* Wait);

} // namespace ImportGenerate

#endif // IMPORT_IMPORTGENERATEROWS_H
