// The view's parts behind the data grid: the column model over the dataset layer's item model,
// the title header with spanning lines, the indicator column and the cell delegate.
#ifndef GRID_KMDBGRID_P_H
#define GRID_KMDBGRID_P_H

#include "grid/kmDBGrid.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <vector>

class TDataSetModel;

// Columns are the grid's columns (hidden ones included, the view hides their sections); each
// reads the source model's column of its field. Rows are the source's rows.
class TkmGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    TkmGridModel(TkmDBGrid* Grid, TDataSetModel* Source);

    // Re-reads the grid's columns: their count and the source column of each.
    void SyncColumns();
    int SourceColumn(int Col) const { return Col >= 0 && Col < int(m_sourceCols.size()) ? m_sourceCols[size_t(Col)] : -1; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    TkmDBGrid* m_grid;
    TDataSetModel* m_source;
    std::vector<int> m_sourceCols;
    int m_columnCount = 0;
};

class TkmTitleHeader : public QHeaderView
{
    Q_OBJECT
public:
    explicit TkmTitleHeader(TkmDBGrid* Grid);
    QSize sizeHint() const override;
    // Title lines of every column, computed again when the layout changes.
    void InvalidateLines() { m_linesValid = false; }
    const std::vector<std::vector<TTitleLine>>& Lines() const;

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

// The indicator column: the current record's arrow, the edit and insert marks, the dots of
// selected records; dragging a row border sets the row height of every row.
class TkmIndicatorHeader : public QHeaderView
{
    Q_OBJECT
public:
    explicit TkmIndicatorHeader(TkmDBGrid* Grid);
    QSize sizeHint() const override;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    TkmDBGrid* m_grid;
};

class TkmGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit TkmGridDelegate(TkmDBGrid* Grid);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    TkmDBGrid* m_grid;
};

// The indicator pictures, 6 by 11 pixels, drawn centred in Rect.
void DrawIndicatorImage(QPainter& Canvas, const QRect& Rect, int Image);

#endif // GRID_KMDBGRID_P_H
