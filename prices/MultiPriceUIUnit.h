// "Сводный прайс-лист": every usable supplier's offer, goods by goods, from one background query
// (MultiPriceQuery.h); filters, comparison settings and colours on its pages; the typed orders
// per branch (PreqTyped.h) in order columns that never enter the saved grid layout. The query's
// thread fetches the first screen of rows; the rest comes in the background into the same
// dataset while the window is in use, the row count following it.
#ifndef PRICES_MULTIPRICEUIUNIT_H
#define PRICES_MULTIPRICEUIUNIT_H

#include "dbkit/DBThreadUnit.h"
#include "gui/Forms.h"
#include "prices/MultiPriceCells.h"
#include "prices/MultiPriceDialogs.h"
#include "prices/MultiPriceOrderTotalUnit.h"
#include "prices/MultiPriceQuery.h"

#include <QHash>
#include <QPointer>
#include <QString>

class QAction;
class QCheckBox;
class QComboBox;
class QFileSystemWatcher;
class QLabel;
class QLineEdit;
class QScrollArea;
class QSpinBox;
class QSplitter;
class QTabWidget;
class QTimer;
class TToolBar;
class QToolButton;
class QVBoxLayout;
class TClientDataSet;
class TExtDefectPanel;
class TField;
struct TGridFont;
class TkmComboEdit;
class TkmDBGrid;
class TkmRefElement;
class TPreqTyped;
class TTreeViewHelperGoodsGroups;
class TTreeViewHelperPricesHeaders;
class TVirtualStringTree;

class TMultiPriceUIForm : public TForm, public IMultiPriceOrderOwner
{
    Q_OBJECT
    Q_INTERFACES(IMultiPriceOrderOwner)
public:
    explicit TMultiPriceUIForm(QWidget* Owner = nullptr);
    ~TMultiPriceUIForm() override;

    // The window while it exists (the first instance).
    static TMultiPriceUIForm* Instance();
    // Creates or brings forward the window and starts its query (true, true).
    static TMultiPriceUIForm* ShowMultiPrice();

    // ---- The query (CheckPrevious and Confirm steer the typed order at completion)
    void OpenMultiPrice(bool CheckPrevious, bool Confirm);
    void ReOpenMultiPrice();
    // The options read from the controls.
    TMultiPriceQueryOptions QueryOptions();
    // A query is running (until its first screen is shown).
    bool Opening() const { return FThread != nullptr; }
    // The rows after the first screen are still being fetched in the background.
    bool LoadingRest() const { return FLoadingRest; }

    // ---- Typed orders
    TPreqTyped* Preq() const { return FPreq; }
    TDataSet* MainDS() const { return FMainDS; }
    // What the order totals dialog asks of the owner of the typed orders.
    QList<qint64> BranchesList() const override;
    QString GetPreqFieldName(qint64 Branch) const override;
    void ClearPreqbyORG(qint64 Branch, qint64 Supplier) override;
    void SetSumLblCaption() override;
    void SetBranchesList(const QList<qint64>& Value);
    // The quantity editor over the current order cell (Key: the first digit, or empty).
    void EditPreq(const QString& Key, bool ReplaceText);
    QString OldPREQField;

    // ---- Client filter and search
    void ApplyMultiPriceFilter();
    // Applies the search box: a new query in server mode, the client filter in list mode.
    void ApplySearch();
    void SetServerSearch(bool Value);
    // Appends to the in-place search text and moves the grid.
    void GridInPlaceSearch(const QString& Text);
    QString GridInPlaceSearchText() const { return FGridInPlaceSearchText; }

    // ---- Actions
    void ActionCreateNewExecute();
    void ActionOpenExecute();
    void ActionBranchesExecute();
    void ActionFilterPreqExecute(bool Checked);
    void ActionFilterMNNExecute(bool Checked);
    void ActionMakePreqsExecute();
    void ActionShowSummaryExecute();
    void ActionShowPreqsExecute();
    void ActionAdvSearchExecute();
    // The grid menu's "Перейти на эту строку в форме "Прайс-листы"".
    void GoToPricesForm();

    // ---- Rejected series: scans the rows shown; the number of rows found (stops when Infunction
    // is cleared, keeping what was found).
    int ScanBadSeries();
    void SetFilterBadSeries(bool Value);
    QString BadSeriesText(qint64 ID) const { return FBadSeries.value(ID); }

    // ---- Painting (for the grid's handlers and tests)
    TMultiPriceCellRow CurrentCellRow() const;
    TMultiPriceColors Colors;
    // The auto-order's options (edited in TExtDefectParamsForm).
    TExtDefectOptions ExtDefectOptions;

    // Controls.
    TToolBar* ToolBar = nullptr;
    QLineEdit* EditSubText = nullptr;
    QToolButton* btnFilter1 = nullptr;
    QToolButton* btnFilter2 = nullptr;
    QLabel* LabRecords = nullptr;
    QWidget* PanelAdv = nullptr;
    QLabel* LabMNN = nullptr;
    QLabel* LabREgistryPrice = nullptr;
    QLabel* LabBadSeries = nullptr;
    QTabWidget* PageControl = nullptr;
    TkmDBGrid* GridMain3 = nullptr;
    QWidget* PanelRight = nullptr;
    QVBoxLayout* ImagesLayout = nullptr;
    QLabel* DBImage = nullptr;
    QLabel* LabSumma = nullptr;
    QLabel* lbl_BufferText = nullptr;
    TVirtualStringTree* TreeOrg = nullptr;
    TVirtualStringTree* TreeCodeGroup = nullptr;
    QComboBox* EditDefaultSort = nullptr;
    QComboBox* CheckStyle = nullptr;
    QComboBox* CheckStyleChoicePREQ = nullptr;
    QSpinBox* EditMaxPercent = nullptr;
    QCheckBox* EditDoLastPreqPrice = nullptr;
    QCheckBox* CheckGetREGDTInColumns = nullptr;
    QCheckBox* CheckHideNames = nullptr;
    QCheckBox* CheckHideDiscountPriceIfEqual = nullptr;
    QCheckBox* CheckShowShortLifeDays = nullptr;
    QCheckBox* CheckLineFormColor = nullptr;
    QCheckBox* CheckLineProducerColor = nullptr;
    TkmComboEdit* EditOneSubscr = nullptr;
    QSpinBox* EditOneSubscrMaxPercent = nullptr;
    QComboBox* EditPercentBase = nullptr;
    QCheckBox* CheckSubstrOneSubscrBadPercent = nullptr;
    QCheckBox* CheckSubstrOneSubscrSelf = nullptr;
    TkmComboEdit* EditOrgGroup = nullptr;
    QComboBox* EditGroupPercentBase = nullptr;
    QCheckBox* CheckFilterGroupMinPrices = nullptr;
    QLineEdit* EditFilterGroupMinPercent = nullptr;
    QLineEdit* EditFilterGroupMaxPercent = nullptr;
    QLineEdit* EditFilterGroupMinSummary = nullptr;
    QLineEdit* EditFilterGroupMaxSummary = nullptr;
    QCheckBox* CheckFilterGroupNoPrices = nullptr;
    QCheckBox* CheckFilterGroupNoID_Goods = nullptr;
    QCheckBox* EditFilterGroupByABS = nullptr;
    QAction* ActionCreateNew = nullptr;
    QAction* ActionOpen = nullptr;
    QAction* ActionAutoPreq = nullptr;
    QAction* ActionDiscount = nullptr;
    QAction* ActionExtDefectura = nullptr;
    QAction* ActionBranches = nullptr;
    QAction* ActionFilterPreq = nullptr;
    QAction* ActionAdvPanel = nullptr;
    QAction* ActionAdvSearch = nullptr;
    QAction* ActionShowSummary = nullptr;
    QAction* ActionPrint = nullptr;
    QAction* ActionMakePreqs = nullptr;
    QAction* ActionShowPreqs = nullptr;
    QAction* ActionDispatchMail = nullptr;
    QAction* ActionFilterMNN = nullptr;
    QAction* ActionGRLSFindForm = nullptr;
    QAction* ActionF4 = nullptr;
    // The defectura panel (DefecturaTab.h).
    TExtDefectPanel* ExtDefectPanel = nullptr;

    // Client filter parts.
    QString FFilterName, FFilterCode, FFilterMNN, FFilterBadseries;
    bool FFilterPreq = false;
    qint64 FFoundPriceID = 0;
    bool FCheckedChanged = false;

protected:
    void closeEvent(QCloseEvent* Event) override;

private:
    void CreateControls();
    QWidget* CreateSettingsPage();
    QWidget* CreateComparisonPage();
    QWidget* CreateGroupPage();
    // The colours of the painting: the page "Цвета" and their settings (MultiPriceUIUnitColors.cpp).
    QWidget* CreateColorsPage();
    void ReadColors();
    void WriteColors();
    // The supplier-group column rules from the page "Цвета".
    void RegisterGroupRules();
    // The marked goods' rule from the "Цвета" settings, registered as the window is made.
    void RegisterMarkingRule();
    void RepaintGrids();
    void CreateActions();
    void CreateGridColumns();
    void ReadSettings();
    void WriteSettings();
    void MultiPriceQueryDone();
    // The last row of the result is in: the count and the total are final.
    void MultiPriceRestArrived();
    void ShowRowsArrived();
    void CreateBranchColumns();
    void DeleteBranchColumns();
    void MainDSAfterScroll();
    void LoadImages();
    void SettingChanged();
    void PageChanged(int Index);
    void GetCellParams(TField* Field, TGridFont& AFont, TColor& Background, bool Highlight);
    void DrawColumnCell(QPainter& Canvas, const QRect& Rect, int DataCol);
    bool GridKeyPress(QKeyEvent* Event);
    bool GridKeyRelease(QKeyEvent* Event);
    // The grid's key presses and releases, before the grid.
    bool GridKeyEvent(QEvent* Event);
    void SetGridInPlaceSearchText(const QString& Value);
    TColor TreeNodeColor(TVirtualStringTree* Tree, qint64 ID, bool Background) const;
    void FillCellTreeColors(TMultiPriceCellRow& Row) const;

    TFbDataSet* FMainDS = nullptr;
    TClientDataSet* CDSGoodsGroupsCats = nullptr;
    TPreqTyped* FPreq = nullptr;
    TTreeViewHelperPricesHeaders* FTreeOrgHelper = nullptr;
    TTreeViewHelperGoodsGroups* FTreeGoodsGroupsHelper = nullptr;
    TkmRefElement* FOneSubscrElement = nullptr;
    TkmRefElement* FOrgGroupElement = nullptr;
    QPointer<TDBThread> FThread;
    QPointer<QWidget> FSearchForm;
    QTimer* FSearchTimer = nullptr;
    QTimer* TimerHideLblBuffer = nullptr;
    QFileSystemWatcher* ChangeNotifyListOstrelDefect = nullptr;
    QString FGridInPlaceSearchText;
    QString FServerFilterUsed;
    bool FRestoredOnce = false;
    bool FLoadingRest = false;
    bool Infunction = false;
    int FPreqWidth = 0;
    int FCurrentPage = 0;
    QList<QLabel*> FImagePanels;
    // Findings of the last scan of rejected series by price row (CDSBadSeries).
    QHash<qint64, QString> FBadSeries;
    QAction* NFilterBadSeries = nullptr;
};

#endif // PRICES_MULTIPRICEUIUNIT_H
