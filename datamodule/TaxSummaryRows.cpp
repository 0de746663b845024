/*
 * Derives the mark-up and maximum-price columns of one row in place. The row's values are first
 * read into locals, where a missing column or a null becomes 0, and then go through the TaxSummary
 * formulas in one pass. Results are written back by column name as they come. The maximum percents
 * come before the maximum prices, which are computed from them. No state is kept between rows.
 */
#include "datamodule/TaxSummaryRows.h"

#include "core/kmMath.h"
#include "datamodule/TaxSummaryUnit.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"

namespace {

const TField* rowField(TDataSet* D, const char* Name) { return D->FindField(QString::fromLatin1(Name)); }

// A missing column and a null both give 0, so a caller that must tell them from a stored 0 has to
// ask rowIsNull, as the choice of formula1 and type1 does.
double rowFloat(TDataSet* D, const char* Name)
{
    const TField* f = rowField(D, Name);
    return f && !f->IsNull() ? f->AsFloat() : 0.0;
}

int rowInt(TDataSet* D, const char* Name)
{
    const TField* f = rowField(D, Name);
    return f && !f->IsNull() ? f->AsInteger() : 0;
}

qint64 rowLarge(TDataSet* D, const char* Name)
{
    const TField* f = rowField(D, Name);
    return f && !f->IsNull() ? f->AsLargeInt() : 0;
}

bool rowIsNull(TDataSet* D, const char* Name)
{
    const TField* f = rowField(D, Name);
    return !f || f->IsNull();
}

Currency rowMoney(TDataSet* D, const char* Name) { return Currency::fromDouble(rowFloat(D, Name)); }

void rowSet(TDataSet* D, const char* Name, const QVariant& Value)
{
    if (TField* f = D->FindField(QString::fromLatin1(Name)))
        f->SetAsVariant(Value);
}

} // namespace

void CalcBatchMarkupColumns(TDataSet* D, int FormulaGNVLS, int NacenType)
{
    using namespace TaxSummary;
    const int ndsOut = rowInt(D, "NDS_OUT"), ndsCards = rowInt(D, "NDS_CARDS"), nds = rowInt(D, "NDS");
    const int liveNeed = rowInt(D, "ISLIVENEED_GOODS"), narcotic = rowInt(D, "ISNARCOTIC_GOODS");
    const int wholesale = rowInt(D, "IS_WHOLESALE_STORAGE");
    const qint64 parentOrg = rowLarge(D, "ID_PARENT_ORG_STORAGE"), storage = rowLarge(D, "ID_STORAGE_II");
    const Currency priceCards = rowMoney(D, "PRICE_CARDS"), priceFirst = rowMoney(D, "PRICE_FIRST_CARDS");
    const Currency priceOut = rowMoney(D, "PRICE_OUT"), priceReg = rowMoney(D, "PRICE_REGISTRY_CARDS");
    const Currency priceRP = rowMoney(D, "PRICE_RP");

    rowSet(D, "PERCENT_IN", GetMarkupPercent(priceFirst.toDouble() * (ndsCards / 100.0 + 1), priceCards.toDouble(), -2));
    rowSet(D, "PERCENT", GetNacenPercent(ndsOut, ndsCards, priceOut, priceCards));
    // A 0 of the storage reads the shared setting here; below a null does.
    const int formula0 = rowInt(D, "FIRST_PERC_FORMULA_GNVLS") != 0 ? rowInt(D, "FIRST_PERC_FORMULA_GNVLS") : FormulaGNVLS;
    const int type0 = rowInt(D, "FIRST_NACEN_TYPE") != 0 ? rowInt(D, "FIRST_NACEN_TYPE") : NacenType;
    // GetFirstPercent returns an unrounded double, so the rounding to two digits is done here. The
    // registry prices go in as PRICE_RP first and PRICE_REGISTRY_CARDS second, the order the
    // formulas take for PriceRegistry and PriceRegistryInvoice.
    rowSet(D, "PERCENT_FIRST",
           kmRoundTo(GetFirstPercent(priceOut, priceCards, priceFirst, priceRP, priceReg, ndsOut, ndsCards, liveNeed,
                                     wholesale, type0, formula0),
                     -2));
    const Currency registry = GetRegistryPriceByPriority(priceRP, priceReg);
    rowSet(D, "PERCENT_REGISTRY", GetMarkupPercent(registry.toDouble(), priceOut.toDouble(), -1));
    // For vital goods under the vital-drug setting the row's own MAXPERCENT_GOODS is replaced by a
    // percent looked up for the storage, then for its parent organisation, then for all. Other
    // goods keep their own value.
    const double maxPercent = CheckMaxPercent(rowFloat(D, "MAXPERCENT_GOODS"), priceFirst, liveNeed != 0, narcotic != 0,
                                              wholesale != 0, storage, parentOrg);
    rowSet(D, "MAXPERCENT", maxPercent);
    const double maxPercentOpt = GetMaxPercentOpt(priceFirst, liveNeed != 0, narcotic != 0, storage, parentOrg);
    rowSet(D, "MAXPERCENT_OPT", maxPercentOpt);
    // A stored 0 counts as a real choice here. With 0 in the row and a shared formula of 3,
    // PERCENT_FIRST is computed by formula 3 but MAXPRICE_OUT by formula 0; with a null both use
    // 3.
    const int formula1 = rowIsNull(D, "FIRST_PERC_FORMULA_GNVLS") ? FormulaGNVLS : rowInt(D, "FIRST_PERC_FORMULA_GNVLS");
    const int type1 = rowIsNull(D, "FIRST_NACEN_TYPE") ? NacenType : rowInt(D, "FIRST_NACEN_TYPE");
    // The incoming rate of both maximum prices is NDS, while the percents above take NDS_CARDS.
    const Currency maxPrice = GetOutPriceFromFirstPercent(maxPercent, priceCards, priceFirst, priceRP, priceReg, ndsOut,
                                                          nds, liveNeed, narcotic, wholesale, type1, formula1);
    rowSet(D, "MAXPRICE_OUT", maxPrice.toDouble());
    const Currency maxPriceReg =
        GetMaxPriceFromRegistry(maxPercent, maxPercentOpt, priceRP, priceReg, ndsOut, nds, liveNeed, narcotic, type1);
    rowSet(D, "MAXPRICE_OUT_REG", maxPriceReg.toDouble());
}
