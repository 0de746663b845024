// The windows of client prepayments: "Оплата" takes an amount from a customer, prints its receipt
// through a hidden cash window and records it; the chooser lists the cash prepayments with their
// balances and hands the chosen one to the check.
//
// Printing a check goes through ICashCheckPrinter (CashDesk.h), registered by the register scripts' unit;
// without one no receipt is printed, so only an autonomous register (with the operator's consent)
// lets a prepayment be recorded.
#ifndef CASH_CASHPREPAYFORMS_H
#define CASH_CASHPREPAYFORMS_H

#include "cash/CashPrepay.h"

#include <QDialog>
#include <QList>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TCashForm;
class TClientDataSet;
class TDM;
class TkmComboEdit;
class TkmDBGrid;
struct TCashNotice;

// The register of a cash window for prepayment receipts: a hidden cash window of the owner's
// storage holds the one row "---" of the amount while it is printed.
class TCashFormPrepaymentRegister : public ICashPrepaymentRegister
{
public:
    explicit TCashFormPrepaymentRegister(TCashForm& Owner) : FOwner(Owner) {}
    bool Autonomous() override;
    bool PrintCash(TPrepayPayType PayType, Currency Summa) override;

private:
    TCashForm& FOwner;
};

class TCashAddMoneyClientForm : public QDialog
{
    Q_OBJECT
public:
    // Owner: the cash window it serves.
    explicit TCashAddMoneyClientForm(QWidget* Owner);
    ~TCashAddMoneyClientForm() override;

    qint64 ResultID_Payment = 0;
    QLabel* LabCap = nullptr;
    QDoubleSpinBox* EditSumma = nullptr;
    QComboBox* EditPayForm = nullptr;
    TkmComboEdit* EditClient = nullptr;
    QLineEdit* EditComment = nullptr;
    QCheckBox* CheckFixClient = nullptr;
    QPushButton* BtnPrint = nullptr;
    QPushButton* BtnCancel = nullptr;

    qint64 ClientID() const;
    void SetClientID(qint64 Value);
    qint64 PayFormID() const;
    // "Пробить чек в кассе и принять": prints, records and closes; errors leave the window open.
    void BtnPrintClick();
};

class TSelectPaymentForm : public QDialog
{
    Q_OBJECT
public:
    // Dm: the data module the list is read from (nullptr: none, an error on reading).
    explicit TSelectPaymentForm(TDM* Dm, QWidget* Owner = nullptr);
    ~TSelectPaymentForm() override;

    QLineEdit* EditDays = nullptr;
    TkmComboEdit* EditOrg = nullptr;
    QCheckBox* CbFixOrg = nullptr;
    QCheckBox* CheckPositiveBalances = nullptr;
    QToolButton* SpButtonRefresh = nullptr;
    TkmDBGrid* kmDBGrid1 = nullptr;
    QPushButton* BtnEnter = nullptr;
    QPushButton* Button2 = nullptr;
    std::function<void(TSelectPaymentForm*)> FOnSelect;

    // Reads the list by the filters ("Открыть / Обновить").
    void Open();
    TClientDataSet* Payments() const { return FPayments.get(); }
    // The current row's ID, 0 when none.
    qint64 GetID_PAYMENT() const;
    qint64 OrgID() const;
    void SetOrgID(qint64 Value);
    // "Выбрать": hands the current payment on and closes, or warns and stays.
    void BtnEnterClick();

private:
    TDM* FDm = nullptr;
    std::unique_ptr<TClientDataSet> FPayments;
};

// "Выплата": the prepayment window for the window's client (locked when the check has one).
void CashActionPaymentExecute(TCashForm& Form);
// Binds the chooser's current prepayment to the window's check: client, comment and the paid sum
// (the balance, locked while bound).
void CashPaymentSelected(TCashForm& Form, TSelectPaymentForm* Chooser);

#endif // CASH_CASHPREPAYFORMS_H
