/*
 * Runs ParseOutcomeTicket on XML tickets stored with a sent document and compares what ends up in
 * the database. A case inserts one document with its ticket and three marks with events, parses
 * the ticket by row id, then reads events and marks back as one string per mark. Readable tickets
 * must fill in the results and stamp the document as processed; unreadable ones must raise EMDLP
 * and leave both untouched. The cases of a test share one database, so the old rows are deleted
 * before sent() inserts new ones.
 */
#include "mdlp/tests/MDLPStandIn.h"

#include "core/Variants.h"
#include "core/kmVariants.h"

using namespace TMDLPUtils;

namespace {

QString ticketOf(const QString& Result, const QString& Errors, const QString& Comment = QStringLiteral("Документ принят"))
{
    // The three-argument arg() fills all places in one pass, so a percent sign inside a comment or
    // error text is not taken for another place. Errors goes in as ready XML, right after the
    // comment and inside the result element.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><documents><result><operation>416</operation>"
                          "<operation_result>%1</operation_result><operation_comment>%2</operation_comment>%3</result></documents>")
        .arg(Result, Comment, Errors);
}

QString errorOf(const QString& Code, const QString& Desc, const QString& Object)
{
    // Two calls joined with + give two sibling errors elements. An empty Object still writes an
    // empty object_id, which makes an error that names no mark.
    return QStringLiteral("<errors><error_code>%1</error_code><error_desc>%2</error_desc><object_id>%3</object_id></errors>")
        .arg(Code, Desc, Object);
}

} // namespace

class MDLPTickets : public MDLPTest
{
protected:
    // A sent document D1 about three marks of an outgoing invoice, events without results.
    qint64 sent(const QString& Ticket)
    {
        // The returned row id is what the tests hand to ParseOutcomeTicket and processed(), while
        // the fixed number D1 ties the document to its events and to outcome().
        const qint64 row = AsInt64(dm.ExecSQL(
            QStringLiteral("insert into mdlp_outcome_docs (id_orgs, document_id, doc_type, date_mdlp, ticket_data) "
                           "values (?, 'D1', '416', current_timestamp, ?) returning id"),
            QVariantList{Org, Ticket}));
        for (const QString& s : {QStringLiteral("S1"), QStringLiteral("S2"), QStringLiteral("S3")}) {
            const qint64 m = AsInt64(dm.ExecSQL(
                QStringLiteral("insert into out_invoices_marks (sgtin) values (?) returning id"), QVariantList{s}));
            // The result arguments stay empty, so before a ticket is parsed outcome() gives only
            // the SGTIN followed by its separators.
            CheckMarksIO(true, 1, m, QStringLiteral("D1"), {}, QDateTime::currentDateTime(), QStringLiteral("416"),
                         QDateTime::currentDateTime(), {}, 0, {});
        }
        return row;
    }
    // SGTIN: result, text, IO status of its mark.
    QStringList outcome()
    {
        QStringList r;
        // The inner join leaves out events whose mark was deleted, and the sort by SGTIN makes the
        // list comparable with the expected one item by item.
        const std::unique_ptr<TClientDataSet> d = dm.ReadQuery(QStringLiteral(
            "select m.sgtin, e.oper_result, e.oper_result_text, m.io_status from out_invoices_marks_io e "
            "join out_invoices_marks m on m.id = e.id_out_invoices_marks where e.document_id = 'D1' order by m.sgtin"));
        // Empty fields keep their separators: a rejected S2 without an IO status reads "S2 2 E7:Не
        // тот владелец " with a blank at the end.
        for (d->First(); !d->Eof(); d->Next())
            r << d->FieldByName(QStringLiteral("sgtin"))->AsString() + u' ' + d->FieldByName(QStringLiteral("oper_result"))->AsString()
                     + u' ' + d->FieldByName(QStringLiteral("oper_result_text"))->AsString() + u' '
                     + d->FieldByName(QStringLiteral("io_status"))->AsString();
        return r;
    }
    bool processed(qint64 Row)
    {
        return !VarIsClear(dm.QueryValue(QStringLiteral("select regdt_ticket_processed from mdlp_outcome_docs where id = ?"),
                                         QVariantList{Row}));
    }
};

TEST_F(MDLPTickets, ResultsOfTheTicketReachEventsAndStatuses)
{
    struct Case
    {
        QString Ticket;
        QStringList Expected;
    };
    // e2 names the mark S2, while the next error names X, which is none of the three marks; the
    // rejected cases differ in just that.
    const QString e2 = errorOf(QStringLiteral("E7"), QStringLiteral("Не тот владелец"), QStringLiteral("S2"));
    const QString other = errorOf(QStringLiteral("E9"), QStringLiteral("Подпись"), QStringLiteral("X"));
    const Case cases[] = {
        // Accepted: every event 1 with the comment, whatever errors it lists.
        {ticketOf(QStringLiteral("Accepted"), e2), {"S1 1 Документ принят 2", "S2 1 Документ принят 2", "S3 1 Документ принят 2"}},
        // Rejected for one SGTIN: that one 2, the others 1.
        {ticketOf(QStringLiteral("Rejected"), e2 + other),
         {"S1 1 Документ принят 2", "S2 2 E7:Не тот владелец ", "S3 1 Документ принят 2"}},
        // Rejected as a whole (the errors name none of its marks): every event 2 with the errors.
        {ticketOf(QStringLiteral("Rejected"), other + errorOf(QStringLiteral("E1"), QStringLiteral("Схема"), {})),
         {"S1 2 E9:Подпись; E1:Схема ", "S2 2 E9:Подпись; E1:Схема ", "S3 2 E9:Подпись; E1:Схема "}},
        // Names without regard to case.
        {QStringLiteral("<Documents><RESULT><Operation_Result>Accepted</Operation_Result></RESULT></Documents>"),
         {"S1 1  2", "S2 1  2", "S3 1  2"}},
    };
    for (const Case& c : cases) {
        dm.ExecSQL(QStringLiteral("delete from out_invoices_marks"), {});
        dm.ExecSQL(QStringLiteral("delete from mdlp_outcome_docs"), {});
        const qint64 row = sent(c.Ticket);
        EXPECT_EQ(1, ParseOutcomeTicket(row));
        // The order matters: sent() has to create the events before the parser runs, and outcome()
        // reads them only afterwards.
        EXPECT_EQ(c.Expected, outcome()) << c.Ticket.toStdString();
        EXPECT_TRUE(processed(row));
    }
    // The last case's document is still there and already processed, so this covers the lookup by
    // document number and also a second parse of the same ticket.
    EXPECT_EQ(1, ParseOutcomeTicket(QStringLiteral("D1")));
}

TEST_F(MDLPTickets, BadTicketsChangeNothing)
{
    struct Case
    {
        QString Ticket;
        QString Message;   // the start of the message
    };
    // In order: blanks only, plain text instead of XML, a closing tag that does not match, and
    // well-formed XML without a result element. The first and the last have messages of their own;
    // the middle two fail in the XML parser.
    const Case cases[] = {
        {QStringLiteral("   "), QStringLiteral("Пустой документ")},
        {QStringLiteral("Сервис недоступен"), QStringLiteral("Ошибка разбора XML")},
        {QStringLiteral("<documents><result><operation_result>Accepted</result></documents>"), QStringLiteral("Ошибка разбора XML")},
        {QStringLiteral("<documents><other/></documents>"), QStringLiteral("Неожиданный формат тикета")},
    };
    for (const Case& c : cases) {
        dm.ExecSQL(QStringLiteral("delete from out_invoices_marks"), {});
        dm.ExecSQL(QStringLiteral("delete from mdlp_outcome_docs"), {});
        const qint64 row = sent(c.Ticket);
        try {
            ParseOutcomeTicket(row);
            ADD_FAILURE() << c.Ticket.toStdString();
        } catch (const EMDLP& e) {
            // Only the start is compared, because a parser message goes on with the place of the
            // fault.
            EXPECT_TRUE(e.message().startsWith(c.Message)) << e.message().toStdString();
            if (c.Message.startsWith(QStringLiteral("Ошибка разбора"))) {
                // The parser's message also carries the ticket, trimmed and after a CR LF, so the
                // user sees what arrived.
                EXPECT_TRUE(e.message().endsWith(QStringLiteral("\r\nтекст: ") + c.Ticket.trimmed()));
            }
        }
        EXPECT_FALSE(processed(row));
        // Three blanks after each SGTIN stand for an empty result, an empty text and an empty
        // status, the state that sent() left.
        EXPECT_EQ((QStringList{"S1   ", "S2   ", "S3   "}), outcome());
    }
    try {
        ParseOutcomeTicket(QStringLiteral("NONE"));
        ADD_FAILURE();
    } catch (const EMDLP& e) {
        // An unknown document number is reported under the same wording as an ID, with the number
        // as it was given.
        EXPECT_EQ(QStringLiteral("Не найдена в базе исходящих документов запись с ID = NONE"), e.message());
    }
}
