// Batch choice on a real database through a picker that lists the database's batches with the
// quantities the test chooses: card numbers scanned unit by unit, goods and names chosen in the
// picker, batches handed in by the card file, and a row's goods or card changed.
#include "invoices_out/OutInvoiceBatch.h"

#include "invoices_in/InInvoiceGoodsEntry.h"
#include "invoices_out/OutInvoicePricing.h"
#include "invoices_out/tests/OutInvoiceRowsTestSupport.h"

#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"

#include <QTemporaryDir>

namespace {

// Runs batch selection on the fixture's dataset and checks the invoice rows that come out. The
// pricing and batch objects share the fixture's rows, while the registered pickers answer with the
// test's Chosen quantities instead of a user. A test adds batches to the database, then calls
// batch or writes a row's field, and reads the result back from the current row. Messages gather
// in notices, so a refusal can be told from a choice that merely changed nothing.
class OutInvoiceBatchTest : public OutInvoiceFixture
{
protected:
    void SetUp() override
    {
        // The base runs first because both objects below are built on rows; pricing comes before
        // batch, whose constructor takes it.
        OutInvoiceFixture::SetUp();
        pricing = new TOutInvoicePricing(rows.get());
        batch = new TOutInvoiceBatch(rows.get(), pricing);
        // Passing batch as the context object ends the connection together with batch. Just the
        // text and the kind are kept.
        QObject::connect(batch, &TOutInvoiceBatch::notice, batch,
                         [this](const QString& Text, const QString&, int Kind, int) { notices.append({Text, Kind}); });
    }
    int rowCount() const { return ds->RecordCount(); }

    TTestBatchPickers pickers;
    // Declared after pickers because it holds their address: members are destroyed in reverse
    // order, so the registration ends while pickers still exists.
    TRegistration<IOutBatchPickers> registration{&pickers};
    TOutInvoicePricing* pricing = nullptr;
    TOutInvoiceBatch* batch = nullptr;
};

TEST_F(OutInvoiceBatchTest, ThreeScansOfACardWhoseBatchHoldsTwo)
{
    const qint64 id = AddBatch(Goods, 2, 80, 100);
    const QString card = QString::number(CardOf(id));
    const QString allTaken = QStringLiteral("Нет в наличии такого товара или Вы уже выбрали все, что оставалось, в чек!");
    batch->AddByCardNumber(card);
    ASSERT_EQ(rowCount(), 1);
    EXPECT_EQ(num("QUANTITY"), 1);
    EXPECT_EQ(num("ID_IN_INVOICES_ROWS"), id);
    EXPECT_EQ(f("PRICE")->AsCurrency(), Currency::fromDouble(100)); // the batch's sale price
    // The same card raises the existing row instead of adding another: 1 + 1 = 2 units, 2 x 100 =
    // 200.
    batch->AddByCardNumber(card);
    EXPECT_EQ(rowCount(), 1);
    EXPECT_EQ(num("QUANTITY"), 2);
    EXPECT_EQ(f("SUMMARY")->AsCurrency(), Currency::fromDouble(200));
    EXPECT_FALSE(noticed(allTaken));
    // The batch holds 2 and both are already on the row, so the quantity stays at 2 and the notice
    // appears.
    batch->AddByCardNumber(card);
    EXPECT_EQ(rowCount(), 1);
    EXPECT_EQ(num("QUANTITY"), 2);
    EXPECT_TRUE(noticed(allTaken));
    EXPECT_EQ(pickers.Shown, 0);
    batch->AddByCardNumber(QStringLiteral("987654"));
    EXPECT_TRUE(noticed(QStringLiteral("Нет в наличии товаров с данной карточкой")));
}

TEST_F(OutInvoiceBatchTest, GoodsChosenInThePickerBecomeOneRowPerBatch)
{
    const qint64 first = AddBatch(Goods, 5, 80, 100), second = AddBatch(Goods, 5, 70, 120), untouched = AddBatch(Goods, 5);
    // The third batch is left out of the choice, so the two-row result also proves that an
    // unchosen batch gets no row.
    pickers.Chosen = {{first, TRational(2)}, {second, TRational(3)}};
    // Set before the choice because the new rows are priced with it: 100 less 10% is 90, and 120
    // less 10% is 108.
    pricing->ActiveInvoicePercent = -10;
    batch->SetIDGoods(Goods);
    ASSERT_EQ(rowCount(), 2);
    const struct { qint64 batch, quantity; double price; } expected[] = {{first, 2, 90}, {second, 3, 108}};
    ds->First();
    for (const auto& e : expected) {
        EXPECT_EQ(num("ID_IN_INVOICES_ROWS"), e.batch);
        EXPECT_EQ(num("QUANTITY"), e.quantity);
        EXPECT_EQ(f("PRICE")->AsCurrency(), Currency::fromDouble(e.price)); // the invoice's percent off the batch price
        ds->Next();
    }
    Q_UNUSED(untouched);
    // Chosen again with NotDoubleKartInNakl: both batches are already shipped.
    setting("NotDoubleKartInNakl", true);
    // The picker still answers with the same two batches, and each one brings its own refusal,
    // hence the count of 2.
    batch->SetIDGoods(Goods);
    EXPECT_EQ(rowCount(), 2);
    EXPECT_EQ(std::count_if(notices.begin(), notices.end(),
                            [](const TOutNotice& n) { return n.Text.startsWith(QStringLiteral("Нельзя выбирать два раза")); }),
              2);
    // A cancelled picker adds nothing; unknown goods and a missing right are refused.
    pickers.Cancel = true;
    // Switched off again so that the unchanged row count comes from the cancelled picker and not
    // from the refusal of repeated batches.
    setting("NotDoubleKartInNakl", false);
    batch->SetIDGoods(Goods);
    EXPECT_EQ(rowCount(), 2);
    EXPECT_THROW(batch->SetIDGoods(Goods + 1000), EInvoiceWarning);
    // Every other key stays granted, so the exception depends on this one right.
    rows->HasRight = [](const QString& Key) { return Key != QStringLiteral("OPER:OUT_INVOICES:EDIT:BODY"); };
    EXPECT_THROW(batch->SetIDGoods(Goods), EInvoiceWarning);
}

TEST_F(OutInvoiceBatchTest, CardFileHandsInABatchWithItsQuantityAndPrice)
{
    const qint64 id = AddBatch(Goods, 5, 80, 100);
    // The quantity 3/2 is kept as numerator 3 and denominator 2. The price handed in replaces the
    // batch's 100, and the sum is 1.5 x 95.5 = 143.25.
    batch->AddIDInInvoicesRows(id, TRational(3, 2), Currency::fromDouble(95.5));
    ASSERT_EQ(rowCount(), 1);
    EXPECT_EQ(num("QUANTITY"), 3);
    EXPECT_EQ(num("QUANTITY_DNMR"), 2);
    EXPECT_EQ(f("PRICE")->AsCurrency(), Currency::fromDouble(95.5));
    EXPECT_EQ(f("SUMMARY")->AsCurrency(), Currency::fromDouble(143.25));
    EXPECT_EQ(num("ID_CARDS"), CardOf(id));
    batch->ActionKart(nullptr);
    EXPECT_EQ(pickers.CardFiles, 1);
}

TEST_F(OutInvoiceBatchTest, NamePartWithoutMatchesSaysSo)
{
    const qint64 id = AddBatch(Goods, 5);
    batch->SetNameLike(QStringLiteral("Анальгин"));
    EXPECT_TRUE(noticed(QStringLiteral("Нет в наличии товаров с похожими наименованиями!")));
    // Filled after the failed search, so the row of 4 can come only from the second one.
    pickers.Chosen = {{id, TRational(4)}};
    batch->SetNameLike(QStringLiteral("спир"));
    ASSERT_EQ(rowCount(), 1);
    EXPECT_EQ(num("QUANTITY"), 4);
}

TEST_F(OutInvoiceBatchTest, ClearingTheCardClearsGoodsNameAndBatch)
{
    AddRow(AddBatch(Goods, 5));
    // Checks that the name was filled to begin with; otherwise its being empty after the clearing
    // would prove nothing.
    ASSERT_FALSE(f("NAME")->AsString().isEmpty());
    ds->Edit();
    f("ID_CARDS")->Clear();
    ds->Post();
    EXPECT_EQ(num("ID_GOODS"), 0);
    EXPECT_TRUE(f("NAME")->AsString().isEmpty());
    EXPECT_EQ(num("ID_IN_INVOICES_ROWS"), 0);
}

TEST_F(OutInvoiceBatchTest, ALoadedRowSetToItsOwnGoodsKeepsItsBatch)
{
    const qint64 id = AddBatch(Goods, 5);
    // A second batch of the same goods makes the choice ambiguous, so keeping the first without
    // showing the picker means that no new choice was made.
    AddBatch(Goods, 5);
    AddRow(id);
    ds->Edit();
    // Written before ID_GOODS, so the row's original card is already known when the goods change.
    f("ID_CARDS_ORIGIN")->SetValue(CardOf(id));
    f("ID_GOODS")->SetValue(Goods);
    ds->Post();
    EXPECT_EQ(num("ID_IN_INVOICES_ROWS"), id);
    EXPECT_EQ(pickers.Shown, 0);
}

TEST_F(OutInvoiceBatchTest, GoodsWithoutAnyBatchOnlyWithBothPermissionsAndItsMinusGroup)
{
    QTemporaryDir appFolder;
    // Moves the application's file name into the temporary folder before AppIniFile is used. The
    // folder is declared first, so it outlives this setting.
    const TScopedSetting<QString> exeName{SetAppExeFileName, appFolder.path() + QStringLiteral("/shop")};
    const qint64 other = insert("insert into goods (name, code) values ('Бинт', '2002') returning id");
    TMyDBIniFile shared(nullptr, *dm.Ini());
    // The minus groups are compared with the goods code 2002: group 20 lets it in, 30 does not,
    // and an empty list sets no limit once both permissions are on.
    const struct { const char* name; bool database, workstation; QStringList groups; bool kept; } cases[] = {
        {"no permission", false, false, {}, false},
        {"the database's only", true, false, {}, false},
        {"both, no minus groups", true, true, {}, true},
        {"both, its code among the minus groups", true, true, {QStringLiteral("20")}, true},
        {"both, its code not among them", true, true, {QStringLiteral("30")}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a refusal from an earlier case would still be found in the cases that
        // expect none.
        notices.clear();
        shared.SetCanChooseWithoutKart(c.database);
        AppIniFile().SetCanChooseWithoutKartCurrent(c.workstation);
        shared.SetMinusGroups(c.groups);
        shared.SaveMinusGroups();
        ds->Append();
        // The code goes in before the goods, so it is in the row when the change of ID_GOODS is
        // handled.
        f("CODE_GOODS")->SetValue(QStringLiteral("2002"));
        f("ID_GOODS")->SetValue(other);
        // Refused goods are reset to 0 and reported, while accepted goods stay without that
        // notice.
        EXPECT_EQ(num("ID_GOODS"), c.kept ? other : 0);
        EXPECT_EQ(noticed(QStringLiteral("Нет в наличии такого товара!")), !c.kept);
        // Drops the appended row so that the next case starts on a new one.
        ds->Cancel();
    }
    FreeAppIniFile();
}

} // namespace
