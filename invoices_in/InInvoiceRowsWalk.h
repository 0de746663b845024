// A walk over the rows of an invoice window's dataset: their controls off, a row being edited
// posted first, and the current row put back at the end; with AllRows the filter is off while it
// lasts, so that a filtered view does not hide rows from an operation on the whole invoice.
#ifndef INVOICES_IN_ININVOICEROWSWALK_H
#define INVOICES_IN_ININVOICEROWSWALK_H

#include "platform/dataset/DataSet.h"
#include "services/LogFileUnit.h"

class TInRowsWalk
{
public:
    explicit TInRowsWalk(TDataSet* Rows, bool AllRows = false) : FRows(Rows), FOff(Rows)
    {
        if (FRows->State() == dsEdit || FRows->State() == dsInsert)
            FRows->Post();
        FHere = FRows->GetBookmark();
        FRefilter = AllRows && FRows->Filtered();
        if (FRefilter)
            FRows->SetFiltered(false);
    }
    ~TInRowsWalk()
    {
        try {
            if (FRefilter)
                FRows->SetFiltered(true);
            if (!FHere.IsEmpty() && FRows->BookmarkValid(FHere))
                FRows->GotoBookmark(FHere);
        } catch (...) {
            // The rows stay where the walk left them.
            LogCurrentException(QStringLiteral("the walk over the invoice rows"));
        }
    }
    TInRowsWalk(const TInRowsWalk&) = delete;
    TInRowsWalk& operator=(const TInRowsWalk&) = delete;

private:
    TDataSet* FRows;
    TControlsOff FOff;
    TBookmark FHere;
    bool FRefilter = false;
};

#endif // INVOICES_IN_ININVOICEROWSWALK_H
