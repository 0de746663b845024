#include "settlements/PaymentsListForm.h"
#include "settlements/SettlementsControls.h"
#include "settlements/SettlementsLoad.h"
#include "settlements/tests/SettlementsFixture.h"

#include "dbkit/DBThreadUnit.h"
#include "grid/kmDBGrid.h"
#include "gui/KMCurrencyLabel.h"
#include "gui/kmComboEdit.h"
#include "gui/kmShowHintUnit.h"
#include "gui/tests/NoticeTestSupport.h"
#include "journals/SalesStatementForm.h"
#include "refbooks/TreeViewUtils.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "testkit/PumpUntil.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>

namespace {

class PaymentsListTest : public SettlementsWindowTest
{
protected:
    // Incoming payments: two on Monday 2024-03-04, one on Tuesday; one of another counterparty and
    // one outgoing.
    void SetUp() override
    {
        SettlementsWindowTest::SetUp();
        exec(QStringLiteral("delete from orgs_groups where id = 50"));
        exec(QStringLiteral("insert into orgs_groups (id, name) values (50, 'Сеть')"));
        exec(QStringLiteral("update orgs set name = 'Аптека Север', id_orgs_groups = 50 where id = 2"));
        exec(QStringLiteral("update orgs set is_out_orgs = 1 where id in (1, 2)"));
        payment(true, 10, 1, day(3), "100");
        payment(true, 11, 1, day(3), "50", 1);
        payment(true, 12, 1, day(4), "7");
        payment(true, 13, 2, day(4), "3");
        payment(false, 20, 1, day(3), "1000");
    }
    TPaySummForm* openList(const std::function<void(TPaySummForm*)>& Setup, bool Wait = true)
    {
        auto* form = new TPaySummForm;
        windows << form;
        SetSettlementDate(form->EditMinData, day(0));
        form->EditPO->setCurrentIndex(0);
        Setup(form);
        form->resize(1000, 500);
        form->show();
        form->SpButtonRefreshClick();
        if (Wait)
            WaitForSettlementsLoad(form, [form] { return form->Loading(); });
        return form;
    }
    // Incoming payments of counterparty 1 from id 1000 on, over five days, 1.25 each.
    static void manyPayments(int Count)
    {
        exec(QStringLiteral("execute block as declare i integer = 0; begin while (i < %1) do begin "
                            "insert into in_payments (id, id_orgs, date_doc, summary, type_doc, is_without_joins) "
                            "values (1000 + :i, 1, dateadd(mod(:i, 5) day to date '2024-03-04'), 1.25, 0, 0); "
                            "i = i + 1; end end")
                 .arg(Count));
    }
    // Until the grid shows rows, the loader answered once (it waits while it holds more than
    // TDBThread::HandOverAhead rows untaken).
    static void untilFirstScreen(TkmDBGrid* Grid, TDataSet* Table)
    {
        ASSERT_TRUE(PumpPostedUntil([=] { return Grid->DataSet() == Table && Table->RecordCount() > 0; }));
    }
    static QStringList ids(TDataSet* T)
    {
        QStringList out;
        for (T->First(); !T->Eof(); T->Next())
            out << T->FieldByName(QStringLiteral("ID"))->AsVariant().toString();
        return out;
    }
    void TearDown() override
    {
        for (const QPointer<TPaySummForm>& w : windows)
            delete w.data();
        SettlementsWindowTest::TearDown();
    }
    QList<QPointer<TPaySummForm>> windows;
};

TEST_F(PaymentsListTest, DaysAndTheDayFilter)
{
    TPaySummForm* form = openList([](TPaySummForm*) {});
    saveShot(form, "s55b-payments.png");
    TClientDataSet* days = form->CDS();
    ASSERT_EQ(2, days->RecordCount());
    days->First();
    EXPECT_EQ(day(3), days->FieldByName(QStringLiteral("DATE_DOC"))->AsVariant().toDate());
    EXPECT_EQ(1, day(3).dayOfWeek());
    EXPECT_EQ(2, days->FieldByName(QStringLiteral("CNT"))->AsVariant().toInt());
    EXPECT_EQ(QStringLiteral("150"), days->FieldByName(QStringLiteral("SUMMARY"))->AsCurrency().toString());
    EXPECT_EQ(QStringLiteral("160"), form->Total().toString());
    EXPECT_EQ((QStringList{"10", "11"}), ids(form->CDSDetail()));
    form->SetFilterOneDay(false);
    EXPECT_EQ((QStringList{"10", "11", "12", "13"}), ids(form->CDSDetail()));
    days->Last();
    form->SetFilterOneDay(true);
    EXPECT_EQ((QStringList{"12", "13"}), ids(form->CDSDetail()));
}

TEST_F(PaymentsListTest, FiltersOfTheQuery)
{
    struct TCase
    {
        const char* name;
        std::function<void(TPaySummForm*)> setup;
        QStringList expected;
    };
    const QList<TCase> cases = {
        {"typed counterparty text", [](TPaySummForm* f) { f->EditOrg->setText(QStringLiteral("север")); }, {"13"}},
        {"chosen counterparty", [](TPaySummForm* f) { SetSettlementComboID(f->EditOrg, 1); }, {"10", "11", "12"}},
        {"payment type", [](TPaySummForm* f) { f->EditType_Doc->setCurrentIndex(2); }, {"11"}},
        {"end date", [](TPaySummForm* f) { SetSettlementDate(f->EditMaxData, day(3)); }, {"10", "11"}},
        {"outgoing", [](TPaySummForm* f) { f->EditPO->setCurrentIndex(1); }, {"20"}},
        {"one client checked in the tree", [](TPaySummForm* f) { f->OrgsHelper->SetChecked(2, Qt::Checked); }, {"13"}},
        {"every client checked is no condition",
         [](TPaySummForm* f) { f->OrgsHelper->SetCheckedAll(TmyCheckType::mctCheck); }, {"10", "11", "12", "13"}},
        {"a group checked", [](TPaySummForm* f) { f->GroupsHelper->SetChecked(50, Qt::Checked); }, {"13"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TPaySummForm* form = openList(c.setup);
        form->SetFilterOneDay(false);
        EXPECT_EQ(c.expected, ids(form->CDSDetail()));
    }
}

// The sales statement by payment date: for the current payment its day and counterparty (the buyer
// of an incoming payment), for the current day of the left grid the day alone; refused without the
// right.
TEST_F(PaymentsListTest, SalesStatementOfAPaymentsDay)
{
    TPaySummForm* form = openList([](TPaySummForm*) {});
    const auto statements = [] {
        QList<TOutSummaryGoodsForm*> found;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<TOutSummaryGoodsForm*>(w); f && f->isVisible())
                found << f;
        return found;
    };
    ASSERT_TRUE(form->SpButtonPrihProd->isEnabled());
    form->SpButtonPrihProd->trigger();
    QList<TOutSummaryGoodsForm*> opened = statements();
    ASSERT_EQ(1, opened.size());
    TOutSummaryGoodsForm* s = opened[0];
    EXPECT_EQ(1, s->EditQuantitySource->currentIndex());
    EXPECT_EQ(1, SettlementComboID(s->EditOrg));
    EXPECT_EQ(0, SettlementComboID(s->EditSupplier));
    EXPECT_EQ(day(3), s->EditMinDate->date());
    EXPECT_EQ(day(3), s->EditMaxDate->date());
    delete s;

    form->CDS()->Last();
    form->NDaySalesStatement->trigger();
    opened = statements();
    ASSERT_EQ(1, opened.size());
    EXPECT_EQ(0, SettlementComboID(opened[0]->EditOrg));
    EXPECT_EQ(day(4), opened[0]->EditMinDate->date());
    EXPECT_EQ(day(4), opened[0]->EditMaxDate->date());
    delete opened[0];

    user->Refused = {QStringLiteral("REPORTS:OUTSUMMARYGOODS")};
    form->CheckDSDetail();
    EXPECT_FALSE(form->SpButtonPrihProd->isEnabled());
    form->ShowSalesStatement(false);
    EXPECT_TRUE(statements().isEmpty());
}

} // namespace

// Rows more than the loader may hold untaken twice over: it cannot end before the window has taken
// rows twice, so the first screen always comes while it still runs.
constexpr int kManyPayments = 2 * (kSettlementsFirstRows + TDBThread::HandOverAhead + TDBThread::HandOverBatch);

// The detail grid shows the first payments while the rest still come, with the filters and commands
// off; once all are in, the days, the total and the commands are those of the whole list.
TEST_F(PaymentsListTest, FirstPaymentsShowWhileTheRestComeAndTheEndIsThatOfTheWholeList)
{
    manyPayments(kManyPayments);
    // An editable grid, to see it read-only while the rows come.
    TPaySummForm* form = openList([](TPaySummForm* f) { f->Grid2->SetReadOnly(false); }, false);
    ASSERT_TRUE(form->Loading());
    untilFirstScreen(form->Grid2, form->CDSDetail());
    EXPECT_TRUE(form->Loading());
    EXPECT_LT(form->CDSDetail()->RecordCount(), kManyPayments);
    EXPECT_TRUE(form->Grid2->isEnabled());
    EXPECT_TRUE(form->Grid2->ReadOnly());
    EXPECT_FALSE(form->EditMinData->isEnabled());
    EXPECT_EQ(nullptr, form->Grid1->DataSet());
    EXPECT_TRUE(form->Total().isZero());
    // A refresh asked meanwhile waits for this one.
    form->SpButtonRefreshClick();

    ASSERT_TRUE(PumpUntil([form] { return !form->Loading(); }));
    EXPECT_FALSE(form->Grid2->ReadOnly());
    EXPECT_TRUE(form->EditMinData->isEnabled());
    EXPECT_TRUE(form->SpButtonNakl->isEnabled());
    EXPECT_EQ(form->CDSDetail(), form->Grid2->DataSet());
    EXPECT_EQ(form->CDS(), form->Grid1->DataSet());
    // The fixture's four incoming payments of 2024-03-04 and 05 among them; the day's own first.
    EXPECT_EQ(kManyPayments / 5 + 2, form->CDSDetail()->RecordCount());
    form->SetFilterOneDay(false);
    EXPECT_EQ(kManyPayments + 4, form->CDSDetail()->RecordCount());
    EXPECT_EQ(Currency::fromDouble(kManyPayments * 1.25 + 160).toString(), form->Total().toString());
    TClientDataSet* days = form->CDS();
    ASSERT_EQ(5, days->RecordCount());
    days->First();
    EXPECT_EQ(day(3), days->FieldByName(QStringLiteral("DATE_DOC"))->AsVariant().toDate());
    EXPECT_EQ(kManyPayments / 5 + 2, days->FieldByName(QStringLiteral("CNT"))->AsVariant().toInt());
    // In the statement's order, the first row current.
    EXPECT_EQ(1, form->CDSDetail()->RecNo());
    EXPECT_EQ(QStringLiteral("10"), form->CDSDetail()->FieldByName(QStringLiteral("ID"))->AsVariant().toString());
}

// A window closed while its payments still come stops its loader, which goes without touching it
// (the stop is told as a notice, no error).
TEST_F(PaymentsListTest, ClosingWhileRowsComeStopsTheLoader)
{
    manyPayments(kManyPayments);
    TPaySummForm* form = openList([](TPaySummForm*) {}, false);
    untilFirstScreen(form->Grid2, form->CDSDetail());
    ASSERT_TRUE(form->Loading());
    TDBThreads* threads = TDBThreads::Of(dm.get());
    ASSERT_EQ(1, threads->Threads().size());
    const QPointer<TDBThread> thread = threads->Threads().constFirst();
    delete form;
    EXPECT_TRUE(PumpUntil([&] { return thread.isNull() && threads->Threads().isEmpty(); }));
    EXPECT_FALSE(notices().join(u'\n').contains(QStringLiteral("Ошибка"))) << notices().join(u'\n').toStdString();
}
