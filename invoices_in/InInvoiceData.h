// The incoming invoice in memory: its header, rows (TaThis), deleted rows (TaThisDEL) and marks
// (CDSMarks, CDSMarksDel); loading it from the database, beginning a new one, the checks before a
// save and the save itself (one transaction under the header lock). No widgets: the invoice
// window holds one and binds its controls to it.
#ifndef INVOICES_IN_ININVOICEDATA_H
#define INVOICES_IN_ININVOICEDATA_H

#include <QDate>
#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTime>
#include "core/Exception.h"

#include <functional>
#include <optional>

class IWaitWindow;
class TClientDataSet;
class TDM;
class TFbDatabase;
class TInInvoiceRows;

// A document that cannot be opened or begun; the message is the user's text.
class NotPossibleNakladExcept : public Exception
{
public:
    using Exception::Exception;
};

// The header of in_invoices as the window edits it. Ids are 0 and dates null when not given.
struct TInInvoiceHeader
{
    QDate DateDoc;
    qint64 IdStorage = 0;
    qint64 IdDocReasons = 0;
    qint64 IdOrgs = 0;
    QTime TimeDoc;
    QString NumberDoc;
    qint64 IdDbUsers = 0;           // who last saved it
    QDate DateShipping;
    QDate PayDeadline;
    QDate DateDocOrgs;
    QDate DateFactOrgs;
    QString NumberDocOrgs;
    QString NumberFactOrgs;
    QString InfoPreq;
    QDateTime DTAccepted;
    qint64 IdContracts = 0;
    qint64 IdOrgsAgent = 0;
    qint64 IdOrgsConsignor = 0;
    qint64 IdOrgsSourceOfFinance = 0;
    qint64 IdImportInvoice = 0;
    QString InfoOrg, InfoStorage, InfoReason;
    // Fiscal data of a cash receipt stored with the invoice, carried unchanged.
    QString CashSerialNumber, CashSession, CashNumberDoc, CashSerialNumberFN, CashRegNumberFN,
        CashNumberDocFN, CashSignDocFN;
    // Additional header values by the id of their field (in_invoices_adv_names); an empty text
    // is no value.
    QMap<qint64, QString> AdvValues;
};

// The per-row counters of the checks before a save.
struct TInInvoiceRowCounts
{
    int CardMismatches = 0;
    bool NegativeBalance = false;
    int ZeroPrices = 0;
    int RegistryDiffers = 0;
    int RegistryHigher = 0;
    int AboveMaxPrice = 0;
    int AboveMaxPriceReg = 0;
    int SmallMarkup = 0;
    int BadSeries = 0;
};

class TInInvoiceData : public QObject
{
    Q_OBJECT

public:
    // Queries and transactions run on dm's UIB connection.
    explicit TInInvoiceData(TDM* dm, QObject* parent = nullptr);
    ~TInInvoiceData() override;

    TDM* Dm() const { return FDM; }
    TFbDatabase* DB() const;

    TInInvoiceHeader Header;

    // Rows: IDPRIMARY (auto-increment, the in-memory key), ID (null until saved) and the stored
    // fields of in_invoices_rows and of the row's card; TaThisDEL lists the rows removed since
    // loading (ID, ID_CARDS). CDSMarks ties marks to rows by IDPRIMARY; CDSMarksDel lists the
    // removed stored marks (ID).
    TClientDataSet* TaThis() const { return FTaThis; }
    TClientDataSet* TaThisDEL() const { return FTaThisDEL; }
    TClientDataSet* CDSMarks() const { return FCDSMarks; }
    TClientDataSet* CDSMarksDel() const { return FCDSMarksDel; }
    // The row record: its fields, events, sums and balances.
    TInInvoiceRows* Rows() const { return FRows; }
    // Recreates the four datasets empty and open.
    void CreateDataSets();
    // Moves the current row of TaThis to TaThisDEL (when stored) with its marks, and deletes it.
    void DeleteCurrentRow();

    // The goods divider over every row by the rules of goods_divide for the row's goods and
    // producer and the supplier IdOrgs; the number of rows changed.
    int DivideGoods(qint64 IdOrgs);
    // The manual divider on the current row: Action 0 multiplies the quantity by Factor and
    // divides the prices, 1 the other way round; Goods (when not 0) replaces the row's goods.
    void DivideAmountRow(int Action, int Factor, qint64 Goods);

    qint64 ActiveID() const { return FActiveID; }
    bool IsOpened() const;
    // The change stamp (SID) of the header as last read or written; 0 for a new document.
    qint64 LoadedSID() const { return FLoadedSID; }

    // Fills the document from the stored invoice ID (NotPossibleNakladExcept when there is none).
    void Load(qint64 ID);
    // Begins a new document: today's date, the given storage (else CurrentStorage), the current
    // user, empty texts, a new number; NotPossibleNakladExcept without a storage.
    void NewOpen(qint64 CurrentStorage, qint64 CurrentUser);
    // Empties the document (ActiveID 0, rows closed) and releases the import lock.
    void Close();
    // The marks of the stored rows into CDSMarks (empty for a new document).
    void LoadMarks();

    // Settings that the checks read ([common] and [ininvoices] of the shared settings); the
    // window fills them from the settings, tests set them directly.
    struct TCheckSettings
    {
        bool ConfirmNullPrices = false;         // ConfirmNullPricesInInvoice
        bool ConfirmPriceReg = false;           // ConfirmPriceRegInInvoice
        bool ConfirmPriceReg1 = false;          // ConfirmPriceRegInInvoice1
        bool ConfirmMaxPrices = false;          // ConfirmMaxPricesInInvoice
        bool ConfirmMaxPricesReg = false;       // ConfirmMaxPricesRegInInvoice
        bool ConfirmBadSeria = false;           // ConfirmBadSeriaInInvoice
        QString SmallPercent;                   // confirmsmallpercentinininvoice
        int NacAltGrControl = 0;                // [ininvoices] nacaltgrcontrol
        QString NacAltGrControlOsnIn;           // [ininvoices] nacaltgrcontrolosnin
        bool DisableGensInDocs = false;         // DisableGensInDocs
        QString ScriptAfterSave;                // [ininvoice] ScriptAfterSave: run after each save
        bool CheckBarcodesInPB = false;         // CheckBarcodesInPBAfterSaveInvoice
    } Settings;

    bool NoDialog = false;
    bool DisablePriceWarnings = false;
    bool NacAltGrChecked = false;
    bool CheckQntMode = false;                  // the quantity and barcode check mode
    // Questions of the checks; without one (or with NoDialog) every question is refused.
    std::function<bool(const QString& Question)> Confirm;
    // Rights of the current user; without one every right is granted.
    std::function<bool(const QString& Key)> HasRight;
    std::function<bool()> IsAdmin;
    // Texts of the storage, supplier and basis pickers ("( Не найдено! )" when not found).
    QString StorageText, OrgText, DocReasonText;

    // Refusals and failures of the last save; empty after a clean one.
    QString MSGResult;
    bool IsInvoiceDeleted = false;

    // The checks before the save; false with MSGResult on a refusal.
    bool Check();
    // Checks and writes (or deletes an emptied stored document); false with MSGResult.
    bool SaveInvoice();

    // ---- Lookups of the window's rules and commands
    // Whether the storage makes its documents without shipping (orgs.Is_NotShipping_In_Docs).
    bool StorageNotShipping(qint64 Storage) const;
    QString DocReasonCode(qint64 Reason) const;
    // The book's first active basis of incoming invoices; 0 for none.
    qint64 FirstInDocReason() const;
    // The stored invoice of the date, number and storage (and of the basis unless 0); 0 for none.
    qint64 FindStored(const QDate& Date, qint64 Number, qint64 Storage, qint64 Reason) const;
    // The producer's barcode of the goods in the barcode book (Producer 0: none); none when absent.
    std::optional<QString> ProducerBarcode(qint64 Goods, qint64 Producer) const;
    // The VAT rate of the goods in the goods book.
    qint64 GoodsNds(qint64 Goods) const;
    // A user's name; empty for none.
    QString UserName(qint64 User) const;

    // The named lock "LockImportInvoice_" + IdImportInvoice.
    void LockImportInvoice();
    void UnlockImportInvoice();
    static QString ImportLockName(qint64 IDImportInvoice);

signals:
    // Progress of loading and saving: a stage text ("Шапка", "Состав", ...).
    void stage(const QString& Text);

protected:
    // The row's derived fields from its goods and batch, and its sums (the rows' record fills
    // them); called on the current row of TaThis in edit state while loading.
    virtual void SetRecord();
    virtual void SetRecordSummary();
    // The default prices of the current row in edit state (the rows' pricing).
    virtual void CheckCenaInPrihod();
    // The counters of the checks over the rows.
    TInInvoiceRowCounts CountRows(bool IsReturn);

private:
    void CreateRowFields();
    void LoadHeader(qint64 ID);
    void LoadRows(qint64 ID);
    QString CheckRefusal();
    bool Ask(const QString& Question) const;
    bool Right(const QString& Key) const;
    void WriteDocument();
    void DeleteDocument();
    // A stage of the save: its text in the wait window, then the stop check.
    void saveStep(const QString& Text);
    // Raises when the wait window's stop was pressed; the save then rolls back.
    void checkSaveStop();

    TDM* FDM = nullptr;
    TClientDataSet* FTaThis = nullptr;
    TClientDataSet* FTaThisDEL = nullptr;
    TClientDataSet* FCDSMarks = nullptr;
    TClientDataSet* FCDSMarksDel = nullptr;
    TInInvoiceRows* FRows = nullptr;
    qint64 FActiveID = 0;
    qint64 FLoadedSID = 0;
    bool FImportLocked = false;
    IWaitWindow* FWait = nullptr;
};

#endif // INVOICES_IN_ININVOICEDATA_H
