/*
 * Builds the look of the sold-goods grid and fills the figures derived from each row. The fixed
 * columns have to be in the grid first, because the goods-group columns are placed after one of
 * them; the display formats need a table whose fields already exist. The derived values are
 * computed for the table's current row only, from that row's prices, VAT rates and flags. Fields
 * are looked up by name with a tolerant search, so a result lacking some of them still works:
 * formats and writes are skipped, and reads give zero.
 */
#include "journals/OutJournalGoodsGrid.h"

#include "core/kmMath.h"
#include "datamodule/TaxSummaryUnit.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"

namespace outJournalGoodsGrid {
namespace {

// Both members point to string literals, so the table needs no allocation; they become QString
// only when a column is made.
struct TColumn
{
    const char* Field;
    const char* Title;
};

// The order here is the order on screen. Captions sharing the text before "|" stand next to each
// other, as the four "Цена" ones do, so put a new column of such a group beside its neighbours.
// The case of a field name does not matter here.
const TColumn columns[] = {
    {"CODE_GOODS", "Код"}, {"ID_CARDS", "№ Карт."}, {"DATE_DOC_OI", "Дата"}, {"TIME_DOC_OI", "Время"},
    {"NUMBER_DOC_OI", "№ Накл."}, {"NAME_GOODS", "Наименование"}, {"QUANTITY_STRING", "Кол-во"},
    {"PRICE", "Цена|Прод."}, {"PRICE_OUT_IIR", "Цена|Прод. в карточке"}, {"PRICE_IIR", "Цена|Учетная"},
    {"PRICE_CARDS", "Цена|Закуп."}, {"NAME_STORAGE", "СКЛАД (торг.точка)|Наименование"},
    {"ID_STORAGE_II", "СКЛАД (торг.точка)|ID"}, {"NAME_ORG", "Контрагент|Наименование"},
    {"ID_ORGS_OI", "Контрагент|ID"}, {"SUMMARY_PRICE", "На сумму|Прод."}, {"SUMMARY_OUT", "На сумму|Прод. в карточке"},
    {"SUMMARY_IN", "На сумму|Учетн."}, {"SUMMARY_SUP", "На сумму|Закуп."}, {"NAME_DOC_REASON", "Основание"},
    {"SERIA_CARDS", "Серия"}, {"NAME_USER", "Пользователь"}, {"SHELF_LIFE_CARDS", "Срок годн."}, {"NDS", "НДС%|факт."},
    {"NDS_OUT_IIR", "НДС%|прод. в приходе"}, {"NDS_IIR", "НДС%|приход."}, {"NDS_CARDS", "НДС%|закуп."},
    {"NAME_PRODUCER", "Производитель"}, {"ARTICLE_GOODS", "Артикул"}, {"NAME_BSL", "Забраковка|Письмо"},
    {"PARAM_BS", "Забраковка|Основание"}, {"DATE_DOC_BSL", "Забраковка|Дата"},
    {"NAME_BS", "Забраковка|Наим. в забракованных"}, {"TYPENAME_BS", "Забраковка|Тип поиска"},
    {"SERIA_BS", "Забраковка|Серия в браке"}, {"abc", "ABC"}, {"abc_storage", "ABC - склад"},
    {"NUMBER_DOC_ORGS_II_SUP", "№ накл. поставщика"}, {"NAME_CONSIGNEE", "Грузополучатель"},
    {"isliveneed_GOODS", "ЖНВЛС"}, {"ISNARCOTIC_GOODS", "Наркотические"}, {"ISRECEPTED_GOODS", "Рецептурные"},
    {"ISFLOATBARCODE_GOODS", "Весовые"}, {"DATE_DOC_CARDS", "Дата поставки"}, {"PRICE_RP", "Цена реестра"},
    {"PRICE_REGISTRY_CARDS", "Цена реестра в накл.пост."}, {"PERCENT_FIRST", "% наценки от произв."},
    {"MAXPRICE_OUT", "Макс. цена"}, {"MAXPRICE_OUT_REG", "Макс.цена от реестра"},
    {"MAXPERCENT", "Макс. % наценки (справ.)"}, {"INFO_ORG_II_SUP", "Кому -доп-но"},
    {"MNN_GOODS", "Международное наименование"}, {"GOODS_GROUPS_CODE", "Кодовые группы"},
    {"NAME_ORG_II", "Поставщик"}, {"INFO_REASON_II", "Основание - доп-но"},
    {"INFO_REASON_II_SUP", "Основание (поставщик)- доп-но"}, {"VCODE_GOODS", "Код вида продукции"},
    {"info_preq_oi", "Заявка|в расходе"}, {"info_preq_ii", "Заявка|в приходе"},
    {"info_preq_ii_sup", "Заявка|в первичном приходе"}, {"OUT_CONTRACT_TEXT", "Договор с покупателем"},
    {"ISMARKING_CARDS", "Маркируется"}, {"INDIVIDUAL_ORDER_CARDS", "Индивидуальный заказ"},
    {"BARCODE_CARDS", "Штрихкод в карточке"}, {"GTIN_CARDS", "GTIN"}, {"CASH_SESSION_OI", "Касса|Сессия"},
    {"CASH_SERIAL_NUM_OI", "Касса|Серийный номер"}, {"CASH_NUMBER_DOC_OI", "Касса|№ чека"},
    {"LITRES_GOODS", "Алкоголь|Литраж"}, {"Litres_VOLUME", "Алкоголь|Объем"},
};

// A field absent from the result is skipped, so one list of formats serves results with different
// columns.
void format(TDataSet* t, const char* name, const QString& format)
{
    if (TField* f = t->FindField(QString::fromLatin1(name)))
        f->SetDisplayFormat(format);
}

} // namespace
} // namespace outJournalGoodsGrid

// Appends without clearing what the grid holds, so a second call would add the whole set again.
void AddOutJournalGoodsColumns(TkmDBGrid* Grid)
{
    for (const outJournalGoodsGrid::TColumn& c : outJournalGoodsGrid::columns) {
        TkmColumn* column = Grid->Columns().Add();
        // Upper case brings entries such as "abc" and "Litres_VOLUME" to one form and lets the
        // prefix test for the width below ignore case.
        const QString field = QString::fromLatin1(c.Field).toUpper();
        column->SetFieldName(field);
        column->Title().SetCaption(QString::fromUtf8(c.Title));
        // Only a leading NAME widens the column: NAME_GOODS gets 200, while MNN_GOODS and
        // CODE_GOODS get 80.
        column->SetWidth(field.startsWith(QLatin1String("NAME")) ? 200 : 80);
    }
}

void AddOutJournalGoodsGroupColumns(TkmDBGrid* Grid, const QList<QPair<qint64, QString>>& Categories)
{
    int at = -1;
    // The loop runs to the end, so the last match would win if the anchor column stood in the grid
    // twice.
    for (int i = 0; i < Grid->Columns().Count(); ++i)
        if (Grid->Columns()[i]->FieldName().compare(QLatin1String("GOODS_GROUPS_CODE"), Qt::CaseInsensitive) == 0)
            at = i;
    // Without the anchor column no group columns are added.
    if (at < 0)
        return;
    // Taken before the inserts, while the index still points at the anchor.
    const int width = Grid->Columns()[at]->Width();
    for (const auto& [id, name] : Categories) {
        // The index moves before each insert, which keeps the order of Categories: with the anchor
        // at 10, the first goes to 11 and the second to 12.
        TkmColumn* column = Grid->Columns().Insert(++at);
        // The category id is part of the field name, so id 7 shows GOODS_GROUPS_7; the loaded
        // table must name its fields the same way.
        column->SetFieldName(QStringLiteral("GOODS_GROUPS_") + QString::number(id));
        column->Title().SetCaption(QStringLiteral("Группы|") + name);
        column->SetWidth(width);
    }
}

// First the fields known by name, then the rest by type and name. None of the names in the first
// part contains PRICE, SUMMA or TIME, so the second pass does not overwrite them.
void SetOutJournalGoodsDisplayFormats(TDataSet* Table)
{
    // The sections are positive; negative; zero, so a flag of 1 shows the word and 0 leaves the
    // cell blank. The flags below work alike.
    outJournalGoodsGrid::format(Table, "ISNARCOTIC_GOODS", QStringLiteral("НАРКОТИЧ; ; ;"));
    outJournalGoodsGrid::format(Table, "ISLIVENEED_GOODS", QStringLiteral("ЖНВЛС; ; ;"));
    outJournalGoodsGrid::format(Table, "ISRECEPTED_GOODS", QStringLiteral("РЕЦЕПТ; ; ;"));
    outJournalGoodsGrid::format(Table, "ISNEEDRECEPT_GOODS", QStringLiteral("V; ; ;"));
    outJournalGoodsGrid::format(Table, "ISFLOATBARCODE_GOODS", QStringLiteral("ВЕС; ; ;"));
    outJournalGoodsGrid::format(Table, "ISMARKING_CARDS", QStringLiteral("+; ; ;"));
    outJournalGoodsGrid::format(Table, "INDIVIDUAL_ORDER_CARDS", QStringLiteral("+; ; ;"));
    // The empty negative section falls back to the first one, and zero is blank; up to six
    // decimals appear, without trailing zeros.
    outJournalGoodsGrid::format(Table, "LITRES_VOLUME", QStringLiteral(",0.######;; ;"));
    for (int i = 0; i < Table->FieldCount(); ++i) {
        TField* f = Table->Fields(i);
        const QString name = f->FieldName().toUpper();
        const TFieldType type = f->DataType();
        // The type check keeps the number format away from text fields that merely have PRICE in
        // their name.
        const bool numeric = type == ftFloat || type == ftCurrency || type == ftBCD || type == ftFMTBcd
                             || type == ftInteger || type == ftLargeint || type == ftSmallint;
        // SUMMA also matches the SUMMARY_ fields, so SUMMARY_OUT gets two decimals just as PRICE
        // does. Zero amounts show as blank.
        if (numeric && (name.contains(QLatin1String("PRICE")) || name.contains(QLatin1String("SUMMA"))))
            f->SetDisplayFormat(QStringLiteral(",#0.00;; ;"));
        else if ((type == ftDateTime || type == ftTime) && name.contains(QLatin1String("TIME")))
            f->SetDisplayFormat(QStringLiteral("hh:nn:ss"));
    }
}

namespace outJournalGoodsGrid {
namespace {

// A missing field and NULL both read as 0, so callers cannot tell them from a stored zero.
double dbl(TDataSet* t, const char* name)
{
    TField* f = t->FindField(QString::fromLatin1(name));
    return f && !f->IsNull() ? f->AsFloat() : 0.0;
}

Currency cur(TDataSet* t, const char* name)
{
    return Currency::fromDouble(dbl(t, name));
}

int intValue(TDataSet* t, const char* name)
{
    TField* f = t->FindField(QString::fromLatin1(name));
    return f && !f->IsNull() ? f->AsInteger() : 0;
}

// Separates "no value" from a stored 0, which intValue merges; a missing field counts as NULL.
bool null(TDataSet* t, const char* name)
{
    TField* f = t->FindField(QString::fromLatin1(name));
    return !f || f->IsNull();
}

void set(TDataSet* t, const char* name, double value)
{
    if (TField* f = t->FindField(QString::fromLatin1(name)))
        f->SetAsFloat(value);
}

} // namespace
} // namespace outJournalGoodsGrid

// The two percent limits are computed first because the maximum prices at the end are derived from
// them.
void CalcOutJournalGoodsFields(TDataSet* T, int FirstNacenType, int FirstPercentFormulaGNVLS)
{
    const bool vital = outJournalGoodsGrid::intValue(T, "ISLIVENEED_GOODS") != 0;
    const bool narcotic = outJournalGoodsGrid::intValue(T, "ISNARCOTIC_GOODS") != 0;
    const bool wholesale = outJournalGoodsGrid::intValue(T, "IS_WHOLESALE_STORAGE") != 0;
    // The ids pass through double, which is exact up to 2^53; a missing one becomes 0.
    const qint64 head = qint64(outJournalGoodsGrid::dbl(T, "ID_PARENT_ORG_STORAGE"));
    const qint64 storage = qint64(outJournalGoodsGrid::dbl(T, "ID_STORAGE_II"));
    const int nds = outJournalGoodsGrid::intValue(T, "NDS"), ndsOut = outJournalGoodsGrid::intValue(T, "NDS_OUT_IIR"), ndsCards = outJournalGoodsGrid::intValue(T, "NDS_CARDS");
    const Currency priceCards = outJournalGoodsGrid::cur(T, "PRICE_CARDS"), priceFirst = outJournalGoodsGrid::cur(T, "PRICE_FIRST_CARDS"),
                   priceOut = outJournalGoodsGrid::cur(T, "PRICE_OUT_IIR"), priceRp = outJournalGoodsGrid::cur(T, "PRICE_RP"),
                   priceRegistry = outJournalGoodsGrid::cur(T, "PRICE_REGISTRY_CARDS");
    // The row's own mark-up settings; the shared ones when it has none (for the first percent also
    // when it is 0).
    const int rowType = outJournalGoodsGrid::intValue(T, "FIRST_NACEN_TYPE"), rowFormula = outJournalGoodsGrid::intValue(T, "FIRST_PERC_FORMULA_GNVLS");
    // With a shared type of 2, a row storing 0 gives typeFirst 2 but type 0, while a row with NULL
    // gives 2 for both. Keep the two pairs apart: the first feeds PERCENT_FIRST, the second the
    // maximum prices.
    const int typeFirst = rowType == 0 ? FirstNacenType : rowType;
    const int formulaFirst = rowFormula == 0 ? FirstPercentFormulaGNVLS : rowFormula;
    const int type = outJournalGoodsGrid::null(T, "FIRST_NACEN_TYPE") ? FirstNacenType : rowType;
    const int formula = outJournalGoodsGrid::null(T, "FIRST_PERC_FORMULA_GNVLS") ? FirstPercentFormulaGNVLS : rowFormula;

    const double maxPercent = TaxSummary::CheckMaxPercent(outJournalGoodsGrid::dbl(T, "MAXPERCENT_GOODS"), priceFirst, vital, narcotic,
                                                          wholesale, storage, head);
    outJournalGoodsGrid::set(T, "MAXPERCENT", maxPercent);
    const double maxPercentOpt = TaxSummary::GetMaxPercentOpt(priceFirst, vital, narcotic, storage, head);
    outJournalGoodsGrid::set(T, "MAXPERCENT_OPT", maxPercentOpt);
    // VAT is added to the first price before it is compared with PRICE_CARDS: 100 at 10% is
    // compared as 110. Dividing by 100.0 matters, since 10 / 100 in integers would be 0.
    outJournalGoodsGrid::set(T, "PERCENT_IN", GetMarkupPercent(priceFirst.toDouble() * (1 + ndsCards / 100.0), priceCards.toDouble(), -2));
    outJournalGoodsGrid::set(T, "PERCENT", TaxSummary::GetNacenPercent(ndsOut, ndsCards, priceOut, priceCards));
    outJournalGoodsGrid::set(T, "PERCENT_FIRST",
           kmRoundTo(TaxSummary::GetFirstPercent(priceOut, priceCards, priceFirst, priceRp, priceRegistry, ndsOut,
                                                 ndsCards, vital, wholesale, typeFirst, formulaFirst),
                     -2));
    // The base is whichever registry price the shared priority rule picks from the two, and the
    // row's PRICE_OUT_IIR is compared with it.
    outJournalGoodsGrid::set(T, "PERCENT_REGISTRY",
           GetMarkupPercent(TaxSummary::GetRegistryPriceByPriority(priceRp, priceRegistry).toDouble(), priceOut.toDouble(),
                            -1));
    outJournalGoodsGrid::set(T, "MAXPRICE_OUT",
           TaxSummary::GetOutPriceFromFirstPercent(maxPercent, priceCards, priceFirst, priceRp, priceRegistry, ndsOut, nds,
                                                   vital, narcotic, wholesale, type, formula)
               .toDouble());
    // Unlike the price above, this one starts from the registry prices alone and takes both
    // percent limits.
    outJournalGoodsGrid::set(T, "MAXPRICE_OUT_REG",
           TaxSummary::GetMaxPriceFromRegistry(maxPercent, maxPercentOpt, priceRp, priceRegistry, ndsOut, nds, vital,
                                               narcotic, type)
               .toDouble());
}
