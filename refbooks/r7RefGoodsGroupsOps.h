// The batch work of the goods-groups book, apart from its windows: copying a group's mark-up row
// to other storages, bringing the goods' VAT and maximum mark-up in line with their groups, and
// the mass change of goods attributes. Each polls the progress it is given for a stop.
#ifndef REFBOOKS_R7REFGOODSGROUPSOPS_H
#define REFBOOKS_R7REFGOODSGROUPSOPS_H

#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

class IProgress;
class TFbDatabase;
class TIDArray;

// The values of a mark-up row (GOODS_GROUPS_ATTRIBS) that are copied.
struct TGoodsGroupsAttribRow
{
    qint64 IDGoodsGroups = 0;
    qint64 IDStorage = 0;
    QVariant PricePercent, PricePercent1, PricePercentDiscount, PricePercentDiscount1, MaxPrice;
};

// Writes the row's values to the group's row of every storage but the row's own, in one write
// transaction; a stop rolls the whole run back. True when it ran to the end.
bool DuplicateGoodsGroupsAttrib(TFbDatabase* DB, const TGoodsGroupsAttribRow& Source, const QList<qint64>& Storages,
                                IProgress* Progress);

// "Корр.ставки": the rows read by each pass.
struct TCorrectRatesResult
{
    int NdsRows = 0;
    int MaxPercentRows = 0;
    bool Stopped = false;
};
// Two passes, VAT then the maximum mark-up, each giving every linked goods item the value of the
// first of its groups that has one and differs; a pass commits what it did, on a stop too.
TCorrectRatesResult CorrectGoodsRates(TFbDatabase* DB, IProgress* Progress);

// The values of the mass change; unset ones are not touched.
struct TGoodsAttrMassValues
{
    std::optional<int> Nds;
    std::optional<int> IsRequired;  // 0 not required, 1 required
    std::optional<int> MinQuantity, MinLot, MinLotStart;
    bool IsEmpty() const { return !Nds && !IsRequired && !MinQuantity && !MinLot && !MinLotStart; }
};
struct TGoodsAttrMassResult
{
    int Found = 0;
    int Changed = 0;
    bool Stopped = false;
};
// GroupCondition: the condition on the goods (alias g: id and code, see
// TTreeViewHelperGoodsGroups::GenCheckedSQL with "g.id" and "g.code") whose large id sets IDArr
// holds for TEMP_IDS. Storages: each storage's own attribute rows; empty for the rows common to
// all storages. VAT is set once per goods item, the rest on the existing attribute rows only. One
// transaction: a failure leaves every row as it was; a stop keeps what was done.
TGoodsAttrMassResult EditGoodsAttributesMassRun(TFbDatabase* DB, const TGoodsAttrMassValues& Values,
                                                const QString& GroupCondition, const TIDArray* IDArr,
                                                const QList<qint64>& Storages, IProgress* Progress);

#endif // REFBOOKS_R7REFGOODSGROUPSOPS_H
