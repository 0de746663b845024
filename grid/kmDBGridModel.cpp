/*
 * Presents the dataset's model to the grid's view with columns that follow the grid's column
 * collection. Rows pass through one to one, while m_sourceCols maps each grid column to a source
 * column, or to -1 when its field is not found. The source's reset and row signals are replayed as
 * this model's own begin and end calls, with m_changing above zero in between. After the
 * collection or the fields change, SyncColumns has to rebuild the map; ColumnsMoved tells whether
 * that is due.
 */
#include "grid/kmDBGridModel.h"

#include "grid/kmDBGrid.h"
#include "platform/dataset/DataSetModel.h"

TkmGridModel::TkmGridModel(TkmDBGrid* Grid, TDataSetModel* Source)
    : QAbstractTableModel(Grid)
    , m_grid(Grid)
    , m_source(Source)
{
    // rowCount asks the source directly, so the begin call must come before the source changes and
    // the end call after it.
    connect(Source, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        ++m_changing;
        beginResetModel();
    });
    connect(Source, &QAbstractItemModel::modelReset, this, [this] {
        // Default columns follow the fields; the view takes the new columns after the reset.
        emit sourceResetStarted();
        // Taking over the new count first leaves SyncColumns no difference to announce; column
        // inserts or removals must not be nested in a reset.
        m_columnCount = m_grid->Columns().Count();
        SyncColumns();
        endResetModel();
        --m_changing;
        // Sent last, when the reset is complete and the counter is down again, so receivers meet a
        // settled model.
        emit sourceResetFinished();
    });
    // Rows come and go with the dataset's own changes.
    connect(Source, &QAbstractItemModel::rowsAboutToBeInserted, this, [this](const QModelIndex&, int first, int last) {
        ++m_changing;
        beginInsertRows(QModelIndex(), first, last);
    });
    connect(Source, &QAbstractItemModel::rowsInserted, this, [this] {
        endInsertRows();
        --m_changing;
        emit sourceRowsChanged();
    });
    connect(Source, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex&, int first, int last) {
        ++m_changing;
        beginRemoveRows(QModelIndex(), first, last);
    });
    connect(Source, &QAbstractItemModel::rowsRemoved, this, [this] {
        endRemoveRows();
        --m_changing;
        emit sourceRowsChanged();
    });
    // Source columns can stand anywhere in the grid, or nowhere, so a change is widened to whole
    // rows: a change of one field in rows 4 to 5 is reported for every column of these rows.
    connect(Source, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& tl, const QModelIndex& br) {
        if (m_columnCount > 0)
            emit dataChanged(index(tl.row(), 0), index(br.row(), m_columnCount - 1));
    });
}

void TkmGridModel::SyncColumns()
{
    const TkmDBGridColumns& columns = m_grid->Columns();
    const int count = columns.Count();
    // Starts with every column unmapped, which is also the result without a dataset.
    m_sourceCols.assign(size_t(count), -1);
    if (const TDataSet* ds = m_source->DataSet())
        for (int i = 0; i < count; ++i)
            if (const TField* f = ds->FindField(columns[i]->FieldName()))
                m_sourceCols[size_t(i)] = m_source->ColumnOf(f);
    // Only the count is compared, and the difference is announced at the end: going from 5 to 7
    // columns inserts 5 and 6, going back removes them. The map is already new by then, so a view
    // that reads data in response gets the new assignment.
    if (count > m_columnCount) {
        beginInsertColumns(QModelIndex(), m_columnCount, count - 1);
        m_columnCount = count;
        endInsertColumns();
    } else if (count < m_columnCount) {
        beginRemoveColumns(QModelIndex(), count, m_columnCount - 1);
        m_columnCount = count;
        endRemoveColumns();
    }
    // Captions or order can change while the count stays the same, so the header is refreshed in
    // each case.
    if (m_columnCount > 0)
        emit headerDataChanged(Qt::Horizontal, 0, m_columnCount - 1);
}

// Works out the map afresh and compares it with the stored one without changing anything. A field
// that has vanished counts as -1, so it shows as a difference if it was mapped before.
bool TkmGridModel::ColumnsMoved() const
{
    const TkmDBGridColumns& columns = m_grid->Columns();
    if (size_t(columns.Count()) != m_sourceCols.size() || columns.Count() != m_columnCount)
        return true;
    const TDataSet* ds = m_source->DataSet();
    for (int i = 0; i < columns.Count(); ++i) {
        const TField* f = ds ? ds->FindField(columns[i]->FieldName()) : nullptr;
        if ((f ? m_source->ColumnOf(f) : -1) != m_sourceCols[size_t(i)])
            return true;
    }
    return false;
}

TField* TkmGridModel::Field(int Col) const
{
    return m_source->FieldAt(SourceColumn(Col));
}

int TkmGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_source->rowCount();
}

int TkmGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columnCount;
}

QVariant TkmGridModel::data(const QModelIndex& index, int role) const
{
    // A column without a field shows empty cells.
    const int src = SourceColumn(index.column());
    if (src < 0)
        return QVariant();
    return m_source->data(m_source->index(index.row(), src), role);
}

bool TkmGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const int src = SourceColumn(index.column());
    if (src < 0)
        return false;
    return m_source->setData(m_source->index(index.row(), src), value, role);
}

QVariant TkmGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0
        && section < m_grid->Columns().Count())
        return m_grid->Columns()[section]->Title().Caption();
    return QVariant();
}

Qt::ItemFlags TkmGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Every valid cell can be selected. Editing also needs a mapped field that can be modified, a
    // grid that allows editing, and a column that is neither frozen nor read-only.
    Qt::ItemFlags fl = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const int src = SourceColumn(index.column());
    if (src >= 0 && m_grid->CanEditGrid() && !m_grid->IsFrozen(index.column())
        && !m_grid->Columns()[index.column()]->ReadOnly())
        if (const TField* f = m_source->FieldAt(src); f && f->CanModify())
            fl |= Qt::ItemIsEditable;
    return fl;
}

bool TkmGridModel::canFetchMore(const QModelIndex& parent) const
{
    // A table view asks with the invalid root index, which means the same in both models and can
    // be passed on unchanged.
    return m_source->canFetchMore(parent);
}

void TkmGridModel::fetchMore(const QModelIndex& parent)
{
    // Rows that the source announces while fetching reach the view through the row connections
    // made in the constructor.
    m_source->fetchMore(parent);
}
