/*
 * Translates between the codes of the GIS MT lists and their Russian names, in both directions,
 * and also classifies a status group number and cuts a marking code out of scanned text. The
 * tables are constant arrays that a caller passes in as Arr, so one set of look-ups serves them
 * all. Look-ups by number go through one bounds check, look-ups by text scan a table from the top
 * and stop at the first match, and the list look-up repeats the text one for each piece. Nothing
 * here keeps state between calls, so the functions may be called in any order.
 */
#include "services/GisMTUtilsCodes.h"

#include "core/SysUtils.h"
#include "core/kmStringUtilsWords.h"

namespace TGisMTUtils {

// The position of a row is its number, so a new group takes over its gap or goes to the end;
// inserting or removing a row would renumber every group after it. For example, the empty row
// after bio holds number 18, which makes antiseptic number 19. The size in brackets stands in the
// header too, and both must change together.
const TNameREC GisMTProductGroups[48] = {
    {u"lp", u"Предметы одежды, бельё постельное, столовое, туалетное и кухонное"},
    {u"shoes", u"Обувные товары"},
    {u"tobacco", u"Табачная продукция"},
    {u"perfumery", u"Духи и туалетная вода"},
    {u"tires", u"Шины и покрышки пневматические резиновые новые"},
    {u"electronics", u"Фотокамеры (кроме кинокамер), фотовспышки и лампывспышки"},
    {u"pharma", u"Лекарственные препараты для медицинского применения"},
    {u"milk", u"Молочная продукция"},
    {u"bicycle", u"Велосипеды и велосипедные рамы"},
    {u"wheelchairs", u"Медицинские изделия"},
    {u"alcohol", u"Слабоалкогольные напитки"},
    {u"otp", u"Альтернативная табачная продукция"},
    {u"water", u"Упакованная вода"},
    {u"furs", u"Товары из натурального меха"},
    {u"beer", u"Пиво, напитки, изготавливаемые на основе пива, слабоалкогольные напитки"},
    {u"ncp", u"Никотиносодержащая продукция"},
    {u"bio", u"Биологически активные добавки к пище"},
    {u"", u""},
    {u"antiseptic", u"Антисептики и дезинфицирующие средства"},
    {u"perfood", u"Корма для животных"},
    {u"seafood", u"Морепродукты"},
    {u"nabeer", u"Безалкогольное пиво"},
    {u"softdrinks", u"Соковая продукция и безалкогольные напитки"},
    {u"", u""},
    {u"", u""},
    {u"vetpharma", u"Ветеринарные препараты"},
    {u"toys", u"Игры и игрушки для детей"},
    {u"radio", u"Радиоэлектронная продукция"},
    {u"", u""},
    {u"", u""},
    {u"titan", u"Титановая металлопродукция"},
    {u"conserve", u"Консервированная продуктция"},
    {u"vegetableoil", u"Растительные масла"},
    {u"opticfiber", u"Оптоволокно и оптоволоконная продукция"},
    {u"chemistry", u"Парфюмерные и косметические средства и бытовая химия"},
    {u"books", u"Печатная продукция"},
    {u"grocery", u"Бакалейная продукция"},
    {u"pharmaraw", u"Фармацевтическое сырьё, лекарственные средства"},
    {u"construction", u"Строительные материалы"},
    {u"fire", u"Пиротехника и огнетушащее оборудование"},
    {u"heater", u"Отопительные приборы"},
    {u"cableraw", u"Кабельно-проводниковая продукция"},
    {u"autofluids", u"Моторные масла"},
    {u"polymer", u"Полимерные трубы"},
    {u"sweets", u"Сладости и кондитерские изделия"},
    {u"", u""},
    {u"", u""},
    {u"carparts", u"Автозапчасти и комплектующие транспортных средств"},
};
// BOX and the five levels all mention КИТУ, yet each full name differs, so every name of this
// table leads back to its own code.
const TNameREC GisMTPackageTypes[11] = {
    {u"UNIT", u"Единица товара (КИ)"},
    {u"GROUP", u"Групповая упаковка (КИГУ)"},
    {u"SET", u"Набор (КИН)"},
    {u"BUNDLE", u"Комплект (КИК)"},
    {u"BOX", u"Транспортная упаковка (КИТУ)"},
    {u"ATK", u"Агрегированный таможенный код (АТК)"},
    {u"LEVEL1", u"Транспортная упаковка 1-го уровня (КИТУ)"},
    {u"LEVEL2", u"Транспортная упаковка 2-го уровня (КИТУ)"},
    {u"LEVEL3", u"Транспортная упаковка 3-го уровня (КИТУ)"},
    {u"LEVEL4", u"Транспортная упаковка 4-го уровня (КИТУ)"},
    {u"LEVEL5", u"Транспортная упаковка 5-го уровня (КИТУ)"},
};
const TNameREC GisMTAuthorities[7] = {
    {u"RAR", u"Росалкогольрегулирование"},
    {u"FTS", u"ФТС России"},
    {u"FNS", u"ФНС России"},
    {u"RSHN", u"Россельхознадзор"},
    {u"RPN", u"Роспотребнадзор"},
    {u"MVD", u"МВД России"},
    {u"RZN", u"Росздравнадзор"},
};
// RETIRED and WITHDRAWN share a name, and so do DISAGGREGATION and DISAGGREGATED. A look-up by
// name stops at the upper row, so "Выбыл" gives RETIRED; swapping the rows would change that
// answer.
const TNameREC GisMTCisStatuses[9] = {
    {u"EMITTED", u"Эмитирован"},
    {u"APPLIED", u"Нанесён"},
    {u"INTRODUCED", u"В обороте"},
    {u"WRITTEN_OFF", u"Списан"},
    {u"RETIRED", u"Выбыл"},
    {u"WITHDRAWN", u"Выбыл"},
    {u"DISAGGREGATION", u"Расформирован"},
    {u"DISAGGREGATED", u"Расформирован"},
    {u"APPLIED_NOT_PAID", u"Не оплачен"},
};
// No code here also stands in GisMTCisStatuses, so a caller has to pass the table that fits the
// field; the other one reports the code as unknown.
const TNameREC GisMTCisStatusesEx[20] = {
    {u"IN_GRAY_ZONE", u"В Серой зоне"},
    {u"EMPTY", u"Значение отсутствует"},
    {u"RESERVED_NOT_USED", u"Зарезервировано. Не использовать"},
    {u"INDIVIDUAL", u"КиЗ индивидуализирован"},
    {u"NON_INDIVIDUAL", u"Не индивидуализирован"},
    {u"WAIT_SHIPMENT", u"Ожидает приёмку товара"},
    {u"EXPORTED", u"Используется для документов экспорта"},
    {u"LOAN_RETIRED", u"Выведен из оборота по договору рассрочки"},
    {u"LOST_INVENTORY", u"Не найдены по итогу инвентаризации"},
    {u"REMARK_RETIRED", u"Перемаркирован"},
    {u"WAIT_TRANSFER_TO_OWNER", u"Ожидает передачу собственнику"},
    {u"WAIT_REMARK", u"Ожидает перемаркировку"},
    {u"RETIRED_CANCELLATION", u"Списан / Аннулирован"},
    {u"FTS_RESPOND_NOT_OK", u"Отрицательное решение ФТС"},
    {u"FTS_RESPOND_WAITING", u"Ожидает подтверждение ФТС"},
    {u"FTS_CONTROL", u"На контроле ФТС"},
    {u"EAS_RESPOND_NOT_OK", u"Отрицательное решение ЕАЭС"},
    {u"EAS_RESPOND_WAITING", u"Ожидает подтверждение ЕАЭС"},
    {u"PRIM_RESPONSE_WAITING", u"Обрабатывается"},
    {u"MOVING_BY_UD", u"Отгружен"},
};
const TNameREC GisMTEmissionTypes[7] = {
    {u"LOCAL", u"Производство РФ"},
    {u"FOREIGN", u"Ввезён в РФ"},
    {u"REMAINS", u"Маркировка остатков"},
    {u"CROSSBORDER", u"Ввезён из стран ЕАЭС"},
    {u"REMARK", u"Перемаркировка"},
    {u"COMMISSION", u"Принят на комиссию от физического лица"},
    {u"REAPPLY", u"Маркировка вне производства или импорта"},
};
const TNameREC GisMTDocumentTypes[14] = {
    {u"CONFORMITY_CERTIFICATE", u"Сертификат соответствия"},
    {u"CONFORMITY_DECLARATION", u"Декларация соответствия"},
    {u"STATE_REGISTRATION_CERTIFICATE", u"Свидетельство о государственной регистрации"},
    {u"REGISTRATION_CERTIFICATE", u"Регистрационное удостоверение"},
    {u"REGISTRATION_VET_CERTIFICATE", u"Регистрационное удостоверение лекарственного препарата для ветеринарного применения"},
    {u"CONSIGNMENT_NOTE", u"Товарная накладная"},
    {u"CUSTOMS_DECLARATION", u"Таможенная декларация"},
    {u"DESTRUCTION_ACT", u"Акт уничтожения (утраты/утилизации)"},
    {u"DIGITAL_CERTIFICATE", u"Электронный сертификат"},
    {u"ORTHOPEDIC_PRODUCT_ACT", u"Акт протезно-ортопедического изделия"},
    {u"RECEIPT", u"Кассовый чек"},
    {u"SALES_RECEIPT", u"Товарный чек"},
    {u"UTD", u"Универсальный передаточный документ"},
    {u"OTHER", u"Прочее"},
};
// Row order decides which code a shared name gives: "Истечение срока годности" gives EXPIRATION
// rather than EXPIRY, and "Утрата" gives DAMAGE_LOSS ahead of KM_LOST and LOSS. The rows are not
// sorted throughout, so a binary search would not work on them.
const TNameREC GisMTWithdrawReasons[49] = {
    {u"AUTO_CANCELLATION", u"Аннулирование неиспользованных КМ по истечении срока"},
    {u"BALANCE_CORRECTION", u"Корректировка остатков (ОСУ)"},
    {u"BEFORE_MARKING", u"Выбытие до обязательности маркировки"},
    {u"BEYOND_EEC_EXPORT", u"Экспорт за пределы стран ЕАЭС"},
    {u"BY_SAMPLES", u"Продажа по образцам"},
    {u"COMPLAINTS", u"Рекламации"},
    {u"CONFISCATION", u"Конфискация"},
    {u"DAMAGE_LOSS", u"Утрата"},
    {u"DEMO_SAMPLES", u"Демонстрационные образцы"},
    {u"DESCRIPTION_ERRORS", u"Выявлены ошибки описания товара"},
    {u"DESTRUCTION", u"Уничтожение"},
    {u"DISTANCE", u"Дистанционная продажа"},
    {u"DONATION", u"Безвозмездная передача"},
    {u"EAS_TRADE", u"Трансграничная продажа в страны ЕАЭС"},
    {u"EEC_EXPORT_RETURN", u"Возврат ранее экспортированного в ЕАЭС"},
    {u"EXPIRATION", u"Истечение срока годности"},
    {u"EXPIRY", u"Истечение срока годности"},
    {u"INTERNAL_RETURN", u"Решение о реализации товаров, приобретенных ранее в целях, не связанных с их реализацией"},
    {u"KM_CANCELATION", u"Списание при трансформации"},
    {u"KM_CANCELLATION", u"Аннулирование неиспользованных КМ по инициативе участника оборота товаров"},
    {u"KM_DESTROYED", u"Уничтожение"},
    {u"DISAGGREGATION", u"Списание КИГУ / КИН вследствие частичного или полного извлечения вложений"},
    {u"KM_LOST", u"Утрата"},
    {u"KM_SPOILED", u"Испорчен / Испорчено либо утеряно СИ с КМ"},
    {u"KM_SPOILED_OR_LOST", u"Испорчено либо утеряно СИ с КМ"},
    {u"LEGAL_RETURN", u"Возврат от конечного покупателя (юр.лица / ИП)"},
    {u"LIQUIDATION", u"Ликвидация"},
    {u"LOSS", u"Утрата"},
    {u"MEDICAL_USE", u"Использование для медицинского применения"},
    {u"MISMATCH", u"Пересортица по кодам"},
    {u"OTHER", u"Другое"},
    {u"OWN_USE", u"Использование для собственных нужд"},
    {u"OWN_USE_EXCISE", u"Списание для собственных нужд с уплатой акциза"},
    {u"PACKING", u"Фасовка"},
    {u"PRODUCT_TESTING", u"Тестовые образцы"},
    {u"PRODUCT_RECALL", u"Отзыв с рынка"},
    {u"PRODUCTION_USE", u"Использование для производственных целей"},
    {u"QA_SAMPLES", u"Лабораторные образцы"},
    {u"RECALL", u"Отзыв с рынка"},
    {u"REMOTE_SALE_RETURN", u"Возврат товаров с поврежденным СИ / без СИ при дистанционном способе продажи"},
    {u"RETAIL", u"Розничная продажа"},
    {u"RETAIL_RETURN", u"Возврат товаров с повреждённым СИ / без СИ при розничной реализации"},
    {u"RETURN", u"Возврат физическому лицу"},
    {u"STATE_CONTRACT", u"Продажа по государственному (муниципальному) контракту"},
    {u"STATE_SECRET", u"Продажа по сделке с государственной тайной"},
    {u"UTILIZATION", u"Утилизация"},
    {u"VENDING", u"Продажа через вендинговый аппарат"},
    {u"VETERINARY_USE", u"Использование для ветеринарного применения"},
    {u"REMAINS_CANCELLATION", u"Аннулирование кодов остатков, описанных по короткому атрибутивному составу"},
};
// "Проверяется" leads back to IN_PROGRESS and "Обработан с ошибками" to CHECKED_NOT_OK, so
// WAIT_FOR_CONTINUATION and PARSE_ERROR cannot be reached from their names.
const TNameREC GisMTDocStatuses[11] = {
    {u"IN_PROGRESS", u"Проверяется"},
    {u"CHECKED_OK", u"Обработан"},
    {u"CHECKED_NOT_OK", u"Обработан с ошибками"},
    {u"PROCESSING_ERROR", u"Техническая ошибка"},
    {u"UNDEFINED", u"Не определён"},
    {u"ACCEPTED", u"Принят"},
    {u"CANCELLED", u"Аннулирован"},
    {u"WAIT_ACCEPTANCE", u"Ожидает приёмку"},
    {u"PARSE_ERROR", u"Обработан с ошибками"},
    {u"WAIT_PARTICIPANT_REGISTRATION", u"Ожидает регистрации участника в ГИС МТ"},
    {u"WAIT_FOR_CONTINUATION", u"Проверяется"},
};
const TNameREC GisMTTurnoverTypes[2] = {
    {u"SELLING", u"Продажа / передача товара"},
    {u"CONTRACT", u"Передача по АКС"},
};

namespace {

// Folds one UTF-16 unit without any locale or Unicode table, which is what leaves Cyrillic letters
// as they are.
char16_t foldLatinCase(char16_t c)
{
    // The two cases lie 32 apart, so q (0x71) becomes Q (0x51). The subtraction is done in int,
    // hence the cast back.
    return c >= u'a' && c <= u'z' ? char16_t(c - (u'a' - u'A')) : c;
}

bool sameGisMTText(QStringView a, QStringView b)
{
    // Folding never changes the length, so texts of different length cannot match; the check also
    // keeps b[i] within bounds in the loop below.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (foldLatinCase(a[i].unicode()) != foldLatinCase(b[i].unicode()))
            return false;
    }
    return true;
}

// The one place where a number from 1 becomes an array index from 0. The pointer leads into the
// caller's table and is null for a number outside it.
const TNameREC* gisMTEntryAt(TCodeNameTable Arr, int Index1)
{
    // The lower bound is tested first, so zero and negative numbers never reach the conversion to
    // size_t. The size is compared as a signed number for the same reason.
    return Index1 >= 1 && Index1 <= qsizetype(Arr.size()) ? &Arr[size_t(Index1 - 1)] : nullptr;
}

QString gisMTOutOfRange(int Index1, bool EmptyIfEmpty)
{
    // The text shows the number counted from 0: number 49 asked of the 48 product groups gives "48
    // ?", and number 0 gives "-1 ?". Widening to 64 bits first keeps the subtraction from
    // overflowing at the smallest int.
    return EmptyIfEmpty ? QString() : QString::number(qint64(Index1) - 1) + QStringLiteral(" ?");
}

} // namespace

QString GetCode(TCodeNameTable Arr, int Index1, bool EmptyIfEmpty)
{
    const TNameREC* e = gisMTEntryAt(Arr, Index1);
    // A gap is a valid entry, so number 18 of the product groups gives an empty code even when
    // EmptyIfEmpty is false.
    return e ? e->CODE.toString() : gisMTOutOfRange(Index1, EmptyIfEmpty);
}

QString GetName(TCodeNameTable Arr, int Index1, bool EmptyIfEmpty)
{
    const TNameREC* e = gisMTEntryAt(Arr, Index1);
    // As with the code, a gap gives an empty name and not the out-of-range text.
    return e ? e->NAME.toString() : gisMTOutOfRange(Index1, EmptyIfEmpty);
}

QString GetCode(TCodeNameTable Arr, const QString& Name, bool EmptyIfEmpty)
{
    // An empty Name matches the first gap of the product groups and gives its empty code; in the
    // other tables, which have no gaps, it counts as not found.
    for (const TNameREC& e : Arr) {
        if (sameGisMTText(e.NAME, Name))
            return e.CODE.toString();
    }
    return EmptyIfEmpty ? QString() : QStringLiteral("?");
}

// Unlike the look-up by name, a miss keeps the unknown code in its answer, so a code that the
// table lacks still shows to the user: "ABC" becomes "ABC ?".
QString GetName(TCodeNameTable Arr, const QString& Code, bool EmptyIfEmpty)
{
    // An empty Code finds a gap in the product groups and gives an empty name; in a table without
    // gaps the answer is " ?", or empty on request.
    for (const TNameREC& e : Arr) {
        if (sameGisMTText(e.CODE, Code))
            return e.NAME.toString();
    }
    return EmptyIfEmpty ? QString() : Code + QStringLiteral(" ?");
}

// The separator must not occur inside a name. Split at a comma, the name of the group lp falls
// into four pieces, none of which is a name, and gives four empty codes.
QStringList GetCodes(TCodeNameTable Arr, const QString& Names, const QString& NameSeparator)
{
    // QString::split with an empty separator would cut between all characters, so that case is
    // taken out and the whole text becomes the single piece. Empty Names also make one piece, and
    // so one empty code.
    const QStringList pieces = NameSeparator.isEmpty() ? QStringList{Names} : Names.split(NameSeparator);
    QStringList codes;
    codes.reserve(pieces.size());
    for (const QString& piece : pieces)
        codes << GetCode(Arr, Trim(piece), true);
    // Unknown names stay in the list as empty codes, so that position i of the result still
    // belongs to piece i.
    return codes;
}

// For the turnover types and a field F the result is " decode(F,'SELLING','Продажа / передача
// товара','CONTRACT','Передача по АКС',F||' -?')". FieldName goes into the SQL twice and unquoted,
// so it must be a column name or expression that the program itself supplies.
QString GetNamesSQL(TCodeNameTable Arr, const QString& FieldName)
{
    // The leading blank lets a caller append the expression directly to a preceding SQL word.
    QString sql = QStringLiteral(" decode(") + FieldName;
    for (const TNameREC& e : Arr) {
        // Gaps are left out, or a stored empty code would be shown as an empty name instead of
        // reaching the fallback.
        if (!e.CODE.isEmpty())
            sql += u',' + QuotedStr(e.CODE.toString()) + u',' + QuotedStr(e.NAME.toString());
    }
    // In Firebird a null field equals none of the codes, and null joined with text is null, so it
    // stays null rather than becoming " -?".
    return sql + u',' + FieldName + QStringLiteral("||' -?')");
}

// The three sets do not overlap, so the order of the tests does not matter. Between 1 and 30 only
// 8 and 10 belong to no set and give "?", like anything outside that range.
QString GetStatusGroupDescr(int Status)
{
    if (Status == 1 || Status == 4 || (Status >= 26 && Status <= 30))
        return QStringLiteral("Зеленый статус");
    if (Status == 2 || (Status >= 5 && Status <= 7) || Status == 9 || (Status >= 11 && Status <= 15)
        || (Status >= 21 && Status <= 25))
        return QStringLiteral("Желтый статус");
    if (Status == 3 || (Status >= 16 && Status <= 20))
        return QStringLiteral("Красный статус");
    return QStringLiteral("?");
}

// Brings both forms of a code to one shape: "01", 14 characters, "21", serial part. For example,
// "04601234567893ABC1234" becomes "010460123456789321ABC1234".
QString ExtractCIS(const QString& Code)
{
    const QChar gs(29);
    // Trimming does not take off character 29, which Qt does not count as white space, so a
    // leading one needs its own step.
    QString code = Code.trimmed();
    if (code.startsWith(gs))
        code.remove(0, 1);
    // Searched only after the leading separator is gone; otherwise the cut below would fall at
    // position 0 and leave nothing.
    const qsizetype separator = code.indexOf(gs);
    // Tested before the length, so a text that already begins with "01" is never given a second
    // prefix, however long it is.
    if (code.startsWith(QStringLiteral("01")))
        return separator < 0 ? code : code.left(separator);
    // Fifteen is the 14 characters of the product number plus at least one of the serial part. A
    // separator rules this form out, because the text is then not a bare number and serial.
    if (separator < 0 && code.size() >= 15)
        return QStringLiteral("01") + code.left(14) + QStringLiteral("21") + code.mid(14);
    return {};
}

} // namespace TGisMTUtils
