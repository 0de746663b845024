/*
 * Tests the editor of the user's menus: moving, adding, editing and deleting entries, saving them
 * and switching between the file and store variants. The form works on a small menu bar, with its
 * files in a temporary folder and its store on the test database. Actions are called directly and
 * their modal dialogs answered by TDialogSteps, whose steps must be set before the call, since the
 * action returns only after its dialog is closed. Results are compared as text, the tree through
 * structure() and the bar through menuBarText(), or by loading the saved variant again.
 */
#include "scripting/forms/EditUsrMenuUnit.h"

#include "core/kmStringUtilsCodePage.h"
#include "scripting/forms/tests/FormsTestSupport.h"
#include "testkit/TestPeer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <memory>

namespace {

// The script name follows from the entry's name, "B" giving "b.pas", and the editing test relies
// on that. Fields not set here keep their defaults.
TUsrMenuItem menuEntry(const QString& name, TUsrMenuItems items = {})
{
    TUsrMenuItem item;
    item.Name = name;
    item.Script = name.toLower() + QStringLiteral(".pas");
    item.Items = std::move(items);
    return item;
}

// The tree as "A[B, C], D".
QString structure(const QTreeWidgetItem* parent)
{
    // Goes depth first; a node without children gets no brackets, and an empty tree gives an empty
    // text.
    QStringList parts;
    for (int i = 0; i < parent->childCount(); ++i) {
        const QTreeWidgetItem* node = parent->child(i);
        parts << node->text(0) + (node->childCount() ? u'[' + structure(node) + u']' : QString());
    }
    return parts.join(QStringLiteral(", "));
}

// Searches every level but returns only the first match, so a test's entry names must be unique.
// nullptr when there is none.
QTreeWidgetItem* nodeNamed(QTreeWidget* tree, const QString& name)
{
    const QList<QTreeWidgetItem*> found = tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// Lists the top level only; entries inside a menu do not appear.
QString menuBarText(QMenuBar& bar)
{
    QStringList parts;
    for (QAction* a : bar.actions())
        parts << a->text();
    return parts.join(QStringLiteral(", "));
}

// The entry dialog filled in and accepted.
TDialogSteps::Step fillEntry(const QString& name, const QString& script, const QString& proc, const QString& groups,
                             bool freeScript)
{
    // Captures by value, because the step runs in the modal dialog, long after fillEntry and its
    // arguments are gone.
    return [=](QDialog* d) {
        auto* dialog = qobject_cast<TEditUSRMenuItemForm*>(d);
        // ASSERT_NE would return without a value, which a function returning int does not allow;
        // so the check is followed by a plain test that refuses the dialog.
        EXPECT_NE(nullptr, dialog);
        if (!dialog)
            return 0;
        dialog->EditName->setText(name);
        dialog->EditScript->setText(script);
        dialog->EditProc->setText(proc);
        dialog->EditGroups->setText(groups);
        dialog->CheckFreeScript->setChecked(freeScript);
        return int(QDialog::Accepted);
    };
}

} // namespace

// Gives each test a bar of two actions, a folder of its own for the file variants and the emptied
// store of StoreTest.
class EditUsrMenuTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        SetUsrMenuFolder(folder.path());
        bar.addAction(QStringLiteral("Файл"));
        // The form gets this action as the fixed point of the bar: the user's menus appear in
        // front of it.
        admin = bar.addAction(QStringLiteral("Администратор"));
    }
    void TearDown() override
    {
        SetUsrMenuFolder(QString());
        StoreTest::TearDown();
    }
    std::unique_ptr<TEditUsrMenuForm> open()
    {
        auto form = std::make_unique<TEditUsrMenuForm>(&bar, admin, true);
        // The unique_ptr owns the form; a form that also deleted itself on closing would be
        // destroyed twice.
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        return form;
    }

    QTemporaryDir folder;
    QMenuBar bar;
    QAction* admin = nullptr;
};

// Each move is tried once where it works and once where it has no room. Moving in makes the node
// the last child of the sibling above, so B gives A[X, B]; moving out puts it right after its old
// parent, so X gives A, X, B, C.
TEST_F(EditUsrMenuTest, TheMovesRearrangeTheTree)
{
    const TUsrMenuItems start = {menuEntry("A", {menuEntry("X")}), menuEntry("B"), menuEntry("C")};
    struct Case { QString node; void (TEditUsrMenuForm::*move)(); QString after; };
    const QList<Case> cases = {
        {"B", &TEditUsrMenuForm::ActionUpExecute, "B, A[X], C"},
        {"A", &TEditUsrMenuForm::ActionUpExecute, "A[X], B, C"},
        {"B", &TEditUsrMenuForm::ActionDownExecute, "A[X], C, B"},
        {"C", &TEditUsrMenuForm::ActionDownExecute, "A[X], B, C"},
        {"B", &TEditUsrMenuForm::ActionInExecute, "A[X, B], C"},
        {"A", &TEditUsrMenuForm::ActionInExecute, "A[X], B, C"},
        {"X", &TEditUsrMenuForm::ActionOutExecute, "A, X, B, C"},
        {"B", &TEditUsrMenuForm::ActionOutExecute, "A[X], B, C"},
    };
    for (const Case& c : cases) {
        // Written anew for every case, so each starts from A[X], B, C. Index 2 is the variant the
        // editor opens with when there is a store.
        SaveUsrMenuSource(UsrMenuSources().at(2), &store, start);
        auto form = open();
        ASSERT_EQ(QStringLiteral("A[X], B, C"), structure(form->Tree->invisibleRootItem()));
        form->Tree->setCurrentItem(nodeNamed(form->Tree, c.node));
        (form.get()->*c.move)();
        EXPECT_EQ(c.after, structure(form->Tree->invisibleRootItem())) << qPrintable(c.node);
        // A move without room must not mark the menu as changed.
        EXPECT_EQ(c.after != QStringLiteral("A[X], B, C"), form->Changed()) << qPrintable(c.node);
        // The moved entry stays current, so a move can be repeated without selecting it again.
        EXPECT_EQ(c.node, form->Tree->currentItem()->text(0));
    }
}

TEST_F(EditUsrMenuTest, SavingWritesWindows1251AndRebuildsTheMenusOnce)
{
    auto form = open();
    EXPECT_EQ((QStringList{"Основное в файле", "Дополнительное в файле", "Основное в базе", "Дополнительное в базе"}),
              (QStringList{form->VariantBox->itemText(0), form->VariantBox->itemText(1), form->VariantBox->itemText(2),
                           form->VariantBox->itemText(3)}));
    EXPECT_EQ(2, form->VariantBox->currentIndex());
    {
        TDialogSteps steps;
        steps.Steps = {fillEntry("Отчёты", "", "", "3;7", true)};
        form->ActionAddExecute();
        steps.Steps = {fillEntry("Продажи", "sales.fr3", "preview", "", false)};
        form->ActionAddExecute();
        // With no current entry the next one goes to the top level; the one before landed inside
        // "Отчёты".
        form->Tree->setCurrentItem(nullptr);
        // An empty name makes a separator: the tree shows "[Разделитель]", while the items and the
        // bar hold "-".
        steps.Steps = {fillEntry("", "", "", "", true)};
        form->ActionAddExecute();
    }
    EXPECT_EQ(QStringLiteral("Отчёты[Продажи], [Разделитель]"), structure(form->Tree->invisibleRootItem()));
    EXPECT_TRUE(form->Changed());

    // The picture shows only open branches.
    form->Tree->expandAll();
    saveShot(form.get(), QStringLiteral("menus-usrmenu-editor.png"));
    form->Save();
    // The second save must not insert the menus again; the bar below holds "Отчёты" just once.
    form->Save();
    EXPECT_FALSE(form->Changed());
    EXPECT_EQ(QStringLiteral("Файл, Отчёты, -, Администратор"), menuBarText(bar));
    EXPECT_TRUE(messages().contains(QStringLiteral("Сохранено")));

    const QByteArray saved = store.Get(UsrMenuSources().at(2).FileName);
    EXPECT_TRUE(saved.startsWith("<?xml version=\"1.0\" encoding=\"windows-1251\"?>"));
    // The expected text is turned into the same code page, since the comparison is made on the raw
    // bytes stored.
    EXPECT_TRUE(saved.contains(StringToAnsi(u"Name=\"Продажи\" Script=\"sales.fr3\" proc=\"preview\" accessgroups=\"\" "
                                            u"FreeScript=\"0\"")))
        << saved.constData();
    QTemporaryDir dir;
    QFile copy(dir.filePath(QStringLiteral("menu.xml")));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(saved);
    copy.close();
    QProcess xmllint;
    // An independent parser confirms that the XML is well formed. The test needs xmllint
    // installed: if it cannot start, the wait fails.
    xmllint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), copy.fileName()});
    ASSERT_TRUE(xmllint.waitForFinished(TestPeerWaitMs));
    EXPECT_EQ(0, xmllint.exitCode()) << xmllint.readAllStandardError().constData();

    // Reloaded, the entry keeps FreeScript off.
    auto again = open();
    EXPECT_EQ(form->Items(), again->Items());
    ASSERT_EQ(2, again->Items().size());
    EXPECT_FALSE(again->Items().first().Items.first().FreeScript);
    EXPECT_TRUE(again->Items().first().FreeScript);
    EXPECT_EQ(QStringLiteral("-"), again->Items().at(1).Name);
}

TEST_F(EditUsrMenuTest, EditingDeletingAndSwitchingVariants)
{
    SaveUsrMenuSource(UsrMenuSources().at(2), &store, {menuEntry("A", {menuEntry("X")}), menuEntry("B")});
    auto form = open();
    form->Tree->setCurrentItem(nodeNamed(form->Tree, "B"));
    {
        TDialogSteps steps;
        // Checks that the dialog opens with the entry's values, then changes only the procedure
        // and accepts the rest as it stands.
        steps.Steps = {[](QDialog* d) {
            auto* dialog = qobject_cast<TEditUSRMenuItemForm*>(d);
            EXPECT_EQ(QStringLiteral("B"), dialog->EditName->text());
            EXPECT_EQ(QStringLiteral("b.pas"), dialog->EditScript->text());
            EXPECT_TRUE(dialog->CheckFreeScript->isChecked());
            dialog->EditProc->setText(QStringLiteral("Run"));
            return int(QDialog::Accepted);
        }};
        form->ActionEditExecute();
    }
    EXPECT_EQ(QStringLiteral("Run"), nodeNamed(form->Tree, "B")->text(2));
    form->Tree->setCurrentItem(nodeNamed(form->Tree, "A"));
    {
        TDialogSteps steps;
        steps.Steps = {TDialogSteps::Ok()};
        form->ActionDeleteExecute();
        // One caption means the deletion asked exactly once. The child X goes together with A.
        EXPECT_EQ(1, steps.Captions.size());
    }
    EXPECT_EQ(QStringLiteral("B"), structure(form->Tree->invisibleRootItem()));

    // Switching to the main file variant saves the changes to the store variant first.
    {
        TDialogSteps steps;
        steps.Steps = {TDialogSteps::Ok()};
        form->VariantBox->setCurrentIndex(0);
        EXPECT_EQ(1, steps.Captions.size());
    }
    // The main file variant has not been written yet, so its tree is empty.
    EXPECT_EQ(QString(), structure(form->Tree->invisibleRootItem()));
    EXPECT_FALSE(form->Changed());
    const TUsrMenuItems stored = LoadUsrMenuSource(UsrMenuSources().at(2), &store);
    ASSERT_EQ(1, stored.size());
    // Script and procedure are joined with "?", and A is gone, so both edits reached the store.
    EXPECT_EQ(QStringLiteral("b.pas?Run"), stored.first().CommandLine());

    // A change to the file variant: "СТОП" keeps the editor open, "Нет" closes it unsaved.
    {
        TDialogSteps steps;
        steps.Steps = {fillEntry("F", "f.pas", "", "", true)};
        form->ActionAddExecute();
    }
    {
        TDialogSteps steps;
        // One answer for each CloseQuery call: 5 is "СТОП" and 2 is "Нет".
        steps.Steps = {[](QDialog*) { return 5; }, [](QDialog*) { return 2; }};
        EXPECT_FALSE(form->CloseQuery());
        EXPECT_TRUE(form->CloseQuery());
        EXPECT_EQ(2, steps.Captions.size());
    }
    EXPECT_FALSE(QFile::exists(UsrMenuSources().at(0).FileName));
    // CloseQuery only asked, so the form still holds the entry F and can save it now.
    form->Save();
    EXPECT_EQ(QStringLiteral("F"), LoadUsrMenuSource(UsrMenuSources().at(0), &store).first().Name);
    // The bar joins both variants, F from the file ahead of B from the store.
    EXPECT_EQ(QStringLiteral("Файл, F, B, Администратор"), menuBarText(bar));
}

// The combo box offers two variants instead of four, their names drop the words telling file from
// database, and the first becomes current.
TEST_F(EditUsrMenuTest, WithoutAStoreOnlyTheFileVariants)
{
    RemoveScreenDataModule(&store);
    {
        auto form = open();
        EXPECT_EQ(2, form->VariantBox->count());
        EXPECT_EQ(QStringLiteral("Основное"), form->VariantBox->itemText(0));
        EXPECT_EQ(QStringLiteral("Дополнительное"), form->VariantBox->itemText(1));
        EXPECT_EQ(0, form->VariantBox->currentIndex());
        EXPECT_EQ(2, form->Variants().size());
    }
    // Listed again only after the form is gone, restoring the state the fixture set up.
    AddScreenDataModule(&store);
}
