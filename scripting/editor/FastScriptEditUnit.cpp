// The editor window: layout, settings, opening, saving and closing.
#include "scripting/editor/FastScriptEditUnit.h"

#include "core/Exception.h"
#include "core/TStringList.h"
#include "core/kmStringUtilsWords.h"
#include "dbkit/kmDBFilesInterfaceUnit.h"
#include "gui/ToolBars.h"
#include "gui/ToolbarHelperUnit.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmFormSaver.h"
#include "gui/kmShowHintUnit.h"
#include "scripting/FastScriptUnit.h"
#include "scripting/dialogs/QueryDialogsUnit.h"
#include "scripting/forms/kmDBFilesInterfaceDialogUnit.h"
#include "scripting/editor/EvaluateUnit.h"
#include "scripting/editor/FastScriptEditUnit_p.h"
#include "services/kmFiles.h"
#include "services/kmIniUnit.h"

#include <Qsci/qscilexerbatch.h>
#include <Qsci/qscilexercpp.h>
#include <Qsci/qscilexerhtml.h>
#include <Qsci/qscilexerjavascript.h>
#include <Qsci/qscilexerpascal.h>
#include <Qsci/qscilexerproperties.h>
#include <Qsci/qscilexersql.h>
#include <Qsci/qscilexerxml.h>
#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtDebug>

namespace {

const QString IniSection = QStringLiteral("TFastScriptEditorForm");
// Script names in the file store begin with this folder, backslash included; StoreScriptName adds
// it where it is absent.
const QString StoreScriptsFolder = QStringLiteral("scripts\\");

QString editorIniName() { return GetAppLocalDataFolder() + QStringLiteral("scriptEdit.ini"); }

// The part after the last "\" or "/".
QString namePart(const QString& Name)
{
    // With no separator both searches give -1, so mid(0) returns the whole name; "scripts\a.pas"
    // gives "a.pas", and a name ending in a separator gives an empty string.
    const qsizetype slash = std::max(Name.lastIndexOf(u'\\'), Name.lastIndexOf(u'/'));
    return Name.mid(slash + 1);
}

// Keeps the final separator, so folderPart and namePart joined give the name back: "scripts\a.pas"
// gives "scripts\", while a bare "a.pas" gives an empty string.
QString folderPart(const QString& Name)
{
    const qsizetype slash = std::max(Name.lastIndexOf(u'\\'), Name.lastIndexOf(u'/'));
    return Name.left(slash + 1);
}

const char* const SampleScript =
    "// Пример скрипта\n"
    "const\n"
    "  Greeting = 'Hello, World!';\n"
    "var\n"
    "  s: String;\n"
    "  i: Integer;\n"
    "begin\n"
    "  s := Greeting;\n"
    "  i := 5;\n"
    "  CreateHint(s);\n"
    "end.\n";

} // namespace

// The order matters: createLayout puts the actions on the toolbar, readSettings sizes the
// splitters made by createLayout, from the window size set by resize, and updateStoreEntries hides
// actions that must already exist.
TFastScriptEditorForm::TFastScriptEditorForm(QWidget* Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("FastScriptEditorForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1000, 700);
    createActions();
    createLayout();
    updateMarkers();
    readSettings();
    updateStoreEntries();
    SetText(QString::fromUtf8(SampleScript));
    // There is no file name yet, so the bare extension selects the Pascal lexer for the sample.
    SynEdit1->setLexer(LexerForFileName(QStringLiteral(".pas"), SynEdit1));
    // SetText has just marked the text as changed; without this reset, closing an untouched window
    // would ask to save the sample.
    SetIsChanged(false);
    updateCaption();
    setRunning(false);
    OnCloseQuery = [this](QObject*, bool& CanClose) { formCloseQuery(CanClose); };
    fillReference();
    kmFormSaver1 = new TkmFormSaver(this);
}

TFastScriptEditorForm::~TFastScriptEditorForm()
{
    // The child widgets are destroyed later, by the base class, so the splitters can still be
    // asked for their sizes here.
    writeSettings();
    // Evaluation windows delete themselves when closed; their QPointer is then null and delete
    // does nothing. Those still open are removed together with the editor.
    for (const QPointer<TEvaluateForm>& form : FEvaluateForms)
        delete form.data();
}

void TFastScriptEditorForm::createActions()
{
    // Takes the member pointer by reference and fills it. An empty key leaves the action without a
    // shortcut, reachable through the toolbar or a menu.
    auto make = [this](QAction*& action, const QString& name, const QString& caption, const QKeySequence& key) {
        action = new QAction(caption, this);
        action->setObjectName(name);
        if (!key.isEmpty()) {
            action->setShortcut(key);
            // The shortcut answers only while the focus is inside this window, so two open editors
            // do not compete for the same key.
            action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        }
        addAction(action);
    };
    make(ActionOpen, QStringLiteral("ActionOpen"), QStringLiteral("Открыть"), {});
    make(ActionOpenDisk, QStringLiteral("ActionOpenDisk"), QStringLiteral("Открыть скрипт на диске"), {});
    make(ActionOpenDB, QStringLiteral("ActionOpenDB"), QStringLiteral("Открыть скрипт во внутренней файловой базе"), {});
    make(ActionSave, QStringLiteral("ActionSave"), QStringLiteral("Сохранить"), QKeySequence(Qt::CTRL | Qt::Key_S));
    make(ActionSaveAs, QStringLiteral("ActionSaveAs"), QStringLiteral("Сохр.как.."), {});
    make(ActionSaveDisk, QStringLiteral("ActionSaveDisk"), QStringLiteral("Сохранить скрипт на диске"), {});
    make(ActionSaveDB, QStringLiteral("ActionSaveDB"), QStringLiteral("Сохранить скрипт во внутренней файловой базе"), {});
    make(ActionCompile, QStringLiteral("ActionCompile"), QStringLiteral("Компилировать"),
         QKeySequence(Qt::CTRL | Qt::Key_F9));
    make(ActionRun, QStringLiteral("ActionRun"), QStringLiteral("Выполнить"), QKeySequence(Qt::Key_F9));
    make(ActionStep, QStringLiteral("ActionStep"), QStringLiteral("Выполнить один шаг"), QKeySequence(Qt::Key_F8));
    make(ActionStop, QStringLiteral("ActionStop"), QStringLiteral("Остановить"), {});
    make(ActionVariables, QStringLiteral("ActionVariables"), QStringLiteral("Переменные"),
         QKeySequence(Qt::CTRL | Qt::Key_F7));
    make(ActionFind, QStringLiteral("ActionFind"), QStringLiteral("Поиск"), QKeySequence(Qt::CTRL | Qt::Key_F));
    make(ActionReplace, QStringLiteral("ActionReplace"), QStringLiteral("Заменить"), QKeySequence(Qt::CTRL | Qt::Key_R));
    make(ActionFindNext, QStringLiteral("ActionFindNext"), QStringLiteral("Продолжить поиск"), QKeySequence(Qt::Key_F3));
    // The caption is empty; the wording is set further down as tooltip and icon text.
    make(ActionBreakPoint, QStringLiteral("ActionBreakPoint"), QString(), QKeySequence(Qt::Key_F5));
    make(ActionHelp, QStringLiteral("ActionHelp"), QStringLiteral("Помощь"), QKeySequence(Qt::Key_F1));
    // Only handlers of the type void() fit this table. The saving ones return bool, which
    // checkSaved needs, and are therefore connected one by one below.
    const std::pair<QAction*, void (TFastScriptEditorForm::*)()> plain[] = {
        {ActionOpen, &TFastScriptEditorForm::ActionOpenExecute},
        {ActionOpenDisk, &TFastScriptEditorForm::ActionOpenDiskExecute},
        {ActionOpenDB, &TFastScriptEditorForm::ActionOpenDBExecute},
        {ActionCompile, &TFastScriptEditorForm::ActionCompileExecute},
        {ActionRun, &TFastScriptEditorForm::ActionRunExecute},
        {ActionStep, &TFastScriptEditorForm::ActionStepExecute},
        {ActionStop, &TFastScriptEditorForm::ActionStopExecute},
        {ActionBreakPoint, &TFastScriptEditorForm::ActionBreakPointExecute},
        {ActionHelp, &TFastScriptEditorForm::ActionHelpExecute}};
    // A structured binding cannot be captured by name in C++17, hence the copy into a new capture.
    for (const auto& [action, handler] : plain)
        connect(action, &QAction::triggered, this, [this, handler = handler] { (this->*handler)(); });
    connect(ActionSave, &QAction::triggered, this, [this] { ActionSaveExecute(); });
    connect(ActionSaveAs, &QAction::triggered, this, [this] { ActionSaveAsExecute(); });
    connect(ActionSaveDisk, &QAction::triggered, this, [this] { ActionSaveDiskExecute(); });
    connect(ActionSaveDB, &QAction::triggered, this, [this] { ActionSaveDBExecute(); });
    connect(ActionVariables, &QAction::triggered, this, [this] { ActionVariablesExecute(); });
    ActionBreakPoint->setToolTip(QStringLiteral("Точка остановки"));
    ActionBreakPoint->setIconText(QStringLiteral("Точка остановки"));
    connect(ActionFind, &QAction::triggered, this, [this] { ShowSearchReplaceDialog(false); });
    connect(ActionReplace, &QAction::triggered, this, [this] { ShowSearchReplaceDialog(true); });
    // Repeats the last search from the caret, in the same direction and without the dialog; before
    // any search there is no text and nothing happens.
    connect(ActionFindNext, &QAction::triggered, this, [this] {
        if (gsSearchText.isEmpty())
            return;
        fSearchFromCaret = true;
        DoSearchReplaceText(false, gbSearchBackwards);
    });

    // The menus offer disk and store explicitly, while the parent action itself uses whichever of
    // the two was chosen last (FOpenFileDefault, FSaveFileDefault).
    auto* openMenu = new QMenu(this);
    openMenu->addAction(ActionOpenDisk);
    openMenu->addAction(ActionOpenDB);
    ActionOpen->setMenu(openMenu);
    auto* saveMenu = new QMenu(this);
    saveMenu->addAction(ActionSaveDisk);
    saveMenu->addAction(ActionSaveDB);
    ActionSaveAs->setMenu(saveMenu);
}

// Three nested splitters share the window: SplitterResult has SplitterRight above and MemoResult
// below, SplitterRight has the editor on the left and SplitterComments on the right, and that one
// has the tabs above MemoComments. A QSplitter takes its children in the order they are created,
// so moving a constructor changes the screen order and the indexes that readSettings and
// writeSettings count on.
void TFastScriptEditorForm::createLayout()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ToolBar1 = new TToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->SetShowCaptions(true);
    for (QAction* a : {ActionOpen, ActionSave, ActionSaveAs}) {
        TToolButton* button = ToolBar1->AddButton(a);
        // Actions with a menu get a split button: the main part triggers the action, the arrow
        // opens the menu.
        if (a->menu())
            button->setPopupMode(QToolButton::MenuButtonPopup);
    }
    ToolBar1->AddSeparator();
    for (QAction* a : {ActionCompile, ActionRun, ActionStep, ActionStop, ActionVariables})
        ToolBar1->AddButton(a);
    ToolBar1->AddSeparator();
    for (QAction* a : {ActionFind, ActionReplace, ActionFindNext, ActionBreakPoint, ActionHelp})
        ToolBar1->AddButton(a);
    layout->addWidget(ToolBar1);
    ToolbarHelper1 = new TToolbarHelper(ToolBar1);

    SplitterResult = new QSplitter(Qt::Vertical, this);
    SplitterRight = new QSplitter(Qt::Horizontal, SplitterResult);

    auto* editorPanel = new QWidget(SplitterRight);
    auto* editorLayout = new QVBoxLayout(editorPanel);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    editorLayout->setSpacing(0);
    SynEdit1 = new QsciScintilla(editorPanel);
    SynEdit1->setObjectName(QStringLiteral("SynEdit1"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    SynEdit1->setFont(mono);
    SynEdit1->setUtf8(true);
    SynEdit1->setTabWidth(2);
    SynEdit1->setIndentationsUseTabs(false);
    SynEdit1->setAutoIndent(true);
    SynEdit1->setFolding(QsciScintilla::BoxedTreeFoldStyle, 4);
    SynEdit1->setEdgeMode(QsciScintilla::EdgeLine);
    SynEdit1->setEdgeColumn(120);
    // Margins: 0 line numbers, 1 bookmarks, 2 breakpoints, 4 folding.
    SynEdit1->setMarginType(0, QsciScintilla::NumberMargin);
    // The width is measured from the text: room for five digits in the line number font.
    SynEdit1->setMarginWidth(0, QStringLiteral("00000"));
    SynEdit1->setMarginType(1, QsciScintilla::SymbolMargin);
    SynEdit1->setMarginWidth(1, 14);
    SynEdit1->setMarginType(2, QsciScintilla::SymbolMargin);
    SynEdit1->setMarginWidth(2, 16);
    // A margin reports clicks only when it is sensitive; without this marginClicked would not be
    // reached for these three.
    for (int m : {0, 1, 2})
        SynEdit1->setMarginSensitivity(m, true);
    editorLayout->addWidget(SynEdit1, 1);
    LabelChanged = new QLabel(QStringLiteral(" Изменен"), editorPanel);
    LabelChanged->setObjectName(QStringLiteral("LabelChanged"));
    editorLayout->addWidget(LabelChanged);

    SplitterComments = new QSplitter(Qt::Vertical, SplitterRight);
    PageControl1 = new QTabWidget(SplitterComments);
    // The four trees differ only in name and caption and share the same two handlers. Qt passes a
    // null item when no item is current any more, so treeItemFocused can receive null.
    auto makeTree = [this](const QString& name, const QString& caption) {
        auto* tree = new QTreeWidget(PageControl1);
        tree->setObjectName(name);
        tree->setColumnCount(2);
        tree->setHeaderHidden(true);
        tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
        PageControl1->addTab(tree, caption);
        connect(tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) { treeItemFocused(item); });
        connect(tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { treeItemActivated(item); });
        return tree;
    };
    TreeFunctions = makeTree(QStringLiteral("TreeFunctions"), QStringLiteral("Функции"));
    TreeClasses = makeTree(QStringLiteral("TreeClasses"), QStringLiteral("Классы"));
    TreeVariables = makeTree(QStringLiteral("TreeVariables"), QStringLiteral("Переменные"));
    TreeTypes = makeTree(QStringLiteral("TreeTypes"), QStringLiteral("Типы"));
    MemoComments = new QPlainTextEdit(SplitterComments);
    MemoComments->setObjectName(QStringLiteral("MemoComments"));
    MemoComments->setReadOnly(true);
    MemoResult = new QPlainTextEdit(SplitterResult);
    MemoResult->setObjectName(QStringLiteral("MemoResult"));
    MemoResult->setReadOnly(true);
    // Index 0 is the side with the editor in both splitters, so the editor takes the extra room
    // when the window grows.
    SplitterRight->setStretchFactor(0, 1);
    SplitterResult->setStretchFactor(0, 1);
    layout->addWidget(SplitterResult, 1);

    // setText emits textChanged as well. FSettingText tells such loading from typing, so SetText
    // and OpenFile decide about the changed mark themselves.
    connect(SynEdit1, &QsciScintilla::textChanged, this, [this] {
        if (!FSettingText)
            SetIsChanged(true);
    });
    connect(SynEdit1, &QsciScintilla::marginClicked, this,
            [this](int margin, int line, Qt::KeyboardModifiers state) { marginClicked(margin, line, state); });
    connect(SynEdit1, &QsciScintilla::userListActivated, this,
            [this](int id, const QString& text) { completionChosen(id, text); });
    // Ten pairs of hidden actions: Ctrl+Shift+digit sets a bookmark, Ctrl+digit goes to it. The
    // digit keys have consecutive codes, so Key_0 + 3 is Key_3. n is captured by value because the
    // lambdas run long after the loop.
    for (int n = 0; n <= 9; ++n) {
        const Qt::Key key = Qt::Key(Qt::Key_0 + n);
        auto* set = new QAction(this);
        set->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | key));
        set->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(set, &QAction::triggered, this, [this, n] { setBookmark(n); });
        auto* go = new QAction(this);
        go->setShortcut(QKeySequence(Qt::CTRL | key));
        go->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(go, &QAction::triggered, this, [this, n] { gotoBookmark(n); });
        addAction(set);
        addAction(go);
    }
    const std::pair<QKeySequence, bool> indents[] = {{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I), true},
                                                     {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_U), false}};
    for (const auto& [key, in] : indents) {
        auto* indent = new QAction(this);
        indent->setShortcut(key);
        indent->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(indent, &QAction::triggered, this, [this, in = in] {
            int lineFrom, indexFrom, lineTo, indexTo;
            SynEdit1->getSelection(&lineFrom, &indexFrom, &lineTo, &indexTo);
            if (lineFrom < 0) {
                SynEdit1->getCursorPosition(&lineFrom, &indexFrom);
                lineTo = lineFrom;
            }
            for (int line = lineFrom; line <= lineTo; ++line) {
                if (in)
                    SynEdit1->indent(line);
                else
                    SynEdit1->unindent(line);
            }
        });
        addAction(indent);
    }
    auto* completion = new QAction(this);
    completion->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Space));
    completion->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(completion, &QAction::triggered, this, [this] { showCompletion(); });
    addAction(completion);
    // The signal comes for typed characters and not for text set by the program, so loading a
    // script with dots opens no list.
    connect(SynEdit1, &QsciScintilla::SCN_CHARADDED, this, [this](int ch) {
        if (ch == '.')
            showCompletion();
    });
}

void TFastScriptEditorForm::readSettings()
{
    TkmIniFile ini(editorIniName());
    const int right = ini.ReadSplitter(IniSection, QStringLiteral("splitter"), 280, 30, 0);
    const int comments = ini.ReadSplitter(IniSection, QStringLiteral("splitter4"), 120, 30, 0);
    const int result = ini.ReadSplitter(IniSection, QStringLiteral("splitter1"), 120, 30, 0);
    // Each saved size is that of the second pane, and the first gets the rest: a width of 1000 and
    // a right pane of 280 give 720 and 280. At least 100 goes to the first pane, so a large saved
    // value cannot hide it; QSplitter then scales both to the space there is.
    SplitterRight->setSizes({std::max(100, width() - right), right});
    SplitterComments->setSizes({std::max(100, height() - comments), comments});
    SplitterResult->setSizes({std::max(100, height() - result), result});
    // Starting folder for the file dialogs while the current script has no full path of its own.
    FLastScriptPath = ini.ReadString(IniSection, QStringLiteral("lastscriptpath"), QString());
    FCompletionWidth = ini.ReadInteger(IniSection, QStringLiteral("completionproposalwidth"), 500);
    // true means disk. Without a file store that is the only choice, so the saved flags are then
    // ignored.
    const bool store = GetDBFilesInterface() != nullptr;
    FOpenFileDefault = store ? ini.ReadBool(IniSection, QStringLiteral("openfiledefault"), true) : true;
    FSaveFileDefault = store ? ini.ReadBool(IniSection, QStringLiteral("savefiledefault"), true) : true;
}

// Called from the destructor, where an escaping exception would end the program; that is why a
// failure only goes to the log. The key names must stay equal to those in readSettings.
void TFastScriptEditorForm::writeSettings()
{
    try {
        TkmIniFile ini(editorIniName());
        // Index 1 is the second pane, the same one readSettings restores; the first follows from
        // the window size.
        ini.WriteInteger(IniSection, QStringLiteral("splitter"), SplitterRight->sizes().value(1));
        ini.WriteInteger(IniSection, QStringLiteral("splitter4"), SplitterComments->sizes().value(1));
        ini.WriteInteger(IniSection, QStringLiteral("splitter1"), SplitterResult->sizes().value(1));
        ini.WriteString(IniSection, QStringLiteral("lastscriptpath"), folderPart(FFileName));
        ini.WriteInteger(IniSection, QStringLiteral("completionproposalwidth"), FCompletionWidth);
        ini.WriteBool(IniSection, QStringLiteral("openfiledefault"), FOpenFileDefault);
        ini.WriteBool(IniSection, QStringLiteral("savefiledefault"), FSaveFileDefault);
    } catch (const std::exception& e) {
        qWarning() << "scriptEdit.ini:" << ExceptionMessage(e);  // settings are not worth an error box
    }
}

// Hides the two store entries when the program has no file store. The handlers check again, since
// they can also be reached by a direct call.
void TFastScriptEditorForm::updateStoreEntries()
{
    const bool store = GetDBFilesInterface() != nullptr;
    ActionOpenDB->setVisible(store);
    ActionSaveDB->setVisible(store);
}

void TFastScriptEditorForm::ActionOpenDBExecute()
{
    if (!GetDBFilesInterface()) {
        ActionOpenDiskExecute();
        return;
    }
    // Remembered before any question is asked, so the next plain "Открыть" goes to the store even
    // if this one is cancelled.
    FOpenFileDefault = false;
    if (!checkSaved())
        return;
    // Starts in the folder of the current script if that came from the store: "scripts\a\b.pas"
    // gives "scripts\a\". A disk file or an unnamed script starts in "scripts\".
    const QString start = !FFileName.isEmpty() && !IsFullPath(FFileName) ? folderPart(FFileName) : StoreScriptsFolder;
    QString name;
    if (TkmDBFilesInterfaceDialogForm::SelectDBFile(start, name) && !name.isEmpty())
        OpenFile(name);
}

bool TFastScriptEditorForm::ActionSaveDBExecute()
{
    FSaveFileDefault = false;
    if (!GetDBFilesInterface())
        return ActionSaveDiskExecute();
    // The proposed name: "scripts\" to be completed for a new script, the bare file name for one
    // from disk, and the present name for one already in the store.
    QString name = FFileName.isEmpty() ? StoreScriptsFolder : IsFullPath(FFileName) ? namePart(FFileName) : FFileName;
    // Asks until the name is usable or the user cancels. QueryString writes the answer into name,
    // so after a warning the dialog returns with the rejected text ready for correction. Leaving
    // the proposed "scripts\" as it is gives such a warning, because it names no file.
    for (;;) {
        if (!QueryString(name, QStringLiteral("Укажите имя файла вместе с каталогом:")))
            return false;
        QString warning;
        const QString storeName = StoreScriptName(name, warning);
        if (storeName.isEmpty()) {
            CreateHintW(warning);
            continue;
        }
        FFileName = storeName;
        saveToStore(FFileName);
        SetIsChanged(false);
        updateCaption();
        return true;
    }
}

void TFastScriptEditorForm::updateCaption()
{
    SetCaption(QStringLiteral("Редактор скрипта: ") + FFileName);
}

QString TFastScriptEditorForm::Text() const { return SynEdit1->text(); }

// Text set through here counts as changed; a caller that loads something already saved must call
// SetIsChanged(false) afterwards, as the constructor does. The file name and the breakpoints are
// left alone.
void TFastScriptEditorForm::SetText(const QString& Value)
{
    FSettingText = true;
    SynEdit1->setText(Value);
    FSettingText = false;
    SetIsChanged(true);
}

// The flag and the label are kept in step here, so the field should not be set directly.
void TFastScriptEditorForm::SetIsChanged(bool Value)
{
    FIsChanged = Value;
    LabelChanged->setVisible(Value);
}

int TFastScriptEditorForm::CaretLine() const
{
    int line, index;
    SynEdit1->getCursorPosition(&line, &index);
    // The editor counts lines and columns from 0, callers of CaretLine and CaretCol from 1: a
    // caret at the very start gives 1 and 1.
    return line + 1;
}

int TFastScriptEditorForm::CaretCol() const
{
    int line, index;
    SynEdit1->getCursorPosition(&line, &index);
    return index + 1;
}

void TFastScriptEditorForm::addResult(const QString& Line) { MemoResult->appendPlainText(Line); }

// Each call creates a new lexer owned by Parent, or gives nullptr for plain text. The caller has
// to delete the lexer it replaces, otherwise the old ones pile up until the parent goes.
QsciLexer* TFastScriptEditorForm::LexerForFileName(const QString& Name, QObject* Parent)
{
    // Upper case makes the choice independent of spelling: "a.Pas" and "a.PAS" both get the Pascal
    // lexer.
    const QString ext = ExtractFileExt(Name).toUpper();
    if (ext == u".PAS")
        return new QsciLexerPascal(Parent);
    if (ext == u".C" || ext == u".CPP")
        return new QsciLexerCPP(Parent);
    if (ext == u".JS")
        return new QsciLexerJavaScript(Parent);
    if (ext == u".SQL")
        return new QsciLexerSQL(Parent);
    if (ext == u".HTML" || ext == u".HTM")
        return new QsciLexerHTML(Parent);
    if (ext == u".XML")
        return new QsciLexerXML(Parent);
    if (ext == u".INI")
        return new QsciLexerProperties(Parent);
    if (ext == u".BAT")
        return new QsciLexerBatch(Parent);
    // BasicScript (".VB", ".VBS", ".BAS"), form text (".DFM") and anything else: plain.
    return nullptr;
}

// Replaces the text without asking about unsaved changes; both open commands call checkSaved
// before they come here.
void TFastScriptEditorForm::OpenFile(const QString& Name)
{
    FFileName = UnquoteString(Name);
    // setLexer does not free the previous lexer. It is deleted only after the new one is in place,
    // so the editor never refers to a deleted object; deleting a null one is harmless.
    QsciLexer* old = SynEdit1->lexer();
    SynEdit1->setLexer(LexerForFileName(FFileName, SynEdit1));
    delete old;
    // A lexer brings its own fonts; this setting counts for files shown without one, which would
    // otherwise lose the fixed-width font with the change of lexer.
    SynEdit1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    TStringList lines;
    // A full path means disk, any other name means the store. Without a store even a relative name
    // is read from disk. ActionSaveExecute decides by the same rule, so a script goes back to
    // where it came from.
    IDBFilesInterface* store = IsFullPath(FFileName) ? nullptr : GetDBFilesInterface();
    if (store)
        store->DBFileToStrings(FFileName, lines);
    else
        lines.LoadFromFile(FFileName);
    FSettingText = true;
    SynEdit1->setText(lines.toStringList().join(u'\n'));
    FSettingText = false;
    SetIsChanged(false);
    // Breakpoints are tied to lines of the previous text. The list is emptied before updateMarkers
    // so that none of them is drawn in the new one.
    FBreakPoints.clear();
    updateMarkers();
    updateCaption();
}

// true means that the caller may drop the present text: it was unchanged, has just been saved, or
// the user gave it up.
bool TFastScriptEditorForm::checkSaved()
{
    if (!FIsChanged)
        return true;
    const int answer = GetConfirm(QStringLiteral("Файл ") + FFileName + QStringLiteral(" изменен. ") + u'\n'
                                      + QStringLiteral("Сохранить перед закрытием?"),
                                  QStringLiteral("Не сохранять"), QStringLiteral("Да"), QStringLiteral("Стоп!"));
    // The result of the saving is passed on, so cancelling the file dialog also stops the opening
    // or closing that asked. mrIgnore goes on without saving; any other answer stays in the
    // editor.
    if (answer == mrOk)
        return ActionSaveExecute();
    return answer == mrIgnore;
}

void TFastScriptEditorForm::ActionOpenExecute()
{
    if (FOpenFileDefault || !GetDBFilesInterface())
        ActionOpenDiskExecute();
    else
        ActionOpenDBExecute();
}

void TFastScriptEditorForm::ActionOpenDiskExecute()
{
    // As with the store, the choice is remembered even if the dialog is cancelled afterwards.
    FOpenFileDefault = true;
    if (!checkSaved())
        return;
    QFileDialog dialog(this);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("pas"));
    dialog.setNameFilters({QStringLiteral("PascalScript (*.pas)"), QStringLiteral("C++Script (*.cpp *.c)"),
                           QStringLiteral("JScript (*.js)"), QStringLiteral("BasicScript (*.vb *.vbs *.bas)"),
                           QStringLiteral("HTML (*.html *.htm)"), QStringLiteral("Form text (*.dfm)"),
                           QStringLiteral("Batch (*.bat)"), QStringLiteral("XML (*.xml)"), QStringLiteral("SQL (*.sql)"),
                           QStringLiteral("INI (*.ini)"), QStringLiteral("All files (*)")});
    // The current disk file comes first, then the folder from the last session. The former is
    // selected in the dialog if it exists; a folder is only opened. A relative path is not used,
    // and the dialog keeps its own starting folder.
    const QString start = IsFullPath(FFileName) ? FFileName : FLastScriptPath;
    if (IsFullPath(start) && QFileInfo(start).isFile())
        dialog.selectFile(start);
    else if (IsFullPath(start))
        dialog.setDirectory(start);
    if (ShowModal(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    OpenFile(dialog.selectedFiles().first());
}

// The store must exist: the pointer is not tested here, both callers check it first.
void TFastScriptEditorForm::saveToStore(const QString& Name)
{
    IDBFilesInterface* store = GetDBFilesInterface();
    // Reverses the join in OpenFile. Empty parts are kept, so "a\nb\n" gives "a", "b" and an empty
    // last line.
    TStringList lines(SynEdit1->text().split(u'\n'));
    store->DBFileFromStrings(Name, lines, QDateTime::currentDateTime(), ptZLib);
}

bool TFastScriptEditorForm::saveToDisk(const QString& Name)
{
    TStringList lines(SynEdit1->text().split(u'\n'));
    // A new file keeps every character: UTF-8 with its mark, which the script loader reads.
    TEncoding encoding = TEncoding::UTF8;
    // An existing file keeps its encoding, which is found by loading the old contents before they
    // are overwritten.
    if (QFileInfo(Name).isFile()) {
        TStringList old;
        old.LoadFromFile(Name);
        encoding = old.Encoding();
    }
    lines.SaveToFile(Name, encoding);
    return true;
}

bool TFastScriptEditorForm::ActionSaveExecute()
{
    if (FFileName.isEmpty()) {
        // The save command returns false on Cancel, so the hint appears only after a real save.
        if (!ActionSaveAsExecute())
            return false;
        CreateHint(QStringLiteral("Файл сохранен."));
        return true;
    }
    // Both branches write under the present name, so the caption needs no update. The changed mark
    // is cleared only after the write, and an exception on the way leaves it set.
    if (!IsFullPath(FFileName) && GetDBFilesInterface())
        saveToStore(FFileName);
    else
        saveToDisk(FFileName);
    SetIsChanged(false);
    return true;
}

bool TFastScriptEditorForm::ActionSaveAsExecute()
{
    if (FSaveFileDefault || !GetDBFilesInterface())
        return ActionSaveDiskExecute();
    return ActionSaveDBExecute();
}

bool TFastScriptEditorForm::ActionSaveDiskExecute()
{
    FSaveFileDefault = true;
    QFileDialog dialog(this);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("pas"));
    // A script from the store has no disk folder, so its dialog opens in the folder of the last
    // session.
    const QString folder = IsFullPath(FFileName) ? folderPart(FFileName) : FLastScriptPath;
    if (IsFullPath(folder))
        dialog.setDirectory(folder);
    // Set after the directory, because a bare name refers to the folder then shown:
    // "scripts\a.pas" from the store is proposed as "a.pas" there.
    if (!FFileName.isEmpty())
        dialog.selectFile(IsFullPath(FFileName) ? FFileName : namePart(FFileName));
    if (ShowModal(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    // The name changes only after the dialog is accepted; a cancelled one leaves the script tied
    // to its old file.
    FFileName = dialog.selectedFiles().first();
    saveToDisk(FFileName);
    SetIsChanged(false);
    updateCaption();
    return true;
}

// Gives the full store name, or an empty string with the reason in Warning. "a.pas" becomes
// "scripts\a.pas", "scripts\a.pas" stays as it is, and "sub\" is refused because no file name
// follows the folder.
QString TFastScriptEditorForm::StoreScriptName(const QString& Answer, QString& Warning)
{
    Warning.clear();
    if (Answer.isEmpty()) {
        Warning = QStringLiteral("Не указан файл");
        return QString();
    }
    if (namePart(Answer).isEmpty()) {
        Warning = QStringLiteral("Неверно указан файл");
        return QString();
    }
    return Answer.startsWith(StoreScriptsFolder) ? Answer : StoreScriptsFolder + Answer;
}

void TFastScriptEditorForm::formCloseQuery(bool& CanClose)
{
    // While a script object exists the window stays open and the script is only told to stop; the
    // user has to close again afterwards. Unsaved changes are asked about at that later attempt.
    if (fs) {
        CanClose = false;
        ActionStopExecute();
        return;
    }
    CanClose = checkSaved();
}

// The help goes line by line into the result field below the earlier output, which is kept. A
// change of a shortcut in createActions or createLayout has to be repeated in this text by hand.
void TFastScriptEditorForm::ActionHelpExecute()
{
    for (const char* line :
         {"Подсказки по кнопкам:", "F1 - вызов данной подсказки", "Ctrl+Shift+1..Ctrl+Shift+0 - установить закладку 1..9",
          "Ctrl+1..Ctrl+0 - переход к закладке 1..0", "F9 - выполнить скрипт",
          "Ctrl+F9 - компиляция скрипта, проверка синтаксиса", "Ctrl+S - сохранить скрипт", "Ctrl+F - поиск",
          "Ctrl+R - замена текста", "F3 - продолжить поиск", "F5 - установить/удалить точку остановки",
          "Ctrl+Shift+I - отступ блока", "Ctrl+Shift+U - отступ блока в обратную сторону",
          "Ctrl+Space - вызвать список доступных для подстановки функций",
          "Ctrl+F7 - посмотреть значение переменной/выражения"})
        addResult(QString::fromUtf8(line));
}
