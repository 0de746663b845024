#include "testkit/StockBalances.h"

#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"

#include <QHash>
#include <QMap>
#include <functional>
#include <utility>

namespace {

// A quantity as the procedures read it: Null as 0, a denominator of 0 or Null as 1.
TRational quantity(const QVariant& Numerator, const QVariant& Denominator)
{
    const int d = Denominator.toInt();
    return TRational(Numerator.toLongLong(), d == 0 ? 1 : d);
}

void add(TRational& Sum, TRational Value)
{
    Sum = Sum + Value;
    Sum.Normalize();
}

void eachRow(TFbTransaction& tr, const QString& Sql, const std::function<void(const QVariantList&)>& Row)
{
    TFbQuery q(&tr);
    q.setSQL(Sql);
    q.execute();
    for (bool more = !q.eof(); more; more = q.next())
        Row(q.row());
    q.close();
}

QString storageText(const QVariant& Storage)
{
    return Storage.isNull() ? QStringLiteral("all storages") : QStringLiteral("storage ") + Storage.toString();
}

// A registry's key: goods, then storage with Null (over all storages) first.
using TRegistryKey = std::pair<qint64, std::pair<bool, qint64>>;

TRegistryKey registryKey(qint64 Goods, const QVariant& Storage)
{
    return {Goods, {!Storage.isNull(), Storage.isNull() ? 0 : Storage.toLongLong()}};
}

} // namespace

QString RationalText(TRational r)
{
    if (r.Denominator == 0 || r.Numerator == 0)
        r.Denominator = 1;
    r.Normalize();
    return QStringLiteral("%1/%2").arg(r.Numerator).arg(r.Denominator);
}

const TStockBatch* TStockCheck::Batch(qint64 Id) const
{
    for (const TStockBatch& b : Batches)
        if (b.Id == Id)
            return &b;
    return nullptr;
}

const TStockRegistry* TStockCheck::Registry(qint64 Goods, const QVariant& Storage) const
{
    for (const TStockRegistry& r : Registries)
        if (registryKey(r.Goods, r.Storage) == registryKey(Goods, Storage))
            return &r;
    return nullptr;
}

TStockCheck ReadStock(TFbDatabase& db)
{
    TStockCheck check;
    TFbTransaction tr(&db);
    tr.setParams(false, true, false);
    TFbTransactionScope scope(tr);

    QHash<qint64, int> batchAt;
    eachRow(tr,
            QStringLiteral("select r.id, r.id_goods, i.id_storage, r.quantity, r.quantity_dnmr, r.balance, "
                           "r.balance_dnmr, g.balance, g.balance_dnmr, "
                           "(select count(*) from in_invoices_rows_reg c where c.id_in_invoices_rows = r.id) "
                           "from in_invoices_rows r left join in_invoices i on i.id = r.id_in_invoices "
                           "left join in_invoices_rows_reg g on g.id_in_invoices_rows = r.id order by r.id"),
            [&](const QVariantList& v) {
                if (v.value(9).toInt() > 1)
                    check.Drifts << QStringLiteral("batch %1: %2 register rows").arg(v.value(0).toLongLong()).arg(v.value(9).toInt());
                if (batchAt.contains(v.value(0).toLongLong()))
                    return;
                TStockBatch b;
                b.Id = v.value(0).toLongLong();
                b.Goods = v.value(1).toLongLong();
                b.Storage = v.value(2);
                b.Documents = quantity(v.value(3), v.value(4));
                b.Balance = quantity(v.value(5), v.value(6));
                b.Register = quantity(v.value(7), v.value(8));
                batchAt.insert(b.Id, int(check.Batches.size()));
                check.Batches << b;
            });
    eachRow(tr,
            QStringLiteral("select g.id_in_invoices_rows from in_invoices_rows_reg g where not exists "
                           "(select 1 from in_invoices_rows r where r.id = g.id_in_invoices_rows)"),
            [&](const QVariantList& v) {
                check.Drifts << QStringLiteral("register row of batch %1, which does not exist").arg(v.value(0).toString());
            });
    eachRow(tr,
            QStringLiteral("select id_in_invoices_rows, quantity, quantity_dnmr from out_invoices_rows "
                           "where id_in_invoices_rows is not null"),
            [&](const QVariantList& v) {
                const auto at = batchAt.constFind(v.value(0).toLongLong());
                if (at != batchAt.cend())
                    add(check.Batches[*at].Documents, -quantity(v.value(1), v.value(2)));
            });

    QMap<TRegistryKey, TStockRegistry> registries;
    auto registry = [&](qint64 Goods, const QVariant& Storage) -> TStockRegistry& {
        TStockRegistry& r = registries[registryKey(Goods, Storage)];
        r.Goods = Goods;
        r.Storage = Storage;
        return r;
    };
    eachRow(tr,
            QStringLiteral("select id_in_invoices_rows, id_goods, id_storage, quantity, quantity_dnmr from goods_reg_curr"),
            [&](const QVariantList& v) {
                ++check.Pending;
                const TRational q = quantity(v.value(3), v.value(4));
                const auto at = batchAt.constFind(v.value(0).toLongLong());
                if (!v.value(0).isNull() && at != batchAt.cend())
                    add(check.Batches[*at].Pending, q);
                if (v.value(1).isNull())
                    return;
                if (!v.value(2).isNull())
                    add(registry(v.value(1).toLongLong(), v.value(2)).Pending, q);
                add(registry(v.value(1).toLongLong(), QVariant()).Pending, q);
            });
    QMap<TRegistryKey, int> stored;
    eachRow(tr, QStringLiteral("select id_goods, id_storage, balance, balance_dnmr from goods_registries"),
            [&](const QVariantList& v) {
                const QVariant storage = v.value(1).isNull() ? QVariant() : v.value(1);
                add(registry(v.value(0).toLongLong(), storage).Balance, quantity(v.value(2), v.value(3)));
                ++stored[registryKey(v.value(0).toLongLong(), storage)];
            });
    scope.commit();

    for (const TStockBatch& b : std::as_const(check.Batches)) {
        TRational applied = b.Balance;
        add(applied, b.Pending);
        if (applied != b.Documents)
            check.Drifts << QStringLiteral("batch %1: balance %2, pending %3, by its documents %4")
                                .arg(b.Id)
                                .arg(RationalText(b.Balance), RationalText(b.Pending), RationalText(b.Documents));
        if (b.Register != b.Balance)
            check.Drifts << QStringLiteral("batch %1: balance %2, its register row %3")
                                .arg(b.Id)
                                .arg(RationalText(b.Balance), RationalText(b.Register));
        if (b.Goods == 0)
            continue;
        if (!b.Storage.isNull())
            add(registry(b.Goods, b.Storage).Batches, applied);
        add(registry(b.Goods, QVariant()).Batches, applied);
    }
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        if (it.value() > 1)
            check.Drifts << QStringLiteral("goods %1 on %2: %3 registries")
                                .arg(it.key().first)
                                .arg(storageText(registries.value(it.key()).Storage))
                                .arg(it.value());
    for (const TStockRegistry& r : std::as_const(registries)) {
        check.Registries << r;
        TRational applied = r.Balance;
        add(applied, r.Pending);
        if (applied != r.Batches)
            check.Drifts << QStringLiteral("goods %1 on %2: registry %3, pending %4, its batches %5")
                                .arg(r.Goods)
                                .arg(storageText(r.Storage), RationalText(r.Balance), RationalText(r.Pending),
                                     RationalText(r.Batches));
    }
    return check;
}
