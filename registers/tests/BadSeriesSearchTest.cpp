/*
 * Runs the bad-series search, the synonym groups of goods, the producer country lookup and two
 * windows against a test database. Every test starts from three series, s1 to s3, each tied to one
 * goods through bad_series_reg. found() builds the query from the criteria, runs it and returns
 * sorted ids, so expectations are plain id lists. The synonym tests reuse the same series to show
 * how a group widens a search by goods.
 */
#include "registers/BadSeriesSearch.h"

#include "registers/BadSeriesSearchForm.h"
#include "registers/BadSeriesSearchSynonyms.h"
#include "registers/tests/BadSeriesImportFixture.h"
#include "testkit/RefusingTrigger.h"
#include "testkit/WindowShots.h"

#include <QCheckBox>
#include <QLineEdit>

namespace {

class BadSeriesSearchTest : public BadSeriesImportBase
{
protected:
    void SetUp() override
    {
        BadSeriesImportBase::SetUp();
        // There is no where clause, so every goods row present loses its group; the three goods
        // below are inserted afterwards and name no group.
        exec(QStringLiteral("update goods set id_group_bad_series = null"));
        aspirin = goods(QStringLiteral("Аспирин"));
        aspirinC = goods(QStringLiteral("Аспирин С"));
        other = goods(QStringLiteral("Анальгин"));
        const qint64 l = exec(QStringLiteral("insert into bad_s_letters (name, date_doc) values ('П-1', '2023-01-10') "
                                              "returning id"))
                             .toLongLong();
        // AB-12 is also the start of AB-123, which lets the tests tell a contained match (s1 and
        // s3) from an exact one (s1).
        s1 = series(l, QStringLiteral("Аспирин"), QStringLiteral("AB-12"), aspirin);
        s2 = series(l, QStringLiteral("Аспирин С"), QStringLiteral("XY 77"), aspirinC);
        // The apostrophe part is in the series name alone; the linked goods is plain "Анальгин",
        // so a hit on "д'арк" has to come from bad_series.name.
        s3 = series(l, QStringLiteral("Анальгин д'Арк"), QStringLiteral("AB-123"), other);
    }
    static qint64 goods(const QString& Name)
    {
        return exec(QStringLiteral("insert into goods (name) values (?) returning id"), {Name}).toLongLong();
    }
    // Binds the same text twice, once as typed and once through km_normalizeseria, then links the
    // new row to its goods by the returned id.
    static qint64 series(qint64 Letter, const QString& Name, const QString& Seria, qint64 Goods)
    {
        const qint64 id = exec(QStringLiteral("insert into bad_series (id_bad_s_letters, name, seria, serianorm) values "
                                               "(?, ?, ?, km_normalizeseria(?)) returning id"),
                                {Letter, Name, Seria, Seria})
                              .toLongLong();
        exec(QStringLiteral("insert into bad_series_reg (id_bad_series, id_goods) values (?, ?)"), {id, Goods});
        return id;
    }
    QList<qint64> found(const TBadSeriesSearchCriteria& C)
    {
        const TBadSeriesSearchQuery q = BuildBadSeriesSearch(*dm, C);
        TClientDataSet result;
        dm->ReadQuery(&result, q.SQL, q.ParamNames, q.ParamValues);
        QList<qint64> ids;
        for (result.First(); !result.Eof(); result.Next())
            ids.append(result.FieldByName(QStringLiteral("ID"))->AsLargeInt());
        // The query's own order is not checked. Expected lists must be ascending, and s1, s2, s3
        // relies on ids rising with insertion.
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    qint64 aspirin = 0, aspirinC = 0, other = 0, s1 = 0, s2 = 0, s3 = 0;
};

TEST_F(BadSeriesSearchTest, CriteriaFindTheirSeries)
{
    // Built inside the test body because the expected lists copy ids that SetUp has to fill first.
    struct
    {
        const char* Case;
        std::function<void(TBadSeriesSearchCriteria&)> Set;
        QList<qint64> Expected;
    } cases[] = {
        {"nothing", [](TBadSeriesSearchCriteria&) {}, {s1, s2, s3}},
        {"series contained", [](TBadSeriesSearchCriteria& c) { c.Seria = QStringLiteral(" ab12"); }, {s1, s3}},
        {"series exact",
         [](TBadSeriesSearchCriteria& c) {
             // Lower case still equals the stored AB-12, while AB-123 drops out once equality is
             // asked for.
             c.Seria = QStringLiteral("ab-12");
             c.SeriaEqual = true;
         },
         {s1}},
        {"goods text with an apostrophe", [](TBadSeriesSearchCriteria& c) { c.GoodsText = QStringLiteral("д'арк"); }, {s3}},
        {"goods alone", [this](TBadSeriesSearchCriteria& c) { c.GoodsID = aspirin; }, {s1}},
        {"period after the letter", [](TBadSeriesSearchCriteria& c) { c.MinDateDoc = QDate(2023, 2, 1); }, {}},
    };
    for (const auto& c : cases) {
        // Fresh criteria for each case, so no setting carries over into the next one.
        TBadSeriesSearchCriteria criteria;
        c.Set(criteria);
        EXPECT_EQ(found(criteria), c.Expected) << c.Case;
    }
    // A typed text never becomes part of the statement.
    TBadSeriesSearchCriteria typed;
    // The quote would end a string literal if the text were pasted into the SQL. Running the query
    // as well covers Packer and Param, and no row may match.
    typed.GoodsText = QStringLiteral("') or 1=1 --");
    typed.Packer = QStringLiteral("x'");
    typed.Param = QStringLiteral("y'");
    EXPECT_FALSE(BuildBadSeriesSearch(*dm, typed).SQL.contains(QStringLiteral("1=1 --")));
    EXPECT_TRUE(found(typed).isEmpty());
}

TEST_F(BadSeriesSearchTest, SynonymGroupsJoinAndLeave)
{
    // Passing group 0 asks for a new group; its id is returned and both the main goods and the
    // listed one carry it.
    const qint64 group = AddBadSeriesSynonyms(*dm, 0, aspirin, {aspirinC});
    EXPECT_NE(group, 0);
    EXPECT_EQ(BadSeriesSynonymGroup(*dm, aspirin), group);
    EXPECT_EQ(BadSeriesSynonymGroup(*dm, aspirinC), group);
    TBadSeriesSearchCriteria byGoods;
    byGoods.GoodsID = aspirin;
    // Searching by one goods takes in its whole group: aspirin alone gives s1, and with aspirinC
    // joined s2 comes too.
    EXPECT_EQ(found(byGoods), (QList<qint64>{s1, s2}));
    // A second group is a new one.
    const qint64 second = AddBadSeriesSynonyms(*dm, 0, other, {});
    EXPECT_NE(second, group);

    RemoveBadSeriesSynonym(*dm, aspirinC);
    EXPECT_EQ(BadSeriesSynonymGroup(*dm, aspirinC), 0);
    EXPECT_EQ(found(byGoods), (QList<qint64>{s1}));
}

TEST_F(BadSeriesSearchTest, ARefusedGoodsLeavesEveryGoodsOutOfTheGroup)
{
    const QStringList before = TablesSnapshot(db(), {QStringLiteral("GOODS")});
    {
        // Refuses the update of the aspirin row only, and lives just for this block. Whichever
        // goods is written first, the table must equal the snapshot afterwards.
        const TRefusingTrigger refuse(db(), QStringLiteral("goods"), QStringLiteral("update"),
                                      QStringLiteral("new.id = ") + QString::number(aspirin));
        EXPECT_THROW(AddBadSeriesSynonyms(*dm, 0, aspirin, {aspirinC}), Exception);
    }
    EXPECT_EQ(before, TablesSnapshot(db(), {QStringLiteral("GOODS")}));
    EXPECT_EQ(BadSeriesSynonymGroup(*dm, aspirinC), 0);
}

TEST_F(BadSeriesSearchTest, AProducersCountryIsShownByItsName)
{
    const qint64 country = exec(QStringLiteral("insert into countries (name) values ('Индия') returning id")).toLongLong();
    const qint64 withCountry =
        exec(QStringLiteral("insert into producers (name, id_countries) values ('Ранбакси', ?) returning id"), {country})
            .toLongLong();
    const qint64 without = exec(QStringLiteral("insert into producers (name) values ('Без страны') returning id")).toLongLong();
    EXPECT_EQ(BadSeriesProducerCountry(*dm, withCountry), QStringLiteral("Индия"));
    EXPECT_EQ(BadSeriesProducerCountry(*dm, without), QString());
    // An id well past the last insert stands for a missing producer; it gives the same empty text
    // as a producer without a country.
    EXPECT_EQ(BadSeriesProducerCountry(*dm, without + 1000), QString());
}

TEST_F(BadSeriesSearchTest, WindowsFollowTheirGoods)
{
    TSearchInBadSeriesForm* search = TSearchInBadSeriesForm::GetSearchInBadSeriesForm(nullptr);
    ASSERT_EQ(TSearchInBadSeriesForm::Existing(), search);
    search->CheckSeriaEqual->setChecked(false);
    // An empty goods box does not take the goods of a row scrolled to.
    ShowSearchInBadSeries(false, false, QString(), aspirin, 0);
    EXPECT_EQ(search->ID_GoodsThis(), 0);
    EXPECT_EQ(search->Query->RecordCount(), 3);
    // "xy77" finds the stored "XY 77" because both normalise alike, and with aspirinC as the goods
    // only s2 is left.
    ShowSearchInBadSeries(true, true, QStringLiteral("xy77"), aspirinC, 0);
    EXPECT_EQ(search->ID_GoodsThis(), aspirinC);
    EXPECT_EQ(search->Query->RecordCount(), 1);
    search->resize(900, 500);
    saveShot(search, "b53b-search.png");
    delete search;
    // Existing() must forget a deleted window, or later callers would get a dangling pointer.
    EXPECT_EQ(TSearchInBadSeriesForm::Existing(), nullptr);

    AddBadSeriesSynonyms(*dm, 0, aspirin, {aspirinC});
    auto* synonyms = new TSynonimsBrakForm(nullptr);
    synonyms->SetThisNN(QString::number(aspirin));
    // The list includes the shown goods itself: aspirin plus aspirinC makes two rows.
    EXPECT_EQ(synonyms->Query->RecordCount(), 2);
    EXPECT_EQ(synonyms->windowTitle(), QStringLiteral("Синонимы к: Аспирин (") + QString::number(aspirin) + u')');
    // The delete action works on the current row, so the cursor has to stand on aspirinC first.
    ASSERT_TRUE(synonyms->Query->Locate(QStringLiteral("ID"), aspirinC));
    synonyms->ActionDELETEExecute();
    EXPECT_EQ(synonyms->Query->RecordCount(), 1);
    // Taking the shown goods itself out empties the list.
    synonyms->Query->First();
    synonyms->ActionDELETEExecute();
    EXPECT_EQ(synonyms->Query->RecordCount(), 0);
    delete synonyms;
}

} // namespace
