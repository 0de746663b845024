// The script module of the contract line prices (category "Ostrel"): the eight functions that find
// a price or a line id among a client ("Out") or supplier ("In") contract's goods lines, by
// contract or across a counterparty's current contracts.
#ifndef SETTLEMENTS_CONTRACTSPECSCRIPT_H
#define SETTLEMENTS_CONTRACTSPECSCRIPT_H

#include "platform/script/fsRTTIModule.h"

class TfsClassVariable;

class TFunctions_ContractSpec : public TfsRTTIModule
{
public:
    explicit TFunctions_ContractSpec(TfsScript* AScript);

    QVariant CallMethod(QObject* Instance, TfsClassVariable* ClassType, const QString& MethodName,
                        TfsMethodParams& Params);
};

#endif // SETTLEMENTS_CONTRACTSPECSCRIPT_H
