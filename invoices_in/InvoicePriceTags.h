// The price-tag command both invoice windows share: "Печать ценников" (F10) sends rows to the
// shared price-tag buffer window; "Печать стеллажных карточек" (Ctrl+F10) has no handler.
#ifndef INVOICES_IN_INVOICEPRICETAGS_H
#define INVOICES_IN_INVOICEPRICETAGS_H

#include <functional>

class QMenu;
class QWidget;
class TClientDataSet;
class TkmDBGrid;

// Adds both actions to Window and hooks the print menu's "NCennikPrint" item to the first.
void AddPriceTagActions(QWidget* Window, QMenu* MenuPrint, const std::function<void()>& Execute);

struct TPriceTagRows
{
    QWidget* Window = nullptr;
    TClientDataSet* Rows = nullptr;
    TkmDBGrid* Grid = nullptr;
    bool Opened = false;
    bool Changed = false;      // unsaved changes refuse the command
    bool IncomingRows = true;  // the kind of row the buffer is given
};

// Refuses, asks the dialog while the buffer window does not exist, and adds the rows of the
// choice. Choice and OnlyNotRecepted are the window's remembered dialog answer.
void AddRowsToPriceTags(const TPriceTagRows& Rows, int& Choice, bool& OnlyNotRecepted);

#endif // INVOICES_IN_INVOICEPRICETAGS_H
