// The cash receipt order of an outgoing invoice as its report asks for it: the invoice's order
// found through its links or a new number proposed, the dialog "Приходный ордер:" for the date and
// number, the order written on "Принять".
#ifndef INVOICES_OUT_OUTINVOICECASHORDER_H
#define INVOICES_OUT_OUTINVOICECASHORDER_H

#include "invoices_out/OutInvoiceCash.h"

#include <QDialog>

class QDateEdit;
class QLineEdit;
class TDM;

// "Приходный ордер:": a date (blank when empty) and a number of at most 20 characters.
class TNewPrihOrdForm : public QDialog
{
    Q_OBJECT
public:
    explicit TNewPrihOrdForm(QWidget* Parent = nullptr);
    void SetDate(const QDate& Value);
    QDate Date() const;
    QLineEdit* EditNomer = nullptr;
    QDateEdit* EditDate = nullptr;
};

// Finds the invoice's order (or numbers a new one unless NotNumbered), asks in the dialog and on
// "Принять" writes it; the order's id, 0 when there is none and none was written.
qint64 RunReceiptOrder(TDM* Dm, const TReceiptOrderData& Data, qint64 Basis, bool NotNumbered);

#endif // INVOICES_OUT_OUTINVOICECASHORDER_H
