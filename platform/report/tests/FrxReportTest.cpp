// The FR3 report's own parts: the script's text as the engine reads it, the designer's picture
// data, pages printed in their size through the printer, and templates that could make the
// engine loop.
#include "core/ScopedValue.h"
#include "platform/report/FrxReport.h"
#include "platform/report/FrxReport_p.h"
#include "platform/report/QRPages.h"
#include "platform/report/QRPicture.h"
#include "platform/report/tests/ReportTestSupport.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The comparisons below are byte for byte, so this one encoding serves as both input and expected
// result. The buffer's own array is returned by value and therefore outlives the buffer.
QByteArray pngBytes()
{
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

// Puts one length byte before the characters: "TPngImage" becomes the byte 9 and then its nine
// letters. The length has to fit in that single byte, so this only suits short names.
QByteArray shortString(const char* Text)
{
    return QByteArray(1, char(qstrlen(Text))) + Text;
}

// A one-page template of ours around the body.
QByteArray page(const QString& PageProps, const QString& Body, const QString& ReportProps = QString())
{
    // The three-argument form of arg fills all places in one pass, so a percent sign inside a
    // script or body is not taken for another place. The texts go in as they are: the caller must
    // already have escaped them for XML.
    return QStringLiteral("<TfrxReport %1><TfrxReportPage Name=\"Page1\" %2>%3</TfrxReportPage></TfrxReport>")
        .arg(ReportProps, PageProps, Body)
        .toUtf8();
}

// Returns the size as pdfinfo words it, such as "595.276 x 841.89", in points. If the program
// fails or its wording does not match, the result is empty; splitting that gives one part instead
// of two, which the caller checks before it indexes.
QString pdfPageSize(const QString& Pdf)
{
    const QString info = QString::fromUtf8(run(QStringLiteral("pdfinfo"), {Pdf}).output);
    static const QRegularExpression size(QStringLiteral(R"(Page size:\s+([0-9.]+ x [0-9.]+) pts)"));
    return size.match(info).captured(1);
}

} // namespace

TEST(FrxReportTest, ScriptTextReadsTheDesignersReferences)
{
    // Each pair is the script as stored and as expected. A reference in angle brackets becomes a
    // Get call with the quoted name kept inside, while the comparison sign after it stays. Strings
    // and comments pass unchanged. A free-standing Set call becomes FrxSet, but "set of" and the
    // method call Obj.Set do not. Blanks are accepted within a quoted field name and not in a bare
    // one, which also keeps "a<b then if c <> d" from being read as a reference.
    const QList<std::pair<QString, QString>> cases{
        {QStringLiteral("if <frDS.\"PRICE\"> > 100 then"), QStringLiteral("if Get('frDS.\"PRICE\"') > 100 then")},
        {QStringLiteral("x := <Page#> + <Товары.\"Цена за шт\">;"), QStringLiteral("x := Get('Page#') + Get('Товары.\"Цена за шт\"');")},
        {QStringLiteral("s := '<frDS.\"X\">'; { <Page#> } // <Date>"), QStringLiteral("s := '<frDS.\"X\">'; { <Page#> } // <Date>")},
        {QStringLiteral("(* <Line#> *) Set('Total', Total + 1);"), QStringLiteral("(* <Line#> *) FrxSet('Total', Total + 1);")},
        {QStringLiteral("type T = set of Byte; Obj.Set(1); if a<b then if c <> d then"),
         QStringLiteral("type T = set of Byte; Obj.Set(1); if a<b then if c <> d then")},
        {QStringLiteral("x := <Name with blanks>;"), QStringLiteral("x := <Name with blanks>;")},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(FrxScriptText(in), out) << in.toStdString();
}

TEST(FrxReportTest, PictureDataOfTheDesigner)
{
    const QByteArray png = pngBytes();
    // The same picture with three kinds of beginning. Whatever stands before the PNG stream has to
    // be cut off exactly, since one byte too many or too few makes the comparison with the bare
    // stream fail.
    const QList<std::pair<const char*, QByteArray>> cases{
        {"class name, stream", shortString("TPngImage") + png},
        {"class name, length, stream", shortString("TdxPNGImage") + QByteArray::fromHex("10000000") + png},
        {"stream alone", png},
    };
    for (const auto& [what, data] : cases) {
        // Each layout is tried as upper-case hex and then as Base64; the function is not told
        // which of the two it receives.
        EXPECT_EQ(QRPictureFromPropData(QString::fromLatin1(data.toHex().toUpper())), png) << what;
        EXPECT_EQ(QRPictureFromPropData(QString::fromLatin1(data.toBase64())), png) << what;
    }
    // Here the hex is lower case, and the result goes on to the picture reader, which shows that
    // the extracted bytes really decode.
    EXPECT_FALSE(ReadQRPicture(QRPictureFromPropData(QString::fromLatin1(cases[0].second.toHex()))).isNull());
    QString error;
    // Data that yields no picture must give a null image together with a reason, while a property
    // of blanks alone simply counts as empty.
    EXPECT_TRUE(ReadQRPicture(QRPictureFromPropData(QStringLiteral("0954506E67496D616765")), {}, &error).isNull());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QRPictureFromPropData(QStringLiteral("  ")).isEmpty());
}

// WMF and EMF are read by the metafile reader program: a picture comes back drawn, and a reader that
// fails, crashes, answers nonsense or is missing leaves the picture out with its reason.
TEST(FrxReportTest, MetafilesThroughTheReaderProgram)
{
    // A placeable WMF of 60 by 40 pixels, its left half a blue rectangle.
    const QByteArray wmf = QByteArray::fromHex("d7cdc69a0000000000003c0028006000000000006557010009000003340000000200080000000000050000000b020000"
                                               "0000050000000c0228003c0007000000fc0200002040e0000000040000002d01000008000000fa020500000000000000"
                                               "0000040000002d010100070000001b0428001e0000000000030000000000");
    QString error;
    // The requested size matches the picture's own, so the halves keep their places. The colours
    // are sampled at one quarter and three quarters of the width, well away from the edge between
    // them.
    const QImage drawn = ReadQRPicture(wmf, QSize(60, 40), &error);
    ASSERT_FALSE(drawn.isNull()) << error.toStdString();
    const QColor left = drawn.pixelColor(drawn.width() / 4, drawn.height() / 2);
    const QColor right = drawn.pixelColor(drawn.width() * 3 / 4, drawn.height() / 2);
    EXPECT_TRUE(left.blue() > 200 && left.red() < 80) << left.name().toStdString();
    // The right half is never drawn on by the metafile, so it has to stay transparent and not turn
    // into a white background.
    EXPECT_EQ(right.alpha(), 0);
    // The image may hold more pixels than asked for; divided by its device pixel ratio, its width
    // must still come to 60, give or take one.
    EXPECT_NEAR(drawn.width() / drawn.devicePixelRatio(), 60, 1);

    QTemporaryDir dir;
    const struct
    {
        const char* what;
        const char* script;
        const char* why;
    } cases[] = {
        {"refuses", "cat >/dev/null; echo no >&2; exit 1", "рисунок WMF не читается"},
        {"crashes", "cat >/dev/null; kill -SEGV $$", "рисунок WMF не читается: программа чтения завершилась аварийно"},
        {"answers without a size", "cat >/dev/null; printf '<svg/>'", "рисунок WMF не читается"},
        {"answers no SVG", "cat >/dev/null; printf '60 40\\nnonsense'", "рисунок не читается"},
    };
    for (const auto& c : cases) {
        const QString script = dir.filePath(QString::fromLatin1(c.what).replace(u' ', u'_'));
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("#!/bin/sh\n") + c.script + "\n");
        // Closing writes out the buffered text, and it has to come before the run: Linux refuses
        // to execute a file that is still open for writing.
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const TScopedEnv reader("OST_METAFILE_READER", QFile::encodeName(script));
        // Cleared on every pass, so that a message left by an earlier case cannot pass for this
        // one's.
        error.clear();
        EXPECT_TRUE(ReadQRPicture(wmf, {}, &error).isNull()) << c.what;
        EXPECT_EQ(error, QString::fromUtf8(c.why)) << c.what;
    }
    // This path was never created in the directory, so the program cannot start at all. That has
    // its own message, of which only the beginning is compared.
    const TScopedEnv reader("OST_METAFILE_READER", QFile::encodeName(dir.filePath(QStringLiteral("none"))));
    EXPECT_TRUE(ReadQRPicture(wmf, {}, &error).isNull());
    EXPECT_TRUE(error.startsWith(QStringLiteral("рисунок WMF не читается: не запускается программа чтения"))) << error.toStdString();
}

// Through the printer (a PDF file) as through the export: a page keeps the size the template
// stores, landscape and labels wider than high included.
TEST(FrxReportTest, PagesPrintInTheirSizeAndOrientation)
{
    // The template gives millimetres and the PDF points, at 72 to 25.4 mm: 297 mm is 841.89 and
    // 210 mm is 595.276. The second case stores an upright size marked landscape and must come out
    // turned. The labels name no orientation and must not be turned although they are wider than
    // high. "252,7" has a decimal comma and gives 716.315 points.
    const QList<std::pair<QString, QString>> cases{
        {QStringLiteral("PaperWidth=\"297\" PaperHeight=\"210\" Orientation=\"poLandscape\""), QStringLiteral("841.89 x 595.276")},
        {QStringLiteral("PaperWidth=\"210\" PaperHeight=\"297\" Orientation=\"poLandscape\""), QStringLiteral("841.89 x 595.276")},
        {QStringLiteral("PaperWidth=\"210\" PaperHeight=\"297\" Orientation=\"poPortrait\""), QStringLiteral("595.276 x 841.89")},
        {QStringLiteral("PaperWidth=\"32\" PaperHeight=\"22\" LeftMargin=\"1\" RightMargin=\"1\" TopMargin=\"1\" BottomMargin=\"1\""),
         QStringLiteral("90.709 x 62.362")},
        {QStringLiteral("PaperWidth=\"252,7\" PaperHeight=\"42,3\" LeftMargin=\"2\" RightMargin=\"2\" TopMargin=\"2\" BottomMargin=\"2\""),
         QStringLiteral("716.315 x 119.906")},
    };
    QTemporaryDir dir;
    for (const auto& [props, size] : cases) {
        TfrxReport report;
        report.LoadFromBytes(page(props, QStringLiteral("<TfrxReportTitle Name=\"T\" Height=\"20\"><TfrxMemoView Name=\"M\" "
                                                         "Width=\"60\" Height=\"18\" Text=\"Размер\"/></TfrxReportTitle>")));
        ASSERT_TRUE(report.PrepareReport()) << props.toStdString();
        // Both ways of output start from the same prepared pages, so a difference between the two
        // files comes from the output and not from the layout.
        const QString printed = dir.filePath(QStringLiteral("printed.pdf")), exported = dir.filePath(QStringLiteral("exported.pdf"));
        ASSERT_TRUE(report.Print(printed));
        ASSERT_TRUE(report.PreparedPages()->ExportToPDF(exported));
        const QStringList wanted = size.split(QStringLiteral(" x "));
        for (const QString& pdf : {printed, exported}) {
            const QStringList got = pdfPageSize(pdf).split(QStringLiteral(" x "));
            ASSERT_EQ(got.size(), 2) << pdf.toStdString();
            // One point is about a third of a millimetre, enough to absorb rounding but far too
            // little to hide swapped sides.
            EXPECT_NEAR(got[0].toDouble(), wanted[0].toDouble(), 1) << props.toStdString() << " " << pdf.toStdString();
            EXPECT_NEAR(got[1].toDouble(), wanted[1].toDouble(), 1) << props.toStdString() << " " << pdf.toStdString();
        }
    }
}

// A script that shows a band taking no room in a loop over the free space, and sub-reports that
// print their own page, end; what could not print is named.
TEST(FrxReportTest, TemplatesThatWouldLoopEnd)
{
    // The script sits in an XML attribute, where plain line breaks would be read as blanks, so
    // they are written as character references. Empty1 has height 0: showing it never lowers
    // FreeSpace, and the loop could not end by itself.
    const QString script = QStringLiteral("procedure T1OnBeforePrint(Sender: TfrxComponent);&#13;&#10;begin&#13;&#10;"
                                          "  while Engine.FreeSpace &gt; 0 do Engine.ShowBand(Empty1);&#13;&#10;end;&#13;&#10;"
                                          "begin&#13;&#10;end.");
    TfrxReport report;
    report.LoadFromBytes(page(QString(),
                              QStringLiteral("<TfrxReportTitle Name=\"T1\" Height=\"20\" OnBeforePrint=\"T1OnBeforePrint\"/>"
                                             "<TfrxChild Name=\"Empty1\" Height=\"0\"/>"),
                              QStringLiteral("ScriptLanguage=\"PascalScript\" ScriptText.Text=\"%1\"").arg(script)));
    // Stopping the script does not fail the report: preparation still succeeds, and the stopped
    // call is listed once under the handler's name.
    EXPECT_TRUE(report.PrepareReport());
    ASSERT_EQ(report.NotPrinted().size(), 1);
    EXPECT_TRUE(report.NotPrinted()[0].startsWith(QStringLiteral("T1OnBeforePrint (скрипт): ShowBand: полоса Empty1 не занимает места")))
        << report.NotPrinted()[0].toStdString();

    TfrxReport nested;
    // S1 on the first page prints Page2, and Page2 holds S2, which points back to Page2.
    nested.LoadFromBytes(QByteArrayLiteral(
        R"(<TfrxReport><TfrxReportPage Name="Page1"><TfrxReportTitle Name="T" Height="20"><TfrxSubreport Name="S1" Page="Page2"/></TfrxReportTitle></TfrxReportPage>
<TfrxReportPage Name="Page2"><TfrxReportTitle Name="T2" Height="20"><TfrxMemoView Name="M" Width="100" Height="18" Text="Вложенный"/><TfrxSubreport Name="S2" Page="Page2"/></TfrxReportTitle></TfrxReportPage></TfrxReport>)"));
    EXPECT_TRUE(nested.PrepareReport());
    // Page2 is used by sub-reports, so it does not count as a report page of its own; otherwise it
    // would print once more after Page1.
    EXPECT_EQ(nested.ReportPages().size(), 1);
    EXPECT_EQ(nested.NotPrinted(), QStringList{QStringLiteral("S2 (TfrxSubreport): нет страницы «Page2»")});
    // The page within itself four levels deep.
    ASSERT_EQ(nested.PreparedPages()->Count(), 1);
    int shown = 0;
    for (const TQRPageItem& item : nested.PreparedPages()->Page(0).Items)
        shown += item.Text == u"Вложенный";
    // S1 brings the first copy and S2 three more, each inside the one before. The next S2 is
    // refused, which is the single message expected above.
    EXPECT_EQ(shown, 4);

    // A template without a report page prints nothing and says so.
    TfrxReport empty;
    empty.LoadFromBytes(QByteArrayLiteral("<TfrxReport><TfrxDataPage Name=\"Data\"/></TfrxReport>"));
    EXPECT_TRUE(empty.PrepareReport());
    EXPECT_EQ(empty.NotPrinted(), QStringList{QStringLiteral("Шаблон: в шаблоне нет страниц отчета")});
}

// The template's script changes its objects as they print: text, visibility, font, frame,
// alignment; Set and Get reach the report's variables, Report.Variables too.
TEST(FrxReportTest, ScriptChangesObjectsAsTheyPrint)
{
    // Escaping must come before the line breaks are replaced, or the ampersands of the inserted
    // references would be escaped too. The else branch is needed because changes to an object last
    // from one record to the next: without it the third row would stay bold and framed. Total
    // grows only in the final pass, so a report prepared in two passes would not count its rows
    // twice.
    const QString script = QStringLiteral(R"(procedure MasterData1OnBeforePrint(Sender: TfrxComponent);
begin
  Memo1.Text := 'Кол-во ' + IntToStr(<frDS."QTY">);
  Memo2.Visible := <frDS."QTY"> > 1;
  if <Line#> = 2 then
  begin
    Memo1.Font.Style := [fsBold];
    Memo1.Frame.Typ := [ftLeft, ftBottom];
    Memo1.HAlign := haRight;
  end
  else
  begin
    Memo1.Font.Style := [];
    Memo1.Frame.Typ := [];
    Memo1.HAlign := haLeft;
  end;
  if Engine.FinalPass then
    Set('Total', Get('Total') + <frDS."QTY">);
end;

begin
  Report.Variables['Total'] := 0;
end.)")
                               .toHtmlEscaped()
                               .replace(u'\n', QStringLiteral("&#13;&#10;"));
    TClientDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("QTY"), ftInteger);
    ds.CreateDataSet();
    for (int q : {1, 2, 3})
        ds.AppendRecord({q});
    ds.First();
    // The user name is what ties the data to the template: both DataSetName and the reference in
    // the script say frDS. The data set and the link are declared before the report, so they are
    // destroyed after it.
    TfrxDataset link;
    link.UserName = QStringLiteral("frDS");
    link.DataSet = &ds;
    TfrxReport report;
    report.LoadFromBytes(page(QString(),
                              QStringLiteral("<TfrxMasterData Name=\"MasterData1\" Height=\"20\" DataSetName=\"frDS\" "
                                             "OnBeforePrint=\"MasterData1OnBeforePrint\">"
                                             "<TfrxMemoView Name=\"Memo1\" Width=\"100\" Height=\"18\" Text=\"шаблон\"/>"
                                             "<TfrxMemoView Name=\"Memo2\" Left=\"120\" Width=\"100\" Height=\"18\" Text=\"больше одного\"/>"
                                             "</TfrxMasterData><TfrxReportSummary Name=\"S\" Height=\"20\">"
                                             "<TfrxMemoView Name=\"Memo3\" Width=\"200\" Height=\"40\" "
                                             "Text=\"Всего [Total]&#13;&#10;Сумма [SUM(&lt;frDS.&quot;QTY&quot;&gt;)]\"/></TfrxReportSummary>"),
                              QStringLiteral("ScriptLanguage=\"PascalScript\" ScriptText.Text=\"%1\"").arg(script)));
    report.AddEnabledDataset(&link);
    ASSERT_TRUE(report.PrepareReport());
    EXPECT_TRUE(report.NotPrinted().isEmpty()) << report.NotPrinted().join(u'\n').toStdString();
    QStringList texts;
    // These point into the prepared page, so the report must not be prepared again while they are
    // in use.
    QList<const TQRPageItem*> counts;
    int lines = 0;
    for (const TQRPageItem& item : report.PreparedPages()->Page(0).Items) {
        if (item.ItemKind == TQRPageItem::TextKind)
            texts << item.Text;
        if (item.ItemKind == TQRPageItem::TextKind && item.Text.startsWith(QStringLiteral("Кол-во")))
            counts << &item;
        lines += item.ItemKind == TQRPageItem::LineKind;
    }
    // The first row lacks the second memo, as 1 > 1 is false. The total kept by the script and the
    // SUM of the engine both give 1 + 2 + 3 = 6, and the template's own text of Memo1 does not
    // appear.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Кол-во 1"), QStringLiteral("Кол-во 2"), QStringLiteral("больше одного"),
                                  QStringLiteral("Кол-во 3"), QStringLiteral("больше одного"), QStringLiteral("Всего 6\r\nСумма 6")}));
    ASSERT_EQ(counts.size(), 3);
    EXPECT_FALSE(counts[0]->Font.bold());
    EXPECT_TRUE(counts[1]->Font.bold());
    EXPECT_TRUE(counts[1]->Flags & Qt::AlignRight);
    EXPECT_FALSE(counts[2]->Font.bold());
    // The left and bottom sides of the second row's frame; the first and third rows have theirs
    // cleared.
    EXPECT_EQ(lines, 2);
}
