// LibreOffice as a benchmark's peer, timed net of its start-up: one headless run converts a small
// file, the measured file and a copy of the small file, and says "convert <file>" as it has read
// each; the measured file's time is from its word on the first small file to its word on the
// second (adding the writing of the first and the reading of a small file). The start-up is timed
// apart: a run of the small file alone.
#ifndef BENCH_OFFICEBENCH_H
#define BENCH_OFFICEBENCH_H

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

struct TOfficeRun
{
    double Net = 0;     // ms, the measured file net of the start-up
    double Total = 0;   // ms, the whole run
};

// soffice's path, empty when LibreOffice is not installed.
inline QString sofficePath() { return QStandardPaths::findExecutable(QStringLiteral("soffice")); }

// One run converting Files with the filter (as --convert-to takes it) into OutDir, with the
// profile folder Profile. Exits the benchmark when LibreOffice fails.
inline TOfficeRun officeConvert(const QString& Profile, const QString& Filter, const QStringList& Files,
                                const QString& OutDir)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer t;
    t.start();
    p.start(sofficePath(),
            QStringList{QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(Profile).toString(),
                        QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
                        Filter, QStringLiteral("--outdir"), OutDir}
                + Files);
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
    TOfficeRun r;
    r.Total = double(t.nsecsElapsed()) / 1e6;
    if (p.exitCode() != 0 || said.size() != size_t(Files.size())) {
        std::printf("soffice failed (%d of %d files said)\n", int(said.size()), int(Files.size()));
        std::exit(2);
    }
    r.Net = said.size() >= 3 ? said[2] - said[0] : r.Total;
    return r;
}

// The measured file net of the start-up (best of Passes), each pass printed as it is measured
// with the run of the small file alone; the first run, which makes the profile, does not count.
// Small is a small file of the same kind; its copy is made beside it.
struct TOfficeFigures
{
    double Net = 1e300;       // ms, best
    double StartUp = 1e300;   // ms, best run of the small file alone
    double Total = 1e300;     // ms, best whole run with the measured file
};

inline TOfficeFigures officeNetOfStartUp(const QString& Profile, const QString& Filter, const QString& File,
                                         const QString& Small, const QString& OutDir, int Passes)
{
    const QString small2 = Small.left(Small.lastIndexOf(u'.')) + QStringLiteral("_2") + Small.mid(Small.lastIndexOf(u'.'));
    QFile::remove(small2);
    QFile::copy(Small, small2);
    std::printf("LibreOffice: first start (makes its profile, not counted): %.1f ms\n",
                officeConvert(Profile, Filter, {Small}, OutDir).Total);
    TOfficeFigures f;
    for (int pass = 0; pass < Passes; ++pass) {
        const double alone = officeConvert(Profile, Filter, {Small}, OutDir).Total;
        const TOfficeRun run = officeConvert(Profile, Filter, {Small, File, small2}, OutDir);
        std::printf("LibreOffice, pass %d: start-up (the small file alone) %.1f ms; the file %.1f ms net of its start-up "
                    "(%.1f ms the whole run)\n",
                    pass + 1, alone, run.Net, run.Total);
        f.StartUp = std::min(f.StartUp, alone);
        f.Net = std::min(f.Net, run.Net);
        f.Total = std::min(f.Total, run.Total);
    }
    return f;
}

#endif // BENCH_OFFICEBENCH_H
