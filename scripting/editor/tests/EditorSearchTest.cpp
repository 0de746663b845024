// The editor's search and replace through its dialogs, answered by the test, and where the
// confirmation goes.
#include "scripting/editor/FastScriptEditUnit.h"
#include "scripting/editor/dlgConfirmReplace.h"
#include "scripting/editor/dlgReplaceText.h"
#include "scripting/editor/dlgSearchText.h"

#include "core/ScopedValue.h"
#include "gui/kmShowHintUnit.h"
#include "testkit/Printers.h"
#include "testkit/PumpUntil.h"

#include <Qsci/qsciscintilla.h>

#include <QComboBox>
#include <QPointer>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Answers the search and replace dialogs with a text (and a replacement), and the confirmations
// with the next answer of a list, counting them.
class DialogAnswers
{
public:
    // The fixture's search() sets this before it opens the dialog, because the dialog is answered
    // inside that call and nothing can be set afterwards.
    QString Search;
    QString Replace;
    bool Backwards = false;
    // Taken from the front, one per question. Once the list is empty the answer is mrCancel, so a
    // question too many shows in Asked instead of waiting for a user.
    QList<int> Confirmations;
    int Asked = 0;
    QStringList Questions;

    // The replace branch sets the replacement and doesn't return: the replace dialog is a search
    // dialog too, so the next cast fills in the text and the direction and accepts it. A dialog of
    // another kind is rejected.
    int answer(QDialog* dialog)
    {
        if (auto* confirm = qobject_cast<TConfirmReplaceDialog*>(dialog)) {
            ++Asked;
            Questions << confirm->lblConfirmation->text();
            return Confirmations.isEmpty() ? int(TConfirmReplaceDialog::mrCancel) : Confirmations.takeFirst();
        }
        if (auto* replace = qobject_cast<TTextReplaceDialog*>(dialog))
            replace->cbReplaceText->setEditText(Replace);
        if (auto* search = qobject_cast<TTextSearchDialog*>(dialog)) {
            search->cbSearchText->setEditText(Search);
            search->SetSearchBackwards(Backwards);
            // Called directly because no user presses OK. accept() is what moves the text to the
            // top of the history; returning Accepted alone would leave the history as it was.
            search->accept();
            return QDialog::Accepted;
        }
        return QDialog::Rejected;
    }
};

class EditorSearchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        editor = new TFastScriptEditorForm;
        editor->SetText(QStringLiteral("foo one\nfoo two\nthree foo\n"));
    }
    void TearDown() override
    {
        delete editor.data();
        CloseHints();
        PumpEvents(20);
    }

    // Returns when the dialog has been answered and the search or replace run is over, so a test
    // can check the editor on the next line.
    void search(const QString& text, bool replace = false)
    {
        answers.Search = text;
        editor->ShowSearchReplaceDialog(replace);
    }

    QPointer<TFastScriptEditorForm> editor;
    DialogAnswers answers;
    // Declared after answers and so destroyed before it: the installed function uses answers
    // through this. It is also still in place during TearDown, while the editor is being deleted.
    const TScopedSetting<TModalAnswerer> answerer{SetModalAnswerer,
                                                  [this](QDialog* d) { return answers.answer(d); }};
};

} // namespace

TEST_F(EditorSearchTest, HistoryKeepsOneEntryPerTextAndAtMostTen)
{
    search(QStringLiteral("foo"));
    search(QStringLiteral("foo"));
    EXPECT_EQ(QStringLiteral("foo"), editor->gsSearchTextHistory);

    search(QStringLiteral("two"));
    search(QStringLiteral("foo"));  // moved back to the top
    EXPECT_EQ(QStringLiteral("foo\ntwo"), editor->gsSearchTextHistory);

    // With "foo" and "two" this makes 13 different texts. Ten are kept, so text11 down to text2
    // stay, and text1, "foo" and "two" drop off the end.
    for (int i = 1; i <= 11; ++i)
        search(QStringLiteral("text%1").arg(i));
    const QStringList history = editor->gsSearchTextHistory.split(u'\n');
    ASSERT_EQ(10, history.size());
    EXPECT_EQ(QStringLiteral("text11"), history.first());
    EXPECT_EQ(QStringLiteral("text2"), history.last());
    EXPECT_EQ(QStringLiteral("text11"), editor->gsSearchText);
}

TEST_F(EditorSearchTest, SearchSelectsTheTextAndFindNextGoesOn)
{
    search(QStringLiteral("foo"));
    int l1, i1, l2, i2;
    // QScintilla counts lines and columns from 0 and the end column is exclusive: "foo" at the
    // start of the first line is 0,0 to 0,3, and the one after "three " is 2,6 to 2,9.
    editor->SynEdit1->getSelection(&l1, &i1, &l2, &i2);
    EXPECT_EQ((std::array{0, 0, 0, 3}), (std::array{l1, i1, l2, i2}));
    editor->ActionFindNext->trigger();
    editor->SynEdit1->getSelection(&l1, &i1, &l2, &i2);
    EXPECT_EQ((std::array{1, 0, 1, 3}), (std::array{l1, i1, l2, i2}));
    editor->ActionFindNext->trigger();
    editor->SynEdit1->getSelection(&l1, &i1, &l2, &i2);
    EXPECT_EQ((std::array{2, 6, 2, 9}), (std::array{l1, i1, l2, i2}));
}

TEST_F(EditorSearchTest, FailedBackwardSearchLeavesTheCaretAtTheSelectionStart)
{
    editor->SynEdit1->setSelection(1, 4, 1, 7);  // "two"
    answers.Backwards = true;
    editor->gbSearchFromCaret = true;
    // The dialog's "from caret" box keeps what the editor gave it.
    search(QStringLiteral("absent"));
    EXPECT_FALSE(editor->SynEdit1->hasSelectedText());
    EXPECT_EQ(2, editor->CaretLine());
    EXPECT_EQ(5, editor->CaretCol());
}

TEST_F(EditorSearchTest, ReplaceAsksBeforeEachOccurrence)
{
    // In the second case the first "foo" is kept, the second replaced, and cancel at the third
    // leaves it alone. "foofoo" contains the searched text, so the run has to go on behind what it
    // inserted; otherwise it would ask more than three times.
    const struct {
        const char* name;
        QString replacement;
        QList<int> answers;
        int asked;
        QString text;
    } cases[] = {
        {"yes to all at the first question", QStringLiteral("bar"), {TConfirmReplaceDialog::mrYesToAll}, 1,
         QStringLiteral("bar one\nbar two\nthree bar\n")},
        {"no, yes, cancel", QStringLiteral("bar"),
         {TConfirmReplaceDialog::mrNo, TConfirmReplaceDialog::mrYes, TConfirmReplaceDialog::mrCancel}, 3,
         QStringLiteral("foo one\nbar two\nthree foo\n")},
        {"a longer replacement, yes each time", QStringLiteral("foofoo"),
         {TConfirmReplaceDialog::mrYes, TConfirmReplaceDialog::mrYes, TConfirmReplaceDialog::mrYes}, 3,
         QStringLiteral("foofoo one\nfoofoo two\nthree foofoo\n")},
        {"the same text asks nothing", QStringLiteral("foo"), {}, 0, QStringLiteral("foo one\nfoo two\nthree foo\n")},
    };
    for (const auto& c : cases) {
        // The previous case changed the text, so each case starts again from the same three
        // occurrences.
        editor->SetText(QStringLiteral("foo one\nfoo two\nthree foo\n"));
        answers.Replace = c.replacement;
        answers.Confirmations = c.answers;
        answers.Asked = 0;
        answers.Questions.clear();
        search(QStringLiteral("foo"), true);
        EXPECT_EQ(c.asked, answers.Asked) << c.name;
        EXPECT_EQ(c.text, editor->Text()) << c.name;
        if (c.asked > 0)
            EXPECT_EQ(QStringLiteral("Заменить это вхождение \"foo\"?"), answers.Questions.first()) << c.name;
        EXPECT_EQ(nullptr, ConfirmReplaceDialog()) << c.name;  // freed after the run
    }
    // The cases used "bar" twice, then "foofoo", then "foo". The newest comes first and "bar" is
    // listed once; "foo" is there although its run asked nothing.
    EXPECT_EQ(QStringLiteral("foo\nfoofoo\nbar"), editor->gsReplaceTextHistory);
}

TEST(ConfirmReplaceDialog, PrepareShowPlacesTheDialogBesideTheText)
{
    std::unique_ptr<TConfirmReplaceDialog> dialog(NeedConfirmReplaceDialog());
    EXPECT_EQ(dialog.get(), ConfirmReplaceDialog());
    // This first call fills the dialog so that its width and height can be read; the expected
    // positions below are computed from them.
    dialog->PrepareShow(QRect(0, 0, 10, 10), 0, 0, 0, QStringLiteral("x"));
    const int w = dialog->width();
    const int h = dialog->height();
    const QRect editor(100, 100, w * 3, 600);  // wider than the dialog; its lower third begins at y 500
    const int right = editor.x() + editor.width();
    // Below the text means 4 under y2, as 216 gives 220; above means the dialog's height and 4
    // more over y1. In an editor 20 narrower than the dialog, centring moves x 10 to the left of
    // the editor's edge, from 100 to 90.
    const struct {
        const char* name;
        QRect rect;
        int x, y1, y2;
        QPoint expected;
    } cases[] = {
        {"upper part: below the text", editor, 150, 200, 216, {150, 220}},
        {"bottom just at two thirds: still below", editor, 150, 484, 500, {150, 504}},
        {"lower third: above the text", editor, 150, 520, 536, {150, 520 - h - 4}},
        {"near the right edge: moved left", editor, right - 10, 200, 216, {right - w, 220}},
        {"narrower editor: centred", QRect(100, 100, w - 20, 600), 150, 200, 216, {100 - 10, 220}},
    };
    for (const auto& c : cases) {
        dialog->PrepareShow(c.rect, c.x, c.y1, c.y2, QStringLiteral("abc"));
        EXPECT_EQ(c.expected, dialog->pos()) << c.name;
    }
    EXPECT_EQ(QStringLiteral("Заменить это вхождение \"abc\"?"), dialog->lblConfirmation->text());
    // The test owns the dialog through the unique_ptr. Destroying it must also clear the pointer
    // that ConfirmReplaceDialog() returns, or later callers would get a deleted dialog.
    dialog.reset();
    EXPECT_EQ(nullptr, ConfirmReplaceDialog());
}
