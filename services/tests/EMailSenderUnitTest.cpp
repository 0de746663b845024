/*
 * Sends real mail from TEmailSender to an SMTP server that the test runs on the local host, then
 * checks what that server recorded. A test starts the server, gives the sender its port by hand or
 * through an ini, sends, and compares the recorded envelope and the parsed message with the fields
 * it set. The server has to be started before its port is read, and recorded messages are
 * addressed by their order of arrival. The CA file and the mail ini are settings of the whole
 * process, so scoped objects hold them for the block that needs them.
 */
#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "platform/script/fsScript.h"
#include "services/CurlTransfer.h"
#include "services/EMailSenderUnit.h"
#include "services/IniFiles.h"
#include "services/kmFiles.h"
#include "services/kmStringCrypt.h"
#include "testkit/DialUpBus.h"
#include "testkit/PumpUntil.h"
#include "testkit/TempAppFolder.h"
#include "testkit/TestHttpServer.h"
#include "testkit/TestSmtpServer.h"

#include <QJsonArray>
#include <QTcpServer>
#include <gtest/gtest.h>
#include <functional>

namespace {

const QString Sender = QStringLiteral("shop@example.ru");
const QString SenderName = QStringLiteral("Аптека «Здоровье»");

// The base supplies path and writeFile, so attachments, ini files and certificates lie under the
// test's own folder. The helpers that need no folder are static.
class EMailSender : public TempAppFolder
{
protected:
    // A file of the test folder.
    QString file(const QString& Name, const QByteArray& Data)
    {
        // The subfolder keeps attachments apart from the ini files. The full path is returned for
        // the sender, while the tests expect only its last part as the attachment's name.
        const QString name = path(QStringLiteral("files/") + Name);
        writeFile(name, Data);
        return name;
    }

    // Fills the connection fields without an ini. User name and password stay untouched, so a
    // fresh sender does not log in. The port is copied here, so the server must already be
    // started; calling it again points the same sender at another server.
    static void aim(TEmailSender& S, const TestSmtpServer& Sink, int Type = 0)
    {
        S.SMTPHOST = QStringLiteral("127.0.0.1");
        S.SMTPPort = Sink.Port();
        // 0 speaks plain SMTP and 1 starts TLS with the first byte.
        S.SMTPConnectionType = Type;
        S.SMTPAddress = Sender;
        S.SMTPAddressName = SenderName;
    }

    // Sends and returns the error text, empty when it went.
    static QString trySend(TEmailSender& S)
    {
        // Only Exception is turned into text; anything else passes through and fails the test.
        try {
            S.SendMail();
            return QString();
        } catch (const Exception& e) {
            // Callers take an empty string as success, so an exception without text is reported as
            // "?" and cannot pass for a sent message.
            return e.message().isEmpty() ? QStringLiteral("?") : e.message();
        }
    }

    // Mail lines end in CRLF while the expected texts use LF, so "a\r\nb" is compared as "a\nb".
    static QString text(const QJsonObject& Part) { return Part.value(QStringLiteral("text")).toString().remove(u'\r'); }
    static QString header(const QJsonObject& Mail, const char* Name)
    {
        // A missing header reads as an empty string, the same as an empty one.
        return Mail.value(QStringLiteral("headers")).toObject().value(QString::fromLatin1(Name)).toString();
    }
    // The body is element 0 and the attachments follow it in the order they were added.
    static QJsonArray parts(const QJsonObject& Mail) { return Mail.value(QStringLiteral("parts")).toArray(); }
    // The file names of the attachments, in order.
    static QStringList attached(const QJsonObject& Mail)
    {
        // The body part is passed over because its disposition is not "attachment", so a plain
        // message gives an empty list.
        QStringList names;
        for (const QJsonValue& p : parts(Mail))
            if (p.toObject().value(QStringLiteral("disposition")).toString() == u"attachment")
                names << p.toObject().value(QStringLiteral("filename")).toString();
        return names;
    }
};

// The sink's only account.
TestSmtpOptions account(const QString& Password, bool RequireAuth)
{
    TestSmtpOptions o;
    o.User = QStringLiteral("mailer");
    o.Password = Password;
    // When false, the account exists but the server also accepts mail without a login.
    o.RequireAuth = RequireAuth;
    return o;
}

QByteArray allBytes()
{
    // Holds each byte value once, among them zero, CR, LF and bytes that are not valid UTF-8, so a
    // text conversion or a changed line end on the way would show.
    QByteArray data;
    for (int i = 0; i < 256; ++i)
        data += char(i);
    return data;
}

} // namespace

TEST_F(EMailSender, SettingsFromTheIniAndAPlainTextMessage)
{
    // The server insists on a login, so a message that arrives also proves that the non-ASCII
    // password got through intact.
    TestSmtpServer sink(account(QStringLiteral("пароль 1"), true));
    ASSERT_TRUE(sink.Start());
    TMemIniFile ini(path(QStringLiteral("mail.ini")));
    const QString s = QStringLiteral("internet");
    ini.WriteString(s, QStringLiteral("smtpserver"), QStringLiteral("127.0.0.1"));
    // The key's case must not matter: the script test writes the same port key in lower case, and
    // both spellings have to be found.
    ini.WriteInteger(s, QStringLiteral("SMTPPORT"), sink.Port());
    ini.WriteString(s, QStringLiteral("MyMailAddress"), Sender);
    ini.WriteString(s, QStringLiteral("mymailaddressname"), SenderName);
    ini.WriteString(s, QStringLiteral("smtpusername"), QStringLiteral("mailer"));
    WriteSecret(ini, s, QStringLiteral("smtppassword"), QStringLiteral("пароль 1"));
    // The stored value begins with the secret mark, so the ini holds the password in its encoded
    // form. SetIni has to decode it for the check below.
    ASSERT_TRUE(ini.ReadString(s, QStringLiteral("smtppassword"), QString()).startsWith(QString::fromUtf16(SecretMark)));

    TEmailSender m;
    m.SetIni(&ini);
    EXPECT_EQ(m.SMTPPassword, QStringLiteral("пароль 1"));
    // No connection type was written to the ini, so this is the default.
    EXPECT_EQ(m.SMTPConnectionType, 0);
    // A semicolon separates recipients. The envelope takes only the bare addresses, while the "to"
    // header keeps the display name and joins the entries with a comma.
    m.Address = QStringLiteral("Иванов Иван <ivanov@example.ru>; petrov@example.ru");
    // Non-ASCII and too long for a single encoded word, so the header has to be split and must
    // still read back as one unchanged string.
    m.Subject = QStringLiteral("Счёт за март: поставка от 01.03 ООО «Фармация» и её филиалам в Москве и Туле");
    // Mixes LF with CRLF and has a line of a single dot, which would end the message in SMTP if it
    // were not escaped. The text after it must arrive too.
    m.Body = QStringLiteral("Строка 1\nСтрока 2\r\n.\r\nКонец");
    ASSERT_EQ(trySend(m), QString());

    const QList<TestSmtpMessage> got = sink.Messages();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].From, Sender);
    EXPECT_EQ(got[0].To, QStringList({QStringLiteral("ivanov@example.ru"), QStringLiteral("petrov@example.ru")}));
    EXPECT_EQ(got[0].Login, QStringLiteral("mailer"));
    const QJsonObject mail = ParseTestMail(got[0].File);
    EXPECT_EQ(mail.value(QStringLiteral("content_type")).toString(), QStringLiteral("text/plain"));
    // The parser lists what it finds malformed, so an empty list means the headers and the
    // structure are well formed.
    EXPECT_EQ(mail.value(QStringLiteral("defects")).toArray(), QJsonArray());
    EXPECT_EQ(header(mail, "subject"), m.Subject);
    EXPECT_EQ(header(mail, "from"), SenderName + QStringLiteral(" <shop@example.ru>"));
    EXPECT_EQ(header(mail, "reply-to"), header(mail, "from"));
    EXPECT_EQ(header(mail, "to"), QStringLiteral("Иванов Иван <ivanov@example.ru>, petrov@example.ru"));
    ASSERT_EQ(parts(mail).size(), 1);
    EXPECT_EQ(parts(mail)[0].toObject().value(QStringLiteral("charset")).toString(), QStringLiteral("utf-8"));
    EXPECT_EQ(text(parts(mail)[0].toObject()), QStringLiteral("Строка 1\nСтрока 2\n.\nКонец"));
}

TEST_F(EMailSender, AttachmentsMakeAMultipartMessage)
{
    TestSmtpServer sink;
    ASSERT_TRUE(sink.Start());
    const QString invoice = file(QStringLiteral("Счёт №1.txt"), "один\r\nдва");
    const QString waybill = file(QStringLiteral("Накладная от 01.03.xml"), allBytes());
    const QString plain = file(QStringLiteral("report.csv"), "a;b\n");

    struct Case
    {
        // Goes to AttachFileList, while attachFile goes to AttachFile; a row may fill both.
        QStringList list;
        QString attachFile;
        QString contentType;
        QStringList names;
    };
    // Files of the list come before the single AttachFile: the third row expects the waybill first
    // and report.csv second.
    const Case cases[] = {
        // Quotes taken off, a blank line skipped.
        {{u'"' + invoice + u'"', QStringLiteral("   "), waybill}, QString(), QStringLiteral("multipart/mixed"),
         {QStringLiteral("Счёт №1.txt"), QStringLiteral("Накладная от 01.03.xml")}},
        {{}, plain, QStringLiteral("multipart/mixed"), {QStringLiteral("report.csv")}},
        {{waybill}, plain, QStringLiteral("multipart/mixed"), {QStringLiteral("Накладная от 01.03.xml"), QStringLiteral("report.csv")}},
        // A blank line alone adds no file but still makes the message multipart.
        {{QString()}, QString(), QStringLiteral("multipart/mixed"), {}},
        {{}, QString(), QStringLiteral("text/plain"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list.join(u'|').toStdString() + " + " + c.attachFile.toStdString());
        // One server takes the messages of every row, so each row counts from the number already
        // there.
        const qsizetype before = sink.Messages().size();
        TEmailSender m;
        aim(m, sink);
        m.Address = QStringLiteral("buyer@example.ru");
        m.Subject = QStringLiteral("Документы");
        m.Body = QStringLiteral("Во вложении документы.");
        m.AttachFileList = TStringList(c.list);
        m.AttachFile = c.attachFile;
        ASSERT_EQ(trySend(m), QString());
        const QList<TestSmtpMessage> got = sink.Messages();
        ASSERT_EQ(got.size(), before + 1);
        const QJsonObject mail = ParseTestMail(got.last().File);
        EXPECT_EQ(mail.value(QStringLiteral("content_type")).toString(), c.contentType);
        EXPECT_EQ(mail.value(QStringLiteral("defects")).toArray(), QJsonArray());
        EXPECT_EQ(attached(mail), c.names);
        // The text stays the first part whether or not files follow.
        const QJsonObject body = parts(mail)[0].toObject();
        EXPECT_EQ(body.value(QStringLiteral("content_type")).toString(), QStringLiteral("text/plain"));
        EXPECT_EQ(text(body), m.Body);
    }

    // The bytes of the files arrive unchanged.
    const QJsonObject first = ParseTestMail(sink.Messages().first().File);
    // The first message came from the first row, whose blank line took no part: the invoice is
    // part 1 and the waybill part 2. Comparing hex keeps the CRLF visible as 0d0a.
    EXPECT_EQ(parts(first)[1].toObject().value(QStringLiteral("hex")).toString().toLatin1(),
              QByteArray("один\r\nдва").toHex());
    EXPECT_EQ(parts(first)[2].toObject().value(QStringLiteral("hex")).toString().toLatin1(), allBytes().toHex());
}

// The message is built afresh on every send: the files of the send before are not sent again.
TEST_F(EMailSender, ASecondSendCarriesOnlyItsOwnFiles)
{
    TestSmtpServer sink;
    ASSERT_TRUE(sink.Start());
    const QString a = file(QStringLiteral("первый.txt"), "1");
    const QString b = file(QStringLiteral("второй.txt"), "2");
    // One sender makes all three sends; a new one each time would not show files left over from
    // the send before.
    TEmailSender m;
    aim(m, sink);
    m.Address = QStringLiteral("first@example.ru");
    m.AttachFileList = TStringList{a};
    ASSERT_EQ(trySend(m), QString());
    m.Address = QStringLiteral("second@example.ru");
    m.AttachFileList = TStringList{b};
    ASSERT_EQ(trySend(m), QString());
    // With the list empty and AttachFile never set, the third message must be text/plain again, so
    // the multipart form is not carried over either.
    m.AttachFileList.Clear();
    ASSERT_EQ(trySend(m), QString());

    const QList<TestSmtpMessage> got = sink.Messages();
    ASSERT_EQ(got.size(), 3);
    EXPECT_EQ(attached(ParseTestMail(got[0].File)), QStringList{QStringLiteral("первый.txt")});
    EXPECT_EQ(attached(ParseTestMail(got[1].File)), QStringList{QStringLiteral("второй.txt")});
    EXPECT_EQ(ParseTestMail(got[2].File).value(QStringLiteral("content_type")).toString(), QStringLiteral("text/plain"));
}

TEST_F(EMailSender, LogsInOnlyWithAUserName)
{
    const QString password = QStringLiteral("Секрет-42");
    struct Case
    {
        bool requireAuth;
        QString user;
        QString password;
        bool sent;
        QString login;
    };
    // A password without a user name causes no login: the first row is sent because the server
    // does not insist, and the third is refused because it does. The last row logs in with a wrong
    // password.
    const Case cases[] = {
        {false, QString(), password, true, QString()},
        {true, QStringLiteral("mailer"), password, true, QStringLiteral("mailer")},
        {true, QString(), password, false, QString()},
        {true, QStringLiteral("mailer"), QStringLiteral("неверный-пароль"), false, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user.toStdString() + '/' + c.password.toStdString());
        // Each row needs its own RequireAuth, so it gets its own server, and the message count is
        // simply 1 or 0.
        TestSmtpServer sink(account(password, c.requireAuth));
        ASSERT_TRUE(sink.Start());
        TEmailSender m;
        aim(m, sink);
        m.SMTPUserName = c.user;
        m.SMTPPassword = c.password;
        m.Address = QStringLiteral("buyer@example.ru");
        const QString error = trySend(m);
        EXPECT_EQ(error.isEmpty(), c.sent) << error.toStdString();
        // The password must not turn up in the error text. Rows need a non-empty password, because
        // every string contains the empty one and the check would then fail.
        EXPECT_FALSE(error.contains(c.password)) << error.toStdString();
        const QList<TestSmtpMessage> got = sink.Messages();
        ASSERT_EQ(got.size(), c.sent ? 1 : 0);
        if (c.sent) {
            EXPECT_EQ(got[0].Login, c.login);
        }
    }
}

TEST_F(EMailSender, TlsFromTheFirstByteWithTheServersCertificateVerified)
{
    const TestTlsFiles tls = MakeTestTls(path(QStringLiteral("tls")));
    // An empty name means the certificates could not be made, and the rows below would then fail
    // for the wrong reason.
    ASSERT_FALSE(tls.CaFile.isEmpty());
    TestSmtpOptions options;
    // With a certificate and key the server expects TLS from the first byte, which is why the row
    // of type 0 fails.
    options.CertFile = tls.CertFile;
    options.KeyFile = tls.KeyFile;
    TestSmtpServer sink(options);
    ASSERT_TRUE(sink.Start());

    struct Case
    {
        QString caFile;
        int type;
        bool sent;
    };
    const Case cases[] = {
        {tls.CaFile, 1, true},
        // A certificate of a CA the store does not hold.
        {tls.OtherCaFile, 1, false},
        // Plain text to a TLS port.
        {tls.CaFile, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caFile.toStdString() + ' ' + std::to_string(c.type));
        const qsizetype before = sink.Messages().size();
        // Has to be in place before the send. It lives for one turn of the loop, so each row
        // verifies against its own CA file.
        const TScopedSetting ca(SetCurlCaFile, c.caFile);
        TEmailSender m;
        aim(m, sink, c.type);
        m.Address = QStringLiteral("buyer@example.ru");
        m.Subject = QStringLiteral("Защищённое письмо");
        m.Body = QStringLiteral("Текст");
        const QString error = trySend(m);
        EXPECT_EQ(error.isEmpty(), c.sent) << error.toStdString();
        // A failed row must leave the count as it was: a bad certificate has to stop the send
        // before the message is handed over.
        EXPECT_EQ(sink.Messages().size(), before + (c.sent ? 1 : 0));
        EXPECT_FALSE(m.Connected());
    }
    // Only the first row gets through, so this is its message.
    const QJsonObject mail = ParseTestMail(sink.Messages().first().File);
    EXPECT_EQ(header(mail, "subject"), QStringLiteral("Защищённое письмо"));
}

// A connection opened by Connect carries every message until Disconnect; one that SendMail
// opened is closed at its end, also when the message is refused.
TEST_F(EMailSender, ConnectedIsKeptOnlyWhenItWasSetBefore)
{
    TestSmtpServer sink;
    ASSERT_TRUE(sink.Start());
    TEmailSender m;
    aim(m, sink);
    EXPECT_FALSE(m.Connected());

    m.Address = QStringLiteral("buyer@example.ru");
    ASSERT_EQ(trySend(m), QString());
    EXPECT_FALSE(m.Connected());
    // The test server turns this recipient down, so the send fails on a connection that is already
    // open, and that connection must be closed as well.
    m.Address = QStringLiteral("refused@example.ru");
    EXPECT_NE(trySend(m), QString());
    EXPECT_FALSE(m.Connected());

    // From here SendMail finds the connection open and leaves it so, until Disconnect.
    m.Connect();
    EXPECT_TRUE(m.Connected());
    m.Address = QStringLiteral("buyer@example.ru");
    ASSERT_EQ(trySend(m), QString());
    EXPECT_TRUE(m.Connected());
    ASSERT_EQ(trySend(m), QString());
    EXPECT_TRUE(m.Connected());
    m.Disconnect();
    EXPECT_FALSE(m.Connected());
    // After Disconnect the sender still works: it opens a connection of its own again.
    ASSERT_EQ(trySend(m), QString());

    const QList<TestSmtpMessage> got = sink.Messages();
    // The refused message was not recorded, so five sends give four messages.
    ASSERT_EQ(got.size(), 4);
    // The client port tells the connections apart. Messages 1 and 2 share the one opened by
    // Connect; 0 and 3 each had their own.
    EXPECT_NE(got[0].ClientPort, got[1].ClientPort);
    EXPECT_EQ(got[1].ClientPort, got[2].ClientPort);
    EXPECT_NE(got[2].ClientPort, got[3].ClientPort);

    // The server goes away under a kept connection.
    {
        // Destroyed at the end of this block while the sender is still connected to it.
        TestSmtpServer brief;
        ASSERT_TRUE(brief.Start());
        aim(m, brief);
        m.Connect();
        EXPECT_TRUE(m.Connected());
    }
    // The sender may notice the closed connection only after a moment, so the state is waited for
    // while events are handled, not checked once.
    EXPECT_TRUE(PumpUntil([&] { return !m.Connected(); }, 5000));

    // Nobody listens.
    QTcpServer probe;
    // The system picks a free port. Its number is read before close, since a closed server reports
    // 0, and afterwards a connection to it is refused.
    probe.listen(QHostAddress::LocalHost);
    m.SMTPPort = probe.serverPort();
    probe.close();
    EXPECT_THROW(m.Connect(), Exception);
    EXPECT_FALSE(m.Connected());
}

TEST_F(EMailSender, RefusesLineBreaksInHeadersAndABadPort)
{
    TestSmtpServer sink;
    ASSERT_TRUE(sink.Start());
    // This file is never created. The row expects the line break error, not the one for a missing
    // file, so the name must be checked before the file is looked for.
    const QString broken = path(QStringLiteral("files/a\nBcc: spy@example.ru.txt"));
    struct Case
    {
        // Breaks one field of a sender that is otherwise ready to send, so the error can come only
        // from that field.
        std::function<void(TEmailSender&)> spoil;
        QString error;
    };
    // CRLF, a lone LF and a lone CR all count as line breaks, since any of them could start a
    // header line such as Bcc. The address " ; " splits into blanks only and counts as no
    // recipient. Ports 65536 and -1 lie just outside the range 0 to 65535.
    const Case cases[] = {
        {[](TEmailSender& m) { m.Address = QStringLiteral("buyer@example.ru\r\nBcc: spy@example.ru"); },
         QStringLiteral("В адресе получателя письма недопустим перевод строки")},
        {[](TEmailSender& m) { m.Subject = QStringLiteral("Тема\nBcc: spy@example.ru"); },
         QStringLiteral("В теме письма недопустим перевод строки")},
        {[](TEmailSender& m) { m.SMTPAddressName = QStringLiteral("Аптека\r"); },
         QStringLiteral("В имени отправителя письма недопустим перевод строки")},
        {[&](TEmailSender& m) { m.AttachFile = broken; },
         QStringLiteral("В имени файла вложения письма недопустим перевод строки")},
        {[&](TEmailSender& m) { m.AttachFileList = TStringList{path(QStringLiteral("files/нет такого.txt"))}; },
         QStringLiteral("Не найден файл вложения письма: ") + path(QStringLiteral("files/нет такого.txt"))},
        {[](TEmailSender& m) { m.Address = QStringLiteral(" ; "); }, QStringLiteral("Не указан адрес получателя письма")},
        {[](TEmailSender& m) { m.SMTPPort = 65536; }, QStringLiteral("Range check error")},
        {[](TEmailSender& m) { m.SMTPPort = -1; }, QStringLiteral("Range check error")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error.toStdString());
        TEmailSender m;
        aim(m, sink);
        m.Address = QStringLiteral("buyer@example.ru");
        c.spoil(m);
        EXPECT_EQ(trySend(m), c.error);
    }
    // A working server was within reach in nearly every row, so its empty list shows that the
    // refusal comes before a message is handed over.
    EXPECT_TRUE(sink.Messages().isEmpty());
}

TEST_F(EMailSender, ScriptsSendThroughTheProcessSettings)
{
    TestSmtpServer sink;
    ASSERT_TRUE(sink.Start());
    TMemIniFile ini(path(QStringLiteral("ws.ini")));
    ini.WriteString(QStringLiteral("internet"), QStringLiteral("smtpserver"), QStringLiteral("127.0.0.1"));
    ini.WriteInteger(QStringLiteral("internet"), QStringLiteral("smtpport"), sink.Port());
    ini.WriteString(QStringLiteral("internet"), QStringLiteral("mymailaddress"), Sender);
    // Both the script's SendMail and IniSetMain take their settings from here. The ini is declared
    // earlier, so it outlives this object.
    const TScopedSetting main(SetMailSettingsIni, static_cast<TCustomIniFile*>(&ini));
    const QString a = file(QStringLiteral("прайс.xls"), "A");
    const QString b = file(QStringLiteral("заказ.txt"), "B");

    TfsScript script;
    // Makes SendMail and TEmailSender known to the script, so it has to come before Run.
    script.AddRegisteredModules();
    // Sends in two ways: by the SendMail function, which takes recipients and files as lists with
    // semicolons and an empty string for no files, and by an object that is connected first. Kept
    // is read before Free, while the object still exists.
    script.Lines = QStringList{
        QStringLiteral("var S: TEmailSender; Kept: Boolean;"),
        QStringLiteral("begin"),
        QStringLiteral("  SendMail('a@example.ru;b@example.ru', 'Два файла', 'Текст', '%1;%2');").arg(a, b),
        QStringLiteral("  SendMail('c@example.ru', 'Без файлов', 'Текст', '');"),
        QStringLiteral("  S := TEmailSender.Create;"),
        QStringLiteral("  S.IniSetMain;"),
        QStringLiteral("  S.Address := 'd@example.ru';"),
        QStringLiteral("  S.Subject := 'Из объекта';"),
        QStringLiteral("  S.AttachFileList.Add('%1');").arg(b),
        QStringLiteral("  S.Connect;"),
        QStringLiteral("  S.SendMail;"),
        QStringLiteral("  Kept := S.Connected;"),
        QStringLiteral("  S.Free;"),
        QStringLiteral("end."),
    };
    ASSERT_TRUE(script.Run()) << script.ErrorMsg.toStdString() << ' ' << script.ErrorPos.toStdString();
    // Connect came before SendMail in the script, so the connection has to outlast the send.
    EXPECT_TRUE(script.GetVariable(QStringLiteral("Kept")).toBool());

    const QList<TestSmtpMessage> got = sink.Messages();
    ASSERT_EQ(got.size(), 3);
    EXPECT_EQ(got[0].To, QStringList({QStringLiteral("a@example.ru"), QStringLiteral("b@example.ru")}));
    EXPECT_EQ(attached(ParseTestMail(got[0].File)), QStringList({QStringLiteral("прайс.xls"), QStringLiteral("заказ.txt")}));
    EXPECT_EQ(ParseTestMail(got[1].File).value(QStringLiteral("content_type")).toString(), QStringLiteral("text/plain"));
    EXPECT_EQ(got[2].To, QStringList{QStringLiteral("d@example.ru")});
    EXPECT_EQ(attached(ParseTestMail(got[2].File)), QStringList{QStringLiteral("заказ.txt")});

    // Without process settings: the program's own "mailsendunit.ini".
    const TScopedSetting none(SetMailSettingsIni, static_cast<TCustomIniFile*>(nullptr));
    TMemIniFile own(GetAppLocalDataFolder() + QStringLiteral("mailsendunit.ini"));
    own.WriteString(QStringLiteral("internet"), QStringLiteral("smtpserver"), QStringLiteral("mail.local"));
    // TMemIniFile keeps changes in memory until this call, and IniSetMain reads the settings from
    // the file on disk.
    own.UpdateFile();
    TEmailSender m;
    m.IniSetMain();
    EXPECT_EQ(m.SMTPHOST, QStringLiteral("mail.local"));
    // The ini names no port, so this is the default.
    EXPECT_EQ(m.SMTPPort, 25);
}

// Built on DialUpBus in place of the temporary folder, so aim and trySend are not available here
// and the test sets the sender's fields itself.
class EMailSenderDialUp : public DialUpBus
{
};

// SendMail never dials, and a dial-up connection that was up when it began stays up, also when the
// send fails; the sender's own dial and hang-up reach the phone book's entry.
TEST_F(EMailSenderDialUp, SendMailLeavesAConnectionThatWasUp)
{
    StartNetworkManager();
    // A skip inside the helper only leaves the helper, so the test has to return by itself.
    if (IsSkipped())
        return;
    AddProfile(QStringLiteral("Модем"), QStringLiteral("gsm"));
    TestSmtpServer sink;
    ASSERT_TRUE(sink.Start());
    TEmailSender m;
    m.SMTPHOST = QStringLiteral("127.0.0.1");
    m.SMTPPort = sink.Port();
    m.SMTPAddress = Sender;
    m.Address = QStringLiteral("buyer@example.ru");
    // Even with this flag set, the first SendMail must leave no connection active.
    m.RASNeedConnect = true;
    m.RasConnectionName = QStringLiteral("Модем");

    // Called directly, so an exception fails the test.
    m.SendMail();
    EXPECT_TRUE(ActiveNames().isEmpty());
    EXPECT_FALSE(m.RASConnected());

    // Dials the profile whose name equals RasConnectionName, so the two strings have to match.
    m.RASConnect();
    EXPECT_EQ(ActiveNames(), QStringList{QStringLiteral("Модем")});
    EXPECT_TRUE(m.RASConnected());
    m.SendMail();
    m.Address = QStringLiteral("refused@example.ru");
    // The recipient is refused while the dial-up connection is up; the next check shows that the
    // failure did not hang it up.
    EXPECT_THROW(m.SendMail(), Exception);
    EXPECT_EQ(ActiveNames(), QStringList{QStringLiteral("Модем")});
    m.SetRASConnected(false);
    EXPECT_TRUE(ActiveNames().isEmpty());
    // One message from before the dial and one from after it; the refused one is not recorded.
    EXPECT_EQ(sink.Messages().size(), 2);
}
