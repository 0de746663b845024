/*
 * Passes an error message on to the program's administrators through the channels switched on in
 * the settings. SendMessageToAdminsOnErrors logs the text, then runs each enabled sender inside
 * the channel helper, which turns an exception into a piece of one common error string. Whatever
 * has gathered there at the end is logged and, if asked for, shown on the screen. The senders
 * themselves report trouble by raising, and the script module is a thin entry to the same
 * function.
 */
#include "scripting/modules/SendMessageToAdminsOnErrorsUnit.h"

#include "core/Exception.h"
#include "core/kmStringUtilsLists.h"
#include "gui/kmShowHintUnit.h"
#include "platform/script/fsArgs.h"
#include "platform/script/fsScript.h"
#include "scripting/modules/TelegramUnit.h"
#include "services/EMailSenderUnit.h"
#include "services/LogFileUnit.h"
#include "shell/IniUnit.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace sendMessageToAdminsOnErrorsUnit {
namespace {

const QString NoAdminsAddress =
    QStringLiteral("Для отправки сообщений администраторам по почте необходимо в настройках программы указать адреса "
                   "администраторов");

// Raises the bot's description when Telegram refused the message.
void sendTelegram(const QString& MessageText, TAppIniFile& ini)
{
    // Both IDs are checked before any request, so a missing setting gives a message that says what
    // to fill in.
    const QString from = ini.GetTelegramFrom();
    const QString to = ini.GetTelegramTo();
    if (from.isEmpty())
        throw Exception(QStringLiteral("Для отправки сообщений администраторам через Telegram необходимо в настройках "
                                       "программы указать ID отправителя"));
    if (to.isEmpty())
        throw Exception(QStringLiteral("Для отправки сообщений администраторам через Telegram необходимо в настройках "
                                       "программы указать ID получателя"));
    // With engine 0 a failed transfer raises here, and the channel helper catches it; the code
    // below deals only with answers that came.
    const TBotReply reply = TelegramSendMessage(MessageText, from, to, 0);
    // A body that is not a JSON object gives an empty object, and then the HTTP status alone
    // decides.
    const QJsonObject json = QJsonDocument::fromJson(reply.Body).object();
    // Only an explicit "ok": false counts as a refusal; a missing key gives an undefined value,
    // which is not equal to false.
    const bool refused = json.value(QStringLiteral("ok")) == QJsonValue(false);
    if (reply.Status >= 200 && reply.Status < 300 && !refused)
        return;
    // The most telling text wins: the bot's description, else the raw body, else the bare status.
    // A 502 with an empty body is reported as "HTTP 502".
    const QString description = json.value(QStringLiteral("description")).toString();
    if (!description.isEmpty())
        throw Exception(description);
    throw Exception(reply.Body.isEmpty() ? QStringLiteral("HTTP %1").arg(reply.Status) : QString::fromUtf8(reply.Body));
}

void sendMail(const QString& MessageText, TAppIniFile& ini)
{
    const QString address = ini.GetMailAdminsAddress();
    if (address.isEmpty())
        throw Exception(NoAdminsAddress);
    TEmailSender mail;
    mail.IniSetMain();
    mail.Address = address;
    mail.Subject = QStringLiteral("Ошибка");
    mail.Body = MessageText;
    mail.SendMail();
}

// The mail-processor component is not part of this program: the server is never connected.
void sendMailProcessor(TAppIniFile& ini)
{
    if (ini.GetMailAdminsAddress().isEmpty())
        throw Exception(NoAdminsAddress);
    throw Exception(QStringLiteral("Ошибка, сервер MailProcessor не подключен"));
}

// Runs one channel; its failure goes into Errors as Prefix and the message.
template <class F> void channel(QString& Errors, const QString& Prefix, F&& Send)
{
    // Catching here, around a single sender, is what lets the next channel run after this one
    // fails.
    try {
        Send();
    } catch (const std::exception& e) {
        // Two failures read as "Send to Telegram: ...; Send to Mail: ...", so each part names its
        // channel.
        IncStr(Errors, Prefix + ExceptionMessage(e), QStringLiteral("; "));
    }
}

} // namespace
} // namespace sendMessageToAdminsOnErrorsUnit

// The helpers live in a namespace that differs from the module's only in the case of its first
// letter; take care which one is meant when editing.
void SendMessageToAdminsOnErrors(const QString& MessageText, bool ShowHintsOnFault)
{
    TLogFile log(QStringLiteral("SendMessageToAdminsOnErrors"), false, 10000000);
    // Logged before any sending, so the message is on record even if every channel fails.
    log.AddStr(QStringLiteral("Сообщение: ") + MessageText);
    QString errors;
    // This outer try covers reading the settings. If that raises, the channels not yet reached are
    // skipped, but the failures already gathered are kept and reported.
    try {
        TAppIniFile& ini = AppIniFile();
        if (ini.GetTelegramToAdminsOnErrors())
            sendMessageToAdminsOnErrorsUnit::channel(errors, QStringLiteral("Send to Telegram: "), [&] { sendMessageToAdminsOnErrorsUnit::sendTelegram(MessageText, ini); });
        if (ini.GetEMailSenderToAdminsOnErrors())
            sendMessageToAdminsOnErrorsUnit::channel(errors, QStringLiteral("Send to Mail: "), [&] { sendMessageToAdminsOnErrorsUnit::sendMail(MessageText, ini); });
        if (ini.GetMPToAdminsOnErrors())
            sendMessageToAdminsOnErrorsUnit::channel(errors, QStringLiteral("Send to MailProcessor: "), [&] { sendMessageToAdminsOnErrorsUnit::sendMailProcessor(ini); });
    } catch (const std::exception& e) {
        IncStr(errors, ExceptionMessage(e), QStringLiteral("; "));
    }
    // No failure, or no channel switched on: no notice and no further log line.
    if (errors.isEmpty())
        return;
    if (ShowHintsOnFault)
        CreateHintE(errors, QStringLiteral("Ошибка при отправке сообщения администраторам"), -1);
    log.AddStr(QStringLiteral("Ошибка при отправлении: ") + errors);
}

SendMessageToAdminsOnErrorsUnit::TCallMethodMailSend::TCallMethodMailSend(TfsScript* AScript) : TfsRTTIModule(AScript)
{
    AScript->AddMethod(QStringLiteral("procedure SendMessageToAdminsOnErrors(const MessageText: string; ShowHintsOnFault: "
                                      "Boolean = True)"),
                       Method(&TCallMethodMailSend::CallMethod), QStringLiteral("Internet /Kimbra"),
                       QStringLiteral("Отправить сообщение администраторам по каналам, включённым в настройках программы"));
}

QVariant SendMessageToAdminsOnErrorsUnit::TCallMethodMailSend::CallMethod(QObject*, TfsClassVariable*, const QString& MethodName, TfsMethodParams& Params)
{
    // Declared to scripts as a procedure, so the result is empty in either case.
    if (MethodName == u"SENDMESSAGETOADMINSONERRORS")
        SendMessageToAdminsOnErrors(fs::paramStr(Params, 0), fs::paramBool(Params, 1));
    return QVariant();
}
