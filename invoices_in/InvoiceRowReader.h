// What the row records of both invoice windows keep while a document is open: their look-ups on a
// read transaction of their own, each statement prepared once, and the rows' numbers by IDPRIMARY
// for the calculated record number.
#ifndef INVOICES_IN_INVOICEROWREADER_H
#define INVOICES_IN_INVOICEROWREADER_H

#include <QHash>
#include <QString>
#include <memory>

class TDataSet;
class TFbDatabase;
class TFbQuery;
class TFbTransaction;

class TInvoiceRowReader
{
public:
    TInvoiceRowReader();
    ~TInvoiceRowReader();
    // The statement SQL on DB, closed and ready for its parameters.
    TFbQuery& Query(TFbDatabase* DB, const QString& SQL);
    // Ends the read transaction: the next look-up sees the database as it is then.
    void Commit();

private:
    std::unique_ptr<TFbTransaction> FRead;
    QHash<QString, TFbQuery*> FQueries;
};

class TInvoiceRowNumbers
{
public:
    // The number (from 1) of the current row of DS in the dataset's order.
    int Of(TDataSet* DS);
    // The rows were inserted, removed or reordered.
    void Invalidate() { FDirty = true; }

private:
    QHash<int, int> FNumbers;
    bool FDirty = true;
};

#endif // INVOICES_IN_INVOICEROWREADER_H
