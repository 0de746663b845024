/*
 * Builds the checkable reference-book trees over a Firebird database seeded with a few rows and
 * compares node shapes, checked ids and the SQL conditions derived from the checks. The rows are
 * inserted once for the suite, while the tree widget, data module and settings path are renewed
 * for each test. A helper is constructed on the tree, fills it in GenerateList, and is then asked
 * for nodes, ids or SQL. The expected ids and captions are literals worked out from the seeded
 * rows, so a changed row means working them out again. A test that adds rows has to remove them,
 * because later tests see the same database.
 */
#include "refbooks/r7TreeViewHelpers.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitHost.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/kmFib.h"
#include "services/IniFiles.h"
#include "services/kmFiles.h"
#include "testkit/TempDatabase.h"
#include "refbooks/tests/RefDMTest.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace {

// Cities, organisation groups, organisations of every role, price lists, goods groups in two
// categories and on codes, goods, document reasons, assortment groups, contract types and users.
const char* const kBookTreesFixture[] = {
    // The bases of the fixture alone, without the starter books'.
    "delete from DOC_REASONS",
    "insert into CITIES (ID, NAME) values (1, 'Москва')",
    "insert into CITIES (ID, NAME) values (2, 'Сочи')",
    "insert into ORGS_GROUPS (ID, NAME) values (7, 'Опт')",
    "insert into ORGS_GROUPS (ID, NAME, ID_PARENT) values (8, 'Сети', 7)",
    "insert into ORGS (ID, CODE, NAME, IS_STORAGE, ID_CITIES, ID_ORGS_GROUPS) values (10, 'H', 'Головная', 1, 1, 7)",
    "insert into ORGS (ID, NAME, IS_STORAGE, ID_PARENT_ORG, ID_CITIES, ID_ORGS_GROUPS, ID_ORGS_GROUPS1) "
    "values (11, 'Аптека 1', 1, 10, 1, 8, 7)",
    "insert into ORGS (ID, NAME, IS_STORAGE, ID_PARENT_ORG) values (12, 'Аптека 2', 1, 10)",
    "insert into ORGS (ID, NAME, IS_STORAGE, IS_IN_ORGS, IS_OUT_ORGS, ID_CITIES, ID_ORGS_GROUPS) "
    "values (13, 'Склад', 1, 1, 1, 2, 7)",
    "insert into ORGS (ID, NAME, IS_IN_ORGS, ID_CITIES, ID_ORGS_GROUPS, TELEPHONE) values (20, 'Поставщик', 1, 2, 8, '111-22')",
    "insert into ORGS (ID, NAME, IS_OUT_ORGS, ID_PARENT_ORG, ID_CITIES) values (30, 'Покупатель', 1, 10, 1)",
    "insert into ORGS (ID, NAME, IS_IN_ORGS, ISDISABLED) values (40, 'Закрытый', 1, 1)",
    "insert into PRICES_HEADERS (ID, ID_ORGS, CODE, CAN_USE) values (100, 20, 'P20', 1)",
    "insert into PRICES_HEADERS (ID, ID_ORGS, CODE, CAN_USE) values (101, 40, 'P40', 1)",
    "insert into PRICES_HEADERS (ID, ID_ORGS, CODE, CAN_USE) values (102, 20, 'OLD', 0)",
    "insert into PRICES_HEADERS (ID, ID_ORGS, CODE, CAN_USE) values (103, 10, 'P10', 1)",
    "insert into PRICES_HEADERS_UPD (ID, UPDATE_ORG, UPDATE_INTERNAL) "
    "values (100, '2026-03-01 09:00', '2026-03-02 10:30')",
    "insert into PRICES_ROWS (ID, ID_PRICES_HEADERS) values (1, 100)",
    "insert into PRICES_ROWS (ID, ID_PRICES_HEADERS) values (2, 100)",
    "insert into PRICES_ROWS (ID, ID_PRICES_HEADERS) values (3, 100)",
    "insert into GOODS_GROUPS_CAT (ID, NAME) values (3, 'Лекарства')",
    "insert into GOODS_GROUPS_CAT (ID, NAME) values (4, 'Косметика')",
    "insert into GOODS_GROUPS (ID, NAME, ID_GOODS_GROUPS_CAT) values (50, 'Аптечные', 3)",
    "insert into GOODS_GROUPS (ID, NAME, ID_GOODS_GROUPS_CAT) values (51, 'Бинты', 3)",
    "insert into GOODS_GROUPS (ID, NAME, ID_GOODS_GROUPS_CAT) values (52, 'Кремы', 4)",
    "insert into GOODS_GROUPS (ID, CODE, NAME) values (60, 'A1', 'Антибиотики')",
    "insert into GOODS_GROUPS (ID, CODE, NAME) values (61, 'A12', 'Пенициллины')",
    "insert into GOODS_GROUPS (ID, NAME) values (62, 'Без кода')",
    // Goods 1 and 2 in group 50, 3 in 51 and 52, 4 in 52; codes A100, A120, B1 and none.
    "insert into GOODS (ID, CODE, NAME) values (1, 'A100', 'Аспирин')",
    "insert into GOODS (ID, CODE, NAME) values (2, 'A120', 'Пенициллин')",
    "insert into GOODS (ID, CODE, NAME) values (3, 'B1', 'Бинт')",
    "insert into GOODS (ID, NAME) values (4, 'Крем')",
    "insert into GOODS_GROUPS_REF (ID, ID_GOODS, ID_GOODS_GROUPS) values (1, 1, 50)",
    "insert into GOODS_GROUPS_REF (ID, ID_GOODS, ID_GOODS_GROUPS) values (2, 2, 50)",
    "insert into GOODS_GROUPS_REF (ID, ID_GOODS, ID_GOODS_GROUPS) values (3, 3, 51)",
    "insert into GOODS_GROUPS_REF (ID, ID_GOODS, ID_GOODS_GROUPS) values (4, 3, 52)",
    "insert into GOODS_GROUPS_REF (ID, ID_GOODS, ID_GOODS_GROUPS) values (5, 4, 52)",
    "insert into DOC_REASONS (ID, NAME, IS_IN, IS_OUT, INVOICE_TYPE) values (1, 'Поставка', 1, 0, 0)",
    "insert into DOC_REASONS (ID, NAME, IS_IN, IS_OUT, INVOICE_TYPE, IS_CASH_REASON) values (2, 'Продажа', 0, 1, 0, 1)",
    "insert into DOC_REASONS (ID, NAME, IS_IN, IS_OUT, INVOICE_TYPE) values (3, 'Переброс', 1, 1, 1)",
    "insert into DOC_REASONS (ID, NAME, IS_IN, IS_OUT, INVOICE_TYPE) values (4, 'Возврат поставщику', 0, 1, 2)",
    "insert into DOC_REASONS (ID, NAME, IS_IN, IS_OUT, INVOICE_TYPE) values (5, 'Возврат от покупателя', 1, 0, 2)",
    "insert into DOC_REASONS (ID, NAME, IS_IN, IS_OUT) values (6, 'Прочее', 0, 0)",
    "insert into ASSORT_GROUPS (ID, NAME) values (1, 'Базовый')",
    "insert into ASSORT_GROUPS (ID, NAME) values (2, 'Летний')",
    "insert into OUT_ORGS_CONTRACT_TYPES_GR (ID, NAME) values (1, 'Опт')",
    "insert into OUT_ORGS_CONTRACT_TYPES (ID, NAME, ID_OUT_ORGS_CONTRACT_TYPES_GR) values (1, 'Договор поставки', 1)",
    "insert into OUT_ORGS_CONTRACT_TYPES (ID, NAME) values (2, 'Разовый')",
    "insert into OUT_ORGS_CONTRACT_TYPES (ID, NAME, ISDISABLED) values (3, 'Старый', 1)",
    "insert into DB_USERS_GROUPS (ID, NAME) values (1, 'Админы')",
    "insert into DB_USERS (ID, NAME, ID_DB_USERS_GROUPS) values (1, 'Иванов', 1)",
    "insert into DB_USERS (ID, NAME) values (2, 'Петров')",
    "insert into DB_USERS (ID, NAME, ISDISABLED) values (3, 'Сидоров', 1)",
};

// The helpers under test are locals of the test bodies, so they are destroyed before TearDown
// removes the tree they were built on.
class BookTreesTest : public RefDMTest
{
protected:
    static void SetUpTestSuite()
    {
        DatabaseTest::SetUpTestSuite();
        // The statements run in array order, so a row stands above the rows that refer to it:
        // organisation 10 comes before 11, 12 and 30, which name it as parent. Keep that order
        // when adding rows. The literals hold Cyrillic text, hence the UTF-8 decoding.
        for (const char* sql : kBookTreesFixture)
            FibExecSQL(QString::fromUtf8(sql), {}, &db());
    }

    void SetUp() override
    {
        ConnectDM();
        tree = new TVirtualStringTree(&window);
        tree->setObjectName(QStringLiteral("TreeBooks"));
        tree->setHeaderLabels({QStringLiteral("Наименование")});
    }
    void TearDown() override
    {
        // The tree is a child of window, which lives until the fixture object itself is destroyed.
        // Deleting the tree here is fine for Qt, as a widget takes itself off its parent's list
        // when it dies, so window will not delete it a second time.
        delete tree;
        dm.reset();
    }

    // A tree of the helper's levels in the given order.
    void Generate(TTreeViewHelper* h, const QList<int>& order)
    {
        // The numbers in order are positions in h->Groups, outermost level first. For storages {0,
        // 3} nests cities inside parent organisations, and {2, 1} nests the group inside the
        // alternative group. The order has to be set before GenerateList, which builds the nodes
        // from it.
        h->SetGroupsOrder(order);
        h->SaveGroupsOrder();
        h->GenerateList();
    }

    QList<qint64> CheckedIDs(TTreeViewHelper* h) const
    {
        QList<qint64> ids = h->GetCheckedIDsArr();
        // The ids are sorted so that expectations can be written in ascending order, whatever
        // order the nodes have in the tree.
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // Goods ids that a condition admits, read in the transaction that holds its id sets.
    QList<qint64> Goods(const QString& condition, TFbTransaction& tr)
    {
        TFbQuery q(&tr);
        // The alias tx has to match the column names that the tests hand to GenCheckedSQL, "tx.id"
        // and "tx.code". The condition must not be empty, since "where" followed directly by
        // "order by" is not valid SQL.
        q.setSQL(QStringLiteral("select tx.id from goods tx where ") + condition + QStringLiteral(" order by tx.id"));
        q.execute();
        QList<qint64> ids;
        for (; !q.eof(); q.next())
            ids.append(q.value(0).toLongLong());
        return ids;
    }

    QTemporaryDir dir;
    // Declared after dir because its value is built from dir.path(). Members are destroyed in
    // reverse order, so this setting ends before the temporary folder is removed. The widget
    // members follow both and are gone earlier still.
    const TScopedSetting<QString> exe{SetAppExeFileName, dir.path() + QStringLiteral("/ostprice")};
    QWidget window;
    TVirtualStringTree* tree = nullptr;
};

// Flattens the tree into one line a node, parents before their children, with two spaces for each
// level and then name|id. A node on the third level therefore reads "    Головная|10". Placeholder
// nodes for a missing value show id 0 in the expected shapes.
QStringList BookTreeShape(TVirtualStringTree* tree)
{
    QStringList out;
    // A std::function rather than a plain auto lambda, because the body has to call itself by
    // name. It walks children only, so the invisible root passed in at depth 0 produces no line of
    // its own.
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* it, int depth) {
        for (int i = 0; i < it->childCount(); ++i) {
            TTreeNode* n = TVirtualStringTree::Node(it->child(i));
            out << QString(depth * 2, u' ') + n->Data.Name + u'|' + QString::number(n->Data.ID);
            walk(n, depth + 1);
        }
    };
    walk(tree->invisibleRootItem(), 0);
    return out;
}

} // namespace

// Twelve cases cover eleven helper classes, as storages run with two different orders. Each case
// checks the state right after construction first, and only then builds the tree and compares its
// shape.
TEST_F(BookTreesTest, TheElevenTreesOverTheFixture)
{
    struct Case
    {
        const char* name;
        // A factory instead of a ready helper, so that each one is constructed on the shared tree
        // only when its turn comes and the previous one is gone.
        std::function<TTreeViewHelper*(TVirtualStringTree*)> make;
        QStringList levels;
        // Positions within levels, passed on to Generate. An empty list belongs to the helpers
        // without levels and gives a flat tree.
        QList<int> order;
        QStringList shape;
    };
    // Ids of kind nodes are made of two digits. For suppliers 10 is a supplier, 1 a storage and 11
    // both; for document reasons 1 is incoming, 10 outgoing, 11 both and 0 neither. Rows can be
    // left out: price list 102 has CAN_USE 0, 101 belongs to the disabled organisation 40, and the
    // disabled contract type 3 and user 3 are missing too. Organisation 40 itself does stay among
    // the suppliers. A row without a value on a level goes under a placeholder, as organisation 12
    // does under "[Город не указан]".
    const QList<Case> cases = {
        {"storages", [](TVirtualStringTree* t) { return new TTreeViewHelperStorages(t); },
         {"Головное предприятие", "Группа", "Альт.группа", "Города"},
         {0, 3},
         {"[-]|0", "  Москва|1", "    Головная|10", "  Сочи|2", "    Склад|13", "Головная|10",
          "  [Город не указан]|0", "    Аптека 2|12", "  Москва|1", "    Аптека 1|11"}},
        {"storages by groups", [](TVirtualStringTree* t) { return new TTreeViewHelperStorages(t); },
         {"Головное предприятие", "Группа", "Альт.группа", "Города"},
         {2, 1},
         {"[Без группы]|0", "  [Без группы]|0", "    Аптека 2|12", "  Опт|7", "    Головная|10", "    Склад|13",
          "Опт|7", "  Сети|8", "    Аптека 1|11"}},
        {"parent organisations", [](TVirtualStringTree* t) { return new TTreeViewHelperParentOrgs(t); }, {}, {},
         {"Головная|10"}},
        {"goods groups", [](TVirtualStringTree* t) { return new TTreeViewHelperGoodsGroups(t); },
         {""},
         {0},
         {"[Группы на символьных кодах]|0", "  A12: Пенициллины|61", "  A1: Антибиотики|60", "  Без кода|62",
          "Косметика|4", "  Кремы|52", "Лекарства|3", "  Аптечные|50", "  Бинты|51"}},
        {"price lists", [](TVirtualStringTree* t) { return new TTreeViewHelperPricesHeaders(t); },
         {"Города"},
         {0},
         {"Москва|1", "  Головная|103", "Сочи|2", "  Поставщик|100"}},
        {"suppliers", [](TVirtualStringTree* t) { return new TTreeViewHelperSuppliers(t); },
         {"Тип контрагента в документах", "Города", "Группа", "Головное предприятие"},
         {0},
         {"Поставщики|10", "  Закрытый|40", "  Поставщик|20", "Склады|1", "  Аптека 1|11", "  Аптека 2|12",
          "  Головная|10", "Склады Поставщики|11", "  Склад|13"}},
        {"clients", [](TVirtualStringTree* t) { return new TTreeViewHelperClients(t); },
         {"Тип контрагента в документах", "Головное предприятие", "Группа", "Города"},
         {0, 1},
         {"Покупатели|10", "  Головная|10", "    Покупатель|30", "Склады|1", "  [-]|0", "    Головная|10",
          "  Головная|10", "    Аптека 1|11", "    Аптека 2|12", "Склады Покупатели|11", "  [-]|0", "    Склад|13"}},
        {"document reasons", [](TVirtualStringTree* t) { return new TTreeViewHelperDocReasons(t, true, true); },
         {"Приход/расход", "Перебросы/Возвраты"},
         {0, 1},
         {"[-]|0", "  Разное|0", "    Прочее|6", "Приходные|1", "  Разное|0", "    Поставка|1", "  Возврат|2",
          "    Возврат от покупателя|5", "Приходные Расходные|11", "  Внутр.перемещение/Переброс|1", "    Переброс|3",
          "Расходные|10", "  Разное|0", "    Продажа|2", "  Возврат|2", "    Возврат поставщику|4"}},
        {"assortment groups", [](TVirtualStringTree* t) { return new TTreeViewHelperAssortGroups(t); }, {}, {},
         {"Базовый|1", "Летний|2"}},
        {"contract types", [](TVirtualStringTree* t) { return new TTreeViewHelperOutOrgsContractTypes(t); },
         {"Группа"},
         {0},
         {"[Без типа]|0", "  Разовый|2", "Опт|1", "  Договор поставки|1"}},
        {"users", [](TVirtualStringTree* t) { return new TTreeViewHelperDBUsers(t); },
         {"Группа"},
         {0},
         {"[Без группы]|0", "  Петров|2", "Админы|1", "  Иванов|1"}},
        {"organisation groups", [](TVirtualStringTree* t) { return new TTreeViewHelperORGGroups(t); }, {}, {},
         {"Опт|7", "Сети|8"}},
    };
    for (const Case& c : cases) {
        // Adds the case name to the failure messages below. A failed ASSERT leaves the whole test,
        // so the cases after it do not run.
        SCOPED_TRACE(c.name);
        std::unique_ptr<TTreeViewHelper> h(c.make(tree));
        // Its own read transaction, the first level as the initial order, the standard display.
        ASSERT_NE(nullptr, h->FibTransaction);
        // The transaction is a child object of the helper, so its lifetime ends with the helper at
        // the end of this pass.
        EXPECT_EQ(h.get(), h->FibTransaction->parent());
        EXPECT_FALSE(h->FibTransaction->isWrite());
        EXPECT_FALSE(h->FibTransaction->isSnapshot());
        QStringList levels;
        for (const TGroupRec& g : h->Groups)
            levels << g.Name;
        EXPECT_EQ(c.levels, levels);
        // A new helper starts with its first level alone, {0}, or with an empty order if it has no
        // levels. This holds only while no order is saved for it, which is why the end of the loop
        // clears the saved one.
        EXPECT_EQ(c.levels.isEmpty() ? QList<int>{} : QList<int>{0}, h->GroupsOrder);
        EXPECT_TRUE(bool(tree->OnGetText));
        ASSERT_NE(nullptr, h->PopupMenu());
        Generate(h.get(), c.order);
        EXPECT_EQ(c.shape, BookTreeShape(tree));
        // Generate has saved the order. Without clearing it, the second storages case could start
        // from the {0, 3} of the first instead of the {0} expected above.
        h->ClearGroupsOrderIni();
    }
}

// Each block has a helper of its own on the same tree, and the braces destroy it before the next
// one is constructed.
TEST_F(BookTreesTest, NodeValuesAndSettingsOfTheTrees)
{
    {
        TTreeViewHelperPricesHeaders h(tree);
        EXPECT_TRUE(h.SaveFullCheckedList);
        EXPECT_EQ(Qt::Checked, h.DefaultCheckState);
        h.GenerateList();
        // The second argument false asks for a row, true for a group node, so equal ids on both
        // kinds do not clash. The reference points into the node and is good only until the tree
        // is generated again.
        const NodeDataRec& d = h.FindNode(100, false)->Data;
        EXPECT_EQ(20, d.ID1);
        EXPECT_EQ(QStringLiteral("P20"), d.CODE);
        EXPECT_EQ(QStringLiteral("P20"), d.StaticText);
        // Gathered from several tables: the three PRICES_ROWS of header 100 give the count, and
        // the text below is the telephone of its organisation 20.
        EXPECT_EQ(3, d.Count);
        EXPECT_EQ(QStringLiteral("111-22"), d.Txt);
        // DT comes from UPDATE_INTERNAL and DT1 from UPDATE_ORG. The fixture gives them different
        // days, so swapping the two would show.
        EXPECT_EQ(QDateTime(QDate(2026, 3, 2), QTime(10, 30)), d.DT);
        EXPECT_EQ(QDateTime(QDate(2026, 3, 1), QTime(9, 0)), d.DT1);
        // A new price list starts checked.
        EXPECT_EQ((QList<qint64>{100, 103}), CheckedIDs(&h));
    }
    {
        TTreeViewHelperGoodsGroups h(tree);
        EXPECT_TRUE(h.GetSQLAllways);
        // This helper has a single level with an empty name, so there is nothing for a user to
        // reorder.
        EXPECT_FALSE(h.AllowEditGroupsOrder);
    }
    {
        TTreeViewHelperORGGroups h(tree);
        h.GenerateList();
        // The shape of this tree is flat, with "Опт" and "Сети" side by side. The parent link
        // survives only in the node data.
        EXPECT_EQ(7, h.FindNode(8, false)->Data.id_parent);
    }
}

// A reason disappears as soon as one of its directions is switched off. Reason 3 is both incoming
// and outgoing, so it needs both flags, while reason 6 is neither and stays in all four cases.
TEST_F(BookTreesTest, DocumentReasonTreeLeavesOutIncomingOrOutgoing)
{
    struct Case
    {
        bool addIn, addOut;
        QList<qint64> ids;
    };
    const QList<Case> cases = {
        {true, true, {1, 2, 3, 4, 5, 6}},
        {false, true, {2, 4, 6}},
        {true, false, {1, 5, 6}},
        {false, false, {6}},
    };
    for (const Case& c : cases) {
        TTreeViewHelperDocReasons h(tree, c.addIn, c.addOut);
        h.GenerateList();
        QList<qint64> ids = h.GetIDsArr(nullptr, false, false);
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(c.ids, ids) << c.addIn << c.addOut;
    }
}

TEST_F(BookTreesTest, DocumentReasonMenuChecksReasonsByKind)
{
    TTreeViewHelperDocReasons h(tree, true, true);
    Generate(&h, {0, 1});
    QStringList captions;
    for (QAction* a : h.PopupMenu()->actions())
        captions << a->text();
    const QStringList kinds = {
        "Выделить все основания, являющиеся чеками ТЗ",       "Выделить все основания, НЕ являющиеся чеками ТЗ",
        "Выделить все основания-перебросы",                    "Выделить все основания, НЕ являющиеся перебросами",
        "Выделить все основания-возвраты",                     "Выделить все основания, НЕ являющеся возвратам",
    };
    // The loop below addresses the menu items by their distance from the end, so the six kinds
    // have to be the last actions. An ASSERT stops the test here if they are not, before a wrong
    // item is triggered.
    ASSERT_EQ(captions.size() - 6, captions.indexOf(kinds[0]));
    EXPECT_EQ(kinds, captions.mid(captions.size() - 6));

    struct Case
    {
        int item;
        QList<qint64> before, after;
    };
    // The items add to the checks already there and clear none. Item 2 picks transfers,
    // INVOICE_TYPE 1, so {6} becomes {3, 6}. Item 5 picks what is not a return, INVOICE_TYPE 2,
    // yet reason 4 stays because it was checked before. Item 0 finds only reason 2, the one row
    // with IS_CASH_REASON set.
    const QList<Case> cases = {
        {0, {}, {2}},
        {1, {}, {1, 3, 4, 5, 6}},
        {2, {6}, {3, 6}},
        // Null and other types count as not transfers, not returns.
        {3, {}, {1, 2, 4, 5, 6}},
        {4, {1}, {1, 4, 5}},
        {5, {4}, {1, 2, 3, 4, 6}},
    };
    for (const Case& c : cases) {
        // Starts each case from nothing, as the checks of the previous case would otherwise remain
        // in the result.
        h.SetCheckedAll(TmyCheckType::mctUncheck);
        for (qint64 id : c.before)
            h.SetChecked(id, Qt::Checked);
        h.PopupMenu()->actions().at(captions.size() - 6 + c.item)->trigger();
        EXPECT_EQ(c.after, CheckedIDs(&h)) << kinds[c.item].toStdString();
    }
    // The groups follow their rows: "Приходные" holds 1 checked and 5 not.
    EXPECT_EQ(Qt::PartiallyChecked, TVirtualStringTree::CheckState(h.FindNode(1, true)));
    // Relies on the state left by the last case, {1, 2, 3, 4, 6}: the outgoing group holds 2 and
    // 4, both checked. Adding or moving cases changes what these two lines see.
    EXPECT_EQ(Qt::Checked, TVirtualStringTree::CheckState(h.FindNode(10, true)));
}

TEST_F(BookTreesTest, GoodsGroupConditionsAdmitTheirGoods)
{
    TTreeViewHelperGoodsGroups h(tree);
    h.GenerateList();
    TIDArray none;
    EXPECT_EQ(QString(), h.GenCheckedSQL(QStringLiteral("tx.id"), QStringLiteral("tx.code"), &none));
    EXPECT_EQ(0, none.Count());
    // The arrays have no other way out than this argument, so null is refused here. GenCheckedSQL
    // does accept null for its own array argument, as a later test shows.
    EXPECT_THROW(h.GenCheckedArrays(nullptr), Exception);

    struct Case
    {
        QList<qint64> checked;
        // The number of categories with a checked group. All groups on codes count together as one
        // category, so {60, 62} gives 1 and {60, 52} gives 2.
        int cats;
        QString sql;
        QList<qint64> goods;
    };
    // Checks within one category widen the result, and separate categories narrow it. Goods 3 is
    // in 51 and 52, so it alone passes {51, 52}, while goods 4 is only in 52. Codes A100 and A120
    // both begin with A1, but only A120 begins with A12. Goods 1 and 2 have such codes but are not
    // in 52, so {60, 52} admits nothing. The line break after a code condition is part of the
    // compared text.
    const QList<Case> cases = {
        {{50}, 1, "tx.id in (select id_goods from goods_groups_ref where id_goods_groups in (50))", {1, 2}},
        // All groups of a category still give its part.
        {{50, 51}, 1, "tx.id in (select id_goods from goods_groups_ref where id_goods_groups in (50,51))", {1, 2, 3}},
        // Two categories, in the tree's order: a goods item must be in both.
        {{51, 52}, 2,
         "tx.id in (select id_goods from goods_groups_ref where id_goods_groups in (52)) and "
         "tx.id in (select id_goods from goods_groups_ref where id_goods_groups in (51))",
         {3}},
        // Code groups: the code begins with a checked code; a group without a code admits goods
        // without a code.
        {{61}, 1, "(tx.code starting with 'A12')\r\n", {2}},
        {{60, 62}, 1, "(tx.code starting with 'A1' or tx.code is null)\r\n", {1, 2, 4}},
        {{60, 52}, 2,
         "(tx.code starting with 'A1')\r\n and tx.id in (select id_goods from goods_groups_ref where "
         "id_goods_groups in (52))",
         {}},
    };
    for (const Case& c : cases) {
        h.SetCheckedAll(TmyCheckType::mctUncheck);
        for (qint64 id : c.checked)
            h.SetChecked(id, Qt::Checked);
        TTreeViewHelper::CheckGroupChecking(tree);
        EXPECT_EQ(c.cats, h.CheckedCatsCount());
        TIDArray arr;
        const QString sql = h.GenCheckedSQL(QStringLiteral("tx.id"), QStringLiteral("tx.code"), &arr);
        EXPECT_EQ(c.sql, sql);
        // One id set is collected for each category that has a check, so the array count equals
        // the category count.
        EXPECT_EQ(c.cats, arr.Count());
        TFbTransaction tr(&db());
        tr.start();
        EXPECT_EQ(c.goods, Goods(sql, tr)) << sql.toStdString();
        tr.rollback();
    }
    // The name of a set is GGCAT followed by the category id, so group 50 of category 3 gives
    // GGCAT3. The same name serves as TagValue when a set goes through temp_ids. The lambda runs
    // at once and returns the name as a copy, so the local array may go.
    EXPECT_EQ(QStringLiteral("GGCAT3"), [&] {
        h.SetCheckedAll(TmyCheckType::mctUncheck);
        h.SetChecked(50, Qt::Checked);
        TIDArray arr;
        h.GenCheckedArrays(&arr);
        return arr.GetItem(0).Name;
    }());
}

TEST_F(BookTreesTest, GoodsGroupsFoundByCategoryCodeAndId)
{
    TTreeViewHelperGoodsGroups h(tree);
    h.GenerateList();
    // Categories are looked up by their own id, apart from the group ids below them. An unknown
    // category gives null, not an exception.
    EXPECT_EQ(QStringLiteral("Лекарства"), h.FindCatNode(3)->Data.Name);
    EXPECT_EQ(nullptr, h.FindCatNode(9));
    struct Case
    {
        qint64 cat, id;
        QString code;
        qint64 found;
    };
    // The category limits the search: group 51 is in category 3, so it is not found under 4. With
    // a code, a group matches when its own code begins the given one. A1 begins A10, so 60 is
    // found although 61 was passed as the id, and no group code begins "B".
    const QList<Case> cases = {
        {3, 51, "", 51},   {4, 51, "", 0},    {9, 50, "", 0},
        // With a code the id does not count.
        {0, 61, "A10", 60}, {0, 60, "B", 0},
    };
    for (const Case& c : cases) {
        TTreeNode* n = h.FindNode(c.cat, c.id, c.code);
        EXPECT_EQ(c.found, n ? n->Data.ID : 0) << c.cat << ' ' << c.id << ' ' << c.code.toStdString();
    }
}

TEST_F(BookTreesTest, ManyCheckedGoodsGroupsTravelInTempIds)
{
    // Category 5 with 101 groups; goods 5 in its group 1050.
    FibExecSQL(QStringLiteral("execute block as declare i integer = 1000; begin "
                              "insert into GOODS_GROUPS_CAT (ID, NAME) values (5, 'Сезонные'); "
                              "while (i <= 1100) do begin "
                              "insert into GOODS_GROUPS (ID, NAME, ID_GOODS_GROUPS_CAT) values (:i, 'Г' || :i, 5); "
                              "i = i + 1; end "
                              "insert into GOODS (ID, CODE, NAME) values (5, 'Z5', 'Зонт'); "
                              "insert into GOODS_GROUPS_REF (ID, ID_GOODS, ID_GOODS_GROUPS) values (6, 5, 1050); end"),
               {}, &db());
    // A destructor does the removal so that it also happens when an ASSERT leaves the test early.
    // The object is declared before the helper and the transactions and therefore destroyed after
    // them, when they no longer hold these rows. Without it category 5 would appear in the goods
    // group tree of other tests. The deletes run from the referring rows up to the category.
    struct Cleanup
    {
        ~Cleanup()
        {
            FibExecSQL(QStringLiteral("execute block as begin delete from GOODS_GROUPS_REF where ID = 6; "
                                      "delete from GOODS where ID = 5; delete from GOODS_GROUPS where ID_GOODS_GROUPS_CAT = 5; "
                                      "delete from GOODS_GROUPS_CAT where ID = 5; end"),
                       {}, &db());
        }
    } cleanup;

    TTreeViewHelperGoodsGroups h(tree);
    h.GenerateList();
    // Given a node, SetCheckedAll works below that node only, so the other categories stay
    // unchecked and one set results.
    h.SetCheckedAll(h.FindCatNode(5), TmyCheckType::mctCheck);
    TIDArray arr;
    const QString sql = h.GenCheckedSQL(QStringLiteral("tx.id"), QStringLiteral("tx.code"), &arr);
    // With 101 ids the condition no longer lists them but joins temp_ids by tag. The sets of one
    // or two ids in the previous tests were written out in the text.
    EXPECT_EQ(QStringLiteral("tx.id in (select ggf.id_goods from goods_groups_ref ggf join temp_ids ti on "
                             "ggf.id_goods_groups = ti.id where ti.TagValue = 'GGCAT5')"),
              sql);
    ASSERT_EQ(1, arr.Count());
    EXPECT_EQ(QStringLiteral("GGCAT5"), arr.GetItem(0).Name);
    EXPECT_EQ(101, arr.GetItem(0).Arr.size());
    {
        TFbTransaction tr(&db());
        tr.start();
        // The condition alone admits nothing, as no ids are stored under its tag yet. Once Save
        // has written the set in the same transaction, goods 5 is found through group 1050. The
        // rollback then discards the stored ids.
        EXPECT_EQ(QList<qint64>{}, Goods(sql, tr));
        arr.Save(&tr);
        EXPECT_EQ(QList<qint64>{5}, Goods(sql, tr));
        tr.rollback();
    }
    // The last argument, true, writes the ids into the text however many there are. The condition
    // then works without Save, which the query in the new transaction below confirms.
    const QString inlined = TTreeViewHelperGoodsGroups::GenCheckedSQLFromArrays(QStringLiteral("tx.id"),
                                                                                QStringLiteral("tx.code"), arr, true);
    EXPECT_TRUE(inlined.startsWith(
        QStringLiteral("tx.id in (select id_goods from goods_groups_ref where id_goods_groups in (1000,1001,")));
    TFbTransaction tr(&db());
    tr.start();
    EXPECT_EQ(QList<qint64>{5}, Goods(inlined, tr));

    // The null node of a category admits the goods without a group of that category.
    h.UseNull = true;
    // UseNull has to be set before this call, because the null nodes are made while the tree is
    // built. The rebuilt tree no longer has the checks of category 5, so the condition expected
    // below has no part for it.
    h.GenerateList();
    TTreeNode* null3 = nullptr;
    for (int i = 0; i < h.FindCatNode(3)->childCount(); ++i)
        if (TVirtualStringTree::Node(h.FindCatNode(3)->child(i))->Data.Name == h.NullName)
            null3 = TVirtualStringTree::Node(h.FindCatNode(3)->child(i));
    ASSERT_NE(nullptr, null3);
    // Checked through the node, which was found by its caption, since SetChecked needs the id of a
    // row.
    tree->SetCheckState(null3, Qt::Checked);
    const QString without = QStringLiteral("tx.id not in (select ggr.id_goods from goods_groups_ref ggr join goods_groups gg "
                                           "on ggr.id_goods_groups = gg.id  where gg.id_goods_groups_cat=3)");
    EXPECT_EQ(without, h.GenCheckedSQL(QStringLiteral("tx.id"), QStringLiteral("tx.code"), nullptr));
    // Goods 4 is only in a group of category 4 and goods 5 only in one of category 5. Goods 1 to 3
    // each have a group in category 3 and drop out.
    EXPECT_EQ((QList<qint64>{4, 5}), Goods(without, tr));
    h.SetChecked(50, Qt::Checked);
    const QString either = h.GenCheckedSQL(QStringLiteral("tx.id"), QStringLiteral("tx.code"), nullptr);
    EXPECT_EQ(QStringLiteral("(tx.id in (select id_goods from goods_groups_ref where id_goods_groups in (50)) or ") +
                  without + u')',
              either);
    // The null node and group 50 are in one category, so their parts are joined with "or" in
    // brackets: 4 and 5 come from the first, 1 and 2 from the second. Goods 3 is in category 3
    // through group 51 only and matches neither.
    EXPECT_EQ((QList<qint64>{1, 2, 4, 5}), Goods(either, tr));
}

TEST_F(BookTreesTest, DocumentReasonTreeWithColoursAndChecks)
{
    // The helper shows colours in the second column, so the header gets both columns before the
    // helper is constructed.
    tree->setHeaderLabels({QStringLiteral("Наименование"), QStringLiteral("Цвет")});
    TTreeViewHelperDocReasons h(tree, true, true);
    Generate(&h, {0, 1});
    TTreeNode* sale = h.FindNode(2, false);
    sale->Data.Color = 0x00CCFF;     // a Delphi colour: blue, green, red from the high byte down
    sale->Data.FontColor = 0x800000;
    h.FindNode(4, false)->Data.Color = 0xCCFFCC;
    // Checks the returns, 4 and 5. Together with 2, checked next, this covers the whole outgoing
    // group, so its node is expected to be fully checked below.
    h.SelectReturnReasons(true);
    h.SetChecked(2, Qt::Checked);
    TTreeViewHelper::CheckGroupChecking(tree);
    EXPECT_EQ(QStringLiteral("не указан"), h.FindNode(1, false)->data(1, Qt::DisplayRole).toString());
    // The colour was put into the node data after the tree had been built, and the cell shows it
    // without another GenerateList. Reason 1 was given no colour and shows the placeholder text.
    EXPECT_EQ(TColorToQColor(0x00CCFF), sale->data(1, Qt::BackgroundRole).value<QColor>());
    EXPECT_EQ(Qt::Checked, TVirtualStringTree::CheckState(h.FindNode(10, true)));

    window.resize(460, 420);
    tree->resize(460, 420);
    tree->setColumnWidth(0, 300);
    window.show();
    const QByteArray path = qgetenv("OST_TREE_SHOT");
    // The picture is written only if the variable is set, so an ordinary run leaves no file
    // behind. A value of trees.png gives trees-docreasons.png.
    if (!path.isEmpty()) {
        EXPECT_TRUE(window.grab().toImage().save(
            QString::fromLocal8Bit(path).replace(QStringLiteral(".png"), QStringLiteral("-docreasons.png"))));
    }
}
