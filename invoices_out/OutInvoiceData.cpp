/*
 * Holds an outgoing invoice in memory, filled either from the database or as a new document with
 * default values. Load reads the header, recreates the datasets, then brings in the rows, the
 * balances and the marks, in that order, since marks are tied to rows already present. While rows
 * are read, each one passes through the replaceable row record, which completes it and computes
 * its sums. The record methods work on the current row of the rows dataset, so that row must be in
 * edit or insert state. The active id, the header stamp and the loaded quantities are shared state
 * that Close resets.
 */
#include "invoices_out/OutInvoiceData.h"

#include "invoices_out/OutInvoiceDataFields.h"

#include "invoices_in/InvoiceDataKit.h"

#include "core/Currency.h"
#include "core/kmMath.h"
#include "core/kmRationalUnit.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "platform/dataset/ClientDataSet.h"

#include <algorithm>

namespace outInvoiceData {
namespace {

QString quantityKey(const char* Prefix, qint64 Id)
{
    return QString::fromLatin1(Prefix) + QString::number(Id);
}

} // namespace
} // namespace outInvoiceData

// Treats the price as including VAT, so the tax is taken out of the sum, not added to it. Price
// 110, quantity 3/2 and rate 10 give a sum of 165, a VAT part of 165 * 10 / 110 = 15 and 150
// without VAT.
void TOutInvoiceRowRecord::SetRecordSummary(TOutInvoiceData& Data)
{
    TClientDataSet* ds = Data.TaThis();
    const qint64 num = ds->FieldByName(QStringLiteral("QUANTITY"))->AsLargeInt();
    // A missing, zero or negative denominator counts as 1, so the division below never meets zero.
    const int dnmr = std::max(ds->FieldByName(QStringLiteral("QUANTITY_DNMR"))->AsInteger(), 1);
    const double q = double(num) / dnmr;
    ds->FieldByName(QStringLiteral("QUANTITY_STRING"))->SetValue(RationalToString(TRational(num, dnmr)));
    const double sum = kmRoundTo(ds->FieldByName(QStringLiteral("PRICE"))->AsFloat() * q, -4, rpDefault);
    const int rate = ds->FieldByName(QStringLiteral("NDS"))->AsInteger();
    // A rate of -100 would make the divisor zero, and a rate of 0 has no VAT part; both give 0.
    // The part is taken from the already rounded sum.
    const double part = rate == -100 || rate == 0 ? 0.0 : kmRoundTo(sum * rate / (rate + 100), -4, rpDefault);
    ds->FieldByName(QStringLiteral("SUMMARY"))->SetValue(sum);
    ds->FieldByName(QStringLiteral("SUMMARY_NDS"))->SetValue(part);
    // Subtracting the rounded part, instead of rounding a third amount, keeps the two parts adding
    // up to SUMMARY.
    ds->FieldByName(QStringLiteral("SUMMARY_WITHOUT_NDS"))->SetValue(sum - part);
}

void TOutInvoiceRowRecord::SetRecord(TOutInvoiceData& Data)
{
    TClientDataSet* ds = Data.TaThis();
    TField* goods = ds->FieldByName(QStringLiteral("ID_GOODS"));
    const qint64 batch = ds->FieldByName(QStringLiteral("ID_IN_INVOICES_ROWS"))->AsLargeInt();
    if (batch != 0 && Data.Dm()) {
        // The values are picked by position below, so the column order here must match the r.value
        // indexes.
        const QVariantList r = Data.Dm()->QueryValues(
            QStringLiteral("select id_goods, id_cards, price, price_out, nds_out from in_invoices_rows where id = :id"), {batch});
        // Any other size leaves the row's fields as they were.
        if (r.size() == 5) {
            // Goods and card are filled only when the row has none, so the row's own choice wins.
            // The two prices and the sale rate are overwritten from the batch each time.
            if (goods->AsLargeInt() == 0)
                goods->SetValue(r.value(0));
            TField* card = ds->FieldByName(QStringLiteral("ID_CARDS"));
            if (card->AsLargeInt() == 0)
                card->SetValue(r.value(1));
            ds->FieldByName(QStringLiteral("PRICE_IN"))->SetValue(r.value(2));
            ds->FieldByName(QStringLiteral("PRICE_OUT"))->SetValue(r.value(3));
            ds->FieldByName(QStringLiteral("NDS_OUT"))->SetValue(r.value(4));
        }
    }
    // Comes after the batch look-up because the goods id may have been taken from it just now. The
    // name then replaces whatever name the row carried.
    if (goods->AsLargeInt() != 0 && Data.Dm())
        ds->FieldByName(QStringLiteral("NAME"))->SetValue(
            Data.Dm()->QueryValue(QStringLiteral("select name from goods where id = :id"), {goods->AsLargeInt()}));
}

// The four datasets are children of this object, so Qt deletes them with it. Only their fields are
// defined here; they can be used after CreateDataSets.
TOutInvoiceData::TOutInvoiceData(TDM* dm, QObject* parent)
    : QObject(parent), FDM(dm), FTaThis(new TClientDataSet(this)), FTaThisDEL(new TClientDataSet(this)),
      FCDSMarks(new TClientDataSet(this)), FCDSMarksDel(new TClientDataSet(this)),
      FRecord(std::make_unique<TOutInvoiceRowRecord>())
{
    CreateRowFields();
}

TOutInvoiceData::~TOutInvoiceData() = default;

TFbDatabase* TOutInvoiceData::DB() const
{
    return FDM ? FDM->UIBDB() : nullptr;
}

void TOutInvoiceData::CreateRowFields()
{
    // The key is added apart from the list, ahead of the other fields; LoadRows leaves it to the
    // dataset to number.
    FTaThis->AddField(QStringLiteral("IDPRIMARY"), ftAutoInc);
    for (const TInRowField& f : OutRowFields())
        FTaThis->AddField(f.Name, f.Type, f.Size);
    FTaThisDEL->AddField(QStringLiteral("ID"), ftLargeint);
    FTaThisDEL->AddField(QStringLiteral("ID_CARDS"), ftLargeint);
    invoicedata::AddMarkFields(FCDSMarks, FCDSMarksDel, false);
}

// Leaves the rows closed, so CreateDataSets has to run before they are used again. A null record
// puts the default one back, so FRecord is never null afterwards.
void TOutInvoiceData::SetRowRecord(std::unique_ptr<TOutInvoiceRowRecord> Record)
{
    FTaThis->Close();
    FRecord = Record ? std::move(Record) : std::make_unique<TOutInvoiceRowRecord>();
    FRecord->AddFields(FTaThis);
}

void TOutInvoiceData::CreateDataSets()
{
    invoicedata::CreateDataSets({FTaThis, FTaThisDEL, FCDSMarks, FCDSMarksDel});
}

bool TOutInvoiceData::IsOpened() const
{
    return FTaThis->Active();
}

void TOutInvoiceData::DeleteCurrentRow()
{
    invoicedata::DeleteCurrentRow(FTaThis, FTaThisDEL, FCDSMarks);
}

void TOutInvoiceData::Load(qint64 ID)
{
    Close();
    emit stage(QStringLiteral("Шапка"));
    try {
        LoadHeader(ID);
        // Must be set before LoadMarks, which takes the invoice id from this member and not from
        // an argument.
        FActiveID = ID;
        CreateDataSets();
        emit stage(QStringLiteral("Состав"));
        {
            // The rows' change handlers stay silent while rows are loaded.
            const TControlsOff off(FTaThis);
            LoadRows(ID);
        }
        // Runs once after all rows are in, outside the block that silences the change handlers.
        FRecord->RefreshBalancesGoods(*this);
        emit stage(QStringLiteral("Марки"));
        LoadMarks();
    } catch (...) {
        // A failed load must not look like an open document: the id and stamp go back to 0 and
        // closing the rows makes IsOpened false. The exception then goes on to the caller.
        FActiveID = 0;
        FLoadedSID = 0;
        FTaThis->Close();
        throw;
    }
}

void TOutInvoiceData::LoadHeader(qint64 ID)
{
    TFbTransaction tr(DB());
    tr.setParams(false, false, false);
    TFbQuery q(&tr);
    q.setSQL(QStringLiteral("select * from out_invoices where id = :ID"));
    q.setParam(0, ID);
    q.execute();
    if (q.eof())
        throw NotPossibleNakladExcept(QStringLiteral("Не найдена накладная с ID=") + QString::number(ID));
    // A null column turns into 0, an empty text or a null date, which is how the header marks a
    // value as not given.
    auto id = [&q](const char* c) { return q.value(QLatin1String(c)).toLongLong(); };
    auto text = [&q](const char* c) { return q.value(QLatin1String(c)).toString(); };
    auto date = [&q](const char* c) { return q.value(QLatin1String(c)).toDate(); };
    TOutInvoiceHeader h;
    h.DateDoc = date("DATE_DOC");
    h.IdStorage = id("ID_STORAGE");
    h.IdDocReasons = id("ID_DOC_REASONS");
    h.IdOrgs = id("ID_ORGS");
    h.NameOrg = text("NAME_ORG");
    h.TimeDoc = q.value(QStringLiteral("TIME_DOC")).toTime();
    // The number as its integer value; a text that is none stays as stored.
    bool numeric = false;
    // Stored "007" becomes "7", while "12-A" fails the conversion and keeps its text, only
    // trimmed.
    const qint64 number = text("NUMBER_DOC").trimmed().toLongLong(&numeric);
    h.NumberDoc = numeric ? QString::number(number) : text("NUMBER_DOC").trimmed();
    h.IdDbUsers = id("ID_DB_USERS");
    h.DateShipping = date("DATE_SHIPPING");
    h.PayDeadline = date("PAY_DEADLINE");
    h.NumberDocExt = text("NUMBER_DOC_EXT");
    h.NumberFact = text("NUMBER_FACT");
    h.IdOrgsAccounts = id("ID_ORGS_ACCOUNTS");
    h.IdContracts = id("ID_OUT_ORGS_CONTRACTS");
    h.IdOrgsAgent = id("ID_ORGS_AGENT");
    h.IdOrgsConsignee = id("ID_ORGS_CONSIGNEE");
    h.InfoOrg = text("INFO_ORG");
    h.InfoStorage = text("INFO_STORAGE");
    h.InfoReason = text("INFO_REASON");
    h.InfoPreq = text("INFO_PREQ");
    h.DiscountPercent = q.value(QStringLiteral("DISCOUNT_PERCENT")).toDouble();
    h.CashSerialNumber = text("CASH_SERIAL_NUM");
    h.CashSession = text("CASH_SESSION");
    h.CashNumberDoc = text("CASH_NUMBER_DOC");
    h.CashSerialNumberFN = text("CASH_SERIAL_NUMBER_FN");
    h.CashRegNumberFN = text("CASH_REG_NUMBER_FN");
    h.CashNumberDocFN = text("CASH_NUMBER_DOC_FN");
    h.CashSignDocFN = text("CASH_SIGN_DOC_FN");
    FLoadedSID = id("SID");
    FLoadedIdOrgs = h.IdOrgs;
    q.close();
    h.AdvValues = invoicedata::LoadAdvValues(tr, invoicesave::TInvoiceTables{QStringLiteral("out")}, ID);
    // Assigned last, so an exception while reading leaves the previous Header untouched.
    Header = h;
}

void TOutInvoiceData::LoadRows(qint64 ID)
{
    FQuantities.clear();
    TFbTransaction tr(DB());
    tr.setParams(false, false, false);
    TFbQuery q(&tr);
    q.setSQL(QStringLiteral("select a.*  from out_invoices_rows a  where a.id_out_invoices = :ID"));
    q.setParam(0, ID);
    auto set = [this](const QString& field, const QVariant& v) { FTaThis->FieldByName(field)->SetValue(v); };
    for (q.execute(); !q.eof(); q.next()) {
        FTaThis->Append();
        for (int i = 0; i < q.fieldCount(); ++i) {
            TField* f = FTaThis->FindField(q.field(i).name);
            // Columns without a matching field are skipped, and so are fields that are not plain
            // data. IDPRIMARY is left out because the dataset numbers it itself and marks refer to
            // rows by it.
            if (f && f->FieldKind() == fkData && f->FieldName().compare(QStringLiteral("IDPRIMARY"), Qt::CaseInsensitive) != 0)
                f->SetValue(q.value(i));
        }
        set(QStringLiteral("QUANTITY_OLD"), q.value(QStringLiteral("QUANTITY")));
        set(QStringLiteral("QUANTITY_OLD_DNMR"), q.value(QStringLiteral("QUANTITY_DNMR")));
        set(QStringLiteral("SUMMARY"), q.value(QStringLiteral("SUMMARY_PRICE")));
        const int dnmr = std::max(q.value(QStringLiteral("QUANTITY_DNMR")).toInt(), 1);
        // The stored quantity is a numerator: 5 with denominator 2 counts as 2.5.
        const double quantity = q.value(QStringLiteral("QUANTITY")).toDouble() / dnmr;
        const qint64 goods = q.value(QStringLiteral("ID_GOODS")).toLongLong();
        // Rows of the same goods add up under one key: quantities 1 and 5/2 of goods 17 give 3.5
        // under "ID_GOODS OLD: 17".
        if (goods != 0)
            FQuantities[outInvoiceData::quantityKey("ID_GOODS OLD: ", goods)] += quantity;
        const QVariant batch = q.value(QStringLiteral("ID_IN_INVOICES_ROWS"));
        // Tests for null, not for zero, so a row without a batch adds nothing to the batch sums.
        if (!batch.isNull() && batch.isValid())
            FQuantities[outInvoiceData::quantityKey("ID OLD: ", batch.toLongLong())] += quantity;
        // The record is completed before its sums are computed. With the default record, the
        // computed sum replaces the SUMMARY copied from SUMMARY_PRICE above.
        FRecord->SetRecord(*this);
        FRecord->SetRecordSummary(*this);
        FTaThis->Post();
    }
    // Walks the posted rows, so it has to wait until the loop has finished.
    ScanBadSeries();
}

// The stored rows' bad series, when AutoScanBadSeries is on: a row whose type differs from what
// the book of rejected series gives takes its findings.
void TOutInvoiceData::ScanBadSeries()
{
    if (!Settings.AutoScanBadSeries || FTaThis->IsEmpty())
        return;
    TFbTransaction tr(DB());
    tr.setParams(false, false, false);
    TFbQuery q(&tr);
    q.setSQL(QStringLiteral("select * from find_in_bad_series(:id_goods,:id_producer,:seria,:name,:barcode,:gtin)"));
    // Prepared once and then executed for each row with new parameters.
    q.prepare();
    auto field = [this](const char* Name) { return FTaThis->FieldByName(QLatin1String(Name)); };
    for (FTaThis->First(); !FTaThis->Eof(); FTaThis->Next()) {
        // Closing at the top of the loop also covers the rows left early by continue, whose result
        // is still open.
        q.close();
        q.setParam(QStringLiteral("id_goods"), field("ID_GOODS")->Value());
        q.setParam(QStringLiteral("id_producer"), field("ID_PRODUCERS")->Value());
        q.setParam(QStringLiteral("seria"), field("SERIA")->Value());
        q.setParam(QStringLiteral("name"), field("NAME")->Value());
        q.setParam(QStringLiteral("barcode"), field("BarCode")->Value());
        q.setParam(QStringLiteral("gtin"), field("GTIN")->Value());
        q.execute();
        if (q.eof())
            continue;
        const int type = q.value(QStringLiteral("RESULT_ISBADSERIA")).toInt();
        // Type 0 is no finding and does not clear a stored one: a row with type 2 keeps it on a
        // result of 0 or 2, and takes the new findings on a result of 3.
        if (type == 0 || type == field("TYPE_BS")->AsInteger())
            continue;
        FTaThis->Edit();
        field("TYPE_BS")->SetValue(type);
        field("TYPENAME_BS")->SetValue(q.value(QStringLiteral("RESULT_TYPENAME")));
        field("ID_BS")->SetValue(q.value(QStringLiteral("RESULT_ID_BAD_SERIES")));
        field("NAME_BS")->SetValue(q.value(QStringLiteral("RESULT_NAME")));
        field("NAME_PRODUCERS_BS")->SetValue(q.value(QStringLiteral("RESULT_NAME_PRODUCERS")));
        field("SERIA_BS")->SetValue(q.value(QStringLiteral("RESULT_SERIA")));
        field("PARAM_BS")->SetValue(q.value(QStringLiteral("RESULT_PARAM")));
        field("NAME_BSL")->SetValue(q.value(QStringLiteral("RESULT_NAME_LETTER")));
        field("DATE_DOC_BSL")->SetValue(q.value(QStringLiteral("RESULT_DATE_DOC_LETTER")));
        FTaThis->Post();
    }
    // Leaves the first row current, not the end of the dataset.
    FTaThis->First();
}

void TOutInvoiceData::LoadMarks()
{
    invoicedata::LoadMarks(FTaThis, FCDSMarks, FCDSMarksDel, DB(), invoicesave::TInvoiceTables{QStringLiteral("out")}, FActiveID);
}

void TOutInvoiceData::NewOpen(qint64 CurrentStorage, qint64 CurrentUser, qint64 DefaultDocReason)
{
    // Close does not touch Header, and the lines below rely on that to carry over storage, basis,
    // customer and invoice fact number.
    Close();
    TOutInvoiceHeader h;
    h.DateDoc = QDate::currentDate();
    h.DateShipping = h.DateDoc;
    // With 5 in Header and CurrentStorage 3 the result is 5; with 0 in Header it is 3. If both are
    // 0 the call throws, with the old document already closed but Header unchanged.
    h.IdStorage = Header.IdStorage != 0 ? Header.IdStorage : CurrentStorage;
    if (h.IdStorage == 0)
        throw NotPossibleNakladExcept(QStringLiteral("Нельзя выбрать накладную с неуказанным складом!"));
    h.IdDocReasons = Header.IdDocReasons != 0 ? Header.IdDocReasons : DefaultDocReason;
    h.IdOrgs = Header.IdOrgs;
    // A typed name is kept only when there is no customer id, so the two never stand together in a
    // new header.
    h.NameOrg = Header.IdOrgs == 0 ? Header.NameOrg : QString();
    h.NumberFact = Header.NumberFact;
    h.IdDbUsers = CurrentUser;
    if (h.IdOrgs != 0 && FDM) {
        h.IdOrgsAgent = FDM->QueryValue(QStringLiteral("select ID_MANAGER from orgs where id = :id"), {h.IdOrgs}).toLongLong();
        h.IdOrgsAccounts =
            FDM->QueryValue(QStringLiteral("select id_account_default from orgs where id = :id"), {h.IdOrgs}).toLongLong();
    }
    // The number is requested for this storage, date and basis, so those three must be settled
    // first.
    if (FDM)
        h.NumberDoc = FDM->GetNewDocNumber(nullptr, TDocumentType::dtOutInvoice, h.IdStorage, h.DateDoc, h.IdDocReasons);
    // Replaced only after the look-ups above, which still read the old Header.
    Header = h;
    FActiveID = 0;
    FLoadedSID = 0;
    FLoadedIdOrgs = 0;
    FQuantities.clear();
    NacFromFDSCChecked = false;
    NacAltGrChecked = false;
    CreateDataSets();
}

// Closes only the rows dataset. Header, the deleted rows and the marks stay as they are until they
// are replaced or CreateDataSets runs.
void TOutInvoiceData::Close()
{
    FTaThis->Close();
    FActiveID = 0;
    FLoadedSID = 0;
    FLoadedIdOrgs = 0;
    FQuantities.clear();
    NacFromFDSCChecked = false;
    NacAltGrChecked = false;
}

// ---- Look-ups of the window -------------------------------------------------------------------

qint64 TOutInvoiceData::FindStored(const QDate& Date, qint64 Number, qint64 Storage, qint64 Reason) const
{
    // Dereferences the data module, so the look-ups here need one, whereas NewOpen can do without
    // it.
    return invoicedata::FindStored(*FDM, invoicesave::TInvoiceTables{QStringLiteral("out")}, Date, Number, Storage, Reason);
}

QString TOutInvoiceData::DocReasonCode(qint64 Reason) const
{
    return FDM->QueryValue(QStringLiteral("select code from doc_reasons where id = :id"), {Reason}).toString();
}

QString TOutInvoiceData::UserName(qint64 User) const
{
    return FDM->QueryValue(QStringLiteral("select name from db_users where id = :id"), {User}).toString();
}
