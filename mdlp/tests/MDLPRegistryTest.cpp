#include "mdlp/tests/MDLPStandIn.h"

#include "gui/kmWaitUnit1.h"
#include "platform/dataset/ClientDataSet.h"

#include <QTimeZone>

using namespace TMDLPUtils;

namespace {

// A body without filter or sgtins gives an empty list, since Qt's JSON conversions return empty
// values for missing keys. Both the handlers and the checks of sent requests use this.
QStringList sgtinsOf(const QByteArray& Body)
{
    QStringList r;
    for (const QJsonValue v : MDLPStandIn::Object(Body).value(QStringLiteral("filter")).toObject().value(QStringLiteral("sgtins")).toArray())
        r << v.toString();
    return r;
}

// Moves the dataset's cursor to the end, so a test that reads fields afterwards calls First() or
// Last() again.
QStringList column(TDataSet& d, const QString& Field)
{
    QStringList r;
    for (d.First(); !d.Eof(); d.Next())
        r << d.FieldByName(Field)->AsString();
    return r;
}

// A registry entry with its GTIN cut from the first 14 characters of the SGTIN. Entries under
// SYS-1 are expected to come out with the organisation name "Аптека".
QJsonObject entry(const QString& Sgtin, const QString& SysId = QStringLiteral("SYS-1"))
{
    return {{QStringLiteral("sgtin"), Sgtin},
            {QStringLiteral("gtin"), Sgtin.left(14)},
            {QStringLiteral("status"), QStringLiteral("in_circulation")},
            {QStringLiteral("sys_id"), SysId},
            {QStringLiteral("status_date"), QStringLiteral("2026-02-03T04:05:06Z")},
            {QStringLiteral("expiration_date"), QStringLiteral("2027-01-31T00:00:00Z")}};
}

// A 14-digit GTIN followed by the number padded to 13 digits: 5 gives 04607028394287 and
// 0000000000005, 27 characters in all. Different numbers give different SGTINs, which the order
// checks need.
QString sgtin(int I)
{
    return QStringLiteral("04607028394287%1").arg(I, 13, 10, QChar(u'0'));
}

} // namespace

class MDLPRegistry : public MDLPTest
{
protected:
    void SetUp() override
    {
        MDLPTest::SetUp();
        // The own registry by list answers each SGTIN asked; a "failed" SGTIN goes to failed_entries.
        standIn->SetHandler([this](const TStandInRequest& q, httplib::Response& a) {
            if (!q.Path.endsWith(QLatin1String("/reestr/sgtin/sgtins-by-list")))
                return false;
            // Called on the server's side before the answer is made, so the hook sees the state of
            // the program while the request is still open.
            if (onList)
                onList();
            QJsonArray entries, failed;
            // The handler answers the whole list at once and does not look at start_from or count,
            // so one batch takes one request.
            for (const QString& s : sgtinsOf(q.Body)) {
                if (s.startsWith(QLatin1String("failed")))
                    failed << QJsonObject{{QStringLiteral("sgtin"), s}, {QStringLiteral("error_code"), 4}, {QStringLiteral("error_desc"), QStringLiteral("нет")}};
                else
                    entries << entry(s, sysIdFor.value(s, QStringLiteral("SYS-1")));
            }
            a.set_content(MDLPStandIn::Json({{QStringLiteral("entries"), entries},
                                             {QStringLiteral("failed_entries"), failed},
                                             {QStringLiteral("total"), int(entries.size())}})
                              .toStdString(),
                          "application/json");
            return true;
        });
    }

    // The subject id to answer for a given SGTIN; those not listed here get SYS-1.
    QMap<QString, QString> sysIdFor;
    std::function<void()> onList;
    // GetSGTINByList, GetSGTINS and GetSGTINSByListPublic add to the rows already in these
    // datasets, so a test that needs a fresh count closes them between calls.
    TClientDataSet result, failed;
    int cnt = 0, cntOut = 0, total = 0;
};

TEST_F(MDLPRegistry, ListsGoInBatchesOf500AndSerialsTravelIntact)
{
    QStringList list;
    // 1001 is the smallest size that gives two full batches and a third with one SGTIN in it.
    for (int i = 0; i < 1001; ++i)
        list << sgtin(i);
    // The last serial has a quote, a backslash and angle brackets. It must be escaped in the
    // request and come back unchanged in the dataset.
    list[1000] = QStringLiteral("046070283942872\"A&b\\c<d>");
    TMyWait wait(QStringLiteral("МДЛП"), nullptr, nullptr, true);
    wait.SetAdvancedText(QStringLiteral("до запроса"));
    // The second text as each request arrives (read on the main thread, which handles events while it waits).
    QStringList texts;
    onList = [&] {
        // The hook runs on a server thread and waits here until the main thread has read the text,
        // so the captured locals are not touched by two threads at once. The wait ends only
        // because the main thread handles events during the request; without that both sides would
        // stand still.
        QMetaObject::invokeMethod(
            &wait, [&] { texts << wait.AdvancedText(); }, Qt::BlockingQueuedConnection);
    };
    GetSGTINByList(Org, list, false, 0, &result, &failed, cnt, cntOut, total, &wait);
    const QList<TStandInRequest> sent = standIn->Requests(QStringLiteral("reestr/sgtin/sgtins-by-list"));
    ASSERT_EQ(3, sent.size());
    EXPECT_EQ(500, sgtinsOf(sent[0].Body).size());
    EXPECT_EQ(500, sgtinsOf(sent[1].Body).size());
    EXPECT_EQ(QStringList{list[1000]}, sgtinsOf(sent[2].Body));
    // The raw text is checked because the order of the keys matters here: a QJsonObject would sort
    // them and write count first.
    EXPECT_TRUE(sent[0].Body.startsWith("{\"filter\":{\"sgtins\":[\"")) << sent[0].Body.left(40).constData();
    // count stays 100 even for a batch of 500.
    EXPECT_TRUE(sent[0].Body.endsWith("]},\"start_from\":0,\"count\":100}"));
    EXPECT_EQ(1001, result.RecordCount());
    // Rows follow the order of the list across the batch borders.
    EXPECT_EQ(list, column(result, QStringLiteral("sgtin")));
    EXPECT_EQ(1, cnt) << "the counters describe the last batch";
    const QString p = QStringLiteral("Запрос в нашем реестре по списку SGTIN: ");
    // The numbers add up over the batches, so the last text shows 1001 and not the single SGTIN it
    // asks for.
    EXPECT_EQ((QStringList{p + QStringLiteral("500 из 1001"), p + QStringLiteral("1000 из 1001"), p + QStringLiteral("1001 из 1001")}),
              texts);
    // The caller's own text is put back once the batches are done.
    EXPECT_EQ(QStringLiteral("до запроса"), wait.AdvancedText());
    // Field rules: texts of codes, rewritten dates, our organisations under the subject id.
    result.First();
    EXPECT_EQ(QStringLiteral("В обороте"), result.FieldByName(QStringLiteral("status_text"))->AsString());
    EXPECT_EQ(QStringLiteral("Аптека"), result.FieldByName(QStringLiteral("sys_name"))->AsString());
    EXPECT_EQ(Org, result.FieldByName(QStringLiteral("ID_ORG"))->AsLargeInt());
    EXPECT_FALSE(result.FieldByName(QStringLiteral("status_date"))->AsString().contains(u'T'));
}

TEST_F(MDLPRegistry, AnEmptyListOrAStoppedWaitSendsNothing)
{
    GetSGTINByList(Org, {}, false, 0, &result, &failed, cnt, cntOut, total, nullptr);
    TMyWait wait(QStringLiteral("МДЛП"), nullptr, nullptr, true);
    wait.SetAdvancedText(QStringLiteral("было"));
    // The stop is set before the call, so the check must come ahead of the first batch and not
    // only between batches.
    wait.SetStopped(true);
    GetSGTINByList(Org, {sgtin(1), sgtin(2)}, false, 0, &result, &failed, cnt, cntOut, total, &wait);
    // One count covers both calls. Neither throws; the public registry, in contrast, treats an
    // empty list as an error.
    EXPECT_EQ(0, standIn->Count(QStringLiteral("reestr")));
    EXPECT_EQ(QStringLiteral("было"), wait.AdvancedText());
}

TEST_F(MDLPRegistry, PagingByTotalAndByFailedEntries)
{
    // 250 entries by filter, 100 a page.
    standIn->SetHandler([](const TStandInRequest& q, httplib::Response& a) {
        if (!q.Path.endsWith(QLatin1String("/reestr/sgtin/filter")))
            return false;
        // Each page begins where the request says and ends at 250, so the pages hold 100, 100 and
        // 50 entries.
        const int from = MDLPStandIn::Object(q.Body).value(QStringLiteral("start_from")).toInt();
        QJsonArray entries, failed;
        for (int i = from; i < qMin(from + 100, 250); ++i)
            entries << entry(sgtin(i));
        // The same three failed entries come with each page, whatever its start.
        for (int i = 0; i < 3; ++i)
            failed << QJsonObject{{QStringLiteral("sgtin"), QStringLiteral("f%1").arg(i)}};
        // The total is sent as text with blanks round it, which the reader has to accept as the
        // number 250.
        a.set_content(MDLPStandIn::Json({{QStringLiteral("entries"), entries},
                                         {QStringLiteral("failed_entries"), failed},
                                         {QStringLiteral("total"), QStringLiteral(" 250 ")}})
                          .toStdString(),
                      "application/json");
        return true;
    });
    const QString filter = QStringLiteral("\"gtin\":\"04607028394287\"");
    // No dataset for failed entries is passed, so paging goes by the total: requests start at 0,
    // 100 and 200, and the nine failed entries received on the way are not counted in cnt.
    GetSGTINS(Org, filter, 0, false, 0, &result, nullptr, cnt, cntOut, total, nullptr);
    const QList<TStandInRequest> sent = standIn->Requests(QStringLiteral("reestr/sgtin/filter"));
    ASSERT_EQ(3, sent.size());
    EXPECT_EQ(QByteArray("{\"filter\":{\"gtin\":\"04607028394287\"},\"start_from\":200,\"count\":100}"), sent[2].Body);
    EXPECT_EQ(250, cnt);
    EXPECT_EQ(250, cntOut);
    EXPECT_EQ(250, total);
    EXPECT_EQ(250, result.RecordCount());

    // With failed entries fewer than 100 the first page is the last.
    standIn->ClearRequests();
    result.Close();
    GetSGTINS(Org, filter, 0, false, 0, &result, &failed, cnt, cntOut, total, nullptr);
    EXPECT_EQ(1, standIn->Count(QStringLiteral("reestr/sgtin/filter")));
    // cnt takes in the failed entries too, 100 + 3, while cntOut counts only the rows put into the
    // result.
    EXPECT_EQ(103, cnt);
    EXPECT_EQ(100, cntOut);
    EXPECT_EQ(3, failed.RecordCount());
}

TEST_F(MDLPRegistry, MalformedAnswersOfTheOwnRegistry)
{
    struct Case
    {
        QByteArray answer;
        QString message; // before CR LF and the answer
    };
    const QString p = QStringLiteral("Ошибка (MDLPGetSGTINS): ");
    // The elements of entries are numbered from 0: in [{},7] the empty object passes and the 7 is
    // reported as element 1. A null counts as an element not found rather than one of a wrong
    // type.
    const QList<Case> cases = {
        {"[1]", p + QStringLiteral("Неожиданный ответ сервера МДЛП:")},
        {"{\"entries\":[]}", p + QStringLiteral("Неожиданный ответ сервера МДЛП(JSONPair): ")},
        {"{\"total\":1}", p + QStringLiteral("Неожиданный ответ сервера МДЛП(не найден \"entries\"):")},
        {"{\"total\":1,\"entries\":{}}", p + QStringLiteral("Неожиданный ответ сервера МДЛП (\"entries\" не является массивом):")},
        {"{\"total\":2,\"entries\":[{},7]}", p + QStringLiteral("Неожиданный тип элемента 1 в массиве \"entries\": ")},
        {"{\"total\":2,\"entries\":[null]}", p + QStringLiteral("Не найден элемент под номером 0 в массиве \"entries\": ")},
        {"{\"total\":1,\"entries\":[],\"failed_entries\":5}",
         p + QStringLiteral("Неожиданный ответ сервера МДЛП (\"failed_entries\" не является массивом):")},
    };
    for (const Case& c : cases) {
        standIn->Script(QStringLiteral("reestr/sgtin/filter"), {{200, c.answer}});
        // Stays empty if nothing is thrown, and then the comparison below fails.
        QString message;
        try {
            GetSGTINS(Org, QStringLiteral("\"x\":1"), 0, false, 0, &result, &failed, cnt, cntOut, total, nullptr);
        } catch (const EMDLP& e) {
            message = e.message();
        }
        // The server's answer is repeated after the message unchanged, which is why the cases hold
        // only the part before it.
        EXPECT_EQ(c.message + QStringLiteral("\r\n") + QString::fromUtf8(c.answer), message) << c.answer.constData();
    }
}

TEST_F(MDLPRegistry, WithdrawalTypeFilterDropsOtherEntries)
{
    standIn->SetHandler([](const TStandInRequest& q, httplib::Response& a) {
        QJsonObject a1 = entry(sgtin(1)), a2 = entry(sgtin(2)), a3 = entry(sgtin(3));
        // The type may come as withdrawal_type or as exit_type, as text or as a number; both forms
        // must match the filter 2. The third entry has neither and is dropped.
        a1.insert(QStringLiteral("withdrawal_type"), QStringLiteral("2"));
        a2.insert(QStringLiteral("exit_type"), 2);
        a.set_content(MDLPStandIn::Json({{QStringLiteral("entries"), QJsonArray{a1, a2, a3}}, {QStringLiteral("total"), 3}})
                          .toStdString(),
                      "application/json");
        return true;
    });
    GetSGTINS(Org, QStringLiteral("\"x\":1"), 2, false, 0, &result, nullptr, cnt, cntOut, total, nullptr);
    // cnt counts the entries received and cntOut those left after the filter, so 3 and 2.
    EXPECT_EQ(3, cnt);
    EXPECT_EQ(2, cntOut);
    EXPECT_EQ((QStringList{sgtin(1), sgtin(2)}), column(result, QStringLiteral("sgtin")));
    result.First();
    EXPECT_EQ(QStringLiteral("Продан в розницу"), result.FieldByName(QStringLiteral("withdrawal_type_text"))->AsString());
}

// Builds one incoming invoice and two outgoing ones in the database, then asks for the same four
// SGTINs under each filter value. What the filter keeps depends on where our own invoices mention
// the mark, not on the registry's status.
TEST_F(MDLPRegistry, OurInfoStatusFilterOnOurInvoices)
{
    auto exec = [&](const QString& sql, const QVariantList& p = {}) { return FibExecSQL(sql, p, &base.db()).toLongLong(); };
    exec(QStringLiteral("insert into orgs (id, name, mdlp_storage_id) values (601, 'Склад', 'STORE-9')"));
    // The two reasons differ in one flag, and that flag is what separates the filters 4 and 5
    // below.
    exec(QStringLiteral("insert into doc_reasons (id, code, name, is_cash_reason) values (71, 'К', 'Касса', 1)"));
    exec(QStringLiteral("insert into doc_reasons (id, code, name, mdlp_rr) values (72, 'Р', 'Регистратор', 1)"));
    exec(QStringLiteral("insert into in_invoices (id, number_doc, date_doc, id_storage, doc_status) values (81, '1', '2026-01-10', 601, 1)"));
    exec(QStringLiteral("insert into in_invoices_rows (id, id_in_invoices, quantity, quantity_dnmr) values (82, 81, 3, 1)"));
    // B came in and stays; C went out through the cash desk; D through the registrar.
    for (const auto& [id, mark] : {std::pair{91, "B"}, std::pair{92, "C"}, std::pair{93, "D"}})
        exec(QStringLiteral("insert into in_invoices_marks (id, id_in_invoices_rows, sgtin) values (?, 82, ?)"),
             {id, sgtin(0).left(26) + QLatin1String(mark)});
    exec(QStringLiteral("insert into out_invoices (id, number_doc, date_doc, id_storage, id_doc_reasons) values (84, '5', '2026-01-11', 601, 71)"));
    exec(QStringLiteral("insert into out_invoices (id, number_doc, date_doc, id_storage, id_doc_reasons) values (85, '6', '2026-01-12', 601, 72)"));
    // Both outgoing rows come from the same incoming row 82, which links C and D to the invoice
    // they arrived on.
    exec(QStringLiteral("insert into out_invoices_rows (id, id_out_invoices, id_in_invoices_rows) values (86, 84, 82)"));
    exec(QStringLiteral("insert into out_invoices_rows (id, id_out_invoices, id_in_invoices_rows) values (87, 85, 82)"));
    exec(QStringLiteral("insert into out_invoices_marks (id, id_out_invoices_rows, sgtin) values (88, 86, ?)"), {sgtin(0).left(26) + u'C'});
    exec(QStringLiteral("insert into out_invoices_marks (id, id_out_invoices_rows, sgtin) values (89, 87, ?)"), {sgtin(0).left(26) + u'D'});
    const QString a = sgtin(0).left(26) + u'A', b = sgtin(0).left(26) + u'B', c = sgtin(0).left(26) + u'C',
                  d = sgtin(0).left(26) + u'D';
    // The entries must be answered under STORE-9, the storage id of the organisation that holds
    // the invoices, instead of the usual SYS-1.
    for (const QString& s : {a, b, c, d})
        sysIdFor[s] = QStringLiteral("STORE-9");
    struct Case
    {
        qint16 filter;
        QStringList kept;
    };
    // Read from the kept lists: 1 keeps marks without our invoices, 2 those that came in, 3 those
    // that went out, 4 out by a cash reason, 5 out through the registrar, 6 those that came in and
    // did not leave. 0 and the unlisted 9 drop nothing.
    for (const Case& k : {Case{0, {a, b, c, d}}, Case{1, {a}}, Case{2, {b, c, d}}, Case{3, {c, d}}, Case{4, {c}},
                          Case{5, {d}}, Case{6, {b}}, Case{9, {a, b, c, d}}}) {
        result.Close();
        GetSGTINByList(Org, {a, b, c, d}, true, k.filter, &result, nullptr, cnt, cntOut, total, nullptr);
        EXPECT_EQ(k.kept, column(result, QStringLiteral("sgtin"))) << k.filter;
        EXPECT_EQ(k.kept.size(), cntOut) << k.filter;
    }
    result.Close();
    // C has both an incoming and an outgoing invoice, so one row can show the columns of both.
    GetSGTINByList(Org, {c}, true, 0, &result, nullptr, cnt, cntOut, total, nullptr);
    EXPECT_EQ(QStringLiteral("V"), result.FieldByName(QStringLiteral("out_invoices_doc_reason_iscash"))->AsString());
    EXPECT_TRUE(result.FieldByName(QStringLiteral("in_invoices_text"))->AsString().startsWith(QStringLiteral("№ 1 от ")));
    EXPECT_EQ(QStringLiteral("К"), result.FieldByName(QStringLiteral("out_invoices_doc_reason_code"))->AsString());
}

TEST_F(MDLPRegistry, PublicRegistryByList)
{
    // Takes any path, so the path itself is checked only by the Count call below.
    standIn->SetHandler([](const TStandInRequest& q, httplib::Response& a) {
        QJsonArray entries;
        for (const QString& s : sgtinsOf(q.Body)) {
            QJsonObject e{{QStringLiteral("sgtin"), s}, {QStringLiteral("prod_name"), QStringLiteral("Аспирин")},
                          {QStringLiteral("sell_name"), QStringLiteral("А")}, {QStringLiteral("prod_d_name"), QStringLiteral("1")},
                          {QStringLiteral("prod_form_name"), QStringLiteral("таб")}, {QStringLiteral("reg_date"), QStringLiteral("2020-01-01")},
                          {QStringLiteral("reg_number"), QStringLiteral("Р1")}, {QStringLiteral("drug_code"), QStringLiteral("7")},
                          {QStringLiteral("reg_holder"), QStringLiteral("Х")}, {QStringLiteral("status"), QStringLiteral("in_sale")},
                          {QStringLiteral("emission_type"), 2}, {QStringLiteral("branch_id"), QStringLiteral("SYS-1")}};
            // One missing field is enough to make the entry unreadable; the error test further
            // down asks for such an SGTIN.
            if (s.endsWith(QLatin1String("broken")))
                e.remove(QStringLiteral("reg_number"));
            entries << e;
        }
        // One failed entry comes with each answer, as a bare string instead of an object, so three
        // batches must give three failed rows.
        a.set_content(MDLPStandIn::Json({{QStringLiteral("entries"), entries},
                                         {QStringLiteral("failed_entries"), QJsonArray{QStringLiteral("lost")}}})
                          .toStdString(),
                      "application/json");
        return true;
    });
    QStringList list;
    for (int i = 0; i < 1001; ++i)
        list << sgtin(i);
    QString data;
    GetSGTINSByListPublic(Org, list, &result, &failed, data, nullptr);
    EXPECT_EQ(3, standIn->Count(QStringLiteral("reestr/sgtin/public/sgtins-by-list")));
    EXPECT_EQ(1001, result.RecordCount());
    EXPECT_EQ(3, failed.RecordCount());
    // data collects the raw answers of the batches, joined by CR LF with none after the last; a
    // trailing one would give four parts here.
    EXPECT_EQ(3, data.split(QStringLiteral("\r\n")).size());
    result.First();
    EXPECT_EQ(QStringLiteral("Контрактное производство"), result.FieldByName(QStringLiteral("EMISSION_TYPE_TEXT"))->AsString());
    EXPECT_EQ(QStringLiteral("Продан в розницу"), result.FieldByName(QStringLiteral("STATUS_TEXT"))->AsString());
    // In the public registry the organisation is found by branch_id, where the own registry uses
    // sys_id.
    EXPECT_EQ(QStringLiteral("Аптека"), result.FieldByName(QStringLiteral("NAME_ORG_LIST"))->AsString());

    QString message;
    try {
        // The result is not closed, so the 1001 rows remain. The first SGTIN adds one more and the
        // second, without reg_number, stops the call: 1002.
        GetSGTINSByListPublic(Org, {sgtin(1), QStringLiteral("broken")}, &result, nullptr, data, nullptr);
    } catch (const EMDLP& e) {
        message = e.message();
    }
    EXPECT_TRUE(message.startsWith(QStringLiteral("Неожиданный ответ сервера (не найден REG_NUMBER): \r\n{"))) << message.toStdString();
    EXPECT_EQ(1002, result.RecordCount()) << "the row being filled is abandoned, the rows before stay";
    try {
        GetSGTINSByListPublic(Org, {}, &result, nullptr, data, nullptr);
        // Reached only if nothing was thrown. Without it the text of the previous error would be
        // left in message and blur the failure.
        message.clear();
    } catch (const EMDLP& e) {
        message = e.message();
    }
    EXPECT_EQ(QStringLiteral("Не указан список SGTIN, для которых требуется сделать запрос"), message);
}

TEST_F(MDLPRegistry, SSCCChecksSendNothing)
{
    struct Case
    {
        QString sscc, message;
    };
    const QString digits = QStringLiteral("Ошибка (MDLPGetSSCCDown): Некорректный SSCC (должны быть только цифры), запрос невозможен");
    const QString length =
        QStringLiteral("Ошибка (MDLPGetSSCCDown): Некорректный SSCC (длина должна составлять 18 символов), запрос невозможен");
    // Blanks alone count as no SSCC. The digits are checked before the length, and eighteen zeros
    // fail that check too. Blanks are not cut off for the length: one blank and 18 digits make 19
    // characters and are refused.
    for (const Case& c : {Case{QStringLiteral("  "), QStringLiteral("Ошибка (MDLPGetSSCCDown): Не указан SSCC, для которого требуется сделать запрос")},
                          Case{QString(18, u'0'), digits}, Case{QStringLiteral("12345678901234567X"), digits},
                          Case{QString(17, u'1'), length}, Case{u' ' + QString(18, u'1'), length}}) {
        TClientDataSet down, sgtins;
        QString message;
        try {
            GetSSCCDown(Org, c.sscc, &down, &sgtins, nullptr, nullptr);
        } catch (const EMDLP& e) {
            message = e.message();
        }
        EXPECT_EQ(c.message, message) << c.sscc.toStdString();
    }
    // One check after the loop covers all cases: the exception must come before any request.
    EXPECT_EQ(0, standIn->Count(QStringLiteral("reestr")));
}

TEST_F(MDLPRegistry, BoxHierarchyAndItsPackages)
{
    const QString box = QStringLiteral("046070283942870001");
    auto boxOf = [](const QString& s, const QString& subj) {
        return QJsonObject{{QStringLiteral("sscc"), s}, {QStringLiteral("release_date"), QStringLiteral("2026-01-01T00:00:00Z")},
                           {QStringLiteral("system_subj_id"), subj}};
    };
    standIn->Script(QStringLiteral("reestr/sscc/") + box + QStringLiteral("/hierarchy"),
                    {{200, MDLPStandIn::Json({{QStringLiteral("up"), QJsonArray{boxOf(QStringLiteral("A"), QStringLiteral("SYS-1")),
                                                                                boxOf(QStringLiteral("B"), QStringLiteral("X"))}},
                                              {QStringLiteral("down"), QJsonArray{boxOf(box, QStringLiteral("X")),
                                                                                  boxOf(QStringLiteral("C"), QStringLiteral("SYS-1"))}}})}});
    // Serves the packages of a box, 150 in pages of 100, for any path that ends in /sgtins. The
    // hierarchy is left to the script above.
    standIn->SetHandler([&](const TStandInRequest& q, httplib::Response& a) {
        if (!q.Path.endsWith(QLatin1String("/sgtins")))
            return false;
        const int from = MDLPStandIn::Object(q.Body).value(QStringLiteral("start_from")).toInt();
        QJsonArray entries;
        for (int i = from; i < qMin(from + 100, 150); ++i) {
            QJsonObject e = entry(sgtin(i));
            e.insert(QStringLiteral("source_type"), QStringLiteral("3"));
            entries << e;
        }
        a.set_content(MDLPStandIn::Json({{QStringLiteral("entries"), entries}, {QStringLiteral("total"), 150}}).toStdString(),
                      "application/json");
        return true;
    });
    TClientDataSet down, sgtins, up;
    GetSSCCDown(Org, box, &down, &sgtins, &up, nullptr);
    // The up list is turned round: the answer has A before B, the dataset B before A. So Last()
    // below stands on A, the one with the known subject SYS-1.
    EXPECT_EQ((QStringList{QStringLiteral("B"), QStringLiteral("A")}), column(up, QStringLiteral("SSCC")));
    up.Last();
    EXPECT_EQ(QStringLiteral("Аптека"), up.FieldByName(QStringLiteral("NAME_ORG_LIST"))->AsString());
    EXPECT_EQ(QStringList{QStringLiteral("C")}, column(down, QStringLiteral("SSCC")));
    EXPECT_EQ(QStringLiteral("Аптека"), down.FieldByName(QStringLiteral("NAME_ORG_LIST"))->AsString());
    EXPECT_EQ(150, sgtins.RecordCount());
    // 150 packages take two requests, starting at 0 and 100.
    EXPECT_EQ(2, standIn->Count(QStringLiteral("reestr/sscc/") + box + QStringLiteral("/sgtins")));
    sgtins.First();
    EXPECT_EQ(QStringLiteral("Средства регионального бюджета"), sgtins.FieldByName(QStringLiteral("SOURCE_TYPE_TEXT"))->AsString());
    EXPECT_EQ(QDate(2027, 1, 31), sgtins.FieldByName(QStringLiteral("EXPIRATION_DATE"))->AsDateTime().date());

    // A box the registry does not know: quietly empty.
    GetSSCCDown(Org, QStringLiteral("046070283942870002"), &down, &sgtins, &up, nullptr);
    // These datasets still held the rows of the first box, so GetSSCCDown empties them itself and
    // the caller need not close them.
    EXPECT_EQ(0, down.RecordCount());
    // The handler would give 150 packages for this box as well; none may be taken once the
    // hierarchy is not found.
    EXPECT_EQ(0, sgtins.RecordCount());
    EXPECT_EQ(0, up.RecordCount());
}

TEST_F(MDLPRegistry, PublicFullHierarchyDepthFirst)
{
    const QString box = QStringLiteral("046070283942870001");
    auto pack = [](const QString& s, const QString& inBox) {
        return QJsonObject{{QStringLiteral("sgtin"), s}, {QStringLiteral("sscc"), inBox},
                           {QStringLiteral("expiration_date"), QStringLiteral("2027-01-01T00:00:00Z")},
                           {QStringLiteral("status"), QStringLiteral("in_circulation")}, {QStringLiteral("gtin"), QStringLiteral("g")},
                           {QStringLiteral("batch"), QStringLiteral("b")}};
    };
    // The children are optional because a box without the childs key and a box with an empty array
    // must be told apart later, in CHILD_CNT.
    auto boxOf = [](const QString& s, std::optional<QJsonArray> childs) {
        QJsonObject o{{QStringLiteral("sscc"), s}, {QStringLiteral("packing_date"), QStringLiteral("2026-01-01T00:00:00Z")},
                      {QStringLiteral("owner_organization_name"), QStringLiteral("ООО")}, {QStringLiteral("owner_id"), QStringLiteral("STORE-1")}};
        if (childs)
            o.insert(QStringLiteral("childs"), *childs);
        return o;
    };
    // The tree has a box with two packages, a box with an empty list and a box with no list, which
    // are the three shapes a node can take here.
    const QJsonObject downTree = boxOf(box, QJsonArray{boxOf(QStringLiteral("K1"), QJsonArray{pack(QStringLiteral("s1"), QStringLiteral("K1")),
                                                                                               pack(QStringLiteral("s2"), QStringLiteral("K1"))}),
                                                       boxOf(QStringLiteral("K2"), QJsonArray{}), boxOf(QStringLiteral("K3"), std::nullopt)});
    standIn->Script(QStringLiteral("reestr/sscc/") + box + QStringLiteral("/full-hierarchy"),
                    {{200, MDLPStandIn::Json({{QStringLiteral("up"), boxOf(QStringLiteral("P"), QJsonArray{boxOf(box, std::nullopt)})},
                                              {QStringLiteral("down"), downTree}})}});
    TClientDataSet parent, down;
    GetSSCCDownPublic(Org, box, &parent, &down, nullptr);
    // A parent comes before its children and a branch is finished before the next begins: box, K1,
    // s1, s2, K2, K3. A package's row shows in SSCC the box it lies in, so K1 appears three times.
    EXPECT_EQ((QStringList{box, QStringLiteral("K1"), QStringLiteral("K1"), QStringLiteral("K1"), QStringLiteral("K2"), QStringLiteral("K3")}),
              column(down, QStringLiteral("SSCC")));
    EXPECT_EQ((QStringList{QString(), QString(), QStringLiteral("s1"), QStringLiteral("s2"), QString(), QString()}),
              column(down, QStringLiteral("SGTIN")));
    // For a package the parent is K1 too, the same as its SSCC; only the top box has no parent.
    EXPECT_EQ((QStringList{QString(), box, QStringLiteral("K1"), QStringLiteral("K1"), box, box}),
              column(down, QStringLiteral("SSCC_PARENT")));
    // Only direct children are counted: the top box has 3, although five rows lie below it. K2
    // with its empty list gives 0, while K3, without a list, gives an empty value, as the packages
    // do.
    EXPECT_EQ((QStringList{QStringLiteral("3"), QStringLiteral("2"), QString(), QString(), QStringLiteral("0"), QString()}),
              column(down, QStringLiteral("CHILD_CNT")));
    // The upward tree is laid out the same way, from the outermost box P down to the box asked
    // for.
    EXPECT_EQ((QStringList{QStringLiteral("P"), box}), column(parent, QStringLiteral("SSCC")));
    parent.First();
    // Two names stand side by side: ours, found by owner_id, and the one the registry sent.
    EXPECT_EQ(QStringLiteral("Аптека"), parent.FieldByName(QStringLiteral("NAME_ORG_LIST"))->AsString());
    EXPECT_EQ(QStringLiteral("ООО"), parent.FieldByName(QStringLiteral("MDLP_NAME"))->AsString());

    // 404: quietly empty.
    GetSSCCDownPublic(Org, QStringLiteral("046070283942870009"), &parent, &down, nullptr);
    // The six rows of the previous call are gone, so this function also empties its dataset before
    // it fills it.
    EXPECT_EQ(0, down.RecordCount());
}

TEST(MDLPCodes, SourceTypesAndMoscowTimes)
{
    EXPECT_EQ(QStringLiteral("Средства регионального бюджета"), GetSourceTypeName(QStringLiteral("3")));
    // An unknown code is not an error: the code itself is shown with a question mark. Blanks round
    // a known one are ignored, as the next check shows.
    EXPECT_EQ(QStringLiteral("7: ?"), GetSourceTypeName(QStringLiteral("7")));
    EXPECT_EQ(QStringLiteral("Средства федерального бюджета"), GetSourceTypeName(QStringLiteral(" 2 ")));
    EXPECT_EQ(QStringLiteral("MDLPINCOMELastDoc-5"), LastDocName(5, QStringLiteral("INCOME")));
    EXPECT_EQ(QStringLiteral("MDLPINCOMELastDocDT-5"), LastDocDTName(5, QStringLiteral("INCOME")));

    struct Case
    {
        const char* zone;
        QString text;
        QTime local;
    };
    // A time without a zone is Moscow time whatever the computer's zone: 12:00 in Moscow is 09:00
    // UTC and so 14:00 in Yekaterinburg. A zone in the text wins, so 12:00Z is 15:00 in Moscow.
    for (const Case& c : {Case{"Europe/Moscow", QStringLiteral("2026-03-01 12:00:00"), QTime(12, 0)},
                          Case{"Asia/Yekaterinburg", QStringLiteral("2026-03-01 12:00:00"), QTime(14, 0)},
                          Case{"Asia/Yekaterinburg", QStringLiteral("2026-03-01T12:00:00+03:00"), QTime(14, 0)},
                          Case{"Europe/Moscow", QStringLiteral("2026-03-01T12:00:00Z"), QTime(15, 0)}}) {
        const TScopedEnv tz("TZ", c.zone);
        // The C library keeps the zone it read earlier, so a changed TZ takes effect for certain
        // only after this call.
        tzset();
        const QDateTime t = FIXMSKDAteTime(c.text);
        EXPECT_EQ(c.local, t.toLocalTime().time()) << c.zone << " " << c.text.toStdString();
        EXPECT_EQ(QDate(2026, 3, 1), t.toLocalTime().date());
    }
    // The last scoped zone has ended with the loop; this makes the library read TZ again, so that
    // later tests do not run in the zone of the last case.
    tzset();
    // Text that is not a date gives day zero of the Delphi calendar instead of an exception, so
    // callers have to look for that value.
    EXPECT_EQ(QDate(1899, 12, 30), FIXMSKDAteTime(QStringLiteral("nonsense")).date());
}
