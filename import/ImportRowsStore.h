// What the import window's rows write to the database: a row's refused quantity and barcode kept
// in step with the register of imported invoices, and the rows' names carried into our goods and
// producers books.
#ifndef IMPORT_IMPORTROWSSTORE_H
#define IMPORT_IMPORTROWSSTORE_H

#include <QString>
#include <QVariant>

class IWaitWindow;
class TDataSet;
class TDM;

class TImportRowsStore
{
public:
    explicit TImportRowsStore(TDM& Dm) : FDm(Dm) {}

    // The register row's refused quantity set to Value (invalid or Null: none) when it differs
    // from the stored one; a row the register does not hold is left.
    void WriteQuantityRefused(qint64 Row, const QVariant& Value);
    // The register row's barcode (empty: Null).
    void WriteBarcode(qint64 Row, const QString& Barcode);
    // Each row's NAME into its goods (ID_GOODS) and NAME_PRODUCER into its producer
    // (ID_PRODUCERS) where they differ, in one transaction; Wait (may be null) counts the rows and
    // stops the walk, what was written before the stop is kept. The rows' cursor moves.
    void CopyNamesToBooks(TDataSet* Rows, IWaitWindow* Wait);

private:
    TDM& FDm;
};

#endif // IMPORT_IMPORTROWSSTORE_H
