#include "mdlp/tests/MDLPStandIn.h"

#include "core/Variants.h"
#include "core/kmStringUtilsRus.h"
#include "core/kmVariants.h"

using namespace TMDLPUtils;

namespace {

const QString gtinA = QStringLiteral("04607028394287");
// Gives 27 characters: the 14-digit GTIN, SN and the number padded to 11 digits, so sgtinA(1) is
// 04607028394287SN00000000001. The codes differ by number but share one GTIN, so they fit the
// invoice rows made with gtinA.
QString sgtinA(int I)
{
    return gtinA + QStringLiteral("SN%1").arg(I, 11, 10, QChar(u'0'));
}

// A notification under "documents" with the header members given ("" leaves a member out).
QString notification(const QString& Element, const QString& Action, const QMap<QString, QString>& Header, const QString& Details)
{
    // Header values and Details go in without XML escaping, so a caller must pass text that may
    // stand inside an element.
    QString x = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><documents version=\"1.38\"><") + Element
                + QStringLiteral(" action_id=\"") + Action + QStringLiteral("\">");
    // A null value leaves its element out, while an empty but non-null one writes an empty
    // element; the header tests rely on this to tell a missing doc_num from an empty one. QMap
    // walks its keys in sorted order, so the members stand in that order whatever the caller
    // wrote.
    for (auto it = Header.begin(); it != Header.end(); ++it)
        if (!it.value().isNull())
            x += QStringLiteral("<%1>%2</%1>").arg(it.key(), it.value());
    // Null Details drop the order_details element altogether, which is how a notification without
    // positions is made.
    if (!Details.isNull())
        x += QStringLiteral("<order_details>") + Details + QStringLiteral("</order_details>");
    return x + QStringLiteral("</") + Element + QStringLiteral("></documents>");
}

// A header that passes as it is: number and date are those inInvoice stores as the supplier's, and
// the addresses are the sender and receiver of the journal row. A test changes one member to reach
// one fault.
QMap<QString, QString> header601()
{
    return {{QStringLiteral("doc_num"), QStringLiteral("A-7")},
            {QStringLiteral("doc_date"), QStringLiteral("01.03.2026")},
            {QStringLiteral("subject_id"), QStringLiteral("SUP-1")},
            {QStringLiteral("receiver_id"), QStringLiteral("STORE-1")},
            {QStringLiteral("operation_date"), QStringLiteral("2026-03-01T10:00:00+03:00")}};
}

// The default cost equals the default price of inRow, so position and batch agree unless a test
// says otherwise.
QString unionSgtin(const QString& S, const QString& Cost = QStringLiteral("10.5"))
{
    return QStringLiteral("<union><sgtin>%1</sgtin><cost>%2</cost><vat_value>0.95</vat_value></union>").arg(S, Cost);
}

} // namespace

class MDLPIncome : public MDLPTest
{
protected:
    void SetUp() override
    {
        // The base class goes first, as the inserts below need the database it prepares.
        MDLPTest::SetUp();
        // The mdlp_storage_id is what a notification names as its sender, so SUP-1 leads to
        // organisation 601 and BUY-1 to 602.
        dm.ExecSQL(QStringLiteral("insert into orgs (id, name, mdlp_storage_id) values (601, 'Поставщик', 'SUP-1')"), {});
        dm.ExecSQL(QStringLiteral("insert into orgs (id, name, mdlp_storage_id) values (602, 'Покупатель', 'BUY-1')"), {});
        // The invoice_type of the reason tells an arrival (71, type 0) from a return (72, type 1);
        // the shipment test uses a return as a decoy.
        dm.ExecSQL(QStringLiteral("insert into doc_reasons (id, name, invoice_type) values (71, 'Приход', 0)"), {});
        dm.ExecSQL(QStringLiteral("insert into doc_reasons (id, name, invoice_type) values (72, 'Возврат', 1)"), {});
    }

    // Our own number and date are 1 and 2 March, the supplier's are Number and 1 March. As the
    // pairs differ, a look-up of A-7 through our own columns would find nothing.
    qint64 inInvoice(const QString& Number, qint64 Reason = 71)
    {
        return AsInt64(dm.ExecSQL(QStringLiteral("insert into in_invoices (number_doc, date_doc, number_doc_orgs, date_doc_orgs, "
                                                 "id_orgs, id_storage, id_doc_reasons) values ('1', '2026-03-02', ?, '2026-03-01', "
                                                 "601, ?, ?) returning id"),
                                  QVariantList{Number, Org, Reason}));
    }
    qint64 inRow(qint64 Invoice, const QString& Gtin, const QString& Seria, double Price = 10.5)
    {
        return AsInt64(dm.ExecSQL(QStringLiteral("insert into in_invoices_rows (id_in_invoices, gtin, seria, price) values (?, ?, ?, ?) "
                                                 "returning id"),
                                  QVariantList{Invoice, Gtin, Seria, Price}));
    }
    // Puts the XML straight into the journal table, so LoadIncomeJournal is not involved. The
    // counter keeps document ids apart within a test: a first row of type 601 is N-6011, a second
    // of type 602 is N-6022. The noon of date_mdlp turns up later as the status date of tied
    // marks.
    qint64 journal(const QString& Type, const QString& Sender, const QString& Xml)
    {
        return AsInt64(dm.ExecSQL(QStringLiteral("insert into mdlp_income_docs (id_orgs, document_id, request_id, doc_type, sender, "
                                                 "receiver, date_mdlp, document_data) values (?, ?, 'R', ?, ?, 'STORE-1', "
                                                 "'2026-03-01 12:00:00', ?) returning id"),
                                  QVariantList{Org, QStringLiteral("N-") + Type + QString::number(++m_docs), Type, Sender, Xml}));
    }
    // result_processed and its text.
    QPair<int, QString> outcome(qint64 Row)
    {
        // The row must exist, since two values are taken from the answer by index.
        const QVariantList v = dm.QueryValues(QStringLiteral("select result_processed, result_processed_txt from mdlp_income_docs where id = ?"),
                                              QVariantList{Row});
        return {AsInteger(v[0]), AsString(v[1])};
    }
    // Gives one text for each mark: code, sent_type and io_status, such as "<code> 0 1" after a
    // shipment. A box has no sgtin and appears under its boxnumber. Sorting by id lets a test
    // compare the list in the order in which the marks were inserted.
    QStringList marksOf(qint64 Row)
    {
        QStringList r;
        const std::unique_ptr<TClientDataSet> d = dm.ReadQuery(
            QStringLiteral("select coalesce(sgtin, boxnumber) as code, sent_type, io_status from in_invoices_marks "
                           "where id_in_invoices_rows = ? order by id"),
            QVariantList{Row});
        for (d->First(); !d->Eof(); d->Next())
            r << d->FieldByName(QStringLiteral("code"))->AsString() + u' ' + d->FieldByName(QStringLiteral("sent_type"))->AsString()
                     + u' ' + d->FieldByName(QStringLiteral("io_status"))->AsString();
        return r;
    }

    int m_docs = 0;
};

TEST_F(MDLPIncome, DocumentsWithCharactersBeyondTheCodePageAreLoadedParsedAndFollowed)
{
    // Invoice, batch and mark stand before the load, so that parsing U1 later has something to
    // tie.
    const qint64 invoice = inInvoice(QStringLiteral("A-7"));
    const qint64 row = inRow(invoice, gtinA, QStringLiteral("B1"));
    dm.ExecSQL(QStringLiteral("insert into in_invoices_marks (id_in_invoices_rows, sgtin) values (?, ?)"), QVariantList{row, sgtinA(1)});
    // Oldest first: a notification that ties a mark, one that fails with its text quoted, a plain one.
    const QString good = notification(QStringLiteral("move_order_notification"), QStringLiteral("601"), header601(),
                                      unionSgtin(sgtinA(1)))
                             .replace(QStringLiteral("<documents"), QStringLiteral("<!-- β-лактам, t ≤ 25 °C --><documents"));
    // This is well-formed XML without a move_order_notification, so it fails on its content and
    // not in the XML parser, and the recorded error has to quote β and ≤.
    const QString failing = QStringLiteral("<documents><note>β ≤ 1</note></documents>");
    const QStringList texts{good, failing, QStringLiteral("<documents/>")};
    for (int n = 0; n < texts.size(); ++n) {
        const QString id = QStringLiteral("U%1").arg(n + 1);
        // Sender and receiver must equal the subject_id and receiver_id of the header, or U1 would
        // be refused for its addresses. The dates run from 10:00 to 10:02, which makes U3 the
        // newest entry.
        standIn->PutJournalEntry(true, {{QStringLiteral("document_id"), id},
                                        {QStringLiteral("request_id"), QStringLiteral("REQ-") + id},
                                        {QStringLiteral("date"), QStringLiteral("2026-03-01 10:0%1:00").arg(n)},
                                        {QStringLiteral("sys_id"), QStringLiteral("SYS-1")},
                                        {QStringLiteral("sender"), QStringLiteral("SUP-1")},
                                        {QStringLiteral("receiver"), QStringLiteral("STORE-1")},
                                        {QStringLiteral("doc_type"), QStringLiteral("601")},
                                        {QStringLiteral("doc_status"), QStringLiteral("PROCESSED_DOCUMENT")}});
        standIn->PutDocument(id, texts[n].toUtf8());
    }
    int all = 0, added = 0, edited = 0;
    LoadIncomeJournal(Org, all, added, edited, nullptr);
    EXPECT_EQ((QList<int>{3, 3, 0}), (QList<int>{all, added, edited}));
    // The id of the newest document is kept under a name that ends in the organisation's id, so
    // organisations do not share one position in the journal.
    EXPECT_EQ(QStringLiteral("U3"), dm.GetDBGenerator(QStringLiteral("MDLP_LAST_INCOME_DOC_%1").arg(Org), false));
    const auto stored = [this](const char* Id) {
        return dm.QueryValue(QStringLiteral("select document_data from mdlp_income_docs where document_id = ?"),
                             QVariantList{QString::fromLatin1(Id)})
            .toString();
    };
    // Whole texts are compared, so a single character replaced on the way into the database would
    // show.
    EXPECT_EQ(good, stored("U1"));
    EXPECT_EQ(failing, stored("U2"));
    // A load with nothing new keeps them.
    LoadIncomeJournal(Org, all, added, edited, nullptr);
    // Just the number added is compared: whether a second load looks at known entries again is
    // left open here.
    EXPECT_EQ(0, added);

    int total = 0, done = 0, failed = 0;
    ParseIncomeDocs(Org, true, QDateTime(), nullptr, total, done, failed);
    // U1 is the one done. U2 and U3 both lack the move_order_notification that type 601 calls for,
    // so they count as failed, but they do not stop the run.
    EXPECT_EQ((QList<int>{3, 1, 2}), (QList<int>{total, done, failed}));
    const qint64 first = AsInt64(dm.QueryValue(QStringLiteral("select id from mdlp_income_docs where document_id = 'U1'")));
    EXPECT_EQ(1, outcome(first).first) << outcome(first).second.toStdString();
    EXPECT_EQ((QStringList{sgtinA(1) + QStringLiteral(" 0 1")}), marksOf(row));
    const qint64 second = AsInt64(dm.QueryValue(QStringLiteral("select id from mdlp_income_docs where document_id = 'U2'")));
    EXPECT_EQ(2, outcome(second).first);
    EXPECT_TRUE(outcome(second).second.contains(QStringLiteral("β ≤ 1"))) << outcome(second).second.toStdString();
}

TEST_F(MDLPIncome, HeaderFaultsAreRecorded)
{
    struct Case
    {
        QString Type;
        QString Xml;
        QString Text;   // the start of the recorded text
    };
    // Makes a good 601 with a single member replaced. Passing {} gives a null string and so a
    // missing element, passing "" an empty element, and the two lead to different messages.
    auto with = [](const QString& Key, const QString& Value) {
        QMap<QString, QString> h = header601();
        h[Key] = Value;
        return notification(QStringLiteral("move_order_notification"), QStringLiteral("601"), h, unionSgtin(sgtinA(1)));
    };
    // Added to an expected start, the line break shows that the message ends there; without it a
    // longer wording would also pass startsWith.
    const QString d = QStringLiteral("\r\n");
    // The cases go from the outside in: empty text, type of the row, XML syntax, expected element,
    // action_id against the row's type, header members, positions. A date that cannot be read
    // ("нет") is reported as an empty one. In a 607 an unknown element fails the document even
    // though a known sgtin stands before it.
    const Case cases[] = {
        {QStringLiteral("601"), QStringLiteral("  "), QStringLiteral("Пустой документ")},
        {QStringLiteral("613"), QStringLiteral("<a/>"), QStringLiteral("Неизвестный тип документа: 613")},
        {QStringLiteral("601"), QStringLiteral("<a><b></a>"), QStringLiteral("Ошибка разбора XML")},
        {QStringLiteral("601"), QStringLiteral("<documents/>"), QStringLiteral("Не найден элемент move_order_notification\r\n<documents/>")},
        {QStringLiteral("601"), notification(QStringLiteral("move_order_notification"), QStringLiteral("602"), header601(), {}),
         QStringLiteral("Тип документа не совпадает с типом, указанным в его содержимом")},
        {QStringLiteral("601"), with(QStringLiteral("doc_num"), {}), QStringLiteral("Не найден элемент move_order_notification;doc_num") + d},
        {QStringLiteral("601"), with(QStringLiteral("doc_num"), QStringLiteral("")),
         QStringLiteral("Пустой номер накладной (move_order_notification;doc_num)") + d},
        {QStringLiteral("601"), with(QStringLiteral("doc_date"), QStringLiteral("нет")),
         QStringLiteral("Пустая дата накладной (move_order_notification;doc_date)") + d},
        {QStringLiteral("601"), with(QStringLiteral("subject_id"), QStringLiteral("X")),
         QStringLiteral("Адрес отправителя  не совпадает с адресом, указанном в содержимом документа (move_order_notification;subject_id)") + d},
        {QStringLiteral("601"), with(QStringLiteral("receiver_id"), QStringLiteral("X")),
         QStringLiteral("Адрес получателя не совпадает с адресом, указанном в содержимом документа (move_order_notification;receiver_id)") + d},
        {QStringLiteral("601"), with(QStringLiteral("operation_date"), QStringLiteral("")), QStringLiteral("Пустая дата-время в operation_date") + d},
        {QStringLiteral("601"), notification(QStringLiteral("move_order_notification"), QStringLiteral("601"), header601(), {}),
         QStringLiteral("Не найден элемент move_order_notification;order_details") + d},
        {QStringLiteral("607"), notification(QStringLiteral("accept_notification"), QStringLiteral("607"),
                                             {{QStringLiteral("subject_id"), QStringLiteral("SUP-1")}}, QStringLiteral("<sgtin>1</sgtin>")),
         QStringLiteral("Не найден элемент accept_notification;counterparty_id") + d},
        {QStringLiteral("607"), notification(QStringLiteral("accept_notification"), QStringLiteral("607"),
                                             {{QStringLiteral("subject_id"), QStringLiteral("SUP-1")},
                                              {QStringLiteral("counterparty_id"), QStringLiteral("STORE-1")},
                                              {QStringLiteral("operation_date"), QStringLiteral("2026-03-01T10:00:00Z")}},
                                             QStringLiteral("<sgtin>1</sgtin><box>2</box>")),
         QStringLiteral("Неожиданный элемент box") + d},
    };
    // These faults are not thrown: ParseIncomeDoc returns the same 2 that it stores in
    // result_processed, with the reason beside it.
    for (const Case& c : cases) {
        const qint64 row = journal(c.Type, QStringLiteral("SUP-1"), c.Xml);
        EXPECT_EQ(2, ParseIncomeDoc(row)) << c.Text.toStdString();
        const auto [result, text] = outcome(row);
        EXPECT_EQ(2, result);
        EXPECT_TRUE(text.startsWith(c.Text)) << text.toStdString();
    }
    // An empty number of a 602 is raised and leaves the row alone.
    QMap<QString, QString> h = header601();
    // A 602 names our storage in shipper_id where a 601 has receiver_id. The addresses are made to
    // fit here, so that the empty number is the fault reached.
    h.remove(QStringLiteral("receiver_id"));
    h[QStringLiteral("shipper_id")] = QStringLiteral("STORE-1");
    h[QStringLiteral("doc_num")] = QStringLiteral("");
    const qint64 row = journal(QStringLiteral("602"), QStringLiteral("SUP-1"),
                               notification(QStringLiteral("receive_order_notification"), QStringLiteral("602"), h, {}));
    EXPECT_THROW(ParseIncomeDoc(row), EMDLP);
    // The stored result is still 0, so the exception leaves the document as one not yet processed,
    // unlike the faults above.
    EXPECT_EQ(0, outcome(row).first);
    // For an id without a journal row there is nowhere to record a fault, so it is raised as well.
    EXPECT_THROW(ParseIncomeDoc(999999), EMDLP);
}

TEST_F(MDLPIncome, ShipmentTiesMarksToTheSuppliersInvoice)
{
    const qint64 invoice = inInvoice(QStringLiteral("A-7"));
    const qint64 row = inRow(invoice, gtinA, QStringLiteral("B1"));
    dm.ExecSQL(QStringLiteral("insert into in_invoices_marks (id_in_invoices_rows, sgtin) values (?, ?)"), QVariantList{row, sgtinA(1)});
    // A return with the same number and date is never chosen.
    const qint64 back = inInvoice(QStringLiteral("A-7"), 72);
    // GTIN, batch and price are those of the arrival's row, so of the values matched here just the
    // reason of the invoice tells the two apart.
    const qint64 backRow = inRow(back, gtinA, QStringLiteral("B1"));
    // The three positions meet the books in different ways: the first code already has its mark in
    // the row, the second is new and has a cost, the third is new and a bare sgtin without cost.
    // All three have to end with the same status.
    const qint64 doc = journal(QStringLiteral("601"), QStringLiteral("SUP-1"),
                               notification(QStringLiteral("move_order_notification"), QStringLiteral("601"), header601(),
                                            unionSgtin(sgtinA(1)) + unionSgtin(sgtinA(2)) + QStringLiteral("<sgtin>") + sgtinA(3)
                                                + QStringLiteral("</sgtin>")));
    EXPECT_EQ(1, ParseIncomeDoc(doc)) << outcome(doc).second.toStdString();
    EXPECT_EQ((QStringList{sgtinA(1) + QStringLiteral(" 0 1"), sgtinA(2) + QStringLiteral(" 0 1"), sgtinA(3) + QStringLiteral(" 0 1")}),
              marksOf(row));
    EXPECT_EQ(QStringList(), marksOf(backRow));
    EXPECT_DOUBLE_EQ(10.5, dm.QueryValue(QStringLiteral("select price from in_invoices_marks where sgtin = ?"), QVariantList{sgtinA(2)}).toDouble());
    // Again: the same marks, no second event.
    EXPECT_EQ(1, ParseIncomeDoc(doc));
    // Three marks have three events after two runs, so parsing a document again counts as success
    // without adding to the history.
    EXPECT_EQ(3, AsInteger(dm.QueryValue(QStringLiteral("select count(*) from in_invoices_marks_io"))));
}

TEST_F(MDLPIncome, PositionsTheBooksCannotHoldAreRefusedWithTheirReasonAndTheRestTaken)
{
    const qint64 invoice = inInvoice(QStringLiteral("A-7"));
    const qint64 row = inRow(invoice, gtinA, QStringLiteral("B1"));
    // The first position is good. The costs 1e15 and -1e300 are readable numbers outside the
    // accepted range, and the third code has 27 + 101 = 128 characters against a limit of 100.
    const QString positions = unionSgtin(sgtinA(1)) + unionSgtin(sgtinA(2), QStringLiteral("1e15"))
                              + unionSgtin(sgtinA(9) + QString(101, u'7')) + unionSgtin(sgtinA(3), QStringLiteral("-1e300"));
    const qint64 shipment = journal(QStringLiteral("601"), QStringLiteral("SUP-1"),
                                    notification(QStringLiteral("move_order_notification"), QStringLiteral("601"), header601(), positions));
    // No outgoing invoice with this number exists in the test, yet the receipt must name the same
    // refusals as the shipment: they do not depend on finding something to tie the positions to.
    const qint64 receipt = journal(QStringLiteral("602"), QStringLiteral("BUY-1"),
                                   notification(QStringLiteral("receive_order_notification"), QStringLiteral("602"),
                                                {{QStringLiteral("doc_num"), QStringLiteral("0012")},
                                                 {QStringLiteral("doc_date"), QStringLiteral("04.03.2026")},
                                                 {QStringLiteral("subject_id"), QStringLiteral("BUY-1")},
                                                 {QStringLiteral("shipper_id"), QStringLiteral("STORE-1")},
                                                 {QStringLiteral("operation_date"), QStringLiteral("2026-03-05T10:00:00Z")},
                                                 {QStringLiteral("receive_type"), QStringLiteral("1")}},
                                                positions));
    for (const qint64 doc : {shipment, receipt}) {
        // Ended with each refusal and its reason, not left to be tried again at every run.
        EXPECT_EQ(2, ParseIncomeDoc(doc));
        const QString message = outcome(doc).second;
        EXPECT_EQ(2, outcome(doc).first);
        // The sums are quoted as they stood in the XML, 1e15 and -1e300, so the reader of the
        // message can find them in the document.
        for (const char* reason : {"код длиннее 100 знаков", "сумма cost = 1e15 вне допустимого диапазона",
                                   "сумма cost = -1e300 вне допустимого диапазона"})
            EXPECT_TRUE(message.contains(QString::fromUtf8(reason))) << message.toStdString();
    }
    // The shipment's good position is taken; no mark got a price that was not written.
    EXPECT_EQ(QStringList{sgtinA(1) + QStringLiteral(" 0 1")}, marksOf(row));
    // A position with a bad sum is refused as a whole: the second code and sgtinA(3) get no mark
    // at all, rather than a mark without its price.
    EXPECT_EQ(0, AsInteger(dm.QueryValue(QStringLiteral("select count(*) from in_invoices_marks where price < 0"))));
}

TEST_F(MDLPIncome, ShipmentOfManyPositionsFindsMarksInsertedOnTheWay)
{
    // More codes than one look-up takes; a mark that stands beyond the first look-up and a code
    // repeated after its mark was inserted are both found, never inserted again.
    const qint64 row = inRow(inInvoice(QStringLiteral("A-7")), gtinA, QStringLiteral("B1"));
    // The id is kept to show at the end that the existing mark was tied and not replaced by a new
    // one with the same code.
    const qint64 last = AsInt64(dm.ExecSQL(QStringLiteral("insert into in_invoices_marks (id_in_invoices_rows, sgtin) values (?, ?) "
                                                          "returning id"),
                                           QVariantList{row, sgtinA(600)}));
    QString details;
    for (int i = 1; i <= 600; ++i)
        details += unionSgtin(sgtinA(i));
    // This makes 601 positions for 600 codes. The mark of the repeated code was created by this
    // very document, so a look-up made before the insert cannot know it.
    details += unionSgtin(sgtinA(1));
    const qint64 doc = journal(QStringLiteral("601"), QStringLiteral("SUP-1"),
                               notification(QStringLiteral("move_order_notification"), QStringLiteral("601"), header601(), details));
    EXPECT_EQ(1, ParseIncomeDoc(doc)) << outcome(doc).second.toStdString();
    EXPECT_EQ(600, marksOf(row).size());
    EXPECT_EQ(last, AsInt64(dm.QueryValue(QStringLiteral("select id from in_invoices_marks where sgtin = ?"), QVariantList{sgtinA(600)})));
    // One event for each mark: the 599 inserted ones and the one that stood before. The repeated
    // code must not add a second event.
    EXPECT_EQ(600, AsInteger(dm.QueryValue(QStringLiteral("select count(*) from in_invoices_marks_io"))));
}

TEST_F(MDLPIncome, NewMarksGetTheEventAndStatusOfAMarkFoundInTheRow)
{
    // The marks written together for the document are stored as a mark found in the row is tied:
    // the same event and the same status with its date.
    const qint64 row = inRow(inInvoice(QStringLiteral("A-7")), gtinA, QStringLiteral("B1"));
    dm.ExecSQL(QStringLiteral("insert into in_invoices_marks (id_in_invoices_rows, sgtin) values (?, ?)"), QVariantList{row, sgtinA(1)});
    const qint64 doc = journal(QStringLiteral("601"), QStringLiteral("SUP-1"),
                               notification(QStringLiteral("move_order_notification"), QStringLiteral("601"), header601(),
                                            unionSgtin(sgtinA(1)) + unionSgtin(sgtinA(2)) + QStringLiteral("<sgtin>") + sgtinA(3)
                                                + QStringLiteral("</sgtin>")));
    EXPECT_EQ(1, ParseIncomeDoc(doc)) << outcome(doc).second.toStdString();
    // The inner join drops a mark without an event and doubles one that has two, so the three
    // codes expected at the end also show that each mark has exactly one event.
    const std::unique_ptr<TClientDataSet> d = dm.ReadQuery(
        QStringLiteral("select m.sgtin, m.io_status, m.io_status_dt, e.io_type, e.document_id, e.request_id, e.document_dt, "
                       "e.doc_type, e.oper_dt, e.oper_text, e.oper_result, e.oper_result_text, e.oper_result_dt "
                       "from in_invoices_marks m join in_invoices_marks_io e on e.id_in_invoices_marks = m.id order by m.id"));
    QStringList codes;
    QVariantList tiedOneByOne;
    for (d->First(); !d->Eof(); d->Next()) {
        codes << d->Fields(0)->AsString();
        QVariantList values;
        // Starts at 1 because column 0 is the code, which has to differ from mark to mark. From
        // there the values are shifted by one: values[0] is io_status and values[1] is
        // io_status_dt.
        for (int i = 1; i < d->FieldCount(); ++i)
            values << d->Fields(i)->AsVariant();
        // The first row by id is the mark that stood before the parse. Its values become the model
        // with which the two inserted marks are compared.
        if (tiedOneByOne.isEmpty())
            tiedOneByOne = values;
        else
            EXPECT_EQ(tiedOneByOne, values) << codes.last().toStdString();
    }
    EXPECT_EQ((QStringList{sgtinA(1), sgtinA(2), sgtinA(3)}), codes);
    // Ends the test here if no row came back, before the list is read by index.
    ASSERT_FALSE(tiedOneByOne.isEmpty());
    EXPECT_EQ(1, AsInteger(tiedOneByOne[0]));
    // The status date is the noon of date_mdlp from the journal row, not the 10:00 of
    // operation_date in the header.
    EXPECT_EQ(QDateTime(QDate(2026, 3, 1), QTime(12, 0)), tiedOneByOne[1].toDateTime());
}

TEST_F(MDLPIncome, MarksWrittenBeforeAFailureStayTied)
{
    // A position that fails the writing ends the document; the marks before it stay, each with its
    // event, as they were when every mark was written on its own.
    const qint64 row = inRow(inInvoice(QStringLiteral("A-7")), gtinA, QStringLiteral("B1"));
    // Has 14 + 120 = 134 characters, over the limit of 100. It stands third, so two good positions
    // come before it and one after.
    const QString tooLong = gtinA + QString(120, u'9');
    const qint64 doc = journal(QStringLiteral("601"), QStringLiteral("SUP-1"),
                               notification(QStringLiteral("move_order_notification"), QStringLiteral("601"), header601(),
                                            unionSgtin(sgtinA(1)) + unionSgtin(sgtinA(2)) + unionSgtin(tooLong)
                                                + unionSgtin(sgtinA(4))));
    // Whether the call throws or returns is left open, and the outcome of the document is not
    // looked at; the test judges the stored marks alone.
    try {
        ParseIncomeDoc(doc);
    } catch (const std::exception&) {
        // the failure goes to the caller; the rows written before it are what is looked at
    }
    const QStringList marks = marksOf(row);
    // At least two, not exactly two: whether the position after the bad one was still taken is not
    // judged here. ASSERT also keeps the indexes below within the list.
    ASSERT_GE(marks.size(), 2);
    EXPECT_EQ(sgtinA(1) + QStringLiteral(" 0 1"), marks[0]);
    EXPECT_EQ(sgtinA(2) + QStringLiteral(" 0 1"), marks[1]);
    // Counts marks that have no event. Zero means that no mark was left half written, wherever the
    // document stopped.
    EXPECT_EQ(0, AsInteger(dm.QueryValue(QStringLiteral("select count(*) from in_invoices_marks m where not exists (select 1 "
                                                        "from in_invoices_marks_io e where e.id_in_invoices_marks = m.id)"))));
}

TEST_F(MDLPIncome, LargeShipmentIsReadPositionByPosition)
{
    // Thousands of positions, read as the document streams: every mark of the one-row invoice with
    // its own price and VAT, as the whole tree gave them.
    const qint64 row = inRow(inInvoice(QStringLiteral("A-7")), gtinA, QStringLiteral("B1"));
    QString details;
    // The expected sums are kept in whole cents, because adding thousands of doubles could drift.
    // The sums from the database are rounded to cents before they are compared.
    qint64 cents = 0, vatCents = 0;
    int marks = 0;
    for (int i = 1; i <= 2000; ++i) {
        // For i = 1 this gives c = 101 and v = 2, so cost 101.01 and VAT 0.02, adding 10101 and 2
        // to the sums. As v stays between 1 and 13, two padded digits are enough for it.
        const int c = 100 + i % 977, v = 1 + i % 13;
        // Every tenth position is a bare sgtin: it adds a mark but no money. The line break before
        // it puts white space between positions, which the reading has to step over.
        if (i % 10 == 0) {
            details += QStringLiteral("\r\n<sgtin>") + sgtinA(i) + QStringLiteral("</sgtin>");
        } else {
            details += QStringLiteral("<union><sgtin>%1</sgtin><cost>%2.%3</cost><vat_value>0.%4</vat_value></union>")
                           .arg(sgtinA(i))
                           .arg(c)
                           .arg(i % 100, 2, 10, QChar(u'0'))
                           .arg(v, 2, 10, QChar(u'0'));
            cents += c * 100 + i % 100;
            vatCents += v;
        }
        ++marks;
    }
    // A box without detail lines becomes one mark. Its 18-digit code goes to boxnumber and not to
    // sgtin, so the row ends with 2005 marks, of which count(sgtin) sees 2000.
    for (int b = 1; b <= 5; ++b) {
        details += QStringLiteral("<union><sscc_detail><sscc>14607028394287000%1</sscc><cost>7.25</cost><vat_value>0.66</vat_value>"
                                  "</sscc_detail></union>")
                       .arg(b);
        cents += 725;
        vatCents += 66;
        ++marks;
    }
    const qint64 doc = journal(QStringLiteral("601"), QStringLiteral("SUP-1"),
                               notification(QStringLiteral("move_order_notification"), QStringLiteral("601"), header601(), details));
    EXPECT_EQ(1, ParseIncomeDoc(doc)) << outcome(doc).second.toStdString();
    // The sums also show that the 200 bare codes do not take over the batch price of 10.5, which
    // would lift the total above the cents counted while building the XML.
    const QVariantList sums = dm.QueryValues(QStringLiteral("select count(*), count(sgtin), sum(price), sum(summary_nds) "
                                                            "from in_invoices_marks where id_in_invoices_rows = ?"),
                                             QVariantList{row});
    EXPECT_EQ(marks, AsInteger(sums[0]));
    EXPECT_EQ(2000, AsInteger(sums[1]));
    EXPECT_EQ(cents, qRound64(sums[2].toDouble() * 100));
    EXPECT_EQ(vatCents, qRound64(sums[3].toDouble() * 100));
    EXPECT_EQ(marks, AsInteger(dm.QueryValue(QStringLiteral("select count(*) from in_invoices_marks_io"))));
}

TEST_F(MDLPIncome, ShipmentPlacesByTheBatchOfThePublicRegistry)
{
    int asked = 0;
    standIn->SetHandler([&](const TStandInRequest& q, httplib::Response& a) {
        if (!q.Path.endsWith(QLatin1String("public/sgtins-by-list")))
            return false;
        ++asked;
        QJsonArray entries;
        // Answers with one entry for each code asked about. The last character picks the batch: a
        // code ending in 1 gets AB12, any other CE34, so sgtinA(1) and sgtinA(2) belong to
        // different rows.
        for (const QJsonValue v : MDLPStandIn::Object(q.Body).value(QStringLiteral("filter")).toObject().value(QStringLiteral("sgtins")).toArray())
            entries << QJsonObject{{QStringLiteral("sgtin"), v.toString()}, {QStringLiteral("batch"), v.toString().endsWith(u'1') ? QStringLiteral("AB12") : QStringLiteral("CE34")},
                                   {QStringLiteral("prod_name"), QStringLiteral("П")}, {QStringLiteral("sell_name"), QStringLiteral("П")},
                                   {QStringLiteral("prod_d_name"), QStringLiteral("1")}, {QStringLiteral("prod_form_name"), QStringLiteral("т")},
                                   {QStringLiteral("reg_date"), QStringLiteral("2020-01-01")}, {QStringLiteral("reg_number"), QStringLiteral("Р")},
                                   {QStringLiteral("drug_code"), QStringLiteral("1")}, {QStringLiteral("reg_holder"), QStringLiteral("Х")},
                                   {QStringLiteral("status"), QStringLiteral("in_circulation")}, {QStringLiteral("emission_type"), 1},
                                   {QStringLiteral("branch_id"), QStringLiteral("SUP-1")}};
        a.set_content(MDLPStandIn::Json({{QStringLiteral("entries"), entries}}).toStdString(), "application/json");
        return true;
    });
    const qint64 invoice = inInvoice(QStringLiteral("A-7"));
    // This row and the next share one GTIN, so the GTIN alone cannot place a mark and the batch
    // has to decide.
    const qint64 first = inRow(invoice, gtinA, QStringLiteral("AB12"));
    // The second batch typed with Cyrillic look-alike letters.
    const qint64 second = inRow(invoice, gtinA, TransToRusChars(QStringLiteral("CE34"), false));
    // The batch name is right but the GTIN is another, so a match by batch alone would have two
    // candidates for AB12.
    inRow(invoice, QStringLiteral("04600000000000"), QStringLiteral("AB12"));
    const qint64 doc = journal(QStringLiteral("612"), QStringLiteral("SUP-1"),
                               notification(QStringLiteral("move_order_notification"), QStringLiteral("612"), header601(),
                                            unionSgtin(sgtinA(1)) + unionSgtin(sgtinA(2)) + unionSgtin(QStringLiteral("99999999999999X"))));
    // The last code belongs to no GTIN of the invoice. That makes the result 2 and puts the code
    // into the message, while the other two positions stay tied.
    EXPECT_EQ(2, ParseIncomeDoc(doc));
    EXPECT_EQ(QStringLiteral("Не все позиции обработаны: 99999999999999X"), outcome(doc).second);
    // One call serves the whole document, rather than one call for each code.
    EXPECT_EQ(1, asked);
    EXPECT_EQ(QStringList{sgtinA(1) + QStringLiteral(" 0 1")}, marksOf(first));
    EXPECT_EQ(QStringList{sgtinA(2) + QStringLiteral(" 0 1")}, marksOf(second));
}

TEST_F(MDLPIncome, BoxWithDetailLinesCountsEachLine)
{
    const qint64 invoice = inInvoice(QStringLiteral("A-7"));
    // The two rows differ in GTIN, batch and price, so each of the last two detail lines of the
    // box fits exactly one of them.
    const qint64 a = inRow(invoice, gtinA, QStringLiteral("S1"), 10);
    const qint64 b = inRow(invoice, QStringLiteral("04600000000001"), QStringLiteral("S2"), 20);
    const QString box = QStringLiteral("<union><sscc_detail><sscc>146070283942870001</sscc><cost>10</cost>"
                                       "<detail><gtin>04699999999999</gtin><series_number>S9</series_number></detail>"
                                       "<detail><gtin>%1</gtin><series_number>S1</series_number></detail>"
                                       "<detail><gtin>04600000000001</gtin><series_number>S2</series_number><cost>20</cost></detail>"
                                       "</sscc_detail></union>")
                            .arg(gtinA);
    const qint64 doc = journal(QStringLiteral("601"), QStringLiteral("SUP-1"),
                               notification(QStringLiteral("move_order_notification"), QStringLiteral("601"), header601(), box));
    // A single line without a row is enough for result 2, although the box itself is stored.
    EXPECT_EQ(2, ParseIncomeDoc(doc));
    // The first line finds no row; the second places the box; the box then ties the third.
    EXPECT_EQ(QStringLiteral("Не все позиции обработаны"), outcome(doc).second);
    EXPECT_EQ(QStringList{QStringLiteral("146070283942870001 0 1")}, marksOf(a));
    // The third line describes this very row, but the box is one mark and stays in the row that
    // took it first.
    EXPECT_EQ(QStringList(), marksOf(b));
    // The mark keeps the batch and GTIN of the detail line that placed it, not those of the first
    // line in the box.
    EXPECT_EQ(QStringLiteral("S1 ") + gtinA,
              AsString(dm.QueryValue(QStringLiteral("select seria || ' ' || gtin from in_invoices_marks where id_in_invoices_rows = ?"),
                                     QVariantList{a})));
}

TEST_F(MDLPIncome, ConfirmationTiesIncomingAndOutgoingMarks)
{
    const qint64 invoice = inInvoice(QStringLiteral("A-7"));
    const qint64 row = inRow(invoice, gtinA, QStringLiteral("B1"));
    const qint64 mark = AsInt64(dm.ExecSQL(QStringLiteral("insert into in_invoices_marks (id_in_invoices_rows, sgtin) values (?, ?) returning id"),
                                           QVariantList{row, sgtinA(1)}));
    // The outgoing invoice goes to 601, the organisation that sends the confirmation, so both
    // sides of the trade with it are covered by one document.
    const qint64 out = AsInt64(dm.ExecSQL(QStringLiteral("insert into out_invoices (number_doc, date_doc, id_orgs, id_storage) values "
                                                         "('5', '2026-03-05', 601, ?) returning id"),
                                          QVariantList{Org}));
    const qint64 outRow = AsInt64(dm.ExecSQL(QStringLiteral("insert into out_invoices_rows (id_out_invoices) values (?) returning id"), QVariantList{out}));
    const qint64 outMark = AsInt64(dm.ExecSQL(QStringLiteral("insert into out_invoices_marks (id_out_invoices_rows, sgtin) values (?, ?) returning id"),
                                              QVariantList{outRow, sgtinA(2)}));
    // The header carries neither doc_num nor doc_date, so the marks have to be found by their
    // codes and not through an invoice number.
    const QMap<QString, QString> h{{QStringLiteral("subject_id"), QStringLiteral("SUP-1")},
                                   {QStringLiteral("counterparty_id"), QStringLiteral("STORE-1")},
                                   {QStringLiteral("operation_date"), QStringLiteral("2026-03-06T10:00:00Z")}};
    // One code is in the incoming marks, one in the outgoing marks and one in neither. The first
    // element is written SGTIN, so element names have to be matched without regard to case.
    const qint64 doc = journal(QStringLiteral("607"), QStringLiteral("SUP-1"),
                               notification(QStringLiteral("accept_notification"), QStringLiteral("607"), h,
                                            QStringLiteral("<SGTIN>%1</SGTIN><sgtin>%2</sgtin><sgtin>NOWHERE</sgtin>").arg(sgtinA(1), sgtinA(2))));
    EXPECT_EQ(2, ParseIncomeDoc(doc));
    EXPECT_EQ(QStringLiteral("Не все позиции обработаны: NOWHERE"), outcome(doc).second);
    // A confirmed mark moves to status 5, where a shipment leaves it at 1. The outgoing mark gets
    // sent_type 1 along with it.
    EXPECT_EQ(5, AsInteger(dm.QueryValue(QStringLiteral("select io_status from in_invoices_marks where id = ?"), QVariantList{mark})));
    EXPECT_EQ(QVariantList({1, 5}), dm.QueryValues(QStringLiteral("select sent_type, io_status from out_invoices_marks where id = ?"),
                                                     QVariantList{outMark}));
}

TEST_F(MDLPIncome, ReceiptFindsTheRowThroughTheChainOfBatches)
{
    // Our batch came from another of our storages: the supplier's batch holds the mark.
    const qint64 supplied = inInvoice(QStringLiteral("A-7"));
    const qint64 origin = inRow(supplied, gtinA, QStringLiteral("B1"));
    dm.ExecSQL(QStringLiteral("insert into in_invoices_marks (id_in_invoices_rows, sgtin) values (?, ?)"), QVariantList{origin, sgtinA(1)});
    // The move has Org both as the organisation and as the storage, and its row draws on the
    // supplier's batch, which makes it the link between origin and the batch received from the
    // move.
    const qint64 moveOut = AsInt64(dm.ExecSQL(QStringLiteral("insert into out_invoices (number_doc, date_doc, id_orgs, id_storage) values "
                                                             "('1', '2026-03-02', ?, ?) returning id"),
                                              QVariantList{Org, Org}));
    const qint64 moveRow = AsInt64(dm.ExecSQL(QStringLiteral("insert into out_invoices_rows (id_out_invoices, id_in_invoices_rows) values (?, ?) returning id"),
                                              QVariantList{moveOut, origin}));
    const qint64 moved = inRow(inInvoice(QStringLiteral("M-1")), gtinA, QStringLiteral("B1"));
    // The join row leads from the moved batch back to the outgoing row it came from; without it
    // the search would end at the moved batch.
    dm.ExecSQL(QStringLiteral("insert into in_invoices_rows_join (id_in_invoices_rows, id_out_invoices_rows) values (?, ?)"),
               QVariantList{moved, moveRow});
    // The moved batch has a mark, just not the one looked for, so finding some marks in a batch
    // must not end the search.
    dm.ExecSQL(QStringLiteral("insert into in_invoices_marks (id_in_invoices_rows, sgtin) values (?, 'OTHER')"), QVariantList{moved});
    // Our invoice 12 to the buyer ships from the moved batch.
    const qint64 sale = AsInt64(dm.ExecSQL(QStringLiteral("insert into out_invoices (number_doc, date_doc, id_orgs, id_storage) values "
                                                          "('12', '2026-03-04', 602, ?) returning id"),
                                           QVariantList{Org}));
    // The way to the mark is now saleRow, moved, moveRow, origin: two batches back from the sale,
    // with sgtinA(1) in the last one.
    const qint64 saleRow = AsInt64(dm.ExecSQL(QStringLiteral("insert into out_invoices_rows (id_out_invoices, id_in_invoices_rows) values (?, ?) returning id"),
                                              QVariantList{sale, moved}));
    // The number 0012 has to find invoice 12, so leading zeros do not count, and 04.03.2026 has to
    // meet 2026-03-04. The code LOST lies in no batch of the chain. Type alone varies between the
    // two documents.
    auto receipt = [&](const QString& Type) {
        return notification(QStringLiteral("receive_order_notification"), QStringLiteral("602"),
                            {{QStringLiteral("doc_num"), QStringLiteral("0012")},
                             {QStringLiteral("doc_date"), QStringLiteral("04.03.2026")},
                             {QStringLiteral("subject_id"), QStringLiteral("BUY-1")},
                             {QStringLiteral("shipper_id"), QStringLiteral("STORE-1")},
                             {QStringLiteral("operation_date"), QStringLiteral("2026-03-05T10:00:00Z")},
                             {QStringLiteral("receive_type"), Type}},
                            unionSgtin(sgtinA(1), QStringLiteral("12.34")) + unionSgtin(QStringLiteral("LOST")));
    };
    // Type 2 goes first, while out_invoices_marks is still empty, so the count of zero shows that
    // it wrote nothing. After the type 1 receipt there would already be a mark.
    const qint64 other = journal(QStringLiteral("602"), QStringLiteral("BUY-1"), receipt(QStringLiteral("2")));
    EXPECT_EQ(2, ParseIncomeDoc(other));
    EXPECT_EQ(QStringLiteral("Не все позиции обработаны"), outcome(other).second);
    EXPECT_EQ(0, AsInteger(dm.QueryValue(QStringLiteral("select count(*) from out_invoices_marks"))));

    const qint64 doc = journal(QStringLiteral("602"), QStringLiteral("BUY-1"), receipt(QStringLiteral("1")));
    EXPECT_EQ(2, ParseIncomeDoc(doc));
    EXPECT_EQ(QStringLiteral("Не все позиции обработаны: LOST"), outcome(doc).second);
    const QVariantList m = dm.QueryValues(QStringLiteral("select id_out_invoices_rows, sent_type, price, io_status from out_invoices_marks where sgtin = ?"),
                                          QVariantList{sgtinA(1)});
    // Stops the test before the values are read by index.
    ASSERT_EQ(4, m.size());
    // The mark is written to the row of the sale and not to that of the move, and its price is the
    // 12.34 of the receipt, not the 10.5 of the batch.
    EXPECT_EQ(saleRow, AsInt64(m[0]));
    EXPECT_EQ(1, AsInteger(m[1]));
    EXPECT_DOUBLE_EQ(12.34, m[2].toDouble());
    EXPECT_EQ(1, AsInteger(m[3]));
}
