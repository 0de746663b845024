// Filling a check row from its batch (or, without one, from its goods item), the checks of a new
// quantity and of a post, and the check's quantity totals per batch and per goods item. Works on
// the check rows dataset by its field names, without a window: the cash window owns one and sets
// its storage, modes and settings; notices go through ShowNotice and questions through AskConfirm.
#ifndef CASH_CASHROWFILL_H
#define CASH_CASHROWFILL_H

#include "core/kmRationalUnit.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QTime>

class TCustomIniFile;
class TDataSet;
class TDM;
class TMyDBIniFile;

// The shared and workstation settings the row checks read.
struct TCashRowFillSettings
{
    int NdsValueOut = -1;                      // [common] NDSVALUEOUT
    bool CannotMinusOstat = false;             // [common] CannotMinusOstat
    bool CanChooseWithoutKart = false;         // shared [common] CanChooseWithoutKart
    bool CanChooseWithoutKartCurrent = false;  // local [common] CanChooseWithoutKartCurrent
    QStringList MinusGroups;                   // shared [minusgroups] codes
    int RosnBadSrok = 0;                       // [common] rosnbadsrok: 1 warn, 2 refuse, 3 refuse today too
    bool NotDoubleKartInNakl = false;
    bool BlockInfoPreqFromNotInfoPreqIn = false;
    bool BlockDifferentInfoPreq = false;
    bool BlockNotInfoPreqFromInfoPreqIn = false;
    bool EgaisRtl = false;                     // [egais] egaisrtl
    QTime EgaisMinTime, EgaisMaxTime;          // [egais] egaismintime, egaismaxtime (null: midnight)
    bool MdlpNoDivide = true;                  // [mdlp] nodivide
    QString MdlpNoDivideExcl;                  // [mdlp] nodivideexcl
    QString CheckReceptWarning, CheckMinQuantityWarning, CheckRequiredBlock, CheckRequiredWarning;
    int CheckRequiredMinValue = 0;
    int CashAddMoneyNDS = 0;

    // Local: the workstation's settings (nullptr: defaults for its keys).
    static TCashRowFillSettings Read(TMyDBIniFile& Shared, TCustomIniFile* Local);
    // Whether a code without a batch may be sold below zero (the [minusgroups] list).
    bool CodeInMinusGroups(const QString& Code) const;
};

// Whether Now lies in the window Start..End of the time of day: a null start means from midnight,
// a null end until midnight; a start later than a set end wraps midnight (22:00..02:00).
bool TimeInWindow(const QTime& Now, const QTime& Start, const QTime& End);

// The quantities of the posted rows per batch ("ID : " + id) and per goods item ("ID_GOODS : " + id).
class TCashQuantities
{
public:
    void AddQuantityByID(const TRational& Value, qint64 ID);
    void AddQuantityByIDGoods(const TRational& Value, qint64 ID_GOODS);
    // 0 for an id of 0 or a missing key.
    TRational GetQuantityByID(qint64 ID) const;
    TRational GetQuantityByIDGoods(qint64 ID_GOODS) const;
    void Clear() { FQuantities.clear(); }

private:
    void Add(const QString& Key, const TRational& Value);
    TRational Get(const QString& Key) const;
    QHash<QString, TRational> FQuantities;
};

class TCashRowFill
{
public:
    TCashRowFill(TDM& DM, TDataSet& Rows);
    virtual ~TCashRowFill();
    TCashRowFill(const TCashRowFill&) = delete;
    TCashRowFill& operator=(const TCashRowFill&) = delete;

    // Installs the row events (BeforePost, BeforeDelete) on the rows dataset.
    void Attach();

    TDataSet& Rows() const { return FRows; }
    TDM& DM() const { return FDM; }

    TCashRowFillSettings Settings;
    qint64 Storage = 0;
    bool IsPrepayment = false;
    // The client-order mode "Зак" is on; the client-order field's text.
    bool PreqMode = false;
    QString InfoPreqText;
    // The time of day the checks see; null: the clock.
    QTime TimeOfDay;
    TCashQuantities Quantities;
    int DisableBeforePost = 0;
    int DisableChangeKol = 0;

    // Fills the current row (edit or insert state) from ID or ID_GOODS; false when a refusal dropped
    // the row being added. Database errors propagate.
    bool SetRecord();
    // Sets the current row's quantity and checks it; posts when the row was not being edited.
    void SetQuantity(const TRational& Value);
    void SetQuantity(qint64 Num, qint32 Dnmr) { SetQuantity(TRational(Num, Dnmr)); }
    // Appends a row of batch ID (0: goods IdGoods without a batch), fills it, sets Quantity and
    // posts; false when the row was refused.
    bool AddRow(qint64 ID, qint64 IdGoods, const TRational& Quantity);
    // Asks once when a row would leave a negative balance; false when the cashier declines.
    bool CheckOstat();
    bool IDISInTable(qint64 ID) const;
    bool CheckDoubleCard(bool ShowWarning, qint64 ID_GOODS, qint64 ID);
    bool CheckInfoPreq(const QString& InfoPreq, const QString& Caption, bool ShowWarnings);

    void TaThisBeforePost();
    void TaThisBeforeDelete();

protected:
    // The row's price; the default takes the batch's sale price.
    virtual void SetRecordPrice();
    // The row's balances and those after the check; leaves the row posted and back in edit state.
    virtual void RefreshRowBalances();
    QTime Now() const;

    TDM& FDM;
    TDataSet& FRows;

private:
    void FillFromBatch();
    void FillFromCard();
    void FillFromGoods();
    void FillBadSeries();
    // Step of the shelf life; false when the row was refused.
    bool CheckShelfLife();
    void FillNeedMark();
    // A refused row: its quantity 0, and a row being added dropped (false then).
    bool RefuseRow();
    void SetQuantityQuiet(const TRational& Value);
    TRational RowQuantity() const;
    TRational StoredQuantity() const;
    bool RowChanged() const;
    bool FAttached = false;
};

#endif // CASH_CASHROWFILL_H
