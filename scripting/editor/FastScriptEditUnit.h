// The script editor: a code editor with highlighting, a reference of what scripts may call,
// compile and run with breakpoints, stepping and expression windows, search and replace, and
// scripts opened and saved on disk or in the database file store.
//
// A run executes on the main thread; a paused run waits inside the engine's line hook in a nested
// event loop until run, step, stop or close ends the pause.
#ifndef SCRIPTING_EDITOR_FASTSCRIPTEDITUNIT_H
#define SCRIPTING_EDITOR_FASTSCRIPTEDITUNIT_H

#include "gui/Forms.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <memory>

class QAction;
class QEventLoop;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QsciLexer;
class QsciScintilla;
class TEvaluateForm;
class TkmFormSaver;
class TMyFastScript;
class TToolBar;
class TToolbarHelper;
class TfsScript;
struct TEditorReference;

// Lines are 1-based here as in the engine; the code editor counts from 0.
class TFastScriptEditorForm : public TForm
{
    Q_OBJECT
public:
    // Status of a run.
    enum { stIdle = 0, stRunning = 1, stStopRequested = 2, stPaused = 3 };

    explicit TFastScriptEditorForm(QWidget* Owner = nullptr);
    // Writes the settings.
    ~TFastScriptEditorForm() override;

    // Opens the script: a relative name from the file store when there is one, else from disk.
    // One pair of enclosing quotes is dropped. Clears IsChanged and the breakpoints.
    Q_INVOKABLE void OpenFile(const QString& Name);

    QString FileName() const { return FFileName; }
    bool IsChanged() const { return FIsChanged; }
    void SetIsChanged(bool Value);
    int StopLine() const { return FStopLine; }
    int ScriptActiveStatus() const { return FScriptActiveStatus; }
    const QList<int>& BreakPoints() const { return FBreakPoints; }
    void ToggleBreakPoint(int Line);
    // The script object of the compile or run in progress; nullptr.
    TMyFastScript* Script() const { return fs; }
    // The expression windows this editor opened that are still open.
    QList<TEvaluateForm*> EvaluateForms() const;
    // The caret line and column, 1-based.
    int CaretLine() const;
    int CaretCol() const;

    QString Text() const;
    void SetText(const QString& Value);

    // Search state (kept between searches).
    bool gbSearchBackwards = false;
    bool gbSearchCaseSensitive = false;
    bool gbSearchFromCaret = false;
    bool gbSearchSelectionOnly = false;
    bool gbSearchTextAtCaret = false;
    bool gbSearchWholeWords = false;
    bool gbSearchRegex = false;
    QString gsSearchText;
    QString gsSearchTextHistory;
    QString gsReplaceText;
    QString gsReplaceTextHistory;
    bool fSearchFromCaret = false;

    void ShowSearchReplaceDialog(bool AReplace);
    void DoSearchReplaceText(bool AReplace, bool ABackwards);
    // Asks before replacing one found occurrence: the confirmation dialog's answer.
    int ConfirmReplace(const QString& ASearch, const QString& AReplace);

    // Actions.
    void ActionOpenExecute();
    void ActionOpenDiskExecute();
    void ActionOpenDBExecute();
    // False when nothing was saved.
    bool ActionSaveExecute();
    bool ActionSaveAsExecute();
    bool ActionSaveDiskExecute();
    bool ActionSaveDBExecute();
    void ActionCompileExecute();
    void ActionRunExecute();
    void ActionStepExecute();
    void ActionStopExecute();
    TEvaluateForm* ActionVariablesExecute();
    void ActionBreakPointExecute();
    void ActionHelpExecute();

    TToolBar* ToolBar1 = nullptr;
    TToolbarHelper* ToolbarHelper1 = nullptr;
    QsciScintilla* SynEdit1 = nullptr;
    QLabel* LabelChanged = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QTreeWidget* TreeFunctions = nullptr;
    QTreeWidget* TreeClasses = nullptr;
    QTreeWidget* TreeVariables = nullptr;
    QTreeWidget* TreeTypes = nullptr;
    QPlainTextEdit* MemoComments = nullptr;
    QPlainTextEdit* MemoResult = nullptr;
    QSplitter* SplitterRight = nullptr;    // "splitter": the right panel's width
    QSplitter* SplitterComments = nullptr; // "splitter4": the comments memo's height
    QSplitter* SplitterResult = nullptr;   // "splitter1": the result memo's height
    TkmFormSaver* kmFormSaver1 = nullptr;

    QAction* ActionOpen = nullptr;
    QAction* ActionOpenDisk = nullptr;
    QAction* ActionOpenDB = nullptr;
    QAction* ActionSave = nullptr;
    QAction* ActionSaveAs = nullptr;
    QAction* ActionSaveDisk = nullptr;
    QAction* ActionSaveDB = nullptr;
    QAction* ActionCompile = nullptr;
    QAction* ActionRun = nullptr;
    QAction* ActionStep = nullptr;
    QAction* ActionStop = nullptr;
    QAction* ActionVariables = nullptr;
    QAction* ActionFind = nullptr;
    QAction* ActionReplace = nullptr;
    QAction* ActionFindNext = nullptr;
    QAction* ActionBreakPoint = nullptr;
    QAction* ActionHelp = nullptr;

    // The entry that open and save as run: disk (true) or the file store.
    bool OpenFileDefault() const { return FOpenFileDefault; }
    bool SaveFileDefault() const { return FSaveFileDefault; }

    // The highlighter for a file name's extension; nullptr for none.
    static QsciLexer* LexerForFileName(const QString& Name, QObject* Parent);
    // The store name for an answer to "save as into the store": empty with the warning for an
    // empty answer or one without a file part; "scripts\" put before a name that does not begin
    // with it (in this case).
    static QString StoreScriptName(const QString& Answer, QString& Warning);
    // "hh часов nn минут ss.zzz сек."
    static QString ElapsedText(qint64 Msec);

private:
    void createActions();
    void createLayout();
    void readSettings();
    void writeSettings();
    void updateCaption();
    void updateStoreEntries();
    void addResult(const QString& Line);
    // Asks whether to save a changed script: false when the user chose "Стоп!" or the save failed.
    bool checkSaved();
    bool saveToDisk(const QString& Name);
    void saveToStore(const QString& Name);
    // The script's text into fs: from its file when named, else the editor's text.
    void loadScript();
    void showCompileError();
    void runScript(bool Step);
    void runLine(TfsScript* Sender, const QString& UnitName, const QString& SourcePos);
    void setStatus(int Status);
    void setRunning(bool Running);
    void updateMarkers();
    void recalcEvaluateForms();
    void marginClicked(int Margin, int Line, Qt::KeyboardModifiers State);
    void setBookmark(int Number);
    void gotoBookmark(int Number);
    void formCloseQuery(bool& CanClose);
    void fillReference();
    void treeItemFocused(QTreeWidgetItem* Item);
    void treeItemActivated(QTreeWidgetItem* Item);
    void showCompletion();
    void completionChosen(int Id, const QString& Text);

    QString FFileName;
    bool FIsChanged = false;
    int FScriptActiveStatus = stIdle;
    int FStopLine = 0;
    bool FIsRunStepOver = false;
    QList<int> FBreakPoints;
    TMyFastScript* fs = nullptr;
    QEventLoop* FPauseLoop = nullptr;
    QList<QPointer<TEvaluateForm>> FEvaluateForms;
    bool FOpenFileDefault = true;
    bool FSaveFileDefault = true;
    QString FLastScriptPath;
    int FCompletionWidth = 500;
    std::unique_ptr<TEditorReference> FReference;
    // Where the word being completed begins (line, index).
    int FCompletionLine = 0;
    int FCompletionIndex = 0;
    int MyLinesInWindow = 20;
    bool FSettingText = false;
};

#endif // SCRIPTING_EDITOR_FASTSCRIPTEDITUNIT_H
