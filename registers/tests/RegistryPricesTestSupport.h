// Helpers of the register tests: statements on the suite's database that return their rows, each
// in a transaction of its own.
#ifndef REGISTERS_TESTS_REGISTRYPRICESTESTSUPPORT_H
#define REGISTERS_TESTS_REGISTRYPRICESTESTSUPPORT_H

#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "testkit/DatabaseSqlTest.h"

#include <QVariantList>

class RegistryPricesDbTest : public DatabaseSqlTest
{
protected:
    // Runs one statement from start to commit, so the next one sees its work. Without fetch the
    // rows are left unread and the list is empty.
    static QList<QVariantList> runSql(const QString& sql, const QVariantList& params, bool fetch)
    {
        TFbTransaction tr(&db());
        tr.setParams(true, false, false);
        tr.start();
        TFbQuery q(&tr);
        q.setSQL(sql);
        for (int i = 0; i < params.size(); ++i)
            q.setParam(i, params[i]);
        q.execute();
        QList<QVariantList> rows;
        // The rows are copied out before the query is closed and the transaction ended.
        for (; fetch && !q.eof(); q.next())
            rows.append(q.row());
        q.close();
        tr.commit();
        return rows;
    }
    static qint64 insert(const QString& sql, const QVariantList& params = {})
    {
        // Takes the id from the returning clause as the first value of the first row; value()
        // gives 0 if there is no row.
        return runSql(sql, params, true).value(0).value(0).toLongLong();
    }
    static QList<QVariantList> select(const QString& sql, const QVariantList& params = {})
    {
        return runSql(sql, params, true);
    }
};

#endif // REGISTERS_TESTS_REGISTRYPRICESTESTSUPPORT_H
