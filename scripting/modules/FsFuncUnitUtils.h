// The common utilities module of the script function library: pause, array bounds, the exception
// being handled, the silent abort, freeing an object and the serial port's settings. Global
// functions only; ExceptMessage, ExceptObject and FreeAndNil have callbacks of their own.
#ifndef SCRIPTING_MODULES_FSFUNCUNITUTILS_H
#define SCRIPTING_MODULES_FSFUNCUNITUTILS_H

#include "platform/script/fsRTTIModule.h"

class TcallmethodclassUtils : public TfsRTTIModule
{
public:
    explicit TcallmethodclassUtils(TfsScript* AScript);

    QVariant CallMethod(QObject* Instance, TfsClassVariable* ClassType, const QString& MethodName,
                        TfsMethodParams& Params);
    QVariant ExceptMessage(QObject* Instance, TfsClassVariable* ClassType, const QString& MethodName,
                           TfsMethodParams& Params);
    QVariant ExceptObject(QObject* Instance, TfsClassVariable* ClassType, const QString& MethodName,
                          TfsMethodParams& Params);
    QVariant FreeAndNil(QObject* Instance, TfsClassVariable* ClassType, const QString& MethodName,
                        TfsMethodParams& Params);
};

#endif // SCRIPTING_MODULES_FSFUNCUNITUTILS_H
