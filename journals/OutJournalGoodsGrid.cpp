#include "journals/OutJournalGoodsGrid.h"

#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"

namespace {

struct TOjgColumn
{
    const char* Field;
    const char* Title;
};

const TOjgColumn ojgColumns[] = {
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

void ojgFormat(TDataSet* t, const char* name, const QString& format)
{
    if (TField* f = t->FindField(QString::fromLatin1(name)))
        f->SetDisplayFormat(format);
}

} // namespace

void AddOutJournalGoodsColumns(TkmDBGrid* Grid)
{
    for (const TOjgColumn& c : ojgColumns) {
        TkmColumn* column = Grid->Columns().Add();
        const QString field = QString::fromLatin1(c.Field).toUpper();
        column->SetFieldName(field);
        column->Title().SetCaption(QString::fromUtf8(c.Title));
        column->SetWidth(field.startsWith(QLatin1String("NAME")) ? 200 : 80);
    }
}

void SetOutJournalGoodsDisplayFormats(TDataSet* Table)
{
    ojgFormat(Table, "ISNARCOTIC_GOODS", QStringLiteral("НАРКОТИЧ; ; ;"));
    ojgFormat(Table, "ISLIVENEED_GOODS", QStringLiteral("ЖНВЛС; ; ;"));
    ojgFormat(Table, "ISRECEPTED_GOODS", QStringLiteral("РЕЦЕПТ; ; ;"));
    ojgFormat(Table, "ISNEEDRECEPT_GOODS", QStringLiteral("V; ; ;"));
    ojgFormat(Table, "ISFLOATBARCODE_GOODS", QStringLiteral("ВЕС; ; ;"));
    ojgFormat(Table, "ISMARKING_CARDS", QStringLiteral("+; ; ;"));
    ojgFormat(Table, "INDIVIDUAL_ORDER_CARDS", QStringLiteral("+; ; ;"));
    ojgFormat(Table, "LITRES_VOLUME", QStringLiteral(",0.######;; ;"));
    for (int i = 0; i < Table->FieldCount(); ++i) {
        TField* f = Table->Fields(i);
        const QString name = f->FieldName().toUpper();
        const TFieldType type = f->DataType();
        const bool numeric = type == ftFloat || type == ftCurrency || type == ftBCD || type == ftFMTBcd
                             || type == ftInteger || type == ftLargeint || type == ftSmallint;
        if (numeric && (name.contains(QLatin1String("PRICE")) || name.contains(QLatin1String("SUMMA"))))
            f->SetDisplayFormat(QStringLiteral(",#0.00;; ;"));
        else if ((type == ftDateTime || type == ftTime) && name.contains(QLatin1String("TIME")))
            f->SetDisplayFormat(QStringLiteral("hh:nn:ss"));
    }
}
