/*
 * Runs a window's query on a worker thread and moves the rows into its table in batches on the GUI
 * thread. StartSettlementsLoad disables the controls, sets the thread up and passes it to
 * HandSettlementsRowsOver, which ties it to a hand-over object: rowsReady appends what has come,
 * and OnTerminate appends the remainder, puts the grid back and calls Done. The controls stay
 * disabled after a load until SettlementsLoadEnded is called, which also reports a failure, so the
 * window's Done has to lead there.
 */
#include "settlements/SettlementsLoad.h"

#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/DBThreadUnit.h"
#include "grid/kmDBGrid.h"
#include "gui/DBThreadUnitWait.h"
#include "gui/kmControls.h"
#include "gui/kmShowHintUnit.h"
#include "gui/kmWaitUnit1.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "services/LogFileUnit.h"
#include "services/kmFiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QPointer>
#include <QThread>

namespace {

// The rows of one load on their way to the window's table; a child of the window.
class TSettlementsHandOver : public QObject
{
public:
    TSettlementsHandOver(QWidget* Form, TDBThread* Thread, TkmDBGrid* Grid, TClientDataSet* Table)
        : QObject(Form), FForm(Form), FThread(Thread), FGrid(Grid), FTable(Table)
    {
    }
    void RowsReady()
    {
        // A queued rowsReady can still be delivered after Finish has cleared FThread; there is
        // nothing left to take then.
        if (!FThread)
            return;
        Append(FThread->TakeRows());
        if (!FShown)
            ShowFirstScreen();
    }
    // The rows not yet taken; the grid as it was (let go of after a failed load).
    void Finish(bool Filled)
    {
        // After a failed load the rows still held by the thread are not added to the table.
        if (FThread && Filled)
            Append(FThread->TakeRows());
        // Undoes ShowFirstScreen and nothing else: if no rowsReady was handled, the grid was not
        // touched here and FGridReadOnly holds no saved value.
        if (FShown && FGrid) {
            FGrid->removeEventFilter(this);
            FGrid->viewport()->removeEventFilter(this);
            FGrid->SetReadOnly(FGridReadOnly);
            if (!Filled)
                FGrid->SetDataSet(nullptr);
        }
        FShown = false;
        FThread = nullptr;
    }

protected:
    // Returning true swallows the event. The filter sits on the viewport as well as the grid,
    // because a Qt scroll area gets its mouse events through the viewport.
    bool eventFilter(QObject*, QEvent* Event) override
    {
        // Opening or editing a row waits for the whole list.
        return FShown && (Event->type() == QEvent::MouseButtonDblClick || Event->type() == QEvent::ContextMenu);
    }

private:
    void Append(const QList<QVariantList>& Rows)
    {
        if (Rows.isEmpty() || !FTable->Active())
            return;
        // 0 marks a table that was empty, which then starts at its first row. Otherwise the
        // position is put back: a user on row 40 of 100 is still on row 40 after 500 more rows
        // arrive.
        const int recNo = FTable->IsEmpty() ? 0 : FTable->RecNo();
        FTable->DisableControls();
        // Its destructor switches the controls on again even when appending throws, and only after
        // the current row has been set.
        struct TEnable
        {
            TDataSet* Ds;
            ~TEnable() { Ds->EnableControls(); }
        } enable{FTable};
        TDBThread::AppendTakenRows(FTable, Rows);
        // Rows go after the others: the current row keeps its place.
        if (recNo > 0)
            FTable->SetRecNo(recNo);
        else
            FTable->First();
    }
    void ShowFirstScreen()
    {
        FShown = true;
        if (!FGrid)
            return;
        // The grid's own setting has to be read before the next line overwrites it; Finish writes
        // it back.
        FGridReadOnly = FGrid->ReadOnly();
        FGrid->SetReadOnly(true);
        FGrid->installEventFilter(this);
        FGrid->viewport()->installEventFilter(this);
        // The grid and its hosts on; the rest of the window stays off until the end.
        for (QWidget* w = FGrid; w && w != FForm; w = w->parentWidget())
            w->setEnabled(true);
        SetChildControlsEnabled(FGrid, emRestore, true);
        FGrid->SetDataSet(FTable);
        // The wait window goes on counting the rows, with no hourglass over the grid.
        if (IWaitWindow* w = FThread->WaitForm())
            if (auto* wait = qobject_cast<TMyWait*>(w->WaitObject()); wait && wait->Form()) {
                wait->Form()->ShowWaitCursor = false;
                wait->RefreshData();
            }
    }

    QWidget* FForm;
    // The thread and the grid may be destroyed before this object, so both are watched; the table
    // is a plain pointer and has to outlive the load.
    QPointer<TDBThread> FThread;
    QPointer<TkmDBGrid> FGrid;
    TClientDataSet* FTable;
    // True from the first handled rowsReady until Finish; FGridReadOnly means something only in
    // that time.
    bool FShown = false;
    bool FGridReadOnly = false;
};

// An empty result still counts as filled: what matters is that the thread was not stopped, raised
// nothing and left the table open.
bool LoadFilled(TDBThread* Thread, TClientDataSet* Table)
{
    return Thread && !Thread->Terminated() && !Thread->FatalException() && Thread->ExceptionMessage().isEmpty()
           && Table->Active();
}

} // namespace

void HandSettlementsRowsOver(QWidget* Form, TDBThread* Thread, TkmDBGrid* Grid, TClientDataSet* Table,
                             std::function<void()> Done)
{
    auto* handOver = new TSettlementsHandOver(Form, Thread, Grid, Table);
    Thread->SetHandOverRows(kSettlementsFirstRows);
    // The signal is queued to the hand-over object's thread, so the table and the grid are touched
    // on the GUI thread only. With that object as context, the connection goes when it does.
    QObject::connect(Thread, &TDBThread::rowsReady, handOver, [handOver] { handOver->RowsReady(); },
                     Qt::QueuedConnection);
    Thread->OnTerminate = [handOver = QPointer<TSettlementsHandOver>(handOver), Thread, Table,
                           Done = std::move(Done)](QObject*) {
        // A window that went stopped its load and dropped this handler first.
        if (!handOver)
            return;
        // Finish comes before Done, so Done sees the complete table and a grid with its own
        // read-only state.
        handOver->Finish(LoadFilled(Thread, Table));
        handOver->deleteLater();
        Done();
    };
}

TDBThread* StartSettlementsLoad(TDM& Dm, QWidget* Form, TkmDBGrid* Grid, TClientDataSet* Table, const QString& SQL,
                                const TSettlementsParams& Params, const QString& WaitCaption,
                                const QString& StartError, std::function<void()> Done, const TIDArray* IDs)
{
    SetChildControlsEnabled(Form, emRememberDisable, true);
    auto* thread = new TDBThread(Dm, true, enUIB);
    try {
        // The grid lets go of the table before its rows and field definitions are removed.
        if (Grid)
            Grid->SetDataSet(nullptr);
        Table->Close();
        Table->FieldDefs().Clear();
        thread->SetReturnData(Table);
        thread->SetSQLText(SQL);
        for (const auto& [name, value] : Params)
            thread->SetParam(name, value);
        if (IDs)
            thread->IDArr().Add(IDs);
        // With the debug flag file the query goes to the SQL log under the window's class.
        if (FlagFileExists(QStringLiteral("DEBUG")))
            thread->SaveSQLToFile(QString::fromLatin1(Form->metaObject()->className()));
        // Start time in milliseconds; SettlementsLoadEnded reads it back for the log.
        thread->setProperty("settlementsStart", QDateTime::currentMSecsSinceEpoch());
        thread->SetWaitForm(new TMyWaitOpening(WaitCaption));
        thread->SetFreeWaitForm(true);
        HandSettlementsRowsOver(Form, thread, Grid, Table, std::move(Done));
    } catch (const std::exception& e) {
        // The thread is deleted by hand on the next line, so it must not free itself too.
        thread->SetFreeOnTerminate(false);
        delete thread;
        SetChildControlsEnabled(Form, emRestore, true);
        CreateHintE(ExceptionMessage(e), StartError);
        return nullptr;
    }
    return thread;
}

bool SettlementsLoadEnded(QWidget* Form, TDBThread* Thread, TClientDataSet* Table, const QString& EndError)
{
    SetChildControlsEnabled(Form, emRestore, true);
    if (Thread) {
        // Written in seconds with three decimals: 1234 ms is logged as 1.234.
        const qint64 ms = QDateTime::currentMSecsSinceEpoch() - Thread->property("settlementsStart").toLongLong();
        SaveToLog(QStringLiteral("CheckTimes"), QString::fromLatin1(Form->metaObject()->className()) + QStringLiteral(": ")
                                                    + QString::number(ms / 1000.0, 'f', 3) + QStringLiteral("с."));
    }
    if (LoadFilled(Thread, Table))
        return true;
    // A null thread, or one stopped without an error text, gives false with no hint.
    if (Thread && !Thread->ExceptionMessage().isEmpty())
        CreateHintE(Thread->ExceptionMessage(), EndError);
    return false;
}

void WaitForSettlementsLoad(QObject* Guard, const std::function<bool()>& Running)
{
    const QPointer<QObject> guard(Guard);
    // Guard is tested before Running, since Running may use the window that the events just
    // processed have destroyed.
    while (guard && Running() && !QCoreApplication::closingDown()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // A short sleep keeps the loop from taking a whole processor core while it waits.
        QThread::msleep(2);
    }
}

void FitSettlementColumns(TkmDBGrid* Grid, int MaxWidth)
{
    // Only narrows: with a limit of 180 a column of 250 becomes 180 and one of 90 stays as it is.
    for (int i = 0; i < Grid->Columns().Count(); ++i)
        if (Grid->Columns()[i]->Width() > MaxWidth)
            Grid->Columns()[i]->SetWidth(MaxWidth);
}

void SetSettlementColumns(TkmDBGrid* Grid, std::initializer_list<TSettlementColumn> Columns)
{
    // The list replaces whatever columns the grid had. Field names are read as Latin-1, but
    // captions as UTF-8, because they may hold Cyrillic text.
    Grid->Columns().Clear();
    for (const TSettlementColumn& c : Columns) {
        TkmColumn* column = Grid->Columns().Add();
        column->SetFieldName(QString::fromLatin1(c.Field));
        column->Title().SetCaption(QString::fromUtf8(c.Caption));
        if (c.Width > 0)
            column->SetWidth(c.Width);
    }
}
