/*
 * Checks how an event on a mark becomes that mark's io_status and io_status_dt, for incoming and
 * outgoing invoices alike. The tests insert marks and events straight into the in_ or out_ tables,
 * call the TMDLPUtils routines on them, and read the result back with plain SQL. SetIOStatus works
 * on one recorded event, so the event must be in the table before the call. CheckMarksIO and
 * CheckOperResult are tried as the callers that record events and results themselves, and
 * CheckMarkAdvParams as the writer of sending type, price and tax sum.
 */
#include "mdlp/tests/MDLPStandIn.h"

#include "core/Variants.h"
#include "core/kmVariants.h"

using namespace TMDLPUtils;

namespace {

// A fixed date that cannot be the current time, so a status date equal to it must have been taken
// from the document.
const QDateTime docDT(QDate(2026, 3, 4), QTime(5, 6, 7));

} // namespace

// The Out flag of each helper picks the table pair: side() gives the prefix that is built into
// both table and column names, so one test body serves both directions.
class MDLPMarksIO : public MDLPTest
{
protected:
    QString side(bool Out) const { return Out ? QStringLiteral("out") : QStringLiteral("in"); }

    // Status 0 and Parent 0 are stored as null, which lets a case start from a mark that has no
    // status yet. Parent is the id of the enclosing box's mark.
    qint64 mark(bool Out, int Status, qint64 Parent = 0, const QString& Sgtin = QStringLiteral("S"))
    {
        return AsInt64(dm.ExecSQL(QStringLiteral("insert into ") + side(Out)
                                      + QStringLiteral("_invoices_marks (sgtin, io_status, id_parent) values (?, ?, ?) returning id"),
                                  QVariantList{Sgtin, Status == 0 ? VarNull() : QVariant(Status),
                                               Parent == 0 ? VarNull() : QVariant(Parent)}));
    }
    // Each event gets the same document_id 'D1', so the returned id is what tells events apart.
    // Result 0 is stored as null, meaning that no result has come yet.
    qint64 event(bool Out, qint64 Mark, const QString& Type, int Result, const QVariant& DocDT = docDT,
                 const QVariant& ResultDT = VarNull())
    {
        const QString t = side(Out);
        return AsInt64(dm.ExecSQL(QStringLiteral("insert into ") + t + QStringLiteral("_invoices_marks_io (id_") + t
                                      + QStringLiteral("_invoices_marks, io_type, document_id, doc_type, oper_result, document_dt, "
                                                       "oper_result_dt) values (?, 0, 'D1', ?, ?, ?, ?) returning id"),
                                  QVariantList{Mark, Type, Result == 0 ? VarNull() : QVariant(Result), DocDT, ResultDT}));
    }
    // A null io_status comes back as 0, which is how the case table writes it.
    int status(bool Out, qint64 Mark)
    {
        return AsInteger(dm.QueryValue(QStringLiteral("select io_status from ") + side(Out) + QStringLiteral("_invoices_marks where id = ?"),
                                       QVariantList{Mark}));
    }
    QDateTime statusDT(bool Out, qint64 Mark)
    {
        return dm.QueryValue(QStringLiteral("select io_status_dt from ") + side(Out) + QStringLiteral("_invoices_marks where id = ?"),
                             QVariantList{Mark})
            .toDateTime();
    }
};

TEST_F(MDLPMarksIO, StatusByDocumentTypeResultAndStatus)
{
    struct Case
    {
        const char* Type;
        int Result, Before;
        bool Out, Nested;
        int After;   // 0: null
    };
    // Read a row as type, result, status before, direction, nesting, status after. For example 601
    // without a result moves status 4 back to 1 but leaves 5 alone, and 912 with result 1 turns 2
    // into 7 for a mark on its own and into 8 for one inside a box, while an outgoing mark stays
    // at 2.
    const Case cases[] = {
        {"601", 0, 0, false, false, 1},     {"601", 0, 5, false, false, 5},    {"601", 0, 4, false, false, 1},
        {"612", 2, 2, true, false, 1},      {"602", 0, 3, true, false, 1},     {"416", 0, 0, false, false, 0},
        {"416", 1, 0, false, false, 2},     {"415", 1, 1, true, false, 2},     {"417", 1, 5, false, false, 5},
        {"431", 1, 2, false, false, 5},     {"431", 2, 2, false, false, 3},    {"431", 2, 4, false, false, 4},
        {"431", 1, 5, false, false, 5},     {"702", 1, 4, false, false, 5},    {"702", 2, 4, false, false, 4},
        {"605", 0, 2, false, false, 3},     {"606", 0, 5, false, false, 5},    {"251", 1, 2, true, false, 4},
        {"252", 0, 2, true, false, 2},      {"607", 0, 4, false, false, 5},    {"607", 0, 6, false, false, 6},
        {"701", 1, 5, false, false, 6},     {"701", 1, 6, false, false, 6},    {"701", 2, 0, false, false, 0},
        {"912", 1, 2, false, false, 7},     {"912", 1, 2, false, true, 8},     {"912", 1, 2, true, false, 2},
        {"912", 0, 2, false, false, 2},     {"912", 1, 7, false, false, 7},    {"РВ", 0, 4, false, false, 6},
        {"РВ", 0, 5, false, false, 5},      {"ГИС:ВЫВОД", 1, 0, true, false, 5}, {"гис:unpack", 2, 2, true, false, 3},
        {"ГИС:ВЫВОД", 2, 3, true, false, 3}, {"999", 1, 0, false, false, 0},
    };
    for (const Case& c : cases) {
        // The parent must exist first, because the nested mark is inserted with its id.
        const qint64 parent = c.Nested ? mark(c.Out, 0) : 0;
        const qint64 m = mark(c.Out, c.Before, parent);
        SetIOStatus(c.Out, event(c.Out, m, QString::fromUtf8(c.Type), c.Result));
        EXPECT_EQ(c.After, status(c.Out, m)) << c.Type << " R=" << c.Result << " S=" << c.Before << (c.Out ? " out" : " in");
        // The date is compared only where the status moved; rows that keep their status make no
        // claim about it.
        if (c.After != c.Before) {
            EXPECT_EQ(docDT, statusDT(c.Out, m)) << c.Type;
        }
    }
    SetIOStatus(false, 987654321); // no event: nothing happens
}

TEST_F(MDLPMarksIO, UnpackedBoxDatesItsContentsAndZeroDateTakesTheResultDate)
{
    // Two marks share the box but differ in status. Unpacking dates the one at 8 and keeps its
    // status, while the one at 5 gets no date.
    const qint64 box = mark(false, 2);
    const qint64 inside8 = mark(false, 8, box);
    const qint64 inside5 = mark(false, 5, box);
    SetIOStatus(false, event(false, box, QStringLiteral("912"), 1));
    EXPECT_EQ(7, status(false, box));
    EXPECT_EQ(docDT, statusDT(false, inside8));
    EXPECT_EQ(8, status(false, inside8));
    EXPECT_FALSE(statusDT(false, inside5).isValid());

    const QDateTime resultDT(QDate(2026, 4, 5), QTime(1, 2, 3));
    const qint64 m = mark(true, 0);
    // 30 December 1899 is day zero of the Delphi date type, so it stands for an empty date and not
    // a real one. The status date then has to come from oper_result_dt.
    SetIOStatus(true, event(true, m, QStringLiteral("416"), 1, QDateTime(QDate(1899, 12, 30), QTime(0, 0)), resultDT));
    EXPECT_EQ(2, status(true, m));
    EXPECT_EQ(resultDT, statusDT(true, m));
}

TEST_F(MDLPMarksIO, AnEventIsRecordedOncePerMarkAndDocument)
{
    const qint64 m = mark(false, 0);
    CheckMarksIO(false, 0, m, QStringLiteral("DOC-1"), {}, docDT, QStringLiteral("601"), docDT, {}, 0, {});
    EXPECT_EQ(1, status(false, m));
    // Status 4 is set by hand so that a second pass would show: the recorded 601 would take 4 back
    // to 1.
    dm.ExecSQL(QStringLiteral("update in_invoices_marks set io_status = 4 where id = ?"), QVariantList{m});
    CheckMarksIO(false, 0, m, QStringLiteral("DOC-1"), QStringLiteral("R"), docDT, QStringLiteral("605"), docDT,
                 QStringLiteral("x"), 1, QStringLiteral("y"));
    EXPECT_EQ(4, status(false, m));
    // With a count of one, each max() simply reads the single row. Null request_id and oper_result
    // and the type 601 show that the second call's values were not merged into the first event.
    const QVariantList row = dm.QueryValues(
        QStringLiteral("select count(*), max(request_id), max(oper_result), max(doc_type) from in_invoices_marks_io "
                       "where id_in_invoices_marks = ?"),
        QVariantList{m});
    EXPECT_EQ(1, AsInteger(row[0]));
    EXPECT_TRUE(VarIsClear(row[1]));
    EXPECT_TRUE(VarIsClear(row[2]));
    EXPECT_EQ(QStringLiteral("601"), AsString(row[3]));

    // A sent document without a result leaves the status; its result then sets it.
    const qint64 o = mark(true, 0);
    CheckMarksIO(true, 1, o, QStringLiteral("DOC-2"), {}, docDT, QStringLiteral("416"), QDateTime(), {}, 0, {});
    EXPECT_EQ(0, status(true, o));
    CheckOperResult(QStringLiteral("DOC-2"), 1, QStringLiteral("ok"));
    EXPECT_EQ(2, status(true, o));
    const QVariant regdt = dm.QueryValue(QStringLiteral("select regdt from out_invoices_marks_io where document_id = 'DOC-2'"));
    CheckOperResult(QStringLiteral("DOC-2"), 1, QStringLiteral("ok")); // same values: nothing written
    EXPECT_EQ(regdt, dm.QueryValue(QStringLiteral("select regdt from out_invoices_marks_io where document_id = 'DOC-2'")));
    // Deleting the mark deletes its events.
    dm.ExecSQL(QStringLiteral("delete from out_invoices_marks where id = ?"), QVariantList{o});
    EXPECT_EQ(0, AsInteger(dm.QueryValue(QStringLiteral("select count(*) from out_invoices_marks_io where document_id = 'DOC-2'"))));
}

TEST_F(MDLPMarksIO, AdvancedParametersAreWrittenOnlyWhenGivenAndDifferent)
{
    const qint64 m = mark(true, 0);
    const QString sql = QStringLiteral("select sent_type, price, summary_nds, regdt from out_invoices_marks where id = ?");
    const QVariantList before = dm.QueryValues(sql, QVariantList{m});
    // Here -1 and an empty Currency mean "not given". The compared columns include regdt, so the
    // row must come out the same in its time stamp too.
    CheckMarkAdvParams(true, m, -1, Currency(), Currency());
    EXPECT_EQ(before, dm.QueryValues(sql, QVariantList{m}));
    // Currency keeps four decimal places in an integer, so raw 123456 is 12.3456 and raw 25000 is
    // 2.5.
    CheckMarkAdvParams(true, m, 1, Currency::fromRaw(123456), Currency());
    QVariantList now = dm.QueryValues(sql, QVariantList{m});
    EXPECT_EQ(1, AsInteger(now[0]));
    EXPECT_DOUBLE_EQ(12.3456, now[1].toDouble());
    EXPECT_TRUE(VarIsClear(now[2]));
    // Only the tax sum is given now, so the sending type 1 from the previous call has to survive.
    CheckMarkAdvParams(true, m, -1, Currency(), Currency::fromRaw(25000));
    now = dm.QueryValues(sql, QVariantList{m});
    EXPECT_EQ(1, AsInteger(now[0]));
    EXPECT_DOUBLE_EQ(2.5, now[2].toDouble());
    // An unknown id must raise EMDLP even though there is nothing to update; reaching ADD_FAILURE
    // means that no exception came.
    try {
        CheckMarkAdvParams(false, 424242, 0, Currency(), Currency());
        ADD_FAILURE();
    } catch (const EMDLP& e) {
        EXPECT_EQ(QStringLiteral("Не могу найти запись с ID = 424242 в таблице in_invoices_marks"), e.message());
    }
}
