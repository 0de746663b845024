/*
 * Exercises quantities typed against price rows, from typing to the requests written in the
 * database and sent on. A test picks its branches, lets mainDS load the price rows and create a
 * TPreqTyped on them, then calls RecreateTypedOrders or RestoreTypedOrders before working with the
 * orders. Typed quantities also reach the file named by TPreqTyped::FileName(), which is how a
 * second TPreqTyped picks them up. MakePreqs turns checked totals rows into out_preq and
 * out_preq_rows and clears what it wrote, and SendAfterMake passes the result to the registered
 * sender.
 */
#include "prices/tests/PriceTestSupport.h"

#include "platform/dataset/ClientDataSet.h"
#include "prices/IPreqSender.h"
#include "prices/PreqTyped.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "testkit/ScriptedQuestions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Records the requests it is asked to send.
class TRecordingSender : public IPreqSender
{
public:
    // The id is noted before the failure check, so sent also holds a request whose sending failed.
    bool ExportOnePreq(qint64 idPreq, QString& error) override
    {
        sent << idPreq;
        if (idPreq == failing) {
            error = QStringLiteral("нет адреса");
            return false;
        }
        return true;
    }
    QList<qint64> sent;
    qint64 failing = -1;
};

} // namespace

class PreqTypedTest : public PriceTest
{
protected:
    void SetUp() override
    {
        PriceTest::SetUp();
        // Rows go before headers because they point to them through id_out_preq. Both tables must
        // start empty, since the tests compare absolute counts of requests.
        exec(QStringLiteral("delete from out_preq_rows"));
        exec(QStringLiteral("delete from out_preq"));
        branch = insert(QStringLiteral("insert into orgs(name, is_storage) values ('Филиал', 1) returning id")).toLongLong();
        h = header(supplier);
        // Prices are 110, 111 and 112, discounted 100, 101 and 102, so a sum tells which row and
        // price went into it: 222 is two pieces of the second row at full price.
        for (int i = 0; i < 3; ++i)
            rowIds << insert(QStringLiteral("insert into prices_rows(id_prices_headers, name_original, price, "
                                            "price_discount) values (:h, :n, :p, :d) returning id"),
                             {h, QStringLiteral("Товар %1").arg(i), 110 + i, 100 + i})
                          .toLongLong();
        AppIniFile().SetAddToEditablePreq(true);
        AppIniFile().SetRequestToSendAfterPreq(false);
    }
    // Each test reads the settings of its own program folder.
    void TearDown() override
    {
        // The settings are released while their folder still exists; appDir is a member and goes
        // later, with the fixture.
        FreeAppIniFile();
        PriceTest::TearDown();
    }

    // The query's rows as the window holds them, with the branches' order fields and sums.
    std::unique_ptr<TClientDataSet> mainDS(TPreqTyped*& preq)
    {
        // The caller owns the dataset and keeps it while preq works with it; preq is created with
        // the fixture's owner and no test deletes it. Set branches before the call: they decide
        // which quantity fields exist.
        auto ds = std::make_unique<TClientDataSet>();
        // AppendRecord below fills by position, so the first eight fields must keep the order of
        // the select's columns. The last three have no column there and stay empty.
        const struct
        {
            const char* name;
            TFieldType type;
            int size;
        } fields[] = {{"ID", ftLargeint, 0},          {"ID_ORG", ftLargeint, 0},        {"ID_PRICES_HEADERS", ftLargeint, 0},
                      {"ID_GOODS", ftLargeint, 0},    {"ID_PRODUCERS", ftLargeint, 0},  {"PRICE", ftFloat, 0},
                      {"PRICE_DISCOUNT", ftFloat, 0}, {"NAME_ORIGINAL", ftString, 100}, {"NAME_PRODUCER_ORIGINAL", ftString, 100},
                      {"NAME_COUNTRY_ORIGINAL", ftString, 100}, {"SHELF_LIFE", ftDate, 0}};
        for (const auto& f : fields)
            ds->AddField(QString::fromLatin1(f.name), f.type, f.size);
        ds->AddField(QStringLiteral("SUMM"), ftFloat, 0, fkCalculated);
        ds->AddField(QStringLiteral("SUMM_DISCOUNT"), ftFloat, 0, fkCalculated);
        for (const qint64 b : branches)
            ds->AddField(TPreqTyped::GetPreqFieldName(b), ftInteger, 0, fkCalculated);
        ds->CreateDataSet();
        for (const QVariantList& r :
             SelectRows(db(), QStringLiteral("select pr.id, ph.id_orgs, ph.id, pr.id_goods, pr.id_producers, pr.price, "
                                             "pr.price_discount, pr.name_original from prices_rows pr join prices_headers ph "
                                             "on ph.id = pr.id_prices_headers order by pr.id")))
            ds->AppendRecord(r);
        preq = new TPreqTyped(*dm, ds.get(), &owner);
        preq->BranchesList = branches;
        // The lambda copies the pointer, not the caller's variable, so reusing that variable for
        // another TPreqTyped leaves earlier datasets with their own. It is set last, when the
        // object knows its branches.
        ds->OnCalcFields = [preq](TDataSet* d) { preq->CalcRow(d); };
        return ds;
    }
    // Types a quantity for a branch on a price row.
    static qint64 type(TPreqTyped* preq, TDataSet* ds, qint64 row, qint64 branchId, qint64 quantity)
    {
        // AddPReqToCDS gets no row id and works on the dataset's current row, hence the Locate.
        // ASSERT_TRUE cannot stand here, because it returns void and this method returns a value.
        EXPECT_TRUE(ds->Locate(QStringLiteral("ID"), row));
        return preq->AddPReqToCDS(branchId, quantity, false, ds);
    }
    // The totals as the dialog hands them: one row per supplier, branch and price list.
    static std::unique_ptr<TClientDataSet> totals(const QList<QVariantList>& rows)
    {
        auto t = std::make_unique<TClientDataSet>();
        // Callers list their values in this order, with COMMENT last: {supplier, branch, h, 1, 1,
        // 770, 0, text} is a checked row of 770 for the branch, its request to be left open by
        // CAN_USE 0.
        for (const char* f : {"ID", "ID_BRANCH", "ID_PRICES_HEADERS", "CHECKED", "STATUS_ORG", "SUMM", "CAN_USE"})
            t->FieldDefs().Add(QString::fromLatin1(f), ftFloat);
        t->FieldDefs().Add(QStringLiteral("COMMENT"), ftString, 200);
        t->CreateDataSet();
        for (const QVariantList& r : rows)
            t->AppendRecord(r);
        return t;
    }
    // "branch can_use price_row quantity price" per request row.
    static QStringList requests()
    {
        // Branch 0 is stored as a null id_storage and comes out as 0. Ordering by both ids gives
        // the order of writing; the join leaves out a request without rows.
        QStringList out;
        for (const QVariantList& r :
             SelectRows(db(), QStringLiteral("select coalesce(p.id_storage, 0), p.can_use, r.id_prices_rows, r.quantity, "
                                             "cast(r.price as integer) from out_preq p join out_preq_rows r on "
                                             "r.id_out_preq = p.id order by p.id, r.id")))
            out << QStringLiteral("%1 %2 %3 %4 %5").arg(r[0].toLongLong()).arg(r[1].toInt()).arg(r[2].toLongLong())
                       .arg(r[3].toInt()).arg(r[4].toInt());
        return out;
    }

    QTemporaryDir appDir;
    // Must stay below appDir: members are initialised in the order of declaration, and this one
    // needs the folder's path.
    const TScopedSetting<QString> exeName{SetAppExeFileName, appDir.path() + QStringLiteral("/ostprice")};
    qint64 branch = 0, h = 0;
    QList<qint64> rowIds;
    QList<qint64> branches;
};

// Typing replaces the quantity, Delete gives 0; the order survives a restart; a row without
// quantity and a vanished price row are dropped; the restored prices are the price row's own.
TEST_F(PreqTypedTest, TypedOrdersSurviveARestart)
{
    branches = {0, branch};
    TPreqTyped* preq = nullptr;
    auto ds = mainDS(preq);
    preq->RecreateTypedOrders();
    // AddPReqToCDS returns the quantity it replaced: 0 for a fresh row, then 3 when 5 is typed
    // over it.
    EXPECT_EQ(type(preq, ds.get(), rowIds[0], 0, 3), 0);
    EXPECT_EQ(type(preq, ds.get(), rowIds[0], 0, 5), 3);
    ASSERT_TRUE(ds->Locate(QStringLiteral("ID"), rowIds[0]));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("PREQ_FLD"))->AsInteger(), 5);
    EXPECT_DOUBLE_EQ(ds->FieldByName(QStringLiteral("SUMM"))->AsFloat(), 550);
    EXPECT_DOUBLE_EQ(ds->FieldByName(QStringLiteral("SUMM_DISCOUNT"))->AsFloat(), 500);
    type(preq, ds.get(), rowIds[1], branch, 2);
    type(preq, ds.get(), rowIds[2], 0, 4);
    // Minus one sums over the branches at full price: 550 + 222 + 448 = 1220. A branch id
    // restricts the sum to that branch.
    EXPECT_DOUBLE_EQ(preq->GetTypedOrderSum(-1), 5 * 110 + 2 * 111 + 4 * 112);
    EXPECT_DOUBLE_EQ(preq->GetTypedOrderSum(branch), 2 * 111);
    type(preq, ds.get(), rowIds[2], 0, 0);  // Delete
    EXPECT_TRUE(QFileInfo::exists(TPreqTyped::FileName()));

    // The price row changed and one vanished meanwhile.
    exec(QStringLiteral("update prices_rows set price = 120, price_discount = 99 where id = :id"), {rowIds[0]});
    exec(QStringLiteral("delete from prices_rows where id = :id"), {rowIds[1]});
    // A second object with a dataset of its own plays the restarted program; it meets the first
    // through the file and the database.
    TPreqTyped* again = nullptr;
    auto ds2 = mainDS(again);
    // Answer 1 is yes, 2 is no. Passing true makes RestoreTypedOrders ask whether to continue, so
    // the script has to exist before the call.
    TScriptedQuestions answers({1});
    ASSERT_TRUE(again->RestoreTypedOrders(true));
    TClientDataSet* t = again->cdsMultiPricePreq();
    // Of three rows one is left: the second is gone from the database and the third was typed down
    // to 0.
    ASSERT_EQ(t->RecordCount(), 1);
    EXPECT_EQ(t->FieldByName(QStringLiteral("ID"))->AsLargeInt(), rowIds[0]);
    // Prices come from the price row as it is now, not the 110 and 100 at typing; the quantity
    // comes from the file.
    EXPECT_DOUBLE_EQ(t->FieldByName(QStringLiteral("PRICE"))->AsFloat(), 120);
    EXPECT_DOUBLE_EQ(t->FieldByName(QStringLiteral("PRICE_DISCOUNT"))->AsFloat(), 99);
    EXPECT_EQ(t->FieldByName(QStringLiteral("PREQ_FLD"))->AsInteger(), 5);
    EXPECT_EQ(answers.Asked().size(), 1);

    // No to the continue question: an empty order and no file.
    TPreqTyped* third = nullptr;
    auto ds3 = mainDS(third);
    TScriptedQuestions no({2});
    // Declining is a regular outcome, so the result is still true; a file that cannot be read
    // gives false.
    ASSERT_TRUE(third->RestoreTypedOrders(true));
    EXPECT_TRUE(third->cdsMultiPricePreq()->IsEmpty());
    EXPECT_FALSE(QFileInfo::exists(TPreqTyped::FileName()));
}

// Two branches give two requests, each clearing only its branch; an unchecked totals row keeps
// its quantities; with AddToEditablePreq a second run adds to the day's open request and sums
// quantities, and a finished request is not extended.
TEST_F(PreqTypedTest, RequestsPerBranchAndTheOpenRequestOfTheDay)
{
    branches = {0, branch};
    TPreqTyped* preq = nullptr;
    auto ds = mainDS(preq);
    preq->RecreateTypedOrders();
    type(preq, ds.get(), rowIds[0], 0, 3);
    type(preq, ds.get(), rowIds[0], branch, 7);
    type(preq, ds.get(), rowIds[1], 0, 1);
    auto t = totals({{supplier, 0, h, 1, 1, 440, 0, QString()}, {supplier, branch, h, 1, 1, 770, 0, QStringLiteral("срочно")}});
    const auto written = preq->MakePreqs(t.get());
    ASSERT_EQ(written.size(), 2);
    // The request for 0 comes first with its two rows, then the branch's with one. CAN_USE 0 in
    // the totals leaves both open.
    EXPECT_EQ(requests(), (QStringList{QStringLiteral("0 0 %1 3 110").arg(rowIds[0]),
                                       QStringLiteral("0 0 %1 1 111").arg(rowIds[1]),
                                       QStringLiteral("%1 0 %2 7 110").arg(branch).arg(rowIds[0])}));
    EXPECT_DOUBLE_EQ(preq->GetTypedOrderSum(-1), 0);
    EXPECT_EQ(value(QStringLiteral("select info from out_preq where id_storage = :b"), {branch}).toString(),
              QStringLiteral("срочно"));

    // Again for branch 0: added to the open request; an unchecked row keeps its quantity.
    type(preq, ds.get(), rowIds[0], 0, 2);
    type(preq, ds.get(), rowIds[0], branch, 4);
    // The temporary totals live until the end of this statement, long enough for MakePreqs.
    // CHECKED is 0 for the second row, so the branch's 4 pieces must stay typed.
    preq->MakePreqs(totals({{supplier, 0, h, 1, 1, 220, 1, QString()}, {supplier, branch, h, 0, 1, 440, 0, QString()}}).get());
    EXPECT_EQ(value(QStringLiteral("select count(*) from out_preq")).toInt(), 2);
    EXPECT_EQ(value(QStringLiteral("select quantity from out_preq_rows r join out_preq p on p.id = r.id_out_preq where "
                                   "p.id_storage is null and r.id_prices_rows = :r"),
                    {rowIds[0]})
                  .toInt(),
              5);
    EXPECT_DOUBLE_EQ(preq->GetTypedOrderSum(branch), 4 * 110);

    // A finished request is not extended.
    exec(QStringLiteral("update out_preq set can_use = 1"));
    // No open request is left, so this piece needs a third one; CAN_USE 0 in its totals leaves
    // that one open for the next step.
    type(preq, ds.get(), rowIds[2], 0, 1);
    preq->MakePreqs(totals({{supplier, 0, h, 1, 1, 112, 0, QString()}}).get());
    EXPECT_EQ(value(QStringLiteral("select count(*) from out_preq")).toInt(), 3);
    // Switched off: always a new request.
    AppIniFile().SetAddToEditablePreq(false);
    // The third request is open and would take this piece with the setting on, so a fourth one
    // shows that the setting decides.
    type(preq, ds.get(), rowIds[2], 0, 1);
    preq->MakePreqs(totals({{supplier, 0, h, 1, 1, 112, 0, QString()}}).get());
    EXPECT_EQ(value(QStringLiteral("select count(*) from out_preq")).toInt(), 4);
}

// A request that could not be written keeps its typed quantities; "send now" answered yes sends
// the ready requests just written and reports a failure.
TEST_F(PreqTypedTest, UnwrittenRequestKeepsItsOrderAndSendNowSends)
{
    branches = {0};
    TPreqTyped* preq = nullptr;
    auto ds = mainDS(preq);
    preq->RecreateTypedOrders();
    type(preq, ds.get(), rowIds[0], 0, 3);
    // The database refuses this header.
    exec(QStringLiteral("create trigger test_out_preq_refuse for out_preq before insert as begin "
                        "if (new.info = 'ОТКАЗ') then new.id_orgs = 1 / 0; end"));
    // The totals comment becomes info, where the trigger divides by zero and makes the insert
    // fail. MakePreqs then leaves the request out of its result.
    EXPECT_TRUE(preq->MakePreqs(totals({{supplier, 0, h, 1, 1, 330, 1, QStringLiteral("ОТКАЗ")}}).get()).isEmpty());
    // A trigger is part of the schema, so the deletes in SetUp would not remove it. The check
    // above is an EXPECT, which lets the test reach this line after a failure.
    exec(QStringLiteral("drop trigger test_out_preq_refuse"));
    EXPECT_EQ(value(QStringLiteral("select count(*) from out_preq")).toInt(), 0);
    EXPECT_DOUBLE_EQ(preq->GetTypedOrderSum(0), 330);

    const qint64 other = insert(QStringLiteral("insert into orgs(name) values ('Другой') returning id")).toLongLong();
    const qint64 h2 = header(other);
    const qint64 row2 = insert(QStringLiteral("insert into prices_rows(id_prices_headers, name_original, price, "
                                              "price_discount) values (:h, 'Бинт', 10, 10) returning id"),
                               {h2})
                            .toLongLong();
    ds = mainDS(preq);
    preq->RecreateTypedOrders();
    type(preq, ds.get(), rowIds[0], 0, 3);
    type(preq, ds.get(), row2, 0, 2);
    // CAN_USE is 1 for the first request and 0 for the second, so just the first is ready to send.
    const auto written = preq->MakePreqs(
        totals({{supplier, 0, h, 1, 1, 330, 1, QString()}, {other, 0, h2, 1, 1, 20, 0, QString()}}).get());
    ASSERT_EQ(written.size(), 2);
    TRecordingSender sender;
    const TRegistration<IPreqSender> registration{&sender};
    AppIniFile().SetRequestToSendAfterPreq(true);
    {
        TScriptedQuestions no({2});
        EXPECT_EQ(preq->SendAfterMake(written), QString());
        EXPECT_TRUE(sender.sent.isEmpty());
    }
    TScriptedQuestions yes({1});
    // This is the one finished request, so its failure gives 0 of 1; the open second request is
    // not counted in the total.
    sender.failing = written[0].IDPreq;
    const QString outcome = preq->SendAfterMake(written);
    EXPECT_EQ(yes.Asked(), QStringList{QStringLiteral("Заявки оформлены. Отправить их немедленно?")});
    // Only the finished request goes out.
    EXPECT_EQ(sender.sent, QList<qint64>{written[0].IDPreq});
    EXPECT_TRUE(outcome.startsWith(QStringLiteral("Отправлено заявок: 0 из 1"))) << outcome.toStdString();
    EXPECT_TRUE(outcome.contains(QStringLiteral("нет адреса")));
}

// The preliminary list: one row per typed order and branch with a quantity.
TEST_F(PreqTypedTest, PreliminaryListRows)
{
    branches = {0, branch};
    TPreqTyped* preq = nullptr;
    auto ds = mainDS(preq);
    preq->RecreateTypedOrders();
    type(preq, ds.get(), rowIds[0], 0, 3);
    type(preq, ds.get(), rowIds[0], branch, 7);
    type(preq, ds.get(), rowIds[1], branch, 2);
    type(preq, ds.get(), rowIds[2], 0, 0);
    TClientDataSet print;
    preq->BuildPrintData(&print);
    QStringList rows;
    for (print.First(); !print.Eof(); print.Next())
        rows << QStringLiteral("%1 %2 %3").arg(print.FieldByName(QStringLiteral("ID_BRANCH"))->AsLargeInt())
                    .arg(print.FieldByName(QStringLiteral("ID"))->AsLargeInt())
                    .arg(print.FieldByName(QStringLiteral("PREQ_FLD"))->AsInteger());
    EXPECT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows.contains(QStringLiteral("0 %1 3").arg(rowIds[0])));
    EXPECT_TRUE(rows.contains(QStringLiteral("%1 %2 7").arg(branch).arg(rowIds[0])));
    EXPECT_EQ(rows.first(), QStringLiteral("0 %1 3").arg(rowIds[0]));
    // The list names the branch in ID_BRANCH and keeps the quantity in PREQ_FLD, so the per-branch
    // columns must be gone.
    EXPECT_FALSE(print.FindField(QStringLiteral("PREQ_FLD_%1").arg(branch)));
}

// A branch added since the order was saved gets its field on restore, the rows kept; clearing a
// supplier's quantities of a branch leaves the other branch and suppliers.
TEST_F(PreqTypedTest, NewBranchOnRestoreAndClearingASupplier)
{
    branches = {0};
    TPreqTyped* preq = nullptr;
    auto ds = mainDS(preq);
    preq->RecreateTypedOrders();
    type(preq, ds.get(), rowIds[0], 0, 3);
    branches = {0, branch};
    TPreqTyped* wider = nullptr;
    auto ds2 = mainDS(wider);
    ASSERT_TRUE(wider->RestoreTypedOrders(false));
    ASSERT_TRUE(wider->cdsMultiPricePreq()->FindField(QStringLiteral("PREQ_FLD_%1").arg(branch)));
    EXPECT_EQ(wider->cdsMultiPricePreq()->RecordCount(), 1);
    EXPECT_DOUBLE_EQ(wider->GetTypedOrderSum(0), 330);

    const qint64 other = insert(QStringLiteral("insert into orgs(name) values ('Другой') returning id")).toLongLong();
    const qint64 row2 = insert(QStringLiteral("insert into prices_rows(id_prices_headers, name_original, price, "
                                              "price_discount) values (:h, 'Бинт', 10, 10) returning id"),
                               {header(other)})
                            .toLongLong();
    auto ds3 = mainDS(wider);
    wider->RecreateTypedOrders();
    type(wider, ds3.get(), rowIds[0], 0, 3);
    type(wider, ds3.get(), rowIds[0], branch, 4);
    type(wider, ds3.get(), row2, 0, 5);
    wider->ClearPreqbyORG(0, supplier);
    // Left in branch 0 are 5 pieces at 10 from the other supplier. The branch keeps 4 at 110,
    // although they belong to the cleared supplier.
    EXPECT_DOUBLE_EQ(wider->GetTypedOrderSum(0), 50);
    EXPECT_DOUBLE_EQ(wider->GetTypedOrderSum(branch), 440);
}

// A damaged order file is kept aside; the order starts empty.
TEST_F(PreqTypedTest, DamagedOrderFileIsKeptAside)
{
    branches = {0};
    TPreqTyped* preq = nullptr;
    auto ds = mainDS(preq);
    // QFile does not create folders, and nothing has been typed yet that could have made this one.
    QDir().mkpath(QFileInfo(TPreqTyped::FileName()).absolutePath());
    QFile f(TPreqTyped::FileName());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a dataset at all");
    f.close();
    EXPECT_FALSE(preq->RestoreTypedOrders(false));
    EXPECT_TRUE(QFileInfo::exists(TPreqTyped::FileName() + QStringLiteral(".bad")));
    preq->RecreateTypedOrders();
    EXPECT_TRUE(preq->cdsMultiPricePreq()->Active());
}

// Branch ids map to field names and back, with 0 as the plain field. A suffix that is no number
// also gives 0, so the result cannot tell the two apart. In the stored list an unreadable part
// becomes 0 instead of being dropped, which turns "0,12,z" into three entries, and a null text
// gives a list holding 0, not an empty one.
TEST_F(PreqTypedTest, BranchFieldNamesAndTheStoredList)
{
    EXPECT_EQ(TPreqTyped::GetPreqFieldName(0), QStringLiteral("PREQ_FLD"));
    EXPECT_EQ(TPreqTyped::GetPreqFieldName(12), QStringLiteral("PREQ_FLD_12"));
    EXPECT_EQ(TPreqTyped::GetID_BranchFromFieldName(QStringLiteral("PREQ_FLD_12")), 12);
    EXPECT_EQ(TPreqTyped::GetID_BranchFromFieldName(QStringLiteral("PREQ_FLD")), 0);
    EXPECT_EQ(TPreqTyped::GetID_BranchFromFieldName(QStringLiteral("PREQ_FLD_x")), 0);
    EXPECT_EQ(TPreqTyped::BranchesFromText(QString()), QList<qint64>{0});
    EXPECT_EQ(TPreqTyped::BranchesFromText(QStringLiteral("0,12,z")), (QList<qint64>{0, 12, 0}));
    EXPECT_EQ(TPreqTyped::BranchesToText({0, 12}), QStringLiteral("0,12"));
}
