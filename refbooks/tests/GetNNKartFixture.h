// Batches of two goods over two storages for the batch-card picker's tests:
//   row 301: goods 11, storage A, invoice "1" of 10.01, card 201 (AB1, Альфа), price 12.50, balance 4;
//   row 302: goods 11, storage B, invoice "2" of 10.02, card 202 (AA0, Бета), price 20.00, balance 0;
//   row 304: goods 11, storage B, invoice "2", card 201 moved from A, price 12.50, balance 3, blocked,
//            card 201 in a rejected series;
//   row 303: goods 12, storage A, invoice "3" of 01.03, card 203 (AB1, Бета), price 12.75, balance 7.
// Goods 12 is joined to goods 11 for the cash desk.
#ifndef REFBOOKS_TESTS_GETNNKARTFIXTURE_H
#define REFBOOKS_TESTS_GETNNKARTFIXTURE_H

#include "refbooks/tests/RefDMTest.h"

class GetNNKartFixture : public RefDMTest
{
protected:
    static constexpr qint64 kStorageA = 1001;
    static constexpr qint64 kStorageB = 1002;

    void SetUp() override
    {
        ConnectDM({"IN_INVOICES_ROWS_BLOCK", "IN_INVOICES_ROWS_REG", "IN_INVOICES_ROWS", "IN_INVOICES", "CARDS_BS",
                   "BAD_SERIES", "BAD_S_LETTERS", "CARDS", "GOODS_JOIN_CASH", "GOODS_ATTRIBUTES", "GOODS",
                   "PRODUCERS", "ORGS"});
        exec("insert into orgs(id, name, is_storage) values (1001, 'Склад А', 1)");
        exec("insert into orgs(id, name, is_storage) values (1002, 'Склад Б', 1)");
        exec("insert into orgs(id, name, is_in_orgs) values (1003, 'Поставщик', 1)");
        exec("insert into producers(id, name) values (501, 'Альфа')");
        exec("insert into producers(id, name) values (502, 'Бета')");
        exec("insert into goods(id, code, name, barcode, mnn) values (11, '0001', 'Аспирин', '4600001', 'Ацетилсалицил')");
        exec("insert into goods(id, code, name, barcode, mnn) values (12, '0002', 'Парацетамол', '4612345', "
             "'Парацетамол')");
        exec("insert into goods_join_cash(id, id_goods, id_goods_join) values (1, 11, 12)");
        exec("insert into in_invoices(id, number_doc, date_doc, id_storage, id_orgs) values (101, '1', '2026-01-10', "
             "1001, 1003)");
        exec("insert into in_invoices(id, number_doc, date_doc, id_storage, id_orgs) values (102, '2', '2026-02-10', "
             "1002, 1001)");
        exec("insert into in_invoices(id, number_doc, date_doc, id_storage, id_orgs) values (103, '3', '2026-03-01', "
             "1001, 1003)");
        exec("insert into cards(id, id_goods, seria, barcode, gtin, id_producers, id_in_invoices_rows) values "
             "(201, 11, 'AB1', '4600001999', null, 501, 301)");
        exec("insert into cards(id, id_goods, seria, id_producers, id_in_invoices_rows) values (202, 11, 'AA0', 502, 302)");
        exec("insert into cards(id, id_goods, seria, gtin, id_producers, id_in_invoices_rows) values "
             "(203, 12, 'AB1', 'GT77', 502, 303)");
        row(301, 101, 11, 201, "12.5", 10, 4);
        row(302, 102, 11, 202, "20", 5, 0);
        row(303, 103, 12, 203, "12.75", 7, 7);
        row(304, 102, 11, 201, "12.5", 3, 3);
        exec("insert into in_invoices_rows_block(id, isenabled) values (304, 1)");
        exec("insert into bad_s_letters(id, name) values (701, 'Письмо')");
        exec("insert into bad_series(id, id_bad_s_letters, seria, name) values (601, 701, 'AB1', 'Аспирин')");
        exec("insert into cards_bs(id, id_cards, id_bad_series, bs_type, bs_typename) values (201, 201, 601, 2, 'Брак')");
    }

    static void row(qint64 id, qint64 invoice, qint64 goods, qint64 card, const char* priceOut, int quantity,
                    int balance)
    {
        // The row's own balance column is not the batch's balance: the balance row is.
        exec("insert into in_invoices_rows(id, id_in_invoices, id_goods, id_cards, price_out, quantity, quantity_dnmr,"
             " balance) values (?, ?, ?, ?, ?, ?, 1, 99)",
             {id, invoice, goods, card, QString::fromLatin1(priceOut), quantity});
        exec("insert into in_invoices_rows_reg(id, id_in_invoices_rows, balance, balance_dnmr, balance_isnot0) "
             "values (?, ?, ?, 1, ?)",
             {id, id, balance, balance != 0 ? 1 : 0});
    }
};

#endif // REFBOOKS_TESTS_GETNNKARTFIXTURE_H
