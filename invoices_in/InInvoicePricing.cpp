/*
 * Calculates the sale, purchase and producer prices of the incoming invoice's rows, in bulk or
 * after a single edit. The functions of the namespace do the arithmetic, the walk over the rows
 * and the script run from what they are given; the class supplies them with the row, the settings
 * and the organisation's data. Bulk pricing goes through ForEachRow with controls and automatic
 * totals off, and FieldChanged then does only a reduced part of its work. FInHandler keeps price
 * writes from starting that handler again. The rounding chosen in StdPricing stays active for
 * later group pricing and single edits.
 */
#include "invoices_in/InInvoicePricing.h"

#include "invoices_in/InInvoiceData.h"
#include "invoices_in/InInvoiceRows.h"

#include "core/Exception.h"
#include "core/kmMath.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitGoods.h"
#include "datamodule/DBMainUnitHelpers.h"
#include "datamodule/DBMainUnitOrgs.h"
#include "datamodule/DBMainUnitPrices.h"
#include "datamodule/TaxSummaryUnit.h"
#include "dbkit/kmIniUnitDB.h"
#include "platform/dataset/ClientDataSet.h"
#include "scripting/FastScriptUnit.h"

namespace {

Currency pricingMoney(const TDataSet* DS, const char* Name)
{
    return DS->FieldByName(QLatin1String(Name))->AsCurrency();
}

} // namespace

namespace InInvoicePricing {

// Rounds to two decimals first, then by the shop's rounding mode. Rows with IsLiveNeed set have a
// mode and an up flag of their own. The row's divisor is passed only when divisible rounding is
// on, otherwise 0.
Currency ShopRounding(Currency P, const TPricingRow& Row, const TStdPricingParams& Params, bool CheckDivnRound)
{
    const bool vital = Row.IsLiveNeed != 0;
    P = kmRoundTo(P, -2, rpDefault);
    return GetRoundingMoney(P, vital ? Params.RovnIsLiveneed : Params.Rovn, vital ? Params.RovnUpIsLiveneed : Params.RovnUp,
                            false, CheckDivnRound ? Row.GoodsDnmr : 0);
}

// Three separate reasons leave a row alone: it already has a sale price and only empty ones are
// wanted, it is outside the chosen group, or AltGr 1 excludes goods that belong to a group. With
// ForNullCens a row priced at 150 is skipped and one at 0 is priced.
bool SkipRow(const TPricingRow& Row, const TStdPricingParams& Params, bool HasGroup, bool InChosenGroup)
{
    if (Params.ForNullCens && !Row.PriceOut.isZero())
        return true;
    if (Params.NacGroup != 0 && !InChosenGroup)
        return true;
    return HasGroup && Params.AltGr == 1;
}

// Works in three steps: a base price with markup, then the maximum prices, then the adjustment to
// the divisor. GroupPrice matters only for goods with a group under AltGr 2 or 3.
Currency StandardPrice(const TPricingRow& Row, const TStdPricingParams& Params, const TPricingOrg& Org,
                       bool CheckDivnRound, bool HasGroup, Currency GroupPrice)
{
    // The markup is a percentage: 25 gives a factor of 1.25, so 100 becomes 125 before rounding.
    const double factor = 1 + Params.Nacen / 100;
    Currency P;
    // A group price wins over CenaIndex and is rounded without adding the markup Nacen to it.
    if (HasGroup && (Params.AltGr == 2 || Params.AltGr == 3)) {
        P = ShopRounding(GroupPrice, Row, Params, CheckDivnRound);
    } else if (Params.CenaIndex == 0) {
        P = ShopRounding(Currency::fromDouble(Row.Price.toDouble() * factor), Row, Params, CheckDivnRound);
    } else if (Params.CenaIndex == 1) {
        // With a markup of 0 the purchase price is taken over as it is; shop rounding would move
        // it away from the purchase price.
        P = Currency::fromDouble(Row.BasePurchase().toDouble() * factor);
        if (Params.Nacen != 0)
            P = ShopRounding(P, Row, Params, CheckDivnRound);
    } else {
        // Any other CenaIndex leaves the whole calculation to the tax helper, which starts from
        // the producer and registry prices and follows the organisation's formula settings.
        P = TaxSummary::GetOutPriceFromFirstPercent(Params.Nacen, Row.BasePurchase(), Row.PriceFirst, Row.PriceRP,
                                                    Row.PriceRegistry, Row.NdsOut, Row.NdsSup, Row.IsLiveNeed,
                                                    Row.IsNarcotic, Org.IsWHSStorage, Org.FirstNacenType,
                                                    Org.FirstPercentFormulaGNVLS);
    }
    const bool vital = Row.IsLiveNeed != 0;
    const int mode = vital ? Params.RovnIsLiveneed : Params.Rovn;
    const int divNum = CheckDivnRound ? Row.GoodsDnmr : 0;
    // A maximum of 0 means no limit. The up flag is passed as false here, since rounding upwards
    // could lift the price above the maximum just applied.
    if (Params.CheckMaxCena && Row.MaxPriceOut > Currency() && Row.MaxPriceOut < P)
        P = GetRoundingMoney(Row.MaxPriceOut, mode, false, true, divNum);
    // Compared with the price already limited above, so the lower maximum wins: 130 with maximums
    // 120 and 110 goes to 120 and then to 110, before rounding.
    if (vital && Params.CheckMaxCenaIsLiveneed && Row.MaxPriceOutReg > Currency() && Row.MaxPriceOutReg < P)
        P = GetRoundingMoney(Row.MaxPriceOutReg, mode, false, true, divNum);
    if (CheckDivnRound)
        P = RoundSumToQuantity(Row.GoodsDnmr, P);
    return P;
}

// Both maximums apply here without asking the CheckMaxCena flags; only the rounding members of
// Params are read, which is why AltGroupPricing fills no others.
Currency AltGroupPrice(Currency P, const TPricingRow& Row, const TStdPricingParams& Params, bool CheckDivnRound)
{
    const bool vital = Row.IsLiveNeed != 0;
    if (Row.MaxPriceOut > Currency() && P > Row.MaxPriceOut)
        P = Row.MaxPriceOut;
    if (vital && Row.MaxPriceOutReg > Currency() && P > Row.MaxPriceOutReg)
        P = Row.MaxPriceOutReg;
    P = GetRoundingMoney(P, vital ? Params.RovnIsLiveneed : Params.Rovn, vital ? Params.RovnUpIsLiveneed : Params.RovnUp,
                         false, CheckDivnRound ? Row.GoodsDnmr : 0);
    if (CheckDivnRound)
        P = RoundSumToQuantity(Row.GoodsDnmr, P);
    return P;
}

// Takes a copy of the current row's values. It doesn't follow later edits, so code that writes a
// price and then calculates on has to read the row again.
TPricingRow PricingRowOf(const TDataSet* DS)
{
    TPricingRow r;
    r.Price = pricingMoney(DS, "PRICE");
    r.PriceSup = pricingMoney(DS, "PRICE_SUP");
    r.PriceOut = pricingMoney(DS, "PRICE_OUT");
    r.PriceFirst = pricingMoney(DS, "PRICE_FIRST");
    r.PriceRP = pricingMoney(DS, "PRICE_RP");
    r.PriceRegistry = pricingMoney(DS, "PRICE_REGISTRY");
    r.MaxPriceOut = pricingMoney(DS, "MAXPRICE_OUT");
    r.MaxPriceOutReg = pricingMoney(DS, "MAXPRICE_OUT_REG");
    r.NdsOut = DS->FieldByName(QStringLiteral("NDS_OUT"))->AsInteger();
    r.NdsSup = DS->FieldByName(QStringLiteral("NDS_SUP"))->AsInteger();
    r.IsLiveNeed = DS->FieldByName(QStringLiteral("ISLIVENEED"))->AsInteger();
    r.IsNarcotic = DS->FieldByName(QStringLiteral("ISNARCOTIC"))->AsInteger();
    r.GoodsDnmr = DS->FieldByName(QStringLiteral("GOODS_DNMR"))->AsInteger();
    return r;
}

// The join counts only references whose group still exists, and one hit is enough. Without a data
// module or with goods 0 the answer is false and no query is run.
bool GoodsHasGroup(TDM* Dm, qint64 ID_GOODS)
{
    if (!Dm || ID_GOODS == 0)
        return false;
    return !Dm->QueryValue(QStringLiteral("select first 1 ggr.id from goods_groups_ref ggr join goods_groups gg on "
                                         "ggr.id_goods_groups = gg.id where ggr.id_goods = :id"),
                           {ID_GOODS})
                .isNull();
}

// Without a data module or settings the defaults of the struct stay. A key that isn't stored gives
// -1 for a mode and false for an up flag.
TRoundingDefaults ReadRoundingDefaults(TDM* Dm)
{
    TRoundingDefaults d;
    if (!Dm || !Dm->Ini())
        return d;
    const QString common = QStringLiteral("common");
    d.Rounding = Dm->Ini()->ReadInteger(common, QStringLiteral("DefaultInvoiceRound"), -1);
    d.Up = Dm->Ini()->ReadBool(common, QStringLiteral("DefaultInvoiceRoundUp"), false);
    d.RoundingIsLiveneed = Dm->Ini()->ReadInteger(common, QStringLiteral("DefaultInvoiceRoundIsLiveneed"), -1);
    d.UpIsLiveneed = Dm->Ini()->ReadBool(common, QStringLiteral("DefaultInvoiceRoundUpIsLiveneed"), false);
    return d;
}

// Calls Body on each chosen row with the cursor on it; Body does its own Edit and Post. A null or
// empty Selection means all rows, so with {3, 7} two rows are visited and with {} the whole table.
void ForEachRow(TClientDataSet* DS, bool& AutoShowSumma, const QSet<int>* Selection,
                const std::function<void(TClientDataSet*)>& Body)
{
    if (!DS->Active())
        return;
    // An edit the user left open is posted before the cursor moves.
    if (DS->State() == dsEdit || DS->State() == dsInsert)
        DS->Post();
    // AutoShowSumma is the caller's own flag, passed by reference. It is off during the walk so
    // that the totals are not counted again for each row, and gets its old value back on both ways
    // out.
    const bool autoSumma = AutoShowSumma;
    AutoShowSumma = false;
    const TBookmark here = DS->GetBookmark();
    DS->DisableControls();
    try {
        for (DS->First(); !DS->Eof(); DS->Next()) {
            if (Selection && !Selection->isEmpty()
                && !Selection->contains(DS->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger()))
                continue;
            Body(DS);
        }
    } catch (...) {
        // Drops the half-made edit, brings controls and flag back and passes the exception on. The
        // cursor stays where the error happened, and rows already posted keep their new prices.
        if (DS->State() == dsEdit)
            DS->Cancel();
        DS->EnableControls();
        AutoShowSumma = autoSumma;
        throw;
    }
    if (DS->BookmarkValid(here))
        DS->GotoBookmark(here);
    DS->EnableControls();
    AutoShowSumma = autoSumma;
}

// Gives the script the live dataset and lets it walk the rows itself. False with an empty Error
// means it did not compile, which HintErrorStr has already reported; a failure while running comes
// back as text in Error.
bool RunPricingScript(TClientDataSet* DS, const QString& FileName, const QString& Caption, bool IsOutput,
                      qint64 Storage, bool& AutoShowSumma, QString& Error)
{
    Error.clear();
    TMyFastScript script;
    script.LoadFromFile(FileName);
    script.ScriptName = Caption;
    const TTaxSummaryValues settings = TaxSummaryValues();
    script.AddObject(QStringLiteral("Dataset"), DS);
    script.AddVariable(QStringLiteral("FirstPercentFormula"), QStringLiteral("Integer"), settings.FirstPercentFormula);
    script.AddVariable(QStringLiteral("FirstPercentType"), QStringLiteral("Integer"), settings.FirstNacenType);
    script.AddVariable(QStringLiteral("FirstPercentFormulaGNVLS"), QStringLiteral("Integer"), settings.FirstPercentFormulaGNVLS);
    script.AddVariable(QStringLiteral("IsOutput"), QStringLiteral("Boolean"), IsOutput);
    script.AddVariable(QStringLiteral("Storage"), QStringLiteral("Int64"), Storage);
    // Compiled before the dataset is touched, so a script with a syntax error leaves even a
    // pending edit as it was.
    if (!script.Compile()) {
        script.HintErrorStr();
        return false;
    }
    if (DS->State() == dsEdit || DS->State() == dsInsert)
        DS->Post();
    const bool autoSumma = AutoShowSumma;
    AutoShowSumma = false;
    bool ok = true;
    try {
        script.Execute();
        // An error the script only records is turned into an exception, so that it takes the same
        // path as one thrown by Execute.
        if (!script.ErrorMsg.isEmpty())
            throw Exception(script.ErrorMsg);
    } catch (const std::exception& e) {
        Error = ExceptionMessage(e);
        ok = false;
    }
    AutoShowSumma = autoSumma;
    return ok;
}

} // namespace InInvoicePricing

using namespace InInvoicePricing;

// Registers itself with the rows object, which is also its Qt parent and deletes it.
TInInvoicePricing::TInInvoicePricing(TInInvoiceRows* Rows) : QObject(Rows), FRows(Rows)
{
    FRows->Pricing = this;
}

bool TInInvoicePricing::CheckDivnRound() const
{
    return FRows->SharedBool(QStringLiteral("checkdivnround"));
}

// Brings the active rounding back to the stored defaults and forgets the group, the percentage and
// the group pricing of earlier runs.
void TInInvoicePricing::ResetFromSettings()
{
    const TRoundingDefaults d = ReadRoundingDefaults(FRows->Data()->Dm());
    ActiveRounding = d.Rounding;
    ActiveRoundingUp = d.Up;
    ActiveRoundingIsLiveneed = d.RoundingIsLiveneed;
    ActiveRoundingUpIsLiveneed = d.UpIsLiveneed;
    ActiveNacGroup = 0;
    ActiveInvoicePercent = 0;
    NacAltGrChecked = false;
}

TPricingRow TInInvoicePricing::CurrentRow() const
{
    return PricingRowOf(FRows->TaThis());
}

TPricingOrg TInInvoicePricing::Org() const
{
    return {FRows->FIsWHSStorage, FRows->fFirstNacenType, FRows->fFirstPercentFormulaGNVLS};
}

bool TInInvoicePricing::HasGroup(qint64 ID_GOODS)
{
    return GoodsHasGroup(FRows->Data()->Dm(), ID_GOODS);
}

// Leaves a row that is already being edited or inserted as it is, so it can be called before each
// write without disturbing the user's input.
void TInInvoicePricing::EditRow()
{
    TClientDataSet* ds = FRows->TaThis();
    if (ds->State() != dsEdit && ds->State() != dsInsert)
        ds->Edit();
}

// Limits the walk to the rows' Selection and asks for the totals once at the end instead of after
// each row. If Body throws, the request is not sent.
template <class F>
void TInInvoicePricing::ForRowsToPrice(F Body)
{
    ForEachRow(FRows->TaThis(), FRows->AutoShowSumma, &FRows->Selection, Body);
    emit FRows->summaryNeeded();
}

// Prices the selected rows, or all when none are selected, by the parameters of the dialog, and
// keeps the rounding and the group as the active ones.
void TInInvoicePricing::StdPricing(const TStdPricingParams& Params)
{
    emit FRows->documentChanged();
    ActiveRounding = Params.Rovn;
    ActiveRoundingUp = Params.RovnUp;
    ActiveRoundingIsLiveneed = Params.RovnIsLiveneed;
    ActiveRoundingUpIsLiveneed = Params.RovnUpIsLiveneed;
    ActiveNacGroup = Params.NacGroup;
    // The percentage is remembered only when the markup was put on Price: 25 with CenaIndex 0 is
    // kept as 25, with another index as 0.
    ActiveInvoicePercent = Params.CenaIndex == 0 ? Params.Nacen : 0;
    TDM* dm = FRows->Data()->Dm();
    const bool divn = CheckDivnRound();
    ForRowsToPrice([&](TClientDataSet* ds) {
        const qint64 goods = ds->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt();
        const bool hasGroup = HasGroup(goods);
        // No chosen group lets all goods through; with a group but no data module nothing counts
        // as being in it.
        const bool inGroup = Params.NacGroup == 0 || (dm && dm->Goods().IsGoodsInGroup(goods, Params.NacGroup));
        // Read before Edit, so that a row SkipRow turns away is neither opened nor posted.
        const TPricingRow row = CurrentRow();
        if (SkipRow(row, Params, hasGroup, inGroup))
            return;
        // Stays zero unless a group price is wanted. HasGroup is false without a data module, so
        // StandardPrice can't take the group branch with a price that was not fetched.
        Currency group;
        if (hasGroup && (Params.AltGr == 2 || Params.AltGr == 3) && dm)
            group = dm->Prices().GetOutPricesFromGroupList(goods, row.PriceOut, row.BasePurchase(),
                                                           FRows->Data()->Header.IdStorage, Params.AltGr == 3 ? 1 : 0);
        const Currency P = StandardPrice(row, Params, Org(), divn, hasGroup, group);
        ds->Edit();
        ds->FieldByName(QStringLiteral("PRICE_OUT"))->SetAsCurrency(P);
        // Controls are disabled during the walk, and FieldChanged then leaves the row's sums
        // alone; they have to be brought up to date here before Post.
        FRows->SetRecordF(false);
        // The stored sums follow the new price (the save writes them).
        FRows->SetRecordSummary();
        ds->Post();
    });
}

// Replaces the sale price of each walked row by the price of its goods groups. Unlike StdPricing
// it skips no rows by SkipRow, and the rounding comes from the last active choice.
void TInInvoicePricing::AltGroupPricing(bool Variant2)
{
    NacAltGrChecked = true;
    TDM* dm = FRows->Data()->Dm();
    TStdPricingParams params;
    params.Rovn = ActiveRounding;
    params.RovnUp = ActiveRoundingUp;
    params.RovnIsLiveneed = ActiveRoundingIsLiveneed;
    params.RovnUpIsLiveneed = ActiveRoundingUpIsLiveneed;
    const bool divn = CheckDivnRound();
    ForRowsToPrice([&](TClientDataSet* ds) {
        const TPricingRow row = CurrentRow();
        const qint64 goods = ds->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt();
        // Without a data module the present sale price is kept as the start and still goes through
        // the maximums and the rounding.
        const Currency P = dm ? dm->Prices().GetOutPricesFromGroupList(goods, row.PriceOut, row.BasePurchase(),
                                                                       FRows->Data()->Header.IdStorage, Variant2 ? 1 : 0)
                              : row.PriceOut;
        ds->Edit();
        ds->FieldByName(QStringLiteral("PRICE_OUT"))->SetAsCurrency(AltGroupPrice(P, row, params, divn));
        FRows->SetRecordSummary();
        ds->Post();
    });
    emit FRows->documentChanged();
}

bool TInInvoicePricing::ScriptPricing(const QString& FileName, const QString& Caption)
{
    QString error;
    const bool ok = RunPricingScript(FRows->TaThis(), FileName, Caption, false, FRows->Data()->Header.IdStorage,
                                     FRows->AutoShowSumma, error);
    // A script that did not compile leaves the text empty, so its message is not shown a second
    // time.
    if (!error.isEmpty())
        emit FRows->errorNotice(error, QStringLiteral("Ошибка при выполнении скрипта"));
    // Asked for after a failure as well, since the script may have changed rows before it stopped.
    emit FRows->summaryNeeded();
    return ok;
}

// Works back from the sale price to the purchase price, or with Producer to the producer price,
// taking the markup Q out. For a sale price of 125 and Q 25 the purchase price is 125 / 1.25 =
// 100. Digits is the number of decimals kept.
void TInInvoicePricing::PurchaseFromSale(double Q, int Digits, bool Producer)
{
    TDM* dm = FRows->Data()->Dm();
    // An empty Selection means all rows to ForEachRow, so the user's selection is put aside and
    // set back afterwards, also when an exception passes through.
    const QSet<int> selection = FRows->Selection;
    FRows->Selection.clear(); // every row
    const int fnt = dm ? dm->Orgs().GetFirstNacenTypeFromOrg(FRows->Data()->Header.IdStorage) : 2;
    try {
        ForRowsToPrice([&](TClientDataSet* ds) {
            const TPricingRow row = CurrentRow();
            Currency result;
            // With -100 the divisor 1 + Q / 100 would be 0; the calculation is left out and the
            // price is written as 0.
            if (Q != -100) {
                result = Producer ? kmRoundTo(TaxSummary::GetFirstPriceFromOutPrice(row.NdsOut, row.NdsSup, row.IsLiveNeed, fnt,
                                                                                    row.IsNarcotic, row.PriceRegistry,
                                                                                    row.PriceRP, row.BasePurchase(),
                                                                                    row.PriceOut, Q),
                                              -Digits, rpDefault)
                                  : Currency::fromDouble(kmRoundTo(row.PriceOut.toDouble() / (1 + Q / 100), -Digits, rpDefault));
            }
            ds->Edit();
            ds->FieldByName(Producer ? QStringLiteral("PRICE_FIRST") : QStringLiteral("PRICE"))->SetAsCurrency(result);
            // PRICE written while controls are disabled doesn't start CheckCenaInPrihod, so the
            // sale price this result came from is not recalculated. The sums have to be updated by
            // hand for the same reason.
            FRows->SetRecordSummary();
            ds->Post();
        });
    } catch (...) {
        FRows->Selection = selection;
        throw;
    }
    FRows->Selection = selection;
}

// Sets the producer price of all rows, whatever is selected, and overwrites prices entered before.
void TInInvoicePricing::ProducerPricesFromRegistry()
{
    const QSet<int> selection = FRows->Selection;
    FRows->Selection.clear();
    try {
        ForRowsToPrice([&](TClientDataSet* ds) {
            const TPricingRow row = CurrentRow();
            // The first price above 0 wins, the registry price before PriceRP: 0 and 80 give 80.
            // When neither is above 0, the producer price becomes 0.
            const Currency first = row.PriceRegistry > Currency() ? row.PriceRegistry
                : row.PriceRP > Currency()                        ? row.PriceRP
                                                                  : Currency();
            ds->Edit();
            ds->FieldByName(QStringLiteral("PRICE_FIRST"))->SetAsCurrency(first);
            ds->Post();
        });
    } catch (...) {
        FRows->Selection = selection;
        throw;
    }
    FRows->Selection = selection;
}

// Fills in the other prices after one was edited. CheckRSCena is true after a change of PRICE,
// when the producer and sale prices may follow; after a change of PRICE_OUT it is false, and only
// the rule of equal prices applies.
void TInInvoicePricing::CheckCenaInPrihod(bool CheckRSCena)
{
    TClientDataSet* ds = FRows->TaThis();
    TDM* dm = FRows->Data()->Dm();
    // While the counter is above 0, FieldChanged returns at once, so the prices set here don't
    // start it again. The small struct lowers it on each return and on an exception.
    ++FInHandler;
    struct TLower { int& c; ~TLower() { --c; } } lower{FInHandler};
    auto shared = [this](const char* key) { return FRows->SharedBool(QLatin1String(key)); };
    auto sharedFloat = [dm](const char* key) {
        return dm && dm->Ini() ? dm->Ini()->ReadFloat(QStringLiteral("common"), QLatin1String(key), 0) : 0.0;
    };
    auto set = [&](const char* f, Currency v) {
        EditRow();
        ds->FieldByName(QLatin1String(f))->SetAsCurrency(v);
    };
    TPricingRow row = CurrentRow();
    const bool always = shared("AllWayEqualCens");
    // Under AllWayEqualCens the price just edited is copied over the other one: PRICE changed to
    // 90 puts 90 into PRICE_OUT, and the other way round.
    if (always && row.Price != row.PriceOut) {
        if (CheckRSCena)
            set("PRICE_OUT", row.Price);
        else
            set("PRICE", row.PriceOut);
    }
    if (!CheckRSCena)
        return;
    // Read again, because the step above may have written PRICE_OUT, and the checks below depend
    // on whether it is empty.
    row = CurrentRow();
    const qint64 goods = ds->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt();
    const qint64 storage = FRows->Data()->Header.IdStorage;
    const int nds = ds->FieldByName(QStringLiteral("NDS"))->AsInteger();
    // The producer price is only a default: it is filled while it is zero and a purchase price is
    // there, so a price already entered is kept.
    if (shared("EqualCens") && !shared("NoDefaultZCens") && row.PriceFirst.isZero() && !row.Price.isZero()) {
        const double p = sharedFloat("EqualCensPercent");
        // Takes the VAT out of the purchase price and then the percentage p. The factor 1 - p / (p
        // + 100) equals 100 / (100 + p): with p 10, a price of 110 without VAT gives 100.
        Currency first = Currency::fromDouble(kmRoundTo(
            TaxSummary::GetSummary(TSummaryType::stSummaryNoNDS, row.Price, row.NdsSup).toDouble() * (1 - p / (p + 100)), -2,
            rpDefault));
        if (dm)
            first = dm->Prices().GetEqualPricesFromScript(goods, first, row.Price, nds);
        set("PRICE_FIRST", first);
    }
    TStdPricingParams rounding;
    rounding.Rovn = ActiveRounding;
    rounding.RovnUp = ActiveRoundingUp;
    rounding.RovnIsLiveneed = ActiveRoundingIsLiveneed;
    rounding.RovnUpIsLiveneed = ActiveRoundingUpIsLiveneed;
    const bool divn = CheckDivnRound();
    // In this mode the sale price comes from the goods groups and replaces one already there. The
    // return keeps the defaults below from running, even when nothing was written.
    if (shared("rsCensFromAdvGr")) {
        if (!row.Price.isZero() && dm) {
            Currency P = dm->Prices().GetOutPricesFromGroupList(goods, row.PriceOut, row.Price, storage,
                                                                shared("rsCensFromAdvGr1") ? 1 : 0);
            if (row.MaxPriceOut > Currency() && P > row.MaxPriceOut)
                P = row.MaxPriceOut;
            const bool vital = row.IsLiveNeed != 0;
            P = GetRoundingMoney(P, vital ? ActiveRoundingIsLiveneed : ActiveRounding,
                                 vital ? ActiveRoundingUpIsLiveneed : ActiveRoundingUp, false, divn ? row.GoodsDnmr : 0);
            if (divn)
                P = RoundSumToQuantity(row.GoodsDnmr, P);
            set("PRICE_OUT", P);
        }
        return;
    }
    // From here on only an empty sale price is filled; one that is present, or the setting against
    // defaults, ends the method.
    if (shared("NoDefaultRSCens") || !row.PriceOut.isZero())
        return;
    if (shared("EqualRSCens")) {
        if (!always && !row.Price.isZero()) {
            // Purchase price plus a percentage: 200 with 15 gives 230. The price script then gets
            // this value along with the other prices and returns the one used; without a data
            // module the value is used as it is.
            const Currency m = Currency::fromDouble(
                kmRoundTo(row.Price.toDouble() * (1 + sharedFloat("EqualRSCensPercent") / 100), -2, rpDefault));
            Currency P = dm ? dm->Prices().GetEqualOutPricesFromScript(goods, m, row.PriceFirst, row.Price, nds, storage) : m;
            if (divn)
                P = RoundSumToQuantity(row.GoodsDnmr, P);
            set("PRICE_OUT", P);
        }
        return;
    }
    if (!dm || goods == 0)
        return;
    // Last source of a default: the current price registered for these goods in this storage,
    // rounded to a whole number, so 99.6 gives 100.
    QVariant current = dm->QueryValue(
        QStringLiteral("select price_current from goods_registries where id_goods = :id and id_storage =:ID_STORAGE"),
        {goods, storage});
    Currency P = Currency::fromDouble(kmRoundTo(current.toDouble(), 0, rpDefault));
    // No price for the storage falls back to the entry without a storage, rounded the same way. If
    // that is missing too, 0 is written.
    if (P.isZero())
        P = Currency::fromDouble(kmRoundTo(
            dm->QueryValue(QStringLiteral("select price_current from goods_registries where id_goods = :id and id_storage is null"),
                           {goods})
                .toDouble(),
            0, rpDefault));
    set("PRICE_OUT", P);
}

// Keeps the row consistent after an edit of a price, a VAT rate or the list of additional prices;
// the field name picks the branch, compared in upper case.
void TInInvoicePricing::FieldChanged(TField* Sender)
{
    if (FInHandler > 0)
        return;
    TDataSet* ds = Sender->DataSet();
    // Disabled controls are taken as the sign of a bulk run such as ForEachRow. The run then sets
    // its prices and sums itself, so the costly or price-changing steps are left out here.
    const bool bulk = ds->ControlsDisabled();
    const QString name = Sender->FieldName().toUpper();
    ++FInHandler;
    struct TLower { int& c; ~TLower() { --c; } } lower{FInHandler};
    if (name == u"PRICE" || name == u"PRICE_OUT") {
        if (!bulk) {
            --FInHandler;
            CheckCenaInPrihod(name == u"PRICE");
            ++FInHandler;
        }
        // Done in a bulk run too, whereas the sums and the totals below wait for the run itself.
        FRows->SetRecordF(false);
        if (!bulk) {
            FRows->SetRecordSummary();
            if (FRows->AutoShowSumma)
                emit FRows->summaryNeeded();
        }
    } else if (name == u"NDS" || name == u"NDS_OUT") {
        // Only the rate NDS needs SetRecordF; the sums of the row depend on both rates.
        if (name == u"NDS")
            FRows->SetRecordF(false);
        // The VAT parts of the row follow its rates.
        if (!bulk)
            FRows->SetRecordSummary();
        if (FRows->AutoShowSumma)
            emit FRows->summaryNeeded();
    } else if (name == u"PRICE_FIRST") {
        if (bulk)
            return;
        TDM* dm = FRows->Data()->Dm();
        // PRICE is filled only while it is zero and the producer price holds a value. FInHandler
        // is above 0 here, so this write doesn't run the PRICE branch.
        if (FRows->SharedBool(QStringLiteral("EqualCens")) && !FRows->SharedBool(QStringLiteral("NoDefaultZCens"))
            && !Sender->IsNull() && pricingMoney(ds, "PRICE").isZero()) {
            const double p = dm && dm->Ini() ? dm->Ini()->ReadFloat(QStringLiteral("common"), QStringLiteral("EqualCensPercent"), 0) : 0;
            ds->FieldByName(QStringLiteral("PRICE"))
                ->SetAsCurrency(Currency::fromDouble(kmRoundTo(Sender->AsFloat() / (1 + p / 100), -2, rpDefault)));
            if (FRows->AutoShowSumma)
                emit FRows->summaryNeeded();
        }
    } else if (name == u"ADVPRICESIN") {
        if (bulk || Sender->AsString().isEmpty())
            return;
        // The list is brought to one form with semicolons and written back only when it differs,
        // so an already normal text causes no further change.
        const QString normal = TDMHelpers::CheckCurrencyList(Sender->AsString(), QStringLiteral(";"), QStringLiteral(";"));
        if (normal != Sender->AsString())
            Sender->SetValue(normal);
    }
}

// Looks up a registry price as the default producer price once a producer is chosen. A producer
// price that isn't zero is left as it is.
void TInInvoicePricing::ProducerChanged()
{
    TClientDataSet* ds = FRows->TaThis();
    TDM* dm = FRows->Data()->Dm();
    const qint64 producer = ds->FieldByName(QStringLiteral("ID_PRODUCERS"))->AsLargeInt();
    if (!dm || producer == 0 || !pricingMoney(ds, "PRICE_FIRST").isZero())
        return;
    // The first valid date is used for the lookup: the producer's, the supplier's document, the
    // invoice, today. A row without a producer date but with a supplier document of 3 March is
    // looked up for 3 March.
    QDate date = ds->FieldByName(QStringLiteral("DATE_PRODUCER_OUT"))->AsDateTime().date();
    if (!date.isValid())
        date = ds->FieldByName(QStringLiteral("DATE_DOC_SUP"))->AsDateTime().date();
    if (!date.isValid())
        date = FRows->Data()->Header.DateDoc;
    if (!date.isValid())
        date = QDate::currentDate();
    const RegistryPriceREC rec = dm->Prices().GetRegistryPrice(
        ds->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt(), producer, ds->FieldByName(QStringLiteral("BARCODE"))->AsString(),
        ds->FieldByName(QStringLiteral("GTIN"))->AsString(), QDateTime(date, QTime()),
        qint16(ds->FieldByName(QStringLiteral("ISLIVENEED"))->AsInteger()));
    // No registry price leaves the field empty instead of storing 0.
    if (rec.Price.isZero())
        ds->FieldByName(QStringLiteral("PRICE_FIRST"))->Clear();
    else
        ds->FieldByName(QStringLiteral("PRICE_FIRST"))->SetAsCurrency(rec.Price);
}
