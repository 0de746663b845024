/*
 * Computes the totals of an outgoing invoice and turns them into label texts. Fields names the row
 * columns, Compute hands them with the datasets to the incoming invoice's pass, and Format builds
 * the texts from the resulting figures, reusing the incoming texts for quantities and marking and
 * working out the mark-up itself. Marking is a separate pass over rows and marks that needs none
 * of the others. Nothing is kept between calls.
 */
#include "invoices_out/OutInvoiceTotals.h"

#include "core/kmMath.h"
#include "datamodule/TaxSummaryUnit.h"
#include "platform/dataset/DataSet.h"

#include <QLocale>
#include <QSet>
#include <algorithm>

namespace outInvoiceTotals {
namespace {

QLocale totalsLocale()
{
    // The locale is fixed, so the separators do not depend on the system's settings.
    return QLocale(QLocale::Russian, QLocale::Russia);
}

// ",0.##": groups, at most two decimals, no trailing zeros.
QString percentText(double Value)
{
    QString p = totalsLocale().toString(Value, 'f', 2);
    const QChar point = totalsLocale().decimalPoint().at(0);
    // Zeros are cut only behind a decimal separator: "12,50" gives "12,5" and "100,00" gives
    // "100", not "1".
    if (p.contains(point)) {
        while (p.endsWith(u'0'))
            p.chop(1);
        if (p.endsWith(point))
            p.chop(1);
    }
    return p;
}

} // namespace
} // namespace outInvoiceTotals

namespace OutInvoiceTotals {

// NDS and PRICE feed the sale side, NDS_SUP and PRICE_IN the purchase side. Swapping them would
// turn the sign of the mark-up, which Format takes as Out minus Sup.
InInvoiceTotals::TFields Fields()
{
    InInvoiceTotals::TFields f;
    f.NdsOut = "NDS";
    f.NdsSup = "NDS_SUP";
    f.PriceOut = "PRICE";
    f.PriceSup = "PRICE_IN";
    f.MarksOfRow = "MARKS_COUNT_IN";
    f.QuantityCheck = nullptr;
    return f;
}

TInInvoiceTotals Compute(TDataSet* Rows, TDataSet* Marks, TSummary& Summary, bool IsMarkingIfHasMarks,
                         const std::function<bool(qint64)>& MarkedGoods)
{
    return InInvoiceTotals::Compute(Rows, Marks, Summary, IsMarkingIfHasMarks, MarkedGoods, Fields());
}

TOutInvoiceTotalsTexts Format(const TInInvoiceTotals& t, double ActiveInvoicePercent, bool FourDecimals,
                              int CurrencyDecimals)
{
    // The incoming texts give the quantities, places, marking counters and the split-off sum.
    const TInInvoiceTotalsTexts in = InInvoiceTotals::Format(t, FourDecimals, CurrencyDecimals, false);
    // With FourDecimals and a currency of 2 decimals, g and d are both 3; without it sums are
    // rounded to 2 places and d is the currency's own count.
    const int g = FourDecimals ? 3 : 2;
    const int d = FourDecimals ? std::max(CurrencyDecimals, 3) : CurrencyDecimals;
    auto money = [&](Currency v) { return InInvoiceTotals::MoneyText(v, d, FourDecimals, CurrencyDecimals); };
    auto rounded = [&](Currency v) { return money(kmRoundTo(v, -g, rpDefault)); };
    TOutInvoiceTotalsTexts x;
    x.Summa = money(t.Out);
    x.SummaIn = rounded(t.Sup);
    x.SummaTov = rounded(t.OutWoNds);
    x.SummaTovIn = rounded(t.SupWoNds);
    x.SummaNDS = rounded(t.OutNds);
    x.SumDivInvoice = in.SumDivInvoice;
    x.DivInvoiceVisible = in.DivInvoiceVisible;
    x.SummaKol = in.SummaKol;
    x.SummaUpa = in.SummaUpa;
    x.CntMarking = in.CntMarking;
    x.CntMarks = in.CntMarks;
    x.CntMarkingRows = in.CntMarkingRows;
    x.SentType = in.SentType;
    const Currency margin = t.Out - t.Sup;
    // Equal sums leave both mark-up texts empty. For Out 120, Sup 100 and a dialog percent of 15,
    // SummaNacenPerc is "15%: " followed by " =20%".
    if (!margin.isZero()) {
        x.SummaNacen = outInvoiceTotals::totalsLocale().toString(kmRoundTo(margin, -g, rpDefault).toDouble(), 'f', 2);
        if (ActiveInvoicePercent != 0)
            x.SummaNacenPerc = outInvoiceTotals::percentText(kmRoundTo(ActiveInvoicePercent, -g, rpDefault)) + QStringLiteral("%: ");
        const Currency sup = t.Out - margin;
        // A zero purchase sum gives no computed percent, as it would be the divisor.
        if (!sup.isZero())
            x.SummaNacenPerc += QStringLiteral(" =")
                + outInvoiceTotals::percentText(kmRoundTo(margin.toDouble() * 100 / sup.toDouble(), -g, rpDefault)) + u'%';
    }
    return x;
}

TMarking Marking(TDataSet* Rows, TDataSet* Marks, bool IsMarkingIfHasMarks, const std::function<bool(qint64)>& MarkedGoods)
{
    TMarking m;
    if (!Rows || !Rows->Active())
        return m;
    // Takes the keys of marked and unmarked rows alike, so a mark is left out only when its
    // IDPRIMARY belongs to no row.
    QSet<int> keys;
    for (int row = 0; row < Rows->RowCount(); ++row) {
        TDataSet::TRowScope scope(Rows, row);
        keys.insert(Rows->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger());
        // The row's own fields are tested first; MarkedGoods is asked only when they do not settle
        // it, and an empty function is skipped.
        const bool marked = Rows->FieldByName(QStringLiteral("ISMARKING"))->AsInteger() != 0
            || (IsMarkingIfHasMarks && Rows->FieldByName(QStringLiteral("MARKS_COUNT_IN"))->AsInteger() >= 1)
            || (MarkedGoods && MarkedGoods(Rows->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt()));
        if (!marked)
            continue;
        ++m.Rows;
        // A denominator of zero or less counts as 1: quantity 5 over 2 adds 2.5 units, 5 over 0
        // adds 5.
        const int dnmr = std::max(Rows->FieldByName(QStringLiteral("QUANTITY_DNMR"))->AsInteger(), 1);
        m.Units += double(Rows->FieldByName(QStringLiteral("QUANTITY"))->AsLargeInt()) / dnmr;
    }
    if (Marks && Marks->Active())
        for (int row = 0; row < Marks->RowCount(); ++row) {
            TDataSet::TRowScope scope(Marks, row);
            if (keys.contains(Marks->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger()))
                ++m.Marks;
        }
    return m;
}

} // namespace OutInvoiceTotals
