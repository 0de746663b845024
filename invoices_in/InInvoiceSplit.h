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
#include <QStringList>
#include <functional>
#include <optional>

class TDataSet;
class TDM;
class TFbQuery;
class TFbTransaction;
class TInInvoiceData;

// A split that is not done: nothing was written; the message is the user's text.
class EInInvoiceSplitRefused : public Exception
{
public:
    using Exception::Exception;
};

// One stored row that goes into the new invoice: whole, or only its quantity to split off, the
// rest staying in the old row.
struct TInvoiceSplitMove
{
    qint64 RowID = 0;
    bool Whole = true;
    qint64 Quantity = 0, Rest = 0;
    qint32 QuantityDnmr = 1, RestDnmr = 1;
};

// A criterion as the dialog gives it, with what its rows are tested by.
struct TInvoiceSplitCriterion
{
    int DivideType = 0;
    QSet<int> Selected;            // IDPRIMARY of the rows selected in the grid
    QList<qint64> Bases;           // the bases of criterion 5 (ID_DOC_REASONS_SUP)
    bool IsMarkingIfHasMarks = true;
    QString MarksCountField;       // MARKS_COUNT (incoming) or MARKS_COUNT_IN (outgoing)
    std::function<bool(qint64 ID_GOODS)> IsGisMTGoods;
    // The basis of the current row's batch; ID_DOC_REASONS_SUP without it.
    std::function<qint64(TDataSet* Rows)> BasisOf;
};

// The rows (IDPRIMARY) of Rows the criterion takes, the grid's filter aside.
QList<int> InvoiceSplitRowsTaken(TDataSet* Rows, const TInvoiceSplitCriterion& Criterion);

// The move of the current row of Rows (ID, NAME, QUANTITY[_DNMR], and with ByQuantity
// QUANTITY_DIV_INVOICE[_DNMR]); none for a row not stored. EInInvoiceSplitRefused when the quantity
// to split off does not fit the row.
std::optional<TInvoiceSplitMove> InvoiceSplitMoveOf(TDataSet* Rows, bool ByQuantity);

// What a split writes for one kind of invoice.
struct TInvoiceSplitKind
{
    QString HeaderTable;      // in_invoices
    QString RowsTable;        // in_invoices_rows
    QString RowsLink;         // id_in_invoices
    QString HeaderInsert;     // the new header, returning its id
    QStringList HeaderColumns; // copied by name from the old header
    QStringList RowColumns;    // copied by name from the old row
    QStringList WholeMoves;    // "update ... set x = :new where x = :old": links that follow a whole row
};

// Writes one new invoice of the moves in the transaction: the old header held at doc_status 2, a
// copy of it (Numbers gives the new numbers from the old header), the rows moved or split, both
// headers at doc_status 1. Returns the new invoice's id.
qint64 WriteInvoiceSplit(TFbTransaction& Tr, const TInvoiceSplitKind& Kind, qint64 OldID,
                         const QList<TInvoiceSplitMove>& Moves,
                         const std::function<void(TFbQuery& OldHeader, TFbQuery& NewHeader)>& Numbers);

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
    QList<TInvoiceSplitMove> plan(int DivideType, const QSet<int>& Selected);

    TInInvoiceData* FData;
};

#endif // INVOICES_IN_ININVOICESPLIT_H
