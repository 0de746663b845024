/*
 * Runs the producers book against a test database: the edit card, the chooser of a head
 * enterprise, the list window with its filters, and the procedures that merge two producers or two
 * goods. The tests share the three producers that SetUp inserts, so the ids 10, 11 and 12 in the
 * expectations come from there. Windows fill while events are pumped, so a test waits until the
 * table is active before it reads rows.
 */
#include "refbooks/r7RefProducersUnit.h"

#include "core/Variants.h"
#include "core/kmVariants.h"
#include "gui/kmComboEdit.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/DataSet.h"
#include "refbooks/r7EditProducersUnit.h"
#include "refbooks/r7RefElementGoodsUnit.h"
#include "refbooks/r7RefElementProducersUnit.h"
#include "refbooks/tests/RefDMTest.h"
#include "gui/Forms.h"
#include "testkit/PumpUntil.h"

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

class ProducersBookTest : public RefDMTest
{
protected:
    void SetUp() override
    {
        ConnectDM({"GOODS_GROUPS_REF", "GOODS_ATTRIBUTES", "GOODS_REGISTRIES", "GOODS", "GOODS_GROUPS", "PRODUCERS",
                   "COUNTRIES"});
        // Referenced rows go in first: countries before producers, and producer 10 before 11,
        // which names it as parent.
        exec(QStringLiteral("insert into countries (id, name) values (5, 'Германия')"));
        exec(QStringLiteral("insert into countries (id, name) values (6, 'Индия')"));
        // The rows differ so that the filters can be told apart: 10 alone has isparent set, 10 and
        // 11 share country 5, and 12 is the only one in country 6.
        exec(QStringLiteral("insert into producers (id, name, id_countries, isparent) values (10, 'Концерн', 5, 1)"));
        exec(QStringLiteral("insert into producers (id, name, id_countries, id_parent) values (11, 'Завод', 5, 10)"));
        exec(QStringLiteral("insert into producers (id, name, id_countries) values (12, 'Ранбакси', 6)"));
    }
    void TearDown() override
    {
        CloseHints();
        RefDMTest::TearDown();
    }
};

TEST_F(ProducersBookTest, TheCardShowsAndSavesAProducer)
{
    auto* element = CreateRefElement<tr7RefElementProducers>(&owner);
    // Setting the ID is enough to read the record. The two names below come from other rows:
    // country 5 and producer 10.
    element->SetIDInt(11);
    EXPECT_EQ(QStringLiteral("Германия"), element->AsString(QStringLiteral("NAME_COUNTRY")));
    EXPECT_EQ(QStringLiteral("Концерн"), element->AsString(QStringLiteral("NAME_PARENT")));
    TEditProducersForm form;
    // OnGetValues carries the record into the form; OnSetValues further down goes the other way,
    // and Update then writes to the table. Edits to the form must therefore come before
    // OnSetValues.
    element->OnGetValues(&form, false);
    EXPECT_EQ(QStringLiteral("Завод"), form.EditName->text());
    EXPECT_EQ(10, GetElement(form.EditParent)->IDInt());
    // The box is the reverse of the isdisabled column: it is checked for a row that never set it,
    // and unchecking it below stores 1.
    EXPECT_TRUE(form.EditIsEnabled->isChecked());
    EXPECT_FALSE(form.CheckIsParent->isChecked());

    // Clearing the country stores NULL; the name buttons change the name.
    GetElement(form.EditCountry)->SetID(QString());
    // What gets saved is the name as it stands after both button clicks: a capital first letter,
    // the rest small.
    form.EditName->setText(QStringLiteral("OAO"));
    form.SpeedButton11->click();
    form.BtnToLower->click();
    form.EditINN->setText(QStringLiteral("7701"));
    form.EditIsEnabled->setChecked(false);
    form.CheckIsParent->setChecked(true);
    element->OnSetValues(&form, false);
    element->Update();
    EXPECT_EQ((QVariantList{QStringLiteral("Оао"), QStringLiteral("7701"), 1, 1}),
              dm->QueryValues(QStringLiteral("select name, inn, isdisabled, isparent from producers where id = 11")));
    EXPECT_TRUE(VarIsNull(value(QStringLiteral("select id_countries from producers where id = 11"))));
    EXPECT_EQ(QStringLiteral("ТЕСТ"), NameToUpper(QStringLiteral("тест")));
}

TEST_F(ProducersBookTest, TheHeadEnterpriseChooserListsHeadEnterprisesOnly)
{
    TEditProducersForm form;
    QStringList listed;
    // The answerer plays the user while SelectDialog runs. It captures locals of this test, so the
    // previous one is put back as soon as the dialog returns.
    const TModalAnswerer old = SetModalAnswerer([&](QDialog* d) {
        auto* chooser = d->findChild<tR7RefProducersForm*>();
        EXPECT_TRUE(chooser->CheckOnlyIsParent->isChecked());
        // The first wait covers the initial fill. The extra 300 ms lets a further fill begin, and
        // the second wait sees it through, so the loop doesn't read a half-changed list.
        PumpUntil([&] { return !chooser->Opening() && chooser->Table() && chooser->Table()->Active(); }, 10000);
        PumpEvents(300);
        PumpUntil([&] { return !chooser->Opening(); }, 10000);
        for (chooser->Table()->First(); !chooser->Table()->Eof(); chooser->Table()->Next())
            listed << chooser->Table()->FieldByName(QStringLiteral("ID"))->AsString();
        return int(QDialog::Rejected);
    });
    GetElement(form.EditParent)->SelectDialog();
    SetModalAnswerer(old);
    EXPECT_EQ((QStringList{"10"}), listed);
}

TEST_F(ProducersBookTest, MergingMovesGoodsAndDaughterEnterprises)
{
    exec(QStringLiteral("insert into producers (id, name, id_parent) values (13, 'Завод 2', 12)"));
    const qint64 goods = ::AsInt64(dm->ExecSQL(QStringLiteral("insert into goods (name, id_producers) values ('Т', 12) returning id"), QVariantList{}));
    // The first argument is the producer that disappears, the second the one that stays: goods and
    // daughter 13 pass from 12 to 10, then 12 is gone.
    exec(QStringLiteral("execute procedure change_id_producers 12, 10"));
    EXPECT_EQ(10, ::AsInteger(value(QStringLiteral("select id_producers from goods where id = ?"), {goods})));
    EXPECT_EQ(10, ::AsInteger(value(QStringLiteral("select id_parent from producers where id = 13"))));
    EXPECT_EQ(0, ::AsInteger(value(QStringLiteral("select count(*) from producers where id = 12"))));

    // Merging goods: a link and an attribute row the kept goods already has are dropped, the rest moves.
    const qint64 kept = ::AsInt64(dm->ExecSQL(QStringLiteral("insert into goods (name) values ('Оставить') returning id"), QVariantList{}));
    // Rows clash when their id_storage matches, and two nulls count as a match. The kept goods'
    // 'новый' therefore wins over 'старый', while the row of storage 700 has no counterpart and
    // moves.
    exec(QStringLiteral("insert into goods_attributes (id_goods, id_storage, box) values (?, null, 'старый')"), {goods});
    exec(QStringLiteral("insert into goods_attributes (id_goods, id_storage, box) values (?, null, 'новый')"), {kept});
    exec(QStringLiteral("insert into goods_attributes (id_goods, id_storage, box) values (?, 700, 'склад')"), {goods});
    exec(QStringLiteral("execute procedure change_id_goods ?, ?"), {goods, kept});
    EXPECT_EQ((QVariantList{QStringLiteral("новый"), QStringLiteral("склад")}),
              dm->QueryValuesRows(QStringLiteral("select box from goods_attributes where id_goods = ? order by id_storage nulls first"),
                                  {kept}));
    EXPECT_EQ(0, ::AsInteger(value(QStringLiteral("select count(*) from goods where id = ?"), {goods})));
}

TEST_F(ProducersBookTest, TheListFiltersByCountryAndHeadEnterprises)
{
    std::unique_ptr<tR7RefProducersForm> form(CreateRefForm<tR7RefProducersForm>());
    form->show();
    // Table() is checked for null before use because the condition is polled from the moment the
    // window is shown.
    const auto filled = [&] { return !form->Opening() && form->Table() && form->Table()->Active(); };
    ASSERT_TRUE(PumpUntil(filled, 20000));
    EXPECT_EQ(QStringLiteral("Справочник производителей товаров"), form->windowTitle());
    ASSERT_TRUE(form->FindRec(QStringLiteral("10")));
    EXPECT_EQ(QStringLiteral("V"), form->Table()->FieldByName(QStringLiteral("ISPARENT"))->DisplayText().trimmed());
    ASSERT_TRUE(form->FindRec(QStringLiteral("11")));
    EXPECT_EQ(QString(), form->Table()->FieldByName(QStringLiteral("ISPARENT"))->DisplayText().trimmed());

    struct Case
    {
        // The parts are separated by line breaks. "\r\n-1\r\n5\r\n" means no search text, heads
        // only, country 5 and no country text: 10 and 11 are in that country, but only 10 is a
        // head. A second part that isn't a number, such as "нет", leaves the heads filter off, so
        // 12 is still listed.
        QString filterString;  // search, only heads, country id, country text
        QStringList ids;
    };
    const QList<Case> cases = {
        {"\r\n0\r\n0\r\n", {"10", "11", "12"}},
        {"\r\n0\r\n0\r\nерман", {"10", "11"}},  // typed, not chosen: names containing the text
        {"\r\n0\r\n6\r\n", {"12"}},             // chosen: by its id
        {"\r\n-1\r\n5\r\n", {"10"}},
        {"\r\nнет\r\n0\r\nинд", {"12"}},
    };
    for (const Case& c : cases) {
        // A new filter string shows in the rows only after the next fill, hence Open and another
        // wait.
        form->SetFilterString(c.filterString);
        form->Open();
        ASSERT_TRUE(PumpUntil(filled, 10000)) << form->PreparedSQL().toStdString();
        QStringList ids;
        for (form->Table()->First(); !form->Table()->Eof(); form->Table()->Next())
            ids << form->Table()->FieldByName(QStringLiteral("ID"))->AsString();
        // Sorted as text so that the comparison doesn't depend on the window's sort order.
        ids.sort();
        EXPECT_EQ(c.ids, ids) << c.filterString.toStdString();
    }
    // The string read back isn't identical to the one set: the country's name is filled in from id
    // 5.
    form->SetFilterString(QStringLiteral("\r\n-1\r\n5\r\n"));
    EXPECT_EQ(QStringLiteral("\r\n-1\r\n5\r\nГермания"), form->GetFilterString());
}
