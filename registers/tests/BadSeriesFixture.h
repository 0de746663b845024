// A database seeded for the rejected-series book:
//   letters 1 "П-1" (10.01.2026), 2 "П-2" (01.03.2026), 3 "Отмена" (01.04.2026, a repeal letter);
//   producers 501 "Альфа", 502 "Бета"; goods 11 "Аспирин Кардио таб" (Альфа), 12 and 13 of the
//   synonym group 900, 14 "Парацетамол", 15 "Аспирин Кардио таб" without a producer;
//   series registered to goods 11: 101 "AB-1", 102 "XYZ123", 103 all series; series 107 "S-9"
//   registered to goods 12; barcode series 104 (4600001, "B-7") and 105 (4600002, all series);
//   106 "Парацетамол" "P-5" by name; 108 and 109 of letters 1 and 2 on barcode 4700000;
//   110 on barcode 4800000 repealed by letter 3; 111 "Ибупрофен Форте капсулы" "I-1".
#ifndef REGISTERS_TESTS_BADSERIESFIXTURE_H
#define REGISTERS_TESTS_BADSERIESFIXTURE_H

#include "core/ScopedValue.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/kmFib.h"
#include "gui/kmShowHintAlert.h"
#include "gui/kmShowHintUnit.h"
#include "services/IniFiles.h"
#include "services/kmFiles.h"
#include "testkit/DataModuleTest.h"
#include "testkit/TestUser.h"

#include <QDir>
#include <QTemporaryDir>
#include <QWidget>

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <memory>

// Gives every test the same small book of rejected series and the helpers to extend it. SetUp
// empties the tables and inserts the rows in order of reference: letters and goods before the
// series and registrations that name them. The series, reg and batch helpers write single records,
// while call and firstRow read a result back in a transaction of their own. Expected counts in the
// tests rest on these rows, so a row added here changes them. Alerts live outside the fixture, and
// TearDown closes them.
class BadSeriesTest : public DataModuleTest
{
protected:
    void SetUp() override
    {
        // Referring tables come before the ones they refer to: series before letters, invoice rows
        // before cards, and ORGS last because invoices name a storage.
        clear({"CARDS_BS", "IN_INVOICES_ROWS_REG", "IN_INVOICES_ROWS", "IN_INVOICES", "CARDS",
               "BAD_SERIES_REPEAL_CHECK", "BAD_SERIES_REG", "BAD_SERIES", "BAD_S_LETTERS", "GOODS_GLOSSARY", "GOODS",
               "PRODUCERS", "COUNTRIES", "ORGS"});
        // The settings row is not among the cleared tables, so values changed by an earlier test
        // are put back here.
        exec("update db_vars set bs_repeal_need_confirm = 0, bs_find_percent = 0, goods_with_producers = 1");
        exec("insert into orgs (id, name, is_storage) values (21, 'Склад', 1)");
        // The one invoice, on storage 21. The batch helper puts its rows into it, so a scan by
        // storage finds them under 21.
        exec("insert into in_invoices (id, number_doc, date_doc, id_storage, id_orgs) values (1, '1', '2026-01-05', 21, 21)");
        exec("insert into bad_s_letters (id, name, date_doc, date_reg, organ_type) values (1, 'П-1', '2026-01-10', '2026-01-11', 1)");
        exec("insert into bad_s_letters (id, name, date_doc, date_reg, organ_type) values (2, 'П-2', '2026-03-01', '2026-03-02', 4)");
        exec("insert into bad_s_letters (id, name, date_doc, date_reg) values (3, 'Отмена', '2026-04-01', '2026-04-02')");
        exec("insert into countries (id, name) values (71, 'Россия')");
        exec("insert into producers (id, name, id_countries) values (501, 'Альфа', 71)");
        exec("insert into producers (id, name) values (502, 'Бета')");
        exec("insert into goods (id, name, id_producers) values (11, 'Аспирин Кардио таб', 501)");
        // 12 and 13 have different names and no producer; the group number alone ties them.
        exec("insert into goods (id, name, id_group_bad_series) values (12, 'Анальгин', 900)");
        exec("insert into goods (id, name, id_group_bad_series) values (13, 'Баралгин', 900)");
        exec("insert into goods (id, name) values (14, 'Парацетамол')");
        // The same name as goods 11, so a match by name has two candidates and the producer has to
        // decide between them.
        exec("insert into goods (id, name) values (15, 'Аспирин Кардио таб')");
        series(101, 1, "Аспирин", "AB-1");
        series(102, 1, "Аспирин", "XYZ123");
        series(103, 1, "Аспирин", "все серии");
        reg(101, 11, 501);
        reg(102, 11, 501);
        reg(103, 11, 501);
        series(107, 1, "Анальгин", "S-9");
        // Producer 0 is stored as null: registered to goods, but to no producer.
        reg(107, 12, 0);
        series(104, 1, "Нечто", "B-7", "4600001");
        series(105, 1, "Нечто", "-", "4600002");
        series(106, 1, "Парацетамол", "P-5");
        // 108 and 109 agree in name, series and barcode and differ only in the letter, dated
        // 10.01.2026 and 01.03.2026.
        series(108, 1, "Поздний", "L1", "4700000");
        series(109, 2, "Поздний", "L1", "4700000");
        series(110, 1, "Отменённый", "R1", "4800000");
        // The series helper has no argument for a repeal letter, so it is set afterwards.
        exec("update bad_series set id_bad_s_letters_repeal = 3 where id = 110");
        series(111, 1, "Ибупрофен Форте капсулы", "I-1");
    }

    // Without a barcode the column gets null, not an empty text. Name and series go through UTF-8
    // because they hold Cyrillic; a barcode is plain Latin-1.
    static void series(qint64 id, qint64 letter, const char* name, const char* seria, const char* barcode = nullptr)
    {
        exec("insert into bad_series (id, id_bad_s_letters, name, seria, barcode) values (?, ?, ?, ?, ?)",
             {id, letter, QString::fromUtf8(name), QString::fromUtf8(seria),
              barcode ? QVariant(QString::fromLatin1(barcode)) : QVariant::fromValue(nullptr)});
    }
    // The row's own id is not passed. A producer of 0 becomes null, and the tests read it back as
    // 0.
    static void reg(qint64 series, qint64 goods, qint64 producer)
    {
        exec("insert into bad_series_reg (id_bad_series, id_goods, id_producers) values (?, ?, ?)",
             {series, goods, producer ? QVariant(producer) : QVariant::fromValue(nullptr)});
    }
    // The first value of a statement that writes (a selectable procedure), committed.
    static QVariant call(const char* sql, const QVariantList& values = {})
    {
        TFbTransaction tr(&db());
        tr.setParams(true, false, false);
        TFbTransactionScope scope(tr);
        TFbQuery q(&tr);
        q.setSQL(QString::fromUtf8(sql));
        for (int i = 0; i < values.size(); ++i)
            q.setParam(i, values[i]);
        q.execute();
        // Taken before the query is closed and the transaction committed. A statement without rows
        // gives an invalid QVariant, which converts to 0 or an empty text.
        const QVariant r = q.eof() ? QVariant() : q.value(0);
        q.close();
        scope.commit();
        return r;
    }
    // The columns of the first row of a select with positional parameters.
    static QVariantList firstRow(const QString& sql, const QVariantList& values = {})
    {
        TFbTransaction tr(&db());
        TFbTransactionScope scope(tr);
        TFbQuery q(&tr);
        q.setSQL(sql);
        for (int i = 0; i < values.size(); ++i)
            q.setParam(i, values[i]);
        q.execute();
        // No row gives an empty list, so a caller checks the size before it indexes.
        QVariantList r = q.eof() ? QVariantList{} : q.row();
        q.close();
        scope.commit();
        return r;
    }

    void TearDown() override
    {
        // Alerts left open would turn up in notices() of the next test.
        CloseHints();
        DataModuleTest::TearDown();
    }

    // One text for each open alert, as "header|message", so a test can search both parts at once.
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
        // Makes the missing parent folders too. Without the variable the function has already
        // returned and nothing is written.
        QDir().mkpath(folder);
        Widget->grab().save(folder + u'/' + QString::fromLatin1(Name));
    }
    // A batch: card, incoming row and, with Balance, its balance record.
    static void batch(qint64 card, qint64 goods, const char* seria, qint64 producer, qint64 row, int balance, bool reg = true)
    {
        // Updates the card when the id exists, so one card can come in through several rows: card
        // 201 with rows 301 and 302. The later call's goods, series and producer then stand.
        exec("update or insert into cards (id, id_goods, seria, id_producers) values (?, ?, ?, ?) matching (id)",
             {card, goods, QString::fromUtf8(seria), producer ? QVariant(producer) : QVariant::fromValue(nullptr)});
        exec("insert into in_invoices_rows(id, id_in_invoices, id_goods, id_cards, price, price_out, quantity, quantity_dnmr, "
             "nds, nds_out) values (?, 1, ?, ?, 12, 18, 5, 1, 10, 10)",
             {row, goods, card});
        // The balance record takes the id of its incoming row. A balance of 4 sets balance_isnot0
        // to 1 and a balance of 0 sets it to 0; with reg false there is no record at all, which is
        // not the same as no stock.
        if (reg)
            exec("insert into in_invoices_rows_reg(id, id_in_invoices_rows, balance, balance_dnmr, balance_isnot0) "
                 "values (?, ?, ?, 1, ?)",
                 {row, row, balance, balance != 0 ? 1 : 0});
    }

    // Declared before exeName, whose initializer uses its path. Members are destroyed in reverse,
    // so the folder outlasts the setting that points into it.
    QTemporaryDir appFolder;
    const TScopedSetting<QString> exeName{SetAppExeFileName, appFolder.path() + QStringLiteral("/shop")};
    // Tests add a right to its Refused list to act as a user without it.
    std::unique_ptr<TestUser> user = std::make_unique<TestUser>(qApp);
};

#endif // REGISTERS_TESTS_BADSERIESFIXTURE_H
