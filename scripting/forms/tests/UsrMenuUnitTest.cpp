/*
 * Checks user-defined menus from their XML text to the command that a click runs. The menus come
 * from four sources in a fixed order, two files in a folder and two entries in the file store, and
 * LoadUserMenus merges them into a menu bar around an anchor item. The fixture redirects the
 * folder to a temporary one and fills sources through SaveUsrMenuSource, so the tests use the same
 * writer and reader that the document tests examine by themselves. Visibility depends on the
 * current user's group and rights, which a recording user stands in for.
 */
#include "scripting/forms/UsrMenuUnit.h"

#include "core/kmStringUtilsCodePage.h"
#include "scripting/forms/tests/FormsTestSupport.h"
#include "testkit/TestPeer.h"
#include "testkit/TestUser.h"

#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

namespace {

// Script freedom defaults to true here, matching what ReadUsrMenu gives for an item without that
// attribute.
TUsrMenuItem entry(const QString& name, const QString& script = QString(), const QString& proc = QString(),
                   const QString& groups = QString(), bool freeScript = true, TUsrMenuItems items = {})
{
    return TUsrMenuItem{name, script, proc, groups, freeScript, std::move(items)};
}

// The captions of the menu bar's items; a sub-menu as "caption[sub, ...]".
QString shown(const QList<QAction*>& actions)
{
    // Sub-menus are rendered by recursion, so one string comparison covers captions, nesting,
    // separators and order.
    QStringList parts;
    for (QAction* a : actions) {
        QString text = a->isSeparator() ? QStringLiteral("-") : a->text();
        if (a->menu())
            text += u'[' + shown(a->menu()->actions()) + u']';
        parts << text;
    }
    return parts.join(QStringLiteral(", "));
}

// xmllint's verdict on a document.
QString xmllint(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path});
    p.waitForFinished(TestPeerWaitMs);
    return p.exitCode() == 0 ? QStringLiteral("ok") : QString::fromUtf8(p.readAllStandardError());
}

// A user whose registered rights are kept.
class RecordingUser : public TestUser
{
public:
    using TestUser::TestUser;
    QStringList Registered;
    // Grants each request and notes key, caption and index, so a test can compare which rights
    // were registered and in what order.
    bool CreateAccess(const QString& Key, const QString& Caption, const QString&, bool, bool, int Index) override
    {
        Registered << Key + u'|' + Caption + u'|' + QString::number(Index);
        return true;
    }
};

} // namespace

// Supplies a menu bar with three fixed items; the middle one is the anchor beside which user items
// are inserted.
class UsrMenuTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // Points the two file sources at a temporary directory, so the test neither reads nor
        // writes menus beside the program.
        SetUsrMenuFolder(folder.path());
        bar.addAction(QStringLiteral("Файл"));
        admin = bar.addAction(QStringLiteral("Администратор"));
        bar.addAction(QStringLiteral("Окна"));
    }
    void TearDown() override
    {
        // The folder setting outlives the fixture, while the temporary directory is deleted with
        // it, so the setting must not keep pointing there.
        SetUsrMenuFolder(QString());
        StoreTest::TearDown();
    }
    // Sources 0 and 1 are files, 2 and 3 are store entries; the store is handed over in either
    // case.
    void put(int source, const TUsrMenuItems& items) { SaveUsrMenuSource(UsrMenuSources().at(source), &store, items); }

    QTemporaryDir folder;
    QMenuBar bar;
    QAction* admin = nullptr;
};

TEST(UsrMenuDocument, WrittenInWindows1251AndReadBack)
{
    // The captions hold characters that XML must escape, Cyrillic text and guillemets for the code
    // page, a backslash path, a separator and a nested level, so the round trip below covers each
    // of them.
    const TUsrMenuItems items = {
        entry(QStringLiteral("Отчёты «склад»"), {}, {}, QStringLiteral("3;7"), true,
              {entry(QStringLiteral("Остатки & <цены>"), QStringLiteral("scripts\\ost.pas"), QStringLiteral("Run"),
                     {}, false),
               entry(QStringLiteral("-")),
               entry(QStringLiteral("Печать"), QStringLiteral("Накладная[Вариант 2].fr3"), QStringLiteral("print"))}),
        entry(QStringLiteral("Калькулятор"), QStringLiteral("/usr/bin/true"), QStringLiteral("--x \"y\"")),
    };
    const QByteArray doc = WriteUsrMenu(items);
    EXPECT_TRUE(doc.startsWith("<?xml version=\"1.0\" encoding=\"windows-1251\"?>")) << doc.left(60).constData();
    EXPECT_TRUE(doc.contains(StringToAnsi(u"Отчёты")));
    // The declaration alone proves nothing about the bytes; the absence of the UTF-8 form shows
    // that the text really was converted.
    EXPECT_FALSE(doc.contains(QStringLiteral("Отчёты").toUtf8()));
    // True is written as -1, empty groups still get their attribute, and a quote inside a value
    // becomes an entity.
    EXPECT_TRUE(doc.contains(StringToAnsi(u"<item Name=\"Калькулятор\" Script=\"/usr/bin/true\" proc=\"--x &quot;y&quot;\" "
                                          u"accessgroups=\"\" FreeScript=\"-1\"/>")))
        << doc.constData();
    EXPECT_EQ(items, ReadUsrMenu(doc));

    // The round trip would also pass if writer and reader shared a mistake, so a separate parser
    // judges the same bytes.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("m.xml")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(doc);
    file.close();
    EXPECT_EQ(QStringLiteral("ok"), xmllint(file.fileName()));
}

// Attribute names match in any letter case. For FreeScript, 0 and false mean false, -1 and True
// mean true, and a missing attribute means true, as the first case shows.
TEST(UsrMenuDocument, AttributesInAnyCaseAndFreeScriptDefaults)
{
    struct Case { QByteArray item; TUsrMenuItem expected; };
    const QList<Case> cases = {
        {"<item NAME=\"a\" script=\"s.pas\" PROC=\"p\" AccessGroups=\"1\"/>", entry("a", "s.pas", "p", "1", true)},
        {"<item Name=\"a\" FreeScript=\"0\"/>", entry("a", {}, {}, {}, false)},
        {"<item Name=\"a\" freescript=\"-1\"/>", entry("a", {}, {}, {}, true)},
        {"<item Name=\"a\" FreeScript=\"false\"/>", entry("a", {}, {}, {}, false)},
        {"<item Name=\"a\" FreeScript=\"True\"/>", entry("a", {}, {}, {}, true)},
    };
    for (const Case& c : cases) {
        const TUsrMenuItems read = ReadUsrMenu("<?xml version=\"1.0\"?><usrmenu>" + c.item + "</usrmenu>");
        ASSERT_EQ(1, read.size()) << c.item.constData();
        EXPECT_EQ(c.expected, read.first()) << c.item.constData();
    }
    // Without a declaration: UTF-8, else the ANSI code page.
    EXPECT_EQ(QStringLiteral("Меню"), ReadUsrMenu(QStringLiteral("<usrmenu><item Name=\"Меню\"/></usrmenu>").toUtf8()).first().Name);
    // In the ANSI code page the first two letters are the bytes CC E5, which cannot be UTF-8
    // because E5 is no continuation byte; that is what lets the reader tell the two encodings
    // apart.
    EXPECT_EQ(QStringLiteral("Меню"), ReadUsrMenu(StringToAnsi(u"<usrmenu><item Name=\"Меню\"/></usrmenu>")).first().Name);
    EXPECT_THROW(ReadUsrMenu("<usrmenu><item></usrmenu>"), Exception);
}

TEST(UsrMenuDocument, CommandLineJoinsProcAfterAQuestionMark)
{
    EXPECT_EQ(QStringLiteral("a.pas?Run"), entry("x", "a.pas", "Run").CommandLine());
    EXPECT_EQ(QStringLiteral("a.pas"), entry("x", "a.pas").CommandLine());
}

// Fills the four sources, then loads them repeatedly with different placements and compares the
// whole bar each time.
TEST_F(UsrMenuTest, FourSourcesComeBeforeTheAnchorInOrderAndAReloadLeavesNoDuplicates)
{
    const QList<TUsrMenuSource> sources = UsrMenuSources();
    ASSERT_EQ(4, sources.size());
    EXPECT_EQ((QStringList{"файл", "файл(1)", "база", "база(1)"}),
              (QStringList{sources[0].Word, sources[1].Word, sources[2].Word, sources[3].Word}));
    // File sources carry the full path, store sources just the name. The first part is the name of
    // the test program, so renaming the executable breaks these checks.
    EXPECT_EQ(folder.path() + QStringLiteral("/scripting_forms_tests.usrmenu.xml"), sources[0].FileName);
    EXPECT_EQ(folder.path() + QStringLiteral("/scripting_forms_tests.usrmenu1.xml"), sources[1].FileName);
    EXPECT_EQ(QStringLiteral("scripting_forms_tests.usrmenu.xml"), sources[2].FileName);
    EXPECT_EQ(QStringLiteral("scripting_forms_tests.usrmenu1.xml"), sources[3].FileName);

    put(0, {entry("F0a", "a.pas", "Run"), entry("F0b", {}, {}, {}, true, {entry("sub", "b.pas"), entry("-")})});
    put(1, {entry("F1", "c.pas", {}, {}, false)});
    put(2, {entry("S0", "d.pas")});
    put(3, {entry("S1", "e.pas")});

    const QString expected = QStringLiteral("Файл, F0a, F0b[sub, -], F1, S0, S1, Администратор, Окна");
    LoadUserMenus(&bar, admin, true);
    EXPECT_EQ(expected, shown(bar.actions()));
    // Loading again has to remove the items of the previous load first; otherwise each caption
    // would appear twice.
    LoadUserMenus(&bar, admin, true);
    EXPECT_EQ(expected, shown(bar.actions()));

    QAction* first = bar.actions().at(1);
    EXPECT_TRUE(first->objectName().startsWith(QStringLiteral("__usr_mnu_")));
    // The prefix has ten characters, which leaves ten more that tell the items apart.
    EXPECT_EQ(20, first->objectName().size());
    EXPECT_EQ(QStringLiteral("a.pas?Run"), first->statusTip());
    // The tag carries the FreeScript flag: 1 for this item, 0 for F1, which was saved with false.
    EXPECT_EQ(1, ComponentTag(first));
    QAction* f1 = bar.actions().at(3);
    EXPECT_EQ(QStringLiteral("c.pas"), f1->statusTip());
    EXPECT_EQ(0, ComponentTag(f1));

    // With false the items go after the anchor, still in source order, so the first one is not
    // pushed behind later ones.
    LoadUserMenus(&bar, admin, false);
    EXPECT_EQ(QStringLiteral("Файл, Администратор, F0a, F0b[sub, -], F1, S0, S1, Окна"), shown(bar.actions()));
    // Without an anchor the items go to the end of the bar, whatever the third argument says.
    LoadUserMenus(&bar, nullptr, true);
    EXPECT_EQ(QStringLiteral("Файл, Администратор, Окна, F0a, F0b[sub, -], F1, S0, S1"), shown(bar.actions()));

    // A store entry that is gone and a file that is gone are skipped.
    store.DBFileDelete(sources[2].FileName);
    QFile::remove(sources[0].FileName);
    LoadUserMenus(&bar, admin, true);
    EXPECT_EQ(QStringLiteral("Файл, F1, S1, Администратор, Окна"), shown(bar.actions()));
}

// Checks the two filters on an item separately: first the group list in the menu document, then
// the rights that the user object grants or refuses.
TEST_F(UsrMenuTest, AccessGroupsAndRightsDecideWhatAUserSees)
{
    struct Case { bool admin; qint64 group; QString groups; bool visible; };
    // The list is split at semicolons and commas without trimming: in "3; 7" group 3 matches, but
    // group 7 does not, because that entry keeps its space. An empty list admits any group, a
    // trailing semicolon does no harm, and an administrator passes even when the group is not
    // listed.
    const QList<Case> cases = {
        {false, 7, "3;7", true},   {false, 5, "3;7", false}, {true, 5, "3;7", true},
        {false, 7, "3; 7", false}, {false, 3, "3; 7", true}, {false, 7, "3,7", true},
        {false, 5, "", true},      {false, 7, "7;", true},
    };
    for (const Case& c : cases) {
        put(2, {entry("Меню", "a.pas", {}, c.groups)});
        RecordingUser user(qApp);
        user.Admin = c.admin;
        user.Group = c.group;
        LoadUserMenus(&bar, admin, true);
        EXPECT_EQ(c.visible ? QStringLiteral("Файл, Меню, Администратор, Окна") : QStringLiteral("Файл, Администратор, Окна"),
                  shown(bar.actions()))
            << qPrintable(c.groups) << " group " << c.group << " admin " << c.admin;
    }

    put(2, {entry("Отчеты", {}, {}, {}, true, {entry("Продажи", "s.pas"), entry("Остатки", "o.pas")})});
    RecordingUser user(qApp);
    LoadUserMenus(&bar, admin, true);
    // Keys are the path of captions joined by colons, beginning with the name of the source. The
    // root right is registered again before each item, and a parent comes before its children.
    EXPECT_EQ((QStringList{"Пользовательское меню(база)|Пользовательское меню(база)|100000",
                           "Пользовательское меню(база):Отчеты|Отчеты|0",
                           "Пользовательское меню(база)|Пользовательское меню(база)|100000",
                           "Пользовательское меню(база):Отчеты:Продажи|Продажи|0",
                           "Пользовательское меню(база)|Пользовательское меню(база)|100000",
                           "Пользовательское меню(база):Отчеты:Остатки|Остатки|0"}),
              user.Registered);

    struct Denied { QString key; bool admin; QString shownBar; };
    // Refusing a sub-menu hides its children too, refusing one child leaves its sibling, and an
    // administrator sees everything in spite of the refusal.
    const QList<Denied> denied = {
        {"Пользовательское меню(база):Отчеты", false, "Файл, Администратор, Окна"},
        {"Пользовательское меню(база):Отчеты:Продажи", false, "Файл, Отчеты[Остатки], Администратор, Окна"},
        {"Пользовательское меню(база):Отчеты", true, "Файл, Отчеты[Продажи, Остатки], Администратор, Окна"},
    };
    for (const Denied& d : denied) {
        user.Admin = d.admin;
        // The list is replaced, not extended, so a refusal from the previous case does not carry
        // over.
        user.Refused = {d.key};
        LoadUserMenus(&bar, admin, true);
        EXPECT_EQ(d.shownBar, shown(bar.actions())) << qPrintable(d.key);
    }
}

TEST_F(UsrMenuTest, AnUnreadableDocumentRaises)
{
    // SaveUsrMenuSource can only write well-formed text, so the broken bytes are put into the
    // store directly. A missing source is skipped, but one that cannot be parsed raises.
    QByteArray broken("<usrmenu><item Name=\"a\">");
    QBuffer buffer(&broken);
    buffer.open(QIODevice::ReadOnly);
    store.DBFileFromStream(UsrMenuSources().at(3).FileName, buffer, QDateTime(), ptNone);
    EXPECT_THROW(LoadUserMenus(&bar, admin, true), Exception);
}

// Clicks four items, a program, a script that returns a problem, a script that returns nothing and
// a missing file, and compares the notices after each.
TEST_F(UsrMenuTest, AClickRunsTheCommandAndShowsOnlyProblems)
{
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("started.txt"));
    const QString program = dir.filePath(QStringLiteral("stub.sh"));
    {
        QFile f(program);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The stub writes its arguments to the marker file, which is the only trace the started
        // program leaves for the test.
        f.write("#!/bin/sh\necho \"$@\" > \"" + marker.toUtf8() + "\"\n");
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }
    const QString script = dir.filePath(QStringLiteral("menu.pas"));
    {
        QFile f(script);
        // A function's returned text is the problem to report, so Problem must produce a notice
        // and Fine must not.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Scripts on disk are in the ANSI code page.
        f.write(StringToAnsi(u"function Problem: string;\nbegin\n  Result := 'плохо';\nend;\n\n"
                             u"function Fine: string;\nbegin\n  Result := '';\nend;\n\nbegin\nend.\n"));
    }
    put(0, {entry("Программа", program, "один два"), entry("Проблема", script, "Problem"),
            entry("Хорошо", script, "Fine"), entry("Нет файла", dir.filePath(QStringLiteral("none.sh")))});
    LoadUserMenus(&bar, admin, true);
    ASSERT_EQ(QStringLiteral("Файл, Программа, Проблема, Хорошо, Нет файла, Администратор, Окна"), shown(bar.actions()));

    // The number is the position in the whole bar, where 0 is the fixed first item.
    struct Case { int item; QStringList notices; };
    const QList<Case> cases = {
        {1, {}},
        {2, {"Проблема при исполнении команды|плохо"}},
        {3, {}},
        {4, {"Проблема при исполнении команды|2"}},
    };
    for (const Case& c : cases) {
        bar.actions().at(c.item)->trigger();
        EXPECT_EQ(c.notices, notices()) << c.item << qPrintable(notices().join(u"\n"));
        // Notices are read from the hints still open, so they are closed before the next case;
        // otherwise its list would include this one's text.
        CloseHints();
        PumpEvents(20);
    }
    // The program runs on its own after the click returns, so its output has to be waited for.
    ASSERT_TRUE(PumpUntil([&] { return QFile::exists(marker); }));
    QFile started(marker);
    // The shell creates the file for the redirection before echo writes to it, so its existence
    // does not yet mean that there is something to read.
    ASSERT_TRUE(PumpUntil([&] { return started.size() > 0; }));
    ASSERT_TRUE(started.open(QIODevice::ReadOnly));
    EXPECT_EQ(QByteArray("один два\n"), started.readAll());
}
