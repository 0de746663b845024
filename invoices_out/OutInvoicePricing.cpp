/*
 * Sets the sale price, PRICE, of outgoing invoice rows from a markup or discount, group price
 * lists, fixed discounts, contract lines or a script, and prices a single row taken from a batch.
 * The mass methods other than the script pass a body to ForRows, and the helpers they call read
 * the data set's current row, so they work only while it stands on the row being priced. The
 * rounding, percent and group chosen in StdPricing stay as shared state: group and fixed discount
 * pricing reuse the rounding, batch pricing the percent and group. Opening a document puts this
 * state back to the settings.
 */
#include "invoices_out/OutInvoicePricing.h"

#include "invoices_out/OutInvoiceRows.h"

#include "core/ScopedValue.h"
#include "core/kmMath.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitDiscounts.h"
#include "datamodule/DBMainUnitGoods.h"
#include "datamodule/DBMainUnitHelpers.h"
#include "datamodule/DBMainUnitMarks.h"
#include "datamodule/DBMainUnitPrices.h"
#include "datamodule/TaxSummaryUnit.h"
#include "dbkit/FbQuery.h"
#include "dbkit/kmIniUnitDB.h"
#include "platform/dataset/ClientDataSet.h"
#include "shell/MyDBIniUnit.h"

#include <cstdlib>

using namespace InInvoicePricing;

namespace outInvoicePricing {
namespace {

Currency money(const TDataSet* DS, const char* Name)
{
    return DS->FieldByName(QLatin1String(Name))->AsCurrency();
}

} // namespace
} // namespace outInvoicePricing

// The rows object is both the data source and the QObject parent, so it outlives this one. On
// opening a document the reset comes before checksChanged, so that listeners read the cleared
// flags.
TOutInvoicePricing::TOutInvoicePricing(TOutInvoiceRows* Rows) : QObject(Rows), FRows(Rows)
{
    connect(Rows, &TOutInvoiceRows::documentOpened, this, [this] {
        ResetFromSettings();
        emit checksChanged();
    });
}

bool TOutInvoicePricing::CheckDivnRound() const
{
    return FRows->SharedBool(QStringLiteral("checkdivnround"));
}

// Percent() gives a reference, so it can be assigned. With percent 0 and group 0, SetBatchPrice
// adds no markup until StdPricing is run. No signal is sent from here; that is left to the caller.
void TOutInvoicePricing::ResetFromSettings()
{
    const TRoundingDefaults d = ReadRoundingDefaults(FRows->Dm());
    ActiveRounding = d.Rounding;
    ActiveRoundingUp = d.Up;
    ActiveRoundingIsLiveneed = d.RoundingIsLiveneed;
    ActiveRoundingUpIsLiveneed = d.UpIsLiveneed;
    ActiveNacGroup = 0;
    Percent() = 0;
    activepartialdiscount = false;
    NacAltGrChecked = false;
    NacFromFDSCChecked = false;
}

// PricingRowOf fills the whole record first and Price and PriceOut are then replaced, so this
// order must stay. Any CenaIndex other than 0 leaves Price at zero.
TPricingRow TOutInvoicePricing::CurrentRow(int CenaIndex) const
{
    const TClientDataSet* ds = FRows->TaThis();
    TPricingRow r = PricingRowOf(ds);
    // The shared formulas price from Price (the base) or the purchase price, and test PriceOut as the
    // price being set; here the base is the batch's own sale price, the purchase price PRICE_SUP
    // alone and the price being set PRICE.
    r.Price = CenaIndex == 0 ? outInvoicePricing::money(ds, "PRICE_OUT") : Currency();
    r.PriceOut = outInvoicePricing::money(ds, "PRICE");
    return r;
}

TPricingOrg TOutInvoicePricing::Org() const
{
    return {FRows->FIsWHSStorage, FRows->FFirstNacenType, FRows->FFirstPercentFormulaGNVLS};
}


// Runs Body over the selected rows, or with no selection passed when OnlySelected is false. The
// two signals go out once after the walk, not per row, and also when Body changed nothing.
template <class F>
void TOutInvoicePricing::ForRows(bool OnlySelected, F Body)
{
    FRows->RefreshOrgParams();
    ForEachRow(FRows->TaThis(), FRows->AutoShowSumma, OnlySelected ? &FRows->Selection : nullptr, Body);
    emit FRows->documentChanged();
    emit FRows->summaryNeeded();
}

// Gives the discount limit of the current row as a negative percent, or NoMaxDiscount when none is
// found. The query joins the goods' own limit with those of its groups as absolute values in
// ascending order, so the first record is the strictest: 15 on the goods and 10 on a group give
// -10.
int TOutInvoicePricing::MaxDiscount()
{
    TClientDataSet* ds = FRows->TaThis();
    int D = NoMaxDiscount;
    TFbQuery& q = FRows->Query(QStringLiteral(
        "select abs(maxdiscount) as maxdiscount from goods  where id = :id and maxdiscount is not null union select "
        "abs(gg.maxdiscount)  from goods_groups gg  join goods_groups_ref ggr on ggr.id_goods_groups = gg.id  where "
        "ggr.id_goods = :id and gg.maxdiscount is not null order by 1"));
    q.setParam(QStringLiteral("ID"), ds->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt());
    q.execute();
    // The conversion to int drops the fraction, so a limit of 7.5 becomes -7.
    if (!q.eof())
        D = -int(q.value(0).toDouble());
    q.close();
    const Currency first = outInvoicePricing::money(ds, "PRICE_FIRST");
    // For an ISLIVENEED row with a first price, a second limit can only tighten the result: -10
    // from the query and 7 here give -7, while 12 leaves -10. The sign of M does not matter.
    // Widening D to 64 bits keeps abs defined even for the smallest int.
    if (ds->FieldByName(QStringLiteral("ISLIVENEED"))->AsInteger() != 0 && !first.isZero()) {
        const int M = TaxSummary::GetMaxDiscountGNVLS(first, FRows->H().IdStorage, FRows->FID_Parent_ORG);
        if (M != NoMaxDiscount && std::abs(qint64(D)) > std::abs(M))
            D = -std::abs(M);
    }
    return D;
}

// The choices are stored before the walk because they also serve rows priced later by
// SetBatchPrice. The percent is kept only for CenaIndex 0; with another base it becomes 0, and
// later batch prices get no markup.
void TOutInvoicePricing::StdPricing(const TStdPricingParams& Params, bool OnlyPartial)
{
    ActiveRounding = Params.Rovn;
    ActiveRoundingUp = Params.RovnUp;
    ActiveRoundingIsLiveneed = Params.RovnIsLiveneed;
    ActiveRoundingUpIsLiveneed = Params.RovnUpIsLiveneed;
    ActiveNacGroup = Params.NacGroup;
    activepartialdiscount = OnlyPartial;
    Percent() = Params.CenaIndex == 0 ? Params.Nacen : 0;
    TDM* dm = FRows->Dm();
    const bool divn = CheckDivnRound();
    // A transfer takes the alternative groups of the receiving organisation.
    const qint64 groupsOrg = FRows->IsTransfer() ? FRows->H().IdOrgs : FRows->H().IdStorage;
    ForRows(true, [&](TClientDataSet* ds) {
        const qint64 goods = ds->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt();
        if (OnlyPartial && ds->FieldByName(QStringLiteral("ISPARTIAL_DISCOUNT"))->AsInteger() == 0)
            return;
        const int D = MaxDiscount();
        const bool hasGroup = GoodsHasGroup(dm, goods);
        const bool inGroup = Params.NacGroup == 0 || dm->Goods().IsGoodsInGroup(goods, Params.NacGroup);
        const TPricingRow row = CurrentRow(Params.CenaIndex);
        if (SkipRow(row, Params, hasGroup, inGroup))
            return;
        // The parameters are copied for each row, so a limit applied to one row does not carry
        // over to the next. With a limit of -10, a Nacen of -20 becomes -10, while -5 and +15 stay
        // as they are.
        TStdPricingParams p = Params;
        // A discount never goes beyond the maximum discount.
        if (p.CenaIndex == 0 && D != NoMaxDiscount && p.Nacen < D)
            p.Nacen = D;
        // The group price is looked up only for AltGr 2 and 3, where 3 asks for the second
        // variant. Otherwise StandardPrice receives zero here.
        Currency group;
        if (hasGroup && (p.AltGr == 2 || p.AltGr == 3))
            group = dm->Prices().GetOutPricesFromGroupList(goods, row.PriceOut, row.PriceSup, groupsOrg,
                                                           p.AltGr == 3 ? 1 : 0);
        const Currency P = StandardPrice(row, p, Org(), divn, hasGroup, group);
        // SetRecordSummary stands after the new price and before Post, so that it sees that price
        // and what it writes is saved in the same edit.
        ds->Edit();
        ds->FieldByName(QStringLiteral("PRICE"))->SetAsCurrency(P);
        FRows->SetRecordSummary();
        ds->Post();
    });
}

// Uses the rounding left by the last StdPricing, or by the settings if there was none since the
// document was opened; the other parameters keep their defaults. Variant2 selects the same list
// variant as AltGr 3 in StdPricing.
void TOutInvoicePricing::AltGroupPricing(bool Variant2)
{
    NacAltGrChecked = true;
    emit checksChanged();
    TDM* dm = FRows->Dm();
    TStdPricingParams params;
    params.Rovn = ActiveRounding;
    params.RovnUp = ActiveRoundingUp;
    params.RovnIsLiveneed = ActiveRoundingIsLiveneed;
    params.RovnUpIsLiveneed = ActiveRoundingUpIsLiveneed;
    const bool divn = CheckDivnRound();
    const qint64 groupsOrg = FRows->IsTransfer() ? FRows->H().IdOrgs : FRows->H().IdStorage;
    ForRows(true, [&](TClientDataSet* ds) {
        // Index 1 leaves the base price at zero; the list lookup below works from the row's
        // present PRICE and its purchase price.
        const TPricingRow row = CurrentRow(1);
        const qint64 goods = ds->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt();
        const Currency P = dm->Prices().GetOutPricesFromGroupList(goods, row.PriceOut, row.PriceSup, groupsOrg,
                                                                  Variant2 ? 1 : 0);
        ds->Edit();
        ds->FieldByName(QStringLiteral("PRICE"))->SetAsCurrency(AltGroupPrice(P, row, params, divn));
        FRows->SetRecordSummary();
        ds->Post();
    });
}

// Returns the number of rows written, 0 when no row needed a change, and -1 when the basis has no
// active fixed discounts, in which case no row is touched. It ignores the selection, unlike the
// other walks here.
int TOutInvoicePricing::FixedDiscountPricing()
{
    TDM* dm = FRows->Dm();
    const qint64 reason = FRows->H().IdDocReasons;
    if (!dm->Discounts().FixedDiscountsDocReasonActive(reason)) {
        emit notice(QStringLiteral("В настройках фиксированных надбавок/скидок данное основание расходных документов не "
                                   "зафиксировано"),
                    QStringLiteral(" "), 1, 0);
        return -1;
    }
    const bool marksCount = dm->Ini() && dm->Ini()->ReadBool(QStringLiteral("mdlp"), QStringLiteral("IsMarkingIfHasMarks"), false);
    const bool divn = CheckDivnRound();
    int count = 0;
    ForRows(false, [&](TClientDataSet* ds) {
        auto id = [ds](const char* f) { return ds->FieldByName(QLatin1String(f))->AsLargeInt(); };
        // The row's own ISMARKING flag decides first. Only if it is off and the setting allows it
        // are marks considered, and HasMarks is called only when MARKS_COUNT is not positive.
        bool isMarking = id("ISMARKING") != 0;
        if (!isMarking && marksCount)
            isMarking = id("MARKS_COUNT") > 0 || dm->Marks().HasMarks(id("ID_IN_INVOICES_ROWS")) > 0;
        const FixedDiscRec rec = dm->Discounts().GetFixedDiscounts(
            id("ID_GOODS"), FRows->H().IdStorage, ds->FieldByName(QStringLiteral("SHELF_LIFE"))->Value().toDate(),
            ds->FieldByName(QStringLiteral("DATE_DOC_IN"))->Value().toDate(), id("ID_DOC_REASONS_IN"),
            ds->FieldByName(QStringLiteral("BarCode"))->AsString(), false, reason, isMarking);
        if (!rec.IsDiscount)
            return;
        // A row that already carries this discount keeps its price: a second run would discount
        // the discounted price again.
        const double carried = ds->FieldByName(QStringLiteral("FixedDiscount"))->AsFloat();
        const double carriedSum = ds->FieldByName(QStringLiteral("FixedDiscount_Summary"))->AsFloat();
        // Both values must match for the row to be skipped. Two zeros count as not discounted yet,
        // so a rule found with zero values still takes the row through the caps and rounding
        // below.
        if ((carried != 0 || carriedSum != 0) && carried == rec.DiscountValue && carriedSum == rec.DiscountSummaryValue)
            return;
        Currency P = outInvoicePricing::money(ds, "PRICE");
        // The percent takes precedence and the sum is used only when the percent is 0. A price of
        // 200.00 becomes 185.00 with a percent of -7.5, and 192.50 with a sum of -7.5.
        if (rec.DiscountValue != 0)
            P = kmRoundTo(Currency::fromDouble(P.toDouble() * (1 + rec.DiscountValue / 100)), -2, rpDefault);
        else if (rec.DiscountSummaryValue != 0)
            P = kmRoundTo(P + Currency::fromDouble(rec.DiscountSummaryValue), -2, rpDefault);
        const bool vital = id("ISLIVENEED") != 0;
        const Currency maxPrice = outInvoicePricing::money(ds, "MAXPRICE_OUT"), maxReg = outInvoicePricing::money(ds, "MAXPRICE_OUT_REG");
        // A cap of zero or less means no cap. With P 120, MAXPRICE_OUT 110 and MAXPRICE_OUT_REG
        // 105, an ISLIVENEED row ends at 105 and any other row at 110.
        if (maxPrice > Currency() && P > maxPrice)
            P = maxPrice;
        if (vital && maxReg > Currency() && P > maxReg)
            P = maxReg;
        P = GetRoundingMoney(P, vital ? ActiveRoundingIsLiveneed : ActiveRounding,
                             vital ? ActiveRoundingUpIsLiveneed : ActiveRoundingUp, false, 0);
        // This step comes last, so it starts from the price already rounded by the settings.
        if (divn)
            P = RoundSumToQuantity(ds->FieldByName(QStringLiteral("QUANTITY_DNMR"))->AsInteger(), P);
        ds->Edit();
        ds->FieldByName(QStringLiteral("PRICE"))->SetAsCurrency(P);
        // The discount is stored together with the price it produced; the test for a carried
        // discount reads these two fields on the next run.
        ds->FieldByName(QStringLiteral("FixedDiscount"))->SetValue(rec.DiscountValue);
        ds->FieldByName(QStringLiteral("FixedDiscount_Summary"))->SetValue(rec.DiscountSummaryValue);
        FRows->SetRecordSummary();
        ds->Post();
        ++count;
    });
    NacFromFDSCChecked = true;
    emit checksChanged();
    emit notice(QStringLiteral("Проверка фиксированных надбавок-скидок завершена, найдено и изменено цен: ")
                    + QString::number(count),
                QStringLiteral(" "), 3, 0);
    return count;
}

// False means only that both the organisation and the contract are missing. True does not promise
// that a price changed, since rows without a matching line are left alone.
bool TOutInvoicePricing::ContractLinePricing()
{
    if (FRows->H().IdOrgs == 0 && FRows->H().IdContracts == 0) {
        emit notice(QStringLiteral("Необходимо указать контрагента или договор"), QString(), 1, 0);
        return false;
    }
    IOutContractLinePrices* lines = Registered<IOutContractLinePrices>();
    ForRows(true, [&](TClientDataSet* ds) {
        // With no price provider registered the walk still runs and ForRows still sends its
        // signals, but every row is left as it was.
        if (!lines)
            return;
        const QString barcode = ds->FieldByName(QStringLiteral("BarCode"))->AsString();
        const qint64 producer = ds->FieldByName(QStringLiteral("ID_PRODUCERS"))->AsLargeInt();
        const qint64 goods = ds->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt();
        // A contract in the header takes precedence; the organisation is used only when there is
        // none. An id of 0 in the answer means no line, and then both PRICE and ID_SPEC keep their
        // values.
        const auto [id, price] = FRows->H().IdContracts != 0
            ? lines->OutPriceByContract(FRows->Dm(), FRows->H().IdContracts, goods, producer, barcode)
            : lines->OutPriceByOrg(FRows->Dm(), FRows->H().IdOrgs, goods, producer, barcode);
        if (id == 0)
            return;
        ds->Edit();
        ds->FieldByName(QStringLiteral("ID_SPEC"))->SetValue(id);
        ds->FieldByName(QStringLiteral("PRICE"))->SetAsCurrency(price);
        FRows->SetRecordSummary();
        ds->Post();
    });
    return true;
}

// The notice depends on the error text and the result on the script's own return value, so the two
// are separate. The summary is asked for after a failed run too.
bool TOutInvoicePricing::ScriptPricing(const QString& FileName, const QString& Caption)
{
    QString error;
    const bool ok = RunPricingScript(FRows->TaThis(), FileName, Caption, true, FRows->H().IdStorage,
                                     FRows->AutoShowSumma, error);
    if (!error.isEmpty())
        emit notice(error, QStringLiteral("Ошибка при выполнении скрипта"), 2, 0);
    emit FRows->summaryNeeded();
    return ok;
}

// A setting of 0 gives rate 0 for all goods, a positive one replaces any nonzero goods rate, and a
// negative or absent one keeps the batch rate. With setting 20, goods at 10 get 20 and goods at 0
// stay at 0; with -1, a batch at 10 keeps 10. CheckFixNDSOut has the last word on the result.
int TOutInvoicePricing::NDSValueOut(int NdsBatch, int NdsGoods)
{
    TDM* dm = FRows->Dm();
    const int setting = dm->Ini() ? TMyDBIniFile(nullptr, *dm->Ini()).GetNDSValueOut() : -1;
    const int nds = setting == 0 ? 0 : setting > 0 ? (NdsGoods != 0 ? setting : 0) : NdsBatch;
    return dm->Helpers().CheckFixNDSOut(nds);
}

// Writes into the current row without Edit or Post, so the caller must have it in an edit or
// insert state and post it afterwards. ID_GOODS and ISPARTIAL_DISCOUNT must be filled in before
// the call, because the markup depends on them.
void TOutInvoicePricing::SetBatchPrice(int NdsBatch, int NdsGoods, Currency PriceOut, Currency PriceCards, int Digits)
{
    TClientDataSet* ds = FRows->TaThis();
    ds->FieldByName(QStringLiteral("NDS"))->SetValue(NDSValueOut(NdsBatch, NdsGoods));
    const qint64 goods = ds->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt();
    double percent = Percent();
    if (activepartialdiscount && ds->FieldByName(QStringLiteral("ISPARTIAL_DISCOUNT"))->AsInteger() == 0)
        percent = 0;
    Currency price;
    if (FRows->IsReturn()) {
        price = PriceCards;
    } else {
        // k switches the percent off for goods outside the chosen group; group 0 takes in all
        // goods. With PriceOut 100, percent 15 and Digits 2 the price is 115.00 inside the group
        // and 100.00 outside it.
        const int k = ActiveNacGroup == 0 || FRows->Dm()->Goods().IsGoodsInGroup(goods, ActiveNacGroup) ? 1 : 0;
        price = kmRoundTo(Currency::fromDouble(PriceOut.toDouble() * (1 + k * percent / 100)), -Digits, rpDefault);
    }
    // A line price replaces whatever was worked out above, the price of a return included. When no
    // line is found ID_SPEC is set to null, so that the row does not keep a link to an earlier
    // line.
    if (FRows->SharedBool(QStringLiteral("CensFromSpec"))) {
        const auto [id, linePrice] = FRows->GetSpecPrice();
        ds->FieldByName(QStringLiteral("ID_SPEC"))->SetValue(id == 0 ? QVariant() : QVariant(id));
        if (id != 0)
            price = linePrice;
    }
    // Only a differing price is written: the row stays unchanged otherwise.
    TField* target = ds->FieldByName(QStringLiteral("PRICE"));
    // The null test is separate so that a zero price is still written into an empty field,
    // whatever number that field would read as.
    if (target->IsNull() || target->AsCurrency() != price)
        target->SetAsCurrency(price);
}
