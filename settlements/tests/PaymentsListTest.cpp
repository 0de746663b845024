#include "settlements/PaymentsListForm.h"
#include "settlements/SettlementsControls.h"
#include "settlements/SettlementsLoad.h"
#include "settlements/tests/SettlementsFixture.h"

#include "gui/KMCurrencyLabel.h"
#include "gui/kmComboEdit.h"
#include "gui/kmShowHintUnit.h"
#include "journals/SalesStatementForm.h"
#include "refbooks/TreeViewUtils.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"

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
    TPaySummForm* openList(const std::function<void(TPaySummForm*)>& Setup)
    {
        auto* form = new TPaySummForm;
        windows << form;
        SetSettlementDate(form->EditMinData, day(0));
        form->EditPO->setCurrentIndex(0);
        Setup(form);
        form->resize(1000, 500);
        form->show();
        form->SpButtonRefreshClick();
        WaitForSettlementsLoad(form, [form] { return form->Loading(); });
        return form;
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
