// A data module on a fresh database with one outgoing invoice (number 125 of 3 March 2024) of two
// rows: a priced one with its batch card, and one with price 0.
#ifndef EXCHANGE_TESTS_EXCHANGETESTSUPPORT_H
#define EXCHANGE_TESTS_EXCHANGETESTSUPPORT_H

#include "datamodule/DBMainUnit.h"
#include "dbkit/FbDatabase.h"
#include "dbkit/kmFib.h"
#include "testkit/TempDatabase.h"
#include "testkit/TestPeer.h"

#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>

// Ids of the rows a test needs to refer to; all are 0 until SeedExportInvoice fills them.
struct TExportFixture
{
    qint64 Storage = 0, Client = 0, Consignee = 0, Reason = 0, Invoice = 0;
};

// Appends "returning id" to the statement and gives back the new id. The text must therefore be a
// plain insert into a table with an id column, without a returning clause or semicolon of its own.
inline qint64 Ins(TFbDatabase& db, const QString& sql)
{
    return FibExecSQL(sql + QStringLiteral(" returning id"), {}, &db).toLongLong();
}

// Inserts the referred rows first, because each later statement takes the ids of earlier ones:
// country, then producer, then card, then invoice row. It is meant for a fresh database, and a
// second call would add a second set of everything.
inline TExportFixture SeedExportInvoice(TFbDatabase& db)
{
    TExportFixture f;
    f.Storage = Ins(db, QStringLiteral("insert into orgs (name, code, is_storage) values ('Склад 1', 'S1', 1)"));
    f.Client = Ins(db, QStringLiteral("insert into orgs (name, code) values ('Аптека №5', 'A5')"));
    f.Consignee = Ins(db, QStringLiteral("insert into orgs (name, code) values ('Филиал', 'F1')"));
    f.Reason = Ins(db, QStringLiteral("insert into doc_reasons (code, name) values ('02', 'Продажа')"));
    const qint64 country = Ins(db, QStringLiteral("insert into countries (name, code) values ('Россия', '643')"));
    const qint64 producer = Ins(db, QStringLiteral("insert into producers (name, id_countries) values ('Фармстандарт', %1)").arg(country));
    const qint64 cert = Ins(db, QStringLiteral("insert into certifiers (name) values ('Росздравнадзор')"));
    const qint64 goods = Ins(db, QStringLiteral("insert into goods (name, article, units, maxpercent, isliveneed) "
                                               "values ('Аспирин 0,5 №10', 'ART1', 'уп', 25, 1)"));
    // Goods with a name only. Its invoice row also has no card, so an export meets empty article,
    // unit, producer and certificate data in one document.
    const qint64 goods2 = Ins(db, QStringLiteral("insert into goods (name) values ('Бинт')"));
    // The first price has four decimal places, so a format that rounds to two shows a difference.
    const qint64 card = Ins(db, QStringLiteral("insert into cards (id_goods, id_producers, seria, barcode, shelf_life, "
                                              "price_first, certificate, id_certifiers, price_registry) values (%1, %2, "
                                              "'S-01', '4600000000017', '2026-12-31', 10.0005, 'РОСС RU.01', %3, 12.5)")
                                   .arg(goods).arg(producer).arg(cert));
    Ins(db, QStringLiteral("insert into cards_prices_in (id_cards, price) values (%1, 11.5)").arg(card));
    // The extra number is empty and the fact number is "0", yet the tests expect files named after
    // 125. The client and the consignee are different organisations, which lets tests tell whose
    // settings were used.
    f.Invoice = Ins(db, QStringLiteral("insert into out_invoices (number_doc, number_doc_ext, number_fact, date_doc, "
                                       "id_storage, id_orgs, id_orgs_consignee, id_doc_reasons, info_org) values "
                                       "('125', '', '0', '2024-03-03', %1, %2, %3, %4, 'доп. текст')")
                        .arg(f.Storage).arg(f.Client).arg(f.Consignee).arg(f.Reason));
    // 24 pieces in places of 10, at 15.55 with 10% VAT.
    Ins(db, QStringLiteral("insert into out_invoices_rows (id_out_invoices, id_goods, id_cards, quantity, quantity_dnmr, "
                           "place_cap, nds, price) values (%1, %2, %3, 24, 1, 10, 10, 15.55)")
                .arg(f.Invoice).arg(goods).arg(card));
    // A place capacity of 0 has no whole places.
    Ins(db, QStringLiteral("insert into out_invoices_rows (id_out_invoices, id_goods, quantity, quantity_dnmr, place_cap, "
                           "nds, price) values (%1, %2, 3, 1, 0, 0, 0)")
                .arg(f.Invoice).arg(goods2));
    return f;
}

// A second invoice of the same counterparty: number 126 of 4 March 2024, one row.
inline qint64 SeedSecondInvoice(TFbDatabase& db, const TExportFixture& f)
{
    const qint64 id = Ins(db, QStringLiteral("insert into out_invoices (number_doc, date_doc, id_storage, id_orgs, "
                                             "id_orgs_consignee, id_doc_reasons) values ('126', '2024-03-04', %1, %2, %3, %4)")
                                  .arg(f.Storage).arg(f.Client).arg(f.Consignee).arg(f.Reason));
    const qint64 goods = Ins(db, QStringLiteral("insert into goods (name) values ('Вата')"));
    Ins(db, QStringLiteral("insert into out_invoices_rows (id_out_invoices, id_goods, quantity, quantity_dnmr, nds, price) "
                           "values (%1, %2, 5, 1, 20, 7.5)")
                .arg(id).arg(goods));
    return id;
}

// The data module has two connection objects, and both need the path before Connect is called.
inline void OpenExportModule(TDM& dm, const QString& path)
{
    dm.UIBDB()->setDatabaseName(path);
    dm.FibDB()->setDatabaseName(path);
    dm.Connect(false);
}

// Runs the system's Python with a script; its standard output, or a test failure.
inline QString RunPython(const QString& script, const QStringList& args = {})
{
    QProcess p;
    // With -c Python puts the extra arguments from sys.argv[1] onwards, so a script reads its
    // first file name there.
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
    p.waitForFinished(TestPeerWaitMs);
    // A nonzero exit code marks the test as failed but does not stop it; the caller still gets
    // whatever was printed.
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

#endif // EXCHANGE_TESTS_EXCHANGETESTSUPPORT_H
