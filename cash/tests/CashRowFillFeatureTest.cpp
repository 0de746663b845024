// The row fill as a feature of the cash window: rows handed in are filled from the database, the
// cross-sale note follows the posted rows, a goods id without a picker's batch is told, and
// "Допродажи" on an empty check.
#include "cash/tests/CashFixture.h"

#include "cash/CashRowFillFeature.h"
#include "cash/CashUnit.h"
#include "grid/kmDBGrid.h"
#include "services/NoticeHook.h"
#include "refbooks/GetValStringUnit.h"
#include "refbooks/GetValUnit1.h"
#include "refbooks/r7RefGoodsUnit.h"
#include "gui/kmComboEdit.h"
#include "testkit/ModalAnswers.h"
#include "testkit/ScriptedQuestions.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <QAction>
#include <QPlainTextEdit>

// Runs the feature inside a real cash window and checks what arrives in the check's rows, the side
// note and the notices. A row gets in through the window's target interface or the feature's
// Fill(), CellEdit() then changes the current row through modal dialogs, and keys and actions
// start the searches. Dialogs are answered by handlers queued in order before the step that opens
// them. The noticeHook collects the texts and headers of notices while a test runs, and the tests
// look at the last of them.
class CashRowFillFeatureTest : public CashTest
{
protected:
    void SetUp() override
    {
        CashTest::SetUp();
        exec("delete from goods_join_cash");
        // Goods 71 is joined with 72 and 73, the two names the cross-sale note has to show once a
        // row of 71 is posted.
        exec("insert into goods_join_cash (id, id_goods, id_goods_join) values (1, 71, 72)");
        exec("insert into goods_join_cash (id, id_goods, id_goods_join) values (2, 71, 73)");
        AppIniFile().SetCurrentStorage(11);
        AppIniFile().SetRosnSummaDelay(0);
    }
    // Declared ahead of noticeHook, whose lambda writes into both: they exist before the hook is
    // set and are destroyed after it.
    QStringList notices, headers;
    const TScopedSetting<NoticeFunc> noticeHook{SetNoticeFunc,
                                                [this](const QString& text, const QString& header, int, int) {
                                                    notices << text;
                                                    headers << header;
                                                }};
};

TEST_F(CashRowFillFeatureTest, TheWindowFillsItsRowsThroughTheFeature)
{
    TScriptedQuestions no({});
    std::unique_ptr<TCashForm> cash(new TCashForm);
    auto* part = new TCashRowFillFeature(*cash);
    ASSERT_EQ(part, TCashRowFillFeature::Of(*cash));
    EXPECT_EQ(QStringLiteral("F8"), part->ActionGoodsJoinCash->shortcut().toString());

    cash->OpenNaklad();
    part->ActionGoodsJoinCash->trigger();
    // value() gives an empty string for an index out of range, so a missing notice fails the
    // comparison instead of reading past an empty list.
    EXPECT_EQ(QStringLiteral("Нет товаров в чеке"), notices.value(notices.size() - 1));

    IInterfaceCashTarget* target = cash.get();
    TDataSet* rows = target->Rows();
    rows->Append();
    // The ID has to be in the row before SetRecord(), which finds the batch by it; name and price
    // are not written by the test and come from the database.
    rows->FieldByName(QStringLiteral("ID"))->SetAsLargeInt(91);
    target->SetRecord();
    target->SetQuantity(TRational(2));
    rows->Post();
    EXPECT_EQ(QStringLiteral("Аспирин"), rows->FieldByName(QStringLiteral("NAME"))->AsString());
    EXPECT_EQ(Currency::fromInt(100), rows->FieldByName(QStringLiteral("PRICE"))->AsCurrency());
    EXPECT_EQ(TRational(2), cash->Check()->GetQuantityByID(91));
    // The balance of 5 less the 2 just entered.
    EXPECT_EQ(3, rows->FieldByName(QStringLiteral("BALANCE_FUTURE_CARD"))->AsLargeInt());
    EXPECT_EQ(QStringLiteral("Бинт\nВата"), cash->MemoGoodsJoinCodes->toPlainText());

    cash->SetInfoPreq(QStringLiteral("З-1"));
    EXPECT_EQ(QStringLiteral("З-1"), part->Fill().InfoPreqText) << "the client-order field as it stands";

    // No picker is registered: the goods' batches are not found.
    cash->SetIDGoods(72);
    EXPECT_EQ(QStringLiteral("Нет в наличии такого товара: 72 : 2001"), notices.value(notices.size() - 1));
}

TEST_F(CashRowFillFeatureTest, TypingIntoTheGrid)
{
    TScriptedQuestions no({});
    std::unique_ptr<TCashForm> cash(new TCashForm);
    auto* part = new TCashRowFillFeature(*cash);
    cash->OpenNaklad();
    TDataSet* rows = cash->MainDS();
    // The cell entries below work on the current row, so the check needs one: batch 91 with
    // quantity 1.
    part->Fill().AddRow(91, 0, TRational(1));

    struct TCase
    {
        const char* Field;
        QChar Key;
        bool Code, Goods;
        TCashCellEntry Entry;
    };
    // QUANTITY takes a digit and only with Code set, while QUANTITY_STRING takes one without it.
    // CODE, NAME and MNN open with neither flag, NAME even for a null key. PRICE refuses a letter,
    // and BALANCE refuses even a digit.
    const TCase cases[] = {
        {"QUANTITY", u'5', true, true, TCashCellEntry::Quantity},
        {"QUANTITY", u'5', false, true, TCashCellEntry::None},
        {"QUANTITY", u'a', true, true, TCashCellEntry::None},
        {"QUANTITY_STRING", u'1', false, true, TCashCellEntry::QuantityString},
        {"CODE", u'a', false, false, TCashCellEntry::Code},
        {"NAME", QChar(), false, false, TCashCellEntry::Name},
        {"MNN", u'-', false, false, TCashCellEntry::Mnn},
        {"PRICE", u'x', true, true, TCashCellEntry::None},
        {"BALANCE", u'1', true, true, TCashCellEntry::None},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(c.Entry, CashCellEntryFor(QString::fromLatin1(c.Field), c.Key, c.Code, c.Goods, true))
            << c.Field << " " << QString(c.Key).toStdString();

    // A quantity typed wrong, then right; a comment; a price that may be changed.
    const TModalAnswers answers({[](QDialog* d) {
                                     qobject_cast<TGetValStringForm*>(d)->Edit->setText(QStringLiteral("2,x"));
                                     return int(QDialog::Accepted);
                                 },
                                 [](QDialog* d) {
                                     qobject_cast<TGetValStringForm*>(d)->Edit->setText(QStringLiteral("1 1/2"));
                                     return int(QDialog::Accepted);
                                 },
                                 [](QDialog* d) {
                                     qobject_cast<TGetValStringForm*>(d)->Edit->setText(QStringLiteral("  по рецепту "));
                                     return int(QDialog::Accepted);
                                 },
                                 [](QDialog* d) {
                                     qobject_cast<TGetVal1Form*>(d)->EditValue->setText(QStringLiteral("95"));
                                     return int(QDialog::Accepted);
                                 }});
    EXPECT_TRUE(part->CellEdit().EditCellByKey(QStringLiteral("QUANTITY_STRING"), u'2', CashGrid(*cash)));
    EXPECT_EQ(QStringLiteral("Неверно введено количество"), headers.value(headers.size() - 1));
    // 1 1/2 is read as 3/2 and replaces the quantity of 1 rather than adding to it.
    EXPECT_EQ(TRational(3, 2), cash->Check()->GetQuantityByID(91));
    EXPECT_TRUE(part->CellEdit().EditCellByKey(QStringLiteral("COMMENTS"), u'п', CashGrid(*cash)));
    EXPECT_EQ(QStringLiteral("по рецепту"), rows->FieldByName(QStringLiteral("COMMENTS"))->AsString());
    part->Fill().Settings.RosnCanChangePrice = true;
    part->CellEdit().EditCellByKey(QStringLiteral("PRICE"), u'9', CashGrid(*cash));
    EXPECT_EQ(Currency::fromInt(95), rows->FieldByName(QStringLiteral("PRICE"))->AsCurrency());
    // After the edits the row is posted, not left in edit state.
    EXPECT_EQ(rows->State(), dsBrowse);

    // A key typed into the grid's code column starts the search by code.
    part->SelectColumn(QStringLiteral("CODE"));
    const TModalAnswers code({[](QDialog* d) {
        auto* f = qobject_cast<TGetValStringForm*>(d);
        EXPECT_EQ(QStringLiteral("7"), f->Edit->text()) << "the key is the first character";
        f->Edit->setText(QStringLiteral("777"));
        return int(QDialog::Accepted);
    }});
    QKeyEvent key(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, QStringLiteral("7"));
    // sendEvent() delivers synchronously, so the dialog has been opened, answered and closed by
    // the time Asked is read.
    QApplication::sendEvent(CashGrid(*cash), &key);
    EXPECT_EQ(1, code.Asked);
    EXPECT_EQ(QStringLiteral("Нет в наличии товара с симв. кодами, похожими на : 777"), notices.value(notices.size() - 1));
}

TEST_F(CashRowFillFeatureTest, TheDialogsLastKeyMovesTheGrid)
{
    TScriptedQuestions no({});
    std::unique_ptr<TCashForm> cash(new TCashForm);
    auto* part = new TCashRowFillFeature(*cash);
    cash->OpenNaklad();
    TDataSet* rows = cash->MainDS();
    // Two rows are the least that can show a move; the cases below rely on batch 91 being row 1
    // and batch 92 row 2.
    ASSERT_TRUE(part->Fill().AddRow(91, 0, TRational(1)));
    ASSERT_TRUE(part->Fill().AddRow(92, 0, TRational(1)));
    CashGrid(*cash)->setFocus();
    // Closes the dialog by sending it a real key press instead of returning Accepted, because the
    // move afterwards depends on which key closed it. Key and Text are captured by value, since
    // the returned handler runs after closeWith has returned.
    auto closeWith = [](int Key, const QString& Text) {
        return [Key, Text](QDialog* d) {
            if (auto* s = qobject_cast<TGetValStringForm*>(d))
                s->Edit->setText(Text);
            else
                qobject_cast<TGetVal1Form*>(d)->EditValue->setText(Text);
            QKeyEvent press(QEvent::KeyPress, Key, Qt::NoModifier);
            QApplication::sendEvent(d, &press);
            return d->result();
        };
    };
    // The quantity entries move on Enter and Down and back on Up; the comment only on Up and Down;
    // the name search leaves the row where it was.
    struct TCase
    {
        const char* Field;
        QChar Key;
        int Closing;
        QString Text;
        int RecNo;
    };
    // Each case starts on the row where the one before it ended, so the order matters. From row 2:
    // Up gives 1, Return 2, the comment's Return stays at 2, Up 1, Down 2, and the name search
    // closed by Up stays at 2.
    const TCase cases[] = {
        {"QUANTITY_STRING", u'1', Qt::Key_Up, QStringLiteral("1"), 1},
        {"QUANTITY_STRING", u'1', Qt::Key_Return, QStringLiteral("1"), 2},
        {"COMMENTS", u'к', Qt::Key_Return, QStringLiteral("к"), 2},
        {"COMMENTS", u'к', Qt::Key_Up, QStringLiteral("к"), 1},
        {"COMMENTS", u'к', Qt::Key_Down, QStringLiteral("к"), 2},
        {"NAME", u'Я', Qt::Key_Up, QStringLiteral("ЯЯЯ"), 2},
    };
    rows->Last();
    for (const TCase& c : cases) {
        const TModalAnswers answer({closeWith(c.Closing, c.Text)});
        part->CellEdit().EditCellByKey(QString::fromLatin1(c.Field), c.Key, CashGrid(*cash));
        EXPECT_EQ(1, answer.Asked) << c.Field;
        EXPECT_EQ(c.RecNo, rows->RecNo()) << c.Field << " closed by " << c.Closing;
    }
    EXPECT_EQ(2, rows->RecordCount()) << "a move never adds a row";
}

// F9 of the goods book hands the row's non-proprietary name to the open cash window, which
// searches its batches.
TEST_F(CashRowFillFeatureTest, TheGoodsBookSearchesTheNameInTheCashWindow)
{
    exec("update goods set mnn = 'Ксилометазолин' where id = 71");
    TScriptedQuestions no({});
    std::unique_ptr<TCashForm> cash(new TCashForm);
    new TCashRowFillFeature(*cash);
    cash->OpenNaklad();
    std::unique_ptr<tR7RefGoodsForm> goods(CreateRefForm<tR7RefGoodsForm>(nullptr));
    goods->Open();
    // The action takes the name from the current row, so goods 71 is made current first.
    ASSERT_TRUE(goods->Table()->Locate(QStringLiteral("ID"), 71));
    EXPECT_EQ(QKeySequence(Qt::Key_F9), goods->ActionSearchMNN->shortcut());
    goods->ActionSearchMNN->trigger();
    // No picker is registered: nothing of that name is in stock.
    EXPECT_EQ(QStringLiteral("Нет в наличии товаров с похожими наименованиями!"), notices.value(notices.size() - 1));
}
