/*
 * Maps a dataset's per-rate columns to the fields of a TSummary and counts documents along the
 * way. Bind resolves the columns once per dataset, and AddRow then reads them for whichever row is
 * current, so it needs a prior Bind. Walk does the whole cycle for a loaded dataset with a local
 * instance.
 */
#include "journals/InvoicesListTotals.h"

#include "datamodule/TaxSummaryUnit.h"
#include "journals/InvoicesListQuery.h"
#include "platform/dataset/DataSet.h"

namespace invoicesListTotals {
namespace {

// A missing column and a null value both give zero, so a dataset need not have the columns of each
// rate.
Currency money(TField* f)
{
    return f && !f->IsNull() ? Currency::fromDouble(f->AsFloat()) : Currency();
}

} // namespace
} // namespace invoicesListTotals

TInvoicesListTotals::TInvoicesListTotals(TInvoicesListKind Kind, const QList<int>& Rates)
    : FKind(Kind), FRates(Rates)
{
    // Added to the own copy, so the catch-all goes through the same loops as the real rates.
    FRates << kInvoicesListOtherRate;
}

void TInvoicesListTotals::Reset()
{
    FLastID = QVariant();
    FDocs = 0;
}

void TInvoicesListTotals::Bind(TDataSet* DataSet)
{
    // Compared by pointer: a dataset reopened with new fields needs Unbind first.
    if (DataSet == FBound)
        return;
    FBound = DataSet;
    FFields.clear();
    FID = DataSet->FindField(QStringLiteral("ID"));
    for (int r : FRates) {
        const QString n = InvoicesListRateName(r);
        const auto f = [&](const char* prefix, const char* suffix) {
            return DataSet->FindField(QLatin1String(prefix) + n + QLatin1String(suffix));
        };
        FFields << TRate{r,
                         f("SUMMARY_GOODS_NDS", ""),
                         f("SUMMARY_NDS", ""),
                         f("SUMMARY_GOODS_NDS", "_OUT"),
                         f("SUMMARY_NDS", "_OUT"),
                         f("SUMMARY_GOODS_NDS", "_SUP"),
                         f("SUMMARY_NDS", "_SUP")};
    }
}

void TInvoicesListTotals::AddRow(TSummary* S)
{
    for (const TRate& r : FFields) {
        S->CurrNDSOut = r.rate;
        S->CurrSummarySup = invoicesListTotals::money(r.grossSup);
        S->CurrSummaryNDSSup = invoicesListTotals::money(r.vatSup);
        // The _OUT columns change place with the kind: secondary sums (Out1) for outgoing
        // documents, the sale sums for incoming ones.
        if (FKind == TInvoicesListKind::Out) {
            S->CurrSummaryOut = invoicesListTotals::money(r.gross);
            S->CurrSummaryNDSOut = invoicesListTotals::money(r.vat);
            S->CurrSummaryOut1 = invoicesListTotals::money(r.grossOut);
            S->CurrSummaryNDSOut1 = invoicesListTotals::money(r.vatOut);
        } else {
            S->CurrSummaryOut = invoicesListTotals::money(r.grossOut);
            S->CurrSummaryNDSOut = invoicesListTotals::money(r.vatOut);
            S->CurrSummaryIn = invoicesListTotals::money(r.gross);
            S->CurrSummaryNDSIn = invoicesListTotals::money(r.vat);
        }
        S->Add();
    }
    const QVariant id = FID ? FID->Value() : QVariant();
    // Ids 5, 5, 8 count two documents. The FDocs test makes the first row count even when its id
    // is null.
    if (FDocs == 0 || id != FLastID)
        ++FDocs;
    FLastID = id;
}

int TInvoicesListTotals::Walk(TDataSet* DataSet, TSummary* Summary, TInvoicesListKind Kind, const QList<int>& Rates,
                              const std::function<bool(const QVariant&)>& Counted)
{
    // Cleared before the check, so a closed dataset leaves an empty summary rather than old sums.
    Summary->Clear();
    if (!DataSet || !DataSet->Active())
        return 0;
    // RowCount covers fetched rows only, so the rest is loaded first.
    while (DataSet->CanFetchMore())
        DataSet->FetchMoreRows();
    TInvoicesListTotals t(Kind, Rates);
    t.Bind(DataSet);
    // Rows are read in place: the cursor stays and no event runs.
    for (int row = 0; row < DataSet->RowCount(); ++row) {
        TDataSet::TRowScope scope(DataSet, row);
        // A rejected row leaves FLastID alone: 5, a rejected 6, then 5 count as one document.
        if (Counted && !Counted(t.FID ? t.FID->Value() : QVariant()))
            continue;
        t.AddRow(Summary);
    }
    return t.Docs();
}
