// The registrations of the exchange library's units that need names private to their unit, in the
// order RegisterExchange() makes them.
#ifndef EXCHANGE_EXCHANGEREGISTRATION_P_H
#define EXCHANGE_EXCHANGEREGISTRATION_P_H

class TfsRTTIModule;
class TfsScript;

void RegisterOrgExchangeParams();
void RegisterSyncTradeCommands();
void RegisterExchangeScripts();
TfsRTTIModule* CreateTransferThreadsScriptModule(TfsScript* Script);

#endif // EXCHANGE_EXCHANGEREGISTRATION_P_H
