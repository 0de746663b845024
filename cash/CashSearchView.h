// What the row search, the gifts and the cross-sales ask of the cash window: the totals and the
// grid's column. The window implements it; without one nothing is shown.
#ifndef CASH_CASHSEARCHVIEW_H
#define CASH_CASHSEARCHVIEW_H

#include <QString>

class ICashSearchView
{
public:
    virtual ~ICashSearchView() = default;
    // The totals, when their automatic refresh is on.
    virtual void ShowSummary() = 0;
    // The grid's selected column.
    virtual void SelectColumn(const QString& Field) = 0;
    // The windows are redrawn after a modal picker.
    virtual void UpdateVisibleForms() = 0;
};

#endif // CASH_CASHSEARCHVIEW_H
