// The close as logic: on the desk it reads the check's header inputs, tells nothing itself and
// returns its result. In the window the controls and the inputs follow each other, and the store
// runs on a worker thread behind the wait window "Идет оформление чека", whose stop leaves the
// printed check open.
#include "cash/tests/CashCloseFixture.h"
#include "cash/tests/CashDeskFixture.h"

#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "gui/kmWaitUnit1.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QTimer>

namespace {

using CashCloseLogicTest = CashDeskFixture;
using CashCloseLogicWindowTest = CashCloseFixture;

// On the desk: the close reads the inputs, tells nothing itself and returns what it would tell.
TEST_F(CashCloseLogicTest, TheCloseTakesTheInputsOfTheCheckAndReturnsWhatItTells)
{
    TDeviceScripts scripts("cash_device.pas");
    row(91, 100);
    TCashCheckInputs& in = check->Inputs;
    in.ReceptShown = true;
    in.ReceptNumber = QStringLiteral("77");
    in.ReceptDate = QDate(2026, 12, 1);
    CloseHints();
    TCashCloseResult r = close();
    EXPECT_EQ(TCashCloseResult::Refused, r.Kind);
    EXPECT_EQ(QStringLiteral("Не указана серия в обязательном рецепте"), r.Message);
    ASSERT_EQ(1, r.Notices.size());
    EXPECT_EQ(mtWarning, r.Notices[0].Type);
    EXPECT_TRUE(HintTexts().isEmpty()) << "the logic shows nothing: " << HintTexts().join(u'\n').toStdString();
    EXPECT_EQ(1, check->RowCount());
    EXPECT_TRUE(scripts.Recorder().CallsOf(QStringLiteral("CASH_Execute")).isEmpty());

    // A received sum short of the check, division not allowed.
    in.ReceptSeria = QStringLiteral("АБ");
    in.Paid = Currency::fromInt(60);
    r = close();
    EXPECT_EQ(TCashCloseResult::Refused, r.Kind);
    EXPECT_EQ(QStringLiteral("Чек отменен: сумма оплаты меньше сумы чека!"), r.Message);

    // The header of the stored sale is the inputs'.
    in.Paid = Currency();
    in.ClientName = QStringLiteral("Иванов");
    in.InfoPreq = QStringLiteral("З-5");
    r = close();
    EXPECT_EQ(TCashCloseResult::Stored, r.Kind) << r.Message.toStdString();
    EXPECT_TRUE(r.Message.isEmpty());
    EXPECT_EQ(1, count("select count(*) from out_invoices where name_org = 'Иванов' and info_preq = 'З-5' and "
                       "recept_seria = 'АБ' and recept_number = '77' and recept_date = '2026-12-01'"));
    EXPECT_EQ(1, scripts.Recorder().CallsOf(QStringLiteral("CASH_Execute")).size());
    EXPECT_EQ(0, check->RowCount());
    EXPECT_TRUE(HintTexts().isEmpty()) << HintTexts().join(u'\n').toStdString();
}

TEST_F(CashCloseLogicWindowTest, TheControlsAndTheInputsFollowEachOther)
{
    TCashCheckInputs& in = form->Check()->Inputs;
    form->findChild<QLineEdit*>(QStringLiteral("EditAddInfo"))->setText(QStringLiteral("карта 5"));
    form->findChild<QLineEdit*>(QStringLiteral("EditReceptSeria"))->setText(QStringLiteral("ЖК"));
    form->SetPaidSum(Currency::fromInt(250));
    CashAction(*form, "ActionKredit")->trigger();
    EXPECT_EQ(QStringLiteral("карта 5"), in.AddInfo);
    EXPECT_EQ(QStringLiteral("ЖК"), in.ReceptSeria);
    EXPECT_EQ(Currency::fromInt(250), in.Paid);
    EXPECT_EQ(TTypeClose::tcKredit, in.PayType);
    EXPECT_FALSE(in.KassaOff);
    form->findChild<QCheckBox*>(QStringLiteral("CheckNotKassa"))->setChecked(true);
    EXPECT_TRUE(in.KassaOff);
    EXPECT_TRUE(in.CardsOff) << "an autonomous register makes the terminal autonomous";

    in.EMail = QStringLiteral("a@b.ru");
    in.Paid = Currency::fromInt(10);
    in.KassaOff = false;
    form->Check()->InputsChanged();
    EXPECT_EQ(QStringLiteral("a@b.ru"), form->findChild<QLineEdit*>(QStringLiteral("EditEMail"))->text());
    EXPECT_EQ(Currency::fromInt(10), form->PaidSum());
    EXPECT_FALSE(form->findChild<QCheckBox*>(QStringLiteral("CheckNotKassa"))->isChecked());
    EXPECT_EQ(QStringLiteral("карта 5"), in.AddInfo);

    // A new check empties the texts.
    form->CloseNaklad();
    form->OpenNaklad();
    EXPECT_TRUE(in.AddInfo.isEmpty());
    EXPECT_TRUE(in.EMail.isEmpty());
}

// The store waits for a row another transaction holds; the cashier stops it twice from the wait
// window: the data module cuts the store's connection, nothing is stored, the printed check stays
// open, and the next "ЧЕК" stores it without printing again.
TEST_F(CashCloseLogicWindowTest, TheStoreRunsBehindTheWaitWindowWhoseStopLeavesThePrintedCheckOpen)
{
    TDeviceScripts scripts("cash_device.pas");
    TDeviceRecorder& r = scripts.Recorder();
    exec("insert into discount_coupon_types (id, min_summary_use) values (1, 0)");
    exec("insert into discount_coupons (id, guid, id_discount_coupon_types) values (601, 'USED', 1)");
    row(91, 100, 0, 0);
    form->Check()->FDSC_CP_ID_USED = 601;
    TFbTransaction hold(&db());
    hold.setParams(true, false, true);
    hold.start();
    {
        TFbQuery q(&hold);
        q.setSQL(QStringLiteral("update discount_coupons set guid = guid where id = 601"));
        q.execute();
    }
    QString text, second;
    bool canStop = false, pressed = false;
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        TMyWait* wait = CashCloserOf(*form)->Wait();
        if (pressed || !wait ||
            count("select count(*) from mon$statements where mon$state = 1 and mon$sql_text containing "
                  "'discount_coupons' and mon$attachment_id <> current_connection") == 0)
            return;
        text = wait->Text();
        second = wait->AdvancedText();
        canStop = wait->CanStop();
        wait->SetStopped(true);
        wait->SetStopped(true);
        pressed = true;
    });
    watch.start();
    pressCheck();
    watch.stop();
    ASSERT_TRUE(pressed) << "the store never waited: " << hints().toStdString();
    EXPECT_EQ(QStringLiteral("Идет оформление чека"), text);
    EXPECT_EQ(QStringLiteral("сохранение чека в базе данных"), second);
    EXPECT_TRUE(canStop);
    EXPECT_EQ(nullptr, CashCloserOf(*form)->Wait());
    hold.rollback();
    EXPECT_EQ(0, count("select count(*) from out_invoices"));
    EXPECT_EQ(1, form->Check()->RowCount());
    EXPECT_TRUE(hints().contains(QStringLiteral("Сохранение чека розницы: "))) << hints().toStdString();
    EXPECT_EQ(1, r.CallsOf(QStringLiteral("CASH_Execute")).size());

    form->Check()->FDSC_CP_ID_USED = 601;
    pressCheck();
    EXPECT_EQ(1, count("select count(*) from out_invoices where doc_status = 1"));
    EXPECT_EQ(1, count("select count(*) from discount_coupons where id = 601 and id_out_invoices_used is not null"));
    EXPECT_EQ(1, r.CallsOf(QStringLiteral("CASH_Execute")).size());
    EXPECT_EQ(0, form->Check()->RowCount());
}

} // namespace
