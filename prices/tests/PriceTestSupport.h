// Price-list tests on the shared database: a supplier, headers, and a loader set to the default
// column names.
#ifndef PRICES_TESTS_PRICETESTSUPPORT_H
#define PRICES_TESTS_PRICETESTSUPPORT_H

#include "prices/r7PriceLoaderUnit.h"
#include "refbooks/tests/RefDMTest.h"

#include <QFile>
#include <QTemporaryDir>

// Base of the price tests: SetUp connects the database, inserts one supplier and makes a new
// loader; the helpers then create headers, write text files and read the stored rows back. Tests
// that bring their own mapping call ClearFields first.
class PriceTest : public RefDMTest
{
protected:
    void SetUp() override
    {
        // Dependent tables stand before those they refer to: registries before rows, rows before
        // headers.
        ConnectDM({"prices_rows_registries", "prices_rows", "prices_headers_upd", "prices_headers"});
        supplier = insert(QStringLiteral("insert into orgs(name) values ('Поставщик') returning id")).toLongLong();
        loader = std::make_unique<TPriceLoader>();
        loader->ShowWait = false;
        // These names match the heading line of the test texts, which is how the loader finds the
        // columns.
        loader->Field_Code = QStringLiteral("code");
        loader->Field_Name_Goods = QStringLiteral("name_goods");
        loader->Field_Name_Producer = QStringLiteral("name_producer");
        loader->Field_Barcode = QStringLiteral("barcode");
        loader->SetField_Price(QStringLiteral("price"));
        loader->SetField_Quantity(QStringLiteral("amount"));
    }
    void TearDown() override
    {
        // The loader goes before the base class takes down what SetUp built on.
        loader.reset();
        RefDMTest::TearDown();
    }

    // A write with its RETURNING value.
    static QVariant insert(const QString& sql, const QVariantList& values = {}) { return FibExecSQL(sql, values, &db()); }
    static qint64 header(qint64 org)
    {
        return insert(QStringLiteral("insert into prices_headers(id_orgs, can_use) values (:o, 1) returning id"), {org})
            .toLongLong();
    }
    // A text file in the test's folder.
    QString file(const QString& name, const QString& text)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        // Truncate lets a test write the same name again, as repeated loadText calls do. The file
        // is closed, and so flushed, when f goes out of scope, before the caller can open the
        // path.
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write("\xEF\xBB\xBF" + text.toUtf8());
        return path;
    }
    // Loads delimited text into the header.
    void loadText(qint64 id, const QString& text, const QString& delimiter = QStringLiteral("\t"))
    {
        // The header has to be set first, as the load writes its rows there.
        loader->SetID_Price(id);
        ASSERT_TRUE(loader->LoadFromTXT(file(QStringLiteral("price.txt"), text), delimiter));
    }
    // name, price, barcode, balance text of the header's rows, in id order.
    static QList<QVariantList> rows(qint64 id)
    {
        // The left join keeps rows that have no registry entry. The text is the balance alone, or
        // balance and denominator: 5 and 2 give '5/2'.
        return SelectRows(db(), QStringLiteral("select a.name_original, a.price, a.barcode, cast(r.balance as varchar(20)) "
                                               "|| coalesce('/' || r.balance_dnmr, '') from prices_rows a left join "
                                               "prices_rows_registries r on r.id = a.id where a.id_prices_headers = %1 "
                                               "order by a.id")
                                    .arg(id));
    }
    // Uses the order of rows(), so an id and a row at the same index belong together.
    static QList<QVariant> ids(qint64 id)
    {
        QList<QVariant> out;
        for (const QVariantList& r :
             SelectRows(db(), QStringLiteral("select id from prices_rows where id_prices_headers = %1 order by id").arg(id)))
            out << r.value(0);
        return out;
    }
    // add, prices, balances, deletions of the last load.
    QList<int> counters() const
    {
        return {loader->ResultCntAdd(), loader->ResultCntPrices(), loader->ResultCntBalances(), loader->ResultCntDel()};
    }

    qint64 supplier = 0;
    std::unique_ptr<TPriceLoader> loader;
    QTemporaryDir dir;
};

#endif // PRICES_TESTS_PRICETESTSUPPORT_H
