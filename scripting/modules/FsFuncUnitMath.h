// The mathematics module of the script function library: price rounding, rounding by modes,
// rationals as numerator and denominator, coalesce and null-if helpers, typed if-then and minimum
// and maximum. Global functions only; the general dispatcher's result is Null unless the function
// gives one.
#ifndef SCRIPTING_MODULES_FSFUNCUNITMATH_H
#define SCRIPTING_MODULES_FSFUNCUNITMATH_H

#include "platform/script/fsRTTIModule.h"

class TcallmethodclassMath : public TfsRTTIModule
{
public:
    explicit TcallmethodclassMath(TfsScript* AScript);

    QVariant CallMethod(QObject* Instance, TfsClassVariable* ClassType, const QString& MethodName,
                        TfsMethodParams& Params);
    // The twelve minimum and maximum functions.
    QVariant CallMinMax(QObject* Instance, TfsClassVariable* ClassType, const QString& MethodName,
                        TfsMethodParams& Params);
};

#endif // SCRIPTING_MODULES_FSFUNCUNITMATH_H
