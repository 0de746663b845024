// Splitting a saved incoming invoice: the rows a criterion takes (the selected rows, the
// quantities to split off, vital drugs, marked goods, narcotic and precursor drugs, GIS MT goods)
// move into a new invoice with a copy of the header under a new number; a part move leaves the
// rest in the old row. Both invoices are written in one transaction, the moved rows' marks and
// links following them. No widgets.
#ifndef INVOICES_IN_ININVOICESPLIT_H
#define INVOICES_IN_ININVOICESPLIT_H

#include "core/Exception.h"

#include <QList>
#include <QSet>
#include <functional>

class TDM;
class TInInvoiceData;

// A split that is not done: nothing was written; the message is the user's text.
class EInInvoiceSplitRefused : public Exception
{
public:
    using Exception::Exception;
};

class TInInvoiceSplit
{
public:
    // The criteria as the dialog stores them.
    enum TDivideType
    {
        dtSelect = 0,
        dtKolDiv = 1,
        dtLiveNeed = 2,
        dtIsMarking = 3,
        dtNarcoticOrPrecursor = 4,
        dtOsnov = 5,
        dtGisMT = 6
    };

    explicit TInInvoiceSplit(TInInvoiceData* Data);

    // [mdlp] IsMarkingIfHasMarks: rows with marks count as marked goods.
    bool IsMarkingIfHasMarks = true;
    // Whether the goods belong to a GIS MT group (by default the data module's answer).
    std::function<bool(qint64 ID_GOODS)> IsGisMTGoods;

    // The rows (IDPRIMARY) the criterion takes; Selected: the rows selected in the grid.
    QList<int> RowsTaken(int DivideType, const QSet<int>& Selected);
    // Moves the rows into a new invoice and returns its id. EInInvoiceSplitRefused when the
    // invoice is not saved, no row is taken or a quantity to split off does not fit its row;
    // a database failure rolls everything back and propagates.
    qint64 Split(int DivideType, const QSet<int>& Selected);

private:
    struct TMove
    {
        qint64 RowID = 0;
        bool Whole = true;
        qint64 Quantity = 0, Rest = 0;
        qint32 QuantityDnmr = 1, RestDnmr = 1;
    };
    QList<TMove> plan(int DivideType, const QSet<int>& Selected);

    TInInvoiceData* FData;
};

#endif // INVOICES_IN_ININVOICESPLIT_H
