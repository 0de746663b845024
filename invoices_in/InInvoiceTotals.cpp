/*
 * Adds up an invoice and turns the sums into label texts. Compute makes one pass over the rows,
 * feeding each into the caller's TSummary and its own counters, then a pass over the marks, and
 * reads the money sums out of the summary at the end. Format takes that plain result and applies
 * rounding and the Russian number format, with MoneyText doing the trimming of zeros.
 * GoodsMarkedByFilters is a separate look-up that fits the question Compute puts through its
 * MarkedGoods callback.
 */
#include "invoices_in/InInvoiceTotals.h"

#include "core/Exception.h"
#include "core/kmMath.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitMarks.h"
#include "datamodule/TaxSummaryUnit.h"
#include "dbkit/kmIniUnitDB.h"
#include "platform/dataset/DataSet.h"

#include <QLocale>

namespace {

// Combines a numerator field with its "_DNMR" denominator field, so quantities are summed as exact
// fractions: three rows of 1/3 make exactly 1.
TRational totalsPair(const TDataSet* DS, const char* Numerator)
{
    const QString n = QLatin1String(Numerator);
    return TRational(DS->FieldByName(n)->AsLargeInt(), qint32(DS->FieldByName(n + QStringLiteral("_DNMR"))->AsInteger()));
}

// A fixed locale keeps the decimal comma whatever the system's settings are; MoneyText and Format
// search for this same separator when they trim zeros.
QLocale totalsLocale()
{
    return QLocale(QLocale::Russian, QLocale::Russia);
}

} // namespace

namespace InInvoiceTotals {

// A row record that is null or closed yields zero sums. An exception during the row pass is not
// passed on: its text goes into Error, and the result then holds what was added before the
// failure, so a caller should look at Error before trusting the sums.
TInInvoiceTotals Compute(TDataSet* Rows, TDataSet* Marks, TSummary& Summary, bool IsMarkingIfHasMarks,
                         const std::function<bool(qint64)>& MarkedGoods, const TFields& Fields)
{
    auto field = [Rows](const char* Name) { return Rows->FieldByName(QLatin1String(Name)); };
    TInInvoiceTotals t;
    // Cleared before the test for open rows, so the caller's summary does not keep the sums of the
    // previous document.
    Summary.Clear();
    if (Rows && Rows->Active()) {
        try {
            for (int row = 0; row < Rows->RowCount(); ++row) {
                TDataSet::TRowScope scope(Rows, row);
                const TRational q = totalsPair(Rows, "QUANTITY");
                // Add takes its input from these Curr members, so all five must be set for the row
                // before it is called; one left out would carry over the value of the previous
                // row.
                Summary.CurrQuantity = q;
                Summary.CurrNDSOut = field(Fields.NdsOut)->AsInteger();
                Summary.CurrNDSSup = field(Fields.NdsSup)->AsInteger();
                Summary.CurrPriceOut = field(Fields.PriceOut)->AsCurrency();
                Summary.CurrPriceSup = field(Fields.PriceSup)->AsCurrency();
                Summary.Add();
                t.Places += Rows->FieldByName(QStringLiteral("QUANTITY_PLACES"))->AsInteger();
                t.Quantity = t.Quantity + q;
                // A document kind without a counted quantity passes nullptr for the name, and the
                // sum then stays zero.
                if (Fields.QuantityCheck)
                    t.QuantityCheck = t.QuantityCheck + totalsPair(Rows, Fields.QuantityCheck);
                // The split-off part is valued at the row's PRICE: a price of 20 with a divided
                // quantity of 3/2 adds 30.
                t.DivInvoice += Currency::fromDouble(Rows->FieldByName(QStringLiteral("PRICE"))->AsCurrency().toDouble()
                                                     * RationalToFloat(totalsPair(Rows, "QUANTITY_DIV_INVOICE")));
                const int marks = Rows->FieldByName(QStringLiteral("MARKS_COUNT"))->AsInteger();
                // The tests run from cheap to costly, and the short circuit keeps the callback for
                // rows that neither the flag nor the marks have settled.
                const bool marked = Rows->FieldByName(QStringLiteral("ISMARKING"))->AsInteger() != 0
                    || (IsMarkingIfHasMarks && field(Fields.MarksOfRow)->AsInteger() >= 1)
                    || (MarkedGoods && MarkedGoods(Rows->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt()));
                if (marked) {
                    t.Marked = t.Marked + q;
                    ++t.MarkedRows;
                }
                // The marks are counted for unmarked rows as well, so this sum can be above zero
                // while MarkedRows is zero.
                t.Marks += marks;
            }
        } catch (const std::exception& e) {
            t.Error = ExceptionMessage(e);
        }
    }
    if (Marks && Marks->Active()) {
        int direct = 0, reverse = 0, none = 0;
        for (int row = 0; row < Marks->RowCount(); ++row) {
            TDataSet::TRowScope scope(Marks, row);
            TField* f = Marks->FieldByName(QStringLiteral("SENT_TYPE"));
            // Null must be tested before the value, since "not given" is a type of its own here
            // and must not be mixed up with 0. Values other than 0 and 1 are left out of all three
            // counters.
            if (f->IsNull())
                ++none;
            else if (f->AsInteger() == 0)
                ++direct;
            else if (f->AsInteger() == 1)
                ++reverse;
        }
        QStringList types;
        if (direct)
            types << QStringLiteral("Прямой");
        if (reverse)
            types << QStringLiteral("Обратный");
        if (none)
            types << QStringLiteral("Не указан");
        // With no type found the default "-" stays in place.
        if (!types.isEmpty())
            t.SentTypes = types.join(u',');
    }
    t.Sup = Summary.GetSummarySup();
    t.SupNds = Summary.GetSummaryNDSSup();
    t.SupWoNds = Summary.GetSummaryWoNDSSup();
    t.Out = Summary.GetSummaryOut();
    t.OutWoNds = Summary.GetSummaryWoNDSOut();
    t.OutNds = Summary.GetSummaryNDSOUT();
    return t;
}

// Asks the EGAIS filter first and the GIS MT group second. The filter is consulted only when its
// setting is not empty; the group counts when it has an id and its NeedIsMarking is off.
bool GoodsMarkedByFilters(TDM* dm, qint64 Goods)
{
    if (!dm || Goods == 0)
        return false;
    try {
        TDBIniFile* ini = dm->Ini();
        const bool egais = ini && !ini->ReadString(QStringLiteral("egais"), QStringLiteral("EgaisFilterNN"), QString()).isEmpty();
        if (egais && dm->Marks().IDGOODSInFilterEGAIS(Goods))
            return true;
        const TGisMT_GROUP_RESULT g = dm->Marks().GetGISMT_GROUP(Goods);
        return g.ID_GROUP != 0 && !g.NeedIsMarking;
    } catch (...) {
        // A failed look-up counts the goods as not marked; the next document asks again.
        return false;
    }
}

// With four decimals on, 12.5 at Decimals 4 and CurrencyDecimals 2 is written as "12,5000" and cut
// to "12,50", while 12.345 is cut only to "12,345". A text without a decimal separator is returned
// as it is, so the zeros of a whole number such as 100 are not eaten.
QString MoneyText(Currency Value, int Decimals, bool FourDecimals, int CurrencyDecimals)
{
    QString text = totalsLocale().toString(Value.toDouble(), 'f', Decimals);
    if (!FourDecimals)
        return text;
    const int point = text.indexOf(totalsLocale().decimalPoint());
    if (point < 0)
        return text;
    int after = int(text.size()) - point - 1;
    while (after > CurrencyDecimals && text.endsWith(u'0')) {
        text.chop(1);
        --after;
    }
    return text;
}

TInInvoiceTotalsTexts Format(const TInInvoiceTotals& t, bool FourDecimals, int CurrencyDecimals, bool CheckQnt)
{
    // g is the number of decimals the sums are rounded to, d the number they are written with.
    // With FourDecimals and a currency of 2 decimals both are 3, so 10.5 is written "10,500" and
    // trimmed to "10,50". The supplier's sum and the split-off sum go to the text without the
    // extra rounding.
    const int g = FourDecimals ? 3 : 2;
    const int d = FourDecimals ? std::max(CurrencyDecimals, 3) : CurrencyDecimals;
    auto money = [&](Currency v) { return MoneyText(v, d, FourDecimals, CurrencyDecimals); };
    auto rounded = [&](Currency v) { return money(kmRoundTo(v, -g, rpDefault)); };
    TInInvoiceTotalsTexts x;
    x.Summa = money(t.Sup);
    x.SummaOut = rounded(t.Out);
    x.SummaTov = rounded(t.SupWoNds);
    x.SummaTovOut = rounded(t.OutWoNds);
    x.SummaNDS = rounded(t.SupNds);
    x.SumDivInvoice = money(t.DivInvoice);
    x.DivInvoiceVisible = !t.DivInvoice.isZero();
    const Currency margin = t.Out - t.Sup;
    // With no margin both margin texts stay empty. The percentage also needs a supplier's sum
    // other than zero, as it is the divisor: bought for 200 and sold for 250 gives a margin of 50
    // and "25%".
    if (!margin.isZero()) {
        x.SummaNacen = totalsLocale().toString(kmRoundTo(margin, -g, rpDefault).toDouble(), 'f', 2);
        if (!t.Sup.isZero()) {
            x.ActiveInvoicePercent = margin.toDouble() / t.Sup.toDouble() * 100;
            QString p = totalsLocale().toString(kmRoundTo(x.ActiveInvoicePercent, -g, rpDefault), 'f', 2);
            // Cuts "25,00" to "25," and then to "25", and "12,50" to "12,5". The separator stops
            // the loop, so the zeros of "100,00" before it survive.
            while (p.endsWith(u'0'))
                p.chop(1);
            if (p.endsWith(totalsLocale().decimalPoint()))
                p.chop(1);
            x.SummaNacenPerc = p + u'%';
        }
    }
    x.SummaKol = RationalToString(t.Quantity);
    // The check mode appends the counted quantity in brackets. The comparison is between exact
    // fractions, so rounding cannot hide or invent a difference.
    if (CheckQnt) {
        x.SummaKol += QStringLiteral(" (") + RationalToString(t.QuantityCheck) + u')';
        x.KolDiffers = t.QuantityCheck != t.Quantity;
    }
    x.CntMarking = QString::number(kmRoundTo(RationalToFloat(t.Marked), -6, rpDefault));
    x.CntMarks = QString::number(t.Marks);
    x.CntMarkingRows = QString::number(t.MarkedRows);
    x.SummaUpa = QString::number(t.Places);
    x.SentType = t.SentTypes;
    return x;
}

} // namespace InInvoiceTotals
