// The editor window: search and replace.
#include "scripting/editor/FastScriptEditUnit.h"

#include "core/kmStringUtilsWords.h"
#include "gui/kmShowHintUnit.h"
#include "scripting/editor/dlgConfirmReplace.h"
#include "scripting/editor/dlgReplaceText.h"
#include "scripting/editor/dlgSearchText.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <memory>

// Loads the dialog from the stored settings and, if it is accepted, stores them back and searches.
// A cancelled dialog changes no setting, and an empty search text is stored but starts no search.
void TFastScriptEditorForm::ShowSearchReplaceDialog(bool AReplace)
{
    // Owns the dialog and destroys it on every return; replaceDialog is a second, non-owning
    // pointer for the fields that only the replace dialog has.
    std::unique_ptr<TTextSearchDialog> dialog;
    TTextReplaceDialog* replaceDialog = nullptr;
    if (AReplace) {
        replaceDialog = new TTextReplaceDialog(this);
        dialog.reset(replaceDialog);
    } else {
        dialog = std::make_unique<TTextSearchDialog>(this);
    }
    dialog->SetSearchBackwards(gbSearchBackwards);
    dialog->SetSearchCaseSensitive(gbSearchCaseSensitive);
    dialog->SetSearchFromCursor(gbSearchFromCaret);
    dialog->SetSearchInSelectionOnly(gbSearchSelectionOnly);
    dialog->SetSearchWholeWords(gbSearchWholeWords);
    dialog->SetSearchTextHistory(gsSearchTextHistory);
    dialog->SetSearchText(gsSearchText);
    if (replaceDialog) {
        replaceDialog->SetReplaceTextHistory(gsReplaceTextHistory);
        replaceDialog->SetReplaceText(gsReplaceText);
    }
    if (ShowModal(dialog.get()) != QDialog::Accepted)
        return;
    gbSearchBackwards = dialog->SearchBackwards();
    gbSearchCaseSensitive = dialog->SearchCaseSensitive();
    gbSearchFromCaret = dialog->SearchFromCursor();
    gbSearchSelectionOnly = dialog->SearchInSelectionOnly();
    gbSearchWholeWords = dialog->SearchWholeWords();
    gbSearchRegex = dialog->SearchRegularExpression();
    gsSearchText = dialog->SearchText();
    gsSearchTextHistory = dialog->SearchTextHistory();
    if (replaceDialog) {
        gsReplaceText = replaceDialog->ReplaceText();
        gsReplaceTextHistory = replaceDialog->ReplaceTextHistory();
    }
    // The first search obeys the user's choice; afterwards the flag is forced on, so a repeated
    // search goes on from the last match instead of starting over. The choice itself stays in
    // gbSearchFromCaret for the next dialog.
    fSearchFromCaret = gbSearchFromCaret;
    if (!gsSearchText.isEmpty()) {
        DoSearchReplaceText(AReplace, gbSearchBackwards);
        fSearchFromCaret = true;
    }
}

void TFastScriptEditorForm::DoSearchReplaceText(bool AReplace, bool ABackwards)
{
    int lineFrom, indexFrom, lineTo, indexTo;
    SynEdit1->getSelection(&lineFrom, &indexFrom, &lineTo, &indexTo);
    // QScintilla reports -1 when nothing is selected; the cursor then serves as an empty
    // selection.
    if (lineFrom < 0) {
        SynEdit1->getCursorPosition(&lineFrom, &indexFrom);
        lineTo = lineFrom;
        indexTo = indexFrom;
    }
    const bool forward = !ABackwards;
    bool found;
    if (gbSearchSelectionOnly && SynEdit1->hasSelectedText()) {
        found = SynEdit1->findFirstInSelection(gsSearchText, gbSearchRegex, gbSearchCaseSensitive, gbSearchWholeWords,
                                               forward, true, false, true);
    } else {
        int line, index;
        if (fSearchFromCaret) {
            // Starts past the current match so it is not found again: with indexes 4 to 7
            // selected, a forward search begins at 7 and a backward one at 4.
            line = forward ? lineTo : lineFrom;
            index = forward ? indexTo : indexFrom;
        } else if (forward) {
            line = 0;
            index = 0;
        } else {
            // A backward search of the whole text begins after the last character of the last
            // line.
            line = std::max(0, SynEdit1->lines() - 1);
            index = SynEdit1->text(line).length();
        }
        // Wrapping is off, so the replace loop below ends at the edge of the text and does not
        // circle round.
        found = SynEdit1->findFirst(gsSearchText, gbSearchRegex, gbSearchCaseSensitive, gbSearchWholeWords, false,
                                    forward, line, index, true, false, true);
    }
    if (!found) {
        QApplication::beep();
        CreateHintW(QStringLiteral("Текст ") + QuotedStr(gsSearchText) + QStringLiteral(" не найден."));
        // Drops the selection and leaves the cursor at its edge in the search direction.
        if (ABackwards)
            SynEdit1->setCursorPosition(lineFrom, indexFrom);
        else
            SynEdit1->setCursorPosition(lineTo, indexTo);
    } else if (AReplace) {
        // Yes replaces this match, No skips it and Cancel ends the loop. Yes to all replaces this
        // match too and answers Yes for the rest without asking.
        bool all = false;
        while (found) {
            const int answer = all ? int(TConfirmReplaceDialog::mrYes) : ConfirmReplace(gsSearchText, gsReplaceText);
            if (answer == TConfirmReplaceDialog::mrCancel)
                break;
            if (answer == TConfirmReplaceDialog::mrYesToAll)
                all = true;
            if (answer != TConfirmReplaceDialog::mrNo)
                SynEdit1->replace(gsReplaceText);
            // Repeats the search started above with the same options, including the limit to the
            // selection if one was used.
            found = SynEdit1->findNext();
        }
    }
    // One dialog serves all questions of the loop and is freed here; if none was created this does
    // nothing.
    FreeConfirmReplaceDialog();
}

int TFastScriptEditorForm::ConfirmReplace(const QString& ASearch, const QString& AReplace)
{
    // Replacing a text with itself changes nothing, so the matches are passed over without a
    // question. The comparison respects case.
    if (ASearch == AReplace)
        return TConfirmReplaceDialog::mrNo;
    TConfirmReplaceDialog* dialog = NeedConfirmReplaceDialog();
    QWidget* view = SynEdit1->viewport();
    const QRect editorRect(view->mapToGlobal(QPoint(0, 0)), view->size());
    int lineFrom, indexFrom, lineTo, indexTo;
    SynEdit1->getSelection(&lineFrom, &indexFrom, &lineTo, &indexTo);
    // The match is the current selection. Scintilla gives the pixel position of its first
    // character relative to the viewport, while PrepareShow wants screen coordinates, hence the
    // mapping below.
    const long pos = SynEdit1->positionFromLineIndex(std::max(0, lineFrom), std::max(0, indexFrom));
    const int x = int(SynEdit1->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, pos));
    const int y = int(SynEdit1->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, pos));
    const int h = int(SynEdit1->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0UL, 0L));
    const QPoint topLeft = view->mapToGlobal(QPoint(x, y));
    dialog->PrepareShow(editorRect, topLeft.x(), topLeft.y(), topLeft.y() + h, ASearch);
    return ShowModal(dialog);
}
