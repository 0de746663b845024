/*
 * Works out the prices of goods: registered prices from a stored procedure, outgoing prices from
 * fixed prices and group mark-ups, prices evened out by a script, and average incoming prices
 * written back to goods_registries. It also loads the percent bands for vital drugs into one table
 * shared by the whole process and guarded by a mutex; that table is empty until UpdateGNVLS or
 * SetGNVLSTables fills it. Settings are read from FIni at the time of each call, and without them,
 * or without FVars and FOrgs, the methods go on with defaults. Longer SQL texts come from
 * functions of their own, whose column order the calling methods rely on.
 */
#include "datamodule/DBMainUnitPrices.h"

#include "core/Exception.h"
#include "core/Progress.h"
#include "core/ScopedValue.h"
#include "core/SysUtils.h"
#include "core/TStringList.h"
#include "core/Variants.h"
#include "core/kmMath.h"
#include "core/kmStringUtilsConv.h"
#include "core/kmStringUtilsLists.h"
#include "core/kmStringUtilsWords.h"
#include "core/kmVariants.h"
#include "datamodule/DBMainUnitOrgs.h"
#include "datamodule/DBMainUnitScripts.h"
#include "datamodule/DBMainUnitVars.h"
#include "dbkit/kmFib.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "services/IniFiles.h"
#include "services/NoticeHook.h"

#include <QMutex>
#include <QSet>
#include <algorithm>

namespace {

const QString PricesCommon = QStringLiteral("common");

// A static inside a function is created on first use, and C++ makes that creation thread-safe, so
// the lock is ready whichever thread or static object comes first.
QMutex& gnvlsLock()
{
    static QMutex m;
    return m;
}

// Hands out a bare reference, so callers must hold gnvlsLock for as long as they use it.
TGNVLSTables& gnvlsTables()
{
    static TGNVLSTables tables;
    return tables;
}

// The column of a price variant: the name, followed by the variant's number unless it is 0.
QString variantColumn(const QString& column, int VarNum)
{
    // For example "b.price_percent" stays as it is for variant 0 and becomes "b.price_percent2"
    // for variant 2. A variant without such a column makes the query fail.
    return VarNum == 0 ? column : column + QString::number(VarNum);
}

QVariant pricesDateOrNull(const QDateTime& dt) { return dt.isValid() ? QVariant(dt) : VarNull(); }

} // namespace

TGNVLSTables GNVLSTables()
{
    // The result is copied while the lock is still held, so the caller works on a snapshot that a
    // later UpdateGNVLS does not touch.
    QMutexLocker lock(&gnvlsLock());
    return gnvlsTables();
}

TGNVLSTables SetGNVLSTables(TGNVLSTables Tables)
{
    QMutexLocker lock(&gnvlsLock());
    // Swapping keeps the time under the lock short and gives the caller the previous tables, which
    // it can put back later.
    std::swap(gnvlsTables(), Tables);
    return Tables;
}

TDMPrices::TDMPrices(TFbDatabase* DB, TCustomIniFile* Ini, TDMVars* Vars, TDMOrgs* Orgs)
    : FDB(DB), FIni(Ini), FVars(Vars), FOrgs(Orgs)
{
}

TDMPrices::~TDMPrices() = default;

// ---- Database variables -------------------------------------------------------------------------

QVariant TDMPrices::DBVar(const QString& Name) { return FVars ? FVars->GET_DB_VARS(Name) : VarNull(); }

void TDMPrices::SetDBVar(const QString& Name, const QVariant& Value)
{
    // Without FVars the value is dropped without a message, and DBVar goes on answering Null.
    if (FVars)
        FVars->Set_DB_VARS(Name, Value);
}

qint64 TDMPrices::GoodsPricesOnlyStorage() { return AsInt64(DBVar(QStringLiteral("GOODS_PRICES_ONLY_STORAGE"))); }

void TDMPrices::SetGoodsPricesOnlyStorage(qint64 Value)
{
    // No storage is stored as Null rather than 0; the getter turns both into 0.
    SetDBVar(QStringLiteral("GOODS_PRICES_ONLY_STORAGE"), AsVarNull_Int64(Value));
}

qint16 TDMPrices::GoodsPricesCardsPriority()
{
    return qint16(AsInteger(DBVar(QStringLiteral("GOODS_PRICES_CARDS_PRIORITY"))));
}

void TDMPrices::SetGoodsPricesCardsPriority(qint16 Value)
{
    SetDBVar(QStringLiteral("GOODS_PRICES_CARDS_PRIORITY"), int(Value));
}

bool TDMPrices::GoodsRegistriesAuto() { return AsInteger(DBVar(QStringLiteral("GOODS_REGISTRIES_AUTO"))) != 0; }

void TDMPrices::SetGoodsRegistriesAuto(bool Value) { SetDBVar(QStringLiteral("GOODS_REGISTRIES_AUTO"), Value ? 1 : 0); }

int TDMPrices::RegistryPricesAlgorithm() { return AsInteger(DBVar(QStringLiteral("registrypricesalgorithm"))); }

void TDMPrices::SetRegistryPricesAlgorithm(int Value) { SetDBVar(QStringLiteral("registrypricesalgorithm"), Value); }

bool TDMPrices::CheckReestrOnlyForLiveneed()
{
    return AsInteger(DBVar(QStringLiteral("checkreestronlyforliveneed"))) != 0;
}

void TDMPrices::SetCheckReestrOnlyForLiveneed(bool Value)
{
    SetDBVar(QStringLiteral("checkreestronlyforliveneed"), Value ? 1 : 0);
}

// ---- Registered prices --------------------------------------------------------------------------

RegistryPriceREC TDMPrices::GetRegistryPrice(qint64 ID_GOODS, qint64 ID_PRODUCERS, const QString& BARCODE,
                                             const QString& GTIN, const QDateTime& CURR_DATE, qint16 isliveneed)
{
    // When the procedure gives no row, this record goes back with its initial values.
    RegistryPriceREC r;
    TFbTransaction tr(Database());
    FibSetTransactionParams(&tr, false, false, false);
    TFbQuery q(&tr);
    q.setSQL(QStringLiteral("select  * from get_registry_price(:id_goods,:id_producers,:barcode,:gtin,:curr_date,"
                            ":isliveneed)"));
    // Ids of 0, blank codes and an invalid date are passed as Null, so the procedure sees them as
    // not given rather than as values to search for.
    q.setParam(QStringLiteral("id_goods"), AsVarNull_Int64(ID_GOODS));
    q.setParam(QStringLiteral("id_producers"), AsVarNull_Int64(ID_PRODUCERS));
    q.setParam(QStringLiteral("barcode"), AsVarNull_String(BARCODE.trimmed()));
    q.setParam(QStringLiteral("gtin"), AsVarNull_String(GTIN.trimmed()));
    q.setParam(QStringLiteral("curr_date"), pricesDateOrNull(CURR_DATE));
    q.setParam(QStringLiteral("isliveneed"), int(isliveneed));
    q.execute();
    // Only the first row is read, so which price is chosen among several is up to the procedure.
    if (!q.eof()) {
        // Both helpers read the row the query stands on, so they may be used only before
        // q.close().
        const auto text = [&](const char* name) { return AsString(q.value(QLatin1String(name))); };
        const auto date = [&](const char* name) { return AsDateTime(q.value(QLatin1String(name))).date(); };
        r.Price = kmRoundTo(AsCurrency(q.value(QStringLiteral("price"))), -4);
        r.CODE = text("code");
        r.Name = text("name");
        r.Form = text("form");
        r.Name_producer = text("name_producer");
        r.Name_producer_country = text("name_producer_country");
        r.Name_packer = text("name_packer");
        r.Name_packer_country = text("name_packer_country");
        r.Name_issuing_control = text("name_issuing_control");
        r.name_issuing_control_country = text("name_issuing_control_country");
        r.Name_owner = text("name_owner");
        r.Name_owner_country = text("name_owner_country");
        r.ID = AsInt64(q.value(QStringLiteral("id")));
        r.REG_DATE = date("reg_date");
        r.INPUT_DATE = date("input_date");
        r.REG_NUMBER = text("reg_number");
        r.ORDER_NUMBER = text("order_number");
        r.PLACE_CAP = AsInteger(q.value(QStringLiteral("place_cap")));
        r.ISPRIMARY_PACK = AsInteger(q.value(QStringLiteral("isprimary_pack"))) != 0;
        r.NAME_SOURCE = text("name_source");
        r.id_ostex = AsInt64(q.value(QStringLiteral("id_ostex")));
        r.MNN = text("mnn");
    }
    q.close();
    tr.commit();
    return r;
}

Currency TDMPrices::CheckPriceRegistry(Currency PriceRegistry, Currency PriceRegistryInInvoice)
{
    // The setting decides only which price is asked first. With 100 in the registry and 90 in the
    // invoice the answer is 100 for setting 0 and 90 otherwise; if the registry has 0, it is 90
    // either way.
    const bool invoiceFirst =
        FIni && FIni->ReadInteger(PricesCommon, QStringLiteral("newmaxoutpricefromreestrpriority"), 0) != 0;
    const Currency first = invoiceFirst ? PriceRegistryInInvoice : PriceRegistry;
    const Currency second = invoiceFirst ? PriceRegistry : PriceRegistryInInvoice;
    if (first > 0)
        return first;
    // With neither price above 0 the result is zero, which callers have to read as no registered
    // price.
    return second > 0 ? second : Currency();
}

// ---- Outgoing prices by fixed prices and group mark-ups -----------------------------------------

QString TDMPrices::FixedPricesSQL()
{
    // The stages rank the prices: the goods in this storage, the goods in general, a group of the
    // goods in this storage, such a group in general. The lowest stage wins, then the lowest id.
    // Dates are tested outside the union and include both ends, with NULL as an open end, so an
    // expired price of stage 1 gives way to a valid one of stage 2. Prices of 0 are left out
    // earlier and can't hide a later stage.
    return QStringLiteral(
        "select first 1 f.fixedprice from ("
        " select 1 as stage, p.id, p.fixedprice, p.firstdate, p.lastdate from goods_fixed_prices p"
        " where p.id_goods = :id_goods and p.id_storage = :id_storage and p.fixedprice <> 0"
        " union all"
        " select 2, p.id, p.fixedprice, p.firstdate, p.lastdate from goods_fixed_prices p"
        " where p.id_goods = :id_goods and p.id_storage is null and p.fixedprice <> 0"
        " union all"
        " select 3, p.id, p.fixedprice, p.firstdate, p.lastdate from goods_fixed_prices p"
        " join goods_groups_ref r on r.id_goods_groups = p.id_goods_groups"
        " where r.id_goods = :id_goods and p.id_storage = :id_storage and p.fixedprice > 0"
        " union all"
        " select 4, p.id, p.fixedprice, p.firstdate, p.lastdate from goods_fixed_prices p"
        " join goods_groups_ref r on r.id_goods_groups = p.id_goods_groups"
        " where r.id_goods = :id_goods and p.id_storage is null and p.fixedprice > 0"
        ") f "
        "where (f.firstdate is null or f.firstdate <= cast(:today as date))"
        " and (f.lastdate is null or f.lastdate >= cast(:today as date)) "
        "order by f.stage, f.id");
}

QString TDMPrices::GroupPercentSQL(bool CodeGroup, int VarNum)
{
    const QString percent = variantColumn(QStringLiteral("b.price_percent"), VarNum);
    // Groups are nested by code prefix, and the descending order puts the longest matching prefix
    // first. For goods with code "0102003" and groups "01" and "0102" the mark-up comes from
    // "0102". Groups that belong to a category are left out here.
    if (CodeGroup)
        return QStringLiteral("select first 1 b.id, ") + percent
            + QStringLiteral(" from goods_groups b join goods g on g.code starting with b.code "
                             "where g.id = :id_goods and b.id_goods_groups_cat is null order by b.code desc");
    // Within a category the goods are tied to groups by reference rows; if there are several, the
    // oldest by id decides.
    return QStringLiteral("select first 1 b.id, ") + percent
        + QStringLiteral(" from goods_groups_ref r join goods_groups b on b.id = r.id_goods_groups "
                         "where r.id_goods = :id_goods and b.id_goods_groups_cat = :id_cat order by r.id");
}

QString TDMPrices::GroupAttribsSQL(int VarNum)
{
    // A row for the storage goes before a general one, whatever their limits. Then the smallest
    // limit that still covers the incoming price is taken, and a row without a limit comes last.
    // With limits 100, 500 and 0, a price of 150 takes the 500 row and a price of 700 the one with
    // 0.
    return QStringLiteral("select first 1 ") + variantColumn(QStringLiteral("a.price_percent"), VarNum)
        + QStringLiteral(", ") + variantColumn(QStringLiteral("a.price_percent_discount"), VarNum)
        + QStringLiteral(" from goods_groups_attribs a "
                         "where a.id_goods_groups = :id_group and (a.id_storage = :id_storage or a.id_storage is null)"
                         " and (coalesce(a.max_price, 0) = 0 or a.max_price >= :in_price) "
                         "order by iif(a.id_storage is null, 1, 0), iif(coalesce(a.max_price, 0) = 0, 1, 0),"
                         " a.max_price, a.id");
}

// A fixed price ends the search at once. Otherwise the group categories are gone through in order
// until one yields an attribute row, and its percent is put on InPrice. CurrValue comes back
// unchanged when no mark-up results.
Currency TDMPrices::GetOutPricesFromGroupList(qint64 ID_GOODS, Currency CurrValue, Currency InPrice, qint64 Storage,
                                              int VarNum)
{
    TFbDatabase* db = Database();
    const QVariant fixed = FIBQueryValue(
        FixedPricesSQL(), {QStringLiteral("id_goods"), QStringLiteral("id_storage"), QStringLiteral("today")},
        {ID_GOODS, Storage, Today()}, db);
    // A fixed price is returned as stored, with no mark-up and without regard to VarNum.
    if (!VarIsClear(fixed))
        return AsCurrency(fixed);

    QList<qint64> categories;
    // The setting lists category ids in the order they are to be tried, and 0 in it stands for the
    // groups found by code prefix. Categories not listed are not looked at.
    const QString order = FIni ? FIni->ReadString(PricesCommon, QStringLiteral("rscensfromadvgrorderList"), QString())
                               : QString();
    if (!order.trimmed().isEmpty()) {
        categories = StringToInt64Array(order, QStringLiteral(",;"));
    } else {
        // Without the setting the code groups come first, then the categories by id.
        categories << 0;
        for (const QVariant& id : FIBQueryValuesRows(QStringLiteral("select id from goods_groups_cat order by id"),
                                                     QVariantList(), db))
            categories << AsInt64(id);
    }

    double percent = 0;
    double discount = 0;
    for (qint64 category : categories) {
        // Both are cleared in each round so that a category passed over leaves nothing behind for
        // the next one.
        percent = 0;
        discount = 0;
        const QVariantList group =
            category == 0 ? FIBQueryValues(GroupPercentSQL(true, VarNum), {QStringLiteral("id_goods")}, {ID_GOODS}, db)
                          : FIBQueryValues(GroupPercentSQL(false, VarNum),
                                           {QStringLiteral("id_goods"), QStringLiteral("id_cat")},
                                           {ID_GOODS, category}, db);
        if (group.isEmpty())
            continue;
        // Column 0 is the group's id, needed for the attributes below, and column 1 its percent.
        percent = AsFloat(group.value(1));
        const QVariantList attribs =
            FIBQueryValues(GroupAttribsSQL(VarNum),
                           {QStringLiteral("id_group"), QStringLiteral("id_storage"), QStringLiteral("in_price")},
                           {group.value(0), Storage, QVariant::fromValue(InPrice)}, db);
        if (attribs.isEmpty())
            continue;
        // A percent in the attributes replaces the group's, while a discount is only added to it.
        // For a group with 20, an attribute percent of 15 gives 15; a discount of -5 with no
        // percent gives 20 - 5, also 15. If both are unset, the group's percent stands.
        if (!VarIsClear(attribs.value(0)))
            percent = AsFloat(attribs.value(0));
        else if (!VarIsClear(attribs.value(1)))
            discount = AsFloat(attribs.value(1));
        break;
    }
    // The test looks at the percent alone, so a discount without a percent does not make a price.
    if (percent == 0)
        return CurrValue;
    // The base is the incoming price, not CurrValue: 100 with percent 20 and discount -5 gives 100
    // * 1.15 = 115.00, rounded to two decimals.
    return Currency::fromDouble(kmRoundTo(InPrice.toDouble() * (1 + (percent + discount) / 100), -2, rpDefault));
}

// ---- Prices evened out by a script --------------------------------------------------------------

IDMScript* TDMPrices::EqualScript(const QString& Key, TKeptScript& Kept)
{
    // The setting may hold the script's name in quotes. An empty name switches the evening out
    // off, and the caller keeps its price.
    const QString name = UnquoteString(FIni ? FIni->ReadString(PricesCommon, Key, QString()) : QString());
    if (name.isEmpty())
        return nullptr;
    // The setting is read on each call, so naming another script takes effect at once. A changed
    // file under the same name is not noticed, as only names are compared.
    if (Kept.Script && Kept.Name != name)
        Kept = TKeptScript();
    if (!Kept.Script) {
        // With no engine registered nothing is kept, so a later call tries again.
        IDMScripts* engine = Registered<IDMScripts>();
        if (!engine)
            return nullptr;
        std::unique_ptr<IDMScript> script = engine->LoadScript(name);
        // A script that does not compile is kept all the same: its error shows once, and the
        // price stays as it is until the setting names another file.
        Kept.Compiled = script->Compile();
        // The script is kept only after loading and compiling have returned. If either throws,
        // Kept.Script stays empty and the next call starts afresh.
        Kept.Script = std::move(script);
        Kept.Name = name;
        if (!Kept.Compiled)
            Kept.Script->HintErrorStr();
    }
    // Kept remains the owner, so the pointer must not be held beyond the call: a change of the
    // setting destroys the script.
    return Kept.Compiled ? Kept.Script.get() : nullptr;
}

Currency TDMPrices::RunEqualScript(IDMScript* Script, Currency CurrValue)
{
    try {
        Script->Execute();
        // The answer is read from the same variable that the callers preset with CurrValue, so a
        // script that does not assign Result leaves the price as it was.
        return AsCurrency(Script->GetVariable(QStringLiteral("Result")), CurrValue);
    } catch (const std::exception& e) {
        // A failing script must not stop the pricing, so its error becomes a notice and the old
        // price is returned.
        ShowNotice(ExceptionMessage(e), QStringLiteral("Ошибка при выполнении скрипта"), -1, nkError);
        return CurrValue;
    }
}

Currency TDMPrices::GetEqualPricesFromScript(qint64 ID_GOODS, Currency CurrValue, Currency Price, int NDS)
{
    IDMScript* script = EqualScript(QStringLiteral("EqualCensScript"), FScriptEqualCens);
    if (!script)
        return CurrValue;
    // The script object is reused from call to call, so all its inputs are set anew each time; one
    // left out would still hold the value of the previous goods.
    script->SetVariable(QStringLiteral("Result"), CurrValue.toDouble());
    script->SetVariable(QStringLiteral("EqualPricesPercent"),
                        FIni ? FIni->ReadFloat(PricesCommon, QStringLiteral("EqualCensPercent"), 0) : 0.0);
    script->SetVariable(QStringLiteral("Price"), Price.toDouble());
    script->SetVariable(QStringLiteral("NDS"), NDS);
    script->SetVariable(QStringLiteral("ID_GOODS"), ID_GOODS);
    return RunEqualScript(script, CurrValue);
}

Currency TDMPrices::GetEqualOutPricesFromScript(qint64 ID_GOODS, Currency CurrValue, Currency FirstPrice,
                                                Currency Price, int NDS, qint64 ID_STORAGE)
{
    // This script has a slot of its own beside FScriptEqualCens. With one shared slot, alternating
    // calls would reload and compile a script each time.
    IDMScript* script = EqualScript(QStringLiteral("EqualRSCensScript"), FScriptEqualRSCens);
    if (!script)
        return CurrValue;
    script->SetVariable(QStringLiteral("Result"), CurrValue.toDouble());
    script->SetVariable(QStringLiteral("EqualPricesPercent"),
                        FIni ? FIni->ReadFloat(PricesCommon, QStringLiteral("EqualCensPercent"), 0) : 0.0);
    script->SetVariable(QStringLiteral("Price"), Price.toDouble());
    script->SetVariable(QStringLiteral("NDS"), NDS);
    script->SetVariable(QStringLiteral("ID_GOODS"), ID_GOODS);
    script->SetVariable(QStringLiteral("FirstPrice"), FirstPrice.toDouble());
    script->SetVariable(QStringLiteral("FirstPercentFormula"),
                        FIni ? FIni->ReadInteger(PricesCommon, QStringLiteral("newfirstpercentformula"), 0) : 0);
    // The type is resolved through the storage and its parent, which costs one or two queries on
    // each call. Without FOrgs the script gets 0.
    script->SetVariable(QStringLiteral("FirstPercentType"),
                        FOrgs ? int(FOrgs->GetFirstNacenTypeFromOrg(ID_STORAGE)) : 0);
    return RunEqualScript(script, CurrValue);
}

// ---- Average incoming prices --------------------------------------------------------------------

QString TDMPrices::AVGPricesSQL()
{
    // The average is weighted by quantity: 10 pieces for 100 and 30 for 360 give 460 / 40 = 11.5,
    // not the mean of the two prices. A total quantity of 0 gives NULL instead of a division by
    // zero. Invoices without a reason count as type 0 and are included. The last join brings the
    // stored average along for comparison and keeps pairs that have no registry row yet.
    return QStringLiteral(
        "select t.id_goods, t.id_storage, t.quantity, t.summary,"
        " iif(t.quantity = 0, null, t.summary / t.quantity) as price_avg_new, r.id as id_registry, r.price_avg "
        "from (select ir.id_goods, i.id_storage,"
        "  sum(get_rational_dbl(ir.quantity, ir.quantity_dnmr, -6)) as quantity, sum(ir.summary_price) as summary"
        "  from in_invoices i"
        "  join in_invoices_rows ir on ir.id_in_invoices = i.id"
        "  left join doc_reasons d on d.id = i.id_doc_reasons"
        "  where i.date_doc >= :date_from and coalesce(d.invoice_type, 0) not in (1, 2)"
        "  group by ir.id_goods, i.id_storage) t "
        "left join goods_registries r on r.id_goods = t.id_goods and r.id_storage = t.id_storage");
}

QString TDMPrices::AVGPricesStoreSQL()
{
    // A pair without a registry row gets one here. CheckAVGPrices binds the three parameters by
    // position, so their order must not change.
    return QStringLiteral("update or insert into goods_registries (id_goods, id_storage, price_avg) "
                          "values (:id_goods, :id_storage, :price_avg) matching (id_goods, id_storage)");
}

QString TDMPrices::AVGPricesGapsSQL()
{
    // The condition passes over rows at 0 or NULL, so a pair once cleared is not written again on
    // later runs.
    return QStringLiteral("select id, id_goods, id_storage from goods_registries where price_avg <> 0");
}

// Runs in two passes over one transaction: the first stores averages that have changed, the second
// sets to 0 those of pairs with no counted invoice in the period. The second depends on the set of
// pairs the first collects.
void TDMPrices::CheckAVGPrices(int Days, IProgress* WF)
{
    if (WF)
        WF->setAdvancedText(QStringLiteral("Сбор информации по приходам"));
    // Days 0 asks for the configured period, 30 days when nothing is set.
    if (Days == 0)
        Days = FIni ? FIni->ReadInteger(PricesCommon, QStringLiteral("avgpricesdays"), 30) : 30;
    // Today counts as one of the days, hence the 1: with 30 days on 31 March the period starts on
    // 2 March, and with 1 day it is today alone.
    const QDate from = Today().addDays(1 - Days);
    TFbDatabase* db = Database();

    TClientDataSet totals;
    FIBReadQuery(&totals, AVGPricesSQL(), {QStringLiteral("date_from")}, {from}, db);

    if (WF) {
        WF->setAdvancedText(QStringLiteral("Заполнение таблицы"));
        WF->setMax(totals.RecordCount());
    }
    TFbTransaction tr(db);
    FibSetTransactionParams(&tr, true, false, false);
    TFbQuery store(&tr);
    store.setSQL(AVGPricesStoreSQL());
    // The fields are looked up once before the loop and give the values of whichever record the
    // data set stands on.
    TField* goods = totals.FieldByName(QStringLiteral("ID_GOODS"));
    TField* storage = totals.FieldByName(QStringLiteral("ID_STORAGE"));
    TField* average = totals.FieldByName(QStringLiteral("PRICE_AVG_NEW"));
    TField* registry = totals.FieldByName(QStringLiteral("PRICE_AVG"));
    QSet<QPair<qint64, qint64>> inPeriod;
    inPeriod.reserve(totals.RecordCount());
    int position = 0;
    for (totals.First(); !totals.Eof(); totals.Next()) {
        const qint64 idGoods = goods->AsLargeInt();
        const qint64 idStorage = storage->AsLargeInt();
        // The pair is noted before the comparison, so that an unchanged average, or one that can't
        // be worked out, is not taken for a gap and cleared below.
        inPeriod.insert({idGoods, idStorage});
        // Rounding to four decimals comes before the comparison; otherwise a quotient such as
        // 11.33333 would differ from the stored 11.3333 and be rewritten on every run.
        const QVariant avg = average->IsNull()
            ? VarNull()
            : QVariant::fromValue(Currency::fromDouble(kmRoundTo(average->AsFloat(), -4, rpDefault)));
        const QVariant old = registry->IsNull() ? VarNull() : QVariant::fromValue(registry->AsCurrency());
        // Null equals only Null here, so an average that appears or disappears is written as well.
        const bool same = VarIsNull(avg) ? VarIsNull(old)
                                         : !VarIsNull(old) && avg.value<Currency>() == old.value<Currency>();
        if (!same) {
            // The transaction starts with the first real change, so a run that finds nothing to
            // write opens none.
            tr.ensureStarted();
            store.setParam(0, idGoods);
            // A missing storage is written as Null, since idStorage can't show the difference from
            // an id of 0.
            store.setParam(1, storage->IsNull() ? VarNull() : QVariant(idStorage));
            store.setParam(2, avg);
            store.execute();
        }
        if (WF)
            WF->setPosition(++position);
    }

    if (WF)
        WF->setAdvancedText(QStringLiteral("Очистка пропусков"));
    const QVariant gaps = FIBQueryValues2D(AVGPricesGapsSQL(), QVariantList(), db);
    if (!VarIsClear(gaps)) {
        // The result is arranged by columns, not rows: the outer list holds one list per column,
        // and index i in all three belongs to the same registry row.
        const QVariantList columns = gaps.toList();
        const QVariantList ids = columns.value(0).toList();
        const QVariantList goodsIds = columns.value(1).toList();
        const QVariantList storageIds = columns.value(2).toList();
        TFbQuery clear(&tr);
        clear.setSQL(QStringLiteral("update goods_registries set price_avg = 0 where id = :id"));
        for (int i = 0; i < ids.size(); ++i) {
            // Pairs seen in the period are skipped, including those whose average was just stored.
            if (inPeriod.contains({AsInt64(goodsIds.value(i)), AsInt64(storageIds.value(i))}))
                continue;
            tr.ensureStarted();
            clear.setParam(0, ids.value(i));
            clear.execute();
        }
    }
    // Nothing was started if neither pass had a change. Otherwise both are committed together, so
    // averages are not left half updated.
    if (tr.inTransaction())
        tr.commit();
    if (WF)
        WF->setAdvancedText(QStringLiteral(""));
}

// ---- Price bands for vital drugs ----------------------------------------------------------------

void TDMPrices::UpdateGNVLS()
{
    // The new tables are filled locally and published only at the end. Without settings they stay
    // empty, and publishing them clears the bands in use.
    TGNVLSTables tables;
    if (FIni) {
        TStringList lines;
        FIni->ReadSectionValues(QStringLiteral("gnvlspercent"), lines);
        for (int i = 0; i < lines.Count(); ++i) {
            // The name holds the price limit and the organisation, the value the percents and the
            // discount. "500_12=20;15;5" gives limit 500, organisation 12, percents 20 and 15,
            // discount 5. Parts left out are read as empty texts, so "500=20" belongs to
            // organisation 0 with a second percent of 0.
            const QStringList name = lines.Names(i).split(u'_');
            const QStringList value = lines.ValueFromIndex(i).split(u';');
            GNVLSREC rec;
            rec.MAXPRICE = Currency::fromDouble(kmRoundTo(StrToFloatProtected(name.value(0), 0), -4, rpDefault));
            rec.ID_ORGS = StrToInt64Def(name.value(1).trimmed(), 0);
            rec.MAXPERCENT = StrToFloatProtected(value.value(0), 0);
            rec.MAXPERCENTOPT = StrToFloatProtected(value.value(1), 0);
            // A missing third part sets no real bound on the discount, while one that is there but
            // unreadable becomes 0.
            rec.MAXDISCOUNT = value.size() > 2 ? StrToIntDef(value.value(2).trimmed(), 0) : INT_MAX;
            tables.GNVLS << rec;
        }
        // By the limit, a limit of 0 (none) last.
        std::stable_sort(tables.GNVLS.begin(), tables.GNVLS.end(), [](const GNVLSREC& a, const GNVLSREC& b) {
            // Limits 0, 100 and 50 end up as 50, 100, 0, so a search from the front meets the
            // tightest band first and the unlimited one last. The stable sort keeps bands of equal
            // limit in the order of the settings.
            if (a.MAXPRICE.isZero() != b.MAXPRICE.isZero())
                return b.MAXPRICE.isZero();
            return a.MAXPRICE < b.MAXPRICE;
        });

        // The list is used again for the second section, so the band lines are removed first.
        lines.Clear();
        FIni->ReadSectionValues(QStringLiteral("IsliveneedNarcoticPercents"), lines);
        for (int i = 0; i < lines.Count(); ++i) {
            const QStringList name = lines.Names(i).split(u'_');
            // In this section the value is split by an underscore too, not by a semicolon as
            // above. Of the name only the part after the first underscore is used, as the
            // organisation: "x_12=30_25" gives organisation 12 with percents 30 and 25.
            const QStringList value = lines.ValueFromIndex(i).split(u'_');
            TIsLiveneedNarcoticPercentREC rec;
            rec.ID_ORG = StrToInt64Def(name.value(1).trimmed(), 0);
            rec.Percent = StrToFloatProtected(value.value(0), 0);
            rec.PercentOpt = StrToFloatProtected(value.value(1), 0);
            tables.NarcoticPercents << rec;
        }
    }
    // Readers get either the old tables or the new ones in full, never a mixture. The previous
    // tables handed back are dropped here.
    SetGNVLSTables(std::move(tables));
}

// ---- Additional incoming prices of a batch ------------------------------------------------------

QString TDMPrices::GetAdvPricesInSQL(const QString& ID_CARDS_FIELD, const QString& AsField)
{
    // The fragment starts with a comma because it is meant to follow other columns of a select
    // list. Both arguments become SQL text, so they must be column names or parameters, not user
    // input. Prices are joined by semicolons and have to fit into 200 characters; a batch with
    // none gives NULL.
    return QStringLiteral(",cast((select list(price,';') from cards_prices_in where id_cards =") + ID_CARDS_FIELD
        + QStringLiteral(") as varchar(200)) as ") + AsField;
}

QString TDMPrices::GetAdvPricesIn(qint64 ID_CARDS)
{
    // The leading 1 gives the fragment's comma a column to follow, and rdb$database, which has
    // exactly one row, turns the expression into a complete query.
    const QVariantList row = FIBQueryValues(QStringLiteral("select 1") + GetAdvPricesInSQL(QStringLiteral(":id_cards"))
                                                + QStringLiteral(" from rdb$database"),
                                            {QStringLiteral("id_cards")}, {ID_CARDS}, Database());
    // Index 1 skips that leading column.
    return AsString(row.value(1));
}
