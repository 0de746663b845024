/*
 * Drives the edit, chooser and merge dialogs of the reference books without a user and checks what
 * they leave in the database. TModalScript answers each modal dialog from a list of functions,
 * which fill in the fields and return the dialog's result. A test sets up a script, calls a method
 * or triggers an action that blocks on the dialog, then compares the element, the list window or
 * combo edit, and the stored rows. The script must stay alive until that call returns. Values
 * expected later in a test often rest on changes made earlier in it.
 */
#include "refbooks/kmRefElementUnit.h"
#include "core/kmStringUtilsWords.h"

#include "core/Exception.h"
#include "gui/kmComboEdit.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmMessageUnit.h"
#include "refbooks/r7JoinIDSUnit.h"
#include "dbkit/FbTransaction.h"
#include "refbooks/TreeViewUtils.h"
#include "refbooks/tests/RefBookTestSupport.h"
#include "testkit/PumpUntil.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// One answer a modal dialog: each gets the next function of the list (none left: Cancel).
class TModalScript
{
public:
    // The installed function captures this, so the object must stay where it is while dialogs can
    // open. Scripts may overlap: each remembers the answerer it replaced, and destruction in
    // reverse order puts them back one by one.
    explicit TModalScript(QList<std::function<int(QDialog*)>> Steps) : m_steps(std::move(Steps))
    {
        m_old = SetModalAnswerer([this](QDialog* d) {
            ++Asked;
            if (m_steps.isEmpty())
                return int(QDialog::Rejected);
            // The step leaves the list before it runs, so a dialog opened from inside a step gets
            // the next step and not the same one again.
            return m_steps.takeFirst()(d);
        });
    }
    ~TModalScript() { SetModalAnswerer(m_old); }
    // Counts dialogs shown, including those cancelled because no step was left, so an empty script
    // can still tell whether a dialog opened.
    int Asked = 0;
    int Left() const { return int(m_steps.size()); }

private:
    QList<std::function<int(QDialog*)>> m_steps;
    TModalAnswerer m_old;
};

// A dialog of another class is reported as a failure here, and the cast then yields null.
TSmallEditForm* editForm(QDialog* d)
{
    auto* f = qobject_cast<TSmallEditForm*>(d);
    EXPECT_NE(nullptr, f);
    return f;
}

// sendEvent delivers the event at once to the given widget, so neither focus nor a running event
// loop is needed. The text is what an edit inserts; a key sent without it, such as an arrow, types
// nothing.
void typeKey(QWidget* w, int key, const QString& text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}

} // namespace

using RefDialogsTest = RefBookTest;

TEST_F(RefDialogsTest, InsertDialogShowsTheErrorAndTheFormAgainWithTheInputKept)
{
    QObject owner;
    auto* e = CreateRefElement<TSmallBookElement>(&owner);
    TModalScript script({
        [](QDialog* d) {
            editForm(d)->EditNote->setText(QStringLiteral("заметка"));
            return int(QDialog::Accepted);  // no name: refused
        },
        [](QDialog* d) {
            EXPECT_EQ(QStringLiteral("заметка"), editForm(d)->EditNote->text());
            EXPECT_EQ(QStringList({"Запись не сохранена|Не введено наименование"}), RefTestNotices());
            editForm(d)->EditName->setText(QStringLiteral("Десять"));
            return int(QDialog::Accepted);
        },
    });
    e->ClearValues();
    // InsertDialog returns after the second form. The first is refused for lack of a name, and its
    // note has to survive into the second.
    EXPECT_TRUE(e->InsertDialog());
    EXPECT_EQ(2, script.Asked);
    EXPECT_FALSE(e->ID().isEmpty());
    EXPECT_EQ(QStringLiteral("заметка"), value(QStringLiteral("select NOTE from REF_LIST_SMALL where NAME = 'Десять'")).toString());
    // The element takes over the key of the row it has just inserted.
    EXPECT_EQ(e->IDInt(), value(QStringLiteral("select ID from REF_LIST_SMALL where NAME = 'Десять'")).toLongLong());

    // Cancel adds nothing; a book without an edit form shows nothing.
    TModalScript cancel({[](QDialog*) { return int(QDialog::Rejected); }});
    EXPECT_FALSE(e->InsertDialog());
    auto* plain = CreateRefElement<TListBookElement>(&owner);
    EXPECT_FALSE(plain->InsertDialog());
    EXPECT_FALSE(plain->SelectDialog());
    // Only the first of the three calls opened a dialog. The plain book returned false without
    // asking, so it used up no step.
    EXPECT_EQ(1, cancel.Asked);
    EXPECT_EQ(10, value(QStringLiteral("select count(*) from REF_LIST_SMALL")).toInt());
}

TEST_F(RefDialogsTest, UpdateDialogAsksBeforeMergingIntoAnExistingCode)
{
    QObject owner;
    auto* e = CreateRefElement<TSmallBookElement>(&owner);
    // A new element has no ID, so the call is refused before any form opens; no script is
    // installed at this point.
    EXPECT_EQ(QStringLiteral("Не указан ID"), message([&] { e->UpdateDialog(); }));

    // The code 5 changed to the existing 4: declined, nothing is saved.
    e->SetID(QStringLiteral("5"));
    {
        QString asked;
        TModalScript script({
            [](QDialog* d) {
                EXPECT_EQ(QStringLiteral("Пять"), editForm(d)->EditName->text());
                editForm(d)->EditID->setText(QStringLiteral("4"));
                editForm(d)->EditName->setText(QStringLiteral("Пять и четыре"));
                return int(QDialog::Accepted);
            },
            [&](QDialog* d) {
                auto* box = qobject_cast<TConfirmForm1*>(d);
                EXPECT_NE(nullptr, box);
                asked = box ? box->LabelText->text() : QString();
                return mrCancel;
            },
        });
        // Two dialogs are answered within this call: the form, and then the question raised
        // because code 4 is taken. Declining it makes the whole update return false.
        EXPECT_FALSE(e->UpdateDialog());
        EXPECT_EQ(ShownLineBreaks(QStringLiteral("Новый код существует: Четыре\rОбъединить с данным кодом?")), asked);
    }
    // Both names are checked because a decline must stop the merge as well as the new name typed
    // into the form.
    EXPECT_EQ(QStringLiteral("Пять"), value(QStringLiteral("select NAME from REF_LIST_SMALL where ID = 5")).toString());
    EXPECT_EQ(QStringLiteral("Четыре"), value(QStringLiteral("select NAME from REF_LIST_SMALL where ID = 4")).toString());

    // Accepted: the old code merges into the new one (its reference moves) and the record is saved.
    e->SetID(QStringLiteral("5"));
    {
        TModalScript script({
            [](QDialog* d) {
                editForm(d)->EditID->setText(QStringLiteral("4"));
                editForm(d)->EditName->setText(QStringLiteral("Пять и четыре"));
                return int(QDialog::Accepted);
            },
            [](QDialog*) { return mrOk; },
        });
        EXPECT_TRUE(e->UpdateDialog());
    }
    // The element follows the merge to the surviving code. Row 5 is gone, row 4 carries the name
    // typed in the form, and the row in REF_LIST_USE now points to 4.
    EXPECT_EQ(QStringLiteral("4"), e->ID());
    EXPECT_EQ(0, value(QStringLiteral("select count(*) from REF_LIST_SMALL where ID = 5")).toInt());
    EXPECT_EQ(QStringLiteral("Пять и четыре"), value(QStringLiteral("select NAME from REF_LIST_SMALL where ID = 4")).toString());
    EXPECT_EQ(4, value(QStringLiteral("select ID_REF_LIST_SMALL from REF_LIST_USE where ID = 1")).toInt());

    // A save error is shown and the form comes again; emptying the name is refused until fixed.
    e->SetID(QStringLiteral("2"));
    {
        TModalScript script({
            [](QDialog* d) {
                editForm(d)->EditName->clear();
                return int(QDialog::Accepted);
            },
            [](QDialog* d) {
                EXPECT_EQ(QStringList({"Запись не сохранена|Не введено наименование"}), RefTestNotices());
                editForm(d)->EditName->setText(QStringLiteral("Двойка"));
                return int(QDialog::Accepted);
            },
        });
        EXPECT_TRUE(e->UpdateDialog());
    }
    EXPECT_EQ(QStringLiteral("Двойка"), value(QStringLiteral("select NAME from REF_LIST_SMALL where ID = 2")).toString());
}

TEST_F(RefDialogsTest, ListWindowAddsAndChangesThroughTheDialogs)
{
    auto* form = CreateRefForm<TSmallBookForm>();
    // The list fills while events are processed, so the actions must wait until opening has ended
    // and the table is active. ASSERT stops the test here, as the later steps read that table.
    ASSERT_TRUE(PumpUntil([&] { return !form->Opening() && form->Table()->Active(); }));
    {
        TModalScript script({[](QDialog* d) {
            editForm(d)->EditName->setText(QStringLiteral("Аааа"));
            return int(QDialog::Accepted);
        }});
        form->ActionAdd->trigger();
    }
    // The new row is in the list and current, without a refill.
    EXPECT_EQ(10, form->Table()->RecordCount());
    EXPECT_EQ(QStringLiteral("Аааа"), form->Table()->FieldByName(QStringLiteral("NAME"))->AsString());
    // Makes row 3 current, since the update action edits the current row; the form is then
    // expected to show that row's name.
    ASSERT_TRUE(form->FindRec(QStringLiteral("3")));
    {
        TModalScript script({[](QDialog* d) {
            EXPECT_EQ(QStringLiteral("Три"), editForm(d)->EditName->text());
            editForm(d)->EditName->setText(QStringLiteral("Третья"));
            return int(QDialog::Accepted);
        }});
        form->ActionUpdate->trigger();
    }
    EXPECT_EQ(QStringLiteral("3"), form->Table()->FieldByName(QStringLiteral("ID"))->AsString());
    EXPECT_EQ(QStringLiteral("Третья"), form->Table()->FieldByName(QStringLiteral("NAME"))->AsString());
    // Both saves went through without an error notice.
    EXPECT_EQ(QStringList(), RefTestNotices());
    delete form;
}

TEST_F(RefDialogsTest, ComboEditBindingShowsChoosesAndClearsTheRecord)
{
    EXPECT_EQ(QStringLiteral("InitComboEdit: Comboedit не назначен"),
              message([] { InitComboEdit(nullptr, &TSmallBookElement::staticMetaObject); }));
    TkmComboEdit edit;
    EXPECT_EQ(QStringLiteral("InitComboEdit: ElementClass не назначен"), message([&] { InitComboEdit(&edit, nullptr); }));
    // GetElement throws when no element is bound to the control; with false as the second argument
    // it returns null instead.
    EXPECT_EQ(QStringLiteral("GetElement: искомый объект типа tkmRefElement не найден"), message([&] { GetElement(&edit); }));
    EXPECT_EQ(nullptr, GetElement(&edit, false));

    int changes = 0;
    auto* e = InitComboEdit<TSmallBookElement>(&edit, QStringLiteral("FilterIsDisabledNot"),
                                               [&](TkmRefElement*) { ++changes; });
    EXPECT_EQ(e, GetElement(&edit));
    // The filter action's name is kept in upper case, whatever case the caller used.
    EXPECT_EQ(QStringList({"FILTERISDISABLEDNOT"}), e->GetDefaultSelectFilterActions());
    EXPECT_TRUE(edit.font().underline());  // nothing chosen yet

    struct Case
    {
        QString id, text;
        bool underline;
    };
    // Underlining marks an empty choice only: the unknown code 999 shows the "not found" text
    // without it. Spaces around a code are dropped, so " 3 " finds record 3.
    const QList<Case> cases = {{"2", "Два", false}, {"999", "( Не найдено! )", false}, {"", "", true}, {" 3 ", "Три", false}};
    for (const Case& c : cases) {
        e->SetID(c.id);
        EXPECT_EQ(c.text, edit.text()) << c.id.toStdString();
        EXPECT_EQ(c.underline, edit.font().underline()) << c.id.toStdString();
    }
    // One callback for each SetID above, the unknown and the empty code included.
    EXPECT_EQ(4, changes);

    // Another edit of the same book follows; one that has the ID already is left alone.
    TkmComboEdit other;
    auto* e2 = InitComboEdit<TSmallBookElement>(&other);
    e->SynchronizeTo(&other);
    EXPECT_EQ(QStringLiteral("3"), e2->ID());
    EXPECT_EQ(QStringLiteral("Три"), other.text());
    int otherChanges = 0;
    // Connected after the first synchronization, so it counts only what the next call does. The
    // other edit already holds 3 and must not be set again, even though the list also names the
    // source edit itself.
    QObject::connect(e2, &TkmRefElement::OnSetID, e2, [&] { ++otherChanges; });
    e->SynchronizeTo(QList<QObject*>{&other, &edit});
    EXPECT_EQ(0, otherChanges);

    // Typing clears the chosen record; the button opens the chooser filtered by the typed text.
    typeKey(&edit, Qt::Key_Left);
    // The arrow key carries no text, so the record stays chosen; the letter below does clear it.
    EXPECT_EQ(QStringLiteral("3"), e->ID());
    typeKey(&edit, Qt::Key_D, QStringLiteral("д"));
    EXPECT_EQ(QString(), e->ID());
    EXPECT_TRUE(edit.font().underline());
    // Stands in for typed text. The record is already cleared, so the button should pass this text
    // to the chooser as its filter.
    edit.setText(QStringLiteral("два"));
    {
        TModalScript script({[](QDialog* d) {
            // The chooser is a form placed inside the dialog, so it is looked up among the
            // children; the dialog itself is not a Tr7RefForm.
            auto* chooser = d->findChild<Tr7RefForm*>();
            EXPECT_EQ(QStringLiteral("два"), chooser->GetFilterString());
            EXPECT_TRUE(PumpUntil([&] { return !chooser->Opening() && chooser->Table()->Active(); }));
            EXPECT_EQ(2, chooser->Table()->RecordCount());  // "Два" and "Двадцать"
            chooser->FindRec(QStringLiteral("9"));
            chooser->ActionSelect->trigger();
            // The select action has already set the dialog's result, so the step hands that on
            // instead of choosing one.
            return d->result();
        }});
        edit.Button()->click();
        EXPECT_EQ(1, script.Asked);
    }
    EXPECT_EQ(QStringLiteral("9"), e->ID());
    EXPECT_EQ(QStringLiteral("Двадцать"), edit.text());
    EXPECT_FALSE(edit.font().underline());

    // Enter opens the chooser only when the binding allows it; Down always does.
    TkmComboEdit noEnter;
    // The last argument turns Enter off for this edit; the first edit above was bound with the
    // default.
    InitComboEdit<TSmallBookElement>(&noEnter, QString(), {}, {}, false);
    {
        // With no steps, a dialog that opens is cancelled at once and merely counted: 0 after
        // Enter on this edit, 1 after Enter on the other, 2 after Down.
        TModalScript script({});
        typeKey(&noEnter, Qt::Key_Return);
        EXPECT_EQ(0, script.Asked);
        typeKey(&edit, Qt::Key_Return);
        EXPECT_EQ(1, script.Asked);
        typeKey(&noEnter, Qt::Key_Down);
        EXPECT_EQ(2, script.Asked);
    }
    EXPECT_EQ(QStringLiteral("9"), e->ID());  // Cancel keeps the choice
}

TEST_F(RefDialogsTest, SynchronizeToMovesAGroupingTreesSingleCheck)
{
    TFbTransaction tr(&db());
    auto* tree = new TVirtualStringTree();
    // Declared after the transaction, so the tree is destroyed first and the helper's pointer to
    // the transaction stays valid for as long as the tree exists.
    std::unique_ptr<TVirtualStringTree> owned(tree);
    tree->setHeaderLabels({QStringLiteral("Наименование")});
    auto* h = new TTreeViewHelper(tree);
    h->FibTransaction = &tr;
    // KIND supplies the caption of the group and IS_IN_ORGS its key, so the records sit below
    // group nodes and not at the top level.
    h->SQLText = QStringLiteral("select ID, cast(ID as varchar(10)) as CODE, NAME, IS_IN_ORGS, "
                                "cast(iif(IS_IN_ORGS = 1, 'Поставщики', 'Прочие') as varchar(20)) as KIND from REF_LIST_SMALL");
    h->AddGroup(QStringLiteral("Вид"), QStringLiteral("KIND"), QStringLiteral("IS_IN_ORGS"));
    h->SetGroupsOrder({0});
    h->InitFull();
    h->GenerateList();

    QObject owner;
    auto* e = CreateRefElement<TSmallBookElement>(&owner);
    struct Case
    {
        QString id;
        QList<qint64> checkedBefore, checkedAfter;
    };
    // A record replaces whatever was checked, so 2 over {1, 3} leaves {2}. An empty element clears
    // a single check, so {3} becomes {}, but keeps a choice of several.
    const QList<Case> cases = {
        {"4", {}, {4}},
        {"4", {4}, {4}},
        {"2", {1, 3}, {2}},
        {"", {3}, {}},
        {"", {1, 3}, {1, 3}},  // no record leaves a choice of several alone
    };
    for (const Case& c : cases) {
        // Clears what the previous case left, so each case starts from its own checkedBefore.
        h->SetCheckedAll(TmyCheckType::mctUncheck);
        for (qint64 id : c.checkedBefore)
            h->SetChecked(id, Qt::Checked);
        e->SetID(c.id);
        // Only the tree is passed; the result is read through the helper, which the element has to
        // reach from the tree.
        e->SynchronizeTo(tree);
        EXPECT_EQ(c.checkedAfter, h->GetCheckedIDsArr()) << c.id.toStdString();
    }
}

TEST_F(RefDialogsTest, JoiningWindowChecksTheNewCodeAndMerges)
{
    QObject owner;
    auto* e = CreateRefElement<TSmallBookElement>(&owner);
    // Joins title and message with a bar, so one string checks both. Any other dialog gives "(no
    // box)", which shows up in the comparison instead of crashing.
    auto boxText = [](QDialog* d) {
        auto* box = qobject_cast<TMessageForm*>(d);
        return box ? box->windowTitle() + u'|' + box->Labmess->text() : QStringLiteral("(no box)");
    };
    QStringList boxes;
    auto box = [&](QDialog* d) {
        boxes << boxText(d);
        return int(QDialog::Accepted);
    };
    {
        TModalScript script({
            [&](QDialog* d) {
                auto* f = qobject_cast<TJoinIDsForm*>(d);
                EXPECT_EQ(QStringLiteral("Объединение кодов"), f->windowTitle());
                EXPECT_EQ(QStringLiteral("5"), f->EditID->text());
                EXPECT_TRUE(f->EditID->isReadOnly());
                EXPECT_EQ(QStringLiteral("Пять"), f->EditName->text());
                // The three codes are tried in one visit to the window. The empty one and 999 each
                // raise a message box from inside accept(), and those boxes use up the two
                // remaining steps while this step is still running. Code 4 exists, so the third
                // accept() merges and sets the result returned below.
                for (const char* code : {"", "999", "4"}) {
                    f->EditNewID->setText(QString::fromLatin1(code));
                    f->accept();
                }
                return f->result();
            },
            box,
            box,
        });
        EXPECT_TRUE(RunJoinIDsDialog(e, QStringLiteral("5")));
    }
    // Exactly two boxes: the successful merge shows none.
    EXPECT_EQ(QStringList({"!|Не указан код, с которым нужно будет объединять", "!|Указанный код не существует"}), boxes);
    // The element had no ID before; the code to merge was passed as an argument. After the merge
    // it stands on the surviving code.
    EXPECT_EQ(QStringLiteral("4"), e->ID());
    EXPECT_EQ(0, value(QStringLiteral("select count(*) from REF_LIST_SMALL where ID = 5")).toInt());
    EXPECT_EQ(4, value(QStringLiteral("select ID_REF_LIST_SMALL from REF_LIST_USE where ID = 1")).toInt());

    // A book without a merge procedure: the error box, and the window stays until cancelled.
    boxes.clear();
    auto* plain = CreateRefElement<TListBookElement>(&owner);
    {
        TModalScript script({
            [&](QDialog* d) {
                auto* f = qobject_cast<TJoinIDsForm*>(d);
                f->EditNewID->setText(QStringLiteral("2"));
                f->accept();
                // A result of 0 shows that accept() did not close the window, as an accepted
                // QDialog would give 1. The step then returns Rejected, as a user's Cancel would.
                EXPECT_EQ(0, f->result());
                return int(QDialog::Rejected);
            },
            box,
        });
        EXPECT_FALSE(RunJoinIDsDialog(plain, QStringLiteral("1")));
    }
    // ASSERT, because the next check indexes the first box and needs it to exist.
    ASSERT_EQ(1, boxes.size());
    EXPECT_TRUE(boxes[0].endsWith(QStringLiteral("|Ошибка : Функция объединения кодов не реализована для данного типа справочников")))
        << boxes[0].toStdString();
}
