// The script functions of exchange packets: CreateBDEPacket and LoadBDEPacket (category "Ostrel"),
// on the data module's connection and log-in.
#ifndef EXCHANGE_R7BDEPACKETSSCRIPTS_H
#define EXCHANGE_R7BDEPACKETSSCRIPTS_H

#include "platform/script/fsRTTIModule.h"

class TfsMethodParams;

class TcallmethodBDEPackets : public TfsRTTIModule
{
public:
    explicit TcallmethodBDEPackets(TfsScript* AScript);

    QVariant CallMethod(QObject* Instance, TfsClassVariable* ClassType, const QString& MethodName,
                        TfsMethodParams& Params);
};

#endif // EXCHANGE_R7BDEPACKETSSCRIPTS_H
