// A message to the program's administrators by every channel that the workstation settings switch
// on ([ToAdminsOnErrors] Telegram, EMailSender, MP), in that order; a failing channel does not stop
// the others. Nothing raises: the failures, joined by "; ", are written to the log
// "SendMessageToAdminsOnErrors" and, with ShowHintsOnFault, shown in an error notice.
#ifndef SCRIPTING_MODULES_SENDMESSAGETOADMINSONERRORSUNIT_H
#define SCRIPTING_MODULES_SENDMESSAGETOADMINSONERRORSUNIT_H

#include "platform/script/fsRTTIModule.h"

#include <QString>

void SendMessageToAdminsOnErrors(const QString& MessageText, bool ShowHintsOnFault = true);

// The module, listed as TCallMethodMailSend like the other mail-sending units' modules.
namespace SendMessageToAdminsOnErrorsUnit {

class TCallMethodMailSend : public TfsRTTIModule
{
public:
    explicit TCallMethodMailSend(TfsScript* AScript);

    QVariant CallMethod(QObject* Instance, TfsClassVariable* ClassType, const QString& MethodName,
                        TfsMethodParams& Params);
};

} // namespace SendMessageToAdminsOnErrorsUnit

#endif // SCRIPTING_MODULES_SENDMESSAGETOADMINSONERRORSUNIT_H
