/*
 * Picks rows of a stored outgoing invoice, turns them into moves and writes each list of moves as
 * a new invoice. Split drives this: RowsTaken yields IDPRIMARY keys, plan turns the keys into
 * moves, and write stores one list in its own transaction. The old and new invoices then go to the
 * stock unit for their balances. The choosing steps move the cursor of the caller's dataset, which
 * must stay open meanwhile. Bases found through the stored batches are read once and kept for the
 * life of the object.
 */
#include "invoices_out/OutInvoiceDivide.h"

#include "invoices_in/InInvoiceRowsWalk.h"
#include "invoices_in/InInvoiceSplit.h"

#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitMarks.h"
#include "datamodule/DBMainUnitStock.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"


namespace {

// The header columns copied into a new invoice (NUMBER_DOC and NUMBER_FACT are given anew).
const char* const OutSplitHeaderColumns[] = {
    "NUMBER_DOC_EXT", "DATE_DOC", "ID_STORAGE", "ID_DOC_REASONS", "DISCOUNT_PERCENT", "PAY_DEADLINE", "ID_ORGS",
    "ID_ORGS_CONSIGNEE", "ID_ORGS_AGENT", "DATE_SHIPPING", "INFO_ORG", "INFO_STORAGE", "INFO_REASON", "CAN_EXPORT",
    "NAME_ORG", "ID_OUT_ORGS_CONTRACTS", "ID_ORGS_ACCOUNTS", "CASH_SERIAL_NUM", "CASH_SESSION", "CASH_NUMBER_DOC",
    "INFO_PREQ"};

// The link to the parent invoice is absent here because write names it separately as RowsLink.
const char* const OutSplitRowColumns[] = {"id_in_invoices_rows", "id_goods", "quantity", "quantity_dnmr", "place_cap",
                                          "place_cap1", "price", "nds", "summary_price", "summary_nds",
                                          "summary_price_manual", "summary_nds_manual", "comments", "cash_section"};

} // namespace

TOutInvoiceSplit::TOutInvoiceSplit(TDM& Dm, TClientDataSet* Rows, qint64 InvoiceID)
    : FDM(Dm), FRows(Rows), FInvoiceID(InvoiceID)
{
    // Goods count as GIS MT goods when their group has a nonzero ID. The member is public, so a
    // caller can replace this lookup before RowsTaken copies it into the criterion. The lambda
    // holds this, so it must not be used after the object is gone.
    IsGisMTGoods = [this](qint64 Goods) { return FDM.Marks().GetGISMT_GROUP(Goods).ID_GROUP != 0; };
}

QList<int> TOutInvoiceSplit::RowsTaken(int DivideType, const QSet<int>& Selected, const QList<qint64>& Bases)
{
    TInvoiceSplitCriterion c;
    c.DivideType = DivideType;
    c.Selected = Selected;
    c.Bases = Bases;
    c.IsMarkingIfHasMarks = IsMarkingIfHasMarks;
    // The marks of the shipped batch; criterion 4 as the incoming window has it.
    c.MarksCountField = QStringLiteral("MARKS_COUNT_IN");
    c.IsGisMTGoods = IsGisMTGoods;
    // The criterion resolves a basis through the same method as RowBases, so a basis offered to
    // the user matches the same rows when the split runs.
    c.BasisOf = [this](TDataSet* Rows) { return BasisOf(Rows); };
    return InvoiceSplitRowsTaken(FRows, c);
}

qint64 TOutInvoiceSplit::BasisOf(TDataSet* Rows)
{
    // A nonzero basis in the row itself wins; zero falls through to the basis of the stored
    // batch's invoice.
    if (const qint64 basis = Rows->FieldByName(QStringLiteral("ID_DOC_REASONS_SUP"))->AsLargeInt())
        return basis;
    // One query loads the bases for the whole invoice at the first row that lacks its own. The
    // flag records this rather than the hash, so an invoice that yields no batches is not queried
    // again for each row.
    if (!FBatchBasesRead && FInvoiceID > 0) {
        FBatchBasesRead = true;
        const auto r = FDM.ReadQuery(QStringLiteral("select r.id_in_invoices_rows, i.id_doc_reasons from out_invoices_rows r "
                                                    "join in_invoices_rows ir on ir.id = r.id_in_invoices_rows "
                                                    "join in_invoices i on i.id = ir.id_in_invoices where r.id_out_invoices = :id"),
                                     QVariantList{FInvoiceID});
        for (r->First(); !r->Eof(); r->Next())
            FBatchBases.insert(r->Fields(0)->AsLargeInt(), r->Fields(1)->AsLargeInt());
    }
    // A batch that is not in the hash gives 0, which RowBases then lists as a basis like any
    // other.
    return FBatchBases.value(Rows->FieldByName(QStringLiteral("ID_IN_INVOICES_ROWS"))->AsLargeInt());
}

QList<qint64> TOutInvoiceSplit::RowBases()
{
    QList<qint64> bases;
    if (!FRows->Active())
        return bases;
    const TInRowsWalk walk(FRows, true);
    for (FRows->First(); !FRows->Eof(); FRows->Next()) {
        const qint64 basis = BasisOf(FRows);
        // Bases keep the order of their first appearance: rows with 5, 7, 5 give 5, 7.
        if (!bases.contains(basis))
            bases << basis;
    }
    return bases;
}

QList<TInvoiceSplitMove> TOutInvoiceSplit::plan(int DivideType, const QList<int>& Taken)
{
    QList<TInvoiceSplitMove> moves;
    const TInRowsWalk walk(FRows, true);
    // Locate puts the cursor on the row that InvoiceSplitMoveOf then reads. A key that is no
    // longer found, or a row that yields no move, is skipped silently, so the result can be
    // shorter than Taken. The flag is true for dtKolDiv alone.
    for (const int key : Taken)
        if (FRows->Locate(QStringLiteral("IDPRIMARY"), key))
            if (const auto m = InvoiceSplitMoveOf(FRows, DivideType == TInInvoiceSplit::dtKolDiv))
                moves << *m;
    return moves;
}

QList<qint64> TOutInvoiceSplit::Split(int DivideType, const QSet<int>& Selected, const QList<qint64>& Bases, bool ManyNakl)
{
    if (!FRows->Active())
        throw EInInvoiceSplitRefused(QStringLiteral("Накладная не открыта!"));
    if (FInvoiceID <= 0)
        throw EInInvoiceSplitRefused(QStringLiteral("Не найдена данная накладная в реестре накладных!"));
    // The plans first: a refused quantity makes no invoice at all.
    QList<QList<TInvoiceSplitMove>> plans;
    // Each basis gets its own plan. With bases 5, 7 and 9 and no movable rows on 9, two plans
    // result and so two invoices. Bases must hold no duplicates, as RowBases ensures, since a
    // repeated basis would plan the same rows twice.
    if (DivideType == TInInvoiceSplit::dtOsnov && ManyNakl && !Bases.isEmpty()) {
        for (const qint64 basis : Bases) {
            const QList<TInvoiceSplitMove> moves = plan(DivideType, RowsTaken(DivideType, Selected, {basis}));
            if (!moves.isEmpty())
                plans << moves;
        }
    } else {
        // Without ManyNakl, with no bases given or under another criterion, one plan covers all
        // the rows taken.
        const QList<TInvoiceSplitMove> moves = plan(DivideType, RowsTaken(DivideType, Selected, Bases));
        if (!moves.isEmpty())
            plans << moves;
    }
    if (plans.isEmpty())
        throw EInInvoiceSplitRefused(QStringLiteral("Нет позиций, которые можно выделить в отдельную накладную. "
                                                    "Новая накладная не создана."));
    QList<qint64> made;
    for (const QList<TInvoiceSplitMove>& moves : plans)
        made << write(moves);
    // The old invoice goes along with the new ones because its rows have changed too. When the
    // call returns false, the timer is enabled to deal with the balances later.
    if (!FDM.Stock().SetGoodsBalances({}, QList<qint64>{FInvoiceID} + made, true, nullptr))
        FDM.Stock().EnableTimerSetGoodsBalances();
    return made;
}

qint64 TOutInvoiceSplit::write(const QList<TInvoiceSplitMove>& Moves)
{
    TFbTransaction tr(FDM.FibDB());
    tr.setParams(true, false, true);
    // An exception before the commit below leaves through this scope, which undoes the header and
    // rows of this invoice together.
    TFbTransactionScope scope(tr);
    TInvoiceSplitKind kind;
    kind.HeaderTable = QStringLiteral("out_invoices");
    kind.RowsTable = QStringLiteral("out_invoices_rows");
    kind.RowsLink = QStringLiteral("id_out_invoices");
    // TIME_DOC comes from the server clock and the new ID comes back from the insert. NUMBER_DOC,
    // NUMBER_FACT and DOC_STATUS are not among the copied columns and are bound in the callback
    // below. A further copied column must be added both here and to OutSplitHeaderColumns.
    kind.HeaderInsert = QStringLiteral(
        "insert into out_invoices( NUMBER_DOC,NUMBER_DOC_EXT,DATE_DOC,NUMBER_FACT ,ID_STORAGE,ID_DOC_REASONS,DISCOUNT_PERCENT,"
        "PAY_DEADLINE,ID_ORGS,ID_ORGS_CONSIGNEE ,ID_ORGS_AGENT,DATE_SHIPPING,INFO_ORG,INFO_STORAGE,INFO_REASON,TIME_DOC,"
        "DOC_STATUS ,CAN_EXPORT ,NAME_ORG ,ID_OUT_ORGS_CONTRACTS,ID_ORGS_ACCOUNTS,CASH_SERIAL_NUM,CASH_SESSION,"
        "CASH_NUMBER_DOC,INFO_PREQ) values ( :NUMBER_DOC,:NUMBER_DOC_EXT,:DATE_DOC,:NUMBER_FACT ,:ID_STORAGE,"
        ":ID_DOC_REASONS,:DISCOUNT_PERCENT,:PAY_DEADLINE,:ID_ORGS,:ID_ORGS_CONSIGNEE ,:ID_ORGS_AGENT,:DATE_SHIPPING,"
        ":INFO_ORG,:INFO_STORAGE,:INFO_REASON,cast(current_timestamp as time),:DOC_STATUS ,:CAN_EXPORT ,:NAME_ORG ,"
        ":ID_OUT_ORGS_CONTRACTS,:ID_ORGS_ACCOUNTS,:CASH_SERIAL_NUM,:CASH_SESSION,:CASH_NUMBER_DOC,:INFO_PREQ) "
        "returning (ID)");
    for (const char* c : OutSplitHeaderColumns)
        kind.HeaderColumns << QLatin1String(c);
    for (const char* c : OutSplitRowColumns)
        kind.RowColumns << QLatin1String(c);
    // The marks of a row that moves whole go with it.
    kind.WholeMoves = {QStringLiteral("update out_invoices_marks set id_out_invoices_rows = :new where id_out_invoices_rows = :old")};
    const qint64 newId = WriteInvoiceSplit(tr, kind, FInvoiceID, Moves, [&](TFbQuery& Old, TFbQuery& New) {
        New.setParam(QStringLiteral("DOC_STATUS"), 0);
        const qint64 storage = Old.value(QStringLiteral("ID_STORAGE")).toLongLong();
        const QDate date = Old.value(QStringLiteral("DATE_DOC")).toDate();
        const qint64 basis = Old.value(QStringLiteral("ID_DOC_REASONS")).toLongLong();
        // The number is drawn inside the invoice's transaction, from the storage, date and basis
        // of the old header.
        const QString number = FDM.GetNewDocNumber(&tr, TDocumentType::dtOutInvoice, storage, date, basis);
        New.setParam(QStringLiteral("NUMBER_DOC"), number);
        // With ParallelFactura the factura repeats the document number; otherwise it gets a number
        // of its own type, requested without this transaction.
        New.setParam(QStringLiteral("NUMBER_FACT"),
                     ParallelFactura ? number
                                     : FDM.GetNewDocNumber(nullptr, TDocumentType::dtOutInvoiceFactura, storage, date, basis));
    });
    scope.commit();
    return newId;
}
