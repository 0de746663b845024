// The server procedures of the rejected-series book on a real database.
#include "registers/tests/BadSeriesFixture.h"

namespace {

struct TFindCase
{
    const char* what;
    QVariant goods, producer, seria, name, barcode, gtin;
    int confirm;      // bs_repeal_need_confirm
    double percent;   // bs_find_percent
    const char* before; // a statement run first, or nullptr
    int type;
    qint64 series;
};

const QVariant N = QVariant::fromValue(nullptr);
QVariant S(const char* s) { return QString::fromUtf8(s); }

} // namespace

TEST_F(BadSeriesTest, FindInBadSeriesTypes)
{
    const TFindCase cases[] = {
        {"goods, producer and series", 11, 501, S("ab 1"), N, N, N, 0, 0, nullptr, 1, 101},
        {"goods and series, other producer", 11, 502, S("AB1"), N, N, N, 0, 0, nullptr, 2, 101},
        {"goods and series, no producer", 11, N, S("AB1"), N, N, N, 0, 0, nullptr, 2, 101},
        {"similar series with producer", 11, 501, S("YZ12"), N, N, N, 0, 0, nullptr, 3, 102},
        {"similar series without producer", 11, N, S("YZ12"), N, N, N, 0, 0, nullptr, 4, 102},
        {"all series of the goods and producer", 11, 501, S("QQ7"), N, N, N, 0, 0, nullptr, 5, 103},
        {"all series need the producer", 11, N, S("QQ7"), N, N, N, 0, 0, nullptr, 0, 0},
        {"first word of the goods name", 14, N, S("P5"), N, N, N, 0, 0, nullptr, 6, 106},
        {"first word of a name without goods", N, N, S("P-5"), S("Парацетамол таб."), N, N, 0, 0, nullptr, 6, 106},
        {"barcode and series", N, N, S("B7"), S("x"), S("4600001"), N, 0, 0, nullptr, 7, 104},
        {"barcode and all series", N, N, S("ZZ"), S("x"), S("4600002"), N, 0, 0, nullptr, 8, 105},
        {"GTIN less its first digit", N, N, S("B-7"), S("x"), N, S("04600001"), 0, 0, nullptr, 7, 104},
        {"whole GTIN is not a barcode", N, N, S("B-7"), S("x"), N, S("4600001"), 0, 0, nullptr, 0, 0},
        {"synonym group", 13, N, S("S9"), N, N, N, 0, 0, nullptr, 2, 107},
        {"no group: other goods of the series' goods name", 14, N, S("S9"), N, N, N, 0, 0, nullptr, 0, 0},
        {"latest letter wins", N, N, S("L1"), S("x"), S("4700000"), N, 0, 0, nullptr, 7, 109},
        {"repealed, no confirmation needed", N, N, S("R1"), S("x"), S("4800000"), N, 0, 0, nullptr, 0, 0},
        {"repealed, confirmation needed and not given", N, N, S("R1"), S("x"), S("4800000"), N, 1, 0, nullptr, 7, 110},
        {"repealed and confirmed", N, N, S("R1"), S("x"), S("4800000"), N, 1, 0,
         "insert into bad_series_repeal_check (id) values (110)", 0, 0},
        {"no goods nor name, even with a barcode", N, N, S("B-7"), N, S("4600001"), N, 0, 0, nullptr, 0, 0},
        {"percent 0: first word shortened", N, N, S("I1"), S("Ибупрофен капли"), N, N, 0, 0, nullptr, 6, 111},
        {"percent 60: two of three words", N, N, S("I1"), S("Ибупрофен Форте таблетки"), N, N, 0, 60, nullptr, 6, 111},
        {"percent 60: one word is too few", N, N, S("I1"), S("Ибупрофен капли"), N, N, 0, 60, nullptr, 0, 0},
        {"other series", 11, 501, S("NOPE"), N, N, N, 0, 0, "delete from bad_series where id = 103", 0, 0},
    };
    for (const TFindCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        exec("update db_vars set bs_repeal_need_confirm = ?, bs_find_percent = ?", {c.confirm, c.percent});
        if (c.before)
            exec(c.before);
        const QVariantList r = firstRow(QStringLiteral("select result_isbadseria, result_id_bad_series, result_typename, "
                                                       "result_name_letter, result_word_count "
                                                       "from find_in_bad_series(?, ?, ?, ?, ?, ?)"),
                                        {c.goods, c.producer, c.seria, c.name, c.barcode, c.gtin});
        ASSERT_EQ(r.size(), 5);
        EXPECT_EQ(r[0].toInt(), c.type);
        EXPECT_EQ(r[1].toLongLong(), c.series);
        EXPECT_EQ(r[4].toInt(), 0);
        if (c.type) {
            EXPECT_EQ(r[2].toString(), value("select result_name from get_typename_bs(?)", {c.type}).toString());
            EXPECT_FALSE(r[3].toString().isEmpty());
        } else {
            EXPECT_TRUE(r[2].isNull() || r[2].toString().isEmpty());
        }
    }
}

TEST_F(BadSeriesTest, TypeNames)
{
    EXPECT_EQ(value("select count(*) from get_typename_bs").toInt(), 8);
    EXPECT_EQ(value("select result_name from get_typename_bs(7)").toString(), QStringLiteral("Штрихкод и серия в браке"));
    for (int t : {9, -1})
        EXPECT_EQ(value("select result_type || ':' || result_name from get_typename_bs(?)", {t}).toString(), QStringLiteral("0:"));
}

TEST_F(BadSeriesTest, SaveCardsBs)
{
    exec("insert into cards (id, id_goods, seria) values (201, 11, 'AB1')");
    struct { const char* what; QVariant card, series, type, caption; int result; int rows; } cases[] = {
        {"new row, caption from the type", 201, 101, 1, N, 1, 1},
        {"same again", 201, 101, 1, S("Код товара, код производителя и серия в браке"), 0, 1},
        {"other type", 201, 101, 2, N, 2, 1},
        {"no series: deleted", 201, N, N, N, -1, 0},
        {"no series, nothing left", 201, N, N, N, 0, 0},
        {"no card", N, 101, 1, N, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(call("select result from save_cards_bs(?, ?, ?, ?)", {c.card, c.series, c.type, c.caption}).toInt(), c.result);
        EXPECT_EQ(value("select count(*) from cards_bs").toInt(), c.rows);
    }
    call("select result from save_cards_bs(201, 101, 2)");
    EXPECT_EQ(value("select bs_typename from cards_bs where id_cards = 201").toString(), QStringLiteral("Код товара и серия в браке"));
    // The card's result goes with the card.
    exec("delete from cards where id = 201");
    EXPECT_EQ(value("select count(*) from cards_bs").toInt(), 0);
}

TEST_F(BadSeriesTest, RegisterBadSeries)
{
    exec("insert into bad_series (id, id_bad_s_letters, name, form, name_producers, name_countries, seria) "
         "values (120, 1, 'Аспирин Кардио', 'таб', 'Альфа', 'Россия', 'K1')");
    struct { const char* what; int withProducers; int count; QList<QPair<int, int>> rows; } cases[] = {
        {"goods of the name and producer", 1, 1, {{11, 501}}},
        {"also goods without a producer, with the series' producers", 0, 2, {{11, 501}, {15, 501}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        exec("delete from bad_series_reg where id_bad_series = 120");
        exec("update db_vars set goods_with_producers = ?", {c.withProducers});
        EXPECT_EQ(call("select result_count from register_bad_series(120, 1)").toInt(), c.count);
        QList<QPair<int, int>> rows;
        TFbTransaction tr(&db());
        TFbTransactionScope scope(tr);
        TFbQuery q(&tr);
        q.setSQL(QStringLiteral("select id_goods, id_producers from bad_series_reg where id_bad_series = 120 order by 1, 2"));
        for (q.execute(); !q.eof(); q.next())
            rows << qMakePair(q.value(0).toInt(), q.value(1).toInt());
        EXPECT_EQ(rows, c.rows);
        // Idempotent with the check; without it every match is inserted again.
        EXPECT_EQ(call("select result_count from register_bad_series(120, 1)").toInt(), 0);
        EXPECT_EQ(call("select result_count from register_bad_series(120, 0)").toInt(), c.count);
    }
    EXPECT_EQ(call("select result_count from register_bad_series(-5)").toInt(), 0);
}

TEST_F(BadSeriesTest, NormalFormsKeptOnTheRow)
{
    EXPECT_EQ(value("select serianorm from bad_series where id = 103").toString(), QStringLiteral("ВСЕСЕРИИ"));
    EXPECT_EQ(value("select serianorm from bad_series where id = 105").toString(), QStringLiteral("-"));
    EXPECT_EQ(value("select serianorm from bad_series where id = 101").toString(), QStringLiteral("AB1"));
    exec("update bad_series set seria = 'cd-2' where id = 101");
    EXPECT_EQ(value("select serianorm from bad_series where id = 101").toString(), QStringLiteral("CD2"));
    EXPECT_FALSE(value("select dateinput from bad_series where id = 101").isNull());
    const qint64 a = call("execute procedure sp_gen_goods_synonims_id").toLongLong();
    EXPECT_LT(a, call("execute procedure sp_gen_goods_synonims_id").toLongLong());
}

// A registration's copy of its series' normal series follows the series: changed, moved to
// another series, deleted, or a series written after its registration.
TEST_F(BadSeriesTest, FindFollowsTheSeriesBehindARegistration)
{
    struct
    {
        const char* what;
        const char* change;
        QVariant goods, producer, seria;
        int type;
        qint64 series;
    } cases[] = {
        {"series changed", "update bad_series set seria = 'QQ-7' where id = 101", 11, 501, S("QQ7"), 1, 101},
        {"old series no longer matches", "update bad_series set seria = 'QQ-7' where id = 101", 11, 501, S("AB1"), 5, 103},
        {"registration moved", "update bad_series_reg set id_bad_series = 106 where id_bad_series = 101", 11, N, S("P5"), 2, 106},
        {"series deleted", "delete from bad_series where id = 101", 11, 501, S("AB1"), 5, 103},
        {"series written after its registration",
         "execute block as begin insert into bad_series_reg (id_bad_series, id_goods) values (130, 14); "
         "insert into bad_series (id, id_bad_s_letters, name, seria) values (130, 1, 'Нечто', 'N-1'); end",
         14, N, S("N1"), 2, 130},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        exec(c.change);
        const QVariantList r = firstRow(QStringLiteral("select result_isbadseria, result_id_bad_series "
                                                       "from find_in_bad_series(?, ?, ?)"),
                                        {c.goods, c.producer, c.seria});
        ASSERT_EQ(r.size(), 2);
        EXPECT_EQ(r[0].toInt(), c.type);
        EXPECT_EQ(r[1].toLongLong(), c.series);
    }
}
