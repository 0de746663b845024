/*
 * Checks FR3 templates from their bytes to the printed page: reading and writing, refusal of bad
 * files, text encodings, the translation of expressions, and a grouped report rendered to PDF. The
 * first two tests and the last share groupedTemplate, so a change to it touches their expected
 * values. Refusals are compared by the beginning of the message, and the PDF is judged by the text
 * read back from it. The reports use datasets built in memory and files in a temporary directory.
 */
#include "platform/report/FR3Template.h"

#include "core/Exception.h"
#include "core/kmStringUtilsCodePage.h"
#include "platform/report/FrxReport.h"
#include "platform/report/QRPages.h"
#include "platform/report/tests/ReportTestSupport.h"

#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Gives the message of a refused template, or an empty string when it was read. An empty string
// begins with none of the expected texts, so a bad file that gets accepted fails its case.
QString readError(const QByteArray& Data)
{
    try {
        ReadFR3(Data);
    } catch (const Exception& e) {
        return ExceptionMessage(e);
    }
    return QString();
}

// The order of the objects matters: the first test takes the group header as the page's child 1.
// The "[[" in the page header is text that must not be taken for an expression, and Head is the
// variable that the rendering test replaces.
const QByteArray groupedTemplate = QByteArrayLiteral(R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport>
 <Variables><Variable Name="Head" Value="'Прайс'"/></Variables>
 <Page Class="TfrxReportPage" Name="P" PaperWidth="210" PaperHeight="297">
  <Object Class="TfrxPageHeader" Name="H" Height="24"><Object Class="TfrxMemoView" Name="T" Width="400" Height="20" Text="[Head] [[не выражение"/></Object>
  <Object Class="TfrxGroupHeader" Name="G" Height="20" Condition="frDS.GRP"><Object Class="TfrxMemoView" Name="GN" Width="300" Height="18" Text="== [frDS.&quot;GRP&quot;] =="/></Object>
  <Object Class="TfrxMasterData" Name="M" Height="20" DataSet="frDS"><Object Class="TfrxMemoView" Name="N" Width="300" Height="18" Text="[frDS.NAME]: [frDS.PRICE * 2]"/></Object>
  <Object Class="TfrxGroupFooter" Name="F" Height="20"><Object Class="TfrxMemoView" Name="S" Width="300" Height="18" Text="Сумма группы [SUM(frDS.PRICE)]"/></Object>
 </Page>
</TfrxReport>)");

} // namespace

TEST(FR3Template, WrittenPlainAndPackedReadsBack)
{
    const TfrxObjectDef root = ReadFR3(groupedTemplate);
    // The two children are Variables and Page.
    EXPECT_EQ(root.Children.size(), 2);
    // Found by its Class attribute, while Tag keeps the element's own name, Page. ASSERT stops the
    // test here, because the pointer is used next.
    const TfrxObjectDef* page = root.Child(QStringLiteral("TfrxReportPage"));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->Tag, QStringLiteral("Page"));
    // Asked for in lower case although the template writes "Condition": names of properties match
    // in either case.
    EXPECT_EQ(page->Children.at(1).Prop(QStringLiteral("condition")), QStringLiteral("frDS.GRP"));
    EXPECT_DOUBLE_EQ(page->FloatProp(QStringLiteral("PaperWidth")), 210);
    // Text beside child objects is no text; a leaf keeps its own, blanks and all.
    const TfrxObjectDef mixed = ReadFR3(QByteArrayLiteral(
        "<TfrxReport><Page Class=\"P\">\n stray/&gt; <Object Class=\"M\"/>\n </Page><SQL>  select 1\n</SQL></TfrxReport>"));
    // The stray text of this Page stands beside an Object, so it is dropped, while the blanks and
    // the line break inside SQL stay.
    EXPECT_EQ(mixed.Children.at(0).Text, QString());
    EXPECT_EQ(mixed.Child(QStringLiteral("SQL"))->Text, QStringLiteral("  select 1\n"));
    // Compared as written bytes: what is written must read back to something that writes the same.
    EXPECT_EQ(WriteFR3(ReadFR3(WriteFR3(mixed))), WriteFR3(mixed));
    // ReadFR3 is not told whether the data is packed and has to find out itself. Both forms are
    // held against the plain output.
    for (bool packed : {false, true}) {
        const QByteArray data = WriteFR3(root, packed);
        EXPECT_EQ(FR3IsCompressed(data), packed);
        EXPECT_EQ(WriteFR3(ReadFR3(data)), WriteFR3(root));
    }
}

TEST(FR3Template, ForeignDamagedAndEncryptedFilesAreRefused)
{
    const QByteArray packed = FR3GZip(groupedTemplate);
    QByteArray deep;
    // Five levels more than FR3MaxDepth, and none is closed. The expected message names the depth,
    // so the limit must be noticed before the missing end tags are.
    for (int i = 0; i < FR3MaxDepth + 5; ++i)
        deep += "<a>";
    // Starts holds only the beginning of the message, which may go on with details.
    const struct
    {
        QByteArray Data;
        QString Starts;
    } cases[] = {
        {QByteArray(), QStringLiteral("Файл не является шаблоном отчета FR3")},
        {QByteArrayLiteral("object frxReport: TfrxReport"), QStringLiteral("Файл не является шаблоном отчета FR3")},
        {QByteArrayLiteral("<Other/>"), QStringLiteral("Файл не является шаблоном отчета FR3")},
        {QByteArrayLiteral("<TfrxReport><Page>"), QStringLiteral("Шаблон отчета FR3 поврежден")},
        // XML that breaks off before its report is damaged, not foreign.
        {QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE"), QStringLiteral("Шаблон отчета FR3 поврежден")},
        {QByteArrayLiteral("<TfrxReport Version=\"3.21\" ScriptText.Text=\"begin \xEA\xEE\xED"),
         QStringLiteral("Шаблон отчета FR3 поврежден")},
        {"<TfrxReport>" + deep, QStringLiteral("Шаблон отчета FR3 поврежден: слишком глубокая вложенность")},
        {packed.left(packed.size() / 2), QStringLiteral("Шаблон отчета FR3 поврежден: сжатые данные обрезаны")},
        {QByteArrayLiteral("\x1f\x8b\x08garbage-garbage"), QStringLiteral("Шаблон отчета FR3 поврежден")},
        {QByteArrayLiteral("<TfrxReport Encrypted=\"1\"/>"), QStringLiteral("Шаблон отчета зашифрован")},
        {FR3GZip("<TfrxReport><Encrypted>AAEC</Encrypted></TfrxReport>"), QStringLiteral("Шаблон отчета зашифрован")},
    };
    // A failing case shows its first 40 bytes and the message that came instead.
    for (const auto& c : cases)
        EXPECT_TRUE(readError(c.Data).startsWith(c.Starts)) << c.Data.left(40).toStdString() << " -> "
                                                            << readError(c.Data).toStdString();
    // A bomb stops at the limit.
    EXPECT_THROW(FR3GUnzip(FR3GZip(QByteArray(4096, 'x')), 1000), Exception);

    // A report keeps nothing of a refused template.
    TfrxReport report;
    // A good template goes in first, so that there are pages to lose; on a fresh report the last
    // check would prove nothing.
    report.LoadFromBytes(groupedTemplate);
    EXPECT_THROW(report.LoadFromBytes(QByteArrayLiteral("<TfrxReport Encrypted=\"1\"/>")), Exception);
    // The pages of the earlier, valid template must be gone too, not only those of the refused
    // one.
    EXPECT_TRUE(report.ReportPages().isEmpty());
}

// Templates that declare UTF-8 and hold the ANSI code page's bytes (as older versions wrote them),
// or declare the code page, or come as UTF-16, read alike.
TEST(FR3Template, TemplatesInTheirEncodings)
{
    // These characters all exist in code page 1251, but their bytes there are not valid UTF-8:
    // "Сч" gives D1 F7, and F7 cannot follow D1. So the text cannot be read as its declaration
    // says.
    const QString name = QStringLiteral("Счёт «Ромашки» №1");
    // The classes stand as element names here, not in a Class attribute as in groupedTemplate. The
    // same lookup by class has to find them.
    const QString xml = QStringLiteral("<TfrxReport><TfrxReportPage Name=\"P\"><TfrxMemoView Name=\"M\" Text=\"%1\"/>"
                                       "</TfrxReportPage></TfrxReport>")
                            .arg(name);
    const QByteArray utf8Declared = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n");
    // Writes the byte order mark with its first output only, so it serves a single case. Its
    // encode gives a deferred result, which the QByteArray in the list turns into bytes.
    QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    const QList<QPair<const char*, QByteArray>> cases{
        {"UTF-8", utf8Declared + xml.toUtf8()},
        {"1251 under UTF-8", utf8Declared + StringToAnsi(xml)},
        {"1251 without a declaration", StringToAnsi(xml)},
        {"1251 declared", QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?>") + StringToAnsi(xml)},
        {"UTF-16", QByteArray(utf16.encode(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-16\"?>") + xml))},
        {"packed 1251", FR3GZip(utf8Declared + StringToAnsi(xml))},
    };
    // The label in what tells which encoding failed. A missing page ends the whole test, as the
    // pointer is used next.
    for (const auto& [what, data] : cases) {
        const TfrxObjectDef root = ReadFR3(data);
        const TfrxObjectDef* page = root.Child(QStringLiteral("TfrxReportPage"));
        ASSERT_TRUE(page) << what;
        // value(0) gives an empty object when the page has no child, so the comparison fails
        // instead of reading out of range.
        EXPECT_EQ(page->Children.value(0).Prop(QStringLiteral("Text")), name) << what;
    }
}

TEST(FR3Template, LinkNamesInExpressionsBecomeDatasetNames)
{
    // The first link's name is, but for case, the beginning of the second's. A match must
    // therefore cover the whole name, or frds_Stores.K would be taken for a field of GOODS.
    const QList<QPair<QString, QString>> links{{QStringLiteral("frDS"), QStringLiteral("GOODS")},
                                               {QStringLiteral("frds_Stores"), QStringLiteral("STORES")}};
    // Each pair is an expression and its expected translation. Quotes around a field go when it is
    // a plain name, as NAME, and stay when it holds blanks or a hyphen. Text in apostrophes is
    // left alone, and a doubled apostrophe does not end it. A link's name changes only before a
    // dot and not inside a longer name such as myfrDS. Names that are no link, as Other, lose only
    // their angle brackets.
    const QList<std::pair<QString, QString>> cases{
        {QStringLiteral("frDS.NAME"), QStringLiteral("GOODS.NAME")},
        {QStringLiteral("frds.\"NAME\" + 'frDS.X'"), QStringLiteral("GOODS.NAME + 'frDS.X'")},
        {QStringLiteral("SUM(frDS.PRICE)*frds_Stores.K"), QStringLiteral("SUM(GOODS.PRICE)*STORES.K")},
        {QStringLiteral("myfrDS.NAME + frDS"), QStringLiteral("myfrDS.NAME + frDS")},
        {QStringLiteral("'O''frDS.A' + frDS.B"), QStringLiteral("'O''frDS.A' + GOODS.B")},
        // The designer's "<...>": a link's field anywhere in an expression, a value of the run, a
        // variable; a "<" that compares stays.
        {QStringLiteral("<frDS.\"PRICE\"> * <frDS.\"QTY\">"), QStringLiteral("GOODS.PRICE * GOODS.QTY")},
        {QStringLiteral("IIF(<frDS.\"Цена за шт\"> > 1, <Page#>, <Seller>)"),
         QStringLiteral("IIF(GOODS.\"Цена за шт\" > 1, Page#, Seller)")},
        {QStringLiteral("<frds_Stores.K>+<TotalPages#>"), QStringLiteral("STORES.K+TotalPages#")},
        {QStringLiteral("a<b AND c > d OR e<>f OR g<=h"), QStringLiteral("a<b AND c > d OR e<>f OR g<=h")},
        {QStringLiteral("IF(a<b, 1, 2)>0"), QStringLiteral("IF(a<b, 1, 2)>0")},
        {QStringLiteral("'<frDS.\"NAME\">' + <Other.\"X\">"), QStringLiteral("'<frDS.\"NAME\">' + Other.X")},
        {QStringLiteral("<Остатки на складе.\"Кол-во\">"), QStringLiteral("Остатки на складе.\"Кол-во\"")},
        {QStringLiteral("frDS.\"Кол-во\""), QStringLiteral("GOODS.\"Кол-во\"")},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(FrxTranslateExpression(in, links), out) << in.toStdString();
}

TEST(FR3Template, GroupsWithFooterSumsRenderToPdf)
{
    // The expected texts below show the data: goods 1 to 6 priced by their number, in groups of
    // three.
    auto goods = MakeGoods(6, 3);
    goods->setObjectName(QString());  // a nameless dataset is found under its link
    // Declared before the report, as goods is, so both outlive it; the link holds only a plain
    // pointer to the dataset.
    TfrxDataset link;
    link.UserName = QStringLiteral("frDS");
    link.DataSet = goods.get();
    TfrxReport report;
    report.LoadFromBytes(groupedTemplate);
    report.AddEnabledDataset(&link);
    // Replaces the template's own 'Прайс', and "head" finds Head in spite of the case. The value
    // is an expression, so a text needs its inner apostrophes.
    report.SetVariable(QStringLiteral("head"), QStringLiteral("'Прайс на сегодня'"));
    ASSERT_TRUE(report.PrepareReport());
    // The caller's dataset must come out of the run still without a name.
    EXPECT_TRUE(goods->objectName().isEmpty());
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("grouped.pdf"));
    ASSERT_TRUE(report.PreparedPages()->ExportToPDF(pdf));
    // The pages are joined, so an expected text may stand on any of them.
    const QString text = Simplified(PdfPages(pdf).join(u'\n'));
    // Group 1 sums 1 + 2 + 3 = 6 and group 2 sums 4 + 5 + 6 = 15, so the sum must start afresh
    // with each group. The rows print twice the price: 2 for the first good and 12 for the sixth.
    for (const QString& expected :
         {QStringLiteral("Прайс на сегодня [[не выражение"), QStringLiteral("== Группа 1 =="), QStringLiteral("Товар №1: 2"),
          QStringLiteral("Сумма группы 6"), QStringLiteral("== Группа 2 =="), QStringLiteral("Товар №6: 12"),
          QStringLiteral("Сумма группы 15")})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();

    // Printed to a PDF file in two copies; the after-print event follows.
    int printed = 0;
    // Counts calls, to show that the event comes once for the print job and not once for each
    // copy.
    report.AfterPrint = [&printed](TfrxReport*) { ++printed; };
    report.Copies = 2;
    const QString copies = dir.filePath(QStringLiteral("copies.pdf"));
    ASSERT_TRUE(report.Print(copies));
    EXPECT_EQ(printed, 1);
    // Two copies hold twice the prepared pages, whatever their number.
    EXPECT_EQ(PdfPages(copies).size(), 2 * report.PreparedPages()->Count());
}
