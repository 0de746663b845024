// Filling a check row from its batch (or, without one, from its goods item), the checks of a new
// quantity and the checks before a row is posted (a row hook of the check, which keeps the
// quantity totals). Works on the check's rows by their field names, without a window: the cash
// window's feature owns one and sets its modes and settings; the storage, the prepayment mode and the
// switches are the check's. Notices go through ShowNotice and questions through AskConfirm.
#ifndef CASH_CASHROWFILL_H
#define CASH_CASHROWFILL_H

#include "cash/CashCheck.h"
#include "core/kmRationalUnit.h"

#include <QHash>
#include <QList>
#include <memory>
#include <QString>
#include <QStringList>
#include <QTime>

class TCustomIniFile;
struct TCashNotice;
class TDataSet;
class TCashRowBalances;
class TFbTransaction;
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
    int RosnBadFirstPercent = 0;               // [common] rosnbadfirstpercent: 1 warn, more refuse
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
    bool DisableRoundForCashPay = false;       // [common] DisableRoundForCashPay
    int CenaDigits = 2;                        // [common] cenadigits
    bool RosnCanChangePrice = false;           // [cash] RosnCanChangePrice
    bool RosnCanChangePriceIfNullIDPR = false; // [cash] RosnCanChangePriceIfNullIDPR
    QHash<int, int> CashNdsDepartment;         // [cashndsdepartment] by VAT rate

    // Local: the workstation's settings (nullptr: defaults for its keys).
    static TCashRowFillSettings Read(TMyDBIniFile& Shared, TCustomIniFile* Local);
    // Whether a code without a batch may be sold below zero (the [minusgroups] list).
    bool CodeInMinusGroups(const QString& Code) const;
};

class TCashRowFill : public ICashRowHooks
{
public:
    // Joins the check's row hooks; leaves them when destroyed.
    TCashRowFill(TDM& Dm, TCashCheck& Check);
    ~TCashRowFill() override;
    TCashRowFill(const TCashRowFill&) = delete;
    TCashRowFill& operator=(const TCashRowFill&) = delete;

    TDataSet& Rows() const { return FRows; }
    TDM& Dm() const { return FDM; }
    TCashCheck& Check() const { return FCheck; }
    qint64 Storage() const { return FCheck.CurrStorage; }

    TCashRowFillSettings Settings;
    // The client-order mode "Зак" is on; the client-order field's text.
    bool PreqMode = false;
    QString InfoPreqText;
    // The time of day the checks see; null: the clock.
    QTime TimeOfDay;

    // Fills the current row (edit or insert state) from ID or ID_GOODS; false when a refusal dropped
    // the row being added. Database errors propagate.
    bool SetRecord();
    // Sets the current row's quantity and checks it; posts when the row was not being edited.
    void SetQuantity(const TRational& Value);
    void SetQuantity(qint64 Num, qint32 Dnmr) { SetQuantity(TRational(Num, Dnmr)); }
    // Appends a row of batch ID (0: goods IdGoods without a batch), fills it, sets Quantity and
    // posts; false when the row was refused.
    bool AddRow(qint64 ID, qint64 IdGoods, const TRational& Quantity);
    // "Удалить запись?" and the current row deleted; false when declined or it failed (told).
    bool DelRecord();
    // Decimals of prices: 2 when rounding is off for a pay type other than cash (Cash false).
    int CheckCenaDigits(bool Cash) const;
    // The rows' balances read anew; false with "Запрещены отрицательные остатки!" when a batch would
    // go below zero and the settings forbid it; otherwise asks once when a row would leave a
    // negative balance, false when the cashier declines.
    bool CheckOstat();
    bool IDISInTable(qint64 ID) const;
    bool CheckDoubleCard(bool ShowWarning, qint64 ID_GOODS, qint64 ID);
    // The client-order marks of a row against the check's; the warning goes into Notices when given.
    bool CheckInfoPreq(const QString& InfoPreq, const QString& Caption, bool ShowWarnings,
                       QList<TCashNotice>* Notices = nullptr);

    // TaThisBeforePost: the checks of a post (the check then counts the quantity in).
    void BeforePost(TCashCheck& Check) override;

protected:
    // The row's price; the default takes the batch's sale price.
    virtual void SetRecordPrice();
    // The code of the check's current basis (its pay type and client mode); empty: none chosen.
    virtual QString CheckOsnovCode() { return QString(); }
    // The row's balances and those after the check; leaves the row posted and back in edit state.
    virtual void RefreshRowBalances();
    QTime Now() const;

    TDM& FDM;
    TCashCheck& FCheck;
    TDataSet& FRows;

private:
    void FillFromBatch();
    void FillFromCard();
    void FillFromGoods();
    void FillRegistryPrice();
    void FillFixedDiscount();
    void FillSection();
    void FillBadSeries();
    // The price above the row's maximum; false when the row was refused.
    bool CheckMaxPrice();
    // Step of the shelf life; false when the row was refused.
    bool CheckShelfLife();
    void FillNeedMark();
    // A refused row: its quantity 0, and a row being added dropped (false then).
    bool RefuseRow();
    void SetQuantityQuiet(const TRational& Value);
    TRational RowQuantity() const;
    bool RowChanged() const;
    std::unique_ptr<TFbTransaction> FRead;
    std::unique_ptr<TCashRowBalances> FBalances; // on FRead, goes before it
};

#endif // CASH_CASHROWFILL_H
