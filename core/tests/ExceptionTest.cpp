#include "core/Exception.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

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

TEST(Exception, CurrentExceptionMessageOfEachKind)
{
    const auto messageOf = [](const std::function<void()>& raise) {
        try {
            raise();
        } catch (...) {
            return CurrentExceptionMessage();
        }
        return QStringLiteral("<nothing raised>");
    };
    EXPECT_EQ(QStringLiteral("Нет файла"), messageOf([] { throw Exception(QStringLiteral("Нет файла")); }));
    EXPECT_EQ(QStringLiteral("bad index"), messageOf([] { throw std::out_of_range("bad index"); }));
    EXPECT_EQ(QStringLiteral("Неизвестная ошибка"), messageOf([] { throw 42; }));
}
