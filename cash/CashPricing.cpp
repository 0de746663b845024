/*
 * Computes the selling price of check rows from PRICE_OUT, the active discounts, rounding rules
 * and a lower price limit. Discount entry points store their percents or sum in the check and then
 * reprice the main rows one after another through setRecordPrice; a final step may shift one row
 * to bring the total to a tenth. Shared settings are held as a snapshot that changes when
 * ReadSettings is called. Discounts are kept as negative numbers, and NaN in the sum argument
 * means that percents apply.
 */
#include "cash/CashPricing.h"

#include "cash/CashCheck.h"
#include "cash/CashCloseResult.h"
#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/kmMath.h"
#include "core/kmRationalUnit.h"
#include "core/kmVariants.h"
#include "datamodule/DBMainUnitDiscounts.h"
#include "dbkit/kmFib.h"
#include "platform/dataset/DataSet.h"
#include "gui/kmShowHintUnit.h"
#include "shell/MyDBIniUnit.h"

#include <algorithm>

namespace {

TField* rowField(TDataSet* Rows, const char* Name)
{
    return Rows->FieldByName(QString::fromLatin1(Name));
}

Currency money(TDataSet* Rows, const char* Name)
{
    return rowField(Rows, Name)->AsCurrency();
}

int rowDnmr(TDataSet* Rows)
{
    return int(rowField(Rows, "QUANTITY_DNMR")->AsLargeInt());
}

// Quantities are fractions: QUANTITY 3 with QUANTITY_DNMR 10 is 0.3 of a unit.
double rowQuantity(TDataSet* Rows)
{
    return RationalToFloat(TRational(rowField(Rows, "QUANTITY")->AsLargeInt(), qint32(rowDnmr(Rows))));
}

// Rows count as main when they have no parent value, and also when the dataset lacks that column
// altogether.
bool isMainRow(TDataSet* Rows)
{
    const TField* parent = Rows->FindField(QStringLiteral("IDPRIMARY_PARENT"));
    return !parent || parent->IsNull();
}

double noNaN(double Value)
{
    return std::isnan(Value) ? 0 : Value;
}

// Walks every record, then puts the cursor back where it was.
template <class F>
void forEachRow(TDataSet* Rows, F&& Step)
{
    // The position is remembered as a record number, so Step may edit rows but must not add,
    // delete or reorder them. A number of 0 or less means there was no current record to return
    // to.
    const int recNo = Rows->RecNo();
    TControlsOff off(Rows);
    try {
        for (Rows->First(); !Rows->Eof(); Rows->Next())
            Step();
    } catch (...) {
        // The cursor is put back on an error as well, before the exception goes on.
        if (recNo > 0)
            Rows->SetRecNo(recNo);
        throw;
    }
    if (recNo > 0)
        Rows->SetRecNo(recNo);
}

} // namespace

// Copies the values once, so later changes in the shared settings have no effect until they are
// read again.
TCashPricingSettings TCashPricingSettings::Read(TMyDBIniFile& Shared)
{
    TCashPricingSettings s;
    s.CenaDigits = Shared.GetCenaDigits();
    s.DisableRoundForCashPay = Shared.GetDisableRoundForCashPay();
    s.DefaultInvoiceRound = Shared.GetDefaultInvoiceRound();
    s.DefaultInvoiceRoundIsLiveneed = Shared.GetDefaultInvoiceRoundIsLiveneed();
    s.DefaultInvoiceRoundUp = Shared.GetDefaultInvoiceRoundUp();
    s.DefaultInvoiceRoundUpIsLiveneed = Shared.GetDefaultInvoiceRoundUpIsLiveneed();
    s.CheckDivnRound = Shared.GetCheckDivnRound();
    s.DiscountsPositivenacen = Shared.GetDiscountsPositiveNacen();
    s.DiscountsPositivenacenVal = Shared.GetDiscountsPositiveNacenval();
    s.DefaultSkRovn = Shared.GetDefaultSkRovn();
    s.MinRosnSummaryForDiscount = Shared.GetMinRosnSummaryForDiscount();
    s.CashDiscountPercentScript = Shared.GetCashDiscountPercentScript();
    return s;
}

TCashPricing::TCashPricing(TCashModes& Modes, TMyDBIniFile& Shared, TDMDiscounts* Discounts)
    : FModes(Modes), FCheck(Modes.Check()), FRows(Modes.Check().TaThis()), FShared(Shared), FDiscounts(Discounts)
{
    ReadSettings();
    // Default totals: ShowSumma uses the discounted price, SaleTotal the price before discounts.
    // Both capture this, so the object must stay at its address while they are in use.
    ShowSumma = [this] { return rowsTotal("PRICE"); };
    SaleTotal = [this] { return rowsTotal("PRICE_OUT"); };
}

void TCashPricing::ReadSettings()
{
    Settings = TCashPricingSettings::Read(FShared);
}

int TCashPricing::CheckCenaDigits() const
{
    // With this setting on, non-cash payments are priced to two decimals whatever CenaDigits says.
    if (Settings.DisableRoundForCashPay && FModes.PayType != TTypeClose::tcNal)
        return 2;
    return Settings.CenaDigits;
}

Currency TCashPricing::rowsTotal(const char* PriceField) const
{
    Currency total;
    forEachRow(FRows, [&] {
        // Rows are rounded to two decimals before they are added up. Three rows of 1/3 at 10.01
        // give 3.34 each and 10.02 together, not 10.01.
        total += Currency::fromDouble(kmRoundTo(money(FRows, PriceField).toDouble() * rowQuantity(FRows), -2));
    });
    return total;
}

bool TCashPricing::fixedDiscountsNow() const
{
    return FDiscounts && FDiscounts->FixedDiscountsActivatedNow();
}

// Makes the price of a divisible pack an exact multiple of the price of one part. With 100.00 and
// DNMR 3 the part is 33.3333, rounded to 33.33 at two digits, and the pack becomes 99.99.
// Undivided packs and prices equal to PRICE_OUT are returned unchanged.
Currency TCashPricing::CheckPriceDivNum(Currency CurrentPrice, Currency PriceOut, int DNMR) const
{
    if (DNMR <= 1 || CurrentPrice == PriceOut)
        return CurrentPrice;
    const double unit = kmRoundTo(kmRoundTo(CurrentPrice.toDouble() / DNMR, -4), -CheckCenaDigits());
    return Currency::fromDouble(unit) * qint64(DNMR);
}

// Lifts a price that is below purchase price plus the required markup. At PriceIn 100 and a markup
// of 5 percent, a price of 90 becomes 105, but if PriceOut is 103 the result is 103, since the
// limit must not raise the price above PriceOut. With the setting off or a zero purchase price
// there is no limit.
Currency TCashPricing::CheckPositiveNacen(Currency CurrentPrice, Currency PriceIn, Currency PriceOut, int DNMR) const
{
    if (!Settings.DiscountsPositivenacen || PriceIn.isZero())
        return CurrentPrice;
    const double minimum = PriceIn.toDouble() * (1 + Settings.DiscountsPositivenacenVal / 100.0);
    if (CurrentPrice.toDouble() >= minimum)
        return CurrentPrice;
    const Currency lowest = std::min(Currency::fromDouble(kmRoundTo(minimum, -CheckCenaDigits(), rpUp)), PriceOut);
    return CheckPriceDivNum(lowest, PriceOut, DNMR);
}

void TCashPricing::SetRecordPrice(double CurrDSCSummary, TRowRounding Rounding)
{
    setRecordPrice(CurrDSCSummary, Rounding, fixedDiscountsNow());
}

// Sets PRICE of the current row and expects the caller to have put the row into edit mode and to
// post it. NaN in CurrDSCSummary prices by percents or fixed discounts; a number is the discount
// sum still to be spread, of which this row takes its part.
void TCashPricing::setRecordPrice(double CurrDSCSummary, TRowRounding Rounding, bool FixedActive)
{
    const Currency priceOut = money(FRows, "PRICE_OUT");
    const Currency priceSup = money(FRows, "PRICE_SUP");
    const int dnmr = rowDnmr(FRows);
    const int digits = CheckCenaDigits();
    const bool vital = rowField(FRows, "ISLIVENEED")->AsLargeInt() != 0;
    Currency price = priceOut;
    double perc = 0, summ = 0;

    if (std::isnan(CurrDSCSummary)) {
        const TCashCheck& p = FCheck;
        // In a partial discount, rows not marked for it get no percent and no sum at this point.
        const bool partialOff = FCheck.ActiveNakladPartialDiscount && rowField(FRows, "ISPARTIALDISCOUNT")->AsLargeInt() == 0;
        // Active fixed discounts of the row come before the check's percent. In the two card modes
        // a row with DR_DSC_OFF set skips them and gets the check's percent instead.
        const TField* fixed = rowField(FRows, "FIXED_DISCOUNTS");
        const TField* fixedSumm = rowField(FRows, "FIXED_DISCOUNTS_SUMMARY");
        const bool cardMode = FModes.Mode == TClientMode::cmDiskont || FModes.Mode == TClientMode::cmDiskont1;
        if (partialOff) {
            // neither percent nor sum
        } else if (FixedActive && (!fixed->IsNull() || !fixedSumm->IsNull())
                   && !(rowField(FRows, "DR_DSC_OFF")->AsLargeInt() != 0 && cardMode)) {
            perc = fixed->AsFloat();
            summ = fixedSumm->AsCurrency().toDouble();
        } else {
            perc = vital ? p.ActiveNakladNacenkaIsLiveneed : p.ActiveNakladNacenka;
        }
        CheckScriptDiscountPercent(Settings.CashDiscountPercentScript, FModes, Texts, FRows, perc, summ);
        // Discounts are negative, so the lower number is the bigger discount: -15 against a limit
        // of -10 becomes -10. The test follows the script call, so it sees the percent as it
        // stands after the script.
        const TField* maxDiscount = rowField(FRows, "MAXDISCOUNT");
        if (perc != 0 && !maxDiscount->IsNull() && perc < maxDiscount->AsFloat())
            perc = maxDiscount->AsFloat();
        // A fixed sum wins over a percent: at PRICE_OUT 200, -10 percent gives 180, but a sum of
        // -30 gives 170.
        if (p.ActiveNakladNacenkaMG == 0) {
            const double raw = summ != 0 ? priceOut.toDouble() + summ : priceOut.toDouble() * (1 + perc / 100);
            price = Currency::fromDouble(kmRoundTo(raw, -digits));
        } else {
            // Here the percent cuts the margin, not the price. With PRICE_SUP 100, PRICE_OUT 150
            // and -20, the margin of 50 shrinks to 40 and the price is 140. Without a positive
            // margin the price stays at PRICE_OUT.
            const double margin = (priceOut - priceSup).toDouble();
            if (margin > 0)
                price = Currency::fromDouble(
                    kmRoundTo(priceSup.toDouble() + margin * (1 + p.ActiveNakladNacenkaMG / 100), -digits));
        }
        int mode;
        bool up;
        // Rounding comes from the check for discounts applied to it, and from the settings
        // otherwise. In the second case mode 0 is used for cmPreq, and for non-cash payment when
        // its rounding is disabled. Rows with ISLIVENEED set have their own parameters.
        if (Rounding == TRowRounding::rrCheck) {
            mode = vital ? FCheck.CurrRovnParamIsLiveneed : FCheck.CurrRovnParam;
            up = vital ? FCheck.CurrRovnParamUpIsLiveneed : FCheck.CurrRovnparamUp;
        } else if ((FModes.PayType != TTypeClose::tcNal && Settings.DisableRoundForCashPay)
                   || FModes.Mode == TClientMode::cmPreq) {
            mode = 0;
            up = false;
        } else {
            mode = vital ? Settings.DefaultInvoiceRoundIsLiveneed : Settings.DefaultInvoiceRound;
            up = vital ? Settings.DefaultInvoiceRoundUpIsLiveneed : Settings.DefaultInvoiceRoundUp;
        }
        price = GetRoundingMoney(price, mode, up, false, Settings.CheckDivnRound ? dnmr : 0);
    } else {
        const double q = rowQuantity(FRows);
        // Returns, empty quantities and remainders of 0.001 or less take no share of the sum.
        if (rowField(FRows, "QUANTITY")->AsLargeInt() > 0 && CurrDSCSummary < 0 && std::fabs(CurrDSCSummary) > 0.001) {
            const Currency lowest = CheckPositiveNacen(priceSup, priceSup, priceOut, dnmr);
            // The remaining sum is spread over the quantity, but not past the lowest allowed
            // price. With -30 left, 2 units, PRICE_OUT 100, PRICE_SUP 90 and no markup rule, the
            // share would be -15 per unit, and the limit makes it -10.
            summ = std::max(std::min((lowest - priceOut).toDouble(), 0.0), CurrDSCSummary / q);
        }
        CheckScriptDiscountPercent(Settings.CashDiscountPercentScript, FModes, Texts, FRows, perc, summ);
        if (summ != 0)
            price = Currency::fromDouble(priceOut.toDouble() + summ);
        price = Currency::fromDouble(kmRoundTo(price.toDouble(), -digits));
    }
    // Rounding to whole parts can lower the price, so the minimum is checked after it. A lifted
    // price is fitted to the parts again inside CheckPositiveNacen.
    price = CheckPriceDivNum(price, priceOut, dnmr);
    price = CheckPositiveNacen(price, priceSup, priceOut, dnmr);
    rowField(FRows, "PRICE")->SetAsCurrency(price);
}

// Stores the discount in the check and reprices the main rows with it. A NaN DscSummary selects
// the percents, where a NaN percent counts as 0; a number selects the sum and clears all percents,
// so the two kinds are not active together.
void TCashPricing::DoNacenka(double Percent, double PercentISLiveneed, double PercentMG, double PercentMGISLiveneed,
                             double DscSummary)
{
    TCashCheck& p = FCheck;
    if (std::isnan(DscSummary)) {
        p.ActiveNakladNacenkaWithSummary = 0;
        p.ActiveNakladNacenka = noNaN(Percent);
        p.ActiveNakladNacenkaIsLiveneed = noNaN(PercentISLiveneed);
        p.ActiveNakladNacenkaMG = noNaN(PercentMG);
        p.ActiveNakladNacenkaMGIsLiveneed = noNaN(PercentMGISLiveneed);
    } else {
        p.ActiveNakladNacenkaWithSummary = DscSummary;
        p.ActiveNakladNacenka = p.ActiveNakladNacenkaIsLiveneed = 0;
        p.ActiveNakladNacenkaMG = p.ActiveNakladNacenkaMGIsLiveneed = 0;
    }
    // The sign is forced, so 10 and -10 both store a discount of 10 percent and a surcharge cannot
    // be stored here.
    p.ActiveNakladNacenka = -std::fabs(p.ActiveNakladNacenka);
    p.ActiveNakladNacenkaIsLiveneed = -std::fabs(p.ActiveNakladNacenkaIsLiveneed);
    p.ActiveNakladNacenkaMG = -std::fabs(p.ActiveNakladNacenkaMG);
    p.ActiveNakladNacenkaMGIsLiveneed = -std::fabs(p.ActiveNakladNacenkaMGIsLiveneed);
    p.ActiveNakladNacenkaWithSummary = -std::fabs(p.ActiveNakladNacenkaWithSummary);

    repriceMainRows(DscSummary, TRowRounding::rrCheck, true);
}

void TCashPricing::DoNacenkaFromDialog(double Nacen, int Rovn, bool RovnUp, int RovnIsLiveneed, bool RovnUpIsLiveneed)
{
    TCashCheck& p = FCheck;
    // The rounding choice has to be stored before repricing, because rrCheck reads it back from
    // the check.
    p.CurrRovnParam = Rovn;
    p.CurrRovnparamUp = RovnUp;
    p.CurrRovnParamIsLiveneed = RovnIsLiveneed;
    p.CurrRovnParamUpIsLiveneed = RovnUpIsLiveneed;
    const double percent = -std::fabs(noNaN(Nacen));
    p.ActiveNakladNacenka = percent;
    p.ActiveNakladNacenkaIsLiveneed = percent;
    p.ActiveNakladNacenkaMG = p.ActiveNakladNacenkaMGIsLiveneed = 0;
    p.ActiveNakladNacenkaWithSummary = -std::fabs(p.ActiveNakladNacenkaWithSummary);
    repriceMainRows(NoValue, TRowRounding::rrCheck, true);
}

void TCashPricing::RepriceByChoice()
{
    // Unlike after a new discount, rounding follows the settings, and rows outside a partial
    // discount are not skipped: they are priced again from PRICE_OUT without the check's percent.
    repriceMainRows(NoValue, TRowRounding::rrInvoice, false);
}

void TCashPricing::repriceMainRows(double DscSummary, TRowRounding Rounding, bool SkipNotPartial)
{
    // Asked once for the whole pass, so that all rows are priced under the same answer.
    const bool fixedActive = fixedDiscountsNow();
    // The sum still to be given away. From -50, a row of 2 units lowered by 10 each takes 20 and
    // leaves -30 for the next row; the remainder is kept from rising above 0.
    double s = DscSummary;
    forEachRow(FRows, [&] {
        // Child rows and rows without a selling price keep the price they have.
        if (!isMainRow(FRows) || money(FRows, "PRICE_OUT").isZero())
            return;
        if (SkipNotPartial && FCheck.ActiveNakladPartialDiscount && rowField(FRows, "ISPARTIALDISCOUNT")->AsLargeInt() == 0)
            return;
        FRows->Edit();
        setRecordPrice(s, Rounding, fixedActive);
        FRows->Post();
        // The feature of the sum this row took is deducted.
        if (!std::isnan(DscSummary))
            s = std::min(0.0, s - rowQuantity(FRows) * (money(FRows, "PRICE") - money(FRows, "PRICE_OUT")).toDouble());
    });
    // Runs after the loop because it needs the total of the final prices.
    CheckSKRovn();
}

// Brings the total of a discounted check to a tenth by changing the price of one row. It does
// nothing when the setting is off, when rounding is disabled for a non-cash payment, when the
// check is empty or when no discount is active.
void TCashPricing::CheckSKRovn()
{
    if (!Settings.DefaultSkRovn || (Settings.DisableRoundForCashPay && FModes.PayType != TTypeClose::tcNal))
        return;
    if (FRows->RecordCount() == 0)
        return;
    const TCashCheck& p = FCheck;
    if (p.ActiveNakladNacenka == 0 && p.ActiveNakladNacenkaIsLiveneed == 0 && p.ActiveNakladNacenkaMG == 0
        && p.ActiveNakladNacenkaWithSummary == 0)
        return;
    const double total = ShowSumma().toDouble();
    const double tenth = kmRoundTo(total, -1);
    // The total already ends in a full tenth, so no row needs to change.
    if (kmRoundTo(total, -2) == tenth)
        return;
    const int recNo = FRows->RecNo();
    // Searches from the end and changes the first row found with a positive quantity.
    for (FRows->Last(); !FRows->Bof(); FRows->Prior()) {
        if (rowField(FRows, "QUANTITY")->AsLargeInt() <= 0)
            continue;
        const double q = rowQuantity(FRows);
        // The difference is spread over the row's quantity. A total of 123.47 goes to 123.50, so a
        // row of 2 units at 10.00 must come to 20.03, which makes its price 10.015.
        const double price = (money(FRows, "PRICE").toDouble() * q - (total - tenth)) / q;
        FRows->Edit();
        // More decimals than usual are kept here, since rounding to price digits could lose the
        // correction again.
        rowField(FRows, "PRICE")->SetAsCurrency(Currency::fromDouble(kmRoundTo(price, -6)));
        FRows->Post();
        break;
    }
    if (recNo > 0)
        FRows->SetRecNo(recNo);
}

// Tests the check's total before discounts against the general minimum and then against the
// minimum of a coupon. Warnings are told only if ShowWarnings is set; the result is the same
// without them.
bool TCashPricing::CheckDiscountAllowed(bool Force, bool ShowWarnings, qint64 CouponID, TFbDatabase* DB,
                                        QList<TCashNotice>* Notices)
{
    const auto warn = [&](const QString& Text) {
        if (ShowWarnings)
            CashTell(Notices, Text, QStringLiteral(" "), 10, mtWarning);
    };
    const double base = SaleTotal().toDouble();
    const TCashCheck& p = FCheck;
    const double minimum = Settings.MinRosnSummaryForDiscount;
    const bool modified = FModes.PayType != TTypeClose::tcNal || FModes.Mode != TClientMode::cmNone
                          || p.ActiveNakladNacenka != 0 || p.ActiveNakladNacenkaIsLiveneed != 0;
    // A minimum of 0 turns this test off. Force applies it before a discount is set, when the
    // check itself shows no change yet.
    if (minimum > 0 && base < minimum && (Force || modified)) {
        warn(QStringLiteral("Текущими настройками запрещена скидка и модификация чека при сумме меньше ")
             + FormatFloat(QStringLiteral("### ### ### ###.00"), minimum));
        return false;
    }
    // A coupon given by the caller takes precedence over the one already used in the check.
    // Without either, the general minimum was the last test.
    const qint64 coupon = CouponID != 0 ? CouponID : FCheck.FDSC_CP_ID_USED;
    if (coupon == 0)
        return true;
    const QVariantList row = FIBQueryValues(
        QStringLiteral("select a.id,a.min_summary_use from discount_coupon_types a join discount_coupons b on "
                       "a.id=b.id_discount_coupon_types where b.id = :ID"),
        {QStringLiteral("ID")}, {coupon}, DB);
    if (row.isEmpty()) {
        warn(QStringLiteral("При проверке возможности скидки на купон не найдены данные для типового купона (ID купона = ")
             + QString::number(coupon) + u')');
        return false;
    }
    const Currency least = AsCurrency(row.value(1));
    const bool ok = Currency::fromDouble(base) > least;
    if (!ok)
        warn(QStringLiteral("Недостаточная сумма чека для применения купона, необходимо: ")
             + QString::number(least.toDouble(), 'f', 2));
    return ok;
}

bool TCashPricing::PriceCashScriptExecute(const TPriceCashScript& Script)
{
    TCashCheck& p = FCheck;
    // The discount before the script is kept, so that rows are repriced only if one of these
    // values differs afterwards.
    const double n = p.ActiveNakladNacenka, l = p.ActiveNakladNacenkaIsLiveneed, s = p.ActiveNakladNacenkaWithSummary;
    bool ok = true;
    try {
        const TPriceScriptResult r = RunPriceCashScript(Script, FShared, FModes, FRows, p.CurrStorage);
        p.ActiveNakladNacenka = r.CurrentDocPercent;
        p.ActiveNakladNacenkaWithSummary = r.CurrentDocPercentWithSummary;
        p.ActiveNakladNacenkaIsLiveneed = r.CurrentDocPercentIsLiveneed;
        p.AdvOsnov = r.Osnov[0];
        p.AdvOsnovBN = r.Osnov[1];
        p.AdvOsnovBN1 = r.Osnov[2];
        p.AdvOsnovSert = r.Osnov[3];
        p.AdvSection = r.Section[0];
        p.AdvSectionBN = r.Section[1];
        p.AdvSectionBN1 = r.Section[2];
        p.AdvSectionSert = r.Section[3];
        // Types and modes that are not enabled are passed over. If several enabled ones are
        // listed, the last one stays selected.
        for (TTypeClose t : r.PayTypesOn)
            if (FModes.PayTypeEnabled(t))
                FModes.PayType = t;
        for (TClientMode m : r.ModesOn)
            if (FModes.ModeEnabled(m))
                FModes.Mode = m;
    } catch (const std::exception& e) {
        // A failing script is reported and makes the result false, but the exception does not
        // reach the caller.
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при выполнении скрипта"), 10);
        ok = false;
    }
    if (p.ActiveNakladNacenka != n || p.ActiveNakladNacenkaIsLiveneed != l || p.ActiveNakladNacenkaWithSummary != s)
        DoNacenka(p.ActiveNakladNacenka, p.ActiveNakladNacenkaIsLiveneed, p.ActiveNakladNacenkaMG,
                  p.ActiveNakladNacenkaMGIsLiveneed, NoValue);
    return ok;
}

// Runs all scripts of the category in list order. The result tells whether one was found, not
// whether it succeeded.
bool TCashPricing::RunPriceScriptActionsByCode(const QList<TPriceCashScript>& Scripts, const QString& Code)
{
    bool any = false;
    for (const TPriceCashScript& s : Scripts)
        if (s.Category == Code) {
            PriceCashScriptExecute(s);
            any = true;
        }
    return any;
}

// Applies the default discount if both the time window and the minimum total allow it. A refusal
// returns false before any price or percent is touched.
bool TCashPricing::DoNacDef(const QTime& Now, TFbDatabase* DB)
{
    const QString word = QStringLiteral("DefaultSK");
    if (!CheckNowTime(DayFraction(FShared.GetTimeMinDiscountFor(word)), DayFraction(FShared.GetTimeMaxDiscountFor(word)), Now,
                      QStringLiteral("Жесткая скидка в это время запрещена")))
        return false;
    // Force is on because the discount is not in the check yet, so the minimum would otherwise not
    // be tested for a plain cash check.
    if (!CheckDiscountAllowed(true, true, 0, DB))
        return false;
    DoNacenka(FShared.GetDocReasonPercent(word, QString()), FShared.GetDocReasonPercentIsLiveneed(word, QString()),
              NoValue, NoValue, NoValue);
    return true;
}

QString TCashPricing::NacDefCaption() const
{
    // Shows the general percent; the separate one for ISLIVENEED rows is not part of the caption.
    return FloatToStr(FShared.GetDocReasonPercent(QStringLiteral("DefaultSK"), QString())) + u'%';
}
