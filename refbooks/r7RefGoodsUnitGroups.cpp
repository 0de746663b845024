/*
 * Puts goods into a goods group in one of two ways, chosen by the group's own row. A group with a
 * category gets link rows in goods_groups_ref, while one without a category shows membership
 * through the code's prefix, so its goods are recoded. The group is read and checked before the
 * loop, and both ways write through the same transaction, which is committed once after the last
 * item.
 */
#include "refbooks/r7RefGoodsUnitGroups.h"

#include "core/Exception.h"
#include "core/Variants.h"
#include "core/kmVariants.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitGoods.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/kmFib.h"

namespace {

// Digits a goods code has after its group's code.
constexpr int kGoodsCodeDigits = 10;

} // namespace

// An exception leaves before the commit, so items already handled are not kept. A goods ID listed
// twice does no harm: the second pass finds the link or the new code in place.
void AddGoodsToGroup(TDM& Dm, const QList<qint64>& GoodsIDs, qint64 ID_GROUP)
{
    TFbTransaction tr(Dm.FibDB());
    tr.setParams(true, false, false);
    TFbTransactionScope scope(tr);
    const QVariantList group = FIBQueryValues(
        QStringLiteral("select id, id_goods_groups_cat, code from goods_groups where id = :id"), {ID_GROUP}, &tr);
    if (group.isEmpty() || VarIsClear(group.value(0)))
        throw Exception(QStringLiteral("Не найдена товарная группа с ID = ") + QString::number(ID_GROUP));
    const bool categorised = !VarIsClear(group.value(1));
    // Padding blanks would lengthen the prefix and spoil both the comparison and the length sum
    // below.
    const QString groupCode = ::AsString(group.value(2)).trimmed();
    // An empty prefix matches any code, so goods coded "123" would pass as already grouped and be
    // skipped silently.
    if (!categorised && groupCode.isEmpty())
        throw Exception(QStringLiteral("У товарной группы не указан код"));

    for (const qint64 goods : GoodsIDs) {
        if (categorised) {
            // rdb$database holds exactly one row, so the select yields one link, or nothing when
            // the link exists.
            FibExecSQLTr(QStringLiteral("insert into goods_groups_ref(id_goods,id_goods_groups) select :id_goods,"
                                        ":id_goods_groups from rdb$database where not exists(select 1 from "
                                        "goods_groups_ref where id_goods = :id_goods and id_goods_groups = "
                                        ":id_goods_groups)"),
                         {goods, ID_GROUP}, &tr);
            continue;
        }
        const QString code = ::AsString(FIBQueryValue(QStringLiteral("select code from goods where id = :id"), {goods}, &tr));
        // A code equal to the group's code is not under it, hence the length test.
        if (code.startsWith(groupCode) && code.length() > groupCode.length())
            continue;  // already under the group's code
        // For group "12" this takes the highest 12-character code starting with "12". The fixed
        // length leaves out codes of deeper or shorter form. The transaction sees its own updates,
        // so the next item counts on from the code just given.
        const QString last = ::AsString(FIBQueryValue(
            QStringLiteral("select max(code) from goods where code starting with :code and char_length(code) = :len"),
            {groupCode, int(groupCode.length() + kGoodsCodeDigits)}, &tr));
        // With no such code yet, numbering starts from the bare group code.
        const QString next = TDMGoods::GetNextCodeGoods(last.isEmpty() ? groupCode : last, int(groupCode.length()));
        FibExecSQLTr(QStringLiteral("update goods set code = :code where id = :id"), {next, goods}, &tr);
    }
    scope.commit();
}
