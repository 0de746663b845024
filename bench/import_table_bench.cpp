// The table-file reader of the invoice import against Python reading the same files in the same
// run: a 100,000-row .dbf (written by Python's dbf module) and a 100,000-row ";" .csv (written by
// Python's csv module), six columns each. ReadTableFromParams reads each through its private copy
// into a client dataset; Python reads every record and field (dbf module) and every row (csv
// module) into memory. Prints both times and the ratio ours/Python (Python's own timing, without
// its start-up).
//
// Usage: import_table_bench [rows] [passes] [dbf|csv: that file only, without Python]
#include "bench/BenchSupport.h"
#include "import/ReadTableFromParams.h"
#include "platform/dataset/ClientDataSet.h"
#include "services/kmFiles.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

// This interpreter needs the dbf module installed, which is not part of Python's standard library.
const char* Python = "/usr/bin/python3";

// Each value follows from the row number alone, so repeated runs make the same data. Row 1 costs
// round(10 + 37 / 7, 2) = 15.29, which the .csv holds as "15,29" with a decimal comma. Barcodes
// are "46" and eleven digits, filling the 13 characters of their column. Both files use code page
// 1251.
const char* MakeFiles = R"(
import csv, datetime, dbf, sys
folder, count = sys.argv[1], int(sys.argv[2])
names = ['Парацетамол', 'Аспирин', 'Анальгин', 'Ибупрофен', 'Цитрамон', 'Но-шпа', 'Лоратадин', 'Омепразол']
makers = ['Фармстандарт', 'Озон', 'Вертекс', 'Татхимфарм']
rows = []
for i in range(count):
    rows.append((names[i % 8] + ' таб. %d мг №%d' % (50 * (i % 9 + 1), i % 40 + 10), '46%011d' % i,
                 round(10 + (i * 37 % 9000) / 7.0, 2), float(i % 500), datetime.date(2026, 1, 1) + datetime.timedelta(days=i % 900),
                 makers[i % 4]))
t = dbf.Table(folder + '/price.dbf', 'NAME C(60); BARCODE C(13); PRICE N(12,2); QTY N(10,3); BESTBEFORE D; MAKER C(40)',
              dbf_type='db3', codepage='cp1251')
t.open(dbf.READ_WRITE)
for r in rows:
    t.append(r)
t.close()
with open(folder + '/price.csv', 'w', newline='', encoding='cp1251') as f:
    w = csv.writer(f, delimiter=';')
    w.writerow(['NAME', 'BARCODE', 'PRICE', 'QTY', 'BESTBEFORE', 'MAKER'])
    for r in rows:
        w.writerow([r[0], r[1], ('%.2f' % r[2]).replace('.', ','), ('%g' % r[3]), r[4].strftime('%d.%m.%Y'), r[5]])
)";

const char* ReadFiles = R"(
import csv, dbf, sys, time
folder = sys.argv[1]
t0 = time.perf_counter()
t = dbf.Table(folder + '/price.dbf')
t.open(dbf.READ_ONLY)
records = [tuple(r) for r in t]
t.close()
t1 = time.perf_counter()
with open(folder + '/price.csv', newline='', encoding='cp1251') as f:
    lines = list(csv.reader(f, delimiter=';'))
t2 = time.perf_counter()
print('%f %f %d %d' % (t1 - t0, t2 - t1, len(records), len(lines) - 1))
)";

// Runs the script text through "-c", so args start at sys.argv[1]. It waits without a time limit,
// because making large files can take long. A non-zero exit code prints Python's error text, and
// the caller still gets whatever was written to standard output. Trimming drops the final line
// break, so the last number converts cleanly.
QString RunPython(const char* script, const QStringList& args)
{
    QProcess p;
    p.start(QString::fromLatin1(Python), QStringList{QStringLiteral("-c"), QString::fromUtf8(script)} + args);
    p.waitForFinished(-1);
    if (p.exitCode() != 0)
        std::printf("python3: %s\n", p.readAllStandardError().constData());
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Only the ReadTableFromParams call is timed: the options and the empty dataset are made before
// the clock starts, and the rows are counted after it is read. Each call fills a new dataset, so
// no pass inherits rows from an earlier one.
double ReadOurs(const QString& file, int driver, int& rows)
{
    TReadTableOptions o;
    o.FileName = file;
    o.Driver = driver;
    o.Delimiter = QStringLiteral(";");
    o.Decode = 1;
    TClientDataSet cds;
    QElapsedTimer t;
    t.start();
    ReadTableFromParams(&cds, o);
    const double s = seconds(t);
    rows = cds.RecordCount();
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int passes = argc > 2 ? std::atoi(argv[2]) : 3;
    const QString only = argc > 3 ? QString::fromLatin1(argv[3]) : QString();
    QTemporaryDir dir;
    // The local temporary folder is pointed inside the bench's own directory and created before
    // the first read, so it disappears together with dir.
    SetLocalTempDirValue(dir.path() + QStringLiteral("/tmp"));
    QDir().mkpath(dir.path() + QStringLiteral("/tmp"));
    // The files are written once, outside the timings, and all passes read the same two.
    RunPython(MakeFiles, {dir.path(), QString::number(count)});

    double oursDbf = 1e9, oursCsv = 1e9, pyDbf = 1e9, pyCsv = 1e9;
    int rowsDbf = 0, rowsCsv = 0, pyRowsDbf = 0, pyRowsCsv = 0;
    for (int pass = 0; pass < passes; ++pass) {
        // An empty third argument reads both files, "csv" skips this one and "dbf" skips the next.
        if (only != QStringLiteral("csv"))
            oursDbf = std::min(oursDbf, ReadOurs(dir.path() + QStringLiteral("/price.dbf"), TableFileDrivers::DBaseBuiltIn, rowsDbf));
        if (only != QStringLiteral("dbf"))
            oursCsv = std::min(oursCsv, ReadOurs(dir.path() + QStringLiteral("/price.csv"), TableFileDrivers::Text, rowsCsv));
        if (!only.isEmpty())
            continue;
        // Python runs in the same pass as our reader, so both sides meet similar machine load and
        // file cache.
        const QStringList py = RunPython(ReadFiles, {dir.path()}).split(u' ');
        // A failed run does not give four parts, so its output is ignored and the best times so
        // far stay.
        if (py.size() == 4) {
            pyDbf = std::min(pyDbf, py[0].toDouble());
            pyCsv = std::min(pyCsv, py[1].toDouble());
            pyRowsDbf = py[2].toInt();
            pyRowsCsv = py[3].toInt();
        }
    }
    // The row counts stand side by side because a ratio means something only when both readers saw
    // the same number of rows.
    std::printf("rows: dbf ours %d python %d; csv ours %d python %d (best of %d passes)\n", rowsDbf, pyRowsDbf, rowsCsv,
                pyRowsCsv, passes);
    std::printf(".dbf  ReadTableFromParams %.3f s   python dbf %.3f s   ratio %.2f\n", oursDbf, pyDbf, oursDbf / pyDbf);
    std::printf(".csv  ReadTableFromParams %.3f s   python csv %.3f s   ratio %.2f\n", oursCsv, pyCsv, oursCsv / pyCsv);
    return 0;
}
