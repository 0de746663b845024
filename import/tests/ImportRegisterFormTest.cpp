// The register of imported invoices on a real database: filters, colours, deletion marks, the
// storages check and the right.
#include "import/ImportRegisterForm.h"

#include "core/SysUtils.h"
#include "services/kmFiles.h"
#include "grid/kmColumsEditorDialogs.h"
#include "grid/kmDBGrid.h"
#include "gui/SelectionRowsHelperUnit.h"
#include "gui/kmComboEdit.h"
#include "gui/tests/NoticeTestSupport.h"
#include "import/ImportRegisterFormDialogs.h"
#include "import/ImportRegisterFormQuery.h"
#include "import/ImportRegistration.h"
#include "invoices_in/InInvoiceUnit.h"
#include "invoices_in/InvoicesInRegistration.h"
#include "platform/dataset/DataSet.h"
#include "refbooks/tests/RefDMTest.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"
#include "testkit/PumpUntil.h"
#include "testkit/ScriptedQuestions.h"
#include "testkit/TestUser.h"
#include "testkit/WindowShots.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QTableWidget>
#include <QTemporaryDir>
#include "testkit/Printers.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// The date of every document in these tests; the period filter is set relative to it.
const QDate kDay(2026, 12, 10);

// Builds six documents of one supplier that differ in consignee, code, answer, deletion mark and
// acceptance, and drives the register window over them. Most tests follow one path: newForm, load,
// locate a document, run a command, then check the notices, the window's row and the database.
class ImportRegisterFormTest : public RefDMTest
{
protected:
    void SetUp() override
    {
        RegisterImport();
        RegisterInvoicesIn();
        // The tables are listed from dependent to referenced, for example marks, rows, documents,
        // organisations. Keep that order when adding one.
        ConnectDM({"IMPORT_INVOICES_SAVE_JOURNAL", "IMPORT_INVOICES_MARKS", "IMPORT_INVOICES_ROWS", "IN_INVOICES_ROWS_JOIN",
                   "OUT_INVOICES_ROWS", "OUT_INVOICES", "CARDS_PRICES_IN", "IN_INVOICES_ROWS", "CARDS", "IN_INVOICES",
                   "IMPORT_INVOICES", "ORGS_CODES", "DOC_REASONS", "ORGS"});
        exec("insert into orgs (id, name, is_storage) values (2001, 'Аптека на Ленина', 1)");
        exec("insert into orgs (id, name, is_storage) values (2004, 'Аптека на Мира', 1)");
        exec("insert into orgs (id, name, is_in_orgs) values (2002, 'Поставщик', 1)");
        exec("insert into doc_reasons (id, code, name, invoice_type) values (22, '01', 'Приход', 0)");
        // 1: consignee known; 2: none, code ТТ-7; 3: a repeat of 1; 4: deleted; 5: accepted, no consignee;
        // 6: none, code unknown but the name is a code.
        doc(1, "A-1", 2001, "ТТ-1", "Аптека 1", 1);
        doc(2, "B-2", 0, "ТТ-7", "Аптека 2", 2);
        doc(3, "A-1", 2001, "ТТ-1", "Аптека 1", 4);
        doc(4, "C-3", 0, "", "Аптека 4", 0);
        // A document is marked as deleted by giving it a deletion time; the record itself stays.
        exec("update import_invoices set date_deleted = current_timestamp where id = 4");
        doc(5, "D-4", 0, "ТТ-7", "Аптека 5", 0);
        doc(6, "E-5", 0, "НЕТ", "Аптека на Мира", 0);
        // This incoming invoice refers to document 5, and that link is what makes the document
        // accepted.
        exec("insert into in_invoices (id, number_doc, date_doc, id_storage, id_orgs, id_doc_reasons, id_import_invoices) "
             "values (601, '1', ?, 2001, 2002, 22, 5)",
             {kDay});
        // Both codes lead to storage 2004: one is a pattern for codes beginning with ТТ, the other
        // a full name for documents whose code is unknown.
        exec("insert into orgs_codes (id_orgs_external, id_orgs_internal, code) values (2002, 2004, 'ТТ%')");
        exec("insert into orgs_codes (id_orgs_external, id_orgs_internal, code) values (2002, 2004, 'Аптека на Мира')");
    }
    void TearDown() override
    {
        // The pointer is null when the test has already deleted the window, and deleting null does
        // nothing. The window goes before the base class takes down the database side.
        delete form.data();
        CloseHints();
        RefDMTest::TearDown();
        FreeAppIniFile();
    }
    // Zero stands for "none": a zero Consignee or Answer is stored as null, and without an answer
    // the answer time is null too. Each document has the sum 100, so totals can be counted by
    // hand.
    static void doc(int ID, const char* Number, qint64 Consignee, const char* Code, const char* Name, int Answer)
    {
        exec("insert into import_invoices (id, id_orgs, number_doc, date_doc, id_consignee, id_consignee_extern, "
             "name_consignee, answer_type, answer_dt, summary, systag) values (?, 2002, ?, ?, ?, ?, ?, ?, ?, 100, "
             "'AUTO_IMPORT')",
             {ID, QString::fromUtf8(Number), kDay, Consignee ? QVariant(Consignee) : QVariant(), QString::fromUtf8(Code),
              QString::fromUtf8(Name), Answer ? QVariant(Answer) : QVariant(),
              Answer ? QVariant(QDateTime(kDay, QTime(12, 0))) : QVariant()});
    }
    TImportInvoicesJournalForm* newForm()
    {
        // A previous window is not deleted here, only forgotten, so a test that opens a second one
        // must delete the first itself.
        form = new TImportInvoicesJournalForm;
        // The period starts one day before the documents, so they fall inside it by default.
        form->EditMinDate->setDate(kDay.addDays(-1));
        return form;
    }
    // Loads the list and waits for the load; the ids in list order.
    QList<qint64> load()
    {
        // The load runs in the background, so events are pumped until it ends, for at most 20
        // seconds.
        form->Open(0);
        EXPECT_TRUE(PumpUntil([this] { return !form->Loading(); }, 20000));
        QList<qint64> ids;
        TDataSet* t = form->Table();
        // Without an open table the list is empty. The test without the right depends on this,
        // since its window never gets a table.
        if (!t || !t->Active())
            return ids;
        // The loop leaves the table past its last row, so a test must call locate before it reads
        // the current row.
        for (t->First(); !t->Eof(); t->Next())
            ids << t->FieldByName(QStringLiteral("ID"))->AsLargeInt();
        return ids;
    }
    bool locate(qint64 ID) { return form->Table()->Locate(QStringLiteral("ID"), ID); }
    // The colours the rules give the current row's cell of Field.
    std::pair<TColor, TColor> colours(const char* Field)
    {
        // Starts from black on white and lets the rules change both, so a colour still at its
        // default means that no rule applied to this cell.
        TGridFont font;
        font.Color = clBlack;
        TColor bg = clWhite;
        form->CellColours(form->Table()->FieldByName(QLatin1String(Field)), font, bg);
        return {font.Color, bg};
    }

    // The settings file sets the process's date forms; they are put back.
    const TScopedValue<TFormatSettings> formats{FormatSettings};
    // Must stay declared before exeName, which takes its path when it is initialised; members are
    // initialised in the order of declaration.
    QTemporaryDir appFolder;
    // The program's name is moved into the temporary folder, so files the program keeps beside
    // itself land there and vanish with the test.
    const TScopedSetting<QString> exeName{SetAppExeFileName, appFolder.path() + QStringLiteral("/shop")};
    TestUser user{QCoreApplication::instance()};
    // Becomes null by itself when the window is deleted, which makes the delete in TearDown
    // harmless after a test has closed the window.
    QPointer<TImportInvoicesJournalForm> form;
};

} // namespace

TEST(ImportRegisterQuery, AnswerTypeTexts)
{
    // Null and 0 both mean no answer and give an empty text. A number with no text of its own,
    // here 4, gives a question mark.
    const std::pair<QVariant, QString> cases[] = {
        {QVariant(), QString()},
        {0, QString()},
        {1, QStringLiteral("Подтверждено")},
        {2, QStringLiteral("Отвергнуто")},
        {3, QStringLiteral("Расхождения")},
        {4, QStringLiteral("?")},
    };
    for (const auto& [type, text] : cases)
        EXPECT_EQ(text, ImportRegister::AnswerTypeText(type)) << type.toString().toStdString();
}

TEST(ImportRegisterQuery, OutsideTextIsBoundNeverSpliced)
{
    ImportRegister::TFilters f;
    // The quote would end a text literal if the filter were joined into the SQL, and the rest
    // would become part of the condition.
    f.SupplierText = QStringLiteral("x' or 1=1 --");
    f.NumberDoc = QStringLiteral("'");
    f.EdoStatus = QStringLiteral("отпр");
    const ImportRegister::TQuery q = ImportRegister::BuildQuery(f);
    EXPECT_FALSE(q.SQL.contains(QStringLiteral("1=1 --")));
    EXPECT_TRUE(q.SQL.contains(QStringLiteral("and number_doc containing :number_doc")));
    EXPECT_TRUE(q.SQL.endsWith(QStringLiteral("order by ii.id desc")));
    // Only the filled filters produce parameters, in this order. Supplier and number are bound as
    // typed, while the status is put in upper case between percent signs: "отпр" becomes "%ОТПР%".
    const QList<QPair<QString, QVariant>> expected{{QStringLiteral("name_org"), f.SupplierText},
                                                   {QStringLiteral("number_doc"), f.NumberDoc},
                                                   {QStringLiteral("edo_status"), QStringLiteral("%ОТПР%")}};
    EXPECT_EQ(expected, q.Params);
}

// Runs each filter alone against the same six documents and compares the ids in list order, so
// sorting is checked together with filtering.
TEST_F(ImportRegisterFormTest, FiltersKeepTheDocumentsTheySay)
{
    newForm();
    struct Case
    {
        const char* Name;
        std::function<void()> Set;
        QList<qint64> Ids;
    };
    // Document 4 is deleted and appears only in the second case. Documents 1 and 3 have a
    // consignee, only 5 is accepted, 3 repeats 1, and 1, 2 and 3 have answers. The number "a-"
    // finds A-1 whatever the case of its letters.
    const Case cases[] = {
        {"defaults: deleted hidden, newest first", [] {}, {6, 5, 3, 2, 1}},
        {"deleted shown", [this] { form->CheckNotShowDeleted->setChecked(false); }, {6, 5, 4, 3, 2, 1}},
        {"storage given", [this] { form->EditFilterHasStorage->setCurrentIndex(1); }, {3, 1}},
        {"storage not given", [this] { form->EditFilterHasStorage->setCurrentIndex(2); }, {6, 5, 2}},
        {"not accepted", [this] { form->EditFilterCreateInvoiceDT->setCurrentIndex(1); }, {6, 3, 2, 1}},
        {"accepted", [this] { form->EditFilterCreateInvoiceDT->setCurrentIndex(2); }, {5}},
        {"repeats hidden", [this] { form->CheckNotShowDuplicates->setChecked(true); }, {6, 5, 2, 1}},
        {"answered", [this] { form->EditFilterAnswer->setCurrentIndex(2); }, {3, 2, 1}},
        {"number", [this] { form->EditNumberDoc->setText(QStringLiteral("a-")); }, {3, 1}},
        {"chronology", [this] { form->EditOrder->setCurrentIndex(0); }, {1, 2, 3, 5, 6}},
        {"typed supplier", [this] { form->EditOrg->setText(QStringLiteral("Постав")); }, {6, 5, 3, 2, 1}},
        {"period after the documents", [this] { form->EditMinDate->setDate(kDay.addDays(1)); }, {}},
    };
    for (const Case& c : cases) {
        // All cases share one window, so every control a case may change is put back first. A new
        // case that touches another control needs its reset here.
        form->CheckNotShowDeleted->setChecked(true);
        form->CheckNotShowDuplicates->setChecked(false);
        for (QComboBox* box : {form->EditFilterHasStorage, form->EditFilterCreateInvoiceDT, form->EditFilterAnswer})
            box->setCurrentIndex(0);
        form->EditOrder->setCurrentIndex(1);
        form->EditNumberDoc->clear();
        form->EditOrg->clear();
        form->EditMinDate->setDate(kDay.addDays(-1));
        c.Set();
        EXPECT_EQ(c.Ids, load()) << c.Name;
    }
    // The last case changed only the period, so restoring it brings back the default list.
    form->EditMinDate->setDate(kDay.addDays(-1));
    load();
    // Five documents are listed, the deleted one is hidden: 5 × 100 = 500.
    EXPECT_EQ(FormatFloat(QStringLiteral(",0.00"), 500.0), form->LabSumma->text()) << "the total of the listed documents";
}

TEST_F(ImportRegisterFormTest, RepeatsDeletedAndTypedNumbersAreColoured)
{
    newForm();
    // Document 4 must be in the list for its colours to be checked.
    form->CheckNotShowDeleted->setChecked(false);
    load();
    ASSERT_TRUE(locate(3));
    EXPECT_GT(form->Table()->FieldByName(QStringLiteral("DUPLICATES_CNT"))->AsInteger(), 0);
    // Colours are written as blue, green, red from the high byte down, so 0x000080 is
    // half-strength red.
    EXPECT_EQ(TColor(0x000080), colours("NUMBER_DOC").first) << "a repeat in maroon";
    EXPECT_EQ(QStringLiteral("?"), form->Table()->FieldByName(QStringLiteral("ANSWER_TYPE_TXT"))->AsString())
        << "a withdrawal";
    ASSERT_TRUE(locate(2));
    EXPECT_EQ(QStringLiteral("Отвергнуто"), form->Table()->FieldByName(QStringLiteral("ANSWER_TYPE_TXT"))->AsString());
    ASSERT_TRUE(locate(4));
    EXPECT_EQ(TColor(0xC0C0C0), colours("SUMMARY").second) << "deleted on silver";
    // The deleted row is not silver all over: the number cell keeps its white background.
    EXPECT_EQ(TColor(clWhite), colours("NUMBER_DOC").second);

    // Typed but not applied: matching rows and the edit are highlighted.
    form->EditNumberDoc->setText(QStringLiteral("b-"));
    ASSERT_TRUE(locate(2));
    // The highlight takes its background from the first rule, so a colour chosen by the user there
    // would be followed.
    EXPECT_EQ(form->Rules[0].Background->Selected(), colours("NAME_ORG").second);
    EXPECT_NE(form->palette().color(QPalette::Base), form->EditNumberDoc->palette().color(QPalette::Base));
    // Loading applies the typed number. From then on the filter and the edit agree, and both
    // highlights must disappear.
    EXPECT_EQ(QList<qint64>{2}, load());
    ASSERT_TRUE(locate(2));
    EXPECT_EQ(TColor(clWhite), colours("NAME_ORG").second) << "applied: no highlight";
    EXPECT_EQ(form->palette().color(QPalette::Base), form->EditNumberDoc->palette().color(QPalette::Base));
}

TEST_F(ImportRegisterFormTest, MarkingSelectedDocumentsTogglesEachOne)
{
    newForm();
    form->CheckNotShowDeleted->setChecked(false);
    load();
    // Two documents without a deletion mark and one that has it, so a single command must work in
    // both directions.
    for (const char* id : {"1", "2", "4"})
        form->Selection->SetIsSelected(QString::fromLatin1(id), true);
    form->ActionDeleteExecute();
    // The notices are sorted before comparing, so the check does not depend on the order in which
    // the documents were handled.
    EXPECT_EQ((QStringList{QStringLiteral("|Документы помечены как удаленные"), QStringLiteral("|Документы помечены как удаленные"),
                           QStringLiteral("|Снята пометка на удаление с документов")}),
              [] {
                  QStringList n = notices();
                  n.sort();
                  return n;
              }());
    EXPECT_FALSE(value("select date_deleted from import_invoices where id = 1").isNull());
    EXPECT_FALSE(value("select date_deleted from import_invoices where id = 2").isNull());
    EXPECT_TRUE(value("select date_deleted from import_invoices where id = 4").isNull());
    // The window's table must show the new state without a reload.
    ASSERT_TRUE(locate(4));
    EXPECT_TRUE(form->Table()->FieldByName(QStringLiteral("DATE_DELETED"))->IsNull()) << "the local row follows";
    ASSERT_TRUE(locate(1));
    EXPECT_FALSE(form->Table()->FieldByName(QStringLiteral("DATE_DELETED"))->IsNull());
}

TEST_F(ImportRegisterFormTest, StoragesCheckFindsByCodeOrNameAndLeavesAcceptedDocuments)
{
    newForm();
    load();
    ASSERT_TRUE(locate(5));
    // Variant 1 checks the current row only, here the accepted document.
    form->CheckStorages(1);
    EXPECT_TRUE(value("select id_consignee from import_invoices where id = 5").isNull()) << "accepted: left alone";
    ASSERT_TRUE(locate(6));
    // Variant 3 goes through the whole list: of 1, 2, 3, 5 and 6 all but the accepted 5 are found,
    // hence the 4 in the notice.
    form->CheckStorages(3);
    EXPECT_EQ(2004, value("select id_consignee from import_invoices where id = 2").toLongLong()) << "by the code pattern";
    EXPECT_EQ(2004, value("select id_consignee from import_invoices where id = 6").toLongLong()) << "by the name";
    // Document 1 already had consignee 2001. Its code ТТ-1 matches the pattern, so the check
    // replaces the known storage with 2004.
    EXPECT_EQ(2004, value("select id_consignee from import_invoices where id = 1").toLongLong());
    EXPECT_TRUE(value("select id_consignee from import_invoices where id = 5").isNull());
    // The walk over the list must end on the row where it began.
    EXPECT_EQ(6, form->Table()->FieldByName(QStringLiteral("ID"))->AsLargeInt()) << "the current row again";
    EXPECT_EQ(QStringLiteral("Аптека на Мира"), form->Table()->FieldByName(QStringLiteral("NAME_CONSIGNEE_INTERNAL"))->AsString());
    EXPECT_TRUE(notices().contains(QStringLiteral("Операция завершена|Найдено записей: 4")));
    EXPECT_EQ(QStringLiteral("(no error)"), message([this] { form->CheckStorages(2); }));
    // Called past the window, because its variants are 1 to 3; any other number is refused with
    // this message.
    EXPECT_EQ(QStringLiteral("Неверно указан вариант: 4"),
              message([this] { ImportRegister::CheckStorages(*dm, form->Table(), 4, {}); }));
}

TEST_F(ImportRegisterFormTest, WithoutTheRightNothingLoadsOrChanges)
{
    // Set before the window is created, so that it is built without the right.
    user.Refused = {QStringLiteral("IMPORTINVOICES")};
    newForm();
    EXPECT_FALSE(form->HasAccess());
    EXPECT_FALSE(form->BtnDelete->isEnabled());
    EXPECT_FALSE(form->BtnCheckStorages->isEnabled());
    EXPECT_TRUE(load().isEmpty());
    // Not merely an empty list: no table was ever opened.
    EXPECT_EQ(nullptr, form->Table());
    // The EGAIS commands wait for their unit.
    EXPECT_FALSE(form->BtnImportEgais->isEnabled());
}

TEST_F(ImportRegisterFormTest, ColoursSurviveARestart)
{
    newForm();
    form->Rules[10].Font->SetSelected(clBlue);
    form->Rules[6].Font->SetSelected(clRed);   // NULLEGAISREG keeps its defaults
    // Deleting the window and creating another stands for a restart; the chosen colour must come
    // back from the saved settings.
    delete form.data();
    newForm();
    // The names are checked along with the colours, because the rules are reached by index and a
    // new rule would shift them.
    EXPECT_EQ(QStringLiteral("DUPLICATES"), form->Rules[10].Name);
    EXPECT_EQ(clBlue, form->Rules[10].Font->Selected());
    EXPECT_EQ(QStringLiteral("NULLEGAISREG"), form->Rules[6].Name);
    // This rule was also set to red, but its change must not survive.
    EXPECT_NE(clRed, form->Rules[6].Font->Selected());
}

// A look at the window under a real display (OST_SHOTS_DIR).
TEST_F(ImportRegisterFormTest, ShownWithItsColours)
{
    newForm();
    form->CheckNotShowDeleted->setChecked(false);
    form->resize(1200, 420);
    form->show();
    load();
    form->Selection->SetIsSelected(QStringLiteral("2"), true);
    // Typed and not loaded, so document 6 is highlighted as a pending match in the picture.
    form->EditNumberDoc->setText(QStringLiteral("E-"));
    form->SetResultData(QStringLiteral("Отправка не удалась: пример строки результата"));
    // The condition never becomes true; the call simply lets events run for 300 ms so that the
    // window can paint itself.
    PumpUntil([] { return false; }, 300);
    // Six rows, because the deleted document is shown here.
    EXPECT_EQ(6, form->Table()->RecordCount());
    saveShot(form, "m51d-register.png");
}

TEST_F(ImportRegisterFormTest, TheGeneratorsJournalFollowsTheListAndGeneratedInvoicesOpen)
{
    // Two entries for document 5 and none for the others, so the journal window must change when
    // the list moves.
    exec("insert into import_invoices_save_journal (id_import_invoices, comments) values (5, 'Старт')");
    exec("insert into import_invoices_save_journal (id_import_invoices, comments) values (5, 'Завершено успешно.')");
    newForm();
    load();
    ASSERT_TRUE(locate(5));
    form->ActionSaveJournalExecute();
    // The journal is one shared window, reached through Instance rather than through the register.
    TShowSaveJournalForm* journal = TShowSaveJournalForm::Instance();
    ASSERT_TRUE(journal);
    ASSERT_EQ(2, journal->List->rowCount());
    // Row 1 is the second entry added, so the entries are listed oldest first.
    EXPECT_EQ(QStringLiteral("Завершено успешно."), journal->List->item(1, 1)->text());
    ASSERT_TRUE(locate(1));
    EXPECT_EQ(1, journal->ID()) << "moving in the list shows the new document's entries";
    EXPECT_EQ(0, journal->List->rowCount());
    delete journal;

    ASSERT_TRUE(locate(2));
    form->ActionOpenInvoiceExecute();
    EXPECT_TRUE(notices().contains(QStringLiteral("Внимание|Не найдено сгенерированных накладных к этому документу")));
    // A second invoice for document 5 makes the choice ambiguous; the command then warns and opens
    // the first one, 601.
    exec("insert into in_invoices (id, number_doc, date_doc, id_storage, id_orgs, id_doc_reasons, id_import_invoices) "
         "values (602, '2', ?, 2001, 2002, 22, 5)",
         {kDay});
    ASSERT_TRUE(locate(5));
    form->ActionOpenInvoiceExecute();
    EXPECT_TRUE(notices().contains(
        QStringLiteral("Внимание|По данному документу найдено более одной сгенерированной накладной, открываем первую")))
        << notices().join(u';').toStdString();
    TInInvoiceForm* opened = nullptr;
    // The command does not return the window it opens, so it is looked for among all open forms.
    for (TForm* f : AllForms())
        if (auto* i = qobject_cast<TInInvoiceForm*>(f))
            opened = i;
    ASSERT_TRUE(opened);
    EXPECT_EQ(601, opened->GetActiveID());
    // The opened invoice is a window of its own and TearDown knows only the register, so it is
    // deleted here.
    delete opened;
}

// Nothing is loaded before the first four commands, so each must give exactly one warning,
// compared in the order of the calls.
TEST_F(ImportRegisterFormTest, CommandsOnAClosedListOnlyWarn)
{
    newForm();
    form->ActionDeleteExecute();
    form->ActionViewExecute();
    form->ActionSourceDataExecute();
    form->CheckStorages(1);
    EXPECT_EQ((QStringList{QStringLiteral("Внимание|Реестр либо не открыт, либо пуст"),
                           QStringLiteral("Внимание|Таблица не открыта\r\nОткройте список накладных, выберите необходимую"),
                           QStringLiteral("Внимание|Таблица не открыта"), QStringLiteral("Внимание|Список документов не открыт")}),
              notices());
    load();
    ASSERT_TRUE(locate(1));
    // Clears the earlier warnings, so that the next comparison sees only the notice of the last
    // command.
    CloseHints();
    // The documents were inserted without source data, so even on an open list there is nothing to
    // show.
    form->ActionSourceDataExecute();
    EXPECT_EQ(QStringList{QStringLiteral("Внимание|Исходных данных в данной записи нет")}, notices());
}

TEST_F(ImportRegisterFormTest, ATemplateStoresTheConsigneesCodeForTheSupplier)
{
    newForm();
    load();
    ASSERT_TRUE(locate(1));
    QString code;
    // Takes the place of the user: when the dialog would wait, this reads the code it offers and
    // accepts it unchanged.
    const TScopedSetting<TModalAnswerer> modal{SetModalAnswerer, [&code](QDialog* d) {
                                                   code = d->findChild<QLineEdit*>(QStringLiteral("EditCode"))->text();
                                                   return int(QDialog::Accepted);
                                               }};
    form->ActionTemplateExecute();
    EXPECT_EQ(QStringLiteral("ТТ-1"), code);
    // Document 1 has consignee 2001 and supplier 2002, so the stored code ties that storage to
    // that supplier.
    EXPECT_EQ(2001, value("select id_orgs_internal from orgs_codes where code = 'ТТ-1' and id_orgs_external = 2002").toLongLong());
}

// "ЭДО-подтв." over the selected documents calls the common script's hook with its seven
// arguments for each and shows the failures under the list.
TEST_F(ImportRegisterFormTest, AnEDOBatchReachesTheCommonScriptForEachSelectedDocument)
{
    // The documents have tax numbers of their own, one with spaces around it, so the empty texts
    // expected in the log are not due to missing data.
    exec("update import_invoices set edo_id = 'EDO-' || id, edo_inn_org = '7701', edo_kpp_org = '770101001', "
         "edo_inn_consignee = ' 5001 ', edo_kpp_consignee = '500101001' where id in (1, 2)");
    const QString log = appFolder.filePath(QStringLiteral("edo.log"));
    // Creates an empty log, because the script loads the file before adding its line and would
    // fail on the first call without it.
    QFile(log).open(QIODevice::WriteOnly);
    const QString script = appFolder.filePath(QStringLiteral("edo_common.pas"));
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The script appends its seven arguments as one line joined with bars, then raises an error
    // for document 2. The line is saved before the error, so the failed call is logged too.
    file.write(QStringLiteral(
                   "function EDO_CONFIRM_DOC(ID, Answer, Comment, InnOrg, KppOrg, InnCons, KppCons: Variant): Variant;\n"
                   "var L: TStringList;\n"
                   "begin\n"
                   "  L := TStringList.Create;\n"
                   "  L.LoadFromFile('%1');\n"
                   "  L.Add(VarToStr(ID) + '|' + VarToStr(Answer) + '|' + Comment + '|' + InnOrg + '|' + KppOrg + '|' + "
                   "InnCons + '|' + KppCons);\n"
                   "  L.SaveToFile('%1');\n"
                   "  L.Free;\n"
                   "  if ID = 2 then raise Exception.Create('operator is down');\n"
                   "  Result := True;\n"
                   "end;\n"
                   "begin\n"
                   "end.\n")
                   .arg(log)
                   .toUtf8());
    // Closing writes the buffered text to disk; the script must be complete before the program
    // reads it.
    file.close();
    TMyDBIniFile(nullptr, *dm->Ini()).SetEDOScript(script);
    newForm();
    load();
    form->Selection->SetIsSelected(QStringLiteral("1"), true);
    form->Selection->SetIsSelected(QStringLiteral("2"), true);
    // Supplies one prepared answer to the question the command asks, so that no dialog waits for a
    // user.
    TScriptedQuestions yes({1});
    const TRegistration<IQuestions> questions(&yes);
    form->ActionEDOConfirmExecute();
    QFile written(log);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(written.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // Trimming removes the carriage return a line may end with, and sorting makes the check
    // independent of the order of the calls.
    for (QString& l : lines)
        l = l.trimmed();
    lines.sort();
    EXPECT_EQ((QStringList{QStringLiteral("1|1|||||"), QStringLiteral("2|1|||||")}), lines)
        << "the batch confirms with its id, answer 1 and five empty texts";
    EXPECT_EQ(1, value("select answer_type from import_invoices where id = 1").toInt());
    // Document 2 began with answer 2, so the null shows that a failed sending does not leave the
    // earlier answer in place.
    EXPECT_TRUE(value("select answer_type from import_invoices where id = 2").isNull());
    EXPECT_TRUE(form->ResultData().contains(QStringLiteral("Отправка не удалась: "))) << form->ResultData().toStdString();
    // The text of the script's own exception reaches the user under the list.
    EXPECT_TRUE(form->ResultData().contains(QStringLiteral("operator is down")));
    ASSERT_TRUE(locate(1));
    EXPECT_EQ(QStringLiteral("Подтверждено"), form->Table()->FieldByName(QStringLiteral("ANSWER_TYPE_TXT"))->AsString())
        << "the local row follows";
}

TEST_F(ImportRegisterFormTest, LeavingTheColourPageAppliesItsRulesAndTypingFindsANumber)
{
    newForm();
    load();
    ASSERT_TRUE(locate(3));
    form->Pager->setCurrentWidget(form->PageColors);
    form->Rules[10].Font->SetSelected(clBlue);
    // A colour chosen on the page has no effect on the list until the page is left.
    EXPECT_EQ(TColor(0x000080), colours("NUMBER_DOC").first) << "not yet applied";
    form->Pager->setCurrentWidget(form->PageData);
    // The document is located again, because changing pages need not keep the current row.
    ASSERT_TRUE(locate(3));
    EXPECT_EQ(clBlue, colours("NUMBER_DOC").first);

    // Moves to document 6, the newest, so that the jump to document 2 below must come from the
    // typing.
    form->Table()->First();
    form->EditNumberDoc->setText(QStringLiteral("b-"));
    EXPECT_EQ(2, form->Table()->FieldByName(QStringLiteral("ID"))->AsLargeInt()) << "typing moves to the first match";
    // A failed search returns false and must not move the list, which the next check confirms.
    EXPECT_FALSE(form->LocatePartial(QStringLiteral("NUMBER_DOC"), QStringLiteral("нет такого")));
    EXPECT_EQ(2, form->Table()->FieldByName(QStringLiteral("ID"))->AsLargeInt()) << "no match: the row stays";
}
