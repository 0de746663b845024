/*
 * Checks how marking codes are looked up against a small set of invoices in the test database: the
 * status of a code on a known incoming row, the search for a code in a storage's stock, and codes
 * that have gone out. The fixture lays down incoming rows that differ in one respect each, such as
 * shipping date, basis, block or balance, and the tests add outgoing rows on top and compare the
 * answers. One test puts a substitute service in place to see when another workstation is asked
 * and when the database answers instead. The last test runs the goods group checks both as code
 * and as SQL conditions and expects the same goods from both.
 */
#include "datamodule/DBMainUnitMarks.h"

#include "core/kmVariants.h"
#include "datamodule/tests/DMLookupTest.h"
#include "services/MDLPUtilsMarks.h"
#include "testkit/Printers.h"

#include <gtest/gtest.h>
#include <set>
#include <thread>

namespace {

const QString GS = QString(TMDLPUtils::GS);
// 14 digits. With the 13-character serials below an SGTIN comes to 27 characters, the length by
// which MarkFind's test expects one to be recognised.
const QString Gtin = QStringLiteral("04607028394287");

// A full drug mark as scanned: GTIN, serial, then the crypto tail behind GS separators.
QString mark(const QString& serial)
{
    // The part before the first GS is 2 + 14 + 2 + 13 = 31 characters and identifies the item; the
    // whole mark is 85 with the two separators and the tail.
    return QStringLiteral("01") + Gtin + QStringLiteral("21") + serial + GS + QStringLiteral("91EE07") + GS
        + QStringLiteral("92") + QString(44, u'Q');
}
QString sgtin(const QString& serial) { return Gtin + serial; }

const QString S1 = QStringLiteral("SERIAL0000001"), S2 = QStringLiteral("SERIAL0000002"),
              S3 = QStringLiteral("ABCDEFGHIJKLM"), S4 = QStringLiteral("SERIAL0000004");
// 18 digits, kept without the leading 00 that the stored barcode of the box carries.
const QString SSCC = QStringLiteral("046070283942870011");

// One outgoing code for sell(). Empty strings are stored as NULL; quantity over dnmr is the share
// of the pack sold, so 1 and 2 mean a half.
struct TOut
{
    QString barcode, sgtin;
    int quantity;
    QVariant dnmr;
};

} // namespace

// Invoices of storage 100: 10 shipped on basis "01", 11 not shipped, 12 shipped on the
// switched-off basis "07"; 13 of storage 200. Rows: 1000 (marked card), 1001, 1002, 1003 (blocked),
// 1004 of invoice 10; 1005 of invoice 13.
class DMMarksTest : public DMLookupTest
{
protected:
    void SetUp() override
    {
        DMLookupTest::SetUp();
        // Tables that refer to others are listed ahead of those they refer to, and the inserts
        // below run the other way round.
        clear({QStringLiteral("out_invoices_marks"), QStringLiteral("out_invoices_rows"), QStringLiteral("out_invoices"),
               QStringLiteral("in_invoices_marks"), QStringLiteral("in_invoices_rows_block"),
               QStringLiteral("in_invoices_rows"), QStringLiteral("in_invoices"), QStringLiteral("doc_reasons"),
               QStringLiteral("cards"), QStringLiteral("goods_groups_ref"), QStringLiteral("goods_groups"),
               QStringLiteral("goods")});
        share(QStringLiteral("common"), QStringLiteral("DisabledPrOsnov"), QStringLiteral("07"));
        exec(QStringLiteral("insert into doc_reasons (id, code) values (1, '01')"));
        exec(QStringLiteral("insert into doc_reasons (id, code) values (2, '07')"));
        const QString invoice = QStringLiteral("insert into in_invoices (id, id_storage, date_shipping, id_doc_reasons) "
                                               "values (?, ?, ?, ?)");
        exec(invoice, {10, 100, QDate(2024, 1, 10), 1});
        // A null shipping date is what makes invoice 11 count as not shipped.
        exec(invoice, {11, 100, VarNull(), 1});
        exec(invoice, {12, 100, QDate(2024, 1, 10), 2});
        exec(invoice, {13, 200, QDate(2024, 1, 10), 1});
        // The two cards differ in ismarking alone; row 1000 uses card 1 and the other rows use
        // card 2.
        exec(QStringLiteral("insert into cards (id, id_goods, ismarking) values (1, 5, 1)"));
        exec(QStringLiteral("insert into cards (id, id_goods, ismarking) values (2, 5, 0)"));
        const QString row = QStringLiteral("insert into in_invoices_rows (id, id_in_invoices, id_goods, id_cards, balance) "
                                           "values (?, ?, 5, ?, ?)");
        // Each list is row, invoice, card, balance. Row 1004 has a balance of 0, which matters to
        // searches that want ready stock.
        for (const QVariantList& r : QList<QVariantList>{{1000, 10, 1, 3}, {1001, 11, 2, 3}, {1002, 12, 2, 3},
                                                          {1003, 10, 2, 3}, {1004, 10, 2, 0}, {1005, 13, 2, 3}})
            exec(row, r);
        // The presence of a block record is not enough: isenabled decides, so 1003 is blocked and
        // 1004, with 0, is free.
        exec(QStringLiteral("insert into in_invoices_rows_block (id, isenabled) values (1003, 1)"));
        exec(QStringLiteral("insert into in_invoices_rows_block (id, isenabled) values (1004, 0)"));
        addMark(1, 1000, mark(S1), sgtin(S1), 2);
        // A box has no SGTIN and is found by its boxnumber.
        addMark(2, 1000, QStringLiteral("00") + SSCC, QString(), VarNull(), SSCC);
        // The same code goes on three rows, each out of stock for a different reason: not shipped,
        // basis switched off, blocked. A search that missed one of these rules would find it.
        addMark(3, 1001, mark(S2), sgtin(S2));
        addMark(4, 1002, mark(S2), sgtin(S2));
        addMark(5, 1003, mark(S2), sgtin(S2));
        // Stored without the crypto tail, yet a full mark with the same serial has to match it.
        addMark(6, 1004, QStringLiteral("01") + Gtin + QStringLiteral("21") + S3, sgtin(S3)); // stored in upper case
        addMark(7, 1005, mark(S1), sgtin(S1));
        // Outgoing invoices for two storages; 300 has no incoming invoice of its own.
        exec(QStringLiteral("insert into out_invoices (id, id_storage) values (20, 100)"));
        exec(QStringLiteral("insert into out_invoices (id, id_storage) values (21, 300)"));
    }

    TDMMarks& marks() { return dm->Marks(); }
    static void addMark(qint64 id, qint64 row, const QString& barcode, const QVariant& sgtin,
                        const QVariant& io = VarNull(), const QVariant& box = VarNull())
    {
        // An empty SGTIN is written as NULL; a null variant also reads as empty text and ends up
        // the same.
        exec(QStringLiteral("insert into in_invoices_marks (id, id_in_invoices_rows, barcode, sgtin, io_status, boxnumber) "
                            "values (?, ?, ?, ?, ?, ?)"),
             {id, row, barcode, sgtin.toString().isEmpty() ? VarNull() : sgtin, io, box});
    }
    // The codes that went out of incoming row InRow, one outgoing row each.
    static void sell(qint64 inRow, const QList<TOut>& outs, qint64 invoice = 20)
    {
        // The counter lives as long as the program and is not reset between cases or tests, so ids
        // do not repeat. One number serves both the outgoing row and its mark: the first call uses
        // 5001 for both.
        static qint64 next = 5000;
        for (const TOut& o : outs) {
            ++next;
            exec(QStringLiteral("insert into out_invoices_rows (id, id_out_invoices, id_in_invoices_rows, id_goods) "
                                "values (?, ?, ?, 5)"),
                 {next, invoice, inRow});
            exec(QStringLiteral("insert into out_invoices_marks (id, id_out_invoices_rows, barcode, sgtin, quantity, "
                                "quantity_dnmr) values (?, ?, ?, ?, ?, ?)"),
                 {next, next, o.barcode.isEmpty() ? VarNull() : QVariant(o.barcode),
                  o.sgtin.isEmpty() ? VarNull() : QVariant(o.sgtin), o.quantity, o.dnmr});
        }
    }
};

// Each case sells its codes from the row, asks MarkStatus and compares status, share gone out,
// mark, row and goods.
TEST_F(DMMarksTest, StatusOfACodeOnAnIncomingRow)
{
    using S = TMarkStatusType;
    using T = TMarkType;
    const TOut whole{mark(S1), sgtin(S1), 1, 1};
    // One of two parts. Sold once it leaves the code partly ready at 1/2; sold twice the shares
    // add up to 2/2 and the code is out.
    const TOut half{mark(S1), sgtin(S1), 1, 2};
    // out is the share expected to have gone, and mark the id of the expected in_invoices_marks
    // record, with 0 for a code that is not found.
    struct Case
    {
        const char* what;
        qint64 row;
        QString code;
        TMarkType type;
        QList<TOut> outs;
        TMarkStatusType status;
        TRational out;
        qint64 mark;
    };
    // The cases fix some less obvious rules. A sale with quantity 0 and no denominator counts as a
    // whole pack. An unshipped row reports nothing gone out even if something did. An SGTIN asked
    // as a full mark is not found here, though MarkFind accepts it.
    const QList<Case> cases = {
        {"in stock", 1000, mark(S1), T::mtMark, {}, S::mrsReady, 0, 1},
        {"sold with quantity 0", 1000, mark(S1), T::mtMark, {{mark(S1), sgtin(S1), 0, VarNull()}}, S::mrsIsOut, 1, 1},
        {"two halves sold", 1000, mark(S1), T::mtMark, {half, half}, S::mrsIsOut, TRational(2, 2), 1},
        {"one half sold", 1000, mark(S1), T::mtMark, {half}, S::mrsReadyPartial, TRational(1, 2), 1},
        {"sold, the outgoing code without GS in lower case", 1000, mark(S1), T::mtMark,
         {{TMDLPUtils::GetPrintableMark(mark(S1)).toLower(), QString(), 1, 1}}, S::mrsIsOut, 1, 1},
        {"another code sold from the row", 1000, mark(S1), T::mtMark, {{mark(S4), sgtin(S4), 1, 1}}, S::mrsReady, 0, 1},
        {"not shipped, whatever went out", 1001, mark(S2), T::mtMark, {{mark(S2), sgtin(S2), 1, 1}}, S::mrsNotShipped,
         0, 3},
        {"basis switched off", 1002, mark(S2), T::mtMark, {}, S::mrsDisabled, 0, 4},
        {"row blocked", 1003, mark(S2), T::mtMark, {}, S::mrsDisabled, 0, 5},
        {"row unblocked", 1004, mark(S3), T::mtMark, {}, S::mrsReady, 0, 6},
        {"by SGTIN in both steps", 1000, sgtin(S1), T::mtSGTIN, {{QString(), sgtin(S1), 1, 1}}, S::mrsIsOut, 1, 1},
        {"scanned in lower case", 1004,
         (QStringLiteral("01") + Gtin + QStringLiteral("21") + S3).toLower(), T::mtMark, {}, S::mrsReady, 0, 6},
        {"a box by its SSCC", 1000, SSCC, T::mtSSCC, {}, S::mrsReady, 0, 2},
        {"a code of another row", 1000, mark(S2), T::mtMark, {}, S::mrsNotFound, 0, 0},
        {"an SGTIN asked as a full mark", 1000, sgtin(S1), T::mtMark, {}, S::mrsNotFound, 0, 0},
        {"no row", 0, mark(S1), T::mtMark, {}, S::mrsNotFound, 0, 0},
        {"no code", 1000, QString(), T::mtMark, {}, S::mrsNotFound, 0, 0},
    };
    for (const Case& c : cases) {
        // Sales of the previous case are removed first, marks before their rows, since leftovers
        // would add to the next share.
        exec(QStringLiteral("delete from out_invoices_marks"));
        exec(QStringLiteral("delete from out_invoices_rows"));
        sell(c.row, c.outs);
        const TMarkStatus s = marks().MarkStatus(c.row, c.code, c.type, false);
        EXPECT_EQ(int(c.status), int(s.Status)) << c.what;
        EXPECT_EQ(c.out, s.QUANTITY_OUT) << c.what;
        EXPECT_EQ(c.mark, s.ID_MARK) << c.what;
        // The row asked about comes back even when the code is not found on it.
        EXPECT_EQ(c.row, s.ID_ROW) << c.what;
        // The goods id is filled in just for a found code; all rows of the fixture belong to goods
        // 5.
        EXPECT_EQ(c.mark ? 5 : 0, s.ID_GOODS) << c.what;
    }
    // Mark 1 was stored with io_status 2, which passes through unchanged.
    EXPECT_EQ(2, marks().MarkStatus(1000, mark(S1), TMarkType::mtMark, false).IO_STATUS);
}

// Runs the look-up on a second thread three times and expects the half-sold status each time.
TEST_F(DMMarksTest, StatusFromAnotherThread)
{
    sell(1000, {{mark(S1), sgtin(S1), 1, 2}});
    // Equal answers collapse into one element, so comparing with a set of one also proves the
    // three calls agreed.
    std::set<int> statuses;
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i)
            statuses.insert(int(marks().MarkStatus(1000, mark(S1), TMarkType::mtMark, true).Status));
        // Called on the worker itself, after its last query and before it ends, so that the
        // connections released are those of this thread.
        TDM::ReleaseThreadConnections();
    });
    // The set is read after the join, which is why it needs no lock.
    worker.join();
    EXPECT_EQ(std::set<int>{int(TMarkStatusType::mrsReadyPartial)}, statuses);
}

namespace {

// The other workstation's service as a test sets it.
class TStandInService : public IMarkStatusService
{
public:
    // The return value, telling the caller whether the answer counts.
    bool Answers = true;
    TMarkStatus Answer;
    QList<bool> DirectAccess; // per call

    bool MarkStatus(qint64 ID_ROW, const QString&, TMarkType, bool CanUseDirectAccess, TMarkStatus& Result) override
    {
        DirectAccess.append(CanUseDirectAccess);
        // Result is filled in even when the call is to fail, so the test can tell whether the
        // caller drops a failed answer.
        Result = Answer;
        Result.ID_ROW = ID_ROW;
        return Answers;
    }
};

} // namespace

// Goes through the order of sources for a status: the service when the client is active, then the
// database if direct access is allowed, else not found.
TEST_F(DMMarksTest, StatusAskedOfAnotherWorkstation)
{
    TStandInService service;
    // Declared after the service, so it is destroyed first and does not outlive the object it
    // points to.
    const TRegistration<IMarkStatusService> registration(&service);
    // No mark of the fixture has id 77, and the code is in stock in the database, so either value
    // shows which side answered.
    service.Answer.ID_MARK = 77;
    service.Answer.Status = TMarkStatusType::mrsIsOut;
    const auto ask = [this] { return marks().MarkStatus(1000, mark(S1), TMarkType::mtMark, true); };

    // The client switched off: the database answers, the service is not asked.
    EXPECT_EQ(int(TMarkStatusType::mrsReady), int(ask().Status));
    EXPECT_TRUE(service.DirectAccess.isEmpty());

    workstation(QStringLiteral("httpclient"), QStringLiteral("active"), QStringLiteral("1"));
    EXPECT_EQ(77, ask().ID_MARK);
    // One entry: the switched-off call left none, and direct access counts as allowed while its
    // setting is untouched.
    EXPECT_EQ((QList<bool>{true}), service.DirectAccess);

    // The service fails: the database answers when allowed, else the code is not found (what the
    // failed answer held counts for nothing).
    service.Answers = false;
    // Mark 1 and the ready status can come from the database alone; the service still holds 77 and
    // the sold status.
    TMarkStatus s = ask();
    EXPECT_EQ(1, s.ID_MARK);
    EXPECT_EQ(int(TMarkStatusType::mrsReady), int(s.Status));
    workstation(QStringLiteral("httpclient"), QStringLiteral("CanUseDirectAccess"), QStringLiteral("0"));
    s = ask();
    EXPECT_EQ(0, s.ID_MARK);
    EXPECT_EQ(int(TMarkStatusType::mrsNotFound), int(s.Status));
    EXPECT_EQ(1000, s.ID_ROW);
    // Three calls in order: answered, failed, and failed after direct access was forbidden. The
    // service is asked in the last case too, with the flag passed on as false.
    EXPECT_EQ((QList<bool>{true, true, false}), service.DirectAccess);
}

TEST_F(DMMarksTest, FindingACodeInTheStockOfAStorage)
{
    using S = TMarkStatusType;
    // row is the incoming row expected to be found, with 0 for none; onlyReady limits the search
    // to codes ready on a row with a balance.
    struct Case
    {
        const char* what;
        qint64 storage;
        QString code;
        bool onlyReady;
        TMarkType type;
        qint64 row;
        TMarkStatusType status;
    };
    // S2 lies on an unshipped invoice, on a switched-off basis and on a blocked row: none is stock.
    const QList<Case> cases = {
        {"a full mark", 100, mark(S1), false, TMarkType::mtMark, 1000, S::mrsReady},
        {"27 characters: an SGTIN", 100, sgtin(S1), false, TMarkType::mtMark, 1000, S::mrsReady},
        {"an SGTIN", 100, sgtin(S1), true, TMarkType::mtSGTIN, 1000, S::mrsReady},
        {"a box", 100, SSCC, false, TMarkType::mtSSCC, 1000, S::mrsReady},
        {"another storage", 200, mark(S1), false, TMarkType::mtMark, 1005, S::mrsReady},
        {"lower case", 100, (QStringLiteral("01") + Gtin + QStringLiteral("21") + S3).toLower(), false,
         TMarkType::mtMark, 1004, S::mrsReady},
        {"in stock without a balance", 100, (QStringLiteral("01") + Gtin + QStringLiteral("21") + S3), true,
         TMarkType::mtMark, 0, S::mrsNotFound},
        {"no stock", 100, mark(S2), false, TMarkType::mtMark, 0, S::mrsNotFound},
        {"not on the storage", 300, mark(S1), false, TMarkType::mtMark, 0, S::mrsNotFound},
        {"no storage", 0, mark(S1), false, TMarkType::mtMark, 0, S::mrsNotFound},
        {"no code", 100, QString(), false, TMarkType::mtMark, 0, S::mrsNotFound},
    };
    // Nothing is sold yet, so the outcome rests on the rows themselves. S3 shows the effect of
    // onlyReady: row 1004 is found without it and, having balance 0, not with it. S1 lies on two
    // storages, and the storage asked picks 1000 or 1005.
    for (const Case& c : cases) {
        const TMarkStatus s = marks().MarkFind(c.storage, c.code, c.onlyReady, c.type);
        EXPECT_EQ(c.row, s.ID_ROW) << c.what;
        EXPECT_EQ(int(c.status), int(s.Status)) << c.what;
    }

    // With no basis switched off, the code on basis "07" is stock.
    share(QStringLiteral("common"), QStringLiteral("DisabledPrOsnov"), QString());
    // Row 1002 is the sole candidate here, as 1001 is still unshipped and 1003 blocked.
    EXPECT_EQ(1002, marks().MarkFind(100, mark(S2), false, TMarkType::mtMark).ID_ROW);
    // Switching the basis off again takes row 1002 out of the searches that follow.
    share(QStringLiteral("common"), QStringLiteral("DisabledPrOsnov"), QStringLiteral("07"));

    // A code sold out of one batch and received again in two more: with OnlyReady only the batch
    // in stock with a balance counts; without it, a sold one may answer.
    exec(QStringLiteral("update in_invoices_rows set balance = 2 where id = 1001"));
    // With a shipping date invoice 11 becomes stock, and row 1001 with it.
    exec(QStringLiteral("update in_invoices set date_shipping = '2024-01-11' where id = 11"));
    exec(QStringLiteral("insert into in_invoices_rows (id, id_in_invoices, id_goods, id_cards, balance) "
                        "values (1006, 10, 5, 2, 0)"));
    addMark(8, 1006, mark(S2), sgtin(S2));
    exec(QStringLiteral("insert into in_invoices_rows (id, id_in_invoices, id_goods, id_cards, balance) "
                        "values (1007, 10, 5, 2, 1)"));
    addMark(9, 1007, mark(S2), sgtin(S2));
    sell(1007, {{mark(S2), sgtin(S2), 1, 1}});
    // Of the three batches 1006 fails for its balance of 0 and 1007 because its code was sold,
    // which leaves 1001.
    const TMarkStatus ready = marks().MarkFind(100, mark(S2), true, TMarkType::mtMark);
    EXPECT_EQ(1001, ready.ID_ROW);
    EXPECT_EQ(int(S::mrsReady), int(ready.Status));
    // No order among the batches is promised, so one of the three is accepted; 1002 and 1003 stay
    // excluded even without onlyReady.
    const TMarkStatus any = marks().MarkFind(100, mark(S2), false, TMarkType::mtMark);
    EXPECT_TRUE(any.ID_ROW == 1001 || any.ID_ROW == 1006 || any.ID_ROW == 1007) << any.ID_ROW;
}

TEST_F(DMMarksTest, CodesGoneOutOfAStorageAndMarksOfARow)
{
    // The code goes out in printable lower-case form without an SGTIN, so it can be matched by its
    // barcode alone, whatever the separators and case.
    sell(1000, {{TMDLPUtils::GetPrintableMark(mark(S1)).toLower(), QString(), 1, 1}});
    // Row 1005 came in on storage 200 but goes out on an invoice of storage 300. The outgoing
    // invoice's storage is the one that counts, as the checks for S3 show.
    sell(1005, {{mark(S3), QString(), 1, 1}}, 21);
    EXPECT_TRUE(marks().MarkFindInOutInvoices(100, mark(S1)));
    EXPECT_TRUE(marks().MarkFindInOutInvoices(100, TMDLPUtils::GetPrintableMark(mark(S1))));
    // S1 also lies in the stock of storage 200, but being there is not having gone out.
    EXPECT_FALSE(marks().MarkFindInOutInvoices(200, mark(S1)));
    EXPECT_FALSE(marks().MarkFindInOutInvoices(100, mark(S3)));
    EXPECT_TRUE(marks().MarkFindInOutInvoices(300, mark(S3)));
    EXPECT_FALSE(marks().MarkFindInOutInvoices(100, QString()));

    // The box counts as a mark alongside the single pack.
    EXPECT_EQ(2, marks().HasMarks(1000));
    EXPECT_EQ(0, marks().HasMarks(1999));
    EXPECT_TRUE(marks().IsMarking(1000));
    // Row 1001 does have a mark; the answer follows ismarking of its card, not the marks present.
    // An unknown row gives false.
    EXPECT_FALSE(marks().IsMarking(1001));
    EXPECT_FALSE(marks().IsMarking(1999));
}

TEST_F(DMMarksTest, TrackingGroupsInCodeAndAsSql)
{
    const QString group = QStringLiteral(
        "insert into goods_groups (id, name, is_mdlp, gismt_group, gismt_check, need_ismarking, id_goods_groups_cat, "
        "gismt_block_notowner) values (?, ?, ?, ?, ?, ?, ?, ?)");
    // Group 50 has is_mdlp set, 51 has a gismt_group code, and 52 has neither, so each kind of
    // look-up has one match and two misses.
    exec(group, {50, QStringLiteral("Лекарства"), 1, VarNull(), 1, 0, 3, 0});
    exec(group, {51, QStringLiteral("Обувь"), 0, QStringLiteral("shoes"), 0, 1, 4, 1});
    exec(group, {52, QStringLiteral("Прочее"), 0, VarNull(), 0, 0, VarNull(), 0});
    const QString goods = QStringLiteral("insert into goods (id, code, name) values (?, ?, 'Товар')");
    // The codes matter for the mask filter below: A1 stays outside it, B1 and B2 fall inside.
    exec(goods, {5, QStringLiteral("A1")});
    exec(goods, {6, QStringLiteral("B1")});
    exec(goods, {7, QStringLiteral("B2")});
    const QString ref = QStringLiteral("insert into goods_groups_ref (id_goods, id_goods_groups) values (?, ?)");
    exec(ref, {5, 50});
    exec(ref, {6, 51});
    exec(ref, {7, 52});

    const TMDLP_GROUP_RESULT mdlp = marks().GetMDLP_GROUP(5);
    EXPECT_TRUE(mdlp.NeedGisMTCheck);
    EXPECT_FALSE(mdlp.NeedIsMarking);
    EXPECT_EQ(3, mdlp.ID_CAT);
    EXPECT_EQ(50, mdlp.ID_GROUP);
    // A goods item whose group is of the other kind gives group 0, the same as goods id 0.
    EXPECT_EQ(0, marks().GetMDLP_GROUP(6).ID_GROUP);
    EXPECT_EQ(0, marks().GetMDLP_GROUP(0).ID_GROUP);
    const TGisMT_GROUP_RESULT gismt = marks().GetGISMT_GROUP(6);
    EXPECT_EQ(QStringLiteral("shoes"), gismt.GisMTGroupCode);
    EXPECT_FALSE(gismt.NeedGisMTCheck);
    EXPECT_TRUE(gismt.NeedIsMarking);
    EXPECT_EQ(4, gismt.ID_CAT);
    EXPECT_EQ(51, gismt.ID_GROUP);
    EXPECT_TRUE(gismt.BLOCK_NOTOWNER);
    EXPECT_EQ(QString(), marks().GetGISMT_GROUP(5).GisMTGroupCode);
    EXPECT_EQ(0, marks().GetGISMT_GROUP(7).ID_GROUP);

    // One filter lists group ids, here those of goods 5 and 7; the other is a mask on the goods
    // code, and b* takes B1 and B2 in spite of the case.
    share(QStringLiteral("egais"), QStringLiteral("EgaisFilterNN"), QStringLiteral("50;52"));
    share(QStringLiteral("egais"), QStringLiteral("EgaisFilterNNBeer"), QStringLiteral("b*"));
    // Runs a condition in a real query and collects the goods it selects. Sets are compared, so
    // the order of rows does not matter.
    const auto chosen = [](const QString& condition) {
        std::set<qint64> ids;
        for (const QVariant& id :
             FIBQueryValuesRows(QStringLiteral("select g.id from goods g where ") + condition, {}, &db()))
            ids.insert(AsInt64(id));
        return ids;
    };
    // Puts the same question to the methods, one goods item at a time, so that the two forms can
    // be held against each other.
    const auto inCode = [this](bool beer) {
        std::set<qint64> ids;
        for (qint64 id : {5, 6, 7})
            if (beer ? marks().IDGOODSInFilterEGAISBEER(id) : marks().IDGOODSInFilterEGAIS(id))
                ids.insert(id);
        return ids;
    };
    EXPECT_EQ((std::set<qint64>{5}), chosen(TDMMarks::IDGOODSIsMDLPSQL(QStringLiteral("g.id"))));
    EXPECT_EQ((std::set<qint64>{6}), chosen(TDMMarks::IDGoodsIsGisMTSQL(QStringLiteral("g.id"))));
    EXPECT_EQ((std::set<qint64>{5, 7}), inCode(false));
    EXPECT_EQ((std::set<qint64>{6, 7}), inCode(true));
    // The list argument is not used: the setting's list always is.
    EXPECT_EQ(inCode(false), chosen(marks().IDGOODSInFilterEGAISSQL(QStringLiteral("g.id"), QStringLiteral("6"), false)));
    EXPECT_EQ(inCode(true), chosen(marks().IDGOODSInFilterEGAISBEERSQL(QStringLiteral("g.id"), QString(), false)));
    share(QStringLiteral("egais"), QStringLiteral("EgaisFilterNNBeer"), QString());
    // With the setting empty the condition is an empty string, not one that selects nothing, so a
    // caller must check for it before placing it after "where". The method in code simply answers
    // false.
    EXPECT_EQ(QString(), marks().IDGOODSInFilterEGAISBEERSQL(QStringLiteral("g.id"), QStringLiteral("6"), false));
    EXPECT_FALSE(marks().IDGOODSInFilterEGAISBEER(6));
}
