// The import of the price register: the role text and the registration cell, then whole imports
// from a stand-in of the register pages serving a zipped three-sheet workbook: rows in, a second
// import adding and deleting nothing, changed rows replaced, a "../" entry refused, a stop
// deleting nothing, the sheet fall-backs.
#include "registers/RegistryPricesImport.h"
#include "registers/RegistryPricesImportDialog.h"
#include "shell/MainOstPriceUnit.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "core/kmZIPUnit.h"
#include "dbkit/kmFib.h"
#include "datamodule/DBMainUnit.h"
#include "core/WaitWindow.h"
#include "registers/RegistersRegistration.h"
#include "services/CurlTransfer.h"
#include "shell/IniUnit.h"
#include "testkit/TempAppFolder.h"
#include "testkit/TempDatabase.h"
#include "testkit/ModalAnswers.h"
#include "testkit/TestHttpServer.h"
#include "testkit/TestPeer.h"
#include "testkit/TestUser.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFileDialog>
#include <QProcess>
#include <QRadioButton>
#include <xlsxwriter.h>

using namespace ProducerReestr;

namespace {

// A role cell and the firms expected from it; expected lists name and country for owner, producer,
// packer and control in that order.
struct TRoleCase
{
    const char* cell;
    TRegistryFirms expected;
};

TEST(RegistryPricesRoleText, FirmsByRoleMarksAndByPlace)
{
    // Semicolons separate the parts, and a dash or a comma sets the country off. A mark can name
    // several roles, so «ВЛ., ПР.» fills owner and producer. In the fourth case «ПЕРВ.УП., ВЫП.К.»
    // gives packer and control, «ВТОР.УП.» is passed over, and the producer is taken from the
    // owner. In the fifth the empty parts keep their places: «Д» is fourth and lands in control,
    // and the producer stays empty.
    const std::vector<TRoleCase> cases = {
        {"ВЛ., ПР. - Фармстандарт - Россия; УП. - Байер, Германия",
         {"Фармстандарт", "Россия", "Фармстандарт", "Россия", "Байер", "Германия", "", ""}},
        // Without role marks: the place decides.
        {"Озон, Россия; Тева - Израиль", {"Озон", "Россия", "Тева", "Израиль", "", "", "", ""}},
        // One part fills the owner and, through the fall-back, the producer.
        {"Озон - Россия", {"Озон", "Россия", "Озон", "Россия", "", "", "", ""}},
        {"вл. - Гедеон Рихтер - Венгрия; ПЕРВ.УП., ВЫП.К. - Гриндекс - Латвия; ВТОР.УП. - Склад - Россия",
         {"Гедеон Рихтер", "Венгрия", "Гедеон Рихтер", "Венгрия", "Гриндекс", "Латвия", "Гриндекс", "Латвия"}},
        {"А - Россия;;;Д - Индия", {"А", "Россия", "", "", "", "", "Д", "Индия"}},
        {"", {}},
    };
    for (const TRoleCase& c : cases) {
        const TRegistryFirms f = ParseRegistryRoleText(QString::fromUtf8(c.cell));
        // Firm names are compared without outer spaces, countries exactly as they come.
        const QStringList got = {f.Owner.trimmed(), f.OwnerCountry, f.Producer.trimmed(), f.ProducerCountry,
                                 f.Packer.trimmed(), f.PackerCountry, f.Control.trimmed(), f.ControlCountry};
        const QStringList want = {c.expected.Owner, c.expected.OwnerCountry, c.expected.Producer,
                                  c.expected.ProducerCountry, c.expected.Packer, c.expected.PackerCountry,
                                  c.expected.Control, c.expected.ControlCountry};
        EXPECT_EQ(got, want) << c.cell;
    }
}

TEST(RegistryPricesRoleText, RegistrationCell)
{
    const QDate start(2024, 5, 1);
    // The order number is the text in parentheses, "?-" if there are none. A cell without a date
    // takes the start date passed in, even when it has an order number, as «нет даты (77)» shows.
    const struct
    {
        const char* cell;
        QDate date;
        const char* order;
    } cases[] = {
        {"12.03.2020 (20-4-4128279-изм)", QDate(2020, 3, 12), "20-4-4128279-изм"},
        {" 12.03.2020  ", QDate(2020, 3, 12), "?-"},
        {"нет даты (77)", start, "77"},
        {"", start, "?-"},
    };
    for (const auto& c : cases) {
        const TRegistrationCell r = ParseRegistrationCell(QString::fromUtf8(c.cell), start);
        EXPECT_EQ(r.RegDate, c.date) << c.cell;
        EXPECT_EQ(r.OrderNumber, QString::fromUtf8(c.order)) << c.cell;
    }
}

// One register row of a sheet.
struct TSheetRow
{
    // Every value is text, numbers and dates too; writeSheet() places them by position, in the
    // order of kHeader.
    QString mnn, name, form, owner, cap, price, reg, regCell, barcode, atx, primary, start;
};

// The headings keep the line breaks and split words the import has to cope with when it looks for
// its columns.
const QStringList kHeader = {"МНН", "Торговое наименование лекарственного препарата",
                             "Лекарственная форма, дозировка, упаковка (полная)",
                             "Владелец РУ/производитель/упаковщик/Выпускающий контроль",
                             "Коли-\nчество в потреб. упаков-\nке", "Предельная цена руб. без НДС", "№ РУ",
                             "Дата регистрации цены\n(№ решения)", "Штрих-код (EAN13)", "Код АТХ",
                             "Цена указана для первич. упаковки", "Дата вступления в силу"};

void writeSheet(lxw_workbook* wb, const QString& name, const QList<TSheetRow>& rows)
{
    lxw_worksheet* ws = workbook_add_worksheet(wb, name.toUtf8().constData());
    // Row 0 holds a title, row 1 stays blank, the headings are in row 2 and the data begins in row
    // 3, counted from 0. The import has to find the headings below the title.
    worksheet_write_string(ws, 0, 0, "Государственный реестр предельных отпускных цен", nullptr);
    for (int c = 0; c < kHeader.size(); ++c)
        worksheet_write_string(ws, 2, lxw_col_t(c), kHeader[c].toUtf8().constData(), nullptr);
    for (int r = 0; r < rows.size(); ++r) {
        const TSheetRow& x = rows[r];
        const QStringList v = {x.mnn, x.name, x.form, x.owner, x.cap, x.price, x.reg, x.regCell, x.barcode,
                               x.atx, x.primary, x.start};
        for (int c = 0; c < v.size(); ++c)
            worksheet_write_string(ws, lxw_row_t(r + 3), lxw_col_t(c), v[c].toUtf8().constData(), nullptr);
    }
}

// Makes n rows that differ in name and barcode: i = 2 gives «аспирин 2» and 4600000010002. The
// price given goes to row 0 alone, the others cost 55, so a new price in a later import changes
// exactly one row.
QList<TSheetRow> baseRows(int n, const QString& price = QStringLiteral("100.5"))
{
    QList<TSheetRow> rows;
    for (int i = 0; i < n; ++i)
        rows.append({"ацетилсалициловая кислота", QStringLiteral("аспирин %1").arg(i), "таблетки 500 мг, №10",
                     "ВЛ., ПР. - Байер - Германия", "10", i == 0 ? price : QStringLiteral("55"), "П N011",
                     "12.03.2020 (20-4-412)", QStringLiteral("46000000%1").arg(10000 + i), "N02BA01", "0",
                     "01.04.2020"});
    return rows;
}

// A wait that is stopped once the insert pass reports its first text.
class TStopAtInsertWait : public QObject, public IWaitWindow
{
public:
    QObject* WaitObject() override { return this; }
    HWND HANDLE() const override { return 0; }
    // All stop queries answer from one flag, whichever of them the import asks.
    bool CheckStop() override { return stopped; }
    bool CheckStopHint() override { return stopped; }
    void SetAdvancedText(const QString& Value) override
    {
        texts << Value;
        // «Добавлено» shows that the insert pass is under way; stopping here leaves the deletion
        // still to come.
        if (Value.startsWith(QStringLiteral("Добавлено")))
            stopped = true;
    }
    void SetProgressBounds(int, int) override {}
    int ProgressBarMax() const override { return 0; }
    void SetProgressBarPosition(int) override {}
    void IncProgress() override {}
    int StoppingCNT() const override { return stopped ? 1 : 0; }
    qint64 StoppingStartTC() const override { return 0; }
    qint64 AttachmentID() const override { return 0; }
    void SetAttachmentID(qint64) override {}
    void SetThreadID(qint64) override {}
    void SetOnFree(TNotifyProc) override {}
    void setMax(qint64) override {}
    void setPosition(qint64) override {}
    void setText(const QString&, const QString&) override {}
    bool stopRequested() override { return stopped; }

    bool stopped = false;
    // Kept in order, so a test can tell which passes were reached.
    QStringList texts;
};

// Holds the way of a whole import: serve() makes the archive, the two handlers hand out the page
// and the archive, importOnce() downloads, unpacks and imports it into a database of the test's
// own. The handlers read pageBody and zipBytes at each request, so both can be changed between
// imports.
class RegistryPricesImportTest : public TempAppFolder
{
protected:
    void SetUp() override
    {
        RegisterRegisters();
        TempAppFolder::SetUp();
        // localTemp already points to this folder; it is made before the test asks for a temporary
        // file.
        QDir().mkpath(path(QStringLiteral("tmp")));
        // Static: the certificate is made once for the tests of this class. Its folder is declared
        // before it and lasts as long.
        static QTemporaryDir tlsDir;
        static const TestTlsFiles shared = MakeTestTls(tlsDir.path());
        ca = std::make_unique<TScopedSetting<QString>>(SetCurlCaFile, shared.CaFile);
        server = std::make_unique<TestHttpServer>(shared.CertFile, shared.KeyFile);
        server->server().Get("/PriceLims.aspx", [this](const httplib::Request&, httplib::Response& res) {
            ++pageRequests;
            res.set_content(pageBody.toStdString(), "text/html; charset=utf-8");
        });
        server->server().Get("/GetLimPrice.ashx", [this](const httplib::Request& req, httplib::Response& res) {
            // The id taken from the page's link, kept to check what the import cut out of it.
            lastQuery = QString::fromStdString(req.get_param_value("FileGUID"));
            res.set_content(zipBytes.toStdString(), "application/zip");
        });
        ASSERT_TRUE(server->Start());
        // Both connections of the data module must point to the test's database before Connect().
        dm.UIBDB()->setDatabaseName(base.path());
        dm.FibDB()->setDatabaseName(base.path());
        dm.Connect(false);
        SetRegistryPricesHost(QStringLiteral("127.0.0.1:") + QString::number(server->Port()));
    }
    void TearDown() override
    {
        FreeAppIniFile();
        // Stopped while the members its handlers use are still alive.
        server.reset();
    }

    // The workbook with its sheets, zipped under ItemName.
    void serve(const QList<QPair<QString, QList<TSheetRow>>>& sheets, const QString& itemName = QStringLiteral("lp.xlsx"))
    {
        const QString dir = path(QStringLiteral("src"));
        QDir().mkpath(dir);
        const QString xlsx = dir + QStringLiteral("/book.xlsx");
        // Some tests call serve() more than once with the same paths; the old files go first, so a
        // failed write cannot pass the old book on.
        QFile::remove(xlsx);
        lxw_workbook* wb = workbook_new(xlsx.toUtf8().constData());
        for (const auto& [name, rows] : sheets)
            writeSheet(wb, name, rows);
        // The library writes the file when the workbook is closed, so errors of the writing show
        // up here.
        ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
        const QString zip = dir + QStringLiteral("/book.zip");
        QFile::remove(zip);
        QProcess py;
        // Python's zipfile stores the entry under the name it is given, which also allows one with
        // «../» in it.
        py.start(QStringLiteral("python3"), {QStringLiteral("-c"),
                                             QStringLiteral("import sys, zipfile\n"
                                                            "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                                                            "z.write(sys.argv[2], sys.argv[3])\nz.close()"),
                                             zip, xlsx, itemName});
        ASSERT_TRUE(py.waitForFinished(TestPeerWaitMs));
        ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
        zipBytes = readFile(zip);
    }

    // Runs download, unpacking and import as one step and lets their exceptions through to the
    // test.
    TRegistryImportResult importOnce(IWaitWindow* wait = nullptr)
    {
        const QString folder = CreateUniqueDir(GetLocalTempDir(), QStringLiteral("t"));
        const QString zip = DownloadRegistryWorkbook(folder, wait);
        const QString names = ZipExtractFiles(zip, folder + QStringLiteral("/x"));
        // The unpacked names come as one text split by semicolons; the first is the workbook.
        return ImportRegistryWorkbook(dm, folder + QStringLiteral("/x/") + names.split(u';').value(0), wait);
    }

    qint64 count(const QString& where = QString())
    {
        // The condition is appended as it stands, with its own «where». An empty answer counts as
        // 0.
        return SelectRows(base.db(), QStringLiteral("select count(*) from registry_prices ") + where).value(0).value(0).toLongLong();
    }

    QString pageBody = QStringLiteral("<html><a href='GetLimPrice.ashx?FileGUID=abc-123&UserReq=1'>Скачать</a></html>");
    QByteArray zipBytes;
    QString lastQuery;
    int pageRequests = 0;
    std::unique_ptr<TScopedSetting<QString>> ca;
    // The program's temporary files go to a folder of the test.
    const TScopedSetting<QString> localTemp{SetLocalTempDirValue, path(QStringLiteral("tmp"))};
    std::unique_ptr<TestHttpServer> server;
    TempDatabase base;
    // Declared after base, so it is destroyed first and its connections do not outlive the
    // database.
    TDM dm{QCoreApplication::instance()};
};


TEST_F(RegistryPricesImportTest, SiteImportThenASecondImportAddsAndDeletesNothing)
{
    // Three rows on the first sheet and one on the second make 4. «аспирин 0» is on both with the
    // prices 100.5 and 99, and both rows are kept.
    serve({{QStringLiteral("Действующие"), baseRows(3)}, {QStringLiteral("Изменённые"), baseRows(1, QStringLiteral("99"))}});
    const TRegistryImportResult first = importOnce();
    EXPECT_TRUE(first.Completed);
    EXPECT_EQ(lastQuery, QStringLiteral("abc-123"));
    EXPECT_EQ(first.Added, 4);
    EXPECT_EQ(first.Deleted, 0);
    const auto rows = SelectRows(base.db(), QStringLiteral(
        "select name, name_owner, name_producer, name_producer_country, reg_date, order_number, price, place_cap, "
        "date_start, name_source, mnn from registry_prices where price = 100.5"));
    // The prices stored are 100.5, 55, 55 and 99, so the condition picks one row.
    ASSERT_EQ(rows.size(), 1);
    // The sheet says «аспирин 0»: the import makes the first letter a capital, as it does for the
    // substance below.
    EXPECT_EQ(rows[0][0].toString(), QStringLiteral("Аспирин 0"));
    EXPECT_EQ(rows[0][1].toString(), QStringLiteral("Байер"));
    EXPECT_EQ(rows[0][2].toString(), QStringLiteral("Байер"));
    EXPECT_EQ(rows[0][3].toString(), QStringLiteral("Германия"));
    EXPECT_EQ(rows[0][4].toDate(), QDate(2020, 3, 12));
    EXPECT_EQ(rows[0][5].toString(), QStringLiteral("20-4-412"));
    EXPECT_EQ(rows[0][7].toInt(), 10);
    EXPECT_EQ(rows[0][8].toDate(), QDate(2020, 4, 1));
    EXPECT_EQ(rows[0][9].toString(), RegistryPricesHost() + QStringLiteral("/PriceLims.aspx"));
    EXPECT_EQ(rows[0][10].toString(), QStringLiteral("Ацетилсалициловая кислота"));

    // A link of a kept row survives the second import.
    const qint64 keptId = rows.isEmpty() ? 0 : SelectRows(base.db(), QStringLiteral(
        "select id from registry_prices where price = 100.5")).value(0).value(0).toLongLong();
    FibExecSQL(QStringLiteral("insert into registry_prices_reg (id_registry_prices) values (?)"), {keptId}, &base.db());
    // The same archive again: each row is recognised as present, so its id and the link to it
    // stay.
    const TRegistryImportResult second = importOnce();
    EXPECT_TRUE(second.Completed);
    EXPECT_EQ(second.Added, 0);
    EXPECT_EQ(second.Deleted, 0);
    EXPECT_EQ(count(), 4);

    // A changed price comes in as a new row; the old one and a row entered by hand go.
    FibExecSQL(QStringLiteral("insert into registry_prices (name, price) values ('Вручную', 1)"), {}, &base.db());
    serve({{QStringLiteral("Действующие"), baseRows(3, QStringLiteral("120"))}, {QStringLiteral("Архив"), {}}});
    const TRegistryImportResult third = importOnce();
    // New is the price 120. Deleted are 100.5, the 99 of the second sheet and the row entered by
    // hand, none of which is in this workbook: 5 + 1 - 3 = 3 rows remain.
    EXPECT_EQ(third.Added, 1);
    EXPECT_EQ(third.Deleted, 3);
    EXPECT_EQ(count(), 3);
    EXPECT_EQ(count(QStringLiteral("where price = 100.5")), 0);
}

TEST_F(RegistryPricesImportTest, SheetFallBacksAndMissingSheetsAndColumns)
{
    // The second sheet is spelled with «е» instead of «ё» here and is accepted too. It brings
    // prices 7 and 55, which with 100.5 make 3 rows.
    serve({{QStringLiteral("Действующие"), baseRows(1)}, {QStringLiteral("Измененные"), baseRows(2, QStringLiteral("7"))}});
    EXPECT_EQ(importOnce().Added, 3);
    serve({{QStringLiteral("Действующие"), baseRows(1)}});
    try {
        importOnce();
        FAIL() << "a workbook without the second sheet";
    } catch (const Exception& e) {
        // The (2) tells that the second sheet could not be read.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Не могу прочесть Excel файл (2): "))) << e.message().toStdString();
    }
    EXPECT_EQ(count(), 3) << "nothing deleted";
}

TEST_F(RegistryPricesImportTest, ProtocolFailuresAndAParentEntryAreRefused)
{
    serve({{QStringLiteral("Действующие"), baseRows(1)}, {QStringLiteral("Архив"), {}}},
          QStringLiteral("../escape.xlsx"));
    const QString folder = CreateUniqueDir(GetLocalTempDir(), QStringLiteral("t"));
    const QString zip = DownloadRegistryWorkbook(folder, nullptr);
    // The entry would leave x and land in its parent folder, where the next line looks for it.
    EXPECT_ANY_THROW(ZipExtractFiles(zip, folder + QStringLiteral("/x")));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/escape.xlsx")));

    pageBody = QStringLiteral("<html>no link</html>");
    try {
        DownloadRegistryWorkbook(folder, nullptr);
        FAIL();
    } catch (const Exception& e) {
        // Without the mark «FileGUID» there is no link; with the mark but no closing apostrophe
        // the second message comes, so the two faults of the page can be told apart.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Не найдена ссылка на файл FileGUID"))) << e.message().toStdString();
    }
    pageBody = QStringLiteral("<html>FileGUID=abc no apostrophe</html>");
    try {
        DownloadRegistryWorkbook(folder, nullptr);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Не найдена закрывающая скобка"))) << e.message().toStdString();
    }
}

TEST_F(RegistryPricesImportTest, AStopDuringTheInsertPassDeletesNothing)
{
    serve({{QStringLiteral("Действующие"), baseRows(5)}, {QStringLiteral("Архив"), {}}});
    ASSERT_TRUE(importOnce().Completed);
    FibExecSQL(QStringLiteral("insert into registry_prices (name, price) values ('Вручную', 1)"), {}, &base.db());
    // One row has a new price, so a full run would add it and then delete the old row and the one
    // entered by hand.
    serve({{QStringLiteral("Действующие"), baseRows(5, QStringLiteral("3"))}, {QStringLiteral("Архив"), {}}});
    TStopAtInsertWait wait;
    // The steps of importOnce() are done singly here because the wait is meant for the import
    // alone, not for the download.
    const QString folder = CreateUniqueDir(GetLocalTempDir(), QStringLiteral("t"));
    const QString zip = DownloadRegistryWorkbook(folder, nullptr);
    const QString names = ZipExtractFiles(zip, folder + QStringLiteral("/x"));
    const TRegistryImportResult r =
        ImportRegistryWorkbook(dm, folder + QStringLiteral("/x/") + names.split(u';').value(0), &wait);
    EXPECT_FALSE(r.Completed);
    EXPECT_TRUE(wait.stopped);
    EXPECT_FALSE(wait.texts.join(u'|').contains(QStringLiteral("Удаление"))) << wait.texts.join(u'|').toStdString();
    EXPECT_EQ(r.Deleted, 0);
    // The 5 old rows and the manual one: the row with price 3 did not get in either.
    EXPECT_EQ(count(), 6);
    EXPECT_EQ(count(QStringLiteral("where name = 'Вручную'")), 1);
}

// A number its column cannot hold stops the import before its row, the value named, and deletes
// nothing; what the reader takes for no number ("-inf", "nan") leaves the places empty.
TEST_F(RegistryPricesImportTest, NumbersTheColumnsCannotHoldStopTheImport)
{
    serve({{QStringLiteral("Действующие"), baseRows(2)}, {QStringLiteral("Архив"), {}}});
    ASSERT_TRUE(importOnce().Completed);
    struct Case { QString cap, price; bool refused; };
    // The two accepted cases come last because they replace the stored «аспирин 1»; the checks
    // after a refusal expect it with its old capacity and price.
    const Case cases[] = {
        {"1e15", "10", true}, {"1e300", "10", true}, {"-1e300", "10", true}, {"-3000000000", "10", true},
        {"10", "1e15", true}, {"10", "1e300", true}, {"10", "-1e300", true},
        {"-inf", "10", false}, {"nan", "10", false},
    };
    for (const Case& c : cases) {
        QList<TSheetRow> rows = baseRows(3);
        rows[1].cap = c.cap;
        rows[1].price = c.price;
        serve({{QStringLiteral("Действующие"), rows}, {QStringLiteral("Архив"), {}}});
        const QString what = c.cap + u'/' + c.price;
        if (!c.refused) {
            EXPECT_TRUE(importOnce().Completed) << what.toStdString();
            // The text counts as no number, so the row is stored with an empty capacity.
            EXPECT_EQ(count(QStringLiteral("where name = 'Аспирин 1' and place_cap is null")), 1) << what.toStdString();
            continue;
        }
        try {
            importOnce();
            ADD_FAILURE() << what.toStdString();
        } catch (const Exception& e) {
            // The value of the case is the one that differs from 10: the capacity, or else the
            // price.
            const QString value = c.cap == QStringLiteral("10") ? c.price : c.cap;
            // The message quotes the name as the sheet has it, in lower case, not as it would be
            // stored.
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Реестр цен, «аспирин 1»: значение «") + value + u'»'))
                << e.message().toStdString();
            EXPECT_TRUE(e.message().endsWith(QStringLiteral("вне допустимого диапазона"))) << e.message().toStdString();
        }
        EXPECT_EQ(count(QStringLiteral("where name = 'Аспирин 1'")), 1) << what.toStdString();
        // «is distinct from» also counts an empty capacity, which a plain comparison would miss.
        EXPECT_EQ(count(QStringLiteral("where place_cap is distinct from 10 or price not in (100.5, 55)")), 0)
            << what.toStdString();
    }
}

} // namespace

namespace {

// The import by a user's PascalScript file: it runs to its end, or a faulty one is refused.
TEST_F(RegistryPricesImportTest, PascalScriptImportRunsTheFile)
{
    const QString out = path(QStringLiteral("out.txt"));
    const QString good = path(QStringLiteral("import.pas"));
    writeFile(good, QStringLiteral("var s: TStringList;\nbegin\n  s := TStringList.Create;\n  s.Add('реестр');\n"
                                   "  s.SaveToFile('%1');\n  s.Free;\nend.\n")
                        .arg(out)
                        .toUtf8());
    EXPECT_TRUE(RunRegistryImportScript(good));
    // The script's result is a file, so its contents prove that the script did its work and that
    // the Cyrillic text came out in UTF-8.
    EXPECT_TRUE(readFile(out).contains("реестр")) << readFile(out).toStdString();
    const QString bad = path(QStringLiteral("bad.pas"));
    writeFile(bad, "begin\n  this is not pascal\nend.\n");
    // A file that does not compile and one that does not exist both give false, not an exception.
    EXPECT_FALSE(RunRegistryImportScript(bad));
    EXPECT_FALSE(RunRegistryImportScript(path(QStringLiteral("missing.pas"))));
}

} // namespace

namespace {

// The whole run from the import-type dialog: the site chosen, the question answered "Да", the
// register loaded, and no file left in the temporary folder. Without the right nothing is asked.
TEST_F(RegistryPricesImportTest, DialogRunsTheSiteImportAndLeavesNoTemporaryFile)
{
    TestUser user{QCoreApplication::instance()};
    serve({{QStringLiteral("Действующие"), baseRows(2)}, {QStringLiteral("Архив"), {}}});
    // The check at the end lists this whole folder, so it must be the test's own.
    ASSERT_TRUE(GetLocalTempDir().startsWith(path(QStringLiteral("tmp")))) << GetLocalTempDir().toStdString();
    {
        TModalAnswers answers({[](QDialog* d) {
                                   auto* f = qobject_cast<TImportRegistryTypesForm*>(d);
                                   EXPECT_NE(f, nullptr);
                                   if (f)
                                       f->CheckFromRosminzdrav->setChecked(true);
                                   return int(QDialog::Accepted);
                               },
                               [](QDialog*) { return 1; }});
        // Through the main window's "Загрузка реестра цен".
        ASSERT_TRUE(MainCommandRegistered(QStringLiteral("ActionLoadRegistry")));
        MainCommands().value(QStringLiteral("ActionLoadRegistry"))(nullptr);
        EXPECT_EQ(answers.Asked, 2);
    }
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(QDir(GetLocalTempDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    // The -1 would show that the accepted choice was not stored.
    EXPECT_EQ(AppIniFile().ReadInteger(QStringLiteral("TImportRegistryTypesForm"), QStringLiteral("STDTYPE1"), -1), 4);

    user.Refused = {QStringLiteral("REF:PRODUCERREESTR:Импорт")};
    // No answers are prepared: a dialog opened here would show in the count.
    TModalAnswers none({});
    EXPECT_FALSE(ImportRegistryDialog(nullptr));
    EXPECT_EQ(none.Asked, 0);
}

} // namespace

namespace {

// "Из файла": the user's archive is read from where it lies, stays there, and its folder is kept.
TEST_F(RegistryPricesImportTest, AnArchiveFromTheUsersFolder)
{
    TestUser user{QCoreApplication::instance()};
    serve({{QStringLiteral("Действующие"), baseRows(3)}, {QStringLiteral("Архив"), {}}});
    const QString mine = path(QStringLiteral("mine/register.zip"));
    writeFile(mine, zipBytes);
    // 5 is the answer «Из файла»; the file dialog that follows gets the archive selected.
    TModalAnswers answers({[](QDialog*) { return 5; },
                           [&](QDialog* d) {
                               auto* pick = qobject_cast<QFileDialog*>(d);
                               EXPECT_NE(pick, nullptr);
                               if (pick)
                                   pick->selectFile(mine);
                               return int(QDialog::Accepted);
                           }});
    EXPECT_TRUE(LoadRegistryFromRosminzdrav(true, nullptr));
    EXPECT_EQ(count(), 3);
    EXPECT_EQ(pageRequests, 0) << "the site is not asked";
    EXPECT_TRUE(QFileInfo::exists(mine));
    // The folder of the chosen file is stored, not the file's own path.
    EXPECT_EQ(AppIniFile().ReadString(QStringLiteral("importregistry"), QStringLiteral("dir"), QString()),
              QFileInfo(mine).absolutePath());
    // "Нет": nothing happens.
    TModalAnswers no({[](QDialog*) { return 2; }});
    EXPECT_FALSE(LoadRegistryFromRosminzdrav(true, nullptr));
}

} // namespace
