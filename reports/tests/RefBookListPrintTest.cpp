// The standard forms that the reference books and the requests print through the program's report
// manager, from the file store, exported to PDF from the choice window: a list window's "Печать",
// the price tags of the price-tag buffer, and one request to a supplier.
#include "dbkit/FbSchema.h"
#include "prices/PreqExportLinks.h"
#include "prices/r7RefPReqsUnit.h"
#include "refbooks/CennikBufferUnit.h"
#include "refbooks/r7DocReasonsRefUnit.h"
#include "refbooks/r7RefCountriesUnit.h"
#include "refbooks/r7RefOrgsUnit.h"
#include "refbooks/r7RefUnit.h"
#include "reports/FR3ManagerUnit.h"
#include "reports/PreqReportsUnit.h"
#include "reports/RefBooksReportsUnit.h"
#include "reports/tests/ReportsTestSupport.h"
#include "services/IniFiles.h"
#include "shell/IniUnit.h"
#include "testkit/DataModuleTest.h"
#include "testkit/ModalAnswers.h"
#include "testkit/PdfExport.h"
#include "testkit/PumpUntil.h"
#include "testkit/TestUser.h"

#include <QAction>
#include <QTemporaryDir>

// Each test fills the tables, opens the real window, triggers its print command, and looks for
// expected phrases in the text of the exported PDF. The reports objects are declared before their
// registrations, so on destruction a registration ends before the object it points to.
class RefBookListPrintTest : public ReportsTest
{
protected:
    void SetUp() override
    {
        // Goes first because the base class prepares the database and the empty store that the
        // forms are then loaded into.
        ReportsTest::SetUp();
        // The report tests start with an empty file store: the standard forms are put back.
        for (const TFbSchemaScript& script : SchemaScripts())
            if (script.name.contains(QStringLiteral("standard_print_forms")))
                RunSqlScript(db(), script.text);
        dm = ConnectedDM(database().path());
        CloseHints();
    }
    void TearDown() override
    {
        // The data module is connected to the test database and so goes before the base class
        // tears down.
        dm.reset();
        FreeAppIniFile();
        ReportsTest::TearDown();
    }

    // The PDF's text of the standard form that Command prints.
    QString printToPdf(QAction* Command, const QString& Name)
    {
        const QString pdf = pdfFolder.filePath(Name + QStringLiteral(".pdf"));
        // Printing opens two windows in turn: the choice of form, answered with the default
        // variant and an export, and then the file dialog, answered with the path. Both answers
        // must be in place before trigger().
        TModalAnswers answers({ChooseVariantAndExport(QStringLiteral("По умолчанию")), SaveAs(pdf)});
        Command->trigger();
        // Fewer than two means that a window never appeared, for instance because printing stopped
        // on an error; the notices printed with the next check help to tell why.
        EXPECT_EQ(2, answers.Asked) << qPrintable(Name);
        EXPECT_TRUE(QFileInfo::exists(pdf)) << qPrintable(Name) << qPrintable(notices().join(u'\n'));
        return PdfText(pdf);
    }
    // The list window of T filled, printed with its action.
    template <class T>
    QString printList(const QString& Name)
    {
        // T can be any list window that CreateRefForm can make and that has Opening(), Table() and
        // ActionPrint.
        std::unique_ptr<T> window(CreateRefForm<T>());
        // The window fills itself while events are being processed, so the test pumps them until
        // opening is over and the table is active. Triggering the command earlier could print an
        // unfinished list.
        EXPECT_TRUE(PumpUntil([&] { return !window->Opening() && window->Table()->Active(); }, 60000));
        EXPECT_TRUE(window->ActionPrint->isEnabled());
        return printToPdf(window->ActionPrint, Name);
    }
    static qint64 insert(const QString& sql, const QVariantList& values = {})
    {
        return FibExecSQL(sql, values, &db()).toLongLong();
    }

    TestDMHost host;
    const TRegistration<IDMHost> hostRegistration{&host};
    std::unique_ptr<TDM> dm;
    TestUser user;
    TRefBooksReports reports;
    const TRegistration<IRefBooksReports> reportsRegistration{&reports};
    TPreqReports preqReports;
    const TRegistration<IPreqReports> preqReportsRegistration{&preqReports};
    const TFR3RunnerRegistration fastReport;
    // QTemporaryDir deletes the folder with its PDFs when the fixture is destroyed.
    QTemporaryDir pdfFolder;
};

TEST_F(RefBookListPrintTest, ListWindowsPrintTheirStandardList)
{
    FibExecSQL(QStringLiteral("insert into orgs (name, inn, kpp, address, is_in_orgs) values ('ООО \"Фармсклад\"', "
                              "'7701234567', '770101001', 'г. Москва, ул. Лесная, 5', 1)"),
               {}, &db());

    const QString countries = printList<tr7RefCountriesForm>(QStringLiteral("countries"));
    // The second phrase is a whole printed row, so it checks the order of the columns as well as
    // their values. The total line shows that the list was printed to its end. The text is long,
    // so a failure message shows just its first 3000 characters.
    for (const QString& text : {QStringLiteral("Справочник стран"), QStringLiteral("643 Россия Russian Federation RU RUS"),
                                QStringLiteral("Япония"), QStringLiteral("Всего записей: 249")})
        EXPECT_TRUE(countries.contains(text)) << qPrintable(text) << "\n" << qPrintable(countries.left(3000));

    const QString orgs = printList<tR7RefOrgsForm>(QStringLiteral("orgs"));
    for (const QString& text : {QStringLiteral("Организации"), QStringLiteral("ООО \"Фармсклад\" 7701234567 770101001")})
        EXPECT_TRUE(orgs.contains(text)) << qPrintable(text) << "\n" << qPrintable(orgs);

    const QString reasons = printList<TR7DocReasonsRefForm>(QStringLiteral("reasons"));
    for (const QString& text : {QStringLiteral("Справочник оснований"), QStringLiteral("Поступление от поставщика"),
                                QStringLiteral("Стандартный документ"), QStringLiteral("Возврат")})
        EXPECT_TRUE(reasons.contains(text)) << qPrintable(text) << "\n" << qPrintable(reasons);

    // The word must not turn up in any of the three lists.
    for (const QString& text : {countries, orgs, reasons})
        EXPECT_FALSE(text.contains(QStringLiteral("Unknown"))) << qPrintable(text.left(2000));
    // Checked once at the end, so it covers the printing of all three windows.
    EXPECT_TRUE(notices().isEmpty()) << qPrintable(notices().join(u'\n'));
}

// Without the report manager the list has nothing to print with: the command is off.
TEST_F(RefBookListPrintTest, PrintIsOffWithoutTheReportManager)
{
    // The null registration is made on top of the fixture's own and lasts to the end of the test.
    // It has to exist before the window is created, so that the window finds no reports from the
    // start.
    const TRegistration<IRefBooksReports> none(nullptr);
    std::unique_ptr<tr7RefCountriesForm> window(CreateRefForm<tr7RefCountriesForm>());
    // The wait matters here too: a command that is off just because the list is still loading
    // would prove nothing.
    ASSERT_TRUE(PumpUntil([&] { return !window->Opening() && window->Table()->Active(); }, 60000));
    EXPECT_FALSE(window->ActionPrint->isEnabled());
}

// "Ценник" of the price-tag buffer prints a tag a batch: the shop, the goods, producer and country,
// the sale price for its unit, series and expiry.
TEST_F(RefBookListPrintTest, PriceTagBufferPrintsItsStandardTags)
{
    // The data is built from the bottom up, since each insert needs ids from earlier ones. The
    // invoice row ties it together: the invoice leads to the shop, the goods to name and unit, and
    // the card to producer, country, series and expiry.
    const qint64 storage = insert(QStringLiteral("insert into orgs (name, is_storage) values ('Аптека № 3', 1) returning id"));
    const qint64 producer = insert(QStringLiteral("insert into producers (name, id_countries) values ('Байер', "
                                                  "(select id from countries where code = '276')) returning id"));
    const qint64 invoice = insert(QStringLiteral("insert into in_invoices (number_doc, id_storage) values ('П-9', :s) "
                                                 "returning id"), {storage});
    const qint64 goods = insert(QStringLiteral("insert into goods (name, units) values ('Аспирин Кардио таб. 100мг №28', "
                                               "'уп') returning id"));
    const qint64 card = insert(QStringLiteral("insert into cards (id_goods, id_producers, seria, shelf_life) values "
                                              "(:g, :p, 'BTA123', '2027-05-31') returning id"), {goods, producer});
    // price_out is the sale price that the tag shows; price, the 100, is not among the expected
    // texts.
    const qint64 row = insert(QStringLiteral("insert into in_invoices_rows (id_in_invoices, id_goods, id_cards, quantity, "
                                             "quantity_dnmr, price, price_out) values (:i, :g, :c, 2, 1, 100, 149.9) "
                                             "returning id"), {invoice, goods, card});
    TCennikBufferForm buffer;
    buffer.AddID(row, true);
    const QString tags = printToPdf(buffer.ActionPriceTag, QStringLiteral("price_tags"));
    // Values are checked as printed, not as stored: 149.9 becomes 149,90 with the currency,
    // 2027-05-31 becomes 31.05.2027, and the producer is joined with the country found by code
    // 276.
    for (const QString& text : {QStringLiteral("Аптека № 3"), QStringLiteral("Аспирин Кардио таб. 100мг №28"),
                                QStringLiteral("Байер, Германия"), QStringLiteral("149,90 руб."), QStringLiteral("Цена за уп"),
                                QStringLiteral("BTA123"), QStringLiteral("31.05.2027")})
        EXPECT_TRUE(tags.contains(text)) << qPrintable(text) << "\n" << qPrintable(tags);
    EXPECT_FALSE(tags.contains(QStringLiteral("Unknown"))) << qPrintable(tags);
}

// "Печать одной заявки" prints the request with its supplier, storage, rows and total.
TEST_F(RefBookListPrintTest, RequestPrintsItsStandardForm)
{
    const qint64 supplier = insert(QStringLiteral("insert into orgs (name) values ('ООО \"Протек-Юг\"') returning id"));
    const qint64 storage = insert(QStringLiteral("insert into orgs (name, is_storage) values ('Аптека № 5', 1) returning id"));
    // Dated today: the list opens on the requests of yesterday and today.
    const QDate today = QDate::currentDate();
    const qint64 id = insert(QStringLiteral("insert into out_preq (number_doc, date_doc, id_orgs, id_storage, can_use, info) "
                                            "values ('З-41', :d, :o, :s, 1, 'Доставка до 12:00') returning id"),
                             {today, supplier, storage});
    // Two rows with different amounts: 10 * 20.5 = 205 and 3 * 17 = 51, which gives the total of
    // 256 expected below.
    FibExecSQL(QStringLiteral("insert into out_preq_rows (id_out_preq, name, quantity, price) values (:z, 'Анальгин таб. "
                              "500мг №10', 10, 20.5)"), {id}, &db());
    FibExecSQL(QStringLiteral("insert into out_preq_rows (id_out_preq, name, quantity, price) values (:z, 'Йод 5% 10мл', "
                              "3, 17)"), {id}, &db());
    Tr7RefPReqsForm window;
    window.OpenDoc();
    // Opening goes on while events are processed, so the headers are not searched until it has
    // finished.
    ASSERT_TRUE(PumpUntil([&] { return !window.Opening(); }, 20000));
    TClientDataSet* headers = window.Headers();
    // The command prints the request that is current in the list, so the cursor is moved to the
    // new one. The loop stops either on its id or at the end of the data.
    for (headers->First(); !headers->Eof() && headers->FieldByName(QStringLiteral("ID"))->AsLargeInt() != id;)
        headers->Next();
    // At the end of the data the request was not in the list, and printing would tell nothing
    // about it.
    ASSERT_FALSE(headers->Eof());
    const QString request = printToPdf(window.ActionPrintOnePreq, QStringLiteral("request"));
    // The date is built from the same today that was stored, so the heading matches on whatever
    // day the test runs.
    const QString heading = QStringLiteral("ЗАЯВКА ПОСТАВЩИКУ № З-41 от ") + today.toString(QStringLiteral("dd.MM.yyyy"));
    for (const QString& text : {heading, QStringLiteral("ООО \"Протек-Юг\""),
                                QStringLiteral("Аптека № 5"), QStringLiteral("Доставка до 12:00"),
                                QStringLiteral("Анальгин таб. 500мг №10"), QStringLiteral("205,00"), QStringLiteral("51,00"),
                                QStringLiteral("Итого: 256,00")})
        EXPECT_TRUE(request.contains(text)) << qPrintable(text) << "\n" << qPrintable(request);
    // All the fields of the form must have been filled in without this word appearing.
    EXPECT_FALSE(request.contains(QStringLiteral("Unknown"))) << qPrintable(request);
}
