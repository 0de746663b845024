// Goods barcodes, batch card numbers and marking codes turned into rows of the open check. Barcodes
// and card numbers find the storage's batches through the batch picker and add a row by themselves
// (one choice) or let the cashier choose; a weight barcode carries its quantity. A marking code
// (a drug mark, a GIS MT mark of other goods, an EGAIS excise stamp) is checked against the stock's
// incoming marks and either fills the mark of the current row or finds its batch and adds a row.
// No widgets: notices go through ShowNotice, the window's totals and grid through ICashSearchView.
#ifndef CASH_CASHMARKS_H
#define CASH_CASHMARKS_H

#include "core/kmRationalUnit.h"
#include "datamodule/DBMainUnitMarks.h"

#include <QString>
#include <memory>

class ICashBatchPicker;
class ICashSearchView;
class TCashGifts;
class TCashSearch;
class TDataSet;
class TCashRowFill;
class TDM;
class TMyDBIniFile;

struct TCashMarksSettings
{
    QString FloatBarcodePredicate;     // shared [common] floatbarcodepredicate
    int FloatBarcodeLength = 4;        // shared [common] floatbarcodelength
    bool MDLPCashOnlyOurMarks = false; // shared [mdlp] MDLPCashOnlyOurMarks
    static TCashMarksSettings Read(TMyDBIniFile& Shared);
};

// A weight barcode (12 or 13 characters beginning with Predicate): the goods code that follows the
// predicate (Length characters, leading zeros removed) and the weight in thousandths from the rest
// of the first 12 characters. False for any other code.
bool CashWeightBarcode(const QString& Code, const QString& Predicate, int Length, QString& GoodsCode,
                       TRational& Quantity);
// GTIN and serial of a mark: a 27-character code is a bare SGTIN, anything else a GS1 mark.
void CashMarkSgtinParts(const QString& Code, QString& Gtin, QString& Serial);

// CheckAfterSelectEvent: the after-select-goods script (local [Retail] AfterSelectGoodScript) run
// with RTLDataset = Rows when the current row has a goods code and a quantity; a failure is a
// warning.
void CashCheckAfterSelectEvent(TDataSet& Rows, const QString& ScriptFile);

class TCashMarks
{
public:
    // Search: its picker dialog serves the barcodes and cards with several choices.
    TCashMarks(TDM& Dm, TCashRowFill& Fill, TCashGifts& Gifts, TCashSearch& Search, ICashSearchView* View = nullptr);

    TCashMarksSettings Settings;

    // A goods barcode (shorter than 20 characters).
    void SetBarCode(const QString& Value);
    // A batch card number typed into the card column.
    void SetCard(const QString& Value);
    // A marking code for the current row (ToCurrentRecord) or for a row of its own batch; true when
    // the code was placed on a row.
    bool SetMark(const QString& Value, bool ToCurrentRecord);
    // Whether the code (or its SGTIN) is already a mark of a row of the check.
    bool MARK_BARCODEISInTable(const QString& Barcode, bool SkipCurrentRecord) const;

private:
    std::unique_ptr<ICashBatchPicker> Picker() const;
    // One choice added without the picker; false when it does not apply. Warning: the text
    // when every batch is already in the check.
    bool AutoChoice(ICashBatchPicker& Picker, bool ForBarcode, const QString& Warning, bool& Applies);
    void SaleWithoutCard(const QString& Barcode);
    void WeightSale(ICashBatchPicker& Picker, TRational Quantity);
    bool SetMarkToCurrent(QString Code);
    bool SetMarkNewRow(const QString& Code);
    // The stock check of a mark against the current row; false when refused (told).
    bool StockCheck(const TMarkStatus& Status, const QString& NotFound, const QString& Code);
    bool OnlyOurMarks(const TMarkStatus& Status);
    bool AddRowForMark(qint64 IdRow, qint64 IdMark, const QString& Code);
    // The mark taken by the current row (edited), its batch kept or set.
    void PlaceMark(const QString& Code, const QString& Sgtin);
    void CloseRow();
    void RowsAdded();
    QString BatchLabel(qint64 IdRow);

    TDM& FDM;
    TCashRowFill& FFill;
    TCashGifts& FGifts;
    TCashSearch& FSearch;
    ICashSearchView* FView;
};

#endif // CASH_CASHMARKS_H
