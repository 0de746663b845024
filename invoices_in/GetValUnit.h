// The in-place number input of the invoice windows' percent columns: the value with the price
// rounding rule and its round-up flag below it; Shift, Alt or Ctrl with Left or Right steps
// through the rules.
#ifndef INVOICES_IN_GETVALUNIT_H
#define INVOICES_IN_GETVALUNIT_H

#include "refbooks/GetValUnit1.h"

class QCheckBox;
class QComboBox;

class TGetValForm : public TGetVal1Form
{
    Q_OBJECT
public:
    explicit TGetValForm(QWidget* Owner = nullptr);
    QComboBox* EditRovn = nullptr;
    QCheckBox* EditRovnUp = nullptr;
    // As the base, but zero is shown as 0.
    void SetValue(double Value);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
};

#endif // INVOICES_IN_GETVALUNIT_H
