// Maintenance of the database that administrators start: index statistics, the fast row-count
// estimate, and the recompile operations (not available yet). All run on the module's UIBDB.
#ifndef DATAMODULE_DBMAINUNITMAINTENANCE_H
#define DATAMODULE_DBMAINUNITMAINTENANCE_H

#include "datamodule/DBMainUnitConnections.h"

#include <QString>

class TDMQueries;

class TDMMaintenance
{
public:
    TDMMaintenance(IDMConnections& Connections, TDMQueries& Queries);

    // Every index of the database, with a stoppable wait window.
    void CheckIndexStatistics();
    // Rows estimated from the primary key's selectivity; -1 without a primary key.
    qint64 GetFastTableRecordCount(const QString& TableName, bool CheckStatistics);
    void RecompileAllProcedures();
    void RecompileAllTriggers();

private:
    IDMConnections& FConnections;
    TDMQueries& FQueries;
};

#endif // DATAMODULE_DBMAINUNITMAINTENANCE_H
