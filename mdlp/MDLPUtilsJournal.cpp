// The journal rows of incoming and outgoing MDLP documents: one entry of a documents list, and
// the load of one document into MDLP_INCOME_DOCS or MDLP_OUTCOME_DOCS.
#include "mdlp/MDLPUtilsUnit.h"
#include "mdlp/MDLPUtilsUnit_p.h"

#include "core/SysUtils.h"
#include "core/Variants.h"
#include "core/kmVariants.h"
#include "core/kmMath.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "mdlp/MDLPJsonWriter.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace TMDLPUtils {

namespace {

// Keeps the database rows of MDLP documents in step with what the service reports. An answer with
// a list of documents is parsed into records; a load by document id asks for such a list and goes
// on with its first record. The load by record then compares the record with the stored row,
// fetches text and ticket where needed, and inserts, updates or leaves the row alone. Row and mark
// events are written in one transaction, and the result tells the caller the row's id and which of
// the three happened.
QString jsonText(const QJsonValue& V)
{
    if (V.isString())
        return V.toString();
    if (V.isDouble()) {
        const double d = V.toDouble();
        // Whole numbers are written without a fraction or exponent, so 5.0 gives "5" and 2.5 gives
        // "2.5". The range test comes first because casting a double outside the qint64 range is
        // undefined; 17 digits are enough to restore a double exactly.
        return FitsInt64(d) && d == std::trunc(d) ? QString::number(qint64(d)) : QString::number(d, 'g', 17);
    }
    if (V.isBool())
        return V.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // A JSON null and a missing value both come out as empty text, so callers cannot tell them
    // apart.
    if (V.isNull() || V.isUndefined())
        return {};
    return QString::fromUtf8(V.isArray() ? QJsonDocument(V.toArray()).toJson(QJsonDocument::Compact)
                                         : QJsonDocument(V.toObject()).toJson(QJsonDocument::Compact));
}

// A date that cannot be read is stored as NULL; the text as received goes into the matching _orig
// column, so it is not lost.
QVariant mdlpDate(const QString& S)
{
    const QDateTime dt = FIXMSKDAteTime(S);
    return dt.isValid() ? QVariant(dt) : VarNull();
}

// NULL reads as empty text, so a field that is empty in the record matches a NULL column and does
// not count as a change.
QString columnText(TFbQuery& Q, const QString& Name)
{
    const QVariant v = Q.value(Name);
    return VarIsClear(v) ? QString() : v.toString();
}

// Fetches the record of one document by its id and continues as the load by record does. When the
// list comes back empty, a default result is returned and the database is not touched.
TLoadDocResultType loadById(qint64 ID_ORG, const QString& DOCUMENT_ID, bool DataRequired, TMyWait* WF, bool Income)
{
    const QString filter = TMDLPJsonWriter().Add(QStringLiteral("document_id"), DOCUMENT_ID).Text();
    // The filter is JSON text already, which is why it goes in through AddRaw. Up to 100 documents
    // are asked for, but just the first is loaded.
    const QString body = TMDLPJsonWriter()
                             .AddRaw(QStringLiteral("filter"), filter)
                             .Add(QStringLiteral("start_from"), qint64(0))
                             .Add(QStringLiteral("count"), qint64(100))
                             .Text();
    const QString answer = QueryData(ID_ORG, QStringLiteral("POST"),
                                     Income ? QStringLiteral("documents/income") : QStringLiteral("documents/outcome"), body, {},
                                     Income ? QStringLiteral("INCOMEDOCS") : QStringLiteral("OUTCOMEDOCS"), WF, 0, false, false);
    QList<TDOCREC> docs = ParseDocsAnswer(answer);
    if (docs.isEmpty())
        return {};
    return Income ? LoadIncomeDoc(ID_ORG, docs[0], DataRequired, WF) : LoadOutcomeDoc(ID_ORG, docs[0], DataRequired, WF);
}

// The document as MDLP sent it, in UTF-8 as the column keeps it: a byte sequence that is no UTF-8
// is replaced as QString::fromUtf8 replaces it, so only UTF-8 reaches the database.
QByteArray documentBytes(qint64 ID_ORG, const QString& DocumentID, TMyWait* WF)
{
    QByteArray data;
    {
        QBuffer b;
        b.open(QIODevice::ReadWrite);
        GetDocument(ID_ORG, DocumentID, b, WF, 0);
        data = b.data();
    }
    // Valid text, the usual case, skips the round trip through QString and its second copy in
    // UTF-16.
    if (!data.isValidUtf8())
        data = QString::fromUtf8(data).toUtf8();
    return data;
}

// A text fetched from MDLP; a stop passes on, any other failure leaves it empty.
template <typename F>
auto fetchText(F&& Fetch) -> decltype(Fetch())
{
    try {
        // The handler for EAbort stands ahead of the general one, so a stop cannot end up as an
        // empty text.
        return Fetch();
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        // The row is written without the text; a later load fetches it.
        Internal::MDLPLog(QStringLiteral("text not fetched: ") + ExceptionMessage(e));
        return {};
    }
}

// Works in stages: find the row, compare it, fetch what is needed, write, then pass the type on to
// the mark events. The early returns come before the first write, so they leave the transaction
// with nothing to commit.
TLoadDocResultType loadByRecord(qint64 ID_ORG, TDOCREC& R, bool DataRequired, TMyWait* WF, bool Income)
{
    TLoadDocResultType result;
    const QString table = Income ? QStringLiteral("mdlp_income_docs") : QStringLiteral("mdlp_outcome_docs");
    // The own side's system id falls back to Sys_id: an incoming record without Receiver_sys_id
    // stores Sys_id in receiver_sys_id. The same value is used for comparing and for writing;
    // otherwise such a row would look changed on each load.
    const QString sysId = Income ? (R.Receiver_sys_id.isEmpty() ? R.Sys_id : R.Receiver_sys_id)
                                 : (R.Sender_sys_id.isEmpty() ? R.Sys_id : R.Sender_sys_id);
    TFbTransaction tr(Internal::MDLPDM().FibDB());
    tr.setParams(true, false, false);
    TFbTransactionScope scope(tr);
    // "?" means the type did not change. Empty text could not serve as the marker, since doc_type
    // is optional and may itself be empty.
    QString typeChange = QStringLiteral("?");
    QString storedText, storedTicket;
    {
        TFbQuery q(&tr);
        q.setSQL(QStringLiteral("select * from ") + table + QStringLiteral(" where document_id = :document_id"));
        q.setParam(0, R.Document_ID);
        q.execute();
        if (q.eof()) {
            result.LoadDocType = TLoadDocType::ldtInsert;
        } else {
            result.ID = AsInt64(q.value(QStringLiteral("id")));
            storedText = columnText(q, QStringLiteral("document_data"));
            if (!Income)
                storedTicket = columnText(q, QStringLiteral("ticket_data"));
            // Column and expected value, for the fields written further down. The converted dates
            // are left out because they derive from the _orig texts compared here. A field added
            // to the write has to be added here too, or a change in it alone goes unnoticed.
            QList<QPair<QString, QString>> compared{
                {QStringLiteral("document_id"), R.Document_ID},
                {QStringLiteral("request_id"), R.Request_ID},
                {QStringLiteral("date_mdlp_orig"), R.Date},
                {QStringLiteral("date_processed_mdlp_orig"), R.Processed_Date},
                {QStringLiteral("sender"), R.Sender},
                {QStringLiteral("sender_sys_id"), Income ? R.Sender_sys_id : sysId},
                {QStringLiteral("receiver"), R.Receiver}};
            if (Income)
                compared.append({QStringLiteral("receiver_sys_id"), sysId});
            compared += QList<QPair<QString, QString>>{{QStringLiteral("doc_type"), R.Doc_type},
                                                      {QStringLiteral("doc_status"), R.Doc_status},
                                                      {QStringLiteral("file_uploadtype"), R.File_uploadtype},
                                                      {QStringLiteral("doc_version"), R.Doc_version}};
            if (!Income)
                compared.append({QStringLiteral("processing_doc_status"), R.Processing_doc_status});
            for (const auto& c : compared)
                if (columnText(q, c.first) != c.second) {
                    result.LoadDocType = TLoadDocType::ldtEdit;
                    break;
                }
            // With another type the stored text no longer counts as present, so it is fetched
            // again below even when DataRequired is false. The row is already marked as an edit,
            // because doc_type is among the compared columns.
            if (columnText(q, QStringLiteral("doc_type")) != R.Doc_type) {
                typeChange = R.Doc_type;
                storedText.clear();
            }
        }
    }
    // Leaves without asking the service for anything: the fields match, the text is there and, for
    // an outgoing document, so is the ticket.
    if (result.LoadDocType == TLoadDocType::ldtNone && !DataRequired && !storedText.isEmpty()
        && (Income || !storedTicket.isEmpty()))
        return result;

    // The text stays in bytes: 601 notifications run to tens of megabytes.
    QByteArray text;
    QString ticket;
    if (DataRequired || storedText.isEmpty())
        text = fetchText([&] { return documentBytes(ID_ORG, R.Document_ID, WF); });
    if (result.LoadDocType == TLoadDocType::ldtNone
        && (storedText.isEmpty() ? !text.isEmpty() : QString::fromUtf8(text) != storedText))
        result.LoadDocType = TLoadDocType::ldtEdit;
    if (!Income) {
        if (DataRequired || storedTicket.isEmpty()) {
            ticket = fetchText([&] { return GetTicket(ID_ORG, R.Document_ID, WF, 0, false); });
            if (ticket != storedTicket && result.LoadDocType == TLoadDocType::ldtNone)
                result.LoadDocType = TLoadDocType::ldtEdit;
        } else {
            // A ticket not asked for stays: emptying it would make the next load fetch it and
            // empty the text again, row after row, load after load.
            ticket = storedTicket;
        }
    }
    if (result.LoadDocType == TLoadDocType::ldtNone)
        return result;

    const bool insert = result.LoadDocType == TLoadDocType::ldtInsert;
    // Columns and values run in parallel and are bound by position, so whatever is appended to one
    // list must be appended to the other at the same place.
    QStringList columns{QStringLiteral("document_id"), QStringLiteral("request_id"), QStringLiteral("date_mdlp_orig"),
                        QStringLiteral("date_mdlp"), QStringLiteral("date_processed_mdlp_orig"),
                        QStringLiteral("date_processed_mdlp"), QStringLiteral("sender"), QStringLiteral("sender_sys_id"),
                        QStringLiteral("receiver")};
    QVariantList values{R.Document_ID, R.Request_ID, R.Date, mdlpDate(R.Date), AsVarNull_String(R.Processed_Date),
                        R.Processed_Date.isEmpty() ? VarNull() : mdlpDate(R.Processed_Date), R.Sender,
                        Income ? R.Sender_sys_id : sysId, R.Receiver};
    if (Income) {
        columns << QStringLiteral("receiver_sys_id");
        values << sysId;
    }
    columns << QStringLiteral("doc_type") << QStringLiteral("doc_status") << QStringLiteral("file_uploadtype")
            << QStringLiteral("doc_version") << QStringLiteral("document_data");
    // The text is bound as the bytes received, without a conversion to QString; an empty one
    // becomes NULL.
    values << AsVarNull_String(R.Doc_type) << AsVarNull_String(R.Doc_status) << AsVarNull_String(R.File_uploadtype)
           << AsVarNull_String(R.Doc_version) << (text.isEmpty() ? VarNull() : QVariant(text));
    if (!Income) {
        columns << QStringLiteral("processing_doc_status") << QStringLiteral("ticket_data");
        values << AsVarNull_String(R.Processing_doc_status) << AsVarNull_String(ticket);
    }
    TFbQuery w(&tr);
    if (insert) {
        // The organisation is set on insert alone; an update leaves id_orgs as it is. Prepending
        // to both lists keeps them aligned.
        columns.prepend(QStringLiteral("id_orgs"));
        values.prepend(ID_ORG);
        w.setSQL(QStringLiteral("insert into ") + table + QStringLiteral(" (") + columns.join(u',')
                 + QStringLiteral(") values (:") + columns.join(QStringLiteral(",:")) + QStringLiteral(") returning(id)"));
    } else {
        // Gives "document_id = :document_id ,request_id = :request_id" and so on. The id has no
        // entry in columns: its placeholder stands last in the statement, so its value is appended
        // last.
        QStringList set;
        for (const QString& c : columns)
            set << c + QStringLiteral(" = :") + c;
        w.setSQL(QStringLiteral("update ") + table + QStringLiteral(" set ") + set.join(QStringLiteral(" ,"))
                 + QStringLiteral(" where id = :id"));
        values << result.ID;
    }
    for (int i = 0; i < values.size(); ++i)
        w.setParam(i, values[i]);
    w.execute();
    // On insert the new id comes from the returning clause; on update it is already known from the
    // row found at the start.
    if (insert)
        result.ID = AsInt64(w.value(0));

    // The events of the document follow its type: the incoming load when it changed, the outgoing
    // one whenever it writes.
    const QString newType = Income ? typeChange : R.Doc_type;
    // A newly inserted incoming row still has "?" here, so its events are left alone; an outgoing
    // row passes its type on after an insert as well as after an update.
    if (!Income || typeChange != QLatin1String("?")) {
        for (const QString& t : {QStringLiteral("in"), QStringLiteral("out")}) {
            TFbQuery e(&tr);
            // Runs for in_invoices_marks_io and then out_invoices_marks_io. "is distinct from"
            // also catches events whose type is NULL, which a plain <> would pass over, and spares
            // those that already have the type. The parameter occurs twice in the statement, and
            // binding is by name here.
            e.setSQL(QStringLiteral("update ") + t + QStringLiteral("_invoices_marks_io set doc_type = :doc_type")
                     + QStringLiteral(" where document_id = :document_id and doc_type is distinct from :doc_type"));
            e.setParam(QStringLiteral("doc_type"), newType);
            e.setParam(QStringLiteral("document_id"), R.Document_ID);
            e.execute();
        }
    }
    // An exception before this point skips the commit, so the row and the types of its events
    // change together or not at all.
    scope.commit();
    return result;
}

} // namespace

// Copies one JSON entry into a record of texts. A missing document_id, request_id, date or sys_id
// throws EMDLP; the other keys may be absent and then give empty text.
TDOCREC ParseDoc(const QJsonValue& JSonValue, bool IsIncomeDoc)
{
    Q_UNUSED(IsIncomeDoc);
    const QJsonObject o = JSonValue.toObject();
    auto take = [&](const char* Key, bool Required) {
        const QString key = QString::fromLatin1(Key);
        if (!o.contains(key)) {
            if (Required)
                throw EMDLP(QStringLiteral("Не найден ") + key);
            return QString();
        }
        // Required asks for the key, not for a value: a required key that holds null passes and
        // yields empty text.
        return jsonText(o.value(key));
    };
    TDOCREC r;
    r.Document_ID = take("document_id", true);
    r.Request_ID = take("request_id", true);
    r.Date = take("date", true);
    r.Processed_Date = take("processed_date", false);
    r.Sys_id = take("sys_id", true);
    r.Sender = take("sender", false);
    r.Sender_sys_id = take("sender_sys_id", false);
    r.Receiver = take("receiver", false);
    r.Receiver_sys_id = take("receiver_sys_id", false);
    r.Doc_version = take("version", false);
    r.Doc_type = take("doc_type", false);
    r.Doc_status = take("doc_status", false);
    r.Processing_doc_status = take("processing_document_status", false);
    r.File_uploadtype = take("file_uploadtype", false);
    return r;
}

// Checks the answer from the outside in and throws EMDLP, with the whole answer attached, at the
// first thing that does not fit. One bad entry fails the entire call, so the caller gets a
// complete list or none. An empty documents array is valid and gives an empty list.
QList<TDOCREC> ParseDocsAnswer(const QString& Answer, qint64* Total)
{
    using Internal::CRLF;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(Answer.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw EMDLP(QStringLiteral("Неожиданный ответ сервера МДЛП:\r\n") + Answer);
    const QJsonObject o = doc.object();
    if (!o.contains(QStringLiteral("total")))
        throw EMDLP(QStringLiteral("Неожиданный ответ сервера МДЛП(JSONPair): \r\n") + Answer);
    if (!o.contains(QStringLiteral("documents")))
        throw EMDLP(QStringLiteral("Неожиданный ответ сервера МДЛП при запросе документов (не найден \"entries\"):\r\n") + Answer);
    const QJsonValue docs = o.value(QStringLiteral("documents"));
    if (!docs.isArray())
        throw EMDLP(QStringLiteral("Неожиданный ответ сервера МДЛП при запросе документов (\"entries\" не является массивом):\r\n")
                    + Answer);
    // Set before the entries are parsed, so the caller's total may already be changed when a bad
    // entry throws.
    if (Total) {
        // A number, or its text; 0 when it is neither.
        const QJsonValue t = o.value(QStringLiteral("total"));
        *Total = t.isString() ? t.toString().trimmed().toLongLong() : FitsInt64(t.toDouble()) ? qint64(t.toDouble()) : 0;
    }
    QList<TDOCREC> result;
    const QJsonArray array = docs.toArray();
    for (qsizetype n = 0; n < array.size(); ++n) {
        const QJsonValue v = array.at(n);
        // Entries are numbered from 0 in the messages, as in the JSON array.
        const QString number = QString::number(n);
        // Null gets its own message and so must be tested first, since it is not an object either.
        if (v.isNull())
            throw EMDLP(QStringLiteral("Не найден элемент под номером ") + number + QStringLiteral(" в массиве \"entries\": \r\n") + Answer);
        if (!v.isObject())
            throw EMDLP(QStringLiteral("Неожиданный тип элемента ") + number + QStringLiteral(" в массиве \"entries\": \r\n") + Answer);
        try {
            result << ParseDoc(v, true);
        } catch (EMDLP& e) {
            // The same exception goes on with the entry's number and the answer added, so its type
            // is kept for the handlers further up.
            e.setMessage(QStringLiteral("Неожиданный тип элемента ") + number + QStringLiteral(" в массиве \"entries\": ")
                         + e.message() + CRLF + Answer);
            throw;
        }
    }
    return result;
}

// The overloads taking an id spend one more request to get the record.
TLoadDocResultType LoadIncomeDoc(qint64 ID_ORG, const QString& DOCUMENT_ID, bool DataRequired, TMyWait* WF)
{
    return loadById(ID_ORG, DOCUMENT_ID, DataRequired, WF, true);
}

TLoadDocResultType LoadOutcomeDoc(qint64 ID_ORG, const QString& DOCUMENT_ID, bool DataRequired, TMyWait* WF)
{
    return loadById(ID_ORG, DOCUMENT_ID, DataRequired, WF, false);
}

// The overloads taking a record are for callers that already have it from ParseDocsAnswer, and
// save that request.
TLoadDocResultType LoadIncomeDoc(qint64 ID_ORG, TDOCREC& DOCREC, bool DataRequired, TMyWait* WF)
{
    return loadByRecord(ID_ORG, DOCREC, DataRequired, WF, true);
}

TLoadDocResultType LoadOutcomeDoc(qint64 ID_ORG, TDOCREC& DOCREC, bool DataRequired, TMyWait* WF)
{
    return loadByRecord(ID_ORG, DOCREC, DataRequired, WF, false);
}

} // namespace TMDLPUtils
