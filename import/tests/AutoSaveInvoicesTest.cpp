// The automatic saving of imported invoices on a real database: ids, matching, the rejected-series
// groups, the journal, and the lock that a second workstation holds.
#include "import/AutoSaveInvoices.h"

#include "core/SysUtils.h"
#include "services/kmFiles.h"
#include "gui/Forms.h"
#include "gui/kmShowHintUnit.h"
#include "import/ImportGenerate.h"
#include "import/ImportRegistration.h"
#include "invoices_in/InInvoiceUnit.h"
#include "invoices_in/InvoicesInRegistration.h"
#include "platform/dataset/ClientDataSet.h"
#include "refbooks/tests/RefDMTest.h"
#include "platform/script/fsScript.h"
#include "shell/IniUnit.h"
#include "shell/PoliciesUnit.h"
#include "shell/MyDBIniUnit.h"
#include "testkit/FirebirdServer.h"
#include "testkit/PumpUntil.h"
#include "testkit/TestPeer.h"
#include "testkit/TestUser.h"

#include <QTemporaryDir>
#include "testkit/Printers.h"

#include <gtest/gtest.h>

namespace {

// The import window's part of the run, kept apart from its matching and header forms: the register
// document's rows matched to goods by name, its date passed in the program's own form.
class TJournalImportWindow : public TForm, public IImportInvoiceAutoWork
{
    Q_OBJECT
    Q_INTERFACES(IImportInvoiceAutoWork)
public:
    TJournalImportWindow()
    {
        // The order of the fields is that of the columns in the select of
        // ImportInvoiceFromJournal, because records are appended by position.
        rows.AddField(QStringLiteral("ID_GOODS"), ftLargeint);
        for (const char* f : {"NAME", "SERIA"})
            rows.AddField(QLatin1String(f), ftString, 300);
        for (const char* f : {"PRICE", "QUANTITY", "NDS"})
            rows.AddField(QLatin1String(f), ftFloat);
    }
    // Nothing to switch: RegisterInvoice below sets NoDialog itself.
    void SetNoDialog(bool) override {}
    void SetInInvoiceForm(TInInvoiceForm* Form) override { invoice = Form; }
    void ImportInvoiceFromJournal(qint64 ID) override
    {
        id = ID;
        // The table is made anew and the header cleared, so a second document loaded into the same
        // window does not mix with the first.
        rows.Close();
        rows.CreateDataSet();
        header.Clear();
        // Read through the global DM, so a test that builds its own data module must point DM at
        // it first. The values are used by position: supplier, number, date, storage.
        const QVariantList h = DM->QueryValues(
            QStringLiteral("select id_orgs, number_doc, date_doc, id_consignee from import_invoices where id = :id"), {ID});
        header.AddPair(QStringLiteral("Поставщик №"), h.value(0).toString());
        header.AddPair(QStringLiteral("№"), h.value(1).toString());
        header.AddPair(QStringLiteral("ДАТА"), h.value(2).toDate().toString(QStringLiteral("dd.MM.yyyy")));
        // The consignee of the register document becomes the storage of the invoice, 2001 for the
        // seeded documents.
        storage = h.value(3).toLongLong();
        // The subselect finds the goods by exact name and gives null when there is none, which
        // AnalyseAllBooks counts later. Sorting by row id keeps the order in which the rows were
        // inserted.
        const QVariantList columns =
            DM->QueryValues2D(QStringLiteral("select (select first 1 g.id from goods g where g.name = r.name), r.name, "
                                             "r.seria, r.price, r.quantity, r.nds from import_invoices_rows r "
                                             "where r.id_import_invoices = :id order by r.id"),
                              {QStringLiteral("id")}, {ID})
                .toList();
        // The result is a list of columns, so the length of the first is the number of rows. An
        // empty result gives 0 and the loop is skipped.
        const int count = int(columns.value(0).toList().size());
        for (int i = 0; i < count; ++i) {
            // Turns columns into a record: row i takes the element i of each column.
            QVariantList values;
            for (const QVariant& column : columns)
                values << column.toList().value(i);
            rows.AppendRecord(values);
        }
    }
    TDataSet* ImportTable() override { return &rows; }
    // Returns the number of rows left without goods. Document 16 gives 1, for its unknown item,
    // and its save is then refused.
    int AnalyseAllBooks() override
    {
        int skipped = 0;
        for (rows.First(); !rows.Eof(); rows.Next())
            skipped += rows.FieldByName(QStringLiteral("ID_GOODS"))->IsNull() ? 1 : 0;
        return skipped;
    }
    // Hands the generation what ImportInvoiceFromJournal and SetInInvoiceForm left in the members,
    // so both must have run before. Rows is passed as a pointer to the member table, not as a
    // copy.
    void RegisterInvoice() override
    {
        TImportGenerateSource s;
        s.IDImportInvoice = id;
        s.Header = header;
        s.Rows = &rows;
        s.StorageBoxID = storage;
        s.NoDialog = true;
        s.CheckDublicateStr = false;
        s.CheckFirstCena = false;
        ImportGenerate::RegisterInvoice(*DM, s, invoice);
    }

    TClientDataSet rows;
    TStringList header;
    qint64 id = 0, storage = 0;
    // A QPointer turns null by itself if the form is destroyed before the window.
    QPointer<TInInvoiceForm> invoice;
};

// The factory handed to AutoSaveInvoices. The window is created without a parent, and nothing in
// these tests deletes it.
TForm* makeJournalImportWindow()
{
    return new TJournalImportWindow;
}

// Fills the register for both the fixture and the lock test; Exec hides which connection runs the
// statements. The tests rely on the fixed ids: 2001 is the storage, 2002 the supplier, 31 and 32
// the goods.
void seedRegister(const std::function<void(const QString&, const QVariantList&)>& Exec)
{
    Exec(QStringLiteral("insert into orgs (id, name, is_storage) values (2001, 'Склад', 1)"), {});
    Exec(QStringLiteral("insert into orgs (id, name, is_in_orgs) values (2002, 'Поставщик', 1)"), {});
    Exec(QStringLiteral("insert into doc_reasons (id, code, name, invoice_type) values (22, '01', 'Приход', 0)"), {});
    Exec(QStringLiteral("insert into producers (id, name) values (41, 'Завод')"), {});
    Exec(QStringLiteral("insert into goods (id, name, nds, id_producers) values (31, 'Аспирин', 10, 41)"), {});
    Exec(QStringLiteral("insert into goods (id, name, nds) values (32, 'Анальгин', 20)"), {});
    // Yesterday, so the supplier's date is not later than the date of the generated invoice. The
    // test with document 18 covers the opposite case.
    const QDate day = QDate::currentDate().addDays(-1);
    for (int id : {12, 15, 16, 17})
        Exec(QStringLiteral("insert into import_invoices (id, id_orgs, id_consignee, number_doc, date_doc, systag) "
                            "values (?, 2002, 2001, ?, ?, 'AUTO_IMPORT')"),
             {id, QStringLiteral("N-%1").arg(id), day});
    // Quantity 2 and rate 10 are the same for each row; the saving test checks that 2 in the
    // generated invoice.
    auto row = [&](int doc, const char* name, const char* seria, double price) {
        Exec(QStringLiteral("insert into import_invoices_rows (id_import_invoices, name, seria, price, quantity, nds) "
                            "values (?, ?, ?, ?, 2, 10)"),
             {doc, QString::fromUtf8(name), QString::fromUtf8(seria), price});
    };
    // Documents 12 and 15 can be matched in full, 16 has one item missing from the goods, and 17
    // has rejected series in its three rows.
    row(12, "Аспирин", "S1", 10);
    row(15, "Анальгин", "S2", 20);
    row(16, "Аспирин", "S3", 10);
    row(16, "Неизвестный товар", "S4", 10);
    row(17, "Аспирин", "BAD1", 10);
    row(17, "Аспирин", "BAD1", 11);
    row(17, "Анальгин", "BAD2", 12);
    // Goods 31 with producer 41 and series BAD1 agree with two rows of document 17, hence the
    // expected count of 2. The second record names producer 99 while goods 32 has no producer, so
    // the BAD2 row does not agree on all three.
    Exec(QStringLiteral("insert into bad_series (id, id_goods, id_producers, seria, name) values (71, 31, 41, 'BAD1', 'Аспирин')"), {});
    Exec(QStringLiteral("insert into bad_series (id, id_goods, id_producers, seria, name) values (72, 32, 99, 'BAD2', 'Анальгин')"), {});
}

class AutoSaveInvoicesTest : public RefDMTest
{
protected:
    void SetUp() override
    {
        RegisterImport();
        RegisterInvoicesIn();
        ConnectDM({"IMPORT_INVOICES_SAVE_JOURNAL", "IMPORT_INVOICES_MARKS", "IMPORT_INVOICES_ROWS", "IN_INVOICES_ROWS_JOIN",
                   "OUT_INVOICES_ROWS", "OUT_INVOICES", "CARDS_PRICES_IN", "IN_INVOICES_ROWS", "CARDS", "IN_INVOICES",
                   "IMPORT_INVOICES", "BAD_SERIES_REG", "BAD_SERIES", "DOC_REASONS", "GOODS", "PRODUCERS", "ORGS", "LOCKERS"});
        seedRegister([](const QString& Sql, const QVariantList& Values) { exec(Sql, Values); });
        // The invoice reason for generated documents is set to 22, the id seeded in doc_reasons.
        TMyDBIniFile(nullptr, *dm->Ini()).WriteString(QStringLiteral("common"), QStringLiteral("autogenindocreason"),
                                                       QStringLiteral("22"));
    }
    void TearDown() override
    {
        CloseHints();
        RefDMTest::TearDown();
        // The fixture's members outlive TearDown, so the settings file is released while the
        // temporary folder and the substituted program name still exist.
        FreeAppIniFile();
    }
    // Runs the saving with the test's own window and returns the number of invoices saved. By
    // default no rejected-series groups are checked.
    int run(const QString& IDList, const QString& CheckBSGroups = QString())
    {
        return AutoSaveInvoices(*dm, makeJournalImportWindow, IDList, false, QString(), true, CheckBSGroups);
    }
    // Lines about a document read "12: text"; lines of the run itself have no id and come without
    // a prefix. Ordered by id, index 0 is the start line.
    static QStringList journal()
    {
        QStringList lines;
        for (const QVariantList& r : SelectRows(db(), QStringLiteral("select coalesce(id_import_invoices, 0), comments from "
                                                                     "import_invoices_save_journal order by id")))
            lines << (r[0].toLongLong() ? r[0].toString() + QStringLiteral(": ") : QString()) + r[1].toString();
        return lines;
    }
    static int invoicesOf(int Doc) { return value("select count(*) from in_invoices where id_import_invoices = ?", {Doc}).toInt(); }

    // The settings file sets the process's date forms; they are put back.
    const TScopedValue<TFormatSettings> formats{FormatSettings};
    // Declared before exeName, whose initial value uses its path. Destruction goes in reverse, so
    // the program name is put back before the folder is removed.
    QTemporaryDir appFolder;
    const TScopedSetting<QString> exeName{SetAppExeFileName, appFolder.path() + QStringLiteral("/shop")};
    TestUser user{QCoreApplication::instance()};
};

} // namespace

TEST_F(AutoSaveInvoicesTest, IdListSplitsAtCommasAndSemicolons)
{
    // Splitting does not judge the items: "abc" stays in the list and is reported later, by the
    // run.
    EXPECT_EQ((QStringList{QStringLiteral("12"), QStringLiteral("15"), QStringLiteral("abc")}),
              AutoSaveIDList(QStringLiteral(" 12;15, abc ")));
    EXPECT_TRUE(AutoSaveIDList(QString()).isEmpty());
}

TEST_F(AutoSaveInvoicesTest, SavesTheNumberedDocumentsAndJournalsTheRest)
{
    // Two of three: "abc" counts towards the total in the closing line but not towards the result.
    EXPECT_EQ(2, run(QStringLiteral("12;15,abc")));
    EXPECT_EQ(1, invoicesOf(12));
    EXPECT_EQ(1, invoicesOf(15));
    EXPECT_EQ((QStringList{QStringLiteral("Старт: 12;15,abc"), QStringLiteral("12: Завершено успешно."),
                           QStringLiteral("15: Завершено успешно."), QStringLiteral("abc не является числом!"),
                           QStringLiteral("Завершение. Обработано накладных: 2 из 3")}),
              journal());
    const QVariantList saved = DM->QueryValues(
        QStringLiteral("select id_storage, id_orgs, number_doc_orgs, date_doc_orgs from in_invoices where id_import_invoices = 12"));
    EXPECT_EQ(2001, saved.value(0).toLongLong());
    EXPECT_EQ(2002, saved.value(1).toLongLong());
    EXPECT_EQ(QStringLiteral("N-12"), saved.value(2).toString());
    EXPECT_EQ(QDate::currentDate().addDays(-1), saved.value(3).toDate());
    EXPECT_EQ(2, value("select quantity from in_invoices_rows r join in_invoices i on i.id = r.id_in_invoices "
                       "where i.id_import_invoices = 12").toInt());

    // A document already generated is refused by the generation itself.
    EXPECT_EQ(0, run(QStringLiteral("12")));
    // The journal still holds the lines of the first run, so the message is looked for rather than
    // the whole list compared.
    EXPECT_TRUE(journal().contains(
        QStringLiteral("12: Документ от этого поставщика с данными номером и датой уже генерировался.")));
}

TEST_F(AutoSaveInvoicesTest, EmptyListsUnmatchedRowsAndMissingDocuments)
{
    EXPECT_EQ(0, run(QString()));
    EXPECT_EQ((QStringList{QStringLiteral("Старт: "), QStringLiteral("Завершение. Обработано накладных: 0 из 0")}), journal());
    // Cleared so that the next comparison sees the lines of the second run alone.
    exec("delete from import_invoices_save_journal");
    // One refusal does not stop the run: 16 fails on its unmatched row, and 999, which is not in
    // the register, still gets its own line.
    EXPECT_EQ(0, run(QStringLiteral("16;999")));
    EXPECT_EQ(0, invoicesOf(16));
    EXPECT_EQ((QStringList{QStringLiteral("Старт: 16;999"),
                           QStringLiteral("16: Ошибка: не все позиции зарегистрированы, генерация остановлена"),
                           QStringLiteral("999: Не найден документ в реестре импортируемых накладных!"),
                           QStringLiteral("Завершение. Обработано накладных: 0 из 2")}),
              journal());
}

TEST_F(AutoSaveInvoicesTest, RejectedSeriesGroupsForbidTheSave)
{
    // The groups are separated by a semicolon here and by a comma in the second run below; both
    // forms are accepted.
    EXPECT_EQ(0, run(QStringLiteral("17"), QStringLiteral("1;3")));
    EXPECT_EQ(0, invoicesOf(17));
    const QStringList lines = journal();
    // Start, refusal and end. The assertion stops the test before an index past the list could be
    // used.
    ASSERT_EQ(3, lines.size());
    EXPECT_EQ(QStringLiteral("17: Проверка на брак: Код товара, код производителя и серия в браке, позиций: 2"), lines[1]);
    // Groups that no row falls into let it be saved.
    EXPECT_EQ(1, run(QStringLiteral("17"), QStringLiteral("3,4")));
    EXPECT_EQ(1, invoicesOf(17));
}

// The registered import window matches the rows itself: goods by name and producer.
TEST_F(AutoSaveInvoicesTest, TheImportWindowMatchesAndSaves)
{
    // The seeded rows carry no producer, and the real window needs one to match. "Завод" is
    // producer 41, the one of the goods "Аспирин".
    exec("update import_invoices_rows set name_producer = 'Завод' where id_import_invoices = 12");
    // This overload takes no window factory, so the registered window does the work.
    EXPECT_EQ(1, AutoSaveInvoices(*dm, QStringLiteral("12"), false, QString(), true, QString())) << journal().join(u'\n').toStdString();
    EXPECT_EQ(1, invoicesOf(12));
}

// The supplier's date is known only after the generation: an invoice dated after ours is refused.
TEST_F(AutoSaveInvoicesTest, ASuppliersDateAfterTheInvoiceDateIsRefused)
{
    exec("insert into import_invoices (id, id_orgs, id_consignee, number_doc, date_doc) values (18, 2002, 2001, 'N-18', ?)",
         {QDate::currentDate().addDays(2)});
    exec("insert into import_invoices_rows (id_import_invoices, name, price, quantity) values (18, 'Аспирин', 10, 1)");
    EXPECT_EQ(0, run(QStringLiteral("18")));
    // Since the check comes after the generation, this shows that the refused invoice does not
    // stay in the database.
    EXPECT_EQ(0, invoicesOf(18));
    EXPECT_EQ(QStringLiteral("18: Дата накладной поставщика больше даты накладной"), journal().value(1));
}

TEST_F(AutoSaveInvoicesTest, ScriptsCallItAndReadTheMarksConstants)
{
    TfsScript script;
    // Must come before Compile: the script uses a function and constants that the registered
    // modules supply.
    script.AddRegisteredModules();
    // Starts at -1 so that the expected 0 proves the assignment ran.
    script.AddVariable(QStringLiteral("Saved"), QStringLiteral("integer"), -1);
    script.AddVariable(QStringLiteral("Marks"), QStringLiteral("string"), QString());
    script.Lines = QStringList{
        QStringLiteral("begin"),
        QStringLiteral("  Saved := AutoSaveInvoices('', False, 'ночной запуск');"),
        QStringLiteral("  Marks := 'A' + MARKS_ARRAY_INTERNAL_DELIMITER + 'SGTIN:X' + MARKS_ARRAY_DELIMITER + 'B';"),
        QStringLiteral("end.")};
    ASSERT_TRUE(script.Compile()) << script.ErrorMsg.toStdString();
    script.Execute();
    EXPECT_EQ(0, script.GetVariable(QStringLiteral("Saved")).toInt());
    EXPECT_EQ(QStringLiteral("A<DELIM>SGTIN:X\r\nB"), script.GetVariable(QStringLiteral("Marks")).toString());
    // The third argument of the script call is journalled as a line of its own, straight after the
    // start line.
    EXPECT_EQ(QStringLiteral("ночной запуск"), journal().value(1));
    const auto right = FindAccessRight(QStringLiteral("OPER:IN_INVOICES:IMPORT_INVOICES:EDIT_REFS"));
    ASSERT_TRUE(right);
    // The text is compared literally, including the double space before "в нашем".
    EXPECT_EQ(QStringLiteral("Доступ к кнопке \"Внести изменения в наименования товаров, производителей и стран  в нашем "
                             "справочнике\""),
              right->MSG);
    EXPECT_TRUE(FindAccessRight(QStringLiteral("OPER:IN_INVOICES:IMPORT_INVOICES")));
}

namespace {

// A second workstation that holds the lock of the automatic saving until told to let it go.
int autoSaveHolder(const QStringList& Args)
{
    // Runs in a process of its own with its own connection, so the lock is held by a different
    // session than the test's. The first argument is the database name.
    TDM dm(QCoreApplication::instance());
    for (TFbDatabase* db : {dm.UIBDB(), dm.FibDB()}) {
        db->setDatabaseName(Args.value(0));
        db->setUserName(QStringLiteral("SYSDBA"));
        db->setPassword(FirebirdServer::sysdbaPassword());
    }
    dm.Connect(false);
    TestPeerIO::WriteLine(dm.LockParam(QStringLiteral("AutoSaveInvoices")) ? QStringLiteral("taken") : QStringLiteral("refused"));
    // Any line lets the holder go on; its content is not looked at.
    TestPeerIO::ReadLine();
    dm.UnLockparam(QStringLiteral("AutoSaveInvoices"), false);
    TestPeerIO::WriteLine(QStringLiteral("released"));
    // Keeps the process connected after the release, so the test's second run depends on the
    // unlocking and not on a closed connection.
    TestPeerIO::ReadLine();
    return 0;
}

// Registered during static initialisation, before main runs. The role name must equal the one
// given to TestPeer below.
[[maybe_unused]] const bool holderRegistered = RegisterTestPeerRole(QStringLiteral("autosave-holder"), autoSaveHolder);

} // namespace

TEST(AutoSaveInvoicesLock, ASecondWorkstationsRunEndsAtOnceWithOneWarning)
{
    // The settings file sets the process's date forms; they are put back.
    const TScopedValue<TFormatSettings> formats{FormatSettings};
    QTemporaryDir appFolder;
    const TScopedSetting<QString> exeName{SetAppExeFileName, appFolder.path() + QStringLiteral("/shop")};
    TestUser user{QCoreApplication::instance()};
    FirebirdServer server;
    // The database is a copy reached by name through the server, so that the other process can
    // open the same one.
    server.copyTemplateDatabase(QStringLiteral("shared.fdb"));
    const QString name = server.databaseName(QStringLiteral("shared.fdb"));
    TDM dm(QCoreApplication::instance());
    // The import window queries through the global DM, so it has to point at this module for the
    // length of the test.
    const TScopedValue<TDM*> current(DM, &dm);
    for (TFbDatabase* db : {dm.UIBDB(), dm.FibDB()}) {
        db->setDatabaseName(name);
        db->setUserName(QStringLiteral("SYSDBA"));
        db->setPassword(FirebirdServer::sysdbaPassword());
    }
    dm.Connect(false);
    seedRegister([&dm](const QString& Sql, const QVariantList& Values) { dm.ExecSQL(Sql, Values); });
    TMyDBIniFile(nullptr, *dm.Ini()).WriteString(QStringLiteral("common"), QStringLiteral("autogenindocreason"),
                                                  QStringLiteral("22"));
    // Joins the comments into one string with "|" between them, without the document ids that the
    // fixture's journal shows.
    auto journal = [&dm] {
        QStringList lines;
        for (const QVariant& c : dm.QueryValues(QStringLiteral("select list(comments, '|') from (select comments from import_invoices_save_journal order by id)")))
            lines << c.toString();
        return lines.join(QString());
    };

    TestPeer other(QStringLiteral("autosave-holder"), {name});
    // Waiting for this answer makes sure the lock is held before our run starts; otherwise the two
    // processes would race for it.
    ASSERT_EQ(QStringLiteral("taken"), other.receive());
    EXPECT_EQ(0, AutoSaveInvoices(dm, makeJournalImportWindow, QStringLiteral("12"), false, QString(), true, QString()));
    // Just the start and the warning: document 12 is not touched and there is no closing line.
    EXPECT_EQ(QStringLiteral("Старт: 12|Отменено: процедура уже выполняется другим процессом!"), journal());
    EXPECT_EQ(0, dm.QueryValue(QStringLiteral("select count(*) from in_invoices")).toInt());

    other.send(QStringLiteral("release"));
    // The second run must not begin before the lock is really free, hence the wait for the
    // confirmation.
    ASSERT_EQ(QStringLiteral("released"), other.receive());
    EXPECT_EQ(1, AutoSaveInvoices(dm, makeJournalImportWindow, QStringLiteral("12"), false, QString(), true, QString()));
    // Answers the holder's last read, so it can return 0 and finish can collect that exit code.
    other.send(QStringLiteral("end"));
    EXPECT_EQ(0, other.finish()) << other.errors().toStdString();
    // This test has no fixture, so the clean-up that TearDown does elsewhere is done here by hand.
    CloseHints();
    FreeAppIniFile();
}

#include "AutoSaveInvoicesTest.moc"
