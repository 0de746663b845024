// The stock of a database checked against its documents: every batch (incoming row) against its
// incoming quantity less what its outgoing rows took, its register row against its balance, and
// every goods registry (by storage and over all storages) against the sum of its batches.
//
// Pending balance changes (GOODS_REG_CURR) are counted in: a saved document leaves them in its own
// transaction, and the recalculation applies and deletes them in one, so at every commit a batch's
// balance plus its pending changes equals its documents, however far the recalculation got. Read in
// one snapshot; nothing is written.
#ifndef TESTKIT_STOCKBALANCES_H
#define TESTKIT_STOCKBALANCES_H

#include "core/kmRationalUnit.h"

#include <QList>
#include <QStringList>
#include <QVariant>

class TFbDatabase;

struct TStockBatch
{
    qint64 Id = 0;
    qint64 Goods = 0;
    QVariant Storage; // of its incoming invoice
    TRational Balance;
    TRational Pending;   // changes not yet applied
    TRational Documents; // incoming quantity less the outgoing rows
    TRational Register;  // IN_INVOICES_ROWS_REG (0 when it has no row)
};

struct TStockRegistry
{
    qint64 Goods = 0;
    QVariant Storage; // Null: over all storages
    TRational Balance;
    TRational Pending;
    TRational Batches; // the sum of its batches, their pending changes applied
};

struct TStockCheck
{
    QList<TStockBatch> Batches;         // by id
    QList<TStockRegistry> Registries;   // by goods, then storage (over all storages first)
    int Pending = 0;                    // pending changes in the database
    // One line per batch, register row or registry that does not hold; empty when all hold.
    QStringList Drifts;

    const TStockBatch* Batch(qint64 Id) const;
    const TStockRegistry* Registry(qint64 Goods, const QVariant& Storage) const;
};

TStockCheck ReadStock(TFbDatabase& db);

// Reduced, as "n/d".
QString RationalText(TRational r);

#endif // TESTKIT_STOCKBALANCES_H
