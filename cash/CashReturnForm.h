// "Возврат товара в торговом зале" (class "TCashReturnForm"): the cashier takes goods back. Rows come
// from the journal of sales by goods; the return is refunded on the card terminal, printed on the
// register and stored as an incoming invoice linked to the sold rows (TCashReturn, CashReturn.h).
#ifndef CASH_CASHRETURNFORM_H
#define CASH_CASHRETURNFORM_H

#include "gui/Forms.h"
#include "invoices_in/InInvoiceOutDoc.h"
#include "invoices_in/InvoiceInterfacesUnit.h"
#include "refbooks/InterfaceRefreshBalancesGoodsUnit.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QToolButton;
class TCashReturn;
class TkmComboEdit;
class TkmDBGrid;

class TCashReturnForm : public TForm,
                        public IInterfaceOutJournalGoodsRowDestination,
                        public IInterfaceRefreshBalancesGoods,
                        public IInterfaceCashTarget
{
    Q_OBJECT
    Q_INTERFACES(IInterfaceOutJournalGoodsRowDestination IInterfaceRefreshBalancesGoods IInterfaceCashTarget)
public:
    Q_INVOKABLE explicit TCashReturnForm(QWidget* Owner = nullptr);
    ~TCashReturnForm() override;

    TCashReturn* Return() const { return FReturn; }

    // IInterfaceOutJournalGoodsRowDestination
    bool IsOpened() override;
    void ShowForm() override;
    void SetRowFromOutJournalGoods(qint64 ID, TRational& Quantity) override;
    // IInterfaceRefreshBalancesGoods: nothing to refresh.
    void RefreshBalancesGoods() override {}
    // IInterfaceCashTarget (the cash window's "Возврат"): storage and "Новый чек".
    void SetStopRestoreCashSession(bool) override {}
    void SetCurrStorage(qint64 Value) override;
    bool NewOpen() override;
    void SetAddInfo(const QString& Value) override;
    void SetInfoPreq(const QString& Value) override;
    TDataSet* Rows() override;
    void SetRecord() override {}
    void SetQuantity(const TRational&) override {}
    void ShowSumma() override { ShowSummary(); }

    // Commands.
    void ActionNewExecute();
    // Prints (unless the register is autonomous) and stores; a new check when both succeed.
    bool ActionSaveExecute();
    // Stores the check; failures become notices.
    bool SaveInvoice();
    void ActionOutJournalGoodsExecute();
    void SpButtonDoCashClick();
    void SpButtonDoCardsClick();
    void DeleteRow();
    void PrintExecute();
    void ShowSummary();
    void SetCaption();
    bool CardsAutonomous() const;
    // The register switch as the cash window that opens the return has it.
    void SetCashAutonomous(bool Value);

    QTabWidget* Pager = nullptr;
    QComboBox* EditBN = nullptr;
    TkmComboEdit* EditOrg = nullptr;
    QLineEdit* EditOrgAdvInfo = nullptr;
    QLineEdit* EditAdvInfo = nullptr;
    QLineEdit* EditInfoPreq = nullptr;
    QCheckBox* CheckAutoQuery = nullptr;
    QAction* CheckNotKassa = nullptr;
    QAction* CheckNotCards = nullptr;
    QAction* N2 = nullptr;
    QAction* ActionSave = nullptr;
    QAction* ActionNew = nullptr;
    QAction* ActionOutJournalGoods = nullptr;
    QAction* ActionPrint = nullptr;
    QToolButton* SpButtonDoCash = nullptr;
    QToolButton* SpButtonDoCards = nullptr;
    QLabel* PanelSumma = nullptr;
    TkmDBGrid* Grid = nullptr;

private:
    void BuildControls();
    void ToReturn();
    void FromReturn();
    bool EditQuantity(int Key);

    TCashReturn* FReturn = nullptr;
};

#endif // CASH_CASHRETURNFORM_H
