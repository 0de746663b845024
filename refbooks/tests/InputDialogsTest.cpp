/*
 * Exercises the in-place input dialogs, the comment editor with its numbered phrases and the
 * goods-miss editor through their own widgets. The two dialog tests send key events or set
 * coordinates and read the form straight back, with no fixture. The other two derive from
 * RefDMTest and call ConnectDM in SetUp, because they follow a value out of the form into storage:
 * the phrase list through a second form and the ini entry, the name through a query on goods_miss.
 */
#include "datamodule/DBMainUnit.h"
#include "dbkit/kmIniUnitDB.h"
#include "gui/kmComboEdit.h"
#include "refbooks/EditMemo1Unit.h"
#include "refbooks/GetValCheckUnit.h"
#include "refbooks/GetValStringUnit.h"
#include "refbooks/GetValUnit1.h"
#include "refbooks/r7EditGoodsMissUnit.h"
#include "refbooks/r7RefElementGoodsMissUnit.h"
#include "refbooks/tests/RefDMTest.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// sendEvent delivers the event before it returns, so the caller can check the dialog on the next
// line and the event may live on the stack.
void Press(QWidget* Target, int Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, Key, Modifiers);
    QApplication::sendEvent(Target, &press);
}

TEST(InPlaceDialogsTest, UpAndDownAcceptLikeEnter)
{
    struct Key
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        // The result is compared only when the key closes the dialog, so the 0 in the other rows
        // is not checked.
        bool closes;
        int result;
    };
    // Up and Down accept only without a modifier: Shift+Up and Ctrl+Down leave the dialog open.
    const Key keys[] = {
        {Qt::Key_Return, Qt::NoModifier, true, QDialog::Accepted}, {Qt::Key_Up, Qt::NoModifier, true, QDialog::Accepted},
        {Qt::Key_Down, Qt::NoModifier, true, QDialog::Accepted},   {Qt::Key_Escape, Qt::NoModifier, true, QDialog::Rejected},
        {Qt::Key_Up, Qt::ShiftModifier, false, 0},                {Qt::Key_Down, Qt::ControlModifier, false, 0},
        {Qt::Key_A, Qt::NoModifier, false, 0},
    };
    struct Dialog
    {
        const char* name;
        // Gives the dialog together with the widget that receives the key. The widget pointer is
        // read before the move, since the typed pointer is null afterwards; the form itself stays
        // where it is, so the pointer remains valid.
        std::function<std::pair<std::unique_ptr<TGetValBaseForm>, QWidget*>()> make;
    };
    const Dialog dialogs[] = {
        {"string", [] { auto d = std::make_unique<TGetValStringForm>(); QWidget* t = d->Edit; return std::pair{std::unique_ptr<TGetValBaseForm>(std::move(d)), t}; }},
        {"check", [] { auto d = std::make_unique<TGetValCheckForm>(); QWidget* t = d->EditValue; return std::pair{std::unique_ptr<TGetValBaseForm>(std::move(d)), t}; }},
        {"number", [] { auto d = std::make_unique<TGetVal1Form>(); QWidget* t = d->EditValue; return std::pair{std::unique_ptr<TGetValBaseForm>(std::move(d)), t}; }},
    };
    for (const Dialog& d : dialogs) {
        for (const Key& k : keys) {
            // A new dialog for each key, so LastKey starts from 0 and a dialog closed by the
            // previous key has no influence.
            auto [dialog, target] = d.make();
            // open() returns at once, where exec() would block here until the dialog closed.
            dialog->open();
            ASSERT_TRUE(dialog->isVisible());
            EXPECT_EQ(dialog->LastKey(), 0);
            Press(target, k.key, k.modifiers);
            EXPECT_EQ(!dialog->isVisible(), k.closes) << d.name << " key " << k.key;
            // The key is recorded even when it does not close the dialog, as with Key_A.
            EXPECT_EQ(dialog->LastKey(), k.key) << d.name;
            if (k.closes)
                EXPECT_EQ(dialog->result(), k.result) << d.name << " key " << k.key;
        }
    }
}

TEST(InPlaceDialogsTest, PlacedOverTheCellAndSizedToIt)
{
    QWidget host;
    host.resize(400, 300);
    host.move(100, 100);
    host.show();
    TGetValStringForm text;
    EXPECT_FALSE(text.ButtonVisible());
    text.SetCoord(&host, QRect(20, 30, 150, 24), true, false);
    // The cell is given in the host's coordinates, while the dialog is a window of its own and is
    // placed in screen coordinates.
    EXPECT_EQ(text.pos(), host.mapToGlobal(QPoint(20, 30)));
    EXPECT_EQ(text.Edit->width(), 150);
    text.SetButtonVisible(true);
    text.show();
    EXPECT_TRUE(text.ButtonVisible());
    // Only a wider cell widens the edit with OnlyMaxWidth.
    text.SetCoord(&host, QRect(0, 0, 80, 24), true, true);
    // The new cell is 80 wide, less than the 150 set before, so the width stays.
    EXPECT_EQ(text.Edit->width(), 150);

    TGetValCheckForm check;
    check.SetCoord(&host, QRect(10, 10, 120, 30), true, false);
    EXPECT_EQ(check.Panel->width(), 120);
    // The box sits in the middle of the 120 wide panel, at 60; the tolerance of 1 covers integer
    // rounding of the centre.
    EXPECT_NEAR(check.EditValue->geometry().center().x(), 60, 1);

    TGetVal1Form number;
    number.SetValue(12.5);
    EXPECT_EQ(number.EditValue->text(), QStringLiteral("12.5"));
    // Zero is shown as an empty field, and a whole number such as 3 without a decimal part.
    number.SetValue(0);
    EXPECT_TRUE(number.EditValue->text().isEmpty());
    number.SetValue(3);
    EXPECT_EQ(number.EditValue->text(), QStringLiteral("3"));
    EXPECT_DOUBLE_EQ(number.Value(), 3);
}

class CommentDialogTest : public RefDMTest
{
protected:
    void SetUp() override { ConnectDM({"INI"}); }
};

TEST_F(CommentDialogTest, DigitShortcutsWithThreePhrases)
{
    {
        // The inner block destroys this form before the next one is created, so the phrases seen
        // there must come from storage.
        TEditMemo1Form form;
        EXPECT_EQ(form.ListBox1->count(), 0);
        for (const char* phrase : {"первая", "вторая фраза", "третья \"в кавычках\" | с чертой"})
            form.AddPhrase(QString::fromUtf8(phrase));
        form.AddPhrase(QString());  // nothing
        // The numbers come from the position in the list. The third phrase holds quotes and a bar,
        // so that it also tests how the list is stored and split again.
        EXPECT_EQ(form.Lines(), (QStringList{QStringLiteral("1) первая"), QStringLiteral("2) вторая фраза"),
                                             QStringLiteral("3) третья \"в кавычках\" | с чертой")}));
        struct Case
        {
            const char* memo;
            int key;
            const char* after;
        };
        // The digit that ends the memo is replaced by the phrase of that number and a blank: "Брак
        // 2" loses its 2 and gains "вторая фраза ".
        const Case cases[] = {
            {"Брак 4", Qt::Key_4, "Брак 4"},            // no fourth phrase
            {"Брак 2", Qt::Key_2, "Брак вторая фраза "},
            {"", Qt::Key_1, ""},                          // an empty comment is left alone
            {"Итог: 3", Qt::Key_3, "Итог: третья \"в кавычках\" | с чертой "},
            {"Итог 0", Qt::Key_0, "Итог 0"},
        };
        for (const Case& c : cases) {
            form.EditMemo->setPlainText(QString::fromUtf8(c.memo));
            // The shortcut works on the key release, when the editor already holds the typed
            // digit; that is why the memo text is set with the digit in it.
            QKeyEvent release(QEvent::KeyRelease, c.key, Qt::NoModifier);
            QApplication::sendEvent(form.EditMemo, &release);
            EXPECT_EQ(form.EditMemo->toPlainText(), QString::fromUtf8(c.after)) << c.memo;
        }
        // A double click appends the phrase once the whole line is not in the comment.
        form.EditMemo->setPlainText(QStringLiteral("1) первая"));
        // The index counts from 0 while the displayed numbers count from 1, so 0 means the line
        // "1) первая". Only the phrase without its number is appended.
        form.AppendPhrase(0);
        EXPECT_EQ(form.EditMemo->toPlainText(), QStringLiteral("1) первая"));
        form.EditMemo->clear();
        form.AppendPhrase(0);
        EXPECT_EQ(form.EditMemo->toPlainText(), QStringLiteral("первая "));
        // The remaining phrases move up and are numbered again from 1.
        form.DeletePhrase(0);
        EXPECT_EQ(form.Lines(), (QStringList{QStringLiteral("1) вторая фраза"),
                                             QStringLiteral("2) третья \"в кавычках\" | с чертой")}));
        form.BitBtn2->click();  // cancelled: the list is saved all the same
    }
    TEditMemo1Form again;
    EXPECT_EQ(again.Lines(), (QStringList{QStringLiteral("1) вторая фраза"),
                                          QStringLiteral("2) третья \"в кавычках\" | с чертой")}));
    EXPECT_FALSE(DM->Ini()->ReadString(QStringLiteral("TEditMemo1Form"), QStringLiteral("FAST_LIST"), QString()).isEmpty());
}

class GoodsMissTest : public RefDMTest
{
protected:
    void SetUp() override { ConnectDM({"GOODS_MISS"}); }
};

TEST_F(GoodsMissTest, TheEditorWritesTheName)
{
    auto* e = CreateRefElement<Tr7RefElementGoodsMiss>(&owner);
    TEditGoodsMissForm form;
    e->OnGetValues(&form, true);
    EXPECT_EQ(form.EditName->maxLength(), 500);
    form.EditName->setText(QStringLiteral("Foreign name"));
    // OnSetValues takes the values from the form into the element and Insert then writes them, so
    // the text must be set before both.
    e->OnSetValues(&form, true);
    e->Insert();
    EXPECT_EQ(value(QStringLiteral("select name from goods_miss where id = ?"), {e->IDInt()}).toString(),
              QStringLiteral("Foreign name"));
    e->GetFieldValues();
    TEditGoodsMissForm shown;
    // The flag is true for the record about to be inserted and false for the stored one, whose id
    // the form now shows.
    e->OnGetValues(&shown, false);
    EXPECT_EQ(shown.EditID->text(), QString::number(e->IDInt()));
}

} // namespace
