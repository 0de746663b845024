/*
 * Drives the search form over a check list and a tree, and a form with two colour boxes, by
 * calling the click handlers directly. A search makes the match the current row or item and
 * reports it through the notice hook, so the tests read the outcome both from the widget and from
 * the recorded notices. Questions raised on the way go to the modal answerer, which has to be
 * installed before the click that may ask.
 */
#include "grid/GetGridColorsUnit.h"
#include "grid/SearchInListUnit.h"
#include "grid/tests/GridTestKit.h"
#include "gui/kmConfirmUnit.h"
#include "services/NoticeHook.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

namespace {
struct Notices
{
    Notices()
    {
        // The lambda captures this, so the object must stay in place while the hook is set; the
        // destructor puts the former hook back. The last argument is stored before the text, so 2
        // with "Аналоги" becomes "2|Аналоги".
        old = SetNoticeFunc([this](const QString& m, const QString&, int, int k) { items << QString::number(k) + u'|' + m; });
    }
    ~Notices() { SetNoticeFunc(old); }
    QStringList items;
    NoticeFunc old;
};
} // namespace

TEST_F(GridTest, SearchInCheckListFindsTheNextMatch)
{
    QListWidget list;
    list.addItems({QStringLiteral("Вода"), QStringLiteral("Бинты"), QStringLiteral("Аналоги"), QStringLiteral("Банан")});
    int clicks = 0;
    QObject::connect(&list, &QListWidget::itemClicked, [&] { ++clicks; });
    TSearchInListForm* form = ShowSearchInList(&list);
    EXPECT_EQ(QStringLiteral("Поиск"), form->ButtonSearch->text());
    // Rows 0 and 1 lack these letters. Row 2, "Аналоги", matches only when case is ignored, and
    // row 3, "Банан", is the second match.
    form->EditSearch->setText(QStringLiteral("ан"));
    Notices notices;
    form->ButtonSearchClick();
    EXPECT_EQ(2, list.currentRow());
    EXPECT_EQ(QStringLiteral("2|Аналоги"), notices.items.value(0));
    EXPECT_EQ(1, clicks);
    // Again: the next match after it, not the same one.
    form->ButtonSearchClick();
    EXPECT_EQ(3, list.currentRow());
    // After a match on the last item the walk starts again at item 0.
    int asked = 0;
    // The first question gets mrOk and a later one mrCancel, so a search that keeps asking still
    // ends.
    SetModalAnswerer([&](QDialog*) { return ++asked == 1 ? mrOk : mrCancel; });
    form->ButtonSearchClick();
    EXPECT_EQ(0, asked);
    EXPECT_EQ(2, list.currentRow());
    // No match at all: asked until declined; the button reads "Поиск" again.
    asked = 0;
    form->EditSearch->setText(QStringLiteral("нет"));
    form->ButtonSearchClick();
    // Two questions: mrOk after the first failed walk starts another, and mrCancel after the
    // second stops it. The current row stays at the last match.
    EXPECT_EQ(2, asked);
    EXPECT_EQ(2, list.currentRow());
    EXPECT_EQ(QStringLiteral("Поиск"), form->ButtonSearch->text());
    SetModalAnswerer(nullptr);
    delete form;
}

TEST_F(GridTest, SearchInTreeLooksAtEveryColumnAndStaticText)
{
    QTreeWidget tree;
    tree.setColumnCount(1);
    auto* root = new QTreeWidgetItem(&tree, {QStringLiteral("Группы")});
    new QTreeWidgetItem(root, {QStringLiteral("Лекарства")});
    auto* second = new QTreeWidgetItem(root, {QStringLiteral("Прочее")});
    // The searched word stands only under this role, not in the item's own text, so looking at
    // plain text alone would miss it.
    second->setData(0, StaticTextRole, QStringLiteral("(12 позиций)"));
    TSearchInListForm* form = ShowSearchInList(&tree);
    form->EditSearch->setText(QStringLiteral("позиц"));
    Notices notices;
    form->ButtonSearchClick();
    EXPECT_EQ(second, tree.currentItem());
    EXPECT_EQ(QStringLiteral("2|Прочее\n(12 позиций)"), notices.items.value(0));
    delete form;

    // Empty and unknown lists: a notice, and the button is ready again.
    QTreeWidget empty;
    TSearchInListForm* f2 = ShowSearchInList(&empty);
    f2->ButtonSearchClick();
    // The hook from the tree search is still in place, hence last() and not an index.
    EXPECT_EQ(QStringLiteral("1|Указанный список пуст"), notices.items.last());
    EXPECT_EQ(QStringLiteral("Поиск"), f2->ButtonSearch->text());
    delete f2;
    QWidget other;
    TSearchInListForm* f3 = ShowSearchInList(&other);
    f3->ButtonSearchClick();
    EXPECT_EQ(QStringLiteral("1|Указанный список имеет неизвестный тип"), notices.items.last());
    delete f3;
}

TEST_F(GridTest, GridColoursClearOneColourOnly)
{
    TGetGridColorsForm form;
    form.ColorFont->SetSelected(clRed);
    form.ColorBack->SetSelected(0x123456);
    form.BitBtn1Click();
    EXPECT_EQ(clNone, form.ColorFont->Selected());
    EXPECT_EQ(0x123456, form.ColorBack->Selected());
    form.BitBtn2Click();
    EXPECT_EQ(clNone, form.ColorBack->Selected());
}
