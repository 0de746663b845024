// The batch and quantity picker as the cash desk reaches it: the picker lives in the journals
// library above, which implements ICashBatchPickers; the program registers it
// (TRegistration<ICashBatchPickers>, core/ScopedValue.h). Without one no search finds anything.
#ifndef CASH_CASHSEARCHPICKER_H
#define CASH_CASHSEARCHPICKER_H

#include "core/Currency.h"
#include "core/kmRationalUnit.h"
#include "refbooks/GetNNKartUnitQuery.h"

#include <QList>
#include <QString>
#include <memory>

class TDM;

// One batch of the picker's list with the quantity the cashier gave it (0: not chosen).
struct TCashBatchRow
{
    qint64 ID = 0;          // the incoming row (batch); 0 for a choice without a batch
    qint64 ID_GOODS = 0;
    QString NameGoods;
    QString InfoPreqII, InfoPreqIISup;
    TRational Balance;
    Currency PriceOut;
    TRational Quantity;     // ThQuantity / ThQuantity_dnmr
};

class ICashBatchPicker
{
public:
    virtual ~ICashBatchPicker() = default;
    // Searches the storage's batches for Value of Kind (ids and codes as text).
    virtual void Search(TCodeTypeEnum Kind, const QString& Value) = 0;
    // By the price of a package, or with Partial of a feature of one too.
    virtual void SearchPrice(const Currency& Value, bool Partial) = 0;
    virtual bool HasRecords() = 0;
    virtual bool HasMultiRecords() = 0;
    virtual bool HasDivNum() = 0;
    // Shown modally; true when accepted.
    virtual bool Execute() = 0;
    // The list in the picker's order.
    virtual QList<TCashBatchRow> Rows() = 0;
};

class ICashBatchPickers
{
public:
    virtual ~ICashBatchPickers() = default;
    // A picker over the batches of ThSTORAGE; ThID the batch of the row being edited (0: none).
    virtual std::unique_ptr<ICashBatchPicker> CreatePicker(TDM* Dm, qint64 ThID, qint64 ThSTORAGE) = 0;
};

#endif // CASH_CASHSEARCHPICKER_H
