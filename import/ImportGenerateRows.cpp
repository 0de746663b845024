/*
 * Turns the matched rows of an import table into rows of an open incoming invoice, reading the
 * supplier's values by field name so that a column the table lacks counts as an empty one.
 * WriteRows makes one pass: it settles the goods item, works out the VAT rates and purchase price
 * with the rules of ImportGenerateRules, copies the remaining like-named fields, derives the first
 * price, then posts the row and its marks. It neither deletes old rows nor suspends displays.
 * TGenerateRowsScope does both when constructed and lifts the suspension when destroyed, so a
 * clean target needs a scope alive around the call.
 */
#include "import/ImportGenerateRows.h"

#include "core/Exception.h"
#include "core/WaitWindow.h"
#include "core/kmMath.h"
#include "core/kmRationalUnit.h"
#include "core/kmStringUtilsConv.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/TaxSummaryUnit.h"
#include "gui/kmShowHintUnit.h"
#include "import/ImpInvRows.h"
#include "import/ImportGenerateRules.h"
#include "invoices_in/InInvoiceData.h"
#include "invoices_in/InInvoicePricing.h"
#include "invoices_in/InInvoiceRows.h"
#include "invoices_in/InInvoiceRowsView.h"
#include "invoices_in/InInvoiceUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "shell/MyDBIniUnit.h"

#include <QHash>
#include <cmath>
#include <optional>
#include <QSet>

namespace ImportGenerate {

namespace {

// Fields that the generation sets itself and the copy of like-named fields leaves alone.
const QSet<QString>& notCopied()
{
    // Names are compared in upper case, so an entry has to be upper case too. PRICE, NDS and
    // NDS_OUT are already computed when the copy loop runs; without their entries the raw import
    // value would replace them, for example an NDS of 0.2 would overwrite the normalised 20.
    static const QSet<QString> s{QStringLiteral("ID_GOODS"),     QStringLiteral("PRICE"),        QStringLiteral("PRICE_OUT"),
                                 QStringLiteral("PRICE_WO_NDS"), QStringLiteral("PRICE_W_NDS"),  QStringLiteral("NAME"),
                                 QStringLiteral("PRICE_FIRST"),  QStringLiteral("BARCODE"),      QStringLiteral("ID"),
                                 QStringLiteral("NDS_OUT"),      QStringLiteral("NDS"),          QStringLiteral("PERCENT_FIRST"),
                                 QStringLiteral("PRICE_REGISTRY"), QStringLiteral("QUANTITY"),   QStringLiteral("QUANTITY_DNMR")};
    return s;
}

// One import row read by name: an absent or null field is no value.
class TImportRow
{
public:
    explicit TImportRow(TDataSet* DS) : FDS(DS) {}
    TField* field(const char* Name) const { return FDS->FindField(QLatin1String(Name)); }
    // A zero counts as given, an empty text does not. WriteRows depends on this to tell a
    // supplier's zero from a value left out.
    bool given(const char* Name) const
    {
        TField* f = field(Name);
        return f && !f->IsNull() && !(f->DataType() == ftString && f->AsString().isEmpty());
    }
    QString text(const char* Name) const
    {
        TField* f = field(Name);
        return f && !f->IsNull() ? f->AsString() : QString();
    }
    double number(const char* Name) const
    {
        TField* f = field(Name);
        if (!f || f->IsNull())
            return 0;
        bool ok = false;
        // Text with a decimal comma such as 12,5 fails the direct conversion and is retried as
        // 12.5; what still cannot be read falls back to 0.
        const double d = f->Value().toDouble(&ok);
        return ok ? d : StrToFloatProtected(f->AsString().trimmed().replace(u',', u'.'), 0);
    }
    // Keeps the difference that number() loses by returning 0 for both cases: PurchaseRate takes a
    // given NDS of 0 as the rate, but tries to derive one when NDS is missing.
    std::optional<double> optional(const char* Name) const
    {
        if (!given(Name))
            return std::nullopt;
        return number(Name);
    }
    Currency money(const char* Name) const { return Currency::fromDouble(number(Name)); }
    // 0, no id, for what is not a whole number in the 64-bit range.
    qint64 id(const char* Name) const
    {
        // Converting NaN, an infinity or a double beyond the 64-bit range to qint64 is undefined
        // in C++, so these are filtered out first; 9e18 lies just under the limit of about
        // 9.22e18.
        const double v = number(Name);
        return std::isfinite(v) && std::abs(v) < 9e18 ? qint64(v) : 0;
    }

private:
    TDataSet* FDS;
};

// A goods item's VAT rate and producer, read once per item; none when there is no such item.
struct TGoodsFacts
{
    int Nds = 0;
    QVariant Producer;
};

// The returned pointer leads into the cache, and a later insert may move the entries, so it must
// not be kept across a lookup of another item. WriteRows fetches it anew for each row.
const TGoodsFacts* goodsFacts(TDM& dm, qint64 ID, QHash<qint64, std::optional<TGoodsFacts>>& Cache)
{
    auto it = Cache.find(ID);
    if (it == Cache.end()) {
        const QVariantList r = dm.QueryValues(QStringLiteral("select id, nds, id_producers from goods where id = :id"), {ID});
        std::optional<TGoodsFacts> facts;
        // A missing item is cached as an empty optional, so an unknown id repeated in many rows
        // costs one query.
        if (!r.isEmpty())
            facts = TGoodsFacts{r.value(1).toInt(), r.value(2)};
        it = Cache.insert(ID, facts);
    }
    return it->has_value() ? &**it : nullptr;
}

// A ready-made list wins over the ten numbered columns. Zero columns are dropped without leaving a
// gap, so prices 12.5, 0 and 13 become 12.50;13.00 and positions in the list do not match column
// numbers.
QString advPrices(const TImportRow& Row)
{
    const QString direct = Row.text("ADV_PRICES_IN");
    if (!direct.isEmpty())
        return direct;
    QStringList list;
    for (int i = 1; i <= 10; ++i) {
        const QByteArray name = "ADV_PRICE_IN" + QByteArray::number(i);
        const double v = Row.number(name.constData());
        if (v != 0)
            list << kmFormatFloat(QStringLiteral("#.00##"), v).replace(u',', u'.');
    }
    return list.join(u';').trimmed();
}

void scanBadSeries(TDM& dm, TClientDataSet* Rows)
{
    // Empty texts are passed as null, so the procedure does not receive an empty series or barcode
    // as a value to search for.
    auto text = [Rows](const char* f) {
        const QString v = Rows->FieldByName(QLatin1String(f))->AsString();
        return v.isEmpty() ? QVariant() : QVariant(v);
    };
    const QVariantList r = dm.QueryValues(
        QStringLiteral("select result_isbadseria, result_id_bad_series, result_seria, result_param, result_name_letter, "
                       "result_typename, result_date_doc_letter from find_in_bad_series(:id_goods,:id_producer,:seria,"
                       ":name,:barcode,:gtin)"),
        {Rows->FieldByName(QStringLiteral("ID_GOODS"))->Value(), Rows->FieldByName(QStringLiteral("ID_PRODUCERS"))->Value(),
         text("SERIA"), text("NAME"), text("BARCODE"), text("GTIN")});
    if (r.isEmpty() || r.value(0).toInt() == 0)
        return;
    // The names stand in the order of the select list above, because value i goes to field i; a
    // change to one needs the same change to the other.
    const char* fields[] = {"type_bs", "ID_BS", "SERIA_BS", "PARAM_BS", "NAME_BSL", "TYPENAME_BS", "DATE_DOC_BSL"};
    for (int i = 0; i < 7; ++i)
        Rows->FieldByName(QLatin1String(fields[i]))->SetValue(r.value(i));
    CreateHintW(r.value(5).toString().isEmpty() ? r.value(0).toString() : r.value(5).toString(),
                QStringLiteral("Забракованные серии"), 10);
}

} // namespace

// CheckDublicateStr, CheckFirstCena, CheckMNN and SupplierWithoutNDS are not read here and keep
// their defaults until the caller sets them.
TGenerateRowsSettings TGenerateRowsSettings::Read(TMyDBIniFile& Shared)
{
    TGenerateRowsSettings s;
    s.IsNDSOut = Shared.GetIsNDSOut();
    s.NDSValueOut = Shared.GetNDSValueOut();
    s.EqualNDS = Shared.GetEqualNDS();
    s.EqualCensPercent = Shared.GetEqualCensPercent();
    s.AutoScanBadSeries = Shared.GetAutoScanBadSeries();
    s.SetIsMarkingForGTIN = Shared.GetImportInvoiceSetIsMarkingForGTIN();
    return s;
}

// The form is held as a plain pointer and used again by the destructor, so it must outlive the
// scope.
TGenerateRowsScope::TGenerateRowsScope(TInInvoiceForm* Form) : FForm(Form)
{
    TInInvoiceData* data = Form->Data();
    TInInvoiceRows* rows = data->Rows();
    rows->DisableCalcFields();
    data->TaThis()->DisableControls();
    data->CDSMarks()->DisableControls();
    // The selected-rows filter goes before the deletion, since rows it hides would not be reached
    // by the loop below. A filter expression of the data set itself stays in force.
    if (rows->FilterSelected) {
        rows->FilterSelected = false;
        data->TaThis()->SetFiltered(!data->TaThis()->Filter().isEmpty());
    }
    TClientDataSet* ds = data->TaThis();
    // A row left in edit or insert state is abandoned first, so the deletion starts from a
    // browsing data set.
    if (ds->State() == dsEdit || ds->State() == dsInsert)
        ds->Cancel();
    ds->First();
    while (!ds->IsEmpty())
        data->DeleteCurrentRow();
    FAutoShowSumma = rows->AutoShowSumma;
    rows->AutoShowSumma = false;
}

// Runs both after success and while an exception unwinds. An exception leaving a destructor would
// end the program, so the steps that touch rows and totals catch and log their own errors.
TGenerateRowsScope::~TGenerateRowsScope()
{
    TInInvoiceData* data = FForm->Data();
    TInInvoiceRows* rows = data->Rows();
    // A row still being edited here is one whose generation failed before Post; it is cancelled
    // while the displays are still disabled.
    try {
        TClientDataSet* ds = data->TaThis();
        if (ds->State() == dsEdit || ds->State() == dsInsert)
            ds->Cancel();
    } catch (...) {
        // A row that cannot even be cancelled stays as it is; the generation's own error is raised.
        LogCurrentException(QStringLiteral("cancelling the row being generated"));
    }
    data->TaThis()->EnableControls();
    data->CDSMarks()->EnableControls();
    rows->EnableCalcFields();
    // The earlier setting is put back rather than simply switched on, as the user may have had
    // automatic totals off. The totals are then computed once for the whole invoice instead of
    // after each row.
    rows->AutoShowSumma = FAutoShowSumma;
    try {
        if (FForm->RowsView())
            FForm->RowsView()->ShowSummary();
    } catch (...) {
        LogCurrentException(QStringLiteral("totals of the generated invoice"));
    }
}

void WriteRows(TDataSet* Rows, TInInvoiceForm* Form, const TGenerateRowsSettings& S, IWaitWindow* Wait)
{
    if (!Rows || !Rows->Active())
        return;
    TDM& dm = *Form->Data()->Dm();
    TInInvoiceData* data = Form->Data();
    TClientDataSet* ds = data->TaThis();
    TClientDataSet* marks = data->CDSMarks();
    TInInvoiceRows* rowRecord = data->Rows();
    const TImportRow row(Rows);
    QHash<qint64, std::optional<TGoodsFacts>> goodsCache;
    const int count = Rows->RecordCount();
    // The goods id of the last row written, 0 before the first. Skipped rows leave it unchanged.
    qint64 P = 0;
    int n = 0;
    for (Rows->First(); !Rows->Eof(); Rows->Next()) {
        ++n;
        if (Wait && count > 0)
            Wait->SetProgressBarPosition(n * 100 / count);
        const qint64 goods = row.id("ID_GOODS");
        // No goods id, name or form: such a row can only carry further data, such as another
        // batch, for the row above it.
        const bool blank = !row.given("ID_GOODS") && row.text("NAME").isEmpty() && row.text("FORM").isEmpty();
        const bool continuation = S.CheckDublicateStr && blank && P != 0;
        // A row is written only if its goods item exists in the database or it continues the row
        // above; a row with a name but no matched goods is skipped.
        if (!(goods != 0 && goodsFacts(dm, goods, goodsCache)) && !continuation)
            continue;
        // With CheckDublicateStr, two successive rows of goods 5 give one appended row and one
        // duplicated from it and then edited. In a duplicated row, a field the import leaves empty
        // is not overwritten by the copy loop.
        if ((S.CheckDublicateStr && goods == P) || blank) {
            rowRecord->DuplicateRow();
            ds->Edit();
        } else
            ds->Append();
        const qint64 rowGoods = goods != 0 ? goods : P;
        ds->FieldByName(QStringLiteral("ID_GOODS"))->SetValue(rowGoods);

        const TGoodsFacts* facts = goodsFacts(dm, rowGoods, goodsCache);
        const int G = facts ? facts->Nds : 0;
        TRowPrices prices;
        prices.NDS = row.optional("NDS");
        prices.SUMMARY_NDS = row.optional("SUMMARY_NDS");
        prices.QUANTITY = row.optional("QUANTITY");
        prices.SUMMARY_WO_NDS = row.optional("SUMMARY_WO_NDS");
        prices.SUMMARY = row.optional("SUMMARY");
        prices.PRICE = row.money("PRICE");
        prices.PRICE_WO_NDS = row.money("PRICE_WO_NDS");
        prices.PRICE_W_NDS = row.money("PRICE_W_NDS");
        // R is needed before the price, because PurchasePrice adds or removes VAT at this rate.
        const int R = PurchaseRate(prices, G, S.IsNDSOut);
        ds->FieldByName(QStringLiteral("NDS"))->SetValue(R);
        const QString barcode = row.text("BARCODE");
        if (!barcode.isEmpty())
            ds->FieldByName(QStringLiteral("BARCODE"))->SetValue(barcode);

        // The configured value decides first: 0 puts every row at 0, and a positive value applies
        // except to goods whose own rate is 0, which stay at 0. A negative value leaves the choice
        // to the row: the purchase rate under EqualNDS (but not a zero rate from a supplier
        // without VAT), then the given NDS_OUT, or a rate looked up by barcode when none is given.
        int ndsOut;
        if (S.NDSValueOut == 0)
            ndsOut = 0;
        else if (S.NDSValueOut > 0)
            ndsOut = G != 0 ? S.NDSValueOut : 0;
        else if (S.EqualNDS && (!S.SupplierWithoutNDS || R != 0))
            ndsOut = R;
        else if (!row.given("NDS_OUT"))
            ndsOut = dm.Helpers().GetNDSFromProducerBarcodes(barcode, G);
        else
            ndsOut = NormalizePercent(row.number("NDS_OUT"));
        ds->FieldByName(QStringLiteral("NDS_OUT"))->SetValue(dm.Helpers().CheckFixNDSOut(ndsOut));

        // When no price or sum yields a purchase price, PRICE is left untouched rather than set to
        // zero.
        if (const std::optional<Currency> price = PurchasePrice(prices, R, S.IsNDSOut))
            ds->FieldByName(QStringLiteral("PRICE"))->SetAsCurrency(*price);
        if (row.given("PRICE_OUT"))
            ds->FieldByName(QStringLiteral("PRICE_OUT"))->SetAsCurrency(row.money("PRICE_OUT"));
        if (!row.money("PRICE_REGISTRY").isZero())
            ds->FieldByName(QStringLiteral("PRICE_REGISTRY"))->SetAsCurrency(row.money("PRICE_REGISTRY"));
        if (!row.text("GTIN").isEmpty())
            ds->FieldByName(QStringLiteral("GTIN"))->SetValue(row.text("GTIN"));

        // Carries over whatever else both tables share by name, so a new column present in both
        // needs no code here. Null, empty and invalid date values are passed over, and calculated
        // or auto-increment targets are not written.
        for (int i = 0; i < Rows->FieldCount(); ++i) {
            TField* from = Rows->Fields(i);
            if (from->IsNull() || notCopied().contains(from->FieldName().toUpper()))
                continue;
            TField* to = ds->FindField(from->FieldName());
            if (!to || !to->IsDataField() || to->DataType() == ftAutoInc)
                continue;
            if (from->DataType() == ftString && from->AsString().isEmpty())
                continue;
            if ((to->DataType() == ftDate || to->DataType() == ftDateTime) && !from->AsDateTime().isValid())
                continue;
            to->SetValue(from->Value());
        }
        // The quantity as a whole fraction: a duplicated row's denominator is not inherited.
        if (row.given("QUANTITY")) {
            // Refused goods are subtracted as fractions, not as doubles, so no binary rounding
            // error enters the stored numerator and denominator: 2.5 with 0.5 refused gives
            // exactly 2.
            TRational q = ParseFloatToRational(row.number("QUANTITY"));
            const double refused = row.number("QUANTITY_REFUSED");
            if (refused != 0)
                q = q - ParseFloatToRational(refused);
            ds->FieldByName(QStringLiteral("QUANTITY"))->SetValue(q.Numerator);
            ds->FieldByName(QStringLiteral("QUANTITY_DNMR"))->SetValue(q.DenominatorAsVariant());
        }

        // Read back from the invoice row, not from the import, so that the first price rests on
        // the computed purchase price and the corrected outgoing rate.
        const Currency price = ds->FieldByName(QStringLiteral("PRICE"))->AsCurrency();
        const int ndsGroup = ds->FieldByName(QStringLiteral("NDS_OUT"))->AsInteger();
        auto noVat = [&](Currency V) { return TaxSummary::GetSummary(TSummaryType::stSummaryNoNDS, V, R, ndsGroup); };
        TField* first = ds->FieldByName(QStringLiteral("PRICE_FIRST"));
        const double percentFirst = row.number("PERCENT_FIRST");
        // The sources are tried from the most direct down: the first price itself, the one with
        // VAT, the purchase price with the markup taken off, and last the configured percentage.
        // With a purchase price of 110 without VAT and PERCENT_FIRST 10 the result is 110 / 1.1 =
        // 100. A percentage of -100 is excluded because the divisor would be zero.
        if (!row.money("PRICE_FIRST").isZero())
            first->SetAsCurrency(row.money("PRICE_FIRST"));
        else if (row.given("PRICE_FIRST_W_NDS"))
            first->SetAsCurrency(kmRoundTo(noVat(row.money("PRICE_FIRST_W_NDS")), -2));
        else if (row.given("PERCENT_FIRST") && percentFirst != -100 && !price.isZero())
            first->SetAsCurrency(
                Currency::fromDouble(kmRoundTo(noVat(price).toDouble() / (1 + percentFirst / 100), -2)));
        else if (S.CheckFirstCena) {
            const Currency derived =
                Currency::fromDouble(kmRoundTo(noVat(price).toDouble() * (1 + S.EqualCensPercent / 100), -2));
            first->SetAsCurrency(dm.Prices().GetEqualPricesFromScript(rowGoods, derived, price, R));
        }
        // Called only when the supplier gave no selling price, and after the rates, PRICE and
        // PRICE_FIRST have been written to the row.
        if (!row.given("PRICE_OUT") && rowRecord->Pricing)
            rowRecord->Pricing->CheckCenaInPrihod(true);
        if (!row.given("ID_PRODUCERS")) {
            ds->FieldByName(QStringLiteral("ID_PRODUCERS"))->SetValue(facts ? facts->Producer : QVariant());
        }
        const QString adv = advPrices(row);
        if (!adv.isEmpty())
            ds->FieldByName(QStringLiteral("ADVPRICESIN"))->SetValue(adv);
        if (S.AutoScanBadSeries)
            scanBadSeries(dm, ds);
        TField* marking = ds->FieldByName(QStringLiteral("ISMARKING"));
        // Checked after the copy loop, so a non-zero ISMARKING from the import is kept, and a GTIN
        // that came with the row counts.
        if (S.SetIsMarkingForGTIN && marking->AsInteger() == 0
            && !ds->FieldByName(QStringLiteral("GTIN"))->AsString().isEmpty())
            marking->SetValue(1);
        // Not given is written as null, which also clears a value taken over from a duplicated
        // row.
        ds->FieldByName(QStringLiteral("ISOSU"))->SetValue(row.given("ISOSU") ? QVariant(row.number("ISOSU") != 0 ? 1 : 0)
                                                                             : QVariant());
        rowRecord->SetRecord();
        rowRecord->SetRecordSummary();
        ds->Post();

        const QList<TImpInvMark> lines = ParseImpInvMarks(row.text("MARKS_BARCODES"));
        if (!lines.isEmpty()) {
            // The marks are tied to their invoice row by IDPRIMARY, read once the row is posted.
            // The row is then reopened only to store the number of marks.
            const int key = ds->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger();
            for (const TImpInvMark& m : lines) {
                marks->Append();
                marks->FieldByName(QStringLiteral("IDPRIMARY"))->SetValue(key);
                marks->FieldByName(QStringLiteral("BARCODE"))->SetValue(m.Barcode);
                marks->FieldByName(QStringLiteral("SGTIN"))->SetValue(m.SGTIN.isEmpty() ? QVariant() : QVariant(m.SGTIN));
                marks->FieldByName(QStringLiteral("BOXNUMBER"))->SetValue(m.SSCC.isEmpty() ? QVariant() : QVariant(m.SSCC));
                marks->Post();
            }
            ds->Edit();
            ds->FieldByName(QStringLiteral("MARKS_COUNT"))->SetValue(int(lines.size()));
            ds->Post();
        }
        const QString mnn = row.text("MNN").trimmed();
        // The comparison treats null as a value, so a goods item without an MNN is updated while
        // one that already has this text is not written again.
        if (S.CheckMNN && !mnn.isEmpty())
            dm.ExecSQL(QStringLiteral("update goods set mnn = :mnn where id = :id and mnn is distinct from :mnn"),
                       {mnn, rowGoods});
        P = goods;
    }
}

} // namespace ImportGenerate
