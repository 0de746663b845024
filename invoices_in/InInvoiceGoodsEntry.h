// Goods and barcodes into an incoming invoice: a scanned or typed code (an organisation, goods by
// barcode, a mark of the current row, or a count in the reconciliation mode), goods by id or code,
// a sold row taken back from the sales journal, a barcode typed into a row, and the rows' barcodes
// written to the producers' barcode book. No widgets: notices, sounds, the row choice and the
// mark-adding step are signals the window answers.
#ifndef INVOICES_IN_ININVOICEGOODSENTRY_H
#define INVOICES_IN_ININVOICEGOODSENTRY_H

#include "core/Exception.h"
#include "core/kmRationalUnit.h"

#include <QObject>
#include <QString>

class TField;
class TInInvoiceData;

// A refusal shown as a warning.
class EInvoiceWarning : public Exception
{
public:
    using Exception::Exception;
};

// A mark for the current row: what AddMarkToRow of the marks is given.
struct TInMarkRequest
{
    QString Mark, Sgtin, Barcode, Sscc, Header, Text;
    int Seconds = 1;
};

class TInInvoiceGoodsEntry : public QObject
{
    Q_OBJECT
public:
    explicit TInInvoiceGoodsEntry(TInInvoiceData* Data);

    bool IgnoreCheckNotUsedNN = false;
    // "Автоматически заполнять поля": producer, certifying body, analysing body.
    bool InsProducer = false, InsSertif = false, InsAnalize = false;

    // The scanner's code: an organisation's barcode sets the supplier, any other goes to SetBarcode.
    void ScannerEvent(QString& ScanCode);
    void SetBarcode(const QString& Value);
    QString GetBarcode() const;
    // A new row for the goods Value (warning exceptions without the right or the goods).
    void SetIDGoods(qint64 Value);
    // The goods Value into the current row, which keeps its place and id: filled from the goods
    // book as a new row is (the same refusals); the row is left in edit state.
    void SetGoodsOfRow(qint64 Value);
    qint64 GetIDGoods() const;
    void SetCodeGoods(const QString& Code);
    QString GetCodeGoods() const;
    qint64 AddFromRefGoods(qint64 ID);
    // A returned row for the sold row ID of the sales journal: a new row of this invoice for the
    // batch the sold row came from.
    void SetRowFromOutJournalGoods(qint64 ID, const TRational& Quantity);

    enum class TSaveMode { Current, SelectedOrCurrent, All };
    struct TSaveResult
    {
        int NotChanged = 0, Added = 0, SkippedNoParams = 0;
    };
    TSaveResult SaveBarcodesInReestr(TSaveMode Mode);
    // "Операция завершена." with the counters.
    static QString SaveResultText(const TSaveResult& Result);

    // Handlers of the row fields BarCode and ID_CARDS.
    void BarCodeChanged(TField* Sender);
    void CardChanged(TField* Sender);

signals:
    // Kind: 0 plain, 1 warning, 2 error; Seconds 0 the default time.
    void notice(const QString& Text, const QString& Header, int Kind, int Seconds);
    void sound(const QString& Name);
    void supplierScanned(qint64 ID);
    // The mark goes to the current row (the marks' AddMarkToRow).
    void markForCurrentRow(const TInMarkRequest& Request);
    // Reconciliation found no row: the row choice dialog sets IDPrimary (0: cancelled).
    void rowChoiceNeeded(int* IDPrimary);
    // The grid's selected column becomes Field.
    void selectColumn(const QString& Field);
    // A barcode typed into a row without goods that no book knows: the producers' barcode book's
    // insert dialog sets the goods and producer (0: nothing added).
    void producerBarcodeNeeded(const QString& Barcode, qint64* ID_GOODS, qint64* ID_PRODUCERS);

private:
    bool Reconcile(const QString& Code);
    void MarkOfCurrentRow(const QString& Code);
    bool Ask(const QString& Sound, const QString& Question);
    // Posts the current row's pending edit before another row is appended.
    void KeepPendingRow();
    void IntoRow(const QString& Mark, const QString& Sgtin, const QString& Barcode, const QString& Sscc,
                 const QString& Header, const QString& Text, int Seconds = 1);
    bool LocateMark(const char* Field, const QString& Value);
    bool LocateRow(const char* Field, const QString& Value);
    void ApplyGoodsDefaults(qint64 Goods, int Nds, qint64 Producer);
    // The right to edit the rows and the goods' isdisabled, nds and id_producers (refusals as
    // warning exceptions).
    QVariantList CheckedGoods(qint64 Value);
    // The current row, in edit or insert state, takes the goods and their book's values.
    void FillRowWithGoods(qint64 Value, const QVariantList& Goods);

    TInInvoiceData* FData;
};

#endif // INVOICES_IN_ININVOICEGOODSENTRY_H
