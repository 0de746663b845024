// The "Итого" window of a summary: a row per rate, the catch-all rate only with values, the total.
#include "invoices_in/TaxSummaryFormUnit.h"

#include "core/ScopedValue.h"
#include "gui/Forms.h"
#include "platform/dataset/ClientDataSet.h"

#include <QTableWidget>
#include <gtest/gtest.h>

TEST(TTaxSummaryForm, RowsByRateAndTotal)
{
    TTaxSummaryWindows windows;
    const TRegistration<ITaxSummaryWindow> registered(&windows);
    TScopedSetting<TTaxSummaryValues> tax(SetTaxSummaryValues, TTaxSummaryValues{});
    TSummary s(nullptr, QStringLiteral("Приход 7"), QList<int>{0, 20});
    s.CurrQuantity = TRational(2);
    s.CurrNDSOut = s.CurrNDSSup = 20;
    s.CurrPriceOut = Currency::fromInt(60);
    s.CurrPriceSup = Currency::fromInt(50);
    s.Add();
    s.ShowSummary(true);
    ASSERT_TRUE(s.Visible());
    TTaxSummaryForm* form = windows.Form(&s);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Итого: Приход 7"));
    QTableWidget* g = form->Grid;
    ASSERT_EQ(g->rowCount(), 3); // 0 %, 20 %, total; the empty catch-all row is left out
    EXPECT_EQ(g->item(1, 0)->text(), QStringLiteral("НДС : 20%"));
    EXPECT_EQ(g->item(2, 0)->text(), QStringLiteral("ИТОГО:"));
    EXPECT_TRUE(g->item(2, 0)->font().bold());
    EXPECT_EQ(g->item(2, 1)->text(), QStringLiteral("120.00"));
    EXPECT_EQ(g->columnCount(), 1 + 15 * 4);
    // Captions a user reads, not the dataset's field names.
    EXPECT_EQ(g->horizontalHeaderItem(1)->text(), QStringLiteral("Продажа"));
    EXPECT_EQ(g->horizontalHeaderItem(8)->text(), QStringLiteral("Закупка"));
    EXPECT_EQ(g->horizontalHeaderItem(1 + 15 + 7)->text(), QStringLiteral("Закупка (0%)"));
    for (int c = 0; c < g->columnCount(); ++c)
        EXPECT_FALSE(g->horizontalHeaderItem(c)->text().startsWith(QStringLiteral("Summary"))) << c;
    // The same rows in the dataset the report prints.
    TClientDataSet* ds = form->DataSet;
    EXPECT_EQ(ds->RecordCount(), 3);
    ds->Last();
    EXPECT_EQ(ds->FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("ИТОГО:"));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("SummaryOut"))->AsCurrency(), Currency::fromInt(120));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("SummarySup_20"))->AsCurrency(), Currency::fromInt(100));
    // A sale rate outside the list goes to "ДРУГИЕ".
    s.CurrQuantity = TRational(1);
    s.CurrNDSOut = 18;
    s.CurrPriceOut = Currency::fromInt(10);
    s.Add();
    s.ShowSummary(true);
    ASSERT_EQ(g->rowCount(), 4);
    EXPECT_EQ(g->item(2, 0)->text(), QStringLiteral("НДС : ДРУГИЕ"));
    // Printing goes to the report manager's choice of the group "ИтоговыеСуммы".
    QStringList shown;
    const TScopedSetting<TModalAnswerer> modal{SetModalAnswerer, [&shown](QDialog* d) {
                                                   shown << d->windowTitle();
                                                   return int(QDialog::Rejected);
                                               }};
    try {
        form->Print();
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
    s.CloseSummary();
    EXPECT_FALSE(s.Visible());
}
