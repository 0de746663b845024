// The summary price-list query: one EXECUTE BLOCK that walks the usable price rows sorted by
// normalised name, computes the percents against the group's first offer, a comparison supplier
// and a supplier group, the colour tags of the grid's separators, and drops the rows the filters
// reject. The composer is free of windows: the window reads its controls into the options.
#ifndef PRICES_MULTIPRICEQUERY_H
#define PRICES_MULTIPRICEQUERY_H

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

struct TMultiPriceQueryOptions
{
    // 0 name, form, price; 1 name, price; 2 name, discounted price; 3 goods code, name, discounted.
    int DefaultSort = 1;
    // The name search, used when ServerSearch is on and the text is not empty.
    QString SearchText;
    bool ServerSearch = true;
    // Conditions of the two trees (empty: none): on ph.id and on tx.id / tx.code.
    QString PriceListCondition;
    QString GoodsGroupCondition;
    // 0 the whole name, 1 the name apart from its dosage form.
    int NameStyle = 1;
    int MaxPercent = 0;
    qint64 OneSubscr = 0;
    int OneSubscrMaxPercent = 0;
    int PercentBase = 0;
    bool SubstrOneSubscrBadPercent = false;
    bool SubstrOneSubscrSelf = false;
    bool DoLastPreqPrice = false;
    qint64 OrgGroup = 0;
    int GroupPercentBase = 0;
    bool FilterGroupMinPrices = false;
    std::optional<int> FilterGroupMinPercent, FilterGroupMaxPercent;
    // Sums in hundredths (two decimals).
    std::optional<qint64> FilterGroupMinSummary, FilterGroupMaxSummary;
    bool FilterGroupNoPrices = false;
    bool FilterGroupNoID_Goods = false;
    bool FilterGroupByABS = false;
    // Ids of the goods-group categories (one output column each).
    QList<qint64> GoodsGroupsCats;

    bool UsesNameFilter() const { return ServerSearch && !SearchText.isEmpty(); }
};

namespace MultiPriceQuery {

// The statement's text, lines joined with CR LF.
QString ComposeSQL(const TMultiPriceQueryOptions& Options);
// The block's input FILTER_NAME for a search text: "%" + upper case, blanks as "%", + "%".
QString FilterNameValue(const QString& SearchText);
// The ORDER BY list of a default sort.
QString OrderByList(int DefaultSort);

} // namespace MultiPriceQuery

#endif // PRICES_MULTIPRICEQUERY_H
