/*
 * Builds a table that ties a row's tag to the fields it colours, a font colour, a background and a
 * boldness, and later paints one grid cell from its row's tags. Register reads the colours when it
 * is called, so a changed setting reaches the table only through another Register. Apply looks
 * tags up in that table, except three whose colours come from the row, from constants or from
 * settings read while painting. Tags work in list order on the same font and background, so a
 * later one can overwrite an earlier one.
 */
#include "invoices_in/InvoiceTagRules.h"

#include "invoices_in/InInvoiceTags.h"

#include "platform/dataset/Field.h"
#include "shell/IniUnit.h"

#include <algorithm>

namespace {

// Means "no colour given" in the rules and in Apply's checks. It lies above 0xFFFFFF, so no 24-bit
// colour can be mistaken for it.
constexpr TColor NoTagColor = 0x1FFFFFFF;

// Field names in fields are parted by semicolons; rules not tied to certain fields leave it empty.
struct TTagRule
{
    const char* name;
    QString fields;
    TColor font, bg;
    TBoldValue bold;
};

} // namespace

namespace InvoiceTagRules {

// The common rules go in first, then the few of the chosen window; the outgoing branch returns
// early, so the CHECKQNT and CHECKBARCODE rules at the end are for the incoming window alone.
void Register(TShowColumnProperties& Rules, bool Outgoing)
{
    constexpr TColor None = NoTagColor;
    TAppIniFile& ini = AppIniFile();
    const QString idFields = QStringLiteral("ID_GOODS;CODE_GOODS;NAME_GOODS;ID_CARDS");
    const QString priceFields =
        QStringLiteral("PRICE;PRICE_OUT;PRICE_FIRST;PRICE_REGISTRY;PRICE_RP;PERCENT;PERCENT_FIRST;PERCENT_IN");
    // MAXCENA and MINCENA mark one price column, and which one depends on the window.
    const QString salePrice = Outgoing ? QStringLiteral("PRICE") : QStringLiteral("PRICE_OUT");
    const TTagRule list[] = {
        {"ACTION_LAB", {}, ini.GetColorAction_Lab(), ini.GetColorAction_LabBg(), bvUnassigned},
        {"MAXPERCENT", {}, ini.GetColorMaxPercent(), None, bvBold},
        {"MAXPERCENTREGISTRY", {}, ini.GetColorMaxPercentRegistry(), None, bvBold},
        {"MAXPERCENTOPT", {}, ini.GetcolorMaxPercentOpt(), None, bvBold},
        {"DIFF_NDS", {}, ini.GetColorNDSDiffer(), ini.GetColorNDSDifferBG(), bvUnassigned},
        {"SELECTED", {}, ini.GetColorSelected(), ini.GetColorSelectedBG(), bvUnassigned},
        {"ANALIZE_CLEAN", idFields, ini.GetColorNotAnalize(), ini.GetColorNotAnalizeBG(), bvUnassigned},
        {"CERTIFICATE_CLEAN", idFields, ini.GetColorNotSertif(), ini.GetColorNotSertifBG(), bvUnassigned},
        {"CERTIFICATE_OR_ANALIZE_CLEAN", idFields, ini.GetColorNotSertifOrAnalize(), ini.GetColorNotSertifOrAnalizeBG(), bvUnassigned},
        {"REG_NUMBER_CLEAN", idFields, ini.GetColorNotrEgN(), ini.GetColorNotrEgNBG(), bvUnassigned},
        {"RECEPTED", idFields, ini.GetColorRecepted(), ini.GetColorReceptedBG(), bvUnassigned},
        {"ISLIVENEED", idFields, ini.GetColorIsliveNeed(), ini.GetColorIsliveNeedbg(), bvUnassigned},
        {"DIFFPRICESREG", QStringLiteral("PRICE_REGISTRY;PRICE_RP"), ini.GetColorDiffPricesReg(), ini.GetColorDiffPricesRegBG(),
         ini.GetColorDiffPricesRegBold() ? bvBold : bvNoBold},
        {"MAXCENA", salePrice, ini.GetColorMaxCena(), None, bvUnassigned},
        {"MINCENA", salePrice, ini.GetColorMincena(), None, bvUnassigned},
        {"HASDIVNUM", QStringLiteral("CODE_GOODS;ID_GOODS;NAME_GOODS;NAME"), ini.GetColorHasDivNum(), None, bvUnassigned},
        {"BLANKSTR", {}, ini.GetColorBlankStr(), None, bvUnassigned},
        {"MINUSBALANCE", {}, ini.GetColorMinusOstat(), ini.GetColorMinusOstatBG(), bvUnassigned},
        {"NULLCENA", {}, ini.GetColorNullcena(), None, bvUnassigned},
        {"FLOATBARCODE", {}, ini.GetColorFloatBarcode(), None, bvUnassigned},
        {"CENAPRODUCERTOCENAREESTR", {}, ini.GetColorCenaProducerToCenaReestr(), None, bvUnassigned},
        {"SHELFLIFE", QStringLiteral("SHELF_LIFE"), ini.GetColorShelfLife(), None, bvUnassigned},
        {"SHELFLIFEDAYS", QStringLiteral("SHELF_LIFE"), ini.GetColorShelfLifeDAys(), None, bvUnassigned},
        {"MINUSNACEN", {}, ini.GetColorMinusNacen(), None, bvUnassigned},
        {"NULLPRICEREG", priceFields, ini.GetColorNullPriceReg(), ini.GetColorNullPriceRegBg(), bvUnassigned},
        {"NULLPRICEREGALL", priceFields, ini.GetColorNullPriceRegAll(), ini.GetColorNullPriceRegAllBg(), bvUnassigned},
        {"NOPRODUCERBARCODE", QStringLiteral("NAME;CODE_GOODS;ID_GOODS;BARCODE"), ini.GetColorNoProducerBarcode(),
         ini.GetColorNoProducerBarcodeBG(), bvUnassigned},
        {"ISMARKING", QStringLiteral("ISMARKING;MARKS_COUNT;QUANTITY_STRING"), 0x0000FF, None, bvUnassigned},
    };
    for (const TTagRule& r : list)
        Rules.SetValue(QLatin1String(r.name), r.fields, r.font, r.bg, r.bold);
    if (Outgoing) {
        const TTagRule own[] = {
            {"DOCREASONISDISABLED", {}, ini.GetColorDisabledPrOsnov(), ini.GetColorDisabledPrOsnovBg(), bvUnassigned},
            {"MINUSFREEBALANCE", {}, ini.GetColorFreeMinusOstat(), ini.GetColorFreeMinusOstatBG(), bvUnassigned},
            {"NOTCARD", QStringLiteral("PRICE;PRICE_OUT"), ini.GetColorNotKart(), None, bvUnassigned},
        };
        for (const TTagRule& r : own)
            Rules.SetValue(QLatin1String(r.name), r.fields, r.font, r.bg, r.bold);
        return;
    }
    // Both rules share one pair of colour settings; CHECKBARCODE differs by its two barcode fields
    // and the bold font.
    const TTagRule own[] = {
        {"CHECKQNT", {}, ini.GetColorInvoiceCheckQNT(), ini.GetColorInvoiceCheckQNTBg(), bvUnassigned},
        {"CHECKBARCODE", QStringLiteral("BARCODE;BARCODECHECK"), ini.GetColorInvoiceCheckQNT(), ini.GetColorInvoiceCheckQNTBg(), bvBold},
    };
    for (const TTagRule& r : own)
        Rules.SetValue(QLatin1String(r.name), r.fields, r.font, r.bg, r.bold);
}

void Apply(const QStringList& Tags, const TInRowTagValues& Row, const TField* Field, const TShowColumnProperties& Rules,
           TGridFont& Font, TColor& Background)
{
    constexpr TColor None = NoTagColor;
    // Upper case lets the comparison with SERIA below work however the data set spells the name.
    const QString field = Field->FieldName().toUpper();
    for (const QString& tag : Tags) {
        if (tag == InInvoiceTags::RowColors) {
            // Zero counts as "not set" just like NoTagColor, so a row cannot ask for colour 0
            // here; the cell then keeps what earlier tags gave it.
            if (Row.Color != None && Row.Color != 0)
                Background = Row.Color;
            if (Row.FontColor != None && Row.FontColor != 0)
                Font.Color = Row.FontColor;
        } else if (tag == InInvoiceTags::NdsControl) {
            // These colours are fixed: neither the settings nor the rule table can change them.
            Font.Color = 0xFFFFFF;
            Background = 0x0000FF;
        } else if (tag == InInvoiceTags::BadSeries) {
            // Values from 100 up are cut to their hundreds by whole division, smaller ones are
            // taken as they are, and the result is capped at 7: 350 gives 3, 5 stays 5, 42 and
            // 1200 both give 7.
            int t = Row.TypeBs >= 100 ? Row.TypeBs / 100 : Row.TypeBs;
            t = std::min(t, 7);
            TAppIniFile& ini = AppIniFile();
            // The factor becomes part of the setting's name, so 350 reads ColorBadSeriaFactor3
            // here and ColorBadSeriaFactor3BG below. Both are read for each painted cell with this
            // tag, not taken from Rules.
            const TColor color = ini.ReadInteger(QStringLiteral("colors"), QStringLiteral("ColorBadSeriaFactor%1").arg(t), None);
            const TColor bg = ini.ReadInteger(QStringLiteral("colors"), QStringLiteral("ColorBadSeriaFactor%1BG").arg(t), None);
            if (color != None && color != 0) {
                Font.Color = color;
                // Bold depends on a font colour being set: without one the SERIA cell keeps its
                // weight, though its background may still change.
                if (field == u"SERIA")
                    Font.Bold = true;
            }
            if (bg != None && bg != 0)
                Background = bg;
        } else {
            // Any other tag depends on Rules, so a new tag needs a line in Register, or a branch
            // here when its colour varies by row.
            Rules.GetValue(tag, Field, Font, Background);
        }
    }
}

} // namespace InvoiceTagRules
