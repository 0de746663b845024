// The dialogs both invoice grids open over a cell: the percent with its rounding rule (remembered
// per column under the window class's section), and the row move that Down or Up closing a dialog
// asks for.
#ifndef INVOICES_IN_INVOICECELLDIALOGS_H
#define INVOICES_IN_INVOICECELLDIALOGS_H

#include <QString>
#include <functional>

class QWidget;
class TDataSet;
class TGetValForm;
class TkmDBGrid;

namespace InvoiceCellDialogs {

struct TPercentAnswer
{
    double Value = 0;
    int Mode = 0;       // the rounding rule
    bool Up = false;
    int LastKey = 0;    // the key that closed the dialog
};

// The percent dialog over Grid's current cell; Prepare gives it its first text. False when
// cancelled.
bool AskPercent(QWidget* Owner, TkmDBGrid* Grid, const QString& Section, const QString& Field,
                const std::function<void(TGetValForm&)>& Prepare, TPercentAnswer& Answer);
// Down or Up (LastKey) moves to the next or previous row in the same column, a pending edit posted
// first; false for any other key.
bool MoveAfterCell(TDataSet* DS, TkmDBGrid* Grid, int LastKey);

} // namespace InvoiceCellDialogs

#endif // INVOICES_IN_INVOICECELLDIALOGS_H
