// The goods divider of incoming invoices: the rule that books a received package of one goods as a
// number of units (of the same or another goods), looked up from the most to the least specific,
// and the dialog "Деление/умножение количества" of the manual divider.
#ifndef INVOICES_IN_DIVAMOUNTUNIT_H
#define INVOICES_IN_DIVAMOUNTUNIT_H

#include <QDialog>

class QComboBox;
class QPushButton;
class QSpinBox;
class TFbDatabase;
class TkmComboEdit;
class TkmRefElement;

struct TGoodsDivideRule
{
    qint64 ID = 0; // 0: no rule
    int QntMultiple = 0;
    qint64 ID_GOODS_TO = 0;
};

// The rule of goods_divide for the goods, producer and supplier (0: none): exact producer and
// supplier first, then the producer with any supplier, then the supplier with any producer, then
// the goods alone.
TGoodsDivideRule FindGoodsDivide(qint64 ID_GOODS, qint64 ID_PRODUCERS, qint64 ID_ORGS, TFbDatabase* DB);

class TDivAmountForm : public QDialog
{
    Q_OBJECT
public:
    explicit TDivAmountForm(QWidget* Parent = nullptr);

    // 0 "Умножить количество", 1 "Поделить количество".
    QComboBox* EditAction = nullptr;
    QSpinBox* EditMultiple = nullptr;
    TkmComboEdit* EditNN = nullptr;
    TkmRefElement* GoodsElement = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;

    qint64 GoodsID() const;
};

#endif // INVOICES_IN_DIVAMOUNTUNIT_H
