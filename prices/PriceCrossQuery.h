// The price cross query: one EXECUTE BLOCK with a price and a percent column per chosen price list
// and a group column per goods-group category, run by a background query into the report's
// dataset; the percents above each row's lowest price are computed once the rows have arrived.
#ifndef PRICES_PRICECROSSQUERY_H
#define PRICES_PRICECROSSQUERY_H

#include "core/Exception.h"

#include <QList>
#include <QString>

class TClientDataSet;
class TDM;
class TDataSet;
class TIDArray;
class TMyWait;
class IWaitWindow;

// A refusal the report shows as a warning.
class EPricesCrossWarning : public Exception
{
public:
    using Exception::Exception;
};

struct TPricesCrossOptions
{
    QList<qint64> PriceListIDs;
    // Ids of the goods-group categories (one group column each).
    QList<qint64> Categories;
    bool DetailByProducer = false;
    // Bound as :FILTER_NAME when not empty.
    QString FilterName;
    // 0 name, 1 goods code and name.
    int SortMode = 0;
    // Conditions (empty: none) on ph.id and on tx.id / tx.code.
    QString PriceListCondition;
    QString GoodsGroupCondition;
};

namespace PricesCross {

// The block's text, lines joined with CR LF.
QString ComposeSQL(const TPricesCrossOptions& Options);
// The distinct goods the block will walk; the name filter bound as :FILTER_NAME.
QString RecordCountSQL(const TPricesCrossOptions& Options);
// Per row: each price above the lowest non-zero price of the row gets its percent above it, to one
// decimal; the rest keep 0. Wait (optional) shows the step.
void ComputePercents(TDataSet* Dest, const QList<qint64>& PriceListIDs, IWaitWindow* Wait = nullptr);

} // namespace PricesCross

// Runs the query into Dest and waits for it, pumping events. GroupIDs: the checked arrays of the
// goods-group tree (nullptr: none). WaitForm: the caller's wait window; without one and with
// ShowWait a wait window of its own. False when the query failed or was stopped (the thread has
// reported it); EPricesCrossWarning without a price list.
bool BuildPricesCrossQuery(TDM& Dm, TClientDataSet* Dest, const QList<qint64>& PriceListIDs, const TIDArray* GroupIDs,
                           bool ShowWait, TMyWait* WaitForm, bool DetailByProducer, const QString& FilterName,
                           int SortMode);

#endif // PRICES_PRICECROSSQUERY_H
