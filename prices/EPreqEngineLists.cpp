// The lists of internet-order invoices and of one invoice's exchanges, and the automatic run.
#include "prices/EPreqEngineUnit.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "core/Variants.h"
#include "core/kmStringUtilsConv.h"
#include "core/kmVariants.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitHelpers.h"
#include "datamodule/DBMainUnitHost.h"
#include "dbkit/DBThreadUnit.h"
#include "dbkit/FbDataSet.h"
#include "dbkit/FbDatabase.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/kmDBDataSet.h"
#include "dbkit/kmDmUIBInterfaceUnit.h"
#include "dbkit/kmFibMeta.h"
#include "dbkit/kmUtilsDataSet.h"
#include "gui/kmWaitUnit1.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/script/fsArgs.h"
#include "platform/script/fsRTTIModule.h"
#include "platform/script/fsScript.h"
#include "prices/PreqExportLinks.h"
#include "prices/PricesRegistration_p.h"
#include "services/LogFileUnit.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"

#include <QElapsedTimer>
#include <QFile>

namespace ePreqEngineLists {
namespace {

// A connection of the call's own with the current user's log-in and context.
std::unique_ptr<TFbDatabase> connection(TDM& Dm, TMyWait* WF)
{
    // Raised here because OpenConnectionLike needs an existing connection to copy, and the pointer
    // is dereferenced on the next line.
    if (!Dm.UIBDB())
        throw Exception(QStringLiteral("Нет подключения к базе данных"));
    auto db = OpenConnectionLike(*Dm.UIBDB());
    // The queries of the list and the journal run on this new connection, so the wait window is
    // given its attachment id and not that of the main connection.
    if (WF)
        WF->SetAttachmentID(db->attachmentId());
    return db;
}

// Writes the statement only while the DEBUG flag file exists. Truncate means the file keeps just
// the latest statement of that name, and a file that can't be opened is silently skipped.
// Parameters appear in the text as names like :P0, without their values.
void saveDebugSQL(const QString& LogName, const QString& SQL)
{
    if (!FlagFileExists(QStringLiteral("DEBUG")))
        return;
    QFile f(GetSQLLogFileName(LogName));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(SQL.toUtf8());
}

// Storage ids separated by "," (blanks around them allowed); raises for anything else.
QList<qint64> storageIDs(const QString& List)
{
    // The ids end up as plain text inside "id_storage in (...)", so they are parsed to numbers
    // here and nothing but a number gets through. "5, 7,,12" gives 5, 7 and 12, while "5;7"
    // raises. An empty list is accepted and later means no restriction by storage.
    QList<qint64> out;
    for (const QString& item : List.split(u',', Qt::SkipEmptyParts)) {
        const QString t = item.trimmed();
        if (t.isEmpty())
            continue;
        bool ok = false;
        const qint64 id = t.toLongLong(&ok);
        if (!ok)
            throw Exception(QStringLiteral("Неверный список складов: ") + List);
        out << id;
    }
    return out;
}

// Reads the open dataset to its end, checking the wait window's stop before each record and
// showing the count at most once a second, then copies it into a new client dataset.
std::unique_ptr<TClientDataSet> readAll(TFbDataSet& Query, TMyWait* WF)
{
    // This walk copies nothing. It fetches the records one by one so that the user can stop a long
    // read and see progress; the copy below has no such checks.
    QElapsedTimer shown;
    shown.start();
    int n = 0;
    for (Query.First(); !Query.Eof(); Query.Next()) {
        // CheckStopAbort leaves by an exception when the user has stopped the wait, so no partly
        // read result is returned.
        if (WF)
            WF->CheckStopAbort();
        ++n;
        if (WF && shown.elapsed() > 1000) {
            WF->SetAdvancedText(QStringLiteral("Прочитано: ") + QString::number(n));
            shown.restart();
        }
    }
    if (WF)
        WF->SetAdvancedText(QStringLiteral("Копирование"));
    auto out = std::make_unique<TClientDataSet>();
    CopyDataSetToCDS(out.get(), &Query, nullptr, false);
    return out;
}

// The parameters of a statement in the order of their names.
struct TEPreqParams
{
    // Names[i] belongs to Values[i]; the two lists must grow together, which Add does.
    QStringList Names;
    QVariantList Values;
    // ":" + a new name for the value.
    QString Add(const QVariant& Value)
    {
        // The number is the size of the list before the append, so the first value becomes P0 and
        // the next P1. Names stay unique as long as one object serves the whole statement.
        Names << QStringLiteral("P") + QString::number(Names.size());
        Values << Value;
        return u':' + Names.last();
    }
};

// Builds the select for one supplier's invoices; ListOpen joins the results with "union", so the
// columns must keep the same number and order for every supplier. Storages and Reasons are pasted
// in as SQL text: they must come from storageIDs and reasonsPredicate, which let through only
// numbers and parameter names. Other values go through P.
QString supplierSelect(qint64 Supplier, TEPreqParams& P, const QString& Storages, qint64 FilterID_Supplier,
                            int FilterDTAcceptedIndex, const QDate& FirstDate, const QDate& FilterMinDate,
                            const QDate& FilterMaxDate, const QString& Reasons, int FilterInStatusIndex,
                            int FilterOutStatusIndex)
{
    // The closing bracket belongs to the "(select" that each user of this fragment opens.
    const QString rows = QStringLiteral(" from in_invoices_rows r where r.id_in_invoices = i.id)");
    // Quantities are stored as a numerator and a denominator. A quantity of 5 with denominator 2
    // counts as 2.5; a denominator of 0 or NULL is taken as 1, which gives 5 and avoids a division
    // by zero.
    const QString qty = QStringLiteral("cast(r.quantity as double precision) / coalesce(nullif(r.quantity_dnmr, 0), 1)");
    const QString bal = QStringLiteral("cast(r.balance as double precision) / coalesce(nullif(r.balance_dnmr, 0), 1)");
    // Goes from the incoming rows to the outgoing rows made from them, so a row shipped in two
    // parts adds both parts to the sum.
    const QString outRows = QStringLiteral(" from in_invoices_rows r join out_invoices_rows o on o.id_in_invoices_rows = "
                                           "r.id where r.id_in_invoices = i.id)");
    // The margin percentage is taken from the incoming price: 80 in and 100 out gives 20 * 100 /
    // 80 = 25, and an incoming price of 0 or NULL gives a fixed 100. The left join keeps invoices
    // that have no status row yet; their status columns are NULL, which the status filters below
    // rely on. ID_DOC_REASONS_OUT is the smallest reason id among the linked outgoing invoices and
    // is NULL when nothing has been shipped.
    QString sql =
        QStringLiteral("select i.ID, i.DATE_DOC, i.NUMBER_DOC, i.id_doc_reasons, i.ID_ORGS as ID_SUPPLIER, i.ID_STORAGE, "
                       "i.INFO_PREQ, i.DT_ACCEPTED, i.DATE_SHIPPING, i.NUMBER_DOC_ORGS, i.INFO_REASON, "
                       "i.SUMMARY_PRICE, i.SUMMARY_PRICE_OUT, i.SUMMARY_NDS, i.SUMMARY_NDS_OUT, "
                       "cast(coalesce(i.SUMMARY_PRICE_OUT, 0) - coalesce(i.SUMMARY_PRICE, 0) as double precision) as "
                       "SUMMARY_MARGIN, "
                       "cast(iif(coalesce(i.SUMMARY_PRICE, 0) = 0, 100, (coalesce(i.SUMMARY_PRICE_OUT, 0) - "
                       "i.SUMMARY_PRICE) * 100 / i.SUMMARY_PRICE) as double precision) as PERCENT_MARGIN, "
                       "i_p.IN_STATUS_DT, i_p.IN_STATUS_RESULT, i_p.IN_STATUS_RESULT_TEXT, i_p.OUT_STATUS_DT, "
                       "i_p.OUT_STATUS_TYPE, i_p.OUT_STATUS_RESULT, i_p.OUT_STATUS_RESULT_TEXT, i_p.REGDT as "
                       "STATUS_REGDT")
        + QStringLiteral(", (select sum(") + qty + u')' + rows + QStringLiteral(" as QUANTITY_DBL")
        + QStringLiteral(", (select sum(cast(o.quantity as double precision) / coalesce(nullif(o.quantity_dnmr, 0), 1))")
        + outRows + QStringLiteral(" as QUANTITY_OUT_DBL")
        + QStringLiteral(", (select sum(") + bal + u')' + rows + QStringLiteral(" as BALANCE_DBL")
        + QStringLiteral(", (select sum(") + bal + QStringLiteral(" * r.price)") + rows + QStringLiteral(" as SUMMARY_BALANCE")
        + QStringLiteral(", (select sum(") + bal + QStringLiteral(" * r.price_out)") + rows
        + QStringLiteral(" as SUMMARY_BALANCE_OUT")
        + QStringLiteral(", (select count(*)") + rows + QStringLiteral(" as RowCount")
        + QStringLiteral(", (select min(oi.id_doc_reasons) from in_invoices_rows r join out_invoices_rows o on "
                         "o.id_in_invoices_rows = r.id join out_invoices oi on oi.id = o.id_out_invoices where "
                         "r.id_in_invoices = i.id) as ID_DOC_REASONS_OUT")
        + QStringLiteral(" from in_invoices i left join in_invoices_epreq i_p on i.id = i_p.id")
        + QStringLiteral(" where i.info_preq is not null") + QStringLiteral(" and i.id_orgs = ") + P.Add(Supplier);
    // The select is already tied to Supplier, so this is a second condition on the same column.
    // With Supplier 10 and a filter of 20 this part of the union simply returns no rows.
    if (FilterID_Supplier != 0)
        sql += QStringLiteral(" and i.id_orgs = ") + P.Add(FilterID_Supplier);
    // 1 keeps accepted invoices, 2 those not accepted yet; any other index adds no condition.
    if (FilterDTAcceptedIndex == 1)
        sql += QStringLiteral(" and i.dt_accepted is  not  null");
    else if (FilterDTAcceptedIndex == 2)
        sql += QStringLiteral(" and i.dt_accepted is  null");
    // The supplier's own first date and the user's minimum may both be present. Both are inclusive
    // lower bounds, so the later one decides.
    if (FirstDate.isValid())
        sql += QStringLiteral(" and i.date_doc>=") + P.Add(FirstDate);
    if (FilterMinDate.isValid())
        sql += QStringLiteral(" and i.date_doc>=") + P.Add(FilterMinDate);
    if (FilterMaxDate.isValid())
        sql += QStringLiteral(" and i.date_doc<=") + P.Add(FilterMaxDate);
    // The predicate can hold several parts joined by "or". Without the brackets the "and" before
    // it would bind to the first part only, and the others would bypass the remaining conditions.
    if (!Reasons.isEmpty())
        sql += QStringLiteral(" and (") + Reasons + u')';
    if (!Storages.isEmpty())
        sql += QStringLiteral(" and i.id_storage in (") + Storages + u')';
    // Index 1 means no status yet, 2 a result of 1 (success), 3 a higher result, hence the "- 1"
    // when picking the form. Index 0 or anything outside 1 to 3 leaves the status unfiltered.
    static const QString forms[] = {QStringLiteral(" is null"), QStringLiteral(" = 1"), QStringLiteral(" > 1")};
    if (FilterInStatusIndex >= 1 && FilterInStatusIndex <= 3)
        sql += QStringLiteral(" and i_p.in_status_result") + forms[FilterInStatusIndex - 1];
    if (FilterOutStatusIndex >= 1 && FilterOutStatusIndex <= 3)
        sql += QStringLiteral(" and i_p.out_status_result") + forms[FilterOutStatusIndex - 1];
    return sql;
}

// The predicate of a supplier's reasons list: numeric ids, codes and code templates.
QString reasonsPredicate(const QString& List, TEPreqParams& P)
{
    // Sorts the items by form. For "12;AB;C*" the id list gets 12, the code list a parameter
    // holding AB, and the templates a "code like" with C%. An item that reads as a number is
    // compared with ids only, and is printed again from the number, so "012" becomes 12.
    QStringList ids, codes, templates;
    for (const QString& item : TEPreqEngine::DocReasonItems(List)) {
        bool ok = false;
        const qint64 id = item.toLongLong(&ok);
        if (ok)
            ids << QString::number(id);
        else if (item.contains(u'%'))
            templates << QStringLiteral(" code like ") + P.Add(item);
        else
            codes << P.Add(item);
    }
    // The groups that are present are joined by "or", so a reason needs to match just one of them.
    // An empty list gives an empty string, and supplierSelect then adds no condition on reasons.
    QStringList parts;
    if (!ids.isEmpty())
        parts << QStringLiteral("i.id_doc_reasons in (") + ids.join(u',') + u')';
    if (!codes.isEmpty())
        parts << QStringLiteral("i.id_doc_reasons in (select id from doc_reasons where code in (") + codes.join(u',')
                     + QStringLiteral("))");
    if (!templates.isEmpty())
        parts << QStringLiteral("i.id_doc_reasons in (select id from doc_reasons where ")
                     + templates.join(QStringLiteral(" or ")) + u')';
    return parts.join(QStringLiteral(" or "));
}

} // namespace
} // namespace ePreqEngineLists

// Collects the configured suppliers, builds one select for each with that supplier's own first
// date and reasons, and wraps their union in an outer query that adds names and the shipping
// filter. The records are copied to a client dataset, so the result outlives the connection opened
// here.
std::unique_ptr<TClientDataSet> TEPreqEngine::ListOpen(TDM& Dm, const QString& FilterStorageList, qint64 FilterID_Supplier,
                                                       int FilterStatusOutputIndex, int FilterDTAcceptedIndex,
                                                       const QDate& FilterMinDate, const QDate& FilterMaxDate,
                                                       int FilterInStatusIndex, int FilterOutStatusIndex,
                                                       int OrderIndex, TMyWait* WF)
{
    // Parsed before the connection is opened, so a malformed list raises without connecting.
    QStringList storages;
    for (qint64 id : ePreqEngineLists::storageIDs(FilterStorageList))
        storages << QString::number(id);
    // Declared before the transaction and the dataset, so it is destroyed after them on return and
    // on an exception.
    const std::unique_ptr<TFbDatabase> db = ePreqEngineLists::connection(Dm, WF);
    TFbTransaction tr(db.get());
    tr.setParams(false, true, true);
    // One object for the whole union: numbering continues from supplier to supplier, so that no
    // two selects use the same parameter name for different values.
    ePreqEngineLists::TEPreqParams p;
    QStringList selects;
    {
        TFbQuery q(&tr);
        // A supplier takes part only when a script name is stored for it. The literals here and
        // below must match the constants in EPreqEngineUnit.cpp.
        q.setSQL(QStringLiteral("select distinct id_orgs from orgs_adv where NAME = 'EPREQ_SCRIPT' and FValue is not "
                                "null and FValue > ''"));
        QList<qint64> suppliers;
        // The ids are read out completely and the query closed before the loop below runs further
        // queries in the same transaction.
        for (q.execute(); !q.eof(); q.next())
            suppliers << q.value(0).toLongLong();
        q.close();
        // Without a supplier the union would be empty and the outer "from ()" would not be valid
        // SQL.
        if (suppliers.isEmpty())
            throw Exception(QStringLiteral("Не найдено настроек по интернет-заказам в справочнике контрагентов"));
        for (qint64 supplier : suppliers) {
            const auto param = [&](const QString& Name) {
                return AsString(FIBQueryValue(QStringLiteral("select FValue from orgs_adv where ID_ORGS = :ID and Name = :NM"),
                                              {supplier, Name}, &tr));
            };
            // SetParamFirstDate stores the date with "/" between its parts; they become "." before
            // parsing. An unreadable value gives a null date, which adds no condition.
            QDate first = StrToDateProtected(param(QStringLiteral("EPREQ_FIRST_DATE")).trimmed().replace(u'/', u'.'), QDate());
            // The first day of 1900 and anything earlier counts as not set, the same limit as in
            // GetParamFirstDate.
            if (first.isValid() && first <= QDate(1900, 1, 1))
                first = QDate();
            const QString reasons = ePreqEngineLists::reasonsPredicate(param(QStringLiteral("EPREQ_DOC_REASONS")), p);
            selects << ePreqEngineLists::supplierSelect(supplier, p, storages.join(u','), FilterID_Supplier, FilterDTAcceptedIndex,
                                           first, FilterMinDate, FilterMaxDate, reasons, FilterInStatusIndex,
                                           FilterOutStatusIndex);
        }
    }
    // The balance is a sum of divisions in double precision, which may leave a tiny remainder, so
    // it goes through kmRoundToSQL before it is compared with 0.
    const QString balance = TDMHelpers::kmRoundToSQL(QStringLiteral("a.BALANCE_DBL"), -6, 100);
    // The outer query is needed because the filter below uses calculated columns, which have names
    // only outside the inner selects. The left joins keep invoices whose reason, storage or
    // outgoing document has no match.
    QString sql = QStringLiteral("select a.*,dr.name as name_doc_reason_out,dr.code as code_doc_reason_out,"
                                 "dr.invoice_type as INVOICE_TYPE_DOC_REASON_OUT,o.code as code_doc_reasons,o.name as "
                                 "name_doc_reasons,st.Name as NAME_STORAGE,sup.Name as NAME_SUPPLIER")
                  + QStringLiteral(",") + GetInOutTypeNameSQL(QStringLiteral("a.OUT_STATUS_TYPE"))
                  + QStringLiteral(" as OUT_STATUS_TYPE_NAME,") + GetStatusResultNameSQL(QStringLiteral("a.IN_STATUS_RESULT"))
                  + QStringLiteral(" as IN_STATUS_RESULT_NAME,")
                  + GetStatusResultNameSQL(QStringLiteral("a.OUT_STATUS_RESULT")) + QStringLiteral(" as OUT_STATUS_RESULT_NAME")
                  + QStringLiteral(" from (") + selects.join(QStringLiteral(" union ")) + QStringLiteral(") a")
                  + QStringLiteral(" left join doc_reasons dr on a.id_doc_reasons_out = dr.id"
                                   " left join doc_reasons o on a.id_doc_reasons = o.id"
                                   " left join orgs st on a.id_storage = st.id"
                                   " left join orgs sup on a.id_supplier = sup.id");
    // 1 keeps invoices that were shipped and have nothing left: 10 received, 10 sold, balance 0. 2
    // is the opposite case, with no outgoing document or with a balance remaining. Other values
    // show both.
    if (FilterStatusOutputIndex == 1)
        sql += QStringLiteral(" where  a.id_doc_reasons_out is not null and ") + balance + QStringLiteral("=0");
    else if (FilterStatusOutputIndex == 2)
        sql += QStringLiteral(" where  (a.id_DOC_REASONs_OUT is null or ") + balance + QStringLiteral(" <>0)");
    // Written before the query is opened, so a statement that the server rejects can still be
    // looked up.
    ePreqEngineLists::saveDebugSQL(QStringLiteral("EPREQENGINE-LISTOPEN"), sql);

    TFbDataSet query(&tr);
    query.SetSQL(sql);
    // Values are bound by name, so it doesn't matter that codes and templates stand in the text in
    // another order than they were added.
    for (int i = 0; i < p.Names.size(); ++i)
        query.Query()->setParam(p.Names[i], p.Values[i]);
    query.Open();
    std::unique_ptr<TClientDataSet> out = ePreqEngineLists::readAll(query, WF);
    SetFieldsDisplayFormat(out.get(), QStringLiteral(",#0.00;; ;"), QStringLiteral("%PRICE%;%SUMMA%"), false, true);
    SetFieldsDisplayFormat(out.get(), QStringLiteral(",#0.#"), QStringLiteral("*PERCENT*"), false, true);
    // OrderIndex picks the sort fields by position: 0 sorts by document date, 3 by storage and
    // then date. An index outside the table sets no sort fields.
    static const char* const orders[] = {"DATE_DOC", "code_doc_reasons;date_doc", "id", "id_storage;date_doc",
                                         "id_supplier;date_doc"};
    if (OrderIndex >= 0 && OrderIndex < 5)
        out->SetIndexFieldNames(QString::fromLatin1(orders[OrderIndex]));
    out->First();
    return out;
}

std::unique_ptr<TClientDataSet> TEPreqEngine::JournalOpen(TDM& Dm, qint64 ID_INVOICE, TMyWait* WF)
{
    const std::unique_ptr<TFbDatabase> db = ePreqEngineLists::connection(Dm, WF);
    // Zero is the code's mark for no invoice given.
    if (ID_INVOICE == 0)
        throw Exception(QStringLiteral("Не указан ID накладной"));
    const QString sql = QStringLiteral("select a.* ,") + GetInOutTypeNameSQL(QStringLiteral("a.IN_OUT_TYPE"))
                        + QStringLiteral(" as IN_OUT_TYPE_NAME") + QStringLiteral(" ,")
                        + GetStatusResultNameSQL(QStringLiteral("a.STATUS_RESULT")) + QStringLiteral(" as STATUS_RESULT_NAME")
                        + QStringLiteral(" from in_invoices_epreq_journal a ") + QStringLiteral(" where a.ID_IN_INVOICES = :ID")
                        + QStringLiteral(" order by a.ID");
    ePreqEngineLists::saveDebugSQL(QStringLiteral("EPREQENGINE-JOURNALOPEN"), sql);
    // The copy below takes the records out of this transaction, so the returned dataset doesn't
    // depend on it or on the connection.
    TFbTransaction tr(db.get());
    tr.setParams(false, true, true);
    TFbDataSet query(&tr);
    query.SetSQL(sql);
    query.Query()->setParam(QStringLiteral("ID"), ID_INVOICE);
    query.Open();
    auto out = std::make_unique<TClientDataSet>();
    // A journal covers a single invoice, so it is copied in one go, with no stop checks or record
    // count.
    CopyDataSetToCDS(out.get(), &query, nullptr, false);
    out->First();
    return out;
}

// Runs two passes with one shared script object, receipts first and then sales and returns. Each
// pass gets its invoices from ListOpen and hands them one at a time to ExportStatus.
bool TEPreqEngine::AutoExportStatusAll(TDM& Dm, bool FilterDefaultStorage, const QString& FilterStorages, TMyWait* WF)
{
    TLogFile log(QStringLiteral("EPREQ_AUTO_EXPORT_STATUS_ALL"), false, 10000000);
    try {
        log.AddStr(QStringLiteral("Старт"));
        if (WF)
            WF->SetAdvancedText(QStringLiteral("Сбор данных для передачи поступлений"));
        QString storages = FilterStorages;
        // ListOpen accepts only commas between ids.
        storages.replace(u';', u',');
        // With an empty FilterStorages the text becomes ",5" for storage 5; the empty part in
        // front is dropped when the list is parsed. If no storage is given at all, the run covers
        // every storage.
        if (FilterDefaultStorage)
            storages += u',' + QString::number(qint64(AppIniFile().GetCurrentStorage()));
        // Kept outside the passes so that both reuse it. ExportStatus loads a script again only
        // when the next invoice's supplier uses another one.
        std::unique_ptr<TfsScript> script;
        const auto pass = [&](int InStatusIndex, const QString& Gather, const QString& Count, const QString& Progress,
                              const std::function<int(TClientDataSet&)>& Type) {
            if (WF)
                WF->SetAdvancedText(Gather);
            // The fixed arguments select invoices that are accepted, fully shipped and have no
            // outgoing status yet, in order of document date. Only the receipt status differs
            // between the passes.
            std::unique_ptr<TClientDataSet> list =
                ListOpen(Dm, storages, 0, 1, 1, QDate(), QDate(), InStatusIndex, 1, 0, WF);
            const int count = list->RecordCount();
            log.AddStr(Count + QString::number(count));
            if (WF) {
                WF->SetProgressBarMax(count);
                WF->SetAdvancedText(Progress + QStringLiteral(": (") + QString::number(count) + u')');
            }
            // Created at the first invoice to send, so a run with nothing to do needs no script
            // support.
            if (count > 0 && !script) {
                IPreqScripts* scripts = Registered<IPreqScripts>();
                if (!scripts)
                    throw Exception(QStringLiteral("Скрипты в этой сборке программы недоступны"));
                script.reset(scripts->CreateScript(nullptr));
            }
            int n = 0;
            for (list->First(); !list->Eof(); list->Next()) {
                // An exception here ends the whole run, including the second pass. A false result
                // doesn't: the script's answer has been stored and logged by then, and the loop
                // goes on.
                ExportStatus(Dm, Type(*list), list->FieldByName(QStringLiteral("ID"))->AsLargeInt(), script.get());
                ++n;
                if (WF) {
                    WF->SetProgressBarPosition(n);
                    // Checked after the export, so a stop never falls between sending an invoice's
                    // status and storing its answer.
                    WF->CheckStopAbort();
                }
            }
            log.AddStr(QStringLiteral(" - Завершено"));
        };
        // Index 1 takes invoices without a receipt status.
        pass(1, QStringLiteral("Сбор данных для передачи поступлений"), QStringLiteral("Документов для передачи поступлений: "),
             QStringLiteral("Передача статусов поступлений"), [](TClientDataSet&) { return 1; });
        // Index 2 takes invoices whose receipt was stored with result 1. The list is queried after
        // the first pass has committed its answers, so a receipt accepted a moment ago gets its
        // sale or return sent in the same run.
        pass(2, QStringLiteral("Сбор данных для передачи отгрузок"), QStringLiteral("Документов для передачи отгрузок: "),
             QStringLiteral("Передача статусов отгрузок"), [](TClientDataSet& L) {
                 // An outgoing reason of invoice type 2 is reported as a return (3). Any other
                 // type, NULL or a missing field is reported as a sale (2).
                 TField* f = L.FindField(QStringLiteral("INVOICE_TYPE_DOC_REASON_OUT"));
                 return f && !f->IsNull() && f->AsInteger() == 2 ? 3 : 2;
             });
        log.AddStr(QStringLiteral("Финиш"));
        // True means that the run reached its end, not that each status was accepted.
        return true;
    } catch (const std::exception& e) {
        log.AddStr(QStringLiteral("Ошибка ") + ExceptionMessage(e));
        return false;
    } catch (...) {
        // A stop of the wait window ends the run like any error.
        log.AddStr(QStringLiteral("Ошибка ") + CurrentExceptionMessage());
        return false;
    }
}

namespace {

// Makes the automatic run callable from scripts: the constructor declares the procedure, and Call
// carries it out.
class TCallMethodEPREQ : public TfsRTTIModule
{
public:
    explicit TCallMethodEPREQ(TfsScript* script) : TfsRTTIModule(script)
    {
        script->AddMethod(QStringLiteral("procedure EPREQ_AutoExportStatusAll(FilterDefaultStorage: Boolean; "
                                         "FilterStorages: string; WF: TMyWait = nil)"),
                          Method(&TCallMethodEPREQ::Call), QStringLiteral("Ostrel"),
                          QStringLiteral("Автоматическая рассылка статусов интернет-заказов от поставщиков "
                                         "(предполагается взаимодействие с их API)"));
    }

    QVariant Call(QObject*, TfsClassVariable* ClassType, const QString& M, TfsMethodParams& P)
    {
        // The name is compared in upper case, unlike the mixed case of the declaration.
        if (M == u"EPREQ_AUTOEXPORTSTATUSALL") {
            // WF is optional in the declaration, so it is read only when a third argument was
            // passed. The result is dropped because scripts see a procedure; a failed run shows
            // only in its log.
            TEPreqEngine::AutoExportStatusAll(*DM, fs::paramBool(P, 0), fs::paramStr(P, 1),
                                              P.Count() > 2 ? fs::paramOptional<TMyWait>(P, 2) : nullptr);
            return {};
        }
        // Nothing is returned after this call, so it has to leave by raising.
        RaiseScriptMethodNotFound(this, ClassType, M);
    }
};

} // namespace

// Registers a factory that builds a new module for the script object it is given.
void RegisterEPreqEngineScript()
{
    fsRegisterRTTIModule("TCallMethodEPREQ", [](TfsScript* S) -> TfsRTTIModule* { return new TCallMethodEPREQ(S); });
}
