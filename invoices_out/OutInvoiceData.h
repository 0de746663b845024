// The outgoing invoice in memory: its header, rows (TaThis), deleted rows (TaThisDEL) and marks
// (CDSMarks, CDSMarksDel); loading it from the database, beginning a new one, the checks before a
// save and the save itself (one transaction under the header lock). No widgets: the outgoing
// invoice window holds one and binds its controls to it.
#ifndef INVOICES_OUT_OUTINVOICEDATA_H
#define INVOICES_OUT_OUTINVOICEDATA_H

#include "invoices_in/InInvoiceData.h"

#include <QDate>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTime>

#include <functional>
#include <memory>

class IWaitWindow;
class TClientDataSet;
class TDM;
class TFbDatabase;
class TOutInvoiceData;

// The header of out_invoices as the window edits it. Ids are 0 and dates null when not given.
struct TOutInvoiceHeader
{
    QDate DateDoc;
    qint64 IdStorage = 0;
    qint64 IdDocReasons = 0;
    qint64 IdOrgs = 0;
    // The customer typed by name only (a private person); written only without IdOrgs.
    QString NameOrg;
    QTime TimeDoc;
    QString NumberDoc;
    qint64 IdDbUsers = 0;           // who last saved it
    QDate DateShipping;
    QDate PayDeadline;
    QString NumberDocExt;
    QString NumberFact;
    qint64 IdOrgsAccounts = 0;
    qint64 IdContracts = 0;
    qint64 IdOrgsAgent = 0;
    qint64 IdOrgsConsignee = 0;
    QString InfoOrg, InfoStorage, InfoReason;
    QString InfoPreq;
    double DiscountPercent = 0;
    // Fiscal data of the cash receipt of this invoice.
    QString CashSerialNumber, CashSession, CashNumberDoc, CashSerialNumberFN, CashRegNumberFN,
        CashNumberDocFN, CashSignDocFN;
    // Additional header values by the id of their field (out_invoices_adv_names); an empty text
    // is no value.
    QMap<qint64, QString> AdvValues;
};

// The per-row counters of the checks before a save.
struct TOutInvoiceRowCounts
{
    bool NegativeBalance = false;
    int BelowMinPercent = 0;
    int ZeroPrices = 0;
    int AboveMaxPrice = 0;
    int AboveMaxPriceReg = 0;
    int SmallMarkup = 0;
    int BadSeries = 0;
};

// What the rows' record (fields computed from the batch, goods and registry, sums, balances)
// does for the document. The default keeps the stored fields and computes the row's sums from
// its price, quantity and VAT rate; the window installs the full record.
class TOutInvoiceRowRecord
{
public:
    virtual ~TOutInvoiceRowRecord() = default;
    // Adds the record's own fields to the rows dataset before it is created.
    virtual void AddFields(TClientDataSet* Rows) { Q_UNUSED(Rows); }
    // Completes the current row (in edit state) from its batch and goods; the default takes the
    // batch's goods, card, prices and sale rate and the goods' name.
    virtual void SetRecord(TOutInvoiceData& Data);
    // The current row's sums (SUMMARY, SUMMARY_NDS) from its price, quantity and VAT rate.
    virtual void SetRecordSummary(TOutInvoiceData& Data);
    // The rows' balances after loading.
    virtual void RefreshBalancesGoods(TOutInvoiceData& Data) { Q_UNUSED(Data); }
};

class TOutInvoiceData : public QObject
{
    Q_OBJECT

public:
    // Queries and transactions run on dm's UIB connection.
    explicit TOutInvoiceData(TDM* dm, QObject* parent = nullptr);
    ~TOutInvoiceData() override;

    TDM* Dm() const { return FDM; }
    TFbDatabase* DB() const;

    TOutInvoiceHeader Header;

    // Rows: IDPRIMARY (auto-increment, the in-memory key), ID (null until saved) and the fields of
    // the outgoing row; TaThisDEL lists the rows removed since loading (ID, ID_CARDS). CDSMarks
    // ties marks to rows by IDPRIMARY; CDSMarksDel lists the removed stored marks (ID).
    TClientDataSet* TaThis() const { return FTaThis; }
    TClientDataSet* TaThisDEL() const { return FTaThisDEL; }
    TClientDataSet* CDSMarks() const { return FCDSMarks; }
    TClientDataSet* CDSMarksDel() const { return FCDSMarksDel; }
    // Replaces the rows' record; its fields join the rows dataset (which is recreated empty).
    void SetRowRecord(std::unique_ptr<TOutInvoiceRowRecord> Record);
    TOutInvoiceRowRecord* RowRecord() const { return FRecord.get(); }
    // Recreates the four datasets empty and open.
    void CreateDataSets();
    // Moves the current row of TaThis to TaThisDEL (when stored) with its marks, and deletes it.
    void DeleteCurrentRow();
    // The loaded quantities: "ID_GOODS OLD: " + goods and "ID OLD: " + incoming row, each the sum
    // of the loaded rows' quantities as QUANTITY / QUANTITY_DNMR.
    const QHash<QString, double>& LoadedQuantities() const { return FQuantities; }

    qint64 ActiveID() const { return FActiveID; }
    bool IsOpened() const;
    // The change stamp (SID) of the header as last read or written; 0 for a new document.
    qint64 LoadedSID() const { return FLoadedSID; }

    // Fills the document from the stored invoice ID (NotPossibleNakladExcept when there is none).
    void Load(qint64 ID);
    // Begins a new document: today's date, the given storage (else CurrentStorage), the basis
    // kept in Header (else DefaultDocReason), the current user, empty texts, a new number, the
    // client's default bank account and manager; NotPossibleNakladExcept without a storage.
    void NewOpen(qint64 CurrentStorage, qint64 CurrentUser, qint64 DefaultDocReason = 0);
    // Empties the document (ActiveID 0, rows closed).
    void Close();
    // The marks of the stored rows into CDSMarks (empty for a new document).
    void LoadMarks();

    // Settings that the load and the checks read (shared settings [common], [ininvoices],
    // [outinvoice], [badseries], [mdlp]); the window fills them, tests set them directly.
    struct TCheckSettings
    {
        bool ConfirmNullPrices = false;         // ConfirmNullPricesInInvoice
        bool ConfirmMaxPrices = false;          // ConfirmMaxPricesInInvoice
        bool ConfirmMaxPricesReg = false;       // ConfirmMaxPricesRegInInvoice
        bool ConfirmBadSeria = false;           // ConfirmBadSeriaInInvoice
        QString SmallPercent;                   // confirmsmallpercentinoutinvoice
        QString MinPercent;                     // value1470
        int NacAltGrControl = 0;                // [ininvoices] nacaltgrcontrol
        QString NacAltGrControlOsnOut;          // [ininvoices] nacaltgrcontrolosnout
        int ControlMarksCnt = 0;                // ControlMarksCntOnSaveInvoice
        bool DisableGensInDocs = false;         // DisableGensInDocs
        bool AutoScanBadSeries = false;         // [badseries] autoscanbadseries
        bool IsMarkingIfHasMarks = false;       // [mdlp] IsMarkingIfHasMarks
        QString ScriptAfterSave;                // [outinvoice] ScriptAfterSave: run after each save
    } Settings;

    bool NoDialog = false;
    bool DisablePriceWarnings = false;
    bool NacAltGrChecked = false;
    bool NacFromFDSCChecked = false;
    // Questions of the checks; without one (or with NoDialog) every question is refused.
    // Asked marks a question that is put also under NoDialog.
    std::function<bool(const QString& Question)> Confirm;
    // Rights of the current user; without one every right is granted.
    std::function<bool(const QString& Key)> HasRight;
    std::function<bool()> IsAdmin;
    // The request-mark check of a row (its INFO_PREQ and goods name); without one every row passes.
    std::function<bool(const QString& InfoPreq, const QString& Name)> CheckInfoPreq;
    // Goods marked by the EGAIS filters or the GIS MT group; without one only the rows' flags mark.
    std::function<bool(qint64 IdGoods)> MarkedGoods;
    // Texts of the storage, customer and basis pickers ("( Не найдено! )" when not found).
    QString StorageText, OrgText, DocReasonText;

    // Refusals and failures of the last save; empty after a clean one.
    QString MSGResult;
    bool IsInvoiceDeleted = false;

    // The checks before the save; false with MSGResult on a refusal.
    bool Check();
    // Checks and writes (or deletes an emptied stored document); false with MSGResult.
    bool SaveInvoice();

    // The counters of the checks over the rows.
    TOutInvoiceRowCounts CountRows(bool IsReturn);

    // Look-ups of the window: the stored invoice of that date, number and storage (and basis, when
    // not 0), 0 when none; a basis's code; a user's name.
    qint64 FindStored(const QDate& Date, qint64 Number, qint64 Storage, qint64 Reason) const;
    QString DocReasonCode(qint64 Reason) const;
    QString UserName(qint64 User) const;

signals:
    // Progress of loading and saving: a stage text ("Шапка", "Состав", ...).
    void stage(const QString& Text);

private:
    void CreateRowFields();
    void LoadHeader(qint64 ID);
    void LoadRows(qint64 ID);
    void ScanBadSeries();
    QString CheckRefusal();
    bool Ask(const QString& Question) const;
    bool AskAlways(const QString& Question) const;
    bool Right(const QString& Key) const;
    void WriteDocument();
    void DeleteDocument();
    void saveStep(const QString& Text);
    void checkSaveStop();

    TDM* FDM = nullptr;
    TClientDataSet* FTaThis = nullptr;
    TClientDataSet* FTaThisDEL = nullptr;
    TClientDataSet* FCDSMarks = nullptr;
    TClientDataSet* FCDSMarksDel = nullptr;
    std::unique_ptr<TOutInvoiceRowRecord> FRecord;
    QHash<QString, double> FQuantities;
    qint64 FActiveID = 0;
    qint64 FLoadedSID = 0;
    // The customer as stored; the shipping block looks at a customer given here.
    qint64 FLoadedIdOrgs = 0;
    IWaitWindow* FWait = nullptr;
};

#endif // INVOICES_OUT_OUTINVOICEDATA_H
