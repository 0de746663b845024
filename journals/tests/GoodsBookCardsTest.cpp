// The goods book's "Полная картотека по коду" opens the card file of this library on the current
// goods and the book's storage.
#include "journals/CardsUnit.h"
#include "journals/tests/CardsFixture.h"

#include "gui/kmFormRegistry.h"
#include "gui/kmShowHintUnit.h"
#include "journals/JournalsRegistration.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"
#include "refbooks/r7RefGoodsUnit.h"
#include "shell/IniUnit.h"
#include "testkit/PumpUntil.h"

#include <QAction>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

class GoodsBookCardsTest : public CardsTest
{
protected:
    void SetUp() override
    {
        CardsTest::SetUp();
        RegisterJournals();
    }
    void TearDown() override
    {
        CloseHints();
        CardsTest::TearDown();
        FreeAppIniFile();
    }
};

TEST_F(GoodsBookCardsTest, TheCardFileOpensOnTheCurrentGoodsAndStorage)
{
    std::unique_ptr<tR7RefGoodsForm> book(CreateRefForm<tR7RefGoodsForm>(nullptr));
    book->resize(1100, 500);
    book->SetStorageID(1001);
    book->Open();
    ASSERT_TRUE(book->ActionKart->isEnabled() && book->ActionKart->isVisible());
    ASSERT_TRUE(book->Table()->Locate(QStringLiteral("ID"), 11));
    book->ActionKart->trigger();
    QPointer<TCardsForm> cards = qobject_cast<TCardsForm*>(FindFormByClassName(QStringLiteral("TCardsForm")));
    ASSERT_TRUE(cards);
    std::unique_ptr<TCardsForm> owned(cards.data());
    ASSERT_TRUE(PumpUntil([&] { return !cards->Loading(); }, 30000));
    EXPECT_EQ(11, cards->GetIDGoods());
    EXPECT_EQ(1001, cards->GetIDStorage());
    ASSERT_TRUE(cards->IsOpened());
    // The batches of that goods on that storage only.
    QList<qint64> rows;
    TDataSet* t = cards->MainDS();
    for (t->First(); !t->Eof(); t->Next())
        rows << t->FieldByName(QStringLiteral("ID"))->AsLargeInt();
    EXPECT_EQ((QList<qint64>{301}), rows);
}

// Without the card file among the program's windows the command is neither shown nor enabled.
TEST_F(GoodsBookCardsTest, TheCommandIsOffWithoutTheCardFile)
{
    const QList<TFormClass> saved = FormClasses();
    QList<TFormClass> others;
    for (const TFormClass& c : saved)
        if (qstrcmp(c.MetaObject->className(), "TCardsForm") != 0)
            others << c;
    SetFormClasses(others);
    std::unique_ptr<tR7RefGoodsForm> book(CreateRefForm<tR7RefGoodsForm>(nullptr));
    book->Open();
    EXPECT_FALSE(book->ActionKart->isEnabled());
    EXPECT_FALSE(book->ActionKart->isVisible());
    book.reset();
    SetFormClasses(saved);
}

} // namespace
