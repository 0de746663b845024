// How the data grid scrolls and moves over whole columns: the frozen columns (the first FixedCols)
// stay at the left, then come the scrollable ones from LeftCol on; the horizontal scroll bar
// counts the scrollable columns. A column takes part when it is visible and wider than 0.
// Computed from the columns; nothing is kept.
#ifndef GRID_KMDBGRIDSCROLL_H
#define GRID_KMDBGRIDSCROLL_H

class TkmDBGridColumns;

// The view's cursor moves, in the order of its own.
enum class TGridCursorMove { Up, Down, Left, Right, Home, End, PageUp, PageDown, Next, Previous };

class TkmColumnScroll
{
public:
    TkmColumnScroll(const TkmDBGridColumns& Columns, int FixedCols) : m_columns(Columns), m_fixedCols(FixedCols) {}

    // The first column taking part from From on, stepping by Step (1 or -1); -1 when none.
    int FirstShown(int From, int Step) const;
    // The first scrollable column taking part; past the last column when none.
    int FirstScrollable() const;
    // The right edge of column Col while LeftCol is the first scrollable column shown.
    int ColumnRight(int LeftCol, int Col) const;

    // The scroll bar of a view Width pixels wide: its maximum and the position of LeftCol.
    struct TRange
    {
        int Max = 0;
        int Pos = 0;
    };
    TRange ScrollRange(int LeftCol, int Width) const;
    // The LeftCol at scroll bar position Pos; -1 when there is none.
    int LeftColAt(int Pos) const;
    // The LeftCol that shows scrollable column Col in a view Width pixels wide, moving from LeftCol
    // as little as it can.
    int LeftColShowing(int LeftCol, int Col, int Width) const;

    // Where a cursor key takes the current cell Row, Col of a grid with Rows rows and Page rows to
    // a page: the frozen columns are kept out while there are any. Row may end past the last row.
    void MoveCursor(TGridCursorMove Move, bool Ctrl, int Rows, int Page, int& Row, int& Col) const;

private:
    bool Shown(int Col) const;

    const TkmDBGridColumns& m_columns;
    int m_fixedCols;
};

#endif // GRID_KMDBGRIDSCROLL_H
