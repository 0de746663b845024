/*
 * Builds the rows, pricing and batch units of an outgoing document and ties them to its data
 * object. The document calls the row record, which forwards row filling, totals and balance
 * refreshes to the rows object. The rows object in turn pulls the header, rights and mark check
 * back from the document through callbacks. These hold a plain pointer to the document, so the
 * units must not outlive it. The installer's order matters: record, rows, pricing, then batch
 * choice.
 */
#include "invoices_out/OutInvoiceRowsDocument.h"

#include "invoices_out/OutInvoiceBatch.h"
#include "invoices_out/OutInvoiceData.h"
#include "invoices_out/OutInvoicePricing.h"
#include "invoices_out/OutInvoiceRows.h"

#include "datamodule/DBMainUnit.h"
#include "platform/dataset/ClientDataSet.h"

namespace {

class TOutRowsDocumentRecord final : public TOutInvoiceRowRecord
{
public:
    // Null from the moment the record is installed until the rows object exists, which is why the
    // overrides test it.
    TOutInvoiceRows* Rows = nullptr;

    void AddFields(TClientDataSet* DS) override { TOutInvoiceRows::AddFields(DS); }
    void SetRecord(TOutInvoiceData&) override
    {
        if (Rows)
            Rows->SetRecord();
    }
    void SetRecordSummary(TOutInvoiceData& Data) override
    {
        if (Rows)
            Rows->SetRecordSummary();
        else
            TOutInvoiceRowRecord::SetRecordSummary(Data);
    }
    void RefreshBalancesGoods(TOutInvoiceData& Data) override
    {
        TClientDataSet* ds = Data.TaThis();
        if (!Rows || !ds->Active() || ds->IsEmpty())
            return;
        // The walk moves the current record, so the place is kept and restored if its bookmark
        // still holds. Calculated fields stay switched off by the counter during the walk.
        const TBookmark here = ds->GetBookmark();
        Rows->DisableCalcFields();
        for (ds->First(); !ds->Eof(); ds->Next())
            Rows->RefreshBalancesGoodsRecord(ds);
        Rows->EnableCalcFields();
        if (ds->BookmarkValid(here))
            ds->GotoBookmark(here);
    }
};

} // namespace

TOutInvoiceRowsUnits InstallOutInvoiceRows(TOutInvoiceData& Data)
{
    auto record = std::make_unique<TOutRowsDocumentRecord>();
    TOutRowsDocumentRecord* installed = record.get();
    // Must precede the rows object: installing the record remakes the rows dataset, and the rows
    // object is given the TaThis pointer when constructed.
    Data.SetRowRecord(std::move(record));
    TOutInvoiceRowsUnits parts;
    parts.Rows = new TOutInvoiceRows(Data.Dm(), Data.TaThis(), &Data);
    installed->Rows = parts.Rows;
    TOutInvoiceData* data = &Data;
    // The basis code is read once per basis.
    auto code = std::make_shared<std::pair<qint64, QString>>();
    parts.Rows->HeaderSource = [data, code] {
        TOutRowsHeader h;
        h.IdStorage = data->Header.IdStorage;
        h.IdDocReasons = data->Header.IdDocReasons;
        h.IdOrgs = data->Header.IdOrgs;
        h.IdContracts = data->Header.IdContracts;
        h.Shipped = data->Header.DateShipping.isValid();
        h.WasShipped = data->ActiveID() != 0 && data->Header.DateShipping.isValid();
        // The cache starts at id 0 with an empty code, so a document without a basis runs no
        // query. Calls with bases 5, 5 and 7 run two.
        if (code->first != h.IdDocReasons) {
            code->first = h.IdDocReasons;
            code->second = h.IdDocReasons == 0 || !data->Dm()
                ? QString()
                : data->Dm()->QueryValue(QStringLiteral("select code from doc_reasons where id = :id"), {h.IdDocReasons})
                      .toString();
        }
        h.CodeDocReasons = code->second;
        return h;
    };
    // The document's callback is looked up at each call, so it may be set after installation.
    parts.Rows->HasRight = [data](const QString& Key) { return !data->HasRight || data->HasRight(Key); };
    parts.Rows->CheckInfoPreq = [data](const QString& InfoPreq, const QString& Comment, bool) {
        return !data->CheckInfoPreq || data->CheckInfoPreq(InfoPreq, Comment);
    };
    parts.Pricing = new TOutInvoicePricing(parts.Rows);
    // The save asks the document whether the fixed discounts and alternative groups were applied.
    QObject::connect(parts.Pricing, &TOutInvoicePricing::checksChanged, &Data, [data, pricing = parts.Pricing] {
        data->NacAltGrChecked = pricing->NacAltGrChecked;
        data->NacFromFDSCChecked = pricing->NacFromFDSCChecked;
    });
    parts.Batch = new TOutInvoiceBatch(parts.Rows, parts.Pricing);
    return parts;
}
