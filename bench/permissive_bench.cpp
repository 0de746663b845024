// Single-mark online checks of the permissive mode against a loopback stand-in of the operator's
// host (plain HTTP on 127.0.0.1, host table fresh): N calls of TGisMTCashUtils::QueryMarkInfo, each
// answer's lines written as CSV rows, against python3 (http.client and json) posting the same
// bodies to the same host and writing the same rows. Each side three times; the best times and
// their ratio printed.
// Usage: permissive_bench [checks]   (1000 by default)
#include "bench/BenchSupport.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbSchema.h"
#include "dbkit/kmFib.h"
#include "marking/GisMTCashUtilsUnit.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <httplib.h>
#include <thread>

namespace {

// Written to side.py by main and run as python3 side.py port count out. Its rows have to equal the
// C++ side's byte for byte, so it writes the line order expected from QueryMarkInfo: Online, Host,
// the answer's keys sorted, marks_count, then each mark's keys sorted, with compact JSON values.
// csv.writer ends a row with \r\n, and newline='' keeps Python from altering that. One connection
// object serves the whole run.
const char* const PythonSide = R"PY(
import http.client, json, sys, csv
port, count, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
conn = http.client.HTTPConnection('127.0.0.1', port)
with open(out, 'w', newline='') as f:
    w = csv.writer(f)
    for i in range(count):
        body = json.dumps({'codes': ['0104600000000012215MARK%d' % i]}, separators=(',', ':'))
        conn.request('POST', '/api/v4/true-api/codes/check', body,
                     {'Content-type': 'application/json;charset=utf-8', 'accept': '*/*', 'X-API-KEY': 'bench-token'})
        answer = json.loads(conn.getresponse().read().decode('utf-8'))
        lines = ['Online=1', 'Host=http://127.0.0.1:%d' % port]
        for k, v in sorted(answer.items()):
            if k != 'codes':
                lines.append('%s=%s' % (k, json.dumps(v, separators=(',', ':'), ensure_ascii=False)))
        lines.append('marks_count=%d' % len(answer['codes']))
        for n, m in enumerate(answer['codes']):
            for k, v in sorted(m.items()):
                lines.append('mark%d.%s=%s' % (n, k, json.dumps(v, separators=(',', ':'), ensure_ascii=False)))
        for line in lines:
            name, value = line.split('=', 1)
            w.writerow([i, name, value])
)PY";

// Quotes a field only when its content demands it and doubles inner quotes, as csv.writer does by
// default; the file comparison at the end rests on this. The JSON text "R", quotes included, comes
// out as """R""", while a plain 0 stays 0.
QString csvField(const QString& v)
{
    if (!v.contains(u',') && !v.contains(u'"') && !v.contains(u'\n'))
        return v;
    return u'"' + QString(v).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

} // namespace

int main(int argc, char** argv)
{
    // Declared first, so destroyed last: the database, the settings and both CSV files live under
    // it.
    QTemporaryDir dir;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Set before QApplication and any settings code can ask for a standard path, so the run reads
    // and writes its configuration and data under the temporary folder and not in the user's own.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
    QApplication app(argc, argv);
    SetAppExeFileName(dir.filePath(QStringLiteral("bin/ostprice")));
    const int checks = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000;

    httplib::Server server;
    server.set_tcp_nodelay(true);
    int port = 0;
    // port is captured by reference because it is still 0 here; the handler reads it when a
    // request arrives, by which time the bind below has set it.
    server.Get("/api/v4/true-api/cdn/info", [&](const httplib::Request&, httplib::Response& a) {
        a.set_content(QStringLiteral("{\"hosts\":[{\"host\":\"http://127.0.0.1:%1\"}]}").arg(port).toStdString(),
                      "application/json");
    });
    server.Get("/api/v4/true-api/cdn/health/check", [](const httplib::Request&, httplib::Response& a) {
        a.set_content(R"({"code":0,"description":"ok","avgTimeMs":3})", "application/json");
    });
    server.Post("/api/v4/true-api/codes/check", [](const httplib::Request& q, httplib::Response& a) {
        QJsonArray codes;
        // Answers one mark for each code posted, echoing it as cis, so a single-mark request gets
        // a single-mark answer and both sides parse the same text.
        for (const QJsonValue& v : QJsonDocument::fromJson(QByteArray::fromStdString(q.body)).object().value("codes").toArray())
            codes << QJsonObject{{"cis", v.toString()}, {"found", true}, {"valid", true}, {"verified", true}};
        a.set_content(QJsonDocument(QJsonObject{{"code", 0}, {"codes", codes}, {"reqId", "R"}})
                          .toJson(QJsonDocument::Compact)
                          .toStdString(),
                      "application/json");
    });
    // Binding comes first and returns the chosen port, so the value is final before the serving
    // thread and the settings use it. listen_after_bind then blocks until stop(), hence a thread
    // of its own.
    port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });

    const QString path = dir.filePath(QStringLiteral("permissive.fdb"));
    {
        TFbDatabase db;
        CreateBenchDatabase(db, path);
        // The new organisation's id ties three things together: the token row below, the current
        // storage in the settings, and so the token that GetToken(0) is asked for later. The
        // literal bench-token also stands in PythonSide's X-API-KEY header; change both together.
        const qint64 storage =
            FibExecSQL(QStringLiteral("insert into orgs (name, is_storage) values ('Аптека', 1) returning id"), {}, &db)
                .toLongLong();
        FibExecSQL(QStringLiteral("insert into orgs_tokens (id_orgs, token, token_type) values (?, 'bench-token', "
                                  "'GISMT_CASH')"),
                   {storage}, &db);
        AppIniFile().SetCurrentStorage(storage);
        db.disconnect();
    }
    AppIniFile().WriteString(QStringLiteral("HTTP_GISMT"), QStringLiteral("CdnInfoHost"),
                             QStringLiteral("http://127.0.0.1:%1").arg(port));
    TDM dm;
    dm.UIBDB()->setDatabaseName(path);
    dm.FibDB()->setDatabaseName(path);
    dm.Connect(false);
    const QString token = TGisMTCashUtils::GetToken(0);
    // Done once ahead of the rounds, so its time enters neither side's figure.
    TGisMTCashUtils::CheckHosts(token, true, false);

    const QString script = dir.filePath(QStringLiteral("side.py"));
    {
        QFile f(script);
        f.open(QIODevice::WriteOnly);
        f.write(PythonSide);
    }
    double ours = 1e9, python = 1e9;
    qint64 ourRows = 0, pythonRows = 0;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer t;
        // Our time covers opening the file, the calls, the formatting and the write; the inner
        // block closes the file before the clock is read. Python's time likewise covers its whole
        // process, interpreter start included.
        t.start();
        {
            QFile out(dir.filePath(QStringLiteral("ours.csv")));
            out.open(QIODevice::WriteOnly | QIODevice::Truncate);
            QString source;
            QStringList lines;
            QByteArray rows;
            ourRows = 0;
            for (int i = 0; i < checks; ++i) {
                TGisMTCashUtils::QueryMarkInfo(token, {QStringLiteral("0104600000000012215MARK%1").arg(i)}, source, lines);
                for (const QString& line : lines) {
                    // Splits at the first equals sign only, like split('=', 1) in the script:
                    // a=b=c gives a and b=c.
                    const qsizetype eq = line.indexOf(u'=');
                    rows += (QString::number(i) + u',' + csvField(line.left(eq)) + u',' + csvField(line.mid(eq + 1))
                             + QStringLiteral("\r\n"))
                                .toUtf8();
                    ++ourRows;
                }
            }
            out.write(rows);
        }
        ours = std::min(ours, seconds(t));
        t.restart();
        QProcess py;
        py.start(QStringLiteral("python3"), {script, QString::number(port), QString::number(checks),
                                              dir.filePath(QStringLiteral("python.csv"))});
        // -1 waits without limit; the default would give up after 30 seconds and cut a long run
        // short.
        py.waitForFinished(-1);
        python = std::min(python, seconds(t));
        if (py.exitCode() != 0)
            std::printf("python3: %s\n", py.readAllStandardError().constData());
        QFile pc(dir.filePath(QStringLiteral("python.csv")));
        // Each row ends in one line feed, so counting them counts the rows; a file that can't be
        // opened counts as 0.
        pythonRows = pc.open(QIODevice::ReadOnly) ? pc.readAll().count('\n') : 0;
    }
    // Compares the files of the last round, since each round overwrites them. A difference shows
    // only in the printed word, not in the exit code.
    const bool same = [&] {
        QFile a(dir.filePath(QStringLiteral("ours.csv"))), b(dir.filePath(QStringLiteral("python.csv")));
        return a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly) && a.readAll() == b.readAll();
    }();
    std::printf("permissive checks: %d single-mark checks, %lld rows (python %lld, files %s)\n", checks, ourRows,
                pythonRows, same ? "equal" : "differ");
    std::printf("ours %.3f s, python3 %.3f s, ratio %.2f\n", ours, python, ours / python);
    // stop() makes listen_after_bind return, so it has to come before join(); destroying a thread
    // that was not joined would end the program.
    server.stop();
    serving.join();
    return 0;
}
