/*
 * Exercises the ini classes on files in a temporary folder: what they read from given bytes, and
 * which bytes they leave behind after a change. Tests usually prepare a file with writeFile, act
 * through an ini object, and then compare the bytes or read through a second object, so that a
 * value held in memory cannot hide a failed save. TIniFile has its change on disk when the call
 * returns, TMemIniFile only after UpdateFile, and TRegistryIniFile keeps a file per key.
 * StringToAnsi supplies the bytes where the file is in the Windows code page.
 */
#include "services/IniFiles.h"

#include "core/Exception.h"
#include "core/TStringList.h"
#include "core/kmStringUtilsCodePage.h"
#include "testkit/TempAppFolder.h"

#include <QBuffer>

namespace {

using IniFiles = TempAppFolder;

// A settings file as Windows programs leave it: Windows-1251, CR LF, mixed case, comments, blanks
// around "=", a quoted value and a key given twice.
const QString handWritten = QStringLiteral(
    "; настройки рабочего места\r\n"
    "[Common]\r\n"
    "DateSeparator=.\r\n"
    "CalcName = calc.exe \r\n"
    "Путь=\"C:\\Program Files\\Ost Price\\\"\r\n"
    "Путь=второй\r\n"
    "\r\n"
    "[Настройки Сетки]\r\n"
    "ШиринаКолонки=120\r\n"
    ";Старое=1\r\n"
    "\r\n"
    "[internet]\r\n"
    "smtpserver=mail.example.ru\r\n");

// Takes a non-const reference, so it needs a named list, not a temporary.
QStringList list(TStringList& l) { return l.toStringList(); }

} // namespace

TEST_F(IniFiles, HandWrittenWindowsFileReadsWithoutCase)
{
    writeFile(path("w.ini"), StringToAnsi(handWritten));
    TIniFile ini(path("w.ini"));
    // Of the two "Путь" lines the first wins. Its outer quotes are removed, and the backslash
    // before the closing one is an ordinary character, not an escape. A key behind ";" does not
    // exist.
    const struct
    {
        QString section, key, expected;
    } cases[] = {
        {"common", "DATESEPARATOR", "."},
        {"COMMON", "calcname", "calc.exe"},
        {"Common", "пУТЬ", "C:\\Program Files\\Ost Price\\"},
        {"настройки сетки", "ширинаколонки", "120"},
        {"НАСТРОЙКИ СЕТКИ", "Старое", "(нет)"},
        {"Internet", "SmtpServer", "mail.example.ru"},
        {"nowhere", "x", "(нет)"},
    };
    // The default "(нет)" occurs nowhere in the file, so getting it proves that the key was not
    // found.
    for (const auto& c : cases)
        EXPECT_EQ(ini.ReadString(c.section, c.key, QStringLiteral("(нет)")), c.expected) << c.key.toStdString();

    TStringList l;
    // Names come back in file order and in the file's spelling, whatever case the lookups use.
    // Each call replaces what the list held before.
    ini.ReadSections(l);
    EXPECT_EQ(list(l), QStringList({"Common", "Настройки Сетки", "internet"}));
    ini.ReadSection(QStringLiteral("COMMON"), l);
    // The repeated key is listed twice, although ReadString reaches just the first.
    EXPECT_EQ(list(l), QStringList({"DateSeparator", "CalcName", "Путь", "Путь"}));
    ini.ReadSectionValues(QStringLiteral("настройки сетки"), l);
    EXPECT_EQ(list(l), QStringList({"ШиринаКолонки=120"}));
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("INTERNET")));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("nowhere")));
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("common"), QStringLiteral("путь")));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("common"), QStringLiteral("Старое")));
}

TEST_F(IniFiles, RewritingChangesOnlyTheLinesThatChange)
{
    writeFile(path("w.ini"), StringToAnsi(handWritten));
    {
        TIniFile ini(path("w.ini"));
        // The key keeps the file's spelling "CalcName", but the rewritten line loses its blanks
        // around "=".
        ini.WriteString(QStringLiteral("COMMON"), QStringLiteral("calcname"), QStringLiteral("kcalc"));
        // A new key goes behind the last non-blank line of its section, here the comment
        // ";Старое=1", so the blank line still separates the sections.
        ini.WriteString(QStringLiteral("настройки сетки"), QStringLiteral("Высота"), QStringLiteral("18"));
        // A new section goes to the end of the file, after a blank line.
        ini.WriteString(QStringLiteral("Новый"), QStringLiteral("Ключ"), QStringLiteral("значение"));
        // Writing the value already there must leave the line as it is.
        ini.WriteString(QStringLiteral("common"), QStringLiteral("DateSeparator"), QStringLiteral("."));
    }
    const QString expected = QStringLiteral(
        "; настройки рабочего места\r\n"
        "[Common]\r\n"
        "DateSeparator=.\r\n"
        "CalcName=kcalc\r\n"
        "Путь=\"C:\\Program Files\\Ost Price\\\"\r\n"
        "Путь=второй\r\n"
        "\r\n"
        "[Настройки Сетки]\r\n"
        "ШиринаКолонки=120\r\n"
        ";Старое=1\r\n"
        "Высота=18\r\n"
        "\r\n"
        "[internet]\r\n"
        "smtpserver=mail.example.ru\r\n"
        "\r\n"
        "[Новый]\r\n"
        "Ключ=значение\r\n");
    // Comparing bytes, not values, also covers the encoding, comments, blank lines and the
    // untouched duplicate key.
    EXPECT_EQ(readFile(path("w.ini")), StringToAnsi(expected));
}

TEST_F(IniFiles, FileKeepsItsEncodingAndLineEnds)
{
    // The first three bytes are the UTF-8 byte order mark, and the lines end in a bare LF. The
    // added line must follow both.
    writeFile(path("u.ini"), "\xEF\xBB\xBF[a]\nk=\xD0\xB4\xD0\xB0\n");
    {
        TIniFile ini(path("u.ini"));
        EXPECT_EQ(ini.ReadString("A", "K", ""), QStringLiteral("да"));
        ini.WriteString("a", "n", QStringLiteral("нет"));
    }
    EXPECT_EQ(readFile(path("u.ini")), QByteArray("\xEF\xBB\xBF[a]\nk=\xD0\xB4\xD0\xB0\nn=\xD0\xBD\xD0\xB5\xD1\x82\n"));

    // A character the code page lacks would be lost: the file turns to UTF-8 instead.
    writeFile(path("a.ini"), StringToAnsi(u"[a]\r\nk=да\r\n"));
    {
        TIniFile ini(path("a.ini"));
        // Windows-1251 has the euro sign but not the check mark, so it is the latter that forces
        // the change of encoding.
        ini.WriteString("a", "sign", QStringLiteral("€ ✓"));
    }
    // The old lines are converted too: "да" was two bytes in the code page and is now four. A file
    // with mixed encodings would be unreadable.
    EXPECT_TRUE(readFile(path("a.ini")).startsWith("\xEF\xBB\xBF[a]\r\nk=\xD0\xB4\xD0\xB0\r\n"));
    TIniFile again(path("a.ini"));
    EXPECT_EQ(again.ReadString("a", "sign", ""), QStringLiteral("€ ✓"));
    EXPECT_EQ(again.ReadString("a", "k", ""), QStringLiteral("да"));

    // Nothing here creates the folder "new" beforehand. A new file starts in the Windows code page
    // with CR LF.
    TIniFile fresh(path("new/fresh.ini"));
    fresh.WriteString("S", "k", QStringLiteral("значение"));
    EXPECT_EQ(readFile(path("new/fresh.ini")), StringToAnsi(u"[S]\r\nk=значение\r\n"));
}

TEST_F(IniFiles, ValuesComeBackAsWritten)
{
    TIniFile ini(path("v.ini"));
    // Each value would suffer from plain reading: outer blanks are trimmed, outer quotes removed,
    // and "=" or ";" has a meaning of its own in the file.
    const QString values[] = {QStringLiteral(" leading"), QStringLiteral("trailing "), QStringLiteral(" "),
                              QStringLiteral("\"quoted\""), QStringLiteral("'a'"), QStringLiteral("a=b;c"),
                              QStringLiteral("\""), QString()};
    int n = 0;
    for (const QString& v : values)
        ini.WriteString("v", QStringLiteral("k%1").arg(n++), v);
    TIniFile reread(path("v.ini"));
    // Keys are numbered k0 to k7 in the order of the array, so the count must restart for the
    // second pass.
    n = 0;
    // The last value is empty and must come back empty, not as the default, since its key exists.
    for (const QString& v : values)
        EXPECT_EQ(reread.ReadString("v", QStringLiteral("k%1").arg(n++), QStringLiteral("(нет)")), v);
}

TEST_F(IniFiles, TextThatWouldBreakTheFileIsRefused)
{
    TIniFile ini(path("r.ini"));
    ini.WriteString("s", "k", "v");
    // Taken after one valid write, so there is content that a refused write could damage.
    const QByteArray before = readFile(path("r.ini"));
    // Written as they are, these would change the file's structure: the line breaks would start a
    // section of their own, "k=1" would read back as key "k", and "[k" would look like a section
    // header. The last case has a section that does not exist yet.
    const struct
    {
        QString section, key, value;
    } bad[] = {
        {"s", "k", "line\r\n[other]\r\nkey=x"}, {"s", "k=1", "v"}, {"s", "", "v"}, {"s]", "k", "v"}, {"s", "[k", "v"},
        {"new", "k", "two\nlines"},
    };
    for (const auto& c : bad)
        EXPECT_THROW(ini.WriteString(c.section, c.key, c.value), Exception) << c.key.toStdString();
    EXPECT_EQ(readFile(path("r.ini")), before);
    // A refused write leaves no trace, not even an empty section.
    TStringList sections;
    // Asks the object itself, because a section "new" left in memory would reach the file with the
    // next valid write.
    ini.ReadSections(sections);
    EXPECT_EQ(list(sections), QStringList({"s"}));
    EXPECT_EQ(ini.ReadString("s", "k", ""), QStringLiteral("v"));
}

TEST_F(IniFiles, IniFileWritesThroughAndSeesOtherWriters)
{
    TIniFile one(path("shared.ini"));
    // Both objects are created before the file has content, so a read must look at the file and
    // not at what it held on construction.
    TIniFile two(path("shared.ini"));
    one.WriteString("s", "a", "1");
    EXPECT_EQ(two.ReadString("s", "a", ""), QStringLiteral("1"));
    two.WriteString("s", "b", "2");
    EXPECT_EQ(one.ReadString("s", "b", ""), QStringLiteral("2"));
    // The write through the second object must keep the first one's key, not save an older picture
    // of the file over it.
    EXPECT_EQ(one.ReadString("s", "a", ""), QStringLiteral("1"));
    one.EraseSection("S");
    EXPECT_FALSE(two.SectionExists("s"));

    TMemIniFile mem(path("shared.ini"));
    mem.WriteString("m", "k", "v");
    // Until UpdateFile the change exists in memory alone.
    EXPECT_FALSE(readFile(path("shared.ini")).contains("[m]"));
    mem.UpdateFile();
    EXPECT_TRUE(readFile(path("shared.ini")).contains("[m]\r\nk=v\r\n"));
}

TEST_F(IniFiles, EraseAndDelete)
{
    // Repeats on purpose: x and X are the same key, and [a] and [A] the same section, because
    // names ignore case.
    writeFile(path("e.ini"), "[a]\r\nx=1\r\ny=2\r\nX=3\r\n[b]\r\nz=1\r\n[A]\r\nw=4\r\n");
    TIniFile ini(path("e.ini"));
    // Both x=1 and X=3 go. Removing just the first would let the second surface as the key's
    // value.
    ini.DeleteKey("a", "x");
    EXPECT_EQ(readFile(path("e.ini")), QByteArray("[a]\r\ny=2\r\n[b]\r\nz=1\r\n[A]\r\nw=4\r\n"));
    // Takes both blocks of that name, the one at the end included.
    ini.EraseSection("a");
    EXPECT_EQ(readFile(path("e.ini")), QByteArray("[b]\r\nz=1\r\n"));
    // Erasing what does not exist is no error and leaves the bytes alone.
    ini.DeleteKey("none", "x");
    ini.EraseSection("none");
    EXPECT_EQ(readFile(path("e.ini")), QByteArray("[b]\r\nz=1\r\n"));
}

TEST_F(IniFiles, TypedValues)
{
    writeFile(path("t.ini"),
              "[t]\r\nhex=$1F\r\nchex=0x1f\r\nbad=12a\r\nyes=5\r\nno=0\r\ncomma=1,5\r\npoint=2.25\r\n"
              "date=05.03.2024\r\nstamp=05.03.2024 09:07:02\r\nblob=00FF10\r\n");
    TIniFile ini(path("t.ini"));
    // Both hexadecimal spellings are accepted: $1F and 0x1f are 16 + 15 = 31.
    EXPECT_EQ(ini.ReadInteger("t", "hex", 0), 31);
    EXPECT_EQ(ini.ReadInteger("t", "chex", 0), 31);
    // A number followed by other text counts as invalid as a whole: "12a" gives the default, not
    // 12.
    EXPECT_EQ(ini.ReadInteger("t", "bad", -1), -1);
    EXPECT_EQ(ini.ReadInteger("t", "none", 7), 7);
    // Nonzero counts as true, not just 1.
    EXPECT_TRUE(ini.ReadBool("t", "yes", false));
    EXPECT_FALSE(ini.ReadBool("t", "no", true));
    EXPECT_TRUE(ini.ReadBool("t", "none", true));
    // Comma and point are both read as the decimal sign, while WriteFloat below writes a point.
    EXPECT_EQ(ini.ReadFloat("t", "comma", 0), 1.5);
    EXPECT_EQ(ini.ReadFloat("t", "point", 0), 2.25);
    EXPECT_EQ(ini.ReadFloat("t", "bad", -1), -1);
    // Day comes before month: 05.03.2024 is 5 March.
    EXPECT_EQ(ini.ReadDate("t", "date", QDate()), QDate(2024, 3, 5));
    EXPECT_EQ(ini.ReadDate("t", "bad", QDate(2000, 1, 1)), QDate(2000, 1, 1));
    EXPECT_EQ(ini.ReadDateTime("t", "stamp", QDateTime()), QDateTime(QDate(2024, 3, 5), QTime(9, 7, 2)));

    ini.WriteFloat("t", "f", 1234.5);
    ini.WriteBool("t", "b", true);
    ini.WriteInteger("t", "i", -12);
    // 2 to the power of 40 does not fit in 32 bits, so a narrower path on writing or reading would
    // show.
    ini.WriteInt64("t", "i64", 1LL << 40);
    EXPECT_EQ(ini.ReadString("t", "f", ""), QStringLiteral("1234.5"));
    EXPECT_EQ(ini.ReadString("t", "b", ""), QStringLiteral("1"));
    EXPECT_EQ(ini.ReadInteger("t", "i", 0), -12);
    EXPECT_EQ(ini.ReadInt64("t", "i64", 0), 1LL << 40);

    QByteArray bytes;
    QBuffer out(&bytes);
    // The buffer must be open before the call, which writes the decoded bytes into it and returns
    // their number.
    out.open(QIODevice::WriteOnly);
    EXPECT_EQ(ini.ReadBinaryStream("t", "blob", out), 3);
    // The length is given because the first byte is zero and would end a C string at once.
    EXPECT_EQ(bytes, QByteArray("\x00\xFF\x10", 3));
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    ini.WriteBinaryStream("t", "blob2", in);
    EXPECT_EQ(ini.ReadString("t", "blob2", ""), QStringLiteral("00FF10"));
}

TEST_F(IniFiles, RegistryStandInIsAnIniFilePerKey)
{
    // Taken before SetAppParamIni changes the answer. The first two objects use this key.
    const QString key = LocalSettingsRegistryKey();
    {
        TRegistryIniFile reg(key);
        EXPECT_EQ(reg.Key(), key);
        EXPECT_EQ(reg.FileName(), RegistryIniFileName(key));
        EXPECT_TRUE(reg.FileName().startsWith(path("config/Kimbra/")));
        reg.WriteString("common", "HintsBottom", "1");
    }
    TRegistryIniFile again(key);
    EXPECT_EQ(again.ReadString("COMMON", "hintsbottom", ""), QStringLiteral("1"));
    // Changes the key that LocalSettingsRegistryKey returns from now on, so the third object must
    // be made after it. The earlier object keeps its file.
    SetAppParamIni(QStringLiteral("second"));
    TRegistryIniFile other(LocalSettingsRegistryKey());
    EXPECT_NE(other.FileName(), again.FileName());
    EXPECT_FALSE(other.SectionExists("common"));
}

TEST_F(IniFiles, MemoryIniTextRoundTrip)
{
    // With an empty file name the object works on memory alone. Braces are needed, since with
    // parentheses the line would declare a function.
    TMemIniFile mem{QString()};
    TStringList text{QStringLiteral("; c"), QStringLiteral("[A]"), QStringLiteral("k = v")};
    mem.SetStrings(text);
    EXPECT_EQ(mem.ReadString("a", "K", ""), QStringLiteral("v"));
    TStringList back;
    mem.GetStrings(back);
    // Lines that were not changed come back literally, with the comment and the blanks around "=".
    EXPECT_EQ(list(back), list(text));
}
