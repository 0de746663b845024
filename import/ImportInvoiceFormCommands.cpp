// The import window's commands: reading, registration, clearing, names, rows, barcodes, marks,
// glossaries and the generation of the incoming invoice.
#include "import/ImportInvoiceForm.h"
#include "import/ReadTable.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "core/WaitWindow.h"
#include "core/Variants.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "grid/kmCopyTable2TableUnit.h"
#include "grid/kmDBGrid.h"
#include "gui/kmComboEdit.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmShowHintUnit.h"
#include "import/ImportGenerate.h"
#include "import/ImportScript.h"
#include "import/OstrelPackage.h"
#include "import/ImportRegister.h"
#include "import/ImportRegisterForm.h"
#include "import/ImportRowsStore.h"
#include "import/ImportScan.h"
#include "import/ProducersBarcodesForm.h"
#include "invoices_in/InInvoiceUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "refbooks/r7ProdGlossaryUnit.h"
#include "refbooks/r7RefElementGoodsUnit.h"
#include "shell/IniUnit.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QTabWidget>

namespace importInvoiceFormCommands {
namespace {

// A null id reads as 0, and the callers in this file take 0 to mean that the row has no such id.
qint64 rowID(TDataSet* T, const char* Name)
{
    TField* f = T->FieldByName(QString::fromLatin1(Name));
    return f->IsNull() ? 0 : f->AsLargeInt();
}

} // namespace
} // namespace importInvoiceFormCommands

// ---- Reading ------------------------------------------------------------------------------------

void TImportInvoiceForm::SpButtonReadFileClick()
{
    // The variant already chosen in the window wins. The one remembered in the ini file is used
    // only when none is chosen and the window has a SessionVarName, which is part of the key, so
    // differently named sessions remember separately.
    QString variant = CurrentFieldsVAriantName;
    const QString key = QStringLiteral("varname") + SessionVarName;
    const QString section = QString::fromLatin1(metaObject()->className());
    if (variant.isEmpty() && !SessionVarName.isEmpty())
        variant = AppIniFile().ReadString(section, key, QString());
    // A registered IImportTableReader takes the place of the built-in ReadTable. When either
    // returns false, the method leaves before CreateTable, so the rows already in the window stay.
    TClientDataSet source;
    IImportTableReader* reader = Registered<IImportTableReader>();
    if (reader ? !reader->ReadTable(&source, variant, SessionVarName)
               : !::ReadTable(&source, QString(), QString(), QString(), SessionVarName, variant))
        return;
    try {
        // With controls disabled, TableAfterScroll and the register write-backs return at once
        // during the copy. TableBeforePost has no such check.
        FTable->DisableControls();
        try {
            CreateTable();
            TStringList targets;
            // Builds "field=caption" pairs such as "PRICE=Цена" as the possible targets. Volume
            // and marks_count have captions too but are calculated by TableCalcFields, so the
            // IsDataField test drops them.
            for (const auto& [name, caption] : ImportInvoiceColumnCaptions()) {
                if (TField* f = FTable->FindField(name); f && f->IsDataField())
                    targets.Add(name + u'=' + caption);
            }
            CopyTab2Tab(&source, FTable, &targets, true, variant);
        } catch (...) {
            FTable->EnableControls();
            throw;
        }
        FTable->EnableControls();
        // Runs after EnableControls because it moves to the first row, and TableAfterScroll
        // ignores moves made while controls are disabled.
        CompleteHeaderFromFirstRow();
        // Reached only when the copy did not throw, so a variant that failed is not remembered.
        if (!SessionVarName.isEmpty())
            AppIniFile().WriteString(section, key, variant);
        ShowSummary();
        CheckOutPrices();
    } catch (const std::exception& e) {
        // Without dialogs the caller has to learn of the failure, so the exception goes on;
        // otherwise the user gets a hint and the method returns normally.
        if (FNoDialog)
            throw;
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при приеме:"));
    }
}

// Common frame for the script and package imports: opens the table if needed, runs Read with
// controls disabled, then refreshes the totals. A table that is already open is not recreated
// here, so what happens to its rows is up to Read.
void TImportInvoiceForm::ReadInto(const QString& ErrorHeader, const std::function<void()>& Read)
{
    try {
        if (!FTable->Active())
            CreateTable();
        FTable->DisableControls();
        try {
            Read();
        } catch (...) {
            // Every exit has to re-enable the controls; otherwise the grid would stay frozen and
            // the write-backs would stay switched off.
            FTable->EnableControls();
            throw;
        }
        FTable->EnableControls();
        // Done after EnableControls so that TableAfterScroll does not skip this move.
        FTable->First();
        ShowSummary();
        CheckOutPrices();
    } catch (const std::exception& e) {
        if (FNoDialog)
            throw;
        // Read may have added some rows before it failed, so the totals are redrawn to match what
        // the table holds now.
        ShowSummary();
        CreateHintE(ExceptionMessage(e), ErrorHeader);
    }
}

void TImportInvoiceForm::ImportInvoiceFromScript(const QString& ScriptFile, const QString& SessVarName, qint64 AID_ORG)
{
    // ReadInto calls the lambda before it returns, so capturing the parameters by reference is
    // sound.
    ReadInto(QStringLiteral("Ошибка при выполнении скрипта"), [&] {
        ReadInvoiceByScript(FTable, FHeader, ScriptFile, SessVarName, QString(), AID_ORG);
    });
}

void TImportInvoiceForm::ImportInvoiceFromOstrelPackage(qint64 AID_ORG)
{
    Q_UNUSED(AID_ORG) // the package names its supplier itself
    const QString section = QString::fromLatin1(metaObject()->className());
    const QString key = QStringLiteral("Importfromostrel") + SessionVarName;
    QFileDialog dialog(this, QStringLiteral("Укажите пакет с накладной"), AppIniFile().ReadString(section, key, QString()));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({QStringLiteral("Пакеты с накладными (*.zip)"), QStringLiteral("Все (*)")});
    // Cancelling leaves the table, the header and the remembered folder as they were.
    if (ShowModal(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString file = dialog.selectedFiles().constFirst();
    // Stored before the package is read, so the folder is remembered even if reading fails. For
    // "/data/in/pack.zip" the stored value is "/data/in/".
    AppIniFile().WriteString(section, key, QFileInfo(file).absolutePath() + u'/');
    ReadInto(QStringLiteral("Ошибка при приеме:"), [&] {
        // The wait window belongs to the lambda, so it is gone before ReadInto shows totals or an
        // error hint, also when reading throws.
        std::unique_ptr<IWaitWindow> wait = FNoDialog ? nullptr : CreateWaitWindow(QStringLiteral("Идет просмотр пакета"), false);
        ReadInvoicePackage(FTable, FHeader, file);
    });
}

void TImportInvoiceForm::BtnImportFromJournalClick()
{
    TImportInvoicesJournalForm* journal = nullptr;
    // The loop does not stop at the first match: with several journals open, the last one in
    // AllForms is used. A new one is created only when there is none.
    for (TForm* form : AllForms()) {
        if (auto* j = qobject_cast<TImportInvoicesJournalForm*>(form))
            journal = j;
    }
    if (!journal)
        journal = new TImportInvoicesJournalForm(nullptr);
    journal->show();
    journal->raise();
    // The supplier is set before Open, so the journal already has it chosen when it opens. An
    // ID_ORG of 0 leaves the journal's own choice alone.
    if (ID_ORG != 0) {
        if (TkmRefElement* org = GetElement(journal->EditOrg, false))
            org->SetIDInt(ID_ORG);
    }
    journal->Open();
}

// ---- Registration -------------------------------------------------------------------------------

namespace {

// Runs a registration command with the window's no-dialog flag; errors reach the user unless the
// window works without dialogs.
template <class F>
void runRegistration(TImportInvoiceForm* Form, F&& Body)
{
    // Copied on each run rather than once, because AnalyseAllBooks switches FNoDialog on for a
    // single run.
    Form->Registration()->NoDialog = Form->FNoDialog;
    try {
        Body();
    } catch (const std::exception& e) {
        if (Form->FNoDialog)
            throw;
        CreateHintE(ExceptionMessage(e), QStringLiteral("Регистрация"));
    }
    // Also reached after an error that was shown as a hint, since part of the codes may have been
    // set by then.
    if (Form->FNoDialog == false && Form->Table()->Active())
        Form->ShowSummary();
}

} // namespace

void TImportInvoiceForm::NRegAllClick() { runRegistration(this, [this] { FRegistration->RegAll(); }); }
void TImportInvoiceForm::NRegTovarClick() { runRegistration(this, [this] { FRegistration->RegGoods(); }); }
void TImportInvoiceForm::NRegProducerClick() { runRegistration(this, [this] { FRegistration->RegProducers(); }); }
void TImportInvoiceForm::NRegSertifClick() { runRegistration(this, [this] { FRegistration->RegCertifiers(); }); }
void TImportInvoiceForm::NNewCodesClick() { runRegistration(this, [this] { FRegistration->NewCodes(); }); }

void TImportInvoiceForm::NRegAllWithoutDialogClick()
{
    runRegistration(this, [this] { FRegistration->RegAllWithoutDialog(); });
}

void TImportInvoiceForm::ActionRegArticlesExecute()
{
    // The action obeys the enabled state of SpeedButtonNN and does nothing while that button is
    // disabled.
    if (SpeedButtonNN->isEnabled())
        runRegistration(this, [this] { FRegistration->RegArticles(); });
}

void TImportInvoiceForm::ActionNotVisibleRegAllExecute()
{
    if (SpeedButtonNN->isEnabled() && FTable->Active())
        NRegAllClick();
}

// Runs the full registration silently and returns the sum of the four Pass counters, so counters
// of 3, 1, 0 and 2 give 6. With FNoDialog set, runRegistration rethrows, and an error therefore
// reaches the caller instead of a hint.
int TImportInvoiceForm::AnalyseAllBooks()
{
    const bool old = FNoDialog;
    FNoDialog = true;
    try {
        NRegAllClick();
    } catch (...) {
        // The flag must be put back on this path as well, or the window would stay silent after a
        // failed run.
        FNoDialog = old;
        throw;
    }
    FNoDialog = old;
    return PassNNC() + PassProducerC() + PassSertifC() + PassAnalizeC();
}

// Empties the id fields picked by Which in each row it visits: 0 all four, 1 goods, 2 producers, 3
// certifiers, 4 the certifiers of the analysis. The order of the lists below is therefore part of
// the contract with the callers.
void TImportInvoiceForm::ClearCodes(int Which)
{
    if (!CheckTableOpen(QStringLiteral("Ошибка! Таблица еще не открыта")))
        return;
    static const QList<QStringList> fields = {
        {QStringLiteral("ID_GOODS"), QStringLiteral("ID_PRODUCERS"), QStringLiteral("ID_CERTIFIERS"),
         QStringLiteral("ID_CERTIFIERS_ANALIZE")},
        {QStringLiteral("ID_GOODS")},
        {QStringLiteral("ID_PRODUCERS")},
        {QStringLiteral("ID_CERTIFIERS")},
        {QStringLiteral("ID_CERTIFIERS_ANALIZE")}};
    FTable->DisableControls();
    try {
        for (FTable->First(); !FTable->Eof(); FTable->Next()) {
            FTable->Edit();
            for (const QString& f : fields.value(Which))
                FTable->FieldByName(f)->Clear();
            // The post runs TableBeforePost, which empties what depended on the code. With Which =
            // 2, for example, clearing ID_PRODUCERS also clears NAME_PRODUCER_THIS and the country
            // fields.
            FTable->Post();
        }
    } catch (...) {
        FTable->EnableControls();
        throw;
    }
    FTable->First();
    FTable->EnableControls();
    CreateHint(QStringLiteral("Очистка кодов окончена"));
}

void TImportInvoiceForm::BtnChangeNamesClick()
{
    if (!FTable->Active())
        return;
    // This changes the reference books and not just the imported rows, hence the question; any
    // answer but 1 stops here.
    if (GetConfirm(QStringLiteral("Внести изменения в наименования товаров и производителей в наших справочниках?")) != 1)
        return;
    {
        // The inner block ends the wait window's life before the closing hint is shown.
        std::unique_ptr<IWaitWindow> wait = CreateWaitWindow(
            QStringLiteral("Идет проверка наименований в наших справочниках товаров и производителей по зарегистрированным позициям"),
            true);
        if (wait)
            wait->SetProgressBounds(0, FTable->RecordCount());
        // The store only borrows the wait window, which may be null; ownership stays with this
        // block.
        TImportRowsStore(*DM).CopyNamesToBooks(FTable, wait.get());
    }
    FTable->First();
    CreateHintI(QStringLiteral("Операция переноса наименований завершена."));
}

// ---- Rows ---------------------------------------------------------------------------------------

void TImportInvoiceForm::NDublicateRowClick()
{
    if (!FTable->Active() || FTable->IsEmpty())
        return;
    // The values are collected before Insert, because afterwards the same field objects read the
    // new, empty row. The auto-increment ID is left out so that the copy gets its own, and
    // calculated fields are left out because they are worked out again.
    QList<QPair<TField*, QVariant>> values;
    for (int i = 0; i < FTable->FieldCount(); ++i) {
        TField* f = FTable->Fields(i);
        if (f->IsDataField() && f->DataType() != ftAutoInc)
            values.append({f, f->AsVariant()});
    }
    FTable->Insert();
    // Nulls are skipped, as the fields of a freshly inserted row are empty anyway.
    for (const auto& [field, value] : values) {
        if (value.isValid() && !VarIsNull(value))
            field->SetAsVariant(value);
    }
    FTable->Post();
}

void TImportInvoiceForm::NEditGoodsClick()
{
    if (!CheckTableOpen(QStringLiteral("Таблица не открыта")))
        return;
    const qint64 goods = importInvoiceFormCommands::rowID(FTable, "ID_GOODS");
    if (goods == 0) {
        CreateHintW(QStringLiteral("Этот товар еще не согласован ни с одним номенклатурным кодом"));
        return;
    }
    auto* element = CreateRefElement<Tr7RefElementGoods>(this);
    element->SetIDInt(goods);
    const bool saved = element->UpdateDialog();
    element->deleteLater();
    // No field is changed here. The post is made for TableBeforePost, which fills NAME_THIS,
    // MaxPERCENT, MNN_THIS and PRICE_GOODS again after the goods card was saved.
    if (saved) {
        FTable->Edit();
        FTable->Post();
    }
}

void TImportInvoiceForm::N7Click() { TImportBarcodes(*DM, FTable).RemoveFromBook(); }

void TImportInvoiceForm::NAddBarcodeClick(bool GTIN) { TImportBarcodes(*DM, FTable).SaveToBook(GTIN); }

void TImportInvoiceForm::NProducerBarcodesRegClick()
{
    tr7RefProducerBarcodesForm* book = nullptr;
    for (TForm* form : AllForms()) {
        // Instances opened as dialogs are passed over, so only an ordinary book window is reused
        // and refiltered.
        if (auto* b = qobject_cast<tr7RefProducerBarcodesForm*>(form); b && !b->IsDialog())
            book = b;
    }
    if (!book)
        book = CreateRefForm<tr7RefProducerBarcodesForm>();
    book->show();
    book->raise();
    // Filter 1 of the book gets the barcode of the current row; without an open table the book's
    // filter is left as it is.
    if (FTable->Active())
        book->SetFilterStringNum(1, FTable->FieldByName(QStringLiteral("BARCODE"))->AsString());
}

void TImportInvoiceForm::kmBarCodeScanerReceiver1ScannerEvent(QObject* Sender, QString& ScanCode)
{
    Q_UNUSED(Sender)
    try {
        TImportBarcodes(*DM, FTable).Scanned(ScanCode);
    } catch (const std::exception& e) {
        // Scanner errors end here as a hint, whatever FNoDialog says, and do not reach the sender
        // of the event.
        CreateHintE(ExceptionMessage(e));
    }
}

void TImportInvoiceForm::ShowMarksDialog()
{
    if (!FTable->Active())
        return;
    auto* dialog = new TEditImpInvMarksForm(this, this);
    // The dialog has a Qt parent as well, but the unique_ptr deletes it first, and a deleted child
    // leaves its parent's list, so it is not deleted twice.
    std::unique_ptr<TEditImpInvMarksForm> owned(dialog);
    dialog->SetIDInvoiceROW(importInvoiceFormCommands::rowID(FTable, "ID_IMPORT_INVOICES_ROWS"));
    ShowModal(dialog);
}

// ---- Glossaries ---------------------------------------------------------------------------------

void TImportInvoiceForm::ShowGlossary(int Type)
{
    TGlossaryForm* form = nullptr;
    try {
        // If creation fails, the previous glossary window and type stay in force, because both
        // members are assigned only afterwards.
        form = CreateGlossaryForm();
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e));
        return;
    }
    FGlossaryForm = form;
    FGlossaryType = Type;
    form->SetGlossaryType(TGlossaryTypes(Type));
    // Called by hand so that the glossary shows the current row at once instead of waiting for the
    // next move.
    TableAfterScroll(FTable);
}

// Keeps the glossary window on the code of the current row. Moves made while controls are disabled
// are ignored, so bulk loops do not refresh it for each row.
void TImportInvoiceForm::TableAfterScroll(TDataSet* DataSet)
{
    auto* form = qobject_cast<TGlossaryForm*>(FGlossaryForm.data());
    if (!form || !DataSet->Active() || DataSet->ControlsDisabled())
        return;
    static const char* const ids[] = {"ID_GOODS", "ID_PRODUCERS", "ID_CERTIFIERS", "ID_CERTIFIERS_ANALIZE"};
    // FGlossaryType indexes the list above and is clamped to it, so 7 would be read as 3, the
    // certifiers of the analysis. A row without a code passes an empty id.
    const qint64 id = importInvoiceFormCommands::rowID(DataSet, ids[qBound(0, FGlossaryType, 3)]);
    form->SetID(id != 0 ? QString::number(id) : QString());
    form->show();
}

// ---- Generation ---------------------------------------------------------------------------------

void TImportInvoiceForm::RegisterInvoice()
{
    // Generation gets all it needs from the window in this one structure. Errors are not caught
    // here; SpButtonImportRegisterClick decides whether they become a hint.
    TImportGenerateSource source;
    source.IDImportInvoice = FIDImportInvoice;
    source.Header = FHeader;
    source.Rows = FTable;
    // 0 stands for no storage, which is also what a window without a storage box passes.
    source.StorageBoxID = StorageElement ? StorageElement->IDInt() : 0;
    source.NoDialog = FNoDialog;
    source.CheckDublicateStr = CheckDublicateStr;
    source.CheckFirstCena = CheckFirstCena;
    source.CheckAddNamesAuto = CheckAddNamesAuto;
    // Generation can call back for new codes. The call goes through runRegistration, so its errors
    // become a hint with dialogs on and an exception with dialogs off.
    source.AddNamesAuto = [this] { NNewCodesClick(); };
    ImportGenerate::RegisterInvoice(*DM, source, FInInvoiceForm);
}

bool TImportInvoiceForm::CheckGeneratedDocsFromJournal()
{
    return ImportGenerate::CheckGeneratedDocsFromJournal(*DM, FHeader);
}

void TImportInvoiceForm::SpButtonImportRegisterClick()
{
    try {
        RegisterInvoice();
    } catch (const std::exception& e) {
        if (FNoDialog)
            throw;
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при генерации накладной"));
        return;
    }
    // Reached only after a successful run. With a filter on, the window stays open, since the user
    // was looking at only part of the rows.
    if (!FNoDialog && !FTable->Filtered())
        close();
}
