/*
 * Runs a journal's query on a background thread and brings its rows into the grid. The order is
 * StartJournalLoad, then JournalLoadEnded once Done is called, then ShowJournalTable if the load
 * succeeded. The form's controls are disabled by the first step and restored by the second, or by
 * the first itself when it fails. The grid stays detached from the table while the thread fills
 * it.
 */
#include "clients/JournalLoad.h"

#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/DBThreadUnit.h"
#include "grid/kmDBGrid.h"
#include "gui/DBThreadUnitWait.h"
#include "gui/kmControls.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"

TDBThread* StartJournalLoad(TDM& Dm, QWidget* Form, TkmDBGrid* Grid, TClientDataSet* Table,
                            const std::function<TServiceJobSql()>& BuildSQL, const QString& WaitCaption,
                            const QString& What, std::function<void()> Done)
{
    SetChildControlsEnabled(Form, emRememberDisable, true);
    auto* thread = new TDBThread(Dm, true, enUIB);
    try {
        // Built before the grid and table are touched: if this throws, the rows shown until now
        // stay in place.
        const TServiceJobSql s = BuildSQL();
        Grid->SetDataSet(nullptr);
        Table->Close();
        // The field definitions of the last query must go, since the new one may return other
        // columns.
        Table->FieldDefs().Clear();
        thread->SetReturnData(Table);
        thread->SetSQLText(s.sql);
        for (int i = 0; i < s.paramNames.size(); ++i)
            thread->SetParam(s.paramNames[i], s.paramValues[i]);
        thread->SetWaitForm(new TMyWaitOpening(WaitCaption));
        thread->SetFreeWaitForm(true);
        thread->OnTerminate = [Done = std::move(Done)](QObject*) { Done(); };
    } catch (const std::exception& e) {
        // The delete below must be the only one, so the thread's own freeing is switched off
        // first.
        thread->SetFreeOnTerminate(false);
        delete thread;
        SetChildControlsEnabled(Form, emRestore, true);
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при генерации запроса по ") + What);
        return nullptr;
    }
    return thread;
}

bool JournalLoadEnded(QWidget* Form, TDBThread* Thread, TClientDataSet* Table, const QString& What)
{
    // Comes before the outcome is looked at, so the form is usable again after a failed or stopped
    // load too.
    SetChildControlsEnabled(Form, emRestore, true);
    // A thread may end without an error and still leave no open table, hence the Active test. A
    // stopped load without an exception message returns false silently.
    if (Thread && !Thread->Terminated() && !Thread->FatalException() && Thread->ExceptionMessage().isEmpty()
        && Table->Active())
        return true;
    if (Thread && !Thread->ExceptionMessage().isEmpty())
        CreateHintE(Thread->ExceptionMessage(), QStringLiteral("Ошибка при завершении запроса по ") + What);
    return false;
}

void ShowJournalTable(TkmDBGrid* Grid, TClientDataSet* Table, qint64 ID, bool FirstRow)
{
    // Attached before the search, so the grid is already bound when the current row moves. An ID
    // of 0 means no row to return to and skips the search: with FirstRow false the cursor then
    // goes to the last row.
    Grid->SetDataSet(Table);
    // Located by the full 64-bit id.
    if (ID == 0 || !Table->Locate(QStringLiteral("ID"), ID)) {
        if (FirstRow)
            Table->First();
        else
            Table->Last();
    }
}
