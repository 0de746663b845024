#include "core/ScopedValue.h"
#include "core/kmMath.h"
#include "core/kmStringUtilsRus.h"

#include <gtest/gtest.h>

TEST(MoneyText, AmountsInWords)
{
    struct Case { double value; const char* text; };
    const Case cases[] = {
        {0, "Ноль рублей."},
        {1, "Один рубль."},
        {2, "Два рубля."},
        {5, "Пять рублей."},
        {11, "Одиннадцать рублей."},
        {21, "Двадцать один рубль."},
        {111, "Сто одиннадцать рублей."},
        {2000, "Две тысячи рублей."},
        {1000000, "Один миллион рублей."},
        {1001001, "Один миллион одна тысяча один рубль."},
        {2000000000, "Два миллиарда рублей."},
        {5000000000000.0, "Пять триллионов рублей."},
        {1000000000000000.0, "Одна тысяча триллионов рублей."},
        {1234.56, "Одна тысяча двести тридцать четыре рубля 56 копеек."},
        {21.01, "Двадцать один рубль 01 копейка."},
        {3.02, "Три рубля 02 копейки."},
        {0.5, "50 копеек."},
        {0.11, "11 копеек."},
        {-5.5, "Минус пять рублей 50 копеек."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MoneyText(c.value), QString::fromUtf8(c.text)) << c.value;
}

TEST(MoneyText, Options)
{
    EXPECT_EQ(MoneyText(1234.56, true, false),
              QStringLiteral("Одна тысяча двести тридцать четыре рубля пятьдесят шесть копеек."));
    EXPECT_EQ(MoneyText(1234.56, true, true, false, true, GenderMasculine, QStringLiteral(",")),
              QStringLiteral("Одна тысяча двести тридцать четыре рубля, 56 копеек."));
    // Pol changes the unit word, not the noun.
    EXPECT_EQ(MoneyText(21.01, true, true, false, true, GenderFeminine), QStringLiteral("Двадцать одна рубль 01 копейка."));
    EXPECT_EQ(MoneyText(5, true, true, true), QStringLiteral("Пять рублей 00 копеек."));
    EXPECT_EQ(MoneyText(0, true, true, true), QStringLiteral("Ноль рублей 00 копеек."));
    EXPECT_EQ(MoneyText(0, false, true, false, false), QStringLiteral("Ноль"));
    EXPECT_EQ(MoneyText(2.22, false, true, false, false), QStringLiteral("Два 22"));
    EXPECT_EQ(MoneyText(0.21, true, false), QStringLiteral("Двадцать одна копейка."));
}

TEST(MoneyText, RoundsToKopecksByTheDefaultMode)
{
    const TScopedValue roundMode(DefaultRoundMode, qint8(rpNearest));
    EXPECT_EQ(MoneyText(0.125), QStringLiteral("12 копеек."));
    EXPECT_EQ(MoneyText(1.999), QStringLiteral("Два рубля."));
    DefaultRoundMode = rpUp;
    EXPECT_EQ(MoneyText(0.125), QStringLiteral("13 копеек."));
}

TEST(RussianWords, TriadsAndPluralForms)
{
    EXPECT_EQ(TriadToWords(GenderMasculine, 0), QString());
    EXPECT_EQ(TriadToWords(GenderMasculine, 342), QStringLiteral(" триста сорок два"));
    EXPECT_EQ(TriadToWords(GenderFeminine, 342), QStringLiteral(" триста сорок две"));
    EXPECT_EQ(TriadToWords(GenderNeuter, 1), QStringLiteral(" одно"));
    EXPECT_EQ(TriadToWords(7, 201), QStringLiteral(" двести"));
    EXPECT_EQ(TriadToWords(GenderMasculine, 919), QStringLiteral(" девятьсот девятнадцать"));

    struct Case { qint64 n; int digit; const char* form; };
    const Case cases[] = {
        {0, 0, "many"}, {1, 1, "one"}, {2, 2, "few"}, {4, 4, "few"}, {5, 5, "many"}, {11, 0, "many"},
        {20, 0, "many"}, {21, 1, "one"}, {100, 0, "many"}, {101, 1, "one"}, {104, 4, "few"},
        {112, 0, "many"}, {1000, 0, "many"}, {-1, -1, "many"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PluralDigit(c.n), c.digit) << c.n;
        EXPECT_EQ(PluralForm(c.n, QStringLiteral("many"), QStringLiteral("one"), QStringLiteral("few")),
                  QString::fromLatin1(c.form)) << c.n;
    }
    EXPECT_EQ(DaysToText(1), QStringLiteral("1 день"));
    EXPECT_EQ(DaysToText(3), QStringLiteral("3 дня"));
    EXPECT_EQ(DaysToText(11), QStringLiteral("11 дней"));
    EXPECT_EQ(DaysToText(111), QStringLiteral("111 дней"));
    EXPECT_EQ(DaysToText(22), QStringLiteral("22 дня"));
    EXPECT_EQ(DaysToText(-2), QStringLiteral("-2 дня"));
    EXPECT_EQ(DaysToText(0), QStringLiteral("0 дней"));
}

TEST(RussianWords, MonthNames)
{
    EXPECT_EQ(RusMonthName(1, 1, true, false), QStringLiteral("Января"));
    EXPECT_EQ(RusMonthName(5, 0, false, false), QStringLiteral("май"));
    EXPECT_EQ(RusMonthName(3, 1, false, true), QStringLiteral("мАРТА"));
    EXPECT_EQ(RusMonthName(12, 2, true, true), QStringLiteral("ДЕКАБРЬ"));
    EXPECT_EQ(RusMonthName(13, 1, true, false), QString());
    EXPECT_EQ(MonthNameOfDate(QDate(2024, 8, 15), 1, false, false), QStringLiteral("августа"));
}

TEST(Transliteration, CyrillicAndLatin)
{
    EXPECT_EQ(TransToLatChars(QStringLiteral("Щука"), false), QStringLiteral("SCHuka"));
    EXPECT_EQ(TransToLatChars(QStringLiteral("Щука"), true), QStringLiteral("SCHUKA"));
    EXPECT_EQ(TransToLatChars(QStringLiteral("abc"), false), QStringLiteral("ABC"));
    EXPECT_EQ(TransToLatChars(QStringLiteral("Ёлка съел объявление"), false),
              QStringLiteral("JOlka s\"el ob\"javlenie"));
    EXPECT_EQ(TransToLatChars(QStringLiteral("Жэь-1"), false), QStringLiteral("ZHe'-1"));

    EXPECT_EQ(TransToRusChars(QStringLiteral("OAO"), false), QStringLiteral("ОАО"));
    EXPECT_EQ(TransToRusChars(QStringLiteral("abcz-Q"), false), QStringLiteral("авсз-О"));
    EXPECT_EQ(TransToRusChars(QStringLiteral("hello ж"), true), QStringLiteral("НЕЛЛО Ж"));
    QChar buf[] = {u'O', u'o', u'x', u'1', QChar()};
    TransToRusCharsBuf(buf, true);
    EXPECT_EQ(QString(buf, 4), QStringLiteral("ООХ1"));

    EXPECT_TRUE(HasCyrillicChars(QStringLiteral("abcё")));
    EXPECT_TRUE(HasCyrillicChars(QStringLiteral("Ж")));
    EXPECT_FALSE(HasCyrillicChars(QStringLiteral("abc 123 №")));
}

TEST(Transliteration, RussianLayoutToLatin)
{
    EXPECT_EQ(RusLayoutToLat(QStringLiteral("йцукенгшщзхъфывапролджэячсмитьбюё")),
              QStringLiteral("qwertyuiop[]asdfghjkl;'zxcvbnm,.`"));
    EXPECT_EQ(RusLayoutToLat(QStringLiteral("ЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЯЧСМИТЬБЮЁ")),
              QStringLiteral("QWERTYUIOP{}ASDFGHJKL:\"ZXCVBNM<>~"));
    // One pass: "," becomes "?", and that "?" is not turned into "&" again.
    EXPECT_EQ(RusLayoutToLat(QStringLiteral(".\"№;:?,")), QStringLiteral("/@#$^&?"));
    EXPECT_EQ(RusLayoutToLat(QStringLiteral("46ь0 abc")), QStringLiteral("46m0 abc"));
}
