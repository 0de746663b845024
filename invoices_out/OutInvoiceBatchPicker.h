// The batch and quantity picker and the card file as the outgoing invoice reaches them: both live in
// the journals library above, which registers IOutBatchPickers (TRegistration, core/ScopedValue.h).
#ifndef INVOICES_OUT_OUTINVOICEBATCHPICKER_H
#define INVOICES_OUT_OUTINVOICEBATCHPICKER_H

#include "core/Currency.h"
#include "core/kmRationalUnit.h"

#include <QList>
#include <QString>
#include <memory>

class QObject;
class TDM;

// One batch of the picker with the quantity the user gave it (0: not chosen).
struct TOutBatchRow
{
    qint64 ID = 0;                 // the incoming row (batch)
    qint64 ID_GOODS = 0;
    qint64 ID_CARDS = 0;
    TRational Quantity;            // ThQuantity / thQuantity_dnmr
    TRational Balance;
    int Nds = 0;                   // the batch's VAT
    int NdsGoods = 0;              // the goods' VAT
    Currency PriceOut;             // the batch's sale price
    Currency PriceCards;           // the card's purchase price
    int PlaceCap = 0, PlaceCap1 = 0;
    QString Name, NameGoods, InfoPreq, InfoPreqII, InfoPreqIISup;
    QString Barcode;
};

// One picker: a search, then its rows in the picker's order, shown modally when needed.
class IOutBatchPicker
{
public:
    virtual ~IOutBatchPicker() = default;
    virtual void SetID_GOODS(qint64 Value) = 0;
    virtual void SetID_Cards(qint64 Value) = 0;
    virtual void SetNameLike(const QString& Value) = 0;
    virtual void SetBarCode(const QString& Value) = 0;
    virtual bool HasRecords() = 0;
    virtual bool HasMultiRecords() = 0;
    virtual bool HasDivNum() = 0;
    // Shown modally; true when accepted.
    virtual bool Execute() = 0;
    virtual QList<TOutBatchRow> Rows() = 0;
    // The quantity given to the batch ID is taken: the picker moves on.
    virtual void ClearQuantity(qint64 ID) = 0;
};

class IOutBatchPickers
{
public:
    virtual ~IOutBatchPickers() = default;
    // A picker of the batches at ThSTORAGE; ThID the batch of the row being edited (0 for new rows),
    // ThORG the counterparty of a return (0 otherwise).
    virtual std::unique_ptr<IOutBatchPicker> CreatePicker(TDM* Dm, qint64 ThID, qint64 ThSTORAGE, qint64 ThORG) = 0;
    // The card file of the window Owner in its picking mode ("Выбрать"), one per window, opened again
    // for another storage or, for a return, another counterparty (Org; 0 when not a return).
    virtual void ShowCardFile(QObject* Owner, qint64 Storage, bool IsReturn, qint64 Org) = 0;
};

#endif // INVOICES_OUT_OUTINVOICEBATCHPICKER_H
