#include "settlements/PaymentLinksCheck.h"
#include "settlements/PaymentLinksCheckForm.h"
#include "settlements/SettlementsControls.h"
#include "settlements/tests/SettlementsFixture.h"

#include "core/Progress.h"
#include "platform/dataset/ClientDataSet.h"

#include <algorithm>

namespace {

class PaymentLinksCheckTest : public SettlementsWindowTest
{
protected:
    // Payments of counterparty 1 (ids 10.. incoming, 20.. outgoing), one for each kind of fault,
    // and one in order; documents of counterparty 2 are foreign to them.
    void SetUp() override
    {
        SettlementsWindowTest::SetUp();
        contract(true, 101, 1, day(1), "1000");
        contract(true, 102, 2, day(1), "1000");
        contract(false, 201, 1, day(1), "1000");
        reason(7, 0);
        invoice(true, 300, 2, day(1), "100", 7);
        service(103, 2, day(1), "50");
        service(104, 1, day(1), "50", 101);
        payment(true, 10, 1, day(2), "50");  // over-linked
        link(true, 601, 10, 2, 101, "80");
        payment(true, 11, 1, day(2), "100"); // under-linked
        link(true, 602, 11, 2, 101, "40");
        payment(true, 12, 1, day(2), "20", 0, true); // links though without joins
        link(true, 603, 12, 2, 101, "15");
        payment(true, 13, 1, day(2), "60"); // foreign contract
        link(true, 604, 13, 2, 102, "60");
        payment(true, 14, 1, day(2), "10"); // foreign invoice row
        link(true, 605, 14, 1, 301, "10");
        payment(true, 15, 1, day(2), "10"); // another client's participation
        link(true, 606, 15, 3, 103, "10");
        payment(true, 16, 1, day(2), "10"); // participation a contract covers
        link(true, 607, 16, 3, 104, "10");
        payment(true, 17, 1, day(2), "70"); // in order
        link(true, 608, 17, 2, 101, "70");
        payment(true, 18, 1, day(2), "5", 0, true); // without joins and none: in order
        payment(false, 20, 1, day(2), "30"); // outgoing, over-linked
        link(false, 701, 20, 2, 201, "50");
    }
    std::unique_ptr<TClientDataSet> load(int PO = PaymentsChecked::All)
    {
        return dm->ReadQuery(PaymentLinksCheckSQL(PO, true, false), QStringList{QStringLiteral("ID_ORGS")},
                             QVariantList{1});
    }
    QList<qint64> listed(int PO = PaymentsChecked::All)
    {
        QList<qint64> ids;
        for (const TCheckedPayment& p : CheckedPayments(load(PO).get()))
            ids << p.ID;
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    QList<TCheckedPayment> reload()
    {
        ++reloads;
        return CheckedPayments(load().get());
    }
    int reloads = 0;
};

class TStopInPass : public IProgress
{
public:
    explicit TStopInPass(QString Pass) : FPass(std::move(Pass)) {}
    void setMax(qint64) override {}
    void setPosition(qint64) override {}
    void setText(const QString& text, const QString&) override { FInPass = text == FPass; }
    bool stopRequested() override { return FInPass; }

private:
    QString FPass;
    bool FInPass = false;
};

TEST_F(PaymentLinksCheckTest, ListsExactlyThePlantedFaults)
{
    EXPECT_EQ((QList<qint64>{10, 11, 12, 13, 14, 15, 16, 20}), listed());
    EXPECT_EQ((QList<qint64>{10, 11, 12, 13, 14, 15, 16}), listed(PaymentsChecked::Incoming));
    EXPECT_EQ((QList<qint64>{20}), listed(PaymentsChecked::Outgoing));
    // With the other counterparty named, only links to its documents count as foreign.
    const auto other = dm->ReadQuery(PaymentLinksCheckSQL(PaymentsChecked::Incoming, true, true),
                                     QStringList{QStringLiteral("ID_ORGS"), QStringLiteral("ID_ORGS1")}, QVariantList{1, 9});
    QList<qint64> ids;
    for (const TCheckedPayment& p : CheckedPayments(other.get()))
        ids << p.ID;
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ((QList<qint64>{10, 11, 12}), ids);
}

// "Очистить" then "Привяз.все": the foreign links go, every payment is allocated, nothing is left.
TEST_F(PaymentLinksCheckTest, CleaningAndRepairingAllLeaveNothingListed)
{
    for (const TCheckedPayment& p : CheckedPayments(load().get()))
        RemoveForeignPaymentLinks(dm->FibDB(), p.IsPayIn, p.ID, p.IDOrgs);
    EXPECT_FALSE(RemoveForeignPaymentLinks(dm->FibDB(), true, 18, 1));
    EXPECT_TRUE(links(true, 13).isEmpty());
    EXPECT_EQ((QStringList{"101:80"}), links(true, 10));

    EXPECT_TRUE(RepairAllPaymentLinks(dm->FibDB(), reload(), [this] { return reload(); }, nullptr, 0));
    EXPECT_EQ(QList<qint64>(), listed());
    EXPECT_EQ((QStringList{"101:50"}), links(true, 10));
    EXPECT_TRUE(links(true, 12).isEmpty());
    EXPECT_EQ((QStringList{"201:30"}), links(false, 20));
    EXPECT_EQ(4, reloads); // the first list, before passes 2 and 3, and at the end
}

// A stop during pass 2 keeps pass 1 and does not reload.
TEST_F(PaymentLinksCheckTest, StopInPassTwoKeepsWhatWasDone)
{
    TStopInPass stop(QStringLiteral(" 2/3: Идет согласование переплат"));
    EXPECT_FALSE(RepairAllPaymentLinks(dm->FibDB(), reload(), [this] { return reload(); }, &stop, 0));
    EXPECT_EQ(2, reloads);
    EXPECT_TRUE(links(true, 12).isEmpty());
    EXPECT_EQ((QStringList{"101:40"}), links(true, 11));
}

// The window: "Очистить" and "Привяз.все" from its buttons, and the opener's refresh on closing.
TEST_F(PaymentLinksCheckTest, WindowCleansRepairsAndRefreshesItsOpener)
{
    auto* form = new TCheckPayTovarForm;
    int refreshed = 0;
    form->Fupdateproc = [&refreshed] { ++refreshed; };
    SetSettlementComboID(form->EditOrg, 1);
    form->resize(1100, 500);
    form->show();
    form->Open(0, 0);
    form->WaitOpened();
    ASSERT_TRUE(form->IsOpened());
    EXPECT_EQ(8, form->MainDS()->RecordCount());
    saveShot(form, "s55b-check.png");
    form->ToolButton1Click();
    form->WaitOpened();
    EXPECT_TRUE(links(true, 13).isEmpty());
    form->SpButtonDoAllClick();
    EXPECT_EQ((QStringList{"101:50"}), links(true, 10));
    form->WaitOpened();
    EXPECT_EQ(0, form->MainDS()->RecordCount()) << notices().join(u'\n').toStdString();
    form->close();
    EXPECT_EQ(1, refreshed);
}

} // namespace
