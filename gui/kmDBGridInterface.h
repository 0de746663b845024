// The data grid as the helpers of this library see it: the table saver, the row-selection helper
// and the table viewer work with any grid that offers this interface (the grid library's data
// grid does), without linking to the grid library.
#ifndef GUI_KMDBGRIDINTERFACE_H
#define GUI_KMDBGRIDINTERFACE_H

#include <QObject>
#include <QString>
#include <functional>

class QMenu;
class QWidget;
class TDataSet;
class TField;

class IkmDataGrid
{
public:
    virtual ~IkmDataGrid() = default;
    // The grid's widget.
    virtual QWidget* GridControl() = 0;
    // The dataset shown; nullptr when none.
    virtual TDataSet* GridDataSet() const = 0;
    // The columns in the grid's order.
    virtual int GridColumnCount() const = 0;
    virtual QString GridColumnFieldName(int Index) const = 0;
    // The bound field; nullptr for a column without one.
    virtual TField* GridColumnField(int Index) const = 0;
    virtual QString GridColumnTitle(int Index) const = 0;
    virtual bool GridColumnVisible(int Index) const = 0;
    virtual QMenu* GridPopupMenu() const = 0;
    virtual void SetGridPopupMenu(QMenu* Menu) = 0;
};

#define IkmDataGrid_iid "{4E0B6C52-8D1A-4B57-9C0F-2A3B9E51D7A4}"
Q_DECLARE_INTERFACE(IkmDataGrid, IkmDataGrid_iid)

// The grid interface of a component, nullptr when it offers none.
IkmDataGrid* DataGridOf(QObject* Component);

// Makes the system's data grid for a window of this library (the table viewer): a grid on Parent
// showing DataSet. The grid library installs its maker; without one a plain table view stands in.
using TDataGridFactory = std::function<QWidget*(QWidget* Parent, TDataSet* DataSet)>;
void SetDataGridFactory(TDataGridFactory Factory);
QWidget* CreateDataGrid(QWidget* Parent, TDataSet* DataSet);

#endif // GUI_KMDBGRIDINTERFACE_H
