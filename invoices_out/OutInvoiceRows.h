// The rows of an outgoing invoice (TaThis of the outgoing window): the row record's fields, a row
// filled from the batch it ships from (SetRecord), the typed quantity checked against the balances,
// the forbidden bases and sources of finance, the calculated price fields, the document's
// quantities per goods and per batch, and the dataset events with their re-entry counters. No
// widgets: notices and the totals are signals the window answers.
#ifndef INVOICES_OUT_OUTINVOICEROWS_H
#define INVOICES_OUT_OUTINVOICEROWS_H

#include "core/Currency.h"
#include "core/kmRationalUnit.h"
#include "invoices_in/InvoiceRowReader.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

class TClientDataSet;
class TDataSet;
class TDM;
class TField;
class TFbQuery;
class TFbTransaction;

// The header values the rows read; the window keeps them current.
struct TOutRowsHeader
{
    qint64 IdStorage = 0;
    qint64 IdDocReasons = 0;
    QString CodeDocReasons;    // the basis picker's code
    qint64 IdOrgs = 0;         // the client
    qint64 IdContracts = 0;    // FID_CONTRACTS
    // The invoice is shipped now (a shipping date), and was when it was loaded: only a shipped
    // document's quantities move the balances after it.
    bool Shipped = true;
    bool WasShipped = false;
};

// The goods-line price of a contract for the customer side (the contracts library registers it).
class IOutContractLinePrices
{
public:
    virtual ~IOutContractLinePrices() = default;
    // Id of the contract line (0: none) and its price.
    virtual std::pair<qint64, Currency> OutPriceByContract(TDM* Dm, qint64 IdContract, qint64 IdGoods,
                                                           qint64 IdProducers, const QString& Barcode) = 0;
    virtual std::pair<qint64, Currency> OutPriceByOrg(TDM* Dm, qint64 IdOrgs, qint64 IdGoods, qint64 IdProducers,
                                                      const QString& Barcode) = 0;
};

class TOutInvoiceRows : public QObject
{
    Q_OBJECT
public:
    TOutInvoiceRows(TDM* Dm, TClientDataSet* TaThis, QObject* Parent = nullptr);
    ~TOutInvoiceRows() override;

    // Adds to a closed dataset the fields of the outgoing row record it does not have yet, in the
    // record's order; stored fields already there are kept, calculated ones replaced.
    static void AddFields(TClientDataSet* DS);
    // "Продублировать строку": the copy ships from the same batch, with the same card, barcode and
    // GTIN; it has no id, marks or stored quantity of its own. False without a row.
    static bool DuplicateRow(TClientDataSet* DS);

    TDM* Dm() const { return FDM; }
    TClientDataSet* TaThis() const { return FTaThis; }
    // The header the rows read: HeaderSource's when one is set (the document's), else Header.
    TOutRowsHeader Header;
    std::function<TOutRowsHeader()> HeaderSource;
    const TOutRowsHeader& H();

    // ---- Filling a row (the current row, in edit or insert state)
    void SetRecord();
    void SetRecordSummary();
    void DisableCalcFields() { ++CalcFieldsDisabled; }
    void EnableCalcFields() { --CalcFieldsDisabled; }
    // Price and id of the contract line of the current row (CensFromSpec on); id 0 when none.
    std::pair<qint64, Currency> GetSpecPrice();

    // ---- Document quantities per goods and per batch (the unsaved document's share of a balance)
    void AddGoodsQuantity(const TRational& Value, qint64 ID_GOODS);
    void AddBatchQuantity(const TRational& Value, qint64 ID_IN_INVOICES_ROWS);
    // The loaded document's quantities (loading posts stored rows as new).
    void AddLoadedQuantity(const TRational& Value, qint64 ID_GOODS, qint64 ID_IN_INVOICES_ROWS);
    TRational GetGoodsQuantity(qint64 ID_GOODS) const;
    TRational GetBatchQuantity(qint64 ID_IN_INVOICES_ROWS) const;
    // A document is opened or begun: no quantities, no marked rows, fresh look-ups.
    void DocumentOpened();
    // The balances of the current record of DS.
    void RefreshBalancesGoodsRecord(TDataSet* DS);

    // Whether the batch Value may be shipped in the row ThID (IDPRIMARY): false, with a notice when
    // ShowHint, while NotDoubleKartInNakl forbids another unmarked row with a quantity from it.
    bool CheckCard(qint64 Value, int ThID, bool ShowHint);
    // The request-mark check of a batch (12.116's; without one every mark is allowed).
    std::function<bool(const QString& InfoPreq, const QString& Comment, bool WithHints)> CheckInfoPreq;
    // Rights of the current user; without one every right is granted.
    std::function<bool(const QString& Key)> HasRight;
    bool Right(const QString& Key) const { return !HasRight || HasRight(Key); }
    // A setting of section [common] of the shared settings.
    bool SharedBool(const QString& Key, bool Default = false) const;
    bool IsReturn();
    bool IsTransfer();
    bool IsReturnOrTransfer();
    // The storage's organisation values of the price formulas (read again only for another storage).
    void RefreshOrgParams();

    // The handlers of the row fields.
    void TaThisQUANTITYChange(TField* Sender);
    void TaThisCalcFields(TDataSet* DS);
    // The totals after a VAT change, guarded against re-entry by FDisableNDSOnChange.
    void TaThisNDSChange();
    // Sum of the quantities of the rows shipping from the batch (QUANTITY of each row).
    TRational ShippedFromBatch(qint64 ID_IN_INVOICES_ROWS) const;

    // ---- Window state the rows read
    // The marked rows (IDPRIMARY); "Фильтровать таблицу" shows only them.
    QSet<int> Selection;
    bool FilterSelected = false;
    // "Отметить позицию": the current row marked or unmarked.
    void ToggleSelect();
    bool AutoShowSumma = true;
    qint16 FIsWHSStorage = 0;
    qint64 FID_Parent_ORG = 0;
    qint16 FFirstNacenType = 2;
    qint16 FFirstPercentFormulaGNVLS = 0;
    int FDisableQuantityOnChange = 0;
    int FDisableID_GoodsOnChange = 0;
    int FDisableNDSOnChange = 0;
    int FDisableCODE_GOODSOnChange = 0;
    int FDisableID_CardsOnChange = 0;
    qint16 CalcFieldsDisabled = 0;

    // The goods and card change handlers (the batch choice binds them).
    std::function<void(TField*)> OnGoodsChange;
    std::function<void(TField*)> OnCardsChange;

    // Queries on the rows' read transaction (kept open while the document is).
    TFbQuery& Query(const QString& SQL);

signals:
    // A document was opened or begun (the rows dataset opened).
    void documentOpened();
    void documentChanged();
    void summaryNeeded();
    // Kind: 0 plain, 1 warning, 2 error, 3 information; Seconds 0 the default time.
    void notice(const QString& Text, const QString& Header, int Kind, int Seconds);

private:
    void Attach();
    void BeforePost(TDataSet* DS);
    void BeforeDelete(TDataSet* DS);
    // The refusals of a typed quantity (12.105's checks 1 to 4); true when refused.
    bool QuantityRefused(TDataSet* DS);
    void ReadBatch(qint64 ID);
    void ReadCard(qint64 ID);
    void ReadGoods(qint64 ID_GOODS);

    TDM* FDM = nullptr;
    TClientDataSet* FTaThis = nullptr;
    TOutRowsHeader FSourced;
    qint64 FOrgParamsStorage = 0;
    QHash<QString, TRational> FQuantities;
    TInvoiceRowReader FReader;
    TInvoiceRowNumbers FNumbers;
};

#endif // INVOICES_OUT_OUTINVOICEROWS_H
