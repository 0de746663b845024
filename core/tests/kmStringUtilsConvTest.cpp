#include "core/kmStringUtilsConv.h"

#include "core/Currency.h"
#include "ConvTestSupport.h"
#include "testkit/Printers.h"

#include <gtest/gtest.h>
#include <algorithm>

namespace {

// ---- Numbers, under "," and "." decimals ----------------------------------------------------

class ConvNumbers : public ::testing::TestWithParam<DecimalCase>
{
protected:
    void SetUp() override { m_guard = std::make_unique<FormatSettingsGuard>(GetParam().settings); }
    void TearDown() override { m_guard.reset(); }
    QString L(const char* text) const { return Localized(QString::fromUtf8(text), FormatSettings); }

private:
    std::unique_ptr<FormatSettingsGuard> m_guard;
};

INSTANTIATE_TEST_SUITE_P(Decimals, ConvNumbers, ::testing::Values(CommaDecimals(), PointDecimals()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(ConvNumbers, StrToFloatProtectedReadsTypedNumbers)
{
    struct Case { const char* text; double expected; };
    const Case cases[] = {
        {"1 234,50 руб.", 1234.5},       // the dot of "руб." is no decimal point, whatever the settings
        {"1\u00A0234\u00A0567", 1234567},
        {"1.234,50", 1234.5},
        {"1,234.50", 1234.5},
        {"12.5", 12.5},
        {"12,5", 12.5},
        {"-1.5e3", -1500},
        {"1,5E-2", 0.015},
        {"12.", 12},
        {"1.2.3", 12.3},
        {".5", 0.5},
        {"-,5", -0.5},
        {"5-", 5},
        {"$1234", 1234},                 // junk in front is not a decimal point
        {"Вес 12,5 кг", 12.5},
        {"abc", -1},
        {"руб.", -1},
        {"1e", -1},                      // a stray exponent letter
        {"", -1},
        {"   ", -1},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(StrToFloatProtected(QString::fromUtf8(c.text), -1), c.expected) << c.text;
    EXPECT_EQ(StrToFloatProtected(QStringLiteral("x")), 0);
}

TEST_P(ConvNumbers, FixedTextsOfNumbers)
{
    struct Case { double value; const char* expected; };
    const Case cases[] = {
        {12.5, "12.5"}, {100, "100"}, {1.0 / 3, "0.333333333333333"}, {0, "0"}, {-0.5, "-0.5"},
        {0.1 + 0.2, "0.3"}, {1e20, "100000000000000000000"}, {1e-20, "0"}, {-1e-20, "0"},
        {123456.789, "123456.789"}, {1.5e-10, "0.00000000015"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kmFloatToStr(c.value), QString::fromLatin1(c.expected)) << c.value;

    EXPECT_EQ(kmFormatFloat(QStringLiteral("#.00##"), 1234.5), QStringLiteral("1234.50"));
    EXPECT_EQ(kmFormatFloat(QStringLiteral("0.###"), 1.5), QStringLiteral("1.5"));
    EXPECT_EQ(kmFormatFloat(QStringLiteral(",0.00"), 1234.5),
              QStringLiteral("1") + FormatSettings.ThousandSeparator + QStringLiteral("234.50"));
}

TEST_P(ConvNumbers, MoneyTexts)
{
    const Currency v = Currency::fromRaw(12345000); // 1234.5
    EXPECT_EQ(kmCurrToStrF(v), L("1_234,50 ₽"));
    EXPECT_EQ(kmCurrToStrF(v, QStringLiteral("?"), QStringLiteral("руб."), QStringLiteral("?"), -1), L("1_234,50 руб."));
    EXPECT_EQ(kmCurrToStrF(v, QStringLiteral("?"), QStringLiteral("?"), QStringLiteral("?"), 0), L("1_235 ₽"));
    EXPECT_EQ(kmCurrToStrF(v, QStringLiteral("/"), QString(), QStringLiteral("'x"), 2), QStringLiteral("1'234/50"));
    EXPECT_EQ(kmCurrToStrF(Currency::fromRaw(5000), QStringLiteral("."), QString(), QString(), 4), QStringLiteral("0.5000"));
    EXPECT_EQ(CurrToStrPoint(v), QStringLiteral("1234.50"));
    EXPECT_EQ(CurrToStrPoint(Currency::fromInt(-3)), QStringLiteral("-3.00"));
    EXPECT_EQ(CurrToStrPoint(Currency::fromRaw(-49)), QStringLiteral("0.00"));
}

TEST_P(ConvNumbers, ByteCounts)
{
    struct Case { qint64 value; const char* expected; };
    const Case cases[] = {
        {999, "999"}, {-5, "-5"}, {1000, "1K"}, {1536, "1,54K"}, {15500, "15,5K"}, {999999, "999K"},
        {25000000, "25M"}, {123456789, "123M"}, {9999, "10K"}, {9223372036854775807LL, "9,22E"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BitesToStrGOST(c.value), L(c.expected)) << c.value;
}

TEST(kmStringUtilsConv, IntegersAndBooleans)
{
    EXPECT_EQ(StrToIntProtected(QStringLiteral(" 42 "), -1), 42);
    EXPECT_EQ(StrToIntProtected(QStringLiteral("$10"), -1), 16);
    EXPECT_EQ(StrToIntProtected(QStringLiteral("0x10"), -1), 16);
    EXPECT_EQ(StrToIntProtected(QStringLiteral("x"), -1), -1);
    EXPECT_EQ(StrToIntProtected(QStringLiteral("2147483648"), -1), -1);
    EXPECT_EQ(StrToInt64Protected(QStringLiteral(" 2147483648\t"), -1), 2147483648LL);
    EXPECT_EQ(StrToInt64Protected(QStringLiteral("1.5"), -1), -1);

    struct IntCase { const char* text; bool ok; };
    const IntCase ints[] = {{" 12", true}, {"12 ", false}, {"", true}, {"   ", true}, {"1.5", false},
                            {"-9223372036854775808", true}, {"9223372036854775808", false}};
    for (const IntCase& c : ints)
        EXPECT_EQ(CheckIntStr(QString::fromLatin1(c.text), false), c.ok) << c.text;
    EXPECT_THROW(CheckIntStr(QStringLiteral("1.5"), true), MyNumberConvError);
    try {
        CheckIntStr(QStringLiteral("x"), true);
    } catch (const MyNumberConvError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Неправильный формат целого"));
    }

    struct BoolCase { const char* text; bool expected; };
    const BoolCase bools[] = {{" нет ", false}, {"null", false}, {"Ложь", false}, {"FALSE", false}, {"0", false},
                              {"-", false},     {"no", false},   {"None", false}, {"", false},      {" \t", false},
                              {"x", true},      {"2", true},     {"да", true},    {"00", true}};
    for (const BoolCase& c : bools)
        EXPECT_EQ(StrToBoolProtected(QString::fromUtf8(c.text)), c.expected) << c.text;
}

// ---- Dates, in two time zones and under both decimal conventions ---------------------------

struct ZoneCase
{
    const char* zone;
    DecimalCase decimals;
};

std::ostream& operator<<(std::ostream& os, const ZoneCase& c) { return os << c.zone << ' ' << c.decimals.name; }

class ConvDates : public ::testing::TestWithParam<ZoneCase>
{
protected:
    ConvDates() : m_settings(GetParam().decimals.settings), m_tz(GetParam().zone) {}
    bool moscow() const { return std::string(GetParam().zone) == "Europe/Moscow"; }

private:
    FormatSettingsGuard m_settings;
    TimeZoneGuard m_tz;
};

INSTANTIATE_TEST_SUITE_P(Zones, ConvDates,
                         ::testing::Values(ZoneCase{"Europe/Moscow", CommaDecimals()},
                                           ZoneCase{"Europe/Moscow", PointDecimals()},
                                           ZoneCase{"America/New_York", CommaDecimals()},
                                           ZoneCase{"America/New_York", PointDecimals()}),
                         [](const auto& info) {
                             std::string s = std::string(info.param.zone) + "_" + info.param.decimals.name;
                             std::replace(s.begin(), s.end(), '/', '_');
                             return s;
                         });

TEST_P(ConvDates, StrToDateProtectedReadsTypedDates)
{
    const QDate def(2000, 1, 1);
    struct Case { const char* text; QDate expected; };
    const Case cases[] = {
        {"15.01.2021", QDate(2021, 1, 15)},
        {"15-марта-2021", QDate(2021, 3, 15)},
        {"янв.2021", QDate(2021, 1, 1)},
        {"Май 2021", QDate(2021, 5, 1)},
        {"15 января 2021", QDate(2021, 1, 15)},       // month name between blanks
        {"15 января 2021 г.", QDate(2021, 1, 15)},
        {"15января2021", QDate(2021, 1, 15)},
        {"1 мая 2021", QDate(2021, 5, 1)},
        {"15 янв. 2021", QDate(2021, 1, 15)},
        {" 15 . 01 . 2021 ", QDate(2021, 1, 15)},
        {"15.01.21", QDate(2021, 1, 15)},
        {"2021/01/15", QDate(2021, 1, 15)},            // through the year-first reading
        {"2021-01-15", QDate(2021, 1, 15)},
        {"31.02.2021", def},
        {"abc", def},
        {"", def},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StrToDateProtected(QString::fromUtf8(c.text), def), c.expected) << c.text;

    EXPECT_EQ(StrToTimeProtected(QStringLiteral(" 10:30 "), QTime()), QTime(10, 30));
    EXPECT_EQ(StrToTimeProtected(QStringLiteral("10:30:15") + FormatSettings.DecimalSeparator + QStringLiteral("5"), QTime()),
              QTime(10, 30, 15, 5));
    EXPECT_EQ(StrToTimeProtected(QStringLiteral(""), QTime(1, 2)), QTime(1, 2));
    EXPECT_EQ(StrToTimeProtected(QStringLiteral("25:00"), QTime(1, 2)), QTime(1, 2));
}

TEST_P(ConvDates, StrToDateTimeProtectedReadsIsoAsUtcAndLocalTextsAsLocal)
{
    const QDateTime def(QDate(2000, 1, 1), QTime(0, 0));
    auto utc = [](int h, int m, int s = 0, int ms = 0, int day = 15) {
        return QDateTime(QDate(2021, 1, day), QTime(h, m, s, ms), Qt::UTC);
    };
    auto local = [](int h, int m, int s = 0, int ms = 0) { return QDateTime(QDate(2021, 1, 15), QTime(h, m, s, ms)); };
    struct Case { const char* text; QDateTime expected; };
    const Case cases[] = {
        {"2021-01-15T10:30:00+03:00", utc(7, 30)},
        {"2021-01-15T07:30:00", utc(7, 30)},
        {"2021-01-15t07:30:00z", utc(7, 30)},
        {"2021-01-15T10:30:00.250+0300", utc(7, 30, 0, 250)},
        {"2021-01-15T07:30:00.5Z", utc(7, 30, 0, 500)},        // a fraction of a second
        {"2021-01-15T07:30:00.123456Z", utc(7, 30, 0, 123)},
        {"2021-01-15T05:00:00-05:00", utc(10, 0)},
        {"2021-01-15T23:30:00-05:00", utc(4, 30, 0, 0, 16)},
        {"2021-01-15T1030", utc(10, 30)},
        {"15.01.2021T10:30", utc(10, 30)},
        {"2021-02-30T00:00:00", def},
        {"2021-01-15T25:00:00", def},
        {"0000-01-15T10:00:00", def},
        {"15.01.2021 10:30:00", local(10, 30)},
        {"15.01.2021 10:30:00,250", local(10, 30, 0, 250)},
        {"15.01.2021 10:30:00.250", local(10, 30, 0, 250)},
        {"15.01.2021 г. 10:30", local(10, 30)},
        {"15.01.2021", local(0, 0)},
        {"2021-01-15 10:30", local(10, 30)},
        {"01.2021", QDateTime(QDate(2021, 1, 1), QTime(0, 0))},
        {"10:30", QDateTime(QDate(1899, 12, 30), QTime(10, 30))},
        {"abc", def},
        {"", def},
    };
    for (const Case& c : cases) {
        const QDateTime got = StrToDateTimeProtected(QString::fromUtf8(c.text), def);
        EXPECT_EQ(got, c.expected) << c.text << " got " << got.toString(Qt::ISODateWithMs).toStdString();
        EXPECT_EQ(got.timeSpec(), Qt::LocalTime) << c.text;
    }
    // On a Moscow machine the ISO text with the Moscow offset reads as the same wall time.
    if (moscow())
        EXPECT_EQ(StrToDateTimeProtected(QStringLiteral("2021-01-15T10:30:00+03:00"), def).time(), QTime(10, 30));
}

TEST_P(ConvDates, IsoTextsOfLocalTimes)
{
    const QDateTime winter(QDate(2021, 1, 15), QTime(10, 30));
    const QDateTime summer(QDate(2021, 7, 1), QTime(10, 30));
    if (moscow()) {
        EXPECT_EQ(DateTimeToUTCString(winter), QStringLiteral("2021-01-15T10:30:00+03:00"));
        EXPECT_EQ(DateTimeToUTCString(winter, false), QStringLiteral("2021-01-15T07:30:00Z"));
        EXPECT_EQ(DateTimeToUTCString(summer), QStringLiteral("2021-07-01T10:30:00+03:00"));
    } else {
        // The offset in force on that day, not today's.
        EXPECT_EQ(DateTimeToUTCString(winter), QStringLiteral("2021-01-15T10:30:00-05:00"));
        EXPECT_EQ(DateTimeToUTCString(summer), QStringLiteral("2021-07-01T10:30:00-04:00"));
        EXPECT_EQ(DateTimeToUTCString(summer, false), QStringLiteral("2021-07-01T14:30:00Z"));
    }
    for (const QDateTime& dt : {winter, summer}) {
        EXPECT_EQ(StrToDateTimeProtected(DateTimeToUTCString(dt), QDateTime()), dt);
        EXPECT_EQ(StrToDateTimeProtected(DateTimeToUTCString(dt, false), QDateTime()), dt);
    }
    EXPECT_EQ(DateToUTCString(QDate(2021, 1, 5)), QStringLiteral("2021-01-05"));
    EXPECT_EQ(FormatDateTimeText(QStringLiteral("2021-01-15T07:30:05Z")),
              moscow() ? QStringLiteral("15-01-2021 10:30:05") : QStringLiteral("15-01-2021 02:30:05"));
    EXPECT_EQ(FormatDateTimeText(QStringLiteral("не дата")), QStringLiteral("не дата"));
}

TEST_P(ConvDates, kmFormatDateTimeGivesTheNullTextForNoDate)
{
    const QDateTime dt(QDate(2021, 1, 15), QTime(10, 30));
    EXPECT_EQ(kmFormatDateTime(QStringLiteral("dd.mm.yyyy"), QDateTime(), QStringLiteral("-")), QStringLiteral("-"));
    EXPECT_EQ(kmFormatDateTime(QStringLiteral("dd.mm.yyyy"), QDateTime(QDate(1899, 12, 30), QTime(0, 0))), QString());
    EXPECT_EQ(kmFormatDateTime(QStringLiteral("hh:nn"), 0.0, QStringLiteral("нет")), QStringLiteral("нет"));
    EXPECT_EQ(kmFormatDateTime(QStringLiteral("hh:nn"), 0.75), QStringLiteral("18:00"));
    EXPECT_EQ(kmFormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn"), dt), QStringLiteral("15.01.2021 10:30"));
    EXPECT_EQ(kmFormatDateTime(QStringLiteral("dd/mm/yyyy"), dt, QString(), u'-'), QStringLiteral("15-01-2021"));
}

} // namespace
