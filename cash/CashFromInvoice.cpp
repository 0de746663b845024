/*
 * Searches the recent incoming invoices of one storage and copies the rows of a chosen one into a
 * cash check. CashFromInvoiceRefusal tests a search first; the query text, the parameter names and
 * the values then come from three functions that must agree on names and order. The invoice's rows
 * are read once for display, with balances and marks, and separately for the transfer, where
 * TCashRowFill completes the check row just appended. Nothing is kept between calls.
 */
#include "cash/CashFromInvoice.h"

#include "cash/CashRowFill.h"
#include "cash/CashRowFillFields.h"

#include "datamodule/DBMainUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "services/GisMTUtilsCodes.h"
#include "services/MDLPUtilsMarks.h"

#include <QStringList>
#include <QVariantList>

namespace cfif = CashRowFields;

QString CashFromInvoiceRefusal(qint64 Storage, const TCashFromInvoiceSearch& Search)
{
    if (Storage == 0)
        return QStringLiteral("Не указан склад (торговая точка)!");
    if (Search.Text.trimmed().isEmpty())
        return QStringLiteral("Не указан текст для поиска!");
    // At least one field must be chosen: CashFromInvoiceSQL joins the chosen ones with "or" inside
    // brackets, and with none the query would hold an empty "and ()".
    if (!Search.SearchID_DOC && !Search.SearchNumber_doc && !Search.SearchADV_FROM && !Search.SearchADV_TO &&
        !Search.SearchADV_DOC_REASON && !Search.SearchInfoPreq)
        return QStringLiteral("Не указано ни одно из полей для поиска в приходных документах");
    return QString();
}

QString CashFromInvoiceSQL(const TCashFromInvoiceSearch& Search)
{
    // One result line per invoice: quantities and sums are totals over its rows. get_balances is
    // called for each row through a left join on 1=1, so a row for which it returns nothing still
    // counts in the quantities.
    QString sql = QStringLiteral(
        "select a.id,a.date_doc,a.number_doc,a.info_preq,a.id_storage,s.name name_storage,a.id_orgs,o.name name_org,"
        "sum(b.quantity) qnt,sum(b.quantity_dnmr) qnt_dnmr,sum(bal.balance) qnt_balance,"
        "sum(bal.balance_dnmr) qnt_balance_dnmr,"
        "sum(get_rational_dbl(b.quantity,b.quantity_dnmr)*b.price) summary,"
        "sum(get_rational_dbl(bal.balance,bal.balance_dnmr)*b.price) summary_balance,"
        "sum(get_rational_dbl(b.quantity,b.quantity_dnmr)*b.price_out) summary_out,"
        "sum(get_rational_dbl(bal.balance,bal.balance_dnmr)*b.price_out) summary_balance_out,"
        "a.number_doc_orgs,a.info_org,a.info_storage,a.info_reason");
    sql += QStringLiteral(" from in_invoices a join in_invoices_rows b on a.id = b.id_in_invoices"
                          " left join get_balances(b.id) bal on 1=1"
                          " left join orgs s on s.id = a.id_storage left join orgs o on o.id = a.id_orgs");
    sql += QStringLiteral(" where a.date_doc >= :dt   and a.id_storage = :id_storage");
    // The parameter is upper-cased: an exact match compares the upper-cased column.
    const QString op = Search.Exact ? QStringLiteral("= :PAR_VAL") : QStringLiteral("containing :PAR_VAL");
    // An exact search for abc on the supplier field becomes upper(a.info_org) = 'ABC'; a partial
    // one leaves the column as it is, since Firebird's containing ignores case.
    const QString column = Search.Exact ? QStringLiteral("upper(%1) ") : QStringLiteral("%1 ");
    QStringList terms;
    const std::pair<bool, const char*> fields[] = {
        {Search.SearchNumber_doc, "cast(a.number_doc as varchar(1000))"},
        {Search.SearchInfoPreq, "a.info_preq"},
        {Search.SearchID_DOC, "a.number_doc_orgs"},
        {Search.SearchADV_FROM, "a.info_org"},
        {Search.SearchADV_TO, "a.info_storage"},
        {Search.SearchADV_DOC_REASON, "a.info_reason"}};
    for (const auto& [on, name] : fields)
        if (on)
            terms << column.arg(QLatin1String(name)) + op;
    // The brackets keep the date and storage conditions in force for every chosen field, because
    // "and" binds tighter than "or".
    sql += QStringLiteral(" and (") + terms.join(QStringLiteral(" or ")) + QStringLiteral(")");
    sql += QStringLiteral(" group by a.id,a.date_doc,a.number_doc,a.id_storage,a.id_orgs,a.number_doc_orgs,a.info_org,"
                          "a.info_storage,a.info_reason,a.info_preq,s.name,o.name");
    sql += QStringLiteral(" order by a.date_doc,a.id");
    return sql;
}

QStringList CashFromInvoiceParamNames()
{
    // Same order as the values of CashFromInvoiceParams; the window pairs the two lists by index.
    return {QStringLiteral("dt"), QStringLiteral("id_storage"), QStringLiteral("PAR_VAL")};
}

QVariantList CashFromInvoiceParams(qint64 Storage, const TCashFromInvoiceSearch& Search, const QDate& Today)
{
    // Today counts as one of the days: DayCount 7 starts 6 days back, 1 starts today, and 0 or
    // less is treated as 1.
    return {Today.addDays(-(qMax(Search.DayCount, 1) - 1)), Storage, Search.Text.trimmed().toUpper()};
}

QString CashFromInvoiceRowsSQL()
{
    // The marks are gathered by subqueries and not by a join, so an invoice row stays one line
    // however many marks it has. The window compares marks_count with the quantity.
    return QStringLiteral(
        "select a.id,a.id_cards,a.quantity,a.quantity_dnmr,"
        "get_rational_norm_string(a.quantity,a.quantity_dnmr) quantity_string,"
        "bal.balance,bal.balance_dnmr,get_rational_norm_string(bal.balance,bal.balance_dnmr) balance_string,"
        "a.price,a.price_out,a.id_goods,a.nds,a.nds_out,c.ismarking,g.name,"
        "(select list(m.barcode, ascii_char(13)||ascii_char(10)) from in_invoices_marks m "
        "where m.id_in_invoices_rows = a.id) marks_barcodes,"
        "(select list(m.sgtin, ascii_char(13)||ascii_char(10)) from in_invoices_marks m "
        "where m.id_in_invoices_rows = a.id) marks_sgtin,"
        "(select count(*) from in_invoices_marks m where m.id_in_invoices_rows = a.id) marks_count"
        " from in_invoices_rows a left join cards c on c.id = a.id_cards left join goods g on g.id = a.id_goods"
        " left join get_balances(a.id) bal on 1=1"
        " where a.id_in_invoices = :id"
        " order by  a.id");
}

void CashFromInvoiceReadRows(TDM& Dm, TClientDataSet& Rows, qint64 IdInvoice)
{
    Dm.Queries().ReadQuery(&Rows, CashFromInvoiceRowsSQL(), {QStringLiteral("id")}, {IdInvoice});
}

QString CashFromInvoiceStorageName(TDM& Dm, qint64 Storage)
{
    return Dm.Queries()
        .QueryValue(QStringLiteral("select name from orgs where id = :id"), {QStringLiteral("id")}, {Storage})
        .toString();
}

int CashFromInvoiceAddRows(TDM& Dm, TCashRowFill& Fill, qint64 IdInvoice)
{
    TClientDataSet rows;
    Dm.Queries().ReadQuery(&rows,
                           QStringLiteral("select id,id_cards,id_goods,quantity,quantity_dnmr from in_invoices_rows "
                                          "where id_in_invoices = :id order by id"),
                           {QStringLiteral("id")}, {IdInvoice});
    TDataSet& check = Fill.Rows();
    int count = 0;
    // Adds one check row. The identifiers and marks go in before SetRecord; when it returns false
    // the quantity and the Post are skipped.
    auto addOne = [&](qint64 Id, qint64 Card, qint64 Goods, const TRational& Quantity, const QVariant& Mark,
                      const QVariant& Sgtin) {
        check.Append();
        cfif::Set(check, cfif::ID, Id);
        cfif::Set(check, cfif::ID_CARDS, Card != 0 ? QVariant(Card) : QVariant());
        cfif::Set(check, cfif::ID_GOODS, Goods);
        cfif::Set(check, cfif::MARKS_BARCODES, Mark);
        cfif::Set(check, cfif::MARKS_SGTIN, Sgtin);
        if (!Fill.SetRecord())
            return;
        Fill.SetQuantity(Quantity);
        if (check.State() == dsEdit || check.State() == dsInsert)
            check.Post();
    };
    for (rows.First(); !rows.Eof(); rows.Next()) {
        const qint64 id = rows.FieldByName(QStringLiteral("ID"))->AsLargeInt();
        const qint64 card = rows.FieldByName(QStringLiteral("ID_CARDS"))->AsLargeInt();
        const qint64 goods = rows.FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt();
        // Counts invoice rows, not check rows: a row with three marks adds 1 here and makes three
        // check rows.
        ++count;
        TClientDataSet marks;
        Dm.Queries().ReadQuery(&marks,
                               QStringLiteral("select * from in_invoices_marks where id_in_invoices_rows = :id "
                                              "order by id"),
                               {QStringLiteral("id")}, {id});
        if (marks.IsEmpty()) {
            // Without marks the row goes in whole, its quantity as a fraction: QUANTITY 3 with
            // QUANTITY_DNMR 10 is 3/10.
            const qint32 dnmr = qint32(rows.FieldByName(QStringLiteral("QUANTITY_DNMR"))->AsInteger());
            addOne(id, card, goods, TRational(rows.FieldByName(QStringLiteral("QUANTITY"))->AsLargeInt(), dnmr),
                   QVariant(), QVariant());
            continue;
        }
        for (marks.First(); !marks.Eof(); marks.Next()) {
            QString barcode = marks.FieldByName(QStringLiteral("BARCODE"))->AsString();
            QString sgtin = marks.FieldByName(QStringLiteral("SGTIN"))->AsString();
            // When a mark holds just one of its two texts, the other is worked out from it; with
            // both present neither is changed.
            if (barcode.isEmpty() && !sgtin.isEmpty()) {
                barcode = TGisMTUtils::ExtractCIS(sgtin);
            } else if (sgtin.isEmpty() && !barcode.isEmpty()) {
                QString gtin, serial, batch, expiry;
                TMDLPUtils::DecodeMarkMed(barcode, gtin, serial, batch, expiry);
                // Both parts are needed: gtin 04600000000001 and serial A1 give 04600000000001A1,
                // while a code lacking either leaves sgtin empty, to be stored as null.
                if (!gtin.isEmpty() && !serial.isEmpty())
                    sgtin = gtin + serial;
            }
            // One mark is one piece, so the quantity is 1 and the row's own QUANTITY is not used
            // here.
            addOne(id, card, goods, TRational(1), barcode.isEmpty() ? QVariant() : QVariant(barcode),
                   sgtin.isEmpty() ? QVariant() : QVariant(sgtin));
        }
    }
    return count;
}
