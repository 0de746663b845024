// The pages of invoices, of the retail check and of its temporary discounts.
#include "settings_ui/ParamsFramesInvoices.h"
#include "settings_ui/tests/ParamsPageFixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTimeEdit>

namespace {

// Checks the general invoice page, the retail check page and its discounts page against the
// fixture's parameter store. The page tests share one sequence: defaults on an empty store, the
// place of each value, then a round trip and a picture, in that order because the round trip
// changes the store. The remaining tests look at values whose stored form differs from what the
// control shows, such as an empty rate or a time of day.
class ParamsFramesInvoicesTest : public ParamsPageTest
{
protected:
    TMyDBIniFile shared() { return TMyDBIniFile(nullptr, *dm->Ini()); }
    // Opens a page of its own, so the picture reflects the store at the time of the call. The page
    // is destroyed on return.
    template <class T>
    void shoot(const char* Name)
    {
        auto page = open<T>();
        page->resize(640, 560);
        page->show();
        saveShot(page.get(), Name);
    }
};

} // namespace

TEST_F(ParamsFramesInvoicesTest, InvoicesPage)
{
    auto page = open<TParamsFrameDocsInvoices>();
    // FixNDSOut is the one text here that is not empty by default: an unset key shows the pair
    // 20=22. An unset NDSValueOut shows as an empty string, not as 0, which would be a real rate.
    expectDefaults(*page, {{"NDSValueOut", QString()},
                           {"FixNDSOut", QStringLiteral("20=22")},
                           {"CheckInOrgAdv", false},
                           {"CheckOutOrgAdv", false},
                           {"ScriptInInvoiceAfterSave", QString()},
                           {"ScriptOutInvoiceAfterSave", QString()},
                           {"ScriptInvoiceAfterPrint", QString()},
                           {"ScriptInvoiceAfterPrintCash", QString()},
                           {"InInvoicesNoDefaultDocReason", false},
                           {"OutInvoicesNoDefaultDocReason", false}});
    // The scripts run after saving share the key ScriptAfterSave and are told apart by the
    // sections ininvoice and outinvoice alone. With one section for both, saving one script would
    // overwrite the other.
    expectPlaces(*page, {{"NDSValueOut", TParamStore::Shared, "common", "NDSVALUEOUT"},
                         {"FixNDSOut", TParamStore::Shared, "Common", "FixNDSOut"},
                         {"CheckInOrgAdv", TParamStore::Shared, "common", "CheckInOrgAdv"},
                         {"CheckOutOrgAdv", TParamStore::Shared, "common", "CheckOutOrgAdv"},
                         {"ScriptInInvoiceAfterSave", TParamStore::Shared, "ininvoice", "ScriptAfterSave"},
                         {"ScriptOutInvoiceAfterSave", TParamStore::Shared, "outinvoice", "ScriptAfterSave"},
                         {"ScriptInvoiceAfterPrint", TParamStore::Shared, "invoice", "scriptafterprint"},
                         {"ScriptInvoiceAfterPrintCash", TParamStore::Shared, "invoice", "scriptafterprintcash"},
                         {"InInvoicesNoDefaultDocReason", TParamStore::Shared, "common", "InInvoicesNoDefaultDocReason"},
                         {"OutInvoicesNoDefaultDocReason", TParamStore::Shared, "common", "OutInvoicesNoDefaultDocReason"}});
    // Closes the page before the round trip opens its own, so no page with old values is left over
    // the same store.
    page.reset();
    checkRoundTrip(&TParamsFrameDocsInvoices::staticMetaObject);
    shoot<TParamsFrameDocsInvoices>("TParamsFrameDocsInvoices.png");
}

// The stored number has no empty state, so a cleared edit is written as -1, and a negative number
// is shown as an empty edit when the page loads.
TEST_F(ParamsFramesInvoicesTest, ClearedSaleVatRateIsStoredAsNoneAndShownEmpty)
{
    auto page = open<TParamsFrameDocsInvoices>();
    // The test types and clears text as a user would, which needs the line edit itself and not the
    // generic SetControlValue().
    auto* edit = qobject_cast<QLineEdit*>(page->Binding(QStringLiteral("NDSValueOut"))->Control);
    edit->setText(QStringLiteral("20"));
    page->Save();
    // Confirms that a real rate is in the store first, so the -1 found later must come from
    // clearing the edit.
    EXPECT_EQ(shared().GetNDSValueOut(), 20);
    edit->clear();
    page->Save();
    // Read as raw text with an empty fallback, which separates a stored -1 from a missing key; a
    // numeric getter could hide that difference.
    EXPECT_EQ(shared().ReadString(QStringLiteral("common"), QStringLiteral("NDSVALUEOUT"), QString()), QStringLiteral("-1"));
    // Any negative rate stored by others is none as well.
    shared().SetNDSValueOut(-5);
    // A new page is opened because the rate is translated on loading. It is a temporary that lives
    // until the end of the statement, long enough for its control to be read.
    EXPECT_EQ(ControlValue(open<TParamsFrameDocsInvoices>()->Binding(QStringLiteral("NDSValueOut"))->Control), QString());
}

TEST_F(ParamsFramesInvoicesTest, RetailCheckPage)
{
    auto page = open<TParamsFrameDocsInvoicesCash>();
    // The value types follow the controls: RosnSummaDelay is the number 20, while RosnAdvSumPerc
    // and CashAddMoneyNDS are the text "0". CheckRosnJournal is a number despite its prefix, so
    // comparing it with a bool would be wrong.
    expectDefaults(*page, {{"CheckRosnJournal", 1},
                           {"CheckRosnUserLog", true},
                           {"F3Alternative", false},
                           {"RosnEnterAfterScaner", true},
                           {"SaveInCashAfterSaveInBase", false},
                           {"RosnOnlyIntegerKOL", false},
                           {"RosnOnlyIntegerDivNum", false},
                           {"CashPrintDelay", 0},
                           {"CenaCheckAfterSaveDoc", true},
                           {"RosnBadSrok", 0},
                           {"AdvStorages", QString()},
                           {"RosnSummaDelay", 20},
                           {"RosnAdvSumPerc", QStringLiteral("0")},
                           {"DisabledPROsnov", QString()},
                           {"KKMNullCheckName", QString()},
                           {"CheckActionPreqAfterLoadCashDocFromInvoice", false},
                           {"RTLCreditCardMode", 1}, // "БК (карта)"
                           {"RTLDefaultPayMode", 0}, // "Наличный расчет"
                           {"CashAddMoneyNDS", QStringLiteral("0")}});
    // The page mixes Local and Shared values, even inside the section common: RosnEnterAfterScaner
    // is Local but RosnBadSrok is Shared. The Check prefix is dropped in the keys RosnJournal and
    // RosnUserLog, yet kept in CheckActionPreqAfterLoadCashDocFromInvoice, so keys cannot be
    // derived from property names.
    expectPlaces(*page, {{"CheckRosnJournal", TParamStore::Local, "common", "RosnJournal"},
                         {"CheckRosnUserLog", TParamStore::Local, "common", "RosnUserLog"},
                         {"F3Alternative", TParamStore::Local, "CashParams", "F3Alternative"},
                         {"RosnEnterAfterScaner", TParamStore::Local, "common", "RosnEnterAfterScaner"},
                         {"SaveInCashAfterSaveInBase", TParamStore::Shared, "cash", "SaveInCashAfterSaveInBase"},
                         {"RosnOnlyIntegerKOL", TParamStore::Shared, "common", "rosnonlyintegerkol"},
                         {"RosnOnlyIntegerDivNum", TParamStore::Shared, "common", "rosnonlyintegerdivnum"},
                         {"CashPrintDelay", TParamStore::Local, "common", "cashprintdelay"},
                         {"CenaCheckAfterSaveDoc", TParamStore::Shared, "common", "CenaCheckAfterSaveDoc"},
                         {"RosnBadSrok", TParamStore::Shared, "common", "RosnBadSrok"},
                         {"AdvStorages", TParamStore::Local, "common", "AdvStorages"},
                         {"RosnSummaDelay", TParamStore::Local, "common", "rosnsummadelay"},
                         {"RosnAdvSumPerc", TParamStore::Shared, "common", "rosnadvsumperc"},
                         {"DisabledPROsnov", TParamStore::Shared, "common", "DisabledPrOsnov"},
                         {"KKMNullCheckName", TParamStore::Local, "common", "KKMNullCheckName"},
                         {"CheckActionPreqAfterLoadCashDocFromInvoice", TParamStore::Shared, "common",
                          "CheckActionPreqAfterLoadCashDocFromInvoice"},
                         {"RTLCreditCardMode", TParamStore::Local, "Retail", "CreditCardMode"},
                         {"RTLDefaultPayMode", TParamStore::Local, "Retail", "DefaultPayMode"},
                         {"CashAddMoneyNDS", TParamStore::Shared, "common", "CashAddMoneyNDS"}});
    page.reset();
    // Comes after the default checks on purpose, as it opens the page by its meta-object and
    // writes changed values.
    checkRoundTrip(&TParamsFrameDocsInvoicesCash::staticMetaObject);
    shoot<TParamsFrameDocsInvoicesCash>("TParamsFrameDocsInvoicesCash.png");
}

// Covers two time windows, each with its own percent, and two sets of weekdays. The weekdays are
// sampled by the first, the last and one middle day of each set.
TEST_F(ParamsFramesInvoicesTest, DiscountsPage)
{
    auto page = open<TParamsFrameDocsInvoicesCashDiscounts>();
    // Kept in a variable, unlike in the other tests, because the weekday rows are appended before
    // the comparison. Unset times show as 00:00 and unset percents as 0.
    QList<std::pair<const char*, QVariant>> defaults{{"CheckSkidki", false},
                                                     {"CheckPartialDiscount", false},
                                                     {"CheckSkidkiPensionAdd", false},
                                                     {"CheckSkidkiDiskontAdd", false},
                                                     {"CheckSkidkiNotBNOrBK", false},
                                                     {"SkidkiMinTime", QTime(0, 0)},
                                                     {"SkidkiMaxTime", QTime(0, 0)},
                                                     {"SkidkiProcent", 0},
                                                     {"SkidkiProcentIsLiveneed", 0},
                                                     {"SkidkiMinTime1", QTime(0, 0)},
                                                     {"SkidkiMaxTime1", QTime(0, 0)},
                                                     {"SkidkiProcent1", 0},
                                                     {"SkidkiProcent1IsLiveneed", 0},
                                                     {"CheckFixedDiscounts", false},
                                                     {"MinRosnSummaryForDiscount", QStringLiteral("0")}};
    // A day of the week never saved counts as ticked.
    const QList<QByteArray> days{"SkidkiDays1",        "SkidkiDays4",        "SkidkiDays7",
                                 "FixedDiscountsDays1", "FixedDiscountsDays5", "FixedDiscountsDays7"};
    // The list stores bare pointers into the byte arrays, so days has to stay alive and unchanged
    // until expectDefaults() has run; building the names as temporaries in this loop would leave
    // dangling pointers.
    for (const QByteArray& day : days)
        defaults.append({day.constData(), true});
    expectDefaults(*page, defaults);
    // A weekday property joins its section and key: SkidkiDays7 is section SkidkiDays, key 7, and
    // FixedDiscountsDays7 uses the same key in a section of its own. The second time window has
    // separate keys ending in 1 or, for its live-need value, containing Procent1.
    expectPlaces(*page, {{"CheckSkidki", TParamStore::Shared, "common", "CheckSkidki"},
                         {"CheckPartialDiscount", TParamStore::Shared, "common", "checkpartialdiscount"},
                         {"CheckSkidkiPensionAdd", TParamStore::Shared, "common", "CheckSkidkiPensionAdd"},
                         {"CheckSkidkiDiskontAdd", TParamStore::Shared, "common", "CheckSkidkiDiskontAdd"},
                         {"CheckSkidkiNotBNOrBK", TParamStore::Shared, "common", "CheckSkidkiNotBNOrBK"},
                         {"SkidkiMinTime", TParamStore::Shared, "common", "SkidkiMinTime"},
                         {"SkidkiMaxTime", TParamStore::Shared, "common", "SkidkiMaxTime"},
                         {"SkidkiProcent", TParamStore::Shared, "common", "SkidkiProcent"},
                         {"SkidkiProcentIsLiveneed", TParamStore::Shared, "common", "SkidkiProcentIsLiveNeed"},
                         {"SkidkiMinTime1", TParamStore::Shared, "common", "SkidkiMinTime1"},
                         {"SkidkiMaxTime1", TParamStore::Shared, "common", "SkidkiMaxTime1"},
                         {"SkidkiProcent1", TParamStore::Shared, "common", "SkidkiProcent1"},
                         {"SkidkiProcent1IsLiveneed", TParamStore::Shared, "common", "SkidkiProcent1IsLiveNeed"},
                         {"SkidkiDays1", TParamStore::Shared, "SkidkiDays", "1"},
                         {"SkidkiDays7", TParamStore::Shared, "SkidkiDays", "7"},
                         {"CheckFixedDiscounts", TParamStore::Shared, "common", "CheckFixedDiscounts"},
                         {"FixedDiscountsDays1", TParamStore::Shared, "FixedDiscountsDays", "1"},
                         {"FixedDiscountsDays7", TParamStore::Shared, "FixedDiscountsDays", "7"},
                         {"MinRosnSummaryForDiscount", TParamStore::Shared, "common", "minrosnsummaryfordiscount"}});
    page.reset();
    checkRoundTrip(&TParamsFrameDocsInvoicesCashDiscounts::staticMetaObject);
    shoot<TParamsFrameDocsInvoicesCashDiscounts>("TParamsFrameDocsInvoicesCashDiscounts.png");
}

// Times are stored as the part of the day that has passed, so 06:00 becomes 6/24 = 0.25 and 21:00
// becomes 21/24 = 0.875. The four times differ, so two controls writing to one key would show up
// as a wrong number.
TEST_F(ParamsFramesInvoicesTest, TimeWindowsKeepTheirOwnKeysAsFractionsOfADay)
{
    auto page = open<TParamsFrameDocsInvoicesCashDiscounts>();
    const struct
    {
        const char* Property;
        QTime Time;
        // These fractions are sums of powers of two and have exact doubles, which the exact
        // comparison below relies on. A time such as 08:00, a third of a day, has no exact double
        // and could fail on rounding alone.
        const char* Stored;
    } cases[] = {{"SkidkiMinTime", QTime(6, 0), "0.25"},
                 {"SkidkiMinTime1", QTime(18, 0), "0.75"},
                 {"SkidkiMaxTime", QTime(12, 0), "0.5"},
                 {"SkidkiMaxTime1", QTime(21, 0), "0.875"}};
    // All four controls are set before the single Save(), so a key shared by both windows would
    // keep just the later value and fail the check of the other.
    for (const auto& c : cases)
        SetControlValue(page->Binding(QLatin1String(c.Property))->Control, c.Time);
    page->Save();
    for (const auto& c : cases) {
        const TParamBinding* b = page->Binding(QLatin1String(c.Property));
        // Section and key are taken from the binding, so this reads the very place the page
        // writes. The fallback -1 cannot equal any of the expected fractions, so a missing key
        // fails too.
        EXPECT_EQ(shared().ReadFloat(b->Section, b->Key, -1), QString::fromLatin1(c.Stored).toDouble()) << c.Property;
    }
    // Both starts survive a reopening; a time that cannot be read shows as 00:00.
    shared().WriteString(QStringLiteral("common"), QStringLiteral("SkidkiMaxTime"), QStringLiteral("полдень"));
    // Opened after the text was put into the store, because the earlier page loaded its times
    // before that and still holds 12:00.
    auto again = open<TParamsFrameDocsInvoicesCashDiscounts>();
    EXPECT_EQ(ControlValue(again->Binding(QStringLiteral("SkidkiMinTime"))->Control), QTime(6, 0));
    EXPECT_EQ(ControlValue(again->Binding(QStringLiteral("SkidkiMinTime1"))->Control), QTime(18, 0));
    // This key held 12:00 from the save above, so 00:00 can only be the result of the unreadable
    // text. The two start times checked before it show that one bad value does not disturb the
    // others.
    EXPECT_EQ(ControlValue(again->Binding(QStringLiteral("SkidkiMaxTime"))->Control), QTime(0, 0));
}
