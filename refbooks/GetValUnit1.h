// The in-place number input laid over a grid cell: four decimals, trailing zeros dropped, zero
// shown empty.
#ifndef REFBOOKS_GETVALUNIT1_H
#define REFBOOKS_GETVALUNIT1_H

#include "refbooks/GetValBaseUnit.h"

class QLineEdit;

class TGetVal1Form : public TGetValBaseForm
{
    Q_OBJECT
public:
    explicit TGetVal1Form(QWidget* Owner = nullptr);

    QLineEdit* EditValue = nullptr;
    // Select the whole text on show (else the caret goes to the end).
    bool seltext = false;

    double Value() const;
    void SetValue(double Value);

protected:
    QWidget* SizeContent() override;
    void showEvent(QShowEvent* e) override;
};

#endif // REFBOOKS_GETVALUNIT1_H
