// Several workstations on one real Firebird server sell from one batch, receive the same goods
// and correct that batch's quantity at once, each applying the balance changes of its documents
// as the document windows do, and leaving what met the others to the program's own applier. Once
// they are done, nothing is left pending after the applier's retries, and every balance equals
// what the documents say.
//
// By hand, at a larger scale: OST_BALANCE_PEERS=<workstations> and OST_BALANCE_PEERS_SECONDS=<s>
// (each workstation makes documents for that long). OST_BALANCE_PEERS_SCHEMA=<version> builds the
// shared database from the schema scripts up to that version instead (an older program's
// procedures), to compare.
#include "datamodule/DBMainUnitStock.h"
#include "datamodule/DBMainUnitStockApply.h"

#include "core/ScopedValue.h"
#include "core/Variants.h"
#include "core/kmRationalUnit.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/kmFib.h"
#include "services/NoticeHook.h"
#include "testkit/FirebirdServer.h"
#include "testkit/PumpUntil.h"
#include "testkit/StockBalances.h"
#include "testkit/TempDatabase.h"
#include "testkit/TestPeer.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>
#include <algorithm>
#include <iostream>
#include <memory>

namespace {

constexpr int kPeers = 8;
constexpr int kDocumentsPerPeer = 30;

int peers() { return qEnvironmentVariableIsSet("OST_BALANCE_PEERS") ? qEnvironmentVariableIntValue("OST_BALANCE_PEERS") : kPeers; }
// 0: kDocumentsPerPeer documents each.
int peerSeconds() { return qEnvironmentVariableIntValue("OST_BALANCE_PEERS_SECONDS"); }
const QDate kDay(2024, 5, 20);
constexpr qint64 kStorage = 3;

// The engine's own words about a conflict, which no user is to read.
const QRegularExpression kRawConflict(QStringLiteral("deadlock|concurrent|lock conflict|lock time-out"),
                                      QRegularExpression::CaseInsensitiveOption);

std::unique_ptr<TFbDatabase> sysdba(const QString& Name)
{
    auto db = std::make_unique<TFbDatabase>();
    db->setDatabaseName(Name);
    db->setUserName(QStringLiteral("SYSDBA"));
    db->setPassword(FirebirdServer::sysdbaPassword());
    return db;
}

qint64 insertReturning(TFbTransaction& tr, const QString& sql, const QVariantList& values)
{
    return FibExecSQLTr(sql + QStringLiteral(" returning id"), values, &tr).toLongLong();
}

// A document written as a window saves one: in a transaction of its own, tried again while
// another workstation holds what it changes.
template <typename Body>
qint64 saveDocument(TFbDatabase& db, Body body)
{
    qint64 id = 0;
    FbWriteRetrying(&db, 60000, [&](TFbTransaction& tr) { id = body(tr); });
    return id;
}

// One workstation: after "go", Documents documents (or documents for Seconds seconds), each followed
// by the recalculation of its balances, the program's applier taking what that left; answers
// "done <documents> <receipts> <recalculations that did not finish>", then its notices, a line
// each, and "end"; its applier goes on until "quit".
int balanceWorkstation(const QStringList& Args)
{
    const std::unique_ptr<TFbDatabase> db = sysdba(Args.value(0));
    db->connect();
    const int index = Args.value(1).toInt();
    const int documents = Args.value(2).toInt();
    const qint64 goods = Args.value(3).toLongLong();
    const qint64 batchInvoice = Args.value(4).toLongLong();
    const qint64 batch = Args.value(5).toLongLong();
    const int seconds = Args.value(6).toInt();
    QStringList notices;
    const TScopedSetting<NoticeFunc> hook{SetNoticeFunc, [&](const QString& msg, const QString& header, int, int) {
                                              notices << (header + QStringLiteral(": ") + msg).simplified();
                                          }};
    TDMStock stock(db.get());
    TestPeerIO::WriteLine(QStringLiteral("ready"));
    if (TestPeerIO::ReadLine() != QStringLiteral("go"))
        return 1;
    QElapsedTimer clock;
    clock.start();
    int unfinished = 0;
    int made = 0;
    int receipts = 0;
    for (int i = 0; seconds > 0 ? clock.elapsed() < seconds * 1000LL : i < documents; ++i) {
        bool applied = false;
        switch ((i + index) % 3) {
        case 0: { // a sale of 1 or of 1/2 from the shared batch
            const qint64 out = saveDocument(*db, [&](TFbTransaction& tr) {
                const qint64 doc = insertReturning(
                    tr, QStringLiteral("insert into out_invoices (date_doc, id_storage) values (?, ?)"), {kDay, kStorage});
                FibExecSQLTr(QStringLiteral("insert into out_invoices_rows (id_out_invoices, id_in_invoices_rows, "
                                            "quantity, quantity_dnmr) values (?, ?, 1, ?)"),
                             {doc, batch, i % 2 == 0 ? 1 : 2}, &tr);
                return doc;
            });
            applied = stock.SetGoodsBalances({}, {out}, true, nullptr);
            break;
        }
        case 1: { // a receipt of the same goods: a batch of its own, the same registries
            const qint64 in = saveDocument(*db, [&](TFbTransaction& tr) {
                const qint64 doc = insertReturning(
                    tr, QStringLiteral("insert into in_invoices (date_doc, id_storage) values (?, ?)"), {kDay, kStorage});
                FibExecSQLTr(QStringLiteral("insert into in_invoices_rows (id_in_invoices, id_goods, quantity, "
                                            "quantity_dnmr) values (?, ?, 3, 1)"),
                             {doc, goods}, &tr);
                return doc;
            });
            applied = stock.SetGoodsBalances({in}, {}, true, nullptr);
            ++receipts;
            break;
        }
        default: // the shared batch's quantity corrected in its incoming invoice
            saveDocument(*db, [&](TFbTransaction& tr) {
                FibExecSQLTr(QStringLiteral("update in_invoices_rows set quantity = quantity + 1 where id = ?"), {batch},
                             &tr);
                return batch;
            });
            applied = stock.SetGoodsBalances({batchInvoice}, {}, true, nullptr);
            break;
        }
        unfinished += applied ? 0 : 1;
        ++made;
        // Between two documents the workstation's events run, its applier's among them.
        QCoreApplication::processEvents();
    }
    TestPeerIO::WriteLine(QStringLiteral("done %1 %2 %3").arg(made).arg(receipts).arg(unfinished));
    for (const QString& notice : notices)
        TestPeerIO::WriteLine(notice);
    TestPeerIO::WriteLine(QStringLiteral("end"));
    // The applier's runs and retries go on while the workstation waits.
    return TestPeerIO::ReadLine() == QStringLiteral("quit") ? 0 : 1;
}

[[maybe_unused]] const bool registered = RegisterTestPeerRole(QStringLiteral("balance-workstation"), balanceWorkstation);

} // namespace

class StockPeers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString file = QStringLiteral("stock.fdb");
        name = server.databaseName(file);
        bool old = false;
        const int upTo = qEnvironmentVariableIntValue("OST_BALANCE_PEERS_SCHEMA", &old);
        if (old) {
            std::unique_ptr<TFbDatabase> creator = server.sysdbaDatabase(file);
            CreateDatabaseUpTo(*creator, upTo);
            creator->disconnect();
        } else {
            server.copyTemplateDatabase(file);
        }
        db = sysdba(name);
        db->connect();
    }

    qint64 insert(const QString& sql, const QVariantList& values)
    {
        return FibExecSQL(sql + QStringLiteral(" returning id"), values, db.get()).toLongLong();
    }

    FirebirdServer server;
    QString name;
    std::unique_ptr<TFbDatabase> db;
};

TEST_F(StockPeers, BalancesEqualTheDocumentsAfterManyWorkstationsChangedThemAtOnce)
{
    const qint64 goods = insert(QStringLiteral("insert into goods (name) values ('Общий товар')"), {});
    const qint64 batchInvoice =
        insert(QStringLiteral("insert into in_invoices (date_doc, id_storage) values (?, ?)"), {kDay, kStorage});
    const qint64 batch = insert(QStringLiteral("insert into in_invoices_rows (id_in_invoices, id_goods, quantity, "
                                               "quantity_dnmr) values (?, ?, 1000, 1)"),
                                {batchInvoice, goods});
    TDMStock stock(db.get());
    QStringList notices;
    const TScopedSetting<NoticeFunc> hook{SetNoticeFunc, [&](const QString& msg, const QString& header, int, int) {
                                              notices << header + QStringLiteral(": ") + msg;
                                          }};
    ASSERT_TRUE(stock.SetGoodsBalances({batchInvoice}, {}, true, nullptr));

    const int workstations = peers();
    std::vector<std::unique_ptr<TestPeer>> running;
    for (int i = 0; i < workstations; ++i) {
        running.push_back(std::make_unique<TestPeer>(
            QStringLiteral("balance-workstation"),
            QStringList{name, QString::number(i), QString::number(kDocumentsPerPeer), QString::number(goods),
                        QString::number(batchInvoice), QString::number(batch), QString::number(peerSeconds())}));
    }
    for (auto& peer : running)
        ASSERT_EQ(QStringLiteral("ready"), peer->receive());
    for (auto& peer : running)
        peer->send(QStringLiteral("go"));
    int unfinished = 0;
    int documents = 0;
    int receipts = 0;
    // The most changes seen pending while the workstations work (read between their lines).
    qint64 mostPending = 0;
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout,
                     [&] { mostPending = std::max(mostPending, TPendingBalancesApplier::PendingCount(*db)); });
    sample.start(250);
    const int waitMs = std::max(TestPeerWaitMs, peerSeconds() * 1000 + 120000);
    for (auto& peer : running) {
        const QStringList done = peer->receive(waitMs).split(u' ');
        ASSERT_EQ(QStringLiteral("done"), done.value(0)) << peer->errors().toStdString();
        documents += done.value(1).toInt();
        receipts += done.value(2).toInt();
        unfinished += done.value(3).toInt();
        for (QString line = peer->receive(); line != QStringLiteral("end") && !line.isEmpty(); line = peer->receive())
            notices << line;
    }

    sample.stop();
    // What did not finish is the workstations' appliers' to apply: none is applied here.
    QElapsedTimer clock;
    clock.start();
    const int pendingAtEnd = int(TPendingBalancesApplier::PendingCount(*db));
    // A guard against a hang only: on an idle machine it takes a retry period or two.
    const bool none = PumpUntil([&] { return TPendingBalancesApplier::PendingCount(*db) == 0; }, 600000);
    const double seconds = double(clock.elapsed()) / 1000;
    for (auto& peer : running) {
        peer->send(QStringLiteral("quit"));
        EXPECT_EQ(0, peer->finish()) << peer->errors().toStdString();
    }

    const TStockCheck check = ReadStock(*db);
    TRational sum(0);
    int batches = 0;
    int drifted = 0;
    for (const TStockBatch& b : check.Batches) {
        if (b.Goods != goods)
            continue;
        ++batches;
        sum = sum + b.Balance;
        sum.Normalize();
        drifted += b.Balance == b.Documents ? 0 : 1;
    }
    const TStockBatch shared = check.Batch(batch) ? *check.Batch(batch) : TStockBatch{};
    const TStockRegistry onStorage = check.Registry(goods, kStorage) ? *check.Registry(goods, kStorage) : TStockRegistry{};
    const TStockRegistry overAll = check.Registry(goods, QVariant()) ? *check.Registry(goods, QVariant()) : TStockRegistry{};
    std::cout << "[ balances ] " << workstations << " workstations, " << documents << " documents; recalculations "
              << "left to the applier: " << unfinished << "; most pending seen meanwhile: " << mostPending
              << "; pending when they were done: " << pendingAtEnd
              << ", none left after " << seconds << " s (retry period " << TDMStock::RetryMs / 1000 << " s); shared batch "
              << RationalText(shared.Balance).toStdString() << ", by its documents "
              << RationalText(shared.Documents).toStdString() << "; batches that differ: " << drifted << " of "
              << batches << "; sum of batches " << RationalText(sum).toStdString() << ", registry of the storage "
              << RationalText(onStorage.Balance).toStdString() << ", over all storages "
              << RationalText(overAll.Balance).toStdString() << std::endl;

    EXPECT_TRUE(none);
    EXPECT_EQ(0, check.Pending);
    EXPECT_EQ(1 + receipts, batches);
    EXPECT_EQ(0, drifted);
    EXPECT_EQ(QStringList(), check.Drifts);
    EXPECT_EQ(RationalText(shared.Documents), RationalText(shared.Balance));
    EXPECT_EQ(RationalText(sum), RationalText(onStorage.Balance));
    EXPECT_EQ(RationalText(sum), RationalText(overAll.Balance));
    for (const QString& notice : notices)
        EXPECT_FALSE(notice.contains(kRawConflict)) << notice.toStdString();
}
