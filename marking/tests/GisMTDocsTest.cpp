// Sending signed documents, waiting for their statuses and the withdrawal of marks.
#include "marking/tests/GisMTStandIn.h"

#include <QJsonArray>

namespace {

using namespace TGisMTUtils;

// Builds a complete document description in which only the status and the errors vary. Errors is
// pasted in as raw JSON, so callers must pass a valid value such as [] or null, not plain text.
QByteArray docInfo(const QString& Status, const QString& Errors = QStringLiteral("[]"))
{
    return QStringLiteral(R"({"number":"D","docDate":"2024-01-02T03:04:05Z","receivedAt":"2024-01-02T03:04:06Z",
"type":"LK_RECEIPT","status":"%1","senderInn":"1","senderName":"S","receiverInn":"2","receiverName":"R",
"invoiceNumber":"N","invoiceDate":"2024-01-01","relatedDocId":"","input":false,"productGroup":["milk"],
"errors":%2})")
        .arg(Status, Errors)
        .toUtf8();
}

const QString Guid = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");

} // namespace

// The service may answer with a bare identifier or with an object holding document_id. The three
// scripted answers serve the three calls in order: bare, object, and an object without that
// member.
TEST_F(GisMTTest, SendDocumentSignsTheBodyAndReadsEitherAnswer)
{
    standIn->Script(QStringLiteral("lk/documents/create?pg=milk"),
                    {{200, "  " + Guid.toLatin1() + " \n"}, {200, R"({"document_id":"D-2"})"}, {200, R"({"id":1})"}});
    const QString doc = QStringLiteral("{\"a\":\"ж\"}");
    // The product group is given as the number 8 here and as its code in the next call; both must
    // reach the pg=milk address. A bare answer is returned untouched, with its spaces and line
    // break.
    EXPECT_EQ(QStringLiteral("  ") + Guid + QStringLiteral(" \n"), SendDocument(Head, 3, 8, QStringLiteral("LK_RECEIPT"), doc, nullptr));
    EXPECT_EQ(QStringLiteral("D-2"), SendDocument(Head, 3, QStringLiteral("milk"), QStringLiteral("LK_RECEIPT"), doc, nullptr));
    try {
        SendDocument(Head, 3, QStringLiteral("milk"), QStringLiteral("LK_RECEIPT"), doc, nullptr);
        ADD_FAILURE();
    } catch (const EGISMT& e) {
        // The raw answer is appended to the message, so an unexpected reply can be seen from the
        // error alone.
        EXPECT_EQ(QStringLiteral("Неожиданный ответ! \"document_id\" не найден:\r\n{\"id\":1}"), e.message());
    }
    const TGisMTRequest sent = standIn->Requests(QStringLiteral("/api/v3/true-api/lk/documents/create?pg=milk")).first();
    EXPECT_EQ(QStringLiteral("POST"), sent.Method);
    // The body is compared as text and not as parsed JSON, so the order of its members matters
    // too. The document is base64 of its UTF-8 bytes, which the Cyrillic letter in it puts to the
    // test.
    EXPECT_TRUE(sent.Body.startsWith("{\"document_format\":\"MANUAL\",\"product_document\":\"" + doc.toUtf8().toBase64()
                                     + "\",\"type\":\"LK_RECEIPT\",\"signature\":\""))
        << sent.Body.toStdString();
    EXPECT_FALSE(GisMTStandIn::Object(sent.Body).value(QStringLiteral("signature")).toString().isEmpty());
    // Refusals before anything is sent.
    EXPECT_THROW(SendDocument(Head, 3, 18, QStringLiteral("LK_RECEIPT"), doc, nullptr), EGISMT);
    // A document type consisting of a space counts as missing.
    EXPECT_THROW(SendDocument(Head, 3, QStringLiteral("milk"), QStringLiteral(" "), doc, nullptr), EGISMT);
}

// DoWaitStatus reports through its output arguments: result 1 means success, 2 a state that is not
// success, and 0 that no final state was obtained, with the text giving the reason if there is
// one.
TEST_F(GisMTTest, WaitStatusThroughNotFoundAndProgress)
{
    const QString info = QStringLiteral("doc/") + Guid + QStringLiteral("/info?body=false");
    struct Case
    {
        QList<TGisMTAnswer> Answers;
        bool Wait404;
        int Result;
        QString Text;
    };
    // The first case goes through 404, IN_PROGRESS and CHECKED_OK, so both an unknown document and
    // an unfinished one are asked for again. WAIT_ACCEPTANCE ends the wait with 2 and its
    // description, CHECKED_NOT_OK with the joined error list, and a server error with 0 and its
    // message. The second case also shows that a one-element array is accepted.
    const QList<Case> cases{
        {{{404, ""}, {200, docInfo("IN_PROGRESS")}, {200, docInfo("CHECKED_OK")}}, true, 1, QStringLiteral("Успешное завершение")},
        {{{200, "[" + docInfo("WAIT_ACCEPTANCE") + "]"}}, true, 2,
         QStringLiteral("Неожиданный результат: WAIT_ACCEPTANCE: Ожидает приёмку")},
        {{{200, docInfo("CHECKED_NOT_OK", QStringLiteral("[\"e1\",\"e2\"]"))}}, true, 2, QStringLiteral("e1, e2")},
        {{{200, R"({"error_message":"нет"})"}}, true, 0,
         QStringLiteral("Ошибка (TGisMTUtils.GetDocInfo): Сервер вернул ошибку: \r\nнет")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        standIn->Script(info, c.Answers);
        TDocInfoRec doc;
        // Starts at a value the call does not return in these cases, so an expected 0 proves that
        // the result was really written.
        int result = -1;
        QString text;
        DoWaitStatus(Head, Guid, doc, result, text, c.Wait404, nullptr, 10);
        EXPECT_EQ(c.Result, result);
        EXPECT_EQ(c.Text, text);
    }
    // Not known until the time runs out: no result, no text.
    standIn->Script(info, {{404, ""}, {404, ""}, {404, ""}, {404, ""}, {404, ""}, {404, ""}});
    TDocInfoRec doc;
    int result = -1;
    QString text;
    // The limit of 1 ends the wait while the answers are still 404. Running out of time is no
    // error, so the text stays empty.
    DoWaitStatus(Head, Guid, doc, result, text, true, nullptr, 1);
    EXPECT_EQ(0, result);
    EXPECT_EQ(QString(), text);
    // Without Wait404 a 404 ends the wait with its full message.
    standIn->Script(info, {{404, "nope"}});
    DoWaitStatus(Head, Guid, doc, result, text, false, nullptr, 1);
    // The result is 0 as in the timeout above; only the text tells a refusal from a wait that ran
    // out.
    EXPECT_EQ(0, result);
    EXPECT_TRUE(text.contains(QStringLiteral("STATUS: 404"))) << text.toStdString();
}

TEST_F(GisMTTest, DocInfoMembers)
{
    // A null in place of the error array must give an empty text, and the group code is taken out
    // of the productGroup array.
    const TDocInfoRec r = ParseDocInfo(QString::fromUtf8(docInfo("CHECKED_OK", QStringLiteral("null"))));
    EXPECT_EQ(QStringLiteral("milk"), r.GroupCode);
    EXPECT_EQ(QString(), r.Errors);
    EXPECT_FALSE(r.IsInputDoc);
    EXPECT_EQ(QDate(2024, 1, 1), r.InvoiceDT.date());
    try {
        ParseDocInfo(QStringLiteral("[{},{}]"));
        ADD_FAILURE();
    } catch (const EGISMT& e) {
        EXPECT_EQ(QStringLiteral("Неожиданные ответ сервера (размер массива = 2)"), e.message());
    }
    // The number is present but docDate is not; the message names the missing member and quotes
    // the whole answer.
    try {
        ParseDocInfo(QStringLiteral("{\"number\":\"1\"}"));
        ADD_FAILURE();
    } catch (const EGISMT& e) {
        EXPECT_EQ(QStringLiteral("Неожиданный ответ сервера (не найден docDate): \r\n{\"number\":\"1\"}"), e.message());
    }
    // An array of something other than an object and a cut-off text are both logical errors.
    EXPECT_THROW(ParseDocInfo(QStringLiteral("[1]")), EGISMT_LOGICAL);
    EXPECT_THROW(ParseDocInfo(QStringLiteral("{")), EGISMT_LOGICAL);
}

// Eight marks from two invoices with goods of two groups must become four documents, one for each
// pair of invoice and group. The marks are created in the opposite order to the one expected in
// the output, so the sorting is tested as well.
TEST_F(GisMTTest, MarkOutputSendsADocumentPerInvoiceAndGroup)
{
    // Goods 11 belong to milk and goods 12 to water, linked through goods_groups_ref.
    exec(QStringLiteral("insert into goods_groups (id, gismt_group) values (1, 'milk')"));
    exec(QStringLiteral("insert into goods_groups (id, gismt_group) values (2, 'water')"));
    exec(QStringLiteral("insert into goods_groups_ref (id, id_goods_groups, id_goods) values (1, 1, 11)"));
    exec(QStringLiteral("insert into goods_groups_ref (id, id_goods_groups, id_goods) values (2, 2, 12)"));
    exec(QStringLiteral("insert into out_invoices (id, id_storage, id_orgs, date_doc, number_doc) values "
                        "(2, 100, 200, '2024-03-05', 'Н\"1')"));
    exec(QStringLiteral("insert into out_invoices (id, id_storage, id_orgs, date_doc, number_doc) values (1, 100, 200, null, '7')"));
    int mark = 0;
    // Invoice 2 and goods 12 come first: marks 1 and 2 are its water, 3 and 4 its milk, 5 and 6
    // the water of invoice 1, 7 and 8 its milk. Row ids are 32, 31, 22 and 21, so they do not
    // collide.
    for (int invoice : {2, 1})
        for (int goods : {12, 11}) {
            const int row = invoice * 10 + goods;
            exec(QStringLiteral("insert into out_invoices_rows (id, id_out_invoices, id_goods) values (?, ?, ?)"),
                 {row, invoice, goods});
            for (int i = 0; i < 2; ++i) {
                ++mark;
                exec(QStringLiteral("insert into out_invoices_marks (id, id_out_invoices_rows, barcode) values (?, ?, ?)"),
                     {mark, row, QStringLiteral("0104601234567890215SERIAL%1\x1d" "93abcd").arg(mark)});
            }
        }
    int documents = 0;
    standIn->SetHandler([&](const TGisMTRequest& r, TGisMTAnswer& a) {
        if (!r.Target.contains(QLatin1String("lk/documents/create")))
            return false;
        // Numbering the answers as they are given ties each document id to its place in the
        // sending order.
        a.Body = QStringLiteral("{\"document_id\":\"DOC-%1\"}").arg(++documents).toUtf8();
        return true;
    });
    QList<qint64> ids;
    for (int i = 1; i <= mark; ++i)
        ids << i;
    const QString result =
        MarkOutput(ids, QStringLiteral("RETAIL"), QStringLiteral("x"), QStringLiteral("other"), false, nullptr);
    // The ids are returned in one text, separated by line breaks, in the order of sending.
    EXPECT_EQ(QStringLiteral("DOC-1\r\nDOC-2\r\nDOC-3\r\nDOC-4"), result);

    const QList<TGisMTRequest> sent = standIn->Requests(QStringLiteral("lk/documents/create"));
    ASSERT_EQ(4, sent.size());
    QStringList groups;
    QList<QJsonObject> documentsSent;
    for (const TGisMTRequest& r : sent) {
        // The text after the first = of the target is the product group.
        groups << r.Target.section(u'=', 1);
        documentsSent << GisMTStandIn::Object(
            QByteArray::fromBase64(GisMTStandIn::Object(r.Body).value(QStringLiteral("product_document")).toString().toLatin1()));
    }
    // Invoice 1 first, its groups in code order.
    EXPECT_EQ(QStringList({"milk", "water", "milk", "water"}), groups);
    // Documents 0 and 1 belong to invoice 1, which has no date, and 2 and 3 to invoice 2.
    const QJsonObject undated = documentsSent[0];
    EXPECT_EQ(QStringLiteral("7700000002"), undated.value(QStringLiteral("buyer_inn")).toString());
    // Without an invoice date the member is left out altogether, and the custom name below ends
    // after the number.
    EXPECT_FALSE(undated.contains(QStringLiteral("document_date")));
    EXPECT_EQ(QStringLiteral("Накладная №7"), undated.value(QStringLiteral("primary_document_custom_name")).toString());
    const QJsonObject dated = documentsSent[2];
    EXPECT_EQ(QStringLiteral("2024-03-05"), dated.value(QStringLiteral("document_date")).toString());
    // A quote in the number stays inside its value.
    EXPECT_EQ(QStringLiteral("Н\"1"), dated.value(QStringLiteral("document_number")).toString());
    EXPECT_EQ(QStringLiteral("Накладная №Н\"1 от 2024-03-05"), dated.value(QStringLiteral("primary_document_custom_name")).toString());
    const QJsonArray products = dated.value(QStringLiteral("products")).toArray();
    ASSERT_EQ(2, products.size());
    // Marks 3 and 4 are the milk of invoice 2, so SERIAL3 comes first. The separator and the tail
    // after it are cut from the barcode.
    EXPECT_EQ(QStringLiteral("0104601234567890215SERIAL3"), products[0].toObject().value(QStringLiteral("cis")).toString());
    // Members in their order.
    const QByteArray text = QByteArray::fromBase64(GisMTStandIn::Object(sent[0].Body).value(QStringLiteral("product_document")).toString().toLatin1());
    EXPECT_TRUE(text.startsWith("{\"inn\":\"7700000001\",\"buyer_inn\":\"7700000002\",\"action\":\"RETAIL\",\"action_date\":\""))
        << text.toStdString();
    EXPECT_TRUE(text.contains(",\r\n{\"cis\"")) << text.toStdString();

    // The journal has an entry for each mark, not for each document: four documents with two marks
    // each give eight.
    ASSERT_EQ(8, journal.Entries.size());
    EXPECT_EQ(QStringLiteral("DOC-1"), journal.Entries[0].DOC_ID);
    EXPECT_EQ(QStringLiteral("ГИС:ВЫВОД"), journal.Entries[0].DOC_TYPE);
    EXPECT_EQ(QStringLiteral("Документ отправлен: Розничная продажа"), journal.Entries[0].OPER_TEXT);
    EXPECT_TRUE(journal.Entries[0].IsOut);

    // Own use names no buyer.
    MarkOutput({1}, QStringLiteral("OWN_USE"), QString(), QStringLiteral("UTD"), false, nullptr);
    const QByteArray own = QByteArray::fromBase64(
        GisMTStandIn::Object(standIn->Requests(QStringLiteral("lk/documents/create")).last().Body)
            .value(QStringLiteral("product_document"))
            .toString()
            .toLatin1());
    EXPECT_FALSE(GisMTStandIn::Object(own).contains(QStringLiteral("buyer_inn"))) << own.toStdString();
    // The custom name accompanied the document type "other" above and is absent for UTD.
    EXPECT_FALSE(GisMTStandIn::Object(own).contains(QStringLiteral("primary_document_custom_name")));
}

// The group check covers the whole list before the first request, so a single mark without a group
// cannot leave part of the documents sent.
TEST_F(GisMTTest, MarkOutputRefusesGoodsWithoutGroupBeforeSending)
{
    exec(QStringLiteral("insert into out_invoices (id, id_storage) values (1, 100)"));
    // Goods 99 have no entry in goods_groups_ref, so no group can be found for them.
    exec(QStringLiteral("insert into out_invoices_rows (id, id_out_invoices, id_goods) values (1, 1, 99)"));
    exec(QStringLiteral("insert into out_invoices_marks (id, id_out_invoices_rows, sgtin) values (1, 1, 'S')"));
    try {
        MarkOutput({1}, QStringLiteral("RETAIL"), QString(), QString(), false, nullptr);
        ADD_FAILURE();
    } catch (const EGISMT_LOGICAL& e) {
        EXPECT_EQ(QStringLiteral("Не найдена группа ГИС-МТ для части товаров из списка"), e.message());
    }
    // No mark has the id 5, so there is nothing to send, which is an error and not an empty
    // success.
    EXPECT_THROW(MarkOutput({5}, QStringLiteral("RETAIL"), QString(), QString(), false, nullptr), EGISMT_LOGICAL);
    EXPECT_EQ(0, standIn->Requests(QStringLiteral("lk/documents")).size());
}

TEST_F(GisMTTest, MarkOutputWaitsAndJournalsTheResult)
{
    exec(QStringLiteral("insert into goods_groups (id, gismt_group) values (1, 'milk')"));
    exec(QStringLiteral("insert into goods_groups_ref (id, id_goods_groups, id_goods) values (1, 1, 11)"));
    exec(QStringLiteral("insert into out_invoices (id, id_storage, number_doc) values (1, 100, '5')"));
    exec(QStringLiteral("insert into out_invoices_rows (id, id_out_invoices, id_goods) values (1, 1, 11)"));
    // Only the sgtin is filled and the barcode is left null, so the mark has to be identified
    // without one.
    exec(QStringLiteral("insert into out_invoices_marks (id, id_out_invoices_rows, sgtin) values (1, 1, ?)"),
         {QStringLiteral("046012345678902SERIAL0000001")});
    standIn->Script(QStringLiteral("lk/documents/create?pg=milk"), {{200, Guid.toLatin1()}});
    // The status request first meets a 404, so MarkOutput must wait through documents not yet
    // known. ACCEPTED then counts as success, as CHECKED_OK does in the waiting test.
    standIn->Script(QStringLiteral("doc/") + Guid + QStringLiteral("/info?body=false"),
                    {{404, ""}, {200, docInfo("IN_PROGRESS")}, {200, docInfo("ACCEPTED")}});
    EXPECT_EQ(Guid, MarkOutput({1}, QStringLiteral("RETAIL"), QString(), QStringLiteral("UTD"), true, nullptr));
    ASSERT_EQ(1, journal.Entries.size());
    EXPECT_EQ(Guid, journal.Entries[0].DOC_ID);
    // The outcome of the wait ends up in the entry: 1 with the success text, next to the id of the
    // document.
    EXPECT_EQ(1, journal.Entries[0].OPER_RESULT);
    EXPECT_EQ(QStringLiteral("Успешное завершение"), journal.Entries[0].OPER_RESULT_TEXT);
}
