// The editor window: compile, run, breakpoints, stepping, the pause and the expression windows.
#include "scripting/editor/FastScriptEditUnit.h"

#include "core/Exception.h"
#include "gui/kmShowHintUnit.h"
#include "scripting/FastScriptUnit.h"
#include "scripting/editor/EvaluateUnit.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QSet>

namespace {

// Glyphs of the breakpoint band.
enum {
    // These numbers are both QScintilla marker numbers and bit positions in the masks below, so
    // renumbering one means checking the masks too.
    mkExecutable = 0,
    mkStopLine = 1,
    mkBreakOnStopLine = 2,
    mkBreak = 3,
    mkBreakNotExecutable = 4,
    // Line backgrounds; a higher number paints over a lower one.
    mkLineBreak = 5,
    mkLineBreakNotExecutable = 6,
    mkLineStop = 7,
    // Bookmarks 0..9 in their own band.
    mkBookmark0 = 10,
};
// Bits 0 to 4, the five glyphs. The background markers 5 to 7 belong to no margin mask, so they
// colour the line itself.
constexpr int GlyphMask = 0x1F;
// Ten bits starting at bit 10, that is markers 10 to 19 (0xFFC00).
constexpr int BookmarkMask = 0x3FF << mkBookmark0;
// White text on the coloured lines.
constexpr int WhiteTextIndicator = 8;

const QString ErrorHeader = QStringLiteral("Ошибка при выполнении скрипта");

} // namespace

// Hours are not wrapped into days; the other parts are remainders. 3723004 ms gives h=1, n=62 %
// 60=2, s=3723 % 60=3 and z=4, shown as 01, 02 and 03.004.
QString TFastScriptEditorForm::ElapsedText(qint64 Msec)
{
    const qint64 h = Msec / 3600000;
    const qint64 n = Msec / 60000 % 60;
    const qint64 s = Msec / 1000 % 60;
    const qint64 z = Msec % 1000;
    return QStringLiteral("%1 часов %2 минут %3.%4 сек.")
        .arg(h, 2, 10, QChar(u'0'))
        .arg(n, 2, 10, QChar(u'0'))
        .arg(s, 2, 10, QChar(u'0'))
        .arg(z, 3, 10, QChar(u'0'));
}

// Unnamed text comes straight from the editor, with the syntax set here. A named script is read
// from disk, which is why both callers save a changed file first.
void TFastScriptEditorForm::loadScript()
{
    if (FFileName.isEmpty()) {
        fs->SyntaxType = QStringLiteral("PascalScript");
        fs->Lines = SynEdit1->text().split(u'\n');
    } else {
        fs->LoadFromFile(FFileName);
    }
}

void TFastScriptEditorForm::showCompileError()
{
    const QString error = fs->GetErrorString();
    addResult(error);
    CreateHintE(error);
    const int line = fs->ErrorPos.section(u':', 0, 0).toInt();
    const int col = fs->ErrorPos.section(u':', 1, 1).toInt();
    if (line > 0)
        SynEdit1->setCursorPosition(line - 1, std::max(0, col - 1));
    SynEdit1->setFocus();
}

// Compiles without running, using an interpreter that lives only for this call. While a script is
// paused it ends that script instead: setStatus releases the loop in runLine, and the runScript
// call still on the stack does the cleanup.
void TFastScriptEditorForm::ActionCompileExecute()
{
    if (FScriptActiveStatus == stPaused) {
        setStatus(stStopRequested);
        if (fs)
            fs->Terminate();
        return;
    }
    // A live fs belongs to a compile or run that has not returned yet; replacing it here would
    // pull the interpreter from under that call.
    if (fs)
        return;
    try {
        if (!FFileName.isEmpty() && FIsChanged)
            ActionSaveExecute();
        fs = new TMyFastScript(this);
        loadScript();
        QElapsedTimer timer;
        timer.start();
        if (fs->Compile()) {
            const QString text = QStringLiteral("Компиляция прошла успешно. Потрачено ")
                + QString::number(timer.elapsed()) + QStringLiteral(" мsec.");
            addResult(text);
            CreateHint(text);
        } else {
            showCompileError();
        }
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), ErrorHeader);
        addResult(QStringLiteral("Ошибка: ") + ExceptionMessage(e));
    }
    // Reached after success, a compile error or a caught exception. The pointer is cleared before
    // updateMarkers, which reads fs and draws no executable lines when it is null.
    delete fs;
    fs = nullptr;
    updateMarkers();
}

void TFastScriptEditorForm::ActionRunExecute() { runScript(false); }
void TFastScriptEditorForm::ActionStepExecute() { runScript(true); }

// Switches the actions between idle and running. During a pause runLine turns Run and Step back on
// by itself, and off again when the script resumes.
void TFastScriptEditorForm::setRunning(bool Running)
{
    for (QAction* a : {ActionSave, ActionRun, ActionStep, ActionCompile, ActionOpen, ActionSaveAs, ActionReplace})
        a->setEnabled(!Running);
    ActionStop->setEnabled(Running);
    ActionVariables->setEnabled(Running);
}

// Every status except stPaused also ends the nested loop that holds a paused script, so resuming
// and stopping both go through here. Outside a pause FPauseLoop is null and only the status
// changes.
void TFastScriptEditorForm::setStatus(int Status)
{
    FScriptActiveStatus = Status;
    if (Status != stPaused && FPauseLoop)
        FPauseLoop->quit();
}

// Starts a script, or resumes a paused one. Resuming only changes the flag and the status and
// returns: the first runScript call is still waiting inside Execute and carries on from there.
void TFastScriptEditorForm::runScript(bool Step)
{
    // Set before the pause check, since a resumed script reads this flag in runLine to decide
    // whether its next line stops.
    FIsRunStepOver = Step;
    if (FScriptActiveStatus == stPaused) {
        setStatus(stRunning);
        return;
    }
    if (fs)
        return;
    try {
        if (!FFileName.isEmpty() && FIsChanged)
            ActionSaveExecute();
        fs = new TMyFastScript(this);
        if (!FBreakPoints.isEmpty())
            fs->OnRunLine = [this](TfsScript* Sender, const QString& Unit, const QString& Pos) {
                runLine(Sender, Unit, Pos);
            };
        setRunning(true);
        FStopLine = 0;
        setStatus(stRunning);
        fs->Clear();
        loadScript();
        if (fs->Compile()) {
            // Runs after Compile so that the executable lines of the new script can be marked.
            updateMarkers();
            addResult(QStringLiteral("Выполнение... "));
            QElapsedTimer timer;
            timer.start();
            // Returns when the script ends. The time reported next includes pauses, because
            // runLine holds the script inside this call.
            fs->Execute();
            addResult(QStringLiteral("...потрачено ") + ElapsedText(timer.elapsed()));
        } else {
            showCompileError();
        }
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), ErrorHeader);
        addResult(QStringLiteral("Ошибка: ") + ExceptionMessage(e));
    }
    // Common exit for a finished script, a compile error and a caught exception. The status leaves
    // stPaused and fs becomes null before updateMarkers, so no stop line or executable marks
    // remain.
    setRunning(false);
    setStatus(stIdle);
    delete fs;
    fs = nullptr;
    FStopLine = 0;
    updateMarkers();
}

// Decides whether the line about to be handled stops the script, and if so holds it by spinning a
// nested event loop. The window stays usable meanwhile, and the script continues only when this
// method returns.
void TFastScriptEditorForm::runLine(TfsScript*, const QString& UnitName, const QString& SourcePos)
{
    // The editor shows the main text; lines of units do not stop.
    if (!UnitName.isEmpty())
        return;
    const int line = SourcePos.section(u':', 0, 0).toInt();
    const int col = SourcePos.section(u':', 1, 1).toInt();
    // When stepping, each line of the main text stops; otherwise only those in FBreakPoints, which
    // counts from one as SourcePos does.
    if (!FIsRunStepOver && !FBreakPoints.contains(line))
        return;
    FStopLine = line;
    SynEdit1->setCursorPosition(line - 1, std::max(0, col - 1));
    SynEdit1->ensureLineVisible(line - 1);
    SynEdit1->setFocus();
    // Must precede updateMarkers, which draws the stop line only when paused, and the loop below,
    // whose condition reads the status.
    setStatus(stPaused);
    ActionRun->setEnabled(true);
    ActionStep->setEnabled(true);
    updateMarkers();
    recalcEvaluateForms();
    // The loop lives on the stack and FPauseLoop lends it to setStatus. The while enters it again
    // if it returns with the script still paused, and the pointer is cleared before the loop goes
    // out of scope.
    QEventLoop loop;
    FPauseLoop = &loop;
    while (FScriptActiveStatus == stPaused && fs && fs->IsRunning())
        loop.exec();
    FPauseLoop = nullptr;
    // Only stRunning resumes. Any other way out of the loop counts as a stop and terminates the
    // script, even if ActionStopExecute has already asked for that.
    if (FScriptActiveStatus == stRunning) {
        ActionRun->setEnabled(false);
        ActionStep->setEnabled(false);
        FStopLine = 0;
        updateMarkers();
    } else {
        FScriptActiveStatus = stStopRequested;
        if (fs)
            fs->Terminate();
    }
}

void TFastScriptEditorForm::ActionStopExecute()
{
    if (!fs)
        return;
    // Releases a paused runLine; quit only marks the loop to end, so runLine goes on after this
    // method has returned to it.
    setStatus(stStopRequested);
    addResult(QStringLiteral("Остановлено пользователем"));
    fs->Terminate();
}

TEvaluateForm* TFastScriptEditorForm::ActionVariablesExecute()
{
    auto* form = new TEvaluateForm(this);
    // Reads the member at each call instead of keeping today's pointer, so a window left open
    // after the run gets null, or the script of a later run.
    form->ScriptSource = [this] { return fs; };
    FEvaluateForms << form;
    form->show();
    if (SynEdit1->hasSelectedText()) {
        form->SetExpression(SynEdit1->selectedText());
        form->ActionCalcExecute();
    }
    return form;
}

// The QPointer entries turn null when their windows are destroyed; they are filtered out here but
// stay in FEvaluateForms.
QList<TEvaluateForm*> TFastScriptEditorForm::EvaluateForms() const
{
    QList<TEvaluateForm*> forms;
    for (const QPointer<TEvaluateForm>& form : FEvaluateForms)
        if (form)
            forms << form.data();
    return forms;
}

void TFastScriptEditorForm::recalcEvaluateForms()
{
    for (TEvaluateForm* form : EvaluateForms())
        if (!form->Expression().isEmpty())
            form->ActionCalcExecute();
}

void TFastScriptEditorForm::ToggleBreakPoint(int Line)
{
    if (FBreakPoints.contains(Line))
        FBreakPoints.removeAll(Line);
    else
        FBreakPoints << Line;
    updateMarkers();
}

void TFastScriptEditorForm::ActionBreakPointExecute() { ToggleBreakPoint(CaretLine()); }

// A click on a line with bookmarks removes them all and leaves its breakpoint alone; on other
// lines it toggles the breakpoint. Line counts from zero, breakpoints from one.
void TFastScriptEditorForm::marginClicked(int, int Line, Qt::KeyboardModifiers)
{
    // One bit per marker number: bookmark 3 is marker 13, so bit 13.
    const unsigned marks = SynEdit1->markersAtLine(Line);
    if (marks & BookmarkMask) {
        for (int n = 0; n <= 9; ++n)
            if (marks & (1u << (mkBookmark0 + n)))
                SynEdit1->markerDelete(Line, mkBookmark0 + n);
        return;
    }
    ToggleBreakPoint(Line + 1);
}

// Each number marks one line at most: setting it elsewhere moves it, and setting it again on the
// same line removes it. That is why its presence is read before markerDeleteAll.
void TFastScriptEditorForm::setBookmark(int Number)
{
    int line, index;
    SynEdit1->getCursorPosition(&line, &index);
    const int marker = mkBookmark0 + Number;
    const bool here = SynEdit1->markersAtLine(line) & (1u << marker);
    SynEdit1->markerDeleteAll(marker);
    if (!here)
        SynEdit1->markerAdd(line, marker);
}

void TFastScriptEditorForm::gotoBookmark(int Number)
{
    // Searches from the first line down; the result is -1 when the bookmark is not set.
    const int line = SynEdit1->markerFindNext(0, 1u << (mkBookmark0 + Number));
    if (line >= 0)
        SynEdit1->setCursorPosition(line, 0);
}

// Redraws all run and breakpoint marks from FBreakPoints, FStopLine, the status and fs, so it has
// to be called after any of them changes.
void TFastScriptEditorForm::updateMarkers()
{
    // The definitions are made once per editor widget; the flag is kept as a property on the
    // widget itself.
    if (!SynEdit1->property("markersDefined").toBool()) {
        SynEdit1->setProperty("markersDefined", true);
        SynEdit1->markerDefine(QsciScintilla::SmallRectangle, mkExecutable);
        SynEdit1->setMarkerBackgroundColor(QColor(0x40, 0xA0, 0x40), mkExecutable);
        SynEdit1->markerDefine(QsciScintilla::RightArrow, mkStopLine);
        SynEdit1->setMarkerBackgroundColor(Qt::blue, mkStopLine);
        SynEdit1->markerDefine(QsciScintilla::RightTriangle, mkBreakOnStopLine);
        SynEdit1->setMarkerBackgroundColor(Qt::red, mkBreakOnStopLine);
        SynEdit1->markerDefine(QsciScintilla::Circle, mkBreak);
        SynEdit1->setMarkerBackgroundColor(Qt::red, mkBreak);
        SynEdit1->markerDefine(QsciScintilla::Circle, mkBreakNotExecutable);
        SynEdit1->setMarkerBackgroundColor(Qt::gray, mkBreakNotExecutable);
        SynEdit1->markerDefine(QsciScintilla::Background, mkLineBreak);
        SynEdit1->setMarkerBackgroundColor(Qt::red, mkLineBreak);
        SynEdit1->markerDefine(QsciScintilla::Background, mkLineBreakNotExecutable);
        SynEdit1->setMarkerBackgroundColor(Qt::gray, mkLineBreakNotExecutable);
        SynEdit1->markerDefine(QsciScintilla::Background, mkLineStop);
        SynEdit1->setMarkerBackgroundColor(Qt::blue, mkLineStop);
        for (int n = 0; n <= 9; ++n) {
            SynEdit1->markerDefine(char('0' + n), mkBookmark0 + n);
            SynEdit1->setMarkerForegroundColor(Qt::darkBlue, mkBookmark0 + n);
        }
        SynEdit1->setMarginMarkerMask(0, 0);
        SynEdit1->setMarginMarkerMask(1, BookmarkMask);
        SynEdit1->setMarginMarkerMask(2, GlyphMask);
        SynEdit1->indicatorDefine(QsciScintilla::TextColorIndicator, WhiteTextIndicator);
        SynEdit1->setIndicatorForegroundColor(Qt::white, WhiteTextIndicator);
    }
    // Stops at marker 7. The bookmarks from 10 up exist only as markers in the editor and would be
    // lost if cleared here.
    for (int m = mkExecutable; m <= mkLineStop; ++m)
        SynEdit1->markerDeleteAll(m);
    const int lines = SynEdit1->lines();
    SynEdit1->clearIndicatorRange(0, 0, std::max(0, lines - 1), SynEdit1->lineLength(lines - 1),
                                  WhiteTextIndicator);
    const bool paused = FScriptActiveStatus == stPaused;
    QSet<int> executable;
    if (fs)
        for (int line : fs->ExecutableLines())
            executable << line;
    auto white = [&](int line) {
        SynEdit1->fillIndicatorRange(line - 1, 0, line - 1, SynEdit1->lineLength(line - 1), WhiteTextIndicator);
    };
    for (int line : FBreakPoints) {
        // A breakpoint past the end of the text is not drawn but stays in the list.
        if (line < 1 || line > lines)
            continue;
        const bool exec = executable.contains(line);
        // Grey appears only while paused on a line that has no code. When not paused, all
        // breakpoints are red, because the set of executable lines may be empty.
        SynEdit1->markerAdd(line - 1, !paused || exec ? mkLineBreak : mkLineBreakNotExecutable);
        if (paused && line == FStopLine)
            SynEdit1->markerAdd(line - 1, mkBreakOnStopLine);
        else
            SynEdit1->markerAdd(line - 1, !paused || exec ? mkBreak : mkBreakNotExecutable);
        white(line);
    }
    if (paused && FStopLine > 0) {
        SynEdit1->markerAdd(FStopLine - 1, mkLineStop);
        // The arrow is left out on a breakpoint, which already carries the red triangle.
        if (!FBreakPoints.contains(FStopLine))
            SynEdit1->markerAdd(FStopLine - 1, mkStopLine);
        white(FStopLine);
    }
    for (int line : executable)
        if (!FBreakPoints.contains(line) && !(paused && line == FStopLine) && line <= lines)
            SynEdit1->markerAdd(line - 1, mkExecutable);
}
