// Filling an outgoing row from its batch, card and goods; its balances; its contract-line price.
#include "invoices_out/OutInvoiceRows.h"

#include "invoices_in/InvoiceRowQueries.h"

#include "core/ScopedValue.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitMarks.h"
#include "dbkit/FbQuery.h"
#include "platform/dataset/ClientDataSet.h"

namespace outInvoiceRowsRecord {
namespace {

// Tells a missing value from a zero: an id of 0 is not empty here.
bool empty(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

// An unset id is bound as SQL null, so the balance procedures do not get 0 as if it were a real
// id.
QVariant nullIfZero(qint64 v)
{
    return v == 0 ? QVariant() : QVariant(v);
}

QString balanceText(const TRational& r, bool EmptyIf0)
{
    return RationalToString(r, -1, EmptyIf0);
}

} // namespace
} // namespace outInvoiceRowsRecord

// Fills the row in the order batch, card, goods, reading each id from the row only when its turn
// comes, because an earlier step may have just supplied it. A row holding only a batch gets its
// card and goods from ReadBatch, and then both are read in full. An id of 0 skips its step.
void TOutInvoiceRows::SetRecord()
{
    TClientDataSet* ds = FTaThis;
    RefreshOrgParams();
    if (const qint64 batch = ds->FieldByName(QStringLiteral("ID_IN_INVOICES_ROWS"))->AsLargeInt())
        ReadBatch(batch);
    if (const qint64 card = ds->FieldByName(QStringLiteral("ID_CARDS"))->AsLargeInt())
        ReadCard(card);
    if (const qint64 goods = ds->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt())
        ReadGoods(goods);
    if (SharedBool(QStringLiteral("AutoScanBadSeries")))
        InvoiceRowQueries::ScanBadSeries(Query(InvoiceRowQueries::BadSeriesSelect()), ds);
    // Rows filled in bulk (loading) get their balances all together afterwards.
    if (!ds->ControlsDisabled())
        RefreshBalancesGoodsRecord(ds);
}

// Copies the batch's prices, VAT and incoming document data into the row. Card and goods are taken
// only where the row has none, while the other fields are overwritten. A batch that is not found
// leaves the row as it was.
void TOutInvoiceRows::ReadBatch(qint64 ID)
{
    TClientDataSet* ds = FTaThis;
    TFbQuery& q = Query(QStringLiteral(
        "select a.*,b.date_doc,b.number_doc,b.id_doc_reasons,b.id_orgs,b.id_storage,b.info_preq,"
        "(select code from doc_reasons where id = b.id_doc_reasons) as code_doc_reasons,a.id_goods"
        " from in_invoices_rows a join in_invoices b on b.id = a.id_in_invoices where a.id = :id"));
    q.setParam(0, ID);
    q.execute();
    if (q.eof()) {
        q.close();
        return;
    }
    const QHash<QString, QVariant> r = InvoiceRowQueries::ResultRow(q);
    q.close();
    auto set = [ds](const char* f, const QVariant& v) { ds->FieldByName(QLatin1String(f))->SetValue(v); };
    if (ds->FieldByName(QStringLiteral("ID_CARDS"))->AsLargeInt() == 0 && r.value(QStringLiteral("ID_CARDS")).toLongLong() != 0) {
        // The raised counter marks the assignment as internal, so the card change handling does
        // not start while the row is still being filled.
        ++FDisableID_CardsOnChange;
        set("ID_CARDS", r.value(QStringLiteral("ID_CARDS")));
        --FDisableID_CardsOnChange;
    }
    if (ds->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt() == 0 && r.value(QStringLiteral("ID_GOODS")).toLongLong() != 0) {
        ++FDisableID_GoodsOnChange;
        set("ID_GOODS", r.value(QStringLiteral("ID_GOODS")));
        --FDisableID_GoodsOnChange;
    }
    set("PRICE_OUT", r.value(QStringLiteral("PRICE_OUT")));
    set("NDS_OUT", r.value(QStringLiteral("NDS_OUT")));
    set("CODE_DOC_REASONS_IN", r.value(QStringLiteral("CODE_DOC_REASONS")));
    set("ID_DOC_REASONS_IN", r.value(QStringLiteral("ID_DOC_REASONS")));
    // The incoming number goes into the row as an integer: " 125 " becomes 125, while "A-12" does
    // not convert and leaves the field null.
    bool ok = false;
    const int number = r.value(QStringLiteral("NUMBER_DOC")).toString().trimmed().toInt(&ok);
    set("NUMBER_DOC_IN", ok ? QVariant(number) : QVariant());
    set("DATE_DOC_IN", r.value(QStringLiteral("DATE_DOC")));
    set("ID_STORAGE_IN", r.value(QStringLiteral("ID_STORAGE")));
    set("INFO_PREQ", r.value(QStringLiteral("INFO_PREQ")));
    set("PRICE_IN", r.value(QStringLiteral("PRICE")));
    set("MARKS_COUNT_IN", FDM->Marks().HasMarks(ID));
}

// Fills the row from the card's batch data, then turns the ids it left there into names. Goods
// already chosen in the row are kept. If the select finds nothing, the row is unchanged.
void TOutInvoiceRows::ReadCard(qint64 ID)
{
    TClientDataSet* ds = FTaThis;
    const qint64 batch = ds->FieldByName(QStringLiteral("ID_IN_INVOICES_ROWS"))->AsLargeInt();
    // The card through the batch the row ships from, else through the card's own first row.
    TFbQuery& q = Query(InvoiceRowQueries::BatchSelect()
                        + (batch != 0 ? QStringLiteral(" where iir.id = :ID")
                                      : QStringLiteral(" where iir.id = (select c.id_in_invoices_rows from cards c where c.id = :ID)")));
    // The bound id must match the condition chosen above: the batch id when the row has a batch,
    // otherwise the card id.
    q.setParam(0, batch != 0 ? batch : ID);
    q.execute();
    if (q.eof()) {
        q.close();
        return;
    }
    const QHash<QString, QVariant> r = InvoiceRowQueries::ResultRow(q);
    q.close();
    if (ds->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt() == 0 && !outInvoiceRowsRecord::empty(r.value(QStringLiteral("ID_GOODS")))) {
        ++FDisableID_GoodsOnChange;
        ds->FieldByName(QStringLiteral("ID_GOODS"))->SetValue(r.value(QStringLiteral("ID_GOODS")));
        --FDisableID_GoodsOnChange;
    }
    // BatchToRow calls back with a basis id and gets its name and code, in that order, or an empty
    // list when there is no such basis.
    InvoiceRowQueries::BatchToRow(ds, r, [this](qint64 Reason) {
        TFbQuery& n = Query(QStringLiteral("select name,code from doc_reasons where id = :id"));
        n.setParam(0, Reason);
        n.execute();
        const QVariantList values = n.eof() ? QVariantList() : QVariantList{n.value(0), n.value(1)};
        n.close();
        return values;
    });
    // Two columns of a book's record by id into two fields of the row.
    auto lookUp = [this, ds](const char* SQL, const char* IdField, const char* First, const char* Second) {
        const QVariant id = ds->FieldByName(QLatin1String(IdField))->Value();
        QVariantList values{QVariant(), QVariant()};
        if (!outInvoiceRowsRecord::empty(id)) {
            TFbQuery& q = Query(QLatin1String(SQL));
            q.setParam(0, id);
            q.execute();
            if (!q.eof())
                values = {q.value(0), q.fieldCount() > 1 ? q.value(1) : QVariant()};
            q.close();
        }
        ds->FieldByName(QLatin1String(First))->SetValue(values.value(0));
        if (Second)
            ds->FieldByName(QLatin1String(Second))->SetValue(values.value(1));
    };
    lookUp("select name from certifiers where id = :id", "ID_CERTIFIERS", "NAME_CERTIFIERS", nullptr);
    lookUp("select name from certifiers where id = :id", "ID_CERTIFIERS_ANALIZE", "NAME_CERTIFIERS_ANALIZE", nullptr);
    // The order counts: the producer look-up writes ID_COUNTRIES, which the country look-up then
    // reads. Without a producer neither runs.
    if (!outInvoiceRowsRecord::empty(ds->FieldByName(QStringLiteral("ID_PRODUCERS"))->Value())) {
        lookUp("select name,id_countries from producers where id = :ID", "ID_PRODUCERS", "NAME_PRODUCERS", "ID_COUNTRIES");
        if (!outInvoiceRowsRecord::empty(ds->FieldByName(QStringLiteral("ID_COUNTRIES"))->Value()))
            lookUp("select name,code from countries where id = :ID", "ID_COUNTRIES", "NAME_COUNTRIES", "CODE_COUNTRIES");
    }
}

// Reads the goods' own data, its groups and the registry price in one query. The price is sought
// by the row's producer, barcode, GTIN and date, so the batch and card steps have to come first.
void TOutInvoiceRows::ReadGoods(qint64 ID_GOODS)
{
    TClientDataSet* ds = FTaThis;
    QList<qint64> cats;
    const QString prefix = QStringLiteral("goods_groups_");
    // The dataset's fields decide which group categories are selected: goods_groups_12 adds
    // category 12. The name must have both the prefix and a purely numeric rest, since cutting off
    // the prefix length alone would also yield digits from unrelated long names.
    for (int i = 0; i < ds->FieldCount(); ++i) {
        const QString field = ds->Fields(i)->FieldName();
        bool number = false;
        const qint64 cat = field.mid(prefix.size()).toLongLong(&number);
        if (number && field.startsWith(prefix, Qt::CaseInsensitive))
            cats << cat;
    }
    QString sql = InvoiceRowQueries::GoodsSelect(cats);
    // Adds the price columns to the shared select by rewriting its from clause. The match is
    // case-sensitive, so it depends on that select spelling " from GOODS" exactly so.
    sql.replace(QStringLiteral(" from GOODS"),
                QStringLiteral(",rp.id as id_rp,rp.order_number as order_number_rp,rp.price as price_rp,"
                               "rp.reg_date as reg_date_rp from GOODS"));
    // The left join keeps the goods row when no registry price is found; its columns are then
    // null. The row's producer is used first, the goods' own one only when the row has none.
    sql += QStringLiteral(" left join get_registry_price(:id_goods,coalesce(:id_producers,goods.id_producers),:barcode,"
                          ":gtin,:curr_date,goods.isliveneed) rp on 1=1 where goods.id = :id_goods");
    TFbQuery& q = Query(sql);
    q.setParam(QStringLiteral("ID_GOODS"), ID_GOODS);
    q.setParam(QStringLiteral("ID_STORAGE"), H().IdStorage);
    q.setParam(QStringLiteral("ID_PRODUCERS"), ds->FieldByName(QStringLiteral("ID_PRODUCERS"))->Value());
    // An empty text is passed as null, meaning the value is not known.
    auto text = [ds](const char* f) {
        const QString s = ds->FieldByName(QLatin1String(f))->AsString();
        return s.isEmpty() ? QVariant() : QVariant(s);
    };
    q.setParam(QStringLiteral("BARCODE"), text("BarCode"));
    q.setParam(QStringLiteral("GTIN"), text("GTIN"));
    // The price date is the first valid one of date_producer_out and DATE_DOC_SUP, otherwise
    // today. With only DATE_DOC_SUP filled, that date is used.
    QDate date = QDate::currentDate();
    for (const char* f : {"date_producer_out", "DATE_DOC_SUP"}) {
        const QDate d = ds->FieldByName(QLatin1String(f))->Value().toDate();
        if (d.isValid()) {
            date = d;
            break;
        }
    }
    // An invalid time next to a valid date gives midnight.
    q.setParam(QStringLiteral("CURR_DATE"), QDateTime(date, QTime()));
    q.execute();
    if (q.eof()) {
        q.close();
        return;
    }
    const QHash<QString, QVariant> r = InvoiceRowQueries::ResultRow(q);
    q.close();
    InvoiceRowQueries::GoodsToRow(ds, r, cats);
    // Only a gap is filled; a producer that came from the batch or card stays.
    if (ds->FieldByName(QStringLiteral("ID_PRODUCERS"))->IsNull())
        ds->FieldByName(QStringLiteral("ID_PRODUCERS"))->SetValue(r.value(QStringLiteral("ID_PRODUCERS")));
    // Set even when nothing was found, so that a price of formerly chosen goods is cleared.
    ds->FieldByName(QStringLiteral("ID_RP"))->SetValue(r.value(QStringLiteral("ID_RP")));
    ds->FieldByName(QStringLiteral("DESCR_RP"))->SetValue(r.value(QStringLiteral("ORDER_NUMBER_RP")));
    ds->FieldByName(QStringLiteral("PRICE_RP"))->SetValue(r.value(QStringLiteral("PRICE_RP")));
    ds->FieldByName(QStringLiteral("DATE_REGISTRY_RP"))->SetValue(r.value(QStringLiteral("REG_DATE_RP")));
}

// Writes the stored balances of the goods, of the goods in the storage and of the batch, and the
// same three as they will be after this document. It works on the current record of DS and reports
// failures as a notice without throwing them on, so a walk over all rows goes on past a failed
// one.
void TOutInvoiceRows::RefreshBalancesGoodsRecord(TDataSet* DS)
{
    // A row already being edited stays open for its editor; otherwise the method opens and posts
    // the edit itself.
    const bool editing = DS->State() == dsEdit || DS->State() == dsInsert;
    try {
        // The left joins on 1=1 put three independent balances into one result row, even where a
        // procedure returns nothing.
        TFbQuery& q = Query(QStringLiteral(
            "select a.balance,a.balance_dnmr,b.balance,b.balance_dnmr,c.balance,c.balance_dnmr from db_vars"
            " left join get_balances1(:id_goods) a on 1=1"
            " left join get_balances1(:id_goods,:id_storage) b on 1=1"
            " left join get_balances(:id) c on 1=1"));
        const qint64 goods = DS->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt();
        const qint64 batch = DS->FieldByName(QStringLiteral("ID_IN_INVOICES_ROWS"))->AsLargeInt();
        q.setParam(QStringLiteral("ID_GOODS"), outInvoiceRowsRecord::nullIfZero(goods));
        q.setParam(QStringLiteral("ID_STORAGE"), outInvoiceRowsRecord::nullIfZero(H().IdStorage));
        q.setParam(QStringLiteral("ID"), outInvoiceRowsRecord::nullIfZero(batch));
        q.execute();
        // Columns come in pairs, numerator then denominator, hence the even indexes 0, 2 and 4.
        // All three must be read before the query is closed.
        auto r = [&q](int i) {
            return q.eof() ? TRational() : TRational(q.value(i).toLongLong(), qint32(q.value(i + 1).toInt()));
        };
        const TRational all = r(0), storage = r(2), card = r(4);
        q.close();
        // Editing begins only after the query has succeeded, so a failed read leaves the record
        // untouched.
        if (!editing)
            DS->Edit();
        // What this document ships beyond what it had shipped when loaded, each only when shipped.
        const TOutRowsHeader& h = H();
        // With 5 loaded and 8 now, both flags set, the result is 3, and a balance of 20 becomes
        // 17. If only Shipped is set, all 8 count and leave 12. If only WasShipped is set, the
        // result is -5 and the balance rises to 25. Id 0 changes nothing.
        auto more = [&](const QString& Key, qint64 Id, const TRational& Now) {
            if (Id == 0)
                return TRational();
            return (h.Shipped ? Now : TRational()) - (h.WasShipped ? FQuantities.value(Key + QString::number(Id)) : TRational());
        };
        const TRational goodsMore = more(QStringLiteral("ID_GOODS OLD: "), goods, GetGoodsQuantity(goods));
        const TRational batchMore = more(QStringLiteral("ID OLD: "), batch, GetBatchQuantity(batch));
        // A balance is kept as an exact fraction in two fields, for example BALANCE and
        // BALANCE_DNMR.
        auto pair = [DS](const QString& f, const TRational& v) {
            DS->FieldByName(f)->SetValue(v.Numerator);
            DS->FieldByName(f + QStringLiteral("_DNMR"))->SetValue(v.Denominator);
        };
        // Needs four kinds of field per prefix: the plain one, _STORAGE, _CARDS and the joined
        // _STRING. Only the first part of the text, the overall balance, is asked to be blank at
        // zero.
        auto three = [&](const QString& prefix, const TRational& a, const TRational& s, const TRational& c) {
            pair(prefix, a);
            pair(prefix + QStringLiteral("_STORAGE"), s);
            pair(prefix + QStringLiteral("_CARDS"), c);
            DS->FieldByName(prefix + QStringLiteral("_STRING"))
                ->SetValue(outInvoiceRowsRecord::balanceText(a, true) + QStringLiteral(" / ") + outInvoiceRowsRecord::balanceText(s, false) + QStringLiteral(" / ")
                           + outInvoiceRowsRecord::balanceText(c, false));
        };
        three(QStringLiteral("BALANCE"), all, storage, card);
        // The goods' change comes off both the overall and the storage balance, because the
        // storage's stock is part of the total. The batch balance loses only what ships from that
        // batch.
        three(QStringLiteral("BALANCE_FUTURE"), all - goodsMore, storage - goodsMore, card - batchMore);
        if (!editing)
            DS->Post();
    } catch (const std::exception& e) {
        // Cancels only an edit this method opened; an edit begun by the caller is not thrown away.
        if (!editing && (DS->State() == dsEdit || DS->State() == dsInsert))
            DS->Cancel();
        emit notice(ExceptionMessage(e), QString(), 1, 0);
    }
}

// Looks for a price by the header's contract, or by the client when no contract is chosen. Id 0
// with a default price comes back when the setting is off or no price library is registered, so
// callers should test the id before using the price.
std::pair<qint64, Currency> TOutInvoiceRows::GetSpecPrice()
{
    if (!SharedBool(QStringLiteral("CensFromSpec")))
        return {0, Currency()};
    IOutContractLinePrices* lines = Registered<IOutContractLinePrices>();
    if (!lines)
        return {0, Currency()};
    TClientDataSet* ds = FTaThis;
    const QString barcode = ds->FieldByName(QStringLiteral("BarCode"))->AsString();
    const qint64 producer = ds->FieldByName(QStringLiteral("ID_PRODUCERS"))->AsLargeInt();
    const qint64 goods = ds->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt();
    return H().IdContracts != 0 ? lines->OutPriceByContract(FDM, H().IdContracts, goods, producer, barcode)
                                   : lines->OutPriceByOrg(FDM, H().IdOrgs, goods, producer, barcode);
}
