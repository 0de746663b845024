// The editors of one contract line: goods (goods, producer, barcode, price, quantity) and
// service (service, price, units).
#ifndef SETTLEMENTS_CONTRACTSPECEDITORS_H
#define SETTLEMENTS_CONTRACTSPECEDITORS_H

#include "settlements/ClientContract.h"

#include <QDialog>

class QLineEdit;
class TDM;
class TDataSet;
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

// Adds a line to the contract through Dm, or with Change the current line of Lines, in its editor until it is
// written or cancelled; refused input and write errors show the editor again. The written line's
// id, 0 when cancelled (or the contract is 0).
qint64 EditSpecGoodsLine(TDM& Dm, QWidget* Owner, TContractSide Side, qint64 Contract, TDataSet* Lines, bool Change);
qint64 EditSpecServiceLine(TDM& Dm, QWidget* Owner, qint64 Contract, TDataSet* Lines, bool Change);

#endif // SETTLEMENTS_CONTRACTSPECEDITORS_H
