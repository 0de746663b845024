/*
 * Chooses fixed discounts, gift offers, barcode percents and coupon types from database rows, and
 * hourly discounts from the shared settings alone. Where several rows could apply, the query sorts
 * them by priority and the first acceptable one wins, so the order of each statement is part of
 * the rule. For the hourly discounts IsSkidki finds the open window, TakeSkidkiChange compares it
 * with the number kept in FOldisSkidki, and CheckSkidkiChanges shows the resulting text. Queries
 * ask Database() for the connection at each call, so a source that has been set decides by calling
 * thread.
 */
#include "datamodule/DBMainUnitDiscounts.h"

#include "core/SysUtils.h"
#include "core/Variants.h"
#include "core/kmStringUtilsConv.h"
#include "core/kmStringUtilsLists.h"
#include "core/kmVariants.h"
#include "dbkit/kmFib.h"
#include "services/IniFiles.h"
#include "services/NoticeHook.h"

#include <cmath>

namespace dmDiscounts {
namespace {

const QString Common = QStringLiteral("common");

// An invalid date is bound as SQL null. In the fixed discount query a null passes a row's upper
// date bound but fails its lower one, because a comparison with null is not true.
QVariant discountDate(const QDate& d) { return d.isValid() ? QVariant(d) : VarNull(); }

// A percent of the shared settings: a float text read tolerantly, its absolute value.
double percent(TCustomIniFile* ini, const QString& key)
{
    // Without settings the percent is 0, which inWindow reads as a discount that is switched off.
    if (!ini)
        return 0;
    // The sign is dropped, so a stored -5 counts as 5.
    return std::fabs(StrToFloatProtected(ini->ReadString(Common, key, QString()), 0));
}

// A time of day of the shared settings: the fraction of a day in a float text; 00:00 when unset
// or unreadable.
QTime time(TCustomIniFile* ini, const QString& key)
{
    // Both ends of a window become 00:00 without settings, which alone would mean all day; the
    // zero percent is what keeps the discount off.
    if (!ini)
        return QTime(0, 0);
    try {
        // The text holds a fraction of a day, so 0.5 is 12:00 and 0.75 is 18:00.
        const QTime t = DoubleToTime(StrToFloatProtected(ini->ReadString(Common, key, QString()), 0));
        return t.isValid() ? t : QTime(0, 0);
    } catch (const std::exception&) {
        // A value beyond a day's fractions reads as unset.
        return QTime(0, 0);
    }
}

// One time-of-day discount: its percent is set, and now is inside its window (min = max: all day;
// max after min: strictly between; max before min: over midnight).
bool inWindow(double percent, const QTime& minTime, const QTime& maxTime, const QTime& now)
{
    // This has to come before the comparison of times: an unset discount has 00:00 at both ends
    // and would otherwise run all day.
    if (percent == 0)
        return false;
    if (minTime == maxTime)
        return true;
    // Both ends are outside the window: with 09:00 to 12:00, 09:00 sharp gets no discount and one
    // second later does.
    if (maxTime > minTime)
        return now > minTime && now < maxTime;
    // Either side of midnight is enough. With 22:00 to 06:00, 23:30 passes the first test, 05:00
    // the second, and noon fails both.
    return now > minTime || now < maxTime;
}

} // namespace
} // namespace dmDiscounts

// FDB is a QPointer and turns null when the connection object is destroyed. FIni is a plain
// pointer, so the settings must outlive this object or be replaced through SetSettingsIni.
TDMDiscounts::TDMDiscounts(TFbDatabase* DB, TCustomIniFile* Ini) : FDB(DB), FIni(Ini) {}

bool TDMDiscounts::ReadBool(const QString& Section, const QString& Key, bool Default) const
{
    return FIni ? FIni->ReadBool(Section, Key, Default) : Default;
}

// ---- Fixed discounts ----------------------------------------------------------------------------

QString TDMDiscounts::FixedDiscountsSQL()
{
    // The inner union gathers candidate ids with a stage, and the outer query applies the row's
    // own conditions and keeps the first by stage. Rank goes by how specific a row is, not by its
    // size: 3 % for the goods in stage 2 beats 10 % for the whole storage in stage 5. Storage 0
    // switches off stages 1, 3 and 5. A condition left null in the row does not restrict it. Time
    // bounds are inclusive here, unlike in inWindow, and a start later than the end runs over
    // midnight. GetFixedDiscounts reads the columns by position.
    return QStringLiteral(
        "select first 1 d.discount, d.discount_summary, d.section, d.id_doc_reasons, d.dr_dsc_off "
        "from ("
        " select 1 as stage, g.id from goods_discounts g"
        " where cast(:id_storage as bigint) <> 0 and g.id_goods = :id_goods and g.id_goods_groups is null"
        " and g.id_storage = :id_storage"
        " union all"
        " select 2, g.id from goods_discounts g"
        " where g.id_goods = :id_goods and g.id_goods_groups is null and g.id_storage is null"
        " union all"
        " select 3, g.id from goods_discounts g join goods_groups_ref r on r.id_goods_groups = g.id_goods_groups"
        " where cast(:id_storage as bigint) <> 0 and r.id_goods = :id_goods and g.id_goods is null"
        " and g.id_storage = :id_storage"
        " union all"
        " select 4, g.id from goods_discounts g join goods_groups_ref r on r.id_goods_groups = g.id_goods_groups"
        " where r.id_goods = :id_goods and g.id_goods is null and g.id_storage is null"
        " union all"
        " select 5, g.id from goods_discounts g"
        " where cast(:id_storage as bigint) <> 0 and g.id_goods is null and g.id_goods_groups is null"
        " and g.id_storage = :id_storage"
        ") s join goods_discounts d on d.id = s.id "
        "where (d.first_date is null or d.first_date <= cast(:today as date))"
        " and (d.last_date is null or d.last_date >= cast(:today as date))"
        " and (d.first_shelf_life is null or d.first_shelf_life <= cast(:shelf_life as date))"
        " and (d.last_shelf_life is null or cast(:shelf_life as date) is null"
        "  or cast(:shelf_life as date) <= d.last_shelf_life)"
        " and (d.id_doc_reasons_in is null or d.id_doc_reasons_in = cast(:id_doc_reasons_in as bigint))"
        " and (d.id_doc_reasons_out is null or d.id_doc_reasons_out = cast(:id_doc_reasons_out as bigint))"
        " and (d.first_date_in is null or d.first_date_in <= cast(:date_in as date))"
        " and (d.last_date_in is null or cast(:date_in as date) is null or cast(:date_in as date) <= d.last_date_in)"
        " and ((d.time_start is null and d.time_end is null)"
        "  or (d.time_start <= d.time_end and cast(:now_time as time) between d.time_start and d.time_end)"
        "  or (d.time_start > d.time_end"
        "      and (cast(:now_time as time) >= d.time_start or cast(:now_time as time) <= d.time_end))"
        "  or (d.time_end is null and cast(:now_time as time) >= d.time_start)"
        "  or (d.time_start is null and cast(:now_time as time) <= d.time_end))"
        " and (coalesce(d.barcode, '') = '' or d.barcode = cast(:barcode as varchar(1000)))"
        " and not (coalesce(d.disabled_in_cashform, 0) <> 0 and cast(:is_cash as smallint) = 1)"
        " and not (coalesce(d.disabled_with_marks, 0) <> 0 and cast(:is_marking as smallint) = 1) "
        "order by s.stage, d.first_date, d.last_date, d.first_shelf_life, d.last_shelf_life, d.first_date_in,"
        " d.last_date_in, d.id_doc_reasons_in");
}

FixedDiscRec TDMDiscounts::GetFixedDiscounts(qint64 id_goods, qint64 id_storage, const QDate& shelf_life,
                                             const QDate& DATE_IN, qint64 id_doc_reasons_in, const QString& Barcode,
                                             bool IsCashForm, qint64 ID_DOC_REASONS_OUT, bool IsMarking)
{
    FixedDiscRec result;
    // Stage 5 does not look at the goods, so without this test a discount of the whole storage
    // would be found even for no goods.
    if (id_goods == 0)
        return result;
    // The clock is read once, so the date and the time in the query belong to the same moment even
    // around midnight.
    const QDateTime now = Now();
    // Names and values are paired by position, so a new parameter must go into the same place in
    // both lists.
    const QVariantList row = FIBQueryValues(
        FixedDiscountsSQL(),
        {QStringLiteral("id_goods"), QStringLiteral("id_storage"), QStringLiteral("today"), QStringLiteral("shelf_life"),
         QStringLiteral("id_doc_reasons_in"), QStringLiteral("id_doc_reasons_out"), QStringLiteral("date_in"),
         QStringLiteral("now_time"), QStringLiteral("barcode"), QStringLiteral("is_cash"), QStringLiteral("is_marking")},
        {id_goods, id_storage, now.date(), dmDiscounts::discountDate(shelf_life), id_doc_reasons_in, ID_DOC_REASONS_OUT,
         dmDiscounts::discountDate(DATE_IN), now.time(), Barcode, IsCashForm ? 1 : 0, IsMarking ? 1 : 0},
        Database());
    if (row.isEmpty())
        return result;
    // This flag, not the amounts, tells a found row from none, since a row may carry a discount of
    // 0.
    result.IsDiscount = true;
    // The indexes follow the select list of FixedDiscountsSQL: discount, sum, section, basis,
    // switch-off flag.
    result.DiscountValue = AsFloat(row.value(0));
    result.DiscountSummaryValue = AsFloat(row.value(1));
    result.Section = AsInteger(row.value(2));
    result.DOC_REASON = AsInt64(row.value(3));
    result.DR_DSC_OFF = AsInteger(row.value(4)) != 0;
    return result;
}

bool TDMDiscounts::FixedDiscountsDaysAll()
{
    // Day 1 is the reference for days 2 to 7. A missing flag counts as on, so an empty section
    // gives equal flags.
    const bool first = ReadBool(QStringLiteral("FixedDiscountsDays"), QStringLiteral("1"), true);
    for (int day = 2; day <= 7; ++day)
        if (ReadBool(QStringLiteral("FixedDiscountsDays"), QString::number(day), true) != first)
            return false;
    return true;
}

bool TDMDiscounts::FixedDiscountsActivatedNow()
{
    // The main switch is off by default, so without settings no weekday is looked at.
    if (!ReadBool(dmDiscounts::Common, QStringLiteral("CheckFixedDiscounts"), false))
        return false;
    // Equal flags mean no choice of days was made, and that includes all seven being off.
    if (FixedDiscountsDaysAll())
        return true;
    // Qt numbers the days from 1 for Monday to 7 for Sunday, which are the key names used in this
    // section.
    return ReadBool(QStringLiteral("FixedDiscountsDays"), QString::number(Now().date().dayOfWeek()), true);
}

bool TDMDiscounts::FixedDiscountsDocReasonActive(qint64 DOC_REASON_OUT)
{
    // Only the existence of a row counts. Its dates, goods and storage are not tested, so true
    // does not promise that GetFixedDiscounts will find a discount.
    return !VarIsClear(FIBQueryValue(QStringLiteral("select first 1 id from goods_discounts where id_doc_reasons_out=:id"),
                                     {QStringLiteral("id")}, {DOC_REASON_OUT}, Database()));
}

// ---- Time-of-day discounts ----------------------------------------------------------------------

int TDMDiscounts::IsSkidki()
{
    const QDateTime now = Now();
    // The weekday is that of the current moment: in a window from 22:00 to 06:00 that opens on
    // Friday, 02:00 is checked against Saturday's flag.
    if (!ReadBool(dmDiscounts::Common, QStringLiteral("CheckSkidki"), false)
        || !ReadBool(QStringLiteral("SkidkiDays"), QString::number(now.date().dayOfWeek()), true))
        return 0;
    // The first window is tested first and wins when both are open.
    if (dmDiscounts::inWindow(dmDiscounts::percent(FIni, QStringLiteral("SkidkiProcent")), dmDiscounts::time(FIni, QStringLiteral("SkidkiMinTime")),
                     dmDiscounts::time(FIni, QStringLiteral("SkidkiMaxTime")), now.time()))
        return 1;
    // The keys of the second discount end in 1, while its number in the result is 2.
    if (dmDiscounts::inWindow(dmDiscounts::percent(FIni, QStringLiteral("SkidkiProcent1")),
                     dmDiscounts::time(FIni, QStringLiteral("SkidkiMinTime1")), dmDiscounts::time(FIni, QStringLiteral("SkidkiMaxTime1")),
                     now.time()))
        return 2;
    return 0;
}

QString TDMDiscounts::SkidkiChangesText(int Skidki)
{
    // Maps the number from IsSkidki back to the key ending: 2 reads SkidkiProcent1, and any other
    // number reads the keys without an ending.
    const QString suffix = Skidki == 2 ? QStringLiteral("1") : QString();
    const QString hhmm = QStringLiteral("HH:mm");
    QString text = QStringLiteral("активизирована почасовая скидка ") + (Skidki == 2 ? u'2' : u'1')
        + QStringLiteral(" \rc ") + dmDiscounts::time(FIni, QStringLiteral("SkidkiMinTime") + suffix).toString(hhmm)
        + QStringLiteral(" до ") + dmDiscounts::time(FIni, QStringLiteral("SkidkiMaxTime") + suffix).toString(hhmm)
        + QStringLiteral("\r") + FloatToStr(dmDiscounts::percent(FIni, QStringLiteral("SkidkiProcent") + suffix))
        + QStringLiteral(" %");
    // The ending stands inside this key, as in SkidkiProcent1IsLiveNeed. A percent of 0 leaves
    // this part out of the text.
    const double liveneed = dmDiscounts::percent(FIni, QStringLiteral("SkidkiProcent") + suffix + QStringLiteral("IsLiveNeed"));
    if (liveneed != 0)
        text += QStringLiteral(" и ") + FloatToStr(liveneed) + QStringLiteral(" % для ЖНВЛС");
    // The remainder moves Sunday from Qt's 7 to index 0 and leaves the other days as they are,
    // Monday at 1 to Saturday at 6.
    return QStringLiteral("В связи с установками программы \r") + text + QStringLiteral("\r") + QStringLiteral(" - ")
        + FormatSettings.LongDayNames[size_t(Now().date().dayOfWeek() % 7)];
}

void TDMDiscounts::CheckSkidkiChanges()
{
    // Taking the change also uses it up: after a call here TakeSkidkiChange returns nothing until
    // the discount changes again, and the reverse holds too.
    const QString text = TakeSkidkiChange();
    if (!text.isEmpty())
        ShowNotice(text, QStringLiteral("!"), -1, nkInformation);
}

QString TDMDiscounts::TakeSkidkiChange()
{
    const int skidki = IsSkidki();
    // Going from 1 to 2 is reported and going from 1 to 0 is not. The remembered number starts at
    // 0, so a first call inside an open window reports it.
    const bool changed = skidki != FOldisSkidki && skidki > 0;
    // The 0 is remembered as well, so a window that closes and opens again is announced again,
    // provided a call was made in between.
    FOldisSkidki = skidki;
    return changed ? SkidkiChangesText(skidki) : QString();
}

// ---- Barcodes, gifts, coupons -------------------------------------------------------------------

double TDMDiscounts::GetRosnPercentByBarcode(const QString& barcode, qint64 id_storage)
{
    const QString code = barcode.trimmed();
    // A blank barcode ends here without a query.
    if (code.isEmpty())
        return 0;
    // Storage 0 reaches the rows with no storage, while another storage sees only its own rows and
    // does not fall back to those. Both dates are inclusive, and a row lacking either one does not
    // match. Among several rows the lowest id wins.
    return AsFloat(FIBQueryValue(
        QStringLiteral("select first 1 percent from discount_barcode "
                       "where barcode = cast(:barcode as varchar(1000)) and isenabled = 1"
                       " and (id_storage = :id_storage or (cast(:id_storage as bigint) = 0 and id_storage is null))"
                       " and cast(:today as date) between date_from and date_to "
                       "order by id"),
        {QStringLiteral("barcode"), QStringLiteral("id_storage"), QStringLiteral("today")},
        {code, id_storage, Now().date()}, Database()));
}

TGoodsGiftRec TDMDiscounts::GetGoodsGifts(qint64 ID_GOODS, qint64 ID_Storage)
{
    TGoodsGiftRec result;
    // Nulls last puts an offer of the storage itself before one for every storage, even if the
    // general offer has a lower id.
    const QVariantList row = FIBQueryValues(
        QStringLiteral("select first 1 id, id_storage, id_goods, id_goods_gift, quantity, quantity_dnmr, quantity_gift,"
                       " quantity_gift_dnmr, multiple_qnt, price, percent from goods_gifts "
                       "where id_goods = :id_goods and (id_storage = :id_storage or id_storage is null)"
                       " and coalesce(isdisabled, 0) = 0 and cast(:today as date) between date_start and date_end "
                       "order by id_storage nulls last, id"),
        {QStringLiteral("id_goods"), QStringLiteral("id_storage"), QStringLiteral("today")},
        {ID_GOODS, ID_Storage, Now().date()}, Database());
    if (row.isEmpty())
        return result;
    result.ID = AsInt64(row.value(0));
    result.ID_STORAGE = AsInt64(row.value(1));
    result.ID_GOODS = AsInt64(row.value(2));
    result.ID_GOODS_GIFT = AsInt64(row.value(3));
    // Each quantity is stored as two columns, numerator and denominator, which keeps parts of a
    // pack exact.
    result.QUANTITY = TRational(AsInt64(row.value(4)), AsInteger(row.value(5)));
    result.QUANTITY_GIFT = TRational(AsInt64(row.value(6)), AsInteger(row.value(7)));
    // Only the value 1 switches this on; null and other numbers leave it off.
    result.MULTIPLE_QNT = AsInteger(row.value(8)) == 1;
    result.PRICE = AsCurrency(row.value(9));
    result.PERCENT = AsFloat(row.value(10));
    return result;
}

qint64 TDMDiscounts::GetDiscountCouponType(qint64 ID_STORAGE, qint64 Doc_Reason, Currency Summary)
{
    // The basis lists may name a basis by code as well as by id, so both are needed below.
    const QString code = AsString(FIBQueryValue(QStringLiteral("select code from doc_reasons where id = :id"),
                                                {QStringLiteral("id")}, {Doc_Reason}, Database()));
    const QString id = QString::number(Doc_Reason);
    // The highest minimum comes first: with types from 500 and from 1000, a sum of 1200 tries the
    // 1000 type before the other, and a sum of 700 sees only the 500 type.
    const QVariant types = FIBQueryValues2D(
        QStringLiteral("select id, doc_reason_list, doc_reason_list_exclude from discount_coupon_types "
                       "where coalesce(isdisabled, 0) <> 1 and coalesce(min_summary, 0) <= :summary"
                       " and (coalesce(id_storage, 0) = 0 or id_storage = :id_storage)"
                       " and (date_start is null or date_start <= cast(:today as date))"
                       " and (date_end is null or date_end >= cast(:today as date)) "
                       "order by min_summary desc, id"),
        {QStringLiteral("summary"), QStringLiteral("id_storage"), QStringLiteral("today")},
        {QVariant::fromValue(Summary), ID_STORAGE, Now().date()}, Database());
    if (VarIsClear(types))
        return 0;
    // The result is arranged by column, so the outer index picks the field in select order and the
    // inner one the row.
    const QVariantList columns = types.toList();
    const QVariantList ids = columns.value(0).toList();
    const QVariantList lists = columns.value(1).toList();
    const QVariantList excludes = columns.value(2).toList();
    const QString separators = QStringLiteral(";,");
    const auto listed = [&](const QString& list) {
        return StringInList(id, list, separators, false, true) || StringInList(code, list, separators, false, true);
    };
    for (int i = 0; i < ids.size(); ++i) {
        const QString list = AsString(lists.value(i));
        const QString exclude = AsString(excludes.value(i));
        // An empty list admits every basis; a filled one must name this basis.
        if (!list.isEmpty() && !listed(list))
            continue;
        // Exclusion wins over inclusion: with list 12;15 and exclusion 15, basis 15 is passed over
        // and the next type is tried.
        if (!exclude.isEmpty() && listed(exclude))
            continue;
        // The rows are already sorted by minimum sum, so the first that passes is the answer.
        return AsInt64(ids.value(i));
    }
    return 0;
}
