// The regulator's search on an HTTPS stand-in of 127.0.0.1 (trusted through the HTTP client's CA
// setting), answering with a workbook made by xlwt; the rejected-series database beside it.
#ifndef REGISTERS_TESTS_BADSERIESWEBSTANDIN_H
#define REGISTERS_TESTS_BADSERIESWEBSTANDIN_H

#include "registers/tests/BadSeriesImportFixture.h"
#include "services/CurlTransfer.h"
#include "testkit/TestHttpServer.h"
#include "testkit/TestPeer.h"

#include <QFile>
#include <QMutex>
#include <QProcess>

// A workbook of the regulator's answer, made by xlwt.
inline QByteArray MakeAnswerWorkbook(const QString& Dir, bool WithProducer)
{
    const QString python = PythonWithModule(QStringLiteral("xlwt"));
    if (python.isEmpty()) {
        ADD_FAILURE() << "no python3 with xlwt (python3-xlwt)";
        return {};
    }
    const QString file = Dir + QStringLiteral("/answer.xls");
    // Without the producer the fourth heading reads «Изготовитель», which the load does not accept
    // as the producer's column; the rest of the sheet stays the same.
    const QString producer = WithProducer ? QStringLiteral("Производитель") : QStringLiteral("Изготовитель");
    // One cell holds two series and the other row holds one, so two data rows stand for three
    // series. The second row also lacks a date in its letter and a status.
    const QString script = QStringLiteral(
        "import sys, xlwt\n"
        "b = xlwt.Workbook(encoding='utf-8'); s = b.add_sheet('Лист1')\n"
        "rows = [['Серия','ТН','Упаковка','%1','Страна','Информационное письмо','Тип','Статус ЛС'],\n"
        " ['АН. A123 от 01.02.2023, B456','Аспирин®','таб. №10','Байер','Германия','№ 01И-123/23 от 15.03.2023',"
        "'Брак','Изъятие'],\n"
        " ['c789','Анальгин','','Фарм','Россия','Письмо без даты','Фальсификат','']]\n"
        "for r, row in enumerate(rows):\n"
        "    for c, v in enumerate(row): s.write(r, c, v)\n"
        "b.save(sys.argv[1])\n").arg(producer);
    QProcess p;
    p.start(python, {QStringLiteral("-c"), script, file});
    p.waitForFinished(TestPeerWaitMs);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QFile f(file);
    // An unreadable file gives an empty array, as a missing xlwt does, so one isEmpty() check
    // covers both.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class BadSeriesWebTest : public BadSeriesImportBase
{
protected:
    void SetUp() override
    {
        BadSeriesImportBase::SetUp();
        tls = MakeTestTls(tlsDir.path());
        ca = std::make_unique<TScopedSetting<QString>>(SetCurlCaFile, tls.CaFile);
        server = std::make_unique<TestHttpServer>(tls.CertFile, tls.KeyFile);
        // The handler captures the fixture and reads workbook at request time: a test sets it
        // before a load and can swap it between loads.
        server->server().Get("/services/lssearch", [this](const httplib::Request& q, httplib::Response& a) {
            {
                // Requests are handled on the server's threads, so the list is locked here and in
                // requests().
                QMutexLocker lock(&mutex);
                targets.append(QString::fromStdString(q.target));
            }
            a.set_content(workbook.toStdString(), "application/vnd.ms-excel");
        });
        ASSERT_TRUE(server->Start());
        // Set after the start because the address includes the port of the running server.
        AppIniFile().SetBadSeriesRZNDHost(QStringLiteral("127.0.0.1:") + QString::number(server->Port()));
    }
    QStringList requests()
    {
        QMutexLocker lock(&mutex);
        // The copy is made while the lock is held, so the caller's list no longer changes.
        return targets;
    }

    QTemporaryDir tlsDir;
    TestTlsFiles tls;
    std::unique_ptr<TScopedSetting<QString>> ca;
    std::unique_ptr<TestHttpServer> server;
    QMutex mutex;
    QStringList targets;
    QByteArray workbook;
};

#endif // REGISTERS_TESTS_BADSERIESWEBSTANDIN_H
