/*
 * Inserts small sets of price offers, runs the SQL that MultiPriceQuery::ComposeSQL builds from an
 * option set, and checks the computed columns and the rows the filters leave. The fixture's insert
 * helpers return row ids, run() turns a result into column maps, and column() reduces these to one
 * column keyed by ID, so expectations name offers by id. One test only prepares the SQL for pairs
 * of options; another compares its rows with those of stored reference statements. The latter uses
 * fixed ids in the 970000 range and changes settings in db_vars, which it restores at its end.
 */
#include "prices/tests/PriceTestSupport.h"

#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "prices/MultiPriceQuery.h"

#include <QFile>
#include <QMap>
#include <map>

// The insert helpers take 0 for an absent group or goods and store it as null. A test builds its
// offers once, then changes the options step by step and queries the same rows again.
class MultiPriceQueryTest : public PriceTest
{
protected:
    qint64 org(const QString& name, qint64 group = 0)
    {
        return insert(QStringLiteral("insert into orgs(name, id_orgs_groups) values (:n, :g) returning id"),
                      {name, group ? QVariant(group) : QVariant()})
            .toLongLong();
    }
    qint64 goods(const QString& name)
    {
        return insert(QStringLiteral("insert into goods(name) values (:n) returning id"), {name}).toLongLong();
    }
    // One offer: the price with VAT and the discounted one.
    qint64 offer(qint64 header, const QString& name, double price, double discounted, qint64 goodsId = 0)
    {
        // A goodsId of 0 makes an offer without a goods code. The two prices are separate
        // parameters, so a test can set them apart, as in 100.5 and 100, and see which one a
        // column uses.
        return insert(QStringLiteral("insert into prices_rows(id_prices_headers, name_original, price, price_discount, "
                                     "id_goods) values (:h, :n, :p, :d, :g) returning id"),
                      {header, name, price, discounted, goodsId ? QVariant(goodsId) : QVariant()})
            .toLongLong();
    }
    // The block's rows: column name (upper case) to value, in the order returned.
    static QList<QMap<QString, QVariant>> run(const TMultiPriceQueryOptions& o)
    {
        return run(o, MultiPriceQuery::ComposeSQL(o));
    }
    // The SQL comes apart from the options so that a stored statement can run too. The options
    // then only decide whether FILTER_NAME is bound and to what.
    static QList<QMap<QString, QVariant>> run(const TMultiPriceQueryOptions& o, const QString& sql)
    {
        TFbTransaction tr(&db());
        tr.setParams(false, true, false);
        tr.start();
        TFbQuery q(&tr);
        q.setSQL(sql);
        q.setParam(QStringLiteral("P1"), 0);
        // UsesNameFilter() has to agree with ComposeSQL on whether the statement holds
        // FILTER_NAME; list mode, for one, leaves the name out.
        if (o.UsesNameFilter())
            q.setParam(QStringLiteral("FILTER_NAME"), MultiPriceQuery::FilterNameValue(o.SearchText));
        q.execute();
        QList<QMap<QString, QVariant>> out;
        // Values are copied out before next(), since the rows are examined after the query is
        // closed and the transaction has ended. Upper-case keys make the names independent of
        // their spelling in the SQL. Of two columns with one name, the map would keep the later.
        while (!q.eof()) {
            QMap<QString, QVariant> row;
            for (int i = 0; i < q.fieldCount(); ++i)
                row.insert(q.field(i).name.toUpper(), q.value(i));
            out << row;
            q.next();
        }
        q.close();
        tr.commit();
        return out;
    }
    // "value of the column" per row id; "null" for a null.
    static QMap<qint64, QString> column(const QList<QMap<QString, QVariant>>& rows, const QString& name)
    {
        // Keyed by ID, so a repeated row would collapse into one entry, and the order is that of
        // the ids, not of the query. A column the result does not have also reads as "null", so a
        // misspelled name would satisfy a "null" expectation. Text that is no number comes out as
        // 0.00.
        QMap<qint64, QString> out;
        for (const auto& r : rows) {
            const QVariant v = r.value(name);
            out.insert(r.value(QStringLiteral("ID")).toLongLong(),
                       v.isNull() || !v.isValid() ? QStringLiteral("null") : QString::number(v.toDouble(), 'f', 2));
        }
        return out;
    }
};

// The query's edge cases on one fixture: percents against the group's first offer, a comparison
// supplier with both bases and a negative limit, the supplier-group minima, and the equal offer
// that takes 0 rather than its neighbour's percent.
TEST_F(MultiPriceQueryTest, PercentsTagsAndFiltersOnOneFixture)
{
    const qint64 groupA = insert(QStringLiteral("insert into orgs_groups(name) values ('Сеть') returning id")).toLongLong();
    const qint64 s1 = org(QStringLiteral("Первый")), s2 = org(QStringLiteral("Второй")),
                 etalon = org(QStringLiteral("Эталон")), inGroup = org(QStringLiteral("Свой"), groupA);
    const qint64 h1 = header(s1), h2 = header(s2), he = header(etalon), hg = header(inGroup);
    const qint64 g1 = goods(QStringLiteral("Анальгин 500мг")), g2 = goods(QStringLiteral("Бинт"));
    // Group "АНАЛЬГИН": 100, 110 and an equal 100 of the first goods.
    const qint64 a100 = offer(h1, QStringLiteral("Анальгин 500мг"), 100, 100, g1);
    const qint64 a110 = offer(h2, QStringLiteral("Анальгин 500мг"), 110, 110, g1);
    // Its price with VAT, 100.5, sorts it after a100, while its discounted 100 equals the base.
    // The percent is therefore (100 - 100) / 100 = 0, which shows that order and percent are taken
    // from different prices.
    const qint64 a100b = offer(hg, QStringLiteral("Анальгин 500мг"), 100.5, 100, g1);
    // Goods "Бинт": the comparison supplier at 100, others at 90, 97, 94, 110, 95 inside the group.
    const qint64 e100 = offer(he, QStringLiteral("Бинт"), 100, 100, g2);
    // Against the comparison supplier's 100 the percents can be read off: 90 is -10, 97 is -3, 94
    // is -6 and 110 is +10.
    const qint64 b90 = offer(h1, QStringLiteral("Бинт"), 90, 90, g2);
    const qint64 b110 = offer(h2, QStringLiteral("Бинт"), 110, 110, g2);
    const qint64 b97 = offer(h1, QStringLiteral("Бинт"), 97, 97, g2);
    const qint64 b94 = offer(h2, QStringLiteral("Бинт"), 94, 94, g2);
    const qint64 b95 = offer(hg, QStringLiteral("Бинт"), 95, 95, g2);
    // Goods "Вата": 95 inside the supplier group, 100 elsewhere.
    const qint64 g3 = goods(QStringLiteral("Вата"));
    const qint64 v95 = offer(hg, QStringLiteral("Вата"), 95, 95, g3);
    offer(h1, QStringLiteral("Вата"), 100, 100, g3);

    TMultiPriceQueryOptions o;
    o.DefaultSort = 1;
    {
        const auto rows = run(o);
        // Three offers of Анальгин, six of Бинт and two of Вата; with no filter set none is lost.
        ASSERT_EQ(rows.size(), 11);
        const auto plus = column(rows, QStringLiteral("PERCENT_PLUS"));
        // Sorted by the price with VAT: 100.00 is the base, the equal discounted offer gets 0.
        EXPECT_EQ(plus[a100], QStringLiteral("null"));
        EXPECT_EQ(plus[a100b], QStringLiteral("0.00"));
        // (110 - 100) / 100 gives 10. For Бинт the base is its cheapest offer: (110 - 90) / 90 =
        // 22.22, kept to one decimal as 22.2 and printed by column() with two.
        EXPECT_EQ(plus[a110], QStringLiteral("10.00"));
        EXPECT_EQ(plus[b110], QStringLiteral("22.20"));  // 110 / 90
        EXPECT_EQ(rows.first().value(QStringLiteral("GOODSCOLORTAG")).toInt(), 0);
        EXPECT_EQ(rows.at(1).value(QStringLiteral("GOODSCOLORTAG")).toInt(), 1);
    }
    {
        SCOPED_TRACE("EditMaxPercent 5");
        // a110 is 10 percent above its base and goes. The base row a100 has a null percent, so the
        // limit has to let nulls through, or it would drop the offer the others are measured
        // against.
        o.MaxPercent = 5;
        const auto rows = run(o);
        const auto tags = column(rows, QStringLiteral("GOODSCOLORTAG"));
        EXPECT_FALSE(tags.contains(a110));
        EXPECT_TRUE(tags.contains(a100));
        EXPECT_EQ(rows.first().value(QStringLiteral("GOODSCOLORTAG")).toInt(), 0);
        o.MaxPercent = 0;
    }
    o.OneSubscr = etalon;
    struct
    {
        // Base 0 divides the difference by the comparison price: (90 - 100) / 100 = -10. With base
        // 1 the expectations fit a division by the smaller of the two prices: (90 - 100) / 90 =
        // -11.1, while 110 against 100 stays at 10.
        int base;
        QString at90, at110;
    } bases[] = {{0, QStringLiteral("-10.00"), QStringLiteral("10.00")}, {1, QStringLiteral("-11.10"), QStringLiteral("10.00")}};
    for (const auto& c : bases) {
        SCOPED_TRACE(c.base);
        o.PercentBase = c.base;
        const auto one = column(run(o), QStringLiteral("PERCENT_ONE_PLUS"));
        EXPECT_EQ(one[b90], c.at90);
        EXPECT_EQ(one[b110], c.at110);
        EXPECT_EQ(one[e100], QStringLiteral("null"));
    }
    {
        SCOPED_TRACE("limit -5");
        o.PercentBase = 0;
        // A negative limit asks for offers cheaper by at least that much: 94 at -6 passes, 97 at
        // -3 does not, and 110 is dearer. The comparison supplier's own row has no percent and
        // still must stay.
        o.OneSubscrMaxPercent = -5;
        const auto one = column(run(o), QStringLiteral("PERCENT_ONE_PLUS"));
        EXPECT_FALSE(one.contains(b97));  // 3 percent cheaper
        EXPECT_EQ(one.value(b94), QStringLiteral("-6.00"));
        EXPECT_TRUE(one.contains(e100));
        EXPECT_FALSE(one.contains(b110));
        o.OneSubscrMaxPercent = 0;
        o.SubstrOneSubscrSelf = true;
        EXPECT_FALSE(column(run(o), QStringLiteral("ID")).contains(e100));
        o.SubstrOneSubscrSelf = false;
        o.OneSubscr = 0;
    }
    o.OrgGroup = groupA;
    struct
    {
        // Base 0 is the outside minimum minus the group's, divided by the group's: 100 - 95 = 5
        // and 5 / 95 = 5.26, given as 5.3. Base 1 turns both round: 95 - 100 = -5 and -5 / 100 =
        // -5.
        int base;
        QString div, percent;
    } groups[] = {{0, QStringLiteral("5.00"), QStringLiteral("5.30")}, {1, QStringLiteral("-5.00"), QStringLiteral("-5.00")}};
    for (const auto& c : groups) {
        SCOPED_TRACE(c.base);
        o.GroupPercentBase = c.base;
        const auto rows = run(o);
        EXPECT_EQ(column(rows, QStringLiteral("PRICE_DIV_GROUP"))[v95], c.div);
        EXPECT_EQ(column(rows, QStringLiteral("PERCENT_PRICE_GROUP"))[v95], c.percent);
        // Both minima stand on a row whose supplier is outside the group, so they belong to the
        // goods. For Бинт the group has the single offer at 95 and the cheapest outside one is 90.
        EXPECT_EQ(column(rows, QStringLiteral("MIN_PRICE_GROUP"))[b90], QStringLiteral("95.00"));
        EXPECT_EQ(column(rows, QStringLiteral("MIN_PRICE_GROUP_OTHER"))[b90], QStringLiteral("90.00"));
    }
    {
        SCOPED_TRACE("group filter: percent at most 3");
        // The percents come from the two minima of a goods: (100 - 100) / 100 = 0 for Анальгин,
        // (90 - 95) / 95 = -5.3 for Бинт and (100 - 95) / 95 = 5.3 for Вата.
        o.GroupPercentBase = 0;
        o.FilterGroupMinPrices = true;
        o.FilterGroupMaxPercent = 3;
        // Анальгин 0 and Бинт -5.3 percent stay; Вата 5.3 goes.
        const auto ids = column(run(o), QStringLiteral("ID"));
        EXPECT_TRUE(ids.contains(a100));
        EXPECT_TRUE(ids.contains(b95));
        EXPECT_FALSE(ids.contains(v95));
    }
}

// A row without goods code loses the supplier-group filter unless the option keeps it; a zero
// minimum price leaves the percent empty instead of failing the query.
TEST_F(MultiPriceQueryTest, GroupFilterAndZeroPrices)
{
    const qint64 groupA = insert(QStringLiteral("insert into orgs_groups(name) values ('Сеть') returning id")).toLongLong();
    const qint64 h1 = header(org(QStringLiteral("Чужой"))), hg = header(org(QStringLiteral("Свой"), groupA));
    const qint64 g = goods(QStringLiteral("Йод"));
    offer(h1, QStringLiteral("Йод"), 10, 10, g);
    // The group's minimum is 0 and the outside one 10. The difference is still 10 - 0 = 10, but
    // the percent would divide by the group's 0 and must come out null.
    const qint64 own = offer(hg, QStringLiteral("Йод"), 0, 0, g);
    const qint64 loose = offer(h1, QStringLiteral("Вата без кода"), 5, 5);
    TMultiPriceQueryOptions o;
    o.OrgGroup = groupA;
    const auto rows = run(o);
    EXPECT_EQ(column(rows, QStringLiteral("PERCENT_PRICE_GROUP"))[own], QStringLiteral("null"));
    EXPECT_EQ(column(rows, QStringLiteral("PRICE_DIV_GROUP"))[own], QStringLiteral("10.00"));
    o.FilterGroupMinPrices = true;
    o.FilterGroupMinSummary = -100000;
    o.FilterGroupNoPrices = true;
    EXPECT_FALSE(column(run(o), QStringLiteral("ID")).contains(loose));
    o.FilterGroupNoID_Goods = true;
    EXPECT_TRUE(column(run(o), QStringLiteral("ID")).contains(loose));
}

// The per-goods look-ups: the current price follows the goods, and a row without goods between two
// rows of one goods does not leave the second without its values.
TEST_F(MultiPriceQueryTest, LookupsFollowTheGoods)
{
    const qint64 h = header(org(QStringLiteral("П")));
    const qint64 g1 = goods(QStringLiteral("Анальгин таб 500")), g2 = goods(QStringLiteral("Анальгин таб 250"));
    exec(QStringLiteral("insert into goods_registries(id_goods, id_storage, price_current) values (:g, null, 50)"), {g1});
    const qint64 first = offer(h, QStringLiteral("Анальгин"), 10, 10, g1);
    // The prices rise from 10 to 13, so in price order this row stands between the two of g1. A
    // look-up that remembers the last goods must neither hand the 50 to this row nor fail to give
    // it again to the next.
    const qint64 loose = offer(h, QStringLiteral("Анальгин"), 11, 11);
    const qint64 third = offer(h, QStringLiteral("Анальгин"), 12, 12, g1);
    const qint64 other = offer(h, QStringLiteral("Анальгин"), 13, 13, g2);
    const auto current = column(run(TMultiPriceQueryOptions{}), QStringLiteral("PRICE_CURRENT"));
    EXPECT_EQ(current[first], QStringLiteral("50.00"));
    EXPECT_EQ(current[loose], QStringLiteral("null"));
    EXPECT_EQ(current[third], QStringLiteral("50.00"));
    EXPECT_EQ(current[other], QStringLiteral("null"));
}

// The server search: two words match the own goods name or the supplier's name; list mode has
// no FILTER_NAME at all.
TEST_F(MultiPriceQueryTest, ServerSearchAndListMode)
{
    // The text is upper-cased and its words are joined and surrounded by %, so other text may
    // stand between them but their order counts.
    EXPECT_EQ(MultiPriceQuery::FilterNameValue(QStringLiteral("анальгин 500")), QStringLiteral("%АНАЛЬГИН%500%"));
    const qint64 h = header(org(QStringLiteral("П")));
    const qint64 g = goods(QStringLiteral("Анальгин таб 500мг"));
    // The supplier's text does not hold the words; the linked goods name does. The next row is the
    // opposite case, with a fitting supplier's name and no goods.
    const qint64 byGoods = offer(h, QStringLiteral("Другое имя"), 1, 1, g);
    const qint64 byName = offer(h, QStringLiteral("АНАЛЬГИН 500 N10"), 1, 1);
    offer(h, QStringLiteral("Аспирин"), 1, 1);
    TMultiPriceQueryOptions o;
    o.SearchText = QStringLiteral("анальгин 500");
    // keys() is ascending, so the comparison relies on byGoods having been inserted first and
    // given the smaller id.
    EXPECT_EQ(column(run(o), QStringLiteral("ID")).keys(), (QList<qint64>{byGoods, byName}));
    // The search text stays set, and yet the statement must not hold the parameter and all three
    // offers come back: in list mode the name does not narrow the query.
    o.ServerSearch = false;
    EXPECT_FALSE(MultiPriceQuery::ComposeSQL(o).contains(QStringLiteral("FILTER_NAME")));
    EXPECT_EQ(run(o).size(), 3);
}

// Every pair of the options that shape the block is prepared by the server.
TEST_F(MultiPriceQueryTest, BlockPreparesForEveryPairOfOptions)
{
    const qint64 cat = insert(QStringLiteral("insert into goods_groups_cat(name) values ('Кат') returning id")).toLongLong();
    using TSwitch = std::function<void(TMultiPriceQueryOptions&)>;
    // If both switches of a pair set one field, the later wins: DefaultSort 0 with DefaultSort 2
    // is tested as 2. A new option that alters the composed text needs its own entry here to be
    // covered.
    const QList<TSwitch> switches = {
        [](auto& o) { o.DefaultSort = 0; },
        [](auto& o) { o.DefaultSort = 2; },
        [](auto& o) { o.DefaultSort = 3; },
        [](auto& o) { o.SearchText = QStringLiteral("а б"); },
        [](auto& o) { o.PriceListCondition = QStringLiteral("ph.id in (1,2)\r\n"); },
        [](auto& o) { o.GoodsGroupCondition = QStringLiteral("tx.id in (select ID from TEMP_IDS where TAGValue = 'X')\r\n"); },
        [](auto& o) { o.NameStyle = 0; },
        [](auto& o) { o.MaxPercent = 7; },
        [](auto& o) { o.OneSubscr = 5; },
        [](auto& o) { o.OneSubscr = 5; o.OneSubscrMaxPercent = 4; },
        [](auto& o) { o.OneSubscr = 5; o.OneSubscrMaxPercent = -4; },
        [](auto& o) { o.OneSubscr = 5; o.PercentBase = 1; },
        [](auto& o) { o.OneSubscr = 5; o.SubstrOneSubscrBadPercent = true; o.SubstrOneSubscrSelf = true; },
        [](auto& o) { o.DoLastPreqPrice = true; },
        [](auto& o) { o.OrgGroup = 3; },
        [](auto& o) { o.OrgGroup = 3; o.GroupPercentBase = 1; },
        [](auto& o) { o.FilterGroupMinPrices = true; o.FilterGroupMinPercent = -2; o.FilterGroupMaxSummary = 1050; },
        [](auto& o) { o.FilterGroupMinPrices = true; o.FilterGroupMaxPercent = 9; o.FilterGroupMinSummary = -5;
                      o.FilterGroupNoPrices = true; o.FilterGroupNoID_Goods = true; o.FilterGroupByABS = true; },
        [cat](auto& o) { o.GoodsGroupsCats = {cat}; },
    };
    // The statements are prepared and not executed, so ids such as 5 and 3 need no rows behind
    // them and no parameter has to be bound.
    TFbTransaction tr(&db());
    tr.start();
    // j starts at i, so each switch is also tried alone, applied twice to the same effect. The 19
    // switches make 19 * 20 / 2 = 190 statements.
    for (int i = 0; i < switches.size(); ++i)
        for (int j = i; j < switches.size(); ++j) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(i).arg(j).toStdString());
            TMultiPriceQueryOptions o;
            switches[i](o);
            switches[j](o);
            TFbQuery q(&tr);
            q.setSQL(MultiPriceQuery::ComposeSQL(o));
            try {
                q.prepare();
            } catch (const Exception& e) {
                // The message carries the whole SQL, since the pair's numbers alone do not show
                // the failing text. The first failure ends the test, as one bad fragment would
                // repeat in the other pairs that hold its switch.
                ADD_FAILURE() << e.message().toStdString() << "\n" << q.sql().toStdString();
                return;
            }
        }
    tr.commit();
}

namespace {

// The option sets that the reference statements in tests/data were composed for, in their order
// (the fixture's ids are fixed).
std::vector<TMultiPriceQueryOptions> referenceCases()
{
    // The position in the list is the link to the reference file: case 0 goes with the first
    // statement there, so a case can be inserted or moved only together with its statement.
    std::vector<TMultiPriceQueryOptions> out;
    TMultiPriceQueryOptions o;
    o.DefaultSort = 1;
    out.push_back(o);
    o = {};
    o.DefaultSort = 0;
    o.NameStyle = 0;
    out.push_back(o);
    o = {};
    o.DefaultSort = 2;
    o.MaxPercent = 5;
    out.push_back(o);
    o = {};
    o.DefaultSort = 3;
    o.GoodsGroupsCats = {970001};
    out.push_back(o);
    o = {};
    o.DefaultSort = 1;
    o.OneSubscr = 970004;
    o.PercentBase = 1;
    o.OneSubscrMaxPercent = -5;
    o.SubstrOneSubscrBadPercent = true;
    out.push_back(o);
    o = {};
    o.DefaultSort = 2;
    o.OrgGroup = 970001;
    o.GroupPercentBase = 1;
    o.FilterGroupMinPrices = true;
    o.FilterGroupMaxPercent = 50;
    o.FilterGroupNoID_Goods = true;
    out.push_back(o);
    o = {};
    o.DefaultSort = 1;
    o.SearchText = QStringLiteral("анальгин");
    o.PriceListCondition = QStringLiteral("ph.id in (970001,970002,970004)");
    out.push_back(o);
    o = {};
    o.DefaultSort = 0;
    o.DoLastPreqPrice = true;
    o.OneSubscr = 970004;
    o.SubstrOneSubscrSelf = true;
    // The null test keeps the offers that have no goods, which the comparison on the code alone
    // would drop.
    o.GoodsGroupCondition = QStringLiteral("(tx.id is null or tx.code starting with '01')");
    out.push_back(o);
    return out;
}

// The reference statements, one per case, each after a line "-- case N".
QStringList referenceStatements()
{
    QFile f(QStringLiteral(OST_TEST_DATA_DIR "/multiprice_reference.sql"));
    // An empty list makes the caller's size check fail, so a missing file cannot pass as nothing
    // to compare.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList out;
    // A piece begins with the rest of its marker line, as in "3", a line break and the SQL; the
    // cut goes past that line break. Blank pieces are skipped, but other text before the first
    // marker would count as a statement.
    for (const QString& part : QString::fromUtf8(f.readAll()).split(QStringLiteral("-- case ")))
        if (!part.trimmed().isEmpty())
            out << part.mid(part.indexOf(u'\n') + 1);
    return out;
}

// QMap runs through its keys in order, so the text does not depend on the order of the select
// list, while a missing or renamed column shows. Null gets a word of its own to differ from an
// empty string.
QStringList rowTexts(const QList<QMap<QString, QVariant>>& rows)
{
    QStringList out;
    for (const auto& r : rows) {
        QStringList values;
        for (auto it = r.begin(); it != r.end(); ++it)
            values << it.key() + u'=' + (it.value().isNull() ? QStringLiteral("null") : it.value().toString());
        out << values.join(u'|');
    }
    return out;
}

} // namespace

// The statement read in index order, or name by name and code by code (and with the registered
// price looked up only where its setting asks), gives the rows of the straightforward statement it
// replaced, row for row, on a fixture with an unusable price list, offers without goods, a zero
// price, a vital drug, goods groups, a registered price, two goods of one code and name, a goods
// without a code, a goods that is not there, the catalogue's goods, and form positions taken from
// each of them, under each setting of the registered-price look-up.
TEST_F(MultiPriceQueryTest, SameRowsAsTheReferenceStatement)
{
    const QStringList reference = referenceStatements();
    const auto cases = referenceCases();
    ASSERT_EQ(reference.size(), int(cases.size()));
    // Rows left by an earlier run would clash with the fixed ids. Tables that refer to others are
    // emptied before them: goods_groups_ref before goods_groups and goods, orgs before orgs_groups
    // and cities.
    for (const char* table : {"goods_groups_ref", "goods_groups", "goods_groups_cat", "goods_registries",
                              "registry_prices", "goods", "goods_ox", "orgs", "orgs_groups", "cities", "producers",
                              "countries", "producers_ox", "countries_ox"})
        FibExecSQL(QStringLiteral("delete from %1 where %2 between 970000 and 979999")
                       .arg(QString::fromLatin1(table),
                            QString::fromLatin1(std::string_view(table) == "goods_registries" ? "id_goods" : "id")),
                   {}, &db());
    // The ids are written out because the option sets and reference statements hold them as
    // numbers. Price list 970005 is not usable, and its offer at 80 undercuts the other Анальгин
    // offers with a price above 0, so letting it in would shift the minima. Goods 970003 and
    // 970006 share a name with different codes, so grouping by name alone would differ from
    // grouping by code and name.
    const char* const fixture[] = {
        "insert into orgs_groups(id, name) values (970001, 'Сеть')",
        "insert into cities(id, name) values (970001, 'Тверь')",
        "insert into orgs(id, name, smallname, id_cities) values (970001, 'Первый', 'П1', 970001)",
        "insert into orgs(id, name) values (970002, 'Второй')",
        "insert into orgs(id, name, id_orgs_groups) values (970003, 'Свой', 970001)",
        "insert into orgs(id, name) values (970004, 'Эталон')",
        "insert into prices_headers(id, id_orgs, can_use, code) values (970001, 970001, 1, 'A')",
        "insert into prices_headers(id, id_orgs, can_use) values (970002, 970002, 1)",
        "insert into prices_headers(id, id_orgs, can_use) values (970003, 970003, 1)",
        "insert into prices_headers(id, id_orgs, can_use) values (970004, 970004, 1)",
        "insert into prices_headers(id, id_orgs, can_use) values (970005, 970001, 0)",
        "insert into goods_groups_cat(id, name) values (970001, 'Вид')",
        "insert into goods(id, code, name, isliveneed, nds, mnn) values (970001, '0101', 'Анальгин 500мг таб', 1, 10, 'Метамизол')",
        "insert into goods(id, code, name, isliveneed, nds) values (970002, '0202', 'Бинт', 0, 10)",
        "insert into goods(id, code, name) values (970003, '0103', 'Вата')",
        // A second goods of the first one's code and name, a goods without a code, and a second
        // goods of one name whose form starts elsewhere.
        "insert into goods(id, code, name, formpos) values (970004, '0101', 'Анальгин 500мг таб', 10)",
        "insert into goods(id, name) values (970005, 'Зеленка')",
        "insert into goods(id, code, name, formpos) values (970006, '0301', 'Вата', 3)",
        "insert into goods_ox(id, name, name_norm, formpos) values (970001, 'Вата', 'ВАТА', 2)",
        "insert into goods_groups(id, name, id_goods_groups_cat) values (970001, 'Обезболивающие', 970001)",
        "insert into goods_groups_ref(id_goods, id_goods_groups) values (970001, 970001)",
        "insert into goods_registries(id_goods, id_storage, price_current) values (970001, null, 150)",
        "insert into registry_prices(id, barcode, price, mnn, date_start) values (970001, '4600001', 123, 'Метамизол', "
        "'2020-01-01')",
        "insert into countries(id, name) values (970001, 'Россия')",
        "insert into producers(id, name) values (970001, 'Завод')",
        "insert into producers(id, name) values (970002, 'Фабрика')",
        "insert into countries_ox(id, name) values (970001, 'Индия')",
        "insert into producers_ox(id, name) values (970001, 'Лаборатория')",
        "insert into prices_headers_upd(id, update_org, update_internal) values (970002, '2026-01-02 10:00', "
        "'2026-01-03 11:00')",
    };
    for (const char* sql : fixture)
        FibExecSQL(QString::fromUtf8(sql), {}, &db());
    struct TMade
    {
        qint64 producer, country, producerOx, countryOx;
        const char *producerName, *countryName;
    };
    // A goods, goodsOx or formpos of 0 is stored as null, but an empty barcode stays an empty
    // string. Offer 970011 has no goods, is vital and carries the barcode of the registered price
    // 123.
    struct
    {
        qint64 id, header;
        const char* name;
        double price, discounted;
        qint64 goods;
        const char* barcode;
        int vital;
        qint64 goodsOx;
        int formpos;
    } offers[] = {
        {970001, 970001, "Анальгин 500мг таб", 100, 100, 970001, "4600001", 0, 0, 0},
        {970002, 970002, "Анальгин 500мг таб", 110, 108, 970001, "4600001", 0, 0, 0},
        {970003, 970003, "Анальгин 500мг таб", 100.5, 99, 970001, "", 0, 0, 0},
        {970004, 970004, "Анальгин 500мг таб", 105, 105, 970001, "", 0, 0, 0},
        {970005, 970001, "Бинт", 90, 90, 970002, "", 0, 0, 0},
        {970006, 970002, "Бинт", 97, 97, 970002, "", 0, 0, 0},
        {970007, 970003, "Бинт", 95, 95, 970002, "", 0, 0, 0},
        {970008, 970004, "Бинт", 100, 100, 970002, "", 0, 0, 0},
        {970009, 970001, "Вата", 100, 100, 970003, "", 0, 0, 0},
        {970010, 970003, "Вата", 95, 95, 970003, "", 0, 0, 0},
        {970011, 970002, "Неизвестное средство", 50, 50, 0, "4600001", 1, 0, 0},
        {970012, 970005, "Анальгин 500мг таб", 80, 80, 970001, "4600001", 0, 0, 0},
        {970013, 970002, "Анальгин 500мг таб", 0, 0, 970001, "", 0, 0, 0},
        {970014, 970003, "Анальгин 500мг таб", 102, 101.5, 970004, "", 0, 0, 0},
        {970015, 970004, "Анальгин 500мг таб", 107, 103, 970004, "", 0, 0, 0},
        {970016, 970002, "Вата", 90, 90, 970006, "", 0, 0, 0},
        // The catalogue's goods alone, a goods that is not there, a goods without a code.
        {970017, 970001, "Вата медицинская нестерильная", 110, 110, 0, "", 0, 970001, 0},
        {970018, 970004, "Вата", 85, 85, 979997, "", 0, 0, 5},
        {970019, 970001, "Зеленка", 30, 30, 970005, "", 0, 0, 0},
    };
    // Producers and countries of the offers: the own book's, the catalogue's, both, one that is not
    // there, the supplier's names alone, and runs of offers that share one, broken by none.
    const std::map<qint64, TMade> made = {
        {970001, {970001, 970001, 0, 0, "", ""}},
        {970002, {970001, 970001, 970001, 970001, "Завод поставщика", "Страна поставщика"}},
        {970003, {0, 0, 970001, 970001, "", ""}},
        {970004, {970001, 0, 0, 0, "", "Китай"}},
        {970005, {979998, 979998, 0, 0, "Неизвестный", "Нигде"}},
        {970006, {0, 0, 0, 0, "Завод Б", "Страна Б"}},
        {970007, {970002, 970001, 0, 979998, "", ""}},
        {970009, {0, 0, 979998, 970001, "Вата-завод", ""}},
        {970014, {970002, 0, 970001, 0, "", ""}},
        {970017, {0, 0, 970001, 970001, "", ""}},
    };
    const auto orNull = [](qint64 id) { return id ? QVariant(id) : QVariant(); };
    for (const auto& r : offers) {
        const TMade m = made.count(r.id) ? made.at(r.id) : TMade{0, 0, 0, 0, "", ""};
        // The values follow the placeholders by position. The offer's id is passed a second time
        // as its code, which gives the offers distinct codes.
        FibExecSQL(QStringLiteral("insert into prices_rows(id, id_prices_headers, name_original, price, price_discount, "
                                  "id_goods, barcode, isliveneed, code, id_goods_ox, formpos, id_producers, id_countries, "
                                  "id_producers_ox, id_countries_ox, name_producer_original, name_country_original) "
                                  "values (:i, :h, :n, :p, :d, :g, :b, :v, :c, :x, :f, :mp, :mc, :mpo, :mco, :mpn, :mcn)"),
                   {r.id, r.header, QString::fromUtf8(r.name), r.price, r.discounted, orNull(r.goods),
                    QString::fromUtf8(r.barcode), r.vital, r.id, orNull(r.goodsOx), r.formpos ? QVariant(r.formpos) : QVariant(),
                    orNull(m.producer), orNull(m.country), orNull(m.producerOx), orNull(m.countryOx),
                    *m.producerName ? QVariant(QString::fromUtf8(m.producerName)) : QVariant(),
                    *m.countryName ? QVariant(QString::fromUtf8(m.countryName)) : QVariant()},
                   &db());
    }
    // The matching trigger kept the given links.
    const auto idText = [](const QVariant& v) { return v.isNull() ? QStringLiteral("null") : v.toString(); };
    // If the database changed a link on insert, the cases listed in made would no longer be those
    // compared. A row that is not found gives an empty list and fails the comparison too.
    for (const auto& [id, m] : made) {
        QStringList stored;
        for (const QVariant& v : SelectRows(db(), QStringLiteral("select id_producers, id_countries, id_producers_ox, "
                                                                 "id_countries_ox from prices_rows where id = %1")
                                                      .arg(id))
                                     .value(0))
            stored << idText(v);
        EXPECT_EQ((QStringList{idText(orNull(m.producer)), idText(orNull(m.country)), idText(orNull(m.producerOx)),
                               idText(orNull(m.countryOx))}),
                  stored)
            << id;
    }
    // The supplier's stock of two offers, one as a fraction.
    FibExecSQL(QStringLiteral("insert into prices_rows_registries(id, balance, balance_dnmr) values (970001, 5, 1)"), {},
               &db());
    FibExecSQL(QStringLiteral("insert into prices_rows_registries(id, balance, balance_dnmr) values (970006, 3, 4)"), {},
               &db());
    // The loop below changes these settings for the whole database, so their values are kept here
    // and written back after it.
    const QVariantList saved = SelectRows(db(), QStringLiteral("select registrypricesalgorithm, "
                                                               "checkreestronlyforliveneed from db_vars"))
                                   .value(0);
    struct
    {
        int algorithm, onlyVital;
    } settings[] = {{0, 0}, {2, 0}, {2, 1}};
    // Guards against a comparison that proves nothing: were PRICE_REGISTRY_REF null in all rows of
    // both statements, they would agree without a registered price ever being found.
    bool registeredPriceSeen = false;
    for (const auto& setting : settings) {
        FibExecSQL(QStringLiteral("update db_vars set registrypricesalgorithm = :a, checkreestronlyforliveneed = :v"),
                   {setting.algorithm, setting.onlyVital}, &db());
        for (size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(QStringLiteral("case %1, algorithm %2, only vital %3")
                             .arg(i)
                             .arg(setting.algorithm)
                             .arg(setting.onlyVital)
                             .toStdString());
            // The same option set goes with both runs, since case 6, the one with a search text,
            // needs FILTER_NAME bound in the reference too.
            const auto expected = run(cases[i], reference[int(i)]);
            const auto actual = run(cases[i]);
            // Two empty results would be equal, so a case must return rows to count.
            EXPECT_FALSE(expected.isEmpty());
            EXPECT_EQ(rowTexts(actual), rowTexts(expected));
            for (const auto& r : actual)
                registeredPriceSeen = registeredPriceSeen || !r.value(QStringLiteral("PRICE_REGISTRY_REF")).isNull();
        }
    }
    EXPECT_TRUE(registeredPriceSeen);
    FibExecSQL(QStringLiteral("update db_vars set registrypricesalgorithm = :a, checkreestronlyforliveneed = :v"),
               {saved.value(0), saved.value(1)}, &db());
}
