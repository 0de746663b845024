// The cash desk killed with SIGKILL in a child process (this test executable, run with the
// disabled child tests): after the card payment, after the fiscal print, and while the store's
// transaction waits for a row a test transaction holds. After a restart each sale is stored once,
// printed once and charged once. The child of the kill walks (CashKillWalkTest.cpp) is here too.
#include "cash/tests/CashDeviceFixture.h"
#include "cash/tests/CashFixture.h"
#include "cash/tests/CashKillFixture.h"

#include "cash/CashClose.h"
#include "cash/CashCloseFeature.h"
#include "cash/CashDialogs.h"
#include "cash/CashPayTypesFeature.h"
#include "cash/CashPrint.h"
#include "cash/CashPrintCardDialog.h"
#include "cash/CashPrintDoubtDialog.h"
#include "cash/CashPrintState.h"
#include "cash/CashSession.h"
#include "cash/CashUnit.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "testkit/ModalAnswers.h"
#include "testkit/ScriptedQuestions.h"

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryFile>
#include <QThread>
#include <csignal>

using namespace cashkill;

namespace {

// The child's row: packages of the batch 91 at 100.00.
void childRow(TCashForm& form, qint64 Quantity = 1)
{
    TDataSet* rows = form.Check()->TaThis();
    rows->Append();
    rows->FieldByName(QStringLiteral("ID"))->SetAsLargeInt(91);
    rows->FieldByName(QStringLiteral("ID_GOODS"))->SetAsLargeInt(71);
    rows->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Аспирин"));
    rows->FieldByName(QStringLiteral("PRICE"))->SetAsCurrency(Currency::fromInt(100));
    rows->FieldByName(QStringLiteral("PRICE_OUT"))->SetAsCurrency(Currency::fromInt(100));
    rows->FieldByName(QStringLiteral("CODE"))->SetAsString(QStringLiteral("1201"));
    rows->FieldByName(QStringLiteral("QUANTITY"))->SetAsLargeInt(Quantity);
    rows->FieldByName(QStringLiteral("QUANTITY_DNMR"))->SetAsInteger(1);
    rows->FieldByName(QStringLiteral("NDS"))->SetAsInteger(10);
    rows->Post();
}


// The cash desk of the child: a window on the parent's database and program folder.
class CashCloseChild : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty(ChildDb))
            GTEST_SKIP();
        exe = std::make_unique<TScopedSetting<QString>>(SetAppExeFileName, qEnvironmentVariable(ChildExe));
        dm = std::make_unique<TDM>(QCoreApplication::instance());
        for (TFbDatabase* d : {dm->UIBDB(), dm->FibDB()}) {
            d->setDatabaseName(qEnvironmentVariable(ChildDb));
            d->setUserName(QStringLiteral("SYSDBA"));
            d->setPassword(FirebirdServer::sysdbaPassword());
        }
        dm->Connect(false);
        RegisterCashPrintFeature();
        RegisterCashCloseFeature();
        AppIniFile().SetCurrentStorage(11);
        AppIniFile().SetCashPrintDelay(0);
    }
    void TearDown() override
    {
        // What the cash desk told the cashier, for a failing parent.
        for (TDesktopAlert* a : HintStack()->Alerts())
            std::fprintf(stderr, "notice: %s: %s\n", qPrintable(a->HeaderText()), qPrintable(a->MessageText()));
        CloseHints();
    }
    // Device calls go to the parent's file as they happen; a kill point ends the process.
    void record(TDeviceRecorder& r, const QString& KillAfter)
    {
        r.Probe = [&r, KillAfter, this] {
            flush(r);
            if (!KillAfter.isEmpty() && !r.Calls.isEmpty() && r.Calls.last().Entry == KillAfter)
                std::raise(SIGKILL);
            return QString();
        };
    }
    void flush(TDeviceRecorder& r)
    {
        QFile f(qEnvironmentVariable(ChildCalls));
        if (!f.open(QIODevice::Append))
            return;
        for (; written < r.Calls.size(); ++written)
            f.write(r.Calls[written].Entry.toUtf8() + '\n');
        f.flush();
    }

    std::unique_ptr<TScopedSetting<QString>> exe;
    std::unique_ptr<TDM> dm;
    TCashPayTypesFeatureScope payTypes;
    int written = 0;
};

// The durable state the child would leave if it died now: the journal's step, the unsaved-check
// file gone, the sale stored.
QString durableState(TDM& Dm)
{
    QString state;
    try {
        state = JournalStep(TCashPrintState::Load(JournalFile()));
    } catch (const std::exception&) {
        state = QStringLiteral("damaged");
    }
    if (!QFile::exists(SessionFile()))
        state += QStringLiteral(", no rows");
    if (FIBQueryValue(QStringLiteral("select count(*) from out_invoices where doc_status = 1"), QVariantList{}, Dm.FibDB())
            .toLongLong() > 0)
        state += QStringLiteral(", stored");
    return state;
}

// One sale ("walk:cash", "walk:card") or the restart after it ("recover:<kind>:<answer>"), killed
// at the point numbered OST_CASH_CHILD_KILL_AT (0: none); each point passed goes to the points file
// with the state it leaves. The cashier answers a device step in doubt by what the devices show and
// a kept card receipt with "print it and go on" ("truth"), or "later" to both (the receipt: stop),
// or prints the kept receipt and stops ("slip"), or says no to the offer of the rows left behind
// ("decline"). Device calls that acted go to the calls file.
TEST_F(CashCloseChild, DISABLED_KillPoints)
{
    const QStringList mode = qEnvironmentVariable(ChildMode).split(u':');
    const bool walk = mode.value(0) == u"walk", card = mode.value(1) == u"card";
    const QString answer = mode.value(2);
    const QString calls = qEnvironmentVariable(ChildCalls), points = qEnvironmentVariable(ChildPoints);
    const int killAt = qEnvironmentVariableIntValue(ChildKillAt);
    int passed = 0;
    const auto point = [&](const QString& Name, const std::function<void()>& BeforeKill = {}) {
        if (!points.isEmpty())
            AppendLine(points, Name + u'\t' + durableState(*dm));
        if (++passed == killAt) {
            if (BeforeKill)
                BeforeKill();
            std::raise(SIGKILL);
        }
    };
    SetCashSyncHook([&](const char* Call, const QString& File, QIODevice* Out, const QByteArray& Data) {
        QString name = QString::fromLatin1(Call) + u' ' + File;
        if (qstrcmp(Call, "write") != 0) {
            point(name);
            return;
        }
        // A write killed halfway: half of its bytes reach the file.
        if (File.endsWith(QStringLiteral(".print.jnl")))
            name += QStringLiteral(" (%1)").arg(JournalStepOfLine(Data));
        point(name + QStringLiteral(" torn"), [&] {
            Out->write(Data.left(Data.size() / 2));
            static_cast<QFileDevice*>(Out)->flush();
        });
    });
    TDeviceScripts scripts("cash_device.pas", "card_terminal.pas");
    TDeviceRecorder& r = scripts.Recorder();
    r.Probe = [&] {
        const QString entry = r.Entering;
        // A call that changes nothing on the device (loading, numbers) has one point; one that
        // prints, pays or commits a point before the device takes it and one after, when it acted.
        const bool acts = entry.startsWith(QStringLiteral("CASH_Execute")) || entry.startsWith(QStringLiteral("RTLCC_"));
        point((acts ? QStringLiteral("before ") : QStringLiteral("at ")) + entry);
        AppendLine(calls, entry);
        if (acts)
            point(QStringLiteral("after ") + entry);
        return QString();
    };
    // The cashier looks at the devices: the register printed or the terminal took the money when
    // its call is in the calls file.
    const auto acted = [&calls](const char* Entry) { return LinesOf(calls).contains(QString::fromLatin1(Entry)); };
    QList<std::function<int(QDialog*)>> answers;
    for (int i = 0; i < 8; ++i)
        answers << [&](QDialog* d) {
            if (auto* doubt = qobject_cast<TCashDeviceDoubtForm*>(d)) {
                AppendLine(calls, QStringLiteral("asked ") + (doubt->Kind() == TCashDeviceDoubtForm::Print ? "print" : "card"));
                if (answer == u"later")
                    return int(TCashDeviceDoubtForm::mrLater);
                return int(acted(doubt->Kind() == TCashDeviceDoubtForm::Print ? "CASH_Execute" : "RTLCC_Execute")
                               ? TCashDeviceDoubtForm::mrHappened
                               : TCashDeviceDoubtForm::mrNotHappened);
            }
            if (qobject_cast<TConfirmCreditCardChequeStringForm*>(d)) {
                AppendLine(calls, QStringLiteral("asked receipt"));
                if (answer == u"later")
                    return int(TConfirmCreditCardChequeStringForm::mrStop);
                if (answer == u"slip")
                    return int(TConfirmCreditCardChequeStringForm::mrPrintAndStop);
                return int(TConfirmCreditCardChequeStringForm::mrPrintAndGo);
            }
            return int(QDialog::Rejected);
        };
    TModalAnswers modal(answers);
    TScriptedQuestions restore({answer == u"decline" ? 2 : 1});
    {
        TCashForm form; // a printed sale left behind is stored here
        form.SetCashAutonomous(false);
        form.SetCardsAutonomous(false);
        form.NewOpen(); // the rows left behind come back
        if (walk)
            childRow(form);
        if (form.Check()->RowCount() > 0) {
            if (card)
                form.PressPayType(TTypeClose::tcKredit);
            form.ActionNew->trigger();
        }
        if (!restore.Asked().isEmpty())
            AppendLine(calls, QStringLiteral("asked restore"));
    }
    SetCashSyncHook(nullptr);
}

TEST_F(CashCloseChild, DISABLED_CashDesk)
{
    const QString mode = qEnvironmentVariable(ChildMode);
    // "divide:": two packages paid 100 by card, the rest moved to cash.
    const bool sale = mode.startsWith(QStringLiteral("sale:")), divide = mode.startsWith(QStringLiteral("divide:"));
    TDeviceScripts scripts("cash_device.pas", "card_terminal.pas");
    TDeviceRecorder& r = scripts.Recorder();
    record(r, sale || divide ? mode.mid(mode.indexOf(u':') + 1) : QString());
    TScriptedQuestions restore({1});
    const auto answer = [](QDialog* d) {
        if (qobject_cast<TConfirmDivideCashOsnovForm*>(d))
            return int(TConfirmDivideCashOsnovForm::mrNal);
        // These kill points come before the device takes its call: it did nothing.
        if (qobject_cast<TCashDeviceDoubtForm*>(d))
            return int(TCashDeviceDoubtForm::mrNotHappened);
        return int(TConfirmCreditCardChequeStringForm::mrPrintAndGo);
    };
    TModalAnswers reuse({answer, answer, answer, answer});
    TCashForm form; // a printed sale left behind is stored here
    form.SetCashAutonomous(false);
    form.SetCardsAutonomous(false);
    form.NewOpen(); // the rest of a sale left behind is offered and taken
    if (sale || divide)
        childRow(form, divide ? 2 : 1);
    if (form.Check()->RowCount() > 0) {
        form.PressPayType(TTypeClose::tcKredit);
        if (divide)
            form.SetPaidSum(Currency::fromInt(100));
        form.Check()->FDSC_CP_ID_USED = 601;
        // A print or a payment that never answered is repeated only when the cashier says it did
        // not happen.
        form.ActionNew->trigger();
    }
    flush(r);
}

TEST_F(CashCloseKillTest, EachSaleIsStoredPrintedAndChargedOnceAfterAKill)
{
    for (const char* point : {"sale:RTLCC_Execute", "sale:CASH_Execute", "sale:"}) {
        SCOPED_TRACE(point);
        exec("delete from out_invoices");
        QFile::remove(calls);
        const bool holdStore = QString::fromLatin1(point) == u"sale:";
        // A test transaction holds the used coupon, so the store waits with its transaction open.
        TFbTransaction hold(db.get());
        if (holdStore) {
            hold.setParams(true, false, true);
            hold.start();
            TFbQuery q(&hold);
            q.setSQL(QStringLiteral("update discount_coupons set guid = guid where id = 601"));
            q.execute();
        }
        QProcess child;
        start(child, QString::fromLatin1(point));
        if (holdStore) {
            QElapsedTimer t;
            t.start();
            while (count("select count(*) from mon$statements where mon$state = 1 and "
                         "mon$sql_text containing 'discount_coupons' and mon$attachment_id <> current_connection") == 0 &&
                   t.elapsed() < 60000 && child.state() == QProcess::Running)
                QThread::msleep(50);
            ASSERT_EQ(child.state(), QProcess::Running);
            child.kill(); // SIGKILL
        }
        ASSERT_TRUE(child.waitForFinished(TestPeerWaitMs));
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        if (holdStore)
            hold.rollback();
        EXPECT_EQ(0, count("select count(*) from out_invoices where doc_status = 1"));

        QProcess again;
        start(again, QStringLiteral("recover"));
        ASSERT_TRUE(again.waitForFinished(TestPeerWaitMs));
        EXPECT_EQ(again.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(1, count("select count(*) from out_invoices"));
        EXPECT_EQ(1, count("select count(*) from out_invoices_rows"));
        EXPECT_EQ(1, callsOf("CASH_Execute"));
        EXPECT_EQ(1, callsOf("RTLCC_Execute"));
        EXPECT_EQ(1, count("select count(*) from discount_coupons where id = 601 and id_out_invoices_used is not null"));
    }
}

// A divided sale killed while its store waits: neither part is stored; after a restart both parts
// are stored together without printing again, and only the card part was charged.
TEST_F(CashCloseKillTest, DividedSaleKilledBeforeItsStoreKeepsBothPartsOrNeither)
{
    TFbTransaction hold(db.get());
    hold.setParams(true, false, true);
    hold.start();
    TFbQuery q(&hold);
    q.setSQL(QStringLiteral("update discount_coupons set guid = guid where id = 601"));
    q.execute();
    QProcess child;
    start(child, QStringLiteral("divide:"));
    QElapsedTimer t;
    t.start();
    while (count("select count(*) from mon$statements where mon$state = 1 and "
                 "mon$sql_text containing 'discount_coupons' and mon$attachment_id <> current_connection") == 0 &&
           t.elapsed() < 60000 && child.state() == QProcess::Running)
        QThread::msleep(50);
    ASSERT_EQ(child.state(), QProcess::Running);
    child.kill();
    ASSERT_TRUE(child.waitForFinished(TestPeerWaitMs));
    hold.rollback();
    EXPECT_EQ(0, count("select count(*) from out_invoices"));
    // The calls file holds the device calls up to the last one (written when the next call starts).
    const int printed = callsOf("CASH_Execute");
    EXPECT_GE(printed, 1);

    QProcess again;
    start(again, QStringLiteral("recover"));
    ASSERT_TRUE(again.waitForFinished(TestPeerWaitMs));
    EXPECT_EQ(again.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(1, count("select count(*) from out_invoices where id_doc_reasons = 601 and doc_status = 1"));
    EXPECT_EQ(1, count("select count(*) from out_invoices where id_doc_reasons = 603 and doc_status = 1"));
    EXPECT_EQ(2, count("select sum(quantity) from out_invoices_rows"));
    // Nothing printed again; only the card part went through the terminal.
    EXPECT_EQ(printed, callsOf("CASH_Execute"));
    EXPECT_EQ(1, callsOf("RTLCC_Execute"));
}

} // namespace
