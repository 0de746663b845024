// The graphics module of the script function library: a picture loaded from a stream, a file or a
// blob field (core/kmGraphicsPicture.h), and the packing kinds of pictures kept in fields. Global
// functions only.
#ifndef SCRIPTING_MODULES_FSFUNCUNITGRAPHICS_H
#define SCRIPTING_MODULES_FSFUNCUNITGRAPHICS_H

#include "platform/script/fsRTTIModule.h"

class TcallmethodclassGraphics : public TfsRTTIModule
{
public:
    explicit TcallmethodclassGraphics(TfsScript* AScript);

    QVariant CallMethod(QObject* Instance, TfsClassVariable* ClassType, const QString& MethodName,
                        TfsMethodParams& Params);
};

#endif // SCRIPTING_MODULES_FSFUNCUNITGRAPHICS_H
