// What building and loading exchange packets share: the wait window's attachment, the checks of
// the trade point, and the numbering of db_vars.
#ifndef EXCHANGE_BDEPACKETCONNECTION_H
#define EXCHANGE_BDEPACKETCONNECTION_H

#include "exchange/BDEPacketIds.h"

#include <QString>
#include <memory>

class TFbDatabase;
class TFbTransaction;
class IProgress;

// A wait window among the progress objects learns the connection's attachment, so that a second
// stop can cut it.
void GiveAttachmentToWait(IProgress* Wait, TFbDatabase& DB);
// Sets the session's context variable "STID", which the triggers mark the written rows with.
void SetSessionStid(TFbDatabase& DB, int STID);

// Raises MakeError(text) when STID is the central database's STID_MAIN or the point's IS_OLD is
// not 1.
template <class E>
void CheckTradePoint(TFbTransaction& Tr, int STID);
void CheckTradePointTexts(TFbTransaction& Tr, int STID, QString& Error);

// N (cnt_storages) and S (stid) of db_vars.
TBDEIdMap ReadPacketIdMap(TFbTransaction& Tr);

template <class E>
void CheckTradePoint(TFbTransaction& Tr, int STID)
{
    QString error;
    CheckTradePointTexts(Tr, STID, error);
    if (!error.isEmpty())
        throw E(error);
}

#endif // EXCHANGE_BDEPACKETCONNECTION_H
