/*
 * Decides from a mouse position whether a cell's text fits its rectangle and, if not, opens a
 * label with the whole text over the cell. Consider hides the previous hint on reaching another
 * cell, reads and measures the text, then starts the single-shot timer that hides the hint again.
 * The last cell measured is remembered, so moving within it does not reopen the hint.
 */
#include "grid/kmDBGridHint.h"

#include "grid/kmDBGrid.h"
#include "grid/kmDBGridModel.h"
#include "gui/kmGraphics.h"

#include <QFontMetrics>
#include <QTimer>
#include <algorithm>

TkmCellHint::TkmCellHint(TkmDBGrid* Grid, const TkmGridModel* Model)
    : QLabel(Grid, Qt::ToolTip | Qt::FramelessWindowHint)
    , m_grid(Grid)
    , m_model(Model)
    , m_timer(new QTimer(this))
{
    setWordWrap(true);
    setMargin(2);
    setAutoFillBackground(true);
    setForegroundRole(QPalette::ToolTipText);
    setBackgroundRole(QPalette::ToolTipBase);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &TkmCellHint::HideHint);
}

void TkmCellHint::HideHint()
{
    if (isVisible())
        hide();
    m_timer->stop();
}

void TkmCellHint::Consider(const QPoint& Pos)
{
    if (!m_grid->HintCells() || !m_grid->DataLinkActive())
        return;
    const QModelIndex index = m_grid->indexAt(Pos);
    if (!index.isValid() || (index.row() == m_row && index.column() == m_col))
        return;
    HideHint();
    try {
        const QRect rect = m_grid->visualRect(index);
        const TkmColumn* column = m_grid->Columns()[index.column()];
        const TField* field = m_model->Field(index.column());
        QString text;
        if (field) {
            // The text is read inside the row scope; with no field or no valid scope it stays
            // empty.
            TDataSet::TRowScope scope(m_grid->DataSet(), index.row());
            if (scope.Valid())
                text = field->DisplayText();
        }
        const QFontMetrics fm(column->PaintFont);
        const int lineHeight = fm.boundingRect(QStringLiteral("Hg")).height();
        // A cell 100 wide offers 95 to a single line. A text of 120 fails this test, but may still
        // fit when wrapped, if the cell is at least two lines high.
        bool fits = fm.horizontalAdvance(text) <= rect.width() - 5 && lineHeight <= rect.height();
        if (!fits && rect.height() >= 2 * lineHeight) {
            QRect measured;
            CalcTextRect(column->PaintFont, text, rect.width() - 5, measured);
            fits = measured.height() <= rect.height() - 2 && measured.width() <= rect.width() - 2;
        }
        if (!fits) {
            const int maxWidth = std::max(2 * rect.width(), 500);
            setFont(column->PaintFont);
            setText(text);
            // The height is practically unlimited, so only maxWidth makes the text wrap. The 6
            // extra pixels cover the label's margin of 2 on each side.
            const QRect need = fm.boundingRect(QRect(0, 0, maxWidth, 1 << 20), Qt::TextWordWrap, text);
            resize(std::min(maxWidth, need.width() + 6), need.height() + 6);
            move(m_grid->viewport()->mapToGlobal(rect.topLeft()));
            show();
            m_timer->start(m_grid->HintInterval());
        }
        // Remembered even when the text fits, but not after an exception, so a failed cell is
        // tried again on the next move.
        m_row = index.row();
        m_col = index.column();
    } catch (...) {
        // A hint is a courtesy: its failure changes nothing.
    }
}
