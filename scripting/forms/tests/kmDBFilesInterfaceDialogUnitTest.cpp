/*
 * Exercises the window that browses files kept in a database store, where folders are not stored
 * but derived from backslashes in the file names. Tests put files into the fixture's store, open
 * the form, select tree nodes, run an action and then compare store, tree and messages. Modal
 * dialogs are answered by objects that work only while they live: TDialogSteps takes its steps in
 * order, TQueryStringAnswer supplies a typed name. They therefore have to be created before the
 * action that opens the dialog, and their scope has to end before the next set.
 */
#include "scripting/forms/kmDBFilesInterfaceDialogUnit.h"

#include "gui/kmFormRegistry.h"
#include "services/kmIniUnit.h"
#include "scripting/forms/tests/FormsTestSupport.h"
#include "shell/MainOstPriceUnit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QRadioButton>
#include <QTemporaryDir>
#include <memory>

namespace {

// Creates missing parent folders first. The assertion sits in a helper, so a failure ends the
// helper and marks the test as failed, but the caller goes on.
void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// A file that cannot be opened gives a marker text, so a missing file is not mistaken for an empty
// one.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

// The display names of the node's children (the top when nullptr), in shown order.
QStringList childNames(QTreeWidget* tree, QTreeWidgetItem* node = nullptr)
{
    QStringList names;
    QTreeWidgetItem* parent = node ? node : tree->invisibleRootItem();
    for (int i = 0; i < parent->childCount(); ++i)
        names << static_cast<TDBFileNode*>(parent->child(i))->Data.DisplayName;
    return names;
}

// Replaces the selection with the named nodes and makes the last one current. Actions may look at
// the current node as well as at the selection, so both are set.
void selectOnly(TkmDBFilesInterfaceDialogForm& form, const QStringList& names)
{
    form.Tree->clearSelection();
    for (const QString& name : names) {
        TDBFileNode* node = form.FindNode(name);
        ASSERT_NE(nullptr, node) << qPrintable(name);
        node->setSelected(true);
        // NoUpdate moves the current item without touching the selection; the default behaviour
        // would drop the nodes selected earlier in the loop.
        form.Tree->setCurrentItem(node, 0, QItemSelectionModel::NoUpdate);
    }
}

} // namespace

class DBFilesBrowserTest : public StoreTest
{
protected:
    // The form reads the store while it is being made, so files have to be put there before this
    // call.
    std::unique_ptr<TkmDBFilesInterfaceDialogForm> open()
    {
        return std::make_unique<TkmDBFilesInterfaceDialogForm>();
    }
};

// Extensions match in any letter case and start at the last dot of the file name. In the last case
// the dot belongs to the folder part, so there is no extension and the kind is empty.
TEST(DBFilesBrowserKinds, TypeNameByExtension)
{
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("exe\\ostprice.exe"), QStringLiteral("Приложение")},
        {QStringLiteral("RepoEdit\\a[b].QRSA"), QStringLiteral("Отчет QuickReport")},
        {QStringLiteral("r.qrs"), QStringLiteral("Отчет QuickReport")},
        {QStringLiteral("r.fr3"), QStringLiteral("Отчет FastReport")},
        {QStringLiteral("r.FRF"), QStringLiteral("Отчет FastReport")},
        {QStringLiteral("r.xls"), QStringLiteral("Отчет Excel")},
        {QStringLiteral("scripts\\a.pas"), QStringLiteral("Скрипт PAS")},
        {QStringLiteral("data\\list.csv"), QStringLiteral("CSV")},
        {QStringLiteral("v1.2\\readme"), QString()},
    };
    for (const auto& [name, kind] : cases)
        EXPECT_EQ(kind, DBFileTypeName(name)) << qPrintable(name);
}

TEST_F(DBFilesBrowserTest, TheTreeShowsVirtualFoldersWithSizesCountsAndLatestDates)
{
    const QDateTime older(QDate(2024, 3, 1), QTime(10, 15));
    const QDateTime newer(QDate(2025, 1, 9), QTime(8, 5));
    // Different sizes and dates make the folder totals telling: 100 + 250 = 350 bytes, two files,
    // and the later of the two dates, which belongs to the deeper file.
    store.Put(QStringLiteral("scripts\\a.pas"), QByteArray(100, 'a'), older);
    store.Put(QStringLiteral("scripts\\sub\\b.pas"), QByteArray(250, 'b'), newer);

    auto form = open();
    EXPECT_EQ(QStringList{QStringLiteral("scripts")}, childNames(form->Tree));
    // Nodes are found by full name regardless of letter case.
    TDBFileNode* scripts = form->FindNode(QStringLiteral("SCRIPTS"));
    ASSERT_NE(nullptr, scripts);
    EXPECT_FALSE(scripts->Data.IsFile);
    EXPECT_EQ(QStringLiteral("Виртуальная папка"), scripts->Data.TypeName);
    EXPECT_EQ(2, scripts->Data.FilesCNT);
    EXPECT_EQ(350, scripts->Data.Filesize);
    EXPECT_EQ(newer, scripts->Data.DT);
    // The file count is kept under its own role beside the name; for a file node that role stays
    // empty.
    EXPECT_EQ(QStringLiteral("файлов: 2"), scripts->data(0, Qt::UserRole + 1).toString());
    EXPECT_TRUE(scripts->data(0, Qt::FontRole).value<QFont>().bold());
    // The sub-folder comes first although its name sorts after the file's.
    EXPECT_EQ((QStringList{QStringLiteral("sub"), QStringLiteral("a.pas")}), childNames(form->Tree, scripts));

    TDBFileNode* sub = form->FindNode(QStringLiteral("scripts\\sub"));
    ASSERT_NE(nullptr, sub);
    EXPECT_EQ(1, sub->Data.FilesCNT);
    EXPECT_EQ(QStringLiteral("файлов: 1"), sub->data(0, Qt::UserRole + 1).toString());
    TDBFileNode* a = form->FindNode(QStringLiteral("scripts\\A.PAS"));
    ASSERT_NE(nullptr, a);
    EXPECT_TRUE(a->Data.IsFile);
    EXPECT_EQ(QStringLiteral("Скрипт PAS"), a->text(1));
    EXPECT_EQ(QStringLiteral("100"), a->text(2));
    EXPECT_EQ(store.DBFileRealSize(QStringLiteral("scripts\\a.pas")), a->Data.Realsize);
    EXPECT_EQ(QStringLiteral("01/03/2024 10:15"), a->text(4));
    EXPECT_FALSE(a->text(5).isEmpty());
    EXPECT_TRUE(a->data(0, Qt::UserRole + 1).toString().isEmpty());

    form->Tree->expandAll();
    form->Tree->setCurrentItem(a);
    saveShot(form.get(), QStringLiteral("menus-store-browser.png"));

    QStringList all;
    form->CollectNodeFiles(scripts, all);
    // The collection goes down into sub-folders and follows the shown order, so the file in the
    // sub-folder precedes the one beside it.
    EXPECT_EQ((QStringList{QStringLiteral("scripts\\sub\\b.pas"), QStringLiteral("scripts\\a.pas")}), all);
}

// Folders stay on top when the sort direction is reversed; the direction applies only within
// folders and within files.
TEST_F(DBFilesBrowserTest, FoldersComeBeforeFilesInEitherSortDirection)
{
    store.Put(QStringLiteral("big.bin"), QByteArray(5000, 'x'));
    store.Put(QStringLiteral("small.txt"), QByteArray(3, 'x'));
    store.Put(QStringLiteral("tiny\\t.txt"), QByteArray(1, 'x'));
    store.Put(QStringLiteral("huge\\h.txt"), QByteArray(9000, 'x'));
    auto form = open();
    struct Case { int column; Qt::SortOrder order; QStringList shown; };
    // By size ascending the folders come as 1 and 9000 bytes, then the files as 3 and 5000. A
    // plain sort would have put the 9000-byte folder last.
    const QList<Case> cases = {
        {2, Qt::AscendingOrder, {"tiny", "huge", "small.txt", "big.bin"}},
        {2, Qt::DescendingOrder, {"huge", "tiny", "big.bin", "small.txt"}},
        {0, Qt::AscendingOrder, {"huge", "tiny", "big.bin", "small.txt"}},
        {0, Qt::DescendingOrder, {"tiny", "huge", "small.txt", "big.bin"}},
    };
    for (const Case& c : cases) {
        form->Tree->sortByColumn(c.column, c.order);
        EXPECT_EQ(c.shown, childNames(form->Tree)) << c.column << ' ' << int(c.order);
    }
}

// Imports the same local folder twice, first below a new folder of its own name, then straight
// into the target, and checks names, contents and tree nodes.
TEST_F(DBFilesBrowserTest, AddingAFolderUnderItsOwnNameOrIntoTheTarget)
{
    store.Put(QStringLiteral("reports\\x.fr3"), "x");
    QTemporaryDir tmp;
    const QString rep = tmp.filePath(QStringLiteral("Rep"));
    writeFile(rep + QStringLiteral("/a.txt"), "A");
    writeFile(rep + QStringLiteral("/sub/c.txt"), "C");

    auto form = open();
    struct Case { bool createFolder; QStringList stored; };
    const QList<Case> cases = {
        {true, {"reports\\Rep\\a.txt", "reports\\Rep\\sub\\c.txt"}},
        {false, {"reports\\a.txt", "reports\\sub\\c.txt"}},
    };
    const QByteArray contents[2] = {"A", "C"};
    for (const Case& c : cases) {
        selectOnly(*form, {QStringLiteral("reports\\x.fr3")});
        // A selected file stands for the folder that holds it, and the target keeps its trailing
        // backslash so that a name can be appended.
        EXPECT_EQ(QStringLiteral("reports\\"), form->TargetFolder());
        TDialogSteps steps;
        // Two dialogs follow each other, the folder choice and the copy options; the captions
        // checked below prove that both came, in this order.
        steps.Steps = {TDialogSteps::Folder(rep), [&c](QDialog* d) {
                           auto* params = qobject_cast<TGetDBFilesInterfaceDialogImportParamsForm*>(d);
                           EXPECT_NE(nullptr, params);
                           if (params) {
                               // Creating a folder is preset, so a user who just confirms gets the
                               // local folder's own name in the store.
                               EXPECT_TRUE(params->RadioCreateFolder->isChecked());
                               (c.createFolder ? params->RadioCreateFolder : params->RadioToRoot)->setChecked(true);
                           }
                           return int(QDialog::Accepted);
                       }};
        form->ActionAddDirExecute();
        EXPECT_EQ((QStringList{QStringLiteral("Укажите каталог с файлами"), QStringLiteral("Укажите параметры копирования:")}),
                  steps.Captions);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(contents[i], store.Get(c.stored[i])) << qPrintable(c.stored[i]);
            // The new files have to be in the tree as well, without the test asking for a reload.
            EXPECT_NE(nullptr, form->FindNode(c.stored[i])) << qPrintable(c.stored[i]);
        }
        EXPECT_TRUE(messages().contains(QStringLiteral("Операция завершена. Добавлено файлов: 2")));
        CloseHints();
    }
    // Nothing selected: the top.
    form->Tree->clearSelection();
    // An empty target means the top level of the store.
    EXPECT_EQ(QString(), form->TargetFolder());
}

// Starts with commands that must be refused without changing the store, then copies, renames,
// answers an overwrite question and deletes. Later parts use the files left by earlier ones.
TEST_F(DBFilesBrowserTest, CopyRenameAndDeleteKeepTheStoreConsistent)
{
    store.Put(QStringLiteral("scripts\\a.pas"), "begin end.");
    store.Put(QStringLiteral("scripts\\c.pas"), "c");
    store.Put(QStringLiteral("scripts\\sub\\b.pas"), "b");
    auto form = open();

    struct Case { QString node; void (TkmDBFilesInterfaceDialogForm::*command)(); QString typed; QString notice; };
    // Copying onto itself is noticed despite the different letter case, and a rename is refused
    // when the name is taken in another case. Folders are refused because they exist only as parts
    // of file names.
    const QList<Case> refused = {
        {"scripts\\a.pas", &TkmDBFilesInterfaceDialogForm::ActionCopyExecute, "SCRIPTS\\A.PAS",
         "Нельзя копировать файл в самого себя"},
        {"scripts\\a.pas", &TkmDBFilesInterfaceDialogForm::ActionRenameExecute, "scripts\\C.pas",
         "Файл с именем \"scripts\\C.pas\" существует"},
        {"scripts\\sub", &TkmDBFilesInterfaceDialogForm::ActionRenameExecute, "",
         "Выделяемый объект должен быть файлом. Каталоги являются виртуальными. Перенести файл в другой каталог можно, "
         "если сменить каталог в полном имени файла"},
        {"scripts\\sub", &TkmDBFilesInterfaceDialogForm::ActionCopyExecute, "", "Выделяемый объект должен быть файлом."},
    };
    for (const Case& c : refused) {
        selectOnly(*form, {c.node});
        const TQueryStringAnswer typed(c.typed);
        (form.get()->*c.command)();
        // For the two folder cases nothing is typed, and the name prompt must not appear at all:
        // the refusal comes before the question.
        EXPECT_EQ(!c.typed.isEmpty(), typed.Answered()) << qPrintable(c.typed);
        EXPECT_EQ(QStringList{c.notice}, messages()) << qPrintable(c.typed);
        CloseHints();
    }
    EXPECT_EQ((QStringList{"scripts\\a.pas", "scripts\\c.pas", "scripts\\sub\\b.pas"}), store.Names());

    // A copy under a new name, then a rename into another folder.
    selectOnly(*form, {QStringLiteral("scripts\\a.pas")});
    {
        // The typed forward slash ends up as a backslash in the stored name, so the copy lands in
        // the same virtual folder.
        const TQueryStringAnswer typed(QStringLiteral("scripts/copy.pas"));
        form->ActionCopyExecute();
    }
    EXPECT_EQ(QByteArray("begin end."), store.Get(QStringLiteral("scripts\\copy.pas")));
    ASSERT_NE(nullptr, form->Tree->currentItem());
    // The copy becomes the current node, so the rename that follows acts on it and not on the
    // original.
    EXPECT_EQ(QStringLiteral("scripts\\copy.pas"), static_cast<TDBFileNode*>(form->Tree->currentItem())->Data.Filename);
    {
        const TQueryStringAnswer typed(QStringLiteral("other\\moved.pas"));
        form->ActionRenameExecute();
    }
    EXPECT_FALSE(store.DBFileExists(QStringLiteral("scripts\\copy.pas")));
    EXPECT_EQ(nullptr, form->FindNode(QStringLiteral("scripts\\copy.pas")));
    // Renaming into a folder that did not exist is enough to make that folder appear in the tree.
    ASSERT_NE(nullptr, form->FindNode(QStringLiteral("other")));
    EXPECT_EQ(1, form->FindNode(QStringLiteral("other"))->Data.FilesCNT);

    // Copying onto an existing name asks first.
    selectOnly(*form, {QStringLiteral("scripts\\a.pas")});
    {
        // With a modal answerer set, the name dialog comes to it first.
        TDialogSteps steps;
        // Two steps are given: the first types an existing name, the second cancels the overwrite
        // question. Two captions prove that the question was asked.
        steps.Steps = {[](QDialog* d) {
                           auto* query = qobject_cast<TQueryStringForm*>(d);
                           EXPECT_NE(nullptr, query);
                           if (query)
                               query->ComboBox->setEditText(QStringLiteral("scripts\\c.pas"));
                           return int(QDialog::Accepted);
                       },
                       TDialogSteps::Cancel()};
        form->ActionCopyExecute();
        EXPECT_EQ(2, steps.Captions.size());
    }
    // The file still has its own content and not the copied script, so cancelling left it alone.
    EXPECT_EQ(QByteArray("c"), store.Get(QStringLiteral("scripts\\c.pas")));

    // Deleting a folder deletes every file below it; the folder goes at the reload.
    selectOnly(*form, {QStringLiteral("scripts\\sub")});
    {
        TDialogSteps steps;
        steps.Steps = {TDialogSteps::Ok()};
        form->ActionDeleteFilesExecute();
    }
    EXPECT_EQ((QStringList{"other\\moved.pas", "scripts\\a.pas", "scripts\\c.pas"}), store.Names());
    // With its last file deleted the folder has nothing left to derive it from, so it disappears.
    EXPECT_EQ(nullptr, form->FindNode(QStringLiteral("scripts\\sub")));
    EXPECT_TRUE(messages().contains(QStringLiteral("Операция завершена, удалено файлов: 1")));
}

// A folder made by hand exists only in the tree until a file is stored in it.
TEST_F(DBFilesBrowserTest, AMadeFolderLastsUntilTheReload)
{
    store.Put(QStringLiteral("scripts\\a.pas"), "a");
    auto form = open();
    selectOnly(*form, {QStringLiteral("scripts\\a.pas")});
    {
        // The name is taken relative to the folder of the selected file, so the result is a folder
        // below scripts.
        const TQueryStringAnswer typed(QStringLiteral("new"));
        form->ActionCreateDirExecute();
        EXPECT_TRUE(typed.Answered());
    }
    TDBFileNode* made = form->FindNode(QStringLiteral("scripts\\new"));
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(made, form->Tree->currentItem());
    EXPECT_EQ(QStringLiteral("scripts\\new\\"), form->TargetFolder());
    // The reload builds the tree from the stored names, and none of them mentions the new folder.
    form->ActionRefresh->trigger();
    EXPECT_EQ(nullptr, form->FindNode(QStringLiteral("scripts\\new")));
    // The focused node stays focused across the reload.
    form->Tree->setCurrentItem(form->FindNode(QStringLiteral("scripts\\a.pas")));
    // The reload is asked to find the focused file again by its name, so the user keeps the place
    // in the tree.
    form->InitRoot();
    ASSERT_NE(nullptr, form->Tree->currentItem());
    EXPECT_EQ(QStringLiteral("scripts\\a.pas"), static_cast<TDBFileNode*>(form->Tree->currentItem())->Data.Filename);
}

TEST_F(DBFilesBrowserTest, ExportWritesTheSubFoldersAndRefusesNamesLeavingTheFolder)
{
    store.Put(QStringLiteral("reports\\r.fr3"), "R");
    store.Put(QStringLiteral("reports\\sub\\s.txt"), "S");
    store.Put(QStringLiteral("other.txt"), "O");
    // From the export folder deep/Out this name leads through reports and two steps up to
    // deep/escape.txt, outside the chosen folder.
    store.Put(QStringLiteral("reports\\..\\..\\escape.txt"), "E");
    // If the store had tidied the name on the way in, the export would have nothing to refuse and
    // the checks below would prove nothing.
    ASSERT_TRUE(store.Names().contains(QStringLiteral("reports\\..\\..\\escape.txt"))) << qPrintable(store.Names().join(u','));

    QTemporaryDir tmp;
    const QString out = tmp.filePath(QStringLiteral("deep/Out"));
    QDir().mkpath(out);
    auto form = open();
    selectOnly(*form, {QStringLiteral("reports")});
    {
        TDialogSteps steps;
        steps.Steps = {TDialogSteps::Folder(out)};
        form->ActionExportExecute();
        EXPECT_EQ(QStringList{QStringLiteral("Укажите каталог для экспорта:")}, steps.Captions);
    }
    // The selected folder's own name is part of the exported path, and sub-folders are created as
    // needed.
    EXPECT_EQ(QByteArray("R"), readFile(out + QStringLiteral("/reports/r.fr3")));
    EXPECT_EQ(QByteArray("S"), readFile(out + QStringLiteral("/reports/sub/s.txt")));
    // This file lies outside the selected folder, so it must not be exported.
    EXPECT_FALSE(QFile::exists(out + QStringLiteral("/other.txt")));
    EXPECT_FALSE(QFile::exists(tmp.filePath(QStringLiteral("deep/escape.txt"))));
    EXPECT_FALSE(QFile::exists(tmp.filePath(QStringLiteral("escape.txt"))));
    const QStringList shown = messages();
    EXPECT_TRUE(shown.contains(QStringLiteral("Файл \"reports\\..\\..\\escape.txt\" не выгружен: имя файла указывает за "
                                              "пределы каталога экспорта"))) << qPrintable(shown.join(u'\n'));
    EXPECT_TRUE(shown.contains(QStringLiteral("Операция завершена, скопировано файлов: 3")));

    CloseHints();
    // With no selection the command stops at a message. No dialog steps are set up here because no
    // folder dialog is expected.
    form->Tree->clearSelection();
    form->ActionExportExecute();
    EXPECT_EQ(QStringList{QStringLiteral("Необходимо выбрать файлы или каталоги")}, messages());
}

// Accepting the dialog without a selection shows a message and opens it again; the call returns
// true only after a file has been chosen.
TEST_F(DBFilesBrowserTest, SelectDBFileReturnsTheChosenNameAndInsistsOnAChoice)
{
    store.Put(QStringLiteral("scripts\\a.pas"), "a");
    store.Put(QStringLiteral("scripts\\sub\\b.pas"), "b");
    store.Put(QStringLiteral("top.pas"), "t");

    QString chosen = QStringLiteral("old");
    int shown = 0;
    {
        TDialogSteps steps;
        // The first step clears the preselected node and still accepts, which forces the second
        // round; the second step selects a file and accepts.
        steps.Steps = {[&](QDialog* d) {
                           auto* form = d->findChild<TkmDBFilesInterfaceDialogForm*>();
                           EXPECT_TRUE(form && form->IsDialog() && form->PanelBottom->isVisibleTo(form));
                           // The start folder's first node is preselected.
                           EXPECT_EQ(QStringLiteral("scripts\\sub\\b.pas"),
                                     static_cast<TDBFileNode*>(form->Tree->currentItem())->Data.Filename);
                           form->Tree->clearSelection();
                           ++shown;
                           return 1;
                       },
                       [&](QDialog* d) {
                           auto* form = d->findChild<TkmDBFilesInterfaceDialogForm*>();
                           form->FindNode(QStringLiteral("top.pas"))->setSelected(true);
                           ++shown;
                           return 1;
                       }};
        // The start folder is given in capitals and is still found, as the preselected node in the
        // first step shows.
        EXPECT_TRUE(TkmDBFilesInterfaceDialogForm::SelectDBFile(QStringLiteral("SCRIPTS\\SUB"), chosen));
    }
    EXPECT_EQ(2, shown);
    EXPECT_EQ(QStringLiteral("top.pas"), chosen);
    EXPECT_EQ(QStringList{QStringLiteral("Необходимо выделить выбираемый файл")}, messages());

    // "Без выбора" and "Закрыть": no name.
    for (int answer : {7, 2}) {
        // Both answers return false and empty the name even though a file is selected, so a caller
        // cannot mistake an earlier value for a choice.
        TDialogSteps steps;
        steps.Steps = {[answer](QDialog* d) {
            d->findChild<TkmDBFilesInterfaceDialogForm*>()->FindNode(QStringLiteral("top.pas"))->setSelected(true);
            return answer;
        }};
        EXPECT_FALSE(TkmDBFilesInterfaceDialogForm::SelectDBFile(QString(), chosen));
        EXPECT_TRUE(chosen.isEmpty());
    }
}

TEST_F(DBFilesBrowserTest, WithoutAStoreTheWindowCannotBeMade)
{
    RemoveScreenDataModule(&store);
    EXPECT_THROW(TkmDBFilesInterfaceDialogForm(), Exception);
    // The expectation does not leave the test when it fails, so this line is reached in any case
    // and the store is registered again before the fixture is torn down.
    AddScreenDataModule(&store);
}

// Needs no store or fixture: it checks only what the registration that runs before the tests has
// left in the form and command registries.
TEST(ScriptingFormsRegistration, TheMainWindowFindsTheBrowserAndTheMenuEditor)
{
    const TFormClass* browser = FindFormClass(QStringLiteral("TkmDBFilesInterfaceDialogForm"));
    ASSERT_NE(nullptr, browser);
    EXPECT_EQ(&TkmDBFilesInterfaceDialogForm::staticMetaObject, browser->MetaObject);
    EXPECT_TRUE(MainCommandRegistered(QStringLiteral("ActionUsrMenu")));
}

// Changes the layout in one form, destroys it, and checks the settings file and then a second form
// made from it.
TEST_F(DBFilesBrowserTest, TheWorkstationSettingsKeepColumnsSortAndTheLastLoadedFile)
{
    store.Put(QStringLiteral("reports\\x.fr3"), "x");
    QTemporaryDir tmp;
    TkmIniFile ini(tmp.filePath(QStringLiteral("workstation.ini")));
    // Constructing the ini object makes it the default one. If that did not hold, the form would
    // use other settings and the values below would mean nothing.
    ASSERT_EQ(&ini, DefaultIniFile());
    const QString section = QStringLiteral("TkmDBFilesInterfaceDialogForm");

    auto form = open();
    EXPECT_EQ(145, form->Tree->columnWidth(1));
    EXPECT_EQ(0, form->Tree->sortColumn());
    form->Tree->setColumnWidth(1, 201);
    form->Tree->sortByColumn(3, Qt::DescendingOrder);
    const QString rep = tmp.filePath(QStringLiteral("Rep"));
    writeFile(rep + QStringLiteral("/only.txt"), "1");
    {
        TDialogSteps steps;
        // The options dialog is confirmed as it stands, so the preset applies and the file is
        // stored below a folder named Rep.
        steps.Steps = {TDialogSteps::Folder(rep), TDialogSteps::Ok()};
        form->ActionAddDirExecute();
    }
    // The settings are read after the form is destroyed, since its going away is what completes
    // their writing.
    form.reset();
    EXPECT_EQ(201, ini.ReadInteger(section, QStringLiteral("treeviewwidth1"), 0));
    EXPECT_EQ(3, ini.ReadInteger(section, QStringLiteral("treeviewsortcolumn"), 0));
    // Qt numbers the descending order as 1, while the fallback of 0 would read as ascending.
    EXPECT_EQ(1, ini.ReadInteger(section, QStringLiteral("treeviewsortdirection"), 0));
    EXPECT_EQ(QDir(rep).filePath(QStringLiteral("only.txt")), ini.ReadString(section, QStringLiteral("LastLoadedFile"), QString()));

    // The second form has no settings of its own to start from, so width, column and direction can
    // come only from the file.
    form = open();
    EXPECT_EQ(201, form->Tree->columnWidth(1));
    EXPECT_EQ(3, form->Tree->sortColumn());
    EXPECT_EQ(Qt::DescendingOrder, form->Tree->header()->sortIndicatorOrder());
    EXPECT_NE(nullptr, form->FindNode(QStringLiteral("Rep\\only.txt")));
}

// Picks two local files in one dialog and checks that they land in the selected folder under their
// bare names.
TEST_F(DBFilesBrowserTest, AddingFilesStoresThemInTheTargetFolder)
{
    store.Put(QStringLiteral("scripts\\old.pas"), "old");
    QTemporaryDir tmp;
    writeFile(tmp.filePath(QStringLiteral("one.pas")), "1");
    writeFile(tmp.filePath(QStringLiteral("two.txt")), "22");
    auto form = open();
    selectOnly(*form, {QStringLiteral("scripts")});
    {
        TDialogSteps steps;
        steps.Steps = {[&](QDialog* d) {
            auto* files = qobject_cast<QFileDialog*>(d);
            EXPECT_NE(nullptr, files);
            if (!files)
                return 0;
            EXPECT_EQ(QFileDialog::ExistingFiles, files->fileMode());
            // The directory is set first so that the bare names in the next line are looked up
            // there.
            files->setDirectory(tmp.path());
            // Several files are given the way the file dialog's name field takes them, each in
            // quotes and separated by a space.
            files->selectFile(QStringLiteral("\"one.pas\" \"two.txt\""));
            return int(QDialog::Accepted);
        }};
        form->ActionAddFilesExecute();
        EXPECT_EQ(QStringList{QStringLiteral("Добавить файлы в базу")}, steps.Captions);
    }
    EXPECT_EQ((QStringList{"scripts\\old.pas", "scripts\\one.pas", "scripts\\two.txt"}), store.Names());
    EXPECT_EQ(QByteArray("22"), store.Get(QStringLiteral("scripts\\two.txt")));
    ASSERT_NE(nullptr, form->Tree->currentItem());
    // The last file added becomes the current node.
    EXPECT_EQ(QStringLiteral("scripts\\two.txt"), static_cast<TDBFileNode*>(form->Tree->currentItem())->Data.Filename);
    // One file was there and two were added, so the folder's count has to be brought up to 3 along
    // with the tree.
    EXPECT_EQ(3, form->FindNode(QStringLiteral("scripts"))->Data.FilesCNT);
    EXPECT_TRUE(messages().contains(QStringLiteral("Операция копирования файлов в базу завершена. Скопировано файлов: 2")));
}
