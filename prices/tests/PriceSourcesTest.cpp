#include "prices/PriceTableReaders.h"
#include "prices/tests/PriceTestSupport.h"

#include "core/TStringList.h"
#include "datamodule/DBMainUnitScripts.h"
#include "dbkit/kmDBImport.h"
#include "grid/kmCopyTable2TableUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/script/fsScript.h"
#include "prices/PricesRegistration.h"
#include "services/kmFiles.h"
#include "testkit/TempAppFolder.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

namespace {

// The amounts are chosen for the balance text: 10 stays "10", while 2.5 has to come back as "5/2".
// The third row has no producer, amount or barcode, so a name and a price are enough for a row to
// be loaded.
const QString kSemicolonCsv = QStringLiteral("code;name_goods;name_producer;price;amount;barcode\n"
                                             "1;Аспирин таб. 500мг №10;Байер;100.5;10;4600001\n"
                                             "2;Но-шпа таб. 40мг №20;Хиноин;200;2.5;4600002\n"
                                             "3;Вода 0.5л;;30;;\n");

// The file converted by LibreOffice into the format (xls, xlsx), made once per machine.
QString Converted(const QString& format)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    // An empty result tells the caller that no conversion is possible here; the spreadsheet test
    // then skips itself.
    if (soffice.isEmpty())
        return QString();
    // The converted file is shared between runs under this name, so a change to kSemicolonCsv
    // needs a new name too, or the old conversion would go on being loaded.
    return SharedTestFile(QStringLiteral("price36-base-v1.") + format, [&](const QString& path) {
        QTemporaryDir work;
        QFile csv(work.filePath(QStringLiteral("price.csv")));
        csv.open(QIODevice::WriteOnly);
        csv.write(kSemicolonCsv.toUtf8());
        csv.close();
        QProcess lo;
        // A profile inside the work folder keeps the conversion apart from a LibreOffice the user
        // may have open, whose profile would be locked.
        lo.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + work.filePath(QStringLiteral("profile")),
                           QStringLiteral("--headless"), QStringLiteral("--norestore"),
                           QStringLiteral("--infilter=CSV:59,34,76,1"), QStringLiteral("--convert-to"), format,
                           QStringLiteral("--outdir"), work.filePath(QStringLiteral("out")),
                           work.filePath(QStringLiteral("price.csv"))});
        // Waits for up to three minutes. The copy has to come after the process has ended and
        // before the lambda returns, because work deletes its folder, output included, when it
        // goes out of scope.
        lo.waitForFinished(180000);
        QFile::copy(work.filePath(QStringLiteral("out/price.") + format), path);
    });
}

// A real script engine over files, as the scripting layer registers it.
class TTestScripts final : public IDMScripts
{
    class TScript final : public IDMScript
    {
    public:
        // Reads the whole script at construction; compiling and running are left to the caller,
        // who can set variables in between.
        explicit TScript(const QString& name)
        {
            QFile f(name);
            f.open(QIODevice::ReadOnly);
            // Must come before Compile: the test's script declares a TPriceLoader variable, a type
            // that the registered modules have to supply.
            s.AddRegisteredModules();
            QString text = QString::fromUtf8(f.readAll());
            // file() starts each file with a UTF-8 mark, which decodes to U+FEFF and would
            // otherwise stand in front of the script's first word.
            if (text.startsWith(QChar(0xFEFF)))
                text.remove(0, 1);
            s.Lines = text.split(u'\n');
        }
        bool Compile() override { return s.Compile(); }
        // A compile error becomes a nonfatal test failure, so the test runs on and its own checks
        // may fail after it.
        void HintErrorStr() override { ADD_FAILURE() << s.ErrorMsg.toStdString(); }
        void SetVariable(const QString& Name, const QVariant& Value) override { s.SetVariable(Name, Value); }
        QVariant GetVariable(const QString& Name) override { return s.GetVariable(Name); }
        void SetScriptVarName(const QString&) override {}
        void Execute() override
        {
            // The engine leaves a run-time error in ErrorMsg instead of throwing; the check turns
            // it into an exception, so that the caller can't take a half-run script for a finished
            // one.
            s.Execute();
            if (!s.ErrorMsg.isEmpty())
                throw Exception(s.ErrorMsg);
        }
        TfsScript s;
    };

public:
    // Each call builds a new engine owned by the caller, so no variables pass from one script to
    // the next.
    std::unique_ptr<IDMScript> LoadScript(const QString& FileName) override { return std::make_unique<TScript>(FileName); }
};

// Reading presets stand for delimited text with ";" here; the reading dialog is not offered.
class TTextReaders final : public IPriceTableReaders
{
public:
    // The preset name is ignored, so the preset file in the test needs only its column mapping and
    // no description of the text format.
    bool ReadTableFromParams(TClientDataSet* Destination, const QString& FileName, const QString&) override
    {
        return ReadTXT(Destination, FileName, QStringLiteral(";"));
    }
    bool ReadTable(TClientDataSet*, QString&, const QString&) override { return false; }
};

} // namespace

class PriceSourcesTest : public PriceTest
{
protected:
    void SetUp() override
    {
        PriceTest::SetUp();
        RegisterPrices();
    }
    // The rows every format must give.
    void expectBase(qint64 h)
    {
        // The columns are those of rows(): name, price, barcode, balance text.
        const QList<QVariantList> r = rows(h);
        // Guards the indexing below. A failed ASSERT leaves only this helper, and the calling test
        // goes on.
        ASSERT_EQ(r.size(), 3);
        EXPECT_EQ(r[0][0].toString(), QStringLiteral("Аспирин таб. 500мг №10"));
        EXPECT_DOUBLE_EQ(r[0][1].toDouble(), 100.5);
        EXPECT_EQ(r[0][2].toString(), QStringLiteral("4600001"));
        EXPECT_EQ(r[0][3].toString(), QStringLiteral("10"));
        // 2.5 is kept as a fraction, numerator 5 over denominator 2, and rows() joins the two with
        // a slash; the whole 10 above has no denominator and so no slash.
        EXPECT_EQ(r[1][3].toString(), QStringLiteral("5/2"));
        EXPECT_EQ(r[2][0].toString(), QStringLiteral("Вода 0.5л"));
    }
};

// Runs four sources through the same two steps: the first load into a new header must give the
// base rows, and a second load of the same source must change nothing.
TEST_F(PriceSourcesTest, DelimitedTextAndSpreadsheetsGiveTheSameRows)
{
    const QString csv = file(QStringLiteral("price.csv"), kSemicolonCsv);
    // One way of loading the sample, with the name that SCOPED_TRACE adds to a failure.
    struct Source
    {
        const char* name;
        std::function<bool(TPriceLoader&)> load;
    };
    const QString xls = Converted(QStringLiteral("xls"));
    const QString xlsx = Converted(QStringLiteral("xlsx"));
    if (xls.isEmpty() || xlsx.isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    // A plain replacement is enough, since no cell of the sample contains a semicolon or a tab.
    const QString tab = file(QStringLiteral("price.txt"), QString(kSemicolonCsv).replace(u';', u'\t'));
    const Source sources[] = {
        {"tab", [&](TPriceLoader& l) { return l.LoadFromTXT(tab); }},
        {"semicolon", [&](TPriceLoader& l) { return l.LoadFromTXT(csv, QStringLiteral(";")); }},
        {"xls", [&](TPriceLoader& l) { return l.LoadFromXLS(xls); }},
        {"xlsx", [&](TPriceLoader& l) { return l.LoadFromXLS(xlsx); }},
    };
    for (const Source& s : sources) {
        SCOPED_TRACE(s.name);
        // A header of its own for each source keeps the row counts apart; on a shared one the
        // second source would meet the rows of the first.
        const qint64 h = header(supplier);
        loader->SetID_Price(h);
        ASSERT_TRUE(s.load(*loader));
        expectBase(h);
        ASSERT_TRUE(s.load(*loader));
        // Nothing added, repriced, rebalanced or deleted: the loader has to recognise its own rows
        // instead of replacing them.
        EXPECT_EQ(counters(), (QList<int>{0, 0, 0, 0}));
    }
}

// Client-dataset files in either form: the XML data packet and our binary packet.
TEST_F(PriceSourcesTest, ClientDataSetFilesInBothForms)
{
    TClientDataSet data;
    // The free function ReadTXT fills a plain dataset without the loader, which gives the test
    // something to save in both forms.
    ReadTXT(&data, file(QStringLiteral("price.csv"), kSemicolonCsv), QStringLiteral(";"));
    const QString xml = dir.filePath(QStringLiteral("price.xml"));
    const QString cds = dir.filePath(QStringLiteral("price.cds"));
    data.SaveToFile(xml, dfXML);
    data.SaveToFile(cds, dfBinary);
    for (const QString& name : {xml, cds}) {
        SCOPED_TRACE(name.toStdString());
        const qint64 h = header(supplier);
        loader->SetID_Price(h);
        // Despite its name the method takes the binary packet as well as the XML one.
        loader->LoadFromXML(name);
        expectBase(h);
    }
}

// An import script named in the header fills ImportCDS; the loader loads it afterwards.
TEST_F(PriceSourcesTest, ImportScriptFillsImportCDS)
{
    TTestScripts engine;
    // Declared after engine, so the registration is withdrawn before the object it points to is
    // destroyed.
    const TRegistration<IDMScripts> registration{&engine};
    // The script calls ClearFields first to drop the column names set by the fixture, then
    // InitImportCDS to build the dataset from the names it has just given. The price '12,5' is
    // written with a comma and must be stored as 12.5.
    const QString script = file(QStringLiteral("import.PAS"),
                                QStringLiteral("var SelfLoader: TPriceLoader; Filename: String;\n"
                                               "begin\n"
                                               "  SelfLoader.ClearFields;\n"
                                               "  SelfLoader.Field_Name_GOODS := 'name_goods';\n"
                                               "  SelfLoader.Field_Price := 'price';\n"
                                               "  SelfLoader.Field_Price_nds := 'ignored';\n"
                                               "  SelfLoader.InitImportCDS;\n"
                                               "  SelfLoader.ImportCDS.Append;\n"
                                               "  SelfLoader.ImportCDS.FieldByName('name_goods').AsString := 'Анальгин ' + Filename;\n"
                                               "  SelfLoader.ImportCDS.FieldByName('price').AsString := '12,5';\n"
                                               "  SelfLoader.ImportCDS.Post;\n"
                                               "end.\n"));
    // The content doesn't matter, for the script takes only the path, which it puts into the goods
    // name.
    const QString source = file(QStringLiteral("any.txt"), QStringLiteral("x"));
    const qint64 h = header(supplier);
    // The setting holds the script's path here; in the preset test the same column holds a bare
    // preset name.
    exec(QStringLiteral("update prices_headers set import_filename = :f where id = :id"), {script, h});
    loader->SetID_Price(h);
    loader->LoadFromPriceSettings(source);
    const QList<QVariantList> r = rows(h);
    ASSERT_EQ(r.size(), 1);
    // Shows that the script received the full path in its Filename variable.
    EXPECT_EQ(r[0][0].toString(), QStringLiteral("Анальгин ") + source);
    EXPECT_DOUBLE_EQ(r[0][1].toDouble(), 12.5);
    // Field_Price_nds was given a name too, yet 'ignored' must not become a column.
    EXPECT_EQ(loader->ImportCDS()->FieldNames(), (QStringList{QStringLiteral("name_goods"), QStringLiteral("price")}));
}

// A header whose import setting is a preset: the file read by it, the columns by its captions.
TEST_F(PriceSourcesTest, PresetMapsCaptionsToColumns)
{
    TTextReaders readers;
    const TRegistration<IPriceTableReaders> registration{&readers};
    const QString preset = QStringLiteral("price36 test preset");
    const QString presetFile = GetTab2TabUserFolder() + preset + QStringLiteral(".ini");
    // The three bytes join the string as the single character U+FEFF and toUtf8 writes them out
    // again. In each line the target's caption stands on the left and the file's column on the
    // right.
    TempAppFolder::writeFile(presetFile, "\xEF\xBB\xBF" + QStringLiteral("[FIELDS]\nНаименование товара=name_goods\n"
                                                        "Цена с НДС в т.ч.=price\nКоличество=amount\nШтрихкод=barcode\n"
                                                        "Наименование производителя=name_producer\n")
                                             .toUtf8());
    const qint64 h = header(supplier);
    exec(QStringLiteral("update prices_headers set import_filename = :f where id = :id"), {preset, h});
    // Drops the fixture's column names, which equal those in the file; with them left in place the
    // test could pass without the preset.
    loader->ClearFields();
    loader->SetID_Price(h);
    loader->LoadFromPriceSettings(file(QStringLiteral("price.csv"), kSemicolonCsv));
    // The preset lies in the user's preset folder and not in dir, so the fixture doesn't remove
    // it.
    QFile::remove(presetFile);
    expectBase(h);

    // Without a goods-name caption the preset is refused.
    TempAppFolder::writeFile(presetFile, "\xEF\xBB\xBF" + QStringLiteral("[FIELDS]\nЦена с НДС в т.ч.=price\n").toUtf8());
    // LoadFromMapFile gets the preset directly, so the header's setting plays no part in the
    // refusal.
    EXPECT_EQ(message([&] { loader->LoadFromMapFile(file(QStringLiteral("price.csv"), kSemicolonCsv), preset); }),
              QStringLiteral("Не указано поле 'Наименование товара'"));
    QFile::remove(presetFile);
}

TEST_F(PriceSourcesTest, ImportDataSetFollowsTheSettings)
{
    TPriceLoader l;
    // A loader of its own starts from the full default set instead of the fixture's six names. The
    // names must be set before InitImportCDS, which makes the columns from them.
    l.InitFieldsToDefault();
    l.InitImportCDS();
    const QStringList names = l.ImportCDS()->FieldNames();
    ASSERT_GE(names.size(), 20);
    EXPECT_EQ(names.mid(0, 3), (QStringList{QStringLiteral("code"), QStringLiteral("code_goods"), QStringLiteral("name_goods")}));
    EXPECT_TRUE(names.contains(QStringLiteral("amount")) && names.contains(QStringLiteral("amount_nmr"))
                && names.contains(QStringLiteral("amount_dnmr")));
    // Text columns let a script or a file hand over a price as it is written, such as '12,5'; the
    // conversion is left to the load.
    for (int i = 0; i < l.ImportCDS()->FieldCount(); ++i)
        EXPECT_EQ(l.ImportCDS()->Fields(i)->DataType(), ftString);
    // Names as long as the database keeps them: a script's long name is not cut on the way.
    for (const char* name : {"name_goods", "form_goods", "name_producer", "name_country", "mnn"})
        EXPECT_EQ(l.ImportCDS()->FieldByName(QLatin1String(name))->Size(), 1000) << name;
}
