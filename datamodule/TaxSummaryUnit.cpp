/*
 * Accumulates a document's sums and their VAT parts in square matrices indexed by a pair of VAT
 * rates, and answers totals from them. The caller fills the Curr fields for a row and calls Add,
 * which completes missing sums through the TaxSummary formulas, books the row into its cells and
 * clears the fields for the next one. The matrices and the list of rates share one size and one
 * order, so they must change together. The window is reached through a registered interface, and
 * the calls do nothing when there is none.
 */
#include "datamodule/TaxSummaryUnit.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "core/kmMath.h"
#include "core/SysUtils.h"
#include "datamodule/DBMainUnit.h"

namespace {

constexpr int MatrixCount = 8;

// Text that is not a number becomes rate 0. Repeated values do no harm, because AddIndex gives a
// known rate its existing index.
QList<int> enumRates(TDM* dm)
{
    QList<int> rates;
    if (dm)
        for (const QString& value : dm->GetEnumArr(QStringLiteral("nds")))
            rates << StrToIntDef(value.trimmed(), 0);
    return rates;
}

} // namespace

TSummary::TSummary(QObject* AOwner, const QString& pCaption, TDM* dm)
    : TSummary(AOwner, pCaption, enumRates(dm))
{
}

TSummary::TSummary(QObject* AOwner, const QString& pCaption, const QList<int>& Rates) : QObject(AOwner)
{
    FCaption = pCaption;
    // The title is read as a property, so this unit needs no widget classes.
    if (FCaption.isEmpty() && AOwner && AOwner->isWidgetType())
        FCaption = AOwner->property("windowTitle").toString();
    for (int rate : Rates)
        AddIndex(rate);
    AddIndex(TaxSummary::OtherRate);
    Clear();
}

TSummary::~TSummary()
{
    // The window is told to close while the object is still whole, as it was given a pointer to it
    // in ShowSummary.
    if (ITaxSummaryWindow* w = Registered<ITaxSummaryWindow>())
        w->CloseSummary(this);
}

TSummary::TMatrix* TSummary::Matrices(int i)
{
    // Lets AddIndex and Clear treat the matrices alike. A new matrix has to be entered here,
    // counted in MatrixCount and copied in AssignTo, or it would keep its old size when a rate is
    // added.
    TMatrix* all[MatrixCount] = {&FOut, &FOut1, &FSup, &FIn, &FNDSOut, &FNDSOut1, &FNDSSup, &FNDSIn};
    return all[i];
}

int TSummary::GetIndex(int NDSValue) const
{
    return int(FNDSValues.indexOf(NDSValue));
}

int TSummary::AddIndex(int NDSValue)
{
    const int found = GetIndex(NDSValue);
    if (found >= 0)
        return found;
    const int n = int(FNDSValues.size());
    for (int i = 0; i < MatrixCount; ++i) {
        // The cells are laid out row by row, so a wider matrix needs each old cell moved to a new
        // offset. Going from 2 rates to 3, cell (1,0) moves from 1*2+0 = 2 to 1*3+0 = 3. The new
        // row and column start at zero.
        TMatrix& m = *Matrices(i);
        TMatrix grown(size_t((n + 1) * (n + 1)));
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
                grown[size_t(r * (n + 1) + c)] = m[size_t(r * n + c)];
        m.swap(grown);
    }
    // Appended after all matrices have grown, since the loop relies on the old count n.
    FNDSValues << NDSValue;
    return n;
}

int TSummary::GetValue(int index) const
{
    if (index < 0 || index >= FNDSValues.size())
        throw Exception(QStringLiteral("Неверный индекс \"") + QString::number(index)
                        + QStringLiteral("\" для массива значений ставок НДС (Функция TSummary.GetValue)"));
    return FNDSValues[index];
}

void TSummary::Clear()
{
    // Zeroes the cells but keeps their number: the rates stay in the list after a Clear.
    for (int i = 0; i < MatrixCount; ++i)
        std::fill(Matrices(i)->begin(), Matrices(i)->end(), Currency());
    ClearTMP();
    FQuantity = TRational();
    FRecordCount = 0;
}

void TSummary::ClearTMP()
{
    CurrQuantity = TRational();
    CurrPriceOut = CurrPriceOut1 = CurrPriceSup = CurrPriceIn = Currency();
    CurrSummaryOut = CurrSummaryOut1 = CurrSummarySup = CurrSummaryIn = Currency();
    CurrSummaryNDSOut = CurrSummaryNDSOut1 = CurrSummaryNDSSup = CurrSummaryNDSIn = Currency();
    CurrNDSOut = CurrNDSSup = CurrNDSIn = 0;
}

// Sums and VAT parts that the caller left at zero are worked out here; nonzero ones are booked as
// given. The order matters: sums first, as the VAT parts are taken from them, and ClearTMP last,
// so that a value of this row cannot pass for a given one in the next.
void TSummary::Add()
{
    const int other = GetIndex(TaxSummary::OtherRate);
    int out = GetIndex(CurrNDSOut), sup = GetIndex(CurrNDSSup), in = GetIndex(CurrNDSIn);
    FQuantity = FQuantity + CurrQuantity;
    ++FRecordCount;
    const double q = RationalToFloat(CurrQuantity);
    // A price of 12.50 and a quantity of 3 give 37.50, unless the row already brought its own sum.
    auto sum = [q](Currency& s, Currency price) {
        if (s.isZero())
            s = Currency::fromDouble(kmRoundTo(price.toDouble() * q, -4, rpDefault));
    };
    sum(CurrSummaryOut, CurrPriceOut);
    sum(CurrSummaryOut1, CurrPriceOut1);
    sum(CurrSummarySup, CurrPriceSup);
    sum(CurrSummaryIn, CurrPriceIn);
    auto vat = [q](Currency& part, Currency s, Currency price, int rate) {
        if (!part.isZero())
            return;
        // The catch-all rate is INT_MAX, and adding 100 to it in the VAT formula would overflow,
        // so its VAT part is computed at rate 0.
        if (rate == TaxSummary::OtherRate || rate == -100)
            rate = 0;
        part = !s.isZero() ? TaxSummary::GetSummary(TSummaryType::stNDS, s, rate)
                           : TaxSummary::GetSummaryP(TSummaryType::stNDS, price, q, rate);
    };
    vat(CurrSummaryNDSOut, CurrSummaryOut, CurrPriceOut, CurrNDSOut);
    // The second sale sum has no rate of its own and shares the sale rate.
    vat(CurrSummaryNDSOut1, CurrSummaryOut1, CurrPriceOut1, CurrNDSOut);
    vat(CurrSummaryNDSSup, CurrSummarySup, CurrPriceSup, CurrNDSSup);
    vat(CurrSummaryNDSIn, CurrSummaryIn, CurrPriceIn, CurrNDSIn);
    // Rates outside the list go to the catch-all row or column. The constructor always adds that
    // rate, so the index exists.
    if (out < 0)
        out = other;
    if (sup < 0)
        sup = other;
    if (in < 0)
        in = other;
    const int n = int(FNDSValues.size());
    // The row is the sale rate; the column is the supplier's rate, or the incoming rate for FIn
    // and FNDSIn. With rates 10, 20 and the catch-all, a sale at 20 supplied at 10 and incoming at
    // an unlisted rate lands in cells 3 and 5.
    const size_t os = size_t(out * n + sup), oi = size_t(out * n + in);
    FOut[os] += CurrSummaryOut;
    FOut1[os] += CurrSummaryOut1;
    FSup[os] += CurrSummarySup;
    FNDSOut[os] += CurrSummaryNDSOut;
    FNDSOut1[os] += CurrSummaryNDSOut1;
    FNDSSup[os] += CurrSummaryNDSSup;
    FIn[oi] += CurrSummaryIn;
    FNDSIn[oi] += CurrSummaryNDSIn;
    ClearTMP();
}

// An argument of -1 means every rate on that side, so the default call sums the whole matrix.
Currency TSummary::Read(const TMatrix& M, int NDS, int NDSGR) const
{
    const int n = int(FNDSValues.size());
    const int row = NDS == -1 ? -1 : GetIndex(NDS);
    const int col = NDSGR == -1 ? -1 : GetIndex(NDSGR);
    // An unlisted rate reads as zero even if Add has booked rows with it; those are found under
    // OtherRate.
    if ((NDS != -1 && row < 0) || (NDSGR != -1 && col < 0))
        return {};
    Currency result;
    for (int r = 0; r < n; ++r) {
        if (row >= 0 && r != row)
            continue;
        for (int c = 0; c < n; ++c)
            if (col < 0 || c == col)
                result += M[size_t(r * n + c)];
    }
    return result;
}

Currency TSummary::GetSummaryWoNDSOut(int NDS, int NDSGR) const
{
    return GetSummaryOut(NDS, NDSGR) - GetSummaryNDSOUT(NDS, NDSGR);
}

Currency TSummary::GetSummaryWoNDSOut1(int NDS, int NDSGR) const
{
    return GetSummaryOut1(NDS, NDSGR) - GetSummaryNDSOUT1(NDS, NDSGR);
}

Currency TSummary::GetSummaryWoNDSSup(int NDS, int NDSGR) const
{
    return GetSummarySup(NDS, NDSGR) - GetSummaryNDSSup(NDS, NDSGR);
}

Currency TSummary::GetSummaryWoNDSIN(int NDS, int NDSGR) const
{
    return GetSummaryIn(NDS, NDSGR) - GetSummaryNDSIn(NDS, NDSGR);
}

Currency TSummary::GetSummaryMargin(int NDS, int NDSGR) const
{
    return GetSummaryOut(NDS, NDSGR) - GetSummarySup(NDS, NDSGR);
}

Currency TSummary::GetSummarySurcharge(int NDS, int NDSGR) const
{
    return GetSummaryOut(NDS, NDSGR) - GetSummaryOut1(NDS, NDSGR);
}

// Works on the totals of the selected cells, not on an average of row percents: sales of 125
// against 100 give 25. Without a supply sum the answer is 100.
Currency TSummary::GetSummaryPercent(int NDS, int NDSGR) const
{
    const Currency sup = GetSummarySup(NDS, NDSGR);
    if (sup.isZero())
        return Currency::fromInt(100);
    return Currency::fromDouble((GetSummaryOut(NDS, NDSGR).toDouble() / sup.toDouble() - 1) * 100);
}

Currency TSummary::GetSummarySurchargePercent(int NDS, int NDSGR) const
{
    const Currency out1 = GetSummaryOut1(NDS, NDSGR);
    if (out1.isZero())
        return Currency::fromInt(100);
    return Currency::fromDouble((GetSummaryOut(NDS, NDSGR).toDouble() / out1.toDouble() - 1) * 100);
}

void TSummary::AssignTo(TSummary* Dest) const
{
    if (!Dest)
        throw Exception(QStringLiteral("Cannot assign a TSummary to a nil"));
    // The rates travel with the matrices, because an index means nothing without the list it was
    // made from.
    Dest->FNDSValues = FNDSValues;
    Dest->FOut = FOut;
    Dest->FOut1 = FOut1;
    Dest->FSup = FSup;
    Dest->FIn = FIn;
    Dest->FNDSOut = FNDSOut;
    Dest->FNDSOut1 = FNDSOut1;
    Dest->FNDSSup = FNDSSup;
    Dest->FNDSIn = FNDSIn;
    Dest->FQuantity = FQuantity;
    Dest->FRecordCount = FRecordCount;
}

void TSummary::ShowSummary(bool Value)
{
    ITaxSummaryWindow* w = Registered<ITaxSummaryWindow>();
    if (!w)
        return;
    if (Value)
        w->ShowSummary(this);
    else
        w->CloseSummary(this);
}

bool TSummary::Visible() const
{
    ITaxSummaryWindow* w = Registered<ITaxSummaryWindow>();
    return w && w->SummaryShown(this);
}
