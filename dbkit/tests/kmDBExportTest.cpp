/*
 * Checks how a dataset is exported to delimited text, to Excel workbooks and to nested variant
 * lists. Every test builds its own copy of the same three records through ExportGoods, so the
 * literals expected further down depend on those records and on their order. Text files are
 * decoded by ReadAnsi and compared line by line. An .xlsx is unpacked with ZipEntry and its XML
 * searched for fragments, while an .xls is opened again through TExcelWorkbook. TCountingProgress
 * records what the export reports while it runs.
 */
#include "core/Exception.h"
#include "core/Progress.h"
#include "core/SysUtils.h"
#include "core/Variants.h"
#include "core/kmStringUtilsCodePage.h"
#include "core/ScopedValue.h"
#include "dbkit/kmDBExport.h"
#include "platform/excel/ExcelWorkbook.h"
#include "platform/dataset/ClientDataSet.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include "testkit/Printers.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace {

// Each record covers one kind of input: the first has every field filled and a name with the
// delimiter and quotes in it; the second has an empty string, a TAB, a line break, zero, False and
// a null date; the third is null except for its ID.
std::unique_ptr<TClientDataSet> ExportGoods()
{
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    ds->FieldDefs().Add(QStringLiteral("CODE"), ftString, 10);
    ds->FieldDefs().Add(QStringLiteral("NAME"), ftString, 40);
    ds->FieldDefs().Add(QStringLiteral("PRICE"), ftFloat);
    ds->FieldDefs().Add(QStringLiteral("OK"), ftBoolean);
    ds->FieldDefs().Add(QStringLiteral("D"), ftDate);
    ds->CreateDataSet();
    ds->AppendRecord({1, QStringLiteral("007"), QStringLiteral("Аспирин; \"УПСА\""), 12.5, true, QDate(2024, 1, 15)});
    ds->AppendRecord({2, QString(), QStringLiteral("Бинт\tстерильный\r\n7х14"), 0, false, VarNull()});
    ds->AppendRecord({3, VarNull(), VarNull(), VarNull(), VarNull(), VarNull()});
    return ds;
}

// Opened without text mode, so CR LF pairs reach the tests unchanged and can be split on.
QString ReadAnsi(const QString& name)
{
    QFile f(name);
    f.open(QIODevice::ReadOnly);
    return AnsiToString(f.readAll());
}

// One entry of a zip archive (stored or deflated), found through the central directory.
QByteArray ZipEntry(const QString& zipName, const QString& entry)
{
    QFile f(zipName);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray z = f.readAll();
    // The end record closes the archive, so the search runs backwards; its signature bytes could
    // also turn up earlier, inside packed data.
    const qsizetype eocd = z.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (eocd < 0)
        return {};
    const auto u16 = [&](qsizetype at) { return qFromLittleEndian<quint16>(z.constData() + at); };
    const auto u32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(z.constData() + at); };
    // The end record holds the directory's offset at byte 16 and its entry count at byte 10.
    qsizetype p = u32(eocd + 16);
    for (int i = 0; i < u16(eocd + 10); ++i) {
        const int method = u16(p + 10);
        const quint32 comp = u32(p + 20), plain = u32(p + 24);
        const int nameLen = u16(p + 28), extra = u16(p + 30), comment = u16(p + 32);
        const quint32 local = u32(p + 42);
        const QString name = QString::fromUtf8(z.mid(p + 46, nameLen));
        // Moves to the next directory header before the name is compared, so that "continue" needs
        // no step of its own. This is why the fields of the current header are copied to locals
        // first. A 13-character name without extra data or comment advances p by 46 + 13 = 59.
        p += 46 + nameLen + extra + comment;
        if (name != entry)
            continue;
        // The local header repeats the name and extra lengths, and its extra field may differ in
        // size from the one in the directory, so the data offset has to be computed from the local
        // values.
        const qsizetype data = local + 30 + u16(local + 26) + u16(local + 28);
        if (method == 0)
            return z.mid(data, comp);
        // The directory gives the unpacked size, so one buffer and a single inflate call with
        // Z_FINISH are enough.
        QByteArray out(qsizetype(plain), '\0');
        z_stream s{};
        // Negative window bits select raw deflate: zip entries carry no zlib header or checksum
        // trailer.
        inflateInit2(&s, -MAX_WBITS);
        s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(z.constData() + data));
        s.avail_in = comp;
        s.next_out = reinterpret_cast<Bytef*>(out.data());
        s.avail_out = plain;
        inflate(&s, Z_FINISH);
        inflateEnd(&s);
        return out;
    }
    return {};
}

// Never asks to stop, so an export given this progress runs to its end. A last of -1 means that no
// position was ever reported.
struct TCountingProgress : IProgress
{
    int calls = 0;
    qint64 last = -1;
    void setMax(qint64) override { ++calls; }
    void setPosition(qint64 p) override { ++calls; last = p; }
    void setText(const QString&, const QString&) override { ++calls; }
    bool stopRequested() override { return false; }
};

} // namespace

TEST(kmDBExport, DelimitedTextRules)
{
    // The decimal comma in "12,5" and the day-first "15.01.2024" expected below come from these
    // settings.
    FormatSettings = TFormatSettings::Russian();
    QTemporaryDir dir;
    auto ds = ExportGoods();
    const QString csv = dir.filePath(QStringLiteral("goods.CSV"));
    SaveDatasetToTxt(csv, ds.get());
    const QStringList lines = ReadAnsi(csv).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 5);   // header, 3 records, the empty rest after the last line end
    // Excel takes a text file that begins with "ID" for a SYLK file; the lower-case first letter
    // prevents that. Workbook headers keep "ID".
    EXPECT_EQ(lines[0], QStringLiteral("iD;CODE;NAME;PRICE;OK;D"));
    EXPECT_EQ(lines[1], QStringLiteral("1;007;\"Аспирин; \"\"УПСА\"\"\";12,5;True;15.01.2024"));
    // An empty string is written as a pair of quotes, while a null, like the date here, leaves
    // nothing between the delimiters. The TAB becomes one blank, CR and LF one each, hence the two
    // blanks before "7х14".
    EXPECT_EQ(lines[2], QStringLiteral("2;\"\";Бинт стерильный  7х14;0;False;"));
    EXPECT_EQ(lines[3], QStringLiteral("3;;;;;"));
    EXPECT_EQ(lines[4], QString());

    // TAB text: a TAB inside a value becomes a blank, no quotes; zero and False count as empty.
    const QString txt = dir.filePath(QStringLiteral("goods.txt"));
    SaveDatasetToTxt(txt, ds.get(), nullptr, true);
    const QStringList tab = ReadAnsi(txt).split(QStringLiteral("\r\n"));
    EXPECT_EQ(tab[2], QStringLiteral("2\t\tБинт стерильный  7х14\t\t\t"));   // the empty text counts as empty too
    // Quotes inside a value still cause quoting and doubling in TAB text; only the TAB itself is
    // replaced instead.
    EXPECT_EQ(tab[1], QStringLiteral("1\t007\t\"Аспирин; \"\"УПСА\"\"\"\t12,5\tTrue\t15.01.2024"));

    // A field list: captions, an empty field part, a constant column.
    TStringList fields{QStringLiteral("NAME=Наименование"), QStringLiteral("=Пусто"), QStringLiteral("КОНСТАНТА"),
                       QStringLiteral("PRICE = ")};
    // "NAME=..." renames a column, "=Пусто" gives a caption over empty values, and a name that is
    // no field repeats itself in every record. The blank caption of "PRICE = " falls back to the
    // field name.
    const QString text = SaveDatasetToString(ds.get(), &fields, false, QStringLiteral(";"));
    const QStringList out = text.split(QStringLiteral("\r\n"));
    EXPECT_EQ(out[0], QStringLiteral("Наименование;Пусто;КОНСТАНТА;PRICE"));
    EXPECT_EQ(out[3], QStringLiteral(";;КОНСТАНТА;"));
    EXPECT_EQ(SaveDatasetToString1(ds.get(), QStringLiteral("ID,PRICE")).split(QStringLiteral("\r\n"))[2],
              QStringLiteral("2\t"));   // p0AsNull is on by default for strings

    // No progress unless ShowDialog.
    TCountingProgress wf;
    SaveDatasetToTxt(txt, ds.get(), nullptr, false, QString(), false, &wf);
    EXPECT_EQ(wf.calls, 0);
    SaveDatasetToTxt(txt, ds.get(), nullptr, false, QString(), true, &wf);
    EXPECT_GT(wf.calls, 0);

    // The item is split at its last "=", so a field part may itself contain one.
    EXPECT_EQ(FieldListItemPart(QStringLiteral("A=B=C"), false), QStringLiteral("A=B"));
    EXPECT_EQ(FieldListItemPart(QStringLiteral("A=B=C"), true), QStringLiteral("C"));
    // A quote forces quoting whatever the delimiter is; a comma does not when the delimiter is
    // ";".
    EXPECT_EQ(QuoteCSVValue(QStringLiteral("a\"b"), QStringLiteral("\t")), QStringLiteral("\"a\"\"b\""));
    EXPECT_EQ(QuoteCSVValue(QStringLiteral("a,b"), QStringLiteral(";")), QStringLiteral("a,b"));
    EXPECT_THROW(SaveDatasetToTxt(dir.filePath(QStringLiteral("no/such/dir.txt")), ds.get()), Exception);
}

TEST(kmDBExport, ExcelWorkbookKeepsTextAndFormats)
{
    QTemporaryDir dir;
    auto ds = ExportGoods();
    const QString xlsx = dir.filePath(QStringLiteral("goods.xlsx"));
    TCountingProgress wf;
    SaveDatasetToExcel(xlsx, ds.get(), nullptr, &wf);
    // Three records end at position 100, so the position is not a record count.
    EXPECT_EQ(wf.last, 100);
    const QString sheet = QString::fromUtf8(ZipEntry(xlsx, QStringLiteral("xl/worksheets/sheet1.xml")));
    ASSERT_FALSE(sheet.isEmpty());
    // Searched in the sheet's own XML, so this also requires the text to be stored there and not
    // in a shared string table.
    EXPECT_TRUE(sheet.contains(QStringLiteral(">007<"))) << "a string column keeps its leading zeros";
    EXPECT_TRUE(sheet.contains(QStringLiteral("<pane ySplit=\"1\""))) << "the header row is frozen";
    EXPECT_TRUE(sheet.contains(QStringLiteral("<v>12.5</v>")));
    // 1 January 2024 is day 45292 in Excel's count, and 14 days later gives 45306.
    EXPECT_TRUE(sheet.contains(QStringLiteral("<v>45306</v>")));   // 15.01.2024 as a date number
    const QString styles = QString::fromUtf8(ZipEntry(xlsx, QStringLiteral("xl/styles.xml")));
    EXPECT_TRUE(styles.contains(QStringLiteral("formatCode=\"dd/mm/yyyy\"")));
    EXPECT_TRUE(styles.contains(QStringLiteral("formatCode=\"#.###\"")));
    EXPECT_TRUE(styles.contains(QStringLiteral("<b/>")));

    // A failure leaves the former file in place.
    QFile keep(xlsx);
    const qint64 before = keep.size();
    // Has neither fields nor data, so the export must fail before it replaces the workbook already
    // written under this name.
    TClientDataSet closedWithoutData;
    EXPECT_THROW(SaveDatasetToExcel(xlsx, &closedWithoutData), Exception);
    EXPECT_EQ(QFile(xlsx).size(), before);

    const QString csv = dir.filePath(QStringLiteral("goods.csv"));
    // A .csv name makes the workbook call write delimited text, with the same altered "iD" header.
    SaveDatasetToExcel1(csv, ds.get(), QStringLiteral("ID;NAME"));
    EXPECT_TRUE(ReadAnsi(csv).startsWith(QStringLiteral("iD;NAME\r\n")));
}

// The name chooses the format: ".xls" an Excel 97-2003 workbook with the same sheet (its cells read
// back), a name of no workbook format refused, and more records than an .xls sheet holds refused
// with what would hold them.
TEST(kmDBExport, ExcelFormatByTheName)
{
    const TScopedSetting ownReader(SetExcelOfficeFallback, false);
    QTemporaryDir dir;
    auto ds = ExportGoods();
    const QString xls = dir.filePath(QStringLiteral("goods.xls"));
    SaveDatasetToExcel(xls, ds.get());
    QFile f(xls);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Signature of an OLE compound file, the container of .xls workbooks; a zip-based workbook
    // under this name would fail here.
    EXPECT_EQ(f.read(8), QByteArray::fromHex("D0CF11E0A1B11AE1"));
    TExcelWorkbook book;
    book.Open(xls);
    const TExcelSheet& s = book.Sheet(0);
    // Cells are addressed by row, then column, both from 0. Row 0 is the header, so record 1 is
    // row 1.
    EXPECT_EQ(s.ValueText(0, 0), QStringLiteral("ID"));
    EXPECT_EQ(s.ValueText(1, 1), QStringLiteral("007"));
    // "@" is Excel's text format, which keeps "007" from being treated as a number.
    EXPECT_EQ(s.FormatCode(s.Cell(1, 1)), QStringLiteral("@"));
    EXPECT_EQ(s.ValueText(1, 2), QStringLiteral("Аспирин; \"УПСА\""));
    EXPECT_EQ(s.ValueText(2, 2), QStringLiteral("Бинт стерильный  7х14"));
    EXPECT_EQ(s.Value(1, 3), QVariant(12.5));
    EXPECT_EQ(s.Kind(1, 4), TExcelCellKind::Boolean);
    EXPECT_EQ(s.Value(1, 5, true), QVariant(QDate(2024, 1, 15)));
    EXPECT_EQ(s.FormatCode(s.Cell(1, 5)), QStringLiteral("dd/mm/yyyy"));
    EXPECT_TRUE(s.IsEmpty(3, 1));
    // The header and three records; the last row counts because its ID is filled.
    EXPECT_EQ(s.RowCount(), 4);

    for (const char* name : {"goods.ods", "goods"}) {
        const QString file = dir.filePath(QLatin1String(name));
        try {
            SaveDatasetToExcel(file, ds.get());
            ADD_FAILURE() << name;
        } catch (const Exception& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Книгу Excel нельзя записать в файл"))) << e.message().toStdString();
        }
        // A refused name must leave no file behind.
        EXPECT_FALSE(QFile::exists(file)) << name;
    }

    TClientDataSet many;
    many.FieldDefs().Add(QStringLiteral("N"), ftInteger);
    many.CreateDataSet();
    many.SetLogChanges(false);
    // With the header these records need 65537 rows, one more than the sheet holds; 65535 records
    // would just fit.
    for (int i = 0; i < 65536; ++i)
        many.AppendRecord({i});
    const QString big = dir.filePath(QStringLiteral("big.xls"));
    try {
        SaveDatasetToExcel(big, &many);
        ADD_FAILURE() << "65,536 records in an .xls sheet";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Слишком много строк для листа Excel 97-2003 (.xls): 65537 (не более 65536); "
                                              "больше вмещает книга .xlsx\nOpen"));
    }
    EXPECT_FALSE(QFile::exists(big));
}

TEST(kmDBExport, ReadDataSetToArray)
{
    auto ds = ExportGoods();
    TClientDataSet empty;
    empty.FieldDefs().Add(QStringLiteral("A"), ftInteger);
    empty.CreateDataSet();
    // No records give an invalid variant, not an empty list, so callers must test for it before
    // converting.
    EXPECT_FALSE(ReadDataSetToArray(&empty).isValid());
    EXPECT_FALSE(ReadDataSetToArray(&empty, true, QStringLiteral("NOPE")).isValid());   // names unread

    // With false the outer list holds records and the inner ones fields, so rows[1][0] is the ID
    // of record 2. The default is the other way round: six columns of three values each.
    const QVariantList rows = ReadDataSetToArray(ds.get(), false, QStringLiteral("ID;NAME")).toList();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].toList().size(), 2);
    EXPECT_EQ(rows[1].toList()[0].toInt(), 2);
    EXPECT_TRUE(VarIsNull(rows[2].toList()[1]));
    const QVariantList cols = ReadDataSetToArray(ds.get()).toList();
    ASSERT_EQ(cols.size(), 6);
    EXPECT_EQ(cols[2].toList().size(), 3);
    EXPECT_EQ(cols[2].toList()[0].toString(), QStringLiteral("Аспирин; \"УПСА\""));
    // The same unknown name that passed on the empty dataset throws once there are records to
    // read.
    EXPECT_THROW(ReadDataSetToArray(ds.get(), true, QStringLiteral("NOPE")), Exception);
}
