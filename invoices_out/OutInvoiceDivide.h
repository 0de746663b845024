// Splitting a saved outgoing invoice ("Раздробить"): the rows a criterion takes (those of the
// incoming split, and the bases of the shipped batches, one new invoice per basis if asked) move
// into new invoices with a copy of the header under new numbers; a quantity split off leaves the
// rest in the old row and a whole move takes the row's marks. Each new invoice is written in a
// transaction of its own. No widgets.
#ifndef INVOICES_OUT_OUTINVOICEDIVIDE_H
#define INVOICES_OUT_OUTINVOICEDIVIDE_H

#include "invoices_in/InInvoiceSplit.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <functional>

class TClientDataSet;
class TDataSet;
class TDM;

class TOutInvoiceSplit
{
public:
    // Rows: the window's rows (IDPRIMARY, ID, ID_GOODS, NAME, QUANTITY[_DNMR],
    // QUANTITY_DIV_INVOICE[_DNMR], ISLIVENEED, ISMARKING, MARKS_COUNT_IN, ISNARCOTIC, ISPRECURSOR,
    // ID_DOC_REASONS_SUP) of the stored invoice InvoiceID.
    TOutInvoiceSplit(TDM& Dm, TClientDataSet* Rows, qint64 InvoiceID);

    bool IsMarkingIfHasMarks = true;  // [mdlp] IsMarkingIfHasMarks
    bool ParallelFactura = false;     // [common] ParallelFactura
    std::function<bool(qint64 ID_GOODS)> IsGisMTGoods;

    // The basis of the current row's batch: ID_DOC_REASONS_SUP, else the stored batch's invoice's.
    qint64 BasisOf(TDataSet* Rows);
    // The bases of all rows, each once.
    QList<qint64> RowBases();
    // The rows (IDPRIMARY) the criterion takes; Bases: the bases of criterion 5.
    QList<int> RowsTaken(int DivideType, const QSet<int>& Selected, const QList<qint64>& Bases);
    // The new invoices: one per basis of Bases with ManyNakl (criterion 5), else one. Bases
    // without rows make none. EInInvoiceSplitRefused when nothing can be split off; a failure rolls
    // back the invoice being made, those made before it stay.
    QList<qint64> Split(int DivideType, const QSet<int>& Selected, const QList<qint64>& Bases, bool ManyNakl);

private:
    QList<TInvoiceSplitMove> plan(int DivideType, const QList<int>& Taken);
    qint64 write(const QList<TInvoiceSplitMove>& Moves);

    TDM& FDM;
    TClientDataSet* FRows;
    qint64 FInvoiceID;
    QHash<qint64, qint64> FBatchBases; // incoming row -> its invoice's basis
    bool FBatchBasesRead = false;
};

class QToolButton;
class TOutInvoiceForm;
// DivNakl of the window: splits its saved invoice and opens each new one in a window of its own
// (placed one after another); the old invoice is loaded again in every case.
QList<TOutInvoiceForm*> OutInvoiceDivNakl(TOutInvoiceForm* Form, int DivideType, const QList<qint64>& Bases, bool ManyNakl,
                                          const QSet<int>& Selected = {});
// "Раздробить": the dialog, then the split. Selected: the rows selected in the grid.
void OutInvoiceDivNaklClick(TOutInvoiceForm* Form, const QSet<int>& Selected);
// Wires SpButtonDivNakl of the window.
void AttachOutInvoiceDivide(TOutInvoiceForm* Form, QToolButton* SpButtonDivNakl);

#endif // INVOICES_OUT_OUTINVOICEDIVIDE_H
