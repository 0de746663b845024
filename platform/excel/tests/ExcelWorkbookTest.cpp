/*
 * Checks how numbers are shown by Excel format codes and how workbooks are read, from zipped XML
 * packages and from binary files. The package tests build small archives out of the shared XML
 * constants below, swap in the sheet under test, open the result and compare cells. The binary
 * tests read stored files, some of them damaged, or put a shell script in place of the reader
 * program through an environment variable and compare the error text. Opening and reading a sheet
 * are separate steps here: several tests need Open to succeed and the later Sheet call to throw.
 */
#include "core/Exception.h"
#include "core/Sanitizers.h"
#include "core/ScopedValue.h"
#include "core/SysUtils.h"
#include "platform/excel/ExcelNumberFormat.h"
#include "platform/excel/ExcelWorkbook.h"
#include "platform/excel/ExcelWorkbook_p.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include "testkit/Printers.h"

#include <functional>
#include <gtest/gtest.h>
#include <zip.h>

namespace {

// Expected between groups of digits in Russian output: a plain space there would fail the
// comparison.
const QChar Nbsp(0x00A0);

// One row of the table: a number, the format code in UTF-8, and the text it must give with Russian
// settings.
struct FormatCase
{
    double value;
    const char* code;
    QString expected;
};

TEST(ExcelNumberFormat, ValuesShownWithFormatCodes)
{
    const TFormatSettings ru = TFormatSettings::Russian();
    // Worked rows: 1234567 with "#,##0," is divided by 1000 for the trailing comma and rounded to
    // 1 235; 0.34375 of a day is 8.25 hours, so 8:15; -5 takes the second section, which brings
    // its own brackets, so no minus is added; 0 takes the third. 1000.125 is exact in binary, so
    // its row pins rounding of a half away from zero.
    const std::vector<FormatCase> cases = {
        {12.5, "General", "12,5"},
        {12.5, "0.00", "12,50"},
        {1000.125, "0.00", "1000,13"},
        {-3.5, "0.0", "-3,5"},
        {1234567.891, "#,##0.00", QStringLiteral("1") + Nbsp + "234" + Nbsp + "567,89"},
        {1234567, "#,##0,", QStringLiteral("1") + Nbsp + "235"},
        {0.256, "0.0%", "25,6%"},
        {1234.5, "0.00E+00", "1,23E+03"},
        {-5, "0.00;(0.00)", "(5,00)"},
        {0, "0.00;-0.00;\"ноль\"", "ноль"},
        {42, "0\\ \"шт.\"", "42 шт."},
        {1500, "#,##0\\ [$₽-419];[Red]\\-#,##0\\ [$₽-419]", QStringLiteral("1") + Nbsp + "500 ₽"},
        {7, "[<10]\"мало\";[>=10]0", "мало"},
        {45717, "dd\\.mm\\.yyyy", "01.03.2025"},
        {45717, "dd/mm/yyyy", "01.03.2025"},
        {45717.5, "dd.mm.yyyy hh:mm", "01.03.2025 12:00"},
        {45717, "d mmmm yyyy", "1 Март 2025"},
        {0.34375, "h:mm:ss", "8:15:00"},
        {0.34375, "hh:mm AM/PM", "08:15 AM"},
        {0.0000578703, "mm:ss", "00:05"},   // minutes before seconds
        {1.5, "[h]:mm", "12:00"},
        {59, "dd.mm.yyyy", "28.02.1900"},   // before the fictitious 1900-02-29
        {61, "dd.mm.yyyy", "01.03.1900"},
        {1, "yyyy-mm-dd", "1900-01-01"},
    };
    // The code goes through fromUtf8 because some rows hold Cyrillic letters or the rouble sign.
    // The false picks the 1900 date system.
    for (const FormatCase& c : cases)
        EXPECT_EQ(FormatExcelNumber(c.value, QString::fromUtf8(c.code), false, ru), c.expected) << c.code;
    // With true the same kind of number counts from 1904, and day 0 is a real date. The next check
    // goes 1401 days back: three years of 365 days and 306 days more, to 1 March 1900.
    EXPECT_EQ(FormatExcelNumber(0, QStringLiteral("dd.mm.yyyy"), true, ru), QStringLiteral("01.01.1904"));
    // The 1904 system reaches back below zero (as LibreOffice shows it); the 1900 system does not.
    EXPECT_EQ(FormatExcelNumber(-1401, QStringLiteral("dd.mm.yyyy"), true, ru), QStringLiteral("01.03.1900"));
    // There is no date for it in this system, so the number itself is shown instead of an error.
    EXPECT_EQ(FormatExcelNumber(-1, QStringLiteral("dd.mm.yyyy"), false, ru), QStringLiteral("-1"));
    // Neither the locale in brackets nor the text section after the semicolon may hide the date
    // codes between them.
    EXPECT_TRUE(IsExcelDateFormat(QStringLiteral("[$-419]dd/mm/yyyy;@")));
    EXPECT_TRUE(IsExcelDateFormat(ExcelBuiltInFormat(14)));
    // The E of an exponent must not be taken for a date code, nor may quoted words in the next
    // check.
    EXPECT_FALSE(IsExcelDateFormat(QStringLiteral("0.00E+00")));
    EXPECT_FALSE(IsExcelDateFormat(QStringLiteral("0\\ \"дней\"")));
    EXPECT_FALSE(IsExcelDateFormat(QStringLiteral("General")));
}

// A workbook package written part by part, as other programs than ours write them.
QString WriteXlsx(const QString& file, const std::vector<std::pair<QString, QByteArray>>& parts)
{
    int err = 0;
    // Truncation lets a test write the same file name again in a loop without keeping parts of the
    // previous package.
    zip_t* z = zip_open(file.toLocal8Bit().constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    for (const auto& [name, data] : parts) {
        // The copy comes from malloc because the last argument of zip_source_buffer, 1, hands it
        // to libzip, which releases it with free. The bytes are read when the archive is closed,
        // so a buffer with a shorter life would not do.
        auto* copy = static_cast<char*>(malloc(size_t(data.size())));
        memcpy(copy, data.constData(), size_t(data.size()));
        zip_source_t* src = zip_source_buffer(z, copy, zip_uint64_t(data.size()), 1);
        zip_file_add(z, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
    }
    // The archive is written to disk here; before this call the parts are merely queued.
    zip_close(z);
    return file;
}

// The workbook part sits at book/main.xml, not at the customary xl/workbook.xml, so a reader must
// follow the relationship to find it.
const QByteArray Rels = R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="book/main.xml"/></Relationships>)";
// Targets come in both forms: "s/one.xml" is relative to the folder of the workbook part,
// "/book/s/two.xml" starts at the package root. Both must end up under book/s.
const QByteArray BookRels = R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="a" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="s/one.xml"/>
<Relationship Id="b" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/book/s/two.xml"/>
<Relationship Id="c" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="strings.xml"/>
<Relationship Id="d" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/></Relationships>)";
// The elements carry a prefix, so matching on the bare tag text would find nothing. activeTab
// counts from zero and so means the second sheet; date1904 moves the dates of both sheets.
const QByteArray Book = R"(<?xml version="1.0"?><x:workbook xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<x:workbookPr date1904="1"/><x:bookViews><x:workbookView activeTab="1"/></x:bookViews>
<x:sheets><x:sheet name="Первый" sheetId="1" r:id="a"/><x:sheet name="Второй" sheetId="2" r:id="b"/></x:sheets></x:workbook>)";
// Text 0 is plain. Text 1 is split into two formatted runs to be joined as "Цена за уп."; the
// phonetic run (rPh) must stay out of it.
const QByteArray Strings = R"(<?xml version="1.0"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="2" uniqueCount="2">
<si><t>Код</t></si><si><r><rPr><b/></rPr><t>Цена </t></r><r><t>за уп.</t></r><rPh><t>ignored</t></rPh></si></sst>)";
// A cell's s attribute is an index into cellXfs: s="1" leads to format 200, "0.00", and s="2" to
// built-in format 14, a date. The cellStyleXfs entry is a decoy: counting it in would shift each
// index by one.
const QByteArray Styles = R"(<?xml version="1.0"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<numFmts count="1"><numFmt numFmtId="200" formatCode="0.00"/></numFmts>
<cellStyleXfs count="1"><xf numFmtId="14"/></cellStyleXfs>
<cellXfs count="3"><xf numFmtId="0"/><xf numFmtId="200"/><xf numFmtId="14"/></cellXfs></styleSheet>)";
// Rows out of order, cells without references, every kind of cell.
const QByteArray SheetTwo = R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>
<row r="3"><c t="inlineStr"><is><r><t>строка </t></r><r><t>три</t></r></is></c><c s="1"><v>7.5</v></c><c s="2"><v>0</v></c></row>
<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="D1" t="b"><v>1</v></c><c r="E1" t="e"><v>#N/A</v></c></row>
<row r="2"><c r="A2" t="str"><f>A1</f><v>a_x000D_b</v></c><c r="C2" s="2"/><c r="B2" t="s"><v>99</v></c></row>
</sheetData><mergeCells count="1"><mergeCell ref="A3:B3"/></mergeCells></worksheet>)";
// A sheet without rows, also used to fill the place of whichever sheet a test does not look at.
const QByteArray SheetOne = R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData/></worksheet>)";

TEST(TExcelWorkbook, ReadsPackagesOfOtherWriters)
{
    QTemporaryDir dir;
    // The extension is not one of a workbook, so the file has to be recognised by its content.
    const QString file = WriteXlsx(dir.filePath(QStringLiteral("other.bin")),
                                   {{"_rels/.rels", Rels}, {"book/main.xml", Book}, {"book/_rels/main.xml.rels", BookRels},
                                    {"book/strings.xml", Strings}, {"book/styles.xml", Styles},
                                    {"book/s/one.xml", SheetOne}, {"book/s/two.xml", SheetTwo}});
    TExcelWorkbook book;
    book.Open(file);
    EXPECT_EQ(book.SheetNames(), (QStringList{"Первый", "Второй"}));
    EXPECT_EQ(book.ActiveSheet(), 1);
    // Names are compared with case: the sheet is called "Второй".
    EXPECT_EQ(book.IndexOfSheet(QStringLiteral("второй")), -1);
    EXPECT_EQ(book.Sheet(0).RowCount(), 0);

    const TExcelSheet& s = book.Sheet(1);
    EXPECT_EQ(s.RowCount(), 3);
    // Five columns, because the widest row reaches E1, though C1 is not there at all.
    EXPECT_EQ(s.ColCount(), 5);
    // The expected grid in sheet order, while the XML has row 3 first. The cells of row 3 have no
    // references and so take columns A, B and C in turn. In row 2, "_x000D_" is the escape for a
    // carriage return, and B2 comes after C2 yet must land in its own column.
    const std::vector<std::vector<QString>> values = {
        {"Код", "Цена за уп.", "", "True", "#N/A"},
        {"a\rb", "", "", "", ""},
        {"строка три", "7,5", "0", "", ""},
    };
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c)
            EXPECT_EQ(s.ValueText(r, c), values[size_t(r)][size_t(c)]) << r << "," << c;
    // The value text of this cell is "7,5"; the display text applies style 1, "0.00", and pads it.
    EXPECT_EQ(s.DisplayText(2, 1), QStringLiteral("7,50"));
    // The 1904 system: 0 is 1904-01-01.
    EXPECT_EQ(s.DisplayText(2, 2), QStringLiteral("01.01.1904"));
    // With true as the third argument a number in a date format comes back as a date; ValueText
    // above still gives "0" for the same cell.
    EXPECT_EQ(s.Value(2, 2, true), QVariant(QDate(1904, 1, 1)));
    // C2 has a style and no value: its kind is Empty, yet the cell is stored, so a null pointer
    // and an empty cell are different things.
    EXPECT_EQ(s.Kind(1, 2), TExcelCellKind::Empty);
    EXPECT_TRUE(s.Cell(1, 2) != nullptr);
    EXPECT_TRUE(s.IsEmpty(1, 1));   // a shared string index out of range
    EXPECT_EQ(s.Kind(0, 3), TExcelCellKind::Boolean);
}

TEST(TExcelWorkbook, ASheetsDeclaredSizeIsOnlyAHint)
{
    // Reversed, huge or missing ranges read the cells that are there.
    QTemporaryDir dir;
    // In turn: corners swapped, the whole grid of 1048576 rows by 16384 columns, a range of one
    // cell, and an empty one. The cell is at B2 in all four.
    for (const char* ref : {"C1:A2", "A1:XFD1048576", "B2", ""}) {
        const QByteArray sheet = QByteArray(R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)")
                                 + "<dimension ref=\"" + ref + "\"/><sheetData><row r=\"2\"><c r=\"B2\"><v>5</v></c></row></sheetData></worksheet>";
        const QString file = WriteXlsx(dir.filePath(QStringLiteral("dim.xlsx")),
                                       {{"_rels/.rels", Rels}, {"book/main.xml", Book}, {"book/_rels/main.xml.rels", BookRels},
                                        {"book/strings.xml", Strings}, {"book/styles.xml", Styles},
                                        {"book/s/one.xml", sheet}, {"book/s/two.xml", SheetOne}});
        TExcelWorkbook book;
        book.Open(file);
        const TExcelSheet& s = book.Sheet(0);
        // Two rows, since the rows are counted from the top of the sheet up to the last one with a
        // cell; the empty row 1 is included.
        EXPECT_EQ(s.RowCount(), 2) << ref;
        EXPECT_EQ(s.ValueText(1, 1), QStringLiteral("5")) << ref;
    }
}

// A sheet's XML as writers may write it: the first row's first two cells, or a refusal.
TEST(TExcelWorkbook, SheetXmlAsWritersWriteIt)
{
    // For a refused case a1 and b1 are not looked at; the others leave refused at its default.
    struct TCase
    {
        const char* what;
        QByteArray sheetData;   // inside <sheetData>
        QString a1, b1;
        bool refused = false;
    };
    // Plain 8-bit text despite the name: it is converted for the UTF-16 sheet and also opens the
    // large one.
    const QByteArray utf16Head = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
    // What the less plain rows pin: &#x41; and &#66; are A and B, in hexadecimal and decimal;
    // &#x1F600; needs two UTF-16 units in a QString; the > inside a quoted attribute does not end
    // the tag; blanks around a number are dropped. Raw "\r\n" and "\r" both become "\n", but &#13;
    // stays a carriage return. A formula's text is not its value, so an empty v gives an empty
    // text.
    const TCase cases[] = {
        {"entities and character references",
         "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a &amp; b &lt;&#x41;&#66;&gt; &quot;&apos;&#x416;</t></is></c>"
         "<c r=\"B1\" t=\"str\"><v>&#x1F600;</v></c></row>",
         QStringLiteral("a & b <AB> \"'Ж"), QString::fromUtf8("\xF0\x9F\x98\x80")},
        {"CDATA, comments, instructions, single quotes, > in a value",
         "<!-- c --><row r='1'><c r='A1' t='str' x:y=\"a>b\"><?pi x?><v><![CDATA[x<y]]></v></c>"
         "<c r=\"B1\"><!-- <v>9</v> --><v> 12.5 </v></c></row>",
         QStringLiteral("x<y"), QStringLiteral("12,5")},
        {"line ends of the document", "<row r=\"1\"><c r=\"A1\" t=\"str\"><v>a\r\nb\rc</v></c><c r=\"B1\" t=\"str\"><v>&#13;</v></c></row>",
         QStringLiteral("a\nb\nc"), QStringLiteral("\r")},
        {"prefixed names, empty values and elements",
         "<x:row r=\"1\"><x:c r=\"A1\" t=\"str\"><x:f>B1*2</x:f><x:v/></x:c><x:c r=\"B1\" t=\"n\"><x:v>+3</x:v></x:c></x:row>",
         QString(), QStringLiteral("3")},
        {"a closing tag out of place", "<row r=\"1\"><c r=\"A1\"><v>1</c></v></row>", {}, {}, true},
        {"an unknown entity", "<row r=\"1\"><c r=\"A1\" t=\"str\"><v>&nbsp;</v></c></row>", {}, {}, true},
        {"a character reference to nothing", "<row r=\"1\"><c r=\"A1\" t=\"str\"><v>&#0;</v></c></row>", {}, {}, true},
        {"an unclosed tag", "<row r=\"1\"><c r=\"A1\"", {}, {}, true},
    };
    QTemporaryDir dir;
    for (const TCase& c : cases) {
        // The default namespace and the x prefix have the same address, so "row" and "x:row" name
        // the same element; the attribute x:y needs the prefix declared too.
        const QByteArray sheet = R"(<?xml version="1.0"?><worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
                           + c.sheetData + "</sheetData></worksheet>";
        const QString file = WriteXlsx(dir.filePath(QStringLiteral("xml.xlsx")),
                                       {{"_rels/.rels", Rels}, {"book/main.xml", Book}, {"book/_rels/main.xml.rels", BookRels},
                                        {"book/strings.xml", Strings}, {"book/styles.xml", Styles},
                                        {"book/s/one.xml", sheet}, {"book/s/two.xml", SheetOne}});
        TExcelWorkbook book;
        // Outside the EXPECT_THROW on purpose: a fault in a sheet's XML must not stop the workbook
        // from opening and shows when that sheet is asked for.
        book.Open(file);
        if (c.refused) {
            EXPECT_THROW(book.Sheet(0), Exception) << c.what;
            continue;
        }
        const TExcelSheet& s = book.Sheet(0);
        EXPECT_EQ(s.ValueText(0, 0), c.a1) << c.what;
        EXPECT_EQ(s.ValueText(0, 1), c.b1) << c.what;
    }

    // A sheet in UTF-16, and one larger than the reader's chunks, with texts across their bounds.
    const QString wide = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>") + QString::fromUtf8(utf16Head)
                         + QStringLiteral("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Цена</t></is></c></row></sheetData></worksheet>");
    // The byte order mark, with its length given explicitly. size() below counts 16-bit units,
    // hence the doubling to get bytes.
    QByteArray utf16("\xFF\xFE", 2);
    utf16.append(reinterpret_cast<const char*>(wide.utf16()), wide.size() * 2);
    QByteArray large = utf16Head;
    const int rows = 30000;
    // Each row has a text with an entity and a character reference, and a number, so that a chunk
    // may end inside any of these. Rows are numbered from 1 in the XML and from 0 in the sheet.
    for (int r = 1; r <= rows; ++r)
        large += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r)
                 + "\" t=\"inlineStr\"><is><t>Товар &amp; &#x416; " + QByteArray::number(r) + "</t></is></c><c r=\"B"
                 + QByteArray::number(r) + "\" s=\"1\"><v>" + QByteArray::number(r) + ".25</v></c></row>";
    large += "</sheetData></worksheet>";
    // Guards the fixture itself: below 2 MiB the sheet might no longer span several chunks, and
    // the test would pass without testing that.
    ASSERT_GT(large.size(), 2 << 20);
    const QString file = WriteXlsx(dir.filePath(QStringLiteral("big.xlsx")),
                                   {{"_rels/.rels", Rels}, {"book/main.xml", Book}, {"book/_rels/main.xml.rels", BookRels},
                                    {"book/strings.xml", Strings}, {"book/styles.xml", Styles},
                                    {"book/s/one.xml", utf16}, {"book/s/two.xml", large}});
    TExcelWorkbook book;
    book.Open(file);
    EXPECT_EQ(book.Sheet(0).ValueText(0, 0), QStringLiteral("Цена"));
    const TExcelSheet& s = book.Sheet(1);
    ASSERT_EQ(s.RowCount(), rows);
    // Row r holds r + 1 in both cells: row 0 has "Товар & Ж 1" and 1.25. A quarter is exact in
    // binary, so plain equality is enough, and ASSERT stops at the first mismatch instead of
    // reporting thousands.
    for (int r = 0; r < rows; ++r) {
        ASSERT_EQ(s.ValueText(r, 0), QStringLiteral("Товар & Ж %1").arg(r + 1)) << r;
        ASSERT_EQ(s.Value(r, 1, false).toDouble(), r + 1.25) << r;
    }
}

TEST(TExcelWorkbook, FilesThatAreNoWorkbooks)
{
    // The result must not depend on whether LibreOffice is installed on the machine.
    const TScopedSetting ownReader(SetExcelOfficeFallback, false);
    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("a.xlsx"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Код;Цена\n");
    f.close();
    // A sound archive without any relationships, so nothing leads to a workbook part.
    const QString zipNoBook = WriteXlsx(dir.filePath(QStringLiteral("b.xlsx")), {{"readme.txt", "x"}});
    // Has what it takes to be opened, but the second sheet's XML breaks off inside a cell and the
    // first sheet's part is left out. Strings and styles are absent as well, which alone does not
    // refuse the file.
    const QString badSheet = WriteXlsx(dir.filePath(QStringLiteral("c.xlsx")),
                                       {{"_rels/.rels", Rels}, {"book/main.xml", Book}, {"book/_rels/main.xml.rels", BookRels},
                                        {"book/s/two.xml", "<worksheet><sheetData><row><c>"}});
    const QString ole = dir.filePath(QStringLiteral("d.xls"));
    QFile o(ole);
    ASSERT_TRUE(o.open(QIODevice::WriteOnly));
    // The right signature followed by zeros: it passes a check of the first bytes and has to fail
    // later, in the reading.
    o.write(QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(600, '\0'));
    o.close();
    for (const QString& name : {text, zipNoBook, ole, dir.filePath(QStringLiteral("нет.xlsx"))}) {
        TExcelWorkbook book;
        EXPECT_THROW(book.Open(name), std::exception) << name.toStdString();
    }
    TExcelWorkbook book;
    // Must not throw: the faults belong to the sheets, and each sheet reports its own, in whatever
    // order they are asked for.
    book.Open(badSheet);
    EXPECT_THROW(book.Sheet(1), std::exception);
    EXPECT_THROW(book.Sheet(0), std::exception);   // its part is missing
}

// ---- Binary workbooks, read by the reader program in a child process

const QString Data = QStringLiteral(OST_TEST_DATA_DIR "/");

// The reader's error for a workbook that cannot be read, or empty when it reads.
QString ErrorOf(const std::function<void()>& read)
{
    // An exception of another type is let through and fails the calling test, so a wrong kind of
    // error cannot pass as the reader's.
    try {
        read();
    } catch (const Exception& e) {
        return e.message();
    }
    return QString();
}

QString ReadAll(const QString& file)
{
    TExcelWorkbook book;
    book.Open(file);
    QString cells;
    // Walks the stored cells of each row and formats every one, so that bad values or styles in a
    // damaged file are reached as well; the size a sheet claims in columns costs nothing here.
    for (int i = 0; i < book.SheetCount(); ++i) {
        const TExcelSheet& s = book.Sheet(i);
        for (int r = 0; r < s.RowCount(); ++r)
            for (const TExcelSheet::TCell* c = s.RowBegin(r); c != s.RowEnd(r); ++c)
                cells += s.DisplayText(c) + QLatin1Char('|');
    }
    return cells;
}

// The workbook LibreOffice wrote as price.xls (dbkit's fixture): read whole.
void ExpectPriceList()
{
    TExcelWorkbook book;
    book.Open(Data + "price.xls");
    // A failed ASSERT returns from this function and not from the calling test, which goes on with
    // its next step.
    ASSERT_EQ(book.SheetCount(), 3);
    EXPECT_EQ(book.SheetNames()[1], QStringLiteral("Лист2"));
    const TExcelSheet& s = book.Sheet(0);
    EXPECT_EQ(s.ValueText(0, 0), QStringLiteral("Прайс-лист ООО «Здоровье»"));
    EXPECT_EQ(s.ValueText(2, 1), QStringLiteral("Аспирин 500 мг табл. №10"));
    EXPECT_EQ(s.DisplayText(2, 4), QStringLiteral("01.03.2025"));
    EXPECT_EQ(s.Value(2, 2), QVariant(12.5));
}

// Files that crashed the reader of an earlier build (a segmentation fault, a heap overflow, a
// stack overflow): each is read or refused with the reader's error, and a sound workbook reads
// right after.
TEST(TExcelWorkbook, DamagedXlsFilesAreReadOrRefused)
{
    const TScopedSetting ownReader(SetExcelOfficeFallback, false);
    for (const char* name : {"xls-1-segv.xls", "xls-2-heap-overflow.xls", "xls-3-stack-overflow-intermittent.xls"}) {
        const QString error = ErrorOf([name] { ReadAll(Data + name); });
        // Either outcome will do. An error has to name the file and the general cause; the detail
        // after the colon is left open, as it may differ with how the reader stopped.
        EXPECT_TRUE(error.isEmpty() || error.startsWith(QStringLiteral("Файл '") + Data + name
                                                        + QStringLiteral("' повреждён или не является книгой Excel: ")))
            << error.toStdString();
        // Run after each damaged file, not once at the end, so that a fault carried over to the
        // next reading is pinned to the file that caused it.
        ExpectPriceList();
    }
}

// A sheet claiming two billion rows of no columns is read as what it holds, not walked row by row.
TEST(TExcelWorkbook, AnXlsSheetsClaimedSizeIsBoundedByTheFormat)
{
    const TScopedSetting ownReader(SetExcelOfficeFallback, false);
    const QString error = ErrorOf([] {
        TExcelWorkbook book;
        book.Open(Data + "xls-4-huge-dimensions.xls");
        // 65536 is the number of rows the binary format can address, so no honest sheet exceeds
        // it, whatever its header claims.
        for (int i = 0; i < book.SheetCount(); ++i)
            EXPECT_LE(book.Sheet(i).RowCount(), 65536) << i;
    });
    EXPECT_TRUE(error.isEmpty() || error.contains(QStringLiteral("повреждён"))) << error.toStdString();
    ExpectPriceList();
}

// Reader programs that crash, run away, fail or answer nonsense: each gives the reader's error in
// the time allowed, and nothing is allocated for a frame that its length alone announces.
TEST(TExcelWorkbook, AReaderProgramThatMisbehavesGivesTheReadersError)
{
    QTemporaryDir dir;
    // what names the case and its script file, script is the body run by /bin/sh, and why is the
    // expected end of the error message.
    struct Case { const char* what; const char* script; const char* why; };
    // The answers are frames: a letter, a payload length in four bytes, lowest first, then the
    // payload. So "E", 1, 0, 0, 0, 2 is a refusal with code 2. The length \377\377\377\177 is
    // 2147483647 bytes; the sleep keeps the pipe open after it, so the refusal must come from the
    // length, not from the end of the output. "exec sleep" replaces the shell, so stopping the
    // child stops the sleep. ulimit -v counts KiB, hence the division by 1048576; AddressSanitizer
    // reserves far more address space, so that build just exits with 2.
    const Case cases[] = {
        {"crash", "kill -SEGV $$", "программа чтения завершилась аварийно"},
        {"hang", "exec sleep 60", "чтение не закончилось за 0.5 с"},
        {"exit code", "exit 7", "программа чтения завершилась с кодом 7"},
        // The limit of its address space, in GiB, as its exit code.
        {"memory limit", AddressSanitizerBuild ? "exit 2" : "exit $(( $(ulimit -v) / 1048576 ))",
         "программа чтения завершилась с кодом 2"},
        {"no end frame", "printf 'W\\003\\000\\000\\000\\000\\000\\000'", "неверный ответ программы чтения"},
        {"a gigabyte frame", "printf 'S\\377\\377\\377\\177'; exec sleep 60", "неверный ответ программы чтения"},
        {"short payload", "printf 'W\\001\\000\\000\\000\\000Z\\000\\000\\000\\000'", "неверный ответ программы чтения"},
        {"unknown frame", "printf 'Q\\000\\000\\000\\000Z\\000\\000\\000\\000'", "неверный ответ программы чтения"},
        {"refused: no workbook", "printf 'E\\001\\000\\000\\000\\002'", "в файле нет книги"},
        {"refused: a password", "printf 'E\\004\\000\\000\\000\\003why'", "книга защищена паролем"},
        {"no sheets", "printf 'W\\003\\000\\000\\000\\000\\000\\000Z\\000\\000\\000\\000'", "в файле нет книги"},
        {"a named sheet missing",
         "printf 'W\\003\\000\\000\\000\\000\\000\\000S\\002\\000\\000\\000\\000AZ\\000\\000\\000\\000'",
         "неверный ответ программы чтения"},
        {"a cell before its sheet",
         "printf 'W\\003\\000\\000\\000\\000\\000\\000S\\002\\000\\000\\000\\000A'; "
         "printf 'B\\011\\000\\000\\000\\001\\000\\000\\000\\000\\000\\000\\000\\001Z\\000\\000\\000\\000'",
         "неверный ответ программы чтения"},
        {"a shared text out of range",
         "printf 'W\\003\\000\\000\\000\\000\\000\\000S\\002\\000\\000\\000\\000AD\\004\\000\\000\\000\\000\\000\\000\\000'; "
         "printf 'T\\014\\000\\000\\000\\001\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000'; "
         "printf 'Z\\000\\000\\000\\000'",
         "неверный ответ программы чтения"},
    };
    const QString book = Data + "price.xls";
    for (const Case& c : cases) {
        // "refused: no workbook" becomes "refused_no_workbook", a plain file name.
        const QString script = dir.filePath(QString::fromLatin1(c.what).replace(QLatin1Char(' '), QLatin1Char('_')).remove(u':'));
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("#!/bin/sh\n") + c.script + "\n");
        // Closed before it is run: the text must be on disk, and Linux will not execute a file
        // that is open for writing.
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Set anew in each round, so each case runs its own script.
        const TScopedEnv reader("OST_XLS_READER", QFile::encodeName(script));
        QElapsedTimer clock;
        clock.start();
        // The limit of 500 ms is what the "hang" case reports as 0.5 с. The whole message is
        // compared, so a case that fails for another reason does not pass.
        EXPECT_EQ(ErrorOf([&] { OpenXlsWorkbook(book, 500); }),
                  QStringLiteral("Файл '%1' повреждён или не является книгой Excel: %2").arg(book, QString::fromUtf8(c.why)))
            << c.what;
        // Loose enough for a busy machine, yet far below the 60 seconds the sleeping scripts would
        // take: the call must not wait for them to end.
        EXPECT_LT(clock.elapsed(), 10000) << c.what;
    }
    // No reader program where it is looked for.
    const TScopedEnv reader("OST_XLS_READER", QFile::encodeName(dir.filePath(QStringLiteral("none"))));
    // A program that cannot be started is told apart from a damaged workbook, so the user is not
    // sent looking for a fault in the file.
    EXPECT_TRUE(ErrorOf([&] { OpenXlsWorkbook(book, 500); }).startsWith(QStringLiteral("Не удалось запустить программу чтения книг Excel")));
}

// A package whose workbook part fails its checksum: refused, and its file is closed again (it
// stayed open, with the library's state, once per refusal).
TEST(TExcelWorkbook, RefusedPackageLeavesNoFileOpen)
{
    const QString file = QStringLiteral(OST_TEST_DATA_DIR "/damaged-workbook-part.xlsx");
    // Counts this process's open descriptors as Linux lists them. The entries of the listing
    // itself are in both counts and cancel out.
    const auto openFiles = [] { return QDir(QStringLiteral("/proc/self/fd")).count(); };
    const auto before = openFiles();
    // Several rounds, so that one descriptor kept per refusal would show as a difference of five.
    for (int i = 0; i < 5; ++i) {
        TExcelWorkbook book;
        EXPECT_THROW(book.Open(file), Exception);
    }
    EXPECT_EQ(openFiles(), before);
}

} // namespace
