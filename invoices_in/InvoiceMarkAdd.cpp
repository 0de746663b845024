/*
 * Checks the current row's count of marks against its quantity, asks when the row is already full,
 * then writes the mark to Marks and the new count to Rows. The two datasets are tied by IDPRIMARY,
 * so Rows must stay on the same row for the whole call.
 */
#include "invoices_in/InvoiceMarkAdd.h"

#include "core/Questions.h"
#include "core/kmRationalUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"

namespace {

// An absent code is stored as null, not as an empty string.
void markTextOrNull(TField* Field, const QString& Value)
{
    if (Value.isEmpty())
        Field->Clear();
    else
        Field->SetValue(Value);
}

} // namespace

TMarkAdded AddMarkToInvoiceRow(TClientDataSet* Rows, TClientDataSet* Marks, const TMarkToAdd& Mark,
                               const TMarkAddOutput& Output, const std::function<void()>& RowEdit)
{
    if (!Rows->Active() || Rows->IsEmpty())
        return TMarkAdded::Refused;
    // A pending edit of the row is posted first, whichever way the question is answered later.
    if (Rows->State() == dsEdit || Rows->State() == dsInsert)
        Rows->Post();
    TField* count = Rows->FieldByName(QStringLiteral("MARKS_COUNT"));
    const TRational quantity(Rows->FieldByName(QStringLiteral("QUANTITY"))->AsLargeInt(),
                             qint32(Rows->FieldByName(QStringLiteral("QUANTITY_DNMR"))->AsInteger()));
    TMarkAdded result = TMarkAdded::Added;
    // The count is the one before this mark: with 3 units and 2 marks the mark goes in silently,
    // with 3 marks the question comes.
    if (quantity <= TRational(qint64(count->AsInteger()))) {
        Output.Sound(QStringLiteral("InvoiceMarkConfirm"));
        if (AskConfirm(QStringLiteral("Количество введенный в данную позицию марок больше или равно количеству единиц.\r\n"
                                      "Вы хотите продолжить ввод марок в данную позицию?"))
            != 1)
            return TMarkAdded::Refused;
        result = TMarkAdded::AddedAnswered;
    }
    Marks->Append();
    Marks->FieldByName(QStringLiteral("IDPRIMARY"))->SetValue(Rows->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger());
    Marks->FieldByName(QStringLiteral("BARCODE"))->SetValue(Mark.Mark);
    markTextOrNull(Marks->FieldByName(QStringLiteral("SGTIN")), Mark.Sgtin);
    markTextOrNull(Marks->FieldByName(QStringLiteral("BOXNUMBER")), Mark.Sscc);
    Marks->Post();
    {
        const TControlsOff off(Rows);
        Rows->Edit();
        count->SetValue(count->AsInteger() + 1);
        // RowEdit runs between Edit and Post, so it must leave the row in edit state. A BARCODE it
        // writes is replaced when the mark brings one of its own.
        if (RowEdit)
            RowEdit();
        if (!Mark.Barcode.isEmpty())
            Rows->FieldByName(QStringLiteral("BARCODE"))->SetValue(Mark.Barcode);
        Rows->Post();
    }
    Output.Sound(QStringLiteral("InvoiceMarkInserted"));
    if (result == TMarkAdded::Added && !Mark.Text.isEmpty())
        Output.Notice(Mark.Text, Mark.Header, Mark.Seconds);
    return result;
}
