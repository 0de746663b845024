// The list query of the rejected-series window and its counters, built from the filter page's
// values without the window. Typed texts and chosen goods or producers are bound parameters; the
// ids of chosen letters (numbers) are written into the text.
#ifndef REGISTERS_BADSERIESQUERY_H
#define REGISTERS_BADSERIESQUERY_H

#include <QDate>
#include <QStringList>
#include <QVariantList>

class TFbDatabase;

// EditStatusReg.
enum class TBadSeriesRegStatus { All, Registered, NotRegistered };

struct TBadSeriesFilter
{
    int Sort = 0;
    QDate MinBreakDate, MaxBreakDate;
    QDate MinInputDate, MaxInputDate;
    qint64 LetterID = 0;
    QString LetterText;
    qint64 LetterRepealID = 0;
    QString LetterRepealText;
    qint64 GoodsID = 0;
    QString GoodsText;
    qint64 ProducerID = 0;
    QString ProducerText;
    TBadSeriesRegStatus RegStatus = TBadSeriesRegStatus::All;
    QString Seria;
    bool LikeSeria = false;
    QString Barcode;
    bool LikeBarcode = false;
};

struct TBadSeriesSql
{
    QString Sql;
    QStringList ParamNames;
    QVariantList ParamValues;
};

// The captions of the nine sort orders of EditSort.
QStringList BadSeriesSortCaptions();
// "%" + text + "%" upper-cased, every "%" inside doubled; not upper-cased when Upper is false.
QString BadSeriesLikePattern(const QString& Text, bool Upper = true);
TBadSeriesSql BuildBadSeriesSQL(const TBadSeriesFilter& Filter);

struct TBadSeriesCounters
{
    qint64 All = 0;
    qint64 NotRegistered = 0;
    qint64 WithoutGoods = 0;
    qint64 WithoutProducers = 0;
    // NotRegistered / All × 100 to one decimal place, 0 without rows.
    double Percent() const;
};

// The four counts of the footer: break dates and chosen letters take part, other filters do not.
TBadSeriesCounters CountBadSeries(TFbDatabase* DB, const TBadSeriesFilter& Filter);

#endif // REGISTERS_BADSERIESQUERY_H
