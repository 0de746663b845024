// The in-place number input laid over a grid cell: four decimals, trailing zeros dropped, zero
// shown empty. The text is taken as typed; a text that is not a number (or has more decimals than
// allowed) is refused with a notice when the dialog would close with OK, and the dialog stays.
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

    // The typed number; 0 for an empty text or one that is not a number.
    double Value() const;
    void SetValue(double Value);
    // Decimal places a typed value may have (4 unless set).
    void SetDecimals(int Decimals) { FDecimals = Decimals; }
    // The text as a number: empty counts 0, "," and "." both separate decimals.
    static bool ReadNumber(const QString& Text, int Decimals, double& Value);

protected:
    QWidget* SizeContent() override;
    void showEvent(QShowEvent* e) override;
    void PlaceCaret() override;
    bool CanAccept() override;

private:
    int FDecimals = 4;
};

#endif // REFBOOKS_GETVALUNIT1_H
