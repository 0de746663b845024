/*
 * Runs BuildCardsSQL against the database that CardsTest seeds and checks what the finished
 * statement returns. The table of cases sets one or more fields of a filter and compares the
 * listed row ids through ids(), which also binds the parameters and saves the id sets. The other
 * two tests look at the statement itself: that typed text stays out of it, that a bad document
 * number raises while it is built, and what the columns of row 301 hold. The filters start from
 * byId(), so the row order is fixed.
 */
#include "journals/tests/CardsFixture.h"

namespace {

using CardsFileQueryTest = CardsTest;

// The row lists are compared with their order, so the order has to be fixed. The other fields keep
// their defaults, which include the non-zero balance condition: 302 (balance 0) and 305 (no
// balance record) stay out until a case sets balance or balanceDate.
TCardsFilter byId()
{
    TCardsFilter f;
    f.order = 8;  // "Хронология оформления": by row id
    return f;
}

TEST_F(CardsFileQueryTest, FiltersListTheirRows)
{
    struct Case
    {
        const char* name;
        // Applied over byId(), so a case that expects 302 or 305 has to lift the balance condition
        // itself.
        std::function<void(TCardsFilter&)> set;
        QList<qint64> rows;
    };
    // The dated cases count movements. On 20.01 row 301 holds its 10, as the sale of 6 is of
    // 01.02, and the other invoices are still to come. On 02.03 it holds 10 - 6 = 4, row 302 holds
    // 5 although its record says 0, and row 305 holds 2 without a record. In the last case every
    // sale price is 18, so the upper bound "17,5" leaves nothing.
    const QList<Case> cases = {
        {"default: balance not zero, rows without a balance record never listed", [](TCardsFilter&) {}, {301, 303, 304}},
        {"no balance filter", [](TCardsFilter& f) { f.balance = 0; }, {301, 302, 303, 304, 305}},
        {"zero", [](TCardsFilter& f) { f.balance = 2; }, {302}},
        {"negative", [](TCardsFilter& f) { f.balance = 3; }, {303}},
        {"dated balance: 10 on 20.01 before the sale, nothing yet of later rows",
         [](TCardsFilter& f) { f.balanceDate = QDate(2026, 1, 20); }, {301}},
        {"dated balance on 02.03 from the movements, not the register (302 and 305 have stock then)",
         [](TCardsFilter& f) { f.balanceDate = QDate(2026, 3, 2); }, {301, 302, 303, 304, 305}},
        {"goods id", [](TCardsFilter& f) { f.balance = 0; f.goods.id = 12; }, {303, 305}},
        {"goods name", [](TCardsFilter& f) { f.balance = 0; f.goods.text = QStringLiteral("Парацет"); }, {303, 305}},
        {"barcode exact: card barcode", [](TCardsFilter& f) { f.barcode.text = QStringLiteral("4600001999"); }, {301, 304}},
        {"barcode exact: GTIN", [](TCardsFilter& f) { f.balance = 0; f.barcode.text = QStringLiteral("04600001999"); }, {302}},
        {"barcode exact misses a part", [](TCardsFilter& f) { f.barcode.text = QStringLiteral("0001999"); }, {}},
        {"barcode similar: card barcode, GTIN and goods barcode",
         [](TCardsFilter& f) { f.balance = 0; f.barcode = {QStringLiteral("0001999"), true}; }, {301, 302, 304}},
        {"series with a quote, bound", [](TCardsFilter& f) { f.balance = 0; f.seria.text = QStringLiteral("O'Brien"); }, {302}},
        {"series similar", [](TCardsFilter& f) { f.seria = {QStringLiteral("B1"), true}; }, {301, 304}},
        {"card", [](TCardsFilter& f) { f.card.text = QStringLiteral("203"); }, {303}},
        {"card similar", [](TCardsFilter& f) { f.balance = 0; f.card = {QStringLiteral("20"), true}; }, {301, 302, 303, 304, 305}},
        {"internal number ' 12 '", [](TCardsFilter& f) { f.numberDoc = QStringLiteral(" 12 "); }, {301, 304}},
        {"storage id", [](TCardsFilter& f) { f.storage.id = 1002; }, {304}},
        {"storage name", [](TCardsFilter& f) { f.storage.text = QStringLiteral("Склад Б"); }, {304}},
        {"storage tree, every node checked: no condition",
         [](TCardsFilter& f) { f.storage.checked = {1001}; f.storage.allChecked = true; }, {301, 303, 304}},
        {"primary storage tree, every node checked: still a condition",
         [](TCardsFilter& f) { f.storageFirst.checked = {1002}; f.storageFirst.allChecked = true; }, {}},
        {"primary supplier picker", [](TCardsFilter& f) { f.orgFirst.id = 1003; }, {301, 303, 304}},
        {"primary supplier tree, one node", [](TCardsFilter& f) { f.orgFirst.checked = {1003}; }, {301, 303, 304}},
        {"more than 100 tree ids through TEMP_IDS",
         [](TCardsFilter& f) {
             // Ids 5000 to 5149 belong to no seeded organisation; they only push the set past 100.
             for (qint64 i = 0; i < 150; ++i)
                 f.orgLast.checked << 5000 + i;
             // The one id that matches, added last, so row 304 is found only if the whole set of
             // 151 reaches the query. Row 302 has the same supplier but a zero balance.
             f.orgLast.checked << 1001;
         },
         {304}},
        {"producer id", [](TCardsFilter& f) { f.balance = 0; f.producer.id = 501; }, {301, 302, 304}},
        {"producer name", [](TCardsFilter& f) { f.balance = 0; f.producer.text = QStringLiteral("льф"); }, {301, 302, 304}},
        {"vital drugs", [](TCardsFilter& f) { f.liveNeed = 1; }, {301, 304}},
        {"with a certificate", [](TCardsFilter& f) { f.sertif = 1; }, {301, 304}},
        {"rejected-series block: inner joins", [](TCardsFilter& f) { f.filterBadSeries = true; }, {301, 304}},
        {"rejected-series reason excluded, case-insensitive",
         [](TCardsFilter& f) { f.filterBadSeries = true; f.badSeriesNotParam = QStringLiteral("x;описание"); }, {}},
        {"rejected-series letter date", [](TCardsFilter& f) { f.minDateBadSeries = QDate(2026, 3, 31); }, {301, 304}},
        {"rejected-series letter date after the letter", [](TCardsFilter& f) { f.minDateBadSeries = QDate(2026, 4, 2); }, {}},
        {"rejected-series registration date", [](TCardsFilter& f) {
             // The letter is dated 01.04 and registered 05.04: this bound drops it by letter date,
             // as the case above shows, and keeps it by registration date.
             f.minDateBadSeries = QDate(2026, 4, 2);
             f.badSeriesDateType = 1;
             f.filterBadSeries = true;
         }, {301, 304}},
        {"rejected-series letter date after it", [](TCardsFilter& f) {
             // Earlier than the letter's 01.04, so the upper bound excludes it.
             f.maxDateBadSeries = QDate(2026, 3, 1);
             f.filterBadSeries = true;
         }, {}},
        {"processed mark set", [](TCardsFilter& f) { f.filterBadSeries = true; f.isChecked = 1; }, {}},
        {"processed mark empty", [](TCardsFilter& f) { f.filterBadSeries = true; f.isChecked = 2; }, {301, 304}},
        {"sale price range", [](TCardsFilter& f) { f.minPriceOut = QStringLiteral("18"); f.maxPriceOut = QStringLiteral("17,5"); }, {}},
    };
    for (const Case& c : cases) {
        // A new filter for each case, so that no setting leaks into the next one.
        TCardsFilter f = byId();
        c.set(f);
        EXPECT_EQ(ids(f), c.rows) << c.name;
    }
}

TEST_F(CardsFileQueryTest, TextsAreBoundAndNumbersChecked)
{
    TCardsFilter f = byId();
    // Pasted into the statement, the quote would end the literal and the rest would become a
    // condition true for every row.
    f.seria.text = QStringLiteral("x' or 1=1 --");
    f.goods.text = QStringLiteral("%'");
    const TCardsSql s = BuildCardsSQL(f, dm.get(), nullptr);
    EXPECT_FALSE(s.sql.contains(QStringLiteral("1=1 --")));
    // Running it matters too: a stray quote from either text would break the statement, while
    // bound values simply match no row.
    EXPECT_EQ(ids(f), QList<qint64>{});

    f = byId();
    // With the default periodKind the text must be a whole number, and the error comes while the
    // statement is built, before anything runs. Surrounding spaces are accepted, as the ' 12 '
    // case shows.
    f.numberDoc = QStringLiteral("12a");
    try {
        BuildCardsSQL(f, dm.get(), nullptr);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Номер внутренней накладной в фильтре указан некорректно (некорректное целое число)"));
    }
    // By the supplier's numbers the text is compared as it stands.
    f.periodKind = 1;
    // The same "12a" no longer raises; it just equals no seeded number.
    EXPECT_EQ(ids(f), QList<qint64>{});
}

TEST_F(CardsFileQueryTest, ColumnsOfTheResult)
{
    TCardsFilter f = byId();
    // This filter holds no text, and the test below binds no parameters; a filter with text would
    // need the binding that ids() does.
    f.balance = 0;
    const TCardsSql s = BuildCardsSQL(f, dm.get(), nullptr);
    TFbTransaction tr(&db());
    TFbTransactionScope scope(tr);
    TFbQuery q(&tr);
    q.setSQL(s.sql);
    q.execute();
    ASSERT_FALSE(q.eof());
    // Order by id puts 301 first, and the checks below read this row without moving on.
    EXPECT_EQ(q.value(QStringLiteral("ID")).toLongLong(), 301);
    EXPECT_EQ(q.value(QStringLiteral("QUANTITY_STRING")).toString(), QStringLiteral("10"));
    EXPECT_EQ(q.value(QStringLiteral("BALANCE_STRING")).toString(), QStringLiteral("4"));
    // Balance 4 at the sale price 18.
    EXPECT_DOUBLE_EQ(q.value(QStringLiteral("BALANCE_SUMMARY_OUT")).toDouble(), 72.0);
    EXPECT_EQ(q.value(QStringLiteral("SERIA_CARDS")).toString(), QStringLiteral("AB1"));
    // The first storage and supplier come from the invoice of the card's own row: card 201 names
    // row 301, which is in invoice 101.
    EXPECT_EQ(q.value(QStringLiteral("NAME_STORAGE_FIRST")).toString(), QStringLiteral("Склад А"));
    EXPECT_EQ(q.value(QStringLiteral("NAME_ORGS_FIRST")).toString(), QStringLiteral("Поставщик"));
    EXPECT_EQ(q.value(QStringLiteral("TYPE_BS")).toInt(), 2);
    // Reached from card 201 through rejected series 601 to letter 701.
    EXPECT_EQ(q.value(QStringLiteral("NAME_BSL")).toString(), QStringLiteral("Письмо"));
    // The seed gives no value for this column or the next, so both must come back null.
    EXPECT_EQ(q.value(QStringLiteral("ID_ORGS_SOURCE_OF_FINANCE_II_SU")).isNull(), true);
    EXPECT_TRUE(q.value(QStringLiteral("MARKS_COUNT")).isNull());
}

} // namespace
