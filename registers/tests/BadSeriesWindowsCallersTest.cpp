// The goods book and the sales journal open the rejected-series search and the synonyms window
// through their own commands, and the open windows follow the goods book's current row.
#include "registers/BadSeriesSearchForm.h"
#include "registers/BadSeriesSearchSynonyms.h"
#include "registers/tests/BadSeriesImportFixture.h"

#include "journals/OutJournalGoodsForm.h"
#include "journals/tests/OutJournalGoodsFixture.h"
#include "platform/dataset/DataSet.h"
#include "refbooks/r7RefGoodsUnit.h"
#include "registers/RegistersRegistration.h"
#include "testkit/PumpUntil.h"
#include "testkit/WindowShots.h"

#include <QAction>
#include <QDateEdit>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <memory>

namespace {

// Puts two goods with one rejected series each into the database and opens the goods book on them.
// The different series, AB-12 and CD-34, show by the single row found which goods a search was
// made for.
class GoodsBookBadSeriesTest : public BadSeriesImportBase
{
protected:
    void SetUp() override
    {
        RegisterRegisters();
        BadSeriesImportBase::SetUp();
        exec(QStringLiteral("update goods set id_group_bad_series = null"));
        aspirin = goods(QStringLiteral("Аспирин"));
        other = goods(QStringLiteral("Анальгин"));
        // Both series hang on one letter, whose id the inserts below need.
        const qint64 l = exec(QStringLiteral("insert into bad_s_letters (name, date_doc) values ('П-1', '2023-01-10') "
                                              "returning id"))
                             .toLongLong();
        for (const auto& [name, seria, id] : {std::tuple{"Аспирин", "AB-12", aspirin}, {"Анальгин", "CD-34", other}}) {
            // The series goes in twice: as written, and normalised by the database's own function.
            const qint64 s = exec(QStringLiteral("insert into bad_series (id_bad_s_letters, name, seria, serianorm) "
                                                 "values (?, ?, ?, km_normalizeseria(?)) returning id"),
                                  {l, QString::fromUtf8(name), QLatin1String(seria), QLatin1String(seria)})
                                 .toLongLong();
            // The registration ties the series to the goods' id, not just to its name.
            exec(QStringLiteral("insert into bad_series_reg (id_bad_series, id_goods) values (?, ?)"), {s, id});
        }
        // The book is opened last, when its goods and their series are already stored.
        book.reset(CreateRefForm<tR7RefGoodsForm>(nullptr));
        book->Open();
    }
    void TearDown() override
    {
        // The two windows follow the book's rows, so they go before it. Existing() is null for a
        // window the test did not open, and delete accepts that.
        delete TSearchInBadSeriesForm::Existing();
        delete TSynonimsBrakForm::Existing();
        book.reset();
        BadSeriesImportBase::TearDown();
    }
    static qint64 goods(const QString& Name)
    {
        return exec(QStringLiteral("insert into goods (name) values (?) returning id"), {Name}).toLongLong();
    }

    qint64 aspirin = 0, other = 0;
    std::unique_ptr<tR7RefGoodsForm> book;
};

// "Брак" offers both windows; the search opens on the current goods, keeps the book in step and
// follows the book's rows; the synonyms window shows the current goods and follows it too.
TEST_F(GoodsBookBadSeriesTest, BrakOpensTheSearchAndTheSynonymsOnTheCurrentGoods)
{
    ASSERT_TRUE(book->ToolButton4->isEnabled());
    // The lists are compared in order: the search comes first in the menu, the synonyms second.
    EXPECT_EQ((QList<QAction*>{book->ActionFindInBadSEries, book->ActionSynonimsBrak}),
              book->ToolButton4->menu()->actions());
    ASSERT_TRUE(book->Table()->Locate(QStringLiteral("ID"), aspirin));
    book->ActionFindInBadSEries->trigger();
    TSearchInBadSeriesForm* search = TSearchInBadSeriesForm::Existing();
    ASSERT_TRUE(search);
    EXPECT_TRUE(search->isVisible());
    EXPECT_EQ(book.get(), search->ProxyOwner());
    EXPECT_EQ(aspirin, search->ID_GoodsThis());
    ASSERT_EQ(1, search->Query->RecordCount());
    EXPECT_EQ(QStringLiteral("AB-12"), search->Query->FieldByName(QStringLiteral("SERIA"))->AsString());

    // The goods box is used: the search follows the book's rows.
    ASSERT_TRUE(book->Table()->Locate(QStringLiteral("ID"), other));
    // No command is given again and no events are pumped: the move of the current row alone has
    // updated the search by the time Locate returns.
    EXPECT_EQ(other, search->ID_GoodsThis());
    ASSERT_EQ(1, search->Query->RecordCount());
    EXPECT_EQ(QStringLiteral("CD-34"), search->Query->FieldByName(QStringLiteral("SERIA"))->AsString());

    book->ActionSynonimsBrak->trigger();
    TSynonimsBrakForm* synonyms = TSynonimsBrakForm::Existing();
    ASSERT_TRUE(synonyms);
    EXPECT_TRUE(synonyms->isVisible());
    // The synonyms window keeps the goods id as text, hence the conversion; the book stands on the
    // second goods at this moment.
    EXPECT_EQ(QString::number(other), synonyms->ThisNN());
    ASSERT_TRUE(book->Table()->Locate(QStringLiteral("ID"), aspirin));
    EXPECT_EQ(QString::number(aspirin), synonyms->ThisNN());
    EXPECT_EQ(QStringLiteral("Синонимы к: Аспирин (") + QString::number(aspirin) + u')', synonyms->windowTitle());
    book->resize(1100, 500);
    saveShot(book.get(), "goods-book-brak.png");
    synonyms->resize(600, 300);
    saveShot(synonyms, "goods-book-synonyms.png");
}

// Loads the journal for March 2024 and waits for it. The return type is void because the ASSERT
// macros require it.
void openAll(TOutJournalGoodsForm& form)
{
    form.EditMinDate->setDate(QDate(2024, 3, 1));
    form.EditMaxDate->setDate(QDate(2024, 3, 31));
    form.EditOrder->setCurrentIndex(7);
    form.Open();
    // Open() returns while the rows may still be loading; the event loop must run until Loading()
    // ends, at most 30 seconds, before the table is used.
    ASSERT_TRUE(PumpUntil([&form] { return !form.Loading(); }, 30000));
    ASSERT_TRUE(form.Table() && form.Table()->Active());
}

// The journal's fixture empties the rejected series; their registrations go first, and this
// test's go with it.
class SalesJournalBadSeriesTest : public OutJournalGoodsTest
{
protected:
    void SetUp() override
    {
        RegisterRegisters();
        exec("delete from bad_series_reg");
        OutJournalGoodsTest::SetUp();
    }
    void TearDown() override
    {
        exec("delete from bad_series_reg");
        OutJournalGoodsTest::TearDown();
    }
};

// The sales journal's "Забраковка" searches the book on the row's goods, and on its series too.
TEST_F(SalesJournalBadSeriesTest, TheBadSeriesMenuSearchesTheRowsGoodsAndSeries)
{
    exec("insert into bad_s_letters (id, name, date_doc) values (601, 'Письмо 1', '2024-01-10')");
    exec("insert into bad_series (id, id_bad_s_letters, name, seria, serianorm) values "
         "(611, 601, 'Аспирин', 'AB-12', km_normalizeseria('AB-12'))");
    // Goods 71 comes from the journal's fixture, as does row 301 used below; the fixed ids must
    // match it.
    exec("insert into bad_series_reg (id_bad_series, id_goods) values (611, 71)");
    TOutJournalGoodsForm form;
    openAll(form);
    ASSERT_TRUE(form.Table()->Locate(QStringLiteral("ID"), 301));
    ASSERT_TRUE(form.N5->isEnabled());
    form.N5->trigger();
    TSearchInBadSeriesForm* search = TSearchInBadSeriesForm::Existing();
    ASSERT_TRUE(search);
    EXPECT_TRUE(search->isVisible());
    EXPECT_EQ(71, search->ID_GoodsThis());
    // This command passes the goods alone, so the series box stays empty and the one series
    // registered for goods 71 is found.
    EXPECT_EQ(QString(), search->EditSeria->text());
    EXPECT_EQ(1, search->Query->RecordCount());

    ASSERT_TRUE(form.NGetBadSeries->isEnabled());
    form.NGetBadSeries->trigger();
    // The second command reuses the open window instead of making another; it now fills in the
    // series of row 301 as well.
    EXPECT_EQ(search, TSearchInBadSeriesForm::Existing());
    EXPECT_EQ(QStringLiteral("AB-12"), search->EditSeria->text());
    EXPECT_EQ(1, search->Query->RecordCount());
    // The window is deleted here, before the form on the stack goes out of scope; this fixture's
    // own TearDown does not do it.
    delete search;
}

} // namespace
