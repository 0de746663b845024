/*
 * Pins down how TRational calculates, compares, prints and parses fractions, mostly through tables
 * of cases that one loop per test runs through. Results are usually compared in their stored form,
 * so a change that keeps the value but reduces or rescales the fraction fails too. A denominator
 * of 0 counts as 1 in arithmetic, comparison and text, and several rows depend on that. Numerators
 * have 64 bits and denominators 32, which is where the overflow cases come from. The text test
 * also switches the global Pow10AsDecimal, which decides how fractions over a power of ten are
 * written.
 */
#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "core/Variants.h"
#include "core/kmRationalUnit.h"
#include "testkit/Printers.h"

#include <gtest/gtest.h>

namespace {

// The stored form, unreduced: "2/2" is not "1/1".
QString nd(const TRational& r) { return QStringLiteral("%1/%2").arg(r.Numerator).arg(r.Denominator); }

// Keeps the table rows short and fixes the operand widths: 64 bits for the numerator, 32 for the
// denominator.
TRational q(qint64 n, qint32 d) { return {n, d}; }

} // namespace

// Sums keep the larger denominator when the smaller divides it: 1/2 + 1/4 gives 3/4. Otherwise the
// denominators are multiplied: 1/6 + 1/4 gives (1*4 + 1*6)/24 = 10/24. Division multiplies
// crosswise, 1/2 by 3/4 giving 4/6, and moves a negative sign to the numerator.
TEST(TRational, ArithmeticNeverReduces)
{
    struct Case { TRational a; char op; TRational b; const char* expected; };
    const Case cases[] = {
        {q(1, 2), '+', q(1, 4), "3/4"},   {q(1, 4), '+', q(1, 2), "3/4"},
        {q(1, 2), '+', q(1, 3), "5/6"},   {q(1, 2), '+', q(1, 2), "2/2"},
        {q(1, 3), '-', q(1, 3), "0/3"},   {q(15, 10), '+', 1, "25/10"},
        {q(0, 0), '+', q(1, 2), "1/2"},   {q(1, 0), '+', q(1, 1), "2/1"},
        {q(1, 6), '+', q(1, 4), "10/24"}, {q(-1, 2), '-', q(1, 4), "-3/4"},
        {q(2, 3), '*', q(3, 4), "6/12"},  {q(2, 0), '*', q(3, 0), "6/1"},
        {q(-2, 3), '*', q(3, 4), "-6/12"},
        {q(1, 2), '/', q(3, 4), "4/6"},   {q(1, 2), '/', q(-3, 4), "-4/6"},
        {q(1, 2), '/', q(0, 5), "0/0"},   {q(1, 2), '/', q(0, 0), "0/0"},
    };
    for (const Case& c : cases) {
        // The last branch takes every remaining character as division, so a new operator in the
        // table needs a branch of its own.
        const TRational r = c.op == '+' ? c.a + c.b
                            : c.op == '-' ? c.a - c.b
                            : c.op == '*' ? c.a * c.b
                                          : c.a / c.b;
        EXPECT_EQ(nd(r), QString::fromLatin1(c.expected)) << nd(c.a).toStdString() << ' ' << c.op
                                                           << ' ' << nd(c.b).toStdString();
    }
    EXPECT_EQ(nd(-q(3, 0)), QStringLiteral("-3/0")); // negation keeps the denominator
    // The sum is stored as 2/2; the text takes out the whole part, and nothing is left over to
    // print.
    EXPECT_EQ(RationalToString(q(1, 2) + q(1, 2)), QStringLiteral("1"));
    EXPECT_EQ(RationalToString(q(1, 3) - q(1, 3)), QStringLiteral("0"));
    // Dividing by zero gives zero, which every operation reads as 0/1.
    EXPECT_EQ(nd(q(1, 2) / 0 + q(1, 3)), QStringLiteral("1/3"));
}

// Both parts are divided by their greatest common divisor: 6/12 by 6 gives 1/2. Fractions with a
// zero in either part come back unchanged, and a negative denominator keeps its sign, so 6/-4
// becomes 3/-2.
TEST(TRational, NormalizeIsTheOnlyReduction)
{
    struct Case { TRational value; const char* expected; };
    const Case cases[] = {
        {q(6, 12), "1/2"}, {q(-6, 4), "-3/2"}, {q(0, 5), "0/5"},  {q(3, 0), "3/0"},
        {q(7, 7), "1/1"},  {q(6, -4), "3/-2"}, {q(INT64_MIN, 2), "-4611686018427387904/1"},
    };
    for (const Case& c : cases) {
        TRational r = c.value;
        EXPECT_EQ(nd(r.Normalize()), QString::fromLatin1(c.expected));
    }
    // The divisor is positive whatever the signs, and with one operand 0 it is the other one. For
    // INT64_MIN that would be 2^63, one more than 64 signed bits can hold, hence the exception
    // below.
    EXPECT_EQ(RationalGCD(-12, 18), 6);
    EXPECT_EQ(RationalGCD(0, 7), 7);
    EXPECT_THROW(RationalGCD(INT64_MIN, 0), EIntOverflow);
}

// a/b against c/d is decided by a*d against c*b: for 1/3 and 1/2 that is 2 against 3, so the first
// is smaller. Equality is by value, so 2/4 equals 1/2 although their stored forms differ.
TEST(TRational, ComparesByCrossMultiplication)
{
    // sign is that of a minus b. The expected results of all six operators are derived from it, so
    // they cannot contradict each other.
    struct Case { TRational a; TRational b; int sign; };
    const Case cases[] = {
        {q(2, 4), q(1, 2), 0},    {q(1, 0), q(1, 1), 0},   {q(0, 3), q(0, 0), 0},
        {q(1, 3), q(1, 2), -1},   {q(-1, 2), q(1, 3), -1}, {q(-1, 2), q(-1, 3), -1},
        {q(5, 3), q(3, 2), 1},    {q(2, 2), 1, 0},
        // Products beyond 64 bits compare exactly and raise nothing.
        {q(INT64_MAX, 3), q(INT64_MAX, 2), -1}, {q(INT64_MIN, 7), q(INT64_MIN, 5), 1},
        {q(INT64_MAX, 1), q(INT64_MAX - 1, 1), 1},
        // A negative denominator compares as the fraction it stands for.
        {q(4, -3), 5, -1},        {q(4, -3), 0, -1},       {q(4, -3), q(-4, 3), 0},
        {q(-4, -3), q(4, 3), 0},  {q(2, -3), q(1, -3), -1},
    };
    for (const Case& c : cases) {
        // A lambda, so that the text is built only when an expectation fails.
        const auto what = [&] { return nd(c.a).toStdString() + " vs " + nd(c.b).toStdString(); };
        EXPECT_EQ(c.a == c.b, c.sign == 0) << what();
        EXPECT_EQ(c.a != c.b, c.sign != 0) << what();
        EXPECT_EQ(c.a < c.b, c.sign < 0) << what();
        EXPECT_EQ(c.a <= c.b, c.sign <= 0) << what();
        EXPECT_EQ(c.a > c.b, c.sign > 0) << what();
        EXPECT_EQ(c.a >= c.b, c.sign >= 0) << what();
    }
    // Equal values: Min gives the second, Max the first.
    EXPECT_EQ(nd(TRational::Min(q(1, 2), q(2, 4))), QStringLiteral("2/4"));
    // 1/2 and 2/4 compare equal, so only the stored form shows which operand was returned.
    EXPECT_EQ(nd(TRational::Max(q(1, 2), q(2, 4))), QStringLiteral("1/2"));
    EXPECT_EQ(nd(TRational::Min(q(1, 3), q(1, 2))), QStringLiteral("1/3"));
    EXPECT_EQ(nd(TRational::Max(q(1, 3), q(1, 2))), QStringLiteral("1/2"));
}

// The limits apply to the stored result. 0/6 + 2^61/3 needs only the factor 6/3 = 2 and gives 2^62
// over 6, which fits, whereas 2^61 times 6 would not.
TEST(TRational, OverflowThrowsAndNeverWraps)
{
    EXPECT_THROW(q(INT64_MAX, 1) + 1, EIntOverflow);
    EXPECT_THROW(q(INT64_MIN, 1) - 1, EIntOverflow);
    EXPECT_THROW(-q(INT64_MIN, 1), EIntOverflow);
    EXPECT_THROW(q(INT64_MAX, 1) * 2, EIntOverflow);
    // 65536 * 65536 is 2^32, above the 32-bit maximum of 2147483647. In the next line neither
    // denominator divides the other, so their product is needed and is too large as well.
    EXPECT_THROW(q(1, 65536) * q(1, 65536), EIntOverflow);       // 32-bit denominator
    EXPECT_THROW(q(1, 65536) + q(1, 65537), EIntOverflow);
    // The divisor's 64-bit numerator moves into the 32-bit denominator: 2 * 2^40 = 2^41. This
    // raises ERangeError, not EIntOverflow.
    EXPECT_THROW(q(1, 2) / q(qint64(1) << 40, 1), ERangeError); // denominator beyond 32 bits
    EXPECT_THROW(q(INT64_MAX, 1) / q(1, 2), EIntOverflow);
    // The result fits although the numerator times the denominator ratio would not.
    EXPECT_EQ(nd(q(0, 6) + q(qint64(1) << 61, 3)), QStringLiteral("4611686018427387904/6"));
    // Reaching INT64_MAX exactly is still allowed.
    EXPECT_EQ(nd(q(INT64_MAX - 1, 1) + 1), QStringLiteral("9223372036854775807/1"));
}

TEST(TRational, TextForms)
{
    // Must take hold of the global before the next line overwrites it.
    const TScopedValue pow10(Pow10AsDecimal);
    Pow10AsDecimal = true;
    // withDecimals is expected for mode 1, and for mode -1 as long as Pow10AsDecimal is true;
    // without belongs to mode 0. 105/100 gives "1.05" or "1 (5/100)", the remainder staying
    // unreduced. 7/3 has no power of ten below the line and reads "2 (1/3)" in every mode.
    struct Case { TRational value; const char* withDecimals; const char* without; };
    const Case cases[] = {
        {q(7, 1), "7", "7"},                 {q(0, 5), "0", "0"},
        {q(7, 3), "2 (1/3)", "2 (1/3)"},     {q(-7, 3), "-2 (1/3)", "-2 (1/3)"},
        {q(2, 3), "2/3", "2/3"},             {q(-2, 3), "-2/3", "-2/3"},
        {q(105, 100), "1.05", "1 (5/100)"},  {q(-5, 100), "-0.05", "-5/100"},
        {q(15, 10), "1.5", "1 (5/10)"},      {q(1, 1000), "0.001", "1/1000"},
        {q(2, 2), "1", "1"},                 {q(4, -3), "4", "4"},
        {q(7, 0), "7", "7"},                 {q(-105, 100), "-1.05", "-1 (5/100)"},
        {q(INT64_MIN, 10), "-922337203685477580.8", "-922337203685477580 (8/10)"},
        {q(INT64_MIN, 3), "-3074457345618258602 (2/3)", "-3074457345618258602 (2/3)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RationalToString(c.value, 1), QString::fromLatin1(c.withDecimals)) << nd(c.value).toStdString();
        EXPECT_EQ(RationalToString(c.value, 0), QString::fromLatin1(c.without)) << nd(c.value).toStdString();
        EXPECT_EQ(RationalToString(c.value, -1), QString::fromLatin1(c.withDecimals));
    }
    // With the third argument true a zero becomes an empty string instead of "0", whatever its
    // denominator. The conversion to QString does the same.
    EXPECT_EQ(RationalToString(q(0, 5), 1, true), QString());
    EXPECT_EQ(RationalToString(q(1, 3) - q(1, 3), 0, true), QString());
    EXPECT_EQ(QString(q(0, 5)), QString());
    EXPECT_EQ(QString(q(15, 10)), QStringLiteral("1.5"));
    // Mode -1 and the QString conversion follow the global, so both change to "1 (5/10)"; an
    // explicit mode 1 still gives "1.5".
    Pow10AsDecimal = false;
    EXPECT_EQ(RationalToString(q(15, 10), -1), QStringLiteral("1 (5/10)"));
    EXPECT_EQ(QString(q(15, 10)), QStringLiteral("1 (5/10)"));
    EXPECT_EQ(RationalToString(q(15, 10), 1), QStringLiteral("1.5"));
}

TEST(TRational, ColumnValuesAndFloats)
{
    // A zero numerator becomes Null, and so does a denominator of 1 or 0, since a whole number has
    // no fraction to store.
    EXPECT_TRUE(VarIsNull(q(0, 3).NumeratorAsVariant()));
    EXPECT_EQ(q(5, 3).NumeratorAsVariant(), QVariant(qint64(5)));
    // The type is checked separately because QVariant compares integers of different widths by
    // value.
    EXPECT_EQ(q(5, 3).NumeratorAsVariant().metaType().id(), QMetaType::LongLong);
    EXPECT_TRUE(VarIsNull(q(5, 1).DenominatorAsVariant()));
    EXPECT_TRUE(VarIsNull(q(5, 0).DenominatorAsVariant()));
    EXPECT_EQ(q(5, 3).DenominatorAsVariant(), QVariant(3));
    EXPECT_EQ(q(5, 3).DenominatorAsVariant().metaType().id(), QMetaType::Int);
    EXPECT_TRUE(VarIsNull(q(0, 5).AsVariantString(1)));
    EXPECT_EQ(q(3, 2).AsVariantString(1), QVariant(QStringLiteral("1 (1/2)")));
    EXPECT_EQ(q(15, 10).AsVariantString(1), QVariant(QStringLiteral("1.5")));

    EXPECT_TRUE(q(3, 2).HasFraction());
    EXPECT_FALSE(q(4, 2).HasFraction());
    EXPECT_FALSE(q(0, 3).HasFraction());
    EXPECT_FALSE(q(5, 1).HasFraction());
    EXPECT_FALSE(q(5, 0).HasFraction());
    EXPECT_FALSE(q(5, -3).HasFraction());

    EXPECT_EQ(double(q(3, 4)), 0.75);
    EXPECT_EQ(double(q(3, 0)), 3.0);
    // Scale -2 keeps two decimals, so 0.666... becomes 0.67. Scale 0 with rpTruncate cuts
    // -0.666... to zero.
    EXPECT_EQ(RationalToFloat(q(2, 3), -2, rpNearest), 0.67);
    EXPECT_EQ(RationalToFloat(q(-2, 3), 0, rpTruncate), 0.0);
    EXPECT_DOUBLE_EQ(RationalToFloat(q(2, 3)), 2.0 / 3);
}

// The denominator is the power of ten that the remaining decimals need: 1.25 gives 125/100 and
// -0.5 gives -5/10, not nine places. At scale -2, 0.125 rounds to 13/100. 0.9999999999 rounds up
// to one but is stored as 10/10.
TEST(TRational, FromFloat)
{
    // method picks one of three ways to convert; 1.25 must give 125/100 in each.
    struct Case { long double value; int scale; int method; const char* expected; };
    const Case cases[] = {
        {1.25L, -9, 1, "125/100"},   {-0.5L, -9, 1, "-5/10"},  {2.0L, -9, 1, "2/1"},
        {0.1L, -9, 1, "1/10"},       {1.0000000001L, -9, 1, "1/1"},
        {0.123456789L, 9, 1, "123456789/1000000000"}, {0.9999999999L, -9, 1, "10/10"},
        {-3.75L, -2, 1, "-375/100"}, {0.125L, -2, 1, "13/100"}, {0.0L, -9, 1, "0/1"},
        {1.25L, -4, 2, "125/100"},   {-2.0L, -4, 2, "-2/1"},    {0.0L, -9, 2, "0/1"},
        {1.25L, -9, 3, "125/100"},   {7.0L, -9, 3, "7/1"},      {-0.5L, -2, 3, "-5/10"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nd(ParseFloatToRational(c.value, c.scale, rpUp, c.method)),
                  QString::fromLatin1(c.expected))
            << double(c.value) << " scale " << c.scale << " method " << c.method;

    // Ten significant decimals need a denominator of 10^10.
    EXPECT_THROW(ParseFloatToRational(0.1234567891L, -10, rpNearest, 1), ERangeError);
    EXPECT_EQ(nd(ParseFloatToRational(0.1234567891L, -9, rpNearest, 1)),
              QStringLiteral("123456789/1000000000"));
    // 1.5 needs a single decimal, yet method 2 refuses it at scale -10, while 10^9 is the largest
    // power of ten a 32-bit denominator holds.
    EXPECT_THROW(ParseFloatToRational(1.5L, -10, rpNearest, 2), ERangeError);
    EXPECT_THROW(ParseFloatToRational(1e19L, -9, rpNearest, 1), EIntOverflow);
    EXPECT_EQ(nd(TRational(0.5)), QStringLiteral("5/10"));
    TRational r;
    r.FromFloat(2.75L, -1);
    EXPECT_EQ(nd(r), QStringLiteral("28/10"));
}

// A whole part is folded into the numerator: "1 1/2" gives 1*2 + 1 = 3 over 2, and the sign of "-1
// 1/2" covers both parts. A comma is a decimal sign in "1,25" but separates the whole part in
// "1,1/2". Unreadable pieces count as 0 instead of raising an error: "1/x" gives 1/0, and so does
// a denominator too large for 32 bits.
TEST(TRational, FromText)
{
    struct Case { const char* text; const char* expected; };
    const Case cases[] = {
        {"2", "2/1"},          {"1.25", "125/100"},  {"1,25", "125/100"}, {"3/4", "3/4"},
        {"3:4", "3/4"},        {"-1/3", "-1/3"},     {"1 1/2", "3/2"},    {"1+1/2", "3/2"},
        {"+1+1/2", "3/2"},     {"1,1/2", "3/2"},     {"-1 1/2", "-3/2"},  {"-0 1/2", "1/2"},
        {"1 /2", "1/2"},       {"12 5", "0/0"},      {"abc", "0/1"},      {"", "0/0"},
        {" \t1\r\n 1/2 ", "3/2"}, {"  ", "0/0"},     {"2 1/0", "3/0"},    {"x 1/2", "1/2"},
        {"1/x", "1/0"},        {"-0.5", "-5/10"},    {"3/99999999999", "3/0"},
        {"1 2 /3", "5/3"},     {"1/2 3", "0/0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nd(ParseStringToRational(QString::fromUtf8(c.text))),
                  QString::fromLatin1(c.expected))
            << '"' << c.text << '"';
    // Both numbers are readable, but folding in the whole part needs INT64_MAX * 2 + 1, so this
    // raises an exception instead of falling back to 0.
    EXPECT_THROW(ParseStringToRational(QStringLiteral("9223372036854775807 1/2")), EIntOverflow);
    EXPECT_EQ(nd(TRational(QStringLiteral("1 1/2"))), QStringLiteral("3/2"));
    EXPECT_EQ(nd(TRational(7)), QStringLiteral("7/1"));
}
