#include "services/ServicesRegistration.h"

#include "platform/script/fsRTTIModule.h"
#include "services/EMailSenderUnit.h"
#include "services/LogFileUnit.h"
#include "services/kmProfilerUNit.h"

void RegisterServices()
{
    static const bool registered = [] {
        fsRegisterRTTIModule("TFRCallMethodClass", &CreateProfilerScripts);
        fsRegisterRTTIModule("TCallMethodMailSend", &CreateMailSendScripts);
        fsRegisterRTTIModule("TCallMethodLogFile", &CreateLogFileScripts);
        return true;
    }();
    Q_UNUSED(registered);
}
