/*
 * Runs the order totals dialog against a small in-memory set of typed orders and a test database
 * that holds the suppliers and the branch. The fixture builds the orders dataset, each test types
 * rows into it, and CalcTotals groups them by supplier, branch and price list. The tests then read
 * the dialog's datasets and labels, and act on its current row, so a row has to be located before
 * each action on it.
 */
#include "prices/MultiPriceOrderTotalUnit.h"

#include "grid/kmDBGrid.h"
#include "platform/dataset/ClientDataSet.h"
#include "refbooks/tests/RefDMTest.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"

#include <QCheckBox>
#include <QLabel>

namespace {

// The window that owns the typed orders, as the dialog sees it.
class TOrderOwner : public QObject, public IMultiPriceOrderOwner
{
    Q_OBJECT
    Q_INTERFACES(IMultiPriceOrderOwner)
public:
    // Branch 0 stands for orders with no branch given; SetUp adds a real branch after it.
    QList<qint64> Branches{0};
    // Records each clearing request as a branch and supplier pair, so a test can check that
    // exactly one was made.
    QList<QPair<qint64, qint64>> Cleared;
    // The dialog is handed this dataset and not the window itself, so the dataset is created with
    // the window as its owner.
    TClientDataSet* DS = new TClientDataSet(this);

    QList<qint64> BranchesList() const override { return Branches; }
    // Branch 0 uses the bare name and branch 12 would use PREQ_FLD_12. SetUp names the branch's
    // field through this same method, so the two cannot drift apart.
    QString GetPreqFieldName(qint64 Branch) const override
    {
        return Branch == 0 ? QStringLiteral("PREQ_FLD") : QStringLiteral("PREQ_FLD_") + QString::number(Branch);
    }
    // Zeroes one branch's quantity in all rows of the supplier, whatever their price list; the
    // other branches' fields keep their values.
    void ClearPreqbyORG(qint64 Branch, qint64 Supplier) override
    {
        Cleared.append({Branch, Supplier});
        TField* f = DS->FieldByName(GetPreqFieldName(Branch));
        for (DS->First(); !DS->Eof(); DS->Next()) {
            if (DS->FieldByName(QStringLiteral("id_org"))->AsLargeInt() == Supplier) {
                DS->Edit();
                f->SetAsInteger(0);
                DS->Post();
            }
        }
    }
    void SetSumLblCaption() override {}
};

class MultiPriceOrderTotalTest : public RefDMTest
{
protected:
    // The windows keep their settings in the workstation's settings: the next suite starts afresh.
    void TearDown() override
    {
        RefDMTest::TearDown();
        FreeAppIniFile();
    }
    // The order matters: the setting and the inserts need the connection, and the branch's id must
    // be known before its quantity field can be named. PreqReady is set to true so that new totals
    // rows start with CAN_USE 1.
    void SetUp() override
    {
        ConnectDM({"prices_rows", "prices_headers"});
        TMyDBIniFile(nullptr, &db()).WriteBool(QStringLiteral("RTL"), QStringLiteral("PreqReady"), true);
        active = org(QStringLiteral("Поставщик активный"), 0);
        disabled = org(QStringLiteral("Поставщик отключенный"), 1);
        branch = org(QStringLiteral("Филиал на Ленина"), 0);
        owner.Branches = {0, branch};
        TFieldDefs& d = owner.DS->FieldDefs();
        d.Add(QStringLiteral("ID"), ftLargeint);
        d.Add(QStringLiteral("id_org"), ftLargeint);
        d.Add(QStringLiteral("id_prices_headers"), ftLargeint);
        d.Add(QStringLiteral("code_prices_headers"), ftString, 50);
        d.Add(QStringLiteral("price"), ftFloat);
        d.Add(QStringLiteral("PREQ_FLD"), ftInteger);
        d.Add(owner.GetPreqFieldName(branch), ftInteger);
        owner.DS->CreateDataSet();
    }
    static qint64 org(const QString& Name, int Disabled)
    {
        return FibExecSQL(QStringLiteral("insert into orgs (name, isdisabled) values (:n, :d) returning id"), {Name, Disabled},
                          &db())
            .toLongLong();
    }
    // The values go in by position and must follow the field order in SetUp.
    void typed(qint64 ID, qint64 Org, qint64 Price, double PriceValue, int Branch0, int BranchB)
    {
        owner.DS->AppendRecord({ID, Org, Price, QStringLiteral("П") + QString::number(Price), PriceValue, Branch0, BranchB});
    }
    // The totals row of a supplier, branch and price list: positions, sum, checked, ready, comment.
    QVariantList row(TMultiPriceOrderTotalForm& Form, qint64 Org, qint64 Branch, qint64 Price)
    {
        TClientDataSet* cds = Form.CDS();
        // The branch filter would hide other branches' rows from Locate. It stays off afterwards
        // and the current row moves, so tests locate again before acting.
        cds->SetFiltered(false);
        if (!cds->Locate(QStringLiteral("ID;ID_BRANCH;ID_PRICES_HEADERS"), QVariantList{Org, Branch, Price}))
            return {};
        return {cds->FieldByName(QStringLiteral("Positions"))->AsInteger(),
                cds->FieldByName(QStringLiteral("Summ"))->AsCurrency().toDouble(),
                cds->FieldByName(QStringLiteral("CHECKED"))->AsInteger(), cds->FieldByName(QStringLiteral("CAN_USE"))->AsInteger(),
                cds->FieldByName(QStringLiteral("Comment"))->AsString()};
    }
    // Branch rows: id, name, sum, sum checked.
    static QList<QVariantList> branches(TMultiPriceOrderTotalForm& Form)
    {
        QList<QVariantList> out;
        TClientDataSet* t = Form.CDSTotal();
        for (t->First(); !t->Eof(); t->Next())
            out.append({t->FieldByName(QStringLiteral("id"))->AsLargeInt(), t->FieldByName(QStringLiteral("name"))->AsString(),
                        t->FieldByName(QStringLiteral("summ"))->AsCurrency().toDouble(),
                        t->FieldByName(QStringLiteral("summchecked"))->AsCurrency().toDouble()});
        return out;
    }

    // Belongs to the fixture, so it outlives the form, which is local to each test.
    TOrderOwner owner;
    qint64 active = 0, disabled = 0, branch = 0;
};

} // namespace

TEST_F(MultiPriceOrderTotalTest, TotalsPerSupplierBranchAndPriceList)
{
    // Without a branch the sums are 3 x 10 = 30, 4 x 2.5 = 10 and 1 x 100. The branch gets 1 x 10
    // + 2 x 1.3333 = 12.6666 in two positions. A zero quantity is not counted as a position.
    typed(1, active, 11, 10.0, 3, 1);
    typed(2, active, 12, 2.5, 4, 0);
    typed(3, disabled, 13, 100.0, 1, 0);
    typed(4, active, 11, 1.3333, 0, 2);
    TMultiPriceOrderTotalForm form;
    form.CalcTotals(owner.DS);

    EXPECT_EQ(row(form, active, 0, 11), (QVariantList{1, 30.0, 1, 1, QString()}));
    EXPECT_EQ(row(form, active, 0, 12), (QVariantList{1, 10.0, 1, 1, QString()})) << "two price lists, two rows";
    EXPECT_EQ(row(form, disabled, 0, 13), (QVariantList{1, 100.0, 0, 1, QString()})) << "a switched-off supplier unmarked";
    // One price list in both branches: the second branch gets a row of its own, its line sums
    // rounded to four places (2 x 1.3333).
    EXPECT_EQ(row(form, active, branch, 11), (QVariantList{2, 12.6666, 1, 1, QString()}));
    EXPECT_EQ(branches(form), (QList<QVariantList>{{0, QStringLiteral("Филиал не указан"), 140.0, 40.0},
                                                  {branch, QStringLiteral("Филиал на Ленина"), 12.6666, 12.6666}}));
    // 140 + 12.6666 shows as 152.67, and the marked 40 + 12.6666 as 52.67.
    EXPECT_EQ(form.LabSumma->text(), QStringLiteral("152.67"));
    EXPECT_EQ(form.LabSummaChecked->text(), QStringLiteral("52.67"));

    // A click cannot mark a switched-off supplier; unmarking one of the active supplier's rows
    // moves its sum out of the marked total.
    form.CDS()->Locate(QStringLiteral("ID;ID_BRANCH;ID_PRICES_HEADERS"), QVariantList{disabled, 0, 13});
    form.ToggleCurrent(QStringLiteral("CHECKED"));
    EXPECT_EQ(row(form, disabled, 0, 13).value(2), 0);
    form.CDS()->Locate(QStringLiteral("ID;ID_BRANCH;ID_PRICES_HEADERS"), QVariantList{active, 0, 12});
    form.ToggleCurrent(QStringLiteral("CHECKED"));
    form.CDS()->Locate(QStringLiteral("ID;ID_BRANCH;ID_PRICES_HEADERS"), QVariantList{active, 0, 11});
    form.ToggleCurrent(QStringLiteral("CAN_USE"));
    // Only the unmarked 10 leaves the total, 52.6666 - 10 = 42.6666; switching CAN_USE does not
    // change it.
    EXPECT_EQ(form.LabSummaChecked->text(), QStringLiteral("42.67"));

    // Marks, readiness and comments survive a recalculation.
    form.CalcTotals(owner.DS);
    EXPECT_EQ(row(form, active, 0, 12), (QVariantList{1, 10.0, 0, 1, QString()}));
    EXPECT_EQ(row(form, active, 0, 11), (QVariantList{1, 30.0, 1, 0, QString()}));
}

TEST_F(MultiPriceOrderTotalTest, NewRowsAreReadyAsTheSharedSettingSays)
{
    // Overrides the value from SetUp before the form exists. The new row is still marked, since
    // CHECKED and CAN_USE are separate.
    TMyDBIniFile(nullptr, &db()).WriteBool(QStringLiteral("RTL"), QStringLiteral("PreqReady"), false);
    typed(1, active, 11, 10.0, 1, 0);
    TMultiPriceOrderTotalForm form;
    form.CalcTotals(owner.DS);
    EXPECT_EQ(row(form, active, 0, 11), (QVariantList{1, 10.0, 1, 0, QString()}));
}

TEST_F(MultiPriceOrderTotalTest, CommonCommentGoesToTheFilteredBranchAndRefusalClearsTheSupplier)
{
    typed(1, active, 11, 10.0, 3, 1);
    typed(2, disabled, 13, 100.0, 0, 1);
    TMultiPriceOrderTotalForm form;
    form.CalcTotals(owner.DS);
    // The branch's first price list is the one the branch before ended with.
    EXPECT_EQ(row(form, active, 0, 11).mid(0, 2), (QVariantList{1, 30.0}));
    // Splitting rows on a change of price list alone would merge this 10 with the 30 above.
    EXPECT_EQ(row(form, active, branch, 11).mid(0, 2), (QVariantList{1, 10.0}));
    form.CheckFilterBranches->setChecked(true);
    // The filter follows the current branch row, so that row is chosen before the filter is
    // applied.
    ASSERT_TRUE(form.CDSTotal()->Locate(QStringLiteral("id"), branch));
    form.ApplyBranchFilter();
    // Counted before row() is called again, because row() switches the filter off.
    EXPECT_EQ(form.CDS()->RecordCount(), 2);
    form.SetBranchComment(QStringLiteral("до обеда"));
    EXPECT_EQ(row(form, active, branch, 11).value(4), QStringLiteral("до обеда"));
    EXPECT_EQ(row(form, disabled, branch, 13).value(4), QStringLiteral("до обеда"));
    EXPECT_EQ(row(form, active, 0, 11).value(4), QString());

    // The marked rows with no comment take the current row's one.
    form.CheckFilterBranches->setChecked(false);
    form.ApplyBranchFilter();
    form.CDS()->Locate(QStringLiteral("ID;ID_BRANCH;ID_PRICES_HEADERS"), QVariantList{active, branch, 11});
    // Copies the comment from the current row, which is why the commented row is located first.
    form.N2Click();
    EXPECT_EQ(row(form, active, 0, 11).value(4), QStringLiteral("до обеда"));

    form.CDS()->Locate(QStringLiteral("ID;ID_BRANCH;ID_PRICES_HEADERS"), QVariantList{active, 0, 11});
    form.ActionRefuseExecute();
    EXPECT_EQ(owner.Cleared, (QList<QPair<qint64, qint64>>{{0, active}}));
    const QVariantList refused = row(form, active, 0, 11);
    // row() returns an empty list when nothing is found, and indexing that below would be out of
    // range.
    ASSERT_EQ(refused.size(), 5);
    EXPECT_EQ(refused[0], 0) << "the row stays with no positions";
    EXPECT_EQ(refused[2], 1) << "and keeps its mark";
    // The refusal covered branch 0 alone, so the same supplier's order in the other branch
    // remains.
    EXPECT_EQ(row(form, active, branch, 11).value(0), 1);

    // Saves a picture of the dialog only when the variable names a folder; otherwise the window is
    // never shown.
    if (const QByteArray shots = qgetenv("OST_SHOT_DIR"); !shots.isEmpty()) {
        form.show();
        form.CDSTotal()->First();
        form.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/i37b-totals.png"));
    }
}

#include "MultiPriceOrderTotalTest.moc"
