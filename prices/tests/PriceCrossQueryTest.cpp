/*
 * Checks the cross table that sets several price lists side by side, with a price and a percent
 * column per list. The fixture writes goods, producers and offers straight into the database, and
 * BuildPricesCrossQuery fills a client dataset from them. The helper run flattens that dataset
 * into text keyed by goods name, so a test can compare a row as one string. Other tests read the
 * dataset directly to check group columns and name filtering.
 */
#include "prices/tests/PriceTestSupport.h"

#include "dbkit/IDArrayUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "prices/PriceCrossQuery.h"

#include <QMap>

class PriceCrossQueryTest : public PriceTest
{
protected:
    void SetUp() override
    {
        PriceTest::SetUp();
        // References go first, then groups, then categories, because each table points to the
        // next. Leftover groups would disturb the expected group names.
        exec(QStringLiteral("delete from goods_groups_ref"));
        exec(QStringLiteral("delete from goods_groups"));
        exec(QStringLiteral("delete from goods_groups_cat"));
    }
    qint64 goods(const QString& name, const QString& code = QString())
    {
        return insert(QStringLiteral("insert into goods(name, code) values (:n, :c) returning id"),
                      {name, code.isEmpty() ? QVariant() : QVariant(code)})
            .toLongLong();
    }
    qint64 producer(const QString& name)
    {
        return insert(QStringLiteral("insert into producers(name) values (:n) returning id"), {name}).toLongLong();
    }
    // A price row matched to the goods (and producer).
    void offer(qint64 h, qint64 g, double price, qint64 prod = 0)
    {
        insert(QStringLiteral("insert into prices_rows(id_prices_headers, name_original, price, id_goods, id_producers) "
                              "values (:h, 'x', :p, :g, :pr) returning id"),
               {h, price, g, prod ? QVariant(prod) : QVariant()});
    }
    // NAME [/ producer] → "price1 percent1 | price2 percent2 ..." over the lists.
    QMap<QString, QString> run(const QList<qint64>& lists, bool detail = false, const QString& filter = QString(),
                               const TIDArray* groups = nullptr)
    {
        TClientDataSet cds;
        EXPECT_TRUE(BuildPricesCrossQuery(*dm, &cds, lists, groups, false, nullptr, detail, filter, 0));
        QMap<QString, QString> out;
        // A dataset that was not opened gives an empty map, which the test's comparison then
        // catches, instead of an error on reading fields.
        if (!cds.Active())
            return out;
        for (cds.First(); !cds.Eof(); cds.Next()) {
            // The map keeps one entry per key, so rows that differ just by producer need detail to
            // appear apart.
            QString key = cds.FieldByName(QStringLiteral("NAME"))->AsString();
            if (detail)
                key += u'/' + cds.FieldByName(QStringLiteral("NAME_PRODUCER"))->AsString();
            QStringList cells;
            for (const qint64 id : lists) {
                TField* p = cds.FieldByName(QStringLiteral("PRICE%1").arg(id));
                // A missing price becomes "-", which keeps it apart from a real price of 0, shown
                // as 0.00. The percent is printed in either case.
                cells << (p->IsNull() ? QStringLiteral("-") : QString::number(p->AsFloat(), 'f', 2)) + u' '
                             + QString::number(cds.FieldByName(QStringLiteral("PERCENT_PLUS%1").arg(id))->AsFloat(), 'f', 1);
            }
            out.insert(key, cells.join(QStringLiteral(" | ")));
        }
        return out;
    }
};

// The percents against the lowest non-zero price, prices of 0 ignored, one price list alone, and
// several producers in one list folded into one row or detailed by producer.
TEST_F(PriceCrossQueryTest, PercentsZeroPricesAndProducerDetail)
{
    // The three lists belong to one supplier; columns are named by list id, so they stay separate.
    const qint64 h1 = header(supplier), h2 = header(supplier), h3 = header(supplier);
    const qint64 a = goods(QStringLiteral("Анальгин")), b = goods(QStringLiteral("Бинт")), c = goods(QStringLiteral("Вата"));
    const qint64 p1 = producer(QStringLiteral("Завод-1")), p2 = producer(QStringLiteral("Завод-2"));
    offer(h1, a, 100, p1);
    offer(h2, a, 110, p1);
    offer(h3, a, 0, p1);
    offer(h1, b, 50, p1);
    offer(h1, c, 30, p1);
    offer(h1, c, 40, p2);
    offer(h2, c, 45, p2);

    const QMap<QString, QString> plain = run({h1, h2, h3});
    EXPECT_EQ(plain.size(), 3);
    // 110 against the lowest price, 100, gives 10.0. The 0 must not count as the lowest, since no
    // percent can be taken of it; it is shown with 0.0.
    EXPECT_EQ(plain.value(QStringLiteral("Анальгин")), QStringLiteral("100.00 0.0 | 110.00 10.0 | 0.00 0.0"));
    EXPECT_EQ(plain.value(QStringLiteral("Бинт")), QStringLiteral("50.00 0.0 | - 0.0 | - 0.0"));
    // Without detail one row with the list's first price: either producer's.
    EXPECT_TRUE(plain.value(QStringLiteral("Вата")).startsWith(QStringLiteral("30.00 0.0 | 45.00 50.0"))
                || plain.value(QStringLiteral("Вата")).startsWith(QStringLiteral("40.00 0.0 | 45.00 12.5")))
        << plain.value(QStringLiteral("Вата")).toStdString();

    const QMap<QString, QString> detailed = run({h1, h2}, true);
    EXPECT_EQ(detailed.size(), 4);
    EXPECT_EQ(detailed.value(QStringLiteral("Вата/Завод-1")), QStringLiteral("30.00 0.0 | - 0.0"));
    // With detail the comparison stays within a producer: 45 is set against that producer's 40,
    // giving 12.5, and not against the other's 30, which would give 50.0.
    EXPECT_EQ(detailed.value(QStringLiteral("Вата/Завод-2")), QStringLiteral("40.00 0.0 | 45.00 12.5"));
    EXPECT_EQ(detailed.value(QStringLiteral("Анальгин/Завод-1")), QStringLiteral("100.00 0.0 | 110.00 10.0"));
}

// A name filter holding a quote is bound, in the block and in its row count alike.
TEST_F(PriceCrossQueryTest, NameFilterWithAQuoteIsBound)
{
    const qint64 h = header(supplier);
    offer(h, goods(QStringLiteral("Крем O'Lady")), 10);
    offer(h, goods(QStringLiteral("Крем детский")), 20);
    // Both settings must give the same single row. That "o'la" finds "O'Lady" shows that the match
    // ignores case and may start inside the name.
    for (const bool showWait : {false, true}) {
        SCOPED_TRACE(showWait);
        TClientDataSet cds;
        ASSERT_TRUE(BuildPricesCrossQuery(*dm, &cds, {h}, nullptr, showWait, nullptr, false, QStringLiteral("o'la"), 0));
        ASSERT_TRUE(cds.Active());
        EXPECT_EQ(cds.RecordCount(), 1);
        EXPECT_EQ(cds.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Крем O'Lady"));
    }
    TPricesCrossOptions o;
    o.PriceListIDs = {h};
    o.FilterName = QStringLiteral("o'la");
    // The SQL text must carry the parameter name and not the typed words, whose quote would end a
    // literal early.
    EXPECT_FALSE(PricesCross::RecordCountSQL(o).contains(QStringLiteral("o'la")));
    EXPECT_TRUE(PricesCross::RecordCountSQL(o).contains(QStringLiteral(":FILTER_NAME")));
}

// The group columns, the group name of the longest code prefix (not carried over to a goods
// without one), the goods-group filter and the refusal without a price list.
TEST_F(PriceCrossQueryTest, GroupsFilterAndNoPriceList)
{
    const qint64 cat = insert(QStringLiteral("insert into goods_groups_cat(name) values ('Вид') returning id")).toLongLong();
    const qint64 pills =
        insert(QStringLiteral("insert into goods_groups(name, id_goods_groups_cat) values ('Таблетки', :c) returning id"), {cat})
            .toLongLong();
    insert(QStringLiteral("insert into goods_groups(name, code) values ('Лекарства', '01') returning id"));
    insert(QStringLiteral("insert into goods_groups(name, code) values ('Обезболивающие', '0101') returning id"));
    const qint64 h = header(supplier);
    // 010105 begins with both 01 and 0101, and the longer one must win; 99 begins with neither.
    const qint64 a = goods(QStringLiteral("Анальгин"), QStringLiteral("010105")),
                 b = goods(QStringLiteral("Бинт"), QStringLiteral("99"));
    offer(h, a, 10);
    offer(h, b, 20);
    insert(QStringLiteral("insert into goods_groups_ref(id_goods, id_goods_groups) values (:g, :gg) returning id"), {a, pills});

    TClientDataSet cds;
    ASSERT_TRUE(BuildPricesCrossQuery(*dm, &cds, {h}, nullptr, false, nullptr, false, QString(), 1));
    ASSERT_EQ(cds.RecordCount(), 2);
    // The checks go by position and count on name order. The goods with a group comes before the
    // one without, so a value carried over would show in the second row.
    cds.First();
    EXPECT_EQ(cds.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Анальгин"));
    EXPECT_EQ(cds.FieldByName(QStringLiteral("CODE_GROUP_NAME"))->AsString(), QStringLiteral("Обезболивающие"));
    // The column is named after the category's id and holds the id of the goods' group within it.
    EXPECT_EQ(cds.FieldByName(QStringLiteral("CODE_GROUP%1").arg(cat))->AsLargeInt(), pills);
    cds.Next();
    EXPECT_EQ(cds.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Бинт"));
    EXPECT_TRUE(cds.FieldByName(QStringLiteral("CODE_GROUP_NAME"))->IsNull());
    EXPECT_TRUE(cds.FieldByName(QStringLiteral("CODE_GROUP%1").arg(cat))->IsNull());

    TIDArray groups;
    // The entry asks for goods in the listed groups of this category; the second goods has no
    // reference to one and drops out.
    groups.Add(cat, QStringLiteral("GGCAT%1").arg(cat), {pills});
    EXPECT_EQ(run({h}, false, QString(), &groups).keys(), QStringList{QStringLiteral("Анальгин")});

    TClientDataSet none;
    // An empty choice of lists is answered with a message to the user.
    EXPECT_EQ(message([&] { BuildPricesCrossQuery(*dm, &none, {}, nullptr, false, nullptr, false, QString(), 0); }),
              QStringLiteral("Не выделено ни одного поставщика. Выберите поставщиков, которых Вы хотели бы сравнить."));
}
