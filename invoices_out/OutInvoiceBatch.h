// Batch choice for outgoing rows: goods named by id, code, a fragment of the name, card number, the card
// file or a changed goods of a row become rows shipping from the batches chosen in the picker, each
// with its quantity, VAT and price; a batch already shipped by another row is refused when the
// settings forbid it. No widgets: the picker and the card file come through IOutBatchPickers.
#ifndef INVOICES_OUT_OUTINVOICEBATCH_H
#define INVOICES_OUT_OUTINVOICEBATCH_H

#include "core/Currency.h"
#include "core/kmRationalUnit.h"
#include "invoices_out/OutInvoiceBatchPicker.h"

#include <QObject>
#include <QString>

class TField;
class TOutInvoicePricing;
class TOutInvoiceRows;

class TOutInvoiceBatch : public QObject
{
    Q_OBJECT
public:
    // Binds the goods and card change handlers of the rows.
    TOutInvoiceBatch(TOutInvoiceRows* Rows, TOutInvoicePricing* Pricing);

    // Rows from the batches of the goods Value chosen in the picker (warning exceptions without the
    // right or the goods).
    void SetIDGoods(qint64 Value);
    // A row shipping Quantity from the batch ID at Price (0: the batch's row price stays).
    void AddIDInInvoicesRows(qint64 ID, const TRational& Quantity, Currency Price);
    void SetNameLike(const QString& Value);
    // The goods of a code (a notice when the book has none), then as SetIDGoods.
    void SetCodeGoods(const QString& Code);
    QString GetCodeGoods() const;
    qint64 GetIDGoods() const;
    // The goods book's choice (IInterfaceRefGoodsDestination).
    qint64 AddFromRefGoods(qint64 ID);
    // One unit of the batch card Text, or the picker when the card has several batches.
    void AddByCardNumber(const QString& Text);
    // The card file (ActionKart); Owner the window.
    void ActionKart(QObject* Owner);

    // Handlers of ID_GOODS and ID_CARDS.
    void TaThisID_GOODSChange(TField* Sender);
    void TaThisID_CARDSChange(TField* Sender);

signals:
    void notice(const QString& Text, const QString& Header, int Kind, int Seconds);
    // The grid's selected column becomes Field.
    void selectColumn(const QString& Field);

private:
    std::unique_ptr<IOutBatchPicker> CreatePicker(qint64 ThID, qint64 ThORG = 0);
    // A new row from the picker row B with its quantity; false when the batch is refused.
    bool AppendFromPicker(const TOutBatchRow& B, const QString& InfoPreq, const QString& Comment, bool Priced);
    void CheckRight();
    void ShowSummary();
    bool Allowed(const QString& InfoPreq, const QString& Comment, bool Hints);

    TOutInvoiceRows* FRows;
    TOutInvoicePricing* FPricing;
};

#endif // INVOICES_OUT_OUTINVOICEBATCH_H
