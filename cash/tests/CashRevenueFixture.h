// A seeded day for the revenue summary: two cash checks (one before, one after noon, the second
// on the discount card's basis), a wholesale invoice that is not counted, a check of the next day,
// a return joined to the first check, a client payment, and a supplier contract for the sold goods.
#ifndef CASH_TESTS_CASHREVENUEFIXTURE_H
#define CASH_TESTS_CASHREVENUEFIXTURE_H

#include "cash/tests/CashFixture.h"

#include "cash/CashRevenue.h"
#include "shell/MyDBIniUnit.h"

class CashRevenueTest : public CashTest
{
protected:
    void SetUp() override
    {
        CashTest::SetUp();
        exec("delete from doc_reasons where id between 201 and 205");
        exec("insert into doc_reasons (id, name, is_cash_reason) values (201, 'Розница', 1)");
        exec("insert into doc_reasons (id, name, is_cash_reason) values (202, 'Розница дисконт', 1)");
        exec("insert into doc_reasons (id, name, is_cash_reason) values (203, 'Возврат розницы', 1)");
        exec("insert into doc_reasons (id, name, is_cash_reason) values (204, 'Оптовая продажа', 0)");
        exec("insert into doc_reasons (id, name, is_cash_reason) values (205, 'Предоплата', 1)");
        exec("insert into orgs (id, name) values (12, 'Аптека 2')");
        exec("insert into cards (id, id_goods, barcode, price) values (61, 71, '4600001', 80)");
        exec("update in_invoices_rows set id_cards = 61 where id = 91");
        // Sales: 2 x 100 at 10:15, 1 x 90 on the discount basis at 13:30, a wholesale one of 500.
        sale(301, "10:15", 201, 11, {{401, 91, 71, 2, 200}});
        sale(302, "13:30", 202, 11, {{402, 91, 71, 1, 90}});
        sale(303, "11:00", 204, 11, {{403, 92, 72, 10, 500}});
        sale(304, "12:00", 201, 11, {{404, 91, 71, 1, 100}}, "2024-03-02");
        // A return of one package of the first check at 14:00.
        exec("insert into in_invoices (id, date_doc, time_doc, id_storage, id_doc_reasons) values "
             "(82, '2024-03-01', '14:00', 11, 203)");
        exec("insert into in_invoices_rows (id, id_in_invoices, id_goods, id_cards, quantity, quantity_dnmr, price, "
             "summary_price) values (95, 82, 71, 61, 1, 1, 100, 100)");
        exec("insert into in_invoices_rows_join (id, id_in_invoices_rows, id_out_invoices_rows) values (1, 95, 401)");
        exec("insert into in_payments (id, date_doc, time_doc, id_storage, id_doc_reasons, summary) values "
             "(501, '2024-03-01', '15:00', 11, 205, 1000)");
        exec("insert into in_orgs_contracts (id, date_start, date_end, bonus_percent) values (601, '2024-01-01', "
             "'2024-12-31', 5)");
        exec("insert into in_orgs_spec (id, id_in_orgs_contracts, id_goods, barcode) values (611, 601, 71, '4600001')");
        exec("insert into goods_attributes (id, id_goods, id_storage, box) values (621, 71, 11, 'A1')");
        TMyDBIniFile shared(nullptr, *dm->Ini());
        shared.SetDocReasonFor(QStringLiteral("Default"), QString(), 201);
        shared.SetDocReasonFor(QStringLiteral("Diskont"), QString(), 202);
        shared.SetDocReasonReturnFor(QStringLiteral("Default"), 203);
        // A basis that is not a number is not configured; it never reaches the query's text.
        shared.WriteString(QStringLiteral("common"), QStringLiteral("Diskont1osnov"), QStringLiteral("202 or 1=1"));
        bases = TCashRevenueBases::Read(shared);
    }
    void TearDown() override
    {
        // What the next test's seeding would trip over (batches point to cards).
        for (const char* table :
             {"IN_INVOICES_ROWS_JOIN", "IN_PAYMENTS", "IN_ORGS_SPEC", "IN_ORGS_CONTRACTS", "GOODS_ATTRIBUTES",
              "OUT_INVOICES_ROWS", "OUT_INVOICES", "IN_INVOICES_ROWS", "IN_INVOICES", "CARDS", "DOC_REASONS"})
            exec(QStringLiteral("delete from ") + QString::fromLatin1(table));
        CashTest::TearDown();
    }

    struct Row
    {
        qint64 id, idBatch, idGoods, quantity;
        double summa;
    };
    static void sale(qint64 id, const char* time, qint64 basis, qint64 storage, const QList<Row>& rows,
                     const char* date = "2024-03-01")
    {
        exec("insert into out_invoices (id, date_doc, time_doc, id_storage, id_doc_reasons, cash_serial_num, "
             "cash_session) "
             "values (?, ?, ?, ?, ?, 'K1', '7')",
             {id, QDate::fromString(QString::fromLatin1(date), Qt::ISODate),
              QTime::fromString(QString::fromLatin1(time)), storage, basis});
        for (const Row& r : rows)
            exec("insert into out_invoices_rows (id, id_out_invoices, id_in_invoices_rows, id_goods, quantity, "
                 "quantity_dnmr, "
                 "price, summary_price, cash_section) values (?, ?, ?, ?, ?, 1, ?, ?, 2)",
                 {r.id, id, r.idBatch, r.idGoods, r.quantity, r.summa / double(r.quantity), r.summa});
    }

    TCashRevenueOptions day() const
    {
        TCashRevenueOptions o;
        o.MinDate = o.MaxDate = QDate(2024, 3, 1);
        return o;
    }

    std::unique_ptr<TClientDataSet> run(const TCashRevenueOptions& o)
    {
        const TCashRevenueQuery q = BuildCashRevenueQuery(o, bases);
        auto result = std::make_unique<TClientDataSet>();
        dm->ReadQuery(result.get(), q.SQL, q.ParamNames, q.ParamValues);
        return result;
    }

    static QVariant value(TDataSet& ds, const char* field)
    {
        return ds.FieldByName(QString::fromLatin1(field))->AsVariant();
    }
    static double num(TDataSet& ds, const char* field) { return ds.FieldByName(QString::fromLatin1(field))->AsFloat(); }
    // Moves to the row of the summary type (null for goods, 1 for payments).
    static bool goTo(TDataSet& ds, bool payments)
    {
        for (ds.First(); !ds.Eof(); ds.Next())
            if (ds.FieldByName(QStringLiteral("SUMMARY_TYPE"))->IsNull() != payments)
                return true;
        return false;
    }

    TCashRevenueBases bases;
};

#endif // CASH_TESTS_CASHREVENUEFIXTURE_H
