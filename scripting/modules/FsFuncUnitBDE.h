// The BDE module of the script function library: local SQL, copying datasets into table files,
// table checks, locks and sessions, over the program's local table engine (platform/tables).
// Global functions and the variable Session; procedures and unknown names give Null.
#ifndef SCRIPTING_MODULES_FSFUNCUNITBDE_H
#define SCRIPTING_MODULES_FSFUNCUNITBDE_H

#include "platform/script/fsRTTIModule.h"

class TcallmethodclassBDE : public TfsRTTIModule
{
public:
    explicit TcallmethodclassBDE(TfsScript* AScript);

    QVariant CallMethod(QObject* Instance, TfsClassVariable* ClassType, const QString& MethodName,
                        TfsMethodParams& Params);
};

#endif // SCRIPTING_MODULES_FSFUNCUNITBDE_H
