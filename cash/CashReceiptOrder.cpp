/*
 * Loads and stores cash receipt orders in in_payments, fills an order from an outgoing invoice and
 * builds the query for the document list. An invoice read by ReadReceiptOrderInvoice goes through
 * ApplyInvoiceToReceiptOrder into an order, which SaveReceiptOrder then writes; LoadReceiptOrder
 * reads such a row back. In the structures an id of 0 stands for a null column. The functions that
 * touch the database throw when there is no data module.
 */
#include "cash/CashReceiptOrder.h"

#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"

namespace cashReceiptOrder {
namespace {

// Gives a reference, so the callers need no further null check; they call it first, before the
// output structure is cleared.
TDM& needDm(TDM* Dm)
{
    if (!Dm)
        throw Exception(QStringLiteral("Нет соединения с базой данных"));
    return *Dm;
}

// Blank text is stored as null; other text goes in as typed, with its outer spaces.
QVariant text(const QString& S)
{
    return S.trimmed().isEmpty() ? QVariant() : QVariant(S);
}

QString str(TDataSet* DS, const char* Name)
{
    return DS->FieldByName(QString::fromLatin1(Name))->AsString();
}

// Null becomes 0, and SaveReceiptOrder turns 0 back into null.
qint64 idOf(TDataSet* DS, const char* Name)
{
    TField* f = DS->FieldByName(QString::fromLatin1(Name));
    return f->IsNull() ? 0 : f->AsLargeInt();
}

Currency money(TDataSet* DS, const char* Name)
{
    TField* f = DS->FieldByName(QString::fromLatin1(Name));
    return f->IsNull() ? Currency() : f->AsCurrency();
}

} // namespace
} // namespace cashReceiptOrder

// Order is reset before the query, so its former contents are gone even when the result is false
// for an unknown ID.
bool LoadReceiptOrder(TDM* Dm, qint64 ID, TReceiptOrder& Order)
{
    TDM& dm = cashReceiptOrder::needDm(Dm);
    Order = TReceiptOrder();
    auto ds = dm.ReadQuery(
        QStringLiteral(" select id,type_doc,date_doc,number_doc,number_doc_ext,id_orgs,id_storage,nm_org,nm_storage,"
                       "ext_org,ext_storage,summary,nds,kcn,kc,kau,time_doc,id_doc_reasons,doc_reason_ext,doc_reason_ext1,"
                       "comments  from in_payments where id = :ID"),
        QVariantList{ID});
    if (ds->IsEmpty())
        return false;
    Order.ID = ID;
    Order.DateDoc = ds->FieldByName(QStringLiteral("DATE_DOC"))->AsDateTime().date();
    // SaveReceiptOrder fills NUMBER_DOC only for a nonzero whole number, so a number such as
    // "12-A" comes back from NUMBER_DOC_EXT.
    Order.Number = ds->FieldByName(QStringLiteral("NUMBER_DOC"))->IsNull()
                       ? cashReceiptOrder::str(ds.get(), "NUMBER_DOC_EXT")
                       : cashReceiptOrder::str(ds.get(), "NUMBER_DOC");
    Order.OrgID = cashReceiptOrder::idOf(ds.get(), "ID_ORGS");
    Order.OrgName = cashReceiptOrder::str(ds.get(), "NM_ORG");
    // With an id, the present name in orgs replaces the one stored in the row; a null answer
    // empties the name and does not fall back to NM_ORG.
    if (Order.OrgID != 0) {
        const QVariant v = dm.ExecSQL(QStringLiteral("select name from orgs where id = :id"), {Order.OrgID});
        Order.OrgName = v.isNull() ? QString() : v.toString();
    }
    Order.StorageID = cashReceiptOrder::idOf(ds.get(), "ID_STORAGE");
    Order.StorageName = cashReceiptOrder::str(ds.get(), "NM_STORAGE");
    // Storages are looked up in orgs too, under the same rule as the organisation.
    if (Order.StorageID != 0) {
        const QVariant v = dm.ExecSQL(QStringLiteral("select name from orgs where id = :id"), {Order.StorageID});
        Order.StorageName = v.isNull() ? QString() : v.toString();
    }
    Order.ExtOrg = cashReceiptOrder::str(ds.get(), "EXT_ORG");
    Order.ExtStorage = cashReceiptOrder::str(ds.get(), "EXT_STORAGE");
    Order.Summary = cashReceiptOrder::money(ds.get(), "SUMMARY");
    Order.NDS = cashReceiptOrder::money(ds.get(), "NDS");
    Order.KCN = cashReceiptOrder::str(ds.get(), "KCN");
    // The KC column belongs to the KS field; SaveReceiptOrder binds it the same way.
    Order.KS = cashReceiptOrder::str(ds.get(), "KC");
    Order.KAU = cashReceiptOrder::str(ds.get(), "KAU");
    Order.Osnov = cashReceiptOrder::str(ds.get(), "DOC_REASON_EXT");
    Order.Pril = cashReceiptOrder::str(ds.get(), "DOC_REASON_EXT1");
    return true;
}

// Updates the row with the order's ID or inserts one, and returns the ID the database reports.
// Order is const and does not receive that ID, so after storing a new order the caller has to keep
// the result to update the same row later.
qint64 SaveReceiptOrder(TDM* Dm, const TReceiptOrder& Order)
{
    TDM& dm = cashReceiptOrder::needDm(Dm);
    bool ok = false;
    // "15" fills both number columns. "12-A" does not convert and 0 is refused, so for them
    // NUMBER_DOC is null and only NUMBER_DOC_EXT keeps the text.
    const qint64 number = Order.Number.trimmed().toLongLong(&ok);
    // Names and values are two lists of 18 matched by position, so a new column needs its entry at
    // the same place in both. Type 1 and the nulls for id_doc_reasons and comments are fixed in
    // the SQL, and time_doc takes the current time, so updating a row sets these again as well.
    // Names of the organisation and storage are written only along with their ids.
    const QVariant id = dm.ExecSQL(
        QStringLiteral(
            "update or insert into in_payments (id, type_doc, date_doc, number_doc, number_doc_ext, id_orgs, "
            "id_storage, nm_org, nm_storage, ext_org, ext_storage, summary, nds, kcn, kc, kau, time_doc, "
            "id_doc_reasons, doc_reason_ext, doc_reason_ext1, comments) values (:id, 1, :date_doc, :number_doc, "
            ":number_doc_ext, :id_orgs, :id_storage, :nm_org, :nm_storage, :ext_org, :ext_storage, :summary, "
            ":nds, :kcn, :kc, :kau, :time_doc, null, :doc_reason_ext, :doc_reason_ext1, null) matching (ID) "
            "returning (ID)"),
        {QStringLiteral("id"), QStringLiteral("date_doc"), QStringLiteral("number_doc"),
         QStringLiteral("number_doc_ext"), QStringLiteral("id_orgs"), QStringLiteral("id_storage"),
         QStringLiteral("nm_org"), QStringLiteral("nm_storage"), QStringLiteral("ext_org"),
         QStringLiteral("ext_storage"), QStringLiteral("summary"), QStringLiteral("nds"), QStringLiteral("kcn"),
         QStringLiteral("kc"), QStringLiteral("kau"), QStringLiteral("time_doc"), QStringLiteral("doc_reason_ext"),
         QStringLiteral("doc_reason_ext1")},
        {Order.ID == 0 ? QVariant() : QVariant(Order.ID),
         Order.DateDoc.isValid() ? QVariant(Order.DateDoc) : QVariant(),
         ok && number != 0 ? QVariant(QString::number(number)) : QVariant(), cashReceiptOrder::text(Order.Number),
         Order.OrgID == 0 ? QVariant() : QVariant(Order.OrgID),
         Order.StorageID == 0 ? QVariant() : QVariant(Order.StorageID),
         Order.OrgID == 0 ? QVariant() : cashReceiptOrder::text(Order.OrgName),
         Order.StorageID == 0 ? QVariant() : cashReceiptOrder::text(Order.StorageName),
         cashReceiptOrder::text(Order.ExtOrg), cashReceiptOrder::text(Order.ExtStorage), Order.Summary.toDouble(),
         Order.NDS.toDouble(), cashReceiptOrder::text(Order.KCN), cashReceiptOrder::text(Order.KS),
         cashReceiptOrder::text(Order.KAU), QTime::currentTime(), cashReceiptOrder::text(Order.Osnov),
         cashReceiptOrder::text(Order.Pril)});
    return id.toLongLong();
}

// Works like LoadReceiptOrder: Invoice is cleared first, and false means that no row has this ID.
bool ReadReceiptOrderInvoice(TDM* Dm, qint64 ID, TReceiptOrderInvoice& Invoice)
{
    TDM& dm = cashReceiptOrder::needDm(Dm);
    Invoice = TReceiptOrderInvoice();
    auto ds = dm.ReadQuery(QStringLiteral("select date_doc,number_doc,number_fact,id_doc_reasons,id_storage,id_orgs,"
                                           "summary_price,summary_nds,name_org from out_invoices where id = :id"),
                            QVariantList{ID});
    if (ds->IsEmpty())
        return false;
    Invoice.DateDoc = ds->FieldByName(QStringLiteral("DATE_DOC"))->AsDateTime().date();
    Invoice.NumberDoc = cashReceiptOrder::str(ds.get(), "NUMBER_DOC");
    Invoice.NumberFact = cashReceiptOrder::str(ds.get(), "NUMBER_FACT");
    Invoice.StorageID = cashReceiptOrder::idOf(ds.get(), "ID_STORAGE");
    Invoice.OrgID = cashReceiptOrder::idOf(ds.get(), "ID_ORGS");
    Invoice.Summary = cashReceiptOrder::money(ds.get(), "SUMMARY_PRICE");
    Invoice.NDS = cashReceiptOrder::money(ds.get(), "SUMMARY_NDS");
    Invoice.NameOrg = cashReceiptOrder::str(ds.get(), "NAME_ORG");
    return true;
}

// Two lines parted by a lone carriage return, both with the invoice's date. Invoice 15 with tax
// invoice 7 gives "Накладная N 15 от ..." and then "Счет-фактура N 7 от ...".
QString ReceiptOrderBasisText(const TReceiptOrderInvoice& I)
{
    const QString date = I.DateDoc.toString(QStringLiteral("dd.MM.yyyy"));
    return QStringLiteral("Накладная N ") + I.NumberDoc + QStringLiteral(" от ") + date + u'\r'
        + QStringLiteral("Счет-фактура N ") + I.NumberFact + QStringLiteral(" от ") + date;
}

// Ids, sums and ExtOrg are overwritten, with nulls of the invoice arriving as 0. The basis text is
// filled only when blank, so what was entered there survives.
void ApplyInvoiceToReceiptOrder(const TReceiptOrderInvoice& I, TReceiptOrder& Order)
{
    Order.StorageID = I.StorageID;
    Order.OrgID = I.OrgID;
    Order.ExtOrg = I.NameOrg;
    Order.Summary = I.Summary;
    Order.NDS = I.NDS;
    if (Order.Osnov.trimmed().isEmpty())
        Order.Osnov = ReceiptOrderBasisText(I);
}

// Knows more kinds than DocumentListSQL, which accepts dtOutInvoice alone; a caption is no sign
// that a list can be queried.
QString DocumentListCaption(TDocumentType Kind)
{
    switch (Kind) {
    case dtOutInvoice: return QStringLiteral("Список расходных накладных");
    case dtInInvoice: return QStringLiteral("Список приходных накладных");
    case dtInPayment: return QStringLiteral("Список приходных кассовых ордеров");
    case dtOutPayment: return QStringLiteral("Список расходных кассовых ордеров");
    default: return QStringLiteral("Список документов");
    }
}

// Each filter adds its condition, parameter name and value together, which keeps the two lists in
// step with the SQL. An invalid date or storage 0 means no such filter, and both date bounds are
// inclusive. With just a MaxDate and storage 5 the names are MAX_DATE and ID_STORAGE, the values
// that date and 5. An unsupported kind throws before the lists are touched.
QString DocumentListSQL(TDocumentType Kind, const QDate& MinDate, const QDate& MaxDate, qint64 StorageID,
                        QStringList& ParamNames, QVariantList& ParamValues)
{
    if (Kind != dtOutInvoice)
        throw Exception(QStringLiteral("Список документов этого вида не поддерживается"));
    // NAME_ORG joins the name in orgs with the invoice's own: "A" and "B" give "A : B", and a null
    // on the invoice leaves "A". The coalesce calls are needed because joining with null gives
    // null. The closing 1=1 lets every filter start with AND. No sorting is set here.
    QString sql = QStringLiteral(
        "Select ID,DATE_DOC,NUMBER_DOC,ID_STORAGE,ID_DOC_REASONS,(select name from doc_reasons where id = "
        "a.id_doc_reasons) as NAME_DOC_REASONS,ID_ORGS,"
        "trim(coalesce((select name from orgs where id = a.id_orgs),'') || coalesce(' : ' || a.NAME_ORG,'')) as "
        "NAME_ORG,(select name from orgs where id = a.id_storage) as NAME_STORAGE,"
        "SUMMARY_PRICE as SUMMARY,(select count(*) from out_invoices_rows r where r.id_out_invoices = a.id) as ROWS_COUNT "
        "from OUT_INVOICES A where 1=1");
    ParamNames.clear();
    ParamValues.clear();
    if (MinDate.isValid()) {
        sql += QStringLiteral(" AND DATE_DOC>= :MIN_DATE");
        ParamNames << QStringLiteral("MIN_DATE");
        ParamValues << MinDate;
    }
    if (MaxDate.isValid()) {
        sql += QStringLiteral(" AND DATE_DOC<= :MAX_DATE");
        ParamNames << QStringLiteral("MAX_DATE");
        ParamValues << MaxDate;
    }
    if (StorageID != 0) {
        sql += QStringLiteral(" and ID_Storage = :ID_STORAGE");
        ParamNames << QStringLiteral("ID_STORAGE");
        ParamValues << StorageID;
    }
    return sql;
}
