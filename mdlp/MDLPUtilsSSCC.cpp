// The SSCC registry: the boxes above and inside a box and its packages, and the public full
// hierarchy as two depth-first trees.
#include "mdlp/MDLPUtilsRegistry_p.h"
#include "mdlp/MDLPUtilsUnit.h"
#include "mdlp/MDLPUtilsUnit_p.h"

#include "core/SysUtils.h"
#include "core/kmStringUtilsConv.h"
#include "gui/kmWaitUnit1.h"
#include "mdlp/MDLPJsonWriter.h"
#include "platform/dataset/ClientDataSet.h"

#include <QJsonArray>

namespace TMDLPUtils {

using namespace Internal;

namespace {

// Asks the registry about one box and flattens the JSON answers into client datasets, one posted
// row per box or package. GetSSCCDown takes the boxes above and below from one answer and then
// pages through the packages with further requests; GetSSCCDownPublic gets everything in one
// answer and walks its two trees recursively. Both check the code first, then define the datasets
// and only then send a request, so a 404, which quiet404 absorbs, leaves datasets that have their
// fields. Other errors pass through WithPrefix to the caller, and rows posted before them remain.
const QDateTime ZeroDate(QDate(1899, 12, 30), QTime());

// A whole number other than 0.
bool nonZeroNumber(const QString& S)
{
    bool ok = false;
    // Eighteen digits always fit, as the unsigned 64-bit range ends at 18446744073709551615. Empty
    // text, letters or an overflow clear ok and so count as no number.
    const qulonglong v = S.toULongLong(&ok);
    return ok && v != 0;
}

// Called before a dataset is touched, so a refused code leaves the caller's data as it was. Each
// test has its own message, and the order matters: empty text would otherwise be reported as wrong
// digits. Eighteen zeros are refused too, by the number test.
void checkSSCC(const QString& SSCC)
{
    const QString t = SSCC.trimmed();
    if (t.isEmpty())
        throw EMDLP(QStringLiteral("Не указан SSCC, для которого требуется сделать запрос"));
    if (!nonZeroNumber(t))
        throw EMDLP(QStringLiteral("Некорректный SSCC (должны быть только цифры), запрос невозможен"));
    // Measured on the text as passed, not on the trimmed copy: eighteen digits and a trailing
    // space make 19 and are refused.
    if (SSCC.size() != 18)
        throw EMDLP(QStringLiteral("Некорректный SSCC (длина должна составлять 18 символов), запрос невозможен"));
}

// Our organisations under a place id (a whole number) or else a subject id.
QVariant namesFor(const QString& Id, const QString& Columns)
{
    // The form of the id decides the column: "12345" is looked up as a storage id, while an id
    // with letters or hyphens such as "ab-12" is looked up as a system id.
    const QString column = nonZeroNumber(Id.trimmed()) ? QStringLiteral("MDLP_STORAGE_ID") : QStringLiteral("MDLP_SYS_ID");
    // Columns becomes part of the SQL text, so it must be a literal from the code; the callers
    // here pass "*" or "id,name". The id itself is bound as a parameter.
    return OrgNames(QStringLiteral("select ") + Columns + QStringLiteral(" from orgs where ") + column + QStringLiteral("=:id"),
                    Id, QStringLiteral("; "));
}

// One layout for the boxes above and those below, so that boxRow can fill either dataset.
void defineBoxes(TClientDataSet& d)
{
    DefineDataSet(d, {{"IDPRIMARY", ftAutoInc, 0},
                      {"SSCC", ftString, 50},
                      {"RELEASE_DATE", ftDateTime, 0},
                      {"SYSTEM_SUBJ_ID", ftString, 50},
                      {"NAME_ORG_LIST", ftString, 1000}});
}

// Most names are the upper-case form of a JSON member, and getSSCCDown relies on that to find the
// field. A further member therefore needs a field here and an entry in one of the lists there. The
// _TEXT fields and NAME_ORG_LIST are not in the answer but are derived from the codes beside them.
void defineSGTINs(TClientDataSet& d)
{
    DefineDataSet(d, {{"IDPRIMARY", ftAutoInc, 0},      {"ID", ftString, 100},
                      {"INN", ftString, 100},           {"GTIN", ftString, 100},
                      {"SGTIN", ftString, 50},          {"STATUS", ftString, 50},
                      {"STATUS_TEXT", ftString, 100},   {"STATUS_DATE", ftDateTime, 0},
                      {"BATCH", ftString, 100},         {"OWNER", ftString, 100},
                      {"EMISSION_TYPE", ftString, 50},  {"EMISSION_TYPE_TEXT", ftString, 100},
                      {"RELEASE_DATE", ftDateTime, 0},  {"EMISSION_OPERATION_DATE", ftDateTime, 0},
                      {"FEDERAL_SUBJECT_CODE", ftString, 50}, {"FEDERAL_SUBJECT_NAME", ftString, 100},
                      {"EXPIRATION_DATE", ftDateTime, 0}, {"PROD_NAME", ftString, 100},
                      {"SELL_NAME", ftString, 100},     {"FULL_PROD_NAME", ftString, 100},
                      {"REG_HOLDER", ftString, 100},    {"PACK3_ID", ftString, 50},
                      {"SOURCE_TYPE", ftString, 10},    {"SOURCE_TYPE_TEXT", ftString, 100},
                      {"LAST_TRACING_OP_DATE", ftDateTime, 0}, {"DRUG_CODE", ftString, 100},
                      {"PROD_D_NAME", ftString, 100},   {"PROD_FORM_NAME", ftString, 100},
                      {"OMS_ORDER_ID", ftString, 100},  {"BILLING_INFO", ftString, 1000},
                      {"PAYNMENTS", ftString, 1000},    {"BILLING_STATE", ftString, 10},
                      {"VZN_DRUG", ftString, 10},       {"GNVLP", ftString, 10},
                      {"PACKING_INN", ftString, 100},   {"PACKING_NAME", ftString, 100},
                      {"PACKING_ID", ftString, 100},    {"CONTROL_INN", ftString, 100},
                      {"CONTROL_NAME", ftString, 100},  {"CONTROL_ID", ftString, 100},
                      {"SYS_ID", ftString, 100},        {"NAME_ORG_LIST", ftString, 1000},
                      {"PROD_FORM_NORM_NAME", ftString, 100}, {"PROD_D_NORM_NAME", ftString, 100},
                      {"PROD_NORM_NAME", ftString, 100}, {"CUSTOMS_POINT_ID", ftString, 100}});
}

// One box of "up" or "down".
void boxRow(TClientDataSet& d, const QJsonObject& x, const QString& Tree, const QString& Answer, const QString& Columns)
{
    FillRow(d, [&] {
        // A missing member is an error, while one that is present but null gives empty text. The
        // second argument serves only the message, which names the place as, for example,
        // "UP.RELEASE_DATE". Throwing here happens inside FillRow, so the half-filled row is
        // cancelled.
        auto need = [&](const char* member, const char* name) {
            if (!x.contains(QLatin1String(member)))
                throw EMDLP(QStringLiteral("Неожиданный ответ сервера (не найден ") + Tree + u'.' + QLatin1String(name)
                            + QStringLiteral("): ") + CRLF + Answer);
            return JsonText(x.value(QLatin1String(member)));
        };
        d.FieldByName(QStringLiteral("SSCC"))->SetValue(need("sscc", "SSCC"));
        // ZeroDate goes along as the second argument; it is the day that a Delphi date value of 0
        // stands for.
        d.FieldByName(QStringLiteral("RELEASE_DATE"))->SetValue(StrToDateTimeProtected(need("release_date", "RELEASE_DATE"), ZeroDate));
        const QString subject = need("system_subj_id", "SYSTEM_SUBJ_ID");
        d.FieldByName(QStringLiteral("SYSTEM_SUBJ_ID"))->SetValue(subject);
        // One database lookup per box.
        d.FieldByName(QStringLiteral("NAME_ORG_LIST"))->SetValue(namesFor(subject, Columns));
    });
    // Outside FillRow, whose handler covers only errors raised while the fields are being set.
    d.Post();
}

QJsonArray boxArray(const QJsonObject& o, const QString& Member, const QString& Tree, const QString& Answer)
{
    if (!o.contains(Member))
        throw EMDLP(QStringLiteral("Неожиданный ответ сервера (не найден ") + Tree + QStringLiteral("): ") + CRLF + Answer);
    // Without this test toArray() would turn any other type into an empty array, and a malformed
    // answer would look like a box with nothing in it. A null member is refused here as well.
    if (!o.value(Member).isArray())
        throw EMDLP(QStringLiteral("Неожиданный ответ сервера (неожиданный тип ") + Tree + QStringLiteral("): ") + CRLF + Answer);
    return o.value(Member).toArray();
}

// ParentSSCC may be null when the boxes above are not wanted; the other two datasets are
// dereferenced without a test and must exist.
void getSSCCDown(qint64 ID_ORG, const QString& SSCC, TClientDataSet* DownSSCC, TClientDataSet* DownSGTIN,
                 TClientDataSet* ParentSSCC, TMyWait* WF)
{
    checkSSCC(SSCC);
    // The fields are defined ahead of the first request, so after a 404 the caller still gets
    // datasets it can open and show as empty.
    if (ParentSSCC)
        defineBoxes(*ParentSSCC);
    defineBoxes(*DownSSCC);
    defineSGTINs(*DownSGTIN);
    const QString id = SSCC.trimmed();
    const QString answer = QueryData(ID_ORG, QStringLiteral("GET"), QStringLiteral("reestr/sscc/") + id + QStringLiteral("/hierarchy"),
                                     QString(), {}, QStringLiteral("SSCC_HIERARCHY"), WF, 0, false, false);
    QJsonObject o;
    if (!ParseObject(answer, o))
        throw EMDLP(QStringLiteral("Неожиданный ответ сервера:") + CRLF + answer);
    // "up" is demanded only when it is wanted; without ParentSSCC an answer lacking it is
    // accepted.
    if (ParentSSCC) {
        const QJsonArray up = boxArray(o, QStringLiteral("up"), QStringLiteral("UP"), answer);
        // Stored back to front: three elements are added in the order 2, 1, 0. The index type is
        // signed, so an empty array starts at -1 and the loop does not run.
        for (qsizetype i = up.size() - 1; i >= 0; --i) {
            if (!up[i].isObject())
                throw EMDLP(QStringLiteral("Неожиданный тип элемента %1 в массиве \"UP\": ").arg(i) + CRLF + answer);
            boxRow(*ParentSSCC, up[i].toObject(), QStringLiteral("UP"), answer, QStringLiteral("*"));
        }
    }
    const QJsonArray down = boxArray(o, QStringLiteral("down"), QStringLiteral("down"), answer);
    for (qsizetype i = 0; i < down.size(); ++i) {
        if (!down[i].isObject())
            throw EMDLP(QStringLiteral("Неожиданный тип элемента %1 в массиве \"DOWN\": ").arg(i) + CRLF + answer);
        const QJsonObject x = down[i].toObject();
        // The answer lists the requested box among those below, and it must not appear as its own
        // content. An element without sscc yields empty text, passes this test and is then refused
        // by boxRow.
        if (JsonText(x.value(QStringLiteral("sscc"))) == SSCC)
            continue;
        boxRow(*DownSSCC, x, QStringLiteral("DOWN"), answer, QStringLiteral("id,name"));
    }

    // The packages, 100 a page.
    const QString body = TMDLPJsonWriter()
                             .AddRaw(QStringLiteral("filter"), QStringLiteral("{}"))
                             .AddRaw(QStringLiteral("start_from"), QStringLiteral("<SF>"))
                             .Add(QStringLiteral("count"), 100)
                             .Text();
    // received is both the count so far and the offset of the next page. With 250 packages the
    // requests start from 0, 100 and 200, and the last page of 50 ends the loop.
    int received = 0, total = 0;
    for (bool first = true;; first = false) {
        // replace() changes the string it is called on, so each page works on a copy and the
        // template keeps its placeholder.
        const QString page = QueryData(ID_ORG, QStringLiteral("POST"), QStringLiteral("reestr/sscc/") + id + QStringLiteral("/sgtins"),
                                       QString(body).replace(QStringLiteral("<SF>"), QString::number(received)), {},
                                       QStringLiteral("SSCC_SGTINS"), WF, 0, false, false);
        QJsonObject p;
        if (!ParseObject(page, p))
            throw EMDLP(QStringLiteral("Неожиданный ответ сервера:") + CRLF + page);
        if (first) {
            if (!p.contains(QStringLiteral("total")))
                throw EMDLP(QStringLiteral("Неожиданный ответ сервера (не найден total): ") + CRLF + page);
            // Taken from the first page only; later pages need not repeat it. Text that is not a
            // number gives 0, which ends the loop after this page.
            total = StrToIntDef(JsonText(p.value(QStringLiteral("total"))).trimmed(), 0);
        }
        const QJsonArray entries = boxArray(p, QStringLiteral("entries"), QStringLiteral("entries"), page);
        for (qsizetype i = 0; i < entries.size(); ++i) {
            if (!entries[i].isObject())
                throw EMDLP(QStringLiteral("Неожиданный тип элемента %1 в массиве \"DOWN\": ").arg(i) + CRLF + page);
            const QJsonObject x = entries[i].toObject();
            // Unlike the boxes, a package may lack members: an absent one leaves its field unset
            // and is no error. The field is found by upper-casing the member, e.g. "pack3_id"
            // fills PACK3_ID.
            FillRow(*DownSGTIN, [&] {
                for (const char* f : {"id", "inn", "gtin", "sgtin", "status", "batch", "owner", "emission_type",
                                      "federal_subject_code", "federal_subject_name", "prod_name", "sell_name",
                                      "full_prod_name", "reg_holder", "pack3_id", "source_type", "drug_code", "prod_d_name",
                                      "prod_form_name", "billing_info", "vzn_drug", "oms_order_id", "packing_inn",
                                      "packing_name", "packing_id", "control_inn", "control_name", "control_id",
                                      "customs_point_id", "billing_state", "sys_id"})
                    if (x.contains(QLatin1String(f)))
                        DownSGTIN->FieldByName(QString::fromLatin1(f).toUpper())->SetValue(JsonText(x.value(QLatin1String(f))));
                // Kept apart from the list above because these fields hold dates and the text must
                // be converted first.
                for (const char* f : {"status_date", "release_date", "emission_operation_date", "last_tracing_op_date"})
                    if (x.contains(QLatin1String(f)))
                        DownSGTIN->FieldByName(QString::fromLatin1(f).toUpper())
                            ->SetValue(StrToDateTimeProtected(JsonText(x.value(QLatin1String(f))), ZeroDate));
                // Only the day is kept: Qt sets the time to midnight when a valid date is combined
                // with an invalid time.
                if (x.contains(QStringLiteral("expiration_date")))
                    DownSGTIN->FieldByName(QStringLiteral("EXPIRATION_DATE"))
                        ->SetValue(QDateTime(
                            StrToDateTimeProtected(JsonText(x.value(QStringLiteral("expiration_date"))), ZeroDate).date(),
                            QTime()));
                // The code stays in STATUS as received, and the readable text goes into a field of
                // its own; emission and source type below follow the same pattern.
                if (x.contains(QStringLiteral("status")))
                    DownSGTIN->FieldByName(QStringLiteral("STATUS_TEXT"))
                        ->SetValue(GetStatusSGTINText(JsonText(x.value(QStringLiteral("status")))));
                if (x.contains(QStringLiteral("emission_type")))
                    DownSGTIN->FieldByName(QStringLiteral("EMISSION_TYPE_TEXT"))
                        ->SetValue(GetEmissionTypeName(JsonText(x.value(QStringLiteral("emission_type"))), false));
                if (x.contains(QStringLiteral("source_type")))
                    DownSGTIN->FieldByName(QStringLiteral("SOURCE_TYPE_TEXT"))
                        ->SetValue(GetSourceTypeName(JsonText(x.value(QStringLiteral("source_type")))));
                // Costs a database query per package, so up to 100 for a full page.
                if (x.contains(QStringLiteral("sys_id")))
                    DownSGTIN->FieldByName(QStringLiteral("NAME_ORG_LIST"))
                        ->SetValue(namesFor(JsonText(x.value(QStringLiteral("sys_id"))), QStringLiteral("id,name")));
            });
            DownSGTIN->Post();
        }
        received += int(entries.size());
        // A short page is the last one; the total saves a request when the count is a multiple of
        // 100, as 200 packages end after the second page. Going on requires a full page, so the
        // offset moves forward each time and the loop cannot repeat a request.
        if (entries.size() < 100 || received >= total)
            break;
    }
}

// Adds the node's row and then its children's, with Parent holding the sscc of the enclosing box,
// or null at the root. Box A with box B and package q, where B holds package p, gives the rows A,
// B (parent A), p (parent B), q (parent A).
void readHierarchyNode(const QJsonObject& Node, TClientDataSet& d, const QVariant& Parent, const QString& Answer)
{
    auto need = [&](const char* member, const char* name) {
        if (!Node.contains(QLatin1String(member)))
            throw EMDLP(QStringLiteral("Неожиданный ответ сервера (не найден ") + QLatin1String(name) + QStringLiteral("): ")
                        + CRLF + Answer);
        return JsonText(Node.value(QLatin1String(member)));
    };
    auto set = [&](const char* field, const QVariant& v) { d.FieldByName(QLatin1String(field))->SetValue(v); };
    // Tested before sscc because a package carries both members; the other way round it would be
    // taken for a box.
    if (Node.contains(QStringLiteral("sgtin"))) {
        FillRow(d, [&] {
            set("SGTIN", need("sgtin", "SGTIN"));
            set("SSCC", need("sscc", "SSCC"));
            set("SSCC_PARENT", Parent);
            set("SHELF_LIFE", StrToDateTimeProtected(need("expiration_date", "EXPIRATION_DATE"), ZeroDate));
            const QString status = need("status", "STATUS");
            set("STATUS", status);
            set("STATUS_TEXT", GetStatusSGTINText(status));
            set("GTIN", need("gtin", "GTIN"));
            set("SERIA", need("batch", "BATCH"));
        });
        d.Post();
        // A package is a leaf, so its children are not looked for.
        return;
    }
    if (!Node.contains(QStringLiteral("sscc")))
        throw EMDLP(QStringLiteral("Неожиданный ответ сервера (не найден SSCC или SGTIN): ") + CRLF + Answer);
    // Kept in a variable because the children need it as their parent after the dataset has moved
    // on to other rows.
    const QString sscc = JsonText(Node.value(QStringLiteral("sscc")));
    FillRow(d, [&] {
        set("SSCC", sscc);
        set("SSCC_PARENT", Parent);
        set("OPER_DT", StrToDateTimeProtected(need("packing_date", "PACKING_DATE"), ZeroDate));
        // The same function fills two layouts, and the fields present decide what is demanded: the
        // owner members are required only where the dataset has a place for them. FindField
        // returns null for an unknown name, where FieldByName would raise an error.
        if (d.FindField(QStringLiteral("MDLP_NAME")))
            set("MDLP_NAME", need("owner_organization_name", "OWNER_ORGANIZATION_NAME"));
        // NAME_ORG_LIST is set under this test too, so a layout with MDLP_STORAGE_ID must also
        // define that field.
        if (d.FindField(QStringLiteral("MDLP_STORAGE_ID"))) {
            const QString owner = need("owner_id", "OWNER_ID");
            set("MDLP_STORAGE_ID", owner);
            set("NAME_ORG_LIST",
                OrgNames(QStringLiteral("select * from orgs where MDLP_STORAGE_ID =:id"), owner, QStringLiteral("; ")));
        }
    });
    // Posted before the children are looked at, since they append rows to the same dataset. A bad
    // "childs" member therefore still leaves the row of its box.
    d.Post();
    // CHILD_CNT stays unset in this case, which differs from the 0 written for an empty array.
    if (!Node.contains(QStringLiteral("childs")))
        return;
    if (!Node.value(QStringLiteral("childs")).isArray())
        throw EMDLP(QStringLiteral("Неожиданный ответ сервера (CHILDS не является массивом): ") + CRLF + Answer);
    const QJsonArray childs = Node.value(QStringLiteral("childs")).toArray();
    // Reopens the row just posted, so it has to come before the recursion, after which the current
    // row would be a descendant's. Only direct children count: A with box B and package q gets 2,
    // whatever B contains.
    if (d.FindField(QStringLiteral("CHILD_CNT"))) {
        d.Edit();
        set("CHILD_CNT", int(childs.size()));
        d.Post();
    }
    for (qsizetype i = 0; i < childs.size(); ++i) {
        if (!childs[i].isObject())
            throw EMDLP(QStringLiteral("Неожиданный тип элемента %1 в массиве \"UP.CHILDS\": ").arg(i) + CRLF + Answer);
        // The depth of the recursion follows the nesting of the boxes in the answer.
        readHierarchyNode(childs[i].toObject(), d, sscc, Answer);
    }
}

// Both datasets are required here, and a single request supplies both trees.
void getSSCCDownPublic(qint64 ID_ORG, const QString& SSCC, TClientDataSet* Parent, TClientDataSet* Down, TMyWait* WF)
{
    checkSSCC(SSCC);
    // The owner fields exist only in this layout, and that makes readHierarchyNode ask for the
    // owner of each box above and look up our organisations.
    DefineDataSet(*Parent, {{"IDPRIMARY", ftAutoInc, 0},
                            {"SSCC", ftString, 50},
                            {"SSCC_PARENT", ftString, 50},
                            {"CHILD_CNT", ftInteger, 0},
                            {"OPER_DT", ftDateTime, 0},
                            {"MDLP_STORAGE_ID", ftString, 50},
                            {"MDLP_NAME", ftString, 200},
                            {"NAME_ORG_LIST", ftString, 1000}});
    // The package fields take the leaves of the tree. Leaving out the owner fields spares the
    // lower tree a database lookup for each box.
    DefineDataSet(*Down, {{"IDPRIMARY", ftAutoInc, 0},
                          {"SSCC", ftString, 50},
                          {"SSCC_PARENT", ftString, 50},
                          {"CHILD_CNT", ftInteger, 0},
                          {"OPER_DT", ftDateTime, 0},
                          {"SGTIN", ftString, 50},
                          {"STATUS", ftString, 50},
                          {"STATUS_TEXT", ftString, 100},
                          {"GTIN", ftString, 100},
                          {"SERIA", ftString, 100},
                          {"SHELF_LIFE", ftDateTime, 0}});
    const QString answer =
        QueryData(ID_ORG, QStringLiteral("GET"), QStringLiteral("reestr/sscc/") + SSCC.trimmed() + QStringLiteral("/full-hierarchy"),
                  QString(), {}, QStringLiteral("PUBLIC_SSCC_FULL_HIERARCHY"), WF, 0, false, false);
    QJsonObject o;
    if (!ParseObject(answer, o))
        throw EMDLP(QStringLiteral("Неожиданный ответ сервера:") + CRLF + answer);
    // Both members are checked before a row is written, so an answer lacking one of them leaves
    // both datasets empty and not just one filled.
    for (const auto& [member, tree] : {std::pair{"up", "UP"}, std::pair{"down", "down"}}) {
        if (!o.contains(QLatin1String(member)))
            throw EMDLP(QStringLiteral("Неожиданный ответ сервера (не найден ") + QLatin1String(tree) + QStringLiteral("): ") + CRLF
                        + answer);
        if (!o.value(QLatin1String(member)).isObject())
            throw EMDLP(QStringLiteral("Неожиданный ответ сервера (неожиданный тип ") + QLatin1String(tree) + QStringLiteral("): ")
                        + CRLF + answer);
    }
    // The root has no enclosing box; a variant made from nullptr counts as null, so its
    // SSCC_PARENT is null and not an empty string.
    readHierarchyNode(o.value(QStringLiteral("up")).toObject(), *Parent, QVariant::fromValue(nullptr), answer);
    readHierarchyNode(o.value(QStringLiteral("down")).toObject(), *Down, QVariant::fromValue(nullptr), answer);
}

// A registry that does not know the box answers 404: no error, the rows so far stay.
template <typename F>
void quiet404(F&& Body)
{
    // In getSSCCDown the 404 may come from either request. From the second one the boxes already
    // posted stay and the package list simply ends there. Only EMDLP404 is caught; other errors go
    // on to the caller.
    try {
        Body();
    } catch (const EMDLP404&) {
        // Not found is an empty answer here.
    }
}

} // namespace

// quiet404 sits inside WithPrefix, so a 404 is gone before a prefix could be added, and the caller
// cannot tell an unknown box from an empty one.
void GetSSCCDown(qint64 ID_ORG, const QString& SSCC, TClientDataSet* ResultCDSDownSSCC, TClientDataSet* ResultCDSDownSGTIN,
                 TClientDataSet* ResultCDSParentSSCC, TMyWait* WF)
{
    WithPrefix(QStringLiteral("Ошибка (MDLPGetSSCCDown): "), [&] {
        quiet404([&] { getSSCCDown(ID_ORG, SSCC, ResultCDSDownSSCC, ResultCDSDownSGTIN, ResultCDSParentSSCC, WF); });
    });
}

// Follows the same nesting as GetSSCCDown. Since there is just one request, a 404 leaves both
// datasets defined and without rows.
void GetSSCCDownPublic(qint64 ID_ORG, const QString& SSCC, TClientDataSet* ResultCDSParent, TClientDataSet* ResultCDSDown,
                       TMyWait* WF)
{
    WithPrefix(QStringLiteral("Ошибка (MDLPGetSSCCDownPublic): "),
               [&] { quiet404([&] { getSSCCDownPublic(ID_ORG, SSCC, ResultCDSParent, ResultCDSDown, WF); }); });
}

QString GetSourceTypeName(const QString& SType)
{
    // Text that is not a number becomes 0 and falls to the default, which returns the text as
    // received with a question mark, e.g. "7: ?". Trimming affects only the lookup, so " 2 " still
    // finds case 2.
    switch (StrToIntDef(SType.trimmed(), 0)) {
    case 1: return QStringLiteral("Собственные средства");
    case 2: return QStringLiteral("Средства федерального бюджета");
    case 3: return QStringLiteral("Средства регионального бюджета");
    case 4: return QStringLiteral("Средства бюджетов внебюджетных фондов");
    case 5: return QStringLiteral("Смешанные средства бюджетов");
    default: return SType + QStringLiteral(": ?");
    }
}

} // namespace TMDLPUtils
