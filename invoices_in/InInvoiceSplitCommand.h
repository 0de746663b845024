// "Раздробить" of the incoming invoice window: the dialog "Дробление накладной", the split of the
// saved invoice (TInInvoiceSplit) and the new invoice opened in a window of its own.
#ifndef INVOICES_IN_ININVOICESPLITCOMMAND_H
#define INVOICES_IN_ININVOICESPLITCOMMAND_H

#include <QObject>

class QToolButton;
class TInInvoiceForm;
class TDivNaklDialog;

class TInInvoiceSplitCommand : public QObject
{
    Q_OBJECT
public:
    // Wires the window's "Раздробить" button.
    TInInvoiceSplitCommand(TInInvoiceForm* Form, QToolButton* SpButtonDivNakl);

    void SpButtonDivNaklClick();
    // Splits by the criterion; the new invoice's window, nullptr when nothing was made. The old
    // invoice is loaded again in every case.
    TInInvoiceForm* DivNakl(int DivideType);

private:
    bool refused(bool ForSplit);
    TInInvoiceForm* FForm;
};

#endif // INVOICES_IN_ININVOICESPLITCOMMAND_H
