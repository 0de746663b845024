// The sales history of the sales journal's tests, with payment links and a sold row of zero
// quantity, for the sales statement: goods 71 sold 2 + 5 over two days, goods 72 half a pack, goods
// 73 three on one day, goods 74 a zero quantity.
#ifndef JOURNALS_TESTS_SALESSTATEMENTFIXTURE_H
#define JOURNALS_TESTS_SALESSTATEMENTFIXTURE_H

#include "journals/SalesStatementQuery.h"
#include "journals/tests/OutJournalGoodsFixture.h"
#include "dbkit/FbDataSet.h"

class SalesStatementTest : public OutJournalGoodsTest
{
protected:
    void SetUp() override
    {
        for (const char* table : {"GOODS_OUT_PLAN_ROWS", "GOODS_OUT_PLAN_HEADERS", "IN_PAYMENT_JOINS", "IN_PAYMENTS",
                                  "GOODS_REGISTRIES"})
            exec(QStringLiteral("delete from ") + QString::fromLatin1(table));
        OutJournalGoodsTest::SetUp();
        exec("update cards set barcode = '46' || id, price_first = 8");
        exec("insert into goods (id, code, name) values (74, '1004', 'Вата')");
        exec("insert into out_invoices_rows (id, id_out_invoices, id_goods, quantity, quantity_dnmr, price, "
             "summary_price, nds) values (305, 202, 74, 0, 1, 5, 0, 0)");
        exec("insert into in_payments (id, date_doc) values (401, '2024-03-10')");
        exec("insert into in_payment_joins (id, id_in_payments, id_out_invoices_rows, quantity, quantity_dnmr, summary) "
             "values (501, 401, 301, 1, 1, 15)");
        exec("insert into goods_registries (id, id_goods, id_storage, abc, balance, balance_dnmr) "
             "values (601, 71, null, 'A1', 40, 1)");
    }

    // A whole period of March 2024.
    static TSalesStatementFilter march()
    {
        TSalesStatementFilter f;
        f.minDate = QDate(2024, 3, 1);
        f.maxDate = QDate(2024, 3, 31);
        f.order = 0;
        return f;
    }
    // The statement's rows for the filter, every row fetched.
    struct TRows
    {
        std::unique_ptr<TFbTransaction> tr;
        std::unique_ptr<TFbDataSet> ds;
        TFbDataSet* operator->() const { return ds.get(); }
    };
    TRows rows(const TSalesStatementFilter& Filter)
    {
        TOutJournalGoodsSql s = BuildSalesStatementSQL(Filter, dm.get());
        TRows r;
        r.tr = std::make_unique<TFbTransaction>(&db());
        r.tr->setParams(true, false, false);
        r.tr->ensureStarted();
        s.ids.Save(r.tr.get());
        r.ds = std::make_unique<TFbDataSet>(r.tr.get());
        r.ds->SetSQL(s.Text());
        for (const auto& [name, v] : s.params)
            r.ds->Query()->setParam(name, v);
        r.ds->Open();
        r.ds->FetchAll();
        return r;
    }
    // A value of the row of the goods item.
    static QVariant valueOf(const TRows& R, qint64 Goods, const char* Field)
    {
        for (R->First(); !R->Eof(); R->Next())
            if (R->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt() == Goods)
                return R->FieldByName(QString::fromLatin1(Field))->Value();
        return QVariant();
    }
};

#endif // JOURNALS_TESTS_SALESSTATEMENTFIXTURE_H
