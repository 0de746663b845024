/*
 * Fills the check's current row from the database once a batch or goods id is in it, and holds its
 * price, expiry date, marks and quantity to the sale rules. AddRow appends a row and calls
 * SetRecord, whose lookups run in a fixed order because later ones read fields written by earlier
 * ones. SetQuantity then stores the amount, refreshes balances and may cut it back. BeforePost,
 * reached through the hooks registered with the check, makes the last corrections before a row is
 * saved. The shared state is the check's own dataset: its current row and its edit state.
 */
#include "cash/CashRowFill.h"

#include "cash/CashCloseResult.h"
#include "cash/CashRowFillFields.h"
#include "cash/CashTotals.h"

#include "core/Exception.h"
#include "core/Questions.h"
#include "core/TStringList.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitDocReasons.h"
#include "datamodule/DBMainUnitGoods.h"
#include "datamodule/DBMainUnitHelpers.h"
#include "datamodule/DBMainUnitMarks.h"
#include "datamodule/DBMainUnitStock.h"
#include "dbkit/FbTransaction.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSet.h"
#include "services/IniFiles.h"
#include "services/NoticeHook.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"
#include "datamodule/DBMainUnitDiscounts.h"
#include "datamodule/DBMainUnitPrices.h"

#include <QDate>

using namespace CashRowFields;

namespace {

// Gives the time as a part of the day from 0 up to 1: 06:00 is 21600000 / 86400000 = 0.25. An
// invalid time gives 0.0, the same as midnight.
double DayFraction(const QTime& Time)
{
    return Time.isValid() ? Time.msecsSinceStartOfDay() / 86400000.0 : 0.0;
}

// Picks the Russian plural form, with a leading space so that it can be joined straight to the
// number. The remainders 11 to 14 must be tested before the last digit: 11 and 112 take " дней",
// while 21 takes " день" and 22 takes " дня".
QString ShelfDaysWord(qint64 Days)
{
    // The sign is dropped because % keeps it in C++: -1 % 10 is -1 and would match none of the
    // last-digit tests.
    const qint64 n = Days < 0 ? -Days : Days;
    if (n % 100 >= 11 && n % 100 <= 14)
        return QStringLiteral(" дней");
    if (n % 10 == 1)
        return QStringLiteral(" день");
    if (n % 10 >= 2 && n % 10 <= 4)
        return QStringLiteral(" дня");
    return QStringLiteral(" дней");
}

} // namespace

// ---- Settings ---------------------------------------------------------------------------------

TCashRowFillSettings TCashRowFillSettings::Read(TMyDBIniFile& Shared, TCustomIniFile* Local)
{
    // The result is a plain copy of the settings at this moment; a setting changed later has no
    // effect on it until Read is called again.
    TCashRowFillSettings s;
    s.NdsValueOut = Shared.GetNDSValueOut();
    s.CannotMinusOstat = Shared.GetCannotMinusOstat();
    s.CanChooseWithoutKart = Shared.GetCanChooseWithoutKart();
    // Local may be null, and the workstation's own switch then counts as off. SetQuantity wants
    // both this switch and the shared one before it lets goods without a batch go below zero.
    s.CanChooseWithoutKartCurrent =
        Local && Local->ReadBool(QStringLiteral("common"), QStringLiteral("CanChooseWithoutKartCurrent"), false);
    s.MinusGroups = Shared.MinusGroups();
    s.RosnBadSrok = Shared.GetRosnBadSrok();
    s.RosnBadFirstPercent = Shared.GetRosnbadFirstPercent();
    s.NotDoubleKartInNakl = Shared.GetNotDoubleKartInNakl();
    s.BlockInfoPreqFromNotInfoPreqIn = Shared.GetBlockInfoPreqFromNotInfoPreqIn();
    s.BlockDifferentInfoPreq = Shared.GetBlockDifferentInfoPreq();
    s.BlockNotInfoPreqFromInfoPreqIn = Shared.GetBlockNotInfoPreqFromInfoPreqIn();
    s.EgaisRtl = Shared.GetEgaisRTL();
    s.EgaisMinTime = Shared.GetEgaisMinTime();
    s.EgaisMaxTime = Shared.GetEgaisMaxTime();
    s.MdlpNoDivide = Shared.GetMDLPNoDivide();
    s.MdlpNoDivideExcl = Shared.GetMDLPNoDivideExcl();
    s.CheckReceptWarning = Shared.GetCheckReceptWarning();
    s.CheckMinQuantityWarning = Shared.GetCheckMinQuantityWarning();
    s.CheckRequiredBlock = Shared.GetCheckRequiredBlock();
    s.CheckRequiredWarning = Shared.GetCheckRequiredWarning();
    s.CheckRequiredMinValue = Shared.GetCheckRequiredMinValue();
    s.CashAddMoneyNDS = Shared.GetCashAddMoneyNDS();
    s.RosnCanChangePrice = Shared.GetRosnCanChangePrice();
    s.DisableRoundForCashPay = Shared.GetDisableRoundForCashPay();
    s.CenaDigits = Shared.GetCenaDigits();
    s.RosnCanChangePriceIfNullIDPR = Shared.GetRosnCanChangePriceIfNullIDPR();
    TStringList departments;
    Shared.ReadSectionValues(QStringLiteral("cashndsdepartment"), departments);
    // A line such as "10=2" sends VAT rate 10 to section 2. A line whose name is not a whole
    // number is skipped, a value that is not a number becomes 0, which FillSection treats as no
    // section, and for a repeated rate the last line wins.
    for (int i = 0; i < departments.Count(); ++i) {
        bool ok = false;
        const int nds = departments.Names(i).trimmed().toInt(&ok);
        if (ok)
            s.CashNdsDepartment.insert(nds, departments.ValueFromIndex(i).trimmed().toInt());
    }
    return s;
}

// Groups are code prefixes: "12" covers "1234" but not "312". An empty code counts as being in a
// group. Empty prefixes are passed over, because startsWith with an empty string is true and one
// blank entry would take in every code.
bool TCashRowFillSettings::CodeInMinusGroups(const QString& Code) const
{
    return Code.isEmpty() || std::any_of(MinusGroups.begin(), MinusGroups.end(), [&](const QString& g) {
               return !g.isEmpty() && Code.startsWith(g);
           });
}

// ---- Row fill ---------------------------------------------------------------------------------

TCashRowFill::TCashRowFill(TDM& Dm, TCashCheck& Check) : FDM(Dm), FCheck(Check), FRows(*Check.MainDS())
{
    // The check gets a pointer to this object and this object keeps a reference to the check, so
    // the check has to outlive it.
    FCheck.AddRowHooks(this);
}

TCashRowFill::~TCashRowFill()
{
    // Has to stay paired with the constructor's AddRowHooks, or the check would go on calling a
    // destroyed object.
    FCheck.RemoveRowHooks(this);
}

// A TimeOfDay that has been set replaces the clock, which makes the sale hours test in BeforePost
// repeatable.
QTime TCashRowFill::Now() const
{
    return TimeOfDay.isNull() ? QTime::currentTime() : TimeOfDay;
}

// The quantity is kept as a fraction in two fields, so a third of a pack is exactly 1 and 3 with
// no rounding loss.
TRational TCashRowFill::RowQuantity() const
{
    return TRational(Int(FRows, QUANTITY), qint32(Int(FRows, QUANTITY_DNMR)));
}

// A row being inserted counts as changed whatever its quantity. Otherwise the edit buffer is
// compared with the stored quantity part by part, with a denominator below 1 read as 1, so that an
// unset denominator does not pass for a change.
bool TCashRowFill::RowChanged() const
{
    if (FRows.State() == dsInsert)
        return true;
    const TRational now = RowQuantity(), stored = FCheck.StoredRowQuantity();
    return now.Numerator != stored.Numerator || qMax(now.Denominator, 1) != qMax(stored.Denominator, 1);
}

// Writes the three quantity fields together, so the text shown cannot drift from the fraction. It
// neither posts, refreshes balances nor runs checks, which is why BeforePost can use it in the
// middle of a post. The row stays in edit state and posting is left to the caller.
void TCashRowFill::SetQuantityQuiet(const TRational& Value)
{
    if (FRows.State() != dsEdit && FRows.State() != dsInsert)
        FRows.Edit();
    Set(FRows, QUANTITY, Value.NumeratorAsVariant());
    Set(FRows, QUANTITY_DNMR, Value.DenominatorAsVariant());
    Set(FRows, QUANTITY_STRING, Value.AsVariantString(0));
}

// The result tells the caller whether there is still a row to work on: false when a new row was
// cancelled, true when an existing row stays in the check with quantity zero.
bool TCashRowFill::RefuseRow()
{
    if (FRows.State() == dsInsert) {
        // The totals' refresh cancels the pending edit: a row being added leaves the check.
        FRows.Cancel();
        return false;
    }
    // With the numerator at zero, the price and shelf life checks that may follow return at once,
    // so one refusal does not set off another.
    SetQuantityQuiet(TRational());
    return true;
}

// Expects a row in edit or insert state with ID or ID_GOODS already set. False means that a new
// row was refused and cancelled, so the caller must not touch its fields any more; a refused
// existing row still gives true.
bool TCashRowFill::SetRecord()
{
    // Values of a previously chosen batch are wiped first, so a lookup that finds nothing leaves
    // blanks and not another batch's prices or supplier.
    for (const char* f : {ID_CARDS, PRICE_OUT, NDS, NDS_OUT, NDS_SUP, BARCODE, GTIN, PRICE_IN, PRICE_SUP, ID_ORGS,
                          ID_ORGS_IN, NAME_ORGS, NAME_ORGS_IN, DATE_DOC, DATE_DOC_IN, ID_DOC_REASONS, CODE_DOC_REASONS,
                          ID_DOC_REASONS_SUP, CODE_DOC_REASONS_SUP, ID_DOC_REASONS_IN, CODE_DOC_REASONS_IN})
        Clear(FRows, f);
    // A batch id takes precedence over a goods id: FillFromBatch overwrites ID_GOODS and supplies
    // ID_CARDS. Without a batch ID_CARDS stays empty from the clearing above, and the card step is
    // skipped.
    if (Int(FRows, ID) != 0)
        FillFromBatch();
    for (const char* f : {BARCODE, GTIN, SHELF_LIFE, SERIA, ID_PRODUCERS, NAME_PRODUCER, ID_COUNTRIES, NAME_COUNTRY,
                          PRICE_FIRST, PRICE_SUP, PRICE_REGISTRY, ACTION_LAB})
        Clear(FRows, f);
    if (Int(FRows, ID_CARDS) != 0)
        FillFromCard();
    for (const char* f : {BOX, ISRECEPTED, IsNeedRecept, ISLIVENEED, ISNARCOTIC, NAME, CODE, ARTICLE, UNITS,
                          ISREQUIRED, MINQUANTITY, LITRES, ISFLOATBARCODE, MNN})
        Clear(FRows, f);
    // Tested only now because FillFromBatch may have replaced ID_GOODS, or cleared it when the
    // batch was not found.
    if (Int(FRows, ID_GOODS) != 0)
        FillFromGoods();
    // Has to follow the card and goods steps, since the registry price is looked up by producer,
    // barcode, GTIN and ISLIVENEED, which they fill in.
    FillRegistryPrice();
    // Runs before FillSection because a discount may bring its own cash section, and FillSection
    // leaves a section that is already set.
    FillFixedDiscount();
    FillSection();
    // PRICE has to be in place before CheckMaxPrice compares it with the limit.
    SetRecordPrice();
    if (!CheckMaxPrice())
        return false;
    FillBadSeries();
    if (!CheckShelfLife())
        return false;
    FillNeedMark();
    // The prepayment rate replaces the goods' own rate after FillSection has run, so the section
    // is still chosen by the goods' rate.
    if (FCheck.FIsPrepayment)
        Set(FRows, NDS, Settings.CashAddMoneyNDS);
    RefreshRowBalances();
    return true;
}

void TCashRowFill::FillFromBatch()
{
    // The four invoice columns are read below by their distance from the end, so they must stay
    // last and in this order: info_preq is at -1, id_orgs at -2, id_doc_reasons at -3 and date_doc
    // at -4. A column added after them would shift all four.
    const auto row = FDM.Queries().ReadQuery(
        QStringLiteral("select a.*,b.date_doc,b.id_doc_reasons,b.id_orgs,b.info_preq\n"
                       "from in_invoices_rows a\n"
                       "join in_invoices b on a.id_in_invoices =b.id\n"
                       "where a.id = :id"),
        {QStringLiteral("id")}, {Int(FRows, ID)});
    // Clearing ID_GOODS makes SetRecord skip the goods step too, so a missing batch leaves an
    // unfilled row and not one described by an old goods id.
    if (row->IsEmpty()) {
        Clear(FRows, ID_GOODS);
        return;
    }
    auto v = [&row](const char* f) { return Val(*row, f); };
    Set(FRows, ID_CARDS, v("ID_CARDS"));
    Set(FRows, ID_GOODS, v("ID_GOODS"));
    Set(FRows, PRICE_OUT, v("PRICE_OUT"));
    // A negative NdsValueOut takes the rate of the batch row, zero gives 0, and a positive one
    // replaces the rate of taxed goods only. With 20 set, goods with nds 10 get 20 and goods with
    // nds 0 stay at 0. CheckFixNDSOut has the last word on the result.
    int nds = 0;
    if (Settings.NdsValueOut < 0)
        nds = v("NDS_OUT").toInt();
    else if (Settings.NdsValueOut > 0)
        nds = FDM.Queries()
                          .QueryValue(QStringLiteral("select nds from goods where id = :ID"), {QStringLiteral("ID")},
                                      {v("ID_GOODS")})
                          .toInt() != 0
                  ? Settings.NdsValueOut
                  : 0;
    Set(FRows, NDS, FDM.Helpers().CheckFixNDSOut(nds));
    Set(FRows, NDS_OUT, v("NDS_OUT"));
    Set(FRows, NDS_SUP, v("NDS"));
    Set(FRows, PRICE_IN, v("PRICE"));
    Set(FRows, PRICE_SUP, v("PRICE"));
    // The invoice's columns follow the row's own in "a.*".
    const QVariant idOrgs = row->Fields(row->FieldCount() - 2)->AsVariant();
    const QVariant idReasons = row->Fields(row->FieldCount() - 3)->AsVariant();
    const QVariant dateDoc = row->Fields(row->FieldCount() - 4)->AsVariant();
    // The supplier, and the date below, go into two sets of fields. FillFromCard may overwrite
    // ID_ORGS, NAME_ORGS and DATE_DOC with the card's values, while the fields ending in _IN keep
    // those of the invoice.
    Set(FRows, ID_ORGS, idOrgs);
    Set(FRows, ID_ORGS_IN, idOrgs);
    if (IsSet(idOrgs)) {
        const QVariant name = FDM.Queries().QueryValue(QStringLiteral("select name from orgs where id = :id"),
                                                       {QStringLiteral("id")}, {idOrgs});
        Set(FRows, NAME_ORGS_IN, name);
        Set(FRows, NAME_ORGS, name);
    }
    Set(FRows, DATE_DOC_IN, dateDoc);
    Set(FRows, DATE_DOC, dateDoc);
    Set(FRows, ID_DOC_REASONS_IN, idReasons);
    if (IsSet(idReasons))
        Set(FRows, CODE_DOC_REASONS_IN,
            FDM.Queries().QueryValue(QStringLiteral("select code from doc_reasons where id = :id"),
                                     {QStringLiteral("id")}, {idReasons}));
    Set(FRows, info_preq, row->Fields(row->FieldCount() - 1)->AsVariant());
}

void TCashRowFill::FillFromCard()
{
    const auto card = FDM.Queries().ReadQuery(QStringLiteral("select * from cards where id = :id"),
                                              {QStringLiteral("id")}, {Int(FRows, ID_CARDS)});
    // Without a card its fields stay blank as SetRecord cleared them, and the supplier and date
    // taken from the invoice remain.
    if (card->IsEmpty())
        return;
    auto v = [&card](const char* f) { return Val(*card, f); };
    Set(FRows, SHELF_LIFE, v("SHELF_LIFE"));
    Set(FRows, SERIA, v("SERIA"));
    Set(FRows, ID_PRODUCERS, v("ID_PRODUCERS"));
    if (IsSet(v("ID_PRODUCERS"))) {
        const QVariantList p = FDM.Queries().QueryValues(
            QStringLiteral("select a.name,a.id_countries,b.name from producers a left join countries b on "
                           "a.id_countries = b.id where a.id = :ID"),
            {QStringLiteral("ID")}, {v("ID_PRODUCERS")});
        // The size test guards the indexing below when the producer is not found; the names then
        // stay blank.
        if (p.size() == 3) {
            Set(FRows, NAME_PRODUCER, p[0]);
            Set(FRows, ID_COUNTRIES, p[1]);
            Set(FRows, NAME_COUNTRY, p[2]);
        }
    }
    Set(FRows, PRICE_FIRST, v("PRICE_FIRST"));
    Set(FRows, PRICE_SUP, v("PRICE"));
    Set(FRows, PRICE_REGISTRY, v("PRICE_REGISTRY"));
    // The card's supplier replaces the invoice's only when the card has one; the same goes for the
    // date below.
    if (IsSet(v("ID_ORGS"))) {
        Set(FRows, ID_ORGS, v("ID_ORGS"));
        Set(FRows, NAME_ORGS, FDM.Queries().QueryValue(QStringLiteral("select name from orgs where id = :id"),
                                                        {QStringLiteral("id")}, {v("ID_ORGS")}));
    }
    if (IsSet(v("DATE_DOC")))
        Set(FRows, DATE_DOC, v("DATE_DOC"));
    Set(FRows, ID_DOC_REASONS_SUP, v("ID_DOC_REASONS"));
    if (IsSet(v("ID_DOC_REASONS")))
        Set(FRows, CODE_DOC_REASONS_SUP,
            FDM.Queries().QueryValue(QStringLiteral("select code from doc_reasons where id = :id"),
                                     {QStringLiteral("id")}, {v("ID_DOC_REASONS")}));
    Set(FRows, ACTION_LAB, v("ACTION_LAB"));
    Set(FRows, ismarking, v("ISMARKING"));
    Set(FRows, individual_order, v("INDIVIDUAL_ORDER"));
    Set(FRows, BARCODE, v("BARCODE"));
    Set(FRows, GTIN, v("GTIN"));
}

void TCashRowFill::FillFromGoods()
{
    const qint64 idGoods = Int(FRows, ID_GOODS);
    const auto goods = FDM.Queries().ReadQuery(QStringLiteral("select * from goods where id = :id"),
                                               {QStringLiteral("id")}, {idGoods});
    if (!goods->IsEmpty()) {
        auto v = [&goods](const char* f) { return Val(*goods, f); };
        Set(FRows, NAME, v("NAME"));
        Set(FRows, MNN, v("MNN"));
        Set(FRows, CODE, v("CODE"));
        Set(FRows, ARTICLE, v("CODE"));
        Set(FRows, UNITS, v("UNITS"));
        Set(FRows, ISRECEPTED, v("ISRECEPTED"));
        Set(FRows, IsNeedRecept, v("ISNEEDRECEPT"));
        Set(FRows, ISLIVENEED, v("ISLIVENEED"));
        Set(FRows, ISNARCOTIC, v("ISNARCOTIC"));
        // The card's barcode wins, and the goods' barcode is a fallback for a row with no card or
        // with a card that has none.
        if (Str(FRows, BARCODE).isEmpty())
            Set(FRows, BARCODE, v("BARCODE"));
        Set(FRows, LITRES, v("LITRES"));
        Set(FRows, ISFLOATBARCODE, v("ISFLOATBARCODE"));
        Set(FRows, INFO, v("INFO"));
    }
    // "Is not distinct from" treats two nulls as equal, where "=" would find nothing, so one text
    // serves both the storage's own row and the general row with a null storage.
    const QString sql = QStringLiteral("select * from goods_attributes where id_goods = :id_goods and id_storage is "
                                       "not distinct from :id_storage");
    const QStringList names{QStringLiteral("id_goods"), QStringLiteral("id_storage")};
    // A storage of 0 is passed as null, in which case both queries read the general row.
    const auto own = FDM.Queries().ReadQuery(sql, names, {idGoods, Storage() != 0 ? QVariant(Storage()) : VarNull()});
    if (!own->IsEmpty()) {
        Set(FRows, ISREQUIRED, Val(*own, "ISREQUIRED"));
        Set(FRows, MINQUANTITY, Val(*own, "MIN_QUANTITY"));
        Set(FRows, BOX, Val(*own, "BOX"));
    }
    const auto all = FDM.Queries().ReadQuery(sql, names, {idGoods, VarNull()});
    if (!all->IsEmpty()) {
        // A zero or empty value in the storage's own row counts as not set and is taken from the
        // general row. With 0 for the storage and 5 in general MINQUANTITY becomes 5, so a storage
        // cannot switch a general value off by entering 0.
        if (Int(FRows, ISREQUIRED) == 0)
            Set(FRows, ISREQUIRED, Val(*all, "ISREQUIRED"));
        if (Int(FRows, MINQUANTITY) == 0)
            Set(FRows, MINQUANTITY, Val(*all, "MIN_QUANTITY"));
        if (Str(FRows, BOX).isEmpty())
            Set(FRows, BOX, Val(*all, "BOX"));
    }
}

void TCashRowFill::FillRegistryPrice()
{
    // Cleared first so that goods without a registry price show an empty field and not a zero or
    // the price of other goods.
    Clear(FRows, PRICE_RP);
    const Currency price = FDM.Prices()
                               .GetRegistryPrice(Int(FRows, ID_GOODS), Int(FRows, ID_PRODUCERS), Str(FRows, BARCODE),
                                                 Str(FRows, GTIN), QDateTime::currentDateTime(),
                                                 qint16(Int(FRows, ISLIVENEED)))
                               .Price;
    if (price != 0)
        Set(FRows, PRICE_RP, QVariant::fromValue(price));
}

// Depends on the batch, card and goods steps, because the discount is looked up by shelf life,
// document date, incoming reason and barcode.
void TCashRowFill::FillFixedDiscount()
{
    if (!FDM.Discounts().FixedDiscountsActivatedNow())
        return;
    const qint64 id = Int(FRows, ID);
    // Goods count as marked when the batch is subject to marking or has marks, or when a mark is
    // already on the row. The batch lookups are skipped for a row without a batch.
    const bool marked = (id != 0 && (FDM.Marks().IsMarking(id) || FDM.Marks().HasMarks(id) > 0)) ||
                        !Str(FRows, MARKS_BARCODES).isEmpty() || !Str(FRows, MARKS_SGTIN).isEmpty();
    const FixedDiscRec d = FDM.Discounts().GetFixedDiscounts(
        Int(FRows, ID_GOODS), Storage(), Val(FRows, SHELF_LIFE).toDate(), Val(FRows, DATE_DOC).toDate(),
        Int(FRows, ID_DOC_REASONS_IN), Str(FRows, BARCODE), true, Int(FRows, ID_DOC_REASONS), marked);
    if (!d.IsDiscount)
        return;
    Set(FRows, FIXED_DISCOUNTS, d.DiscountValue);
    Set(FRows, FIXED_DISCOUNTS_SUMMARY, QVariant::fromValue(Currency::fromDouble(d.DiscountSummaryValue)));
    // Zero for the section or the reason means that the discount does not prescribe one, and the
    // row's value is kept.
    if (d.Section != 0)
        Set(FRows, CASH_SECTION, d.Section);
    if (d.DOC_REASON != 0) {
        Set(FRows, ID_DOC_REASONS, d.DOC_REASON);
        Set(FRows, CODE_DOC_REASONS,
            FDM.Queries().QueryValue(QStringLiteral("select code from doc_reasons where id = :id"),
                                     {QStringLiteral("id")}, {d.DOC_REASON}));
    }
    Set(FRows, DR_DSC_OFF, d.DR_DSC_OFF ? 1 : 0);
}

// Sources are tried in order of precedence: a section already on the row, the device group, the
// section for batches that IsNotNullFieldCard picks out, then the section for the VAT rate. If
// none gives a number other than zero the field is left alone.
void TCashRowFill::FillSection()
{
    if (Int(FRows, CASH_SECTION) != 0)
        return;
    TAppIniFile& ini = AppIniFile();
    const int group = FDM.Goods().FindGOODSInDeviceGroups(
        Int(FRows, ID_GOODS), Str(FRows, NDS), !Str(FRows, MARKS_BARCODES).isEmpty() || !Str(FRows, MARKS_SGTIN).isEmpty());
    int section = 0;
    // A negative group means none was found. Once a group matches along with the reason of the
    // check, the later sources are not tried, even if the group's section is 0.
    if (group >= 0 && ini.ReasonIsInDeviceGroups(group, CheckOsnovCode())) {
        const int taxType = ini.GetCashTaxTypeGroup(group);
        Set(FRows, TAXTYPE, taxType != 0 ? QVariant(taxType) : QVariant());
        section = ini.GetCashSectionGroup(group);
    } else if (ini.GetOtdelNotNullField() != 0 && Int(FRows, ID) != 0 && FDM.Goods().IsNotNullFieldCard(Int(FRows, ID))) {
        section = ini.GetOtdelNotNullField();
    } else if (Settings.CashNdsDepartment.contains(int(Int(FRows, NDS)))) {
        section = Settings.CashNdsDepartment.value(int(Int(FRows, NDS)));
    }
    if (section != 0)
        Set(FRows, CASH_SECTION, section);
}

void TCashRowFill::SetRecordPrice()
{
    // A row with IDPRIMARY_PARENT keeps the price it already has; overwriting it with the batch
    // price would lose a price set elsewhere.
    if (Int(FRows, IDPRIMARY_PARENT) == 0)
        Set(FRows, PRICE, Val(FRows, PRICE_OUT));
}

// Runs after the goods step because the search uses the name and the barcode, which may come from
// there. A hit is recorded on the row and announced, but the row is not refused.
void TCashRowFill::FillBadSeries()
{
    const auto bs = FDM.Queries().ReadQuery(
        QStringLiteral("select * from find_in_bad_series(:id_goods,:id_producer,:seria,:name,:barcode,:gtin)"),
        {QStringLiteral("id_goods"), QStringLiteral("id_producer"), QStringLiteral("seria"), QStringLiteral("name"),
         QStringLiteral("barcode"), QStringLiteral("gtin")},
        {Val(FRows, ID_GOODS), Val(FRows, ID_PRODUCERS), Val(FRows, SERIA), Val(FRows, NAME), Val(FRows, BARCODE),
         Val(FRows, GTIN)});
    if (bs->IsEmpty() || Val(*bs, "RESULT_ISBADSERIA").toInt() == 0)
        return;
    Set(FRows, TYPE_BS, Val(*bs, "RESULT_ISBADSERIA"));
    Set(FRows, ID_BS, Val(*bs, "RESULT_ID_BAD_SERIES"));
    Set(FRows, SERIA_BS, Val(*bs, "RESULT_SERIA"));
    Set(FRows, PARAM_BS, Val(*bs, "RESULT_PARAM"));
    Set(FRows, NAME_BSL, Val(*bs, "RESULT_NAME_LETTER"));
    Set(FRows, TYPENAME_BS, Val(*bs, "RESULT_TYPENAME"));
    Set(FRows, DATE_DOC_BSL, Val(*bs, "RESULT_DATE_DOC_LETTER"));
    ShowNotice(QString::number(Int(FRows, TYPE_BS)), QStringLiteral("Забракованные серии"), 10, nkWarning);
}

// RosnBadFirstPercent acts as a level here: zero or less switches the check off, 1 only warns, and
// a higher value refuses the row. A MAXPRICE of 0 means no limit, and a price equal to the limit
// passes. Rows with quantity zero are not checked.
bool TCashRowFill::CheckMaxPrice()
{
    if (RowQuantity().Numerator == 0 || Settings.RosnBadFirstPercent <= 0)
        return true;
    const Currency max = Val(FRows, MAXPRICE).value<Currency>();
    if (max == 0 || Val(FRows, PRICE).value<Currency>() <= max)
        return true;
    const QString text = QStringLiteral("Внимание! Превышение максимально допустимой цены на товар ") + Str(FRows, NAME);
    if (Settings.RosnBadFirstPercent == 1) {
        ShowNotice(text, QStringLiteral("Превышение цены"), 5, nkWarning);
        return true;
    }
    ShowNotice(text, QStringLiteral("Превышение цены"), 5, nkError);
    // Passing on RefuseRow's result lets SetRecord go on with an existing row that was set to
    // zero, and stop when a new one was cancelled.
    return RefuseRow();
}

// RosnBadSrok sets the strictness: zero or less is off, 1 warns about expired goods, higher values
// refuse them, and 3 also refuses goods whose date is today. A missing date passes, as does one at
// least 7 days ahead: on the 10th, the 17th is silent and the 16th brings a message.
bool TCashRowFill::CheckShelfLife()
{
    const QDate shelf = Val(FRows, SHELF_LIFE).toDate();
    const QDate today = QDate::currentDate();
    if (RowQuantity().Numerator == 0 || Settings.RosnBadSrok <= 0 || !shelf.isValid() || shelf >= today.addDays(7))
        return true;
    const QString name = Str(FRows, NAME);
    if (shelf < today) {
        const qint64 days = shelf.daysTo(today);
        const QString text = QStringLiteral("Внимание! срок годности на товар ") + name + QStringLiteral(" ВЫШЕЛ ") +
                             QString::number(days) + ShelfDaysWord(days) + QStringLiteral(" назад");
        if (Settings.RosnBadSrok == 1) {
            ShowNotice(text, QStringLiteral("Срок годности истек"), 5, nkWarning);
            return true;
        }
        ShowNotice(text, QStringLiteral("Срок годности истек"), 5, nkError);
        return RefuseRow();
    }
    if (shelf == today && Settings.RosnBadSrok == 3) {
        ShowNotice(QStringLiteral("Внимание! срок годности на товар ") + name + QStringLiteral(" исходит завтра"),
                   QStringLiteral("Срок годности истек"), 5, nkError);
        return RefuseRow();
    }
    // Today is counted as a day, so a date of today gives 1 and a date three days ahead gives 4.
    const qint64 days = today.daysTo(shelf) + 1;
    ShowNotice(QStringLiteral("Внимание! срок годности на товар ") + name + QStringLiteral("\n истекает через ") +
                   QString::number(days) + ShelfDaysWord(days),
               QStringLiteral("Истекающий срок годности"), 5, nkInformation);
    return true;
}

// Any one of the conditions is enough to demand a mark. A marking group with NeedIsMarking set
// does not count by itself; the card or batch must then say that the goods are marked. The notice
// only reminds: the row is kept, and NeedMark carries the demand on.
void TCashRowFill::FillNeedMark()
{
    const qint64 id = Int(FRows, ID);
    const qint64 idGoods = Int(FRows, ID_GOODS);
    const TGisMT_GROUP_RESULT group = FDM.Marks().GetGISMT_GROUP(idGoods);
    const bool need = Int(FRows, ismarking) != 0 || (id != 0 && FDM.Marks().IsMarking(id)) ||
                      (id != 0 && FDM.Marks().HasMarks(id) > 0) ||
                      (Settings.EgaisRtl && FDM.Marks().IDGOODSInFilterEGAIS(idGoods)) ||
                      (group.ID_GROUP != 0 && !group.NeedIsMarking);
    Set(FRows, NeedMark, need);
    if (need && Str(FRows, MARKS_BARCODES).isEmpty() && Str(FRows, MARKS_SGTIN).isEmpty())
        ShowNotice(QStringLiteral("Требуется ввод марки для данной позиции: ") + Str(FRows, NAME));
}

// The transaction and the balance reader are created on first use and kept, because CheckOstat
// calls this for every row. The reader holds a plain pointer to the transaction, so the two must
// be replaced together.
void TCashRowFill::RefreshRowBalances()
{
    if (!FRead) {
        FRead.reset(FDM.CreateTransaction(nullptr, false, false));
        FBalances = std::make_unique<TCashRowBalances>(FRead.get());
    }
    FRead->ensureStarted();
    FBalances->Refresh(&FRows, FCheck, Storage());
    // Ending the transaction straight away keeps none open between rows, and the next refresh
    // starts it anew.
    FRead->commit();
}

// Stores the quantity first and checks it afterwards, so a failed check has to put another value
// back. It does so by calling itself with quantity changes disabled: the inner call then finds
// checks false, just writes and refreshes, and the recursion ends there.
void TCashRowFill::SetQuantity(const TRational& Value)
{
    if (FRows.IsEmpty() && FRows.State() != dsInsert)
        return;
    // Noted before SetQuantityQuiet, which opens the row for editing itself; afterwards it could
    // not be told who started the edit.
    const bool wasEditing = FRows.State() == dsEdit || FRows.State() == dsInsert;
    // The quantity before this change (the refresh below posts the new one).
    const TRational old = FRows.State() == dsInsert ? TRational() : FCheck.StoredRowQuantity();
    SetQuantityQuiet(Value);
    RefreshRowBalances();
    // Besides the guard against recursion, changes made while the dataset's controls are disabled
    // also go unchecked.
    const bool checks = !FCheck.ChangeKolDisabled() && !FRows.ControlsDisabled();
    bool refused = false;
    if (checks && Settings.CannotMinusOstat) {
        const qint64 id = Int(FRows, ID);
        const qint64 idGoods = Int(FRows, ID_GOODS);
        const TRational now = RowQuantity();
        bool check = true;
        TRational balance;
        if (id == 0) {
            const bool exists = idGoods != 0 &&
                                FDM.Queries()
                                    .QueryValue(QStringLiteral("select id from goods where id = :id_goods"),
                                                {QStringLiteral("id_goods")}, {idGoods})
                                    .isValid();
            // Goods without a batch may go below zero only when both switches are on, the group
            // list is not empty and the code falls in a group. The test for an empty list matters
            // because CodeInMinusGroups accepts an empty code even with no groups. Goods not found
            // in the table are not checked.
            check = exists && !(Settings.CanChooseWithoutKart && Settings.CanChooseWithoutKartCurrent &&
                                !Settings.MinusGroups.isEmpty() && Settings.CodeInMinusGroups(Str(FRows, CODE)));
            if (check)
                balance = FDM.Stock().GetBalances1(idGoods, Storage(), QDateTime(), true);
        } else {
            balance = FDM.Stock().GetBalances(id, QDateTime(), true);
        }
        // The old quantity is added back, so that only the increase counts against the balance.
        // With balance 5 and old quantity 2, a new quantity of 7 gives 0 and passes, while 8 gives
        // -1 and the row returns to 2.
        if (check && balance - now + old < TRational(0)) {
            refused = true;
            ShowNotice(QStringLiteral("Запрещены отрицательные остатки!"), QStringLiteral(" "), 5, nkError);
            FCheck.DisableChangeKol();
            SetQuantity(old);
            FCheck.EnableChangeKol();
        }
        // A mark stands for one whole unit, so what was already shipped under it limits this row.
        // With 1/3 shipped the rest is 2/3, and a requested 1 is cut to 2/3. This is skipped after
        // a refusal, when the old quantity is already back.
        if (!refused && id != 0 && !Str(FRows, MARKS_BARCODES).isEmpty()) {
            const TMarkStatus mark =
                FDM.Marks().MarkStatus(id, Str(FRows, MARKS_BARCODES), TMarkType::mtMark, false);
            if (mark.ID_MARK > 0 && mark.QUANTITY_OUT > TRational(0)) {
                TRational rest = TRational(1) - mark.QUANTITY_OUT;
                if (rest < TRational(0))
                    rest = TRational();
                if (rest == TRational(0) && mark.QUANTITY_OUT.Denominator > 0)
                    rest = TRational(1, mark.QUANTITY_OUT.Denominator);
                if (RowQuantity() > rest) {
                    FCheck.DisableChangeKol();
                    SetQuantity(rest);
                    FCheck.EnableChangeKol();
                    ShowNotice(QStringLiteral("Данная марка отгружалась частично, выбрано оставшееся количество"),
                               QStringLiteral("Внимание!"), 10, nkWarning);
                }
            }
        }
    }
    // Applies whether or not negative balances are forbidden. The quantity is read again from the
    // row, so one already brought down to zero above does not raise a second notice.
    if (checks && RowQuantity() > TRational(0) &&
        (FDM.DocReasons().DocReasonIsDisabled(Str(FRows, CODE_DOC_REASONS_IN)) ||
         (Int(FRows, ID) != 0 && FDM.Goods().BlockIsEnabled(Int(FRows, ID))))) {
        ShowNotice(QStringLiteral("Данный товар запрещен к отгрузке"), QStringLiteral(" "), 5, nkWarning);
        FCheck.DisableChangeKol();
        SetQuantity(TRational());
        FCheck.EnableChangeKol();
    }
    // Posts only an edit that was opened here. A caller that was already editing or inserting,
    // such as AddRow, may have more fields to set and posts by itself.
    if (!wasEditing && (FRows.State() == dsEdit || FRows.State() == dsInsert))
        FRows.Post();
}

// With a batch id the IdGoods argument is not used, since FillFromBatch takes the goods from the
// batch. False means that the new row was refused and cancelled; true can still go with a quantity
// that the checks reduced, even to zero.
bool TCashRowFill::AddRow(qint64 ID, qint64 IdGoods, const TRational& Quantity)
{
    FRows.Append();
    // The qualifier is needed because the parameter ID hides the field name of the same spelling.
    if (ID != 0)
        Set(FRows, CashRowFields::ID, ID);
    else
        Set(FRows, ID_GOODS, IdGoods);
    if (!SetRecord())
        return false;
    SetQuantity(Quantity);
    // SetQuantity found the row already in insert state and so did not post it; the balance
    // refresh may have done so, hence the test.
    if (FRows.State() == dsEdit || FRows.State() == dsInsert)
        FRows.Post();
    return true;
}

// Has no result with which to stop the post, so it enforces its rules by changing the quantity in
// the edit buffer. It must use SetQuantityQuiet for this: SetQuantity refreshes balances and may
// post, which would start a second post inside this one.
void TCashRowFill::BeforePost(TCashCheck&)
{
    // Taken before the corrections below rewrite the quantity, so every rule judges the change
    // that was asked for.
    const bool changed = RowChanged();
    const bool inserting = FRows.State() == dsInsert;
    const qint64 idGoods = Int(FRows, ID_GOODS);
    const qint64 id = Int(FRows, ID);
    // Tied to a changed quantity, so saving another field of an alcohol row outside the permitted
    // hours does not wipe a quantity entered earlier.
    if (RowQuantity().Numerator != 0 && changed && Settings.EgaisRtl &&
        (FDM.Marks().IDGOODSInFilterEGAIS(idGoods) || FDM.Marks().IDGOODSInFilterEGAISBEER(idGoods)) &&
        !CheckNowTime(DayFraction(Settings.EgaisMinTime), DayFraction(Settings.EgaisMaxTime), Now())) {
        ShowNotice(QStringLiteral("Запрещены продажи вино-водочных товаров, а также пива в это время"),
                   QStringLiteral(" "), 10, nkError);
        SetQuantityQuiet(TRational());
    }
    // One mark covers one unit, so 3 becomes 1, while a part such as 1/2 is left as it is.
    if (RowQuantity() > TRational(1) && changed && !Str(FRows, MARKS_BARCODES).isEmpty()) {
        ShowNotice(QStringLiteral("Количество при продаже товара с помарочным учетом должно быть =1\r"
                                  "Просканируйте каждую единицу продукции отдельно"),
                   QStringLiteral("Внимание"), 5, nkWarning);
        SetQuantityQuiet(TRational(1));
    }
    // A part of a marked pack is refused unless the batch balance is itself fractional, because
    // then the pack has already been divided. A quantity of 1/2 becomes zero against a balance of
    // 3 but stays against 5/2. Goods in the exclusion filter may be divided in any case.
    if (Settings.MdlpNoDivide && Int(FRows, ismarking) != 0 && RowQuantity().HasFraction() &&
        !TRational(Int(FRows, BALANCE_CARD), qint32(Int(FRows, BALANCE_CARD_DNMR))).HasFraction() &&
        !(idGoods != 0 && !Settings.MdlpNoDivideExcl.isEmpty() &&
          FDM.Goods().IDGOODSInFilter(idGoods, Settings.MdlpNoDivideExcl))) {
        ShowNotice(QStringLiteral("Нельзя фасовать маркированный товар согласно настройкам программы"),
                   QStringLiteral("Ошибка"), 10, nkError);
        SetQuantityQuiet(TRational());
    }
    if (inserting && !Settings.CheckReceptWarning.isEmpty() && Int(FRows, ISRECEPTED) != 0)
        ShowNotice(Settings.CheckReceptWarning, QStringLiteral(" "), 5, nkInformation);
    // Read again because the rules above may have lowered the quantity.
    const TRational now = RowQuantity();
    const TRational old = FRows.State() == dsInsert ? TRational() : FCheck.StoredRowQuantity();
    if (changed && idGoods != 0) {
        // The check's total for the goods is taken to include this row's stored quantity, so that
        // is added back for an edited row. With balance 10, a total of 4 of which this row holds
        // 3, and a new quantity of 5, the rest is 10 - 4 - 5 + 3 = 4.
        const TRational rest = FDM.Stock().GetBalances1(idGoods, Storage(), QDateTime(), true) -
                               FCheck.GetQuantityByIDGoods(idGoods) - now + (inserting ? TRational() : old);
        const qint64 minQuantity = Int(FRows, MINQUANTITY);
        // The message text doubles as the switch: an empty text turns the rule off. The same holds
        // for the two rules for required goods below.
        if (!Settings.CheckMinQuantityWarning.isEmpty() && minQuantity != 0 && rest <= TRational(minQuantity))
            ShowNotice(Settings.CheckMinQuantityWarning, QStringLiteral(" "), 5, nkInformation);
        if (Int(FRows, ISREQUIRED) > 0) {
            // The block comes before the warning, so goods that have run out bring one notice and
            // quantity zero. With an empty block text the same goods can still get the warning.
            if (!Settings.CheckRequiredBlock.isEmpty() && rest <= TRational(0)) {
                ShowNotice(Settings.CheckRequiredBlock, QStringLiteral("Ошибка выбора товара"), 5, nkError);
                SetQuantityQuiet(TRational());
            } else if (!Settings.CheckRequiredWarning.isEmpty() && rest <= TRational(Settings.CheckRequiredMinValue)) {
                ShowNotice(Settings.CheckRequiredWarning, QStringLiteral(" "), 10, nkWarning);
            }
        }
    }
}

bool TCashRowFill::DelRecord()
{
    // A row being inserted is allowed through even when the dataset counts as empty, since the
    // first row of a check is not stored until it is posted.
    if (!FRows.Active() || (FRows.IsEmpty() && FRows.State() != dsInsert))
        return false;
    if (AskConfirm(QStringLiteral("Удалить запись?")) != 1)
        return false;
    try {
        if (FRows.State() == dsEdit || FRows.State() == dsInsert)
            FRows.Cancel();
        if (!FRows.IsEmpty())
            FRows.Delete();
        return true;
    } catch (...) {
        // The failure is shown here and turned into false, so callers see a refused deletion and a
        // declined question alike.
        ShowNotice(CurrentExceptionMessage(), QStringLiteral("Не могу удалить строку!"), 5, nkError);
        return false;
    }
}

// Non-cash payments get 2 digits when rounding is meant for cash only. With CenaDigits 0 and that
// setting on, cash prices have 0 digits and others 2; with it off, both have 0.
int TCashRowFill::CheckCenaDigits(bool Cash) const
{
    return Settings.DisableRoundForCashPay && !Cash ? 2 : Settings.CenaDigits;
}

// Goes over the rows twice: the first pass refreshes all balances, the second judges them, so no
// decision rests on a mix of old and new figures. True means that the sale may go on.
bool TCashRowFill::CheckOstat()
{
    const TControlsOff off(&FRows);
    // The balances as they are now, not as they were when the rows were entered: another desk may
    // have sold from the same batch meanwhile.
    FCheck.DisableRowEvents();
    // Row events have to come back on both ways out. The exception is passed on, because
    // continuing would mean judging balances that were not refreshed.
    try {
        for (FRows.First(); !FRows.Eof(); FRows.Next())
            RefreshRowBalances();
    } catch (...) {
        FCheck.EnableRowEvents();
        throw;
    }
    FCheck.EnableRowEvents();
    bool asked = false;
    for (FRows.First(); !FRows.Eof(); FRows.Next()) {
        // A negative batch balance is refused outright when the setting forbids it. This is tested
        // on each row before the question below, so an earlier "yes" does not let a later batch
        // through.
        if (Settings.CannotMinusOstat && Int(FRows, ID) != 0 && Int(FRows, BALANCE_FUTURE_CARD) < 0) {
            ShowNotice(QStringLiteral("Запрещены отрицательные остатки! ") + Str(FRows, NAME) +
                           QStringLiteral(": остаток ") + Str(FRows, BALANCE_CARD_STRING),
                       QStringLiteral(" "), 5, nkError);
            return false;
        }
        // A negative balance of the goods as a whole is left to the user, who is asked once; the
        // answer then covers the remaining rows.
        if (Int(FRows, BALANCE_FUTURE) >= 0 || asked)
            continue;
        if (AskConfirm(QStringLiteral("Появятся отрицательные остатки! Вы хотите продолжить?")) != 1)
            return false;
        asked = true;
    }
    return true;
}

bool TCashRowFill::IDISInTable(qint64 ID) const
{
    for (int row = 0; row < FRows.RowCount(); ++row) {
        // The scope points the field reads at the given row, so the search needs no First and Next
        // over the shared dataset.
        const TDataSet::TRowScope scope(&FRows, row);
        if (Int(FRows, CashRowFields::ID) == ID)
            return true;
    }
    return false;
}

// True means that the batch may be chosen. The exemptions come first, and the search through the
// rows runs only when none applies.
bool TCashRowFill::CheckDoubleCard(bool ShowWarning, qint64 ID_GOODS_, qint64 ID_)
{
    if (ID_ == 0 || !Settings.NotDoubleKartInNakl)
        return true;
    // Looks at the row the dataset stands on, not at the batch being chosen, so the result depends
    // on the current position.
    if (FRows.Active() && !FRows.IsEmpty() && Int(FRows, IDPRIMARY_PARENT) != 0)
        return true;
    // Marked goods may repeat a batch here and in the next test: BeforePost holds a row with a
    // mark to one unit, so several units of a batch need several rows.
    if (Settings.EgaisRtl && FDM.Marks().IDGOODSInFilterEGAIS(ID_GOODS_))
        return true;
    if (FDM.Marks().GetGISMT_GROUP(ID_GOODS_).ID_GROUP != 0)
        return true;
    if (!IDISInTable(ID_))
        return true;
    if (ShowWarning)
        ShowNotice(QStringLiteral("Нельзя выбирать два раза одну карточку\rв один документ!"), QStringLiteral(" "), 10,
                   nkError);
    return false;
}

bool TCashRowFill::CheckInfoPreq(const QString& InfoPreq, const QString& Caption, bool ShowWarnings,
                                 QList<TCashNotice>* Notices)
{
    // The check counts as a request check by its mode or by a text that is not blank; a text of
    // spaces alone does not count.
    const bool preqCheck = PreqMode || !InfoPreqText.trimmed().isEmpty();
    // Returns false in every case, so each rule can return its result directly. With ShowWarnings
    // the text is added to Notices if a list was given and shown at once if not; without
    // ShowWarnings the refusal is silent and the list stays untouched.
    auto refuse = [ShowWarnings, Notices](const QString& Text) {
        if (ShowWarnings && Notices)
            Notices->append(TCashNotice{Text, QStringLiteral(" "), -1, mtWarning});
        else if (ShowWarnings)
            ShowNotice(Text, QStringLiteral(" "), -1, nkWarning);
        return false;
    };
    // Three independent settings guard the three mismatches. In a check with text "A1", goods with
    // no tag fall under this rule and goods tagged "A2" under the next; in an ordinary check goods
    // tagged "A1" fall under the last.
    if (Settings.BlockInfoPreqFromNotInfoPreqIn && preqCheck && InfoPreq.isEmpty())
        return refuse(QStringLiteral("Нельзя выбирать товар без метки \"Заявка\" в чек с меткой \"Заявка\": ") +
                      Caption);
    // The comparison is exact, including case and spaces. In request mode with an empty text, any
    // tagged goods differ and are refused.
    if (Settings.BlockDifferentInfoPreq && preqCheck && !InfoPreq.isEmpty() && InfoPreq != InfoPreqText)
        return refuse(QStringLiteral("Нельзя в чек с меткой \"Заявка\" выбирать товар с отличающейся пометкой "
                                     "\"Заявка\" : ") +
                      Caption);
    if (Settings.BlockNotInfoPreqFromInfoPreqIn && !preqCheck && !InfoPreq.isEmpty())
        return refuse(QStringLiteral("Нельзя выбирать товар с меткой \"Заявка\" в обычный чек: ") + Caption);
    return true;
}
