// The grid of named scripts of the database settings (dbkit/kmIniUnitDB.h): the rows of an ini
// section in a dataset for a grid to edit, written back, with the file dialog of its value column.
#ifndef GUI_KMINIUNITDBPARAMS_H
#define GUI_KMINIUNITDBPARAMS_H

#include "services/IniFiles.h"

#include <QObject>
#include <QString>
#include <functional>

class QWidget;
class TClientDataSet;
class TDataSet;

// --- Grid of named scripts -----------------------------------------------------------------
// One key per row of a section: key = name, value = value + " // " + hotkey + " // " + barcode +
// " // " + hint.

// A new in-memory dataset (owned by Grid) with the string fields name (100), value (200),
// hotkey (50), BARCODE (50), HINT (200), filled with the section's rows; its before-post check is
// TMyParamsDatasetHelper::ParamsDatasetBeforePost. A plain item view without a model gets a model
// over it; a data grid of ours is given the dataset by its window.
TClientDataSet* ReadParamsGrid(TCustomIniFile& Ini, const QString& Section, QObject* Grid);
// Writes every row back and deletes the section's keys that have no row any more (names compared
// without case).
void WriteParamsGrid(TCustomIniFile& Ini, const QString& Section, TDataSet* DataSet);

class TMyParamsDatasetHelper
{
public:
    // The ellipsis of the grid's VALUE column: the file chosen in the dialog becomes the current
    // row's value (a new row when the dataset is empty).
    static void EditButtonClick(TDataSet* DataSet, const QString& SelectedFieldName, QWidget* Parent = nullptr);
    // A row without a script is refused; a row without a name gets "Без имени".
    static void ParamsDatasetBeforePost(TDataSet* DataSet);

    // The file-open dialog (title, starting file; empty when cancelled); tests replace it.
    using FileDialogFunc = std::function<QString(QWidget* Parent, const QString& Title, const QString& Start)>;
    static FileDialogFunc SetFileDialogFunc(FileDialogFunc Func); // empty: the standard dialog
};

#endif // GUI_KMINIUNITDBPARAMS_H
