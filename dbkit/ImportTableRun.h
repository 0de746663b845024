// One run of the import of outside rows: every record of a source dataset is inserted into a table
// of the database through a field-to-field mapping, each row by itself (a refused row is logged
// and skipped), committed every FlushCount rows when AutoCommit, else left pending in the write
// transaction for the caller. Only columns of the destination table are accepted as destinations,
// and every name goes into the statement quoted.
#ifndef DBKIT_IMPORTTABLERUN_H
#define DBKIT_IMPORTTABLERUN_H

#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

class IProgress;
class TDataSet;
class TFbDatabase;
class TFbTransaction;

struct TImportTableParams
{
    // The destination as chosen or typed, and the tables it must be one of.
    QString Table;
    QStringList Tables;
    // The rows of the mapping list: source field, destination field (empty: not copied).
    QList<std::pair<QString, QString>> Fields;
    bool ClearBefore = false;
    bool AutoCommit = false;
    // Below 1 it becomes 1 when AutoCommit.
    int FlushCount = 1000;
};

enum class TImportTableResult { NoFields, UnderConstruction, Done };

class TImportTableRun
{
public:
    // TrWrite: the write transaction of the rows (a pending import stays in it).
    TImportTableRun(TFbDatabase* Db, TFbTransaction* TrWrite);

    // The log: "<now> : <text>" lines; a row written gets " -Ок".
    QStringList Log;
    void AddLog(const QString& Text);
    void MarkLastDone();

    // Runs from the log line "Старт" on; "Финиш" is the caller's (after its boxes). The source is
    // read from its first record under its current filter. An error outside a row's insert rolls
    // TrWrite back and is raised; a failing clearing statement is raised after its own rollback.
    TImportTableResult Run(TDataSet& Source, TImportTableParams& Params, IProgress* Progress = nullptr);
    // The statement of the last run.
    QString InsertSQL;

private:
    TFbDatabase* m_db;
    TFbTransaction* m_tr;
};

#endif // DBKIT_IMPORTTABLERUN_H
