// The script editor offscreen: files on disk and in the database's file store, compile errors,
// a run paused at a breakpoint and stepped, the expression window, stop and close.
#include "scripting/editor/FastScriptEditUnit.h"
#include "scripting/editor/EvaluateUnit.h"

#include "core/TStringList.h"
#include "datamodule/DBMainUnit.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmShowHintUnit.h"
#include "scripting/dialogs/QueryDialogsUnit.h"
#include "scripting/forms/kmDBFilesInterfaceDialogUnit.h"
#include "services/kmFiles.h"
#include "services/kmIniUnit.h"
#include "core/ScopedValue.h"
#include "testkit/Printers.h"
#include "testkit/PumpUntil.h"
#include "testkit/TempDatabase.h"
#include "testkit/TestUser.h"

#include <Qsci/qsciscintilla.h>

#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The file is opened without the Text flag, so line ends reach the disk exactly as given. A failed
// ASSERT leaves this helper alone; the calling test goes on.
void writeText(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A file that can't be opened gives an empty array, which then fails the caller's comparison.
QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QString CountingScript = QStringLiteral(
    "var i: Integer;\n"   // 1
    "begin\n"             // 2
    "  i := 1;\n"         // 3
    "  i := i + 1;\n"     // 4
    "  i := i + 10;\n"    // 5
    "  i := i + 100;\n"   // 6
    "end.\n");

// Runs the steps one by one, each once the editor has paused again (or, for the last ones, at
// once), from inside the paused run's event loop.
class PauseDriver : public QObject
{
public:
    // Must exist before the run is started: ActionRunExecute returns when the run is over, so the
    // steps can be called only by this timer, from the event loop that turns during a pause.
    explicit PauseDriver(TFastScriptEditorForm* editor) : m_editor(editor)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_timer.start(5);
    }
    QList<std::function<void()>> Steps;
    int Done = 0;

private:
    // Does nothing while the editor is gone, no step is left or the script isn't paused. Otherwise
    // it runs at most one step per tick.
    void tick()
    {
        if (!m_editor || Steps.isEmpty() || m_editor->ScriptActiveStatus() != TFastScriptEditorForm::stPaused)
            return;
        if (m_lastStop == m_editor->StopLine() && m_lastDone == Done && Done > 0)
            return;  // still at the pause the last step saw
        // Noted before the step is called, since the step may resume the script and so change the
        // stop line.
        m_lastStop = m_editor->StopLine();
        // The step leaves the list before it is called, so it can't be run a second time.
        Steps.takeFirst()();
        m_lastDone = ++Done;
    }
    // Becomes null when the editor is deleted, which turns the remaining ticks into no-ops.
    QPointer<TFastScriptEditorForm> m_editor;
    QTimer m_timer;
    int m_lastStop = -1;
    int m_lastDone = 0;
};

} // namespace

class FastScriptEditorTest : public DatabaseTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Built while no database is connected, so this editor has no file store to offer. The
        // store test replaces it after connecting.
        editor = new TFastScriptEditorForm;
    }
    void TearDown() override
    {
        // Some tests delete or close the editor themselves. The QPointer is null then, and
        // deleting null does nothing.
        delete editor.data();
        CloseHints();
        PumpEvents(20);
    }
    QString result() const { return editor->MemoResult->toPlainText(); }

    QTemporaryDir dir;
    QPointer<TFastScriptEditorForm> editor;
};

TEST_F(FastScriptEditorTest, TheMainWindowFindsTheEditorByItsClassName)
{
    const TFormClass* cls = FindFormClass(QStringLiteral("TFastScriptEditorForm"));
    ASSERT_NE(nullptr, cls);
    // Created without an owner, so the unique_ptr is the one to delete the form.
    std::unique_ptr<TForm> form(cls->Create(nullptr));
    EXPECT_NE(nullptr, qobject_cast<TFastScriptEditorForm*>(form.get()));
}

TEST_F(FastScriptEditorTest, OpensAndSavesOnDisk)
{
    const QString path = dir.filePath(QStringLiteral("hello.pas"));
    writeText(path, "begin\r\n  i := 1;\r\nend.\r\n");
    EXPECT_FALSE(editor->ActionOpenDB->isVisible());
    // The name is passed in double quotes, as on a command line; the checks below expect it back
    // without them.
    editor->OpenFile(u'"' + path + u'"');
    EXPECT_EQ(path, editor->FileName());
    EXPECT_EQ(QStringLiteral("Редактор скрипта: ") + path, editor->Caption());
    // The editor's text has plain \n between lines and no line end after the last one, whatever
    // the file had.
    EXPECT_EQ(QStringLiteral("begin\n  i := 1;\nend."), editor->Text());
    EXPECT_FALSE(editor->IsChanged());
    // isHidden() reads the label's own state. isVisible() would be false in any case, because the
    // window is never shown here.
    EXPECT_TRUE(editor->LabelChanged->isHidden());

    // Column 7 of "  i := 1;" is just before the 1, so the inserted 2 makes it 21.
    editor->SynEdit1->setCursorPosition(1, 7);
    editor->SynEdit1->insert(QStringLiteral("2"));
    EXPECT_TRUE(editor->IsChanged());
    EXPECT_FALSE(editor->LabelChanged->isHidden());
    ASSERT_TRUE(editor->ActionSaveExecute());
    EXPECT_FALSE(editor->IsChanged());
    EXPECT_EQ(QByteArray("begin\r\n  i := 21;\r\nend.\r\n"), readBytes(path));  // the file's own form is kept
}

TEST_F(FastScriptEditorTest, ANewScriptIsSavedWhereTheDialogSays)
{
    const QString path = dir.filePath(QStringLiteral("new.pas"));
    // The script has no name yet, so saving has to ask for one. The file dialog isn't run: the
    // answerer selects the path and reports it as accepted.
    const TScopedSetting<TModalAnswerer> answerer{SetModalAnswerer, [&](QDialog* d) {
        auto* files = qobject_cast<QFileDialog*>(d);
        if (!files)
            return int(QDialog::Rejected);
        files->selectFile(path);
        return int(QDialog::Accepted);
    }};
    editor->SetText(QStringLiteral("begin\n  CreateHint('Привет');\nend."));
    ASSERT_TRUE(editor->ActionSaveExecute());
    EXPECT_EQ(path, editor->FileName());
    // Compares decoded lines, not bytes, so neither the encoding nor the line ends of a new file
    // are tested here.
    TStringList lines;
    lines.LoadFromFile(path);
    EXPECT_EQ(QStringLiteral("begin\n  CreateHint('Привет');\nend."), lines.toStringList().join(u'\n'));
}

TEST_F(FastScriptEditorTest, OpensAndSavesInTheFileStore)
{
    TestUser user(qApp);
    TDM dm(qApp);
    // Both connections have to point at the test's database before Connect is called.
    dm.UIBDB()->setDatabaseName(database().path());
    dm.FibDB()->setDatabaseName(database().path());
    dm.Connect(false);
    IDBFilesInterface* store = GetDBFilesInterface();
    ASSERT_NE(nullptr, store);
    TStringList stored{QStringLiteral("begin"), QStringLiteral("  CreateHint('из базы');"), QStringLiteral("end.")};
    store->DBFileFromStrings(QStringLiteral("scripts\\store.pas"), stored, QDateTime::currentDateTime(), ptZLib);

    // A second file in the same folder, so that opening store.pas depends on the choice made in
    // the dialog.
    store->DBFileFromStrings(QStringLiteral("scripts\\other.pas"), stored, QDateTime::currentDateTime(), ptZLib);
    // The fixture's editor was built before the database was connected, so a new one is needed to
    // see the store's entries.
    delete editor.data();
    editor = new TFastScriptEditorForm;
    EXPECT_TRUE(editor->ActionOpenDB->isVisible());  // the store's entries show with a store

    // Open from the store: the chooser starts in "scripts\" and the chosen name is opened; from
    // then on it is the default entry.
    QString preselected;
    {
        const TScopedSetting<TModalAnswerer> answerer{SetModalAnswerer, [&](QDialog* d) {
            // The chooser is a form inside the dialog passed in, so it is looked up among the
            // dialog's children. A dialog without one is rejected.
            auto* chooser = d->findChild<TkmDBFilesInterfaceDialogForm*>();
            if (!chooser)
                return int(QDialog::Rejected);
            // Read before the selection is changed, to catch where the chooser started. Without a
            // current item the string stays empty and the check on "scripts\" fails.
            if (auto* node = static_cast<TDBFileNode*>(chooser->Tree->currentItem()))
                preselected = node->Data.Filename;
            chooser->Tree->clearSelection();
            chooser->FindNode(QStringLiteral("scripts\\store.pas"))->setSelected(true);
            // 1 is the value of QDialog::Accepted.
            return 1;
        }};
        editor->ActionOpenDBExecute();
    }
    EXPECT_TRUE(preselected.startsWith(QStringLiteral("scripts\\"))) << preselected.toStdString();
    EXPECT_EQ(QStringLiteral("scripts\\store.pas"), editor->FileName());
    EXPECT_FALSE(editor->OpenFileDefault());
    EXPECT_EQ(QStringLiteral("begin\n  CreateHint('из базы');\nend."), editor->Text());
    editor->SynEdit1->setCursorPosition(2, 4);
    editor->SynEdit1->insert(QStringLiteral("\n  CreateHint('ещё');"));
    ASSERT_TRUE(editor->ActionSaveExecute());
    EXPECT_FALSE(editor->IsChanged());
    TStringList back;
    store->DBFileToStrings(QStringLiteral("scripts\\store.pas"), back);
    EXPECT_EQ(QStringLiteral("begin\n  CreateHint('из базы');\nend.\n  CreateHint('ещё');"),
              back.toStringList().join(u'\n'));
    EXPECT_FALSE(QFile::exists(QStringLiteral("scripts\\store.pas")));  // nothing went to disk

    // Save as into the store asks for the name until it is a file's: the proposal is the current
    // name, an empty answer and a folder are refused, a bare name goes under "scripts\".
    QStringList proposed;
    // One answer per dialog: the first two are refused and the question comes again, and the third
    // ends it.
    QStringList typed{QString(), QStringLiteral("sub\\"), QStringLiteral("copy.pas")};
    {
        QTimer poll;  // the name dialog runs its own modal loop
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* query = qobject_cast<TQueryStringForm*>(QApplication::activeModalWidget());
            if (!query || !query->isVisible())
                return;
            // A question beyond the three answers is rejected; otherwise the modal loop would
            // never end and the test would hang.
            if (typed.isEmpty()) {
                query->reject();
                return;
            }
            // The proposal has to be read before the answer overwrites it. A refused answer is
            // proposed again, hence the empty text and "sub\" after the current name.
            proposed << query->ComboBox->currentText();
            query->ComboBox->setEditText(typed.takeFirst());
            query->OkButton->click();
        });
        poll.start(5);
        ASSERT_TRUE(editor->ActionSaveDBExecute());
    }
    EXPECT_EQ((QStringList{QStringLiteral("scripts\\store.pas"), QString(), QStringLiteral("sub\\")}), proposed);
    EXPECT_EQ(QStringLiteral("scripts\\copy.pas"), editor->FileName());
    EXPECT_EQ(QStringLiteral("Редактор скрипта: scripts\\copy.pas"), editor->Caption());
    TStringList copy;
    store->DBFileToStrings(QStringLiteral("scripts\\copy.pas"), copy);
    // Save as must store the whole edited text, including the line added above.
    EXPECT_EQ(back.toStringList(), copy.toStringList());
    EXPECT_FALSE(editor->SaveFileDefault());
    // Deleting the editor writes the settings read below, so it must come before the ini file is
    // opened.
    delete editor.data();

    // The window's settings are written when it goes: the store entries stay the defaults.
    TkmIniFile ini(GetAppLocalDataFolder() + QStringLiteral("scriptEdit.ini"));
    const QString section = QStringLiteral("TFastScriptEditorForm");
    // The fallback is true, so a key that was never written fails the check instead of passing as
    // false.
    EXPECT_FALSE(ini.ReadBool(section, QStringLiteral("openfiledefault"), true));
    EXPECT_FALSE(ini.ReadBool(section, QStringLiteral("savefiledefault"), true));
    EXPECT_EQ(QStringLiteral("scripts\\"), ini.ReadString(section, QStringLiteral("lastscriptpath"), QString()));
    editor = new TFastScriptEditorForm;
    EXPECT_FALSE(editor->OpenFileDefault());
    delete editor.data();
}

TEST_F(FastScriptEditorTest, ACompileErrorPutsTheCaretAtItsPosition)
{
    editor->SetText(QStringLiteral("var i: Integer;\nbegin\n  i := 1;\n  i := ;\nend."));
    editor->SynEdit1->setCursorPosition(0, 0);
    editor->ActionCompileExecute();
    EXPECT_TRUE(result().startsWith(QStringLiteral("Ошибка : "))) << result().toStdString();
    EXPECT_TRUE(result().contains(QStringLiteral("(4:"))) << result().toStdString();
    EXPECT_EQ(4, editor->CaretLine());
    EXPECT_GT(editor->CaretCol(), 1);
    EXPECT_EQ(nullptr, editor->Script());

    // Emptied so that the next checks can't match the message of the failed compilation.
    editor->MemoResult->clear();
    editor->SetText(CountingScript);
    editor->ActionCompileExecute();
    EXPECT_TRUE(result().startsWith(QStringLiteral("Компиляция прошла успешно. Потрачено "))) << result().toStdString();
    EXPECT_TRUE(result().endsWith(QStringLiteral(" мsec."))) << result().toStdString();
}

TEST_F(FastScriptEditorTest, ARunPausesAtABreakpointStepsAndStops)
{
    editor->SetText(CountingScript);
    editor->ToggleBreakPoint(4);
    TEvaluateForm* watch = editor->ActionVariablesExecute();
    watch->SetExpression(QStringLiteral("i"));
    watch->ActionCalcExecute();
    EXPECT_EQ(QString(), watch->MemoResult->toPlainText());  // no run yet: nothing to ask

    QList<int> stops;
    QStringList watched;
    bool closeRefused = false;
    PauseDriver driver(editor);
    driver.Steps = {
        [&] {
            stops << editor->StopLine();
            watched << watch->MemoResult->toPlainText();
            EXPECT_TRUE(editor->ActionStop->isEnabled());
            EXPECT_TRUE(editor->ActionStep->isEnabled());
            editor->ActionStep->trigger();  // F8
        },
        [&] {
            stops << editor->StopLine();
            watched << watch->MemoResult->toPlainText();
            // Closing during a run is refused but asks the run to stop. The window stays, because
            // the paused run is still using it.
            closeRefused = !editor->close();
            EXPECT_EQ(int(TFastScriptEditorForm::stStopRequested), editor->ScriptActiveStatus());
        },
    };
    // Returns after both steps and the end of the run. The null check follows because the refused
    // close must not have deleted the editor.
    editor->ActionRunExecute();
    ASSERT_FALSE(editor.isNull());
    EXPECT_EQ((QList<int>{4, 5}), stops);
    EXPECT_EQ((QStringList{QStringLiteral("1"), QStringLiteral("2")}), watched);
    EXPECT_TRUE(closeRefused);
    EXPECT_TRUE(result().contains(QStringLiteral("Остановлено пользователем"))) << result().toStdString();
    EXPECT_EQ(int(TFastScriptEditorForm::stIdle), editor->ScriptActiveStatus());
    // 0 means that the script isn't stopped at a line; lines count from 1.
    EXPECT_EQ(0, editor->StopLine());
    EXPECT_EQ(nullptr, editor->Script());
    EXPECT_TRUE(editor->ActionRun->isEnabled());
    EXPECT_FALSE(editor->ActionStop->isEnabled());

    // The run is over: the second close goes through (the unnamed script is not asked about).
    editor->SetIsChanged(false);
    EXPECT_TRUE(editor->close());
    // The editor is deleted through the event loop after a close, so events must run before the
    // pointer can be null.
    PumpEvents(20);
    EXPECT_TRUE(editor.isNull());
}

TEST_F(FastScriptEditorTest, RunAndStopFromThePause)
{
    const struct {
        const char* name;
        bool stop;            // Stop at the first pause; else Run
        QList<int> stops;
    } cases[] = {
        {"run goes on to the next breakpoint and the end", false, {4, 6}},
        {"stop ends the run", true, {4}},
    };
    for (const auto& c : cases) {
        editor->SetText(CountingScript);
        for (int line : editor->BreakPoints())
            editor->ToggleBreakPoint(line);
        editor->ToggleBreakPoint(4);
        editor->ToggleBreakPoint(6);
        editor->MemoResult->clear();
        QList<int> stops;
        PauseDriver driver(editor);
        // Captures by reference, which holds because the run ends before this pass of the loop
        // does.
        auto go = [&] {
            stops << editor->StopLine();
            (c.stop ? editor->ActionStop : editor->ActionRun)->trigger();
        };
        driver.Steps = {go, go};
        editor->ActionRunExecute();
        EXPECT_EQ(c.stops, stops) << c.name;
        EXPECT_EQ(c.stop, result().contains(QStringLiteral("Остановлено пользователем"))) << c.name;
        // The elapsed time is reported after a stopped run as well as after a finished one.
        EXPECT_TRUE(result().contains(QStringLiteral("...потрачено "))) << c.name;
        EXPECT_EQ(nullptr, editor->Script()) << c.name;
    }
}

TEST_F(FastScriptEditorTest, AJScriptFilePausesAtItsBreakpointToo)
{
    const QString path = dir.filePath(QStringLiteral("count.js"));
    writeText(path, "var i = 1;\ni = i + 1;\ni = i + 10;\n");
    editor->OpenFile(path);
    editor->ToggleBreakPoint(3);
    TEvaluateForm* watch = editor->ActionVariablesExecute();
    watch->SetExpression(QStringLiteral("i * 100"));
    QList<int> stops;
    QStringList watched;
    PauseDriver driver(editor);
    driver.Steps = {[&] {
        stops << editor->StopLine();
        watched << watch->MemoResult->toPlainText();
        editor->ActionRun->trigger();
    }};
    editor->ActionRunExecute();
    EXPECT_EQ(QList<int>{3}, stops);
    EXPECT_EQ(QStringList{QStringLiteral("200")}, watched);
    EXPECT_TRUE(result().contains(QStringLiteral("...потрачено "))) << result().toStdString();
}

TEST_F(FastScriptEditorTest, StepWithoutBreakpointsRunsToTheEnd)
{
    editor->SetText(CountingScript);
    int pauses = 0;
    QTimer watch;
    // Should the run pause after all, this counts it and stops the script, so the test fails
    // instead of hanging in the pause.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (editor->ScriptActiveStatus() == TFastScriptEditorForm::stPaused) {
            ++pauses;
            editor->ActionStopExecute();
        }
    });
    watch.start(5);
    // Step from the idle state starts a run. With no breakpoint set it is expected to finish
    // without a pause, even though it was started by Step.
    editor->ActionStepExecute();
    EXPECT_EQ(0, pauses);
    EXPECT_TRUE(result().contains(QStringLiteral("...потрачено 00 часов 00 минут "))) << result().toStdString();
}

TEST(FastScriptEditorElapsed, TimeIsWrittenInHoursMinutesAndSeconds)
{
    EXPECT_EQ(QStringLiteral("00 часов 00 минут 00.007 сек."), TFastScriptEditorForm::ElapsedText(7));
    // 3723045 ms is one hour, two minutes and 3045 ms, which is written as 03.045 seconds.
    EXPECT_EQ(QStringLiteral("01 часов 02 минут 03.045 сек."),
              TFastScriptEditorForm::ElapsedText(3600000 + 2 * 60000 + 3045));
}

TEST(EvaluateResultText, ValuesAsTheWindowShowsThem)
{
    // A null pointer value shows as Null while an invalid QVariant shows as empty text. Bytes are
    // put in quotes and a QString isn't.
    const struct {
        QVariant value;
        QString shown;
    } cases[] = {
        {true, QStringLiteral("True")},
        {false, QStringLiteral("False")},
        {QVariant::fromValue(nullptr), QStringLiteral("Null")},
        {QByteArray("ansi"), QStringLiteral("'ansi'")},
        {QStringLiteral("юникод"), QStringLiteral("юникод")},
        {42, QStringLiteral("42")},
        {QVariant(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.shown, EvaluateResultText(c.value)) << c.value.typeName();
}

TEST(FastScriptEditorStoreName, AnswersToSaveAsIntoTheStore)
{
    // An accepted answer gives a name and no warning, a refused one the reverse. An answer ending
    // in a backslash names a folder and is refused, and "scripts\" is put in front unless the
    // answer already starts with it.
    const struct {
        const char* answer;
        const char* name;
        const char* warning;
    } cases[] = {
        {"", "", "Не указан файл"},
        {"scripts\\", "", "Неверно указан файл"},
        {"sub\\", "", "Неверно указан файл"},
        {"a.pas", "scripts\\a.pas", ""},
        {"scripts\\a.pas", "scripts\\a.pas", ""},
        {"Scripts\\a.pas", "scripts\\Scripts\\a.pas", ""},  // the folder test is exact
        {"other\\b.pas", "scripts\\other\\b.pas", ""},
    };
    for (const auto& c : cases) {
        // New for each case, so a warning can't carry over into the next one.
        QString warning;
        EXPECT_EQ(QString::fromUtf8(c.name), TFastScriptEditorForm::StoreScriptName(QString::fromUtf8(c.answer), warning))
            << c.answer;
        EXPECT_EQ(QString::fromUtf8(c.warning), warning) << c.answer;
    }
}

TEST(FastScriptEditorReference, TreesAndCompletionComeFromTheScriptLibrary)
{
    std::unique_ptr<TFastScriptEditorForm> editor(new TFastScriptEditorForm);
    QStringList categories;
    QTreeWidgetItem* intToStr = nullptr;
    // The top level holds the categories and their children the functions. The walk collects the
    // category names and keeps the IntToStr item for the checks below.
    for (int i = 0; i < editor->TreeFunctions->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = editor->TreeFunctions->topLevelItem(i);
        categories << top->text(0);
        for (int k = 0; k < top->childCount(); ++k)
            if (top->child(k)->text(0) == u"IntToStr(i: Int64): String")
                intToStr = top->child(k);
    }
    for (const char* name : {"Conversion", "DateTime", "Format", "Mathematical", "Strings", "CommonUtils"})
        EXPECT_TRUE(categories.contains(QString::fromUtf8(name))) << name;
    // Categories must appear under their display names, not under the identifier.
    EXPECT_FALSE(categories.contains(QStringLiteral("ctMath")));
    ASSERT_NE(nullptr, intToStr);
    EXPECT_EQ(QStringLiteral("Conversion"), intToStr->parent()->text(0));
    EXPECT_EQ(QStringLiteral("function"), intToStr->text(1));

    // Focus shows the declaration and the description; a double click puts in the call without
    // its result type.
    editor->TreeFunctions->setCurrentItem(intToStr);
    EXPECT_EQ(QStringLiteral("function IntToStr(i: Int64): String\n\nЦелое число в виде текста"),
              editor->MemoComments->toPlainText());
    // Emptied first, so the text afterwards is exactly what the double click inserted.
    editor->SetText(QString());
    // Emitting the tree's signal stands in for the mouse; column 0 holds the declaration.
    emit editor->TreeFunctions->itemDoubleClicked(intToStr, 0);
    EXPECT_EQ(QStringLiteral("IntToStr(i: Int64)"), editor->Text());

    // After "sl." of a declared TStringList the list holds its class's members (and its ancestors').
    editor->SetText(QStringLiteral("var sl: TStringList;\nbegin\n  sl.Ad"));
    editor->SynEdit1->setCursorPosition(2, 7);
    QAction* completion = nullptr;
    // The action is found by its shortcut, Ctrl+Space, so the test also fails if that shortcut
    // changes.
    for (QAction* a : editor->actions())
        if (a->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_Space))
            completion = a;
    ASSERT_NE(nullptr, completion);
    completion->trigger();
    // The list has to be open before the next message, which accepts its selected entry; with no
    // list there would be nothing to accept.
    ASSERT_TRUE(editor->SynEdit1->SendScintilla(QsciScintillaBase::SCI_AUTOCACTIVE));
    editor->SynEdit1->SendScintilla(QsciScintillaBase::SCI_AUTOCCOMPLETE);
    EXPECT_EQ(QStringLiteral("var sl: TStringList;\nbegin\n  sl.Add"), editor->Text());
}
