/*
 * Holds the fixed tables that describe an incoming invoice row: the fields of its dataset, the
 * database columns they are written to, and the default grid columns. Each table is built on the
 * first call and then returned by reference, so callers share one list that lives as long as the
 * program. A writer walks InRowColumns or InCardColumnSpecs, reads the dataset field named in each
 * entry and passes its value with the entry's TInNull through InColumnValue. The tables are tied
 * together by field names alone, so renaming a field in one means renaming it in the others.
 */
#include "invoices_in/InInvoiceColumns.h"

#include <QDate>

// The types given here matter beyond the dataset: InColumnValue chooses its test for emptiness by
// the type of the value it receives. A field moved to another type may therefore be written
// differently, for example a text "0", which is kept, against a number 0, which becomes NULL under
// WhenEmpty.
const QList<TInRowField>& InRowFields()
{
    static const QList<TInRowField> fields = [] {
        QList<TInRowField> f;
        // Ids are 64-bit, and so are both parts of a quantity, which is kept as a numerator and a
        // denominator (QUANTITY and QUANTITY_DNMR, and the same pair for the old quantity).
        for (const char* n : {"ID", "ID_IN_INVOICES", "ID_CARDS", "ID_GOODS", "QUANTITY", "QUANTITY_DNMR",
                              "QUANTITY_OLD", "QUANTITY_OLD_DNMR", "ID_IMPORT_INVOICES_ROWS", "ID_OUT_INVOICES_ROWS",
                              "ID_SPEC", "ID_PRODUCERS", "ID_CERTIFIERS", "ID_CERTIFIERS_ANALIZE", "ID_BS"})
            f.append({QString::fromLatin1(n), ftLargeint});
        for (const char* n : {"PLACE_CAP", "PLACE_CAP1", "NDS", "NDS_OUT", "CASH_SECTION", "BLOCKISENABLED",
                              "MARKS_COUNT", "ISMARKING", "ISOSU", "INDIVIDUAL_ORDER"})
            f.append({QString::fromLatin1(n), ftInteger});
        for (const char* n : {"PRICE", "PRICE_OUT", "SUMMARY", "SUMMARY_NDS", "SUMMARY_OUT", "SUMMARY_NDS_OUT",
                              "PRICE_FIRST", "PRICE_REGISTRY", "PRICE_RP", "MAXPRICE_OUT", "MAXPRICE_OUT_REG", "PERCENT",
                              "BALANCE_FUTURE", "BALANCE_FUTURE_CARDS", "BALANCE_FUTURE_STORAGE"})
            f.append({QString::fromLatin1(n), ftFloat});
        for (const char* n : {"DATE_CERTIFICATE", "DATE_ANALIZE", "DATE_PASSPORT", "SHELF_LIFE",
                              "SHELF_LIFE_CERTIFICATE", "DATE_PRODUCER_OUT"})
            f.append({QString::fromLatin1(n), ftDate});
        // The size is the field's length limit: 255 for these short texts, 1000 for the comments
        // and original names below.
        for (const char* n : {"SERIA", "CERTIFICATE", "ANALIZE", "CUSTOMS_DECLARATION", "PASSPORT", "GOST", "GRADE",
                              "REG_NUMBER", "ACTION_LAB", "BARCODE", "GTIN", "ARTICLE_CARD"})
            f.append({QString::fromLatin1(n), ftString, 255});
        for (const char* n : {"COMMENTS", "ADVPRICESIN", "NAME_ORIGINAL", "NAME_PRODUCER_ORIGINAL",
                              "NAME_CERTIFIER_ORIGINAL", "NAME_ANALIZER_ORIGINAL", "NAME_COUNTRY_ORIGINAL"})
            f.append({QString::fromLatin1(n), ftString, 1000});
        return f;
    }();
    return fields;
}

// Column and field names mostly agree, but the sums differ: SUMMARY_PRICE is read from SUMMARY and
// SUMMARY_PRICE_OUT from SUMMARY_OUT. An entry with an empty field name (ID_IN_INVOICES,
// SUMMARY_PRICE_MANUAL, SUMMARY_NDS_MANUAL) has no dataset field to read, so its value must come
// from the writer.
const QList<TInColumn>& InRowColumns()
{
    static const QList<TInColumn> columns = [] {
        // Short names for the table below. With empty, an ID_CARDS of 0 is sent as NULL, so no
        // reference to a card numbered 0 is stored; with keep, a price or a VAT rate of 0 stays 0.
        const auto keep = TInNull::Keep, empty = TInNull::WhenEmpty;
        QList<TInColumn> c{{QStringLiteral("ID_IN_INVOICES"), QString(), keep},
                           {QStringLiteral("ID_CARDS"), QStringLiteral("ID_CARDS"), empty},
                           {QStringLiteral("ID_GOODS"), QStringLiteral("ID_GOODS"), keep},
                           {QStringLiteral("QUANTITY"), QStringLiteral("QUANTITY"), keep},
                           {QStringLiteral("QUANTITY_DNMR"), QStringLiteral("QUANTITY_DNMR"), keep},
                           {QStringLiteral("PLACE_CAP"), QStringLiteral("PLACE_CAP"), keep},
                           {QStringLiteral("PLACE_CAP1"), QStringLiteral("PLACE_CAP1"), empty},
                           {QStringLiteral("PRICE"), QStringLiteral("PRICE"), keep},
                           {QStringLiteral("PRICE_OUT"), QStringLiteral("PRICE_OUT"), keep},
                           {QStringLiteral("NDS"), QStringLiteral("NDS"), keep},
                           {QStringLiteral("NDS_OUT"), QStringLiteral("NDS_OUT"), keep},
                           {QStringLiteral("SUMMARY_PRICE"), QStringLiteral("SUMMARY"), keep},
                           {QStringLiteral("SUMMARY_NDS"), QStringLiteral("SUMMARY_NDS"), keep},
                           {QStringLiteral("SUMMARY_PRICE_OUT"), QStringLiteral("SUMMARY_OUT"), keep},
                           {QStringLiteral("SUMMARY_NDS_OUT"), QStringLiteral("SUMMARY_NDS_OUT"), keep},
                           {QStringLiteral("SUMMARY_PRICE_MANUAL"), QString(), keep},
                           {QStringLiteral("SUMMARY_NDS_MANUAL"), QString(), keep},
                           {QStringLiteral("ID_IMPORT_INVOICES_ROWS"), QStringLiteral("ID_IMPORT_INVOICES_ROWS"), empty},
                           {QStringLiteral("COMMENTS"), QStringLiteral("COMMENTS"), empty},
                           {QStringLiteral("CASH_SECTION"), QStringLiteral("CASH_SECTION"), keep}};
        return c;
    }();
    return columns;
}

// The order of the entries is also the order of InCardColumns, so names and values taken from the
// two lists match by position.
const QList<TInColumn>& InCardColumnSpecs()
{
    static const QList<TInColumn> columns = [] {
        // The link to the invoice row has no dataset field behind it; the writer supplies the id.
        QList<TInColumn> c{{QStringLiteral("ID_IN_INVOICES_ROWS"), QString(), TInNull::Keep}};
        // Keep leaves a price of 0 as 0, distinct from a price that is not set.
        for (const char* n : {"PRICE_FIRST", "PRICE_REGISTRY"})
            c.append({QString::fromLatin1(n), QString::fromLatin1(n), TInNull::Keep});
        for (const char* n : {"ISMARKING", "ISOSU"})
            c.append({QString::fromLatin1(n), QString::fromLatin1(n), TInNull::Keep});
        // Written as 1 or 0 even when the field is null, so this column does not receive NULL from
        // InColumnValue.
        c.append({QStringLiteral("INDIVIDUAL_ORDER"), QStringLiteral("INDIVIDUAL_ORDER"), TInNull::Flag});
        // Here an empty text, an id of 0 and an unset date all mean "not given" and become NULL.
        for (const char* n : {"SERIA", "CERTIFICATE", "ANALIZE", "ID_PRODUCERS", "ID_CERTIFIERS", "ID_CERTIFIERS_ANALIZE",
                              "DATE_CERTIFICATE", "DATE_ANALIZE", "CUSTOMS_DECLARATION", "DATE_PASSPORT", "PASSPORT",
                              "GOST", "GRADE", "REG_NUMBER", "NAME_ORIGINAL", "NAME_PRODUCER_ORIGINAL",
                              "NAME_CERTIFIER_ORIGINAL", "NAME_ANALIZER_ORIGINAL", "NAME_COUNTRY_ORIGINAL", "ACTION_LAB",
                              "SHELF_LIFE", "SHELF_LIFE_CERTIFICATE", "BARCODE", "GTIN", "DATE_PRODUCER_OUT",
                              "ARTICLE_CARD"})
            c.append({QString::fromLatin1(n), QString::fromLatin1(n), TInNull::WhenEmpty});
        return c;
    }();
    return columns;
}

// Built from the specs rather than listed again, so a column added there appears here by itself.
QStringList InCardColumns()
{
    QStringList names;
    for (const TInColumn& c : InCardColumnSpecs())
        names << c.Column;
    return names;
}

// Keep and Flag are settled inside the first switch; WhenEmpty leaves it and goes on to the tests
// by type. NULL is expressed as an invalid QVariant.
QVariant InColumnValue(const QVariant& Value, TInNull Null)
{
    switch (Null) {
    case TInNull::Keep:
        return Value;
    case TInNull::Flag:
        // A null gives 0 and a non-zero number, negative ones included, gives 1.
        return (Value.isValid() && !Value.isNull() && Value.toLongLong() != 0) ? 1 : 0;
    case TInNull::WhenEmpty:
        break;
    }
    // A null of whatever type is turned into the same untyped empty value before its type is
    // looked at.
    if (!Value.isValid() || Value.isNull())
        return {};
    // Texts, dates and doubles need tests of their own, because the integer test at the end would
    // misjudge them: a series "AB12" converts to 0 and would be lost.
    switch (Value.typeId()) {
    case QMetaType::QString:
        // Only a text of zero length is empty; "0" or a single space is kept.
        return Value.toString().isEmpty() ? QVariant() : Value;
    case QMetaType::QDate:
        return Value.toDate().isValid() ? Value : QVariant();
    case QMetaType::QDateTime:
        return Value.toDateTime().isValid() ? Value : QVariant();
    case QMetaType::Double:
        // Compared as a double, since 0.4 converted to an integer would be 0 and go out as NULL.
        return Value.toDouble() == 0 ? QVariant() : Value;
    default:
        // Meant for integers. A type that cannot be converted to a number also yields 0 here and
        // so becomes NULL; a new field type of that kind needs its own case above.
        return Value.toLongLong() == 0 ? QVariant() : Value;
    }
}

// The spelling of some names differs in case from InRowFields ("BarCode" against BARCODE,
// "date_producer_out"), so fields must be matched without regard to case. PRICE_OUT_DNMR stands in
// two entries with different titles, so a field name alone does not identify an entry. Read-only
// does not mean that a column has no editor: ID_GOODS, NAME_PRODUCERS and PERCENT_RP are marked so
// here and still have a rule in InInvoiceCellEdit::RuleFor.
const QList<TInGridColumn>& InGridColumns()
{
    // The titles hold Cyrillic text, so unlike the field names they cannot be read with
    // fromLatin1.
    static const QList<TInGridColumn> columns{
        {"RecNom", "№", true},
        {"CODE_GOODS", "Код товара симв.", false},
        {"ID_CARDS", "№ Карточки", false},
        {"NAME", "Наименование", true},
        {"UNITS", "Ед. Изм.", true},
        {"QUANTITY_STRING", "Количество единиц", false},
        {"PRICE", "Цена", false},
        {"PRICE_WITHOUT_NDS", "Цена без НДС", false},
        {"PRICE_FIRST", "Цена производителя", false},
        {"PRICE_FIRST_WITH_NDS", "Цена произв-ля с НДС в т.ч.", false},
        {"PRICE_OUT", "Цена прод.  (прайс)", false},
        {"PRICE_OUT_DNMR", "Цена прод. фасовки", false},
        {"PERCENT", "% Нац.", false},
        {"PERCENT_FIRST", "% нац. от произв-ля", false},
        {"PERCENT_IN", "% поставщика", false},
        {"BALANCE_STRING", "Остаток по товару /склад /партия", true},
        {"BALANCE_FUTURE_STRING", "Будет по товару /склад /партия", true},
        {"NDS", "НДС", false},
        {"NDS_OUT", "НДС прод.", false},
        {"SUMMARY_NDS", "НДС-Сумма", false},
        {"SUMMARY", "На сумму", false},
        {"SUMMARY_WITHOUT_NDS", "Товар-Сумма", false},
        {"SUMMARY_OUT", "На сумму в ценах продажи", false},
        {"SUMMARY_NDS_OUT", "Сумма НДС в ценах прод.", false},
        {"QUANTITY_PLACES", "Мест", false},
        {"PLACE_CAP", "Емкость", false},
        {"QUANTITY_SCATTERED_STRING", "Количество россыпью", false},
        {"SHELF_LIFE", "Срок годности", false},
        {"SERIA", "Серия", false},
        {"CERTIFICATE", "Сертификат", false},
        {"ANALIZE", "№ анализа", false},
        {"ARTICLE_CARD", "Артикул (карта)", false},
        {"ARTICLE_GOODS", "Артикул (товар)", true},
        {"NAME_PRODUCERS", "Производитель", true},
        {"BALANCE_NSH_STRING", "Не отгружено", true},
        {"ID_GOODS", "ID товара", true},
        {"SHELF_LIFE_CERTIFICATE", "Срок Сертиф.", false},
        {"NAME_CERTIFIERS", "Наим. сертиф. органа", true},
        {"NAME_CERTIFIERS_ANALIZE", "Наим. анализ. органа", true},
        {"DATE_CERTIFICATE", "Дата сертификата", false},
        {"DATE_ANALIZE", "Дата анализа", false},
        {"PRICE_RP", "Цена реестра", true},
        {"PERCENT_RP", "Реестр-%", true},
        {"PRICE_REGISTRY", "Цена реестра (поставщик)", false},
        {"CUSTOMS_DECLARATION", "№ тамож. декл.", false},
        {"SHELF_LIFE_RP", "Срок сертиф.-реестр", true},
        {"NAME_COUNTRIES", "Страна производителя", true},
        {"BarCode", "Штрихкод", true},
        {"GTIN", "", false},
        {"MAXPRICE_OUT", "Макс. цена", true},
        {"PASSPORT", "Паспорт", false},
        {"DATE_PASSPORT", "Дата выдачи паспорта", false},
        {"REG_NUMBER", "Идент.  номер", false},
        {"PRICE_OUT_WITHOUT_NDS", "Цена прод. (прайс) без НДС", false},
        {"QUANTITY_RS_STRING", "Отписать в расход", false},
        {"PRICE_SUP", "Цена закупки", true},
        {"BOX", "Ящик", true},
        {"SERIA_BS", "Серия в списке брака", true},
        {"NAME_BSL", "Забраковано в письме", true},
        {"PARAM_BS", "Основание забраковки", true},
        {"DATE_DOC_BSL", "Дата забраковки", true},
        {"ISRECEPTED", "Отпуск по рецепту", true},
        {"MAXPERCENT", "Макс. % нац.", true},
        {"NAME_ORGS_SUP", "Поставщик", true},
        {"QUANTITY_PREQ_STRING", "Распределено по заявкам", true},
        {"QUANTITY_DIV_INVOICE_STRING", "Отобрать на разделение", false},
        {"FSDATE_DOC", "Найдена серия в накл (Дата)", true},
        {"FSNUMBER_DOC", "Найдена серия в накл (Номер)", true},
        {"PRICE_OUT_DNMR", "Цена расфас.", false},
        {"ISLIVENEED", "ЖНВЛС", true},
        {"MAXPRICE_OUT_REG", "Макс.цена от реестра", true},
        {"PRICE_AVG", "Ср.цена прихода", true},
        {"ACTION_LAB", "Акция поставщика", false},
        {"ISNARCOTIC", "Наркотические и психотропные", true},
        {"ISPRECURSOR", "Содержит прекурсоры", false},
        {"ABC", "", true},
        {"ABC_STORAGE", "ABC-Склад", true},
        {"AdvPricesIn", "Дополнительные цены поставщиков", false},
        {"PLACE_CAP1", "Емкость доп.", false},
        {"TYPENAME_BS", "Тип поиска в браке", true},
        {"MARKS_COUNT", "Марки|Кол-во", true},
        {"IsMarking", "Марки|Метка пост-ка", false},
        {"ISOSU", "Марки|ОСУ", false},
        {"COMMENTS", "Комментарий", false},
        {"date_producer_out", "Дата продажи производителем", false},
        {"BlockIsEnabled", "Заблокировано (карантин)", true},
        {"INDIVIDUAL_ORDER", "Индивидуальный заказ", false},
        {"GOODS_GROUPS_CODE", "Группы|Кодовые", false},
    };
    return columns;
}
