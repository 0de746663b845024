// The answer to an imported EGAIS waybill: the acceptance act (WayBillAct in the version of the
// supplier's waybill) or the repeal request, kept in the imported invoice with the module's answer.
#include "marking/EgaisOutUnit.h"
#include "marking/EgaisOut_p.h"
#include "marking/EgaisXmlWriter.h"

#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "services/ShowLogUnit.h"

#include <QDateTime>
#include <QDomDocument>
#include <QHash>

using namespace egaisout;

namespace egaisOutAct {
namespace {

// One row of the imported invoice in the form the difference act needs. rows() fills it and
// wayBill() turns it into one wa:Position: the quantity taken is Quantity less Refused, and
// RefusedMarks holds the barcodes of this row's marks that carry isrefused = 1.
struct TActRow
{
    qint64 ID = 0;
    QString InformBRegID;
    double Quantity = 0, Refused = 0;
    QStringList RefusedMarks;
};

// Finds the waybill version by looking for Document;WayBill_v4 under the root, then v3, then v2,
// and gives the first that exists, or an empty string when there is none. The digit is reused in
// the act's schema, its element name and the upload path, so these three always agree.
QString version(const QDomDocument& Doc)
{
    for (const QString& v : {QStringLiteral("4"), QStringLiteral("3"), QStringLiteral("2")})
        if (!FindFirstElemByPath(Doc.documentElement(), QStringLiteral("Document;WayBill_v") + v).isNull())
            return v;
    return {};
}

// Reads the invoice rows first and hangs the refused marks on them in a second query, both in one
// transaction. Rows come in id order, which also fixes the numbering of the positions in the act.
QList<TActRow> rows(TDM& Dm, qint64 ID)
{
    QList<TActRow> rows;
    // Maps a row's id to its index in the list, so that a mark finds its row without a search.
    // With rows 70 and 75 the map holds 70 -> 0 and 75 -> 1, and a mark of row 75 goes to rows[1].
    QHash<qint64, qsizetype> byID;
    TFbTransaction tr(Dm.FibDB());
    tr.setParams(false, false, false);
    TFbQuery q(&tr);
    q.setSQL(QStringLiteral("select id, egais_informbregid, quantity, quantity_refused from import_invoices_rows "
                            "where id_import_invoices = :id order by id"));
    q.setParam(0, ID);
    for (q.execute(); !q.eof(); q.next()) {
        // The size is taken before the row is appended, so it equals the index the row is about to
        // get; swapping these two statements would shift each mark to the following row.
        byID.insert(q.value(0).toLongLong(), rows.size());
        rows << TActRow{q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toDouble(), q.value(3).toDouble(), {}};
    }
    q.close();
    q.setSQL(QStringLiteral("select m.id_import_invoices_rows, m.barcode from import_invoices_marks m "
                            "join import_invoices_rows r on r.id = m.id_import_invoices_rows "
                            "where r.id_import_invoices = :id and m.isrefused = 1 order by m.id"));
    q.setParam(0, ID);
    for (q.execute(); !q.eof(); q.next()) {
        // A mark whose row the first query did not return is passed over, since there is no entry
        // to hold it.
        const auto at = byID.constFind(q.value(0).toLongLong());
        if (at != byID.constEnd())
            rows[*at].RefusedMarks << q.value(1).toString();
    }
    return rows;
}

// Builds the repeal request from the invoice's own fields alone: neither its rows nor the waybill
// version take part. ClientID is written twice, as the owner of the envelope and as the client of
// the request, and Number is the invoice's own document number.
QByteArray repeal(const QString& ClientID, const QString& Number, const QString& WBRegID)
{
    TEgaisXmlWriter w(TEgaisXmlWriter::TLayout::Lines);
    w.Start(QStringLiteral("ns:Documents"), {{QStringLiteral("Version"), QStringLiteral("1.0")},
                                             {QStringLiteral("xmlns:xsi"), XsiUri()},
                                             {QStringLiteral("xmlns:ns"), SchemaUri(QStringLiteral("WB_DOC_SINGLE_01"))},
                                             {QStringLiteral("xmlns:qp"), SchemaUri(QStringLiteral("RequestRepealWB"))}});
    w.Start(QStringLiteral("ns:Owner"));
    w.Element(QStringLiteral("ns:FSRAR_ID"), ClientID);
    w.End();
    w.Start(QStringLiteral("ns:Document"));
    w.Start(QStringLiteral("ns:RequestRepealWB"));
    w.Element(QStringLiteral("qp:ClientId"), ClientID);
    w.Element(QStringLiteral("qp:RequestNumber"), Number);
    // Local time without a zone or offset.
    w.Element(QStringLiteral("qp:RequestDate"), QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")));
    w.Element(QStringLiteral("qp:WBRegId"), WBRegID);
    return w.Utf8();
}

// Builds the acceptance act. Header and namespaces depend on Version, while the content depends on
// AnswerType: the database is read only for an act of differences, so Dm and ID are not used for
// types 1 and 2.
QByteArray wayBill(TDM& Dm, qint64 ID, int AnswerType, const QString& Version, const QString& ClientID,
                      const QString& Number, const QString& WBRegID, const QString& Comment)
{
    TEgaisXmlWriter w(TEgaisXmlWriter::TLayout::Lines);
    w.Start(QStringLiteral("ns:Documents"), {{QStringLiteral("Version"), QStringLiteral("1.0")},
                                             {QStringLiteral("xmlns:xsi"), XsiUri()},
                                             {QStringLiteral("xmlns:ns"), SchemaUri(QStringLiteral("WB_DOC_SINGLE_01"))},
                                             {QStringLiteral("xmlns:oref"), SchemaUri(QStringLiteral("ClientRef"))},
                                             {QStringLiteral("xmlns:pref"), SchemaUri(QStringLiteral("ProductRef"))},
                                             {QStringLiteral("xmlns:ce"), SchemaUri(QStringLiteral("CommonV3"))},
                                             {QStringLiteral("xmlns:wa"), SchemaUri(QStringLiteral("ActTTNSingle_v") + Version)}});
    w.Start(QStringLiteral("ns:Owner"));
    w.Element(QStringLiteral("ns:FSRAR_ID"), ClientID);
    w.End();
    w.Start(QStringLiteral("ns:Document"));
    w.Start(QStringLiteral("ns:WayBillAct_v") + Version);
    w.Start(QStringLiteral("wa:Header"));
    // 1 accepts, 2 rejects, and any other value counts as differences. The condition that fills
    // wa:Content below has to split the types the same way. Type 4 does not get here, because the
    // caller sends it to repeal().
    w.Element(QStringLiteral("wa:IsAccept"), AnswerType == 1   ? QStringLiteral("Accepted")
                                             : AnswerType == 2 ? QStringLiteral("Rejected")
                                                               : QStringLiteral("Differences"));
    w.Element(QStringLiteral("wa:ACTNUMBER"), Number);
    w.Element(QStringLiteral("wa:ActDate"), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    w.Element(QStringLiteral("wa:WBRegId"), WBRegID);
    w.Element(QStringLiteral("wa:Note"), Comment);
    w.End();
    // Written for each answer type; for full acceptance or rejection it stays without positions.
    w.Start(QStringLiteral("wa:Content"));
    if (AnswerType != 1 && AnswerType != 2) {
        int n = 0;
        for (const TActRow& r : rows(Dm, ID)) {
            w.Start(QStringLiteral("wa:Position"));
            // A running number from 1 in row id order, not the database id: rows 70 and 75 become
            // 1 and 2.
            w.Element(QStringLiteral("wa:Identity"), QString::number(++n));
            w.Element(QStringLiteral("wa:InformBRegId"), r.InformBRegID);
            // The quantity actually taken, never below zero: 10 with 3 refused gives 7, and 2 with
            // 5 refused gives 0 instead of -3.
            w.Element(QStringLiteral("wa:RealQuantity"), TEgaisXmlWriter::Number(qMax(r.Quantity - r.Refused, 0.0)));
            // The element is opened only when there is a mark to list, so a row without refused
            // marks gets no empty wa:MarkInfo.
            if (!r.RefusedMarks.isEmpty()) {
                w.Start(QStringLiteral("wa:MarkInfo"));
                for (const QString& m : r.RefusedMarks)
                    w.Element(QStringLiteral("ce:amc"), m);
                w.End();
            }
            w.End();
        }
    }
    return w.Utf8();
}

// The answer stored in the imported invoice; false when the row is gone.
bool store(TDM& Dm, qint64 ID, int AnswerType, const QString& Comment, const QString& TransportID,
              const QString& DocName, const QByteArray& Xml, const QByteArray& Answer)
{
    TFbTransaction tr(Dm.FibDB());
    tr.setParams(true, false, true);
    TFbTransactionScope scope(tr);
    TFbQuery q(&tr);
    q.setSQL(QStringLiteral("select id, packdata from import_invoices where id = :id"));
    q.setParam(0, ID);
    q.execute();
    if (q.eof())
        return false;
    // The stored archive is the base for the new one, so it has to be read before the update
    // replaces packdata.
    const QByteArray pack = q.value(1).toByteArray();
    q.close();
    q.setSQL(QStringLiteral("update import_invoices set answer_type = :answer_type, answer_dt = :answer_dt, "
                            "answer_comment = :answer_comment, egais_answer_transportid = :transportid, "
                            "packdata = :packdata where id = :id"));
    q.setParam(QStringLiteral("answer_type"), AnswerType);
    q.setParam(QStringLiteral("answer_dt"), QDateTime::currentDateTime());
    q.setParam(QStringLiteral("answer_comment"), Comment);
    q.setParam(QStringLiteral("transportid"), TransportID);
    // Two entries are added in turn, the document sent and the module's answer to it, for example
    // WayBillAct_v4.xml and WayBillAct_v4_Result.xml. They go into the same update as the answer
    // type and transport id, so the row cannot hold one without the other.
    q.setParam(QStringLiteral("packdata"), EgaisPackAdd(EgaisPackAdd(pack, DocName + QStringLiteral(".xml"), Xml),
                                                        DocName + QStringLiteral("_Result.xml"), Answer));
    q.setParam(QStringLiteral("id"), ID);
    q.execute();
    scope.commit();
    return true;
}

} // namespace
} // namespace egaisOutAct

// Reads the invoice, builds the answer, uploads it and only then stores it. The return value tells
// whether the module took the document, not whether the database kept it: a failure in storing
// still gives true, with the details in ResultString, because the document has already gone out.
bool ExportEGAISInvoiceConfirm(TDM& Dm, qint64 ID, int AnswerType, const QString& Comment, QString& ResultString)
{
    ResultString.clear();
    QString clientID, wbRegID, number;
    {
        // The block ends this transaction before the document is built and uploaded, so it is not
        // held open during the network exchange.
        TFbTransaction tr(Dm.FibDB());
        tr.setParams(false, false, false);
        TFbQuery q(&tr);
        q.setSQL(QStringLiteral("select id_consignee_extern, egais_wbregid, number_doc from import_invoices where id = :id"));
        q.setParam(0, ID);
        q.execute();
        if (q.eof()) {
            ResultString = QStringLiteral("Не найден документ с ID = ") + QString::number(ID);
            return false;
        }
        clientID = q.value(0).toString();
        wbRegID = q.value(1).toString();
        number = q.value(2).toString();
    }
    // The supplier's waybill is taken from the invoice's archive only to learn its version, which
    // the act has to follow.
    QDomDocument supplier;
    Dm.LoadXMLFromPackData(QStringLiteral("import_invoices"), ID, supplier, QStringLiteral("WayBill_v*.xml;WayBill.xml"),
                           QStringLiteral("packdata"));
    // Only 4 asks for a repeal; each other value goes to wayBill().
    const bool repeal = AnswerType == 4;
    const QString version = egaisOutAct::version(supplier);
    const QString docName = repeal ? QStringLiteral("RequestRepealWB") : QStringLiteral("WayBillAct_v") + version;
    const QByteArray xml = repeal ? egaisOutAct::repeal(clientID, number, wbRegID)
                                  : egaisOutAct::wayBill(Dm, ID, AnswerType, version, clientID, number, wbRegID, Comment);

    const TEgaisReply reply = TEgaisTransport().Upload(QStringLiteral("/opt/in/") + docName, QStringLiteral("@TTNAct1.xml"), xml);
    const QByteArray& answer = reply.Body;
    // Without a completed exchange there is no answer to judge, and the invoice is left as it was.
    if (!reply.Done) {
        ResultString = QStringLiteral("Не могу отправить данные в транспортный модуль. Проверьте функциональность модуля");
        return false;
    }
    QString transportID;
    // Tells the handler below on which side of the module's acceptance an exception arose: before
    // it the call fails, after it the document counts as sent.
    bool accepted = false;
    try {
        const TEgaisUploadAnswer judged = ParseEgaisUploadAnswer(answer);
        // An empty text means no refusal. Otherwise the text is the message for the user and
        // nothing is stored.
        ResultString = RefusalText(judged, false);
        if (!ResultString.isEmpty())
            return false;
        transportID = judged.Url;
        // Has to be set before store(), or a database error would be reported as a document that
        // was not sent and invite sending it twice.
        accepted = true;
        ResultString = QStringLiteral("Подтверждение отправлено");
        egaisOutAct::store(Dm, ID, AnswerType, Comment, transportID, docName, xml, answer);
    } catch (const std::exception& e) {
        ResultString = QStringLiteral("Ошибка при выполнении: ") + ExceptionMessage(e);
        if (!accepted)
            return false;
        // Sent, not stored: the id and a copy of the act for the user.
        ResultString += QStringLiteral("\r\nДокумент принят транспортным модулем, идентификатор: ") + transportID;
        // The invoice id and the stamp keep copies of different invoices apart, as in
        // WayBillAct_v4_125_ followed by the stamp.
        const QString name = docName + u'_' + QString::number(ID) + u'_' + LogStamp();
        // Has its own handler so that a failed copy only adds its message: the transport id
        // already in ResultString survives and the result stays true.
        try {
            const QString file = SaveEgaisLogCopy(QStringLiteral("EgaisWayBills/") + name + QStringLiteral(".xml"), xml);
            SaveEgaisLogCopy(QStringLiteral("EgaisWayBills/") + name + QStringLiteral("_Result.xml"), answer);
            ResultString += QStringLiteral("\r\nДокумент сохранен в файле: ") + file;
        } catch (const std::exception& saveError) {
            ResultString += QStringLiteral("\r\n") + ExceptionMessage(saveError);
        }
    }
    return true;
}
