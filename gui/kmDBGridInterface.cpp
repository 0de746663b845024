/*
 * Finds the grid interface of a component and makes grids through a replaceable factory, or as a
 * plain Qt table view while none is set.
 */
#include "gui/kmDBGridInterface.h"

#include "platform/dataset/DataSetModel.h"

#include <QHeaderView>
#include <QTableView>

namespace {
TDataGridFactory& Factory()
{
    static TDataGridFactory factory;
    return factory;
}
} // namespace

IkmDataGrid* DataGridOf(QObject* Component)
{
    return Component ? qobject_cast<IkmDataGrid*>(Component) : nullptr;
}

void SetDataGridFactory(TDataGridFactory Factory_)
{
    Factory() = std::move(Factory_);
}

QWidget* CreateDataGrid(QWidget* Parent, TDataSet* DataSet)
{
    if (Factory())
        return Factory()(Parent, DataSet);
    auto* view = new QTableView(Parent);
    // The view is the model's parent, so the model is deleted along with it.
    auto* model = new TDataSetModel(view);
    model->SetDataSet(DataSet);
    view->setModel(model);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    return view;
}
