// "Проверка согласованности привязок в приходных или расходных платежных документах": the payments
// whose links do not add up, repaired one by one or all at once.
#ifndef SETTLEMENTS_PAYMENTLINKSCHECKFORM_H
#define SETTLEMENTS_PAYMENTLINKSCHECKFORM_H

#include "gui/Forms.h"
#include "gui/kmFormRegistry.h"

#include <functional>

class QAction;
class QComboBox;
class TClientDataSet;
class TDBThread;
class TKMCurrencyLabel;
class TkmComboEdit;
class TkmDBGrid;

class TCheckPayTovarForm : public TForm, public IInterfaceOpen
{
    Q_OBJECT
    Q_INTERFACES(IInterfaceOpen)
public:
    Q_INVOKABLE explicit TCheckPayTovarForm(QWidget* Owner = nullptr);
    ~TCheckPayTovarForm() override;

    // Reloads; the cursor goes to payment ID1, else ID2, else where it stood.
    void Open(qint64 ID1, qint64 ID2) override;
    bool IsOpened() override;
    bool IsOpening() override { return FThread != nullptr; }
    // Waits for a running load.
    void WaitOpened();
    TClientDataSet* MainDS() const { return FQuery; }
    // Removes the current payment's foreign links; true when it ran the removal.
    bool CheckOtherPays();

    void SpButtonDoClick();
    void SpButtonDoAllClick();
    void ToolButton1Click();
    void SpeedButtonPayInvoiceClick();
    void SpButtonkartClick();
    void SpButtonPrintClick();

    // The opener's refresh, called when the window closes.
    std::function<void()> Fupdateproc;

    TkmComboEdit* EditOrg = nullptr;
    TkmComboEdit* EditOrg1 = nullptr;
    QComboBox* EditPO = nullptr;
    TkmDBGrid* Grid = nullptr;
    QAction* SpButtonOpen = nullptr;
    QAction* SpButtonkart = nullptr;
    QAction* SpeedButtonPayInvoice = nullptr;
    QAction* SpButtonDo = nullptr;
    QAction* SpButtonDoAll = nullptr;
    QAction* ToolButton1 = nullptr;
    QAction* SpButtonPrint = nullptr;
    TKMCurrencyLabel* LabSumma = nullptr;
    TKMCurrencyLabel* LabSummaJoin = nullptr;
    TKMCurrencyLabel* LabSummaJoin1 = nullptr;
    TKMCurrencyLabel* LabSummaBad = nullptr;

protected:
    void closeEvent(QCloseEvent* Event) override;

private:
    void OpenTerminate();
    void ShowSummary();
    QVariant CurrentValue(const char* Field) const;

    TClientDataSet* FQuery = nullptr;
    TDBThread* FThread = nullptr;
    qint64 FOpenID1 = 0;
    qint64 FOpenID2 = 0;
};

#endif // SETTLEMENTS_PAYMENTLINKSCHECKFORM_H
