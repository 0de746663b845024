/*
 * Prepares a database connection for packet work: it passes the attachment id to a wait window,
 * stores a STID in the session, decides whether a trade point may use packets, and reads the id
 * numbering.
 */
#include "exchange/BDEPacketConnection.h"

#include "core/WaitWindow.h"
#include "datamodule/DBMainUnitHost.h"
#include "dbkit/FbDatabase.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"

void GiveAttachmentToWait(IProgress* Wait, TFbDatabase& DB)
{
    if (auto* wait = dynamic_cast<IWaitWindow*>(Wait))
        wait->SetAttachmentID(DB.attachmentId());
}

void SetSessionStid(TFbDatabase& DB, int STID)
{
    // A USER_SESSION variable belongs to the attachment, so it outlives this short transaction and
    // is seen by later ones.
    TFbTransaction tr(&DB);
    tr.setParams(false, false, true);
    TFbTransactionScope scope(tr);
    TFbQuery q(&tr);
    q.setSQL(QStringLiteral("select rdb$set_context('USER_SESSION', 'STID', :STID) from rdb$database"));
    q.setParam(QStringLiteral("STID"), QString::number(STID));
    q.execute();
    q.close();
    scope.commit();
}

void CheckTradePointTexts(TFbTransaction& Tr, int STID, QString& Error)
{
    TFbQuery q(&Tr);
    q.setSQL(QStringLiteral("select STID_MAIN from db_vars"));
    q.execute();
    const qint64 main = !q.eof() ? q.value(0).toLongLong() : 0;
    q.close();
    if (STID == main) {
        Error = QStringLiteral("Вместо STID торговой точки указан STID центральной базы");
        return;
    }
    q.setSQL(QStringLiteral("select IS_OLD from STID where id = :ID"));
    q.setParam(QStringLiteral("ID"), STID);
    q.execute();
    // A missing STID row or a NULL IS_OLD counts as 0 and gives the error too.
    const int isOld = !q.eof() && !q.isNull(0) ? q.value(0).toInt() : 0;
    q.close();
    if (isOld != 1)
        Error = QStringLiteral("Данная торговая точка: %1 не может обслуживаться BDE-пакетами").arg(STID);
}

TBDEIdMap ReadPacketIdMap(TFbTransaction& Tr)
{
    TFbQuery q(&Tr);
    q.setSQL(QStringLiteral("select cnt_storages, stid from db_vars"));
    q.execute();
    // Without a db_vars row, N = 1 and S = 0 leave ids unchanged in Legacy and Global.
    if (q.eof())
        return TBDEIdMap(1, 0);
    const TBDEIdMap r(q.value(0).toLongLong(), q.value(1).toLongLong());
    q.close();
    return r;
}
