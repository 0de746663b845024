// Gifts and cross-sales of the check: the gift a sold goods item earns (added at its gift price
// and linked to the row that earned it), the picker of the goods joined to the check's goods, and
// the names of the joined goods for the cross-sale note.
#ifndef CASH_CASHGIFTS_H
#define CASH_CASHGIFTS_H

#include <QStringList>

class ICashSearchView;
class TCashRowFill;
class TDataSet;
class TDM;

class TCashGifts
{
public:
    // View: the window's totals and grid (nullptr: none).
    TCashGifts(TDM& Dm, TCashRowFill& Fill, ICashSearchView* View = nullptr);

    // Offers the gift of the current row's goods after the row was added.
    void CheckGifts();
    // "Допродажи": the batches of the goods joined to the check's goods, chosen in the picker.
    void CheckGoodsJoinCash();
    // The joined goods' names of the current row that Memo does not hold yet, appended to it.
    void CheckGoodsJoinCashInfo(QStringList& Memo);

private:
    TDM& FDM;
    TCashRowFill& FFill;
    TDataSet& FRows;
    ICashSearchView* FView;
};

#endif // CASH_CASHGIFTS_H
