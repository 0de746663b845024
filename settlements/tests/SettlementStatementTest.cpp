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
        SettlementsTest::SetUp();
        plantEverySource();
    }

    // One line a row: code, id, debit, credit, balance, document balance, overdue debit/credit, unlinked.
    static QStringList statement(QDate Min, QDate Max)
    {
        TFbTransaction tr(&db());
        tr.start();
        TFbQuery q(&tr);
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
    const QStringList rows = statement({}, day(10));
    ASSERT_EQ(11, rows.size());
    EXPECT_EQ(QStringLiteral("300 101 d200 k0 b200 doc140 od140/0 bad0"), rows[1]);
    EXPECT_EQ(QStringLiteral("500 300 d90 k0 b150 doc90 od0/0 bad0"), rows[5]);
    EXPECT_EQ(QStringLiteral("1  d360 k215 b145 doc0 od140/0 bad0"), rows.last());
}

// A start date: the earlier documents make the opening row, in its balance and prior columns.
TEST_F(SettlementStatementTest, StartDateOpensWithTheEarlierBalance)
{
    const QStringList rows = statement(day(5), {});
    ASSERT_EQ(9, rows.size());
    EXPECT_EQ(QStringLiteral("0  d0 k0 b160 doc0 od120/0 bad0"), rows[0]);
    EXPECT_EQ(QStringLiteral("200 10 d0 k100 b60 doc0 od0/0 bad40"), rows[1]);
    EXPECT_EQ(QStringLiteral("1  d130 k195 b95 doc0 od210/0 bad0"), rows.last());

    TFbTransaction tr(&db());
    tr.start();
    TFbQuery q(&tr);
    q.setSQL(SettlementStatementSQL(true, false));
    q.setParam(QStringLiteral("ID_ORG"), 1);
    q.setParam(QStringLiteral("MIN_DATE"), day(5));
    q.execute();
    EXPECT_EQ(QStringLiteral("160"), q.value(QStringLiteral("DEBET_BALANCE_PRIOR")).value<Currency>().toString());
    EXPECT_EQ(QStringLiteral("120"), q.value(QStringLiteral("DEBET_DOC_BALANCE")).value<Currency>().toString());
    EXPECT_EQ(QStringLiteral("70"), q.value(QStringLiteral("KREDIT_DOC_BALANCE")).value<Currency>().toString());
    EXPECT_EQ(day(5), q.value(QStringLiteral("DATE_DOC")).toDate());
    q.next();
    EXPECT_EQ(QStringLiteral("160"), q.value(QStringLiteral("BALANCE_PRIOR")).value<Currency>().toString());
}

} // namespace
