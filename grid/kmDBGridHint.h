// The data grid's cell hint: a tool-tip window with the whole text of the cell under the mouse
// when the cell is too small for it. It hides on its own after the grid's HintInterval; a cell
// shows it once until the mouse has been on another cell.
#ifndef GRID_KMDBGRIDHINT_H
#define GRID_KMDBGRIDHINT_H

#include <QLabel>

class QTimer;
class TkmDBGrid;
class TkmGridModel;

class TkmCellHint : public QLabel
{
    Q_OBJECT
public:
    TkmCellHint(TkmDBGrid* Grid, const TkmGridModel* Model);
    // The mouse is at Pos of the grid's viewport.
    void Consider(const QPoint& Pos);
    void HideHint();

private:
    TkmDBGrid* m_grid;
    const TkmGridModel* m_model;
    QTimer* m_timer;
    int m_col = -1;
    int m_row = -1;
};

#endif // GRID_KMDBGRIDHINT_H
