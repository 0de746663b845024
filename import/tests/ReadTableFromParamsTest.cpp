/*
 * Checks reading a table file into a client dataset by a set of options. A test writes real files,
 * fills the options, reads, and compares the dataset as text: one line of field names joined by
 * '|', then one line per row. Further checks hold the source file to its original bytes and the
 * temporary folder to no leftover copies. Stored variants are also covered, both saved in their
 * three places and applied directly from an ini object.
 */
#include "import/ReadTableFromParams.h"
#include "import/TableFileVariant.h"
#include "import/tests/TableFileTestSupport.h"

#include "core/Exception.h"
#include "dbkit/kmDBExport.h"
#include "platform/dataset/DBValues.h"
#include "services/IniFiles.h"

namespace {

// Shared by the DBF and Paradox writers. The second row has no date, so a null travels through the
// table drivers, and 3.0 has to come out as "3" without decimals.
const QList<QVariantList> Rows{
    {QStringLiteral("Аспирин"), 10.5, QDate(2027, 2, 1)},
    {QStringLiteral("Бинт"), 3.0, QVariant()},
};

// Adds only the workbook writer and the basic options; the file writers, the dump and the check
// for leftover copies come from the base fixture.
class ReadTableFromParamsTest : public TableFileTest
{
protected:
    // The rows above in a client dataset of text fields (the shape the text readers give).
    void writeXlsx(const QString& name)
    {
        TClientDataSet src;
        src.FieldDefs().Add(QStringLiteral("NAME"), ftString, 40);
        // The price is a text field, so "10,5" goes into the workbook with its comma as it stands.
        // There is no date column, which is why workbooks are compared with the text rows and not
        // the table rows.
        src.FieldDefs().Add(QStringLiteral("PRICE"), ftString, 10);
        src.CreateDataSet();
        src.AppendRecord({QStringLiteral("Аспирин"), QStringLiteral("10,5")});
        src.AppendRecord({QStringLiteral("Бинт"), QStringLiteral("3")});
        SaveDatasetToExcel(name, &src);
    }

    // Sets only the file, the driver and Decode; the other options keep their defaults until a
    // test changes the one it examines.
    TReadTableOptions options(const QString& file, int driver)
    {
        TReadTableOptions o;
        o.FileName = file;
        o.Driver = driver;
        o.Decode = 1;
        return o;
    }
};

// Every driver on a real file of its kind: field names and values as read.
TEST_F(ReadTableFromParamsTest, EachDriverReadsItsKindOfFile)
{
    writeFile(path("in/price.csv"), ansi(QStringLiteral("NAME;PRICE\r\nАспирин;10,5\r\nБинт;3\r\n")));
    writeFile(path("in/price.txt"), ansi(QStringLiteral("NAME\tPRICE\r\nАспирин\t10,5\r\nБинт\t3\r\n")));
    writeXlsx(path("in/price.xlsx"));
    writeXlsx(path("in/price.xls"));   // an Excel 97-2003 workbook, by its name
    writeDbf(path("in/price.dbf"), Rows);
    writeDbf(path("in/fox.dbf"), Rows, 25);
    writeParadox(path("in/price.db"), Rows);
    {
        // The same one-row packet is saved as XML and as binary; the inner block ends the dataset
        // before the reading starts.
        TClientDataSet packet;
        packet.FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
        packet.CreateDataSet();
        packet.AppendRecord({QStringLiteral("Аспирин")});
        packet.SaveToFile(path("in/packet.xml"), dfXML);
        packet.SaveToFile(path("in/packet.cds"), dfBinary);
    }
    // The first entry is the line of field names, the others are rows, in the form dump gives.
    const QStringList textRows{QStringLiteral("NAME|PRICE"), QStringLiteral("Аспирин|10,5"), QStringLiteral("Бинт|3")};
    // Typed source values become text in the workstation's number and date forms.
    const QString typed = QStringLiteral("Аспирин|") + DBFloatToStr(10.5) + u'|' + DBDateToStr(QDate(2027, 2, 1));
    const QStringList tableRows{QStringLiteral("NAME|PRICE|DATEV"), typed,
                                QStringLiteral("Бинт|3|<null>")};
    struct Case
    {
        const char* file;
        int driver;
        QString delimiter;
        QStringList expected;
    };
    // One file is read by several drivers with the same expected text, so the drivers must agree
    // with each other. The two packets go through Text and Universal, which shows that they need
    // no driver of their own.
    const Case cases[] = {
        {"price.csv", TableFileDrivers::Text, QStringLiteral(";"), textRows},
        {"price.txt", TableFileDrivers::Text, QString(), textRows},
        {"price.xlsx", TableFileDrivers::XlsBuiltIn, {}, textRows},
        {"price.xlsx", TableFileDrivers::Universal, {}, textRows},
        {"price.xlsx", TableFileDrivers::XlsOle, {}, textRows},
        {"price.xlsx", TableFileDrivers::XlsOleRows, {}, textRows},
        {"price.xls", TableFileDrivers::XlsBuiltIn, {}, textRows},
        {"price.xls", TableFileDrivers::Universal, {}, textRows},
        {"price.dbf", TableFileDrivers::Universal, {}, tableRows},
        {"price.dbf", TableFileDrivers::DBaseBDE, {}, tableRows},
        {"fox.dbf", TableFileDrivers::FoxProBDE, {}, tableRows},
        {"price.dbf", TableFileDrivers::DBaseADO, {}, tableRows},
        {"price.dbf", TableFileDrivers::DBaseBuiltIn, {}, tableRows},
        {"price.db", TableFileDrivers::ParadoxBDE, {}, tableRows},
        {"packet.xml", TableFileDrivers::Text, {}, {QStringLiteral("NAME"), QStringLiteral("Аспирин")}},
        {"packet.cds", TableFileDrivers::Universal, {}, {QStringLiteral("NAME"), QStringLiteral("Аспирин")}},
    };
    for (const Case& c : cases) {
        // The checks stand in a loop, so without this a failure would not say which file and
        // driver it came from.
        SCOPED_TRACE(std::string(c.file) + " driver " + std::to_string(c.driver));
        TClientDataSet cds;
        TReadTableOptions o = options(path("in/") + QString::fromLatin1(c.file), c.driver);
        o.Delimiter = c.delimiter;
        // A case without a delimiter splits by tabs. Only price.txt depends on it; for the
        // workbooks, tables and packets the box must make no difference.
        o.CheckTab = c.delimiter.isEmpty();
        ASSERT_TRUE(ReadTableFromParams(&cds, o));
        EXPECT_EQ(c.expected, dump(&cds));
        // Checked inside the loop, so that a leftover copy is reported against the driver that
        // left it.
        EXPECT_EQ(QStringList(), leftInTemp());
    }
}

TEST_F(ReadTableFromParamsTest, TextFilesByTheUniversalDriverAndByTabs)
{
    writeFile(path("in/price.csv"), ansi(QStringLiteral("NAME;PRICE\r\nАспирин;10,5\r\n")));
    TClientDataSet cds;
    // A text file given to the universal driver is refused by the result false and not by an
    // exception; the dataset stays closed and the private copy is gone.
    EXPECT_FALSE(ReadTableFromParams(&cds, options(path("in/price.csv"), TableFileDrivers::Universal)));
    EXPECT_FALSE(cds.Active());
    EXPECT_EQ(QStringList(), leftInTemp());

    // The tab box wins over a delimiter (the header's ";" is no character of a field name).
    writeFile(path("in/tabs.txt"), ansi(QStringLiteral("NAME\tPRICE;X\r\nАспирин\t10;5\r\n")));
    TReadTableOptions o = options(path("in/tabs.txt"), TableFileDrivers::Text);
    o.CheckTab = true;
    o.Delimiter = QStringLiteral(";");
    ASSERT_TRUE(ReadTableFromParams(&cds, o));
    // Split at the tab, the second heading is "PRICE;X" and its ';' becomes '_'. The value "10;5"
    // keeps its semicolon, since only field names are adjusted.
    EXPECT_EQ((QStringList{QStringLiteral("NAME|PRICE_X"), QStringLiteral("Аспирин|10;5")}), dump(&cds));
}

TEST_F(ReadTableFromParamsTest, MissingFileNamesTheFileAsPassed)
{
    TClientDataSet cds;
    // The name is passed in quotes, and the message has to repeat it with them, not in a cleaned
    // form.
    const QString name = u'"' + path("in/none.dbf") + u'"';
    try {
        ReadTableFromParams(&cds, options(name, TableFileDrivers::Universal));
        // Without this line a call that returned normally would let the test pass with the message
        // unchecked.
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(QStringLiteral("Файл ") + name + QStringLiteral(" не найден"), e.message());
    }
}

// The id field takes the record number, the extra field stays empty, the source's first value
// lands in the first source field; the source file stays byte for byte the same.
TEST_F(ReadTableFromParamsTest, IdAndExtraFieldsLeadTheDbfRows)
{
    writeDbf(path("in/price.dbf"), Rows);
    // Taken before the first driver runs and compared after the last, so a change made by one of
    // the three would show.
    const QByteArray before = readFile(path("in/price.dbf"));
    for (int driver : {TableFileDrivers::DBaseBDE, TableFileDrivers::DBaseADO, TableFileDrivers::DBaseBuiltIn}) {
        SCOPED_TRACE(driver);
        TClientDataSet cds;
        TReadTableOptions o = options(path("in/price.dbf"), driver);
        // Both extra names are given, so the row begins with the number and the empty field: the
        // first one reads "1|<null>|Аспирин|…", with no source value lost or shifted.
        o.IDFieldName = QStringLiteral("RECNO");
        o.DopFieldName = QStringLiteral("DOP");
        ASSERT_TRUE(ReadTableFromParams(&cds, o));
        const QString typed = QStringLiteral("Аспирин|") + DBFloatToStr(10.5) + u'|' + DBDateToStr(QDate(2027, 2, 1));
        EXPECT_EQ((QStringList{QStringLiteral("RECNO|DOP|NAME|PRICE|DATEV"), QStringLiteral("1|<null>|") + typed,
                               QStringLiteral("2|<null>|Бинт|3|<null>")}),
                  dump(&cds));
        // The extra field is empty in each row, so its size is checked separately; it has to be 10
        // with each of the drivers.
        EXPECT_EQ(10, cds.FieldByName(QStringLiteral("DOP"))->Size());
    }
    EXPECT_EQ(before, readFile(path("in/price.dbf")));

    // A Paradox table numbers its rows by an auto-increment field.
    writeParadox(path("in/price.db"), Rows);
    TClientDataSet cds;
    TReadTableOptions o = options(path("in/price.db"), TableFileDrivers::ParadoxBDE);
    o.IDFieldName = QStringLiteral("RECNO");
    ASSERT_TRUE(ReadTableFromParams(&cds, o));
    EXPECT_EQ(ftAutoInc, cds.FieldByName(QStringLiteral("RECNO"))->DataType());
    // The numbers are read as text by walking the rows; they start at 1 and follow the order of
    // the source.
    EXPECT_EQ((QStringList{QStringLiteral("1"), QStringLiteral("2")}), [&] {
        QStringList ids;
        for (cds.First(); !cds.Eof(); cds.Next())
            ids << cds.FieldByName(QStringLiteral("RECNO"))->AsString();
        return ids;
    }());
}

// The correction writes the byte only into the copy of a dBASE III header whose byte is 0, and
// only with the DBF drivers; a file that is no DBF ends the reading.
TEST_F(ReadTableFromParamsTest, CodePageCorrectionTouchesOnlyTheCopy)
{
    // An 866 text read as 1251 and as 866: the corrected byte decides how the text reads.
    writeDbf(path("in/dos.dbf"), {{QStringLiteral("Бинт"), 1.0, QVariant()}}, 3, 0x65);
    // The file is written with an 866 code page byte first, so its text is in that encoding; the
    // byte is then cleared, leaving 866 text under a header that does not say so.
    QByteArray bytes = readFile(path("in/dos.dbf"));
    // The correction applies only to this header type, so the test stops here if the writer
    // produced another one.
    ASSERT_EQ(char(0x03), bytes[0]);
    bytes[29] = 0;   // a header that carries no code page
    writeFile(path("in/dos.dbf"), bytes);
    // asDos tells whether the 866 text is expected to come back readable.
    struct Case
    {
        int driver;
        int decodeDbf;
        bool asDos;
    };
    // Values 2 and 4 make the text readable, while 0 and 3 leave it misread. The cases run over
    // different DBF drivers, so the correction cannot depend on just one of them.
    for (const Case c : {Case{TableFileDrivers::DBaseBuiltIn, 0, false}, Case{TableFileDrivers::DBaseBuiltIn, 4, true},
                         Case{TableFileDrivers::DBaseADO, 2, true}, Case{TableFileDrivers::DBaseBDE, 3, false}}) {
        SCOPED_TRACE(c.decodeDbf);
        TClientDataSet cds;
        TReadTableOptions o = options(path("in/dos.dbf"), c.driver);
        o.DecodeDBF = c.decodeDbf;
        ASSERT_TRUE(ReadTableFromParams(&cds, o));
        // Only equality with the right word is compared, so the misread form need not be spelled
        // out here.
        EXPECT_EQ(c.asDos, cds.FieldByName(QStringLiteral("NAME"))->AsString() == QStringLiteral("Бинт"));
    }
    // After four readings the source still has 0 in that byte, so the correction went into the
    // copy.
    EXPECT_EQ(bytes, readFile(path("in/dos.dbf")));

    writeFile(path("in/price.csv"), "NAME\r\nA\r\n");
    TClientDataSet cds;
    // The file's content is plain text, but a DBF driver and a correction are asked for, so the
    // header check has to stop the reading with an error.
    TReadTableOptions o = options(path("in/price.csv"), TableFileDrivers::DBaseBuiltIn);
    o.DecodeDBF = 1;
    try {
        ReadTableFromParams(&cds, o);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(QStringLiteral("Неподходящий источник данных"), e.message());
    }
    // The copy has to be removed when the reading ends by an exception as well.
    EXPECT_EQ(QStringList(), leftInTemp());
}

// A variant in each of its three places replaces the passed options; a missing one leaves them.
TEST_F(ReadTableFromParamsTest, VariantsInTheirThreePlaces)
{
    // Held in a variable until the end of the test, because the database place is used all the way
    // through; as an unnamed temporary it would end on this line.
    const auto scope = offerStore();
    writeFile(path("in/price.csv"), ansi(QStringLiteral("skip me\r\nNAME;PRICE\r\nАспирин;10,5\r\n")));
    const TReadTableOptions csv = [] {
        TReadTableOptions o;
        o.Driver = TableFileDrivers::Text;
        o.Delimiter = QStringLiteral(";");
        // Skips the line "skip me", so the field names are taken from the second line of the file.
        o.MissRows = 1;
        o.Decode = 1;
        return o;
    }();
    // The same name is saved in all three places. They are told apart by the ending: none for the
    // user's own, "-(общ)" for the common folder and "-(база)" for the database.
    SaveTableFileVariant(tpLocal, QStringLiteral("Прайс"), [&](TCustomIniFile& ini) { WriteTableFileVariant(csv, ini); });
    SaveTableFileVariant(tpCommon, QStringLiteral("Прайс"), [&](TCustomIniFile& ini) { WriteTableFileVariant(csv, ini); });
    SaveTableFileVariant(tpDatabase, QStringLiteral("Прайс"), [&](TCustomIniFile& ini) { WriteTableFileVariant(csv, ini); });
    // Each place is looked at directly, so a variant saved into the wrong one would be noticed
    // before any reading.
    EXPECT_TRUE(QFileInfo::exists(GetTab2TabUserFolder() + QStringLiteral("Прайс.ini")));
    EXPECT_TRUE(QFileInfo::exists(path("common/Tab2Tab/Прайс.ini")));
    EXPECT_TRUE(store().DBFileExists(QStringLiteral("Tab2Tab\\Прайс.ini")));
    TStringList listed;
    ListTab2TabVariants(listed);
    EXPECT_EQ((QStringList{QStringLiteral("Прайс -(база)"), QStringLiteral("Прайс -(общ)"), QStringLiteral("Прайс")}),
              listed.toStringList());

    // The second name has a space in front and two before its ending, and still has to find the
    // common variant.
    for (const QString& name : {QStringLiteral("Прайс"), QStringLiteral(" Прайс  -(общ)"), QStringLiteral("Прайс -(база)")}) {
        SCOPED_TRACE(name.toStdString());
        TClientDataSet cds;
        // Universal refuses a text file, as tested above, so the reading succeeds only if the
        // variant's own driver replaces the one passed.
        TReadTableOptions o = options(path("in/price.csv"), TableFileDrivers::Universal);
        o.StoredVariantName = name;
        ASSERT_TRUE(ReadTableFromParams(&cds, o));
        EXPECT_EQ((QStringList{QStringLiteral("NAME|PRICE"), QStringLiteral("Аспирин|10,5")}), dump(&cds));
    }
    ASSERT_TRUE(DeleteTableFileVariant(QStringLiteral("Прайс -(общ)")));
    TClientDataSet cds;
    TReadTableOptions o = options(path("in/price.csv"), TableFileDrivers::Universal);
    o.StoredVariantName = QStringLiteral("Прайс -(общ)");
    // Only the common variant was deleted. The user's variant of the same name must not step in
    // for it, so the passed Universal driver stays in force and refuses the text file.
    EXPECT_FALSE(ReadTableFromParams(&cds, o));
}

// A variant without [xls] UseFormatCells reads cells by the method's default whatever was passed.
TEST_F(ReadTableFromParamsTest, VariantWithoutCellFormatKeyResetsIt)
{
    TMemIniFile ini{QString()};
    // The driver is the only key written, so the checks below show what happens to options whose
    // keys are absent: the delimiter stays ';', but UseFormatCells goes from 2 to 0.
    ini.WriteInteger(QStringLiteral("common"), QStringLiteral("driver"), 7);
    TReadTableOptions o;
    o.UseFormatCells = 2;
    o.Delimiter = QStringLiteral(";");
    ApplyTableFileVariant(ini, o);
    EXPECT_EQ(0, o.UseFormatCells);
    EXPECT_EQ(7, o.Driver);
    EXPECT_EQ(QStringLiteral(";"), o.Delimiter);
}

// Damaged and hostile files: each is read or refused with our error naming what went wrong; the
// source stays as it was and no private copy is left behind.
TEST_F(ReadTableFromParamsTest, DamagedFilesGiveAClearErrorAndLeaveNoCopy)
{
    writeDbf(path("good.dbf"), Rows);
    writeParadox(path("good.db"), Rows);
    writeXlsx(path("good.xlsx"));
    const QByteArray dbf = readFile(path("good.dbf"));
    const QByteArray db = readFile(path("good.db"));
    const QByteArray xlsx = readFile(path("good.xlsx"));
    QByteArray wrongCodePage = dbf;
    wrongCodePage[29] = char(0xEE);
    QByteArray hugeRecordCount = dbf;
    // In a DBF header the record count is a little-endian number starting at byte 4, so these
    // three bytes claim at least 0x7F7F7F, or 8355711, records where the file holds two.
    hugeRecordCount[4] = hugeRecordCount[5] = hugeRecordCount[6] = char(0x7F);
    // One cell of 1048576 characters, followed by an ordinary price; it has to be read and not
    // refused.
    const QByteArray megaCell = ansi(QStringLiteral("NAME;PRICE\r\n")) + QByteArray(1 << 20, 'x') + ";1\r\n";
    // Either is for files whose reading may end both ways; they still go through the checks common
    // to all cases.
    enum class TEnd { Refused, Reads, Either };
    struct Case
    {
        const char* file;
        QByteArray bytes;
        int driver;
        TEnd end;
    };
    // Forty bytes end inside the first field description, after the 32-byte main header, so no
    // field list can be read. Cutting 20 bytes off the end leaves the header whole and damages
    // only the rows, hence Either.
    const Case cases[] = {
        {"cut.dbf", dbf.left(40), TableFileDrivers::DBaseBuiltIn, TEnd::Refused},
        {"cut2.dbf", dbf.left(dbf.size() - 20), TableFileDrivers::DBaseBDE, TEnd::Either},
        {"cut.db", db.left(db.size() / 2), TableFileDrivers::ParadoxBDE, TEnd::Refused},
        {"cut.xlsx", xlsx.left(xlsx.size() / 2), TableFileDrivers::XlsBuiltIn, TEnd::Refused},
        {"noise.cds", QByteArray(300, '\x5A'), TableFileDrivers::Universal, TEnd::Refused},
        {"noise.xml", "<DATAPACKET><METADATA><FIELDS><FIELD", TableFileDrivers::Text, TEnd::Refused},
        {"count.dbf", hugeRecordCount, TableFileDrivers::DBaseADO, TEnd::Either},
        {"cp.dbf", wrongCodePage, TableFileDrivers::DBaseBuiltIn, TEnd::Reads},
        {"mega.csv", megaCell, TableFileDrivers::Text, TEnd::Reads},
        {"empty.dbf", QByteArray(), TableFileDrivers::DBaseBuiltIn, TEnd::Refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString name = path("in/") + QString::fromLatin1(c.file);
        writeFile(name, c.bytes);
        TClientDataSet cds;
        TReadTableOptions o = options(name, c.driver);
        o.Delimiter = QStringLiteral(";");
        // Both are set anew for each case, so the result or message of one file cannot count for
        // the next.
        bool read = false;
        QString error;
        try {
            read = ReadTableFromParams(&cds, o);
        } catch (const Exception& e) {
            error = e.message();
        }
        if (c.end == TEnd::Reads) {
            EXPECT_TRUE(read) << error.toStdString();
            EXPECT_GT(cds.RecordCount(), 0);
        } else if (c.end == TEnd::Refused) {
            // A refusal has to come as an exception with a message; a plain false leaves the error
            // empty and fails the next check.
            EXPECT_FALSE(read);
            EXPECT_FALSE(error.isEmpty());
        }
        // Either way: a refusal has a message that names no private copy.
        EXPECT_TRUE(read || !error.isEmpty());
        // The reading works on a private copy, but the message is for the user, who knows only the
        // file chosen, so the temporary folder must not appear in it.
        EXPECT_FALSE(error.contains(tempFolder())) << error.toStdString();
        EXPECT_EQ(c.bytes, readFile(name));
        EXPECT_EQ(QStringList(), leftInTemp());
    }
}

} // namespace
