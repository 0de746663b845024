/*
 * Runs look-ups through a cache of queries keyed by SQL text on one lazily started transaction,
 * and numbers dataset rows by key. After Commit the cached queries stay, and the next Query starts
 * the transaction again.
 */
#include "invoices_in/InvoiceRowReader.h"

#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "platform/dataset/DataSet.h"

TInvoiceRowReader::TInvoiceRowReader() = default;

TInvoiceRowReader::~TInvoiceRowReader()
{
    // The queries were built on FRead, which is destroyed only after this body.
    qDeleteAll(FQueries);
}

TFbQuery& TInvoiceRowReader::Query(TFbDatabase* DB, const QString& SQL)
{
    if (!FRead) {
        FRead = std::make_unique<TFbTransaction>(DB);
        FRead->setParams(false, false, false);
    }
    if (!FRead->inTransaction())
        FRead->start();
    TFbQuery*& q = FQueries[SQL];
    if (!q) {
        q = new TFbQuery(FRead.get());
        q->setSQL(SQL);
    }
    q->close();
    return *q;
}

void TInvoiceRowReader::Commit()
{
    if (FRead && FRead->inTransaction())
        FRead->commit();
}

int TInvoiceRowNumbers::Of(TDataSet* DS)
{
    const QString key = QStringLiteral("IDPRIMARY");
    const int id = DS->FieldByName(key)->AsInteger();
    // An unknown key rebuilds the map too, but a reordering shows only after Invalidate.
    if (FDirty || !FNumbers.contains(id)) {
        FNumbers.clear();
        for (int row = 0; row < DS->RowCount(); ++row) {
            TDataSet::TRowScope scope(DS, row);
            FNumbers.insert(DS->FieldByName(key)->AsInteger(), row + 1);
        }
        FDirty = false;
    }
    return FNumbers.value(id, DS->RecNo());
}
