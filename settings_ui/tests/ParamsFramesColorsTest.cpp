// The colour pages: a fresh workstation shows the defaults and keeps no colour until a page is
// saved, each box lands under its own section and key, none is stored as such, and a saved colour
// is what the workstation settings give at once.
#include "grid/kmColumsEditorDialogs.h"
#include "settings_ui/ParamsFramesColors.h"
#include "settings_ui/tests/ParamsPageFixture.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>

using ParamsFramesColorsTest = ParamsPageTest;

namespace {

// One setting of a colour page: the binding's property (or key), section, key and default.
struct TColorSetting
{
    // Handed out as a raw pointer by the tests, so the array has to outlive the lists built from
    // it.
    QByteArray Name;
    QByteArray Section;
    // Can differ from the property's name in more than case: ColorShelfLife is kept under
    // ColorSHELF_LIFE1, and ColorNotrEgN under ColorNotRegN. That is why both are spelled out in
    // the table.
    QByteArray Key;
    // Holds an int for a colour or a count and a bool for a check box, so the type of the literal
    // in the table matters as well as its value.
    QVariant Default;
};

// Ties a page class to the settings it is expected to bind. The list has to be complete, because
// the first test compares its length with the number of bindings on the page.
struct TColorPage
{
    // The page is created from its meta-object, so one loop can go through classes that share
    // nothing but their base.
    const QMetaObject* Class;
    QList<TColorSetting> Settings;
};

// A plain int copy of the constant, so that the table's QVariant is built from an int just as it
// is for the literals beside it.
constexpr int colorNone = clNone;

QList<TColorPage> colorPages()
{
    // The literal does not fit a signed int and would otherwise be unsigned. The cast turns
    // 0xFF00000F into -16777201, a negative int, and the QVariant then has the same type as the
    // other colours.
    const QVariant btnFace = int(0xFF00000F);
    const QVariant menuHighlight = int(0xFF00001A);
    QList<TColorSetting> badSeries;
    // Builds the rows for ranks 1 to 7, two for each rank, where property and key are the same
    // text. Rank 2 gives ColorBadSeriaFactor2 and ColorBadSeriaFactor2BG, both in "colors" with
    // default 0, so this page has 14 settings.
    for (int rank = 1; rank <= 7; ++rank) {
        const QByteArray font = "ColorBadSeriaFactor" + QByteArray::number(rank);
        badSeries << TColorSetting{font, "colors", font, 0} << TColorSetting{font + "BG", "colors", font + "BG", 0};
    }
    // One entry for each page. A page can mix sections, as the first one does with "CommonColors"
    // and "common", and not every entry is a colour: ColorShelfLifeDaysC is the number 30,
    // FontTovarFormSize is -2 and DoGroupColors is a bool. A setting added to a page needs a row
    // here too.
    return {
        {&TParamsFrameColorsStandard::staticMetaObject,
         {{"ColorShelfLife", "CommonColors", "ColorSHELF_LIFE1", 0x000080},
          {"ColorShelfLifeBG", "CommonColors", "ColorSHELF_LIFEBG1", 0xDDDDFF},
          {"ColorShelfLifeDAys", "CommonColors", "ColorSHELF_LIFEDays", 0x000080},
          {"ColorShelfLifeDaysBG", "CommonColors", "ColorSHELF_LIFEDaysBG", 0xDDDDFF},
          {"ColorShelfLifeDaysC", "CommonColors", "ColorSHELF_LIFE1DaysC", 30},
          {"ColorNelikvidDAys", "CommonColors", "ColorNelikvidDays", colorNone},
          {"ColorNelikvidDaysBG", "CommonColors", "ColorNelikvidDaysBG", colorNone},
          {"ColorNelikvidDaysC", "CommonColors", "ColorNelikvid1DaysC", 0},
          {"ColorMissTovar", "CommonColors", "ColorMissTovar", 0x808000},
          {"ColorNullcode", "CommonColors", "ColorNullCode", 0xFF0000},
          {"ColorBadCode", "CommonColors", "ColorBadCode", 0x000080},
          {"ColorDisabledCode", "CommonColors", "ColorDisabledCode", 0x808080},
          {"ColorDisabledCodeBG", "CommonColors", "ColorDisabledCodeBG", colorNone},
          {"ColorSelected", "common", "ColorSelected", menuHighlight},
          {"ColorSelectedBG", "common", "ColorSelectedBG", colorNone},
          {"ColorBlankStr", "common", "ColorBlankStr1", 0xFF0000},
          {"ColorBlankStrBG", "common", "ColorBlankStr1BG", colorNone}}},
        {&TParamsFrameColorAccounts::staticMetaObject,
         {{"ColorAccGroup", "common", "ColorAccGroup", colorNone},
          {"ColorAccGroupBG", "common", "ColorAccGroupBG", btnFace},
          {"ColorAccGroupBold", "common", "ColorAccGroupBold", true}}},
        {&TParamsFrameColorsABC::staticMetaObject,
         {{"ColorABC_A", "common", "ColorABC_A", 0},     {"ColorABC_A_BG", "common", "ColorABC_A_BG", 0},
          {"ColorABC_A1", "common", "ColorABC_A1", 0},   {"ColorABC_A1_BG", "common", "ColorABC_A1_BG", 0},
          {"ColorABC_A2", "common", "ColorABC_A2", 0},   {"ColorABC_A2_BG", "common", "ColorABC_A2_BG", 0},
          {"ColorABC_A3", "common", "ColorABC_A3", 0},   {"ColorABC_A3_BG", "common", "ColorABC_A3_BG", 0},
          {"ColorABC_B", "common", "ColorABC_B", 0},     {"ColorABC_B_BG", "common", "ColorABC_B_BG", 0},
          {"ColorABC_C", "common", "ColorABC_C", 0},     {"ColorABC_C_BG", "common", "ColorABC_C_BG", 0},
          {"ColorABC_X", "common", "ColorABC_X", 0},     {"ColorABC_X_BG", "common", "ColorABC_X_BG", 0}}},
        {&TParamsFrameColorsBadSeries::staticMetaObject, badSeries},
        {&TParamsFrameColorsBalances::staticMetaObject,
         {{"ColorNullOstat", "colors", "ColorNullOstat", 0x808080},
          {"ColorNullOstatBG", "colors", "ColorNullOstatBG", colorNone},
          {"ColorMinusOstat", "common", "colorMinusOstat", 0x0000FF},
          {"ColorMinusOstatBG", "common", "colorMinusOstatBG", colorNone},
          {"ColorFreeMinusOstat", "common", "ColorFreeMinusOstat", 0x000080},
          {"ColorFreeMinusOstatBG", "common", "ColorFreeMinusOstatBG", colorNone},
          {"ColorMinKol", "common", "colorMinkol", 0x000000},
          {"ColorMinKolBG", "common", "colorMinkolBG", colorNone}}},
        {&TParamsFrameColorsCards::staticMetaObject,
         {{"ColorNotKart", "common", "ColorNotKart1", 0x800000},
          {"ColorNotAnalize", "common", "ColorNotAnalize", 0},
          {"ColorNotAnalizeBG", "common", "ColorNotAnalizeBG", 0},
          {"ColorNotSertif", "common", "ColorNotSertif", 0},
          {"ColorNotSertifBG", "common", "ColorNotSertifBG", 0},
          {"ColorNotSertifOrAnalize", "common", "ColorNotSertifOrAnalize", 0},
          {"ColorNotSertifOrAnalizeBG", "common", "ColorNotSertifOrAnalizeBG", 0},
          {"ColorNotrEgN", "common", "ColorNotRegN", 0},
          {"ColorNotrEgNBG", "common", "ColorNotRegNBG", 0},
          {"ColorRecepted", "common", "ColorRecepted", 0x000080},
          {"ColorReceptedBG", "common", "ColorReceptedBG", 0},
          {"ColorNDSDiffer", "CommonColors", "ColorNDSDiffer", 0xC08080},
          {"ColorNDSDifferBG", "CommonColors", "ColorNDSDifferBG", 0xC08080},
          {"ColorAccPlan", "common", "coloraccplan", 0x800000},
          {"ColorAccPlanBG", "common", "coloraccplanBG", 0},
          {"ColorFixedDiscounts", "common", "colorFixedDiscounts", 0x800000},
          {"ColorFixedDiscountsBG", "common", "colorFixedDiscountsBG", 0},
          {"ColorDisabledPrOsnov", "common", "ColorDisabledPrOsnov", colorNone},
          {"ColorDisabledPrOsnovBg", "common", "ColorDisabledPrOsnovBG", 0xC0C0C0},
          {"ColorAction_Lab", "common", "ColorAction_Lab", 0xFF0000},
          {"ColorAction_LabBg", "common", "ColorAction_LabBG", colorNone},
          {"ColorNoProducerBarcode", "common", "ColorNoProducerBarcode", 0},
          {"ColorNoProducerBarcodeBG", "common", "ColorNoProducerBarcodeBG", 0},
          {"ColorNullPriceReg", "common", "ColorNullPriceReg", colorNone},
          {"ColorNullPriceRegBg", "common", "ColorNullPriceRegBG", colorNone},
          {"ColorNullPriceRegAll", "common", "ColorNullPriceRegAll", colorNone},
          {"ColorNullPriceRegAllBg", "common", "ColorNullPriceRegAllBG", colorNone},
          {"ColorInInvoicesRowsBlock", "common", "ColorInInvoicesRowsBlock", colorNone},
          {"ColorInInvoicesRowsBlockBG", "common", "ColorInInvoicesRowsBlockBG", 0xC0C0C0},
          {"ColorNeedMark", "common", "ColorNeedMark", colorNone},
          {"ColorNeedMarkBG", "common", "ColorNeedMarkBG", 0xDDDDFF},
          {"ColorIsliveNeed", "colors", "ColorIsLIveNeed", 0x000080},
          {"ColorIsliveNeedbg", "colors", "ColorIsLIveNeedbg", colorNone}}},
        {&TParamsFrameColorsGoods::staticMetaObject,
         {{"DoGroupColors", "colors", "DoGroupColors", true},
          {"FontTovarDivide", "FontTovar", "Divide", true},
          {"ColorActiveGroup", "colors", "ColorActiveGroup", 0x800000},
          {"ColorvAlute", "colors", "ColorValute", 0x008000},
          {"ColorFloatBarcode", "colors", "ColorFloatBarcode", 0x800000},
          {"ColorHasDivNum", "common", "colorHasdivNum", 0x808000},
          {"FontTovarFormColor", "FontTovar", "FormColor", colorNone},
          {"FontTovarFormSize", "FontTovar", "FormSize", -2},
          {"ColorNegativeBalance", "CommonColors", "ColorNegativeBalance", 0x0000FF},
          {"ColorNegativeBalanceBG", "CommonColors", "ColorNegativeBalanceBG", colorNone},
          {"ColorSpeedKol", "common", "ColorSpeedKol", 0x000080}}},
        {&TParamsFrameColorsInvoices::staticMetaObject,
         {{"ColorNotShipped", "CommonColors", "ColorNotShipped", 0xFFFFFF},
          {"ColorNotShippedBG", "CommonColors", "ColorNotShippedBG", 0x008000},
          {"ColorInvoiceInWaybill", "common", "ColorInvoiceInWaybill", 0},
          {"ColorInvoiceInWaybillBackground", "common", "ColorInvoiceInWaybillBackground", 0},
          {"ColorInvoiceNotInWaybill", "common", "ColorInvoiceNotInWaybill", 0},
          {"ColorInvoiceNotInWaybillBackground", "common", "ColorInvoiceNotInWaybillBackground", 0},
          {"ColorInvoiceCheckQNT", "CommonColors", "ColorInvoiceCheckQNT1", colorNone},
          {"ColorInvoiceCheckQNTBg", "CommonColors", "ColorInvoiceCheckQNTBG1", 0xF0FFFF}}},
        {&TParamsFrameColorsMoneys::staticMetaObject,
         {{"ColorPayDeadline", "common", "ColorPayDeadline", 0x000080},
          {"ColorPayDeadlineBG", "common", "ColorPayDeadlineBG", colorNone},
          {"ColorWithoutTovar", "common", "ColorWithoutTovar", 0x800000},
          {"ColorWithoutTovarBG", "common", "ColorWithoutTovarBG", colorNone},
          {"ColorBadSummaryJoin", "common", "ColorBadSummaryJoin", 0x000080},
          {"ColorBadSummaryJoinBG", "common", "ColorBadSummaryJoinBG", colorNone}}},
        {&TParamsFrameColorsPreq::staticMetaObject,
         {{"ColorPreqEdited", "colors", "ColorPreqEdited", 0x808000},
          {"ColorBKPreqEdited", "colors", "ColorBKPreqEdited", colorNone},
          {"ColorPreqIsExported", "common", "ColorPreqIsExported", 0x800000},
          {"ColorPreqIsExportedBG", "common", "ColorPreqIsExportedBG", 0x800000}}},
        {&TParamsFrameColorsPrices1::staticMetaObject,
         {{"ColorMaxPercent", "CommonColors", "ColorMaxPercent", 0x008000},
          {"ColorMaxPercentRegistry", "CommonColors", "ColorMaxPercentRegistry", 0x008000},
          {"colorMaxPercentOpt", "CommonColors", "ColorMaxPercentOpt", colorNone},
          {"ColorNullcena", "common", "ColorNullCena", 0},
          {"ColorMinusNacen", "common", "ColorMinusNacen", 0xFF00FF},
          {"ColorCenaProducerToCenaReestr", "common", "ColorCenaProducerToCenaReestr", 0x808000},
          {"ColorMincena", "common", "ColorMinCena", 0},
          {"ColorMaxCena", "common", "ColorMaxCena", 0},
          {"ColorMultiKart", "common", "ColorMultiKart", 0x008000},
          {"ColorNotInReestr", "common", "ColorNotInReestr", 0xFF0000},
          {"ColorNotInReestrBG", "common", "ColorNotInReestrBG", colorNone},
          {"ColorDiffPricesReg", "common", "ColorDiffPricesReg", 0x000080},
          {"ColorDiffPricesRegBG", "common", "ColorDiffPricesRegBG", colorNone},
          {"ColorDiffPricesRegBold", "common", "ColorDiffPricesRegBold", true}}},
        {&TParamsFrameColorsPrices::staticMetaObject,
         {{"ColorPriceOneClient", "CommonColors", "ColorPriceOneClient", 0x000080},
          {"ColorPriceGroup", "CommonColors", "ColorPriceGroup", 0x800000}}},
    };
}

// The font and background boxes of the row with the caption: the boxes in the caption's row of
// the page's table.
std::pair<TkmColorBox*, TkmColorBox*> rowBoxes(QWidget* Page, const QString& Caption)
{
    // Searches the whole widget tree below the page, so captions inside group boxes are found as
    // well. The first label with exactly this text that sits in a grid decides the result.
    for (QLabel* label : Page->findChildren<QLabel*>()) {
        if (label->text() != Caption)
            continue;
        // Takes the layout installed on the label's parent. The cast gives null for another kind
        // of layout, or for none, and the search then goes on to the next label. The caption has
        // to be an item of that grid itself for its position to be found.
        auto* table = qobject_cast<QGridLayout*>(label->parentWidget()->layout());
        if (!table)
            continue;
        // getItemPosition fills in all four values, but only the row is used; the spans are there
        // because the call demands them.
        int row = 0, col = 0, rows = 0, cols = 0;
        table->getItemPosition(table->indexOf(label), &row, &col, &rows, &cols);
        // Gives null both for an empty cell and for a cell holding another kind of widget, so a
        // caller can tell "no colour box here" without touching the layout.
        auto box = [&](int Col) {
            QLayoutItem* item = table->itemAtPosition(row, Col);
            return item ? qobject_cast<TkmColorBox*>(item->widget()) : nullptr;
        };
        // Column 1 holds the font box and column 2 the background box. A row with a font colour
        // alone gives a null second pointer, which the caller compares with its own expectation.
        return {box(1), box(2)};
    }
    // Reached when no caption matches. The caller must check the first pointer before using it,
    // which also catches a caption that was reworded on the page.
    return {nullptr, nullptr};
}

} // namespace

// Walks through the pages one at a time: the shown defaults and the storage places come first,
// then the proof that showing them wrote nothing, and the round trip last. The order matters,
// because the round trip has to store values and the check for absent keys needs a store that the
// page has not written to.
TEST_F(ParamsFramesColorsTest, EveryPageShowsItsDefaultsKeepsThemUnsavedAndRoundTrips)
{
    for (const TColorPage& table : colorPages()) {
        SCOPED_TRACE(table.Class->className());
        std::unique_ptr<TParamsPage> page = open(table.Class);
        // A fatal check: if a page cannot be created the test ends here, since everything below
        // dereferences it, and the remaining pages are not visited.
        ASSERT_TRUE(page);
        QList<std::pair<const char*, QVariant>> defaults;
        QList<TPlace> places;
        for (const TColorSetting& s : table.Settings) {
            // Stores only the pointer to the name. It stays valid because the list returned by
            // colorPages() lives until the outer loop ends.
            defaults.append({s.Name.constData(), s.Default});
            // Each colour setting is expected in the Local store, including those whose section is
            // called "common"; the section name says nothing about which store is used.
            places.append({s.Name.constData(), TParamStore::Local, s.Section.constData(), s.Key.constData()});
        }
        expectDefaults(*page, defaults);
        expectPlaces(*page, places);
        // The two checks above go through the table's names, so a binding that the page has and
        // the table lacks would pass them. Comparing the counts catches it.
        EXPECT_EQ(page->Bindings().size(), table.Settings.size());
        page->resize(640, 560);
        page->show();
        // Lets the pending show, layout and paint events run before the picture is taken.
        QCoreApplication::processEvents();
        // The joined file name is a temporary that lives to the end of this statement, long enough
        // for the pointer passed to the call.
        saveShot(page.get(), (QByteArray(table.Class->className()) + ".png").constData());
        // What the boxes show on a fresh workstation is not written until the page is saved.
        page.reset();
        // Asks whether the key exists instead of reading it, because a default written to the file
        // would read back the same as a default supplied by the program.
        for (const TColorSetting& s : table.Settings)
            EXPECT_FALSE(AppIniFile().ValueExists(QString::fromLatin1(s.Section), QString::fromLatin1(s.Key)))
                << s.Key.constData();
        checkRoundTrip(table.Class);
    }
}

// Saves all the pages before checking any of them. A page that wrote over a key belonging to
// another page would therefore be noticed, which a check after each single save could miss.
TEST_F(ParamsFramesColorsTest, EachBoxSavesItsOwnSettingAndTheStoreGivesItAtOnce)
{
    // A colour of its own for every box of every page.
    QHash<QString, int> chosen;
    // The starting point for the generated colours. The step is added before use, so the first box
    // gets 0x112131 and the second 0x122232. No two boxes share a colour, and a value that landed
    // under a neighbour's key cannot pass unnoticed.
    int next = 0x102030;
    for (const TColorPage& table : colorPages()) {
        std::unique_ptr<TParamsPage> page = open(table.Class);
        for (const TParamBinding& b : page->Bindings()) {
            // Check boxes and number fields are bound on these pages too; they keep what they show
            // and take no part in the comparison.
            if (!qobject_cast<TkmColorBox*>(b.Control))
                continue;
            next += 0x010101;
            SetControlValue(b.Control, next);
            // The map key joins section and key with a slash, as in "common/ColorABC_A1_BG",
            // because the key alone does not say in which section it is kept.
            chosen.insert(b.Section + u'/' + b.Key, next);
        }
        page->Save();
    }
    for (auto it = chosen.cbegin(); it != chosen.cend(); ++it) {
        // Splits the joined name at the first slash: field 0 alone is the section, and everything
        // from field 1 onwards is the key.
        const QString section = it.key().section(u'/', 0, 0), key = it.key().section(u'/', 1);
        // The fallback of -1 is not one of the generated colours, so a missing key fails here and
        // cannot look like a saved one.
        EXPECT_EQ(AppIniFile().ReadInteger(section, key, -1), it.value()) << it.key().toStdString();
    }
    // The properties held in memory and the accessors read on each use give the saved colours.
    EXPECT_EQ(AppIniFile().GetColorFixedDiscounts(), chosen.value(QStringLiteral("common/colorFixedDiscounts")));
    EXPECT_EQ(AppIniFile().GetColorABC_A1_BG(), chosen.value(QStringLiteral("common/ColorABC_A1_BG")));
    EXPECT_EQ(AppIniFile().GetColorPriceGroup(), chosen.value(QStringLiteral("CommonColors/ColorPriceGroup")));
    // The rank is passed as a number and has to lead to the key with the same digit, here
    // ColorBadSeriaFactor4BG.
    EXPECT_EQ(AppIniFile().GetColorBadSeriaFactorBG(4), chosen.value(QStringLiteral("colors/ColorBadSeriaFactor4BG")));
    // clRed is not among the generated colours, so a result equal to the expected one must come
    // from the saved setting and not from the arguments.
    EXPECT_EQ(AppIniFile().GetABCColors(QStringLiteral("A1"), clRed, clRed).PBackground,
              chosen.value(QStringLiteral("common/ColorABC_A1_BG")));

    // The rows named: the box in the font column and the one in the background column of the row.
    const struct
    {
        const QMetaObject* Class;
        const char* Caption;
        const char* Section;
        const char* FontKey;
        // Null for a row that has no background box. The loop below then requires that column to
        // be without a colour box.
        const char* BackKey;
    } rows[] = {
        {&TParamsFrameColorsInvoices::staticMetaObject, "-нет", "common", "ColorInvoiceNotInWaybill",
         "ColorInvoiceNotInWaybillBackground"},
        {&TParamsFrameColorsCards::staticMetaObject, "-розница: фиксированная скидка:", "common", "colorFixedDiscounts",
         "colorFixedDiscountsBG"},
        {&TParamsFrameColorsABC::staticMetaObject, "А1", "common", "ColorABC_A1", "ColorABC_A1_BG"},
        {&TParamsFrameColorsPrices::staticMetaObject, "Цвет для прайс-листов, предназначенных для группы пользователей",
         "CommonColors", "ColorPriceGroup", nullptr},
        {&TParamsFrameColorsBadSeries::staticMetaObject, "\"Штрихкод в браке\"", "colors", "ColorBadSeriaFactor7",
         "ColorBadSeriaFactor7BG"},
    };
    // Checks the link from caption to key, which the loop over bindings cannot see: two boxes
    // swapped on the form would still save under their own keys, but would stand beside the wrong
    // text.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Caption);
        // A new page, so that the boxes show what they read from the store and not what was set in
        // them earlier.
        std::unique_ptr<TParamsPage> page = open(r.Class);
        const auto [font, back] = rowBoxes(page.get(), QString::fromUtf8(r.Caption));
        ASSERT_NE(font, nullptr);
        // Compares absence with absence, so it fails both for a missing background box and for one
        // that was not expected.
        EXPECT_EQ(back == nullptr, r.BackKey == nullptr);
        EXPECT_EQ(font->Selected(), chosen.value(QLatin1String(r.Section) + u'/' + QLatin1String(r.FontKey)));
        if (back) {
            EXPECT_EQ(back->Selected(), chosen.value(QLatin1String(r.Section) + u'/' + QLatin1String(r.BackKey)));
        }
    }
}

// Picks the empty colour by its text in the list, as a user does, and follows it through the save,
// the stored text, the accessors and a page opened afterwards. The boxes come from three pages and
// include font as well as background colours.
TEST_F(ParamsFramesColorsTest, NoneIsStoredAsTheNoneColour)
{
    auto cards = open<TParamsFrameColorsCards>();
    auto series = open<TParamsFrameColorsBadSeries>();
    auto accounts = open<TParamsFrameColorAccounts>();
    // Holds bare pointers; the pages are owned by the three variables above, which must stay alive
    // through the loop. The cards page is listed twice and is therefore saved twice, and its first
    // choice has to survive the second save.
    const QList<std::pair<TParamsPage*, const char*>> boxes{{cards.get(), "ColorFixedDiscounts"},
                                                            {cards.get(), "ColorReceptedBG"},
                                                            {series.get(), "ColorBadSeriaFactor2"},
                                                            {accounts.get(), "ColorAccGroupBG"}};
    for (const auto& [page, name] : boxes) {
        auto* box = qobject_cast<TkmColorBox*>(page->Binding(QLatin1String(name))->Control);
        ASSERT_NE(box, nullptr) << name;
        // The box offers none by name, and no "default".
        EXPECT_GE(box->findText(QStringLiteral("Нет")), 0) << name;
        EXPECT_LT(box->findText(QStringLiteral("По умолчанию")), 0) << name;
        // Selects by position after the lookup by text. Without the entry the index would be -1,
        // which clears the selection, so the check for the entry comes first.
        box->setCurrentIndex(box->findText(QStringLiteral("Нет")));
        page->Save();
    }
    // The setting is kept as the decimal text of the constant, not as a word or an empty string.
    // With the empty fallback used below, a key that was never written would fail the comparison.
    const QString noneText = QString::number(clNone);
    EXPECT_EQ(AppIniFile().ReadString(QStringLiteral("common"), QStringLiteral("colorFixedDiscounts"), QString()), noneText);
    EXPECT_EQ(AppIniFile().ReadString(QStringLiteral("common"), QStringLiteral("ColorReceptedBG"), QString()), noneText);
    EXPECT_EQ(AppIniFile().ReadString(QStringLiteral("colors"), QStringLiteral("ColorBadSeriaFactor2"), QString()), noneText);
    EXPECT_EQ(AppIniFile().ReadString(QStringLiteral("common"), QStringLiteral("ColorAccGroupBG"), QString()), noneText);
    // The accessor must hand back the constant itself and not replace it with the setting's
    // default, which is 0x800000 for this colour.
    EXPECT_EQ(AppIniFile().GetColorFixedDiscounts(), clNone);
    EXPECT_EQ(AppIniFile().GetColorAccGroupBG(), clNone);
    EXPECT_EQ(AppIniFile().GetColorBadSeriaFactor(2), clNone);
    // The font box of the rank left alone keeps its own setting.
    EXPECT_EQ(AppIniFile().GetColorBadSeriaFactor(3), 0);
    // Opened after the saves, so the box has to recognise the stored number and show it as the
    // same choice.
    auto again = open<TParamsFrameColorsCards>();
    EXPECT_EQ(ControlValue(again->Binding(QStringLiteral("ColorFixedDiscounts"))->Control), QVariant(clNone));
}
