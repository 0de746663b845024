/*
 * Turns a choice of goods, card or batch into outgoing rows in the dataset owned by
 * TOutInvoiceRows. The adding methods find batches through a picker from the registered
 * IOutBatchPickers, or take a batch id directly, then append rows with quantity, VAT and price. A
 * change of ID_GOODS in an existing row comes in through a handler instead, which fits a batch to
 * the row being edited. Both directions share state kept in FRows: AutoShowSumma holds the summary
 * back, and two counters keep the handlers from answering writes made here. In a new row the batch
 * id is written before SetRecord, and SetRecordSummary comes just before Post.
 */
#include "invoices_out/OutInvoiceBatch.h"

#include "invoices_in/InInvoiceGoodsEntry.h"
#include "invoices_in/InvoiceRowQueries.h"
#include "invoices_out/OutInvoicePricing.h"
#include "invoices_out/OutInvoiceRows.h"

#include "core/ScopedValue.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitDocReasons.h"
#include "datamodule/DBMainUnitMarks.h"
#include "dbkit/FbQuery.h"
#include "dbkit/kmIniUnitDB.h"
#include "platform/dataset/ClientDataSet.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"

#include <QCoreApplication>
#include <QScopedValueRollback>
#include <optional>

namespace outInvoiceBatch {
namespace {

// A missing right is answered in two ways: CheckRight throws EInvoiceWarning, while the ID_GOODS
// handler only emits a notice and returns.
const QString EditBodyRight = QStringLiteral("OPER:OUT_INVOICES:EDIT:BODY");
const QString EditBodyRefused = QStringLiteral("Нельзя редактировать состав документа данному пользователю");

// One half is stored as QUANTITY 1 and QUANTITY_DNMR 2. The denominator goes in first, so the pair
// is already complete when QUANTITY changes; a denominator of 0 is stored as 1.
void setRational(TDataSet* DS, const TRational& Q)
{
    DS->FieldByName(QStringLiteral("QUANTITY_DNMR"))->SetValue(Q.Denominator == 0 ? 1 : Q.Denominator);
    DS->FieldByName(QStringLiteral("QUANTITY"))->SetValue(Q.Numerator);
}

qint64 idOf(const TDataSet* DS, const char* Name)
{
    return DS->FieldByName(QLatin1String(Name))->AsLargeInt();
}

} // namespace
} // namespace outInvoiceBatch

// Rows becomes the QObject parent and so deletes this object with itself. The handlers capture a
// bare this and are valid only while this object lives; Pricing is kept as a plain pointer and
// must outlive it too.
TOutInvoiceBatch::TOutInvoiceBatch(TOutInvoiceRows* Rows, TOutInvoicePricing* Pricing)
    : QObject(Rows), FRows(Rows), FPricing(Pricing)
{
    FRows->OnGoodsChange = [this](TField* Sender) { TaThisID_GOODSChange(Sender); };
    FRows->OnCardsChange = [this](TField* Sender) { TaThisID_CARDSChange(Sender); };
}

// The storage is read from the document's header at each call, so a picker searches the storage
// set at that moment. A missing registration throws instead of giving null, which is why callers
// use the result unchecked.
std::unique_ptr<IOutBatchPicker> TOutInvoiceBatch::CreatePicker(qint64 ThID, qint64 ThORG)
{
    IOutBatchPickers* pickers = Registered<IOutBatchPickers>();
    if (!pickers)
        throw EInvoiceWarning(QStringLiteral("Функция недоступна в данном проекте."));
    return pickers->CreatePicker(FRows->Dm(), ThID, FRows->H().IdStorage, ThORG);
}

void TOutInvoiceBatch::CheckRight()
{
    if (!FRows->Right(outInvoiceBatch::EditBodyRight))
        throw EInvoiceWarning(outInvoiceBatch::EditBodyRefused);
}

// SetIDGoods and AddIDInInvoicesRows hold AutoShowSumma at false in an inner block and call this
// after the block, when the former value is back. Called inside the block it would emit nothing.
void TOutInvoiceBatch::ShowSummary()
{
    if (FRows->AutoShowSumma)
        emit FRows->summaryNeeded();
}

// Without a CheckInfoPreq callback every batch is allowed.
bool TOutInvoiceBatch::Allowed(const QString& InfoPreq, const QString& Comment, bool Hints)
{
    return !FRows->CheckInfoPreq || FRows->CheckInfoPreq(InfoPreq, Comment, Hints);
}

// Both checks come before Append, so a refused batch leaves no half-filled row behind. The loops
// that call this simply go on to the next batch after a refusal.
bool TOutInvoiceBatch::AppendFromPicker(const TOutBatchRow& B, const QString& InfoPreq, const QString& Comment,
                                        bool Priced)
{
    if (!FRows->CheckCard(B.ID, 0, true) || !Allowed(InfoPreq, Comment, true))
        return false;
    TClientDataSet* ds = FRows->TaThis();
    ds->Append();
    ds->FieldByName(QStringLiteral("ID_IN_INVOICES_ROWS"))->SetValue(B.ID);
    FRows->SetRecord();
    outInvoiceBatch::setRational(ds, B.Quantity);
    if (Priced)
        FPricing->SetBatchPrice(B.Nds, B.NdsGoods, B.PriceOut, B.PriceCards);
    // Runs after quantity and price are in the row, so it works on their final values.
    FRows->SetRecordSummary();
    ds->Post();
    return true;
}

void TOutInvoiceBatch::SetIDGoods(qint64 Value)
{
    {
        // The rollback restores the flag on every way out: the end of the block, the return when
        // the picker is dismissed, and the exceptions.
        const QScopedValueRollback autoSumma(FRows->AutoShowSumma, false);
        CheckRight();
        TFbQuery& q = FRows->Query(QStringLiteral("select id,code from goods where id = :ID"));
        q.setParam(0, Value);
        q.execute();
        const bool found = !q.eof();
        // The query object belongs to FRows and is only borrowed here, so it is closed before
        // either outcome, the exception included.
        q.close();
        if (!found)
            throw EInvoiceWarning(QStringLiteral("Не найден товар в справочнике с кодом ID = ") + QString::number(Value));
        std::unique_ptr<IOutBatchPicker> picker = CreatePicker(0);
        picker->SetID_GOODS(Value);
        // A dismissed picker leaves the whole method: no row was added, so no summary is asked
        // for.
        if (!picker->Execute())
            return;
        // The rows are read after Execute, with the quantities given in the dialog; 0 means not
        // chosen. InfoPreqII is checked when it has text, otherwise InfoPreqIISup.
        for (const TOutBatchRow& b : picker->Rows())
            if (b.Quantity.Numerator != 0)
                AppendFromPicker(b, b.InfoPreqII.isEmpty() ? b.InfoPreqIISup : b.InfoPreqII, b.NameGoods, true);
    }
    ShowSummary();
}

// Ships one known batch without a picker. The right is checked first and throws; a batch refused
// by CheckCard ends the call with no row and no summary.
void TOutInvoiceBatch::AddIDInInvoicesRows(qint64 ID, const TRational& Quantity, Currency Price)
{
    CheckRight();
    if (!FRows->CheckCard(ID, 0, true))
        return;
    {
        const QScopedValueRollback autoSumma(FRows->AutoShowSumma, false);
        TClientDataSet* ds = FRows->TaThis();
        ds->Append();
        ds->FieldByName(QStringLiteral("ID_IN_INVOICES_ROWS"))->SetValue(ID);
        outInvoiceBatch::setRational(ds, Quantity);
        FRows->SetRecord();
        // The row's VAT as a batch taken by its code gets it: without it the row's VAT sum, the
        // document's and the registers' totals by rate would miss the row.
        if (TField* nds = ds->FieldByName(QStringLiteral("NDS")); nds->IsNull()) {
            // Read only when SetRecord left NDS null. A goods row that is missing or has no VAT
            // counts as 0, because an empty value converts to 0.
            const int goodsNds = FRows->Dm()
                                     ->QueryValue(QStringLiteral("select nds from goods where id = :id"),
                                                  {ds->FieldByName(QStringLiteral("ID_GOODS"))->Value()})
                                     .toInt();
            nds->SetValue(FPricing->NDSValueOut(ds->FieldByName(QStringLiteral("NDS_SUP"))->AsInteger(), goodsNds));
        }
        // Written after SetRecord, so a price given by the caller replaces whatever the row got
        // there.
        if (!Price.isZero())
            ds->FieldByName(QStringLiteral("PRICE"))->SetAsCurrency(Price);
        FRows->SetRecordSummary();
        ds->Post();
    }
    ShowSummary();
}

void TOutInvoiceBatch::SetNameLike(const QString& Value)
{
    if (Value.isEmpty())
        return;
    std::unique_ptr<IOutBatchPicker> picker = CreatePicker(0);
    picker->SetNameLike(Value);
    // The search is tested before the dialog, so a fragment without matches gives a notice and
    // never an empty picker.
    if (!picker->HasRecords()) {
        emit notice(QStringLiteral("Нет в наличии товаров с похожими наименованиями!"), QString(), 1, 5);
        return;
    }
    // Lets pending repaints and other events run before the modal picker opens.
    QCoreApplication::processEvents();
    if (!picker->Execute())
        return;
    for (const TOutBatchRow& b : picker->Rows())
        if (b.Quantity.Numerator != 0)
            AppendFromPicker(b, b.InfoPreq, b.Name, true);
    ShowSummary();
}

// The lookup uses the trimmed code, so " 12 " finds the goods with code "12", while the notice
// shows the text as it was given. Exceptions of SetIDGoods pass through to the caller.
void TOutInvoiceBatch::SetCodeGoods(const QString& Code)
{
    const QVariant id = FRows->Dm()->QueryValue(QStringLiteral("select id from goods where code = :code"), {Code.trimmed()});
    if (id.isNull() || !id.isValid()) {
        emit notice(QStringLiteral("Код ") + Code + QStringLiteral(" не найден в справочнике товаров"), QString(), 1, 0);
        return;
    }
    SetIDGoods(id.toLongLong());
}

// A closed dataset gives an empty string, and GetIDGoods gives 0, so both can be called before the
// rows are open.
QString TOutInvoiceBatch::GetCodeGoods() const
{
    TClientDataSet* ds = FRows->TaThis();
    return ds->Active() ? ds->FieldByName(QStringLiteral("CODE_GOODS"))->AsString() : QString();
}

qint64 TOutInvoiceBatch::GetIDGoods() const
{
    TClientDataSet* ds = FRows->TaThis();
    return ds->Active() ? ds->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt() : 0;
}

// The id comes back even when the picker was dismissed and no row was added; only an exception
// prevents that.
qint64 TOutInvoiceBatch::AddFromRefGoods(qint64 ID)
{
    SetIDGoods(ID);
    return ID;
}

// Adds one unit without a dialog when the search is unambiguous, otherwise shows the picker. An
// open edit or insert is cancelled first, so its unposted values are lost; this happens after
// CreatePicker, so an exception there leaves the edit as it was.
void TOutInvoiceBatch::AddByCardNumber(const QString& Text)
{
    TClientDataSet* ds = FRows->TaThis();
    std::unique_ptr<IOutBatchPicker> picker = CreatePicker(0);
    if (ds->State() == dsEdit || ds->State() == dsInsert)
        ds->Cancel();
    bool ok = false;
    const qint64 card = Text.trimmed().toLongLong(&ok);
    // Text that is not a number is searched as card 0.
    picker->SetID_Cards(ok ? card : 0);
    if (!picker->HasRecords()) {
        emit notice(QStringLiteral("Нет в наличии товаров с данной карточкой"), QString(), 1, 5);
        return;
    }
    // A copy taken before any dialog; the loop after Execute reads Rows() again to get the
    // quantities given there.
    const QList<TOutBatchRow> rows = picker->Rows();
    // Allowed is asked without hints here, since a refusal is not final: control falls through to
    // the picker.
    if (!picker->HasMultiRecords() && !picker->HasDivNum() && !rows.isEmpty()
        && Allowed(rows.first().InfoPreq, rows.first().Name, false)) {
        // One unit more: a new row for the batch, or one more in the row already shipping it while
        // the batch's balance allows.
        const bool egaisRtl = FRows->SharedBool(QStringLiteral("EgaisRTL"));
        bool taken = false;
        // The first batch that can give a unit ends the loop. Batches with no balance left are
        // passed over.
        for (const TOutBatchRow& b : rows) {
            if (!(b.Balance > TRational()))
                continue;
            const TRational shipped = FRows->ShippedFromBatch(b.ID);
            int first = -1;
            // The scope moves the dataset to each row in turn, to find the first one already
            // shipping this batch; first stays -1 when there is none.
            for (int row = 0; row < ds->RowCount() && first < 0; ++row) {
                TDataSet::TRowScope scope(ds, row);
                if (outInvoiceBatch::idOf(ds, "ID_IN_INVOICES_ROWS") == b.ID)
                    first = row;
            }
            // Goods in the EGAIS filter get a row of their own for each unit when EgaisRTL is on,
            // even if the batch already has a row.
            if (first < 0 || (egaisRtl && FRows->Dm()->Marks().IDGOODSInFilterEGAIS(b.ID_GOODS))) {
                ds->Append();
                ds->FieldByName(QStringLiteral("ID_IN_INVOICES_ROWS"))->SetValue(b.ID);
                FRows->SetRecord();
                FPricing->SetBatchPrice(b.Nds, b.NdsGoods, b.PriceOut, b.PriceCards);
                outInvoiceBatch::setRational(ds, TRational(1));
                FRows->SetRecordSummary();
                ds->Post();
            } else if (shipped <= b.Balance - TRational(1)) {
                // With a balance of 5 and 4 shipped, 4 <= 5 - 1 holds and the row takes the fifth
                // unit; at 5 shipped the test fails and the next batch is tried. The record number
                // counts from 1 and first from 0, hence the + 1.
                ds->SetRecNo(first + 1);
                ds->Edit();
                // The unit is added as a fraction: 1/2 becomes 3/2, stored as 3 over 2.
                const TRational q(outInvoiceBatch::idOf(ds, "QUANTITY"), qint32(ds->FieldByName(QStringLiteral("QUANTITY_DNMR"))->AsInteger()));
                outInvoiceBatch::setRational(ds, q + TRational(1));
                FRows->SetRecordSummary();
                ds->Post();
            } else {
                continue;
            }
            taken = true;
            emit selectColumn(QStringLiteral("QUANTITY"));
            break;
        }
        if (!taken)
            emit notice(QStringLiteral("Нет в наличии такого товара или Вы уже выбрали все, что оставалось, в чек!"),
                        QString(), 1, 5);
        ShowSummary();
        // Returns even when nothing was taken: the notice is the answer then, and the picker stays
        // closed.
        return;
    }
    if (!picker->Execute())
        return;
    for (const TOutBatchRow& b : picker->Rows())
        if (b.Quantity.Numerator != 0 && AppendFromPicker(b, b.InfoPreq, b.Name, true))
            emit selectColumn(QStringLiteral("QUANTITY"));
    ShowSummary();
}

// A return needs its counterparty before the card file opens; for other documents 0 is passed. A
// missing registration gives a notice here, not the exception CreatePicker throws.
void TOutInvoiceBatch::ActionKart(QObject* Owner)
{
    const bool isReturn = FRows->IsReturn();
    if (isReturn && FRows->H().IdOrgs == 0) {
        emit notice(QStringLiteral("Не указан контрагент!"), QString(), 2, 0);
        return;
    }
    if (IOutBatchPickers* pickers = Registered<IOutBatchPickers>())
        pickers->ShowCardFile(Owner, FRows->H().IdStorage, isReturn, isReturn ? FRows->H().IdOrgs : 0);
    else
        emit notice(QStringLiteral("Функция недоступна в данном проекте."), QString(), 1, 0);
}

// Only an emptied card matters: the goods are cleared with it, and that change goes on to
// TaThisID_GOODSChange, which clears the name and the batch. Writes made under a raised counter
// are ignored.
void TOutInvoiceBatch::TaThisID_CARDSChange(TField* Sender)
{
    if (FRows->FDisableID_CardsOnChange > 0)
        return;
    TDataSet* ds = Sender->DataSet();
    if (Sender->IsNull() && outInvoiceBatch::idOf(ds, "ID_GOODS") != 0)
        ds->FieldByName(QStringLiteral("ID_GOODS"))->Clear();
}

// Fits a batch to the row whose goods changed: cleared goods empty the row, a single batch of the
// row's card is taken silently, several go through the picker, and none is accepted only if the
// settings allow goods without a card. Whatever goods remain then get the missing price and VAT
// from the goods table.
void TOutInvoiceBatch::TaThisID_GOODSChange(TField* Sender)
{
    if (FRows->FDisableID_GoodsOnChange > 0)
        return;
    // Stays raised for the whole handler, because the handler clears ID_GOODS itself in some
    // branches and would otherwise call itself again.
    const QScopedValueRollback counter(FRows->FDisableID_GoodsOnChange, FRows->FDisableID_GoodsOnChange + 1);
    const QScopedValueRollback autoSumma(FRows->AutoShowSumma, false);
    TDataSet* ds = Sender->DataSet();
    if (!FRows->Right(outInvoiceBatch::EditBodyRight)) {
        emit notice(outInvoiceBatch::EditBodyRefused, QString(), 1, 0);
        return;
    }
    // Remembers who opened the edit: finish posts only an edit that this handler began, and a row
    // already being edited is left for its editor to post.
    const bool wasEditing = ds->State() == dsEdit || ds->State() == dsInsert;
    auto edit = [ds] {
        if (ds->State() != dsEdit && ds->State() != dsInsert)
            ds->Edit();
    };
    auto finish = [&] {
        if (!wasEditing && (ds->State() == dsEdit || ds->State() == dsInsert))
            ds->Post();
    };
    const qint64 goods = outInvoiceBatch::idOf(ds, "ID_GOODS");
    if (goods == 0) {
        edit();
        ds->FieldByName(QStringLiteral("NAME"))->Clear();
        // Keeps TaThisID_CARDSChange out while ID_CARDS is cleared.
        ++FRows->FDisableID_CardsOnChange;
        for (const char* f : {"ID_CARDS", "ID_IN_INVOICES_ROWS"})
            if (!ds->FieldByName(QLatin1String(f))->IsNull())
                ds->FieldByName(QLatin1String(f))->Clear();
        --FRows->FDisableID_CardsOnChange;
        finish();
        return;
    }
    const qint64 card = outInvoiceBatch::idOf(ds, "ID_CARDS"), batch = outInvoiceBatch::idOf(ds, "ID_IN_INVOICES_ROWS");
    // The row's card is unchanged and a batch is set, so there is nothing to fit. Returning before
    // edit() leaves the dataset's state alone.
    if (card != 0 && card == outInvoiceBatch::idOf(ds, "ID_CARDS_ORIGIN") && batch != 0)
        return;
    edit();
    std::unique_ptr<IOutBatchPicker> picker = CreatePicker(batch, FRows->IsReturn() ? FRows->H().IdOrgs : 0);
    // The batches of the row's card; a row without a card looks among the goods' batches.
    if (card != 0)
        picker->SetID_Cards(card);
    else
        picker->SetID_GOODS(goods);
    const QList<TOutBatchRow> rows = picker->HasRecords() ? picker->Rows() : QList<TOutBatchRow>();
    auto takePlaces = [&](const TOutBatchRow& b) {
        ds->FieldByName(QStringLiteral("PLACE_CAP"))->SetValue(b.PlaceCap);
        ds->FieldByName(QStringLiteral("PLACE_CAP1"))->SetValue(b.PlaceCap1);
    };
    // The card must match as well as the count: a row with no card whose goods have one batch goes
    // to the next branch, where a quantity has to be chosen.
    if (rows.size() == 1 && rows.first().ID_CARDS == card) {
        const TOutBatchRow& b = rows.first();
        FPricing->SetBatchPrice(b.Nds, b.NdsGoods, b.PriceOut, b.PriceCards);
        if (batch != b.ID)
            ds->FieldByName(QStringLiteral("ID_IN_INVOICES_ROWS"))->SetValue(b.ID);
        // A picker quantity of 0 leaves the row's own quantity in place.
        if (b.Quantity.Numerator != 0)
            outInvoiceBatch::setRational(ds, b.Quantity);
        takePlaces(b);
    } else if (!rows.isEmpty()) {
        // Reads the picker's rows anew at each call, since the dialog may change the quantities.
        // Only the first row with a quantity is used, as one invoice row ships from one batch.
        const auto chosen = [&]() -> std::optional<TOutBatchRow> {
            for (const TOutBatchRow& b : picker->Rows())
                if (b.Quantity.Numerator != 0)
                    return b;
            return std::nullopt;
        };
        std::optional<TOutBatchRow> b = chosen();
        // The dialog opens only if the picker does not already hold a quantity.
        if (!b) {
            QCoreApplication::processEvents();
            if (picker->Execute())
                b = chosen();
        }
        if (!b) {
            finish();
            return;
        }
        ds->FieldByName(QStringLiteral("ID_IN_INVOICES_ROWS"))->SetValue(b->ID);
        FPricing->SetBatchPrice(b->Nds, b->NdsGoods, b->PriceOut, b->PriceCards);
        outInvoiceBatch::setRational(ds, b->Quantity);
        takePlaces(*b);
        // The chosen batch can belong to another card than the row's; the counter keeps the card
        // handler out of this write.
        if (outInvoiceBatch::idOf(ds, "ID_CARDS") != b->ID_CARDS) {
            ++FRows->FDisableID_CardsOnChange;
            ds->FieldByName(QStringLiteral("ID_CARDS"))->SetValue(b->ID_CARDS);
            --FRows->FDisableID_CardsOnChange;
        }
        // Checked only while the dataset's controls are enabled and a quantity is set. A refusal
        // clears the quantity but leaves the batch in the row.
        if (!ds->ControlsDisabled() && outInvoiceBatch::idOf(ds, "QUANTITY") != 0
            && !(FRows->CheckCard(b->ID, ds->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger(), true)
                 && Allowed(ds->FieldByName(QStringLiteral("INFO_PREQ"))->AsString(),
                            ds->FieldByName(QStringLiteral("NAME"))->AsString(), true)))
            ds->FieldByName(QStringLiteral("QUANTITY"))->Clear();
        picker->ClearQuantity(b->ID);
    } else {
        // The database's and this workstation's permission, and the goods code in the minus groups.
        TMyDBIniFile shared(nullptr, *FRows->Dm()->Ini());
        // Both permissions are needed. An empty list of minus groups puts no limit on the goods;
        // otherwise the code must be in one of them. When allowed, the row keeps its goods without
        // a batch.
        const bool without = shared.GetCanChooseWithoutKart() && AppIniFile().GetCanChooseWithoutKartCurrent()
            && (shared.MinusGroups().isEmpty()
                || shared.CodeInMinusGroups(ds->FieldByName(QStringLiteral("CODE_GOODS"))->AsString()));
        if (!without) {
            emit notice(QStringLiteral("Нет в наличии такого товара!"), QString(), 1, 0);
            ds->FieldByName(QStringLiteral("ID_GOODS"))->Clear();
        }
    }
    // Read again from the row, because the branch for goods without batches may just have cleared
    // it.
    if (outInvoiceBatch::idOf(ds, "ID_GOODS") != 0) {
        TFbQuery& q = FRows->Query(QStringLiteral("select * from goods where ID = :ID"));
        q.setParam(0, outInvoiceBatch::idOf(ds, "ID_GOODS"));
        q.execute();
        const bool found = !q.eof();
        // The goods' own price, where the book keeps one.
        const QHash<QString, QVariant> goods = found ? InvoiceRowQueries::ResultRow(q) : QHash<QString, QVariant>();
        // The values were copied into the hash, so the query can be closed before FRows is called
        // again.
        q.close();
        const Currency cena = Currency::fromDouble(goods.value(QStringLiteral("CENA")).toDouble());
        const int nds = goods.value(QStringLiteral("NDS")).toInt();
        if (!found) {
            emit notice(QStringLiteral("Нет в наличии такого товара!"), QString(), 2, 0);
            ds->FieldByName(QStringLiteral("ID_GOODS"))->Clear();
            FRows->SetRecord();
        } else {
            FRows->SetRecord();
            // The goods' price serves as both sale and purchase price, and only when PRICE is
            // still zero after SetRecord, so a price from the batch is kept.
            if (ds->FieldByName(QStringLiteral("PRICE"))->AsCurrency().isZero())
                FPricing->SetBatchPrice(ds->FieldByName(QStringLiteral("NDS"))->AsInteger(), nds, cena, cena);
            // A row without a batch has no supplier VAT to take, so the goods' rate stands in for
            // both arguments.
            if (outInvoiceBatch::idOf(ds, "ID_IN_INVOICES_ROWS") == 0 && ds->FieldByName(QStringLiteral("NDS"))->IsNull())
                ds->FieldByName(QStringLiteral("NDS"))->SetValue(FPricing->NDSValueOut(nds, nds));
        }
    }
    finish();
}
