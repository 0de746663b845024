#include "invoices_out/OutInvoiceCellEdit.h"

#include "invoices_in/InInvoiceCellEdit.h"
#include "invoices_out/OutInvoiceRows.h"

#include "core/kmMath.h"
#include "datamodule/TaxSummaryUnit.h"
#include "platform/dataset/ClientDataSet.h"

namespace OutInvoiceCellEdit {

TRule RuleFor(const QString& Field, QChar Key, bool QuantityZero)
{
    const QString f = Field.toUpper();
    const bool command = Key.unicode() == 0 || Key.unicode() == 13;
    const bool alnumOrBack = Key.isLetterOrNumber() || command || Key.unicode() == 8;
    // A negative percent may be typed; the incoming window's percent of the purchase, GTIN and
    // producer or certifier searches are not edited here.
    if ((Key.isDigit() || command || Key == u'-')
        && (f == u"PERCENT_FIRST" || f == u"PERCENT" || f == u"PERCENT_RP" || f == u"ADVPERCENT"))
        return TRule::Percent;
    if (alnumOrBack && f == u"ID_CARDS")
        return TRule::IdCards;
    if (alnumOrBack && f == u"NAME")
        return TRule::Name;
    using In = InInvoiceCellEdit::TRule;
    switch (f == u"PERCENT_IN" ? In::None : InInvoiceCellEdit::RuleFor(Field, Key, QuantityZero)) {
    case In::Value: return TRule::Value;
    case In::PriceFirstWithNds: return TRule::PriceFirstWithNds;
    case In::PriceOutDnmr: return TRule::PriceOutDnmr;
    case In::Barcode: return TRule::Barcode;
    case In::CodeGoods: return TRule::CodeGoods;
    case In::IdGoods: return TRule::IdGoods;
    case In::Quantity: return TRule::Quantity;
    default: return TRule::None;
    }
}

QString FirstText(TRule Rule, QChar Key)
{
    if (Key.unicode() == 0 || Key.unicode() == 13 || Key.unicode() == 8)
        return QString();
    if (Rule == TRule::Percent)
        return Key.isDigit() || Key == u'-' ? QString(Key) : QString();
    return QString(Key);
}

} // namespace OutInvoiceCellEdit

namespace outInvoiceCellEdit {
namespace {

double r2(double v)
{
    return kmRoundTo(v, -2, rpDefault);
}

} // namespace
} // namespace outInvoiceCellEdit

void TOutInvoiceCellEdit::ApplyPercent(const QString& Field, double P, int Mode, bool Up)
{
    TClientDataSet* ds = FRows->TaThis();
    auto money = [ds](const char* f) { return ds->FieldByName(QLatin1String(f))->AsCurrency(); };
    auto integer = [ds](const char* f) { return ds->FieldByName(QLatin1String(f))->AsInteger(); };
    const int divNum = FRows->SharedBool(QStringLiteral("checkdivnround")) ? integer("QUANTITY_DNMR") : 0;
    auto RM = [&](double v) { return GetRoundingMoney(Currency::fromDouble(v), Mode, Up, false, divNum); };
    const QString f = Field.toUpper();
    if (ds->State() != dsEdit && ds->State() != dsInsert)
        ds->Edit();
    if (f == u"PERCENT_FIRST") {
        const Currency v = TaxSummary::GetOutPriceFromFirstPercent(
            P, money("PRICE_SUP"), money("PRICE_FIRST"), money("PRICE_RP"), money("PRICE_REGISTRY"), integer("NDS_OUT"),
            integer("NDS_SUP"), integer("ISLIVENEED"), integer("ISNARCOTIC"), FRows->FIsWHSStorage,
            FRows->FFirstNacenType, FRows->FFirstPercentFormulaGNVLS);
        ds->FieldByName(QStringLiteral("PRICE_OUT"))->SetAsCurrency(RM(outInvoiceCellEdit::r2(v.toDouble())));
    } else if (f == u"PERCENT") {
        ds->FieldByName(QStringLiteral("PRICE_OUT"))
            ->SetAsCurrency(RM(outInvoiceCellEdit::r2(kmRoundTo(money("PRICE").toDouble() * (1 + P / 100), -4, rpDefault))));
    } else if (f == u"PERCENT_RP") {
        const Currency b = money("PRICE_REGISTRY") > Currency() ? money("PRICE_REGISTRY")
            : money("PRICE_RP") > Currency()                    ? money("PRICE_RP")
                                                                : Currency();
        ds->FieldByName(QStringLiteral("PRICE_OUT"))->SetAsCurrency(RM(outInvoiceCellEdit::r2(b.toDouble() * (1 + P / 100))));
    } else if (f == u"ADVPERCENT") {
        // The sale price: the batch's sale price raised or lowered by P percent.
        ds->FieldByName(QStringLiteral("PRICE"))->SetAsCurrency(RM(outInvoiceCellEdit::r2(money("PRICE_OUT").toDouble() * (1 + P / 100))));
    }
}

void TOutInvoiceCellEdit::ApplyValue(const QString& Field, double V)
{
    InInvoiceCellEdit::ApplyValueTo(FRows->TaThis(), Field, V);
}

void TOutInvoiceCellEdit::ApplyQuantity(const QString& Text)
{
    InInvoiceCellEdit::ApplyQuantityTo(FRows->TaThis(), Text);
}
