#include "core/Exception.h"

#include <gtest/gtest.h>

TEST(Exception, CarriesMessageWhereAndStack)
{
    try {
        throw Exception(QStringLiteral("Неправильный формат целого"));
    } catch (const std::exception& e) {
        EXPECT_EQ(ExceptionMessage(e), QStringLiteral("Неправильный формат целого"));
        auto& own = dynamic_cast<const Exception&>(e);
        EXPECT_TRUE(own.where().contains(QStringLiteral("ExceptionTest.cpp")));
        EXPECT_FALSE(own.stack().empty());
        EXPECT_FALSE(own.stackText().isEmpty());
    }
    EXPECT_THROW(Abort(), EAbort);
}
