// Batches over two storages for the batch list's tests:
//   row 301: Анальгин (11), storage A, invoice 101 of 10.01, card 201 (AB1, barcode 4600001999), 12.50, balance 4;
//   row 302: Анальгин, storage B, invoice 102 of 10.02, card 202 (AA0), 20.00, balance 0;
//   row 304: Анальгин, storage B, invoice 102, card 201, 12.50, balance 3, blocked, card 201 in a rejected series;
//   row 303: Баралгин (12), storage A, invoice 103 of 01.03, card 203 (AB1, GTIN GT77, barcode 777), 12.75, balance 7;
//   row 305: Цитрамон (13), storage A, invoice 104 of 20.01, card 204, 30.00, balance 2.
// Анальгин and Баралгин share the metamizole MNN and goods group 901 of category 900; goods 15
// is in that group too and has no batch; goods 14 has none either. Баралгин is joined to
// Анальгин for the cash desk, and card 203 is in a valid supplier contract.
#ifndef JOURNALS_TESTS_CARDSQUERYFIXTURE_H
#define JOURNALS_TESTS_CARDSQUERYFIXTURE_H

#include "core/ScopedValue.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/kmFib.h"
#include "services/IniFiles.h"
#include "services/NoticeHook.h"
#include "shell/MyDBIniUnit.h"
#include "testkit/DataModuleTest.h"

#include <QCoreApplication>
#include <memory>

// Derived fixtures run this SetUp first and then switch settings through shared() or analogues()
// before they query. The static helpers insert one record each and fill in the columns the tests
// don't vary, while notices raised by the program are collected in a list that a test can inspect.
class CardsQueryFixture : public DataModuleTest
{
protected:
    // Must agree with the ids written out in the storage inserts of SetUp; invoice() takes them,
    // and tests pass them as the storage to search.
    static constexpr qint64 kStorageA = 1001;
    static constexpr qint64 kStorageB = 1002;

    struct TNotice
    {
        QString Text, Header;
        int Kind = 0;
    };

    void SetUp() override
    {
        // Linking tables stand before the ones they link, such as GOODS_GROUPS_REF before
        // GOODS_GROUPS and GOODS; keep to that when adding a table.
        clear({"IN_ORGS_SPEC", "IN_ORGS_CONTRACTS", "GOODS_GROUPS_REF", "GOODS_GROUPS", "GOODS_GROUPS_CAT",
               "IN_INVOICES_ROWS_BLOCK", "IN_INVOICES_ROWS_REG", "IN_INVOICES_ROWS", "IN_INVOICES", "CARDS_BS",
               "BAD_SERIES", "BAD_S_LETTERS", "CARDS", "GOODS_JOIN_CASH", "GOODS_ATTRIBUTES", "GOODS", "PRODUCERS",
               "ORGS"});
        // The tables cleared above don't include the settings, so these are reset separately.
        // Otherwise analogues(900, 1) from one test could add analogue rows to the lists of the
        // next.
        shared().EraseSection(QStringLiteral("cashAnalogue"));
        // Off by default, because the contract seeded below would move goods 12 to the front of
        // the lists.
        shared().WriteBool(QStringLiteral("common"), QStringLiteral("cashusecontracts"), false);
        connectDM();

        exec("insert into orgs(id, name, is_storage) values (1001, 'Склад А', 1)");
        exec("insert into orgs(id, name, is_storage) values (1002, 'Склад Б', 1)");
        exec("insert into orgs(id, name, is_in_orgs) values (1003, 'Поставщик', 1)");
        exec("insert into producers(id, name) values (501, 'Альфа')");
        goods(11, "0001", "Анальгин", "4600001", "Метамизол");
        goods(12, "0002", "Баралгин", "4612345", "Метамизол");
        goods(13, "0003", "Цитрамон", "4690000", "Кофеин");
        goods(14, "0004", "Аспирин", "4699999", "Ацетил");
        goods(15, "0005", "Темпалгин", "4698888", "Метамизол");
        exec("insert into goods_join_cash(id, id_goods, id_goods_join) values (1, 11, 12)");
        exec("insert into goods_groups_cat(id, name) values (900, 'Аналоги')");
        exec("insert into goods_groups(id, name, id_goods_groups_cat) values (901, 'Метамизол', 900)");
        // Gives link ids 9011, 9012 and 9015. Goods 13 and 14 stay outside the group, so they have
        // no analogues.
        for (int g : {11, 12, 15})
            exec("insert into goods_groups_ref(id, id_goods_groups, id_goods) values (?, 901, ?)", {9000 + g, g});
        invoice(101, "2026-01-10", kStorageA);
        invoice(102, "2026-02-10", kStorageB);
        invoice(103, "2026-03-01", kStorageA);
        invoice(104, "2026-01-20", kStorageA);
        // The card names row 301, which is inserted only further down. Row 304 uses the same card,
        // so its first receipt is row 301 in the other storage.
        exec("insert into cards(id, id_goods, seria, barcode, id_producers, id_in_invoices_rows, shelf_life) values "
             "(201, 11, 'AB1', '4600001999', 501, 301, '2020-01-01')");
        exec("insert into cards(id, id_goods, seria, id_in_invoices_rows) values (202, 11, 'AA0', 302)");
        exec("insert into cards(id, id_goods, seria, gtin, barcode, id_in_invoices_rows) values "
             "(203, 12, 'AB1', 'GT77', '777', 303)");
        exec("insert into cards(id, id_goods, seria, id_in_invoices_rows) values (204, 13, 'C1', 305)");
        // 12.5 and 12.75 differ as exact prices but share the whole part 12, which the search by
        // whole part relies on. The balances are written directly: no sale explains the 10 in and
        // 4 left.
        row(301, 101, 11, 201, "12.5", 10, 4);
        row(302, 102, 11, 202, "20", 5, 0);
        row(303, 103, 12, 203, "12.75", 7, 7);
        row(304, 102, 11, 201, "12.5", 3, 3);
        row(305, 104, 13, 204, "30", 2, 2);
        exec("insert into in_invoices_rows_block(id, isenabled) values (304, 1)");
        exec("insert into bad_s_letters(id, name) values (701, 'Письмо')");
        exec("insert into bad_series(id, id_bad_s_letters, seria, name) values (601, 701, 'AB1', 'Анальгин')");
        exec("insert into cards_bs(id, id_cards, id_bad_series, bs_type, bs_typename) values (201, 201, 601, 2, 'Брак')");
        // The wide period keeps the contract valid on the day of the run; a test that needs an
        // expired one moves date_end.
        exec("insert into in_orgs_contracts(id, number_doc, date_start, date_end) values (801, 'К-1', '2020-01-01', "
             "'2099-01-01')");
        // Goods 12 and barcode 777 together are those of card 203, so the contract points to row
        // 303.
        exec("insert into in_orgs_spec(id, id_in_orgs_contracts, id_goods, barcode) values (802, 801, 12, '777')");
    }

    // Created on the first call and reused after that, since it needs the open database; SetUp
    // already makes that call.
    TMyDBIniFile& shared()
    {
        if (!sharedIni)
            sharedIni = std::make_unique<TMyDBIniFile>(nullptr, &db());
        return *sharedIni;
    }
    // With Order 0 the analogues come after all main rows, with 1 right after their parent.
    // Category 900 is the seeded one.
    void analogues(qint64 Category, int Order)
    {
        shared().WriteInt64(QStringLiteral("cashAnalogue"), QStringLiteral("groupcategory"), Category);
        shared().WriteInteger(QStringLiteral("cashAnalogue"), QStringLiteral("order"), Order);
    }

    static void goods(qint64 id, const char* code, const char* name, const char* barcode, const char* mnn)
    {
        exec("insert into goods(id, code, name, barcode, mnn, dnmr) values (?, ?, ?, ?, ?, 1)",
             {id, QString::fromUtf8(code), QString::fromUtf8(name), QString::fromUtf8(barcode), QString::fromUtf8(mnn)});
    }
    static void invoice(qint64 id, const char* date, qint64 storage)
    {
        exec("insert into in_invoices(id, number_doc, date_doc, id_storage, id_orgs) values (?, ?, ?, ?, 1003)",
             {id, QString::number(id), QString::fromLatin1(date), storage});
    }
    // priceOut is passed as text, so 12.75 is not rounded on its way through a floating-point
    // number.
    static void row(qint64 id, qint64 invoice, qint64 goods, qint64 card, const char* priceOut, int quantity,
                    int balance)
    {
        exec("insert into in_invoices_rows(id, id_in_invoices, id_goods, id_cards, price_out, quantity, quantity_dnmr)"
             " values (?, ?, ?, ?, ?, ?, 1)",
             {id, invoice, goods, card, QString::fromLatin1(priceOut), quantity});
        // The non-zero flag is derived from the balance so that the two agree: 4 gives 1, 0 gives
        // 0. The record takes the id of its row.
        exec("insert into in_invoices_rows_reg(id, id_in_invoices_rows, balance, balance_dnmr, balance_isnot0) "
             "values (?, ?, ?, 1, ?)",
             {id, id, balance, balance != 0 ? 1 : 0});
    }

    // Declared before noticeHook, whose function appends here, so the list is built first and
    // destroyed last.
    QList<TNotice> notices;
    // Keeps the text, header and kind of a notice and drops the two numbers between them.
    const TScopedSetting<NoticeFunc> noticeHook{SetNoticeFunc, [this](const QString& text, const QString& header,
                                                                        int, int kind) {
                                                    notices.append({text, header, kind});
                                                }};
    std::unique_ptr<TMyDBIniFile> sharedIni;
};

#endif // JOURNALS_TESTS_CARDSQUERYFIXTURE_H
