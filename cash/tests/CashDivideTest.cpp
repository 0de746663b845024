// Division of a check by a paid sum: which parts move and where, split rows that keep their batch,
// fractions of a unit (also beyond 32-bit denominators), prepayments; the groups by basis and tax
// type; the row-basis switch and the device-group sums.
#include "cash/tests/CashFixture.h"

#include "cash/CashDivide.h"
#include "cash/CashUnit.h"
#include "shell/MyDBIniUnit.h"

#include <QAction>

namespace {

// Checks how a check is divided by a paid sum and how its rows are then grouped and summed. Most
// tests fill the one TCashCheck of the fixture through addRow, call the function under test and
// read the same rows dataset back, so the order of the rows is part of the result. Reason 501 (BN)
// is the basis given to the part that moves, while 502 serves as an earlier basis already on a
// row. The fraction arithmetic is tested apart, without a database.
class CashDivideTest : public CashTest
{
protected:
    void SetUp() override
    {
        CashTest::SetUp();
        // The base set-up does not clear doc_reasons, so rows left under these ids by an earlier
        // test are removed before the inserts.
        exec("delete from doc_reasons where id in (501, 502)");
        exec("insert into doc_reasons (id, code, name) values (501, 'BN', 'Безнал')");
        exec("insert into doc_reasons (id, code, name) values (502, 'CASH', 'Наличные')");
        check.OpenEmpty();
    }

    // "price x quantity [basis]" per row, in row order.
    QStringList rowsText()
    {
        // Walks the check's own dataset and leaves it at the end, so a caller that needs a current
        // row must position it again.
        QStringList out;
        TDataSet* rows = check.TaThis();
        for (rows->First(); !rows->Eof(); rows->Next()) {
            // A quantity is stored as two fields, numerator and denominator: 11 and 4 stand for 2
            // 3/4 packages and print as "2 (3/4)".
            const TRational q(rows->FieldByName(QStringLiteral("QUANTITY"))->AsLargeInt(),
                              rows->FieldByName(QStringLiteral("QUANTITY_DNMR"))->AsInteger());
            QString s = QString::number(rows->FieldByName(QStringLiteral("PRICE"))->AsCurrency().toDouble(), 'f', 2)
                        + QStringLiteral(" x ") + RationalToString(q, 0);
            if (!rows->FieldByName(QStringLiteral("ID_DOC_REASONS"))->IsNull())
                s += QStringLiteral(" [") + rows->FieldByName(QStringLiteral("CODE_DOC_REASONS"))->AsString() + u']';
            out << s;
        }
        return out;
    }

    TCashCheck check;
};

struct TDivideCase
{
    const char* name;
    QList<std::pair<double, qint64>> rows;   // price, whole packages
    double summary;
    QStringList expected;
};

} // namespace

TEST_F(CashDivideTest, PaidSumKeepsItsRowsAndTheRestMovesToTheOtherBasis)
{
    // In the first case 700 covers the 500 row and one package at 200. The 50 row moves whole and
    // keeps its place, while the moved half of the split row is added at the end. With 275 paid of
    // 300 the uncovered 25 is 1/4 of a package at 100, so 2 3/4 stay. With 400 000 paid of 600 000
    // the uncovered 200 000 is 2/3 of a package, so 1 1/3 stay.
    const TDivideCase cases[] = {
        {"expensive unit stays, units and whole rows move", {{500, 1}, {200, 2}, {50, 3}}, 700,
         {"500.00 x 1", "200.00 x 1", "50.00 x 3 [BN]", "200.00 x 1 [BN]"}},
        {"paid in full", {{500, 1}, {200, 2}}, 900, {"500.00 x 1", "200.00 x 2"}},
        {"paid more", {{500, 1}}, 1000, {"500.00 x 1"}},
        {"nothing paid", {{500, 1}, {50, 3}}, 0, {"500.00 x 1 [BN]", "50.00 x 3 [BN]"}},
        {"a rest below one unit moves a quarter", {{100, 3}}, 275, {"100.00 x 2 (3/4)", "100.00 x 1/4 [BN]"}},
        {"a row of 300 000.00 divides", {{300000, 2}}, 400000, {"300000.00 x 1 (1/3)", "300000.00 x 2/3 [BN]"}},
    };
    for (const TDivideCase& c : cases) {
        SCOPED_TRACE(c.name);
        check.OpenEmpty();
        int n = 0;
        // All rows use batch 91 and differ by code, so GetQuantityByID(91) adds up the whole
        // check; an equal total afterwards shows that splitting neither lost nor doubled a part.
        for (const auto& [price, quantity] : c.rows)
            addRow(check, 91, 71, QByteArray::number(++n).constData(), price, price, quantity);
        const TRational before = check.GetQuantityByID(91);
        // Reset for each case, since the flag must be raised by this very call, even when the sum
        // covers everything and no row moves.
        check.FCurrDivideCash = false;
        DivideCashWithSummary(*dm, check, Currency::fromDouble(c.summary), 501, 0);
        EXPECT_EQ(rowsText(), c.expected);
        EXPECT_TRUE(check.FCurrDivideCash);
        EXPECT_EQ(check.GetQuantityByID(91), before);
    }
}

TEST_F(CashDivideTest, MovedPartKeepsItsBatchAndLeavesTheMarks)
{
    addRow(check, 91, 71, "1201", 200, 200, 2);
    TDataSet* rows = check.TaThis();
    rows->Edit();
    rows->FieldByName(QStringLiteral("MARKS_BARCODES"))->SetAsString(QStringLiteral("0104601234567890215abc"));
    rows->FieldByName(QStringLiteral("MARKS_SGTIN"))->SetAsString(QStringLiteral("04601234567890abc"));
    // The row starts with a basis so that the null expected on the staying part proves the
    // division clears it, not that it was empty from the start.
    rows->FieldByName(QStringLiteral("ID_DOC_REASONS"))->SetAsLargeInt(502);
    rows->Post();

    DivideCashWithSummary(*dm, check, Currency::fromInt(200), 501, 0);
    ASSERT_EQ(rows->RecordCount(), 2);
    rows->First();
    EXPECT_EQ(rows->FieldByName(QStringLiteral("ID"))->AsLargeInt(), 91);
    EXPECT_TRUE(rows->FieldByName(QStringLiteral("ID_DOC_REASONS"))->IsNull());
    EXPECT_FALSE(rows->FieldByName(QStringLiteral("MARKS_BARCODES"))->IsNull());
    rows->Next();
    EXPECT_EQ(rows->FieldByName(QStringLiteral("ID"))->AsLargeInt(), 91);
    EXPECT_EQ(rows->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt(), 71);
    EXPECT_EQ(rows->FieldByName(QStringLiteral("ID_DOC_REASONS"))->AsLargeInt(), 501);
    EXPECT_EQ(rows->FieldByName(QStringLiteral("CODE_DOC_REASONS"))->AsString(), QStringLiteral("BN"));
    // The marks remain on the first part only; a copy here would put the same mark on two rows of
    // the check.
    EXPECT_TRUE(rows->FieldByName(QStringLiteral("MARKS_BARCODES"))->IsNull());
    EXPECT_TRUE(rows->FieldByName(QStringLiteral("MARKS_SGTIN"))->IsNull());
    EXPECT_EQ(check.GetQuantityByID(91), TRational(2));
}

TEST_F(CashDivideTest, PrepaymentMarksTheMovedPartsAndKeepsTheRows)
{
    const qint64 payment = 5000000000LL;
    addRow(check, 91, 71, "1", 500, 500, 1);
    addRow(check, 92, 72, "2", 200, 200, 2);
    check.TaThis()->Append();   // a blank row of the grid
    // With a payment id and no reason the rows are marked, not split. Of the total of 900, 700
    // covers the first row and one package of the second, so the second keeps its quantity of 2
    // and has 1 in DIVIDE_QUANTITY.
    DivideCashWithSummary(*dm, check, Currency::fromInt(700), 0, payment);
    TDataSet* rows = check.TaThis();
    ASSERT_EQ(rows->RecordCount(), 2);
    rows->First();
    EXPECT_TRUE(rows->FieldByName(QStringLiteral("ID_PAYMENT"))->IsNull());
    rows->Next();
    EXPECT_EQ(rows->FieldByName(QStringLiteral("ID_PAYMENT"))->AsLargeInt(), payment);
    EXPECT_EQ(rows->FieldByName(QStringLiteral("QUANTITY"))->AsLargeInt(), 2);
    EXPECT_EQ(rows->FieldByName(QStringLiteral("DIVIDE_QUANTITY"))->AsLargeInt(), 1);
    EXPECT_TRUE(rows->FieldByName(QStringLiteral("ID_DOC_REASONS"))->IsNull());
}

TEST(CashDivideFractionTest, NearestFittingFractionNeverFallsShortOfTheRest)
{
    // The expected value is the smallest fraction not below rest/price whose denominator is within
    // the limit. For 5/7 and a limit of 4, 2/3 is too small, so 3/4 is taken; for 2/7 and a limit
    // of 3, 1/4 is out of reach and 1/3 is the next one up.
    struct
    {
        qint64 rest, price;   // in 1/10000
        qint32 limit;
        TRational expected;
    } const cases[] = {
        {250000, 1000000, INT32_MAX, {1, 4}},
        {2000000000, 3000000000, INT32_MAX, {2, 3}},
        {1, 3, 2, {1, 2}},
        {2, 7, 3, {1, 3}},
        {5, 7, 4, {3, 4}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CashDivideFraction(Currency::fromRaw(c.rest), Currency::fromRaw(c.price), c.limit), c.expected)
            << c.rest << "/" << c.price;

    // 300 000.00 with a rest of 100 000.0001: the reduced denominator is past 32 bits.
    const qint64 rest = 1000000001, price = 3000000000;
    const TRational f = CashDivideFraction(Currency::fromRaw(rest), Currency::fromRaw(price));
    EXPECT_LE(f.Denominator, INT32_MAX);
    // Cross-multiplied in integers, because a comparison of doubles could round away a tiny
    // shortfall. The closeness check after it can do with doubles.
    EXPECT_GE(__int128(f.Numerator) * price, __int128(rest) * f.Denominator);
    EXPECT_LT(double(f) - double(rest) / double(price), 1e-9);
}

TEST_F(CashDivideTest, GroupsByBasisAndTaxTypeInOrderOfFirstAppearance)
{
    // An empty check still yields one group, with both fields null, and not an empty dataset.
    auto groups = GetOsnovGroups(check, true, false);
    ASSERT_EQ(groups->RecordCount(), 1);
    EXPECT_TRUE(groups->FieldByName(QStringLiteral("id_doc_reasons"))->IsNull());
    EXPECT_TRUE(groups->FieldByName(QStringLiteral("taxtype"))->IsNull());

    // A reason of 0 leaves the basis field null, which makes a group of its own.
    const struct
    {
        qint64 reason;
        int tax;
    } rowsIn[] = {{501, 1}, {0, 2}, {501, 1}, {501, 2}, {0, 2}};
    for (const auto& r : rowsIn) {
        addRow(check, 0, 73, "1250", 10, 10, 1);
        check.TaThis()->Edit();
        if (r.reason)
            check.TaThis()->FieldByName(QStringLiteral("ID_DOC_REASONS"))->SetAsLargeInt(r.reason);
        check.TaThis()->FieldByName(QStringLiteral("TAXTYPE"))->SetAsInteger(r.tax);
        check.TaThis()->Post();
    }
    auto text = [](TDataSet* g) {
        QStringList out;
        for (g->First(); !g->Eof(); g->Next())
            out << g->FieldByName(QStringLiteral("id_doc_reasons"))->AsString() + u'/'
                       + g->FieldByName(QStringLiteral("taxtype"))->AsString();
        return out;
    };
    // The five rows fold into three pairs in the order they first appear. Without the tax type
    // only the two bases remain, and the last flag puts everything into one group with both fields
    // empty, even though the tax flag is on.
    EXPECT_EQ(text(GetOsnovGroups(check, true, false).get()), QStringList({"501/1", "/2", "501/2"}));
    EXPECT_EQ(text(GetOsnovGroups(check, false, false).get()), QStringList({"501/", "/"}));
    EXPECT_EQ(text(GetOsnovGroups(check, true, true).get()), QStringList({"/"}));
}

TEST_F(CashDivideTest, RowBasesSwitchAndDeviceGroupSums)
{
    TMyDBIniFile shared(nullptr, *dm->Ini());
    // The setting name is built from the arguments: Pension with BN reads the first switch, while
    // BN1 with an empty first argument takes the place before "Osnov" and reads the second.
    shared.WriteBool(QStringLiteral("common"), QStringLiteral("DisableFixOsnForPensionOsnovBN"), true);
    shared.WriteBool(QStringLiteral("common"), QStringLiteral("DisableFixOsnForBN1Osnov"), true);
    EXPECT_TRUE(GetIsDisabledFixOsn(shared, QStringLiteral("Pension"), QStringLiteral("BN")));
    EXPECT_FALSE(GetIsDisabledFixOsn(shared, QStringLiteral("Pension"), QString()));
    EXPECT_TRUE(GetIsDisabledFixOsn(shared, QString(), QStringLiteral("BN1")));
    EXPECT_FALSE(GetIsDisabledFixOsn(shared, QString(), QString()));
    {
        AppIniFile().SetCurrentStorage(11);
        TCashForm cash;
        EXPECT_FALSE(GetIsDisabledFixOsn(shared, cash));
        CashAction(cash, "ActionKredit")->setChecked(true);
        EXPECT_TRUE(GetIsDisabledFixOsn(shared, cash));
        // Unticked first, so that the next true comes from Pension together with Beznal and not
        // from the earlier action.
        CashAction(cash, "ActionKredit")->setChecked(false);
        CashAction(cash, "ActionPension")->setChecked(true);
        CashAction(cash, "ActionBeznal")->setChecked(true);
        EXPECT_TRUE(GetIsDisabledFixOsn(shared, cash));
    }

    // The second argument picks the field to add up: 0 gives 100 + 0.5 from Summ, 1 gives 5 from
    // SummNac, where the second group adds nothing, and 2 gives zero.
    QList<SummGr> groups(2);
    groups[0].Summ = Currency::fromInt(100);
    groups[0].SummNac = Currency::fromInt(5);
    groups[1].Summ = Currency::fromDouble(0.5);
    EXPECT_EQ(GetSummGrAll(groups, 0), Currency::fromDouble(100.5));
    EXPECT_EQ(GetSummGrAll(groups, 1), Currency::fromInt(5));
    EXPECT_EQ(GetSummGrAll(groups, 2), Currency());
}
