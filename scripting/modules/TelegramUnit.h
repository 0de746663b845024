// Texts sent through the Telegram bot interface.
#ifndef SCRIPTING_MODULES_TELEGRAMUNIT_H
#define SCRIPTING_MODULES_TELEGRAMUNIT_H

#include "platform/script/fsRTTIModule.h"
#include "scripting/modules/ICQUnit.h"

#include <QString>

// Sends MSG (percent-encoded UTF-8) from the bot whose token is IDFrom to the chat IDTo; the host
// is the workstation setting [Telegram] BotHost. EngineType outside 0..2 raises "Неверно указан
// EngineType" before any request. Engines 0 and 2 raise when the request fails; engine 1 then
// answers the text "Не могу выполнить запрос" with status 0. The body is the reply unchanged.
TBotReply TelegramSendMessage(const QString& MSG, const QString& IDFrom, const QString& IDTo, int EngineType);
// The reply's text (its encoding detected), whatever its status.
QString SendMessageToTelegram(const QString& MSG, const QString& IDFrom, const QString& IDTo, int EngineType = 0);

// The module, listed as TCallMethodMailSend like the other mail-sending units' modules.
namespace TelegramUnit {

class TCallMethodMailSend : public TfsRTTIModule
{
public:
    explicit TCallMethodMailSend(TfsScript* AScript);

    QVariant CallMethod(QObject* Instance, TfsClassVariable* ClassType, const QString& MethodName,
                        TfsMethodParams& Params);
};

} // namespace TelegramUnit

#endif // SCRIPTING_MODULES_TELEGRAMUNIT_H
