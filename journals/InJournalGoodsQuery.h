// The query of the journal of incoming goods: one row per incoming document row with its batch
// card, goods, first (supplier's) incoming document, registered price, rejected-series data and
// quarantine block, under the journal's filters. Typed texts are bound as parameters, ids enter
// the text as numbers, and tree id sets of more than 100 ids go through TEMP_IDS.
#ifndef JOURNALS_INJOURNALGOODSQUERY_H
#define JOURNALS_INJOURNALGOODSQUERY_H

#include "journals/GoodsCodeSets.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QTime>

class TDBThread;
class TDM;

// A reference-book edit: the picked id (its text, read as a number) or a typed name.
struct TInJournalRefFilter
{
    QString IDText;
    QString Text;
};

struct TInJournalGoodsFilter
{
    QDate MinDate, MaxDate;                  // null: no bound
    QTime MinTime, MaxTime;                  // null: unchecked (used only with their date)
    QTime MinTimeInterval, MaxTimeInterval;  // null: unchecked
    int Order = 1;                           // 0 code, 1 name, 2 shelf life, 3 dates and numbers
    int FilterIsMarking = 0;                 // 0 all, 1 marked, 2 all but marked
    bool MarkingIfHasMarks = false;          // TMyDBIniFile.MDLPIsMarkingIfHasMarks
    qint64 IDContracts = 0;
    int InfoPreq = 0;                        // 0 all, 1 not empty, 2 empty
    TInJournalRefFilter Org, Supplier, Consignor, Storage, User, DocReason, Producer, ProducerParent;
    // Checked ids of the trees; left empty by the window when none or (but for reasons and head
    // organisations) every node is checked.
    QList<qint64> ParentOrgs, Orgs, Suppliers, Storages, DocReasons;
    int StatusCheck = 0;                     // 0 all, 1 shipped, 2 not shipped
    qint64 Kart = 0;
    // Three-way boxes: 0 all, 1 / 2 as the items.
    int IsLiveneed = 0, IsNarcotic = 0, DivNum = 0, IsRecepted = 0, IsNeedRecept = 0, FloatBarcode = 0,
        FilterLitres = 0;
    // The goods-group tree's condition (on "goods.id", "goods.code"), its sets already in the
    // thread's TIDArray; empty when none.
    QString GoodsGroupsSQL;
    TNNVarsFilter CodeSets;                  // on "goods.id", "goods.code", "goods.name"
    // Goods-group columns (TDM.GetGoodsCodeGroupsNMSQL / GetGoodsGroupsNMAllSQL), may be empty.
    QString GoodsGroupsColumns;
};

// Appends the whole statement to the thread's SQL with its parameters and id sets. The select
// list's field lists come from the metadata of Dm.
void BuildInJournalGoodsSQL(TDM& Dm, TDBThread* Thread, const TInJournalGoodsFilter& Filter);

#endif // JOURNALS_INJOURNALGOODSQUERY_H
