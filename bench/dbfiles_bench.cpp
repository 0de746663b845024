// The file store browser's reload (InitRoot: the store's list of 5,000 files with sizes and dates,
// built into the tree of virtual folders and sorted) against isql-fb listing the same names, sizes
// and dates with the same select. Each side is timed three times and the best time counts; the
// browser's time is a reload of an open window (its first load is made when it opens).
// Usage: dbfiles_bench [files]
#include "bench/BenchSupport.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbSchema.h"
#include "dbkit/FbTransaction.h"
#include "gui/WindowLayer.h"
#include "scripting/forms/kmDBFilesInterfaceDialogUnit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <cstdio>

namespace {

// Files in folders of three levels, 40 to a folder; contents of 100 to 4,000 bytes.
void fill(TFbDatabase& db, int files)
{
    TFbTransaction tr(&db);
    tr.setParams(true, false, false);
    TFbQuery q(&tr);
    q.setSQL(QStringLiteral("insert into db_files (filename, filesize, packed_type, filedata, fileage) "
                            "values (?, ?, 0, ?, ?)"));
    const QDateTime base(QDate(2024, 1, 1), QTime(9, 0));
    for (int i = 0; i < files; ++i) {
        const int folder = i / 40;
        const QString name = QStringLiteral("scripts\\group%1\\part%2\\file%3.%4")
                                 .arg(folder / 10)
                                 .arg(folder % 10)
                                 .arg(i)
                                 .arg(i % 3 == 0 ? QStringLiteral("pas") : i % 3 == 1 ? QStringLiteral("fr3") : QStringLiteral("txt"));
        const QByteArray data(100 + (i * 37) % 3900, char('a' + i % 26));
        q.setParam(0, name);
        q.setParam(1, qint64(data.size()));
        q.setParam(2, data);
        q.setParam(3, base.addSecs(qint64(i) * 600));
        q.execute();
    }
    tr.commit();
}

int countNodes(QTreeWidget* tree)
{
    int n = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        ++n;
    return n;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const TWindowLayer windowLayer;
    const int files = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 5000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("files.fdb"));
    QElapsedTimer t;
    t.start();
    {
        TFbDatabase db;
        CreateBenchDatabase(db, path);
        fill(db, files);
        db.disconnect();
    }
    std::printf("store: %d files, filled in %.1f s\n", files, seconds(t));

    const QString script = QStringLiteral("set heading off;\nselect id, filename, filesize, octet_length(filedata), "
                                          "fileage, regdt from db_files where upper(filename) like '%' "
                                          "order by upper(filename);\n");
    double isqlEmpty = 1e9, ours = 1e9;
    TIsqlAndFloor isql;
    int nodes = 0;
    for (int round = 0; round < 3; ++round) {
        // The embedded engine lets one process at a time open the file: isql-fb first.
        isqlEmpty = std::min(isqlEmpty, runIsql(path, QStringLiteral("select 1 from rdb$database;\n"), dir.path()));
        isql.Run(path, script, dir.path());
        TDM dm;
        dm.UIBDB()->setDatabaseName(path);
        dm.FibDB()->setDatabaseName(path);
        dm.Connect(false);
        TkmDBFilesInterfaceDialogForm form;
        t.restart();
        form.InitRoot();
        ours = std::min(ours, seconds(t));
        nodes = countNodes(form.Tree);
    }
    std::printf("browser reload: %d nodes (%d files and their folders): %.3f s\n", nodes, files, ours);
    std::printf("isql-fb, the same list: %.3f s (%.3f s without its start-up)\n", isql.Isql, isql.Isql - isqlEmpty);
    std::printf("ratio reload / isql-fb %.2f (goal < 1.0), without its start-up %.2f\n", ours / isql.Isql,
                ours / std::max(1e-6, isql.Isql - isqlEmpty));
    isql.Report("reload", ours);
    return 0;
}
