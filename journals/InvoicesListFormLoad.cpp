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

bool TInvoicesListForm::TableOpen() const
{
    return FTable && FTable->Active() && !Loading();
}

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

// Every control of the panels and tool bars keeps its state through a load.
void TInvoicesListForm::Open(bool WaitFor)
{
    if (Loading() || !DM)
        return;
    const qint64 currID = CurrentID();
    emit BeforeOpen();
    if (FSelection)
        FSelection->Clear();
    if (NSelFilter->isChecked()) {
        NSelFilter->setChecked(false);
    }
    const QDate min = EditMinDate->date() == QDate(1899, 12, 30) ? QDate() : EditMinDate->date();
    const QDate corrected = DM->DocReasons().CorrectMinDateSeeDoc(min.isValid() ? min.startOfDay() : QDateTime()).date();
    if (corrected.isValid() && corrected != min)
        EditMinDate->setDate(corrected);
    TInvoicesListSql sql;
    const QList<int> rates = DM->GetEnumNDSArr();
    try {
        sql = Query().Build(Filter(), rates, FArrAIT);
    } catch (const std::exception& e) {
        // The previous list stays.
        CreateHintE(ExceptionMessage(e), BuildErrorHeader());
        return;
    }
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    TDBInvoicesListThread* thread = Kind() == TInvoicesListKind::Out
                                        ? static_cast<TDBInvoicesListThread*>(new TDBOutInvoicesListThread(rates))
                                        : new TDBInInvoicesListThread(rates);
    SetChildControlsEnabled(this, emRememberDisable, true);
    try {
        CloseResult();
        FTable = new TDbf(this);
        FTable->SetOnDemand(true);
        thread->SetReturnData(FTable);
        thread->SetWaitForm(new TMyWaitOpening(WaitText()));
        thread->SetFreeWaitForm(true);
        for (const QString& line : sql.lines)
            thread->AddSQL(line);
        for (const auto& [name, value] : sql.params)
            thread->SetParam(name, value);
        thread->IDArr().Add(&sql.ids);
        if (FlagFileExists(QStringLiteral("DEBUG")))
            thread->SaveSQLToFile(Section());
        const QString section = Section();
        thread->OnTerminate = [self = QPointer<TInvoicesListForm>(this), table = FTable, timer, thread, currID,
                               section](QObject*) {
            SaveToLog(QStringLiteral("CheckTimes"), section + QStringLiteral(": ")
                                                        + FormatFloat(QStringLiteral(",0.000"), timer->elapsed() / 1000.0)
                                                        + QStringLiteral("с."));
            if (self) {
                self->OpenTerminated(thread, currID);
                return;
            }
            table->Close();
            DeleteDBF(table);
            delete table;
        };
    } catch (const std::exception& e) {
        // The panels come back whatever failed.
        thread->SetFreeOnTerminate(false);
        delete thread;
        CloseResult();
        SetChildControlsEnabled(this, emRestore, true);
        CreateHintE(ExceptionMessage(e), BuildErrorHeader());
        return;
    }
    FThread = thread;
    thread->Start();
    if (WaitFor)
        while (FThread)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

void TInvoicesListForm::OpenTerminated(TDBInvoicesListThread* Thread, qint64 CurrID)
{
    FThread = nullptr;
    SetChildControlsEnabled(this, emRestore, true);
    const bool failed = !Thread || Thread->Terminated() || Thread->FatalException() || !Thread->ExceptionMessage().isEmpty();
    if (failed) {
        CloseResult();
        emit Opened(false);
        return;
    }
    try {
        if (!FTable || !FTable->Active()) {
            emit Opened(false);
            return;
        }
        Grid->SetDataSet(FTable);
        SetFieldsDisplayFormat(FTable, QStringLiteral(",0.00;; ;"), QStringLiteral("%SUMMA%,%PRICE%"), false, true);
        SetFieldsDisplayFormat(FTable, QStringLiteral(",0.#;; ;"), QStringLiteral("%PERCENT%"), false, true);
        SetFieldsDisplayFormat(FTable, QStringLiteral("hh:nn"), QStringLiteral("TIME_DOC"));
        ShowAdvInfoColumns();
        Grid->SetSaverEnabled(true);
        if (auto* saver = Grid->findChild<TDBGridSaver*>())
            saver->RestoreGrid();
        if (Kind() == TInvoicesListKind::Out)
            SetDataSetBlobDisplayFull(FTable, true);
        FTable->OnFilterRecord = [this](TDataSet* D, bool& Accept) {
            const TField* f = D->FindField(QStringLiteral("ID"));
            Accept = Accept && f && FSelection->IsSelected(f->AsString());
        };
        // The document current before the load is current again when it is still listed.
        if (CurrID == 0 || !FTable->Locate(QStringLiteral("ID"), CurrID))
            FTable->First();
        Thread->thSummary()->AssignTo(FSummary);
        FQNTDocs = Thread->QNTDocs();
        ShowSummary(false, true);
        EnableCommands(!FTable->IsEmpty());
        Pager->setCurrentWidget(PageData);
        Grid->setFocus();
        emit Opened(true);
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), TakeOverErrorHeader());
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

void TInvoicesListForm::EnableDataCommands(bool Value)
{
    for (QAction* a : {BtnInvoice, NChange, NDel, CheckNDS, NSelect, NSelectAll, NSelectInvert, NSelectNone, NSelFilter,
                       NShowEgaisData, NAddToWayBills, ActionPrint})
        a->setEnabled(Value && DisabledByDesignReason(a).isEmpty());
    SpButtonPrint->setEnabled(Value);
    BtnScripts->setEnabled(Value);
    NJoin->setEnabled(false);
}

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
    BtnScripts->setEnabled(true);
    NShowEgaisData->setEnabled(HasRows && DisabledByDesignReason(NShowEgaisData).isEmpty());
    NAddToWayBills->setEnabled(HasRows);
}

void TInvoicesListForm::ShowSummary(bool DoCalc, bool DoShowResult)
{
    if (DoCalc) {
        FQNTDocs = 0;
        if (TableOpen()) {
            const bool onlySelected = HasSelection();
            FQNTDocs = TInvoicesListTotals::Walk(FTable, FSummary, Kind(), DM ? DM->GetEnumNDSArr() : QList<int>(),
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
        if (FSummary->Visible())
            FSummary->ShowSummary(true);
        LabQNTDocs->setText(QString::number(FQNTDocs));
    }
}

void TInvoicesListForm::ApplySelectionFilter()
{
    if (!TableOpen())
        return;
    FTable->SetFilter(QString());
    FTable->SetFiltered(NSelFilter->isChecked());
    ShowSummary(true, true);
}

void TInvoicesListForm::CheckNDSClick()
{
    FSummary->ShowSummary(true);
}

void TInvoicesListForm::BtnScriptsClick()
{
    ClickDropdownBtn(BtnScripts);
}
