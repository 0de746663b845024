// The command line for user scripts: the functions ParamStr and ParamCount and the class
// TAppParamStr. The module is listed for every new script by the settings unit's registration.
#ifndef SHELL_APPPARAMSTRUNITSCRIPT_H
#define SHELL_APPPARAMSTRUNITSCRIPT_H

#include "platform/script/fsRTTIModule.h"
#include "shell/AppParamStrUnit.h"

#include <QObject>

// A TAppParamStr made by a script.
class TAppParamStrObject : public QObject
{
    Q_OBJECT
public:
    TAppParamStr Params;
};

class TCallMethodAppParamStr : public TfsRTTIModule
{
public:
    explicit TCallMethodAppParamStr(TfsScript* AScript);

private:
    QVariant CallMethod(QObject* Instance, TfsClassVariable* ClassType, const QString& MethodName,
                        TfsMethodParams& Params);
    QVariant GetProp(QObject* Instance, TfsClassVariable* ClassType, const QString& PropName);
};

#endif // SHELL_APPPARAMSTRUNITSCRIPT_H
