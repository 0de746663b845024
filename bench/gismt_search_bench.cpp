// The code search of the true API against a loopback stand-in (plain HTTP on 127.0.0.1): N pages of
// 100 codes read by TGisMTUtils::GetCisInfoMulti into a new dBASE table, against python3
// (http.client and json) posting the same bodies to the same host and writing the same rows as
// CSV; the same search into a client dataset beside it (the dBASE table's rows are the search's
// hundred fixed-width fields, some 8 KB a row). Each side three times; the best times and their
// ratios printed.
// Usage: gismt_search_bench [pages]   (100 by default)
#include "bench/BenchSupport.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbSchema.h"
#include "dbkit/kmFib.h"
#include "marking/GisMTUtilsUnit.h"
#include "platform/tables/Table.h"
#include "platform/dataset/ClientDataSet.h"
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

// Takes the port and the output path as arguments. It keeps its place between pages as the SGTIN
// and date of the last row written: while last_sgtin is empty the request carries no position and
// so asks for the first page. The loop ends only on a page with isLastPage set. No header row is
// written, so lines in the CSV equal codes received.
const char* const PythonSide = R"PY(
import http.client, json, sys, csv
port, out = int(sys.argv[1]), sys.argv[2]
columns = ['cis', 'sgtin', 'gtin', 'producerInn', 'productName', 'status', 'emissionDate', 'productGroup',
           'ownerInn', 'ownerName', 'generalPackageType', 'statusExt']
conn = http.client.HTTPConnection('127.0.0.1', port)
last_sgtin, last_date = '', ''
with open(out, 'w', newline='') as f:
    w = csv.writer(f)
    while True:
        paging = '"perPage": 100,'
        if last_sgtin:
            paging += '"lastEmissionDate": %s,"sgtin": %s,' % (json.dumps(last_date), json.dumps(last_sgtin))
        paging += '"direction": 0'
        body = '{"filter": {"productGroups": ["milk"]} ,"pagination": {' + paging + '}}'
        conn.request('POST', '/api/v4/true-api/cises/search', body.encode('utf-8'),
                     {'Content-type': 'application/json;charset=utf-8', 'accept': '*/*',
                      'Authorization': 'Bearer bench-token'})
        answer = json.loads(conn.getresponse().read().decode('utf-8'))
        for e in answer['result']:
            w.writerow([e.get(c, '') for c in columns])
            last_sgtin, last_date = e['sgtin'], e['emissionDate']
        if answer['isLastPage']:
            break
)PY";

QJsonObject element(int N)
{
    return {{"cis", QStringLiteral("0104600000000012215SERIAL%1").arg(N, 7, 10, QChar(u'0'))},
            {"sgtin", QStringLiteral("04600000000012SERIAL%1").arg(N, 7, 10, QChar(u'0'))},
            {"gtin", "04600000000012"},
            {"producerInn", "7700000001"},
            {"productName", QStringLiteral("Молоко 3,2% %1").arg(N)},
            {"status", "INTRODUCED"},
            {"emissionDate", QStringLiteral("2024-01-01T00:00:%1Z").arg(N % 60, 2, 10, QChar(u'0'))},
            {"productGroup", "milk"},
            {"ownerInn", "7700000002"},
            {"ownerName", QStringLiteral("Аптека")},
            {"generalPackageType", "UNIT"},
            {"statusExt", "IN_GRAY_ZONE"}};
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    // Qt picks its platform plugin while QApplication is constructed, so the variables have to be
    // set before it. The XDG ones point into the temporary directory, which keeps the run away
    // from the user's own settings and data.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
    QApplication app(argc, argv);
    SetAppExeFileName(dir.filePath(QStringLiteral("bin/ostprice")));
    const int pages = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100;

    // Pages of 100, the next one after the element whose number the last SGTIN carries.
    QList<QByteArray> answers;
    // The answers are serialized before any timing, so during a search the server only looks up
    // and copies a ready body. The last page alone gets isLastPage true, which is what ends the
    // script's loop.
    for (int p = 0; p < pages; ++p) {
        QJsonArray result;
        for (int i = 0; i < 100; ++i)
            result << element(p * 100 + i + 1);
        answers << QJsonDocument(QJsonObject{{"isLastPage", p == pages - 1}, {"result", result}})
                       .toJson(QJsonDocument::Compact);
    }
    httplib::Server server;
    // Turns off Nagle's algorithm, which can hold back small writes and would add waiting to each
    // page.
    server.set_tcp_nodelay(true);
    // The handler runs on the server's threads and reads answers by reference. That holds because
    // the list is complete by now, is not changed later and is declared before the server, so it
    // outlives it.
    server.Post("/api/v4/true-api/cises/search", [&](const httplib::Request& q, httplib::Response& a) {
        const QJsonObject paging =
            QJsonDocument::fromJson(QByteArray::fromStdString(q.body)).object().value("pagination").toObject();
        // A first request has no sgtin, and the empty text converts to 0, giving page 0. After
        // page 0 the last SGTIN ends in 0000100, and 100 / 100 gives index 1, the page with
        // elements 101 to 200. An index past the end yields an empty body.
        const int last = paging.value("sgtin").toString().right(7).toInt();
        a.set_content(answers.value(last / 100).toStdString(), "application/json");
    });
    // Binding comes before the thread starts, so the port the system picked is known here for both
    // the settings and the script's argument.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });

    const QString path = dir.filePath(QStringLiteral("gismt.fdb"));
    qint64 storage = 0;
    {
        TFbDatabase db;
        CreateBenchDatabase(db, path);
        // The returned id ties everything together: the token row below refers to it, and both
        // searches are run for this storage.
        storage = FibExecSQL(QStringLiteral("insert into orgs (name, is_storage, inn) values ('Аптека', 1, '7700000002') "
                                            "returning id"),
                             {}, &db)
                      .toLongLong();
        FibExecSQL(QStringLiteral("insert into orgs_tokens (id_orgs, token, token_type) values (?, 'bench-token', "
                                  "'GISMT_TOKEN')"),
                   {storage}, &db);
        db.disconnect();
    }
    // The port differs from run to run, so the address is written to the settings here, before the
    // first search.
    AppIniFile().WriteString(QStringLiteral("HTTP_GISMT"), QStringLiteral("ApiHost"),
                             QStringLiteral("http://127.0.0.1:%1/").arg(port));
    TDM dm;
    dm.UIBDB()->setDatabaseName(path);
    dm.FibDB()->setDatabaseName(path);
    dm.Connect(false);

    const QString script = dir.filePath(QStringLiteral("side.py"));
    {
        QFile f(script);
        f.open(QIODevice::WriteOnly);
        f.write(PythonSide);
    }
    TGisMTUtils::TCisSearchFilter filter;
    filter.GoodsGroups = {QStringLiteral("milk")};
    // Start values larger than any expected time, so the first round always replaces them through
    // std::min.
    double ours = 1e9, inMemory = 1e9, python = 1e9;
    int ourRows = 0, memoryRows = 0;
    qint64 pythonRows = 0;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer t;
        t.start();
        {
            // Closing the table and deleting its file are inside the timed block, as the clock is
            // read after it. The file is removed only once the table is closed, and no round
            // leaves its rows behind for the next.
            TDbf table;
            QString stop;
            TGisMTUtils::GetCisInfoMulti(storage, filter, nullptr, &table, stop);
            ourRows = table.RecordCount();
            table.Close();
            QFile::remove(table.FullFileName());
        }
        ours = std::min(ours, seconds(t));
        t.restart();
        {
            TClientDataSet data;
            QString stop;
            TGisMTUtils::GetCisInfoMulti(storage, filter, nullptr, &data, stop);
            memoryRows = data.RecordCount();
        }
        inMemory = std::min(inMemory, seconds(t));
        // The clock starts before the process does, so python3's figure includes starting the
        // interpreter and its imports, in every round.
        t.restart();
        QProcess py;
        py.start(QStringLiteral("python3"), {script, QString::number(port), dir.filePath(QStringLiteral("python.csv"))});
        py.waitForFinished(-1);
        python = std::min(python, seconds(t));
        if (py.exitCode() != 0)
            std::printf("python3: %s\n", py.readAllStandardError().constData());
        QFile pc(dir.filePath(QStringLiteral("python.csv")));
        // The script reopens its file with 'w', so this counts the latest round only. Each row
        // ends in one newline and no value contains one: 100 pages give 10,000. A file that cannot
        // be opened counts as 0.
        pythonRows = pc.open(QIODevice::ReadOnly) ? pc.readAll().count('\n') : 0;
    }
    std::printf("code search: %d pages, %d rows into dBASE, %d into a client dataset (python %lld CSV rows)\n", pages,
                ourRows, memoryRows, pythonRows);
    // A ratio below 1 means our side was faster.
    std::printf("dBASE: ours %.3f s, python3 %.3f s, ratio %.2f\n", ours, python, ours / python);
    std::printf("client dataset: ours %.3f s, python3 %.3f s, ratio %.2f\n", inMemory, python, inMemory / python);
    // The order matters: listen_after_bind returns only after stop, so joining first would wait
    // forever, and destroying a thread that was not joined terminates the program.
    server.stop();
    serving.join();
    return 0;
}
