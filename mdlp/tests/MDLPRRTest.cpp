/*
 * Sends invoice marks to a local TLS server that plays the retirement registrar and checks what
 * comes of it. The fixture points the settings at that server and makes one outgoing invoice row.
 * Tests insert marks, call SendMarksToRR or CheckMarksRRStatus, then compare the recorded
 * requests, the journal rows in the database and the exception text. These are tied together by
 * the request id, which is posted as rvRequestId, kept in the journal and repeated in the poll
 * address. A test sets the server's answers before the call that is to receive them.
 */
#include "mdlp/MDLPRRUtils.h"
#include "mdlp/tests/MDLPOutcomeFixture.h"

#include "core/kmStringUtilsCoding.h"
#include "invoices_out/OutInvoiceMdlp.h"

#include <QRegularExpression>
#include <chrono>
#include <thread>

using namespace TMDLPRRUtils;

namespace {

// The retirement registrar: POST /v1/requests takes a request (201 unless told), GET
// /v1/requests/<id> answers with what the test gives for each poll; both ask for Basic
// authorisation of "rr:Secret&1".
class RRStandIn
{
public:
    using TPoll = std::function<QByteArray(int N)>;

    explicit RRStandIn(const TestTlsFiles& Tls) : m_server(Tls.CertFile, Tls.KeyFile)
    {
        auto authorised = [](const httplib::Request& q) {
            // The header must match to the character, so a pair sent with stray blanks or in
            // another encoding gets 401 and is not recorded.
            return q.get_header_value("Authorization") == "Basic " + QByteArray("rr:Secret&1").toBase64().toStdString();
        };
        m_server.server().Post("/v1/requests", [this, authorised](const httplib::Request& q, httplib::Response& a) {
            if (!authorised(q)) {
                a.status = 401;
                return;
            }
            int delay = 0;
            {
                // The body is recorded before the delay, so a test whose sender gave up waiting
                // can still read the request id from Posts().
                QMutexLocker lock(&m_mutex);
                m_posts.append(QByteArray::fromStdString(q.body));
                a.status = PostStatus;
                delay = PostDelayMs;
            }
            // The sleep is outside the lock; otherwise Posts(), PollIds() and polls would wait for
            // the whole delay as well.
            if (delay > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            a.set_content(PostAnswer.toStdString(), "application/json");
        });
        m_server.server().Get(R"(/v1/requests/(.+))", [this, authorised](const httplib::Request& q, httplib::Response& a) {
            if (!authorised(q)) {
                a.status = 401;
                return;
            }
            QMutexLocker lock(&m_mutex);
            m_pollIds.append(QString::fromStdString(q.matches[1]));
            a.status = 200;
            a.set_content(Poll(int(m_pollIds.size())).toStdString(), "application/json");
        });
        // One request a connection: the client's kept connections do not hold the server's end.
        m_server.server().set_keep_alive_max_count(1);
        // The handlers are in place before the start, so no request can meet a server without
        // them.
        m_server.Start();
    }

    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(m_server.Port()); }
    QList<QByteArray> Posts() const
    {
        QMutexLocker lock(&m_mutex);
        return m_posts;
    }
    QStringList PollIds() const
    {
        QMutexLocker lock(&m_mutex);
        return m_pollIds;
    }

    int PostStatus = 201;
    int PostDelayMs = 0;
    QByteArray PostAnswer = "{}";
    // Until a test sets its own answer the request stays queued, so a send would go on polling to
    // its limit.
    TPoll Poll = [](int) { return QByteArray(R"({"results":{"status":"wait"}})"); };

private:
    TestHttpServer m_server;
    // Guards the two lists, which the server's threads fill while the test thread reads them. It
    // is mutable because the const readers lock it too, and they return copies taken under the
    // lock.
    mutable QMutex m_mutex;
    QList<QByteArray> m_posts;
    QStringList m_pollIds;
};

// Stands in for the window's dialogs: a question is recorded and answered with 1 at once, a notice
// is only recorded, so the command runs through without a user.
class RRAnsweringCommand : public TOutInvoiceMdlpCommand
{
public:
    using TOutInvoiceMdlpCommand::TOutInvoiceMdlpCommand;
    void Notice(int, const QString& Text, const QString&) override { Notices << Text; }
    int Ask(const QString& Text, const QString&) override
    {
        Asked << Text;
        return 1;
    }
    QStringList Notices, Asked;
};

// Builds a finished answer from pairs of deviceError and flcError. Marks are keyed from "1" in the
// order given: {{0, 0}, {3, 0}} gives "1" with no errors and "2" with deviceError 3. The key is
// the mark's place in the request, not its database id.
QByteArray doneAnswer(const QList<std::pair<int, int>>& Errors)
{
    QJsonObject marks;
    for (int i = 0; i < Errors.size(); ++i)
        marks.insert(QString::number(i + 1), QJsonObject{{QStringLiteral("deviceError"), Errors[i].first},
                                                         {QStringLiteral("flcError"), Errors[i].second}});
    return QJsonDocument(QJsonObject{{QStringLiteral("results"),
                                      QJsonObject{{QStringLiteral("status"), QStringLiteral("done")},
                                                  {QStringLiteral("result"), QJsonObject{{QStringLiteral("marks"), marks}}}}}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

class MDLPRR : public MDLPOutcomeTest
{
protected:
    void SetUp() override
    {
        // The base goes first because the steps below use what the fixture inherits.
        MDLPOutcomeTest::SetUp();
        device = std::make_unique<RRStandIn>(tls);
        AppIniFile().SetMDLPRRActive(true);
        AppIniFile().SetMDLPRRAddress(device->Host());
        AppIniFile().SetMDLPRRUser(QStringLiteral(" rr:Secret&1 "));
        invoice = outInvoice({});
        row = outRow(invoice);
    }

    // A mark of the invoice with its code, SGTIN and quantity.
    qint64 rrMark(const QString& Barcode, const QString& Sgtin = QStringLiteral("S1"), int Quantity = 1, int Dnmr = 1,
                  int IOStatus = 0)
    {
        // The mark goes to the invoice row held in the field row, so a test that needs another
        // invoice changes row before calling this. An IOStatus of 0 is stored as null.
        return AsInt64(dm.ExecSQL(QStringLiteral("insert into out_invoices_marks (id_out_invoices_rows, barcode, sgtin, quantity, "
                                                 "quantity_dnmr, io_status) values (?, ?, ?, ?, ?, ?) returning id"),
                                  QVariantList{row, AsVarNull_String(Barcode), AsVarNull_String(Sgtin), Quantity, Dnmr,
                                               IOStatus == 0 ? VarNull() : QVariant(IOStatus)}));
    }
    struct TJournal
    {
        // Result is kept as a variant because null has a meaning of its own here: the request was
        // journalled but its outcome is not known yet.
        qint64 Mark;
        QString RequestId, DocAdv;
        QVariant Result;
        QString Text;
    };
    QList<TJournal> journal()
    {
        // Ordering by id gives the rows as they were inserted, which lets tests match rows[i] with
        // the mark at place i of the request.
        QList<TJournal> out;
        const auto ds = dm.ReadQuery(QStringLiteral("select id_out_invoices_marks, request_id, doc_adv, oper_result, oper_result_text "
                                                    "from out_invoices_marks_io where doc_type = 'РВ' order by id"));
        for (ds->First(); !ds->Eof(); ds->Next())
            out.append({ds->Fields(0)->AsLargeInt(), ds->Fields(1)->AsString(), ds->Fields(2)->AsString(),
                        ds->Fields(3)->AsVariant(), ds->Fields(4)->AsString()});
        return out;
    }
    QString sendError(const QList<qint64>& Marks)
    {
        // An empty return means that nothing was thrown. Only Exception is caught; another type
        // would leave the helper and fail the test.
        try {
            SendMarksToRR(Marks, nullptr);
        } catch (const Exception& e) {
            return e.message();
        }
        return QString();
    }

    std::unique_ptr<RRStandIn> device;
    // Other numbers in the tests lean on these: PollOutcomes expects 30 polls of a request that
    // stays queued, and the time-out test holds its answer for 3000 ms, twice the 1500 here.
    // Change them together.
    const TScopedSetting<TRRTimings> rrTimings{SetRRTimings, {20, 30, 1500}};
    qint64 invoice = 0, row = 0;
};

TEST_F(MDLPRR, SentMarksAreRetiredMarkByMark)
{
    // The number is a value of the JSON body, quotes and backslashes included.
    dm.ExecSQL(QStringLiteral("update out_invoices set number_doc = ? where id = ?"),
               QVariantList{QStringLiteral("Р\"1\\\",\"x"), invoice});
    // The literal is split after \x1d because a hex escape takes in all hex digits that follow,
    // and "21AB" would become part of it.
    const qint64 whole = rrMark(QStringLiteral("010460\x1d" "21AB<&>"));
    // Quantity 1 of 2 is a part of a package and must travel as soldPart "1/2"; the first mark, 1
    // of 1, is a whole one.
    const qint64 half = rrMark(QStringLiteral("0104602"), QStringLiteral("S2"), 1, 2);
    // The first poll finds the request in progress and the second finds it done, hence the two
    // equal ids expected in PollIds() below.
    device->Poll = [](int N) {
        return N == 1 ? QByteArray(R"({"results":{"status":"inProgress"}})") : doneAnswer({{0, 0}, {0, 0}});
    };
    SendMarksToRR({whole, half}, nullptr);

    ASSERT_EQ(device->Posts().size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(device->Posts()[0]).object();
    const QString guid = body.value(QStringLiteral("rvRequestId")).toString();
    // The id is the bare 36 characters, without the braces that QUuid puts round its default text.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-Fa-f-]{36}$")).match(guid).hasMatch()) << guid.toStdString();
    const QJsonObject request = body.value(QStringLiteral("request")).toObject();
    EXPECT_EQ(request.value(QStringLiteral("type")).toString(), QStringLiteral("registerMarksByRequisites"));
    const QJsonObject doc = request.value(QStringLiteral("documentOut")).toObject();
    // The default of -1 keeps a missing type from passing as the expected 0.
    EXPECT_EQ(doc.value(QStringLiteral("type")).toInt(-1), 0);
    EXPECT_EQ(doc.value(QStringLiteral("code")).toString(), QStringLiteral("0504204"));
    EXPECT_EQ(doc.value(QStringLiteral("codeName")).toString(), QStringLiteral("ТребованиеНакладная"));
    EXPECT_EQ(doc.value(QStringLiteral("number")).toString(), QStringLiteral("Р\"1\\\",\"x"));
    EXPECT_TRUE(doc.value(QStringLiteral("date")).toString().endsWith(u'Z'));
    const QJsonObject marks = request.value(QStringLiteral("marks")).toObject();
    // The whole object is compared, so this also shows that a whole package carries no soldPart.
    // The code is sent as Base64 of its raw bytes, the 0x1d separator included.
    EXPECT_EQ(marks.value(QStringLiteral("1")).toObject(),
              (QJsonObject{{QStringLiteral("mark"), QString::fromLatin1(QByteArray("010460\x1d" "21AB<&>").toBase64())}}));
    EXPECT_EQ(marks.value(QStringLiteral("2")).toObject().value(QStringLiteral("soldPart")).toString(), QStringLiteral("1/2"));

    EXPECT_EQ(device->PollIds(), (QStringList{guid, guid}));
    const QList<TJournal> rows = journal();
    ASSERT_EQ(rows.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(rows[i].RequestId, guid);
        // doc_adv holds the mark's key within the request, "1" or "2", by which the per-mark
        // results of the answer find their journal row.
        EXPECT_EQ(rows[i].DocAdv, QString::number(i + 1));
        EXPECT_EQ(AsInteger(rows[i].Result), 1);
        EXPECT_TRUE(rows[i].Text.startsWith(QStringLiteral("Успешно: {"))) << rows[i].Text.toStdString();
    }
    EXPECT_EQ(rows[0].Mark, whole);
    // The journal's result reached the mark.
    EXPECT_EQ(AsInteger(dm.QueryValue(QStringLiteral("select io_status from out_invoices_marks where id = ?"), QVariantList{whole})), 6);
}

TEST_F(MDLPRR, PollOutcomes)
{
    struct Case
    {
        const char* Name;
        QByteArray Answer;
        int Polls;
        // The expected oper_result of each mark: 1 goes with success, 2 with an error, 3 with a
        // request still queued when the polls ran out.
        int Result1, Result2;
        // The first text is compared whole, or skipped when empty; the second is only a beginning,
        // because the answer's JSON may follow it.
        QString Text1, Text2Start;
    };
    // A status of error fails both marks with one text, while a done answer is judged mark by
    // mark: deviceError 3 of the second mark gives it 2 and leaves the first with 1.
    const Case cases[] = {
        {"wait every time", R"({"results":{"status":"wait"}})", 30, 3, 3, QStringLiteral("Задание находится в очереди"),
         QStringLiteral("Задание находится в очереди")},
        {"error", R"({"results":{"status":"error","error":{"code":5,"description":"Нет МБ"}}})", 1, 2, 2,
         QStringLiteral("Ошибка: Нет МБ"), QStringLiteral("Ошибка: Нет МБ")},
        {"device error of the second", doneAnswer({{0, 0}, {3, 0}}), 1, 1, 2, QString(),
         QStringLiteral("Отсутствует МБ РВ; {\"deviceError\":3,\"flcError\":0}")},
        {"flc error", doneAnswer({{0, 2}, {0, 0}}), 1, 2, 1,
         QStringLiteral("Не допустимые символы КМ; {\"deviceError\":0,\"flcError\":2}"), QStringLiteral("Успешно: ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case expects exactly two journal rows, so it relies on the rows of the earlier
        // marks going away together with the marks.
        dm.ExecSQL(QStringLiteral("delete from out_invoices_marks"), {});
        const qint64 m1 = rrMark(QStringLiteral("A1")), m2 = rrMark(QStringLiteral("A2"));
        const int before = int(device->PollIds().size());
        const QByteArray answer = c.Answer;
        device->Poll = [answer](int) { return answer; };
        SendMarksToRR({m1, m2}, nullptr);
        EXPECT_EQ(device->PollIds().size() - before, c.Polls);
        const QList<TJournal> rows = journal();
        ASSERT_EQ(rows.size(), 2);
        EXPECT_EQ(AsInteger(rows[0].Result), c.Result1);
        EXPECT_EQ(AsInteger(rows[1].Result), c.Result2);
        if (!c.Text1.isEmpty())
            EXPECT_EQ(rows[0].Text, c.Text1);
        EXPECT_TRUE(rows[1].Text.startsWith(c.Text2Start)) << rows[1].Text.toStdString();
    }
}

// A refused POST raises an error made of the status, its meaning, the device's answer and, on a
// second line, the request's text. The journal row is closed with 2, and no poll follows.
TEST_F(MDLPRR, RefusedRequestsMarkTheirJournalFailed)
{
    const struct
    {
        int Status;
        QString Start;
    } cases[] = {
        {400, QStringLiteral("400: Ошибка формата запроса ({\"e\":1})\nТекст запроса: {")},
        {409, QStringLiteral("409: Задание с заданным rtRequestId уже существует ({\"e\":1})\nТекст запроса: {")},
        {500, QStringLiteral("500: Неизвестная ошибка ({\"e\":1})\nТекст запроса: {")},
    };
    device->PostAnswer = R"({"e":1})";
    for (const auto& c : cases) {
        dm.ExecSQL(QStringLiteral("delete from out_invoices_marks"), {});
        device->PostStatus = c.Status;
        const QString error = sendError({rrMark(QStringLiteral("A1"))});
        EXPECT_TRUE(error.startsWith(c.Start)) << error.toStdString();
        const QList<TJournal> rows = journal();
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(AsInteger(rows[0].Result), 2);
        // Only the first line goes to the journal; the request's text stays in the exception.
        EXPECT_EQ(rows[0].Text, error.section(u'\n', 0, 0));
    }
    EXPECT_TRUE(device->PollIds().isEmpty());
}

TEST_F(MDLPRR, RefusalsBeforeAnyRequest)
{
    const qint64 good = rrMark(QStringLiteral("A1"));
    const qint64 noCode = rrMark(QString());
    const qint64 noSgtin = rrMark(QStringLiteral("A3"), QString());
    // The number in the message counts the marks without a code, 1 here, and not the three that
    // were passed.
    EXPECT_EQ(sendError({good, noCode, good}),
              QStringLiteral("Невозможно послать данные в РВ, поскольку в части из выбранных позиций (всего: 1) не указана марка товара"));
    EXPECT_EQ(sendError({good, noSgtin}),
              QStringLiteral("Невозможно послать данные в РВ, поскольку в части из выбранных позиций (всего: 1) не указан SGTIN товара"));
    // Here the count is of ids not found in the database, out of all that were asked for.
    EXPECT_EQ(sendError({good, 987654321}),
              QStringLiteral("Невозможно послать данные в РВ, не найдено записей в базе данных: 1 из 2"));

    AppIniFile().SetMDLPRRActive(false);
    TRRStatus s;
    RRQueryData(QStringLiteral("GET"), QStringLiteral("requests/x"), QString(), s, 10, nullptr);
    EXPECT_EQ(s.Status, -2);
    EXPECT_EQ(s.TExt, QStringLiteral("Регистратор выбытия отключен на данном рабочем месте"));
    // SendMarksToRR wraps the same status -2 and text in its general message for a failed request.
    EXPECT_TRUE(sendError({good}).startsWith(
        QStringLiteral("-2: Неизвестная ошибка (Регистратор выбытия отключен на данном рабочем месте)\nТекст запроса: ")));
    EXPECT_TRUE(device->Posts().isEmpty());
    // A registrar switched off leaves no journal row, unlike a refusal by the device, which leaves
    // one with result 2.
    EXPECT_TRUE(journal().isEmpty());

    // An address without a scheme is the device's HTTPS interface.
    AppIniFile().SetMDLPRRAddress(QStringLiteral("10.0.0.5:8443"));
    EXPECT_EQ(RRAddress(QStringLiteral("requests"), s), QStringLiteral("https://10.0.0.5:8443/v1/requests"));
    EXPECT_EQ(RRAddress(QStringLiteral("HTTP://h/x"), s), QStringLiteral("HTTP://h/x"));
}

TEST_F(MDLPRR, ATimeOutAfterThePostLeavesRowsThatALaterPollCompletes)
{
    const qint64 m = rrMark(QStringLiteral("A1"));
    device->PostDelayMs = 3000;
    const QString error = sendError({m});
    EXPECT_TRUE(error.startsWith(QStringLiteral("-5: Неизвестная ошибка (Не могу дождаться ответа по указанному адресу: https://")))
        << error.toStdString();
    ASSERT_EQ(device->Posts().size(), 1);
    QList<TJournal> rows = journal();
    ASSERT_EQ(rows.size(), 1);
    // After a time-out nobody knows whether the device took the request, so the result stays null
    // instead of 2. The row and its request id were written all the same, and that is what makes
    // the later poll possible.
    EXPECT_TRUE(VarIsClear(rows[0].Result));
    const QString guid = QJsonDocument::fromJson(device->Posts()[0]).object().value(QStringLiteral("rvRequestId")).toString();
    EXPECT_EQ(rows[0].RequestId, guid);

    device->Poll = [](int) { return doneAnswer({{0, 0}}); };
    // The id alone is enough to finish the job. The POST handler may still be asleep at this
    // moment, but it holds no lock, so the poll is answered.
    CheckMarksRRStatus({guid}, nullptr);
    rows = journal();
    EXPECT_EQ(AsInteger(rows[0].Result), 1);
}

TEST_F(MDLPRR, UnexpectedPollAnswersNameTheProcedure)
{
    // The three answers break at growing depth: no JSON at all, no results, and one field missing
    // inside a mark. The last message gives the full path of that field.
    const std::pair<QByteArray, QString> cases[] = {
        {"not json", QStringLiteral("Неожиданный ответ от РВ: not json (процедура CheckMarksRRStatus)")},
        {"{}", QStringLiteral("Неожиданный ответ от РВ: не найден тэг results: {} (процедура CheckMarksRRStatus)")},
        {R"({"results":{"status":"done","result":{"marks":{"1":{"deviceError":0}}}}})",
         QStringLiteral("Не найден тэг results.result.marks.1.flcError: "
                        "{\"results\":{\"status\":\"done\",\"result\":{\"marks\":{\"1\":{\"deviceError\":0}}}}} (процедура "
                        "CheckMarksRRStatus)")},
    };
    for (const auto& [answer, text] : cases) {
        // The copy is captured by value, so Poll does not depend on the loop's variables after the
        // round ends.
        const QByteArray a = answer;
        device->Poll = [a](int) { return a; };
        try {
            CheckMarksRRStatus({QStringLiteral("G1")}, nullptr);
            ADD_FAILURE() << answer.constData();
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), text);
        }
    }
}

TEST_F(MDLPRR, AnUntrustedDeviceIsPinnedAndAChangedOneRefused)
{
    const TScopedSetting<QString> untrusted{SetCurlCaFile, tls.OtherCaFile};
    device->Poll = [](int) { return doneAnswer({{0, 0}}); };
    SendMarksToRR({rrMark(QStringLiteral("A1"))}, nullptr);
    // The first successful contact has stored the pin; the tests below depend on it being there.
    const QString pin = RRCertPin();
    EXPECT_TRUE(pin.startsWith(QStringLiteral("sha256//"))) << pin.toStdString();
    // The pinned device is trusted again.
    SendMarksToRR({rrMark(QStringLiteral("A2"))}, nullptr);
    EXPECT_EQ(device->Posts().size(), 2);

    // Another device (another key) at the registrar's address.
    QTemporaryDir otherDir;
    const TestTlsFiles other = MakeTestTls(otherDir.path());
    RRStandIn impostor(other);
    AppIniFile().SetMDLPRRAddress(impostor.Host());
    const QString error = sendError({rrMark(QStringLiteral("A3"))});
    EXPECT_TRUE(error.startsWith(QStringLiteral("-6: Неизвестная ошибка (Сертификат регистратора выбытия по адресу https://")))
        << error.toStdString();
    // The refusal comes before the request is sent: the other device sees no marks, and the stored
    // pin is not replaced by its key.
    EXPECT_TRUE(impostor.Posts().isEmpty());
    EXPECT_EQ(RRCertPin(), pin);
    // Unlike a time-out, this failure is certain, so the journal row is closed with 2.
    EXPECT_EQ(AsInteger(journal().last().Result), 2);
}

// "МДЛП обмен" of the outgoing invoice window on a registrar basis reaches the registered client.
TEST_F(MDLPRR, TheInvoiceWindowsCommandSendsToTheRegisteredRegistrar)
{
    // Declared first, since the availability check and the command below both need the
    // registration in place.
    const TMDLPRRClientRegistration registration;
    EXPECT_TRUE(OutInvoiceMdlpAvailable());
    const qint64 rrInvoice = outInvoice({.Reason = ReasonRR});
    // rrMark inserts into this field's row, so it must point to the new invoice before the mark is
    // made.
    row = outRow(rrInvoice);
    const qint64 m = rrMark(QStringLiteral("A1"));
    device->Poll = [](int) { return doneAnswer({{0, 0}}); };
    TOutMdlpInvoice input;
    input.RowsOpen = true;
    input.RowCount = 1;
    input.MarksCount = 1;
    input.InvoiceID = rrInvoice;
    input.BasisID = ReasonRR;
    input.OrgID = Buyer;
    input.MarkIDs = {m};
    RRAnsweringCommand cmd(dm);
    cmd.RegistrarActive = AppIniFile().GetMDLPRRActive();
    EXPECT_TRUE(cmd.Execute(input));
    EXPECT_EQ(int(cmd.Chosen()), int(TOutMdlpChoice::Registrar));
    EXPECT_EQ(cmd.Asked, QStringList{QStringLiteral("Отправить данные по маркам в регистратор выбытия?")});
    EXPECT_TRUE(cmd.Notices.isEmpty()) << cmd.Notices.join(u'\n').toStdString();
    ASSERT_EQ(device->Posts().size(), 1);
    // value(0) gives an empty record when the journal has no rows, so the check fails instead of
    // reading past the end.
    EXPECT_EQ(AsInteger(journal().value(0).Result), 1);
}
