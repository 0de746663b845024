// A runner of Firebird scripts (statements split by dbkit's script splitter) in one transaction.
// DDL stays in the transaction (no automatic commit) unless the script says SET AUTODDL ON;
// COMMIT and ROLLBACK lines end the transaction; SET NAMES and SET SQL DIALECT are skipped.
// The first failing statement stops the run without a rollback and is kept in ErrorStr,
// ErrorSQLTExt and ErrorLineIndex: the caller decides what becomes of the work before it.
#ifndef DBKIT_KMFIBSCRIPTER_H
#define DBKIT_KMFIBSCRIPTER_H

#include <QObject>
#include <QString>

class TFbDatabase;
class TFbTransaction;

class TkmFibScripter : public QObject
{
    Q_OBJECT
public:
    explicit TkmFibScripter(QObject* AOwner = nullptr);

    // Without a transaction the scripter makes a write transaction of its own.
    TFbDatabase* Database = nullptr;
    TFbTransaction* Transaction = nullptr;
    QString Script;

    // Runs the statements from the FromStatement-th (1-based). Raises only for what is not a
    // statement's failure (no database, a broken connection before the first statement).
    void ExecuteScript(int FromStatement = 1);

    // The first failing statement: its message, text and 0-based line in Script; empty and -1
    // when none failed.
    QString ErrorStr;
    int ErrorLineIndex = -1;
    QString ErrorSQLTExt;
    // Statements that ran.
    int ExecutedCount = 0;

private:
    TFbTransaction* transaction();
    TFbTransaction* m_own = nullptr;
};

#endif // DBKIT_KMFIBSCRIPTER_H
