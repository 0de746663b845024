// The data grid's headers: the title row with lines that span columns, and the indicator column
// with the current record's arrow, the edit and insert marks and the dots of selected records.
// They paint and take the mouse; what it changes in the grid they report by signals.
#ifndef GRID_KMDBGRIDHEADER_H
#define GRID_KMDBGRIDHEADER_H

#include "grid/kmDBGridDraw.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <vector>

class TkmDBGrid;

class TkmTitleHeader : public QHeaderView
{
    Q_OBJECT
public:
    explicit TkmTitleHeader(TkmDBGrid* Grid);
    QSize sizeHint() const override;
    // Title lines of every column, computed again when the layout changes.
    void InvalidateLines() { m_linesValid = false; }
    const std::vector<std::vector<TTitleLine>>& Lines() const;
    // The height of the tallest column's title lines; 0 without any.
    int LinesHeight() const;
    // The sections follow the grid's columns: hidden with their column or while scrolled away
    // (from FixedCols to before LeftCol), as wide as the column, resizable while ColSizing is on.
    void SyncSections(int FixedCols, int LeftCol);

signals:
    // The user starts and ends dragging a column border.
    void columnSizingStarted();
    void columnSizingFinished();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    void paintLine(QPainter& p, int col, int line, const TTitleLine& l, int top, int bottom);

    TkmDBGrid* m_grid;
    mutable std::vector<std::vector<TTitleLine>> m_lines;
    mutable bool m_linesValid = false;
    int m_hot = -1;
    int m_pressed = -1;
    bool m_sizing = false;
};

// Dragging a row border sets the height of every row; a click selects the row.
class TkmIndicatorHeader : public QHeaderView
{
    Q_OBJECT
public:
    explicit TkmIndicatorHeader(TkmDBGrid* Grid);
    QSize sizeHint() const override;

signals:
    // The user has dragged a row border: the row whose height differs gives the new height.
    void rowSizingFinished();
    // A click on a row's indicator, passed on as a press at the left edge of the row's current
    // cell (Event in the coordinates of the grid's viewport).
    void rowPressed(QMouseEvent* Event);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    TkmDBGrid* m_grid;
    bool m_sizing = false;
};

// The indicator pictures, 6 by 11 pixels, drawn centred in Rect.
void DrawIndicatorImage(QPainter& Canvas, const QRect& Rect, int Image);

#endif // GRID_KMDBGRIDHEADER_H
