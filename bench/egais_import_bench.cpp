// ImportEgaisDocuments of 20 waybills of 200 positions with 10 marks each and a rests reply of
// 5,000 positions, served by a local stand-in of the transport module, against isql-fb running the
// same inserts (without the archives) from a prepared script in one transaction. Each side gets a
// fresh database per round; the best of three rounds counts.
//
//   egais_import_bench [waybills] [positions] [marks] [rests]
#include "bench/BenchSupport.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/kmFib.h"
#include "marking/EgaisImport.h"
#include "marking/tests/EgaisImportDocs.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"

#include <QApplication>
#include <QMap>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <httplib.h>
#include <thread>

namespace {

// Builds one set of waybills and feeds it to both contenders: as XML documents from a local HTTP
// server for ImportEgaisDocuments, and as a generated insert script for isql-fb. sqlText makes the
// script's string literals, doubling quotes so that O'Neil becomes 'O''Neil'. The server must be
// bound before the document list is written, because the list holds full addresses with the port.
// Its thread then answers from data that no longer changes, through all rounds, until main stops
// and joins it. Databases are created and disconnected outside the timings.
QString sqlText(const QString& S) { return u'\'' + QString(S).replace(u'\'', QStringLiteral("''")) + u'\''; }

// The inserts the import makes, as one isql script.
QString isqlScript(const QList<EgaisDocs::TWaybill>& Waybills, int RestsCount)
{
    QString s;
    // Room for about 16 million characters up front, so the long script is not copied again and
    // again as it grows.
    s.reserve(16 << 20);
    // Runs on across all waybills instead of restarting, because it is the key of the position
    // rows and the marks refer to it.
    qint64 idRow = 0;
    for (int w = 0; w < Waybills.size(); ++w) {
        const EgaisDocs::TWaybill& wb = Waybills[w];
        const int idDoc = w + 1;
        // The ids are written out, so that positions can name their waybill without asking the
        // database. The five strings go into a single arg call, which fills %2 to %6 together and
        // never looks for place markers inside inserted text.
        s += QStringLiteral("insert into import_invoices (id,systag,id_extern,import_dt,summary,date_doc,date_shipping,"
                            "number_doc,name_org,id_org_extern,inn_org,kpp_org,name_consignee,id_consignee_extern,"
                            "inn_consignee,kpp_consignee) values (%1,'ЕГАИС',%2,current_timestamp,1000,'%3','%4',%5,"
                            "'Опт & Ко',%6,'7700000002','770002002','Магазин','030000000001','5500000001','550001001');\n")
                 .arg(idDoc)
                 .arg(sqlText(wb.Identity), wb.Date, wb.ShippingDate, sqlText(wb.Number), sqlText(wb.ShipperCode));
        for (int p = 1; p <= wb.Positions; ++p) {
            ++idRow;
            // Every value derives from the position number. Position 3 of WB-1 gets quantity 6,
            // code 010000000003 and the registration ids FA-3 and FB-WB-1-3.
            s += QStringLiteral("insert into import_invoices_rows (id,id_import_invoices,quantity,price,product_type,name,"
                                "code,vcode,capacity,alcvolume,inn_producer,kpp_producer,code_producer,name_producer,"
                                "code_iso_num_country,address_country,egais_regid,egais_bregid) values (%1,%2,%3,100.005,"
                                "'АП','Водка \"Тест\" %4 /0.5','01000000000%4','200',0.5,40,'7700000001','770001001',"
                                "'010000000777','Завод','643','Москва','FA-%4','FB-%5-%4');\n")
                     .arg(idRow)
                     .arg(idDoc)
                     .arg(p * 2)
                     .arg(p)
                     .arg(wb.Identity);
            // Boxes times marks per box gives the marks of one position. Mark 2 in box 1 of
            // position 3 of WB-1 is WB-1-3-1-2-MARK in box BOX-3-1. With the default sizes this
            // makes 40000 of the script's 49020 inserts.
            for (int b = 1; b <= wb.Boxes; ++b)
                for (int m = 1; m <= wb.MarksPerBox; ++m)
                    s += QStringLiteral("insert into import_invoices_marks (id_import_invoices_rows,barcode,boxnumber) "
                                        "values (%1,'%2-%3-%4-%5-MARK','BOX-%3-%4');\n")
                             .arg(idRow)
                             .arg(wb.Identity)
                             .arg(p)
                             .arg(b)
                             .arg(m);
        }
    }
    // Row 7 gets quantity 7.5, the ids F1-7 and F2-7 and the code 02000000007.
    for (int i = 1; i <= RestsCount; ++i)
        s += QStringLiteral("insert into rests_egais (EGAIS_DT,REG_ID,QUANTITY,InformF1RegID,InformF2RegID,FullName,AlcCode,"
                            "Capacity,UnitType,AlcVolume,ProductVCode,Producer_type,Producer_ClientRegID,Producer_INN,"
                            "Producer_KPP,Producer_fullname,Producer_ShortName,Producer_country,Producer_regioncode,"
                            "producer_description) values ('2026-12-05 10:15:30.123',1,%1.5,'F1-%1','F2-%1','Вино %1',"
                            "'0200000000%1',0.75,'Packed',12,'400','FO','050000000001',null,null,'Шато','Шато','250','77',"
                            "'Бордо');\n")
                 .arg(i);
    // The only commit, so all the inserts form one transaction.
    s += QStringLiteral("commit;\n");
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    // The environment has to be set before QApplication is constructed, since that is when Qt
    // picks its platform plugin. The two XDG directories lead into the temporary one, keeping
    // settings and data of the user's account out of the run.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
    QApplication app(argc, argv);
    SetAppExeFileName(dir.filePath(QStringLiteral("bin/ostprice")));
    // The default applies only when the argument is absent; text that is not a number becomes 0.
    auto arg = [&](int i, int def) { return argc > i ? QString::fromLocal8Bit(argv[i]).toInt() : def; };
    const int waybills = arg(1, 20), positions = arg(2, 200), marks = arg(3, 10), restsCount = arg(4, 5000);

    // Keyed by the request path, exactly as the server receives it.
    QMap<std::string, QByteArray> docs;
    QList<EgaisDocs::TWaybill> list;
    for (int w = 1; w <= waybills; ++w) {
        EgaisDocs::TWaybill wb;
        wb.Identity = QStringLiteral("WB-%1").arg(w);
        wb.Number = QStringLiteral("N-%1").arg(w);
        wb.Positions = positions;
        // One box holds all the marks of a position, so the mark count from the command line is
        // the count per position.
        wb.Boxes = 1;
        wb.MarksPerBox = marks;
        // The same object goes to the script and to the XML below, which keeps the two workloads
        // equal.
        list << wb;
        docs[QStringLiteral("/opt/out/WayBill_v4/%1").arg(w).toStdString()] = EgaisDocs::waybill(wb);
    }
    docs["/opt/out/ReplyRests_v2/1"] = EgaisDocs::rests(restsCount, false);

    httplib::Server server;
    // Switches off the delay TCP may add to small packets, which would otherwise count as import
    // time.
    server.set_tcp_nodelay(true);
    // The system picks a free port, so parallel runs do not collide.
    const int port = server.bind_to_any_port("127.0.0.1");
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
    QByteArray listXml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><A>";
    for (auto it = docs.cbegin(); it != docs.cend(); ++it)
        listXml += "<url replyId=\"REQ-1\">" + (base + QString::fromStdString(it.key())).toUtf8() + "</url>";
    listXml += "<ver>2</ver></A>";
    server.Get("/opt/out", [&](const httplib::Request&, httplib::Response& a) { a.set_content(listXml.toStdString(), "text/xml"); });
    // The pattern demands at least one character after the slash, so it never takes the request
    // for the list itself. An unknown path gets an empty body.
    server.Get(R"(/opt/out/.+)", [&](const httplib::Request& q, httplib::Response& a) {
        // value() only reads the map, so the server thread does not alter what main owns.
        a.set_content(docs.value(q.path).toStdString(), "text/xml");
    });
    std::thread serving([&] { server.listen_after_bind(); });

    const QString script = isqlScript(list, restsCount);
    double ours = 1e9;
    TIsqlAndFloor isql;
    QString log;
    // Databases get a new name each round, so neither side ever inserts into tables already
    // filled.
    for (int round = 0; round < 3; ++round) {
        const QString path = dir.filePath(QStringLiteral("ours%1.fdb").arg(round));
        {
            TFbDatabase db;
            CreateBenchDatabase(db, path);
            db.disconnect();
        }
        {
            // Lives in its own block, so the data module is gone before the isql-fb side begins.
            TDM dm;
            dm.UIBDB()->setDatabaseName(path);
            dm.FibDB()->setDatabaseName(path);
            dm.Connect(false);
            // The documents stay served for the next round.
            TMyDBIniFile(nullptr, dm.FibDB()).SetEgaisDeleteDocsFromSiteAfterRead(false);
            // Started after connecting, so only the import is measured, including its HTTP
            // requests.
            QElapsedTimer t;
            t.start();
            log = ImportEgaisDocuments(dm, base);
            ours = std::min(ours, seconds(t));
        }
        const QString other = dir.filePath(QStringLiteral("isql%1.fdb").arg(round));
        {
            TFbDatabase db;
            CreateBenchDatabase(db, other);
            // isql-fb is a separate process, so this one has to let go of the file first.
            db.disconnect();
        }
        isql.Run(other, script, dir.path());
    }
    // Prints just the summary lines of the last round's log.
    std::printf("%s\n", qPrintable(log.split(QStringLiteral("\r\n")).filter(QStringLiteral(": всего :")).join(u'\n')));
    std::printf("EGAIS import: %d waybills x %d positions x %d marks, rests of %d positions\n", waybills, positions,
                marks, restsCount);
    std::printf("ours %.3f s, isql-fb %.3f s, ratio %.2f\n", ours, isql.Isql, ours / isql.Isql);
    isql.Report("EGAIS import", ours);
    // The order matters: stop() makes the listening call return, and only then can join() finish.
    // Destroying a thread that was not joined would end the program.
    server.stop();
    serving.join();
    return 0;
}
