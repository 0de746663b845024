// A data module on a fresh database with a storage, a supplier, a basis and goods, and incoming
// invoices built on it.
#ifndef INVOICES_IN_TESTS_ININVOICETESTSUPPORT_H
#define INVOICES_IN_TESTS_ININVOICETESTSUPPORT_H

#include "datamodule/DBMainUnit.h"
#include "dbkit/FbDatabase.h"
#include "dbkit/kmFib.h"
#include "invoices_in/InInvoiceData.h"
#include "platform/dataset/ClientDataSet.h"
#include "testkit/TempDatabase.h"

#include <QCoreApplication>
#include <QObject>
#include <memory>
#include <stdexcept>

// A control of a window by its object name: the invoice window keeps its controls to itself.
template <class T>
T* InControl(const QObject* Window, const char* Name)
{
    // findChild searches the whole tree below Window, not just its direct children.
    T* control = Window->findChild<T*>(QLatin1String(Name));
    // Throwing here names the missing control in the test's failure, where a null pointer would
    // crash at its first use.
    if (!control)
        throw std::runtime_error(std::string("no control ") + Name);
    return control;
}

// Ids of the records that SeedBooks inserts; 0 until then.
struct TInTestBase
{
    qint64 Storage = 0, Org = 0, Reason = 0, Goods = 0;
};

inline void OpenModule(TDM& dm, const QString& path)
{
    // The module holds two database objects, and both must be given the same path before Connect.
    dm.UIBDB()->setDatabaseName(path);
    dm.FibDB()->setDatabaseName(path);
    dm.Connect(false);
}

inline qint64 SqlValue(TFbDatabase& db, const QString& sql, const QVariantList& params = {})
{
    // A value that does not convert to a number comes back as 0, so a test cannot tell it from a
    // stored zero.
    return FIBQueryValue(sql, params, &db).toLongLong();
}

// The ids come from the database through "returning id", so tests should use the returned struct
// rather than fixed numbers. Each call inserts a new set of records.
inline TInTestBase SeedBooks(TFbDatabase& db)
{
    TInTestBase b;
    b.Storage = FibExecSQL(QStringLiteral("insert into orgs (name, is_storage) values ('Склад 1', 1) returning id"), {}, &db).toLongLong();
    b.Org = FibExecSQL(QStringLiteral("insert into orgs (name) values ('Поставщик') returning id"), {}, &db).toLongLong();
    b.Reason = FibExecSQL(QStringLiteral("insert into doc_reasons (code, name, invoice_type) values ('01', 'Покупка', 0) returning id"), {}, &db).toLongLong();
    b.Goods = FibExecSQL(QStringLiteral("insert into goods (name) values ('Аспирин') returning id"), {}, &db).toLongLong();
    return b;
}

// Appends a row with its batch data and Marks marks.
inline void AddRow(TInInvoiceData& d, qint64 goods, qint64 quantity, const QString& seria, const QString& prices = {},
                   int marks = 0)
{
    // The data sets must already exist, so call BeginNew first for a new invoice.
    TClientDataSet* t = d.TaThis();
    t->Append();
    t->FieldByName(QStringLiteral("ID_GOODS"))->SetValue(goods);
    t->FieldByName(QStringLiteral("QUANTITY"))->SetValue(quantity);
    t->FieldByName(QStringLiteral("QUANTITY_DNMR"))->SetValue(1);
    t->FieldByName(QStringLiteral("PRICE"))->SetValue(10.5);
    t->FieldByName(QStringLiteral("PRICE_OUT"))->SetValue(12.25);
    t->FieldByName(QStringLiteral("PRICE_RP"))->SetValue(0);
    t->FieldByName(QStringLiteral("NDS"))->SetValue(-100);
    t->FieldByName(QStringLiteral("NDS_OUT"))->SetValue(10);
    // Repeats the price 10.5 set above, so the two must change together: quantity 3 gives 31.5.
    t->FieldByName(QStringLiteral("SUMMARY"))->SetValue(10.5 * double(quantity));
    t->FieldByName(QStringLiteral("SERIA"))->SetValue(seria);
    t->FieldByName(QStringLiteral("ADVPRICESIN"))->SetValue(prices);
    t->Post();
    // Read after Post, while the new row is still current; this key ties the marks to their row.
    const int key = t->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger();
    for (int i = 0; i < marks; ++i) {
        TClientDataSet* m = d.CDSMarks();
        m->Append();
        m->FieldByName(QStringLiteral("IDPRIMARY"))->SetValue(key);
        // Series A gives codes ending in A-0, A-1 and so on. They differ within a row, but two
        // rows of the same series get the same codes.
        m->FieldByName(QStringLiteral("BARCODE"))->SetValue(QStringLiteral("0104600000000000215%1-%2").arg(seria).arg(i));
        // Alternates 0, 1, 0, so two or more marks cover both values.
        m->FieldByName(QStringLiteral("SENT_TYPE"))->SetValue(i % 2);
        m->Post();
    }
}

// A new invoice with its header filled, no rows.
inline void BeginNew(TInInvoiceData& d, const TInTestBase& b, const QString& number = QStringLiteral("7"))
{
    // Clears whatever an earlier invoice left in the header, so a field not set below has its
    // default.
    d.Header = {};
    d.Header.DateDoc = QDate::currentDate();
    d.Header.IdStorage = b.Storage;
    d.Header.IdOrgs = b.Org;
    d.Header.IdDocReasons = b.Reason;
    d.Header.NumberDoc = number;
    d.NoDialog = true;
    // Comes last, once the header and NoDialog are set.
    d.CreateDataSets();
}

#endif // INVOICES_IN_TESTS_ININVOICETESTSUPPORT_H
