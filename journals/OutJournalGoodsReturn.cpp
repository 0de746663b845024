/*
 * Works out how much of a sold row can still be returned and passes the row with a chosen quantity
 * to an open document window. HandOverOutJournalRow leads: it checks its inputs, subtracts earlier
 * returns from the sold quantity, asks the dialog, and calls the destination last, so that each
 * earlier exit leaves the destination untouched. FindOutJournalRowDestination supplies a window
 * for that call.
 */
#include "journals/OutJournalGoodsReturn.h"

#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "gui/kmDBForms.h"
#include "invoices_in/InvoiceInterfacesUnit.h"
#include "platform/dataset/DataSet.h"

#include <QWidget>

TRational OutJournalReturnedQuantity(TFbDatabase* DB, qint64 OutRowId)
{
    TFbTransaction tr(DB);
    tr.setParams(false, false, false);
    TFbQuery q(&tr);
    q.setSQL(QStringLiteral("select iir.quantity, iir.quantity_dnmr from in_invoices_rows_join j join in_invoices_rows "
                            "iir on iir.id = j.id_in_invoices_rows where j.id_out_invoices_rows = :id"));
    q.setParam(QStringLiteral("id"), OutRowId);
    TRational sum(0, 1);
    for (q.execute(); !q.eof(); q.next()) {
        if (q.value(0).isNull())
            continue;
        // Quantities are fractions, and a null, zero or negative denominator counts as 1. Returns
        // of 1 over 2 and 1 over null add up to 3/2.
        const qint32 dnmr = q.value(1).isNull() ? 1 : qint32(q.value(1).toLongLong());
        sum = sum + TRational(q.value(0).toLongLong(), dnmr <= 0 ? 1 : dnmr);
    }
    return sum;
}

TRational OutJournalReturnableQuantity(TFbDatabase* DB, qint64 OutRowId, const TRational& Sold)
{
    const TRational left = Sold - OutJournalReturnedQuantity(DB, OutRowId);
    // If more came back than was sold, the result is 0, not a negative quantity.
    return left > TRational(0) ? left : TRational(0, 1);
}

IInterfaceOutJournalGoodsRowDestination* FindOutJournalRowDestination(QObject* Preferred)
{
    // The preferred object need not be visible, only open for a row; the search below demands
    // both.
    if (auto* d = qobject_cast<IInterfaceOutJournalGoodsRowDestination*>(Preferred); d && d->IsOpened())
        return d;
    // Front to back, shown windows only: the document the user works in.
    for (QWidget* w : ScreenForms())
        if (auto* d = qobject_cast<IInterfaceOutJournalGoodsRowDestination*>(w); d && w->isVisible() && d->IsOpened())
            return d;
    return nullptr;
}

TOutJournalHandOver HandOverOutJournalRow(TFbDatabase* DB, TDataSet* Table,
                                          IInterfaceOutJournalGoodsRowDestination* Destination,
                                          IOutJournalQuantityDialog* Dialog)
{
    if (!Table || !Table->Active() || Table->IsEmpty())
        return TOutJournalHandOver::NoTable;
    if (!Destination)
        return TOutJournalHandOver::NoDestination;
    const qint64 id = Table->FieldByName(QStringLiteral("ID"))->AsLargeInt();
    TField* dnmr = Table->FieldByName(QStringLiteral("QUANTITY_DNMR"));
    const TRational sold(Table->FieldByName(QStringLiteral("QUANTITY"))->AsLargeInt(),
                         dnmr->IsNull() ? 1 : qint32(dnmr->AsLargeInt()));
    const TRational left = OutJournalReturnableQuantity(DB, id, sold);
    if (!(left > TRational(0)))
        return TOutJournalHandOver::NothingLeft;
    // Without a dialog the quantity is 0, which ends as Cancelled.
    TRational chosen = Dialog ? Dialog->GetQuantityRational(left, left, false) : TRational(0, 1);
    if (!(chosen > TRational(0)))
        return TOutJournalHandOver::Cancelled;
    // The dialog's answer is capped again: the row may not go back twice.
    if (chosen > left)
        chosen = left;
    Destination->SetRowFromOutJournalGoods(id, chosen);
    return TOutJournalHandOver::Done;
}
