// Schemes 415 and 417, 701 both ways, 912, 431 and 702: the documents sent, the marks recorded, and
// what each scheme selects, checks and writes.
#include "mdlp/tests/MDLPOutcomeSchemesFixture.h"

#include "services/MDLPUtilsCodes.h"
#include "shell/MyDBIniUnit.h"
#include "testkit/RefusingTrigger.h"

#include <QTimeZone>
#include <functional>

using namespace TMDLPUtils;

namespace {

// An unreadable or absent golden yields an empty array rather than a failure here; the comparison
// in the test then fails, and the produced document is written to the temp directory.
QByteArray goldenOf(const QString& Name)
{
    QFile f(QStringLiteral(OST_TEST_DATA_DIR "/outcome/") + Name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Adds to the fixture what the tests below share: the check of the recorded events, and small
// reads of the database and of the last sent document.
class MDLPOutcomeSchemes : public MDLPOutcomeSchemesTest
{
protected:
    // The marks a document recorded, with the acceptance type and the status each has afterwards
    // (a null QVariant: null).
    struct TRecorded
    {
        // This list is exhaustive: its length is compared with the event count, so a mark that is
        // expected to be skipped must be left out of it.
        QList<qint64> Marks;
        // Chooses the outgoing or the incoming tables, for the events as well as for the marks.
        bool Out = false;
        QString DocType;
        // 0 and null are different expectations. After 415 a mark must have sent_type 0 and a null
        // io_status, while after 912 both must be null.
        QVariant SentType, IOStatus;
    };

    // Works in two directions: the count catches events of marks that should have been skipped,
    // the loop catches listed marks with a missing or wrong event. It relies on the event tables
    // being emptied before the send, and on the document having been sent with operDT, since that
    // is the OPER_DT expected.
    void checkRecorded(const TRecorded& R)
    {
        // The prefix builds both the table name and its key column, for example
        // in_invoices_marks_io and id_in_invoices_marks; SQL parameters can carry values but not
        // names.
        const QString t = R.Out ? QStringLiteral("out") : QStringLiteral("in");
        EXPECT_EQ(R.Marks.size(), eventCount(R.Out));
        for (const qint64 m : R.Marks) {
            SCOPED_TRACE(m);
            const auto io = dm.ReadQuery(QStringLiteral("select * from ") + t + QStringLiteral("_invoices_marks_io where id_") + t
                                             + QStringLiteral("_invoices_marks = ? and document_id = 'DOC-S'"),
                                         QVariantList{m});
            // The field reads below need a row, so a missing event ends this check. ASSERT leaves
            // only this function; the caller goes on with its next case.
            ASSERT_EQ(1, io->RecordCount());
            EXPECT_EQ(R.DocType, io->FieldByName(QStringLiteral("DOC_TYPE"))->AsString());
            // Events of documents we send have type 1; those the fixture's event() inserts as
            // received have type 2.
            EXPECT_EQ(1, io->FieldByName(QStringLiteral("IO_TYPE"))->AsInteger());
            EXPECT_EQ(operDT, io->FieldByName(QStringLiteral("OPER_DT"))->AsDateTime());
            const auto mark = dm.ReadQuery(QStringLiteral("select sent_type, io_status from ") + t
                                               + QStringLiteral("_invoices_marks where id = ?"),
                                           QVariantList{m});
            // Turns a null field into a null QVariant before it is read as a number, so that a
            // null cannot be taken for an expected 0.
            auto value = [&](const char* F) {
                const TField* f = mark->FieldByName(QLatin1String(F));
                return f->IsNull() ? QVariant() : QVariant(f->AsInteger());
            };
            EXPECT_EQ(R.SentType, value("SENT_TYPE"));
            EXPECT_EQ(R.IOStatus, value("IO_STATUS"));
        }
    }

    // The tests often hold just the row id that outRow returned, while the Outcome functions take
    // the invoice id when their first flag is true.
    qint64 invoiceOf(qint64 OutRow)
    {
        return dm.QueryValue(QStringLiteral("select id_out_invoices from out_invoices_rows where id = ?"), QVariantList{OutRow})
            .toLongLong();
    }
    // Cuts the text between the tags of the last sent document; 16 is the length of
    // "<operation_date>". The document must contain that element.
    QString sentOperDate()
    {
        const QString doc = lastSent();
        const qsizetype from = doc.indexOf(QStringLiteral("<operation_date>")) + 16;
        return doc.mid(from, doc.indexOf(QStringLiteral("</operation_date>")) - from);
    }
    // Counts the incoming marks of all invoices, so it is useful for comparing before and after,
    // not as an absolute number.
    int marksCount() { return AsInteger(dm.QueryValue(QStringLiteral("select count(*) from in_invoices_marks"), {})); }
};

// Table-driven: each case prepares its own invoice, sends it and returns what should have been
// recorded; the loop at the end compares the document with its golden and the events with that
// record. To add a scheme, add a case and a golden file of the same name.
TEST_F(MDLPOutcomeSchemes, EverySchemeSendsItsDocumentAndRecordsItsMarks)
{
    struct TGolden
    {
        // Serves as the golden's name, as the trace label and as the name of the file written to
        // the temp directory on a mismatch.
        const char* File;
        std::function<TRecorded()> Send;
    };
    // The lambdas run when the loop calls Send, not here, so the events left by one case are
    // already deleted when the next one prepares its data.
    const TGolden cases[] = {
        {"415.xml", [&] {
             // The consignee and the contract with type, source and public number bring the
             // optional parts of 415 into play; AcceptanceVariants covers the invoices without
             // them.
             const qint64 inv = outInvoice({.Consignee = Consignee, .Contract = Contract415});
             const qint64 r1 = outRow(inv), r2 = outRow(inv, Tracked, 123.45, 20);
             const qint64 a = outMark(r1, {.Sgtin = sgtinAmp()});
             const qint64 b = outMark(r1, {.Box = box(1)});
             const qint64 c = outMark(r2, {.Sgtin = sgtin(2)});
             outMark(outRow(inv, Untracked), {.Sgtin = sgtin(3)}); // not under tracking
             // Starts this mark at 1, so the 0 expected afterwards shows that sending 415 writes
             // sent_type, not merely that it was 0 from the beginning.
             setMark(true, a, QStringLiteral("sent_type = 1"));
             // The returned document id is the one checkRecorded looks the events up by.
             EXPECT_EQ(QStringLiteral("DOC-S"), Outcome415(inv, true, false, false, false, operDT, nullptr));
             // The mark of the untracked goods is missing from the list, so three events are
             // expected although the invoice holds four marks.
             return TRecorded{{a, b, c}, true, QStringLiteral("415"), 0, {}};
         }},
        {"417.xml", [&] {
             const qint64 row = outRow(outInvoice({.Reason = ReasonReturn}));
             const qint64 a = outMark(row, {.Sgtin = sgtinAmp()});
             const qint64 b = outMark(row, {.Box = box(3)});
             EXPECT_EQ(QStringLiteral("DOC-S"), Outcome417(invoiceOf(row), true, false, false, false, operDT, nullptr));
             return TRecorded{{a, b}, true, QStringLiteral("417"), 0, {}};
         }},
        {"701in.xml", [&] {
             // The consignor's place even though the supplier has one.
             const qint64 inv = inInvoice({.Consignor = Consignor});
             const qint64 row = inRow(inv);
             const qint64 a = inMark(row, {.Sgtin = sgtinAmp(), .IOStatus = 1});
             const qint64 b = inMark(row, {.Box = box(4), .IOStatus = 1});
             inMark(row, {.Sgtin = sgtin(5), .Parent = b, .IOStatus = 1}); // unpacked from the box
             inMark(row, {.Sgtin = sgtin(6), .IOStatus = 6});               // confirmed already
             EXPECT_EQ(QStringLiteral("DOC-S"), Outcome701In(inv, true, false, true, false, operDT, nullptr));
             // The child mark and the mark with status 6 must get no event. The two reported marks
             // keep the status 1 they started with.
             return TRecorded{{a, b}, false, QStringLiteral("701"), 0, 1};
         }},
        {"701out.xml", [&] {
             const qint64 row = outRow(outInvoice({.Consignee = Consignee}));
             const qint64 a = outMark(row, {.Sgtin = sgtinAmp(), .IOStatus = 1});
             const qint64 b = outMark(row, {.Box = box(5), .IOStatus = 1});
             outMark(row, {.Sgtin = sgtin(7)}); // no request received
             EXPECT_EQ(QStringLiteral("DOC-S"), Outcome701Out(invoiceOf(row), true, false, true, false, false, operDT, nullptr));
             // An outgoing confirmation leaves sent_type at 1, where the incoming one above leaves
             // 0. The mark without a status is not recorded.
             return TRecorded{{a, b}, true, QStringLiteral("701"), 1, 1};
         }},
        {"912.xml", [&] {
             const qint64 a = inMark(inRow(inInvoice({})), {.Box = box(20)});
             // The content must be scripted before the call, because Unpack912 asks the registry
             // what the box holds.
             boxContent(box(20), {box(21)}, {sgtinAmp(), sgtin(22)});
             EXPECT_EQ(QStringLiteral("DOC-S"), Unpack912(Org, box(20), false, operDT, nullptr));
             // The box mark alone gets an event. The packages and the inner box written under it
             // must not, or the event count would exceed one.
             return TRecorded{{a}, false, QStringLiteral("912"), {}, {}};
         }},
        {"431in.xml", [&] {
             // From our second place to our first; the participant id is the parent's on both sides.
             const qint64 inv = inInvoice({.Supplier = Storage2, .Reason = ReasonTransfer});
             const qint64 row = inRow(inv);
             const qint64 a = inMark(row, {.Sgtin = sgtinAmp()});
             const qint64 b = inMark(row, {.Box = box(6)});
             inMark(row, {.Sgtin = sgtin(8), .Parent = b});
             // The first flag chooses the incoming tables (true) or the outgoing ones (false); the
             // second tells whether the id is an invoice's or a mark's. The next case passes false
             // and true for an outgoing invoice.
             EXPECT_EQ(QStringLiteral("DOC-S"), Outcome431(inv, true, true, false, false, false, operDT, nullptr));
             return TRecorded{{a, b}, false, QStringLiteral("431"), {}, {}};
         }},
        {"431out.xml", [&] {
             // The two marks lie in different rows, so this also shows that an invoice id gathers
             // the marks of all its rows into one document.
             const qint64 inv = outInvoice({.Buyer = Storage2, .Reason = ReasonReturn});
             const qint64 a = outMark(outRow(inv), {.Sgtin = sgtinAmp()});
             const qint64 b = outMark(outRow(inv), {.Box = box(9)});
             EXPECT_EQ(QStringLiteral("DOC-S"), Outcome431(inv, false, true, false, false, false, operDT, nullptr));
             return TRecorded{{a, b}, true, QStringLiteral("431"), {}, {}};
         }},
        {"702.xml", [&] {
             // The supplier has no place; its consignor's is the shipper.
             const qint64 inv = inInvoice({.Supplier = NoPlaceOrg, .Consignor = Consignor});
             const qint64 row = inRow(inv);
             const qint64 a = inMark(row, {.Sgtin = sgtinAmp()});
             const qint64 b = inMark(inRow(inv, Tracked, CardMarked, 99.99, 20), {.Box = box(10)});
             inMark(row, {.Sgtin = sgtin(11), .Parent = b});
             // The narcotic and the precursor mark are absent from the expected list: with these
             // flags 702 records neither of them, nor the child of the box.
             inMark(inRow(inv, Narcotic), {.Sgtin = sgtin(12)});
             inMark(inRow(inv, Precursor), {.Sgtin = sgtin(13)});
             // The invalid date sets no limit on the last event, and receive type 0 is sent as 1,
             // as PostingSelectsUnansweredRequests checks.
             EXPECT_EQ(QStringLiteral("DOC-S"), Outcome702(inv, true, false, false, false, false, QDateTime(), 0, operDT, nullptr));
             return TRecorded{{a, b}, false, QStringLiteral("702"), {}, {}};
         }},
    };
    for (const TGolden& c : cases) {
        SCOPED_TRACE(c.File);
        // checkRecorded compares the total number of events. Without this the 417 case would find
        // the three events of 415 besides its own two, five instead of two.
        dm.ExecSQL(QStringLiteral("delete from in_invoices_marks_io"), {});
        dm.ExecSQL(QStringLiteral("delete from out_invoices_marks_io"), {});
        const int before = sentCount();
        const TRecorded recorded = c.Send();
        // Without exactly one new document lastSent() would return one of an earlier case, so the
        // test stops here.
        ASSERT_EQ(before + 1, sentCount());
        const QString sent = lastSent();
        // The golden is compared with the templated text, while the two XML checks below take the
        // document as it was sent.
        const QByteArray got = lastSentTemplate(operDT).toUtf8();
        const QByteArray golden = goldenOf(QString::fromLatin1(c.File));
        // Leaves the produced text under the golden's name, ready to be compared with it or, after
        // an intended change of the format, to replace it.
        if (golden != got)
            writeFile(QDir::temp().filePath(QString::fromLatin1(c.File)), got);
        EXPECT_EQ(golden.toStdString(), got.toStdString());
        EXPECT_EQ(QString(), xmlError(sent));
        EXPECT_EQ(QString(), xmllint(sent));
        checkRecorded(recorded);
    }
}

TEST_F(MDLPOutcomeSchemes, AcceptanceVariants)
{
    // A return basis: 415 turns over with type 2; no contract, or one of zeros and a number of blanks,
    // writes source and type 1 and no number.
    for (const qint64 contract : {qint64(0), qint64(ContractBlank)}) {
        const qint64 row = outRow(outInvoice({.Reason = ReasonReturn, .Contract = contract}));
        outMark(row, {.Sgtin = sgtin(1)});
        Outcome415(invoiceOf(row), true, false, false, false, operDT, nullptr);
        // The fragment pins tabs, spaces and CR LF as well as the values, and also the order of
        // the elements.
        EXPECT_TRUE(lastSent().contains(QStringLiteral("\t\t<turnover_type>2</turnover_type>\r\n    <source>1</source>\r\n"
                                                       "    <contract_type>1</contract_type>\r\n\t\t<order_details>")));
        // With no usable number the element has to be absent altogether, not present and empty.
        EXPECT_FALSE(lastSent().contains(QStringLiteral("contract_num")));
    }
    // A consignee without a place leaves the buyer's.
    // With OnlyGoodSGTIN a box of 18 characters stays and one of 20 does not.
    const qint64 row = outRow(outInvoice({.Consignee = NoPlaceOrg}));
    outMark(row, {.Box = box(2)});
    // box(3) has 18 characters, and the two added digits make it 20.
    outMark(row, {.Box = box(3) + QStringLiteral("12")});
    Outcome415(invoiceOf(row), true, false, false, true, operDT, nullptr);
    EXPECT_TRUE(lastSent().contains(QStringLiteral("<receiver_id>BUY-PLACE</receiver_id>")));
    EXPECT_TRUE(lastSent().contains(box(2)));
    // Searching for the 18-character start proves that the long number was neither sent whole nor
    // cut down to a valid length.
    EXPECT_FALSE(lastSent().contains(box(3)));
}

// The status check is switched on by the last flag of Outcome701Out. The test first collects one
// error of each kind in a single refusal, then shows which marks are asked about at all.
TEST_F(MDLPOutcomeSchemes, StatusCheckOf701Out)
{
    // The registry: "failed…" SGTINs fail, "absent…" ones are missing, the others carry the
    // status and owner given.
    QMap<QString, std::pair<QString, QString>> registry;
    standIn->SetHandler([&registry](const TStandInRequest& q, httplib::Response& a) {
        if (!q.Path.endsWith(QLatin1String("/reestr/sgtin/sgtins-by-list")))
            return false;
        QJsonArray entries, failed;
        for (const QJsonValue v : MDLPStandIn::Object(q.Body)[QStringLiteral("filter")][QStringLiteral("sgtins")].toArray()) {
            // An SGTIN has three ways to be answered: as a failed entry, as a found entry, or,
            // when the map lacks it, in neither list. The last is what the check must report as
            // not found.
            const QString s = v.toString();
            if (s.startsWith(QLatin1String("failed")))
                failed << QJsonObject{{"sgtin", s}, {"error_code", 4}, {"error_desc", "нет доступа"}};
            else if (registry.contains(s))
                entries << QJsonObject{{"sgtin", s}, {"status", registry[s].first}, {"sys_id", registry[s].second}};
        }
        a.set_content(MDLPStandIn::Json({{"entries", entries}, {"failed_entries", failed}, {"total", int(entries.size())}})
                          .toStdString(),
                      "application/json");
        return true;
    });
    const QString realization = QStringLiteral("in_realization");
    registry[sgtin(1)] = {realization, QStringLiteral("PLACE-1")};        // our place
    // The blanks around the participant id must not matter: this SGTIN is expected to pass.
    registry[sgtin(2)] = {realization, QStringLiteral(" SYS-1 ")};        // our participant
    registry[sgtin(3)] = {QStringLiteral("in_circulation"), QStringLiteral("PLACE-1")};
    registry[sgtin(4)] = {realization, QStringLiteral("12345")};          // another place
    registry[sgtin(5)] = {realization, QStringLiteral("OTHER")};          // another participant
    // A place made of digits is needed to tell the two owner comparisons apart: the expected
    // message sets 12345 against the place 777, but OTHER against the participant SYS-1.
    dm.ExecSQL(QStringLiteral("update orgs set mdlp_storage_id = '777' where id = ?"), {Storage});
    // Replaces the owner given above, which no longer matches the storage's new place; the blanks
    // again must not matter.
    registry[sgtin(1)].second = QStringLiteral(" 777 ");
    // Both words have six letters and replace the first six characters, so the length of the SGTIN
    // stays the same.
    const QString failedSgtin = QStringLiteral("failed") + sgtin(6).mid(6);
    const QString absent = QStringLiteral("absent") + sgtin(7).mid(6);

    // Builds a fresh invoice for each call and returns the text of the exception, or "(no
    // exception)" when the document went out.
    auto run = [&](const QStringList& Sgtins, const QStringList& Boxes) {
        const qint64 row = outRow(outInvoice({}));
        for (const QString& s : Sgtins)
            outMark(row, {.Sgtin = s});
        for (const QString& b : Boxes)
            outMark(row, {.Box = b});
        return failure([&] { Outcome701Out(invoiceOf(row), true, false, false, false, true, operDT, nullptr); });
    };
    const int sent = sentCount();
    // All errors come in one message rather than the first alone. The two good SGTINs and the box
    // are not named. sgtin(3) is reported for its status only, although its owner PLACE-1 does not
    // match 777 either: a wrong status hides a wrong owner.
    EXPECT_EQ(QStringLiteral("EMDLP: Ошибка (MDLPOutcome701Out): Ошибки при проверке статусов SGTIN:\r\n")
                  + failedSgtin + QStringLiteral(": нет доступа\r\n") + absent + QStringLiteral(": не найден!\r\n") + sgtin(3)
                  + QStringLiteral(": неверный статус: in_circulation: ") + GetStatusSGTINText(QStringLiteral("in_circulation"))
                  + QStringLiteral("\r\n") + sgtin(4) + QStringLiteral(": неверный SYS_ID: 12345: в запросе: 777\r\n") + sgtin(5)
                  + QStringLiteral(": неверный SYS_ID: OTHER: в запросе: SYS-1"),
              run({sgtin(1), failedSgtin, absent, sgtin(2), sgtin(3), sgtin(4), sgtin(5)}, {box(1)}));
    // One bad SGTIN refuses the whole document: nothing is sent, and no event is written even for
    // the good marks.
    EXPECT_EQ(sent, sentCount());
    EXPECT_EQ(0, eventCount(true));
    // Good SGTINs with a box: only the SGTINs are asked for; boxes alone are sent unchecked.
    const int asked = Count(QStringLiteral("reestr/sgtin/sgtins-by-list"));
    EXPECT_EQ(QStringLiteral("(no exception)"), run({sgtin(1), sgtin(2)}, {box(2)}));
    EXPECT_EQ(asked + 1, Count(QStringLiteral("reestr/sgtin/sgtins-by-list")));
    EXPECT_EQ(QStringLiteral("(no exception)"), run({}, {box(3)}));
    // Still the count from the previous run: an invoice with boxes alone makes no status request.
    EXPECT_EQ(asked + 1, Count(QStringLiteral("reestr/sgtin/sgtins-by-list")));
    EXPECT_EQ(sent + 2, sentCount());
}

// The content of a box is written as one unit for all its records: when the write under the second
// one fails, what was already done under the first must be undone.
TEST_F(MDLPOutcomeSchemes, UnpackingRefusedUnderTheSecondBoxRecordWritesNothing)
{
    const qint64 row1 = inRow(inInvoice({})), row2 = inRow(inInvoice({}));
    inMark(row1, {.Box = box(20)});
    inMark(row2, {.Box = box(20)});
    // On success this mark would be moved into the box, so the snapshot also covers an undone
    // update, not just undone inserts.
    inMark(row1, {.Sgtin = sgtin(1), .Box = box(99)});
    boxContent(box(20), {box(21)}, {sgtin(1), sgtin(2)});
    const QStringList before = TablesSnapshot(*dm.FibDB(), {QStringLiteral("IN_INVOICES_MARKS")});
    {
        // The condition limits the refusal to row2, so that the writes under row1 can succeed
        // first. The surrounding block ends the object's life before the tables are compared.
        const TRefusingTrigger refuse(*dm.FibDB(), QStringLiteral("in_invoices_marks"), QStringLiteral("insert"),
                                      QStringLiteral("new.id_in_invoices_rows = ") + QString::number(row2));
        EXPECT_TRUE(failure([&] { Unpack912(Org, box(20), false, operDT, nullptr); }).contains(TRefusingTrigger::Message()));
    }
    EXPECT_EQ(before, TablesSnapshot(*dm.FibDB(), {QStringLiteral("IN_INVOICES_MARKS")}));
    EXPECT_EQ(0, eventCount(false));
}

TEST_F(MDLPOutcomeSchemes, UnpackingWritesTheContentUnderEveryBoxRecord)
{
    // One box held by two rows; the first row holds one of its packages already, under another box.
    const qint64 row1 = inRow(inInvoice({})), row2 = inRow(inInvoice({}));
    // The GTIN and series here, and the price and tax set below, are what the packages of this box
    // must inherit. The second box record has none, so its packages stay without them.
    const qint64 box1 = inMark(row1, {.Box = box(20), .Gtin = QStringLiteral("04601234567890"), .Seria = QStringLiteral("S1")});
    const qint64 box2 = inMark(row2, {.Box = box(20)});
    dm.ExecSQL(QStringLiteral("update in_invoices_marks set price = 110, summary_nds = 10 where id = ?"), {box1});
    const qint64 present = inMark(row1, {.Sgtin = sgtin(1), .Box = box(99)});
    // The box is listed among its own inner boxes on purpose: the expected rows contain box(21)
    // but no box(20) as content of itself.
    const QStringList inner{box(20), box(21)}, packages{sgtin(1), sgtin(2)};

    // The sending fails: the content is written all the same.
    boxContent(box(20), inner, packages);
    // This refusal serves one sending; the second call below gets its DOC-S without a new script.
    standIn->Script(QStringLiteral("documents/send"), {{400, MDLPStandIn::Json({{"error", "bad"}})}});
    EXPECT_TRUE(failure([&] { Unpack912(Org, box(20), false, operDT, nullptr); }).contains(QStringLiteral("Ошибка (MDLPUnpack912): ")));
    EXPECT_EQ(0, eventCount(false));
    // Renders the marks that have a parent, one line per mark with bars between the fields, so
    // that the whole content can be compared at once. A null becomes an empty field.
    const auto written = [&] {
        QStringList r;
        const auto m = dm.ReadQuery(QStringLiteral("select id_in_invoices_rows, sgtin, boxnumber, gtin, seria, price, summary_nds, "
                                                   "id_parent from in_invoices_marks where id_parent is not null order by id"),
                                    {});
        for (m->First(); !m->Eof(); m->Next()) {
            QStringList f;
            for (int i = 0; i < m->FieldCount(); ++i) {
                const TField* v = m->Fields(i);
                // Columns 5 and 6 are price and summary_nds; read as numbers they print as 110 and
                // 10 whatever the scale of the column.
                f << (v->IsNull() ? QString() : i == 5 || i == 6 ? QString::number(v->AsFloat()) : v->AsString());
            }
            r << f.join(u'|');
        }
        return r;
    };
    const QString b20 = box(20), r1 = QString::number(row1), r2 = QString::number(row2);
    const QString p1 = QString::number(box1), p2 = QString::number(box2);
    // Two packages and one inner box under each of two records give six lines. Eight columns need
    // seven bars: an inner box has two before its number and five after it, since it inherits
    // nothing from the outer box. The order is by id, so the mark that existed already comes
    // first.
    const QStringList expected{
        r1 + u'|' + sgtin(1) + u'|' + b20 + QStringLiteral("|04601234567890|S1|110|10|") + p1, // moved, not duplicated
        r1 + u'|' + sgtin(2) + u'|' + b20 + QStringLiteral("|04601234567890|S1|110|10|") + p1,
        r1 + QStringLiteral("||") + box(21) + QStringLiteral("|||||") + p1,
        r2 + u'|' + sgtin(1) + u'|' + b20 + QStringLiteral("|||||") + p2,
        r2 + u'|' + sgtin(2) + u'|' + b20 + QStringLiteral("|||||") + p2,
        r2 + QStringLiteral("||") + box(21) + QStringLiteral("|||||") + p2,
    };
    EXPECT_EQ(expected, written());
    // The same id shows that the mark was updated in place; deleting and inserting it anew would
    // have changed the id.
    EXPECT_EQ(present, dm.QueryValue(QStringLiteral("select id from in_invoices_marks where sgtin = ? and id_in_invoices_rows = ?"),
                                     QVariantList{sgtin(1), row1}).toLongLong());

    // Again: nothing new is written (no statement touches a content mark), the document goes out and
    // both box records are recorded.
    const int marks = marksCount();
    dm.ExecSQL(QStringLiteral("create exception e_test_912 'записано повторно'"), {});
    // Makes an update of a mark that has a parent fail, while the box records themselves can still
    // be updated. Repeated inserts are caught by the count of marks.
    dm.ExecSQL(QStringLiteral("create trigger test_912_bu for in_invoices_marks before update as begin "
                              "if (old.id_parent is not null) then exception e_test_912; end"),
               {});
    // The content is scripted anew before each call of Unpack912 that has to read it.
    boxContent(box(20), inner, packages);
    // With no date given, the operation date comes from the packages: boxContent's default 08:00
    // UTC becomes 08:01, which is checked below.
    EXPECT_EQ(QStringLiteral("DOC-S"), Unpack912(Org, box(20), false, QDateTime(), nullptr));
    EXPECT_EQ(marks, marksCount());
    EXPECT_EQ(2, eventCount(false));
    for (const qint64 b : {box1, box2})
        EXPECT_EQ(QStringLiteral("912"), dm.QueryValue(QStringLiteral("select doc_type from in_invoices_marks_io where "
                                                                      "id_in_invoices_marks = ?"),
                                                       QVariantList{b})
                                             .toString());
    // The operation date: the packages' last operation a minute later.
    EXPECT_EQ(DateTimeToUTCString(QDateTime(QDate(2026, 3, 9), QTime(8, 1), QTimeZone::utc()).toLocalTime(), true), sentOperDate());

    // A box no invoice holds: refused, or with WithoutDB sent with nothing written or recorded.
    boxContent(box(30), {}, {sgtin(3)});
    EXPECT_EQ(QStringLiteral("EMDLP: Ошибка (MDLPUnpack912): Не найдено в приходных накладных марок с указанным SSCC, разагрегация "
                             "невозможна"),
              failure([&] { Unpack912(Org, box(30), false, operDT, nullptr); }));
    boxContent(box(30), {}, {sgtin(3)});
    // The third argument is WithoutDB. It skips the search for the box in the invoices that
    // refused the same call just before.
    EXPECT_EQ(QStringLiteral("DOC-S"), Unpack912(Org, box(30), true, operDT, nullptr));
    EXPECT_EQ(marks, marksCount());
    EXPECT_EQ(2, eventCount(false));
    // The subject is the owner of the packages as the registry gives it, SUBJ&1, escaped for XML.
    EXPECT_TRUE(lastSent().contains(QStringLiteral("<subject_id>SUBJ&amp;1</subject_id>")));
}

TEST_F(MDLPOutcomeSchemes, PostingSelectsUnansweredRequests)
{
    // receive_type: 0 and -5 count as 1.
    for (const int type : {0, -5, 3}) {
        const qint64 inv = inInvoice({});
        inMark(inRow(inv), {.Sgtin = sgtin(1)});
        Outcome702(inv, true, false, false, false, false, QDateTime(), type, operDT, nullptr);
        EXPECT_TRUE(lastSent().contains(QStringLiteral("\r\n  <receive_type>%1</receive_type>\r\n").arg(type < 1 ? 1 : type)));
    }
    // Mark texts that look like placeholders stay what they are: the receive type's, and the access
    // token's, which the sending fills after the document is built.
    for (const QString& text : {QStringLiteral("{RECEIVE_TYPE}"), QStringLiteral("{SESSION_UI}")}) {
        const qint64 marked = inInvoice({});
        inMark(inRow(marked), {.Sgtin = text});
        Outcome702(marked, true, false, false, false, false, QDateTime(), 3, operDT, nullptr);
        EXPECT_TRUE(lastSent().contains(QStringLiteral("<receive_type>3</receive_type>")));
        // 123 is the character code of the opening brace. Written as a reference it no longer
        // matches a placeholder, yet an XML reader gets the same text back.
        EXPECT_TRUE(lastSent().contains(QStringLiteral("<sgtin>&#123;") + text.mid(1) + QStringLiteral("</sgtin>")))
            << lastSent().toStdString();
    }

    // OnlyHasLast416 and LAST_DT: only marks whose last event is a 416 request older than the
    // moment, with status 2 set before it.
    const QDateTime today = QDateTime::currentDateTime(), lastWeek = today.addDays(-7), yesterday = today.addDays(-1);
    const qint64 inv = inInvoice({});
    const qint64 row = inRow(inv);
    struct TCase
    {
        int Status;
        const char* LastType;
        // EventDT is the moment of the mark's last event, StatusDT the moment its status was set;
        // an invalid StatusDT is stored as null.
        QDateTime EventDT, StatusDT;
        bool Posted;
    };
    // The first case meets all the conditions, the next four break one each, and the last shows
    // that a missing status moment does not exclude a mark.
    const TCase cases[] = {
        {2, "416", lastWeek, lastWeek, true},
        {1, "416", lastWeek, lastWeek, false},   // status not 2
        {2, "701", lastWeek, lastWeek, false},   // confirmed since
        {2, "416", lastWeek, today, false},      // status changed today
        {2, "416", today, lastWeek, false},      // request of today
        {2, "416", lastWeek, QDateTime(), true}, // no status moment
    };
    QList<qint64> marks;
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const TCase& c = cases[i];
        const qint64 m = inMark(row, {.Sgtin = sgtin(10 + i)});
        // An older event of another type, eight days back, so that the choice has to rest on the
        // latest event and not on any event found.
        event(false, m, QStringLiteral("601"), lastWeek.addDays(-1));
        event(false, m, QString::fromLatin1(c.LastType), c.EventDT);
        dm.ExecSQL(QStringLiteral("update in_invoices_marks set io_status = ?, io_status_dt = ? where id = ?"),
                   QVariantList{c.Status, c.StatusDT.isValid() ? QVariant(c.StatusDT) : VarNull(), m});
        marks << m;
    }
    // The limit is yesterday: moments of last week lie before it and those of today after it.
    Outcome702(inv, true, false, true, false, true, yesterday, 1, operDT, nullptr);
    for (int i = 0; i < int(std::size(cases)); ++i)
        EXPECT_EQ(cases[i].Posted, lastSent().contains(sgtin(10 + i))) << i;
    // A storage without a place posts nothing under OnlyHasLast416.
    dm.ExecSQL(QStringLiteral("update orgs set mdlp_storage_id = null where id = ?"), {Storage});
    // With the first flag false the id is a mark's, and the message repeats it.
    EXPECT_EQ(QStringLiteral("EMDLP: Ошибка (OutCome702): Не найдено подходящих марок для указанной строки с ID=%1").arg(marks[0]),
              failure([&] { Outcome702(marks[0], false, false, true, false, true, yesterday, 1, operDT, nullptr); }));
}

TEST_F(MDLPOutcomeSchemes, MoveReportsTheChosenMarksOfTheMarksRow)
{
    const qint64 inv = outInvoice({.Buyer = Storage2, .Reason = ReasonTransfer});
    const qint64 row = outRow(inv);
    const qint64 first = outMark(row, {.Sgtin = sgtin(1)});
    outMark(row, {.Sgtin = sgtin(2)});
    outMark(row, {.Box = box(3)});
    outMark(outRow(inv), {.Sgtin = sgtin(4)}); // another row
    // Given a mark's id, the move takes the whole row of that mark: both SGTINs and the box, but
    // not the mark in the other row of the same invoice.
    Outcome431(first, false, false, false, false, false, operDT, nullptr);
    for (const QString& m : {sgtin(1), sgtin(2), box(3)})
        EXPECT_TRUE(lastSent().contains(m)) << m.toStdString();
    EXPECT_FALSE(lastSent().contains(sgtin(4)));
    EXPECT_EQ(3, eventCount(true));
    // A storage of its own organisation by its parent's participant id; one of another organisation refused.
    const qint64 other = outMark(outRow(outInvoice({.Buyer = StorageOtherOrg, .Reason = ReasonTransfer})), {.Sgtin = sgtin(5)});
    // The buyer's parent is 701 and not our 501, and a move is allowed only within one
    // organisation.
    EXPECT_EQ(QStringLiteral("EMDLP: Ошибка (OutCome431): ID организации в складах отправителя и получателя не совпадают."),
              failure([&] { Outcome431(other, false, false, false, false, false, operDT, nullptr); }));
}

TEST_F(MDLPOutcomeSchemes, OperationDateOfConfirmations)
{
    const QDateTime d1(QDate(2026, 3, 3), QTime(9, 0)), d2(QDate(2026, 3, 4), QTime(11, 30));
    // Reads the date stored with the confirmation itself; the 601, 612 and 416 events of the same
    // mark are left out by the type.
    auto recordedIn = [&](qint64 Mark) {
        return dm.QueryValue(QStringLiteral("select oper_dt from in_invoices_marks_io where id_in_invoices_marks = ? and doc_type = '701'"),
                             QVariantList{Mark})
            .toDateTime();
    };
    auto recordedOut = [&](qint64 Mark) {
        return dm.QueryValue(QStringLiteral("select oper_dt from out_invoices_marks_io where id_out_invoices_marks = ? and doc_type = '701'"),
                             QVariantList{Mark})
            .toDateTime();
    };
    // 701In: the latest 601/612 event's operation date, else its document date, a minute later.
    qint64 m = inMark(inRow(inInvoice({})), {.Sgtin = sgtin(1)});
    event(false, m, QStringLiteral("601"), d1, d1.addSecs(-600));
    event(false, m, QStringLiteral("612"), d2, d2.addSecs(-600));
    // The invalid date makes the function work out the operation date; a valid one, as in the
    // golden cases, is recorded as it is.
    Outcome701In(m, false, false, false, false, QDateTime(), nullptr);
    // d2 is 11:30, the 612 took place 600 seconds earlier at 11:20, and a minute later is 11:21,
    // that is d2 less 540 seconds.
    EXPECT_EQ(d2.addSecs(-540), recordedIn(m));
    m = inMark(inRow(inInvoice({})), {.Sgtin = sgtin(2)});
    event(false, m, QStringLiteral("601"), d1);
    Outcome701In(m, false, false, false, false, QDateTime(), nullptr);
    // This event has no operation date, so its document date 9:00 counts and 9:01 is recorded.
    EXPECT_EQ(d1.addSecs(60), recordedIn(m));
    // No such event: now.
    QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    m = inMark(inRow(inInvoice({})), {.Sgtin = sgtin(3)});
    // A 416 has an operation date too, but it is not among the types the incoming confirmation
    // looks at.
    event(false, m, QStringLiteral("416"), d1, d1);
    Outcome701In(m, false, false, false, false, QDateTime(), nullptr);
    // The exact moment of the call is unknown, so there is just a lower bound, taken a second
    // early for tolerance.
    EXPECT_LE(before, recordedIn(m));

    // 701Out: the latest 602 event's operation date, else the latest 601/612's, a minute later.
    m = outMark(outRow(outInvoice({})), {.Sgtin = sgtin(4)});
    // The 601 is later than the 602 on purpose: the expected 9:01 of d1 shows that the type goes
    // before the date.
    event(true, m, QStringLiteral("601"), d2, d2);
    event(true, m, QStringLiteral("602"), d1, d1);
    Outcome701Out(m, false, false, false, false, false, QDateTime(), nullptr);
    EXPECT_EQ(d1.addSecs(60), recordedOut(m));
    m = outMark(outRow(outInvoice({})), {.Sgtin = sgtin(5)});
    event(true, m, QStringLiteral("612"), d2, d2);
    Outcome701Out(m, false, false, false, false, false, QDateTime(), nullptr);
    EXPECT_EQ(d2.addSecs(60), recordedOut(m));
    // The outgoing setting on: now.
    TMyDBIniFile(nullptr, *dm.Ini()).SetMDLPOperDTNowOut(true);
    before = QDateTime::currentDateTime().addSecs(-1);
    m = outMark(outRow(outInvoice({})), {.Sgtin = sgtin(6)});
    // Without the setting this event would give d1 and a minute, as above; with it the event is
    // passed over.
    event(true, m, QStringLiteral("602"), d1, d1);
    Outcome701Out(m, false, false, false, false, false, QDateTime(), nullptr);
    EXPECT_LE(before, recordedOut(m));
}
