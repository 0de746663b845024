/*
 * Makes the exchange library's registrations in one fixed order inside the initializer of a
 * function-local static, which C++ runs a single time even when several threads call at once.
 */
#include "exchange/ExchangeRegistration.h"

#include "exchange/ExchangeRegistration_p.h"
#include "exchange/r7BDEPacketsScripts.h"
#include "platform/script/fsRTTIModule.h"

void RegisterExchange()
{
    static const bool registered = [] {
        RegisterOrgExchangeParams();
        RegisterSyncTradeCommands();
        fsRegisterRTTIModule("TcallmethodBDEPackets", [](TfsScript* S) -> TfsRTTIModule* { return new TcallmethodBDEPackets(S); });
        RegisterExchangeScripts();
        fsRegisterRTTIModule("TCallMethodkmFTPThread", &CreateTransferThreadsScriptModule);
        return true;
    }();
    Q_UNUSED(registered);
}
