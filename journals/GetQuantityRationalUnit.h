// "Выбор количества": a goods quantity as a rational number, with an optional upper limit and an
// optional refusal of zero.
#ifndef JOURNALS_GETQUANTITYRATIONALUNIT_H
#define JOURNALS_GETQUANTITYRATIONALUNIT_H

#include "core/kmRationalUnit.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

class TGetQuantityRationalForm : public QDialog
{
    Q_OBJECT
public:
    explicit TGetQuantityRationalForm(QWidget* Owner = nullptr);

    // The edit's text read as a quantity; raises when it cannot be read.
    TRational Quantity() const;
    void SetQuantity(const TRational& Value);
    TRational MaxValue; // 0: no limit
    bool CanZeroValue = false;

    QLineEdit* EditQNT = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;

    // "Принять": closes with OK when the quantity passes; else a notice and the dialog stays.
    void BtnOkClick();
};

// Result: the typed quantity on OK, 0 when cancelled.
void GetQuantityRational(const TRational& Value, const TRational& MaxValue, bool CanZeroValue, TRational& Result);

#endif // JOURNALS_GETQUANTITYRATIONALUNIT_H
