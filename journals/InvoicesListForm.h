// The registers of invoices: one line per document of a period under the filters of the pages, loaded
// by a background thread into a local dBASE table that the grid reads (a page of documents at a
// time: the first page shown at once, the rest appended as they come), with per-rate totals over
// the selected documents (or all) under the grid, selection, opening, deleting and the hooks of the
// operations on chosen documents (print, packets, exports, scripts, cash receipts, EGAIS data,
// hand-over to an open document). The outgoing and incoming registers are subclasses that state
// their tables, texts, rights and extra filters.
#ifndef JOURNALS_INVOICESLISTFORM_H
#define JOURNALS_INVOICESLISTFORM_H

#include "gui/Forms.h"
#include "invoices_in/AddInfoTypesUnit.h"
#include "journals/InvoicesListQuery.h"
#include "journals/InvoicesListTotals.h"

#include <QDate>
#include <QPointer>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGridLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QTabWidget;
class QToolBar;
class QToolButton;
class TDM;
class TDataSet;
class TDbf;
class TDBInvoicesListThread;
class TkmBarCodeScanerReceiver;
class TkmComboEdit;
class TkmDBGrid;
class TSelectionRowsHelper;
class TSummary;
class TTreeViewHelper;
class TVirtualStringTree;
class TField;
struct TGridFont;

class TInvoicesListForm : public TForm
{
    Q_OBJECT
public:
    ~TInvoicesListForm() override;

    // Builds the query from the filters and starts the load; with WaitFor returns once every row of
    // the result is in the table and the totals stand (the event loop runs meanwhile). A load
    // still filling the table is dropped.
    void Open(bool WaitFor = false);
    // Until the first rows are attached to the grid.
    bool Loading() const { return !FThread.isNull() && !FShown; }
    // The first rows are shown and the rest still come (the totals stand when they are in).
    bool LoadingRest() const { return !FThread.isNull() && FShown; }
    // The local table (MainTable) while a result is shown, else nullptr.
    TDbf* MainTable() const { return TableOpen() ? FTable : nullptr; }
    bool TableOpen() const;
    TSummary* thSummary() const { return FSummary; }
    int QNTDocs() const { return FQNTDocs; }
    TSelectionRowsHelper* Selection() const { return FSelection; }
    // The ids of the selected documents, else the current row's; empty without a current row.
    QList<qint64> ChosenIDs() const;
    // The current row's document id, 0 when none.
    qint64 CurrentID() const;
    bool HasSelection() const;
    // The filters as the controls show them.
    TInvoicesListFilter Filter() const;
    const ArrAdvInfoTypes& ArrAIT() const { return FArrAIT; }
    // DoCalc: recount over the table (selected rows only when some are); DoShowResult: the labels.
    void ShowSummary(bool DoCalc, bool DoShowResult);
    // Shows only the selected rows while NSelFilter is checked, and recounts.
    void ApplySelectionFilter();
    bool NotSave = false;
    // Settings of the attached operations, written with the window's own while it is still whole.
    std::function<void()> WriteOpsSettings;
    // The query of the register.
    virtual const TInvoicesListQuery& Query() const = 0;
    // "TOutInvoiceForm" / "TInInvoiceForm".
    virtual QString DocumentClass() const = 0;
    TInvoicesListKind Kind() const { return FKind; }
    // The data module the register reads and writes: the program's (nullptr before it is made).
    TDM* Module() const;

    // Commands.
    void NChangeClick();
    void NDelClick();
    void NSelectClick();
    void SelectAll(int Type); // TSelectionType
    void NSelFilterClick();
    void CheckNDSClick();
    void GridDblClick();
    // A scanned code: finds the document in the list.
    void ScannerEvent(QString& Code);

    QTabWidget* Pager = nullptr;
    QWidget* PageGeneral = nullptr;
    QWidget* PageAdvFilters = nullptr;
    QWidget* PageData = nullptr;
    QToolBar* ToolBarButtons = nullptr;
    QDateEdit* EditMinDate = nullptr;
    QDateEdit* EditMaxDate = nullptr;
    QCheckBox* CheckFixEditMinDate = nullptr;
    QComboBox* EditShippingParam = nullptr;
    QCheckBox* CheckMinTime = nullptr;
    QLineEdit* EditMinTime = nullptr;
    QCheckBox* CheckMaxTime = nullptr;
    QLineEdit* EditMaxTime = nullptr;
    QCheckBox* CheckMinTimeInterval = nullptr;
    QLineEdit* EditMinTimeInterval = nullptr;
    QCheckBox* CheckMaxTimeInterval = nullptr;
    QLineEdit* EditMaxTimeInterval = nullptr;
    QComboBox* EditShippingStatus = nullptr;
    TkmComboEdit* EditUser = nullptr;
    TkmComboEdit* EditManager = nullptr;
    QComboBox* EditWayBillFilter = nullptr;
    QComboBox* EditOrder = nullptr;
    QCheckBox* CheckFiltAitWithOR = nullptr;
    QLabel* LabAdvInfoFilter = nullptr;
    QList<QComboBox*> AdvInfoCombos;
    TkmComboEdit* EditGoodsFilter = nullptr;
    QComboBox* EditFactura = nullptr;
    QComboBox* EditInfoPreq = nullptr;
    QLineEdit* EditCashRosnSN = nullptr;
    QLineEdit* EditCashRosnSession = nullptr;
    TkmComboEdit* EditStorage = nullptr;
    TkmComboEdit* EditOrg = nullptr;
    TkmComboEdit* EditPartner = nullptr; // EditConsignee / EditConsignor
    TkmComboEdit* EditDocReason = nullptr;
    TVirtualStringTree* ListStorages = nullptr;
    TVirtualStringTree* ListParentOrgs = nullptr;
    TVirtualStringTree* ListOrgs = nullptr;
    TVirtualStringTree* ListPartners = nullptr; // ListConsignees / ListConsignors
    TVirtualStringTree* ListDocReasons = nullptr;
    TTreeViewHelper* StoragesHelper = nullptr;
    TTreeViewHelper* ParentOrgsHelper = nullptr;
    TTreeViewHelper* OrgsHelper = nullptr;
    TTreeViewHelper* PartnersHelper = nullptr;
    TTreeViewHelper* DocReasonsHelper = nullptr;
    TkmDBGrid* Grid = nullptr;
    QLabel* LabSummary = nullptr;
    QLabel* LabSummaryOut = nullptr; // incoming only
    QLabel* LabSummaryIn = nullptr;
    QLabel* LabSummaryMargin = nullptr;
    QLabel* LabSummarySurcharge = nullptr; // outgoing only
    QLabel* LabQNTDocs = nullptr;
    QLabel* LabAdvSummary = nullptr;

    // Toolbar and popup (pmmain); the operations on chosen documents add their items to the menus
    // and connect the actions that have none here.
    QAction* SpeedButtonRefresh = nullptr;
    QAction* CheckNDS = nullptr;
    QAction* BtnInvoice = nullptr;
    QToolButton* SpButtonPrint = nullptr;
    QMenu* PopupMenuPrint = nullptr;
    QAction* ActionPrint = nullptr;
    QToolButton* BtnScripts = nullptr;
    QMenu* PMAutomationList = nullptr;
    QAction* BitBtnRefresh = nullptr;
    QAction* BtnAutoPeresOstat = nullptr;
    QMenu* pmmain = nullptr;
    QAction* NChange = nullptr;
    QAction* NDel = nullptr;
    QAction* NShowEgaisData = nullptr;
    QAction* NSelect = nullptr;
    QAction* NSelectAll = nullptr;
    QAction* NSelectInvert = nullptr;
    QAction* NSelectNone = nullptr;
    QAction* NSelFilter = nullptr;
    QAction* NAddToWayBills = nullptr;
    QAction* NJoin = nullptr;
    TkmBarCodeScanerReceiver* kmBarCodeScanerReceiver1 = nullptr;

signals:
    // An item of a script menu was chosen (the operations on chosen documents run it).
    void ScriptItemTriggered(QMenu* Menu, QAction* Item);
    // The result of a load is attached, its first rows at least (or the load failed: Ok false).
    void Opened(bool Ok);
    // The last row of a load is in and the totals stand.
    void RestLoaded();
    // Before a load drops the table and the selection.
    void BeforeOpen();

protected:
    TInvoicesListForm(TInvoicesListKind Kind, QWidget* Owner);
    // The construction, called by the subclass's constructor (its virtuals work then).
    void FormCreate();
    // The settings written unless NotSave, called by the subclass's destructor.
    void FormDestroy();

    // What the registers state each.
    virtual QString Section() const = 0;            // the window's class name
    virtual QString OpenErrorHeader() const = 0;    // creation failure
    virtual QString BuildErrorHeader() const = 0;   // query failure
    virtual QString TakeOverErrorHeader() const = 0;
    virtual QString WaitText() const = 0;
    virtual QString OperRight() const = 0;          // "OPER:OUT_INVOICES"
    virtual QString PrintRight() const = 0;
    virtual QString AdvNamesTable() const { return Query().Table() + QStringLiteral("_adv_names"); }
    virtual QString DeleteKindText(bool Many) const = 0;
    virtual QString DeleteErrorHeader() const = 0;
    virtual int BarcodeType() const = 0; // TIDType
    virtual void SetGoodsBalances(const QList<qint64>& IDs) const = 0;
    // Designed grid columns (field, title).
    virtual QList<QPair<QString, QString>> DesignColumns() const = 0;
    // The rate columns: (field suffix, title suffix) per rate.
    virtual QList<QPair<QString, QString>> RateColumns() const = 0;
    // The partner page: caption, edit and tree names, tree helper and edit filter.
    virtual QString PartnerPage() const = 0;
    virtual QString PartnerEditName() const = 0;
    virtual QString PartnerListName() const = 0;
    virtual QString OrgsFilter() const = 0;
    virtual QString DocReasonFilter() const = 0;
    virtual QString PreqCaption() const = 0;
    virtual bool OrgsTreeOfSuppliers() const = 0;
    // Extra filter controls and their values.
    virtual void BuildOwnGeneral(QGridLayout* Grid, int& Row) = 0;
    virtual void BuildOwnAdvanced(QGridLayout* Grid, int& Row) = 0;
    virtual void FillOwnFilter(TInvoicesListFilter& Filter) const = 0;
    // The commands after a load (rights and data).
    virtual void EnableCommands(bool HasRows);
    // The totals' labels from thSummary.
    virtual void ShowTotals() = 0;
    // The script menus: (menu, shared settings section, local key of the default item).
    struct TScriptMenu
    {
        QMenu* Menu;
        QString Section;
        QString DefaultKey;
    };
    virtual QList<TScriptMenu> ScriptMenus() const = 0;
    // The register's own tool buttons, menus and totals' labels.
    virtual void BuildOwnTools() = 0;
    virtual void ReadOwnSettings() {}
    virtual void WriteOwnSettings() {}
    // A double click toggles the selection (true) or opens the document.
    virtual bool DblClickSelects() const = 0;
    // The cell steps only one register has (after the rule steps, before the waybill step).
    virtual void OwnCellParams(TField* Field, TGridFont& Font, int& Background) const;

    // Helpers for the subclasses.
    QComboBox* AddBox(QGridLayout* Grid, int& Row, const char* Name, const QString& Caption, const QStringList& Items);
    QLineEdit* AddText(QGridLayout* Grid, int& Row, const char* Name, const QString& Caption);
    TkmComboEdit* AddCombo(QGridLayout* Grid, int& Row, const char* Name, const QString& Caption);
    QLabel* AddTotal(const char* Name, const QString& Caption);
    QToolButton* AddToolButton(const char* Name, const QString& Caption, const QString& Hint, QMenu* Menu);
    bool UserHas(const QString& Right) const;
    QString Money(double Value) const;
    static TInvoicesListRef RefOf(TkmComboEdit* Edit, TTreeViewHelper* Tree = nullptr);

private:
    void BuildGeneralPage();
    void BuildAdvancedPage();
    void BuildTreePages();
    void BuildDataPage();
    void BuildActions();
    void BuildAdvInfoFilters(QGridLayout* Grid, int& Row);
    void FillScriptMenus();
    void InitGridColumns();
    void ReadSettings();
    void WriteSettings();
    void SetWhoseDocuments();
    void OpenTerminated(TDBInvoicesListThread* Thread, qint64 CurrID);
    // The table attached to the grid, the document current before the load found again.
    void ShowResult(qint64 CurrID);
    // The rows a paged load read so far appended to the table.
    void AppendRows(TDBInvoicesListThread* Thread, qint64 CurrID);
    // Stops a load whose first rows are shown (its table is the window's).
    void DropRest();
    void CloseResult();
    void ShowAdvInfoColumns();
    void GridGetCellParams(TField* Field, TGridFont& Font, int& Background);
    void SyncTimeControls();
    void EnableDataCommands(bool Value);

    TInvoicesListKind FKind;
    TDbf* FTable = nullptr;
    QPointer<TDBInvoicesListThread> FThread;
    // The load's first rows are attached; the document to find again among the rows to come.
    bool FShown = false;
    qint64 FPendingID = 0;
    int FUnflushed = 0;
    TSummary* FSummary = nullptr;
    TSelectionRowsHelper* FSelection = nullptr;
    ArrAdvInfoTypes FArrAIT;
    int FQNTDocs = 0;
    bool FCreated = false;
};

#endif // JOURNALS_INVOICESLISTFORM_H
