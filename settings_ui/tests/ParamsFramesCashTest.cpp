// The cash desk's pages of discounts by kind of operation, notices, analogues, check division,
// prices, button captions and document bases.
#include "settings_ui/ParamsFramesCash.h"
#include "settings_ui/tests/ParamsFramesCashFixture.h"

#include "cash/CashHooks.h"
#include "core/TStringList.h"
#include "gui/kmComboEdit.h"
#include "gui/kmIniUnitDBParams.h"
#include "platform/dataset/ClientDataSet.h"

#include <QComboBox>
#include <algorithm>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimeEdit>
#include <QToolButton>

// ---- Скидки по типам операций ----------------------------------------------------------------------

TEST_F(ParamsFramesCashTest, DiscountMatrixPage)
{
    // No setting is written before this page opens, so the values checked next are the ones the
    // page shows for absent keys.
    auto page = open<TParamsFrameDocsInvoicesCashDiscounts1>();
    // The list samples the matrix rather than covering it. The type of each expected value follows
    // its column: a string for the script and the barcodes, a double for percents, QTime for time
    // windows, an int for departments.
    expectDefaults(*page, {{"CashDiscountPercentScript", QString()},
                           {"MainDiscountPercent", 0.0},
                           {"MainDiscountPercentIsLiveneed", 0.0},
                           {"TimeMinMaindiscount", QTime(0, 0)},
                           {"OtdelDefault", 0},
                           {"cashDefaultbarcode", QString()},
                           {"DefaultSKProcent", 0.0},
                           {"VIPProcentBNIsLiveneed", 0.0},
                           {"TimeMaxDiskontdiscount", QTime(0, 0)},
                           {"OtdelDiskont1Sert", 0},
                           {"cashPreqbarcodeBN1", QString()}});
    // Each row gives the binding name, the store, the section and the key. Departments go to the
    // Local store while percents, times and barcodes go to the Shared one, so moving a key between
    // stores would lose sight of values already saved there.
    expectPlaces(*page, {{"CashDiscountPercentScript", TParamStore::Shared, "cashform", "CashDiscountPercentScript"},
                         {"MainDiscountPercent", TParamStore::Shared, "common", "MainDiscountPercent"},
                         {"MainDiscountPercentIsLiveneed", TParamStore::Shared, "common", "MainDiscountPercentIsLiveneed"},
                         {"TimeMinMaindiscount", TParamStore::Shared, "common", "TimeMinMaindiscount"},
                         {"TimeMaxMaindiscount", TParamStore::Shared, "common", "TimeMaxMaindiscount"},
                         {"OtdelDefault", TParamStore::Local, "common", "OtdelDefault"},
                         {"cashDefaultbarcode", TParamStore::Shared, "common", "cashDefaultbarcode"},
                         {"PensionProcentSert", TParamStore::Shared, "common", "PensionProcentSert"},
                         {"PensionProcentSertIsLiveneed", TParamStore::Shared, "common", "PensionProcentSertIsLiveneed"},
                         {"OtdelPensionSert", TParamStore::Local, "common", "OtdelPensionSert"},
                         {"cashPensionbarcodeSert", TParamStore::Shared, "common", "cashPensionbarcodeSert"},
                         {"TimeMinDiskont1discount", TParamStore::Shared, "common", "TimeMinDiskont1discount"},
                         {"OtdelDiskont1BN", TParamStore::Local, "common", "OtdelDiskont1BN"},
                         {"OtdelPreqBN1", TParamStore::Local, "common", "OtdelPreqBN1"},
                         {"cashPreqbarcodeBN1", TParamStore::Shared, "common", "cashPreqbarcodeBN1"}});
    // What the matrix has not: sub-rows have no time window, the accumulative discount neither
    // percents nor barcodes, the order's percents and time window are never loaded or saved.
    for (const char* absent : {"TimeMinPensionBNdiscount", "Diskont1Procent", "cashDiskont1barcode", "PreqProcent",
                               "PreqProcentBNIsLiveneed", "TimeMinPreqdiscount"})
        EXPECT_EQ(page->Binding(QLatin1String(absent)), nullptr) << absent;
    // The script, then percent pairs of 21 rows, time windows of 10, departments of all 29 rows
    // and barcodes of 25.
    EXPECT_EQ(page->Bindings().size(), 1 + 2 * 21 + 2 * 10 + 29 + 25);
    // The round trip receives only the class's meta-object, not this instance, so the page opened
    // here is released before that check starts.
    page.reset();
    checkRoundTrip(&TParamsFrameDocsInvoicesCashDiscounts1::staticMetaObject);
    shoot<TParamsFrameDocsInvoicesCashDiscounts1>("TParamsFrameDocsInvoicesCashDiscounts1.png");
}

// Covers both directions of the percent rule: a sign in the store is dropped when the page loads,
// and a sign typed by the user is dropped when it saves. It also shows when the vital-drug percent
// (the IsLiveneed key) follows the plain one and when it stands alone.
TEST_F(ParamsFramesCashTest, DiscountMatrixPercentsAreAbsoluteAndVitalDrugsFallBackToThePlainPercent)
{
    TMyDBIniFile ini = shared();
    ini.SetMainDiscountPercent(4);
    // The text is deliberately untidy: the blank inside the number is ignored and the comma is
    // taken as the decimal mark, so "1 5,5" must load as 15.5.
    ini.WriteString(QStringLiteral("common"), QStringLiteral("DiskontProcentBN"), QStringLiteral("1 5,5"));
    ini.WriteString(QStringLiteral("common"), QStringLiteral("VIPProcent"), QStringLiteral("-8"));
    // VIP gets a vital-drug key of its own, so it must show 3 and not fall back to the 8 obtained
    // from "-8".
    ini.WriteString(QStringLiteral("common"), QStringLiteral("VIPProcentIsLiveneed"), QStringLiteral("3"));
    auto page = open<TParamsFrameDocsInvoicesCashDiscounts1>();
    // The fallback takes the plain percent after it has been parsed: DiskontProcentBNIsLiveneed
    // shows 15.5 although the only text in the store is "1 5,5" under the plain key.
    expectDefaults(*page, {{"MainDiscountPercent", 4.0},
                           {"MainDiscountPercentIsLiveneed", 4.0}, // no key of its own
                           {"DiskontProcentBN", 15.5},
                           {"DiskontProcentBNIsLiveneed", 15.5}, // no key of its own
                           {"VIPProcent", 8.0},
                           {"VIPProcentIsLiveneed", 3.0}});

    // Each row holds a key, the number put into the control and the number expected in the store.
    // The first two rows give a plain percent and its vital-drug partner different values, 7 and
    // 2.5, so a partner that kept following the plain one would be noticed. The row with 11 shows
    // that a positive number passes unchanged.
    const struct
    {
        const char* Key;
        double Typed;
        double Stored;
    } typed[] = {{"MainDiscountPercent", -7, 7}, {"MainDiscountPercentIsLiveneed", -2.5, 2.5},
                 {"BNProcent", -12.5, 12.5},     {"InsuranceProcentSertIsLiveneed", -90, 90},
                 {"SertProcent", 11, 11}};
    for (const auto& t : typed)
        SetControlValue(page->Binding(QLatin1String(t.Key))->Control, t.Typed);
    page->Save();
    TMyDBIniFile after = shared();
    // The fallback of -1 cannot equal any expected number, since all of them are positive, so a
    // key that was not written fails here. Exact comparison of doubles works because 7, 2.5, 12.5,
    // 90 and 11 have exact binary forms.
    for (const auto& t : typed)
        EXPECT_EQ(after.ReadFloat(QStringLiteral("common"), QLatin1String(t.Key), -1), t.Stored) << t.Key;
    // A second page proves that the stored number loads as it is; the minus typed earlier does not
    // come back.
    auto again = open<TParamsFrameDocsInvoicesCashDiscounts1>();
    for (const auto& t : typed)
        EXPECT_EQ(ControlValue(again->Binding(QLatin1String(t.Key))->Control), t.Stored) << t.Key;
}

// Time windows are kept as a share of 24 hours in the shared settings, whereas departments are
// whole numbers in the workstation's own settings. The test loads both, changes both and then
// looks at the raw stored values.
TEST_F(ParamsFramesCashTest, DiscountMatrixTimesAreFractionsOfADayAndDepartmentsAreTheWorkstations)
{
    TMyDBIniFile ini = shared();
    // 0.5 of 24 hours is 12:00, and the 0.75 below is 18:00.
    ini.WriteString(QStringLiteral("common"), QStringLiteral("TimeMinMaindiscount"), QStringLiteral("0.5"));
    // The key is written in capitals but must still fill TimeMaxVIPdiscount, because keys are
    // matched without regard to case.
    ini.WriteString(QStringLiteral("common"), QStringLiteral("TIMEMAXVIPDISCOUNT"), QStringLiteral("0.75"));
    // A word is not a number, so the control must show 0:00, the same as for an absent key,
    // instead of failing to open the page.
    ini.WriteString(QStringLiteral("common"), QStringLiteral("TimeMinBNdiscount"), QStringLiteral("утро"));
    // The setter takes the kind of operation and the sub-row separately; together they form the
    // name OtdelPensionBN1 by which the page finds the value.
    Local().SetOtdelFor(QStringLiteral("Pension"), QStringLiteral("BN1"), 7);
    auto page = open<TParamsFrameDocsInvoicesCashDiscounts1>();
    expectDefaults(*page, {{"TimeMinMaindiscount", QTime(12, 0)},
                           {"TimeMaxVIPdiscount", QTime(18, 0)},
                           {"TimeMinBNdiscount", QTime(0, 0)}, // unreadable
                           {"OtdelPensionBN1", 7}});

    // 6:00 is 6 / 24 = 0.25 of a day, which a double holds exactly, so the check after saving can
    // compare without a tolerance.
    SetControlValue(page->Binding(QStringLiteral("TimeMaxSertdiscount"))->Control, QTime(6, 0));
    SetControlValue(page->Binding(QStringLiteral("OtdelVIPBN"))->Control, 3);
    SetControlValue(page->Binding(QStringLiteral("OtdelPensionBN1"))->Control, 0); // "Отдел не указан"
    page->Save();
    TMyDBIniFile after = shared();
    EXPECT_EQ(after.ReadFloat(QStringLiteral("common"), QStringLiteral("TimeMaxSertdiscount"), -1), 0.25);
    // Reading as a string with an empty fallback tells a stored "0" from a missing key, which a
    // numeric read with a fallback of 0 could not do. The next check depends on this: clearing the
    // department must overwrite the earlier 7 with an explicit 0.
    EXPECT_EQ(Local().ReadString(QStringLiteral("common"), QStringLiteral("OtdelVIPBN"), QString()), QStringLiteral("3"));
    EXPECT_EQ(Local().ReadString(QStringLiteral("common"), QStringLiteral("OtdelPensionBN1"), QString()), QStringLiteral("0"));
    // The department must not appear in the shared settings as well, because it belongs to one
    // workstation.
    EXPECT_FALSE(after.ValueExists(QStringLiteral("common"), QStringLiteral("OtdelVIPBN")));
}

// The matrix draws editors for the order's percents and time window but binds none of them. Values
// already in the store under those keys must therefore survive a save untouched, and missing ones
// must not be created.
TEST_F(ParamsFramesCashTest, DiscountMatrixLeavesTheOrdersPercentsAndTimeAlone)
{
    TMyDBIniFile ini = shared();
    ini.WriteString(QStringLiteral("common"), QStringLiteral("PreqProcent"), QStringLiteral("33"));
    // The negative number is a useful probe: had the page treated this key like its other
    // percents, saving would have turned "-4" into "4".
    ini.WriteString(QStringLiteral("common"), QStringLiteral("PreqProcentSertIsLiveneed"), QStringLiteral("-4"));
    ini.WriteString(QStringLiteral("common"), QStringLiteral("TimeMinPreqdiscount"), QStringLiteral("0.5"));
    auto page = open<TParamsFrameDocsInvoicesCashDiscounts1>();
    int disabled = 0;
    // Only percent and time editors are examined, so a disabled control of another kind would not
    // affect the count. Each disabled editor found must also be absent from the bindings, since a
    // bound one would be written by Save.
    for (QWidget* w : page->findChildren<QWidget*>())
        if ((qobject_cast<QDoubleSpinBox*>(w) || qobject_cast<QTimeEdit*>(w)) && !w->isEnabled()) {
            EXPECT_TRUE(std::none_of(page->Bindings().begin(), page->Bindings().end(),
                                     [w](const TParamBinding& b) { return b.Control == w; }));
            ++disabled;
        }
    // Four order rows (the plain one, BN, BN1 and Sert) have two percents each, and the order's
    // time window has two ends: 4 * 2 + 2 = 10.
    EXPECT_EQ(disabled, 4 * 2 + 2);
    page->Save();
    TMyDBIniFile after = shared();
    // The raw text is compared, not a parsed number, so even a rewrite with an equal value in
    // another format would be caught.
    EXPECT_EQ(after.ReadString(QStringLiteral("common"), QStringLiteral("PreqProcent"), QString()), QStringLiteral("33"));
    EXPECT_EQ(after.ReadString(QStringLiteral("common"), QStringLiteral("PreqProcentSertIsLiveneed"), QString()),
              QStringLiteral("-4"));
    EXPECT_EQ(after.ReadString(QStringLiteral("common"), QStringLiteral("TimeMinPreqdiscount"), QString()),
              QStringLiteral("0.5"));
    // This key was not seeded above, so finding it would mean that Save had written a default for
    // an unbound editor.
    EXPECT_FALSE(after.ValueExists(QStringLiteral("common"), QStringLiteral("PreqProcentBN")));
}

// The button must release a script that stays in memory between uses, so the test first needs a
// real script file behind the setting and a way to get it loaded.
TEST_F(ParamsFramesCashTest, DiscountScriptButtonFreesTheKeptScript)
{
    shared().SetCashDiscountPercentScript(scriptFile("discount.pas"));
    auto page = open<TParamsFrameDocsInvoicesCashDiscounts1>();
    // The lambda is there for its side effect: GetCashDiscountPercentScript makes the script
    // loaded, and what it returns is ignored. It opens its own settings object each time it is
    // called.
    expectFreed(page->BtnFreeScript, "discount.pas", [this] {
        TMyDBIniFile ini = shared();
        GetCashDiscountPercentScript(ini);
    });
    EXPECT_EQ(page->BtnFreeScript->toolTip(), QStringLiteral("Выгрузить скрипт из памяти сейчас, если загружен"));
}

// ---- Уведомления, аналоги, деление чеков -----------------------------------------------------------

TEST_F(ParamsFramesCashTest, NoticesPage)
{
    auto page = open<TParamsFrameDocsInvoicesCashNotifies>();
    // The minimum value is expected as the string "0", not the number 0, because this setting is
    // edited as text.
    expectDefaults(*page, {{"CheckReceptWarning", QString()},
                           {"CheckMinQuantityWarning", QString()},
                           {"CheckRequiredWarning", QString()},
                           {"CheckRequiredMinValue", QStringLiteral("0")},
                           {"CheckRequiredBlock", QString()},
                           {"CashMessagesAuto", false}});
    // The stored keys differ in letter case from the binding names, for example checkrequiredBlock
    // for CheckRequiredBlock, so the names cannot simply be copied into the last column.
    expectPlaces(*page, {{"CheckReceptWarning", TParamStore::Shared, "common", "checkreceptwarning"},
                         {"CheckMinQuantityWarning", TParamStore::Shared, "common", "checkminquantitywarning"},
                         {"CheckRequiredWarning", TParamStore::Shared, "common", "checkrequiredwarning"},
                         {"CheckRequiredMinValue", TParamStore::Shared, "common", "checkrequiredminvalue"},
                         {"CheckRequiredBlock", TParamStore::Shared, "common", "checkrequiredBlock"},
                         {"CashMessagesAuto", TParamStore::Shared, "common", "cashmessagesauto"}});
    // A message over several lines is one value and comes back with its lines.
    const QString lines = QStringLiteral("Рецептурный препарат!\nПроверьте рецепт.\n\nКонец");
    SetControlValue(page->Binding(QStringLiteral("CheckReceptWarning"))->Control, lines);
    page->Save();
    // The stored text is read raw to pin the format: each line break becomes one <ENTERSEPARATOR>,
    // so the empty line before the last word gives two in a row. Dropping empty parts when
    // splitting would lose that line.
    EXPECT_EQ(shared().ReadString(QStringLiteral("common"), QStringLiteral("checkreceptwarning"), QString()),
              QStringLiteral("Рецептурный препарат!<ENTERSEPARATOR>Проверьте рецепт.<ENTERSEPARATOR><ENTERSEPARATOR>Конец"));
    // The temporary page lives until the end of the whole expression, so its control is still
    // valid while ControlValue reads it.
    EXPECT_EQ(ControlValue(open<TParamsFrameDocsInvoicesCashNotifies>()->Binding(QStringLiteral("CheckReceptWarning"))->Control),
              lines);
    page.reset();
    checkRoundTrip(&TParamsFrameDocsInvoicesCashNotifies::staticMetaObject);
    shoot<TParamsFrameDocsInvoicesCashNotifies>("TParamsFrameDocsInvoicesCashNotifies.png");
}

TEST_F(ParamsFramesCashTest, AnaloguePages)
{
    auto page = open<TParamsFrameDocsInvoicesCashAnalogue>();
    expectDefaults(*page, {{"CashAnalogueGroupCategory", QString()}, {"CashUseContracts", false}, {"CashAnalogueOrder", 0}});
    // The page draws on two sections: the category and the order are in cashAnalogue, but the
    // contracts flag is in common.
    expectPlaces(*page, {{"CashAnalogueGroupCategory", TParamStore::Shared, "cashAnalogue", "groupcategory"},
                         {"CashUseContracts", TParamStore::Shared, "common", "cashusecontracts"},
                         {"CashAnalogueOrder", TParamStore::Shared, "cashAnalogue", "order"}});
    page.reset();
    checkRoundTrip(&TParamsFrameDocsInvoicesCashAnalogue::staticMetaObject);
    shoot<TParamsFrameDocsInvoicesCashAnalogue>("TParamsFrameDocsInvoicesCashAnalogue.png");

    // The analogue colours are the workstation's.
    auto colors = open<TParamsFrameDocsInvoicesCashAnalogueColors>();
    // clNone is cast to int so that the expected value has the same type as the plain number given
    // for the background.
    expectDefaults(*colors, {{"ColorCashAnalogue", int(clNone)}, {"ColorCashAnalogueBG", 0xF0FBFF}, {"ColorCashAnalogueBold", false}});
    // Unlike the settings of the analogue page above, these three belong to the Local store, so
    // each workstation keeps its own colours.
    expectPlaces(*colors, {{"ColorCashAnalogue", TParamStore::Local, "common", "ColorCashAnalogue"},
                           {"ColorCashAnalogueBG", TParamStore::Local, "common", "ColorCashAnalogueBG"},
                           {"ColorCashAnalogueBold", TParamStore::Local, "common", "ColorCashAnalogueBold"}});
    colors.reset();
    checkRoundTrip(&TParamsFrameDocsInvoicesCashAnalogueColors::staticMetaObject);
    shoot<TParamsFrameDocsInvoicesCashAnalogueColors>("TParamsFrameDocsInvoicesCashAnalogueColors.png");
}

// Follows one category through its states: a stored id is shown, clearing the edit stores 0, and a
// stored 0 is shown as an empty edit again.
TEST_F(ParamsFramesCashTest, ClearedAnalogueCategoryStoresZero)
{
    // The id put into the settings next needs a matching row in the table, so that the edit refers
    // to a category that exists.
    exec(QStringLiteral("insert into GOODS_GROUPS_CAT (ID, NAME) values (12, 'Терапевтические группы')"));
    shared().SetCashAnalogueGroupCategory(12);
    auto page = open<TParamsFrameDocsInvoicesCashAnalogue>();
    // The control's value is the id in text form, not the category's name.
    EXPECT_EQ(ControlValue(page->EditCategory), QStringLiteral("12"));
    SetControlValue(page->EditCategory, QString());
    page->Save();
    EXPECT_EQ(shared().ReadString(QStringLiteral("cashAnalogue"), QStringLiteral("groupcategory"), QString()),
              QStringLiteral("0"));
    // Without turning 0 back into an empty edit, a reopened page would show a category with id 0
    // that the user never chose.
    EXPECT_EQ(ControlValue(open<TParamsFrameDocsInvoicesCashAnalogue>()->EditCategory), QString());
}

TEST_F(ParamsFramesCashTest, CheckDivisionPage)
{
    auto page = open<TParamsFrameDocInvoicesCashDivide>();
    expectDefaults(*page, {{"CashDivideSertMethod", 0}, {"CashCanDivideOther", false}, {"RosnDivideByOsn", false}});
    // RosnDivideByOsn is kept in the cash section, while the other two are in common.
    expectPlaces(*page, {{"CashDivideSertMethod", TParamStore::Shared, "common", "CashDivideSertMethod"},
                         {"CashCanDivideOther", TParamStore::Shared, "common", "CashCanDivideOther"},
                         {"RosnDivideByOsn", TParamStore::Shared, "cash", "RosnDivideByOsn"}});
    page.reset();
    checkRoundTrip(&TParamsFrameDocInvoicesCashDivide::staticMetaObject);
    shoot<TParamsFrameDocInvoicesCashDivide>("TParamsFrameDocInvoicesCashDivide.png");
}

// ---- Цены и наименования кнопок ---------------------------------------------------------------------

TEST_F(ParamsFramesCashTest, PricesPage)
{
    auto page = open<TParamsFrameDocsInvoicesCashPrices>();
    // The last three values are expected as empty strings rather than zeros, because for these
    // edits an empty field means that there is no bound, which differs from a bound of 0.
    expectDefaults(*page, {{"RosnbadFirstPercent", 0},
                           {"RosnCanChangePrice", false},
                           {"RosnCanChangePriceIfNullIDPR", false},
                           {"DefaultSkRovn", false},
                           {"CenaDigits", 2},
                           {"DisableRoundForCashPay", false},
                           {"DiscountsPositiveNacenval", QString()},
                           {"MaxRosnDiscountsval", QString()},
                           {"MaxRosnDiscountsIsliveneedval", QString()}});
    expectPlaces(*page, {{"RosnbadFirstPercent", TParamStore::Shared, "common", "RosnBadFirstPercent"},
                         {"RosnCanChangePrice", TParamStore::Shared, "cash", "RosnCanChangePrice"},
                         {"RosnCanChangePriceIfNullIDPR", TParamStore::Shared, "cash", "RosnCanChangePriceIfNullIDPR"},
                         {"DefaultSkRovn", TParamStore::Shared, "common", "defaultskrovn"},
                         {"CenaDigits", TParamStore::Shared, "common", "cenadigits"},
                         {"DisableRoundForCashPay", TParamStore::Shared, "common", "DisableRoundForCashPay"},
                         {"DiscountsPositiveNacenval", TParamStore::Shared, "common", "DiscountsPositiveNacenVal"},
                         {"MaxRosnDiscountsval", TParamStore::Shared, "common", "maxrosndiscountsval"},
                         {"MaxRosnDiscountsIsliveneedval", TParamStore::Shared, "common", "maxrosndiscountsisliveneedval"}});
    // The rounding accepts 2, 3 or 4 digits only.
    auto* digits = qobject_cast<QSpinBox*>(page->Binding(QStringLiteral("CenaDigits"))->Control);
    // Comparing the two limits as one pair means a failure reports both of them together.
    EXPECT_EQ(std::pair(digits->minimum(), digits->maximum()), std::pair(2, 4));
    page.reset();
    checkRoundTrip(&TParamsFrameDocsInvoicesCashPrices::staticMetaObject);
    shoot<TParamsFrameDocsInvoicesCashPrices>("TParamsFrameDocsInvoicesCashPrices.png");
}

// Each bound is stored as two keys, a number and a flag saying whether it applies. The page shows
// them as one edit, so loading and saving must translate between an empty text and a flag that is
// off.
TEST_F(ParamsFramesCashTest, BoundEditsTurnTheirBoundOnExactlyWhenNotEmpty)
{
    // Value serves both as the binding name and as the stored key. Its letter case differs from
    // the names used in PricesPage (DiscountsPositiveNacenVal against DiscountsPositiveNacenval),
    // so these lookups also rely on bindings being found without regard to case.
    const struct
    {
        const char* Value;
        const char* Flag;
    } bounds[] = {{"DiscountsPositiveNacenVal", "DiscountsPositivenacen"},
                  {"maxrosndiscountsval", "maxrosndiscounts"},
                  {"maxrosndiscountsisliveneedval", "maxrosndiscountsisliveneed"}};
    // The first two rows are the critical pair: an empty edit and "0" both store the number 0, and
    // only the flag separates them. The negative row shows that a bound, unlike a discount
    // percent, keeps its sign.
    const struct
    {
        const char* Typed;
        bool On;
        int Stored;
    } cases[] = {{"", false, 0}, {"0", true, 0}, {"15", true, 15}, {"-3", true, -3}};
    // The cases share one store and run in order, each saving over the previous one. After the
    // first case has switched the flags off, the second has to switch them on again.
    for (const auto& c : cases) {
        auto page = open<TParamsFrameDocsInvoicesCashPrices>();
        for (const auto& b : bounds)
            SetControlValue(page->Binding(QLatin1String(b.Value))->Control, QString::fromLatin1(c.Typed));
        page->Save();
        TMyDBIniFile ini = shared();
        auto again = open<TParamsFrameDocsInvoicesCashPrices>();
        for (const auto& b : bounds) {
            // The fallback is the opposite of the expected flag, so a flag that was not written
            // fails in either direction.
            EXPECT_EQ(ini.ReadBool(QStringLiteral("common"), QLatin1String(b.Flag), !c.On), c.On) << b.Flag << " " << c.Typed;
            // No case stores -99, so this number can only mean that the key is missing.
            EXPECT_EQ(ini.ReadInteger(QStringLiteral("common"), QLatin1String(b.Value), -99), c.Stored) << b.Value << " " << c.Typed;
            // The text must return exactly as typed: "0" stays "0" and an empty edit stays empty,
            // although both have the same number in the store.
            EXPECT_EQ(ControlValue(again->Binding(QLatin1String(b.Value))->Control), QString::fromLatin1(c.Typed)) << b.Value;
        }
    }

    // A value kept while its bound is off stays hidden; the general and the vital-drug bounds keep
    // their own values across saves and reopenings.
    TMyDBIniFile ini = shared();
    ini.SetMaxRosnDiscountsval(25);
    // The number 25 remains in the store with its flag off, so the edit must be empty; showing 25
    // would let the next save switch the bound on without the user asking.
    ini.SetMaxRosnDiscounts(false);
    EXPECT_EQ(ControlValue(open<TParamsFrameDocsInvoicesCashPrices>()->Binding(QStringLiteral("maxrosndiscountsval"))->Control),
              QString());
    {
        // The block ends this page's life before the pages below open, so they can take their
        // values only from the store. The two numbers, 10 and 5, differ so that mixing up the
        // bounds would show.
        auto page = open<TParamsFrameDocsInvoicesCashPrices>();
        SetControlValue(page->Binding(QStringLiteral("maxrosndiscountsval"))->Control, QStringLiteral("10"));
        SetControlValue(page->Binding(QStringLiteral("maxrosndiscountsisliveneedval"))->Control, QStringLiteral("5"));
        page->Save();
    }
    // Pages are opened and saved twice with nothing typed. If one bound were loaded from or saved
    // to the other's key, the repeated passes would spread the wrong value.
    for (int i = 0; i < 2; ++i)
        open<TParamsFrameDocsInvoicesCashPrices>()->Save();
    auto last = open<TParamsFrameDocsInvoicesCashPrices>();
    EXPECT_EQ(ControlValue(last->Binding(QStringLiteral("maxrosndiscountsval"))->Control), QStringLiteral("10"));
    EXPECT_EQ(ControlValue(last->Binding(QStringLiteral("maxrosndiscountsisliveneedval"))->Control), QStringLiteral("5"));
}

// The grid edits a whole section of the settings, so saving must also delete the entries whose
// rows are gone, not just write those that remain.
TEST_F(ParamsFramesCashTest, PriceScriptsGridDropsRemovedRows)
{
    TMyDBIniFile ini = shared();
    // One entry packs several fields into a single string separated by " // ". This one fills the
    // first two, the script and F7, and leaves the rest blank, while the entry below has only the
    // script and no separators.
    ini.WriteString(QStringLiteral("pricecashscripts"), QStringLiteral("Округление"), QStringLiteral("round.pas // F7 //  // "));
    ini.WriteString(QStringLiteral("pricecashscripts"), QStringLiteral("Старый"), QStringLiteral("old.pas"));
    auto page = open<TParamsFrameDocsInvoicesCashPrices>();
    TClientDataSet* ds = page->PriceScripts;
    ASSERT_EQ(ds->RecordCount(), 2);
    // Locate also moves the cursor, and Delete removes the row under it. The assertion stops the
    // test on a miss, before Delete could remove the other row.
    ASSERT_TRUE(ds->Locate(QStringLiteral("name"), QStringLiteral("СТАРЫЙ"))); // the table keeps names upper-cased
    ds->Delete();
    // Append starts a new row and Post commits it. Only the name and the script are filled, so the
    // remaining fields are saved blank, which gives the trailing separators expected below.
    ds->Append();
    ds->FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("Акция"));
    ds->FieldByName(QStringLiteral("value"))->SetAsString(QStringLiteral("$(SHAREDDIR)scripts/promo.pas"));
    ds->Post();
    page->Save();
    TStringList values;
    shared().ReadSectionValues(QStringLiteral("pricecashscripts"), values);
    // Sorting makes the comparison independent of the order in which the section returns its
    // entries.
    values.Sort();
    // Three effects are visible here: the deleted entry is gone, the names come back in upper
    // case, and $(SHAREDDIR) is stored as typed instead of being expanded to a path.
    EXPECT_EQ(values.toStringList(), QStringList({"АКЦИЯ=$(SHAREDDIR)scripts/promo.pas //  //  // ",
                                                  "ОКРУГЛЕНИЕ=round.pas // F7 //  // "}));
}

TEST_F(ParamsFramesCashTest, ButtonCaptionsPage)
{
    auto page = open<TParamsFrameDocsInvoicesCashButtons>();
    const char* const keys[] = {"Default", "Bn1", "Bn", "Sert", "Diskont", "Diskont1", "Pension", "VIP", "Insurance", "Preq"};
    QList<std::pair<const char*, QVariant>> defaults;
    QList<TPlace> places;
    // Binding name and stored key are the same for every caption, so both expectation lists can be
    // built from the one list of keys.
    for (const char* key : keys) {
        defaults.append({key, QString()});
        places.append({key, TParamStore::Shared, "CASHBTNCAPTION", key});
    }
    expectDefaults(*page, defaults);
    expectPlaces(*page, places);
    // The count matches the ten keys above, so a caption added to the page without being added to
    // the list fails here.
    EXPECT_EQ(page->Bindings().size(), 10);
    // A caption is stored without its outer blanks.
    SetControlValue(page->Binding(QStringLiteral("VIP"))->Control, QStringLiteral("  Гость клуба "));
    // A caption made only of blanks shrinks to an empty string, while the blank between the two
    // words of the VIP caption must stay.
    SetControlValue(page->Binding(QStringLiteral("Bn1"))->Control, QStringLiteral("   "));
    page->Save();
    EXPECT_EQ(shared().GetCashBtnCaption(QStringLiteral("vip")), QStringLiteral("Гость клуба"));
    // The fallback "-" separates a key stored with an empty value, which is expected, from a key
    // that was not written at all.
    EXPECT_EQ(shared().ReadString(QStringLiteral("CASHBTNCAPTION"), QStringLiteral("Bn1"), QStringLiteral("-")), QString());
    page.reset();
    checkRoundTrip(&TParamsFrameDocsInvoicesCashButtons::staticMetaObject);
    shoot<TParamsFrameDocsInvoicesCashButtons>("TParamsFrameDocsInvoicesCashButtons.png");
}

// ---- Основания ----------------------------------------------------------------------------------------

TEST_F(ParamsFramesCashTest, ReasonsPages)
{
    auto page = open<TParamsFrameDocsInvoicesCashReasons>();
    expectDefaults(*page, {{"Defaultosnov", QString()},
                           {"DiskontosnovBN1", QString()},
                           {"PreqosnovSert", QString()},
                           {"DisableFixOsnForBNOsnov", false},
                           {"DisableFixOsnForPreqOsnovSert", false}});
    expectPlaces(*page, {{"Defaultosnov", TParamStore::Shared, "common", "Defaultosnov"},
                         {"BNosnov", TParamStore::Shared, "common", "BNosnov"},
                         {"Diskont1osnovBN", TParamStore::Shared, "common", "Diskont1osnovBN"},
                         {"DisableFixOsnForBNOsnov", TParamStore::Shared, "common", "DisableFixOsnForBNOsnov"},
                         {"DisableFixOsnForVIPOsnovSert", TParamStore::Shared, "common", "DisableFixOsnForVIPOsnovSert"}});
    EXPECT_EQ(page->Binding(QStringLiteral("DisableFixOsnForDefaultOsnov")), nullptr); // cash has no check box
    // There are 28 basis edits but one check box fewer, because the plain cash row has none: 28 +
    // 27 = 55 bindings.
    EXPECT_EQ(page->Bindings().size(), 28 + 27);
    page.reset();
    checkRoundTrip(&TParamsFrameDocsInvoicesCashReasons::staticMetaObject);
    shoot<TParamsFrameDocsInvoicesCashReasons>("TParamsFrameDocsInvoicesCashReasons.png");

    auto returns = open<TParamsFrameDocsInvoicesCashReasonsReturn>();
    QList<std::pair<const char*, QVariant>> defaults;
    QList<TPlace> places;
    // Returns have one basis for each of these four keys, and each binding name is also the key in
    // the common section.
    for (const char* key : {"Defaultosnovreturn", "BNosnovreturn", "BN1osnovreturn", "Sertosnovreturn"}) {
        defaults.append({key, QString()});
        places.append({key, TParamStore::Shared, "common", key});
    }
    expectDefaults(*returns, defaults);
    expectPlaces(*returns, places);
    returns.reset();
    checkRoundTrip(&TParamsFrameDocsInvoicesCashReasonsReturn::staticMetaObject);
    shoot<TParamsFrameDocsInvoicesCashReasonsReturn>("TParamsFrameDocsInvoicesCashReasonsReturn.png");
}

// The control holds an id but displays a name, and the test keeps the two apart. It loads a basis
// on both the sales and the returns page, then clears the one for sales.
TEST_F(ParamsFramesCashTest, ReasonEditsShowTheBasisAndStoreItsIdOrZero)
{
    // The basis must exist in the table before the pages open, since the edit takes its displayed
    // name from this row.
    exec(QStringLiteral("insert into DOC_REASONS (ID, CODE, NAME) values (5, 'ПР', 'Продажа VIP')"));
    TMyDBIniFile ini = shared();
    ini.SetDocReasonFor(QStringLiteral("Vip"), QStringLiteral("bn"), 5); // keys compare without case
    ini.SetDocReasonReturnFor(QStringLiteral("SERT"), 5);
    auto page = open<TParamsFrameDocsInvoicesCashReasons>();
    // The cast gives access to text(), which shows the basis name, whereas ControlValue returns
    // the id that will be stored.
    auto* vip = qobject_cast<TkmComboEdit*>(page->Binding(QStringLiteral("VIPosnovBN"))->Control);
    EXPECT_EQ(ControlValue(vip), QStringLiteral("5"));
    EXPECT_EQ(vip->text(), QStringLiteral("Продажа VIP"));
    auto returns = open<TParamsFrameDocsInvoicesCashReasonsReturn>();
    EXPECT_EQ(ControlValue(returns->Binding(QStringLiteral("Sertosnovreturn"))->Control), QStringLiteral("5"));

    // A basis left empty stores 0.
    SetControlValue(vip, QString());
    page->Save();
    // The zero must be written out in place of the earlier 5; leaving the key alone would bring
    // the cleared basis back on the next opening.
    EXPECT_EQ(shared().ReadString(QStringLiteral("common"), QStringLiteral("VIPosnovBN"), QString()), QStringLiteral("0"));
    EXPECT_EQ(shared().GetDocReasonFor(QStringLiteral("VIP"), QStringLiteral("BN")), 0);
}
