#include "grid/kmDBGridSelection.h"

#include "core/Exception.h"
#include "grid/kmDBGrid.h"

#include <QHeaderView>
#include <algorithm>
#include <utility>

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

void TBookmarkList::repaint() const
{
    m_grid->viewport()->update();
    m_grid->verticalHeader()->viewport()->update();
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
    repaint();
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

void TBookmarkList::SelectAll()
{
    const TDataSet* ds = m_grid->DataSet();
    if (!ds)
        return;
    for (int row = 0; row < ds->RowCount(); ++row) {
        const TBookmark b = ds->RowBookmark(row);
        if (!m_slots.contains(b.Slot)) {
            m_items.push_back(b);
            m_slots.insert(b.Slot, b.Generation);
        }
    }
    m_tidy = false;
    repaint();
}

void TBookmarkList::SelectByClick(int Row, Qt::KeyboardModifiers Modifiers)
{
    const TDataSet* ds = m_grid->DataSet();
    if (!ds)
        return;
    const int current = ds->CurrentRow();
    if (Modifiers & Qt::ControlModifier) {
        SetRowSelected(Row, !RowSelected(Row));
    } else if (Modifiers & Qt::ShiftModifier) {
        const int from = std::min(current, Row);
        const int to = std::max(current, Row);
        for (int r = std::max(0, from); r <= to; ++r)
            SetRowSelected(r, true);
    } else {
        Clear();
    }
}

void TBookmarkList::Clear()
{
    if (m_items.empty() && m_slots.isEmpty())
        return;
    m_items.clear();
    m_slots.clear();
    m_tidy = true;
    repaint();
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
