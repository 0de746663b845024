// A user script reads 100 000 rows of 8 columns with DBReadQuery into a client dataset and sums a
// column in a loop, through the data module on a database from the schema scripts. Against it,
// isql-fb printing the same select to /dev/null in the same run. Wall time, best of three rounds;
// prints both and the ratio ours/isql-fb (goal: below 1.5).
#include "bench/BenchSupport.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbSchema.h"
#include "dbkit/kmFib.h"
#include "gui/WindowLayer.h"
#include "scripting/FastScriptUnit.h"
#include "scripting/editor/ScriptingEditorRegistration.h"
#include "scripting/modules/ScriptingModulesRegistration.h"

#include <QApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int Rows = 100000;

const char* const Select =
    "select ID, NAME, PRICE, QUANT, DT, CODE, NOTE, FLAG from BENCH_ROWS order by ID";

const char* const Script =
    "var Result: Variant; C: TClientDataSet; S: Double; F: TField;\n"
    "begin\n"
    "  C := TClientDataSet.Create(nil);\n"
    "  DBReadQuery(C, '%1', []);\n"
    "  F := C.FieldByName('PRICE');\n"
    "  S := 0;\n"
    "  C.First;\n"
    "  while not C.Eof do begin\n"
    "    S := S + F.AsFloat;\n"
    "    C.Next;\n"
    "  end;\n"
    "  Result := FloatToStr(S) + ' / ' + IntToStr(C.RecordCount);\n"
    "  C.Free;\n"
    "end.\n";

void fill(TFbDatabase& db)
{
    FibExecSQL(QStringLiteral("create table BENCH_ROWS (ID integer not null primary key, NAME varchar(60), "
                              "PRICE numeric(15,2), QUANT double precision, DT timestamp, CODE bigint, "
                              "NOTE varchar(100), FLAG smallint)"),
               {}, &db);
    FibExecSQL(QStringLiteral("execute block as declare i integer = 0; begin while (i < %1) do begin "
                              "insert into BENCH_ROWS values (:i, 'Товар номер ' || :i, mod(:i, 1000) / 10.0, "
                              ":i * 0.5, dateadd(:i second to timestamp '2024-01-01 00:00:00'), :i * 1000003, "
                              "'примечание к строке ' || :i, mod(:i, 2)); i = i + 1; end end")
                   .arg(Rows),
               {}, &db);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const TWindowLayer windowLayer;
    // The script modules, windows and commands of the libraries linked, as the program registers them.
    RegisterScriptingModules();
    RegisterScriptingEditor();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rows.fdb"));
    {
        TFbDatabase db;
        CreateBenchDatabase(db, path);
        fill(db);
        db.disconnect();
    }
    const QString select = QString::fromLatin1(Select);
    double isqlEmpty = 1e9, ours = 1e9;
    TIsqlAndFloor isql;
    QString result;
    for (int round = 0; round < 3; ++round) {
        // The embedded engine lets one process at a time open the file: isql-fb first.
        isqlEmpty = std::min(isqlEmpty, runIsql(path, QStringLiteral("select 1 from rdb$database;\n"), dir.path()));
        isql.Run(path, select + QStringLiteral(";\n"), dir.path());
        TDM dm;
        dm.UIBDB()->setDatabaseName(path);
        dm.FibDB()->setDatabaseName(path);
        dm.Connect(false);
        TMyFastScript script;
        script.Lines = QString::fromLatin1(Script).arg(select).split(u'\n');
        QElapsedTimer t;
        t.start();
        if (!script.Compile()) {
            std::fprintf(stderr, "compile error: %s\n", qPrintable(script.GetErrorString()));
            return 1;
        }
        script.Execute();
        ours = std::min(ours, seconds(t));
        result = script.GetVariable(QStringLiteral("Result")).toString();
    }
    std::printf("script DBReadQuery of %d rows x 8 columns and a sum over them: %.3f s (%s)\n", Rows, ours,
                qPrintable(result));
    std::printf("isql-fb, the same select to /dev/null: %.3f s (%.3f s without its start-up)\n", isql.Isql,
                isql.Isql - isqlEmpty);
    std::printf("ratio ours/isql-fb %.2f (goal below 1.5)\n", ours / isql.Isql);
    isql.Report("ours", ours);
    return 0;
}
