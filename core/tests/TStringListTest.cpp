#include "core/TStringList.h"

#include "core/Exception.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QStringList lines(const TStringList& l) { return l.toStringList(); }

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(TStringList, TextEndsEveryLineWithCrLfAndSplitsAtAnyLineBreak)
{
    EXPECT_EQ(TStringList({"a", "b"}).Text(), QStringLiteral("a\r\nb\r\n"));
    EXPECT_EQ(TStringList().Text(), QString());

    const struct { const char* text; QStringList expected; } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\n", {"a"}},
        {"a\r\n\r\n", {"a", ""}},
        {"\n", {""}},
        {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"a\n\rb", {"a", "", "b"}},
        {"x\ty \r\n", {"x\ty "}},
    };
    for (const auto& c : cases) {
        TStringList l;
        l.SetText(QString::fromUtf8(c.text));
        EXPECT_EQ(lines(l), c.expected) << c.text;
    }
}

TEST(TStringList, NameValueAccess)
{
    TStringList l({"Name=Аптека", "plain", "=empty name", "Code=1=2"});
    EXPECT_EQ(l.Names(0), QStringLiteral("Name"));
    EXPECT_EQ(l.Names(1), QString());
    EXPECT_EQ(l.ValueFromIndex(1), QString()); // a line without "=" has no value
    EXPECT_EQ(l.ValueFromIndex(3), QStringLiteral("1=2"));
    EXPECT_EQ(l.Values(QStringLiteral("NAME")), QStringLiteral("Аптека"));
    EXPECT_EQ(l.Values(QStringLiteral("plain")), QString());
    EXPECT_EQ(l.Values(QString()), QStringLiteral("empty name"));
    EXPECT_EQ(l.IndexOfName(QStringLiteral("code")), 3);

    l.SetValues(QStringLiteral("name"), QStringLiteral("Склад"));
    EXPECT_EQ(l.Strings(0), QStringLiteral("name=Склад")); // replaced in place
    l.SetValues(QStringLiteral("New"), QStringLiteral("x"));
    EXPECT_EQ(l.Strings(4), QStringLiteral("New=x"));
    l.SetValues(QStringLiteral("CODE"), QString()); // an empty value deletes the line
    EXPECT_EQ(l.IndexOfName(QStringLiteral("Code")), -1);
    EXPECT_EQ(l.Count(), 4);
    l.SetValueFromIndex(0, QStringLiteral("Касса"));
    EXPECT_EQ(l.Strings(0), QStringLiteral("name=Касса"));

    TStringList colon({"a:1"});
    colon.SetNameValueSeparator(u':');
    EXPECT_EQ(colon.Values(QStringLiteral("A")), QStringLiteral("1"));

    TStringList exact({"Key=1"});
    exact.SetCaseSensitive(true);
    EXPECT_EQ(exact.IndexOfName(QStringLiteral("key")), -1);
}

TEST(TStringList, CaseInsensitiveByDefaultForCyrillicToo)
{
    TStringList l({"Яблоко", "груша"});
    EXPECT_EQ(l.IndexOf(QStringLiteral("ЯБЛОКО")), 0);
    EXPECT_EQ(l.IndexOf(QStringLiteral("ГРУША")), 1);
    EXPECT_EQ(l.IndexOf(QStringLiteral("слива")), -1);
    l.SetCaseSensitive(true);
    EXPECT_EQ(l.IndexOf(QStringLiteral("ЯБЛОКО")), -1);
}

TEST(TStringList, SortedListKeepsOrderAndObeysDuplicates)
{
    TStringList l;
    l.SetSorted(true);
    for (const char* s : {"в", "А", "б", "Г"})
        l.Add(QString::fromUtf8(s));
    EXPECT_EQ(lines(l), QStringList({"А", "б", "в", "Г"}));

    // dupIgnore: the line already there stays, its index is returned.
    EXPECT_EQ(l.Add(QStringLiteral("Б")), 1);
    EXPECT_EQ(l.Count(), 4);
    EXPECT_EQ(l.IndexOf(QStringLiteral("В")), 2);
    int at = -1;
    EXPECT_FALSE(l.Find(QStringLiteral("аа"), at));
    EXPECT_EQ(at, 1);

    l.SetDuplicates(TDuplicates::dupError);
    EXPECT_THROW(l.Add(QStringLiteral("г")), Exception);
    EXPECT_EQ(l.Count(), 4);
    // Many lines at once: a refused duplicate leaves the list as it was.
    EXPECT_THROW(l.SetText(QStringLiteral("x\r\ny\r\nX")), Exception);
    EXPECT_EQ(lines(l), QStringList({"А", "б", "в", "Г"}));

    l.SetDuplicates(TDuplicates::dupAccept);
    l.Add(QStringLiteral("б"));
    EXPECT_EQ(l.Count(), 5);
    EXPECT_EQ(l.IndexOf(QStringLiteral("Б")), 1);

    EXPECT_THROW(l.Insert(0, QStringLiteral("z")), Exception);
    EXPECT_THROW(l.SetStrings(0, QStringLiteral("z")), Exception);
    EXPECT_THROW(l.Exchange(0, 1), Exception);
}

TEST(TStringList, SortedBulkAddGivesTheOutcomeOfAddingOneByOne)
{
    TStringList l({"b", "a"});
    l.SetSorted(true);
    l.AddStrings(QStringList({"C", "A", "c", "d"})); // "A" duplicates "a", "c" duplicates "C"
    EXPECT_EQ(lines(l), QStringList({"a", "b", "C", "d"}));

    l.SetText(QStringLiteral("z\r\ny\r\nZ"));
    EXPECT_EQ(lines(l), QStringList({"y", "z"}));

    // The order of a bulk sort and the search by halves agree, whatever the letters.
    const QStringList mixed = {"ёж", "Ель", "ЯМА", "_x", "Zeta", "alpha", "Ösel", "𝐀b", "[", "aLPHA2", "ж"};
    l.SetText(mixed.join(u'\n'));
    for (const QString& s : mixed)
        EXPECT_EQ(l.Strings(l.IndexOf(s.toUpper())), s);
}

TEST(TStringList, SetValuesOnSortedListMovesTheLineToItsPlace)
{
    TStringList l({"b=2", "c=3"});
    l.SetSorted(true);
    l.SetValues(QStringLiteral("a"), QStringLiteral("1"));
    l.SetValues(QStringLiteral("B"), QStringLiteral("20"));
    EXPECT_EQ(lines(l), QStringList({"a=1", "B=20", "c=3"}));
}

TEST(TStringList, SwitchingCaseRuleResortsASortedList)
{
    TStringList l({"b", "B", "a", "A"});
    l.SetDuplicates(TDuplicates::dupAccept);
    l.SetSorted(true);
    EXPECT_EQ(lines(l), QStringList({"a", "A", "b", "B"})); // stable among equals
    l.SetCaseSensitive(true);
    EXPECT_EQ(lines(l), QStringList({"A", "B", "a", "b"}));
}

TEST(TStringList, ObjectsFollowTheirLines)
{
    TStringList l;
    l.AddObject(QStringLiteral("c"), qint64(3));
    l.Add(QStringLiteral("a"));
    l.AddObject(QStringLiteral("b"), qint64(2));
    l.Sort();
    EXPECT_EQ(lines(l), QStringList({"a", "b", "c"}));
    EXPECT_FALSE(l.Objects(0).isValid());
    EXPECT_EQ(l.Objects(1).toLongLong(), 2);
    EXPECT_EQ(l.IndexOfObject(QVariant(qint64(3))), 2);

    // Longest first: the comparer works on indexes of the list as it stood.
    l.SetText(QStringLiteral("aa\r\nb\r\nccc"));
    l.SetObjects(0, 2);
    l.CustomSort([](const TStringList& list, int i, int j) {
        return int(list[j].size() - list[i].size());
    });
    EXPECT_EQ(lines(l), QStringList({"ccc", "aa", "b"}));
    EXPECT_EQ(l.Objects(1).toInt(), 2);

    TStringList copy = l;
    copy.SetObjects(1, 5);
    EXPECT_EQ(l.Objects(1).toInt(), 2); // a copy is a value

    l.Move(0, 2);
    EXPECT_EQ(lines(l), QStringList({"aa", "b", "ccc"}));
    EXPECT_EQ(l.Objects(0).toInt(), 2);
    l.Delete(0);
    EXPECT_FALSE(l.Objects(0).isValid());
    EXPECT_THROW(l.Strings(2), Exception);
}

TEST(TStringList, DelimitedAndCommaText)
{
    TStringList l({"a b", "c", "", "d\"e", "f,g"});
    EXPECT_EQ(l.CommaText(), QStringLiteral("\"a b\",c,,\"d\"\"e\",\"f,g\""));
    TStringList single({""});
    EXPECT_EQ(single.CommaText(), QStringLiteral("\"\""));

    const struct { const char* text; char delimiter; bool strict; QStringList expected; } cases[] = {
        {"", ',', false, {}},
        {"a b,\"c,d\",,e", ',', false, {"a", "b", "c,d", "", "e"}},
        {"  a ,  b  ", ',', false, {"a", "b"}},
        {"a,", ',', false, {"a", ""}},
        {",", ',', false, {"", ""}},
        {"\"\"", ',', false, {""}},
        {"\"x\"\"y\",\"open", ',', false, {"x\"y", "open"}},
        {"a b;c ;;", ';', true, {"a b", "c ", "", ""}},
        {"\"1;2\";3", ';', true, {"1;2", "3"}},
    };
    for (const auto& c : cases) {
        TStringList r;
        r.SetDelimiter(QChar(c.delimiter));
        r.SetStrictDelimiter(c.strict);
        r.SetDelimitedText(QString::fromUtf8(c.text));
        EXPECT_EQ(lines(r), c.expected) << c.text;
    }

    TStringList strict({"a b", "c;d", " e"});
    strict.SetDelimiter(u';');
    strict.SetStrictDelimiter(true);
    EXPECT_EQ(strict.DelimitedText(), QStringLiteral("a b;\"c;d\"; e"));
    TStringList back;
    back.SetDelimiter(u';');
    back.SetStrictDelimiter(true);
    back.SetDelimitedText(strict.DelimitedText());
    EXPECT_EQ(lines(back), lines(strict));

    TStringList comma;
    comma.SetCommaText(l.CommaText());
    EXPECT_EQ(lines(comma), lines(l));
}

TEST(TStringList, FilesInAnsiByDefaultAndInUnicodeByByteOrderMark)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("list.txt"));

    TStringList l({QStringLiteral("Аптека №1"), QStringLiteral("Ёж€ 中")});
    l.SaveToFile(path);
    // Windows-1251; a character outside the code page is written as "?".
    EXPECT_EQ(readAll(path), QByteArray("\xC0\xEF\xF2\xE5\xEA\xE0 \xB9" "1\r\n\xA8\xE6\x88 ?\r\n"));
    TStringList r;
    r.LoadFromFile(path);
    EXPECT_EQ(r.Encoding(), TEncoding::ANSI);
    EXPECT_EQ(lines(r), QStringList({QStringLiteral("Аптека №1"), QStringLiteral("Ёж€ ?")}));

    const struct { QByteArray bytes; TEncoding found; } boms[] = {
        {QByteArray("\xEF\xBB\xBF") + QStringLiteral("Цена=1\r\nЁ").toUtf8(), TEncoding::UTF8},
        {QByteArray("\xFF\xFE", 2) + QByteArray("\x26\x04\x35\x04\x3D\x04\x30\x04=\0" "1\0\r\0\n\0\x01\x04", 18),
         TEncoding::Unicode},
        {QByteArray("\xFE\xFF", 2) + QByteArray("\x04\x26\x04\x35\x04\x3D\x04\x30\0=\0" "1\0\r\0\n\x04\x01", 18),
         TEncoding::BigEndianUnicode},
    };
    for (const auto& c : boms) {
        writeAll(path, c.bytes);
        TStringList u;
        u.LoadFromFile(path);
        EXPECT_EQ(u.Encoding(), c.found);
        EXPECT_EQ(lines(u), QStringList({QStringLiteral("Цена=1"), QStringLiteral("Ё")}));
        // Saved back in the encoding it came in, with its mark.
        u.SaveToFile(path);
        EXPECT_EQ(readAll(path), c.bytes + (c.found == TEncoding::UTF8 ? QByteArray("\r\n")
                                            : c.found == TEncoding::Unicode ? QByteArray("\r\0\n\0", 4)
                                                                             : QByteArray("\0\r\0\n", 4)));
    }

    // A given encoding: UTF-8 without a mark is read as such; a mark of that encoding is skipped.
    writeAll(path, QStringLiteral("Ёлка").toUtf8());
    TStringList u8;
    u8.LoadFromFile(path, TEncoding::UTF8);
    EXPECT_EQ(lines(u8), QStringList({QStringLiteral("Ёлка")}));
    u8.SetWriteBOM(false);
    u8.SaveToFile(path, TEncoding::UTF8);
    EXPECT_EQ(readAll(path), QStringLiteral("Ёлка\r\n").toUtf8());

    EXPECT_THROW(r.LoadFromFile(dir.filePath(QStringLiteral("missing.txt"))), Exception);
    EXPECT_EQ(r.Count(), 2); // a failed load keeps the lines
    EXPECT_THROW(r.SaveToFile(dir.filePath(QStringLiteral("no/such/folder.txt"))), Exception);
}

TEST(TStringList, StreamsReadFromTheCurrentPosition)
{
    QByteArray bytes("skip\xC0\r\n\xFF");
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::ReadWrite));
    buffer.seek(4);
    TStringList l;
    l.LoadFromStream(buffer);
    EXPECT_EQ(lines(l), QStringList({QStringLiteral("А"), QStringLiteral("я")}));

    QByteArray out;
    QBuffer sink(&out);
    ASSERT_TRUE(sink.open(QIODevice::WriteOnly));
    l.SaveToStream(sink, TEncoding::ASCII);
    EXPECT_EQ(out, QByteArray("?\r\n?\r\n"));

    QByteArray utf7;
    QBuffer utf7Sink(&utf7);
    ASSERT_TRUE(utf7Sink.open(QIODevice::ReadWrite));
    TStringList({QStringLiteral("Привет a+b")}).SaveToStream(utf7Sink, TEncoding::UTF7);
    EXPECT_EQ(utf7, QByteArray("+BB8EQAQ4BDIENQRC a+-b\r\n"));
    utf7Sink.seek(0);
    l.LoadFromStream(utf7Sink, TEncoding::UTF7);
    EXPECT_EQ(lines(l), QStringList({QStringLiteral("Привет a+b")}));
}
