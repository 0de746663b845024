// Reading an Excel 97-2003 workbook of a price list against LibreOffice (headless) converting the
// same workbook to CSV: 100,000 rows of 12 columns (texts, numbers with formats, dates); a sheet of
// the format holds 65,536 rows, so the rows fill two sheets. LibreOffice's time is net of its
// start-up, timed apart with the conversion of a workbook of one cell before it in the same run
// (and, for comparison, alone). The memory the read workbook holds is compared with that of the
// same rows read from an .xlsx.
//
// Usage: xls_bench [rows] [passes] [--ours-only]. Figures go out line by line as they come.
#include "bench/BenchSupport.h"
#include "bench/OfficeBench.h"
#include "bench/PriceBookRows.h"
#include "core/SysUtils.h"
#include "platform/excel/ExcelNumberFormat.h"
#include "platform/excel/ExcelWorkbook.h"
#include "platform/excel/ExcelWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <malloc.h>
#include <sys/resource.h>

namespace {

constexpr int SheetRows = 65535;   // data rows under the header of one sheet of the format

void WriteBook(const QString& file, int count, int rowsPerSheet)
{
    TPriceBookRows rows;
    const auto w = CreateWorkbookWriter(file);
    const int money = w->AddStyle({QStringLiteral("#,##0.00"), false, false});
    const int date = w->AddStyle({QStringLiteral("dd.mm.yyyy"), false, false});
    const int bold = w->AddStyle({QString(), true, false});
    const QStringList header = TPriceBookRows::Header();
    int row = 0;
    for (int i = 0; i < count; ++i) {
        if (i % rowsPerSheet == 0) {
            w->AddSheet(QStringLiteral("Лист%1").arg(i / rowsPerSheet + 1));
            for (int c = 0; c < header.size(); ++c)
                w->WriteText(0, c, header[c], bold);
            row = 1;
        }
        const TPriceBookRow r = rows.Next();
        w->WriteText(row, 0, r.Code);
        w->WriteText(row, 1, r.Name);
        w->WriteText(row, 2, r.Maker);
        w->WriteText(row, 3, r.Country);
        w->WriteText(row, 4, r.Barcode);
        w->WriteNumber(row, 5, double(r.PriceCents) / 100, money);
        w->WriteNumber(row, 6, double(r.PriceRegCents) / 100, money);
        w->WriteNumber(row, 7, r.Nds);
        w->WriteNumber(row, 8, r.Qty);
        w->WriteNumber(row, 9, DateTimeNumberToExcelSerial(DateToDouble(r.BestBefore), false), date);
        w->WriteText(row, 10, r.Series);
        w->WriteNumber(row, 11, r.Mult);
        ++row;
    }
    w->Close();
}

// Heap bytes in use.
qint64 HeapInUse()
{
    malloc_trim(0);
    const struct mallinfo2 m = mallinfo2();
    return qint64(m.uordblks + m.hblkhd);
}

struct TRead
{
    double Ms = 0;
    qint64 Held = 0;
    qint64 Cells = 0;
};

TRead ReadWhole(const QString& file)
{
    TRead r;
    const qint64 before = HeapInUse();
    QElapsedTimer t;
    t.start();
    {
        TExcelWorkbook book;
        book.Open(file);
        for (int s = 0; s < book.SheetCount(); ++s) {
            const TExcelSheet& sheet = book.Sheet(s);
            for (int row = 0; row < sheet.RowCount(); ++row)
                r.Cells += sheet.RowEnd(row) - sheet.RowBegin(row);
        }
        r.Ms = double(t.nsecsElapsed()) / 1e6;
        r.Held = HeapInUse() - before;
    }
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    unbufferedOutput();
    printLoad("at the start");
    if (qEnvironmentVariableIsEmpty("OST_XLS_READER"))
        qputenv("OST_XLS_READER", QFile::encodeName(QCoreApplication::applicationDirPath() + QStringLiteral("/ostprice-xls-reader")));
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    const int passes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const bool oursOnly = argc > 3 && QByteArray(argv[3]) == "--ours-only";
    if (sofficePath().isEmpty()) {
        std::printf("soffice (LibreOffice) is not installed\n");
        return 2;
    }
    QTemporaryDir dir;
    const QString xls = dir.filePath(QStringLiteral("price.xls"));
    const QString xlsx = dir.filePath(QStringLiteral("price.xlsx"));
    const QString empty = dir.filePath(QStringLiteral("empty.xls"));
    std::printf("Writing %d rows x 12 columns (.xls in sheets of %d rows, .xlsx in one sheet)\n", count, SheetRows);
    WriteBook(xls, count, SheetRows);
    WriteBook(xlsx, count, count);
    WriteBook(empty, 1, 1);
    std::printf(".xls %.1f MB, .xlsx %.1f MB\n", double(QFileInfo(xls).size()) / 1048576.0,
                double(QFileInfo(xlsx).size()) / 1048576.0);

    const TRead ofXlsx = ReadWhole(xlsx);
    std::printf("Read .xlsx: %.1f ms, %lld cells, held %.1f MB\n", ofXlsx.Ms, ofXlsx.Cells, double(ofXlsx.Held) / 1048576.0);
    TRead ours{1e300, 0, 0};
    for (int pass = 0; pass < passes; ++pass) {
        const TRead r = ReadWhole(xls);
        std::printf("Read .xls, pass %d: %.1f ms, %lld cells, held %.1f MB\n", pass + 1, r.Ms, r.Cells, double(r.Held) / 1048576.0);
        if (r.Ms < ours.Ms)
            ours = r;
    }
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    std::printf("Reader program's peak memory: %.1f MB\n", double(children.ru_maxrss) / 1024.0);
    {
        // The reader program alone, its output thrown away: what the program adds is the rest.
        QProcess reader;
        reader.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer t;
        t.start();
        reader.start(qEnvironmentVariable("OST_XLS_READER"), {xls});
        reader.waitForFinished(-1);
        std::printf("The reader program alone: %.1f ms\n", double(t.nsecsElapsed()) / 1e6);
    }
    if (oursOnly)
        return 0;

    const TOfficeFigures lo = officeNetOfStartUp(
        dir.filePath(QStringLiteral("profile")),
        QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,true,true,false,false,-1"), xls, empty,
        dir.filePath(QStringLiteral("csv")), passes);
    const double whole = lo.Net, start = lo.StartUp;
    const double theirs = std::max(1.0, whole);
    std::printf("\n%d rows x 12 columns, best of %d passes\n", count, passes);
    std::printf("%-48s %10.1f ms\n", "ours: the .xls read whole", ours.Ms);
    std::printf("%-48s %10.1f ms\n", "LibreOffice: .xls to CSV, net of its start-up", theirs);
    std::printf("%-48s %10.1f ms\n", "LibreOffice: a run of the empty workbook alone", start);
    std::printf("Time ratio ours/LibreOffice: %.3f (goal below 0.3)\n", ours.Ms / theirs);
    std::printf("Memory held: .xls %.1f MB, .xlsx %.1f MB, ratio %.2f (goal at most 1.5)\n", double(ours.Held) / 1048576.0,
                double(ofXlsx.Held) / 1048576.0, double(ours.Held) / double(std::max<qint64>(1, ofXlsx.Held)));
    printLoad("at the end");
    return 0;
}
