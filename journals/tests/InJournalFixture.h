// A database from the schema scripts with the central data module connected to it and a logged-in
// test user, for the incoming-goods journal and the goods-code sets: goods with codes and names
// (one with a quote), producers with a country, storages and suppliers.
#ifndef JOURNALS_TESTS_INJOURNALFIXTURE_H
#define JOURNALS_TESTS_INJOURNALFIXTURE_H

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "core/Variants.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/kmFib.h"
#include "gui/kmShowHintAlert.h"
#include "gui/kmShowHintUnit.h"
#include "services/IniFiles.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "testkit/DataModuleTest.h"
#include "testkit/TestUser.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QTime>
#include <QTemporaryDir>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

// Gives each test a connected data module, a test user and a clean notice stack over a small,
// fixed set of trade data. The rows go in once per suite, while the connection, the user and the
// application folder are made anew for each test. Documents own rows, rows name goods and cards,
// and a card points back at the row that first brought it in. The ids fall in ranges by kind, such
// as 1001 for a document, 2001 for a row and 3001 for a card, and the tests expect them literally,
// so a new row here changes their results and totals.
class InJournalTest : public DataModuleTest
{
protected:
    static void SetUpTestSuite()
    {
        // The base goes first, because the inserts below need its database.
        DatabaseTest::SetUpTestSuite();
        exec(QStringLiteral("insert into countries (id, name) values (1, 'Германия')"));
        exec(QStringLiteral("insert into producers (id, name, id_countries) values (11, 'Байер', 1)"));
        exec(QStringLiteral("insert into producers (id, name) values (12, 'Фармстандарт')"));
        exec(QStringLiteral("insert into orgs (id, name, is_storage) values (21, 'Склад Центр', 1)"));
        exec(QStringLiteral("insert into orgs (id, name, is_storage) values (22, 'Склад Север', 1)"));
        exec(QStringLiteral("insert into orgs (id, name, is_in_orgs) values (31, 'Поставщик Протек', 1)"));
        exec(QStringLiteral("insert into orgs (id, name, is_in_orgs) values (32, 'Поставщик Катрен', 1)"));
        // The codes overlap by prefix: AB% takes 101, 102 and 106, and XY% takes 104 and 105.
        // Goods 103 and 106 appear in no document, so no journal row may show them.
        const struct { int id; const char* code; const char* name; } goods[] = {
            {101, "AB100", "Аспирин таб."}, {102, "AB200", "Анальгин таб."}, {103, "AC100", "Амоксициллин"},
            {104, "XY1", "Бинт стерильный"}, {105, "XY2", "Вата O'Brien"}, {106, "AB*", "Звёздочка"},
        };
        // The values go as parameters, so the quote in O'Brien needs no doubling. Only goods 101
        // gets isliveneed 1, which makes rows 2001 and 2004 the vital ones.
        for (const auto& g : goods)
            exec(QStringLiteral("insert into goods (id, code, name, isliveneed, isnarcotic) values (?, ?, ?, ?, 0)"),
                 {g.id, QString::fromUtf8(g.code), QString::fromUtf8(g.name), g.id == 101 ? 1 : 0});
        // Organisation 33 has neither the storage nor the supplier flag; it serves only as the
        // consignor of document 1002.
        exec(QStringLiteral("insert into orgs (id, name) values (33, 'Грузоотправитель Логистик')"));
        exec(QStringLiteral("insert into doc_reasons (id, name) values (41, 'Приход от поставщика')"));
        exec(QStringLiteral("insert into doc_reasons (id, name) values (42, 'Возврат от покупателя')"));
        // The statement works whether or not a user with this id is already stored.
        exec(QStringLiteral("update or insert into db_users (id, name) values (1, 'Тест') matching (id)"));
        exec(QStringLiteral("update or insert into db_users (id, name) values (2, 'Петров') matching (id)"));
        // Three incoming documents: two from suppliers, one a transfer of a batch between storages.
        const struct { int id; const char* date; const char* time; const char* number; int org, storage, user,
                       reason; QVariant consignor, shipped, preq; } docs[] = {
            {1001, "2026-03-01", "09:00:00", "П-1", 31, 21, 1, 41, VarNull(), QDate(2026, 3, 1), VarNull()},
            {1002, "2026-03-02", "14:30:00", "П-2", 32, 22, 2, 42, 33, VarNull(), QStringLiteral("заявка 7")},
            {1003, "2026-03-03", "08:15:00", "П-3", 21, 22, 1, 41, VarNull(), QDate(2026, 3, 3), VarNull()},
        };
        // Document 1002 alone has a consignor and a request text and alone lacks a shipping date,
        // so filters on these columns have rows on both sides. Document 1003 has storage 21 as its
        // organisation, which makes it a transfer and not a delivery.
        for (const auto& d : docs)
            exec(QStringLiteral("insert into in_invoices (id, date_doc, time_doc, number_doc, id_orgs, id_storage, "
                                "id_db_users, id_doc_reasons, id_orgs_consignor, date_shipping, info_preq) "
                                "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {d.id, QDate::fromString(QString::fromLatin1(d.date), Qt::ISODate),
                  QTime::fromString(QString::fromLatin1(d.time), Qt::ISODate), QString::fromUtf8(d.number), d.org,
                  d.storage, d.user, d.reason, d.consignor, d.shipped, d.preq});
        // Row 2004 repeats goods 101 and card 3001 of row 2001: it is the same batch, moved on.
        // Five rows therefore share four cards.
        const struct { int id, doc, goods, card, quantity; double price, priceOut; int nds; } rows[] = {
            {2001, 1001, 101, 3001, 10, 10, 12, 10}, {2002, 1001, 104, 3002, 5, 20, 25, 20},
            {2003, 1002, 102, 3003, 2, 30, 36, 10},  {2004, 1003, 101, 3001, 3, 10, 12, 10},
            {2005, 1003, 105, 3004, 1, 40, 50, 20},
        };
        // The sums are worked out from price and quantity: row 2002 gets 20 * 5 = 100 and 25 * 5 =
        // 125. One rate fills both nds and nds_out.
        for (const auto& r : rows)
            exec(QStringLiteral("insert into in_invoices_rows (id, id_in_invoices, id_goods, id_cards, quantity, "
                                "quantity_dnmr, price, price_out, nds, nds_out, summary_price, summary_price_out) "
                                "values (?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?)"),
                 {r.id, r.doc, r.goods, r.card, r.quantity, r.price, r.priceOut, r.nds, r.nds, r.price * r.quantity,
                  r.priceOut * r.quantity});
        // The card price is below the incoming price of its row, 9 against 10 for card 3001, so a
        // purchase total cannot pass for an incoming total.
        const struct { int id, row, org, producer, marking; const char* seria; double price; } cards[] = {
            {3001, 2001, 31, 11, 1, "S-01", 9}, {3002, 2002, 31, 12, 0, "S-02", 18},
            {3003, 2003, 32, 11, 0, "S-03", 27}, {3004, 2005, 21, 12, 0, "S-04", 35},
        };
        // Rows and cards name each other, so the rows stored above carry card ids that exist only
        // after this loop.
        for (const auto& c : cards)
            exec(QStringLiteral("insert into cards (id, id_in_invoices_rows, id_orgs, id_producers, ismarking, seria, "
                                "price, nds) values (?, ?, ?, ?, ?, ?, ?, 10)"),
                 {c.id, c.row, c.org, c.producer, c.marking, QString::fromLatin1(c.seria), c.price});
        // Row 2003 has imported marks though its card 3003 is not flagged as marked, which keeps
        // the two signs of marking apart.
        exec(QStringLiteral("insert into import_invoices_marks (id_import_invoices_rows) values (2003)"));
    }

    void SetUp() override
    {
        connectDM();
        // The notices() helper reads the whole stack, so a notice left by an earlier test would
        // show up in this one.
        CloseHints();
    }
    void TearDown() override
    {
        CloseHints();
        DataModuleTest::TearDown();
        // The ini file is freed after the base has closed down; the folder itself goes later, with
        // the fixture object.
        FreeAppIniFile();
    }

    static QString message(const std::function<void()>& body)
    {
        // Only Exception is caught; other types pass through to the test framework. The fixed text
        // at the end tells a body that threw nothing from one that threw an empty message.
        try {
            body();
        } catch (const Exception& e) {
            return e.message();
        }
        return QStringLiteral("(no error)");
    }
    // "header|message" of every notice on screen.
    static QStringList notices()
    {
        QStringList texts;
        for (TDesktopAlert* a : HintStack()->Alerts())
            texts << a->HeaderText() + u'|' + a->MessageText();
        return texts;
    }
    // Saves a picture of the widget when OST_SHOTS_DIR names a folder.
    static void saveShot(QWidget* Widget, const char* Name)
    {
        const QString folder = qEnvironmentVariable("OST_SHOTS_DIR");
        if (folder.isEmpty())
            return;
        // The folder is made with its missing parents, since saving a picture does not create one.
        QDir().mkpath(folder);
        Widget->grab().save(folder + u'/' + QString::fromLatin1(Name));
    }

    // The order of these members matters: exeName is built from the path of appFolder, and being
    // declared later it is destroyed first, while the folder is still there.
    QTemporaryDir appFolder;
    const TScopedSetting<QString> exeName{SetAppExeFileName, appFolder.path() + QStringLiteral("/shop")};
    TestUser* user = new TestUser(qApp);

public:
    // The destructor runs after TearDown, so the user still exists while the data module is being
    // closed.
    ~InJournalTest() override { delete user; }
};

#endif // JOURNALS_TESTS_INJOURNALFIXTURE_H
