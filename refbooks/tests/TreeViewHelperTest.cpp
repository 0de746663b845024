/*
 * Checks the helper that fills a tree from an SQL query, groups its rows and keeps checks,
 * colours, sorting and column widths in a settings store. The tests build a helper over constant
 * rows, act on the tree as a user or a window would, and compare the tree's shape, the checked IDs
 * or the stored texts. The order of calls is the same throughout: query, group levels and their
 * order first, then InitFull, then GenerateList. Another GenerateList builds the nodes anew, so
 * checks and colours have to be saved before it and restored after it.
 */
#include "refbooks/EditGroupsOrderUnit.h"
#include "refbooks/TreeViewUtils.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "core/TStringList.h"
#include "dbkit/FbTransaction.h"
#include "grid/GetGridColorsUnit.h"
#include "dbkit/kmBDE.h"
#include "grid/SearchInListUnit.h"
#include "gui/Forms.h"
#include "services/kmFiles.h"
#include "services/kmIniUnit.h"
#include "testkit/TempDatabase.h"

#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace {

// Goods groups in categories: group 15 stands in categories 3 and 4.
const QString kCategoriesSQL = QStringLiteral(
    "select 15 as id, cast('G15' as varchar(10)) as code, cast('Аптечные' as varchar(30)) as name, 3 as cat_id, "
    "cast('Лекарства' as varchar(30)) as cat_name, 4 as cnt from rdb$database "
    "union all select 16, 'G16', 'Бинты', 3, 'Лекарства', 1 from rdb$database "
    "union all select 15, 'G15', 'Аптечные', 4, 'Косметика', 2 from rdb$database "
    "union all select 17, 'G17', 'Кремы', 4, 'Косметика', 5 from rdb$database");

// Storages of cities: a null city and an empty one fall into one group.
const QString kStoragesSQL = QStringLiteral(
    "select 1 as id, cast('S1' as varchar(10)) as code, cast('Склад 1' as varchar(30)) as name, "
    "cast('Москва' as varchar(30)) as city, 10 as id_city, cast('Центр' as varchar(30)) as region, 3 as cnt, "
    "cast('2024-05-01 10:00' as timestamp) as dt from rdb$database "
    "union all select 2, 'S2', 'Склад 2', 'Москва', 10, 'Центр', 4, cast('2024-06-01 10:00' as timestamp) from rdb$database "
    "union all select 3, 'S3', 'Склад 3', null, null, 'Юг', 1, null from rdb$database "
    "union all select 4, 'S4', 'Склад 4', '', null, 'Юг', 1, null from rdb$database "
    "union all select 5, 'S5', 'Склад 5', 'Сочи', 20, 'Юг', 2, null from rdb$database");

// Owns a window with a three-column tree and a transaction the helpers borrow. The window has no
// class of its own, so the sections of its settings begin with "QWidget", not with the object name
// given in SetUp.
class TreeHelperTest : public DatabaseTest
{
protected:
    void SetUp() override
    {
        tr = std::make_unique<TFbTransaction>(&db());
        window.setObjectName(QStringLiteral("StoragesWindow"));
        auto* layout = new QVBoxLayout(&window);
        tree = new TVirtualStringTree(&window);
        tree->setObjectName(QStringLiteral("TreeGroups"));
        // The tests address these columns by index: 0 is the name, 1 the number of records and 2
        // the colour, where a click opens the colour dialog.
        tree->setHeaderLabels({QStringLiteral("Наименование"), QStringLiteral("Записей"), QStringLiteral("Цвет")});
        layout->addWidget(tree);
    }

    // Builds one group level whose nodes carry the category's ID. That ID is what later tells the
    // two leaves of group 15 apart.
    TTreeViewHelper* MakeCategories()
    {
        auto* h = new TTreeViewHelper(tree);
        h->FibTransaction = tr.get();
        h->SQLText = kCategoriesSQL;
        h->AddGroup(QString(), QStringLiteral("cat_name"), QStringLiteral("cat_id"));
        // The numbers are positions in the order of the AddGroup calls, counted from 0.
        h->SetGroupsOrder({0});
        h->InitFull();
        h->GenerateList();
        return h;
    }

    // Builds regions with cities inside them. A region has no ID column, so its nodes have ID 0; a
    // city takes its ID from id_city, and the last argument names the group of rows without a
    // city.
    TTreeViewHelper* MakeStorages()
    {
        auto* h = new TTreeViewHelper(tree);
        h->FibTransaction = tr.get();
        h->SQLText = kStoragesSQL;
        h->AddGroup(QStringLiteral("Регион"), QStringLiteral("region"), QString());
        h->AddGroup(QStringLiteral("Город"), QStringLiteral("city"), QStringLiteral("id_city"), QStringLiteral("Без города"));
        h->SetGroupsOrder({0, 1});
        h->InitFull();
        h->GenerateList();
        return h;
    }

    // An ID alone is ambiguous here, because 15 is a leaf in both categories, so the name of the
    // parent is compared too. Returns null when there is no such leaf.
    TTreeNode* Leaf(TTreeViewHelper* h, qint64 id, const QString& under)
    {
        for (TTreeNode* n : tree->AllNodes())
            if (!n->Data.IsGroup && n->Data.ID == id && n->parent() &&
                TVirtualStringTree::Node(n->parent())->Data.Name == under)
                return n;
        (void)h;
        return nullptr;
    }

    // A value of the store ("-" when absent).
    static QString Stored(const QString& Section, const QString& Key)
    {
        // The default "-" tells a key that is absent from one that is stored with an empty text.
        return TTreeViewHelper::IniFile().ReadString(Section, Key, QStringLiteral("-"));
    }

    QTemporaryDir dir;
    const TScopedSetting<QString> exe{SetAppExeFileName, dir.path() + QStringLiteral("/ostprice")};
    std::unique_ptr<TFbTransaction> tr;
    QWidget window;
    TVirtualStringTree* tree = nullptr;
};

// Writes the tree depth first, one line a node as name, ID and count, with two spaces for each
// level. The hidden root is not printed, so top-level nodes start without an indent.
QStringList TreeShape(TVirtualStringTree* tree)
{
    QStringList out;
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* it, int depth) {
        for (int i = 0; i < it->childCount(); ++i) {
            TTreeNode* n = TVirtualStringTree::Node(it->child(i));
            out << QString(depth * 2, u' ') + n->Data.Name + u'|' + QString::number(n->Data.ID) + u'|' +
                       QString::number(n->Data.Count);
            walk(n, depth + 1);
        }
    };
    walk(tree->invisibleRootItem(), 0);
    return out;
}

} // namespace

// Groups add up the counts of their rows. "Москва" has 3 + 4 = 7, and "Юг" has 1 + 1 + 2 = 4. The
// null city and the empty one share the node "Без города" with 1 + 1 = 2.
TEST_F(TreeHelperTest, GroupsByTextWithNullTextAndSums)
{
    TTreeViewHelper* h = MakeStorages();
    const QStringList expected = {
        QStringLiteral("Центр|0|7"),          QStringLiteral("  Москва|10|7"),     QStringLiteral("    Склад 1|1|3"),
        QStringLiteral("    Склад 2|2|4"),    QStringLiteral("Юг|0|4"),            QStringLiteral("  Без города|0|2"),
        QStringLiteral("    Склад 3|3|1"),    QStringLiteral("    Склад 4|4|1"),   QStringLiteral("  Сочи|20|2"),
        QStringLiteral("    Склад 5|5|2"),
    };
    EXPECT_EQ(expected, TreeShape(tree));
    // A group takes the latest date of its rows: of 1 May and 1 June, "Москва" shows June.
    EXPECT_EQ(QDateTime(QDate(2024, 6, 1), QTime(10, 0)), h->FindNode(10, true)->Data.DT);

    // Without NullText the empty group is "[-]"; with UseNull a null node comes first.
    h->Groups[1].NullText.clear();
    h->UseNull = true;
    // The changed settings act on the next build, not on the nodes already in the tree.
    h->GenerateList();
    EXPECT_EQ(h->NullName, TVirtualStringTree::Node(tree->topLevelItem(0))->Data.Name);
    EXPECT_TRUE(TreeShape(tree).contains(QStringLiteral("  [-]|0|2")));
}

// An order in the settings store wins over the one set in code. An empty text there is a valid
// order with no levels, so the five storages stand side by side at the top.
TEST_F(TreeHelperTest, StoredGroupOrderFlatAndBroken)
{
    TTreeViewHelper* h = MakeStorages();
    h->SaveParamsGlobal = false;
    h->IniFile().WriteString(h->ParamsSection(), QStringLiteral("GroupsOrder1"), QString());
    h->GenerateList();
    EXPECT_EQ(5, tree->topLevelItemCount());

    // The space after the comma is accepted. There are two levels, 0 and 1, so 7 is out of range,
    // and the message names its position in the list, counted from 0.
    h->IniFile().WriteString(h->ParamsSection(), QStringLiteral("GroupsOrder1"), QStringLiteral("1, 7"));
    try {
        h->GenerateList();
        FAIL() << "built with a level that does not exist";
    } catch (const Exception& e) {
        EXPECT_EQ(QStringLiteral("GenerateList: Неверное значение элемента GroupOrder[1]=7"), e.message());
    }
    // A failed build leaves an empty tree, not the five rows of the build before.
    EXPECT_EQ(0, tree->topLevelItemCount());

    // Without this the broken stored order would be read again and SetGroupsOrder would have no
    // effect.
    h->ClearGroupsOrderIni();
    h->SetGroupsOrder({1});
    h->GenerateList();
    EXPECT_EQ(3, tree->topLevelItemCount()); // Без города, Москва, Сочи

    h->SQLText.clear();
    EXPECT_THROW(h->GenerateList(), Exception);
}

TEST_F(TreeHelperTest, ChecksIdsAndSQL)
{
    TTreeViewHelper* h = MakeStorages();
    // With nothing checked the condition is an empty text, not an "in" with empty brackets, and no
    // entry is added to the array.
    EXPECT_EQ(QString(), h->GenCheckedSQL(QStringLiteral("S.ID")));
    TIDArray arr;
    EXPECT_EQ(QString(), h->GenCheckedSQL(QStringLiteral("S.ID"), &arr));
    EXPECT_EQ(0, arr.Count());

    // Both separators and the spaces around them are accepted. 9 matches no row and is passed
    // over, so 2 and 5 are checked.
    h->SetChecked(QStringLiteral("2; 5 ,9"));
    // Brings the groups in line with their leaves. "Москва" has one of its two storages checked
    // and becomes partial; "Сочи" has a single storage, which is checked, so it becomes checked.
    TTreeViewHelper::CheckGroupChecking(tree);
    EXPECT_EQ((QList<qint64>{2, 5}), h->GetCheckedIDsArr());
    EXPECT_EQ(Qt::PartiallyChecked, TVirtualStringTree::CheckState(h->FindNode(10, true)));
    EXPECT_EQ(Qt::Checked, TVirtualStringTree::CheckState(h->FindNode(20, true)));
    // The condition ends with a line break of its own, which the comparison has to include.
    EXPECT_EQ(QStringLiteral("S.ID in (2,5)\r\n"), h->GenCheckedSQL(QStringLiteral("S.ID"), &arr));
    ASSERT_EQ(1, arr.Count());
    EXPECT_EQ(QStringLiteral("TreeGroups"), arr.GetItem(0).Name);
    EXPECT_EQ(QStringLiteral("S2,S5"), h->GetCheckedCodesAsString());
    EXPECT_FALSE(h->CheckedAll());

    // Invert leaves mixed groups mixed and turns every leaf over.
    h->SetCheckedAll(TmyCheckType::mctInvert);
    // The leaves 2 and 5 were checked, so the other three take their place.
    EXPECT_EQ((QList<qint64>{1, 3, 4}), h->GetCheckedIDsArr());
    EXPECT_EQ(Qt::PartiallyChecked, TVirtualStringTree::CheckState(h->FindNode(10, true)));

    EXPECT_TRUE(h->SetSingleCheck(4));
    EXPECT_EQ(4, h->GetCheckedIDFirst());
    EXPECT_EQ(1, h->CheckedCount());
    // Disabling does not uncheck. The count with the second argument true leaves the disabled row
    // out, while AddToIDArray below still delivers it.
    h->SetEnabled(4, false);
    EXPECT_EQ(0, h->CheckedCount(nullptr, true));
    // The count is the first index past the end and must be refused with an exception.
    EXPECT_THROW(arr.GetItem(arr.Count()), Exception);

    TIDArray fromTree;
    TTreeViewHelper::AddToIDArray(fromTree, tree);
    EXPECT_EQ((QList<qint64>{4}), fromTree.GetItem(0).Arr);
}

// A tree over local tables of the desktop engine.
TEST_F(TreeHelperTest, FilledThroughTheDesktopEngine)
{
    TSession::AddStandardAlias(QStringLiteral("treestores"), dir.path());
    {
        // The inner block closes and destroys the table before the helper queries it.
        TTable stores;
        stores.SetDatabaseName(QStringLiteral("treestores"));
        stores.SetTableName(QStringLiteral("stores"));
        stores.FieldDefs().Add(QStringLiteral("id"), ftInteger);
        stores.FieldDefs().Add(QStringLiteral("name"), ftString, 30);
        stores.FieldDefs().Add(QStringLiteral("city"), ftString, 30);
        stores.CreateTable();
        stores.Open();
        stores.AppendRecord({7, QStringLiteral("Склад 7"), QStringLiteral("Сочи")});
        stores.AppendRecord({8, QStringLiteral("Склад 8"), QStringLiteral("Москва")});
        stores.AppendRecord({9, QStringLiteral("Склад 9"), QStringLiteral("Сочи")});
        stores.Close();
    }
    auto* h = new TTreeViewHelper(tree);
    // The alias takes the place of the transaction, which is left unset here.
    h->BDEDatabase = QStringLiteral("treestores");
    h->SQLText = QStringLiteral("select id, name, city from stores");
    h->AddGroup(QStringLiteral("Город"), QStringLiteral("city"), QString());
    h->SetGroupsOrder({0});
    h->InitFull();
    h->GenerateList();
    TSession::DeleteAlias(QStringLiteral("treestores"));
    // The alias is already gone, so the tree keeps its own copy of the rows. The query has no
    // count column and no city ID, which gives zeros. The cities come out sorted, although the
    // first row belongs to "Сочи".
    EXPECT_EQ((QStringList{QStringLiteral("Москва|0|0"), QStringLiteral("  Склад 8|8|0"), QStringLiteral("Сочи|0|0"),
                           QStringLiteral("  Склад 7|7|0"), QStringLiteral("  Склад 9|9|0")}),
              TreeShape(tree));
}

// A user's click on a group checks its whole branch and the parents follow.
TEST_F(TreeHelperTest, UserCheckGoesDownAndUp)
{
    TTreeViewHelper* h = MakeStorages();
    int calls = 0;
    tree->OnChecked = [&](TVirtualStringTree*, TTreeNode*) { ++calls; };
    // The state is set on the item itself, as a click does it. It goes down to storages 1 and 2
    // and up to "Центр", whose single city is now fully checked. Four nodes change, yet the
    // handler is called once.
    h->FindNode(10, true)->setCheckState(0, Qt::Checked);
    EXPECT_EQ((QList<qint64>{1, 2}), h->GetCheckedIDsArr());
    EXPECT_EQ(Qt::Checked, TVirtualStringTree::CheckState(TVirtualStringTree::Node(tree->topLevelItem(0))));
    EXPECT_EQ(1, calls);
}

// With radio buttons groups have no check box, the null node starts chosen and one row is chosen
// at a time.
TEST_F(TreeHelperTest, RadioButtonsChooseOneRow)
{
    auto* h = new TTreeViewHelper(tree);
    h->FibTransaction = tr.get();
    h->SQLText = kStoragesSQL;
    h->AddGroup(QStringLiteral("Регион"), QStringLiteral("region"), QString());
    h->SetGroupsOrder({0});
    // Both flags are set before InitFull and GenerateList, so this test cannot use MakeStorages.
    h->RadioCheck = true;
    h->UseNull = true;
    h->InitFull();
    h->GenerateList();
    TTreeNode* null = TVirtualStringTree::Node(tree->topLevelItem(0));
    EXPECT_EQ(TCheckType::ctRadioButton, null->CheckType);
    // The null node has ID 0 and therefore appears in the list as 0 while it is chosen.
    EXPECT_EQ((QList<qint64>{0}), h->GetCheckedIDsArr());
    EXPECT_EQ(TCheckType::ctNone, TVirtualStringTree::Node(tree->topLevelItem(1))->CheckType);
    h->FindNode(3, false)->setCheckState(0, Qt::Checked);
    EXPECT_EQ((QList<qint64>{3}), h->GetCheckedIDsArr());
    h->FindNode(1, false)->setCheckState(0, Qt::Checked);
    // Choosing storage 1 releases storage 3, although the two stand under different regions: the
    // choice is single over the whole tree.
    EXPECT_EQ((QList<qint64>{1}), h->GetCheckedIDsArr());
    // SetChecked by list leaves radio buttons alone.
    h->SetChecked(QStringLiteral("2,5"));
    EXPECT_EQ((QList<qint64>{1}), h->GetCheckedIDsArr());
    EXPECT_TRUE(null->data(0, RadioButtonRole).toBool());

    window.resize(360, 260);
    window.show();
    const QByteArray path = qgetenv("OST_TREE_SHOT");
    if (!path.isEmpty()) {
        EXPECT_TRUE(window.grab().toImage().save(QString::fromLocal8Bit(path).replace(QStringLiteral(".png"), QStringLiteral("-radio.png"))));
    }
}

// Checks of a tree isolated by categories are kept under "category:group" keys: the same group in
// another category keeps its own state.
TEST_F(TreeHelperTest, IsolatedTreeRestoresChecksByCategoryKeys)
{
    TTreeViewHelper* h = MakeCategories();
    ASSERT_NE(nullptr, Leaf(h, 15, QStringLiteral("Лекарства")));
    // Group 15 is checked in one category and left alone in the other. This is the pair that a key
    // of the group's ID alone would confuse.
    tree->SetCheckState(Leaf(h, 15, QStringLiteral("Лекарства")), Qt::Checked);
    tree->SetCheckState(Leaf(h, 17, QStringLiteral("Косметика")), Qt::Checked);
    h->SaveCheckedList();
    const QString section = QStringLiteral("QWidget.TreeGroups.CheckedItems");
    // The stored number is the Qt check state, where 2 is Qt::Checked. An unchecked leaf gets no
    // key at all in this mode, as the line for 4:15 shows.
    EXPECT_EQ(QStringLiteral("2"), Stored(section, QStringLiteral("3:15")));
    EXPECT_EQ(QStringLiteral("2"), Stored(section, QStringLiteral("4:17")));
    EXPECT_EQ(QStringLiteral("-"), Stored(section, QStringLiteral("4:15")));

    h->GenerateList();
    // A fresh build starts without checks, so whatever is checked below comes from the store.
    EXPECT_EQ(0, h->CheckedCount());
    h->RestoreCheckedList();
    EXPECT_EQ(Qt::Checked, TVirtualStringTree::CheckState(Leaf(h, 15, QStringLiteral("Лекарства"))));
    EXPECT_EQ(Qt::Unchecked, TVirtualStringTree::CheckState(Leaf(h, 15, QStringLiteral("Косметика"))));
    EXPECT_EQ(Qt::Checked, TVirtualStringTree::CheckState(Leaf(h, 17, QStringLiteral("Косметика"))));
    // One of the two leaves under category 3 is checked, and the restore has already set the group
    // to partial without a separate call.
    EXPECT_EQ(Qt::PartiallyChecked, TVirtualStringTree::CheckState(h->FindNode(3, true)));

    TStringList list;
    TTreeViewHelper::GetCheckedListFromIni(QStringLiteral("QWidget"), QStringLiteral("TreeGroups"), list);
    EXPECT_EQ(2, list.Count());
    try {
        // A plain list of IDs cannot express keys with a category, so the call refuses them
        // instead of returning IDs without their category.
        TTreeViewHelper::GetCheckedNodesFromList(list);
        FAIL() << "read an isolated list";
    } catch (const Exception& e) {
        EXPECT_EQ(QStringLiteral("Ошибка обращения к изолируемому списку в GetCheckNodesFromList. Обратитесь в техподдержку!"),
                  e.message());
    }
}

// With the full list unchecked rows are stored as well. That makes it possible to tell a row the
// user switched off, which stays off, from a row the store does not know, which takes the default
// state.
TEST_F(TreeHelperTest, FullCheckedListKeepsUncheckedRowsAndNewRowsTakeTheDefault)
{
    TTreeViewHelper* h = MakeStorages();
    h->SaveFullCheckedList = true;
    h->DefaultCheckState = Qt::Checked;
    h->GenerateList();
    tree->SetCheckState(h->FindNode(2, false), Qt::Unchecked);
    h->SaveCheckedList();
    // Removing the key makes storage 5 look like a row added after the last save.
    h->IniFile().DeleteKey(h->WindowSection() + QStringLiteral(".CheckedItems"), QStringLiteral("5"));
    h->GenerateList();
    h->RestoreCheckedList();
    EXPECT_EQ((QList<qint64>{1, 3, 4, 5}), h->GetCheckedIDsArr());

    TStringList list;
    TTreeViewHelper::GetCheckedListFromIni(QStringLiteral("QWidget"), QStringLiteral("TreeGroups"), list);
    // Reading the store without a tree applies no default: 2 is stored as unchecked, 5 has no key,
    // and both are left out.
    EXPECT_EQ(QStringLiteral("1,3,4"), TTreeViewHelper::GetCheckedNodesFromList(list));
}

TEST_F(TreeHelperTest, ColoursAreKeptPerNode)
{
    TTreeViewHelper* h = MakeCategories();
    Leaf(h, 15, QStringLiteral("Косметика"))->Data.FontColor = clRed;
    h->FindNode(3, true)->Data.Color = clYellow;
    h->SaveColorField();
    // Colours are stored as decimal numbers with red in the lowest byte: red is 255, and yellow,
    // red with green, is 255 + 255 * 256 = 65535. A leaf's key is category and ID, a group's key
    // also carries its name.
    EXPECT_EQ(QStringLiteral("255"), Stored(QStringLiteral("QWidget.TreeGroups.FontColors"), QStringLiteral("4:15")));
    EXPECT_EQ(QStringLiteral("65535"), Stored(QStringLiteral("QWidget.TreeGroups.BGColors"), QStringLiteral("3:3::Лекарства")));

    h->GenerateList();
    h->RestoreColorField();
    EXPECT_EQ(clRed, Leaf(h, 15, QStringLiteral("Косметика"))->Data.FontColor);
    // The same goods group in the other category must stay without a colour.
    EXPECT_EQ(clNone, Leaf(h, 15, QStringLiteral("Лекарства"))->Data.FontColor);
    EXPECT_EQ(clYellow, h->FindNode(3, true)->Data.Color);
    EXPECT_EQ(QStringLiteral("не указан"), Leaf(h, 17, QStringLiteral("Косметика"))->text(2));
    EXPECT_FALSE(Leaf(h, 15, QStringLiteral("Косметика"))->text(2).isEmpty());
    EXPECT_NE(QStringLiteral("не указан"), Leaf(h, 15, QStringLiteral("Косметика"))->text(2));
}

// The colour dialog opens on a click in the colour column and gives the node both colours.
TEST_F(TreeHelperTest, ColourColumnClickOpensTheDialog)
{
    TTreeViewHelper* h = MakeCategories();
    TTreeNode* n = Leaf(h, 16, QStringLiteral("Лекарства"));
    int shown = 0;
    const TScopedSetting<TModalAnswerer> answer{SetModalAnswerer, [&](QDialog* d) {
        auto* f = qobject_cast<TGetGridColorsForm*>(d);
        ++shown;
        f->ColorFont->SetSelected(clBlue);
        f->ColorBack->SetSelected(clYellow);
        return int(QDialog::Accepted);
    }};
    // Column 1 is not the colour column, so the counter stays at 0. The same click on column 2
    // opens the dialog once, and accepting it copies both colours to the node.
    tree->DoColumnClick(n, 1);
    EXPECT_EQ(0, shown);
    tree->DoColumnClick(n, 2);
    EXPECT_EQ(1, shown);
    EXPECT_EQ(clBlue, n->Data.FontColor);
    EXPECT_EQ(clYellow, n->Data.Color);
}

TEST_F(TreeHelperTest, TextsOfTheCells)
{
    TTreeViewHelper* h = MakeCategories();
    TTreeNode* n = Leaf(h, 16, QStringLiteral("Лекарства"));
    EXPECT_EQ(QStringLiteral("Бинты"), n->text(0));
    EXPECT_EQ(QStringLiteral("1"), n->text(1));
    // Without Code and ID columns a row shows its code and id after its name.
    EXPECT_EQ(QStringLiteral("G16 : 16"), n->data(0, StaticTextRole).toString());
    // For a group the text begins with the number of its rows, two in category 3. The place of the
    // code is empty, since a group has none, and the last number is its ID.
    EXPECT_EQ(QStringLiteral("(2)  : 3"), h->FindNode(3, true)->data(0, StaticTextRole).toString());
    EXPECT_TRUE(h->FindNode(3, true)->data(0, Qt::FontRole).value<QFont>().bold());
}

// Handlers a window set itself survive InitFull and ClearEvents; the helper's own go.
TEST_F(TreeHelperTest, OwnHandlersStay)
{
    // Set before the helper exists, so that InitFull finds a handler in place and has to leave it
    // alone.
    tree->OnGetText = [](TVirtualStringTree*, TTreeNode*, int, bool) { return QStringLiteral("свой"); };
    auto* h = MakeCategories();
    EXPECT_EQ(QStringLiteral("свой"), tree->topLevelItem(0)->text(0));
    EXPECT_TRUE(bool(tree->OnColumnClick));
    h->ClearEvents();
    EXPECT_TRUE(bool(tree->OnGetText));
    EXPECT_FALSE(bool(tree->OnColumnClick));
    EXPECT_FALSE(bool(tree->OnPaintText));
    delete h;
    EXPECT_TRUE(bool(tree->OnGetText));
    // The pop-up request after the helper has gone reaches nothing.
    emit tree->customContextMenuRequested(QPoint(2, 2));
    // Column 2 would open the colour dialog if a handler of the deleted helper were still
    // connected. The tree belongs to the window and outlives the helper.
    tree->DoColumnClick(TVirtualStringTree::Node(tree->topLevelItem(0)), 2);
}

TEST_F(TreeHelperTest, MenuAndSorting)
{
    TTreeViewHelper* h = MakeStorages();
    QStringList captions;
    for (QAction* a : h->PopupMenu()->actions())
        captions << a->text();
    EXPECT_EQ((QStringList{QStringLiteral("Включить все"), QStringLiteral("Отключить все"), QStringLiteral("Инвертировать выбор"),
                           QStringLiteral("Поиск"), QStringLiteral("Развернуть все"), QStringLiteral("Свернуть все"),
                           QStringLiteral("Редактировать группировки")}),
              captions);
    QList<TTreeNode*> reported;
    tree->OnChecked = [&](TVirtualStringTree*, TTreeNode* n) { reported << n; };
    tree->SetCheckState(h->FindNode(1, false), Qt::Checked);
    TTreeViewHelper::CheckGroupChecking(tree);
    // Index 2 is "Инвертировать выбор". Storage 1 was checked, so the other four are now.
    h->PopupMenu()->actions()[2]->trigger();
    EXPECT_EQ((QList<qint64>{2, 3, 4, 5}), h->GetCheckedIDsArr());
    EXPECT_EQ(Qt::PartiallyChecked, TVirtualStringTree::CheckState(h->FindNode(10, true)));
    // The command reports once, with a null node because it concerns the whole tree. The
    // SetCheckState call above was made from code and is not reported.
    EXPECT_EQ((QList<TTreeNode*>{nullptr}), reported);

    h->InitSorting();
    // Nothing has been stored yet, and -1 means that no column is sorted.
    EXPECT_EQ(-1, tree->SortColumn);
    tree->DoHeaderClick(1, Qt::LeftButton);
    EXPECT_EQ(1, tree->SortColumn);
    EXPECT_EQ(Qt::AscendingOrder, tree->SortDirection);
    EXPECT_EQ(QStringLiteral("Юг"), tree->topLevelItem(0)->text(0)); // 4 records before 7
    tree->DoHeaderClick(1, Qt::LeftButton);
    EXPECT_EQ(Qt::DescendingOrder, tree->SortDirection);
    EXPECT_EQ(QStringLiteral("Центр"), tree->topLevelItem(0)->text(0));
    // A click with the right button changes neither the column nor the direction.
    tree->DoHeaderClick(0, Qt::RightButton);
    EXPECT_EQ(1, tree->SortColumn);
    tree->DoHeaderClick(0, Qt::LeftButton);
    EXPECT_EQ(0, tree->SortColumn);
    // Moving to another column keeps the direction; a second click on the same column is what
    // turns it.
    EXPECT_EQ(Qt::DescendingOrder, tree->SortDirection);
    h->SaveSorting();
    // The fields are reset by hand, so the values checked below can come from the store alone.
    tree->SortColumn = -1;
    tree->SortDirection = Qt::AscendingOrder;
    h->InitSorting();
    EXPECT_EQ(0, tree->SortColumn);
    EXPECT_EQ(Qt::DescendingOrder, tree->SortDirection);

    // Widths: stored and restored; a tree without a header stores none.
    tree->setColumnWidth(1, 77);
    h->SaveGrid();
    tree->setColumnWidth(1, 40);
    h->RestoreGrid();
    EXPECT_EQ(77, tree->columnWidth(1));
    // The section is removed first. Otherwise the widths saved above would still be there and hide
    // whether the last SaveGrid wrote anything.
    h->IniFile().EraseSection(h->ParamsSection());
    tree->setHeaderHidden(true);
    h->SaveGrid();
    EXPECT_FALSE(h->IniFile().SectionExists(h->ParamsSection()));
}

TEST_F(TreeHelperTest, GroupOrderDialog)
{
    TTreeViewHelper* h = MakeStorages();
    // The third level has index 2. It joins the list of levels but not the order in use, so the
    // dialog offers it unchecked.
    h->AddGroup(QStringLiteral("Код"), QStringLiteral("code"), QString());
    h->SetGroupsOrder({1});
    QStringList lines;
    const TScopedSetting<TModalAnswerer> answer{SetModalAnswerer, [&](QDialog* d) {
        auto* f = qobject_cast<TEditGroupsOrderForm*>(d);
        // The rows are noted before anything is changed: the level in use comes first and is
        // checked, the other two follow in the order they were added.
        for (int i = 0; i < f->EditGroups->count(); ++i)
            lines << f->EditGroups->item(i)->text() + (f->EditGroups->item(i)->checkState() == Qt::Checked ? "+" : "-");
        f->EditGroups->item(2)->setCheckState(Qt::Checked);
        f->EditGroups->setCurrentRow(2);
        f->ToolButton2Click(); // "Код" above "Регион"
        f->ToolButton2Click(); // and above "Город"
        f->ToolButton2Click(); // not above the first
        return int(QDialog::Accepted);
    }};
    ASSERT_TRUE(h->EditGroupsOrder());
    EXPECT_EQ((QStringList{QStringLiteral("Город+"), QStringLiteral("Регион-"), QStringLiteral("Код-")}), lines);
    // The accepted order keeps the checked rows from top to bottom: "Код" is level 2, "Город"
    // level 1, and the unchecked "Регион" is left out. The tree has been rebuilt by then, with the
    // codes at the top, and the order is stored as "2,1".
    EXPECT_EQ((QList<int>{2, 1}), h->GroupsOrder);
    EXPECT_EQ(QStringLiteral("S1"), tree->topLevelItem(0)->text(0));
    EXPECT_EQ(QStringLiteral("2,1"), Stored(QStringLiteral("TTreeViewHelper"), QStringLiteral("GroupsOrder1")));
}

// With OST_TREE_SHOT set, a picture of a tree with colours and checks is saved there.
TEST_F(TreeHelperTest, Picture)
{
    TTreeViewHelper* h = MakeStorages();
    h->SetCountHeaderName(QStringLiteral("Записей"));
    tree->SetCheckState(h->FindNode(1, false), Qt::Checked);
    tree->SetCheckState(h->FindNode(5, false), Qt::Checked);
    // The checks were set from code, so the groups have to be brought in line before the picture
    // is taken.
    TTreeViewHelper::CheckGroupChecking(tree);
    h->FindNode(2, false)->Data.FontColor = clRed;
    h->FindNode(2, false)->Data.Color = clYellow;
    h->FindNode(20, true)->Data.FontColor = clBlue;
    window.resize(520, 330);
    tree->setColumnWidth(0, 260);
    window.show();
    const QImage image = window.grab().toImage();
    // The window is drawn on every run, so the painting of colours and checks is exercised even
    // when no file is asked for.
    EXPECT_FALSE(image.isNull());
    const QByteArray path = qgetenv("OST_TREE_SHOT");
    if (!path.isEmpty()) {
        EXPECT_TRUE(image.save(QString::fromLocal8Bit(path)));
    }
}
