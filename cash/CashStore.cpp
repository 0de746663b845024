// Storing a sold check: all groups of a sale in one transaction, the sale's GUID with the first.
#include "cash/CashStore.h"

#include "cash/CashReserveJournal.h"
#include "core/Exception.h"
#include "core/Variants.h"
#include "core/kmRationalUnit.h"
#include "core/kmZIPUnit.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitStock.h"
#include "dbkit/FbDatabase.h"
#include "dbkit/FbError.h"
#include "dbkit/FbErrorText.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSet.h"
#include "services/LogFileUnit.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>
#include <algorithm>
#include <map>

namespace cashStore {
namespace {

// How long a sale is written again while other sales of its batches go first.
constexpr qint64 conflictWaitMs = 60000;

// The document starts with doc_status 0 and without a number; storeGroup raises the status to 1
// after the rows, marks and links are written. The ID that comes back is the key for all of these.
const QString headerSql = QStringLiteral(
    "insert into out_invoices (doc_status,date_doc,date_shipping,time_doc,number_doc,id_storage,id_doc_reasons,"
    "id_orgs,discount_percent,info_org,info_reason,Cash_serial_num,Cash_session,cash_number_doc,info_preq,"
    "cash_pay_type,cash_client_type,name_org,recept_seria,recept_number,recept_date,cash_serial_number_fn,"
    "cash_reg_number_fn,cash_number_doc_fn,cash_sign_doc_fn,check_guid,cash_fiscal_key) values (0,:date_doc,"
    ":date_shipping,:time_doc,null,:id_storage,:id_doc_reasons,:id_orgs,:discount_percent,:info_org,:info_reason,"
    ":Cash_serial_num,:Cash_session,:cash_number_doc,:info_preq,:cash_pay_type,:cash_client_type,:name_org,"
    ":recept_seria,:recept_number,:recept_date,:cash_serial_number_fn,:cash_reg_number_fn,:cash_number_doc_fn,"
    ":cash_sign_doc_fn,:check_guid,:cash_fiscal_key) returning ID");
const QString rowSql = QStringLiteral(
    "insert into out_invoices_rows (id_out_invoices,quantity,quantity_dnmr,id_goods,id_in_invoices_rows,nds,"
    "place_cap,price,cash_section,id_in_preq_rows,comments) values (:id_out_invoices,:quantity,:quantity_dnmr,"
    ":id_goods,:id_in_invoices_rows,:nds,null,:price,:cash_section,:id_in_preq_rows,:comments) returning ID");
const QString markSql = QStringLiteral(
    "insert into out_invoices_marks (ID_OUT_INVOICES_ROWS,barcode,sgtin,quantity,quantity_dnmr,gismt_checkdata) "
    "values (:ID_OUT_INVOICES_ROWS,:barcode,:sgtin,:quantity,:quantity_dnmr,:gismt_checkdata)");
const QString joinSql = QStringLiteral(
    "insert into in_payment_joins (id_in_payments,id_out_invoices_rows,quantity,quantity_dnmr,price) "
    "values (:id_in_payments,:id_out_invoices_rows,:quantity,:quantity_dnmr,:price)");
// id_out_invoices_rows is the gift row and id_out_invoices_rows_parent the row it was given for;
// both are ids from out_invoices_rows, so the rows must be stored first.
const QString giftSql = QStringLiteral(
    "insert into out_invoices_rows_gifts (id_out_invoices_rows,id_out_invoices_rows_parent,id_goods_gifts) "
    "values (:id_out_invoices_rows,:id_out_invoices_rows_parent,:id_goods_gifts)");

// In the cash parameters and rows 0 means "none"; the database gets NULL for it, so that no
// reference to a record with id 0 is written.
QVariant nullIfZero(qint64 Value) { return Value == 0 ? VarNull() : QVariant(Value); }
QVariant nullIfEmpty(const QString& Value)
{
    // The trimmed text is what gets stored: " AB " becomes "AB", and a text of blanks becomes
    // NULL.
    const QString t = Value.trimmed();
    return t.isEmpty() ? VarNull() : QVariant(t);
}
// A denominator of 1 or none is stored as NULL.
QVariant dnmr(qint64 Value) { return Value <= 1 ? VarNull() : QVariant(Value); }

qint64 intField(const TDataSet& Rows, const char* Name)
{
    // A missing column reads the same as a null value, namely 0. This lets row sets without the
    // optional columns be stored by the same code.
    const TField* f = Rows.FindField(QString::fromLatin1(Name));
    return f && !f->IsNull() ? f->AsLargeInt() : 0;
}
QString textOf(const TDataSet& Rows, const char* Name)
{
    const TField* f = Rows.FindField(QString::fromLatin1(Name));
    return f ? f->AsString() : QString();
}
TRational quantityOf(const TDataSet& Rows, const char* Num, const char* Den)
{
    // The reverse of dnmr: an absent or zero denominator means 1. A row with 3 and NULL is 3, one
    // with 3 and 10 is 3/10.
    const qint64 d = intField(Rows, Den);
    return TRational(intField(Rows, Num), qint32(d == 0 ? 1 : d));
}

// Marks of a row, one a line; a last empty line does not count.
QStringList markLines(const QString& Text)
{
    if (Text.isEmpty())
        return {};
    // "A\r\nB\r\n" gives A and B. Empty lines in the middle are kept, because storeRow pairs marks
    // and SGTINs by position and dropping one would shift all pairs after it.
    QStringList lines = Text.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace
} // namespace cashStore

// The statements of storing on one connection, kept prepared from one sale to the next.
struct TCashStoreStatements
{
    explicit TCashStoreStatements(TFbDatabase* DB)
        : Tr(DB), Guid(&Tr), Header(&Tr), Row(&Tr), Mark(&Tr), Join(&Tr), Gift(&Tr), Status(&Tr), Lock(&Tr),
          Balance(&Tr)
    {
        // Read committed, waiting: a second writer of the same GUID waits for the first to end.
        Tr.setParams(true, false, true);
        Guid.setSQL(QStringLiteral("select id from out_invoices where check_guid = :g"));
        Header.setSQL(cashStore::headerSql);
        Row.setSQL(cashStore::rowSql);
        Mark.setSQL(cashStore::markSql);
        Join.setSQL(cashStore::joinSql);
        Gift.setSQL(cashStore::giftSql);
        Status.setSQL(QStringLiteral("update out_invoices set doc_status = 1 where id = :id"));
        // The lock on the batch row lasts until the transaction ends, not until the query is
        // closed; lockBatches relies on this.
        Lock.setSQL(QStringLiteral("select id from in_invoices_rows where id = :id with lock"));
        Balance.setSQL(QStringLiteral("select balance, balance_dnmr from get_balances(:id, null, 1)"));
    }
    // Has to stay the first member: the queries take its address when they are constructed, and
    // being destroyed in reverse order they are gone before the transaction is.
    TFbTransaction Tr;
    TFbQuery Guid, Header, Row, Mark, Join, Gift, Status, Lock, Balance;
};

namespace cashStore {
namespace {

using TStoreStatements = TCashStoreStatements;

// Writes the head of one group and returns its new id. Parameters that are 0 or empty go in as
// NULL, so a sale without an organisation, recipe or fiscal data leaves those columns unset.
qint64 storeHeader(TFbQuery& Q, const TCashDocParams& P, const QDateTime& DocTime, const QString& Guid,
                   const QString& FiscalKey)
{
    Q.setParam(QStringLiteral("date_doc"), DocTime.date());
    Q.setParam(QStringLiteral("date_shipping"), DocTime.date());
    // This column gets the full date-time, while the two dates above take just its day.
    Q.setParam(QStringLiteral("time_doc"), DocTime);
    Q.setParam(QStringLiteral("id_storage"), P.STORAGE);
    Q.setParam(QStringLiteral("id_doc_reasons"), nullIfZero(P.DOCREASON));
    Q.setParam(QStringLiteral("id_orgs"), nullIfZero(P.ID_ORG_TO));
    Q.setParam(QStringLiteral("discount_percent"), P.MARGINPERCENT == 0 ? VarNull() : QVariant(P.MARGINPERCENT));
    Q.setParam(QStringLiteral("info_org"), nullIfEmpty(P.EMAIL));
    Q.setParam(QStringLiteral("info_reason"), nullIfEmpty(P.ADDINFO));
    Q.setParam(QStringLiteral("Cash_serial_num"), nullIfEmpty(P.CASHSERIALNUMBER));
    Q.setParam(QStringLiteral("Cash_session"), nullIfEmpty(P.CASHSESSION));
    Q.setParam(QStringLiteral("cash_number_doc"),
               P.CASHNUMBERDOC == 0 ? VarNull() : QVariant(QString::number(P.CASHNUMBERDOC)));
    Q.setParam(QStringLiteral("info_preq"), nullIfEmpty(P.INFOPREQ));
    Q.setParam(QStringLiteral("cash_pay_type"), P.PAYTYPE == 0 ? VarNull() : QVariant(P.PAYTYPE));
    Q.setParam(QStringLiteral("cash_client_type"), P.CLIENTTYPE == 0 ? VarNull() : QVariant(P.CLIENTTYPE));
    // The free-text name is stored only for a buyer without an organisation id; with an id the
    // organisation record identifies the buyer.
    Q.setParam(QStringLiteral("name_org"), P.ID_ORG_TO == 0 ? nullIfEmpty(P.NAME_ORG_TO) : VarNull());
    Q.setParam(QStringLiteral("recept_seria"), nullIfEmpty(P.RECEPT_SERIA));
    Q.setParam(QStringLiteral("recept_number"), nullIfEmpty(P.RECEPT_NUMBER));
    Q.setParam(QStringLiteral("recept_date"), P.RECEPT_DATE.isValid() ? QVariant(P.RECEPT_DATE) : VarNull());
    Q.setParam(QStringLiteral("cash_serial_number_fn"), nullIfEmpty(P.CASHSERIALNUMBERFN));
    Q.setParam(QStringLiteral("cash_reg_number_fn"), nullIfEmpty(P.CASHREGNUMBERFN));
    Q.setParam(QStringLiteral("cash_number_doc_fn"), nullIfEmpty(P.CASHNUMBERDOCFN));
    Q.setParam(QStringLiteral("cash_sign_doc_fn"), nullIfEmpty(P.CASHSIGNDOCFN));
    Q.setParam(QStringLiteral("check_guid"), nullIfEmpty(Guid));
    Q.setParam(QStringLiteral("cash_fiscal_key"), nullIfEmpty(FiscalKey));
    Q.execute();
    // The id from the RETURNING clause must be read before Close ends the result.
    const qint64 id = Q.value(0).toLongLong();
    Q.close();
    return id;
}

void storeJoin(TFbQuery& Q, qint64 Payment, qint64 RowID, const TRational& Quantity, const QVariant& Price)
{
    Q.setParam(QStringLiteral("id_in_payments"), Payment);
    Q.setParam(QStringLiteral("id_out_invoices_rows"), RowID);
    Q.setParam(QStringLiteral("quantity"), nullIfZero(Quantity.Numerator));
    Q.setParam(QStringLiteral("quantity_dnmr"), dnmr(Quantity.Denominator));
    Q.setParam(QStringLiteral("price"), Price);
    Q.execute();
}

// The current row of Rows with its marks and payment links; returns the stored id.
qint64 storeRow(TStoreStatements& S, TDataSet& Rows, qint64 Invoice, qint64 CheckPayment)
{
    const TRational quantity = quantityOf(Rows, "QUANTITY", "QUANTITY_DNMR");
    const TField* price = Rows.FieldByName(QStringLiteral("PRICE"));
    // A missing price stays NULL and is thereby told apart from a price of 0. The same value goes
    // into the payment links below.
    const QVariant priceValue = price->IsNull() ? VarNull() : QVariant(price->AsCurrency().toDouble());
    TFbQuery& r = S.Row;
    r.setParam(QStringLiteral("id_out_invoices"), Invoice);
    r.setParam(QStringLiteral("quantity"), quantity.Numerator);
    r.setParam(QStringLiteral("quantity_dnmr"), dnmr(quantity.Denominator));
    r.setParam(QStringLiteral("id_goods"), intField(Rows, "ID_GOODS"));
    // The row's ID field is the id of the batch it is sold from; 0 means a row without a batch,
    // which batchesOf skips as well.
    r.setParam(QStringLiteral("id_in_invoices_rows"), nullIfZero(intField(Rows, "ID")));
    const TField* nds = Rows.FindField(QStringLiteral("NDS"));
    r.setParam(QStringLiteral("nds"), nds && !nds->IsNull() ? QVariant(nds->AsInteger()) : VarNull());
    r.setParam(QStringLiteral("price"), priceValue);
    const TField* section = Rows.FindField(QStringLiteral("CASH_SECTION"));
    r.setParam(QStringLiteral("cash_section"), section && !section->IsNull() ? QVariant(section->AsInteger()) : VarNull());
    r.setParam(QStringLiteral("id_in_preq_rows"), nullIfZero(intField(Rows, "ID_IN_PREQ_ROWS")));
    r.setParam(QStringLiteral("comments"), nullIfEmpty(textOf(Rows, "COMMENTS")));
    r.execute();
    const qint64 id = r.value(0).toLongLong();
    r.close();

    // Marks: the i-th mark with the i-th SGTIN.
    const QStringList marks = markLines(textOf(Rows, "MARKS_BARCODES"));
    const QStringList sgtins = markLines(textOf(Rows, "MARKS_SGTIN"));
    // For a quantity of exactly one the mark's quantity columns stay NULL. A part of a pack, say
    // 1/2, is written with each mark as 1 and 2.
    const bool one = quantity.Numerator == quantity.Denominator;
    // The check data is kept only when the row is flagged as checked, and the same data goes with
    // each mark of the row.
    const QVariant checkData =
        intField(Rows, "GISMT_CHECKED") != 0 ? nullIfEmpty(textOf(Rows, "GISMT_CHECKDATA")) : VarNull();
    for (int i = 0; i < marks.size(); ++i) {
        TFbQuery& m = S.Mark;
        m.setParam(QStringLiteral("ID_OUT_INVOICES_ROWS"), id);
        m.setParam(QStringLiteral("barcode"), marks[i].isEmpty() ? VarNull() : QVariant(marks[i]));
        // Fewer SGTINs than marks is allowed: the marks beyond the end of that list get NULL. An
        // empty mark line still makes a record, with a NULL barcode.
        m.setParam(QStringLiteral("sgtin"), i < sgtins.size() ? nullIfEmpty(sgtins[i]) : VarNull());
        m.setParam(QStringLiteral("quantity"), one ? VarNull() : QVariant(quantity.Numerator));
        m.setParam(QStringLiteral("quantity_dnmr"), one ? VarNull() : dnmr(quantity.Denominator));
        m.setParam(QStringLiteral("gismt_checkdata"), checkData);
        m.execute();
    }

    // Payment links: the divided part to the row's own payment, the rest to the check's.
    const qint64 rowPayment = intField(Rows, "ID_PAYMENT");
    const TRational divided = quantityOf(Rows, "DIVIDE_QUANTITY", "DIVIDE_QUANTITY_DNMR");
    // Example: 5 sold, 2 of them divided off, row payment 7, check payment 9. Payment 7 is linked
    // with 2 and payment 9 with the remaining 3. Nothing is linked for the rest when it is zero or
    // the check has no payment.
    if (rowPayment != 0 && divided.Numerator != 0) {
        storeJoin(S.Join, rowPayment, id, divided, priceValue);
        const TRational rest = quantity - divided;
        if (CheckPayment != 0 && rest > TRational(0, 1))
            storeJoin(S.Join, CheckPayment, id, rest, priceValue);
    } else if (CheckPayment != 0 || rowPayment != 0) {
        storeJoin(S.Join, CheckPayment != 0 ? CheckPayment : rowPayment, id, quantity, priceValue);
    }
    return id;
}

// Gift links among the rows of one group (ID_NEW already written).
void storeGifts(TStoreStatements& S, TDataSet& Rows)
{
    // Maps a row's IDPRIMARY to its index, built in a pass of its own because a gift may stand
    // before or after the row that points to it.
    QHash<qint64, int> byPrimary;
    for (int i = 0; i < Rows.RowCount(); ++i) {
        const TDataSet::TRowScope row(&Rows, i);
        byPrimary.insert(intField(Rows, "IDPRIMARY"), i);
    }
    for (int i = 0; i < Rows.RowCount(); ++i) {
        // The values of the pointing row are copied out inside a block of their own, so that its
        // row scope has ended before the scope on the gift row opens.
        qint64 parentID = 0, giftPrimary = 0;
        {
            const TDataSet::TRowScope row(&Rows, i);
            giftPrimary = intField(Rows, "IDPRIMARY_GIFT");
            parentID = intField(Rows, "ID_NEW");
        }
        // IDPRIMARY_GIFT of 0 or one not found in this group means no link. Example: a row stored
        // as 100 points to IDPRIMARY 4, and that row was stored as 101; the link gets row 101 with
        // parent 100.
        const auto it = byPrimary.constFind(giftPrimary);
        if (giftPrimary == 0 || it == byPrimary.constEnd())
            continue;
        const TDataSet::TRowScope gift(&Rows, *it);
        S.Gift.setParam(QStringLiteral("id_out_invoices_rows"), intField(Rows, "ID_NEW"));
        S.Gift.setParam(QStringLiteral("id_out_invoices_rows_parent"), parentID);
        S.Gift.setParam(QStringLiteral("id_goods_gifts"), nullIfZero(intField(Rows, "ID_GOODS_GIFTS")));
        S.Gift.execute();
    }
}

void storeJournal(TDataSet& Rows, const TCashDocParams& P, qint64 Invoice)
{
    try {
        WriteRosnJournal(RosnJournalRecordsOfRows(Rows, P.STORAGE, Invoice, P.MARGINPERCENT, P.MARGINWITHSUMMARY));
    } catch (...) {
        // A reserve-journal failure never stops storing.
        LogCurrentException(QStringLiteral("SaveCashDoc"));
    }
}

// Stores one group within the caller's transaction. The header goes first because everything after
// it refers to Invoice. Only the first group of a sale carries the GUID and fiscal key, so a later
// lookup by GUID returns that group's invoice and not the others.
void storeGroup(TStoreStatements& S, TFbTransaction& Tr, const TCashStoreGroup& G, const TCashStoreOptions& O,
                const QDateTime& DocTime, bool First, qint64& Invoice)
{
    const TCashDocParams& p = G.Params;
    Invoice = storeHeader(S.Header, p, DocTime, First ? O.CheckGuid : QString(), First ? O.FiscalKey : QString());
    TDataSet& rows = *G.Rows;
    // With 2 the journal gets the whole group in one write before its rows are stored; with 1 it
    // gets each row separately, after ID_NEW is set.
    if (O.RosnJournal == 2)
        storeJournal(rows, p, Invoice);
    // Needs both the setting and a signature. The record uses the invoice id as its own ID, so
    // there is one per invoice at most from here.
    if (O.EgaisRtl && !p.EGAISSIGN.isEmpty()) {
        TFbQuery e(&Tr);
        e.setSQL(QStringLiteral("insert into out_invoices_egais (ID,FSIGN,URL,PACKDATA) values (:ID,:FSIGN,:URL,:PACKDATA)"));
        e.setParam(QStringLiteral("ID"), Invoice);
        e.setParam(QStringLiteral("FSIGN"), p.EGAISSIGN);
        e.setParam(QStringLiteral("URL"), p.EGAISURL.isEmpty() ? VarNull() : QVariant(p.EGAISURL));
        e.setParam(QStringLiteral("PACKDATA"),
                   p.EGAISCHEQUEDATA.isEmpty() ? VarNull() : QVariant(CashEgaisPackData(p.EGAISCHEQUEDATA)));
        e.execute();
    }
    if (!p.DSC_CP_GUID_GENERATED.isEmpty()) {
        // In the same transaction: a failure later leaves no coupon and no header behind.
        TFbQuery c(&Tr);
        c.setSQL(QStringLiteral("insert into discount_coupons (ID_OUT_INVOICES_GENERATED,GUID,ID_DISCOUNT_COUPON_TYPES,"
                                "ISDISABLED) values (:ID_OUT_INVOICES_GENERATED,:GUID,:ID_DISCOUNT_COUPON_TYPES,0)"));
        c.setParam(QStringLiteral("ID_OUT_INVOICES_GENERATED"), Invoice);
        c.setParam(QStringLiteral("GUID"), p.DSC_CP_GUID_GENERATED);
        c.setParam(QStringLiteral("ID_DISCOUNT_COUPON_TYPES"), nullIfZero(p.DSC_CP_T_ID_GENERATED));
        c.execute();
    }
    // Ties the coupon spent in this sale to the invoice. As part of the sale's transaction this is
    // undone together with the sale.
    if (p.DSC_CP_ID_USED != 0) {
        TFbQuery u(&Tr);
        u.setSQL(QStringLiteral("update discount_coupons set ID_OUT_INVOICES_USED = :ID_OUT_INVOICES_USED where ID = :ID"));
        u.setParam(QStringLiteral("ID_OUT_INVOICES_USED"), Invoice);
        u.setParam(QStringLiteral("ID"), p.DSC_CP_ID_USED);
        u.execute();
    }
    const QString idNew = QStringLiteral("ID_NEW");
    for (int i = 0; i < rows.RowCount(); ++i) {
        // The row scope is closed before the cursor moves and edits the same dataset.
        qint64 id = 0;
        {
            const TDataSet::TRowScope row(&rows, i);
            id = storeRow(S, rows, Invoice, p.ID_PAYMENT);
        }
        // ID_NEW through the cursor: a row scope only reads.
        rows.GotoRow(i);
        rows.Edit();
        // The new id is left in the caller's rows: storeGifts reads it below. A transaction rolled
        // back does not undo it, but a repeated attempt overwrites each one with the id then
        // assigned.
        rows.FieldByName(idNew)->SetAsLargeInt(id);
        rows.Post();
        if (O.RosnJournal == 1) {
            try {
                WriteRosnJournal({RosnJournalRecordOfRow(rows, p.STORAGE, Invoice, p.MARGINPERCENT, p.MARGINWITHSUMMARY)});
            } catch (...) {
                // A reserve-journal failure never stops storing.
                LogCurrentException(QStringLiteral("SaveCashDoc"));
            }
        }
    }
    storeGifts(S, rows);
    // Raised last, when rows, marks, payment links and gifts of the document are complete.
    S.Status.setParam(0, Invoice);
    S.Status.execute();
}

// What the sale takes of one batch.
struct TBatchSale
{
    TRational Quantity;
    QString Name;
};

// The batches of the sale's rows, in id order (the order they are locked in).
std::map<qint64, TBatchSale> batchesOf(const QList<TCashStoreGroup>& Groups)
{
    // The ordering by id matters for locking. If one sale took batch 5 then 9 and another 9 then
    // 5, each could hold what the other waits for; in ascending order the second simply waits at
    // 5.
    std::map<qint64, TBatchSale> batches;
    for (const TCashStoreGroup& g : Groups) {
        TDataSet& rows = *g.Rows;
        for (int i = 0; i < rows.RowCount(); ++i) {
            const TDataSet::TRowScope row(&rows, i);
            const qint64 batch = intField(rows, "ID");
            if (batch == 0)
                continue;
            TBatchSale& sale = batches[batch];
            // One batch may occur in several rows and groups, and its quantities are added up: 1/2
            // and 1/3 make 5/6. Normalizing after each step keeps numerator and denominator small.
            sale.Quantity = sale.Quantity + quantityOf(rows, "QUANTITY", "QUANTITY_DNMR");
            sale.Quantity.Normalize();
            // The first non-blank name found for the batch serves the refusal message; without
            // one, the goods id stands in.
            if (sale.Name.isEmpty())
                sale.Name = textOf(rows, "NAME").trimmed();
            if (sale.Name.isEmpty())
                sale.Name = QStringLiteral("товар ID=%1").arg(intField(rows, "ID_GOODS"));
        }
    }
    return batches;
}

// Another sale of the same batch waits here until it is stored.
void lockBatches(TStoreStatements& S, const std::map<qint64, TBatchSale>& Batches)
{
    for (const auto& [batch, sale] : Batches) {
        Q_UNUSED(sale);
        S.Lock.setParam(0, batch);
        S.Lock.execute();
        // Closing frees the statement for the next batch; the row stays locked until the
        // transaction ends.
        S.Lock.close();
    }
}

// The batches left below zero by the rows written (the pending changes counted); refused where
// the settings forbid it.
int negativeBatches(TStoreStatements& S, const std::map<qint64, TBatchSale>& Batches, bool Refuse)
{
    // Runs after all groups are written and before the commit, so the balances read here already
    // include this sale. The locks keep other sales of these batches from changing them in
    // between.
    int negative = 0;
    for (const auto& [batch, sale] : Batches) {
        S.Balance.setParam(0, batch);
        S.Balance.execute();
        // No result row counts as a balance of 0, and a NULL or zero denominator as 1.
        const TRational after(S.Balance.eof() ? 0 : S.Balance.value(0).toLongLong(),
                              S.Balance.eof() ? 1 : qint32(std::max(1, S.Balance.value(1).toInt())));
        S.Balance.close();
        if (!(after < TRational(0)))
            continue;
        ++negative;
        if (Refuse) {
            // The message names the stock as it was before the sale, so the sold quantity is added
            // back: a balance of -1 after selling 3 is reported as 2 in stock and 3 in the check.
            TRational before = after + sale.Quantity;
            before.Normalize();
            // Thrown at the first such batch in id order. It is not a database error, so
            // SaveCashGroups does not try the sale again but leaves its loop, and the uncommitted
            // transaction takes the written rows with it.
            throw Exception(QStringLiteral("Запрещены отрицательные остатки! Партия ID=%1 (%2): остаток %3, в чеке %4")
                                .arg(batch)
                                .arg(sale.Name, RationalToString(before), RationalToString(sale.Quantity)));
        }
    }
    return negative;
}

} // namespace
} // namespace cashStore

// Packs the cheque text as UTF-8 into a zip held in memory with the single entry Cheque.xml and
// returns the bytes for the PACKDATA column.
QByteArray CashEgaisPackData(const QString& ChequeData)
{
    QByteArray xml = ChequeData.toUtf8();
    QBuffer source(&xml);
    source.open(QIODevice::ReadOnly);
    QBuffer zip;
    zip.open(QIODevice::ReadWrite);
    ZipAddStream(zip, atZip, source, QStringLiteral("Cheque.xml"));
    return zip.data();
}

bool CashStoreServerGone(const std::exception& E)
{
    // Asked first because SaveCashGroups replaces the database error by ECashStoreLost, which
    // carries the answer along. A connection ended by the database administrator does not count as
    // a server that is gone.
    if (const auto* lost = dynamic_cast<const ECashStoreLost*>(&E))
        return !lost->Killed();
    const auto* fb = dynamic_cast<const EFbError*>(&E);
    return fb && fb->isConnectionLost()
        && !fb->message().contains(QLatin1String("KILLED BY DATABASE ADMINISTRATOR"), Qt::CaseInsensitive);
}

QList<qint64> StoredCashInvoices(TFbDatabase& DB, const QString& CheckGuid)
{
    QList<qint64> ids;
    // storeHeader writes an empty GUID as NULL, so there is nothing such a search could find.
    if (CheckGuid.isEmpty())
        return ids;
    // Uses a transaction of its own, so after a failed save it sees what has been committed by
    // then, and not the failed attempt's view.
    TFbTransaction tr(&DB);
    tr.setParams(false, false, false);
    TFbTransactionScope scope(tr);
    TFbQuery q(&tr);
    q.setSQL(QStringLiteral("select id from out_invoices where check_guid = :g"));
    q.setParam(0, CheckGuid);
    q.execute();
    for (; !q.eof(); q.next())
        ids << q.value(0).toLongLong();
    return ids;
}

// The statements belong to the connection given here; SaveCashGroups compares Database() with its
// own connection before using them.
TCashStoreCache::TCashStoreCache(TFbDatabase& DB) : FDB(DB), FStatements(std::make_unique<TCashStoreStatements>(&DB)) {}

// Defined here because the statements type is complete only in this file, and the owning pointer
// needs the full type to delete it.
TCashStoreCache::~TCashStoreCache() = default;

// Stores a sale as a whole or not at all and may be called again with the same GUID: a sale found
// stored is reported with AlreadyStored instead of being written twice. Without a GUID there is no
// such protection, and each successful call writes a new sale.
TCashStoreResult SaveCashGroups(TFbDatabase& DB, const QList<TCashStoreGroup>& Groups, const TCashStoreOptions& Options,
                                TCashStoreCache* Cache)
{
    TCashStoreResult result;
    try {
        if (Groups.isEmpty())
            throw Exception(QStringLiteral("Чек пуст!"));
        // Fixed once before the loop, so all groups carry the same time, also when the sale has to
        // be written several times.
        const QDateTime docTime = Options.DocTime.isValid() ? Options.DocTime : QDateTime::currentDateTime();
        std::unique_ptr<TCashStoreCache> own;
        // A cache made for another connection cannot be used and is passed over; a temporary one
        // then serves this call and is freed at its end.
        if (!Cache || &Cache->Database() != &DB) {
            own = std::make_unique<TCashStoreCache>(DB);
            Cache = own.get();
        }
        cashStore::TStoreStatements& statements = Cache->Statements();
        TFbTransaction& tr = statements.Tr;
        const std::map<qint64, cashStore::TBatchSale> batches = cashStore::batchesOf(Groups);
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            // Ids collected by a failed attempt belong to rows that were rolled back, so each
            // attempt starts with an empty result.
            result = TCashStoreResult();
            try {
                // The scope lies inside the inner try, so a failed attempt has ended its
                // transaction and released its locks before the pause below.
                TFbTransactionScope scope(tr);
                if (!Options.CheckGuid.isEmpty()) {
                    TFbQuery& q = statements.Guid;
                    q.setParam(0, Options.CheckGuid);
                    q.execute();
                    for (; !q.eof(); q.next())
                        result.Invoices << q.value(0).toLongLong();
                    q.close();
                    if (!result.Invoices.isEmpty()) {
                        result.AlreadyStored = true;
                        return result;
                    }
                }
                // Locked before anything is written, so a sale that has to wait for another one
                // does so before its own inserts.
                cashStore::lockBatches(statements, batches);
                for (int i = 0; i < Groups.size(); ++i) {
                    qint64 invoice = 0;
                    cashStore::storeGroup(statements, tr, Groups[i], Options, docTime, i == 0, invoice);
                    result.Invoices << invoice;
                }
                result.NegativeBalance = cashStore::negativeBatches(statements, batches, Options.CannotMinusOstat);
                scope.commit();
                break;
            } catch (const EFbError& e) {
                // A batch another sale changed meanwhile: the sale is written again after it.
                if (!e.isLockConflict() || clock.elapsed() > cashStore::conflictWaitMs)
                    throw;
            }
            // A random pause of 10 to 59 ms keeps two sales that collided from meeting again in
            // step.
            QThread::msleep(QRandomGenerator::global()->bounded(10, 60));
        }
    } catch (const std::exception& e) {
        const QString text = QStringLiteral("Сохранение чека розницы: ") + FbUserText(ExceptionMessage(e));
        const auto* fb = dynamic_cast<const EFbError*>(&e);
        // Taken from the first error before the lookup below, which can fail with an error of its
        // own.
        const bool lost = fb && fb->isConnectionLost();
        // Another workstation or an earlier run stored the same sale meanwhile.
        if (!Options.CheckGuid.isEmpty()) {
            // An error does not prove that nothing was stored: the connection may break after the
            // commit but before its answer arrives. If the GUID is found, the call succeeds with
            // the stored invoice.
            try {
                const QList<qint64> stored = StoredCashInvoices(DB, Options.CheckGuid);
                if (!stored.isEmpty()) {
                    result.Invoices = stored;
                    result.AlreadyStored = true;
                    result.NegativeBalance = 0;
                    return result;
                }
            } catch (...) {
                // The first error is the one reported.
                LogCurrentException(QStringLiteral("SaveCashDoc"));
            }
        }
        SaveToLog(QStringLiteral("savecashlog"), QStringLiteral("SaveCashDoc: Сохранение чека розницы: ") + ExceptionMessage(e));
        // A lost connection gets its own exception type, so that CashStoreServerGone can still
        // tell the cases apart when the database error itself is gone. Other errors become a plain
        // Exception with the user's text; the log has the original message.
        if (lost)
            throw ECashStoreLost(text, !CashStoreServerGone(e));
        throw Exception(text);
    }
    return result;
}

TCashDocResult TCashDocWriter::SaveCashDoc(TClientDataSet& Rows, const TCashDocParams& Params)
{
    TDM* dm = &RequireDM(FDM ? FDM : DM);
    TFbDatabase* db = dm->WorkerDB();
    TCashStoreOptions options;
    TMyDBIniFile shared(nullptr, db);
    // EGAIS and the ban on negative balances come from the settings in the database, common to all
    // workstations; the journal mode below is a setting of this workstation.
    options.EgaisRtl = shared.GetEgaisRTL();
    options.CannotMinusOstat = shared.GetCannotMinusOstat();
    options.RosnJournal = AppIniFile().GetCheckRosnJournal();
    options.CheckGuid = Params.CHECK_GUID;
    options.FiscalKey = CashFiscalKey(Params);
    // A sale of a single group. No cache is passed, so the statements are prepared for this call
    // alone.
    const TCashStoreResult stored = SaveCashGroups(*db, {TCashStoreGroup{Params, &Rows}}, options);
    TCashDocResult result;
    result.ID_INVOICE = stored.Invoices.value(0);
    result.NegativeBalance = stored.NegativeBalance;
    // A check stored before had its balances then.
    if (!stored.AlreadyStored)
        result.PartialBalance = !dm->Stock().SetGoodsBalances({}, stored.Invoices, true, nullptr);
    return result;
}
