// The code search: its filter, paging, stops, the empty page that is not the last and the dBASE
// table it can fill.
#include "marking/tests/GisMTStandIn.h"

#include "gui/kmWaitUnit1.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "platform/tables/Table.h"
#include "services/kmFiles.h"

#include <QDir>
#include <QJsonArray>

namespace {

using namespace TGisMTUtils;

// Runs the code search against generated pages and checks the requests sent, the rows stored and
// the way a search ends. Elements are numbered from 1 across the pages, and pages() finds its
// place from the last SGTIN that the client sends back, so a client that pages wrongly gets the
// wrong rows. The other tests replace the generated pages with fixed answers to reach parsing
// errors and alternative members. Rows go to a dataset in memory or to a dBASE table through the
// same call.
QJsonObject element(int N)
{
    return {{QStringLiteral("cis"), QStringLiteral("CIS-%1").arg(N)},
            {QStringLiteral("sgtin"), QStringLiteral("SG\"%1").arg(N)},
            {QStringLiteral("emissionDate"), QStringLiteral("2024-01-%1T00:00:00Z").arg(N, 2, 10, QChar(u'0'))},
            {QStringLiteral("status"), QStringLiteral("INTRODUCED")},
            {QStringLiteral("statusExt"), QStringLiteral("IN_GRAY_ZONE")},
            {QStringLiteral("productName"), QStringLiteral("Товар %1").arg(N)}};
}

// Pages of the given sizes, the page chosen by the last SGTIN of the request.
GisMTStandIn::THandler pages(const QList<int>& Sizes, QList<QJsonObject>* Paginations = nullptr)
{
    // The sizes are copied into the handler but Paginations is kept as a pointer, so that list
    // must live as long as requests can come. No page counter is kept: the same request gets the
    // same page.
    return [=](const TGisMTRequest& r, TGisMTAnswer& a) {
        if (!r.Target.endsWith(QLatin1String("cises/search")))
            return false;
        const QJsonObject paging = GisMTStandIn::Object(r.Body).value(QStringLiteral("pagination")).toObject();
        if (Paginations)
            Paginations->append(paging);
        int first = 1, page = 0;
        const QString last = paging.value(QStringLiteral("sgtin")).toString();
        if (!last.isEmpty()) {
            // Skips the three characters S, G and the quote. With sizes 2, 2, 1 and the last SGTIN
            // numbered 2, the sum reaches 2 at page 0, so page 1 is served and its first element
            // is 3.
            const int n = last.mid(3).toInt();
            int end = 0;
            for (page = 0; page < Sizes.size(); ++page) {
                end += Sizes[page];
                if (end == n)
                    break;
            }
            ++page;
            first = n + 1;
        }
        QJsonArray result;
        for (int i = 0; page < Sizes.size() && i < Sizes[page]; ++i)
            result << element(first + i);
        // A position that matches no page end runs past the list and gives an empty last page, so
        // the search still ends.
        a.Body = QJsonDocument(QJsonObject{{QStringLiteral("isLastPage"), page >= Sizes.size() - 1},
                                           {QStringLiteral("result"), result}})
                     .toJson(QJsonDocument::Compact);
        return true;
    };
}

} // namespace

// The filter is built as text without its outer braces, so the order of members, the spaces and
// the commas are all pinned here.
TEST_F(GisMTTest, SearchFilterLayout)
{
    TCisSearchFilter f;
    f.GoodsGroups = {QStringLiteral("milk")};
    EXPECT_EQ(QStringLiteral("\"productGroups\": [\"milk\"]"), CisSearchFilterText(f));
    struct Case
    {
        int Value;
        const char* Member;
    };
    // 1 gives true, 0 and 2 both give false, and -1 leaves the member out.
    for (const Case& c : {Case{1, "\"isAggregated\": true,"}, Case{0, "\"isAggregated\": false,"},
                          Case{2, "\"isAggregated\": false,"}, Case{-1, ""}}) {
        f.IsAggregated = c.Value;
        EXPECT_EQ(QLatin1String(c.Member) + QStringLiteral("\"productGroups\": [\"milk\"]"), CisSearchFilterText(f));
    }
    // Back to -1, so that the long text below starts with the date.
    f.IsAggregated = -1;
    // A minimum date alone gives a period with "from" at midnight and no "to".
    f.MinDateEmission = QDate(2024, 2, 3);
    f.Gtins = {QStringLiteral("0460\"1")};
    f.CisStatuses = {QStringLiteral("EMITTED"), QStringLiteral("APPLIED")};
    EXPECT_EQ(QStringLiteral("\"emissionDatePeriod\": {\"from\": \"2024-02-03T00:00:00.000Z\"},\"gtins\": [\"0460\\\"1\"],"
                             "\"productGroups\": [\"milk\"],\"states\":[{\"status\": \"EMITTED\"},{\"status\": \"APPLIED\"}]"),
              CisSearchFilterText(f));
}

TEST_F(GisMTTest, SearchPagesIntoAClientDataSet)
{
    QList<QJsonObject> paginations;
    // Pages of 2, 2 and 1 elements: three requests and five rows.
    standIn->SetHandler(pages({2, 2, 1}, &paginations));
    TCisSearchFilter f;
    f.GoodsGroups = {QStringLiteral("milk")};
    TClientDataSet ds;
    QString stop;
    GetCisInfoMulti(Head, f, nullptr, &ds, stop);
    EXPECT_EQ(QString(), stop);
    ASSERT_EQ(5, ds.RecordCount());
    ASSERT_EQ(3, paginations.size());
    // The first request has no position; the later ones carry the SGTIN and the emission date of
    // the last element received.
    EXPECT_FALSE(paginations[0].contains(QStringLiteral("lastEmissionDate")));
    EXPECT_EQ(QStringLiteral("SG\"2"), paginations[1].value(QStringLiteral("sgtin")).toString());
    EXPECT_EQ(QStringLiteral("2024-01-02T00:00:00Z"), paginations[1].value(QStringLiteral("lastEmissionDate")).toString());
    // A page holds 2 elements although 100 are asked for, so a short page is not taken as the end;
    // isLastPage decides.
    EXPECT_EQ(100, paginations[1].value(QStringLiteral("perPage")).toInt());
    const QByteArray body = standIn->Requests(QStringLiteral("cises/search")).first().Body;
    EXPECT_EQ(QByteArray("{\"filter\": {\"productGroups\": [\"milk\"]} ,\"pagination\": {\"perPage\": 100,\"direction\": 0}}"),
              body);
    // The third page starts after element 4, so its single row is element 5.
    ds.Last();
    EXPECT_EQ(QStringLiteral("CIS-5"), ds.FieldByName(QStringLiteral("CIS"))->AsString());
    EXPECT_EQ(QStringLiteral("IN_GRAY_ZONE"), ds.FieldByName(QStringLiteral("STATUS_EX"))->AsString());
    EXPECT_EQ(QStringLiteral("В Серой зоне"), ds.FieldByName(QStringLiteral("STATUS_EX_NAME"))->AsString());
}

TEST_F(GisMTTest, AnEmptyPageThatIsNotTheLastStopsTheSearch)
{
    // The second page is empty but not marked as last. It gives no new SGTIN to continue from, so
    // asking again would bring the same empty page without end.
    standIn->SetHandler(pages({2, 0, 1}));
    TCisSearchFilter f;
    f.GoodsGroups = {QStringLiteral("milk")};
    TClientDataSet ds;
    QString stop;
    try {
        GetCisInfoMulti(Head, f, nullptr, &ds, stop);
        ADD_FAILURE();
    } catch (const EGISMT_LOGICAL& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Ошибка (TGisMTUtils.GetCisInfoMulti): "))) << e.message().toStdString();
    }
    // The first page stays in the dataset after the exception, and the third page is not asked
    // for.
    EXPECT_EQ(2, ds.RecordCount());
    EXPECT_EQ(2, standIn->Requests(QStringLiteral("cises/search")).size());
}

TEST_F(GisMTTest, SearchPageErrors)
{
    TCisSearchFilter f;
    f.GoodsGroups = {QStringLiteral("milk")};
    const QString prefix = QStringLiteral("Ошибка (TGisMTUtils.GetCisInfoMulti): ");
    struct Case
    {
        QByteArray Answer;
        QString Message;
    };
    // The answers come with status 200, so the errors are found in the body. The last case lacks
    // both isLastPage and result, yet the server's own message is reported, so it takes precedence
    // over the missing members.
    const QList<Case> cases{
        {"{", QStringLiteral("Ошибка парсинга ответа")},
        {R"({"result":[]})", QStringLiteral("Не найден элемент isLastPage")},
        {R"({"isLastPage":true})", QStringLiteral("Не найден элемент result")},
        {R"({"isLastPage":true,"result":{}})", QStringLiteral("Элемент result не является массивом")},
        {R"({"isLastPage":true,"result":[1]})", QStringLiteral("Неожиданный ответ сервера")},
        {R"({"errorMessage":"x"})", QStringLiteral("Сервер вернул ошибку: \r\nx")},
    };
    for (const Case& c : cases) {
        // One answer is queued for each case and its single request takes it, so nothing is left
        // over for the next case.
        standIn->Script(QStringLiteral("cises/search"), {{200, c.Answer}});
        TClientDataSet ds;
        QString stop;
        try {
            GetCisInfoMulti(Head, f, nullptr, &ds, stop);
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE();
        } catch (const EGISMT& e) {
            EXPECT_EQ(prefix + c.Message, e.message());
        }
    }
    TClientDataSet ds;
    QString stop;
    // A filter without a goods group is an error too; no answer is queued for it.
    EXPECT_THROW(GetCisInfoMulti(Head, TCisSearchFilter(), nullptr, &ds, stop), EGISMT);
}

TEST_F(GisMTTest, AStopKeepsTheRowsLoaded)
{
    TMyWait wait(QString(), nullptr, nullptr, true);
    auto paging = pages({2, 2, 1});
    // The first request has no sgtin, so the stop is set while the second one is answered. The
    // lambda holds wait and paging by reference, so both must outlive the search.
    standIn->SetHandler([&](const TGisMTRequest& r, TGisMTAnswer& a) {
        const bool done = paging(r, a);
        // The user presses stop while the second page comes.
        if (done && !GisMTStandIn::Object(r.Body).value(QStringLiteral("pagination")).toObject().value(QStringLiteral("sgtin")).isUndefined())
            wait.SetStopped(true);
        return done;
    });
    TCisSearchFilter f;
    f.GoodsGroups = {QStringLiteral("milk")};
    TClientDataSet ds;
    QString stop;
    GetCisInfoMulti(Head, f, &wait, &ds, stop);
    // A stop is reported through the output string and not as an exception.
    EXPECT_EQ(QStringLiteral("Остановлено пользователем"), stop);
    // The second page did arrive, but its two rows are not added once the stop is seen.
    EXPECT_EQ(2, ds.RecordCount());
}

TEST_F(GisMTTest, SearchIntoANamelessDBaseTable)
{
    standIn->SetHandler(pages({3}));
    TCisSearchFilter f;
    f.GoodsGroups = {QStringLiteral("milk")};
    // The table is given no name, so the search has to choose a temporary one and create the file.
    TDbf table;
    QString stop;
    GetCisInfoMulti(Head, f, nullptr, &table, stop);
    EXPECT_TRUE(QFileInfo(table.TableName()).fileName().startsWith(QStringLiteral("OSTTEMP"))) << table.TableName().toStdString();
    EXPECT_TRUE(table.TableName().endsWith(QStringLiteral(".DBF")));
    EXPECT_TRUE(QFile::exists(table.FullFileName()));
    EXPECT_EQ(3, table.RecordCount());
    // Closed first, then opened through another object, so the rows and the Russian text are read
    // from the file and not from the first table's memory.
    table.Close();
    TDbf again;
    again.SetTableName(table.TableName());
    again.Open();
    EXPECT_EQ(3, again.RecordCount());
    again.First();
    EXPECT_EQ(QStringLiteral("Товар 1"), again.FieldByName(QStringLiteral("PRODUCT_NAME"))->AsString());
    EXPECT_EQ(QStringLiteral("В Серой зоне"), again.FieldByName(QStringLiteral("STATUS_EX_NAME"))->AsString());
    again.Close();
    QFile::remove(table.FullFileName());
}

// A field read from one of several members takes the first of them that the element has.
TEST_F(GisMTTest, SearchRowsTakeTheFirstMemberPresent)
{
    // The elements differ in which members they have, so a fixed answer takes the place of the
    // generated pages.
    standIn->SetHandler([](const TGisMTRequest& r, TGisMTAnswer& a) {
        if (!r.Target.endsWith(QLatin1String("cises/search")))
            return false;
        a.Body = R"({"isLastPage":true,"result":[)"
                 R"({"cis":"A","producedDate":"2024-02-02","productionDate":"2024-01-01","mrp":12.5,"tnVed10":"T10"},)"
                 R"({"cis":"B","producedDate":"2024-03-03","maxRetailPrice":7,"mrp":9,"tnVedEaesGroup":"EG"},)"
                 R"({"cis":"C","productWeight":250,"expiration":"E"}]})";
        return true;
    });
    TCisSearchFilter f;
    f.GoodsGroups = {QStringLiteral("milk")};
    TClientDataSet ds;
    QString stop;
    GetCisInfoMulti(Head, f, nullptr, &ds, stop);
    ASSERT_EQ(3, ds.RecordCount());
    struct Row
    {
        const char* Produced;
        double Price;
        const char* TnVedGroup;
        const char* Weight;
        const char* Expirations;
    };
    // A has both dates and takes productionDate, although producedDate comes first in the answer.
    // B has both prices and takes maxRetailPrice, 7 and not 9. C has neither, so its date is empty
    // and its price reads as 0.
    const Row rows[] = {{"2024-01-01", 12.5, "T10", "", ""}, {"2024-03-03", 7, "EG", "", ""}, {"", 0, "", "250", "E"}};
    ds.First();
    // The expected rows are in the order of the answer, and the cursor moves one row with each.
    for (const Row& row : rows) {
        SCOPED_TRACE(ds.FieldByName(QStringLiteral("CIS"))->AsString().toStdString());
        EXPECT_EQ(QLatin1String(row.Produced), ds.FieldByName(QStringLiteral("PRODUCED_DT"))->AsString());
        EXPECT_DOUBLE_EQ(row.Price, ds.FieldByName(QStringLiteral("PRICE_MAX"))->AsFloat());
        EXPECT_EQ(QLatin1String(row.TnVedGroup), ds.FieldByName(QStringLiteral("TN_VED_GROUP"))->AsString());
        EXPECT_EQ(QLatin1String(row.Weight), ds.FieldByName(QStringLiteral("PRODUCT_WEIGHT_GR"))->AsString());
        EXPECT_EQ(QLatin1String(row.Expirations), ds.FieldByName(QStringLiteral("EXPIRATIONS"))->AsString());
        ds.Next();
    }
}
