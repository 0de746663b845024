/*
 * Supports entering a percentage in a grid cell: one function asks for the value beside the
 * selected cell and remembers the rounding controls per field, the other moves to a neighbouring
 * row. The LastKey stored in the answer is the kind of value MoveAfterCell takes.
 */
#include "invoices_in/InvoiceCellDialogs.h"

#include "invoices_in/GetValUnit.h"

#include "grid/kmDBGrid.h"
#include "gui/Forms.h"
#include "platform/dataset/DataSet.h"
#include "shell/IniUnit.h"

#include <QCheckBox>
#include <QComboBox>

namespace InvoiceCellDialogs {

bool AskPercent(QWidget* Owner, TkmDBGrid* Grid, const QString& Section, const QString& Field,
                const std::function<void(TGetValForm&)>& Prepare, TPercentAnswer& Answer)
{
    TAppIniFile& ini = AppIniFile();
    TGetValForm dialog(Owner);
    dialog.SetCoord(Grid->viewport(), Grid->SelectedCoord(), false, false);
    dialog.EditRovn->setCurrentIndex(ini.ReadInteger(Section, QStringLiteral("GetValEditRovn") + Field, 0));
    dialog.EditRovnUp->setChecked(ini.ReadBool(Section, QStringLiteral("GetValEditRovnUp") + Field, false));
    // Prepare runs after the stored settings are loaded, so it can override them.
    if (Prepare)
        Prepare(dialog);
    if (ShowModal(&dialog) != QDialog::Accepted)
        return false;
    // Settings and Answer are written only after acceptance; cancelling changes neither.
    ini.WriteInteger(Section, QStringLiteral("GetValEditRovn") + Field, dialog.EditRovn->currentIndex());
    ini.WriteBool(Section, QStringLiteral("GetValEditRovnUp") + Field, dialog.EditRovnUp->isChecked());
    Answer.Value = dialog.Value();
    Answer.Mode = dialog.EditRovn->currentIndex();
    Answer.Up = dialog.EditRovnUp->isChecked();
    Answer.LastKey = dialog.LastKey();
    return true;
}

bool MoveAfterCell(TDataSet* DS, TkmDBGrid* Grid, int LastKey)
{
    const int delta = LastKey == Qt::Key_Down || LastKey == 40 ? 1 : LastKey == Qt::Key_Up || LastKey == 38 ? -1 : 0;
    if (delta == 0)
        return false;
    // The column is read before posting and moving, then selected again, so the cursor stays in
    // the same column.
    const int column = Grid->SelectedIndex();
    if (DS->State() == dsEdit || DS->State() == dsInsert)
        DS->Post();
    DS->MoveBy(delta);
    Grid->SetSelectedIndex(column);
    return true;
}

} // namespace InvoiceCellDialogs
