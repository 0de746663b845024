// The check model: quantity totals through post, edit, delete, clearing and restoring; the row
// hooks; the stored price fields; the time-of-day window.
#include "cash/tests/CashFixture.h"

#include "cash/CashSession.h"
#include "testkit/ScriptedQuestions.h"

#include <QTime>

namespace {

TRational byID(const TCashCheck& c, qint64 id)
{
    return c.GetQuantityByID(id);
}

class TRecordingHooks : public ICashRowHooks
{
public:
    void BeforePost(TCashCheck& Check) override
    {
        storedBefore << Check.StoredRowQuantity();
        if (refuse)
            throw Exception(QStringLiteral("Запрещены отрицательные остатки!"));
    }
    void AfterDelete(TCashCheck&) override { ++deleted; }
    QList<TRational> storedBefore;
    bool refuse = false;
    int deleted = 0;
};

} // namespace

TEST_F(CashTest, QuantityTotalsFollowPostEditDeleteClearAndRestore)
{
    TCashCheck check;
    TCashSession session(QStringLiteral("CashFormTotals"));
    check.SetSession(&session);
    check.OpenEmpty();
    TDataSet* rows = check.TaThis();

    addRow(check, 91, 71, "1201", 100, 100, 2);
    EXPECT_EQ(byID(check, 91), TRational(2));
    EXPECT_EQ(check.GetQuantityByIDGoods(71), TRational(2));

    // An edit counts the change only; a feature of a package adds as a fraction.
    rows->Edit();
    rows->FieldByName(QStringLiteral("QUANTITY"))->SetAsLargeInt(3);
    rows->Post();
    EXPECT_EQ(byID(check, 91), TRational(3));
    addRow(check, 91, 71, "1201", 100, 100, 1, 2);
    EXPECT_EQ(byID(check, 91), TRational(7, 2));

    // A row moved to another batch leaves the first one's total.
    addRow(check, 92, 72, "2001", 50, 50, 4, 1, 20);
    rows->Edit();
    rows->FieldByName(QStringLiteral("ID"))->SetAsLargeInt(91);
    rows->FieldByName(QStringLiteral("ID_GOODS"))->SetAsLargeInt(71);
    rows->Post();
    EXPECT_EQ(byID(check, 92), TRational(0));
    EXPECT_EQ(check.GetQuantityByIDGoods(72), TRational(0));
    EXPECT_EQ(byID(check, 91), TRational(15, 2));

    rows->First();
    rows->Delete();
    EXPECT_EQ(byID(check, 91), TRational(9, 2));
    EXPECT_EQ(check.GetQuantityByIDGoods(71), TRational(9, 2));

    // Deleting a row in the middle of an edit takes off what was posted, not what was typed.
    rows->First();
    rows->Edit();
    rows->FieldByName(QStringLiteral("QUANTITY"))->SetAsLargeInt(50);
    rows->Delete();
    EXPECT_EQ(byID(check, 91), TRational(4));

    // The rows come back from the file with their totals.
    check.Close();
    EXPECT_EQ(byID(check, 91), TRational(0));
    TScriptedQuestions answers({1});
    TRegistration<IQuestions> asked(&answers);
    ASSERT_TRUE(session.OfferRestore(check, QDateTime::currentDateTime()));
    EXPECT_EQ(check.RowCount(), 1);
    EXPECT_EQ(byID(check, 91), TRational(4));
    EXPECT_EQ(check.GetQuantityByIDGoods(71), TRational(4));

    // Clearing the rows takes their quantities with them.
    check.ClearRows();
    EXPECT_EQ(check.RowCount(), 0);
    EXPECT_EQ(byID(check, 91), TRational(0));
    EXPECT_EQ(check.GetQuantityByIDGoods(71), TRational(0));
    EXPECT_EQ(byID(check, 0), TRational(0));
    session.Delete();
}

TEST_F(CashTest, RowHooksSeeTheQuantityBeforeTheChangeAndMayRefuse)
{
    TCashCheck check;
    TRecordingHooks hooks;
    check.AddRowHooks(&hooks);
    check.OpenEmpty();
    addRow(check, 91, 71, "1201", 100, 100, 2);
    TDataSet* rows = check.TaThis();
    rows->Edit();
    rows->FieldByName(QStringLiteral("QUANTITY"))->SetAsLargeInt(4);
    rows->Post();
    ASSERT_EQ(hooks.storedBefore.size(), 2);
    EXPECT_EQ(hooks.storedBefore.at(0), TRational(0));
    EXPECT_EQ(hooks.storedBefore.at(1), TRational(2));

    // A refused post leaves the totals as they were.
    hooks.refuse = true;
    rows->Edit();
    rows->FieldByName(QStringLiteral("QUANTITY"))->SetAsLargeInt(9);
    EXPECT_THROW(rows->Post(), Exception);
    rows->Cancel();
    EXPECT_EQ(check.GetQuantityByID(91), TRational(4));

    // While the checks are switched off neither the hooks nor the totals run.
    hooks.refuse = false;
    check.DisableBeforePost();
    addRow(check, 92, 72, "2001", 50, 50, 1);
    check.EnableBeforePost();
    EXPECT_EQ(hooks.storedBefore.size(), 3);
    EXPECT_EQ(check.GetQuantityByID(92), TRational(0));
    rows->Delete();
    EXPECT_EQ(hooks.deleted, 1);
    check.RemoveRowHooks(&hooks);
}

TEST_F(CashTest, FirstAndMaximumPricesStayAfterTheRowChanges)
{
    TCashCheck check;
    check.OpenEmpty();
    TDataSet* rows = check.TaThis();
    rows->Append();
    rows->FieldByName(QStringLiteral("ID_GOODS"))->SetAsLargeInt(71);
    rows->FieldByName(QStringLiteral("PRICE_FIRST"))->SetAsCurrency(Currency::fromInt(60));
    rows->FieldByName(QStringLiteral("MAXPRICE"))->SetAsCurrency(Currency::fromInt(90));
    rows->FieldByName(QStringLiteral("PRICE"))->SetAsCurrency(Currency::fromInt(100));
    rows->FieldByName(QStringLiteral("QUANTITY"))->SetAsLargeInt(1);
    rows->Post();
    rows->Edit();
    rows->FieldByName(QStringLiteral("COMMENTS"))->SetAsString(QStringLiteral("без сдачи"));
    rows->Post();
    EXPECT_EQ(rows->FieldByName(QStringLiteral("PRICE_FIRST"))->AsCurrency(), Currency::fromInt(60));
    EXPECT_EQ(rows->FieldByName(QStringLiteral("MAXPRICE"))->AsCurrency(), Currency::fromInt(90));
    EXPECT_FALSE(rows->FieldByName(QStringLiteral("PRICE_FIRST"))->Calculated());
    EXPECT_FALSE(rows->FieldByName(QStringLiteral("MAXPRICE"))->Calculated());
}

TEST(CashCheckNowTime, WindowsOfTheDayIncludingAcrossMidnight)
{
    const double h = 1.0 / 24;
    struct Case
    {
        double start, end;
        QTime now;
        bool inside;
    } cases[] = {
        {0, 0, QTime(3, 0), true},               // no window
        {9 * h, 18 * h, QTime(12, 0), true},
        {9 * h, 18 * h, QTime(8, 59), false},
        {9 * h, 18 * h, QTime(18, 1), false},
        {9 * h, 0, QTime(23, 59), true},         // until midnight
        {0, 18 * h, QTime(0, 0), true},          // from midnight
        {22 * h, 2 * h, QTime(23, 0), true},     // across midnight
        {22 * h, 2 * h, QTime(1, 30), true},
        {22 * h, 2 * h, QTime(12, 0), false},
        {45000 + 22 * h, 45001 + 2 * h, QTime(0, 30), true},   // dates are ignored
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckNowTime(c.start, c.end, c.now), c.inside)
            << c.start << " " << c.end << " " << c.now.toString().toStdString();
}
