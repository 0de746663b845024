/*
 * Drives the goods book's form on a small seeded database: filters, pictures, group assignment,
 * attributes, balances, cell colours, the glossary window and loading in portions. Most tests open
 * the form through the fixture, act through its public controls and methods, then compare the rows
 * in Table() or the database with values worked out from the seed. Many actions apply to the
 * active row, so a test first calls Locate. The last test adds enough goods to make the form load
 * the rest in the background while balances are refreshed.
 */
#include "refbooks/r7RefGoodsUnit.h"

#include "core/kmVariants.h"
#include "grid/kmDBGrid.h"
#include "platform/dataset/DataSet.h"
#include "refbooks/tests/RefDMTest.h"
#include "testkit/PumpUntil.h"

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTemporaryDir>
#include <QScrollBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include "gui/kmFormRegistry.h"
#include "refbooks/GetNNKartUnit.h"
#include "refbooks/RefBooksRegistration.h"
#include "refbooks/r7ProdGlossaryUnit.h"
#include "refbooks/r7RefGoodsUnitImages.h"
#include "shell/IniUnit.h"

class GoodsFormTest : public RefDMTest
{
protected:
    void SetUp() override
    {
        RegisterRefBooks();
        ConnectDM({"GOODS_IMAGES", "GOODS_GROUPS_REF", "GOODS_GROUPS", "GOODS_GROUPS_CAT", "GOODS_ATTRIBUTES",
                   "GOODS_REGISTRIES", "GOODS", "PRODUCERS", "ORGS"});
        // Storage 2 exists but gets no balance rows below, whereas storage 1 has one for each
        // seeded goods item.
        exec("insert into orgs(id, name, is_storage) values (1, 'Аптека на Ленина', 1)");
        exec("insert into orgs(id, name, is_storage) values (2, 'Склад', 1)");
        exec("insert into producers(id, name) values (1, 'Фармстандарт')");
        exec("insert into goods_groups_cat(id, name) values (1, 'Вид')");
        exec("insert into goods_groups_cat(id, name) values (2, 'Поставка')");
        // Groups 11 and 21 belong to categories and take goods by link; group 31 has only a code
        // and takes goods by renumbering them.
        exec("insert into goods_groups(id, name, id_goods_groups_cat) values (11, 'Витамины', 1)");
        exec("insert into goods_groups(id, name, id_goods_groups_cat) values (21, 'Прямая', 2)");
        exec("insert into goods_groups(id, name, code) values (31, 'Аптека', '07')");
        const char* names[] = {"Аскорбиновая кислота", "Бинт стерильный", "Валидол", "Глицин"};
        for (int i = 1; i <= 4; ++i) {
            // Only goods 3 is marked isliveneed, which the colour test depends on.
            exec("insert into goods(id, code, name, id_producers, isliveneed, info) values (?, ?, ?, 1, ?, ?)",
                 {i, QStringLiteral("000%1").arg(i), QString::fromUtf8(names[i - 1]), i == 3 ? 1 : 0,
                  QStringLiteral("Аннотация %1").arg(i)});
            // A null id_storage marks the row for all storages together. The balance_isnot0 flag
            // is worked out here by hand, so it has to be kept in step with the balance: the
            // filters test both.
            exec("insert into goods_registries(id_goods, id_storage, balance, balance_dnmr, balance_isnot0, "
                 "price_current) values (?, null, ?, 1, ?, ?)",
                 {i, 10 - 4 * i, 10 - 4 * i != 0 ? 1 : 0, 10 * i});
            exec("insert into goods_registries(id_goods, id_storage, balance, balance_dnmr, balance_isnot0, "
                 "price_current) values (?, 1, ?, 1, ?, ?)",
                 {i, i % 2, i % 2, 10 * i});
        }
        exec("insert into goods_groups_ref(id_goods, id_goods_groups) values (1, 11)");
        exec("insert into goods_groups_ref(id_goods, id_goods_groups) values (2, 21)");
    }
    // Returns a form without a parent, so the caller owns it; the tests put it into a unique_ptr
    // at once.
    static tR7RefGoodsForm* opened()
    {
        auto* form = CreateRefForm<tR7RefGoodsForm>(nullptr);
        form->resize(1100, 500);
        form->Open();
        return form;
    }
    // Reads the ids by walking the dataset, which leaves it at the end: a test that needs a
    // particular row afterwards must locate it again. Sorting makes the result independent of the
    // order in the grid.
    static QList<qint64> listed(tR7RefGoodsForm* form)
    {
        QList<qint64> ids;
        TDataSet* t = form->Table();
        for (t->First(); !t->Eof(); t->Next())
            ids << t->FieldByName(QStringLiteral("ID"))->AsLargeInt();
        std::sort(ids.begin(), ids.end());
        return ids;
    }
};

TEST_F(GoodsFormTest, TheBalanceFilterReadsTheStorageRowOnlyWithAStorage)
{
    std::unique_ptr<tR7RefGoodsForm> form(opened());
    // A case holds the item of the balance list, the state of the storage button, the storage id,
    // and the expected condition and rows. The alias gr stands for the all-storages row and gr1
    // for the chosen storage's row, which is used only when the button is down and a storage is
    // set. With item 1, for example, storage 1 gives goods 1 and 3, while the totals give 1 and 2.
    struct Case
    {
        int item;
        bool filtOst;
        qint64 storage;
        QString condition;
        QList<qint64> rows;
    };
    // All storages: 6, 2, -2, -6; storage 1: 1, 0, 1, 0.
    const QList<Case> cases = {
        {0, true, 1, "", {1, 2, 3, 4}},
        {1, false, 1, "gr.balance_isnot0=1 and gr.balance>0", {1, 2}},
        {1, true, 0, "gr.balance_isnot0=1 and gr.balance>0", {1, 2}},  // no storage: the button is ignored
        {1, true, 1, "gr1.balance_isnot0=1 and gr1.balance>0", {1, 3}},
        {2, false, 0, " gr.balance_isnot0=1 and gr.balance<0", {3, 4}},
        {3, true, 1, "gr1.balance_isnot0=0", {2, 4}},
        {3, false, 2, "gr.balance_isnot0=0", {}},
    };
    for (const Case& c : cases) {
        form->EditFiltOstat->setCurrentIndex(c.item);
        form->BtnFiltOst->setChecked(c.filtOst);
        form->SetStorageID(c.storage);
        // The condition is compared as exact text, including the leading space of item 2, and
        // before Open, since it depends on the controls alone.
        EXPECT_EQ(c.condition, form->BalanceFilter()) << c.item << c.filtOst << c.storage;
        // The changed controls reach the rows through this reopening.
        form->Open();
        EXPECT_EQ(c.rows, listed(form.get())) << c.item << c.filtOst << c.storage;
    }
    // F4 toggles between the first two items only.
    form->EditFiltOstat->setCurrentIndex(3);
    // From item 3 the first press goes to 0, and only the second reaches 1.
    form->ActionChangeFilterBalancesExecute();
    EXPECT_EQ(0, form->EditFiltOstat->currentIndex());
    form->ActionChangeFilterBalancesExecute();
    EXPECT_EQ(1, form->EditFiltOstat->currentIndex());
}

TEST_F(GoodsFormTest, TheFilterStringCarriesFiveLines)
{
    std::unique_ptr<tR7RefGoodsForm> form(opened());
    // One column per group category, titled by it.
    EXPECT_EQ(QStringLiteral("Группы|Вид"), form->Table()->FieldByName(QStringLiteral("GOODS_GROUPS_1"))->DisplayLabel());
    EXPECT_EQ(QStringLiteral("Группы|Поставка"),
              form->Table()->FieldByName(QStringLiteral("GOODS_GROUPS_2"))->DisplayLabel());
    // The lines are, in order, the search text, the balance item, the storage id, the group ids
    // and an extra SQL condition. Reading the string back must give the same text, so both
    // directions have to keep this order.
    form->SetFilterString(QStringLiteral("вал\r\n2\r\n1\r\n11,21\r\n(g.id in (1))"));
    EXPECT_EQ(2, form->EditFiltOstat->currentIndex());
    EXPECT_EQ(1, form->StorageID());
    EXPECT_EQ(QStringLiteral("11,21"), form->GroupIDs);
    EXPECT_EQ(QStringLiteral("вал\r\n2\r\n1\r\n11,21\r\n(g.id in (1))"), form->GetFilterString());
    EXPECT_EQ(QStringLiteral("Справочник товаров(Склад: Аптека на Ленина)"), form->windowTitle());
    // A short string with a line that is not a number: the balance item falls back to 0, the
    // absent storage line also gives 0, and the storage name leaves the title.
    form->SetFilterString(QStringLiteral("\r\nx"));
    EXPECT_EQ(0, form->EditFiltOstat->currentIndex());
    EXPECT_EQ(0, form->StorageID());
    EXPECT_EQ(QStringLiteral("Справочник товаров"), form->windowTitle());
}

TEST_F(GoodsFormTest, PicturesStackUnderOneAnother)
{
    QTemporaryDir dir;
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    const QString png = dir.filePath(QStringLiteral("a.png"));
    ASSERT_TRUE(picture.save(png));
    const qint64 first = AddGoodsImage(*dm, 1, png);
    const qint64 second = AddGoodsImage(*dm, 1, png);

    std::unique_ptr<tR7RefGoodsForm> form(opened());
    // Gives the picture side a real width and shows the form before the geometry checks; the event
    // pump lets the layout settle.
    form->SplitterRight1->setSizes({800, 200});
    form->show();
    PumpEvents(50);
    ASSERT_TRUE(form->Table()->Locate(QStringLiteral("ID"), 1));
    // Called directly, so the test does not depend on when the form would load the pictures by
    // itself.
    form->LoadImages();
    QList<TGoodsImagePanel*> panels = form->ImagePanels();
    ASSERT_EQ(2, panels.size());
    EXPECT_EQ(second, panels[0]->ID);  // the newest first
    EXPECT_EQ(first, panels[1]->ID);
    EXPECT_TRUE(panels[0]->HasPicture());
    // Each panel starts 2 pixels below the bottom of the one above, and panels are square although
    // the picture is 40 by 30.
    EXPECT_EQ(panels[0]->geometry().top() + panels[0]->height() + 2, panels[1]->geometry().top());
    EXPECT_EQ(panels[0]->width(), panels[0]->height());

    // The action works on the panel named here, so the test sets it as a popup menu would. The
    // older picture is chosen, and it must move from second place to first.
    form->PopupImagePanel = panels[1];
    form->ActionSetImageMainExecute();
    // The panels are asked for again because the action changes their order; the list taken
    // earlier is not reused.
    EXPECT_EQ(first, form->ImagePanels()[0]->ID);

    DeleteGoodsImage(*dm, first);
    DeleteGoodsImage(*dm, second);
    form->LoadImages();
    // With no pictures left one panel still remains, to carry the text.
    ASSERT_EQ(1, form->ImagePanels().size());
    EXPECT_EQ(QStringLiteral("Нет фото"), form->ImagePanels()[0]->Text());
}

TEST_F(GoodsFormTest, ToGroupForBothKindsOfGroup)
{
    std::unique_ptr<tR7RefGoodsForm> form(opened());
    ASSERT_TRUE(form->Table()->Locate(QStringLiteral("ID"), 3));
    // Group 11 adds a link; group 31 then replaces the code with 07 and a ten-digit number,
    // 070000000001, as no other goods has a code under 07. The link made first must survive the
    // second call.
    form->AssignGroup(11);
    form->AssignGroup(31);
    EXPECT_EQ(1, AsInteger(value("select count(*) from goods_groups_ref where id_goods = 3 and id_goods_groups = 11")));
    EXPECT_EQ(QStringLiteral("070000000001"), AsString(value("select code from goods where id = 3")));
    EXPECT_NE(QStringLiteral("31"), AsString(value("select code from goods where id = 3")));
}

TEST_F(GoodsFormTest, AnAttributeTypedIntoTheGridLandsInItsStorageRow)
{
    // A null storage addresses the row for the goods as a whole. The field name is accepted in
    // either case, so the second call overwrites 5 with 7 instead of adding a row.
    SaveGoodsAttribute(*dm, 4, VarNull(), QStringLiteral("MIN_QUANTITY"), 5);
    SaveGoodsAttribute(*dm, 4, VarNull(), QStringLiteral("min_quantity"), 7);  // the same row again
    SaveGoodsAttribute(*dm, 4, 1, QStringLiteral("BOX"), QStringLiteral("Б-12"));
    // Storage 1 already has its row from BOX, so writing a null price there adds none: two rows in
    // all, one per storage key.
    SaveGoodsAttribute(*dm, 4, 1, QStringLiteral("MIN_PRICE"), VarNull());
    EXPECT_EQ(2, AsInteger(value("select count(*) from goods_attributes where id_goods = 4")));
    EXPECT_EQ(7, AsInteger(value("select min_quantity from goods_attributes where id_goods = 4 and id_storage is null")));
    EXPECT_EQ(QStringLiteral("Б-12"), AsString(value("select box from goods_attributes where id_goods = 4 and id_storage = 1")));
    // NAME is not an attribute field, so the call must be refused with a message instead of
    // writing to the goods.
    EXPECT_EQ(QStringLiteral("Поле NAME не редактируется"),
              message([&] { SaveGoodsAttribute(*dm, 4, VarNull(), QStringLiteral("NAME"), 1); }));
}

// With OST_SHOTS_DIR: the list with a storage chosen, the group columns and a picture.
TEST_F(GoodsFormTest, Screenshot)
{
    const QString shots = qEnvironmentVariable("OST_SHOTS_DIR");
    // Skipped unless a folder is given, so an ordinary run writes no picture file.
    if (shots.isEmpty())
        GTEST_SKIP() << "OST_SHOTS_DIR not set";
    QTemporaryDir dir;
    QImage picture(120, 90, QImage::Format_RGB32);
    picture.fill(QColor(250, 250, 240));
    for (int y = 20; y < 70; ++y)
        for (int x = 35; x < 85; ++x)
            picture.setPixel(x, y, qRgb(40, 110, 200));
    const QString png = dir.filePath(QStringLiteral("box.png"));
    ASSERT_TRUE(picture.save(png));
    AddGoodsImage(*dm, 1, png);
    std::unique_ptr<tR7RefGoodsForm> form(CreateRefForm<tR7RefGoodsForm>(nullptr));
    form->resize(1700, 480);
    // Set before the first Open, so the list is read with the storage's columns from the start.
    form->SetStorageID(1);
    form->Open();
    form->SplitterRight1->setSizes({1480, 220});
    form->show();
    PumpEvents(100);
    ASSERT_TRUE(form->Table()->Locate(QStringLiteral("ID"), 1));
    form->LoadImages();
    // The balances, prices and group columns stand at the right end of the list.
    form->Grid->horizontalScrollBar()->setValue(form->Grid->horizontalScrollBar()->maximum());
    PumpEvents(100);
    form->grab().save(QDir(shots).filePath(QStringLiteral("gwin31-goods-window.png")));
}

TEST_F(GoodsFormTest, TheBalancesOfTheRowsInSightAreReadAgain)
{
    std::unique_ptr<tR7RefGoodsForm> form(opened());
    form->show();
    PumpEvents(50);
    // The active row is one that the update leaves alone, so the refresh must reach other rows and
    // come back to this one.
    ASSERT_TRUE(form->Table()->Locate(QStringLiteral("ID"), 2));
    // Written past the form, so the dataset still holds the old balances, 6 and -6, until the
    // refresh.
    exec("update goods_registries set balance = 25 where id_goods in (1, 4) and id_storage is null");
    form->RefreshBalancesGoods();
    EXPECT_EQ(2, form->CurrentGoodsID());  // the active row stays
    for (const qint64 id : {1, 4}) {
        ASSERT_TRUE(form->Table()->Locate(QStringLiteral("ID"), id));
        EXPECT_EQ(QStringLiteral("25"), form->Table()->FieldByName(QStringLiteral("BALANCE_STRING"))->AsString());
    }
    // The rows are read again in place: none may be added or lost.
    EXPECT_EQ(4, form->Table()->RecordCount());
}

TEST_F(GoodsFormTest, VitalDrugsShowTheirCodesInTheirColours)
{
    // The colours are stored before the form is created, so it cannot have picked up earlier ones.
    AppIniFile().SetColorIsliveNeed(0x008000);
    AppIniFile().SetColorIsliveNeedbg(0xE0FFE0);
    std::unique_ptr<tR7RefGoodsForm> form(opened());
    struct Case
    {
        qint64 row;
        const char* field;
        TColor background;
    };
    // Only the code cell of a vital item is coloured: the name of goods 3 and the code of goods 2
    // must stay plain.
    const QList<Case> cases = {{3, "CODE", 0xE0FFE0}, {3, "NAME", clNone}, {2, "CODE", clNone}};
    for (const Case& c : cases) {
        ASSERT_TRUE(form->Table()->Locate(QStringLiteral("ID"), c.row));
        TGridFont font;
        // Starts as clNone, so a cell the handler leaves alone can be told from a coloured one.
        TColor background = clNone;
        // The grid's handler is called directly, which checks the colour without painting
        // anything.
        form->Grid->OnGetCellParams(form->Grid, form->Table()->FieldByName(QString::fromLatin1(c.field)), font,
                                    background, false);
        EXPECT_EQ(c.background, background) << c.row << c.field;
    }
}

// "Глоссарий" opens the single glossary window on the current goods.
TEST_F(GoodsFormTest, GlossaryOpensOnTheCurrentGoods)
{
    std::unique_ptr<tR7RefGoodsForm> form(opened());
    ASSERT_TRUE(form->BtnGlossary->isVisible());
    ASSERT_TRUE(form->Table()->Locate(QStringLiteral("ID"), 3));
    form->BtnGlossary->trigger();
    ASSERT_TRUE(GlossaryForm());
    EXPECT_EQ(gtGoods, GlossaryForm()->GlossaryType());
    EXPECT_EQ(QStringLiteral("3"), GlossaryForm()->ID());
    // The open window follows the next press.
    ASSERT_TRUE(form->Table()->Locate(QStringLiteral("ID"), 1));
    form->BtnGlossary->trigger();
    EXPECT_EQ(QStringLiteral("1"), GlossaryForm()->ID());
    // The glossary window is not owned by the unique_ptr above, so the test deletes it itself.
    delete GlossaryForm();
}

// A book larger than its first screen shows that screen at once, the rest coming in the background
// (held until the event loop runs) with their count in the status line; a refresh of the rows in
// sight meanwhile reads them again, and every goods item is listed once in the end.
TEST_F(GoodsFormTest, TheFirstScreenAtOnceTheRestInTheBackground)
{
    constexpr int Goods = 2500;
    // Numbering starts at 5, after the four seeded goods, so the ids run from 1 to 2500 without a
    // gap and the final list can be compared with a plain count.
    exec(QStringLiteral("execute block as declare i integer = 5; begin while (i <= %1) do begin "
                        "insert into goods(id, code, name) values (:i, lpad(:i, 6, '0'), 'Товар ' || lpad(:i, 6, '0')); "
                        "insert into goods_registries(id_goods, id_storage, balance, balance_dnmr, balance_isnot0) "
                        "values (:i, null, 1, 1, 1); i = i + 1; end end")
             .arg(Goods));
    std::unique_ptr<tR7RefGoodsForm> form(CreateRefForm<tR7RefGoodsForm>(nullptr));
    form->resize(1100, 500);
    form->show();
    form->Open();
    TDataSet* t = form->Table();
    // The number of rows depends on the window, so only its bounds are checked: more than 20,
    // fewer than all 2500.
    const int first = t->RecordCount();
    EXPECT_GT(first, 20);
    EXPECT_LT(first, Goods);
    EXPECT_TRUE(form->LoadingRest());
    EXPECT_TRUE(t->CanFetchMore());
    // The grid and the status line must show the rows fetched so far, not the expected total.
    EXPECT_EQ(first, form->Grid->model()->rowCount());
    EXPECT_EQ(QLocale().toString(first), form->LabFetched->text());

    const qint64 current = form->CurrentGoodsID();
    qint64 inSight = 0;
    {
        // The scope reads another row for the length of this block only; the active row, noted
        // just above, must be the same after the refresh.
        const TDataSet::TRowScope row(t, 1);
        inSight = t->FieldByName(QStringLiteral("ID"))->AsLargeInt();
    }
    exec("update goods_registries set balance = 25 where id_goods = ? and id_storage is null", {inSight});
    // Runs before any event pumping, while the rest of the list is still waiting, which is the
    // overlap this test is about.
    form->RefreshBalancesGoods();
    EXPECT_EQ(current, form->CurrentGoodsID());
    // Pumping the event loop is what lets the background loading go on; without it LoadingRest
    // would stay true.
    ASSERT_TRUE(PumpUntil([&] { return !form->LoadingRest(); }));
    QList<qint64> all;
    for (qint64 id = 1; id <= Goods; ++id)
        all << id;
    // Comparing whole sorted lists catches both a lost row and one listed twice, for example a
    // refreshed row that the background loading brings in again.
    EXPECT_EQ(all, listed(form.get()));
    EXPECT_TRUE(form->LabFetched->text().endsWith(QStringLiteral(" с."))) << form->LabFetched->text().toStdString();
    // Looked up again because listed has moved the dataset to its end. The refreshed balance must
    // still stand after the remaining rows have arrived.
    ASSERT_TRUE(t->Locate(QStringLiteral("ID"), inSight));
    EXPECT_EQ(QStringLiteral("25"), t->FieldByName(QStringLiteral("BALANCE_STRING"))->AsString());
}
