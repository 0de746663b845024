// Filling a row from its saved row, card, goods and reference books; the balances of the rows.
#include "invoices_in/InInvoiceRows.h"

#include "invoices_in/InInvoiceData.h"
#include "invoices_in/InvoiceRowQueries.h"

#include "core/Exception.h"
#include "core/kmMath.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitHelpers.h"
#include "datamodule/DBMainUnitOrgs.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/kmIniUnitDB.h"
#include "platform/dataset/ClientDataSet.h"

#include <QLocale>
#include <algorithm>

namespace {

// Zero stands for "no id" in the row's fields: 0 becomes an empty QVariant, which is written as
// null, and 7 stays 7.
QVariant recordNullIfZero(qint64 v)
{
    return v == 0 ? QVariant() : QVariant(v);
}

QVariant recordNullIfEmpty(const QString& s)
{
    return s.isEmpty() ? QVariant() : QVariant(s);
}

// Tells a missing value from a stored one; a stored zero counts as a value.
bool recordEmpty(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}


} // namespace

// Reads a switch from the "common" section of the settings. Default is returned when there is no
// data module or no settings, so callers need not check for either.
bool TInInvoiceRows::SharedBool(const QString& Key, bool Default) const
{
    if (!FData->Dm() || !FData->Dm()->Ini())
        return Default;
    return FData->Dm()->Ini()->ReadBool(QStringLiteral("common"), Key, Default);
}

// Looks up the invoice type of the header's reason on each call. A header without a reason, or a
// reason that is not in the table, counts as neither, because the type then stays 0.
bool TInInvoiceRows::IsTransferOrReturn()
{
    if (FData->Header.IdDocReasons == 0)
        return false;
    TFbQuery& q = Query(QStringLiteral("select invoice_type from doc_reasons where id = :id"));
    q.setParam(0, FData->Header.IdDocReasons);
    q.execute();
    const int type = q.eof() ? 0 : q.value(0).toInt();
    q.close();
    return type == 1 || type == 2;
}

// Returns true when the card may be used in the row whose IDPRIMARY is ThID. The search for
// duplicates runs only for a nonzero card, with the NotDoubleKartInNakl setting on, and when the
// document's type is neither 1 nor 2.
bool TInInvoiceRows::CheckCard(qint64 Value, int ThID)
{
    if (Value == 0 || !SharedBool(QStringLiteral("NotDoubleKartInNakl")) || IsTransferOrReturn())
        return true;
    TClientDataSet* ds = TaThis();
    // This reads the current row, so the dataset has to stand on the row being checked; a zero
    // quantity passes without a search.
    if (ds->FieldByName(QStringLiteral("QUANTITY"))->AsLargeInt() == 0)
        return true;
    QString duplicates;
    const int idCol = ds->FieldByName(QStringLiteral("ID_CARDS"))->Index();
    Q_UNUSED(idCol);
    // Paired with EnableCalcFields after the loop; keep a return from slipping in between.
    DisableCalcFields();
    for (int row = 0; row < ds->RowCount(); ++row) {
        TDataSet::TRowScope scope(ds, row);
        // The row itself, rows with marks and rows of other cards are passed over. With Value 5
        // and ThID 2, unmarked rows 1, 2 and 3 that all hold card 5 give duplicates from rows 1
        // and 3.
        if (ds->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger() == ThID
            || ds->FieldByName(QStringLiteral("MARKS_COUNT"))->AsInteger() != 0
            || ds->FieldByName(QStringLiteral("ID_CARDS"))->AsLargeInt() != Value)
            continue;
        duplicates += QStringLiteral("  ") + ds->Fields(0)->AsString();
    }
    EnableCalcFields();
    if (duplicates.isEmpty())
        return true;
    emit warningNotice(QStringLiteral("Номера карточек не уникальны!\r Карточки: ") + duplicates, QString());
    return false;
}

// Loads the values that depend on the header's storage into the fields of this object. They are
// not refreshed by a change of storage alone: this has to be called again after it.
void TInInvoiceRows::RefreshOrgParams()
{
    TDM* dm = FData->Dm();
    const qint64 storage = FData->Header.IdStorage;
    // Without a data module or a storage the earlier values stay as they were.
    if (!dm || storage == 0)
        return;
    TFbQuery& q = Query(QStringLiteral("select coalesce(is_wholesale,0), id_parent_org from orgs where id = :id"));
    q.setParam(0, storage);
    q.execute();
    // A storage missing from orgs gives 0 for both fields, not the values of the storage before
    // it.
    FIsWHSStorage = q.eof() ? 0 : qint16(q.value(0).toInt());
    FID_PARENT_ORG = q.eof() ? 0 : q.value(1).toLongLong();
    q.close();
    fFirstNacenType = dm->Orgs().GetFirstNacenTypeFromOrg(storage);
    fFirstPercentFormulaGNVLS = dm->Orgs().GetFirstPercentFormulaGNVLSFromOrg(storage);
}

// Fills the current row step by step, and the order matters: the saved row may supply ID_GOODS,
// the goods step needs it, and the registry price at the end reads the goods, producer and barcode
// that the earlier steps left. The steps write fields, so the row has to be in editing or
// insertion.
void TInInvoiceRows::SetRecord()
{
    TClientDataSet* ds = TaThis();
    const qint64 ID = ds->FieldByName(QStringLiteral("ID"))->AsLargeInt();
    // ID 0 is a row not yet saved, which has no stored values to read.
    if (ID != 0)
        ReadOrigin(ID);
    SetRecordF(false);
    const qint64 goods = ds->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt();
    if (goods != 0)
        ReadGoods(goods);
    auto idOf = [ds](const char* f) { return ds->FieldByName(QLatin1String(f))->AsLargeInt(); };
    // Each id is read from the row before its setter runs, so a setter can clear its own field
    // first and then write the id back.
    SetRecordProducer(idOf("ID_PRODUCERS"));
    SetRecordIDCertif(idOf("ID_CERTIFIERS"));
    SetRecordIDAnalize(idOf("ID_CERTIFIERS_ANALIZE"));
    SetRecordAdvPricesList(idOf("ID_CARDS"));
    SetRecordPriceRegistryOfRow();
    if (SharedBool(QStringLiteral("AutoScanBadSeries")))
        ScanBadSeries();
    // A loading document refreshes every row's balances once its rows are all in.
    if (!Loading())
        RefreshBalancesGoodsRecord(ds);
}

bool TInInvoiceRows::Loading() const
{
    // Rows being loaded are inserted with their stored id while the controls are off.
    const TClientDataSet* ds = TaThis();
    // All three signs are needed. A user adding a row to a stored document is also in dsInsert,
    // but with the controls on, and a new document has ActiveID 0.
    return FData->ActiveID() != 0 && ds->ControlsDisabled() && ds->State() == dsInsert;
}

// Returns the saved row as a hash from upper-case column alias to value, or an empty hash when
// there is none. While a document loads, the rows come from one batch read, so a document of 300
// rows costs one statement for its rows and one for its card prices instead of one or more per
// row.
QHash<QString, QVariant> TInInvoiceRows::OriginRow(qint64 ID)
{
    auto read = [](TFbQuery& q) {
        QHash<QString, QVariant> row;
        for (int i = 0; i < q.fieldCount(); ++i)
            row.insert(q.field(i).alias.toUpper(), q.value(i));
        return row;
    };
    if (Loading()) {
        // The batch belongs to one document id. Further rows of the same document find it filled;
        // a different id empties both hashes and reads again.
        if (FBatchDoc != FData->ActiveID()) {
            FBatchDoc = FData->ActiveID();
            FOrigins.clear();
            FAdvPrices.clear();
            // The first column of BatchSelect has to be the row's id, because it becomes the key
            // of FOrigins below.
            TFbQuery& q = Query(InvoiceRowQueries::BatchSelect() + QStringLiteral(" where iir.id_in_invoices = :DOC"));
            q.setParam(0, FBatchDoc);
            for (q.execute(); !q.eof(); q.next())
                FOrigins.insert(q.value(0).toLongLong(), read(q));
            q.close();
            // The order by c.id gives each card the same order of prices as the single-card query
            // in AdvPrices.
            TFbQuery& p = Query(QStringLiteral("select c.id_cards, c.price from cards_prices_in c where c.id_cards in "
                                               "(select id_cards from in_invoices_rows where id_in_invoices = :DOC) order by c.id"));
            p.setParam(0, FBatchDoc);
            for (p.execute(); !p.eof(); p.next())
                FAdvPrices[p.value(0).toLongLong()] << p.value(1).toString();
            p.close();
        }
        // A row missing from the batch is not an error; it falls through to the single read below.
        const auto it = FOrigins.constFind(ID);
        if (it != FOrigins.constEnd())
            return *it;
    }
    TFbQuery& q = Query(InvoiceRowQueries::BatchSelect() + QStringLiteral(" where iir.id = :ID"));
    q.setParam(0, ID);
    q.execute();
    QHash<QString, QVariant> row;
    if (!q.eof())
        row = read(q);
    q.close();
    return row;
}

// Returns a card's prices as text in the order of their ids, from the loading batch when there is
// one.
QStringList TInInvoiceRows::AdvPrices(qint64 ID_CARDS)
{
    // The batch is filled by OriginRow, so it is used only once that has run for this document. A
    // card without prices gives an empty list here and no further query.
    if (Loading() && FBatchDoc == FData->ActiveID())
        return FAdvPrices.value(ID_CARDS);
    TFbQuery& q = Query(QStringLiteral("select price\r\n from cards_prices_in\r\n where id_cards = :id\r\n order by id"));
    // A null parameter makes the comparison match no rows, so card 0 gives an empty list.
    q.setParam(0, ID_CARDS == 0 ? QVariant() : QVariant(ID_CARDS));
    QStringList prices;
    for (q.execute(); !q.eof(); q.next())
        prices << q.value(0).toString();
    q.close();
    return prices;
}

// Reads one row of a reference book by id and remembers it under Key and ID, for example
// "producers:15". Key has to name one particular select: two different statements under the same
// key would get each other's columns.
QVariantList TInInvoiceRows::RefValues(const QString& SQL, const QString& Key, qint64 ID)
{
    const QString key = Key + u':' + QString::number(ID);
    const auto it = FRefValues.constFind(key);
    if (it != FRefValues.constEnd())
        return *it;
    TFbQuery& q = Query(SQL);
    q.setParam(0, ID);
    q.execute();
    QVariantList values;
    if (!q.eof())
        values = q.row();
    q.close();
    // An id that was not found is remembered too, as an empty list, so it is not queried again.
    FRefValues.insert(key, values);
    return values;
}

// Copies the saved row over the current one. When no saved row is found, the current row stays
// untouched.
void TInInvoiceRows::ReadOrigin(qint64 ID)
{
    TClientDataSet* ds = TaThis();
    const QHash<QString, QVariant> origin = OriginRow(ID);
    if (origin.isEmpty())
        return;
    auto v = [&origin](const char* c) { return origin.value(QString::fromLatin1(c).toUpper()); };
    auto set = [ds](const char* f, const QVariant& value) { ds->FieldByName(QLatin1String(f))->SetValue(value); };
    // A goods already set in the row wins over the saved one. The counter is raised just around
    // this write and lowered by the same amount, so an outer raise stays in force.
    if (ds->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt() == 0 && !recordEmpty(v("ID_GOODS"))) {
        ++FDisableIDGOODSOnChange;
        set("ID_GOODS", v("ID_GOODS"));
        --FDisableIDGOODSOnChange;
    }
    // The callback fetches a reason's name and code through RefValues, so rows sharing a reason
    // cost one query.
    InvoiceRowQueries::BatchToRow(ds, origin, [this](qint64 Reason) {
        return RefValues(QStringLiteral("select name,code from doc_reasons where id = :id"), QStringLiteral("doc_reasons"),
                         Reason);
    });
}

// Fills the row's goods columns. The data comes from the batch of the loading document if
// possible, else from a query for this one goods; both use the same select, so GoodsToRow gets the
// same columns either way.
void TInInvoiceRows::ReadGoods(qint64 ID_GOODS)
{
    TClientDataSet* ds = TaThis();
    // The categories are gathered once and kept while FCatsRead is set, so the window has to add
    // its fields before the first goods is read.
    if (!FCatsRead) {
        // The window adds a field "goods_groups_<category>" per goods group category.
        FGoodsGroupsCats.clear();
        const QString prefix = QStringLiteral("goods_groups_");
        for (int i = 0; i < ds->FieldCount(); ++i) {
            const QString name = ds->Fields(i)->FieldName();
            bool number = false;
            // mid cuts the first 13 characters off whatever they are, so the prefix is tested as
            // well below. "goods_groups_12" gives category 12; "goods_groups_name" gives no number
            // and is skipped.
            const qint64 cat = name.mid(prefix.size()).toLongLong(&number);
            if (number && name.startsWith(prefix, Qt::CaseInsensitive))
                FGoodsGroupsCats << cat;
        }
        FCatsRead = true;
    }
    const QString sql = InvoiceRowQueries::GoodsSelect(FGoodsGroupsCats);
    QHash<QString, QVariant> row;
    auto read = [](TFbQuery& q) {
        QHash<QString, QVariant> values;
        for (int i = 0; i < q.fieldCount(); ++i)
            values.insert(q.field(i).alias.toUpper(), q.value(i));
        return values;
    };
    if (Loading()) {
        // The goods of every row of the loading document, read once.
        if (FGoodsDoc != FData->ActiveID()) {
            // The batch depends on the storage as well, but it is read anew only when the document
            // id changes.
            FGoodsDoc = FData->ActiveID();
            FGoods.clear();
            QString batch = sql;
            // Turns the select over goods into one over the distinct goods of the document. The
            // replacement looks for the exact text " from GOODS", case included, so a change to
            // that part of GoodsSelect has to be made here too.
            batch.replace(QStringLiteral(" from GOODS"),
                          QStringLiteral(" from (select distinct id_goods from in_invoices_rows where id_in_invoices = :doc) d"
                                         " join GOODS on goods.id = d.id_goods"));
            TFbQuery& all = Query(batch);
            all.setParam(QStringLiteral("ID_STORAGE"), FData->Header.IdStorage);
            all.setParam(QStringLiteral("DOC"), FGoodsDoc);
            for (all.execute(); !all.eof(); all.next())
                FGoods.insert(all.value(QStringLiteral("ID")).toLongLong(), read(all));
            all.close();
        }
        // A goods missing from the batch gives an empty hash, which leads to the single query
        // below.
        row = FGoods.value(ID_GOODS);
    }
    if (row.isEmpty()) {
        // The condition is appended, so GoodsSelect has to end where a where clause can follow.
        TFbQuery& q = Query(sql + QStringLiteral(" where goods.id = :id_goods"));
        q.setParam(QStringLiteral("ID_STORAGE"), FData->Header.IdStorage);
        q.setParam(QStringLiteral("ID_GOODS"), ID_GOODS);
        q.execute();
        if (!q.eof())
            row = read(q);
        q.close();
    }
    // An unknown goods leaves the goods columns as they are.
    if (row.isEmpty())
        return;
    InvoiceRowQueries::GoodsToRow(ds, row, FGoodsGroupsCats);
}

void TInInvoiceRows::ScanBadSeries()
{
    InvoiceRowQueries::ScanBadSeries(Query(InvoiceRowQueries::BadSeriesSelect()), TaThis());
}

// Writes the producer with its name and, through it, the country. With ID 0 the producer's fields
// end up empty and the country is left alone.
void TInInvoiceRows::SetRecordProducer(qint64 ID)
{
    TClientDataSet* ds = TaThis();
    ds->FieldByName(QStringLiteral("ID_PRODUCERS"))->Clear();
    ds->FieldByName(QStringLiteral("NAME_PRODUCERS"))->Clear();
    if (ID == 0)
        return;
    ds->FieldByName(QStringLiteral("ID_PRODUCERS"))->SetValue(ID);
    const QVariantList p = RefValues(QStringLiteral("select name,id_countries from producers where id = :ID"),
                                     QStringLiteral("producers"), ID);
    // An unknown producer keeps its id in the row with an empty name, and the country is not
    // touched.
    if (p.isEmpty())
        return;
    ds->FieldByName(QStringLiteral("NAME_PRODUCERS"))->SetValue(p.value(0));
    // The producer's country replaces the one in the row. A producer without a country gives 0,
    // which clears all three country fields.
    const qint64 country = p.value(1).toLongLong();
    ds->FieldByName(QStringLiteral("ID_COUNTRIES"))->SetValue(recordNullIfZero(country));
    SetRecordCountry(country);
}

// Clears the three country fields before anything is written, so the name and code of the former
// country cannot stay beside a new id. An unknown id is kept with an empty name and code.
void TInInvoiceRows::SetRecordCountry(qint64 ID)
{
    TClientDataSet* ds = TaThis();
    for (const char* f : {"ID_COUNTRIES", "NAME_COUNTRIES", "CODE_COUNTRIES"})
        ds->FieldByName(QLatin1String(f))->Clear();
    if (ID == 0)
        return;
    ds->FieldByName(QStringLiteral("ID_COUNTRIES"))->SetValue(ID);
    const QVariantList c = RefValues(QStringLiteral("select name,code from countries where id = :ID"), QStringLiteral("countries"), ID);
    if (!c.isEmpty()) {
        ds->FieldByName(QStringLiteral("NAME_COUNTRIES"))->SetValue(c.value(0));
        ds->FieldByName(QStringLiteral("CODE_COUNTRIES"))->SetValue(c.value(1));
    }
}

// Zero clears both the id and the name; an unknown id is kept with an empty name.
void TInInvoiceRows::SetRecordIDCertif(qint64 ID)
{
    TClientDataSet* ds = TaThis();
    ds->FieldByName(QStringLiteral("ID_CERTIFIERS"))->SetValue(recordNullIfZero(ID));
    ds->FieldByName(QStringLiteral("NAME_CERTIFIERS"))->Clear();
    if (ID == 0)
        return;
    const QVariantList c = RefValues(QStringLiteral("select name from certifiers where id = :ID"), QStringLiteral("certifiers"), ID);
    if (!c.isEmpty())
        ds->FieldByName(QStringLiteral("NAME_CERTIFIERS"))->SetValue(c.value(0));
}

void TInInvoiceRows::SetRecordIDAnalize(qint64 ID)
{
    TClientDataSet* ds = TaThis();
    ds->FieldByName(QStringLiteral("ID_CERTIFIERS_ANALIZE"))->SetValue(recordNullIfZero(ID));
    ds->FieldByName(QStringLiteral("NAME_CERTIFIERS_ANALIZE"))->Clear();
    if (ID == 0)
        return;
    // Both bodies come from the certifiers table by the same select, so they can share the
    // "certifiers" key of RefValues.
    const QVariantList c = RefValues(QStringLiteral("select name from certifiers where id = :ID"), QStringLiteral("certifiers"), ID);
    if (!c.isEmpty())
        ds->FieldByName(QStringLiteral("NAME_CERTIFIERS_ANALIZE"))->SetValue(c.value(0));
}

// Asks the database procedure for the registry price and writes it to PRICE_RP. Zero ids and empty
// texts go in as null. The row has to be in editing.
void TInInvoiceRows::SetRecordPriceRegistry(qint64 ID_Goods, qint64 ID_Producers, const QString& Barcode,
                                            const QString& GTIN, const QDate& Date_Producer_Out, const QDate& Date_doc,
                                            bool IsLiveNeed)
{
    TFbQuery& q = Query(QStringLiteral(
        "select price from Get_Registry_price(:ID_GOODS,:ID_PRODUCERS,:BARCODE,:GTIN,:DT,:ISLIVENEED)"));
    // The production date decides when it is known; otherwise the document date does. With
    // neither, the parameter is null.
    const QDate dt = Date_Producer_Out.isValid() ? Date_Producer_Out : Date_doc;
    q.setParam(0, recordNullIfZero(ID_Goods));
    q.setParam(1, recordNullIfZero(ID_Producers));
    q.setParam(2, recordNullIfEmpty(Barcode));
    q.setParam(3, recordNullIfEmpty(GTIN));
    // An invalid QTime beside a valid date makes Qt use midnight, so the parameter is the start of
    // that day.
    q.setParam(4, dt.isValid() ? QVariant(QDateTime(dt, QTime())) : QVariant());
    q.setParam(5, IsLiveNeed ? 1 : 0);
    q.execute();
    // No result gives an empty value, so a price from an earlier lookup is cleared rather than
    // kept.
    const QVariant price = q.eof() ? QVariant() : q.value(0);
    q.close();
    TaThis()->FieldByName(QStringLiteral("PRICE_RP"))->SetValue(price);
}

// Gathers the arguments from the current row. It has to be called after the goods, producer or
// barcode has been written, because it reads them back from the fields.
void TInInvoiceRows::SetRecordPriceRegistryOfRow()
{
    TClientDataSet* ds = TaThis();
    auto text = [ds](const char* f) { return ds->FieldByName(QLatin1String(f))->AsString(); };
    auto date = [ds](const char* f) { return ds->FieldByName(QLatin1String(f))->AsDateTime().date(); };
    // The fallback for the production date is the supplier's document date and, without that, the
    // invoice's own date.
    const QDate dateSup = date("DATE_DOC_SUP");
    SetRecordPriceRegistry(ds->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt(),
                           ds->FieldByName(QStringLiteral("ID_PRODUCERS"))->AsLargeInt(), text("BARCODE"), text("GTIN"),
                           date("DATE_PRODUCER_OUT"), dateSup.isValid() ? dateSup : FData->Header.DateDoc,
                           ds->FieldByName(QStringLiteral("ISLIVENEED"))->AsInteger() != 0);
}

// Joins the card's prices into one text with semicolons for ADVPRICESIN. A card without prices
// leaves the field as it is.
void TInInvoiceRows::SetRecordAdvPricesList(qint64 ID)
{
    QStringList prices;
    for (const QString& value : AdvPrices(ID)) {
        const Currency c = Currency::fromDouble(value.toDouble());
        QString text = QString::number(c.toDouble(), 'f', 4);
        // Drops closing zeros but keeps at least two decimals. "12.5000" has its point at index 2
        // and 7 characters: 2 < 4 and then 2 < 3 each drop a zero, and "12.50" stops at 2 < 2.
        // "12.3456" stays whole.
        while (text.endsWith(u'0') && text.indexOf(u'.') < text.size() - 3)
            text.chop(1);
        prices << text;
    }
    const QString joined = prices.join(u';');
    if (!joined.isEmpty())
        TaThis()->FieldByName(QStringLiteral("ADVPRICESIN"))
            ->SetValue(TDMHelpers::CheckCurrencyList(joined, QStringLiteral(";"), QStringLiteral(";")));
}

// ---- Balances -----------------------------------------------------------------------------------

void TInInvoiceRows::AddGoodsQuantity(const TRational& Value, qint64 ID_GOODS)
{
    // Current and old totals share the FQuantities hash and differ by the prefix of the key. A
    // goods seen for the first time starts from a default TRational.
    const QString key = QStringLiteral("ID_GOODS : ") + QString::number(ID_GOODS);
    FQuantities[key] = FQuantities.value(key) + Value;
}

void TInInvoiceRows::AddGoodsQuantityOld(const TRational& Value, qint64 ID_GOODS)
{
    // This key has no space before the colon, unlike the one for current totals; the getter has to
    // build it in the same way.
    const QString key = QStringLiteral("ID_GOODS OLD: ") + QString::number(ID_GOODS);
    FQuantities[key] = FQuantities.value(key) + Value;
}

TRational TInInvoiceRows::GetGoodsQuantity(qint64 ID_GOODS) const
{
    // Goods 0 has no total of its own, whatever was added under it. The key has to match the one
    // in AddGoodsQuantity to the character.
    return ID_GOODS == 0 ? TRational() : FQuantities.value(QStringLiteral("ID_GOODS : ") + QString::number(ID_GOODS));
}

TRational TInInvoiceRows::GetGoodsQuantityOld(qint64 ID_GOODS) const
{
    return ID_GOODS == 0 ? TRational() : FQuantities.value(QStringLiteral("ID_GOODS OLD: ") + QString::number(ID_GOODS));
}

// Works out the balance fields as name and value pairs without touching the dataset, so a caller
// can compare them with the row before writing. DS has to stand on the row in question, as the
// goods and quantities come from it.
QList<std::pair<QString, QVariant>> TInInvoiceRows::BalanceValues(TDataSet* DS, const TRational& All, const TRational& Storage,
                                                                  const TRational& Card)
{
    QList<std::pair<QString, QVariant>> values;
    auto pair = [&values](const char* f, const TRational& r) {
        values.append({QLatin1String(f), r.Numerator});
        // Each number takes two fields, for example BALANCE for the numerator and BALANCE_DNMR for
        // the denominator.
        values.append({QLatin1String(f) + QStringLiteral("_DNMR"), r.Denominator});
    };
    auto text = [](const TRational& r, bool emptyIf0) { return RationalToString(r, -1, emptyIf0); };
    pair("BALANCE", All);
    pair("BALANCE_STORAGE", Storage);
    pair("BALANCE_CARDS", Card);
    values.append({QStringLiteral("BALANCE_STRING"),
                   text(All, true) + QStringLiteral(" / ") + text(Storage, false) + QStringLiteral(" / ") + text(Card, false)});
    const qint64 goods = DS->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt();
    const bool shipping = FData->Header.DateShipping.isValid();
    const bool wasShipped = FActiveDateShipping.isValid();
    // The new quantity counts only when the header has a shipping date, and the old one is taken
    // off only when the document had one before. With balance 10, old 3 and new 5 this gives 12;
    // 15 if it had no such date before; 7 if the date has been removed.
    const TRational newG = shipping ? GetGoodsQuantity(goods) : TRational();
    const TRational newB = shipping ? FieldRational(DS, "QUANTITY") : TRational();
    const TRational oldG = wasShipped ? GetGoodsQuantityOld(goods) : TRational();
    const TRational oldB = wasShipped ? FieldRational(DS, "QUANTITY_OLD") : TRational();
    // The overall and storage balances move by the goods' accumulated totals, the card balance by
    // this row's own quantity. Two rows of one goods with 2 and 3 thus add 5 to the first two when
    // both are in the total, but 2 or 3 to the card.
    const TRational fAll = All + newG - oldG, fStorage = Storage + newG - oldG, fCard = Card + newB - oldB;
    pair("BALANCE_FUTURE", fAll);
    pair("BALANCE_FUTURE_STORAGE", fStorage);
    pair("BALANCE_FUTURE_CARDS", fCard);
    values.append({QStringLiteral("BALANCE_FUTURE_STRING"),
                   text(fAll, true) + QStringLiteral(" / ") + text(fStorage, false) + QStringLiteral(" / ") + text(fCard, false)});
    return values;
}

// The dataset has to be in editing or insertion, since the fields are set directly.
void TInInvoiceRows::WriteBalances(TDataSet* DS, const TRational& All, const TRational& Storage, const TRational& Card)
{
    for (const auto& [name, value] : BalanceValues(DS, All, Storage, Card))
        DS->FieldByName(name)->SetValue(value);
}

// Refreshes the balances of one row and leaves the dataset in the mode it was found in. An edited
// row is posted first and reopened at the end; a browsed row is opened, written and posted.
void TInInvoiceRows::RefreshBalancesGoodsRecord(TDataSet* DS)
{
    const bool editing = DS->State() == dsEdit || DS->State() == dsInsert;
    try {
        if (editing)
            DS->Post();
        // The left joins onto db_vars let a missing balance come back as nulls instead of losing
        // the other two.
        TFbQuery& q = Query(QStringLiteral(
            "select a.balance,a.balance_dnmr,b.balance as balance1,b.balance_dnmr as balance_dnmr1,"
            "c.balance as balance2,c.balance_dnmr as balance_dnmr2 from db_vars"
            " left join  get_balances1(:id_goods) a on 1=1"
            " left join  get_balances1(:id_goods,:id_storage) b on 1=1"
            " left join get_balances(:id) c on 1=1"));
        q.setParam(QStringLiteral("ID_GOODS"), DS->FieldByName(QStringLiteral("ID_GOODS"))->Value());
        q.setParam(QStringLiteral("ID_STORAGE"), recordNullIfZero(FData->Header.IdStorage));
        q.setParam(QStringLiteral("ID"), recordNullIfZero(DS->FieldByName(QStringLiteral("ID"))->AsLargeInt()));
        q.execute();
        // Reads a numerator and its denominator from two neighbouring columns, hence the steps 0,
        // 2 and 4 below. They have to be read before the query is closed.
        auto r = [&q](int i) { return q.eof() ? TRational() : TRational(q.value(i).toLongLong(), qint32(q.value(i + 1).toInt())); };
        const TRational all = r(0), storage = r(2), card = r(4);
        q.close();
        if (DS->State() != dsEdit && DS->State() != dsInsert)
            DS->Edit();
        WriteBalances(DS, all, storage, card);
    } catch (const std::exception& e) {
        emit warningNotice(ExceptionMessage(e), QString());
    }
    // Runs after a failure too, so an error in the query does not leave the caller in another
    // mode.
    if (!editing && (DS->State() == dsEdit || DS->State() == dsInsert))
        DS->Post();
    else if (editing && DS->State() != dsEdit && DS->State() != dsInsert)
        DS->Edit();
}

// Refreshes the balances of all rows in the dataset with few queries and keeps the current row.
// Unlike the single-row version it does not return to editing: a row being edited is posted and
// stays posted.
void TInInvoiceRows::RefreshBalancesGoods()
{
    TClientDataSet* ds = TaThis();
    if (!ds->Active() || ds->IsEmpty())
        return;
    if (ds->State() == dsEdit || ds->State() == dsInsert)
        ds->Post();
    // The balances of every goods and batch of the document, each read once.
    QHash<qint64, std::pair<TRational, TRational>> byGoods;
    // byGoods holds the overall balance first and the storage balance second; byRow is keyed by
    // the saved row's id.
    QHash<qint64, TRational> byRow;
    const TBookmark here = ds->GetBookmark();
    DisableCalcFields();
    // The view's scroll handler gives up while controls are disabled, so this walk does not move
    // its selection or other windows. EnableControls and EnableCalcFields follow the catch, so
    // they run after an error too.
    ds->DisableControls();
    try {
        // A stored document: the balances of its goods and of its batches, two statements in all.
        if (FData->ActiveID() != 0) {
            // Goods of the stored rows only; goods entered since the last save are added one by
            // one in the loop below.
            TFbQuery& g = Query(QStringLiteral(
                "select g.id_goods,a.balance,a.balance_dnmr,b.balance,b.balance_dnmr"
                " from (select distinct id_goods from in_invoices_rows where id_in_invoices = :doc and id_goods is not null) g"
                " left join get_balances1(g.id_goods) a on 1=1 left join get_balances1(g.id_goods,:id_storage) b on 1=1"));
            g.setParam(QStringLiteral("DOC"), FData->ActiveID());
            g.setParam(QStringLiteral("ID_STORAGE"), recordNullIfZero(FData->Header.IdStorage));
            for (g.execute(); !g.eof(); g.next())
                byGoods.insert(g.value(0).toLongLong(), {TRational(g.value(1).toLongLong(), qint32(g.value(2).toInt())),
                                                         TRational(g.value(3).toLongLong(), qint32(g.value(4).toInt()))});
            g.close();
            TFbQuery& r = Query(QStringLiteral("select r.id,c.balance,c.balance_dnmr from in_invoices_rows r"
                                               " left join get_balances(r.id) c on 1=1 where r.id_in_invoices = :doc"));
            r.setParam(0, FData->ActiveID());
            for (r.execute(); !r.eof(); r.next())
                byRow.insert(r.value(0).toLongLong(), TRational(r.value(1).toLongLong(), qint32(r.value(2).toInt())));
            r.close();
        }
        for (ds->First(); !ds->Eof(); ds->Next()) {
            const qint64 goods = ds->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt();
            const qint64 rowId = ds->FieldByName(QStringLiteral("ID"))->AsLargeInt();
            // The result is put into byGoods, so a second unsaved row of the same goods needs no
            // query. Goods 0 is handled likewise, with null as the parameter.
            if (!byGoods.contains(goods)) {
                TFbQuery& q = Query(QStringLiteral(
                    "select a.balance,a.balance_dnmr,b.balance,b.balance_dnmr from db_vars"
                    " left join get_balances1(:id_goods) a on 1=1 left join get_balances1(:id_goods,:id_storage) b on 1=1"));
                q.setParam(QStringLiteral("ID_GOODS"), recordNullIfZero(goods));
                q.setParam(QStringLiteral("ID_STORAGE"), recordNullIfZero(FData->Header.IdStorage));
                q.execute();
                byGoods.insert(goods, {TRational(q.value(0).toLongLong(), qint32(q.value(1).toInt())),
                                       TRational(q.value(2).toLongLong(), qint32(q.value(3).toInt()))});
                q.close();
            }
            TRational card;
            // A saved row missing from the batch is read singly. A row not yet saved has id 0 and
            // keeps the default card balance.
            if (byRow.contains(rowId)) {
                card = byRow.value(rowId);
            } else if (rowId != 0) {
                TFbQuery& q = Query(QStringLiteral("select balance,balance_dnmr from get_balances(:id)"));
                q.setParam(0, rowId);
                q.execute();
                if (!q.eof())
                    card = TRational(q.value(0).toLongLong(), qint32(q.value(1).toInt()));
                q.close();
            }
            // Only rows whose balances moved are written: an unchanged table is not redrawn.
            const auto values = BalanceValues(ds, byGoods.value(goods).first, byGoods.value(goods).second, card);
            // A null field counts as changed, so a row that has had no balances yet is written the
            // first time.
            const bool changed = std::any_of(values.begin(), values.end(), [ds](const auto& v) {
                const TField* f = ds->FieldByName(v.first);
                return f->IsNull() || f->Value() != v.second;
            });
            if (!changed)
                continue;
            ds->Edit();
            for (const auto& [name, value] : values)
                ds->FieldByName(name)->SetValue(value);
            ds->Post();
        }
    } catch (const std::exception& e) {
        // The half-written row is dropped; rows posted before the error keep their new balances.
        if (ds->State() == dsEdit)
            ds->Cancel();
        emit warningNotice(ExceptionMessage(e), QString());
    }
    // The row is found again before the controls come back on, so the walk through the rows does
    // not show. The bookmark is tested first because a post may have made it invalid.
    if (ds->BookmarkValid(here))
        ds->GotoBookmark(here);
    ds->EnableControls();
    EnableCalcFields();
}
