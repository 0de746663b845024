// Row search of the check: by goods code, goods id, part of the name, non-proprietary name (whole
// or part), price and series. Each asks the batch picker for the storage's batches of the value and
// adds the only sensible batch at once or lets the cashier choose in the picker.
#ifndef CASH_CASHSEARCH_H
#define CASH_CASHSEARCH_H

#include "cash/CashSearchPicker.h"

#include <QString>

class ICashSearchView;
class TCashGifts;
class TCashRowFill;
class TDataSet;
class TDM;

class TCashSearch
{
public:
    // View: the window's totals and grid (nullptr: none).
    TCashSearch(TDM& Dm, TCashRowFill& Fill, TCashGifts& Gifts, ICashSearchView* View = nullptr);

    void SetCodeGoods(const QString& Value, bool DialogForOneVariant = true);
    void SetIDGOODS(qint64 Value, bool DialogForOneVariant = true);
    void SetNameLike(const QString& Value);
    void SetMNN(const QString& Value);
    void SetMNNLike(const QString& Value);
    // Partial: the price of a feature of a package matches too.
    void SetPrice(const Currency& Value, bool Partial);
    void SetSeria(const QString& Seria);
    // The picker shown; every chosen batch that may be added becomes a row.
    void PickerDialog(ICashBatchPicker& Picker, bool GiftsPerBatch, bool UseSupLabel);

private:
    std::unique_ptr<ICashBatchPicker> Search(TCodeTypeEnum Kind, const QString& Value);
    // The one choice added at once; false when the picker must be shown.
    bool AddSingle(ICashBatchPicker& Picker, bool DialogForOneVariant, bool UseSupLabel);
    void RowAdded();

    TDM& FDM;
    TCashRowFill& FFill;
    TCashGifts& FGifts;
    ICashSearchView* FView;
};

#endif // CASH_CASHSEARCH_H
