/*
 * Tests the settings store TkmIniFile and the functions that turn a whole store into lines or a
 * stream and back. Files are prepared as raw bytes or through a plain TIniFile, read through the
 * store under test, then compared with what is on disk. Covered on the way are the memory of
 * earlier reads, the conversion of booleans, dates and splitter positions, the choice of the
 * default store, and use by several threads at once.
 */
#include "services/kmIniUnit.h"

#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/TStringList.h"
#include "core/kmStringUtilsCodePage.h"
#include "testkit/TempAppFolder.h"

#include <QBuffer>
#include <QThread>

namespace {

using KmIni = TempAppFolder;

} // namespace

TEST_F(KmIni, ReadsAreCachedMissesToo)
{
    TkmIniFile ini(path("c.ini"));
    // What is remembered is that the key is absent, not the default handed out for it.
    EXPECT_EQ(ini.ReadString("s", "absent", "first"), QStringLiteral("first"));
    // Another writer adds the key: the remembered miss still answers, with the new default.
    TIniFile other(path("c.ini"));
    other.WriteString("s", "absent", "now here");
    EXPECT_EQ(ini.ReadString("s", "absent", "second"), QStringLiteral("second"));
    // Forgets what was read, so the next read goes to the file and finds the other writer's key.
    ini.ClearCash();
    EXPECT_EQ(ini.ReadString("s", "absent", "third"), QStringLiteral("now here"));

    other.WriteString("s", "k", "old");
    EXPECT_EQ(ini.ReadString("s", "k", ""), QStringLiteral("old"));
    // A write must replace the remembered "old" and reach the file at once, since the other object
    // reads it straight away. DeleteKey below likewise overrides the remembered value.
    ini.WriteString("s", "k", "new");
    EXPECT_EQ(ini.ReadString("s", "k", ""), QStringLiteral("new"));
    EXPECT_EQ(other.ReadString("s", "k", ""), QStringLiteral("new"));
    ini.DeleteKey("s", "k");
    EXPECT_EQ(ini.ReadString("s", "k", "gone"), QStringLiteral("gone"));
}

TEST_F(KmIni, BooleansDatesAndSplitters)
{
    writeFile(path("b.ini"), StringToAnsi(u"[b]\r\nyes=Да\r\nno= нет \r\nnull=null\r\ntwo=2\r\nempty=\r\n"
                                          u"olddate=05.03.2024\r\nbaddate=32.13.2024\r\n"));
    TkmIniFile ini(path("b.ini"));
    // Just an absent key yields the default. An empty value is false even with a default of true,
    // and so is "null"; "2" counts as true. Case and surrounding spaces do not matter.
    const struct
    {
        const char* key;
        bool def, expected;
    } bools[] = {{"yes", false, true}, {"no", true, false},  {"null", true, false},
                 {"two", false, true}, {"empty", true, false}, {"absent", true, true}, {"absent", false, false}};
    for (const auto& c : bools)
        EXPECT_EQ(ini.ReadBool("b", c.key, c.def), c.expected) << c.key;

    // Dates are stored day first with slashes, so 5 March is 05/03/2024; the form with dots can
    // still be read.
    ini.WriteDate("d", "from", QDate(2024, 3, 5));
    EXPECT_TRUE(readFile(path("b.ini")).contains("from=05/03/2024\r\n"));
    EXPECT_EQ(ini.ReadDate("d", "from", QDate()), QDate(2024, 3, 5));
    EXPECT_EQ(ini.ReadDate("b", "olddate", QDate()), QDate(2024, 3, 5));
    EXPECT_EQ(ini.ReadDate("b", "absent", QDate(2020, 1, 31)), QDate(2020, 1, 31));
    EXPECT_EQ(ini.ReadDate("b", "absent", QDate()), QDate());
    // Text that is no date reads as no date, not as the default.
    EXPECT_EQ(ini.ReadDate("b", "baddate", QDate(2020, 1, 31)), QDate());

    // The lower bound lifts 5 to 10, and the result is at least 1 even where the minimum is 0 or
    // -10. A maximum of 0 means no upper bound, so 150 passes; with 400 given, 500 is cut to 400.
    // nullptr stands for an absent key.
    const struct
    {
        const char* stored;
        int def, min, max, expected;
    } splitters[] = {
        {"150", 0, 10, 0, 150},  {"5", 0, 10, 0, 10},   {"0", 0, 0, 0, 1},    {"-7", 0, -10, 0, 1},
        {"500", 0, 10, 400, 400}, {"400", 0, 10, 400, 400}, {"399", 0, 10, 400, 399}, {nullptr, 70, 10, 0, 70},
    };
    for (const auto& c : splitters) {
        if (c.stored)
            ini.WriteString("sp", "pos", c.stored);
        else
            ini.DeleteKey("sp", "pos");
        EXPECT_EQ(ini.ReadSplitter("sp", "pos", c.def, c.min, c.max), c.expected) << (c.stored ? c.stored : "absent");
    }
}

TEST_F(KmIni, FirstStoreIsTheDefault)
{
    EXPECT_EQ(DefaultIniFile(), nullptr);
    {
        TkmIniFile first(path("1.ini"));
        TkmIniFile second(path("2.ini"));
        // Creating a second store does not displace the first as default.
        EXPECT_EQ(DefaultIniFile(), &first);
    }
    EXPECT_EQ(DefaultIniFile(), nullptr);
    // A store opened by registry key also becomes the default. Its values land in the file that
    // RegistryIniFileName derives from the key.
    auto registry = std::make_unique<TkmIniFile>(LocalSettingsRegistryKey(), false);
    EXPECT_EQ(DefaultIniFile(), registry.get());
    registry->WriteString("common", "x", "1");
    EXPECT_TRUE(readFile(RegistryIniFileName(LocalSettingsRegistryKey())).contains("[common]\r\nx=1\r\n"));
    registry.reset();
    EXPECT_EQ(DefaultIniFile(), nullptr);
}

TEST_F(KmIni, WholeContentToListsAndStreams)
{
    writeFile(path("w.ini"), "; comment\r\n[one]\r\na=1\r\nb = 2\r\n\r\n[two]\r\nc=3\r\n");
    TkmIniFile ini(path("w.ini"));
    TStringList lines;
    IniToStrings(ini, lines);
    // Comments, blank lines and the spaces around "=" do not survive the conversion.
    EXPECT_EQ(lines.toStringList(), QStringList({"[one]", "a=1", "b=2", "[two]", "c=3"}));

    TStringList replacement{QStringLiteral("[three]"), QStringLiteral("d=4"), QStringLiteral("[One]"),
                            QStringLiteral("e=5")};
    // Replaces the whole content: key a is gone. Section names keep their spelling, yet "one"
    // still finds "One".
    StringsToIni(ini, replacement);
    TStringList sections;
    ini.ReadSections(sections);
    EXPECT_EQ(sections.toStringList(), QStringList({"three", "One"}));
    EXPECT_EQ(ini.ReadString("one", "a", "gone"), QStringLiteral("gone"));
    EXPECT_EQ(ini.ReadString("one", "e", ""), QStringLiteral("5"));

    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    IniToStream(ini, stream);
    // The stream is left rewound, so StreamToIni can read it below without a seek.
    EXPECT_EQ(stream.pos(), 0);
    EXPECT_EQ(stream.data(), QByteArray("[three]\r\nd=4\r\n[One]\r\ne=5\r\n"));

    // Braces are needed here: with parentheses this line would declare a function.
    TMemIniFile mem{QString()};
    StreamToIni(mem, stream);
    TStringList text;
    IniToStrings(mem, text);
    EXPECT_EQ(text.toStringList(), QStringList({"[three]", "d=4", "[One]", "e=5"}));
}

TEST_F(KmIni, SharedByThreads)
{
    TkmIniFile ini(path("threads.ini"));
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it; ini is shared by reference and must
        // outlive the threads.
        threads.emplace_back(QThread::create([&ini, t] {
            for (int i = 0; i < 50; ++i) {
                ini.WriteInteger(QStringLiteral("t%1").arg(t), QStringLiteral("k%1").arg(i), i);
                // Reads the section the next thread is writing, with 3 wrapping round to 0. The
                // result depends on timing, so it is not checked.
                ini.ReadInteger(QStringLiteral("t%1").arg((t + 1) % 4), QStringLiteral("k%1").arg(i), 0);
            }
        }));
        threads.back()->start();
    }
    // Every thread must end before the file is checked and before the QThread objects go, as
    // destroying a running one aborts the program.
    for (auto& th : threads)
        th->wait();
    // A separate object reads the file itself, so writes that reached just the shared store's
    // memory would show up as missing keys.
    TIniFile check(path("threads.ini"));
    for (int t = 0; t < 4; ++t) {
        TStringList keys;
        check.ReadSection(QStringLiteral("t%1").arg(t), keys);
        EXPECT_EQ(keys.Count(), 50);
        EXPECT_EQ(check.ReadInteger(QStringLiteral("t%1").arg(t), "k49", 0), 49);
    }
}
