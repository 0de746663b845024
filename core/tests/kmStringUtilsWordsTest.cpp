// The whole string unit through its umbrella header.
#include "core/kmStringUtils.h"

#include "testkit/Printers.h"

#include <gtest/gtest.h>

[[maybe_unused]] static void PrintTo(const PositionRecord& r, std::ostream* os)
{
    *os << '{' << '"' << r.Text.toStdString() << "\", " << r.Position << '}';
}

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

PositionRecord rec(const char* text, int pos) { return PositionRecord{u(text), pos}; }

} // namespace

TEST(GetWord, LeftTrimTokensAndCase)
{
    const struct { const char* s; bool leftTrim; QStringList tokens; bool upper; PositionRecord expected; } cases[] = {
        {"  abc def", true, {}, false, rec("abc", 3)},
        {"  abc def", false, {}, false, rec("", 1)},
        {"   ", true, {}, false, rec("", -1)},
        {"", true, {}, false, rec("", -1)},
        {"a<=b", true, {"<="}, false, rec("a", 1)},
        {"<=b", true, {"<="}, false, rec("<=", 1)},
        {"  AND x", true, {"and"}, true, rec("AND", 3)}, // tokens ignore case, kept as written
        {" and x", true, {"AND"}, false, rec("and", 2)},
        {"\tслово дело", true, {}, true, rec("СЛОВО", 2)},
        {"x\ry", true, {}, false, rec("x", 1)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetWord(u(c.s), QStringLiteral(" \r\t"), c.leftTrim, c.tokens, c.upper), c.expected) << c.s;
    EXPECT_EQ(GetWord(u("  abc def"), QStringLiteral(" ")), rec("abc", 3));

    EXPECT_EQ(IndexOfStartingToken(u("a<=b"), {"<", "<="}, false, 2), 0);
    EXPECT_EQ(IndexOfStartingToken(u("a<=b"), {"<="}, false, 5), -1);
    EXPECT_EQ(IndexOfStartingToken(u("ab"), {}, false, 1), -1);
    EXPECT_EQ(IndexOfStartingToken(u("ab"), {"x", ""}, false, 1), 1);
    EXPECT_EQ(IndexOfStartingToken(u("ABC"), {"bc"}, true, 2), 0);
    EXPECT_EQ(IndexOfStartingToken(u("ABC"), {"bc"}, false, 2), -1);
}

TEST(GetWord, QuotedWordsIdentifiersAndWordStarts)
{
    const struct { const char* s; bool ignoreQuotes; PositionRecord expected; } quoted[] = {
        {"\"a \"\"b\"\" c\"d e", false, rec("\"a \"\"b\"\" c\"d", 1)},
        {"\"a \"\"b\"\" c\"d e", true, rec("\"a", 1)},
        {"  plain word", false, rec("plain", 3)},
        {"\"open quote", false, rec("\"open quote", 1)},
        {"   ", false, rec("", 4)},
    };
    for (const auto& c : quoted)
        EXPECT_EQ(GetQuotedWord(u(c.s), QStringLiteral(" "), c.ignoreQuotes), c.expected) << c.s;

    EXPECT_EQ(GetFirstIdentifier(u("12 + Цена_2")), rec("Цена", 6));
    EXPECT_EQ(GetFirstIdentifier(u(" x1y2-z")), rec("x1y2", 2));
    EXPECT_EQ(GetFirstIdentifier(u("123 _")), rec("", -1));

    EXPECT_EQ(GetWordStartPos(u("ab cd"), 5, QStringLiteral(" ")), 4);
    EXPECT_EQ(GetWordStartPos(u("ab cd"), 2, QStringLiteral(" ")), 0);
    EXPECT_EQ(GetWordStartPos(u("ab cd  "), 99, QStringLiteral(" ")), 4);
    EXPECT_EQ(GetWordStartPos(u("   "), 3, QStringLiteral(" ")), 0);
}

TEST(Replacing, PatternsCharsAndLineBreaks)
{
    EXPECT_EQ(StringReplaceArr(u("a-b_c-d"), {"-", "_"}, {"+"}, rfReplaceAll), u("a+b+c+d"));
    EXPECT_EQ(StringReplaceArr(u("a-b-c"), {"-"}, {"+"}, {}), u("a+b-c"));
    EXPECT_EQ(StringReplaceEx(u("Цена ЦЕНА"), {"цена"}, {"x"}, rfReplaceAll | rfIgnoreCase), u("x x"));
    EXPECT_EQ(StringReplaceArr(u("ab"), {"a", "b"}, {"1", "2"}, rfReplaceAll), u("12"));

    EXPECT_EQ(ReplaceChars(u("a-b-c"), u("-"), QChar(0)), u("abc"));
    EXPECT_EQ(ReplaceChars(u("a-b-c"), u("-"), u' '), u("a b c"));
    EXPECT_EQ(ReplaceWithCRLF(u("a<BR>b<br>c"), u("<br>")), u("a\r\nb\r\nc"));
    EXPECT_EQ(ReplaceCRLF(u("a\r\nb\nc"), u(" | ")), u("a | b\nc"));
    EXPECT_EQ(DeleteSpaces(u("  a \t\r\n b  c\x01 ")), u("a b c\x01"));
    EXPECT_EQ(DeleteSpaces(u(" \t ")), QString());
}

TEST(Replacing, XhtmlEntities)
{
    EXPECT_EQ(EncodeXHTML(u("<a href=\"x\">Tom & 'Jerry'</a>")),
              u("&lt;a href=&quot;x&quot;&gt;Tom &amp; &apos;Jerry&apos;&lt;/a&gt;"));
    const struct { const char* in; const char* out; } cases[] = {
        {"&#65;&#x42;&67;", "ABC"},
        {"&lt;b&gt; &amp; &quot;&apos;&nbsp;&copy;&laquo;&mdash;", "<b> & \"'\u00A0©«—"},
        {"a & b &#1046;", "a & b Ж"},
        {"&unknown; &", "&unknown; &"},
        {"&#0; &#-5; &#xD800; &#99999999999;", "&#0; &#-5; &#xD800; &#99999999999;"},
        {"&#128512;", "\xF0\x9F\x98\x80"},
        // Decoded once: an escaped entity stays an entity.
        {"&amp;#65; &amp;lt;", "&#65; &lt;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeXHtml(u(c.in)), u(c.out)) << c.in;
    const QString text = u("&#65; <x> & \"q\" 'a'");
    EXPECT_EQ(DecodeXHtml(EncodeXHTML(text)), text);

    EXPECT_EQ(CharToUEscape(QChar(0x44F)), u("\\u044F"));
    EXPECT_EQ(EscapeCharsU(u("a\"bЖ"), QString()), u("\\u0061\\u0022\\u0062\\u0416"));
    EXPECT_EQ(EscapeCharsU(u("a\"bЖ"), u("\"Ж")), u("a\\u0022bЖ"));
}

TEST(Quotes, QuotingAndEnclosing)
{
    EXPECT_TRUE(IsQuotedStr(u(" 'abc\" ")));
    EXPECT_FALSE(IsQuotedStr(u("'")));
    EXPECT_FALSE(IsQuotedStr(u("'abc")));

    const struct { const char* in; const char* out; } unquote[] = {
        {"'abc'", "abc"}, {"\"abc\"", "abc"}, {"'abc\"", "'abc\""}, {"'", "'"}, {"''", ""}, {" 'a' ", " 'a' "},
    };
    for (const auto& c : unquote)
        EXPECT_EQ(UnquoteString(u(c.in)), u(c.out)) << c.in;

    const struct { const char* in; const char* out; } sqlLiterals[] = {
        {"", "''"}, {"abc", "'abc'"}, {"'", "''''"}, {"д'Ар'", "'д''Ар'''"}, {" \"a\" ", "' \"a\" '"},
    };
    for (const auto& c : sqlLiterals)
        EXPECT_EQ(QuotedStr(u(c.in)), u(c.out)) << c.in;

    EXPECT_EQ(UnquoteDoubled(u(" \"a \"\"b\"\"\" ")), u("a \"b\""));
    EXPECT_EQ(UnquoteDoubled(u("\"")), QString());
    EXPECT_EQ(UnquoteDoubled(u(" plain ")), u("plain"));

    EXPECT_EQ(EncloseStr(u("x"), u'%', u'%'), u("%x%"));
    EXPECT_EQ(EncloseStr(QString(), u'%', u'%'), u("%"));
    EXPECT_EQ(EncloseStr(u(" %x "), u'%', u'%'), u("%x%"));
    EXPECT_EQ(EncloseStr(u("a]"), u'[', u']'), u("[a]"));

    EXPECT_EQ(StripEnclosing(u(" [ a ] "), u'[', u']'), u("a"));
    EXPECT_EQ(StripEnclosing(u("["), u'[', u']'), u("["));
    EXPECT_EQ(StripEnclosing(u("[]"), u'[', u']'), u("]"));

    EXPECT_EQ(TrimCharEnds(u("00120"), u'0', true, false), u("120"));
    EXPECT_EQ(TrimCharEnds(u("00120"), u'0', true, true), u("12"));
    EXPECT_EQ(IncludeTrailingStr(u("path/"), u("/")), u("path/"));
    EXPECT_EQ(IncludeTrailingStr(u("file.TXT"), u(".txt"), true), u("file.TXT"));
    EXPECT_EQ(IncludeTrailingStr(u("file.TXT"), u(".txt"), false), u("file.TXT.txt"));
    EXPECT_EQ(IncludeTrailingStr(u("x"), QString()), u("x"));
}

TEST(Characters, ClassesAndCase)
{
    EXPECT_EQ(FirstChar(QString()), QChar(0));
    EXPECT_EQ(FirstChar(u("ab")), QChar(u'a'));
    EXPECT_EQ(FirstUpperCase(u("ёлка")), u("Ёлка"));
    EXPECT_EQ(FirstUpperCase(u("ßa")), u("ßa")); // never changes the length
    EXPECT_EQ(ReverseCase(u("aBc1")), u("AbC1"));
    EXPECT_EQ(ReverseCase(u("пРиВеТ")), u("ПрИвЕт"));

    const struct { QChar c; bool onlyAlpha, onlyUpper, expected; } alpha[] = {
        {u'5', false, false, true}, {u'5', true, false, false}, {u'ж', false, false, true},
        {u'ж', false, true, false}, {u'Ж', false, true, true}, {u'-', false, false, false},
    };
    for (const auto& c : alpha)
        EXPECT_EQ(IsAlphaDigit(c.c, c.onlyAlpha, c.onlyUpper), c.expected) << int(c.c.unicode());

    EXPECT_TRUE(IsDigitChar(u'7'));
    EXPECT_FALSE(IsDigitChar(QChar(0xB2)));  // superscript two below 256
    EXPECT_TRUE(IsDigitChar(QChar(0x0663))); // Arabic-Indic three

    for (int key : {32, 65, 48, 96, 186, 188, 190, 219, 221, 222})
        EXPECT_TRUE(IsCharKey(key)) << key;
    for (int key : {13, 16, 17, 18, 8, 46, 37})
        EXPECT_FALSE(IsCharKey(key)) << key;
    // Regression: the function keys F1..F12 share their codes with "p".."{" and were taken for
    // typing keys; the digit keys of the number pad share theirs with "a".."i" and do type.
    for (int key = 112; key <= 135; ++key)
        EXPECT_FALSE(IsCharKey(key)) << key;
    EXPECT_TRUE(IsCharKey(97));

    const struct { int code; const char* name; } names[] = {
        {0, "NUL"}, {9, "HT"}, {31, "US"}, {32, "SP"}, {65, "A"}, {127, "DEL"}, {0xC0, "А"}, {0xB9, "№"},
        {300, ""}, {-1, ""},
    };
    for (const auto& c : names)
        EXPECT_EQ(CharToName(c.code), u(c.name)) << c.code;
}

TEST(Padding, StrPadAndCoalesce)
{
    const struct { const char* s; int len; const char* pad; bool left; const char* expected; } cases[] = {
        {"abc", 6, "xy", true, "xyxabc"},
        {"abc", 2, "xy", true, "ab"},
        {"abc", 2, "xy", false, "ab"},
        {"abc", 3, "x", true, "abc"},
        {"7", 3, "0", true, "007"},
        {"7", 3, "", false, "7  "},
        {"abc", 7, "xy", false, "abcxyxy"},
        {"abc", 0, "", true, ""},
        {"abc", -1, "", true, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StrPad(u(c.s), c.len, u(c.pad), c.left), u(c.expected)) << c.s << " " << c.len;

    EXPECT_EQ(CoalesceStr(QString(), u("b")), u("b"));
    EXPECT_EQ(CoalesceStr(u("a"), u("b")), u("a"));
    EXPECT_EQ(Coalesce_String({"", "", "c", "d"}), u("c"));
    EXPECT_EQ(Coalesce_String({"", ""}), QString());
}

TEST(Counters, NextCounterChar)
{
    const struct { QChar c; LocalizeParams lp; QChar expected; } cases[] = {
        {u' ', lpALL, u'0'}, {u'0', lpALL, u'1'}, {u'8', lpONlyDigits, u'9'},
        {u'9', lpONlyDigits, u'0'}, {u'9', lpOnlyANSI, u'A'}, {u'9', lpALL, u'A'}, {u'9', lpOnlyOEM, u'А'},
        {u'@', lpOnlyANSI, u'A'}, {u'A', lpOnlyANSI, u'B'}, {u'Y', lpOnlyANSI, u'Z'}, {u'Z', lpOnlyANSI, u'Z'},
        {u'Z', lpALL, u'А'}, {u'А', lpALL, u'Б'}, {u'Ю', lpOnlyOEM, u'Я'}, {u'Я', lpOnlyOEM, u'Я'},
        {u'Ё', lpOnlyOEM, u'А'},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NextCounterChar(c.c, c.lp), c.expected) << int(c.c.unicode()) << " " << c.lp;
}

TEST(Counters, NextStr)
{
    const struct { const char* value; int first, max, def; LocalizeParams lp; const char* expected; } cases[] = {
        {"A9", 1, 2, 2, lpALL, "AA"},
        {"0099", 1, 4, 4, lpONlyDigits, "0100"},
        {"ZZ", 1, 2, 2, lpOnlyANSI, "ZZ"},
        {"ZZ", 1, 3, 2, lpOnlyANSI, "ZZ0"},
        {"a1", 1, 5, 2, lpALL, "A2"},
        {"", 1, 5, 3, lpALL, "001"},  // after padding only the last position is stepped
        {"5", 1, 5, 3, lpALL, "501"},
        {"99", 1, 2, 2, lpONlyDigits, "99"},
        {"99", 1, 3, 2, lpONlyDigits, "990"},
        {"Я9", 1, 2, 2, lpOnlyOEM, "ЯА"},
        {"X-19", 3, 4, 4, lpONlyDigits, "X-20"},
        {"X-99", 3, 4, 4, lpONlyDigits, "X-99"},
        {"X-99", 3, 5, 4, lpONlyDigits, "X-990"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NextStr(u(c.value), c.first, c.max, c.def, c.lp), u(c.expected)) << c.value;
}

TEST(Barcodes, CheckDigitAndNormalisation)
{
    EXPECT_EQ(BarcodeAdd13(u("460123456789")), u("4601234567893"));
    EXPECT_EQ(BarcodeAdd13(u("400638133393")), u("4006381333931"));
    EXPECT_EQ(BarcodeAdd13(u("46012345678A")), u("46012345678A"));
    EXPECT_EQ(BarcodeAdd13(u("4601234567")), u("4601234567"));

    const struct { const char* code; bool trim13, add13, onlyDigits, trimNulls; const char* expected; } cases[] = {
        {"  04601234567893 ", false, false, false, false, "4601234567893"},
        {"4601234567893", true, false, false, false, "460123456789"},
        {"4601234567893", true, true, false, false, "4601234567893"},
        {"460123456789", false, true, false, false, "4601234567893"},
        {"0004600", false, false, false, true, "4600"},
        {"4600", false, false, false, true, "4600"},
        {"46-01 23", false, false, true, false, "460123"},
        {"14601234567893", false, false, false, false, "14601234567893"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CorrectBarCode(u(c.code), c.trim13, c.add13, c.onlyDigits, c.trimNulls), u(c.expected)) << c.code;
}

TEST(Barcodes, EAN13FontText)
{
    const struct { const char* value; const char* text; } cases[] = {
        {"460123456789", "4GKBCNO*fghijd+"},  // leading 4: sets A B A A B B
        {"4601234567893", "4GKBCNO*fghijd+"}, // the check digit given is cut off
        {"123", "0AAAAAA*aabcdg+"},           // padded with zeros
        {"912345678903", "9BMNEPG*hijadh+"},  // leading 9: sets A B B A B A
        {"46012345678x", ""},
        {"", "0AAAAAA*aaaaaa+"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, EAN13FontText(QString::fromLatin1(c.value)).toStdString()) << c.value;
    EXPECT_EQ("000000000123", PadEAN13Value(QStringLiteral("123")).toStdString());
}
