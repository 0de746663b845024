/*
 * Checks the rows that the settlement statement query returns for counterparty 1, run against
 * documents planted afresh before each test. The SQL builder is called with and without a start
 * and an end date, and rows are compared as text in the order they arrive, so one comparison fixes
 * both amounts and order. The opening row has type 0 and the closing row type 1; between them each
 * document moves the running balance by its debit less its credit. Changing a planted amount or
 * date therefore shifts the expected rows here.
 */
#include "settlements/SettlementStatement.h"
#include "settlements/tests/SettlementsFixture.h"

#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"

namespace {

class SettlementStatementTest : public SettlementsTest
{
protected:
    void SetUp() override
    {
        // The base class empties the tables first; planting before that would lose the rows.
        SettlementsTest::SetUp();
        plantEverySource();
    }

    // One line a row: code, id, debit, credit, balance, document balance, overdue debit/credit, unlinked.
    static QStringList statement(QDate Min, QDate Max)
    {
        TFbTransaction tr(&db());
        tr.start();
        TFbQuery q(&tr);
        // The flags tell the builder which bounds are wanted, and a date parameter is bound under
        // the same condition. An invalid QDate, written {} in the tests, leaves that side open.
        q.setSQL(SettlementStatementSQL(Min.isValid(), Max.isValid()));
        q.setParam(QStringLiteral("ID_ORG"), 1);
        if (Min.isValid())
            q.setParam(QStringLiteral("MIN_DATE"), Min);
        if (Max.isValid())
            q.setParam(QStringLiteral("MAX_DATE"), Max);
        q.execute();
        QStringList rows;
        auto m = [&](const char* f) { return q.value(QString::fromLatin1(f)).value<Currency>().toString(); };
        for (; !q.eof(); q.next())
            rows << QStringLiteral("%1 %2 d%3 k%4 b%5 doc%6 od%7/%8 bad%9")
                        .arg(q.value(QStringLiteral("TYPE_DOC")).toString(), q.value(QStringLiteral("ID")).toString(),
                             m("DEBET_SUMMARY"), m("KREDIT_SUMMARY"), m("BALANCE"), m("DOC_BALANCE"),
                             m("DEBET_DOC_BALANCE_DEADLINE"), m("KREDIT_DOC_BALANCE_DEADLINE"), m("PAY_SUMMARY_JOIN_BAD"));
        return rows;
    }
};

TEST_F(SettlementStatementTest, WholeHistoryWithoutDates)
{
    // The balance runs 200, 230, 160, then 60 at payment 10. Contract 101 keeps 200 - 60 - 20 =
    // 120 open, and payment 10 has 100 - 60 = 40 unlinked. The last row closes with 360 - 265 =
    // 95, its overdue debit being 120 + 90 = 210. Invoice 310 and the other counterparty's
    // contract 102 give no row. The opening and closing rows have no id, hence their two spaces.
    EXPECT_EQ((QStringList{
                  "0  d0 k0 b0 doc0 od0/0 bad0",
                  "300 101 d200 k0 b200 doc120 od120/0 bad0",
                  "101 20 d30 k0 b230 doc0 od0/0 bad30",
                  "400 201 d0 k70 b160 doc70 od0/0 bad0",
                  "200 10 d0 k100 b60 doc0 od0/0 bad40",
                  "500 300 d90 k0 b150 doc90 od90/0 bad0",
                  "550 320 d15 k0 b165 doc0 od0/0 bad0",
                  "600 400 d0 k40 b125 doc40 od0/0 bad0",
                  "650 410 d0 k5 b120 doc0 od0/0 bad0",
                  "700 103 d25 k0 b145 doc25 od0/0 bad0",
                  "200 11 d0 k50 b95 doc0 od0/0 bad30",
                  "1  d360 k265 b95 doc0 od210/0 bad0",
              }),
              statement({}, {}));
}

// An end date: later rows and the links of later payments drop out, overdue is measured against it.
TEST_F(SettlementStatementTest, EndDateBoundsRowsPaidSumsAndOverdue)
{
    // Day 10 is before payment 11 of day 20, so eleven of the twelve rows remain.
    const QStringList rows = statement({}, day(10));
    ASSERT_EQ(11, rows.size());
    // Link 502 belongs to that later payment, so just 60 of the 200 counts as paid.
    EXPECT_EQ(QStringLiteral("300 101 d200 k0 b200 doc140 od140/0 bad0"), rows[1]);
    // The deadline, day 30, is after the end date: the 90 is open but not yet overdue.
    EXPECT_EQ(QStringLiteral("500 300 d90 k0 b150 doc90 od0/0 bad0"), rows[5]);
    // Credit is 265 - 50 = 215, which leaves 360 - 215 = 145.
    EXPECT_EQ(QStringLiteral("1  d360 k215 b145 doc0 od140/0 bad0"), rows.last());
}

// A start date: the earlier documents make the opening row, in its balance and prior columns.
TEST_F(SettlementStatementTest, StartDateOpensWithTheEarlierBalance)
{
    // Documents 101, 20 and 201 are earlier and open the period with 200 + 30 - 70 = 160. Payment
    // 10, dated day 5 itself, keeps its own row, so the start date is inclusive.
    const QStringList rows = statement(day(5), {});
    ASSERT_EQ(9, rows.size());
    EXPECT_EQ(QStringLiteral("0  d0 k0 b160 doc0 od120/0 bad0"), rows[0]);
    EXPECT_EQ(QStringLiteral("200 10 d0 k100 b60 doc0 od0/0 bad40"), rows[1]);
    // The turnover covers the period alone, yet 160 + 130 - 195 gives the same 95 as the whole
    // history.
    EXPECT_EQ(QStringLiteral("1  d130 k195 b95 doc0 od210/0 bad0"), rows.last());

    // The prior columns are not part of the text that statement() builds, so they are read from
    // the query directly.
    TFbTransaction tr(&db());
    tr.start();
    TFbQuery q(&tr);
    q.setSQL(SettlementStatementSQL(true, false));
    q.setParam(QStringLiteral("ID_ORG"), 1);
    q.setParam(QStringLiteral("MIN_DATE"), day(5));
    q.execute();
    EXPECT_EQ(QStringLiteral("160"), q.value(QStringLiteral("DEBET_BALANCE_PRIOR")).value<Currency>().toString());
    // Open amounts stay apart by side: 120 on contract 101 and 70 on contract 201, not netted.
    EXPECT_EQ(QStringLiteral("120"), q.value(QStringLiteral("DEBET_DOC_BALANCE")).value<Currency>().toString());
    EXPECT_EQ(QStringLiteral("70"), q.value(QStringLiteral("KREDIT_DOC_BALANCE")).value<Currency>().toString());
    EXPECT_EQ(day(5), q.value(QStringLiteral("DATE_DOC")).toDate());
    q.next();
    // Payment 10 starts from 160 and brings the balance to 60.
    EXPECT_EQ(QStringLiteral("160"), q.value(QStringLiteral("BALANCE_PRIOR")).value<Currency>().toString());
}


// Each row's texts and storage name, read after the rows are put in order: the storage changing,
// missing and coming back.
TEST_F(SettlementStatementTest, RowTextsAndStoragesFollowEachRow)
{
    // In row order the storages become 2, 3, none, 2, 2, 2, none, 3, 3, none, so a name carried
    // over from the row before would show.
    exec(QStringLiteral("update out_orgs_contracts set id_storage = 2 where id = 101"));
    exec(QStringLiteral("update out_payments set id_storage = 3, number_doc = 'В-20', comments = 'аванс' where id = 20"));
    exec(QStringLiteral("update in_payments set id_storage = 2 where id = 10"));
    exec(QStringLiteral("update out_invoices set id_storage = 2, info_org = 'о', info_storage = 'с', info_reason = 'п' "
                        "where id in (300, 320)"));
    exec(QStringLiteral("update in_invoices set id_storage = 3 where id = 410"));
    // 1103 is the journal entry that service() makes for participation 103.
    exec(QStringLiteral("update service_job_journal set id_storage = 3, info = 'смена' where id = 1103"));
    TFbTransaction tr(&db());
    tr.start();
    TFbQuery q(&tr);
    q.setSQL(SettlementStatementSQL(false, false));
    q.setParam(QStringLiteral("ID_ORG"), 1);
    q.execute();
    QStringList rows;
    for (; !q.eof(); q.next()) {
        QStringList line;
        for (const char* f : {"TYPE_DOC", "ID", "TYPE_DOC_NAME", "NUMBER_DOC", "NAME_DOC_REASON", "ID_DOC_REASONS",
                              "COMMENTS", "ID_STORAGE", "NAME_STORAGE", "DATE_DOC", "DATE_SHIPPING", "PAY_DEADLINE"})
            line << q.value(QString::fromLatin1(f)).toString();
        rows << line.join(u'|');
    }
    // Storage names come from the counterparties' own names, and the three info texts of an
    // invoice are joined by commas.
    EXPECT_EQ((QStringList{
                  "0||Остаток на начало периода|||||||||",
                  "300|101|Договор с покупателем|Д-101||||2|Орг 2|2024-03-02||2024-03-04",
                  "101|20|Исходящая выплата |В-20|Безналичный расчет||аванс|3|Орг 3|2024-03-03||",
                  "400|201|Договор с поставщиком|Д-201||||||2024-03-05||",
                  "200|10|Входящая выплата||Наличный расчет|||2|Орг 2|2024-03-06||",
                  "500|300|Расходная накладная|Н-300|Основание 7|7|о,с,п|2|Орг 2|2024-03-07|2024-03-07|2024-03-31",
                  "550|320|Расходная накладная - возврат|Н-320|Основание 9|9|о,с,п|2|Орг 2|2024-03-07|2024-03-07|",
                  "600|400|Приходная накладная|Н-400|Основание 7|7||||2024-03-08|2024-03-08|",
                  "650|410|Приходная накладная - возврат|Н-410|Основание 9|9||3|Орг 3|2024-03-09|2024-03-09|",
                  "700|103|Услуга: ||||смена|3|Орг 3|2024-03-10||",
                  "200|11|Входящая выплата||Наличный расчет|||||2024-03-21||",
                  "1||Итоги на конец периода|||||||||",
              }),
              rows);
}

} // namespace
