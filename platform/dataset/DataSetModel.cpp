/*
 * Shows a TDataSet to Qt views as a flat table, with records as rows and fields as columns. The
 * signals of the data set drive the model's begin and end calls, and the cached row count and
 * column list may change only between such a pair. Cells are read through a row scope, so painting
 * does not move the current record. Writing a cell does move it, and starts an edit that is left
 * unposted.
 */
#include "platform/dataset/DataSetModel.h"

#include "core/Exception.h"

TDataSetModel::TDataSetModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void TDataSetModel::SetDataSet(TDataSet* dataSet)
{
    if (m_dataSet == dataSet)
        return;
    beginResetModel();
    // The old data set is cut off first, so its later signals cannot disturb rows that now belong
    // to another.
    if (m_dataSet)
        disconnect(m_dataSet, nullptr, this, nullptr);
    m_dataSet = dataSet;
    if (dataSet) {
        connect(dataSet, &TDataSet::dataSetReset, this, &TDataSetModel::resetAll);
        connect(dataSet, &TDataSet::fieldsChanged, this, &TDataSetModel::resetAll);
        connect(dataSet, &TDataSet::rowsAboutToBeInserted, this, [this](int first, int last) {
            beginInsertRows(QModelIndex(), first, last);
        });
        connect(dataSet, &TDataSet::rowsInserted, this, [this] {
            // The count changes between the begin and end calls: Qt expects the old number during
            // beginInsertRows and the new one once endInsertRows tells the views.
            m_rows = m_dataSet->RowCount();
            endInsertRows();
        });
        connect(dataSet, &TDataSet::rowsAboutToBeRemoved, this, [this](int first, int last) {
            beginRemoveRows(QModelIndex(), first, last);
        });
        connect(dataSet, &TDataSet::rowsRemoved, this, [this] {
            m_rows = m_dataSet->RowCount();
            endRemoveRows();
        });
        connect(dataSet, &TDataSet::rowChanged, this, [this](int row) {
            // The signal can carry a row the model does not have, such as -1 with no current
            // record, and an index range needs at least one column.
            if (row >= 0 && row < m_rows && !m_columns.empty())
                emit dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
        });
        connect(dataSet, &TDataSet::currentRowChanged, this, &TDataSetModel::currentRowChanged);
        // When this signal comes, only the QObject part of the data set is left. The field
        // pointers are dropped here without calling rebuildColumns, which would ask the data set
        // for its fields.
        connect(dataSet, &QObject::destroyed, this, [this] {
            beginResetModel();
            m_columns.clear();
            m_rows = 0;
            endResetModel();
        });
    }
    rebuildColumns();
    endResetModel();
}

void TDataSetModel::SetShowHiddenFields(bool show)
{
    if (m_showHidden == show)
        return;
    m_showHidden = show;
    resetAll();
}

void TDataSetModel::resetAll()
{
    beginResetModel();
    rebuildColumns();
    endResetModel();
}

void TDataSetModel::rebuildColumns()
{
    // This must run inside a model reset, as it replaces both cached values. A closed data set
    // still gives its columns, but no rows.
    m_columns.clear();
    m_rows = 0;
    if (!m_dataSet)
        return;
    for (int i = 0; i < m_dataSet->FieldCount(); ++i) {
        TField* f = m_dataSet->Fields(i);
        if (m_showHidden || f->Visible())
            m_columns.push_back(f);
    }
    m_rows = m_dataSet->Active() ? m_dataSet->RowCount() : 0;
}

TField* TDataSetModel::FieldAt(int column) const
{
    return column >= 0 && column < int(m_columns.size()) ? m_columns[size_t(column)] : nullptr;
}

int TDataSetModel::ColumnOf(const TField* field) const
{
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i] == field)
            return int(i);
    // The field is hidden or belongs to another data set.
    return -1;
}

int TDataSetModel::rowCount(const QModelIndex& parent) const
{
    // A cell has no children; a nonzero answer here would make a tree view repeat the table under
    // each one.
    return parent.isValid() ? 0 : m_rows;
}

int TDataSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant TDataSetModel::data(const QModelIndex& index, int role) const
{
    if (!m_dataSet || !index.isValid() || !m_dataSet->Active())
        return QVariant();
    TField* f = FieldAt(index.column());
    // The live count is tested instead of m_rows, since the two can differ while a change is being
    // announced.
    if (!f || index.row() >= m_dataSet->RowCount())
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return int(f->Alignment() | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != FieldValueRole)
        return QVariant();
    try {
        // The scope makes the field read the asked row for this call only.
        TDataSet::TRowScope scope(m_dataSet, index.row());
        if (!scope.Valid())
            return QVariant();
        if (role == Qt::DisplayRole)
            return f->DisplayText();
        if (role == Qt::EditRole)
            return f->Text();
        return f->AsVariant();
    } catch (const std::exception&) {
        // A failing display handler must not take the view down; the cell stays empty.
        return QVariant();
    }
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        TField* f = FieldAt(section);
        if (!f)
            return QVariant();
        if (role == Qt::DisplayRole)
            return f->DisplayLabel();
        if (role == Qt::TextAlignmentRole)
            return int(f->Alignment() | Qt::AlignVCenter);
        return QVariant();
    }
    // Row headers count from 1, so section 0 shows 1.
    if (role == Qt::DisplayRole)
        return section + 1;
    return QVariant();
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags fl = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    TField* f = FieldAt(index.column());
    if (f && f->CanModify())
        fl |= Qt::ItemIsEditable;
    return fl;
}

bool TDataSetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !m_dataSet || !index.isValid())
        return false;
    TField* f = FieldAt(index.column());
    if (!f)
        return false;
    try {
        if (index.row() != m_dataSet->CurrentRow())
            m_dataSet->GotoRow(index.row());
        // The move may end on another row, and writing then would change the wrong record.
        if (m_dataSet->CurrentRow() != index.row())
            return false;
        // If the record is already being edited or inserted, the cell joins that same pending
        // change, so several cells can be filled before one post.
        if (m_dataSet->State() == dsBrowse)
            m_dataSet->Edit();
        f->SetText(value.toString());
        return true;
    } catch (const std::exception& e) {
        // The error goes out as a signal, because the caller is usually a Qt view and exceptions
        // must not pass through Qt's event handling.
        emit editError(ExceptionMessage(e));
        return false;
    }
}

bool TDataSetModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && m_dataSet && m_dataSet->Active() && m_dataSet->CanFetchMore();
}

void TDataSetModel::fetchMore(const QModelIndex& parent)
{
    // A database result comes in the background, row blocks being inserted as they arrive. Fetched
    // here, a block may hold no row that passes the filter: blocks follow until one does.
    if (!canFetchMore(parent) || m_dataSet->FetchInBackground())
        return;
    // The loop compares with this count to see whether a row got through. It also stops when
    // nothing is left to fetch, even if no row was added.
    const int before = m_dataSet->RowCount();
    do
        m_dataSet->FetchMoreRows(1000);
    while (m_dataSet->RowCount() == before && m_dataSet->CanFetchMore());
}
