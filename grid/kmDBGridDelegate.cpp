/*
 * Draws the data cells of the grid and makes their in-place editors. paint hands each cell to
 * PaintCell, which works in a fixed order: grid lines, text and colours, the OnGetCellParams
 * handler, background, text, the OnDrawColumnCell handler and last the focus frame. Highlighted
 * decides whether a cell counts as selected, and that answer steers the colours as well as the
 * state given to the handlers. Options and colours are read from the grid at each paint, while the
 * fonts come from the PaintFont cached in the column, so that cache must be filled before
 * painting.
 */
#include "grid/kmDBGridDelegate.h"

#include "core/Exception.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridModel.h"
#include "gui/kmGraphicsDraw.h"
#include "services/NoticeHook.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>

namespace {

// Swaps left and right for a right-to-left layout; centred text stays centred.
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
    // Two pixels are kept free on each side. With the pixel PaintCell has already taken off,
    // left-aligned text starts three pixels inside the cell.
    const QRect r = Rect.adjusted(2, 0, -2, 0);
    if (r.width() <= 0)
        return;
    // With a font 16 pixels high, Rect must be at least 32 high to wrap. PaintCell takes one pixel
    // off the top and bottom, so the cell itself needs 34; below that the text stays on one line.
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

TkmGridDelegate::TkmGridDelegate(TkmDBGrid* Grid, const TkmGridModel* Model)
    : QStyledItemDelegate(Grid)
    , m_grid(Grid)
    , m_model(Model)
{
}

void TkmGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The selection and focus flags in option are not used; PaintCell works both out from the grid
    // and its dataset.
    PaintCell(*painter, option.rect, index.row(), index.column());
}

QWidget* TkmGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const
{
    if (index.column() < m_grid->Columns().Count() && !m_grid->Columns()[index.column()]->PickList.isEmpty()) {
        // A column with a pick list edits in a combo box that still takes a typed value.
        auto* combo = new QComboBox(parent);
        combo->setEditable(true);
        combo->addItems(m_grid->Columns()[index.column()]->PickList);
        combo->setFrame(false);
        return combo;
    }
    // The base class picks the editor by the type of the value, so only a line edit gets the
    // alignment and loses its frame below; other editors just take the column's font.
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (editor && index.column() < m_grid->Columns().Count()) {
        const TkmColumn* column = m_grid->Columns()[index.column()];
        editor->setFont(column->PaintFont);
        if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
            const TAlignment a = column->Alignment();
            edit->setAlignment((a == taRightJustify ? Qt::AlignRight : a == taCenter ? Qt::AlignHCenter : Qt::AlignLeft)
                               | Qt::AlignVCenter);
            edit->setFrame(false);
        }
    }
    return editor;
}

void TkmGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    // The value has to be loaded first, since the selection made below can only cover text that is
    // already in the editor.
    QStyledItemDelegate::setEditorData(editor, index);
    // As in a line edit, the value is selected so that the key that opened the editor replaces it.
    if (auto* combo = qobject_cast<QComboBox*>(editor); combo && combo->lineEdit())
        combo->lineEdit()->selectAll();
}

bool TkmGridDelegate::Highlighted(int Row, int Col) const
{
    // Marked records show as selected whether or not the grid has the focus, so this test comes
    // before the ones on the current row and focus.
    if (m_grid->Options().testFlag(dgMultiSelect) && m_grid->SelectedRows().RowSelected(Row))
        return true;
    if (!m_grid->DataLinkActive() || Row != m_grid->DataSet()->CurrentRow())
        return false;
    const QWidget* focus = QApplication::focusWidget();
    // While a cell is being edited the focus is in the editor, a child of the grid. Without the
    // ancestor test the highlight would go out as soon as editing began.
    const bool focused = m_grid->hasFocus() || (focus && m_grid->isAncestorOf(focus));
    if (!focused && !m_grid->Options().testFlag(dgAlwaysShowSelection))
        return false;
    if (m_grid->Options().testFlag(dgRowSelect))
        return true;
    return Col == m_grid->SelectedIndex();
}

void TkmGridDelegate::PaintCell(QPainter& Canvas, const QRect& Rect, int Row, int Col) const
{
    if (Col < 0 || Col >= m_grid->Columns().Count())
        return;
    TkmColumn* column = m_grid->Columns()[Col];
    const bool fixed = m_grid->IsFrozen(Col);
    const bool vLines = m_grid->LinesV();
    const bool hLines = m_grid->LinesH();
    const int lw = m_grid->GridLineWidth();
    QRect cell = Rect;
    // A frozen cell gets its background here, which is why the later fills, colour rules and
    // stripes skip it. The text area gives up the line width, or one pixel where lines are off.
    if (fixed) {
        m_grid->DrawFixedBackground(Canvas, Rect, m_grid->FixedColor(), false, false, false, vLines, hLines);
        cell.adjust(0, 0, -(vLines ? lw : 1), -(hLines ? lw : 1));
    } else {
        const QColor line = m_grid->DataLineColor();
        // QRect::right() is the last pixel inside the rectangle. For a cell from 0 with width 100
        // and a line of 1, the line is drawn at 99 and the cell ends at 98. The bottom line works
        // the same way.
        if (vLines && lw > 0) {
            Canvas.fillRect(QRect(Rect.right() - lw + 1, Rect.top(), lw, Rect.height()), line);
            cell.setRight(Rect.right() - lw);
        }
        if (hLines && lw > 0) {
            Canvas.fillRect(QRect(Rect.left(), Rect.bottom() - lw + 1, Rect.width(), lw), line);
            cell.setBottom(Rect.bottom() - lw);
        }
    }
    // Without an active dataset there is no row to read, so the cell gets its plain column colour
    // and neither handler runs.
    if (!m_grid->DataLinkActive()) {
        if (!fixed)
            Canvas.fillRect(cell, TColorToQColor(column->Color()));
        return;
    }
    // Field text and the handlers may throw, and an exception must not travel through Qt's event
    // handling. It ends in a notice, and the rest of this cell stays unpainted.
    try {
        TField* field = m_model->Field(Col);
        // The scope lasts to the end of the try block, so both handlers below run while it is in
        // force. An invalid scope gives an empty text, not an error.
        TDataSet::TRowScope scope(m_grid->DataSet(), Row);
        const QString text = field && scope.Valid() ? field->DisplayText() : QString();
        TGridFont font = column->Font();
        QFont qfont = column->PaintFont;
        // Grey is only the starting colour: HighlightTextColor or OnGetCellParams can still
        // replace it.
        if (!m_grid->isEnabled())
            font.Color = clGrayText;
        TColor brush = column->Color();
        const bool highlight = Highlighted(Row, Col);
        bool rowHighlight = false;
        // The first branch that applies wins: highlight, then the colour of the current row, then
        // the stripe. A highlighted cell is therefore never striped under default drawing. In the
        // themed and gradient styles the brush stays as it is, because the highlight is painted
        // over it later.
        if (highlight && m_grid->DefaultDrawing() && !fixed) {
            if (m_grid->DrawingStyle() == gdsClassic)
                brush = IsDarkStyle() ? DarkStyleColor(m_grid->HighlightColor()) : m_grid->HighlightColor();
            if (m_grid->HighlightTextColor() != clNone)
                font.Color = m_grid->HighlightTextColor();
        } else if (m_grid->FullRowSelectionColor() != clNone && !fixed && field
                   && Row == m_grid->DataSet()->CurrentRow()) {
            brush = DarkStyleColor(m_grid->FullRowSelectionColor());
            rowHighlight = true;
        } else if (m_grid->StrippedRows() > 1 && m_grid->StrippedRowShadowLumi() > 0 && !fixed && field
                   && (Row + 1) % m_grid->StrippedRows() == 0) {
            // With StrippedRows at 2, rows 1, 3, 5 and so on are shaded, counting from 0. The test
            // for more than 1 also keeps the remainder from dividing by zero.
            brush = StripeColor(brush, m_grid->StrippedRowShadowLumi());
        }
        if (m_grid->OnGetCellParams && !fixed) {
            const TGridFont before = font;
            TColor background = brush;
            m_grid->OnGetCellParams(m_grid, field, font, background, highlight || rowHighlight);
            brush = background;
            // The handler may change the font in place. A new QFont is built only when its face,
            // size or style differs; a change of colour alone keeps the cached one, as the colour
            // is applied through the pen.
            if (font.Name != before.Name || font.Size != before.Size || font.Bold != before.Bold
                || font.Italic != before.Italic || font.Underline != before.Underline
                || font.StrikeOut != before.StrikeOut)
                qfont = font.ToQFont();
        }
        if (!fixed) {
            Canvas.fillRect(cell, TColorToQColor(brush));
            if (highlight && m_grid->DefaultDrawing() && m_grid->DrawingStyle() != gdsClassic) {
                const bool rowSelection =
                    m_grid->Options().testFlag(dgMultiSelect) || m_grid->Options().testFlag(dgRowSelect);
                if (m_grid->DrawingStyle() == gdsThemed) {
                    QStyleOptionViewItem opt;
                    opt.initFrom(m_grid);
                    // For a row selection the panel is made four pixels wider on each side and
                    // clipped to the cell, so its side edges fall outside and neighbouring cells
                    // look like one band.
                    opt.rect = rowSelection ? cell.adjusted(-4, 0, 4, 0) : cell;
                    opt.state |= QStyle::State_Selected;
                    opt.showDecorationSelected = true;
                    Canvas.save();
                    Canvas.setClipRect(cell);
                    m_grid->style()->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, &Canvas, m_grid);
                    Canvas.restore();
                } else {
                    // This fill remains visible as a one-pixel border around the gradient, which
                    // covers only the inner rectangle.
                    Canvas.fillRect(cell, TColorToQColor(ColorToRGB(clHighlight)));
                    const QRect inner = cell.adjusted(1, 1, -1, -1);
                    QLinearGradient g(inner.topLeft(), inner.bottomLeft());
                    g.setColorAt(0, TColorToQColor(m_grid->GradientHighlightStartColor()));
                    g.setColorAt(1, TColorToQColor(m_grid->GradientHighlightEndColor()));
                    Canvas.fillRect(inner, g);
                }
            }
        }
        if (m_grid->DefaultDrawing()) {
            Canvas.setFont(qfont);
            // A colour rule never leaves the text in the colour of its cell.
            const QColor pen = TColorToQColor(font.Color);
            const bool styledHighlight = highlight && m_grid->DrawingStyle() != gdsClassic;
            // Themed and gradient highlights have no single background colour, so the system
            // highlight colour stands in for them when the text is checked for contrast. Frozen
            // cells skip the check, since brush is not what was painted behind their text.
            const QColor back = TColorToQColor(styledHighlight ? ColorToRGB(clHighlight) : brush);
            Canvas.setPen(fixed ? pen : ReadableTextColor(pen, back));
            DrawGridText(Canvas, cell.adjusted(1, 1, -1, -1), text, m_grid->CellLayout(),
                         MirrorAlignment(column->Alignment(), m_grid->layoutDirection() == Qt::RightToLeft));
        }
        // The handler runs after the default text and so draws over it. With DefaultDrawing off it
        // finds only the background and must draw the text itself.
        if (m_grid->OnDrawColumnCell) {
            TGridDrawState drawState = 0;
            if (highlight)
                drawState |= gdSelected;
            if (fixed)
                drawState |= gdFixed;
            if (m_grid->hasFocus() && Row == m_grid->DataSet()->CurrentRow() && Col == m_grid->SelectedIndex())
                drawState |= gdFocused;
            m_grid->OnDrawColumnCell(m_grid, Canvas, cell, Col, column, drawState);
        }
        // The frame comes last so that the handler's drawing cannot cover it. It marks a single
        // cell, so it is left out in row selection and while an editor is open.
        if (m_grid->DefaultDrawing() && !fixed && Row == m_grid->DataSet()->CurrentRow()
            && Col == m_grid->SelectedIndex()
            && (m_grid->hasFocus() || m_grid->Options().testFlag(dgAlwaysShowSelection))
            && !m_grid->Options().testFlag(dgRowSelect) && !m_grid->IsEditing()) {
            Canvas.save();
            QPen pen(TColorToQColor(font.Color), 1, Qt::DotLine);
            Canvas.setPen(pen);
            Canvas.setBrush(Qt::NoBrush);
            // A one-pixel pen draws the right and bottom edges just outside the given size, so the
            // rectangle is made one pixel smaller to stay in the cell.
            Canvas.drawRect(cell.adjusted(0, 0, -1, -1));
            Canvas.restore();
        }
    } catch (const std::exception& e) {
        ShowNotice(ExceptionMessage(e), QStringLiteral("Ошибка при отрисовке таблицы"), 5, nkError);
    }
}
