// The question after a crash in the middle of a device step: the register was printing or the
// terminal was taking a payment when the program stopped, so only the cashier can tell whether it
// happened. Each answer leads to one outcome: it happened (the sale goes on without repeating the
// step), it did not (the step is repeated), or later (nothing changes and the question comes
// again); a dialog closed without an answer is "later".
#ifndef CASH_CASHPRINTDOUBTDIALOG_H
#define CASH_CASHPRINTDOUBTDIALOG_H

#include "core/Currency.h"

#include <QDateTime>
#include <QDialog>

class QLabel;
class QPushButton;

class TCashDeviceDoubtForm : public QDialog
{
    Q_OBJECT
public:
    enum TKind { Print, Card };
    enum { mrHappened = 101, mrNotHappened = 102, mrLater = QDialog::Rejected };

    TCashDeviceDoubtForm(TKind Kind, Currency Summary, const QDateTime& Time, QWidget* Parent = nullptr);
    TKind Kind() const { return FKind; }

    QLabel* LabInfo = nullptr;
    QPushButton* BtnHappened = nullptr;
    QPushButton* BtnNotHappened = nullptr;
    QPushButton* BtnLater = nullptr;

private:
    TKind FKind;
};

#endif // CASH_CASHPRINTDOUBTDIALOG_H
