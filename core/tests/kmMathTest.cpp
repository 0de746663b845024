#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "core/kmMath.h"
#include "testkit/Printers.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace {

Currency rub(double v) { return Currency::fromDouble(v); }

} // namespace

TEST(kmMath, RoundToByModeTiesAndSigns)
{
    struct Case { double value; int digit; int mode; double expected; };
    const Case cases[] = {
        {2.5, 0, rpNearest, 2},     {3.5, 0, rpNearest, 4},    {-2.5, 0, rpNearest, -2},
        {-3.5, 0, rpNearest, -4},   {2.7, 0, rpNearest, 3},    {2.5, 0, rpDown, 2},
        {-2.5, 0, rpDown, -2},      {2.6, 0, rpDown, 3},       {2.5, 0, rpUp, 3},
        {-2.5, 0, rpUp, -3},        {2.4, 0, rpUp, 2},         {-2.7, 0, rpTruncate, -2},
        {2.9999, 0, rpTruncate, 2}, {-0.2, 0, rpNearest, 0},   {7, 0, 55, 7},
        // The decimal the double stands for: 1.005 and 2.675 lie just below the tie.
        {1.005, -2, rpUp, 1.01},    {2.675, -2, rpUp, 2.68},   {1.005, -2, rpDown, 1.0},
        {1.005, -2, rpNearest, 1.0}, {1.015, -2, rpNearest, 1.02},
        {0.29, -2, rpTruncate, 0.29}, {-0.29, -2, rpTruncate, -0.29},
        {0.1 + 0.2, -2, rpTruncate, 0.3},
        // Tens and above.
        {1234, 2, rpNearest, 1200}, {1250, 2, rpNearest, 1200}, {1350, 2, rpNearest, 1400},
        {1250, 2, rpUp, 1300},      {-1250, 2, rpDown, -1200}, {1299, 2, rpTruncate, 1200},
        {4e-320, 400, rpNearest, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kmRoundTo(c.value, c.digit, c.mode), c.expected)
            << c.value << " digit " << c.digit << " mode " << c.mode;
}

TEST(kmMath, RoundToLeavesLargeWholeNumbersAlone)
{
    // At the 64-bit bounds the relative tolerance is thousands of units wide; a whole number must
    // still come back as it is in every mode.
    const double bounds[] = {9223372036854775807.0, -9223372036854775807.0 - 1, 9007199254740992.0,
                             4503599627370497.0, 1e300};
    for (double v : bounds)
        for (int mode : {rpDown, rpNearest, rpUp, rpTruncate})
            for (int digit : {0, -2})
                EXPECT_EQ(kmRoundTo(v, digit, mode), v) << v << " mode " << mode;

    // The largest money value in roubles: the kopecks must not lift the whole part.
    const double maxMoney = Currency::maxValue().toDouble();
    EXPECT_EQ(kmRoundTo(maxMoney, 0, rpTruncate), 922337203685477.0);
    EXPECT_EQ(kmRoundTo(maxMoney, 0, rpNearest), 922337203685478.0);
    EXPECT_EQ(kmRoundTo(-maxMoney, 0, rpTruncate), -922337203685477.0);
    // Half a unit above 10^15 is still a tie.
    EXPECT_EQ(kmRoundTo(1e15 + 0.5, 0, rpTruncate), 1e15);
    EXPECT_EQ(kmRoundTo(1e15 + 0.5, 0, rpNearest), 1e15);
    EXPECT_EQ(kmRoundTo(1e15 + 0.5, 0, rpUp), 1e15 + 1);
    EXPECT_EQ(kmRoundTo(1e15 + 0.5, 0, rpDown), 1e15);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(std::isnan(kmRoundTo(nan, -2, rpUp)));
    EXPECT_EQ(kmRoundTo(inf, -2, rpUp), inf);
    EXPECT_EQ(kmRoundTo(-inf, 2, rpTruncate), -inf);
}

TEST(kmMath, RoundToExtendedAndRoundToInt)
{
    EXPECT_EQ(RoundToExtended(1.005L, -2, rpUp), 1.01L);
    EXPECT_EQ(RoundToExtended(2.5L, 0, rpNearest), 2.0L);
    EXPECT_EQ(RoundToExtended(-2.5L, 0, rpUp), -3.0L);
    EXPECT_EQ(RoundToExtended(9223372036854775807.0L, 0, rpTruncate), 9223372036854775807.0L);
    EXPECT_EQ(RoundToExtended(-9223372036854775808.0L, 0, rpUp), -9223372036854775808.0L);

    EXPECT_EQ(RoundToInt(2.5, rpNearest), 2);
    EXPECT_EQ(RoundToInt(-2.5, rpUp), -3);
    EXPECT_EQ(RoundToInt(2147483647.4, rpNearest), 2147483647);
    EXPECT_EQ(RoundToInt(-2147483648.4, rpNearest), -2147483647 - 1);
    EXPECT_THROW(RoundToInt(2147483647.5, rpNearest), ERangeError);
    EXPECT_THROW(RoundToInt(-2147483649.0, rpTruncate), ERangeError);
    EXPECT_THROW(RoundToInt(std::numeric_limits<double>::quiet_NaN(), rpNearest), ERangeError);
}

// The checked conversion: a half away from zero; NaN, infinities and values past the type's range
// give nothing (the bounds are exact: 2^31 and 2^63 are the first values out).
TEST(kmMath, CheckedRoundAndBoundedRound)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(CheckedRound<int>(2.5), 3);
    EXPECT_EQ(CheckedRound<int>(-2.5), -3);
    EXPECT_EQ(CheckedRound<int>(2147483647.4), 2147483647);
    EXPECT_EQ(CheckedRound<int>(-2147483648.4), INT_MIN);
    for (const double v : {2147483647.5, -2147483648.5, 1e300, nan, inf, -inf})
        EXPECT_FALSE(CheckedRound<int>(v).has_value()) << v;
    EXPECT_EQ(CheckedRound<qint64>(-9223372036854775808.0), INT64_MIN);
    EXPECT_EQ(CheckedRound<qint64>(9223372036854774784.0), 9223372036854774784LL);
    for (const double v : {9223372036854775808.0, 1e23, -1e23, nan})
        EXPECT_FALSE(CheckedRound<qint64>(v).has_value()) << v;
    EXPECT_EQ(CheckedRound<quint8>(255.4), 255);
    EXPECT_FALSE(CheckedRound<quint8>(255.5).has_value());
    EXPECT_FALSE(CheckedRound<quint8>(-0.6).has_value());

    EXPECT_EQ(BoundedRound(1e300, 1, 20, 1), 20);
    EXPECT_EQ(BoundedRound(-inf, 1, 20, 1), 1);
    EXPECT_EQ(BoundedRound(nan, 1, 20, 7), 7);
    EXPECT_EQ(BoundedRound(3.5, 1, 20, 1), 4);
}

TEST(kmMath, DefaultModeFollowsTheProcessSetting)
{
    const TScopedValue roundMode(DefaultRoundMode);
    DefaultRoundMode = rpUp;
    EXPECT_EQ(kmRoundTo(0.125, -2), 0.13);
    EXPECT_EQ(kmRoundTo(rub(0.125), -2), rub(0.13));
    DefaultRoundMode = rpNearest;
    EXPECT_EQ(kmRoundTo(0.125, -2), 0.12);
    EXPECT_EQ(kmRoundTo(rub(0.125), -2), rub(0.12));
    DefaultRoundMode = rpTruncate;
    EXPECT_EQ(GetMarkupPercent(3, 4, -2), 33.33);
}

TEST(kmMath, RoundsMoneyExactlyByMode)
{
    struct Case { double value; int digit; int mode; double expected; };
    const Case cases[] = {
        {1.005, -2, rpUp, 1.01},   {1.005, -2, rpDown, 1.00},     {1.005, -2, rpNearest, 1.00},
        {1.015, -2, rpNearest, 1.02}, {-2.5, 0, rpUp, -3},        {-2.5, 0, rpNearest, -2},
        {-2.7, 0, rpTruncate, -2},  {1250, 2, rpNearest, 1200},   {0.0001, -5, rpUp, 0.0001},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kmRoundTo(rub(c.value), c.digit, c.mode), rub(c.expected))
            << c.value << " digit " << c.digit << " mode " << c.mode;
    EXPECT_EQ(kmRoundTo(Currency::maxValue(), 20, rpUp), Currency());
    EXPECT_THROW(kmRoundTo(Currency::maxValue(), 0, rpUp), std::overflow_error);
}

TEST(kmMath, GetRoundingMoneyRules)
{
    struct Case { double price; int rule; bool up; int divNum; double expected; };
    const Case cases[] = {
        {12.37, 0, false, 0, 12.37},  {12.37, 1, false, 0, 12.35}, {12.37, 1, true, 0, 12.40},
        {12.35, 1, true, 0, 12.35},   {12.37, 2, false, 0, 12.30}, {12.37, 3, true, 0, 12.50},
        {12.37, 4, true, 0, 13},      {12.01, 5, true, 0, 15},     {19.99, 6, false, 0, 10},
        {149.99, 7, false, 0, 100},   {149.99, 8, false, 0, 100},  {149.99, 8, true, 0, 200},
        {-12.37, 1, false, 0, -12.35}, {-12.37, 1, true, 0, -12.40},
        // Rules that pick a step by the price: the bounds belong to the upper band.
        {49.99, 9, false, 0, 49.90},  {50.00, 9, false, 0, 50.00}, {50.40, 9, false, 0, 50.00},
        {99.99, 9, false, 0, 99.50},  {100.99, 9, false, 0, 100},  {-60, 9, false, 0, -60},
        {9.99, 10, false, 0, 9.95},   {10.09, 10, false, 0, 10.00}, {99.99, 10, false, 0, 99.50},
        {9.99, 11, false, 0, 9.90},   {29.99, 11, false, 0, 29.50}, {30.99, 11, false, 0, 30},
        {49.99, 12, false, 0, 49.50}, {99.99, 12, true, 0, 100},
        {49.99, 13, false, 0, 49.90}, {499.99, 13, false, 0, 499.50}, {500.99, 13, false, 0, 500},
        // The rule acts on one of DivNum parts: 100 / 3 = 33.3333 goes up to 34.
        {100.00, 4, true, 3, 102.00}, {100.00, 4, false, 3, 99.00}, {100.00, 9, false, 2, 100.00},
        {100.00, 0, false, 3, 100.00}, {100.00, 4, true, 1, 100.00}, {12.37, 14, true, 3, 12.37},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetRoundingMoney(rub(c.price), c.rule, c.up, false, c.divNum), rub(c.expected))
            << c.price << " rule " << c.rule << (c.up ? " up" : "") << " div " << c.divNum;

    // The 64-bit bounds of money.
    EXPECT_EQ(GetRoundingMoney(Currency::maxValue(), 8), Currency::fromRaw(9223372036854000000));
    EXPECT_EQ(GetRoundingMoney(Currency::minValue(), 1), Currency::fromRaw(-9223372036854775500));
    EXPECT_EQ(GetRoundingMoney(Currency::maxValue(), 4, false, false, 2),
              Currency::fromRaw(9223372036854760000));
    EXPECT_THROW(GetRoundingMoney(Currency::maxValue(), 8, true), std::overflow_error);
    EXPECT_THROW(GetRoundingMoney(Currency::minValue(), 4, true), std::overflow_error);
}

TEST(kmMath, RoundingMoneyCaptionsInRuleOrder)
{
    QStringList items{QStringLiteral("уже было")};
    GetRoundingMoneyVariants(items);
    ASSERT_EQ(items.size(), 15);
    EXPECT_EQ(items.at(1), QStringLiteral("Без округления"));
    EXPECT_EQ(items.at(2), QStringLiteral("5к"));
    EXPECT_EQ(items.at(9), QStringLiteral("100 руб."));
    EXPECT_EQ(items.at(11), QStringLiteral("<10р-5к,<50р-10к,<100р-50к,ин.-1р"));
    EXPECT_EQ(items.at(14), QStringLiteral("<50р-10к, <500р-50к, иначе-1р"));
}

TEST(kmMath, MarkupPercent)
{
    EXPECT_EQ(GetMarkupPercent(80, 100, -2), 25);
    EXPECT_EQ(GetMarkupPercent(0, 100, -2), 100);
    EXPECT_EQ(GetMarkupPercent(100, 80, -2), -20);
    EXPECT_EQ(GetMarkupPercent(3, 4, -2), 33.33);
    EXPECT_DOUBLE_EQ(GetMarkupPercent(3, 4, INT_MAX), 100.0 / 3);
}

TEST(kmMath, CoalesceAndArrays)
{
    EXPECT_EQ(CoalesceInt(0, 5), 5);
    EXPECT_EQ(CoalesceInt(2, 5), 2);
    EXPECT_EQ(Coalesce_Integer({0, 0, -3, 4}), -3);
    EXPECT_EQ(Coalesce_Integer({}), 0);
    EXPECT_EQ(Coalesce_Int64({0, INT64_MIN}), INT64_MIN);
    EXPECT_EQ(CoalesceInt64({0, 0}), 0);
    EXPECT_EQ(Coalesce_Float({0.0L, -0.5L, 2.0L}), -0.5L);
    EXPECT_EQ(FirstNonZeroFloat({0.0, 0.0, 1e-300}), 1e-300);

    EXPECT_EQ(MinMoreThan({5, 1, 3}, 2), 3);
    EXPECT_EQ(FirstMoreThan({5, 1, 3}, 2), 5);
    EXPECT_EQ(MinMoreThan({5, 1, 3}, 9), 9);
    EXPECT_EQ(FirstMoreThan({5, 1, 3}, 9), 9);
    EXPECT_EQ(MinMoreThan({}, -1), -1);
    EXPECT_EQ(MaxFloat(45000.5, 45000.25), 45000.5);

    EXPECT_EQ(MinInt64Value({3, INT64_MIN, 7}), INT64_MIN);
    EXPECT_EQ(MaxInt64Value({3, INT64_MAX, 7}), INT64_MAX);
    EXPECT_THROW(MinInt64Value({}), ERangeError);
    EXPECT_THROW(MaxInt64Value({}), ERangeError);

    const QList<qint64> ids{10, 20, 10};
    EXPECT_EQ(IndexOfInt64(ids, 10), 0);
    EXPECT_EQ(Int64IndexInArray(ids, 20), 1);
    EXPECT_EQ(IndexOfInt64(ids, 30), -1);
    EXPECT_TRUE(Int64InArray(ids, 20));
    EXPECT_FALSE(Int64InArray({}, 0));
    EXPECT_TRUE(Int64Between(5, 5, 5));
    EXPECT_FALSE(Int64Between(4, 5, 6));
    EXPECT_TRUE(Int64Between(INT64_MAX, 0, INT64_MAX));
}

TEST(kmMath, Base36AndPowersOfTen)
{
    EXPECT_EQ(Base36ToInt64(QStringLiteral("z")), 35);
    EXPECT_EQ(Base36ToInt64(QStringLiteral("10")), 36);
    EXPECT_EQ(Base36ToInt64(QStringLiteral("zZ")), 1295);
    EXPECT_EQ(Base36ToInt64(QString()), 0);
    EXPECT_EQ(Base36ToInt64(QStringLiteral("-")), -1);   // outside the alphabet: -36^k
    EXPECT_EQ(Base36ToInt64(QStringLiteral("1-")), 35);
    EXPECT_EQ(Base36ToInt64(QStringLiteral("ZZZZZZZZZZZZ")), 4738381338321616895); // 36^12 - 1
    EXPECT_THROW(Base36ToInt64(QStringLiteral("1000000000000")), EIntOverflow);
    EXPECT_THROW(Base36ToInt64(QStringLiteral("0000000000000")), EIntOverflow);

    EXPECT_FALSE(IsPowerOfTen(true, 0));
    EXPECT_FALSE(IsPowerOfTen(true, -10));
    EXPECT_TRUE(IsPowerOfTen(true, 1));
    EXPECT_FALSE(IsPowerOfTen(false, 1));
    EXPECT_TRUE(IsPowerOfTen(false, 10));
    EXPECT_TRUE(IsPowerOfTen(false, 1000000000000000000));
    EXPECT_FALSE(IsPowerOfTen(false, 20));
    EXPECT_FALSE(IsPowerOfTen(false, 110));
}
