/*
 * Sends chat messages through the agent messenger's bot by a plain HTTP GET, and sets the line
 * parameters of an open serial port. A script call enters at the module's CallMethod, goes on to
 * SendMessageToICQ, which builds the address, and ends in BotHttpGet, which makes the transfer and
 * is open to other units as well. SetCommState stands apart from that path and works on a
 * descriptor its caller has already opened.
 */
#include "scripting/modules/ICQUnit.h"

#include "core/Exception.h"
#include "core/Variants.h"
#include "core/kmStringUtilsWeb.h"
#include "platform/script/fsArgs.h"
#include "platform/script/fsScript.h"
#include "services/CurlTransfer.h"
#include "shell/IniUnit.h"

#include <climits>
#include <termios.h>

namespace {

const QString ICQCategory = QStringLiteral("Internet /Kimbra");

struct TCommSpeed
{
    quint32 Rate;
    speed_t Code;
};

const TCommSpeed CommSpeeds[] = {
    {110, B110},       {300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},
    {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

} // namespace

TBotReply BotHttpGet(const QString& Url, const QString& Secret, bool WithHeaders)
{
    TCurlTransfer http;
    http.SetUrl(Url);
    if (WithHeaders)
        http.SetList(CURLOPT_HTTPHEADER, {"Content-type: application/json; charset=UTF-8", "Cache-Control: no-cache",
                                          "Accept-Language: ru"});
    const TCurlResult result = http.Perform();
    // Only a transfer that failed raises; an HTTP error status goes back to the caller with its
    // body. The token is part of the address, so the error text is masked before it can reach a
    // notice or a log.
    if (!result.Ok())
        throw Exception(MaskCurlSecrets(result.ErrorText, Secret));
    return {result.ResponseCode, http.TakeBody()};
}

QString SendMessageToICQ(const QString& MSG, const QString& IDFrom, const QString& IDTo)
{
    // The three values go in by one arg call, which replaces the markers in a single pass, so a
    // "%20" or "%3" in the encoded text is not taken for a marker.
    const QString url = QStringLiteral("https://") + AppIniFile().GetICQBotHost()
        + QStringLiteral("/bot/v1//messages/sendText?token=%1&chatId=%2&text=%3").arg(IDFrom, IDTo, URLString(MSG));
    return QString::fromUtf8(BotHttpGet(url, IDFrom, true).Body);
}

void SetCommState(qint64 Handle, quint32 BaudRate, int ByteSize, int Parity, int StopBits)
{
    // The upper bound keeps the narrowing to int below from turning a large handle into some other
    // descriptor.
    if (Handle < 0 || Handle > INT_MAX)
        throw ERangeError();
    const int fd = int(Handle);
    termios t {};
    if (tcgetattr(fd, &t) != 0)
        return;
    // A rate missing from the table matches nothing and leaves both speeds as they were read.
    for (const TCommSpeed& s : CommSpeeds)
        if (s.Rate == BaudRate) {
            cfsetispeed(&t, s.Code);
            cfsetospeed(&t, s.Code);
        }
    static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    // The size bits are cleared before the new ones go in; 7 takes sizes[2], which is CS7.
    if (ByteSize >= 5 && ByteSize <= 8)
        t.c_cflag = (t.c_cflag & ~CSIZE) | sizes[ByteSize - 5];
    // Indexed by Parity. All three flags are cleared first, so going from mark (3) to even (2)
    // leaves neither CMSPAR nor PARODD behind.
    static const tcflag_t parities[] = {0, PARENB | PARODD, PARENB, PARENB | CMSPAR | PARODD, PARENB | CMSPAR};
    if (Parity >= 0 && Parity <= 4)
        t.c_cflag = (t.c_cflag & ~(PARENB | PARODD | CMSPAR)) | parities[Parity];
    if (StopBits == 0)
        t.c_cflag &= ~CSTOPB;
    else if (StopBits == 1 || StopBits == 2)
        t.c_cflag |= CSTOPB;
    // TCSANOW applies the settings at once, without waiting for pending output.
    tcsetattr(fd, TCSANOW, &t);
}

ICQUnit::TCallMethodMailSend::TCallMethodMailSend(TfsScript* AScript) : TfsRTTIModule(AScript)
{
    const TfsCallMethodEvent call = Method(&TCallMethodMailSend::CallMethod);
    AScript->AddMethod(QStringLiteral("function SendMessageToICQ(const MSG: string; const IDFrom: string; const IDTo: "
                                      "string): string"),
                       call, ICQCategory,
                       QStringLiteral("Отправить сообщение через бота. Сервис ICQ отключён: функция работает через "
                                      "адреса MailRu Агента, так же как SendMessageToMailRuAgent"));
    AScript->AddMethod(QStringLiteral("function SendMessageToMailRuAgent(const MSG: string; const IDFrom: string; const "
                                      "IDTo: string): string"),
                       call, ICQCategory, QStringLiteral("Отправить сообщение через бота MailRu Агента"));
}

QVariant ICQUnit::TCallMethodMailSend::CallMethod(QObject*, TfsClassVariable*, const QString& MethodName, TfsMethodParams& Params)
{
    // Names are compared in upper case; both script functions lead to the same call.
    if (MethodName == u"SENDMESSAGETOICQ" || MethodName == u"SENDMESSAGETOMAILRUAGENT")
        return SendMessageToICQ(fs::paramStr(Params, 0), fs::paramStr(Params, 1), fs::paramStr(Params, 2));
    return QVariant();
}
