// "Список цен": the suppliers' additional incoming prices of a row, one price a line, kept in
// the row as a ";"-joined list.
#ifndef INVOICES_IN_GETADVPRICESINUNIT_H
#define INVOICES_IN_GETADVPRICESINUNIT_H

#include <QDialog>

class QPushButton;
class TClientDataSet;
class TkmDBGrid;

class TGetAdvPricesInForm : public QDialog
{
    Q_OBJECT
public:
    explicit TGetAdvPricesInForm(QWidget* Parent = nullptr);
    ~TGetAdvPricesInForm() override;

    // The non-zero prices in list order, each "#.00##", joined by ";".
    QString Prices() const;
    // One row per value of the list, the first row current.
    void SetPrices(const QString& Value);
    // Deletes the current price ("Удалить").
    void DeleteCurrent();

    TClientDataSet* DataSet = nullptr;
    TkmDBGrid* Grid = nullptr;
    QPushButton* BitBtnOk = nullptr;
    QPushButton* BitBtnCancel = nullptr;

private:
    void ensureDataSet();
};

#endif // INVOICES_IN_GETADVPRICESINUNIT_H
