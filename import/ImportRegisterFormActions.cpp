// The register window's load and commands.
#include "import/ImportRegisterForm.h"

#include "core/Exception.h"
#include "core/Questions.h"
#include "core/SysUtils.h"
#include "core/WaitWindow.h"
#include "core/WinMessages.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/kmDBDbf.h"
#include "grid/kmDBGrid.h"
#include "gui/DBThreadUnitWait.h"
#include "gui/SelectionRowsHelperUnit.h"
#include "gui/kmComboEdit.h"
#include "gui/kmControls.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmShowHintUnit.h"
#include "import/AutoSaveInvoices.h"
#include "import/ImportAnswers.h"
#include "import/ImportRegisterFormQuery.h"
#include "import/ImportRegisterFormThread.h"
#include "import/OrgsCodesUnit.h"
#include "import/ImportRegisterFormDialogs.h"
#include "platform/tables/Table.h"
#include "refbooks/kmRefElementUnit.h"
#include "reports/RepoManagerUnit.h"
#include "services/LogFileUnit.h"
#include "services/kmFiles.h"
#include "shell/MyDBIniUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTabWidget>
#include <QUrl>

namespace importRegisterFormActions {
namespace {

// Day zero of Delphi's date type. A date edit holding it counts as left empty.
const QDate noDate(1899, 12, 30);

// Turns the empty mark into a null QDate, so the filters get either a real bound or an invalid
// date, not a bound in 1899.
QDate dateOf(const QDateEdit* E)
{
    return E->date() == noDate ? QDate() : E->date();
}

// A chosen organisation's id (0 when the edit holds typed text or nothing).
qint64 chosenID(TkmComboEdit* Edit)
{
    // GetElement() gives null when no organisation was picked from the book, and the caller then
    // falls back to the typed text.
    TkmRefElement* e = GetElement(Edit, false);
    if (!e)
        return 0;
    bool ok = false;
    // An id that is not a whole number, such as "12a", fails the conversion and also ends as 0.
    const qint64 id = e->ID().trimmed().toLongLong(&ok);
    return ok ? id : 0;
}

} // namespace
} // namespace importRegisterFormActions

// First half of a load: it gathers the filters, builds the query and starts the thread. The second
// half is openTerminate(), run from the thread's OnTerminate. A call made while a load is running
// is dropped together with its ID.
void TImportInvoicesJournalForm::Open(qint64 ID)
{
    if (!FAccess) {
        CreateHintW(QStringLiteral("Нет доступа к реестру импортируемых накладных"));
        return;
    }
    if (Loading())
        return;
    // Has to be taken before closeTable(), because the current document is read from the table
    // that is about to go.
    FReturnID = ID != 0 ? ID : currentID();
    auto* thread = new TDBImportInvoicesJournalThread(*DM);
    // Remembers which controls were enabled. Each way out from here on has to pass through
    // emRestore: the catch below does it for a failed start, openTerminate() for a started thread.
    SetChildControlsEnabled(this, emRememberDisable, true);
    closeTable();
    try {
        // Each load gets a new table object. The form is its parent, and the thread fills it.
        FTable = new TDbf(this);
        thread->SetReturnData(FTable);
        ImportRegister::TFilters f;
        // The id and the text exclude each other. A picked organisation with id 15 gives
        // SupplierID 15 and an empty text; a typed " abc " gives id 0 and the text "abc". The
        // consignee works the same way.
        f.SupplierID = importRegisterFormActions::chosenID(EditOrg);
        f.SupplierText = f.SupplierID ? QString() : EditOrg->text().trimmed();
        f.ConsigneeID = importRegisterFormActions::chosenID(EditConsignee);
        f.ConsigneeText = f.ConsigneeID ? QString() : EditConsignee->text().trimmed();
        f.HasStorage = EditFilterHasStorage->currentIndex();
        f.MinDate = importRegisterFormActions::dateOf(EditMinDate);
        f.MaxDate = importRegisterFormActions::dateOf(EditMaxDate);
        f.InfoPreq = EditFilterInfoPreq->currentIndex();
        f.CreateInvoiceDT = EditFilterCreateInvoiceDT->currentIndex();
        f.Answer = EditFilterAnswer->currentIndex();
        f.EdoStatusFilled = EditFilterEdoStatus->currentIndex();
        f.EdoID = EditFilterEDOID->currentIndex();
        f.NotShowDeleted = CheckNotShowDeleted->isChecked();
        f.NotShowRejectedOrg = CheckNotShowRejectedOrg->isChecked();
        f.NotShowDuplicates = CheckNotShowDuplicates->isChecked();
        f.NumberDoc = EditNumberDoc->text();
        f.EdoStatus = EditEDOStatus->text();
        f.Order = EditOrder->currentIndex();
        // Keeps the texts this load really uses, since the edits can be changed later without a
        // reload.
        CheckedNumberDoc = f.NumberDoc;
        CheckedEDOStatus = f.EdoStatus;
        CheckEditColors();
        const ImportRegister::TQuery q = ImportRegister::BuildQuery(f);
        thread->SetSQLText(q.SQL);
        for (const auto& [name, value] : q.Params)
            thread->SetParam(name, value);
        thread->SetWaitForm(new TMyWaitOpening(QStringLiteral("Идет сбор данных")));
        thread->SetFreeWaitForm(true);
        // With the DEBUG flag file present the query text is saved under the form's class name.
        if (FlagFileExists(QStringLiteral("DEBUG")))
            thread->SaveSQLToFile(QString::fromLatin1(metaObject()->className()));
        // Both pointers are guarded because the form may be destroyed before the thread ends. A
        // living form finishes the load itself; otherwise a table that outlived it is closed first
        // and then deleted through DeleteDBF().
        thread->OnTerminate = [self = QPointer<TImportInvoicesJournalForm>(this), table = QPointer<TDbf>(FTable)](QObject*) {
            if (self) {
                self->openTerminate();
            } else if (table) {
                table->Close();
                DeleteDBF(table);
            }
        };
    } catch (const std::exception& e) {
        // The thread was not started, so it will not free itself; automatic freeing is switched
        // off and it is deleted by hand.
        thread->SetFreeOnTerminate(false);
        delete thread;
        SetChildControlsEnabled(this, emRestore, true);
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при генерации запроса по реестру импортируемых приодных накладных"));
        return;
    }
    // Set only after the whole request was built, so a failure above leaves Loading() false and
    // Open() can be tried again. It must precede Start(), because openTerminate() takes the thread
    // from this field.
    FThread = thread;
    thread->Start();
}

// Second half of Open(): gives the controls back, then either drops the table after a cancel or an
// error, or prepares it and shows it in the grid.
void TImportInvoicesJournalForm::openTerminate()
{
    // The pointer is copied before the field is cleared. The thread's times, error and sum are
    // still needed below, while Loading() already has to answer false.
    auto* thread = qobject_cast<TDBImportInvoicesJournalThread*>(FThread.data());
    FThread = nullptr;
    try {
        // Comes before everything that can fail or return, so the window does not stay disabled.
        // The grid also has to be enabled again before it can take the focus below.
        SetChildControlsEnabled(this, emRestore, true);
        if (!thread)
            return;
        // Ticks are milliseconds: 2345 of them are logged as 2.345 seconds, with the decimal sign
        // of the default locale.
        SaveToLog(QStringLiteral("CheckTimes"),
                  QStringLiteral("%1: %2с.").arg(QString::fromLatin1(metaObject()->className()))
                      .arg(QLocale().toString(double(GetTickCount64() - thread->StartTickCount()) / 1000.0, 'f', 3)));
        // A cancelled load closes the table silently; only an exception in the thread is shown.
        if (thread->Terminated() || thread->FatalException() || !FTable || !FTable->Active()) {
            if (thread->FatalException())
                CreateHintE(thread->ExceptionMessage(), QStringLiteral("Ошибка при завершении запроса по остаткам"));
            closeTable();
            return;
        }
        LabSumma->setText(FormatFloat(QStringLiteral(",0.00"), thread->Summary.toDouble()));
        // The first matching rule wins, so a name with both SUMMA and PERCENT gets the money
        // format. By Delphi's format rules the empty second section lets negative numbers use the
        // first one, and the blank third section shows zero as an empty cell.
        for (int i = 0; i < FTable->FieldCount(); ++i) {
            TField* f = FTable->Fields(i);
            const QString name = f->FieldName().toUpper();
            if (name.contains(QStringLiteral("SUMMA")) || name.contains(QStringLiteral("PRICE")))
                f->SetDisplayFormat(QStringLiteral(",0.00;; ;"));
            else if (name.contains(QStringLiteral("PERCENT")))
                f->SetDisplayFormat(QStringLiteral(",0.#;; ;"));
            else if (name == u"TIME_DOC")
                f->SetDisplayFormat(QStringLiteral("hh:nn"));
            else if (name == u"DUPLICATES_CNT")
                f->SetDisplayFormat(QStringLiteral("#;; ;"));
        }
        // The document may no longer pass the filters or may have been deleted; the cursor then
        // goes to the first row.
        if (FReturnID == 0 || !FTable->Locate(QStringLiteral("ID"), FReturnID))
            FTable->First();
        // The commands act on the selected ids, so marks from the previous load must not carry
        // over to rows that may not be listed any more.
        Selection->Clear();
        // Connected anew after each load because the table object is new. An open journal window
        // follows the grid's current row, and comparing the ids spares it a reload when the
        // document is the same.
        connect(FTable, &TDataSet::currentRowChanged, this, [this](int) {
            if (TShowSaveJournalForm* journal = TShowSaveJournalForm::Instance(); journal && journal->ID() != currentID())
                journal->SetID(currentID());
        });
        Pager->setCurrentWidget(PageData);
        Grid->SetDataSet(FTable);
        Grid->setFocus();
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при завершении запроса по остаткам"));
    }
}

// Works on the selected rows, or on the current one when nothing is selected, and shows each
// notice that ToggleDeleted() returns.
void TImportInvoicesJournalForm::ActionDeleteExecute()
{
    if (!FTable || !FTable->Active() || FTable->IsEmpty()) {
        CreateHintW(QStringLiteral("Реестр либо не открыт, либо пуст"));
        return;
    }
    QList<qint64> ids;
    for (qint64 id : Selection->GetSelectionIDInt64Arr())
        ids << id;
    if (ids.isEmpty())
        ids << currentID();
    for (const QString& notice : ImportRegister::ToggleDeleted(*DM, FTable, ids))
        CreateHint(notice);
}

// The order of the checks matters: the table must exist and be open before it is asked for rows,
// and must have rows before an id is read. Callers simply stop on 0, as the user has already been
// warned.
qint64 TImportInvoicesJournalForm::currentOrWarn(const QString& Closed, const QString& Empty, const QString& NoID)
{
    const QString warning = !FTable || !FTable->Active() ? Closed
                            : FTable->IsEmpty()          ? Empty
                            : currentID() == 0           ? NoID
                                                         : QString();
    if (warning.isEmpty())
        return currentID();
    CreateHintW(warning);
    return 0;
}

void TImportInvoicesJournalForm::ActionViewExecute()
{
    const qint64 id = currentOrWarn(QStringLiteral("Таблица не открыта\r\nОткройте список накладных, выберите необходимую"),
                                    QStringLiteral("Список накладных пуст, открывать нечего"),
                                    QStringLiteral("Не выбрана накладная"));
    if (id == 0)
        return;
    // Looks for a visible window that can take the document and reuses it. A visible form without
    // the interface leaves the pointer null, so after the loop null means that none was found and
    // a new window is created.
    IImportInvoiceAutoWork* work = nullptr;
    for (TForm* f : AllForms())
        if (f->isVisible() && (work = qobject_cast<IImportInvoiceAutoWork*>(f)))
            break;
    if (!work) {
        TForm* form = CreateRegisteredForm(QStringLiteral("TImportInvoiceForm"));
        if (!form)
            return;
        form->show();
        work = qobject_cast<IImportInvoiceAutoWork*>(form);
    }
    if (work)
        work->ImportInvoiceFromJournal(id);
}

void TImportInvoicesJournalForm::ActionSourceDataExecute()
{
    const qint64 id = currentOrWarn(QStringLiteral("Таблица не открыта"), QStringLiteral("Таблица пуста"),
                                    QStringLiteral("Не указан ID в данной записи"));
    if (id == 0)
        return;
    // The source pack is fetched from the database by id for this one document, not taken from the
    // local table.
    const QByteArray pack =
        DM->QueryValue(QStringLiteral("select packdata from import_invoices where id = :id"), {id}).toByteArray();
    if (pack.isEmpty()) {
        CreateHintW(QStringLiteral("Исходных данных в данной записи нет"));
        return;
    }
    const QString dir = GetTMPPackDir();
    // A unique name keeps a pack opened earlier, perhaps still in use by another program, from
    // being overwritten.
    const QString file = GetUniqueFileName1(dir, QStringLiteral("tmp_pack_"), QStringLiteral(".zip"));
    QFile out(file);
    // A partial write counts as a failure too, so a truncated archive is not opened.
    if (!out.open(QIODevice::WriteOnly) || out.write(pack) != pack.size())
        throw Exception(QStringLiteral("Не удалось записать файл ") + file);
    // Closing flushes the data to disk before another program reads the file. The file is left in
    // place, since that program goes on reading it after this method returns.
    out.close();
    QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

void TImportInvoicesJournalForm::ActionOpenInvoiceExecute()
{
    const QString closed = QStringLiteral("Таблица не открыта, либо пуста");
    const qint64 document = currentOrWarn(closed, closed, closed);
    if (document == 0)
        return;
    // One document can have several generated invoices. Sorting by id makes "the first" mean the
    // one with the lowest id.
    const QVariantList ids = DM->QueryValuesRows(
        QStringLiteral("select id from in_invoices where id_import_invoices = :id_import_invoices order by id"), {document});
    if (ids.isEmpty()) {
        CreateHintW(QStringLiteral("Не найдено сгенерированных накладных к этому документу"));
        return;
    }
    if (ids.size() > 1)
        CreateHintW(QStringLiteral("По данному документу найдено более одной сгенерированной накладной, открываем первую"));
    TForm* form = CreateRegisteredForm(QStringLiteral("TInInvoiceForm"));
    if (!form)
        return;
    // The form may offer either interface. The active id is set first, and Open() is called only
    // if the form is not opened yet.
    IInterfaceID* id = nullptr;
    IInterfaceOpen* open = nullptr;
    if (GetInterfaceID(form, id))
        id->SetActiveID(ids.first().toLongLong());
    if (GetInterfaceOpen(form, open) && !open->IsOpened())
        open->Open(ids.first().toLongLong(), 0);
    form->show();
}

void TImportInvoicesJournalForm::ActionSaveJournalExecute()
{
    if (!FTable || !FTable->Active())
        return;
    // Once shown, the journal window is kept on the current row by the handler connected in
    // openTerminate().
    ShowSaveJournal(currentID());
}

void TImportInvoicesJournalForm::ActionCheckStoragesExecute()
{
    if (!FTable || !FTable->Active()) {
        CreateHintW(QStringLiteral("Таблица не открыта"));
        return;
    }
    if (FTable->IsEmpty()) {
        CreateHintW(QStringLiteral("Таблица пуста"));
        return;
    }
    const int choice = SelectRowsChoice(QStringLiteral("Укажите, для каких документов провести проверку (применено будет только "
                                                "для еще не принятых документов):"),
                                        {QStringLiteral("для текущей записи"), QStringLiteral("для выделенных записей"),
                                         QStringLiteral("для всех записей  в списке")},
                                        0);
    if (choice < 0) {
        CreateHintW(QStringLiteral("Не выбрано ни одного варианта!"));
        return;
    }
    // The choices count from 0 and the modes from 1: choice 0, the current record, becomes mode 1,
    // and choice 2, all records, becomes mode 3.
    CheckStorages(choice + 1);
}

// Repeats the table checks of the command because it is public and can be called directly with a
// mode.
void TImportInvoicesJournalForm::CheckStorages(int Mode)
{
    if (!FTable || !FTable->Active()) {
        CreateHintW(QStringLiteral("Список документов не открыт"));
        return;
    }
    if (FTable->IsEmpty()) {
        CreateHintW(QStringLiteral("Список документов пуст"));
        return;
    }
    // For a single document no wait window is made, and the check receives a null pointer instead.
    std::unique_ptr<IWaitWindow> wait;
    if (Mode == 2 || Mode == 3)
        wait = CreateWaitWindow(QStringLiteral("Идет проверка документов"));
    // The selection is passed as a question about one id. The helper keeps ids as text, hence the
    // conversion.
    const int found = ImportRegister::CheckStorages(
        *DM, FTable, Mode, [this](qint64 ID) { return Selection->IsSelected(QString::number(ID)); }, wait.get());
    // The wait window is closed before the result is shown, so that it does not cover the hint.
    wait.reset();
    Grid->viewport()->update();
    CreateHint(QStringLiteral("Найдено записей: ") + QString::number(found), QStringLiteral("Операция завершена"), 30);
}

void TImportInvoicesJournalForm::ActionPrintExecute()
{
    if (!FTable || !FTable->Active()) {
        CreateHintW(QStringLiteral("Данные не открыты"));
        return;
    }
    TRepoManager manager(this);
    manager.GroupName = QStringLiteral("Список импортируемых накладных");
    // Reports get the loaded table, so they reflect the filters of the last load and not edits
    // changed since.
    manager.SetDataSet(FTable);
    manager.Execute(0);
}

void TImportInvoicesJournalForm::ActionTemplateExecute()
{
    // Only the check is needed here; the values below are read from the current row itself.
    if (currentOrWarn(QStringLiteral("Не открыты данные"), QStringLiteral("Таблица пуста"), QStringLiteral("Таблица пуста")) == 0)
        return;
    // The supplier's own code for the consignee is preferred; without one, the consignee's name
    // serves as the code.
    QString code = FTable->FieldByName(QStringLiteral("ID_CONSIGNEE_EXTERN"))->AsString();
    if (code.isEmpty())
        code = FTable->FieldByName(QStringLiteral("NAME_CONSIGNEE"))->AsString();
    CreateOrgCodeTemplate(FTable->FieldByName(QStringLiteral("ID_ORGS"))->AsLargeInt(),
                          FTable->FieldByName(QStringLiteral("ID_CONSIGNEE"))->AsLargeInt(), code);
}

void TImportInvoicesJournalForm::ActionImportEgaisExecute()
{
    IImportRegisterEgais* egais = Registered<IImportRegisterEgais>();
    if (!egais)
        return;
    QString result;
    try {
        // Lives only inside the try block, so the window is gone before the error hint or the
        // reload, also when the import throws.
        std::unique_ptr<IWaitWindow> wait = CreateWaitWindow(QStringLiteral("Идет импорт накладных из транспортного модуля ЕГАИС"));
        result = egais->ImportEgaisDocuments();
    } catch (const std::exception& e) {
        SetResultData(QStringLiteral("Ошибка при получении накладных из ТТМ ЕГАИС:\r\n") + ExceptionMessage(e));
        CreateHintE(ResultData());
        return;
    }
    SetResultData(result);
    // Reloads to show the newly filed documents; 0 makes Open() return to the document that is
    // current now.
    Open(0);
}

void TImportInvoicesJournalForm::ActionEgaisDocsExecute()
{
    if (IImportRegisterEgais* egais = Registered<IImportRegisterEgais>())
        egais->ShowEgaisDocuments();
}

// The selected ids may be an empty list, which is passed on as it is. The result lines are
// appended to the result text, unlike the EGAIS answer, which replaces it.
void TImportInvoicesJournalForm::ActionEDOConfirmExecute()
{
    TImportAnswers answers(DM->FibDB(), FTable, this);
    answers.EDOScript = TMyDBIniFile(nullptr, *DM->Ini()).GetEDOScript();
    QList<qint64> selected;
    for (qint64 id : Selection->GetSelectionIDInt64Arr())
        selected << id;
    answers.ActionEDOConfirm(selected);
    for (const QString& line : answers.ResultLines)
        AddResultData(line);
    Grid->viewport()->update();
}

void TImportInvoicesJournalForm::ActionClearEDOIDExecute()
{
    TImportAnswers answers(DM->FibDB(), FTable, this);
    answers.ActionClearEDOID();
    // Redraws the visible rows, as the answers object was given the same table the grid shows.
    Grid->viewport()->update();
}

void TImportInvoicesJournalForm::ActionAnswerEgaisExecute()
{
    TImportAnswers answers(DM->FibDB(), FTable, this);
    answers.ActionEgaisAnswer();
    // An empty result leaves the earlier text in place.
    if (!answers.ResultData.isEmpty())
        SetResultData(answers.ResultData);
    Grid->viewport()->update();
}
