// The registers' queries on a year of invoices: each filter alone and some combined against a plain
// select over the header table, the sums with and without a goods filter, and the totals of the
// per-rate columns against sums the database computes directly.
#include "journals/InInvoicesListQuery.h"
#include "journals/OutInvoicesListQuery.h"
#include "journals/tests/InvoicesListFixture.h"

#include "core/Exception.h"

#include <functional>

namespace {

// One row of the filter tables: a change to the year's filter and the plain condition that must
// pick the same documents. The condition is written by hand instead of being taken from the query
// under test, so the two sides are worked out independently.
struct TListFilterCase
{
    // Goes to SCOPED_TRACE, so a failed comparison inside the loop says which case it belongs to.
    const char* name;
    // Gets a filter fresh from Year() and alters just what the case is about; whatever it leaves
    // alone stays at the year's settings.
    std::function<void(TInvoicesListFilter&)> set;
    const char* where; // over the header table i (and its rows r for goods conditions)
};

// Builds a list of 151 ids: the fillers 900000 to 900149 and then the given one. The expected
// result of the case using it is storage 12 alone, so the fillers must not be ids of storages in
// the fixture.
QList<qint64> ilManyIdsWith(qint64 id)
{
    QList<qint64> r;
    for (qint64 i = 0; i < 150; ++i)
        r << 900000 + i;
    // The real id goes last, so a list cut short on its way to the database would lose it and the
    // case would find nothing.
    r << id;
    return r;
}

} // namespace

using InvoicesListQueryTest = InvoicesListTest;

// Runs each case through the outgoing query and through a select over out_invoices, then compares
// the complete id lists. A missing document, an extra one or one repeated by a join fails the
// case.
TEST_F(InvoicesListQueryTest, OutgoingFiltersAloneAndCombined)
{
    // Clauses containing "or" carry their own parentheses, because the loop below may append " and
    // ..." to them. A checked id of 0 stands for the null node: {22, 0} expects counterparty 22 or
    // no counterparty. The combined case sets goods 71 without restating it in its clause, so it
    // holds only while the fixture's documents matching the other conditions all contain that
    // goods.
    const TListFilterCase cases[] = {
        {"year", [](TInvoicesListFilter&) {}, "1=1"},
        {"no bounds", [](TInvoicesListFilter& f) { f.minDate = f.maxDate = QDate(); }, "1=1"},
        {"one month", [](TInvoicesListFilter& f) { f.minDate = QDate(2024, 3, 1); f.maxDate = QDate(2024, 3, 31); },
         "i.date_doc between '2024-03-01' and '2024-03-31'"},
        {"by shipping date drops the unshipped", [](TInvoicesListFilter& f) { f.byShipping = true; },
         "i.date_shipping between '2024-01-01' and '2024-12-31'"},
        // The refining time acts on the bounding day only.
        {"refining start time",
         [](TInvoicesListFilter& f) { f.minDate = QDate(2024, 3, 12); f.minTimeChecked = true; f.minTime = "12:00"; },
         "(i.date_doc > '2024-03-12' or i.date_doc = '2024-03-12' and i.time_doc >= '12:00') and i.date_doc <= '2024-12-31'"},
        {"refining end time",
         [](TInvoicesListFilter& f) { f.maxDate = QDate(2024, 3, 12); f.maxTimeChecked = true; f.maxTime = "10:00"; },
         "(i.date_doc < '2024-03-12' or i.date_doc = '2024-03-12' and i.time_doc <= '10:00') and i.date_doc >= '2024-01-01'"},
        {"hour window",
         [](TInvoicesListFilter& f) { f.minIntervalChecked = f.maxIntervalChecked = true; f.minInterval = "10:00"; f.maxInterval = "15:00"; },
         "i.time_doc between '10:00' and '15:00'"},
        {"shipped", [](TInvoicesListFilter& f) { f.shippingStatus = 1; }, "i.date_shipping is not null"},
        {"not shipped", [](TInvoicesListFilter& f) { f.shippingStatus = 2; }, "i.date_shipping is null"},
        {"user by id", [](TInvoicesListFilter& f) { f.user.id = 41; }, "i.id_db_users = 41"},
        {"user by name", [](TInvoicesListFilter& f) { f.user.text = "ПЕТР"; }, "i.id_db_users = 42"},
        {"manager by name", [](TInvoicesListFilter& f) { f.manager.text = "смит"; }, "i.id_orgs_agent = 25"},
        {"in waybills", [](TInvoicesListFilter& f) { f.wayBill = 1; },
         "exists(select id from waybill_rows w where w.id_out_invoices = i.id)"},
        {"not in waybills", [](TInvoicesListFilter& f) { f.wayBill = 2; },
         "not exists(select id from waybill_rows w where w.id_out_invoices = i.id)"},
        {"additional field on", [](TInvoicesListFilter& f) { f.advChoices = {{91, 1}}; },
         "exists(select id from out_invoices_adv_values v where v.id_out_invoices = i.id and v.fvalue = '1')"},
        {"additional field off", [](TInvoicesListFilter& f) { f.advChoices = {{91, 2}}; },
         "exists(select id from out_invoices_adv_values v where v.id_out_invoices = i.id and v.fvalue = '0')"},
        {"additional fields with or", [](TInvoicesListFilter& f) { f.advChoices = {{91, 1}, {91, 2}}; f.advWithOr = true; },
         "exists(select id from out_invoices_adv_values v where v.id_out_invoices = i.id)"},
        {"additional fields with and", [](TInvoicesListFilter& f) { f.advChoices = {{91, 1}, {91, 2}}; }, "1=0"},
        {"goods by id", [](TInvoicesListFilter& f) { f.goods.id = 72; },
         "exists(select id from out_invoices_rows r where r.id_out_invoices = i.id and r.id_goods = 72)"},
        {"goods by name", [](TInvoicesListFilter& f) { f.goods.text = "йод"; },
         "exists(select id from out_invoices_rows r where r.id_out_invoices = i.id and r.id_goods = 73)"},
        {"any surcharge", [](TInvoicesListFilter& f) { f.nacen = 1; }, "i.discount_percent <> 0"},
        {"surcharge only", [](TInvoicesListFilter& f) { f.nacen = 2; }, "i.discount_percent > 0"},
        {"discount only", [](TInvoicesListFilter& f) { f.nacen = 3; }, "i.discount_percent < 0"},
        {"no surcharge", [](TInvoicesListFilter& f) { f.nacen = 4; }, "coalesce(i.discount_percent, 0) = 0"},
        {"exact percent", [](TInvoicesListFilter& f) { f.nacenPercent = 5; }, "i.discount_percent = 5"},
        {"a fraction of a percent filters nothing", [](TInvoicesListFilter& f) { f.nacenPercent = 0.5; }, "1=1"},
        {"legal persons", [](TInvoicesListFilter& f) { f.legal = 1; }, "i.id_orgs is not null"},
        {"private persons", [](TInvoicesListFilter& f) { f.legal = 2; }, "i.id_orgs is null"},
        {"cash register", [](TInvoicesListFilter& f) { f.cashSerial = " KKT-1 "; f.cashSession = "7"; },
         "i.cash_serial_num = 'KKT-1'"},
        {"with tax invoice", [](TInvoicesListFilter& f) { f.factura = 1; }, "i.number_fact is not null"},
        {"without tax invoice", [](TInvoicesListFilter& f) { f.factura = 2; }, "i.number_fact is null"},
        {"request filled", [](TInvoicesListFilter& f) { f.infoPreq = 1; }, "i.info_preq is not null"},
        {"request empty", [](TInvoicesListFilter& f) { f.infoPreq = 2; }, "i.info_preq is null"},
        {"storage by id", [](TInvoicesListFilter& f) { f.storage.id = 11; }, "i.id_storage = 11"},
        {"storage by name", [](TInvoicesListFilter& f) { f.storage.text = "склад"; }, "i.id_storage = 12"},
        {"storage tree", [](TInvoicesListFilter& f) { f.storage.checked = {12}; }, "i.id_storage = 12"},
        {"every storage checked is none", [](TInvoicesListFilter& f) { f.storage.checked = {11, 12}; f.storage.checkedAll = true; }, "1=1"},
        {"a typed name wins over the tree", [](TInvoicesListFilter& f) { f.storage.text = "аптека"; f.storage.checked = {12}; },
         "i.id_storage = 11"},
        {"an element wins over the name", [](TInvoicesListFilter& f) { f.storage.id = 12; f.storage.text = "аптека"; },
         "i.id_storage = 12"},
        {"long tree through TEMP_IDS", [](TInvoicesListFilter& f) { f.storage.checked = ilManyIdsWith(12); }, "i.id_storage = 12"},
        {"head organisation", [](TInvoicesListFilter& f) { f.parentOrgs = {31}; }, "i.id_storage = 11"},
        {"counterparty", [](TInvoicesListFilter& f) { f.org.id = 21; }, "i.id_orgs = 21"},
        {"counterparty's null node", [](TInvoicesListFilter& f) { f.org.checked = {0}; }, "i.id_orgs is null"},
        {"counterparty and null node", [](TInvoicesListFilter& f) { f.org.checked = {22, 0}; },
         "(i.id_orgs = 22 or i.id_orgs is null)"},
        {"consignee", [](TInvoicesListFilter& f) { f.partner.text = "грузопол"; }, "i.id_orgs_consignee = 24"},
        {"basis tree", [](TInvoicesListFilter& f) { f.docReason.checked = {52}; }, "i.id_doc_reasons = 52"},
        {"combined", [](TInvoicesListFilter& f) { f.storage.id = 11; f.user.id = 41; f.shippingStatus = 1; f.goods.id = 71; },
         "i.id_storage = 11 and i.id_db_users = 41 and i.date_shipping is not null"},
    };
    // One query object serves all the cases, so a condition left over from an earlier Build would
    // show up as a wrong list in a later case.
    const TOutInvoicesListQuery q;
    for (const TListFilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The filter is rebuilt for every case, which keeps the settings of one case out of the
        // next.
        TInvoicesListFilter f = Year();
        c.set(f);
        QString where = QString::fromUtf8(c.where);
        // Adds the year's bounds to clauses that don't speak of the period themselves. The
        // refining time cases name date_doc and the shipping date case has "date_shipping
        // between", so they are left as written. "i.date_shipping is null" matches neither text
        // and does get the bounds. The "no bounds" case has an invalid minDate and stays
        // unbounded.
        if (!where.contains(QLatin1String("date_doc")) && !where.contains(QLatin1String("date_shipping between"))
            && f.minDate.isValid())
            where += QStringLiteral(" and i.date_doc between '2024-01-01' and '2024-12-31'");
        // The expected ids are in ascending order and lists compare element by element, so the
        // order counts as well as the content.
        EXPECT_EQ(ids(q, f), idsOf(QStringLiteral("select i.id from out_invoices i where ") + where + QStringLiteral(" order by i.id")));
    }
}

// The filters that the incoming register has for itself, or that read other columns there than in
// the outgoing one: the partner is the consignor here and the consignee there, and the tax invoice
// number is number_fact_orgs instead of number_fact.
TEST_F(InvoicesListQueryTest, IncomingOwnFilters)
{
    // Some clauses lean on the fixture's data instead of repeating the filter: "i.id = 1000" for
    // waybills, even ids for additional field 92, and "1=1" for goods 74, which holds only while
    // every incoming document of the year has that goods. Changing the fixture means revisiting
    // these.
    const TListFilterCase cases[] = {
        {"accepted", [](TInvoicesListFilter& f) { f.accepted = 1; }, "i.dt_accepted is not null"},
        {"not confirmed", [](TInvoicesListFilter& f) { f.accepted = 2; }, "i.dt_accepted is null"},
        {"financing by id", [](TInvoicesListFilter& f) { f.finance.id = 26; }, "i.id_orgs_source_of_finance = 26"},
        {"financing by name", [](TInvoicesListFilter& f) { f.finance.text = "БЮДЖЕТ"; }, "i.id_orgs_source_of_finance = 27"},
        {"consignor's null node", [](TInvoicesListFilter& f) { f.partner.checked = {0}; }, "i.id_orgs_consignor is null"},
        {"supplier's null node", [](TInvoicesListFilter& f) { f.org.checked = {0}; }, "i.id_orgs is null"},
        {"with tax invoice", [](TInvoicesListFilter& f) { f.factura = 1; }, "i.number_fact_orgs is not null"},
        {"request filled", [](TInvoicesListFilter& f) { f.infoPreq = 1; }, "i.info_preq is not null"},
        {"in waybills", [](TInvoicesListFilter& f) { f.wayBill = 1; }, "i.id = 1000"},
        {"additional field on", [](TInvoicesListFilter& f) { f.advChoices = {{92, 1}}; }, "mod(i.id, 2) = 0"},
        {"goods", [](TInvoicesListFilter& f) { f.goods.id = 74; }, "1=1"},
        {"combined", [](TInvoicesListFilter& f) { f.accepted = 1; f.finance.id = 26; f.storage.id = 11; },
         "i.dt_accepted is not null and i.id_orgs_source_of_finance = 26 and i.id_storage = 11"},
    };
    const TInInvoicesListQuery q;
    for (const TListFilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        TInvoicesListFilter f = Year();
        c.set(f);
        // The year's bounds are always put in front here, so a case that changes the dates would
        // not fit this table, and a clause with "or" would need its own parentheses.
        EXPECT_EQ(ids(q, f), idsOf(QStringLiteral("select i.id from in_invoices i where i.date_doc between '2024-01-01' "
                                                  "and '2024-12-31' and ")
                                   + QString::fromUtf8(c.where) + QStringLiteral(" order by i.id")));
    }
}

// A time that can't be read must stop the query while it is being built, with a message saying
// which edit to correct.
TEST_F(InvoicesListQueryTest, AnInvalidTimeNamesTheEdit)
{
    TInvoicesListFilter f = Year();
    f.minIntervalChecked = true;
    // Has the shape of a time, but both the hour and the minutes are out of range.
    f.minInterval = "25:99";
    try {
        // Calls Build directly, since the error has to come before any data is read.
        TOutInvoicesListQuery().Build(f, {0, 10, 20}, {});
        // Reached only when Build accepts the time; without this line the test would pass although
        // nothing was thrown.
        FAIL() << "no error";
    } catch (const Exception& e) {
        // Only the beginning is compared: the text after "сообщение: " is the detail of the
        // conversion error, which this test leaves open.
        EXPECT_TRUE(ExceptionMessage(e).startsWith(QStringLiteral("Указано мин.время в недопустимом формате.\r\nсообщение: ")))
            << ExceptionMessage(e).toStdString();
    }
}

// With a goods filter the document sums are those of the goods' rows; without it the header's.
TEST_F(InvoicesListQueryTest, GoodsFilterSwitchesTheDocumentSums)
{
    // The same checks run for both modes; the goods condition is added to the filter and to the
    // control selects together.
    for (const bool goods : {false, true}) {
        SCOPED_TRACE(goods);
        TInvoicesListFilter f = Year();
        if (goods)
            f.goods.id = 72;
        run(TOutInvoicesListQuery(), f, [&](TDataSet* ds) {
            int n = 0;
            for (ds->First(); !ds->Eof(); ds->Next(), ++n) {
                const qint64 id = ds->FieldByName("ID")->AsLargeInt();
                // The common tail of the control selects. For document 5001 with the goods filter
                // it reads "from out_invoices_rows where id_out_invoices = 5001 and id_goods =
                // 72".
                const QString rows = QStringLiteral(" from out_invoices_rows where id_out_invoices = ") + QString::number(id)
                                     + (goods ? QStringLiteral(" and id_goods = 72") : QString());
                // The price is cast first, so the whole expression is computed in floating point
                // and the division by quantity_dnmr loses no fraction: price 10, quantity 3 and
                // quantity_dnmr 2 give 30 / 2 = 15. Both sides are compared as Currency, so noise
                // in the last digits of a double doesn't matter.
                EXPECT_EQ(Currency::fromDouble(ds->FieldByName("SUMMARY_PRICE")->AsFloat()),
                          money(QStringLiteral("select sum(cast(price as double precision) * quantity / quantity_dnmr)") + rows));
                EXPECT_EQ(ds->FieldByName("ROW_CNT")->AsInteger(), value(QStringLiteral("select count(*)") + rows).toInt());
                // Checks the columns of one row against each other: the surcharge must be the
                // difference of the two sums shown beside it, in either mode.
                EXPECT_EQ(Currency::fromDouble(ds->FieldByName("SUMMARY_SURCHARGE")->AsFloat()),
                          Currency::fromDouble(ds->FieldByName("SUMMARY_PRICE")->AsFloat()
                                               - ds->FieldByName("SUMMARY_PRICE_OUT")->AsFloat()));
            }
            // Keeps the loop from passing on an empty result, and shows that the goods filter
            // narrows the documents as well as the sums: 36 of the year's 48 have goods 72.
            EXPECT_EQ(n, goods ? 36 : 48);
        });
    }
}

// The incoming register's header carries sums of the aggregate's names: with a goods filter they
// come from the aggregate, in the columns, the VAT difference and the sort by sums.
TEST_F(InvoicesListQueryTest, IncomingGoodsFilterUsesTheFilteredSums)
{
    TInvoicesListFilter f = Year();
    f.goods.id = 73;
    // Sorts by the sums, largest first, as the comparison with the previous row below expects.
    f.order = 13;
    run(TInInvoicesListQuery(), f, [&](TDataSet* ds) {
        // Larger than any sum in the data, so the first row passes the order check.
        double previous = 1e300;
        int n = 0;
        for (ds->First(); !ds->Eof(); ds->Next(), ++n) {
            const qint64 id = ds->FieldByName("ID")->AsLargeInt();
            const QString rows = QStringLiteral(" from in_invoices_rows where id_goods = 73 and id_in_invoices = ")
                                 + QString::number(id);
            const double sum = ds->FieldByName("SUMMARY_PRICE")->AsFloat();
            // Were the header's own sum used, it would cover all goods of the document and differ
            // from this one wherever there are rows of other goods.
            EXPECT_EQ(Currency::fromDouble(sum), money(QStringLiteral("select sum(price * quantity)") + rows));
            EXPECT_EQ(Currency::fromDouble(ds->FieldByName("SUMMARY_PRICE_OUT")->AsFloat()),
                      money(QStringLiteral("select sum(price_out * quantity)") + rows));
            // The difference is computed from the two VAT columns of the same row, so it fails if
            // one part comes from the header and the other from the aggregate.
            EXPECT_EQ(Currency::fromDouble(ds->FieldByName("SUMMARY_NDS_DIFF")->AsFloat()),
                      Currency::fromDouble(ds->FieldByName("SUMMARY_NDS_OUT")->AsFloat()
                                           - ds->FieldByName("SUMMARY_NDS_SUP")->AsFloat()));
            // Equal neighbours are allowed, since documents may have the same sum.
            EXPECT_LE(sum, previous);
            previous = sum;
        }
        EXPECT_EQ(n, 24);
    });
}

// The counterparty sorts are by the book's name, as the column shows it.
TEST_F(InvoicesListQueryTest, CounterpartyOrderIsTheBooksName)
{
    // Two sort numbers must both give the order by name.
    for (const int order : {12, 15}) {
        SCOPED_TRACE(order);
        TInvoicesListFilter f = Year();
        f.order = order;
        // Leaves out documents without a counterparty, which have no name to sort by; 36 of the 48
        // remain.
        f.legal = 1;
        QStringList names;
        run(TOutInvoicesListQuery(), f, [&](TDataSet* ds) {
            for (ds->First(); !ds->Eof(); ds->Next())
                names << ds->FieldByName("NAME_ORGS")->AsString();
        });
        EXPECT_EQ(names.size(), 36);
        // Only the ends of the list are checked. The name with its legal form "ООО" in front sorts
        // under "О" and so comes last, after "Бета".
        EXPECT_EQ(names.first(), QStringLiteral("Бета"));
        EXPECT_EQ(names.last(), QStringLiteral("ООО \"Ромашка\""));
    }
}

// Every rate of the enumeration and the catch-all X against the database's own sums; the
// outgoing rows group by their own rate, the incoming by the sale rate.
TEST_F(InvoicesListQueryTest, TotalsByRateMatchTheDatabase)
{
    // The same list goes to the summary and to Walk; a rate outside it, such as 18, has to land in
    // the catch-all column.
    const QList<int> rates{0, 10, 20};
    // Follows an outgoing row to the incoming row it was taken from and on to that row's card,
    // because the three sums below take their prices from these three places.
    const QString outRows = QStringLiteral(
        " from out_invoices_rows r join out_invoices i on i.id = r.id_out_invoices join in_invoices_rows ir on ir.id = "
        "r.id_in_invoices_rows join cards c on c.id = ir.id_cards where i.date_doc between '2024-01-01' and '2024-12-31'");
    // The cast comes before the division; dividing two integers in the database could drop the
    // fraction, turning 3 / 2 into 1.
    const QString q = QStringLiteral("cast(r.quantity as double precision) / r.quantity_dnmr");
    TSummary s(nullptr, QString(), rates);
    int docs = 0;
    // Walk reads the data set, adds its rows to the summary and returns the number of documents,
    // so the GetSummary calls make sense only after run has finished.
    run(TOutInvoicesListQuery(), Year(), [&](TDataSet* ds) { docs = TInvoicesListTotals::Walk(ds, &s, TInvoicesListKind::Out, rates); });
    EXPECT_EQ(docs, 48);
    for (const int r : {0, 10, 20, TaxSummary::OtherRate}) {
        SCOPED_TRACE(r);
        // The catch-all is expressed as "not in" the listed rates. These numbers repeat the list
        // above and must change along with it.
        const QString rate = r == TaxSummary::OtherRate ? QStringLiteral(" and r.nds not in (0,10,20)")
                                                        : QStringLiteral(" and r.nds = ") + QString::number(r);
        // The three sums use the same quantity and the same rate of the outgoing row but different
        // prices: the row's own, the sale price of the incoming row, and the card's. The closing
        // bracket ends the "sum(" opened in the literal.
        EXPECT_EQ(s.GetSummaryOut(r, -1), money(QStringLiteral("select sum(r.price * ") + q + u')' + outRows + rate));
        EXPECT_EQ(s.GetSummaryOut1(r, -1), money(QStringLiteral("select sum(ir.price_out * ") + q + u')' + outRows + rate));
        EXPECT_EQ(s.GetSummarySup(r, -1), money(QStringLiteral("select sum(c.price * ") + q + u')' + outRows + rate));
    }
    // Rate -1 asks for the total over all rates. The control select has no rate condition, so a
    // row that fell into none of the columns above would show up here.
    EXPECT_EQ(s.GetSummaryOut(-1, -1), money(QStringLiteral("select sum(r.price * ") + q + u')' + outRows));

    const QString inRows = QStringLiteral(" from in_invoices_rows r join in_invoices i on i.id = r.id_in_invoices join "
                                          "cards c on c.id = r.id_cards where i.date_doc between '2024-01-01' and "
                                          "'2024-12-31'");
    // A separate summary, so that the outgoing sums collected above don't add to the incoming
    // ones.
    TSummary in(nullptr, QString(), rates);
    run(TInInvoicesListQuery(), Year(), [&](TDataSet* ds) { docs = TInvoicesListTotals::Walk(ds, &in, TInvoicesListKind::In, rates); });
    EXPECT_EQ(docs, 24);
    for (const int r : {0, 10, 20, TaxSummary::OtherRate}) {
        SCOPED_TRACE(r);
        // Grouping is by nds_out, the sale rate, even for the sums of purchase and card prices.
        const QString rate = r == TaxSummary::OtherRate ? QStringLiteral(" and r.nds_out not in (0,10,20)")
                                                        : QStringLiteral(" and r.nds_out = ") + QString::number(r);
        EXPECT_EQ(in.GetSummaryIn(r, -1), money(QStringLiteral("select sum(r.price * r.quantity)") + inRows + rate));
        EXPECT_EQ(in.GetSummaryOut(r, -1), money(QStringLiteral("select sum(r.price_out * r.quantity)") + inRows + rate));
        EXPECT_EQ(in.GetSummarySup(r, -1), money(QStringLiteral("select sum(c.price * r.quantity)") + inRows + rate));
    }
    // A row at accounting rate 10 and sale rate 20 counts under 20 with its VAT at 10.
    EXPECT_NEAR(in.GetSummaryNDSIn(20, -1).toDouble(),
                money(QStringLiteral("select sum(r.price * r.quantity * r.nds / (100e0 + r.nds))") + inRows
                      + QStringLiteral(" and r.nds_out = 20")).toDouble(),
                0.01);
    // Guards the comparison above against being zero on both sides, which would happen if the
    // fixture lost its rows at sale rate 20. The VAT is taken out of a price that includes it: 110
    // at rate 10 gives 110 * 10 / 110 = 10, while rate 20 would give about 18.33.
    EXPECT_GT(in.GetSummaryNDSIn(20, -1).toDouble(), 0);
}

// Totals for selected documents: the query still returns the whole year, and the predicate given
// to Walk decides which documents count.
TEST_F(InvoicesListQueryTest, SelectionTotalsCountOnlyTheChosen)
{
    const QList<int> rates{0, 10, 20};
    const QList<qint64> chosen{5001, 5007, 5043};
    TSummary s(nullptr, QString(), rates);
    int docs = 0;
    run(TOutInvoicesListQuery(), Year(), [&](TDataSet* ds) {
        // The id arrives as a QVariant and is converted to match the list's type. Documents it
        // refuses must stay out of both the sums and the returned count.
        docs = TInvoicesListTotals::Walk(ds, &s, TInvoicesListKind::Out, rates,
                                         [&](const QVariant& id) { return chosen.contains(id.toLongLong()); });
    });
    EXPECT_EQ(docs, 3);
    // No period is needed in the control select, because the three ids name the documents
    // outright.
    EXPECT_EQ(s.GetSummaryOut(-1, -1),
              money("select sum(cast(price as double precision) * quantity / quantity_dnmr) from out_invoices_rows "
                    "where id_out_invoices in (5001, 5007, 5043)"));
}

// The additional goods-group sum with its bounds, the generated incoming invoices, and the percents
// of a zero base (null, not an error).
TEST_F(InvoicesListQueryTest, GoodsGroupSumGeneratedDocumentsAndZeroBases)
{
    // Category 1 holds group 11, and goods 73 is the group's only member added here. Parents are
    // inserted before the rows that refer to them.
    exec("insert into goods_groups_cat (id, name) values (1, 'Аналоги')");
    exec("insert into goods_groups (id, name, id_goods_groups_cat) values (11, 'Антисептики', 1)");
    exec("insert into goods_groups_ref (id, id_goods_groups, id_goods) values (11, 11, 73)");
    // The incoming invoice and the card that follows have zero prices, which gives both percents a
    // zero base.
    exec("insert into in_invoices (id, date_doc, number_doc, id_storage) values (9700, '2027-01-01', 'П-0', 11)");
    exec("insert into cards (id, id_goods, price, nds) values (97001, 73, 0, 10)");
    exec("insert into in_invoices_rows (id, id_in_invoices, id_goods, id_cards, quantity, quantity_dnmr, price, price_out, "
         "nds, nds_out) values (97001, 9700, 73, 97001, 10, 1, 0, 0, 10, 10)");
    // Document 9701 sells two of goods 73, which is in the group; 9702 sells goods 71, which is
    // not, although its row points to the same incoming row.
    exec("insert into out_invoices (id, date_doc, number_doc, id_storage) values (9701, '2027-01-02', 'Р-1', 11)");
    exec("insert into out_invoices (id, date_doc, number_doc, id_storage) values (9702, '2027-01-03', 'Р-2', 11)");
    exec("insert into out_invoices_rows (id, id_out_invoices, id_in_invoices_rows, id_goods, quantity, quantity_dnmr, "
         "price, nds) values (97011, 9701, 97001, 73, 2, 1, 10, 10)");
    exec("insert into out_invoices_rows (id, id_out_invoices, id_in_invoices_rows, id_goods, quantity, quantity_dnmr, "
         "price, nds) values (97021, 9702, 97001, 71, 1, 1, 10, 10)");
    // The incoming invoice generated from 9701: the link inserted below ties its row to the
    // outgoing row 97011.
    exec("insert into in_invoices (id, date_doc, number_doc, id_storage) values (9703, '2027-01-05', 'Г-1', 12)");
    exec("insert into in_invoices_rows (id, id_in_invoices, id_goods, quantity, quantity_dnmr, price) "
         "values (97031, 9703, 73, 2, 1, 10)");
    exec("insert into in_invoices_rows_join (id, id_in_invoices_rows, id_out_invoices_rows) values (97031, 97031, 97011)");

    TInvoicesListFilter f;
    f.minDate = QDate(2027, 1, 1);
    f.maxDate = QDate(2027, 12, 31);
    f.order = 9;
    // Asks for the additional sum over group 11 of category 1.
    f.goodsGroups.Add(1, QStringLiteral("GGCAT1"), {11});
    f.showGenerated = true;
    QList<QVariantList> rows;
    run(TOutInvoicesListQuery(), f, [&](TDataSet* ds) {
        for (ds->First(); !ds->Eof(); ds->Next())
            rows << QVariantList{ds->FieldByName("ID")->AsLargeInt(), ds->FieldByName("SUMMARY_ADV_GOODS_GROUPS")->AsFloat(),
                                 ds->FieldByName("GEN_IN_INVOICES")->AsString(), ds->FieldByName("PERCENT")->IsNull(),
                                 ds->FieldByName("SURCHARGE_PERCENT")->IsNull()};
    });
    // For 9701 the group sum is 10 * 2 / 1 = 20 and the generated invoice appears as number and
    // date. 9702 gets 0 and an empty text instead of dropping out of the list. Both percents are
    // null in both rows.
    EXPECT_EQ(rows, (QList<QVariantList>{{9701, 20.0, QStringLiteral("Г-1 от 05.01.2027"), true, true},
                                         {9702, 0.0, QString(), true, true}}));
    // A lower bound of 1 drops 9702 with its sum of 0 and keeps 9701 with 20.
    f.minGroupsSum = 1;
    EXPECT_EQ(ids(TOutInvoicesListQuery(), f), QList<qint64>{9701});
    // The lower bound goes back to 0, otherwise it would still exclude 9702; the upper bound of 5
    // then drops 9701.
    f.minGroupsSum = 0;
    f.maxGroupsSum = 5;
    EXPECT_EQ(ids(TOutInvoicesListQuery(), f), QList<qint64>{9702});
    // Removes the link before the invoices it joins, and the group's member before the group and
    // its category. The checks above are EXPECT and not ASSERT, so a mismatch doesn't return early
    // and leave this data for other tests.
    for (const char* sql : {"delete from in_invoices_rows_join where id = 97031", "delete from in_invoices where id in (9700, 9703)",
                            "delete from out_invoices where id in (9701, 9702)", "delete from cards where id = 97001",
                            "delete from goods_groups_ref where id = 11", "delete from goods_groups where id = 11",
                            "delete from goods_groups_cat where id = 1"})
        exec(sql);
}
