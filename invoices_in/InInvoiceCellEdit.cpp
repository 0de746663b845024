/*
 * Decides which editor a keystroke opens in a grid column and turns the typed value into the row's
 * stored fields. RuleFor only picks the rule; the caller then hands the value to one of the Apply
 * functions. The free functions write into the dataset they are given, while TInInvoiceCellEdit
 * runs them on the current row of FRows and adds the percent columns, which also need the settings
 * kept there. A typed sum or percent is not stored itself: the price behind it is computed and
 * written. The row is left in edit state, so posting is up to the caller.
 */
#include "invoices_in/InInvoiceCellEdit.h"

#include "invoices_in/InInvoiceData.h"
#include "invoices_in/InInvoiceRows.h"
#include "invoices_in/InvoiceRowQuantity.h"

#include "core/kmMath.h"
#include "datamodule/TaxSummaryUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "services/MDLPUtilsMarks.h"

namespace inInvoiceCellEdit {
namespace {

double r2(double v)
{
    return kmRoundTo(v, -2, rpDefault);
}

double r4(double v)
{
    return kmRoundTo(v, -4, rpDefault);
}

} // namespace
} // namespace inInvoiceCellEdit

namespace InInvoiceCellEdit {

// The tests run from top to bottom and the first match wins. The column name is compared in upper
// case, so "BarCode" and "BARCODE" get the same rule. A zero quantity with SUMMARY matches nothing
// and ends in None.
TRule RuleFor(const QString& Field, QChar Key, bool QuantityZero)
{
    const QString f = Field.toUpper();
    // The menu command (0) and Enter (13) count both as a digit and as a letter below, so they
    // open the editor in each column that has a rule.
    const bool command = Key.unicode() == 0 || Key.unicode() == 13;
    const bool digit = Key.isDigit() || command;
    const bool alnum = Key.isLetterOrNumber() || command;
    if (digit && (f == u"PERCENT_IN" || f == u"PERCENT_FIRST" || f == u"PERCENT" || f == u"PERCENT_RP"))
        return TRule::Percent;
    // The two sum columns need a non-zero quantity because ApplyValueTo divides the typed sum by
    // it.
    if (digit && (f == u"PRICE_WITHOUT_NDS" || f == u"PRICE_OUT_WITHOUT_NDS"
                  || (!QuantityZero && (f == u"SUMMARY" || f == u"SUMMARY_WITHOUT_NDS"))))
        return TRule::Value;
    if (digit && f == u"PRICE_FIRST_WITH_NDS")
        return TRule::PriceFirstWithNds;
    if (digit && f == u"PRICE_OUT_DNMR")
        return TRule::PriceOutDnmr;
    if ((alnum || Key == u' ') && f == u"BARCODE")
        return TRule::Barcode;
    if ((alnum || Key == u' ') && f == u"GTIN")
        return TRule::Gtin;
    // Backspace (8) opens this editor too, while a space does not, unlike in BARCODE and GTIN.
    if ((alnum || Key.unicode() == 8) && f == u"CODE_GOODS")
        return TRule::CodeGoods;
    if (alnum && f == u"ID_GOODS")
        return TRule::IdGoods;
    if (alnum && f == u"QUANTITY_STRING")
        return TRule::Quantity;
    if (alnum && (f == u"NAME_PRODUCERS" || f == u"NAME_COUNTRIES" || f == u"NAME_CERTIFIERS" || f == u"NAME_CERTIFIERS_ANALIZE"))
        return TRule::Search;
    return TRule::None;
}

qint64 GoodsIdFromText(const QString& Text)
{
    bool ok = false;
    // A number beyond 64 bits fails the conversion just as letters do, and also gives 0.
    const qint64 id = Text.trimmed().toLongLong(&ok);
    return ok ? id : 0;
}

QString GtinFromText(const QString& Text)
{
    if (Text.size() < 27)
        return Text;
    // The decoder fills all four parts of the mark; only the GTIN is used here.
    QString gtin, serial, batch, expiry;
    TMDLPUtils::DecodeMarkMed(Text, gtin, serial, batch, expiry);
    return gtin.isEmpty() ? Text : gtin;
}

void ApplyValueTo(TDataSet* ds, const QString& Field, double V)
{
    const QString f = Field.toUpper();
    const bool ndsOut = TaxSummaryValues().IsNDSOut;
    auto integer = [ds](const char* n) { return ds->FieldByName(QLatin1String(n))->AsInteger(); };
    auto setMoney = [ds](const char* n, double v) { ds->FieldByName(QLatin1String(n))->SetAsCurrency(Currency::fromDouble(v)); };
    if (ds->State() != dsEdit && ds->State() != dsInsert)
        ds->Edit();
    // A sum is first brought to a price per unit, so the branches below treat it as a price. The
    // quantity is the fraction QUANTITY / QUANTITY_DNMR, with a denominator of 0 read as 1: for 3
    // / 2 and a sum of 150, q is 1.5 and the price 100.
    if (f == u"SUMMARY" || f == u"SUMMARY_WITHOUT_NDS") {
        const int dnmr = integer("QUANTITY_DNMR");
        const double q = double(ds->FieldByName(QStringLiteral("QUANTITY"))->AsLargeInt()) / (dnmr == 0 ? 1 : dnmr);
        V = inInvoiceCellEdit::r4(V / q);
    }
    if (f == u"SUMMARY") {
        setMoney("PRICE", inInvoiceCellEdit::r4(V));
    } else if (f == u"PRICE_OUT_WITHOUT_NDS") {
        // With IsNDSOut off the typed price gets VAT added before it is stored: at a factor of
        // 1.2, 100 becomes 120. With it on, the price is stored as typed.
        if (!ndsOut)
            V *= TaxSummary::VatFactor(integer("NDS_OUT"));
        setMoney("PRICE_OUT", inInvoiceCellEdit::r4(V));
    } else if (f == u"PRICE_WITHOUT_NDS" || f == u"SUMMARY_WITHOUT_NDS") {
        if (!ndsOut)
            V *= TaxSummary::VatFactor(integer("NDS"));
        setMoney("PRICE", inInvoiceCellEdit::r4(V));
    } else if (f == u"PRICE_FIRST_WITH_NDS") {
        // The opposite direction: the typed price includes VAT and the stored one does not. It is
        // rounded to 2 decimals, the other prices here to 4.
        setMoney("PRICE_FIRST", inInvoiceCellEdit::r2(V / TaxSummary::VatFactor(integer("NDS"))));
    } else if (f == u"PRICE_OUT_DNMR") {
        // The typed price is for one part of a pack and the stored one for the whole: 12.5 with a
        // denominator of 10 gives 125.
        const int dnmr = integer("QUANTITY_DNMR");
        setMoney("PRICE_OUT", inInvoiceCellEdit::r4(V * (dnmr == 0 ? 1 : dnmr)));
    }
}


void ApplyQuantityTo(TDataSet* ds, const QString& Text)
{
    // Checked and parsed before Edit, so an exception from either leaves the dataset's state as it
    // was.
    InvoiceRowQuantity::CheckText(Text);
    const TRational r = ParseStringToRational(Text);
    if (ds->State() != dsEdit && ds->State() != dsInsert)
        ds->Edit();
    ds->FieldByName(QStringLiteral("QUANTITY"))->SetValue(r.Numerator);
    ds->FieldByName(QStringLiteral("QUANTITY_DNMR"))->SetValue(r.DenominatorAsVariant());
}

} // namespace InInvoiceCellEdit

void TInInvoiceCellEdit::EditRow()
{
    TClientDataSet* ds = FRows->TaThis();
    if (ds->State() != dsEdit && ds->State() != dsInsert)
        ds->Edit();
}

void TInInvoiceCellEdit::ApplyPercent(const QString& Field, double P, int Mode, bool Up)
{
    TClientDataSet* ds = FRows->TaThis();
    auto money = [ds](const char* f) { return ds->FieldByName(QLatin1String(f))->AsCurrency(); };
    auto integer = [ds](const char* f) { return ds->FieldByName(QLatin1String(f))->AsInteger(); };
    // The row's denominator takes part in the rounding only when the shared setting is on;
    // otherwise 0 is passed.
    const int divNum = FRows->SharedBool(QStringLiteral("checkdivnround")) ? integer("QUANTITY_DNMR") : 0;
    auto RM = [&](double v) { return GetRoundingMoney(Currency::fromDouble(v), Mode, Up, false, divNum); };
    const QString f = Field.toUpper();
    EditRow();
    if (f == u"PERCENT_IN") {
        // At -100 the divisor 1 + P / 100 below would be 0, so the price is set to zero directly.
        if (P == -100) {
            ds->FieldByName(QStringLiteral("PRICE_FIRST"))->SetAsCurrency(Currency());
            return;
        }
        // The mark-up is taken off the purchase price without VAT: 110 at 10 percent gives 100.
        const double w = TaxSummary::GetSummary(TSummaryType::stSummaryNoNDS, money("PRICE"), integer("NDS")).toDouble();
        ds->FieldByName(QStringLiteral("PRICE_FIRST"))->SetAsCurrency(RM(inInvoiceCellEdit::r2(w / (1 + P / 100))));
        // Under formula 4 a registry price that is set is raised to the new producer's price when
        // that exceeds it.
        if (money("PRICE_REGISTRY") > Currency() && money("PRICE_FIRST") > money("PRICE_REGISTRY")
            && TaxSummaryValues().FirstPercentFormula == 4)
            ds->FieldByName(QStringLiteral("PRICE_REGISTRY"))->SetAsCurrency(money("PRICE_FIRST"));
    } else if (f == u"PERCENT_FIRST") {
        // The supplier's price is the base when there is one, otherwise the row's purchase price.
        const Currency sup = money("PRICE_SUP").isZero() ? money("PRICE") : money("PRICE_SUP");
        const Currency v = TaxSummary::GetOutPriceFromFirstPercent(
            P, sup, money("PRICE_FIRST"), money("PRICE_RP"), money("PRICE_REGISTRY"), integer("NDS_OUT"), integer("NDS_SUP"),
            integer("ISLIVENEED"), integer("ISNARCOTIC"), FRows->FIsWHSStorage, FRows->fFirstNacenType,
            FRows->fFirstPercentFormulaGNVLS);
        ds->FieldByName(QStringLiteral("PRICE_OUT"))->SetAsCurrency(RM(inInvoiceCellEdit::r2(v.toDouble())));
    } else if (f == u"PERCENT") {
        ds->FieldByName(QStringLiteral("PRICE_OUT"))->SetAsCurrency(RM(inInvoiceCellEdit::r2(inInvoiceCellEdit::r4(money("PRICE").toDouble() * (1 + P / 100)))));
    } else if (f == u"PERCENT_RP") {
        // The supplier's registry price goes first, then PRICE_RP; with neither above zero the
        // base is 0.
        const Currency b = money("PRICE_REGISTRY") > Currency() ? money("PRICE_REGISTRY")
            : money("PRICE_RP") > Currency()                    ? money("PRICE_RP")
                                                                : Currency();
        ds->FieldByName(QStringLiteral("PRICE_OUT"))->SetAsCurrency(RM(inInvoiceCellEdit::r2(b.toDouble() * (1 + P / 100))));
    }
}

void TInInvoiceCellEdit::ApplyValue(const QString& Field, double V)
{
    InInvoiceCellEdit::ApplyValueTo(FRows->TaThis(), Field, V);
}

void TInInvoiceCellEdit::ApplyQuantity(const QString& Text)
{
    InInvoiceCellEdit::ApplyQuantityTo(FRows->TaThis(), Text);
}
