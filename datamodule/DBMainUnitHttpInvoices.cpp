// The invoice paths of the local HTTP service: the lists of incoming and outgoing invoices, the
// read of one invoice with its rows and marks, and the save of the marks of its rows.
#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/kmStringUtilsConv.h"
#include "core/kmVariants.h"
#include "datamodule/DBMainUnitHttpServer_p.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/kmFib.h"

#include <QJsonArray>
#include <QStringList>

namespace {

// Stands between the elements of the JSON answers, where the format allows white space, so it does
// not change their meaning.
const QString kLineBreak = QStringLiteral("\r\n");

// A database value as the text of its field: regional dates and fractions, empty for NULL.
QString invoiceFieldText(const QVariant& Value)
{
    // NULL becomes empty text, so a client sees an empty string for it and cannot tell it from a
    // stored empty string.
    if (VarIsClear(Value))
        return QString();
    switch (Value.typeId()) {
    case QMetaType::QDate: return DateToStr(Value.toDate());
    case QMetaType::QTime: return TimeToStr(Value.toTime());
    case QMetaType::QDateTime: return DateTimeToStr(Value.toDateTime());
    case QMetaType::Double:
    case QMetaType::Float: return FloatToStr(Value.toDouble());
    default: return Value.toString();
    }
}

// Every row of a statement as the members of one object each: "NAME":"text" in the select's
// order.
QStringList invoiceRowsAsMembers(TFbQuery& Query, QList<qint64>* Ids = nullptr)
{
    QStringList rows;
    // Runs the statement and closes it again, so the caller sets the SQL and the parameters
    // beforehand. After execute() the first row is already current, which is why the loop reads
    // before it calls next().
    Query.execute();
    const int count = Query.fieldCount();
    while (!Query.eof()) {
        QStringList members;
        // The upper-cased column alias is the member name in the answer, so renaming an alias in
        // the SQL changes what clients receive. No braces are added, which lets InvoiceRead append
        // further members to each row.
        for (int i = 0; i < count; ++i)
            members << HttpService::Pair(Query.field(i).alias.toUpper(), invoiceFieldText(Query.value(i)));
        // Takes the first column, so a select used with Ids must begin with its id. Ids and rows
        // grow together: the id at index i belongs to the text at index i.
        if (Ids)
            Ids->append(Query.value(0).toLongLong());
        rows << members.join(u',');
        Query.next();
    }
    Query.close();
    return rows;
}

// What differs between incoming and outgoing invoices, so that one body of code serves both.
// RowLink is the column of the rows table that points to the invoice, and with "_rows" added it is
// the column of the marks table that points to the row: "id_in_invoices" gives
// "id_in_invoices_rows". Right is the reading right, to which saving adds ":EDIT", and Kind is the
// Russian adjective put into messages.
struct TInvoiceTables
{
    QString Invoices, Rows, Marks, RowLink, Right, Kind;
};

// The values are given in the order the members are declared, and all of them are strings, so a
// swapped pair would still compile. Table and column names cannot be statement parameters, which
// is why the callers put these into the SQL text with arg().
TInvoiceTables invoiceTables(bool Incoming)
{
    if (Incoming)
        return {QStringLiteral("in_invoices"), QStringLiteral("in_invoices_rows"), QStringLiteral("in_invoices_marks"),
                QStringLiteral("id_in_invoices"), QStringLiteral("OPER:IN_INVOICES"), QStringLiteral("приходной")};
    return {QStringLiteral("out_invoices"), QStringLiteral("out_invoices_rows"), QStringLiteral("out_invoices_marks"),
            QStringLiteral("id_out_invoices"), QStringLiteral("OPER:OUT_INVOICES"), QStringLiteral("расходной")};
}

// Shared by the list and the read, so both refuse with the same wording; Kind already has the case
// the sentence needs.
QString noReadRight(const TInvoiceTables& T)
{
    return QStringLiteral("У данного пользователя нет прав на просмотр %1 накладной").arg(T.Kind);
}

// Selects one invoice by its id, with the names behind its references. The left joins keep the
// invoice when a reference is NULL or leads nowhere, leaving that name empty. The orgs table is
// joined once for each role, such as partner, agent or storage, under an alias of its own. Each
// column alias becomes a member of the answer.
QString invoiceHeaderSQL(bool Incoming)
{
    if (Incoming)
        return QStringLiteral(
            "select a.ID, a.DATE_DOC, a.NUMBER_DOC, a.ID_STORAGE, a.ID_DOC_REASONS, dr.CODE as CODE_DOC_REASONS,"
            " dr.NAME as NAME_DOC_REASONS, a.PAY_DEADLINE, a.ID_DB_USERS, u.NAME as NAME_DB_USER, a.ID_ORGS,"
            " o.NAME as NAME_ORG, a.DATE_SHIPPING, a.NUMBER_FACT_ORGS, a.ID_ORGS_AGENT, ag.NAME as NAME_AGENT,"
            " a.ID_ORGS_SOURCE_OF_FINANCE, sf.NAME as NAME_SOURCE_OF_FINANCE, a.DATE_DOC_ORGS, a.ID_ORGS_CONSIGNOR,"
            " cn.NAME as NAME_CONSIGNOR, a.ID_IN_ORGS_CONTRACTS, a.ID_IMPORT_INVOICES, a.INFO_PREQ, a.REGDT_CREATED,"
            " a.TIME_DOC, a.NUMBER_DOC_ORGS, o.NAME as INFO_ORG, st.NAME as INFO_STORAGE, dr.NAME as INFO_REASON"
            " from in_invoices a"
            " left join doc_reasons dr on dr.id = a.id_doc_reasons"
            " left join db_users u on u.id = a.id_db_users"
            " left join orgs o on o.id = a.id_orgs"
            " left join orgs ag on ag.id = a.id_orgs_agent"
            " left join orgs sf on sf.id = a.id_orgs_source_of_finance"
            " left join orgs cn on cn.id = a.id_orgs_consignor"
            " left join orgs st on st.id = a.id_storage"
            " where a.id = :ID");
    // The outgoing form has a consignee where the incoming one has a consignor, and carries no
    // source of finance and no import invoice, so a client gets a different set of members for the
    // two kinds.
    return QStringLiteral(
        "select a.ID, a.DATE_DOC, a.NUMBER_DOC, a.ID_STORAGE, a.ID_DOC_REASONS, dr.CODE as CODE_DOC_REASONS,"
        " dr.NAME as NAME_DOC_REASONS, a.PAY_DEADLINE, a.ID_DB_USERS, u.NAME as NAME_DB_USER, a.ID_ORGS,"
        " o.NAME as NAME_ORG, a.DATE_SHIPPING, a.NUMBER_FACT, a.ID_ORGS_AGENT, ag.NAME as NAME_AGENT,"
        " a.ID_ORGS_CONSIGNEE, cn.NAME as NAME_CONSIGNEE, a.ID_OUT_ORGS_CONTRACTS, a.INFO_PREQ, a.REGDT_CREATED,"
        " a.TIME_DOC, a.NUMBER_DOC_EXT, o.NAME as INFO_ORG, st.NAME as INFO_STORAGE, dr.NAME as INFO_REASON"
        " from out_invoices a"
        " left join doc_reasons dr on dr.id = a.id_doc_reasons"
        " left join db_users u on u.id = a.id_db_users"
        " left join orgs o on o.id = a.id_orgs"
        " left join orgs ag on ag.id = a.id_orgs_agent"
        " left join orgs cn on cn.id = a.id_orgs_consignee"
        " left join orgs st on st.id = a.id_storage"
        " where a.id = :ID");
}

// Selects the rows of one invoice with goods, card, producer, country and certifiers. ID has to
// stay the first column, because InvoiceRead collects the row ids from there to look up the marks.
QString invoiceRowsSQL(bool Incoming)
{
    // The alias of the incoming row that holds the card and PRICE_OUT. An incoming invoice has
    // them on its own row r; an outgoing row reaches them through the incoming row it was taken
    // from, r_in. So "%1.ID_CARDS" becomes "r.ID_CARDS" or "r_in.ID_CARDS".
    const QString in = Incoming ? QStringLiteral("r") : QStringLiteral("r_in");
    QString sql = QStringLiteral(
        "select r.ID, r.ID_GOODS, g.CODE as CODE_GOODS, g.NAME as NAME_GOODS, %1.ID_CARDS, r.QUANTITY,"
        " r.QUANTITY_DNMR, r.PRICE, %1.PRICE_OUT, cards.SERIA, cards.PRICE_FIRST, r.PLACE_CAP, r.PLACE_CAP1,"
        " cards.SHELF_LIFE, cards.CERTIFICATE, cards.ANALIZE, cards.ID_PRODUCERS, p.NAME as NAME_PRODUCER,"
        " p.ID_COUNTRIES, c.CODE as CODE_COUNTRY, c.NAME as NAME_COUNTRY, cards.ID_CERTIFIERS,"
        " ce.NAME as NAME_CERTIFIER, cards.ID_CERTIFIERS_ANALIZE, ca.NAME as NAME_ANALIZE, cards.DATE_CERTIFICATE,"
        " cards.DATE_ANALIZE, cards.SHELF_LIFE_CERTIFICATE, cards.CUSTOMS_DECLARATION, cards.BARCODE, r.NDS,"
        " r.NDS_OUT, cards.DATE_PASSPORT, cards.PASSPORT, cards.GOST, cards.GRADE, cards.ARTICLE_CARD,"
        " cards.REG_NUMBER, cards.PRICE_REGISTRY, r.CASH_SECTION, r.COMMENTS, cards.DATE_PRODUCER_OUT, cards.GTIN,"
        " cards.ISMARKING")
                      .arg(in);
    // This part has to come before the join of cards, whose condition uses the alias chosen above.
    // Because r_in is joined with a left join, an outgoing row without an incoming one is still
    // listed, with its card fields empty.
    if (Incoming)
        sql += QStringLiteral(" from in_invoices_rows r");
    else
        sql += QStringLiteral(" from out_invoices_rows r left join in_invoices_rows r_in on r.id_in_invoices_rows = r_in.id");
    sql += QStringLiteral(
               " left join goods g on g.id = r.id_goods"
               " left join cards on cards.id = %1.id_cards"
               " left join producers p on cards.id_producers = p.id"
               " left join countries c on c.id = p.id_countries"
               " left join certifiers ce on ce.id = cards.id_certifiers"
               " left join certifiers ca on ca.id = cards.id_certifiers_analize")
               .arg(in);
    sql += Incoming ? QStringLiteral(" where r.id_in_invoices = :ID order by r.id")
                    : QStringLiteral(" where r.id_out_invoices = :ID order by r.id");
    return sql;
}

// Also starts the transaction, after its parameters are set. The first flag is false here and true
// in InvoiceSave, which writes.
void readOnly(TFbTransaction& Tr)
{
    FibSetTransactionParams(&Tr, false, false, false);
    Tr.start();
}

} // namespace

namespace HttpService {

// Parses the body, checks the right and only then opens a transaction, so a refused request runs
// no list query. The SQL is a fixed select, the conditions of the filter and a fixed order; each
// invoice found becomes one object of "DataSet".
QString InvoiceList(const TRequest& Request, bool Incoming)
{
    const QJsonObject body = ParseBody(Request.Body);
    const TInvoiceTables t = invoiceTables(Incoming);
    RequireRight(Request, t.Right, noReadRight(t));
    const QString numberExt = Incoming ? QStringLiteral("number_doc_orgs") : QStringLiteral("number_doc_ext");
    // The four arguments fill the external number column, the rows table, its link to the invoice
    // and the invoice table, in that order. The closing "where 1=1" gives the filter lines a
    // condition to continue from, so the statement is also valid with no filter at all.
    QString sql = QStringLiteral(
                      "select a.id, a.date_doc, a.number_doc, a.id_storage, a.id_orgs, a.id_doc_reasons, a.%1,"
                      " (select name from doc_reasons where id = a.id_doc_reasons) as name_doc_reason,"
                      " ag.name as name_org, (select name from orgs where id = a.id_storage) as name_storage,"
                      " a.summary_price, (select count(*) from %2 where %3 = a.id) as cnt_rows"
                      " from %4 a left join orgs ag on a.id_orgs = ag.id where 1=1")
                      .arg(numberExt, t.Rows, t.RowLink, t.Invoices);
    const TInvoiceListFilter filter = ReadInvoiceListFilter(body, Incoming);
    for (const QString& line : filter.Lines)
        sql += u' ' + line;
    const QString extMember = Incoming ? QStringLiteral("NUMBER_DOC_ORGS") : QStringLiteral("NUMBER_DOC_EXT");
    // Latest documents first; the id comes last to give invoices with the same date, number and
    // storage a fixed order.
    sql += QStringLiteral(" order by a.date_doc desc,a.number_doc desc, a.id_storage desc,a.id desc");

    TFbTransaction tr(Request.DB);
    readOnly(tr);
    TFbQuery q(&tr);
    q.setSQL(sql);
    // The lines added to the SQL and these names and values come from the same filter, so the
    // parameters they name are bound here, after setSQL and before execute.
    FibSetParamValues(&q, filter.Names, filter.Values);
    q.execute();
    QStringList items;
    while (!q.eof()) {
        const auto text = [&](const char* field) { return invoiceFieldText(q.value(QString::fromLatin1(field))); };
        // Treated apart from the other fields: a NULL sum is sent as zero instead of empty text,
        // and the number goes through kmFloatToStr, not through invoiceFieldText.
        const QVariant summary = q.value(QStringLiteral("SUMMARY_PRICE"));
        // Some members are named differently from their columns: ID_ORGS is sent as ID_ORG,
        // ID_DOC_REASONS as ID_DOC_REASON and CNT_ROWS as ROWCOUNT.
        items << u'{' + Pair(QStringLiteral("ID"), text("ID")) + u',' + Pair(QStringLiteral("DATE_DOC"), text("DATE_DOC")) +
                     u',' + Pair(QStringLiteral("NUMBER_DOC"), text("NUMBER_DOC")) + u',' +
                     Pair(extMember, invoiceFieldText(q.value(extMember))) + u',' +
                     Pair(QStringLiteral("ID_STORAGE"), text("ID_STORAGE")) + u',' +
                     Pair(QStringLiteral("ID_ORG"), text("ID_ORGS")) + u',' +
                     Pair(QStringLiteral("ID_DOC_REASON"), text("ID_DOC_REASONS")) + u',' +
                     Pair(QStringLiteral("NAME_DOC_REASON"), text("NAME_DOC_REASON")) + u',' +
                     Pair(QStringLiteral("NAME_ORG"), text("NAME_ORG")) + u',' +
                     Pair(QStringLiteral("NAME_STORAGE"), text("NAME_STORAGE")) + u',' +
                     Pair(QStringLiteral("SUMMARY_PRICE"), kmFloatToStr(VarIsClear(summary) ? 0 : summary.toDouble())) +
                     u',' + Pair(QStringLiteral("ROWCOUNT"), text("CNT_ROWS")) + u'}';
        q.next();
    }
    q.close();
    tr.commit();
    // ROWCOUNT here counts the invoices, while the one inside each object counts the rows of that
    // invoice: two invoices with 3 and 5 rows give 2 outside, 3 and 5 inside. SuccessStart()
    // leaves its JSON object open, so the last brace here closes it.
    return SuccessStart() + u',' + Pair(QStringLiteral("ROWCOUNT"), QString::number(items.size())) +
           QStringLiteral(",\"DataSet\":[") + kLineBreak + items.join(kLineBreak + u',') + u']' + kLineBreak + u'}';
}

// Reads the header, the additional values, the rows and the marks of each row in one transaction,
// then joins the texts into one object: header members first, the additional ones after them, and
// the rows with their marks under "DATA".
QString InvoiceRead(const TRequest& Request, bool Incoming)
{
    const QJsonObject body = ParseBody(Request.Body);
    const TInvoiceTables t = invoiceTables(Incoming);
    RequireRight(Request, t.Right, noReadRight(t));
    const qint64 id = ReadInvoiceId(body, true);

    TFbTransaction tr(Request.DB);
    readOnly(tr);
    TFbQuery header(&tr);
    header.setSQL(invoiceHeaderSQL(Incoming));
    header.setParam(QStringLiteral("ID"), id);
    const QStringList headerMembers = invoiceRowsAsMembers(header);
    // The header select is by id and gives one row or none, so an empty list means there is no
    // such invoice, and first() below can rely on an element.
    if (headerMembers.isEmpty())
        throw Exception(QStringLiteral("Накладная с ID=%1 не найдена").arg(id));

    QStringList advanced;
    TFbQuery adv(&tr);
    adv.setSQL(QStringLiteral("select n.id, v.fvalue, n.name from %1_adv_values v join %1_ad_names n"
                              " on n.id = v.id_%1_adv_names where v.id_%1 = :ID order by n.id")
                   .arg(t.Invoices));
    adv.setParam(QStringLiteral("ID"), id);
    adv.execute();
    while (!adv.eof()) {
        // Each additional value gives two members built from the id of its name: id 7 yields
        // "ADVANCED_7" with the value and "ADVANCED_7_NAME" with its caption.
        const QString name = QStringLiteral("ADVANCED_") + adv.value(0).toString();
        advanced << Pair(name, invoiceFieldText(adv.value(1))) << Pair(name + QStringLiteral("_NAME"), invoiceFieldText(adv.value(2)));
        adv.next();
    }
    adv.close();

    TFbQuery rows(&tr);
    rows.setSQL(invoiceRowsSQL(Incoming));
    rows.setParam(QStringLiteral("ID"), id);
    QList<qint64> rowIds;
    const QStringList rowMembers = invoiceRowsAsMembers(rows, &rowIds);
    TFbQuery marks(&tr);
    marks.setSQL(QStringLiteral("select id,barcode,boxnumber,sgtin,sent_type from %1 where %2_rows=:id")
                     .arg(t.Marks, t.RowLink));
    QStringList rowObjects;
    for (int i = 0; i < rowMembers.size(); ++i) {
        // One statement serves all rows: only its parameter changes, and it is closed after each
        // pass before it is executed again.
        marks.setParam(QStringLiteral("id"), rowIds[i]);
        marks.execute();
        QStringList markObjects;
        while (!marks.eof()) {
            // Values are read by position, so this order is tied to the select list above:
            // boxnumber goes out as SSCC, and a NULL sent_type as 0.
            markObjects << u'{' + Pair(QStringLiteral("ID"), invoiceFieldText(marks.value(0))) + u',' +
                               Pair(QStringLiteral("BARCODE"), invoiceFieldText(marks.value(1))) + u',' +
                               Pair(QStringLiteral("SSCC"), invoiceFieldText(marks.value(2))) + u',' +
                               Pair(QStringLiteral("SGTIN"), invoiceFieldText(marks.value(3))) + u',' +
                               Pair(QStringLiteral("SENT_TYPE"),
                                    QString::number(VarIsClear(marks.value(4)) ? 0 : marks.value(4).toInt())) +
                               u'}';
            marks.next();
        }
        marks.close();
        // Puts the braces around the bare members of the row and adds its marks; a row without
        // marks still gets an empty "MARKS" array.
        rowObjects << u'{' + rowMembers[i] + u',' + kLineBreak + QStringLiteral("\"MARKS\":[") +
                          markObjects.join(u',' + kLineBreak) + QStringLiteral("]}");
    }
    tr.commit();

    QString answer = SuccessStart() + u',' + headerMembers.first();
    // Skipped when there are no additional values, since joining an empty list would leave two
    // commas in a row and break the JSON.
    if (!advanced.isEmpty())
        answer += u',' + advanced.join(u',');
    return answer + u',' + kLineBreak + QStringLiteral("\"DATA\":[") + kLineBreak + rowObjects.join(u',' + kLineBreak) +
           u']' + kLineBreak + u'}';
}

// Deletes and adds marks of one invoice in a single transaction: any exception, from a malformed
// body to a failed insert, leads to the rollback, so the marks are saved together or not at all.
// The order is user, right, invoice, deletions, insertions, and last the restored doc_status.
QString InvoiceSave(const TRequest& Request, bool Incoming)
{
    const TInvoiceTables t = invoiceTables(Incoming);
    TFbTransaction tr(Request.DB);
    FibSetTransactionParams(&tr, true, false, false);
    tr.start();
    try {
        const QJsonObject body = ParseBody(Request.Body);
        // The user is the one who logged in; a body naming another is refused.
        const qint64 sentUser = MemberInt64(body, QStringLiteral("ID_DB_USER"));
        // A body that gives 0 as the user is let through; rights are checked against the request
        // in any case.
        if (sentUser != 0 && sentUser != Request.UserID)
            throw Exception(QStringLiteral("ID_DB_USER в запросе JSON не совпадает с пользователем запроса"));
        // Saving needs a right of its own, for example "OPER:IN_INVOICES:EDIT"; the right to view
        // does not cover it.
        RequireRight(Request, t.Right + QStringLiteral(":EDIT"),
                     QStringLiteral("У данного пользователя нет прав на сохранение %1 накладной").arg(t.Kind));
        const qint64 id = ReadInvoiceId(body, false);
        const TInvoiceMarksSave marks = ReadInvoiceMarksSave(body);
        const QVariantList invoice =
            FIBQueryValues(QStringLiteral("select id, doc_status from %1 where id = :id").arg(t.Invoices), {id}, &tr);
        if (invoice.isEmpty())
            throw Exception(QStringLiteral("Накладная с ID=%1 не найдена").arg(id));
        // Has to be taken before the update below overwrites doc_status with 2, because the last
        // update writes this value back. A NULL status comes back as 1, not as NULL.
        const QVariant status = invoice.value(1);
        FibExecSQLTr(QStringLiteral("update %1 set doc_status = 2 where id = %2").arg(t.Invoices).arg(id), {}, &tr);

        // Finds a mark only if its row belongs to this invoice. For an incoming one the conditions
        // read "r.id = m.id_in_invoices_rows" and "r.id_in_invoices = :invoice". Without this
        // check a request could delete marks of another invoice by their id.
        const QString markOfInvoice = QStringLiteral("select m.id from %1 m join %2 r on r.id = m.%3_rows"
                                                     " where m.id = :id and r.%3 = :invoice")
                                          .arg(t.Marks, t.Rows, t.RowLink);
        // An id listed twice fails the whole save: its first deletion is already visible in this
        // transaction, so the second lookup finds nothing.
        for (const qint64 markId : marks.Deleted) {
            if (VarIsClear(FIBQueryValue(markOfInvoice, {markId, id}, &tr)))
                throw Exception(QStringLiteral("Марка с ID=%1 не относится к накладной с ID=%2").arg(markId).arg(id));
            FibExecSQLTr(QStringLiteral("delete from %1 where id = :id").arg(t.Marks), {markId}, &tr);
        }
        // The same test for rows: marks are added only to a row of the invoice named in the
        // request.
        const QString rowOfInvoice = QStringLiteral("select id from %1 where id = :id and %2 = :invoice").arg(t.Rows, t.RowLink);
        const QString insert =
            QStringLiteral("insert into %1 (%2_rows, boxnumber, sgtin, barcode) values (:row, :sscc, :sgtin, :barcode)")
                .arg(t.Marks, t.RowLink);
        // A code that was not sent is stored as NULL instead of an empty string.
        const auto orNull = [](const QString& s) { return s.isEmpty() ? VarNull() : QVariant(s); };
        for (const TInvoiceMarksRow& row : marks.Rows) {
            // Tested once for each row before its marks go in, so a foreign row id fails the save
            // even when no marks are listed for it.
            if (VarIsClear(FIBQueryValue(rowOfInvoice, {row.Id, id}, &tr)))
                throw Exception(QStringLiteral("Строка с ID=%1 не относится к накладной с ID=%2").arg(row.Id).arg(id));
            for (const TInvoiceMark& mark : row.Marks)
                FibExecSQLTr(insert, {row.Id, orNull(mark.Sscc), orNull(mark.Sgtin), orNull(mark.Barcode)}, &tr);
        }
        // The status the invoice had comes back: one left half-saved by its window stays so.
        FibExecSQLTr(QStringLiteral("update %1 set doc_status = :status where id = :id").arg(t.Invoices),
                     {VarIsClear(status) ? QVariant(1) : status, id}, &tr);
        tr.commit();
    } catch (...) {
        try {
            tr.rollback();
        } catch (const std::exception&) {
            // The save's own failure is the one to answer; the rollback's is dropped.
        }
        // Rethrows the exception that brought control here, with its own type, since the one from
        // the rollback has already been handled inside the inner try.
        throw;
    }
    return SuccessStart() + u'}';
}

} // namespace HttpService
