#include "core/Exception.h"
#include "core/Variants.h"
#include "dbkit/kmDBUnify.h"
#include "dbkit/kmFib.h"
#include "testkit/Printers.h"
#include "testkit/TempDatabase.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

class KmDBUnifyTest : public DatabaseTest
{
protected:
    static int rows(const QString& name)
    {
        return FIBQueryValue(QStringLiteral("select count(*) from lockers where name = ?"), {name}, &db()).toInt();
    }
};

TEST_F(KmDBUnifyTest, SecondTakeThroughTheSameOwnerFailsAtOnce)
{
    auto ws = database().connect();
    EXPECT_TRUE(TDBUnify::LockParam(ws.get(), QStringLiteral("checkmail")));
    EXPECT_EQ(1, rows(QStringLiteral("checkmail")));
    EXPECT_FALSE(TDBUnify::LockParam(ws.get(), QStringLiteral("checkmail")));
    // Names differing only in letter case are the same lock for one owner.
    EXPECT_FALSE(TDBUnify::LockParam(ws.get(), QStringLiteral("CheckMail")));
    TDBUnify::UnLockparam(ws.get(), QStringLiteral("checkmail"), false);
    EXPECT_EQ(1, rows(QStringLiteral("checkmail")));
    EXPECT_TRUE(TDBUnify::LockParam(ws.get(), QStringLiteral("checkmail")));
    EXPECT_EQ(1, rows(QStringLiteral("checkmail")));
    TDBUnify::UnLockparam(ws.get(), QStringLiteral("checkmail"), true);
    EXPECT_EQ(0, rows(QStringLiteral("checkmail")));
}

TEST_F(KmDBUnifyTest, TwoWorkstationsContend)
{
    auto first = database().connect();
    auto second = database().connect();
    for (const QString& name : {QStringLiteral("parsing"), QStringLiteral("LockImportInvoice_12")}) {
        EXPECT_TRUE(TDBUnify::LockParam(first.get(), name)) << qPrintable(name);
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(TDBUnify::LockParam(second.get(), name)) << qPrintable(name);
        EXPECT_LT(clock.elapsed(), 2000);  // no waiting on the row lock
        TDBUnify::UnLockparam(first.get(), name, false);
        EXPECT_TRUE(TDBUnify::LockParam(second.get(), name)) << qPrintable(name);
        EXPECT_FALSE(TDBUnify::LockParam(first.get(), name)) << qPrintable(name);
        TDBUnify::UnLockparam(second.get(), name, true);
    }
}

TEST_F(KmDBUnifyTest, LostConnectionFreesTheLockForOthersAndForItself)
{
    auto first = database().connect();
    auto second = database().connect();
    ASSERT_TRUE(TDBUnify::LockParam(first.get(), QStringLiteral("sendmail")));
    first->disconnect();
    EXPECT_TRUE(TDBUnify::LockParam(second.get(), QStringLiteral("sendmail")));
    TDBUnify::UnLockparam(second.get(), QStringLiteral("sendmail"), false);
    first->connect();
    EXPECT_TRUE(TDBUnify::LockParam(first.get(), QStringLiteral("sendmail")));
    TDBUnify::UnLockparam(first.get(), QStringLiteral("sendmail"), true);
}

TEST_F(KmDBUnifyTest, NamesWithBlanksColonsAndHyphensWork)
{
    auto ws = database().connect();
    for (const QString& name : {QStringLiteral("with blank"), QStringLiteral("a:b"), QStringLiteral("x-y")}) {
        EXPECT_TRUE(TDBUnify::LockParam(ws.get(), name)) << qPrintable(name);
        EXPECT_FALSE(TDBUnify::LockParam(ws.get(), name)) << qPrintable(name);
        TDBUnify::UnLockparam(ws.get(), name, true);
    }
}

TEST_F(KmDBUnifyTest, CallersTransactionIsNotCommittedByTheLock)
{
    auto ws = database().connect();
    TFbTransaction tr(ws.get());
    FibSetTransactionParams(&tr, true, false, false);
    tr.start();
    FibExecSQLTr(QStringLiteral("insert into ini (fsection, ident, fvalue) values ('LOCKTEST', 'K', 'v')"), {}, &tr);
    EXPECT_TRUE(TDBUnify::LockParam(&tr, QStringLiteral("AutoSaveInvoices")));
    EXPECT_TRUE(tr.inTransaction());
    auto other = database().connect();
    EXPECT_FALSE(TDBUnify::LockParam(other.get(), QStringLiteral("AutoSaveInvoices")));
    tr.rollback();
    EXPECT_EQ(0, FIBQueryValue(QStringLiteral("select count(*) from ini where fsection = 'LOCKTEST'"), {}, &db()).toInt());
    // The lock lasted as long as the owner's transaction.
    EXPECT_TRUE(TDBUnify::LockParam(other.get(), QStringLiteral("AutoSaveInvoices")));
    TDBUnify::UnLockparam(other.get(), QStringLiteral("AutoSaveInvoices"), true);
}

TEST_F(KmDBUnifyTest, ConcurrentFirstTakesOfANewNameGiveOneWinner)
{
    // Both see no row; the unique name lets only one insert stand.
    auto first = database().connect();
    auto second = database().connect();
    TFbTransaction tr(second.get());
    FibSetTransactionParams(&tr, true, false, false);
    tr.start();
    FibExecSQLTr(QStringLiteral("insert into lockers (name) values ('newjob')"), {}, &tr);
    EXPECT_FALSE(TDBUnify::LockParam(first.get(), QStringLiteral("newjob")));
    tr.rollback();
    EXPECT_TRUE(TDBUnify::LockParam(first.get(), QStringLiteral("newjob")));
    TDBUnify::UnLockparam(first.get(), QStringLiteral("newjob"), true);
}

TEST_F(KmDBUnifyTest, ArgumentsAndComponentOperations)
{
    EXPECT_THROW(TDBUnify::LockParam(nullptr, QStringLiteral("x")), Exception);
    QObject stranger;
    try {
        TDBUnify::LockParam(&stranger, QStringLiteral("x"));
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(QStringLiteral("Данный тип компоненты QObject не предусмотрен в LockParam"), e.message());
    }
    TDBUnify::UnLockparam(&db(), QStringLiteral("never taken"), true);  // nothing happens

    try {
        TDBUnify::SetSQL(nullptr, QStringLiteral("x"));
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(QStringLiteral("Не указана компонента в SetSQL"), e.message());
    }
    try {
        TDBUnify::StartTransaction(&stranger);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(QStringLiteral("Данный тип компоненты QObject не предусмотрен в TDM.StartTransaction"), e.message());
    }
    EXPECT_THROW(TDBUnify::ExecSQL(QStringLiteral("select 1 from rdb$database"), nullptr), Exception);

    TFbTransaction tr(&db());
    TFbQuery q(&tr);
    TDBUnify::SetSQL(&q, QStringLiteral("select cast(:a as integer) + 1"));
    TDBUnify::AddSQL(&q, QStringLiteral("from rdb$database"));
    EXPECT_EQ(QStringLiteral("select cast(:a as integer) + 1\nfrom rdb$database"), TDBUnify::GetSQL(&q));
    EXPECT_EQ(&tr, TDBUnify::GetTransaction(&q));
    EXPECT_EQ(6, TDBUnify::ExecSQL(&q, {QStringLiteral("a")}, {5}).toInt());
    EXPECT_TRUE(tr.inTransaction());
    TDBUnify::CloseDataSet(&q);
    EXPECT_TRUE(tr.inTransaction());
    TDBUnify::Commit(&q);
    EXPECT_FALSE(tr.inTransaction());
    TDBUnify::StartTransaction(&tr);
    EXPECT_EQ(2, TDBUnify::ExecSQL(QStringLiteral("select 2 from rdb$database"), &tr).toInt());
    TDBUnify::Rollback(&tr);
}
