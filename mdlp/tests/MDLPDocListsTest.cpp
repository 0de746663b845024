// MDLP's lists of documents in a client dataset: request series of 20 ids, pages, filters, code
// texts, our organisations named, answer errors, and the documents of one SGTIN.
#include "mdlp/tests/MDLPStandIn.h"

#include "core/kmVariants.h"
#include "gui/kmWaitUnit1.h"
#include "platform/dataset/ClientDataSet.h"

using namespace TMDLPUtils;

// Shared ground for the tests: they install an answer, call a list function and look at the bodies
// sent, the rows in result, or cnt and total. bodies only grows, so a test clears it before a call
// whose requests it wants to see alone. cnt and total start at -1, which no count can be, so a
// call that left them unset would show.
class MDLPDocLists : public MDLPTest
{
protected:
    // The stand-in's list: Total generated entries, or the entries asked for by document_ids;
    // every body asked is kept.
    void serve(int Total, const std::function<QJsonObject(int)>& Entry)
    {
        // Entry is captured by value, since the handler runs after serve() has returned.
        standIn->SetHandler([this, Total, Entry](const TStandInRequest& q, httplib::Response& a) {
            if (!q.Path.endsWith(QLatin1String("documents/income")) && !q.Path.endsWith(QLatin1String("documents/outcome")))
                return false;
            const QJsonObject body = MDLPStandIn::Object(q.Body);
            bodies << q.Body;
            // A filter without document_ids reads as an empty array, and the list then has Total
            // entries; otherwise its length is that of the ids and Total is ignored.
            const QJsonArray ids = body[QStringLiteral("filter")][QStringLiteral("document_ids")].toArray();
            QJsonArray page;
            const int from = body[QStringLiteral("start_from")].toInt(), count = body[QStringLiteral("count")].toInt();
            const int total = ids.isEmpty() ? Total : int(ids.size());
            // The last page may be short: with 250 entries, start_from 200 and count 100 it holds
            // the 50 entries 200 to 249.
            for (int i = from; i < total && i < from + count; ++i) {
                QJsonObject e = Entry(i);
                // The entry takes the id asked for, so that the rows match the request.
                if (!ids.isEmpty())
                    e[QStringLiteral("document_id")] = ids.at(i);
                page << e;
            }
            a.set_content(MDLPStandIn::Json({{QStringLiteral("total"), total}, {QStringLiteral("documents"), page}})
                              .toStdString(),
                          "application/json");
            return true;
        });
    }
    // The day stays within 01 to 28, which keeps the date valid: I = 27 gives 2024-03-28, I = 28
    // gives 2024-03-01.
    static QJsonObject entry(int I)
    {
        return {{"document_id", QStringLiteral("D%1").arg(I)},
                {"request_id", QStringLiteral("R%1").arg(I)},
                {"date", QStringLiteral("2024-03-%1 10:00:00").arg(1 + I % 28, 2, 10, QLatin1Char('0'))},
                {"doc_type", "601"},
                {"doc_status", "PROCESSED_DOCUMENT"}};
    }
    QList<QJsonObject> sentFilters() const
    {
        QList<QJsonObject> r;
        for (const QByteArray& b : bodies)
            r << MDLPStandIn::Object(b)[QStringLiteral("filter")].toObject();
        return r;
    }
    static QString field(TClientDataSet& D, const char* Name) { return D.FieldByName(QLatin1String(Name))->AsString(); }

    QList<QByteArray> bodies;
    TClientDataSet result;
    int cnt = -1, total = -1;
};

TEST_F(MDLPDocLists, IdsAreAskedTwentyAtATimeWithTheirFilter)
{
    serve(0, entry);
    QStringList ids;
    for (int i = 0; i < 42; ++i)
        ids << QStringLiteral("id%1").arg(i);
    // Quotes and braces around an id and empty items between separators go.
    const QString list = ids.join(u',') + QStringLiteral(" 'abc' ;{abd}\r\n\"abe\" ;; ,");
    // The end is given without a time, so it is midnight, and is expected in the filter as
    // 2024-03-06 00:00:00, which takes in the whole of 5 March; the start keeps its 08:30. The
    // blanks around the sender go, and codes 7 and 2 become FAILED and 602.
    GetIncomeDocList(Org, list, QDateTime(QDate(2024, 3, 1), QTime(8, 30)), QDateTime(QDate(2024, 3, 5), QTime()),
                     QStringLiteral("  S\"1\\ "), QStringLiteral("R<&>"), 7, 2, 0, &result, cnt, total, nullptr);
    const QList<QJsonObject> filters = sentFilters();
    ASSERT_EQ(3, filters.size());
    EXPECT_EQ(20, filters[0][QStringLiteral("document_ids")].toArray().size());
    EXPECT_EQ(20, filters[1][QStringLiteral("document_ids")].toArray().size());
    // Only a blank stands between id41 and 'abc' in the list, so blanks separate ids too.
    EXPECT_EQ(QJsonArray({"id40", "id41", "abc", "abd", "abe"}), filters[2][QStringLiteral("document_ids")].toArray());
    // The rows of all three requests are gathered in result, while cnt and total are those of the
    // last one.
    EXPECT_EQ(45, result.RecordCount());
    EXPECT_EQ(5, cnt);
    EXPECT_EQ(5, total);
    // Members in their order, the sender with a quote and a backslash written as JSON strings.
    EXPECT_EQ(QByteArray(R"({"filter":{"document_ids":["id40","id41","abc","abd","abe"],"start_date":"2024-03-01 08:30:00",)"
                         R"("end_date":"2024-03-06 00:00:00","sender_id":"S\"1\\","receiver_id":"R<&>",)"
                         R"("doc_status":"FAILED","doc_type":"602"},"start_from":0,"count":100})"),
              bodies[2]);
    EXPECT_EQ(QStringLiteral("S\"1\\"), filters[2][QStringLiteral("sender_id")].toString());
}

// Codes on both sides of a table's end are tried: for income, status 8 and type 22 give a filter
// while 9 and 23 give none; for outcome, type 75 does and 76 does not. Code 0 sets no filter
// either. The income function takes no processing status, so the 3 in the first case is not passed
// on.
TEST_F(MDLPDocLists, CodesOutsideTheirTablesSetNoFilter)
{
    serve(0, entry);
    const struct
    {
        bool Income;
        int DocStatus, DocType, Processing;
        QJsonObject Filter;
    } cases[] = {
        {true, 0, 23, 3, {}},
        {true, 9, 0, 0, {}},
        {true, 8, 22, 0, {{"doc_status", "FAILED_RESULT_READY"}, {"doc_type", "629"}}},
        {false, 1, 75, 4, {{"doc_status", "UPLOADING_DOCUMENT"}, {"processing_document_status", "REJECTED"},
                           {"doc_type", "20521"}}},
        {false, 0, 76, 6, {}},
    };
    for (const auto& c : cases) {
        bodies.clear();
        if (c.Income)
            GetIncomeDocList(Org, {}, {}, {}, {}, {}, c.DocStatus, c.DocType, 0, &result, cnt, total, nullptr);
        else
            GetOutcomeDocList(Org, {}, {}, {}, {}, {}, c.DocStatus, c.DocType, 0, c.Processing, &result, cnt, total, nullptr);
        ASSERT_EQ(1, bodies.size());
        EXPECT_EQ(c.Filter, sentFilters().first()) << c.DocStatus << ' ' << c.DocType;
    }
    // bodies holds the last case here; a filter with nothing set is still sent, as an empty
    // object.
    EXPECT_EQ(QByteArray(R"({"filter":{},"start_from":0,"count":100})"), bodies.first());
}

// A page asks for 100 entries, or for what is left of DocCount if that is less; DocCount 0 sets no
// limit. With 120 entries and DocCount 150 the second request still asks for 50, gets 20 and ends
// the list, as the total is reached. A total of exactly 100 brings no further, empty request.
TEST_F(MDLPDocLists, PagesStopAtDocCountOrTotal)
{
    const struct
    {
        int Total, DocCount;
        QList<int> Counts, Froms;
        int Cnt;
    } cases[] = {
        {300, 150, {100, 50}, {0, 100}, 150},
        {250, 0, {100, 100, 100}, {0, 100, 200}, 250},
        {120, 150, {100, 50}, {0, 100}, 120},
        {100, 0, {100}, {0}, 100},
        {0, 0, {100}, {0}, 0},
    };
    for (const auto& c : cases) {
        serve(c.Total, entry);
        bodies.clear();
        GetOutcomeDocList(Org, {}, {}, {}, {}, {}, 0, 0, c.DocCount, 0, &result, cnt, total, nullptr);
        QList<int> counts, froms;
        for (const QByteArray& b : bodies) {
            counts << MDLPStandIn::Object(b)[QStringLiteral("count")].toInt();
            froms << MDLPStandIn::Object(b)[QStringLiteral("start_from")].toInt();
        }
        EXPECT_EQ(c.Counts, counts) << c.Total << '/' << c.DocCount;
        EXPECT_EQ(c.Froms, froms) << c.Total << '/' << c.DocCount;
        EXPECT_EQ(c.Cnt, cnt);
        // total is the server's figure even where DocCount cuts the list short: 300 against a cnt
        // of 150.
        EXPECT_EQ(c.Total, total);
        // result is reused, so this also shows that a call replaces the rows of the one before.
        EXPECT_EQ(c.Cnt, result.RecordCount());
    }
}

TEST_F(MDLPDocLists, RowsShowCodeTextsAndOurOrganisations)
{
    dm.ExecSQL(QStringLiteral("insert into orgs (id, name, mdlp_sys_id, mdlp_storage_id) values (502, 'Склад', 'SYS-2', 'STORE-2')"), {});
    // I1 has an empty sender, which is then found by sender_sys_id, and a receiver found through
    // STORE-1 although its sys_id X is unknown. I2 has an empty receiver, so sys_id SYS-1 names
    // it, and its type, status and upload codes are in no table and are shown as they came.
    const QList<QJsonObject> income = {
        {{"document_id", "I1"}, {"date", "2024-03-01 10:00:00"}, {"doc_type", "601"}, {"doc_status", "FAILED"},
         {"file_uploadtype", 2}, {"sender", ""}, {"sender_sys_id", "SYS-2"}, {"receiver", "STORE-1"}, {"sys_id", "X"},
         {"version", "1.38"}},
        {{"document_id", "I2"}, {"date", "2024-03-02 10:00:00"}, {"doc_type", "699"}, {"doc_status", "ODD"},
         {"file_uploadtype", 7}, {"sender", "NOBODY"}, {"receiver", ""}, {"sys_id", "SYS-1"}},
    };
    standIn->SetHandler([&](const TStandInRequest& q, httplib::Response& a) {
        const bool in = q.Path.endsWith(QLatin1String("documents/income"));
        QJsonArray docs;
        if (in)
            for (const QJsonObject& e : income)
                docs << e;
        else
            docs << QJsonObject{{"document_id", "O1"}, {"date", "2024-03-03 10:00:00"}, {"doc_type", "10511"},
                                {"doc_status", "IN_BULK"}, {"processing_document_status", "REJECTED"},
                                {"file_uploadtype", "0"}, {"sender", "SYS-2"}, {"sys_id", "SYS-1"},
                                {"receiver", "SYS-1"}, {"device_id", "DEV"}, {"skzkm_origin_msg_id", "MSG"}}
                 << QJsonObject{{"document_id", "O2"}, {"date", "2024-03-04 10:00:00"}, {"doc_type", "2101"},
                                {"processing_document_status", "ODD"}, {"sender", ""}, {"sys_id", "SYS-2"},
                                {"receiver", "STORE-2"}};
        a.set_content(MDLPStandIn::Json({{QStringLiteral("total"), int(docs.size())}, {QStringLiteral("documents"), docs}})
                          .toStdString(),
                      "application/json");
        return true;
    });
    // Rows are visited in the order of the current index and empty fields stay between bars, so
    // the expected strings check both the sorting and the blanks.
    auto rows = [this](const QList<const char*>& Fields) {
        QStringList r;
        for (result.First(); !result.Eof(); result.Next()) {
            QStringList v;
            for (const char* f : Fields)
                v << field(result, f);
            r << v.join(u'|');
        }
        return r;
    };
    GetIncomeDocList(Org, {}, {}, {}, {}, {}, 0, 0, 0, &result, cnt, total, nullptr);
    EXPECT_EQ(QStringLiteral("DT_DESC"), result.IndexName());
    EXPECT_EQ(QStringList({"I2|699|ODD|7|||||501|Аптека|SYS-1", "I1|Уведомление об отгрузке|Ошибка обработки|2 - API|502|Склад|"
                           "||501|Аптека|X"}),
              rows({"document_id", "doc_type_text", "doc_status", "file_uploadtype", "sender_ID_ORGS", "sender_NAME_ORGS",
                    "sender_ID_STORAGE_ORGS", "receiver_ID_STORAGE_ORGS", "receiver_ID_ORGS", "receiver_NAME_ORGS",
                    "receiver_sys_id"}));
    // For outcome, sys_id takes the place of an empty sender, not of the receiver: SYS-2 gives 502
    // for O2, while O1's own sender SYS-2 goes before its sys_id SYS-1. The upload type is read
    // from a string here and from a number above.
    GetOutcomeDocList(Org, {}, {}, {}, {}, {}, 0, 0, 0, 0, &result, cnt, total, nullptr);
    EXPECT_EQ(21, result.FieldCount());
    EXPECT_EQ(QStringList({"O2|2101|ODD|ODD||502|Склад|502|Склад|", "O1|Розничная продажа с использованием ККТ|REJECTED|Отклонен|"
                           "0 - УСО|502|Склад|501|Аптека|DEV"}),
              rows({"document_id", "doc_type_text", "processing_doc_status", "processing_doc_status_text",
                    "file_uploadtype", "sender_ID_ORGS", "sender_NAME_ORGS", "receiver_ID_ORGS", "receiver_NAME_ORGS",
                    "device_id"}));
}

TEST_F(MDLPDocLists, UnexpectedAnswersFailWithTheAnswerAndKeepEarlierRows)
{
    const QString head = QStringLiteral("Неожиданный ответ сервера МДЛП при запросе документов");
    const struct
    {
        QByteArray Answer;
        QString Message;
        int Rows;
    } cases[] = {
        {"[1]", head + QStringLiteral(":\r\n"), 0},
        {R"({"documents":[]})", head + QStringLiteral(" (JSONPair): \r\n"), 0},
        {R"({"total":1})", head + QStringLiteral(" (не найден \"entries\"):\r\n"), 0},
        {R"({"total":1,"documents":{}})", head + QStringLiteral(" (\"entries\" не является массивом):\r\n"), 0},
        {R"({"total":2,"documents":[{"document_id":"A"},5]})",
         QStringLiteral("Неожиданный тип элемента 1 в массиве \"entries\": \r\n"), 1},
    };
    for (const auto& c : cases) {
        standIn->Script(QStringLiteral("documents/income"), {{200, c.Answer}});
        try {
            GetIncomeDocList(Org, {}, {}, {}, {}, {}, 0, 0, 0, &result, cnt, total, nullptr);
            ADD_FAILURE() << "no exception: " << c.Answer.constData();
        } catch (const EMDLP& e) {
            // Caught ahead of Exception, so that an EMDLP fails the test whatever its text.
            ADD_FAILURE() << "an MDLP exception: " << e.message().toStdString();
        } catch (const Exception& e) {
            EXPECT_EQ(c.Message + QString::fromUtf8(c.Answer), e.message());
        }
        // In the last case the entry before the number 5 has already become a row and stays; the
        // message counts elements from 0, so 5 is element 1.
        EXPECT_EQ(c.Rows, result.RecordCount()) << c.Answer.constData();
    }
}

TEST_F(MDLPDocLists, DocumentsOfAnSgtinWithTheArchive)
{
    const QString sgtin = QStringLiteral("04601234567890AB&CD");
    // Two answers: one for the call with the archive, one for the later call without it.
    standIn->Script(QStringLiteral("reestr/sgtin/documents"),
                    {{200, R"({"total":2,"entries":[{"document_id":"S1","date":"2024-01-01 00:00:00","doc_type":"416",)"
                           R"("sender":"STORE-1"},{"document_id":"S2","date":"2024-02-01 00:00:00","doc_type":"415"}]})"},
                     {200, R"({"total":2,"entries":[]})"}});
    standIn->Script(QStringLiteral("reestr/sgtin/archive/documents"),
                    {{200, R"({"total":7,"entries":[{"document_id":"A1","date":"2023-01-01 00:00:00","doc_type":"701"}]})"}});
    GetDocListForSGTIN(Org, sgtin, true, &result, cnt, total, nullptr);
    // cnt adds up both sources, 2 rows and 1 from the archive, while total is that of the
    // archive's answer, the last one read.
    EXPECT_EQ(3, cnt);
    EXPECT_EQ(7, total);
    EXPECT_EQ(22, result.FieldCount());
    EXPECT_EQ(QStringLiteral("sender_sys_id"), result.FieldByNumber(7)->FieldName());
    QStringList docs;
    for (result.First(); !result.Eof(); result.Next())
        docs << field(result, "document_id") + u' ' + field(result, "doc_type_text") + u' ' + field(result, "sender_NAME_ORGS");
    // Newest first, the archive's row of 2023 last; a sender that is missing leaves the text
    // ending in a blank.
    EXPECT_EQ(QStringList({"S2 Отгрузка ЛП со склада ", "S1 Приемка ЛП на склад Аптека", "A1 Подтверждение отгрузки/приемки "}),
              docs);
    const QList<TStandInRequest> asked = standIn->Requests(QStringLiteral("reestr/sgtin/"));
    ASSERT_EQ(2, asked.size());
    EXPECT_EQ(QStringLiteral("GET"), asked[0].Method);
    EXPECT_TRUE(asked[0].Body.isEmpty());
    EXPECT_EQ(QStringLiteral("/api/v1/reestr/sgtin/archive/documents"), asked[1].Path);

    // Without the archive: one request, its total.
    GetDocListForSGTIN(Org, sgtin, false, &result, cnt, total, nullptr);
    // cnt follows the rows and total the answer, which says 2 with no entries; the three rows of
    // the first call are gone.
    EXPECT_EQ(0, cnt);
    EXPECT_EQ(2, total);
    EXPECT_EQ(0, result.RecordCount());
    EXPECT_EQ(3, standIn->Count(QStringLiteral("reestr/sgtin/")));
}

TEST_F(MDLPDocLists, AStopEndsTheListWithItsRowsKept)
{
    serve(300, entry);
    for (bool income : {true, false}) {
        auto read = [&](TMyWait& Wait) {
            if (income)
                GetIncomeDocList(Org, {}, {}, {}, {}, {}, 0, 0, 0, &result, cnt, total, &Wait);
            else
                GetOutcomeDocList(Org, {}, {}, {}, {}, {}, 0, 0, 0, 0, &result, cnt, total, &Wait);
        };
        TMyWait wait(QStringLiteral("МДЛП"), nullptr, nullptr, true);
        read(wait);
        EXPECT_EQ(300, result.RecordCount());
        EXPECT_EQ(QStringLiteral("Прочитано: 300"), wait.AdvancedText());

        // Stopped while the second page is on its way: the rows of the first stay.
        wait.SetAdvancedText(QStringLiteral("до"));
        bodies.clear();
        standIn->SetHandler([&](const TStandInRequest& q, httplib::Response& a) {
            bodies << q.Body;
            QJsonArray page;
            for (int i = 0; i < 100; ++i)
                page << entry(i);
            // bodies was cleared above, so size 2 means the second request; its page is still
            // answered in full, yet its rows are not taken.
            if (bodies.size() == 2)
                wait.SetStopped(true);
            a.set_content(MDLPStandIn::Json({{"total", 300}, {"documents", page}}).toStdString(), "application/json");
            return true;
        });
        EXPECT_THROW(read(wait), EAbort) << income;
        EXPECT_EQ(2, bodies.size());
        EXPECT_EQ(100, result.RecordCount()) << income;
        EXPECT_EQ(QStringLiteral("Прочитано: 100"), wait.AdvancedText());
        // Puts the full list back for the next round and replaces the handler that refers to this
        // round's wait, which ends here.
        serve(300, entry);
    }
}
