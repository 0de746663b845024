// Goods look-ups of the data module: what a scanned code denotes and the internal barcodes of the
// system's own objects, goods filters (lists of code templates and group ids) tested in code or
// turned into SQL, goods-group names as SQL items, the next free goods code, the cash-desk device
// group of a goods item, the department field of a batch, the manual defectura, blocked incoming
// rows and the automatic generation of incoming invoices.
//
// Runs on the data module's facade; shared settings are read through the module's settings cache,
// the workstation's through the host's (DBMainUnitHost.h).
#ifndef DATAMODULE_DBMAINUNITGOODS_H
#define DATAMODULE_DBMAINUNITGOODS_H

#include <QDate>
#include <QList>
#include <QString>
#include <functional>

class TDM;
class TFbTransaction;

// The kind of object a code denotes; the order is the order in which an unknown kind is tried.
enum class TIDType { idtUnknown, idtOrg, idtInInvoices, idtOutInvoices, idtWayBills, idtGoods, idtInInvoicesRows,
                     idtCards };

struct TidTypeRec
{
    TIDType IDType = TIDType::idtUnknown;
    qint64 ID = 0; // 0: nothing found
};

// What the quantity dialog of a manual defectura request ("Заявки на товар:") shows and gives back.
struct TManualDefectValues
{
    QString GoodsName;  // shown
    QString StorageID;  // the storage picker's id as text
    int Quantity = 0;
    QString Comment;
};

// The quantity dialog of a manual defectura request. The window layer registers its implementation
// (TRegistration<IEditGetNNKolDialog>, core/ScopedValue.h); without one nothing is asked or filed.
class IEditGetNNKolDialog
{
public:
    virtual ~IEditGetNNKolDialog() = default;
    // Shows the dialog over Values; true when the user accepted, Values holding what was typed.
    virtual bool Execute(TManualDefectValues& Values) = 0;
};

class TDMGoods
{
public:
    explicit TDMGoods(TDM& DM);

    // Today's date of InvAutoGenIsActive (tests fix it); empty: the clock's.
    void SetToday(std::function<QDate()> Today) { FToday = std::move(Today); }

    // ---- Scanned codes and internal barcodes
    // idtUnknown tries every kind in order; not found: the asked kind with ID 0.
    TidTypeRec GetIDByBarcode(const QString& Scancode, TIDType IDType);
    // The kind's prefix, zeros and the id (12 characters) and the EAN-13 check digit.
    QString GetBarcode(qint64 ID, TIDType IDType);
    // The card behind a goods-kind internal barcode, or a short number read as it is; else 0.
    qint64 GetCardByBarcode(const QString& Scancode);
    QString GetBarcodeFromBPList(qint64 ID_GOODS, qint64 ID_PRODUCERS);
    // False for a bare SGTIN (31 characters without GS) while the shared settings forbid its input;
    // the user is told when ShowWarning.
    bool CheckScanCodeBlockInputCleanSGTIN(const QString& Barcode, bool ShowWarning);

    // ---- Goods filters: items separated by ";" or ","; "%" or "*" make an item a template of the
    // goods code, a non-zero integer is a goods-group id.
    bool IDGOODSInFilter(qint64 ID_GOODS, const QString& GrList);
    // The same test as an SQL condition on the goods id expression ID_GOODS_FIELD: "(...)"; with no
    // items an empty text, or "(true)" when NotEmptyResult.
    static QString IDGOODSInFilterSQL(const QString& ID_GOODS_FIELD, const QString& GrList, bool NotEmptyResult);
    bool IsGoodsInGroup(qint64 ID_GOODS, qint64 ID_GROUP);

    // ---- Group names. The SQL forms are select-list items beginning with a comma.
    // Enabled groups without a category whose code begins the goods code, joined by "->".
    static QString GetGoodsCodeGroupsNMSQL(const QString& CODE_GOODS_FIELD, const QString& AsField);
    // The goods' groups of one category, joined by ", " (or the first one).
    static QString GetGoodsGroupsNMSQL(const QString& ID_CAT_FIELD, const QString& ID_GOODS_FIELD,
                                       const QString& AsField, bool UseFirst1);
    // One item per category, named (AsField or "goods_groups") + "_" + the category id.
    QString GetGoodsGroupsNMAllSQL(const QString& ID_GOODS_FIELD, const QString& AsField, bool UseFirst1);
    QString GetGoodsCodeGroupsNMList(const QString& CODE_GOODS);
    QString GetGoodsGroupsNM(qint64 ID_CAT, qint64 ID_GOODS, bool UseFirst1);
    QList<qint64> GetGoodsGroupsCATArr();
    QString GetGoodsGroupCodeFromCode(const QString& CODE_GOODS);
    QString GetGoodsGroupIDFromCODE(const QString& CODE_GOODS);
    // The code counted up in its digits after the group prefix of GroupLength characters.
    static QString GetNextCodeGoods(const QString& Code, int GroupLength);

    // ---- Cash desk
    // Whether the department field (the workstation's setting) of an incoming row or its card is set.
    bool IsNotNullFieldCard(qint64 ID);
    // The last cash-device group with a rule that the goods item matches; -1 when none.
    int FindGOODSInDeviceGroups(qint64 ID_GOODS, const QString& NDS, bool HASMARKS);

    // ---- Manual defectura, blocked rows, automatic incoming invoices
    // Asks quantity, storage and comment (IEditGetNNKolDialog) and files a request; problems are
    // notices.
    void AddToManualDefect(qint64 ID_GOODS, qint64 ID_Storage);
    bool BlockIsEnabled(qint64 ID);
    // NewStatus 0 or 1 sets, -1 toggles. On TR when given (the caller ends it), else in a write
    // transaction of its own, committed.
    void ChangeInInvoicesRowsBlock(qint64 ID, qint16 NewStatus, TFbTransaction* TR);
    // DT invalid: today.
    bool InvAutoGenIsActive(qint64 ID_ORG, qint64 ID_STORAGE, const QDate& DT, QString& NameTemplate);
    bool InvAutoGenIsActive(qint64 ID_ORG, qint64 ID_STORAGE, const QDate& DT);

private:
    QString Prefix(TIDType IDType, bool Second = false);
    // Decimal digits of DB_VARS.CNT_STORAGES less one: the digits an old internal code leaves out.
    int OldCodeStorageDigits();

    TDM& FDM;
    std::function<QDate()> FToday;
};

#endif // DATAMODULE_DBMAINUNITGOODS_H
