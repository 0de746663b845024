/*
 * Moves the current outgoing row onto another incoming batch. NJoinOtherClick gets the batch from
 * a picker and hands it to Tie, which either relinks the whole row or splits it, leaving the
 * remainder on the old batch and the tied part on a copy. Both work on the dataset's current row,
 * and the result tells the caller whether a link changed.
 */
#include "invoices_out/OutInvoiceJoin.h"

#include "invoices_out/OutInvoiceRows.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "services/NoticeHook.h"

namespace outInvoiceJoin {
namespace {

// A denominator of zero or less is read as 1, so 5 over 0 becomes 5/1 and never a fraction with no
// value.
TRational quantityOf(TClientDataSet* Rows)
{
    const qint64 dnmr = Rows->FieldByName(QStringLiteral("QUANTITY_DNMR"))->AsLargeInt();
    return TRational(Rows->FieldByName(QStringLiteral("QUANTITY"))->AsLargeInt(), qint32(dnmr > 0 ? dnmr : 1));
}

// Writes both fields together, since neither means anything alone. The caller puts the row into
// edit state and posts it.
void setQuantity(TClientDataSet* Rows, TRational Value)
{
    Value.Normalize();
    Rows->FieldByName(QStringLiteral("QUANTITY"))->SetValue(Value.Numerator);
    Rows->FieldByName(QStringLiteral("QUANTITY_DNMR"))->SetValue(Value.Denominator);
}

void toBatch(TClientDataSet* Rows, const TJoinBatch& Batch)
{
    Rows->FieldByName(QStringLiteral("ID_IN_INVOICES_ROWS"))->SetValue(Batch.ID);
    Rows->FieldByName(QStringLiteral("ID_CARDS"))->SetValue(Batch.ID_CARDS);
}

} // namespace
} // namespace outInvoiceJoin

// With a row of 10 and a balance of 4, the row keeps 6 and a copy takes 4 (Split). With a balance
// of 12, or with AllRequired, all 10 move (Relinked).
TOutInvoiceJoin::TResult TOutInvoiceJoin::Tie(TClientDataSet* Rows, const TJoinBatch& Batch, bool AllRequired)
{
    if (!Rows->Active()) {
        Notice(nkWarning, QStringLiteral("Таблица не открыта"));
        return TResult::Refused;
    }
    // Pending edits are posted first, so the values read below are those of a stored row.
    if (Rows->State() == dsEdit || Rows->State() == dsInsert)
        Rows->Post();
    // An ID of 0 marks a row not yet saved, and 0 is also the batch's default, so zeros must not
    // count as a match.
    const qint64 rowId = Rows->FieldByName(QStringLiteral("ID"))->AsLargeInt();
    // A batch that came in with this very row would ship the goods to themselves.
    if (rowId != 0 && Batch.ID_OUT_INVOICES_ROWS == rowId) {
        Notice(nkWarning, QStringLiteral("Нельзя привязать к карточке, поступившей с этого же расхода"));
        return TResult::Refused;
    }
    if (Batch.ID != 0 && Rows->FieldByName(QStringLiteral("ID_IN_INVOICES_ROWS"))->AsLargeInt() == Batch.ID) {
        Notice(nkWarning, QStringLiteral("Уже связано с данной карточкой"));
        return TResult::Refused;
    }
    const TRational quantity = outInvoiceJoin::quantityOf(Rows);
    TRational tied = quantity;
    if (!AllRequired && Batch.Balance < tied)
        tied = Batch.Balance;
    // A negative balance, say -3, ends as 0 and leaves the row alone.
    if (tied < TRational(0))
        tied = TRational(0);
    if (tied == TRational(0) || Batch.ID == 0)
        return TResult::Nothing;
    if (quantity > tied) {
        Rows->Edit();
        outInvoiceJoin::setQuantity(Rows, quantity - tied);
        Rows->Post();
        // The count shows whether a copy was made; the bookmark is the way back if not.
        const int count = Rows->RecordCount();
        const TBookmark original = Rows->GetBookmark();
        TOutInvoiceRows::DuplicateRow(Rows);
        if (Rows->RecordCount() != count + 1) {
            // No copy was made: the row keeps all it held.
            if (Rows->BookmarkValid(original))
                Rows->GotoBookmark(original);
            Rows->Edit();
            outInvoiceJoin::setQuantity(Rows, quantity);
            Rows->Post();
            return TResult::Nothing;
        }
        // These edits go to the current row, which must now be the copy.
        Rows->Edit();
        outInvoiceJoin::toBatch(Rows, Batch);
        Rows->FieldByName(QStringLiteral("ID"))->SetValue(0);
        outInvoiceJoin::setQuantity(Rows, tied);
        Rows->Post();
        return TResult::Split;
    }
    Rows->Edit();
    outInvoiceJoin::toBatch(Rows, Batch);
    // Written as a new row on save.
    Rows->FieldByName(QStringLiteral("ID"))->SetValue(0);
    Rows->Post();
    return TResult::Relinked;
}

TOutInvoiceJoin::TResult TOutInvoiceJoin::NJoinOtherClick(TClientDataSet* Rows, qint64 Storage, IOutInvoiceJoinPicker* Picker)
{
    // Checked here as well as in Tie, because ID_GOODS is read before Tie is called.
    if (!Rows->Active()) {
        Notice(nkWarning, QStringLiteral("Таблица не открыта"));
        return TResult::Refused;
    }
    IOutInvoiceJoinPicker* picker = Picker ? Picker : Registered<IOutInvoiceJoinPicker>();
    if (!picker) {
        Notice(nkWarning, QStringLiteral("Функция недоступна в данном проекте."));
        return TResult::Refused;
    }
    TJoinBatch batch;
    bool allRequired = false;
    if (!picker->PickJoinBatch(Storage, Rows->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt(), batch, allRequired))
        return TResult::Nothing;
    return Tie(Rows, batch, allRequired);
}

bool OutInvoiceJoinAvailable()
{
    return Registered<IOutInvoiceJoinPicker>() != nullptr;
}
