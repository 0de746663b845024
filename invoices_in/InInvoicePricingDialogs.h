// The dialogs of incoming pricing: the mark-up dialog "Наценки/скидки" (TNaklNacForm, shared with
// the outgoing window), the purchase or producer price from the sale price (TGetZakupNacForm), and
// the row choice of the reconciliation (TSelectInvoiceRowForm).
#ifndef INVOICES_IN_ININVOICEPRICINGDIALOGS_H
#define INVOICES_IN_ININVOICEPRICINGDIALOGS_H

#include "invoices_in/InInvoicePricing.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTableWidget;
class TClientDataSet;
class TkmComboEdit;
class TkmRefElement;

class TNaklNacForm : public QDialog
{
    Q_OBJECT
public:
    explicit TNaklNacForm(QWidget* Owner = nullptr);
    ~TNaklNacForm() override;

    void SetIsPrihod(bool Value);
    // CenaIndex -1: the remembered one ("EditCenaIndex" + 0 or 1).
    void SetParams(double Nacen, bool Partial, int Rovn, bool RovnUp, int RovnIsLiveneed, bool RovnUpIsLiveneed,
                   int CenaIndex, qint64 NacGroup);
    TStdPricingParams GetParams(bool* Partial = nullptr) const;

    QDoubleSpinBox* EditNacen = nullptr;
    QComboBox* EditCenaIndex = nullptr;
    QComboBox* EditRovn = nullptr;
    QCheckBox* EditRovnUp = nullptr;
    QComboBox* EditRovnIsLiveneed = nullptr;
    QCheckBox* EditRovnUpIsLiveneed = nullptr;
    // The goods-group picker and its element (the chosen group's id; empty for none).
    TkmComboEdit* EditGroup = nullptr;
    TkmRefElement* GroupElement = nullptr;
    QComboBox* EditAltGr = nullptr;
    QCheckBox* CheckForNullCens = nullptr;
    QCheckBox* CheckmaxCena = nullptr;
    QCheckBox* CheckMaxCenaIsLiveneed = nullptr;
    QCheckBox* CheckPartialDiscount = nullptr;
    QLabel* LabelNacen = nullptr;

private:
    QString CenaIndexKey() const;
    bool FIsPrihod = true;
    bool FOnlyMinus = false;
};

class TGetZakupNacForm : public QDialog
{
    Q_OBJECT
public:
    explicit TGetZakupNacForm(QWidget* Owner = nullptr);
    ~TGetZakupNacForm() override;
    QDoubleSpinBox* EditPercent = nullptr;
    QSpinBox* EditRound = nullptr;
    QComboBox* EditCenaType = nullptr;
};

// "Позиция не найдена!": a read-only copy of the rows to choose the row whose barcode is replaced.
class TSelectInvoiceRowForm : public QDialog
{
    Q_OBJECT
public:
    TSelectInvoiceRowForm(TClientDataSet* Rows, QWidget* Owner = nullptr);
    // The chosen row's IDPRIMARY; 0 when none.
    int GetIDPrimary() const;
    QCheckBox* CheckOnlyEmpty = nullptr;
    QTableWidget* Grid = nullptr;

private:
    void Fill();
    TClientDataSet* FRows;
};

#endif // INVOICES_IN_ININVOICEPRICINGDIALOGS_H
