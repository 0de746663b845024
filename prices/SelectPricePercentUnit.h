// The price-change dialog ("Изменение цен:"): a mark-up or discount in percent, a money-rounding
// mode and a scope (all rows, the selected rows, the current row). The rounding and the scope are
// kept in the workstation's settings; the percentage starts empty each time.
#ifndef PRICES_SELECTPRICEPERCENTUNIT_H
#define PRICES_SELECTPRICEPERCENTUNIT_H

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

class TSelectPricePercentForm : public QDialog
{
    Q_OBJECT
public:
    enum TSelType { stAll, stSelected, stCurrent };

    explicit TSelectPricePercentForm(QWidget* Owner = nullptr);
    ~TSelectPricePercentForm() override;

    // The typed percentage (0 when empty or not a number).
    double Percent() const;
    // 0..13, as GetRoundingMoneyVariants lists the modes.
    int RoundingType() const;
    TSelType SelType() const;

    QLineEdit* EditNacen = nullptr;
    QComboBox* EditRovn = nullptr;
    QComboBox* EditSelType = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;
};

#endif // PRICES_SELECTPRICEPERCENTUNIT_H
