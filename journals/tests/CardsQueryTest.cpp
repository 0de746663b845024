/*
 * Checks the batch list in two stages: CardsQuery, which fills a data set straight from the
 * database, and GetCardsQuery, which asks an HTTP service and may fall back to the database. The
 * direct tests go through run(), which builds the arguments, loads the member list and returns its
 * rows sorted by ORDER_FIELD. The HTTP tests start a local server that replies with the text in
 * answer and keeps the request in body. Settings are read from what the test wrote beforehand, so
 * analogues() and shared() come before run(), and direct() before get().
 */
#include "journals/CardsQueryRun.h"
#include "journals/tests/CardsQueryFixture.h"

#include "core/Exception.h"
#include "dbkit/kmUtilsDataSet.h"
#include "platform/dataset/ClientDataSet.h"
#include "testkit/TestHttpServer.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <map>

namespace {

// A plain copy of the columns that the tests compare, so that they need not move the data set's
// cursor again.
struct TListRow
{
    // 0 for the free choice row, whose ID is null.
    qint64 ID = 0;
    int Order = 0;
    // Row id of the main row an analogue belongs to; 0 for analogues of goods that have no batches
    // of their own.
    qint64 Parent = 0;
    int Analogue = 0;
    // 1 for goods in a valid supplier contract, when the use of contracts is switched on.
    int Spec = 0;
    QString Name;
};

// The rows of an open list in ORDER_FIELD order.
std::vector<TListRow> listRows(TClientDataSet& CDS)
{
    std::vector<TListRow> rows;
    // A closed list counts as empty, so a failed load shows up as missing rows.
    if (!CDS.Active())
        return rows;
    // The walk leaves the list's own cursor at the end. Tests that read field values from the list
    // afterwards do so with a single row in it.
    for (CDS.First(); !CDS.Eof(); CDS.Next())
        rows.push_back({CDS.FieldByName(QStringLiteral("ID"))->AsLargeInt(),
                        CDS.FieldByName(QStringLiteral("ORDER_FIELD"))->AsInteger(),
                        CDS.FieldByName(QStringLiteral("ID_PARENT_ANALOGUE"))->AsLargeInt(),
                        CDS.FieldByName(QStringLiteral("ISANALOGUE"))->AsInteger(),
                        CDS.FieldByName(QStringLiteral("FOUND_SPEC"))->AsInteger(),
                        CDS.FieldByName(QStringLiteral("NAME_GOODS"))->AsString()});
    // Sorted here because the data set is walked in its own order; the stable sort leaves rows
    // with equal numbers as they were met.
    std::stable_sort(rows.begin(), rows.end(), [](const TListRow& a, const TListRow& b) { return a.Order < b.Order; });
    return rows;
}

std::vector<qint64> ids(const std::vector<TListRow>& Rows)
{
    std::vector<qint64> r;
    for (const TListRow& row : Rows)
        r.push_back(row.ID);
    return r;
}

} // namespace

// The list is a member and survives from one run() to the next within a test, which lets a test
// see that a call left the earlier rows alone.
class CardsQueryTest : public CardsQueryFixture
{
protected:
    // The defaults ask for non-zero balances (0) in every storage (0), sorted by name and date
    // (0), without the free choice row.
    std::vector<TListRow> run(TCodeTypeEnum Type, const QString& Code, qint64 Storage = 0, int Balances = 0,
                              int Order = 0, bool FreeChoice = false)
    {
        TCardsQueryArgs a;
        a.FilterCode = Code;
        // The argument is a plain int, so a number outside the enumeration can be passed too, as
        // the test of an unknown type does.
        a.FilterType = int(Type);
        a.CurrStorage = Storage;
        a.BalancesType = Balances;
        a.Order = Order;
        a.CanFreeChoise = FreeChoice;
        TDBLoginParams login;
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_TRUE(DataModuleLoginParams(*dm, login));
        CardsQuery(list, login, a);
        return listRows(list);
    }

    TClientDataSet list;
};

TEST_F(CardsQueryTest, RowsAndTheirOrderByCodeKind)
{
    using enum TCodeTypeEnum;
    struct TCase
    {
        const char* Name;
        TCodeTypeEnum Type;
        const char* Code;
        qint64 Storage;
        int Balances;
        // 0 sorts by name and date, 2 by date and name, 3 by price and name.
        int Order;
        std::vector<qint64> Expected;
    };
    // Code "000" is part of every goods code, so those cases show the sorting. By name: 301 and
    // 304 (Анальгин, 10.01 and 10.02), 303 (Баралгин), 305 (Цитрамон). By date: 301, 305 of 20.01,
    // 304, 303. By price: 12.50 twice, 12.75, 30.00. "13" is no seeded barcode but is the id of
    // Цитрамон, hence 305. A goods id may have spaces around it, while "x11" gives an empty list
    // and no error.
    const TCase cases[] = {
        {"goods id, non-zero balances of every storage", ctID_GOODS, "11", 0, 0, 0, {301, 304}},
        {"goods id, zero balances too", ctID_GOODS, " 11 ", 0, 1, 0, {301, 302, 304}},
        {"goods id, one storage", ctID_GOODS, "11", kStorageA, 0, 0, {301}},
        {"goods id that is no number", ctID_GOODS, "x11", 0, 1, 0, {}},
        {"code part, by name and date", ctCodeGoods, "000", 0, 0, 0, {301, 304, 303, 305}},
        {"code part, by date and name", ctCodeGoods, "000", 0, 0, 2, {301, 305, 304, 303}},
        {"code part, by price and name", ctCodeGoods, "000", 0, 0, 3, {301, 304, 303, 305}},
        {"barcode pattern", ctBarcode, "460*", 0, 0, 0, {301, 304}},
        {"barcode pattern on the goods barcode", ctBarcode, "%12345", 0, 0, 0, {303}},
        {"barcode exact GTIN", ctBarcode, "GT77", 0, 0, 0, {303}},
        {"short barcode: also the goods of that id", ctBarcode, "13", 0, 0, 0, {305}},
        {"price", ctPrice, "12.5", 0, 0, 0, {301, 304}},
        {"price with a comma", ctPrice, "12,50", 0, 0, 0, {301, 304}},
        {"price by its whole part", ctPricePartial, "12.9", 0, 0, 3, {301, 304, 303}},
        {"series part", ctSeria, "B1", 0, 0, 0, {301, 304, 303}},
        {"name words in any case", ctNameLike, "ана гин", 0, 0, 0, {301, 304}},
        {"name with an asterisk", ctNameLike, "*гин", 0, 0, 0, {301, 304, 303}},
        {"goods joined for the cash desk", ctGoodsJoinCash, "11", 0, 0, 0, {303}},
        {"MNN in any case", ctMNN, "метамизол", 0, 0, 0, {301, 304, 303}},
        {"MNN part", ctMNNLike, "миз", 0, 0, 1, {301, 304, 303}},
        {"card id", ctID_CARDS, "201", 0, 0, 0, {301, 304}},
    };
    for (const TCase& c : cases) {
        const std::vector<TListRow> rows = run(c.Type, QString::fromUtf8(c.Code), c.Storage, c.Balances, c.Order);
        EXPECT_EQ(c.Expected, ids(rows)) << c.Name;
        // SetUp erased the analogue settings, so no row may be marked as one.
        for (const TListRow& r : rows)
            EXPECT_EQ(0, r.Analogue) << c.Name;
    }
}

TEST_F(CardsQueryTest, ColumnsOfABatch)
{
    // Storage B has rows 302 and 304 of these goods, and the zero balance of 302 leaves 304 alone,
    // so the field reads below need no positioning.
    run(TCodeTypeEnum::ctID_GOODS, QStringLiteral("11"), kStorageB);
    ASSERT_EQ(1, list.RecordCount());
    const auto s = [this](const char* name) { return list.FieldByName(QString::fromLatin1(name))->AsString(); };
    EXPECT_EQ(QStringLiteral("3"), s("BALANCE_STRING"));
    EXPECT_EQ(QStringLiteral("3"), s("QUANTITY_STRING"));
    EXPECT_EQ(QStringLiteral("10"), s("QUANTITY_STRING_IIR_SUP")); // the card's first row
    EXPECT_EQ(QStringLiteral("1"), s("BLOCKISENABLED"));
    EXPECT_EQ(QStringLiteral("AB1"), s("SERIA_BS"));
    EXPECT_EQ(QStringLiteral("Брак"), s("TYPENAME_BS"));
    // The batch's own storage, from invoice 102; the next check reads the storage of the card's
    // first row 301, which came to storage A.
    EXPECT_EQ(QStringLiteral("Склад Б"), s("NAME_STORAGE"));
    EXPECT_EQ(QStringLiteral("Склад А"), s("NAME_STORAGE_SUP"));
    EXPECT_EQ(QStringLiteral("Альфа"), s("NAME_PRODUCERS"));
    EXPECT_EQ(QStringLiteral("/"), s("BOX_TEXT"));
    EXPECT_EQ(QStringLiteral("0"), s("BADTYPE"));
    EXPECT_TRUE(list.FieldByName(QStringLiteral("THQUANTITY"))->IsNull());
    EXPECT_EQ(QDate(2020, 1, 1), list.FieldByName(QStringLiteral("SHELF_LIFE_CARDS"))->AsDateTime().date());
    // Only the kind of field is checked: these must be present as calculated fields, whatever
    // their value.
    for (const char* calc : {"BOX_TYPE_NAME", "PERCENT", "MAXPRICE_OUT_REG"})
        EXPECT_TRUE(list.FieldByName(QString::fromLatin1(calc))->Calculated()) << calc;
}

// The free choice row stands for the goods without any batch: it has a name and a null ID. It is
// added when the search is by goods id.
TEST_F(CardsQueryTest, TheFreeChoiceRow)
{
    // With batches: numbered among them by name; without any: the row alone.
    std::vector<TListRow> rows = run(TCodeTypeEnum::ctID_GOODS, QStringLiteral("13"), 0, 0, 0, true);
    ASSERT_EQ(2u, rows.size());
    EXPECT_EQ(0, rows[0].ID); // the same name, and no date sorts first
    EXPECT_EQ(305, rows[1].ID);
    // Goods 14 have no batch in the seed.
    rows = run(TCodeTypeEnum::ctID_GOODS, QStringLiteral("14"), 0, 0, 0, true);
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ(0, rows[0].ID);
    // A real null, which listRows() reads as the 0 checked above.
    EXPECT_TRUE(list.FieldByName(QStringLiteral("ID"))->IsNull());
    EXPECT_EQ(QStringLiteral("Аспирин"), rows[0].Name);
    // The goods' own denominator, set to 1 by goods().
    EXPECT_EQ(QStringLiteral("1"), list.FieldByName(QStringLiteral("DNMR_GOODS"))->AsString());
    // Not for other code kinds.
    EXPECT_EQ(std::vector<qint64>{305}, ids(run(TCodeTypeEnum::ctCodeGoods, QStringLiteral("0003"), 0, 0, 0, true)));
}

TEST_F(CardsQueryTest, AnaloguesOfTheGoodsGroup)
{
    // Group 901 of this category holds goods 11, 12 and 15, which makes them analogues of one
    // another.
    analogues(900, 0);
    // After the main rows, with the first main row as their parent, non-zero balances only.
    std::vector<TListRow> rows = run(TCodeTypeEnum::ctNameLike, QStringLiteral("анальгин"), 0, 1);
    // The first three are goods 11 itself, with 302 let in by asking for zero balances; 303 is
    // goods 12, added as the analogue.
    ASSERT_EQ((std::vector<qint64>{301, 302, 304, 303}), ids(rows));
    EXPECT_EQ(1, rows[3].Analogue);
    EXPECT_NE(0, rows[3].Parent);
    // By goods id: the analogues after the loop.
    rows = run(TCodeTypeEnum::ctID_GOODS, QStringLiteral("12"));
    // 303 is the main row now, and goods 11 supplies the analogues. Its row 302 is left out for
    // its zero balance.
    ASSERT_EQ((std::vector<qint64>{303, 301, 304}), ids(rows));
    EXPECT_EQ((std::vector<int>{0, 1, 1}), (std::vector<int>{rows[0].Analogue, rows[1].Analogue, rows[2].Analogue}));
    EXPECT_EQ(303, rows[1].Parent);
    // Goods without batches of its own: the analogues have no parent and sort as main rows.
    rows = run(TCodeTypeEnum::ctID_GOODS, QStringLiteral("15"));
    ASSERT_EQ((std::vector<qint64>{301, 304, 303}), ids(rows));
    for (const TListRow& r : rows) {
        EXPECT_EQ(1, r.Analogue);
        EXPECT_EQ(0, r.Parent);
    }
    // None for the MNN.
    EXPECT_EQ((std::vector<qint64>{301, 304, 303}), ids(run(TCodeTypeEnum::ctMNN, QStringLiteral("Метамизол"))));
    // 303 is here because its own MNN matches, so it is a main row and not an analogue.
    EXPECT_EQ(0, listRows(list)[2].Analogue);
}

// The numbering has to leave room for any number of analogues: with 1101 of them, a fixed gap of
// 1000 between main rows would run into the next one.
TEST_F(CardsQueryTest, AnaloguesFollowTheirParentAndNeverReachTheNextMainRow)
{
    analogues(900, 1);
    // More than 999 analogue batches.
    exec("execute block as declare i integer = 0; begin while (i < 1100) do begin "
         "insert into in_invoices_rows(id, id_in_invoices, id_goods, price_out, quantity, quantity_dnmr) "
         "values (10000 + :i, 103, 12, 1, 1, 1); "
         "insert into in_invoices_rows_reg(id, id_in_invoices_rows, balance, balance_dnmr, balance_isnot0) "
         "values (10000 + :i, 10000 + :i, 1, 1, 1); i = i + 1; end end");
    // Makes sure the block really inserted its rows; otherwise the long list would go untested.
    ASSERT_EQ(1100, value("select count(*) from in_invoices_rows_reg where id >= 10000").toInt());
    const std::vector<TListRow> rows = run(TCodeTypeEnum::ctNameLike, QStringLiteral("анальгин"));
    // Main rows 301 and 304, analogue 303 and the 1100 new ones. The new rows have no card, so the
    // query must not require one.
    ASSERT_EQ(1103u, rows.size()) << ::testing::PrintToString(ids(rows));
    // Strictly rising: two rows with one number would leave their order to chance.
    for (size_t i = 1; i < rows.size(); ++i)
        ASSERT_LT(rows[i - 1].Order, rows[i].Order) << i;
    // The analogues stand together right after their parent, one of the two main rows.
    const qint64 parent = rows[1].Analogue ? rows[0].ID : rows[1].ID;
    const size_t first = rows[1].Analogue ? 1 : 2;
    // 1101 is row 303 plus the 1100 inserted batches.
    for (size_t i = first; i < first + 1101; ++i) {
        ASSERT_EQ(1, rows[i].Analogue) << i;
        ASSERT_EQ(parent, rows[i].Parent) << i;
    }
    EXPECT_EQ(0, rows[first - 1].Analogue);
    EXPECT_EQ(parent, rows[first - 1].ID);
}

TEST_F(CardsQueryTest, ContractedGoodsFirst)
{
    // Written before run(), as SetUp switched it off.
    shared().WriteBool(QStringLiteral("common"), QStringLiteral("cashusecontracts"), true);
    std::vector<TListRow> rows = run(TCodeTypeEnum::ctMNN, QStringLiteral("метамизол"));
    // By name the rows of goods 11 would lead, as in the second half of this test; the contract
    // lifts 303 above them.
    ASSERT_EQ((std::vector<qint64>{303, 301, 304}), ids(rows));
    EXPECT_EQ((std::vector<int>{1, 0, 0}), (std::vector<int>{rows[0].Spec, rows[1].Spec, rows[2].Spec}));
    // An expired contract counts for nothing.
    exec("update in_orgs_contracts set date_end = '2021-01-01'");
    rows = run(TCodeTypeEnum::ctMNN, QStringLiteral("метамизол"));
    EXPECT_EQ((std::vector<qint64>{301, 304, 303}), ids(rows));
}

TEST_F(CardsQueryTest, AnEmptyCodeLeavesTheListAndAnUnknownTypeRaises)
{
    run(TCodeTypeEnum::ctID_GOODS, QStringLiteral("11"));
    // Rows 301 and 304, the state that the empty code must leave as it is.
    ASSERT_EQ(2, list.RecordCount());
    run(TCodeTypeEnum::ctID_GOODS, QString());
    EXPECT_EQ(2, list.RecordCount());
    // Built by hand because run() takes the enumeration and 11 is not one of its kinds.
    TCardsQueryArgs a;
    a.FilterCode = QStringLiteral("1");
    a.FilterType = 11;
    TDBLoginParams login;
    ASSERT_TRUE(DataModuleLoginParams(*dm, login));
    try {
        CardsQuery(list, login, a);
        ADD_FAILURE();
    } catch (const Exception& e) {
        // The message carries the refused number.
        EXPECT_EQ(QStringLiteral("Неизвестный тип FilterType (11)"), e.message());
    }
    // A quote in a code is a value, not SQL.
    EXPECT_TRUE(run(TCodeTypeEnum::ctNameLike, QStringLiteral("a' or 1=1 --")).empty());
}

// ---- The service path

class CardsQueryHttpTest : public CardsQueryTest
{
protected:
    void SetUp() override
    {
        // The base seeds the database and resets the settings before the server and the client
        // settings are added.
        CardsQueryTest::SetUp();
        server.server().Get("/TEST", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("OK", "text/plain");
        });
        // The reply is taken from answer when the request arrives, so a test can change it between
        // calls without restarting the server. The body holds the latest request.
        server.server().Post("/GETCARDSQUERY", [this](const httplib::Request& req, httplib::Response& res) {
            body = QString::fromStdString(req.body);
            res.set_content(answer.toStdString(), "application/json");
        });
        // Has to come before the settings below, since the port is read from the running server.
        ASSERT_TRUE(server.Start());
        host.Ini.WriteString(QStringLiteral("httpclient"), QStringLiteral("active"), QStringLiteral("1"));
        host.Ini.WriteString(QStringLiteral("httpclient"), QStringLiteral("host"), QStringLiteral("127.0.0.1"));
        host.Ini.WriteString(QStringLiteral("httpclient"), QStringLiteral("Port"), QString::number(server.Port()));
    }
    // Decides whether a failed request may be answered from the database. Tests switch it between
    // calls, and the next get() follows the new value.
    void direct(bool on)
    {
        host.Ini.WriteString(QStringLiteral("httpclient"), QStringLiteral("CanUseDirectAccess"),
                             on ? QStringLiteral("1") : QStringLiteral("0"));
    }
    // The answer of the own service for goods 13.
    QString serviceAnswer(const QString& PairName)
    {
        // Uses the program's own service code to build the data set, so the client decodes a real
        // packed list; just the name of the JSON pair varies.
        TCardsQueryService service;
        TCardsQueryParams p;
        // Other goods than the 11 the tests ask for, so row 305 in the list can only have come
        // from the server's answer.
        p.FilterCode = QStringLiteral("13");
        TClientDataSet cds;
        service.LoadCardsQuery(*dm, cds, p);
        return QStringLiteral("{\"RESULT\":\"SUCCESS\",\"ROWCOUNT\":\"1\",\"%1\":\"%2\"}").arg(PairName, DataSetToBase64(&cds));
    }
    // Sets the order and the storage to values other than 0, so that the request check can
    // recognise them. From the database, goods 11 in storage A give row 301.
    bool get(const QString& Code)
    {
        TCardsQueryArgs a;
        a.FilterCode = Code;
        a.Order = 2;
        a.CurrStorage = kStorageA;
        return GetCardsQuery(*dm, list, a);
    }

    TestHttpServer server;
    QString answer, body;
};

TEST_F(CardsQueryHttpTest, TheServicesListWithEitherSpellingOfItsPair)
{
    // No way round the server: the rows must come from the answer.
    direct(false);
    for (const QString& name : {QStringLiteral("DataSet"), QStringLiteral("DATASET")}) {
        answer = serviceAnswer(name);
        // Closed before each pass, so the rows of the previous one can't satisfy the checks.
        list.Close();
        ASSERT_TRUE(get(QStringLiteral("11"))) << name.toStdString();
        EXPECT_TRUE(notices.isEmpty()) << name.toStdString();
        EXPECT_EQ(std::vector<qint64>{305}, ids(listRows(list))) << name.toStdString();
        // The calculated fields must be there for a list from the service as well as for one from
        // the database.
        EXPECT_TRUE(list.FieldByName(QStringLiteral("PERCENT"))->Calculated());
    }
    // toString() gives an empty string for a JSON number, so these checks also require the numbers
    // to be sent as text.
    const QJsonObject sent = QJsonDocument::fromJson(body.toUtf8()).object();
    EXPECT_EQ(QStringLiteral("11"), sent.value(QStringLiteral("FilterCode")).toString());
    EXPECT_EQ(QStringLiteral("2"), sent.value(QStringLiteral("ORDER")).toString());
    EXPECT_EQ(QString::number(kStorageA), sent.value(QStringLiteral("CurrStorage")).toString());
    EXPECT_EQ(QStringLiteral("DATASET"), sent.value(QStringLiteral("ResultType")).toString());
}

TEST_F(CardsQueryHttpTest, AFailedAnswerFallsBackToTheDatabaseWhenAllowed)
{
    struct TCase
    {
        const char* Answer;
        const char* Notice;
    };
    // Three ways to fail: an error reported by the server, a success without the data set, and a
    // reply that is not JSON. Each must give its own notice.
    const TCase cases[] = {
        {R"({"RESULT":"ERROR","RESULT_TEXT":"x"})", "Ошибка запроса к серверу: ERROR: x"},
        {R"({"RESULT":"SUCCESS"})", "Не найден тэг \"DATASET\""},
        {"no json", "Ошибка: JSON ответа не распознан: no json"},
    };
    for (const TCase& c : cases) {
        answer = QString::fromUtf8(c.Answer);
        notices.clear();
        direct(true);
        list.Close();
        EXPECT_TRUE(get(QStringLiteral("11")));
        // value(1) yields an empty notice when there is no second one, so the message can be built
        // with any count.
        ASSERT_EQ(1, notices.size()) << c.Notice << " / " << notices.value(1).Text.toStdString();
        EXPECT_EQ(QString::fromUtf8(c.Notice), notices[0].Text);
        EXPECT_EQ(QStringLiteral("Запрос серверу"), notices[0].Header);
        // The database's row for goods 11 in storage A; 304 is in storage B.
        EXPECT_EQ(std::vector<qint64>{301}, ids(listRows(list))) << c.Notice;
        // Without direct access: nothing is loaded.
        direct(false);
        // Closed first, so that a list still inactive afterwards proves nothing was loaded.
        list.Close();
        EXPECT_FALSE(get(QStringLiteral("11")));
        EXPECT_FALSE(list.Active());
        // One notice from each of the two calls: the failure is reported whether or not the
        // database may step in.
        EXPECT_EQ(2, notices.size());
    }
}
