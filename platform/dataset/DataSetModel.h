// The Qt item model over any dataset, for the grids.
//
// Rows are the dataset's view (filter, range and index order), columns its visible fields (all
// fields with ShowHiddenFields). Cells are read straight from the storage through a row scope:
// nothing is kept per row, so a million rows cost nothing until painted. The model follows the
// dataset's signals (records inserted, removed, changed, everything reset). More rows of a
// database result are read in the background (TDataSet::FetchInBackground): fetchMore returns at
// once and the rows are inserted as they arrive.
#ifndef PLATFORM_DATASET_DATASETMODEL_H
#define PLATFORM_DATASET_DATASETMODEL_H

#include "platform/dataset/DataSet.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <vector>

class TDataSetModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // The field's value as a Variant (Display gives DisplayText, Edit gives Text).
    static constexpr int FieldValueRole = Qt::UserRole + 1;

    explicit TDataSetModel(QObject* parent = nullptr);

    void SetDataSet(TDataSet* dataSet);
    TDataSet* DataSet() const { return m_dataSet; }
    bool ShowHiddenFields() const { return m_showHidden; }
    void SetShowHiddenFields(bool show);
    TField* FieldAt(int column) const;
    int ColumnOf(const TField* field) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Moves the dataset to the row, puts it into edit mode and sets the field's text; the record
    // is posted when the cursor leaves it (as the platform's grids do).
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

signals:
    // The dataset's current record moved to this row (-1: none).
    void currentRowChanged(int row);
    // An edit through setData failed; the text is the error's message.
    void editError(const QString& message);

private:
    void rebuildColumns();
    void resetAll();

    QPointer<TDataSet> m_dataSet;
    std::vector<TField*> m_columns;
    bool m_showHidden = false;
    int m_rows = 0;
};

#endif // PLATFORM_DATASET_DATASETMODEL_H
