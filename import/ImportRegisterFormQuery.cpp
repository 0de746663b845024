/*
 * Turns the register's filters into SQL with named parameters, and works on the rows that query
 * loaded. The query returns empty text columns that CalcAnswerTexts later fills row by row.
 * ToggleDeleted and CheckStorages write to the database first and then repeat the change in the
 * loaded dataset, so the list stays current without a reload. Both move the dataset's cursor;
 * CheckStorages puts it back on the starting document.
 */
#include "import/ImportRegisterFormQuery.h"

#include "core/Exception.h"
#include "core/Progress.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbTransaction.h"
#include "platform/dataset/DataSet.h"

#include <QDateTime>
#include <QStringList>

namespace ImportRegister {

namespace {

// "and <Field> is null" or "is not null" by a three-item choice (0: no condition).
void nullChoice(QStringList& Sql, int Choice, const QString& Field)
{
    if (Choice == 1)
        Sql << QStringLiteral("and ") + Field + QStringLiteral(" is null");
    else if (Choice == 2)
        Sql << QStringLiteral("and ") + Field + QStringLiteral(" is not null");
}

qint64 rowID(TDataSet* DS)
{
    return DS->FieldByName(QStringLiteral("ID"))->AsLargeInt();
}

} // namespace

// Starts from a fixed select ending in "where 1=1", so that each active filter can append its own
// "and ..." line whether or not another came before it. Values travel as parameters, never inside
// the SQL text.
TQuery BuildQuery(const TFilters& F)
{
    TQuery q;
    // The columns cast from null reserve room in the result for the answer texts. Their names must
    // match those CalcAnswerTexts looks up, or the texts stay empty.
    QStringList s{QStringLiteral("select ii.*"),
                  QStringLiteral(",cast(null as varchar(20)) as answer_type_txt"),
                  QStringLiteral(",cast(null as varchar(20)) as EGAIS_ANSWER_TICKET1_TXT"),
                  QStringLiteral(",cast(null as varchar(20)) as EGAIS_ANSWER_TICKET2_TXT"),
                  QStringLiteral(",orgs.name as name_org_internal"),
                  QStringLiteral(",cons.name as name_consignee_internal"),
                  QStringLiteral(",cons_from.name as name_consignor_internal"),
                  // An invoice whose creation moment was not kept counts from its last write.
                  QStringLiteral(",(select first 1 coalesce(regdt_created, regdt) from in_invoices where id_import_invoices = ii.id) as "
                                 "create_invoice_dt_calc"),
                  QStringLiteral(",(select count(*) from import_invoices_rows where id_import_invoices=ii.id) as ROWS_CNT"),
                  QStringLiteral(" from import_invoices ii"),
                  QStringLiteral(" left join orgs on ii.id_orgs = orgs.id"),
                  QStringLiteral(" left join orgs cons on ii.id_consignee = cons.id"),
                  QStringLiteral(" left join orgs cons_from on ii.id_consignor = cons_from.id"),
                  QStringLiteral(" where 1=1")};
    auto param = [&q](const QString& Name, const QVariant& Value) { q.Params.append({Name, Value}); };
    // A chosen id wins and the typed text is then ignored. Text alone is searched both in the name
    // stored with the document and in the name from our orgs table.
    if (F.SupplierID != 0) {
        s << QStringLiteral("and ii.id_orgs = :id_orgs");
        param(QStringLiteral("id_orgs"), F.SupplierID);
    } else if (!F.SupplierText.isEmpty()) {
        // The parameter occurs twice in the SQL but is appended once, so binding has to go by
        // name, not by position.
        s << QStringLiteral("and (ii.name_org containing :name_org or orgs.name containing :name_org)");
        param(QStringLiteral("name_org"), F.SupplierText);
    }
    if (F.ConsigneeID != 0) {
        s << QStringLiteral("and ii.id_consignee = :id_consignee");
        param(QStringLiteral("id_consignee"), F.ConsigneeID);
    } else if (!F.ConsigneeText.isEmpty()) {
        s << QStringLiteral("and (ii.name_consignee containing :name_org2 or cons.name containing :name_org2)");
        param(QStringLiteral("name_org2"), F.ConsigneeText);
    }
    // The choices run opposite to nullChoice: here 1 means filled and 2 means empty, so that
    // helper cannot be used.
    if (F.HasStorage == 1)
        s << QStringLiteral("and ii.id_consignee is not null");
    else if (F.HasStorage == 2)
        s << QStringLiteral("and ii.id_consignee is null");
    // An invalid date means no bound on that side. Both bounds are inclusive, and setting either
    // one also drops documents whose date_doc is Null.
    if (F.MinDate.isValid()) {
        s << QStringLiteral("and date_doc>=:min_date");
        param(QStringLiteral("min_date"), F.MinDate);
    }
    if (F.MaxDate.isValid()) {
        s << QStringLiteral("and date_doc<=:max_date");
        param(QStringLiteral("max_date"), F.MaxDate);
    }
    nullChoice(s, F.InfoPreq, QStringLiteral("info_preq"));
    // Acceptance is judged by whether an in_invoices row points to the document, not by a date
    // column, so choice 1 keeps documents without such a row and 2 those with one.
    if (F.CreateInvoiceDT == 1)
        s << QStringLiteral("and not exists(select first 1 id from in_invoices where id_import_invoices = ii.id)");
    else if (F.CreateInvoiceDT == 2)
        s << QStringLiteral("and exists(select first 1 id from in_invoices where id_import_invoices = ii.id)");
    nullChoice(s, F.Answer, QStringLiteral("answer_dt"));
    nullChoice(s, F.EdoStatusFilled, QStringLiteral("edo_status"));
    nullChoice(s, F.EdoID, QStringLiteral("edo_id"));
    if (F.NotShowDeleted)
        s << QStringLiteral("and Date_deleted is null");
    if (F.NotShowRejectedOrg)
        s << QStringLiteral("and Date_Rejected_Org is null");
    // A Null count is taken as no duplicates; comparing with 0 alone would hide those rows.
    if (F.NotShowDuplicates)
        s << QStringLiteral("and (duplicates_cnt is null or duplicates_cnt=0)");
    if (!F.NumberDoc.isEmpty()) {
        s << QStringLiteral("and number_doc containing :number_doc");
        param(QStringLiteral("number_doc"), F.NumberDoc);
    }
    if (!F.EdoStatus.isEmpty()) {
        s << QStringLiteral("and upper(edo_status) like :edo_status");
        // Both sides are upper-cased, so case does not matter: "ok" is bound as "%OK%" and finds
        // the text anywhere in the status.
        param(QStringLiteral("edo_status"), u'%' + F.EdoStatus.toUpper() + u'%');
    }
    static const char* orders[] = {"order by ii.id", "order by ii.id desc", "order by ii.date_doc, ii.id",
                                   "order by ii.date_doc desc, ii.id desc"};
    // The range check guards the array index: an Order of 7 or -1 falls back to 1, highest id
    // first. The date orders add the id to keep documents of one day in a stable sequence.
    s << QString::fromLatin1(orders[F.Order >= 0 && F.Order < 4 ? F.Order : 1]);
    q.SQL = s.join(u'\n');
    return q;
}

QString AnswerTypeText(const QVariant& AnswerType)
{
    // Null and 0 both give an empty text, while an unknown code such as 5 gives "?" so that it
    // stays visible in the list.
    if (!AnswerType.isValid() || AnswerType.isNull())
        return QString();
    switch (AnswerType.toInt()) {
    case 0: return QString();
    case 1: return QStringLiteral("Подтверждено");
    case 2: return QStringLiteral("Отвергнуто");
    case 3: return QStringLiteral("Расхождения");
    default: return QStringLiteral("?");
    }
}

void CalcAnswerTexts(TDataSet* DS)
{
    // FindField returns null for an absent column, so a dataset lacking either column of a pair is
    // skipped. The value goes into the current row; no Edit or Post is done here.
    auto set = [DS](const char* Text, const char* Type) {
        TField* t = DS->FindField(QLatin1String(Text));
        TField* v = DS->FindField(QLatin1String(Type));
        if (t && v)
            t->SetValue(AnswerTypeText(v->Value()));
    };
    set("ANSWER_TYPE_TXT", "ANSWER_TYPE");
    set("EGAIS_ANSWER_TICKET1_TXT", "EGAIS_ANSWER_TICKET1_TYPE");
    set("EGAIS_ANSWER_TICKET2_TXT", "EGAIS_ANSWER_TICKET2_TYPE");
}

// Works in two passes: the first writes all marks to the database and notes the new state of each
// document, the second repeats them in the loaded rows once the commit has succeeded. If an update
// throws, the second pass is never reached and the rows keep their old marks.
QStringList ToggleDeleted(TDM& dm, TDataSet* DS, const QList<qint64>& IDs)
{
    QStringList notices;
    const bool one = IDs.size() == 1;
    // Taken once, so every document of the batch gets the same moment, in the database and on
    // screen alike.
    const QDateTime now = QDateTime::currentDateTime();
    // Every document's mark in one transaction, then the rows shown.
    QList<QPair<qint64, bool>> marks;   // id, marked deleted now
    {
        TFbTransaction tr(dm.FibDB());
        tr.setParams(true, false, false);
        TFbTransactionScope scope(tr);
        for (qint64 id : IDs) {
            // An id that is not among the loaded rows is passed over: it gets no update, no mark
            // and no notice.
            if (!DS->Locate(QStringLiteral("ID"), id))
                continue;
            // The direction comes from the loaded row, which stays unchanged during this pass. An
            // id listed twice therefore gets the same mark twice instead of being switched back.
            const bool deleted = !DS->FieldByName(QStringLiteral("DATE_DELETED"))->IsNull();
            if (deleted)
                dm.ExecSQL(QStringLiteral("update import_invoices set date_deleted = null where id = :id"), {id}, &tr);
            else
                dm.ExecSQL(QStringLiteral("update import_invoices set date_deleted = :dt where id = :id"), {now, id}, &tr);
            marks.append({id, !deleted});
        }
        scope.commit();
    }
    for (const auto& [id, marked] : std::as_const(marks)) {
        if (!DS->Locate(QStringLiteral("ID"), id))
            continue;
        TField* deleted = DS->FieldByName(QStringLiteral("DATE_DELETED"));
        DS->Edit();
        if (marked)
            deleted->SetAsDateTime(now);
        else
            deleted->Clear();
        DS->Post();
        // The wording follows the number of ids passed in, not the number found: with three ids,
        // each notice uses the plural even if one document was located.
        if (marked)
            notices << (one ? QStringLiteral("Документ помечен как удаленный") : QStringLiteral("Документы помечены как удаленные"));
        else
            notices << QStringLiteral("Снята пометка на удаление с документ") + (one ? QStringLiteral("а") : QStringLiteral("ов"));
    }
    return notices;
}

// Checks its arguments before touching anything, then runs checkRow on the current row or over a
// walk of the dataset.
int CheckStorages(TDM& dm, TDataSet* DS, int Mode, const std::function<bool(qint64)>& IsSelected, IProgress* Progress)
{
    if (Mode < 1 || Mode > 3)
        throw Exception(QStringLiteral("Неверно указан вариант: ") + QString::number(Mode));
    if (!DS->Active())
        throw Exception(QStringLiteral("Список документов не открыт"));
    if (DS->IsEmpty())
        throw Exception(QStringLiteral("Список документов пуст"));
    // The id is remembered because the walk moves the cursor; it is located again after both
    // success and failure.
    const qint64 current = rowID(DS);
    int found = 0;
    auto checkRow = [&] {
        // A value here means an invoice already exists for the document, so its storage is left
        // alone and the row is not counted.
        if (!DS->FieldByName(QStringLiteral("CREATE_INVOICE_DT_CALC"))->IsNull())
            return;
        const qint64 supplier = DS->FieldByName(QStringLiteral("ID_ORGS"))->AsLargeInt();
        qint64 org = dm.Orgs().GetIDInternalFromExternalORGCode(
            supplier, DS->FieldByName(QStringLiteral("ID_CONSIGNEE_EXTERN"))->AsString(), QString());
        // The name is tried only when the consignee's external code gave 0; both look-ups are made
        // within the same supplier's codes.
        if (org == 0)
            org = dm.Orgs().GetIDInternalFromExternalORGCode(
                supplier, DS->FieldByName(QStringLiteral("NAME_CONSIGNEE"))->AsString(), QString());
        if (org == 0)
            return;
        // Counted before the comparison, so the result includes rows that were already right: of
        // five rows with three storages found and one differing, 3 is returned and one row is
        // written.
        ++found;
        if (org == DS->FieldByName(QStringLiteral("ID_CONSIGNEE"))->AsLargeInt())
            return;
        const qint64 id = rowID(DS);
        // The database goes first, so a failed update leaves the loaded row as it was.
        dm.ExecSQL(QStringLiteral("update import_invoices set id_consignee = :id_consignee where id = :id"), {org, id});
        DS->Edit();
        DS->FieldByName(QStringLiteral("ID_CONSIGNEE"))->SetValue(org);
        // This column was filled by the query's join and does not follow ID_CONSIGNEE by itself,
        // so the name is fetched again.
        DS->FieldByName(QStringLiteral("NAME_CONSIGNEE_INTERNAL"))
            ->SetValue(dm.QueryValue(QStringLiteral("select name from orgs where id=:id"), {org}));
        DS->Post();
    };
    if (Mode == 1) {
        checkRow();
        return found;
    }
    if (Progress)
        Progress->setMax(DS->RecordCount());
    int n = 0;
    try {
        for (DS->First(); !DS->Eof(); DS->Next()) {
            if (Progress)
                Progress->setPosition(++n);
            // Skipped rows still advance the progress, since its maximum is the count of all rows.
            // An empty IsSelected selects nothing.
            if (Mode == 2 && !(IsSelected && IsSelected(rowID(DS))))
                continue;
            checkRow();
        }
    } catch (...) {
        DS->Locate(QStringLiteral("ID"), current);
        throw;
    }
    DS->Locate(QStringLiteral("ID"), current);
    return found;
}

} // namespace ImportRegister
