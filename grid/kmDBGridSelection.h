// The selected records of a multi-select data grid, kept as bookmarks of the grid's dataset: they
// stay with their records when the view is sorted or filtered.
#ifndef GRID_KMDBGRIDSELECTION_H
#define GRID_KMDBGRIDSELECTION_H

#include "platform/dataset/DataSet.h"

#include <QHash>
#include <vector>

class TkmDBGrid;

class TBookmarkList
{
public:
    explicit TBookmarkList(TkmDBGrid* Grid) : m_grid(Grid) {}
    // Valid bookmarks in view order.
    int Count() const;
    TBookmark Items(int Index) const;
    void SetCurrentRowSelected(bool Value);
    bool RowSelected(int Row) const;
    void SetRowSelected(int Row, bool Value);
    int IndexOf(const TBookmark& Bookmark) const;
    // Selects every record the dataset has fetched.
    void SelectAll();
    // A click on Row: with Ctrl it turns the row's selection over, with Shift it selects the rows
    // from the current one to Row, without either it clears the selection.
    void SelectByClick(int Row, Qt::KeyboardModifiers Modifiers);
    void Clear();
    // Deletes every selected record of the dataset and clears the list.
    void Delete();

private:
    void tidy() const;
    void repaint() const;
    TkmDBGrid* m_grid;
    mutable std::vector<TBookmark> m_items;
    mutable bool m_tidy = true;
    // Slot -> generation of the selected records, for the painting of a row.
    QHash<int, quint32> m_slots;
};

#endif // GRID_KMDBGRIDSELECTION_H
