/*
 * Paints the grid's title row and indicator column and turns mouse presses on them into resizing,
 * title clicks and row selection. Title lines are computed on demand and cached; painting and the
 * height calculation read the same cache, so it must be invalidated when captions, widths or
 * visibility change. SyncSections copies the columns' visibility, width and resize mode into the
 * header's sections, and painting then relies on the section positions. A press records what it
 * began, a resize or a title click, and the release settles it and reports the outcome.
 */
#include "grid/kmDBGridHeader.h"

#include "grid/kmDBGrid.h"

#include <QPaintEvent>
#include <QPainter>
#include <QSet>
#include <algorithm>
#include <climits>
#include <cstdlib>

// ---- TkmTitleHeader ---------------------------------------------------------------------------

TkmTitleHeader::TkmTitleHeader(TkmDBGrid* Grid)
    : QHeaderView(Qt::Horizontal, Grid)
    , m_grid(Grid)
{
    // Zero leaves narrow columns to the grid; otherwise the style's own minimum would limit how
    // far a border can be dragged.
    setMinimumSectionSize(0);
    // Presses are judged in this class's own mouse handlers, so the base class's click handling
    // stays off.
    setSectionsClickable(false);
    setHighlightSections(false);
    // Hot tracking needs move events while no button is held.
    setMouseTracking(true);
    setDefaultAlignment(Qt::AlignCenter);
}

QSize TkmTitleHeader::sizeHint() const
{
    QSize s = QHeaderView::sizeHint();
    s.setHeight(m_grid->TitleHeight());
    return s;
}

// Rebuilds the cache only after InvalidateLines. The outer index is the column's collection index:
// a column without title lines keeps an empty entry, so the positions still match the sections.
// The returned reference holds until the next rebuild.
const std::vector<std::vector<TTitleLine>>& TkmTitleHeader::Lines() const
{
    if (!m_linesValid) {
        m_lines.clear();
        for (int c = 0; c < m_grid->Columns().Count(); ++c)
            m_lines.push_back(CalcTitleLines(*m_grid, c));
        m_linesValid = true;
    }
    return m_lines;
}

// Grid lines count only between title lines, so n lines have n - 1 gaps. With LinesH on and a line
// width of 1, a column with two lines of 17 needs 17 + 1 + 17 = 35, a neighbour with one line
// needs 17, and the result is 35.
int TkmTitleHeader::LinesHeight() const
{
    const int between = m_grid->LinesH() ? m_grid->GridLineWidth() : 0;
    int height = 0;
    for (const auto& colLines : Lines()) {
        int h = 0;
        for (size_t l = 0; l < colLines.size(); ++l)
            h += colLines[l].Height + (l > 0 ? between : 0);
        height = std::max(height, h);
    }
    return height;
}

// Horizontal scrolling is done by hiding sections. With FixedCols 1 and LeftCol 3, sections 1 and
// 2 are hidden, so section 3 stands directly after the fixed section 0.
void TkmTitleHeader::SyncSections(int FixedCols, int LeftCol)
{
    const TkmDBGridColumns& columns = m_grid->Columns();
    // The sections come from the model and can differ in number from the collection, so only
    // indexes present in both are touched.
    const int count = std::min(columns.Count(), this->count());
    for (int i = 0; i < count; ++i) {
        const TkmColumn* c = columns[i];
        const bool hidden = !c->Visible() || (i >= FixedCols && i < LeftCol);
        // Each setter runs only on a difference, so a repeated sync with nothing changed leaves
        // the header untouched.
        if (isSectionHidden(i) != hidden)
            setSectionHidden(i, hidden);
        // A hidden section reports size 0, so the width is compared only for shown ones, after
        // visibility has been settled. A negative column width counts as 0.
        if (!hidden && sectionSize(i) != std::max(0, c->Width()))
            resizeSection(i, std::max(0, c->Width()));
        const QHeaderView::ResizeMode mode = m_grid->ColSizing() ? QHeaderView::Interactive : QHeaderView::Fixed;
        if (sectionResizeMode(i) != mode)
            setSectionResizeMode(i, mode);
    }
    // The scrolled columns are already hidden; a pixel offset on top of that would shift the
    // titles a second time.
    setOffset(0);
}

void TkmTitleHeader::paintEvent(QPaintEvent* e)
{
    QPainter p(viewport());
    p.setClipRect(e->rect());
    const auto& lines = Lines();
    const int lineW = m_grid->GridLineWidth();
    const bool rowLines = m_grid->LinesH();
    // A spanning line is drawn once, from the first of its columns that is shown.
    QSet<qint64> drawn;
    const int count = std::min<int>(int(lines.size()), this->count());
    int right = 0;
    for (int c = 0; c < count; ++c) {
        if (isSectionHidden(c))
            continue;
        const int x = sectionViewportPosition(c);
        right = std::max(right, x + sectionSize(c));
        if (x > width() || x + sectionSize(c) < 0)
            continue;
        int top = 0;
        const auto& colLines = lines[size_t(c)];
        for (size_t l = 0; l < colLines.size(); ++l) {
            const TTitleLine& line = colLines[l];
            const bool last = l + 1 == colLines.size();
            const int h = line.Height + (rowLines && !last ? lineW : 0);
            // The last line takes all the height that is left, so in a header 52 high a column
            // with a single line of 17 is painted 52 high and reaches the data cells.
            const int bottom = last ? height() : top + h;
            int first = line.First;
            while (first < line.Last && isSectionHidden(first))
                ++first;
            // The key holds the line's level in the upper 32 bits and its first shown column in
            // the lower ones. Columns 2 to 4 under one spanning line all arrive at first = 2, so
            // the second and third find the key and only move on to their next line.
            const qint64 key = (qint64(l) << 32) | quint32(first);
            if (!drawn.contains(key)) {
                drawn.insert(key);
                paintLine(p, c, int(l), line, top, bottom);
            }
            top = bottom;
        }
    }
    // Beyond the last title: the grid's colour.
    if (right < width())
        p.fillRect(QRect(right, 0, width() - right, height()), TColorToQColor(m_grid->Color()));
}

// Paints one title line over all the shown columns it spans. The last line takes colour, font and
// alignment from column col; the lines above it can belong to several columns and therefore use
// the grid's fixed colour and title font, centred.
void TkmTitleHeader::paintLine(QPainter& p, int col, int line, const TTitleLine& l, int top, int bottom)
{
    const auto& lines = Lines();
    const bool last = line + 1 == int(lines[size_t(col)].size());
    int left = INT_MAX;
    int right = INT_MIN;
    for (int k = l.First; k <= l.Last; ++k) {
        if (isSectionHidden(k))
            continue;
        const int x = sectionViewportPosition(k);
        left = std::min(left, x);
        right = std::max(right, x + sectionSize(k));
    }
    // No column of the span is shown, so left and right still hold their start values and give no
    // usable rectangle.
    if (left == INT_MAX)
        return;
    if (l.First != l.Last) {
        // A spanning line keeps the width of all its columns when some are scrolled beyond the right.
        right = std::max(right, left + l.Width);
    }
    const QRect rect(left, top, right - left, bottom - top);
    const TkmColumn* column = m_grid->Columns()[col];
    // Hot and pressed looks are limited to the last line, because a title click concerns a single
    // column.
    const bool hot = last && col == m_hot && m_grid->Options().testFlag(dgTitleHotTrack);
    const bool pressed = last && col == m_pressed;
    const TColor color = last ? column->Title().Color() : m_grid->FixedColor();
    m_grid->DrawFixedBackground(p, rect, color, true, hot, pressed, m_grid->LinesV(), m_grid->LinesH() || last);
    const TGridFont font = last ? column->Title().Font() : m_grid->TitleFont();
    p.setFont(last ? column->PaintTitleFont : m_grid->TitleFont().ToQFont());
    p.setPen(TColorToQColor(font.Color));
    const int align = last ? int(column->Title().Alignment()) : int(taCenter);
    QRect textRect = rect.adjusted(1, 1, -1, -1);
    // The text is kept inside the header's shown width. A span from 100 to 500 in a header 300
    // wide centres its text between 101 and 299 instead of around the unseen middle.
    textRect.setRight(std::min(textRect.right(), width() - 1));
    DrawCellText(p, textRect, l.Text, int(m_grid->TitleLayout()), false, align);
}

void TkmTitleHeader::mousePressEvent(QMouseEvent* e)
{
    const int pos = int(e->position().x());
    const int section = logicalIndexAt(pos);
    // Near a section border the header resizes; elsewhere a press is a possible title click.
    const bool nearBorder = section >= 0
                            && (std::abs(pos - sectionViewportPosition(section)) <= 3
                                || std::abs(pos - (sectionViewportPosition(section) + sectionSize(section))) <= 3);
    // The start is signalled before the base class sees the press, so listeners hear of it before
    // a width changes.
    m_sizing = nearBorder && m_grid->ColSizing();
    if (m_sizing)
        emit columnSizingStarted();
    // A press near a border never becomes a title click, even while ColSizing is off.
    m_pressed = !nearBorder && e->button() == Qt::LeftButton && m_grid->Options().testFlag(dgTitleClick) ? section : -1;
    viewport()->update();
    QHeaderView::mousePressEvent(e);
}

void TkmTitleHeader::mouseMoveEvent(QMouseEvent* e)
{
    const int section = logicalIndexAt(int(e->position().x()));
    // Repaints only when the mouse enters another section, not on every move.
    if (section != m_hot) {
        m_hot = section;
        viewport()->update();
    }
    QHeaderView::mouseMoveEvent(e);
}

void TkmTitleHeader::mouseReleaseEvent(QMouseEvent* e)
{
    const int section = logicalIndexAt(int(e->position().x()));
    // The press state is copied and cleared first, so a handler called below that leads to further
    // mouse events finds no press pending.
    const int pressed = m_pressed;
    const bool sizing = m_sizing;
    m_pressed = -1;
    m_sizing = false;
    QHeaderView::mouseReleaseEvent(e);
    viewport()->update();
    // The base class has already ended its drag here, so listeners read the final widths. A title
    // click counts only when the button goes up over the section it went down on; moving off first
    // cancels it. The last test covers a section with no column in the collection.
    if (sizing)
        emit columnSizingFinished();
    else if (pressed >= 0 && pressed == section && m_grid->OnTitleClick && section < m_grid->Columns().Count())
        m_grid->OnTitleClick(m_grid->Columns()[section]);
}

void TkmTitleHeader::leaveEvent(QEvent* e)
{
    // No move event reports that the mouse has left, so the highlight is dropped here.
    m_hot = -1;
    viewport()->update();
    QHeaderView::leaveEvent(e);
}

// ---- TkmIndicatorHeader -----------------------------------------------------------------------

TkmIndicatorHeader::TkmIndicatorHeader(TkmDBGrid* Grid)
    : QHeaderView(Qt::Vertical, Grid)
    , m_grid(Grid)
{
    setMinimumSectionSize(1);
    setSectionsClickable(false);
    setHighlightSections(false);
}

QSize TkmIndicatorHeader::sizeHint() const
{
    // With vertical lines of width 1 the column is 12 wide: 11 for the picture area and 1 for the
    // line.
    return QSize(11 + (m_grid->LinesV() ? m_grid->GridLineWidth() : 0), m_grid->DefaultRowHeight());
}

void TkmIndicatorHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    m_grid->DrawFixedBackground(*painter, rect, m_grid->FixedColor(), false, false, false, m_grid->LinesV(),
                                m_grid->LinesH());
    // A negative image number means the row has only the background.
    const int image = m_grid->IndicatorImage(logicalIndex);
    if (image >= 0) {
        QRect r = rect;
        // The vertical grid line is left out of the picture's area, so the picture is centred in
        // what remains.
        r.setRight(r.right() - (m_grid->LinesV() ? m_grid->GridLineWidth() : 1));
        DrawIndicatorImage(*painter, r, image);
    }
}

void TkmIndicatorHeader::mousePressEvent(QMouseEvent* e)
{
    const int pos = int(e->position().y());
    const int row = logicalIndexAt(pos);
    // Only the lower border of the row counts. For a row at 40 with height 20, presses at 58 and
    // 59 start a drag.
    const bool nearBorder = row >= 0
                            && std::abs(pos - (sectionViewportPosition(row) + sectionSize(row))) <= 2;
    // The base class gets the press only for a drag; other presses are handled here or do nothing.
    if (nearBorder && m_grid->RowSizing() && m_grid->IndicatorOffset() > 0) {
        m_sizing = true;
        QHeaderView::mousePressEvent(e);
        return;
    }
    // A click on the indicator selects the row.
    if (row >= 0 && !nearBorder && e->button() == Qt::LeftButton) {
        // Without a selected column SelectedIndex may be negative; column 0 then serves as the
        // target.
        const QModelIndex target = m_grid->model()->index(row, std::max(0, m_grid->SelectedIndex()));
        if (target.isValid()) {
            if (m_grid->focusPolicy() != Qt::NoFocus)
                m_grid->setFocus(Qt::MouseFocusReason);
            // The position is translated from the header to the grid's viewport: x = 1 and the
            // middle of the row. The event lives on the stack, so receivers must use it during the
            // signal and a queued connection would not do.
            QMouseEvent forwarded(e->type(), QPointF(1, m_grid->visualRect(target).center().y()),
                                  e->globalPosition(), e->button(), e->buttons(), e->modifiers());
            emit rowPressed(&forwarded);
        }
    }
}

void TkmIndicatorHeader::mouseReleaseEvent(QMouseEvent* e)
{
    QHeaderView::mouseReleaseEvent(e);
    // Signalled after the base class has finished the drag, when the row's new height is in place.
    if (m_sizing) {
        m_sizing = false;
        emit rowSizingFinished();
    }
}

// ---- Indicator pictures -----------------------------------------------------------------------

void DrawIndicatorImage(QPainter& Canvas, const QRect& Rect, int Image)
{
    const int w = 6;
    const int h = 11;
    // In a rectangle 11 wide and 20 high at the origin this gives x = 2 and y = 4. At least one
    // pixel stays free on the left however narrow the rectangle is.
    const int x = Rect.left() + std::max(1, (Rect.width() - w) / 2);
    const int y = Rect.top() + (Rect.height() - h) / 2;
    // The cases below change pen and brush; the restore at the end gives the caller's painter back
    // as it was.
    Canvas.save();
    Canvas.setRenderHint(QPainter::Antialiasing, false);
    Canvas.setPen(Qt::NoPen);
    Canvas.setBrush(QColor(Qt::black));
    // A filled triangle pointing right, drawn without an outline because the pen is off.
    auto arrow = [&] {
        const QPoint pts[3] = {QPoint(x + 1, y + 1), QPoint(x + 5, y + 5), QPoint(x + 1, y + 9)};
        Canvas.drawPolygon(pts, 3);
    };
    auto dot = [&](int cx) { Canvas.drawEllipse(QPoint(cx, y + 5), 2, 2); };
    switch (Image) {
    case 0:
        arrow();
        break;
    case 1: {
        // A pencil: a slanted bar with its point down.
        Canvas.setPen(QPen(Qt::black, 1));
        Canvas.drawLine(x + 1, y + 10, x + 5, y + 1);
        Canvas.drawLine(x + 2, y + 10, x + 6, y + 1);
        break;
    }
    // Four strokes crossing at one point form a star.
    case 2:
        Canvas.setPen(QPen(Qt::black, 1));
        Canvas.drawLine(x + 3, y + 2, x + 3, y + 8);
        Canvas.drawLine(x, y + 5, x + 6, y + 5);
        Canvas.drawLine(x + 1, y + 3, x + 5, y + 7);
        Canvas.drawLine(x + 1, y + 7, x + 5, y + 3);
        break;
    case 3:
        dot(x + 3);
        break;
    // The arrow with a small dot at its tip, so one picture shows both marks.
    case 4:
        arrow();
        Canvas.setBrush(QColor(Qt::black));
        Canvas.drawEllipse(QPoint(x + 6, y + 5), 1, 1);
        break;
    // Other numbers draw nothing.
    default:
        break;
    }
    Canvas.restore();
}
