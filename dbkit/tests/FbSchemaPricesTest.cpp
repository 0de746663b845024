// The server functions of prices against the program's own routines.
#include "core/ScopedValue.h"
#include "core/Variants.h"
#include "core/kmMath.h"
#include "core/kmRationalUnit.h"
#include "dbkit/kmFib.h"
#include "testkit/TempDatabase.h"

#include <cmath>
#include <gtest/gtest.h>

class SchemaPricesTest : public DatabaseTest
{
protected:
    double serverRound(TFbTransaction& tr, double value, int digit, const QVariant& mode)
    {
        return FIBQueryValue(QStringLiteral("select kmroundto(?, ?, ?) from rdb$database"), {value, digit, mode}, &tr)
            .toDouble();
    }
};

// KMROUNDTO gives what kmRoundTo gives, for ties, negatives, every mode and the default mode of
// DB_VARS.
TEST_F(SchemaPricesTest, RoundToAgreesWithTheProgram)
{
    const QList<double> values = {1.005,   -1.005, 2.5,     -2.5,      3.5,       -3.5,  0.5,     -0.5,   1.5,
                                  0.125,   -0.125, 1.115,   2.675,     -2.675,    33.335, 0.045,  1.0049999, 1.0050001,
                                  1234.5,  -1234.5, 125,    135,       -135,      10,     0,      99.995, 0.0000005,
                                  1.23456789, 4503599627370497.0, 1e300, -7.77777};
    const QList<int> digits = {-2, -1, 0, 1, 2, -4, -6};
    // One transaction for the whole test: the default mode it sets is rolled back at the end.
    TFbTransaction tr(&db());
    tr.setParams(true, false, false);
    tr.start();
    for (int mode : {rpDown, rpNearest, rpUp, rpTruncate}) {
        for (double v : values) {
            for (int d : digits) {
                EXPECT_EQ(kmRoundTo(v, d, mode), serverRound(tr, v, d, mode))
                    << "value " << v << " digit " << d << " mode " << mode;
            }
        }
    }
    // Mode 100 is the database's default mode.
    for (int mode : {rpDown, rpNearest, rpUp, rpTruncate}) {
        FibExecSQLTr(QStringLiteral("update db_vars set defaultroundparam = ?"), {mode}, &tr);
        const TScopedValue defaultMode(DefaultRoundMode, qint8(mode));
        for (double v : {1.005, -1.005, 2.5, -2.5, 0.125, -0.125}) {
            EXPECT_EQ(kmRoundTo(v, -2, rpDefault), serverRound(tr, v, -2, rpDefault)) << v << " default " << mode;
            EXPECT_EQ(kmRoundTo(v, -2, rpDefault), serverRound(tr, v, -2, VarNull())) << v << " null mode " << mode;
        }
        EXPECT_EQ(kmRoundTo(2.5, 0, rpDefault),
                  FIBQueryValue(QStringLiteral("select kmroundto(2.5) from rdb$database"), {}, &tr).toDouble());
    }
    tr.rollback();
    // A money value goes in as its decimal number: 1.005 of NUMERIC(18,4) is a tie.
    EXPECT_EQ(1.01, FIBQueryValue(QStringLiteral("select kmroundto(cast(1.005 as numeric(18,4)), -2, 1) from rdb$database"),
                                  {}, &db())
                        .toDouble());
    EXPECT_TRUE(VarIsNull(FIBQueryValue(QStringLiteral("select kmroundto(null, -2, 1) from rdb$database"), {}, &db())));
}

TEST_F(SchemaPricesTest, RationalAsANumber)
{
    struct Case { qint64 n; int d; QVariant digit; };
    const QList<Case> cases = {{1, 3, -6}, {2, 3, -6}, {-2, 3, -6}, {7, 0, -6}, {5, 2, VarNull()},
                               {1, 3, VarNull()}, {123456789, 1000, -2}, {0, 5, -6}};
    for (const Case& c : cases) {
        const double expected =
            VarIsNull(c.digit) ? RationalToFloat(TRational(c.n, c.d)) : RationalToFloat(TRational(c.n, c.d), c.digit.toInt());
        EXPECT_EQ(expected, FIBQueryValue(QStringLiteral("select get_rational_dbl(?, ?, ?) from rdb$database"),
                                          {c.n, c.d, c.digit}, &db())
                                .toDouble())
            << c.n << "/" << c.d;
    }
    EXPECT_TRUE(VarIsNull(FIBQueryValue(QStringLiteral("select get_rational_dbl(null, 1) from rdb$database"), {}, &db())));
    // A negative denominator counts as 1, as in the schema's other rational functions.
    EXPECT_EQ(7, FIBQueryValue(QStringLiteral("select get_rational_dbl(7, -2, -6) from rdb$database"), {}, &db()).toDouble());
}

// Every field of the record of a registered price, Null for those the register does not keep.
TEST_F(SchemaPricesTest, RegisteredPriceAnswersEveryField)
{
    TFbTransaction tr(&db());
    tr.setParams(true, false, false);
    tr.start();
    const qint64 id = FIBQueryValue(QStringLiteral("insert into registry_prices (price, name, barcode) values (10, 'N', '46') "
                                                   "returning id"),
                                    {}, &tr)
                          .toLongLong();
    TFbQuery q(&tr);
    // Looked up by barcode (algorithm 2).
    q.setSQL(QStringLiteral("update db_vars set registrypricesalgorithm = 2"));
    q.execute();
    q.setSQL(QStringLiteral("select * from get_registry_price(null, null, '46', null, null, null)"));
    q.execute();
    ASSERT_FALSE(q.eof());
    EXPECT_EQ(id, q.value(QStringLiteral("ID")).toLongLong());
    for (const char* name : {"NAME_OWNER", "NAME_OWNER_COUNTRY", "NAME_PACKER", "NAME_PACKER_COUNTRY",
                             "NAME_ISSUING_CONTROL", "NAME_ISSUING_CONTROL_COUNTRY", "PLACE_CAP", "ORDER_NUMBER",
                             "NAME_SOURCE", "INPUT_DATE", "ISPRIMARY_PACK", "ID_OSTEX"})
        EXPECT_TRUE(VarIsNull(q.value(QLatin1String(name)))) << name;
    q.close();
    tr.rollback();
}
