// Backup of a database of 1,000,000 rows x 8 columns by BackupDatabase (the service of the
// engine, its verbose lines through the backup window's log) against gbak -b of the same
// database, and against gbak -b -v writing its verbose lines to a log file (-y): the same work as
// ours, the floor. The three run in turn, nine rounds by default; each round is printed as it is
// measured, then the medians. Goal: ratio to gbak -b -v with its log below 1.1.
// Usage: rezerv_bench [rows] [rounds]
#include "bench/BenchSupport.h"
#include "dbkit/FbSchema.h"
#include "dbkit/kmFib.h"
#include "services/LogFileUnit.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "shell/RezervUnit.h"
#include "shell/r7UserProgramUnit.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double runGbak(const QStringList& args)
{
    QProcess gbak;
    gbak.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    gbak.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    gbak.start(QStringLiteral("gbak"), args);
    gbak.waitForFinished(-1);
    return seconds(t);
}

qint64 sizeOf(const QString& name) { return QFileInfo(name).size(); }

// Lines of the backup logs in the folder.
qint64 logLines(const QString& folder)
{
    qint64 lines = 0;
    QDirIterator it(folder, {QStringLiteral("backup_*.log")}, QDir::Files);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            lines += f.readAll().count('\n');
    }
    return lines;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
    const int rounds = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 9;
    QTemporaryDir dir;
    SetAppExeFileName(dir.filePath(QStringLiteral("ostprice")));
    const QString path = dir.filePath(QStringLiteral("bench.fdb"));
    {
        TFbDatabase db;
        CreateBenchDatabase(db, path);
        FibExecSQL(QStringLiteral("create table bench_rows (ID BIGINT, CODE VARCHAR(30), NAME VARCHAR(100), "
                                  "PRICE NUMERIC(15,4), QTY INTEGER, DT DATE, TS TIMESTAMP, AMOUNT DOUBLE PRECISION)"),
                   {}, &db);
        FibExecSQL(QStringLiteral(
            "execute block (n integer = :n) as declare i integer = 0; begin "
            "while (i < n) do begin "
            "insert into bench_rows values (:i, 'C' || :i, 'Товар номер ' || :i, :i * 0.01, mod(:i, 1000), "
            "dateadd(mod(:i, 365) day to date '2024-01-01'), "
            "dateadd(mod(:i, 86400) second to timestamp '2024-01-01 00:00:00'), :i * 1.5); "
            "i = i + 1; end end"),
            {rows}, &db);
    }
    {
        TFBUserProgram* u = FBUserProgram();
        QMutexLocker lock(&u->CS);
        u->FUserName = QStringLiteral("SYSDBA");
        u->FDataBaseName = path;
    }
    std::printf("rows: %d x 8 columns, database %lld bytes, %d rounds\n", rows, sizeOf(path), rounds);
    printLoad("at the start");

    const QString ours = dir.filePath(QStringLiteral("ours.fbk"));
    const QString plain = dir.filePath(QStringLiteral("gbak.fbk"));
    const QString verbose = dir.filePath(QStringLiteral("gbakv.fbk"));
    const QString verboseLog = dir.filePath(QStringLiteral("gbakv.log"));
    std::vector<double> a, b, c, cpu;
    for (int round = 0; round < rounds; ++round) {
        // One log a round (two runs within a minute would share a name).
        QDir(GetLogFilesDir() + QStringLiteral("backup")).removeRecursively();
        QElapsedTimer t;
        t.start();
        const double cpu0 = cpuSeconds();
        const QString result = BackupDatabase(dir.path(), false, QStringLiteral("ours.fbk"));
        a.push_back(seconds(t));
        cpu.push_back(cpuSeconds() - cpu0);
        if (!result.isEmpty())
            std::printf("BackupDatabase: %s\n", result.toUtf8().constData());
        QFile::remove(plain);
        b.push_back(runGbak({QStringLiteral("-b"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), path, plain}));
        QFile::remove(verbose);
        QFile::remove(verboseLog);
        c.push_back(runGbak({QStringLiteral("-b"), QStringLiteral("-v"), QStringLiteral("-y"), verboseLog,
                             QStringLiteral("-user"), QStringLiteral("SYSDBA"), path, verbose}));
        std::printf("round %d: BackupDatabase %.3f s (CPU of the process %.3f s, %lld bytes, log %lld lines), "
                    "gbak -b %.3f s (%lld bytes), gbak -b -v -y log %.3f s (%lld bytes); ratios %.3f / %.3f\n",
                    round + 1, a.back(), cpu.back(), sizeOf(ours), logLines(GetLogFilesDir() + QStringLiteral("backup")),
                    b.back(), sizeOf(plain), c.back(), sizeOf(verbose), a.back() / b.back(), a.back() / c.back());
    }
    std::printf("median: BackupDatabase %.3f s (CPU %.3f s), gbak -b %.3f s, gbak -b -v with its log %.3f s\n",
                median(a), median(cpu), median(b), median(c));
    std::printf("ratio to gbak -b -v with its log %.3f (goal < 1.1); to gbak -b %.3f\n", median(a) / median(c),
                median(a) / median(b));
    printLoad("at the end");
    FreeAppIniFile();
    return 0;
}
