/*
 * Turns the rows of a source dataset into temp_prices rows, one for each configured price list the
 * row has a price for, and lets the procedure load_price_from_prices merge them into the database.
 * Column settings are resolved once to a field or a constant, and a reader builds the values that
 * a prepared insert binds. LoadFromDataset checks and copies the source first, then locks,
 * buffers, merges and stamps in one transaction, and sweeps after the commit. Settings that differ
 * by list go through the current list, m_current. CurrentKeysInit, CurrentKeysCheck and
 * CurrentKeysDeleteNotUsed, called in that order, delete stored rows that were not marked.
 */
#include "prices/r7PriceLoaderUnit.h"

#include "core/Application.h"
#include "core/Exception.h"
#include "core/Variants.h"
#include "core/WaitWindow.h"
#include "core/kmMath.h"
#include "core/kmStringUtilsCodePage.h"
#include "core/kmStringUtilsConv.h"
#include "core/kmStringUtilsWords.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/kmFib.h"
#include "dbkit/kmUtilsDataSet.h"
#include "platform/dataset/ClientDataSet.h"

#include <QRegularExpression>
#include <algorithm>
#include <bitset>
#include <cmath>
#include <limits>

namespace r7PriceLoaderUnit {
namespace {

// A column setting resolved against the source: a field, a constant, or nothing.
struct TLoaderColumn
{
    // Belongs to the dataset and reads its current row, so the same resolved column gives a new
    // value after each Next. The dataset must stay open for as long as the column is used.
    TField* Field = nullptr;
    QString Constant;
    // The setting that named it.
    QString Name;
    bool Set = false;

    // A constant is never null, even on a row where the source has nothing; an unset column is
    // null on every row.
    bool isNull() const { return !Set || (Field && Field->IsNull()); }
    QString text() const { return !Set ? QString() : Field ? Field->AsString() : Constant; }
    QString trimmed() const { return text().trimmed(); }
    // The source column's name, else the setting's (a constant).
    QString column() const { return Field ? Field->FieldName() : Name; }
    double number() const { return StrToFloatProtected(text(), 0); }
    // Takes whole numbers only: " 12 " gives 12, while "12.0", "abc" and an empty text give 0, so
    // a caller cannot tell a real 0 from an unreadable value.
    qint64 integer() const
    {
        bool ok = false;
        const qint64 v = trimmed().toLongLong(&ok);
        return ok ? v : 0;
    }
};

// Name empty: not set. A name that is no column is a constant where allowed, else the dataset's
// own error that the field is missing.
TLoaderColumn resolveColumn(TDataSet* source, const QString& name, bool orConstant)
{
    TLoaderColumn c;
    if (name.isEmpty())
        return c;
    c.Set = true;
    c.Name = name;
    c.Field = source->FindField(name);
    if (!c.Field) {
        // FieldByName is called here for its exception, since FindField has just shown that the
        // name is missing.
        if (orConstant)
            c.Constant = name;
        else
            c.Field = source->FieldByName(name);
    }
    return c;
}

// Only an empty text becomes NULL; one made of spaces is kept as it is.
QVariant TextOrNull(const QString& s) { return s.isEmpty() ? VarNull() : QVariant(s); }

// NDS text: trimmed, one trailing "%" dropped, trimmed again, as an integer (0 when none).
int ndsValue(const TLoaderColumn& c)
{
    if (!c.Set)
        return 0;
    // "20 %" loses the sign, then the space before it, and gives 20. "20.5%" is no integer and
    // gives 0, which the price formulas treat as no tax.
    QString s = c.trimmed();
    if (s.endsWith(u'%'))
        s = s.left(s.size() - 1).trimmed();
    bool ok = false;
    const int v = s.toInt(&ok);
    return ok ? v : 0;
}

// The characters the database's code page (1251) holds. The byte 0x98 is undefined there: the
// character our 8-bit texts give it (U+0098) is not one of them.
bool InCodePage1251(char16_t u)
{
    // Filled on the first call by decoding each byte once, after which a test is one bit lookup.
    // The index is a UTF-16 unit, so the set covers all 65536 of them.
    static const std::bitset<65536> held = [] {
        std::bitset<65536> b;
        for (int c = 0; c < 0x80; ++c)
            b.set(size_t(c));
        for (int c = 0x80; c < 0x100; ++c) {
            const char byte = char(c);
            const QString s = AnsiToString(QByteArrayView(&byte, 1));
            // The size check leaves out a byte that does not decode to exactly one UTF-16 unit.
            if (c != 0x98 && s.size() == 1)
                b.set(s.at(0).unicode());
        }
        return b;
    }();
    return held.test(u);
}

// Remarks on the source, by kind, with the rows (counted from 1) they concern.
class TLoadNotes
{
public:
    // The values index both m_kinds and the heads in texts(), so a new kind needs a head at the
    // same position and must stand before KindCount.
    enum Kind { Replaced, Cut, NormCut, NoPrice, KindCount };

    void add(Kind kind, int row, const QString& what)
    {
        TKind& k = m_kinds[kind];
        // Comparing with the last row is enough because rows arrive in ascending order. One row
        // can report the same kind several times, for several columns or several price lists, and
        // is still listed once.
        if (k.Rows.isEmpty() || k.Rows.last() != row)
            k.Rows << row;
        if (!what.isEmpty() && !k.What.contains(what))
            k.What << what;
    }
    // Gives one line for each kind that occurred, in the order of Kind. The line names at most ten
    // rows and five details: with 12 rows it lists the first ten and adds that there are 2 more.
    QStringList texts() const
    {
        static const char* const heads[KindCount] = {
            "Символы, которых нет в кодировке Windows-1251, заменены на «?»",
            "Тексты длиннее полей базы данных обрезаны",
            "Наименования длиннее 300 символов: нормированное наименование (по нему строка сопоставляется с "
            "товарами) сокращено до 300 символов",
            "Строки, где цена не является числом, не загружены",
        };
        QStringList out;
        for (int i = 0; i < KindCount; ++i) {
            const TKind& k = m_kinds[i];
            if (k.Rows.isEmpty())
                continue;
            QStringList rows;
            for (int r = 0; r < std::min<qsizetype>(k.Rows.size(), 10); ++r)
                rows << QString::number(k.Rows[r]);
            QString text = QString::fromUtf8(heads[i]);
            if (!k.What.isEmpty())
                text += QStringLiteral(" (%1)").arg(k.What.mid(0, 5).join(QStringLiteral(", ")));
            text += (k.Rows.size() == 1 ? QStringLiteral(": строка ") : QStringLiteral(": строки ")) + rows.join(QStringLiteral(", "));
            if (k.Rows.size() > 10)
                text += QStringLiteral(" и еще %1").arg(k.Rows.size() - 10);
            out << text;
        }
        return out;
    }

private:
    struct TKind
    {
        QList<int> Rows;
        QStringList What;
    };
    TKind m_kinds[KindCount];
};

// A text as its TEMP_PRICES column takes it: characters outside the code page as "?" (a pair of
// surrogates as one), a name cut to the column; a longer code or other short text is refused.
QString FitToColumn(const QString& text, int length, bool cut, const QString& column, int row, TLoadNotes& notes)
{
    QString out;
    const QChar* p = text.constData();
    const qsizetype n = text.size();
    qsizetype i = 0;
    // Most of the work ends here for a text that fits the code page: it is then taken over whole,
    // with no character-by-character rebuild. Otherwise the part already checked is copied in one
    // go and the loop below goes on from i.
    while (i < n && InCodePage1251(p[i].unicode()))
        ++i;
    if (i == n) {
        out = text;
    } else {
        out.reserve(n);
        out.append(p, i);
        for (; i < n; ++i) {
            const char16_t u = p[i].unicode();
            if (InCodePage1251(u)) {
                out.append(QChar(u));
                continue;
            }
            // Stepping over the low half makes one character outside the basic plane one "?"
            // instead of two. A lone surrogate is not in the set either and also becomes one "?".
            if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(p[i + 1].unicode()))
                ++i;
            out.append(u'?');
        }
        notes.add(TLoadNotes::Replaced, row, QString());
    }
    // The length is measured after the replacement, because a surrogate pair has by then shrunk to
    // one character. With a limit of 30, a code of 31 characters throws and stops the whole load,
    // whereas a name would be shortened.
    if (out.size() > length) {
        if (!cut)
            throw Exception(QStringLiteral("Строка %1: значение колонки «%2» длиннее %3 символов: «%4». Прайс-лист "
                                           "не изменен.")
                                .arg(row)
                                .arg(column)
                                .arg(length)
                                .arg(out.left(length) + QStringLiteral("…")));
        out.truncate(length);
        notes.add(TLoadNotes::Cut, row, QStringLiteral("«%1» до %2 символов").arg(column).arg(length));
    }
    return out;
}

// The column list and the values list correspond by position, so a new column has to be added at
// the same place in both, and its parameter also in TTempPrice and kTempPriceParams.
const char* const kInsertTempPrices =
    "insert into temp_prices(id_prices_headers,code,name_goods,name_producer,name_country ,code_goods,"
    "code_producer,code_country ,price,price_first,nds,shelf_life,ex_rate,price_rtl,min_amount,quantity,"
    "quantity_nmr,quantity_dnmr,units,place_cap,isliveneed,ismarking,gtin,comments,price_registry,barcode,"
    "seria,MNN ,id_goods_ox,id_producers_ox,id_countries_ox,formpos)  values (:id_prices_header,:code,"
    ":name_goods_original,:name_producer_original,:name_country_original ,:code_goods_original,"
    ":code_producer_original,:code_country_original ,:price,:price_first,:nds,:shelf_life,:ex_rate,:price_rtl,"
    ":min_amount,:quantity,:quantity_nmr,:quantity_dnmr,:units,:place_cap,:isliveneed,:ismarking,:gtin,"
    ":comments,:price_registry,:barcode,:seria,:MNN ,:id_goods_ox,:id_producers_ox,:id_countries_ox,:formpos )";

// A row's values for the insert, by the parameter each is bound to (kTempPriceParams).
enum class TTempPrice {
    // The order must match kTempPriceParams entry for entry, since the number of an enumerator
    // picks the parameter its value is bound to. Count stays last, as it sizes the arrays and the
    // value row.
    Header, Code, NameGoods, NameProducer, NameCountry, CodeGoods, CodeProducer, CodeCountry, Price, PriceFirst,
    Nds, ShelfLife, ExRate, PriceRtl, MinAmount, Quantity, QuantityNmr, QuantityDnmr, Units, PlaceCap, IsLiveneed,
    IsMarking, Gtin, Comments, PriceRegistry, Barcode, Seria, Mnn, GoodsOx, ProducersOx, CountriesOx, FormPos, Count
};
constexpr int kTempPriceCount = int(TTempPrice::Count);

// The array size catches a surplus name at compile time but not a lacking one, which would leave a
// null pointer at the end. Swapped names are not caught at all and would put values into the wrong
// columns.
const char* const kTempPriceParams[kTempPriceCount] = {
    "id_prices_header", "code", "name_goods_original", "name_producer_original", "name_country_original",
    "code_goods_original", "code_producer_original", "code_country_original", "price", "price_first", "nds",
    "shelf_life", "ex_rate", "price_rtl", "min_amount", "quantity", "quantity_nmr", "quantity_dnmr", "units",
    "place_cap", "isliveneed", "ismarking", "gtin", "comments", "price_registry", "barcode", "seria", "MNN",
    "id_goods_ox", "id_producers_ox", "id_countries_ox", "formpos"};

// The TEMP_PRICES insert prepared once, its parameters looked up by name once.
class TTempPriceInsert
{
public:
    explicit TTempPriceInsert(TFbTransaction& Tr) : m_query(&Tr)
    {
        m_query.setSQL(QString::fromLatin1(kInsertTempPrices));
        m_query.prepare();
        for (int k = 0; k < kTempPriceCount; ++k) {
            // Resolving the indexes here, after prepare, spares a lookup by name for each of the
            // 32 parameters on every inserted row.
            m_index[k] = m_query.paramIndex(QString::fromLatin1(kTempPriceParams[k]));
            // Q_ASSERT is checked in debug builds only, so run a debug build after changing the
            // SQL or the names.
            Q_ASSERT(m_index[k] >= 0);
        }
    }
    // Values must hold kTempPriceCount entries in TTempPrice order. Every parameter is set on each
    // call, so nothing carries over from the row before.
    void insert(const QVariantList& Values)
    {
        for (int k = 0; k < kTempPriceCount; ++k)
            m_query.setParam(m_index[k], Values[k]);
        m_query.execute();
    }

private:
    TFbQuery m_query;
    int m_index[kTempPriceCount] = {};
};

// The source's columns a load reads, resolved once, and its rows turned into TEMP_PRICES values.
class TTempPriceReader
{
public:
    // The names, codes and foreign ids of goods, producers and countries, and the form, must be
    // real columns: a setting that names a missing one throws here, before any row is read. The
    // remaining settings may be constants, for example one NDS rate for the whole file. The
    // columns are resolved from the Source parameter and not from m_source, which is declared
    // after them and so is initialised later.
    TTempPriceReader(const TPriceLoader& L, TDataSet* Source)
        : m_countryCode(resolveColumn(Source, L.Field_Code_Country, false)),
          m_country(resolveColumn(Source, L.Field_Name_Country, false)),
          m_producerCode(resolveColumn(Source, L.Field_Code_Producer, false)),
          m_producer(resolveColumn(Source, L.Field_Name_Producer, false)),
          m_goodsCode(resolveColumn(Source, L.Field_Code_Goods, false)),
          m_goods(resolveColumn(Source, L.Field_Name_Goods, false)),
          m_form(resolveColumn(Source, L.Field_Form_Goods, false)),
          m_goodsOx(resolveColumn(Source, L.Field_ID_Goods_OX, false)),
          m_producersOx(resolveColumn(Source, L.Field_ID_Producers_OX, false)),
          m_countriesOx(resolveColumn(Source, L.Field_ID_Countries_OX, false)),
          m_code(resolveColumn(Source, L.Field_Code, true)),
          m_units(resolveColumn(Source, L.Field_Units, true)),
          m_barcode(resolveColumn(Source, L.Field_Barcode, true)),
          m_seria(resolveColumn(Source, L.Field_Seria, true)),
          m_mnn(resolveColumn(Source, L.Field_MNN, true)),
          m_gtin(resolveColumn(Source, L.Field_GTIN, true)),
          m_comments(resolveColumn(Source, L.Field_COMMENTS, true)),
          m_placeCap(resolveColumn(Source, L.Field_Place_cap, true)),
          m_liveneed(resolveColumn(Source, L.Field_IsLiveneed, true)),
          m_marking(resolveColumn(Source, L.Field_IsMarking, true)),
          m_registry(resolveColumn(Source, L.Field_Price_Registry, true)),
          m_withoutNds(resolveColumn(Source, L.Field_Price_without_nds, true)),
          m_nds(resolveColumn(Source, L.Field_NDS, true)),
          m_priceFirst(resolveColumn(Source, L.Field_Price_first, true)),
          m_priceFirstNds(resolveColumn(Source, L.Field_Price_first_with_nds, true)),
          m_shelfLife(resolveColumn(Source, L.Field_Shelf_Life, true)),
          m_exRate(resolveColumn(Source, L.Field_Ex_Rate, true)),
          m_minAmount(resolveColumn(Source, L.Field_MIN_AMOUNT, true)),
          m_source(Source)
    {
        // The list gets its full size once, because value() assigns by index and never appends.
        m_values.resize(kTempPriceCount);
    }

    // A price list's own columns.
    void addList(qint64 Id, const QString& Price, const QString& PriceRTL, const QString& Quantity,
                 const QString& QuantityNMR, const QString& QuantityDNMR)
    {
        m_lists.push_back({Id, resolveColumn(m_source, Price, true), resolveColumn(m_source, PriceRTL, true),
                           resolveColumn(m_source, Quantity, true), resolveColumn(m_source, QuantityNMR, true),
                           resolveColumn(m_source, QuantityDNMR, true)});
    }

    // The source's current row, counted from 1: one row of values per price list it has a price for.
    void read(int Row, const std::function<void(const QVariantList&)>& Out)
    {
        m_row = Row;
        // Must come before the lists: it fills the shared part of m_values, and readList adds the
        // part of one list on top. Three lists and a row with prices for two of them give two
        // calls of Out, both with the same names and codes. Out gets the reader's own buffer, so a
        // callback that keeps the values has to copy the list.
        readShared();
        for (const TListColumns& l : m_lists)
            if (readList(l))
                Out(m_values);
    }

    QStringList notes() const { return m_notes.texts(); }

private:
    // The order of the members matters, because addList fills the structure by position.
    struct TListColumns
    {
        qint64 Id = 0;
        TLoaderColumn Price, PriceRTL, Quantity, NMR, DNMR;
    };

    QVariant& value(TTempPrice Which) { return m_values[int(Which)]; }

    // A text column's value fitted to its TEMP_PRICES column (names are cut, codes refused).
    QString fit(const TLoaderColumn& c, int length, bool cut, const QString& text)
    {
        // The message or remark names the source column, or the setting itself for a constant, so
        // that the user can find it in the file.
        return FitToColumn(text, length, cut, c.column(), m_row, m_notes);
    }
    // Goods, producer and country names are matched by their first 300 characters.
    void normed(const QVariant& v, const TLoaderColumn& c)
    {
        // Runs on the value already fitted, so a name of 1200 characters is noted twice: as cut to
        // 1000 and as shortened for matching. The stored name itself stays as it is here.
        if (v.toString().size() > 300)
            m_notes.add(TLoadNotes::NormCut, m_row, QStringLiteral("«%1»").arg(c.column()));
    }
    // A price: its number; a text that is no number gives 0 and is noted.
    double priceOf(const TLoaderColumn& c)
    {
        // NaN as the default separates an unreadable text from a real 0, which a default of 0
        // would hide.
        const double v = StrToFloatProtected(c.text(), std::numeric_limits<double>::quiet_NaN());
        if (!std::isnan(v))
            return v;
        // An empty or blank price gives 0 without a remark: the row just has no price for this
        // list. Only a text such as "call us" is reported, by its first 30 characters.
        const QString t = c.trimmed();
        if (!t.isEmpty())
            m_notes.add(TLoadNotes::NoPrice, m_row, QStringLiteral("«%1»").arg(t.left(30)));
        return 0.0;
    }
    static QVariant oxValue(const TLoaderColumn& c)
    {
        // 0 stands for no foreign id here, so an empty, unreadable or zero value is stored as
        // NULL.
        const qint64 v = c.integer();
        return v == 0 ? VarNull() : QVariant(v);
    }

    // The values every price list of the row shares: names, codes, foreign ids, the form's place.
    void readShared()
    {
        QString name = FirstUpperCase(m_goods.text());
        int formPos = 0;
        if (m_form.Set) {
            // The form is appended to the name after a space, and formPos is where it starts,
            // counted from 1 in the trimmed result. "Aspirin" with "tab" gives 7 + 2 - 0 = 9, the
            // place of the "t" in "Aspirin tab". With an empty name the joined text begins with
            // the space, so leading is 1 and the position is 0 + 2 - 1 = 1. Without a form setting
            // the position stays 0 and the name is not trimmed.
            const QString joined = name + u' ' + m_form.text();
            int leading = 0;
            while (leading < joined.size() && joined[leading].isSpace())
                ++leading;
            formPos = int(name.size()) + 2 - leading;
            name = joined.trimmed();
        }
        value(TTempPrice::NameCountry) = TextOrNull(fit(m_country, 1000, true, FirstUpperCase(m_country.text())));
        value(TTempPrice::CodeCountry) = TextOrNull(fit(m_countryCode, 30, false, m_countryCode.text()));
        value(TTempPrice::CodeProducer) = TextOrNull(fit(m_producerCode, 30, false, FirstUpperCase(m_producerCode.text())));
        value(TTempPrice::NameProducer) = TextOrNull(fit(m_producer, 1000, true, m_producer.text()));
        value(TTempPrice::CodeGoods) = TextOrNull(fit(m_goodsCode, 30, false, m_goodsCode.text()));
        // The limit of 1000 applies to the joined text, so a long name can push part or all of the
        // form out of the column, while a remark names only the goods column.
        value(TTempPrice::NameGoods) = TextOrNull(fit(m_goods, 1000, true, name));
        // These three calls read back what was just stored, so they must follow the assignments
        // above.
        normed(value(TTempPrice::NameCountry), m_country);
        normed(value(TTempPrice::NameProducer), m_producer);
        normed(value(TTempPrice::NameGoods), m_goods);
        value(TTempPrice::GoodsOx) = oxValue(m_goodsOx);
        value(TTempPrice::ProducersOx) = oxValue(m_producersOx);
        value(TTempPrice::CountriesOx) = oxValue(m_countriesOx);
        value(TTempPrice::FormPos) = formPos;
    }

    // The row's values of one price list; false when the row has no price for it.
    bool readList(const TListColumns& l)
    {
        const int nds = ndsValue(m_nds);
        double price = 0;
        // The list's own price setting wins, and the price without NDS is used only when that
        // setting is empty. A column value gets the tax added: 100 at 20 percent gives 100 * 1.2 =
        // 120. A constant is only rounded.
        if (l.Price.Set)
            price = priceOf(l.Price);
        else if (m_withoutNds.Set)
            price = m_withoutNds.Field ? kmRoundTo(priceOf(m_withoutNds) * (1 + nds / 100.0), -2)
                                       : kmRoundTo(priceOf(m_withoutNds), -2);
        // Leaving here is harmless although m_values still holds the previous list's figures,
        // because read() does not pass the buffer on after false.
        if (price == 0)
            return false;
        // The reverse of the calculation above: a first price that includes the tax is divided by
        // it, so 110 at 10 percent gives 100. With neither setting present 0 is stored, and this
        // does not keep the row out.
        double priceFirst = 0;
        if (m_priceFirst.Set)
            priceFirst = m_priceFirst.number();
        else if (m_priceFirstNds.Set)
            priceFirst = m_priceFirstNds.Field ? kmRoundTo(m_priceFirstNds.number() / (1 + nds / 100.0), -2)
                                               : kmRoundTo(m_priceFirstNds.number(), -2);
        const qint64 placeCap = m_placeCap.integer();
        // The default is an invalid date, so an empty cell and a text that is no date both end up
        // as NULL and do not stop the load.
        const QDate shelfLife = m_shelfLife.isNull() ? QDate() : StrToDateProtected(m_shelfLife.text(), QDate());
        const qint64 dnmr = l.DNMR.integer();
        value(TTempPrice::Header) = l.Id;
        value(TTempPrice::Code) = TextOrNull(fit(m_code, 30, false, m_code.text()));
        value(TTempPrice::Price) = price;
        value(TTempPrice::PriceFirst) = priceFirst;
        value(TTempPrice::Nds) = nds;
        value(TTempPrice::ShelfLife) = shelfLife.isValid() ? QVariant(shelfLife) : VarNull();
        // A missing rate counts as 1, not 0, both when the setting is empty and when the cell is
        // null.
        value(TTempPrice::ExRate) = m_exRate.isNull() ? 1.0 : m_exRate.number();
        value(TTempPrice::PriceRtl) = l.PriceRTL.isNull() ? 0.0 : l.PriceRTL.number();
        value(TTempPrice::MinAmount) = m_minAmount.isNull() ? VarNull() : QVariant(m_minAmount.integer());
        // An empty quantity is stored as NULL, which keeps an unknown stock apart from a stated 0.
        value(TTempPrice::Quantity) = l.Quantity.isNull() || l.Quantity.text().isEmpty()
                                          ? VarNull()
                                          : QVariant(kmRoundTo(l.Quantity.number(), -6));
        value(TTempPrice::QuantityNmr) = l.NMR.isNull() ? VarNull() : QVariant(l.NMR.integer());
        // Here 0 and 1 are both stored as NULL, and place_cap below likewise keeps only values
        // above 1.
        value(TTempPrice::QuantityDnmr) = l.DNMR.isNull() || dnmr == 0 || dnmr == 1 ? VarNull() : QVariant(dnmr);
        value(TTempPrice::Units) = TextOrNull(fit(m_units, 50, false, m_units.text()));
        value(TTempPrice::PlaceCap) = placeCap > 1 ? QVariant(placeCap) : VarNull();
        value(TTempPrice::IsLiveneed) = m_liveneed.Set && StrToBoolProtected(m_liveneed.text()) ? 1 : 0;
        value(TTempPrice::IsMarking) = m_marking.Set && StrToBoolProtected(m_marking.text()) ? 1 : 0;
        // The GTIN and the comments are bound as text even when empty, unlike the other texts,
        // which pass through TextOrNull.
        value(TTempPrice::Gtin) = fit(m_gtin, 100, false, m_gtin.text());
        value(TTempPrice::Comments) = fit(m_comments, 1000, true, m_comments.text());
        value(TTempPrice::PriceRegistry) = m_registry.Set ? kmRoundTo(m_registry.number(), -4) : 0.0;
        value(TTempPrice::Barcode) = TextOrNull(fit(m_barcode, 100, false, m_barcode.text()));
        value(TTempPrice::Seria) = TextOrNull(fit(m_seria, 100, false, m_seria.text()));
        value(TTempPrice::Mnn) = TextOrNull(fit(m_mnn, 1000, true, m_mnn.text()));
        return true;
    }

    // The initialisers run in this order, whatever the order in the constructor, so keep the two
    // lists alike.
    const TLoaderColumn m_countryCode, m_country, m_producerCode, m_producer, m_goodsCode, m_goods, m_form, m_goodsOx,
        m_producersOx, m_countriesOx, m_code, m_units, m_barcode, m_seria, m_mnn, m_gtin, m_comments, m_placeCap,
        m_liveneed, m_marking, m_registry, m_withoutNds, m_nds, m_priceFirst, m_priceFirstNds, m_shelfLife, m_exRate,
        m_minAmount;
    TDataSet* m_source;
    std::vector<TListColumns> m_lists;
    // Gathered over the whole pass, including rows that no price list took.
    TLoadNotes m_notes;
    int m_row = 0;
    QVariantList m_values;
};

} // namespace
} // namespace r7PriceLoaderUnit

TPriceLoader::TPriceLoader(QObject* AOwner) : QObject(AOwner), m_lists(1)
{
    // m_keys is not created here but by the first CurrentKeysInit, without an owner, which is why
    // the destructor deletes it.
    m_importCDS = new TClientDataSet(this);
}

TPriceLoader::~TPriceLoader()
{
    delete m_keys;
    m_lists.clear();
}

TPriceLoader::TList& TPriceLoader::list()
{
    // Guards every accessor below: with no price lists m_current is -1, and reading or setting a
    // per-list value throws instead of touching memory outside the vector.
    if (m_current < 0 || m_current >= int(m_lists.size()))
        throw ERangeError();
    return m_lists[size_t(m_current)];
}

const TPriceLoader::TList& TPriceLoader::list() const { return const_cast<TPriceLoader*>(this)->list(); }

qint64 TPriceLoader::ID_Price() const { return list().Id; }
void TPriceLoader::SetID_Price(qint64 Value) { list().Id = Value; }
QString TPriceLoader::Field_Price() const { return list().Price; }
void TPriceLoader::SetField_Price(const QString& Value) { list().Price = Value; }
QString TPriceLoader::Field_Price_RTL() const { return list().PriceRTL; }
void TPriceLoader::SetField_Price_RTL(const QString& Value) { list().PriceRTL = Value; }
QString TPriceLoader::Field_Quantity() const { return list().Quantity; }
void TPriceLoader::SetField_Quantity(const QString& Value) { list().Quantity = Value; }
QString TPriceLoader::Field_Quantity_NMR() const { return list().QuantityNMR; }
void TPriceLoader::SetField_Quantity_NMR(const QString& Value) { list().QuantityNMR = Value; }
QString TPriceLoader::Field_Quantity_DNMR() const { return list().QuantityDNMR; }
void TPriceLoader::SetField_Quantity_DNMR(const QString& Value) { list().QuantityDNMR = Value; }

// Shrinking drops the last lists with their settings and moves the current index to the last one
// left. A count of 0 leaves the index at -1, and it stays there when the count grows again, until
// SetCurrentPrice is called.
void TPriceLoader::SetPricesCount(int Value)
{
    m_lists.resize(size_t(std::max(0, Value)));
    if (m_current >= Value)
        m_current = Value - 1;
}

// Grows the set as needed and never shrinks it: index 3 with one list present makes four lists.
// That lets a caller set up lists by simply counting the index upwards.
void TPriceLoader::SetCurrentPrice(int Value)
{
    if (Value >= PricesCount())
        SetPricesCount(Value + 1);
    m_current = Value;
}

void TPriceLoader::ClearResults()
{
    m_resultString.clear();
    m_resultNotes.clear();
    m_resultCnt = m_resultCntAdd = m_resultCntDel = m_resultCntPrices = m_resultCntBalances = 0;
}

// Reads the procedure's result by position, so its output columns must keep this order. A value
// missing from a short row becomes an empty text or 0.
void TPriceLoader::setResults(const QVariantList& row)
{
    m_resultString = row.value(0).toString();
    m_resultCnt = row.value(1).toInt();
    m_resultCntAdd = row.value(2).toInt();
    m_resultCntDel = row.value(3).toInt();
    m_resultCntPrices = row.value(4).toInt();
    m_resultCntBalances = row.value(5).toInt();
}

// Clears the shared settings and those of the current list only. The other lists keep theirs, and
// the current list keeps its Id. It throws when there is no current list, after the shared part
// has already been emptied.
void TPriceLoader::ClearFields()
{
    for (QString* s : {&Field_Code, &Field_Code_Goods, &Field_Name_Goods, &Field_Form_Goods, &Field_Code_Producer,
                       &Field_Name_Producer, &Field_Code_Country, &Field_Name_Country, &Field_Price_without_nds,
                       &Field_Price_first, &Field_Price_first_with_nds, &Field_NDS, &Field_Shelf_Life, &Field_Ex_Rate,
                       &Field_ID_Valuta, &Field_MIN_AMOUNT, &Field_Units, &Field_Place_cap, &Field_IsLiveneed,
                       &Field_IsMarking, &Field_GTIN, &Field_COMMENTS, &Field_Price_Registry, &Field_Barcode,
                       &Field_Seria, &Field_MNN, &Field_ID_Goods_OX, &Field_ID_Producers_OX, &Field_ID_Countries_OX})
        s->clear();
    TList& l = list();
    l.Price.clear();
    l.PriceRTL.clear();
    l.Quantity.clear();
    l.QuantityNMR.clear();
    l.QuantityDNMR.clear();
}

// Sets a name for every setting, whether or not the source has such a column. For a setting that
// allows constants, an unmatched name is itself taken as the value: without a units column, the
// text "units" would be loaded. Clear or replace the settings the source does not have.
void TPriceLoader::InitFieldsToDefault()
{
    Field_Code = QStringLiteral("code");
    Field_Code_Goods = QStringLiteral("code_goods");
    Field_Name_Goods = QStringLiteral("name_goods");
    Field_Form_Goods = QStringLiteral("form_goods");
    Field_Code_Producer = QStringLiteral("code_producer");
    Field_Name_Producer = QStringLiteral("name_producer");
    Field_Code_Country = QStringLiteral("code_country");
    Field_Name_Country = QStringLiteral("name_country");
    Field_Price_without_nds = QStringLiteral("price_without_nds");
    Field_Price_first = QStringLiteral("price_first");
    Field_Price_first_with_nds = QStringLiteral("price_first_with_nds");
    Field_NDS = QStringLiteral("nds");
    Field_Shelf_Life = QStringLiteral("shelf_life");
    Field_Ex_Rate = QStringLiteral("ex_rate");
    Field_ID_Valuta = QStringLiteral("id_valuta");
    Field_MIN_AMOUNT = QStringLiteral("min_amount");
    Field_Units = QStringLiteral("units");
    Field_Place_cap = QStringLiteral("place_cap");
    Field_IsLiveneed = QStringLiteral("isliveneed");
    Field_IsMarking = QStringLiteral("ismarking");
    Field_GTIN = QStringLiteral("GTIN");
    Field_COMMENTS = QStringLiteral("COMMENTS");
    Field_Price_Registry = QStringLiteral("price_registry");
    Field_Barcode = QStringLiteral("barcode");
    Field_Seria = QStringLiteral("seria");
    Field_MNN = QStringLiteral("mnn");
    Field_ID_Goods_OX = QStringLiteral("id_goods_ox");
    Field_ID_Producers_OX = QStringLiteral("id_producers_ox");
    Field_ID_Countries_OX = QStringLiteral("id_countries_ox");
    TList& l = list();
    l.Price = QStringLiteral("price");
    l.PriceRTL = QStringLiteral("price_rtl");
    l.Quantity = QStringLiteral("amount");
    l.QuantityNMR = QStringLiteral("amount_nmr");
    l.QuantityDNMR = QStringLiteral("amount_dnmr");
}

// Looks only at whether the settings are filled in; a column missing from the source shows up
// later, when the reader resolves it. The price tested is that of the current list. A price
// without NDS is accepted only together with the NDS setting, since the full price is computed
// from both.
void TPriceLoader::CheckPriceFields() const
{
    if (Field_Name_Goods.isEmpty() && Field_Code_Goods.isEmpty())
        throw Exception(QStringLiteral("Не указано ни имя поля, которое обозначает наименования товаров, ни имя поля, "
                                       "обозначающего код товаров. Необходимо хотя бы наличие одного из них."));
    if (Field_Price().isEmpty() && (Field_Price_without_nds.isEmpty() || Field_NDS.isEmpty()))
        throw Exception(QStringLiteral(
            "Не указано имя поля, которое обозначает цену товаров, или поля \"цена без НДС\" и \"НДС\""));
}

void TPriceLoader::CheckSourceRows(TDataSet* SourceDataSet) const
{
    // Always throws, so the code after a call to it does not run.
    const auto refuse = [](const QString& Why) {
        throw Exception(Why + QStringLiteral("\rПрайс-лист не изменен. Проверьте, что выбран файл прайс-листа, "
                                             "а его колонки указаны верно."));
    };
    TDataSet* data = SourceDataSet;
    if (!data->Active() || data->IsEmpty())
        refuse(QStringLiteral("В файле нет ни одной строки данных."));
    const r7PriceLoaderUnit::TLoaderColumn name = r7PriceLoaderUnit::resolveColumn(data, Field_Name_Goods, false);
    const r7PriceLoaderUnit::TLoaderColumn code = r7PriceLoaderUnit::resolveColumn(data, Field_Code_Goods, false);
    const bool withVat = !Field_Price().isEmpty();
    // The price without tax can be tested as it stands: adding a tax that is not negative does not
    // change whether it is above zero.
    const r7PriceLoaderUnit::TLoaderColumn price = r7PriceLoaderUnit::resolveColumn(data, withVat ? Field_Price() : Field_Price_without_nds, true);
    // One usable row is enough, so the scan stops at the first and leaves the source's cursor
    // there; a refused source has been read to its end.
    for (data->First(); !data->Eof(); data->Next()) {
        if ((!name.trimmed().isEmpty() || !code.trimmed().isEmpty()) && price.number() > 0)
            return;
    }
    refuse(QStringLiteral("В файле нет ни одной строки с наименованием товара и ценой больше нуля (колонка цены «%1»).")
               .arg(withVat ? Field_Price() : Field_Price_without_nds));
}

// Returns null when ShowWait is off, and may do so when no window could be created, so every user
// of the result tests the pointer first. The caller owns the window, and it goes away with the
// pointer.
std::unique_ptr<IWaitWindow> TPriceLoader::openWait(const QString& AdvancedText) const
{
    if (!ShowWait)
        return nullptr;
    auto wait = CreateWaitWindow(WaitText.isEmpty() ? QStringLiteral("Идет загрузка данных") : WaitText);
    if (wait && !AdvancedText.isEmpty())
        wait->SetAdvancedText(AdvancedText);
    return wait;
}

void TPriceLoader::CheckUniqueCodes(TDataSet* Copy) const
{
    if (Field_Code.isEmpty())
        return;
    const r7PriceLoaderUnit::TLoaderColumn code = r7PriceLoaderUnit::resolveColumn(Copy, Field_Code, true);
    // A constant code is the same on every row by intent, so only a real column is checked.
    if (code.Field) {
        QStringList codes;
        codes.reserve(Copy->RecordCount());
        for (Copy->First(); !Copy->Eof(); Copy->Next())
            codes << code.text();
        // Sorting brings equal codes together, so comparing neighbours finds any repeat: "A1",
        // "B2", "A1" becomes "A1", "A1", "B2". The raw texts are compared, so case and spaces
        // count, and two rows with an empty code are a repeat as well.
        std::sort(codes.begin(), codes.end());
        for (int i = 1; i < codes.size(); ++i)
            if (codes[i] == codes[i - 1])
                throw Exception(QStringLiteral("Поле %1 указано как уникальный код прайс-листа, но обнаружены повторы "
                                               "(\"%2\"). Импорт отменен.")
                                    .arg(Field_Code, codes[i]));
    }
}

// Calls Row for each pair of source row and price list with a price: 100 rows and 3 lists give up
// to 300 calls. Wait and Notes may be null. An exception from the reader or from Row ends the pass
// and leaves Notes untouched.
void TPriceLoader::ReadTempPriceRows(TDataSet* Copy, const std::function<void(const QVariantList&)>& Row,
                                     IWaitWindow* Wait, QStringList* Notes) const
{
    r7PriceLoaderUnit::TTempPriceReader reader(*this, Copy);
    for (const TList& l : m_lists)
        reader.addList(l.Id, l.Price, l.PriceRTL, l.Quantity, l.QuantityNMR, l.QuantityDNMR);
    int row = 0;
    for (Copy->First(); !Copy->Eof(); Copy->Next()) {
        if (Wait)
            Wait->IncProgress();
        // The number grows for skipped rows too, so remarks and errors point to the row's place in
        // the source and not among the loaded rows.
        reader.read(++row, Row);
    }
    if (Notes)
        *Notes = reader.notes();
}

void TPriceLoader::checkPriceLists(TFbDatabase* DB) const
{
    if (PricesCount() == 0)
        throw Exception(QStringLiteral("Количество загружаемых прайс-листов = 0. Должно быть не меньше 1."));
    QVariant firstSupplier;
    for (int i = 0; i < PricesCount(); ++i) {
        const qint64 id = m_lists[size_t(i)].Id;
        if (id == 0)
            throw Exception(QStringLiteral("Не указан внутренний код ID  прайс-листа № %1").arg(i));
        if (VarIsClear(FIBQueryValue(QStringLiteral("select id from prices_headers where id = :id"), {id}, DB)))
            throw Exception(QStringLiteral("Не найден прайс-лист с таким ID: %1 (№ %2)").arg(id).arg(i));
        const QVariant supplier =
            FIBQueryValue(QStringLiteral("select id_orgs from prices_headers where id = :id"), {id}, DB);
        // Comparing each list with the first is enough to prove them all equal. The VarIsClear
        // test is needed because a NULL supplier converts to 0 and would otherwise equal a
        // supplier stored as 0; two lists that both have no supplier are accepted.
        if (i == 0)
            firstSupplier = supplier;
        else if (supplier.toLongLong() != firstSupplier.toLongLong() || VarIsClear(supplier) != VarIsClear(firstSupplier))
            throw Exception(QStringLiteral("Все прайс-листы в списке должны иметь одного поставщика \r(ID: %1,№ %2,ID_ORG = %3/%4)")
                                .arg(id)
                                .arg(i)
                                .arg(supplier.toString(), firstSupplier.toString()));
    }
}

std::vector<qint64> TPriceLoader::lockHeaders(TFbTransaction& Tr) const
{
    // In id order, so that two loads of overlapping sets cannot lock each other's headers crosswise.
    std::vector<qint64> ids;
    for (const TList& l : m_lists)
        ids.push_back(l.Id);
    std::sort(ids.begin(), ids.end());
    // A list given twice is locked once. The merge and the stamps use the returned ids, so they
    // too handle each header once.
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    for (qint64 id : ids) {
        try {
            // In Firebird such a lock is held until the transaction ends, so it covers the buffer,
            // the merge and the stamps, and is released by the commit or the rollback.
            FIBQueryValue(QStringLiteral("select id from prices_headers where id = :id with lock"), {id}, &Tr);
        } catch (const Exception& e) {
            throw Exception(QStringLiteral("Не могу заблокировать прайс %1. Вероятно, он заблокирован другими для "
                                           "импорта\r%2")
                                .arg(id)
                                .arg(e.message()));
        }
    }
    return ids;
}

QStringList TPriceLoader::writeTempPrices(TFbTransaction& Tr, TDataSet* Copy, IWaitWindow* Wait) const
{
    r7PriceLoaderUnit::TTempPriceInsert insert(Tr);
    // The maximum is the number of source rows, not of inserts, because the progress advances once
    // per row however many lists there are.
    if (Wait)
        Wait->setMax(Copy->RecordCount());
    QStringList notes;
    ReadTempPriceRows(Copy, [&insert](const QVariantList& Values) { insert.insert(Values); }, Wait, &notes);
    return notes;
}

void TPriceLoader::mergeTempPrices(TFbTransaction& Tr, const std::vector<qint64>& IDs, IWaitWindow* Wait)
{
    // The ids go in before the procedure is started, and on the same transaction, so that it can
    // see them along with the buffered rows.
    for (qint64 id : IDs)
        FibExecSQLTr(QStringLiteral("insert into temp_ids(id) values (:ID)"), {id}, &Tr);
    TFbQuery merge(&Tr);
    // In Firebird "for update" turns off fetching in batches, so each progress row arrives as soon
    // as the procedure yields it.
    merge.setSQL(QStringLiteral("select * from load_price_from_prices(50) for update"));
    merge.execute();
    // The procedure advances as its rows are fetched, so the loop has to run to the end for the
    // merge to finish. Each row overwrites the results, and the last one leaves the final counts.
    while (!merge.eof()) {
        setResults(merge.row());
        if (Wait) {
            Wait->SetAdvancedText(m_resultString);
            // Lets the window repaint during a long merge. Other queued events run here as well,
            // while the transaction is open and the headers are locked.
            ApplicationProcessMessages();
        }
        merge.next();
    }
    merge.close();
}

void TPriceLoader::stampHeaders(TFbTransaction& Tr, const std::vector<qint64>& IDs) const
{
    // Taken once, so that all headers of one load carry the same time.
    const QDateTime now = QDateTime::currentDateTime();
    // UPDATE_ORG takes DT_UPDATE when the caller set a valid one, while UPDATE_INTERNAL is always
    // the time of this load. Matching on ID inserts a row at a header's first load and updates it
    // at later ones. As part of the load's transaction, a stamp cannot outlive a failed merge.
    for (qint64 id : IDs)
        FibExecSQLTr(QStringLiteral("update or insert into prices_headers_upd(ID,UPDATE_ORG,UPDATE_INTERNAL) "
                                    "values (:ID,:UPDATE_ORG,:UPDATE_INTERNAL) matching(ID)"),
                     {id, DT_UPDATE.isValid() ? DT_UPDATE : now, now}, &Tr);
}

void TPriceLoader::sweepLoadedRows(TFbDatabase* DB) const
{
    // A read of the loaded headers' rows lets the server drop the versions of the deleted and
    // changed rows at once; a load that changed none has nothing to drop.
    if (m_resultCntDel == 0 && m_resultCntPrices == 0)
        return;
    // This transaction is separate and starts after the load's commit. The counts are thrown away,
    // since only the reading matters.
    TFbTransaction sweep(DB);
    sweep.setParams(false, false, false);
    sweep.start();
    for (const TList& l : m_lists)
        FIBQueryValue(QStringLiteral("select count(*) from prices_rows where id_prices_headers = :id"), {l.Id}, &sweep);
    sweep.commit();
}

void TPriceLoader::LoadFromDataset(TDataSet* SourceDataSet)
{
    CheckPriceFields();
    ClearResults();
    auto wait = openWait();
    const auto say = [&](const QString& text) {
        if (wait)
            wait->setText(WaitText.isEmpty() ? QStringLiteral("Идет загрузка данных") : WaitText, text);
    };

    TClientDataSet copy;
    // The load works on its own copy, so the code check and the insert pass can each go through
    // all rows without moving the source's cursor again.
    ReadDataSet(&copy, SourceDataSet);
    copy.SetLogChanges(false);

    TFbDatabase* db = DM->FibDB();
    checkPriceLists(db);

    say(QStringLiteral("Инициализация кодов"));
    // Runs before the transaction, so the key list shows the rows as they were before this load.
    CurrentKeysInit();
    say(QStringLiteral("Импорт  прайс-листов (%1 штук)").arg(PricesCount()));

    // The unique-code check runs before anything is written.
    if (!Field_Code.isEmpty())
        say(QStringLiteral("Проверка кодов прайс-листа"));
    CheckUniqueCodes(&copy);

    TFbTransaction tr(db);
    tr.setParams(true, false, false);
    tr.start();
    try {
        // The locks come first, so another load of the same headers is kept out before anything is
        // written.
        const std::vector<qint64> ids = lockHeaders(tr);
        const QStringList notes = writeTempPrices(tr, &copy, wait.get());
        say(QStringLiteral("Обработка прайс-листов в базе"));
        mergeTempPrices(tr, ids, wait.get());
        stampHeaders(tr, ids);
        say(QStringLiteral("Чистка данных"));
        tr.commit();
        // Set only after the commit, so remarks never describe a load that was undone. The
        // counters are different: after a failure they may still hold the last progress row.
        m_resultNotes = notes;
    } catch (...) {
        // A failed load leaves nothing behind: neither the buffer nor a half-done merge.
        if (tr.inTransaction())
            tr.rollback();
        throw;
    }
    // Outside the try block on purpose of order: the load is already committed, and an error here
    // reaches the caller without undoing it.
    sweepLoadedRows(db);
}

// Reads the stored rows of all price lists into m_keys, each with is_used = 0, and returns their
// number. KeyFields are column names of prices_rows separated by ";" or ","; with none, ID is the
// key. They and Where go into the SQL text unchanged, so both must be valid SQL. At least one
// price list is needed, because an empty "in ()" is not accepted.
int TPriceLoader::CurrentKeysInit(const QString& KeyFields, const QString& Where)
{
    m_keyFields.clear();
    for (const QString& f : KeyFields.split(QRegularExpression(QStringLiteral("[;,]")), Qt::SkipEmptyParts))
        if (!f.trimmed().isEmpty())
            m_keyFields << f.trimmed();
    QStringList ids;
    for (const TList& l : m_lists)
        ids << QString::number(l.Id);
    QString sql = QStringLiteral("select ID, ");
    if (!m_keyFields.isEmpty())
        sql += m_keyFields.join(u',') + u',';
    sql += QStringLiteral("cast(0 as smallint) as is_used from prices_rows  where id_prices_headers in (")
           + ids.join(u',') + u')';
    // The brackets keep an "or" inside Where from reaching past the price list filter.
    if (!Where.isEmpty())
        sql += QStringLiteral(" and (") + Where + u')';
    const QString order = m_keyFields.isEmpty() ? QStringLiteral("ID") : m_keyFields.join(u',');
    sql += QStringLiteral(" order by ") + order;
    std::unique_ptr<TDataSet> rows(DM->CreateDataSet(sql, nullptr));
    rows->Open();
    if (!m_keys)
        m_keys = new TClientDataSet;
    m_keys->Close();
    ReadDataSet(m_keys, rows.get());
    m_keys->SetLogChanges(false);
    // The index is what FindKey searches, with the fields in the order given. The dataset wants
    // ";" between names where SQL wants ",": "code; seria" becomes "code,seria" in the query and
    // "code;seria" here.
    m_keys->SetIndexFieldNames(m_keyFields.isEmpty() ? QStringLiteral("ID") : m_keyFields.join(u';'));
    return m_keys->RecordCount();
}

// Marks a stored row as still in use. For a key of several fields, pass a QVariantList in the
// order of KeyFields; any other value counts as a single key. A key that is not in the list is
// ignored, as it stands for a row not stored yet.
void TPriceLoader::CurrentKeysCheck(const QVariant& KeyValues)
{
    if (!m_keys || !m_keys->Active())
        throw Exception(QStringLiteral("Список ключей не проинициализирован:  CurrentKeysInit"));
    QVariantList values;
    if (KeyValues.metaType().id() == QMetaType::QVariantList)
        values = KeyValues.toList();
    else
        values << KeyValues;
    const int expected = m_keyFields.isEmpty() ? 1 : int(m_keyFields.size());
    if (values.size() != expected)
        throw Exception(QStringLiteral("Несоответствие количества ключевых полей в функции. Проинициализировано %1, "
                                       "передано %2")
                            .arg(expected)
                            .arg(values.size()));
    if (m_keys->FindKey(values)) {
        m_keys->Edit();
        m_keys->FieldByName(QStringLiteral("is_used"))->SetAsInteger(1);
        m_keys->Post();
    }
}

// Deletes from prices_rows every listed row still unmarked, all in one transaction, so an error
// undoes the whole lot. Called straight after CurrentKeysInit, with no key checked, it deletes all
// the listed rows.
int TPriceLoader::CurrentKeysDeleteNotUsed()
{
    if (!m_keys || !m_keys->Active())
        throw Exception(QStringLiteral("Список ключей не проинициализирован:  CurrentKeysInit"));
    TFbTransaction tr(DM->FibDB());
    tr.setParams(true, false, false);
    tr.start();
    int deleted = 0;
    try {
        TFbQuery del(&tr);
        del.setSQL(QStringLiteral("delete from prices_rows where ID = :ID"));
        for (m_keys->First(); !m_keys->Eof(); m_keys->Next()) {
            if (m_keys->FieldByName(QStringLiteral("is_used"))->AsInteger() != 0)
                continue;
            del.setParam(0, m_keys->FieldByName(QStringLiteral("ID"))->AsLargeInt());
            del.execute();
            // Counts the deletes executed, so a row that someone else removed in the meantime is
            // counted too.
            ++deleted;
        }
        tr.commit();
    } catch (...) {
        if (tr.inTransaction())
            tr.rollback();
        throw;
    }
    return deleted;
}

// Finds a price list header by equal values in all the named columns and returns its id, or 0 when
// none matches or no condition is given. The names become part of the SQL, while the values are
// bound.
qint64 TPriceLoader::FindPrice(const QStringList& FieldNames, const QVariantList& FieldValues)
{
    // Extra names or values beyond the shorter list are ignored: three names with two values give
    // two conditions, "a = :p_0 and b = :p_1". A null value matches nothing, since in SQL a
    // comparison with NULL is not true.
    const int n = int(std::min(FieldNames.size(), FieldValues.size()));
    if (n == 0)
        return 0;
    QStringList parts;
    for (int i = 0; i < n; ++i)
        parts << FieldNames[i] + QStringLiteral(" = :p_") + QString::number(i);
    const QVariant v = DM->QueryValue(QStringLiteral("select id from prices_headers where ") + parts.join(QStringLiteral(" and ")),
                                      FieldValues.mid(0, n));
    return VarIsClear(v) ? 0 : v.toLongLong();
}
