// Visual styles: built-in ones and style files beside the program, applied to the application.
#include "gui/kmStylesUnit.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "core/TStringList.h"
#include "gui/Forms.h"
#include "services/kmFiles.h"
#include "testkit/Printers.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QTemporaryDir>
#include <QThread>
#include <QVBoxLayout>
#include <atomic>
#include <gtest/gtest.h>

namespace {

// The prefix makes ApplyStyle look among the loaded styles; a name without it is taken for a style
// file.
QString builtIn(const QString& name) { return TkmStyleUtils::BuiltInPrefix + name; }

// Puts the header into a comment at the top of the sheet, which is where a style file carries its
// name, author and version.
QString sheetText(const QString& header, const QString& rules)
{
    return QStringLiteral("/*\n") + header + QStringLiteral("\n*/\n") + rules;
}

QString namedSheet(const QString& name, const QString& color)
{
    return sheetText(QStringLiteral("Name: ") + name, QStringLiteral("QWidget { color: %1; }\n").arg(color));
}

// Gives an empty string when the resource cannot be opened, which then fails the comparison with
// the applied sheet.
QString resourceText(const QString& name)
{
    QFile f(QStringLiteral(":/gui/styles/") + name + QStringLiteral(".qss"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The program's folder in a temporary folder, with its folder "Styles"; the system look again
// at the end.
class KmStyles : public ::testing::Test
{
protected:
    // The folder has to be made here because QFile creates files but no missing folders.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir().mkpath(styles()));
    }
    // The style sheet belongs to the whole application and would otherwise carry over into the
    // next test. Only the look is reset: names loaded by a test are not removed here.
    void TearDown() override { TkmStyleUtils::ApplyStyle(QString(), false); }

    QString styles() const { return m_dir.path() + QStringLiteral("/Styles/"); }
    QString path(const QString& name) const { return m_dir.path() + u'/' + name; }
    // Replaces an existing file as a whole. A failed ASSERT returns from this helper only, so the
    // calling test goes on, marked as failed.
    static void write(const QString& file, const QString& text)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
    }

    // Must stay declared before m_exe, whose initialiser uses its path. Destruction runs the other
    // way round, so the program's name is let go before the folder is deleted.
    QTemporaryDir m_dir;
    // Only the folder part matters to these tests: no file of this name is created, and "Styles"
    // is looked for beside it.
    const TScopedSetting<QString> m_exe{SetAppExeFileName, m_dir.path() + QStringLiteral("/ostprice")};
};

} // namespace

TEST_F(KmStyles, TheSystemLookIsNoSheet)
{
    // A real sheet is applied first, so that the empty one expected at the end has to come from
    // the call and not from the starting state.
    ASSERT_TRUE(TkmStyleUtils::ApplyStyle(builtIn(QStringLiteral("Dark")), true));
    EXPECT_FALSE(qApp->styleSheet().isEmpty());
    EXPECT_TRUE(TkmStyleUtils::ApplyStyle(QString(), true));
    EXPECT_EQ(TStyleManager::ActiveStyleName(), QString());
    EXPECT_EQ(qApp->styleSheet(), QString());
}

TEST_F(KmStyles, BuiltInStylesAreDescribedAndApplied)
{
    const TStringList& lines = TkmStyleUtils::ResourceStyles();
    // Compares the whole list, so the order of the styles, the field order and the empty fields
    // count too.
    EXPECT_EQ(lines.toStringList(),
              (QStringList{QStringLiteral("Dark=Name:Dark|Author:OstPrice|AuthorEmail:|AuthorURL:|Version:1.0"),
                           QStringLiteral("Light=Name:Light|Author:OstPrice|AuthorEmail:|AuthorURL:|Version:1.0")}));
    EXPECT_TRUE(TStyleManager::StyleNames().contains(QStringLiteral("Dark")));
    EXPECT_TRUE(TStyleManager::StyleNames().contains(QStringLiteral("Light")));

    // The name is matched without regard to case, but the active name is the one the style was
    // loaded under: "dark" gives "Dark".
    EXPECT_TRUE(TkmStyleUtils::ApplyStyle(builtIn(QStringLiteral("dark")), false));
    EXPECT_EQ(TStyleManager::ActiveStyleName(), QStringLiteral("Dark"));
    EXPECT_EQ(qApp->styleSheet(), resourceText(QStringLiteral("Dark")));
    // The sheet reaches the windows: a plain window takes its background.
    QWidget w;
    // The widget is never shown, so it is polished by hand; before that the sheet's colours are
    // not in its palette.
    w.ensurePolished();
    EXPECT_EQ(w.palette().color(QPalette::Window), QColor(QStringLiteral("#2b2f36")));

    // A built-in name that is not loaded changes nothing.
    EXPECT_FALSE(TkmStyleUtils::ApplyStyle(builtIn(QStringLiteral("Nope")), true));
    EXPECT_EQ(TStyleManager::ActiveStyleName(), QStringLiteral("Dark"));
    // The prefix is compared as written: otherwise the name is a file's, here a missing one.
    EXPECT_FALSE(TkmStyleUtils::ApplyStyle(QStringLiteral("встроенный: Light"), true));
    EXPECT_EQ(TStyleManager::ActiveStyleName(), QStringLiteral("Dark"));

    TStringList info;
    EXPECT_TRUE(TkmStyleUtils::IsStyleAvailableFromRes(QStringLiteral("LIGHT")));
    EXPECT_TRUE(TkmStyleUtils::GetStyleResInfo(QStringLiteral("light"), &info));
    EXPECT_EQ(info.toStringList(),
              (QStringList{QStringLiteral("Name:Light"), QStringLiteral("Author:OstPrice"), QStringLiteral("AuthorEmail:"),
                           QStringLiteral("AuthorURL:"), QStringLiteral("Version:1.0")}));
    EXPECT_FALSE(TkmStyleUtils::IsStyleAvailableFromRes(QStringLiteral("Nope")));
    // A failed look-up also empties the list, which still held the five fields of Light.
    EXPECT_FALSE(TkmStyleUtils::GetStyleResInfo(QStringLiteral("Nope"), &info));
    EXPECT_EQ(info.Count(), 0);
}

TEST_F(KmStyles, ResourceLookUpTakesTheNameUpToItsSecondColon)
{
    TStringList& lines = TkmStyleUtils::ResourceStyles();
    // The list is shared by the whole program and is changed in place below, so it is copied first
    // and put back at the end. Keep the checks in between EXPECTs: a failed ASSERT would return
    // before the list is restored.
    const TStringList saved = lines;
    // The line's key and its Name up to the second colon are both "Odd", which is found in any
    // case; the full "Odd: Style" is not.
    lines.Add(QStringLiteral("Odd=Author:x|Name: Odd: Style |Version:1"));
    // A line without fields is simply not found and raises nothing.
    lines.Add(QStringLiteral("Broken"));
    EXPECT_TRUE(TkmStyleUtils::IsStyleAvailableFromRes(QStringLiteral("odd")));
    EXPECT_FALSE(TkmStyleUtils::IsStyleAvailableFromRes(QStringLiteral("Odd: Style")));
    EXPECT_FALSE(TkmStyleUtils::IsStyleAvailableFromRes(QStringLiteral("Broken")));
    TStringList info;
    EXPECT_TRUE(TkmStyleUtils::GetStyleResInfo(QStringLiteral("Odd"), &info));
    // The fields are only split at the bars: the spaces around "Odd: Style" are kept.
    EXPECT_EQ(info.toStringList(), (QStringList{QStringLiteral("Author:x"), QStringLiteral("Name: Odd: Style "),
                                                QStringLiteral("Version:1")}));
    lines.Assign(saved);
}

TEST_F(KmStyles, StyleFilesAreFoundLoadedOnceAndApplied)
{
    EXPECT_EQ(TkmStyleUtils::StyleFileName(QStringLiteral("Ocean")), styles() + QStringLiteral("Ocean.qss"));
    const QString first = namedSheet(QStringLiteral("Ocean Breeze"), QStringLiteral("#102030"));
    write(styles() + QStringLiteral("Ocean.qss"), first);

    QString name;
    // The answer is false, yet the name is filled in: it is read from the file's header, so file
    // "Ocean" gives the style "Ocean Breeze".
    EXPECT_FALSE(TkmStyleUtils::StyleIsLoaded(QStringLiteral("Ocean"), name));
    EXPECT_EQ(name, QStringLiteral("Ocean Breeze"));
    EXPECT_TRUE(TkmStyleUtils::ApplyStyle(QStringLiteral("Ocean"), true));
    EXPECT_EQ(TStyleManager::ActiveStyleName(), QStringLiteral("Ocean Breeze"));
    // The sheet is applied as the file's complete text, with the header comment.
    EXPECT_EQ(qApp->styleSheet(), first);
    EXPECT_TRUE(TkmStyleUtils::StyleIsLoaded(QStringLiteral("Ocean"), name));

    // Applied again, the loaded style is found: the changed file is not read into it.
    write(styles() + QStringLiteral("Ocean.qss"), namedSheet(QStringLiteral("Ocean Breeze"), QStringLiteral("#ff0000")));
    // Another style is applied in between, so that the sheet expected next must really be set
    // again. It has to be the one with #102030, not the #ff0000 now in the file.
    ASSERT_TRUE(TkmStyleUtils::ApplyStyle(builtIn(QStringLiteral("Light")), true));
    EXPECT_TRUE(TkmStyleUtils::ApplyStyle(QStringLiteral("Ocean"), true));
    EXPECT_EQ(qApp->styleSheet(), first);
    EXPECT_EQ(TStyleManager::StyleNames().count(QStringLiteral("Ocean Breeze")), 1);
    // Under its name it is a loaded style like the built-in ones.
    ASSERT_TRUE(TkmStyleUtils::ApplyStyle(QString(), true));
    EXPECT_TRUE(TkmStyleUtils::ApplyStyle(builtIn(QStringLiteral("Ocean Breeze")), true));
    EXPECT_EQ(TStyleManager::ActiveStyleName(), QStringLiteral("Ocean Breeze"));

    // ".qss" is always appended to a relative name.
    EXPECT_FALSE(TkmStyleUtils::ApplyStyle(QStringLiteral("Ocean.qss"), true));
    write(styles() + QStringLiteral("Ocean.qss.qss"), namedSheet(QStringLiteral("Double"), QStringLiteral("#000000")));
    EXPECT_TRUE(TkmStyleUtils::ApplyStyle(QStringLiteral("Ocean.qss"), true));
    EXPECT_EQ(TStyleManager::ActiveStyleName(), QStringLiteral("Double"));

    // An absolute name is used as it is.
    const QString absolute = path(QStringLiteral("Elsewhere.css"));
    write(absolute, namedSheet(QStringLiteral("Elsewhere"), QStringLiteral("#00ff00")));
    // The extension stays as well: nothing is appended to "Elsewhere.css".
    EXPECT_EQ(TkmStyleUtils::StyleFileName(absolute), absolute);
    EXPECT_TRUE(TkmStyleUtils::ApplyStyle(absolute, true));
    EXPECT_EQ(TStyleManager::ActiveStyleName(), QStringLiteral("Elsewhere"));
}

TEST_F(KmStyles, AStyleFileDescribesItself)
{
    // The leading " * " of a header line is no part of the field. The address contains further
    // colons, so a value must run from the first colon to the end of the line, unlike the name in
    // the resource look-up.
    write(styles() + QStringLiteral("Full.qss"),
          sheetText(QStringLiteral(" * Name: Full Style\n * Author: Иван Петров\n * AuthorEmail: ivan@example.org\n"
                                   " * AuthorURL: http://example.org:8080/styles\n * Version: 2.1.0"),
                    QStringLiteral("QPushButton:hover { background: #333333; }")));
    TStyleInfo info;
    ASSERT_TRUE(TkmStyleUtils::StyleIsValid(QStringLiteral("Full"), info));
    EXPECT_EQ(info.Name, QStringLiteral("Full Style"));
    EXPECT_EQ(info.Author, QStringLiteral("Иван Петров"));
    EXPECT_EQ(info.AuthorEMail, QStringLiteral("ivan@example.org"));
    EXPECT_EQ(info.AuthorURL, QStringLiteral("http://example.org:8080/styles"));
    EXPECT_EQ(info.Version, QStringLiteral("2.1.0"));

    // The header says "B" while the file is called "b": the list below holds file names without
    // their extension, not style names.
    write(styles() + QStringLiteral("b.qss"), namedSheet(QStringLiteral("B"), QStringLiteral("red")));
    write(styles() + QStringLiteral("notes.txt"), QStringLiteral("x"));
    ASSERT_TRUE(QDir().mkpath(styles() + QStringLiteral("sub")));
    write(styles() + QStringLiteral("sub/c.qss"), namedSheet(QStringLiteral("C"), QStringLiteral("red")));
    TStringList names;
    // An old entry shows that the list is emptied before it is filled.
    names.Add(QStringLiteral("left over"));
    TkmStyleUtils::GetStyleFileNamesAvailable(&names);
    QStringList found = names.toStringList();
    // Sorting keeps the check free of the order in which the folder is read. The other text file
    // and the sheet in the subfolder are not listed.
    found.sort();
    EXPECT_EQ(found, (QStringList{QStringLiteral("Full"), QStringLiteral("b")}));
}

TEST_F(KmStyles, AMissingStyleIsNotAnError)
{
    // The flag makes no difference for a file that does not exist: both settings answer false
    // without raising.
    for (const bool raise : {false, true}) {
        EXPECT_FALSE(TkmStyleUtils::ApplyStyle(QStringLiteral("Nowhere"), raise));
        EXPECT_FALSE(TkmStyleUtils::ApplyStyle(path(QStringLiteral("Nowhere.qss")), raise));
    }
    TStyleInfo info;
    EXPECT_FALSE(TkmStyleUtils::StyleIsValid(QString(), info));
    EXPECT_FALSE(TkmStyleUtils::StyleIsValid(QStringLiteral("Nowhere"), info));
    // The name starts filled so that its clearing can be seen.
    QString name = QStringLiteral("x");
    EXPECT_FALSE(TkmStyleUtils::StyleIsLoaded(QString(), name));
    EXPECT_EQ(name, QString());

    // Asked for directly, it is.
    const struct
    {
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {[&] { TkmStyleUtils::StyleIsLoaded(QStringLiteral("Nowhere"), name); }, "Стиль приложения Nowhere не найден."},
        {[&] { TkmStyleUtils::LoadStyleFromFile(QStringLiteral("Nowhere"), name); }, "Стиль приложения Nowhere не найден."},
        {[&] { TkmStyleUtils::LoadStyleFromFile(QString(), name); }, "Стиль приложения не указан"},
        {[&] { TkmStyleUtils::SetStyle(QStringLiteral("Nowhere")); }, "Стиль приложения Nowhere не найден."},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            // ADD_FAILURE lets the loop go on to the other cases, where FAIL would leave the test.
            ADD_FAILURE() << "no error: " << c.message;
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
    }
}

TEST_F(KmStyles, AnInvalidStyleRaisesOnlyWhenAskedAndNeverBecomesActive)
{
    // Covers a missing header, a missing and a blank name, braces left open or closed once too
    // often, an unknown property and a colour that cannot be read. Each text is written to a file
    // named after its case.
    const struct
    {
        const char* file;
        QString text;
    } cases[] = {
        {"NoHeader", QStringLiteral("QWidget { color: red; }")},
        {"NoName", sheetText(QStringLiteral("Author: x\nVersion: 1"), QStringLiteral("QWidget { color: red; }"))},
        {"EmptyName", sheetText(QStringLiteral("Name:   "), QStringLiteral("QWidget { color: red; }"))},
        {"Unclosed", sheetText(QStringLiteral("Name: Unclosed"), QStringLiteral("QWidget { color: red; "))},
        {"Braces", sheetText(QStringLiteral("Name: Braces"), QStringLiteral("QWidget { } }"))},
        {"UnknownProperty", sheetText(QStringLiteral("Name: Unknown"), QStringLiteral("QPushButton { colr: red; }"))},
        {"BadColour", sheetText(QStringLiteral("Name: Colour"), QStringLiteral("QLineEdit { color: #zzz; }"))},
    };
    // A valid style is put in place first: each case must leave both its name and its sheet
    // exactly as they are.
    ASSERT_TRUE(TkmStyleUtils::ApplyStyle(builtIn(QStringLiteral("Light")), true));
    const QString sheet = qApp->styleSheet();
    for (const auto& c : cases) {
        const QString file = QString::fromLatin1(c.file);
        SCOPED_TRACE(c.file);
        write(styles() + file + QStringLiteral(".qss"), c.text);
        TStyleInfo info;
        EXPECT_FALSE(TkmStyleUtils::StyleIsValid(file, info));
        EXPECT_FALSE(TkmStyleUtils::ApplyStyle(file, false));
        // The message names the file as it was asked for, not the header's name: the case
        // "BadColour" has the header name "Colour".
        const QString expected = QStringLiteral("Стиль приложения ") + file + QStringLiteral(" не прошел проверку валидности");
        try {
            TkmStyleUtils::ApplyStyle(file, true);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), expected);
        }
        QString name;
        // These two take no raise flag: an invalid file raises an exception in either case.
        EXPECT_THROW(TkmStyleUtils::StyleIsLoaded(file, name), Exception);
        EXPECT_THROW(TkmStyleUtils::LoadStyleFromFile(file, name), Exception);
        EXPECT_EQ(TStyleManager::ActiveStyleName(), QStringLiteral("Light"));
        EXPECT_EQ(qApp->styleSheet(), sheet);
    }
}

TEST_F(KmStyles, CheckMDIStylesRedrawsTheChildrenButTheExceptedOnes)
{
    TForm main;
    auto* area = new QMdiArea(&main);
    (new QVBoxLayout(&main))->addWidget(area);
    main.SetMDIArea(area);
    main.resize(600, 400);
    main.show();
    // Declared after the main form, so the setting ends before the form it points to is destroyed.
    const TScopedSetting<TForm*> mainForm(SetApplicationMainForm, &main);
    auto* first = new TForm;
    auto* second = new TForm;
    for (TForm* f : {first, second}) {
        f->SetFormStyle(fsMDIChild);
        f->show();
        // Switched-off updates serve as a marker: CheckMDIStyles turns them on for a child it
        // handles, so the flag tells later which forms it reached.
        f->setUpdatesEnabled(false);
    }
    ASSERT_TRUE(TkmStyleUtils::ApplyStyle(builtIn(QStringLiteral("Dark")), true));
    // The list holds the children to leave out, so second keeps its updates off.
    TkmStyleUtils::CheckMDIStyles({second});
    EXPECT_TRUE(first->updatesEnabled());
    EXPECT_FALSE(second->updatesEnabled());
    EXPECT_EQ(first->palette().color(QPalette::Window), QColor(QStringLiteral("#2b2f36")));

    // Only for an MDI main form.
    first->setUpdatesEnabled(false);
    {
        TForm plain;
        const TScopedSetting<TForm*> plainMain(SetApplicationMainForm, &plain);
        // The main form is now one without an MDI area, so the call must not touch first, although
        // that child still exists in the other form.
        TkmStyleUtils::CheckMDIStyles();
    }
    EXPECT_FALSE(first->updatesEnabled());
    second->setUpdatesEnabled(true);
}

TEST_F(KmStyles, WarningsOfOtherThreadsAreNotTheSheets)
{
    // The warnings of a busy thread go to the handler before, not into the check of the sheet.
    static std::atomic<int> passedOn{0};
    const QtMessageHandler before = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) { ++passedOn; });
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::unique_ptr<QThread> noisy(QThread::create([&] {
        while (!stop) {
            qWarning("noise");
            ++sent;
        }
    }));
    noisy->start();
    // Waits for the first warning, so that the checks below run while the other thread is already
    // sending.
    while (sent == 0)
        QThread::yieldCurrentThread();
    write(styles() + QStringLiteral("Quiet.qss"), namedSheet(QStringLiteral("Quiet"), QStringLiteral("#123456")));
    bool valid = true;
    for (int i = 0; i < 5; ++i) {
        TStyleInfo info;
        // Once a check has failed, the && skips the remaining calls and valid stays false.
        valid = valid && TkmStyleUtils::StyleIsValid(QStringLiteral("Quiet"), info);
    }
    // The thread uses locals of this test, so it has to be stopped and waited for before they go.
    // The earlier handler comes back only after that, so the last warnings are still counted.
    stop = true;
    noisy->wait();
    qInstallMessageHandler(before);
    EXPECT_TRUE(valid);
    EXPECT_GT(passedOn.load(), 0);
}
