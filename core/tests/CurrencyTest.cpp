#include "core/Currency.h"
#include "core/Variants.h"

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
