// The row grid of the cash window: its designed columns, its named colour rules and the choice of
// rules for a cell. The choice is a plain function of the row, so it is testable without a grid.
#ifndef CASH_CASHROWSGRID_H
#define CASH_CASHROWSGRID_H

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>

class TDataSet;
class TField;
class TkmDBGrid;

// What the cell rules need besides the row.
struct TCashCellContext
{
    QDate Today;
    // Days of warning before the shelf life ends (ColorShelfLifeDaysC).
    int ShelfLifeDays = 0;
    bool FixedDiscountsActive = false;
    // Whether the incoming invoice's basis (its code) is disabled.
    std::function<bool(const QString& Code)> DocReasonIsDisabled;
};

// The rules of a cell of FieldName on the current row of Rows, in the order they apply (a later
// one overrides an earlier one).
QStringList CashCellRules(const TDataSet* Rows, const QString& FieldName, const TCashCellContext& Context);
// A PRICE or PRICE_DNMR cell whose value has more than 2 decimals (shown in maroon).
bool CashPriceHasMoreDecimals(const TDataSet* Rows, const QString& FieldName);

// Read-only, titles, indicator, lines, Tahoma 16 px, and the designed columns.
void SetupCashGrid(TkmDBGrid* Grid);
// The named colour rules from the workstation's colours.
void RegisterCashGridRules(TkmDBGrid* Grid);
// Colours the grid's cells by CashCellRules; Context is read at each cell.
void ConnectCashCellParams(TkmDBGrid* Grid, std::function<TCashCellContext()> Context);

// The status label's text: the current row number (or "*") + ":" + the number of rows.
QString CashStatusText(const TDataSet* Rows);

#endif // CASH_CASHROWSGRID_H
