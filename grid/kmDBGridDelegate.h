// The data grid's cell delegate: paints the data cells (frozen ones as fixed cells, highlight,
// full-row colour, stripes, the window's colour rules and its own drawing, the focus frame) and
// makes the in-place editors in the column's font and alignment.
#ifndef GRID_KMDBGRIDDELEGATE_H
#define GRID_KMDBGRIDDELEGATE_H

#include <QStyledItemDelegate>

class QPainter;
class TkmDBGrid;
class TkmGridModel;

class TkmGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    TkmGridDelegate(TkmDBGrid* Grid, const TkmGridModel* Model);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;

    // Paints the cell of dataset row Row and grid column Col into Rect.
    void PaintCell(QPainter& Canvas, const QRect& Rect, int Row, int Col) const;

private:
    // The cell shows as selected: a selected record, or the current cell (row) of a focused grid.
    bool Highlighted(int Row, int Col) const;

    TkmDBGrid* m_grid;
    const TkmGridModel* m_model;
};

#endif // GRID_KMDBGRIDDELEGATE_H
