// The search in the rejected-series book and the synonym groups of goods (goods of one group
// count as the same goods when series are looked up). Every typed text is a bound parameter.
#ifndef REGISTERS_BADSERIESSEARCH_H
#define REGISTERS_BADSERIESSEARCH_H

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

class TDM;

struct TBadSeriesSearchCriteria
{
    QDate MinDateDoc;
    QDate MaxDateDoc;
    qint64 LetterID = 0;
    qint64 LetterRepealID = 0;
    QString Seria; // as typed; trimmed only to decide whether it is given
    bool SeriaEqual = false;
    qint64 GoodsID = 0;
    QString GoodsText; // used when no goods is chosen
    qint64 ProducerID = 0;
    QString ProducerText;
    QString Packer;
    QString Param;
};

struct TBadSeriesSearchQuery
{
    QString SQL;
    QStringList ParamNames;
    QVariantList ParamValues;
};

// The select of the search window: one row per registration of a series, ordered by name.
// Needs the database for the normalised series and the goods' synonym group.
TBadSeriesSearchQuery BuildBadSeriesSearch(TDM& Dm, const TBadSeriesSearchCriteria& Criteria);

// The country of the producer; empty when it has none.
QString BadSeriesProducerCountry(TDM& Dm, qint64 ProducerID);

// The goods' synonym group; 0 for none.
qint64 BadSeriesSynonymGroup(TDM& Dm, qint64 GoodsID);
// Puts the goods into Group; a Group of 0 makes a new group that also takes CurrentGoods. Each
// goods is written in a transaction of its own; a failure ends the run (those before it stay).
// Returns the group.
qint64 AddBadSeriesSynonyms(TDM& Dm, qint64 Group, qint64 CurrentGoods, const QList<qint64>& GoodsIDs);
void RemoveBadSeriesSynonym(TDM& Dm, qint64 GoodsID);

#endif // REGISTERS_BADSERIESSEARCH_H
