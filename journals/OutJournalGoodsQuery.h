// The select of the sales journal by goods: one line per sold row with its batch, goods, first
// incoming document, registry price and rejected-series data, filtered by the window's controls.
// Typed texts travel as bound parameters; ids read from books and trees are numbers before they
// enter the text, and tree id sets go into the thread's TIDArray (more than 100 via TEMP_IDS).
#ifndef JOURNALS_OUTJOURNALGOODSQUERY_H
#define JOURNALS_OUTJOURNALGOODSQUERY_H

#include "dbkit/IDArrayUnit.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

class TDM;

// A reference-book edit: the element's ID as text and the edit's text.
struct TOutJournalRef
{
    QString id;
    QString text;
    // The trimmed ID read as a number, 0 when it is none.
    qint64 Id() const;
    bool IsEmpty() const { return Id() == 0 && text.isEmpty(); }
};

struct TOutJournalGoodsFilter
{
    QDate minDate, maxDate;  // invalid: no bound
    bool minTimeChecked = false, maxTimeChecked = false;
    QString minTime, maxTime;  // "hh:mm"
    bool minIntervalChecked = false, maxIntervalChecked = false;
    QString minInterval, maxInterval;
    int order = 1;
    TOutJournalRef org, consignee, storage, user, docReason, producer, producerParent;
    QString nds, ndsOut, ndsIn;
    qint64 contract = 0;
    // Checked node ids of the trees (0: the null node); storagesAll when every storage is checked.
    QList<qint64> parentOrgs, storages, docReasons;
    bool storagesAll = false;
    // 0 all, 1 / 2 the box's second and third items.
    int infoPreq = 0, infoPreqIn = 0, status = 0;
    qint64 kart = 0;
    int liveneed = 0, narcotic = 0, divNum = 0, recepted = 0, needRecept = 0, floatBarcode = 0, marking = 0,
        individualOrder = 0, litres = 0;
    // The goods-group tree's records (TTreeViewHelperGoodsGroups::GenCheckedArrays).
    TIDArray goodsGroups;
    // The saved code sets' condition on goods.id / goods.code / goods.name with its parameters.
    QString codeSetsCondition;
    QList<QPair<QString, QVariant>> codeSetsParams;
    bool pow10AsDecimal = false;
};

struct TOutJournalGoodsSql
{
    QStringList lines;
    QList<QPair<QString, QVariant>> params;
    TIDArray ids;
    QString Text() const { return lines.join(QStringLiteral("\r\n")); }
    void Param(const QString& Name, const QVariant& Value) { params.append({Name, Value}); }
};

// The tree tags under which the id sets travel.
inline constexpr const char* kOutJournalParentOrgsTag = "ListParentOrgs";
inline constexpr const char* kOutJournalStoragesTag = "ListStorages";
inline constexpr const char* kOutJournalDocReasonsTag = "ListDocReasons";

// The query. Dm gives the database's column lists and the goods-group columns. Throws with the
// message of an invalid time edit.
TOutJournalGoodsSql BuildOutJournalGoodsSQL(const TOutJournalGoodsFilter& Filter, TDM* Dm);
// The order clause of a sort index.
QString OutJournalGoodsOrder(int Index);

#endif // JOURNALS_OUTJOURNALGOODSQUERY_H
