#include "invoices_in/InInvoiceColumns.h"

#include <QDate>

const QList<TInRowField>& InRowFields()
{
    static const QList<TInRowField> fields = [] {
        QList<TInRowField> f;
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

const QList<TInColumn>& InRowColumns()
{
    static const QList<TInColumn> columns = [] {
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

const QList<TInColumn>& InCardColumnSpecs()
{
    static const QList<TInColumn> columns = [] {
        QList<TInColumn> c{{QStringLiteral("ID_IN_INVOICES_ROWS"), QString(), TInNull::Keep}};
        for (const char* n : {"PRICE_FIRST", "PRICE_REGISTRY"})
            c.append({QString::fromLatin1(n), QString::fromLatin1(n), TInNull::Keep});
        for (const char* n : {"ISMARKING", "ISOSU"})
            c.append({QString::fromLatin1(n), QString::fromLatin1(n), TInNull::Keep});
        c.append({QStringLiteral("INDIVIDUAL_ORDER"), QStringLiteral("INDIVIDUAL_ORDER"), TInNull::Flag});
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

QStringList InCardColumns()
{
    QStringList names;
    for (const TInColumn& c : InCardColumnSpecs())
        names << c.Column;
    return names;
}

QVariant InColumnValue(const QVariant& Value, TInNull Null)
{
    switch (Null) {
    case TInNull::Keep:
        return Value;
    case TInNull::Flag:
        return (Value.isValid() && !Value.isNull() && Value.toLongLong() != 0) ? 1 : 0;
    case TInNull::WhenEmpty:
        break;
    }
    if (!Value.isValid() || Value.isNull())
        return {};
    switch (Value.typeId()) {
    case QMetaType::QString:
        return Value.toString().isEmpty() ? QVariant() : Value;
    case QMetaType::QDate:
        return Value.toDate().isValid() ? Value : QVariant();
    case QMetaType::QDateTime:
        return Value.toDateTime().isValid() ? Value : QVariant();
    case QMetaType::Double:
        return Value.toDouble() == 0 ? QVariant() : Value;
    default:
        return Value.toLongLong() == 0 ? QVariant() : Value;
    }
}
