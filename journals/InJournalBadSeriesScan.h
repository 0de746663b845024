// The rejected-series scan of a loaded journal: every batch card of the table is looked up in the
// rejected series once, its stored match saved when it changed (each save committed at once), and
// the row refreshed from the card's match. The counters make the summary shown afterwards.
#ifndef JOURNALS_INJOURNALBADSERIESSCAN_H
#define JOURNALS_INJOURNALBADSERIESSCAN_H

#include <QMap>
#include <QString>
#include <functional>

class TDataSet;
class TFbDatabase;

struct TBadSeriesScanResult
{
    int Added = 0, Changed = 0, Deleted = 0;
    QMap<int, int> ByType;   // rejection type -> rows found
    int CardsQueried = 0;
    bool Stopped = false;
    // "<type name>, Всего : n позиций." per type, then "Добавлено: .., Изменено: .. Удалено: ..".
    QString SummaryText(TFbDatabase* DB) const;
};

// Walks Table (fields ID_CARDS, ID_GOODS, ID_PRODUCERS_CARDS, SERIA_CARDS, NAME_GOODS, BARCODE_CARDS,
// GTIN_CARDS, ID_BS) from the first row. Step is called after each row with the row number and the
// counters; returning false stops the scan.
TBadSeriesScanResult ScanTableForBadSeries(TDataSet* Table, TFbDatabase* DB,
                                           const std::function<bool(int Row, const TBadSeriesScanResult&)>& Step = {});

#endif // JOURNALS_INJOURNALBADSERIESSCAN_H
