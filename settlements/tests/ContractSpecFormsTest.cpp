/*
 * Drives the two specification windows of a contract, goods and services, as a user would: open,
 * trigger actions, answer the dialogs, then compare the grid's data set with the tables. Loading
 * finishes through the event loop, so each opening or reload is followed by PumpUntil before the
 * rows are read. The goods window is a single shared instance, and each test deletes its window at
 * the end.
 */
#include "grid/kmDBGrid.h"
#include "platform/dataset/ClientDataSet.h"
#include "settlements/ContractSpecEditors.h"
#include "settlements/ContractSpecForms.h"
#include "settlements/tests/ContractsFixture.h"
#include "testkit/PumpUntil.h"

#include <QAction>
#include <QLineEdit>

namespace {

using ContractSpecFormsTest = ContractsTest;

TEST_F(ContractSpecFormsTest, GoodsWindowAddsAndDeletesLines)
{
    const qint64 c = contract(101, QDate(2026, 1, 10));
    TOrgsSpecGOODSForm* form = ShowOrgsSpecGoods(false, c);
    ASSERT_TRUE(PumpUntil([form] { return !form->Loading(); }, 20000));
    EXPECT_EQ(form->Caption(), QStringLiteral("Спецификация: Иванов Пётр (покупатель)"));
    ASSERT_TRUE(form->MainDS()->Active());
    EXPECT_EQ(form->MainDS()->RecordCount(), 0);
    // No goods, producer or barcode: asked again; then a barcode line with a quantity of 2.
    {
        // The first answer accepts the dialog untouched, which is refused and brings the dialog up
        // again; the second fills in enough to be saved. Asked confirms that there were exactly
        // two rounds.
        TModalAnswers answers({[](QDialog*) { return int(QDialog::Accepted); },
                                        [](QDialog* d) {
                                            auto* e = qobject_cast<TEditOrgsSpecForm*>(d);
                                            e->EditBarcode->setText(QStringLiteral("4600000000017"));
                                            e->EditPrice->setText(QStringLiteral("12,5"));
                                            e->EditQuantity->setText(QStringLiteral("2"));
                                            return int(QDialog::Accepted);
                                        }});
        form->ActionInsert->trigger();
        EXPECT_EQ(answers.Asked, 2);
    }
    EXPECT_TRUE(notices().contains(QStringLiteral(
        "Внимание|Необходимо указывать хотя бы один из параметров (код товара, производитель, штрихкод)")));
    ASSERT_TRUE(PumpUntil([form] { return !form->Loading(); }, 20000));
    // A barcode alone identifies the line, so id_goods stays null. The price typed as "12,5" is
    // stored as 125000 raw units, or 12.5.
    EXPECT_EQ(values(QStringLiteral("select barcode, quantity, quantity_dnmr, price, id_goods from out_orgs_spec")),
              (QVariantList{QStringLiteral("4600000000017"), 2, VarNull(), QVariant::fromValue(Currency::fromRaw(125000)),
                            VarNull()}));
    EXPECT_EQ(form->MainDS()->RecordCount(), 1);
    EXPECT_NE(form->CurrentLineID(), 0);
    // The last line goes without a reload.
    {
        // The deletion asks for confirmation first; 1 equals QDialog::Accepted.
        TModalAnswers answers({[](QDialog*) { return 1; }});
        form->ActionDelete->trigger();
    }
    // Checked without pumping events, so a reload started by the deletion would still be seen as
    // loading.
    EXPECT_FALSE(form->Loading());
    EXPECT_EQ(form->MainDS()->RecordCount(), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from out_orgs_spec")), 0);
    EXPECT_TRUE(notices().contains(QStringLiteral("Внимание|Позиция удалена")));
    // The one window of its kind follows the next contract; without a contract the caption is bare.
    EXPECT_EQ(ShowOrgsSpecGoods(true, 0), form);
    ASSERT_TRUE(PumpUntil([form] { return !form->Loading(); }, 20000));
    EXPECT_EQ(form->Caption(), QStringLiteral("Спецификация: "));
    delete form;
    // Deleting the window must also clear the shared pointer, or the next call to show it would
    // use a destroyed form.
    EXPECT_EQ(OrgsSpecGoodsWindow(), nullptr);
}

TEST_F(ContractSpecFormsTest, ServiceWindowRefreshKeepsContractAndLine)
{
    const qint64 c = contract(102, QDate(2026, 1, 10));
    for (int service : {401, 402})
        exec(QStringLiteral("insert into out_orgs_spec_sj (id_out_orgs_contracts, id_service_jobs, price, quantity) "
                            "values (?, ?, 100, 3)"),
             {c, service});
    TOrgsSpecSJForm* form = ShowOrgsSpecSJ(false, c);
    ASSERT_TRUE(PumpUntil([form] { return !form->IsOpening(); }, 20000));
    EXPECT_TRUE(form->IsOpened());
    EXPECT_EQ(form->MainDS()->RecordCount(), 2);
    // Moves off the first line, so that a refresh which merely returned to the top would end on a
    // different id.
    form->MainDS()->Last();
    const qint64 line = form->CurrentLineID();
    form->ActionRefresh->trigger();
    ASSERT_TRUE(PumpUntil([form] { return !form->IsOpening(); }, 20000));
    EXPECT_EQ(form->ID(), c);
    EXPECT_EQ(form->CurrentLineID(), line);
    EXPECT_EQ(form->Caption(), QStringLiteral("Спецификация: Сидорова Анна (покупатель)"));
    delete form;
}

} // namespace
