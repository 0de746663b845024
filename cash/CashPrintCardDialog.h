// The question before a second card payment of the same check: the terminal receipt of a payment
// that was made while the check was neither printed nor stored, and what to do with it.
#ifndef CASH_CASHPRINTCARDDIALOG_H
#define CASH_CASHPRINTCARDDIALOG_H

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TConfirmCreditCardChequeStringForm : public QDialog
{
    Q_OBJECT
public:
    // Results: 101 print the kept receipt and go on, 102 skip it and go on, 103 take the money
    // again, 104 print it on the receipt printer and stop; 2 "СТОП!".
    enum { mrPrintAndGo = 101, mrSkipAndGo = 102, mrPayAgain = 103, mrPrintAndStop = 104, mrStop = 2 };

    // SumChanged: the check's total is no longer the kept payment's, so the payment may not be
    // reused (the first two buttons disabled, the warning shown).
    TConfirmCreditCardChequeStringForm(const QString& ChequeString, bool SumChanged, QWidget* Parent = nullptr);

    QLabel* LabInfo = nullptr;
    QPlainTextEdit* MemoChequeString = nullptr;
    QLabel* LabWARNING = nullptr;
    QPushButton* Btn1 = nullptr;
    QPushButton* Btn2 = nullptr;
    QPushButton* Btn3 = nullptr;
    QPushButton* Btn4 = nullptr;
    QPushButton* BtnCancel = nullptr;
};

#endif // CASH_CASHPRINTCARDDIALOG_H
