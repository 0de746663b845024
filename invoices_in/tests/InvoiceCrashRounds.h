// The rounds of a crash test of an invoice save: a saver process killed at random moments, and
// the database checked after each kill for documents left half written.
#ifndef INVOICES_IN_TESTS_INVOICECRASHROUNDS_H
#define INVOICES_IN_TESTS_INVOICECRASHROUNDS_H

#include "dbkit/FbDatabase.h"
#include "dbkit/kmFib.h"
#include "testkit/TempDatabase.h"
#include "testkit/TestPeer.h"

#include <QMap>
#include <QRandomGenerator>
#include <QStringList>
#include <QThread>
#include <gtest/gtest.h>

// Twenty rounds of the peer Role (Args after the database's path), each killed after one to four
// reports "saved <id> <rows>". After each kill: every document of <Kind>_invoices whole
// (doc_status 1), each new one with the rows it reported, the first (edited over and over) with
// a row, and each query of Broken counting 0.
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
        db.disconnect();
    }
    EXPECT_GT(saves, 20);
}

#endif // INVOICES_IN_TESTS_INVOICECRASHROUNDS_H
