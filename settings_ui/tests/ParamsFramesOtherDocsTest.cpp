// The pages of other documents: defaults, places, round trips, the service-job deadline that may be
// none and the numbered waybill rows.
#include "settings_ui/ParamsFramesOtherDocs.h"
#include "settings_ui/tests/ParamsPageFixture.h"
#include "testkit/Printers.h"

#include <QLineEdit>

namespace {

// Fixture for the document pages. The first test walks six page classes: it checks what an
// untouched store shows and where values are kept, then lets checkRoundTrip write changed values
// and reads some back through the ini objects. The second drives one page by hand, from typed text
// through Save to the store and into a newly opened page. The state between the steps lives in the
// stores behind dm, so checks of defaults must precede anything that saves.
class ParamsFramesOtherDocsTest : public ParamsPageTest
{
protected:
    // Builds a new wrapper over the ini that dm holds on each call, so a check made after Save
    // does not go through the page that saved.
    TMyDBIniFile shared() { return TMyDBIniFile(nullptr, *dm->Ini()); }
};

} // namespace

TEST_F(ParamsFramesOtherDocsTest, FreshStoreShowsTheDefaultsAndValuesLandWhereTheyBelong)
{
    auto defect = open<TParamsFrameDocsManualDefect>();
    // The expected value is an empty list, not an empty string as for ExportPreqPath below.
    expectDefaults(*defect, {{"export_manual_defect_scripts", QStringList()}});
    expectPlaces(*defect, {{"export_manual_defect_scripts", TParamStore::Other, "export_manual_defect_scripts", ""}});
    auto accOper = open<TParamsFrameAccOper>();
    expectDefaults(*accOper, {{"export_accoper_scripts", QStringList()}});
    expectPlaces(*accOper, {{"export_accoper_scripts", TParamStore::Other, "export_accoper_scripts", ""}});

    auto multiple = open<TParamsFrameDocsMultiple>();
    expectDefaults(*multiple, {{"AutoMultiPriceOpen", false},
                               {"PreqReady", true},
                               {"AddToEditablePreq", true},
                               {"RequestToSendAfterPreq", false}});
    // PreqReady alone is shared here; its three neighbours are local. The stored key may differ
    // from the property, as with auto_multiprice_open, so renaming one does not rename the other.
    expectPlaces(*multiple, {{"AutoMultiPriceOpen", TParamStore::Local, "common", "auto_multiprice_open"},
                             {"PreqReady", TParamStore::Shared, "RTL", "PreqReady"},
                             {"AddToEditablePreq", TParamStore::Local, "RTL", "AddToEditablePreq"},
                             {"RequestToSendAfterPreq", TParamStore::Local, "RTL", "RequestToSendAfterPreq"}});

    auto jobs = open<TParamsFrameDocsServiceJobs>();
    // Empty text rather than "0", because a stored 0 is a real deadline, as the second test shows.
    expectDefaults(*jobs, {{"ServiceJobsDefaultDaysPayDeadline", QString()}});
    expectPlaces(*jobs,
                 {{"ServiceJobsDefaultDaysPayDeadline", TParamStore::Shared, "service_jobs", "default_days_pay_deadline"}});

    auto preqs = open<TParamsFrameDocsSTDPreqs>();
    expectDefaults(*preqs, {{"ExportPreqPath", QString()}});
    expectPlaces(*preqs, {{"ExportPreqPath", TParamStore::Local, "common", "ExportPreqPath"}});

    auto waybills = open<TParamsFrameDocsWayBills>();
    // The count settings are numbered 0 to 3 but the groups 1 to 3, so there is no WayBillsGr0.
    expectDefaults(*waybills, {{"WayBillsInvoicesTypes", 1}, // "Расходные накладные"
                               {"WayBillsAutoOrder", false},
                               {"WayBillsUseCnt0", true},
                               {"WayBillsUseCntFromAdvField0", QString()},
                               {"WayBillsGr1", QString()},
                               {"WayBillsUseCnt1", true},
                               {"WayBillsUseCntFromAdvField1", QString()},
                               {"WayBillsGr2", QString()},
                               {"WayBillsUseCnt2", true},
                               {"WayBillsUseCntFromAdvField2", QString()},
                               {"WayBillsGr3", QString()},
                               {"WayBillsUseCnt3", true},
                               {"WayBillsUseCntFromAdvField3", QString()}});
    // Of the numbered rows only the ends, 0 and 3, are checked for their place; rows 1 and 2 are
    // covered by the defaults above.
    expectPlaces(*waybills, {{"WayBillsInvoicesTypes", TParamStore::Shared, "common", "WayBillsInvoicesTypes"},
                             {"WayBillsAutoOrder", TParamStore::Shared, "common", "WayBillsAutoOrder"},
                             {"WayBillsUseCnt0", TParamStore::Shared, "common", "WayBillsUseCnt0"},
                             {"WayBillsUseCntFromAdvField0", TParamStore::Shared, "common", "WayBillsUseCntFromAdvField0"},
                             {"WayBillsGr3", TParamStore::Shared, "common", "WayBillsGr3"},
                             {"WayBillsUseCnt3", TParamStore::Shared, "common", "WayBillsUseCnt3"},
                             {"WayBillsUseCntFromAdvField3", TParamStore::Shared, "common", "WayBillsUseCntFromAdvField3"}});

    // The classes are passed as meta-objects so that one loop can open pages of different types.
    for (const QMetaObject* page :
         {&TParamsFrameDocsManualDefect::staticMetaObject, &TParamsFrameDocsMultiple::staticMetaObject,
          &TParamsFrameDocsServiceJobs::staticMetaObject, &TParamsFrameDocsSTDPreqs::staticMetaObject,
          &TParamsFrameDocsWayBills::staticMetaObject, &TParamsFrameAccOper::staticMetaObject}) {
        checkRoundTrip(page);
        // Opened after the round trip, so the picture shows the values it left, not the defaults.
        std::unique_ptr<TParamsPage> shot = open(page);
        shot->resize(640, 560);
        shot->show();
        // The temporary byte array lives until the end of this statement, so the pointer is valid
        // during the call but must not be kept.
        saveShot(shot.get(), (QByteArray(page->className()) + ".png").constData());
    }
    // The round trip turned every count box off, group 3's as well.
    TMyDBIniFile ini = shared();
    // The bound is inclusive because the numbering runs from 0 to 3. These boxes default to true,
    // so false here can only come from a saved change.
    for (int n = 0; n <= 3; ++n)
        EXPECT_FALSE(ini.GetWayBillsUseCnt(n)) << n;
    EXPECT_EQ(ini.GetWayBillsGr(3), QStringLiteral("Проба"));
    // This flag and the next end up opposite to their defaults: PreqReady goes from true to false
    // in the shared ini, AutoMultiPriceOpen from false to true in the local one, read through
    // AppIniFile.
    EXPECT_FALSE(TMyDBIniFile(nullptr, *dm->Ini()).GetPreqReady());
    EXPECT_TRUE(AppIniFile().GetAutoMultiPriceOpen());
}

TEST_F(ParamsFramesOtherDocsTest, ADeadlineOfNoDaysIsKeptApartFromNone)
{
    struct Case
    {
        const char* Typed;
        // In days, with -1 standing for no deadline.
        int Stored;
    };
    // The cases share one store and their order helps: the blank " " follows 15, so reading -1
    // shows that saving a blank replaces the old number instead of leaving it.
    for (const Case& c : {Case{"", -1}, Case{"0", 0}, Case{"15", 15}, Case{" ", -1}}) {
        auto page = open<TParamsFrameDocsServiceJobs>();
        SetControlValue(page->Binding("ServiceJobsDefaultDaysPayDeadline")->Control, QString::fromLatin1(c.Typed));
        page->Save();
        EXPECT_EQ(shared().GetServiceJobsDefaultDaysPayDeadline(), c.Stored) << c.Typed;
        // A second page is opened so that the text comes from the store and not from the control
        // just filled in. For " " it must be empty, without the typed space.
        auto again = open<TParamsFrameDocsServiceJobs>();
        EXPECT_EQ(ControlValue(again->Binding("ServiceJobsDefaultDaysPayDeadline")->Control),
                  c.Stored == -1 ? QString() : QString::number(c.Stored))
            << c.Typed;
    }
}
