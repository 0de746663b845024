// Messenger sends against a loopback HTTPS stand-in of both bot interfaces, the administrators'
// notice with an SMTP sink, and the serial line settings on a pseudo-terminal pair.
#include "scripting/modules/ICQUnit.h"
#include "scripting/modules/SendMessageToAdminsOnErrorsUnit.h"
#include "scripting/modules/TelegramUnit.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "core/SysUtils.h"
#include "core/kmRationalUnit.h"
#include "core/kmStringUtilsCodePage.h"
#include "gui/kmShowHintUnit.h"
#include "gui/kmWaitUnit1.h"
#include "platform/script/fsScript.h"
#include "services/CurlTransfer.h"
#include "services/EMailSenderUnit.h"
#include "services/IniFiles.h"
#include "services/LogFileUnit.h"
#include "shell/IniUnit.h"
#include "testkit/PumpUntil.h"
#include "testkit/TempAppFolder.h"
#include "testkit/TestHttpServer.h"
#include "testkit/TestSmtpServer.h"

#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QThread>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>

namespace {

// Runs short scripts through TfsScript and compares both the script's answer and what arrived at
// local servers or at a terminal. MessengerTest starts an HTTPS server, points both bot hosts at
// it and keeps the requests its handlers receive until taken() hands them over and empties the
// list, so a test calls taken() between steps it wants to count apart. AdminsNoticeTest builds on
// that fixture with an SMTP sink and mail settings, and reads the outcome from the log.
// CommStateTest stands apart and checks a terminal whose descriptor the script gets as a number.
struct TBotRequest
{
    std::string Path;
    std::string Target;
    // A multimap keeps a repeated parameter as a second entry, so the size checks in the tests
    // notice a doubled parameter as well as an extra one.
    std::multimap<std::string, std::string> Params;
    std::string AcceptLanguage;
};

// The script's Result, or "error: " and the message when it fails.
QString runMessenger(const QString& text, bool js = false)
{
    // A new engine for each call, so no variable passes from one script to the next. A compile
    // error gets its own prefix and can't be mistaken for the "error: " that the failure tests
    // expect.
    TfsScript s;
    s.SyntaxType = js ? QStringLiteral("JScript") : QStringLiteral("PascalScript");
    s.AddRegisteredModules();
    s.Lines = text.split(u'\n');
    if (!s.Compile())
        return QStringLiteral("compile error: ") + s.ErrorMsg + u' ' + s.ErrorPos;
    try {
        s.Execute();
    } catch (const std::exception& e) {
        return QStringLiteral("error: ") + ExceptionMessage(e);
    }
    // Scripts that only call a procedure declare no Result. The tests expect an empty string from
    // them, so an empty answer there means that the run raised nothing.
    return s.GetVariable(QStringLiteral("Result")).toString();
}

QString pascalCall(const QString& expr)
{
    return QStringLiteral("var Result: Variant;\nbegin\n  Result := ") + expr + QStringLiteral(";\nend.");
}

// A Pascal string literal.
QString messengerQuoted(const QString& text)
{
    // A copy, because replace changes the string in place. Inner quotes are doubled, so it's
    // becomes 'it''s' in the script.
    QString q = text;
    return u'\'' + q.replace(u'\'', QStringLiteral("''")) + u'\'';
}

// Holds the word SECRET so that the tests can search error messages and the log for it.
const char* const Token = "12345:SECRET-token";

} // namespace

class MessengerTest : public TempAppFolder
{
protected:
    // The order matters: the CA setting and the server both need the certificate files, the
    // handlers are in place before Start, and the hosts come last because they need the server's
    // port.
    void SetUp() override
    {
        TempAppFolder::SetUp();
        tls = MakeTestTls(path(QStringLiteral("tls")));
        ASSERT_FALSE(tls.CaFile.isEmpty());
        // An optional, since the CA file's path isn't known until the certificates have been made,
        // after the fixture is constructed.
        ca.emplace(SetCurlCaFile, tls.CaFile);
        server = std::make_unique<TestHttpServer>(tls.CertFile, tls.KeyFile);
        server->server().Get(R"(/bot([^/]*)/sendMessage)", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            // The chat ID picks the reply: "refuse" gives status 400, "blocked" gives status 200
            // with "ok": false, and any other chat is accepted. Tests choose an outcome by the
            // recipient alone.
            const std::string chat = req.get_param_value("chat_id");
            if (chat == "refuse") {
                res.status = 400;
                res.set_content(R"({"ok":false,"error_code":400,"description":"Bad Request: chat not found"})",
                                "application/json");
            } else if (chat == "blocked") {
                res.set_content(R"({"ok":false,"description":"Forbidden: bot was blocked"})", "application/json");
            } else {
                res.set_content(R"({"ok":true,"result":{"text":"принято"}})", "application/json");
            }
        });
        // The double slash is matched as it stands, so the agents' requests must carry it too or
        // they miss this handler.
        server->server().Get("/bot/v1//messages/sendText", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_content(R"({"ok": true, "msgId": "7"})", "application/json");
        });
        ASSERT_TRUE(server->Start());
        setHosts(QStringLiteral("127.0.0.1:%1").arg(server->Port()));
    }
    void TearDown() override
    {
        // The handlers capture this and use mutex and requests, so the server goes before the
        // members are destroyed. A test may already have reset it; a second reset does nothing.
        server.reset();
        FreeAppIniFile();
        CloseHints();
        PumpEvents(20);
    }

    // Both bots share one server; the path of a request decides which handler answers.
    void setHosts(const QString& host)
    {
        AppIniFile().SetTelegramBotHost(host);
        AppIniFile().SetICQBotHost(host);
    }
    // Called from the server's own threads while the test runs in another, hence the lock here and
    // in taken().
    void record(const httplib::Request& req)
    {
        QMutexLocker lock(&mutex);
        requests.push_back({req.path, req.target, {req.params.begin(), req.params.end()},
                            req.get_header_value("Accept-Language")});
    }
    std::vector<TBotRequest> taken()
    {
        QMutexLocker lock(&mutex);
        // Leaves the list empty, so the next call returns only requests that came after this one.
        return std::exchange(requests, {});
    }
    static std::string param(const TBotRequest& r, const char* name)
    {
        const auto it = r.Params.find(name);
        return it == r.Params.end() ? std::string("<none>") : it->second;
    }
    QString logText() const
    {
        return QString::fromUtf8(readFile(GetLogFilesDir() + QStringLiteral("SendMessageToAdminsOnErrors.log")));
    }
    // Whether a line of the log ends with the text (the time comes first).
    bool logged(const QString& text) const
    {
        // The text must be the end of a line, so anything logged after it on that line makes the
        // check fail. The whole file is searched, so a test that repeats a notice removes the log
        // first.
        for (const QString& line : logText().split(QStringLiteral("\r\n")))
            if (line.trimmed().endsWith(text))
                return true;
        return false;
    }

    // Loading the workstation settings sets these for the process; they come back after the test.
    const TScopedValue<TFormatSettings> formats{FormatSettings};
    const TScopedValue<std::atomic<bool>> pow10{Pow10AsDecimal};
    const TScopedValue<std::atomic<bool>> onEdge{WaitIndicatorOnEdge};
    TestTlsFiles tls;
    std::optional<TScopedSetting<QString>> ca;
    std::unique_ptr<TestHttpServer> server;
    QMutex mutex;
    std::vector<TBotRequest> requests;
};

TEST_F(MessengerTest, TextsArriveIntactByEveryRoute)
{
    // Characters that have a meaning in a query: unescaped, "&" would start a new parameter, "#"
    // would cut the text off and "+" would arrive as a space. A "%" followed by a digit must not
    // be used here, because the later arg(engine) would take it for a place marker.
    const QString texts[] = {QStringLiteral("a b & c=d # e?f"), QStringLiteral("Касса 2: ошибка + 100% «сбой»")};
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        for (int engine = 0; engine <= 2; ++engine) {
            EXPECT_EQ(QStringLiteral(R"({"ok":true,"result":{"text":"принято"}})"),
                      runMessenger(pascalCall(QStringLiteral("SendMessageToTelegram(%1, '%2', '-100200', %3)")
                                                  .arg(messengerQuoted(text), QLatin1String(Token))
                                                  .arg(engine))));
            const std::vector<TBotRequest> got = taken();
            // ASSERT rather than EXPECT, because got[0] is read next and an empty list must stop
            // the test.
            ASSERT_EQ(1u, got.size());
            EXPECT_EQ(std::string("/bot") + Token + "/sendMessage", got[0].Path);
            EXPECT_EQ(text.toStdString(), param(got[0], "text"));
            EXPECT_EQ("-100200", param(got[0], "chat_id"));
            // Just text and chat_id. An unescaped "&" in the first text would split off " c=d" and
            // make it three.
            EXPECT_EQ(2u, got[0].Params.size());
            // The request object's headers go with engine 0 only.
            EXPECT_EQ(engine == 0 ? "ru" : "", got[0].AcceptLanguage);
        }
        // Both names must send the same request: the same path and the same three parameters.
        for (const char* fn : {"SendMessageToICQ", "SendMessageToMailRuAgent"}) {
            EXPECT_EQ(QStringLiteral(R"({"ok": true, "msgId": "7"})"),
                      runMessenger(pascalCall(QStringLiteral("%1(%2, 'bot-token', 'chat@x')").arg(QLatin1String(fn), messengerQuoted(text)))));
            const std::vector<TBotRequest> got = taken();
            ASSERT_EQ(1u, got.size());
            EXPECT_EQ(text.toStdString(), param(got[0], "text"));
            EXPECT_EQ("bot-token", param(got[0], "token"));
            EXPECT_EQ("chat@x", param(got[0], "chatId"));
            EXPECT_EQ(3u, got[0].Params.size());
            EXPECT_EQ("ru", got[0].AcceptLanguage);
        }
    }
    // The engine argument is left out here, so this also covers the call with three arguments, in
    // the other dialect.
    EXPECT_EQ(QStringLiteral(R"({"ok":true,"result":{"text":"принято"}})"),
              runMessenger(QStringLiteral("var Result = SendMessageToTelegram('JS & co', 't', 'c');"), true));
    EXPECT_EQ("JS & co", param(taken().at(0), "text"));
}

TEST_F(MessengerTest, EnginesAndFailures)
{
    // A wrong engine raises before any request.
    EXPECT_EQ(QStringLiteral("error: Неверно указан EngineType"),
              runMessenger(pascalCall(QStringLiteral("SendMessageToTelegram('x', 't', 'c', 3)"))));
    // 3 and -1 lie just outside the range 0 to 2 that the routes test accepts.
    EXPECT_EQ(QStringLiteral("error: Неверно указан EngineType"),
              runMessenger(pascalCall(QStringLiteral("SendMessageToTelegram('x', 't', 'c', -1)"))));
    EXPECT_TRUE(taken().empty());
    // A refused message comes back unchanged.
    EXPECT_EQ(QStringLiteral(R"({"ok":false,"error_code":400,"description":"Bad Request: chat not found"})"),
              runMessenger(pascalCall(QStringLiteral("SendMessageToTelegram('x', 't', 'refuse')"))));
    // No server: engine 1 answers its text, engines 0 and 2 and the agent raise, the token hidden.
    server.reset();
    EXPECT_EQ(QStringLiteral("Не могу выполнить запрос"),
              runMessenger(pascalCall(QStringLiteral("SendMessageToTelegram('x', '%1', 'c', 1)").arg(QLatin1String(Token)))));
    for (const QString& call : {QStringLiteral("SendMessageToTelegram('x', '%1', 'c', 0)"),
                                QStringLiteral("SendMessageToTelegram('x', '%1', 'c', 2)"),
                                QStringLiteral("SendMessageToICQ('x', '%1', 'c')")}) {
        const QString got = runMessenger(pascalCall(call.arg(QLatin1String(Token))));
        // Only the start is compared, as the transport's own detail may follow it.
        EXPECT_TRUE(got.startsWith(QStringLiteral("error: Ошибка передачи данных"))) << got.toStdString();
        // The Telegram token is part of the request's path, so an error that quoted the address
        // would show it.
        EXPECT_FALSE(got.contains(QStringLiteral("SECRET"))) << got.toStdString();
    }
}

class AdminsNoticeTest : public MessengerTest
{
protected:
    void SetUp() override
    {
        // The base comes first: it sets up the folder, the settings and the bot server that the
        // notices use.
        MessengerTest::SetUp();
        ASSERT_TRUE(sink.Start());
        mail.WriteString(QStringLiteral("internet"), QStringLiteral("smtpserver"), QStringLiteral("127.0.0.1"));
        mail.WriteInteger(QStringLiteral("internet"), QStringLiteral("smtpport"), sink.Port());
        mail.WriteString(QStringLiteral("internet"), QStringLiteral("mymailaddress"), QStringLiteral("shop@example.ru"));
    }
    // Sets every switch and address at each call, so a case takes nothing over from the one
    // before.
    void channels(bool telegram, bool email, bool mp, const QString& from, const QString& to, const QString& admins)
    {
        TAppIniFile& ini = AppIniFile();
        ini.SetTelegramToAdminsOnErrors(telegram);
        ini.SetEMailSenderToAdminsOnErrors(email);
        ini.SetMPToAdminsOnErrors(mp);
        ini.SetTelegramFrom(from);
        ini.SetTelegramTo(to);
        ini.SetMailAdminsAddress(admins);
    }
    static QString notify(const QString& text, bool hints)
    {
        return runMessenger(QStringLiteral("begin\n  SendMessageToAdminsOnErrors(%1, %2);\nend.")
                                .arg(messengerQuoted(text), hints ? QStringLiteral("True") : QStringLiteral("False")));
    }

    TestSmtpServer sink;
    TMemIniFile mail{QString()};
    // Declared after mail, so it is destroyed first and the mail settings never outlive their use
    // here. The cast gives the setting the base pointer type it is declared with.
    const TScopedSetting<TCustomIniFile*> mailSettings{SetMailSettingsIni, static_cast<TCustomIniFile*>(&mail)};
};

TEST_F(AdminsNoticeTest, AMissingSenderStillLetsTheMailGo)
{
    // Telegram is on with a recipient but no sender, so it must fail before any request, while the
    // mail channel has all it needs.
    channels(true, true, false, QString(), QStringLiteral("-100"), QStringLiteral("a@example.ru;b@example.ru"));
    // The failed channel doesn't raise in the script; it shows only in the log.
    EXPECT_EQ(QString(), notify(QStringLiteral("Сбой кассы №2"), false));
    EXPECT_TRUE(taken().empty());
    const QList<TestSmtpMessage> got = sink.Messages();
    ASSERT_EQ(1, got.size());
    // The semicolon list becomes two recipients of one message, not two messages.
    EXPECT_EQ((QStringList{QStringLiteral("a@example.ru"), QStringLiteral("b@example.ru")}), got[0].To);
    const QJsonObject parsed = ParseTestMail(got[0].File);
    EXPECT_EQ(QStringLiteral("Ошибка"), parsed.value(QStringLiteral("headers")).toObject().value(QStringLiteral("subject")).toString());
    // Without ShowHintsOnFault no notice, yet the failure is logged.
    EXPECT_EQ(0, GetHintsCount());
    const QString log = logText();
    EXPECT_TRUE(logged(QStringLiteral("Сообщение: Сбой кассы №2"))) << log.toStdString();
    EXPECT_TRUE(logged(QStringLiteral("Ошибка при отправлении: Send to Telegram: Для отправки сообщений администраторам "
                                      "через Telegram необходимо в настройках программы указать ID отправителя")))
        << log.toStdString();
}

TEST_F(AdminsNoticeTest, FailingChannelsAreJoinedAndShown)
{
    struct Case
    {
        // The Telegram recipient, which also picks the bot server's reply.
        const char* to;
        bool email;
        QString admins;
        QString expected;
    };
    const QString mp = QStringLiteral("Send to MailProcessor: Ошибка, сервер MailProcessor не подключен");
    // Expected from both Mail and MailProcessor when there are no addresses: MailProcessor then
    // reports the missing address and not the missing connection.
    const QString noAddress = QStringLiteral("Для отправки сообщений администраторам по почте необходимо в настройках "
                                             "программы указать адреса администраторов");
    const Case cases[] = {
        // A refused reply, by its status or by "ok": false, is a failure with the bot's description.
        {"refuse", false, QStringLiteral("x@example.ru"), QStringLiteral("Send to Telegram: Bad Request: chat not found; ") + mp},
        {"blocked", false, QStringLiteral("x@example.ru"), QStringLiteral("Send to Telegram: Forbidden: bot was blocked; ") + mp},
        {"", true, QString(),
         QStringLiteral("Send to Telegram: Для отправки сообщений администраторам через Telegram необходимо в настройках "
                        "программы указать ID получателя; Send to Mail: ") + noAddress + QStringLiteral("; Send to MailProcessor: ") + noAddress},
        {"-100", false, QStringLiteral("x@example.ru"), mp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        QFile::remove(GetLogFilesDir() + QStringLiteral("SendMessageToAdminsOnErrors.log"));
        // Telegram and MailProcessor are on in every case; mail is on only where the addresses are
        // empty.
        channels(true, c.email, true, QLatin1String(Token), QLatin1String(c.to), c.admins);
        EXPECT_EQ(QString(), notify(QStringLiteral("Отказ"), true));
        // One hint for the whole notice, even in the case where three channels fail.
        EXPECT_EQ(1, GetHintsCount());
        CloseHints();
        // Waits for the hints to go, or the next case would count this one's as well.
        PumpUntil([] { return GetHintsCount() == 0; }, 3000);
        const QString log = logText();
        // The prefix and the end of the line pin the joined text on both sides. In the last case a
        // Telegram failure would stand between the prefix and the MailProcessor part, and the
        // check would fail.
        EXPECT_TRUE(logged(QStringLiteral("Ошибка при отправлении: ") + c.expected)) << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("SECRET")));
    }
    EXPECT_TRUE(sink.Messages().isEmpty());
    // Four cases but three requests: "refuse", "blocked" and "-100" reach the server, while the
    // empty recipient fails before sending.
    EXPECT_EQ(3u, taken().size());

    // All channels off: only the message is logged.
    QFile::remove(GetLogFilesDir() + QStringLiteral("SendMessageToAdminsOnErrors.log"));
    channels(false, false, false, QString(), QString(), QString());
    EXPECT_EQ(QString(), notify(QStringLiteral("Тишина"), true));
    // Hints were asked for, but with no channel on there is no failure to show.
    EXPECT_EQ(0, GetHintsCount());
    EXPECT_TRUE(logged(QStringLiteral("Сообщение: Тишина")));
    EXPECT_FALSE(logText().contains(QStringLiteral("Ошибка при отправлении")));
}

// socat joins two pseudo-terminals; the line settings of one end are read back with tcgetattr.
class CommStateTest : public TempAppFolder
{
protected:
    void SetUp() override
    {
        TempAppFolder::SetUp();
        link = path(QStringLiteral("ttyA"));
        socat.start(QStringLiteral("socat"), {QStringLiteral("pty,raw,echo=0,link=") + link,
                                              QStringLiteral("pty,raw,echo=0,link=") + path(QStringLiteral("ttyB"))});
        ASSERT_TRUE(socat.waitForStarted(5000));
        // A started process doesn't mean the terminals exist yet, so this waits for both links
        // before opening one.
        ASSERT_TRUE(PumpUntil([&] { return QFile::exists(link) && QFile::exists(path(QStringLiteral("ttyB"))); }, 5000));
        // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
        fd = ::open(QFile::encodeName(link).constData(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd, 0);
    }
    void TearDown() override
    {
        // Still -1 if SetUp stopped before the open.
        if (fd >= 0)
            ::close(fd);
        socat.terminate();
        socat.waitForFinished(3000);
    }
    termios attrs() const
    {
        termios t {};
        // EXPECT, because ASSERT can't be used in a function that returns a value.
        EXPECT_EQ(0, tcgetattr(fd, &t));
        return t;
    }

    QProcess socat;
    QString link;
    int fd = -1;
};

TEST_F(CommStateTest, LineSettingsReachTheTerminal)
{
    // The kernel's pseudo-terminal driver forces eight data bits and clears PARENB on every change,
    // so of the byte size and parity only the odd/mark/space choice shows here.
    struct Case
    {
        int baud, size, parity, stop;
        speed_t speed;
        tcflag_t parityKind;
        bool twoStops;
    };
    // Parity 1 expects PARODD, 3 PARODD with CMSPAR, 4 CMSPAR alone, and 0 and 2 neither; stop 0
    // expects CSTOPB clear, 1 and 2 set. The rows share one terminal and must keep their order:
    // the last expects B1200, PARODD | CMSPAR and two stops because the row before it left them
    // so.
    const Case cases[] = {
        {9600, 8, 0, 0, B9600, 0, false},
        {19200, 7, 1, 2, B19200, PARODD, true},
        {115200, 5, 3, 1, B115200, PARODD | CMSPAR, true},
        {4800, 6, 4, 0, B4800, CMSPAR, false},
        {57600, 8, 2, 2, B57600, 0, true},
        {1200, 8, 3, 1, B1200, PARODD | CMSPAR, true},
        // Values outside the lists leave those settings as they were.
        {12345, 9, 7, 5, B1200, PARODD | CMSPAR, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baud);
        EXPECT_EQ(QString(), runMessenger(QStringLiteral("begin\n  SetCommState(%1, %2, %3, %4, %5);\nend.")
                                              .arg(fd).arg(c.baud).arg(c.size).arg(c.parity).arg(c.stop)));
        const termios t = attrs();
        EXPECT_EQ(c.speed, cfgetospeed(&t));
        EXPECT_EQ(c.speed, cfgetispeed(&t));
        // Masked to the two bits that can be seen here; the rest of c_cflag isn't compared.
        EXPECT_EQ(c.parityKind, t.c_cflag & (PARODD | CMSPAR));
        EXPECT_EQ(c.twoStops, (t.c_cflag & CSTOPB) != 0);
    }
    // The other settings stay as they were read (raw mode, no echo).
    EXPECT_EQ(0u, attrs().c_lflag & (ECHO | ICANON));
}

TEST_F(CommStateTest, NegativeHandlesAndOtherFiles)
{
    // A negative handle raises, unlike a valid number that is no terminal, which is passed over
    // without an error.
    EXPECT_EQ(QStringLiteral("error: Range check error"),
              runMessenger(QStringLiteral("begin\n  SetCommState(-1, 9600, 8, 0, 0);\nend.")));
    const QString name = path(QStringLiteral("plain.txt"));
    writeFile(name, "данные");
    const int file = ::open(QFile::encodeName(name).constData(), O_RDWR);
    ASSERT_GE(file, 0);
    // A regular file has no line settings: the call must neither raise nor touch the contents.
    EXPECT_EQ(QString(), runMessenger(QStringLiteral("begin\n  SetCommState(%1, 9600, 7, 2, 2);\nend.").arg(file)));
    ::close(file);
    EXPECT_EQ(QByteArray("данные"), readFile(name));
    // A closed descriptor is no terminal either.
    EXPECT_EQ(QString(), runMessenger(QStringLiteral("begin\n  SetCommState(%1, 9600, 7, 2, 2);\nend.").arg(file)));
}
