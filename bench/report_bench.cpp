// A grouped list report of 10,000 rows (a group header every 50 rows, group sums, a total, page
// numbers) prepared and written to PDF by our report engine, against LibreOffice (headless)
// converting a CSV of the same rows to PDF, timed net of its start-up (bench/OfficeBench.h). Prints
// both times, the pages and the ratio ours/LibreOffice, line by line as they are measured.
//
// Usage: report_bench [rows]   (QT_QPA_PLATFORM=offscreen)
#include "bench/BenchSupport.h"
#include "bench/OfficeBench.h"
#include "core/SysUtils.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/report/QuickRep.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

// Fills a local dataset and a CSV with the same rows, lays out a grouped report over the dataset,
// and times its way to PDF against LibreOffice converting the CSV. The helpers here create each
// report part under its parent and set its bounds; main then links bands, expressions and dataset
// before preparing the pages. Our figures are printed first, so they remain available when
// LibreOffice is absent. All files go into one temporary directory.
template <class T>
T* Add(QObject* Parent, int Left, int Top, int Width, int Height)
{
    auto* c = new T(Parent);
    c->SetBounds(Left, Top, Width, Height);
    return c;
}

// Left and width are passed as 0, so a caller gives only the vertical position and the height.
// Labels and fields are then added with the returned band as parent.
TQRBand* AddBand(TQuickRep* Report, TQRBandType Type, int Top, int Height)
{
    auto* b = Add<TQRBand>(Report, 0, Top, 0, Height);
    b->BandType = Type;
    return b;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    unbufferedOutput();
    printLoad("at the start");
    const int rows = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 10000;
    FormatSettings = TFormatSettings::Russian();
    QTemporaryDir dir;

    // Declared before the report, which keeps a plain pointer to it, so the dataset is destroyed
    // after the report.
    TClientDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("GRP"), ftString, 40);
    ds.FieldDefs().Add(QStringLiteral("CODE"), ftInteger);
    ds.FieldDefs().Add(QStringLiteral("NAME"), ftString, 60);
    ds.FieldDefs().Add(QStringLiteral("QTY"), ftInteger);
    ds.FieldDefs().Add(QStringLiteral("PRICE"), ftFloat);
    // The fields must be defined before this call, and AppendRecord below passes its values in the
    // order of the definitions.
    ds.CreateDataSet();
    QFile csv(dir.filePath(QStringLiteral("rows.csv")));
    csv.open(QIODevice::WriteOnly);
    // QTextStream writes numbers in the C locale by default, so prices get a decimal point
    // whatever FormatSettings says. A decimal comma would split the column.
    QTextStream out(&csv);
    out << "GRP,CODE,NAME,QTY,PRICE\n";
    for (int i = 0; i < rows; ++i) {
        // Integer division keeps the rows of a group together: rows 0 to 49 are group 1 and row 50
        // starts group 2. For row 50 the price is 10 + (1850 % 1000) / 10.0 = 95 and the quantity
        // is 50 % 17 + 1 = 17.
        const QString group = QStringLiteral("Группа %1").arg(i / 50 + 1);
        const QString name = QStringLiteral("Товар аптечный №%1").arg(i + 1);
        const double price = 10 + (i * 37 % 1000) / 10.0;
        ds.AppendRecord({group, i + 1, name, i % 17 + 1, price});
        out << group << ',' << i + 1 << ',' << name << ',' << i % 17 + 1 << ',' << price << '\n';
    }
    // Empties the stream's own buffer into the file before it is closed; LibreOffice reads this
    // file later.
    out.flush();
    csv.close();

    TQuickRep rep;
    rep.DataSet = &ds;
    auto* title = AddBand(&rep, rbTitle, 0, 30);
    Add<TQRLabel>(title, 0, 4, 300, 20)->Caption = QStringLiteral("Остатки товаров");
    auto* group = Add<TQRGroup>(&rep, 0, 40, 0, 20);
    group->Expression = QStringLiteral("GRP");
    Add<TQRDBText>(group, 0, 2, 200, 17)->DataField = QStringLiteral("GRP");
    auto* detail = AddBand(&rep, rbDetail, 70, 17);
    const QStringList fields = {QStringLiteral("CODE"), QStringLiteral("NAME"), QStringLiteral("QTY"), QStringLiteral("PRICE")};
    // These arrays run parallel to fields, so a new column needs an entry in all three. Each
    // column ends before the next begins: 70 + 340 = 410, and the quantity starts at 420.
    const int lefts[] = {0, 70, 420, 500}, widths[] = {65, 340, 70, 100};
    for (int i = 0; i < fields.size(); ++i)
        Add<TQRDBText>(detail, lefts[i], 0, widths[i], 17)->DataField = fields[i];
    auto* footer = AddBand(&rep, rbGroupFooter, 100, 20);
    group->FooterBand = footer;
    Add<TQRLabel>(footer, 70, 2, 200, 17)->Caption = QStringLiteral("Итого по группе:");
    auto* sum = Add<TQRExpr>(footer, 500, 2, 100, 17);
    sum->Expression = QStringLiteral("SUM(PRICE * QTY)");
    // Makes the sum start afresh after each group footer. The same expression in the summary band
    // does not set this, as it is the total over all rows.
    sum->ResetAfterPrint = true;
    auto* summary = AddBand(&rep, rbSummary, 130, 20);
    Add<TQRExpr>(summary, 500, 2, 100, 17)->Expression = QStringLiteral("SUM(PRICE * QTY)");
    auto* pageFooter = AddBand(&rep, rbPageFooter, 160, 20);
    auto* page = Add<TQRSysData>(pageFooter, 300, 2, 150, 17);
    page->Data = qrsPageNumber;
    page->Text = QStringLiteral("Страница ");

    QElapsedTimer t;
    t.start();
    TQRPreparedPages pages;
    rep.Prepare(pages);
    const double prepared = seconds(t);
    pages.ExportToPDF(dir.filePath(QStringLiteral("ours.pdf")));
    // The timer is not restarted after Prepare, so this figure includes both the preparation and
    // the PDF.
    const double ours = seconds(t);

    std::printf("rows %d, our pages %d\n", rows, pages.Count());
    std::printf("ours: prepared %.3f s, with PDF %.3f s (%lld bytes)\n", prepared, ours,
                QFileInfo(dir.filePath(QStringLiteral("ours.pdf"))).size());
    if (sofficePath().isEmpty()) {
        std::printf("soffice (LibreOffice) is not installed\n");
        // A separate exit code tells a missing LibreOffice from a completed comparison.
        return 2;
    }
    // A two-line CSV whose conversion stands for the start-up cost of LibreOffice.
    QFile small(dir.filePath(QStringLiteral("warm.csv")));
    small.open(QIODevice::WriteOnly);
    small.write("A,B\n1,2\n");
    small.close();
    const TOfficeFigures lo = officeNetOfStartUp(dir.filePath(QStringLiteral("lo-profile")), QStringLiteral("pdf"),
                                                 csv.fileName(), small.fileName(), dir.path(), 2);
    // The output is looked for under the name of the CSV with the extension pdf, so renaming
    // rows.csv means changing it here as well.
    std::printf("LibreOffice CSV->PDF: %.3f s net of its start-up (%s, %lld bytes); whole run %.3f s, start-up %.3f s\n",
                lo.Net / 1000, QFileInfo::exists(dir.filePath(QStringLiteral("rows.pdf"))) ? "made" : "NOT made",
                QFileInfo(dir.filePath(QStringLiteral("rows.pdf"))).size(), lo.Total / 1000, lo.StartUp / 1000);
    // Our time is in seconds and the LibreOffice figures are in milliseconds, hence the factor of
    // 1000.
    std::printf("ratio ours/LibreOffice net of its start-up: %.3f (whole run %.3f)\n", ratioTo(ours * 1000, lo.Net),
                ratioTo(ours * 1000, lo.Total));
    printLoad("at the end");
    return 0;
}
