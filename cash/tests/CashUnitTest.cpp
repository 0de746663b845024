// The cash window offscreen: made by class name, the caption with and without a check, rows
// handed in through the incoming invoice window's interface, the totals and the change, the
// restore offer after a cancelled check, and a picture of a check.
#include "cash/CashRegistration.h"
#include "cash/tests/CashFixture.h"

#include "cash/CashUnit.h"
#include "core/SysUtils.h"
#include "services/ActiveProcessUnit.h"
#include "grid/kmDBGrid.h"
#include "gui/kmFormRegistry.h"
#include "shell/MyDBIniUnit.h"
#include "testkit/ScriptedQuestions.h"
#include "testkit/WindowShots.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QToolButton>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>

namespace {

class CashFormTest : public CashTest
{
protected:
    void SetUp() override
    {
        // The class has to be registered before a window can be made by name, and the storage and
        // the delay are set before any window exists. Delay 0 means that the paid sum goes
        // together with its check; the test of the delay sets its own.
        RegisterCash();
        CashTest::SetUp();
        AppIniFile().SetCurrentStorage(11);
        AppIniFile().SetRosnSummaDelay(0);
    }

    // A row of a batch handed in as the incoming invoice window does it.
    static void handIn(IInterfaceCashTarget* cash, qint64 id, qint64 idGoods, double price, const TRational& quantity,
                       const char* name = "Аспирин")
    {
        // The order follows the interface: append, fill the fields, let the window take the record
        // and then the quantity while the row is still being inserted, and post last.
        TDataSet* rows = cash->Rows();
        rows->Append();
        rows->FieldByName(QStringLiteral("ID"))->SetAsLargeInt(id);
        rows->FieldByName(QStringLiteral("ID_GOODS"))->SetAsLargeInt(idGoods);
        rows->FieldByName(QStringLiteral("NAME"))->SetAsString(QString::fromUtf8(name));
        rows->FieldByName(QStringLiteral("PRICE"))->SetAsCurrency(Currency::fromDouble(price));
        rows->FieldByName(QStringLiteral("PRICE_OUT"))->SetAsCurrency(Currency::fromDouble(price));
        // Goods 72 get rate 20 and the others 10, so that a sum limited to one rate can be told
        // from the total.
        rows->FieldByName(QStringLiteral("NDS"))->SetAsInteger(idGoods == 72 ? 20 : 10);
        cash->SetRecord();
        cash->SetQuantity(quantity);
        rows->Post();
    }
};

} // namespace

TEST_F(CashFormTest, WindowByClassNameHoldsOneCheck)
{
    ASSERT_NE(FindFormClass(QStringLiteral("TCashForm")), nullptr);
    // The registry returns a plain TForm, which the unique_ptr owns; the cast below only looks at
    // it and must not be deleted separately.
    std::unique_ptr<TForm> form(CreateRegisteredForm(QStringLiteral("TCashForm"), nullptr, false));
    auto* cash = qobject_cast<TCashForm*>(form.get());
    ASSERT_NE(cash, nullptr);
    EXPECT_EQ(TCashForm::MainCashForm(), cash);
    EXPECT_EQ(cash->Caption(), QStringLiteral("Чек розницы, Склад: Аптека 1"));
    EXPECT_FALSE(CashGrid(*cash)->isEnabled());
    EXPECT_EQ(cash->LabSumma->text(), QStringLiteral(" "));

    auto* target = qobject_cast<IInterfaceCashTarget*>(cash);
    ASSERT_NE(target, nullptr);
    // This test scripts no answers, so the restore offer is turned off before the check is opened.
    target->SetStopRestoreCashSession(true);
    ASSERT_TRUE(target->NewOpen());
    EXPECT_EQ(cash->Caption(), QStringLiteral("Новый чек, Склад: Аптека 1"));
    EXPECT_TRUE(CashGrid(*cash)->isEnabled());
    // "ЧЕК" on an open check does nothing until closing lands.
    EXPECT_TRUE(target->NewOpen());
    EXPECT_TRUE(cash->Check()->IsOpen());

    handIn(target, 91, 71, 100, TRational(2));
    handIn(target, 92, 72, 23.45, TRational(1), "Бинт");
    EXPECT_EQ(cash->MainDS()->RecordCount(), 2);
    // 2 x 100 + 1 x 23.45 = 223.45. With 500 paid the change below is 500 - 223.45 = 276.55.
    EXPECT_EQ(cash->LabSumma->text(), FormatFloat(QStringLiteral(",0.00"), 223.45));
    EXPECT_EQ(cash->DBStatusLabel->text(), QStringLiteral("2:2"));
    cash->SetPaidSum(Currency::fromInt(500));
    EXPECT_EQ(cash->LabItogNal->text(), FormatFloat(QStringLiteral(",0.00"), 276.55));
    // Only the second row has rate 20, so the sum by this filter is its 23.45 and not the whole
    // 223.45.
    EXPECT_EQ(cash->ShowSumma(true, QStringLiteral(":N20")), Currency::fromDouble(23.45));
    EXPECT_EQ(cash->GetIDGoods(), 72);

    cash->RefreshBalancesGoods();
    cash->MainDS()->First();
    // The batch holds 5 and the check takes 2, which leaves 3. The refresh fills this in on the
    // rows and must leave the data set browsing, not in the middle of an edit.
    EXPECT_EQ(cash->MainDS()->FieldByName(QStringLiteral("BALANCE_FUTURE_CARD_STRING"))->AsString(), QStringLiteral("3"));
    EXPECT_EQ(cash->MainDS()->State(), dsBrowse);
}

TEST_F(CashFormTest, CancelledCheckIsOfferedAgainAndDecliningForgetsIt)
{
    std::unique_ptr<TCashForm> cash(new TCashForm);
    cash->NewOpen();
    handIn(cash.get(), 91, 71, 100, TRational(2));
    handIn(cash.get(), 91, 71, 100, TRational(1, 2));

    // "Отмена чека": the check is closed and a new one opened; OK brings the rows back.
    cash->CloseNaklad();
    EXPECT_EQ(cash->Caption(), QStringLiteral("Чек розницы, Склад: Аптека 1"));
    {
        // Answer 1 is OK and 2 declines. The script and its registration live in this block only,
        // so they serve one opening and can't answer a later question.
        TScriptedQuestions answers({1});
        TRegistration<IQuestions> asked(&answers);
        cash->OpenNaklad();
        EXPECT_EQ(answers.Asked().size(), 1);
    }
    // The two rows of one batch come back as two rows, not merged, while the quantity by batch
    // adds them up: 2 + 1/2 = 5/2.
    EXPECT_EQ(cash->MainDS()->RecordCount(), 2);
    EXPECT_EQ(cash->Check()->GetQuantityByID(91), TRational(5, 2));
    cash->RefreshBalancesGoods();
    cash->MainDS()->First();
    // The balance left is 5 - 5/2 = 5/2, kept as a fraction in two fields: 5 over 2. The first row
    // already counts what the second one takes.
    EXPECT_EQ(cash->MainDS()->FieldByName(QStringLiteral("BALANCE_FUTURE_CARD"))->AsLargeInt(), 5);
    EXPECT_EQ(cash->MainDS()->FieldByName(QStringLiteral("BALANCE_FUTURE_CARD_DNMR"))->AsInteger(), 2);

    // Declined: an empty check, and the file now holds it, so nothing is offered again.
    cash->CloseNaklad();
    {
        TScriptedQuestions answers({2});
        TRegistration<IQuestions> asked(&answers);
        cash->OpenNaklad();
    }
    EXPECT_EQ(cash->MainDS()->RecordCount(), 0);
    cash->CloseNaklad();
    {
        // The script would say OK if it were asked, so an empty list of questions proves that no
        // offer was made, not that one was declined.
        TScriptedQuestions answers({1});
        TRegistration<IQuestions> asked(&answers);
        cash->OpenNaklad();
        EXPECT_TRUE(answers.Asked().isEmpty());
    }

    // A window closed with rows leaves them to the next window of its name.
    handIn(cash.get(), 92, 72, 50, TRational(3));
    // The name is copied before the window is destroyed. The next window can take the same name
    // only because the first is gone: two windows alive together have different names.
    const QString name = cash->objectName();
    cash.reset();
    std::unique_ptr<TCashForm> next(new TCashForm);
    EXPECT_EQ(next->objectName(), name);
    TScriptedQuestions answers({1});
    TRegistration<IQuestions> asked(&answers);
    // One row proves that the check left by the destroyed window was restored, as the new window
    // was handed nothing itself.
    next->NewOpen();
    EXPECT_EQ(next->MainDS()->RecordCount(), 1);
    // Deletes the saved check, so that these rows are not offered to a later window of the same
    // name.
    next->Session()->Delete();
}

TEST_F(CashFormTest, PaidSumStaysUntilTheTimerWithADelay)
{
    // The delay is set before the window is made, and the timer is already active once the
    // constructor returns. The windows made further down get their own value in the same way.
    AppIniFile().SetRosnSummaDelay(20);
    std::unique_ptr<TCashForm> cash(new TCashForm);
    EXPECT_TRUE(cash->TimerClearSumma->isActive());
    cash->SetStopRestoreCashSession(true);
    cash->NewOpen();
    cash->SetPaidSum(Currency::fromInt(100));
    cash->CloseNaklad();
    cash->OpenNaklad();
    // The check was closed and a new one opened, yet the 100 is still held, and CanRefreshSumma is
    // false as long as that lasts.
    EXPECT_FALSE(cash->CanRefreshSumma);
    EXPECT_EQ(cash->PaidSum(), Currency::fromInt(100));
    // Called directly instead of waiting the delay out; it both zeroes the sum and lets it be
    // refreshed again.
    cash->ClearPaidSum();
    EXPECT_EQ(cash->PaidSum(), Currency());
    EXPECT_TRUE(cash->CanRefreshSumma);

    // Without a delay the paid sum goes with the check at once; a negative one is an error of creation.
    AppIniFile().SetRosnSummaDelay(0);
    std::unique_ptr<TCashForm> quick(new TCashForm);
    EXPECT_FALSE(quick->TimerClearSumma->isActive());
    quick->SetStopRestoreCashSession(true);
    quick->NewOpen();
    quick->SetPaidSum(Currency::fromInt(100));
    quick->CloseNaklad();
    quick->OpenNaklad();
    EXPECT_EQ(quick->PaidSum(), Currency());
    AppIniFile().SetRosnSummaDelay(-1);
    // Old hints are closed first, so the last one found below comes from this construction. The
    // error is shown as a hint and does not leave the constructor as an exception.
    CloseHints();
    std::unique_ptr<TCashForm> broken(new TCashForm);
    const QStringList hints = HintTexts();
    ASSERT_FALSE(hints.isEmpty());
    EXPECT_TRUE(hints.last().contains(QStringLiteral("Ошибка: "))) << hints.last().toStdString();
}

TEST_F(CashFormTest, PictureOfACheck)
{
    {
        // The basis keys decide which buttons are on show, so they are written before the window
        // is made; the inner block ends the store object first.
        TMyDBIniFile shared(nullptr, *dm->Ini());
        for (const char* key : {"BNosnov", "BN1osnov", "Sertosnov", "Diskontosnov", "Diskont1osnov", "Pensionosnov",
                                "VIPosnov", "Insuranceosnov", "Preqosnov"})
            shared.WriteString(QStringLiteral("common"), QString::fromLatin1(key), QStringLiteral("51"));
    }
    std::unique_ptr<TCashForm> cash(new TCashForm);
    cash->SetStopRestoreCashSession(true);
    cash->NewOpen();
    // A negative value is a discount. The prices handed in below already include it: 95 is 100
    // less 5%, and 47.5 is 50 less 5%.
    cash->Check()->ActiveNakladNacenka = -5;
    handIn(cash.get(), 91, 71, 95, TRational(2));
    handIn(cash.get(), 92, 72, 47.5, TRational(3, 10), "Бинт стерильный 5м х 10см");
    handIn(cash.get(), 91, 71, 95, TRational(4));
    TDataSet* rows = cash->MainDS();
    rows->First();
    rows->Edit();
    // handIn put the same figure in both price fields; here the outgoing price is raised to the
    // one before the discount, so the picture shows the two apart.
    rows->FieldByName(QStringLiteral("PRICE_OUT"))->SetAsCurrency(Currency::fromInt(100));
    // Counted from today, so the batch is ten days from its end on whatever day the test runs.
    rows->FieldByName(QStringLiteral("SHELF_LIFE"))->SetAsDateTime(QDateTime(QDate::currentDate().addDays(10), QTime()));
    rows->Post();
    rows->Next();
    rows->Edit();
    rows->FieldByName(QStringLiteral("PRICE_OUT"))->SetAsCurrency(Currency::fromInt(50));
    rows->FieldByName(QStringLiteral("INFO"))->SetAsString(QStringLiteral("Хранить в сухом месте."));
    rows->Post();
    cash->RefreshBalancesGoods();
    cash->SetPaidSum(Currency::fromInt(1000));
    cash->resize(1200, 600);
    cash->show();
    // Lets Qt handle the pending show, resize and paint events before the window is captured.
    QApplication::processEvents();
    saveShot(cash.get(), "c48a-cash.png");
    // The batch of 5 sold 6 times over: "Будет" below 0 on both of its rows.
    rows->First();
    EXPECT_EQ(rows->FieldByName(QStringLiteral("BALANCE_FUTURE_CARD"))->AsLargeInt(), -1);
    EXPECT_TRUE(cash->LabSummaNacen->text().startsWith(FormatFloat(QStringLiteral("#.##%: "), -5)));
    cash->Session()->Delete();
}

TEST_F(CashFormTest, ButtonsFollowCaptionsBasisKeysAndSettings)
{
    {
        TMyDBIniFile shared(nullptr, *dm->Ini());
        shared.WriteString(QStringLiteral("CASHBTNCAPTION"), QStringLiteral("BN"), QStringLiteral("Безнал"));
        shared.WriteString(QStringLiteral("common"), QStringLiteral("DiskontosnovBN1"), QStringLiteral("51"));
        shared.WriteString(QStringLiteral("common"), QStringLiteral("BNosnov"), QStringLiteral("52"));
        shared.WriteInteger(QStringLiteral("common"), QStringLiteral("AutoRefreshGoodsInterval"), 0);
        // One string packs four values, split by "._1.", "._2." and "._3.": the script's path, the
        // tooltip, the shortcut and a number. The checks below find them in data(), toolTip(),
        // shortcut() and whatsThis(), in that order.
        shared.WriteString(QStringLiteral("pricecashscripts"), QStringLiteral("Акция"),
                           QStringLiteral("scripts\\akcia.pas._1.Цена по акции._2.Ctrl+F9._3.2000123"));
    }
    std::unique_ptr<TCashForm> first(new TCashForm);
    // A caption was written for BN alone, so this button takes it while the next one keeps its
    // built-in text.
    EXPECT_EQ(CashAction(*first, "ActionBeznal")->text(), QStringLiteral("Безнал"));
    EXPECT_EQ(CashAction(*first, "ActionKredit")->text(), QStringLiteral("Бк"));
    const struct
    {
        QAction* action;
        bool visible;
    } buttons[] = {
        {CashAction(*first, "ActionNal"), true},      {CashAction(*first, "ActionBeznal"), true},
        {CashAction(*first, "ActionKredit"), true},   {CashAction(*first, "ActionSert"), false},
        {CashAction(*first, "ActionDiskont"), true},  {CashAction(*first, "ActionVip"), false},
        {CashAction(*first, "ActionPension"), false},
    };
    for (const auto& b : buttons) {
        EXPECT_EQ(b.action->isVisible(), b.visible) << b.action->objectName().toStdString();
        EXPECT_EQ(b.action->isEnabled(), b.visible) << b.action->objectName().toStdString();
    }
    // The refresh interval was set to 0, which leaves the timer stopped.
    EXPECT_FALSE(first->TimerBalances->isActive());
    ASSERT_EQ(first->PriceScriptActions.size(), 1);
    QAction* script = first->PriceScriptActions.first();
    // The shared store keeps its keys without case.
    EXPECT_EQ(script->text().toUpper(), QStringLiteral("АКЦИЯ"));
    EXPECT_EQ(script->data().toString(), QStringLiteral("scripts\\akcia.pas"));
    EXPECT_EQ(script->toolTip(), QStringLiteral("Цена по акции"));
    EXPECT_EQ(script->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F9));
    EXPECT_EQ(script->whatsThis(), QStringLiteral("2000123"));
    QString pressed;
    QObject::connect(first.get(), &TCashForm::priceScriptTriggered, [&](const QString& s) { pressed = s; });
    // The signal carries the path kept in the action's data, not the caption, which the store may
    // return in another case.
    script->trigger();
    EXPECT_EQ(pressed, QStringLiteral("scripts\\akcia.pas"));

    // A second window takes the register switch of the first one on show, whatever the setting says.
    AppIniFile().WriteBool(QStringLiteral("TCashForm"), QStringLiteral("CheckNotKassa"), true);
    // The setting says true and the first window false, so the second window's false can only come
    // from the first. That window has to be on show before the second is made.
    first->SetCashAutonomous(false);
    first->show();
    std::unique_ptr<TCashForm> second(new TCashForm);
    EXPECT_NE(second->objectName(), first->objectName());
    EXPECT_FALSE(second->CashAutonomous());
    EXPECT_EQ(TCashForm::MainCashForm(), first.get());
    EXPECT_EQ(second->SpButtonDoCash->toolTip(), QStringLiteral("Касса активна!"));
    first->SetCashAutonomous(true);
    EXPECT_EQ(first->SpButtonDoCash->toolTip(), QStringLiteral("Касса работает автономно либо отключена"));
    EXPECT_TRUE(first->Check()->Inputs.CardsOff);
}

TEST_F(CashFormTest, DiscountByTheHourAcrossMidnight)
{
    {
        TMyDBIniFile shared(nullptr, *dm->Ini());
        // 22:00 to 02:00 as date-time numbers.
        shared.WriteString(QStringLiteral("common"), QStringLiteral("TimeMinmaindiscount"), QStringLiteral("0.9166666667"));
        shared.WriteString(QStringLiteral("common"), QStringLiteral("TimeMaxmaindiscount"), QStringLiteral("0.0833333333"));
        shared.WriteString(QStringLiteral("common"), QStringLiteral("MainDiscountPercent"), QStringLiteral("5"));
    }
    std::unique_ptr<TCashForm> cash(new TCashForm);
    // The window read the hour of its creation; the check follows the clock given.
    for (const auto& [time, percent] : {std::pair{QTime(23, 30), -5.0}, std::pair{QTime(1, 0), -5.0},
                                        std::pair{QTime(12, 0), 0.0}}) {
        // 23:30 and 1:00 lie on either side of midnight inside the span, and the 5 percent is kept
        // as -5. Noon comes last, so its 0 also shows that a discount already set is taken off
        // again.
        cash->SetNowForTests(QDateTime(QDate(2026, 12, 14), time));
        cash->ApplyDiscountByHourForTests();
        EXPECT_EQ(cash->Check()->ActiveNakladNacenka, percent) << time.toString().toStdString();
        EXPECT_EQ(cash->Check()->ActiveNakladNacenkaIsLiveneed, percent);
    }
}

TEST_F(CashFormTest, TheMainWindowQueuesTheHostsCheckOnStart)
{
    // Static because the lambda below captures nothing. It keeps its value if the test is repeated
    // in one process, hence the reset on the next line.
    static int checks = 0;
    checks = 0;
    TCashForm::SetHostsCheckOnStart([](QObject*) { ++checks; });
    // The check is queued when the method is 1, the start option is on, and either no ESM address
    // is given or the old methods are not blocked by it. Each row changes one or two of these
    // conditions.
    const struct
    {
        int CheckMethod;
        bool OnStart;
        const char* Esm;
        bool NotBlockOld;
        bool Queued;
    } cases[] = {
        {1, false, "", false, false},
        {1, true, "", false, true},
        {1, true, "http://127.0.0.1:5995", false, false},
        {1, true, "http://127.0.0.1:5995", true, true},
        {0, true, "", false, false},
    };
    for (const auto& c : cases) {
        {
            // Through the data module's store, which the window reads.
            TMyDBIniFile shared(nullptr, *dm->Ini());
            shared.WriteInteger(QStringLiteral("gismt"), QStringLiteral("check_method"), c.CheckMethod);
            shared.WriteBool(QStringLiteral("HTTPAlt"), QStringLiteral("CheckHostsOnStart"), c.OnStart);
            shared.WriteBool(QStringLiteral("HTTPAlt"), QStringLiteral("ESMESMNotBlockOldMethods"), c.NotBlockOld);
        }
        AppIniFile().WriteString(QStringLiteral("HTTPAlt"), QStringLiteral("ESMAddress"), QString::fromLatin1(c.Esm));
        TCashForm::SetGisMTActive(true);
        checks = 0;
        // Only the difference is compared, so processes already waiting in the stack do not
        // disturb the count.
        const int before = ProcessStackCount();
        std::unique_ptr<TCashForm> main(new TCashForm);
        // Made while the first window is alive, so it is not the main one and must add nothing to
        // the stack.
        std::unique_ptr<TCashForm> second(new TCashForm);
        EXPECT_EQ(before + (c.Queued ? 1 : 0), ProcessStackCount()) << "only the main window queues it";
        // Runs what was queued while both windows still exist, so that a queued check shows in the
        // counter as exactly one call.
        RunProcessStack(true);
        EXPECT_EQ(c.Queued ? 1 : 0, checks) << c.CheckMethod << c.OnStart << c.Esm << c.NotBlockOld;
    }
    // The hook, the flag and the address outlive the windows, so they are put back for the tests
    // that follow.
    TCashForm::SetHostsCheckOnStart(nullptr);
    TCashForm::SetGisMTActive(true);
    AppIniFile().WriteString(QStringLiteral("HTTPAlt"), QStringLiteral("ESMAddress"), QString());
}
