/*
 * Checks the helper that keeps the marked rows of a grid by key, first with 50000 records and an
 * ID key, then through the popup menu with record numbers as keys. Marks are set by key, by the
 * select-all modes or by a menu action, and read back as a count, as strings or as integers. Bulk
 * changes walk the dataset, so the tests also watch that its current record stays put and that it
 * is not reset for each record.
 */
#include "core/Exception.h"
#include "grid/tests/GridTestKit.h"
#include "gui/SelectionRowsHelperUnit.h"
#include "services/NoticeHook.h"

#include <QElapsedTimer>
#include <QMenu>

TEST_F(GridTest, SelectionOfThousandsOfRowsByKey)
{
    const int rows = 50000;
    auto ds = MakeDataSet(rows);
    TkmDBGrid* grid = MakeGrid(ds.get());
    auto* helper = new TSelectionRowsHelper(grid, QStringLiteral("ID"), true);
    EXPECT_EQ(helper, GetSelectionRowsHelper(grid));
    // A record away from both ends shows whether marking everything returns to where the user
    // stood.
    ds->SetRecNo(777);
    int repaints = 0;
    QObject::connect(ds.get(), &TDataSet::dataSetReset, [&] { ++repaints; });
    helper->SetSelectionAll(TSelectionType::stAll);
    EXPECT_EQ(rows, helper->SelectionCount());
    EXPECT_EQ(777, ds->RecNo());
    EXPECT_LE(repaints, 1);

    // The grid asks for every painted row: a sorted list answers in logarithmic time.
    QElapsedTimer t;
    t.start();
    int marked = 0;
    for (int i = 1; i <= rows; ++i)
        marked += helper->GetIsSelected(QString::number(i)) ? 1 : 0;
    EXPECT_EQ(rows, marked);
    EXPECT_LT(t.elapsed(), 2000);

    // Removing the same key twice must lower the count once, from 50000 to 49999.
    helper->SetIsSelected(QStringLiteral("5"), false);
    helper->SetIsSelected(QStringLiteral("5"), false);
    EXPECT_EQ(rows - 1, helper->SelectionCount());
    // Invert twice gives the marks back.
    helper->SetSelectionAll(TSelectionType::stInvert);
    // Only "5" was unmarked, so inverting 49999 marks out of 50000 leaves that one key.
    EXPECT_EQ(1, helper->SelectionCount());
    EXPECT_EQ(QStringList{QStringLiteral("5")}, helper->GetSelectionIDArray());
    helper->SetSelectionAll(TSelectionType::stInvert);
    EXPECT_EQ(rows - 1, helper->SelectionCount());
    EXPECT_FALSE(helper->GetIsSelected(QStringLiteral("5")));
    EXPECT_EQ(777, ds->RecNo());
    helper->SetSelectionAll(TSelectionType::stNone);
    EXPECT_FALSE(helper->HasSelected());

    // The current row by an empty key; the same key twice is kept once.
    helper->SetIsSelected(QString(), true);
    helper->SetIsSelected(QStringLiteral("777"), true);
    EXPECT_EQ(1, helper->SelectionCount());
    EXPECT_TRUE(helper->GetIsSelected(QString()));
    helper->SetIsSelected(QStringLiteral("abc"), true);
    // A key that is no number stays in the selection and comes out as 0 in the integer array,
    // after 777.
    EXPECT_EQ((QVector<qint64>{777, 0}), helper->GetSelectionIDInt64Arr());
}

TEST_F(GridTest, SelectionMenuAndTableChecks)
{
    auto ds = MakeDataSet(5);
    TkmDBGrid* grid = MakeGrid(ds.get(), false);
    // The grid starts without a menu, so the items checked below can't come from one that the test
    // kit supplied.
    grid->SetPopupMenu(nullptr);
    auto* helper = new TSelectionRowsHelper(grid, QString(), true);
    grid->Loaded();
    QMenu* menu = grid->PopupMenu();
    ASSERT_NE(nullptr, menu);
    QStringList texts;
    for (QAction* a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    // The selection items stand together, before the companions' items.
    ASSERT_GE(texts.size(), 5);
    EXPECT_EQ((QStringList{QStringLiteral("-"), QStringLiteral("Выделить позицию"), QStringLiteral("Выделить все"),
                           QStringLiteral("Снять пометки с выделенных"), QStringLiteral("Инвертировать выделенные")}),
              texts.mid(0, 5));
    // A second call, or a second helper, adds nothing.
    const int count = int(menu->actions().size());
    helper->GenPopupMenu();
    new TSelectionRowsHelper(grid, QString(), true);
    EXPECT_EQ(count, menu->actions().size());

    // Record numbers as keys.
    ds->SetRecNo(3);
    // Action 0 is the separator, so action 1 marks the current record. The helper has no key field
    // here, and record 3 gives the key "3".
    menu->actions().at(1)->trigger();
    EXPECT_EQ(QStringList{QStringLiteral("3")}, helper->GetSelectionIDArray());

    QStringList notices;
    const NoticeFunc old = SetNoticeFunc([&](const QString& m, const QString&, int, int) { notices << m; });
    // The two states are tried in this order because each has its own notice: first a dataset that
    // is closed, then a grid with no dataset. In both the answer is false and nothing is raised.
    ds->Close();
    EXPECT_FALSE(helper->GetIsSelected(QStringLiteral("3")));
    grid->SetDataSet(nullptr);
    EXPECT_FALSE(helper->GetIsSelected(QStringLiteral("3")));
    EXPECT_EQ((QStringList{QStringLiteral("Таблица не открыта"), QStringLiteral("Таблица не указана")}), notices);
    // The hook refers to the local list, so it has to be replaced before that list goes out of
    // scope.
    SetNoticeFunc(old);
    EXPECT_THROW(TSelectionRowsHelper(Form, QString(), false), Exception);
}
