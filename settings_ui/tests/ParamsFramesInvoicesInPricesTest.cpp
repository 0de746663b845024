// The pages of the pricing of incoming invoices: defaults, places, round trips; the price bands of
// vital drugs and the percents of narcotic drugs.
#include "settings_ui/ParamsFramesInvoicesInPrices.h"
#include "settings_ui/tests/ParamsPageFixture.h"
#include "testkit/Printers.h"

#include "core/TStringList.h"
#include "datamodule/DBMainUnitOrgs.h"
#include "datamodule/DBMainUnitPrices.h"
#include "platform/dataset/ClientDataSet.h"

#include <QComboBox>

namespace {

class ParamsFramesInvoicesInPricesTest : public ParamsPageTest
{
protected:
    // Each call builds a new ini object over the same database settings, so it can be used as a
    // temporary for a single read or write.
    TMyDBIniFile shared() { return TMyDBIniFile(nullptr, *dm->Ini()); }
    QStringList sectionLines(const QString& Section)
    {
        // Returns the section's "key=value" lines. The raw text is compared, so the number format
        // and omitted parts count as well.
        TStringList lines;
        shared().ReadSectionValues(Section, lines);
        // Sorted by character code, not by number, to make the expected lists independent of
        // storage order. Since "0" comes before "=" and "=" before "_", the keys 50, 500 and 500_7
        // come out as "500=", "500_7=", "50=".
        QStringList sorted = lines.toStringList();
        sorted.sort();
        return sorted;
    }
    // A dataset's rows: the fields' texts joined by "|".
    static QStringList rows(TDataSet* DataSet, const QStringList& Fields)
    {
        QStringList out;
        // Walks the dataset itself, so its current row is lost; a caller that needs a certain row
        // has to Locate it again afterwards.
        for (DataSet->First(); !DataSet->Eof(); DataSet->Next()) {
            QStringList texts;
            // A null field becomes "-", which keeps "no value" apart from both 0 and an empty
            // text.
            for (const QString& f : Fields)
                texts << (DataSet->FieldByName(f)->IsNull() ? QStringLiteral("-") : DataSet->FieldByName(f)->AsString());
            out << texts.join(u'|');
        }
        return out;
    }
    // The dataset must already be inserting or editing, normally after Append, because Post ends
    // that state here. Values needs at least as many entries as Fields, as both are read by the
    // same index.
    static void setRow(TDataSet* DataSet, const QStringList& Fields, const QVariantList& Values)
    {
        for (int i = 0; i < Fields.size(); ++i) {
            // A null variant clears the field instead of writing 0: for MAXDISCOUNT the two
            // differ, null meaning no limit.
            if (Values[i].isNull())
                DataSet->FieldByName(Fields[i])->Clear();
            else
                DataSet->FieldByName(Fields[i])->SetAsVariant(Values[i]);
        }
        DataSet->Post();
    }
};

// The organisation chooser the ellipsis opens: answers with the id it is given (0: cancelled).
class TAnsweringOrgChooser : public IDMOrgChooser
{
public:
    qint64 Answer = 0;
    // Copies of the requests in call order, cancelled ones included, so a test can look at them
    // after the clicks.
    QList<TOrgChooserRequest> Asked;
    bool ChooseOrg(const TOrgChooserRequest& Request, qint64& ResultOrg) override
    {
        // ResultOrg is set even for a cancelled choice (to 0), so the caller has to go by the
        // returned bool.
        Asked << Request;
        ResultOrg = Answer;
        return Answer != 0;
    }
};

// The column order of the expected row texts. In those rows TAG0 is 1 for a band whose MAXPRICE is
// 0, the one without an upper price, and 0 otherwise.
const QStringList bandFields{"MAXPRICE", "PERCENT", "PERCENTOPT", "MAXDISCOUNT", "ID_ORGS", "TAG0"};

} // namespace

TEST_F(ParamsFramesInvoicesInPricesTest, FreshStoreShowsTheDefaultsAndValuesLandWhereTheyBelong)
{
    auto prices = open<TParamsFrameDocsInvoicesInPrices>();
    // The rounding lists start at -1, no choice, because 0 is already the number of their first
    // entry.
    expectDefaults(*prices, {{"pricescripts", QStringList()},
                             {"NoDefaultRSCens", false},
                             {"AllwaysEqualCens", false},
                             {"EqualRSCens", false},
                             {"EqualRSCensPercent", 0.0},
                             {"EqualRSCensScript", QString()},
                             {"DefaultInvoiceRound", -1},
                             {"DefaultInvoiceRoundUp", false},
                             {"DefaultInvoiceRoundIsLiveneed", -1},
                             {"DefaultInvoiceRoundUpIsLiveneed", false},
                             {"Value1470", 0.0},
                             {"CensFromSpec", false},
                             {"ConfirmNullPricesInInvoice", false},
                             {"ConfirmPriceRegInInvoice", false},
                             {"ConfirmPriceRegInInvoice1", false},
                             {"ConfirmSmallPercentInInInvoice", QString()}});
    // Keys do not always match the binding names: AllwaysEqualCens is kept as AllwayEqualCens. The
    // store Other with an empty key marks a table that fills a whole section, one key for each
    // saved row, and so has no single place.
    expectPlaces(*prices, {{"pricescripts", TParamStore::Other, "pricescripts", ""},
                           {"NoDefaultRSCens", TParamStore::Shared, "common", "NoDefaultRSCens"},
                           {"AllwaysEqualCens", TParamStore::Shared, "common", "AllwayEqualCens"},
                           {"EqualRSCens", TParamStore::Shared, "common", "EqualRSCens"},
                           {"EqualRSCensPercent", TParamStore::Shared, "common", "EqualRSCensPercent"},
                           {"EqualRSCensScript", TParamStore::Shared, "common", "EqualRSCensScript"},
                           {"DefaultInvoiceRound", TParamStore::Shared, "common", "DefaultInvoiceRound"},
                           {"DefaultInvoiceRoundUp", TParamStore::Shared, "common", "DefaultInvoiceRoundUp"},
                           {"DefaultInvoiceRoundIsLiveneed", TParamStore::Shared, "common", "DefaultInvoiceRoundIsLiveneed"},
                           {"DefaultInvoiceRoundUpIsLiveneed", TParamStore::Shared, "common",
                            "DefaultInvoiceRoundUpIsLiveneed"},
                           {"Value1470", TParamStore::Shared, "common", "value1470"},
                           {"CensFromSpec", TParamStore::Shared, "common", "censfromspec"},
                           {"ConfirmNullPricesInInvoice", TParamStore::Shared, "common", "ConfirmNullPricesInInvoice"},
                           {"ConfirmPriceRegInInvoice", TParamStore::Shared, "common", "ConfirmPriceRegInInvoice"},
                           {"ConfirmPriceRegInInvoice1", TParamStore::Shared, "common", "ConfirmPriceRegInInvoice1"},
                           {"ConfirmSmallPercentInInInvoice", TParamStore::Shared, "common",
                            "confirmsmallpercentinininvoice"}});
    // The rounding lists hold the modes by number.
    EXPECT_EQ(qobject_cast<QComboBox*>(prices->Binding("DefaultInvoiceRound")->Control)->itemText(4), QStringLiteral("1р"));

    auto first = open<TParamsFrameDocsInvoicesInPricesFirst>();
    expectDefaults(*first, {{"FirstPercentFormula", 0},
                            {"FirstNacenType", 2},
                            {"ConfirmMaxPricesInInvoice", false},
                            {"ConfirmMaxPricesRegInInvoice", false}});
    // FirstPercentFormula is kept under NewFirstPercentFormula, so the key cannot be derived from
    // the binding name.
    expectPlaces(*first, {{"FirstPercentFormula", TParamStore::Shared, "common", "NewFirstPercentFormula"},
                          {"FirstNacenType", TParamStore::Shared, "common", "FirstNacenType"},
                          {"ConfirmMaxPricesInInvoice", TParamStore::Shared, "common", "ConfirmMaxPricesInInvoice"},
                          {"ConfirmMaxPricesRegInInvoice", TParamStore::Shared, "common", "ConfirmMaxPricesRegInInvoice"}});
    EXPECT_EQ(first->Bindings().size(), 4); // the script edit beside them is shown only

    auto liveneed = open<TParamsFrameDocsInvoicesInPricesFirstIsLveneed>();
    expectDefaults(*liveneed, {{"IsLiveNeedPercEnabled", false},
                               {"IsLiveNeedPercWHSStorages", false},
                               {"gnvlspercent", QStringList()},
                               {"IsliveneedNarcoticPercents", QStringList()},
                               {"FirstPercentFormulaGNVLS", 0},
                               {"MaxOutPriceFromRegistryPriority", 0}});
    // The two tables on this page each own a section, gnvlspercent and IsliveneedNarcoticPercents;
    // the tests further down check what their keys look like. The registry priority is saved under
    // a key spelled with "Reestr".
    expectPlaces(*liveneed, {{"IsLiveNeedPercEnabled", TParamStore::Shared, "common", "IsLiveNeedPercEnabled"},
                             {"IsLiveNeedPercWHSStorages", TParamStore::Shared, "common", "IsLiveNeedPercWHSStorages"},
                             {"gnvlspercent", TParamStore::Other, "gnvlspercent", ""},
                             {"IsliveneedNarcoticPercents", TParamStore::Other, "IsliveneedNarcoticPercents", ""},
                             {"FirstPercentFormulaGNVLS", TParamStore::Shared, "common", "NewFirstPercentFormulagnvls"},
                             {"MaxOutPriceFromRegistryPriority", TParamStore::Shared, "common",
                              "NewMaxOutPriceFromReestrPriority"}});

    auto groups = open<TParamsFrameDocsInvoicesInPricesGroups>();
    expectDefaults(*groups, {{"RSCensFromAdvGr", false},
                             {"RSCensFromAdvGr1", false},
                             {"RSCensFromAvgPRices", false},
                             {"RSCensFromAdvGrOrderList", QString()},
                             {"CheckDivnRound", false},
                             {"NacAltGrControl", 0},
                             {"NacAltGrCOntrolOsnOut", QString()},
                             {"NacAltGrControlOsnIn", QString()}});
    // The three NacAltGr values go to section ininvoices, the others on this page to common.
    expectPlaces(*groups, {{"RSCensFromAdvGr", TParamStore::Shared, "common", "rsCensFromAdvGr"},
                           {"RSCensFromAdvGr1", TParamStore::Shared, "common", "rsCensFromAdvGr1"},
                           {"RSCensFromAvgPRices", TParamStore::Shared, "common", "rsCensFromAvgPrices"},
                           {"RSCensFromAdvGrOrderList", TParamStore::Shared, "common", "rscensfromadvgrorderList"},
                           {"CheckDivnRound", TParamStore::Shared, "common", "checkdivnround"},
                           {"NacAltGrControl", TParamStore::Shared, "ininvoices", "nacaltgrcontrol"},
                           {"NacAltGrCOntrolOsnOut", TParamStore::Shared, "ininvoices", "nacaltgrcontrolosnout"},
                           {"NacAltGrControlOsnIn", TParamStore::Shared, "ininvoices", "nacaltgrcontrolosnin"}});

    auto z = open<TParamsFrameDocsInvoicesInPricesZ>();
    expectDefaults(*z, {{"NoDefaultZCens", false}, {"EqualCens", false}, {"EqualCensPercent", 0.0}, {"EqualCensScript", QString()}});
    expectPlaces(*z, {{"NoDefaultZCens", TParamStore::Shared, "common", "NoDefaultZCens"},
                      {"EqualCens", TParamStore::Shared, "common", "EqualCens"},
                      {"EqualCensPercent", TParamStore::Shared, "common", "EqualCensPercent"},
                      {"EqualCensScript", TParamStore::Shared, "common", "EqualCensScript"}});

    // Kept after all the default checks: a round trip saves values into the shared store, and a
    // page opened afterwards could no longer show its defaults.
    for (const QMetaObject* page :
         {&TParamsFrameDocsInvoicesInPrices::staticMetaObject, &TParamsFrameDocsInvoicesInPricesFirst::staticMetaObject,
          &TParamsFrameDocsInvoicesInPricesFirstIsLveneed::staticMetaObject,
          &TParamsFrameDocsInvoicesInPricesGroups::staticMetaObject, &TParamsFrameDocsInvoicesInPricesZ::staticMetaObject}) {
        checkRoundTrip(page);
        // Opened anew from the meta object, so the picture shows a page freshly loaded after the
        // round trip. The fixed size keeps the pictures comparable between runs.
        std::unique_ptr<TParamsPage> shot = open(page);
        shot->resize(640, 560);
        shot->show();
        saveShot(shot.get(), (QByteArray(page->className()) + ".png").constData());
    }
}

TEST_F(ParamsFramesInvoicesInPricesTest, ARoundingListWithoutAChoiceStoresMinusOne)
{
    // Starting from 3 proves that the -1 found later was written by the save and is not just the
    // default of a missing key.
    shared().SetDefaultInvoiceRound(3);
    auto page = open<TParamsFrameDocsInvoicesInPrices>();
    EXPECT_EQ(ControlValue(page->Binding("DefaultInvoiceRound")->Control), 3);
    SetControlValue(page->Binding("DefaultInvoiceRound")->Control, -1);
    page->Save();
    // Read as text with an empty default, so a missing key fails here, where a numeric read
    // falling back to -1 would pass.
    EXPECT_EQ(shared().ReadString("common", "DefaultInvoiceRound", ""), QStringLiteral("-1"));
    // This list was never touched: saving the page writes its unchosen state as well.
    EXPECT_EQ(shared().ReadString("common", "DefaultInvoiceRoundIsLiveneed", ""), QStringLiteral("-1"));
}

TEST_F(ParamsFramesInvoicesInPricesTest, PriceBandsLoadInOrderAndSaveOneKeyARow)
{
    TMyDBIniFile ini = shared();
    // A key is the upper price, with "_" and the organisation's id for a band of one organisation;
    // the value is percent, wholesale-side PERCENTOPT and discount limit, parted by semicolons. So
    // "500_7" with "12;10;3" is the band up to 500 of organisation 7. The keys are written out of
    // order so that the order shown must come from loading.
    for (const auto& [key, value] : {std::pair{"1000", "20;15;5"}, std::pair{"0", "10"}, std::pair{"50", "30;25"},
                                     std::pair{"500_7", "12;10;3"}, std::pair{"500", "25,5;20;x"}, std::pair{"0_7", "8;6;1"}})
        ini.WriteString("gnvlspercent", key, value);
    auto page = open<TParamsFrameDocsInvoicesInPricesFirstIsLveneed>();
    // Shown with the workstation's decimal comma. Within an organisation the bands run upwards, the band without an upper price last; a value
    // with a percent only has no discount limit, a discount that is no number is 0.
    EXPECT_EQ(rows(page->Bands, bandFields), QStringList({"50|30|25|-|-|0", "500|25,5|20|0|-|0", "1000|20|15|5|-|0",
                                                          "0|10|0|-|-|1", "500|12|10|3|7|0", "0|8|6|1|7|1"}));

    // Removed: the band up to 1000; added: two rows of one key, the later one wins.
    ASSERT_TRUE(page->Bands->Locate("MAXPRICE", 1000));
    // Delete acts on the current row, so the Locate before it has to succeed; hence the ASSERT.
    page->Bands->Delete();
    page->Bands->Append();
    // Same upper price and organisation as the row after it, so both map to key 200_7. The table
    // accepts both; they only collide on saving.
    setRow(page->Bands, {"MAXPRICE", "PERCENT", "PERCENTOPT", "MAXDISCOUNT", "ID_ORGS"}, {200, 40, 30, QVariant(), 7});
    page->Bands->Append();
    setRow(page->Bands, {"MAXPRICE", "PERCENT", "PERCENTOPT", "MAXDISCOUNT", "ID_ORGS"}, {200, 41.5, 31, 2, 7});
    page->Save();

    // Saving normalises the values: the comma of 25,5 becomes a point, the unreadable "x" becomes
    // 0, a lone "10" gets its second part as "10;0", and a null discount limit drops the third
    // part. Key 1000 is gone, so saving also removes the keys of deleted rows.
    EXPECT_EQ(sectionLines("gnvlspercent"),
              QStringList({"0=10;0", "0_7=8;6;1", "200_7=41.5;31;2", "500=25.5;20;0", "500_7=12;10;3", "50=30;25"}));
    // The pricing's bands follow at once, a band without a discount limit keeping none.
    const TGNVLSTables tables = GNVLSTables();
    // Six loaded, one deleted, two added that share one key: 6 - 1 + 1 = 6.
    ASSERT_EQ(tables.GNVLS.size(), 6);
    // Without this flag the checks inside the loop would pass unnoticed if the band were absent.
    bool sawNoLimit = false;
    for (const GNVLSREC& band : tables.GNVLS) {
        if (band.ID_ORGS == 0 && band.MAXPRICE.isZero()) {
            sawNoLimit = true;
            // A missing limit turns into INT_MAX in the pricing's tables, whereas a stored 0 is a
            // real limit of 0.
            EXPECT_EQ(band.MAXDISCOUNT, INT_MAX);
            EXPECT_EQ(band.MAXPERCENT, 10);
        }
        if (band.ID_ORGS == 7 && band.MAXPRICE == Currency::fromDouble(200))
            EXPECT_EQ(band.MAXPERCENT, 41.5);
    }
    EXPECT_TRUE(sawNoLimit);

    // Opened again, the saved bands read back as they were left.
    page.reset();
    // The band up to 200 was appended last but now stands first within organisation 7, ahead of
    // 500, because loading sorts the bands again.
    auto again = open<TParamsFrameDocsInvoicesInPricesFirstIsLveneed>();
    EXPECT_EQ(rows(again->Bands, bandFields), QStringList({"50|30|25|-|-|0", "500|25,5|20|0|-|0", "0|10|0|-|-|1",
                                                           "200|41,5|31|2|7|0", "500|12|10|3|7|0", "0|8|6|1|7|1"}));
}

TEST_F(ParamsFramesInvoicesInPricesTest, NarcoticPercentsOneKeyAnOrganisation)
{
    TMyDBIniFile ini = shared();
    // Here the underscore has two jobs: in the key it precedes the organisation's id, in the value
    // it parts PERCENT from PERCENTOPT. "PERCENT_9" with "45,5_35" gives 45,5 and 35 for
    // organisation 9.
    ini.WriteString("IsliveneedNarcoticPercents", "PERCENT", "50_40");
    ini.WriteString("IsliveneedNarcoticPercents", "PERCENT_9", "45,5_35");
    // Id 0 loads as no organisation, so this row appears beside the plain PERCENT one with a null
    // ID_ORGS.
    ini.WriteString("IsliveneedNarcoticPercents", "PERCENT_0", "1_1");
    auto page = open<TParamsFrameDocsInvoicesInPricesFirstIsLveneed>();
    EXPECT_EQ(rows(page->Narcotics, {"PERCENT", "PERCENTOPT", "ID_ORGS"}),
              QStringList({"50|40|-", "1|1|-", "45,5|35|9"}));
    // Takes out the row that came from PERCENT_0. Without it, two rows without an organisation
    // would compete for the key PERCENT on saving.
    ASSERT_TRUE(page->Narcotics->Locate("PERCENT", 1));
    page->Narcotics->Delete();
    page->Narcotics->Append();
    setRow(page->Narcotics, {"PERCENT", "PERCENTOPT", "ID_ORGS"}, {60, 55, 12});
    page->Save();
    // PERCENT_0 has disappeared with its row, and the decimal comma is again stored as a point.
    // PERCENT_12 precedes PERCENT_9 because the lines are sorted as text.
    EXPECT_EQ(sectionLines("IsliveneedNarcoticPercents"),
              QStringList({"PERCENT=50_40", "PERCENT_12=60_55", "PERCENT_9=45.5_35"}));
    // The pricing's tables already hold the saved rows: the general one and those of organisations
    // 9 and 12.
    EXPECT_EQ(GNVLSTables().NarcoticPercents.size(), 3);
}

TEST_F(ParamsFramesInvoicesInPricesTest, TheOrganisationButtonSetsTheChosenStorage)
{
    TAnsweringOrgChooser chooser;
    // Declared after the chooser so that it is destroyed first, while the chooser it points to
    // still exists.
    const TRegistration<IDMOrgChooser> registration{&chooser};
    auto page = open<TParamsFrameDocsInvoicesInPricesFirstIsLveneed>();
    page->Bands->Append();
    // setRow posts the row, so the first ChooseOrg starts from a finished row and not from a
    // pending insert.
    setRow(page->Bands, {"MAXPRICE", "PERCENT"}, {100, 20});

    chooser.Answer = 0; // cancelled: the row stays
    page->ChooseOrg(page->Bands);
    EXPECT_TRUE(page->Bands->FieldByName("ID_ORGS")->IsNull());
    chooser.Answer = 42;
    page->ChooseOrg(page->Bands);
    EXPECT_EQ(page->Bands->FieldByName("ID_ORGS")->AsLargeInt(), 42);
    // ChooseOrg posts its own change; a row left in edit state would depend on someone else
    // posting it.
    EXPECT_EQ(page->Bands->State(), dsBrowse);
    page->ChooseOrg(page->Narcotics); // an empty table gets a row
    EXPECT_EQ(rows(page->Narcotics, {"ID_ORGS"}), QStringList({"42"}));

    // The cancelled call counts too: 0 is cancelled, 1 the band, 2 the narcotic row. The ASSERT
    // guards the indexing that follows.
    ASSERT_EQ(chooser.Asked.size(), 3);
    EXPECT_EQ(int(chooser.Asked[1].OrgType), int(TOrgType::atStorage));
    EXPECT_EQ(chooser.Asked[1].Caption, QStringLiteral("Выберите организацию:"));
    // The row had just been added with no organisation, and a null id is passed on as 0.
    EXPECT_EQ(chooser.Asked[2].CurrentID, 0);
    page->Save();
    // The chosen id becomes part of the key, 100_42. PERCENTOPT was never filled in and is saved
    // as 0, while the null discount limit leaves no third part.
    EXPECT_EQ(sectionLines("gnvlspercent"), QStringList({"100_42=20;0"}));
}
