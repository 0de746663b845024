#include "grid/kmDBGrid.h"

#include "core/Exception.h"
#include "grid/kmBookMark.h"
#include "grid/kmDBGrid_p.h"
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
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {

// Halves to even, as the platform rounds.
int RoundEven(double Value)
{
    return int(std::nearbyint(Value));
}

TAlignment MirrorAlignment(TAlignment A, bool RightToLeft)
{
    if (!RightToLeft)
        return A;
    return A == taLeftJustify ? taRightJustify : A == taRightJustify ? taLeftJustify : A;
}

// One line of text in a cell: elided when too wide; word-wrapped when the cell holds two lines.
void DrawGridText(QPainter& Canvas, const QRect& Rect, const QString& Text, TTextLayout Layout, TAlignment Align)
{
    if (Text.isEmpty())
        return;
    const QFontMetrics fm = Canvas.fontMetrics();
    const QRect r = Rect.adjusted(2, 0, -2, 0);
    if (r.width() <= 0)
        return;
    if (r.height() >= 2 * fm.height()) {
        DrawCellText(Canvas, Rect, Text, int(Layout), false, int(Align));
        return;
    }
    int flags = Qt::TextSingleLine;
    flags |= Align == taRightJustify ? Qt::AlignRight : Align == taCenter ? Qt::AlignHCenter : Qt::AlignLeft;
    flags |= Layout == tlTop ? Qt::AlignTop : Layout == tlBottom ? Qt::AlignBottom : Qt::AlignVCenter;
    if (fm.horizontalAdvance(Text) <= r.width())
        Canvas.drawText(r, flags, Text);
    else
        Canvas.drawText(r, flags, fm.elidedText(Text, Qt::ElideRight, r.width()));
}

} // namespace

// ---- TBookmarkList --------------------------------------------------------------------------------

void TBookmarkList::tidy() const
{
    if (m_tidy)
        return;
    const TDataSet* ds = m_grid->DataSet();
    std::vector<std::pair<int, TBookmark>> rows;
    rows.reserve(m_items.size());
    for (const TBookmark& b : m_items) {
        const int row = ds ? ds->BookmarkRow(b) : -1;
        if (row >= 0)
            rows.emplace_back(row, b);
    }
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    m_items.clear();
    for (const auto& r : rows)
        m_items.push_back(r.second);
    m_tidy = true;
}

int TBookmarkList::Count() const
{
    tidy();
    return int(m_items.size());
}

TBookmark TBookmarkList::Items(int Index) const
{
    tidy();
    if (Index < 0 || Index >= int(m_items.size()))
        throw Exception(QStringLiteral("Индекс выделенной записи вне диапазона: %1").arg(Index));
    return m_items[size_t(Index)];
}

bool TBookmarkList::RowSelected(int Row) const
{
    if (m_slots.isEmpty())
        return false;
    const TDataSet* ds = m_grid->DataSet();
    if (!ds)
        return false;
    const TBookmark b = ds->RowBookmark(Row);
    const auto it = m_slots.constFind(b.Slot);
    return it != m_slots.constEnd() && *it == b.Generation;
}

void TBookmarkList::SetRowSelected(int Row, bool Value)
{
    const TDataSet* ds = m_grid->DataSet();
    if (!ds)
        return;
    const TBookmark b = ds->RowBookmark(Row);
    if (b.IsEmpty() || RowSelected(Row) == Value)
        return;
    if (Value) {
        m_items.push_back(b);
        m_slots.insert(b.Slot, b.Generation);
    } else {
        m_items.erase(std::remove(m_items.begin(), m_items.end(), b), m_items.end());
        m_slots.remove(b.Slot);
    }
    m_tidy = false;
    m_grid->viewport()->update();
    m_grid->verticalHeader()->viewport()->update();
}

bool TBookmarkList::CurrentRowSelected() const
{
    const TDataSet* ds = m_grid->DataSet();
    return ds && RowSelected(ds->CurrentRow());
}

void TBookmarkList::SetCurrentRowSelected(bool Value)
{
    if (const TDataSet* ds = m_grid->DataSet())
        SetRowSelected(ds->CurrentRow(), Value);
}

int TBookmarkList::IndexOf(const TBookmark& Bookmark) const
{
    tidy();
    const auto it = std::find(m_items.begin(), m_items.end(), Bookmark);
    return it == m_items.end() ? -1 : int(it - m_items.begin());
}

void TBookmarkList::Clear()
{
    if (m_items.empty() && m_slots.isEmpty())
        return;
    m_items.clear();
    m_slots.clear();
    m_tidy = true;
    m_grid->viewport()->update();
    m_grid->verticalHeader()->viewport()->update();
}

void TBookmarkList::Delete()
{
    TDataSet* ds = m_grid->DataSet();
    if (!ds)
        return;
    tidy();
    const std::vector<TBookmark> items = m_items;
    ds->DisableControls();
    try {
        for (const TBookmark& b : items)
            if (ds->BookmarkValid(b)) {
                ds->GotoBookmark(b);
                ds->Delete();
            }
    } catch (...) {
        ds->EnableControls();
        Clear();
        throw;
    }
    ds->EnableControls();
    Clear();
}

// ---- TkmDBGrid: construction ------------------------------------------------------------------------

TkmDBGrid::TkmDBGrid(QWidget* AOwner)
    : QTableView(AOwner)
    , m_columns(this)
    , m_selectedRows(this)
{
    m_options = dgEditing | dgTitles | dgIndicator | dgColumnResize | dgColLines | dgRowLines | dgTabs
                | dgConfirmDelete | dgCancelOnExit | dgTitleClick | dgTitleHotTrack;
    m_font = TGridFont::FromQFont(QApplication::font(), clWindowText);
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
    m_delegate = new TkmGridDelegate(this);
    setItemDelegate(m_delegate);

    setShowGrid(false);
    setWordWrap(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::SelectedClicked);
    setTabKeyNavigation(true);
    setCornerButtonEnabled(false);
    setMouseTracking(true);
    setAutoScroll(true);

    // The row height is one default for every row; set it before the rows come.
    ResolveFonts();
    ApplyRowHeights();
    setModel(m_model);
    m_indicatorHeader->setSectionResizeMode(QHeaderView::Interactive);
    m_titleHeader->setSectionResizeMode(QHeaderView::Interactive);
    m_titleHeader->setSectionsMovable(true);

    connect(m_titleHeader, &QHeaderView::sectionResized, this, &TkmDBGrid::SectionResized);
    connect(m_titleHeader, &QHeaderView::sectionMoved, this, &TkmDBGrid::SectionMoved);
    connect(m_indicatorHeader, &QHeaderView::sectionResized, this, &TkmDBGrid::RowSectionResized);
    connect(m_sourceModel, &TDataSetModel::currentRowChanged, this, &TkmDBGrid::OnDataSetRowChanged);
    connect(m_sourceModel, &TDataSetModel::editError, this,
            [this](const QString& message) { ShowNotice(message, QStringLiteral(" "), -1, nkError); });

    m_hintWindow = new QLabel(this, Qt::ToolTip | Qt::FramelessWindowHint);
    m_hintWindow->setWordWrap(true);
    m_hintWindow->setMargin(2);
    m_hintWindow->setAutoFillBackground(true);
    m_hintWindow->setForegroundRole(QPalette::ToolTipText);
    m_hintWindow->setBackgroundRole(QPalette::ToolTipBase);
    m_hintTimer = new QTimer(this);
    m_hintTimer->setSingleShot(true);
    connect(m_hintTimer, &QTimer::timeout, this, &TkmDBGrid::HideCellHint);

    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Base, TColorToQColor(m_color));
    viewport()->setPalette(pal);

    m_saver = new TDBGridSaver(this);
    m_finder = new TkmFinder(this);
    m_bookMark = new TkmBookMark(this);
    m_tableSaver = new TDBTableSaver(this);
    ApplyLayout();
}

TkmDBGrid::~TkmDBGrid()
{
    m_destroying = true;
    if (m_saver) {
        if (m_saver->Enabled() && m_loaded) {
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
    if (m_dataSet)
        disconnect(m_dataSet, nullptr, this, nullptr);
}

void TkmDBGrid::Loaded()
{
    if (m_loaded)
        return;
    m_loaded = true;
    m_thisDefaultColor = m_color;
    ApplyRowHeights();
    try {
        m_saver->Loaded();
    } catch (const std::exception& e) {
        ShowNotice(ExceptionMessage(e), QStringLiteral("Ошибка чтения настроек таблицы"), -1, nkError);
    }
    m_finder->SetAutoPopup(m_finderAutoPopup);
    m_finder->Loaded();
    m_bookMark->SetAutoPopup(m_bookMarkAutoPopup);
    m_bookMark->Loaded();
    m_tableSaver->SetAutoPopup(m_tableSaverAutoPopup);
    m_tableSaver->Loaded();
}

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
    if (!m_loaded)
        Loaded();
}

// ---- Data ---------------------------------------------------------------------------------------------

void TkmDBGrid::SetDataSet(TDataSet* DataSet)
{
    if (m_dataSet == DataSet)
        return;
    if (m_dataSet)
        disconnect(m_dataSet, nullptr, this, nullptr);
    m_selectedRows.Clear();
    m_dataSet = DataSet;
    if (DataSet) {
        connect(DataSet, &TDataSet::stateChanged, this, &TkmDBGrid::OnDataSetStateChanged);
        connect(DataSet, &QObject::destroyed, this, &TkmDBGrid::DataSetDestroyed);
    }
    m_sourceModel->SetDataSet(DataSet);
}

void TkmDBGrid::DataSetDestroyed()
{
    m_dataSet = nullptr;
    m_selectedRows.Clear();
}

bool TkmDBGrid::DataLinkActive() const
{
    return m_dataSet && m_dataSet->Active();
}

void TkmDBGrid::OnDataSetReset()
{
    if (!DataLinkActive())
        m_selectedRows.Clear();
    const bool hadColumns = m_columns.Count() > 0;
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
    LayoutChanged();
}

void TkmDBGrid::SyncCurrentFromDataSet()
{
    if (!DataLinkActive() || m_columns.Count() == 0) {
        return;
    }
    const int row = m_dataSet->CurrentRow();
    if (row < 0 || row >= m_model->rowCount())
        return;
    int col = std::clamp(m_selectedIndex, 0, m_columns.Count() - 1);
    const QModelIndex target = m_model->index(row, col);
    if (target == currentIndex())
        return;
    m_syncing = true;
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::NoUpdate);
    m_syncing = false;
}

void TkmDBGrid::OnDataSetRowChanged(int Row)
{
    Q_UNUSED(Row);
    SyncCurrentFromDataSet();
    viewport()->update();
    m_indicatorHeader->viewport()->update();
}

void TkmDBGrid::OnDataSetStateChanged()
{
    m_indicatorHeader->viewport()->update();
}

void TkmDBGrid::SyncCurrentToDataSet(int Row)
{
    if (!DataLinkActive() || Row == m_dataSet->CurrentRow())
        return;
    try {
        m_dataSet->GotoRow(Row);
    } catch (const std::exception& e) {
        ApplicationHandleException(this, e);
        QMetaObject::invokeMethod(this, [this] { SyncCurrentFromDataSet(); }, Qt::QueuedConnection);
    }
}

void TkmDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    if (current.isValid())
        m_selectedIndex = current.column();
    if (!m_syncing && !m_modelChanging && current.isValid())
        SyncCurrentToDataSet(current.row());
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

void TkmDBGrid::SetColor(TColor Color)
{
    m_color = Color;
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
    m_stdRowHeight = 0;
    ResolveFonts();
    ApplyRowHeights();
    LayoutChanged();
}

void TkmDBGrid::SetTitleFont(const TGridFont& Font)
{
    m_titleFont = Font;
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
    if (DataLinkActive() && ColCount() > offset + 1)
        m_fixedCols = std::min(Value + offset, ColCount() - 1) - offset;
    else
        m_fixedCols = Value;
    m_leftCol = std::max(m_leftCol, m_fixedCols);
}

void TkmDBGrid::SetSelectedIndex(int Value)
{
    if (Value < m_fixedCols)
        Value = m_fixedCols;
    if (m_columns.Count() == 0) {
        m_selectedIndex = Value;
        return;
    }
    Value = std::clamp(Value, 0, m_columns.Count() - 1);
    m_selectedIndex = Value;
    const int row = DataLinkActive() ? m_dataSet->CurrentRow() : currentIndex().row();
    if (row >= 0 && row < m_model->rowCount()) {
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
bool TkmDBGrid::SaverAutoPopup() const { return m_saver->AutoPopup(); }
void TkmDBGrid::SetSaverAutoPopup(bool Value) { m_saver->SetAutoPopup(Value); }
bool TkmDBGrid::SaverWidthOnly() const { return m_saver->SaveWidthOnly(); }
void TkmDBGrid::SetSaverWidthOnly(bool Value) { m_saver->SetSaveWidthOnly(Value); }
bool TkmDBGrid::SaverCannotAddColumns() const { return m_saver->CannotAddColumns(); }
void TkmDBGrid::SetSaverCannotAddColumns(bool Value) { m_saver->SetCannotAddColumns(Value); }

void TkmDBGrid::SetMaxColumnWidth(int Value)
{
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
    SetOptions(o);
}

void TkmDBGrid::SetColMoving(bool Value)
{
    m_colMoving = Value;
    LayoutChanged();
}

int TkmDBGrid::CurrentRow() const
{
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

void TkmDBGrid::SetLeftCol(int Value)
{
    const int left = std::max(m_fixedCols, Value - IndicatorOffset());
    if (left == m_leftCol)
        return;
    m_leftCol = left;
    ApplySections();
    UpdateScrollRange();
    FullRepaint();
}

int TkmDBGrid::RowCount() const
{
    const int h = std::max(1, m_defaultRowHeight);
    return FixedRows() + viewport()->height() / h;
}

void TkmDBGrid::SetLinesV(bool Value)
{
    TDBGridOptions o = m_options;
    o.setFlag(dgColLines, Value);
    SetOptions(o);
}

void TkmDBGrid::SetLinesH(bool Value)
{
    TDBGridOptions o = m_options;
    o.setFlag(dgRowLines, Value);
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

void TkmDBGrid::ColumnsChanged()
{
    LayoutChanged();
}

void TkmDBGrid::StartLayout()
{
    ++m_layoutLock;
}

void TkmDBGrid::StopLayout()
{
    if (m_layoutLock > 0 && --m_layoutLock == 0 && m_layoutPending)
        ApplyLayout();
}

void TkmDBGrid::LayoutChanged()
{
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
    ++m_layoutLock;
    for (int pass = 0; pass < 3; ++pass) {
        m_layoutPending = false;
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
        const int left = std::min(CalcLeftColumn() - IndicatorOffset(), m_columns.Count() - 1);
        if (m_selectedIndex < left)
            m_selectedIndex = left;
    }
    m_layoutPending = false;
    --m_layoutLock;
    m_titleHeader->setSectionsMovable(m_colMoving);
    m_titleHeader->setVisible(m_options.testFlag(dgTitles));
    m_indicatorHeader->setVisible(m_options.testFlag(dgIndicator));
    updateGeometries();
    SyncCurrentFromDataSet();
    FullRepaint();
    emit layoutApplied();
}

void TkmDBGrid::ResolveFonts()
{
    for (int i = 0; i < m_columns.Count(); ++i) {
        TkmColumn* c = m_columns[i];
        c->PaintFont = c->Font().ToQFont();
        c->PaintTitleFont = c->Title().Font().ToQFont();
        c->CachedDefaultWidth = 0;
        if (!c->WidthAssigned())
            c->CachedDefaultWidth = c->DefaultWidth();
    }
}

void TkmDBGrid::ApplySections()
{
    ++m_widthChanging;
    const int count = std::min(m_columns.Count(), m_titleHeader->count());
    for (int i = 0; i < count; ++i) {
        const TkmColumn* c = m_columns[i];
        const bool hidden = !c->Visible() || (i >= m_fixedCols && i < m_leftCol);
        if (m_titleHeader->isSectionHidden(i) != hidden)
            m_titleHeader->setSectionHidden(i, hidden);
        if (!hidden && m_titleHeader->sectionSize(i) != std::max(0, c->Width()))
            m_titleHeader->resizeSection(i, std::max(0, c->Width()));
        const QHeaderView::ResizeMode mode = ColSizing() ? QHeaderView::Interactive : QHeaderView::Fixed;
        if (m_titleHeader->sectionResizeMode(i) != mode)
            m_titleHeader->setSectionResizeMode(i, mode);
    }
    m_titleHeader->setOffset(0);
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
    const int h = std::max(1, RoundEven(GetSTDdefaultRowHeight() * double(m_cellHeights) / 100.0));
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
    if (m_heightChanging)
        return;
    viewport()->update();
}

void TkmDBGrid::RowSizingFinished()
{
    // The first row whose height differs from the default gives the new percentage.
    const int std = GetSTDdefaultRowHeight();
    const int first = verticalScrollBar()->value();
    const int last = std::min(m_model->rowCount(), first + viewport()->height() / std::max(1, m_defaultRowHeight) + 2);
    for (int row = first; row < last; ++row) {
        const int h = m_indicatorHeader->sectionSize(row);
        if (h != m_defaultRowHeight) {
            ++m_heightChanging;
            m_defaultRowHeight = -1;
            SetCellHeights(RoundEven(h * 100.0 / std));
            --m_heightChanging;
            break;
        }
    }
    CheckTitleHeight();
}

void TkmDBGrid::CheckTitleHeight()
{
    if (m_calcTitle)
        return;
    m_calcTitle = true;
    int height = 0;
    if (m_options.testFlag(dgTitles)) {
        const auto& lines = m_titleHeader->Lines();
        const int between = LinesH() ? m_gridLineWidth : 0;
        for (const auto& colLines : lines) {
            int h = 0;
            for (size_t l = 0; l < colLines.size(); ++l)
                h += colLines[l].Height + (l > 0 ? between : 0);
            height = std::max(height, h);
        }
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

int TkmDBGrid::GetRowHeights(int Index) const
{
    if (Index == 0 && m_options.testFlag(dgTitles))
        return m_titleHeight;
    return m_defaultRowHeight;
}

void TkmDBGrid::SectionResized(int Logical, int OldSize, int NewSize)
{
    Q_UNUSED(OldSize);
    if (m_widthChanging || Logical < 0 || Logical >= m_columns.Count())
        return;
    // The user drags a column border.
    TkmColumn* c = m_columns[Logical];
    if (c->Width() != NewSize) {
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
        m_titleHeader->moveSection(NewVisual, OldVisual);
    }
    if (OldVisual < m_fixedCols || NewVisual < m_fixedCols || !m_colMoving)
        return;
    m_columns.Move(OldVisual, NewVisual);
    m_selectedIndex = NewVisual;
    SyncCurrentFromDataSet();
}

void TkmDBGrid::ApplyColumnWidthRules()
{
    if (m_widthChanging > 1 || m_destroying)
        return;
    const bool outermost = m_widthChanging == 0;
    ++m_widthChanging;
    StartLayout();
    for (int i = 0; i < m_columns.Count(); ++i) {
        TkmColumn* c = m_columns[i];
        if (c->Visible() && c->Width() > m_maxColumnWidth)
            c->SetWidth(m_maxColumnWidth);
    }
    if (m_autoSizeColumns && outermost)
        FitColumnsToWidth();
    --m_widthChanging;
    StopLayout();
}

void TkmDBGrid::FitColumnsToWidth()
{
    // The view's client area is the grid's less the indicator column; lines lie inside the cells.
    const int available = viewport()->width();
    if (available <= 0)
        return;
    int total = 0;
    for (int i = 0; i < m_columns.Count(); ++i)
        if (m_columns[i]->Visible() && m_columns[i]->Width() > 0)
            total += m_columns[i]->Width();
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
        int w = RoundEven(c->Width() * factor);
        if (w < 2)
            w = 1;
        if (w > m_maxColumnWidth)
            w = m_maxColumnWidth;
        if (w != c->Width())
            c->SetWidth(w);
        newTotal += w;
    }
    if (first >= 0 && newTotal != available)
        m_columns[first]->SetWidth(std::max(1, m_columns[first]->Width() + available - newTotal));
    StopLayout();
}

void TkmDBGrid::resizeEvent(QResizeEvent* e)
{
    QTableView::resizeEvent(e);
    if (!m_widthChanging && m_autoSizeColumns)
        ApplyColumnWidthRules();
    UpdateScrollRange();
}

int TkmDBGrid::CalcLeftColumn() const
{
    for (int i = m_fixedCols;; ++i) {
        if (i >= m_columns.Count())
            return i + IndicatorOffset();
        if (m_columns[i]->Visible() && m_columns[i]->Width() > 0)
            return i + IndicatorOffset();
    }
}

int TkmDBGrid::FirstVisibleColumn(int From, int Step) const
{
    for (int i = From; i >= 0 && i < m_columns.Count(); i += Step)
        if (m_columns[i]->Visible() && m_columns[i]->Width() > 0)
            return i;
    return -1;
}

// ---- Scrolling by columns -----------------------------------------------------------------------------

int TkmDBGrid::ColumnRight(int Col) const
{
    int x = 0;
    for (int i = 0; i < m_fixedCols && i < m_columns.Count(); ++i)
        if (m_columns[i]->Visible())
            x += std::max(0, m_columns[i]->Width());
    for (int i = std::max(m_leftCol, m_fixedCols); i <= Col && i < m_columns.Count(); ++i)
        if (m_columns[i]->Visible())
            x += std::max(0, m_columns[i]->Width());
    return x;
}

void TkmDBGrid::UpdateScrollRange()
{
    // Scrollable columns that can be shown; the scroll bar counts them.
    std::vector<int> cols;
    int frozen = 0;
    for (int i = 0; i < m_columns.Count(); ++i) {
        const TkmColumn* c = m_columns[i];
        if (!c->Visible() || c->Width() <= 0)
            continue;
        if (i < m_fixedCols)
            frozen += c->Width();
        else
            cols.push_back(i);
    }
    const int room = viewport()->width() - frozen;
    int maxPos = 0;
    int tail = 0;
    for (int k = int(cols.size()) - 1; k >= 0; --k) {
        tail += m_columns[cols[size_t(k)]]->Width();
        if (tail > room) {
            maxPos = k + 1;
            break;
        }
    }
    maxPos = std::min(maxPos, std::max(0, int(cols.size()) - 1));
    int pos = 0;
    while (pos < int(cols.size()) && cols[size_t(pos)] < m_leftCol)
        ++pos;
    const bool wasIn = m_inGeometries;
    m_inGeometries = true;
    QScrollBar* bar = horizontalScrollBar();
    bar->setRange(0, maxPos);
    bar->setPageStep(1);
    bar->setSingleStep(1);
    bar->setValue(std::min(pos, maxPos));
    m_inGeometries = wasIn;
}

void TkmDBGrid::updateGeometries()
{
    const bool wasIn = m_inGeometries;
    m_inGeometries = true;
    QTableView::updateGeometries();
    m_inGeometries = wasIn;
    UpdateScrollRange();
    m_titleHeader->setOffset(0);
}

void TkmDBGrid::scrollContentsBy(int dx, int dy)
{
    if (dx != 0 && !m_inGeometries) {
        std::vector<int> cols;
        for (int i = m_fixedCols; i < m_columns.Count(); ++i)
            if (m_columns[i]->Visible() && m_columns[i]->Width() > 0)
                cols.push_back(i);
        const int pos = horizontalScrollBar()->value();
        if (pos >= 0 && pos < int(cols.size()) && cols[size_t(pos)] != m_leftCol) {
            m_leftCol = cols[size_t(pos)];
            ApplySections();
            FullRepaint();
        }
    }
    QTableView::scrollContentsBy(0, dy);
    if (dy != 0 && m_fullRefresh)
        FullRepaint();
}

void TkmDBGrid::ScrollColumnIntoView(int Col)
{
    if (Col < m_fixedCols || Col < 0 || Col >= m_columns.Count())
        return;
    int left = m_leftCol;
    if (Col < left) {
        left = Col;
    } else {
        const int room = viewport()->width();
        while (left < Col) {
            const int saved = m_leftCol;
            m_leftCol = left;
            const bool fits = ColumnRight(Col) <= room;
            m_leftCol = saved;
            if (fits)
                break;
            const int next = FirstVisibleColumn(left + 1, 1);
            if (next < 0 || next > Col)
                break;
            left = next;
        }
    }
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
    const int rowHeight = std::max(1, m_defaultRowHeight);
    const int visible = std::max(1, viewport()->height() / rowHeight);
    const int row = index.row();
    int top = verticalScrollBar()->value();
    switch (hint) {
    case EnsureVisible:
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
    verticalScrollBar()->setValue(std::max(0, top));
    if (!m_options.testFlag(dgRowSelect))
        ScrollColumnIntoView(index.column());
}

QModelIndex TkmDBGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    const int rows = m_model->rowCount();
    if (rows == 0 || m_columns.Count() == 0)
        return QModelIndex();
    const QModelIndex current = currentIndex();
    int row = current.isValid() ? current.row() : 0;
    int col = current.isValid() ? current.column() : FirstVisibleColumn(m_fixedCols, 1);
    const int firstScrollable = std::max(0, FirstVisibleColumn(m_fixedCols, 1));
    const int page = std::max(1, viewport()->height() / std::max(1, m_defaultRowHeight));
    const bool ctrl = modifiers & Qt::ControlModifier;
    auto next = [&](int from, int step) {
        const int c = FirstVisibleColumn(from + step, step);
        return c;
    };
    switch (cursorAction) {
    case MoveUp:
        --row;
        break;
    case MoveDown:
        ++row;
        break;
    case MovePageUp:
        row -= page;
        break;
    case MovePageDown:
        row += page;
        break;
    case MoveHome:
        if (ctrl)
            row = 0;
        else
            col = m_fixedCols > 0 ? firstScrollable : std::max(0, FirstVisibleColumn(0, 1));
        break;
    case MoveEnd:
        if (ctrl)
            row = rows - 1;
        else
            col = std::max(0, FirstVisibleColumn(m_columns.Count() - 1, -1));
        break;
    case MoveLeft: {
        const int c = next(col, -1);
        if (c >= 0 && !(m_fixedCols > 0 && c < firstScrollable))
            col = c;
        break;
    }
    case MoveRight: {
        const int c = next(col, 1);
        if (c >= 0)
            col = c;
        break;
    }
    case MoveNext: {
        // Tab: the next column, then the first of the next row; frozen columns are skipped.
        int c = next(col, 1);
        if (c < 0 && row < rows - 1) {
            ++row;
            c = firstScrollable;
        }
        if (c >= 0)
            col = std::max(c, m_fixedCols > 0 ? firstScrollable : c);
        break;
    }
    case MovePrevious: {
        int c = next(col, -1);
        if ((c < 0 || (m_fixedCols > 0 && c < firstScrollable)) && row > 0) {
            --row;
            c = FirstVisibleColumn(m_columns.Count() - 1, -1);
        }
        if (c >= 0 && !(m_fixedCols > 0 && c < firstScrollable))
            col = c;
        break;
    }
    }
    if (row >= rows && m_model->canFetchMore(QModelIndex())) {
        m_model->fetchMore(QModelIndex());
    }
    row = std::clamp(row, 0, m_model->rowCount() - 1);
    col = std::clamp(col, 0, m_columns.Count() - 1);
    return m_model->index(row, col);
}

bool TkmDBGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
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
    HideCellHint();
    int key = e->key();
    Qt::KeyboardModifiers mods = e->modifiers();
    if (m_enter2Tab && (key == Qt::Key_Return || key == Qt::Key_Enter))
        key = Qt::Key_Tab;
    if (OnKeyDown) {
        OnKeyDown(this, key, mods);
        if (key == 0)
            return;
    }
    if (!DataLinkActive()) {
        e->ignore();
        return;
    }
    const bool ctrl = mods & Qt::ControlModifier;
    const int rows = m_model->rowCount();
    const int row = currentIndex().isValid() ? currentIndex().row() : -1;
    const bool atEnd = row >= rows - 1 && !m_model->canFetchMore(QModelIndex());
    try {
        if (!m_canInsert) {
            if (key == Qt::Key_Insert)
                return;
            if (key == Qt::Key_Down && !ctrl && (m_dataSet->Eof() || atEnd))
                return;
        }
        const bool editing = m_dataSet->State() == dsEdit || m_dataSet->State() == dsInsert;
        if (key == Qt::Key_Delete && (ctrl || !editing) && state() != EditingState) {
            DoDelete();
            return;
        }
        if (ctrl && key == Qt::Key_Left && m_fixedCols > 0) {
            SetSelectedIndex(CalcLeftColumn() - IndicatorOffset());
            return;
        }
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
            const TGridKeyEvent saved = OnKeyDown;
            OnKeyDown = nullptr;
            QTableView::keyPressEvent(e);
            OnKeyDown = saved;
        } else {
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
    const bool selected = m_selectedRows.Count() > 0;
    if (m_options.testFlag(dgConfirmDelete)) {
        const QString text = QStringLiteral("Вы хотите удалить ")
                             + (selected ? QStringLiteral("выделенные записи") : QStringLiteral("запись"))
                             + QStringLiteral("?");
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
    HideCellHint();
    if (OnMouseDown)
        OnMouseDown(this, e);
    const QPoint pos = e->position().toPoint();
    const QModelIndex index = indexAt(pos);
    const bool onIndicator = pos.x() <= 1 && pos.x() >= 0;
    try {
        if (index.isValid() && DataLinkActive() && e->button() == Qt::LeftButton
            && m_options.testFlag(dgMultiSelect)) {
            const int current = m_dataSet->CurrentRow();
            if (e->modifiers() & Qt::ControlModifier) {
                m_selectedRows.SetRowSelected(index.row(), !m_selectedRows.RowSelected(index.row()));
            } else if (e->modifiers() & Qt::ShiftModifier) {
                const int from = std::min(current, index.row());
                const int to = std::max(current, index.row());
                for (int r = std::max(0, from); r <= to; ++r)
                    m_selectedRows.SetRowSelected(r, true);
            } else {
                m_selectedRows.Clear();
            }
        }
        if (index.isValid() && DataLinkActive() && (IsFrozen(index.column()) || onIndicator)) {
            // A frozen cell is no cell of its own: it selects its row.
            SyncCurrentToDataSet(index.row());
            return;
        }
    } catch (const std::exception& ex) {
        ApplicationHandleException(this, ex);
        return;
    }
    QTableView::mousePressEvent(e);
}

void TkmDBGrid::mouseMoveEvent(QMouseEvent* e)
{
    QTableView::mouseMoveEvent(e);
    if (OnMouseMove)
        OnMouseMove(this, e);
    ConsiderCellHint(e->position().toPoint());
}

void TkmDBGrid::mouseReleaseEvent(QMouseEvent* e)
{
    QTableView::mouseReleaseEvent(e);
    if (OnMouseUp)
        OnMouseUp(this, e);
}

void TkmDBGrid::mouseDoubleClickEvent(QMouseEvent* e)
{
    QTableView::mouseDoubleClickEvent(e);
    if (OnDblClick)
        OnDblClick(this);
    else if (m_popupMenu)
        ClickDefaultPopup();
}

void TkmDBGrid::wheelEvent(QWheelEvent* e)
{
    QTableView::wheelEvent(e);
    HideCellHint();
    if (m_fullRefresh && DataLinkActive())
        FullRepaint();
}

void TkmDBGrid::leaveEvent(QEvent* e)
{
    QTableView::leaveEvent(e);
    HideCellHint();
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
    for (QAction* a : m_popupMenu->actions())
        if (a == def && a->isVisible() && a->isEnabled()) {
            a->trigger();
            return;
        }
}

// ---- Cell hints --------------------------------------------------------------------------------------------

void TkmDBGrid::HideCellHint()
{
    if (m_hintWindow && m_hintWindow->isVisible())
        m_hintWindow->hide();
    if (m_hintTimer)
        m_hintTimer->stop();
}

void TkmDBGrid::ConsiderCellHint(const QPoint& Pos)
{
    if (!m_hintCells || !DataLinkActive())
        return;
    const QModelIndex index = indexAt(Pos);
    if (!index.isValid() || (index.row() == m_hintRow && index.column() == m_hintCol))
        return;
    HideCellHint();
    try {
        const QRect rect = visualRect(index);
        const TkmColumn* column = m_columns[index.column()];
        const TField* field = m_sourceModel->FieldAt(m_model->SourceColumn(index.column()));
        QString text;
        if (field) {
            TDataSet::TRowScope scope(m_dataSet, index.row());
            if (scope.Valid())
                text = field->DisplayText();
        }
        const QFontMetrics fm(column->PaintFont);
        const int lineHeight = fm.boundingRect(QStringLiteral("Hg")).height();
        bool fits = fm.horizontalAdvance(text) <= rect.width() - 5 && lineHeight <= rect.height();
        if (!fits && rect.height() >= 2 * lineHeight) {
            QRect measured;
            CalcTextRect(column->PaintFont, text, rect.width() - 5, measured);
            fits = measured.height() <= rect.height() - 2 && measured.width() <= rect.width() - 2;
        }
        if (!fits) {
            const int maxWidth = std::max(2 * rect.width(), 500);
            m_hintWindow->setFont(column->PaintFont);
            m_hintWindow->setText(text);
            const QRect need = fm.boundingRect(QRect(0, 0, maxWidth, 1 << 20), Qt::TextWordWrap, text);
            m_hintWindow->resize(std::min(maxWidth, need.width() + 6), need.height() + 6);
            m_hintWindow->move(viewport()->mapToGlobal(rect.topLeft()));
            m_hintWindow->show();
            m_hintTimer->start(m_hintInterval);
        }
        m_hintRow = index.row();
        m_hintCol = index.column();
    } catch (...) {
        // A hint is a courtesy: its failure changes nothing.
    }
}

// ---- Selection ---------------------------------------------------------------------------------------------

void TkmDBGrid::SelectAll()
{
    if (!m_options.testFlag(dgMultiSelect) || !DataLinkActive() || m_dataSet->IsEmpty())
        return;
    m_dataSet->FetchAll();
    for (int row = 0; row < m_dataSet->RowCount(); ++row) {
        const TBookmark b = m_dataSet->RowBookmark(row);
        if (!m_selectedRows.m_slots.contains(b.Slot)) {
            m_selectedRows.m_items.push_back(b);
            m_selectedRows.m_slots.insert(b.Slot, b.Generation);
        }
    }
    m_selectedRows.m_tidy = false;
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
    m_showColumnProperties.SetValue(Name, Fields, Color, ColorBG, IsBold ? bvBold : bvUnassigned);
}

void TkmDBGrid::DeleteShowColumnProperty(const QString& Name)
{
    m_showColumnProperties.DeleteValue(Name);
}

void TkmDBGrid::GetShowColumnProperty(const QString& Name, const TField* Field, TGridFont& AFont,
                                      TColor& ColorBG) const
{
    m_showColumnProperties.GetValue(Name, Field, AFont, ColorBG);
}

// ---- Painting -------------------------------------------------------------------------------------------------

void TkmDBGrid::FullRepaint()
{
    viewport()->update();
    m_titleHeader->viewport()->update();
    m_indicatorHeader->viewport()->update();
}

QColor TkmDBGrid::DataLineColor() const
{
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
    const int rw = RightLine ? std::max(1, m_gridLineWidth) : 1;
    const int bw = BottomLine ? std::max(1, m_gridLineWidth) : 1;
    Canvas.fillRect(QRect(Rect.right() - rw + 1, Rect.top(), rw, Rect.height()), line);
    Canvas.fillRect(QRect(Rect.left(), Rect.bottom() - bw + 1, Rect.width(), bw), line);
    const QRect inner = Rect.adjusted(0, 0, -rw, -bw);
    if (inner.isEmpty())
        return;
    switch (m_drawingStyle) {
    case gdsGradient: {
        TColor start = m_gradientStartColor;
        TColor end = m_gradientEndColor;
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
        if (Hot)
            c = ColorAdjustLuma(c, 10);
        if (Pressed)
            c = ColorAdjustLuma(c, -20);
        Canvas.fillRect(inner, TColorToQColor(c));
        // A raised inner edge (dark styles: a plain border in the line colour).
        const QColor edge = IsDarkStyle() ? line : QColor(Qt::white);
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
    if (!current && !selected)
        return -1;
    switch (m_dataSet->State()) {
    case dsBrowse:
        return current && selected ? 4 : selected ? 3 : 0;
    case dsEdit:
        return 1;
    case dsInsert:
        return 2;
    default:
        return 0;
    }
}

bool TkmDBGrid::IsHighlighted(int Row, int Col) const
{
    if (m_options.testFlag(dgMultiSelect) && m_selectedRows.RowSelected(Row))
        return true;
    if (!DataLinkActive() || Row != m_dataSet->CurrentRow())
        return false;
    const QWidget* focus = QApplication::focusWidget();
    const bool focused = hasFocus() || (focus && isAncestorOf(focus));
    if (!focused && !m_options.testFlag(dgAlwaysShowSelection))
        return false;
    if (m_options.testFlag(dgRowSelect))
        return true;
    return Col == m_selectedIndex;
}

void TkmDBGrid::DrawCell(QPainter& Canvas, const QRect& Rect, int Row, int Col)
{
    if (Col < 0 || Col >= m_columns.Count())
        return;
    TkmColumn* column = m_columns[Col];
    const bool fixed = IsFrozen(Col);
    const bool vLines = LinesV();
    const bool hLines = LinesH();
    const int lw = m_gridLineWidth;
    QRect cell = Rect;
    if (fixed) {
        DrawFixedBackground(Canvas, Rect, m_fixedColor, false, false, false, vLines, hLines);
        cell.adjust(0, 0, -(vLines ? lw : 1), -(hLines ? lw : 1));
    } else {
        const QColor line = DataLineColor();
        if (vLines && lw > 0) {
            Canvas.fillRect(QRect(Rect.right() - lw + 1, Rect.top(), lw, Rect.height()), line);
            cell.setRight(Rect.right() - lw);
        }
        if (hLines && lw > 0) {
            Canvas.fillRect(QRect(Rect.left(), Rect.bottom() - lw + 1, Rect.width(), lw), line);
            cell.setBottom(Rect.bottom() - lw);
        }
    }
    if (!DataLinkActive()) {
        if (!fixed)
            Canvas.fillRect(cell, TColorToQColor(column->Color()));
        return;
    }
    try {
        TField* field = m_sourceModel->FieldAt(m_model->SourceColumn(Col));
        TDataSet::TRowScope scope(m_dataSet, Row);
        const QString text = field && scope.Valid() ? field->DisplayText() : QString();
        TGridFont font = column->Font();
        QFont qfont = column->PaintFont;
        if (!isEnabled())
            font.Color = clGrayText;
        TColor brush = column->Color();
        const bool highlight = IsHighlighted(Row, Col);
        bool rowHighlight = false;
        if (highlight && m_defaultDrawing && !fixed) {
            if (m_drawingStyle == gdsClassic)
                brush = IsDarkStyle() ? DarkStyleColor(m_highlightColor) : m_highlightColor;
            if (m_highlightTextColor != clNone)
                font.Color = m_highlightTextColor;
        } else if (m_fullRowSelectionColor != clNone && !fixed && field && Row == m_dataSet->CurrentRow()) {
            brush = DarkStyleColor(m_fullRowSelectionColor);
            rowHighlight = true;
        } else if (m_strippedRows > 1 && m_strippedRowShadowLumi > 0 && !fixed && field
                   && (Row + 1) % m_strippedRows == 0) {
            brush = StripeColor(brush, m_strippedRowShadowLumi);
        }
        if (OnGetCellParams && !fixed) {
            const TGridFont before = font;
            TColor background = brush;
            OnGetCellParams(this, field, font, background, highlight || rowHighlight);
            brush = background;
            if (font.Name != before.Name || font.Size != before.Size || font.Bold != before.Bold
                || font.Italic != before.Italic || font.Underline != before.Underline
                || font.StrikeOut != before.StrikeOut)
                qfont = font.ToQFont();
        }
        if (!fixed) {
            Canvas.fillRect(cell, TColorToQColor(brush));
            if (highlight && m_defaultDrawing && m_drawingStyle != gdsClassic) {
                const bool rowSelection = m_options.testFlag(dgMultiSelect) || m_options.testFlag(dgRowSelect);
                if (m_drawingStyle == gdsThemed) {
                    QStyleOptionViewItem opt;
                    opt.initFrom(this);
                    opt.rect = rowSelection ? cell.adjusted(-4, 0, 4, 0) : cell;
                    opt.state |= QStyle::State_Selected;
                    opt.showDecorationSelected = true;
                    Canvas.save();
                    Canvas.setClipRect(cell);
                    style()->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, &Canvas, this);
                    Canvas.restore();
                } else {
                    Canvas.fillRect(cell, TColorToQColor(ColorToRGB(clHighlight)));
                    const QRect inner = cell.adjusted(1, 1, -1, -1);
                    QLinearGradient g(inner.topLeft(), inner.bottomLeft());
                    g.setColorAt(0, TColorToQColor(m_gradientHighlightStartColor));
                    g.setColorAt(1, TColorToQColor(m_gradientHighlightEndColor));
                    Canvas.fillRect(inner, g);
                }
            }
        }
        if (m_defaultDrawing) {
            Canvas.setFont(qfont);
            Canvas.setPen(TColorToQColor(font.Color));
            DrawGridText(Canvas, cell.adjusted(1, 1, -1, -1), text, m_cellLayout,
                         MirrorAlignment(column->Alignment(), layoutDirection() == Qt::RightToLeft));
        }
        if (OnDrawColumnCell) {
            TGridDrawState drawState = 0;
            if (highlight)
                drawState |= gdSelected;
            if (fixed)
                drawState |= gdFixed;
            if (hasFocus() && Row == m_dataSet->CurrentRow() && Col == m_selectedIndex)
                drawState |= gdFocused;
            OnDrawColumnCell(this, Canvas, cell, Col, column, drawState);
        }
        if (m_defaultDrawing && !fixed && Row == m_dataSet->CurrentRow() && Col == m_selectedIndex
            && (hasFocus() || m_options.testFlag(dgAlwaysShowSelection)) && !m_options.testFlag(dgRowSelect)
            && state() != EditingState) {
            Canvas.save();
            QPen pen(TColorToQColor(font.Color), 1, Qt::DotLine);
            Canvas.setPen(pen);
            Canvas.setBrush(Qt::NoBrush);
            Canvas.drawRect(cell.adjusted(0, 0, -1, -1));
            Canvas.restore();
        }
    } catch (const std::exception& e) {
        ShowNotice(ExceptionMessage(e), QStringLiteral("Ошибка при отрисовке таблицы"), 5, nkError);
    }
}
