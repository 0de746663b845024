// The cash desk killed with SIGKILL in a child process (this test executable, run with the
// disabled child test): after the card payment, after the fiscal print, and while the store's
// transaction waits for a row a test transaction holds. After a restart each sale is stored once,
// printed once and charged once. And a cash sale and a card sale killed at each of their durable
// file writes and device calls in turn, recovered with each answer the cashier may give.
#include "cash/tests/CashDeviceFixture.h"
#include "cash/tests/CashFixture.h"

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
#include "services/kmFiles.h"
#include "shell/MyDBIniUnit.h"
#include "testkit/FirebirdServer.h"
#include "testkit/ModalAnswers.h"
#include "testkit/ScriptedQuestions.h"
#include "testkit/TestPeer.h"

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <csignal>

namespace {

const char* const childDb = "OST_CASH_CHILD_DB";
const char* const childExe = "OST_CASH_CHILD_EXE";
const char* const childMode = "OST_CASH_CHILD_MODE";
const char* const childCalls = "OST_CASH_CHILD_CALLS";
const char* const childKillAt = "OST_CASH_CHILD_KILL_AT";
const char* const childPoints = "OST_CASH_CHILD_POINTS";

void appendLine(const QString& File, const QString& Line)
{
    QFile f(File);
    if (f.open(QIODevice::Append))
        f.write(Line.toUtf8() + '\n');
}

QStringList linesOf(const QString& File)
{
    QFile f(File);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// What a journal line says, for the table.
QString journalStep(const QByteArray& Line)
{
    const QByteArray json = TCashPrintState::LastJournalState(Line);
    if (json.isEmpty())
        return QStringLiteral("?");
    const TCashPrintState s = TCashPrintState::FromJson(json);
    if (s.CardPaying)
        return QStringLiteral("card paying");
    for (const TCashGroupState& g : s.Groups)
        if (g.State != TCashGroupPrint::Committed)
            return g.State == TCashGroupPrint::Printing ? QStringLiteral("printing") : QStringLiteral("printed");
    if (!s.Groups.isEmpty())
        return QStringLiteral("committed");
    return s.KeptChequeString.isEmpty() ? QStringLiteral("guid") : QStringLiteral("card paid");
}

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
        if (qEnvironmentVariableIsEmpty(childDb))
            GTEST_SKIP();
        exe = std::make_unique<TScopedSetting<QString>>(SetAppExeFileName, qEnvironmentVariable(childExe));
        dm = std::make_unique<TDM>(QCoreApplication::instance());
        for (TFbDatabase* d : {dm->UIBDB(), dm->FibDB()}) {
            d->setDatabaseName(qEnvironmentVariable(childDb));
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
        QFile f(qEnvironmentVariable(childCalls));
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

// One sale ("walk:cash", "walk:card") killed at the point numbered OST_CASH_CHILD_KILL_AT, each
// point passed written to the points file; or the restart after it ("recover:<kind>:<answer>"),
// where the cashier answers what the devices show ("truth"), "later" to every question about a
// device step, or "decline" to the offer of the rows left behind. Device calls that acted go to
// the calls file.
TEST_F(CashCloseChild, DISABLED_KillPoints)
{
    const QStringList mode = qEnvironmentVariable(childMode).split(u':');
    const bool walk = mode.value(0) == u"walk", card = mode.value(1) == u"card";
    const QString answer = mode.value(2);
    const QString calls = qEnvironmentVariable(childCalls), points = qEnvironmentVariable(childPoints);
    const int killAt = walk ? qEnvironmentVariableIntValue(childKillAt) : 0;
    int passed = 0;
    const auto point = [&](const QString& Name, const std::function<void()>& BeforeKill = {}) {
        if (!walk)
            return;
        appendLine(points, Name);
        if (++passed == killAt) {
            if (BeforeKill)
                BeforeKill();
            std::raise(SIGKILL);
        }
    };
    int records = 0;
    SetCashSyncHook([&](const char* Point, QIODevice* Out, const QByteArray& Data) {
        const QString p = QString::fromLatin1(Point);
        if (p == u"append") {
            const QString step = QStringLiteral("journal %1 (%2)").arg(++records).arg(journalStep(Data.trimmed() + '\n'));
            point(step + QStringLiteral(" torn"), [&] {
                Out->write(Data.left(Data.size() / 2));
                static_cast<QFileDevice*>(Out)->flush();
            });
        } else if (p == u"synced") {
            point(QStringLiteral("journal %1 synced").arg(records));
        } else {
            point(p + u' ' + QString::fromUtf8(Data));
        }
    });
    TDeviceScripts scripts("cash_device.pas", "card_terminal.pas");
    TDeviceRecorder& r = scripts.Recorder();
    r.Probe = [&] {
        const QString entry = r.Entering;
        // A call that changes nothing on the device (loading, numbers) has one point; one that
        // prints, pays or commits a point before the device takes it and one after, when it acted.
        const bool acts = entry.startsWith(QStringLiteral("CASH_Execute")) || entry.startsWith(QStringLiteral("RTLCC_"));
        point((acts ? QStringLiteral("before ") : QStringLiteral("at ")) + entry);
        appendLine(calls, entry);
        if (acts)
            point(QStringLiteral("after ") + entry);
        return QString();
    };
    // The cashier looks at the devices: the register printed or the terminal took the money when
    // its call is in the calls file.
    const auto acted = [&calls](const char* Entry) { return linesOf(calls).contains(QString::fromLatin1(Entry)); };
    QList<std::function<int(QDialog*)>> answers;
    for (int i = 0; i < 8; ++i)
        answers << [&](QDialog* d) {
            if (auto* doubt = qobject_cast<TCashDeviceDoubtForm*>(d)) {
                appendLine(calls, QStringLiteral("asked ") + (doubt->Kind() == TCashDeviceDoubtForm::Print ? "print" : "card"));
                if (answer == u"later")
                    return int(TCashDeviceDoubtForm::mrLater);
                return int(acted(doubt->Kind() == TCashDeviceDoubtForm::Print ? "CASH_Execute" : "RTLCC_Execute")
                               ? TCashDeviceDoubtForm::mrHappened
                               : TCashDeviceDoubtForm::mrNotHappened);
            }
            if (qobject_cast<TConfirmCreditCardChequeStringForm*>(d))
                return int(TConfirmCreditCardChequeStringForm::mrPrintAndGo);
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
            appendLine(calls, QStringLiteral("asked restore"));
    }
    SetCashSyncHook(nullptr);
}

TEST_F(CashCloseChild, DISABLED_CashDesk)
{
    const QString mode = qEnvironmentVariable(childMode);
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

class CashCloseKillTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(dir.path() + QStringLiteral("/bin"));
        exe = std::make_unique<TScopedSetting<QString>>(SetAppExeFileName, dir.path() + QStringLiteral("/bin/ostprice"));
        // No unsaved check, print state or sale header of an earlier run.
        QDir(GetAppLocalDataFolder() + QStringLiteral("cashtmp")).removeRecursively();
        server = std::make_unique<FirebirdServer>();
        server->copyTemplateDatabase(QStringLiteral("cash.fdb"));
        db = server->sysdbaDatabase(QStringLiteral("cash.fdb"));
        db->connect();
        for (const char* sql : {"insert into orgs (id, name) values (11, 'Аптека 1')",
                                "insert into goods (id, code, name, nds) values (71, '1201', 'Аспирин', 10)",
                                "insert into in_invoices (id, date_doc, id_storage) values (81, '2024-02-20', 11)",
                                "insert into in_invoices_rows (id, id_in_invoices, id_goods, quantity, quantity_dnmr, "
                                "price, price_out, nds, nds_out, balance, balance_dnmr) values (91, 81, 71, 5, 1, 80, "
                                "100, 10, 10, 5, 1)",
                                "insert into doc_reasons (id, code, name) values (601, 'N', 'Наличные')",
                                "insert into doc_reasons (id, code, name) values (603, 'K', 'Карта')",
                                "insert into discount_coupon_types (id, min_summary_use) values (1, 0)",
                                "insert into discount_coupons (id, guid, id_discount_coupon_types) values (601, 'USED', 1)"})
            exec(sql);
        TMyDBIniFile shared(nullptr, db.get());
        shared.WriteString(QStringLiteral("common"), QStringLiteral("Defaultosnov"), QStringLiteral("601"));
        shared.WriteString(QStringLiteral("common"), QStringLiteral("BN1osnov"), QStringLiteral("603"));
        shared.WriteBool(QStringLiteral("common"), QStringLiteral("CashCanDivideOther"), true);
        AppIniFile().SetCurrentStorage(11);
        AppIniFile().SetCashPrintDelay(0);
        calls = dir.filePath(QStringLiteral("calls.txt"));
    }
    void TearDown() override
    {
        db.reset();
        server.reset();
        FreeAppIniFile();
        exe.reset();
    }
    void exec(const char* sql) { FibExecSQL(QString::fromUtf8(sql), {}, db.get()); }
    // Starts the child cash desk in a mode.
    void start(QProcess& child, const QString& mode,
               QProcessEnvironment env = QProcessEnvironment::systemEnvironment())
    {
        env.insert(QString::fromLatin1(childDb), server->databaseName(QStringLiteral("cash.fdb")));
        env.insert(QString::fromLatin1(childExe), AppExeFileName());
        env.insert(QString::fromLatin1(childMode), mode);
        env.insert(QString::fromLatin1(childCalls), calls);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QString test = mode.startsWith(QStringLiteral("walk:")) || mode.count(u':') == 2
                                 ? QStringLiteral("CashCloseChild.DISABLED_KillPoints")
                                 : QStringLiteral("CashCloseChild.DISABLED_CashDesk");
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=") + test});
        ASSERT_TRUE(child.waitForStarted(10000));
    }
    int callsOf(const char* entry) const
    {
        QFile f(calls);
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        return int(QString::fromUtf8(f.readAll()).split(u'\n').count(QString::fromLatin1(entry)));
    }
    qint64 count(const char* sql) { return FIBQueryValue(QString::fromUtf8(sql), QVariantList{}, db.get()).toLongLong(); }

    QTemporaryDir dir;
    std::unique_ptr<TScopedSetting<QString>> exe;
    std::unique_ptr<FirebirdServer> server;
    std::unique_ptr<TFbDatabase> db;
    QString calls;
};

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

// A cash sale and a card sale killed at every durable file write (before a file is replaced and
// after; a journal line torn halfway, synced) and every device call (before the device takes it
// and after, for a call that prints, pays or commits); then restarted with each answer the cashier may give: what the devices
// show, "later" (and what they show at the next restart), or no to the offer of the rows left.
// Charged at most once, printed at most once, stored exactly when printed or charged.
// Suites of their own, one per kind of sale and half of its kill points: a few hundred restarts
// of the cash desk in all, run side by side.
class CashCloseKillPointsTest : public CashCloseKillTest
{
protected:
    // The kill points of the given half (0: the first, 1: the rest) of the sale's walk.
    void walkEveryKillPoint(const QString& kind, int half);
};

class CashCloseLateKillPointsTest : public CashCloseKillPointsTest
{
};

class CardCloseKillPointsTest : public CashCloseKillPointsTest
{
};

class CardCloseLateKillPointsTest : public CashCloseKillPointsTest
{
};

TEST_F(CashCloseKillPointsTest, EveryKillPointOfACashSaleRecoversToOneSale)
{
    walkEveryKillPoint(QStringLiteral("cash"), 0);
}

TEST_F(CashCloseLateKillPointsTest, EveryKillPointOfACashSaleRecoversToOneSale)
{
    walkEveryKillPoint(QStringLiteral("cash"), 1);
}

TEST_F(CardCloseKillPointsTest, EveryKillPointOfACardSaleRecoversToOneSale)
{
    walkEveryKillPoint(QStringLiteral("card"), 0);
}

TEST_F(CardCloseLateKillPointsTest, EveryKillPointOfACardSaleRecoversToOneSale)
{
    walkEveryKillPoint(QStringLiteral("card"), 1);
}

void CashCloseKillPointsTest::walkEveryKillPoint(const QString& kind, int half)
{
    const QString points = dir.filePath(QStringLiteral("points.txt"));
    const QString session = TCashSession::FileNameFor(QStringLiteral("CashForm"));
    const QString journal = TCashPrintState::FileNameFor(session);
    const auto reset = [&] {
        exec("delete from out_invoices");
        exec("update in_invoices_rows set balance = 5 where id = 91");
        QDir(GetAppLocalDataFolder() + QStringLiteral("cashtmp")).removeRecursively();
        QFile::remove(calls);
        QFile::remove(points);
    };
    const auto run = [&](const QString& Mode, int KillAt) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(childKillAt), QString::number(KillAt));
        env.insert(QString::fromLatin1(childPoints), points);
        start(child, Mode, env);
        EXPECT_TRUE(child.waitForFinished(TestPeerWaitMs)) << Mode.toStdString();
        return child.exitStatus() == QProcess::CrashExit;
    };
    QStringList table{QStringLiteral("%1 | %2 | charges | prints | stored").arg(QStringLiteral("kill point"), -44).arg(QStringLiteral("answer"), -8)};
    {
        reset();
        EXPECT_FALSE(run(QStringLiteral("walk:") + kind, 0));
        const QStringList all = linesOf(points);
        EXPECT_EQ(1, count("select count(*) from out_invoices where doc_status = 1"));
        ASSERT_GT(all.size(), 10);
        const int middle = int(all.size()) / 2;
        for (int k = half == 0 ? 1 : middle + 1; k <= (half == 0 ? middle : int(all.size())); ++k) {
            QStringList answers{QStringLiteral("truth")};
            for (int a = 0; a < answers.size(); ++a) {
                const QString answer = answers[a];
                const QString where = kind + u' ' + all[k - 1];
                SCOPED_TRACE((where + u' ' + answer).toStdString());
                reset();
                ASSERT_TRUE(run(QStringLiteral("walk:") + kind, k)) << "the sale did not reach its kill point";
                if (a == 0) {
                    // The answers this point can be given: "later" where a device step is in doubt,
                    // "decline" where the rows are offered, the devices not having touched them.
                    const TCashPrintState s = TCashPrintState::Load(journal);
                    bool doubt = s.CardPaying;
                    for (const TCashGroupState& g : s.Groups)
                        doubt = doubt || g.State == TCashGroupPrint::Printing;
                    if (doubt)
                        answers << QStringLiteral("later");
                    if (!s.DevicesActed() && QFile::exists(session))
                        answers << QStringLiteral("decline");
                }
                EXPECT_FALSE(run(QStringLiteral("recover:") + kind + u':' + answer, 0));
                if (answer == u"later") {
                    // Nothing settled yet: neither stored nor done again.
                    EXPECT_EQ(0, count("select count(*) from out_invoices"));
                    EXPECT_FALSE(run(QStringLiteral("recover:") + kind + QStringLiteral(":truth"), 0));
                }
                const int charges = callsOf("RTLCC_Execute"), prints = callsOf("CASH_Execute");
                const qint64 stored = count("select count(*) from out_invoices where doc_status = 1");
                table << QStringLiteral("%1 | %2 | %3 | %4 | %5").arg(where, -44).arg(answer, -8).arg(charges, 7).arg(prints, 6).arg(stored, 6);
                EXPECT_LE(charges, 1);
                EXPECT_LE(prints, 1);
                EXPECT_EQ(stored, prints > 0 || charges > 0 ? 1 : 0);
                // A card sale is printed exactly when it was charged.
                if (kind == u"card") {
                    EXPECT_EQ(charges, prints);
                }
                EXPECT_EQ(0, count("select count(*) from out_invoices where doc_status <> 1"));
            }
        }
    }
    std::printf("%s\n", qPrintable(table.join(u'\n')));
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
