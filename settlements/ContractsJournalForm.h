// The client contracts journal "Договоры с клиентами ": the filtered list of contracts with their
// paid sums, balances, freezes and visits and the list's totals; on the right the current
// contract's freezes, below its service or goods lines.
#ifndef SETTLEMENTS_CONTRACTSJOURNALFORM_H
#define SETTLEMENTS_CONTRACTSJOURNALFORM_H

#include "gui/Forms.h"
#include "settlements/ContractsJournalQuery.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QTabWidget;
class QTreeWidget;
class QToolButton;
class TClientDataSet;
class TDBThread;
class TkmComboEdit;
class TkmDBGrid;

// The form is the target of asynchronous loads: Open returns before the rows are there, so the
// table, the totals and the current row may still change while Loading() is true. The widget and
// action pointers are public and start out null, so a member left out while the pages are built
// shows up as a null pointer at its first use.
class TContractsOutForm : public TForm
{
    Q_OBJECT
public:
    // Q_INVOKABLE makes the constructor reachable through QMetaObject::newInstance, which matches
    // argument types at run time. A change to the parameter breaks such creation without a compile
    // error.
    Q_INVOKABLE explicit TContractsOutForm(QWidget* Owner = nullptr);
    ~TContractsOutForm() override;

    // ID not 0 with the list loaded and RefreshFull false: that contract's row only; else the whole
    // list in the background, positioned on ID afterwards.
    Q_INVOKABLE void Open(qint64 ID, bool RefreshFull);
    // The thread pointer doubles as the busy flag, so it has to be set back to null when a load
    // ends, or the form would count as loading for good.
    bool Loading() const { return FThread != nullptr; }
    // Returned by value: a snapshot that later changes to the controls don't touch.
    TContractsJournalFilter Filter() const;
    // A reference to the member, so its numbers change with the next summing; copy it to keep
    // them.
    const TContractTotals& Totals() const { return FTotals; }
    TClientDataSet* Table() const { return FTable; }
    TClientDataSet* Sleep() const { return CDSSleep; }
    TClientDataSet* ServiceLines() const { return CDSSJ; }
    qint64 CurrentID() const;
    // Reloads the freeze and contract-line panels of the current contract.
    void TableAfterScroll();

    void ActionInsertExecute();
    void ActionEditExecute();
    void ActionDeleteExecute();
    void ActionMoneyExecute();
    void ActionPayExecute();
    void ActionServiceJobsExecute();
    void ActionPrintExecute();
    void ActionPrintDogovorExecute();
    void ActionAddSleepExecute();
    void ActionDelSleepExecute();
    void ActionAddSpecExecute();
    void ActionEditSpecExecute();
    void ActionDelSpecExecute();

    QTabWidget* PageControl = nullptr;
    TkmComboEdit* EditOrg = nullptr;
    TkmComboEdit* EditStorage = nullptr;
    TkmComboEdit* EditManager = nullptr;
    TkmComboEdit* EditContractType = nullptr;
    TkmComboEdit* EditContractTypeGroup = nullptr;
    QTreeWidget* ListContractTypes = nullptr;
    // An unset bound reaches the query as an invalid QDate and adds no condition. Set bounds are
    // inclusive on both sides.
    QDateEdit* EditMindate = nullptr;
    QDateEdit* EditMaxDate = nullptr;
    QDateEdit* EditMinDateStart = nullptr;
    QDateEdit* EditMaxDateStart = nullptr;
    // The query compares these bounds with the estimated end of the contract. A contract without
    // such an end drops out as soon as either bound is set.
    QDateEdit* EditMinDateEnd = nullptr;
    QDateEdit* EditMaxDateEnd = nullptr;
    QCheckBox* CheckFixMindate = nullptr;
    QCheckBox* CheckFixMaxDate = nullptr;
    QCheckBox* CheckFixMinDateStart = nullptr;
    QCheckBox* CheckFixMaxDateStart = nullptr;
    QCheckBox* CheckFixMinDateEnd = nullptr;
    QCheckBox* CheckFixMaxDateEnd = nullptr;
    // The query compares status, type status, common flag and order with fixed numbers, so the
    // order of the items matters wherever a combo box index is passed on as the code.
    QComboBox* EditStatus = nullptr;
    QComboBox* EditStatusContractType = nullptr;
    QComboBox* EditIsCommon = nullptr;
    QComboBox* EditOrder = nullptr;
    QComboBox* EditOrderSpecSJ = nullptr;
    QComboBox* EditOrderSpecGoods = nullptr;
    TkmDBGrid* Grid = nullptr;
    TkmDBGrid* GridSleep = nullptr;
    TkmDBGrid* GridSJ = nullptr;
    TkmDBGrid* GridGoods = nullptr;
    QTabWidget* PageBottom = nullptr;
    QWidget* PanelRight = nullptr;
    QLabel* LabelSummary = nullptr;
    QLabel* LabelPay = nullptr;
    QLabel* LabelBalance = nullptr;
    QLabel* LabelExpired = nullptr;
    QLabel* LabelDaysSleep = nullptr;
    QLabel* LabelMaxSleep = nullptr;
    QLabel* LabelRestSleep = nullptr;
    QLineEdit* EditActiveColor = nullptr;
    QLineEdit* EditActiveColorBG = nullptr;
    QCheckBox* CheckActiveBold = nullptr;
    QLineEdit* EditActiveFields = nullptr;
    QLineEdit* EditNotActiveColor = nullptr;
    QLineEdit* EditNotActiveColorBG = nullptr;
    QCheckBox* CheckNotActiveBold = nullptr;
    QLineEdit* EditNotActiveFields = nullptr;
    QMenu* ExportMenu = nullptr;
    QAction* ActionRefresh = nullptr;
    QAction* ActionInsert = nullptr;
    QAction* ActionEdit = nullptr;
    QAction* ActionDelete = nullptr;
    QAction* ActionMoney = nullptr;
    QAction* ActionPay = nullptr;
    QAction* ActionSpecGoods = nullptr;
    QAction* ActionSpecSJ = nullptr;
    QAction* ActionPrint = nullptr;
    QAction* ActionPrintDogovor = nullptr;
    QAction* ActionServiceJobs = nullptr;
    QAction* ActionAddSleep = nullptr;
    QAction* ActionDelSleep = nullptr;
    QAction* ActionAddSpec = nullptr;
    QAction* ActionEditSpec = nullptr;
    QAction* ActionDelSpec = nullptr;
    QAction* ActionAutoSelectSpec = nullptr;

protected:
    // Qt sends a show event each time the window reappears, so one-time work here has to mark
    // itself as done.
    void showEvent(QShowEvent* Event) override;

private:
    void SpecLineExecute(bool Change);
    void BuildSettingsPage(QWidget* Page);
    void BuildDataPage(QWidget* Page);
    void BuildColorsPage(QWidget* Page);
    void FillTypeTree();
    // The text is placed after "and" in the where clause as it stands, so it must be one complete
    // condition, bracketed if it contains "or".
    QString TypeTreeCondition() const;
    void LoadSettings();
    void SaveSettings();
    void ApplyColors();
    // The query builder applies the filters even when it is given an ID, so a contract that no
    // longer matches a filter passed along comes back as no row.
    void RefreshRow(qint64 ID);
    void OpenTerminate();
    void UpdatePanelActions();
    void UpdateSleepCounters(int DaysSum);
    void ExportItemExecute(QAction* Item);
    bool CheckTableOpen(const QString& Closed, const QString& Empty);
    QVariant Current(const char* Field) const;

    TClientDataSet* FTable = nullptr;
    TClientDataSet* CDSSleep = nullptr;
    TClientDataSet* CDSSJ = nullptr;
    TClientDataSet* CDSGoods = nullptr;
    TDBThread* FThread = nullptr;
    // Kept in a member because positioning has to wait until the background load has ended, long
    // after Open returned.
    qint64 FOpenID = 0;
    // add() accumulates, so a new summing has to start from a fresh TContractTotals.
    TContractTotals FTotals;
    int FMaxSleep = -1;
    bool FSpecDefaultSJ = false;
    QList<int> FPanelSizes;  // stored sizes of the freeze and bottom panels, until the first show
};

#endif // SETTLEMENTS_CONTRACTSJOURNALFORM_H
