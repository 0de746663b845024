// Reading a price list workbook into a dataset against LibreOffice (headless) converting the same
// workbook to CSV: 100,000 rows of 12 columns (texts, numbers with formats, dates), written as
// .xlsx by our export. Prints both times and the ratio ours/LibreOffice.
//
// Usage: excel_bench [rows] [passes] [--ours-only]
#include "dbkit/kmDBExport.h"
#include "dbkit/kmDBImport.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/excel/ExcelWorkbook.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>

namespace {

void MakeWorkbook(const QString& file, int count)
{
    static const char16_t* stems[] = {u"Парацетамол", u"Аспирин", u"Анальгин", u"Ибупрофен", u"Цитрамон",
                                      u"Но-шпа", u"Амоксициллин", u"Лоратадин", u"Омепразол", u"Валидол"};
    static const char16_t* makers[] = {u"Фармстандарт", u"Озон", u"Вертекс", u"Татхимфарм", u"Renewal"};
    quint64 seed = 0x9E3779B97F4A7C15ULL;
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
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
    const QDate base(2025, 1, 1);
    for (int i = 0; i < count; ++i) {
        ds.AppendRecord({QStringLiteral("%1").arg(next() % 1000000, 6, 10, QLatin1Char('0')),
                         QString::fromUtf16(stems[next() % 10]) + QStringLiteral(" %1 мг табл. №%2").arg(next() % 1000).arg(next() % 100),
                         QString::fromUtf16(makers[next() % 5]), QStringLiteral("Россия"),
                         QStringLiteral("46%1").arg(next() % 100000000000ULL, 11, 10, QLatin1Char('0')),
                         QVariant::fromValue(Currency::fromRaw(qint64(next() % 100000000))),
                         QVariant::fromValue(Currency::fromRaw(qint64(next() % 100000000))), 10, int(next() % 1000),
                         base.addDays(qint64(next() % 1500)), QStringLiteral("С%1").arg(next() % 1000000),
                         double(next() % 100) / 4});
    }
    ds.EnableControls();
    SaveDatasetToExcel(file, &ds);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int passes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const bool oursOnly = argc > 3 && QByteArray(argv[3]) == "--ours-only";
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) {
        std::fprintf(stderr, "soffice (LibreOffice) is not installed\n");
        return 2;
    }
    QTemporaryDir dir;
    const QString xlsx = dir.filePath(QStringLiteral("price.xlsx"));
    std::printf("Writing %d rows x 12 columns...\n", count);
    std::fflush(stdout);
    MakeWorkbook(xlsx, count);
    std::printf("Workbook: %.1f MB\n", double(QFileInfo(xlsx).size()) / 1048576.0);

    const QString profile = QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile"));
    double ours = 1e300, theirs = 1e300, sheetOnly = 1e300;
    int records = 0;
    for (int pass = 0; pass < passes; ++pass) {
        std::printf("Pass %d of %d...\n", pass + 1, passes);
        std::fflush(stdout);
        QElapsedTimer t;
        t.start();
        {
            TExcelWorkbook book;
            book.Open(xlsx);
            book.Sheet(book.ActiveSheet());
            sheetOnly = std::min(sheetOnly, double(t.nsecsElapsed()) / 1e6);
        }
        t.start();
        TClientDataSet ds;
        if (!ReadXLS(&ds, xlsx, false, true, 0, false, {}, {}, false)) {
            std::fprintf(stderr, "ReadXLS stopped\n");
            return 2;
        }
        ours = std::min(ours, double(t.nsecsElapsed()) / 1e6);
        records = ds.RecordCount();
        if (oursOnly)
            continue;

        QProcess p;
        t.start();
        p.start(soffice, {profile, QStringLiteral("--headless"), QStringLiteral("--norestore"),
                          QStringLiteral("--convert-to"), QStringLiteral("csv:Text - txt - csv (StarCalc):59,34,76,1"),
                          QStringLiteral("--outdir"), dir.path(), xlsx});
        if (!p.waitForFinished(600000) || p.exitCode() != 0) {
            std::fprintf(stderr, "soffice failed: %s\n", p.readAllStandardError().constData());
            return 2;
        }
        // The first run also makes the profile: it does not count.
        if (pass > 0 || passes == 1)
            theirs = std::min(theirs, double(t.nsecsElapsed()) / 1e6);
    }
    std::printf("\n%d rows x 12 columns (%d records read), best of %d passes\n", count, records, passes);
    std::printf("%-40s %10.1f ms\n", "ReadXLS into a client dataset", ours);
    std::printf("%-40s %10.1f ms\n", "  of which the sheet read alone", sheetOnly);
    std::printf("%-40s %10.1f ms\n", "LibreOffice headless .xlsx -> .csv", theirs);
    std::printf("Ratio ours/LibreOffice: %.3f (goal below 0.3)\n", ours / theirs);
    return 0;
}
