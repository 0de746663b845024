// The internet module of the script function library: a URL downloaded to a file, the internet
// cache (there is none here) and the dial-up connections of core/kmRAS.h. Global functions only.
#ifndef SCRIPTING_MODULES_FSFUNCUNITINTERNET_H
#define SCRIPTING_MODULES_FSFUNCUNITINTERNET_H

#include "platform/script/fsRTTIModule.h"

#include <QString>

class TcallmethodclassInternet : public TfsRTTIModule
{
public:
    explicit TcallmethodclassInternet(TfsScript* AScript);

    QVariant CallMethod(QObject* Instance, TfsClassVariable* ClassType, const QString& MethodName,
                        TfsMethodParams& Params);
};

// Downloads URL into DestinationFile, which appears only when the whole answer has come. 0 on
// success; otherwise the transfer's error code, or the HTTP status of an answer that is no success.
int URLDownloadToFileSimple(const QString& URL, const QString& DestinationFile);

#endif // SCRIPTING_MODULES_FSFUNCUNITINTERNET_H
