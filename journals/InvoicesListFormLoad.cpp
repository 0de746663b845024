// The registers' load: the query into a background thread, the take-over of its table and totals,
// and the totals' recount over the selection.
#include "journals/InvoicesListForm.h"

#include "core/Exception.h"
#include "core/SysUtils.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/TaxSummaryUnit.h"
#include "dbkit/kmDBDataSet.h"
#include "dbkit/kmDBDbf.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "grid/kmDBGridColumnsUtils.h"
#include "grid/kmdbGridSaver.h"
#include "gui/DisabledByDesign.h"
#include "gui/DBThreadUnitWait.h"
#include "gui/SelectionRowsHelperUnit.h"
#include "gui/kmControls.h"
#include "gui/kmShowHintUnit.h"
#include "journals/InvoicesListThread.h"
#include "platform/tables/Table.h"
#include "services/LogFileUnit.h"
#include "services/UserProgramInterface.h"
#include "services/kmFiles.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QThread>
#include <QToolBar>
#include <QToolButton>

// Takes the table off the grid before closing and deleting it, so that the grid never reads a
// table that is gone. The dBASE files go after the close and before the object that knows them.
// Without a table only the grid is cleared.
void TInvoicesListForm::CloseResult()
{
    if (Grid)
        Grid->SetDataSet(nullptr);
    if (!FTable)
        return;
    FTable->Close();
    DeleteDBF(FTable);
    delete FTable;
    FTable = nullptr;
}

// False until the first rows are shown, even though the table object already exists, but true
// while the rest of a paged load still comes. Commands that test it therefore work on a partly
// filled list.
bool TInvoicesListForm::TableOpen() const
{
    return FTable && FTable->Active() && !Loading();
}

// An ID that is null or missing also gives 0, so callers need just one test for having no
// document.
qint64 TInvoicesListForm::CurrentID() const
{
    if (!TableOpen() || FTable->IsEmpty())
        return 0;
    const TField* f = FTable->FindField(QStringLiteral("ID"));
    return f && !f->IsNull() ? f->AsLargeInt() : 0;
}

bool TInvoicesListForm::HasSelection() const
{
    return FSelection && FSelection->HasSelected();
}

// A selection wins over the current row, which is then not added unless it is selected itself.
QList<qint64> TInvoicesListForm::ChosenIDs() const
{
    QList<qint64> ids;
    if (HasSelection()) {
        for (qint64 id : FSelection->GetSelectionIDInt64Arr())
            ids << id;
        return ids;
    }
    if (const qint64 id = CurrentID())
        ids << id;
    return ids;
}

namespace {

// Documents of the first page (a screen and more) and of each later one.
constexpr int kFirstPageRows = 100;
// A list of 1300 documents thus comes as pages of 100, 500, 500 and 200.
constexpr int kPageRows = 500;
// Rows appended before the table is written out.
constexpr int kFlushRows = 10000;

} // namespace

// Gives up a load whose first rows are already shown; the table and the rows in it stay with the
// window. FThread is cleared before Terminate, so the rowsReady and OnTerminate handlers of this
// thread no longer match it and leave the list alone.
void TInvoicesListForm::DropRest()
{
    if (!LoadingRest())
        return;
    TDBInvoicesListThread* thread = FThread;
    FThread = nullptr;
    FShown = false;
    FPendingID = 0;
    thread->SetExceptionProcessed(true);
    thread->Terminate();
}

// Every control of the panels and tool bars keeps its state through a load. The list comes a page
// at a time when its order allows; the rows of one page are those of the whole statement.
void TInvoicesListForm::Open(bool WaitFor)
{
    // A load that has shown nothing yet is not interrupted: a second call returns at once, even
    // with WaitFor.
    if (Loading() || !Module())
        return;
    // Read while the old table is still there; CloseResult below destroys it.
    const qint64 currID = CurrentID();
    // Noted before DropRest resets the state. If building the query then fails, the labels still
    // show the dots of the unfinished load, and a recount over the rows at hand replaces them.
    const bool dropped = LoadingRest();
    DropRest();
    emit BeforeOpen();
    if (FSelection)
        FSelection->Clear();
    if (NSelFilter->isChecked()) {
        NSelFilter->setChecked(false);
    }
    // The zero date of Delphi's TDateTime, 30.12.1899, stands for no lower limit. The corrected
    // date is written back to the control before Filter() reads the controls, so the query and the
    // page show the same period.
    const QDate min = EditMinDate->date() == QDate(1899, 12, 30) ? QDate() : EditMinDate->date();
    const QDate corrected = Module()->DocReasons().CorrectMinDateSeeDoc(min.isValid() ? min.startOfDay() : QDateTime()).date();
    if (corrected.isValid() && corrected != min)
        EditMinDate->setDate(corrected);
    TInvoicesListSql sql, page;
    const QList<int> rates = Module()->GetEnumNDSArr();
    try {
        const TInvoicesListFilter filter = Filter();
        // An empty key statement means that this filter cannot be paged, and one statement then
        // brings whole rows. Otherwise sql holds the key statement and page the one that reads the
        // rows of a page, so a non-empty page marks a paged load further down.
        sql = Query().BuildKeys(filter);
        if (sql.lines.isEmpty())
            sql = Query().Build(filter, rates, FArrAIT);
        else
            page = Query().BuildPage(filter, rates, FArrAIT);
    } catch (const std::exception& e) {
        // The previous list stays (its rows at hand, when they were still coming).
        if (dropped)
            ShowSummary(true, true);
        CreateHintE(ExceptionMessage(e), BuildErrorHeader());
        return;
    }
    const bool paged = !page.lines.isEmpty();
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    TDBInvoicesListThread* thread = Kind() == TInvoicesListKind::Out
                                        ? static_cast<TDBInvoicesListThread*>(new TDBOutInvoicesListThread(*Module(), rates))
                                        : new TDBInInvoicesListThread(*Module(), rates);
    // Must be paired with one emRestore for each load: in AppendRows with the first page, in
    // OpenTerminated when nothing was shown by then, or in the handler below when the thread could
    // not be set up.
    SetChildControlsEnabled(this, emRememberDisable, true);
    try {
        CloseResult();
        FTable = new TDbf(this);
        FTable->SetOnDemand(true);
        if (paged) {
            // No wait window: the first page comes at once and the rest while the list is used.
            thread->SetPaged(page, FTable, kFirstPageRows, kPageRows);
            for (const auto& [name, value] : page.params)
                thread->SetParam(name, value);
            // A signal can still arrive after its load was dropped or replaced, so the thread is
            // compared with the current one before its rows are taken.
            connect(thread, &TDBInvoicesListThread::rowsReady, this, [this, thread, currID] {
                if (thread == FThread)
                    AppendRows(thread, currID);
            });
        } else {
            thread->SetReturnData(FTable);
            thread->SetWaitForm(new TMyWaitOpening(WaitText()));
            thread->SetFreeWaitForm(true);
        }
        for (const QString& line : sql.lines)
            thread->AddSQL(line);
        // Set after the page's parameters: a name used by both statements is set twice, the key
        // statement's value last.
        for (const auto& [name, value] : sql.params)
            thread->SetParam(name, value);
        thread->IDArr().Add(&sql.ids);
        if (FlagFileExists(QStringLiteral("DEBUG")))
            thread->SaveSQLToFile(Section());
        const QString section = Section();
        // Runs when the thread ends, perhaps after the window is gone. The form and the table are
        // held by QPointer, which turns null when its object is deleted, so both can be tested
        // here.
        thread->OnTerminate = [self = QPointer<TInvoicesListForm>(this), table = QPointer<TDbf>(FTable), timer, thread,
                               currID, section](QObject*) {
            SaveToLog(QStringLiteral("CheckTimes"), section + QStringLiteral(": ")
                                                        + FormatFloat(QStringLiteral(",0.000"), timer->elapsed() / 1000.0)
                                                        + QStringLiteral("с."));
            // Only the current load is taken over. For a dropped one FThread is empty or already
            // another thread, and a table that still belongs to the window is left to CloseResult.
            if (self && self->FThread == thread) {
                self->OpenTerminated(thread, currID);
                return;
            }
            // The window went (or dropped this load) before it took the table.
            if (table && (!self || table->parent() != self.data())) {
                table->Close();
                DeleteDBF(table);
                delete table.data();
            }
        };
    } catch (const std::exception& e) {
        // The panels come back whatever failed.
        thread->SetFreeOnTerminate(false);
        // The thread was never started, so it will not end and free itself; it is deleted by hand,
        // before the table it was given.
        delete thread;
        CloseResult();
        SetChildControlsEnabled(this, emRestore, true);
        CreateHintE(ExceptionMessage(e), BuildErrorHeader());
        return;
    }
    // Set before Start, so that the handlers recognise the thread however soon it reports. From
    // here Loading() is true, until ShowResult sets FShown.
    FThread = thread;
    FShown = false;
    FPendingID = 0;
    FUnflushed = 0;
    thread->Start();
    // OpenTerminated clears FThread and ends the wait, also after a failure. Events handled
    // meanwhile may drop this load and open another; the wait then goes on for the new one.
    if (WaitFor)
        while (FThread)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// Attaches the filled table to the grid, called once per load: by AppendRows for the first page,
// or by OpenTerminated when the load was not paged. Setting FShown first makes TableOpen() true
// for whatever the steps below set off.
void TInvoicesListForm::ShowResult(qint64 CurrID)
{
    FShown = true;
    Grid->SetDataSet(FTable);
    // The empty negative section reuses the positive format and the blank third section hides
    // zeros: 1234.5 shows with grouping and two decimals, 0 as an empty cell.
    SetFieldsDisplayFormat(FTable, QStringLiteral(",0.00;; ;"), QStringLiteral("%SUMMA%,%PRICE%"), false, true);
    SetFieldsDisplayFormat(FTable, QStringLiteral(",0.#;; ;"), QStringLiteral("%PERCENT%"), false, true);
    SetFieldsDisplayFormat(FTable, QStringLiteral("hh:nn"), QStringLiteral("TIME_DOC"));
    // The additional columns are added before the saved layout is restored, so that they exist
    // when it is applied.
    ShowAdvInfoColumns();
    Grid->SetSaverEnabled(true);
    if (auto* saver = Grid->findChild<TDBGridSaver*>())
        saver->RestoreGrid();
    if (Kind() == TInvoicesListKind::Out)
        SetDataSetBlobDisplayFull(FTable, true);
    // Each load makes a new table, so the handler is set again here. It has an effect only once
    // ApplySelectionFilter switches filtering on, and it keeps a refusal already in Accept.
    FTable->OnFilterRecord = [this](TDataSet* D, bool& Accept) {
        const TField* f = D->FindField(QStringLiteral("ID"));
        Accept = Accept && f && FSelection->IsSelected(f->AsString());
    };
    // The document current before the load is current again when it is still listed.
    if (CurrID == 0 || !FTable->Locate(QStringLiteral("ID"), CurrID))
        FTable->First();
    Pager->setCurrentWidget(PageData);
    Grid->setFocus();
}

// Moves the rows the thread has ready into the table. The first call also shows the list and frees
// the controls; later ones only lengthen it. OpenTerminated calls it once more for rows left at
// the end.
void TInvoicesListForm::AppendRows(TDBInvoicesListThread* Thread, qint64 CurrID)
{
    const QList<QVariantList> rows = Thread->TakeRows();
    if (!FTable || !FTable->Active())
        return;
    try {
        const bool first = !FShown;
        // Record numbers count from 1, so 0 stands for no place to return to. Both values are
        // taken before the rows are added: the user's row, and the index at which the new rows
        // begin.
        const int recNo = first ? 0 : FTable->RecNo();
        const int before = FTable->RowCount();
        FTable->DisableControls();
        TDBThread::AppendTakenRows(FTable, rows);
        // A long list is written out as it fills, so that it is never held whole.
        FUnflushed += int(rows.size());
        // When each page is taken by itself, the 100 rows of the first and 20 pages of 500 make
        // 10100, so the first write falls on the twentieth later page.
        if (FUnflushed >= kFlushRows) {
            FTable->FlushAndRelease();
            FUnflushed = 0;
        }
        // Appended rows go after the others: the user's row keeps its place.
        if (recNo > 0)
            FTable->SetRecNo(recNo);
        else
            FTable->First();
        // The document current before the load, once its row comes, while the user stays on the first row.
        if (!first && FPendingID != 0 && FTable->RecNo() <= 1) {
            const TField* key = FTable->FindField(QStringLiteral("ID"));
            for (int row = before; key && row < FTable->RowCount(); ++row) {
                const TDataSet::TRowScope scope(FTable, row);
                if (!key->IsNull() && key->AsLargeInt() == FPendingID) {
                    FPendingID = 0;
                    FTable->GotoRow(row);
                    break;
                }
            }
        } else if (!first)
            FPendingID = 0;
        FTable->EnableControls();
        if (first) {
            // Restored before ShowResult, which sets the focus: Qt gives none to a disabled
            // widget.
            SetChildControlsEnabled(this, emRestore, true);
            ShowResult(CurrID);
            // Still on row 1, the document was either not on this page or is that row itself; in
            // the second case the later search just finds nothing.
            if (CurrID != 0 && FTable->RecNo() <= 1)
                FPendingID = CurrID;
            FSummary->Clear();
            FQNTDocs = 0;
            ShowSummary(false, true);
            // The sums come with the last row: none is shown as a zero until then.
            for (QLabel* sum : {LabSummary, LabSummaryOut, LabSummaryIn, LabSummaryMargin, LabSummarySurcharge, LabAdvSummary})
                if (sum)
                    sum->setText(QStringLiteral("…"));
            EnableCommands(!FTable->IsEmpty());
        }
        // The dots mark the number as the count so far; OpenTerminated replaces it with the final
        // one.
        LabQNTDocs->setText(QString::number(FTable->RecordCount()) + QStringLiteral("…"));
        if (first)
            emit Opened(true);
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), TakeOverErrorHeader());
    }
}

// Ends the current load, paged or not. What Opened reports was already sent with the first page if
// rows were shown; here it is sent only for a load that showed none.
void TInvoicesListForm::OpenTerminated(TDBInvoicesListThread* Thread, qint64 CurrID)
{
    const bool paged = Thread && Thread->Paged();
    // Kept aside because FShown is reset below, while the rest of the method still depends on it.
    // The last rows are taken before FThread is cleared.
    const bool shown = FShown;
    if (paged && shown)
        AppendRows(Thread, CurrID);
    FThread = nullptr;
    FShown = false;
    FPendingID = 0;
    if (!shown)
        SetChildControlsEnabled(this, emRestore, true);
    // A stopped thread counts as failed too, as its rows and totals may be incomplete.
    const bool failed = !Thread || Thread->Terminated() || Thread->FatalException() || !Thread->ExceptionMessage().isEmpty();
    if (failed) {
        // Rows shown stay; a load that showed none leaves no table.
        if (shown) {
            // The thread's totals cannot be relied on here, so the sums are counted from the rows
            // that did arrive, and RestLoaded tells listeners that no more will come.
            ShowSummary(true, true);
            emit RestLoaded();
            return;
        }
        CloseResult();
        emit Opened(false);
        return;
    }
    try {
        if (!FTable || !FTable->Active()) {
            emit Opened(false);
            return;
        }
        if (!shown)
            ShowResult(CurrID);
        if (HasSelection()) {
            // A selection made while the rows came counts alone.
            ShowSummary(true, true);
        } else {
            // The thread has already summed the whole list, so its totals are copied and only the
            // labels are refreshed, without another walk over the table.
            Thread->thSummary()->AssignTo(FSummary);
            FQNTDocs = Thread->QNTDocs();
            ShowSummary(false, true);
        }
        EnableCommands(!FTable->IsEmpty());
        if (!shown)
            emit Opened(true);
        emit RestLoaded();
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), TakeOverErrorHeader());
        if (!shown)
            emit Opened(false);
    }
}

// Each additional field shows its values by its type and format; one column per field that the
// layout lacks, shaped by the type.
void TInvoicesListForm::ShowAdvInfoColumns()
{
    for (const TAdvInfoTypes& t : FArrAIT) {
        const QString name = QStringLiteral("ADVINFO") + QString::number(t.ID);
        TField* field = FTable->FindField(name);
        if (!field)
            continue;
        SetAdvInfoFieldDisplay(field, t.TypeID, t.DisplayFormat);
        if (FindColumnByFieldName(Grid, name))
            continue;
        // Text is the default shape; the other types get narrower columns, such as 40 and centred
        // for a yes or no.
        int width = 150;
        TAlignment align = taLeftJustify;
        if (t.TypeID == aitBool) {
            width = 40;
            align = taCenter;
        } else if (t.TypeID == aitDouble) {
            width = 60;
            align = taRightJustify;
        } else if (t.TypeID == aitDate) {
            width = 80;
            align = taRightJustify;
        }
        TkmColumn* c = AddGridColumn(Grid, name, QStringLiteral("Доп-но: ") + t.Name, width, -1);
        c->SetAlignment(align);
    }
}

// Switches the data commands together without looking at rights. An action with a
// DisabledByDesignReason stays off even for true, and so does NJoin.
void TInvoicesListForm::EnableDataCommands(bool Value)
{
    for (QAction* a : {BtnInvoice, NChange, NDel, CheckNDS, NSelect, NSelectAll, NSelectInvert, NSelectNone, NSelFilter,
                       NShowEgaisData, NAddToWayBills, ActionPrint})
        a->setEnabled(Value && DisabledByDesignReason(a).isEmpty());
    SpButtonPrint->setEnabled(Value);
    BtnScripts->setEnabled(Value && !PMAutomationList->isEmpty());
    NJoin->setEnabled(false);
}

// Called with the first page and again at the end of a load. Selection needs only rows; opening
// also needs the register's right, and deleting that right with a suffix: OPER:OUT_INVOICES
// becomes OPER:OUT_INVOICES:EDIT. Printing depends on its own right and not on rows.
void TInvoicesListForm::EnableCommands(bool HasRows)
{
    for (QAction* a : {NSelect, NSelectAll, NSelectInvert, NSelectNone, NSelFilter})
        a->setEnabled(HasRows);
    NChange->setEnabled(HasRows && UserHas(OperRight()));
    BtnInvoice->setEnabled(NChange->isEnabled());
    NDel->setEnabled(HasRows && UserHas(OperRight() + QStringLiteral(":EDIT")));
    const bool print = UserHas(PrintRight());
    SpButtonPrint->setEnabled(print);
    ActionPrint->setEnabled(print);
    CheckNDS->setEnabled(true);
    // No scripts in the shared settings: nothing to run.
    BtnScripts->setEnabled(!PMAutomationList->isEmpty());
    NShowEgaisData->setEnabled(HasRows && DisabledByDesignReason(NShowEgaisData).isEmpty());
    NAddToWayBills->setEnabled(HasRows);
}

// Without DoCalc the sums and the count are shown as the caller left them, which is how the
// thread's totals reach the labels. A recount with no open table gives zero documents and cleared
// sums.
void TInvoicesListForm::ShowSummary(bool DoCalc, bool DoShowResult)
{
    if (DoCalc) {
        FQNTDocs = 0;
        if (TableOpen()) {
            const bool onlySelected = HasSelection();
            // The empty function stands for no condition, so all rows count when nothing is
            // selected.
            FQNTDocs = TInvoicesListTotals::Walk(FTable, FSummary, Kind(), Module() ? Module()->GetEnumNDSArr() : QList<int>(),
                                                 onlySelected ? std::function<bool(const QVariant&)>(
                                                                    [this](const QVariant& id) {
                                                                        return FSelection->IsSelected(id.toString());
                                                                    })
                                                              : std::function<bool(const QVariant&)>());
        } else
            FSummary->Clear();
    }
    if (DoShowResult) {
        ShowTotals();
        // The summary window is refreshed only when already open; CheckNDSClick is what opens it.
        if (FSummary->Visible())
            FSummary->ShowSummary(true);
        LabQNTDocs->setText(QString::number(FQNTDocs));
    }
}

void TInvoicesListForm::ApplySelectionFilter()
{
    if (!TableOpen())
        return;
    // No filter text is used: OnFilterRecord alone decides which rows pass, by the selection.
    FTable->SetFilter(QString());
    FTable->SetFiltered(NSelFilter->isChecked());
    ShowSummary(true, true);
}

// Shows the sums as last counted; nothing is recounted here.
void TInvoicesListForm::CheckNDSClick()
{
    FSummary->ShowSummary(true);
}
