/*
 * Tests how a goods item is read, edited, checked and saved by its element, together with the
 * group links and storage attributes that go with it. Many tests run through Save, which loads or
 * clears the element, fills an editor form, lets the test type, takes the values back and inserts
 * or updates; the result is then read by SQL. The dialog tests instead run InsertDialog and
 * UpdateDialog with prepared answers, to reach the questions and refusals around a save. One test
 * compares the list's own SQL with the database routines row by row, and another checks the
 * numbering of the glossary kinds.
 */
#include "refbooks/r7RefElementGoodsUnit.h"
#include "core/kmStringUtilsWords.h"

#include "core/Variants.h"
#include "core/kmVariants.h"
#include "gui/kmShowHintUnit.h"
#include "gui/tests/NoticeTestSupport.h"
#include "refbooks/TreeViewUtils.h"
#include "refbooks/r7EditGoodsUnit.h"
#include "refbooks/r7GlossaryUtils.h"
#include "refbooks/r7RefElementCountriesUnit.h"
#include "refbooks/r7RefElementOrgsUnit.h"
#include "refbooks/r7RefElementProducersUnit.h"
#include "refbooks/r7RefElementSertifUnit.h"
#include "refbooks/r7TreeViewHelpers.h"
#include "refbooks/tests/RefDMTest.h"
#include "gui/kmConfirmUnit.h"
#include "testkit/ModalAnswers.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <functional>
#include <gtest/gtest.h>

// Keeps one element for the whole test, so parameters such as ID_STORAGE and the values last read
// carry over from one Save to the next.
class GoodsElementTest : public RefDMTest
{
protected:
    void SetUp() override
    {
        ConnectDM({"GOODS_GROUPS_REF", "GOODS_ATTRIBUTES", "GOODS_REGISTRIES", "GOODS", "GOODS_GROUPS",
                   "GOODS_GROUPS_CAT", "PRODUCERS", "COUNTRIES"});
        // Organisation 700 is made anew as a storage, while 701 must stay absent: a test uses it
        // as an id that names nobody.
        exec(QStringLiteral("delete from orgs where id in (700, 701)"));
        exec(QStringLiteral("insert into orgs (id, name, is_storage) values (700, 'Склад 1', 1)"));
        // The starting point for each test: codes must be unique, articles may repeat.
        SetShared(true, false);
        element = CreateRefElement<Tr7RefElementGoods>(&owner);
    }
    void TearDown() override
    {
        CloseHints();
        RefDMTest::TearDown();
    }

    // Sets both switches on each call, so a test that changes one has to pass the other as well.
    // The new state applies to the saves that follow, with the same element.
    void SetShared(bool UniqueNN, bool UniqueArticle)
    {
        TMyDBIniFile ini(nullptr, *dm->Ini());
        ini.SetNeedUniqueNN(UniqueNN);
        ini.SetNeedUniqueArticle(UniqueArticle);
    }

    using TFill = std::function<void(TEditGoodsForm&)>;
    // Opens the editor on the goods item (0: a new one), lets Fill type, and saves as "Принять" does.
    qint64 Save(qint64 ID, const TFill& Fill)
    {
        // Runs the steps without the dialog: no modal answer is needed, and refusals arrive as
        // errors that message can catch.
        if (ID != 0)
            element->SetIDInt(ID);
        else {
            // The element still holds the goods of the previous Save. Without clearing both its ID
            // and its values, they could flow into the new item.
            element->SetID(QString());
            element->ClearValues();
        }
        TEditGoodsForm form;
        element->OnGetValues(&form, ID == 0);
        // Typed before Fill, so tests about other fields need not care about the name and tests
        // about the name can replace it.
        if (ID == 0)
            form.EditName->setText(QStringLiteral("Товар"));
        Fill(form);
        // Must come after Fill and before the write, as Insert and Update work with the element's
        // values and not with the form.
        element->OnSetValues(&form, ID == 0);
        if (ID == 0)
            element->Insert();
        else
            element->Update();
        // For a new item this is the ID it received from Insert, otherwise the one passed in.
        return element->IDInt();
    }
    // Inserts by SQL, past the element, so the element's uniqueness checks do not run and clashing
    // rows can be prepared freely.
    qint64 goods(const QString& Code, const QString& Article = QString())
    {
        return ::AsInt64(dm->ExecSQL(QStringLiteral("insert into goods (name, code, article) values ('Есть', :c, :a) returning id"),
                                     QVariantList{AsVarNull_String(Code), AsVarNull_String(Article)}));
    }
    // Values as texts: "NULL", a text, or a number.
    static QStringList texts(const QVariantList& Values)
    {
        // Texts stay as they are and numbers pass through AsFloat, so a stored 10.50 reads "10.5"
        // and an integer 0 reads "0" whatever the column's type.
        QStringList out;
        for (const QVariant& v : Values)
            out << (VarIsNull(v) || !v.isValid() ? QStringLiteral("NULL")
                    : v.typeId() == QMetaType::QString ? v.toString()
                                                       : QString::number(::AsFloat(v)));
        return out;
    }
    // Sorted by group, so tests can list the expected groups in ascending order whatever order the
    // links were made in.
    QStringList links(qint64 Goods)
    {
        QStringList out;
        for (const QVariant& v : dm->QueryValuesRows(
                 QStringLiteral("select id_goods_groups from goods_groups_ref where id_goods = :g order by 1"), {Goods}))
            out << ::AsString(v);
        return out;
    }
    // A null Storage picks the row for all storages. That needs "is not distinct from", because
    // "=" never matches a null. The result is empty when there is no such row, and its values come
    // in the order of the select, which the expected lists follow.
    QVariantList attributes(qint64 Goods, const QVariant& Storage)
    {
        return dm->QueryValues(
            QStringLiteral("select box, min_quantity, min_price, max_price, isrequired, min_lot, min_lot_start "
                           "from goods_attributes where id_goods = :g and id_storage is not distinct from :s"),
            {Goods, Storage});
    }
    // Counts the row for all storages together with the rows of single storages.
    int attributeRows(qint64 Goods)
    {
        return ::AsInteger(value(QStringLiteral("select count(*) from goods_attributes where id_goods = ?"), {Goods}));
    }

    Tr7RefElementGoods* element = nullptr;
};

TEST_F(GoodsElementTest, UniqueCodesStepFromAutoAndFromTheGroupPrefix)
{
    exec(QStringLiteral("insert into goods_groups (id, name, code) values (50, 'Антибиотики', 'A1')"));
    struct Case
    {
        const char* what;
        QStringList existing;
        QString typed;
        QString saved;
    };
    // An empty code stands for AUTO. A free code is kept as it is; a taken one gets a ten-digit
    // number, raised past those in use: with A1 and A10000000001 present, a typed A1 becomes
    // A10000000002.
    const QList<Case> cases = {
        {"empty code, AUTO free", {}, "", "AUTO"},
        {"empty code, AUTO taken", {"AUTO"}, "", "AUTO0000000001"},
        {"empty code, two taken", {"AUTO", "AUTO0000000001"}, "", "AUTO0000000002"},
        {"group code taken", {"A1"}, "A1", "A10000000001"},
        {"group code and the next taken", {"A1", "A10000000001"}, "A1", "A10000000002"},
        {"free code kept", {"A1"}, "B7", "B7"},
    };
    for (const Case& c : cases) {
        // Clears what the last case saved, so the taken codes are exactly the listed ones.
        exec(QStringLiteral("delete from goods"));
        for (const QString& code : c.existing)
            goods(code);
        const qint64 id = Save(0, [&](TEditGoodsForm& f) { f.EditCODE->setText(c.typed); });
        EXPECT_EQ(c.saved, ::AsString(value(QStringLiteral("select code from goods where id = ?"), {id}))) << c.what;
    }

    // The goods item's own code does not count as taken.
    exec(QStringLiteral("delete from goods"));
    const qint64 own = goods(QStringLiteral("A1"));
    // If the item's own row counted as a clash, this save without changes would turn A1 into
    // A10000000001.
    Save(own, [](TEditGoodsForm&) {});
    EXPECT_EQ(QStringLiteral("A1"), ::AsString(value(QStringLiteral("select code from goods where id = ?"), {own})));

    // With the setting off the typed code is kept, an empty one stored as NULL.
    SetShared(false, false);
    // A1 is already held by the goods above, so this makes a real duplicate that the switched-off
    // setting has to let through.
    const qint64 twin = Save(0, [](TEditGoodsForm& f) { f.EditCODE->setText(QStringLiteral("A1")); });
    EXPECT_EQ(QStringLiteral("A1"), ::AsString(value(QStringLiteral("select code from goods where id = ?"), {twin})));
    const qint64 none = Save(0, [](TEditGoodsForm&) {});
    EXPECT_TRUE(VarIsNull(value(QStringLiteral("select code from goods where id = ?"), {none})));
}

TEST_F(GoodsElementTest, UniqueArticleRefusesAnotherGoodsArticleOnlyWhenAsked)
{
    const qint64 other = goods(QStringLiteral("X1"), QStringLiteral("ART1"));
    const qint64 mine = goods(QStringLiteral("X2"), QStringLiteral("ART2"));
    SetShared(true, true);
    // Catches the text of the error raised by the save. It names the goods being saved, not the
    // one that already has the article.
    const QString refused = message([&] {
        Save(mine, [](TEditGoodsForm& f) { f.EditArticle->setText(QStringLiteral("ART1")); });
    });
    EXPECT_EQ(QStringLiteral("Согласно настройкам программы артикул должен быть уникальным\rКод :%1, Артикул: ART1")
                  .arg(mine),
              refused);
    // The refusal comes before anything is written.
    EXPECT_EQ(QStringLiteral("ART2"), ::AsString(value(QStringLiteral("select article from goods where id = ?"), {mine})));
    // A new goods item is checked against every goods; its own article is no clash.
    EXPECT_NE(QStringLiteral("(no error)"), message([&] {
        Save(0, [](TEditGoodsForm& f) { f.EditArticle->setText(QStringLiteral("ART1")); });
    }));
    // Saved unchanged with the check still on: ART2 is found in its own row and must not count.
    EXPECT_EQ(QStringLiteral("(no error)"), message([&] { Save(mine, [](TEditGoodsForm&) {}); }));

    SetShared(true, false);
    Save(mine, [](TEditGoodsForm& f) { f.EditArticle->setText(QStringLiteral("ART1")); });
    // With the setting off the same edit goes through, leaving two goods with ART1.
    EXPECT_EQ(2, ::AsInteger(value(QStringLiteral("select count(*) from goods where article = 'ART1'"))));
    Q_UNUSED(other)
}

TEST_F(GoodsElementTest, NumbersAreStoredAsTheEditorMeansThem)
{
    struct Case
    {
        QString maxDiscount;
        // A null and a 0 are different answers here, so the missing value needs a mark of its own.
        QVariant stored;  // invalid: NULL
        QString shownAgain;
    };
    // A discount is stored as a negative number whichever sign is typed: 5 and -5 both give -5, so
    // the shown -5 can be saved again without flipping. 0 stays 0, and an empty field stays empty.
    const QList<Case> cases = {{"", QVariant(), ""}, {"0", 0, "0"}, {"5", -5, "-5"}, {"-5", -5, "-5"}};
    for (const Case& c : cases) {
        const qint64 id = Save(0, [&](TEditGoodsForm& f) { f.EditMaxDiscount->setText(c.maxDiscount); });
        const QVariant stored = value(QStringLiteral("select maxdiscount from goods where id = ?"), {id});
        if (c.stored.isValid())
            EXPECT_EQ(c.stored.toInt(), ::AsInteger(stored)) << c.maxDiscount.toStdString();
        else
            EXPECT_TRUE(VarIsNull(stored)) << "empty";
        // Read back into a second form, to prove the value comes from the row and not from the
        // widget that was typed in.
        element->SetIDInt(id);
        TEditGoodsForm again;
        element->OnGetValues(&again, false);
        EXPECT_EQ(c.shownAgain, again.EditMaxDiscount->text());
    }

    // Capacity and packing below 1 become 1; empty VAT and mark-up 0; zero alcohol values NULL.
    const qint64 id = Save(0, [](TEditGoodsForm& f) {
        // Values at or below the editor's lower limits, to see what the save makes of them.
        f.EditEm->setValue(0);
        f.EditDivNum->setValue(0);
        f.EditNDS->setCurrentText(QString());
        f.EditMaxProcent->setCurrentText(QString());
        // The item's index is what box_type stores, so index 2 is expected as 2.
        f.EditNNBox_Type->setCurrentIndex(2);
    });
    EXPECT_EQ((QStringList{"1", "1", "0", "0", "2"}),
              texts(dm->QueryValues(QStringLiteral("select place_cap, dnmr, nds, maxpercent, box_type from goods where id = ?"), {id})));
    // coalesce gives null only when the three columns are null together, so one query covers them.
    EXPECT_TRUE(VarIsNull(value(QStringLiteral("select coalesce(litres, alcohol, excise) from goods where id = ?"), {id})));

    // The form bar stores a character position of the name; beyond the name's end 0 (no form part).
    const qint64 withForm = Save(0, [](TEditGoodsForm& f) {
        f.EditName->setText(QStringLiteral("Аспирин таб."));
        // Character 9 is the "т" of "таб.", right after "Аспирин " with its 8 characters.
        f.SetFormPos(9);
    });
    EXPECT_EQ(9, ::AsInteger(value(QStringLiteral("select formpos from goods where id = ?"), {withForm})));
    element->SetIDInt(withForm);
    TEditGoodsForm shown;
    element->OnGetValues(&shown, false);
    EXPECT_EQ(9, shown.FormPos());
    const qint64 beyond = Save(0, [](TEditGoodsForm& f) {
        f.EditName->setText(QStringLiteral("Аспирин"));
        // Without the raised maximum the bar would clamp 5000 and might not get past the end of
        // the seven-letter name.
        f.EditFormPos->setMaximum(10000);
        f.EditFormPos->setValue(5000);
    });
    EXPECT_EQ(0, ::AsInteger(value(QStringLiteral("select formpos from goods where id = ?"), {beyond})));
}

TEST_F(GoodsElementTest, GroupLinksFollowTheCheckedTree)
{
    exec(QStringLiteral("insert into goods_groups_cat (id, name) values (1, 'Формы')"));
    exec(QStringLiteral("insert into goods_groups_cat (id, name) values (2, 'Сезон')"));
    exec(QStringLiteral("insert into goods_groups (id, name, id_goods_groups_cat) values (11, 'Таблетки', 1)"));
    exec(QStringLiteral("insert into goods_groups (id, name, id_goods_groups_cat) values (12, 'Мази', 1)"));
    exec(QStringLiteral("insert into goods_groups (id, name, id_goods_groups_cat) values (21, 'Зима', 2)"));
    // This group has a code and no category, so it belongs to the code groups.
    exec(QStringLiteral("insert into goods_groups (id, name, code) values (30, 'Кодовая', 'K')"));
    // Builds a Fill that leaves exactly the given groups checked. Everything is unchecked first,
    // because the editor opens with the stored links already checked and SetChecked alone would
    // add to them.
    const auto check = [](QList<qint64> Groups) {
        // Groups is copied into the inner lambda, which runs after check has returned.
        return [Groups](TEditGoodsForm& f) {
            f.GoodsGroupsHelper->SetCheckedAll(TmyCheckType::mctUncheck);
            for (qint64 g : Groups)
                f.GoodsGroupsHelper->SetChecked(g, Qt::Checked);
        };
    };
    const qint64 id = Save(0, check({11, 21}));
    EXPECT_EQ((QStringList{"11", "21"}), links(id));
    // The IDs of the link rows themselves, not of the groups. If the later save deleted the links
    // and made them again, the groups would be equal but these IDs would not.
    const QVariant refs = value(QStringLiteral("select list(id) from goods_groups_ref where id_goods = ?"), {id});

    // The editor shows the links; saving them again inserts nothing.
    element->SetIDInt(id);
    TEditGoodsForm shown;
    element->OnGetValues(&shown, false);
    // The order of the checked IDs is not promised, so they are sorted before comparing.
    QStringList shownIDs = shown.CheckedGroupIDs().split(u',');
    shownIDs.sort();
    EXPECT_EQ((QStringList{"11", "21"}), shownIDs);
    Save(id, [](TEditGoodsForm&) {});
    EXPECT_EQ(refs, value(QStringLiteral("select list(id) from goods_groups_ref where id_goods = ?"), {id}));

    // One category changed, the other kept; then nothing checked removes every link.
    Save(id, check({12, 21}));
    // 11 gives way to 12 in category 1, while 21 in category 2 is still linked.
    EXPECT_EQ((QStringList{"12", "21"}), links(id));
    Save(id, check({}));
    EXPECT_EQ(QStringList(), links(id));

    // The code groups follow the code and are never linked.
    Save(id, check({30, 11}));
    // 30 was checked together with 11, but a group with a code leaves no link behind.
    EXPECT_EQ((QStringList{"11"}), links(id));
}

TEST_F(GoodsElementTest, AttributeRowsForAllStoragesAndTheChosenStorage)
{
    // No storage: the all-storages row is written even with every field empty (prices 0).
    const qint64 id = Save(0, [](TEditGoodsForm&) {});
    // In the order of attributes: box, least quantity, the two prices, the required mark and the
    // two lots. Empty prices and the unchecked mark are stored as 0, the other empty fields as
    // NULL.
    EXPECT_EQ((QStringList{"NULL", "NULL", "0", "0", "0", "NULL", "NULL"}), texts(attributes(id, VarNull())));
    EXPECT_EQ(1, attributeRows(id));

    // A storage that exists gets its row; the common row takes the common edits.
    element->SetParam(QStringLiteral("ID_STORAGE"), 700);
    // Fills fields of both rows in one go. One price is typed with a comma and the other with a
    // point, and both must be read as decimals.
    Save(id, [](TEditGoodsForm& f) {
        EXPECT_EQ(QStringLiteral("Склад 1"), f.LabNameStorage->text());
        f.EditBox->setText(QStringLiteral("Б-1"));
        f.EditMinPrice->setText(QStringLiteral("10,50"));
        f.CheckIsRequired->setChecked(true);
        f.EditBoxStorage->setText(QStringLiteral("С-2"));
        f.EditMinQuantityStorage->setText(QStringLiteral("3"));
        f.EditMaxPriceStorage->setText(QStringLiteral("99.9"));
        f.EditMinLotStorage->setText(QStringLiteral("4"));
        f.EditMinLotStartStorage->setText(QStringLiteral("2"));
    });
    // The two rows must not mix: the upper price typed for the storage leaves the common one at 0,
    // and the required mark stays with the common row.
    EXPECT_EQ((QStringList{"Б-1", "NULL", "10.5", "0", "1", "NULL", "NULL"}), texts(attributes(id, VarNull())));
    EXPECT_EQ((QStringList{"С-2", "3", "0", "99.9", "0", "4", "2"}), texts(attributes(id, 700)));

    // The editor shows both rows again.
    element->SetIDInt(id);
    TEditGoodsForm shown;
    element->OnGetValues(&shown, false);
    // The stored 10.5 is shown with two decimals and a point, although it was typed with a comma.
    EXPECT_EQ(QStringLiteral("10.50"), shown.EditMinPrice->text());
    EXPECT_EQ(QStringLiteral("3"), shown.EditMinQuantityStorage->text());
    EXPECT_TRUE(shown.CheckIsRequired->isChecked());

    // A storage id that names no organisation gets no row.
    element->SetParam(QStringLiteral("ID_STORAGE"), 701);
    Save(id, [](TEditGoodsForm& f) { f.EditBoxStorage->setText(QStringLiteral("Нет")); });
    // Still the row for all storages and the row of storage 700. The text typed for 701 is dropped
    // without an error.
    EXPECT_EQ(2, attributeRows(id));
    EXPECT_TRUE(attributes(id, 701).isEmpty());
}

TEST_F(GoodsElementTest, AnUpdateFromOutsideTheEditorKeepsLinksAndAttributes)
{
    exec(QStringLiteral("insert into goods_groups_cat (id, name) values (1, 'Формы')"));
    exec(QStringLiteral("insert into goods_groups (id, name, id_goods_groups_cat) values (11, 'Таблетки', 1)"));
    element->SetParam(QStringLiteral("ID_STORAGE"), 700);
    // Makes both attribute rows and one link, so the later update has something it could lose.
    const qint64 id = Save(0, [](TEditGoodsForm& f) {
        f.GoodsGroupsHelper->SetChecked(11, Qt::Checked);
        f.EditBox->setText(QStringLiteral("Б-1"));
        f.EditBoxStorage->setText(QStringLiteral("С-2"));
    });
    ASSERT_EQ(2, attributeRows(id));

    // Reads the saved row, then changes one value and updates without a form. No checked groups or
    // attribute fields were taken from an editor, and their absence must not be taken for "nothing
    // checked" or "emptied".
    element->SetIDInt(id);
    element->SetValue(QStringLiteral("CODE"), QStringLiteral("NEW1"));
    element->Update();
    EXPECT_EQ(QStringLiteral("NEW1"), ::AsString(value(QStringLiteral("select code from goods where id = ?"), {id})));
    EXPECT_EQ((QStringList{"11"}), links(id));
    EXPECT_EQ(QStringLiteral("Б-1"), attributes(id, VarNull()).value(0).toString());
    EXPECT_EQ(QStringLiteral("С-2"), attributes(id, 700).value(0).toString());
}

TEST_F(GoodsElementTest, TheRecordBringsProducerBalancesAttributesAndGroupNames)
{
    exec(QStringLiteral("insert into countries (id, name) values (5, 'Германия')"));
    exec(QStringLiteral("insert into producers (id, name, id_countries) values (6, 'Байер', 5)"));
    exec(QStringLiteral("insert into goods_groups_cat (id, name) values (1, 'Формы')"));
    exec(QStringLiteral("insert into goods_groups (id, name, id_goods_groups_cat) values (11, 'Таблетки', 1)"));
    exec(QStringLiteral("insert into goods_groups (id, name, code) values (30, 'Антибиотики', 'A1')"));
    const qint64 id = goods(QStringLiteral("A1005"));
    exec(QStringLiteral("update goods set id_producers = 6 where id = ?"), {id});
    exec(QStringLiteral("insert into goods_groups_ref (id_goods, id_goods_groups) values (?, 11)"), {id});
    // A null storage makes this the balance over all storages. The quantity is a fraction, 7 over
    // 1, so its text is plain "7".
    exec(QStringLiteral("insert into goods_registries (id_goods, id_storage, balance, balance_dnmr, price_current) "
                        "values (?, null, 7, 1, 12.5)"),
         {id});
    exec(QStringLiteral("insert into goods_attributes (id_goods, id_storage, box) values (?, null, 'Б-9')"), {id});

    element->SetIDInt(id);
    // The country is reached through the producer: goods to producer 6 to country 5.
    EXPECT_EQ(QStringLiteral("Байер"), element->AsString(QStringLiteral("NAME_PRODUCER")));
    EXPECT_EQ(QStringLiteral("Германия"), element->AsString(QStringLiteral("NAME_COUNTRY")));
    EXPECT_EQ(QStringLiteral("7"), element->AsString(QStringLiteral("BALANCE_STRING")));
    EXPECT_EQ(12.5, element->AsDouble(QStringLiteral("PRICE_CURRENT")));
    EXPECT_EQ(QStringLiteral("Б-9"), element->AsString(QStringLiteral("BOX")));
    // No storage is chosen and there is no registry row for one, so the storage balance is null
    // and not 0.
    EXPECT_TRUE(element->IsNull(QStringLiteral("BALANCE_STORAGE")));
    // Found by the code alone: A1005 begins with the group code A1, and no link row exists for
    // group 30.
    EXPECT_EQ(QStringLiteral("Антибиотики"), element->AsString(QStringLiteral("GOODS_GROUPS_CODE")));
    // The column's name ends in the ID of the category, here 1; it holds the linked groups of that
    // category.
    EXPECT_EQ(QStringLiteral("Таблетки"), element->AsString(QStringLiteral("GOODS_GROUPS_1")));

    const QStringList order = element->GetOrderFieldArr();
    // Takes the last three entries, leaving the ones before them open. Each pairs a caption with
    // the field to sort by.
    EXPECT_EQ((QStringList{"Симв.код = g.CODE", "МНН = g.MNN", "Штрихкод по-умолчанию = g.BARCODE"}), order.mid(order.size() - 3));
    EXPECT_TRUE(element->GetDefaultSelectFilterActions().contains(QStringLiteral("FILTERISDISABLEDNOT")));
}

// The list writes whole balances itself, looks up no code group longer than the longest group
// code and takes a category's one named group as it is: every kind of quantity, code and set of
// group links reads as the database's routines write it.
TEST_F(GoodsElementTest, TheListsBalanceAndCodeGroupTextsAreTheRoutines)
{
    // Balance, its divisor and the goods code. The quantities cover nulls, zero, negative and zero
    // divisors, thirds, tenths and twelve digits; the codes run from empty to ones longer than the
    // longest group code.
    const char* const cases[][3] = {{"null", "null", "A1005"}, {"0", "1", "A10"},   {"7", "1", "B1"},
                                    {"-3", "1", "A1 1"},        {"5", "0", "A"},      {"5", "null", ""},
                                    {"0", "null", "A10099"},   {"12", "-2", "C1"},   {"15", "10", "A1"},
                                    {"-15", "10", "A2"},       {"7", "3", "A10X"},   {"1", "3", "Б1"},
                                    {"0", "3", "A100"},        {"123456789012", "1", "A1005Z"}};
    // The numbers go into the SQL as text, so that "null" becomes a real null. goods is called for
    // the parameter, which creates the item that the registry row belongs to.
    for (const auto& c : cases)
        exec(QStringLiteral("insert into goods_registries (id_goods, id_storage, balance, balance_dnmr) values (?, null, %1, %2)")
                 .arg(QString::fromLatin1(c[0]), QString::fromLatin1(c[1])),
             {goods(QString::fromUtf8(c[2]))});
    // An item without a code and without a registry row, for the case where the list finds nothing
    // to join.
    goods(QString());
    // Two categories; a goods of no group, of one, of two named in the order of its links (not of
    // their names), of one named and one without a name, of a group that is not there, of one group
    // linked twice, and of groups of both categories.
    exec(QStringLiteral("insert into goods_groups_cat (id, name) values (51, 'Вид')"));
    exec(QStringLiteral("insert into goods_groups_cat (id, name) values (52, 'Поставка')"));
    // The group with a null pointer is stored without a name. 64 and 65 belong to the second
    // category.
    const char* const groups[][3] = {{"61", "51", "Таблетки"}, {"62", "51", "Капли"},   {"63", "51", nullptr},
                                     {"64", "52", "Склад"},    {"65", "52", "Заказ"}};
    for (const auto& g : groups)
        exec(QStringLiteral("insert into goods_groups (id, id_goods_groups_cat, name) values (%1, %2, ?)")
                 .arg(QString::fromLatin1(g[0]), QString::fromLatin1(g[1])),
             {g[2] ? QVariant(QString::fromUtf8(g[2])) : QVariant()});
    // 69 is not among the groups made above. The positions matter, because the checks at the end
    // pick items by their index in this list.
    const QList<QList<int>> links = {{61}, {61, 62}, {62, 61}, {62, 63}, {69}, {62, 62}, {61, 64, 65}};
    QList<qint64> linked;
    for (const QList<int>& l : links) {
        linked << goods(QStringLiteral("G%1").arg(linked.size()));
        for (const int group : l)
            exec(QStringLiteral("insert into goods_groups_ref (id_goods, id_goods_groups) values (?, ?)"), {linked.last(), group});
    }
    // Counts the list rows whose texts differ from the routines, so 0 means full agreement. The
    // SQL text is fetched on each call, after the setting has been changed, and p hands the same
    // choice to the routine.
    const auto mismatches = [&](const QString& p) {
        const QString rows = QStringLiteral("from (") + element->SQLText() + QStringLiteral(") s");
        // Every registry row is in the list (the one of two nulls reads as no balance).
        EXPECT_EQ(int(std::size(cases)) - 1,
                  ::AsInteger(dm->QueryValue(QStringLiteral("select count(*) ") + rows
                                             + QStringLiteral(" where s.balance is not null or s.balance_dnmr is not null"))));
        // "is distinct from" also counts a null against a text; with "<>" such a row would give
        // null and slip through.
        return ::AsInteger(dm->QueryValue(
            QStringLiteral("select count(*) ") + rows
            + QStringLiteral(" where s.balance_string is distinct from get_rational_norm_string(s.balance, s.balance_dnmr, 1, %1)"
                             " or s.balance_storage_string is distinct from get_rational_norm_string(s.balance_storage, "
                             "s.balance_storage_dnmr, 1, %1)"
                             " or s.goods_groups_code is distinct from get_goods_code_groups_names(s.code)"
                             " or s.goods_groups_51 is distinct from get_goods_groups_names(s.id, 51)"
                             " or s.goods_groups_52 is distinct from get_goods_groups_names(s.id, 52)")
                  .arg(p)));
    };
    // The setting belongs to the application and not to this test, so it is kept here and put back
    // after the loop.
    const bool was = AppIniFile().GetPow10AsDecimal();
    // This round runs before a group with a code exists, so the code group texts are compared for
    // that state too.
    for (const bool pow10 : {true, false}) {
        AppIniFile().SetPow10AsDecimal(pow10);
        EXPECT_EQ(0, mismatches(pow10 ? QStringLiteral("1") : QStringLiteral("0"))) << "no group codes, " << pow10;
    }
    AppIniFile().SetPow10AsDecimal(was);
    // Three codes that are prefixes of each other, and below them a disabled group whose code
    // matches the item "Б1".
    exec(QStringLiteral("insert into goods_groups (id, name, code) values (41, 'А', 'A')"));
    exec(QStringLiteral("insert into goods_groups (id, name, code) values (42, 'А1', 'A1')"));
    exec(QStringLiteral("insert into goods_groups (id, name, code) values (43, 'А100', 'A100')"));
    exec(QStringLiteral("insert into goods_groups (id, name, code, isdisabled) values (44, 'Б', 'Б', 1)"));
    EXPECT_EQ(0, mismatches(was ? QStringLiteral("1") : QStringLiteral("0"))) << "group codes";
    // Reads one category column of one item from the list's SQL, to check literal texts as well
    // and not just agreement with the routine.
    const auto category = [&](qint64 id, int cat) {
        return ::AsString(dm->QueryValue(QStringLiteral("select s.goods_groups_%1 from (").arg(cat) + element->SQLText()
                                         + QStringLiteral(") s where s.id = ?"),
                                         {id}));
    };
    // Item 2 is linked to 62 and then 61, so the names follow the links and not the alphabet of
    // its counterpart, item 1.
    EXPECT_EQ(QStringLiteral("Капли, Таблетки"), category(linked[2], 51));
    // A group linked twice is named twice.
    EXPECT_EQ(QStringLiteral("Капли, Капли"), category(linked[5], 51));
    // Item 6 has groups in both categories; each column lists its own and leaves the rest out.
    EXPECT_EQ(QStringLiteral("Таблетки"), category(linked[6], 51));
    EXPECT_EQ(QStringLiteral("Склад, Заказ"), category(linked[6], 52));
    // The link points to a group that does not exist, which gives an empty text.
    EXPECT_EQ(QString(), category(linked[4], 51));
    // A10099 begins with A, A1 and A100, so the three names are joined from the shortest code to
    // the longest.
    EXPECT_EQ(QStringLiteral("А->А1->А100"),
              ::AsString(dm->QueryValue(QStringLiteral("select s.goods_groups_code from (") + element->SQLText()
                                        + QStringLiteral(") s where s.code = 'A10099'"))));
}

TEST_F(GoodsElementTest, TheEditorShowsTheRecord)
{
    exec(QStringLiteral("insert into countries (id, name) values (5, 'Германия')"));
    exec(QStringLiteral("insert into producers (id, name, id_countries) values (6, 'Байер', 5)"));
    const qint64 id = goods(QStringLiteral("K1"));
    // The flags are set against the defaults of a new item, so a form that kept its defaults would
    // fail. 7 is a display type the list does not have.
    exec(QStringLiteral("update goods set nds = 10, isliveneed = 1, ispril = 0, isdisabled = 1, id_producers = 6, "
                        "box_type = 7, units = 'УП', mnn = 'Ацетилсалициловая кислота' where id = ?"),
         {id});
    element->SetIDInt(id);
    {
        TEditGoodsForm form;
        element->OnGetValues(&form, false);
        EXPECT_EQ(QStringLiteral("10"), form.EditNDS->currentText());
        EXPECT_EQ(QStringLiteral("УП"), form.EditED->currentText());
        EXPECT_EQ(QStringLiteral("Ацетилсалициловая кислота"), form.EditMNN->currentText());
        EXPECT_TRUE(form.CheckIsLiveNeed->isChecked());
        EXPECT_FALSE(form.CheckIsPril->isChecked());
        // The box shows the opposite of isdisabled.
        EXPECT_FALSE(form.CheckIsEnabled->isChecked());
        EXPECT_EQ(QStringLiteral("Германия"), form.EditCountry->text());
        EXPECT_EQ(QString::number(id), form.EditID->text());
        // An unknown display type keeps the default and says so.
        EXPECT_EQ(0, form.EditNNBox_Type->currentIndex());
        EXPECT_TRUE(notices().join(u'\n').contains(QStringLiteral("Не могу установить значение для типа выкладки.")));
    }

    // A new goods item takes the shared outgoing VAT rate when one is set, and the form's defaults.
    TMyDBIniFile(nullptr, *dm->Ini()).SetNDSValueOut(20);
    // The element has just held a disabled record with VAT 10 and unit "УП". With the ID emptied,
    // the new form must show 20, "ШТ" and enabled instead of those leftovers.
    element->SetID(QString());
    TEditGoodsForm fresh;
    element->OnGetValues(&fresh, true);
    EXPECT_EQ(QStringLiteral("20"), fresh.EditNDS->currentText());
    EXPECT_TRUE(fresh.CheckIsPril->isChecked());
    EXPECT_TRUE(fresh.CheckIsEnabled->isChecked());
    EXPECT_EQ(QStringLiteral("ШТ"), fresh.EditED->currentText());
    // Puts the shared rate back to -1, so the 20 does not reach later tests.
    TMyDBIniFile(nullptr, *dm->Ini()).SetNDSValueOut(-1);
}

TEST(GlossaryKinds, NumbersTablesAndBooks)
{
    struct Case
    {
        int number;
        TGlossaryTypes kind;
        QString table;
        const QMetaObject* element;
    };
    // Kinds 2 and 3 share one table and one element class. Numbers outside 0 to 5 fall back to
    // goods, tried here at both ends with -1 and 6.
    const QList<Case> cases = {
        {0, gtGoods, "GOODS", &Tr7RefElementGoods::staticMetaObject},
        {1, gtProducer, "PRODUCERS", &tr7RefElementProducers::staticMetaObject},
        {2, gtCertif, "CERTIFIERS", &Tr7RefElementSertif::staticMetaObject},
        {3, gtCertifAnalize, "CERTIFIERS", &Tr7RefElementSertif::staticMetaObject},
        {4, gtOrg, "ORGS", &tr7RefElementOrgs::staticMetaObject},
        {5, gtCountry, "COUNTRIES", &Tr7RefElementCountries::staticMetaObject},
        {-1, gtGoods, "GOODS", &Tr7RefElementGoods::staticMetaObject},
        {6, gtGoods, "GOODS", &Tr7RefElementGoods::staticMetaObject},
    };
    for (const Case& c : cases) {
        const TGlossaryTypes kind = IntToGlossaryType(c.number);
        EXPECT_EQ(c.kind, kind) << c.number;
        EXPECT_EQ(c.table, GetGlossaryTableName(kind));
        // The names are built from the table name: GOODS gives GOODS_glossary here and id_GOODS
        // below, with the case of the parts kept.
        EXPECT_EQ(c.table + QStringLiteral("_glossary"), GetGlossaryName(kind));
        EXPECT_EQ(QStringLiteral("id_") + c.table, GetGlossaryIDFieldName(kind));
        // Compares the addresses of the meta objects, so a derived or similarly named class would
        // not pass.
        EXPECT_EQ(c.element, GetGlossaryElementClass(kind));
    }
}

// A barcode that another goods item has: the editor asks; "Изменить штрихкод" brings the editor
// back with what was typed, "Сохранить" keeps the second goods item with the same barcode.
TEST_F(GoodsElementTest, ABarcodeOfOtherGoodsIsSavedOnlyWhenTheUserAgrees)
{
    // Inserted by SQL, so the first holder of the barcode exists without a dialog.
    const qint64 first = ::AsInt64(dm->ExecSQL(
        QStringLiteral("insert into goods (name, code, barcode) values ('Аспирин', 'A1', '4601234567890') returning id"),
        QVariantList()));
    QString asked;
    QStringList seen;
    element->SetID(QString());
    element->ClearValues();
    // One answer per dialog in the order they open: the editor, the question, the editor again. A
    // dialog out of turn would meet the wrong cast.
    TModalAnswers answers({
        [&](QDialog* d) {
            auto* f = qobject_cast<TEditGoodsForm*>(d);
            f->EditName->setText(QStringLiteral("Бинт"));
            f->EditBarcode->setText(QStringLiteral("4601234567890"));
            return int(QDialog::Accepted);
        },
        [&](QDialog* d) {
            auto* box = qobject_cast<TConfirmForm1*>(d);
            asked = box->LabelText->text();
            seen << box->BtnOk->text() << box->BtnNo->text();
            // 2 goes with the "Изменить штрихкод" button and leads back to the editor; 1, used
            // further down, goes with saving.
            return 2;
        },
        [&](QDialog* d) {
            auto* f = qobject_cast<TEditGoodsForm*>(d);
            // Noted before the change, to prove that the editor came back with the typed name and
            // barcode and not with an empty form.
            seen << f->EditName->text() << f->EditBarcode->text();
            f->EditBarcode->setText(QStringLiteral("4601234567891"));
            return int(QDialog::Accepted);
        },
    });
    ASSERT_TRUE(element->InsertDialog());
    // The expected text goes through ShownLineBreaks, because the label does not show the "\r"
    // marks as they are written here.
    EXPECT_EQ(ShownLineBreaks(QStringLiteral("Штрихкод 4601234567890 уже указан у товара «Аспирин» (код %1).\r"
                                             "Сканер найдет только один из этих товаров.\r\r"
                                             "Сохранить товар с этим же штрихкодом?")
                                  .arg(first)),
              asked);
    EXPECT_EQ(QStringList({"Сохранить", "Изменить штрихкод", "Бинт", "4601234567890"}), seen);
    EXPECT_EQ(QStringLiteral("4601234567891"),
              ::AsString(value(QStringLiteral("select barcode from goods where id = ?"), {element->IDInt()})));
    // The clash is put as a question in a dialog; no notice may appear besides it.
    EXPECT_TRUE(notices().isEmpty()) << notices().join(u'\n').toStdString();
    // Its own barcode is no clash: saving the goods item again asks nothing.
    {
        // Accepts the editor as it stands. A question about the item's own barcode would be a
        // second dialog and raise Asked to 2.
        TModalAnswers again({[&](QDialog*) { return int(QDialog::Accepted); }});
        ASSERT_TRUE(element->UpdateDialog());
        EXPECT_EQ(1, again.Asked);
    }

    // Agreed: a second goods item with the barcode.
    element->SetID(QString());
    element->ClearValues();
    TModalAnswers agree({
        [&](QDialog* d) {
            auto* f = qobject_cast<TEditGoodsForm*>(d);
            f->EditName->setText(QStringLiteral("Вата"));
            f->EditBarcode->setText(QStringLiteral("4601234567890"));
            return int(QDialog::Accepted);
        },
        [&](QDialog*) { return 1; },
    });
    ASSERT_TRUE(element->InsertDialog());
    // The editor and the question, with no return to the editor after agreement.
    EXPECT_EQ(2, agree.Asked);
    // The item inserted at the start and the new one; the item saved in between has a barcode
    // ending in 1.
    EXPECT_EQ(2, ::AsInteger(value(QStringLiteral("select count(*) from goods where barcode = '4601234567890'"))));
}

// A name longer than the book's column, pasted into the editor, is neither cut nor saved: the
// editor comes back with all of it and a notice naming the field and its limit; shortened, it saves.
TEST_F(GoodsElementTest, ANameLongerThanTheColumnIsRefusedWithWhatWasTyped)
{
    // Taken from the database's description of the column, so the test follows a change of its
    // width.
    const int limit = dm->GetField(QStringLiteral("GOODS"), QStringLiteral("NAME")).CharacterLength;
    // With a limit of 0 the shortened name would be empty and the checks below would mean nothing.
    ASSERT_GT(limit, 0);
    // 20 characters too many. The letter takes two bytes in UTF-8, so a limit counted in bytes
    // would show up as a wrong number in the notice.
    const QString tooLong = QString(limit + 20, u'Ж');
    QString broughtBack;
    element->SetID(QString());
    element->ClearValues();
    TModalAnswers answers({
        [&](QDialog* d) {
            auto* f = qobject_cast<TEditGoodsForm*>(d);
            f->EditName->setText(tooLong);
            f->EditCODE->setText(QStringLiteral("L1"));
            return int(QDialog::Accepted);
        },
        [&](QDialog* d) {
            auto* f = qobject_cast<TEditGoodsForm*>(d);
            broughtBack = f->EditName->text();
            // Cut to exactly the limit, which must still be accepted.
            f->EditName->setText(tooLong.left(limit));
            return int(QDialog::Accepted);
        },
    });
    ASSERT_TRUE(element->InsertDialog());
    // The editor twice. The refusal is a notice, so it does not use up an answer.
    EXPECT_EQ(2, answers.Asked);
    EXPECT_EQ(tooLong, broughtBack);
    // An ASSERT, because first() on an empty list must not be reached.
    ASSERT_EQ(1, notices().size());
    EXPECT_TRUE(notices().first().contains(QStringLiteral("содержит %1 символов, допускается не более %2").arg(limit + 20).arg(limit)))
        << notices().first().toStdString();
    // The row is found by the code typed in the first round, so this also shows that the code was
    // still in the editor when it came back.
    EXPECT_EQ(tooLong.left(limit), ::AsString(value(QStringLiteral("select name from goods where code = 'L1'"))));
}
