// Storing sold checks: 1,000 checks of 5 rows stored the way the cash desk stores them (one
// transaction a check with its GUID, prepared statements, marks and payment links looked at),
// against the same rows inserted raw through one prepared statement a table in the same run.
// Usage: cash_bench [checks]
#include "bench/BenchSupport.h"
#include "cash/CashCheck.h"
#include "cash/CashStore.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/kmFib.h"
#include "platform/dataset/ClientDataSet.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QUuid>

namespace {

constexpr int kRowsPerCheck = 5;

void fill(TFbDatabase& db)
{
    FibExecSQL(QStringLiteral("insert into orgs (id, name) values (11, 'Аптека')"), {}, &db);
    for (int g = 0; g < kRowsPerCheck; ++g) {
        FibExecSQL(QStringLiteral("insert into goods (id, code, name, nds) values (:id, :code, :name, 10)"),
                   {100 + g, QString::number(1000 + g), QStringLiteral("Товар %1").arg(g)}, &db);
    }
}

void addRows(TCashCheck& check)
{
    TDataSet* rows = check.TaThis();
    for (int g = 0; g < kRowsPerCheck; ++g) {
        rows->Append();
        rows->FieldByName(QStringLiteral("ID_GOODS"))->SetAsLargeInt(100 + g);
        rows->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Товар %1").arg(g));
        rows->FieldByName(QStringLiteral("PRICE"))->SetAsCurrency(Currency::fromDouble(10.5 + g));
        rows->FieldByName(QStringLiteral("QUANTITY"))->SetAsLargeInt(1 + g % 2);
        rows->FieldByName(QStringLiteral("QUANTITY_DNMR"))->SetAsInteger(1);
        rows->FieldByName(QStringLiteral("NDS"))->SetAsInteger(10);
        if (g == 0)
            rows->FieldByName(QStringLiteral("MARKS_BARCODES"))->SetAsString(QStringLiteral("0104600000000001215ABCDEF"));
        rows->Post();
    }
}

double storeChecks(TFbDatabase& db, TCashCheck& check, int checks)
{
    TCashDocParams p;
    p.STORAGE = 11;
    p.PAYTYPE = 1;
    p.CASHSERIALNUMBER = QStringLiteral("0001");
    TCashStoreCache cache(db);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < checks; ++i) {
        TCashStoreOptions o;
        o.CheckGuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        p.CASHNUMBERDOC = i + 1;
        SaveCashGroups(db, {TCashStoreGroup{p, check.TaThis()}}, o, &cache);
    }
    return seconds(t);
}

double rawChecks(TFbDatabase& db, int checks)
{
    QElapsedTimer t;
    t.start();
    TFbTransaction tr(&db);
    tr.setParams(true, false, true);
    TFbQuery header(&tr), row(&tr);
    header.setSQL(QStringLiteral("insert into out_invoices (doc_status, date_doc, id_storage, cash_pay_type) "
                                 "values (1, current_date, 11, 1) returning id"));
    row.setSQL(QStringLiteral("insert into out_invoices_rows (id_out_invoices, quantity, id_goods, nds, price) "
                              "values (:i, :q, :g, 10, :p)"));
    for (int i = 0; i < checks; ++i) {
        tr.start();
        header.execute();
        const qint64 id = header.value(0).toLongLong();
        header.close();
        for (int g = 0; g < kRowsPerCheck; ++g) {
            row.setParam(0, id);
            row.setParam(1, 1 + g % 2);
            row.setParam(2, 100 + g);
            row.setParam(3, 10.5 + g);
            row.execute();
        }
        tr.commit();
    }
    return seconds(t);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int checks = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000;
    QTemporaryDir dir;
    TFbDatabase db;
    CreateBenchDatabase(db, dir.filePath(QStringLiteral("bench.fdb")));
    fill(db);
    TCashCheck check;
    check.OpenEmpty();
    addRows(check);
    // One warm-up check each, then the runs.
    storeChecks(db, check, 1);
    rawChecks(db, 1);
    const double raw = rawChecks(db, checks);
    const double stored = storeChecks(db, check, checks);
    std::printf("checks %d of %d rows: stored %.3f s, raw %.3f s, ratio %.2f\n", checks, kRowsPerCheck, stored, raw,
                stored / raw);
    return 0;
}
