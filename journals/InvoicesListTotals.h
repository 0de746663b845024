// The totals of the invoice registers: each result row adds its per-rate sums to a TSummary, once
// per enumeration rate and once at the catch-all rate for the X columns; a row whose id differs
// from the previous counted one counts one document. The outgoing register's plain sums are the
// sale (out) sums; the incoming one's plain sums are the accounting (in) sums.
#ifndef JOURNALS_INVOICESLISTTOTALS_H
#define JOURNALS_INVOICESLISTTOTALS_H

#include <QList>
#include <QVariant>
#include <functional>

class TDataSet;
class TField;
class TSummary;

enum class TInvoicesListKind { Out, In };

class TInvoicesListTotals
{
public:
    TInvoicesListTotals(TInvoicesListKind Kind, const QList<int>& Rates);
    // Looks the columns up in DataSet (again only when it is another dataset).
    void Bind(TDataSet* DataSet);
    // Forgets the columns looked up (the bound dataset opens anew with fields of its own).
    void Unbind() { FBound = nullptr; }
    // Adds the current row of the bound dataset to Summary and counts its document.
    void AddRow(TSummary* Summary);
    int Docs() const { return FDocs; }
    void Reset();

    // Clears Summary and adds every row of DataSet that Counted accepts by id (all when empty),
    // keeping the position; returns the documents counted.
    static int Walk(TDataSet* DataSet, TSummary* Summary, TInvoicesListKind Kind, const QList<int>& Rates,
                    const std::function<bool(const QVariant& ID)>& Counted = {});

private:
    struct TRate
    {
        int rate = 0;
        TField *gross = nullptr, *vat = nullptr, *grossOut = nullptr, *vatOut = nullptr, *grossSup = nullptr,
               *vatSup = nullptr;
    };
    TInvoicesListKind FKind;
    QList<int> FRates;
    TDataSet* FBound = nullptr;
    TField* FID = nullptr;
    QList<TRate> FFields;
    QVariant FLastID;
    int FDocs = 0;
};

#endif // JOURNALS_INVOICESLISTTOTALS_H
