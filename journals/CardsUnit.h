// The card file of goods batches "Картотека": incoming rows with their batch card, first incoming,
// goods and balance under the window's filters, loaded in the background into a temporary dBASE
// table that the grid shows; the commands on its rows live in CardsCommands.cpp.
#ifndef JOURNALS_CARDSUNIT_H
#define JOURNALS_CARDSUNIT_H

#include "gui/Forms.h"
#include "gui/kmGraphicsDraw.h"
#include "gui/kmFormRegistry.h"
#include "invoices_in/InvoiceInterfacesUnit.h"
#include "journals/CardsFileQuery.h"
#include "refbooks/GetNNKartUnit.h"

#include <QDateTime>
#include <QHash>
#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QTabWidget;
class TDBCardsThread;
class TDM;
class TDbf;
class TTreeViewHelper;
class TRepoManager;
class TField;
struct TGridFont;
class TkmBarCodeScanerReceiver;
class TkmComboEdit;
class TkmDBGrid;
class TSelectionRowsHelper;
class TSummary;

// The rational quantity picker of the batch pickers: Value in, the chosen value out, at most Max.
// False when cancelled.
class ICardsQuantityPicker
{
public:
    virtual ~ICardsQuantityPicker() = default;
    virtual bool GetQuantityRational(QWidget* Owner, const QString& Caption, TRational& Value, TRational Max) = 0;
};

// The rejected-series report of the journals: its parameters dialog and its row writer.
struct TCardsBadSeriesReportParams
{
    // 1 the current row, 2 the selected rows, 3 every row; 0 cancelled.
    int Choice = 0;
    QDateTime DateDoc;
    QString Comments;
    qint16 CheckRec = 0;
};

struct TCardsBadSeriesReportRow
{
    qint64 IDGoods = 0, IDProducers = 0, IDSupplier = 0, IDStorage = 0;
    qint64 Quantity = 0;
    qint32 QuantityDnmr = 0;
    QString Letter, Comments, Seria;
    QDateTime ReportDate;
};

class ICardsBadSeriesReport
{
public:
    virtual ~ICardsBadSeriesReport() = default;
    // Asks the parameters starting from Params; false when cancelled.
    virtual bool QueryParams(QWidget* Owner, TCardsBadSeriesReportParams& Params) = 0;
    virtual void AddRow(const TCardsBadSeriesReportRow& Row) = 0;
};

class TCardsForm : public TForm, public IInterfaceIDStorage, public IInterfaceIDInInvoice, public IInterfaceIDGoods,
                   public IInterfaceOpen
{
    Q_OBJECT
    Q_INTERFACES(IInterfaceIDStorage IInterfaceIDInInvoice IInterfaceIDGoods IInterfaceOpen)
public:
    Q_INVOKABLE explicit TCardsForm(QWidget* Owner = nullptr);
    ~TCardsForm() override;
    // The data module the window reads and writes: the program's (nullptr before it is made).
    TDM* Module() const;

    // IInterfaceIDStorage, IInterfaceIDInInvoice, IInterfaceIDGoods
    void SetIDStorage(qint64 Value) override;
    qint64 GetIDStorage() override;
    void SetIDInInvoice(qint64 Value) override;
    qint64 GetIDInInvoice() override;
    void SetIDGoods(qint64 Value) override;
    qint64 GetIDGoods() override;
    // IInterfaceOpen: builds and starts the query; ID1 (else ID2, else the current row) is shown
    // after loading.
    void Open(qint64 ID1, qint64 ID2) override;
    bool IsOpened() override;
    bool IsOpening() override { return false; }
    bool Loading() const { return FThread != nullptr; }
    // Called with each new loader before it starts (the first screen's tests hold it there).
    std::function<void(TDBCardsThread*)> OnLoaderCreated;

    TDataSet* MainDS() const;
    // The balance date.
    void SetDate(const QDate& Value);
    // The internal number text.
    void SetNomer(int Value);
    TSummary* Summary() const { return thSummary; }
    // The filters as the controls hold them.
    TCardsFilter Filter() const;
    void ShowSummary(bool DoCalc, bool DoShowResult);
    // The row's id, 0 when none.
    qint64 CurrentID() const;

    // Commands (CardsCommands.cpp).
    void ActionCheckedExecute();
    void ActionInInvoicesRowsBlockExecute();
    // Finds the row of a scanned code by card barcode, then GTIN.
    void ScannerEvent(QString& Code);
    // Picker mode: the current row into every open outgoing invoice.
    void ActionViborNaklExecute();
    void SetPickerMode(bool Value);
    bool PickerMode() const;
    void NCheckBadSeriesClick();
    // Rows into the rejected-series report ("Разместить в отчете ... (ручной набор)").
    void N9Click();
    TCardsBadSeriesReportParams BadSeriesReportParams;
    // The goods movement of the row's goods and card.
    void SpButtonDvigClick();
    // The incoming invoice of the row.
    void ActionNakladExecute();
    // "Печать списка" (CardsPrint.cpp) and the report variables of the filters.
    void PrintList();
    // Rows into the price-tag buffer ("Печать карточки, ценника, штрихкода").
    void ActionPrintKartExecute();
    int PrintKartResult = 0;
    bool PrintOnlyNotREcepted = false;
    // The card panel shown (Value) or freed.
    void ShowCardPanel(bool Value);
    void RepoManagerNeedData(TRepoManager* Manager);
    // Selection (CardsSelection.cpp): Kind is a TSelectionType.
    void SelectOne();
    void SelectAll(int Kind);
    void FilterSelectedClick();
    // Rows shown only of these rejected-series types (none: all), and selected ones only while
    // "Фильтровать выделенные" is checked; the totals follow.
    void SetBadSeriesTypeFilter(const QList<int>& Types);
    void SetFilter();
    // A character typed in the grid: the search text grows and the row is found; true when taken.
    bool SearchKey(const QString& Text);
    // A key pressed in the grid: Enter chooses in picker mode, typed characters search; true when taken.
    bool GridKey(QKeyEvent* Key);
    QString ThSearchBuffer() const { return FSearchBuffer; }
    void SetThSearchBuffer(const QString& Value);

    // The colours of a cell of the current row (CardsColours.cpp).
    void GridGetCellParams(TField* Field, TGridFont& Font, TColor& Background);

    bool NoSave = false;
    // The summary of the last rejected-series scan.
    QString LastBadSeriesScanText;

    QTabWidget* Pages = nullptr;
    TkmDBGrid* Grid = nullptr;
    QLabel* LabelCount = nullptr;
    QLabel* LabelSummary = nullptr;
    QComboBox* EditOrder = nullptr;
    QComboBox* EditFiltOstat = nullptr;
    QComboBox* MinDataPrihType = nullptr;
    QDateEdit* EditMaxDate = nullptr;
    QDateEdit* EditMinDataPrih = nullptr;
    QDateEdit* EditMaxDataPrih = nullptr;
    QLineEdit* EditNomerNakl = nullptr;
    QLineEdit* EditIDInvoice = nullptr;
    TkmComboEdit* EditStorage = nullptr;
    TkmComboEdit* EditGoods = nullptr;
    QLineEdit* EditCodeGoods = nullptr;
    QCheckBox* CheckCodeLike = nullptr;
    QLineEdit* EditSeria = nullptr;
    QCheckBox* CheckSeriaLike = nullptr;
    QLineEdit* EditBarCode = nullptr;
    QCheckBox* CheckBarCodeLike = nullptr;
    QLineEdit* EditCard = nullptr;
    QCheckBox* CheckCardLike = nullptr;
    QComboBox* EditIsLiveNeed = nullptr;
    QComboBox* EditFiltSertif = nullptr;
    QCheckBox* CheckCalcMarks = nullptr;
    // The three-way boxes and lists of the page "Фильтры атрибутов карточек", by control name.
    QComboBox* AttrCombo(const char* Name) const;
    // The helper of a tree page by the tree's name ("ListStorages" ...).
    TTreeViewHelper* Tree(const QString& Name) const;
    QLineEdit* EditFiltNDS = nullptr;
    QLineEdit* EditFiltNDSOut = nullptr;
    QLineEdit* EditMinPrice = nullptr;
    QLineEdit* EditMaxPrice = nullptr;
    TkmComboEdit* EditProducer = nullptr;
    TkmComboEdit* EditProducerParent = nullptr;
    TkmComboEdit* EditProducerCountry = nullptr;
    TkmComboEdit* EditFinance = nullptr;
    QCheckBox* CheckNullSrok = nullptr;
    QDateEdit* EditSrokFrom = nullptr;
    QDateEdit* EditSrokTo = nullptr;
    QCheckBox* CheckNullSrokSertif = nullptr;
    QDateEdit* EditSrokSertifFrom = nullptr;
    QDateEdit* EditSrokSertifTo = nullptr;
    QComboBox* EditNNBox = nullptr;
    QCheckBox* CheckBoxLike = nullptr;
    QComboBox* EditFilterMaxProcent = nullptr;
    // The pickers under the tree pages.
    TkmComboEdit* EditStorageFirst = nullptr;
    TkmComboEdit* EditOrgFirst = nullptr;
    TkmComboEdit* EditOrgLast = nullptr;
    TkmComboEdit* EditDocReasonFirst = nullptr;
    TkmComboEdit* EditDocReasonLast = nullptr;
    // The frame of the saved goods-code sets (page "Фильтры по кодам").
    QWidget* CodeSetsFrame = nullptr;
    QCheckBox* CheckNotPerebros = nullptr;
    QCheckBox* FilterBadSeries = nullptr;
    QLineEdit* EditFilterBadSeriesParam = nullptr;
    QDateEdit* EditMinDatabadseria = nullptr;
    QDateEdit* EditMaxDataBadSEria = nullptr;
    QComboBox* EditDateType = nullptr;
    QComboBox* CheckIsChecked = nullptr;
    QAction* SpButtonRefresh = nullptr;
    QAction* ActionChecked = nullptr;
    QAction* ActionInInvoicesRowsBlock = nullptr;
    QAction* ActionViborNakl = nullptr;
    QAction* NCheckBadSEries = nullptr;
    QAction* SpButtonDvig = nullptr;
    QAction* BtnPrint = nullptr;
    QAction* SpButtonSeeKart = nullptr;
    QAction* NSelectOne = nullptr;
    QAction* NSelAllPos = nullptr;
    QAction* NSelNonePos = nullptr;
    QAction* NSelInvertPos = nullptr;
    QAction* NFilterSelected = nullptr;
    QAction* NFilterAllBadSeries = nullptr;
    QLabel* BufferText = nullptr;
    QAction* ActionNaklad = nullptr;
    TkmBarCodeScanerReceiver* Scanner = nullptr;

protected:
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void BuildControls();
    void BuildAttributePage();
    void BuildTreePages();
    void TreeFilters(TCardsFilter& F) const;
    // A tree page; its picker (when given) under the tree.
    TTreeViewHelper* AddTreePage(TTreeViewHelper* Helper, const QString& Caption, TkmComboEdit** Picker);
    // The picker and its tree follow each other: one checked node is the picker's id.
    void PairPickerWithTree(TkmComboEdit* Picker, const QString& TreeName);
    // The box and maximum mark-up lists from the database.
    void FillBoxLists();
    void ReadSettings();
    void WriteSettings();
    void CardsThreadTerminate();
    // The loader's rows written so far: the first screen opens on them, later ones are taken in.
    void RowsArrived(const QString& File, qint64 Rows);
    // Stops the running loader; its rows and file are dropped when it ends.
    void StopLoading();
    // The table open: display formats, the grid on it, the row to show (Locate) and the page "Данные".
    void ShowTable(bool Locate);
    void SetDisplayFormats();
    void DropTable();
    void ShowCount();
    void RegisterCellRules();

    TDbf* DBF = nullptr;
    TSummary* thSummary = nullptr;
    TSelectionRowsHelper* Selection = nullptr;
    TDBCardsThread* FThread = nullptr;
    // The first screen is shown from the rows the loader has written so far.
    bool FFirstScreen = false;
    // The row to show was not among the first rows: looked for again at the end.
    bool FOpenIDPending = false;
    // Commands over the whole table or changing its rows: off while rows come, their state kept.
    QHash<QAction*, bool> FOffWhileLoading;
    qint64 FOpenID = 0;
    QList<int> FBadSeriesTypes;
    QHash<QString, QComboBox*> FAttrCombos;
    QHash<QString, TTreeViewHelper*> FTrees;
    QString FSearchBuffer;
};

#endif // JOURNALS_CARDSUNIT_H
