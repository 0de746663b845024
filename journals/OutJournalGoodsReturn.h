// Handing a sold row of the sales journal to a waiting window (a return or an incoming invoice):
// the quantity offered and allowed is what was sold less what earlier returns took back.
#ifndef JOURNALS_OUTJOURNALGOODSRETURN_H
#define JOURNALS_OUTJOURNALGOODSRETURN_H

#include "core/kmRationalUnit.h"

class IInterfaceOutJournalGoodsRowDestination;
class QObject;
class TDataSet;
class TFbDatabase;

// The rational quantity dialog: the chosen quantity, 0 when cancelled.
class IOutJournalQuantityDialog
{
public:
    virtual ~IOutJournalQuantityDialog() = default;
    virtual TRational GetQuantityRational(const TRational& Initial, const TRational& Max, bool AllowZero) = 0;
};

// The incoming rows already returned against the sold row (in_invoices_rows_join).
TRational OutJournalReturnedQuantity(TFbDatabase* DB, qint64 OutRowId);
// Sold less returned, never below 0.
TRational OutJournalReturnableQuantity(TFbDatabase* DB, qint64 OutRowId, const TRational& Sold);
// Preferred when it takes a sold row and is open for it, else the first such window on screen;
// nullptr when none.
IInterfaceOutJournalGoodsRowDestination* FindOutJournalRowDestination(QObject* Preferred = nullptr);

enum class TOutJournalHandOver { Done, NoTable, NoDestination, NothingLeft, Cancelled };
// Hands the current row of Table to the destination with the quantity the dialog gives.
TOutJournalHandOver HandOverOutJournalRow(TFbDatabase* DB, TDataSet* Table,
                                          IInterfaceOutJournalGoodsRowDestination* Destination,
                                          IOutJournalQuantityDialog* Dialog);

#endif // JOURNALS_OUTJOURNALGOODSRETURN_H
