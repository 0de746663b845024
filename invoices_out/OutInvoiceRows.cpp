/*
 * Keeps the rows of an outgoing invoice consistent while they are edited: it hooks itself into the
 * dataset's events, refuses quantities that may not be shipped, and computes the price limits and
 * percents shown in each row. Posting and deleting rows maintain running totals per goods and per
 * batch, which opening a document clears. A quantity edit passes through the refusal checks first,
 * then refreshes the balances, the row's sums and the totals. Bulk work is recognised by disabled
 * controls and skips the interactive parts. The window is reached through signals and callbacks,
 * and the header is read afresh through H().
 */
#include "invoices_out/OutInvoiceRows.h"

#include "invoices_in/InvoiceRowCommands.h"
#include "invoices_in/InvoiceRowQuantity.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "core/SysUtils.h"
#include "core/kmMath.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitDocReasons.h"
#include "datamodule/DBMainUnitOrgs.h"
#include "datamodule/DBMainUnitPrices.h"
#include "datamodule/DBMainUnitStock.h"
#include "datamodule/TaxSummaryUnit.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/kmIniUnitDB.h"
#include "platform/dataset/ClientDataSet.h"

#include <QSet>

namespace outInvoiceRows {
namespace {

// A change of one of these marks the document changed.
const char* const OutChangingFields[] = {"ID_GOODS", "ID_CARDS", "ID_IN_INVOICES_ROWS", "PRICE", "QUANTITY",
                                         "QUANTITY_DNMR", "PLACE_CAP", "PLACE_CAP1", "SUMMARY", "SUMMARY_NDS", "NDS"};

qint64 idOf(const TDataSet* DS, const char* Name)
{
    return DS->FieldByName(QLatin1String(Name))->AsLargeInt();
}

Currency moneyOf(const TDataSet* DS, const char* Name)
{
    return DS->FieldByName(QLatin1String(Name))->AsCurrency();
}

int intOf(const TDataSet* DS, const char* Name)
{
    return DS->FieldByName(QLatin1String(Name))->AsInteger();
}

// Quantities are stored as fractions in two fields, the denominator under the same name with _DNMR
// added: "QUANTITY_OLD" reads QUANTITY_OLD and QUANTITY_OLD_DNMR.
TRational rationalOf(const TDataSet* DS, const char* Numerator)
{
    const QString n = QLatin1String(Numerator);
    return TRational(DS->FieldByName(n)->AsLargeInt(), qint32(DS->FieldByName(n + QStringLiteral("_DNMR"))->AsInteger()));
}

// Lowers a counter when it leaves its scope.
struct TOutCounter
{
    // The counter is held by reference, so it must outlive this object. A count, not a flag, lets
    // nested scopes each undo just their own step.
    explicit TOutCounter(int& C) : Counter(C) { ++Counter; }
    ~TOutCounter() { --Counter; }
    int& Counter;
};

} // namespace
} // namespace outInvoiceRows

TOutInvoiceRows::TOutInvoiceRows(TDM* Dm, TClientDataSet* TaThis, QObject* Parent)
    : QObject(Parent), FDM(Dm), FTaThis(TaThis)
{
    Attach();
}

TOutInvoiceRows::~TOutInvoiceRows() = default;

// Called once from the constructor. Since chain() keeps the previous handler, a second call would
// run each chained handler twice and count every quantity double. The fields must already exist,
// as their handlers are set here too.
void TOutInvoiceRows::Attach()
{
    TClientDataSet* ds = FTaThis;
    // Handlers the document set before stay and run first.
    auto chain = [](auto& Event, auto Handler) {
        // The old handler is copied into the new one before being replaced, so it survives the
        // assignment.
        Event = [previous = Event, Handler](auto* Arg) {
            if (previous)
                previous(Arg);
            Handler(Arg);
        };
    };
    chain(ds->BeforePost, [this](TDataSet* d) { BeforePost(d); });
    chain(ds->BeforeDelete, [this](TDataSet* d) { BeforeDelete(d); });
    chain(ds->AfterDelete, [this](TDataSet*) {
        if (AutoShowSumma)
            emit summaryNeeded();
    });
    chain(ds->OnCalcFields, [this](TDataSet* d) { TaThisCalcFields(d); });
    chain(ds->AfterOpen, [this](TDataSet*) { DocumentOpened(); });
    // This handler replaces an earlier one instead of chaining to it. It can narrow what was
    // accepted but not widen it, and lets everything through while FilterSelected is off.
    ds->OnFilterRecord = [this](TDataSet* d, bool& Accept) {
        if (FilterSelected)
            Accept = Accept && Selection.contains(d->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger());
    };
    // Any text becomes 0 or 1: an empty text, blanks or "0" give 0, while "1", "5" or a word give
    // 1.
    ds->FieldByName(QStringLiteral("individual_order"))->OnSetText = [](TField* Sender, const QString& Text) {
        const QString t = Text.trimmed();
        Sender->SetValue(t.isEmpty() || t == u"0" ? 0 : 1);
    };
    InvoiceRowQuantity::GuardTexts(ds);
    QSet<QString> quantity, changing;
    for (const char* f : InvoiceRowQuantity::Fields)
        quantity.insert(QLatin1String(f));
    for (const char* f : outInvoiceRows::OutChangingFields)
        changing.insert(QLatin1String(f));
    for (int i = 0; i < ds->FieldCount(); ++i) {
        TField* f = ds->Fields(i);
        // Calculated fields get no change handler, so filling them in TaThisCalcFields() cannot
        // mark the document changed or start another round of totals.
        if (f->Calculated())
            continue;
        // Upper case is needed because the names in OutChangingFields are in upper case and the
        // set compares case-sensitively.
        const QString name = f->FieldName().toUpper();
        // The field's roles are settled once here and captured, so a change costs no name lookups.
        // One field may have several: PRICE both marks the document changed and refreshes the
        // totals.
        const bool isQuantity = quantity.contains(name), isChanging = changing.contains(name);
        const bool isPrice = name == u"PRICE" || name == u"NDS";
        const bool isGoods = name == u"ID_GOODS", isCards = name == u"ID_CARDS";
        if (!isQuantity && !isChanging && !isPrice && !isGoods && !isCards)
            continue;
        chain(f->OnChange, [this, isQuantity, isChanging, isPrice, isGoods, isCards](TField* Sender) {
            TDataSet* d = Sender->DataSet();
            if (isChanging && !d->ControlsDisabled())
                emit documentChanged();
            // Runs during bulk work as well: the quantity logic still has to do its own part
            // there, and TaThisQUANTITYChange() itself stops before the balances and totals.
            if (isQuantity)
                TaThisQUANTITYChange(Sender);
            // TaThisPRICEChange: outside bulk work the totals follow.
            if (isPrice && !d->ControlsDisabled() && AutoShowSumma)
                emit summaryNeeded();
            // Rows filled in bulk (loading) keep their goods and batches.
            if (isGoods && OnGoodsChange && !d->ControlsDisabled())
                OnGoodsChange(Sender);
            if (isCards && OnCardsChange && !d->ControlsDisabled())
                OnCardsChange(Sender);
        });
    }
    // Row numbers are cached for RecNom. Each of these signals can shift them, so the cache is
    // dropped and built again when next needed.
    for (auto signal : {&TDataSet::dataSetReset, &TDataSet::rowsInserted, &TDataSet::rowsRemoved})
        connect(ds, signal, this, [this] { FNumbers.Invalidate(); });
}

TFbQuery& TOutInvoiceRows::Query(const QString& SQL)
{
    return FReader.Query(FDM->UIBDB(), SQL);
}

// With a HeaderSource each call fetches the header anew into FSourced. The returned reference
// therefore shows the values of the latest call, so copy a value that must stay fixed across
// calls.
const TOutRowsHeader& TOutInvoiceRows::H()
{
    if (!HeaderSource)
        return Header;
    FSourced = HeaderSource();
    return FSourced;
}

bool TOutInvoiceRows::SharedBool(const QString& Key, bool Default) const
{
    if (!FDM || !FDM->Ini())
        return Default;
    return FDM->Ini()->ReadBool(QStringLiteral("common"), Key, Default);
}

// A document without a basis, id 0, counts as neither a return nor a transfer, and the reference
// data is not asked about it. The two methods below follow the same rule.
bool TOutInvoiceRows::IsReturn()
{
    return H().IdDocReasons != 0 && FDM->DocReasons().IsReturn(H().IdDocReasons);
}

bool TOutInvoiceRows::IsTransfer()
{
    return H().IdDocReasons != 0 && FDM->DocReasons().IsTransfer(H().IdDocReasons);
}

bool TOutInvoiceRows::IsReturnOrTransfer()
{
    return H().IdDocReasons != 0 && FDM->DocReasons().IsReturnOrTransfer(H().IdDocReasons);
}

void TOutInvoiceRows::RefreshOrgParams()
{
    const qint64 storage = H().IdStorage;
    // The parameters belong to the storage they were last read for. The same storage is not read
    // again, and with no storage chosen the previous values stay.
    if (!FDM || storage == 0 || storage == FOrgParamsStorage)
        return;
    FOrgParamsStorage = storage;
    TFbQuery& q = Query(QStringLiteral("select coalesce(is_wholesale,0), id_parent_org from orgs where id = :id"));
    q.setParam(0, storage);
    q.execute();
    // A storage not found in orgs is treated as not wholesale and without a parent organisation.
    FIsWHSStorage = q.eof() ? 0 : qint16(q.value(0).toInt());
    FID_Parent_ORG = q.eof() ? 0 : q.value(1).toLongLong();
    q.close();
    FFirstNacenType = FDM->Orgs().GetFirstNacenTypeFromOrg(storage);
    FFirstPercentFormulaGNVLS = FDM->Orgs().GetFirstPercentFormulaGNVLSFromOrg(storage);
}

// ---- Dataset events ----------------------------------------------------------------------------

void TOutInvoiceRows::BeforePost(TDataSet* DS)
{
    // The running totals take the difference and not the new quantity, since the old one is
    // already in them. Editing a row from 5 to 8 adds 3; a new row starts from zero and adds its
    // full 8.
    const TRational now = outInvoiceRows::rationalOf(DS, "QUANTITY");
    const bool inserting = DS->State() == dsInsert;
    TRational old;
    if (!inserting)
        old = TRational(DS->FieldByName(QStringLiteral("QUANTITY"))->OldValue().toLongLong(),
                        qint32(DS->FieldByName(QStringLiteral("QUANTITY_DNMR"))->OldValue().toInt()));
    const qint64 goods = outInvoiceRows::idOf(DS, "ID_GOODS"), batch = outInvoiceRows::idOf(DS, "ID_IN_INVOICES_ROWS");
    if (goods != 0)
        AddGoodsQuantity(now - old, goods);
    if (batch != 0)
        AddBatchQuantity(now - old, batch);
    // A stored row posted as new is a row being loaded: its quantity is the document's as loaded.
    if (inserting && outInvoiceRows::idOf(DS, "ID") != 0)
        AddLoadedQuantity(now, goods, batch);
}

void TOutInvoiceRows::BeforeDelete(TDataSet* DS)
{
    emit documentChanged();
    // Has to be read before the row goes. The full quantity is taken back, undoing what the posts
    // of this row added: deleting a row of 8 adds -8 to its goods and its batch.
    const TRational q = outInvoiceRows::rationalOf(DS, "QUANTITY");
    if (const qint64 goods = outInvoiceRows::idOf(DS, "ID_GOODS"))
        AddGoodsQuantity(-q, goods);
    if (const qint64 batch = outInvoiceRows::idOf(DS, "ID_IN_INVOICES_ROWS"))
        AddBatchQuantity(-q, batch);
}

// ---- Quantities ---------------------------------------------------------------------------------

void TOutInvoiceRows::AddGoodsQuantity(const TRational& Value, qint64 ID_GOODS)
{
    // One map holds all the totals, and the prefix separates their kinds: goods 15 is "ID_GOODS :
    // 15" and batch 15 is "ID : 15". GetGoodsQuantity() and GetBatchQuantity() build the same
    // text, so a prefix must be changed in both places.
    const QString key = QStringLiteral("ID_GOODS : ") + QString::number(ID_GOODS);
    FQuantities[key] = FQuantities.value(key) + Value;
}

void TOutInvoiceRows::AddBatchQuantity(const TRational& Value, qint64 ID_IN_INVOICES_ROWS)
{
    const QString key = QStringLiteral("ID : ") + QString::number(ID_IN_INVOICES_ROWS);
    FQuantities[key] = FQuantities.value(key) + Value;
}

void TOutInvoiceRows::AddLoadedQuantity(const TRational& Value, qint64 ID_GOODS, qint64 ID_IN_INVOICES_ROWS)
{
    // The OLD prefixes keep the loaded quantities apart from the running ones, which go on
    // changing with edits. A zero id means no goods or no batch and gets no entry.
    for (const auto& [key, id] : {std::pair{QStringLiteral("ID_GOODS OLD: "), ID_GOODS},
                                  std::pair{QStringLiteral("ID OLD: "), ID_IN_INVOICES_ROWS}})
        if (id != 0)
            FQuantities[key + QString::number(id)] = FQuantities.value(key + QString::number(id)) + Value;
}

bool TOutInvoiceRows::DuplicateRow(TClientDataSet* DS)
{
    return invoicerowcmd::DuplicateRow(DS, {QStringLiteral("ID"), QStringLiteral("MARKS_COUNT"), QStringLiteral("QUANTITY_OLD"),
                                            QStringLiteral("QUANTITY_OLD_DNMR")});
}

void TOutInvoiceRows::DocumentOpened()
{
    // Everything tied to the previous document goes: the totals, the marks, whose IDPRIMARY keys
    // could match rows of the new one, and the row numbers. The totals then grow again as rows are
    // posted. The signal comes last, so its listeners already see the cleared state.
    FQuantities.clear();
    Selection.clear();
    FNumbers.Invalidate();
    FReader.Commit();
    emit documentOpened();
}

void TOutInvoiceRows::ToggleSelect()
{
    if (!FTaThis->Active() || FTaThis->IsEmpty())
        return;
    const int key = outInvoiceRows::intOf(FTaThis, "IDPRIMARY");
    // remove() returns false when the key was not in the set, so a single call both tests the mark
    // and clears it.
    if (!Selection.remove(key))
        Selection.insert(key);
    // The marks decide which rows are visible just while the filter is on, so otherwise the totals
    // need no refresh.
    if (FilterSelected)
        emit summaryNeeded();
}

TRational TOutInvoiceRows::GetGoodsQuantity(qint64 ID_GOODS) const
{
    // Goods with no entry give a zero quantity, and the lookup does not add one.
    return FQuantities.value(QStringLiteral("ID_GOODS : ") + QString::number(ID_GOODS));
}

TRational TOutInvoiceRows::GetBatchQuantity(qint64 ID_IN_INVOICES_ROWS) const
{
    return FQuantities.value(QStringLiteral("ID : ") + QString::number(ID_IN_INVOICES_ROWS));
}

// Adds up the rows as they stand in the dataset, where GetBatchQuantity() relies on the totals
// kept by the post and delete events. Rows without the batch add nothing, so an unused batch gives
// zero.
TRational TOutInvoiceRows::ShippedFromBatch(qint64 ID_IN_INVOICES_ROWS) const
{
    TRational sum;
    for (int row = 0; row < FTaThis->RowCount(); ++row) {
        TDataSet::TRowScope scope(FTaThis, row);
        if (outInvoiceRows::idOf(FTaThis, "ID_IN_INVOICES_ROWS") == ID_IN_INVOICES_ROWS)
            sum = sum + outInvoiceRows::rationalOf(FTaThis, "QUANTITY");
    }
    return sum;
}

void TOutInvoiceRows::TaThisQUANTITYChange(TField* Sender)
{
    // The quantity logic may write quantity fields itself, which would call this handler again.
    // While the counter is raised such nested changes return at once.
    if (FDisableQuantityOnChange > 0)
        return;
    const outInvoiceRows::TOutCounter counter(FDisableQuantityOnChange);
    TDataSet* ds = Sender->DataSet();
    bool refused = false;
    // The check runs as a callback inside the quantity logic, and its answer is also kept in
    // refused for use after the call.
    InvoiceRowQuantity::TResult r = InvoiceRowQuantity::QuantityChange(Sender, AutoShowSumma, [&](TDataSet* d) {
        refused = QuantityRefused(d);
        return refused;
    });
    // After a refusal the totals are refreshed if they are shown automatically, whatever the
    // quantity logic decided about them.
    if (refused)
        r.T = AutoShowSumma;
    // Bulk work stops here, so loading many rows does not query balances or recalculate totals for
    // each of them.
    if (ds->ControlsDisabled())
        return;
    RefreshBalancesGoodsRecord(ds);
    if (r.S)
        SetRecordSummary();
    if (r.T)
        emit summaryNeeded();
}

void TOutInvoiceRows::TaThisNDSChange()
{
    if (FDisableNDSOnChange >= 1)
        return;
    const outInvoiceRows::TOutCounter counter(FDisableNDSOnChange);
    emit summaryNeeded();
}

// Returns true when the typed quantity may not stand. The checks run in order and the first that
// fails gives its notice and ends the rest, so the user sees one reason at a time. Bulk work is
// let through unchecked.
bool TOutInvoiceRows::QuantityRefused(TDataSet* DS)
{
    if (DS->ControlsDisabled())
        return false;
    const TRational typed = outInvoiceRows::rationalOf(DS, "QUANTITY");
    const qint64 goods = outInvoiceRows::idOf(DS, "ID_GOODS"), batch = outInvoiceRows::idOf(DS, "ID_IN_INVOICES_ROWS");
    // 1. The same batch twice, and the request mark.
    if (typed.Numerator != 0 && outInvoiceRows::idOf(DS, "ID_CARDS") != 0 && goods != 0) {
        if (!CheckCard(batch, outInvoiceRows::intOf(DS, "IDPRIMARY"), true))
            return true;
        if (CheckInfoPreq && !CheckInfoPreq(DS->FieldByName(QStringLiteral("INFO_PREQ"))->AsString(),
                                            DS->FieldByName(QStringLiteral("NAME"))->AsString(), true))
            return true;
    }
    // Zero and negative quantities ship nothing, so the stock and basis checks below do not apply
    // to them.
    if (!(typed > TRational()))
        return false;
    // 2. Negative stock. The stored quantity of the row counts in the balance again; a row never
    // saved has none. The batch is checked besides the goods: a batch cannot go below zero either.
    if (SharedBool(QStringLiteral("CannotMinusOstat"))) {
        // With a balance of 10 and a stored quantity of 4, typing 14 gives 10 - 14 + 4 = 0 and
        // passes, while 15 gives -1 and is refused.
        const TRational old = outInvoiceRows::rationalOf(DS, "QUANTITY_OLD");
        bool negative = goods != 0
            && FDM->Stock().GetBalances1(goods, H().IdStorage, QDateTime()) - typed + old < TRational();
        // The batch balance is asked for when the goods check has passed, which saves a lookup for
        // a quantity already refused.
        if (!negative && batch != 0)
            negative = FDM->Stock().GetBalances(batch, QDateTime()) - typed + old < TRational();
        if (negative) {
            emit notice(QStringLiteral("Запрещены отрицательные остатки!"), QStringLiteral(" "), 1, 0);
            return true;
        }
    }
    // 3. The batch's incoming basis may not be shipped.
    if (FDM->DocReasons().DocReasonIsDisabled(DS->FieldByName(QStringLiteral("CODE_DOC_REASONS_IN"))->AsString())) {
        emit notice(QStringLiteral("Товар с данным основанием запрещен к отгрузке"), QString(), 1, 0);
        return true;
    }
    // 4. Nor its source of finance with this invoice's basis.
    if (FDM->DocReasons().FinanceIsDisabledForDocReason(outInvoiceRows::idOf(DS, "ID_SOURCE_OF_FINANCE"), H().CodeDocReasons)) {
        emit notice(QStringLiteral("Товар с данным источником финансирования запрещен к отгрузке с данным основанием"),
                    QString(), 1, 0);
        return true;
    }
    return false;
}

// Returns true when the batch may be used in the row ThID. With ShowHint false the same answer
// comes without a notice, for callers that merely ask.
bool TOutInvoiceRows::CheckCard(qint64 Value, int ThID, bool ShowHint)
{
    // The rule is an optional setting, and returns and transfers are exempt: they may name one
    // batch in several rows.
    if (Value == 0 || !SharedBool(QStringLiteral("NotDoubleKartInNakl")) || IsReturnOrTransfer())
        return true;
    QString duplicates;
    // The scan steps through all rows, and calculating each row's prices on the way would be
    // wasted work. Nothing in the loop returns early, so the matching call below is reached after
    // a full scan.
    DisableCalcFields();
    for (int row = 0; row < FTaThis->RowCount(); ++row) {
        TDataSet::TRowScope scope(FTaThis, row);
        // Skipped are the row being checked, rows with zero quantity, rows that have marks, and
        // rows of other batches. What remains is a real second use of the batch.
        if (outInvoiceRows::intOf(FTaThis, "IDPRIMARY") == ThID || outInvoiceRows::idOf(FTaThis, "QUANTITY") == 0
            || outInvoiceRows::intOf(FTaThis, "MARKS_COUNT") != 0 || outInvoiceRows::idOf(FTaThis, "ID_IN_INVOICES_ROWS") != Value)
            continue;
        // The notice names each duplicate by the text of the dataset's first field, so the field
        // order matters here.
        duplicates += QStringLiteral("  ") + FTaThis->Fields(0)->AsString();
    }
    EnableCalcFields();
    if (duplicates.isEmpty())
        return true;
    if (ShowHint)
        emit notice(QStringLiteral("Нельзя выбирать два раза одну карточку\rв один документ! Карточки: ") + duplicates,
                    QString(), 1, 0);
    return false;
}

void TOutInvoiceRows::SetRecordSummary()
{
    // Works on the dataset's current row, so the cursor must stand on the row whose quantity
    // changed.
    InvoiceRowQuantity::RowSummary(FTaThis);
}

// ---- Calculated fields ---------------------------------------------------------------------------


void TOutInvoiceRows::TaThisCalcFields(TDataSet* DS)
{
    // Lets scans such as the one in CheckCard() pass over rows without working out their prices.
    if (CalcFieldsDisabled >= 1)
        return;
    using namespace TaxSummary;
    // An error in one of the price rules must not escape from a dataset event, where it would
    // break drawing or scrolling. The fields set before the error keep their new values and the
    // later ones are not set.
    try {
        auto set = [DS](const char* f, const QVariant& v) { DS->FieldByName(QLatin1String(f))->SetValue(v); };
        // Rounds to four decimals and turns a zero into null, so the cell stays blank: 12.34567
        // becomes 12.3457, and 0.00004 rounds to zero and becomes null.
        auto moneyOrNull = [](double v) {
            const Currency c = Currency::fromDouble(kmRoundTo(v, -4, rpDefault));
            return c.isZero() ? QVariant() : QVariant(c.toDouble());
        };
        set("RecNom", FNumbers.Of(DS));
        const Currency price = outInvoiceRows::moneyOf(DS, "PRICE"), priceOut = outInvoiceRows::moneyOf(DS, "PRICE_OUT");
        const Currency priceFirst = outInvoiceRows::moneyOf(DS, "PRICE_FIRST"), priceSup = outInvoiceRows::moneyOf(DS, "PRICE_SUP");
        const Currency priceRP = outInvoiceRows::moneyOf(DS, "PRICE_RP"), priceReg = outInvoiceRows::moneyOf(DS, "PRICE_REGISTRY");
        const int nds = outInvoiceRows::intOf(DS, "NDS"), ndsOut = outInvoiceRows::intOf(DS, "NDS_OUT"), ndsSup = outInvoiceRows::intOf(DS, "NDS_SUP");
        const int isLive = outInvoiceRows::intOf(DS, "ISLIVENEED"), isNarcotic = outInvoiceRows::intOf(DS, "ISNARCOTIC");
        const int dnmr = outInvoiceRows::intOf(DS, "QUANTITY_DNMR");
        const qint64 storage = H().IdStorage;
        // The highest mark-up allowed for the row, judged by PRICE_FIRST; the price ceiling
        // further down is built from it. ADVPERCENT below compares PRICE with PRICE_OUT: 110
        // against 100 gives 10, and a zero PRICE_OUT gives null instead of a division by zero.
        const double maxPercent = CheckMaxPercent(0, priceFirst, isLive != 0, isNarcotic != 0, FIsWHSStorage != 0,
                                                  storage, FID_Parent_ORG);
        set("MAXPERCENT", maxPercent);
        set("MAXPERCENT_OPT", GetMaxPercentOpt(priceFirst, isLive != 0, isNarcotic != 0, storage, FID_Parent_ORG));
        set("ADVPERCENT", priceOut.isZero() ? QVariant() : QVariant((price.toDouble() / priceOut.toDouble() - 1) * 100));
        // The registry prices go in as MAXPRICE_OUT takes them: the registry's price first, the
        // batch's registry price second.
        if (priceRP.isZero() && priceReg.isZero())
            set("PERCENT_RP", 100.0);
        else
            set("PERCENT_RP", kmRoundTo(GetFirstPercent(price, priceSup, priceFirst, priceRP, priceReg, ndsOut, ndsSup,
                                                        isLive, FIsWHSStorage, FFirstNacenType, FFirstPercentFormulaGNVLS),
                                        -2, rpDefault));
        // Turns the highest percent back into a price, using the same supplier, first and registry
        // prices as the percents above.
        Currency maxPrice = GetOutPriceFromFirstPercent(maxPercent, priceSup, priceFirst, priceRP, priceReg, ndsOut,
                                                        ndsSup, isLive, isNarcotic, FIsWHSStorage, FFirstNacenType,
                                                        FFirstPercentFormulaGNVLS);
        const Currency goodsMax = outInvoiceRows::moneyOf(DS, "GOODS_MAX_PRICE");
        // The goods' own limit can lower the ceiling or supply a missing one, but not raise it.
        // With a limit of 100, a ceiling of 120 becomes 100, 80 stays 80, and 0, meaning none,
        // becomes 100. A limit of 0 has no effect.
        if (goodsMax > Currency() && (maxPrice.isZero() || maxPrice > goodsMax))
            maxPrice = goodsMax;
        set("MAXPRICE_OUT", maxPrice.toDouble());
        // Rows with ISLIVENEED 1 get a second ceiling based on the registry price; for the others
        // MAXPRICE_OUT_REG repeats MAXPRICE_OUT.
        if (isLive == 1) {
            const Currency registry = FDM->Prices().CheckPriceRegistry(priceRP, priceReg);
            // The percent is looked up again because the registry price, and not PRICE_FIRST, now
            // decides which band applies; the earlier percent goes in as the first argument.
            const double percent = CheckMaxPercent(maxPercent, registry, true, isNarcotic != 0, FIsWHSStorage != 0,
                                                   storage, FID_Parent_ORG);
            const double opt = GetMaxPercentOpt(registry, true, isNarcotic != 0, storage, FID_Parent_ORG);
            set("MAXPRICE_OUT_REG", GetMaxPriceFromRegistry(percent, opt, priceRP, priceReg, ndsOut, ndsSup, isLive,
                                                            isNarcotic, FFirstNacenType)
                                        .toDouble());
        } else {
            set("MAXPRICE_OUT_REG", maxPrice.toDouble());
        }
        set("PERCENT_FIRST", kmRoundTo(GetFirstPercent(price, priceSup, priceFirst, priceRP, priceReg, nds, ndsSup,
                                                       isLive, FIsWHSStorage, FFirstNacenType, FFirstPercentFormulaGNVLS),
                                       -2, rpDefault));
        set("PERCENT", GetPercent(price.toDouble(), priceSup.toDouble(), -2));
        // Prices per fraction of a pack: a price of 10 with denominator 3 gives 3.3333. A zero
        // denominator, as in a row not filled yet, skips both fields and avoids the division.
        if (dnmr != 0) {
            set("PRICE_DNMR", kmRoundTo(price.toDouble() / dnmr, -4, rpDefault));
            set("PRICE_OUT_DNMR", kmRoundTo(priceOut.toDouble() / dnmr, -4, rpDefault));
        }
        set("PRICE_OUT_WITHOUT_NDS", moneyOrNull(priceOut.toDouble() / VatFactor(ndsOut)));
        set("PRICE_FIRST_WITH_NDS", moneyOrNull(priceFirst.toDouble() * VatFactor(ndsSup)));
        set("PRICE_WITHOUT_NDS", moneyOrNull(price.toDouble() / VatFactor(nds)));
    } catch (const std::exception& e) {
        // The user is told through the notice signal and the row stays usable.
        emit notice(ExceptionMessage(e), QStringLiteral("Ошибка при калькуляции полей в накладной"), 2, 0);
    }
}
