// "Журнал отпуска товаров": sold goods row by row under the filters of the page "Общие" and the
// tree pages, loaded by a background thread into a temporary dBASE table that the grid reads;
// totals, the rejected-series scan, rows into the bad-series report and the hand-over of a sold
// row to a waiting return or incoming-invoice window.
#ifndef JOURNALS_OUTJOURNALGOODSFORM_H
#define JOURNALS_OUTJOURNALGOODSFORM_H

#include "gui/Forms.h"
#include "gui/SelectionRowsHelperUnit.h"
#include "invoices_in/InvoiceInterfacesUnit.h"
#include "journals/OutJournalGoodsQuery.h"

#include <QDate>
#include <QPointer>
#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QTabWidget;
class QTimeEdit;
class QToolButton;
class TDM;
class TDbf;
class TkmComboEdit;
class TkmDBGrid;
class TOutJournalGoodsThread;
class TSelectionRowsHelper;
class TSummary;
class TTreeViewHelper;
class TTreeViewHelperGoodsGroups;
class TVirtualStringTree;

// The saved goods-code sets on the page "Фильтры по кодам" (registered by their unit).
class IOutJournalCodeSets
{
public:
    virtual ~IOutJournalCodeSets() = default;
    // The frame of the sets on Page.
    virtual QWidget* CreateFrame(QWidget* Page) = 0;
    // The condition of the sets chosen in Frame on the goods id, code and name columns, its values
    // appended to Params; empty when none is chosen.
    virtual QString FilterSQL(QWidget* Frame, const QString& IdField, const QString& CodeField, const QString& NameField,
                              QList<QPair<QString, QVariant>>& Params) = 0;
};

// The outgoing contract choice (the small pickers' unit registers it): the chosen contract's id,
// Current when cancelled; the organisation picker enabled, IdOrg preset; the contracts of Dm.
class IOutJournalContractPicker
{
public:
    virtual ~IOutJournalContractPicker() = default;
    virtual qint64 GetContractOutID(TDM& Dm, qint64 Current, qint64 IdOrg) = 0;
};

class TOutJournalGoodsForm : public TForm, public IInterfaceOutJournalGoods
{
    Q_OBJECT
    Q_INTERFACES(IInterfaceOutJournalGoods)
public:
    Q_INVOKABLE explicit TOutJournalGoodsForm(QWidget* Owner = nullptr);
    ~TOutJournalGoodsForm() override;
    // The data module the window reads and writes: the program's (nullptr before it is made).
    TDM* Module() const;

    // Builds the query from the controls and starts the load; returns at once.
    void Open();
    void OpenForDestination(const QDate& MinDate, const QDate& MaxDate, qint64 Org, qint64 Storage,
                            QObject* Destination) override;
    // The window a sold row goes to: the one that opened the journal while it is open, else the
    // first one waiting; nullptr when none.
    IInterfaceOutJournalGoodsRowDestination* RowDestination() const;
    bool Loading() const { return !FThread.isNull(); }
    TDbf* Table() const { return FTable; }
    TSummary* Summary() const { return thSummary; }
    TOutJournalGoodsFilter Filter() const;
    void SetID_Contracts(qint64 Value);
    TSelectionRowsHelper* Selection() const { return FSelection; }

    // Commands.
    void SpButtonRefreshClick() { Open(); }
    void ActionEnterExecute();
    void ActionReturnExecute();
    // The rejected-series search on the row's goods (and, BySeria, its batch's series).
    void ShowBadSeriesSearch(bool BySeria);
    void NCheckBadSEriesClick();
    void N9Click();
    void NSelectOneClick();
    void ApplyTableFilter();
    void ToolButton1Click();
    void EditOutContractButtonClick();
    void N3Click();
    void NSelAllPosClick(TSelectionType Type);
    // The incremental-search text (the caption under the grid).
    QString ThSearchBuffer() const;
    void SetThSearchBuffer(const QString& Value);
    // A typed character while NAME_GOODS is current on the page "Данные": true when it was taken.
    bool SearchKey(const QString& Text);
    // A key pressed in the grid: Enter hands the row over, others search; true when taken.
    bool GridKeyPress(int Key, const QString& Text);
    void SpButtonChangeClick();
    void SpButtonPrintClick();
    void PMExportNClick(QAction* Item);

    QTabWidget* Pager = nullptr;
    QDateEdit* EditMinDate = nullptr;
    QDateEdit* EditMaxDate = nullptr;
    QCheckBox* CheckMinTime = nullptr;
    QLineEdit* EditMinTime = nullptr;
    QCheckBox* CheckMaxTime = nullptr;
    QLineEdit* EditMaxTime = nullptr;
    QCheckBox* CheckMinTimeInterval = nullptr;
    QLineEdit* EditMinTimeInterval = nullptr;
    QCheckBox* CheckMaxTimeInterval = nullptr;
    QLineEdit* EditMaxTimeInterval = nullptr;
    QComboBox* EditOrder = nullptr;
    TkmComboEdit* EditOrg = nullptr;
    TkmComboEdit* EditConsignee = nullptr;
    TkmComboEdit* EditUser = nullptr;
    TkmComboEdit* EditProducer = nullptr;
    TkmComboEdit* EditProducerParent = nullptr;
    TkmComboEdit* EditStorage = nullptr;
    TkmComboEdit* EditDocReason = nullptr;
    QComboBox* EditDivNum = nullptr;
    QComboBox* EditInfoPreqIn = nullptr;
    QComboBox* EditInfoPreq = nullptr;
    QComboBox* StatusCheck = nullptr;
    QLineEdit* EditKart = nullptr;
    QComboBox* CheckIsLiveneed = nullptr;
    QComboBox* CheckIsNarcotic = nullptr;
    QComboBox* EditFloatBarcode = nullptr;
    QComboBox* EditIsRecepted = nullptr;
    QComboBox* EditIsNeedRecept = nullptr;
    QLineEdit* EditOutContract = nullptr;
    QComboBox* CheckIsMarking = nullptr;
    QComboBox* CheckIndividualOrder = nullptr;
    QComboBox* EditFilterLitres = nullptr;
    QLineEdit* EditFiltNDS = nullptr;
    QLineEdit* EditFiltNDSOut = nullptr;
    QLineEdit* EditFiltNDSIn = nullptr;
    TVirtualStringTree* ListStorages = nullptr;
    TVirtualStringTree* ListParentOrgs = nullptr;
    TVirtualStringTree* ListDocReasons = nullptr;
    TVirtualStringTree* ListGoodsGroups = nullptr;
    TTreeViewHelper* StoragesHelper = nullptr;
    TTreeViewHelper* ParentOrgsHelper = nullptr;
    TTreeViewHelper* DocReasonsHelper = nullptr;
    TTreeViewHelperGoodsGroups* GoodsGroupsHelper = nullptr;
    QWidget* CodeSetsFrame = nullptr;
    TkmDBGrid* Grid = nullptr;
    QLabel* LabSumma = nullptr;
    QLabel* LabInpSumma = nullptr;
    QLabel* LabInpLastSumma = nullptr;
    QAction* ActionRefresh = nullptr;
    QAction* ActionDocument = nullptr;
    QAction* ActionSummary = nullptr;
    QAction* ActionEnter = nullptr;
    QAction* ActionReturn = nullptr;
    QAction* N5 = nullptr;
    QAction* NGetBadSeries = nullptr;
    QAction* NCheckBadSEries = nullptr;
    QAction* N9 = nullptr;
    QAction* NSelectOne = nullptr;
    QAction* NFilterSelected = nullptr;
    QAction* NFilterAll = nullptr;
    QAction* ActionPrint = nullptr;
    QAction* N3 = nullptr;
    QAction* NSelAllPos = nullptr;
    QAction* NDeSelAllPos = nullptr;
    QAction* NInvertPos = nullptr;
    QLabel* BufferText = nullptr;
    QList<QAction*> BadSeriaItems;
    QMenu* BadSeriesMenu = nullptr;
    QMenu* PMExport = nullptr;
    QToolButton* BtnScripts = nullptr;

    // The answers of the report dialog, offered again the next time.
    QDate BSDate_doc;
    QString bsComments;
    int bsCheckRec = 0;

private:
    void BuildFilterPage(QWidget* Page);
    void BuildTreePages();
    void BuildDataPage(QWidget* Page);
    void BuildActions(QWidget* Tools);
    void BuildDocumentActions(QWidget* Tools);
    void InitGridView();
    void SetRefVariables(const std::function<void(const QString&, const QVariant&)>& Set, bool Script) const;
    void OpenThreadTerminate();
    void CloseResult();
    void ShowContractText();
    bool TableOpen() const;

    TDbf* FTable = nullptr;
    QPointer<TOutJournalGoodsThread> FThread;
    TSummary* thSummary = nullptr;
    TSelectionRowsHelper* FSelection = nullptr;
    qint64 FID_Contracts = 0;
    QPointer<QObject> FDestination;
};

#endif // JOURNALS_OUTJOURNALGOODSFORM_H
