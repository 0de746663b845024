// The rows of an incoming invoice (TaThis of TInInvoiceData): the fields besides the stored ones,
// filling a row from its saved row, card, goods and reference books (SetRecord and companions),
// places x capacity + loose part kept consistent as any of them is typed, the row sums, the
// calculated price fields, the document's quantities per goods and the balances they give, and
// the dataset events. No widgets: the window listens to the signals.
#ifndef INVOICES_IN_ININVOICEROWS_H
#define INVOICES_IN_ININVOICEROWS_H

#include "core/Currency.h"
#include "core/kmRationalUnit.h"
#include "invoices_in/InvoiceRowReader.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QVariant>
#include <QObject>
#include <QSet>
#include <QString>
#include <memory>

class TClientDataSet;
class TDataSet;
class TDM;
class TField;
class TFbQuery;
class TFbTransaction;
class TInInvoiceData;
class TInInvoiceGoodsEntry;
class TInInvoicePricing;

class TInInvoiceRows : public QObject
{
    Q_OBJECT
public:
    explicit TInInvoiceRows(TInInvoiceData* Data);
    ~TInInvoiceRows() override;

    // Adds to a closed row dataset the fields of the row record that it does not have yet.
    static void AddFields(TClientDataSet* DS);

    TInInvoiceData* Data() const { return FData; }
    TClientDataSet* TaThis() const;

    // ---- Filling a row (the current row of TaThis, in edit or insert state)
    void SetRecord();
    void SetRecordProducer(qint64 ID);
    void SetRecordCountry(qint64 ID);
    void SetRecordIDCertif(qint64 ID);
    void SetRecordIDAnalize(qint64 ID);
    void SetRecordPriceRegistry(qint64 ID_Goods, qint64 ID_Producers, const QString& Barcode, const QString& GTIN,
                                const QDate& Date_Producer_Out, const QDate& Date_doc, bool IsLiveNeed);
    // The same from the current row's own goods, producer, codes and dates (the invoice date when
    // the supplier's date is empty).
    void SetRecordPriceRegistryOfRow();
    void SetRecordAdvPricesList(qint64 ID);
    // The header into the supplier fields of the current row or of every row.
    void SetRecordF(bool AllTable);
    void SetRecordSummary();
    void DisableCalcFields() { ++CalcFieldsDisabled; }
    void EnableCalcFields() { --CalcFieldsDisabled; }

    // ---- Balances
    void AddGoodsQuantity(const TRational& Value, qint64 ID_GOODS);
    void AddGoodsQuantityOld(const TRational& Value, qint64 ID_GOODS);
    TRational GetGoodsQuantity(qint64 ID_GOODS) const;
    TRational GetGoodsQuantityOld(qint64 ID_GOODS) const;
    // The current record of DS (TaThis, or a dataset of the same rows).
    void RefreshBalancesGoodsRecord(TDataSet* DS);
    // Every row, in one statement for the goods of all rows.
    void RefreshBalancesGoods();

    // ---- Row commands
    // Asks, then deletes the marked rows (else the current one) with their marks; nothing
    // without the body-editing right.
    void DelRecord();
    // Deletes the first row whose field FName reads FValue; false when none.
    bool DeleteRecord(const QString& FName, const QString& FValue);
    // A copy of the current row as a new batch (no id, barcode, GTIN or card).
    void DuplicateRow();
    // "Повторить": the last producer, certifier or analyser into the column Field's id.
    void RepeatLast(const QString& Field);
    enum class TSelectionType { stAll, stNone, stInvert };
    void SelectAll(TSelectionType SelType);
    void ToggleSelect();
    int SelectedCount() const { return int(Selection.size()); }
    // Sort order 0..5: none, code, card, name, VAT, box and name.
    void SetSortedIndex(int Value);
    int FSortedIndex = 0;

    // ---- State of the window that the rows read
    // Totals recomputed after edits (the toggle of the bottom panel).
    bool AutoShowSumma = true;
    // The storage's organisation values of the price formulas (set when the storage is chosen).
    qint16 FIsWHSStorage = 0;
    qint64 FID_PARENT_ORG = 0;
    qint16 fFirstNacenType = 2;
    qint16 fFirstPercentFormulaGNVLS = 0;
    // Reads the four values above for the storage's organisation.
    void RefreshOrgParams();
    // The marked rows (IDPRIMARY); "Фильтровать таблицу" shows only them.
    QSet<int> Selection;
    bool FilterSelected = false;

    int FDisableQuantityOnChange = 0;
    int FDisableIDGOODSOnChange = 0;
    qint16 CalcFieldsDisabled = 0;
    qint64 LastProducer = 0, LastSertif = 0, LastAnalize = 0;
    // The shipping date the document had when it was loaded.
    QDate FActiveDateShipping;

    // The price handlers of the window (nullptr: none).
    TInInvoicePricing* Pricing = nullptr;
    // Goods and barcodes entered into the rows.
    TInInvoiceGoodsEntry* GoodsEntry = nullptr;
    // Whether the batch card Value may be used in the row ThID (IDPRIMARY): false, with a notice,
    // when the shared setting NotDoubleKartInNakl forbids another unmarked row with that card.
    bool CheckCard(qint64 Value, int ThID);
    // The basis of the invoice is a transfer or a return (invoice_type 1 or 2).
    bool IsTransferOrReturn();
    // A shared setting of section [common].
    bool SharedBool(const QString& Key, bool Default = false) const;

    // The handler of the twelve quantity fields.
    void TaThisQUANTITYChange(TField* Sender);
    void TaThisCalcFields(TDataSet* DS);
    // Date text typed into a date field; false (and the field unchanged) when it does not read.
    bool SetDateText(TField* Field, const QString& Text);

signals:
    // A field that the save writes was changed by the user.
    void documentChanged();
    // The totals are due (automatic recalculation on).
    void summaryNeeded();
    // An error notice: text and header.
    void errorNotice(const QString& Text, const QString& Header);
    void warningNotice(const QString& Text, const QString& Header);

private:
    void Attach();
    TFbQuery& Query(const QString& SQL);
    void BeforePost(TDataSet* DS);
    void AfterPost(TDataSet* DS);
    void BeforeDelete(TDataSet* DS);
    void AfterOpen(TDataSet* DS);
    void ReadOrigin(qint64 ID);
    void ReadGoods(qint64 ID_GOODS);
    void ScanBadSeries();
    // The balance fields of the current record of DS and their values.
    QList<std::pair<QString, QVariant>> BalanceValues(TDataSet* DS, const TRational& All, const TRational& Storage,
                                                      const TRational& Card);
    void WriteBalances(TDataSet* DS, const TRational& All, const TRational& Storage, const TRational& Card);
    TRational FieldRational(TDataSet* DS, const char* Numerator) const;

    TInInvoiceData* FData = nullptr;
    QHash<QString, TRational> FQuantities;
    TInvoiceRowReader FReader;
    QList<qint64> FGoodsGroupsCats;
    bool FCatsRead = false;
    // While a document loads: the origins and extra prices of all its rows, read once.
    QHash<QString, QVariant> OriginRow(qint64 ID);
    QStringList AdvPrices(qint64 ID_CARDS);
    bool Loading() const;
    qint64 FBatchDoc = 0;
    QHash<qint64, QHash<QString, QVariant>> FOrigins;
    QHash<qint64, QStringList> FAdvPrices;
    qint64 FGoodsDoc = 0;
    QHash<qint64, QHash<QString, QVariant>> FGoods;
    // Names of reference books by "table:id", kept while the document is open.
    QVariantList RefValues(const QString& SQL, const QString& Key, qint64 ID);
    QHash<QString, QVariantList> FRefValues;
    // Record numbers of the rows in the current order by IDPRIMARY; rebuilt after the rows change.
    int RecordNumber(TDataSet* DS);
    TInvoiceRowNumbers FNumbers;
};

#endif // INVOICES_IN_ININVOICEROWS_H
