// The goods book opened from the cash desk among other documents of the main window: "Выбрать"
// hands the goods to the check it was opened for, not to an incoming invoice opened earlier; F12
// there shows the batch cards of the goods (no second action of the book takes that key); a code
// typed into the check's client field is what a scan of it is.
#include "cash/tests/CashFixture.h"

#include "cash/CashCommands.h"
#include "cash/CashRowFillFeature.h"
#include "cash/CashScanner.h"
#include "cash/CashUnit.h"
#include "grid/kmDBGrid.h"
#include "gui/Forms.h"
#include "gui/kmComboEdit.h"
#include "invoices_in/InInvoiceData.h"
#include "invoices_in/InInvoiceUnit.h"
#include "refbooks/GetNNKartUnit.h"
#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7RefGoodsUnit.h"
#include "services/NoticeHook.h"
#include "testkit/PumpUntil.h"
#include "testkit/ScriptedQuestions.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace {

void goodsBookKey(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QCoreApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QCoreApplication::sendEvent(w, &release);
}

// A main window with an MDI area, as the program's.
class TGoodsBookMainFrame : public TForm
{
public:
    TGoodsBookMainFrame()
    {
        Area = new QMdiArea(this);
        SetMDIArea(Area);
        resize(1600, 1000);
        Area->resize(1600, 1000);
    }
    QMdiArea* Area;
};

class CashGoodsBookTest : public CashTest
{
protected:
    static void SetUpTestSuite()
    {
        CashTest::SetUpTestSuite();
        RegisterCashCommandsFeature();
        RegisterCashRowFillFeature();
        RegisterCashScannerFeature();
    }
    void SetUp() override
    {
        CashTest::SetUp();
        AppIniFile().SetCurrentStorage(11);
        AppIniFile().SetRosnSummaDelay(0);
        main = std::make_unique<TGoodsBookMainFrame>();
        formerMain = SetApplicationMainForm(main.get());
        main->show();
        QApplication::setActiveWindow(main.get());
    }
    void TearDown() override
    {
        for (TForm* f : AllForms())
            if (f != main.get())
                delete f;
        PumpEvents();
        SetApplicationMainForm(formerMain);
        main.reset();
        CashTest::TearDown();
    }

    void activate(TForm* Form)
    {
        Form->show();
        main->Area->setActiveSubWindow(Form->SubWindow());
        PumpEvents();
    }

    std::unique_ptr<TGoodsBookMainFrame> main;
    TForm* formerMain = nullptr;
    QStringList notices;
    // Dialogs a step opens are cancelled.
    const TScopedSetting<TModalAnswerer> modals{SetModalAnswerer, [this](QDialog* Dialog) {
                                                    dialogs << QString::fromLatin1(Dialog->metaObject()->className());
                                                    return int(QDialog::Rejected);
                                                }};
    QStringList dialogs;
    const TScopedSetting<NoticeFunc> noticeHook{SetNoticeFunc, [this](const QString& text, const QString&, int, int) {
                                                    notices << text;
                                                }};
};

} // namespace

TEST_F(CashGoodsBookTest, GoodsPickedInTheBookGoToTheCheckItWasOpenedFor)
{
    TScriptedQuestions no({});
    // An incoming invoice open first, the cash desk after it.
    auto* invoice = new TInInvoiceForm;
    invoice->SetIDStorage(11);
    ASSERT_TRUE(invoice->NewOpen());
    activate(invoice);
    const int invoiceRows = invoice->Data()->TaThis()->RecordCount();
    auto* cash = new TCashForm;
    cash->SetStopRestoreCashSession(true);
    cash->NewOpen();
    activate(cash);
    ASSERT_EQ(fsMDIChild, cash->FormStyle());

    // "Товары" of the cash desk opens the goods book for its storage.
    TCashCommands::Of(*cash)->ActionF6->trigger();
    auto* goods = FindFormByClass<tR7RefGoodsForm>(nullptr, true);
    ASSERT_NE(goods, nullptr);
    EXPECT_EQ(11, goods->StorageID());
    goods->Open();
    ASSERT_TRUE(PumpUntil([&] { return goods->FindRec(QStringLiteral("72")); }));
    ASSERT_EQ(72, goods->CurrentGoodsID());

    // "Выбрать": the cash desk looks for the goods' batches (it has none of them here).
    ASSERT_TRUE(goods->ActionOk->isEnabled());
    goods->ActionOk->trigger();
    EXPECT_EQ(QStringLiteral("Нет в наличии такого товара: 72 : 2001"), notices.value(notices.size() - 1));
    EXPECT_EQ(invoiceRows, invoice->Data()->TaThis()->RecordCount()) << "nothing went to the invoice";

    // With the invoice worked in last, the goods go there.
    activate(invoice);
    activate(goods);
    goods->ActionOk->trigger();
    EXPECT_EQ(invoiceRows + 1, invoice->Data()->TaThis()->RecordCount());
}

TEST_F(CashGoodsBookTest, F12InTheGoodsBookShowsTheBatchCards)
{
    auto* cash = new TCashForm;
    cash->SetStopRestoreCashSession(true);
    cash->NewOpen();
    activate(cash);
    TCashCommands::Of(*cash)->ActionF6->trigger();
    auto* goods = FindFormByClass<tR7RefGoodsForm>(nullptr, true);
    ASSERT_NE(goods, nullptr);
    goods->Open();
    ASSERT_TRUE(PumpUntil([&] { return goods->FindRec(QStringLiteral("71")); }));
    goods->Grid->setFocus();
    goodsBookKey(goods->Grid, Qt::Key_F12);
    TGetNNKartForm* cards = ExistingGetNNKartForm();
    ASSERT_NE(cards, nullptr);
    EXPECT_TRUE(cards->isVisible());
    EXPECT_EQ(QStringLiteral("71"), cards->Code());
    delete cards;
}

// A discount card typed into the client field makes the check's client by its card; a name stays
// the client's name (the goods barcode's case is with the batch picker, journals/tests).
TEST_F(CashGoodsBookTest, ACodeTypedIntoTheClientFieldIsTakenAsItsScan)
{
    TScriptedQuestions no({});
    exec("update orgs set barcode = '5550001', is_cash_client = 0 where id = 23");
    auto* cash = new TCashForm;
    cash->SetStopRestoreCashSession(true);
    cash->NewOpen();
    activate(cash);
    TkmComboEdit* client = CashClientField(*cash);

    client->setFocus();
    client->setText(QStringLiteral("5550001"));
    goodsBookKey(client, Qt::Key_Return);
    TkmRefElement* element = GetElement(client, false);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(QStringLiteral("23"), element->ID());
    EXPECT_EQ(QStringLiteral("Поставщик"), client->text());
    EXPECT_EQ(QStringLiteral("5550001"), cash->Check()->Inputs.AddInfo);

    element->SetID(QString());
    client->setFocus();
    client->setText(QStringLiteral("Иванов И.И."));
    goodsBookKey(client, Qt::Key_Return);
    EXPECT_EQ(QStringLiteral("Иванов И.И."), client->text());
    EXPECT_TRUE(element->ID().isEmpty());
}
