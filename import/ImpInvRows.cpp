/*
 * Gives imported invoices one common shape: a row set of typed fields, a header of named lines,
 * and the marks of a row packed into one text. Source tables or tab-separated lines are matched to
 * the row set by column name, and each value is converted by the type of the field that receives
 * it. Once the rows are in, the total is summed from them and empty header lines are filled from
 * the first one. The row set has to be prepared before rows are appended, and the functions that
 * walk it move its cursor.
 */
#include "import/ImpInvRows.h"

#include "core/Exception.h"
#include "core/Progress.h"
#include "core/SysUtils.h"
#include "core/kmStringUtilsConv.h"
#include "dbkit/kmDBImport.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/FieldDefs.h"
#include "services/MDLPUtilsMarks.h"

#include <cmath>

namespace {

// Both prefixes must stay in upper case, since they are compared with the upper-cased identifier.
const QString kSgtinPrefix = QStringLiteral("SGTIN:");
const QString kSsccPrefix = QStringLiteral("SSCC:");

// Splits one line into its identifiers and sorts them by prefix. For example "ABC<DELIM>sgtin:
// 12x" gives Barcode "ABC" and SGTIN "12x"; as SGTIN is then filled, nothing is derived from the
// barcode.
TImpInvMark parseMarkLine(const QString& Line)
{
    TImpInvMark mark;
    for (const QString& item : Line.split(MARKS_ARRAY_INTERNAL_DELIMITER)) {
        const QString upper = item.trimmed().toUpper();
        if (upper.isEmpty())
            continue;   // an empty identifier names nothing
        // The prefix is tested on the upper-cased copy, but the value is cut from the original
        // text, so the case of a serial is kept. The full code is stored untrimmed, unlike the
        // other two kinds.
        if (upper.startsWith(kSgtinPrefix))
            mark.SGTIN = item.trimmed().mid(kSgtinPrefix.size()).trimmed();
        else if (upper.startsWith(kSsccPrefix))
            mark.SSCC = item.trimmed().mid(kSsccPrefix.size()).trimmed();
        else
            mark.Barcode = item;
    }
    // Identifiers given by the source take precedence: the barcode is decoded only when neither is
    // present. The box code is tried first, and the SGTIN only when that yields nothing, so a
    // completed mark never gets both.
    if (!mark.Barcode.isEmpty() && mark.SGTIN.isEmpty() && mark.SSCC.isEmpty()) {
        mark.SSCC = TMDLPUtils::ExtractSSCC(mark.Barcode);
        if (mark.SSCC.isEmpty())
            mark.SGTIN = TMDLPUtils::ExtractSGTIN(mark.Barcode);
    }
    return mark;
}

bool isBlank(const QString& Line) { return Line.trimmed().isEmpty(); }

} // namespace

QList<TImpInvMark> ParseImpInvMarks(const QString& Text)
{
    QList<TImpInvMark> marks;
    // Leaves early for a blank text; the blank-line test in the loop would drop its lines anyway.
    if (isBlank(Text))
        return marks;
    for (const QString& line : Text.split(MARKS_ARRAY_DELIMITER)) {
        if (!isBlank(line))
            marks.append(parseMarkLine(line));
    }
    return marks;
}

// Writes the form that parseMarkLine reads. Parsing the line again may still add an SSCC or SGTIN
// to a mark that held only a barcode, so the two are not exact inverses.
QString ImpInvMarkLine(const TImpInvMark& Mark)
{
    QStringList items;
    if (!Mark.Barcode.isEmpty())
        items << Mark.Barcode;
    if (!Mark.SGTIN.isEmpty())
        items << kSgtinPrefix + Mark.SGTIN;
    if (!Mark.SSCC.isEmpty())
        items << kSsccPrefix + Mark.SSCC;
    return items.join(MARKS_ARRAY_INTERNAL_DELIMITER);
}

// A mark with all three parts empty produces an empty line, which ParseImpInvMarks and
// ImpInvMarksCount both skip, so such a mark is lost on reading back.
QString ImpInvMarksText(const QList<TImpInvMark>& Marks)
{
    QStringList lines;
    for (const TImpInvMark& m : Marks)
        lines << ImpInvMarkLine(m);
    return lines.join(MARKS_ARRAY_DELIMITER);
}

// An invalid date becomes empty text, which the header treats the same as an absent line.
QString ImpInvHeader::DateText(const QDate& Date)
{
    return Date.isValid() ? Date.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

QDate ImpInvHeader::DateValue(const QString& Text)
{
    // The fixed form is tried first so that text written by DateText, such as "03.04.2024", reads
    // back as 3 April without depending on how the tolerant reader orders day and month. Text that
    // neither reader accepts gives an invalid date.
    const QDate fixed = QDate::fromString(Text.trimmed(), QStringLiteral("dd.MM.yyyy"));
    return fixed.isValid() ? fixed : StrToDateProtected(Text, QDate());
}

// Uses the same separator and blank test as ParseImpInvMarks, so it equals the length of that list
// without decoding the marks. "A", an empty line and "B" count as 2. Change the two together.
int ImpInvMarksCount(const QString& Text)
{
    if (isBlank(Text))
        return 0;
    int count = 0;
    for (const QString& line : Text.split(MARKS_ARRAY_DELIMITER))
        count += isBlank(line) ? 0 : 1;
    return count;
}

// The names are a contract: CopyImportRowsByName finds fields by them, ImportRowSetKeys refers to
// them, and the total and header functions read them as literals. Renaming one here means changing
// it there as well.
void DefineImportRowSetFields(TFieldDefs& d)
{
    // Clearing first lets the function run again on the same definitions without doubling the
    // fields.
    d.Clear();
    // The row set numbers its own rows: CopyImportRowsByName skips auto-increment fields, so an ID
    // column of the source is not carried over.
    d.Add(QStringLiteral("ID"), ftAutoInc);
    d.Add(QStringLiteral("ID_GOODS"), ftLargeint);
    d.Add(QStringLiteral("NAME"), ftString, 300);
    d.Add(QStringLiteral("FORM"), ftString, 300);
    d.Add(QStringLiteral("SHELF_LIFE"), ftDate);
    d.Add(QStringLiteral("ID_CERTIFICATE"), ftLargeint);
    d.Add(QStringLiteral("SHELF_LIFE_CERTIFICATE"), ftDate);
    d.Add(QStringLiteral("NAME_CERTIFICATE"), ftString, 300);
    d.Add(QStringLiteral("PRICE"), ftCurrency);
    d.Add(QStringLiteral("PRICE_R_NDS"), ftCurrency);
    d.Add(QStringLiteral("PRICE_WO_NDS"), ftCurrency);
    d.Add(QStringLiteral("PRICE_FIRST"), ftCurrency);
    d.Add(QStringLiteral("PRICE_FIRST_W_NDS"), ftCurrency);
    d.Add(QStringLiteral("PRICE_RP"), ftCurrency);
    d.Add(QStringLiteral("PRICE_REG"), ftCurrency);
    d.Add(QStringLiteral("PRICE_REGISTRY"), ftCurrency);
    d.Add(QStringLiteral("QUANTITY"), ftFloat);
    d.Add(QStringLiteral("PLACE_CAP"), ftInteger);
    d.Add(QStringLiteral("PLACE_CAP1"), ftInteger);
    d.Add(QStringLiteral("NDS"), ftInteger);
    d.Add(QStringLiteral("NDS_OUT"), ftInteger);
    d.Add(QStringLiteral("SERIA"), ftString, 100);
    d.Add(QStringLiteral("CERTIFICATE"), ftString, 100);
    d.Add(QStringLiteral("ANALIZE"), ftString, 100);
    d.Add(QStringLiteral("ID_PRODUCERS"), ftLargeint);
    d.Add(QStringLiteral("NAME_PRODUCER"), ftString, 300);
    d.Add(QStringLiteral("ID_CERTIFIERS_ANALIZE"), ftLargeint);
    d.Add(QStringLiteral("NAME_CERTIFIERS_ANALIZE"), ftString, 300);
    d.Add(QStringLiteral("DATE_CERTIFICATE"), ftDate);
    d.Add(QStringLiteral("DATE_ANALIZE"), ftDate);
    d.Add(QStringLiteral("CUSTOMS_DECLARATION"), ftString, 100);
    d.Add(QStringLiteral("BARCODE"), ftString, 100);
    d.Add(QStringLiteral("GTIN"), ftString, 100);
    d.Add(QStringLiteral("ISFLOATBARCODE"), ftSmallint);
    d.Add(QStringLiteral("PASSPORT"), ftString, 100);
    d.Add(QStringLiteral("DATE_PASSPORT"), ftDate);
    d.Add(QStringLiteral("GRADE"), ftSmallint);
    d.Add(QStringLiteral("GOST"), ftString, 100);
    d.Add(QStringLiteral("ARTICLE_CARD"), ftString, 100);
    d.Add(QStringLiteral("REG_NUMBER"), ftString, 100);
    d.Add(QStringLiteral("MAXPERCENT"), ftSmallint);
    d.Add(QStringLiteral("PERCENT_FIRST"), ftFloat);
    d.Add(QStringLiteral("ID_COUNTRIES"), ftLargeint);
    d.Add(QStringLiteral("NAME_COUNTRY"), ftString, 300);
    d.Add(QStringLiteral("PRICE_OUT"), ftCurrency);
    d.Add(QStringLiteral("SUMMARY_NDS"), ftFloat);
    d.Add(QStringLiteral("SUMMARY_WO_NDS"), ftFloat);
    d.Add(QStringLiteral("SUMMARY"), ftFloat);
    d.Add(QStringLiteral("ACTION_LAB"), ftString, 10);
    d.Add(QStringLiteral("ARTICLE"), ftString, 50);
    d.Add(QStringLiteral("MNN"), ftString, 200);
    d.Add(QStringLiteral("QUANTITY_REFUSED"), ftFloat);
    d.Add(QStringLiteral("CAPACITY"), ftFloat);
    d.Add(QStringLiteral("ALCVOLUME"), ftFloat);
    d.Add(QStringLiteral("ADV_PRICES_IN"), ftString, 100);
    // Creates ADV_PRICE_IN1 to ADV_PRICE_IN10; the loop in ImportRowSetKeys has to cover the same
    // range.
    for (int i = 1; i <= 10; ++i)
        d.Add(QStringLiteral("ADV_PRICE_IN%1").arg(i), ftCurrency);
    d.Add(QStringLiteral("VCODE"), ftString, 30);
    d.Add(QStringLiteral("NUMBER_DOC"), ftString, 50);
    d.Add(QStringLiteral("FACTURA"), ftString, 50);
    d.Add(QStringLiteral("PAY_DEADLINE"), ftDate);
    d.Add(QStringLiteral("DATE_DOC"), ftDate);
    d.Add(QStringLiteral("CODE_STORAGE"), ftString, 30);
    d.Add(QStringLiteral("ADV_STORAGE"), ftString, 100);
    d.Add(QStringLiteral("NAME_STORAGE"), ftString, 200);
    d.Add(QStringLiteral("CODE_ORG_FROM"), ftString, 30);
    d.Add(QStringLiteral("NAME_ORG_FROM"), ftString, 200);
    d.Add(QStringLiteral("ADV_ORG_FROM"), ftString, 100);
    d.Add(QStringLiteral("ADV_DOC_REASON"), ftString, 100);
    d.Add(QStringLiteral("ISMARKING"), ftSmallint);
    d.Add(QStringLiteral("ISOSU"), ftSmallint);
    d.Add(QStringLiteral("DATE_PRODUCER_OUT"), ftDate);
    d.Add(QStringLiteral("MARKS_BARCODES"), ftMemo);
}

void PrepareImportRowSet(TClientDataSet* RowSet)
{
    RowSet->SetLogChanges(false);
    // An open set only loses its records and keeps the structure it was created with, so changed
    // definitions have no effect on this path.
    if (RowSet->Active()) {
        RowSet->EmptyDataSet();
        return;
    }
    // The standard fields are defined only when the set has neither definitions nor field objects,
    // so a layout prepared by the caller is respected.
    if (RowSet->FieldDefs().Count() == 0 && RowSet->FieldCount() == 0)
        DefineImportRowSetFields(RowSet->FieldDefs());
    RowSet->CreateDataSet();
    // Set again after creation, so that logging is off on return whatever creating the set does to
    // the flag.
    RowSet->SetLogChanges(false);
}

namespace impInvRows {
namespace {

bool isIntegerType(TFieldType t)
{
    switch (t) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint: case ftShortint: case ftByte:
    case ftLongWord:
        return true;
    default:
        return false;
    }
}

// Money types are included here too, so a caller that treats money separately must test for it
// before calling this, as SetImpInvFieldFromText does.
bool isFloatType(TFieldType t)
{
    switch (t) {
    case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd: case ftExtended: case ftSingle:
        return true;
    default:
        return false;
    }
}

bool isDateType(TFieldType t) { return t == ftDate || t == ftDateTime || t == ftTimeStamp; }

// An integer of a source number, rounded; 0 beyond the 64-bit range.
qint64 integerValue(double Value)
{
    // The bound 9e18 lies just under the 64-bit limit of about 9.22e18, so llround cannot
    // overflow. Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. Infinity and NaN give
    // 0.
    return std::isfinite(Value) && std::abs(Value) < 9e18 ? qint64(std::llround(Value)) : 0;
}

// Money of a source value; a value beyond the money range is refused.
Currency moneyValue(double Value)
{
    // Money is held in ten-thousandths in a 64-bit integer, so 9.2e14 becomes 9.2e18 units, just
    // under the limit. Unlike integerValue this throws, because a silent 0 would pass for a real
    // price.
    if (!std::isfinite(Value) || std::abs(Value) >= 9.2e14)
        throw Exception(QStringLiteral("Значение вне допустимого диапазона денежной суммы: ") + QString::number(Value));
    return Currency::fromDouble(Value);
}

} // namespace
} // namespace impInvRows

// Picks the conversion by the type of the target field alone. Unreadable numbers become 0, while
// unreadable dates become null; money out of range raises an exception that the caller has to
// expect.
void SetImpInvFieldFromText(TField* Field, const QString& Text)
{
    const TFieldType t = Field->DataType();
    if (impInvRows::isIntegerType(t)) {
        const QString s = Text.trimmed();
        bool ok = false;
        // Whole numbers are read directly, because a double holds every integer exactly only up to
        // 2^53 and longer ids would lose digits. Only text that fails here takes the rounding
        // path: 12.6 becomes 13, and a word becomes 0.
        qint64 v = s.toLongLong(&ok);
        if (!ok) {
            // A number in an integer field is rounded; anything else reads as 0.
            v = impInvRows::integerValue(StrToFloatProtected(s, 0));
        }
        // Goes through the 64-bit setter for every integer type, whatever the width of the field.
        Field->SetAsLargeInt(v);
    } else if (t == ftCurrency || t == ftBCD || t == ftFMTBcd) {
        // This branch must precede the isFloatType one, which also accepts the money types and
        // would bypass the range check.
        Field->SetAsCurrency(impInvRows::moneyValue(StrToFloatProtected(Text, 0)));
    } else if (impInvRows::isFloatType(t)) {
        Field->SetAsFloat(StrToFloatProtected(Text, 0));
    } else if (t == ftBoolean) {
        const QString s = Text.trimmed();
        Field->SetAsBoolean(s == QStringLiteral("1") || s.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0
                            || s.compare(QStringLiteral("yes"), Qt::CaseInsensitive) == 0);
    } else if (impInvRows::isDateType(t)) {
        // A date has no neutral value like 0, so unreadable text clears the field instead. A
        // readable one is stored as the start of its day.
        const QDate d = StrToDateProtected(Text, QDate());
        if (d.isValid())
            Field->SetAsDateTime(d.startOfDay());
        else
            Field->SetValue(QVariant());
    } else {
        Field->SetAsString(Text);
    }
}

void SetImpInvFieldFromField(TField* Field, const TField* Source)
{
    // A null source stays null, so a missing number remains distinct from 0; the text conversion
    // cannot make that distinction.
    if (Source->IsNull()) {
        Field->SetValue(QVariant());
        return;
    }
    const TFieldType s = Source->DataType();
    const TFieldType t = Field->DataType();
    // Matching kinds are passed on by value, so neither date formats nor decimal separators can
    // alter them. Mixed kinds, such as text to number or number to text, fall through to the text
    // conversion.
    if (impInvRows::isDateType(s) && impInvRows::isDateType(t))
        Field->SetAsDateTime(Source->AsDateTime());
    else if ((impInvRows::isFloatType(s) || impInvRows::isIntegerType(s)) && impInvRows::isFloatType(t))
        t == ftFloat ? Field->SetAsFloat(Source->AsFloat())
                     : Field->SetAsCurrency(impInvRows::moneyValue(Source->AsFloat()));
    else if ((impInvRows::isFloatType(s) || impInvRows::isIntegerType(s)) && impInvRows::isIntegerType(t))
        Field->SetAsLargeInt(impInvRows::integerValue(Source->AsFloat()));
    else
        SetImpInvFieldFromText(Field, Source->AsString());
}

const std::vector<TImpInvFieldKeys>& ImportRowSetKeys()
{
    using C = TImpInvConv;
    // Built once on the first call and shared afterwards; the language guarantees that the
    // initialization of a local static runs only once, even with several threads. Callers get a
    // reference that stays valid for the rest of the program.
    static const std::vector<TImpInvFieldKeys> keys = [] {
        // An entry with an empty field name still claims its captions, so such a column is
        // recognized and its value dropped. Entry order is the order of filling, so a new entry's
        // position matters.
        std::vector<TImpInvFieldKeys> k = {
            {QStringLiteral("NAME"), {QStringLiteral("Наименование"), QStringLiteral("name")}, C::Text},
            {QStringLiteral("BARCODE"), {QStringLiteral("Штрих-код"), QStringLiteral("Штрихкод"), QStringLiteral("barcode")}, C::Text},
            {QStringLiteral("GTIN"), {QStringLiteral("GTIN")}, C::Text},
            {QStringLiteral("PRICE"), {QStringLiteral("Цена"), QStringLiteral("cena")}, C::Money},
            {QStringLiteral("QUANTITY"), {QStringLiteral("Количество"), QStringLiteral("kol")}, C::Number},
            {QStringLiteral("CAPACITY"), {QStringLiteral("Объем"), QStringLiteral("Capacity")}, C::Number},
            {QString(), {QStringLiteral("Общий объем в литрах"), QStringLiteral("Volume")}, C::None},
            {QStringLiteral("FORM"), {QStringLiteral("Форма выпуска"), QStringLiteral("Form")}, C::Text},
            {QStringLiteral("NAME_PRODUCER"), {QStringLiteral("Производитель"), QStringLiteral("ProducerName")}, C::Text},
            {QStringLiteral("NAME_COUNTRY"), {QStringLiteral("Страна - наименование"), QStringLiteral("countryname")}, C::Text},
            {QStringLiteral("NAME_CERTIFICATE"), {QStringLiteral("Сертифицирующий орган"), QStringLiteral("sertifname")}, C::Text},
            {QStringLiteral("NAME_CERTIFIERS_ANALIZE"), {QStringLiteral("Анализирующий орган"), QStringLiteral("analizename")}, C::Text},
            {QStringLiteral("NAME_ORG_FROM"), {QStringLiteral("Поставщик"), QStringLiteral("postname")}, C::Text},
            {QStringLiteral("ACTION_LAB"), {QStringLiteral("Акция поставщика"), QStringLiteral("action_lab")}, C::Text},
            {QStringLiteral("MNN"), {QStringLiteral("МНН"), QStringLiteral("mnn")}, C::Text},
            {QString(), {QStringLiteral("Цена с налогами"), QStringLiteral("itogCena")}, C::None},
            {QStringLiteral("PRICE_WO_NDS"), {QStringLiteral("Цена без налогов"), QStringLiteral("CenaNotNDS")}, C::Number},
            {QStringLiteral("SUMMARY"), {QStringLiteral("Сумма итоговая"), QStringLiteral("Summa")}, C::Number},
            {QStringLiteral("PRICE_FIRST"), {QStringLiteral("Цена производителя"), QStringLiteral("FirstCena")}, C::Number},
            {QStringLiteral("PERCENT_FIRST"), {QStringLiteral("% нац. от производителя"), QStringLiteral("FirstProcent")}, C::Number},
            {QStringLiteral("PRICE_OUT"), {QStringLiteral("Цена розницы"), QStringLiteral("rs_cena")}, C::Number},
            {QStringLiteral("SUMMARY_NDS"), {QStringLiteral("Сумма НДС"), QStringLiteral("summa_nds")}, C::Number},
            {QStringLiteral("PRICE_FIRST_W_NDS"), {QStringLiteral("Цена произв-ля с НДС"), QStringLiteral("FirstCenaPlusNDS")}, C::Number},
            {QStringLiteral("SUMMARY_WO_NDS"), {QStringLiteral("Сумма за товар"), QStringLiteral("SummarWithoutNDS")}, C::Number},
            {QStringLiteral("PRICE_REG"), {QStringLiteral("Цена реестра"), QStringLiteral("price_reg")}, C::Number},
            {QStringLiteral("PLACE_CAP"), {QStringLiteral("Емкость"), QStringLiteral("em")}, C::Number},
            {QStringLiteral("PLACE_CAP1"), {QStringLiteral("Емкость доп."), QStringLiteral("em1")}, C::Integer},
            {QStringLiteral("ALCVOLUME"), {QStringLiteral("Крепость %"), QStringLiteral("alcvolume")}, C::Number},
            {QStringLiteral("SHELF_LIFE"), {QStringLiteral("Срок годности"), QStringLiteral("srok")}, C::Date},
            {QStringLiteral("SHELF_LIFE_CERTIFICATE"), {QStringLiteral("Срок действия сертификата"), QStringLiteral("srokSertif")}, C::Date},
            {QStringLiteral("DATE_CERTIFICATE"), {QStringLiteral("Дата выдачи сертификата"), QStringLiteral("dateSertif")}, C::Date},
            {QStringLiteral("DATE_ANALIZE"), {QStringLiteral("Дата выдачи анализа"), QStringLiteral("dateAnalize")}, C::Date},
            {QStringLiteral("DATE_PASSPORT"), {QStringLiteral("Дата выдачи паспорта"), QStringLiteral("datepassport")}, C::Date},
            {QStringLiteral("NDS"), {QStringLiteral("НДС по факту"), QStringLiteral("NDS")}, C::Integer},
            {QStringLiteral("NDS_OUT"), {QStringLiteral("НДС (группа)"), QStringLiteral("NDSout")}, C::Integer},
            {QStringLiteral("SERIA"), {QStringLiteral("Серия"), QStringLiteral("Seria")}, C::Text},
            {QStringLiteral("CERTIFICATE"), {QStringLiteral("Сертификат"), QStringLiteral("Sertif")}, C::Text},
            {QStringLiteral("ANALIZE"), {QStringLiteral("№ анализа"), QStringLiteral("Analize")}, C::Text},
            {QStringLiteral("REG_NUMBER"), {QStringLiteral("Идент. номер"), QStringLiteral("regn")}, C::Text},
            {QStringLiteral("CUSTOMS_DECLARATION"), {QStringLiteral("Номер таможенной декларации"), QStringLiteral("tamog")}, C::Text},
            {QStringLiteral("PASSPORT"), {QStringLiteral("Паспорт"), QStringLiteral("passport")}, C::Text},
            {QStringLiteral("VCODE"), {QStringLiteral("Код вида продукции"), QStringLiteral("vcode")}, C::Text},
            {QStringLiteral("ADV_PRICES_IN"), {QStringLiteral("Дополнительные цены поставщиков"), QStringLiteral("AdvPricesIn")}, C::Text},
        };
        // These ten have only the short key and no grid caption.
        for (int i = 1; i <= 10; ++i)
            k.push_back({QStringLiteral("ADV_PRICE_IN%1").arg(i), {QStringLiteral("AdvPriceIn%1").arg(i)}, C::Number});
        k.push_back({QStringLiteral("ISMARKING"),
                     {QStringLiteral("Маркируется"), QStringLiteral("Марки|маркируется"), QStringLiteral("IsMarking")},
                     C::Integer});
        k.push_back({QStringLiteral("ISOSU"), {QStringLiteral("ОСУ"), QStringLiteral("Марки|ОСУ"), QStringLiteral("IsOsu")},
                     C::Integer});
        return k;
    }();
    return keys;
}

void CopyImportRowsByName(TDataSet* RowSet, TDataSet* Source, IProgress* Progress)
{
    // Columns are matched once before the loop, so each row only walks the ready pairs. The
    // pointers belong to the two data sets, whose fields must not be rebuilt while copying runs.
    std::vector<std::pair<const TField*, TField*>> pairs;
    for (int i = 0; i < Source->FieldCount(); ++i) {
        const TField* s = Source->Fields(i);
        // Only stored fields that are not auto-increment are written; calculated or lookup fields,
        // and the row's own number, are left to the row set.
        if (TField* f = RowSet->FindField(s->FieldName()); f && f->FieldKind() == fkData && f->DataType() != ftAutoInc)
            pairs.emplace_back(s, f);
        // This pair is added besides any match by name. If the source also has a NAME_COUNTRY
        // column, both write the same field and the later column wins, even with empty text.
        if (s->FieldName().compare(QStringLiteral("producercountryname"), Qt::CaseInsensitive) == 0)
            pairs.emplace_back(s, RowSet->FieldByName(QStringLiteral("NAME_COUNTRY")));
    }
    if (Progress)
        Progress->setMax(Source->RecordCount());
    int n = 0;
    Source->First();
    while (!Source->Eof()) {
        RowSet->Append();
        for (const auto& [source, field] : pairs) {
            // Caught per field, so one bad value does not cost the whole row: a price beyond the
            // money range leaves PRICE null while the name and quantity are still stored.
            try {
                SetImpInvFieldFromText(field, source->AsString());
            } catch (const Exception&) {
                // A value the field cannot take leaves only this field empty.
                field->SetValue(QVariant());
            }
        }
        RowSet->Post();
        if (Progress) {
            Progress->setPosition(++n);
            // Checked after Post, so a stop falls between rows and the current one is already
            // complete.
            Progress->checkStopAbort();
        }
        Source->Next();
    }
}

void AppendImportDataLines(TDataSet* RowSet, const TStringList& Lines, IProgress* Progress)
{
    TClientDataSet table;
    // The lines are first read into a temporary table, so tab-separated text follows the same name
    // matching and conversions as any other source.
    ReadTXTList(&table, Lines, QStringLiteral("\t"), true, QString(), ctNone, false, 1, true);
    // When reading leaves the table closed there is nothing to copy, and the row set stays as it
    // was.
    if (table.Active())
        CopyImportRowsByName(RowSet, &table, Progress);
}

// Keeps the sum as a whole number of ten-thousandths, so fractions do not build up over many rows.
// The walk leaves the cursor at the end of the row set, and an empty set gives 0.
Currency ImportRowSetTotal(TDataSet* RowSet)
{
    auto value = [RowSet](const char* name) {
        const TField* f = RowSet->FieldByName(QString::fromLatin1(name));
        // Null counts as 0, so a missing amount and a zero one both pass on to the next source in
        // the chain.
        return f->IsNull() ? 0.0 : f->AsFloat();
    };
    qint64 total = 0;
    RowSet->First();
    while (!RowSet->Eof()) {
        double part = 0;
        const double quantity = value("QUANTITY");
        // With SUMMARY empty, PRICE 10.50 and QUANTITY 3 the row adds 31.50, or 315000 units. A
        // nonzero SUMMARY is used as it stands, even if it differs from price times quantity.
        if (const double s = value("SUMMARY"); s != 0)
            part = s;
        else if (const double p = value("PRICE"); p != 0)
            part = p * quantity;
        else if (const double sw = value("SUMMARY_WO_NDS"); sw != 0)
            part = sw;
        else if (const double pw = value("PRICE_WO_NDS"); pw != 0)
            part = pw * quantity;
        const double next = std::nearbyint(double(total) + part * double(Currency::Scale));
        // The range is tested before the cast, because converting a double outside the 64-bit
        // range is undefined. NaN and infinity are refused here too.
        if (!std::isfinite(next) || std::abs(next) >= 9.2e18)
            throw Exception(QStringLiteral("Сумма накладной вне допустимого диапазона"));
        total = qint64(next);
        RowSet->Next();
    }
    return Currency::fromRaw(total);
}

void FillImportHeaderFromFirstRow(TDataSet* RowSet, TStringList& Header)
{
    // Moves the cursor to the first record and leaves it there. With no rows the header stays
    // unchanged.
    RowSet->First();
    if (RowSet->Eof())
        return;
    // Holds pointers to the shared header names, which live as long as the program, so no strings
    // are copied.
    const std::pair<const QString*, const char*> pairs[] = {
        {&ImpInvHeader::DateDoc, "DATE_DOC"},          {&ImpInvHeader::PayDeadline, "PAY_DEADLINE"},
        {&ImpInvHeader::NumberDoc, "NUMBER_DOC"},      {&ImpInvHeader::Factura, "FACTURA"},
        {&ImpInvHeader::OrgFromName, "NAME_ORG_FROM"}, {&ImpInvHeader::OrgFromAdv, "ADV_ORG_FROM"},
        {&ImpInvHeader::OrgFromCode, "CODE_ORG_FROM"}, {&ImpInvHeader::Agent2Name, "NAME_STORAGE"},
        {&ImpInvHeader::Agent2Code, "CODE_STORAGE"},   {&ImpInvHeader::AgentAdv, "ADV_STORAGE"},
        {&ImpInvHeader::ReasonAdv, "ADV_DOC_REASON"},
    };
    for (const auto& [name, fieldName] : pairs) {
        // A value already in the header wins over the row's, so calling this again does not
        // overwrite anything.
        if (!Header.Values(*name).isEmpty())
            continue;
        const TField* f = RowSet->FieldByName(QString::fromLatin1(fieldName));
        if (f->IsNull())
            continue;
        QString text;
        // Dates are written through DateText rather than as the field's own text, so that
        // DateValue can read them back whatever the display format.
        if (impInvRows::isDateType(f->DataType())) {
            const QDate d = f->AsDateTime().date();
            if (d.isValid())
                text = ImpInvHeader::DateText(d);
        } else {
            text = f->AsString();
        }
        // Only text that was found is written; an invalid date or an empty field leaves the line
        // as it was.
        if (!text.isEmpty())
            Header.SetValues(*name, text);
    }
}
