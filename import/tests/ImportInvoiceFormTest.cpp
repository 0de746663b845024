// The import window: a register document loaded, the look-ups of its rows, totals, filter, the
// write-backs to the register and the row commands.
#include "import/ImportInvoiceForm.h"
#include "import/ImportRegisterForm.h"
#include "import/tests/ImportWindowTestSupport.h"

#include "core/Exception.h"
#include "core/Variants.h"
#include "core/kmZIPUnit.h"
#include "core/ScopedValue.h"
#include "grid/kmCopyTable2TableUnit.h"
#include "gui/Forms.h"
#include "shell/IniUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "testkit/PumpUntil.h"
#include "testkit/TestUser.h"
#include "testkit/WindowShots.h"

#include "gui/kmComboEdit.h"
#include "refbooks/kmRefElementUnit.h"

#include <QBuffer>
#include <QComboBox>
#include <QLineEdit>
#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QStringConverter>
#include <QTemporaryDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Gives each test a fresh window and a register document 1 with rows 11 and 12. The window starts
// empty: a test loads the document itself, then changes the current row through set() and reads
// the outcome through field(), the register tables or the collected hints.
class ImportInvoiceFormTest : public ImportWindowTest
{
protected:
    void SetUp() override
    {
        ImportWindowTest::SetUp();
        // Goods 100 gets a registry price and 101 gets none here, which the look-up test uses to
        // see both a filled and a null PRICE_GOODS.
        exec(QStringLiteral("insert into goods_registries (id_goods, id_storage, price_current) values (100, null, 55.5)"));
        // The number is empty on purpose: the header test expects no "№" line for it.
        exec(QStringLiteral("insert into import_invoices (id, number_doc, date_doc, name_org, id_orgs, info_preq) "
                            "values (1, '', '2024-05-01', 'Поставщик', 7, 'Заявка 9')"));
        // The row sums are 2 × 10 = 20 here and 3 × 5 = 15 in the next row, which gives the total
        // of 35 checked later. The next row alone has a price_out, so one retail price is counted.
        exec(QStringLiteral("insert into import_invoices_rows (id, id_import_invoices, name, name_producer, quantity, price, "
                            "summary, barcode) values (11, 1, 'Аспирин', 'Байер', 2, 10, 20, '111')"));
        exec(QStringLiteral("insert into import_invoices_rows (id, id_import_invoices, name, name_producer, quantity, price, "
                            "summary, price_out) values (12, 1, 'Анальгин', 'Тева', 3, 5, 15, 7)"));
        form = std::make_unique<TImportInvoiceForm>();
    }
    void TearDown() override
    {
        // The window is destroyed before the base fixture is torn down, the reverse of the order
        // in SetUp.
        form.reset();
        ImportWindowTest::TearDown();
    }
    TDataSet* table() { return form->Table(); }
    // Reads the current record, so the result depends on where the table stands at the call.
    QString field(const char* Name) { return table()->FieldByName(QString::fromLatin1(Name))->AsString(); }
    // Goes through the full Edit and Post cycle on the current record, because the look-ups and
    // the write-backs to the register happen on posting. Assigning the field without Post would
    // not show their results.
    void set(const char* Field, const QVariant& Value)
    {
        table()->Edit();
        table()->FieldByName(QString::fromLatin1(Field))->SetAsVariant(Value);
        table()->Post();
    }
    std::unique_ptr<TImportInvoiceForm> form;
};

TEST_F(ImportInvoiceFormTest, ARegisterDocumentFillsTheHeaderAndRows)
{
    // Both lines are set before loading to show that a document is merged into the existing
    // header: one name is dropped, while a name the document does not supply survives.
    form->Header().SetValues(QStringLiteral("СЧЕТ-ФАКТУРА"), QStringLiteral("СФ-1"));
    form->Header().SetValues(QStringLiteral("Свое"), QStringLiteral("остается"));
    form->ImportInvoiceFromJournal(1);
    EXPECT_EQ(1, form->IDImportInvoice());
    const TStringList& h = form->Header();
    EXPECT_EQ(QStringLiteral("Поставщик"), h.Values(QStringLiteral("Поставщик наименование")));
    EXPECT_EQ(QStringLiteral("7"), h.Values(QStringLiteral("Поставщик №")));
    EXPECT_EQ(QStringLiteral("Заявка 9"), h.Values(QStringLiteral("Заявка")));
    EXPECT_EQ(QStringLiteral("остается"), h.Values(QStringLiteral("Свое")));
    EXPECT_FALSE(h.Values(QStringLiteral("ДАТА")).isEmpty());
    // An empty number leaves no "№" line; "СЧЕТ-ФАКТУРА" is removed.
    EXPECT_EQ(-1, h.IndexOfName(QStringLiteral("№")));
    EXPECT_EQ(-1, h.IndexOfName(QStringLiteral("СЧЕТ-ФАКТУРА")));

    ASSERT_EQ(2, table()->RecordCount());
    EXPECT_EQ(1, table()->RecNo());
    // Joining the fields with a bar checks them in one comparison. ID_IMPORT_INVOICES_ROWS carries
    // the register row's id, 11, which ties the window's row to its record in the database.
    EXPECT_EQ(QStringLiteral("Аспирин|11|111"), field("NAME") + u'|' + field("ID_IMPORT_INVOICES_ROWS") + u'|' + field("BARCODE"));
    EXPECT_TRUE(field("NAME_THIS").isEmpty());
    // Totals over the rows; a retail price is reported.
    EXPECT_TRUE(form->LabelSumPrice->text().endsWith(QStringLiteral("35,00")) || form->LabelSumPrice->text().endsWith(QStringLiteral("35.00")))
        << form->LabelSumPrice->text().toStdString();
    // Row 12 has price_out 7 and row 11 has none, so the count is 1.
    EXPECT_EQ(1, form->CntPricesOut());

    // Not in the register: a notice, or without dialogs an exception; the table stays.
    form->ImportInvoiceFromJournal(99);
    EXPECT_TRUE(hints().contains(QStringLiteral("Ошибка|Не найдено накладной с указанным ID = 99 в реестре импортированных накладных")));
    EXPECT_EQ(2, table()->RecordCount());
    form->FNoDialog = true;
    EXPECT_THROW(form->ImportInvoiceFromJournal(99), Exception);
}

// Walks one row through successive ids: known, known without a price, null and unknown. The order
// matters, since a value has to be filled first for its clearing to be seen.
TEST_F(ImportInvoiceFormTest, EachPostRefreshesWhatOurBooksHoldForTheIds)
{
    form->ImportInvoiceFromJournal(1);
    set("ID_GOODS", 100);
    EXPECT_EQ(QStringLiteral("Аспирин"), field("NAME_THIS"));
    // An exact comparison works because 55.5 has an exact binary form.
    EXPECT_EQ(55.5, table()->FieldByName(QStringLiteral("PRICE_GOODS"))->AsFloat());
    set("ID_PRODUCERS", 10);
    // One producer id fills three fields: the producer's name, and through the producer the
    // country's id and name.
    EXPECT_EQ(QStringLiteral("Байер|5|Германия"), field("NAME_PRODUCER_THIS") + u'|' + field("ID_COUNTRIES") + u'|' + field("NAME_COUNTRY_THIS"));
    // A goods item without a registry price shows none; a row without a producer loses its country.
    set("ID_GOODS", 101);
    EXPECT_TRUE(table()->FieldByName(QStringLiteral("PRICE_GOODS"))->IsNull());
    set("ID_PRODUCERS", QVariant());
    EXPECT_TRUE(table()->FieldByName(QStringLiteral("ID_COUNTRIES"))->IsNull());
    set("ID_CERTIFIERS_ANALIZE", 20);
    EXPECT_EQ(QStringLiteral("Росстандарт"), field("NAME_ANALIZE_THIS"));
    // An id that names nothing clears the name, so the row is matched again.
    set("ID_GOODS", 999);
    EXPECT_TRUE(field("NAME_THIS").isEmpty());
    set("ID_GOODS", 100);
    set("ID_PRODUCERS", 10);
    // The row was given valid codes again just above, so the picture shows a matched row. Pumping
    // events for 100 ms lets the window paint before it is captured.
    form->show();
    PumpEvents(100);
    saveShot(form.get(), "m51c-import-window.png");
}

TEST_F(ImportInvoiceFormTest, ChangesOfBarcodeAndRefusedQuantityGoToTheRegisterRow)
{
    form->ImportInvoiceFromJournal(1);
    set("BARCODE", QStringLiteral("4600000000017"));
    set("QUANTITY_REFUSED", 1);
    // Reads the database rather than the window's table. No save command was given, so the values
    // must have been written when the row was posted.
    EXPECT_EQ((QVariantList{QStringLiteral("4600000000017"), 1}),
              dm->QueryValues(QStringLiteral("select barcode, quantity_refused from import_invoices_rows where id = 11")));
    // Rows read from a file have no register row: nothing is written.
    table()->Last();
    table()->Append();
    table()->FieldByName(QStringLiteral("BARCODE"))->SetAsString(QStringLiteral("222"));
    table()->Post();
    EXPECT_EQ(0, count(QStringLiteral("import_invoices_rows"), QStringLiteral("barcode = '222'")));
}

TEST_F(ImportInvoiceFormTest, TheFilterByAColumnsValues)
{
    form->ImportInvoiceFromJournal(1);
    // The title is passed in lower case here and with capitals below; both reach the same column.
    // A title that matches no column gives a null pointer.
    EXPECT_EQ(QStringLiteral("NAME_PRODUCER"), form->GetFieldByTitle(QStringLiteral("производитель|наименование"))->FieldName());
    EXPECT_EQ(nullptr, form->GetFieldByTitle(QStringLiteral("Нет такой")));
    form->EditFilterName->setCurrentText(QStringLiteral("Производитель|Наименование"));
    // Three items: the empty one that stands for no filter, then the producers of the two rows,
    // Байер and Тева.
    ASSERT_EQ(3, form->EditFilterValue->count());
    // The row holds "Тева" and the filter is given "тева", so the comparison must ignore case.
    form->EditFilterValue->setCurrentText(QStringLiteral("тева"));
    EXPECT_TRUE(table()->Filtered());
    // RecordCount follows the filter: 1 of the 2 rows while it is on, and 2 again once it is off.
    EXPECT_EQ(1, table()->RecordCount());
    EXPECT_EQ(QStringLiteral("Анальгин"), field("NAME"));
    // The empty first item switches the filter off.
    form->EditFilterName->setCurrentIndex(0);
    EXPECT_FALSE(table()->Filtered());
    EXPECT_EQ(2, table()->RecordCount());
}

TEST_F(ImportInvoiceFormTest, DuplicatingARowAndClearingCodes)
{
    form->ImportInvoiceFromJournal(1);
    set("ID_GOODS", 100);
    // The copy keeps the goods code and the name looked up for it, so a duplicated row need not be
    // matched again.
    form->NDublicateRowClick();
    EXPECT_EQ(3, table()->RecordCount());
    EXPECT_EQ(QStringLiteral("Аспирин|100|Аспирин"), field("NAME") + u'|' + field("ID_GOODS") + u'|' + field("NAME_THIS"));
    // Drops the notices gathered so far, so that the exact comparison at the end sees those of the
    // clearing alone.
    hints();
    form->ClearCodes(1);
    EXPECT_EQ(1, table()->RecNo());
    // Walks the whole table, the duplicate included. NAME_THIS must empty together with ID_GOODS,
    // since it is derived from that code.
    for (table()->First(); !table()->Eof(); table()->Next())
        EXPECT_TRUE(field("ID_GOODS").isEmpty() && field("NAME_THIS").isEmpty());
    EXPECT_EQ(QStringList{QStringLiteral("|Очистка кодов окончена")}, hints());
}

// Loads the same window twice, first from a zip package and then from a script, so the second half
// also shows that the package's rows and number are replaced.
TEST_F(ImportInvoiceFormTest, AFamilyPackageAndASuppliersScriptFillTheWindow)
{
    QTemporaryDir files;
    // The header, the rows and the script hold Cyrillic text and are all written in windows-1251;
    // in another encoding the names compared below would not come out the same.
    QStringEncoder cp1251("windows-1251");
    // Appends one named file to the archive. The source buffer lives for this call alone, so its
    // data has to be consumed before ZipAddStream returns.
    const auto entry = [](QBuffer& Out, const QString& Name, const QByteArray& Data) {
        QBuffer in;
        in.setData(Data);
        in.open(QIODevice::ReadOnly);
        ZipAddStream(Out, atZip, in, Name);
    };
    QBuffer zip;
    zip.open(QIODevice::ReadWrite);
    // Header lines have the form name=value. The number П-5 and the supplier Фарма are looked for
    // again after the import.
    entry(zip, QStringLiteral("header.txt"), cp1251.encode(QStringLiteral("№=П-5\r\nПоставщик наименование=Фарма\r\n")));
    // The file's own column names are translated on import: KOL arrives as QUANTITY and SUMMA as
    // SUMMARY. For the first row that is 3 × 12.5 = 37.5.
    entry(zip, QStringLiteral("naklad.csv"), cp1251.encode(QStringLiteral("NAME;KOL;CENA;SUMMA\r\nАспирин;3;12.5;37.5\r\n"
                                                                       "Бинт;1;4;4\r\n")));
    const QString package = files.filePath(QStringLiteral("package.zip"));
    {
        // The braces close the file, and so flush it, before the window opens it.
        QFile f(package);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(zip.data());
    }
    // Becomes the suffix of the ini key under which the chosen folder is remembered, here
    // Importfromostrel77.
    form->SessionVarName = QStringLiteral("77");
    // Must be installed before the click, because the click does not return until the modal file
    // dialog is answered. The previous answerer is put back right after, as this one refers to
    // local variables of the test.
    const TModalAnswerer old = SetModalAnswerer([&](QDialog* d) {
        auto* dialog = qobject_cast<QFileDialog*>(d);
        EXPECT_EQ(QStringLiteral("Укажите пакет с накладной"), dialog ? dialog->windowTitle() : QString());
        dialog->selectFile(package);
        return int(QDialog::Accepted);
    });
    form->ToolButton4->click();
    SetModalAnswerer(old);
    ASSERT_EQ(2, table()->RecordCount());
    EXPECT_EQ(1, table()->RecNo());
    EXPECT_EQ(QStringLiteral("Аспирин"), field("NAME"));
    EXPECT_EQ(3, table()->FieldByName(QStringLiteral("QUANTITY"))->AsFloat());
    EXPECT_EQ(37.5, table()->FieldByName(QStringLiteral("SUMMARY"))->AsFloat());
    EXPECT_EQ(QStringLiteral("П-5"), form->Header().Values(QStringLiteral("№")));
    EXPECT_TRUE(form->LabelHeader->text().contains(QStringLiteral("Фарма")));
    // The folder, not the file, is remembered, and it is stored with a trailing slash.
    EXPECT_EQ(QFileInfo(package).absolutePath() + u'/',
              AppIniFile().ReadString(QStringLiteral("TImportInvoiceForm"), QStringLiteral("Importfromostrel77"), QString()));

    // The script sees no file name; what it fills replaces the rows; its failure is shown.
    const QString script = files.filePath(QStringLiteral("window.pas"));
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(cp1251.encode(QStringLiteral("begin\r\n  Dataset.Append;\r\n  Dataset.FieldByName('NAME').AsString := 'Из скрипта' + FileName;\r\n"
                                             "  Dataset.Post;\r\n  Header.Values['№'] := 'С-1';\r\nend.\r\n")));
    }
    form->ImportInvoiceFromScript(script, QStringLiteral("77"), 7);
    // One row, not three: the two from the package are gone.
    ASSERT_EQ(1, table()->RecordCount());
    EXPECT_EQ(QStringLiteral("Из скрипта"), field("NAME"));
    EXPECT_EQ(QStringLiteral("С-1"), form->Header().Values(QStringLiteral("№")));
    hints();
    // A script that cannot be run is reported as a notice; the call itself does not throw.
    form->ImportInvoiceFromScript(files.filePath(QStringLiteral("missing.pas")), QString(), 7);
    const QStringList shown = hints();
    // Checked with an assertion because first() on an empty list is not allowed.
    ASSERT_EQ(1, shown.size());
    EXPECT_TRUE(shown.first().startsWith(QStringLiteral("Ошибка при выполнении скрипта|")));
}

// Row 11 is matched to goods 100 and producer 10 under a changed name, and the command writes that
// name to our goods. Row 12 stays without codes.
TEST_F(ImportInvoiceFormTest, NamesOfMatchedRowsAreCarriedIntoOurBooks)
{
    TestUser user{QCoreApplication::instance()};
    // The fixture's window was built before the test user existed, so a second one is created with
    // the user in place. The button's state is read right after construction, here and again for
    // the refused right.
    auto window = std::make_unique<TImportInvoiceForm>();
    EXPECT_TRUE(window->BtnChangeNames->isEnabled());
    window->ImportInvoiceFromJournal(1);
    TDataSet* t = window->Table();
    t->First();
    // Edited by hand because set() works on the fixture's window, not on this one.
    t->Edit();
    t->FieldByName(QStringLiteral("ID_GOODS"))->SetAsLargeInt(100);
    t->FieldByName(QStringLiteral("ID_PRODUCERS"))->SetAsLargeInt(10);
    t->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Аспирин Кардио"));
    t->Post();
    QStringList asked;
    // Records the question's text and answers 1, which equals QDialog::Accepted.
    const TModalAnswerer old = SetModalAnswerer([&](QDialog* d) {
        asked << d->findChild<QLabel*>(QStringLiteral("LabelText"))->text();
        return 1;
    });
    window->BtnChangeNames->click();
    SetModalAnswerer(old);
    // Comparing the whole list also proves that the question is put once, not per row.
    EXPECT_EQ(QStringList{QStringLiteral("Внести изменения в наименования товаров и производителей в наших справочниках?")}, asked);
    EXPECT_EQ(QStringLiteral("Аспирин Кардио"), value(QStringLiteral("select name from goods where id = 100")).toString());
    // The row's producer name equals ours, so it reads the same afterwards. Goods 101, whose code
    // no row carries, keeps its name too.
    EXPECT_EQ(QStringLiteral("Байер"), value(QStringLiteral("select name from producers where id = 10")).toString());
    EXPECT_EQ(QStringLiteral("Анальгин"), value(QStringLiteral("select name from goods where id = 101")).toString());
    EXPECT_TRUE(hints().contains(QStringLiteral("|Операция переноса наименований завершена.")));

    // Without the right the button stays disabled.
    user.Refused << QStringLiteral("OPER:IN_INVOICES:IMPORT_INVOICES:EDIT_REFS");
    // Built after the right was added to the refused ones, since the window opened earlier would
    // not show how a new one starts.
    TImportInvoiceForm refused;
    EXPECT_FALSE(refused.BtnChangeNames->isEnabled());
}

TEST_F(ImportInvoiceFormTest, TheRegisterWindowOpensOnTheSupplier)
{
    // Set before the click, so that the register window can open with this supplier already
    // chosen.
    form->ID_ORG = 2002;
    exec(QStringLiteral("delete from orgs where id = 2002"));
    exec(QStringLiteral("insert into orgs (id, name, is_in_orgs) values (2002, 'Поставщик', 1)"));
    form->BtnImportFromJournal->click();
    // The window has to be searched for among the open forms by its type, since the click returns
    // nothing.
    TImportInvoicesJournalForm* journal = nullptr;
    for (TForm* f : AllForms())
        if (auto* j = qobject_cast<TImportInvoicesJournalForm*>(f))
            journal = j;
    ASSERT_NE(nullptr, journal);
    // Takes ownership, so the register window is destroyed at the end of the test body, before
    // TearDown removes the import window.
    std::unique_ptr<TImportInvoicesJournalForm> owned(journal);
    // The window loads while events are pumped, so the supplier is checked after loading has
    // ended, with a limit of ten seconds.
    PumpUntil([&] { return !journal->Loading(); }, 10000);
    EXPECT_EQ(2002, GetElement(journal->EditOrg)->IDInt());
    // A second press brings the same window forward.
    form->BtnImportFromJournal->click();
    PumpUntil([&] { return !journal->Loading(); }, 10000);
    // Counts windows by type. A second window in place of the reused one would make this 2.
    int windows = 0;
    for (TForm* f : AllForms())
        windows += qobject_cast<TImportInvoicesJournalForm*>(f) ? 1 : 0;
    EXPECT_EQ(1, windows);
}

// The table-file reader as the program registers it: a table of two rows.
class TTwoRowsReader : public IImportTableReader
{
public:
    // VariantName works both ways: it brings in the variant remembered for the supplier and
    // carries out the one used. The incoming values are stored first, because the name is
    // overwritten right after. Returning true reports that a table was read.
    bool ReadTable(TClientDataSet* Destination, QString& VariantName, const QString& SessionVarName) override
    {
        Variant = VariantName;
        Session = SessionVarName;
        VariantName = QStringLiteral("Вариант поставщика");
        // The table is closed and its old field definitions dropped before new ones are added;
        // CreateDataSet then builds the empty table from them, and only after that can records be
        // appended.
        Destination->Close();
        Destination->FieldDefs().Clear();
        Destination->FieldDefs().Add(QStringLiteral("TOVAR"), ftString, 100);
        Destination->FieldDefs().Add(QStringLiteral("POST"), ftString, 100);
        Destination->FieldDefs().Add(QStringLiteral("NOMER"), ftString, 20);
        Destination->CreateDataSet();
        // The supplier and the number repeat in both rows, as in a flat file without a separate
        // header. The window can then take its header values from the first row.
        Destination->AppendRecord({QStringLiteral("Аспирин"), QStringLiteral("Новый поставщик"), QStringLiteral("Н-77")});
        Destination->AppendRecord({QStringLiteral("Бинт"), QStringLiteral("Новый поставщик"), QStringLiteral("Н-77")});
        return true;
    }
    QString Variant, Session;
};

// Follows a variant name through the whole reading: "Прежний" from the ini file goes to the
// reader, the reader answers with its own, and the copy dialog's choice is what ends up stored.
TEST_F(ImportInvoiceFormTest, ATableFileFillsTheRowsAndCompletesTheHeaderFromTheFirstRow)
{
    // No reader is registered yet, so the command ends with a notice that the function is
    // unavailable.
    form->ReadNewFile();
    EXPECT_EQ(QStringList{QStringLiteral("Внимание|Функция недоступна в данном проекте.")}, hints());
    TTwoRowsReader reader;
    // Declared after the reader, so the registration is destroyed first and does not outlive the
    // object it points to.
    const TRegistration<IImportTableReader> registration(&reader);
    form->SessionVarName = QStringLiteral("77");
    // The key is "varname" followed by SessionVarName, so each supplier session has its own
    // remembered variant.
    AppIniFile().WriteString(QStringLiteral("TImportInvoiceForm"), QStringLiteral("varname77"), QStringLiteral("Прежний"));
    // A supplier's name from an earlier reading stays.
    form->Header().SetValues(QStringLiteral("Поставщик наименование"), QStringLiteral("Прежний поставщик"));
    // Answers the column-matching dialog and rejects any other kind that might appear.
    const TModalAnswerer old = SetModalAnswerer([&](QDialog* d) {
        auto* copy = qobject_cast<TCopyTab2TabForm*>(d);
        if (!copy)
            return int(QDialog::Rejected);
        // Maps a destination field to the source column that fills it. Names are compared in upper
        // case, so the keys must be written that way.
        const QMap<QString, QString> map = {{QStringLiteral("NAME"), QStringLiteral("TOVAR")},
                                            {QStringLiteral("NAME_ORG_FROM"), QStringLiteral("POST")},
                                            {QStringLiteral("NUMBER_DOC"), QStringLiteral("NOMER")}};
        // A row of the dialog stands for one destination field. Fields missing from the map are
        // left as the dialog proposed them.
        for (int row = 0; row < copy->DestinationCount(); ++row) {
            const QString name = copy->DestinationField(row)->FieldName().toUpper();
            if (map.contains(name))
                copy->SetAssigned(row, map[name]);
        }
        // The copy dialog's variant is the one remembered for the supplier.
        copy->EditVarName->setEditText(QStringLiteral("Вариант копирования"));
        return int(QDialog::Accepted);
    });
    form->ReadNewFile();
    SetModalAnswerer(old);
    // The reader received the earlier variant and the session, as recorded before it replaced the
    // name.
    EXPECT_EQ(QStringLiteral("Прежний|77"), reader.Variant + u'|' + reader.Session);
    ASSERT_EQ(2, table()->RecordCount());
    table()->First();
    EXPECT_EQ(QStringLiteral("Аспирин|Новый поставщик"), field("NAME") + u'|' + field("NAME_ORG_FROM"));
    // The header is completed, not overwritten: the rows name "Новый поставщик", yet the earlier
    // name stays, while the number, which was missing, is taken from the rows as Н-77.
    EXPECT_EQ(QStringLiteral("Прежний поставщик"), form->Header().Values(QStringLiteral("Поставщик наименование")));
    EXPECT_EQ(QStringLiteral("Н-77"), form->Header().Values(QStringLiteral("№")));
    // The reader's "Вариант поставщика" is not what remains in the ini file; the name typed in the
    // copy dialog is.
    EXPECT_EQ(QStringLiteral("Вариант копирования"),
              AppIniFile().ReadString(QStringLiteral("TImportInvoiceForm"), QStringLiteral("varname77"), QString()));
}

// Calls the row commands while the table is still closed. They must end without an exception.
TEST_F(ImportInvoiceFormTest, BeforeAReadingTheTableIsClosedAndTheCommandsSaySo)
{
    EXPECT_FALSE(table()->Active());
    EXPECT_FALSE(form->SpeedButtonNN->isEnabled());
    form->ClearCodes(0);
    form->N7Click();
    form->NAddBarcodeClick(false);
    form->NEditGoodsClick();
    form->NDublicateRowClick();
    form->NRegAllClick();
    // Six commands were called and four notices are expected, in order, so not every command
    // reports the closed table.
    EXPECT_EQ((QStringList{QStringLiteral("Ошибка|Ошибка! Таблица еще не открыта"), QStringLiteral("Ошибка|Таблица не открыта"),
                           QStringLiteral("Ошибка|Таблица не открыта"), QStringLiteral("Ошибка|Таблица не открыта")}),
              hints());
    form->ImportInvoiceFromJournal(1);
    // Loading a document opens the table, and the button that was disabled before becomes
    // available.
    EXPECT_TRUE(form->SpeedButtonNN->isEnabled());
}

} // namespace
