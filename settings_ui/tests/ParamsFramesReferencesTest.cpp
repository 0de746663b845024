// The goods and organisations pages: defaults with the database variables unset, where each value
// lands, the storage kept as an organisation's id or null, the refresh interval in whole seconds,
// and the barcodes the database gives new organisations.
#include "datamodule/DBMainUnitPrices.h"
#include "gui/kmComboEdit.h"
#include "settings_ui/ParamsFramesReferences.h"
#include "settings_ui/tests/ParamsPageFixture.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

// Fixture for the goods and organisations pages, whose values are split between the shared ini and
// columns of DB_VARS. The tests open a page, change a control or the store beneath it, call Save,
// and then look at the result with SQL, through dm or on a newly opened page. SetUp returns the
// database part to a known state, since saved variables and inserted organisations would otherwise
// carry over into the next test. The barcode test also depends on the database itself, which fills
// in the value during an insert.
class ParamsFramesReferencesTest : public ParamsPageTest
{
protected:
    void SetUp() override
    {
        ParamsPageTest::SetUp();
        // The variables of these pages unset.
        exec(QStringLiteral("update DB_VARS set GOODS_PRICES_ONLY_STORAGE = null, GOODS_PRICES_CARDS_PRIORITY = null, "
                            "GOODS_REGISTRIES_AUTO = null, ORGS_AUTO_CREATE_BARCODE = null"));
        // Both bounds are included. The tests insert 9101 and 9201 to 9204; a new test should take
        // its ids from this range, or its rows will survive and collide on the next run.
        exec(QStringLiteral("delete from ORGS where ID between 9100 and 9299"));
    }

    // A new organisation of the id given; its barcode as the database leaves it.
    static QVariant newOrg(qint64 ID, const QString& Name, const QVariant& Barcode = QVariant())
    {
        exec(QStringLiteral("insert into ORGS (ID, NAME, BARCODE) values (:ID, :NAME, :BARCODE)"), {ID, Name, Barcode});
        // Read back from the row instead of returning the argument, because the insert may have
        // changed it.
        return value(QStringLiteral("select BARCODE from ORGS where ID = :ID"), {ID});
    }
};

TEST_F(ParamsFramesReferencesTest, GoodsPageTable)
{
    auto page = open<TParamsFrameReferencesGoods>();
    // The interval is 5 because the page counts in seconds, while the ini keeps milliseconds: 5000
    // there is 5 here.
    expectDefaults(*page, {{"NeedUniqueArticle", false},
                           {"NeedUniqueNN", true},
                           {"GoodsPricesCardsPriority", 0},
                           {"GoodsPricesOnlyStorage", QString()},
                           {"GoodsRegistriesAuto", false},
                           {"AutoRefreshGoodsInterval", 5},
                           {"RefGoodsTableEngine", 0}});
    EXPECT_TRUE(page->EditOnlyStorage->Edit()->text().isEmpty());
    // The bound control is the group box around the radio buttons, not a single button. The
    // assertion after the cast stops the test before a null pointer is used.
    auto* priority = qobject_cast<QGroupBox*>(page->Binding(QStringLiteral("GoodsPricesCardsPriority"))->Control);
    ASSERT_NE(priority, nullptr);
    EXPECT_EQ(priority->findChildren<QRadioButton*>().first()->text(), QStringLiteral("По первому приходу (FIFO)"));
    auto* engine = qobject_cast<QGroupBox*>(page->Binding(QStringLiteral("RefGoodsTableEngine"))->Control);
    ASSERT_NE(engine, nullptr);
    // Its long captions wrap in labels beside the buttons.
    ASSERT_EQ(engine->findChildren<QRadioButton*>().size(), 2);
    EXPECT_EQ(engine->findChildren<QLabel*>().first()->text(), QStringLiteral("Таблица на диске (TDBF)"));
    // The caption is not the button's own text, so the buddy link is what ties the two together;
    // the first label must belong to the first button.
    EXPECT_EQ(engine->findChildren<QLabel*>().first()->buddy(), engine->findChildren<QRadioButton*>().first());
    // Values kept in DB_VARS have no section, and their key is the column name.
    expectPlaces(*page, {{"NeedUniqueArticle", TParamStore::Shared, "common", "uniquearticle"},
                         {"NeedUniqueNN", TParamStore::Shared, "common", "uniquenn"},
                         {"GoodsPricesOnlyStorage", TParamStore::DBVar, "", "GOODS_PRICES_ONLY_STORAGE"},
                         {"GoodsPricesCardsPriority", TParamStore::DBVar, "", "GOODS_PRICES_CARDS_PRIORITY"},
                         {"AutoRefreshGoodsInterval", TParamStore::Shared, "common", "AutoRefreshGoodsInterval"},
                         {"GoodsRegistriesAuto", TParamStore::DBVar, "", "GOODS_REGISTRIES_AUTO"},
                         {"RefGoodsTableEngine", TParamStore::Shared, "common", "RefGoodsTableEngine"}});
    // Saved in this order, each variable by its own statement.
    QStringList order;
    for (const TParamBinding& b : page->Bindings())
        order << b.Property;
    // The comparison is by position, so adding or moving a binding on the page needs the same
    // change in this list.
    EXPECT_EQ(order, QStringList({"NeedUniqueArticle", "NeedUniqueNN", "GoodsPricesOnlyStorage", "GoodsPricesCardsPriority",
                                  "AutoRefreshGoodsInterval", "GoodsRegistriesAuto", "RefGoodsTableEngine"}));
    page->resize(640, 560);
    page->show();
    // Lets the pending show and layout events run before the picture is taken.
    QCoreApplication::processEvents();
    saveShot(page.get(), "TParamsFrameReferencesGoods.png");
    // The page still holds the defaults, so it is dropped before the round trip, which gets only
    // the class and works on pages of its own.
    page.reset();
    checkRoundTrip(&TParamsFrameReferencesGoods::staticMetaObject);
    // Read through the Prices object rather than by SQL, which also checks that the accessor sees
    // the saved variable. The priority has moved from its default 0 to 1.
    EXPECT_EQ(dm->Prices().GoodsPricesCardsPriority(), 1);
    EXPECT_TRUE(dm->Prices().GoodsRegistriesAuto());
    // The round trip leaves the interval one step above its default, 6 seconds, which is stored as
    // 6 * 1000.
    EXPECT_EQ(TMyDBIniFile(nullptr, *dm->Ini()).GetAutoRefreshGoodsInterval(), 6000u);
}

TEST_F(ParamsFramesReferencesTest, TheStorageIsAnOrganisationOrNull)
{
    const qint64 storage = 9101;
    // The organisation has to exist before its id is set below, because the edit then shows the
    // name belonging to that id.
    newOrg(storage, QStringLiteral("Склад на Лесной"));
    auto page = open<TParamsFrameReferencesGoods>();
    // As the chooser sets it.
    page->EditOnlyStorage->Element()->SetIDInt(storage);
    EXPECT_EQ(page->EditOnlyStorage->Edit()->text(), QStringLiteral("Склад на Лесной"));
    page->Save();
    EXPECT_EQ(value(QStringLiteral("select GOODS_PRICES_ONLY_STORAGE from DB_VARS")).toLongLong(), storage);
    // The new page is opened before the assignment destroys the old one, and it takes the storage
    // from the database.
    page = open<TParamsFrameReferencesGoods>();
    EXPECT_EQ(page->EditOnlyStorage->Element()->ID(), QString::number(storage));
    EXPECT_EQ(page->EditOnlyStorage->Edit()->text(), QStringLiteral("Склад на Лесной"));

    // Typing into the edit lets the organisation go; saving then stores null, not 0.
    QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    // sendEvent delivers the key at once and does not take ownership, so the event can live on the
    // stack and the result can be checked on the next line.
    QCoreApplication::sendEvent(page->EditOnlyStorage->Edit(), &backspace);
    // Deleting a single character of the name is enough to drop the whole id.
    EXPECT_TRUE(page->EditOnlyStorage->IDEdit()->text().isEmpty());
    page->Save();
    // Tested with isNull because toLongLong would turn null into 0 and hide the difference.
    EXPECT_TRUE(value(QStringLiteral("select GOODS_PRICES_ONLY_STORAGE from DB_VARS")).isNull());
    EXPECT_TRUE(open<TParamsFrameReferencesGoods>()->EditOnlyStorage->Edit()->text().isEmpty());
}

TEST_F(ParamsFramesReferencesTest, TheIntervalIsShownInWholeSecondsFromTwoToTen)
{
    // Stored and Saved are milliseconds, Shown is seconds. 7500 is cut to 7, not rounded to 8; 500
    // is raised to the minimum 2 and 60000 lowered to the maximum 10.
    const struct
    {
        quint32 Stored;
        int Shown;
        quint32 Saved;
    } cases[] = {{7500, 7, 7000}, {5000, 5, 5000}, {500, 2, 2000}, {60000, 10, 10000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Stored);
        // Written straight to the ini, since the page itself would not produce values such as 500
        // or 60000.
        TMyDBIniFile(nullptr, *dm->Ini()).SetAutoRefreshGoodsInterval(c.Stored);
        auto page = open<TParamsFrameReferencesGoods>();
        EXPECT_EQ(ControlValue(page->Binding(QStringLiteral("AutoRefreshGoodsInterval"))->Control), c.Shown);
        // Nothing was edited, yet saving rewrites the stored value to what was shown: 7500 becomes
        // 7000.
        page->Save();
        EXPECT_EQ(TMyDBIniFile(nullptr, *dm->Ini()).GetAutoRefreshGoodsInterval(), c.Saved);
    }
}

TEST_F(ParamsFramesReferencesTest, OrganisationsPageTable)
{
    auto page = open<TParamsFrameReferencesOrgs>();
    // The org_scripts binding appears only in the table of places below; its default is not
    // checked here.
    expectDefaults(*page, {{"ORGS_AUTO_CREATE_BARCODE", false}, {"OrgsAnketaScript", QString()}});
    expectPlaces(*page, {{"org_scripts", TParamStore::Other, "org_scripts", ""},
                         {"ORGS_AUTO_CREATE_BARCODE", TParamStore::DBVar, "", "ORGS_AUTO_CREATE_BARCODE"},
                         {"OrgsAnketaScript", TParamStore::Shared, "orgs", "orgs_anketa_varname"}});
    page.reset();
    checkRoundTrip(&TParamsFrameReferencesOrgs::staticMetaObject);
}

TEST_F(ParamsFramesReferencesTest, NewOrganisationsGetTheirIdAsBarcodeWhileAsked)
{
    // A barcode of blanks counts as missing and is replaced, a real one is kept, and with the
    // setting off a missing one stays null.
    const struct
    {
        bool Auto;
        QVariant Barcode;
        bool IdAsBarcode;
    } cases[] = {{true, QVariant(), true}, {true, QStringLiteral(" "), true}, {true, QStringLiteral("2000000000017"), false},
                 {false, QVariant(), false}};
    qint64 id = 9200;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Auto) + " " + c.Barcode.toString().toStdString());
        auto page = open<TParamsFrameReferencesOrgs>();
        SetControlValue(page->Binding(QStringLiteral("ORGS_AUTO_CREATE_BARCODE"))->Control, c.Auto);
        // Must come before the insert, because the database decides on the barcode when the row is
        // added.
        page->Save();
        EXPECT_EQ(value(QStringLiteral("select ORGS_AUTO_CREATE_BARCODE from DB_VARS")).toInt(), c.Auto ? 1 : 0);
        // The id is raised first, so the cases use 9201 to 9204 and the first one expects the
        // barcode "9201".
        const QVariant barcode = newOrg(++id, QStringLiteral("Покупатель"), c.Barcode);
        const QVariant expected = c.IdAsBarcode ? QVariant(QString::number(id)) : c.Barcode;
        // Null is compared separately because a null and an empty barcode both convert to equal
        // empty strings.
        EXPECT_EQ(barcode.isNull(), expected.isNull());
        EXPECT_EQ(barcode.toString(), expected.toString());
    }
}
