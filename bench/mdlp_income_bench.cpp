// A shipment notification of 100,000 SGTIN positions loaded from the stand-in MDLP server into the
// incoming journal (LoadIncomeDoc) and read (the header members and the list of positions, streamed
// as ParseIncomeDoc reads a shipment, and through the whole tree for comparison), against xmllint
// --stream --noout on the same file in the same run; goals: read < 3 x, load and read < 5 x.
// Then the full processing (ParseIncomeDoc) of a notification against a one-row invoice, in marks
// per second.
// Usage: mdlp_income_bench [positions] [processed positions]   (run by hand)
// Measured (taskset -c 0,1, best of three, xmllint 0.072-0.077 s): read 1.26-1.28 x xmllint (0.09 s; was
// 3.8-4.8 x on QXmlStreamReader), with the load 2.26-2.46 x, with the first load of the run 2.47-2.73 x (was
// 7.2-8.6 x: 40 ms stalls of the stand-in's small answers behind delayed ACKs, and the answer copied
// into a log text that was off). The load is now mostly the blob insert (~45 ms) and the fetch (~25 ms).
// ParseIncomeDoc 1050-1220 marks/s (unchanged: the marks' queries).
// Measured again at load 38-40 on 8 cores, 100,000 positions: read streamed 0.55-0.56 x xmllint (through
// the tree 0.59-0.66 x), with the load 3.97-4.23 x; the first load of a run 12-13 x, nearly all of it
// the stand-in's 10.5 MB download over loopback (0.6-1.1 s, 0.35-0.45 s later), as timed inside the load.
// The streamed reading adds 30 MB to the peak, the tree 51 MB more.
#include "bench/BenchSupport.h"
#include "mdlp/MDLPXmlReader.h"
#include "mdlp/tests/MDLPStandIn.h"

#include "core/kmVariants.h"
#include "gui/WindowLayer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <cstdio>

using namespace TMDLPUtils;

namespace {

int positionsArg = 100000;
int processedArg = 2000;

QString sgtinOf(int I)
{
    return QStringLiteral("04607028394287") + QStringLiteral("%1").arg(I, 13, 36, QChar(u'0')).toUpper();
}

QString shipment(int Positions, const QString& Number)
{
    QString x;
    x.reserve(Positions * 110 + 1000);
    x += QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<documents version=\"1.38\"><move_order_notification "
                        "action_id=\"601\"><subject_id>SUP-1</subject_id><receiver_id>STORE-1</receiver_id>"
                        "<operation_date>2026-03-01T10:00:00+03:00</operation_date><doc_num>")
         + Number
         + QStringLiteral("</doc_num><doc_date>01.03.2026</doc_date><order_details>\n");
    for (int i = 0; i < Positions; ++i)
        x += QStringLiteral("<union><sgtin>") + sgtinOf(i) + QStringLiteral("</sgtin><cost>120.50</cost><vat_value>10.95</vat_value></union>\n");
    return x + QStringLiteral("</order_details></move_order_notification></documents>\n");
}

} // namespace

class MDLPIncomeBench : public MDLPTest
{
};

TEST_F(MDLPIncomeBench, Run)
{
    const QString text = shipment(positionsArg, QStringLiteral("B-1"));
    const QByteArray bytes = text.toUtf8();
    CreateToken(Org, nullptr);

    // Three documents, each loaded into a row of its own. The client spaces its list and download
    // requests (1 s at most), so the rounds lie apart by more than that and no load waits.
    QElapsedTimer t;
    double firstLoad = 0, load = 1e9;
    TLoadDocResultType loaded;
    for (int round = 0; round < 3; ++round) {
        const QString id = QStringLiteral("BIG-%1").arg(round);
        standIn->PutDocument(id, bytes);
        standIn->PutJournalEntry(true, {{QStringLiteral("document_id"), id},
                                        {QStringLiteral("request_id"), QStringLiteral("R-%1").arg(round)},
                                        {QStringLiteral("date"), QStringLiteral("2026-03-01 10:00:00")},
                                        {QStringLiteral("sys_id"), QStringLiteral("SYS-1")},
                                        {QStringLiteral("sender"), QStringLiteral("SUP-1")},
                                        {QStringLiteral("receiver"), QStringLiteral("STORE-1")},
                                        {QStringLiteral("doc_type"), 601},
                                        {QStringLiteral("doc_status"), QStringLiteral("PROCESSED_DOCUMENT")}});
        if (round > 0)
            QThread::msleep(1100);
        t.start();
        loaded = LoadIncomeDoc(Org, id, false, nullptr);
        const double l = seconds(t);
        ASSERT_EQ(TLoadDocType::ldtInsert, loaded.LoadDocType);
        std::printf("load, round %d: %.3f s\n", round + 1, l);
        if (round == 0)
            firstLoad = l;
        load = std::min(load, l);
    }

    // Other work on the machine makes single runs noisy: the best of three of each side. The
    // positions are read as the document streams (as ParseIncomeDoc reads a shipment), and, for
    // comparison, through the whole tree.
    double fetch = 1e9, tree = 1e9, parse = 1e9, treeParse = 1e9;
    const double peakBefore = peakMiB();
    double peakStreamed = 0, peakTree = 0;
    for (int round = 0; round < 3; ++round) {
        t.restart();
        const QString stored = AsString(dm.QueryValue(QStringLiteral("select document_data from mdlp_income_docs where id = ?"),
                                                      QVariantList{loaded.ID}));
        const double f = seconds(t);
        const QByteArray utf8 = stored.trimmed().toUtf8();
        QStringList positions;
        const TMDLPXmlNode xml = ReadMDLPXml(utf8, u"move_order_notification;order_details",
                                             [&](TMDLPXmlNode& P) { positions << P.TextAt(u"sgtin"); });
        const TMDLPXmlNode* n = xml.Child(QStringLiteral("move_order_notification"));
        ASSERT_TRUE(n);
        qsizetype header = 0;
        for (const char* member : {"doc_num", "doc_date", "subject_id", "receiver_id", "operation_date"})
            header += n->TextAt(QString::fromLatin1(member)).size();
        const double all = seconds(t);
        ASSERT_EQ(positionsArg, positions.size());
        ASSERT_GT(header, 0);
        if (round == 0)
            peakStreamed = peakMiB();
        if (all < parse) {
            fetch = f;
            parse = all;
        }

        t.restart();
        const TMDLPXmlNode whole = ParseMDLPXml(QByteArrayView(utf8));
        const double x = seconds(t);
        QStringList fromTree;
        for (const TMDLPXmlNode& p : whole.Child(QStringLiteral("move_order_notification"))->Child(QStringLiteral("order_details"))->Children)
            fromTree << p.TextAt(QStringLiteral("sgtin"));
        ASSERT_EQ(positions, fromTree);
        std::printf("read, round %d: stored text %.3f s, streamed %.3f s; through the whole tree %.3f s\n", round + 1, f,
                    all - f, f + seconds(t));
        if (round == 0)
            peakTree = peakMiB();
        tree = std::min(tree, x);
        treeParse = std::min(treeParse, f + seconds(t));
    }

    const QString file = path(QStringLiteral("601.xml"));
    writeFile(file, bytes);
    double lint = 1e9;
    for (int round = 0; round < 3; ++round) {
        t.restart();
        ASSERT_EQ(0, QProcess::execute(QStringLiteral("xmllint"), {QStringLiteral("--stream"), QStringLiteral("--noout"), file}));
        std::printf("xmllint --stream --noout, round %d: %.3f s\n", round + 1, seconds(t));
        lint = std::min(lint, seconds(t));
    }
    printLoad("at the end of the reading");
    std::printf("601 of %d positions (%.1f MB): load %.3f s (the first %.3f s), read %.3f s, xmllint --stream %.3f s\n",
                positionsArg, double(bytes.size()) / 1e6, load, firstLoad, parse, lint);
    std::printf("read: stored text %.3f s, streamed with header and positions %.3f s; through the whole tree %.3f s "
                "(tree alone %.3f s)\n",
                fetch, parse - fetch, treeParse, tree);
    std::printf("peer xmllint --stream (which loads no rows); ratio with the load of the rows (load+read)/xmllint %.2f, with "
                "the first load %.2f (goal < 5); the read alone %.2f (through the tree %.2f; goal < 3)\n",
                (load + parse) / lint, (firstLoad + parse) / lint, parse / lint, treeParse / lint);
    std::printf("peak memory: %.0f MB before the reading, %.0f MB after the streamed reading, %.0f MB after the tree\n",
                peakBefore, peakStreamed, peakTree);

    // The full processing against a one-row invoice: every SGTIN becomes a mark of the row.
    dm.ExecSQL(QStringLiteral("insert into orgs (id, name, mdlp_storage_id) values (601, 'Поставщик', 'SUP-1')"), {});
    dm.ExecSQL(QStringLiteral("insert into doc_reasons (id, name, invoice_type) values (71, 'Приход', 0)"), {});
    const qint64 invoice = AsInt64(dm.ExecSQL(QStringLiteral("insert into in_invoices (number_doc_orgs, date_doc_orgs, id_orgs, id_storage, "
                                                             "id_doc_reasons) values ('B-2', '2026-03-01', 601, ?, 71) returning id"),
                                              QVariantList{Org}));
    dm.ExecSQL(QStringLiteral("insert into in_invoices_rows (id_in_invoices, gtin) values (?, '04607028394287')"), QVariantList{invoice});
    const qint64 row = AsInt64(dm.ExecSQL(QStringLiteral("insert into mdlp_income_docs (id_orgs, document_id, doc_type, sender, receiver, "
                                                         "date_mdlp, document_data) values (?, 'SMALL', '601', 'SUP-1', 'STORE-1', "
                                                         "current_timestamp, ?) returning id"),
                                          QVariantList{Org, shipment(processedArg, QStringLiteral("B-2"))}));
    t.restart();
    ASSERT_EQ(1, ParseIncomeDoc(row));
    const double full = seconds(t);
    std::printf("ParseIncomeDoc of %d positions against a one-row invoice: %.3f s, %.0f marks/s\n", processedArg, full,
                processedArg / full);
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    unbufferedOutput();
    printLoad("at the start");
    const TWindowLayer windowLayer;
    ::testing::InitGoogleTest(&argc, argv);
    if (argc > 1)
        positionsArg = QString::fromLocal8Bit(argv[1]).toInt();
    if (argc > 2)
        processedArg = QString::fromLocal8Bit(argv[2]).toInt();
    return RUN_ALL_TESTS();
}
