#include "core/Currency.h"
#include "core/Variants.h"
#include "testkit/Printers.h"

#include <gtest/gtest.h>
#include <stdexcept>

TEST(Currency, ArithmeticRoundsTiesToEvenAndNeverWraps)
{
    EXPECT_EQ(Currency::fromDouble(1.23456).raw(), 12346);
    EXPECT_EQ(Currency::fromDouble(0.00005).raw(), 0);      // 0.5 ten-thousandth -> even 0
    EXPECT_EQ((Currency::fromRaw(15000) * Currency::fromRaw(1)).raw(), 2); // 1.5 * 0.0001 = 0.00015 -> 0.0002
    EXPECT_EQ((Currency::fromInt(10) / Currency::fromInt(3)).raw(), 33333);
    EXPECT_EQ(Currency::fromRaw(-12345).toString(), QStringLiteral("-1.2345"));
    EXPECT_EQ(Currency::fromInt(1234).toString(), QStringLiteral("1234"));
    EXPECT_THROW(Currency::maxValue() + Currency::fromRaw(1), std::overflow_error);
    EXPECT_THROW(-Currency::minValue(), std::overflow_error);
    EXPECT_THROW(Currency::fromInt(1) / Currency(), std::domain_error);
}

TEST(Variants, EmptyAndNullStayApart)
{
    EXPECT_TRUE(VarIsEmpty(VarEmpty()));
    EXPECT_FALSE(VarIsNull(VarEmpty()));
    EXPECT_TRUE(VarIsNull(VarNull()));
    EXPECT_FALSE(VarIsEmpty(VarNull()));
    EXPECT_FALSE(VarIsClear(QVariant(0)));
    EXPECT_DOUBLE_EQ(QVariant::fromValue(Currency::fromRaw(25000)).toDouble(), 2.5);
}

TEST(Currency, ComparesWithWholeUnits)
{
    EXPECT_TRUE(Currency::fromRaw(499999) < 50);
    EXPECT_FALSE(Currency::fromRaw(500000) < 50);
    EXPECT_TRUE(Currency::fromRaw(500000) == 50);
    EXPECT_TRUE(Currency::fromInt(-3) == -3);
    EXPECT_TRUE(Currency::fromRaw(-1) < 0);
    EXPECT_TRUE(Currency::maxValue() < INT64_MAX);       // no wrap of units * 10000
    EXPECT_TRUE(Currency::minValue() > INT64_MIN);
    EXPECT_TRUE(Currency::maxValue() > 922337203685477);
    EXPECT_EQ(Currency::fromRaw(-12345).truncated(), -1);
    EXPECT_EQ(Currency::maxValue().truncated(), 922337203685477);
}

TEST(Currency, DividesByWholeNumbersTiesToEven)
{
    EXPECT_EQ(Currency::fromInt(100) / 3, Currency::fromRaw(333333));
    EXPECT_EQ(Currency::fromRaw(5) / 2, Currency::fromRaw(2));
    EXPECT_EQ(Currency::fromRaw(7) / 2, Currency::fromRaw(4));
    EXPECT_EQ(Currency::fromRaw(-7) / 2, Currency::fromRaw(-4));
    EXPECT_EQ(Currency::fromRaw(7) / -2, Currency::fromRaw(-4));
    EXPECT_EQ(3 * Currency::fromRaw(333333), Currency::fromRaw(999999));
    EXPECT_THROW(Currency::minValue() / -1, std::overflow_error);
    EXPECT_THROW(Currency::fromInt(1) / 0, std::domain_error);
}

TEST(Currency, RoundsToStepsByEveryMode)
{
    using R = Currency::Rounding;
    struct Case { qint64 raw; qint64 step; R mode; qint64 expected; };
    const Case cases[] = {
        // 2.5 and 3.5 kopecks to whole kopecks, both signs.
        {250, 100, R::TiesToEven, 200},        {350, 100, R::TiesToEven, 400},
        {-250, 100, R::TiesToEven, -200},      {-350, 100, R::TiesToEven, -400},
        {250, 100, R::TiesTowardZero, 200},    {-250, 100, R::TiesTowardZero, -200},
        {251, 100, R::TiesTowardZero, 300},    {250, 100, R::TiesAwayFromZero, 300},
        {-250, 100, R::TiesAwayFromZero, -300}, {249, 100, R::TiesAwayFromZero, 200},
        {299, 100, R::TowardZero, 200},        {-299, 100, R::TowardZero, -200},
        {201, 100, R::AwayFromZero, 300},      {-201, 100, R::AwayFromZero, -300},
        {200, 100, R::AwayFromZero, 200},      {123700, 500, R::TowardZero, 123500},
        // The 64-bit bounds.
        {INT64_MAX, 10000, R::TowardZero, 9223372036854770000},
        {INT64_MIN, 10000, R::TowardZero, -9223372036854770000},
        {INT64_MAX, 1, R::AwayFromZero, INT64_MAX},
        {INT64_MIN, 1, R::TiesToEven, INT64_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Currency::fromRaw(c.raw).roundedTo(c.step, c.mode), Currency::fromRaw(c.expected))
            << c.raw << " step " << c.step << " mode " << int(c.mode);

    EXPECT_THROW(Currency::maxValue().roundedTo(10000, R::AwayFromZero), std::overflow_error);
    EXPECT_THROW(Currency::minValue().roundedTo(10000, R::TiesToEven), std::overflow_error);
    EXPECT_THROW(Currency::fromInt(1).roundedTo(0, R::TiesToEven), std::domain_error);

    EXPECT_EQ(Currency::fromRaw(12345).roundedToDigit(-2, R::TiesToEven), Currency::fromRaw(12300));
    EXPECT_EQ(Currency::fromRaw(12345).roundedToDigit(1, R::AwayFromZero), Currency::fromInt(10));
    EXPECT_EQ(Currency::fromRaw(12345).roundedToDigit(-6, R::AwayFromZero), Currency::fromRaw(12345));
    EXPECT_EQ(Currency::maxValue().roundedToDigit(16, R::TiesAwayFromZero), Currency());
    EXPECT_THROW(Currency::maxValue().roundedToDigit(15, R::TiesAwayFromZero), std::overflow_error);
    EXPECT_EQ(Currency::minValue().roundedToDigit(99, R::TiesAwayFromZero), Currency());
}
