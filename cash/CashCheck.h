// The check of the cash window without the window: the rows dataset TaThis with its fields and
// indexes, the totals of quantities per batch and per goods item, the switches that other units
// raise around their work, the check's markup state, and the lifecycle open / clear / close.
//
// Row events: the check owns the events of TaThis. Other units plug their checks and reactions in
// as row hooks (ICashRowHooks): BeforePost hooks run first (they may throw to refuse the post),
// then the check adds the quantity change to its totals; AfterPost and AfterDelete hooks run
// after the check has rewritten the unsaved-check file (when one is attached) and before the
// signals rowsChanged are sent. While BeforePostDisabled() the BeforePost hooks and the totals
// are skipped, as the prepayment dialog wants it.
//
// PRICE_FIRST and MAXPRICE are stored row fields, so the row fill and the price scripts keep
// what they write in them.
#ifndef CASH_CASHCHECK_H
#define CASH_CASHCHECK_H

#include "cash/CashCheckInputs.h"
#include "core/Currency.h"
#include "core/kmRationalUnit.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTime>

class QIODevice;
class TClientDataSet;
class TDataSet;
class TDM;
class TCashCheck;
class TCashSession;

// A unit's reactions to the row events of a check; each may throw to stop the operation.
class ICashRowHooks
{
public:
    virtual ~ICashRowHooks() = default;
    virtual void BeforeInsert(TCashCheck& Check) { Q_UNUSED(Check); }
    virtual void BeforePost(TCashCheck& Check) { Q_UNUSED(Check); }
    virtual void AfterPost(TCashCheck& Check) { Q_UNUSED(Check); }
    virtual void BeforeDelete(TCashCheck& Check) { Q_UNUSED(Check); }
    virtual void AfterDelete(TCashCheck& Check) { Q_UNUSED(Check); }
    virtual void AfterScroll(TCashCheck& Check) { Q_UNUSED(Check); }
};

// The time-of-day window test: whether Now lies in [TimeStart, TimeEnd]. The two are date-time
// numbers whose fraction of a day counts. A start of 0 means from midnight, an end of 0 until
// midnight; a start later than a non-zero end is a window across midnight (22:00 to 02:00).
// Outside, a non-empty MSGNo is shown as an information notice for 5 seconds.
bool CheckNowTime(double TimeStart, double TimeEnd, const QTime& Now, const QString& MSGNo = QString());
// The fraction of a day of a date-time number as a time of day.
QTime TimeOfDayFromDateTime(double Value);

class TCashCheck : public QObject
{
    Q_OBJECT
public:
    explicit TCashCheck(QObject* Owner = nullptr);
    ~TCashCheck() override;

    // ---- Rows ------------------------------------------------------------------------------------
    // The check rows; closed while no check is open.
    TClientDataSet* TaThis() const { return FTaThis; }
    TDataSet* MainDS() const;
    bool IsOpen() const;
    // Rows in the check (0 without a check).
    int RowCount() const;
    // The names of the stored fields of TaThis, in order.
    static QStringList StoredFieldNames();

    // The quantity of the current row as edited, and as last posted (0 for a row never posted).
    TRational RowQuantity() const;
    TRational StoredRowQuantity() const;
    // ID_GOODS of the current row as last posted (0 for a new row).
    qint64 StoredRowIDGoods() const;

    // ---- Lifecycle -----------------------------------------------------------------------------
    // Opens an empty check (the quantity totals emptied).
    void OpenEmpty();
    // Opens the check with the rows of a stream of TaThis (the unsaved-check file's form) and
    // counts them into the quantity totals.
    void LoadRowsFromStream(QIODevice& Stream);
    // Closes TaThis: the check leaves memory.
    void Close();
    // Deletes every row with its row events, so the quantity totals follow (the hooks run too).
    void ClearRows();

    // ---- Quantity totals ("ID : " + batch, "ID_GOODS : " + goods) --------------------------------
    void AddQuantityByID(qint64 ID, const TRational& Value);
    void AddQuantityByIDGoods(qint64 ID_GOODS, const TRational& Value);
    // 0 for an absent key or an id of 0.
    TRational GetQuantityByID(qint64 ID) const;
    TRational GetQuantityByIDGoods(qint64 ID_GOODS) const;

    // ---- Switches (raise and lower in pairs) ------------------------------------------------------
    void DisableBeforePost() { ++FDisableBeforePost; }
    void EnableBeforePost() { --FDisableBeforePost; }
    bool BeforePostDisabled() const { return FDisableBeforePost > 0; }
    void DisableAutoShowSummary() { ++FAutoShowSummaryDisabled; }
    void EnableAutoShowSummary() { --FAutoShowSummaryDisabled; }
    bool AutoshowSummaryEnabled() const { return FAutoShowSummaryDisabled <= 0; }
    void DisableChangeKol() { ++FDisableChangeKol; }
    void EnableChangeKol() { --FDisableChangeKol; }
    bool ChangeKolDisabled() const { return FDisableChangeKol > 0; }
    void DisableUserViborEvent() { ++FDisabledUserViborEvent; }
    void EnableUserViborEvent() { --FDisabledUserViborEvent; }
    bool UserViborEventDisabled() const { return FDisabledUserViborEvent > 0; }
    // While raised the row events do nothing at all (no hooks, totals, file or signals): for
    // walks that only write derived fields such as balances.
    void DisableRowEvents() { ++FRowEventsDisabled; }
    void EnableRowEvents() { --FRowEventsDisabled; }
    bool RowEventsDisabled() const { return FRowEventsDisabled > 0; }

    // ---- Hooks and the unsaved-check file -------------------------------------------------------
    // Hooks run in the order added; the check does not own them.
    void AddRowHooks(ICashRowHooks* Hooks);
    void RemoveRowHooks(ICashRowHooks* Hooks);
    // The file that mirrors the rows after every post and delete (nullptr: none).
    void SetSession(TCashSession* Session) { FSession = Session; }
    TCashSession* Session() const { return FSession; }
    // Writes the rows to the session's file (nothing without a session or an open check).
    void SaveCheckToTempFile();

    // ---- The check's markup and pricing state (the pricing reads and writes it) ---------------
    // Reads iswhsstorage and the first markups of CurrStorage from Dm (iswhsstorage 0 for none);
    // the storage's name.
    QString ReadStorage(TDM& Dm);
    qint64 CurrStorage = 0;
    int iswhsstorage = 0;
    int pFirstNacenType = 0;
    int pFirstPercentFormulaGNVLS = 0;
    double ActiveNakladNacenka = 0;
    double ActiveNakladNacenkaIsLiveneed = 0;
    double ActiveNakladNacenkaMG = 0;
    double ActiveNakladNacenkaMGIsLiveneed = 0;
    double ActiveNakladNacenkaWithSummary = 0;
    QString aCTIVENakladNacNN;
    bool ActiveNakladPartialDiscount = false;
    int CurrRovnParam = -1;
    int CurrRovnParamIsLiveneed = -1;
    bool CurrRovnparamUp = false;
    bool CurrRovnParamUpIsLiveneed = false;
    qint64 AdvOsnov = 0, AdvOsnovBN = 0, AdvOsnovBN1 = 0, AdvOsnovSert = 0;
    int AdvSection = 0, AdvSectionBN = 0, AdvSectionBN1 = 0, AdvSectionSert = 0;
    // Client prepayment in use.
    qint64 FID_Payment = 0;
    Currency FSummary_Payment;
    Currency FSummary_Payment_Balance;
    bool FIsPrepayment = false;
    qint64 FID_IN_INVOICE = 0;
    qint64 FID_INVOICE = 0;
    bool FCurrDivideCash = false;
    qint64 FDSC_CP_T_ID_GENERATED = 0;
    QString FDSC_CP_GUID_GENERATED;
    qint64 FDSC_CP_ID_USED = 0;
    bool FCAshMessagesAutoChecked = false;
    // Purchases of the chosen client (shown by the totals; nothing sets it yet).
    Currency AgentCashSummary;
    // The header inputs (the cash window binds its controls to them). Logic that changes them
    // calls InputsChanged so that bound controls follow.
    TCashCheckInputs Inputs;
    void InputsChanged() { emit inputsChanged(); }
    // Zeroes the markup fields and the bases and sections per pay type.
    void ResetMarkups();
    void ResetAdvOsnov();

signals:
    // The check was opened (rows may have been restored) or closed.
    void opened();
    void closed();
    // A row was posted or deleted, or the rows were replaced.
    void rowsChanged();
    // The logic changed Inputs.
    void inputsChanged();

private:
    void CreateFields();
    void BeforeInsert();
    void BeforeEdit();
    void BeforePost();
    void AfterPost();
    void BeforeDelete();
    void AfterDelete();
    void CountRowIn(const TRational& Sign);
    template <typename F>
    void ForHooks(F&& Call);

    TClientDataSet* FTaThis = nullptr;
    TCashSession* FSession = nullptr;
    QList<ICashRowHooks*> FHooks;
    QHash<QString, TRational> FQuantities;
    // The current row as last posted (taken when an edit starts; empty for an insert).
    qint64 FStoredID = 0;
    qint64 FStoredIDGoods = 0;
    TRational FStoredQuantity;
    bool FEditingStored = false;
    int FDisableBeforePost = 0;
    int FAutoShowSummaryDisabled = 0;
    int FDisableChangeKol = 0;
    int FDisabledUserViborEvent = 0;
    int FRowEventsDisabled = 0;
};

#endif // CASH_CASHCHECK_H
