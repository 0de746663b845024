// The order totals dialog as the multi-price window uses it: created by class name
// ("TMultiPriceOrderTotalForm") through the form registry, it computes one totals row per
// supplier, branch and price list from the typed orders and hands back its totals dataset with
// the fields ID (supplier), ID_BRANCH, ID_PRICES_HEADERS, CHECKED, STATUS_ORG, SUMM, CAN_USE and
// COMMENT.
#ifndef PRICES_IMULTIPRICEORDERTOTAL_H
#define PRICES_IMULTIPRICEORDERTOTAL_H

#include <QList>
#include <QObject>

class TClientDataSet;
class TDataSet;

class IMultiPriceOrderTotal
{
public:
    virtual ~IMultiPriceOrderTotal() = default;
    // The checks and comments of the last time (may be null).
    virtual void SetPreviousTotals(TDataSet* Previous) = 0;
    // Computes the totals of the typed orders for the branches.
    virtual void CalcTotals(TDataSet* TypedOrders, const QList<qint64>& Branches) = 0;
    // The totals, unfiltered; owned by the dialog.
    virtual TClientDataSet* Totals() = 0;
    // Shows the dialog modally; QDialog::Accepted on "Принять".
    virtual int ShowModalTotals() = 0;
};
#define IMultiPriceOrderTotal_iid "{5B1F8E36-0C55-4C0E-9B3A-3E0D6B1A7C21}"
Q_DECLARE_INTERFACE(IMultiPriceOrderTotal, IMultiPriceOrderTotal_iid)

#endif // PRICES_IMULTIPRICEORDERTOTAL_H
