#include "core/SysUtils.h"

#include "core/Currency.h"
#include "ConvTestSupport.h"
#include "testkit/Printers.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace {

class SysUtilsNumbers : public ::testing::TestWithParam<DecimalCase>
{
protected:
    void SetUp() override { m_guard = std::make_unique<FormatSettingsGuard>(GetParam().settings); }
    void TearDown() override { m_guard.reset(); }
    QString L(const char* text) const { return Localized(QString::fromUtf8(text), FormatSettings); }

private:
    std::unique_ptr<FormatSettingsGuard> m_guard;
};

INSTANTIATE_TEST_SUITE_P(Decimals, SysUtilsNumbers, ::testing::Values(CommaDecimals(), PointDecimals()),
                         [](const auto& info) { return std::string(info.param.name); });

// Expected texts use "," for the decimal separator and "_" for the thousands separator.
TEST_P(SysUtilsNumbers, FormatFloatPatterns)
{
    struct Case { const char* format; double value; const char* expected; };
    const Case cases[] = {
        {"#_##0.00", 1234567.891, "1_234_567,89"},
        {"#_##0.00", -1234.5, "-1_234,50"},
        {"0.###", 1.5, "1,5"},
        {"0.###", 2, "2"},
        {"0.###", 0, "0"},
        {"0.00;-0.00;''", 0, ""},
        {"0.00;-0.00;''", -2.5, "-2,50"},
        {"0.00;-0.00;''", 3, "3,00"},
        {"_0.00;; ;", 0, " "},
        {"_0.00;; ;", -5, "-5,00"},
        {"_0.00;; ;", 0.004, " "},      // shown as zero: the zero section
        {"0.00", -0.001, "0,00"},       // never "-0,00"
        {"0.00;(0.00)", -1.5, "(1,50)"},
        {"0.00;(0.00)", -0.001, "0,00"},
        {"#.##", 0, ""},
        {"#.#", 0.5, ",5"},
        {"#.", 1234.4, "1234"},
        {"_#.;;;", 1234567, "1_234_567"},
        {"_#.;;;", -12, "-12"},         // an empty negative section takes the positive one
        {"#.00##", 12.5, "12,50"},
        {"#.00##", 1.23456, "1,2346"},
        {"_0.00##;;;", 1234.56789, "1_234,5679"},
        {"0.00E+00", 1234.5, "1,23E+03"},
        {"0.0e-0", 0.00012, "1,2e-4"},
        {"0.0e-0", 120, "1,2e2"},
        {"0", 2.5, "3"},                // ties away from zero
        {"0", -2.5, "-3"},
        {"0.00", 1.005, "1,01"},
        {"0000", 7, "0007"},
        {"00-00", 1234, "12-34"},
        {"ЖВ;; ;", 1, "ЖВ"},
        {"ЖВ;; ;", 0, " "},
        {"'Итого: '0.00\" руб.\"", 5, "Итого: 5,00 руб."},
        {"'a;b' 0", 1, "a;b 1"},        // ";" inside quotes separates nothing
        {"", 12.5, "12,5"},
        {"#_##0", 1e15, "1_000_000_000_000_000"},
        {"0.######", 1e-7, "0"},
    };
    for (const Case& c : cases) {
        // "_" in the pattern stands for the pattern's own "," (thousands flag).
        QString format = QString::fromUtf8(c.format);
        format.replace(u'_', u',');
        EXPECT_EQ(FormatFloat(format, c.value), L(c.expected)) << c.format << " " << c.value;
    }
    EXPECT_EQ(FormatFloat(QStringLiteral("0.00"), std::nan("")), QStringLiteral("NAN"));
    EXPECT_EQ(FormatFloat(QStringLiteral("0.00"), -std::numeric_limits<double>::infinity()), QStringLiteral("-INF"));
}

TEST_P(SysUtilsNumbers, FloatToStrAndFloatToStrF)
{
    EXPECT_EQ(FloatToStr(12.5), L("12,5"));
    EXPECT_EQ(FloatToStr(1.0 / 3), L("0,333333333333333"));
    EXPECT_EQ(FloatToStr(0.1 + 0.2), L("0,3"));
    EXPECT_EQ(FloatToStr(0), L("0"));
    EXPECT_EQ(FloatToStr(-0.5), L("-0,5"));
    EXPECT_EQ(FloatToStr(1e20), L("1E20"));
    EXPECT_EQ(FloatToStr(1.5e-7), L("1,5E-7"));
    EXPECT_EQ(FloatToStr(123456789012345678.0), L("1,23456789012346E17"));
    EXPECT_EQ(FloatToStr(0.0001), L("0,0001"));
    EXPECT_EQ(FloatToStrF(1234.567, TFloatFormat::ffFixed, 15, 2), L("1234,57"));
    EXPECT_EQ(FloatToStrF(-1234.567, TFloatFormat::ffNumber, 15, 2), L("-1_234,57"));
    EXPECT_EQ(FloatToStrF(-0.001, TFloatFormat::ffFixed, 15, 2), L("0,00"));
    EXPECT_EQ(FloatToStrF(1234.5, TFloatFormat::ffExponent, 4, 2), L("1,235E+03"));
    EXPECT_EQ(FloatToStrF(0.5, TFloatFormat::ffExponent, 3, 0), L("5,00E-1"));
}

TEST_P(SysUtilsNumbers, MoneyIsExact)
{
    const Currency big = Currency::fromRaw(9223372036854775807LL);
    EXPECT_EQ(CurrToStr(big), L("922337203685477,5807"));
    EXPECT_EQ(CurrToStr(Currency::fromRaw(12345000)), L("1234,5"));
    EXPECT_EQ(CurrToStrF(Currency::fromRaw(12345000), TFloatFormat::ffNumber, 2), L("1_234,50"));
    EXPECT_EQ(CurrToStrF(Currency::fromRaw(125), TFloatFormat::ffFixed, 2), L("0,01"));   // 0.0125
    EXPECT_EQ(CurrToStrF(Currency::fromRaw(-50), TFloatFormat::ffFixed, 2), L("-0,01"));  // ties away
    EXPECT_EQ(CurrToStrF(Currency::fromRaw(-49), TFloatFormat::ffFixed, 2), L("0,00"));
    // Russian money patterns: "1 ₽" and "-1 ₽".
    EXPECT_EQ(CurrToStrF(Currency::fromInt(1234), TFloatFormat::ffCurrency, 2), L("1_234,00 ₽"));
    EXPECT_EQ(CurrToStrF(Currency::fromInt(-3), TFloatFormat::ffCurrency, 2), L("-3,00 ₽"));
}

TEST_P(SysUtilsNumbers, StrToFloatTakesOnlyTheSettingsSeparator)
{
    struct Case { const char* text; bool ok; double value; };
    const Case cases[] = {
        {"12,5", true, 12.5},        {" -12,5 ", true, -12.5},   {"+3", true, 3},
        {"12,", true, 12},           {",5", true, 0.5},          {"1,5e3", true, 1500},
        {"1E-2", true, 0.01},        {"", false, 0},             {",", false, 0},
        {"1_234,5", false, 0},       {"1e", false, 0},           {"12 5", false, 0},
        {"abc", false, 0},           {"1e999", false, 0},
    };
    for (const Case& c : cases) {
        double v = -1;
        EXPECT_EQ(TryStrToFloat(L(c.text), v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
    // The other convention's separator is not a decimal separator here.
    const QString other = FormatSettings.DecimalSeparator == u',' ? QStringLiteral("12.5") : QStringLiteral("12,5");
    double v;
    EXPECT_FALSE(TryStrToFloat(other, v));
    EXPECT_THROW(StrToFloat(other), EConvertError);
    EXPECT_EQ(StrToFloatDef(other, 7), 7);
    TFormatSettings point = FormatSettings;
    point.DecimalSeparator = u'.';
    EXPECT_EQ(StrToFloat(QStringLiteral("12.5"), point), 12.5);
}

TEST(SysUtils, IntegerSyntax)
{
    struct Case { const char* text; bool ok32; int v32; bool ok64; qint64 v64; };
    const Case cases[] = {
        {"12", true, 12, true, 12},
        {"  12", true, 12, true, 12},
        {"12 ", false, 0, false, 0},
        {"+5", true, 5, true, 5},
        {"-2147483648", true, INT_MIN, true, -2147483648LL},
        {"2147483648", false, 0, true, 2147483648LL},
        {"$FF", true, 255, true, 255},
        {"0x10", true, 16, true, 16},
        {"x1a", true, 26, true, 26},
        {"-$1", true, -1, true, -1},
        {"$FFFFFFFF", true, -1, true, 4294967295LL},
        {"$100000000", false, 0, true, 4294967296LL},
        {"9223372036854775807", false, 0, true, 9223372036854775807LL},
        {"9223372036854775808", false, 0, false, 0},
        {"-9223372036854775808", false, 0, true, std::numeric_limits<qint64>::min()},
        {"", false, 0, false, 0},
        {"-", false, 0, false, 0},
        {"$", false, 0, false, 0},
        {"1.5", false, 0, false, 0},
        {"1e3", false, 0, false, 0},
    };
    for (const Case& c : cases) {
        const QString s = QString::fromLatin1(c.text);
        int v32 = 0;
        qint64 v64 = 0;
        EXPECT_EQ(TryStrToInt(s, v32), c.ok32) << c.text;
        EXPECT_EQ(TryStrToInt64(s, v64), c.ok64) << c.text;
        if (c.ok32) {
            EXPECT_EQ(v32, c.v32) << c.text;
        }
        if (c.ok64) {
            EXPECT_EQ(v64, c.v64) << c.text;
        }
    }
    EXPECT_THROW(StrToInt(QStringLiteral("x")), EConvertError);
    EXPECT_EQ(StrToIntDef(QStringLiteral("x"), -7), -7);
    EXPECT_EQ(StrToInt64Def(QStringLiteral("12"), -7), 12);
    EXPECT_EQ(IntToStr(-42), QStringLiteral("-42"));
}

TEST(SysUtils, TrimTakesEveryControlCharacter)
{
    EXPECT_EQ(Trim(QStringLiteral("\t a b\r\n")), QStringLiteral("a b"));
    EXPECT_EQ(TrimLeft(QStringLiteral("  a ")), QStringLiteral("a "));
    EXPECT_EQ(TrimRight(QStringLiteral("  a ")), QStringLiteral("  a"));
    EXPECT_EQ(Trim(QString(QChar(0x00A0))), QString(QChar(0x00A0))); // a no-break space is text
}

// ---- Dates ----------------------------------------------------------------------------------

class SysUtilsDates : public ::testing::TestWithParam<const char*>
{
protected:
    SysUtilsDates() : m_tz(GetParam()) {}

private:
    FormatSettingsGuard m_settings;
    TimeZoneGuard m_tz;
};

INSTANTIATE_TEST_SUITE_P(Zones, SysUtilsDates, ::testing::Values("Europe/Moscow", "America/New_York"),
                         [](const auto& info) {
                             std::string s = info.param;
                             std::replace(s.begin(), s.end(), '/', '_');
                             return s;
                         });

TEST_P(SysUtilsDates, FormatDateTimePatterns)
{
    const QDateTime dt(QDate(2021, 1, 5), QTime(7, 8, 9, 45)); // a Tuesday
    const QDateTime evening(QDate(2021, 1, 5), QTime(19, 8, 0));
    struct Case { const char* format; QDateTime value; const char* expected; };
    const Case cases[] = {
        {"dd.mm.yyyy hh:nn:ss.zzz", dt, "05.01.2021 07:08:09.045"},
        {"yyyy_mm_dd_hh_nn_ss_z", dt, "2021_01_05_07_08_09_45"},
        {"yyyy/mm/dd hh:nn:ss.zzzz", dt, "2021.01.05 07:08:09.045"},
        {"d/m/yy h:n:s", dt, "5.1.21 7:8:9"},
        {"DD.MM.YYYY HH:MM", dt, "05.01.2021 07:08"},   // "mm" after an hour is minutes
        {"h:nn am/pm", evening, "7:08 pm"},
        {"hh:nn AM/PM", dt, "07:08 AM"},
        {"h a/p", evening, "7 p"},
        {"hh:nn", evening, "19:08"},
        {"dddd, d mmmm yyyy", dt, "Вторник, 5 Январь 2021"},
        {"ddd mmm", dt, "Вт янв"},
        {"'год' yyyy \"г.\"", dt, "год 2021 г."},
        {"dd mmmm yyyyг.", dt, "05 Январь 2021г."},
        {"c", dt, "05.01.2021 7:08:09"},
        {"c", QDateTime(QDate(2021, 1, 5), QTime(0, 0)), "05.01.2021"},
        {"ddddd t", evening, "05.01.2021 19:08"},
        {"dd.mm.yyyy", QDateTime(), "30.12.1899"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.format), c.value), QString::fromUtf8(c.expected)) << c.format;

    TFormatSettings us = TFormatSettings::Invariant();
    EXPECT_EQ(FormatDateTime(QStringLiteral("yyyy/mm/dd"), dt, us), QStringLiteral("2021/01/05"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("c"), evening, us), QStringLiteral("01/05/2021 19:08:00"));
    // A span of time as a date-time number.
    EXPECT_EQ(FormatDateTime(QStringLiteral("hh:nn:ss.zzz"), 0.5 + 1.0 / 86400000 * 7), QStringLiteral("12:00:00.007"));
}

TEST_P(SysUtilsDates, DateTimeNumbers)
{
    const QDateTime noon(QDate(2021, 1, 15), QTime(12, 0));
    EXPECT_EQ(noon.offsetFromUtc(), std::string(GetParam()) == "Europe/Moscow" ? 3 * 3600 : -5 * 3600);
    EXPECT_EQ(DateTimeToDouble(noon), 44211.5);
    EXPECT_EQ(DoubleToDateTime(44211.5), noon);
    EXPECT_EQ(DateTimeToDouble(QDateTime()), 0);
    EXPECT_TRUE(DoubleToDateTime(0).isNull());
    EXPECT_TRUE(DoubleToDateTime(std::nan("")).isNull());
    // Before the base day the time still counts forward.
    const QDateTime before(QDate(1899, 12, 29), QTime(6, 0));
    EXPECT_EQ(DateTimeToDouble(before), -1.25);
    EXPECT_EQ(DoubleToDateTime(-1.25), before);
    EXPECT_EQ(DoubleToDateTime(0.5), QDateTime(QDate(1899, 12, 30), QTime(12, 0)));
    // Milliseconds survive a round trip; a value a hair below midnight is midnight.
    const QDateTime ms(QDate(2024, 2, 29), QTime(23, 59, 59, 999));
    EXPECT_EQ(DoubleToDateTime(DateTimeToDouble(ms)), ms);
    EXPECT_EQ(DoubleToDateTime(44211.99999999999), QDateTime(QDate(2021, 1, 16), QTime(0, 0)));
    EXPECT_EQ(DateToDouble(QDate(2021, 1, 15)), 44211);
    EXPECT_EQ(DoubleToDate(44211.75), QDate(2021, 1, 15));
    EXPECT_EQ(DoubleToTime(44211.75), QTime(18, 0));
    EXPECT_EQ(TimeToDouble(QTime(6, 0)), 0.25);
    // The number is the local wall time, whatever the zone's offset that day.
    const QDateTime summer(QDate(2021, 7, 1), QTime(3, 30));
    EXPECT_DOUBLE_EQ(DateTimeToDouble(summer), 44378 + 3.5 / 24);
    EXPECT_EQ(DateTimeToDouble(summer.toUTC()), DateTimeToDouble(summer));
}

TEST_P(SysUtilsDates, ReadingDatesAndTimes)
{
    const int year = QDate::currentDate().year();
    struct Case { const char* text; QDate expected; };
    const Case dates[] = {
        {"15.01.2021", QDate(2021, 1, 15)},
        {" 15 . 1 . 2021 ", QDate(2021, 1, 15)},
        {"15.01.2021.", QDate(2021, 1, 15)},
        {"15.01", QDate(year, 1, 15)},
        {"15.01.2021x", QDate()},
        {"15/01/2021", QDate()},
        {"31.02.2021", QDate()},
        {"2021.01.15", QDate()},
        {"15", QDate()},
        {"", QDate()},
    };
    for (const Case& c : dates) {
        QDate d;
        EXPECT_EQ(TryStrToDate(QString::fromLatin1(c.text), d), c.expected.isValid()) << c.text;
        if (c.expected.isValid()) {
            EXPECT_EQ(d, c.expected) << c.text;
        }
    }
    TFormatSettings ymd = FormatSettings;
    ymd.ShortDateFormat = QStringLiteral("yyyy/mm/dd");
    EXPECT_EQ(StrToDate(QStringLiteral("2021.01.15"), ymd), QDate(2021, 1, 15));
    EXPECT_EQ(StrToDate(QStringLiteral("01/15/2021"), TFormatSettings::Invariant()), QDate(2021, 1, 15));
    EXPECT_THROW(StrToDate(QStringLiteral("x")), EConvertError);

    // Two-digit years: window 0 is the current century; 50 is the hundred years from 50 back.
    TFormatSettings window = FormatSettings;
    window.TwoDigitYearCenturyWindow = 0;
    EXPECT_EQ(StrToDate(QStringLiteral("15.01.99"), window).year(), year / 100 * 100 + 99);
    window.TwoDigitYearCenturyWindow = 50;
    const int y99 = year / 100 * 100 - 100 + 99 >= year - 50 ? year / 100 * 100 - 100 + 99 : year / 100 * 100 + 99;
    EXPECT_EQ(StrToDate(QStringLiteral("15.01.99"), window).year(), y99);
    EXPECT_EQ(StrToDate(QStringLiteral("15.01.21"), window).year(), 2021);

    struct TimeCase { const char* text; QTime expected; };
    const TimeCase times[] = {
        {"10:30", QTime(10, 30)},
        {"10", QTime(10, 0)},
        {"10:30:15,250", QTime(10, 30, 15, 250)},
        {"7 PM", QTime(19, 0)},
        {"12:00 am", QTime(0, 0)},
        {"pm 1:05", QTime(13, 5)},
        {"13 PM", QTime()},
        {"25:00", QTime()},
        {"10:", QTime()},
    };
    for (const TimeCase& c : times) {
        QTime t;
        EXPECT_EQ(TryStrToTime(QString::fromLatin1(c.text), t), c.expected.isValid()) << c.text;
        if (c.expected.isValid()) {
            EXPECT_EQ(t, c.expected) << c.text;
        }
    }

    EXPECT_EQ(StrToDateTime(QStringLiteral("15.01.2021 10:30")), QDateTime(QDate(2021, 1, 15), QTime(10, 30)));
    EXPECT_EQ(StrToDateTime(QStringLiteral("15.01.2021")), QDateTime(QDate(2021, 1, 15), QTime(0, 0)));
    EXPECT_EQ(StrToDateTime(QStringLiteral("10:30")), QDateTime(QDate(1899, 12, 30), QTime(10, 30)));
    QDateTime dt;
    EXPECT_FALSE(TryStrToDateTime(QStringLiteral("15.01.2021 10:30 x"), dt));
    EXPECT_THROW(EncodeDate(2021, 2, 29), EConvertError);
    EXPECT_EQ(EncodeDateTime(2020, 2, 29, 23, 59, 59, 999), QDateTime(QDate(2020, 2, 29), QTime(23, 59, 59, 999)));
}

} // namespace
