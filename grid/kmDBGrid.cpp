/*
 * Shows a data set in a table view and keeps the two in step: the data set owns the current row,
 * m_selectedIndex the current column, and m_columns the order and widths that the header merely
 * mirrors. Changes to columns, fonts or options go through LayoutChanged, which runs ApplyLayout
 * at once or, under a layout lock, leaves it to the last StopLayout. Sideways scrolling goes by
 * whole columns from m_leftCol, after the m_fixedCols frozen ones. Flags and counters such as
 * m_syncing, m_widthChanging and m_inGeometries tell the grid's own changes from the user's and
 * break signal loops. Loaded takes effect once, at the first show at the latest, and the
 * destructor saves the settings only after it has run.
 */
#include "grid/kmDBGrid.h"

#include "core/Exception.h"
#include "grid/kmBookMark.h"
#include "grid/kmDBGridDelegate.h"
#include "grid/kmDBGridHeader.h"
#include "grid/kmDBGridHint.h"
#include "grid/kmDBGridModel.h"
#include "grid/kmDBGridScroll.h"
#include "grid/kmFindUnit.h"
#include "grid/kmdbGridSaver.h"
#include "grid/kmdbTableSaver.h"
#include "gui/Forms.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmGraphics.h"
#include "platform/dataset/DataSetModel.h"
#include "services/NoticeHook.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionHeader>
#include <algorithm>
#include <cmath>

namespace {

// Halves to even, as the platform rounds.
int RoundEven(double Value)
{
    // nearbyint follows the current floating-point rounding mode, to nearest even unless changed:
    // 18.5 gives 18 and 19.5 gives 20.
    return int(std::nearbyint(Value));
}

} // namespace

// ---- TkmDBGrid: construction ------------------------------------------------------------------------

TkmDBGrid::TkmDBGrid(QWidget* AOwner)
    : QTableView(AOwner)
    , m_columns(this, [this] { LayoutChanged(); })
    , m_selectedRows(this)
{
    m_options = dgEditing | dgTitles | dgIndicator | dgColumnResize | dgColLines | dgRowLines | dgTabs
                | dgConfirmDelete | dgCancelOnExit | dgTitleClick | dgTitleHotTrack;
    m_font = TGridFont::FromQFont(QApplication::font(), clWindowText);
    // Only a starting value: SetFont later changes m_font alone, so the titles keep their own
    // font.
    m_titleFont = m_font;
    m_gradientStartColor = clWhite;
    m_gradientEndColor = ColorAdjustLuma(0xF0F0F0, -25);
    m_gradientHighlightStartColor = ColorAdjustLuma(ColorToRGB(clHighlight), 75);
    m_gradientHighlightEndColor = ColorAdjustLuma(ColorToRGB(clHighlight), 20);
    m_thisDefaultColor = m_color;

    m_sourceModel = new TDataSetModel(this);
    m_sourceModel->SetShowHiddenFields(true);
    m_model = new TkmGridModel(this, m_sourceModel);
    m_titleHeader = new TkmTitleHeader(this);
    setHorizontalHeader(m_titleHeader);
    m_indicatorHeader = new TkmIndicatorHeader(this);
    setVerticalHeader(m_indicatorHeader);
    m_delegate = new TkmGridDelegate(this, m_model);
    setItemDelegate(m_delegate);

    setShowGrid(false);
    setWordWrap(false);
    // The view's own selection stays off; chosen rows live in m_selectedRows, and the current
    // index is set with NoUpdate to match.
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::SelectedClicked);
    setTabKeyNavigation(true);
    setCornerButtonEnabled(false);
    // Without tracking, move events come only with a button held, and mouseMoveEvent could not
    // feed the cell hint.
    setMouseTracking(true);
    setAutoScroll(true);

    // The row height is one default for every row; set it before the rows come.
    ResolveFonts();
    // Both headers must exist by now: this sets the section size on one and invalidates the title
    // lines of the other.
    ApplyRowHeights();
    setModel(m_model);
    m_indicatorHeader->setSectionResizeMode(QHeaderView::Interactive);
    m_titleHeader->setSectionResizeMode(QHeaderView::Interactive);
    m_titleHeader->setSectionsMovable(true);

    connect(m_titleHeader, &QHeaderView::sectionResized, this, &TkmDBGrid::SectionResized);
    connect(m_titleHeader, &QHeaderView::sectionMoved, this, &TkmDBGrid::SectionMoved);
    // While this flag is set, ApplyLayout skips the width rules, so columns are not refitted under
    // the user's mouse; ColumnSizingFinished applies them at the end.
    connect(m_titleHeader, &TkmTitleHeader::columnSizingStarted, this, [this] { m_columnSizing = true; });
    connect(m_titleHeader, &TkmTitleHeader::columnSizingFinished, this, &TkmDBGrid::ColumnSizingFinished);
    connect(m_indicatorHeader, &QHeaderView::sectionResized, this, &TkmDBGrid::RowSectionResized);
    connect(m_indicatorHeader, &TkmIndicatorHeader::rowSizingFinished, this, &TkmDBGrid::RowSizingFinished);
    // A press on the indicator runs through the grid's own handler, so row selection follows one
    // set of rules.
    connect(m_indicatorHeader, &TkmIndicatorHeader::rowPressed, this, [this](QMouseEvent* e) { mousePressEvent(e); });
    // The lock spans the whole model reset: LayoutChanged calls made meanwhile only mark the
    // layout pending, and the release below lays out at most once.
    connect(m_model, &TkmGridModel::sourceResetStarted, this, [this] {
        StartLayout();
        OnDataSetReset();
    });
    // The sync after the release is needed when no layout was pending, since ApplyLayout, which
    // also syncs, does not run then.
    connect(m_model, &TkmGridModel::sourceResetFinished, this, [this] {
        StopLayout();
        SyncCurrentFromDataSet();
    });
    connect(m_model, &TkmGridModel::sourceRowsChanged, this, &TkmDBGrid::SyncCurrentFromDataSet);
    connect(m_sourceModel, &TDataSetModel::currentRowChanged, this, &TkmDBGrid::OnDataSetRowChanged);
    connect(m_sourceModel, &TDataSetModel::editError, this,
            [this](const QString& message) { ShowNotice(message, QStringLiteral(" "), -1, nkError); });

    m_hint = new TkmCellHint(this, m_model);

    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Base, TColorToQColor(m_color));
    viewport()->setPalette(pal);

    // The destructor deletes these four helpers by hand, while the grid's columns still exist.
    m_saver = new TDBGridSaver(this);
    m_finder = new TkmFinder(this);
    m_bookMark = new TkmBookMark(this);
    m_tableSaver = new TDBTableSaver(this);
    ApplyLayout();
}

TkmDBGrid::~TkmDBGrid()
{
    // From here on ApplyLayout returns at once and LayoutChanged only marks, so nothing the
    // teardown sets off can lay out a half-destroyed grid.
    m_destroying = true;
    if (m_saver) {
        // A grid that was never loaded has not read its saved settings; saving now would overwrite
        // them with defaults.
        if (m_saver->Enabled() && m_loaded) {
            // An exception that left the destructor would end the program, so a failed save
            // becomes a notice.
            try {
                m_saver->SaveGrid();
            } catch (const std::exception& e) {
                ShowNotice(ExceptionMessage(e), QStringLiteral("Не удалось сохранить настройки таблицы"), -1, nkError);
            }
        }
        m_saver->SetEnabled(false);
        delete m_saver;
        m_saver = nullptr;
    }
    delete m_tableSaver;
    m_tableSaver = nullptr;
    delete m_bookMark;
    m_bookMark = nullptr;
    delete m_finder;
    m_finder = nullptr;
    // The data set is not owned here: it is disconnected, not deleted. The pointer is already null
    // if the data set went first.
    if (m_dataSet)
        disconnect(m_dataSet, nullptr, this, nullptr);
}

void TkmDBGrid::Loaded()
{
    if (m_loaded)
        return;
    // Set before the settings are read, so a nested call returns at once and OnDataSetReset
    // already treats the grid as loaded.
    m_loaded = true;
    m_thisDefaultColor = m_color;
    ApplyRowHeights();
    try {
        m_saver->Loaded();
    } catch (const std::exception& e) {
        ShowNotice(ExceptionMessage(e), QStringLiteral("Ошибка чтения настроек таблицы"), -1, nkError);
    }
    // Each helper gets its auto-popup flag before its Loaded call, so the flag is in place when
    // that call runs.
    m_finder->SetAutoPopup(m_finderAutoPopup);
    m_finder->Loaded();
    m_bookMark->SetAutoPopup(m_bookMarkAutoPopup);
    m_bookMark->Loaded();
    m_tableSaver->SetAutoPopup(m_tableSaverAutoPopup);
    m_tableSaver->Loaded();
}

// This accessor and the three after it accept an index out of range and answer with an empty
// string, a null field or false.
QString TkmDBGrid::GridColumnFieldName(int Index) const
{
    return Index >= 0 && Index < m_columns.Count() ? m_columns[Index]->FieldName() : QString();
}

TField* TkmDBGrid::GridColumnField(int Index) const
{
    return Index >= 0 && Index < m_columns.Count() ? m_columns[Index]->Field() : nullptr;
}

QString TkmDBGrid::GridColumnTitle(int Index) const
{
    return Index >= 0 && Index < m_columns.Count() ? m_columns[Index]->Title().Caption() : QString();
}

bool TkmDBGrid::GridColumnVisible(int Index) const
{
    return Index >= 0 && Index < m_columns.Count() && m_columns[Index]->Visible();
}

void TkmDBGrid::showEvent(QShowEvent* e)
{
    QTableView::showEvent(e);
    // Covers a grid whose owner has not called Loaded itself.
    if (!m_loaded)
        Loaded();
}

// ---- Data ---------------------------------------------------------------------------------------------

void TkmDBGrid::SetDataSet(TDataSet* DataSet)
{
    if (m_dataSet == DataSet)
        return;
    // Drops the destroyed connection too; otherwise the old data set's end would later null the
    // pointer to the new one.
    if (m_dataSet)
        disconnect(m_dataSet, nullptr, this, nullptr);
    // The selected rows are bookmarks into the old data set, so they are cleared while m_dataSet
    // still points to it.
    m_selectedRows.Clear();
    m_dataSet = DataSet;
    if (DataSet) {
        connect(DataSet, &TDataSet::stateChanged, this, &TkmDBGrid::OnDataSetStateChanged);
        connect(DataSet, &QObject::destroyed, this, &TkmDBGrid::DataSetDestroyed);
    }
    // Comes last, because the handlers for a model reset read m_dataSet and must find the new one
    // there.
    m_sourceModel->SetDataSet(DataSet);
}

void TkmDBGrid::DataSetDestroyed()
{
    // The pointer is nulled first: when destroyed is emitted, the data set part of the object is
    // already gone, and clearing the selection must not reach it.
    m_dataSet = nullptr;
    m_selectedRows.Clear();
}

// Callers take a true result as leave to use m_dataSet without a null check of their own.
bool TkmDBGrid::DataLinkActive() const
{
    return m_dataSet && m_dataSet->Active();
}

// Runs inside the layout lock taken in the constructor's reset handler, so a LayoutChanged here is
// carried out when that reset finishes.
void TkmDBGrid::OnDataSetReset()
{
    if (!DataLinkActive())
        m_selectedRows.Clear();
    const bool hadColumns = m_columns.Count() > 0;
    // LayoutChanged raises this counter even under a lock, so comparing it later shows whether the
    // rebuild or the restore below touched the layout.
    const quint64 changes = m_layoutChanges;
    // Only columns in the default state are made anew from the fields; columns set up otherwise
    // are kept over a reset.
    if (m_columns.State() == csDefault)
        m_columns.RebuildColumns();
    // Default columns made after loading take the saved layout now.
    if (m_loaded && !hadColumns && m_columns.Count() > 0 && m_columns.State() == csDefault && m_saver
        && m_saver->Enabled()) {
        try {
            m_saver->RestoreGrid();
        } catch (const std::exception& e) {
            ShowNotice(ExceptionMessage(e), QStringLiteral("Ошибка чтения настроек таблицы"), -1, nkError);
        }
    }
    // Reopened with the columns laid out as they stand: only the cells follow the data. Columns
    // fitted to the width and a current column kept out of the frozen area depend on the data.
    const bool standing = m_layoutApplied && changes == m_layoutChanges && !m_layoutPending && !m_autoSizeColumns
                          && (m_layoutAppliedActive || m_fixedCols == 0) && !m_model->ColumnsMoved();
    // With frozen columns the last layout must have been made on open data, because ApplyLayout
    // moves the current column out of the frozen area only then. With m_fixedCols 0 a layout made
    // while closed will do as well.
    if (standing) {
        SyncCurrentFromDataSet();
        FullRepaint();
        return;
    }
    LayoutChanged();
}

void TkmDBGrid::SyncCurrentFromDataSet()
{
    if (!DataLinkActive() || m_columns.Count() == 0) {
        return;
    }
    const int row = m_dataSet->CurrentRow();
    // The data set may stand on no row, or on one the model does not have; the view then keeps its
    // current cell.
    if (row < 0 || row >= m_model->rowCount())
        return;
    int col = std::clamp(m_selectedIndex, 0, m_columns.Count() - 1);
    const QModelIndex target = m_model->index(row, col);
    if (target == currentIndex())
        return;
    // Keeps currentChanged from sending the row straight back to the data set through
    // SyncCurrentToDataSet.
    m_syncing = true;
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::NoUpdate);
    m_syncing = false;
}

void TkmDBGrid::OnDataSetRowChanged(int Row)
{
    Q_UNUSED(Row);
    SyncCurrentFromDataSet();
    // IndicatorImage goes by the data set's row rather than the view's index, so repaint even if
    // the sync above found nothing to move.
    viewport()->update();
    m_indicatorHeader->viewport()->update();
}

void TkmDBGrid::OnDataSetStateChanged()
{
    // The indicator picture depends on the data set's state, so entering or leaving edit or insert
    // changes that column even when the row stays.
    m_indicatorHeader->viewport()->update();
}

void TkmDBGrid::SyncCurrentToDataSet(int Row)
{
    // An equal row ends here, which also stops the echo when the move came from the data set.
    if (!DataLinkActive() || Row == m_dataSet->CurrentRow())
        return;
    try {
        m_dataSet->GotoRow(Row);
    } catch (const std::exception& e) {
        ApplicationHandleException(this, e);
        // Queued because the view is still in the middle of changing its current cell; once that
        // is done, the cell goes back to the row the data set kept.
        QMetaObject::invokeMethod(this, [this] { SyncCurrentFromDataSet(); }, Qt::QueuedConnection);
    }
}

void TkmDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    // An invalid index, as during a model reset, leaves the old column in place, so the next sync
    // returns to it.
    if (current.isValid())
        m_selectedIndex = current.column();
    // The data set follows only moves made in the view. While the model is changing, the current
    // index can shift by itself, and that must not move the record.
    if (!m_syncing && !m_model->Changing() && current.isValid())
        SyncCurrentToDataSet(current.row());
    // A move within one row leaves the indicator as it was; a new row needs the old and the new
    // one redrawn across their whole width.
    if (current.row() != previous.row()) {
        viewport()->update();
        m_indicatorHeader->viewport()->update();
    }
}

// ---- Options and colours --------------------------------------------------------------------------------

void TkmDBGrid::SetOptions(TDBGridOptions Options)
{
    if (m_options == Options)
        return;
    const TDBGridOptions old = m_options;
    m_options = Options;
    if (!Options.testFlag(dgMultiSelect))
        m_selectedRows.Clear();
    // The xor leaves the flags that differ, so the row height is worked out again only when a line
    // flag was switched.
    if ((old ^ Options) & (dgRowLines | dgColLines)) {
        m_stdRowHeight = 0;
        ApplyRowHeights();
    }
    LayoutChanged();
}

void TkmDBGrid::SetReadOnly(bool ReadOnly)
{
    m_readOnly = ReadOnly;
    viewport()->update();
}

void TkmDBGrid::SetFieldCaptions(bool Value)
{
    if (m_fieldCaptions == Value)
        return;
    m_fieldCaptions = Value;
    // Columns not in the default state are left alone; only default ones are rebuilt under the new
    // caption rule.
    if (m_columns.State() == csDefault)
        m_columns.RebuildColumns();
    viewport()->update();
    horizontalHeader()->viewport()->update();
}

void TkmDBGrid::SetColor(TColor Color)
{
    m_color = Color;
    // The viewport fills the area without cells from the palette's base colour, so it has to
    // follow m_color.
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Base, TColorToQColor(Color));
    viewport()->setPalette(pal);
    viewport()->update();
}

void TkmDBGrid::SetFixedColor(TColor Color)
{
    m_fixedColor = Color;
    FullRepaint();
}

void TkmDBGrid::SetFont(const TGridFont& Font)
{
    m_font = Font;
    // Zero makes GetSTDdefaultRowHeight measure again; without it ApplyRowHeights would go on
    // using the old font's height.
    m_stdRowHeight = 0;
    ResolveFonts();
    ApplyRowHeights();
    LayoutChanged();
}

void TkmDBGrid::SetTitleFont(const TGridFont& Font)
{
    m_titleFont = Font;
    // No row height depends on the title font; the layout run resolves the column fonts and has
    // the title lines measured again.
    LayoutChanged();
}

void TkmDBGrid::SetDrawingStyle(TGridDrawingStyle Style)
{
    m_drawingStyle = Style;
    FullRepaint();
}

void TkmDBGrid::SetGradientStartColor(TColor Color)
{
    m_gradientStartColor = Color;
    FullRepaint();
}

void TkmDBGrid::SetGradientEndColor(TColor Color)
{
    m_gradientEndColor = Color;
    FullRepaint();
}

void TkmDBGrid::SetTabStop(bool Value)
{
    // NoFocus takes away focus by click as well as by Tab, and mousePressEvent checks for it
    // before it asks for focus.
    setFocusPolicy(Value ? Qt::StrongFocus : Qt::NoFocus);
}

void TkmDBGrid::SetPopupMenu(QMenu* Menu)
{
    m_popupMenu = Menu;
}

int TkmDBGrid::FixedCols() const
{
    return m_fixedCols;
}

void TkmDBGrid::SetFixedCols(int Value)
{
    ApplyFixedCols(std::max(0, Value));
    LayoutChanged();
}

void TkmDBGrid::ApplyFixedCols(int Value)
{
    Value = std::max(0, Value);
    const int offset = IndicatorOffset();
    // With open data at least one column stays unfrozen. For ColCount 6, offset 1 and Value 9:
    // min(10, 5) - 1 gives 4 frozen columns.
    if (DataLinkActive() && ColCount() > offset + 1)
        m_fixedCols = std::min(Value + offset, ColCount() - 1) - offset;
    else
        m_fixedCols = Value;
    // The first scrolled column may not lie inside the frozen area.
    m_leftCol = std::max(m_leftCol, m_fixedCols);
}

void TkmDBGrid::SetSelectedIndex(int Value)
{
    if (Value < m_fixedCols)
        Value = m_fixedCols;
    // With no columns yet the wanted index is kept as given; ApplyLayout clamps it once there are
    // some.
    if (m_columns.Count() == 0) {
        m_selectedIndex = Value;
        return;
    }
    Value = std::clamp(Value, 0, m_columns.Count() - 1);
    m_selectedIndex = Value;
    const int row = DataLinkActive() ? m_dataSet->CurrentRow() : currentIndex().row();
    if (row >= 0 && row < m_model->rowCount()) {
        // Only the column changes, and the row already is the data set's, so currentChanged must
        // not call GotoRow.
        m_syncing = true;
        selectionModel()->setCurrentIndex(m_model->index(row, Value), QItemSelectionModel::NoUpdate);
        m_syncing = false;
    }
    ScrollColumnIntoView(Value);
    viewport()->update();
}

TkmColumn* TkmDBGrid::SelectedField() const
{
    return m_selectedIndex >= 0 && m_selectedIndex < m_columns.Count() ? m_columns[m_selectedIndex] : nullptr;
}

void TkmDBGrid::SetGridLineWidth(int Value)
{
    m_gridLineWidth = std::max(0, Value);
    m_stdRowHeight = 0;
    ApplyRowHeights();
    LayoutChanged();
}

bool TkmDBGrid::SaverEnabled() const { return m_saver->Enabled(); }
void TkmDBGrid::SetSaverEnabled(bool Value) { m_saver->SetEnabled(Value); }
void TkmDBGrid::SetSaverWidthOnly(bool Value) { m_saver->SetSaveWidthOnly(Value); }
void TkmDBGrid::SetSaverCannotAddColumns(bool Value) { m_saver->SetCannotAddColumns(Value); }

void TkmDBGrid::SetMaxColumnWidth(int Value)
{
    // Lowering the limit cuts wider visible columns at once. Raising it does not bring back widths
    // already cut, though auto-sizing may stretch them again.
    m_maxColumnWidth = Value;
    ApplyColumnWidthRules();
}

void TkmDBGrid::SetAutoSizeColumns(bool Value)
{
    m_autoSizeColumns = Value;
    ApplyColumnWidthRules();
}

void TkmDBGrid::SetStrippedRows(int Value)
{
    // A value of 1 is stored as 2 and a negative one as 0, so readers of m_strippedRows meet
    // neither.
    m_strippedRows = Value == 1 ? 2 : std::max(0, Value);
    viewport()->update();
}

void TkmDBGrid::SetStrippedRowShadowLumi(int Value)
{
    m_strippedRowShadowLumi = Value;
    viewport()->update();
}

void TkmDBGrid::SetFullRowSelectionColor(TColor Value)
{
    m_fullRowSelectionColor = Value;
    viewport()->update();
}

void TkmDBGrid::SetCellHeights(int Value)
{
    m_cellHeights = std::max(1, Value);
    ApplyRowHeights();
}

void TkmDBGrid::SetTitleMinHeight(int Value)
{
    m_titleMinHeight = std::max(1, Value);
    // The cached title lines have to go first, because CheckTitleHeight takes its height from
    // them.
    m_titleHeader->InvalidateLines();
    CheckTitleHeight();
}

void TkmDBGrid::SetCellLayout(TTextLayout Value)
{
    m_cellLayout = Value;
    viewport()->update();
}

void TkmDBGrid::SetTitleLayout(TTextLayout Value)
{
    m_titleLayout = Value;
    m_titleHeader->viewport()->update();
}

void TkmDBGrid::SetLines3dV(Lines3dTYPE Value)
{
    m_lines3dV = Value;
    if (isVisible())
        FullRepaint();
}

void TkmDBGrid::SetLines3dH(Lines3dTYPE Value)
{
    m_lines3dH = Value;
    if (isVisible())
        FullRepaint();
}

void TkmDBGrid::SetRowSizing(bool Value)
{
    m_rowSizing = Value;
    LayoutChanged();
}

void TkmDBGrid::SetColSizing(bool Value)
{
    TDBGridOptions o = m_options;
    o.setFlag(dgColumnResize, Value);
    // Going through SetOptions means that an unchanged flag returns early and costs no layout.
    SetOptions(o);
}

void TkmDBGrid::SetColMoving(bool Value)
{
    m_colMoving = Value;
    LayoutChanged();
}

int TkmDBGrid::CurrentRow() const
{
    // A position on the screen, not a record number: the scroll bar counts rows, so index row 25
    // with the bar at 20 and one fixed row gives 6. Without a current cell the result is
    // FixedRows.
    const int row = currentIndex().isValid() ? currentIndex().row() - verticalScrollBar()->value() : 0;
    return row + FixedRows();
}

int TkmDBGrid::CurrentCol() const
{
    return m_selectedIndex + IndicatorOffset();
}

void TkmDBGrid::SetCheckTitle(bool Value)
{
    m_checkTitle = Value;
    if (Value)
        CheckTitleHeight();
}

int TkmDBGrid::LeftCol() const
{
    return m_leftCol + IndicatorOffset();
}

int TkmDBGrid::RowCount() const
{
    // Counts the rows that fit, not the records: a viewport 200 high with rows of 19 gives 10,
    // plus the fixed rows. The lower bound also guards the division while RowSizingFinished holds
    // the height at -1.
    const int h = std::max(1, m_defaultRowHeight);
    return FixedRows() + viewport()->height() / h;
}

void TkmDBGrid::SetLinesV(bool Value)
{
    TDBGridOptions o = m_options;
    o.setFlag(dgColLines, Value);
    SetOptions(o);
}

void TkmDBGrid::SetColorLine(TColor Value)
{
    m_colorLine = Value;
    FullRepaint();
}

void TkmDBGrid::SetColorFixedLine(TColor Value)
{
    m_colorFixedLine = Value;
    FullRepaint();
}

void TkmDBGrid::SetHighlightColor(TColor Value)
{
    m_highlightColor = Value;
    viewport()->update();
}

void TkmDBGrid::SetHighlightTextColor(TColor Value)
{
    m_highlightTextColor = Value;
    viewport()->update();
}

void TkmDBGrid::SetGradientHighlightStartColor(TColor Value)
{
    m_gradientHighlightStartColor = Value;
    viewport()->update();
}

void TkmDBGrid::SetGradientHighlightEndColor(TColor Value)
{
    m_gradientHighlightEndColor = Value;
    viewport()->update();
}

// ---- Layout ------------------------------------------------------------------------------------------

void TkmDBGrid::StartLayout()
{
    // Locks nest: each StartLayout needs its own StopLayout, and only the outermost release lays
    // out.
    ++m_layoutLock;
}

void TkmDBGrid::StopLayout()
{
    // A surplus call finds the lock at zero and does nothing, so the counter cannot go negative.
    if (m_layoutLock > 0 && --m_layoutLock == 0 && m_layoutPending)
        ApplyLayout();
}

void TkmDBGrid::LayoutChanged()
{
    // Counted before the lock check, since OnDataSetReset compares the count while layouts are
    // held back.
    ++m_layoutChanges;
    if (m_layoutLock > 0 || m_destroying) {
        m_layoutPending = true;
        return;
    }
    ApplyLayout();
}

void TkmDBGrid::ApplyLayout()
{
    if (m_destroying)
        return;
    // Holding the lock turns LayoutChanged calls from the steps below into a pending mark instead
    // of a nested ApplyLayout.
    ++m_layoutLock;
    // A step may ask for another layout, for instance when the width rules change a column, so the
    // steps repeat until none does. Three passes are the limit, so rules that keep disagreeing
    // cannot loop for ever.
    for (int pass = 0; pass < 3; ++pass) {
        m_layoutPending = false;
        // The order counts: the model takes over the columns first, then fonts and default widths
        // are worked out, then the frozen count is clamped, and only then are the sections sized
        // from all that.
        m_model->SyncColumns();
        ResolveFonts();
        m_titleHeader->InvalidateLines();
        ApplyFixedCols(m_fixedCols);
        if (m_columns.Count() > 0)
            m_selectedIndex = std::clamp(m_selectedIndex, 0, m_columns.Count() - 1);
        ApplySections();
        if (m_checkTitle)
            CheckTitleHeight();
        if (!m_columnSizing)
            ApplyColumnWidthRules();
        if (!m_layoutPending)
            break;
    }
    // The current column stays out of the frozen area.
    if (DataLinkActive() && m_fixedCols > 0 && m_columns.Count() > 0) {
        // CalcLeftColumn counts the indicator column and m_selectedIndex does not, hence the
        // subtraction.
        const int left = std::min(CalcLeftColumn() - IndicatorOffset(), m_columns.Count() - 1);
        if (m_selectedIndex < left)
            m_selectedIndex = left;
    }
    // A request still open after the third pass is dropped here. The lock is then lowered by hand,
    // because StopLayout could start the whole run again.
    m_layoutPending = false;
    --m_layoutLock;
    m_titleHeader->setSectionsMovable(m_colMoving);
    m_titleHeader->setVisible(m_options.testFlag(dgTitles));
    m_indicatorHeader->setVisible(m_options.testFlag(dgIndicator));
    // Showing or hiding a header changes the room left for the viewport, so this follows the
    // visibility calls.
    updateGeometries();
    SyncCurrentFromDataSet();
    FullRepaint();
    // OnDataSetReset reads these two marks to decide whether a reopened data set can do without a
    // new layout.
    m_layoutApplied = true;
    m_layoutAppliedActive = DataLinkActive();
    emit layoutApplied();
}

void TkmDBGrid::ResolveFonts()
{
    for (int i = 0; i < m_columns.Count(); ++i) {
        TkmColumn* c = m_columns[i];
        c->PaintFont = c->Font().ToQFont();
        c->PaintTitleFont = c->Title().Font().ToQFont();
        // The cached width is dropped and, for columns without an assigned width only, measured
        // again once the paint fonts above are set.
        c->CachedDefaultWidth = 0;
        if (!c->WidthAssigned())
            c->CachedDefaultWidth = c->DefaultWidth();
    }
}

void TkmDBGrid::ApplySections()
{
    // The resize signals this causes must not look like a user's drag, or SectionResized would
    // write each width back into its column.
    ++m_widthChanging;
    m_titleHeader->SyncSections(m_fixedCols, m_leftCol);
    --m_widthChanging;
}

int TkmDBGrid::GetSTDdefaultRowHeight() const
{
    if (m_stdRowHeight == 0) {
        const QFontMetrics fm(m_font.ToQFont());
        m_stdRowHeight = fm.height() + 3 + (LinesH() ? m_gridLineWidth : 0);
    }
    return m_stdRowHeight;
}

void TkmDBGrid::ApplyRowHeights()
{
    // m_cellHeights is a percentage of the standard height: 19 at 150 gives 28.5, which rounds to
    // 28. The result is at least 1.
    const int h = std::max(1, RoundEven(GetSTDdefaultRowHeight() * double(m_cellHeights) / 100.0));
    // The header's own value is compared too, since it can differ from m_defaultRowHeight even
    // when that is already right.
    if (h == m_defaultRowHeight && m_indicatorHeader->defaultSectionSize() == h)
        return;
    m_defaultRowHeight = h;
    ++m_heightChanging;
    {
        // One default for every row; no signal per row.
        const QSignalBlocker block(m_indicatorHeader);
        m_indicatorHeader->setDefaultSectionSize(h);
    }
    --m_heightChanging;
    // Follows the new row height, which CheckTitleHeight may use as the height of the title.
    m_titleHeader->InvalidateLines();
    CheckTitleHeight();
    updateGeometries();
    FullRepaint();
}

void TkmDBGrid::RowSectionResized(int Logical, int OldSize, int NewSize)
{
    Q_UNUSED(Logical);
    Q_UNUSED(OldSize);
    Q_UNUSED(NewSize);
    // During a drag only a repaint is due; RowSizingFinished turns the final height into the new
    // percentage.
    if (m_heightChanging)
        return;
    viewport()->update();
}

void TkmDBGrid::RowSizingFinished()
{
    // The first row whose height differs from the default gives the new percentage.
    const int std = GetSTDdefaultRowHeight();
    // Only rows in view can have been dragged; the 2 extra cover rows shown in part at the edges.
    const int first = verticalScrollBar()->value();
    const int last = std::min(m_model->rowCount(), first + viewport()->height() / std::max(1, m_defaultRowHeight) + 2);
    for (int row = first; row < last; ++row) {
        const int h = m_indicatorHeader->sectionSize(row);
        if (h != m_defaultRowHeight) {
            ++m_heightChanging;
            // An impossible height gets ApplyRowHeights past its early return, so the dragged row
            // is brought into line even when the percentage leads back to the old height.
            m_defaultRowHeight = -1;
            // With a standard height of 19, a row dragged to 30 gives 157.9, stored as 158, and
            // ApplyRowHeights turns 30.02 back into 30 for all rows.
            SetCellHeights(RoundEven(h * 100.0 / std));
            --m_heightChanging;
            break;
        }
    }
    CheckTitleHeight();
}

void TkmDBGrid::CheckTitleHeight()
{
    // The geometry updates below can lead back here; the flag ends such a nested call.
    if (m_calcTitle)
        return;
    m_calcTitle = true;
    int height = 0;
    if (m_options.testFlag(dgTitles)) {
        height = m_titleHeader->LinesHeight();
        // With no measured title lines the last height is kept, or the row height if there was
        // none yet.
        if (height == 0)
            height = m_titleHeight > 0 ? m_titleHeight : m_defaultRowHeight;
    } else {
        height = m_defaultRowHeight;
    }
    if (height != m_titleHeight) {
        m_titleHeight = height;
        m_titleHeader->updateGeometry();
        updateGeometries();
    }
    m_calcTitle = false;
}

void TkmDBGrid::SectionResized(int Logical, int OldSize, int NewSize)
{
    Q_UNUSED(OldSize);
    // Sections resized by the grid itself already carry the columns' widths; only a drag by the
    // user goes on from here.
    if (m_widthChanging || Logical < 0 || Logical >= m_columns.Count())
        return;
    // The user drags a column border.
    TkmColumn* c = m_columns[Logical];
    if (c->Width() != NewSize) {
        // Raised so that a layout set off by the new width does not come back here, and any width
        // rules it runs only cap widths without refitting.
        ++m_widthChanging;
        c->SetWidth(NewSize);
        --m_widthChanging;
    }
}

void TkmDBGrid::ColumnSizingFinished()
{
    m_columnSizing = false;
    ApplyColumnWidthRules();
}

void TkmDBGrid::SectionMoved(int Logical, int OldVisual, int NewVisual)
{
    Q_UNUSED(Logical);
    {
        // The view keeps its sections in the columns' order; the columns themselves move.
        const QSignalBlocker block(m_titleHeader);
        // The header's move is undone with its signals blocked, so this slot is not called again.
        // For a drag from 1 to 3 the section goes back from 3 to 1, and m_columns.Move(1, 3) then
        // does the real move.
        m_titleHeader->moveSection(NewVisual, OldVisual);
    }
    // Checked after the undo, so a refused move, into or out of the frozen area or with moving
    // switched off, still leaves the header in column order.
    if (OldVisual < m_fixedCols || NewVisual < m_fixedCols || !m_colMoving)
        return;
    m_columns.Move(OldVisual, NewVisual);
    m_selectedIndex = NewVisual;
    SyncCurrentFromDataSet();
}

void TkmDBGrid::ApplyColumnWidthRules()
{
    // A call at depth 1, as from inside SectionResized, still caps widths, but only a call at
    // depth 0 fits the columns to the view. Deeper calls do nothing.
    if (m_widthChanging > 1 || m_destroying)
        return;
    const bool outermost = m_widthChanging == 0;
    ++m_widthChanging;
    // Gathers all width changes of this run into a single layout at the end.
    StartLayout();
    for (int i = 0; i < m_columns.Count(); ++i) {
        TkmColumn* c = m_columns[i];
        if (c->Visible() && c->Width() > m_maxColumnWidth)
            c->SetWidth(m_maxColumnWidth);
    }
    if (m_autoSizeColumns && outermost)
        FitColumnsToWidth();
    // Lowered before StopLayout, because that may run ApplyLayout, which calls this method again
    // and has to find the depth it would have had without this call.
    --m_widthChanging;
    StopLayout();
}

void TkmDBGrid::FitColumnsToWidth()
{
    // The view's client area is the grid's less the indicator column; lines lie inside the cells.
    const int available = viewport()->width();
    // A view with no width yet would squeeze every column down to 1.
    if (available <= 0)
        return;
    int total = 0;
    for (int i = 0; i < m_columns.Count(); ++i)
        if (m_columns[i]->Visible() && m_columns[i]->Width() > 0)
            total += m_columns[i]->Width();
    // With no visible width to share out, the factor of 1.0 leads to the early return and avoids a
    // division by zero.
    const double factor = total == 0 ? 1.0 : double(available) / double(total);
    if (factor == 1.0)
        return;
    StartLayout();
    int newTotal = 0;
    int first = -1;
    for (int i = 0; i < m_columns.Count(); ++i) {
        TkmColumn* c = m_columns[i];
        if (!c->Visible() || c->Width() <= 0)
            continue;
        if (first < 0)
            first = i;
        // For widths 30, 30 and 40 in 125 pixels the factor is 1.25 and the results are 38, 38 and
        // 50, one too many in total; the first column then gives it back and becomes 37.
        int w = RoundEven(c->Width() * factor);
        // Never down to 0, since columns of zero width are left out of the sum and could not grow
        // again.
        if (w < 2)
            w = 1;
        if (w > m_maxColumnWidth)
            w = m_maxColumnWidth;
        if (w != c->Width())
            c->SetWidth(w);
        newTotal += w;
    }
    // Takes up what rounding and the width limit left over or overdrew, so that the total meets
    // the available width.
    if (first >= 0 && newTotal != available)
        m_columns[first]->SetWidth(std::max(1, m_columns[first]->Width() + available - newTotal));
    StopLayout();
}

void TkmDBGrid::resizeEvent(QResizeEvent* e)
{
    QTableView::resizeEvent(e);
    // A resize caused by the grid's own width change must not start another fit.
    if (!m_widthChanging && m_autoSizeColumns)
        ApplyColumnWidthRules();
    UpdateScrollRange();
}

int TkmDBGrid::CalcLeftColumn() const
{
    // Counted with the indicator column, as CurrentCol and LeftCol are; subtract IndicatorOffset
    // to get an index into m_columns.
    return ColumnScroll().FirstScrollable() + IndicatorOffset();
}

// ---- Scrolling by columns -----------------------------------------------------------------------------

TkmColumnScroll TkmDBGrid::ColumnScroll() const
{
    // Built afresh on each call, so it works with the frozen count and columns of the moment.
    return TkmColumnScroll(m_columns, m_fixedCols);
}

void TkmDBGrid::UpdateScrollRange()
{
    const TkmColumnScroll::TRange range = ColumnScroll().ScrollRange(m_leftCol, viewport()->width());
    const bool wasIn = m_inGeometries;
    // Setting the bar can call scrollContentsBy, which must not take this for a user's scroll. The
    // old value is restored rather than cleared, so a nested call does not end an outer guard.
    m_inGeometries = true;
    QScrollBar* bar = horizontalScrollBar();
    // The bar counts column steps, not pixels, hence a page and a single step of 1.
    bar->setRange(0, range.Max);
    bar->setPageStep(1);
    bar->setSingleStep(1);
    bar->setValue(range.Pos);
    m_inGeometries = wasIn;
}

void TkmDBGrid::updateGeometries()
{
    const bool wasIn = m_inGeometries;
    m_inGeometries = true;
    QTableView::updateGeometries();
    m_inGeometries = wasIn;
    // The base class has just set a range by its own reckoning; this replaces it with the range in
    // column steps.
    UpdateScrollRange();
    // Sideways scrolling is done by SyncSections from m_leftCol, so the header itself must stay
    // unshifted.
    m_titleHeader->setOffset(0);
}

void TkmDBGrid::scrollContentsBy(int dx, int dy)
{
    if (dx != 0 && !m_inGeometries) {
        // The bar's position is turned into a column; when that column is already leftmost,
        // nothing is laid out or painted.
        const int left = ColumnScroll().LeftColAt(horizontalScrollBar()->value());
        if (left >= 0 && left != m_leftCol) {
            m_leftCol = left;
            ApplySections();
            FullRepaint();
        }
    }
    // The sections have already been rearranged, so the base class gets 0 for dx and shifts the
    // picture only up or down.
    QTableView::scrollContentsBy(0, dy);
    if (dy != 0 && m_fullRefresh)
        FullRepaint();
}

void TkmDBGrid::ScrollColumnIntoView(int Col)
{
    // Frozen columns stay in view and need no scrolling.
    if (Col < m_fixedCols || Col < 0 || Col >= m_columns.Count())
        return;
    const int left = ColumnScroll().LeftColShowing(m_leftCol, Col, viewport()->width());
    if (left != m_leftCol) {
        m_leftCol = left;
        ApplySections();
        UpdateScrollRange();
        FullRepaint();
    }
}

void TkmDBGrid::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (!index.isValid())
        return;
    // One height for all rows lets the target be worked out by division, without asking for each
    // row's size.
    const int rowHeight = std::max(1, m_defaultRowHeight);
    const int visible = std::max(1, viewport()->height() / rowHeight);
    const int row = index.row();
    int top = verticalScrollBar()->value();
    switch (hint) {
    case EnsureVisible:
        // The smallest move that shows the row: with 8 rows visible from row 10, row 20 makes the
        // top 20 - 8 + 1 = 13.
        if (row < top)
            top = row;
        else if (row >= top + visible)
            top = row - visible + 1;
        break;
    case PositionAtTop:
        top = row;
        break;
    case PositionAtBottom:
        top = row - visible + 1;
        break;
    case PositionAtCenter:
        top = row - visible / 2;
        break;
    }
    // A negative top, as when centring row 1, becomes 0; the bar itself limits the upper end.
    verticalScrollBar()->setValue(std::max(0, top));
    // With whole rows selected the current column does not matter, so the view does not jump
    // sideways.
    if (!m_options.testFlag(dgRowSelect))
        ScrollColumnIntoView(index.column());
}

QModelIndex TkmDBGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    const int rows = m_model->rowCount();
    if (rows == 0 || m_columns.Count() == 0)
        return QModelIndex();
    const TkmColumnScroll scroll = ColumnScroll();
    const QModelIndex current = currentIndex();
    int row = current.isValid() ? current.row() : 0;
    int col = current.isValid() ? current.column() : scroll.FirstShown(m_fixedCols, 1);
    const int page = std::max(1, viewport()->height() / std::max(1, m_defaultRowHeight));
    // The cast below relies on both enums having equal values; this makes a mismatch a compile
    // error.
    static_assert(int(MoveUp) == int(TGridCursorMove::Up) && int(MoveDown) == int(TGridCursorMove::Down)
                  && int(MoveLeft) == int(TGridCursorMove::Left) && int(MoveRight) == int(TGridCursorMove::Right)
                  && int(MoveHome) == int(TGridCursorMove::Home) && int(MoveEnd) == int(TGridCursorMove::End)
                  && int(MovePageUp) == int(TGridCursorMove::PageUp)
                  && int(MovePageDown) == int(TGridCursorMove::PageDown)
                  && int(MoveNext) == int(TGridCursorMove::Next)
                  && int(MovePrevious) == int(TGridCursorMove::Previous));
    // Changes row and col in place; the row may come back beyond the rows loaded so far.
    scroll.MoveCursor(TGridCursorMove(cursorAction), modifiers.testFlag(Qt::ControlModifier), rows, page, row, col);
    if (row >= rows && m_model->canFetchMore(QModelIndex())) {
        m_model->fetchMore(QModelIndex());
    }
    // Clamped to the row count after fetching, so that a move can land on a record that has only
    // just been read.
    row = std::clamp(row, 0, m_model->rowCount() - 1);
    col = std::clamp(col, 0, m_columns.Count() - 1);
    return m_model->index(row, col);
}

bool TkmDBGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // With NoEditTriggers no editor opens, but the base class still offers the event to the
    // delegate.
    if (!index.isValid() || IsFrozen(index.column()) || !CanEditGrid())
        return QTableView::edit(index, NoEditTriggers, event);
    return QTableView::edit(index, trigger, event);
}

bool TkmDBGrid::CanEditGrid() const
{
    return m_options.testFlag(dgEditing) && !m_readOnly && DataLinkActive();
}

// ---- Keys ----------------------------------------------------------------------------------------------

void TkmDBGrid::keyPressEvent(QKeyEvent* e)
{
    m_hint->HideHint();
    int key = e->key();
    Qt::KeyboardModifiers mods = e->modifiers();
    // Done before OnKeyDown, so the handler sees Tab and not Enter.
    if (m_enter2Tab && (key == Qt::Key_Return || key == Qt::Key_Enter))
        key = Qt::Key_Tab;
    if (OnKeyDown) {
        OnKeyDown(this, key, mods);
        // The handler swallows a key by setting it to 0; any other value it leaves is the key used
        // from here on.
        if (key == 0)
            return;
    }
    if (!DataLinkActive()) {
        // Left unaccepted, so the parent widget can still use the key.
        e->ignore();
        return;
    }
    const bool ctrl = mods & Qt::ControlModifier;
    const int rows = m_model->rowCount();
    const int row = currentIndex().isValid() ? currentIndex().row() : -1;
    // The last loaded row is the end only when nothing more can be fetched. An empty grid has row
    // -1 and rows 0, which counts as the end, so Down can append its first record.
    const bool atEnd = row >= rows - 1 && !m_model->canFetchMore(QModelIndex());
    try {
        if (!m_canInsert) {
            if (key == Qt::Key_Insert)
                return;
            if (key == Qt::Key_Down && !ctrl && (m_dataSet->Eof() || atEnd))
                return;
        }
        const bool editing = m_dataSet->State() == dsEdit || m_dataSet->State() == dsInsert;
        // Plain Delete removes the record only outside edit and insert; Ctrl+Delete does so there
        // too. With a cell editor open neither does, and the key goes on to the branches below.
        if (key == Qt::Key_Delete && (ctrl || !editing) && state() != EditingState) {
            DoDelete();
            return;
        }
        if (ctrl && key == Qt::Key_Left && m_fixedCols > 0) {
            SetSelectedIndex(CalcLeftColumn() - IndicatorOffset());
            return;
        }
        // Home and Left stop at the first unfrozen column, because the current column may not
        // enter the frozen area.
        if (!ctrl && !m_options.testFlag(dgRowSelect) && m_fixedCols > 0) {
            if (key == Qt::Key_Home && m_columns.Count() > 0) {
                SetSelectedIndex(CalcLeftColumn() - IndicatorOffset());
                return;
            }
            if (key == Qt::Key_Left && CurrentCol() <= CalcLeftColumn())
                return;
        }
        // The platform grid's own keys, then the view's.
        if (key == Qt::Key_Insert && !ctrl && CanEditGrid()) {
            m_dataSet->Insert();
        } else if (key == Qt::Key_Down && !ctrl && atEnd && CanEditGrid() && state() != EditingState) {
            m_dataSet->Append();
        } else if (key == Qt::Key_Escape && editing && state() != EditingState) {
            m_dataSet->Cancel();
        } else if (ctrl && key == Qt::Key_Home) {
            m_dataSet->First();
        } else if (ctrl && key == Qt::Key_End) {
            m_dataSet->Last();
        } else if (key == e->key()) {
            // The handler is taken out for the base call, so a key that comes back into this
            // method is not reported to it twice.
            const TGridKeyEvent saved = OnKeyDown;
            OnKeyDown = nullptr;
            QTableView::keyPressEvent(e);
            OnKeyDown = saved;
        } else {
            // The key was exchanged, by Enter to Tab or by the handler, so the base class gets a
            // new event, and its verdict is copied back to the real one.
            QKeyEvent changed(e->type(), key, mods, e->text());
            QTableView::keyPressEvent(&changed);
            e->setAccepted(changed.isAccepted());
        }
    } catch (const std::exception& ex) {
        ApplicationHandleException(this, ex);
    }
    if (m_fullRefresh && (key == Qt::Key_Up || key == Qt::Key_Down))
        FullRepaint();
}

bool TkmDBGrid::DoDelete()
{
    if (!m_canDelete || m_readOnly || !DataLinkActive() || m_dataSet->IsEmpty() || m_dataSet->CurrentRow() < 0)
        return false;
    // Fixed before the question is asked, so the wording and the deletion below agree on one
    // record or many.
    const bool selected = m_selectedRows.Count() > 0;
    if (m_options.testFlag(dgConfirmDelete)) {
        const QString text = QStringLiteral("Вы хотите удалить ")
                             + (selected ? QStringLiteral("выделенные записи") : QStringLiteral("запись"))
                             + QStringLiteral("?");
        // Only the answer 1 goes on; any other result leaves the records untouched.
        if (GetConfirm(text) != 1)
            return false;
    }
    if (selected)
        m_selectedRows.Delete();
    else
        m_dataSet->Delete();
    return true;
}

// ---- Mouse ----------------------------------------------------------------------------------------------

void TkmDBGrid::mousePressEvent(QMouseEvent* e)
{
    if (focusPolicy() != Qt::NoFocus && !hasFocus())
        setFocus(Qt::MouseFocusReason);
    m_hint->HideHint();
    // The handler runs before selection and current row change, so it still sees the state from
    // before the press.
    if (OnMouseDown)
        OnMouseDown(this, e);
    const QPoint pos = e->position().toPoint();
    const QModelIndex index = indexAt(pos);
    // Only an x of 0 or 1 counts as a press on the indicator.
    const bool onIndicator = pos.x() <= 1 && pos.x() >= 0;
    try {
        // The selection is settled before the data set moves, and before the early return for
        // frozen cells.
        if (index.isValid() && DataLinkActive() && e->button() == Qt::LeftButton
            && m_options.testFlag(dgMultiSelect))
            m_selectedRows.SelectByClick(index.row(), e->modifiers());
        if (index.isValid() && DataLinkActive() && (IsFrozen(index.column()) || onIndicator)) {
            // A frozen cell is no cell of its own: it selects its row.
            SyncCurrentToDataSet(index.row());
            return;
        }
    } catch (const std::exception& ex) {
        ApplicationHandleException(this, ex);
        return;
    }
    // The base class moves the current cell, and currentChanged then takes the data set along.
    QTableView::mousePressEvent(e);
}

void TkmDBGrid::mouseMoveEvent(QMouseEvent* e)
{
    QTableView::mouseMoveEvent(e);
    if (OnMouseMove)
        OnMouseMove(this, e);
    m_hint->Consider(e->position().toPoint());
}

void TkmDBGrid::mouseReleaseEvent(QMouseEvent* e)
{
    QTableView::mouseReleaseEvent(e);
    if (OnMouseUp)
        OnMouseUp(this, e);
    // The handler gets the current column, not the one under the mouse. They differ on a frozen
    // cell, where mousePressEvent changes the row only.
    if (OnCellClick && e->button() == Qt::LeftButton && DataLinkActive()
        && indexAt(e->position().toPoint()).isValid() && m_selectedIndex >= 0 && m_selectedIndex < m_columns.Count())
        OnCellClick(m_columns[m_selectedIndex]);
}

void TkmDBGrid::mouseDoubleClickEvent(QMouseEvent* e)
{
    QTableView::mouseDoubleClickEvent(e);
    // A handler takes precedence; the menu's default action is run only when there is none.
    if (OnDblClick)
        OnDblClick(this);
    else if (m_popupMenu)
        ClickDefaultPopup();
}

void TkmDBGrid::wheelEvent(QWheelEvent* e)
{
    QTableView::wheelEvent(e);
    m_hint->HideHint();
    if (m_fullRefresh && DataLinkActive())
        FullRepaint();
}

void TkmDBGrid::leaveEvent(QEvent* e)
{
    QTableView::leaveEvent(e);
    m_hint->HideHint();
}

void TkmDBGrid::contextMenuEvent(QContextMenuEvent* e)
{
    if (m_popupMenu) {
        m_popupMenu->exec(e->globalPos());
        e->accept();
        return;
    }
    QTableView::contextMenuEvent(e);
}

void TkmDBGrid::focusInEvent(QFocusEvent* e)
{
    QTableView::focusInEvent(e);
    viewport()->update();
}

void TkmDBGrid::focusOutEvent(QFocusEvent* e)
{
    QTableView::focusOutEvent(e);
    viewport()->update();
}

void TkmDBGrid::ClickDefaultPopup()
{
    if (!m_popupMenu)
        return;
    QAction* def = m_popupMenu->defaultAction();
    // The default action runs only if it is in the menu, visible and enabled; a menu without a
    // default matches nothing.
    for (QAction* a : m_popupMenu->actions())
        if (a == def && a->isVisible() && a->isEnabled()) {
            a->trigger();
            return;
        }
}

// ---- Selection ---------------------------------------------------------------------------------------------

void TkmDBGrid::SelectAll()
{
    if (!m_options.testFlag(dgMultiSelect) || !DataLinkActive() || m_dataSet->IsEmpty())
        return;
    // Records not read yet are fetched first, so that they are selected as well.
    m_dataSet->FetchAll();
    m_selectedRows.SelectAll();
    FullRepaint();
}

void TkmDBGrid::UnselectAll()
{
    if (m_options.testFlag(dgMultiSelect))
        m_selectedRows.Clear();
}

void TkmDBGrid::GotoSelection(int Index)
{
    if (!m_options.testFlag(dgMultiSelect) || !DataLinkActive())
        return;
    // An index outside the selection is ignored and the data set stays where it is.
    if (Index < 0 || Index >= m_selectedRows.Count())
        return;
    m_dataSet->GotoBookmark(m_selectedRows.Items(Index));
}

QRect TkmDBGrid::SelectedCoord() const
{
    return visualRect(currentIndex());
}

// ---- Display rules ------------------------------------------------------------------------------------------

void TkmDBGrid::SetShowColumnProperty(const QString& Name, const QString& Fields, TColor Color, TColor ColorBG,
                                      TBoldValue BoldValue)
{
    m_showColumnProperties.SetValue(Name, Fields, Color, ColorBG, BoldValue);
}

void TkmDBGrid::SetShowColumnProperty(const QString& Name, const QString& Fields, TColor Color, TColor ColorBG,
                                      bool IsBold)
{
    // False is passed on as bvUnassigned, not as a wish for text that is not bold.
    m_showColumnProperties.SetValue(Name, Fields, Color, ColorBG, IsBold ? bvBold : bvUnassigned);
}

void TkmDBGrid::GetShowColumnProperty(const QString& Name, const TField* Field, TGridFont& AFont,
                                      TColor& ColorBG) const
{
    m_showColumnProperties.GetValue(Name, Field, AFont, ColorBG);
}

// ---- Painting -------------------------------------------------------------------------------------------------

void TkmDBGrid::FullRepaint()
{
    // Cells, titles and indicator are three separate viewports, so each needs its own update;
    // painting follows later from the event loop.
    viewport()->update();
    m_titleHeader->viewport()->update();
    m_indicatorHeader->viewport()->update();
}

QColor TkmDBGrid::DataLineColor() const
{
    // Only the classic style reads m_colorLine, so SetColorLine has no visible effect on this
    // colour in the other two.
    switch (m_drawingStyle) {
    case gdsClassic:
        return TColorToQColor(m_colorLine);
    case gdsGradient:
        return TColorToQColor(0xF0F0F0);
    case gdsThemed:
    default:
        return palette().color(QPalette::Midlight);
    }
}

QColor TkmDBGrid::FixedLineColor() const
{
    switch (m_drawingStyle) {
    case gdsClassic:
        return TColorToQColor(m_colorFixedLine);
    case gdsGradient:
        return TColorToQColor(ColorAdjustLuma(0xF0F0F0, -45));
    case gdsThemed:
    default:
        return palette().color(QPalette::Mid);
    }
}

void TkmDBGrid::DrawFixedBackground(QPainter& Canvas, const QRect& Rect, TColor Color, bool Title, bool Hot,
                                    bool Pressed, bool RightLine, bool BottomLine) const
{
    const QColor line = FixedLineColor();
    // A line of at least 1 is drawn on both sides even without RightLine or BottomLine; those only
    // widen it to m_gridLineWidth.
    const int rw = RightLine ? std::max(1, m_gridLineWidth) : 1;
    const int bw = BottomLine ? std::max(1, m_gridLineWidth) : 1;
    // QRect::right() is the last column inside the rectangle, hence the + 1: with a right edge of
    // 99 and a width of 3 the strip covers 97 to 99.
    Canvas.fillRect(QRect(Rect.right() - rw + 1, Rect.top(), rw, Rect.height()), line);
    Canvas.fillRect(QRect(Rect.left(), Rect.bottom() - bw + 1, Rect.width(), bw), line);
    // What the lines leave over; a cell no larger than its lines ends here.
    const QRect inner = Rect.adjusted(0, 0, -rw, -bw);
    if (inner.isEmpty())
        return;
    switch (m_drawingStyle) {
    case gdsGradient: {
        TColor start = m_gradientStartColor;
        TColor end = m_gradientEndColor;
        // Swapping the two ends makes the cell look pushed in, and hovering then lightens both.
        if (Pressed)
            std::swap(start, end);
        if (Hot) {
            start = ColorAdjustLuma(start, 19);
            end = ColorAdjustLuma(end, 19);
        }
        QLinearGradient g(inner.topLeft(), inner.bottomLeft());
        g.setColorAt(0, TColorToQColor(start));
        g.setColorAt(1, TColorToQColor(end));
        Canvas.fillRect(inner, g);
        break;
    }
    case gdsThemed: {
        QStyleOptionHeader opt;
        opt.initFrom(this);
        opt.rect = inner;
        opt.state = QStyle::State_Enabled | QStyle::State_Raised;
        if (Hot)
            opt.state |= QStyle::State_MouseOver;
        if (Pressed)
            opt.state |= QStyle::State_Sunken;
        style()->drawControl(QStyle::CE_HeaderSection, &opt, &Canvas, this);
        break;
    }
    case gdsClassic:
    default: {
        TColor c = Color;
        // Both shifts can apply: a cell hovered and pressed is first lightened by 10 and then
        // darkened by 20.
        if (Hot)
            c = ColorAdjustLuma(c, 10);
        if (Pressed)
            c = ColorAdjustLuma(c, -20);
        Canvas.fillRect(inner, TColorToQColor(c));
        // A raised inner edge (dark styles: a plain border in the line colour).
        const QColor edge = IsDarkStyle() ? line : QColor(Qt::white);
        // Titles get the light edge on the left, indicator cells along the top.
        if (Title)
            Canvas.fillRect(QRect(inner.left(), inner.top(), 1, inner.height()), edge);
        else
            Canvas.fillRect(QRect(inner.left(), inner.top(), inner.width(), 1), edge);
        break;
    }
    }
}

int TkmDBGrid::IndicatorImage(int Row) const
{
    if (!DataLinkActive())
        return -1;
    const bool current = Row == m_dataSet->CurrentRow();
    const bool selected = m_options.testFlag(dgMultiSelect) && m_selectedRows.RowSelected(Row);
    // A row neither current nor selected has no picture, which -1 stands for, as it does with no
    // open data.
    if (!current && !selected)
        return -1;
    switch (m_dataSet->State()) {
    case dsBrowse:
        // While browsing, a row current and selected gives 4, only selected 3, and only current 0.
        return current && selected ? 4 : selected ? 3 : 0;
    case dsEdit:
        return 1;
    case dsInsert:
        return 2;
    default:
        return 0;
    }
}
