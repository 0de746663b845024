// The outgoing invoice's batch picker over the real picker window: the batches of a goods item or
// card at the storage, their balances and prices, and a quantity taken back once used.
#include "journals/OutInvoiceBatchPickers.h"
#include "journals/GetNNKolUnit.h"
#include "journals/tests/CardsQueryFixture.h"

#include <QApplication>

#include <gtest/gtest.h>

class OutInvoiceBatchPickersTest : public CardsQueryFixture
{
};

TEST_F(OutInvoiceBatchPickersTest, BatchesOfTheStorageWithBalancesAndPrices)
{
    TOutInvoiceBatchPickers pickers;
    std::unique_ptr<IOutBatchPicker> picker = pickers.CreatePicker(dm.get(), 0, kStorageA, 0);
    picker->SetID_Cards(204);
    ASSERT_TRUE(picker->HasRecords());
    EXPECT_FALSE(picker->HasMultiRecords());
    const QList<TOutBatchRow> rows = picker->Rows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().ID, 305);
    EXPECT_EQ(rows.first().ID_GOODS, 13);
    EXPECT_EQ(rows.first().ID_CARDS, 204);
    EXPECT_EQ(rows.first().Balance, TRational(2));
    EXPECT_EQ(rows.first().PriceOut, Currency::fromDouble(30));
    EXPECT_EQ(rows.first().Quantity.Numerator, 0);
    EXPECT_EQ(rows.first().Name, QStringLiteral("Цитрамон"));
    // Another storage's batches are not offered.
    std::unique_ptr<IOutBatchPicker> other = pickers.CreatePicker(dm.get(), 0, kStorageB, 0);
    other->SetID_Cards(204);
    EXPECT_FALSE(other->HasRecords());
}

TEST_F(OutInvoiceBatchPickersTest, AReturnHandsItsCounterpartyToThePicker)
{
    TOutInvoiceBatchPickers pickers;
    for (const qint64 org : {qint64(1003), qint64(0)}) {
        std::unique_ptr<IOutBatchPicker> picker = pickers.CreatePicker(dm.get(), 305, kStorageA, org);
        QList<TGetNNKolForm*> forms;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<TGetNNKolForm*>(w))
                forms << f;
        ASSERT_EQ(forms.size(), 1);
        EXPECT_EQ(forms.first()->ThORG, org);
        EXPECT_EQ(forms.first()->ThID, 305);
        EXPECT_EQ(forms.first()->ThSTORAGE, kStorageA);
    }
}
