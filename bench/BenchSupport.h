// What the benchmarks share: elapsed seconds, a fast database of the schema and a timed isql-fb run.
#ifndef BENCH_BENCHSUPPORT_H
#define BENCH_BENCHSUPPORT_H

#include "dbkit/FbDatabase.h"
#include "dbkit/FbSchema.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QThread>
#include <cstdio>

inline double seconds(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e9; }

// A new database of the schema at Path, without forced writes, so that it fills fast.
inline void CreateBenchDatabase(TFbDatabase& Db, const QString& Path)
{
    Db.setDatabaseName(Path);
    TFbCreateOptions options;
    options.forcedWrites = false;
    CreateDatabase(Db, options);
}

// Waits, handling events, while a window's background load runs (without spinning, as the
// window's own wait loop does).
template <class TWindow>
void WaitLoaded(TWindow* Window)
{
    while (Window->Loading()) {
        QThread::msleep(5);
        QCoreApplication::processEvents();
    }
}

// The peak resident memory of the process in MiB (VmHWM).
inline double peakMiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// Runs isql-fb on the database with a script (written to the folder); returns the wall time in
// seconds. What isql-fb writes to its error output is printed.
inline double runIsql(const QString& db, const QString& script, const QString& folder)
{
    const QString file = folder + QStringLiteral("/bench.sql");
    QFile f(file);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(script.toUtf8());
    f.close();
    QProcess isql;
    isql.setStandardOutputFile(QStringLiteral("/dev/null"));
    isql.setStandardErrorFile(folder + QStringLiteral("/isql.err"));
    QElapsedTimer t;
    t.start();
    isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-ch"), QStringLiteral("UTF8"),
                                           QStringLiteral("-user"), QStringLiteral("SYSDBA"), QStringLiteral("-i"),
                                           file, db});
    isql.waitForFinished(-1);
    const double elapsed = seconds(t);
    QFile err(folder + QStringLiteral("/isql.err"));
    if (err.open(QIODevice::ReadOnly) && err.size() > 0)
        std::printf("isql-fb: %s\n", err.readAll().constData());
    return elapsed;
}

#endif // BENCH_BENCHSUPPORT_H
