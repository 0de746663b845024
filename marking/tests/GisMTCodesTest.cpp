// Code information and history, box contents and the disaggregation of a box.
#include "marking/tests/GisMTStandIn.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "services/MDLPUtilsMarks.h"
#include "testkit/RefusingTrigger.h"

namespace {

using namespace TGisMTUtils;

// Laid out as a GS1 code: 01 with a 14-digit GTIN, then 21 with the serial 5ABCDEFGHIJKL.
const QString Cis = QStringLiteral("0104601234567890215ABCDEFGHIJKL");

// Reads from the current record, so the result depends on the preceding First or Next. A null and
// an empty text can look alike here, which is why some checks ask IsNull instead.
QString field(TClientDataSet& DS, const char* Name)
{
    return DS.FieldByName(QLatin1String(Name))->AsString();
}

} // namespace

// Rows follow the elements of the answer, not the codes asked for: two codes are sent and three
// elements come back, giving three records. The elements are a full one, one with both cisInfo and
// an error, and one with an error only.
TEST_F(GisMTTest, CisInfoRowsPerRequestedCode)
{
    // The answer names the owner by INN only; the name expected in OWNER_NAME comes from this row,
    // matched on that INN.
    exec(QStringLiteral("insert into orgs (id, name, inn) values (300, 'Владелец из книги', '7700000009')"));
    standIn->Script(QStringLiteral("cises/info?pg=milk"), {{200, QStringLiteral(R"([
{"cisInfo":{"requestedCis":"%1","cis":"%1","generalPackageType":"BOX","ownerInn":"7700000009","status":"INTRODUCED",
 "child":["a","b","c"],"maxRetailPrice":"12,5","isRequired":true,"markWithdraw":false,"STATUS_GROUP":"3",
 "productGroup":"milk","withdrawReason":"NOPE"}},
{"cisInfo":{"requestedCis":"","packageType":"ODD"},"errorCode":"404","errorMessage":"Не найден"},
{"errorCode":"500","errorMessage":"Сбой"}])")
                                                                        .arg(Cis)
                                                                        .toUtf8()}});
    TClientDataSet ds;
    QString text;
    // The first code has a leading separator and a tail after a second one; both are cut, leaving
    // the bare code. The second is too short to yield a code and goes out as an empty string, so
    // it still holds its place in the request array.
    GetCISInfo(Head, QStringLiteral("milk"), {QStringLiteral("\x1d") + Cis + QStringLiteral("\x1d" "93xyz"), QStringLiteral("short")},
               &ds, text);
    const TGisMTRequest sent = standIn->Requests(QStringLiteral("cises/info")).last();
    EXPECT_EQ(QStringLiteral("/api/v3/true-api/cises/info?pg=milk"), sent.Target);
    EXPECT_EQ(QByteArray("[\"") + Cis.toLatin1() + "\",\"\"]", sent.Body);
    EXPECT_TRUE(text.startsWith(QStringLiteral("[")));
    ASSERT_EQ(3, ds.RecordCount());
    ds.First();
    EXPECT_EQ(QStringLiteral("Транспортная упаковка (КИТУ)"), field(ds, "UNIT_NAME"));
    EXPECT_EQ(QStringLiteral("Владелец из книги"), field(ds, "OWNER_NAME"));
    // The child array is flattened into one text field, its items joined by a comma and a space.
    EXPECT_EQ(QStringLiteral("a, b, c"), field(ds, "CHILD_CIS_ARR"));
    EXPECT_EQ(QStringLiteral("В обороте"), field(ds, "STATUS_NAME"));
    EXPECT_EQ(QStringLiteral("Молочная продукция"), field(ds, "PRODUCT_GROUP_NAME"));
    EXPECT_EQ(QStringLiteral("Красный статус"), field(ds, "STATUS_GROUP_DESCR"));
    // An unknown withdrawal reason gives an empty name, unlike an unknown package type, which is
    // shown with a question mark in the next record.
    EXPECT_EQ(QString(), field(ds, "WITHDRAW_REASON_NAME"));
    // The price arrives as text with a decimal comma, "12,5", and must not be cut to 12 or lost.
    EXPECT_DOUBLE_EQ(12.5, ds.FieldByName(QStringLiteral("PRICE_MAX"))->AsFloat());
    // JSON booleans are stored as the integers 1 and 0.
    EXPECT_EQ(1, ds.FieldByName(QStringLiteral("IS_REQUIRED"))->AsInteger());
    EXPECT_EQ(0, ds.FieldByName(QStringLiteral("MARK_WITHDRAW"))->AsInteger());
    ds.Next();
    EXPECT_EQ(QStringLiteral("404"), field(ds, "CIS_ERROR_CODE"));
    EXPECT_EQ(QStringLiteral("Не найден"), field(ds, "CIS_ERROR_MESSAGE"));
    // With no generalPackageType the unit falls back to packageType. ODD is not a known type, so
    // its code is shown followed by a question mark.
    EXPECT_EQ(QStringLiteral("ODD ?"), field(ds, "UNIT_NAME"));
    // No ownerInn was given, so the name is null and not merely empty.
    EXPECT_TRUE(ds.FieldByName(QStringLiteral("OWNER_NAME"))->IsNull());
    // An element without cisInfo: the error fields only.
    ds.Next();
    // The equality works both ways: each CIS_ERROR_ field must be filled and each other field must
    // be null, so a default written into an unrelated column fails the test.
    for (int i = 0; i < ds.FieldCount(); ++i) {
        const QString name = ds.Fields(i)->FieldName();
        EXPECT_EQ(name.startsWith(QStringLiteral("CIS_ERROR_")), !ds.Fields(i)->IsNull()) << name.toStdString();
    }
}

TEST_F(GisMTTest, CisInfoRefusalsAndOperatorErrors)
{
    TClientDataSet ds;
    QString text;
    struct Case
    {
        QByteArray Answer;
        QString Message;
    };
    // The server's error text is accepted under either spelling, error_message or errorMessage. An
    // object with neither and a text that is no JSON give the same "not an array" message, while
    // an array whose element is no object gets a message of its own.
    const QList<Case> cases{
        {R"({"error_message":"Плохой запрос"})", QStringLiteral("Сервер вернул ошибку: \r\nПлохой запрос")},
        {R"({"errorMessage":"Иначе"})", QStringLiteral("Сервер вернул ошибку: \r\nИначе")},
        {R"({"x":1})", QStringLiteral("Неожиданный ответ сервера (не массив)")},
        {R"(not json)", QStringLiteral("Неожиданный ответ сервера (не массив)")},
        {R"([1])", QStringLiteral("Неожиданный ответ сервера")},
    };
    for (const Case& c : cases) {
        standIn->Script(QStringLiteral("cises/info?pg=milk"), {{200, c.Answer}});
        try {
            GetCISInfo(Head, QStringLiteral("milk"), {Cis}, &ds, text);
            ADD_FAILURE();
        } catch (const EGISMT_LOGICAL& e) {
            EXPECT_EQ(c.Message, e.message());
        }
    }
    // Bad arguments differ by exception type: an empty product group is expected to raise EGISMT,
    // while an empty code list or a null dataset raises EGISMT_LOGICAL.
    EXPECT_THROW(GetCISInfo(Head, QString(), {Cis}, &ds, text), EGISMT);
    EXPECT_THROW(GetCISInfo(Head, QStringLiteral("milk"), {}, &ds, text), EGISMT_LOGICAL);
    EXPECT_THROW(GetCISInfo(Head, QStringLiteral("milk"), {Cis}, nullptr, text), EGISMT_LOGICAL);
}

TEST_F(GisMTTest, HistoryEncodesPercentAndPlus)
{
    // Both characters are special in a query string: a bare + may be read as a space, and %C+ is
    // no valid escape. They have to go out as %2B and %25.
    const QString code = QStringLiteral("0104601234567890215AB%C+D");
    standIn->SetHandler([](const TGisMTRequest& r, TGisMTAnswer& a) {
        a.Body = R"([{"cis":"x","status":"EMITTED","correctRest":"true","rest":"4"},{"cis":"x","status":"APPLIED"}])";
        return r.Target.contains(QLatin1String("cises/history"));
    });
    TClientDataSet ds;
    QString text;
    GetCISHistory(Head, code, &ds, text);
    const TGisMTRequest sent = standIn->Requests(QStringLiteral("cises/history")).last();
    EXPECT_EQ(QStringLiteral("/api/v3/true-api/cises/history?cis=0104601234567890215AB%25C%2BD"), sent.Target);
    // The body carries the same percent-encoded form as the URL, not the raw code.
    EXPECT_EQ(QByteArray("{\"cis\":\"0104601234567890215AB%25C%2BD\"}"), sent.Body);
    ASSERT_EQ(2, ds.RecordCount());
    ds.First();
    EXPECT_EQ(QStringLiteral("Эмитирован"), field(ds, "STATUS_NAME"));
    // Here the values are the strings "true" and "4", and both still end up as integers, 1 and 4.
    EXPECT_EQ(1, ds.FieldByName(QStringLiteral("CORRECT_REST"))->AsInteger());
    EXPECT_EQ(4, ds.FieldByName(QStringLiteral("REST"))->AsInteger());
    // A code that cannot be extracted is refused here, whereas GetCISInfo sends an empty string in
    // its place.
    try {
        GetCISHistory(Head, QStringLiteral("short"), &ds, text);
        ADD_FAILURE();
    } catch (const EGISMT_LOGICAL& e) {
        EXPECT_EQ(QStringLiteral("Ошибка (TGisMTUtils.GetCISHistory): Не указана марка, либо невозможно извлечь КИЗ"), e.message());
    }
}

// ParseBoxInfo does not throw on a bad answer: it fills ErrorMessage and leaves in DownArr
// whatever children it had read by then. Callers must therefore look at ErrorMessage before using
// the list.
TEST_F(GisMTTest, BoxInfoAnswers)
{
    struct Case
    {
        QByteArray Answer;
        QString Error;
        int Down;
    };
    // The answer may be a single object or an array of exactly one. Numeric children count as
    // entries, so ["a",5] gives two. In ["a",{}] the first child is taken before element 1 is
    // rejected, hence one entry together with an error.
    const QList<Case> cases{
        {R"([{"cisInfo":{"generalPackageType":"BOX","status":"INTRODUCED","child":["a",5]}}])", QString(), 2},
        // Numbers beyond 64 bits among the children (once converted to a whole number unchecked).
        {R"([{"cisInfo":{"generalPackageType":"BOX","status":"INTRODUCED","child":["a",444444444444444444444444444445,-1e300]}}])",
         QString(), 3},
        {R"([{},{}])", QStringLiteral("Размер массива = 2, должно быть 1"), 0},
        {R"({"cisInfo":{"generalPackageType":"BOX","status":"X","child":"a"}})", QStringLiteral("Неожиданный тип child"), 0},
        {R"({"cisInfo":{"generalPackageType":"BOX","status":"X","child":["a",{}]}})",
         QStringLiteral("Неожиданный тип элемента 1 в массиве \"child\""), 1},
        {R"({"cisInfo":{"status":"X"}})", QStringLiteral("Не найден generalPackageType"), 0},
        {R"({"error_message":"нет"})", QStringLiteral("нет"), 0},
        {R"(])", QStringLiteral("Ошибка парсинга"), 0},
    };
    for (const Case& c : cases) {
        TBoxInfo info;
        ParseBoxInfo(QString::fromUtf8(c.Answer), info);
        EXPECT_EQ(c.Error, info.ErrorMessage) << c.Answer.toStdString();
        EXPECT_EQ(c.Down, info.DownArr.size()) << c.Answer.toStdString();
    }
    // Bad input is refused; transport failures come back as the error message.
    EXPECT_THROW(GetBoxInfo(Head, QStringLiteral("milk"), QStringLiteral("12a"), nullptr), EGISMT);
    // Digits alone pass the check that refused 12a, so this call gets as far as the request, and
    // its failure is returned in the record instead of being thrown.
    const TBoxInfo failed = GetBoxInfo(Head, QStringLiteral("milk"), QStringLiteral("123"), nullptr);
    EXPECT_TRUE(failed.ErrorMessage.startsWith(QStringLiteral("Ошибка исполнения запроса, HOST: "))) << failed.ErrorMessage.toStdString();
}

// Follows one box through the whole operation: its content is queried, the packs are written under
// the box's mark, the document is sent, and the journal gets an entry.
TEST_F(GisMTTest, BoxDisaggregationWritesThePacksAndSendsTheDocument)
{
    // Exactly 18 digits, the only length BoxDisaggregation accepts.
    const QString box = QStringLiteral("046012345678901234");
    // The literal is split after \x1d because a hex escape takes in all hex digits that follow,
    // and 93abcd consists of nothing else. Joined, it reads 01, a 14-digit GTIN, 21, a
    // 13-character serial, the separator and the tail.
    const QString pack1 = QStringLiteral("01046012345678902" "1PK001ABCDEFGH\x1d" "93abcd");
    const QString pack2 = QStringLiteral("01046012345678902" "1PK002ABCDEFGH\x1d" "93abcd");
    const QString sgtin1 = TMDLPUtils::ExtractSGTIN(pack1), sgtin2 = TMDLPUtils::ExtractSGTIN(pack2);
    // The lookups below search by sgtin, so an empty extraction has to stop the test here.
    ASSERT_FALSE(sgtin1.isEmpty());
    // Mark 1 is the box to be unpacked; mark 2 is another box in the same invoice row.
    exec(QStringLiteral("insert into in_invoices_marks (id, id_in_invoices_rows, boxnumber) values (1, 10, ?)"), {box});
    exec(QStringLiteral("insert into in_invoices_marks (id, id_in_invoices_rows, boxnumber) values (2, 10, '999')"));
    // Pack 1 lies already under another box of the same row.
    exec(QStringLiteral("insert into in_invoices_marks (id, id_in_invoices_rows, boxnumber, sgtin, id_parent) values "
                        "(3, 10, '999', ?, 2)"),
         {sgtin1});
    standIn->Script(QStringLiteral("cises/info?pg=milk"),
                    {{200, QStringLiteral(R"([{"cisInfo":{"generalPackageType":"BOX","status":"INTRODUCED","child":["%1","%2"]}}])")
                               .arg(QString(pack1).replace(QChar(0x1d), QStringLiteral("\\u001d")),
                                    QString(pack2).replace(QChar(0x1d), QStringLiteral("\\u001d")))
                               .toUtf8()}});
    standIn->Script(QStringLiteral("lk/documents/create?pg=milk"), {{200, R"({"document_id":"UNPACK-1"})"}});
    EXPECT_EQ(QStringLiteral("UNPACK-1"),
              BoxDisaggregation(Head, QStringLiteral("milk"), box, false, false, nullptr));
    // Mark 3 is moved rather than duplicated: its box number changes from 999 to the requested box
    // and its parent from 2 to 1.
    EXPECT_EQ(box, value(QStringLiteral("select boxnumber from in_invoices_marks where id = 3")).toString());
    EXPECT_EQ(1, value(QStringLiteral("select id_parent from in_invoices_marks where id = 3")).toInt());
    // Pack 2 had no row, so one is created with the full barcode as received, separator and tail
    // included. On failure all marks are listed to show what was written.
    EXPECT_EQ(pack2, value(QStringLiteral("select barcode from in_invoices_marks where sgtin = ?"), {sgtin2}).toString())
        << value(QStringLiteral("select list(id || ':' || coalesce(sgtin, '-') || ':' || coalesce(barcode, '-'), ' ') from in_invoices_marks")).toString().toStdString() << " / " << sgtin2.toStdString();
    EXPECT_EQ(1, value(QStringLiteral("select id_parent from in_invoices_marks where sgtin = ?"), {sgtin2}).toInt());
    // The request body is JSON whose product_document is itself base64 of a JSON text, so two
    // rounds of parsing are needed.
    const QJsonObject document = GisMTStandIn::Object(QByteArray::fromBase64(
        GisMTStandIn::Object(standIn->Requests(QStringLiteral("lk/documents/create")).last().Body)
            .value(QStringLiteral("product_document"))
            .toString()
            .toLatin1()));
    EXPECT_EQ(QStringLiteral("7700000001"), document.value(QStringLiteral("participant_inn")).toString());
    ASSERT_EQ(1, journal.Entries.size());
    // One entry is written, for the box's own mark and not for its packs, and it is flagged as
    // incoming.
    EXPECT_EQ(1, journal.Entries[0].ID_MARK);
    EXPECT_FALSE(journal.Entries[0].IsOut);
    EXPECT_EQ(QStringLiteral("ГИС:UNPACK"), journal.Entries[0].DOC_TYPE);

    // A second run finds the packs linked and changes nothing.
    const int marks = value(QStringLiteral("select count(*) from in_invoices_marks")).toInt();
    standIn->Script(QStringLiteral("cises/info?pg=milk"),
                    {{200, QStringLiteral(R"([{"cisInfo":{"generalPackageType":"BOX","status":"INTRODUCED","child":["%1"]}}])")
                               .arg(QString(pack2).replace(QChar(0x1d), QStringLiteral("\\u001d")))
                               .toUtf8()}});
    standIn->Script(QStringLiteral("lk/documents/create?pg=milk"), {{200, R"({"document_id":"UNPACK-2"})"}});
    BoxDisaggregation(Head, QStringLiteral("milk"), box, false, false, nullptr);
    EXPECT_EQ(marks, value(QStringLiteral("select count(*) from in_invoices_marks")).toInt());
}

// The database work is all or nothing, and the document depends on it. The failure is placed
// between the two packs so that one change has already been made when the second is refused.
TEST_F(GisMTTest, ABoxWhoseContentIsRefusedHalfWayKeepsItsMarksAndSendsNothing)
{
    const QString box = QStringLiteral("046012345678901234");
    const QString pack1 = QStringLiteral("01046012345678902" "1PK001ABCDEFGH\x1d" "93abcd");
    const QString pack2 = QStringLiteral("01046012345678902" "1PK002ABCDEFGH\x1d" "93abcd");
    exec(QStringLiteral("insert into in_invoices_marks (id, id_in_invoices_rows, boxnumber) values (1, 10, ?)"), {box});
    exec(QStringLiteral("insert into in_invoices_marks (id, id_in_invoices_rows, boxnumber) values (2, 10, '999')"));
    exec(QStringLiteral("insert into in_invoices_marks (id, id_in_invoices_rows, boxnumber, sgtin, id_parent) values "
                        "(3, 10, '999', ?, 2)"),
         {TMDLPUtils::ExtractSGTIN(pack1)});
    standIn->Script(QStringLiteral("cises/info?pg=milk"),
                    {{200, QStringLiteral(R"([{"cisInfo":{"generalPackageType":"BOX","status":"INTRODUCED","child":["%1","%2"]}}])")
                               .arg(QString(pack1).replace(QChar(0x1d), QStringLiteral("\\u001d")),
                                    QString(pack2).replace(QChar(0x1d), QStringLiteral("\\u001d")))
                               .toUtf8()}});
    // An answer is ready for the document request, so the empty request list at the end means that
    // nothing was sent, not that sending failed.
    standIn->Script(QStringLiteral("lk/documents/create?pg=milk"), {{200, R"({"document_id":"UNPACK-1"})"}});
    const QStringList before = TablesSnapshot(*dm.FibDB(), {QStringLiteral("IN_INVOICES_MARKS")});
    {
        // Pack 1 moves under the box first; the new pack 2 is refused.
        const TRefusingTrigger refuse(*dm.FibDB(), QStringLiteral("in_invoices_marks"), QStringLiteral("insert"));
        try {
            BoxDisaggregation(Head, QStringLiteral("milk"), box, false, false, nullptr);
            ADD_FAILURE();
        } catch (const std::exception& e) {
            EXPECT_TRUE(ExceptionMessage(e).contains(TRefusingTrigger::Message())) << ExceptionMessage(e).toStdString();
        }
    }
    // Mark 3 must be back under box 999 with parent 2. Were the move of pack 1 kept on its own,
    // the box would be left half unpacked in the database.
    EXPECT_EQ(before, TablesSnapshot(*dm.FibDB(), {QStringLiteral("IN_INVOICES_MARKS")}));
    // The document goes out only after the marks are written, since a sent document could not be
    // undone by a rollback.
    EXPECT_TRUE(standIn->Requests(QStringLiteral("lk/documents/create")).isEmpty());
    EXPECT_TRUE(journal.Entries.isEmpty());
}

TEST_F(GisMTTest, BoxDisaggregationRefusals)
{
    struct Case
    {
        QString Box;
        QString Message;
    };
    const QString prefix = QStringLiteral("Ошибка (TGisMTUtils.BoxDisaggregation): ");
    // The codes have 17 and 19 digits, then 18 characters ending in a letter, then nothing. The
    // third has the right length, so it is the digit check that stops it; the empty code gets its
    // own message and not the one about length.
    const QList<Case> cases{
        {QStringLiteral("04601234567890123"), QStringLiteral("Неверная длина запрашиваемого кода аггрегации")},
        {QStringLiteral("0460123456789012345"), QStringLiteral("Неверная длина запрашиваемого кода аггрегации")},
        {QStringLiteral("04601234567890123x"), QStringLiteral("Некорректный код аггрегации (должны быть только цифры)")},
        {QString(), QStringLiteral("Не указан запрашиваемый код аггрегации")},
    };
    for (const Case& c : cases) {
        try {
            BoxDisaggregation(Head, QStringLiteral("milk"), c.Box, false, false, nullptr);
            ADD_FAILURE();
        } catch (const EGISMT& e) {
            EXPECT_EQ(prefix + c.Message, e.message());
        }
    }
    // A child that is no array; then no box row in the database.
    const QString box = QStringLiteral("046012345678901234");
    // The answers are used up in order, one per call below: the first for the malformed child, the
    // second for the missing box row, the third for the run without the database.
    standIn->Script(QStringLiteral("cises/info?pg=milk"),
                    {{200, R"({"cisInfo":{"generalPackageType":"BOX","status":"X","child":"a"}})"},
                     {200, R"({"cisInfo":{"generalPackageType":"BOX","status":"X","child":["a"]}})"},
                     {200, R"({"cisInfo":{"generalPackageType":"BOX","status":"X","child":["a"]}})"}});
    try {
        BoxDisaggregation(Head, QStringLiteral("milk"), box, false, false, nullptr);
        ADD_FAILURE();
    } catch (const EGISMT& e) {
        EXPECT_EQ(prefix + QStringLiteral("Неожиданный тип child"), e.message());
    }
    // The content is well formed now, but in_invoices_marks holds no row for this box, so there is
    // nothing to link the packs to.
    EXPECT_THROW(BoxDisaggregation(Head, QStringLiteral("milk"), box, false, false, nullptr), EGISMT_LOGICAL);
    // Without the database: the document is sent, nothing written or journaled.
    standIn->Script(QStringLiteral("lk/documents/create?pg=milk"), {{200, R"({"document_id":"U"})"}});
    // The first flag, true here, skips the database part, so the missing box row that stopped the
    // previous call no longer matters.
    EXPECT_EQ(QStringLiteral("U"), BoxDisaggregation(Head, QStringLiteral("milk"), box, true, false, nullptr));
    EXPECT_EQ(0, value(QStringLiteral("select count(*) from in_invoices_marks")).toInt());
    EXPECT_TRUE(journal.Entries.isEmpty());
}
