// The data grid's item model: one column per grid column (hidden ones included, the view hides
// their sections), each reading the dataset layer model's column of its field; rows are the
// source's rows.
#ifndef GRID_KMDBGRIDMODEL_H
#define GRID_KMDBGRIDMODEL_H

#include <QAbstractTableModel>
#include <vector>

class TDataSetModel;
class TField;
class TkmDBGrid;

class TkmGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    TkmGridModel(TkmDBGrid* Grid, TDataSetModel* Source);

    // Re-reads the grid's columns: their count and the source column of each.
    void SyncColumns();
    // The grid's columns as SyncColumns would place them in the data set differ from their places now.
    bool ColumnsMoved() const;
    int SourceColumn(int Col) const { return Col >= 0 && Col < int(m_sourceCols.size()) ? m_sourceCols[size_t(Col)] : -1; }
    // The field that grid column Col shows; nullptr when it has none.
    TField* Field(int Col) const;
    // Rows are coming or going, or the source is being reset: the view's current index follows
    // the dataset and must not move it meanwhile.
    bool Changing() const { return m_changing > 0; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

signals:
    // The source was reset; the model takes the grid's columns after this, so the grid can make
    // them follow the new fields first.
    void sourceResetStarted();
    // The reset is over, the model and the view have the new rows and columns.
    void sourceResetFinished();
    // Rows came or went (not by a reset).
    void sourceRowsChanged();

private:
    TkmDBGrid* m_grid;
    TDataSetModel* m_source;
    std::vector<int> m_sourceCols;
    int m_columnCount = 0;
    int m_changing = 0;
};

#endif // GRID_KMDBGRIDMODEL_H
