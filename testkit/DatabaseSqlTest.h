// A suite on one temporary database (DatabaseTest) with the statements that seed and read it, each
// on the suite's own connection in a transaction of its own.
#ifndef TESTKIT_DATABASESQLTEST_H
#define TESTKIT_DATABASESQLTEST_H

#include "dbkit/kmFib.h"
#include "testkit/TempDatabase.h"

#include <QStringList>
#include <QVariant>
#include <QVariantList>

class DatabaseSqlTest : public DatabaseTest
{
protected:
    // One statement, committed; the value of its returning clause.
    static QVariant exec(const QString& sql, const QVariantList& values = {}) { return FibExecSQL(sql, values, &db()); }
    // The first column of the first row of a select (an invalid value when there is no row).
    static QVariant value(const QString& sql, const QVariantList& values = {})
    {
        return FIBQueryValue(sql, values, &db());
    }
    // The columns of the first row of a select (none when there is no row).
    static QVariantList values(const QString& sql, const QVariantList& values = {})
    {
        return FIBQueryValues(sql, values, &db());
    }
    // Empties the tables in the order given (children before their parents).
    static void clear(const QStringList& tables)
    {
        for (const QString& table : tables)
            exec(QStringLiteral("delete from ") + table);
    }
};

#endif // TESTKIT_DATABASESQLTEST_H
