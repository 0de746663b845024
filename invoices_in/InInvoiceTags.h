// Warning tags of the incoming invoice rows: which display rules hold for a cell of a row, in the
// order they are applied (a later one overrides the colours of an earlier one), and the rules the
// window registers with their colours. The decision is a function of the row's values.
#ifndef INVOICES_IN_ININVOICETAGS_H
#define INVOICES_IN_ININVOICETAGS_H

#include "core/Currency.h"
#include "core/kmRationalUnit.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>

class TDataSet;

// The values of a row that the decision reads.
struct TInRowTagValues
{
    Currency Price, PriceOut, PriceFirst, PriceRegistry, PriceRP, GoodsMaxPrice, GoodsMinPrice, MaxPriceOut,
        MaxPriceOutReg;
    double MaxPercentOpt = 0, PercentIn = 0;
    int Nds = 0, NdsOut = 0;
    TRational Quantity, QuantityRS, QuantityCheck;
    int MarksCount = 0;
    TRational Balance, BalanceCards, BalanceFuture, BalanceFutureCards;
    bool HasGoods = false;
    bool Selected = false;
    int IsLiveNeed = 0, IsRecepted = 0, IsFloatBarcode = 0, GoodsDnmr = 0, TypeBs = 0;
    QString ActionLab, Analize, Certificate, RegNumber, Barcode, BarcodeCheck;
    QDate ShelfLife;
    int Color = 0, FontColor = 0;
    // Outgoing rows: the batch's purchase price, the supplier's rate, the free balances, whether
    // the row ships from a batch and whether the batch's incoming basis is a disabled one.
    Currency PriceIn;
    int NdsSup = 0;
    TRational BalanceNsh, BalanceNshCards;
    bool HasBatch = true;
    bool DocReasonDisabled = false;

    // The values of the current record of DS (the incoming row record).
    static TInRowTagValues FromRow(const TDataSet* DS, bool Selected);
    // The same of the outgoing row record (DocReasonDisabled is the caller's).
    static TInRowTagValues FromOutRow(const TDataSet* DS, bool Selected);
};

// What the window's state adds.
struct TInRowTagContext
{
    QDate InvoiceDate;
    int ShelfLifeDays = 0;          // ColorShelfLifeDaysC
    int NdsControl = -1;            // "Визуальный контроль ставки НДС": -1 none, else the rate
    QString PrefixBarCodeGoods;
    bool CheckQnt = false;          // "Сверка"
    bool Outgoing = false;          // the outgoing window's rules
};

namespace InInvoiceTags {

// Steps that are not named rules.
inline const QString RowColors = QStringLiteral("#ROWCOLORS");
inline const QString NdsControl = QStringLiteral("#NDSCONTROL");
inline const QString BadSeries = QStringLiteral("#BADSERIES");

// The tags of the cell of Field (upper case) in the order they apply. MarkedGoods tells whether
// the goods are marked goods (flag, EGAIS filters or GIS MT group); asked only when the quantity
// differs from the count of marks.
QStringList CellTags(const TInRowTagValues& Row, const TInRowTagContext& Context, const QString& Field,
                     const std::function<bool()>& MarkedGoods);

// Fields whose cell takes the rejected-series style.
bool BadSeriesField(const QString& Field);

} // namespace InInvoiceTags

#endif // INVOICES_IN_ININVOICETAGS_H
