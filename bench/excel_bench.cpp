// Reading a price list workbook into a dataset against LibreOffice (headless) converting the same
// workbook to CSV, timed net of its start-up (bench/OfficeBench.h): 100,000 rows of 12 columns
// (texts, numbers with formats, dates), written as .xlsx by our export. Prints both times and the
// ratios ours/LibreOffice, line by line as they are measured.
//
// Usage: excel_bench [rows] [passes] [--ours-only]
#include "bench/BenchSupport.h"
#include "bench/OfficeBench.h"
#include "bench/PriceBookRows.h"
#include "dbkit/kmDBExport.h"
#include "dbkit/kmDBImport.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/excel/ExcelWorkbook.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// Writes a generated price list to .xlsx through a client dataset, then times reading it back in
// two ways: the sheet alone, and the whole ReadXLS import. LibreOffice's conversion of the same
// file is the yardstick. MakeWorkbook is called twice, for the full book and for a one-row book
// that stands for LibreOffice's start-up. The values of each record must follow the order in which
// the fields are defined, since AppendRecord matches them by position.
void MakeWorkbook(const QString& file, int count)
{
    TClientDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("CODE"), ftString, 10);
    ds.FieldDefs().Add(QStringLiteral("NAME"), ftString, 80);
    ds.FieldDefs().Add(QStringLiteral("MAKER"), ftString, 30);
    ds.FieldDefs().Add(QStringLiteral("COUNTRY"), ftString, 20);
    ds.FieldDefs().Add(QStringLiteral("BARCODE"), ftString, 13);
    ds.FieldDefs().Add(QStringLiteral("PRICE"), ftCurrency);
    ds.FieldDefs().Add(QStringLiteral("PRICE_REG"), ftCurrency);
    ds.FieldDefs().Add(QStringLiteral("NDS"), ftInteger);
    ds.FieldDefs().Add(QStringLiteral("QTY"), ftInteger);
    ds.FieldDefs().Add(QStringLiteral("BEST_BEFORE"), ftDate);
    ds.FieldDefs().Add(QStringLiteral("SERIES"), ftString, 20);
    ds.FieldDefs().Add(QStringLiteral("MULT"), ftFloat);
    ds.CreateDataSet();
    ds.SetLogChanges(false);
    ds.DisableControls();
    TPriceBookRows rows;
    for (int i = 0; i < count; ++i) {
        const TPriceBookRow r = rows.Next();
        // Prices come in hundredths and Currency holds ten-thousandths, hence the factor of 100:
        // 12345 becomes raw 1234500, that is 123.45.
        ds.AppendRecord({r.Code, r.Name, r.Maker, r.Country, r.Barcode,
                         QVariant::fromValue(Currency::fromRaw(r.PriceCents * 100)),
                         QVariant::fromValue(Currency::fromRaw(r.PriceRegCents * 100)), r.Nds, r.Qty, r.BestBefore,
                         r.Series, r.Mult});
    }
    ds.EnableControls();
    SaveDatasetToExcel(file, &ds);
}

// Does not stop or restart the timer, so the same one can be read repeatedly.
double Ms(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    unbufferedOutput();
    printLoad("at the start");
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    const int passes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    // Recognised only as the third argument, so rows and passes must be given as well.
    const bool oursOnly = argc > 3 && QByteArray(argv[3]) == "--ours-only";
    QTemporaryDir dir;
    const QString xlsx = dir.filePath(QStringLiteral("price.xlsx"));
    const QString small = dir.filePath(QStringLiteral("small.xlsx"));
    std::printf("Writing %d rows x 12 columns...\n", count);
    MakeWorkbook(xlsx, count);
    // With a single row, nearly all of LibreOffice's time on this book is start-up.
    MakeWorkbook(small, 1);
    std::printf("Workbook: %.1f MB\n", double(QFileInfo(xlsx).size()) / 1048576.0);

    double ours = 1e300, sheetOnly = 1e300;
    int records = 0;
    for (int pass = 0; pass < passes; ++pass) {
        QElapsedTimer t;
        t.start();
        const double c0 = cpuSeconds();
        {
            // The inner block ends the workbook's life before the clock is read, so releasing it
            // counts as part of the sheet time.
            TExcelWorkbook book;
            book.Open(xlsx);
            book.Sheet(book.ActiveSheet());
        }
        // Processor time next to elapsed time shows whether the reading waited or used several
        // threads: CPU above the elapsed figure means more than one thread was at work.
        const double sheet = Ms(t), sheetCpu = (cpuSeconds() - c0) * 1000;
        // Restarted from zero: ReadXLS gets the file name and not the book read above, so its
        // figure stands by itself.
        t.start();
        TClientDataSet ds;
        if (!ReadXLS(&ds, xlsx, false, true, 0, false, {}, {}, false)) {
            std::printf("ReadXLS stopped\n");
            return 2;
        }
        // Read while the dataset is still alive, so destroying it is not counted.
        const double whole = Ms(t);
        records = ds.RecordCount();
        std::printf("ours, pass %d: the sheet read alone %.1f ms (CPU %.1f ms); ReadXLS into a client dataset %.1f ms, %d "
                    "records\n",
                    pass + 1, sheet, sheetCpu, whole, records);
        // The two minimums are independent and may come from different passes.
        sheetOnly = std::min(sheetOnly, sheet);
        ours = std::min(ours, whole);
    }
    // Leaves before anything of LibreOffice is needed, so this mode also works where it is not
    // installed.
    if (oursOnly)
        return 0;
    if (sofficePath().isEmpty()) {
        std::printf("soffice (LibreOffice) is not installed\n");
        return 2;
    }
    // The large and the small workbook are both handed over, with the same number of passes as our
    // side had.
    const TOfficeFigures lo =
        officeNetOfStartUp(dir.filePath(QStringLiteral("profile")), QStringLiteral("csv:Text - txt - csv (StarCalc):59,34,76,1"),
                           xlsx, small, dir.filePath(QStringLiteral("csv")), passes);
    std::printf("\n%d rows x 12 columns (%d records read), best of %d passes\n", count, records, passes);
    std::printf("%-48s %10.1f ms\n", "ours: ReadXLS into a client dataset", ours);
    std::printf("%-48s %10.1f ms\n", "ours: of which the sheet read alone", sheetOnly);
    std::printf("%-48s %10.1f ms\n", "LibreOffice: .xlsx to CSV, net of its start-up", lo.Net);
    std::printf("%-48s %10.1f ms\n", "LibreOffice: the whole run", lo.Total);
    std::printf("%-48s %10.1f ms\n", "LibreOffice: a run of the small workbook alone", lo.StartUp);
    // The first two ratios leave LibreOffice's start-up out, the stricter comparison for us; the
    // last one includes it.
    std::printf("Ratio ours/LibreOffice net of its start-up: %.3f (the sheet alone %.3f); to its whole run %.3f\n",
                ratioTo(ours, lo.Net), ratioTo(sheetOnly, lo.Net), ratioTo(ours, lo.Total));
    printLoad("at the end");
    return 0;
}
