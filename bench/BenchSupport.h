// What the benchmarks share: elapsed seconds, a fast database of the schema, a timed isql-fb run
// and the floor it stands beside (the same statement's rows fetched bare through our layer), the
// machine's load, and LibreOffice timed net of its start-up.
#ifndef BENCH_BENCHSUPPORT_H
#define BENCH_BENCHSUPPORT_H

#include "dbkit/FbDatabase.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbSchema.h"
#include "dbkit/FbTransaction.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QThread>
#include <QVariantList>
#include <cstdio>
#include <algorithm>
#include <ctime>

inline double seconds(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e9; }

// CPU seconds of the whole process, every thread (the embedded engine's included).
inline double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Figures go out as they are measured: a run stopped by a time limit keeps what it printed. Every
// benchmark that includes this header writes its output unbuffered from its start.
inline void unbufferedOutput() { std::setvbuf(stdout, nullptr, _IONBF, 0); }
inline const bool BenchOutputUnbuffered = (unbufferedOutput(), true);

// The machine's load average now, as one line "load 12.34 11.02 10.50".
inline void printLoad(const char* when = "")
{
    QFile f(QStringLiteral("/proc/loadavg"));
    const QList<QByteArray> parts = f.open(QIODevice::ReadOnly) ? f.readAll().split(' ') : QList<QByteArray>();
    std::printf("load%s%s %s %s %s\n", *when ? " " : "", when, parts.value(0).constData(), parts.value(1).constData(),
                parts.value(2).constData());
}

// The floor of a statement that reads rows: the same statement through our own layer, every row
// fetched and each of its columns decoded into a value, nothing formatted and nothing kept. Wall
// and CPU seconds of the execution and the fetch (not of the connection), and the rows.
struct TBareFetch
{
    double Seconds = 0;
    double Cpu = 0;
    qint64 Rows = 0;
};

inline TBareFetch bareFetch(TFbDatabase& db, const QString& sql, const QVariantList& params = {})
{
    TBareFetch r;
    QElapsedTimer t;
    t.start();
    const double c0 = cpuSeconds();
    {
        TFbTransaction tr(&db);
        tr.setParams(false, true, false);
        TFbQuery q(&tr);
        q.setSQL(sql);
        for (int i = 0; i < params.size(); ++i)
            q.setParam(i, params[i]);
        q.execute();
        const int fields = q.fieldCount();
        for (; !q.eof(); q.next(), ++r.Rows)
            for (int f = 0; f < fields; ++f)
                (void)q.value(f);
        q.close();
        tr.commit();
    }
    r.Seconds = seconds(t);
    r.Cpu = cpuSeconds() - c0;
    return r;
}

// The same on a connection of its own to the database file (for a benchmark whose embedded engine
// lets one process at a time have the file: it runs while no other attachment of ours is open).
inline TBareFetch bareFetch(const QString& path, const QString& sql, const QVariantList& params = {})
{
    TFbDatabase db;
    db.setDatabaseName(path);
    db.connect();
    const TBareFetch r = bareFetch(db, sql, params);
    db.disconnect();
    return r;
}

// The best (least wall time) of Rounds bare fetches, each printed as it is measured.
template <class TDb>
TBareFetch bestBareFetch(TDb&& db, const QString& what, const QString& sql, int Rounds = 2,
                         const QVariantList& params = {})
{
    TBareFetch best{1e300, 0, 0};
    for (int round = 0; round < Rounds; ++round) {
        const TBareFetch r = bareFetch(db, sql, params);
        std::printf("floor, bare fetch of %s through our layer: %.3f s (CPU %.3f s), %lld rows\n",
                    what.toUtf8().constData(), r.Seconds, r.Cpu, r.Rows);
        if (r.Seconds < best.Seconds)
            best = r;
    }
    return best;
}

// The ratio of a time to its floor's, printed as "ratio to <what> 1.23".
inline double ratioTo(double ours, double floor) { return floor > 0 ? ours / floor : 0.0; }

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

// The floor of an isql-fb script: its statements run through our layer in one transaction, the
// rows of each fetched and decoded, nothing formatted; SET lines and COMMIT are isql's own and are
// skipped, and what the statements changed is rolled back (isql-fb's run has left it done).
inline TBareFetch bareFetchOfScript(const QString& path, const QString& script)
{
    TFbDatabase db;
    db.setDatabaseName(path);
    db.connect();
    TBareFetch r;
    QElapsedTimer t;
    t.start();
    const double c0 = cpuSeconds();
    {
        TFbTransaction tr(&db);
        tr.setParams(true, true, false);
        for (const QString& statement : SplitSqlScript(script)) {
            const QString s = statement.trimmed();
            if (s.isEmpty() || s.startsWith(QStringLiteral("set "), Qt::CaseInsensitive)
                || s.compare(QStringLiteral("commit"), Qt::CaseInsensitive) == 0)
                continue;
            TFbQuery q(&tr);
            q.setSQL(s);
            q.execute();
            const int fields = q.isOpen() ? q.fieldCount() : 0;
            for (; fields > 0 && !q.eof(); q.next(), ++r.Rows)
                for (int f = 0; f < fields; ++f)
                    (void)q.value(f);
            q.close();
        }
        tr.rollback();
    }
    r.Seconds = seconds(t);
    r.Cpu = cpuSeconds() - c0;
    db.disconnect();
    return r;
}

// isql-fb beside its floor: each run of a script by isql-fb (its rows formatted to /dev/null) is
// followed by the bare fetch of the same statements through our layer, both printed as measured;
// the best of each is kept. Report prints a time of ours against both.
struct TIsqlAndFloor
{
    double Isql = 1e300;
    TBareFetch Bare{1e300, 0, 0};

    double Run(const QString& path, const QString& script, const QString& folder)
    {
        const double isql = runIsql(path, script, folder);
        const TBareFetch bare = bareFetchOfScript(path, script);
        std::printf("isql-fb %.3f s; floor, the same statements fetched bare through our layer %.3f s (CPU %.3f s, %lld "
                    "rows)\n",
                    isql, bare.Seconds, bare.Cpu, bare.Rows);
        Isql = std::min(Isql, isql);
        if (bare.Seconds < Bare.Seconds)
            Bare = bare;
        return isql;
    }

    void Report(const char* what, double ours) const
    {
        std::printf("%s %.3f s: / isql-fb %.2f, / bare fetch %.2f (isql-fb %.3f s, bare fetch %.3f s, %lld rows)\n", what,
                    ours, ratioTo(ours, Isql), ratioTo(ours, Bare.Seconds), Isql, Bare.Seconds, Bare.Rows);
    }
};

#endif // BENCH_BENCHSUPPORT_H
