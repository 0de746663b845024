#include "mdlp/tests/MDLPStandIn.h"

#include "core/Variants.h"
#include "core/kmVariants.h"

using namespace TMDLPUtils;

namespace {

QJsonObject entryOf(const QString& Id, const QString& Type = QStringLiteral("601"),
                    const QString& Status = QStringLiteral("PROCESSED_DOCUMENT"))
{
    // Everything except the id, type and status is fixed, so a second entry with the same id
    // differs from the stored row just in what the test changed. The type is sent as a JSON
    // number.
    return {{QStringLiteral("document_id"), Id},
            {QStringLiteral("request_id"), QStringLiteral("REQ-") + Id},
            {QStringLiteral("date"), QStringLiteral("2026-03-04 05:06:07")},
            {QStringLiteral("sys_id"), QStringLiteral("SYS-1")},
            {QStringLiteral("sender"), QStringLiteral("STORE-9")},
            {QStringLiteral("receiver"), QStringLiteral("STORE-1")},
            {QStringLiteral("sender_sys_id"), QStringLiteral("SYS-9")},
            {QStringLiteral("version"), QStringLiteral("1.38")},
            {QStringLiteral("doc_type"), Type.toInt()},
            {QStringLiteral("doc_status"), Status},
            {QStringLiteral("file_uploadtype"), 1}};
}

} // namespace

// Reads single columns back and counts downloads of one document, which together tell whether a
// text was fetched and whether it was stored.
class MDLPJournal : public MDLPTest
{
protected:
    QVariant column(const QString& Table, const QString& Column, const QString& Id)
    {
        // Table and column names cannot be bound as parameters and are joined into the statement;
        // the id is bound.
        return dm.QueryValue(QStringLiteral("select ") + Column + QStringLiteral(" from ") + Table
                                 + QStringLiteral(" where document_id = ?"),
                             QVariantList{Id});
    }
    // The count runs from the start of the test, so the expected numbers grow from step to step.
    int downloads(const QString& Id) { return Count(QStringLiteral("documents/download/") + Id); }
};

TEST_F(MDLPJournal, IncomingLoadsInsertEditOrLeaveTheRow)
{
    standIn->PutJournalEntry(true, entryOf(QStringLiteral("A1")));
    standIn->PutDocument(QStringLiteral("A1"), "<doc>1</doc>");
    const TLoadDocResultType first = LoadIncomeDoc(Org, QStringLiteral("A1"), false, nullptr);
    EXPECT_EQ(TLoadDocType::ldtInsert, first.LoadDocType);
    EXPECT_NE(0, first.ID);
    const auto body = standIn->Requests(QStringLiteral("documents/income")).first().Body;
    // Compared byte for byte, so the order of the keys counts as well. A single document is looked
    // up through the same list request, narrowed by its id.
    EXPECT_EQ(QByteArray(R"({"filter":{"document_id":"A1"},"start_from":0,"count":100})"), body);
    EXPECT_EQ(QStringLiteral("<doc>1</doc>"), AsString(column(QStringLiteral("mdlp_income_docs"), QStringLiteral("document_data"), QStringLiteral("A1"))));
    EXPECT_EQ(Org, AsInt64(column(QStringLiteral("mdlp_income_docs"), QStringLiteral("id_orgs"), QStringLiteral("A1"))));
    // For an incoming document the entry's sys_id is stored as the receiver's; the sender has its
    // own field.
    EXPECT_EQ(QStringLiteral("SYS-1"), AsString(column(QStringLiteral("mdlp_income_docs"), QStringLiteral("receiver_sys_id"), QStringLiteral("A1"))));
    // The expected value goes through the same conversion as the stored one, so this checks that
    // the conversion is applied, not what it yields.
    EXPECT_EQ(FIXMSKDAteTime(QStringLiteral("2026-03-04 05:06:07")),
              column(QStringLiteral("mdlp_income_docs"), QStringLiteral("date_mdlp"), QStringLiteral("A1")).toDateTime());
    // The entry has no processed_date, and the column stays null instead of getting a made-up
    // date.
    EXPECT_TRUE(VarIsClear(column(QStringLiteral("mdlp_income_docs"), QStringLiteral("date_processed_mdlp"), QStringLiteral("A1"))));
    EXPECT_EQ(1, downloads(QStringLiteral("A1")));

    // Unchanged, text stored: no text asked.
    TLoadDocResultType r = LoadIncomeDoc(Org, QStringLiteral("A1"), false, nullptr);
    // The same row id shows that the second load found the existing row and did not add another.
    EXPECT_EQ(first.ID, r.ID);
    EXPECT_EQ(TLoadDocType::ldtNone, r.LoadDocType);
    EXPECT_EQ(1, downloads(QStringLiteral("A1")));
    // DataRequired: fetched; the same text changes nothing, another one rewrites.
    EXPECT_EQ(TLoadDocType::ldtNone, LoadIncomeDoc(Org, QStringLiteral("A1"), true, nullptr).LoadDocType);
    // The text was downloaded although the result is "no change": the comparison comes after the
    // fetch.
    EXPECT_EQ(2, downloads(QStringLiteral("A1")));
    standIn->PutDocument(QStringLiteral("A1"), "<doc>2</doc>");
    EXPECT_EQ(TLoadDocType::ldtEdit, LoadIncomeDoc(Org, QStringLiteral("A1"), true, nullptr).LoadDocType);
    EXPECT_EQ(QStringLiteral("<doc>2</doc>"), AsString(column(QStringLiteral("mdlp_income_docs"), QStringLiteral("document_data"), QStringLiteral("A1"))));
    // Only the status changed: rewritten without a text, for the completion pass.
    standIn->PutJournalEntry(true, entryOf(QStringLiteral("A1"), QStringLiteral("601"), QStringLiteral("FAILED")));
    EXPECT_EQ(TLoadDocType::ldtEdit, LoadIncomeDoc(Org, QStringLiteral("A1"), false, nullptr).LoadDocType);
    EXPECT_TRUE(VarIsClear(column(QStringLiteral("mdlp_income_docs"), QStringLiteral("document_data"), QStringLiteral("A1"))));
    // Still 3, so the status change cost no download. The price is the emptied text checked above,
    // which the next load has to fill.
    EXPECT_EQ(3, downloads(QStringLiteral("A1")));
    // The empty text is fetched again by the next load.
    EXPECT_EQ(TLoadDocType::ldtEdit, LoadIncomeDoc(Org, QStringLiteral("A1"), false, nullptr).LoadDocType);
    EXPECT_EQ(QStringLiteral("<doc>2</doc>"), AsString(column(QStringLiteral("mdlp_income_docs"), QStringLiteral("document_data"), QStringLiteral("A1"))));

    // A changed type: the text is fetched and the events of the document in both tables follow.
    const qint64 in = AsInt64(dm.ExecSQL(QStringLiteral("insert into in_invoices_marks (sgtin) values ('S') returning id"), {}));
    const qint64 out = AsInt64(dm.ExecSQL(QStringLiteral("insert into out_invoices_marks (sgtin) values ('S') returning id"), {}));
    // The first argument selects the table: false writes the event for the incoming mark, true for
    // the outgoing one. Both start with type 601.
    CheckMarksIO(false, 0, in, QStringLiteral("A1"), {}, {}, QStringLiteral("601"), {}, {}, 0, {});
    CheckMarksIO(true, 0, out, QStringLiteral("A1"), {}, {}, QStringLiteral("601"), {}, {}, 0, {});
    // The status stays FAILED as stored, so the type is the one difference. Unlike a changed
    // status, it makes the load fetch the text at once.
    standIn->PutJournalEntry(true, entryOf(QStringLiteral("A1"), QStringLiteral("607"), QStringLiteral("FAILED")));
    // Taken just before the load, so the check needs no running total of the earlier downloads.
    const int before = downloads(QStringLiteral("A1"));
    EXPECT_EQ(TLoadDocType::ldtEdit, LoadIncomeDoc(Org, QStringLiteral("A1"), false, nullptr).LoadDocType);
    EXPECT_EQ(before + 1, downloads(QStringLiteral("A1")));
    // Both events were written with 601, so 607 can only come from the load above.
    EXPECT_EQ(QStringLiteral("607"), AsString(dm.QueryValue(QStringLiteral("select doc_type from in_invoices_marks_io where document_id = 'A1'"))));
    EXPECT_EQ(QStringLiteral("607"), AsString(dm.QueryValue(QStringLiteral("select doc_type from out_invoices_marks_io where document_id = 'A1'"))));

    // Nothing listed: nothing written. A text MDLP does not give: the row without it.
    EXPECT_EQ(0, LoadIncomeDoc(Org, QStringLiteral("NONE"), false, nullptr).ID);
    // No text is put for A2, so its download fails; the row is inserted all the same, with the
    // text left null.
    standIn->PutJournalEntry(true, entryOf(QStringLiteral("A2")));
    EXPECT_EQ(TLoadDocType::ldtInsert, LoadIncomeDoc(Org, QStringLiteral("A2"), false, nullptr).LoadDocType);
    EXPECT_TRUE(VarIsClear(column(QStringLiteral("mdlp_income_docs"), QStringLiteral("document_data"), QStringLiteral("A2"))));
    // A1 and A2 make two rows; the id that was not listed left none.
    EXPECT_EQ(2, AsInteger(dm.QueryValue(QStringLiteral("select count(*) from mdlp_income_docs"))));
}

TEST_F(MDLPJournal, OutgoingLoadsWaitForTheTicket)
{
    // Without sender_sys_id the load has to fall back on sys_id, which is checked below as SYS-1.
    // The processed date comes in the form with T and Z, unlike the plain date of the entry.
    QJsonObject e = entryOf(QStringLiteral("B1"), QStringLiteral("416"));
    e.remove(QStringLiteral("sender_sys_id"));
    e.insert(QStringLiteral("processing_document_status"), QStringLiteral("ACCEPTED"));
    e.insert(QStringLiteral("processed_date"), QStringLiteral("2026-03-04T02:06:08Z"));
    standIn->PutJournalEntry(false, e);
    standIn->PutDocument(QStringLiteral("B1"), "<doc/>");
    // No ticket exists yet, and the row is inserted without it rather than held back.
    EXPECT_EQ(TLoadDocType::ldtInsert, LoadOutcomeDoc(Org, QStringLiteral("B1"), false, nullptr).LoadDocType);
    const QString t = QStringLiteral("mdlp_outcome_docs");
    EXPECT_TRUE(VarIsClear(column(t, QStringLiteral("ticket_data"), QStringLiteral("B1"))));
    EXPECT_EQ(QStringLiteral("SYS-1"), AsString(column(t, QStringLiteral("sender_sys_id"), QStringLiteral("B1"))));
    EXPECT_EQ(QStringLiteral("ACCEPTED"), AsString(column(t, QStringLiteral("processing_doc_status"), QStringLiteral("B1"))));
    EXPECT_EQ(FIXMSKDAteTime(QStringLiteral("2026-03-04T02:06:08Z")), column(t, QStringLiteral("date_processed_mdlp"), QStringLiteral("B1")).toDateTime());

    standIn->PutTicket(QStringLiteral("B1"), "<ticket/>");
    // The entry itself is unchanged; the missing ticket alone makes the load ask again and edit
    // the row.
    EXPECT_EQ(TLoadDocType::ldtEdit, LoadOutcomeDoc(Org, QStringLiteral("B1"), false, nullptr).LoadDocType);
    EXPECT_EQ(QStringLiteral("<ticket/>"), AsString(column(t, QStringLiteral("ticket_data"), QStringLiteral("B1"))));
    // Storing the ticket empties the document text, so the row needs one more load before it is
    // complete.
    EXPECT_TRUE(VarIsClear(column(t, QStringLiteral("document_data"), QStringLiteral("B1"))));
    // The text fetched again keeps the ticket, and the row settles.
    EXPECT_EQ(TLoadDocType::ldtEdit, LoadOutcomeDoc(Org, QStringLiteral("B1"), false, nullptr).LoadDocType);
    // With both text and ticket in place the load finds nothing to do. Had the refetch of the text
    // wiped the ticket, the two would replace each other without end.
    EXPECT_EQ(TLoadDocType::ldtNone, LoadOutcomeDoc(Org, QStringLiteral("B1"), false, nullptr).LoadDocType);
    EXPECT_EQ(QStringLiteral("<ticket/>"), AsString(column(t, QStringLiteral("ticket_data"), QStringLiteral("B1"))));
    EXPECT_EQ(QStringLiteral("<doc/>"), AsString(column(t, QStringLiteral("document_data"), QStringLiteral("B1"))));
    // Four loads made just two ticket requests, so a stored ticket is not asked for each time.
    EXPECT_EQ(2, Count(QStringLiteral("documents/B1/ticket")));
}

TEST_F(MDLPJournal, BadListAnswers)
{
    // An answer of the server and the start of the message it must lead to; the answer itself is
    // added when the two are compared.
    struct Case
    {
        QString Answer;
        QString Message;
    };
    // A valid start of an entry that lacks sys_id, so the last case gets past the earlier fields
    // and fails on that one.
    const QString ok = QStringLiteral(R"("document_id":"X","request_id":"R","date":"2026-01-01 00:00:00")");
    // The cases go step by step deeper into the answer: not an object or not JSON, no total, no
    // list, a list that is not an array, an element that is null or a number, and last an entry
    // with a field missing. Each one passes the checks of those before it, so its message shows
    // which check refused it.
    const Case cases[] = {
        {QStringLiteral("[]"), QStringLiteral("Неожиданный ответ сервера МДЛП:\r\n")},
        {QStringLiteral("не JSON"), QStringLiteral("Неожиданный ответ сервера МДЛП:\r\n")},
        {QStringLiteral(R"({"documents":[]})"), QStringLiteral("Неожиданный ответ сервера МДЛП(JSONPair): \r\n")},
        {QStringLiteral(R"({"total":0})"), QStringLiteral("Неожиданный ответ сервера МДЛП при запросе документов (не найден \"entries\"):\r\n")},
        {QStringLiteral(R"({"total":0,"documents":{}})"),
         QStringLiteral("Неожиданный ответ сервера МДЛП при запросе документов (\"entries\" не является массивом):\r\n")},
        {QStringLiteral(R"({"total":1,"documents":[null]})"), QStringLiteral("Не найден элемент под номером 0 в массиве \"entries\": \r\n")},
        {QStringLiteral(R"({"total":1,"documents":[7]})"), QStringLiteral("Неожиданный тип элемента 0 в массиве \"entries\": \r\n")},
        {QStringLiteral(R"({"total":1,"documents":[{)") + ok + QStringLiteral("}]}"),
         QStringLiteral("Неожиданный тип элемента 0 в массиве \"entries\": Не найден sys_id\r\n")},
    };
    for (const Case& c : cases) {
        // Sent with status 200, so the error must come from reading the content and not from the
        // HTTP status.
        standIn->Script(QStringLiteral("documents/income"), {{200, c.Answer.toUtf8()}});
        try {
            LoadIncomeDoc(Org, QStringLiteral("X"), false, nullptr);
            ADD_FAILURE() << c.Answer.toStdString();
        } catch (const EMDLP& e) {
            // The message ends with the whole answer as received, Cyrillic letters included, which
            // lets a user's report show what the server sent.
            EXPECT_EQ(c.Message + c.Answer, e.message());
        }
    }
    // None of the refused answers left a row behind, not even the one with a partly filled entry.
    EXPECT_EQ(0, AsInteger(dm.QueryValue(QStringLiteral("select count(*) from mdlp_income_docs"))));
}

TEST_F(MDLPJournal, DocumentTextIsStoredAsSent)
{
    const QString id = QStringLiteral("T1");
    standIn->PutJournalEntry(true, entryOf(id));
    // Cyrillic letters, the number sign and the euro sign each take several bytes in UTF-8, so a
    // wrong decoding anywhere on the way to the column would show.
    standIn->PutDocument(id, "<doc>Поставщик №1 €</doc>");
    EXPECT_EQ(TLoadDocType::ldtInsert, LoadIncomeDoc(Org, id, false, nullptr).LoadDocType);
    EXPECT_EQ(QStringLiteral("<doc>Поставщик №1 €</doc>"),
              AsString(column(QStringLiteral("mdlp_income_docs"), QStringLiteral("document_data"), id)));
    // Fetched again, the same text is no change.
    EXPECT_EQ(TLoadDocType::ldtNone, LoadIncomeDoc(Org, id, true, nullptr).LoadDocType);
    // A real difference is still noticed, so the "no change" above does not come from skipping the
    // comparison.
    standIn->PutDocument(id, "<doc>Поставщик №2</doc>");
    EXPECT_EQ(TLoadDocType::ldtEdit, LoadIncomeDoc(Org, id, true, nullptr).LoadDocType);
}
