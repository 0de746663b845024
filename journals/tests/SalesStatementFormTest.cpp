// The sales statement window offscreen: the load with its totals and notices, the ABC analysis,
// the movement, its settings and the transfer of its lines into a revenue plan.
#include "journals/tests/SalesStatementFixture.h"

#include "core/SysUtils.h"
#include "dbkit/kmDBDbf.h"
#include "gui/SelectionRowsHelperUnit.h"
#include "journals/GoodsOutPlanUnit.h"
#include "journals/SalesStatementForm.h"
#include "platform/tables/Table.h"
#include "shell/IniUnit.h"
#include "testkit/ModalAnswers.h"
#include "testkit/PumpUntil.h"
#include "testkit/ScriptedQuestions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QFileInfo>
#include <QLineEdit>
#include <QMap>
#include <QSpinBox>
#include <QTabWidget>

namespace {

// The ASSERT ends this helper alone, not the test that called it, so a failed load also shows up
// in the caller's later checks.
void openMarch(TOutSummaryGoodsForm& form)
{
    form.EditMinDate->setDate(QDate(2024, 3, 1));
    form.EditMaxDate->setDate(QDate(2024, 3, 31));
    form.EditOrder->setCurrentIndex(0);
    form.Open(true);
    ASSERT_TRUE(form.TableOpen());
}

// Builds the expected label text with thousands grouping and two decimals, so the tests can state
// plain numbers.
QString money(double V)
{
    return FormatFloat(QStringLiteral(",0.00"), V);
}

// IDPRIMARY of the goods' row.
qint64 keyOf(TDataSet* T, qint64 Goods)
{
    // Stops on the row it finds, so the table's current row changes. A goods item that is absent
    // gives 0.
    for (T->First(); !T->Eof(); T->Next())
        if (T->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt() == Goods)
            return T->FieldByName(QStringLiteral("IDPRIMARY"))->AsLargeInt();
    return 0;
}

} // namespace

// The window keeps its switches in the ini file between instances. Its section is erased before
// and after each test, because a detail switch left on by one test would change the rows another
// one counts.
class SalesStatementFormTest : public SalesStatementTest
{
protected:
    void SetUp() override
    {
        SalesStatementTest::SetUp();
        AppIniFile().EraseSection(QStringLiteral("TOutSummaryGoodsForm"));
    }
    void TearDown() override
    {
        AppIniFile().EraseSection(QStringLiteral("TOutSummaryGoodsForm"));
        SalesStatementTest::TearDown();
    }
};

TEST_F(SalesStatementFormTest, LoadShowsTheLinesTheirTotalsAndTheVatNotice)
{
    // Created on the heap so that the test can destroy it midway and then look for its table file.
    auto* form = new TOutSummaryGoodsForm;
    EXPECT_EQ(form->Pager->currentIndex(), 1);
    form->resize(1300, 700);
    form->show();
    openMarch(*form);
    EXPECT_EQ(form->Table()->RowCount(), 4);
    EXPECT_EQ(form->Pager->currentIndex(), 0);
    EXPECT_EQ(form->LabAssort->text(), QStringLiteral("4"));
    // 105 for goods 71, 120 for goods 73 and 12.5 for the half pack of goods 72; goods 74 adds
    // nothing.
    EXPECT_EQ(form->LabSumma->text(), money(237.5));
    // 7 × 10 + 0.5 × 20 + 3 × 30 at the batches' prices; 7 × 12 + 0.5 × 22 + 3 × 33 incoming.
    EXPECT_EQ(form->LabSummaSup->text(), money(170));
    EXPECT_EQ(form->LabSummaIn->text(), money(194));
    EXPECT_NE(form->Table()->FindField(QStringLiteral("IncreasingCoeff")), nullptr);
    EXPECT_TRUE(notices().contains(QStringLiteral(" |Ставки и суммарные раскладки по НДС  не отображаются, так как выключена "
                                                  "детализация по ставкам НДС (или по карточкам, или общая)"))
                || !notices().filter(QStringLiteral("Ставки и суммарные раскладки по НДС")).isEmpty());
    // The picture is saved just when the variable names a directory; no check depends on it.
    // Events are pumped first so that pending painting is done before the grab.
    const QString shots = qEnvironmentVariable("OST_SHOTS_DIR");
    if (!shots.isEmpty()) {
        QDir().mkpath(shots);
        PumpEvents(200);
        form->grab().save(shots + QStringLiteral("/r50b-sales-statement.png"));
    }
    // With the VAT breakdown no notice; the old table goes.
    const QString first = form->Table()->FullFileName();
    // The first load's notice has to go now, or the check after the second load would still find
    // it.
    CloseHints();
    form->CheckNDS->setChecked(true);
    form->Open(true);
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_TRUE(notices().filter(QStringLiteral("Ставки и суммарные раскладки по НДС")).isEmpty());
    // Taken before the delete, since the form owns the table whose file must vanish with it.
    const QString second = form->Table()->FullFileName();
    delete form;
    EXPECT_FALSE(QFileInfo::exists(second));
}

TEST_F(SalesStatementFormTest, AnInvalidTimeKeepsTheControlsUsable)
{
    TOutSummaryGoodsForm form;
    form.CheckMinTime->setChecked(true);
    // The text has the shape of a time but its hour and minute are out of range, so the load fails
    // while the query is being built. The controls must be usable afterwards, so that the user can
    // correct the time and try again.
    form.EditMinTime->setText(QStringLiteral("29:99"));
    form.Open(true);
    EXPECT_FALSE(form.TableOpen());
    EXPECT_TRUE(form.ActionOpen->isEnabled());
    EXPECT_TRUE(form.EditMinDate->isEnabled());
    EXPECT_TRUE(notices().contains(QStringLiteral("Ошибка при генерации запроса по ведомости реализации товаров|Указано "
                                                  "уточняющее минимальное время в недопустимом формате")));
}

TEST_F(SalesStatementFormTest, AbcMovementAndSwitchesKeptOverARestart)
{
    {
        TOutSummaryGoodsForm form;
        // Without data: the warning only.
        form.ActionABCExecute();
        EXPECT_FALSE(notices().filter(QStringLiteral("Не открыта таблица")).isEmpty());
        openMarch(form);
        // One scripted answer for the one question the analysis asks once a table is open.
        TScriptedQuestions answers({1});
        form.ActionABCExecute();
        ASSERT_EQ(answers.Asked().size(), 1);
        QMap<qint64, QString> classes;
        // Classes are gathered by goods id, so the checks don't depend on the order of the rows.
        // The text is trimmed before it is compared.
        for (form.Table()->First(); !form.Table()->Eof(); form.Table()->Next())
            classes.insert(form.Table()->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt(),
                           form.Table()->FieldByName(QStringLiteral("ABCNEW"))->AsString().trimmed());
        // Goods 74 sold nothing; goods 71 leads with a running 54 % (the thresholds 25, 50, 75, 90).
        EXPECT_EQ(classes.value(74), QStringLiteral("X"));
        // Quantity 7 / 10.5 = 66.7 %, sales 105 / 237.5 = 44.2 %, margin over the batch prices 35
        // / 67.5 = 51.9 %. Weighted by 0.3, 0.3 and 0.4 that is 20 + 13.3 + 20.7 = 54, which lies
        // between 50 and 75, the third step.
        EXPECT_EQ(classes.value(71), QStringLiteral("A3"));
        CloseHints();
        // The goods movement window is not a class of this program.
        form.ActionDvigExecute();
        EXPECT_FALSE(notices().filter(QStringLiteral("Функция недоступна в данном проекте.")).isEmpty());
        form.CheckCards->setChecked(true);
        form.CheckDetailFull->setChecked(true);
        // Full detail disables the cards switch but leaves it checked, and the next window must
        // restore that check mark as well. The block ends here so that the first window is gone
        // before the second reads its settings.
        EXPECT_FALSE(form.CheckCards->isEnabled());
    }
    TOutSummaryGoodsForm again;
    EXPECT_TRUE(again.CheckCards->isChecked());
    EXPECT_TRUE(again.CheckDetailFull->isChecked());
    // This switch was not touched above, so it shows that the restart doesn't simply turn
    // everything on.
    EXPECT_FALSE(again.CheckPrices->isChecked());
}

TEST_F(SalesStatementFormTest, LinesGoIntoANewRevenuePlan)
{
    // Goods 74 sold 2.5.
    exec("update out_invoices_rows set quantity = 5, quantity_dnmr = 2, summary_price = 12.5 where id = 305");
    TOutSummaryGoodsForm form;
    openMarch(form);
    // Makes an answer for the plan dialog with the given number of months. The inner lambda copies
    // Months because it runs later, when the action opens the dialog. A dialog of another type is
    // rejected, which then shows as a missing plan instead of a bad cast.
    const auto plan = [this](int Months) {
        return [this, Months](QDialog* d) {
            auto* dialog = qobject_cast<TEditRefGoodsOutPlanForm*>(d);
            if (!dialog)
                return int(QDialog::Rejected);
            dialog->EditDateStart->setDate(QDate(2024, 3, 17));
            dialog->EditMonths->setValue(Months);
            dialog->SetOrgID(21);
            // Accept() is called directly and its refusal becomes a rejection, so the invalid
            // period ends the dialog instead of leaving it open.
            return dialog->Accept() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        };
    };
    {
        // Cancelled: nothing is written.
        TScriptedQuestions answers({1});
        TModalAnswers cancel({[](QDialog*) { return int(QDialog::Rejected); }});
        form.ActionToPlanExecute();
        EXPECT_EQ(value(QStringLiteral("select count(*) from goods_out_plan_headers")).toInt(), 0);
    }
    {
        // A period of no months is refused.
        TScriptedQuestions answers({1});
        TModalAnswers refuse({plan(0)});
        form.ActionToPlanExecute();
        EXPECT_EQ(value(QStringLiteral("select count(*) from goods_out_plan_headers")).toInt(), 0);
        EXPECT_FALSE(notices().filter(QStringLiteral("Необходимо указать положительное количество месяцев")).isEmpty());
    }
    // The selection is keyed by the text of IDPRIMARY, not by the goods id, hence the lookup. The
    // two attempts above ran with nothing selected.
    form.Selection()->SetIsSelected(QString::number(keyOf(form.Table(), 73)), true);
    form.Selection()->SetIsSelected(QString::number(keyOf(form.Table(), 74)), true);
    TScriptedQuestions answers({1});
    TModalAnswers accept({plan(2)});
    form.ActionToPlanExecute();
    ASSERT_EQ(answers.Asked().size(), 1);
    // The closing sentence of the question tells the user that the selection limits the transfer;
    // two of the four lines are selected, and two plan rows follow.
    EXPECT_TRUE(answers.Asked().first().endsWith(QStringLiteral("\r\nБудут отобраны только выделенные позиции")));
    // The dialog was given 17 March, and the plan starts on the first day of that month.
    EXPECT_EQ(value(QStringLiteral("select date_start from goods_out_plan_headers")).toDate(), QDate(2024, 3, 1));
    EXPECT_EQ(value(QStringLiteral("select months_count from goods_out_plan_headers")).toInt(), 2);
    EXPECT_EQ(value(QStringLiteral("select id_orgs from goods_out_plan_headers")).toLongLong(), 21);
    EXPECT_EQ(value(QStringLiteral("select count(*) from goods_out_plan_rows")).toInt(), 2);
    // The sold 5/2 is stored as the decimal fraction 25/10, while the whole quantity of goods 73
    // has a null denominator. In SQL a null operand would make the whole joined text null, so
    // coalesce spells it out.
    EXPECT_EQ(value(QStringLiteral("select quantity_all || '/' || coalesce(cast(quantity_all_dnmr as varchar(10)), 'null') from "
                                   "goods_out_plan_rows where id_goods = 74")).toString(),
              QStringLiteral("25/10"));
    EXPECT_EQ(value(QStringLiteral("select quantity_all || '/' || coalesce(cast(quantity_all_dnmr as varchar(10)), 'null') from "
                                   "goods_out_plan_rows where id_goods = 73")).toString(),
              QStringLiteral("3/null"));
    // The average sale price: 120 / 3.
    EXPECT_DOUBLE_EQ(value(QStringLiteral("select price from goods_out_plan_rows where id_goods = 73")).toDouble(), 40);
}
