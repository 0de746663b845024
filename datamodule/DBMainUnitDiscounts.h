// Discounts the cash desk and the outgoing invoice price their rows with: the fixed discounts of
// table GOODS_DISCOUNTS (per goods, goods group or storage), the two time-of-day discounts of the
// shared settings, discounts per barcode, gift offers and the type of discount coupon a check
// earns. Applying a discount to a check is the cash desk's.
//
// The shared settings come from the data module's settings store (its cache), the moment from the
// clock (the system's unless a test sets one).
#ifndef DATAMODULE_DBMAINUNITDISCOUNTS_H
#define DATAMODULE_DBMAINUNITDISCOUNTS_H

#include "core/Currency.h"
#include "core/kmRationalUnit.h"
#include "dbkit/FbDatabase.h"

#include <QDate>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <functional>

class TCustomIniFile;

// The fixed discount of a batch; all zero when none applies.
struct FixedDiscRec
{
    bool IsDiscount = false;
    double DiscountValue = 0;          // percent
    double DiscountSummaryValue = 0;   // sum
    int Section = 0;                   // cash register section
    qint64 DOC_REASON = 0;             // basis to use
    bool DR_DSC_OFF = false;
};

// A gift offer; all zero when there is none.
struct TGoodsGiftRec
{
    qint64 ID = 0;
    qint64 ID_STORAGE = 0;
    qint64 ID_GOODS = 0;
    qint64 ID_GOODS_GIFT = 0;
    TRational QUANTITY;
    TRational QUANTITY_GIFT;
    bool MULTIPLE_QNT = false;   // the gift for every multiple of QUANTITY
    Currency PRICE;
    double PERCENT = 0;
};

class TDMDiscounts
{
public:
    explicit TDMDiscounts(TFbDatabase* DB, TCustomIniFile* Ini = nullptr);
    void SetDatabase(TFbDatabase* DB) { FDB = DB; }
    // The connection of the calling thread: the source's when one is set, else DB.
    TFbDatabase* Database() const { return FDBSource ? FDBSource() : FDB.data(); }
    void SetDatabaseSource(std::function<TFbDatabase*()> Source) { FDBSource = std::move(Source); }
    // The shared settings (nullptr: every setting at its default).
    void SetSettingsIni(TCustomIniFile* Ini) { FIni = Ini; }
    // The moment "now" (empty: the system clock).
    void SetClock(std::function<QDateTime()> Clock) { FClock = std::move(Clock); }

    // The fixed discount of a batch (none for id_goods 0): the first row of GOODS_DISCOUNTS that
    // matches, the rows of the goods for the storage first, then of the goods for every storage,
    // of its groups for the storage, of its groups for every storage, of the whole storage. Null
    // dates (shelf_life, DATE_IN) are "none".
    FixedDiscRec GetFixedDiscounts(qint64 id_goods, qint64 id_storage, const QDate& shelf_life, const QDate& DATE_IN,
                                   qint64 id_doc_reasons_in, const QString& Barcode, bool IsCashForm,
                                   qint64 ID_DOC_REASONS_OUT, bool IsMarking);
    // CheckFixedDiscounts on, and today's weekday flag on (all flags equal: every day).
    bool FixedDiscountsActivatedNow();
    // The seven weekday flags of FixedDiscountsDays are equal.
    bool FixedDiscountsDaysAll();
    // A row of GOODS_DISCOUNTS names this outgoing basis.
    bool FixedDiscountsDocReasonActive(qint64 DOC_REASON_OUT);
    // The time-of-day discount active now: 0 none, 1 or 2.
    int IsSkidki();
    // Tells the user (an information notice) when the active time-of-day discount changed to one,
    // and remembers the current one.
    void CheckSkidkiChanges();
    // The same change, returned instead of shown: its text, empty when none.
    QString TakeSkidkiChange();
    // The text CheckSkidkiChanges shows for discount 1 or 2 today.
    QString SkidkiChangesText(int Skidki);
    // The percent of the enabled row of DISCOUNT_BARCODE for the trimmed barcode and storage (rows
    // without a storage for 0) in force today; 0 when none.
    double GetRosnPercentByBarcode(const QString& barcode, qint64 id_storage);
    // The gift offer of a goods item in force today: the storage's own first (a storage of 0
    // matches only offers for every storage), then the lowest id.
    TGoodsGiftRec GetGoodsGifts(qint64 ID_GOODS, qint64 ID_Storage);
    // The coupon type a check of this storage, basis and sum earns (the highest minimum sum that
    // the check reaches and whose basis lists allow it); 0 for none.
    qint64 GetDiscountCouponType(qint64 ID_STORAGE, qint64 Doc_Reason, Currency Summary);

    // The SQL of GetFixedDiscounts (every stage in one statement, the stage first in its order).
    static QString FixedDiscountsSQL();

private:
    QDateTime Now() const { return FClock ? FClock() : QDateTime::currentDateTime(); }
    bool ReadBool(const QString& Section, const QString& Key, bool Default) const;

    QPointer<TFbDatabase> FDB;
    std::function<TFbDatabase*()> FDBSource;
    TCustomIniFile* FIni = nullptr;
    std::function<QDateTime()> FClock;
    // The time-of-day discount last reported.
    int FOldisSkidki = 0;
};

#endif // DATAMODULE_DBMAINUNITDISCOUNTS_H
