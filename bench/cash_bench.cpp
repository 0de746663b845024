// Sold checks: 1,000 checks of 5 rows entered in a cash window, closed with "ЧЕК" against a stand-in
// register script and stored, and the same checks stored alone the way the cash desk stores them
// (one transaction a check with its GUID, prepared statements kept), against the same rows inserted
// raw through one prepared statement a table in the same run. The floor of the window's close is
// its own durable writes: the same count of whole files replaced (write, sync, rename) and journal
// lines appended and synced, of the same sizes, in the same folder, without the cash desk; it is
// measured after each slice of closes, on that slice's writes, so that a noisy machine weighs both
// alike.
// Usage: cash_bench [checks]
#include "bench/BenchHost.h"
#include "bench/BenchSupport.h"
#include "cash/CashCloseFeature.h"
#include "cash/CashPayTypesFeature.h"
#include "cash/CashPrint.h"
#include "cash/CashSession.h"
#include "cash/CashUnit.h"
#include "datamodule/DBMainUnit.h"
#include "gui/WindowLayer.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"
#include "cash/CashCheck.h"
#include "cash/CashStore.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/kmFib.h"
#include "platform/dataset/ClientDataSet.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

constexpr int kRowsPerCheck = 5;
// Checks closed between two measures of the floor.
constexpr int kSliceChecks = 50;

void fill(TFbDatabase& db)
{
    FibExecSQL(QStringLiteral("insert into orgs (id, name) values (11, 'Аптека')"), {}, &db);
    FibExecSQL(QStringLiteral("insert into doc_reasons (id, code, name) values (601, 'N', 'Наличные')"), {}, &db);
    FibExecSQL(QStringLiteral("insert into in_invoices (id, date_doc, id_storage) values (81, '2024-02-20', 11)"), {}, &db);
    for (int g = 0; g < kRowsPerCheck; ++g) {
        FibExecSQL(QStringLiteral("insert into goods (id, code, name, nds) values (:id, :code, :name, 10)"),
                   {100 + g, QString::number(1000 + g), QStringLiteral("Товар %1").arg(g)}, &db);
        FibExecSQL(QStringLiteral("insert into in_invoices_rows (id, id_in_invoices, id_goods, quantity, quantity_dnmr, "
                                  "price, price_out, nds, nds_out, balance, balance_dnmr) values (:id, 81, :g, 100000, "
                                  "1, 5, :p, 10, 10, 100000, 1)"),
                   {200 + g, 100 + g, 10.5 + g}, &db);
    }
    TMyDBIniFile(nullptr, &db).WriteString(QStringLiteral("common"), QStringLiteral("Defaultosnov"), QStringLiteral("601"));
}

// A register that answers every check.
const char* const benchRegister = R"(var ResultSerialNumber, ResultSessionNumber, ResultDocumentNumber: string;
var ResultSerialNumberFN, ResultRegNumberFN, ResultDocumentNumberFN, ResultDocumentSignFN: string;
var Printed: Integer;
procedure CASH_Execute;
begin
  Printed := Printed + 1;
  ResultSerialNumber := 'KKT-1';
  ResultSessionNumber := '1';
  ResultDocumentNumber := IntToStr(Printed);
  ResultSerialNumberFN := 'FN-1';
  ResultRegNumberFN := 'RN-1';
  ResultDocumentNumberFN := IntToStr(Printed);
  ResultDocumentSignFN := 'S';
end;
begin
end.
)";

// Checks entered in a cash window and closed with "ЧЕК"; -1 when one was not stored.
double closeChecks(TCashForm& form, int checks)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < checks; ++i) {
        TDataSet* rows = form.Check()->TaThis();
        for (int g = 0; g < kRowsPerCheck; ++g) {
            rows->Append();
            rows->FieldByName(QStringLiteral("ID"))->SetAsLargeInt(200 + g);
            rows->FieldByName(QStringLiteral("ID_GOODS"))->SetAsLargeInt(100 + g);
            rows->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Товар %1").arg(g));
            rows->FieldByName(QStringLiteral("PRICE"))->SetAsCurrency(Currency::fromDouble(10.5 + g));
            rows->FieldByName(QStringLiteral("PRICE_OUT"))->SetAsCurrency(Currency::fromDouble(10.5 + g));
            rows->FieldByName(QStringLiteral("QUANTITY"))->SetAsLargeInt(1 + g % 2);
            rows->FieldByName(QStringLiteral("QUANTITY_DNMR"))->SetAsInteger(1);
            rows->FieldByName(QStringLiteral("NDS"))->SetAsInteger(10);
            rows->Post();
        }
        form.ActionNew->trigger();
        if (form.Check()->RowCount() != 0)
            return -1;
    }
    return seconds(t);
}

// The durable writes of the cash desk's files, as the sync points report them.
struct TDurableWrites
{
    int Replaced = 0;      // whole files replaced
    qint64 ReplacedBytes = 0;
    int Appended = 0;      // journal lines appended and synced
    qint64 AppendedBytes = 0;

    TDurableWrites& operator+=(const TDurableWrites& Other)
    {
        Replaced += Other.Replaced;
        ReplacedBytes += Other.ReplacedBytes;
        Appended += Other.Appended;
        AppendedBytes += Other.AppendedBytes;
        return *this;
    }
};

// The same writes without the cash desk: each file replaced the way QSaveFile does it, each line
// appended and synced.
double durableFloor(const QString& folder, const TDurableWrites& w)
{
    const QByteArray file(w.Replaced ? int(w.ReplacedBytes / w.Replaced) : 0, 'x');
    const QByteArray line(w.Appended ? int(w.AppendedBytes / w.Appended) : 0, 'y');
    const QString name = folder + QStringLiteral("/floor.cds"), journal = folder + QStringLiteral("/floor.jnl");
    QFile::remove(journal);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < w.Replaced; ++i) {
        QSaveFile f(name);
        if (!f.open(QIODevice::WriteOnly) || f.write(file) != file.size() || !f.commit())
            return -1;
    }
    QFile j(journal);
    if (!j.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return -1;
    for (int i = 0; i < w.Appended; ++i)
        if (j.write(line) != line.size() || ::fdatasync(j.handle()) != 0)
            return -1;
    return seconds(t);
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
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const TWindowLayer windowLayer;
    const int checks = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000;
    QTemporaryDir dir;
    SetAppExeFileName(dir.filePath(QStringLiteral("ostprice")));
    TFbDatabase db;
    const QString path = dir.filePath(QStringLiteral("bench.fdb"));
    CreateBenchDatabase(db, path);
    fill(db);

    // The cash window with its features and the stand-in register.
    TBenchHost host;
    const TRegistration<IDMHost> hostRegistration{&host};
    auto dm = std::make_unique<TDM>(&app);
    dm->UIBDB()->setDatabaseName(path);
    dm->FibDB()->setDatabaseName(path);
    dm->Connect(false);
    const QString script = dir.filePath(QStringLiteral("register.pas"));
    QFile f(script);
    f.open(QIODevice::WriteOnly);
    f.write(benchRegister);
    f.close();
    AppIniFile().SetCurrentStorage(11);
    AppIniFile().SetCashPrintDelay(0);
    AppIniFile().SetCashScriptName(script);
    RegisterCashPayTypesFeature();
    RegisterCashPrintFeature();
    RegisterCashCloseFeature();
    double closed = 0, floor = 0, closedCpu = 0;
    TDurableWrites writes;
    const QString cashFolder = QFileInfo(TCashSession::FileNameFor(QStringLiteral("CashForm"))).absolutePath();
    std::printf("folder of the cash desk's files: %s\n", cashFolder.toUtf8().constData());
    printLoad("at the start");
    {
        TCashForm form;
        form.SetStopRestoreCashSession(true);
        form.NewOpen();
        form.SetCashAutonomous(false);
        closeChecks(form, 1);
        for (int done = 0; done < checks && closed >= 0;) {
            const int slice = std::min(kSliceChecks, checks - done);
            TDurableWrites sliceWrites;
            SetCashSyncHook([&sliceWrites](const char* Call, const QString&, QIODevice* Out, const QByteArray& Data) {
                if (qstrcmp(Call, "write") != 0)
                    return;
                // A whole file goes into a new temporary file; a journal line is appended.
                if (qobject_cast<QTemporaryFile*>(Out)) {
                    ++sliceWrites.Replaced;
                    sliceWrites.ReplacedBytes += Data.size();
                } else {
                    ++sliceWrites.Appended;
                    sliceWrites.AppendedBytes += Data.size();
                }
            });
            const double cpu0 = cpuSeconds();
            const double t = closeChecks(form, slice);
            const double cpu = cpuSeconds() - cpu0;
            SetCashSyncHook({});
            closed = t < 0 ? -1 : closed + t;
            closedCpu += cpu;
            const double sliceFloor = durableFloor(cashFolder, sliceWrites);
            floor += sliceFloor;
            writes += sliceWrites;
            done += slice;
            std::printf("closed %d: slice of %d in %.3f s (CPU %.2f ms a check), its durable writes %.3f s\n", done,
                        slice, t, cpu * 1000 / slice, sliceFloor);
        }
    }
    TCashCheck check;
    check.OpenEmpty();
    addRows(check);
    // One warm-up check each, then the runs.
    storeChecks(db, check, 1);
    rawChecks(db, 1);
    const double raw = rawChecks(db, checks);
    const double stored = storeChecks(db, check, checks);
    std::printf("checks %d of %d rows: closed in the window %.3f s, stored %.3f s, raw %.3f s; ratio closed %.2f, "
                "stored %.2f\n",
                checks, kRowsPerCheck, closed, stored, raw, closed / raw, stored / raw);
    std::printf("durable writes a check: %.1f files replaced (%lld bytes), %.1f lines appended; their floor %.3f s; "
                "closed / (floor + stored) %.2f (goal 1.5)\n",
                double(writes.Replaced) / checks, writes.Replaced ? writes.ReplacedBytes / writes.Replaced : 0LL,
                double(writes.Appended) / checks, floor, closed / (floor + stored));
    std::printf("CPU of the close: %.2f ms a check (goal on a RAM disk: 3 ms)\n", closedCpu * 1000 / checks);
    printLoad("at the end");
    return 0;
}
