#include "mdlp/tests/MDLPStandIn.h"

#include "core/kmStringUtilsConv.h"

#include <QBuffer>
#include <QRegularExpression>

using namespace TMDLPUtils;

namespace {

// A document of exactly Size characters with every placeholder, "{OPER_DT}" twice.
QString documentOf(qsizetype Size)
{
    // Size counts UTF-16 units, while the Cyrillic letter takes two bytes in UTF-8: 1000000
    // characters are 1000001 bytes, so a limit taken in bytes would send the smaller document the
    // other way. Size must exceed the fixed head and tail, whose lengths are taken off the filler.
    QString d = QStringLiteral("<doc t=\"{OPER_DT}\" s=\"{SESSION_UI}\" v=\"{VERSION}\" o=\"{SYS_ID_ORG}\" "
                               "again=\"{OPER_DT}\">Ж");
    const QString tail = QStringLiteral("</doc>");
    d += QString(Size - d.size() - tail.size(), u'x');
    return d + tail;
}

QString sha256sum(const QString& File)
{
    QProcess p;
    // The tool prints the digest, a blank and the file name, so the first field is the digest. A
    // tool that cannot be started gives an empty string.
    p.start(QStringLiteral("sha256sum"), {File});
    p.waitForFinished(30000);
    return QString::fromLatin1(p.readAllStandardOutput()).section(u' ', 0, 0);
}

} // namespace

class MDLPDocuments : public MDLPTest
{
};

TEST_F(MDLPDocuments, SmallAndLargeDocumentsAtTheSizeLimit)
{
    // The sizes lie on either side of the limit and are those of the template as passed in.
    // Filling changes the length: {VERSION}, for one, shrinks from nine characters to four.
    for (const qsizetype size : {qsizetype(1000000), qsizetype(1000001)}) {
        // Without this the requests of the first pass would be counted in the second, where
        // exactly two are expected.
        standIn->ClearRequests();
        const QString doc = documentOf(size);
        ASSERT_EQ(size, doc.size());
        const QDateTime operDT(QDate(2026, 5, 4), QTime(13, 14, 15));
        const QString id = SendDocument(Org, doc, operDT, nullptr, 0);
        // Read after the sending, so that it is the token that went into both the document and the
        // Authorization header.
        const QString token = GetCurrentToken(Org);
        // QString::replace changes both {OPER_DT}, so a sender that filled just the first one
        // would fail the comparison.
        const QString filled = QString(doc)
                                   .replace(QStringLiteral("{OPER_DT}"), DateTimeToUTCString(operDT, true))
                                   .replace(QStringLiteral("{SESSION_UI}"), token)
                                   .replace(QStringLiteral("{VERSION}"), QStringLiteral("1.38"))
                                   .replace(QStringLiteral("{SYS_ID_ORG}"), QStringLiteral("SYS-1"));
        ASSERT_TRUE(filled.contains(QStringLiteral("t=\"2026-05-04T13:14:15")));
        const QList<TStandInRequest> sent = standIn->Requests(QStringLiteral("documents/"));
        if (size == 1000000) {
            EXPECT_EQ(QStringLiteral("DOC-S"), id);
            ASSERT_EQ(1, sent.size());
            EXPECT_EQ(QStringLiteral("/api/v1/documents/send"), sent[0].Path);
            EXPECT_EQ(QStringLiteral("token ") + token, sent[0].Authorization);
            const QJsonObject body = MDLPStandIn::Object(sent[0].Body);
            // The raw bytes are looked at because a parsed QJsonObject keeps its keys sorted and
            // would hide which member comes first in the body.
            EXPECT_TRUE(sent[0].Body.startsWith("{\"document\":\""));
            EXPECT_EQ(filled.toUtf8(), QByteArray::fromBase64(body.value(QStringLiteral("document")).toString().toLatin1()));
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                            .match(body.value(QStringLiteral("request_id")).toString())
                            .hasMatch());
            // The signature holds the filled document.
            writeFile(path("sig.der"), QByteArray::fromBase64(body.value(QStringLiteral("sign")).toString().toLatin1()));
            QByteArray err;
            // No -content is given, so openssl has to take the document out of the signature
            // itself and write it to signed.xml. The test key's own certificate serves as the
            // trusted root.
            EXPECT_EQ(0, RunOpenssl({"cms", "-verify", "-engine", "gost", "-inform", "DER", "-in", path("sig.der"),
                                     "-CAfile", MDLPTestKey().CertFile, "-binary", "-out", path("signed.xml")},
                                    &err))
                << err.constData();
            EXPECT_EQ(filled.toUtf8(), readFile(path("signed.xml")));
        } else {
            EXPECT_EQ(QStringLiteral("DOC-L"), id);
            // The filter catches the two API calls, announcement and completion; the PUT between
            // them goes to /upload/ and is looked up on its own below.
            ASSERT_EQ(2, sent.size());
            EXPECT_EQ(QStringLiteral("/api/v1/documents/send_large"), sent[0].Path);
            EXPECT_EQ(QStringLiteral("/api/v1/documents/send_finished"), sent[1].Path);
            EXPECT_EQ(QByteArray("{\"document_id\":\"DOC-L\"}"), sent[1].Body);
            const QList<TStandInRequest> put = standIn->Requests(QStringLiteral("/upload/"));
            ASSERT_EQ(1, put.size());
            EXPECT_EQ(QStringLiteral("PUT"), put[0].Method);
            EXPECT_EQ(QStringLiteral("application/xml; charset=UTF-8"), put[0].ContentType);
            EXPECT_EQ(QStringLiteral("token ") + token, put[0].Authorization);
            EXPECT_EQ(filled.toUtf8(), standIn->Uploaded(QStringLiteral("DOC-L")));
            const QJsonObject body = MDLPStandIn::Object(sent[0].Body);
            EXPECT_TRUE(sent[0].Body.startsWith("{\"sign\":\""));
            EXPECT_FALSE(body.contains(QStringLiteral("document")));
            writeFile(path("large.xml"), filled.toUtf8());
            // sha256sum prints lower-case digits, the request carries upper-case ones. The digest
            // covers the filled UTF-8 text, not the template.
            EXPECT_EQ(sha256sum(path("large.xml")).toUpper(), body.value(QStringLiteral("hash_sum")).toString());
        }
    }
}

TEST_F(MDLPDocuments, OperationTimeNowAndAnOrganisationWithoutSystemId)
{
    CreateToken(Org, nullptr); // the sign-in needs the id; the sending does not check it
    FibExecSQL(QStringLiteral("update orgs set mdlp_sys_id = null where id = ?"), {Org}, &base.db());
    // An invalid QDateTime makes the sending use the present moment.
    SendDocument(Org, QStringLiteral("<a t=\"{OPER_DT}\" o=\"{SYS_ID_ORG}\"/>"), QDateTime(), nullptr, 0);
    const QString sent = QString::fromUtf8(QByteArray::fromBase64(
        MDLPStandIn::Object(standIn->Requests(QStringLiteral("documents/send")).last().Body)
            .value(QStringLiteral("document"))
            .toString()
            .toLatin1()));
    // The present time cannot be foretold, so its form is checked: whole seconds and a numeric
    // offset such as +03:00, not Z. The null id has to become an empty string.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^<a t=\"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d\\d:\\d\\d\" o=\"\"/>$"))
                    .match(sent)
                    .hasMatch())
        << sent.toStdString();
}

TEST_F(MDLPDocuments, UnexpectedAnswersOfTheSending)
{
    struct Case
    {
        const char* what;
        QString path;
        QByteArray answer;
        // Picks the route: 10 characters go to documents/send, 1000001 go to send_large and later
        // to send_finished.
        qsizetype size;
        QString message;
    };
    const QString p = QStringLiteral("Ошибка в MDLPSendDocument: ");
    const QList<Case> cases = {
        {"no JSON", QStringLiteral("documents/send"), "plain", 10,
         p + QStringLiteral("Неожиданный ответ! \"document_id\" не найден:\r\nplain")},
        {"no id", QStringLiteral("documents/send"), "{\"x\":1}", 10,
         p + QStringLiteral("Неожиданный ответ! \"document_id\" не найден:\r\n{\"x\":1}")},
        {"no link", QStringLiteral("documents/send_large"), "{\"document_id\":\"L\"}", 1000001,
         p + QStringLiteral("Неожиданный ответ! \"link\" не найден:\r\n{\"document_id\":\"L\"}")},
        {"no request id", QStringLiteral("documents/send_finished"), "{}", 1000001,
         p + QStringLiteral("Неожиданный ответ! request_id не найден:\r\n{}")},
    };
    for (const Case& c : cases) {
        standIn->Script(c.path, {{200, c.answer}});
        // Stays empty when nothing is thrown, which then fails the comparison, as no expected text
        // is empty.
        QString message;
        try {
            SendDocument(Org, QString(c.size, u'd'), QDateTime(), nullptr, 0);
        } catch (const EMDLP& e) {
            message = e.message();
        }
        EXPECT_EQ(c.message, message) << c.what;
    }
}

TEST_F(MDLPDocuments, FetchingDocumentsAndTickets)
{
    standIn->PutDocument(QStringLiteral("D1"), "<income>Ж</income>");
    EXPECT_EQ(QStringLiteral("<income>Ж</income>"), GetDocument(Org, QStringLiteral("D1"), nullptr, 0));
    standIn->PutDocument(QStringLiteral("T1"), "<ticket/>");
    const QByteArray link = MDLPStandIn::Json({{QStringLiteral("link"), standIn->Url(QStringLiteral("/files/T1"))}});
    // With true as its last argument GetTicket takes a 404 as "not ready yet" and asks again. The
    // third answer brings the link, hence three requests.
    standIn->Script(QStringLiteral("documents/S1/ticket"), {{404, {}}, {404, {}}, {200, link}});
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    GetTicket(Org, QStringLiteral("S1"), stream, nullptr, 0, true);
    EXPECT_EQ(QByteArray("<ticket/>"), stream.data());
    EXPECT_EQ(3, Count(QStringLiteral("documents/S1/ticket")));
}

TEST_F(MDLPDocuments, FailuresOfFetching)
{
    struct Case
    {
        const char* what;
        QString path;
        QList<TStandInAnswer> answers;
        bool ticket;
        QString message;
    };
    const QString d = QStringLiteral("Ошибка в GetDocument: ");
    const QString t = QStringLiteral("Ошибка в GetTicket: ");
    // With false as the last argument a single 404 is already an error. For a 200 without a link
    // the ticket cases tell apart an error_description, an object without one, and text that is no
    // JSON.
    const QList<Case> cases = {
        {"a ticket not ready", QStringLiteral("documents/A/ticket"), {{404, {}}}, true,
         t + QStringLiteral("Ошибка в QueryData: 404: ") + GetStatusText(404)},
        {"an error instead of a link", QStringLiteral("documents/B/ticket"), {{200, R"({"error_description":"нет"})"}}, true,
         t + QStringLiteral("Вместо ссылки на тикет получен ответ с текстом ошибки:нет")},
        {"an empty object", QStringLiteral("documents/C/ticket"), {{200, "{}"}}, true,
         t + QStringLiteral("Вместо ссылки на тикет получен нераспознанный ответ:{}")},
        {"no JSON", QStringLiteral("documents/E/ticket"), {{200, "<x/>"}}, true,
         t + QStringLiteral("Неожиданный результат запроса документа: \r\n<x/>")},
        {"a document without link", QStringLiteral("documents/download/F"), {{200, "{\"a\":1}"}}, false,
         d + QStringLiteral("Неожиданный результат запроса документа (не найден link):\r\n{\"a\":1}")},
        {"an empty document", QStringLiteral("documents/download/G"),
         {{200, MDLPStandIn::Json({{QStringLiteral("link"), standIn->Url(QStringLiteral("/files/EMPTY"))}})}}, false,
         d + QStringLiteral("Получены пустые данные!")},
    };
    // The link of the last case works but yields zero bytes, so it is the downloaded data that is
    // refused, not the answer holding the link.
    standIn->PutDocument(QStringLiteral("EMPTY"), "");
    for (const Case& c : cases) {
        standIn->Script(c.path, c.answers);
        // The id stands in a different place in the two kinds of path: "documents/A/ticket" gives
        // A as field 1, "documents/download/F" gives F as field 2.
        const QString id = c.path.section(u'/', c.ticket ? 1 : 2, c.ticket ? 1 : 2);
        QString message;
        try {
            if (c.ticket)
                GetTicket(Org, id, nullptr, 0, false);
            else
                GetDocument(Org, id, nullptr, 0);
        } catch (const EMDLP& e) {
            message = e.message();
        }
        EXPECT_EQ(c.message, message) << c.what;
    }
}
