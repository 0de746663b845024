/*
 * Refreshes index statistics and uses them to estimate how many rows a table has. The work runs
 * inside DMGuarded on the connection that FConnections supplies, while FQueries provides the list
 * of indexes and the transaction for the estimate. The two operations meet in the statistics: an
 * estimate is as fresh as the last recomputation, unless its caller asks for a new one.
 */
#include "datamodule/DBMainUnitMaintenance.h"

#include "core/Variants.h"
#include "core/WaitWindow.h"
#include "core/kmVariants.h"
#include "datamodule/DBMainUnitQuery.h"
#include "dbkit/kmUIB.h"
#include "platform/dataset/ClientDataSet.h"
#include "services/NoticeHook.h"

#include <cmath>

TDMMaintenance::TDMMaintenance(IDMConnections& Connections, TDMQueries& Queries)
    : FConnections(Connections), FQueries(Queries)
{
}

// Handles each index in a transaction of its own, so stopping midway or failing on one index keeps
// the statistics already committed for those before it. A stop returns without the closing notice.
void TDMMaintenance::CheckIndexStatistics()
{
    const std::unique_ptr<IWaitWindow> wait =
        CreateWaitWindow(QStringLiteral("Идет обновление статистики индексов базы"), true);
    const std::unique_ptr<TClientDataSet> indexes =
        FQueries.ReadQuery(QStringLiteral("select rdb$index_name from rdb$indices  where rdb$system_flag = 0"), {}, {});
    const int count = indexes->RecordCount();
    // The wait window is optional here; each use of it is guarded against null.
    if (wait) {
        wait->SetAdvancedText(QString::number(count) + QStringLiteral(" записей"));
        wait->SetProgressBounds(0, count);
        wait->SetProgressBarPosition(0);
    }
    for (indexes->First(); !indexes->Eof(); indexes->Next()) {
        // Firebird pads names in its system tables with blanks, and they must go before the name
        // is quoted.
        const QString name = indexes->Fields(0)->AsString().trimmed();
        TFbDatabase* db = FConnections.UIBDB();
        DMGuarded(FConnections, db, [&] {
            TFbTransaction tr(db);
            tr.setParams(true, false, false);
            TFbQuery q(&tr);
            tr.start();
            try {
                q.setSQL(QStringLiteral(" set statistics index ") + FibQuotedName(name));
                q.execute();
            } catch (...) {
                // The transaction is ended on failure too, before the error goes on to DMGuarded.
                tr.commit();
                throw;
            }
            tr.commit();
            return 0;
        });
        if (wait) {
            wait->IncProgress();
            if (wait->CheckStopHint())
                return;
        }
    }
    ShowNotice(QStringLiteral("Операция завершена"));
}

// Relies on a unique index's statistic being 1 divided by its number of entries: 0.001 gives 1000
// rows without counting them. With CheckStatistics false the stored figure is used, which may lag
// behind the table's content.
qint64 TDMMaintenance::GetFastTableRecordCount(const QString& TableName, bool CheckStatistics)
{
    TFbDatabase* db = FConnections.UIBDB();
    return DMGuarded(FConnections, db, [&]() -> qint64 {
        qint64 result = -1;
        // Ended without a commit: its default action rolls it back.
        std::unique_ptr<TFbTransaction> tr(FQueries.CreateTransaction(nullptr, false, true, false));
        // Declared after the transaction so that it is destroyed before it.
        TFbQuery q(tr.get());
        q.setSQL(QStringLiteral("select constr.rdb$index_name\r\n"
                                " from rdb$relations rel\r\n"
                                " join  RDB$RELATION_CONSTRAINTS constr on constr.rdb$relation_name = "
                                "rel.rdb$relation_name and constr.rdb$constraint_type = 'PRIMARY KEY'\r\n"
                                " where rel.RDB$SYSTEM_FLAG = 0\r\n"
                                " and rel.rdb$relation_name = :TABLENAME"));
        // Compared as given: an ordinary unquoted table name has to come in upper case, as
        // Firebird stores it.
        q.setParam(QStringLiteral("TABLENAME"), TableName);
        q.execute();
        // Also the way out for an unknown or a system table, which therefore gives -1 as well.
        if (q.eof())
            return result;
        const QString index = AsString(q.value(0)).trimmed();
        q.close();
        if (CheckStatistics) {
            q.setSQL(QStringLiteral(" set statistics index ") + FibQuotedName(index));
            q.execute();
            // The server computes the statistics when the transaction commits; until then the
            // index reads -1.
            tr->commitRetaining();
        }
        q.setSQL(QStringLiteral("select ind.rdb$statistics\r\n"
                                " from rdb$indices ind\r\n"
                                " where ind.rdb$index_name = :tablename"));
        q.setParam(QStringLiteral("tablename"), index);
        q.execute();
        const double selectivity = q.eof() ? 0 : q.value(0).toDouble();
        q.close();
        // A zero statistic, or no row for the index, means no rows and would otherwise lead to a
        // division by zero.
        if (selectivity == 0)
            return 0;
        return qint64(std::nearbyint(1.0 / selectivity));
    });
}

void TDMMaintenance::RecompileAllProcedures()
{
    ShowNotice(QStringLiteral("На данный момент процедура в разработке!"), QStringLiteral(" "), -1, nkError);
}

void TDMMaintenance::RecompileAllTriggers()
{
    ShowNotice(QStringLiteral("На данный момент процедура в разработке!"), QStringLiteral(" "), -1, nkError);
}
