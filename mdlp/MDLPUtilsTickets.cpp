// Tickets of the documents we sent: their results on the exchange events of the document's marks.
#include "mdlp/MDLPUtilsUnit.h"
#include "mdlp/MDLPUtilsUnit_p.h"
#include "mdlp/MDLPXmlReader.h"

#include "core/Variants.h"
#include "core/kmVariants.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "platform/dataset/ClientDataSet.h"

#include <QHash>

namespace TMDLPUtils {

namespace {

// One mark event of the ticket while its outcome is worked out in memory. Result 1 means the mark
// went through and 2 means it failed. Rows start at 1, and only a rejected ticket turns them to 2.
struct TTicketEvent
{
    // Chooses the table pair later on: true is out_invoices_marks_io, false is
    // in_invoices_marks_io. ID is unique only together with this flag.
    bool IsOut = false;
    qint64 ID = 0;
    QString Code;   // SGTIN, or the box's SSCC
    int Result = 1;
    QString Text;
};

// Turns a NULL column into an empty string, so the SGTIN-or-box choice can test isEmpty() alone.
QString nullText(const QVariant& V)
{
    return VarIsClear(V) ? QString() : V.toString();
}

} // namespace

// Works in three stages: read and check the ticket, compute a result for each event in memory,
// then write the results in one transaction. Problems are reported by EMDLP exceptions, and
// nothing is written until all events have been resolved.
int ParseOutcomeTicket(qint64 ID)
{
    using Internal::CRLF;
    TDM& dm = Internal::MDLPDM();
    const std::unique_ptr<TClientDataSet> row = dm.ReadQuery(
        QStringLiteral("select * from mdlp_outcome_docs where id = ") + QString::number(ID));
    if (row->IsEmpty())
        throw EMDLP(QStringLiteral("Не найдена в базе исходящих документов запись с ID = ") + QString::number(ID));
    const QString ticket = row->FieldByName(QStringLiteral("ticket_data"))->AsString().trimmed();
    const QString docId = row->FieldByName(QStringLiteral("document_id"))->AsString();
    if (ticket.isEmpty())
        throw EMDLP(QStringLiteral("Пустой документ"));
    if (docId.isEmpty())
        throw EMDLP(QStringLiteral("Не указан ID документа в МДЛП"));

    TMDLPXmlNode xml;
    try {
        xml = ParseMDLPXml(ticket);
    } catch (const Exception& e) {
        throw EMDLP(e.message() + CRLF + QStringLiteral("текст: ") + ticket);
    }
    // The pointer leads into xml, which therefore has to stay alive and unchanged until
    // operResult->Text is last read for wholeText below.
    const TMDLPXmlNode* operResult = xml.ByPath(QStringLiteral("result;operation_result"));
    if (!operResult)
        throw EMDLP(QStringLiteral("Неожиданный формат тикета"));
    const QString comment = xml.TextAt(QStringLiteral("result;operation_comment"));
    // The match is exact and case-sensitive: any other operation_result text is handled as a
    // rejection.
    const bool accepted = operResult->Text == QLatin1String("Accepted");

    // object_id -> error_code:error_desc (the first error of an object wins, as an index lookup would).
    QHash<QString, QString> errors;
    QStringList allErrors;
    if (!accepted) {
        // The errors elements repeat, so the children are walked one by one instead of being
        // looked up by path. Dereferencing Child() relies on the ByPath hit above, which went
        // through the same result node.
        for (const TMDLPXmlNode& e : xml.Child(QStringLiteral("result"))->Children) {
            if (e.Name.compare(QLatin1String("errors"), Qt::CaseInsensitive) != 0)
                continue;
            const QString text = e.TextAt(QStringLiteral("error_code")) + u':' + e.TextAt(QStringLiteral("error_desc"));
            // The list keeps the text of each error, including those whose object already has one
            // in the hash, because a document rejected as a whole reports them joined.
            allErrors << text;
            const QString object = e.TextAt(QStringLiteral("object_id"));
            if (!errors.contains(object))
                errors.insert(object, text);
        }
    }

    TFbTransaction tr(dm.FibDB());
    tr.setParams(true, false, false);
    TFbTransactionScope scope(tr);
    QList<TTicketEvent> events;
    // A document id may have events in the incoming tables, the outgoing ones or both, so both are
    // searched with the same query text and a different prefix.
    for (const bool isOut : {false, true}) {
        const QString t = isOut ? QStringLiteral("out") : QStringLiteral("in");
        TFbQuery q(&tr);
        // The left join keeps an event whose mark row is gone. It then arrives with a NULL m.id
        // and raises the error below, where an inner join would drop it silently.
        q.setSQL(QStringLiteral("select e.id, e.id_") + t + QStringLiteral("_invoices_marks, m.id, m.sgtin, m.boxnumber from ") + t
                 + QStringLiteral("_invoices_marks_io e left join ") + t + QStringLiteral("_invoices_marks m on m.id = e.id_") + t
                 + QStringLiteral("_invoices_marks where e.document_id = :doc_id order by e.id"));
        q.setParam(0, docId);
        for (q.execute(); !q.eof(); q.next()) {
            if (VarIsClear(q.value(2)))
                throw EMDLP(QStringLiteral("Не могу найти запись с ID=") + QString::number(AsInt64(q.value(1)))
                            + QStringLiteral(" в таблице ") + t + QStringLiteral("_invoices_marks"));
            const QString sgtin = nullText(q.value(3));
            // The SGTIN is preferred and the box number is the fallback; this code is what gets
            // compared with the object_id of the errors. The event starts as a success carrying
            // the ticket's general comment.
            events.append({isOut, AsInt64(q.value(0)), sgtin.isEmpty() ? nullText(q.value(4)) : sgtin, 1, comment});
        }
    }
    // A rejected document whose errors name none of its marks was rejected as a whole: every
    // event is an error.
    bool namesAMark = false;
    for (const TTicketEvent& e : events)
        namesAMark = namesAMark || errors.contains(e.Code);
    const bool wholeRejected = !accepted && !namesAMark;
    QString wholeText = allErrors.join(QStringLiteral("; "));
    // With no errors listed, the text falls back to the comment, and without a comment to the
    // operation_result value itself.
    if (wholeText.isEmpty())
        wholeText = comment.isEmpty() ? operResult->Text : comment;
    for (TTicketEvent& e : events) {
        if (wholeRejected) {
            e.Result = 2;
            e.Text = wholeText;
        } else if (!accepted && errors.contains(e.Code)) {
            e.Result = 2;
            e.Text = errors.value(e.Code);
        }
    }

    for (const TTicketEvent& e : events) {
        TFbQuery u(&tr);
        u.setSQL(QStringLiteral("update ") + (e.IsOut ? QStringLiteral("out") : QStringLiteral("in"))
                 + QStringLiteral("_invoices_marks_io set oper_result = :oper_result, oper_result_text = :oper_result_text where id = :id"));
        u.setParam(0, e.Result);
        // An empty text is stored as NULL, not as an empty string.
        u.setParam(1, e.Text.isEmpty() ? VarNull() : QVariant(e.Text));
        u.setParam(2, e.ID);
        u.execute();
    }
    // The processed mark shares the transaction with the results, so the document is not marked
    // unless its events were updated. It is also set when the document has no events at all.
    TFbQuery done(&tr);
    done.setSQL(QStringLiteral("update mdlp_outcome_docs set regdt_ticket_processed = :dt where id = :id"));
    done.setParam(0, QDateTime::currentDateTime());
    done.setParam(1, ID);
    done.execute();
    // The commit has to precede SetIOStatus, which works from the stored results. If a status
    // update throws, the results are already committed.
    scope.commit();
    // The statuses follow the results once they are committed.
    for (const TTicketEvent& e : events)
        SetIOStatus(e.IsOut, e.ID);
    // The value carries no detail: reaching this line is the success, and failures leave by
    // exception.
    return 1;
}

// Finds our own row id by the MDLP document id and hands over to the other overload; an id of 0
// stands for no such row.
int ParseOutcomeTicket(const QString& DOC_ID)
{
    const qint64 id = AsInt64(Internal::MDLPDM().QueryValue(
        QStringLiteral("select id from mdlp_outcome_docs where document_id=:doc_id"), QVariantList{DOC_ID}));
    if (id == 0)
        throw EMDLP(QStringLiteral("Не найдена в базе исходящих документов запись с ID = ") + DOC_ID);
    return ParseOutcomeTicket(id);
}

// Sets the same result and text on all events of a document, without reading a ticket. Unlike
// ParseOutcomeTicket, it issues a separate ExecSQL for each event and updates its status right
// after it.
void CheckOperResult(const QString& DOC_ID, int OPER_Result, const QString& Oper_Result_text)
{
    TDM& dm = Internal::MDLPDM();
    for (const bool isOut : {false, true}) {
        const QString t = isOut ? QStringLiteral("out") : QStringLiteral("in");
        const std::unique_ptr<TClientDataSet> events = dm.ReadQuery(
            QStringLiteral("select * from ") + t + QStringLiteral("_invoices_marks_io where document_id = :doc_id"),
            QVariantList{DOC_ID});
        for (events->First(); !events->Eof(); events->Next()) {
            // Events that already hold this result and text are skipped, so repeating the call
            // neither rewrites them nor recomputes their status.
            if (AsInteger(events->FieldByName(QStringLiteral("oper_result"))->AsVariant()) == OPER_Result
                && events->FieldByName(QStringLiteral("oper_result_text"))->AsString() == Oper_Result_text)
                continue;
            const qint64 id = events->FieldByName(QStringLiteral("id"))->AsLargeInt();
            dm.ExecSQL(QStringLiteral("update ") + t
                           + QStringLiteral("_invoices_marks_io set oper_result = :oper_result, oper_result_text = :oper_result_text where id = :id"),
                       QVariantList{OPER_Result, Oper_Result_text.isEmpty() ? VarNull() : QVariant(Oper_Result_text), id});
            SetIOStatus(isOut, id);
        }
    }
}

} // namespace TMDLPUtils
