// A register document of 1,000 rows (with marks) loaded into the import window, then every row
// matched (goods, producer, certifying body set, each post running the window's look-ups: 3,000 in
// all), against isql-fb running the same 3,000 look-ups from a script, in the same run.
// Goal: ratio below 1.0.
// Usage: import_window_bench [rows]
#include "bench/BenchHost.h"
#include "bench/BenchSupport.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbSchema.h"
#include "dbkit/kmFib.h"
#include "gui/WindowLayer.h"
#include "import/ImportInvoiceForm.h"
#include "import/ImportRegistration.h"
#include "platform/dataset/ClientDataSet.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

// Country 1 and import invoice 1 go in first, since the generated producers and invoice rows carry
// their ids.
void fill(TFbDatabase& db, int rows)
{
    FibExecSQL(QStringLiteral("insert into countries(id, name, code) values (1, 'Россия', '643')"), {}, &db);
    FibExecSQL(QStringLiteral("insert into import_invoices(id, number_doc, date_doc, name_org) values (1, 'N1', current_date, 'Поставщик')"),
               {}, &db);
    // One block generates the data inside the server, with n bound to the requested row count. The
    // first loop makes 200 producers and 200 certifying bodies; the second makes one item, price,
    // invoice row and mark for each i. For i = 201 the producer is 1 + mod(201, 200) = 2, the
    // quantity 1 + mod(201, 9) = 4 and the sum 40. Prices are stored with a null id_storage, which
    // the comparison script's join asks for.
    FibExecSQL(QStringLiteral(
                   "execute block (n integer = :n) as declare i integer = 1; begin "
                   "while (i <= 200) do begin insert into producers(id, name, id_countries) values (:i, 'Производитель ' || :i, 1); "
                   "insert into certifiers(id, name) values (:i, 'Орган ' || :i); i = i + 1; end i = 1; "
                   "while (i <= n) do begin "
                   "insert into goods(id, name, id_producers, mnn, maxpercent) values (:i, 'Товар номер ' || :i, 1 + mod(:i, 200), 'МНН', 25); "
                   "insert into goods_registries(id_goods, id_storage, price_current) values (:i, null, 10 + mod(:i, 50)); "
                   "insert into import_invoices_rows(id, id_import_invoices, name, name_producer, name_country, name_certificate, "
                   "quantity, price, summary, barcode, seria) values (:i, 1, 'Товар номер ' || :i, 'Производитель ' || (1 + mod(:i, 200)), "
                   "'Россия', 'Орган 1', 1 + mod(:i, 9), 10, 10 * (1 + mod(:i, 9)), '460' || lpad(:i, 10, '0'), 'S' || :i); "
                   "insert into import_invoices_marks(id_import_invoices_rows, barcode, sgtin, isrefused) values "
                   "(:i, '0104600000' || lpad(:i, 10, '0') || '21ABC', 'SG' || :i, 0); "
                   "i = i + 1; end end"),
               {rows}, &db);
}

} // namespace

int main(int argc, char** argv)
{
    // The platform is chosen when QApplication is constructed, so the variable must be set before
    // it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const TWindowLayer windowLayer;
    RegisterImport();
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000;
    QTemporaryDir dir;
    SetAppExeFileName(dir.filePath(QStringLiteral("ostprice")));
    const QString path = dir.filePath(QStringLiteral("import.fdb"));
    {
        TFbDatabase db;
        CreateBenchDatabase(db, path);
        fill(db, rows);
        // Releases the file before the data module connects to it.
        db.disconnect();
    }
    TBenchHost host;
    const TRegistration<IDMHost> hostRegistration{&host};
    double load = 1e9, match = 1e9;
    {
        // The data module lives only in this block, so it is destroyed before isql-fb works on the
        // same file.
        auto dm = std::make_unique<TDM>(&app);
        dm->UIBDB()->setDatabaseName(path);
        dm->FibDB()->setDatabaseName(path);
        dm->Connect(false);
        for (int round = 0; round < 3; ++round) {
            // A new form for each round makes the load start from an empty window and the matching
            // from rows not yet matched.
            TImportInvoiceForm form;
            form.FNoDialog = true;
            QElapsedTimer t;
            t.start();
            form.ImportInvoiceFromJournal(1);
            const double a = seconds(t);
            TDataSet* table = form.Table();
            t.restart();
            // Controls are switched off inside the timed part, so attached views do not follow
            // each step through the table.
            table->DisableControls();
            int i = 0;
            // The counter i doubles as the item id, so the n-th row visited gets item n, and
            // fill() made as many items as rows. Producer and body ids wrap at 200: row 199 gets
            // 200 and row 200 gets 1. The script for isql-fb uses the same formula, so both sides
            // look up the same ids.
            for (table->First(); !table->Eof(); table->Next()) {
                ++i;
                // All three ids are set within one edit, so each row is posted once and not three
                // times.
                table->Edit();
                table->FieldByName(QStringLiteral("ID_GOODS"))->SetAsLargeInt(i);
                table->FieldByName(QStringLiteral("ID_PRODUCERS"))->SetAsLargeInt(1 + i % 200);
                table->FieldByName(QStringLiteral("ID_CERTIFIERS"))->SetAsLargeInt(1 + i % 200);
                table->Post();
            }
            table->EnableControls();
            const double b = seconds(t);
            // The last item's name is printed as a visible sign that the look-ups filled the row.
            std::printf("round %d: %d rows loaded %.3f s, matched (3 look-ups a row) %.3f s; last row's goods '%s'\n", round,
                        table->RecordCount(), a, b, qPrintable(table->FieldByName(QStringLiteral("NAME_THIS"))->AsString()));
            // The two minima are kept apart, so the best load and the best matching may come from
            // different rounds.
            load = std::min(load, a);
            match = std::min(match, b);
        }
    }
    TIsqlAndFloor isql;
    // Each round builds the same text, three selects per row. The second argument fills both
    // places marked %2, the producer and the certifying body; for i = 200 the item is 200 and the
    // other two are 1.
    for (int round = 0; round < 3; ++round) {
        QString script = QStringLiteral("set heading off;\n");
        for (int i = 1; i <= rows; ++i)
            script += QStringLiteral("select a.name,a.maxpercent,a.mnn,b.price_current from goods a left join goods_registries b "
                                     "on a.id = b.id_goods and b.id_storage is null where a.id = %1;\n"
                                     "select a.name,a.id_countries,b.name as name_country,b.code as code_country from producers a "
                                     "left join countries b on a.id_countries = b.id where a.id = %2;\n"
                                     "select a.name from certifiers a where a.id = %2;\n")
                          .arg(i)
                          .arg(1 + i % 200);
        isql.Run(path, script, dir.path());
    }
    std::printf("best: load %.3f s, matching with %d look-ups %.3f s\n", load, rows * 3, match);
    std::printf("isql-fb, the same %d look-ups: %.3f s\n", rows * 3, isql.Isql);
    // Our side includes loading the document while isql-fb runs the look-ups alone, so the ratio
    // sets more work on our side against less on the other.
    std::printf("load + matching %.3f s, ratio %.2f (goal < 1.0)\n", load + match, (load + match) / isql.Isql);
    isql.Report("load + matching", load + match);
    FreeAppIniFile();
    return 0;
}
