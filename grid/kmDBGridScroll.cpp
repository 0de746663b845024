#include "grid/kmDBGridScroll.h"

#include "grid/kmDBGridColumns.h"

#include <algorithm>
#include <vector>

bool TkmColumnScroll::Shown(int Col) const
{
    return m_columns[Col]->Visible() && m_columns[Col]->Width() > 0;
}

int TkmColumnScroll::FirstShown(int From, int Step) const
{
    for (int i = From; i >= 0 && i < m_columns.Count(); i += Step)
        if (Shown(i))
            return i;
    return -1;
}

int TkmColumnScroll::FirstScrollable() const
{
    for (int i = m_fixedCols;; ++i)
        if (i >= m_columns.Count() || Shown(i))
            return i;
}

int TkmColumnScroll::ColumnRight(int LeftCol, int Col) const
{
    int x = 0;
    for (int i = 0; i < m_fixedCols && i < m_columns.Count(); ++i)
        if (m_columns[i]->Visible())
            x += std::max(0, m_columns[i]->Width());
    for (int i = std::max(LeftCol, m_fixedCols); i <= Col && i < m_columns.Count(); ++i)
        if (m_columns[i]->Visible())
            x += std::max(0, m_columns[i]->Width());
    return x;
}

TkmColumnScroll::TRange TkmColumnScroll::ScrollRange(int LeftCol, int Width) const
{
    // The scrollable columns that can be shown; the scroll bar counts them.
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
    const int room = Width - frozen;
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
    while (pos < int(cols.size()) && cols[size_t(pos)] < LeftCol)
        ++pos;
    return {maxPos, std::min(pos, maxPos)};
}

int TkmColumnScroll::LeftColAt(int Pos) const
{
    std::vector<int> cols;
    for (int i = m_fixedCols; i < m_columns.Count(); ++i)
        if (Shown(i))
            cols.push_back(i);
    return Pos >= 0 && Pos < int(cols.size()) ? cols[size_t(Pos)] : -1;
}

int TkmColumnScroll::LeftColShowing(int LeftCol, int Col, int Width) const
{
    if (Col < LeftCol)
        return Col;
    int left = LeftCol;
    while (left < Col) {
        if (ColumnRight(left, Col) <= Width)
            break;
        const int next = FirstShown(left + 1, 1);
        if (next < 0 || next > Col)
            break;
        left = next;
    }
    return left;
}

void TkmColumnScroll::MoveCursor(TGridCursorMove Move, bool Ctrl, int Rows, int Page, int& Row, int& Col) const
{
    const int firstScrollable = std::max(0, FirstShown(m_fixedCols, 1));
    auto next = [&](int from, int step) { return FirstShown(from + step, step); };
    switch (Move) {
    case TGridCursorMove::Up:
        --Row;
        break;
    case TGridCursorMove::Down:
        ++Row;
        break;
    case TGridCursorMove::PageUp:
        Row -= Page;
        break;
    case TGridCursorMove::PageDown:
        Row += Page;
        break;
    case TGridCursorMove::Home:
        if (Ctrl)
            Row = 0;
        else
            Col = m_fixedCols > 0 ? firstScrollable : std::max(0, FirstShown(0, 1));
        break;
    case TGridCursorMove::End:
        if (Ctrl)
            Row = Rows - 1;
        else
            Col = std::max(0, FirstShown(m_columns.Count() - 1, -1));
        break;
    case TGridCursorMove::Left: {
        const int c = next(Col, -1);
        if (c >= 0 && !(m_fixedCols > 0 && c < firstScrollable))
            Col = c;
        break;
    }
    case TGridCursorMove::Right: {
        const int c = next(Col, 1);
        if (c >= 0)
            Col = c;
        break;
    }
    case TGridCursorMove::Next: {
        // Tab: the next column, then the first of the next row; frozen columns are skipped.
        int c = next(Col, 1);
        if (c < 0 && Row < Rows - 1) {
            ++Row;
            c = firstScrollable;
        }
        if (c >= 0)
            Col = std::max(c, m_fixedCols > 0 ? firstScrollable : c);
        break;
    }
    case TGridCursorMove::Previous: {
        int c = next(Col, -1);
        if ((c < 0 || (m_fixedCols > 0 && c < firstScrollable)) && Row > 0) {
            --Row;
            c = FirstShown(m_columns.Count() - 1, -1);
        }
        if (c >= 0 && !(m_fixedCols > 0 && c < firstScrollable))
            Col = c;
        break;
    }
    }
}
