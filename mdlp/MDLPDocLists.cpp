// MDLP's lists of incoming and outgoing documents and the documents of one SGTIN, laid out in a
// client dataset for a window or a script; the sender and receiver named by our organisations.
#include "mdlp/MDLPUtilsRegistry_p.h"
#include "mdlp/MDLPUtilsUnit.h"
#include "mdlp/MDLPUtilsUnit_p.h"

#include "core/SysUtils.h"
#include "core/kmStringUtilsLists.h"
#include "core/kmStringUtilsWeb.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbDataSet.h"
#include "gui/kmWaitUnit1.h"
#include "mdlp/MDLPJsonWriter.h"
#include "platform/dataset/ClientDataSet.h"
#include "services/CodeNameTable.h"

#include <QHash>
#include <QJsonArray>

namespace TMDLPUtils {

using namespace Internal;

namespace {

// The order of rows is part of the interface: callers pass DocStatus as a 1-based row number, so 7
// filters by FAILED. Moving or inserting a row changes the meaning of numbers already in use.
const TCodeName DocStatuses[] = {
    {u"UPLOADING_DOCUMENT", u"Загрузка документа"},
    {u"IN_BULK", u"Документ включен в пачку"},
    {u"PROCESSING_DOCUMENT", u"Первичная обработка"},
    {u"CORE_PROCESSING_DOCUMENT", u"Обработка документа системой"},
    {u"CORE_PROCESSED_DOCUMENT", u"Подготовка ответа"},
    {u"PROCESSED_DOCUMENT", u"Документ обработан, ответ подготовлен"},
    {u"FAILED", u"Ошибка обработки"},
    {u"FAILED_RESULT_READY", u"Ошибка обработки, ответ подготовлен"},
};

// Serves both ways: ProcessingDocStatus picks a code by row for the filter, and the code in an
// answer picks the text for the row.
const TCodeName ProcessingResults[] = {
    {u"PROCESSING", u"В процессе обработки"}, {u"ACCEPTED", u"Обработан"}, {u"PARTIAL", u"Обработан частично"},
    {u"REJECTED", u"Отклонен"},               {u"TECH_ERROR", u"Техническая ошибка"},
};

// DocType of the income list is a row here and not the code itself: 1 means 601, and 20 means 627,
// because the codes jump after 619.
const TCodeName IncomeTypes[] = {
    {u"601", u"Уведомление об отгрузке"},
    {u"602", u"Уведомление о приёмке"},
    {u"603", u"Уведомление о передаче собственнику"},
    {u"604", u"Уведомление о приёмке собственником"},
    {u"605", u"Уведомление об отзыве товара"},
    {u"606", u"Уведомление от отказе от приемки товара"},
    {u"607", u"Уведомление о подтверджении"},
    {u"608", u"Уведомление о розничной продаже ЛП"},
    {u"609", u"Уведомление о смене собственника ЛП"},
    {u"610", u"Уведомление о возврате приостановленных лекарственных препаратов"},
    {u"611", u"Уведомление о приёмке ЛП на склад от незарегистрированного участника"},
    {u"612", u"Уведомление о передаче новому владельцу"},
    {u"613", u"Уведомление об отгрузке ЛП в РФ"},
    {u"614", u"Уведомление о ввозе ЛП в РФ"},
    {u"615", u"Уведомление об отгрузке ЛП в РФ из ЕАЭС"},
    {u"616", u"Уведомление о ввозе ЛП в РФ из ЕАЭС"},
    {u"617", u"Уведомление об ошибках при приёмке"},
    {u"618", u"Уведомление собственника об отгрузке ЛП для выпуска готовой продукции"},
    {u"619", u"Уведомление Получателя об отгрузке лекарственных препаратов со склада отправителя в рамках агентского "
             u"договора"},
    {u"627", u"Уведомление о приемке (уведомительный режим)"},
    {u"628", u"Уведомление о приемке (уведомительный режим - импорт)"},
    {u"629", u"Уведомление о перемещении между адресами"},
};

// Types without a text of their own show their code.
const TCodeName OutcomeTypes[] = {
    {u"210", {}},   {u"2101", {}},  {u"2102", {}},  {u"2103", {}},  {u"212", {}},   {u"21201", {}}, {u"213", {}},
    {u"21301", {}}, {u"21302", {}}, {u"250", {}},
    {u"251", u"Отзыв части товара Отправителем"},
    {u"252", u"Отказ от приемки части товара Покупателем"},
    {u"253", {}},   {u"311", {}},   {u"312", {}},   {u"313", {}},   {u"314", {}},   {u"321", {}},   {u"331", {}},
    {u"332", {}},   {u"333", {}},   {u"334", {}},   {u"335", {}},   {u"33510", {}}, {u"33531", {}}, {u"33540", {}},
    {u"33593", {}}, {u"33594", {}}, {u"341", {}},   {u"342", {}},   {u"351", {}},   {u"360", {}},   {u"361", {}},
    {u"362", {}},   {u"363", {}},   {u"381", {}},   {u"382", {}},
    {u"391", u"Повторный ввод в оборот"},
    {u"410", {}},   {u"411", {}},   {u"413", {}},
    {u"415", u"Отгрузка ЛП со склада"},
    {u"416", u"Приемка ЛП на склад"},
    {u"417", u"Возврат приостановленных лекарственных препаратов"},
    {u"431", u"Перемещение"},
    {u"441", u"Отгрузка ЛП на незарегистрированное место деятельности"},
    {u"442", u"Приемка на склад ЛП, ранее отгруженных на незарегистрированное место деятельности"},
    {u"461", {}},   {u"470", {}},   {u"471", {}},   {u"472", {}},
    {u"511", u"Розничная продажа"},
    {u"521", {}},
    {u"531", u"Выдача для оказания мед.помощи"},
    {u"541", u"Передача на уничтожение"},
    {u"542", {}},   {u"551", {}},
    {u"552", u"Вывод из оборота"},
    {u"701", u"Подтверждение отгрузки/приемки"},
    {u"702", u"Уведомление о приемке"},
    {u"811", {}},   {u"911", {}},
    {u"912", u"Расформирование групповой упаковки"},
    {u"913", {}},   {u"914", {}},   {u"915", {}},   {u"10300", {}}, {u"10311", {}}, {u"10319", {}},
    {u"10511", u"Розничная продажа с использованием ККТ"},
    {u"10521", {}}, {u"10522", {}},
    {u"10531", u"Выдача для оказания мед.помощи (регистратор выбытия)"},
    {u"10552", {}}, {u"20521", {}},
};
// Callers number the types by row, so a row added or lost by accident would shift the ones after
// it. The check catches a changed count, but not two rows swapped.
static_assert(std::size(IncomeTypes) == 22 && std::size(OutcomeTypes) == 75);

// Unlike the code tables, this one is indexed from 0 by the value in the answer.
const QStringView UploadTypes[] = {u"УСО", u"Личный кабинет", u"API", u"ОФД", u"СКЗКМ/ИС МП"};

// The code of row Row (1-based) of the table; empty for any other value.
QString codeOfRow(TCodeNameTable Table, int Row)
{
    // 0, the default of TListQuery's numbers, gives an empty string, and getDocList then leaves
    // that filter out.
    return Row >= 1 && Row <= int(Table.size()) ? Table[Row - 1].CODE.toString() : QString();
}

// The text of Code in the table, else the code itself.
QString textOfCode(TCodeNameTable Table, const QString& Code)
{
    // A row with an empty name counts as found but still shows its code: 210 stays "210", while
    // 251 gets its text.
    for (const TCodeName& c : Table)
        if (c.CODE == Code)
            return c.NAME.isEmpty() ? Code : c.NAME.toString();
    return Code;
}

QString uploadTypeText(const QString& Value)
{
    // Text that is no number becomes -1 and is returned as it came, like a number outside the
    // table. "2" gives "2 - API", "7" stays "7".
    const int n = StrToIntDef(Value.trimmed(), -1);
    if (n < 0 || n >= int(std::size(UploadTypes)))
        return Value;
    return QString::number(n) + QStringLiteral(" - ") + UploadTypes[n].toString();
}

// The organisation (ID and NAME of the first row) under an MDLP storage id or system id; the two
// statements are prepared once and every id asked once per call.
class TOrgLookup
{
public:
    struct TOrg
    {
        QVariant ID, NAME;
        // Goes by the ID alone. A default TOrg, returned for an empty or unknown id, is not found.
        bool Found() const { return !ID.isNull() && ID.isValid(); }
    };

    // Both statements are made up front and then reused by find with a new parameter for each id.
    // The unique_ptr members free them with the lookup.
    TOrgLookup()
        : m_byStorage(MDLPDM().CreateDataSet(
              QStringLiteral("select * from orgs where mdlp_storage_id = :mdlp_storage_id"), nullptr)),
          m_bySys(MDLPDM().CreateDataSet(QStringLiteral("select * from orgs where mdlp_sys_id = :mdlp_sys_id"), nullptr))
    {
    }

    TOrg ByStorage(const QString& Id) { return find(*m_byStorage, QStringLiteral("mdlp_storage_id"), m_storage, Id); }
    TOrg BySys(const QString& Id) { return find(*m_bySys, QStringLiteral("mdlp_sys_id"), m_sys, Id); }

private:
    // Looks in Cache first and runs the statement only for a new id. Param must be the parameter
    // name in D's statement, and D must be a TFbDataSet, because the value is set through its
    // Query().
    TOrg find(TDataSet& D, const QString& Param, QHash<QString, TOrg>& Cache, const QString& Id)
    {
        // An empty id is no organisation and costs no query.
        if (Id.isEmpty())
            return {};
        if (auto it = Cache.constFind(Id); it != Cache.constEnd())
            return *it;
        // Closed before the parameter changes, so that Open() runs the statement again with the
        // new id.
        D.Close();
        qobject_cast<TFbDataSet*>(&D)->Query()->setParam(Param, Id);
        D.Open();
        TOrg org;
        if (!D.Eof())
            org = {D.FieldByName(QStringLiteral("ID"))->Value(), D.FieldByName(QStringLiteral("NAME"))->Value()};
        D.Close();
        // Misses are kept too: a sender unknown to orgs that stands in a thousand rows is asked
        // for once.
        Cache.insert(Id, org);
        return org;
    }

    std::unique_ptr<TDataSet> m_byStorage, m_bySys;
    // Two caches, because one id may be looked up under both columns. With a shared one, a miss in
    // ByStorage would be taken for the answer of BySys, and the fallback in addRow would never
    // find anything.
    QHash<QString, TOrg> m_storage, m_sys;
};

// SGTIN follows the Outcome branch in defineResult and addRow; its layout has one field more.
enum class TListKind { Income, Outcome, SGTIN };

// Defines the fields for the kind of list and makes the rows sort by date, newest first. addRow
// sets fields by name, so a name changed here has to change there as well.
void defineResult(TClientDataSet& D, TListKind Kind)
{
    if (Kind == TListKind::Income) {
        DefineDataSet(D, {{"request_id", ftString, 50},
                          {"document_id", ftString, 50},
                          {"date", ftString, 50},
                          {"processed_date", ftString, 50},
                          {"sender", ftString, 50},
                          {"sender_sys_id", ftString, 50},
                          {"receiver", ftString, 50},
                          {"receiver_sys_id", ftString, 50},
                          {"doc_type", ftString, 10},
                          {"doc_type_text", ftString, 200},
                          {"doc_status", ftString, 200},
                          {"file_uploadtype", ftString, 100},
                          {"version", ftString, 10},
                          {"sender_ID_ORGS", ftInteger, 0},
                          {"sender_NAME_ORGS", ftString, 300},
                          {"sender_ID_STORAGE_ORGS", ftInteger, 0},
                          {"receiver_ID_STORAGE_ORGS", ftInteger, 0},
                          {"receiver_ID_ORGS", ftInteger, 0},
                          {"receiver_NAME_ORGS", ftString, 300}});
    } else {
        // The insertion below counts on this order: sys_id has index 5, so position 6 is right
        // after it and before receiver. A field added ahead of sys_id has to move that number.
        std::vector<TFieldSpec> fields{{"request_id", ftString, 50},        {"document_id", ftString, 50},
                                       {"date", ftString, 50},              {"processed_date", ftString, 50},
                                       {"sender", ftString, 50},            {"sys_id", ftString, 50},
                                       {"receiver", ftString, 50},          {"receiver_sys_id", ftString, 50},
                                       {"doc_type", ftString, 10},          {"doc_type_text", ftString, 200},
                                       {"doc_status", ftString, 200},       {"processing_doc_status", ftString, 50},
                                       {"processing_doc_status_text", ftString, 50},
                                       {"file_uploadtype", ftString, 100},  {"version", ftString, 10},
                                       {"sender_ID_ORGS", ftInteger, 0},    {"sender_NAME_ORGS", ftString, 300},
                                       {"receiver_ID_ORGS", ftInteger, 0},  {"receiver_NAME_ORGS", ftString, 300},
                                       {"device_id", ftString, 50},         {"skzkm_origin_msg_id", ftString, 50}};
        // The SGTIN list has the (always empty) sender's system id after sys_id.
        if (Kind == TListKind::SGTIN)
            fields.insert(fields.begin() + 6, {"sender_sys_id", ftString, 50});
        DefineDataSet(D, fields);
    }
    // A dataset filled before keeps its index definitions.
    if (D.GetIndexNames().contains(QStringLiteral("DT_DESC"))) {
        // The index may be the active one, so it is switched off before it is deleted.
        D.SetIndexName({});
        D.DeleteIndex(QStringLiteral("DT_DESC"));
    }
    // date is a string field, so this orders text. It means newest first as long as the dates are
    // written with the year first.
    D.AddIndex(QStringLiteral("DT_DESC"), QStringLiteral("date"), ixDescending);
    D.SetIndexName(QStringLiteral("DT_DESC"));
}

// One entry of a list answer appended as a row.
void addRow(TClientDataSet& D, TListKind Kind, const QJsonObject& E, TOrgLookup& Orgs)
{
    auto member = [&E](const char* Name) { return JsonText(E.value(QLatin1String(Name))); };
    // Passes over null and invalid values, so an organisation that was not found leaves its ID and
    // NAME fields unset.
    auto set = [&D](const char* Name, const QVariant& Value) {
        if (!Value.isNull() && Value.isValid())
            D.FieldByName(QLatin1String(Name))->SetValue(Value);
    };
    auto setOrg = [&set](const char* IdField, const char* NameField, const TOrgLookup::TOrg& Org) {
        set(IdField, Org.ID);
        set(NameField, Org.NAME);
    };
    FillRow(D, [&] {
        // These members have the same name in the answer and in the dataset, for all kinds of
        // list.
        for (const char* name : {"request_id", "document_id", "date", "processed_date", "sender", "receiver", "doc_type",
                                 "version"})
            set(name, member(name));
        const QString docType = member("doc_type");
        const QString sender = member("sender");
        const QString receiver = member("receiver");
        set("doc_status", textOfCode(DocStatuses, member("doc_status")));
        set("file_uploadtype", uploadTypeText(member("file_uploadtype")));
        // sys_id changes sides between the lists: in an incoming document it belongs to the
        // receiver and lands in receiver_sys_id, while in the other lists it is used for the
        // sender.
        if (Kind == TListKind::Income) {
            set("sender_sys_id", member("sender_sys_id"));
            set("receiver_sys_id", member("sys_id"));
            set("doc_type_text", textOfCode(IncomeTypes, docType));
            // A filled sender is looked up as a storage id only. The system id is used when sender
            // is empty, not when the storage is unknown; the receiver goes by the same rule.
            setOrg("sender_ID_ORGS", "sender_NAME_ORGS",
                   sender.isEmpty() ? Orgs.BySys(member("sender_sys_id")) : Orgs.ByStorage(sender));
            setOrg("receiver_ID_ORGS", "receiver_NAME_ORGS",
                   receiver.isEmpty() ? Orgs.BySys(member("sys_id")) : Orgs.ByStorage(receiver));
        } else {
            set("sys_id", member("sys_id"));
            set("doc_type_text", textOfCode(OutcomeTypes, docType));
            // Kept both as the code and as its text, so that a caller can test the code without
            // depending on the wording.
            const QString processing = member("processing_document_status");
            set("processing_doc_status", processing);
            set("processing_doc_status_text", textOfCode(ProcessingResults, processing));
            set("device_id", member("device_id"));
            set("skzkm_origin_msg_id", member("skzkm_origin_msg_id"));
            // Here a filled sender may be either kind of id: it is tried as a storage id first and
            // then, if no organisation has it, as a system id. Only an empty sender falls back to
            // sys_id.
            TOrgLookup::TOrg from;
            if (sender.isEmpty())
                from = Orgs.BySys(member("sys_id"));
            else if (from = Orgs.ByStorage(sender); !from.Found())
                from = Orgs.BySys(sender);
            setOrg("sender_ID_ORGS", "sender_NAME_ORGS", from);
            // Tried the same two ways. An empty receiver is not found by either and leaves the
            // fields unset.
            TOrgLookup::TOrg to = Orgs.ByStorage(receiver);
            if (!to.Found())
                to = Orgs.BySys(receiver);
            setOrg("receiver_ID_ORGS", "receiver_NAME_ORGS", to);
        }
        // Posted inside the callback, once all the fields are set.
        D.Post();
    });
}

// The entries of a list answer after its checks; Total takes "total".
QJsonArray listEntries(const QString& Answer, const QString& ArrayName, int& Total)
{
    // Goes from the outside in: the answer is an object, it has "total", it has the array, and the
    // array is an array. Each failure raises with the whole answer in the message, so the server's
    // own error text is not lost.
    const QString head = QStringLiteral("Неожиданный ответ сервера МДЛП при запросе документов");
    QJsonObject o;
    if (!ParseObject(Answer, o))
        throw Exception(head + QStringLiteral(":\r\n") + Answer);
    if (!o.contains(QStringLiteral("total")))
        throw Exception(head + QStringLiteral(" (JSONPair): \r\n") + Answer);
    // A total that is no number becomes 0, which makes getDocList stop after the page it has just
    // read.
    Total = StrToIntDef(JsonText(o.value(QStringLiteral("total"))).trimmed(), 0);
    if (!o.contains(ArrayName))
        throw Exception(head + QStringLiteral(" (не найден \"entries\"):\r\n") + Answer);
    if (!o.value(ArrayName).isArray())
        throw Exception(head + QStringLiteral(" (\"entries\" не является массивом):\r\n") + Answer);
    return o.value(ArrayName).toArray();
}

// Appends a row for every entry; an entry that is no object fails, the rows before it stay.
void addRows(TClientDataSet& D, TListKind Kind, const QJsonArray& Entries, const QString& Answer, TOrgLookup& Orgs)
{
    // The index in the message counts from 0. The answer is appended after arg(), so a "%1" inside
    // it is not replaced.
    for (qsizetype i = 0; i < Entries.size(); ++i) {
        if (!Entries.at(i).isObject())
            throw Exception(QStringLiteral("Неожиданный тип элемента %1 в массиве \"entries\": \r\n").arg(i) + Answer);
        addRow(D, Kind, Entries.at(i).toObject(), Orgs);
    }
}

// The ids of DocIDList without quotes or braces around them, empty ones dropped.
QStringList docIds(const QString& DocIDList)
{
    QStringList ids = StringToArray(DocIDList, QStringLiteral(",; \r\n"), true);
    // Runs from the end, so that removeAt does not shift the ids still to be looked at.
    for (qsizetype i = ids.size() - 1; i >= 0; --i) {
        QString& id = ids[i];
        // Strips at most one mark from each side: {abc} becomes abc, but "{abc}" in quotes keeps
        // its braces. A lone quote becomes empty here and is dropped below.
        if (id.startsWith(u'"') || id.startsWith(u'{') || id.startsWith(u'\''))
            id = id.mid(1).trimmed();
        if (id.endsWith(u'"') || id.endsWith(u'}') || id.endsWith(u'\''))
            id = id.chopped(1).trimmed();
        if (id.isEmpty())
            ids.removeAt(i);
    }
    return ids;
}

// In this format nn stands for the minutes, as mm is the month: five past nine on 1 March 2026 is
// "2026-03-01 09:05:00".
QString listDate(const QDateTime& D) { return FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), D); }

// The result's controls off while a list is read.
class TListScope
{
public:
    // A null dataset raises before anything is switched off. The destructor does not run for an
    // object whose constructor threw, so it can use m_d without a check.
    explicit TListScope(TClientDataSet* D) : m_d(D)
    {
        if (!D)
            throw Exception(QStringLiteral("Не указан набор данных для результата"));
        D->DisableControls();
    }
    // Runs on exceptions too, so a failed read does not leave the grids bound to the dataset
    // frozen.
    ~TListScope() { m_d->EnableControls(); }
    TListScope(const TListScope&) = delete;
    TListScope& operator=(const TListScope&) = delete;

private:
    TClientDataSet* m_d;
};

// The callers fill this by position, so the order of members matters. The four numbers at the end
// share a type, and the compiler would accept them swapped.
struct TListQuery
{
    TListKind Kind;
    QString DocIDList, SenderID, ReceiverID;
    QDateTime MinDate, MaxDate;
    int DocStatus = 0, DocType = 0, DocCount = 0, ProcessingDocStatus = 0;
};

// Reads the list in groups of up to 20 ids and, within a group, in pages of up to 100 documents.
// The filter is built once per group; between its pages only start_from and count change. Rows are
// posted as they arrive, so a read that fails later leaves those before it in ResultCDS.
void getDocList(qint64 ID_ORG, const TListQuery& Q, TClientDataSet* ResultCDS, int& CNT, int& CNTTotal, TMyWait* WF)
{
    const bool income = Q.Kind == TListKind::Income;
    // Set before the scope can raise, so a caller never sees old counts.
    CNT = CNTTotal = 0;
    const TListScope scope(ResultCDS);
    defineResult(*ResultCDS, Q.Kind);
    TOrgLookup orgs;
    const QStringList ids = docIds(Q.DocIDList);
    // Zero or a negative DocCount means no limit.
    const int limit = Q.DocCount > 0 ? Q.DocCount : 0;
    // The test for first == 0 lets the loop run once without ids, for a list chosen by the other
    // filters alone. With 45 ids the groups start at 0, 20 and 40.
    for (qsizetype first = 0; first == 0 || first < ids.size(); first += 20) {
        // CNT is also the offset sent as start_from, so it has to start again from 0 with each new
        // filter.
        CNT = CNTTotal = 0;
        TMDLPJsonWriter filter;
        if (!ids.isEmpty())
            filter.AddStrings(QStringLiteral("document_ids"), ids.mid(first, 20));
        if (Q.MinDate.isValid())
            filter.Add(QStringLiteral("start_date"), listDate(Q.MinDate));
        // A day is added so that a last date given without a time takes in that whole day: 1 March
        // 00:00 is sent as 2 March 00:00:00.
        if (Q.MaxDate.isValid())
            filter.Add(QStringLiteral("end_date"), listDate(Q.MaxDate.addSecs(24 * 3600)));
        if (!Q.SenderID.trimmed().isEmpty())
            filter.Add(QStringLiteral("sender_id"), Q.SenderID.trimmed());
        if (!Q.ReceiverID.trimmed().isEmpty())
            filter.Add(QStringLiteral("receiver_id"), Q.ReceiverID.trimmed());
        if (const QString s = codeOfRow(DocStatuses, Q.DocStatus); !s.isEmpty())
            filter.Add(QStringLiteral("doc_status"), s);
        // Sent for outgoing documents only; with incoming ones a value in Q is ignored.
        if (const QString s = codeOfRow(ProcessingResults, Q.ProcessingDocStatus); !income && !s.isEmpty())
            filter.Add(QStringLiteral("processing_document_status"), s);
        // The same DocType number means different codes in the two tables: row 1 is 601 for
        // incoming documents and 210 for outgoing ones.
        if (const QString s = income ? codeOfRow(IncomeTypes, Q.DocType) : codeOfRow(OutcomeTypes, Q.DocType);
            !s.isEmpty())
            filter.Add(QStringLiteral("doc_type"), s);
        while (true) {
            // The last page asks only for what the limit still allows: with a limit of 150 the
            // pages are 100 and 50. The loop ends before limit - CNT can reach 0.
            const int count = limit ? qMin(100, limit - CNT) : 100;
            // The filter is finished JSON already, so it goes in through AddRaw and not as a
            // string value.
            const QString body = TMDLPJsonWriter()
                                     .AddRaw(QStringLiteral("filter"), filter.Text())
                                     .Add(QStringLiteral("start_from"), CNT)
                                     .Add(QStringLiteral("count"), count)
                                     .Text();
            const QString answer = QueryData(
                ID_ORG, QStringLiteral("POST"), income ? QStringLiteral("documents/income") : QStringLiteral("documents/outcome"),
                body, {}, income ? QStringLiteral("INCOMEDOCS") : QStringLiteral("OUTCOMEDOCS"), WF, 0, false, false);
            // The total is taken anew from every page, so the test at the end of the loop goes by
            // the latest one.
            const QJsonArray entries = listEntries(answer, QStringLiteral("documents"), CNTTotal);
            addRows(*ResultCDS, Q.Kind, entries, answer, orgs);
            CNT += int(entries.size());
            // WF may be null. A stop is looked at only after the rows of the page are in, so they
            // stay in the dataset.
            if (WF) {
                if (income)
                    WF->CheckStopAbort();
                WF->SetAdvancedText(QStringLiteral("Прочитано: ") + QString::number(CNT));
                if (!income)
                    WF->CheckStopAbort();
            }
            // A page shorter than asked for is the last one. The second test saves a request when
            // the total is an exact multiple: for 200 documents it stops after two full pages
            // instead of fetching an empty third. It also ends the loop at the limit, or at the
            // total if that is smaller.
            if (entries.size() < count || CNT >= (limit ? qMin(limit, CNTTotal) : CNTTotal))
                break;
        }
    }
}

} // namespace

// DocStatus and DocType are 1-based rows of the tables above, not codes. A zero, an empty string
// or an invalid date leaves that condition out. ResultCDS must not be null; its fields and index
// are defined anew.
void GetIncomeDocList(qint64 ID_ORG, const QString& DocIDList, const QDateTime& MinDate, const QDateTime& MaxDate,
                      const QString& SenderID, const QString& ReceiverID, int DocStatus, int DocType, int DocCount,
                      TClientDataSet* ResultCDS, int& CNT, int& CNTTotal, TMyWait* WF)
{
    // The last 0 is ProcessingDocStatus, which this list does not filter by.
    getDocList(ID_ORG, {TListKind::Income, DocIDList, SenderID, ReceiverID, MinDate, MaxDate, DocStatus, DocType, DocCount, 0},
               ResultCDS, CNT, CNTTotal, WF);
}

void GetOutcomeDocList(qint64 ID_ORG, const QString& DocIDList, const QDateTime& MinDate, const QDateTime& MaxDate,
                       const QString& SenderID, const QString& ReceiverID, int DocStatus, int DocType, int DocCount,
                       int ProcessingDocStatus, TClientDataSet* ResultCDS, int& CNT, int& CNTTotal, TMyWait* WF)
{
    // Values go in the order of TListQuery's members, which differs from the order of the
    // parameters: the dates come after the sender and receiver.
    getDocList(ID_ORG,
               {TListKind::Outcome, DocIDList, SenderID, ReceiverID, MinDate, MaxDate, DocStatus, DocType, DocCount,
                ProcessingDocStatus},
               ResultCDS, CNT, CNTTotal, WF);
}

// Appends the documents of one SGTIN, and with AddArchive those of the archive after them. Each
// source is read with a single request and no paging. Nothing removes repeats, so a document given
// by both sources would have two rows.
void GetDocListForSGTIN(qint64 ID_ORG, const QString& SGTIN, bool AddArchive, TClientDataSet* ResultCDS, int& CNT,
                        int& CNTTotal, TMyWait* WF)
{
    CNT = CNTTotal = 0;
    const TListScope scope(ResultCDS);
    defineResult(*ResultCDS, TListKind::SGTIN);
    TOrgLookup orgs;
    // The paths end at "sgtin=", so the value has to be appended directly after them.
    QStringList paths{QStringLiteral("reestr/sgtin/documents?sgtin=")};
    if (AddArchive)
        paths << QStringLiteral("reestr/sgtin/archive/documents?sgtin=");
    for (const QString& path : paths) {
        // The SGTIN goes through URLString because a raw & in it would cut the query short.
        const QString answer = QueryData(ID_ORG, QStringLiteral("GET"), path + URLString(SGTIN), {}, {},
                                         QStringLiteral("SGTINDOCS"), WF, 0, false, false);
        // The array is called "entries" here, while the income and outcome lists call it
        // "documents".
        const QJsonArray entries = listEntries(answer, QStringLiteral("entries"), CNTTotal);
        addRows(*ResultCDS, TListKind::SGTIN, entries, answer, orgs);
        // Adds up over both sources, so the progress text shows all the rows read so far.
        CNT += int(entries.size());
        if (WF) {
            WF->SetAdvancedText(QStringLiteral("Прочитано: ") + QString::number(CNT));
            WF->CheckStopAbort();
        }
    }
}

} // namespace TMDLPUtils
