// Several workstations on one real Firebird server sell from one batch, receive the same goods
// and correct that batch's quantity at once, each applying the balance changes of its documents
// as the document windows do. At the end every balance equals what the documents say.
//
// OST_BALANCE_PEERS_SCHEMA=<version> builds the shared database from the schema scripts up to
// that version instead (an older program's procedures), to compare.
#include "datamodule/DBMainUnitStock.h"

#include "core/ScopedValue.h"
#include "core/Variants.h"
#include "core/kmRationalUnit.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/kmFib.h"
#include "services/NoticeHook.h"
#include "testkit/FirebirdServer.h"
#include "testkit/StockBalances.h"
#include "testkit/TempDatabase.h"
#include "testkit/TestPeer.h"

#include <QDate>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>

namespace {

constexpr int kPeers = 8;
constexpr int kDocumentsPerPeer = 30;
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

// One workstation: after "go", Documents documents, each followed by the recalculation of its
// balances; answers "done <recalculations that did not finish>" and then its notices, a line each.
int balanceWorkstation(const QStringList& Args)
{
    const std::unique_ptr<TFbDatabase> db = sysdba(Args.value(0));
    db->connect();
    const int index = Args.value(1).toInt();
    const int documents = Args.value(2).toInt();
    const qint64 goods = Args.value(3).toLongLong();
    const qint64 batchInvoice = Args.value(4).toLongLong();
    const qint64 batch = Args.value(5).toLongLong();
    QStringList notices;
    const TScopedSetting<NoticeFunc> hook{SetNoticeFunc, [&](const QString& msg, const QString& header, int, int) {
                                              notices << (header + QStringLiteral(": ") + msg).simplified();
                                          }};
    TDMStock stock(db.get());
    TestPeerIO::WriteLine(QStringLiteral("ready"));
    if (TestPeerIO::ReadLine() != QStringLiteral("go"))
        return 1;
    int unfinished = 0;
    for (int i = 0; i < documents; ++i) {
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
    }
    TestPeerIO::WriteLine(QStringLiteral("done %1").arg(unfinished));
    for (const QString& notice : notices)
        TestPeerIO::WriteLine(notice);
    TestPeerIO::WriteLine(QStringLiteral("end"));
    return 0;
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

    std::vector<std::unique_ptr<TestPeer>> peers;
    for (int i = 0; i < kPeers; ++i) {
        peers.push_back(std::make_unique<TestPeer>(
            QStringLiteral("balance-workstation"),
            QStringList{name, QString::number(i), QString::number(kDocumentsPerPeer), QString::number(goods),
                        QString::number(batchInvoice), QString::number(batch)}));
    }
    for (auto& peer : peers)
        ASSERT_EQ(QStringLiteral("ready"), peer->receive());
    for (auto& peer : peers)
        peer->send(QStringLiteral("go"));
    int unfinished = 0;
    for (auto& peer : peers) {
        const QString done = peer->receive();
        ASSERT_TRUE(done.startsWith(QStringLiteral("done "))) << done.toStdString() << peer->errors().toStdString();
        unfinished += done.mid(5).toInt();
        for (QString line = peer->receive(); line != QStringLiteral("end") && !line.isEmpty(); line = peer->receive())
            notices << line;
        EXPECT_EQ(0, peer->finish()) << peer->errors().toStdString();
    }

    // What did not finish is applied by the next run, as the module's retry timer does.
    const bool rest = stock.SetGoodsBalances({}, {}, true, nullptr);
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
    std::cout << "[ balances ] " << kPeers << " workstations x " << kDocumentsPerPeer << " documents; recalculations "
              << "left for later: " << unfinished << "; shared batch " << RationalText(shared.Balance).toStdString()
              << ", by its documents " << RationalText(shared.Documents).toStdString() << "; batches that differ: "
              << drifted << " of " << batches << "; sum of batches " << RationalText(sum).toStdString()
              << ", registry of the storage " << RationalText(onStorage.Balance).toStdString() << ", over all storages "
              << RationalText(overAll.Balance).toStdString() << std::endl;

    EXPECT_TRUE(rest);
    EXPECT_EQ(0, check.Pending);
    EXPECT_EQ(1 + kPeers * kDocumentsPerPeer / 3, batches);
    EXPECT_EQ(QStringList(), check.Drifts);
    EXPECT_EQ(RationalText(shared.Documents), RationalText(shared.Balance));
    EXPECT_EQ(RationalText(sum), RationalText(onStorage.Balance));
    EXPECT_EQ(RationalText(sum), RationalText(overAll.Balance));
    for (const QString& notice : notices)
        EXPECT_FALSE(notice.contains(kRawConflict)) << notice.toStdString();
}
