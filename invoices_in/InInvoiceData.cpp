/*
 * Fills and empties the in-memory incoming invoice. Load and NewOpen both begin with Close, build
 * the header in a local variable, copy it to Header and recreate the datasets; Load then goes on
 * to the rows, their balances and the marks, which are tied to rows already in memory. FActiveID
 * and FLoadedSID are both 0 for a new document. Header outlives Close: NewOpen takes the storage,
 * basis and supplier from it, and the import lock's name is built from its IdImportInvoice. The
 * lookups at the end read the database and leave the document as it is.
 */
#include "invoices_in/InInvoiceData.h"

#include "invoices_in/InInvoiceColumns.h"
#include "invoices_in/InvoiceDataKit.h"
#include "invoices_in/InInvoicePricing.h"
#include "invoices_in/InInvoiceRows.h"

#include "datamodule/DBMainUnit.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/kmDBUnify.h"
#include "dbkit/kmFib.h"
#include "platform/dataset/ClientDataSet.h"

#include <QHash>

TInInvoiceData::TInInvoiceData(TDM* dm, QObject* parent)
    : QObject(parent), FDM(dm), FTaThis(new TClientDataSet(this)), FTaThisDEL(new TClientDataSet(this)),
      FCDSMarks(new TClientDataSet(this)), FCDSMarksDel(new TClientDataSet(this))
{
    // The columns must exist before TInInvoiceRows is built on this object.
    // TInInvoiceRows::AddFields is static, so CreateRowFields can call it while FRows is still
    // null.
    CreateRowFields();
    FRows = new TInInvoiceRows(this);
}

TInInvoiceData::~TInInvoiceData() = default;

// Null without a data module; the transactions of LoadHeader and LoadRows are opened on this
// result.
TFbDatabase* TInInvoiceData::DB() const
{
    return FDM ? FDM->UIBDB() : nullptr;
}

// Declares the columns of the datasets; CreateDataSets later opens them with this layout. LoadRows
// matches query columns to these fields by name, so a stored column with no field here is skipped
// without an error.
void TInInvoiceData::CreateRowFields()
{
    FTaThis->AddField(QStringLiteral("IDPRIMARY"), ftAutoInc);
    for (const TInRowField& f : InRowFields())
        FTaThis->AddField(f.Name, f.Type, f.Size);
    TInInvoiceRows::AddFields(FTaThis);
    // A removed row is gone from TaThis, so both its own key and its card's key are kept here.
    FTaThisDEL->AddField(QStringLiteral("ID"), ftLargeint);
    FTaThisDEL->AddField(QStringLiteral("ID_CARDS"), ftLargeint);
    invoicedata::AddMarkFields(FCDSMarks, FCDSMarksDel, true);
}

void TInInvoiceData::SetRecord()
{
    FRows->SetRecord();
}

void TInInvoiceData::SetRecordSummary()
{
    FRows->SetRecordSummary();
}

// Does nothing while the rows have no pricing object.
void TInInvoiceData::CheckCenaInPrihod()
{
    if (FRows->Pricing)
        FRows->Pricing->CheckCenaInPrihod(true);
}

void TInInvoiceData::CreateDataSets()
{
    invoicedata::CreateDataSets({FTaThis, FTaThisDEL, FCDSMarks, FCDSMarksDel});
}

// The row dataset alone decides this, which is why closing FTaThis is enough for Close and for a
// failed Load.
bool TInInvoiceData::IsOpened() const
{
    return FTaThis->Active();
}

void TInInvoiceData::DeleteCurrentRow()
{
    invoicedata::DeleteCurrentRow(FTaThis, FTaThisDEL, FCDSMarks);
}

// Replaces the document with the stored one. On failure the ids are reset, the rows are closed and
// the exception goes on to the caller. Header is replaced at the end of LoadHeader, so an unknown
// ID leaves the former header in place, while a failure in the rows or marks leaves the new one.
void TInInvoiceData::Load(qint64 ID)
{
    // Has to come before LoadHeader: the lock is released under the name made from the old
    // header's IdImportInvoice.
    Close();
    emit stage(QStringLiteral("Шапка"));
    try {
        LoadHeader(ID);
        // Set before LoadMarks, which passes FActiveID on as the invoice to read.
        FActiveID = ID;
        // LoadRows appends to FTaThis, so the datasets must be open and empty by now.
        CreateDataSets();
        emit stage(QStringLiteral("Состав"));
        {
            // The rows' change handlers stay silent while rows are loaded.
            const TControlsOff off(FTaThis);
            LoadRows(ID);
        }
        // Runs once, after all rows are posted and the guard above has gone out of scope.
        FRows->RefreshBalancesGoods();
        emit stage(QStringLiteral("Марки"));
        LoadMarks();
    } catch (...) {
        FActiveID = 0;
        FLoadedSID = 0;
        FTaThis->Close();
        throw;
    }
}

// Reads the header into a local copy and assigns it to Header last, so an exception on the way
// never leaves Header half filled. FLoadedSID is set earlier than that; Load puts it back to 0 if
// a later step fails.
void TInInvoiceData::LoadHeader(qint64 ID)
{
    TFbTransaction tr(DB());
    tr.setParams(false, false, false);
    TFbQuery q(&tr);
    q.setSQL(QStringLiteral("select * from in_invoices where id = :ID"));
    q.setParam(0, ID);
    q.execute();
    if (q.eof())
        throw NotPossibleNakladExcept(QStringLiteral("Не найдена накладная с ID=") + QString::number(ID));
    auto id = [&q](const char* c) { return q.value(QLatin1String(c)).toLongLong(); };
    auto text = [&q](const char* c) { return q.value(QLatin1String(c)).toString(); };
    auto date = [&q](const char* c) { return q.value(QLatin1String(c)).toDate(); };
    TInInvoiceHeader h;
    h.DateDoc = date("DATE_DOC");
    h.IdStorage = id("ID_STORAGE");
    h.IdDocReasons = id("ID_DOC_REASONS");
    h.IdOrgs = id("ID_ORGS");
    h.TimeDoc = q.value(QStringLiteral("TIME_DOC")).toTime();
    h.NumberDoc = text("NUMBER_DOC").trimmed();
    h.IdDbUsers = id("ID_DB_USERS");
    h.DateShipping = date("DATE_SHIPPING");
    h.PayDeadline = date("PAY_DEADLINE");
    h.DateDocOrgs = date("DATE_DOC_ORGS");
    h.DateFactOrgs = date("DATE_FACT_ORGS");
    h.NumberDocOrgs = text("NUMBER_DOC_ORGS");
    h.NumberFactOrgs = text("NUMBER_FACT_ORGS");
    h.InfoPreq = text("INFO_PREQ");
    h.DTAccepted = q.value(QStringLiteral("DT_ACCEPTED")).toDateTime();
    h.IdContracts = id("ID_IN_ORGS_CONTRACTS");
    h.IdOrgsAgent = id("ID_ORGS_AGENT");
    h.IdOrgsConsignor = id("ID_ORGS_CONSIGNOR");
    h.IdOrgsSourceOfFinance = id("ID_ORGS_SOURCE_OF_FINANCE");
    h.IdImportInvoice = id("ID_IMPORT_INVOICES");
    h.InfoOrg = text("INFO_ORG");
    h.InfoStorage = text("INFO_STORAGE");
    h.InfoReason = text("INFO_REASON");
    h.CashSerialNumber = text("CASH_SERIAL_NUM");
    h.CashSession = text("CASH_SESSION");
    h.CashNumberDoc = text("CASH_NUMBER_DOC");
    h.CashSerialNumberFN = text("CASH_SERIAL_NUMBER_FN");
    h.CashRegNumberFN = text("CASH_REG_NUMBER_FN");
    h.CashNumberDocFN = text("CASH_NUMBER_DOC_FN");
    h.CashSignDocFN = text("CASH_SIGN_DOC_FN");
    FLoadedSID = id("SID");
    q.close();
    h.AdvValues = invoicedata::LoadAdvValues(tr, invoicesave::TInvoiceTables{QStringLiteral("in")}, ID);
    Header = h;
}

// Appends one record for each stored row: first the row's own columns, then those of its card,
// then the derived fields. The card and price queries are set up once and run again with a new
// parameter for each row, hence their close calls inside the loop.
void TInInvoiceData::LoadRows(qint64 ID)
{
    TFbTransaction tr(DB());
    tr.setParams(false, false, false);
    TFbQuery q(&tr);
    // The joined ids are read by subqueries with "first 1", so a row with several entries in
    // in_invoices_rows_join still comes back once, not once per entry.
    q.setSQL(QStringLiteral(
        "select a.* ,(select isenabled from in_invoices_rows_block where id = a.id) as block_isenabled,"
        "(select first 1 id_out_invoices_rows from in_invoices_rows_join where id_in_invoices_rows = a.id) as id_out_invoices_rows,"
        "(select first 1 id_spec_rows from in_invoices_rows_join where id_in_invoices_rows = a.id) as id_spec_rows "
        "from in_invoices_rows a  where a.id_in_invoices = :ID"));
    q.setParam(0, ID);
    TFbQuery card(&tr);
    card.setSQL(QStringLiteral("select * from cards where id = :id"));
    TFbQuery prices(&tr);
    prices.setSQL(QStringLiteral("select price from cards_prices_in where id_cards = :id order by id"));
    const QStringList cardColumns = InCardColumns();
    auto set = [this](const QString& field, const QVariant& v) { FTaThis->FieldByName(field)->SetValue(v); };
    for (q.execute(); !q.eof(); q.next()) {
        FTaThis->Append();
        for (int i = 0; i < q.fieldCount(); ++i) {
            TField* f = FTaThis->FindField(q.field(i).name);
            // IDPRIMARY is the in-memory auto-increment key that marks refer to; a value from the
            // query must not overwrite it. The fields set after this loop take their values from
            // columns with another name, or keep a second copy, as QUANTITY_OLD does with the
            // stored quantity.
            if (f && f->FieldName().compare(QStringLiteral("IDPRIMARY"), Qt::CaseInsensitive) != 0)
                f->SetValue(q.value(i));
        }
        set(QStringLiteral("QUANTITY_OLD"), q.value(QStringLiteral("QUANTITY")));
        set(QStringLiteral("QUANTITY_OLD_DNMR"), q.value(QStringLiteral("QUANTITY_DNMR")));
        set(QStringLiteral("BLOCKISENABLED"), q.value(QStringLiteral("BLOCK_ISENABLED")));
        set(QStringLiteral("SUMMARY"), q.value(QStringLiteral("SUMMARY_PRICE")));
        set(QStringLiteral("SUMMARY_OUT"), q.value(QStringLiteral("SUMMARY_PRICE_OUT")));
        set(QStringLiteral("ID_OUT_INVOICES_ROWS"), q.value(QStringLiteral("ID_OUT_INVOICES_ROWS")));
        set(QStringLiteral("ID_SPEC"), q.value(QStringLiteral("ID_SPEC_ROWS")));
        // The batch data of the row is edited in the row and written back to its card.
        const qint64 idCard = q.value(QStringLiteral("ID_CARDS")).toLongLong();
        // A row without a card keeps its card fields and ADVPRICESIN unset. ID_IN_INVOICES_ROWS is
        // left out of the copy, so the card's value does not land in the row.
        if (idCard != 0) {
            card.setParam(0, idCard);
            card.execute();
            if (!card.eof())
                for (const QString& c : cardColumns)
                    if (c != QStringLiteral("ID_IN_INVOICES_ROWS"))
                        set(c, card.value(c));
            card.close();
            QStringList list;
            prices.setParam(0, idCard);
            // Joins the card's prices in id order with two decimals: 10.5 and 12 become
            // "10.50;12.00". A card without prices gives an empty text.
            for (prices.execute(); !prices.eof(); prices.next())
                list << QString::number(prices.value(0).toDouble(), 'f', 2);
            prices.close();
            set(QStringLiteral("ADVPRICESIN"), list.join(u';'));
        }
        // Comes after the card's columns, because the derived fields depend on the goods and
        // batch, and before Post, because both calls write to the record while it is being edited.
        SetRecord();
        SetRecordSummary();
        FTaThis->Post();
    }
}

void TInInvoiceData::LoadMarks()
{
    invoicedata::LoadMarks(FTaThis, FCDSMarks, FCDSMarksDel, DB(), invoicesave::TInvoiceTables{QStringLiteral("in")}, FActiveID);
}

// The storage, basis and supplier of the previous Header win over the arguments: with 5 in Header
// and 7 in CurrentStorage the new document gets 5. The rest of the old header is dropped. When
// neither gives a storage the exception comes after Close, so the previous document is already
// closed, though its Header remains.
void TInInvoiceData::NewOpen(qint64 CurrentStorage, qint64 CurrentUser)
{
    Close();
    TInInvoiceHeader h;
    h.DateDoc = QDate::currentDate();
    h.DateShipping = h.DateDoc;
    h.IdStorage = Header.IdStorage != 0 ? Header.IdStorage : CurrentStorage;
    if (h.IdStorage == 0)
        throw NotPossibleNakladExcept(QStringLiteral("Нельзя выбрать накладную с неуказанным складом!"));
    h.IdDocReasons = Header.IdDocReasons;
    h.IdOrgs = Header.IdOrgs;
    h.IdDbUsers = CurrentUser;
    // The agent is the supplier's manager from orgs; without a supplier it stays 0.
    if (h.IdOrgs != 0 && FDM)
        h.IdOrgsAgent = FDM->QueryValue(QStringLiteral("select id_manager from orgs where id = :id"), {h.IdOrgs}).toLongLong();
    // The number is requested last because the storage, date and basis are passed to the request.
    if (FDM)
        h.NumberDoc = FDM->GetNewDocNumber(nullptr, TDocumentType::dtInInvoice, h.IdStorage, h.DateDoc, h.IdDocReasons);
    Header = h;
    FActiveID = 0;
    FLoadedSID = 0;
    CreateDataSets();
}

// Leaves Header, the list of deleted rows and the marks as they are; CreateDataSets empties the
// datasets when the next document begins.
void TInInvoiceData::Close()
{
    UnlockImportInvoice();
    FTaThis->Close();
    FActiveID = 0;
    FLoadedSID = 0;
}

QString TInInvoiceData::ImportLockName(qint64 IDImportInvoice)
{
    return QStringLiteral("LockImportInvoice_") + QString::number(IDImportInvoice);
}

// Needs a data module. The flag is set after the lock is granted, so a refused attempt leaves
// nothing for UnlockImportInvoice to release. Header.IdImportInvoice must not change while the
// lock is held, since the release rebuilds the name from it.
void TInInvoiceData::LockImportInvoice()
{
    if (Header.IdImportInvoice == 0)
        throw Exception(QStringLiteral("Не указан ID импортируемой накладной"));
    if (!FDM->LockParam(ImportLockName(Header.IdImportInvoice)))
        throw Exception(QStringLiteral("Импортируемая накладная с ID :") + QString::number(Header.IdImportInvoice) +
                        QStringLiteral(" уже заблокирована другой процедурой импорта"));
    FImportLocked = true;
}

void TInInvoiceData::UnlockImportInvoice()
{
    // Only a lock taken here is released: another procedure's lock row stays.
    if (Header.IdImportInvoice == 0 || !FDM || !FImportLocked)
        return;
    FDM->UnLockparam(ImportLockName(Header.IdImportInvoice), true);
    // Makes a second call harmless, for example an explicit unlock followed by Close.
    FImportLocked = false;
}

// ---- Lookups ----------------------------------------------------------------------------------

bool TInInvoiceData::StorageNotShipping(qint64 Storage) const
{
    return FIBQueryValue(QStringLiteral("select Is_NotShipping_In_Docs from orgs where id = :id"), {Storage},
                         FDM->FibDB())
               .toInt()
           != 0;
}

QString TInInvoiceData::DocReasonCode(qint64 Reason) const
{
    return FIBQueryValue(QStringLiteral("select code from doc_reasons where id = :id"), {Reason}, FDM->FibDB())
        .toString();
}

// Takes the lowest id among the matching rows. The coalesce calls make a null invoice_type or
// isdisabled count as 0, so such rows qualify too.
qint64 TInInvoiceData::FirstInDocReason() const
{
    return FDM->QueryValue(QStringLiteral("select first 1 id from doc_reasons where is_in = 1 "
                                          "and coalesce(invoice_type, 0) = 0 and coalesce(isdisabled, 0) = 0 "
                                          "order by id"),
                           QVariantList())
        .toLongLong();
}

qint64 TInInvoiceData::FindStored(const QDate& Date, qint64 Number, qint64 Storage, qint64 Reason) const
{
    return invoicedata::FindStored(*FDM, invoicesave::TInvoiceTables{QStringLiteral("in")}, Date, Number, Storage, Reason);
}

// Producer 0 is bound as null, and "is not distinct from" lets null match null, which "=" would
// not do. An empty stored barcode is returned as an empty text, distinct from the nullopt of a
// missing one.
std::optional<QString> TInInvoiceData::ProducerBarcode(qint64 Goods, qint64 Producer) const
{
    const QVariant barcode =
        FIBQueryValue(QStringLiteral("select first 1 barcode from producers_barcodes where id_goods = :id_goods and "
                                     "id_producers is not distinct from :id_producers"),
                      {Goods, Producer != 0 ? QVariant(Producer) : QVariant()}, FDM->FibDB());
    if (!barcode.isValid() || barcode.isNull())
        return std::nullopt;
    return barcode.toString();
}

qint64 TInInvoiceData::GoodsNds(qint64 Goods) const
{
    return FIBQueryValue(QStringLiteral("select nds from goods where id = :id"), {Goods}, FDM->FibDB()).toLongLong();
}

QString TInInvoiceData::UserName(qint64 User) const
{
    const QVariant name = FIBQueryValue(QStringLiteral("select name from db_users where id = :id"), {User}, FDM->FibDB());
    return name.isValid() && !name.isNull() ? name.toString() : QString();
}
