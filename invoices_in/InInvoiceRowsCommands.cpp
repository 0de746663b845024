// The row commands of the grid: deleting, duplicating, repeating, marking and sorting.
#include "invoices_in/InInvoiceRows.h"
#include "invoices_in/InvoiceRowCommands.h"

#include "invoices_in/InInvoiceData.h"

#include "core/Exception.h"
#include "core/Questions.h"
#include "platform/dataset/ClientDataSet.h"

// Runs the user's commands on the row dataset, keeping marks as IDPRIMARY values in Selection, so
// they do not depend on the order of the rows. DelRecord and SelectAll post a pending edit before
// going through the rows and suspend the calculated fields meanwhile. Results reach the window
// through signals: documentChanged for changed content, summaryNeeded for totals that are due.
// DeleteRecord and RepeatLast emit neither themselves.
void TInInvoiceRows::DelRecord()
{
    TClientDataSet* ds = TaThis();
    if (!ds->Active() || ds->IsEmpty())
        return;
    if (FData->HasRight && !FData->HasRight(QStringLiteral("OPER:IN_INVOICES:EDIT:BODY")))
        return;
    // Posted outside the try and before anything is disabled, so a failing Post leaves nothing to
    // restore. The edit stays posted even when the user then answers no.
    if (ds->State() == dsEdit || ds->State() == dsInsert)
        ds->Post();
    DisableCalcFields();
    ds->DisableControls();
    try {
        // The ending makes the singular when nothing is marked and the plural otherwise, even for
        // a single mark.
        const QString question = QStringLiteral("Удалить запис") + (Selection.isEmpty() ? u'ь' : u'и') + u'?';
        if (AskConfirm(question) == 1) {
            if (Selection.isEmpty()) {
                FData->DeleteCurrentRow();
            } else {
                const QSet<int> marked = Selection;
                ds->First();
                // After a delete the next row is expected under the cursor, so Next is called only
                // for a kept row. With rows 1, 2, 3 and marks on 1 and 2, deleting 1 brings up 2;
                // a Next there would skip it.
                while (!ds->Eof()) {
                    if (marked.contains(ds->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger()))
                        FData->DeleteCurrentRow();
                    else
                        ds->Next();
                }
                Selection.clear();
            }
            emit documentChanged();
        }
    } catch (const std::exception& e) {
        emit errorNotice(ExceptionMessage(e), QStringLiteral("Не могу удалить строку!"));
    }
    // Reached after a yes, a no or a caught error alike, which keeps both disable counters
    // balanced.
    ds->EnableControls();
    EnableCalcFields();
    emit summaryNeeded();
}

// Compares the field's text form, so FValue must be written as AsString gives it. There is no
// question or right check here, and the cursor moves even when nothing matches.
bool TInInvoiceRows::DeleteRecord(const QString& FName, const QString& FValue)
{
    TClientDataSet* ds = TaThis();
    if (!ds->Active())
        return false;
    for (ds->First(); !ds->Eof(); ds->Next())
        if (ds->FieldByName(FName)->AsString() == FValue) {
            FData->DeleteCurrentRow();
            return true;
        }
    return false;
}

void TInInvoiceRows::DuplicateRow()
{
    // The copy is a new batch: no id, barcode, GTIN, card or marks of its own.
    if (!invoicerowcmd::DuplicateRow(TaThis(), {QStringLiteral("ID"), QStringLiteral("BARCODE"), QStringLiteral("GTIN"),
                                                QStringLiteral("ID_CARDS"), QStringLiteral("MARKS_COUNT"),
                                                QStringLiteral("QUANTITY_OLD"), QStringLiteral("QUANTITY_OLD_DNMR")}))
        return;
    emit documentChanged();
    if (AutoShowSumma)
        emit summaryNeeded();
}

// Only the id is written, even when the name column is given. A column outside the three groups
// changes no value, but the row is still posted.
void TInInvoiceRows::RepeatLast(const QString& Field)
{
    TClientDataSet* ds = TaThis();
    if (!ds->Active() || ds->IsEmpty())
        return;
    if (ds->State() != dsEdit && ds->State() != dsInsert)
        ds->Edit();
    const QString f = Field.toUpper();
    if (f == u"ID_PRODUCERS" || f == u"NAME_PRODUCERS")
        ds->FieldByName(QStringLiteral("ID_PRODUCERS"))->SetValue(LastProducer);
    else if (f == u"ID_CERTIFIERS" || f == u"NAME_CERTIFIERS")
        ds->FieldByName(QStringLiteral("ID_CERTIFIERS"))->SetValue(LastSertif);
    else if (f == u"ID_CERTIFIERS_ANALIZE" || f == u"NAME_CERTIFIERS_ANALIZE")
        ds->FieldByName(QStringLiteral("ID_CERTIFIERS_ANALIZE"))->SetValue(LastAnalize);
    // Post stores the row and runs its post handlers; Edit then lets the user go on typing in it.
    ds->Post();
    ds->Edit();
}

void TInInvoiceRows::SelectAll(TSelectionType SelType)
{
    TClientDataSet* ds = TaThis();
    if (!ds->Active())
        return;
    if (ds->State() == dsEdit || ds->State() == dsInsert)
        ds->Post();
    DisableCalcFields();
    QSet<int> all;
    for (int row = 0; row < ds->RowCount(); ++row) {
        TDataSet::TRowScope scope(ds, row);
        all.insert(ds->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger());
    }
    EnableCalcFields();
    // Inverting subtracts the marks from the full set: rows 1, 2, 3 with 2 marked become 1 and 3.
    // Marks whose row no longer exists drop out as well.
    if (SelType == TSelectionType::stAll)
        Selection = all;
    else if (SelType == TSelectionType::stNone)
        Selection.clear();
    else
        Selection = all - Selection;
    emit summaryNeeded();
}

void TInInvoiceRows::ToggleSelect()
{
    TClientDataSet* ds = TaThis();
    if (!ds->Active() || ds->IsEmpty())
        return;
    const int key = ds->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger();
    // QSet::remove returns false when the key was not there, which is the case where the row must
    // be marked.
    if (!Selection.remove(key))
        Selection.insert(key);
    if (FilterSelected)
        emit summaryNeeded();
}

void TInInvoiceRows::SetSortedIndex(int Value)
{
    // Anything outside 0 to 5 means no sorting, so 7 becomes 0. The value is kept even while the
    // dataset is closed. The bound must match the length of the orders array below.
    FSortedIndex = Value < 0 || Value > 5 ? 0 : Value;
    TClientDataSet* ds = TaThis();
    if (!ds->Active())
        return;
    static const char* const orders[] = {"", "CODE_GOODS", "ID_CARDS", "NAME", "NDS", "BOX;NAME"};
    ds->SetIndexFieldNames(QLatin1String(orders[FSortedIndex]));
}
