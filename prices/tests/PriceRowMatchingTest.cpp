// The matching of price rows by the row trigger: goods by name and producer, by the name alone, by
// barcode, by the glossary and through the ordering system's catalogue, the producer on its own,
// and the normalised names the row keeps; rows of one transaction that name the same producer.
#include "prices/tests/PriceTestSupport.h"

#include "core/Variants.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "prices/PriceRowsRegistration.h"
#include "testkit/RefusingTrigger.h"

namespace {

struct TRowCase
{
    const char* name;
    const char* producer;
    const char* country;
    const char* barcode;
    qint64 goodsOx;
    // Expected: goods, producer and country by their keys in the fixture ("" none), the goods'
    // tag, and the three normalised names ("" null).
    const char* goods;
    const char* maker;
    const char* land;
    int goodsTag;
    const char* nameNorm;
    const char* producerNorm;
    const char* countryNorm;
};

class PriceRowMatchingTest : public PriceTest
{
protected:
    void SetUp() override
    {
        PriceTest::SetUp();
        for (const char* table : {"goods_ox_join", "goods_ox", "goods_glossary", "goods", "producers", "countries"})
            exec(QStringLiteral("delete from ") + QString::fromLatin1(table));
        keys[QStringLiteral("de")] = insert(QStringLiteral("insert into countries (name) values ('Германия') returning id"));
        keys[QStringLiteral("bayer")] = insert(
            QStringLiteral("insert into producers (name, id_countries) values ('Байер', ?) returning id"), {keys["de"]});
        keys[QStringLiteral("hinoin")] = insert(QStringLiteral("insert into producers (name) values ('Хиноин') returning id"));
        keys[QStringLiteral("aspirin")] =
            insert(QStringLiteral("insert into goods (name, id_producers, barcode) values ('Аспирин таб. 500мг', ?, '4600001') "
                                  "returning id"),
                   {keys["bayer"]});
        keys[QStringLiteral("water")] = insert(QStringLiteral("insert into goods (name) values ('Вода 0,5л') returning id"));
        keys[QStringLiteral("noshpa")] = insert(
            QStringLiteral("insert into goods (name, id_producers) values ('Но-шпа таб', ?) returning id"), {keys["hinoin"]});
        insert(QStringLiteral("insert into goods (name, isdisabled) values ('Анальгин', 1) returning id"));
        keys[QStringLiteral("citramon")] = insert(QStringLiteral("insert into goods (name) values ('Цитрамон П') returning id"));
        exec(QStringLiteral("execute procedure save_glossary_goods('Цитрамон-П таб.', 'Фармстандарт', null, ?)"),
             {keys["citramon"]});
        exec(QStringLiteral("insert into goods_ox (id, name) values (77, 'Но-шпа')"));
        exec(QStringLiteral("insert into goods_ox_join (id_goods, id_goods_ox) values (?, 77)"), {keys["noshpa"]});
    }

    // Inserts the rows in one transaction; per row: goods, producer, country, goods tag and the
    // three normalised names.
    QList<QVariantList> match(const std::vector<TRowCase>& cases)
    {
        const qint64 h = header(supplier);
        TFbTransaction tr(&db());
        tr.setParams(true, false, false);
        tr.start();
        TFbQuery q(&tr);
        q.setSQL(QStringLiteral("insert into prices_rows (id_prices_headers, name_original, name_producer_original, "
                                "name_country_original, barcode, id_goods_ox, price) values (?, ?, ?, ?, ?, ?, 1)"));
        const auto text = [](const char* s) { return s ? QVariant(QString::fromUtf8(s)) : VarNull(); };
        for (const TRowCase& c : cases) {
            q.setParam(0, h);
            q.setParam(1, text(c.name));
            q.setParam(2, text(c.producer));
            q.setParam(3, text(c.country));
            q.setParam(4, text(c.barcode));
            q.setParam(5, c.goodsOx ? QVariant(c.goodsOx) : VarNull());
            q.execute();
        }
        tr.commit();
        return SelectRows(db(), QStringLiteral("select id_goods, id_producers, id_countries, id_goods_ox_tag, name_norm, "
                                               "name_norm_producer, name_norm_country from prices_rows "
                                               "where id_prices_headers = %1 order by id")
                                    .arg(h));
    }

    void expectRows(const std::vector<TRowCase>& cases)
    {
        const QList<QVariantList> rows = match(cases);
        ASSERT_EQ(rows.size(), qsizetype(cases.size()));
        const auto key = [&](const char* k) { return *k ? keys.value(QString::fromLatin1(k)) : QVariant(); };
        const auto text = [](const char* s) { return QString::fromUtf8(s); };
        for (size_t i = 0; i < cases.size(); ++i) {
            const TRowCase& c = cases[i];
            const QVariantList& r = rows[qsizetype(i)];
            SCOPED_TRACE(std::to_string(i) + " " + (c.name ? c.name : "(null)"));
            EXPECT_EQ(r[0].toLongLong(), key(c.goods).toLongLong());
            EXPECT_EQ(r[1].toLongLong(), key(c.maker).toLongLong());
            EXPECT_EQ(r[2].toLongLong(), key(c.land).toLongLong());
            EXPECT_EQ(r[3].isNull() ? -1 : r[3].toInt(), c.goodsTag);
            EXPECT_EQ(r[4].toString(), text(c.nameNorm));
            EXPECT_EQ(r[5].toString(), text(c.producerNorm));
            EXPECT_EQ(r[6].toString(), text(c.countryNorm));
        }
    }

    QHash<QString, QVariant> keys;
};

TEST_F(PriceRowMatchingTest, EachWayOfMatchingARow)
{
    expectRows({
        // name and producer of the book, of the country given
        {"Аспирин, таб. 500мг", "ЗАО Байер", "германия", nullptr, 0, "aspirin", "bayer", "de", 0, "АСПИРИН ТАБ 500МГ", "БАЙЕР", "ГЕРМАНИЯ"},
        // the same producer again in the same transaction, spelt otherwise
        {"Аспирин таб 500мг", "Байер ", "Германия", nullptr, 0, "aspirin", "bayer", "de", 0, "АСПИРИН ТАБ 500МГ", "БАЙЕР", "ГЕРМАНИЯ"},
        // another producer's goods: only the producer is found, not under another country
        {"Аспирин таб 500мг", "Хиноин", nullptr, nullptr, 0, "", "hinoin", "", -1, "АСПИРИН ТАБ 500МГ", "ХИНОИН", ""},
        {"Аспирин таб 500мг", "Хиноин", "германия", nullptr, 0, "", "", "", -1, "АСПИРИН ТАБ 500МГ", "ХИНОИН", "ГЕРМАНИЯ"},
        // goods without a producer, by the name alone
        {"Вода 0.5л", "Завод", nullptr, nullptr, 0, "water", "", "", 0, "ВОДА 0 5Л", "ЗАВОД", ""},
        // the barcode before the name
        {"Неизвестное", nullptr, nullptr, " 4600001 ", 0, "aspirin", "bayer", "de", 0, "АСПИРИН ТАБ 500МГ", "БАЙЕР", "ГЕРМАНИЯ"},
        // never a disabled goods
        {"Анальгин", nullptr, nullptr, nullptr, 0, "", "", "", -1, "АНАЛЬГИН", "", ""},
        // the glossary's pair of name and producer
        {"цитрамон п таб", "Фармстандарт", nullptr, nullptr, 0, "citramon", "", "", 0, "ЦИТРАМОН П", "ФАРМСТАНДАРТ", ""},
        // the ordering system's catalogue
        {"Дротаверин", nullptr, nullptr, nullptr, 77, "noshpa", "hinoin", "", 1, "НО ШПА ТАБ", "ХИНОИН", ""},
        // names of signs only
        {"***", "ООО", "--", nullptr, 0, "", "", "", -1, "-", "-", "-"},
    });
}

TEST_F(PriceRowMatchingTest, GoodsWithProducersMatchesNameAndProducerOnly)
{
    exec(QStringLiteral("update db_vars set goods_with_producers = 1"));
    expectRows({
        {"Аспирин таб 500мг", "Байер", nullptr, nullptr, 0, "aspirin", "bayer", "de", 0, "АСПИРИН ТАБ 500МГ", "БАЙЕР", "ГЕРМАНИЯ"},
        {"Аспирин таб 500мг", "Хиноин", nullptr, nullptr, 0, "", "", "", -1, "АСПИРИН ТАБ 500МГ", "ХИНОИН", ""},
        {"Вода 0.5л", "Завод", nullptr, nullptr, 0, "", "", "", -1, "ВОДА 0 5Л", "ЗАВОД", ""},
    });
    exec(QStringLiteral("update db_vars set goods_with_producers = 0"));
}

// The producer found for a name is kept for the transaction; a new producer or glossary entry of
// the same transaction is found by the next row.
TEST_F(PriceRowMatchingTest, ProducerAddedInTheTransactionIsFoundByTheNextRow)
{
    const qint64 h = header(supplier);
    TFbTransaction tr(&db());
    tr.setParams(true, false, false);
    tr.start();
    TFbQuery q(&tr);
    const auto row = [&](const QString& producer) {
        q.setSQL(QStringLiteral("insert into prices_rows (id_prices_headers, name_original, name_producer_original, price) "
                                "values (?, 'Нечто', ?, 1) returning id_producers"));
        q.setParam(0, h);
        q.setParam(1, producer);
        q.execute();
        return q.value(0).toLongLong();
    };
    const auto exec = [&](const QString& sql, const QVariantList& values = {}) {
        q.setSQL(sql);
        for (int i = 0; i < values.size(); ++i)
            q.setParam(i, values[i]);
        q.execute();
        return q.eof() ? QVariant() : q.value(0);
    };
    EXPECT_EQ(0, row(QStringLiteral("Тева")));
    EXPECT_EQ(0, row(QStringLiteral("Тева")));
    const qint64 teva = exec(QStringLiteral("insert into producers (name) values ('Тева') returning id")).toLongLong();
    EXPECT_EQ(teva, row(QStringLiteral("Тева")));
    EXPECT_EQ(0, row(QStringLiteral("Плива")));
    exec(QStringLiteral("execute procedure save_glossary_producers('Плива', null, ?)"), {teva});
    EXPECT_EQ(teva, row(QStringLiteral("Плива")));
    exec(QStringLiteral("update producers set isdisabled = 1 where id = ?"), {teva});
    EXPECT_EQ(0, row(QStringLiteral("Тева")));
    tr.rollback();
}

} // namespace

// "Удалить связку с кодом и перерегистрировать": the tie to the foreign code and the row's goods go
// together, or, when the row is refused, neither.
TEST_F(PriceRowMatchingTest, UnlinkingARowTakesItsForeignCodeTieAlongOrNothing)
{
    match({{"Но-шпа", nullptr, nullptr, nullptr, 77, "noshpa", "", "", 1, "", "", ""}});
    const qint64 row = value(QStringLiteral("select max(id) from prices_rows")).toLongLong();
    const qint64 noshpa = keys["noshpa"].toLongLong();
    const QStringList tables{QStringLiteral("GOODS_OX_JOIN"), QStringLiteral("PRICES_ROWS")};
    const QStringList before = TablesSnapshot(db(), tables);
    {
        const TRefusingTrigger refuse(db(), QStringLiteral("prices_rows"), QStringLiteral("update"));
        EXPECT_THROW(UnlinkPriceRowGoods(&db(), row, noshpa, 77), Exception);
    }
    EXPECT_EQ(before, TablesSnapshot(db(), tables));
    UnlinkPriceRowGoods(&db(), row, noshpa, 77);
    EXPECT_EQ(0, value(QStringLiteral("select count(*) from goods_ox_join")).toInt());
    EXPECT_TRUE(value(QStringLiteral("select id_goods_ox from prices_rows where id = ?"), {row}).isNull());
}
