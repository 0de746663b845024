/*
 * Keeps the rows of an incoming invoice consistent while they are edited, loaded, deleted and
 * displayed. Attach hooks the dataset's events and field changes: an edit marks the document
 * changed, recalculates quantities and prices, and posting or deleting a row moves the per-goods
 * totals by the difference. Display values such as percents and maximum prices are computed in the
 * calculated-fields event. Disabled controls are the shared sign of bulk work, and most reactions
 * meant for a user's edit are skipped then. The caches filled for one document are dropped
 * whenever the dataset is opened.
 */
#include "invoices_in/InInvoiceRows.h"

#include "invoices_in/InInvoiceData.h"
#include "invoices_in/InInvoiceGoodsEntry.h"
#include "invoices_in/InInvoicePricing.h"
#include "invoices_in/InvoiceRowQuantity.h"

#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/kmMath.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/TaxSummaryUnit.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "platform/dataset/ClientDataSet.h"


namespace inInvoiceRows {
namespace {

// A change of one of these marks the document changed.
const char* const ChangingFields[] = {
    "ID_GOODS", "ID_CARDS", "ID_OUT_INVOICES_ROWS", "ARTICLE_CARD", "PRICE", "PRICE_OUT", "PRICE_FIRST",
    "QUANTITY", "QUANTITY_DNMR", "PLACE_CAP", "PLACE_CAP1", "SUMMARY", "SUMMARY_NDS", "NDS", "NDS_OUT",
    "PRICE_REGISTRY", "PRICE_RP", "SHELF_LIFE", "SERIA", "CERTIFICATE", "ANALIZE", "PASSPORT", "GRADE", "REG_NUMBER",
    "ID_PRODUCERS", "SHELF_LIFE_CERTIFICATE", "ID_CERTIFIERS", "ID_CERTIFIERS_ANALIZE", "DATE_CERTIFICATE",
    "DATE_PRODUCER_OUT", "DATE_ANALIZE", "DATE_PASSPORT", "CUSTOMS_DECLARATION", "ADVPRICESIN", "ACTION_LAB",
    "ISMARKING", "ISOSU", "INDIVIDUAL_ORDER"};

// Gives a null string for empty text, so the field becomes empty and does not store a zero-length
// string.
QVariant textOrNull(const QString& s)
{
    return s.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(s);
}

// Money of a row field (stored as a double).
Currency moneyOf(const TDataSet* DS, const char* Name)
{
    return DS->FieldByName(QLatin1String(Name))->AsCurrency();
}

int integerOf(const TDataSet* DS, const char* Name)
{
    return DS->FieldByName(QLatin1String(Name))->AsInteger();
}

qint64 idOf(const TDataSet* DS, const char* Name)
{
    return DS->FieldByName(QLatin1String(Name))->AsLargeInt();
}

} // namespace
} // namespace inInvoiceRows

// The dataset must already exist with its fields, because Attach looks several of them up by name
// at once.
TInInvoiceRows::TInInvoiceRows(TInInvoiceData* Data) : QObject(Data), FData(Data)
{
    new TInInvoicePricing(this);
    Attach();
    GoodsEntry = new TInInvoiceGoodsEntry(Data);
}

TInInvoiceRows::~TInInvoiceRows()
{
}

TClientDataSet* TInInvoiceRows::TaThis() const
{
    return FData->TaThis();
}

// Reads a fraction from a pair of fields, the denominator's name being the numerator's plus
// "_DNMR": "QUANTITY" gives QUANTITY / QUANTITY_DNMR.
TRational TInInvoiceRows::FieldRational(TDataSet* DS, const char* Numerator) const
{
    const QString n = QLatin1String(Numerator);
    return TRational(DS->FieldByName(n)->AsLargeInt(), qint32(DS->FieldByName(n + QStringLiteral("_DNMR"))->AsInteger()));
}

// Replaces the dataset's event handlers with this object's own; code that assigns the same events
// later would cut these rules off.
void TInInvoiceRows::Attach()
{
    TClientDataSet* ds = TaThis();
    ds->BeforePost = [this](TDataSet* d) { BeforePost(d); };
    ds->AfterPost = [this](TDataSet* d) { AfterPost(d); };
    ds->BeforeDelete = [this](TDataSet* d) { BeforeDelete(d); };
    ds->AfterDelete = [this](TDataSet*) {
        if (AutoShowSumma)
            emit summaryNeeded();
    };
    ds->AfterOpen = [this](TDataSet* d) { AfterOpen(d); };
    ds->OnCalcFields = [this](TDataSet* d) { TaThisCalcFields(d); };
    // The selection can only narrow what is already accepted. With FilterSelected on and an empty
    // Selection, no row is shown.
    ds->OnFilterRecord = [this](TDataSet* d, bool& Accept) {
        if (FilterSelected)
            Accept = Accept && Selection.contains(d->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger());
    };
    QSet<QString> quantity, changing;
    for (const char* f : InvoiceRowQuantity::Fields)
        quantity.insert(QLatin1String(f));
    for (const char* f : inInvoiceRows::ChangingFields)
        changing.insert(QLatin1String(f));
    // Calculated fields are passed over, since they are rewritten on each recalculation and are
    // not edits. The remaining names are compared in upper case, so the lists have to be in upper
    // case as well.
    for (int i = 0; i < ds->FieldCount(); ++i) {
        TField* f = ds->Fields(i);
        if (f->Calculated())
            continue;
        const QString name = f->FieldName().toUpper();
        const bool isQuantity = quantity.contains(name), isChanging = changing.contains(name);
        const bool isPrice = name == u"PRICE" || name == u"PRICE_OUT" || name == u"PRICE_FIRST" || name == u"NDS"
            || name == u"NDS_OUT" || name == u"ADVPRICESIN";
        const bool isProducer = name == u"ID_PRODUCERS";
        if (!isQuantity && !isChanging && !isPrice && !isProducer)
            continue;
        // One handler serves all roles of a field, and a field may have several: QUANTITY marks
        // the document and recalculates. Marking and the producer reaction need enabled controls,
        // so loading rows in bulk does not make the document look edited. The quantity and price
        // reactions are called in either case.
        f->OnChange = [this, isQuantity, isChanging, isPrice, isProducer](TField* Sender) {
            TDataSet* d = Sender->DataSet();
            if (isChanging && !d->ControlsDisabled())
                emit documentChanged();
            if (isQuantity)
                TaThisQUANTITYChange(Sender);
            if (isPrice && Pricing)
                Pricing->FieldChanged(Sender);
            if (isProducer && !d->ControlsDisabled() && Pricing)
                Pricing->ProducerChanged();
        };
    }
    InvoiceRowQuantity::GuardTexts(ds);
    // Row numbers are cached, and a reset, an insertion or a removal shifts them, so the cache is
    // dropped and rebuilt on demand by RecordNumber.
    for (auto signal : {&TDataSet::dataSetReset, &TDataSet::rowsInserted, &TDataSet::rowsRemoved})
        connect(ds, signal, this, [this] { FNumbers.Invalidate(); });
    for (const char* name : {"SHELF_LIFE", "SHELF_LIFE_CERTIFICATE", "DATE_CERTIFICATE", "DATE_ANALIZE"})
        ds->FieldByName(QLatin1String(name))->OnSetText = [this](TField* Sender, const QString& Text) {
            SetDateText(Sender, Text);
        };
    // Typed text is reduced to a flag: empty or "0" stores 0, anything else, such as "5", stores
    // 1.
    ds->FieldByName(QStringLiteral("INDIVIDUAL_ORDER"))->OnSetText = [](TField* Sender, const QString& Text) {
        const QString t = Text.trimmed();
        Sender->SetValue(t.isEmpty() || t == u"0" ? 0 : 1);
    };
}

// Parses a date typed by the user. A bad date leaves the field as it was, emits errorNotice and
// returns false; no exception leaves the method.
bool TInInvoiceRows::SetDateText(TField* Field, const QString& Text)
{
    try {
        QString t = Text.trimmed();
        // An untouched input mask such as "__.__.____" consists of separators only and counts as
        // empty, which clears the field. Only the copy is stripped; the parsing below uses the
        // original text.
        if (t.remove(u'_').remove(u'.').remove(u'/').trimmed().isEmpty()) {
            Field->Clear();
            return true;
        }
        // Four-digit years are tried first. Qt reads a two-digit year as 19xx, so a century is
        // added: "31.12.27" becomes 1927 and then 2027.
        const QDate d = QDate::fromString(Text.trimmed(), QStringLiteral("dd.MM.yyyy")).isValid()
            ? QDate::fromString(Text.trimmed(), QStringLiteral("dd.MM.yyyy"))
            : QDate::fromString(Text.trimmed(), QStringLiteral("dd.MM.yy")).addYears(100);
        if (!d.isValid())
            throw Exception(QStringLiteral("'") + Text + QStringLiteral("' - неверная дата"));
        Field->SetValue(d);
        return true;
    } catch (const std::exception& e) {
        emit errorNotice(QStringLiteral("Неправильно указана дата!\r\n") + ExceptionMessage(e), QStringLiteral(" "));
        return false;
    }
}

TFbQuery& TInInvoiceRows::Query(const QString& SQL)
{
    return FReader.Query(FData->DB(), SQL);
}

// ---- Dataset events ----------------------------------------------------------------------------

void TInInvoiceRows::AfterOpen(TDataSet*)
{
    // Everything remembered about the previous rows goes here, before any row of the new set is
    // used; a cache added to this class must be cleared here too. A new invoice (ActiveID 0) has
    // no shipping date.
    Selection.clear();
    FQuantities.clear();
    FActiveDateShipping = FData->ActiveID() != 0 ? FData->Header.DateShipping : QDate();
    FReader.Commit();
    FCatsRead = false;
    FBatchDoc = 0;
    FGoodsDoc = 0;
    FGoods.clear();
    FOrigins.clear();
    FAdvPrices.clear();
    FRefValues.clear();
    // The rows keep the chosen order through every opening.
    SetSortedIndex(FSortedIndex);
}

// Keeps the per-goods totals in step by adding only the difference between the new and the stored
// quantity. Changing a row from 3 to 5/2 adds -1/2. For an inserted row the old quantity stays at
// its initial value, so the full quantity is added. Rows without goods are not counted.
void TInInvoiceRows::BeforePost(TDataSet* DS)
{
    const TRational now = FieldRational(DS, "QUANTITY");
    const bool inserting = DS->State() == dsInsert;
    TRational old;
    if (!inserting) {
        TField* n = DS->FieldByName(QStringLiteral("QUANTITY"));
        TField* d = DS->FieldByName(QStringLiteral("QUANTITY_DNMR"));
        old = TRational(n->OldValue().toLongLong(), qint32(d->OldValue().toInt()));
    }
    const qint64 goods = inInvoiceRows::idOf(DS, "ID_GOODS");
    if (goods != 0)
        AddGoodsQuantity(now - old, goods);
    // A stored row posted as new is a row being loaded: its quantity is the document's as loaded.
    if (inserting && inInvoiceRows::idOf(DS, "ID") != 0 && goods != 0)
        AddGoodsQuantityOld(now, goods);
}

// Remembers the producer and certifiers of the last row posted with controls enabled; bulk posts,
// like those of SetRecordF, must not overwrite them.
void TInInvoiceRows::AfterPost(TDataSet* DS)
{
    if (DS->ControlsDisabled())
        return;
    LastProducer = inInvoiceRows::idOf(DS, "ID_PRODUCERS");
    LastSertif = inInvoiceRows::idOf(DS, "ID_CERTIFIERS");
    LastAnalize = inInvoiceRows::idOf(DS, "ID_CERTIFIERS_ANALIZE");
}

// The quantity has to be taken off before the deletion, while the row's values can still be read.
// Unlike a field change, a deletion marks the document changed even with controls disabled.
void TInInvoiceRows::BeforeDelete(TDataSet* DS)
{
    emit documentChanged();
    const qint64 goods = inInvoiceRows::idOf(DS, "ID_GOODS");
    if (goods != 0)
        AddGoodsQuantity(-FieldRational(DS, "QUANTITY"), goods);
}

// ---- Quantities ---------------------------------------------------------------------------------

void TInInvoiceRows::TaThisQUANTITYChange(TField* Sender)
{
    // Recalculating one quantity field may write others, whose OnChange comes back here. The
    // counter stops that recursion, and TLower lowers it on every way out, exceptions included.
    if (FDisableQuantityOnChange > 0)
        return;
    ++FDisableQuantityOnChange;
    struct TLower
    {
        int& Counter;
        ~TLower() { --Counter; }
    } lower{FDisableQuantityOnChange};
    TDataSet* ds = Sender->DataSet();
    // 2. The same batch card twice.
    const InvoiceRowQuantity::TResult r = InvoiceRowQuantity::QuantityChange(Sender, AutoShowSumma, [this](TDataSet* d) {
        return !d->ControlsDisabled() && d->FieldByName(QStringLiteral("QUANTITY"))->AsLargeInt() != 0
            && inInvoiceRows::idOf(d, "ID_CARDS") != 0 && inInvoiceRows::idOf(d, "ID_GOODS") != 0
            && !CheckCard(inInvoiceRows::idOf(d, "ID_CARDS"), inInvoiceRows::integerOf(d, "IDPRIMARY"));
    });
    const bool S = r.S, T = r.T;
    // In bulk work the dependent fields are recalculated, but balances and summaries are not
    // refreshed for each row.
    if (ds->ControlsDisabled())
        return;
    RefreshBalancesGoodsRecord(ds);
    if (S)
        SetRecordSummary();
    if (T)
        emit summaryNeeded();
}

void TInInvoiceRows::SetRecordSummary()
{
    InvoiceRowQuantity::RowSummary(TaThis());
}

// Fills the supply fields (_SUP) from the row and the document header. With AllTable false it
// writes straight into the current row, which the caller must already have in edit or insert mode;
// otherwise it edits and posts the rows itself.
void TInInvoiceRows::SetRecordF(bool AllTable)
{
    TClientDataSet* ds = TaThis();
    if (!ds->Active() || ds->IsEmpty())
        return;
    const TInInvoiceHeader& h = FData->Header;
    auto fill = [&] {
        // A row whose ID_SUP equals its own nonzero ID already describes its own supply and is
        // left alone. A new row has ID_SUP 0 and is filled.
        if (inInvoiceRows::idOf(ds, "ID_SUP") != 0 && inInvoiceRows::idOf(ds, "ID_SUP") == inInvoiceRows::idOf(ds, "ID"))
            return;
        ds->FieldByName(QStringLiteral("PRICE_SUP"))->SetValue(ds->FieldByName(QStringLiteral("PRICE"))->Value());
        ds->FieldByName(QStringLiteral("NDS_SUP"))->SetValue(ds->FieldByName(QStringLiteral("NDS"))->Value());
        ds->FieldByName(QStringLiteral("DATE_DOC_SUP"))->SetValue(h.DateDoc.isValid() ? QVariant(h.DateDoc) : QVariant());
        bool ok = false;
        // The target takes a number, so only a wholly numeric document number is kept: " 57 "
        // gives 57, while "57-A" and "0" give null.
        const int number = h.NumberDoc.trimmed().toInt(&ok);
        ds->FieldByName(QStringLiteral("NUMBER_DOC_SUP"))->SetValue(ok && number != 0 ? QVariant(number) : QVariant());
        ds->FieldByName(QStringLiteral("ID_ORGS_SUP"))->SetValue(h.IdOrgs != 0 ? QVariant(h.IdOrgs) : QVariant());
        ds->FieldByName(QStringLiteral("NAME_ORGS_SUP"))->SetValue(inInvoiceRows::textOrNull(FData->OrgText));
        ds->FieldByName(QStringLiteral("ID_DOC_REASONS_SUP"))->SetValue(h.IdDocReasons != 0 ? QVariant(h.IdDocReasons) : QVariant());
    };
    if (!AllTable) {
        if (inInvoiceRows::idOf(ds, "ID_SUP") != 0 && inInvoiceRows::idOf(ds, "ID_SUP") == inInvoiceRows::idOf(ds, "ID"))
            return;
        fill();
        return;
    }
    if (inInvoiceRows::idOf(ds, "ID_SUP") != 0 && inInvoiceRows::idOf(ds, "ID_SUP") == inInvoiceRows::idOf(ds, "ID"))
        return;
    // Calculated fields and controls stay off for the whole pass to avoid a recalculation and
    // redraw per row. Both calls are paired with their opposites on the normal and the exception
    // path.
    DisableCalcFields();
    ds->DisableControls();
    const int recNo = ds->RecNo();
    try {
        for (ds->First(); !ds->Eof(); ds->Next()) {
            ds->Edit();
            fill();
            ds->Post();
        }
    } catch (...) {
        ds->EnableControls();
        EnableCalcFields();
        throw;
    }
    // The cursor goes back before controls are enabled, so the views never show the last row as
    // current.
    ds->SetRecNo(recNo);
    ds->EnableControls();
    EnableCalcFields();
}

// ---- Calculated fields ---------------------------------------------------------------------------

int TInInvoiceRows::RecordNumber(TDataSet* DS)
{
    return FNumbers.Of(DS);
}

void TInInvoiceRows::TaThisCalcFields(TDataSet* DS)
{
    // A counter, not a flag, so nested disabling works; while it is 1 or more the calculated
    // fields are not filled.
    if (CalcFieldsDisabled >= 1)
        return;
    using namespace TaxSummary;
    // An error is turned into a notice, because this runs while rows are being drawn. Fields after
    // the failing step are not set in that pass.
    try {
        auto set = [DS](const char* f, const QVariant& v) { DS->FieldByName(QLatin1String(f))->SetValue(v); };
        // Zero money is shown as an empty cell, not as 0.
        auto moneyOrNull = [](Currency c) { return c.isZero() ? QVariant() : QVariant(c.toDouble()); };
        set("RecNom", RecordNumber(DS));
        const Currency price = inInvoiceRows::moneyOf(DS, "PRICE"), priceOut = inInvoiceRows::moneyOf(DS, "PRICE_OUT"), priceFirst = inInvoiceRows::moneyOf(DS, "PRICE_FIRST");
        const Currency priceSup = inInvoiceRows::moneyOf(DS, "PRICE_SUP"), priceRP = inInvoiceRows::moneyOf(DS, "PRICE_RP"), priceReg = inInvoiceRows::moneyOf(DS, "PRICE_REGISTRY");
        // Without a purchase price in the row, the supply price stands in for it in the percent
        // and maximum calculations.
        const Currency priceIn = price.isZero() ? priceSup : price;
        const int ndsOut = inInvoiceRows::integerOf(DS, "NDS_OUT"), ndsSup = inInvoiceRows::integerOf(DS, "NDS_SUP"), nds = inInvoiceRows::integerOf(DS, "NDS");
        const int isLive = inInvoiceRows::integerOf(DS, "ISLIVENEED"), isNarcotic = inInvoiceRows::integerOf(DS, "ISNARCOTIC");
        const int dnmr = inInvoiceRows::integerOf(DS, "QUANTITY_DNMR");
        const qint64 storage = FData->Header.IdStorage;
        const Currency registry = FData->Dm() ? FData->Dm()->Prices().CheckPriceRegistry(priceRP, priceReg)
                                              : GetRegistryPriceByPriority(priceRP, priceReg);
        // A zero denominator would divide by zero, so the field is left unset. With PRICE_OUT 100
        // and a denominator of 3 the price per part is 33.3333.
        if (dnmr != 0)
            set("PRICE_OUT_DNMR", kmRoundTo(priceOut.toDouble() / dnmr, -4, rpDefault));
        const double maxPercent = CheckMaxPercent(0, priceFirst, isLive != 0, isNarcotic != 0, FIsWHSStorage != 0,
                                                  storage, FID_PARENT_ORG);
        set("MAXPERCENT", maxPercent);
        set("MAXPERCENT_OPT", GetMaxPercentOpt(priceFirst, isLive != 0, isNarcotic != 0, storage, FID_PARENT_ORG));
        if (priceRP.isZero() && priceReg.isZero())
            set("PERCENT_RP", 100.0);
        else
            set("PERCENT_RP", kmRoundTo(GetFirstPercent(priceOut, registry, priceIn, priceRP, priceReg, ndsOut, ndsSup,
                                                        isLive, FIsWHSStorage, fFirstNacenType, fFirstPercentFormulaGNVLS),
                                        -2, rpDefault));
        Currency maxPrice = GetOutPriceFromFirstPercent(maxPercent, priceIn, priceFirst, priceRP, priceReg, ndsOut, ndsSup,
                                                        isLive, isNarcotic, FIsWHSStorage, fFirstNacenType,
                                                        fFirstPercentFormulaGNVLS);
        const Currency goodsMax = inInvoiceRows::moneyOf(DS, "GOODS_MAX_PRICE");
        // The goods' own limit applies only when positive, and only lowers the result or replaces
        // a missing one. With a limit of 100, a computed 120 or 0 becomes 100 and 90 stays 90;
        // with a limit of 0 nothing changes.
        if (goodsMax > Currency() && (maxPrice.isZero() || maxPrice > goodsMax))
            maxPrice = goodsMax;
        set("MAXPRICE_OUT", maxPrice.toDouble());
        // Only these rows get a maximum worked out from the registry price; the others repeat the
        // maximum above, with the goods' limit already applied.
        if (isLive == 1) {
            const double percent = CheckMaxPercent(maxPercent, registry, true, isNarcotic != 0, FIsWHSStorage != 0, storage,
                                                   FID_PARENT_ORG);
            const double opt = GetMaxPercentOpt(registry, true, isNarcotic != 0, storage, FID_PARENT_ORG);
            set("MAXPRICE_OUT_REG", GetMaxPriceFromRegistry(percent, opt, priceRP, priceReg, ndsOut, ndsSup, isLive,
                                                            isNarcotic, fFirstNacenType)
                                        .toDouble());
        } else {
            set("MAXPRICE_OUT_REG", maxPrice.toDouble());
        }
        set("PERCENT_FIRST", kmRoundTo(GetFirstPercent(priceOut, priceIn, priceFirst, priceRP, priceReg, ndsOut, ndsSup,
                                                       isLive, FIsWHSStorage, fFirstNacenType, fFirstPercentFormulaGNVLS),
                                       -2, rpDefault));
        set("PERCENT", GetPercent(priceOut.toDouble(), price.toDouble(), -2));
        set("PERCENT_IN", GetPercent(priceSup.toDouble(), priceFirst.toDouble() * TaxSummary::VatFactor(ndsSup), -2));
        set("PRICE_OUT_WITHOUT_NDS", moneyOrNull(Currency::fromDouble(kmRoundTo(priceOut.toDouble() / TaxSummary::VatFactor(ndsOut), -4, rpDefault))));
        set("PRICE_FIRST_WITH_NDS", moneyOrNull(Currency::fromDouble(kmRoundTo(priceFirst.toDouble() * TaxSummary::VatFactor(ndsSup), -4, rpDefault))));
        set("PRICE_WITHOUT_NDS", moneyOrNull(Currency::fromDouble(kmRoundTo(price.toDouble() / TaxSummary::VatFactor(nds), -4, rpDefault))));
    } catch (const std::exception& e) {
        emit errorNotice(ExceptionMessage(e), QStringLiteral("Ошибка при калькуляции полей в накладной"));
    }
}
