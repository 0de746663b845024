// The SGTIN registries: the organisation's own (by filter and by list) and the public one.
#include "mdlp/MDLPUtilsRegistry_p.h"
#include "mdlp/MDLPUtilsUnit.h"
#include "mdlp/MDLPUtilsUnit_p.h"

#include "core/SysUtils.h"
#include "gui/kmWaitUnit1.h"
#include "core/kmStringUtilsConv.h"
#include "core/kmStringUtilsLists.h"
#include "core/kmVariants.h"
#include "core/kmMath.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbDataSet.h"
#include "mdlp/MDLPJsonWriter.h"
#include "platform/dataset/ClientDataSet.h"
#include "shell/IniUnit.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>

namespace TMDLPUtils {

namespace Internal {

// Lets callers write the fields as a braced list; the vector overload does the work.
void DefineDataSet(TClientDataSet& DataSet, std::initializer_list<TFieldSpec> Fields)
{
    DefineDataSet(DataSet, std::vector<TFieldSpec>(Fields));
}

// The old structure is dropped before the new one is built, so any rows the set held are lost;
// callers in this file therefore call it only for a set that is not active. Change logging is
// turned off once the set exists, so loaded rows do not pile up as pending edits.
void DefineDataSet(TClientDataSet& DataSet, const std::vector<TFieldSpec>& Fields)
{
    DataSet.Close();
    DataSet.ClearFields();
    DataSet.FieldDefs().Clear();
    for (const TFieldSpec& f : Fields)
        DataSet.FieldDefs().Add(QString::fromLatin1(f.Name), f.Type, f.Size);
    DataSet.CreateDataSet();
    DataSet.SetLogChanges(false);
}

// Gives any JSON value as text for a string field. Null and undefined both give a null string, so
// a caller that must tell a missing member from a null one has to test contains first.
QString JsonText(const QJsonValue& Value)
{
    switch (Value.type()) {
    case QJsonValue::String: return Value.toString();
    case QJsonValue::Double: {
        const double d = Value.toDouble();
        // The range is checked before the cast, because converting a double that does not fit into
        // qint64 is undefined. Whole numbers avoid the exponent form: 1e17 becomes
        // 100000000000000000, while the line below would give 1e+17.
        if (FitsInt64(d) && d == std::trunc(d))
            return QString::number(qint64(d));
        // Seventeen digits are enough to read back the same double, at the price of visible
        // rounding: 0.1 comes out as 0.10000000000000001.
        return QString::number(d, 'g', 17);
    }
    case QJsonValue::Bool: return Value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(Value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(Value.toArray()).toJson(QJsonDocument::Compact));
    default: return QString();
    }
}

// Object is overwritten in any case and is empty after a failure. Valid JSON with an array at the
// top also returns false, since the callers look up members by name.
bool ParseObject(const QString& Text, QJsonObject& Object)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(Text.toUtf8(), &error);
    Object = doc.object();
    return error.error == QJsonParseError::NoError && doc.isObject();
}

// SQL must take one parameter and return a NAME column. All names found are joined with Separator;
// GetSGTINSByListPublic takes a null result as no match and tries another query.
QVariant OrgNames(const QString& SQL, const QString& Id, const QString& Separator)
{
    const std::unique_ptr<TClientDataSet> rows = MDLPDM().ReadQuery(SQL, QVariantList{Id});
    QString names;
    for (rows->First(); !rows->Eof(); rows->Next())
        IncStr(names, rows->FieldByName(QStringLiteral("NAME"))->AsString(), Separator);
    return AsVarNull_String(names);
}

} // namespace Internal

using namespace Internal;

namespace {


// Every name in PlainMembers, DateMembers and OurColumns is looked up in this structure by
// getSGTINS, so an addition there needs a field here too. Dates from the registry are kept as
// formatted text, not as date fields.
void defineSGTINS(TClientDataSet& d)
{
    DefineDataSet(d, {{"id", ftString, 50},
                      {"ID_ORG", ftLargeint, 0},
                      {"inn", ftString, 50},
                      {"gtin", ftString, 30},
                      {"sgtin", ftString, 50},
                      {"status", ftString, 50},
                      {"status_text", ftString, 50},
                      {"status_date", ftString, 50},
                      {"batch", ftString, 50},
                      {"owner", ftString, 300},
                      {"emission_type", ftString, 30},
                      {"release_date", ftString, 30},
                      {"emission_operation_date", ftString, 30},
                      {"federal_subject_code", ftString, 10},
                      {"federal_subject_name", ftString, 300},
                      {"expiration_date", ftString, 30},
                      {"prod_name", ftString, 300},
                      {"sell_name", ftString, 300},
                      {"full_prod_name", ftString, 300},
                      {"reg_holder", ftString, 300},
                      {"pack1_desc", ftString, 300},
                      {"pack3_id", ftString, 50},
                      {"source_type", ftString, 30},
                      {"last_tracing_op_date", ftString, 50},
                      {"drug_code", ftString, 100},
                      {"prod_d_name", ftString, 50},
                      {"prod_form_name", ftString, 50},
                      {"billing_info", ftString, 300},
                      {"vzn_drug", ftString, 10},
                      {"billing_state", ftString, 10},
                      {"customs_point_id", ftString, 40},
                      {"oms_order_id", ftString, 40},
                      {"gnvlp", ftString, 10},
                      {"halt_doc_date", ftString, 50},
                      {"halt_date", ftString, 50},
                      {"halt_doc_num", ftString, 50},
                      {"halt_id", ftString, 50},
                      {"sys_id", ftString, 50},
                      {"sys_name", ftString, 1000},
                      {"packing_inn", ftString, 50},
                      {"packing_name", ftString, 300},
                      {"packing_id", ftString, 40},
                      {"control_inn", ftString, 50},
                      {"control_name", ftString, 300},
                      {"control_id", ftString, 40},
                      {"total_sold_part", ftString, 20},
                      {"withdrawal_type", ftString, 10},
                      {"withdrawal_type_text", ftString, 100},
                      {"total_withdrawal_part", ftString, 20},
                      {"is_narcotic", ftString, 10},
                      {"id_in_invoices_marks", ftLargeint, 0},
                      {"in_invoices_text", ftString, 100},
                      {"id_out_invoices_marks", ftLargeint, 0},
                      {"out_invoices_text", ftString, 100},
                      {"out_invoices_doc_reason_code", ftString, 30},
                      {"out_invoices_doc_reason_name", ftString, 100},
                      {"out_invoices_doc_reason_iscash", ftString, 1},
                      {"out_invoices_doc_reason_mdlp_rr", ftString, 1},
                      {"balance", ftLargeint, 0},
                      {"balance_dnmr", ftInteger, 0},
                      {"balance_string", ftString, 50}});
}

// Members copied as they stand into the field of the same name.
const char* const PlainMembers[] = {"id", "inn", "gtin", "sgtin", "status", "batch", "owner", "emission_type",
                                    "federal_subject_code", "federal_subject_name", "prod_name", "sell_name",
                                    "full_prod_name", "reg_holder", "pack1_desc", "pack3_id", "source_type", "drug_code",
                                    "prod_d_name", "prod_form_name", "billing_info", "vzn_drug", "billing_state",
                                    "customs_point_id", "oms_order_id", "halt_doc_date", "halt_date", "halt_doc_num",
                                    "halt_id", "sys_id", "packing_inn", "packing_name", "packing_id", "control_inn",
                                    "control_name", "control_id", "total_sold_part", "total_withdrawal_part",
                                    "is_narcotic"};
// These go through FormatDateTimeText instead of being copied. expiration_date is in neither list,
// because getSGTINS reduces it to a plain date.
const char* const DateMembers[] = {"status_date", "release_date", "emission_operation_date", "last_tracing_op_date"};
// Each name must be both an output column of ourInfoSQL and a field of defineSGTINS, since values
// are copied from one to the other under the same name.
const char* const OurColumns[] = {"id_in_invoices_marks", "id_out_invoices_marks", "in_invoices_text",
                                  "out_invoices_text", "out_invoices_doc_reason_code", "out_invoices_doc_reason_name",
                                  "out_invoices_doc_reason_iscash", "out_invoices_doc_reason_mdlp_rr", "balance",
                                  "balance_dnmr", "balance_string"};

// Looks for an SGTIN in our own invoices, within the storages whose identifiers match SYS_ID. The
// incoming mark is required and the outgoing one is left joined, so goods received but not shipped
// still give a row with the outgoing columns null. Of several matches, the ordering takes the
// lowest incoming mark id and, for that one, prefers a row that has an outgoing mark.
QString ourInfoSQL()
{
    // Goes into the statement as the last argument of get_rational_norm_string; the text can only
    // be 1 or 0.
    const QString p = AppIniFile().GetPow10AsDecimal() ? QStringLiteral("1") : QStringLiteral("0");
    return QStringLiteral(
               "select first 1   im.id as id_in_invoices_marks    ,oim.id as id_out_invoices_marks    ,case when im.id is "
               "null then null else '№ '||ii.number_doc||' от '||ii.date_doc||' Скл.: '||ii.id_storage||': '||orgs.name||' "
               "/Орг.: '||coalesce((select name from orgs where id = ii.id_orgs),'')  end as in_invoices_text   ,case when "
               "oim.id is null then null else '№ '||oi.number_doc||' от '||oi.date_doc||' Осн.: '||coalesce(odr.code,'')||': "
               "'||coalesce(odr.name,'')||' Скл.: '||oi.id_storage||': '||orgs.name||' /Орг.: '||coalesce((select name from "
               "orgs where id = oi.id_orgs),'')  end as out_invoices_text   ,case when oim.id is null then null else odr.code "
               "end as out_invoices_doc_reason_code   ,case when oim.id is null then null else odr.name end as "
               "out_invoices_doc_reason_name   ,case when oim.id is null then null else case when odr.is_cash_reason = 1 then "
               "'V' else null end end as out_invoices_doc_reason_iscash   ,case when oim.id is null then null else case when "
               "odr.mdlp_rr = 1 then 'V' else null end end as "
               "out_invoices_doc_reason_mdlp_rr,bal.BALANCE,bal.BALANCE_DNMR,get_rational_norm_string(bal.balance,bal.balance_"
               "dnmr,1,")
         + p
         + QStringLiteral(
               ") as BALANCE_STRING from orgs join in_invoices ii on ii.id_storage = orgs.id join in_invoices_rows iir on "
               "iir.id_in_invoices = ii.id join in_invoices_marks im on im.id_in_invoices_rows = iir.id left join "
               "out_invoices_rows oir on oir.id_in_invoices_rows = iir.id left join out_invoices_marks oim on "
               "oim.id_out_invoices_rows = oir.id and oim.sgtin = :sgtin left join out_invoices oi on oi.id = "
               "oir.id_out_invoices left join doc_reasons odr on odr.id = oi.id_doc_reasons left join get_balances(iir.id) "
               "bal on 1=1 where (orgs.MDLP_STORAGE_ID = :SYS_ID or orgs.MDLP_SYS_ID = :SYS_ID)       and im.sgtin = :SGTIN "
               "order by 1,2 nulls last");
}

// Decides by nulls alone: ourInfoSQL leaves the mark ids null when nothing is found, and the two
// reason flags are 'V' or null. A received and unsold SGTIN passes 2 and 6 but not 1, 3, 4 or 5.
// Numbers outside 1 to 6 keep every row.
bool keptByOurInfo(TDataSet& d, qint16 Filter)
{
    const bool in = !d.FieldByName(QStringLiteral("id_in_invoices_marks"))->IsNull();
    const bool out = !d.FieldByName(QStringLiteral("id_out_invoices_marks"))->IsNull();
    switch (Filter) {
    case 1: return !in;
    case 2: return in;
    case 3: return in && out;
    case 4: return in && out && !d.FieldByName(QStringLiteral("out_invoices_doc_reason_iscash"))->IsNull();
    case 5: return in && out && !d.FieldByName(QStringLiteral("out_invoices_doc_reason_mdlp_rr"))->IsNull();
    case 6: return in && !out;
    default: return true;
    }
}

// Throwing takes the caller out of the nested loops at once. Without a window there is nothing to
// stop.
void stopAbort(TMyWait* WF)
{
    if (WF && WF->CheckStop())
        throw EAbort(QStringLiteral("Остановлено пользователем"));
}

// Pages through the registry and writes one row for each entry kept. CNT is both the number
// received and the offset of the next request, so it must be 0 on entry, as must CNTOUT, which
// counts the rows kept; GetSGTINS sees to both. Rows posted before an exception stay in Result.
void getSGTINS(qint64 ID_ORG, const QString& Filter, qint16 WithDrawalTypeFilter, bool AddOurInfo,
               qint16 OurInfoStatusFilter, TClientDataSet& Result, TClientDataSet* Failed, int& CNT, int& CNTOUT,
               int& CNTTotal, TMyWait* WF)
{
    // Filter holds the members without the outer braces, which are added here. The offset stays a
    // placeholder, so the body is built once and each page fills in its own number.
    const QString body = TMDLPJsonWriter()
                             .AddRaw(QStringLiteral("filter"), u'{' + Filter + u'}')
                             .AddRaw(QStringLiteral("start_from"), QStringLiteral("<SF>"))
                             .Add(QStringLiteral("count"), 100)
                             .Text();
    // The caller does not name the kind of request. A "sgtins" member in the filter selects the
    // by-list address, and GetSGTINByList relies on this.
    const bool byList = body.contains(QLatin1String("\"sgtins\""));
    const QString url = QStringLiteral("reestr/sgtin/") + (byList ? QStringLiteral("sgtins-by-list") : QStringLiteral("filter"));
    const QString sleepName = byList ? QStringLiteral("SGTINS_BY_LIST") : QStringLiteral("SGTIN_FILTER");
    // Both look-ups are prepared once and only run again for each entry.
    const std::unique_ptr<TDataSet> sysNames(
        MDLPDM().CreateDataSet(QStringLiteral("select name from orgs where MDLP_STORAGE_ID = :SYS_ID or MDLP_SYS_ID = :SYS_ID"),
                               nullptr));
    // Stays null unless our own data is wanted, so each use must remain under the AddOurInfo
    // condition.
    const std::unique_ptr<TDataSet> ourInfo(AddOurInfo ? MDLPDM().CreateDataSet(ourInfoSQL(), nullptr) : nullptr);
    // The set is closed first, so that opening it runs the query with the new values. The cast is
    // not tested, so both sets must really be TFbDataSet objects.
    auto run = [](TDataSet& d, const QStringList& Names, const QVariantList& Values) {
        d.Close();
        auto* q = qobject_cast<TFbDataSet*>(&d);
        for (qsizetype i = 0; i < Names.size(); ++i)
            q->Query()->setParam(Names[i], Values[i]);
        d.Open();
    };
    // The text the caller had in the window becomes the beginning of every progress text below.
    const QString remembered = WF ? WF->AdvancedText() : QString();
    // The total is known only from an answer, so the first request is made before any comparison.
    do {
        // replace works on a copy, which leaves the placeholder in body for the next page.
        const QString answer = QueryData(ID_ORG, QStringLiteral("POST"), url,
                                         QString(body).replace(QStringLiteral("<SF>"), QString::number(CNT)), {},
                                         sleepName, WF, 0, false, false);
        QJsonObject o;
        if (!ParseObject(answer, o))
            throw EMDLP(QStringLiteral("Неожиданный ответ сервера МДЛП:") + CRLF + answer);
        if (!o.contains(QStringLiteral("total")))
            throw EMDLP(QStringLiteral("Неожиданный ответ сервера МДЛП(JSONPair): ") + CRLF + answer);
        // Read again from every answer. Text that is not a number gives 0, which ends the loop
        // after the current page.
        CNTTotal = StrToIntDef(JsonText(o.value(QStringLiteral("total"))).trimmed(), 0);
        if (!o.contains(QStringLiteral("entries")))
            throw EMDLP(QStringLiteral("Неожиданный ответ сервера МДЛП(не найден \"entries\"):") + CRLF + answer);
        if (!o.value(QStringLiteral("entries")).isArray())
            throw EMDLP(QStringLiteral("Неожиданный ответ сервера МДЛП (\"entries\" не является массивом):") + CRLF + answer);
        const QJsonArray entries = o.value(QStringLiteral("entries")).toArray();
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const QJsonValue e = entries[i];
            // Tested apart from the type check below, so that the message tells an empty element
            // from one of a wrong type. The element number in it counts from zero.
            if (e.isNull() || e.isUndefined())
                throw EMDLP(QStringLiteral("Не найден элемент под номером %1 в массиве \"entries\": ").arg(i) + CRLF + answer);
            if (!e.isObject())
                throw EMDLP(QStringLiteral("Неожиданный тип элемента %1 в массиве \"entries\": ").arg(i) + CRLF + answer);
            const QJsonObject x = e.toObject();
            bool keep = true;
            // The row is still open when FillRow returns; keep then decides between Cancel and
            // Post.
            FillRow(Result, [&] {
                auto set = [&](const char* field, const QVariant& v) { Result.FieldByName(QLatin1String(field))->SetValue(v); };
                auto member = [&](const char* name) { return JsonText(x.value(QLatin1String(name))); };
                set("ID_ORG", ID_ORG);
                // A member missing from the entry is skipped, which leaves its field unset instead
                // of writing an empty text.
                for (const char* m : PlainMembers)
                    if (x.contains(QLatin1String(m)))
                        set(m, member(m));
                for (const char* m : DateMembers)
                    if (x.contains(QLatin1String(m)))
                        set(m, FormatDateTimeText(member(m)));
                if (x.contains(QStringLiteral("status")))
                    set("status_text", GetStatusSGTINText(member("status")));
                // Only the day is kept. The zero date is handed over as the fallback for text that
                // cannot be read as a date.
                if (x.contains(QStringLiteral("expiration_date")))
                    set("expiration_date",
                        DateToStr(StrToDateTimeProtected(member("expiration_date"), QDateTime(QDate(1899, 12, 30), QTime()))
                                      .date()));
                // The code can arrive under either name. withdrawal_type wins when both are
                // present, and both end up in the same two fields.
                const char* wt = x.contains(QStringLiteral("withdrawal_type")) ? "withdrawal_type"
                               : x.contains(QStringLiteral("exit_type"))         ? "exit_type"
                                                                                  : nullptr;
                if (wt) {
                    set("withdrawal_type", member(wt));
                    set("withdrawal_type_text", GetExitTypeText(StrToIntDef(member(wt).trimmed(), 0)));
                }
                // Taken outside the condition because the look-up in our own invoices further down
                // needs it as well.
                const QString sysId = member("sys_id");
                if (x.contains(QStringLiteral("sys_id"))) {
                    run(*sysNames, {QStringLiteral("SYS_ID")}, {sysId});
                    QString names;
                    for (; !sysNames->Eof(); sysNames->Next())
                        IncStr(names, sysNames->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("; "));
                    set("sys_name", AsVarNull_String(names));
                }
                // This filter is applied here and not sent to the server, so dropped entries still
                // count as received. It has to follow the withdrawal fields above, since it reads
                // them from the row. Returning leaves just the lambda, and it saves the look-up
                // below for a row that is going to be dropped.
                if (WithDrawalTypeFilter != 0
                    && Result.FieldByName(QStringLiteral("withdrawal_type"))->AsString() != QString::number(WithDrawalTypeFilter)) {
                    keep = false;
                    return;
                }
                // An entry without an SGTIN cannot be looked up, so it also escapes the status
                // filter and is kept.
                const QString sgtin = Result.FieldByName(QStringLiteral("sgtin"))->AsString();
                if (AddOurInfo && !sgtin.isEmpty()) {
                    run(*ourInfo, {QStringLiteral("SGTIN"), QStringLiteral("SYS_ID")}, {sgtin, sysId});
                    if (!ourInfo->IsEmpty())
                        for (const char* c : OurColumns)
                            set(c, ourInfo->FieldByName(QLatin1String(c))->AsVariant());
                    // Has to come after the copying, since it reads the copied fields. When no
                    // invoice row was found they are still null, so filter 1 keeps the entry and
                    // filters 2 to 6 drop it.
                    keep = keptByOurInfo(Result, OurInfoStatusFilter);
                }
            });
            // The minus one is made good when the whole page is added below: with 100 entries and
            // 30 dropped, CNTOUT changes by -30 and then +100, which is 70 rows kept. Inside the
            // loop it can be below zero for a while.
            if (!keep) {
                Result.Cancel();
                --CNTOUT;
                continue;
            }
            Result.Post();
            // Checked after Post, so a stop does not lose the row just filled.
            stopAbort(WF);
        }
        // Counts the dropped entries too, because the server's offset knows nothing of the filters
        // applied here.
        CNT += int(entries.size());
        CNTOUT += int(entries.size());
        if (WF && CNTTotal > 1) {
            // The product is taken in 64 bits, as an int could overflow on large registries. With
            // a maximum of 100, 200 received and 800 in total, the bar stands at 25. The condition
            // above also rules out division by zero.
            WF->SetProgressBarPosition(int(qint64(WF->ProgressBarMax()) * CNT / CNTTotal));
            QString text = remembered;
            if (!text.isEmpty())
                text += QStringLiteral(", ");
            // Both counts are shown only when filters dropped something: 70 kept of 100 received,
            // with a total of 250, gives "70/100 из 250".
            text += QStringLiteral("выбрано: ")
                  + (CNTOUT == CNT ? QString::number(CNT) : QStringLiteral("%1/%2").arg(CNTOUT).arg(CNT))
                  + QStringLiteral(" из ") + QString::number(CNTTotal);
            WF->SetAdvancedText(text);
            stopAbort(WF);
        }
        // Rejected codes are read only if the caller gave a set to hold them. Their elements are
        // objects with a code and a description, unlike those of the public registry.
        if (Failed && o.contains(QStringLiteral("failed_entries"))) {
            if (!o.value(QStringLiteral("failed_entries")).isArray())
                throw EMDLP(QStringLiteral("Неожиданный ответ сервера МДЛП (\"failed_entries\" не является массивом):") + CRLF
                            + answer);
            const QJsonArray failed = o.value(QStringLiteral("failed_entries")).toArray();
            for (qsizetype i = 0; i < failed.size(); ++i) {
                const QJsonValue e = failed[i];
                if (e.isNull() || e.isUndefined())
                    throw EMDLP(QStringLiteral("Не найден элемент под номером %1 в массиве \"failed_entries\": ").arg(i) + CRLF
                                + answer);
                if (!e.isObject())
                    throw EMDLP(QStringLiteral("Неожиданный тип элемента %1 в массиве \"failed_entries\": ").arg(i) + CRLF
                                + answer);
                const QJsonObject x = e.toObject();
                FillRow(*Failed, [&] {
                    for (const char* m : {"sgtin", "error_code", "error_desc"})
                        Failed->FieldByName(QLatin1String(m))->SetValue(JsonText(x.value(QLatin1String(m))));
                });
                Failed->Post();
            }
            CNT += int(failed.size());
            if (failed.size() < 100)
                break;
            stopAbort(WF);
        }
    } while (CNT < CNTTotal);
}

} // namespace

// Prepares the sets and counters for getSGTINS and puts a common prefix on its errors. A set that
// is already active keeps its structure and rows, so repeated calls add to it; GetSGTINByList
// collects its batches this way.
void GetSGTINS(qint64 ID_ORG, const QString& Filter, qint16 WithDrawalTypeFilter, bool AddOurInfo,
               qint16 OurInfoStatusFilter, TClientDataSet* ResultCDS, TClientDataSet* FailedCDS, int& CNT, int& CNTOUT,
               int& CNTTotal, TMyWait* WF)
{
    const QString remembered = WF ? WF->AdvancedText() : QString();
    WithPrefix(QStringLiteral("Ошибка (MDLPGetSGTINS): "), [&] {
        // Zeroed before the first check, so the counters do not keep a caller's old values even
        // when the call fails at once.
        CNT = CNTOUT = CNTTotal = 0;
        if (!ResultCDS)
            throw EMDLP(QStringLiteral("Не указан набор данных для результата"));
        ResultCDS->DisableControls();
        if (FailedCDS)
            FailedCDS->DisableControls();
        // The destructor undoes the changes however the block is left, by a normal end, an error
        // or a stop. It is declared after the controls are disabled, so each enable has its
        // matching disable, and before the structures are built, so a failure there is covered
        // too.
        struct TRestore
        {
            TClientDataSet* r;
            TClientDataSet* f;
            TMyWait* w;
            QString text;
            ~TRestore()
            {
                r->EnableControls();
                if (f)
                    f->EnableControls();
                if (w)
                    w->SetAdvancedText(text);
            }
        } restore{ResultCDS, FailedCDS, WF, remembered};
        // An active set must already have the fields of defineSGTINS, because its structure is not
        // checked.
        if (!ResultCDS->Active())
            defineSGTINS(*ResultCDS);
        if (FailedCDS && !FailedCDS->Active())
            DefineDataSet(*FailedCDS, {{"sgtin", ftString, 50}, {"error_code", ftString, 20}, {"error_desc", ftString, 300}});
        getSGTINS(ID_ORG, Filter, WithDrawalTypeFilter, AddOurInfo, OurInfoStatusFilter, *ResultCDS, FailedCDS, CNT, CNTOUT,
                  CNTTotal, WF);
    });
}

// Splits the list into batches of 500, which all land in the same sets. A list of 1200 makes calls
// with 500, 500 and 200 codes, and the window shows 500, 1000 and 1200 of 1200. An empty list
// makes no request and leaves the sets as they were.
void GetSGTINByList(qint64 ID_ORG, const QStringList& SGTINList, bool AddOurInfo, qint16 OurInfoStatus,
                    TClientDataSet* ResultCDS, TClientDataSet* FailedCDS, int& CNT, int& CNTOUT, int& CNTTotal,
                    TMyWait* WF)
{
    const QString remembered = WF ? WF->AdvancedText() : QString();
    for (qsizetype from = 0; from < SGTINList.size(); from += 500) {
        const QStringList batch = SGTINList.mid(from, 500);
        if (SGTINList.size() > 1 && WF)
            WF->SetAdvancedText(QStringLiteral("Запрос в нашем реестре по списку SGTIN: ") + QString::number(from + batch.size())
                                + QStringLiteral(" из ") + QString::number(SGTINList.size()));
        // A stop seen between batches ends the loop quietly and keeps what was loaded, whereas one
        // seen inside getSGTINS is raised as EAbort.
        if (WF && WF->CheckStop())
            break;
        // The filter is passed as a bare member, the form getSGTINS wraps in braces and recognises
        // as a list request. The 0 turns the withdrawal filter off.
        GetSGTINS(ID_ORG, QStringLiteral("\"sgtins\":") + TMDLPJsonWriter::StringArray(batch), 0, AddOurInfo, OurInfoStatus,
                  ResultCDS, FailedCDS, CNT, CNTOUT, CNTTotal, WF);
        if (WF && WF->CheckStop())
            break;
    }
    if (WF && !SGTINList.isEmpty())
        WF->SetAdvancedText(remembered);
}

// Asks the public registry about given codes. ResultCDS is required and is used without a null
// test; FailedCDS may be null. Members the answer must have are checked for each entry, and a
// missing one raises EMDLP, with the rows posted so far left in place.
void GetSGTINSByListPublic(qint64 ID_ORG, const QStringList& SGTINList, TClientDataSet* ResultCDS,
                           TClientDataSet* FailedCDS, QString& ResultData, TMyWait* WF)
{
    if (SGTINList.isEmpty())
        throw EMDLP(QStringLiteral("Не указан список SGTIN, для которых требуется сделать запрос"));
    ResultData.clear();
    // An active set is taken as it is, which lets the pieces of a long list add to one result.
    if (!ResultCDS->Active())
        DefineDataSet(*ResultCDS, {{"IDPRIMARY", ftAutoInc, 0},    {"SSCC", ftString, 50},
                                   {"SGTIN", ftString, 50},        {"GTIN", ftString, 100},
                                   {"SERIA", ftString, 50},        {"SHELF_LIFE", ftDateTime, 0},
                                   {"PROD_NAME", ftString, 200},   {"PROD_D_NAME", ftString, 50},
                                   {"SELL_NAME", ftString, 200},   {"PROD_FORM_NAME", ftString, 200},
                                   {"REG_DATE", ftDateTime, 0},    {"REG_HOLDER", ftString, 200},
                                   {"REG_NUMBER", ftString, 100},  {"DRUG_CODE", ftString, 200},
                                   {"EMISSION_TYPE", ftString, 10}, {"EMISSION_TYPE_TEXT", ftString, 100},
                                   {"MDLP_ID", ftString, 100},     {"NAME_ORG_LIST", ftString, 1000},
                                   {"STATUS", ftString, 50},       {"STATUS_TEXT", ftString, 100},
                                   {"total_sold_part", ftString, 20}, {"withdrawal_type", ftString, 10},
                                   {"withdrawal_type_text", ftString, 100}});
    if (FailedCDS && !FailedCDS->Active())
        DefineDataSet(*FailedCDS, {{"sgtin", ftString, 50}});
    // A long list is handled by calling this function for each piece of at most 500, so the
    // recursion is one level deep. The sets are already open by now, so every piece appends to
    // them. ResultData then holds several answers joined by line breaks and is no longer one JSON
    // text.
    if (SGTINList.size() > 500) {
        for (qsizetype from = 0; from < SGTINList.size(); from += 500) {
            QString piece;
            GetSGTINSByListPublic(ID_ORG, SGTINList.mid(from, 500), ResultCDS, FailedCDS, piece, WF);
            IncStr(ResultData, piece, CRLF);
        }
        return;
    }
    // There is no offset or count here: each piece is one request with one answer.
    const QString body =
        TMDLPJsonWriter()
            .AddRaw(QStringLiteral("filter"), TMDLPJsonWriter().AddStrings(QStringLiteral("sgtins"), SGTINList).Text())
            .Text();
    const QString answer = QueryData(ID_ORG, QStringLiteral("POST"), QStringLiteral("reestr/sgtin/public/sgtins-by-list"),
                                     body, {}, QStringLiteral("PUBLIC_SGTINS_BY_LIST"), WF, 0, false, false);
    // Stored before parsing, so the caller has the raw answer even when the checks below throw.
    ResultData = answer;
    QJsonObject o;
    if (!ParseObject(answer, o))
        throw EMDLP(QStringLiteral("Неожиданный ответ сервера:") + CRLF + answer);
    if (!o.contains(QStringLiteral("entries")))
        throw EMDLP(QStringLiteral("Неожиданный ответ сервера (не найден ENTRIES): ") + CRLF + answer);
    if (!o.value(QStringLiteral("entries")).isArray())
        throw EMDLP(QStringLiteral("Неожиданный ответ сервера (неожиданный тип ENTRIES): ") + CRLF + answer);
    const QJsonArray entries = o.value(QStringLiteral("entries")).toArray();
    const QDateTime zero(QDate(1899, 12, 30), QTime());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (!entries[i].isObject())
            throw EMDLP(QStringLiteral("Неожиданный тип элемента %1 в массиве \"ENTRIES\": ").arg(i) + CRLF + answer);
        const QJsonObject x = entries[i].toObject();
        // A throw from inside the lambda skips the Post below, so an entry with a missing member
        // is not posted.
        FillRow(*ResultCDS, [&] {
            auto set = [&](const char* field, const QVariant& v) { ResultCDS->FieldByName(QLatin1String(field))->SetValue(v); };
            // Returns no value if the member is absent, or throws if required is set; required is
            // also the name shown in the message. A member that is present but null passes as
            // required and gives a null string.
            auto take = [&](const char* member, const char* required) {
                if (!x.contains(QLatin1String(member))) {
                    if (required)
                        throw EMDLP(QStringLiteral("Неожиданный ответ сервера (не найден ") + QLatin1String(required)
                                    + QStringLiteral("): ") + CRLF + answer);
                    return std::optional<QString>();
                }
                return std::optional<QString>(JsonText(x.value(QLatin1String(member))));
            };
            struct M
            {
                const char* member;
                const char* field;
                const char* required;
            };
            // Each row holds the JSON member, the target field and the name for the error. A
            // nullptr in the last place marks a member that may be missing, such as batch or sscc.
            for (const M& m : {M{"sgtin", "SGTIN", "SGTIN"}, M{"batch", "SERIA", nullptr}, M{"sscc", "SSCC", nullptr},
                               M{"prod_name", "PROD_NAME", "PROD_NAME"}, M{"sell_name", "SELL_NAME", "SELL_NAME"},
                               M{"prod_d_name", "PROD_D_NAME", "PROD_D_NAME"},
                               M{"prod_form_name", "PROD_FORM_NAME", "PROD_FORM_NAME"},
                               M{"reg_number", "REG_NUMBER", "REG_NUMBER"}, M{"drug_code", "DRUG_CODE", "DRUG_CODE"},
                               M{"reg_holder", "REG_HOLDER", "REG_HOLDER"},
                               M{"total_sold_part", "total_sold_part", nullptr}})
                if (const auto v = take(m.member, m.required))
                    set(m.field, *v);
            // The expiry date may be missing, which leaves the field unset, while the registration
            // date just below must be there.
            if (const auto v = take("expiration_date", nullptr))
                set("SHELF_LIFE", StrToDateTimeProtected(*v, zero));
            if (const auto v = take("reg_date", "REG_DATE"))
                set("REG_DATE", StrToDateTimeProtected(*v, zero));
            if (const auto v = take("status", "status")) {
                set("STATUS", *v);
                set("STATUS_TEXT", GetStatusSGTINText(*v));
            }
            if (const auto v = take("emission_type", "EMISSION_TYPE")) {
                set("EMISSION_TYPE", *v);
                set("EMISSION_TYPE_TEXT", GetEmissionTypeName(*v, false));
            }
            // Same preference as in getSGTINS: exit_type is read only when withdrawal_type is
            // absent.
            auto wt = take("withdrawal_type", nullptr);
            if (!wt)
                wt = take("exit_type", nullptr);
            if (wt) {
                set("withdrawal_type", *wt);
                set("withdrawal_type_text", GetExitTypeText(StrToIntDef(wt->trimmed(), 0)));
            }
            if (const auto v = take("branch_id", "BRANCH_ID")) {
                set("MDLP_ID", *v);
                // The member is required but its text may be empty, in which case no names are
                // looked up.
                if (!v->isEmpty()) {
                    QVariant names = OrgNames(QStringLiteral("select * from orgs where mdlp_storage_id = :mdlp_storage_id"),
                                              *v, QStringLiteral(", "));
                    // The identifier is tried as a storage first and as a system id only if no
                    // name came back. getSGTINS differs here: it matches both columns in one
                    // query.
                    if (names.isNull())
                        names = OrgNames(QStringLiteral("select * from orgs where mdlp_sys_id = :mdlp_sys_id"), *v,
                                         QStringLiteral(", "));
                    set("NAME_ORG_LIST", names);
                }
            }
        });
        ResultCDS->Post();
    }
    // The rejected codes come as plain values here, not as objects, so the set has a single field
    // and each element is turned into text directly. A null element raises an error instead of
    // giving an empty row.
    if (FailedCDS && o.contains(QStringLiteral("failed_entries"))) {
        if (!o.value(QStringLiteral("failed_entries")).isArray())
            throw EMDLP(QStringLiteral("Неожиданный ответ сервера МДЛП (\"failed_entries\" не является массивом):") + CRLF
                        + answer);
        const QJsonArray failed = o.value(QStringLiteral("failed_entries")).toArray();
        for (qsizetype i = 0; i < failed.size(); ++i) {
            if (failed[i].isNull() || failed[i].isUndefined())
                throw EMDLP(QStringLiteral("Не найден элемент под номером %1 в массиве \"failed_entries\": ").arg(i) + CRLF
                            + answer);
            FailedCDS->Append();
            FailedCDS->FieldByName(QStringLiteral("sgtin"))->SetValue(JsonText(failed[i]));
            FailedCDS->Post();
        }
        stopAbort(WF);
    }
}

} // namespace TMDLPUtils
