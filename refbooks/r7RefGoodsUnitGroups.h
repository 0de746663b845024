// Group assignment of the goods window ("В группу"): makes goods members of a goods group. A
// group of a category gets a link row in GOODS_GROUPS_REF (none when the link is there); a group
// without a category (a code group) gives each goods item that is not yet under its code the next
// free code under it (TDMGoods::GetNextCodeGoods). The goods' other links and attributes stay.
#ifndef REFBOOKS_R7REFGOODSUNITGROUPS_H
#define REFBOOKS_R7REFGOODSUNITGROUPS_H

#include <QList>

class TDM;

// All goods in one write transaction: nothing is written when one fails. A missing group or a
// code group without a code raises.
void AddGoodsToGroup(TDM& Dm, const QList<qint64>& GoodsIDs, qint64 ID_GROUP);

#endif // REFBOOKS_R7REFGOODSUNITGROUPS_H
