// "Перераспределение карточек": a row tied to another batch whole, or split when the batch's
// balance is short, the refusals, and 64-bit ids kept whole.
#include "invoices_out/OutInvoiceJoin.h"
#include "invoices_out/tests/OutInvoiceMdlpFixture.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"

namespace {

// Checks how a row of an outgoing invoice is tied to another batch, on a data set built in memory
// and without a database. The fixture defines the fields, Row adds a row and State turns the whole
// set into strings to compare after a call. One test feeds batches straight to Tie, another goes
// through a picker that stands in for the user's choice, and the last tries a closed set. Ids are
// built from Big, so a 32-bit conversion anywhere on the way would change the compared values.
constexpr qint64 Big = 5000000000LL; // beyond 32 bits

// Holds the rows and the object under test; gtest builds a new fixture for each test, so nothing
// carries over between them.
class OutInvoiceJoin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Ids and quantities are 64-bit fields; the denominator below is an ordinary integer.
        for (const char* f : {"ID", "ID_IN_INVOICES_ROWS", "ID_CARDS", "QUANTITY", "ID_GOODS"})
            rows.FieldDefs().Add(QLatin1String(f), ftLargeint);
        rows.FieldDefs().Add(QStringLiteral("QUANTITY_DNMR"), ftInteger);
        rows.FieldDefs().Add(QStringLiteral("NAME"), ftString, 50);
        rows.CreateDataSet();
    }
    // Adds one posted row and leaves it current, which is the row a tie then works on. The card is
    // derived as batch + 1, so batch 100 always comes with card 101 in the expected strings.
    void Row(qint64 ID, qint64 Batch, qint64 Quantity, int Dnmr)
    {
        rows.Append();
        rows.FieldByName(QStringLiteral("ID"))->SetValue(ID);
        rows.FieldByName(QStringLiteral("ID_IN_INVOICES_ROWS"))->SetValue(Batch);
        rows.FieldByName(QStringLiteral("ID_CARDS"))->SetValue(Batch + 1);
        rows.FieldByName(QStringLiteral("QUANTITY"))->SetValue(Quantity);
        rows.FieldByName(QStringLiteral("QUANTITY_DNMR"))->SetValue(Dnmr);
        rows.FieldByName(QStringLiteral("NAME"))->SetValue(QStringLiteral("Аспирин"));
        rows.FieldByName(QStringLiteral("ID_GOODS"))->SetValue(Big + 1);
        rows.Post();
    }
    // "id batch card quantity/denominator" of every row.
    QStringList State()
    {
        // Walks the set from the start and leaves the cursor at its end, so it belongs after the
        // call being checked.
        QStringList out;
        for (rows.First(); !rows.Eof(); rows.Next())
            out << QStringLiteral("%1 %2 %3 %4/%5")
                       .arg(rows.FieldByName(QStringLiteral("ID"))->AsLargeInt())
                       .arg(rows.FieldByName(QStringLiteral("ID_IN_INVOICES_ROWS"))->AsLargeInt())
                       .arg(rows.FieldByName(QStringLiteral("ID_CARDS"))->AsLargeInt())
                       .arg(rows.FieldByName(QStringLiteral("QUANTITY"))->AsLargeInt())
                       .arg(rows.FieldByName(QStringLiteral("QUANTITY_DNMR"))->AsLargeInt());
        return out;
    }
    TClientDataSet rows;
    // The wrapper collects the messages in Notices, where the tests compare them as text.
    TTalking<TOutInvoiceJoin> join;
};

// Runs every outcome of Tie from the same starting row: id Big, batch 100, card 101. A row moved
// or split off appears with id 0. In a split the two parts add up to the old quantity: 5/1 against
// a balance of 2/1 leaves 3/1 and 2/1, and 3/2 against 1/1 leaves 1/2 and 1/1.
TEST_F(OutInvoiceJoin, TiesSplitsAndRefuses)
{
    using R = TOutInvoiceJoin::TResult;
    const QString b = QString::number(Big);
    const struct
    {
        qint64 Quantity;
        int Dnmr;
        // Batch id, card id and balance, then the outgoing row the batch came from. In the last
        // case that is Big, the tied row itself, and the tie is refused; 0 stands for no such
        // origin.
        TJoinBatch Batch;
        // Lifts the balance limit: 5/1 then moves whole to a batch that has only 2/1.
        bool AllRequired;
        R Result;
        QStringList State;
        // Compared in every case, so outcomes with an empty text are also shown to be silent. Only
        // the two refusals speak; a zero or negative balance or a batch id of 0 changes nothing
        // and says nothing.
        QString Notice;
    } cases[] = {
        // Enough balance: the row moves whole and is written anew.
        {5, 1, {Big + 7, Big + 8, {10, 1}, 0}, false, R::Relinked, {QStringLiteral("0 %1 %2 5/1").arg(Big + 7).arg(Big + 8)}, {}},
        // Short balance: the rest stays, the copy takes the balance.
        {5, 1, {Big + 7, Big + 8, {2, 1}, 0}, false, R::Split,
         {QStringLiteral("%1 100 101 3/1").arg(b), QStringLiteral("0 %1 %2 2/1").arg(Big + 7).arg(Big + 8)}, {}},
        // Rational quantities compared exactly: 3/2 over a balance of 1.
        {3, 2, {Big + 7, Big + 8, {1, 1}, 0}, false, R::Split,
         {QStringLiteral("%1 100 101 1/2").arg(b), QStringLiteral("0 %1 %2 1/1").arg(Big + 7).arg(Big + 8)}, {}},
        // Everything required, whatever the balance.
        {5, 1, {Big + 7, Big + 8, {2, 1}, 0}, true, R::Relinked, {QStringLiteral("0 %1 %2 5/1").arg(Big + 7).arg(Big + 8)}, {}},
        {5, 1, {Big + 7, Big + 8, {0, 1}, 0}, false, R::Nothing, {QStringLiteral("%1 100 101 5/1").arg(b)}, {}},
        {5, 1, {Big + 7, Big + 8, {-3, 1}, 0}, false, R::Nothing, {QStringLiteral("%1 100 101 5/1").arg(b)}, {}},
        {5, 1, {0, 0, {10, 1}, 0}, false, R::Nothing, {QStringLiteral("%1 100 101 5/1").arg(b)}, {}},
        {5, 1, {100, 101, {10, 1}, 0}, false, R::Refused, {QStringLiteral("%1 100 101 5/1").arg(b)},
         QStringLiteral("0|Уже связано с данной карточкой|")},
        {5, 1, {Big + 7, Big + 8, {10, 1}, Big}, false, R::Refused, {QStringLiteral("%1 100 101 5/1").arg(b)},
         QStringLiteral("0|Нельзя привязать к карточке, поступившей с этого же расхода|")},
    };
    int n = 0;
    for (const auto& c : cases) {
        // The set and the notices are shared by all cases, so both are emptied before the next row
        // is added.
        rows.EmptyDataSet();
        join.Notices.clear();
        Row(Big, 100, c.Quantity, c.Dnmr);
        EXPECT_EQ(int(join.Tie(&rows, c.Batch, c.AllRequired)), int(c.Result)) << "case " << n;
        EXPECT_EQ(State(), c.State) << "case " << n;
        EXPECT_EQ(join.Notices.join(u'\n'), c.Notice) << "case " << n;
        ++n;
    }
}

// Plays the dialog in which the user picks a batch: it notes what it was asked for and hands back
// a prepared answer.
class StandInPicker : public IOutInvoiceJoinPicker
{
public:
    bool PickJoinBatch(qint64 Storage, qint64 Goods, TJoinBatch& Batch, bool& AllRequired) override
    {
        Asked << QStringLiteral("%1:%2").arg(Storage).arg(Goods);
        Batch = Chosen;
        // With everything required, the balance of 1/1 in Chosen does not split a row of 5; the
        // test below relies on this to get Relinked.
        AllRequired = true;
        return Pick;
    }
    QStringList Asked;
    TJoinBatch Chosen{Big + 7, Big + 8, {1, 1}, 0};
    // False plays a user who leaves without choosing.
    bool Pick = true;
};

TEST_F(OutInvoiceJoin, PickerChoosesForTheRowsGoodsAtTheStorage)
{
    Row(Big, 100, 5, 1);
    StandInPicker picker;
    EXPECT_EQ(int(join.NJoinOtherClick(&rows, 3, &picker)), int(TOutInvoiceJoin::TResult::Relinked));
    // The storage comes from the call and the goods from the current row, here 3 and Big + 1, so
    // the goods id is shown to arrive unshortened.
    EXPECT_EQ(picker.Asked, QStringList{QStringLiteral("3:%1").arg(Big + 1)});
    picker.Pick = false;
    // A declined choice is Nothing, not Refused.
    EXPECT_EQ(int(join.NJoinOtherClick(&rows, 3, &picker)), int(TOutInvoiceJoin::TResult::Nothing));
    EXPECT_FALSE(OutInvoiceJoinAvailable());
    // Without a picker argument the call depends on one being available, and the line above shows
    // that none is, so it is refused.
    EXPECT_EQ(int(join.NJoinOtherClick(&rows, 3)), int(TOutInvoiceJoin::TResult::Refused));
}

TEST_F(OutInvoiceJoin, ClosedRowsAreRefused)
{
    rows.Close();
    // The batch itself would be acceptable, with nonzero ids and a positive balance, so the
    // refusal can only come from the closed set.
    EXPECT_EQ(int(join.Tie(&rows, {1, 2, {1, 1}, 0}, false)), int(TOutInvoiceJoin::TResult::Refused));
    EXPECT_EQ(join.Notices, QStringList{QStringLiteral("0|Таблица не открыта|")});
}

} // namespace
