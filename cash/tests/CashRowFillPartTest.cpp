// The row fill as a part of the cash window: rows handed in are filled from the database, the
// cross-sale note follows the posted rows, a goods id without a picker's batch is told, and
// "Допродажи" on an empty check.
#include "cash/tests/CashFixture.h"

#include "cash/CashRowFillPart.h"
#include "cash/CashUnit.h"
#include "services/NoticeHook.h"
#include "testkit/ScriptedQuestions.h"

#include <QAction>
#include <QPlainTextEdit>

class CashRowFillPartTest : public CashTest
{
protected:
    void SetUp() override
    {
        CashTest::SetUp();
        exec("delete from goods_join_cash");
        exec("insert into goods_join_cash (id, id_goods, id_goods_join) values (1, 71, 72)");
        exec("insert into goods_join_cash (id, id_goods, id_goods_join) values (2, 71, 73)");
        AppIniFile().SetCurrentStorage(11);
        AppIniFile().SetRosnSummaDelay(0);
    }
    QStringList notices;
    const TScopedSetting<NoticeFunc> noticeHook{SetNoticeFunc, [this](const QString& text, const QString&, int, int) {
                                                    notices << text;
                                                }};
};

TEST_F(CashRowFillPartTest, TheWindowFillsItsRowsThroughThePart)
{
    TScriptedQuestions no({});
    std::unique_ptr<TCashForm> cash(new TCashForm);
    auto* part = new TCashRowFillPart(*cash);
    ASSERT_EQ(part, TCashRowFillPart::Of(*cash));
    EXPECT_EQ(QStringLiteral("F8"), part->ActionGoodsJoinCash->shortcut().toString());

    cash->OpenNaklad();
    part->ActionGoodsJoinCash->trigger();
    EXPECT_EQ(QStringLiteral("Нет товаров в чеке"), notices.value(notices.size() - 1));

    IInterfaceCashTarget* target = cash.get();
    TDataSet* rows = target->Rows();
    rows->Append();
    rows->FieldByName(QStringLiteral("ID"))->SetAsLargeInt(91);
    target->SetRecord();
    target->SetQuantity(TRational(2));
    rows->Post();
    EXPECT_EQ(QStringLiteral("Аспирин"), rows->FieldByName(QStringLiteral("NAME"))->AsString());
    EXPECT_EQ(Currency::fromInt(100), rows->FieldByName(QStringLiteral("PRICE"))->AsCurrency());
    EXPECT_EQ(TRational(2), cash->Check()->GetQuantityByID(91));
    EXPECT_EQ(3, rows->FieldByName(QStringLiteral("BALANCE_FUTURE_CARD"))->AsLargeInt());
    EXPECT_EQ(QStringLiteral("Бинт\nВата"), cash->MemoGoodsJoinCodes->toPlainText());

    // No picker is registered: the goods' batches are not found.
    cash->SetIDGoods(72);
    EXPECT_EQ(QStringLiteral("Нет в наличии такого товара: 72 : 2001"), notices.value(notices.size() - 1));
}
