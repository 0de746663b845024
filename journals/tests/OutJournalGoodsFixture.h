// A database from the schema scripts with the data module connected, a logged-in test user and a
// small sales history: two storages of one chain, two customers (one named with quotes), two
// users, two reasons, producers under a head, three goods (vital, divisible, a name with a quote)
// in one incoming invoice, and four sold rows over three days at different hours.
#ifndef JOURNALS_TESTS_OUTJOURNALGOODSFIXTURE_H
#define JOURNALS_TESTS_OUTJOURNALGOODSFIXTURE_H

#include "core/ScopedValue.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/kmFib.h"
#include "gui/kmShowHintAlert.h"
#include "gui/kmShowHintUnit.h"
#include "journals/OutJournalGoodsQuery.h"
#include "services/IniFiles.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "testkit/DataModuleTest.h"
#include "testkit/TestUser.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// Writes a small sales history with fixed ids before each test and offers rowsOf and notices to
// look at what the journal made of it. SetUp empties the tables, inserts the rows the expectations
// refer to by id, and only then connects the data module. rowsOf builds the journal's query for a
// filter and runs it in a transaction of its own, which it rolls back. The member settings point
// the program's file name and its temporary tables into one folder that lives as long as the test
// object.
class OutJournalGoodsTest : public DataModuleTest
{
protected:
    void SetUp() override
    {
        // Rows that refer to others go before the rows they refer to, for example invoice rows
        // before invoices and goods before producers. DB_USERS is not in the list, so its rows
        // survive from test to test.
        clear({"IN_INVOICES_ROWS_JOIN", "CARDS_BS", "BAD_SERIES", "BAD_S_LETTERS", "OUT_INVOICES_ROWS", "OUT_INVOICES",
               "CARDS", "IN_INVOICES_ROWS", "IN_INVOICES", "GOODS", "PRODUCERS", "DOC_REASONS", "ORGS", "INI"});
        exec("insert into orgs (id, name) values (31, 'Сеть')");
        exec("insert into orgs (id, name, id_parent_org) values (11, 'Аптека 1', 31)");
        exec("insert into orgs (id, name) values (12, 'Склад 2')");
        exec("insert into orgs (id, name) values (21, 'ООО \"Ромашка\"')");
        exec("insert into orgs (id, name) values (22, 'Бета')");
        exec("insert into orgs (id, name) values (23, 'Поставщик')");
        // The user rows may already be there, since their table is not cleared; matching on the id
        // overwrites them instead of failing on a duplicate key.
        exec("update or insert into db_users (id, name) values (41, 'Кассир Анна') matching (id)");
        exec("update or insert into db_users (id, name) values (42, 'Петров') matching (id)");
        exec("insert into doc_reasons (id, name) values (51, 'Продажа')");
        exec("insert into doc_reasons (id, name) values (52, 'Списание')");
        // The head goes in before producer 61, whose id_parent names it; chain 31 likewise
        // precedes storage 11.
        exec("insert into producers (id, name) values (63, 'Концерн')");
        exec("insert into producers (id, name, id_parent) values (61, 'Байер', 63)");
        exec("insert into producers (id, name) values (62, 'Озон')");
        exec("insert into goods (id, code, name, isliveneed, isnarcotic, dnmr) values (71, '1001', 'Аспирин', 1, 0, null)");
        exec("insert into goods (id, code, name, isliveneed, isnarcotic, dnmr) values (72, '1002', 'Бинт', 0, 0, 10)");
        exec("insert into goods (id, code, name, isliveneed, isnarcotic, dnmr) values (73, '20''3', 'Йод ''люкс''', 0, 1, null)");
        exec("insert into in_invoices (id, date_doc, id_storage, id_orgs) values (81, '2024-02-20', 11, 23)");
        exec("insert into cards (id, id_goods, id_producers, seria, price, nds) values (101, 71, 61, 'AB-12', 10, 10)");
        exec("insert into cards (id, id_goods, id_producers, seria, price, nds) values (102, 72, 62, 'X1', 20, 10)");
        exec("insert into cards (id, id_goods, id_producers, seria, price, nds) values (103, 73, 62, 'Y2', 30, 20)");
        exec("insert into in_invoices_rows (id, id_in_invoices, id_goods, id_cards, quantity, quantity_dnmr, price, "
             "price_out, nds, nds_out) values (91, 81, 71, 101, 100, 1, 12, 15, 10, 10)");
        exec("insert into in_invoices_rows (id, id_in_invoices, id_goods, id_cards, quantity, quantity_dnmr, price, "
             "price_out, nds, nds_out) values (92, 81, 72, 102, 100, 1, 22, 25, 10, 10)");
        exec("insert into in_invoices_rows (id, id_in_invoices, id_goods, id_cards, quantity, quantity_dnmr, price, "
             "price_out, nds, nds_out) values (93, 81, 73, 103, 100, 1, 33, 40, 20, 20)");
        // Cards and incoming rows name each other, so this link can only be filled in once both
        // exist: card 101 gets row 91, 102 gets 92 and 103 gets 93.
        exec("update cards set id_in_invoices_rows = id - 10");
        exec("insert into out_invoices (id, date_doc, time_doc, id_storage, id_orgs, id_db_users, id_doc_reasons, "
             "date_shipping) values (201, '2024-03-01', '09:00', 11, 21, 41, 51, '2024-03-01')");
        // The only invoice without a shipping date, which is what the shipped and not shipped
        // filters tell apart.
        exec("insert into out_invoices (id, date_doc, time_doc, id_storage, id_orgs, id_db_users, id_doc_reasons) "
             "values (202, '2024-03-02', '14:30', 12, 22, 42, 52)");
        exec("insert into out_invoices (id, date_doc, time_doc, id_storage, id_orgs, id_orgs_consignee, id_db_users, "
             "id_doc_reasons, date_shipping) values (203, '2024-03-03', '18:00', 11, 21, 22, 41, 51, '2024-03-03')");
        exec("insert into out_invoices_rows (id, id_out_invoices, id_in_invoices_rows, id_goods, quantity, quantity_dnmr, "
             "price, summary_price, nds) values (301, 201, 91, 71, 2, 1, 15, 30, 10)");
        // A part of a divisible pack: quantity 1 over quantity_dnmr 2 is half a pack, so at 25 the
        // sum is 12.5.
        exec("insert into out_invoices_rows (id, id_out_invoices, id_in_invoices_rows, id_goods, quantity, quantity_dnmr, "
             "price, summary_price, nds) values (302, 201, 92, 72, 1, 2, 25, 12.5, 10)");
        exec("insert into out_invoices_rows (id, id_out_invoices, id_in_invoices_rows, id_goods, quantity, quantity_dnmr, "
             "price, summary_price, nds) values (303, 202, 93, 73, 3, 1, 40, 120, 20)");
        exec("insert into out_invoices_rows (id, id_out_invoices, id_in_invoices_rows, id_goods, quantity, quantity_dnmr, "
             "price, summary_price, nds) values (304, 203, 91, 71, 5, 1, 15, 75, 10)");
        connectDM();
        // Notices live in a shared stack; those left from earlier work would otherwise show up in
        // notices().
        CloseHints();
    }
    void TearDown() override
    {
        CloseHints();
        DataModuleTest::TearDown();
        // A test may change the program's settings in memory; freeing the object keeps them from
        // the next test. The members are still alive here, so the program's name still points into
        // the test's folder.
        FreeAppIniFile();
    }

    // The ids of the rows the journal's query returns for the filter, in its order.
    QList<qint64> rowsOf(const TOutJournalGoodsFilter& Filter)
    {
        TOutJournalGoodsSql s = BuildOutJournalGoodsSQL(Filter, dm.get());
        TFbTransaction tr(&db());
        tr.setParams(true, false, false);
        tr.ensureStarted();
        // Long id lists are stored as rows the query reads, so they must be saved before it runs
        // and through the same transaction.
        s.ids.Save(&tr);
        TFbQuery q(&tr);
        q.setSQL(s.Text());
        for (const auto& [name, v] : s.params)
            q.setParam(name, v);
        QList<qint64> ids;
        for (q.execute(); !q.eof(); q.next())
            ids << q.value(QStringLiteral("ID")).toLongLong();
        // The query is closed before its transaction ends; the rollback then drops the saved ids,
        // so one call leaves nothing for the next.
        q.close();
        tr.rollback();
        return ids;
    }
    // "header|message" of every notice on screen.
    static QStringList notices()
    {
        QStringList texts;
        for (TDesktopAlert* a : HintStack()->Alerts())
            texts << a->HeaderText() + u'|' + a->MessageText();
        return texts;
    }

    // Declared before the two settings that use its path: members are initialised in this order
    // and destroyed in reverse, so the folder outlasts both.
    QTemporaryDir appFolder;
    const TScopedSetting<QString> exeName{SetAppExeFileName, appFolder.path() + QStringLiteral("/shop")};
    // The journal's temporary tables in a folder of the test's own.
    const TScopedSetting<QString> tempDir{SetLocalTempDirValue, appFolder.path() + QStringLiteral("/tmp")};
    // Exists before SetUp runs, and a test may change its id or refused rights before it creates a
    // window.
    TestUser* user = new TestUser(qApp);

public:
    // The user goes in the destructor's body, after TearDown but before the settings and the
    // folder, and takes a test's changes with it.
    ~OutJournalGoodsTest() override { delete user; }
};

#endif // JOURNALS_TESTS_OUTJOURNALGOODSFIXTURE_H
