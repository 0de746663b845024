/*
 * Carries changes of the import window's rows into the database. Two methods write a single field
 * of a register row by its id, and the third walks a whole dataset to update names in goods and
 * producers. The dataset is only read; its cursor is left wherever the walk ended.
 */
#include "import/ImportRowsStore.h"

#include "core/Variants.h"
#include "core/WaitWindow.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "platform/dataset/DataSet.h"

namespace importRowsStore {
namespace {

// Null reads as 0, so callers have one test for a row without a link.
qint64 rowID(TDataSet* T, const char* Name)
{
    TField* f = T->FieldByName(QString::fromLatin1(Name));
    return f->IsNull() ? 0 : f->AsLargeInt();
}

} // namespace
} // namespace importRowsStore

void TImportRowsStore::WriteQuantityRefused(qint64 Row, const QVariant& Value)
{
    // An empty result means the register has no such row, which differs from a row whose quantity
    // is Null.
    const QVariantList stored =
        FDm.QueryValues(QStringLiteral("select quantity_refused from import_invoices_rows where id = :id"), {Row});
    if (stored.isEmpty() || !stored.at(0).isValid())
        return;
    const bool bothNull = VarIsNull(stored.at(0)) && (!Value.isValid() || VarIsNull(Value));
    if (!bothNull && (VarIsNull(stored.at(0)) || !Value.isValid() || VarIsNull(Value) || stored.at(0).toDouble() != Value.toDouble()))
        FDm.ExecSQL(QStringLiteral("update import_invoices_rows set quantity_refused = :qnt where id = :id"),
                    {Value.isValid() ? Value : VarNull(), Row});
}

void TImportRowsStore::WriteBarcode(qint64 Row, const QString& Barcode)
{
    FDm.ExecSQL(QStringLiteral("update import_invoices_rows set barcode = :barcode where id = :id"),
                {AsVarNull_String(Barcode), Row});
}

void TImportRowsStore::CopyNamesToBooks(TDataSet* Rows, IWaitWindow* Wait)
{
    TFbTransaction tr(FDm.FibDB());
    tr.setParams(true, false, true);
    TFbTransactionScope scope(tr);
    TFbQuery goods(&tr), producers(&tr);
    // "is distinct from" treats Null as a value, so a missing name gets filled, while an equal
    // name causes no write.
    goods.setSQL(QStringLiteral("update goods set name = :name where id = :id and name is distinct from :name"));
    producers.setSQL(QStringLiteral("update producers set name = :name where id = :id and name is distinct from :name"));
    Rows->DisableControls();
    try {
        for (Rows->First(); !Rows->Eof(); Rows->Next()) {
            if (Wait) {
                Wait->IncProgress();
                // Leaving by break still reaches the commit below, which keeps the rows done so
                // far. An exception bypasses it.
                if (Wait->CheckStop())
                    break;
            }
            // When several rows share one goods id, the last row's name remains.
            if (const qint64 id = importRowsStore::rowID(Rows, "ID_GOODS"); id != 0) {
                goods.setParam(QStringLiteral("name"), Rows->FieldByName(QStringLiteral("NAME"))->AsString());
                goods.setParam(QStringLiteral("id"), id);
                goods.execute();
            }
            if (const qint64 id = importRowsStore::rowID(Rows, "ID_PRODUCERS"); id != 0) {
                producers.setParam(QStringLiteral("name"), Rows->FieldByName(QStringLiteral("NAME_PRODUCER"))->AsString());
                producers.setParam(QStringLiteral("id"), id);
                producers.execute();
            }
        }
    } catch (...) {
        Rows->EnableControls();
        throw;
    }
    Rows->EnableControls();
    scope.commit();
}
