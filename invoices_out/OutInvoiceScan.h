// Scanner input into an outgoing invoice, what needs no window: a weighed barcode read
// into its goods code and weight, a weight spread over the batches in the picker's order, and the
// rows filled from that spread. The window's scanner handler drives them.
#ifndef INVOICES_OUT_OUTINVOICESCAN_H
#define INVOICES_OUT_OUTINVOICESCAN_H

#include "core/kmRationalUnit.h"

#include <QHash>
#include <QString>
#include <functional>
#include <vector>

class TDataSet;

// A 13-character code that begins with the predicate: the goods code of Length characters after
// it (leading zeros dropped) and the weight in the characters after that (the last three are
// decimals). Weighed false (and Code the code unchanged) for any other code.
struct TWeighedBarcode
{
    bool Weighed = false;
    QString Code;
    TRational Weight = TRational(0);
};
TWeighedBarcode ParseWeighedBarcode(const QString& Value, int Length, const QString& Predicate);

// One batch of the picker as the weighed path sees it.
struct TScanBatch
{
    qint64 ID = 0; // the incoming row of the batch
    TRational Balance = TRational(0);
};

struct TWeightTake
{
    qint64 Batch = 0;
    TRational Quantity = TRational(0);
};

// The weight taken from the batches in order, each giving its balance less what the invoice
// already ships from it (Shipping, by batch); Left gets the weight no batch could give.
std::vector<TWeightTake> SplitWeight(const TRational& Weight, const std::vector<TScanBatch>& Batches,
                                     const QHash<qint64, TRational>& Shipping, TRational& Left);

// What the invoice's rows already ship from each batch (ID_IN_INVOICES_ROWS, QUANTITY,
// QUANTITY_DNMR); the rows' position is kept.
QHash<qint64, TRational> ShippingByBatch(TDataSet* Rows);

// The takes into Rows: the first into the current row, put into edit state when it is not (a row
// with goods already is kept and a new one appended), every further one into a new row. Fill
// writes the batch's fields into the row being edited; the quantity is written after it. Every row
// but the last is posted; the last stays in edit state as the scan found it.
void ApplyWeightTakes(TDataSet* Rows, const std::vector<TWeightTake>& Takes,
                      const std::function<void(const TWeightTake&)>& Fill);

#endif // INVOICES_OUT_OUTINVOICESCAN_H
