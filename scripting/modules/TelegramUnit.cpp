/*
 * Sends a text through the Telegram bot interface, for scripts and for other units.
 * TelegramSendMessage builds the address and hands it to BotHttpGet, giving back status and body;
 * SendMessageToTelegram keeps only the body, decoded to text. The engine number changes just the
 * request headers and the way a failed request is reported.
 */
#include "scripting/modules/TelegramUnit.h"

#include "core/Exception.h"
#include "core/kmStringUtilsCoding.h"
#include "core/kmStringUtilsWeb.h"
#include "platform/script/fsArgs.h"
#include "platform/script/fsScript.h"
#include "shell/IniUnit.h"

#include <QBuffer>

TBotReply TelegramSendMessage(const QString& MSG, const QString& IDFrom, const QString& IDTo, int EngineType)
{
    if (EngineType < 0 || EngineType > 2)
        throw Exception(QStringLiteral("Неверно указан EngineType"));
    const QString url = QStringLiteral("https://") + AppIniFile().GetTelegramBotHost()
        + QStringLiteral("/bot%1/sendMessage?chat_id=%2&text=%3").arg(IDFrom, IDTo, URLString(MSG));
    // Engine 0 sends the extra headers and engine 2 does not; both let the exception of a failed
    // request through.
    if (EngineType != 1)
        return BotHttpGet(url, IDFrom, EngineType == 0);
    try {
        return BotHttpGet(url, IDFrom, false);
    } catch (const Exception&) {
        // engine 1 reports a failed request by its answer
        return {0, QStringLiteral("Не могу выполнить запрос").toUtf8()};
    }
}

QString SendMessageToTelegram(const QString& MSG, const QString& IDFrom, const QString& IDTo, int EngineType)
{
    // The buffer reads this array in place, so the array has to be a local that outlives it.
    QByteArray body = TelegramSendMessage(MSG, IDFrom, IDTo, EngineType).Body;
    QBuffer buffer(&body);
    buffer.open(QIODevice::ReadOnly);
    return StreamToString(buffer);
}

TelegramUnit::TCallMethodMailSend::TCallMethodMailSend(TfsScript* AScript) : TfsRTTIModule(AScript)
{
    AScript->AddMethod(QStringLiteral("function SendMessageToTelegram(const MSG: string; const IDFrom: string; const IDTo: "
                                      "string; EngineType:integer = 0 {0: WinHTTP; 1: Synapse; 2: Indy}): string"),
                       Method(&TCallMethodMailSend::CallMethod), QStringLiteral("Internet /Kimbra"),
                       QStringLiteral("Отправить сообщение через бота Telegram"));
}

QVariant TelegramUnit::TCallMethodMailSend::CallMethod(QObject*, TfsClassVariable*, const QString& MethodName,
                                             TfsMethodParams& Params)
{
    // The fourth parameter is the engine, 0 by default in the declaration above.
    if (MethodName == u"SENDMESSAGETOTELEGRAM")
        return SendMessageToTelegram(fs::paramStr(Params, 0), fs::paramStr(Params, 1), fs::paramStr(Params, 2),
                                     fs::paramInt(Params, 3));
    return QVariant();
}
