/*
 * Routes each scanner input to one of four paths and turns the batches a picker offers into
 * invoice rows. SetBarcode sends long codes to the mark matcher; for the others it creates a
 * picker and continues with weighed, oneChoice or severalChoices. New rows of the last two are
 * built by appendRow, while weighed fills its rows through ApplyWeightTakes. The paths share the
 * invoice dataset with the window, so they must deal with a row the user is still typing and hold
 * back field handlers through counters in FRows. The totals are requested once at the end of a
 * scan that changed rows, not for each row.
 */
#include "invoices_out/OutInvoiceScanner.h"

#include "invoices_in/InInvoiceGoodsEntry.h"
#include "invoices_out/OutInvoiceMarks.h"
#include "invoices_out/OutInvoicePricing.h"
#include "invoices_out/OutInvoiceRows.h"
#include "invoices_out/OutInvoiceScan.h"
#include "invoices_out/OutInvoiceScanMarks.h"

#include "core/ScopedValue.h"
#include "dbkit/FbQuery.h"
#include "datamodule/DBMainUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "shell/MyDBIniUnit.h"

#include <QCoreApplication>
#include <QScopedValueRollback>

namespace outInvoiceScanner {
namespace {

void setQuantity(TDataSet* DS, const TRational& Q)
{
    // A zero denominator is stored as 1, so the stored pair is always a valid fraction.
    DS->FieldByName(QStringLiteral("QUANTITY_DNMR"))->SetValue(Q.Denominator == 0 ? 1 : Q.Denominator);
    DS->FieldByName(QStringLiteral("QUANTITY"))->SetValue(Q.Numerator);
}

// A field written with its change handler kept quiet by the window's counter.
void quietSet(TField* Field, const QVariant& Value, int& Counter)
{
    // The counter is raised by one instead of set to one, so quiet sections can nest, and it is
    // restored even if SetValue throws.
    const QScopedValueRollback quiet(Counter, Counter + 1);
    Field->SetValue(Value);
}

// A new row being typed without a batch gives way to the scanned batches; any other is posted.
void leaveTypedRow(TDataSet* DS)
{
    // Only an inserted row without a batch is discarded; an existing row in edit state is posted
    // even when its batch is empty.
    if (DS->State() == dsInsert && DS->FieldByName(QStringLiteral("ID_IN_INVOICES_ROWS"))->IsNull())
        DS->Cancel();
    else if (DS->State() == dsEdit || DS->State() == dsInsert)
        DS->Post();
}

const QString nothing = QStringLiteral("Нет в наличии такого товара!");

} // namespace
} // namespace outInvoiceScanner

// Rows is also the QObject parent, which deletes the scanner along with itself. The other pointers
// are not owned.
TOutInvoiceScanner::TOutInvoiceScanner(TOutInvoiceRows* Rows, TOutInvoicePricing* Pricing, TOutInvoiceMarks* Marks,
                                       TClientDataSet* MarksData)
    : QObject(Rows), FRows(Rows), FPricing(Pricing), FMarks(Marks), FMarksData(MarksData)
{
}

QString TOutInvoiceScanner::GetBarcode() const
{
    TClientDataSet* ds = FRows->TaThis();
    return ds->Active() ? ds->FieldByName(QStringLiteral("BARCODE"))->AsString() : QString();
}

// Throws EInvoiceWarning when no picker factory is registered, so the callers can use the result
// without testing it.
std::unique_ptr<IOutBatchPicker> TOutInvoiceScanner::createPicker()
{
    IOutBatchPickers* pickers = Registered<IOutBatchPickers>();
    if (!pickers)
        throw EInvoiceWarning(QStringLiteral("Функция недоступна в данном проекте."));
    TClientDataSet* ds = FRows->TaThis();
    const qint64 thID = ds->IsEmpty() ? 0 : ds->FieldByName(QStringLiteral("ID_IN_INVOICES_ROWS"))->AsLargeInt();
    // The organisation is passed only for a return; otherwise it is 0. The batch of the current
    // row goes along too, or 0 when the invoice has no rows.
    return pickers->CreatePicker(FRows->Dm(), thID, FRows->Header.IdStorage, FRows->IsReturn() ? FRows->Header.IdOrgs : 0);
}

// Reads AutoShowSumma at the time of the call, so it must run after the blocks that switch the
// flag off have ended; inside them the signal would be lost.
void TOutInvoiceScanner::showSummary()
{
    if (FRows->AutoShowSumma)
        emit FRows->summaryNeeded();
}

void TOutInvoiceScanner::SetBarcode(const QString& Value)
{
    TClientDataSet* ds = FRows->TaThis();
    if (!ds->Active())
        return;
    // Length alone decides that this is a mark, before any picker is created. ScanMark reports its
    // own refusals, so its result is not needed here.
    if (Value.size() >= 15) {
        TOutInvoiceScanMarks(FRows->Dm(), ds, FMarksData, FMarks).ScanMark(Value);
        return;
    }
    TMyDBIniFile shared(nullptr, *FRows->Dm()->Ini());
    // An ordinary goods barcode comes back unchanged in Code, so the picker can be given Code in
    // both cases.
    const TWeighedBarcode code = ParseWeighedBarcode(Value, shared.GetFloatBarcodeLength(), shared.GetFloatBarcodePredicate());
    std::unique_ptr<IOutBatchPicker> picker = createPicker();
    picker->SetBarCode(code.Code);
    if (code.Weighed) {
        weighed(*picker, code.Weight, shared.GetCenaDigits());
        return;
    }
    if (!picker->HasRecords()) {
        emit sound(QStringLiteral("InvoiceMarkError"));
        emit notice(outInvoiceScanner::nothing, QString(), 2, 0);
        return;
    }
    // One matching record without a divided quantity needs no decision from the user; anything
    // else opens the picker.
    if (!picker->HasMultiRecords() && !picker->HasDivNum())
        oneChoice(*picker);
    else
        severalChoices(*picker);
}

void TOutInvoiceScanner::weighed(IOutBatchPicker& Picker, const TRational& Weight, int Digits)
{
    if (!Picker.HasRecords()) {
        emit sound(QStringLiteral("InvoiceMarkError"));
        emit notice(outInvoiceScanner::nothing, QString(), 1, 0);
        return;
    }
    TClientDataSet* ds = FRows->TaThis();
    // Remembered before the rows are filled, because ApplyWeightTakes leaves a row in edit state
    // either way and the difference would be lost.
    const bool editingOnEntry = ds->State() == dsEdit || ds->State() == dsInsert;
    const QList<TOutBatchRow> rows = Picker.Rows();
    std::vector<TScanBatch> batches;
    // A take carries only the batch ID, so this map gives the fill callback the goods, card and
    // prices of that batch. It is filled together with batches, so each take finds its entry.
    QHash<qint64, TOutBatchRow> byID;
    for (const TOutBatchRow& b : rows)
        if (b.Balance > TRational(0)) {
            batches.push_back({b.ID, b.Balance});
            byID.insert(b.ID, b);
        }
    TRational left;
    const std::vector<TWeightTake> takes = SplitWeight(Weight, batches, ShippingByBatch(ds), left);
    {
        // The flag is off only inside this block; it must be restored before showSummary below
        // reads it.
        const QScopedValueRollback autoSumma(FRows->AutoShowSumma, false);
        ApplyWeightTakes(ds, takes, [&](const TWeightTake& T) {
            const TOutBatchRow& b = byID[T.Batch];
            // Goods and card are written with their change handlers held back, since SetRecord and
            // SetBatchPrice below fill the row from the batch instead.
            outInvoiceScanner::quietSet(ds->FieldByName(QStringLiteral("ID_GOODS")), b.ID_GOODS, FRows->FDisableID_GoodsOnChange);
            outInvoiceScanner::quietSet(ds->FieldByName(QStringLiteral("ID_CARDS")), b.ID_CARDS, FRows->FDisableID_CardsOnChange);
            ds->FieldByName(QStringLiteral("ID_IN_INVOICES_ROWS"))->SetValue(b.ID);
            FRows->SetRecord();
            ds->FieldByName(QStringLiteral("BARCODE"))->SetValue(b.Barcode);
            const QScopedValueRollback quiet(FRows->FDisableNDSOnChange, FRows->FDisableNDSOnChange + 1);
            FPricing->SetBatchPrice(b.Nds, b.NdsGoods, b.PriceOut, b.PriceCards, Digits);
        });
        // With no takes and no row being typed the dataset is not in edit state, and posting would
        // have nothing to act on.
        if (ds->State() == dsEdit || ds->State() == dsInsert) {
            FRows->SetRecordSummary();
            // A row the user was typing stays open for him; a scan on its own ends its row.
            if (!editingOnEntry)
                ds->Post();
        }
    }
    // What the batches could give stays in the invoice: for a weight of 5 with 3 available, rows
    // for 3 remain and the notice is about the other 2.
    if (left > TRational(0))
        emit notice(QStringLiteral("Не удалось списать товара в таком количестве"), QString(), 1, 0);
    showSummary();
}

void TOutInvoiceScanner::appendRow(const TOutBatchRow& B, const TRational& Quantity, bool Check)
{
    TClientDataSet* ds = FRows->TaThis();
    outInvoiceScanner::leaveTypedRow(ds);
    ds->Append();
    ds->FieldByName(QStringLiteral("ID_IN_INVOICES_ROWS"))->SetValue(B.ID);
    outInvoiceScanner::quietSet(ds->FieldByName(QStringLiteral("ID_GOODS")), B.ID_GOODS, FRows->FDisableID_GoodsOnChange);
    // The card is written only when it differs from what the row already holds.
    if (ds->FieldByName(QStringLiteral("ID_CARDS"))->AsLargeInt() != B.ID_CARDS)
        outInvoiceScanner::quietSet(ds->FieldByName(QStringLiteral("ID_CARDS")), B.ID_CARDS, FRows->FDisableID_CardsOnChange);
    FRows->SetRecord();
    {
        const QScopedValueRollback quiet(FRows->FDisableNDSOnChange, FRows->FDisableNDSOnChange + 1);
        FPricing->SetBatchPrice(B.Nds, B.NdsGoods, B.PriceOut, B.PriceCards);
    }
    outInvoiceScanner::setQuantity(ds, Quantity);
    ds->FieldByName(QStringLiteral("PLACE_CAP"))->SetValue(B.PlaceCap);
    ds->FieldByName(QStringLiteral("PLACE_CAP1"))->SetValue(B.PlaceCap1);
    // Must follow SetBatchPrice and the place fields, because it tests whether the price is still
    // zero and may overwrite both places.
    registerDefaults(B);
    if (Check) {
        const int key = ds->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger();
        // The second check runs only if the first allowed the batch, and an unset CheckInfoPreq
        // counts as consent.
        const bool allowed = FRows->CheckCard(B.ID, key, true)
                             && (!FRows->CheckInfoPreq
                                 || FRows->CheckInfoPreq(ds->FieldByName(QStringLiteral("INFO_PREQ"))->AsString(),
                                                         ds->FieldByName(QStringLiteral("NAME"))->AsString(), true));
        // A refusal does not remove the row: it is still posted below, with its quantity empty.
        if (!allowed)
            ds->FieldByName(QStringLiteral("QUANTITY"))->Clear();
    }
    FRows->SetRecordSummary();
    ds->Post();
}

void TOutInvoiceScanner::registerDefaults(const TOutBatchRow& B)
{
    TClientDataSet* ds = FRows->TaThis();
    const qint64 goods = ds->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt();
    if (goods == 0)
        return;
    // The register price of the storage, else the one kept without a storage.
    TFbQuery& q = FRows->Query(QStringLiteral(
        "select g.place_cap, g.place_cap1, coalesce((select first 1 r.price_current from goods_registries r "
        "where r.id_goods = g.id and r.id_storage = :id_storage), (select first 1 r.price_current from "
        "goods_registries r where r.id_goods = g.id and r.id_storage is null)) from goods g where g.id = :id"));
    // Parameters are set by position, in the order they appear in the SQL: the storage first, then
    // the goods.
    q.setParam(0, FRows->Header.IdStorage);
    q.setParam(1, goods);
    q.execute();
    if (q.eof()) {
        q.close();
        return;
    }
    // The values are copied out before the query is closed, as they are used after that.
    const QVariant placeCap = q.value(0), placeCap1 = q.value(1), registerPrice = q.value(2);
    q.close();
    // A price already in the row wins. Otherwise the pricing runs again with the register price in
    // place of the batch's PriceOut.
    if (ds->FieldByName(QStringLiteral("PRICE"))->AsFloat() == 0 && !registerPrice.isNull()) {
        const QScopedValueRollback quiet(FRows->FDisableNDSOnChange, FRows->FDisableNDSOnChange + 1);
        FPricing->SetBatchPrice(B.Nds, B.NdsGoods, Currency::fromDouble(registerPrice.toDouble()), B.PriceCards);
    }
    // The setting defaults to true, which keeps the batch's places; when false, the goods' values
    // replace them, empty ones included.
    if (!FRows->SharedBool(QStringLiteral("emfromkart"), true)) {
        ds->FieldByName(QStringLiteral("PLACE_CAP"))->SetValue(placeCap);
        ds->FieldByName(QStringLiteral("PLACE_CAP1"))->SetValue(placeCap1);
    }
}

// Goes through the batches in picker order. A batch with no row yet gets a new one and ends the
// scan, a batch with a row gets 1 more if its balance allows, and an exhausted batch passes the
// scan on to the next.
void TOutInvoiceScanner::oneChoice(IOutBatchPicker& Picker)
{
    TClientDataSet* ds = FRows->TaThis();
    outInvoiceScanner::leaveTypedRow(ds);
    for (const TOutBatchRow& b : Picker.Rows()) {
        if (!(b.Balance > TRational(0)))
            continue;
        int first = -1;
        for (int row = 0; row < ds->RowCount() && first < 0; ++row) {
            const TDataSet::TRowScope scope(ds, row);
            if (ds->FieldByName(QStringLiteral("ID_IN_INVOICES_ROWS"))->AsLargeInt() == b.ID)
                first = row;
        }
        if (first < 0) {
            appendRow(b, TRational(1), false);
            showSummary();
            return;
        }
        // With a balance of 3 and 2 shipped, 2 <= 2 lets the scan through; at 3 shipped, 3 <= 2
        // fails and the next batch is tried.
        if (FRows->ShippedFromBatch(b.ID) <= b.Balance - TRational(1)) {
            // The loop counts rows from 0, while SetRecNo counts from 1.
            ds->SetRecNo(first + 1);
            ds->Edit();
            TField* q = ds->FieldByName(QStringLiteral("QUANTITY"));
            q->SetValue(q->AsLargeInt() + 1);
            FRows->SetRecordSummary();
            ds->Post();
            showSummary();
            return;
        }
    }
    emit sound(QStringLiteral("InvoiceMarkError"));
    emit notice(QStringLiteral("Нет в наличии такого товара или выбрано всё, что оставалось, в чек!"), QStringLiteral(" "), 1, 10);
}

void TOutInvoiceScanner::severalChoices(IOutBatchPicker& Picker)
{
    // Pending events are handled before the picker takes over the input.
    QCoreApplication::processEvents();
    // Cancelling returns before leaveTypedRow, so a row being typed is left untouched.
    if (!Picker.Execute())
        return;
    TClientDataSet* ds = FRows->TaThis();
    outInvoiceScanner::leaveTypedRow(ds);
    {
        const QScopedValueRollback autoSumma(FRows->AutoShowSumma, false);
        for (const TOutBatchRow& b : Picker.Rows()) {
            if (!(b.Quantity > TRational(0)))
                continue;
            if (ds->Locate(QStringLiteral("ID_IN_INVOICES_ROWS"), b.ID)) {
                ds->Edit();
                // The chosen quantity replaces the row's own: a row with 2 for which 5 is picked
                // ends with 5, not 7.
                outInvoiceScanner::setQuantity(ds, b.Quantity);
                FRows->SetRecordSummary();
                ds->Post();
            } else {
                appendRow(b, b.Quantity, true);
            }
        }
    }
    showSummary();
}
