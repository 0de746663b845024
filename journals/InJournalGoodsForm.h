// TInJournalGoodsForm ("Журнал регистрации приходов"): received goods row by row under the
// filters of the page "Общие", the list pages and the saved goods-code sets, loaded in the
// background into a temporary dBASE table that the grid reads; totals, the quarantine block of an
// incoming row, and opening the row's incoming document.
#ifndef JOURNALS_INJOURNALGOODSFORM_H
#define JOURNALS_INJOURNALGOODSFORM_H

#include "gui/Forms.h"
#include "grid/kmDBGrid.h"
#include "journals/InJournalBadSeriesScan.h"
#include "journals/InJournalGoodsQuery.h"

#include <QPointer>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QMenu;
class QLineEdit;
class QSpinBox;
class QTabWidget;
class QTimeEdit;
class QToolButton;
class TDM;
class TDbf;
class TkmComboEdit;
class TkmDBGrid;
class TNNVariantsFrame;
class TSelectionRowsHelper;
class TSummary;
class TTreeViewHelper;
class TTreeViewHelperGoodsGroups;
class TVirtualStringTree;
class TInJournalGoodsThread;

class TInJournalGoodsForm : public TForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TInJournalGoodsForm(QWidget* Owner = nullptr);
    ~TInJournalGoodsForm() override;
    // The data module the window reads and writes: the program's (nullptr before it is made).
    TDM* Module() const;

    // Builds the query from the controls and starts the load; returns at once.
    void Open();
    // The filter the controls give (tree id sets go to the thread's TIDArray when given).
    TInJournalGoodsFilter CurrentFilter(TDBThread* Thread);
    bool Loading() const { return !FThread.isNull(); }
    TDbf* Table() const { return FTable; }
    TSummary* Summary() const { return thSummary; }
    // Switches the quarantine block of the current row.
    void ActionInInvoicesRowsBlockExecute();
    // The incremental search on the goods name: a key typed in the grid (true when taken), and a
    // key released.
    bool FormKeyPress(const QString& Text);
    void FormKeyUp(int Key);
    QString ThSearchBuffer() const;
    void SetThSearchBuffer(const QString& Value);
    // Rows into the bad-series report (manual set): Choice 1 the current row, 2 the selected rows,
    // 3 every row; the supplier is that of the batch's first incoming document.
    void RowsToBadSeriesReport(int Choice, const QString& Comment);
    // Runs the export script of a menu item (its status tip names the script file).
    void PMExportNClick(QAction* Item);
    QMenu* PMExport = nullptr;
    // Printing: the report choice of the group "Журнал регистрации приходов" with the filters.
    void SpButtonPrintClick();
    // Scans the rows' batch cards for rejected series and shows the summary.
    void NCheckBadSEriesClick();

    QTabWidget* Pager = nullptr;
    QWidget *PageCommon = nullptr, *PageData = nullptr;
    QDateEdit *EditMinDate = nullptr, *EditMaxDate = nullptr;
    QCheckBox *CheckMinTime = nullptr, *CheckMaxTime = nullptr, *CheckMinTimeInterval = nullptr,
              *CheckMaxTimeInterval = nullptr;
    QTimeEdit *EditMinTime = nullptr, *EditMaxTime = nullptr, *EditMinTimeInterval = nullptr,
              *EditMaxTimeInterval = nullptr;
    QComboBox *EditOrder = nullptr, *StatusCheck = nullptr, *EditInfoPreq = nullptr, *EditIsNeedRecept = nullptr,
              *EditFilterIsMarking = nullptr, *CheckIsLiveneed = nullptr, *CheckIsNarcotic = nullptr,
              *EditDivNum = nullptr, *EditIsRecepted = nullptr, *EditFloatBarcode = nullptr,
              *EditFilterLitres = nullptr;
    TkmComboEdit *EditOrg = nullptr, *EditSupplier = nullptr, *EditConsignor = nullptr, *EditStorage = nullptr,
                 *EditUser = nullptr, *EditDocReason = nullptr, *EditProducer = nullptr,
                 *EditProducerParent = nullptr;
    QSpinBox* EditKart = nullptr;
    TkmComboEdit* EditInContract = nullptr;
    TVirtualStringTree *ListOrgs = nullptr, *ListSuppliers = nullptr, *ListStorages = nullptr,
                       *ListParentOrgs = nullptr, *ListDocReasons = nullptr, *ListGoodsGroups = nullptr;
    TNNVariantsFrame* CodeSets = nullptr;
    TkmDBGrid* Grid = nullptr;
    QLabel* BufferText = nullptr;
    QLabel *LabSumma = nullptr, *LabInpSumma = nullptr, *LabInpLastSumma = nullptr;
    QToolButton *SpButtonRefresh = nullptr, *SpButtonChange = nullptr, *SpButtonPrint = nullptr,
                *ToolButtonSummary = nullptr, *BtnBadSeries = nullptr, *BtnScripts = nullptr;
    QAction* ActionInInvoicesRowsBlock = nullptr;
    QAction* N9 = nullptr;
    QAction* NCheckBadSEries = nullptr;
    QAction *NSelectOne = nullptr, *NSelAllPos = nullptr, *NDeselectAll = nullptr, *NInvertSelected = nullptr,
            *NFilterSelected = nullptr;
    TSelectionRowsHelper* Selection = nullptr;
    TBadSeriesScanResult LastBadSeriesScan;
    qint64 FID_Contracts = 0;

private:
    void OpenThreadTerminate();
    void CloseTable();
    void SpButtonChangeClick();
    void EditInContractButtonClick();
    void ShowContractText();
    void TableCalcFields(TDataSet* Table);
    void SelectAll(int SelType);
    void ApplyTableFilter();
    void GridGetCellParams(TField* Field, TGridFont& AFont, TColor& Background);
    TVirtualStringTree* addTreePage(const QString& Caption, QWidget* Top = nullptr);

    TDbf* FTable = nullptr;
    QPointer<TInJournalGoodsThread> FThread;
    TSummary* thSummary = nullptr;
    QList<QPair<QWidget*, bool>> FDisabled;
};

#endif // JOURNALS_INJOURNALGOODSFORM_H
