// The revenue summary window offscreen: a query of the seeded day on its background thread with
// the footer, its settings kept, the commands without data, the cashier a user without the right
// may choose, and the cash window's "Выручка".
#include "cash/CashRegistration.h"
#include "cash/tests/CashRevenueFixture.h"

#include "cash/CashRevenueForm.h"
#include "cash/CashUnit.h"
#include "grid/kmDBGrid.h"
#include "gui/kmComboEdit.h"
#include "refbooks/kmRefElementUnit.h"
#include "scripting/dialogs/QueryDialogsUnit.h"
#include "testkit/ModalAnswers.h"
#include "testkit/PumpUntil.h"
#include "testkit/TestUser.h"
#include "testkit/WindowShots.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>

namespace {

// Drives the real summary window against the fixture's database and reads the outcome from its
// labels, its CDS data set and Options(). A query ends some time after Open() returns, so the
// tests pump events until it has ended, through openAndWait, a counter on the opened signal, or
// Running(). Settings and the user's rights have to be in place before a window is constructed,
// because it already starts with choices taken from them.
class CashRevenueFormTest : public CashRevenueTest
{
protected:
    void SetUp() override
    {
        CashRevenueTest::SetUp();
        RegisterCash();
    }
    void TearDown() override
    {
        delete user;
        CashRevenueTest::TearDown();
    }

    static void openAndWait(TShowRosnSummaryForm& form)
    {
        int ended = 0;
        // Connected before Open(), so that even a query that ends at once is counted.
        const QMetaObject::Connection c =
            QObject::connect(&form, &TShowRosnSummaryForm::opened, &form, [&] { ++ended; });
        form.Open();
        const bool done = PumpUntil([&] { return ended > 0; }, 20000);
        // The lambda holds a reference to the local ended, so it has to be off the form before
        // this function returns: the form lives on and may emit opened again. It comes before the
        // ASSERT because that returns early on a timeout.
        QObject::disconnect(c);
        // A fatal assertion leaves only this helper, not the calling test, which goes on with its
        // next line.
        ASSERT_TRUE(done);
    }

    TestUser* user = new TestUser(qApp);
};

} // namespace

TEST_F(CashRevenueFormTest, SeededDayWithTheFooter)
{
    auto* form = new TShowRosnSummaryForm;
    form->EditMinDate->setDate(QDate(2024, 3, 1));
    form->EditMaxDate->setDate(QDate(2024, 3, 1));
    form->CheckDetailHours->setChecked(true);
    form->CheckCallSummPM->setChecked(true);
    form->CheckCallSummContracts->setChecked(true);
    form->CheckCallPayments->setChecked(true);
    form->EditOrder->setCurrentIndex(4);
    openAndWait(*form);
    ASSERT_TRUE(form->CDS->Active());
    EXPECT_EQ(4, form->CDS->RecordCount()); // goods at 10, 13 and 14 o'clock, the payment at 15
    // 1290 is the sales of 200 and 90 plus the payment of 1000; less the return of 100 it is 1190,
    // and over the 3 documents (two checks and the payment) the average is 430. The expected texts
    // go through the same MyCurrToStr, so the test does not depend on the currency format.
    EXPECT_EQ(AppIniFile().MyCurrToStr(Currency::fromInt(1290)), form->LabSumma->text());
    EXPECT_EQ(AppIniFile().MyCurrToStr(Currency::fromInt(1190)), form->LabSummaItog->text());
    EXPECT_EQ(AppIniFile().MyCurrToStr(Currency::fromInt(100)), form->LabSummaVoz->text());
    EXPECT_EQ(AppIniFile().MyCurrToStr(Currency::fromInt(430)), form->LabAVGSumma->text());
    EXPECT_EQ(QStringLiteral("3"), form->LabKol->text());
    EXPECT_EQ(AppIniFile().MyCurrToStr(Currency::fromDouble(14.5)), form->LabSummaryContractsBonus->text());
    EXPECT_TRUE(form->SpButtonRefresh->isEnabled());
    // Sorted by sum descending: the payment first.
    EXPECT_DOUBLE_EQ(1000, form->CDS->FieldByName(QStringLiteral("SUMMARY"))->AsFloat());
    form->resize(1300, 640);
    form->show();
    QApplication::processEvents();
    saveShot(form, "c48e-revenue.png");
    // Gone before the next window is built, so that one can take the choices only from what was
    // stored.
    delete form;

    // The choices come back in the next window.
    TShowRosnSummaryForm again;
    EXPECT_TRUE(again.CheckDetailHours->isChecked());
    EXPECT_TRUE(again.CheckCallPayments->isChecked());
    EXPECT_FALSE(again.CheckDetailDates->isChecked());
    EXPECT_EQ(4, again.EditOrder->currentIndex());
    // The period is not among the kept choices: a new window starts at today, not at the queried 1
    // March.
    EXPECT_EQ(QDate::currentDate(), again.EditMinDate->date());
}

TEST_F(CashRevenueFormTest, CommandsWithoutData)
{
    TShowRosnSummaryForm form;
    form.Print();
    form.PrihOrd();
    EXPECT_EQ(HintTexts(), (QStringList{QStringLiteral("Внимание: Данные не открыты"),
                                        QStringLiteral(": Пока не реализовано. Обратитесь в техподдержку"),
                                        QStringLiteral("Ошибка: Таблица не открыта или пуста")}));
}

TEST_F(CashRevenueFormTest, UserWithoutTheRightChoosesOnlyHimself)
{
    exec("update or insert into db_users (id, name) values (42, 'Кассир') matching (id)");
    exec("update or insert into db_users (id, name) values (43, 'Другой') matching (id)");
    user->ID = 42;
    user->Refused << QStringLiteral("УСТАНОВКИ:ПОЛЬЗОВАТЕЛИ:OTHERUSERS");
    TShowRosnSummaryForm form;
    TkmRefElement* e = GetElement(form.EditUser, false);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(42, e->IDInt());
    e->SetIDInt(43);
    EXPECT_EQ(42, e->IDInt());
    // One hint in total: neither the construction nor the preset of 42 may tell anything.
    ASSERT_EQ(1, HintTexts().size());
    EXPECT_TRUE(HintTexts().first().endsWith(
        QStringLiteral("Настройками программы разрешено выбирать либо всех пользователей, либо самого себя.")));
    e->SetIDInt(0); // all users stays allowed
    EXPECT_EQ(0, e->IDInt());
    EXPECT_EQ(0, form.Options().IdUser);
}

TEST_F(CashRevenueFormTest, CashWindowOpensTodaysRevenue)
{
    AppIniFile().SetCurrentStorage(11);
    exec("update out_invoices set date_doc = current_date where id = 301");
    std::unique_ptr<TForm> cash(CreateRegisteredForm(QStringLiteral("TCashForm"), nullptr, false));
    ASSERT_NE(cash, nullptr);
    auto* action = cash->findChild<QAction*>(QStringLiteral("ActionCashSummary"));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(QKeySequence(Qt::Key_F5), action->shortcut());
    action->trigger();
    TShowRosnSummaryForm* form = nullptr;
    // The action hands back no pointer, so the window is looked up among the top-level widgets.
    // The last match wins, which is why no other summary window may be open at this point.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<TShowRosnSummaryForm*>(w))
            form = f;
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(QDate::currentDate(), form->EditMinDate->date());
    EXPECT_EQ(QDate::currentDate(), form->EditMaxDate->date());
    // trigger() has already started the query, and opened could have been emitted before a handler
    // was connected, so the running state is polled instead.
    ASSERT_TRUE(PumpUntil([&] { return !form->Running(); }, 20000));
    ASSERT_TRUE(form->CDS->Active());
    form->CDS->First();
    EXPECT_DOUBLE_EQ(200, form->CDS->FieldByName(QStringLiteral("SUMMARY"))->AsFloat());
    delete form;
}

TEST_F(CashRevenueFormTest, PeriodDialogRunsTheOpenQueryAgain)
{
    TShowRosnSummaryForm form;
    form.EditMinDate->setDate(QDate(2024, 3, 2));
    form.EditMaxDate->setDate(QDate(2024, 3, 2));
    openAndWait(form);
    EXPECT_DOUBLE_EQ(100, TCashRevenueTotals::Of(*form.CDS).Summa);
    // Counts from here on: the first query has ended, so the counter reaches 1 only through the
    // query the dialog starts.
    int ended = 0;
    QObject::connect(&form, &TShowRosnSummaryForm::opened, &form, [&] { ++ended; });
    TModalAnswers answers({[](QDialog* d) {
        auto* f = static_cast<TQueryDateIntervalForm*>(d);
        f->StartEdit->setDate(QDate(2024, 3, 1));
        f->EndEdit->setDate(QDate(2024, 3, 2));
        return int(QDialog::Accepted);
    }});
    auto* period = form.findChild<QAction*>(QStringLiteral("ActionPeriod"));
    ASSERT_NE(period, nullptr);
    EXPECT_EQ(QKeySequence(QStringLiteral("Ctrl+D")), period->shortcut());
    period->trigger();
    ASSERT_TRUE(PumpUntil([&] { return ended > 0; }, 20000));
    EXPECT_EQ(QDate(2024, 3, 1), form.EditMinDate->date());
    // 290 of 1 March plus 100 of 2 March. The 1000 payment is absent, so the payments box has to
    // start unticked in this test.
    EXPECT_DOUBLE_EQ(390, TCashRevenueTotals::Of(*form.CDS).Summa);
}

TEST_F(CashRevenueFormTest, OnlyTheCurrentStorage)
{
    AppIniFile().SetCurrentStorage(12);
    AppIniFile().SetUseOnlyCurrentStorage(true);
    TShowRosnSummaryForm form;
    // The fields are locked, and the storage reaches the query options without the user choosing
    // it.
    EXPECT_FALSE(form.EditSklad->isEnabled());
    EXPECT_FALSE(form.EditParentOrg->isEnabled());
    EXPECT_EQ(12, form.Options().IdStorage);
}
