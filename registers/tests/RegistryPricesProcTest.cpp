// The register's procedures on a real database: GET_REGISTRY_PRICE by algorithm, date, GTIN and the
// vital flag; REGISTER_REGISTRY_PRICES through the name matching, idempotent; the default dates;
// the registration of many ids with a failing one.
#include "registers/RegistryPricesRegistration.h"
#include "registers/tests/RegistryPricesTestSupport.h"

#include "core/Variants.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"

namespace {

// Each test gets the same small register: one country, one producer, one drug and four price rows.
// r1 and r2 share a barcode and differ in start date, while r3 alone is linked to the drug and the
// producer. The prices differ from row to row, so the price a look-up returns tells which row it
// took and by which key.
class RegistryPricesProcTest : public RegistryPricesDbTest
{
protected:
    void SetUp() override
    {
        for (const char* table : {"registry_prices_reg", "registry_prices", "goods", "producers", "countries"})
            exec(QStringLiteral("delete from ") + QString::fromLatin1(table));
        de = insert(QStringLiteral("insert into countries (name) values ('Германия') returning id"));
        bayer = insert(QStringLiteral("insert into producers (name, id_countries) values ('Байер', ?) returning id"), {de});
        aspirin = insert(QStringLiteral("insert into goods (name, id_producers) values ('Аспирин таб. 500мг', ?) returning id"),
                         {bayer});
        r1 = row(QStringLiteral("4600000000011"), 100, QDate(2024, 1, 1));
        r2 = row(QStringLiteral("4600000000011"), 110, QDate(2024, 6, 1));
        r3 = row(QStringLiteral("4600000000028"), 200, QDate(2024, 1, 1));
        row(QStringLiteral("4600000000035"), 300, QDate(2030, 1, 1));
        exec(QStringLiteral("insert into registry_prices_reg (id_registry_prices, id_goods, id_producers) values (?, ?, ?)"),
             {r3, aspirin, bayer});
    }
    // Writes the start into reg_date as well, so the default dates play no part in the look-up
    // cases.
    qint64 row(const QString& barcode, int price, const QDate& start)
    {
        return insert(QStringLiteral("insert into registry_prices (name, form, name_producer, barcode, price, reg_date, "
                                     "date_start) values ('Аспирин', 'таб. 500мг', 'Байер', ?, ?, ?, ?) returning id"),
                      {barcode, price, start, start});
    }
    qint64 de = 0, bayer = 0, aspirin = 0, r1 = 0, r2 = 0, r3 = 0;
};

// One call of the procedure with the settings in force for it. A null text or an invalid date is
// passed as SQL NULL, which differs from a blank text.
struct TPriceCase
{
    const char* what;
    int algorithm;
    // A setting of the database, while isLiveneed is an argument of the call: 1 here with
    // isLiveneed 0 finds nothing, and 0 here lets both through.
    int onlyLiveneed;
    bool goods;       // the goods and producer ids of the fixture's link
    const char* barcode;
    const char* gtin;
    QDate date;
    int isLiveneed;
    int price;        // 0: nothing found
};

TEST_F(RegistryPricesProcTest, GetRegistryPriceByAlgorithmDateGtinAndVitalFlag)
{
    // Lies after the start of r1 and before that of r2, so their common barcode gives 100.
    const QDate mar(2024, 3, 1);
    // Cases that pass both keys show the order of the passes: with the link to r3 and the barcode
    // of r1, algorithm 3 gives 200 and algorithm 4 gives 100. The GTIN 04600000000011 loses its
    // leading 0 and so matches the 13-digit barcode of r1.
    const std::vector<TPriceCase> cases = {
        {"algorithm 0 looks nothing up", 0, 0, true, "4600000000011", nullptr, mar, 1, 0},
        {"1: links", 1, 0, true, nullptr, nullptr, mar, 1, 200},
        {"1: a barcode alone finds nothing", 1, 0, false, "4600000000011", nullptr, mar, 1, 0},
        {"2: barcode, the start in force", 2, 0, false, "4600000000011", nullptr, mar, 1, 100},
        {"2: the latest start first", 2, 0, false, "4600000000011", nullptr, QDate(2024, 7, 1), 1, 110},
        {"2: before any start", 2, 0, false, "4600000000011", nullptr, QDate(2023, 12, 31), 1, 0},
        {"2: a start in the future is never taken", 2, 0, false, "4600000000035", nullptr, QDate(2026, 1, 1), 1, 0},
        {"2: GTIN less its first digit", 2, 0, false, nullptr, "04600000000011", mar, 1, 100},
        {"2: a blank barcode gives way to the GTIN", 2, 0, false, "   ", "04600000000028", mar, 1, 200},
        {"2: links are not looked at", 2, 0, true, nullptr, nullptr, mar, 1, 0},
        {"3: links before the barcode", 3, 0, true, "4600000000011", nullptr, mar, 1, 200},
        {"3: no goods: the barcode in pass 2", 3, 0, false, "4600000000011", nullptr, mar, 1, 100},
        {"4: the barcode before the links", 4, 0, true, "4600000000011", nullptr, mar, 1, 100},
        {"4: unknown barcode: the links in pass 2", 4, 0, true, "4699999999999", nullptr, mar, 1, 200},
        {"vital only: not vital", 2, 1, false, "4600000000011", nullptr, mar, 0, 0},
        {"vital only: vital", 2, 1, false, "4600000000011", nullptr, mar, 1, 100},
        {"no date: today", 2, 0, false, "4600000000011", nullptr, QDate(), 0, 110},
        {"30.12.1899: today", 2, 0, false, "4600000000011", nullptr, QDate(1899, 12, 30), 0, 110},
    };
    for (const TPriceCase& c : cases) {
        // The procedure takes the algorithm from db_vars, not from its arguments, so both settings
        // are written for each case; otherwise those of the case before would still hold.
        exec(QStringLiteral("update db_vars set registrypricesalgorithm = ?, checkreestronlyforliveneed = ?"),
             {c.algorithm, c.onlyLiveneed});
        const auto text = [](const char* s) { return s ? QVariant(QString::fromLatin1(s)) : VarNull(); };
        const auto rows = select(QStringLiteral("select price, order_number, id, date_start from get_registry_price(?, ?, ?, ?, ?, ?)"),
                                 {c.goods ? QVariant(aspirin) : VarNull(), c.goods ? QVariant(bayer) : VarNull(),
                                  text(c.barcode), text(c.gtin), c.date.isValid() ? QVariant(QDateTime(c.date, QTime())) : VarNull(),
                                  c.isLiveneed});
        // One row comes back even when nothing is found, so a miss has to be told by its content.
        ASSERT_EQ(rows.size(), 1) << c.what;
        EXPECT_EQ(rows[0][0].toDouble(), c.price) << c.what;
        if (c.price == 0) {
            // Price 0 alone could also be a NULL read as a number; order number 0 and a NULL id
            // make the miss certain.
            EXPECT_EQ(rows[0][1].toString(), QStringLiteral("0")) << c.what;
            EXPECT_TRUE(VarIsNull(rows[0][2])) << c.what;
        } else if (c.date.isValid() && c.date.year() > 1900) {
            // An empty date and 30.12.1899 both stand for today, so the start found may well lie
            // after the date passed; those cases are left out here.
            EXPECT_LE(rows[0][3].toDate(), c.date) << c.what;
        }
    }
}

TEST_F(RegistryPricesProcTest, EmptyDatesTakeTodayAndTheRegistrationDate)
{
    const qint64 a = insert(QStringLiteral("insert into registry_prices (name, price) values ('X', 1) returning id"));
    // Only the registration date is given: the start follows it and not today, hence 2020-02-03 in
    // the second row.
    const qint64 b = insert(QStringLiteral("insert into registry_prices (name, price, reg_date) values ('Y', 1, date '2020-02-03') returning id"));
    const auto rows = select(QStringLiteral("select reg_date, date_start from registry_prices where id in (?, ?) order by id"), {a, b});
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0][0].toDate(), QDate::currentDate());
    EXPECT_EQ(rows[0][1].toDate(), QDate::currentDate());
    EXPECT_EQ(rows[1][1].toDate(), QDate(2020, 2, 3));
}

TEST_F(RegistryPricesProcTest, RegistrationByNameIsIdempotentAndReRegistrationReplaces)
{
    exec(QStringLiteral("delete from registry_prices_reg"));
    for (const int withProducers : {1, 0}) {
        // Without this the links of the first round would make the first call of the second round
        // add nothing.
        exec(QStringLiteral("delete from registry_prices_reg"));
        exec(QStringLiteral("update db_vars set goods_with_producers = ?"), {withProducers});
        const auto once = [&](int check) {
            return select(QStringLiteral("select result_count from register_registry_prices(?, ?)"), {r1, check})[0][0].toInt();
        };
        EXPECT_GE(once(1), 1) << withProducers;
        EXPECT_EQ(once(1), 0) << "a second plain registration adds nothing " << withProducers;
        const auto links = select(QStringLiteral("select id_goods, id_producers from registry_prices_reg where id_registry_prices = ?"), {r1});
        ASSERT_FALSE(links.isEmpty());
        EXPECT_EQ(links[0][0].toLongLong(), aspirin);
        EXPECT_EQ(links[0][1].toLongLong(), bayer);
    }

    // Through the routine: the first run adds, the second adds nothing, ReReg adds them again.
    exec(QStringLiteral("delete from registry_prices_reg"));
    exec(QStringLiteral("update db_vars set goods_with_producers = 1"));
    // Commits before it returns, so the next run finds the links of this one already stored.
    const auto run = [&](bool reReg) {
        TFbTransaction tr(&db());
        tr.setParams(true, false, false);
        tr.start();
        const qint64 n = ProducerReestr::RegisterRegistryPriceIds(tr, {r1, r2, r3}, reReg);
        tr.commit();
        return n;
    };
    const qint64 first = run(false);
    // The three rows carry the same name, form and producer, so each can match the drug and add at
    // least one link.
    EXPECT_GE(first, 3);
    EXPECT_EQ(run(false), 0);
    EXPECT_EQ(run(true), first);
    // Old links left beside the new ones would make the table hold twice the number.
    EXPECT_EQ(select(QStringLiteral("select count(*) from registry_prices_reg")).at(0).at(0).toLongLong(), first);
}

TEST_F(RegistryPricesProcTest, AFailingIdKeepsItsLinksAndTheEarlierIdsAreKept)
{
    exec(QStringLiteral("delete from registry_prices_reg"));
    exec(QStringLiteral("update db_vars set goods_with_producers = 1"));
    {
        TFbTransaction tr(&db());
        tr.setParams(true, false, false);
        tr.start();
        ProducerReestr::RegisterRegistryPriceIds(tr, {r1, r2}, false);
        tr.commit();
    }
    const qint64 before = select(QStringLiteral("select count(*) from registry_prices_reg where id_registry_prices = ?"), {r2})[0][0].toLongLong();
    // With no links beforehand the comparison at the end would pass even if nothing had been
    // restored.
    ASSERT_GT(before, 0);
    // r2's registration fails after its links were deleted: the deletion is undone.
    exec(QStringLiteral("create exception rp_test_fail 'registration failed'"));
    // Raises for r2 only, so r1 gets through first. The id is joined into the text because a
    // trigger definition takes no parameters.
    exec(QStringLiteral("create trigger rp_test_fail_t for registry_prices_reg before insert position 9 as begin "
                        "if (new.id_registry_prices = ") + QString::number(r2) + QStringLiteral(") then exception rp_test_fail; end"));
    TFbTransaction tr(&db());
    tr.setParams(true, false, false);
    tr.start();
    int steps = 0;
    // The third argument asks for links to be replaced, so the old ones of r2 are deleted before
    // the insert that fails. The callback counts the ids that got through.
    EXPECT_ANY_THROW(ProducerReestr::RegisterRegistryPriceIds(tr, {r1, r2, r3}, true, [&](int, qint64, qint64) {
        ++steps;
        return true;
    }));
    // The failure leaves the transaction open, and this commit is what keeps the new links of r1.
    tr.commit();
    // The trigger uses the exception, so it has to be dropped first.
    exec(QStringLiteral("drop trigger rp_test_fail_t"));
    exec(QStringLiteral("drop exception rp_test_fail"));
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(select(QStringLiteral("select count(*) from registry_prices_reg where id_registry_prices = ?"), {r2})[0][0].toLongLong(), before);
    EXPECT_GT(select(QStringLiteral("select count(*) from registry_prices_reg where id_registry_prices = ?"), {r1})[0][0].toLongLong(), 0);
}

} // namespace
