// The revenue plans per goods item ("План выручек поштучно"): a plan's header and the rows a sales
// statement's lines become, without the windows.
#ifndef JOURNALS_GOODSOUTPLAN_H
#define JOURNALS_GOODSOUTPLAN_H

#include <QDate>
#include <QSet>
#include <optional>

class IProgress;
class TDM;
class TDataSet;

struct TGoodsOutPlanHeader
{
    qint64 ID = 0; // 0: not stored yet
    QDate DateStart;
    int Months = 0;
    qint64 OrgID = 0;
};

// The stored header; nothing when there is none with that id.
std::optional<TGoodsOutPlanHeader> ReadGoodsOutPlanHeader(TDM& Dm, qint64 ID);
// Stores the header in a transaction of its own (a new one when its ID is 0); returns its id.
qint64 StoreGoodsOutPlanHeader(TDM& Dm, const TGoodsOutPlanHeader& Header);

// Inserts one plan row per line of Table (only the lines whose IDPRIMARY is in Selected when it is
// not empty) under Header in one transaction: ID_GOODS, PRICE, and QUANTITY_DBL as a rational of at
// most six decimals (the denominator null when 1). Returns the rows written; nothing is written
// when a row fails.
int FillGoodsOutPlan(TDM& Dm, qint64 Header, TDataSet* Table, const QSet<qint64>& Selected, IProgress* Progress);

#endif // JOURNALS_GOODSOUTPLAN_H
