// The rounds of a crash test of an invoice save: a saver process killed at random moments, and
// the database checked after each kill for documents left half written.
#ifndef INVOICES_IN_TESTS_INVOICECRASHROUNDS_H
#define INVOICES_IN_TESTS_INVOICECRASHROUNDS_H

#include "datamodule/DBMainUnitStock.h"
#include "dbkit/FbDatabase.h"
#include "dbkit/kmFib.h"
#include "testkit/StockBalances.h"
#include "testkit/TempDatabase.h"
#include "testkit/TestPeer.h"

#include <QMap>
#include <QRandomGenerator>
#include <QStringList>
#include <QThread>
#include <gtest/gtest.h>
#include <iostream>

// Twenty rounds of the peer Role (Args after the database's path), each killed after one to four
// reports "saved <id> <rows>". After each kill: every document of <Kind>_invoices whole
// (doc_status 1), each new one with the rows it reported, the first (edited over and over) with
// a row, each query of Broken counting 0, and every batch and goods registry equal to what the
// documents give, the balance changes the kill left pending counted in. After the last round
// what is left pending is applied, as the retry timer does, and must then leave nothing to count.
inline void RunKilledSaverRounds(TempDatabase& base, const QString& Role, const QStringList& Args, const QString& Kind,
                                 quint32 Seed, const QList<const char*>& Broken)
{
    auto value = [](TFbDatabase& db, const QString& sql, const QVariantList& params = {}) {
        return FIBQueryValue(sql, params, &db).toLongLong();
    };
    const QString docs = Kind + QStringLiteral("_invoices");
    const QString rowsOf = QStringLiteral("select count(*) from %1_rows where id_%1 = ?").arg(docs);
    QMap<qint64, int> reported;  // new invoices: rows as saved
    int saves = 0;
    QStringList pending; // balance changes left pending after each round
    QRandomGenerator random(Seed);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        {
            TestPeer peer(Role, QStringList{base.path()} + Args);
            const int lines = 1 + int(random.bounded(4));
            for (int i = 0; i < lines; ++i) {
                const QStringList line = peer.receive().split(u' ');
                ASSERT_EQ(QStringLiteral("saved"), line.value(0)) << line.join(u' ').toStdString();
                ++saves;
                reported.insert(line.value(1).toLongLong(), line.value(2).toInt());
            }
            QThread::msleep(random.bounded(40));
            peer.kill();
        }
        base.db().connect();
        TFbDatabase& db = base.db();
        const qint64 stored = value(db, QStringLiteral("select min(id) from ") + docs);
        EXPECT_EQ(0, value(db, QStringLiteral("select count(*) from %1 where doc_status is distinct from 1").arg(docs)));
        for (auto it = reported.cbegin(); it != reported.cend(); ++it) {
            if (it.key() != stored) {
                EXPECT_EQ(it.value(), value(db, rowsOf, {it.key()})) << it.key();
            }
        }
        EXPECT_GE(value(db, rowsOf, {stored}), 1);
        for (const char* broken : Broken)
            EXPECT_EQ(0, value(db, QString::fromLatin1(broken))) << broken;
        const TStockCheck stock = ReadStock(db);
        EXPECT_EQ(QStringList(), stock.Drifts);
        pending << QString::number(stock.Pending);
        db.disconnect();
    }
    EXPECT_GT(saves, 20);
    std::cout << "[ stock ] balance changes pending after each round: " << pending.join(u' ').toStdString() << std::endl;
    base.db().connect();
    TDMStock stock(&base.db());
    EXPECT_TRUE(stock.SetGoodsBalances({}, {}, true, nullptr));
    const TStockCheck applied = ReadStock(base.db());
    EXPECT_EQ(0, applied.Pending);
    EXPECT_EQ(QStringList(), applied.Drifts);
}

#endif // INVOICES_IN_TESTS_INVOICECRASHROUNDS_H
