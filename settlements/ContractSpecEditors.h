// The editors of one specification line: goods (goods, producer, barcode, price, quantity) and
// service (service, price, units).
#ifndef SETTLEMENTS_CONTRACTSPECEDITORS_H
#define SETTLEMENTS_CONTRACTSPECEDITORS_H

#include <QDialog>

class QLineEdit;
class TkmComboEdit;

class TEditOrgsSpecForm : public QDialog
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditOrgsSpecForm(QWidget* Owner = nullptr);
    qint64 ID_GOODS() const;
    void SetID_GOODS(qint64 Value);
    qint64 ID_PRODUCERS() const;
    void SetID_PRODUCERS(qint64 Value);

    TkmComboEdit* EditGoods = nullptr;
    TkmComboEdit* EditProducer = nullptr;
    QLineEdit* EditBarcode = nullptr;
    QLineEdit* EditPrice = nullptr;
    QLineEdit* EditQuantity = nullptr;
};

class TEditOrgsSpecSJForm : public QDialog
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditOrgsSpecSJForm(QWidget* Owner = nullptr);
    qint64 ID_SERVICE_JOBS() const;
    void SetID_SERVICE_JOBS(qint64 Value);

    TkmComboEdit* EditServiceJob = nullptr;
    QLineEdit* EditPrice = nullptr;
    QLineEdit* EditQuantity = nullptr;
    QLineEdit* EditMinutes = nullptr;
};

#endif // SETTLEMENTS_CONTRACTSPECEDITORS_H
