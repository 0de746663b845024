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

namespace {

// A column setting resolved against the source: a field, a constant, or nothing.
struct TLoaderColumn
{
    TField* Field = nullptr;
    QString Constant;
    bool Set = false;

    bool isNull() const { return !Set || (Field && Field->IsNull()); }
    QString text() const { return !Set ? QString() : Field ? Field->AsString() : Constant; }
    QString trimmed() const { return text().trimmed(); }
    double number() const { return StrToFloatProtected(text(), 0); }
    qint64 integer() const
    {
        bool ok = false;
        const qint64 v = trimmed().toLongLong(&ok);
        return ok ? v : 0;
    }
};

// Name empty: not set. A name that is no column is a constant where allowed, else the dataset's
// own error that the field is missing.
TLoaderColumn ResolveLoaderColumn(TDataSet* source, const QString& name, bool orConstant)
{
    TLoaderColumn c;
    if (name.isEmpty())
        return c;
    c.Set = true;
    c.Field = source->FindField(name);
    if (!c.Field) {
        if (orConstant)
            c.Constant = name;
        else
            c.Field = source->FieldByName(name);
    }
    return c;
}

QVariant TextOrNull(const QString& s) { return s.isEmpty() ? VarNull() : QVariant(s); }

// NDS text: trimmed, one trailing "%" dropped, trimmed again, as an integer (0 when none).
int LoaderNdsValue(const TLoaderColumn& c)
{
    if (!c.Set)
        return 0;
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
    static const std::bitset<65536> held = [] {
        std::bitset<65536> b;
        for (int c = 0; c < 0x80; ++c)
            b.set(size_t(c));
        for (int c = 0x80; c < 0x100; ++c) {
            const char byte = char(c);
            const QString s = AnsiToString(QByteArrayView(&byte, 1));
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
    enum Kind { Replaced, Cut, NormCut, NoPrice, KindCount };

    void add(Kind kind, int row, const QString& what)
    {
        TKind& k = m_kinds[kind];
        if (k.Rows.isEmpty() || k.Rows.last() != row)
            k.Rows << row;
        if (!what.isEmpty() && !k.What.contains(what))
            k.What << what;
    }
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
            if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(p[i + 1].unicode()))
                ++i;
            out.append(u'?');
        }
        notes.add(TLoadNotes::Replaced, row, QString());
    }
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

const char* const kInsertTempPrices =
    "insert into temp_prices(id_prices_headers,code,name_goods,name_producer,name_country ,code_goods,"
    "code_producer,code_country ,price,price_first,nds,shelf_life,ex_rate,price_rtl,min_amount,quantity,"
    "quantity_nmr,quantity_dnmr,units,place_cap,isliveneed,ismarking,gtin,comments,price_registry,barcode,"
    "seria,MNN ,id_goods_ox,id_producers_ox,id_countries_ox,formpos)  values (:id_prices_header,:code,"
    ":name_goods_original,:name_producer_original,:name_country_original ,:code_goods_original,"
    ":code_producer_original,:code_country_original ,:price,:price_first,:nds,:shelf_life,:ex_rate,:price_rtl,"
    ":min_amount,:quantity,:quantity_nmr,:quantity_dnmr,:units,:place_cap,:isliveneed,:ismarking,:gtin,"
    ":comments,:price_registry,:barcode,:seria,:MNN ,:id_goods_ox,:id_producers_ox,:id_countries_ox,:formpos )";

} // namespace

TPriceLoader::TPriceLoader(QObject* AOwner) : QObject(AOwner), m_lists(1)
{
    m_importCDS = new TClientDataSet(this);
}

TPriceLoader::~TPriceLoader()
{
    delete m_keys;
    m_lists.clear();
}

TPriceLoader::TList& TPriceLoader::list()
{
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

void TPriceLoader::SetPricesCount(int Value)
{
    m_lists.resize(size_t(std::max(0, Value)));
    if (m_current >= Value)
        m_current = Value - 1;
}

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

void TPriceLoader::setResults(const QVariantList& row)
{
    m_resultString = row.value(0).toString();
    m_resultCnt = row.value(1).toInt();
    m_resultCntAdd = row.value(2).toInt();
    m_resultCntDel = row.value(3).toInt();
    m_resultCntPrices = row.value(4).toInt();
    m_resultCntBalances = row.value(5).toInt();
}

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
    const auto refuse = [](const QString& Why) {
        throw Exception(Why + QStringLiteral("\rПрайс-лист не изменен. Проверьте, что выбран файл прайс-листа, "
                                             "а его колонки указаны верно."));
    };
    TDataSet* data = SourceDataSet;
    if (!data->Active() || data->IsEmpty())
        refuse(QStringLiteral("В файле нет ни одной строки данных."));
    const TLoaderColumn name = ResolveLoaderColumn(data, Field_Name_Goods, false);
    const TLoaderColumn code = ResolveLoaderColumn(data, Field_Code_Goods, false);
    const bool withVat = !Field_Price().isEmpty();
    const TLoaderColumn price = ResolveLoaderColumn(data, withVat ? Field_Price() : Field_Price_without_nds, true);
    for (data->First(); !data->Eof(); data->Next()) {
        if ((!name.trimmed().isEmpty() || !code.trimmed().isEmpty()) && price.number() > 0)
            return;
    }
    refuse(QStringLiteral("В файле нет ни одной строки с наименованием товара и ценой больше нуля (колонка цены «%1»).")
               .arg(withVat ? Field_Price() : Field_Price_without_nds));
}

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
    const TLoaderColumn code = ResolveLoaderColumn(Copy, Field_Code, true);
    if (code.Field) {
        QStringList codes;
        codes.reserve(Copy->RecordCount());
        for (Copy->First(); !Copy->Eof(); Copy->Next())
            codes << code.text();
        std::sort(codes.begin(), codes.end());
        for (int i = 1; i < codes.size(); ++i)
            if (codes[i] == codes[i - 1])
                throw Exception(QStringLiteral("Поле %1 указано как уникальный код прайс-листа, но обнаружены повторы "
                                               "(\"%2\"). Импорт отменен.")
                                    .arg(Field_Code, codes[i]));
    }
}

void TPriceLoader::ReadTempPriceRows(TDataSet* Copy, const std::function<void(const QVariantList&)>& Row,
                                     IWaitWindow* Wait, QStringList* Notes) const
{
    TLoadNotes notes;
    int row = 0;
    // A text column's value fitted to its TEMP_PRICES column (names are cut, codes refused).
    const auto fit = [&](const TLoaderColumn& c, const QString& setting, int length, bool cut, QString text) {
        return FitToColumn(text, length, cut, c.Field ? c.Field->FieldName() : setting, row, notes);
    };
    // Goods, producer and country names are matched by their first 300 characters.
    const auto normed = [&](const QVariant& v, const TLoaderColumn& c, const QString& setting) {
        if (v.toString().size() > 300)
            notes.add(TLoadNotes::NormCut, row, QStringLiteral("«%1»").arg(c.Field ? c.Field->FieldName() : setting));
    };
    // A price: its number; a text that is no number gives 0 and is noted.
    const auto priceOf = [&](const TLoaderColumn& c) {
        const double v = StrToFloatProtected(c.text(), std::numeric_limits<double>::quiet_NaN());
        if (!std::isnan(v))
            return v;
        const QString t = c.trimmed();
        if (!t.isEmpty())
            notes.add(TLoadNotes::NoPrice, row, QStringLiteral("«%1»").arg(t.left(30)));
        return 0.0;
    };
    const TLoaderColumn cCountryCode = ResolveLoaderColumn(Copy, Field_Code_Country, false);
    const TLoaderColumn cCountry = ResolveLoaderColumn(Copy, Field_Name_Country, false);
    const TLoaderColumn cProducerCode = ResolveLoaderColumn(Copy, Field_Code_Producer, false);
    const TLoaderColumn cProducer = ResolveLoaderColumn(Copy, Field_Name_Producer, false);
    const TLoaderColumn cGoodsCode = ResolveLoaderColumn(Copy, Field_Code_Goods, false);
    const TLoaderColumn cGoods = ResolveLoaderColumn(Copy, Field_Name_Goods, false);
    const TLoaderColumn cForm = ResolveLoaderColumn(Copy, Field_Form_Goods, false);
    const TLoaderColumn cGoodsOx = ResolveLoaderColumn(Copy, Field_ID_Goods_OX, false);
    const TLoaderColumn cProducersOx = ResolveLoaderColumn(Copy, Field_ID_Producers_OX, false);
    const TLoaderColumn cCountriesOx = ResolveLoaderColumn(Copy, Field_ID_Countries_OX, false);
    const TLoaderColumn cCode = ResolveLoaderColumn(Copy, Field_Code, true);
    const TLoaderColumn cUnits = ResolveLoaderColumn(Copy, Field_Units, true);
    const TLoaderColumn cBarcode = ResolveLoaderColumn(Copy, Field_Barcode, true);
    const TLoaderColumn cSeria = ResolveLoaderColumn(Copy, Field_Seria, true);
    const TLoaderColumn cMnn = ResolveLoaderColumn(Copy, Field_MNN, true);
    const TLoaderColumn cGtin = ResolveLoaderColumn(Copy, Field_GTIN, true);
    const TLoaderColumn cComments = ResolveLoaderColumn(Copy, Field_COMMENTS, true);
    const TLoaderColumn cPlaceCap = ResolveLoaderColumn(Copy, Field_Place_cap, true);
    const TLoaderColumn cLiveneed = ResolveLoaderColumn(Copy, Field_IsLiveneed, true);
    const TLoaderColumn cMarking = ResolveLoaderColumn(Copy, Field_IsMarking, true);
    const TLoaderColumn cRegistry = ResolveLoaderColumn(Copy, Field_Price_Registry, true);
    const TLoaderColumn cWithoutNds = ResolveLoaderColumn(Copy, Field_Price_without_nds, true);
    const TLoaderColumn cNds = ResolveLoaderColumn(Copy, Field_NDS, true);
    const TLoaderColumn cPriceFirst = ResolveLoaderColumn(Copy, Field_Price_first, true);
    const TLoaderColumn cPriceFirstNds = ResolveLoaderColumn(Copy, Field_Price_first_with_nds, true);
    const TLoaderColumn cShelfLife = ResolveLoaderColumn(Copy, Field_Shelf_Life, true);
    const TLoaderColumn cExRate = ResolveLoaderColumn(Copy, Field_Ex_Rate, true);
    const TLoaderColumn cMinAmount = ResolveLoaderColumn(Copy, Field_MIN_AMOUNT, true);
    struct TListColumns
    {
        QString Id;
        TLoaderColumn Price, PriceRTL, Quantity, NMR, DNMR;
    };
    std::vector<TListColumns> lists;
    for (const TList& l : m_lists)
        lists.push_back({QString::number(l.Id), ResolveLoaderColumn(Copy, l.Price, true),
                         ResolveLoaderColumn(Copy, l.PriceRTL, true), ResolveLoaderColumn(Copy, l.Quantity, true),
                         ResolveLoaderColumn(Copy, l.QuantityNMR, true),
                         ResolveLoaderColumn(Copy, l.QuantityDNMR, true)});

    for (Copy->First(); !Copy->Eof(); Copy->Next()) {
        ++row;
        if (Wait)
            Wait->IncProgress();
        QString name = FirstUpperCase(cGoods.text());
        int formPos = 0;
        if (cForm.Set) {
            const QString joined = name + u' ' + cForm.text();
            int leading = 0;
            while (leading < joined.size() && joined[leading].isSpace())
                ++leading;
            formPos = int(name.size()) + 2 - leading;
            name = joined.trimmed();
        }
        const auto ox = [](const TLoaderColumn& c) -> QVariant {
            const qint64 v = c.integer();
            return v == 0 ? VarNull() : QVariant(v);
        };
        const QVariant shared[] = {
            TextOrNull(fit(cCountry, Field_Name_Country, 1000, true, FirstUpperCase(cCountry.text()))),
            TextOrNull(fit(cCountryCode, Field_Code_Country, 30, false, cCountryCode.text())),
            TextOrNull(fit(cProducerCode, Field_Code_Producer, 30, false, FirstUpperCase(cProducerCode.text()))),
            TextOrNull(fit(cProducer, Field_Name_Producer, 1000, true, cProducer.text())),
            TextOrNull(fit(cGoodsCode, Field_Code_Goods, 30, false, cGoodsCode.text())),
            TextOrNull(fit(cGoods, Field_Name_Goods, 1000, true, name))};
        normed(shared[0], cCountry, Field_Name_Country);
        normed(shared[3], cProducer, Field_Name_Producer);
        normed(shared[5], cGoods, Field_Name_Goods);
        const QVariant goodsOx = ox(cGoodsOx), producersOx = ox(cProducersOx), countriesOx = ox(cCountriesOx);

        for (const TListColumns& l : lists) {
            const int nds = LoaderNdsValue(cNds);
            double price = 0;
            if (l.Price.Set)
                price = priceOf(l.Price);
            else if (cWithoutNds.Set)
                price = cWithoutNds.Field ? kmRoundTo(priceOf(cWithoutNds) * (1 + nds / 100.0), -2)
                                          : kmRoundTo(priceOf(cWithoutNds), -2);
            if (price == 0)
                continue;
            double priceFirst = 0;
            if (cPriceFirst.Set)
                priceFirst = cPriceFirst.number();
            else if (cPriceFirstNds.Set)
                priceFirst = cPriceFirstNds.Field ? kmRoundTo(cPriceFirstNds.number() / (1 + nds / 100.0), -2)
                                                  : kmRoundTo(cPriceFirstNds.number(), -2);
            const qint64 placeCap = cPlaceCap.integer();
            const QDate shelfLife = cShelfLife.isNull() ? QDate() : StrToDateProtected(cShelfLife.text(), QDate());
            const qint64 dnmr = l.DNMR.integer();
            Row({
                l.Id,
                TextOrNull(fit(cCode, Field_Code, 30, false, cCode.text())),
                shared[5],
                shared[3],
                shared[0],
                shared[4],
                shared[2],
                shared[1],
                price,
                priceFirst,
                nds,
                shelfLife.isValid() ? QVariant(shelfLife) : VarNull(),
                cExRate.isNull() ? 1.0 : cExRate.number(),
                l.PriceRTL.isNull() ? 0.0 : l.PriceRTL.number(),
                cMinAmount.isNull() ? VarNull() : QVariant(cMinAmount.integer()),
                l.Quantity.isNull() || l.Quantity.text().isEmpty() ? VarNull()
                                                                   : QVariant(kmRoundTo(l.Quantity.number(), -6)),
                l.NMR.isNull() ? VarNull() : QVariant(l.NMR.integer()),
                l.DNMR.isNull() || dnmr == 0 || dnmr == 1 ? VarNull() : QVariant(dnmr),
                TextOrNull(fit(cUnits, Field_Units, 50, false, cUnits.text())),
                placeCap > 1 ? QVariant(placeCap) : VarNull(),
                cLiveneed.Set && StrToBoolProtected(cLiveneed.text()) ? 1 : 0,
                cMarking.Set && StrToBoolProtected(cMarking.text()) ? 1 : 0,
                fit(cGtin, Field_GTIN, 100, false, cGtin.text()),
                fit(cComments, Field_COMMENTS, 1000, true, cComments.text()),
                cRegistry.Set ? kmRoundTo(cRegistry.number(), -4) : 0.0,
                TextOrNull(fit(cBarcode, Field_Barcode, 100, false, cBarcode.text())),
                TextOrNull(fit(cSeria, Field_Seria, 100, false, cSeria.text())),
                TextOrNull(fit(cMnn, Field_MNN, 1000, true, cMnn.text())),
                goodsOx,
                producersOx,
                countriesOx,
                formPos,
            });
        }
    }
    if (Notes)
        *Notes = notes.texts();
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
    ReadDataSet(&copy, SourceDataSet);
    copy.SetLogChanges(false);

    if (PricesCount() == 0)
        throw Exception(QStringLiteral("Количество загружаемых прайс-листов = 0. Должно быть не меньше 1."));
    TFbDatabase* db = DM->FibDB();
    const int savedCurrent = m_current;
    QVariant firstSupplier;
    for (int i = 0; i < PricesCount(); ++i) {
        const qint64 id = m_lists[size_t(i)].Id;
        if (id == 0)
            throw Exception(QStringLiteral("Не указан внутренний код ID  прайс-листа № %1").arg(i));
        if (VarIsClear(FIBQueryValue(QStringLiteral("select id from prices_headers where id = :id"), {id}, db)))
            throw Exception(QStringLiteral("Не найден прайс-лист с таким ID: %1 (№ %2)").arg(id).arg(i));
        const QVariant supplier =
            FIBQueryValue(QStringLiteral("select id_orgs from prices_headers where id = :id"), {id}, db);
        if (i == 0)
            firstSupplier = supplier;
        else if (supplier.toLongLong() != firstSupplier.toLongLong() || VarIsClear(supplier) != VarIsClear(firstSupplier))
            throw Exception(QStringLiteral("Все прайс-листы в списке должны иметь одного поставщика \r(ID: %1,№ %2,ID_ORG = %3/%4)")
                                .arg(id)
                                .arg(i)
                                .arg(supplier.toString(), firstSupplier.toString()));
    }
    m_current = savedCurrent;

    say(QStringLiteral("Инициализация кодов"));
    CurrentKeysInit();
    say(QStringLiteral("Импорт  прайс-листов (%1 штук)").arg(PricesCount()));

    // The unique-code check runs before anything is written.
    if (!Field_Code.isEmpty())
        say(QStringLiteral("Проверка кодов прайс-листа"));
    CheckUniqueCodes(&copy);

    // Every header of the set is locked, in id order, so that two loads of overlapping sets
    // cannot lock each other's headers crosswise.
    TFbTransaction tr(db);
    tr.setParams(true, false, false);
    tr.start();
    try {
        std::vector<qint64> ids;
        for (const TList& l : m_lists)
            ids.push_back(l.Id);
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        for (qint64 id : ids) {
            try {
                FIBQueryValue(QStringLiteral("select id from prices_headers where id = :id with lock"), {id}, &tr);
            } catch (const Exception& e) {
                throw Exception(QStringLiteral("Не могу заблокировать прайс %1. Вероятно, он заблокирован другими для "
                                               "импорта\r%2")
                                    .arg(id)
                                    .arg(e.message()));
            }
        }

        TFbQuery ins(&tr);
        ins.setSQL(QString::fromLatin1(kInsertTempPrices));
        ins.prepare();
        if (wait)
            wait->setMax(copy.RecordCount());

        QStringList notes;
        ReadTempPriceRows(&copy, [&ins](const QVariantList& Values) {
            for (int k = 0; k < Values.size(); ++k)
                ins.setParam(k, Values[k]);
            ins.execute();
        }, wait.get(), &notes);

        say(QStringLiteral("Обработка прайс-листов в базе"));
        for (qint64 id : ids)
            FibExecSQLTr(QStringLiteral("insert into temp_ids(id) values (:ID)"), {id}, &tr);

        TFbQuery merge(&tr);
        merge.setSQL(QStringLiteral("select * from load_price_from_prices(50) for update"));
        merge.execute();
        while (!merge.eof()) {
            setResults(merge.row());
            if (wait) {
                wait->SetAdvancedText(m_resultString);
                ApplicationProcessMessages();
            }
            merge.next();
        }
        merge.close();

        const QDateTime now = QDateTime::currentDateTime();
        for (qint64 id : ids)
            FibExecSQLTr(QStringLiteral("update or insert into prices_headers_upd(ID,UPDATE_ORG,UPDATE_INTERNAL) "
                                        "values (:ID,:UPDATE_ORG,:UPDATE_INTERNAL) matching(ID)"),
                         {id, DT_UPDATE.isValid() ? DT_UPDATE : now, now}, &tr);
        say(QStringLiteral("Чистка данных"));
        tr.commit();
        m_resultNotes = notes;
    } catch (...) {
        // A failed load leaves nothing behind: neither the buffer nor a half-done merge.
        if (tr.inTransaction())
            tr.rollback();
        throw;
    }
    // A read of the loaded headers' rows lets the server drop the versions of the deleted and
    // changed rows at once; a load that changed none has nothing to drop.
    if (m_resultCntDel == 0 && m_resultCntPrices == 0)
        return;
    TFbTransaction sweep(db);
    sweep.setParams(false, false, false);
    sweep.start();
    for (const TList& l : m_lists)
        FIBQueryValue(QStringLiteral("select count(*) from prices_rows where id_prices_headers = :id"), {l.Id}, &sweep);
    sweep.commit();
}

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
    m_keys->SetIndexFieldNames(m_keyFields.isEmpty() ? QStringLiteral("ID") : m_keyFields.join(u';'));
    return m_keys->RecordCount();
}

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

qint64 TPriceLoader::FindPrice(const QStringList& FieldNames, const QVariantList& FieldValues)
{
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
