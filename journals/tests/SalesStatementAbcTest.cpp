/*
 * Checks the ABC analysis on small in-memory tables, without a database. A table with the input
 * columns and blank result columns goes to RunSalesStatementAbc along with a class rule, and the
 * shares, coefficients and classes are then read back from the same table. Reading a whole column
 * moves the current row, so the order of checks matters: position first, then columns, then
 * SetRecNo before single values.
 */
#include "journals/SalesStatementAbc.h"
#include "journals/SalesStatementQuery.h"

#include "core/Progress.h"
#include "platform/dataset/ClientDataSet.h"

#include <gtest/gtest.h>

namespace {

// Rows: key, quantity, sale sum, margin.
std::unique_ptr<TClientDataSet> abcTable(const QList<std::tuple<int, double, double, double>>& Rows)
{
    // AppendRecord below gives just the first four columns, so the nine result columns start
    // blank. That lets the stop test tell a row that was worked out from one that was not.
    auto t = std::make_unique<TClientDataSet>();
    t->FieldDefs().Add(QStringLiteral("IDPRIMARY"), ftInteger);
    for (const char* f : {"QUANTITY_DBL", "SUMMARY", "SUMMARY_MARGIN"})
        t->FieldDefs().Add(QString::fromLatin1(f), ftFloat);
    for (int i = 0; i < 8; ++i)
        t->FieldDefs().Add(QString::fromLatin1(kSalesStatementAbcFields[i]), ftFloat);
    t->FieldDefs().Add(QString::fromLatin1(kSalesStatementAbcFields[8]), ftString, 10);
    t->CreateDataSet();
    for (const auto& [key, q, s, m] : Rows)
        t->AppendRecord({key, q, s, m});
    return t;
}

// The zero quantity is tested before the thresholds, so such a row gets X whatever its running
// total. Otherwise 63 gives B and 107 gives C.
QString classOf(double Inc, double Q)
{
    if (Q == 0)
        return QStringLiteral("X");
    return Inc <= 50 ? QStringLiteral("A") : Inc <= 90 ? QStringLiteral("B") : QStringLiteral("C");
}

// Leaves the table past its last row. A blank field comes back as an empty string.
QStringList column(TDataSet* T, const char* Field)
{
    QStringList r;
    for (T->First(); !T->Eof(); T->Next())
        r << T->FieldByName(QString::fromLatin1(Field))->AsString();
    return r;
}

class TStopAfter : public IProgress
{
public:
    explicit TStopAfter(int Calls) : left(Calls) {}
    void setMax(qint64) override {}
    void setPosition(qint64) override {}
    void setText(const QString& Text, const QString&) override { texts << Text; }
    // TStopAfter(4) answers false four times (left goes 3, 2, 1, 0) and true from the fifth call
    // on.
    bool stopRequested() override { return --left < 0; }
    int left;
    QStringList texts;
};

} // namespace

TEST(SalesStatementAbcTest, SharesCoefficientsAndClasses)
{
    // Σq 10, Σs 200, Σm 40 (a negative margin counts in the sum but gives a zero share).
    auto t = abcTable({{1, 6, 100, 30}, {2, 4, 80, 20}, {3, 0, 20, -10}});
    t->SetRecNo(2);
    ASSERT_TRUE(RunSalesStatementAbc(t.get(), {}, classOf, nullptr));
    // Must come before the first column() call, which moves the current row itself.
    EXPECT_EQ(t->RecNo(), 2) << "the current row stays";
    EXPECT_EQ(column(t.get(), "IDPRIMARY"), (QStringList{"1", "2", "3"})) << "rows keep their order";
    t->SetRecNo(1);
    EXPECT_DOUBLE_EQ(t->FieldByName(QStringLiteral("PartAmount"))->AsFloat(), 60);
    EXPECT_DOUBLE_EQ(t->FieldByName(QStringLiteral("PartSumm"))->AsFloat(), 50);
    EXPECT_DOUBLE_EQ(t->FieldByName(QStringLiteral("PartMargin"))->AsFloat(), 75);
    // 60 × 0.3 + 50 × 0.3 + 75 × 0.4
    EXPECT_DOUBLE_EQ(t->FieldByName(QStringLiteral("FullCoeff"))->AsFloat(), 63);
    EXPECT_DOUBLE_EQ(t->FieldByName(QStringLiteral("IncreasingCoeff"))->AsFloat(), 63);
    t->SetRecNo(2);
    // 40 × 0.3 + 40 × 0.3 + 50 × 0.4 = 44, after 63.
    EXPECT_DOUBLE_EQ(t->FieldByName(QStringLiteral("IncreasingCoeff"))->AsFloat(), 107);
    t->SetRecNo(3);
    EXPECT_DOUBLE_EQ(t->FieldByName(QStringLiteral("PartMargin"))->AsFloat(), 0);
    // Row 3 has a share of 20 / 200 = 10 % of the sales, yet its zero quantity makes it X.
    EXPECT_EQ(column(t.get(), "ABCNEW"), (QStringList{"B", "C", "X"}));
    const QStringList once = column(t.get(), "IncreasingCoeff");
    // The table already holds the first run's results, so a running total that started from the
    // stored values would show here.
    ASSERT_TRUE(RunSalesStatementAbc(t.get(), {}, classOf, nullptr));
    EXPECT_EQ(column(t.get(), "IncreasingCoeff"), once) << "a second run gives the same";
}

TEST(SalesStatementAbcTest, ZeroTotalsKeepTheSharesAndAStopKeepsWhatWasDone)
{
    // Σq 0: the quantity shares keep what they had.
    auto t = abcTable({{1, 2, 50, 10}, {2, -2, 50, 10}});
    for (t->First(); !t->Eof(); t->Next()) {
        t->Edit();
        t->FieldByName(QStringLiteral("PartAmount"))->SetAsFloat(7);
        t->Post();
    }
    ASSERT_TRUE(RunSalesStatementAbc(t.get(), {}, classOf, nullptr));
    // The quantities 2 and -2 add up to 0, which leaves nothing to divide by, so the 7 written
    // above survives. The sums still give 50 / 100 = 50 %.
    EXPECT_EQ(column(t.get(), "PartAmount"), (QStringList{"7", "7"}));
    EXPECT_EQ(column(t.get(), "PartSumm"), (QStringList{"50", "50"}));

    auto s = abcTable({{1, 1, 10, 1}, {2, 1, 10, 1}, {3, 1, 10, 1}});
    // Stopped in the second step after its first row.
    TStopAfter stop(4);
    // With three rows, the four allowed polls cover the first step and one row of the second. The
    // first row therefore has its FullCoeff, the last has none, and no class is written yet.
    EXPECT_FALSE(RunSalesStatementAbc(s.get(), {}, classOf, &stop));
    EXPECT_EQ(column(s.get(), "FullCoeff").first().isEmpty(), false);
    EXPECT_TRUE(column(s.get(), "FullCoeff").last().isEmpty());
    EXPECT_TRUE(column(s.get(), "ABCNEW").first().isEmpty());
}
