// Backup of a database of 1,000,000 rows x 8 columns by BackupDatabase (the service of the
// engine, its verbose lines through the backup window's log) against gbak -b of the same
// database, in turn, best of three runs each. Goal: ratio below 1.1.
// Usage: rezerv_bench [rows]
#include "bench/BenchSupport.h"
#include "dbkit/FbSchema.h"
#include "dbkit/kmFib.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "shell/RezervUnit.h"
#include "shell/r7UserProgramUnit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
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
    std::printf("rows: %d x 8 columns, database %lld bytes\n", rows, qint64(QFileInfo(path).size()));

    double ours = 1e9, theirs = 1e9;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer t;
        t.start();
        const QString result = BackupDatabase(dir.path(), false, QStringLiteral("ours.fbk"));
        const double a = seconds(t);
        if (!result.isEmpty())
            std::printf("BackupDatabase: %s\n", result.toUtf8().constData());
        QFile::remove(dir.filePath(QStringLiteral("gbak.fbk")));
        QProcess gbak;
        gbak.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        t.restart();
        gbak.start(QStringLiteral("gbak"), {QStringLiteral("-b"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                                            path, dir.filePath(QStringLiteral("gbak.fbk"))});
        gbak.waitForFinished(-1);
        const double b = seconds(t);
        std::printf("run %d: BackupDatabase %.3f s (%lld bytes), gbak -b %.3f s (%lld bytes)\n", run + 1, a,
                    qint64(QFileInfo(dir.filePath(QStringLiteral("ours.fbk"))).size()), b,
                    qint64(QFileInfo(dir.filePath(QStringLiteral("gbak.fbk"))).size()));
        ours = std::min(ours, a);
        theirs = std::min(theirs, b);
    }
    std::printf("best: BackupDatabase %.3f s, gbak -b %.3f s, ratio %.3f (goal < 1.1)\n", ours, theirs, ours / theirs);
    FreeAppIniFile();
    return 0;
}
