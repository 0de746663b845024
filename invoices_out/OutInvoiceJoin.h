// "Перераспределение карточек" of the outgoing window: the current row is tied to another incoming
// batch chosen in the batch picker; a row holding more than the batch can give is split, the copy
// taking the batch.
#ifndef INVOICES_OUT_OUTINVOICEJOIN_H
#define INVOICES_OUT_OUTINVOICEJOIN_H

#include "invoices_in/InvoiceTalk.h"

#include "core/ScopedValue.h"
#include "core/kmRationalUnit.h"

class TClientDataSet;

// The picker's current batch.
struct TJoinBatch
{
    qint64 ID = 0;                  // the batch's incoming row
    qint64 ID_CARDS = 0;
    TRational Balance{0, 1};
    qint64 ID_OUT_INVOICES_ROWS = 0; // the outgoing row the batch came in with (transfers)
};

// The batch picker "Карточки товара:" of the journals library, registered there.
class IOutInvoiceJoinPicker
{
public:
    virtual ~IOutInvoiceJoinPicker() = default;
    // The batches of the goods at the storage; true with the batch on "Связать", AllRequired set
    // when "- выбирать карточки" stands on "Все требуемое кол-во".
    virtual bool PickJoinBatch(qint64 Storage, qint64 Goods, TJoinBatch& Batch, bool& AllRequired) = 0;
};

class TOutInvoiceJoin : public TInvoiceTalk
{
public:
    enum class TResult { Refused, Nothing, Relinked, Split };

    // Ties the current row of Rows (ID, ID_IN_INVOICES_ROWS, ID_CARDS, QUANTITY, QUANTITY_DNMR) to
    // the batch; AllRequired: "Все требуемое кол-во" instead of "Не более, чем есть в остатке". A split
    // copies the row with the routine of the window's "Продублировать строку".
    TResult Tie(TClientDataSet* Rows, const TJoinBatch& Batch, bool AllRequired);
    // The command: the picker (the registered one unless given) for the current row's goods.
    TResult NJoinOtherClick(TClientDataSet* Rows, qint64 Storage, IOutInvoiceJoinPicker* Picker = nullptr);
};

// True while a batch picker is registered: the command is enabled.
bool OutInvoiceJoinAvailable();

class TOutInvoiceForm;
// Wires NJoinOther of the window.
void AttachOutInvoiceJoin(TOutInvoiceForm* Form);

#endif // INVOICES_OUT_OUTINVOICEJOIN_H
