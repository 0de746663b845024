// Steps 3 and 4 of loading a returning packet: the trade point's incoming and outgoing invoices
// merged into the database. A document is matched by date, number, storage and basis; new ones are
// inserted, known ones rewritten only where they differ, their rows and marks compared and only
// the differences written. Each document runs under a savepoint: a refused document leaves
// nothing behind. Touched documents end saved (state 1) with their balances recomputed.
#ifndef EXCHANGE_BDEPACKETMERGE_H
#define EXCHANGE_BDEPACKETMERGE_H

#include "exchange/BDEPacketIds.h"

class TFbTransaction;
class TLogFile;
class IProgress;
class TBDEPacketTables;

struct TBDEMergeContext
{
    TFbTransaction& Tr;
    const TBDEIdMap& Ids;
    const TBDEPacketTables& Tables;
    TLogFile& Log;
    IProgress* Wait = nullptr;
};

void MergeBDEInInvoices(TBDEMergeContext& Ctx);
void MergeBDEOutInvoices(TBDEMergeContext& Ctx);

#endif // EXCHANGE_BDEPACKETMERGE_H
