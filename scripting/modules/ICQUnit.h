// Texts sent through the agent messenger's bot interface (still offered to scripts under the name
// ICQ), the GET request that the bot sends share, and the line settings of a serial port.
#ifndef SCRIPTING_MODULES_ICQUNIT_H
#define SCRIPTING_MODULES_ICQUNIT_H

#include "platform/script/fsRTTIModule.h"

#include <QByteArray>
#include <QString>

// The answer of a bot interface: the HTTP status (0 when none came) and the body.
struct TBotReply
{
    long Status = 0;
    QByteArray Body;
};

// GET of Url over the project's libcurl client; with WithHeaders the request carries
// "Content-type: application/json; charset=UTF-8", "Cache-Control: no-cache" and
// "Accept-Language: ru". A failed transfer raises; Secret (the bot's token) is masked in the text.
TBotReply BotHttpGet(const QString& Url, const QString& Secret, bool WithHeaders);

// Sends MSG from the bot whose token is IDFrom to the chat IDTo; the reply's text, whatever its
// status. The host is the workstation setting [ICQ] BotHost.
QString SendMessageToICQ(const QString& MSG, const QString& IDFrom, const QString& IDTo);

// Sets speed, byte size (5..8), parity (0 none, 1 odd, 2 even, 3 mark, 4 space) and stop bits (0
// one, 1 one and a half taken as two, 2 two) of the terminal Handle, leaving the rest as it is. A
// negative handle raises ERangeError; a descriptor that is no terminal is left alone, as is a
// value outside those lists.
void SetCommState(qint64 Handle, quint32 BaudRate, int ByteSize, int Parity, int StopBits);

// The module, listed as TCallMethodMailSend like the other mail-sending units' modules.
namespace ICQUnit {

class TCallMethodMailSend : public TfsRTTIModule
{
public:
    explicit TCallMethodMailSend(TfsScript* AScript);

    QVariant CallMethod(QObject* Instance, TfsClassVariable* ClassType, const QString& MethodName,
                        TfsMethodParams& Params);
};

} // namespace ICQUnit

#endif // SCRIPTING_MODULES_ICQUNIT_H
