// The list window's actions and the incremental search in the grid.
#include "refbooks/r7RefUnit.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "core/kmStringUtilsWords.h"
#include "dbkit/FbError.h"
#include "dbkit/kmDBUnify.h"
#include "dbkit/kmDmFibInterfaceUnit.h"
#include "dbkit/kmFib.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmCursorUnit.h"
#include "gui/kmMessageUnit.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "refbooks/RefBooksReports.h"
#include "refbooks/r7GridTypeAhead.h"
#include "refbooks/r7JoinIDSUnit.h"

#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

namespace r7RefUnitActions {
namespace {

// Firebird's foreign-key violation.
constexpr int RefSqlCodeForeignKey = -530;
// The engine code paired with the one above. ActionDeleteExecute wants both to match before it
// explains that the record is referenced elsewhere; any other EFbError is shown with its own text.
constexpr qint64 RefGdsForeignKey = 335544466;

// Doesn't check the table, so callers test hasRows first or have just moved to a selected row. A
// table without an ID column gives an empty string.
QString rowID(TDataSet* table)
{
    TField* f = table->FindField(QStringLiteral("ID"));
    return f ? f->AsString() : QString();
}

// The order of the tests matters: a null or closed table is ruled out before IsEmpty is asked.
bool hasRows(TDataSet* table) { return table && table->Active() && !table->IsEmpty(); }

// The IDs of the grid's selected rows, in view order; the cursor comes back to where it was.
QStringList selectedIDs(TkmDBGrid* grid, TDataSet* table)
{
    QStringList ids;
    const TBookmark back = table->GetBookmark();
    // The loop moves the table's own cursor. With controls disabled TableAfterScroll returns at
    // once, so the detail rows aren't reopened for each selected row.
    table->DisableControls();
    for (int i = 0; i < grid->SelectedRows().Count(); ++i) {
        table->GotoBookmark(grid->SelectedRows().Items(i));
        ids << rowID(table);
    }
    // If the bookmark no longer holds, the cursor stays on the last row visited.
    if (table->BookmarkValid(back))
        table->GotoBookmark(back);
    table->EnableControls();
    return ids;
}

} // namespace
} // namespace r7RefUnitActions

void Tr7RefForm::ActionAddExecute()
{
    try {
        // Clearing comes first, so whatever BeforeInsertDialog puts into the element is still
        // there when the dialog opens.
        FElement->ClearValues();
        BeforeInsertDialog();
        FElement->InsertDialog();
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e));
    }
}

void Tr7RefForm::ActionUpdateExecute()
{
    // With no row to edit, the edit command turns into adding a record.
    if (!r7RefUnitActions::hasRows(FTable)) {
        ActionAddExecute();
        return;
    }
    try {
        // The element gets its ID before the hook and the dialog, as both work on the record it
        // names.
        FElement->SetID(r7RefUnitActions::rowID(FTable));
        BeforeUpdateDialog();
        FElement->UpdateDialog();
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e));
    }
}

void Tr7RefForm::ActionDeleteExecute()
{
    // In a multi-select grid only marked rows count, and with none marked nothing happens.
    // Otherwise the current row is taken, but only while the grid has the focus. The IDs are
    // gathered before the question and the first deletion, so later cursor moves can't change what
    // is deleted.
    const bool multi = Grid->Options().testFlag(dgMultiSelect);
    QStringList ids;
    if (multi && Grid->SelectedRows().Count() > 0)
        ids = r7RefUnitActions::selectedIDs(Grid, FTable);
    else if (!multi && r7RefUnitActions::hasRows(FTable) && focusWidget() == Grid)
        ids << r7RefUnitActions::rowID(FTable);
    if (ids.isEmpty())
        return;
    if (GetConfirm(QStringLiteral("Удалить записи?")) != mrOk)
        return;
    {
        std::optional<TWaitCursor> wait;
        if (multi) {
            wait.emplace();
            // Balanced by EnableControls after the loop, which is reached after a failed row too,
            // since both handlers sit inside the loop.
            FTable->DisableControls();
        }
        for (const QString& id : ids) {
            try {
                FElement->SetID(id);
                FElement->Delete();
            } catch (const EFbError& e) {
                // Each failed row is told and the others are still deleted.
                if (e.sqlCode() == r7RefUnitActions::RefSqlCodeForeignKey
                    && e.gdsCodes().contains(r7RefUnitActions::RefGdsForeignKey))
                    CreateHintE(QStringLiteral("Удаление не возможно. На данную запись имеются ссылки из других справочников или документов."),
                                QStringLiteral("Операция не удалась"));
                else
                    CreateHintE(ExceptionMessage(e), QStringLiteral("Операция не удалась"));
            } catch (const std::exception& e) {
                CreateHintE(ExceptionMessage(e));
                // Unlike a database error on one row, any other exception ends the batch: the
                // remaining IDs aren't tried.
                break;
            }
        }
        if (multi)
            FTable->EnableControls();
    }
    // The list is refilled after failures as well, because some of the rows may be gone.
    Open();
}

void Tr7RefForm::ActionSelectExecute()
{
    // An empty list clears the element's ID and leaves the window open.
    if (!r7RefUnitActions::hasRows(FTable)) {
        FElement->SetID(QString());
        return;
    }
    const QString chosen = r7RefUnitActions::rowID(FTable);
    FElement->SetID(chosen);
    QStringList ids;
    if (Grid->Options().testFlag(dgMultiSelect)) {
        ids = r7RefUnitActions::selectedIDs(Grid, FTable);
        // The row is looked up again by its ID, which works even where selectedIDs could not
        // return to its bookmark.
        FindRec(chosen);
    } else {
        ids << chosen;
    }
    // The count is passed first, then the IDs by index from 0, in the grid's view order.
    FElement->SetMultiSelectIDCount(ids.size());
    for (int i = 0; i < ids.size(); ++i)
        FElement->SetMultiSelectID(i, ids[i]);
    CloseWithResult(mrOk);
}

void Tr7RefForm::ActionNOViborExecute()
{
    // An empty ID closed with mrOk means "nothing chosen" is itself the answer;
    // ActionCancelExecute reports mrCancel instead.
    FElement->SetID(QString());
    CloseWithResult(mrOk);
}

void Tr7RefForm::ActionCancelExecute() { CloseWithResult(mrCancel); }

void Tr7RefForm::ActionSelectALLExecute()
{
    // The option stays on afterwards, so deleting and selecting then work on the marked rows
    // rather than on the current one.
    if (!Grid->Options().testFlag(dgMultiSelect))
        Grid->SetOptions(Grid->Options() | dgMultiSelect);
    Grid->SelectedRows().SelectAll();
}

void Tr7RefForm::ActionJoinExecute()
{
    if (!r7RefUnitActions::hasRows(FTable))
        return;
    // The list is refilled only when the dialog reports that it did its work.
    if (RunJoinIDsDialog(FElement, r7RefUnitActions::rowID(FTable)))
        Open();
}

void Tr7RefForm::ActionClearExternalCodesExecute()
{
    if (!r7RefUnitActions::hasRows(FTable)) {
        kmMessage(QStringLiteral("Таблица пуста"), QStringLiteral("!"));
        return;
    }
    const QString t = FElement->TableName();
    const QString id = r7RefUnitActions::rowID(FTable);
    try {
        // The table name builds both the codes table and its column: GOODS gives "update
        // GOODS_codes set id_GOODS = null where id_GOODS = :id_GOODS". The ID itself is bound as a
        // parameter. The codes rows stay and only lose their link.
        FibExecSQL(QStringLiteral("update ") + t + QStringLiteral("_codes set id_") + t + QStringLiteral(" = null where id_") + t +
                       QStringLiteral(" = :id_") + t,
                   QVariantList{id}, Database());
        // The name serves the hint only; without a Name column the brackets are left empty.
        TField* name = FTable->FindField(QStringLiteral("Name"));
        CreateHint(QStringLiteral("Данные по коду ") + id + QStringLiteral(" (") + (name ? name->AsString() : QString()) +
                       QStringLiteral(") обнулены."),
                   QStringLiteral("Очистка внешних кодов"));
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e));
    }
}

void Tr7RefForm::ActionAdvSearchExecute()
{
    // The advanced search windows register themselves by class name; the goods list has its own.
    const bool goods = FElement && FElement->TableName().compare(QStringLiteral("GOODS"), Qt::CaseInsensitive) == 0;
    CreateRegisteredForm(goods ? QStringLiteral("TAdvFindGoodsForm") : QStringLiteral("TAdvFindForm"), nullptr, true);
}

// Starting a running QTimer begins its interval again, so quick repeated clicks wait out one
// interval.
void Tr7RefForm::ActionFilterButtonExecute() { SearchTimer->start(); }

void Tr7RefForm::ActionPrintExecute()
{
    IRefBooksReports* reports = Registered<IRefBooksReports>();
    if (!reports)
        return;
    TRefBookReport report;
    // metaObject() is virtual, so a derived window with its own meta-object gets its own group of
    // reports.
    report.GroupName = QString::fromLatin1(metaObject()->className());
    report.DataSet = Grid->DataSet();
    // VarMainFilter is the condition SetFilterMacros left in the element, with its bracketed
    // fields already expanded; the other values are read from the controls at this moment.
    report.Variables = {{QStringLiteral("VarFilters"), GetFilterString()},
                        {QStringLiteral("VarOrder"), EditIndexFieldName->currentIndex()},
                        {QStringLiteral("VarOrderName"), EditIndexFieldName->currentText()},
                        {QStringLiteral("VarMainFilterCheked"), ActionFilterButton->isChecked()},
                        {QStringLiteral("VarMainFilter"), FElement->GetParamMacro(QStringLiteral("p_filter"))}};
    try {
        reports->ExecuteReport(this, report);
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e));
    }
}

// Switches between the two ways of matching the search text, returns the focus to the text and
// asks for a refill, since the rows found depend on the mode.
void Tr7RefForm::NotVisibleActionChangeSearchOptExecute()
{
    (BtnDoStarting->isChecked() ? BtnDoContaining : BtnDoStarting)->setChecked(true);
    EditSubText->setFocus();
    SearchTimer->start();
}

bool Tr7RefForm::GridKeyPress(QKeyEvent* e)
{
    // ActionOk goes before ActionSelect. On an empty list, or with both disabled, the key is
    // reported as not taken.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        if (ActionOk->isEnabled() && r7RefUnitActions::hasRows(Grid->DataSet()))
            ActionOk->trigger();
        else if (ActionSelect->isEnabled() && r7RefUnitActions::hasRows(Grid->DataSet()))
            ActionSelect->trigger();
        else
            return false;
        return true;
    }
    if (!r7RefUnitActions::hasRows(Grid->DataSet()))
        return false;
    // The helper works on a copy, so SetThSearchBuffer is called only when the text really
    // changed.
    QString buffer = FThSearchBuffer;
    const bool taken = GridTypeAheadKeyPress(Grid, e, buffer);
    if (buffer != FThSearchBuffer)
        SetThSearchBuffer(buffer);
    return taken;
}

// Accepts a null, closed or empty table; DetailAwareAction reads the empty result as "no row".
QString RefRowID(TDataSet* Table)
{
    if (!Table || !Table->Active() || Table->IsEmpty())
        return QString();
    TField* id = Table->FindField(QStringLiteral("ID"));
    return id ? id->AsString() : QString();
}

bool Tr7RefForm::DetailFocused() const
{
    // A child of the detail grid, such as an editor inside it, counts as the grid itself.
    const QWidget* focus = focusWidget();
    return GridDetail && focus && (focus == GridDetail || GridDetail->isAncestorOf(focus));
}

void Tr7RefForm::DetailRowsChanged(QAction*) { SearchTimer->start(); }

void Tr7RefForm::DetailAwareAction(QAction* Action)
{
    // Outside the detail grid the three actions serve the main list. An action that is neither add
    // nor update is taken as delete, so a further action needs its own branch here.
    if (!DetailFocused()) {
        if (Action == ActionAdd)
            ActionAddExecute();
        else if (Action == ActionUpdate)
            ActionUpdateExecute();
        else
            ActionDeleteExecute();
        return;
    }
    // Detail rows hang on a master record, so without one there is nothing to do.
    const QString id = RefRowID(Table());
    if (id.isEmpty())
        return;
    const QString row = RefRowID(TableDetail());
    if (Action == ActionDelete && row.isEmpty())
        return;
    try {
        // The master's ID is set before any detail call. Update with no detail row falls into the
        // insert branch, as the main list does.
        Element()->SetID(id);
        if (Action == ActionAdd || (Action == ActionUpdate && row.isEmpty())) {
            Element()->ClearValuesDetail();
            Element()->InsertDialogdetail();
        } else if (Action == ActionUpdate) {
            Element()->SetIDDetail(row);
            Element()->UpdateDialogDetail();
        } else {
            Element()->DeleteDetail(row);
        }
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e));
    }
    // Also reached after an exception, so the detail rows are read again either way.
    DetailRowsChanged(Action);
}
