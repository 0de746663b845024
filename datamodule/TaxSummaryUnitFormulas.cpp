/*
 * Converts between prices, sums, VAT parts and mark-up percents, and looks up the percent and
 * discount limits of vital drugs. The settings live in one record behind a mutex; a formula takes
 * a copy, then computes on it without holding the lock. Price from percent and percent from price
 * choose their base through the same helpers, so a change to a helper moves both directions
 * together. Intermediate results are rounded to Currency at fixed steps, so merging or reordering
 * steps can change the last digits. The SQL builders express sums and margins as text for queries.
 */
#include "datamodule/TaxSummaryUnit.h"

#include "core/kmMath.h"
#include "datamodule/DBMainUnitHelpers.h"
#include "datamodule/DBMainUnitPrices.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

// The mutex is not recursive: code that holds it must use values() and not TaxSummaryValues, which
// would lock it again and hang.
QMutex& valuesLock()
{
    static QMutex m;
    return m;
}

TTaxSummaryValues& values()
{
    static TTaxSummaryValues v;
    return v;
}

// A rate of -100 (goods without VAT) counts as 0.
int vatRate(int Rate)
{
    return Rate == -100 ? 0 : Rate;
}

double v(int Rate)
{
    return TaxSummary::VatFactor(Rate);
}

double D(Currency c)
{
    return c.toDouble();
}

Currency R(double x)
{
    return Currency::fromDouble(x);
}

Currency KR(double x, int Digits, int Mode = rpDefault)
{
    return Currency::fromDouble(kmRoundTo(x, Digits, Mode));
}

// The smallest of the two above 0, else 0.
Currency minPositive(Currency A, Currency B)
{
    if (A > Currency() && B > Currency())
        return std::min(A, B);
    if (A > Currency())
        return A;
    if (B > Currency())
        return B;
    return {};
}

// A group of -1 falls back to the rate itself, and a negative filter lets everything through. Rate
// 10 without a group is dropped by filter 20, and filter 0 is a real filter. The comparison uses
// the raw value, so -100 does not match 0.
bool groupFiltered(int NDSValue, int NDSGroup, int FilterNDSGroup)
{
    const int group = NDSGroup == -1 ? NDSValue : NDSGroup;
    return FilterNDSGroup >= 0 && FilterNDSGroup != group;
}

// The percent base B and added price A of the ordinary mark-up formulas (step 2).
void ordinaryBase(int F, Currency R0, Currency PriceFirst, Currency& B, Currency& A)
{
    // With a producer's price of 100 and a registry price of 90, formulas 0 and 3 give B = 100 and
    // A = 100, formulas 1 and 2 give B = 90 and A = 100, and formula 4 gives 90 for both. At a
    // registry price of 120 formula 2 takes B = 100, the lower one, while formula 1 takes 120.
    // Without a registry price B is the producer's price.
    B = R0;
    A = PriceFirst;
    if (R0.isZero() || ((F == 0 || F == 3) && R0 != PriceFirst) || (F == 2 && R0 > PriceFirst))
        B = PriceFirst;
    if (F == 4 && R0 != PriceFirst)
        A = B = minPositive(PriceFirst, R0);
}

// The purchase price as formula 3 adds it.
Currency purchaseForFormula3(const TTaxSummaryValues& p, Currency PriceIN, int NDS_IN, int FNT)
{
    // Brings the purchase price to the VAT basis of the mark-up type: type 1 works without VAT and
    // type 2 with it. The conversion is made just where the stored price is on the other basis.
    // Both directions of formula 3 call this, so they add and subtract the same amount.
    if (FNT == 1 && !p.IsNDSOut)
        return R(D(PriceIN) / v(NDS_IN));
    if (FNT == 2 && p.IsNDSOut)
        return R(D(PriceIN) * v(NDS_IN));
    return PriceIN;
}

// Base and added price of the vital-drug formulas (steps 1 and 2).
void vitalBase(const TTaxSummaryValues& p, Currency PriceIN, Currency PriceFirst, Currency R0, int NDS_IN, int FNT,
               int GF, bool W, Currency& Base, Currency& Add)
{
    // Base is what the percent is taken of, Add is what the mark-up is put on. GF 1, 3 and 4 take
    // the lower positive of the producer's and registry prices, other values the producer's price.
    Base = (GF == 1 || GF == 3 || GF == 4) ? minPositive(PriceFirst, R0) : PriceFirst;
    if (FNT == 2)
        Base = R(D(Base) * v(NDS_IN));
    if ((GF == 0 || GF == 1 || GF == 4) && !W) {
        // GF 4 caps the purchase price at the producer's price with VAT: for 115 against 100 at 10
        // percent it adds 110. The cap is applied before the VAT basis is changed below.
        Add = GF == 4 ? minPositive(PriceIN, R(D(PriceFirst) * v(NDS_IN))) : PriceIN;
        if (FNT == 1 && !p.IsNDSOut)
            Add = R(D(Add) / v(NDS_IN));
        else if (FNT == 2 && p.IsNDSOut)
            Add = R(D(Add) * v(NDS_IN));
    } else {
        // Here the mark-up goes on the base and not on the purchase price. For a base of 100, type
        // 3 and a rate of 10, Add is 110 while Base stays 100.
        Add = Base;
        if (FNT == 3 || W)
            Add = R(D(Add) * v(NDS_IN));
    }
}

// The organisations a look-up tries in turn: the organisation, its head, then all (0).
QList<qint64> orgOrder(qint64 ID_ORGS, qint64 ID_MAIN_ORG)
{
    // An ID of 0 means none given, and a head equal to the organisation is not tried twice. The
    // closing 0 makes the general rows the last resort.
    QList<qint64> orgs;
    if (ID_ORGS != 0)
        orgs << ID_ORGS;
    if (ID_MAIN_ORG != 0 && ID_MAIN_ORG != ID_ORGS)
        orgs << ID_MAIN_ORG;
    orgs << 0;
    return orgs;
}

// The first fitting row of an organisation wins, so the order of the list decides. A MAXPRICE of 0
// has no upper limit, and a limit includes its own price: with bands 50, 500 and 0 in that order,
// 50.00 takes the first and 50.01 the second. If no band of an organisation fits, the next
// organisation is tried. The result points into Bands, which the caller must keep alive.
const GNVLSREC* findBand(const QList<GNVLSREC>& Bands, Currency FirstPrice, qint64 ID_ORGS, qint64 ID_MAIN_ORG)
{
    for (qint64 org : orgOrder(ID_ORGS, ID_MAIN_ORG))
        for (const GNVLSREC& rec : Bands)
            if (rec.ID_ORGS == org && (rec.MAXPRICE.isZero() || FirstPrice <= rec.MAXPRICE))
                return &rec;
    return nullptr;
}

const TIsLiveneedNarcoticPercentREC* findNarcotic(const QList<TIsLiveneedNarcoticPercentREC>& Rows, qint64 ID_ORGS,
                                                  qint64 ID_MAIN_ORG)
{
    for (qint64 org : orgOrder(ID_ORGS, ID_MAIN_ORG))
        for (const TIsLiveneedNarcoticPercentREC& rec : Rows)
            if (rec.ID_ORG == org)
                return &rec;
    return nullptr;
}

} // namespace

TTaxSummaryValues TaxSummaryValues()
{
    QMutexLocker lock(&valuesLock());
    // The copy is made before the lock is released, so a reader sees one consistent set.
    return values();
}

TTaxSummaryValues SetTaxSummaryValues(TTaxSummaryValues Values)
{
    QMutexLocker lock(&valuesLock());
    // After the swap the parameter holds the former values, which are returned so that the caller
    // can restore them.
    std::swap(values(), Values);
    return Values;
}

namespace TaxSummary {

double VatFactor(int Rate)
{
    return 1.0 + vatRate(Rate) / 100.0;
}

// With priority 0 the invoice's registry price is preferred, otherwise the other one. The second
// is a fallback when the first is not above zero, and 0 means that there is no registry price.
Currency GetRegistryPriceByPriority(Currency PriceRegistry, Currency PriceRegistryInvoice)
{
    const bool invoiceFirst = TaxSummaryValues().MaxOutPriceFromRegistryPriority == 0;
    const Currency first = invoiceFirst ? PriceRegistryInvoice : PriceRegistry;
    const Currency second = invoiceFirst ? PriceRegistry : PriceRegistryInvoice;
    if (first > Currency())
        return first;
    if (second > Currency())
        return second;
    return {};
}

// IsNDSOut set means that prices are kept without VAT, so there is nothing to strip. Otherwise 110
// at a rate of 10 gives 100.
Currency StripVATIfNDSOut(int Rate, Currency Price)
{
    if (TaxSummaryValues().IsNDSOut)
        return Price;
    return KR(D(Price) / v(Rate), -4);
}

Currency AddVATIfNotNDSOut(int Rate, Currency Price)
{
    if (!TaxSummaryValues().IsNDSOut)
        return Price;
    return KR(D(Price) * v(Rate), -4);
}

// The sum is taken as containing its VAT, and no setting is read. For 120 at a rate of 20 the sum
// without VAT is 100 and the VAT part 20.
Currency GetSummary(TSummaryType ParType, Currency Summary, int NDSValue, int NDSGroup, int FilterNDSGroup)
{
    if (groupFiltered(NDSValue, NDSGroup, FilterNDSGroup) || Summary.isZero())
        return {};
    switch (ParType) {
    case TSummaryType::stSummaryFull:
        return Summary;
    case TSummaryType::stSummaryNoNDS:
        return R(D(Summary) / v(NDSValue));
    case TSummaryType::stNDS: {
        const int r = vatRate(NDSValue);
        return kmRoundTo(R(D(Summary) * r / (r + 100)), -4, rpDefault);
    }
    }
    return {};
}

// RoundNDS decides where the VAT is rounded. For a price of 1.99 with VAT, rate 10 and quantity
// 10, mode 2 rounds the unit's VAT to 0.18 and gives 1.80, mode 1 rounds the total to 1.81, and
// other modes keep 1.8091.
Currency GetSummaryP(TSummaryType ParType, Currency Price, double QuantityDBL, int NDSValue, int NDSGroup,
                     int FilterNDSGroup)
{
    if (groupFiltered(NDSValue, NDSGroup, FilterNDSGroup) || Price.isZero() || QuantityDBL == 0)
        return {};
    const TTaxSummaryValues p = TaxSummaryValues();
    switch (ParType) {
    case TSummaryType::stSummaryFull:
        return KR(D(AddVATIfNotNDSOut(NDSValue, Price)) * QuantityDBL, -4);
    case TSummaryType::stSummaryNoNDS: {
        Currency price = StripVATIfNDSOut(NDSValue, Price);
        // In mode 2 the net unit price is rounded as well, so that the parts agree: 1.81 * 10 =
        // 18.10, and with the VAT of 1.80 that is the full 19.90.
        if (p.RoundNDS == 2)
            price = kmRoundTo(price, -2, rpDefault);
        return KR(D(price) * QuantityDBL, -4);
    }
    case TSummaryType::stNDS: {
        const int r = vatRate(NDSValue);
        // A price without VAT has its VAT computed on top, hence 100; a price with VAT contains
        // it, hence rate + 100.
        const double divisor = p.IsNDSOut ? 100.0 : r + 100.0;
        if (p.RoundNDS == 2) {
            const Currency unit = KR(r * D(Price) / divisor, -2);
            return KR(D(unit) * QuantityDBL, -4);
        }
        const Currency s = R(D(Price) * QuantityDBL * r / divisor);
        return kmRoundTo(s, p.RoundNDS == 1 ? -2 : -4, rpDefault);
    }
    }
    return {};
}

Currency GetSummaryP1(TSummaryType ParType, Currency Price, qint64 Quantity, qint32 QuantityDNMR, int NDSValue,
                      int NDSGroup, int FilterNDSGroup)
{
    return GetSummaryP(ParType, Price, RationalToFloat(TRational(Quantity, QuantityDNMR)), NDSValue, NDSGroup,
                       FilterNDSGroup);
}

// The arguments are pasted into the text as they stand, so a compound expression must bring its
// own parentheses. With a quantity field F is a price; without one it is a sum, and RoundNDS has
// no effect.
QString GetSummarySQL(TSummaryType ParType, const QString& F, const QString& Q, const QString& V, const QString& G,
                      const QString& FilterNDSGroupList, const QString& FilterNDSGroupListExclude)
{
    // The rate with -100 (no VAT) read as 0, so that the database never divides by zero; the
    // divisor a double, so that exact numerics are not truncated by the division.
    const QString rate = QStringLiteral("iif(") + V + QStringLiteral("=-100,0,") + V + u')';
    // K is the share of VAT within an amount that includes it: 20 / 120 for a rate of 20.
    const QString K = rate + QStringLiteral("/(") + rate + QStringLiteral("+100e0)");
    const qint16 roundNDS = TaxSummaryValues().RoundNDS;
    auto KRSql = [](const QString& e) { return TDMHelpers::kmRoundToSQL(e, -2, 100); };
    QString E;
    if (ParType == TSummaryType::stSummaryFull) {
        E = Q.isEmpty() ? F : Q + u'*' + F;
    } else if (!Q.isEmpty()) {
        QString X;
        // As in GetSummaryP, mode 1 rounds the VAT of the whole line and mode 2 that of one unit
        // before multiplying.
        if (roundNDS == 1)
            X = KRSql(Q + u'*' + F + u'*' + K);
        else if (roundNDS == 2)
            X = Q + u'*' + KRSql(F + u'*' + K);
        else
            X = Q + u'*' + F + u'*' + K;
        // The parentheses make the group filters below multiply the whole difference. A null VAT
        // part counts as 0, which leaves the full sum.
        E = ParType == TSummaryType::stNDS ? X : u'(' + Q + u'*' + F + QStringLiteral("-coalesce(") + X + QStringLiteral(",0))");
    } else if (ParType == TSummaryType::stSummaryNoNDS) {
        // F - F*K rather than F*(1-K): K of integer columns would divide as integers.
        E = u'(' + F + u'-' + F + u'*' + K + u')';
    } else {
        E = F + u'*' + K;
    }
    // The filters test the raw column, so goods without VAT match -100 and not 0. A row that is
    // filtered out contributes 0 and is not removed from the query.
    const QString C = G.isEmpty() ? V : G;
    if (!FilterNDSGroupList.isEmpty())
        E += QStringLiteral("*iif(") + C + QStringLiteral(" in (") + FilterNDSGroupList + QStringLiteral("),1,0)");
    if (!FilterNDSGroupListExclude.isEmpty())
        E += QStringLiteral("*iif(") + C + QStringLiteral(" not in (") + FilterNDSGroupListExclude + QStringLiteral("),1,0)");
    return QStringLiteral("cast(") + E + QStringLiteral(" as tmoney_null)");
}

// Type 2 takes the sale's VAT off first: 120 with VAT of 20 against 80 gives 20, other types give
// 40. Each operand has its own coalesce, as one null would otherwise make the whole margin null.
QString GetMarginSQL(const QString& SummaryOut, const QString& SummaryIn, const QString& NDSOut, const QString&)
{
    QString S = SummaryOut;
    if (TaxSummaryValues().NacenType == 2)
        S = QStringLiteral("coalesce(") + S + QStringLiteral(",0)-coalesce(") + NDSOut + QStringLiteral(",0)");
    return QStringLiteral("(coalesce(") + S + QStringLiteral(",0)-coalesce(") + SummaryIn + QStringLiteral(",0))");
}

// Type 2 compares the sale price without VAT with the purchase price with VAT, and type 1 changes
// just the purchase price. Since one helper acts when IsNDSOut is set and the other when it is
// not, a single conversion takes effect in type 2. With prices that include VAT, 132 against 100
// at 10 percent gives 20 in type 2 and 32 in type 1.
double GetNacenPercent(int NDS_OUT, int NDS_IN, Currency PriceOut, Currency PriceIn)
{
    const int nacenType = TaxSummaryValues().NacenType;
    if (nacenType == 1 || nacenType == 2)
        PriceIn = AddVATIfNotNDSOut(NDS_IN, PriceIn);
    if (nacenType == 2)
        PriceOut = StripVATIfNDSOut(NDS_OUT, PriceOut);
    // Tested after the conversion, as this is the value divided by.
    if (PriceIn.isZero())
        return 100;
    return kmRoundTo((D(PriceOut) / D(PriceIn) - 1) * 100, -2, rpDefault);
}

double GetPercent(double MaxValue, double MinValue, int RoundN)
{
    const double result = MinValue == 0 ? 100.0 : (MaxValue / MinValue - 1) * 100;
    return RoundN == -100 ? result : kmRoundTo(result, RoundN, rpDefault);
}

// Chooses one of three ways: the vital-drug formulas, formula 5 as a plain mark-up on the purchase
// price, or the ordinary formulas on the base from ordinaryBase. GetFirstPercent goes the opposite
// way with the same choice, so the branches of the two have to stay in step.
Currency GetOutPriceFromFirstPercent(double Percent, Currency PriceIN, Currency PriceFirst, Currency PriceRegistry,
                                     Currency PriceRegistryInvoice, int NDS_OUT, int NDS_IN, int IsLiveNeed, int,
                                     int ISWHSStorage, int FNT, int GF)
{
    const TTaxSummaryValues p = TaxSummaryValues();
    const Currency R0 = GetRegistryPriceByPriority(PriceRegistry, PriceRegistryInvoice);
    const bool W = ISWHSStorage != 0 && p.IsLiveNeedPercWHSStorages;
    Currency result;
    if (IsLiveNeed == 1 && p.IsLiveNeedPercEnabled) {
        Currency base, add;
        vitalBase(p, PriceIN, PriceFirst, R0, NDS_IN, FNT, GF, W, base, add);
        // With a base of 100, an added price of 110 and 15 percent the price is 125. A percent of
        // 0 still gives the added price, unlike in the other two branches.
        result = R(D(base) * Percent / 100 + D(add));
        if (FNT == 1 && !p.IsNDSOut)
            result = R(D(result) * v(NDS_OUT));
    } else if (p.FirstPercentFormula == 5) {
        result = Percent == 0 ? Currency() : R(D(PriceIN) * (1 + Percent / 100));
    } else {
        const int F = p.FirstPercentFormula;
        Currency B, A;
        ordinaryBase(F, R0, PriceFirst, B, A);
        if (FNT == 2 && NDS_IN != 0) {
            B = R(D(B) * v(NDS_IN));
            A = R(D(A) * v(NDS_IN));
        }
        // No percent means no price here: the result is 0, not the price without a mark-up.
        if (Percent == 0)
            return {};
        const Currency M = R(D(B) * Percent / 100);
        // Formula 3 puts the mark-up on the purchase price, the others on A. With formula 1,
        // prices of 100 and 90 and 20 percent, M is 18 and the result 118. The base stands in when
        // there is no producer's price.
        if (F == 3)
            result = purchaseForFormula3(p, PriceIN, NDS_IN, FNT) + M;
        else
            result = (A.isZero() ? B : A) + M;
        if (FNT == 1 && NDS_OUT != 0)
            result = R(D(result) * v(NDS_OUT));
    }
    // Cut off and not rounded, so that a positive price does not end up above the computed one.
    return kmRoundTo(result, -2, rpTruncate);
}

// The result is not rounded. A zero base gives 100, which avoids the division.
double GetFirstPercent(Currency PriceOut, Currency PriceIn, Currency PriceFirst, Currency PriceRegistry,
                       Currency PriceRegistryInvoice, int NDS_OUT, int NDS_IN, int IsLiveneed, int ISWHSStorage,
                       int FNT, int GF)
{
    const TTaxSummaryValues p = TaxSummaryValues();
    const Currency R0 = GetRegistryPriceByPriority(PriceRegistry, PriceRegistryInvoice);
    if (IsLiveneed == 1 && p.IsLiveNeedPercEnabled) {
        double out = D(PriceOut);
        if (FNT == 1 && !p.IsNDSOut)
            out /= v(NDS_OUT);
        Currency base, add;
        vitalBase(p, PriceIn, PriceFirst, R0, NDS_IN, FNT, GF, ISWHSStorage != 0 && p.IsLiveNeedPercWHSStorages, base,
                  add);
        // Undoes the vital formula: a sale price of 125 with 110 added on a base of 100 gives 15.
        return base.isZero() ? 100.0 : (out - D(add)) / D(base) * 100;
    }
    const int F = p.FirstPercentFormula;
    if (F == 5)
        return PriceIn.isZero() ? 100.0 : (D(PriceOut) / D(PriceIn) - 1) * 100;
    Currency B, A;
    ordinaryBase(F, R0, PriceFirst, B, A);
    // Type 2 raises the base and added price to include VAT, while type 1 lowers the sale price
    // instead, so that both sides of the subtraction are on one basis.
    if (FNT == 2 && NDS_IN != 0) {
        B = R(D(B) * v(NDS_IN));
        A = R(D(A) * v(NDS_IN));
    } else if (FNT == 1 && !p.IsNDSOut) {
        PriceOut = R(D(PriceOut) / v(NDS_OUT));
    }
    if (B.isZero())
        return 100;
    if (F == 3)
        return D(PriceOut - purchaseForFormula3(p, PriceIn, NDS_IN, FNT)) / D(B) * 100;
    // For a sale price of 118, A = 100 and B = 90 this is 18 / 90, or 20 percent.
    return D(PriceOut - A) / D(B) * 100;
}

Currency GetMaxPriceFromRegistry(double Percent, double PercentOpt, Currency PriceRegistry,
                                 Currency PriceRegistryInvoice, int NDS_OUT, int NDS_IN, int, int, int FNT)
{
    const Currency R0 = GetRegistryPriceByPriority(PriceRegistry, PriceRegistryInvoice);
    if (R0.isZero())
        return {};
    const double r = D(R0);
    Currency result;
    // Both mark-ups are taken of the registry price; the second is not compounded on the first.
    // For a price of 100, rates of 10, PercentOpt 10 and Percent 20, types 0 and 3 give 121 + 20 =
    // 141, since Percent applies to the price without VAT. Type 1 gives 130 * 1.1 = 143, and type
    // 2 gives 121 + 22 = 143.
    if (FNT == 0 || FNT == 3) {
        result = R(r * v(NDS_IN) * (1 + PercentOpt / 100) + r * Percent / 100);
    } else if (FNT == 1) {
        result = R(D(R(r * (1 + PercentOpt / 100) + r * Percent / 100)) * v(NDS_OUT));
    } else {
        const double withVat = D(R(r * v(NDS_IN)));
        result = R(withVat * (1 + PercentOpt / 100) + withVat * Percent / 100);
    }
    return kmRoundTo(result, -2, rpTruncate);
}

double CheckMaxPercent(double CurrMaxPercent, Currency FirstPrice, bool IsLiveNeed, bool IsNarcotic,
                       bool IsWHSStorage, qint64 ID_ORGS, qint64 ID_MAIN_ORG)
{
    const TTaxSummaryValues p = TaxSummaryValues();
    if (!IsLiveNeed || !p.IsLiveNeedPercEnabled)
        return CurrMaxPercent;
    const bool W = IsWHSStorage && p.IsLiveNeedPercWHSStorages;
    // A local copy that must outlive the pointers found in it below.
    const TGNVLSTables tables = GNVLSTables();
    // A narcotic row takes precedence over the price bands, which serve when none is found. For a
    // wholesale storage a PercentOpt of 0 falls back to Percent; a band's MAXPERCENTOPT is used as
    // it is, even when 0.
    if (IsNarcotic)
        if (const TIsLiveneedNarcoticPercentREC* n = findNarcotic(tables.NarcoticPercents, ID_ORGS, ID_MAIN_ORG))
            return W ? (n->PercentOpt != 0 ? n->PercentOpt : n->Percent) : n->Percent;
    if (const GNVLSREC* band = findBand(tables.GNVLS, FirstPrice, ID_ORGS, ID_MAIN_ORG))
        return W ? band->MAXPERCENTOPT : band->MAXPERCENT;
    return 0;
}

double GetMaxPercentOpt(Currency FirstPrice, bool IsLiveNeed, bool IsNarcotic, qint64 ID_ORGS, qint64 ID_MAIN_ORG)
{
    if (!IsLiveNeed || !TaxSummaryValues().IsLiveNeedPercEnabled)
        return 0;
    const TGNVLSTables tables = GNVLSTables();
    if (IsNarcotic)
        if (const TIsLiveneedNarcoticPercentREC* n = findNarcotic(tables.NarcoticPercents, ID_ORGS, ID_MAIN_ORG))
            return n->PercentOpt != 0 ? n->PercentOpt : n->Percent;
    if (const GNVLSREC* band = findBand(tables.GNVLS, FirstPrice, ID_ORGS, ID_MAIN_ORG))
        return band->MAXPERCENTOPT;
    return 0;
}

int GetMaxDiscountGNVLS(Currency FirstPrice, qint64 ID_ORGS, qint64 ID_MAIN_ORG)
{
    const TGNVLSTables tables = GNVLSTables();
    if (const GNVLSREC* band = findBand(tables.GNVLS, FirstPrice, ID_ORGS, ID_MAIN_ORG))
        return band->MAXDISCOUNT;
    // Without a band the discount has no limit, so a caller should compare with this value and not
    // do arithmetic on it.
    return INT_MAX;
}

// The invoice's registry price comes before the registry price here, the reverse of the other
// formulas. Both are Currency, so the compiler does not notice a swap.
Currency GetFirstPriceFromOutPrice(int NDS_OUT, int NDS_IN, int IsLiveNeed, int FNT, int, Currency PriceRegistryInvoice,
                                   Currency PriceRegistry, Currency PriceIn, Currency PriceOut, double Percent)
{
    const TTaxSummaryValues p = TaxSummaryValues();
    Currency result;
    if (IsLiveNeed != 0 && p.IsLiveNeedPercEnabled) {
        // Takes the difference between sale and purchase price as the mark-up: 125 - 110 at 15
        // percent gives 100. A percent of 0 cannot be divided by and returns the purchase price.
        result = Percent == 0 ? PriceIn : R(D(PriceOut - PriceIn) / Percent * 100);
    } else {
        Currency R0 = GetRegistryPriceByPriority(PriceRegistry, PriceRegistryInvoice);
        // Formula 0 ignores the registry price, which sends the calculation below to the plain
        // division.
        if (p.FirstPercentFormula == 0)
            R0 = Currency();
        if (FNT == 1)
            PriceOut = StripVATIfNDSOut(NDS_OUT, PriceOut);
        if (p.FirstPercentFormula == 3) {
            result = Percent == 0 ? Currency() : R(D(PriceOut - PriceIn) / Percent * 100);
        } else {
            // With a registry price the mark-up is a share of it and is subtracted: 118 - 90 * 20
            // / 100 = 100. Without one the price itself was the base: 120 / 1.2 = 100.
            result = !R0.isZero() ? R(D(PriceOut) - D(R0) * Percent / 100) : R(D(PriceOut) / (1 + Percent / 100));
            if (FNT == 2 && NDS_IN != 0)
                result = R(D(result) / v(NDS_IN));
        }
    }
    return kmRoundTo(result, -2, rpDefault);
}

} // namespace TaxSummary
