// The floor of the rows a statement returns: the same rows, stored beforehand in a table whose
// columns have the statement's types, fetched bare through our layer. It stands beside the bare
// fetch of a source table when the statement returns more columns than that table has.
#ifndef BENCH_STOREDROWS_H
#define BENCH_STOREDROWS_H

#include "bench/BenchSupport.h"
#include "dbkit/kmFib.h"

#include <QStringList>

// The column type of a result column, as a table's column is declared.
inline QString storedColumnType(const TFbColumn& c)
{
    const auto charSet = [&c] {
        switch (c.charSet) {
        case 0: return QStringLiteral(" character set NONE");
        case 1: return QStringLiteral(" character set OCTETS");
        case 52: return QStringLiteral(" character set WIN1251");
        default: return QStringLiteral(" character set UTF8");
        }
    };
    const auto scaled = [&c](int digits, const char* plain) {
        return c.scale < 0 ? QStringLiteral("numeric(%1,%2)").arg(digits).arg(-c.scale) : QString::fromLatin1(plain);
    };
    switch (c.sqlType & ~1u) {
    case 448: return QStringLiteral("varchar(%1)").arg(std::max(1, c.charLength())) + charSet();
    case 452: return QStringLiteral("char(%1)").arg(std::max(1, c.charLength())) + charSet();
    case 480: return QStringLiteral("double precision");
    case 482: return QStringLiteral("float");
    case 496: return scaled(9, "integer");
    case 500: return scaled(4, "smallint");
    case 580: return scaled(18, "bigint");
    case 510: return QStringLiteral("timestamp");
    case 560: return QStringLiteral("time");
    case 570: return QStringLiteral("date");
    case 520: return QStringLiteral("blob sub_type %1").arg(c.subType);
    case 32764: return QStringLiteral("boolean");
    default: return QStringLiteral("varchar(1)");
    }
}

// Stores the rows of Select (a statement that reads rows; Prepare, when given, runs first, in a
// transaction of its own) in the table BENCH_STORED_ROWS and fetches them bare, best of Rounds.
inline TBareFetch bareFetchOfStoredRows(const QString& path, const QString& what, const QString& Select,
                                        const QString& Prepare = QString(), int Rounds = 2)
{
    {
        TFbDatabase db;
        db.setDatabaseName(path);
        db.connect();
        if (!Prepare.isEmpty())
            FibExecSQL(Prepare, {}, &db);
        QStringList columns;
        {
            TFbTransaction tr(&db);
            tr.start();
            TFbQuery q(&tr);
            q.setSQL(Select);
            q.prepare();
            for (int i = 0; i < q.fieldCount(); ++i)
                columns << QStringLiteral("C%1 ").arg(i + 1) + storedColumnType(q.field(i));
            tr.commit();
        }
        FibExecSQL(QStringLiteral("recreate table BENCH_STORED_ROWS (") + columns.join(u',') + u')', {}, &db);
        FibExecSQL(QStringLiteral("insert into BENCH_STORED_ROWS ") + Select, {}, &db);
        db.disconnect();
    }
    return bestBareFetch(path, what, QStringLiteral("select * from BENCH_STORED_ROWS"), Rounds);
}

#endif // BENCH_STOREDROWS_H
