// "Раздробить" of the incoming invoice window: the dialog "Дробление накладной", the split of the
// saved invoice (TInInvoiceSplit) and the new invoice opened in a window of its own.
#ifndef INVOICES_IN_ININVOICESPLITCOMMAND_H
#define INVOICES_IN_ININVOICESPLITCOMMAND_H

#include <QObject>

class TInInvoiceForm;
class TDivNaklDialog;

class TInInvoiceSplitCommand : public QObject
{
    Q_OBJECT
public:
    explicit TInInvoiceSplitCommand(TInInvoiceForm* Form);

    void SpButtonDivNaklClick();
    // Splits by the criterion; the new invoice's window, nullptr when nothing was made. The old
    // invoice is loaded again in every case.
    TInInvoiceForm* DivNakl(int DivideType);

private:
    bool refused(bool ForSplit);
    TInInvoiceForm* FForm;
};

#endif // INVOICES_IN_ININVOICESPLITCOMMAND_H
