/*
 * Turns column and table names of the database into Russian captions and tells bookkeeping columns
 * from the rest. Both caption lookups trim and upper-case the name, then read a hash that is built
 * on first use and not changed afterwards. The list of bookkeeping columns is separate from these
 * hashes, so whether a name has a caption says nothing about whether it is a system column.
 */
#include "dbkit/FieldCaptions.h"

#include <QHash>
#include <QStringList>

namespace {

// Plain char pointers let the entries be written as string literals; captionTable makes the
// QStrings.
struct TCaptionPair
{
    const char* Name;
    const char* Caption;
};

// Insert replaces, so of two pairs with the same name the later caption wins without any message.
// Names are read as Latin-1 and captions as UTF-8, so the Cyrillic literals must reach the program
// as UTF-8 bytes.
QHash<QString, QString> captionTable(std::initializer_list<TCaptionPair> pairs)
{
    QHash<QString, QString> table;
    for (const TCaptionPair& p : pairs)
        table.insert(QString::fromLatin1(p.Name), QString::fromUtf8(p.Caption));
    return table;
}

// Columns by name, upper case. A name means the same in every table where it stands.
const QHash<QString, QString>& fieldCaptions()
{
    // The included text stands inside the braces of the initializer list, so it can hold nothing
    // but name and caption pairs separated by commas.
    static const QHash<QString, QString> table = captionTable({
#include "dbkit/FieldCaptions.def"
    });
    return table;
}

// Keys must be upper case without outer spaces: TableCaption upper-cases what it looks for, so a
// key written as Banks would not be found.
const QHash<QString, QString>& tableCaptions()
{
    static const QHash<QString, QString> table = captionTable({
        {"BANKS", "Банки"},
        {"CARDS", "Карточки товара"},
        {"CITIES", "Города"},
        {"COUNTRIES", "Страны"},
        {"CONTACTS", "Контакты"},
        {"CURR_DOCS", "Документы"},
        {"DB_USERS", "Пользователи"},
        {"DB_USERS_GROUPS", "Группы пользователей"},
        {"DOC_REASONS", "Основания документов"},
        {"ENUMS", "Множества"},
        {"GOODS", "Товары"},
        {"GOODS_ATTRIBUTES", "Атрибуты товаров"},
        {"GOODS_GLOSSARY", "Глоссарий товаров"},
        {"GOODS_GROUPS", "Группы товаров"},
        {"GOODS_GROUPS_CAT", "Категории товарных групп"},
        {"GOODS_GROUPS_REF", "Товары в группах"},
        {"GOODS_IMAGES", "Изображения товаров"},
        {"GOODS_MISS", "Исключения"},
        {"IN_INVOICES", "Приходные накладные"},
        {"IN_INVOICES_ROWS", "Строки приходных накладных"},
        {"IN_INVOICES_MARKS", "Марки приходных накладных"},
        {"IN_ORGS_CONTRACTS", "Договоры с поставщиками"},
        {"IN_PAYMENTS", "Входящие платежи"},
        {"IMPORT_INVOICES", "Электронные накладные"},
        {"IMPORT_INVOICES_ROWS", "Строки электронных накладных"},
        {"ORGS", "Организации"},
        {"ORGS_ACCOUNTS", "Счета организаций"},
        {"ORGS_CODES", "Внешние коды организаций"},
        {"ORGS_GROUPS", "Группы организаций"},
        {"OUT_INVOICES", "Расходные накладные"},
        {"OUT_INVOICES_ROWS", "Строки расходных накладных"},
        {"OUT_INVOICES_MARKS", "Марки расходных накладных"},
        {"OUT_ORGS_CONTRACTS", "Договоры с покупателями"},
        {"OUT_PAYMENTS", "Исходящие платежи"},
        {"OUT_PREQ", "Заявки поставщикам"},
        {"OUT_PREQ_ROWS", "Строки заявок поставщикам"},
        {"PRICES_HEADERS", "Прайс-листы"},
        {"PRICES_ROWS", "Строки прайс-листов"},
        {"PRODUCERS", "Производители"},
        {"PRODUCERS_BARCODES", "Штрихкоды производителей"},
        {"CERTIFIERS", "Сертифицирующие органы"},
        {"UNITS", "Единицы измерения"},
        {"VALUTA", "Валюты"},
        {"BAD_SERIES", "Забракованные серии"},
        {"SERVICE_JOBS", "Услуги"},
        {"SERVICE_JOB_JOURNAL", "Журнал услуг"},
        {"VISITORS", "Посетители"},
    });
    return table;
}

} // namespace

QString FieldCaption(const QString& FieldName) { return fieldCaptions().value(FieldName.trimmed().toUpper()); }

// " banks " becomes "BANKS" and gives "Банки"; for a missing key value() returns a default
// QString, which is the empty result.
QString TableCaption(const QString& TableName) { return tableCaptions().value(TableName.trimmed().toUpper()); }

// The comparison ignores letter case, so trimming is enough here: " sid" matches SID. Whole names
// are compared, so SID2 does not match.
bool IsSystemField(const QString& FieldName)
{
    static const QStringList names = {
        QStringLiteral("SID"),         QStringLiteral("STID"),         QStringLiteral("ID_DB_USERS"),
        QStringLiteral("ID_GLOBAL"),   QStringLiteral("HASHCODE"),     QStringLiteral("NAME_IDX"),
        QStringLiteral("NAME_NORM_HASH"), QStringLiteral("BARCODE_HASH"), QStringLiteral("PASS"),
        QStringLiteral("ID_GOODS_OX_TAG"), QStringLiteral("ID_PRODUCERS_OX_TAG"), QStringLiteral("ID_COUNTRIES_OX_TAG"),
    };
    return names.contains(FieldName.trimmed(), Qt::CaseInsensitive);
}
