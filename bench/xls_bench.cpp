// Reading an Excel 97-2003 workbook of a price list against LibreOffice (headless) converting the
// same workbook to CSV: 100,000 rows of 12 columns (texts, numbers with formats, dates); a sheet of
// the format holds 65,536 rows, so the rows fill two sheets. LibreOffice's time is net of its
// start-up, timed apart with the conversion of a workbook of one cell before it in the same run
// (and, for comparison, alone). The memory the read workbook holds is compared with that of the
// same rows read from an .xlsx.
//
// Usage: xls_bench [rows] [passes] [--ours-only]. Figures go out line by line as they come.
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
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <cstdio>
#include <malloc.h>
#include <sys/resource.h>

namespace {

constexpr int SheetRows = 65535;   // data rows under the header of one sheet of the format

void WriteBook(const QString& file, int count, int rowsPerSheet)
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
    const auto w = CreateWorkbookWriter(file);
    const int money = w->AddStyle({QStringLiteral("#,##0.00"), false, false});
    const int date = w->AddStyle({QStringLiteral("dd.mm.yyyy"), false, false});
    const int bold = w->AddStyle({QString(), true, false});
    const QStringList header{"CODE", "NAME", "MAKER", "COUNTRY", "BARCODE", "PRICE", "PRICE_REG", "NDS", "QTY",
                             "BEST_BEFORE", "SERIES", "MULT"};
    const double base = DateTimeNumberToExcelSerial(DateToDouble(QDate(2025, 1, 1)), false);
    int row = 0;
    for (int i = 0; i < count; ++i) {
        if (i % rowsPerSheet == 0) {
            w->AddSheet(QStringLiteral("Лист%1").arg(i / rowsPerSheet + 1));
            for (int c = 0; c < header.size(); ++c)
                w->WriteText(0, c, header[c], bold);
            row = 1;
        }
        w->WriteText(row, 0, QStringLiteral("%1").arg(next() % 1000000, 6, 10, QLatin1Char('0')));
        w->WriteText(row, 1, QString::fromUtf16(stems[next() % 10]) + QStringLiteral(" %1 мг табл. №%2").arg(next() % 1000).arg(next() % 100));
        w->WriteText(row, 2, QString::fromUtf16(makers[next() % 5]));
        w->WriteText(row, 3, QStringLiteral("Россия"));
        w->WriteText(row, 4, QStringLiteral("46%1").arg(next() % 100000000000ULL, 11, 10, QLatin1Char('0')));
        w->WriteNumber(row, 5, double(next() % 10000000) / 100, money);
        w->WriteNumber(row, 6, double(next() % 10000000) / 100, money);
        w->WriteNumber(row, 7, 10);
        w->WriteNumber(row, 8, double(next() % 1000));
        w->WriteNumber(row, 9, base + double(next() % 1500), date);
        w->WriteText(row, 10, QStringLiteral("С%1").arg(next() % 1000000));
        w->WriteNumber(row, 11, double(next() % 100) / 4);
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

// One LibreOffice run converting the empty workbook, the workbook and the empty workbook again; it
// says "convert <file>" once it has read each. The workbook's time, net of LibreOffice's start-up:
// from its word on the first empty workbook to its word on the second (which adds the writing of
// one cell and the reading of a workbook of one cell). Total: the whole run.
struct TOffice
{
    double Net = 0;
    double Total = 0;
};

TOffice Convert(const QString& soffice, const QString& profile, const QStringList& files, const QString& outDir)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer t;
    t.start();
    p.start(soffice, QStringList{QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(),
                                 QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
                                 QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,true,true,false,false,-1"),
                                 QStringLiteral("--outdir"), outDir} + files);
    std::vector<double> said;   // when each file's "convert" line came
    QByteArray pending;
    while (p.state() != QProcess::NotRunning || p.bytesAvailable()) {
        p.waitForReadyRead(100);
        pending += p.readAll();
        qsizetype nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            if (pending.left(nl).startsWith("convert "))
                said.push_back(double(t.nsecsElapsed()) / 1e6);
            pending.remove(0, nl + 1);
        }
    }
    TOffice r;
    r.Total = double(t.nsecsElapsed()) / 1e6;
    if (p.exitCode() != 0 || said.size() != size_t(files.size())) {
        std::printf("soffice failed (%d files said)\n", int(said.size()));
        std::exit(2);
    }
    r.Net = said.size() >= 3 ? said[2] - said[0] : r.Total;
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("OST_XLS_READER"))
        qputenv("OST_XLS_READER", QFile::encodeName(QCoreApplication::applicationDirPath() + QStringLiteral("/ostprice-xls-reader")));
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    const int passes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const bool oursOnly = argc > 3 && QByteArray(argv[3]) == "--ours-only";
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) {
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

    const QString profile = dir.filePath(QStringLiteral("profile"));
    const QString out = dir.filePath(QStringLiteral("csv"));
    const QString empty2 = dir.filePath(QStringLiteral("empty2.xls"));
    QFile::copy(empty, empty2);
    std::printf("LibreOffice: first start (makes its profile, not counted): %.1f ms\n", Convert(soffice, profile, {empty}, out).Total);
    double start = 1e300, whole = 1e300;
    for (int pass = 0; pass < passes; ++pass) {
        const double e = Convert(soffice, profile, {empty}, out).Total;
        std::printf("LibreOffice, pass %d: the empty workbook alone %.1f ms\n", pass + 1, e);
        const TOffice w = Convert(soffice, profile, {empty, xls, empty2}, out);
        std::printf("LibreOffice, pass %d: .xls to CSV %.1f ms net of its start-up (%.1f ms the whole run)\n", pass + 1, w.Net, w.Total);
        start = std::min(start, e);
        whole = std::min(whole, w.Net);
    }
    const double theirs = std::max(1.0, whole);
    std::printf("\n%d rows x 12 columns, best of %d passes\n", count, passes);
    std::printf("%-48s %10.1f ms\n", "ours: the .xls read whole", ours.Ms);
    std::printf("%-48s %10.1f ms\n", "LibreOffice: .xls to CSV, net of its start-up", theirs);
    std::printf("%-48s %10.1f ms\n", "LibreOffice: a run of the empty workbook alone", start);
    std::printf("Time ratio ours/LibreOffice: %.3f (goal below 0.3)\n", ours.Ms / theirs);
    std::printf("Memory held: .xls %.1f MB, .xlsx %.1f MB, ratio %.2f (goal at most 1.5)\n", double(ours.Held) / 1048576.0,
                double(ofXlsx.Held) / 1048576.0, double(ours.Held) / double(std::max<qint64>(1, ofXlsx.Held)));
    return 0;
}
