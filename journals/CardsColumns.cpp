// The card file's default grid columns.
#include "journals/CardsColumns.h"

#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"

namespace {

// One default column: the data set field it shows and its caption. Both members point at string
// literals, which live as long as the program, so entries are never freed and need no constructor.
struct TCardsColumn
{
    // Plain ASCII name, read with fromLatin1. It has to equal a column name of the card query,
    // alias ending included: SERIA from the table alias cards arrives as SERIA_CARDS, DATE_DOC
    // from ii as DATE_DOC_II.
    const char* Field;
    // Russian text stored as UTF-8, so it must be read with fromUtf8; fromLatin1 would turn each
    // Cyrillic letter into two wrong characters. Captions that share the text before "|" stand
    // next to each other, as the three "Остаток на сумму" entries do.
    const char* Title;
};

// The order of entries is the default column order, so a new field goes where it should appear.
// The GOODS_GROUPS_CODE entry also marks where the category columns are inserted: without it the
// loop in AddCardsColumns would add none of them, and a second such entry would add them twice.
const TCardsColumn cardsColumns[] = {
    {"NAME_GOODS", "Наименование товара"},
    {"ID_CARDS", "№ Карточки"},
    {"ID_GOODS", "Код товара"},
    {"CODE_GOODS", "Код товара симв."},
    {"NAME_STORAGE", "Склад -наименование"},
    {"UNITS_GOODS", "Ед. Изм."},
    {"DATE_DOC_II", "Дата"},
    {"TIME_DOC_II", "Время"},
    {"NUMBER_DOC_II", "№ док."},
    {"NUMBER_DOC_ORGS_II", "Номер в накладной поставщика"},
    {"CODE_DOC_REASONS", "Код осн."},
    {"CODE_DOC_REASONS_FIRST", "Код осн. первичн."},
    {"QUANTITY_STRING", "Приход"},
    {"BALANCE_STRING", "Остаток"},
    {"PRICE", "Цена учетная"},
    {"PRICE_CARDS", "Цена закупочная"},
    {"PRICE_OUT", "Цена продажи"},
    {"BALANCE_SUMMARY_IN", "Остаток на сумму|В учетных ценах"},
    {"BALANCE_SUMMARY_SUP", "Остаток на сумму|В ценах закупки"},
    {"BALANCE_SUMMARY_OUT", "Остаток на сумму|В ценах продажи"},
    {"PRICE_FIRST_CARDS", "Цена произв-ля"},
    {"PRICE_REGISTRY_CARDS", "Цена реестра в накл. поставщика"},
    {"PRICE_RP", "Цена реестра справочная"},
    {"SHELF_LIFE_CARDS", "Срок хран."},
    {"CERTIFICATE_CARDS", "Сертификат"},
    {"SERIA_CARDS", "Серия"},
    {"MAXPRICE_OUT", "Макс. цена"},
    {"ANALIZE_CARDS", "№ Анализа"},
    {"NAME_ORGS", "Организация - наименование"},
    {"NAME_ORGS_FIRST", "Поставщик -наименование"},
    {"ISFLOATBARCODE_GOODS", "ВЕСОВОЙ"},
    {"NAME_STORAGE_FIRST", "Склад первичный - наименование"},
    {"PERCENT_FIRST", "% нац.произв."},
    {"PERCENT", "% нац."},
    {"PERCENT_IN", "% нац. поставщика"},
    {"PERCENT_REGISTRY", "% нац. по реестру"},
    {"MAXPERCENT", "Макс.% нац."},
    {"MAXPERCENT_OPT", "Макс.% для оптовиков"},
    {"MAXPRICE_OUT_REG", "Макс.Цена от реестра"},
    {"DATE_DOC_CARDS", "Дата прихода -поставщик"},
    {"NAME_DOC_REASONS", "Основание "},
    {"NAME_DOC_REASONS_FIRST", "Основание первич."},
    {"NDS", "НДС %"},
    {"NDS_CARDS", "НДС % Закуп."},
    {"NDS_OUT", "НДС % Прод"},
    {"NAME_PRODUCERS", "Производитель"},
    {"NAME_COUNTRIES", "Страна-производитель"},
    {"SHELF_LIFE_CERTIFICATE_CARDS", "Срок действия сертификата"},
    {"NAME_CERTIFIERS", "Наим. серт. организ."},
    {"NAME_CERTIFIERS_ANALIZE", "Анализ. орган"},
    {"DATE_ANALIZE_CARDS", "Дата анализа"},
    {"DATE_CERTIFICATE_CARDS", "Дата сертификата"},
    {"CUSTOMS_DECLARATION_CARDS", "№ тамож.декл."},
    {"BARCODE_CARDS", "Штрих-код"},
    {"GTIN_CARDS", "GTIN"},
    {"NAME_SOURCE_OF_FINANCE", "Источник финансирования"},
    {"REG_NUMBER_CARDS", "Идент. номер"},
    {"BOX_GA_ALL", "Ящик"},
    {"BOX_GA", "Ящик - склад"},
    {"QUANTITY_DNMR", "Фасовка"},
    {"ARTICLE_GOODS", "Артикул"},
    {"INFO_ORG_II", "Доп. инфо (организация)"},
    {"INFO_STORAGE_II", "Доп.инфо (Склад)"},
    {"INFO_REASON_II", "Доп.инфо (основание)"},
    {"BOX_TYPE_NAME", "Тип выкладки"},
    {"ASSORT_GROUPS_LIST", "Асс. планы"},
    {"ABC", "АБС"},
    {"ABC_STORAGE", "АБС склад"},
    {"ID_STORAGE_II", "Склад №"},
    {"NAME_CONSIGNOR_FIRST", "Грузоотправитель первичный"},
    {"NAME_SOURCE_OF_FINANCE_FIRST", "Источник финансирования первич."},
    {"NAME_AGENT_FIRST", "Агент первичный"},
    {"GOODS_GROUPS_CODE", "Группы|Кодовые"},
    {"ISRECEPTED_GOODS", "Рецептурный товар"},
    {"ISNARCOTIC_GOODS", "Наркотические и психотропные"},
    {"ISLIVENEED_GOODS", "ЖНВЛС"},
    {"SERIA_BS", "Серия в браке"},
    {"DT_CARDS_CHECKED", "Отметка об обработке карточки (забраковка)"},
    {"NAME_BSL", "Забраковано в письме"},
    {"PARAM_BS", "Основание забраковки"},
    {"DATE_DOC_BSL", "Дата забраковки"},
    {"NAME_BS", "Наим. в забракованных"},
    {"NAME_PRODUCERS_BS", "Производитель в забракованных"},
    {"DESCR_BSL", "Информация в письме брака"},
    {"TYPENAME_BS", "Тип найденной записи в браке"},
    {"ADV_PRICES_IN", "Цепочка цен поставщиков"},
    {"INFO_PREQ_II", "Заявка|приход"},
    {"INFO_PREQ_II_SUP", "Заявка|первичный приход"},
    {"BLOCKISENABLED", "Блокировка (карантин)"},
    {"ISMARKING_CARDS", "Маркируется"},
    {"INDIVIDUAL_ORDER_CARDS", "Индивидуальный заказ"},
    {"NAME_STORAGE_GROUP", "Склад|Группа"},
    {"NAME_STORAGE_GROUP1", "Склад|Группа 1"},
    {"MARKS_COUNT", "Марки|Кол-во"},
    {"MARKS_LIST", "Марки|Список"},
};

} // namespace

// Walks the table once and adds a grid column for each entry. Nothing is cleared first, so a
// second call on the same grid would add the whole set again. An empty GroupCategories leaves just
// the fixed columns.
void AddCardsColumns(TkmDBGrid* Grid, const QList<QPair<qint64, QString>>& GroupCategories)
{
    // Brackets the whole run of Add calls as one update; it must be matched by the EndUpdate after
    // the loop, so a new early return in between would have to call that too.
    Grid->Columns().BeginUpdate();
    for (const TCardsColumn& c : cardsColumns) {
        TkmColumn* column = Grid->Columns().Add();
        column->SetFieldName(QString::fromLatin1(c.Field));
        column->Title().SetCaption(QString::fromUtf8(c.Title));
        // Compares the characters, not the pointers. Every entry but one leaves the loop body
        // here.
        if (qstrcmp(c.Field, "GOODS_GROUPS_CODE") != 0)
            continue;
        // One column per goods-group category after the code-based groups.
        for (const auto& [id, name] : GroupCategories) {
            // Added straight after GOODS_GROUPS_CODE, before the next table entry, so the columns
            // captioned "Группы|" stay together, in the order of GroupCategories.
            TkmColumn* g = Grid->Columns().Add();
            // The category id makes the field name: id 7 named "Витамины" gives field
            // GOODS_GROUPS_7 and caption "Группы|Витамины". The query asks for its category
            // columns under the same goods_groups prefix, so the two must change together.
            g->SetFieldName(QStringLiteral("GOODS_GROUPS_") + QString::number(id));
            g->Title().SetCaption(QStringLiteral("Группы|") + name);
        }
    }
    Grid->Columns().EndUpdate();
}
