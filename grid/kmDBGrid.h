// The data grid of every list and document window: a table view over a dataset with columns bound
// to fields by name, frozen columns, multi-row selection by bookmarks, row heights in percent of
// the font, multi-line titles whose upper lines span columns, stripes, colour rules, cell hints
// and a column layout that is restored when the grid is loaded and saved when it goes.
//
// The view reads the dataset through the dataset layer's item model; nothing is kept per row (row
// heights are one default, selected rows are the dataset's bookmarks). The grid scrolls by whole
// columns and rows, as the platform's grids do: LeftCol is the first scrollable column shown,
// frozen columns (FixedCols) stay at the left.
//
// The view's parts are units of their own: the item model over the dataset (kmDBGridModel), the
// title and indicator headers (kmDBGridHeader), the delegate that paints the data cells
// (kmDBGridDelegate), the cell hint (kmDBGridHint), scrolling and cursor moves by whole columns
// (kmDBGridScroll) and the selected records (kmDBGridSelection). They use the grid's public
// members and tell the grid what it must do by signals.
//
// Column and row numbers follow the platform's grid where the names say so: CurrentCol, LeftCol,
// CalcLeftColumn and ColCount count the indicator column (when shown) before the data columns;
// FixedCols and SelectedIndex count data columns only.
#ifndef GRID_KMDBGRID_H
#define GRID_KMDBGRID_H

#include "grid/kmDBGridColumns.h"
#include "grid/kmDBGridDraw.h"
#include "grid/kmDBGridMenu.h"
#include "grid/kmDBGridSelection.h"
#include "gui/kmDBGridInterface.h"
#include "platform/dataset/DataSet.h"

#include <QFlags>
#include <QPointer>
#include <QTableView>
#include <functional>
#include <memory>
#include <vector>

class QMenu;
class TDataSetModel;
class TDBGridSaver;
class TDBTableSaver;
class TkmBookMark;
class TkmCellHint;
class TkmColumnScroll;
class TkmFinder;
class TkmGridModel;
class TkmTitleHeader;
class TkmIndicatorHeader;
class TkmGridDelegate;

enum TDBGridOption {
    dgEditing = 0x1,
    dgAlwaysShowEditor = 0x2,
    dgTitles = 0x4,
    dgIndicator = 0x8,
    dgColumnResize = 0x10,
    dgColLines = 0x20,
    dgRowLines = 0x40,
    dgTabs = 0x80,
    dgRowSelect = 0x100,
    dgAlwaysShowSelection = 0x200,
    dgConfirmDelete = 0x400,
    dgCancelOnExit = 0x800,
    dgMultiSelect = 0x1000,
    dgTitleClick = 0x2000,
    dgTitleHotTrack = 0x4000,
};
Q_DECLARE_FLAGS(TDBGridOptions, TDBGridOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TDBGridOptions)

enum Lines3dTYPE { c3dNONE = 0, c3dOUTER = 1, c3dINNER = 2 };

// What a cell is when it is painted.
enum TGridDrawStateItem { gdSelected = 0x1, gdFocused = 0x2, gdFixed = 0x4 };
using TGridDrawState = int;

using TGridNotifyEvent = std::function<void(QObject* Sender)>;
using TGridKeyEvent = std::function<void(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift)>;
using TGridMouseEvent = std::function<void(QObject* Sender, QMouseEvent* Event)>;
using TGridTitleClickEvent = std::function<void(TkmColumn* Column)>;
// A left click released on a data cell, with the current column after the click.
using TGridCellClickEvent = std::function<void(TkmColumn* Column)>;
using TDrawColumnCellEvent = std::function<void(QObject* Sender, QPainter& Canvas, const QRect& Rect, int DataCol,
                                                TkmColumn* Column, TGridDrawState State)>;

class TkmDBGrid : public QTableView, public IkmDataGrid
{
    Q_OBJECT
    Q_INTERFACES(IkmDataGrid)

public:
    explicit TkmDBGrid(QWidget* AOwner = nullptr);
    ~TkmDBGrid() override;

    // ---- Data ----------------------------------------------------------------------------------
    TDataSet* DataSet() const { return m_dataSet; }
    void SetDataSet(TDataSet* DataSet);
    TkmDBGridColumns& Columns() { return m_columns; }
    const TkmDBGridColumns& Columns() const { return m_columns; }
    // The dataset is open.
    bool DataLinkActive() const;
    // The selected records (multi-select grids).
    TBookmarkList& SelectedRows() { return m_selectedRows; }
    const TBookmarkList& SelectedRows() const { return m_selectedRows; }

    // ---- The platform grid's properties ---------------------------------------------------------
    TDBGridOptions Options() const { return m_options; }
    void SetOptions(TDBGridOptions Options);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool ReadOnly);
    // On (the default): a column without a caption of its own shows the Russian caption of its
    // field (FieldCaption), and the bookkeeping columns of the database stay out of the default
    // columns. Off for grids that show a table as it is named outside (a file, the table
    // administrator).
    bool FieldCaptions() const { return m_fieldCaptions; }
    void SetFieldCaptions(bool Value);
    // The data area's colour.
    TColor Color() const { return m_color; }
    void SetColor(TColor Color);
    TColor FixedColor() const { return m_fixedColor; }
    void SetFixedColor(TColor Color);
    const TGridFont& Font() const { return m_font; }
    void SetFont(const TGridFont& Font);
    const TGridFont& TitleFont() const { return m_titleFont; }
    void SetTitleFont(const TGridFont& Font);
    TGridDrawingStyle DrawingStyle() const { return m_drawingStyle; }
    void SetDrawingStyle(TGridDrawingStyle Style);
    TColor GradientStartColor() const { return m_gradientStartColor; }
    void SetGradientStartColor(TColor Color);
    TColor GradientEndColor() const { return m_gradientEndColor; }
    void SetGradientEndColor(TColor Color);
    bool DefaultDrawing() const { return m_defaultDrawing; }
    void SetDefaultDrawing(bool Value) { m_defaultDrawing = Value; }
    bool TabStop() const { return focusPolicy() != Qt::NoFocus; }
    void SetTabStop(bool Value);
    QMenu* PopupMenu() const { return m_popupMenu; }
    void SetPopupMenu(QMenu* Menu);
    // Data columns frozen at the left (the indicator not counted).
    int FixedCols() const;
    void SetFixedCols(int Value);
    // The current data column (its index in Columns).
    int SelectedIndex() const { return m_selectedIndex; }
    void SetSelectedIndex(int Value);
    TkmColumn* SelectedField() const;
    int GridLineWidth() const { return m_gridLineWidth; }
    void SetGridLineWidth(int Value);

    // ---- Added by this grid ----------------------------------------------------------------------
    TGetCellParamsEvent OnGetCellParams;
    TGridNotifyEvent AfterRestore;
    TGridNotifyEvent OnDblClick;
    TGridKeyEvent OnKeyDown;
    TGridMouseEvent OnMouseDown;
    TGridMouseEvent OnMouseMove;
    TGridMouseEvent OnMouseUp;
    TGridTitleClickEvent OnTitleClick;
    TGridCellClickEvent OnCellClick;
    TDrawColumnCellEvent OnDrawColumnCell;

    bool SaverEnabled() const;
    void SetSaverEnabled(bool Value);
    void SetSaverWidthOnly(bool Value);
    void SetSaverCannotAddColumns(bool Value);
    // Kept for the finder, bookmarks and table saver of the grid.
    void SetTableSaverAutoPopup(bool Value) { m_tableSaverAutoPopup = Value; }
    void SetFinderAutoPopup(bool Value) { m_finderAutoPopup = Value; }
    void SetBookMarkAutoPopup(bool Value) { m_bookMarkAutoPopup = Value; }
    bool TablePrinterAutoPopup() const { return true; }
    void SetTablePrinterAutoPopup(bool) {}

    int MaxColumnWidth() const { return m_maxColumnWidth; }
    void SetMaxColumnWidth(int Value);
    bool AutoSizeColumns() const { return m_autoSizeColumns; }
    void SetAutoSizeColumns(bool Value);
    // Every n-th record is shaded; 1 is stored as 2, a negative value as 0.
    int StrippedRows() const { return m_strippedRows; }
    void SetStrippedRows(int Value);
    int StrippedRowShadowLumi() const { return m_strippedRowShadowLumi; }
    void SetStrippedRowShadowLumi(int Value);
    TColor FullRowSelectionColor() const { return m_fullRowSelectionColor; }
    void SetFullRowSelectionColor(TColor Value);
    // Row height in percent of the standard row height (at least 1).
    int CellHeights() const { return m_cellHeights; }
    void SetCellHeights(int Value);
    int TitleMinHeight() const { return m_titleMinHeight; }
    void SetTitleMinHeight(int Value);
    TTextLayout CellLayout() const { return m_cellLayout; }
    void SetCellLayout(TTextLayout Value);
    TTextLayout TitleLayout() const { return m_titleLayout; }
    void SetTitleLayout(TTextLayout Value);
    bool Enter2Tab() const { return m_enter2Tab; }
    void SetEnter2Tab(bool Value) { m_enter2Tab = Value; }
    bool HintCells() const { return m_hintCells; }
    void SetHintCells(bool Value) { m_hintCells = Value; }
    int HintInterval() const { return m_hintInterval; }
    void SetHintInterval(int Value) { m_hintInterval = Value; }
    Lines3dTYPE Lines3dV() const { return m_lines3dV; }
    void SetLines3dV(Lines3dTYPE Value);
    Lines3dTYPE Lines3dH() const { return m_lines3dH; }
    void SetLines3dH(Lines3dTYPE Value);
    bool RowSizing() const { return m_rowSizing; }
    void SetRowSizing(bool Value);
    bool ColSizing() const { return m_options.testFlag(dgColumnResize); }
    void SetColSizing(bool Value);
    bool ColMoving() const { return m_colMoving; }
    void SetColMoving(bool Value);
    void SetFullRefresh(bool Value) { m_fullRefresh = Value; }
    void SetCanInsert(bool Value) { m_canInsert = Value; }
    void SetCanDelete(bool Value) { m_canDelete = Value; }
    // The current cell as the platform's grid numbers it (indicator and title row counted).
    int CurrentRow() const;
    int CurrentCol() const;

    bool CheckTitle() const { return m_checkTitle; }
    void SetCheckTitle(bool Value);
    int LeftCol() const;
    TDBGridSaver* Saver() const { return m_saver; }
    // The grid's own companions.
    TkmFinder* Finder() const { return m_finder; }
    TkmBookMark* BookMark() const { return m_bookMark; }
    TDBTableSaver* TableSaver() const { return m_tableSaver; }

    // ---- The grid as the database helpers see it ------------------------------------------------
    QWidget* GridControl() override { return this; }
    TDataSet* GridDataSet() const override { return m_dataSet; }
    int GridColumnCount() const override { return m_columns.Count(); }
    QString GridColumnFieldName(int Index) const override;
    TField* GridColumnField(int Index) const override;
    QString GridColumnTitle(int Index) const override;
    bool GridColumnVisible(int Index) const override;
    QMenu* GridPopupMenu() const override { return m_popupMenu; }
    void SetGridPopupMenu(QMenu* Menu) override { SetPopupMenu(Menu); }
    int FixedRows() const { return m_options.testFlag(dgTitles) ? 1 : 0; }
    int ColCount() const { return IndicatorOffset() + m_columns.Count(); }
    // Title row and the rows the view has room for.
    int RowCount() const;
    bool LinesV() const { return m_options.testFlag(dgColLines); }
    void SetLinesV(bool Value);
    bool LinesH() const { return m_options.testFlag(dgRowLines); }
    TColor ColorLine() const { return m_colorLine; }
    void SetColorLine(TColor Value);
    TColor ColorFixedLine() const { return m_colorFixedLine; }
    void SetColorFixedLine(TColor Value);
    bool IsDottedLine() const { return m_isDottedLine; }
    void SetIsDottedLine(bool Value) { m_isDottedLine = Value; }
    TColor ThisDefaultColor() const { return m_thisDefaultColor; }
    TColor HighlightColor() const { return m_highlightColor; }
    void SetHighlightColor(TColor Value);
    TColor HighlightTextColor() const { return m_highlightTextColor; }
    void SetHighlightTextColor(TColor Value);
    TColor GradientHighlightStartColor() const { return m_gradientHighlightStartColor; }
    void SetGradientHighlightStartColor(TColor Value);
    TColor GradientHighlightEndColor() const { return m_gradientHighlightEndColor; }
    void SetGradientHighlightEndColor(TColor Value);

    // ---- Operations -------------------------------------------------------------------------------
    // After the window has made the grid (columns, dataset): restores the layout once. Runs by
    // itself when the grid is first shown.
    void Loaded();
    bool IsLoaded() const { return m_loaded; }
    void SelectAll();
    void UnselectAll();
    void GotoSelection(int Index);
    int CalcLeftColumn() const;
    void CheckTitleHeight();
    int GetSTDdefaultRowHeight() const;
    QRect SelectedCoord() const;
    // Column layout changes between the two reach the view once; calls nest.
    void StartLayout();
    void StopLayout();
    void ClickDefaultPopup();
    void SetShowColumnProperty(const QString& Name, const QString& Fields, TColor Color, TColor ColorBG,
                               TBoldValue BoldValue);
    void SetShowColumnProperty(const QString& Name, const QString& Fields, TColor Color, TColor ColorBG, bool IsBold);
    void GetShowColumnProperty(const QString& Name, const TField* Field, TGridFont& AFont, TColor& ColorBG) const;
    TShowColumnProperties& ShowColumnProperties() { return m_showColumnProperties; }

    // ---- For the view's parts -----------------------------------------------------------------------
    int IndicatorOffset() const { return m_options.testFlag(dgIndicator) ? 1 : 0; }
    int TitleHeight() const { return m_titleHeight; }
    int DefaultRowHeight() const { return m_defaultRowHeight; }
    // The line colours of the data area and of fixed cells in the current drawing style.
    QColor DataLineColor() const;
    QColor FixedLineColor() const;
    // A fixed cell's background and edges (indicator, frozen cells, title lines).
    void DrawFixedBackground(QPainter& Canvas, const QRect& Rect, TColor Color, bool Title, bool Hot, bool Pressed,
                             bool RightLine, bool BottomLine) const;
    // The indicator picture of a row: -1 none, 0 arrow, 1 edit, 2 insert, 3 dot, 4 arrow and dot.
    int IndicatorImage(int Row) const;
    // A column is frozen (inside FixedCols).
    bool IsFrozen(int Col) const { return Col < m_fixedCols; }
    // The data can be edited in the grid now: editing is on, the grid is not read-only and the
    // dataset is open.
    bool CanEditGrid() const;
    // An in-place editor is open in a cell.
    bool IsEditing() const { return state() == EditingState; }

signals:
    // The layout of the columns changed (after StopLayout).
    void layoutApplied();

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;
    int horizontalOffset() const override { return 0; }
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

private:
    void LayoutChanged();
    void ApplyLayout();
    void ApplySections();
    void ApplyFixedCols(int Value);
    void ApplyRowHeights();
    void ApplyColumnWidthRules();
    void FitColumnsToWidth();
    void UpdateScrollRange();
    void ScrollColumnIntoView(int Col);
    void ResolveFonts();
    void OnDataSetReset();
    void OnDataSetRowChanged(int Row);
    void OnDataSetStateChanged();
    void SyncCurrentFromDataSet();
    void SyncCurrentToDataSet(int Row);
    void SectionResized(int Logical, int OldSize, int NewSize);
    void SectionMoved(int Logical, int OldVisual, int NewVisual);
    void RowSectionResized(int Logical, int OldSize, int NewSize);
    void RowSizingFinished();
    void ColumnSizingFinished();
    bool DoDelete();
    TkmColumnScroll ColumnScroll() const;
    void FullRepaint();
    void DataSetDestroyed();

    TkmDBGridColumns m_columns;
    QPointer<TDataSet> m_dataSet;
    TDataSetModel* m_sourceModel = nullptr;
    TkmGridModel* m_model = nullptr;
    TkmTitleHeader* m_titleHeader = nullptr;
    TkmIndicatorHeader* m_indicatorHeader = nullptr;
    TkmGridDelegate* m_delegate = nullptr;
    TkmCellHint* m_hint = nullptr;
    TBookmarkList m_selectedRows;
    TShowColumnProperties m_showColumnProperties;
    TDBGridSaver* m_saver = nullptr;
    TkmFinder* m_finder = nullptr;
    TkmBookMark* m_bookMark = nullptr;
    TDBTableSaver* m_tableSaver = nullptr;
    QPointer<QMenu> m_popupMenu;

    TDBGridOptions m_options;
    bool m_readOnly = false;
    bool m_fieldCaptions = true;
    TColor m_color = clWindow;
    TColor m_fixedColor = clBtnFace;
    TGridFont m_font;
    TGridFont m_titleFont;
    TGridDrawingStyle m_drawingStyle = gdsGradient;
    TColor m_gradientStartColor = clWhite;
    TColor m_gradientEndColor = clBtnFace;
    bool m_defaultDrawing = true;
    int m_fixedCols = 0;
    int m_selectedIndex = 0;
    int m_gridLineWidth = 1;
    int m_leftCol = 0;   // first scrollable column shown (index in Columns)

    bool m_tableSaverAutoPopup = true;
    bool m_finderAutoPopup = true;
    bool m_bookMarkAutoPopup = true;
    int m_maxColumnWidth = 1000;
    bool m_autoSizeColumns = false;
    int m_strippedRows = 0;
    int m_strippedRowShadowLumi = 10;
    TColor m_fullRowSelectionColor = clNone;
    int m_cellHeights = 100;
    int m_titleMinHeight = 100;
    TTextLayout m_cellLayout = tlCenter;
    TTextLayout m_titleLayout = tlCenter;
    bool m_enter2Tab = false;
    bool m_hintCells = true;
    int m_hintInterval = 5000;
    Lines3dTYPE m_lines3dV = c3dNONE;
    Lines3dTYPE m_lines3dH = c3dNONE;
    bool m_rowSizing = true;
    bool m_colMoving = true;
    bool m_fullRefresh = false;
    bool m_canInsert = true;
    bool m_canDelete = true;
    bool m_checkTitle = true;
    TColor m_colorLine = clBtnFace;
    TColor m_colorFixedLine = clBtnShadow;
    bool m_isDottedLine = false;
    TColor m_thisDefaultColor = clWindow;
    TColor m_highlightColor = clBtnFace;
    TColor m_highlightTextColor = clNone;
    TColor m_gradientHighlightStartColor = clNone;
    TColor m_gradientHighlightEndColor = clNone;

    int m_titleHeight = 0;
    int m_defaultRowHeight = 0;
    mutable int m_stdRowHeight = 0;   // 0: to be measured again
    int m_layoutLock = 0;
    bool m_layoutPending = false;
    // Layout changes asked for (LayoutChanged); whether a layout was applied at all, and with the
    // data open.
    quint64 m_layoutChanges = 0;
    bool m_layoutApplied = false;
    bool m_layoutAppliedActive = false;
    int m_widthChanging = 0;
    int m_heightChanging = 0;
    bool m_loaded = false;
    bool m_calcTitle = false;
    bool m_syncing = false;
    bool m_inGeometries = false;
    bool m_columnSizing = false;
    bool m_destroying = false;
};

#endif // GRID_KMDBGRID_H
