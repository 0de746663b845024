// "Карточка контрагента": the settlement statement of one counterparty for a period with its
// opening, turnover and closing balances, and the payments made from it.
#ifndef SETTLEMENTS_ORGCARDFORM_H
#define SETTLEMENTS_ORGCARDFORM_H

#include "gui/Forms.h"
#include "settlements/OrgCardSummary.h"

#include <QMap>

class QAction;
class QCheckBox;
class QDateEdit;
class QPushButton;
class QTabWidget;
class TClientDataSet;
class TDBThread;
class TKMCurrencyLabel;
class TkmComboEdit;
class TkmDBGrid;

class TMoneyOrgCardForm : public TForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TMoneyOrgCardForm(QWidget* Owner = nullptr);
    ~TMoneyOrgCardForm() override;

    // Reloads the statement; afterwards the cursor stands on the row (ID, TYPE_DOC); ID 0 and
    // TYPE_DOC -1 keep the current row. WaitFor returns only when the load has ended.
    Q_INVOKABLE void Open(qint64 ID, int TYPE_DOC, bool WaitFor);
    void UpdateProc() { Open(0, -1, false); }
    void ShowSummary();
    bool InRefresh() const { return FThread != nullptr; }
    TClientDataSet* Table() const { return FTable; }
    const TOrgCardSummary& Summary() const { return FSummary; }
    // Current row's code and id (-1 and 0 when none).
    int CurrentCode() const;
    qint64 CurrentID() const;

    void SpButtonAddKreditClick();
    void SpButtonAddDebetClick();
    void SpButtonDoClick();
    void SpeedButtonDoNaklClick();
    void SpButtonDelClick();
    void SpButtonPrintClick();
    void SpeedButtonPayInvoiceClick();
    void SpButtonCheckPayTovarClick();
    void UpdateButtons();
    // The side views follow the current row.
    void DoSeeNaklad();

    TkmComboEdit* EditORG = nullptr;
    QDateEdit* EditMindate = nullptr;
    QDateEdit* EditMaxDate = nullptr;
    QCheckBox* CheckFixMindate = nullptr;
    QCheckBox* CheckOtgruska = nullptr;
    QCheckBox* CheckBalancesInRows = nullptr;
    QCheckBox* CheckItogRowBold = nullptr;
    QPushButton* EditItogRowColor = nullptr;
    QTabWidget* Pages = nullptr;
    TkmDBGrid* Grid = nullptr;
    QAction* SpButtonRefresh = nullptr;
    QAction* SpButtonAddKredit = nullptr;
    QAction* SpButtonAddDebet = nullptr;
    QAction* SpeedButtonDoNakl = nullptr;
    QAction* SpButtonDo = nullptr;
    QAction* SpButtonDel = nullptr;
    QAction* SpButtonPrint = nullptr;
    QAction* SpButtonCheckPayTovar = nullptr;
    QAction* SpeedButtonPayInvoice = nullptr;
    QAction* SpeedButtonPayTovar = nullptr;
    QAction* SpButtonSeeOplatNaklads = nullptr;
    QAction* SpButtonSeeOplatForNakl = nullptr;
    // The summary labels by their names (LabDebet_Balance1 ...).
    QMap<QString, TKMCurrencyLabel*> Labels;

private:
    void OpenTerminate();
    void SetupGridColours();
    QVariant CurrentValue(const char* Field) const;
    Currency CurrentMoney(const char* Field) const;

    TClientDataSet* FTable = nullptr;
    TDBThread* FThread = nullptr;
    qint64 FLocateID = 0;
    int FLocateType = -1;
    TOrgCardSummary FSummary;
    bool FCanCard = false;
    bool FCanPay = false;
    bool FCanCheck = false;
    int FItogRowColor = 0xE0E0E0;
};

#endif // SETTLEMENTS_ORGCARDFORM_H
