#include "mdlp/tests/MDLPOutcomeFixture.h"

#include "core/kmStringUtilsCodePage.h"
#include "gui/kmWaitUnit1.h"
#include "services/LogFileUnit.h"
#include "shell/MyDBIniUnit.h"

#include <QTimeZone>
#include <functional>

using namespace TMDLPUtils;

namespace {

// The element lists of schemes 416 and 552, each the one child of the root.
const char* const xsd416 = R"(  <xs:element name="receive_order"><xs:complexType><xs:sequence>
   <xs:element name="subject_id" type="xs:string"/>
   <xs:element name="shipper_id" type="xs:string"/>
   <xs:element name="operation_date" type="xs:dateTime"/>
   <xs:element name="doc_num" type="xs:string"/>
   <xs:element name="doc_date" type="xs:string"/>
   <xs:element name="receive_type" type="xs:int"/>
   <xs:element name="source" type="xs:int"/>
   <xs:element name="contract_type" type="xs:int"/>
   <xs:element name="order_details"><xs:complexType><xs:sequence>
    <xs:element name="union" maxOccurs="unbounded"><xs:complexType><xs:sequence>
     <xs:choice>
      <xs:element name="sgtin" type="xs:string"/>
      <xs:element name="sscc_detail"><xs:complexType><xs:sequence>
       <xs:element name="sscc" type="xs:string"/>
       <xs:element name="detail" minOccurs="0"><xs:complexType><xs:sequence>
        <xs:element name="gtin" type="xs:string"/><xs:element name="series_number" type="xs:string"/>
        <xs:element name="cost" type="xs:decimal"/><xs:element name="vat_value" type="xs:decimal"/>
       </xs:sequence></xs:complexType></xs:element>
      </xs:sequence></xs:complexType></xs:element>
     </xs:choice>
     <xs:element name="cost" type="xs:decimal"/>
     <xs:element name="vat_value" type="xs:decimal"/>
    </xs:sequence></xs:complexType></xs:element>
   </xs:sequence></xs:complexType></xs:element>
  </xs:sequence><xs:attribute name="action_id" type="xs:int" use="required"/></xs:complexType></xs:element>)";

// Both lists are optional, so a document of boxes alone or of SGTINs alone is valid. The sequence
// still demands that all sgtin elements come before the first sscc.
const char* const xsd552 = R"(  <xs:element name="withdrawal"><xs:complexType><xs:sequence>
   <xs:element name="subject_id" type="xs:string"/>
   <xs:element name="operation_date" type="xs:dateTime"/>
   <xs:element name="doc_num" type="xs:string"/>
   <xs:element name="doc_date" type="xs:string"/>
   <xs:element name="withdrawal_type" type="xs:int"/>
   <xs:element name="order_details"><xs:complexType><xs:sequence>
    <xs:element name="sgtin" type="xs:string" minOccurs="0" maxOccurs="unbounded"/>
    <xs:element name="sscc" type="xs:string" minOccurs="0" maxOccurs="unbounded"/>
   </xs:sequence></xs:complexType></xs:element>
  </xs:sequence><xs:attribute name="action_id" type="xs:int" use="required"/></xs:complexType></xs:element>)";

// Wraps one scheme's element in the documents root that the schemes share. The root requires
// session_ui and version, so a sent document lacking either fails validation whatever its scheme
// part holds.
QString schemaOf(const char* Scheme)
{
    return QStringLiteral("<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">\n"
                          " <xs:element name=\"documents\"><xs:complexType><xs:sequence>\n")
           + QString::fromUtf8(Scheme)
           + QStringLiteral("\n </xs:sequence>\n"
                            " <xs:attribute name=\"session_ui\" type=\"xs:string\" use=\"required\"/>\n"
                            " <xs:attribute name=\"version\" type=\"xs:string\" use=\"required\"/>\n"
                            " </xs:complexType></xs:element>\n</xs:schema>");
}

// A golden file that cannot be opened yields an empty array rather than an error. The comparison
// in the caller then fails and the generated text is written out, which is also how a file for a
// new scheme can be obtained.
QByteArray goldenFile(const QString& Name)
{
    QFile f(QStringLiteral(OST_TEST_DATA_DIR "/outcome/") + Name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Adds to the fixture the table entry types and the check of the database side of a sending. The
// check reads events back by mark id, so a case has to report which marks it expects to have gone
// out.
class MDLPOutcome : public MDLPOutcomeTest
{
protected:
    // What a case expects to find in the database after its sending. It is returned by the case
    // itself because the mark ids are known only once the case has inserted its data.
    struct TRecorded
    {
        // Marks expected in the document, and no others: the list size is compared with the total
        // number of events, so a mark that was wrongly included shows up as a count mismatch.
        QList<qint64> Marks;
        // Chooses the table family: true for the outgoing invoice tables, false for the incoming
        // ones.
        bool Out = false;
        QString DocType;
        int SentType = 0;   // 0: left null
    };
    // One scheme of the table-driven test: the expected text, an optional schema and the action
    // that prepares the data and sends it.
    struct TGolden
    {
        const char* File;
        // Null where no schema is given here; such a document is still checked for being
        // well-formed XML.
        const char* Xsd;
        // Run inside the loop and not while the table is built, so each case inserts its data and
        // sends only after the event tables have been emptied for it.
        std::function<TRecorded()> Send;
    };

    // Requires one event per listed mark, carrying the document id, type and operation date of the
    // sending but no result, and a mark whose status is still null. An ASSERT in here leaves only
    // this method; the calling test goes on with its next case.
    void checkRecorded(const TRecorded& R, const QDateTime& OperDT)
    {
        const QString t = R.Out ? QStringLiteral("out") : QStringLiteral("in");
        // The loop below looks at expected marks only, so this total is what catches events
        // written for marks that should have stayed out.
        EXPECT_EQ(R.Marks.size(), eventCount(R.Out)) << R.DocType.toStdString();
        for (const qint64 m : R.Marks) {
            // The direction prefix goes into both the table and the column name: "in" gives
            // in_invoices_marks_io and id_in_invoices_marks. Identifiers cannot be bound as
            // parameters, and the prefix comes from the two literals above, while the mark id is
            // bound.
            const auto io = dm.ReadQuery(QStringLiteral("select * from ") + t + QStringLiteral("_invoices_marks_io where id_") + t
                                             + QStringLiteral("_invoices_marks = ?"),
                                         QVariantList{m});
            // Fatal, unlike the other checks, because the field reads below need a row to read
            // from.
            ASSERT_EQ(1, io->RecordCount()) << R.DocType.toStdString() << " mark " << m;
            EXPECT_EQ(QStringLiteral("DOC-S"), io->FieldByName(QStringLiteral("DOCUMENT_ID"))->AsString());
            EXPECT_EQ(R.DocType, io->FieldByName(QStringLiteral("DOC_TYPE"))->AsString());
            EXPECT_EQ(1, io->FieldByName(QStringLiteral("IO_TYPE"))->AsInteger());
            EXPECT_EQ(OperDT, io->FieldByName(QStringLiteral("OPER_DT"))->AsDateTime()) << R.DocType.toStdString();
            EXPECT_TRUE(io->FieldByName(QStringLiteral("OPER_RESULT"))->IsNull());
            const auto mark = dm.ReadQuery(QStringLiteral("select sent_type, io_status from ") + t
                                               + QStringLiteral("_invoices_marks where id = ?"),
                                           QVariantList{m});
            EXPECT_EQ(R.SentType, mark->FieldByName(QStringLiteral("SENT_TYPE"))->AsInteger()) << R.DocType.toStdString();
            // No result yet: the event leaves the status alone until the receipt comes.
            EXPECT_TRUE(mark->FieldByName(QStringLiteral("IO_STATUS"))->IsNull()) << R.DocType.toStdString();
        }
    }
};

TEST_F(MDLPOutcome, EverySchemeSendsItsDocumentAndRecordsItsMarks)
{
    // The ampersand and the angle brackets have to be escaped on the way into the document.
    // Written raw, they would make it ill-formed and the XML checks in the loop would report it.
    const QString reason = QStringLiteral(" Брак & <бой> ");
    // The actions capture by reference, which holds because they run within this same function.
    // They use EXPECT and not ASSERT, since a fatal assertion cannot be used in a lambda that
    // returns a value.
    const TGolden cases[] = {
        {"416.xml", xsd416, [&] {
             const qint64 inv = inInvoice({.Supplier = SupplierBoxes});
             const qint64 r1 = inRow(inv, Tracked, CardMarked, 110, 10);
             const qint64 r2 = inRow(inv, Tracked, CardPlain, 123.45, 20);
             inRow(inv, Untracked, CardMarked, 5, 10); // not under tracking: its marks stay out
             const qint64 a = inMark(r1, {.Sgtin = sgtinAmp()});
             // This supplier is one that gets the box detail, so GTIN and series are filled in.
             // The GTIN has the 14 digits the length check wants, and the ampersand in the series
             // needs escaping.
             const qint64 b = inMark(r1, {.Box = box(1), .Gtin = QStringLiteral("04601234567890"), .Seria = QStringLiteral("S&1")});
             inMark(r1, {.Sgtin = sgtin(99), .Parent = b}); // unpacked from the box
             const qint64 c = inMark(r2, {.Sgtin = sgtin(2)});
             // Starts at a value the call would not report, so that finding 0 afterwards proves
             // the call wrote the counter itself.
             int bad = -1;
             // The first flag tells whether the id names a whole invoice (true) or a single mark
             // (false). The next three restrict the marks to marked cards, to new marks and to
             // well-formed codes; the 0 leaves the owner check off.
             EXPECT_EQ(QStringLiteral("DOC-S"), Outcome416(inv, true, false, false, false, 0, bad, operDT, nullptr));
             EXPECT_EQ(0, bad);
             // Three marks are expected out of the five inserted: the one in the untracked row and
             // the one with a parent box must leave no event.
             return TRecorded{{a, b, c}, false, QStringLiteral("416"), 1};
         }},
        {"252.xml", nullptr, [&] {
             const qint64 m = inMark(inRow(inInvoice({.Consignor = Consignor})), {.Sgtin = sgtinAmp()});
             // Takes the id of one mark directly, with no flag to widen it to an invoice, so the
             // case has exactly one mark to record.
             EXPECT_EQ(QStringLiteral("DOC-S"), Outcome252(m, reason, operDT, nullptr));
             return TRecorded{{m}, false, QStringLiteral("252"), 0};
         }},
        {"251.xml", nullptr, [&] {
             const qint64 m = outMark(outRow(outInvoice({.Consignee = Consignee})), {.Box = box(2)});
             EXPECT_EQ(QStringLiteral("DOC-S"), Outcome251(m, reason, operDT, nullptr));
             return TRecorded{{m}, true, QStringLiteral("251"), 0};
         }},
        {"391.xml", nullptr, [&] {
             const qint64 inv = inInvoice({.Supplier = Buyer, .Reason = ReasonReturn, .Number = QStringLiteral("В<1>")});
             const qint64 r1 = inRow(inv), r2 = inRow(inv);
             // Ties a returned row to a row shipped earlier under the given reason. The two links
             // use different reasons, so one return document has to cope with rows whose shipments
             // were withdrawn in different ways.
             auto link = [&](qint64 Row, qint64 Reason) {
                 const qint64 shipped = outRow(outInvoice({.Reason = Reason}));
                 dm.ExecSQL(QStringLiteral("insert into in_invoices_rows_join (id_in_invoices_rows, id_out_invoices_rows) values (?, ?)"),
                            QVariantList{Row, shipped});
             };
             link(r1, ReasonWithdrawal3);
             link(r2, ReasonWithdrawal7);
             const qint64 a = inMark(r1, {.Sgtin = sgtinAmp()});
             inMark(r1, {.Box = box(3)}); // boxes are never returned
             const qint64 b = inMark(r2, {.Sgtin = sgtin(3)});
             EXPECT_EQ(QStringLiteral("DOC-S"), Outcome391(inv, true, QString(), false, false, false, operDT, nullptr));
             return TRecorded{{a, b}, false, QStringLiteral("391"), 1};
         }},
        {"552.xml", xsd552, [&] {
             const qint64 row = outRow(outInvoice({.Reason = ReasonWithdrawal}));
             // The box is inserted ahead of the SGTINs on purpose useful to the test: the schema
             // wants every sgtin before any sscc, so a sender that simply followed the order of
             // the marks would fail validation.
             const qint64 a = outMark(row, {.Box = box(5)});
             const qint64 b = outMark(row, {.Sgtin = sgtinAmp()});
             const qint64 c = outMark(row, {.Sgtin = sgtin(6)});
             // The invoice was created inline and only its row id was kept, so the invoice id is
             // looked up from the row.
             EXPECT_EQ(QStringLiteral("DOC-S"), Outcome552(dm.QueryValue(QStringLiteral("select id_out_invoices from out_invoices_rows "
                                                                                        "where id = ?"),
                                                                         QVariantList{row})
                                                               .toLongLong(),
                                                           true, false, false, false, operDT, nullptr));
             return TRecorded{{a, b, c}, true, QStringLiteral("552"), 0};
         }},
        {"512.xml", nullptr, [&] {
             const qint64 inv = outInvoice({.Reason = ReasonPlain});
             const qint64 a = outMark(outRow(inv, Tracked, 110, 10, 1, 3), {.Sgtin = sgtinAmp()});
             const qint64 b = outMark(outRow(inv, Tracked, 99.99, 20, 2, 1), {.Sgtin = sgtin(7)});
             const qint64 c = outMark(outRow(inv, Tracked, 50, 0, 3, 2, 0), {.Box = box(8)}); // no card either
             EXPECT_EQ(QStringLiteral("DOC-S"), Outcome512(inv, true, false, false, false, operDT, nullptr));
             return TRecorded{{a, b, c}, true, QStringLiteral("512"), 0};
         }},
        {"531.xml", nullptr, [&] {
             const qint64 inv = outInvoice({.Reason = ReasonRR});
             const qint64 a = outMark(outRow(inv, Tracked, 110, 10, 1, 3), {.Sgtin = sgtinAmp()});
             const qint64 b = outMark(outRow(inv), {.Sgtin = sgtin(9)});
             // Sits in the same invoice as the two SGTINs, so the sending must succeed while
             // skipping this mark, and only two events may appear.
             outMark(outRow(inv), {.Box = box(9)}); // SGTINs only
             EXPECT_EQ(QStringLiteral("DOC-S"), Outcome531(inv, true, false, false, false, operDT, nullptr));
             return TRecorded{{a, b}, true, QStringLiteral("531"), 0};
         }},
        {"705.xml", nullptr, [&] {
             const qint64 row = outRow(outInvoice({}));
             const qint64 a = outMark(row, {.Sgtin = sgtinAmp()});
             const qint64 b = outMark(row, {.Sgtin = sgtin(10)});
             // Works from explicit lists instead of an invoice: the codes go into the document and
             // the ids into the events. The lists run in parallel, so sgtinAmp() belongs to a and
             // sgtin(10) to b.
             EXPECT_EQ(QStringLiteral("DOC-S"), Send705(Org, {sgtinAmp(), sgtin(10)}, {a, b}, true, QStringLiteral("PLACE-1"), operDT,
                                                        nullptr));
             return TRecorded{{a, b}, true, QStringLiteral("705"), 0};
         }},
        {"511.xml", nullptr, [&] {
             // Ids of this database are 64-bit.
             const qint64 a = outMark(outRow(outInvoice({})), {.Sgtin = sgtinAmp(), .Id = 5000000000123});
             EXPECT_EQ(QStringLiteral("DOC-S"), Send511(Org, {sgtinAmp()}, {a}, true, QStringLiteral("PLACE-1"), operDT, nullptr));
             return TRecorded{{a}, true, QStringLiteral("511"), 0};
         }},
        {"441.xml", nullptr, [&] {
             const qint64 inv = outInvoice({.Buyer = BuyerUnreg});
             const qint64 a = outMark(outRow(inv), {.Sgtin = sgtinAmp()});
             const qint64 b = outMark(outRow(inv, Tracked, 200, 10), {.Box = box(11)});
             EXPECT_EQ(QStringLiteral("DOC-S"), Outcome441(inv, true, false, false, false, operDT, nullptr));
             return TRecorded{{a, b}, true, QStringLiteral("441"), 0};
         }},
        {"541.xml", nullptr, [&] {
             const qint64 inv = outInvoice({.Buyer = Destroyer, .Reason = ReasonDestruction, .Contract = Contract});
             advValue(inv, 1301, QStringLiteral(" А&1 "));
             advValue(inv, 1302, QStringLiteral("15.02.2026"));
             const qint64 a = outMark(outRow(inv), {.Sgtin = sgtinAmp()});
             const qint64 b = outMark(outRow(inv), {.Box = box(12)});
             EXPECT_EQ(QStringLiteral("DOC-S"), Outcome541(inv, true, false, false, false, operDT, nullptr));
             return TRecorded{{a, b}, true, QStringLiteral("541"), 0};
         }},
        {"442.xml", nullptr, [&] {
             // The supplier has no place; its consignor's is the shipper.
             const qint64 inv = inInvoice({.Supplier = NoPlaceOrg, .Consignor = Consignor});
             const qint64 row = inRow(inv);
             const qint64 a = inMark(row, {.Sgtin = sgtinAmp()});
             const qint64 b = inMark(row, {.Box = box(13)});
             EXPECT_EQ(QStringLiteral("DOC-S"), Outcome442(inv, true, false, false, false, operDT, nullptr));
             return TRecorded{{a, b}, false, QStringLiteral("442"), 0};
         }},
    };
    for (const TGolden& c : cases) {
        SCOPED_TRACE(c.File);
        // Each case checks the total number of events, so those of the case before must go.
        // Invoices and marks are left in place, which does no harm because every case creates and
        // addresses its own.
        dm.ExecSQL(QStringLiteral("delete from in_invoices_marks_io"), {});
        dm.ExecSQL(QStringLiteral("delete from out_invoices_marks_io"), {});
        const int before = sentCount();
        const TRecorded recorded = c.Send();
        // Fatal, because without a new sending lastSent would hand back the document of the
        // previous case and the checks below would judge the wrong text.
        ASSERT_EQ(before + 1, sentCount());
        const QString sent = lastSent();
        const QByteArray got = lastSentTemplate(operDT).toUtf8();
        const QByteArray golden = goldenFile(QString::fromLatin1(c.File));
        // On a mismatch the generated text is kept in the temporary directory under the golden
        // file's name, so the two can be compared with a diff tool.
        if (golden != got)
            writeFile(QDir::temp().filePath(QString::fromLatin1(c.File)), got);
        EXPECT_EQ(golden.toStdString(), got.toStdString());
        // The comparison above uses the templated text, whereas these checks get the document
        // exactly as it was sent. The helpers return their error message, so an empty string means
        // the document was accepted.
        EXPECT_EQ(QString(), xmlError(sent));
        EXPECT_EQ(QString(), xmllint(sent));
        if (c.Xsd) {
            EXPECT_EQ(QString(), xmllint(sent, schemaOf(c.Xsd)));
        }
        checkRecorded(recorded, operDT);
    }
}

TEST_F(MDLPOutcome, OwnerCheckLeavesForeignSgtinsOut)
{
    // Registry answers by SGTIN. The second code is listed but the handler leaves it out of its
    // answer, so its value here is never used; the third differs from the supplier's id in case.
    QMap<QString, QString> owners{{sgtin(1), QStringLiteral("FOREIGN")}, {sgtin(2), QStringLiteral("")},
                                  {sgtin(3), QStringLiteral("sup-sys")}, {sgtin(4), QStringLiteral("SUP-PLACE")}};
    // Holds owners by reference, so the map must outlive every request made in this test.
    // Returning false declines any other path, which lets the document sending itself be answered
    // as usual.
    standIn->SetHandler([&owners](const TStandInRequest& q, httplib::Response& a) {
        if (!q.Path.endsWith(QLatin1String("/reestr/sgtin/public/sgtins-by-list")))
            return false;
        QJsonArray entries;
        // Answers only for codes named in the request's filter, so a sender that asks for the
        // wrong list gets no owners and its marks count as foreign.
        for (const QJsonValue& v : MDLPStandIn::Object(q.Body)[QStringLiteral("filter")][QStringLiteral("sgtins")].toArray()) {
            const QString s = v.toString();
            if (!owners.contains(s) || s == sgtin(2))
                continue; // absent from the answer
            entries << QJsonObject{{"sgtin", s}, {"prod_name", "П"}, {"sell_name", "Т"}, {"prod_d_name", "Д"},
                                   {"prod_form_name", "Ф"}, {"reg_number", "Р"}, {"drug_code", 1}, {"reg_holder", "В"},
                                   {"reg_date", "2020-01-01"}, {"status", "in_circulation"}, {"emission_type", 1},
                                   {"branch_id", owners.value(s)}};
        }
        a.set_content(MDLPStandIn::Json({{QStringLiteral("entries"), entries}}).toStdString(), "application/json");
        return true;
    });
    const QString registry = QStringLiteral("reestr/sgtin/public/sgtins-by-list");

    // Two foreign SGTINs (one absent from the answer) and a box: the box alone goes out.
    qint64 inv = inInvoice({});
    qint64 row = inRow(inv);
    inMark(row, {.Sgtin = sgtin(1)});
    inMark(row, {.Sgtin = sgtin(2)});
    const qint64 boxMark = inMark(row, {.Box = box(1)});
    int bad = -1;
    // The 1 switches the owner check on. An SGTIN the registry does not return is treated like one
    // with another owner, hence a count of 2 in bad with one known foreign code.
    EXPECT_EQ(QStringLiteral("DOC-S"), Outcome416(inv, true, false, false, false, 1, bad, operDT, nullptr));
    EXPECT_EQ(2, bad);
    EXPECT_TRUE(lastSent().contains(box(1)));
    EXPECT_FALSE(lastSent().contains(sgtin(1)));
    EXPECT_FALSE(lastSent().contains(sgtin(2)));
    EXPECT_EQ(1, eventCount(false));
    EXPECT_EQ(1, AsInteger(dm.QueryValue(QStringLiteral("select count(*) from in_invoices_marks_io where id_in_invoices_marks = ?"),
                                         QVariantList{boxMark})));
    // The log line names the owner the registry gave, so it is checked for the first code and not
    // for the one that was absent from the answer.
    const QString log = QString::fromUtf8(readFile(GetLogFilesDir() + QStringLiteral("MDLPOutcome416.log")));
    EXPECT_TRUE(log.contains(QStringLiteral("Пропуск: ") + sgtin(1) + QStringLiteral(" : принадлежит FOREIGN")));

    // Owners named by the supplier's id (any case) or its place stay in.
    inv = inInvoice({});
    row = inRow(inv);
    inMark(row, {.Sgtin = sgtin(3)});
    inMark(row, {.Sgtin = sgtin(4)});
    EXPECT_EQ(QStringLiteral("DOC-S"), Outcome416(inv, true, false, false, false, 1, bad, operDT, nullptr));
    // The variable still held 2 from the call before, so 0 here shows that the count is per call
    // and does not accumulate.
    EXPECT_EQ(0, bad);
    EXPECT_TRUE(lastSent().contains(sgtin(3)) && lastSent().contains(sgtin(4)));

    // Boxes only: nothing to ask, nothing foreign.
    inv = inInvoice({});
    inMark(inRow(inv), {.Box = box(2)});
    // Taken just before the call so that the equality below shows the registry was not queried at
    // all, not merely that the answer changed nothing.
    const int asked = Count(registry);
    EXPECT_EQ(QStringLiteral("DOC-S"), Outcome416(inv, true, false, false, false, 1, bad, operDT, nullptr));
    EXPECT_EQ(0, bad);
    EXPECT_EQ(asked, Count(registry));

    // Only foreign SGTINs: refused with its own class, nothing sent or written.
    inv = inInvoice({});
    row = inRow(inv);
    inMark(row, {.Sgtin = sgtin(1)});
    inMark(row, {.Sgtin = sgtin(2)});
    // Both counts already include the earlier sendings of this test, so the refusal is judged by
    // their staying the same and not by zero.
    const int sent = sentCount(), events = eventCount(false);
    try {
        Outcome416(inv, true, false, false, false, 1, bad, operDT, nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const EMDLPExceptionCheckOwner& e) {
        EXPECT_EQ(QStringLiteral("Ошибка (OutCome416): Нет марок, принадлежащих поставщику, документ не отправлен"), e.message());
    }
    // The counter is filled in even though the call ended in an exception, so a caller can still
    // report how many marks were foreign.
    EXPECT_EQ(2, bad);
    EXPECT_EQ(sent, sentCount());
    EXPECT_EQ(events, eventCount(false));
}

TEST_F(MDLPOutcome, AStopDuringTheOwnerCheckSendsNothing)
{
    const qint64 inv = inInvoice({});
    // Has to be an SGTIN: with boxes only the registry is not asked, and the check where the stop
    // is expected would have nothing to do.
    inMark(inRow(inv), {.Sgtin = sgtin(1)});
    TMyWait wait(QStringLiteral("МДЛП"), nullptr, nullptr, true);
    // Set before the call, so the stop is already pending when the sender starts its work.
    wait.SetStopped(true);
    int bad = 0;
    try {
        Outcome416(inv, true, false, false, false, 1, bad, operDT, &wait);
        ADD_FAILURE() << "no exception";
    } catch (const EAbort& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Ошибка (OutCome416): "))) << e.message().toStdString();
    }
    EXPECT_EQ(0, sentCount());
    EXPECT_EQ(0, eventCount(false));
}

TEST_F(MDLPOutcome, BoxDetailOnlyForSuppliersThatAskForIt)
{
    // A GTIN of 13 digits: refused with the flag, not looked at without it.
    for (const qint64 supplier : {SupplierBoxes, Supplier}) {
        const qint64 inv = inInvoice({.Supplier = supplier});
        inMark(inRow(inv), {.Box = box(1), .Gtin = QStringLiteral("0460123456789"), .Seria = QStringLiteral("S1")});
        int bad = 0;
        if (supplier == SupplierBoxes) {
            EXPECT_EQ(QStringLiteral("EMDLP: Ошибка (OutCome416): Указанный GTIN для SSCC имеет неверную длину (13)"),
                      failure([&] { Outcome416(inv, true, false, false, false, 0, bad, operDT, nullptr); }));
        } else {
            Outcome416(inv, true, false, false, false, 0, bad, operDT, nullptr);
            EXPECT_TRUE(lastSent().contains(QStringLiteral("\t\t\t\t<sscc_detail><sscc>") + box(1) + QStringLiteral("</sscc></sscc_detail>\r\n")));
        }
    }
}

TEST_F(MDLPOutcome, OperationDateOf416)
{
    int bad = 0;
    // Cuts the text between the operation_date tags out of the last document. The 16 is the length
    // of the opening tag: 14 letters and underscore plus two brackets.
    auto sentOperDate = [&] {
        const QString doc = lastSent();
        const qsizetype from = doc.indexOf(QStringLiteral("<operation_date>")) + 16;
        return doc.mid(from, doc.indexOf(QStringLiteral("</operation_date>")) - from);
    };
    // Created at 10:15: a minute later.
    qint64 inv = inInvoice({.Created = QDateTime(QDate(2026, 3, 2), QTime(10, 15))});
    inMark(inRow(inv), {.Sgtin = sgtin(1)});
    // An invalid date leaves the choice to the sender; the tests that pass operDT bypass the rule
    // checked here.
    Outcome416(inv, true, false, false, false, 0, bad, QDateTime(), nullptr);
    EXPECT_EQ(DateTimeToUTCString(QDateTime(QDate(2026, 3, 2), QTime(10, 16)), true), sentOperDate());

    // Not created: the later of the two dates as midnight UTC.
    inv = inInvoice({.Date = QDate(2026, 3, 2), .SupplierDate = QDate(2026, 3, 4)});
    inMark(inRow(inv), {.Sgtin = sgtin(2)});
    Outcome416(inv, true, false, false, false, 0, bad, QDateTime(), nullptr);
    EXPECT_EQ(DateTimeToUTCString(QDateTime(QDate(2026, 3, 4), QTime(0, 0), QTimeZone::utc()).toLocalTime(), true), sentOperDate());

    // The setting on: now.
    TMyDBIniFile(nullptr, *dm.Ini()).SetMDLPOperDTNowIn(true);
    inv = inInvoice({.Created = QDateTime(QDate(2026, 3, 2), QTime(10, 15))});
    const qint64 m = inMark(inRow(inv), {.Sgtin = sgtin(3)});
    // The second of slack here and in the upper bound allows for the stored time being less
    // precise than the clock.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    Outcome416(inv, true, false, false, false, 0, bad, QDateTime(), nullptr);
    const QDateTime recorded =
        dm.QueryValue(QStringLiteral("select oper_dt from in_invoices_marks_io where id_in_invoices_marks = ?"), QVariantList{m})
            .toDateTime();
    EXPECT_LE(before, recorded);
    EXPECT_GE(QDateTime::currentDateTime().addSecs(1), recorded);
}

TEST_F(MDLPOutcome, OperationDateOfOutgoingInvoices)
{
    auto recorded = [&](qint64 Mark) {
        return dm.QueryValue(QStringLiteral("select oper_dt from out_invoices_marks_io where id_out_invoices_marks = ?"),
                             QVariantList{Mark})
            .toDateTime();
    };
    const QDateTime created(QDate(2026, 3, 5), QTime(9, 30));
    // 552 follows the rule: created + 60 s, else DATE_DOC as midnight UTC.
    qint64 m = outMark(outRow(outInvoice({.Reason = ReasonWithdrawal, .Created = created})), {.Sgtin = sgtin(1)});
    Outcome552(m, false, false, false, false, QDateTime(), nullptr);
    EXPECT_EQ(created.addSecs(60), recorded(m));
    m = outMark(outRow(outInvoice({.Reason = ReasonWithdrawal})), {.Sgtin = sgtin(2)});
    Outcome552(m, false, false, false, false, QDateTime(), nullptr);
    EXPECT_EQ(QDateTime(QDate(2026, 3, 5), QTime(0, 0), QTimeZone::utc()).toLocalTime(), recorded(m));
    // 531 skips it, and so does 552 with the outgoing setting on (the incoming one changes nothing).
    TMyDBIniFile(nullptr, *dm.Ini()).SetMDLPOperDTNowIn(true);
    // Taken once and used for both "now" checks below; the later one holds as well, since it
    // happens after this moment.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    m = outMark(outRow(outInvoice({.Reason = ReasonRR, .Created = created})), {.Sgtin = sgtin(3)});
    Outcome531(m, false, false, false, false, QDateTime(), nullptr);
    EXPECT_LE(before, recorded(m));
    m = outMark(outRow(outInvoice({.Reason = ReasonWithdrawal, .Created = created})), {.Sgtin = sgtin(4)});
    Outcome552(m, false, false, false, false, QDateTime(), nullptr);
    // The incoming setting is already on here, yet the result is still 9:31, which shows that the
    // two directions read separate settings.
    EXPECT_EQ(created.addSecs(60), recorded(m));
    TMyDBIniFile(nullptr, *dm.Ini()).SetMDLPOperDTNowOut(true);
    m = outMark(outRow(outInvoice({.Reason = ReasonWithdrawal, .Created = created})), {.Sgtin = sgtin(5)});
    Outcome552(m, false, false, false, false, QDateTime(), nullptr);
    EXPECT_LE(before, recorded(m));
}

TEST_F(MDLPOutcome, SelectionOptionsOf416)
{
    const qint64 inv = inInvoice({});
    const qint64 marked = inRow(inv, Tracked, CardMarked);
    const qint64 plain = inRow(inv, Tracked, CardPlain);
    // Codes one character too short or too long on either side of the regular lengths, 27 for an
    // SGTIN and 18 for a box. They are still sent unless well-formed codes are asked for.
    const QString sgtin26 = sgtin(1).left(26), sgtin28 = sgtin(2) + u'8', box17 = box(3).left(17), box19 = box(4) + u'9';
    inMark(marked, {.Sgtin = sgtin26});
    inMark(marked, {.Sgtin = sgtin28});
    inMark(marked, {.Box = box17});
    inMark(marked, {.Box = box19});
    // A status of 2 means this mark is not new, so the run for new marks must drop it while the
    // other runs keep it, including the one that filters by length.
    inMark(marked, {.Sgtin = sgtin(5), .IOStatus = 2});
    inMark(plain, {.Sgtin = sgtin(6)});
    const qint64 good = inMark(marked, {.Sgtin = sgtin(7)});
    int bad = 0;
    struct Case
    {
        bool OnlyIsMarked, OnlyNew, OnlyGood;
        QStringList In, Out;
    };
    // The run with new marks only goes first: the others send its marks again.
    const Case cases[] = {
        {true, true, false, {sgtin26, sgtin28, box17, box19, sgtin(7)}, {sgtin(5), sgtin(6)}},
        {false, false, false, {sgtin26, sgtin28, box17, box19, sgtin(5), sgtin(6), sgtin(7)}, {}},
        {false, false, true, {sgtin(5), sgtin(6), sgtin(7)}, {sgtin26, sgtin28, box17, box19}},
    };
    for (const Case& c : cases) {
        Outcome416(inv, true, c.OnlyIsMarked, c.OnlyNew, c.OnlyGood, 0, bad, operDT, nullptr);
        const QString doc = lastSent();
        for (const QString& s : c.In)
            EXPECT_TRUE(doc.contains(u'>' + s + u'<')) << s.toStdString();
        for (const QString& s : c.Out)
            EXPECT_FALSE(doc.contains(u'>' + s + u'<')) << s.toStdString();
    }
    // One mark: the one asked for.
    Outcome416(good, false, false, false, false, 0, bad, operDT, nullptr);
    // Each mark goes out in a union element of its own, so the number of these elements is the
    // number of marks sent.
    EXPECT_EQ(1, lastSent().count(QStringLiteral("<union>")));
    EXPECT_TRUE(lastSent().contains(sgtin(7)));
}

TEST_F(MDLPOutcome, ASecondRunWithNewMarksOnlySendsNothing)
{
    const qint64 inv = inInvoice({});
    const qint64 row = inRow(inv);
    const qint64 first = inMark(row, {.Sgtin = sgtin(1)});
    inMark(row, {.Box = box(2)});
    int bad = 0;
    Outcome416(inv, true, false, true, false, 0, bad, operDT, nullptr);
    EXPECT_EQ(1, sentCount());
    EXPECT_EQ(2, lastSent().count(QStringLiteral("<union>")));
    // Sent with result 0: the status stays empty, yet the marks are not new any more.
    EXPECT_TRUE(dm.QueryValue(QStringLiteral("select io_status from in_invoices_marks where id = ?"), QVariantList{first}).isNull());
    const QString none = QStringLiteral("EMDLP: Ошибка (OutCome416): Не найдено подходящих марок для ");
    // The message names what the id stands for: a document when the whole invoice was asked for, a
    // row when it was a single mark, as in the next check.
    EXPECT_EQ(none + QStringLiteral("указанного документа с ID=%1").arg(inv),
              failure([&] { Outcome416(inv, true, false, true, false, 0, bad, operDT, nullptr); }));
    EXPECT_EQ(none + QStringLiteral("указанной строки с ID=%1").arg(first),
              failure([&] { Outcome416(first, false, false, true, false, 0, bad, operDT, nullptr); }));
    EXPECT_EQ(1, sentCount());

    // A mark whose request MDLP refused is new again; once sent anew it is not.
    const qint64 refused = inMark(row, {.Sgtin = sgtin(3)});
    // An earlier event with result 2 stands for the refusal. Its old date keeps it behind the
    // event that the next call writes, so after that call the latest event has no result and the
    // mark is no longer new.
    dm.ExecSQL(QStringLiteral("insert into in_invoices_marks_io (id_in_invoices_marks, io_type, document_id, document_dt, "
                              "doc_type, oper_result) values (?, 1, 'OLD', '2020-01-01 10:00', '416', 2)"),
               QVariantList{refused});
    Outcome416(inv, true, false, true, false, 0, bad, operDT, nullptr);
    EXPECT_EQ(2, sentCount());
    EXPECT_EQ(1, lastSent().count(QStringLiteral("<union>")));
    EXPECT_TRUE(lastSent().contains(sgtin(3)));
    EXPECT_EQ(none + QStringLiteral("указанного документа с ID=%1").arg(inv),
              failure([&] { Outcome416(inv, true, false, true, false, 0, bad, operDT, nullptr); }));
    EXPECT_EQ(2, sentCount());
    // Without the option the marks go again.
    Outcome416(inv, true, false, false, false, 0, bad, operDT, nullptr);
    EXPECT_EQ(3, sentCount());
    // All three marks of the row return, whether their last event followed a refusal or not.
    EXPECT_EQ(3, lastSent().count(QStringLiteral("<union>")));
}

TEST_F(MDLPOutcome, ARecordingFailureAfterTheSendingNamesTheDocument)
{
    const qint64 inv = inInvoice({});
    const qint64 row = inRow(inv);
    const qint64 first = inMark(row, {.Sgtin = sgtin(1)});
    const qint64 second = inMark(row, {.Sgtin = sgtin(2)});
    dm.ExecSQL(QStringLiteral("create exception e_test_io 'запись события невозможна'"), {});
    // Fails the event of the second mark only, so the document is already sent and one event
    // written when the error strikes. The exception must exist before the trigger that raises it,
    // and the id is spliced in because the text of a trigger takes no parameters.
    dm.ExecSQL(QStringLiteral("create trigger test_io_bi for in_invoices_marks_io before insert as begin "
                              "if (new.id_in_invoices_marks = ") + QString::number(second)
                   + QStringLiteral(") then exception e_test_io; end"),
               {});
    int bad = 0;
    QString message;
    try {
        // No explicit failure is needed for a call that does not throw: message then stays empty
        // and the prefix check below fails.
        Outcome416(inv, true, false, false, false, 0, bad, operDT, nullptr);
    } catch (const Exception& e) {
        message = e.message();
    }
    EXPECT_TRUE(message.startsWith(QStringLiteral("Ошибка (OutCome416): "))) << message.toStdString();
    // The document has already reached MDLP at this point, so its id must survive in the error and
    // in the log; otherwise nothing would tie the unrecorded marks to it.
    EXPECT_TRUE(message.contains(QStringLiteral("ID документа МДЛП: DOC-S"))) << message.toStdString();
    EXPECT_TRUE(QString::fromUtf8(readFile(GetLogFilesDir() + QStringLiteral("MDLPOutcome416.log"))).contains(QStringLiteral("DOC-S")));
    // The mark before the failing one is recorded, the failing one is not.
    EXPECT_EQ(1, eventCount(false));
    EXPECT_EQ(1, AsInteger(dm.QueryValue(QStringLiteral("select count(*) from in_invoices_marks_io where id_in_invoices_marks = ?"),
                                         QVariantList{first})));
}

TEST_F(MDLPOutcome, ShipmentVariants)
{
    // 541 for a reason without a destruction reason: no such element.
    qint64 inv = outInvoice({.Buyer = Destroyer, .Reason = ReasonDestructionNoReason, .Contract = Contract});
    advValue(inv, 1301, QStringLiteral("А-1"));
    advValue(inv, 1302, QStringLiteral("15.02.2026"));
    outMark(outRow(inv), {.Sgtin = sgtin(1)});
    Outcome541(inv, true, false, false, false, operDT, nullptr);
    // The closing detail tag follows the type directly, which leaves no room for a reason element
    // between them.
    EXPECT_TRUE(lastSent().contains(QStringLiteral("<destruction_type>1</destruction_type>\r\n\t\t\t</detail>")));
    EXPECT_FALSE(lastSent().contains(QStringLiteral("destruction_reason")));

    // 441 under a contract writes its type; a person is named by the INN alone; a buyer with a
    // participant id by that id.
    dm.ExecSQL(QStringLiteral("update orgs set inn = '500100732259', kpp = null where id = ?"), {BuyerUnreg});
    inv = outInvoice({.Buyer = BuyerUnreg, .Contract = Contract});
    outMark(outRow(inv), {.Sgtin = sgtin(2)});
    Outcome441(inv, true, false, false, false, operDT, nullptr);
    EXPECT_TRUE(lastSent().contains(QStringLiteral("\r\n  <contract_type>2</contract_type>\r\n")));
    EXPECT_TRUE(lastSent().contains(QStringLiteral("<receiver_info><receiver_inn><fl><inn>500100732259</inn></fl></receiver_inn></receiver_info>")));
    // Clears the INN as well, and the KPP is still null from the step above, so the participant id
    // is all that is left to name the buyer.
    dm.ExecSQL(QStringLiteral("update orgs set mdlp_sys_id = 'UNREG-SYS', inn = null where id = ?"), {BuyerUnreg});
    inv = outInvoice({.Buyer = BuyerUnreg});
    outMark(outRow(inv), {.Sgtin = sgtin(3)});
    Outcome441(inv, true, false, false, false, operDT, nullptr);
    EXPECT_TRUE(lastSent().contains(QStringLiteral("<receiver_info><receiver_id>UNREG-SYS</receiver_id></receiver_info>")));
}
