// The variants module of the script function library: Variant tests and conversions, the
// null-tolerant As... conversions and their AsVarNull_... inverses, Variant arrays and the
// late-bound automation call. Global functions only; the result is Null unless the function gives
// one.
#ifndef SCRIPTING_MODULES_FSFUNCUNITVARIANTS_H
#define SCRIPTING_MODULES_FSFUNCUNITVARIANTS_H

#include "platform/script/fsRTTIModule.h"

class TcallmethodclassVariants : public TfsRTTIModule
{
public:
    explicit TcallmethodclassVariants(TfsScript* AScript);

    QVariant CallMethod(QObject* Instance, TfsClassVariable* ClassType, const QString& MethodName,
                        TfsMethodParams& Params);
};

#endif // SCRIPTING_MODULES_FSFUNCUNITVARIANTS_H
