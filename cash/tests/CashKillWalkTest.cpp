// A cash sale and a card sale killed at every durable file write (each system call: write, torn
// halfway; fdatasync; link; rename; fsync of the folder; unlink) and every device call (before the
// device takes it and after, for a call that prints, pays or commits), then restarted with each
// answer the cashier may give. One level: every point of the first run. Two levels: the restart
// killed too, at a point of each state the journal passes through, after a point of each state of
// the first run. The whole table of two-level pairs is DISABLED_CashKillWalkTable, run by
// scripts/cash-kill-walk.
#include "cash/tests/CashKillFixture.h"

#include <QDateTime>
#include <QSet>
#include <cstdio>

void CashKillWalkTest::SetUp()
{
    CashCloseKillTest::SetUp();
    points1 = dir.filePath(QStringLiteral("points1.txt"));
    points2 = dir.filePath(QStringLiteral("points2.txt"));
}

void CashKillWalkTest::reset()
{
    exec("delete from out_invoices");
    exec("update in_invoices_rows set balance = 5 where id = 91");
    QDir(GetAppLocalDataFolder() + QStringLiteral("cashtmp")).removeRecursively();
    QFile::remove(calls);
}

bool CashKillWalkTest::run(const QString& Mode, int KillAt, const QString& Points)
{
    if (!Points.isEmpty())
        QFile::remove(Points);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(cashkill::ChildKillAt), QString::number(KillAt));
    env.insert(QString::fromLatin1(cashkill::ChildPoints), Points);
    start(child, Mode, env);
    EXPECT_TRUE(child.waitForFinished(TestPeerWaitMs)) << Mode.toStdString();
    return child.exitStatus() == QProcess::CrashExit;
}

QList<TKillPoint> CashKillWalkTest::pointsOf(const QString& File) const
{
    QList<TKillPoint> list;
    for (const QString& line : cashkill::LinesOf(File))
        list.append({line.section(u'\t', 0, 0), line.section(u'\t', 1)});
    return list;
}

QStringList CashKillWalkTest::answersNow()
{
    QStringList answers{QStringLiteral("truth")};
    TCashPrintState s;
    try {
        s = TCashPrintState::Load(cashkill::JournalFile());
    } catch (const std::exception&) {
        return answers;
    }
    bool doubt = s.CardPaying, printed = false;
    for (const TCashGroupState& g : s.Groups) {
        doubt = doubt || g.State == TCashGroupPrint::Printing;
        printed = printed || g.State != TCashGroupPrint::Printing;
    }
    // A kept receipt is asked about before a print, never once its group printed.
    const bool receipt = !s.KeptChequeString.isEmpty() && !s.KeptChequeDone && !printed;
    if (doubt || receipt)
        answers << QStringLiteral("later");
    if (receipt)
        answers << QStringLiteral("slip");
    if (!s.DevicesActed() && TCashSession(QStringLiteral("CashForm")).RowsToOffer(QDateTime::currentDateTime()) > 0)
        answers << QStringLiteral("decline");
    return answers;
}

void CashKillWalkTest::pair(const QString& Kind, const TKill& First, const QString& FirstAnswer, const TKill& Second,
                            const QString& SecondAnswer, const QString& RestartPoints)
{
    const QString where = QStringLiteral("%1 | %2 | %3 | %4 | %5")
                              .arg(Kind, -4)
                              .arg(First.Name, -64)
                              .arg(FirstAnswer, -7)
                              .arg(Second.Name, -64)
                              .arg(SecondAnswer, -7);
    SCOPED_TRACE(where.toStdString());
    answersAfterFirst.clear();
    answersAfterSecond.clear();
    reset();
    const QString firstKill = QStringLiteral("%1:%2").arg(Kind).arg(First.At);
    if (!restoreKill(firstKill)) {
        ASSERT_TRUE(run(QStringLiteral("walk:") + Kind, First.At)) << "the sale did not reach its kill point";
        keepKill(firstKill);
    }
    answersAfterFirst = answersNow();
    const QString restart = QStringLiteral("recover:") + Kind + u':';
    QString last = FirstAnswer;
    if (Second.At > 0) {
        const QString secondKill = QStringLiteral("%1:%2:%3").arg(firstKill, FirstAnswer).arg(Second.At);
        if (!restoreKill(secondKill)) {
            ASSERT_TRUE(run(restart + FirstAnswer, Second.At)) << "the restart did not reach its kill point";
            keepKill(secondKill);
        }
        answersAfterSecond = answersNow();
        EXPECT_FALSE(run(restart + SecondAnswer, 0));
        last = SecondAnswer;
    } else {
        EXPECT_FALSE(run(restart + FirstAnswer, 0, RestartPoints));
    }
    // An answer that stops the sale: then the cashier goes by what the devices show.
    if (last == u"later" || last == u"slip") {
        EXPECT_FALSE(run(restart + QStringLiteral("truth"), 0));
    }
    const int charges = callsOf("RTLCC_Execute"), prints = callsOf("CASH_Execute");
    const qint64 stored = count("select count(*) from out_invoices where doc_status = 1");
    const QStringList strays = cashkill::StrayFiles();
    ++pairs;
    table << QStringLiteral("%1 | %2 | %3 | %4").arg(where).arg(charges, 7).arg(prints, 6).arg(stored, 6) +
                 (strays.isEmpty() ? QString() : QStringLiteral(" | left: ") + strays.join(u' '));
    // A long walk's table grows in its file as it goes.
    const QString file = qEnvironmentVariable("OST_KILL_WALK_TABLE");
    if (!file.isEmpty())
        cashkill::AppendLine(file, table.last());
    EXPECT_LE(charges, 1);
    EXPECT_LE(prints, 1);
    EXPECT_EQ(stored, prints > 0 || charges > 0 ? 1 : 0);
    // A card sale is printed exactly when it was charged.
    if (Kind == u"card") {
        EXPECT_EQ(charges, prints);
    }
    EXPECT_EQ(0, count("select count(*) from out_invoices where doc_status <> 1"));
    EXPECT_TRUE(strays.isEmpty()) << strays.join(u' ').toStdString();
}

void CashKillWalkTest::keepKill(const QString& Key)
{
    // Only a kill that stored nothing: the database is then as reset() leaves it.
    if (count("select count(*) from out_invoices") != 0)
        return;
    TKillFiles& files = kills[Key];
    const QDir folder = QFileInfo(cashkill::SessionFile()).dir();
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden)) {
        QFile f(folder.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            files.insert(f.fileName(), f.readAll());
    }
    QFile c(calls);
    if (c.open(QIODevice::ReadOnly))
        files.insert(calls, c.readAll());
}

bool CashKillWalkTest::restoreKill(const QString& Key)
{
    const auto found = kills.constFind(Key);
    if (found == kills.constEnd())
        return false;
    QDir().mkpath(QFileInfo(cashkill::SessionFile()).absolutePath());
    for (auto it = found->cbegin(); it != found->cend(); ++it) {
        QFile f(it.key());
        if (!f.open(QIODevice::WriteOnly) || f.write(it.value()) != it.value().size())
            return false;
    }
    return true;
}

QList<TKillPoint> CashKillWalkTest::walkPoints(const QString& Kind)
{
    reset();
    EXPECT_FALSE(run(QStringLiteral("walk:") + Kind, 0, points1));
    EXPECT_EQ(1, count("select count(*) from out_invoices where doc_status = 1"));
    return pointsOf(points1);
}

QList<int> CashKillWalkTest::firstOfEachState(const QList<TKillPoint>& Points)
{
    QList<int> firsts;
    QSet<QString> seen;
    for (int i = 0; i < Points.size(); ++i)
        if (!seen.contains(Points[i].State)) {
            seen.insert(Points[i].State);
            firsts << i + 1;
        }
    return firsts;
}

void CashKillWalkTest::walkPairs(const QString& Kind, const QList<TKillPoint>& All, const QList<int>& Firsts,
                                 bool Covering)
{
    const QList<TKillPoint>& all = All;
    ASSERT_GT(all.size(), 10);
    QList<int> firsts = Firsts;
    if (firsts.isEmpty())
        for (int k = 1; k <= all.size(); ++k)
            firsts << k;
    const TKill none{0, QStringLiteral("-")};
    for (int k1 : std::as_const(firsts)) {
        if (k1 < 1 || k1 > all.size())
            continue;
        const TKill first{k1, QStringLiteral("%1 [%2]").arg(all[k1 - 1].Name, all[k1 - 1].State)};
        pair(Kind, first, QStringLiteral("truth"), none, QStringLiteral("-"), points2);
        const QStringList firstAnswers = Covering ? QStringList{QStringLiteral("truth")} : answersAfterFirst;
        for (const QString& a1 : firstAnswers) {
            if (a1 != u"truth")
                pair(Kind, first, a1, none, QStringLiteral("-"), points2);
            const QList<TKillPoint> restart = pointsOf(points2);
            QList<int> seconds;
            if (Covering) {
                seconds = firstOfEachState(restart);
            } else {
                for (int k = 1; k <= restart.size(); ++k)
                    seconds << k;
            }
            for (int k2 : std::as_const(seconds)) {
                const TKill second{k2, QStringLiteral("%1 [%2]").arg(restart[k2 - 1].Name, restart[k2 - 1].State)};
                pair(Kind, first, a1, second, QStringLiteral("truth"));
                const QStringList secondAnswers = answersAfterSecond;
                for (const QString& a2 : secondAnswers)
                    if (a2 != u"truth")
                        pair(Kind, first, a1, second, a2);
            }
        }
    }
}

void CashKillWalkTest::printTable()
{
    const QString head = QStringLiteral("%1 | %2 | %3 | %4 | %5 | charges | prints | stored")
                             .arg(QStringLiteral("kind"), -4)
                             .arg(QStringLiteral("first run killed at [state left]"), -64)
                             .arg(QStringLiteral("answer"), -7)
                             .arg(QStringLiteral("restart killed at [state left]"), -64)
                             .arg(QStringLiteral("answer"), -7);
    const QString text = head + u'\n' + table.join(u'\n') + u'\n';
    std::printf("%s", qPrintable(text));
    std::fflush(stdout);
}

namespace {

// One level: every point of the first run, each restarted with every answer it may be given.
// Suites of their own, one per kind of sale and half of its points, run side by side.
class CashCloseKillPointsTest : public CashKillWalkTest
{
protected:
    void walkEveryKillPoint(const QString& Kind, int Half)
    {
        const QList<TKillPoint> all = walkPoints(Kind);
        ASSERT_GT(all.size(), 10);
        const int middle = int(all.size()) / 2;
        const TKill none{0, QStringLiteral("-")};
        for (int k = Half == 0 ? 1 : middle + 1; k <= (Half == 0 ? middle : int(all.size())); ++k) {
            const TKill first{k, QStringLiteral("%1 [%2]").arg(all[k - 1].Name, all[k - 1].State)};
            pair(Kind, first, QStringLiteral("truth"), none, QStringLiteral("-"));
            const QStringList answers = answersAfterFirst;
            for (const QString& a : answers)
                if (a != u"truth")
                    pair(Kind, first, a, none, QStringLiteral("-"));
        }
        printTable();
    }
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

// Two levels: the first point of each state of the first run, restarted and killed at the first
// point of each state of the restart, recovered with every answer. Half of the first run's states
// per suite.
class CashKillTwoLevelTest : public CashKillWalkTest
{
protected:
    void walkStates(const QString& Kind, int Half)
    {
        const QList<TKillPoint> all = walkPoints(Kind);
        const QList<int> firsts = firstOfEachState(all);
        const int middle = int(firsts.size()) / 2;
        walkPairs(Kind, all, Half == 0 ? firsts.mid(0, middle) : firsts.mid(middle), true);
        printTable();
    }
};

class CashKillTwoLevelLateTest : public CashKillTwoLevelTest
{
};

class CardKillTwoLevelTest : public CashKillTwoLevelTest
{
};

class CardKillTwoLevelLateTest : public CashKillTwoLevelTest
{
};

TEST_F(CashKillTwoLevelTest, EveryStateOfACashSaleAndOfItsRestartRecoversToOneSale)
{
    walkStates(QStringLiteral("cash"), 0);
}

TEST_F(CashKillTwoLevelLateTest, EveryStateOfACashSaleAndOfItsRestartRecoversToOneSale)
{
    walkStates(QStringLiteral("cash"), 1);
}

TEST_F(CardKillTwoLevelTest, EveryStateOfACardSaleAndOfItsRestartRecoversToOneSale)
{
    walkStates(QStringLiteral("card"), 0);
}

TEST_F(CardKillTwoLevelLateTest, EveryStateOfACardSaleAndOfItsRestartRecoversToOneSale)
{
    walkStates(QStringLiteral("card"), 1);
}

// The card sale killed at the third line of its journal (the terminal took the money; the journal
// says so, the receipt kept); its restart asks about the receipt, prints it and is killed at the
// sync of the line that says so; the next restart asks nothing more and does not charge again.
class CardKeptReceiptKillTest : public CashKillWalkTest
{
};

TEST_F(CardKeptReceiptKillTest, RestartKilledAfterPrintingTheKeptReceiptChargesNoMore)
{
    const QList<TKillPoint> all = walkPoints(QStringLiteral("card"));
    // The first point from From on whose name starts with Name (1-based; 0: none).
    const auto find = [](const QList<TKillPoint>& Points, const QString& Name, int From = 1) {
        for (int i = std::max(From, 1) - 1; i < Points.size(); ++i)
            if (Points[i].Name.startsWith(Name))
                return i + 1;
        return 0;
    };
    const int third = find(all, QStringLiteral("write CashForm_cashform.print.jnl (printing) torn"));
    ASSERT_GT(third, 0);
    const TKill first{third, all[third - 1].Name};
    pair(QStringLiteral("card"), first, QStringLiteral("truth"), {0, QStringLiteral("-")}, QStringLiteral("-"), points2);
    const QList<TKillPoint> restart = pointsOf(points2);
    const int slip = find(restart, QStringLiteral("after RTLCC_PrintCheque"));
    ASSERT_GT(slip, 0) << "the restart did not print the kept receipt";
    const int synced = find(restart, QStringLiteral("fdatasync CashForm_cashform.print.jnl"), slip);
    ASSERT_GT(synced, 0);
    pair(QStringLiteral("card"), first, QStringLiteral("truth"),
         {synced, QStringLiteral("%1 [%2]").arg(restart[synced - 1].Name, restart[synced - 1].State)},
         QStringLiteral("truth"));
    EXPECT_EQ(1, int(cashkill::LinesOf(calls).count(QStringLiteral("asked receipt"))));
    EXPECT_EQ(1, callsOf("RTLCC_Execute"));
    printTable();
}

} // namespace

// Every pair: each point of the first run, each answer, each point of the restart, each answer.
// Long (thousands of restarts): scripts/cash-kill-walk runs it in shards side by side,
// OST_KILL_WALK_SHARD "i/n" taking the first-run points k with k % n == i, and
// OST_KILL_WALK_KIND one kind of sale (both when unset).
class DISABLED_CashKillWalkTable : public CashKillWalkTest
{
};

TEST_F(DISABLED_CashKillWalkTable, EveryPairOfKillPoints)
{
    const QString shard = qEnvironmentVariable("OST_KILL_WALK_SHARD", QStringLiteral("0/1"));
    const int index = shard.section(u'/', 0, 0).toInt(), shards = std::max(1, shard.section(u'/', 1, 1).toInt());
    const QString only = qEnvironmentVariable("OST_KILL_WALK_KIND");
    for (const char* kindName : {"cash", "card"}) {
        const QString kind = QString::fromLatin1(kindName);
        if (!only.isEmpty() && only != kind)
            continue;
        const QList<TKillPoint> all = walkPoints(kind);
        QList<int> firsts;
        for (int k = 1; k <= all.size(); ++k)
            if (k % shards == index)
                firsts << k;
        walkPairs(kind, all, firsts, false);
    }
    printTable();
}
