// A data module on a fresh database with a storage, a customer, sale, return and transfer bases,
// goods and an incoming batch to ship from, and outgoing invoices built on it.
#ifndef INVOICES_OUT_TESTS_OUTINVOICETESTSUPPORT_H
#define INVOICES_OUT_TESTS_OUTINVOICETESTSUPPORT_H

#include "datamodule/DBMainUnit.h"
#include "dbkit/FbDatabase.h"
#include "dbkit/kmFib.h"
#include "invoices_out/OutInvoiceData.h"
#include "platform/dataset/ClientDataSet.h"
#include "testkit/TempDatabase.h"

#include <QCoreApplication>

// The ids are generated by the database, so tests take them from here and never write them as
// numbers. Zero means not seeded.
struct TOutTestBase
{
    qint64 Storage = 0, Customer = 0, Sale = 0, Return = 0, Transfer = 0, Goods = 0, Batch = 0;
};

// The module has two database objects, and both must be given the same path before Connect, or
// they would not work on the same file.
inline void OpenOutModule(TDM& dm, const QString& path)
{
    dm.UIBDB()->setDatabaseName(path);
    dm.FibDB()->setDatabaseName(path);
    dm.Connect(false);
}

inline qint64 OutSqlValue(TFbDatabase& db, const QString& sql, const QVariantList& params = {})
{
    // A null or missing value turns into 0 here, so a caller cannot tell it from a stored zero.
    return FIBQueryValue(sql, params, &db).toLongLong();
}

// Fills the reference tables first and the incoming invoice last, as its rows need the ids of the
// storage, the supplier, the basis and the goods. Each insert hands back its generated id through
// the returning clause.
inline TOutTestBase SeedOutBooks(TFbDatabase& db)
{
    // The literals hold Cyrillic names, hence the explicit conversion from UTF-8.
    auto insert = [&db](const char* sql) { return FibExecSQL(QString::fromUtf8(sql), {}, &db).toLongLong(); };
    TOutTestBase b;
    b.Storage = insert("insert into orgs (name, is_storage) values ('Склад 1', 1) returning id");
    b.Customer = insert("insert into orgs (name) values ('Аптека Покупатель') returning id");
    const qint64 supplier = insert("insert into orgs (name) values ('Поставщик') returning id");
    const qint64 buy = insert("insert into doc_reasons (code, name, invoice_type) values ('01', 'Покупка', 0) returning id");
    b.Sale = insert("insert into doc_reasons (code, name, invoice_type) values ('11', 'Продажа', 0) returning id");
    b.Return = insert("insert into doc_reasons (code, name, invoice_type) values ('12', 'Возврат поставщику', 2) returning id");
    b.Transfer = insert("insert into doc_reasons (code, name, invoice_type) values ('13', 'Перемещение', 1) returning id");
    b.Goods = insert("insert into goods (name) values ('Аспирин') returning id");
    const qint64 in = FibExecSQL(QStringLiteral("insert into in_invoices (number_doc, date_doc, id_storage, id_orgs, id_doc_reasons, doc_status) "
                                                "values ('1', current_date, ?, ?, ?, 1) returning id"),
                                 {b.Storage, supplier, buy}, &db).toLongLong();
    // The batch has 100 units bought at 80 with a sale price of 100 and VAT of 10 percent;
    // AddOutRow repeats the purchase price and the VAT in its rows.
    b.Batch = FibExecSQL(QStringLiteral("insert into in_invoices_rows (id_in_invoices, id_goods, quantity, quantity_dnmr, price, price_out, nds) "
                                        "values (?, ?, 100, 1, 80, 100, 10) returning id"),
                         {in, b.Goods}, &db).toLongLong();
    return b;
}

// Appends a row shipped from the batch with Marks marks (the row marked when Marking).
inline void AddOutRow(TOutInvoiceData& d, const TOutTestBase& b, qint64 quantity, double price, int marks = 0,
                      bool marking = false)
{
    TClientDataSet* t = d.TaThis();
    t->Append();
    t->FieldByName(QStringLiteral("ID_GOODS"))->SetValue(b.Goods);
    t->FieldByName(QStringLiteral("ID_IN_INVOICES_ROWS"))->SetValue(b.Batch);
    t->FieldByName(QStringLiteral("QUANTITY"))->SetValue(quantity);
    t->FieldByName(QStringLiteral("QUANTITY_DNMR"))->SetValue(1);
    t->FieldByName(QStringLiteral("PRICE"))->SetValue(price);
    t->FieldByName(QStringLiteral("PRICE_IN"))->SetValue(80.0);
    // The mark-up over the batch's purchase price of 80: a price of 110 gives (110 / 80 - 1) × 100
    // = 37.5 percent. If the seeded price changes, both this and PRICE_IN have to follow.
    t->FieldByName(QStringLiteral("PERCENT"))->SetValue((price / 80.0 - 1) * 100);
    t->FieldByName(QStringLiteral("NDS"))->SetValue(10);
    t->FieldByName(QStringLiteral("NDS_SUP"))->SetValue(10);
    t->FieldByName(QStringLiteral("ISMARKING"))->SetValue(marking ? 1 : 0);
    t->FieldByName(QStringLiteral("MARKS_COUNT"))->SetValue(marks);
    // Called when the fields are filled and before Post, while the row can still be changed.
    d.RowRecord()->SetRecordSummary(d);
    t->Post();
    // The key is not set above; it is read from the posted row and ties the marks below to it.
    const int key = t->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger();
    // Static, so numbering goes on across rows, invoices and tests of one run and no two marks
    // share a barcode.
    static int serial = 0;
    for (int i = 0; i < marks; ++i) {
        TClientDataSet* m = d.CDSMarks();
        m->Append();
        m->FieldByName(QStringLiteral("IDPRIMARY"))->SetValue(key);
        m->FieldByName(QStringLiteral("BARCODE"))->SetValue(QStringLiteral("0104600000000000215MK%1").arg(++serial));
        // The marks take 0 and 1 in turn, so two or more marks cover both kinds: three marks give
        // 0, 1, 0.
        m->FieldByName(QStringLiteral("SENT_TYPE"))->SetValue(i % 2);
        m->Post();
    }
}

// A new invoice to the customer with the sale basis, no rows.
inline void BeginOutNew(TOutInvoiceData& d, const TOutTestBase& b, const QString& number = QStringLiteral("7"))
{
    // Clearing the header first keeps values of an earlier invoice from leaking into the new one
    // when a test reuses the document.
    d.Header = {};
    d.Header.DateDoc = QDate::currentDate();
    d.Header.IdStorage = b.Storage;
    d.Header.IdOrgs = b.Customer;
    d.Header.IdDocReasons = b.Sale;
    d.Header.NumberDoc = number;
    d.NoDialog = true;
    // Comes after the header is filled. Nothing is stored yet; a test that needs a stored invoice
    // calls SaveInvoice itself.
    d.CreateDataSets();
}

#endif // INVOICES_OUT_TESTS_OUTINVOICETESTSUPPORT_H
