/*
 * Runs batch changes over goods and goods groups, each on values handed in by the caller and each
 * polling an optional progress object for a stop. Copying a mark-up row and the mass attribute
 * change use one transaction each, while the rate correction takes one per pass. A scope object
 * guards each transaction and only an explicit commit keeps the work, so the place of the commit
 * decides what a stop leaves: nothing for the copy, the rows done so far for the others. Rows are
 * fetched whole before the updates that follow from them.
 */
#include "refbooks/r7RefGoodsGroupsOps.h"

#include "core/Progress.h"
#include "core/Variants.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/IDArrayUnit.h"
#include "dbkit/kmFib.h"

#include <cmath>

namespace {

// A null Progress means that nobody can ask for a stop, so the run goes to its end.
bool GoodsGroupsStopped(IProgress* Progress)
{
    return Progress && Progress->stopRequested();
}

// Storage 0 means the row common to all storages, which is stored with a null id_storage: 7 stays
// 7, 0 becomes null.
QVariant StorageValue(qint64 ID)
{
    return ID == 0 ? VarNull() : QVariant(ID);
}

// Every row of the statement in the transaction.
QList<QVariantList> GoodsGroupsRows(const QString& Sql, const QVariantList& Values, TFbTransaction* Tr)
{
    TFbQuery q(Tr);
    q.setSQL(Sql);
    // Binding is by position, so the order of Values has to follow the order of the parameters in
    // the statement.
    for (int i = 0; i < Values.size(); ++i)
        q.setParam(i, Values.at(i));
    q.execute();
    QList<QVariantList> rows;
    while (!q.eof()) {
        rows.append(q.row());
        q.next();
    }
    return rows;
}

// One pass of "Корр.ставки": the first row of each goods item gives its value.
int CorrectRatesPass(TFbDatabase* DB, const QString& Select, const QString& Update, bool AsInteger,
                     IProgress* Progress, bool& Stopped)
{
    TFbTransaction tr(DB);
    tr.setParams(true, false, true);
    TFbTransactionScope scope(tr);
    // All rows are fetched before the first update, so the select does not meet goods this pass
    // has already changed.
    const QList<QVariantList> rows = GoodsGroupsRows(Select, {}, &tr);
    if (Progress) {
        Progress->setMax(rows.size());
        Progress->setPosition(0);
    }
    TFbQuery update(&tr);
    update.setSQL(Update);
    update.prepare();
    qint64 previous = 0;
    // Needed beside previous: without it a first row whose id is 0 would equal the initial
    // previous and be skipped.
    bool first = true;
    int position = 0;
    for (const QVariantList& row : rows) {
        if (GoodsGroupsStopped(Progress)) {
            Stopped = true;
            break;
        }
        const qint64 id = row.at(0).toLongLong();
        // Repeats are recognised only against the row before, which is why Select has to be
        // ordered by the goods id. For rows (5,10), (5,20), (7,10) goods 5 gets 10, its second row
        // is passed over, and goods 7 gets 10.
        if (first || id != previous) {
            // The integer form rounds to the nearest whole number, halves away from zero: 12.4
            // becomes 12 and 12.5 becomes 13.
            const QVariant value = AsInteger ? QVariant(qint64(std::llround(row.at(1).toDouble()))) : row.at(1);
            update.setParam(0, value);
            update.setParam(1, id);
            update.execute();
        }
        first = false;
        previous = id;
        if (Progress)
            Progress->setPosition(++position);
    }
    // Reached after a stop as well, since the loop is left by break: goods updated before the stop
    // keep their new value.
    scope.commit();
    return int(rows.size());
}

} // namespace

bool DuplicateGoodsGroupsAttrib(TFbDatabase* DB, const TGoodsGroupsAttribRow& Source, const QList<qint64>& Storages,
                                IProgress* Progress)
{
    TFbTransaction tr(DB);
    tr.setParams(true, true, true);
    TFbTransactionScope scope(tr);
    TFbQuery q(&tr);
    // Firebird compares the matching columns with null equal to null, so the common row with its
    // null id_storage is updated when it exists rather than added a second time.
    q.setSQL(QStringLiteral(
        "update or insert into goods_groups_attribs (id_goods_groups,id_storage,price_percent,price_percent1,"
        "price_percent_discount,price_percent_discount1,max_price)  values (:id_goods_groups,:id_storage,"
        ":price_percent,:price_percent1,:price_percent_discount,:price_percent_discount1,:max_price)  "
        "matching(id_goods_groups,id_storage)"));
    q.prepare();
    for (qint64 storage : Storages) {
        if (GoodsGroupsStopped(Progress))
            return false;  // the scope rolls the run back
        // The source row would only be overwritten with its own values. Both sides use 0 for the
        // common row, so that one is skipped too when it is the source.
        if (storage == Source.IDStorage)
            continue;
        // The order repeats the parameter order of the statement above, because the loop below
        // binds by index. A cleared maximum price is written as 0, while an empty percent goes in
        // as null.
        const QVariantList values = {Source.IDGoodsGroups,     StorageValue(storage),
                                     Source.PricePercent,      Source.PricePercent1,
                                     Source.PricePercentDiscount, Source.PricePercentDiscount1,
                                     VarIsClear(Source.MaxPrice) ? QVariant(0) : Source.MaxPrice};
        for (int i = 0; i < values.size(); ++i)
            q.setParam(i, VarIsEmpty(values.at(i)) ? VarNull() : values.at(i));
        q.execute();
    }
    // A stop asked for during the last write is still honoured: the commit has not happened yet,
    // so nothing of the run remains.
    if (GoodsGroupsStopped(Progress))
        return false;
    scope.commit();
    return true;
}

TCorrectRatesResult CorrectGoodsRates(TFbDatabase* DB, IProgress* Progress)
{
    TCorrectRatesResult result;
    if (Progress)
        Progress->setText(QStringLiteral("Ставки НДС"));
    result.NdsRows = CorrectRatesPass(
        DB,
        QStringLiteral("select g.id as id_goods,gg.nds from goods g  join goods_groups_ref ggr on g.id = ggr.id_goods  "
                       "join goods_groups gg on gg.id = ggr.id_goods_groups  where gg.NDS is not null and g.nds <> "
                       "gg.nds order by g.id"),
        QStringLiteral("update goods set nds = :nds where id = :id"), false, Progress, result.Stopped);
    // The passes share result.Stopped by reference. After a stop in the VAT pass the second pass
    // is not begun and MaxPercentRows stays 0.
    if (result.Stopped)
        return result;
    if (Progress)
        Progress->setText(QStringLiteral("Максимальные проценты наценок"));
    result.MaxPercentRows = CorrectRatesPass(
        DB,
        QStringLiteral("select g.id as id_goods,gg.max_percent from goods g  join goods_groups_ref ggr on g.id = "
                       "ggr.id_goods  join goods_groups gg on gg.id = ggr.id_goods_groups  where gg.max_percent is not "
                       "null and g.maxpercent <> gg.max_percent order by g.id"),
        QStringLiteral("update goods set maxpercent = :maxpercent where id = :id"), true, Progress, result.Stopped);
    return result;
}

TGoodsAttrMassResult EditGoodsAttributesMassRun(TFbDatabase* DB, const TGoodsAttrMassValues& Values,
                                                const QString& GroupCondition, const TIDArray* IDArr,
                                                const QList<qint64>& Storages, IProgress* Progress)
{
    TGoodsAttrMassResult result;
    TFbTransaction tr(DB);
    tr.setParams(true, true, true);
    TFbTransactionScope scope(tr);
    // Saved through the same transaction and before the first select, because the condition may
    // refer to the saved id sets.
    if (IDArr)
        IDArr->Save(&tr);
    // An always true condition keeps "where" and "and" in the statements below valid when no group
    // restricts the goods; the run then covers all goods.
    const QString condition = GroupCondition.isEmpty() ? QStringLiteral("1=1") : GroupCondition;
    // Shared by the normal end and each stop, so a stopped run is committed too. Stopped must be
    // set before the call, as the result is copied on return.
    auto finish = [&] {
        scope.commit();
        return result;
    };

    if (Values.Nds) {
        if (Progress)
            Progress->setText(QStringLiteral("Изменение НДС"));
        // The goods of the groups once each, code groups included: the condition is on g.id and g.code.
        const QList<QVariantList> rows =
            GoodsGroupsRows(QStringLiteral("select g.id,g.nds from goods g where ") + condition, {}, &tr);
        for (const QVariantList& row : rows) {
            ++result.Found;
            // A null rate counts as different, so goods without VAT get the value as well.
            if (VarIsNull(row.at(1)) || row.at(1).toInt() != *Values.Nds) {
                FibExecSQLTr(QStringLiteral(" update goods set nds=:nds where id = :id"), {*Values.Nds, row.at(0)}, &tr);
                ++result.Changed;
            }
            // Polled after the row is handled, so Found and Changed include the row during which
            // the stop came.
            if (GoodsGroupsStopped(Progress)) {
                result.Stopped = true;
                return finish();
            }
        }
    }

    const bool attributes = Values.IsRequired || Values.MinQuantity || Values.MinLot || Values.MinLotStart;
    const QList<qint64> storages = Storages.isEmpty() ? QList<qint64>{0} : Storages;
    // With only VAT to change the list is empty and the attribute part is skipped. Otherwise no
    // chosen storages means one round for storage 0, the common rows.
    for (qint64 storage : attributes ? storages : QList<qint64>{}) {
        if (Progress)
            Progress->setText(storage == 0 ? QStringLiteral("Все склады")
                                           : FIBQueryValue(QStringLiteral("select name from orgs where id = :id"),
                                                           {storage}, &tr)
                                                 .toString());
        // "is not distinct from" also matches null with null, which lets one statement serve a
        // storage's own rows and the common ones.
        const QList<QVariantList> rows = GoodsGroupsRows(
            QStringLiteral("select g.id, ga.id as id1 ,ga.isrequired,ga.min_quantity,ga.min_lot,ga.min_lot_start from "
                           "goods g join goods_attributes ga on g.id=ga.id_goods where ga.id_storage is not distinct "
                           "from :id_storage and ") +
                condition,
            {StorageValue(storage)}, &tr);
        for (const QVariantList& row : rows) {
            ++result.Found;
            QStringList sets;
            QVariantList values;
            // Columns 2 to 5 of the select stand in the same order as the fields table below, so
            // field i is compared with column 2 + i; both lists have to change together.
            auto differs = [&row](int Column, int Value) { return VarIsNull(row.at(Column)) || row.at(Column).toInt() != Value; };
            const std::pair<const std::optional<int>*, const char*> fields[] = {
                {&Values.IsRequired, "isrequired = :isrequired"},
                {&Values.MinQuantity, "min_quantity=:min_quantity"},
                {&Values.MinLot, "min_lot=:min_lot"},
                {&Values.MinLotStart, "min_lot_start=:min_lot_start"}};
            for (int i = 0; i < 4; ++i) {
                const std::optional<int>& value = *fields[i].first;
                if (value && differs(2 + i, *value)) {
                    sets.append(QString::fromLatin1(fields[i].second));
                    values.append(*value);
                }
            }
            // Only the differing fields are written. If min_quantity and min_lot differ, the
            // values are those two followed by the attribute row's id, matching the statement's
            // parameters from left to right.
            if (!sets.isEmpty()) {
                values.append(row.at(1));
                FibExecSQLTr(QStringLiteral("update goods_attributes set ") + sets.join(u',') + QStringLiteral(" where id=:id"),
                             values, &tr);
                ++result.Changed;
            }
            if (GoodsGroupsStopped(Progress)) {
                result.Stopped = true;
                return finish();
            }
        }
        // Catches a stop that arrives while a storage has no matching rows, when the check inside
        // the loop is not reached.
        if (GoodsGroupsStopped(Progress)) {
            result.Stopped = true;
            return finish();
        }
    }
    return finish();
}
