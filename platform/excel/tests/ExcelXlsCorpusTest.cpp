// Binary workbooks as office programs write them, read by our reader and compared, cell by cell,
// with LibreOffice's own reading of the same file (its CSV of every sheet, the cells as shown):
// documents with formulas over cells and sheets, number formats, dates in both date systems,
// merged areas, colours, a chart, a check box, names in Cyrillic and in double-byte scripts and
// long texts, written here as flat OpenDocument files and made .xls by LibreOffice; a copy with
// its stream named in capitals; and the small hand-made files of tests/data (BIFF2 to BIFF5 in
// their code pages, texts across CONTINUE records, a workbook in the mini stream).
#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "core/SysUtils.h"
#include "platform/excel/ExcelNumberFormat.h"
#include "platform/excel/ExcelWorkbook.h"
#include "testkit/OfficeConvert.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>

namespace xls_corpus_test {

// The macro has to be a string literal, since it is joined with "/" at compile time.
const QString Data = QStringLiteral(OST_TEST_DATA_DIR "/");

// The ampersand goes first: replaced later, it would also hit the entities just inserted and turn
// "&lt;" into "&amp;lt;". Quotes are escaped because formulas and sheet names stand inside
// attributes.
QString Esc(QString s)
{
    return s.replace(u'&', QStringLiteral("&amp;")).replace(u'<', QStringLiteral("&lt;")).replace(u'"', QStringLiteral("&quot;"));
}

// ---- Flat OpenDocument spreadsheets

QString Str(const QString& text, const QString& style = {})
{
    // The arg with two strings fills both places in one pass, so a "%1" inside the text stays as
    // it is. The style attribute ends with a space of its own, which keeps it apart from the next
    // attribute and leaves no gap when there is no style.
    return QStringLiteral("<table:table-cell %1office:value-type=\"string\"><text:p>%2</text:p></table:table-cell>")
        .arg(style.isEmpty() ? QString() : QStringLiteral("table:style-name=\"%1\" ").arg(style), Esc(text));
}

QString Num(double v, const QString& style = {})
{
    // 17 significant digits bring a double back exactly. The cell carries no shown text, so the
    // text in the CSV comes from the value and its style.
    return QStringLiteral("<table:table-cell %1office:value-type=\"float\" office:value=\"%2\"/>")
        .arg(style.isEmpty() ? QString() : QStringLiteral("table:style-name=\"%1\" ").arg(style), QString::number(v, 'g', 17));
}

QString Date(const QString& iso, const QString& style)
{
    // iso may hold a time as well ("1999-12-31T23:59:00"); the style decides which parts are
    // shown.
    return QStringLiteral("<table:table-cell table:style-name=\"%1\" office:value-type=\"date\" office:date-value=\"%2\"/>").arg(style, iso);
}

QString Time(const QString& iso, const QString& style)
{
    // The value is an ISO 8601 duration, not a clock time: 08:15:30 is written "PT08H15M30S".
    return QStringLiteral("<table:table-cell table:style-name=\"%1\" office:value-type=\"time\" office:time-value=\"%2\"/>").arg(style, iso);
}

// A formula in OpenFormula syntax ("of:=[.A1]*2"); LibreOffice computes it when it opens the file.
QString Fml(const QString& formula, const QString& style = {})
{
    // Escaping matters most here: a formula such as [.A2]&" x "&[.C2] has both ampersands and
    // quotes, and it sits in an attribute. No result is stored beside it.
    return QStringLiteral("<table:table-cell %1table:formula=\"%2\"/>")
        .arg(style.isEmpty() ? QString() : QStringLiteral("table:style-name=\"%1\" ").arg(style), Esc(formula));
}

QString Span(const QString& text, int cols, int rows)
{
    // The text is put in by the last arg, so a "%1" in it is not taken for a place to fill.
    QString s = QStringLiteral("<table:table-cell office:value-type=\"string\" table:number-columns-spanned=\"%1\" "
                               "table:number-rows-spanned=\"%2\"><text:p>%3</text:p></table:table-cell>")
                    .arg(cols).arg(rows).arg(Esc(text));
    // Covers just the rest of the first row: 4 columns give one cell and 3 covered ones. For an
    // area of several rows the caller adds Covered(cols) to each row below.
    for (int i = 1; i < cols; ++i)
        s += QStringLiteral("<table:covered-table-cell/>");
    return s;
}

// The places under a merged area. They must be written out, or the cells after them would slide to
// the left.
QString Covered(int n = 1)
{
    return QStringLiteral("<table:covered-table-cell/>").repeated(n);
}

QString Empty(int n = 1)
{
    return QStringLiteral("<table:table-cell/>").repeated(n);
}

QString Row(const QString& cells)
{
    return QStringLiteral("<table:table-row>") + cells + QStringLiteral("</table:table-row>");
}

// What stands in before (forms, drawn shapes) goes ahead of the rows, where OpenDocument expects
// it.
QString Table(const QString& name, const QString& rows, const QString& before = {})
{
    return QStringLiteral("<table:table table:name=\"%1\">").arg(Esc(name)) + before + rows + QStringLiteral("</table:table>");
}

// Shared by all documents. The cell styles (cN2, cD1, red and so on) are the names that Str, Num,
// Date, Time and Fml take; each number format stands in a data style of its own, to which they
// refer by style:data-style-name. NN chooses by value: from zero up its style:map hands over to
// NN0, so -5.5 is shown in brackets and 5.5 is not.
const QString Styles = QStringLiteral(R"(<office:automatic-styles>
<number:number-style style:name="N2"><number:number number:decimal-places="2" number:min-integer-digits="1"/></number:number-style>
<number:number-style style:name="NG"><number:number number:decimal-places="2" number:min-integer-digits="1" number:grouping="true"/></number:number-style>
<number:number-style style:name="NE"><number:scientific-number number:decimal-places="2" number:min-integer-digits="1" number:min-exponent-digits="2"/></number:number-style>
<number:percentage-style style:name="P0"><number:number number:decimal-places="0" number:min-integer-digits="1"/><number:text>%</number:text></number:percentage-style>
<number:percentage-style style:name="P1"><number:number number:decimal-places="1" number:min-integer-digits="1"/><number:text>%</number:text></number:percentage-style>
<number:currency-style style:name="CR"><number:number number:decimal-places="2" number:min-integer-digits="1" number:grouping="true"/><number:text> </number:text><number:currency-symbol number:language="ru" number:country="RU">₽</number:currency-symbol></number:currency-style>
<number:number-style style:name="NN0"><number:text>-</number:text><number:number number:decimal-places="2" number:min-integer-digits="1" number:grouping="true"/></number:number-style>
<number:number-style style:name="NN"><style:text-properties fo:color="#ff0000"/><number:text>(</number:text><number:number number:decimal-places="2" number:min-integer-digits="1"/><number:text>)</number:text><style:map style:condition="value()&gt;=0" style:apply-style-name="NN0"/></number:number-style>
<number:date-style style:name="D1"><number:day number:style="long"/><number:text>.</number:text><number:month number:style="long"/><number:text>.</number:text><number:year number:style="long"/></number:date-style>
<number:date-style style:name="D2"><number:day number:style="long"/><number:text>.</number:text><number:month number:style="long"/><number:text>.</number:text><number:year number:style="long"/><number:text> </number:text><number:hours number:style="long"/><number:text>:</number:text><number:minutes number:style="long"/></number:date-style>
<number:time-style style:name="T1"><number:hours number:style="long"/><number:text>:</number:text><number:minutes number:style="long"/><number:text>:</number:text><number:seconds number:style="long"/></number:time-style>
<number:date-style style:name="D3"><number:year number:style="long"/><number:text>-</number:text><number:month number:style="long"/><number:text>-</number:text><number:day number:style="long"/></number:date-style>
<style:style style:name="cN2" style:family="table-cell" style:data-style-name="N2"/>
<style:style style:name="cNG" style:family="table-cell" style:data-style-name="NG"/>
<style:style style:name="cNE" style:family="table-cell" style:data-style-name="NE"/>
<style:style style:name="cP0" style:family="table-cell" style:data-style-name="P0"/>
<style:style style:name="cP1" style:family="table-cell" style:data-style-name="P1"/>
<style:style style:name="cCR" style:family="table-cell" style:data-style-name="CR"/>
<style:style style:name="cNN" style:family="table-cell" style:data-style-name="NN"/>
<style:style style:name="cD1" style:family="table-cell" style:data-style-name="D1"/>
<style:style style:name="cD2" style:family="table-cell" style:data-style-name="D2"/>
<style:style style:name="cD3" style:family="table-cell" style:data-style-name="D3"/>
<style:style style:name="cT1" style:family="table-cell" style:data-style-name="T1"/>
<style:style style:name="red" style:family="table-cell" style:data-style-name="NG"><style:table-cell-properties fo:background-color="#ff0000"/></style:style>
<style:style style:name="blue" style:family="table-cell"><style:table-cell-properties fo:background-color="#0000ff" fo:border="0.06pt solid #000000"/><style:text-properties fo:color="#ffff00" fo:font-weight="bold"/></style:style>
<style:style style:name="green" style:family="table-cell" style:data-style-name="D1"><style:table-cell-properties fo:background-color="#00ff00"/><style:text-properties fo:font-style="italic" fo:color="#800080"/></style:style>
</office:automatic-styles>)");

// With date1904 the serials count from 1904-01-01. The setting is for the whole document and
// stands before the first table.
QString Document(const QString& tables, bool date1904 = false)
{
    return QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" xmlns:chart="urn:oasis:names:tc:opendocument:xmlns:chart:1.0" xmlns:form="urn:oasis:names:tc:opendocument:xmlns:form:1.0" xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0" xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">)")
        + Styles + QStringLiteral("<office:body><office:spreadsheet>")
        + (date1904 ? QStringLiteral("<table:calculation-settings><table:null-date table:date-value=\"1904-01-01\"/></table:calculation-settings>")
                    : QString())
        + tables + QStringLiteral("</office:spreadsheet></office:body></office:document>");
}

// A heading and five goods, as A1:F6. The formulas of the other documents rely on this layout:
// prices in B2:B6, sums in D2:D6, the "over 100" flags in E2:E6. Adding a row or a column here
// means changing those ranges too.
QString PriceRows()
{
    QString rows = Row(Str("Товар") + Str("Цена") + Str("Кол") + Str("Сумма") + Str("Дорого") + Str("Подпись"));
    const char* names[] = {"Аспирин", "Анальгин", "Но-шпа", "Цитрамон", "Валидол"};
    for (int i = 0; i < 5; ++i) {
        // Sheet rows count from 1 and the first holds the headings, so item 0 is in row 2.
        const int r = i + 2;
        // One arg fills every "%1" of the formula. Row 2 is 12.75 * 1 = 12.75 and not over 100;
        // row 3 is 25.25 * 4 = 101 and just over it, so both Boolean results occur.
        rows += Row(Str(QString::fromUtf8(names[i])) + Num(12.5 * (i + 1) + 0.25, "cN2") + Num(i * 3 + 1)
                    + Fml(QStringLiteral("of:=[.B%1]*[.C%1]").arg(r), "cNG") + Fml(QStringLiteral("of:=[.D%1]>100").arg(r))
                    + Fml(QStringLiteral("of:=[.A%1]&\" x \"&[.C%1]").arg(r)));
    }
    return rows;
}

// One source workbook. Feature is the line of the final table under which its cells are counted.
// Name is the base name of its .fods, .xls and .csv files and the key of featureOf, so it has to
// be unique.
struct TDoc
{
    const char* Feature;
    QString Name;
    QString Text;
};

std::vector<TDoc> Documents()
{
    std::vector<TDoc> docs;
    // PriceRows fills rows 1 to 6, so the formulas added here stand in rows 7 and 8. D7 is the
    // division by zero, and the IF in F7 tests D7, so an error also travels through a second
    // formula. Row 8 adds an empty text, a Boolean and a text as results.
    docs.push_back({"formulas over cells", "formulas",
                    Document(Table("Расчёт", PriceRows()
                        + Row(Fml("of:=SUM([.D2:.D6])", "cNG") + Fml("of:=AVERAGE([.B2:.B6])") + Fml("of:=MAX([.C2:.C6])")
                              + Fml("of:=1/0") + Fml("of:=NA()") + Fml("of:=IF([.D7]>1000;\"много\";\"мало\")"))
                        + Row(Fml("of:=ROUND([.B2]/3;4)") + Fml("of:=[.B2]/3") + Fml("of:=2^40") + Fml("of:=1E-7")
                              + Fml("of:=\"\"") + Fml("of:=TRUE()")
                              + Fml("of:=[.A1]&CHAR(65)"))))});
    // The second sheet takes all its values from the first: B2 * 2 is 25.50, COUNTIF finds 4 sums
    // over 100, and the VLOOKUP, with 0 for an exact match, brings 264.25 from row 4.
    docs.push_back({"formulas over sheets", "sheets",
                    Document(Table("Цены", PriceRows())
                             + Table("Итог", Row(Fml("of:=['Цены'.B2]*2", "cN2") + Fml("of:=SUM(['Цены'.D2:.D6])")
                                                 + Fml("of:=['Цены'.A3]") + Fml("of:=COUNTIF(['Цены'.E2:.E6];TRUE())"))
                                                 + Row(Fml("of:=VLOOKUP(\"Но-шпа\";['Цены'.A2:.D6];4;0)", "cNG")
                                                       + Fml("of:=['Цены'.E6]"))))});
    // The first two rows are mostly styled and compared as shown text; the numbers of the third
    // have the general format and are compared by value. 0.1 + 0.2 is not exactly 0.3, and "0042"
    // is a text that must keep its zeros.
    docs.push_back({"number formats", "formats",
                    Document(Table("Форматы",
                        Row(Num(1234.5, "cN2") + Num(1234567.891, "cNG") + Num(0.25, "cP0") + Num(0.125, "cP1")
                            + Num(12345.678, "cNE") + Num(1500, "cCR") + Num(-5.5, "cNN") + Num(5.5, "cNN"))
                        + Row(Num(-1234.5, "cN2") + Num(0, "cNG") + Num(1.5, "cP0") + Num(-0.0625, "cP1")
                              + Num(0.000123, "cNE") + Num(-99.99, "cCR") + Num(0.125) + Num(1e20))
                        + Row(Num(3) + Num(-7.25) + Num(1.0 / 3) + Num(123456789012.0) + Num(0.1 + 0.2) + Str("0042")
                              + Str("  пробелы  ") + Str("кавычки \"да\""))))});
    // The same rows serve both date systems. Dates given as dates must look alike in either,
    // though their serials differ by 1462 days; the bare number 45000 must not: it is 2023-03-15
    // in the 1900 system and 2027-03-16 in the 1904 one. 1900-03-01 is the first day after the 29
    // February 1900 that Excel counts by mistake, and in the 1904 system it lies before day zero.
    const QString dates = Row(Date("2025-03-01", "cD1") + Date("1999-12-31T23:59:00", "cD2") + Time("PT08H15M30S", "cT1")
                              + Date("1900-03-01", "cD1") + Date("2024-02-29", "cD3") + Date("2030-06-15T12:00:00", "cD2"))
                          + Row(Date("1904-01-02", "cD1") + Date("1950-07-04", "cD3") + Time("PT23H59M59S", "cT1")
                                + Fml("of:=[.A1]+1", "cD1") + Fml("of:=[.A1]-[.D1]") + Num(45000, "cD1"));
    docs.push_back({"dates, 1900 system", "dates1900", Document(Table("Даты", dates))});
    docs.push_back({"dates, 1904 system", "dates1904", Document(Table("Даты", dates), true)});
    // The area of two by two takes B2:C3. One covered place follows it in row 2 and two stand in
    // row 3, so 7 and 8 stay in column D above the 9.
    docs.push_back({"merged areas", "merged",
                    Document(Table("Шапка", Row(Span("Прайс-лист ООО «Здоровье»", 4, 1) + Str("справа"))
                                                + Row(Str("Код") + QStringLiteral("<table:table-cell office:value-type=\"string\" "
                                                      "table:number-columns-spanned=\"2\" table:number-rows-spanned=\"2\"><text:p>Два на два</text:p>"
                                                      "</table:table-cell>") + Covered() + Num(7))
                                                + Row(Num(101) + Covered(2) + Num(8))
                                                + Row(Num(102) + Str("а") + Str("б") + Num(9))))});
    // Colours and fonts are not compared themselves; the cells that carry them must still give the
    // right values and number formats.
    docs.push_back({"colours and fonts", "colours",
                    Document(Table("Цвет", Row(Num(1234.5, "red") + Str("синий", "blue") + Date("2025-01-31", "green"))
                                               + Row(Num(-1, "red") + Num(2, "blue") + Str("ещё", "green"))))});
    // The chart brings a small table of its own inside the frame. The sheet must still read as the
    // price rows alone, with no further sheet counted.
    docs.push_back({"chart", "chart",
                    Document(Table("Данные", PriceRows(),
                        QStringLiteral(R"(<table:shapes><draw:frame draw:z-index="0" svg:width="8cm" svg:height="5cm" svg:x="6cm" svg:y="2cm"><draw:object draw:notify-on-update-of-ranges="Данные.A1:Данные.B6"><office:document office:mimetype="application/vnd.oasis.opendocument.chart" office:version="1.2"><office:body><office:chart><chart:chart svg:width="8cm" svg:height="5cm" chart:class="chart:bar"><chart:plot-area table:cell-range-address="Данные.A1:Данные.B6" chart:data-source-has-labels="both"><chart:axis chart:dimension="x" chart:name="primary-x"/><chart:axis chart:dimension="y" chart:name="primary-y"/><chart:series chart:values-cell-range-address="Данные.B2:Данные.B6" chart:label-cell-address="Данные.B1" chart:class="chart:bar"><chart:data-point chart:repeated="5"/></chart:series></chart:plot-area><table:table table:name="local-table"><table:table-rows><table:table-row><table:table-cell office:value-type="float" office:value="1"/></table:table-row></table:table-rows></table:table></chart:chart></office:chart></office:body></office:document></draw:object></draw:frame></table:shapes>)")))});
    // Each drawn control finds its check box by id ("control1", "control2"), so the ids in the
    // forms and in the shapes have to agree.
    docs.push_back({"check boxes", "checkbox",
                    Document(Table("Флажки", PriceRows(),
                        QStringLiteral(R"(<office:forms form:automatic-focus="false" form:apply-design-mode="false"><form:form form:name="Standard"><form:checkbox form:name="Отметка" form:control-implementation="ooo:com.sun.star.form.component.CheckBox" xml:id="control1" form:id="control1" form:label="Есть" form:current-state="checked"/><form:checkbox form:name="Вторая" form:control-implementation="ooo:com.sun.star.form.component.CheckBox" xml:id="control2" form:id="control2" form:label="Нет"/></form:form></office:forms><table:shapes><draw:control draw:z-index="1" draw:control="control1" svg:width="3cm" svg:height="0.8cm" svg:x="8cm" svg:y="0.5cm"/><draw:control draw:z-index="2" draw:control="control2" svg:width="3cm" svg:height="0.8cm" svg:x="8cm" svg:y="1.5cm"/></table:shapes>)")))});
    // This document is also the source of capitals.xls, which the test below makes from
    // cyrillic.xls, so its name has to stay.
    docs.push_back({"Cyrillic names", "cyrillic",
                    Document(Table("Прайс-лист", Row(Str("Ёжик «в тумане» №5") + Str("щётка")) + Row(Num(1) + Str("Ъ")))
                             + Table("Остатки (склад)", Row(Str("ЁЁЁ") + Num(2.5)))
                             + Table("Лист с длинным именем до 31", Row(Str("конец")))) });
    docs.push_back({"double-byte names (CJK)", "cjk",
                    Document(Table("価格表", Row(Str("商品名") + Str("価格")) + Row(Str("薬") + Num(120)))
                             + Table("库存", Row(Str("中文文本") + Str("한국어")))
                             + Table("混合 Лист", Row(Str("日本語とРусский") + Num(3))))});
    QString many;
    // The row number makes each text of the first column distinct, and the remainder scatters the
    // second number (7919 for row 1, 5831 for row 2). The third column repeats two texts, so many
    // cells share one entry of the string table.
    for (int r = 0; r < 2500; ++r)
        many += Row(Str(QStringLiteral("Строка %1 текст с номером %2").arg(r).arg(r * 7919 % 10007)) + Num(r * 0.5)
                    + Str(r % 3 ? QStringLiteral("повтор") : QStringLiteral("ещё повтор")));
    // Two texts that are each longer than a record of 8224 bytes: 6005 Cyrillic letters take 12010
    // bytes, and 9000 Latin ones exceed it even at one byte each.
    many += Row(Str(QString(u'ж').repeated(6000) + QStringLiteral("конец")) + Str(QString(u'z').repeated(9000)));
    docs.push_back({"many texts (SST in CONTINUE)", "many", Document(Table("Много", many))});
    return docs;
}

// ---- Comparison

// What LibreOffice shows in en-US.
TFormatSettings OfficeSettings()
{
    // Fixed here rather than taken from the machine's locale, since the expected texts are always
    // the en-US ones and FormatExcelNumber puts these separators and month names into its result.
    TFormatSettings s;
    s.DecimalSeparator = u'.';
    s.ThousandSeparator = u',';
    s.DateSeparator = u'/';
    s.TimeSeparator = u':';
    s.LongMonthNames = {"January", "February", "March", "April", "May", "June",
                        "July", "August", "September", "October", "November", "December"};
    s.ShortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    s.TimeAMString = QStringLiteral("AM");
    s.TimePMString = QStringLiteral("PM");
    return s;
}

// Tells whether our cell agrees with the text from the CSV. ours receives our own text in every
// case, for the failure message.
bool SameCell(const TExcelSheet& sheet, const TExcelSheet::TCell* c, const QString& expected, QString& ours)
{
    // c is null where the sheet has no cell at that place; this agrees only with an empty text in
    // the CSV.
    if (!c || sheet.IsEmpty(c)) {
        ours.clear();
        return expected.isEmpty();
    }
    switch (c->Kind) {
    case TExcelCellKind::Boolean:
        // LibreOffice shows a Boolean cell of the general format as its number.
        ours = c->Number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        return expected == ours || expected == (c->Number != 0 ? QStringLiteral("1") : QStringLiteral("0"));
    case TExcelCellKind::Number: {
        const QString code = sheet.FormatCode(c);
        // An empty code means the general format too.
        if (code.isEmpty() || code.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0) {
            // The general format shows as many digits as the column's width allows: the values are
            // compared.
            ours = QString::number(c->Number, 'g', 15);
            bool ok = false;
            const double theirs = expected.toDouble(&ok);
            // The margin is relative for large numbers and 1e-9 for those below 1: a third may
            // come as 0.333333333 and still agree. A text that is no number leaves ok false and
            // counts as a difference.
            return ok && std::fabs(theirs - c->Number) <= 1e-9 * std::max(1.0, std::fabs(c->Number));
        }
        // The date system goes along because one serial means different days in the two systems.
        ours = FormatExcelNumber(c->Number, code, sheet.Date1904(), OfficeSettings());
        return ours == expected;
    }
    default:
        // Texts and the remaining kinds are compared exactly, without trimming.
        ours = sheet.ValueText(c);
        return ours == expected;
    }
}

// Counts for one feature, or for all of them. Files grows before a workbook is opened and Read
// after it, so a refused one shows as a gap between the two. Cells and Equal differ by the number
// of cells that disagree.
struct TTally
{
    int Files = 0, Read = 0;
    qint64 Cells = 0, Equal = 0;
};

// Where a stream of a compound file is named: "Workbook" becomes "WORKBOOK" (names compare
// without case, so the directory's order stays right).
QByteArray CapitaliseStream(QByteArray file)
{
    // Names in a compound file are UTF-16, low byte first: 8 letters make 16 bytes. The length is
    // given because the zero bytes would otherwise end the literal after the first letter.
    const QByteArray from = QByteArray("W\0o\0r\0k\0b\0o\0o\0k\0", 16);
    const QByteArray to = QByteArray("W\0O\0R\0K\0B\0O\0O\0K\0", 16);
    // The search starts after the 512 bytes of the header. Both names have the same length, so no
    // sector moves and the rest of the file stays valid.
    const qsizetype at = file.indexOf(from, 512);
    // Without a match the file comes back unchanged, and it is the caller that checks for the new
    // name.
    if (at >= 0)
        file.replace(at, from.size(), to);
    return file;
}

// Goes in four steps: write the documents as .fods, have LibreOffice turn them into .xls, have it
// turn those and the added files into one CSV per sheet, then open each .xls with our reader and
// compare. Later steps take their list from featureOf, so a workbook missing there is neither
// converted nor compared.
TEST(XlsCorpus, EveryCellAsLibreOfficeReadsIt)
{
    if (testkit::OfficeProgram().isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed: the workbooks are not compared with its reading";
    // Were the fallback on, a workbook our reader refuses would be read through LibreOffice and
    // then compared with LibreOffice itself.
    const TScopedSetting ownReader(SetExcelOfficeFallback, false);
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src"));
    const QString xls = dir.filePath(QStringLiteral("xls"));
    const QString csv = dir.filePath(QStringLiteral("csv"));
    QDir().mkpath(src);
    QDir().mkpath(xls);

    std::map<QString, QString> featureOf;   // file base name -> feature
    QStringList sources;
    for (const TDoc& d : Documents()) {
        QFile f(src + u'/' + d.Name + QStringLiteral(".fods"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(d.Text.toUtf8());
        // Closed before the conversion, so that the whole text is on disk when LibreOffice opens
        // it.
        f.close();
        sources << f.fileName();
        featureOf[d.Name] = QString::fromUtf8(d.Feature);
    }
    // An empty string means success, anything else is the error and is printed by the assertion.
    // All documents go in one call.
    ASSERT_EQ(testkit::OfficeConvertAll(sources, QStringLiteral("xls:MS Excel 97"), xls), QString());
    {
        // The block closes both files at its end, so the copy is complete before it is converted
        // to CSV.
        QFile in(xls + QStringLiteral("/cyrillic.xls"));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QFile out(xls + QStringLiteral("/capitals.xls"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        const QByteArray patched = CapitaliseStream(in.readAll());
        // If the name had not been found, the copy would equal cyrillic.xls and this feature would
        // pass without being tested.
        ASSERT_TRUE(patched.contains(QByteArray("W\0O\0R\0K\0", 8)));
        out.write(patched);
        featureOf[QStringLiteral("capitals")] = QStringLiteral("stream named WORKBOOK");
    }
    // Each first item is a file of the data folder without its extension, each second one its line
    // in the table.
    const std::pair<const char*, const char*> handMade[] = {
        {"biff8-continue", "hand-made BIFF8: CONTINUE, mini stream, chart sheet"},
        {"biff5-cp1251", "hand-made BIFF5, code page 1251"},
        {"biff5-cp932", "hand-made BIFF5, code page 932"},
        {"biff2", "hand-made BIFF2"},
        {"biff3", "hand-made BIFF3"},
        {"biff4", "hand-made BIFF4"},
        {"price", "price list (LibreOffice, in the repo)"},
    };
    for (const auto& [name, feature] : handMade) {
        // QFile::copy does not overwrite, so a name already used by one of the documents above
        // would fail here.
        ASSERT_TRUE(QFile::copy(Data + QLatin1String(name) + QStringLiteral(".xls"), xls + u'/' + QLatin1String(name) + QStringLiteral(".xls")));
        featureOf[QLatin1String(name)] = QString::fromUtf8(feature);
    }
    QStringList books;
    for (const auto& [name, feature] : featureOf)
        books << xls + u'/' + name + QStringLiteral(".xls");
    // LibreOffice reads the same .xls files as our reader, not the .fods sources, so whatever the
    // conversion to .xls changes does not count as a difference.
    ASSERT_EQ(testkit::OfficeConvertAll(books, testkit::OfficeCsvFilter, csv), QString());

    std::map<QString, TTally> tally;
    TTally total;
    // Counts differences over all workbooks together, not for each one.
    int shown = 0;
    for (const auto& [name, feature] : featureOf) {
        TTally& t = tally[feature];
        ++t.Files;
        TExcelWorkbook book;
        try {
            book.Open(xls + u'/' + name + QStringLiteral(".xls"));
        } catch (const std::exception& e) {
            ADD_FAILURE() << name.toStdString() << ": " << e.what();
            // The failure is already recorded; going on lets the other workbooks be compared in
            // the same run.
            continue;
        }
        ++t.Read;
        // The files are named by workbook, dash and sheet. A base name must therefore not be the
        // start of another one followed by a dash: a workbook "biff5" would also match the files
        // of "biff5-cp1251".
        const QStringList theirs = QDir(csv).entryList({name + QStringLiteral("-*.csv")}, QDir::Files);
        EXPECT_EQ(book.SheetCount(), theirs.size()) << name.toStdString();
        for (int s = 0; s < book.SheetCount(); ++s) {
            // A workbook of one sheet without a name of its own (BIFF2) is written under the file's name.
            QString csvFile = csv + u'/' + name + u'-' + book.SheetNames()[s] + QStringLiteral(".csv");
            if (!QFileInfo::exists(csvFile) && book.SheetCount() == 1 && theirs.size() == 1)
                csvFile = csv + u'/' + theirs.first();
            EXPECT_TRUE(QFileInfo::exists(csvFile)) << csvFile.toStdString();
            const std::vector<QStringList> rows = testkit::ReadCsvFile(csvFile);
            const TExcelSheet& sheet = book.Sheet(s);
            // The area compared is the larger of both readings in each direction, so cells that
            // only one side has are found as differences instead of being cut off.
            int width = sheet.ColCount();
            for (const QStringList& r : rows)
                width = std::max(width, int(r.size()));
            const int height = std::max(sheet.RowCount(), int(rows.size()));
            for (int r = 0; r < height; ++r) {
                for (int c = 0; c < width; ++c) {
                    // Rows of the CSV may differ in length; value(c) gives an empty string past
                    // the end of one.
                    const QString expected = r < int(rows.size()) ? rows[size_t(r)].value(c) : QString();
                    const TExcelSheet::TCell* cell = sheet.Cell(r, c);
                    // Places empty on both sides are not counted, otherwise blank areas would
                    // swell the number of equal cells.
                    if (expected.isEmpty() && sheet.IsEmpty(cell))
                        continue;
                    QString ours;
                    const bool same = SameCell(sheet, cell, expected, ours);
                    ++t.Cells;
                    t.Equal += same;
                    // shown grows only on a difference, because && stops before it for equal
                    // cells. After 40 messages the rest stay silent, but they still fail the test
                    // through the totals below.
                    if (!same && shown++ < 40)
                        ADD_FAILURE() << name.toStdString() << " [" << book.SheetNames()[s].toStdString() << "] R" << r + 1
                                      << "C" << c + 1 << ": ours '" << ours.left(80).toStdString() << "' ("
                                      << sheet.FormatCode(cell).toStdString() << "), LibreOffice '"
                                      << expected.left(80).toStdString() << "'";
                }
            }
        }
    }
    std::printf("\n%-52s %6s %6s %8s %8s\n", "feature", "files", "read", "cells", "equal");
    for (const auto& [feature, t] : tally) {
        std::printf("%-52s %6d %6d %8lld %8lld\n", feature.toUtf8().constData(), t.Files, t.Read, t.Cells, t.Equal);
        total.Files += t.Files;
        total.Read += t.Read;
        total.Cells += t.Cells;
        total.Equal += t.Equal;
    }
    std::printf("%-52s %6d %6d %8lld %8lld\n\n", "total", total.Files, total.Read, total.Cells, total.Equal);
    std::fflush(stdout);
    // Fails when any workbook was not opened, even if all the cells that were read agree.
    EXPECT_EQ(total.Read, total.Files);
    // Carries the differences beyond the 40 that were printed.
    EXPECT_EQ(total.Equal, total.Cells);
}

// A workbook that our reader refuses goes to LibreOffice, and is read from its conversion; where
// LibreOffice is not installed, the refusal says what to install.
TEST(XlsCorpus, WhatTheReaderRefusesLibreOfficeReads)
{
    // Here the fallback setting is not switched off as in the test above: the second half needs it
    // on to reach LibreOffice.
    QTemporaryDir dir;
    const QString refuser = dir.filePath(QStringLiteral("refuser"));
    QFile f(refuser);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A script in the place of the reader program. Its answer leads to the refusal "protected by a
    // password" expected below, although price.xls itself opens normally in the test above. The
    // doubled backslashes leave the octal codes to the shell's printf, so the script holds no zero
    // bytes, at which f.write would stop.
    f.write("#!/bin/sh\nprintf 'E\\001\\000\\000\\000\\003'\n");
    f.close();
    // The script must be executable and, as Linux does not run a file still open for writing,
    // closed by now.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Stays set to the end of the test, so every Open below meets the same refusal first. The path
    // is absolute, which lets the script be found even with the PATH changed next.
    const TScopedEnv reader("OST_XLS_READER", QFile::encodeName(refuser));
    const QString file = Data + QStringLiteral("price.xls");
    {
        // An empty search path makes LibreOffice look not installed even where it is. It holds for
        // this block only, because the check after it needs the real one.
        const TScopedEnv path("PATH", QByteArray("/nonexistent"));
        TExcelWorkbook book;
        try {
            book.Open(file);
            // Reached only when Open succeeds, which would mean that the refusal was ignored or
            // LibreOffice was found after all.
            ADD_FAILURE() << "read without LibreOffice";
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Файл '%1' повреждён или не является книгой Excel: книга защищена паролем.\n"
                                                  "Такие книги читает LibreOffice, но он не установлен (пакет libreoffice-calc)")
                                       .arg(file));
        }
    }
    // The half above needs no LibreOffice and has already run; only the rest is skipped.
    if (testkit::OfficeProgram().isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed: its conversion of a refused workbook is not tried";
    // A compound file of nothing: LibreOffice refuses it too (rather than open it as an empty text).
    const QString nothing = dir.filePath(QStringLiteral("nothing.xls"));
    QFile n(nothing);
    ASSERT_TRUE(n.open(QIODevice::WriteOnly));
    // The signature of a compound file and 600 zero bytes: enough to be recognised by its start,
    // with nothing to read behind it.
    n.write(QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(600, '\0'));
    n.close();
    try {
        TExcelWorkbook none;
        none.Open(nothing);
        ADD_FAILURE() << "a compound file of nothing read";
    } catch (const Exception& e) {
        // Only a part is looked for, the one saying that LibreOffice could not read the file
        // either; it proves that the fallback was tried.
        EXPECT_TRUE(e.message().contains(QStringLiteral("LibreOffice тоже не прочитал её"))) << e.message().toStdString();
    }
    TExcelWorkbook book;
    // Refused by the script again, but now LibreOffice is found, so what follows comes from its
    // conversion.
    book.Open(file);
    // Stops the test here if the sheets did not all come through, since the checks below take the
    // first one.
    ASSERT_EQ(book.SheetCount(), 3);
    const TExcelSheet& s = book.Sheet(0);
    EXPECT_EQ(s.ValueText(0, 0), QStringLiteral("Прайс-лист ООО «Здоровье»"));
    EXPECT_EQ(s.ValueText(2, 1), QStringLiteral("Аспирин 500 мг табл. №10"));
    // A QVariant of a double: the price must survive the conversion as a number, not as the text
    // "12.5".
    EXPECT_EQ(s.Value(2, 2), QVariant(12.5));
}

} // namespace xls_corpus_test
