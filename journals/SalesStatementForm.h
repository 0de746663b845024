// "Ведомость реализации товаров": sales per goods item over a period with the breakdowns switched
// on, loaded by a background thread into a temporary dBASE table that the grid reads; totals by
// VAT rate, the ABC analysis of the shown lines, scripts, printing, the movement of the current
// goods item and the transfer of the lines into a revenue plan.
#ifndef JOURNALS_SALESSTATEMENTFORM_H
#define JOURNALS_SALESSTATEMENTFORM_H

#include "gui/Forms.h"
#include "gui/SelectionRowsHelperUnit.h"
#include "journals/SalesStatementQuery.h"

#include <QPointer>
#include <functional>

// Declares a window whose query settings live in its own widgets: the private Build methods create
// the filter, detail, tree, payment and data pages, and Filter() hands the settings on as one
// value. Open() starts a load whose progress is told by FThread, and the result is reached through
// FTable. The commands, the selection helper and the summary work on that shared table, so code
// that needs rows has to ask TableOpen() first, as the grid's cell painting does.
class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QTabWidget;
class QToolButton;
class TDM;
class TDbf;
class TkmComboEdit;
class TkmDBGrid;
class TSalesStatementThread;
class TSelectionRowsHelper;
class TSummary;
class TTreeViewHelper;
class TTreeViewHelperGoodsGroups;
class TVirtualStringTree;

class TOutSummaryGoodsForm : public TForm
{
    Q_OBJECT
public:
    // Q_INVOKABLE together with Q_OBJECT lets Qt's meta-object system construct the form from its
    // class description, so the constructor must stay public.
    Q_INVOKABLE explicit TOutSummaryGoodsForm(QWidget* Owner = nullptr);
    ~TOutSummaryGoodsForm() override;
    // The data module the window reads and writes: the program's (nullptr before it is made).
    TDM* Module() const;

    // Builds the query from the controls and starts the load; WaitFor: returns once it ended.
    void Open(bool WaitFor = false);
    // The load counts as running while the thread object exists: the QPointer turns null when that
    // object is destroyed, not at the moment its work ends.
    bool Loading() const { return !FThread.isNull(); }
    // Null until a table has been assigned, so check TableOpen() before reading rows.
    TDbf* Table() const { return FTable; }
    TSummary* Summary() const { return thSummary; }
    TSalesStatementFilter Filter() const;
    // The contract is identified by its id; the text in EditContract is for display and cannot be
    // typed over.
    void SetID_Contracts(qint64 Value);
    TSelectionRowsHelper* Selection() const { return FSelection; }
    bool TableOpen() const;

    // Commands.
    void ActionABCExecute();
    // Reached in two ways: by picking an entry of the scripts menu, or by clicking BtnScripts
    // itself when that menu has a default action.
    void PMExportNClick(QAction* Item);
    void ActionPrintExecute();
    // The report variables (the report manager's and the VAT window's data handler).
    void RepoNeedData(const std::function<void(const QString&, const QVariant&)>& Set);
    void ActionDvigExecute();
    void ActionToPlanExecute();
    void EditContractButtonClick();
    // One handler serves three pop-up commands, select all, clear all and invert; Type tells them
    // apart.
    void NSelAllPosClick(TSelectionType Type);
    void NSelectOneClick();

    bool NotSave = false;

    // Must exist before BuildTreePages(), which adds its tabs to it.
    QTabWidget* Pager = nullptr;
    // A date edit cannot be empty, so the date edits of this form use 30.12.1899, their minimum,
    // to mean "not set" and show it as a blank.
    QDateEdit* EditMinDate = nullptr;
    QDateEdit* EditMaxDate = nullptr;
    QCheckBox* CheckMinTime = nullptr;
    QLineEdit* EditMinTime = nullptr;
    QCheckBox* CheckMaxTime = nullptr;
    QLineEdit* EditMaxTime = nullptr;
    // The receipt period starts out blank, unlike the sales period, which starts with the current
    // month.
    QDateEdit* EditMinDateIn = nullptr;
    QDateEdit* EditMaxDateIn = nullptr;
    QComboBox* EditOrder = nullptr;
    QComboBox* CheckIsLiveneed = nullptr;
    QComboBox* CheckIsNarcotic = nullptr;
    QLineEdit* EditCashSerial = nullptr;
    QLineEdit* EditCashSession = nullptr;
    QComboBox* EditInfoPreq = nullptr;
    QComboBox* EditInfoPreqIn = nullptr;
    QComboBox* EditShipping = nullptr;
    QComboBox* EditMargin = nullptr;
    TkmComboEdit* EditManager = nullptr;
    QCheckBox* CheckManagerAny = nullptr;
    TkmComboEdit* EditFinance = nullptr;
    QComboBox* EditFilterNacen = nullptr;
    QLineEdit* EditNacenPercent = nullptr;
    QLineEdit* EditFiltNDS = nullptr;
    QLineEdit* EditFiltNDSOut = nullptr;
    QLineEdit* EditFiltNDSSup = nullptr;
    QLineEdit* EditContract = nullptr;
    QComboBox* CheckIsMarking = nullptr;
    QComboBox* CheckIndividualOrder = nullptr;
    TkmComboEdit* EditProducer = nullptr;
    TkmComboEdit* EditProducerParent = nullptr;
    TkmComboEdit* EditStorage = nullptr;
    TkmComboEdit* EditSupplier = nullptr;
    TkmComboEdit* EditOrg = nullptr;
    TkmComboEdit* EditConsignee = nullptr;
    // Item 0 takes quantities from the outgoing documents, item 1 from the payment documents.
    QComboBox* EditQuantitySource = nullptr;
    QDateEdit* EditMinDatePay = nullptr;
    QDateEdit* EditMaxDatePay = nullptr;

    // Turning this on disables the separate detail switches but leaves their ticks as they were.
    QCheckBox* CheckDetailFull = nullptr;
    QLabel* LabDetail = nullptr;
    QCheckBox* CheckPrices = nullptr;
    QCheckBox* CheckPricesIn = nullptr;
    QCheckBox* CheckPriceFirst = nullptr;
    QCheckBox* CheckPriceRegistry = nullptr;
    QCheckBox* CheckNDS = nullptr;
    QCheckBox* CheckCards = nullptr;
    QCheckBox* CheckOrgs = nullptr;
    QCheckBox* CheckConsignees = nullptr;
    QCheckBox* CheckStorages = nullptr;
    QCheckBox* CheckSuppliers = nullptr;
    QCheckBox* CheckProducers = nullptr;
    QCheckBox* CheckReasons = nullptr;
    QCheckBox* CheckDiscounts = nullptr;
    QCheckBox* CheckInReasons = nullptr;
    QCheckBox* CheckBarcodes = nullptr;
    QCheckBox* CheckUsers = nullptr;
    QCheckBox* CheckInfoPreq = nullptr;
    QCheckBox* CheckContracts = nullptr;

    TVirtualStringTree* ListStorages = nullptr;
    TVirtualStringTree* ListParentOrgs = nullptr;
    TVirtualStringTree* ListSuppliers = nullptr;
    TVirtualStringTree* ListDocReasons = nullptr;
    TVirtualStringTree* ListGoodsGroups = nullptr;
    TVirtualStringTree* ListClients = nullptr;
    TVirtualStringTree* ListClientGroups = nullptr;
    TVirtualStringTree* ListInReasons = nullptr;
    TVirtualStringTree* ListInReasons2 = nullptr;
    TVirtualStringTree* ListUsers = nullptr;
    // The helpers stay null when there is no data module, although the trees they serve are
    // created regardless.
    TTreeViewHelper* StoragesHelper = nullptr;
    TTreeViewHelper* ParentOrgsHelper = nullptr;
    TTreeViewHelper* SuppliersHelper = nullptr;
    TTreeViewHelper* DocReasonsHelper = nullptr;
    TTreeViewHelperGoodsGroups* GoodsGroupsHelper = nullptr;
    TTreeViewHelper* ClientsHelper = nullptr;
    TTreeViewHelper* ClientGroupsHelper = nullptr;
    TTreeViewHelper* InReasonsHelper = nullptr;
    TTreeViewHelper* InReasons2Helper = nullptr;
    TTreeViewHelper* UsersHelper = nullptr;
    // Stays null when no code set provider is registered; its tab then has no content.
    QWidget* CodeSetsFrame = nullptr;

    TkmDBGrid* Grid = nullptr;
    QLabel* LabAssort = nullptr;
    QLabel* LabQuantity = nullptr;
    QLabel* LabSumma = nullptr;
    QLabel* LabSummaSup = nullptr;
    QLabel* LabSummaIn = nullptr;
    QLabel* LabMargin = nullptr;
    QLabel* LabDiscount = nullptr;

    QAction* ActionOpen = nullptr;
    QAction* ActionPrint = nullptr;
    QAction* ActionSummary = nullptr;
    QAction* ActionDvig = nullptr;
    QAction* ActionToPlan = nullptr;
    QAction* ActionABC = nullptr;
    QAction* NSelectOne = nullptr;
    QAction* NSelAllPos = nullptr;
    QAction* NDeSelAllPos = nullptr;
    QAction* NInvertPos = nullptr;
    QMenu* PMExport = nullptr;
    QToolButton* BtnScripts = nullptr;

private:
    void BuildGeneralPage(QWidget* Page);
    void BuildDetailPage(QWidget* Page);
    void BuildTreePages();
    // Called from BuildTreePages(); Page must already carry a vertical box layout.
    void BuildPaymentPage(QWidget* Page);
    void BuildDataPage(QWidget* Page);
    // Tools must really be a QToolBar, and Grid must have been built, since actions are added to
    // both.
    void BuildActions(QWidget* Tools);
    void RestoreSettings();
    void SaveSettings();
    // The switches that CheckDetailFull enables and disables; a new detail switch has to be in
    // this list to follow it.
    QList<QCheckBox*> DetailChecks() const;
    void OpenTerminated();
    void CloseResult();
    void ShowContractText();
    bool CheckData(bool Warning = true) const;

    TDbf* FTable = nullptr;
    // A QPointer, so a deleted thread leaves null here and not a dangling address.
    QPointer<TSalesStatementThread> FThread;
    TSummary* thSummary = nullptr;
    // Keeps selected rows by their IDPRIMARY value, the same key the cell painting looks up.
    TSelectionRowsHelper* FSelection = nullptr;
    qint64 FID_Contracts = 0;
};

#endif // JOURNALS_SALESSTATEMENTFORM_H
