#include "core/kmStringUtilsLists.h"

#include "core/Variants.h"
#include "core/tests/ConvTestSupport.h"
#include "testkit/Printers.h"

#include <gtest/gtest.h>

TEST(StringToArray, CutsAtEveryCharacterKeepingEmptyItems)
{
    const struct { const char* s; const char* seps; bool trim; QStringList expected; } cases[] = {
        {"a;;b;", ";", false, {"a", "", "b", ""}},
        {"", ";", false, {}},
        {"a;b", "", false, {"a;b"}},
        {" a ;b,\tc ", ";,", true, {"a", "b", "c"}},
        {" a ;b", ";", false, {" a ", "b"}},
        {";", ";", false, {"", ""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringToArray(QString::fromUtf8(c.s), QString::fromUtf8(c.seps), c.trim), c.expected) << c.s;
}

TEST(StringToArray, SeparatorStringsCutInArrayOrder)
{
    EXPECT_EQ(StringToArrayEx(QStringLiteral("1<br>2, 3"), {"<br>", ", "}), QStringList({"1", "2", "3"}));
    // The earlier separator takes "ab" before "b" can match inside it.
    EXPECT_EQ(StringToArrayEx(QStringLiteral("abb"), {"ab", "b"}), QStringList({"", "", ""}));
    EXPECT_EQ(StringToArrayEx(QStringLiteral("ab"), {"b", "ab"}), QStringList({"a", ""}));
    EXPECT_EQ(StringToArrayEx(QString(), {";"}), QStringList());
    // A NUL in the text is data, not a cut.
    const QString withNul = QStringLiteral("a") + QChar(0) + QStringLiteral("b;c");
    EXPECT_EQ(StringToArrayEx(withNul, {";"}), QStringList({QStringLiteral("a") + QChar(0) + QStringLiteral("b"), "c"}));
}

TEST(StringToList, ClearsUnlessAddingAndCutsAtSemicolonByDefault)
{
    TStringList list({"old"});
    StringToList(QStringLiteral("a;b,c"), list, QString());
    EXPECT_EQ(list.toStringList(), QStringList({"a", "b,c"}));
    StringToList(QStringLiteral(" d , e"), list, QStringLiteral(","), true, true);
    EXPECT_EQ(list.toStringList(), QStringList({"a", "b,c", "d", "e"}));
    StringToListEx(QStringLiteral("x||y"), list, {"||"});
    EXPECT_EQ(list.toStringList(), QStringList({"x", "y"}));

    TStringList sorted;
    sorted.SetSorted(true);
    StringToList(QStringLiteral("b;a;B"), sorted);
    EXPECT_EQ(sorted.toStringList(), QStringList({"a", "b"}));
}

TEST(StringToArray, NumbersDefaultToZero)
{
    EXPECT_EQ(StringToIntArray(QStringLiteral("1; 2 ;x;;-7;$1F;99999999999"), QStringLiteral(";")),
              QList<int>({1, 2, 0, 0, -7, 31, 0}));
    EXPECT_EQ(StringToInt64Array(QStringLiteral("99999999999,-1, ,abc"), QStringLiteral(",")),
              QList<qint64>({99999999999LL, -1, 0, 0}));
    const QVariantList v = StringToVariantArray(QStringLiteral("a; b"), QStringLiteral(";"));
    ASSERT_EQ(v.size(), 2);
    EXPECT_EQ(v[1].metaType().id(), QMetaType::QString);
    EXPECT_EQ(v[1].toString(), QStringLiteral(" b"));
}

TEST(Joining, EveryItemIsQuoted)
{
    const QStringList abc = {"a", "b", "c"};
    EXPECT_EQ(StrArrayToString(abc, QStringLiteral(","), QStringLiteral("'")), QStringLiteral("'a','b','c'"));
    EXPECT_EQ(StrArrayToString({}, QStringLiteral(","), QStringLiteral("'")), QString());
    EXPECT_EQ(IntArrayToString({1, -2}, QStringLiteral(", ")), QStringLiteral("1, -2"));
    EXPECT_EQ(Int64ArrayToString({5000000000LL}, QStringLiteral(","), QStringLiteral("\"")),
              QStringLiteral("\"5000000000\""));
    EXPECT_EQ(ArrayToString({1, QStringLiteral("x"), VarNull(), VarEmpty(), true, qint64(5000000000)}),
              QStringLiteral("1;x;;;True;5000000000"));
    EXPECT_EQ(CheckStringValues(QStringLiteral("1; 2,3"), QStringLiteral(","), QStringLiteral(";,"),
                                QStringLiteral("'"), true),
              QStringLiteral("'1','2','3'"));
}

TEST(Joining, ArrayToStringWritesNumbersInTheFormatSettings)
{
    for (const DecimalCase& c : {CommaDecimals(), PointDecimals()}) {
        FormatSettingsGuard guard(c.settings);
        EXPECT_EQ(ArrayToString({1.5, 2}, QStringLiteral(";"), QStringLiteral("'")),
                  Localized(QStringLiteral("'1,5';'2'"), c.settings))
            << c;
    }
}

TEST(Joining, ListToStringQuotesTheFirstLineToo)
{
    // Regression: the first line came out bare ("a,'b','c'"), breaking quoted IN lists.
    EXPECT_EQ(ListToString(TStringList({"a", "b", "c"}), QStringLiteral(","), QStringLiteral("'")),
              QStringLiteral("'a','b','c'"));
    EXPECT_EQ(ListToString(TStringList({"a", "b"})), QStringLiteral("a;b"));
    EXPECT_EQ(ListToString(TStringList()), QString());
}

TEST(NumberedParts, GetAndSet)
{
    const struct { const char* value; int index; const char* delimiter; const char* expected; } gets[] = {
        {"x;y;z", 3, ";", "z"},
        {"x;y;z", 4, ";", ""},
        {"x;y;z", 0, ";", ""},
        {"x;;z", 2, ";", ""},
        {"a\r\nb", 2, "\r\n", "b"},
        {"a::b::c", 2, "::", "b"},
        {"abc", 1, "", "abc"},
        {"abc", 2, "", ""},
    };
    for (const auto& c : gets)
        EXPECT_EQ(GetSubstring(QString::fromUtf8(c.value), c.index, QString::fromUtf8(c.delimiter)),
                  QString::fromUtf8(c.expected))
            << c.value << " " << c.index;
    EXPECT_EQ(GetSubstring(QStringLiteral("a\r\nb"), 1), QStringLiteral("a"));

    QString s;
    SetSubstring(s, 3, QStringLiteral("v"), QStringLiteral(";"));
    EXPECT_EQ(s, QStringLiteral(";;v"));
    SetSubstring(s, 1, QStringLiteral("u"), QStringLiteral(";"));
    EXPECT_EQ(s, QStringLiteral("u;;v"));
    SetSubstring(s, 0, QStringLiteral("w"), QStringLiteral(";"));
    EXPECT_EQ(s, QStringLiteral("u;;v"));
    EXPECT_EQ(SetSubstring1(QStringLiteral("a\r\nb"), 2, QStringLiteral("c")), QStringLiteral("a\r\nc"));
}

TEST(NumberedParts, SetListValue)
{
    const struct { const char* s; const char* name; const char* value; const char* sep; const char* expected; } cases[] = {
        {"a=1;b=2", "B", "", ";", "a=1"},
        {"a=1;b=2", "B", "3", ";", "a=1;B=3"},
        {"a=1", "c", "5", ";", "a=1;c=5"},
        {"", "c", "5", ";", "c=5"},
        {"a=1,b=2", "a", "9", ",", "a=9,b=2"},
        {"a=1;b=2", "b", "7", "", "a=1;b=7"}, // no separator: ";" both ways
    };
    for (const auto& c : cases)
        EXPECT_EQ(SetListValue(QString::fromUtf8(c.s), QString::fromUtf8(c.name), QString::fromUtf8(c.value),
                               QString::fromUtf8(c.sep)),
                  QString::fromUtf8(c.expected))
            << c.s;
}

TEST(NumberedParts, IncStrAndEmptiness)
{
    QString v;
    IncStr(v, QStringLiteral("a"), QStringLiteral(", "));
    IncStr(v, QString(), QStringLiteral(", "));
    IncStr(v, QStringLiteral("b"), QStringLiteral(", "));
    EXPECT_EQ(v, QStringLiteral("a, b"));

    EXPECT_TRUE(AllStringsEmpty({}, false));
    EXPECT_TRUE(AllStringsEmpty({"", " \t"}, true));
    EXPECT_FALSE(AllStringsEmpty({"", " "}, false));
    EXPECT_TRUE(AllPartsEmpty(QStringLiteral(" ; ;"), QStringLiteral(";"), true));
    EXPECT_FALSE(AllPartsEmpty(QStringLiteral(" ;x;"), QStringLiteral(";"), true));
}

TEST(Membership, ExactOrIgnoringCase)
{
    const QStringList values = {"Аптека", "склад"};
    EXPECT_EQ(IndexOfStr(QStringLiteral("СКЛАД"), values, true), 1);
    EXPECT_EQ(IndexOfStr(QStringLiteral("СКЛАД"), values, false), -1);
    EXPECT_TRUE(StrInArray(QStringLiteral("Аптека"), values));

    EXPECT_TRUE(StringInList(QStringLiteral("2"), QStringLiteral("1; 2 ;3"), QStringLiteral(";")));
    EXPECT_FALSE(StringInList(QStringLiteral("2"), QStringLiteral("1; 2 ;3"), QStringLiteral(";"), false));
    EXPECT_FALSE(StringInList(QStringLiteral(" 2"), QStringLiteral("1; 2 ;3"), QStringLiteral(";"))); // Value not trimmed
    EXPECT_TRUE(StringInList(QStringLiteral("b"), QStringLiteral("A,B"), QStringLiteral(","), true, true));
    EXPECT_TRUE(StringInList1(QStringLiteral("b"), QStringLiteral("a or b"), {" or "}));

    EXPECT_EQ(LastPos(QStringLiteral("ab"), QStringLiteral("abxab")), 4);
    EXPECT_EQ(LastPos(QStringLiteral("q"), QStringLiteral("abc")), 0);
    EXPECT_EQ(LastPos(QString(), QStringLiteral("abc")), 0);

    const QString zeroTerminated = QStringLiteral("ab") + QChar(0) + QStringLiteral("c");
    EXPECT_EQ(CharIndexInText(u'b', zeroTerminated), 1);
    EXPECT_EQ(CharIndexInText(u'c', zeroTerminated), -1);
}

TEST(StrInTemplate, Cases)
{
    const QChar none(0);
    const struct { const char* tmpl; const char* s; bool cs; QChar delimiter; bool expected; } cases[] = {
        {"ab%", "ABC", false, none, true},
        {"ab%", "ABC", true, none, false},
        {"%", "abc", false, none, false},
        {"%%", "abc", false, none, false},
        {"abc", " abc ", false, none, true},
        {"abc", "abcd", false, none, false},
        {"a%x%c", "axc", false, none, true},
        {"a%c", "ab", false, none, false},
        {"%bc", "c", false, none, true},       // a text shorter than the suffix that ends like it
        {"%bc", "xbc", false, none, true},
        {"%b%", "bcd", false, none, true},     // first middle piece may stand at position 1
        {"a%b%", "ab", false, none, false},    // a middle piece cannot start at the last character
        {"%y%x%", "xyzx", false, none, false}, // first occurrences must come in order
        {"a%%c", "abc", false, none, true},    // two marks in a row ask for nothing between
        {"x%|ab%", "ABD", false, u'|', true},
        {"x%|ab%", "ABD", false, none, false},
        {"ab%", "   ", false, none, false},
        {"аб%", "АБВ", false, none, true},
        {"a*", "ABC", false, u'|', false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StrInTemplate(QString::fromUtf8(c.tmpl), QString::fromUtf8(c.s), c.cs, u'%', c.delimiter),
                  c.expected)
            << c.tmpl << " ~ " << c.s;
    EXPECT_TRUE(StrInTemplate(QStringLiteral("a*"), QStringLiteral("abc"), false, u'*'));

    TStringList list({"x%", "%yz"});
    EXPECT_TRUE(StrInTemplateList(list, QStringLiteral("XYZ")));
    EXPECT_FALSE(StrInTemplateList(list, QStringLiteral("abc")));
}

TEST(NameMatchesMasks, Wildcards)
{
    const struct { const char* masks; const char* name; int index; bool expected; } cases[] = {
        {"*", "anything", 1, true},
        {"*.TXT;*.CSV", "A.CSV", 1, true},
        {"*.TXT;*.CSV", "A.csv", 1, false},
        {"?.DBF", "AB.DBF", 1, false},
        {"?.DBF", "A.DBF", 1, true},
        {"*.DBF", "X/A.DBF", 3, true},
        {"A*B*C", "AxxBxxBC", 1, true},
        {"", "A", 1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NameMatchesMasks(QString::fromUtf8(c.masks), QString::fromUtf8(c.name), c.index), c.expected)
            << c.masks << " ~ " << c.name;
}

TEST(LeveDist, Distances)
{
    EXPECT_EQ(LeveDist(QStringLiteral("flaw"), QStringLiteral("lawn")), 2);
    EXPECT_EQ(LeveDist(QString(), QStringLiteral("abc")), 3);
    EXPECT_EQ(LeveDist(QStringLiteral("abc"), QString()), 3);
    EXPECT_EQ(LeveDist(QStringLiteral("kitten"), QStringLiteral("sitting")), 3);
    EXPECT_EQ(LeveDist(QStringLiteral("Аспирин"), QStringLiteral("аспирин")), 1);
    const QString a = QString(199, u'a'), b = QString(199, u'a');
    EXPECT_EQ(LeveDist1(a + QStringLiteral("xyz"), b), 0);
    EXPECT_EQ(LeveDist(a + QStringLiteral("xyz"), b), 3);
}
