// A database seeded for the card file: two storages, a supplier, goods with batches moved between
// the storages, a sale, a rejected series, a blocked row and a data module connected to it.
//   row 301: goods 11, storage A, invoice 101 (№ 12, 10.01), card 201 (AB1, barcode 4600001999), 10 in, 4 left
//            (6 sold on 01.02);
//   row 302: goods 11, storage B, invoice 102 (№ 13, 10.02), card 202 (O'Brien, GTIN 04600001999), 5 in, 0 left;
//   row 304: goods 11, storage B, invoice 102, card 201 moved from A, 3 in, 3 left, blocked;
//   row 303: goods 12 (box type 5), storage A, invoice 103 (№ 14, 01.03), card 203 (XY9, GTIN GT77), 7 in, -1 left;
//   row 305: goods 12, storage A, invoice 103, card 205, no balance record.
// Card 201 is in the rejected series 601.
#ifndef JOURNALS_TESTS_CARDSFIXTURE_H
#define JOURNALS_TESTS_CARDSFIXTURE_H

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/IDArrayUnit.h"
#include "dbkit/kmFib.h"
#include "journals/CardsFileQuery.h"
#include "services/IniFiles.h"
#include "testkit/DataModuleTest.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <memory>

class CardsTest : public DataModuleTest
{
protected:
    void SetUp() override
    {
        clear({"TEMP_IDS", "CARDS_CHECKED", "IN_INVOICES_ROWS_BLOCK", "OUT_INVOICES_ROWS", "OUT_INVOICES",
               "IN_INVOICES_ROWS_REG", "IN_INVOICES_ROWS", "IN_INVOICES", "CARDS_BS", "BAD_SERIES", "BAD_S_LETTERS",
               "CARDS", "GOODS_ATTRIBUTES", "GOODS", "PRODUCERS", "ORGS"});
        exec("insert into orgs(id, name, is_storage) values (1001, 'Склад А', 1)");
        exec("insert into orgs(id, name, is_storage) values (1002, 'Склад Б', 1)");
        exec("insert into orgs(id, name, is_in_orgs) values (1003, 'Поставщик', 1)");
        exec("insert into producers(id, name) values (501, 'Альфа')");
        exec("insert into goods(id, code, name, barcode, box_type, isliveneed) values (11, '0001', 'Аспирин', '4600001', 1, 1)");
        exec("insert into goods(id, code, name, barcode, box_type, isliveneed) values (12, '0002', 'Парацетамол', '4612345', 5, 0)");
        exec("insert into in_invoices(id, number_doc, date_doc, id_storage, id_orgs) values (101, '12', '2026-01-10', 1001, 1003)");
        exec("insert into in_invoices(id, number_doc, date_doc, id_storage, id_orgs) values (102, '13', '2026-02-10', 1002, 1001)");
        exec("insert into in_invoices(id, number_doc, date_doc, id_storage, id_orgs) values (103, '14', '2026-03-01', 1001, 1003)");
        exec("update in_invoices set date_shipping = date_doc");
        exec("insert into cards(id, id_goods, seria, barcode, id_producers, id_in_invoices_rows, price, nds, certificate) "
             "values (201, 11, 'AB1', '4600001999', 501, 301, 10, 10, 'C-1')");
        exec("insert into cards(id, id_goods, seria, gtin, id_producers, id_in_invoices_rows, price, nds) "
             "values (202, 11, 'O''Brien', '04600001999', 501, 302, 15, 10)");
        exec("insert into cards(id, id_goods, seria, gtin, id_in_invoices_rows, price, nds) values (203, 12, 'XY9', 'GT77', 303, 10, 10)");
        exec("insert into cards(id, id_goods, seria, id_in_invoices_rows, price, nds) values (205, 12, 'XY9', 305, 10, 10)");
        row(301, 101, 11, 201, 10, 4);
        row(302, 102, 11, 202, 5, 0);
        row(303, 103, 12, 203, 7, -1);
        row(304, 102, 11, 201, 3, 3);
        row(305, 103, 12, 205, 2, 2, false);
        exec("insert into out_invoices(id, date_doc, id_storage) values (801, '2026-02-01', 1001)");
        exec("insert into out_invoices_rows(id, id_out_invoices, id_in_invoices_rows, quantity, quantity_dnmr) "
             "values (811, 801, 301, 6, 1)");
        exec("insert into in_invoices_rows_block(id, isenabled) values (304, 1)");
        exec("insert into bad_s_letters(id, name, date_doc, date_reg) values (701, 'Письмо', '2026-04-01', '2026-04-05')");
        exec("insert into bad_series(id, id_bad_s_letters, seria, name, id_goods, param) values (601, 701, 'AB1', 'Аспирин', 11, 'Описание')");
        exec("insert into cards_bs(id, id_cards, id_bad_series, bs_type, bs_typename) values (201, 201, 601, 2, 'Брак')");
        connectDM();
    }

    static void row(qint64 id, qint64 invoice, qint64 goods, qint64 card, int quantity, int balance, bool reg = true)
    {
        exec("insert into in_invoices_rows(id, id_in_invoices, id_goods, id_cards, price, price_out, quantity, quantity_dnmr, "
             "nds, nds_out) values (?, ?, ?, ?, 12, 18, ?, 1, 10, 10)",
             {id, invoice, goods, card, quantity});
        if (reg)
            exec("insert into in_invoices_rows_reg(id, id_in_invoices_rows, balance, balance_dnmr, balance_isnot0) "
                 "values (?, ?, ?, 1, ?)",
                 {id, id, balance, balance != 0 ? 1 : 0});
    }

    // The row ids the statement lists, in order; the id sets saved as the loader saves them.
    QList<qint64> ids(const TCardsFilter& f)
    {
        TIDArray arr;
        const TCardsSql s = BuildCardsSQL(f, dm.get(), &arr);
        TFbTransaction tr(&db());
        TFbTransactionScope scope(tr);
        arr.Save(&tr);
        TFbQuery q(&tr);
        q.setSQL(s.sql);
        for (int i = 0; i < s.paramNames.size(); ++i)
            q.setParam(s.paramNames[i], s.paramValues[i]);
        QList<qint64> r;
        for (q.execute(); !q.eof(); q.next())
            r << q.value(QStringLiteral("ID")).toLongLong();
        return r;
    }
};

#endif // JOURNALS_TESTS_CARDSFIXTURE_H
