// The card file's statement: one SELECT of incoming rows with their invoice, batch card, first
// incoming row and invoice, goods, attributes, producer, country and balance, filtered by the
// window's filters. Typed texts are bound as parameters; ids enter the text only as numbers;
// tree selections above 100 ids go to TEMP_IDS through the id array.
#ifndef JOURNALS_CARDSFILEQUERY_H
#define JOURNALS_CARDSFILEQUERY_H

#include "dbkit/IDArrayUnit.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QVariant>
#include <QString>
#include <QStringList>
#include <QVariantList>

class TDM;

// A reference filter: a picker's id (0: none), its typed text when it has no id, and the checked
// ids of its tree (0 stands for the empty-value node).
struct TCardsRefFilter
{
    qint64 id = 0;
    QString text;
    QList<qint64> checked;
    // Every node of the tree is checked (the trees filtered only when "some but not all").
    bool allChecked = false;
};

// A text filter with its check box "Похожее".
struct TCardsTextFilter
{
    QString text;
    bool like = false;
};

struct TCardsFilter
{
    qint64 idInvoice = 0;
    // 0 none, 1 "Ненулевые", 2 "Нулевые", 3 "Отрицательные".
    int balance = 1;
    // Balances on that date (get_balances) instead of the register of current balances.
    QDate balanceDate;
    // 0 internal numbers and dates, 1 the supplier's.
    int periodKind = 0;
    QDate minDate, maxDate;
    QString numberDoc;
    bool notPerebros = false;
    TCardsRefFilter finance;
    int infoPreq = 0;
    bool nullShelfLife = false;
    QDate shelfFrom, shelfTo;
    bool nullShelfLifeCert = false;
    QDate shelfCertFrom, shelfCertTo;
    TCardsTextFilter codeGoods;
    TCardsRefFilter goods;
    TCardsRefFilter producer, producerParent, producerCountry;
    TCardsTextFilter seria;
    TCardsTextFilter barcode;
    TCardsTextFilter card;
    // Item index of the box list (0: none, 1 "Без ящиков": no box) and its text.
    int boxIndex = 0;
    TCardsTextFilter box;
    // Three-way boxes: 0 all, 1 the first choice, 2 the second.
    int isRequired = 0;
    int boxType = 0;
    int sertif = 0;
    int recepted = 0;
    int needRecept = 0;
    int analize = 0;
    int regNumber = 0;
    int floatBarcode = 0;
    int liveNeed = 0;
    int narcotic = 0;
    int reestr = 0;
    int marking = 0;
    int individualOrder = 0;
    int divNum = 0;
    // Item index and text of the maximum mark-up list.
    int maxPercentIndex = 0;
    QString maxPercent;
    QString nds, ndsOut;
    // A ready condition of the saved code sets (empty: none) and its values.
    QString codeSetsCondition;
    QList<QPair<QString, QVariant>> codeSetsParams;
    // The goods-group tree's checks (records of TTreeViewHelperGoodsGroups::GenCheckedArrays).
    TIDArray goodsGroups;
    TCardsRefFilter storage;
    QList<qint64> parentOrgs;
    TCardsRefFilter storageFirst;
    TCardsRefFilter orgLast;
    TCardsRefFilter orgFirst;
    TCardsRefFilter docReasonFirst;
    TCardsRefFilter docReasonLast;
    QList<qint64> assortGroups;
    QString minPriceOut, maxPriceOut;
    // The rejected-series block.
    bool filterBadSeries = false;
    QString badSeriesNotParam;
    QDate minDateBadSeries, maxDateBadSeries;
    int badSeriesDateType = 0;
    // 0 no filter, 1 marked as processed, 2 not marked.
    int isChecked = 0;
    int order = 1;
    bool calcMarks = false;
    bool pow10AsDecimal = true;
};

// The column that leads an order read a range of its values at a time.
struct TCardsPartColumn
{
    // The table that owns the column and the column: the ranges' bounds are found there.
    QString table, column;
    // The leading value as the statement has it (a joined table's column or a subselect).
    QString expr;
    // A timestamp: bounds pass as text, which keeps the fractions of a millisecond.
    bool exact = false;
    bool isEmpty() const { return column.isEmpty(); }
    bool operator==(const TCardsPartColumn&) const = default;
};

struct TCardsSql
{
    QString sql;
    // The column that leads the order when the rows are read a range of its values at a time
    // (empty: read whole); the statement then holds CardsPartCondition(part, false).
    TCardsPartColumn part;
    QStringList paramNames;
    QVariantList paramValues;
};

// The 20 captions of the sort box.
QStringList CardsOrderCaptions();
// Whether the rejected-series block is active (it then also implies the inner joins next time).
bool CardsBadSeriesBlockActive(const TCardsFilter& Filter);
// The statement. Field lists come from dm's metadata; tree id sets go into IDArr (may be nullptr,
// then large sets stay inline). Throws "Номер внутренней накладной в фильтре указан некорректно
// (некорректное целое число)" for an internal number that is not a whole number. ByParts: an order
// is read a range of its leading column at a time (see part).
TCardsSql BuildCardsSQL(const TCardsFilter& Filter, TDM* dm, TIDArray* IDArr, bool ByParts = false);
// The condition of one range of the leading column (:part_lo to :part_hi), or of its empty values.
QString CardsPartCondition(const TCardsPartColumn& Part, bool Nulls);
// A value of the leading column as the range statements pass it: Value as it is, or its text.
QString CardsPartValue(const TCardsPartColumn& Part, const QString& Value);
// A bound of a range in a statement: the parameter Param as the column's type.
QString CardsPartBound(const TCardsPartColumn& Part, const QString& Param);
// The FROM clause alone (also used to re-read one card's rejected-series finding).
QString CardsFromClause(bool BalanceOnDate, bool InnerBadSeries);

#endif // JOURNALS_CARDSFILEQUERY_H
