/*
 * Splits rows off a saved incoming invoice in stages. The criterion is tested on the client
 * dataset and gives IDPRIMARY keys, plan turns the keys into moves of stored rows, and
 * WriteInvoiceSplit carries the moves out in SQL. Planning finishes before the transaction is
 * created, so a refusal leaves the database untouched. The writer knows tables and columns just
 * from TInvoiceSplitKind, while Split fills that in for incoming invoices, commits, and then has
 * the goods balances of both invoices set.
 */
#include "invoices_in/InInvoiceSplit.h"

#include "invoices_in/InInvoiceData.h"
#include "invoices_in/InInvoiceRowsWalk.h"

#include "core/kmRationalUnit.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitMarks.h"
#include "datamodule/DBMainUnitStock.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"

#include <memory>

namespace inInvoiceSplit {
namespace {

// The header columns copied into the new invoice (NUMBER_DOC is given anew).
const char* const SplitHeaderColumns[] = {
    "NUMBER_DOC_ORGS", "DATE_DOC", "DATE_DOC_ORGS", "DATE_FACT_ORGS", "NUMBER_FACT_ORGS", "ID_STORAGE",
    "ID_DOC_REASONS", "PAY_DEADLINE", "ID_ORGS", "ID_ORGS_CONSIGNOR", "ID_ORGS_AGENT", "DATE_SHIPPING", "INFO_ORG",
    "INFO_STORAGE", "INFO_REASON", "ID_IN_ORGS_CONTRACTS", "CASH_SERIAL_NUM", "CASH_SESSION", "CASH_NUMBER_DOC",
    "ID_IMPORT_INVOICES", "INFO_PREQ", "ID_ORGS_SOURCE_OF_FINANCE"};

// Each name serves both as a column and as a parameter of the row insert. quantity and
// quantity_dnmr must stay in the list, since a part move overwrites these two parameters after the
// copy. The row's id and its link to the invoice are absent because the copy gets new ones.
const char* const SplitRowColumns[] = {
    "id_cards", "id_goods", "quantity", "quantity_dnmr", "place_cap", "place_cap1", "price", "price_out", "nds",
    "nds_out", "summary_price", "summary_nds", "summary_price_out", "summary_nds_out", "summary_price_manual",
    "summary_nds_manual", "id_import_invoices_rows", "comments", "cash_section"};

qint64 numberOf(TDataSet* DS, const char* Field)
{
    return DS->FieldByName(QLatin1String(Field))->AsLargeInt();
}

// A denominator of zero or below counts as 1, so 5 over 0 is read as 5/1 and the fraction stays
// defined.
TRational pair(TDataSet* DS, const char* Numerator, const char* Denominator)
{
    const qint64 d = numberOf(DS, Denominator);
    return TRational(numberOf(DS, Numerator), qint32(d > 0 ? d : 1));
}

QStringList namesOf(const char* const* Names, size_t Count)
{
    QStringList out;
    for (size_t i = 0; i < Count; ++i)
        out << QLatin1String(Names[i]);
    return out;
}

} // namespace
} // namespace inInvoiceSplit

TInInvoiceSplit::TInInvoiceSplit(TInInvoiceData* Data) : FData(Data)
{
    // The lambda keeps this, so a copied TInInvoiceSplit would still ask through the object it was
    // copied from.
    IsGisMTGoods = [this](qint64 Goods) { return FData->Dm()->Marks().GetGISMT_GROUP(Goods).ID_GROUP != 0; };
}

// Gives keys and not moves, so the choice of rows can be used without planning a split. A closed
// dataset gives an empty list.
QList<int> InvoiceSplitRowsTaken(TDataSet* Rows, const TInvoiceSplitCriterion& C)
{
    QList<int> taken;
    if (!Rows->Active())
        return taken;
    // The criterion is the invoice's, whatever the grid's filter shows.
    const TInRowsWalk walk(Rows, true);
    for (Rows->First(); !Rows->Eof(); Rows->Next()) {
        const int key = Rows->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger();
        bool take = false;
        switch (C.DivideType) {
        case TInInvoiceSplit::dtSelect:
            take = C.Selected.contains(key);
            break;
        case TInInvoiceSplit::dtKolDiv:
            // Looks at the numerator alone. Zero means nothing to split off; a negative value does
            // pass here and is refused later by InvoiceSplitMoveOf.
            take = inInvoiceSplit::numberOf(Rows, "QUANTITY_DIV_INVOICE") != 0;
            break;
        case TInInvoiceSplit::dtLiveNeed:
            take = inInvoiceSplit::numberOf(Rows, "ISLIVENEED") != 0;
            break;
        case TInInvoiceSplit::dtIsMarking:
            // The marks field is looked up just when ISMARKING is zero and the option is on, so
            // MarksCountField need not be set when the option is off.
            take = inInvoiceSplit::numberOf(Rows, "ISMARKING") != 0
                   || (C.IsMarkingIfHasMarks && Rows->FieldByName(C.MarksCountField)->AsInteger() > 0);
            break;
        case TInInvoiceSplit::dtNarcoticOrPrecursor:
            take = inInvoiceSplit::numberOf(Rows, "ISNARCOTIC") != 0 || inInvoiceSplit::numberOf(Rows, "ISPRECURSOR") != 0;
            break;
        case TInInvoiceSplit::dtOsnov:
            // TInInvoiceSplit::RowsTaken leaves Bases empty, so through it this criterion takes no
            // rows.
            take = C.Bases.contains(C.BasisOf ? C.BasisOf(Rows) : inInvoiceSplit::numberOf(Rows, "ID_DOC_REASONS_SUP"));
            break;
        case TInInvoiceSplit::dtGisMT:
            // The function is tested first because calling an empty std::function throws; without
            // one no row is taken.
            take = C.IsGisMTGoods && C.IsGisMTGoods(inInvoiceSplit::numberOf(Rows, "ID_GOODS"));
            break;
        // An unknown criterion takes nothing, which Split then reports as a refusal.
        default:
            break;
        }
        if (take)
            taken << key;
    }
    return taken;
}

QList<int> TInInvoiceSplit::RowsTaken(int DivideType, const QSet<int>& Selected)
{
    TInvoiceSplitCriterion c;
    c.DivideType = DivideType;
    c.Selected = Selected;
    c.IsMarkingIfHasMarks = IsMarkingIfHasMarks;
    c.MarksCountField = QStringLiteral("MARKS_COUNT");
    c.IsGisMTGoods = IsGisMTGoods;
    return InvoiceSplitRowsTaken(FData->TaThis(), c);
}

// Compares the two quantities as fractions, so differing denominators do not matter. With 3/1 in
// the row and 1/2 to split off, the move carries 1/2 and the rest is 5/2. The caller must have
// placed Rows on the wanted row.
std::optional<TInvoiceSplitMove> InvoiceSplitMoveOf(TDataSet* Rows, bool ByQuantity)
{
    TInvoiceSplitMove m;
    m.RowID = inInvoiceSplit::numberOf(Rows, "ID");
    if (m.RowID == 0)
        return std::nullopt;
    // A whole move keeps the default quantities of 0 over 1; they are not the row's amount and
    // must not be read while Whole is true.
    if (!ByQuantity)
        return m;
    const TRational quantity = inInvoiceSplit::pair(Rows, "QUANTITY", "QUANTITY_DNMR");
    TRational share = inInvoiceSplit::pair(Rows, "QUANTITY_DIV_INVOICE", "QUANTITY_DIV_INVOICE_DNMR");
    // A rest below zero would be goods the row does not hold.
    if (share < TRational(0) || share > quantity)
        throw EInInvoiceSplitRefused(QStringLiteral("Количество на разделение больше количества в позиции \"")
                                     + Rows->FieldByName(QStringLiteral("NAME"))->AsString()
                                     + QStringLiteral("\". Разделение невозможно."));
    // Splitting off the full quantity stays a whole move, so the old row is deleted with its links
    // moved, and no row of zero quantity is left behind.
    if (share != quantity) {
        TRational rest = quantity - share;
        rest.Normalize();
        share.Normalize();
        m.Whole = false;
        m.Quantity = share.Numerator;
        m.QuantityDnmr = share.Denominator;
        m.Rest = rest.Numerator;
        m.RestDnmr = rest.Denominator;
    }
    return m;
}

// Neither commits nor rolls back: the caller owns the transaction and must undo it when this
// throws. Table, column and link names are joined into the SQL as they are, so Kind must be built
// from program constants and never from user input.
qint64 WriteInvoiceSplit(TFbTransaction& Tr, const TInvoiceSplitKind& Kind, qint64 OldID,
                         const QList<TInvoiceSplitMove>& Moves,
                         const std::function<void(TFbQuery& OldHeader, TFbQuery& NewHeader)>& Numbers)
{
    std::vector<std::unique_ptr<TFbQuery>> statements;
    // The queries live on the heap, so the references handed out here and the pointers in follow
    // stay valid while the vector grows. They are freed together on return.
    auto st = [&](const QString& SQL) -> TFbQuery& {
        statements.push_back(std::make_unique<TFbQuery>(&Tr));
        statements.back()->setSQL(SQL);
        return *statements.back();
    };
    TFbQuery& header = st(QStringLiteral("select * from ") + Kind.HeaderTable + QStringLiteral(" where id =:id"));
    header.setParam(0, OldID);
    header.execute();
    if (header.eof())
        throw Exception(QStringLiteral("Не найдена накладная с ID = ") + QString::number(OldID));
    // Done before any row is touched: in Firebird an updated record is held against other writers
    // until the transaction ends.
    TFbQuery& hold = st(QStringLiteral("update ") + Kind.HeaderTable + QStringLiteral(" set doc_status = 2 where id = :id"));
    hold.setParam(0, OldID);
    hold.execute();

    TFbQuery& insert = st(Kind.HeaderInsert);
    for (const QString& column : Kind.HeaderColumns)
        insert.setParam(column, header.value(column));
    // Runs after the columns are copied, so it can replace a copied value, and before header is
    // closed, since it reads the old values from there.
    Numbers(header, insert);
    header.close();
    insert.execute();
    const qint64 newId = insert.value(0).toLongLong();
    insert.close();

    QStringList params;
    for (const QString& c : Kind.RowColumns)
        params << u':' + c;
    // The link column goes first. For columns a and b the text ends as "(id_in_invoices,a,b)
    // values(:id_in_invoices,:a,:b) returning(id)" for an incoming invoice.
    TFbQuery& insertRow = st(QStringLiteral("insert into ") + Kind.RowsTable + u'(' + Kind.RowsLink + u',' + Kind.RowColumns.join(u',')
                             + QStringLiteral(") values(:") + Kind.RowsLink + u',' + params.join(u',') + QStringLiteral(") returning(id)"));
    TFbQuery& deleteRow = st(QStringLiteral("delete from ") + Kind.RowsTable + QStringLiteral(" where id = :id"));
    TFbQuery& restRow = st(QStringLiteral("update ") + Kind.RowsTable
                           + QStringLiteral(" set quantity = :quantity,quantity_dnmr=:quantity_dnmr where id = :id"));
    TFbQuery& readRow = st(QStringLiteral("select * from ") + Kind.RowsTable + QStringLiteral(" where id = :id"));
    // What points at a row that moves whole goes to its copy before the old row is deleted.
    QList<TFbQuery*> follow;
    for (const QString& sql : Kind.WholeMoves)
        follow << &st(sql);
    for (const TInvoiceSplitMove& m : Moves) {
        readRow.setParam(0, m.RowID);
        readRow.execute();
        // A row that is gone from the table since the dataset was loaded is skipped, and the other
        // moves go on.
        if (readRow.eof()) {
            readRow.close();
            continue;
        }
        // Values come from the stored row and not from the client dataset; the quantities of a
        // part move are the exception.
        for (const QString& c : Kind.RowColumns)
            insertRow.setParam(c, readRow.value(c));
        readRow.close();
        insertRow.setParam(Kind.RowsLink, newId);
        // Must follow the copying loop, which has just set both parameters to the old row's full
        // quantity.
        if (!m.Whole) {
            insertRow.setParam(QStringLiteral("quantity"), m.Quantity);
            insertRow.setParam(QStringLiteral("quantity_dnmr"), TRational(m.Quantity, m.QuantityDnmr).DenominatorAsVariant());
        }
        insertRow.execute();
        const qint64 copy = insertRow.value(0).toLongLong();
        insertRow.close();
        // A part move with no rest is handled like a whole one. The links are moved first, because
        // the delete would otherwise hit a row still referred to.
        if (m.Whole || m.Rest == 0) {
            for (TFbQuery* q : follow) {
                q->setParam(QStringLiteral("new"), copy);
                q->setParam(QStringLiteral("old"), m.RowID);
                q->execute();
            }
            deleteRow.setParam(0, m.RowID);
            deleteRow.execute();
        } else {
            // The old row keeps its id here, so what WholeMoves would redirect stays with the rest
            // and does not follow the split quantity.
            restRow.setParam(QStringLiteral("quantity"), m.Rest);
            restRow.setParam(QStringLiteral("quantity_dnmr"), TRational(m.Rest, m.RestDnmr).DenominatorAsVariant());
            restRow.setParam(QStringLiteral("id"), m.RowID);
            restRow.execute();
        }
    }
    TFbQuery& done = st(QStringLiteral("update ") + Kind.HeaderTable + QStringLiteral(" set doc_status = 1 where id = :id"));
    // The old invoice ends at status 1 too, whatever status it had before the split.
    for (const qint64 id : {OldID, newId}) {
        done.setParam(0, id);
        done.execute();
    }
    return newId;
}

// The keys are collected first and then located one by one, under a second walk because the first
// ended with InvoiceSplitRowsTaken. Keys not found and rows not yet stored are dropped, so there
// may be fewer moves than keys; a quantity that does not fit ends the whole plan with an
// exception.
QList<TInvoiceSplitMove> TInInvoiceSplit::plan(int DivideType, const QSet<int>& Selected)
{
    QList<TInvoiceSplitMove> moves;
    const QList<int> taken = RowsTaken(DivideType, Selected);
    TClientDataSet* rows = FData->TaThis();
    const TInRowsWalk walk(rows, true);
    for (const int key : taken)
        if (rows->Locate(QStringLiteral("IDPRIMARY"), key))
            if (const auto m = InvoiceSplitMoveOf(rows, DivideType == dtKolDiv))
                moves << *m;
    return moves;
}

qint64 TInInvoiceSplit::Split(int DivideType, const QSet<int>& Selected)
{
    if (!FData->IsOpened())
        throw EInInvoiceSplitRefused(QStringLiteral("Накладная не открыта!"));
    const qint64 oldId = FData->ActiveID();
    if (oldId == 0)
        throw EInInvoiceSplitRefused(QStringLiteral("Не найдена данная накладная в реестре накладных!"));
    const QList<TInvoiceSplitMove> moves = plan(DivideType, Selected);
    if (moves.isEmpty())
        throw EInInvoiceSplitRefused(QStringLiteral("Нет позиций, которые можно выделить в отдельную накладную. "
                                                    "Новая накладная не создана."));
    TDM* dm = FData->Dm();
    TFbTransaction tr(FData->DB());
    tr.setParams(true, false, true);
    // Declared after tr, so it is destroyed first and still has a live transaction to end when an
    // exception leaves this method.
    TFbTransactionScope scope(tr);
    TInvoiceSplitKind kind;
    kind.HeaderTable = QStringLiteral("in_invoices");
    kind.RowsTable = QStringLiteral("in_invoices_rows");
    kind.RowsLink = QStringLiteral("id_in_invoices");
    // Each name in SplitHeaderColumns needs a parameter of the same name here; NUMBER_DOC is the
    // one left for the callback. The time is the server's, and status 0 lasts until
    // WriteInvoiceSplit sets 1 at its end.
    kind.HeaderInsert = QStringLiteral(
        "insert into in_invoices( NUMBER_DOC,NUMBER_DOC_ORGS ,DATE_DOC,DATE_DOC_ORGS,DATE_FACT_ORGS ,NUMBER_FACT_ORGS ,ID_STORAGE,"
        "ID_DOC_REASONS,PAY_DEADLINE,ID_ORGS,ID_ORGS_CONSIGNOR ,ID_ORGS_AGENT ,DATE_SHIPPING,INFO_ORG,INFO_STORAGE,INFO_REASON ,"
        "TIME_DOC ,DOC_STATUS ,ID_IN_ORGS_CONTRACTS,CASH_SERIAL_NUM,CASH_SESSION,CASH_NUMBER_DOC,ID_IMPORT_INVOICES,INFO_PREQ,"
        "ID_ORGS_SOURCE_OF_FINANCE) values ( :NUMBER_DOC,:NUMBER_DOC_ORGS ,:DATE_DOC,:DATE_DOC_ORGS,:DATE_FACT_ORGS ,"
        ":NUMBER_FACT_ORGS ,:ID_STORAGE,:ID_DOC_REASONS,:PAY_DEADLINE,:ID_ORGS,:ID_ORGS_CONSIGNOR ,:ID_ORGS_AGENT ,"
        ":DATE_SHIPPING ,:INFO_ORG,:INFO_STORAGE,:INFO_REASON ,cast(current_timestamp as time) ,0 ,:ID_IN_ORGS_CONTRACTS,"
        ":CASH_SERIAL_NUM,:CASH_SESSION,:CASH_NUMBER_DOC,:ID_IMPORT_INVOICES,:INFO_PREQ,:ID_ORGS_SOURCE_OF_FINANCE) "
        "returning (ID)");
    kind.HeaderColumns = inInvoiceSplit::namesOf(inInvoiceSplit::SplitHeaderColumns, std::size(inInvoiceSplit::SplitHeaderColumns));
    kind.RowColumns = inInvoiceSplit::namesOf(inInvoiceSplit::SplitRowColumns, std::size(inInvoiceSplit::SplitRowColumns));
    // in_invoices_rows_block shares the row's own id, so there the id itself is changed. Another
    // table that refers to in_invoices_rows needs its statement here, or its records would still
    // name the deleted row.
    kind.WholeMoves = {
        QStringLiteral("update in_invoices_marks set id_in_invoices_rows = :new where id_in_invoices_rows = :old"),
        QStringLiteral("update in_invoices_rows_join set id_in_invoices_rows = :new where id_in_invoices_rows = :old"),
        QStringLiteral("update cards set id_in_invoices_rows = :new where id_in_invoices_rows = :old"),
        QStringLiteral("update in_invoices_rows_block set id = :new where id = :old"),
        QStringLiteral("update out_invoices_rows set id_in_invoices_rows = :new where id_in_invoices_rows = :old")};
    // The supplier's number stays the old invoice's: it names the supplier's paper.
    const qint64 newId = WriteInvoiceSplit(tr, kind, oldId, moves, [&](TFbQuery& Old, TFbQuery& New) {
        // The number is requested inside the same transaction, for the storage, date and basis
        // that the new invoice inherits.
        New.setParam(QStringLiteral("NUMBER_DOC"),
                     dm->GetNewDocNumber(&tr, TDocumentType::dtInInvoice, Old.value(QStringLiteral("ID_STORAGE")).toLongLong(),
                                         Old.value(QStringLiteral("DATE_DOC")).toDate(),
                                         Old.value(QStringLiteral("ID_DOC_REASONS")).toLongLong()));
    });
    scope.commit();
    // Comes after the commit, so a false result cannot undo the split; it just leaves the balances
    // to the timer.
    if (!dm->Stock().SetGoodsBalances({oldId, newId}, {}, true, nullptr))
        dm->Stock().EnableTimerSetGoodsBalances();
    return newId;
}
