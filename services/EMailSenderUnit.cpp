/*
 * Builds an SMTP message from the fields of a TEmailSender, sends it over one reusable libcurl
 * handle and offers the same to user scripts. SendMail puts the dial-up handling around
 * sendMessage, which checks its input, composes the headers, takes the handle from
 * prepareTransfer, attaches the content and lets perform run it. What belongs to one message is
 * taken off the handle afterwards, so that a kept connection can carry the next one. Server and
 * account fields must be filled before a send, by SetIni, IniSetMain or the caller. The script
 * module at the end maps script names onto these fields and methods.
 */
#include "services/EMailSenderUnit.h"

#include "core/Exception.h"
#include "core/kmRAS.h"
#include "core/kmStringUtilsCodePage.h"
#include "core/kmStringUtilsWeb.h"
#include "core/kmStringUtilsWords.h"
#include "core/kmVariants.h"
#include "platform/script/fsArgs.h"
#include "platform/script/fsRTTIModule.h"
#include "platform/script/fsScript.h"
#include "services/CurlTransfer.h"
#include "services/EMailSenderUnit_p.h"
#include "services/IniFiles.h"
#include "services/LogFileUnit.h"
#include "services/kmFiles.h"
#include "services/kmStringCrypt.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QUrl>
#include <atomic>

#include <poll.h>
#include <sys/socket.h>

namespace {

// Shared by the whole process and not owned here. The atomic covers only the pointer: whoever sets
// it must keep the object alive while senders still use it.
std::atomic<TCustomIniFile*> mailSettings{nullptr};

const QString MailSection = QStringLiteral("internet");

// The checked texts end up in header lines, SMTP commands or part headers, where CR or LF ends the
// line and the rest of the value would be read as something new. What is inserted into the Russian
// sentence, so callers pass it in the prepositional case.
void refuseLineBreaks(const QString& Text, const QString& What)
{
    if (Text.contains(u'\r') || Text.contains(u'\n'))
        throw Exception(QStringLiteral("В %1 письма недопустим перевод строки").arg(What));
}

// Text that goes into a header as it stands: printable ASCII that cannot be taken for an
// encoded word.
bool mailPlainAscii(const QString& Text)
{
    // Empty text passes. A tab or another control character does not, so such a text is encoded
    // rather than sent raw.
    for (QChar c : Text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    return !Text.contains(QStringLiteral("=?"));
}

// RFC 2047 "B" encoded words of at most 75 characters each, a character never split.
QStringList mailEncodedWords(const QString& Text, const QString& CharSet)
{
    const TTextEncoding encoding(CharSet.toLatin1());
    const QString head = QStringLiteral("=?") + CharSet + QStringLiteral("?B?");
    // Base64 turns 3 bytes into 4 characters, so the room is rounded down to whole groups. For
    // "utf-8" the head has 10 characters: 75 - 10 - 2 = 63, 63 / 4 = 15 groups, 45 bytes, and a
    // full word is 10 + 60 + 2 = 72 characters long.
    const qsizetype maxBytes = (75 - head.size() - 2) / 4 * 3;
    QStringList words;
    QByteArray chunk;
    // Ends the current word. An empty chunk adds nothing, so the first character and the final
    // call need no special case.
    const auto flush = [&] {
        if (!chunk.isEmpty())
            words << head + QString::fromLatin1(chunk.toBase64()) + QStringLiteral("?=");
        chunk.clear();
    };
    for (qsizetype i = 0; i < Text.size();) {
        // A surrogate pair is encoded as one unit, because half of it has no valid encoding of its
        // own.
        const qsizetype n = Text.at(i).isHighSurrogate() && i + 1 < Text.size() ? 2 : 1;
        const QByteArray bytes = encoding.GetBytes(QStringView(Text).mid(i, n));
        // The word is closed before the character that would overflow it, so each word decodes by
        // itself. 30 Cyrillic letters in UTF-8 take 60 bytes: 22 letters (44 bytes) go into the
        // first word, since a 23rd would make 46, and 8 into the second.
        if (chunk.size() + bytes.size() > maxBytes)
            flush();
        chunk += bytes;
        i += n;
    }
    flush();
    return words;
}

// An unstructured header text (the subject), folded between encoded words.
QString mailHeaderText(const QString& Text, const QString& CharSet)
{
    // CR LF plus a space continues the header on the next line. Mail readers drop white space
    // between neighbouring encoded words, so the fold does not show up in the subject.
    return mailPlainAscii(Text) ? Text : mailEncodedWords(Text, CharSet).join(QStringLiteral("\r\n "));
}

// "Name <address>", the name encoded when it is not plain ASCII.
QString mailMailbox(const QString& Name, const QString& Address, const QString& CharSet)
{
    const QString name = Name.trimmed();
    // Encoded words are not decoded inside a quoted string, so they are written bare below, while
    // an empty or plain name goes through EMailAddressEncode.
    if (name.isEmpty() || mailPlainAscii(name))
        return EMailAddressEncode(name, Address);
    return mailEncodedWords(name, CharSet).join(u' ') + QStringLiteral(" <") + Address + u'>';
}

QByteArray mailHeaderLine(const QString& Name, const QString& Value)
{
    return (Name + QStringLiteral(": ") + Value).toUtf8();
}

// Line breaks of any form as CR LF, as the text of a message wants them.
QString mailCrlfText(const QString& Text)
{
    QString text = Text;
    // All breaks become LF first; replacing LF directly would turn an existing CR LF into CR CR
    // LF. "a\r\nb\rc" becomes "a\nb\nc" and then "a\r\nb\r\nc".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    return text.replace(u'\n', QStringLiteral("\r\n"));
}

QByteArray mailBase64Lines(const QByteArray& Data)
{
    const QByteArray b64 = Data.toBase64();
    QByteArray out;
    // Mail limits base64 lines to 76 characters, which is 57 bytes of data. 60 bytes give 80
    // characters, hence lines of 76 and 4; empty data gives no line at all.
    for (qsizetype i = 0; i < b64.size(); i += 76)
        out += b64.mid(i, 76) + "\r\n";
    return out;
}

// The curl_mime functions report failure only by their return code. Throwing here stops the send
// before an incomplete message reaches the server.
void checkMime(CURLcode Code)
{
    if (Code != CURLE_OK)
        throw Exception(QStringLiteral("Не удалось составить письмо: ") + QString::fromUtf8(curl_easy_strerror(Code)));
}

// Frees the whole message structure with its parts, also when checkMime throws halfway through
// building it.
struct TMimeFree
{
    void operator()(curl_mime* Mime) const { curl_mime_free(Mime); }
};

} // namespace

// The swap is one atomic step, so the returned object can be put back later without losing a value
// set in between by another thread.
TCustomIniFile* SetMailSettingsIni(TCustomIniFile* Ini) { return mailSettings.exchange(Ini); }

TCustomIniFile* MailSettingsIni() { return mailSettings.load(); }

TEmailSender::TEmailSender() = default;

TEmailSender::~TEmailSender() = default;

// Overwrites the server, account, sender and dial-up fields, using the defaults below for absent
// keys, so values set by hand must come after this call. The message fields and CharSet stay as
// they are, and a null Value only clears FIni.
void TEmailSender::SetIni(TCustomIniFile* Value)
{
    FIni = Value;
    if (!FIni)
        return;
    TCustomIniFile& ini = *FIni;
    RasConnectionName = ini.ReadString(MailSection, QStringLiteral("smtprasconnectionname"), QString());
    RASNeedConnect = ini.ReadBool(MailSection, QStringLiteral("smtpconnectras"), false);
    SMTPAddress = ini.ReadString(MailSection, QStringLiteral("mymailaddress"), QString());
    SMTPAddressName = ini.ReadString(MailSection, QStringLiteral("mymailaddressname"), QString());
    SMTPConnectionType = ini.ReadInteger(MailSection, QStringLiteral("smtpconnectiontype"), 0);
    SMTPHOST = ini.ReadString(MailSection, QStringLiteral("smtpserver"), QString());
    SMTPPassword = ReadSecret(ini, MailSection, QStringLiteral("smtppassword"), QString());
    SMTPPort = ini.ReadInteger(MailSection, QStringLiteral("smtpport"), 25);
    SMTPUserName = ini.ReadString(MailSection, QStringLiteral("smtpusername"), QString());
}

void TEmailSender::IniSetMain()
{
    if (TCustomIniFile* main = MailSettingsIni()) {
        // FIni may still point to the owned object at this moment; SetIni replaces it right away,
        // before anything reads it.
        FOwnIni.reset();
        SetIni(main);
        return;
    }
    auto own = std::make_unique<TMemIniFile>(GetAppLocalDataFolder() + QStringLiteral("mailsendunit.ini"));
    // SetIni moves FIni to the new object first; only then does the assignment below destroy the
    // one owned until now.
    SetIni(own.get());
    FOwnIni = std::move(own);
}

bool TEmailSender::Connected() const
{
    if (!FSMTP)
        return false;
    curl_socket_t socket = CURL_SOCKET_BAD;
    if (curl_easy_getinfo(FSMTP->Handle(), CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK || socket == CURL_SOCKET_BAD)
        return false;
    // libcurl keeps the connection it used last; the server may have closed it since.
    pollfd p{socket, POLLIN, 0};
    // A zero timeout makes this a look at the present state, never a wait, so a script may ask for
    // Connected at any time.
    if (poll(&p, 1, 0) < 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL)))
        return false;
    // Nothing to read and no error: the usual state of an idle connection that is still open.
    if (!(p.revents & POLLIN))
        return true;
    // Readable means either waiting data or the end of the stream. recv tells them apart,
    // returning 0 when the server has closed, and MSG_PEEK leaves a waiting byte for libcurl.
    char byte = 0;
    return recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

bool TEmailSender::RASConnected() const { return RASCONNECTED(); }

void TEmailSender::SetRASConnected(bool Value)
{
    if (Value)
        ::RASConnect(RasConnectionName, 0);
    else
        ::RASDisconnect();
}

void TEmailSender::RASConnect(const QString& EntryName)
{
    ::RASConnect(EntryName.isEmpty() ? RasConnectionName : EntryName, 0);
}

void TEmailSender::RASDisconnect() { ::RASDisconnect(); }

// Applies server, login and timeouts again on every call, so changed fields take effect at the
// next transfer even though the handle is reused.
TCurlTransfer& TEmailSender::prepareTransfer()
{
    // Checked before the handle is made, so a bad port can leave FSMTP null; the error path of
    // sendMessage allows for that.
    if (SMTPPort < 0 || SMTPPort > 65535)
        throw ERangeError();
    if (!FSMTP)
        FSMTP = std::make_unique<TCurlTransfer>();
    TCurlTransfer& t = *FSMTP;
    QUrl url;
    url.setScheme(SMTPConnectionType == 1 ? QStringLiteral("smtps") : QStringLiteral("smtp"));
    url.setHost(SMTPHOST);
    // With port 0 the URL carries no port and libcurl takes the default of the scheme.
    if (SMTPPort > 0)
        url.setPort(SMTPPort);
    // The name the client greets the server with.
    url.setPath(u'/' + QSysInfo::machineHostName());
    t.SetUrl(url.toString(QUrl::FullyEncoded));
    t.SetLogin(SMTPUserName, SMTPPassword);
    TCurlTimeouts timeouts;
    timeouts.ConnectMs = 60000;
    timeouts.StallSeconds = 60;
    t.SetTimeouts(timeouts);
    // This is the lowest version accepted; libcurl may still agree on a later one.
    curl_easy_setopt(t.Handle(), CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    return t;
}

// Needs a handle already set up by prepareTransfer. The options are cleared before the result is
// judged, so a failed transfer leaves none of them behind either.
void TEmailSender::perform()
{
    const TCurlResult result = FSMTP->Perform();
    clearMessageOptions();
    if (!result.Ok())
        throw Exception(result.ErrorText);
}

// The handle outlives the message, while the mime structure and the upload buffer are locals of
// sendMessage; their pointers must not stay on it. A leftover NOOP or recipient list would
// likewise leak into the next transfer. FSMTP must not be null.
void TEmailSender::clearMessageOptions()
{
    TCurlTransfer& t = *FSMTP;
    CURL* h = t.Handle();
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, nullptr);
    curl_easy_setopt(h, CURLOPT_MIMEPOST, nullptr);
    curl_easy_setopt(h, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, nullptr);
    t.SetUploadSource(nullptr);
    t.SetList(CURLOPT_MAIL_RCPT, {});
    t.SetList(CURLOPT_HTTPHEADER, {});
}

void TEmailSender::SetConnected(bool Value)
{
    if (!Value) {
        // Ending the handle says QUIT and closes its connection.
        FSMTP.reset();
        return;
    }
    // A live connection is kept as it is, even if server or account fields have changed since;
    // only a disconnect before it brings them into use here.
    if (Connected())
        return;
    prepareTransfer();
    // Greeting, EHLO, log-in and one harmless command; the connection stays with the handle.
    curl_easy_setopt(FSMTP->Handle(), CURLOPT_CUSTOMREQUEST, "NOOP");
    try {
        // On failure the handle is dropped, so the next attempt starts with a new one.
        perform();
    } catch (...) {
        FSMTP.reset();
        throw;
    }
}

void TEmailSender::SendMail()
{
    // Taken before the send, because afterwards it could not be told whether the line was up
    // earlier. Without RASNeedConnect the dial-up state is not even asked for.
    const bool dialUpWasUp = RASNeedConnect && RASConnected();
    try {
        sendMessage();
    } catch (...) {
        if (RASNeedConnect && !dialUpWasUp) {
            try {
                SetRASConnected(false);
            } catch (...) {
                // The error of the send is the one the caller gets.
                LogCurrentException(QStringLiteral("TEmailSender.SendMail"));
            }
        }
        throw;
    }
    // Here the message is already out, yet an error while hanging up still reaches the caller,
    // unlike in the failure branch above.
    if (RASNeedConnect && !dialUpWasUp)
        SetRASConnected(false);
}

// Input that can be checked locally is checked before the server is contacted: line breaks,
// attachment files and recipients. Then the message is composed and sent over the open or a new
// connection.
void TEmailSender::sendMessage()
{
    refuseLineBreaks(Address, QStringLiteral("адресе получателя"));
    refuseLineBreaks(Subject, QStringLiteral("теме"));
    refuseLineBreaks(SMTPAddress, QStringLiteral("адресе отправителя"));
    refuseLineBreaks(SMTPAddressName, QStringLiteral("имени отправителя"));

    QStringList files;
    for (int i = 0; i < AttachFileList.Count(); ++i) {
        const QString line = AttachFileList[i].trimmed();
        if (!line.isEmpty())
            files << UnquoteString(line);
    }
    if (!AttachFile.isEmpty())
        files << AttachFile;
    // A missing file stops the send here, with its name in the error, instead of in the middle of
    // the transfer. Folders are refused too.
    for (const QString& file : files) {
        refuseLineBreaks(file, QStringLiteral("имени файла вложения"));
        if (!QFileInfo(file).isFile())
            throw Exception(QStringLiteral("Не найден файл вложения письма: ") + file);
    }
    // Counts the lines of the list, not the files found: a single blank line leaves files empty,
    // yet gives a multipart message whose only part is the text.
    const bool multipart = !AttachFile.isEmpty() || AttachFileList.Count() > 0;

    TStringList recipients;
    TStringList names;
    // Fills two lists that run in parallel: names[i] belongs to recipients[i], which the loop over
    // both relies on.
    DecodeEMailAddresses(Address, &recipients, &names);
    if (recipients.IsEmpty())
        throw Exception(QStringLiteral("Не указан адрес получателя письма"));

    const QString from = mailMailbox(SMTPAddressName, SMTPAddress, CharSet);
    QStringList to;
    for (int i = 0; i < recipients.Count(); ++i)
        to << mailMailbox(names[i], recipients[i], CharSet);
    QList<QByteArray> headers{
        mailHeaderLine(QStringLiteral("Date"), QDateTime::currentDateTime().toString(Qt::RFC2822Date)),
        mailHeaderLine(QStringLiteral("From"), from),
        mailHeaderLine(QStringLiteral("Reply-To"), from),
        mailHeaderLine(QStringLiteral("To"), to.join(QStringLiteral(",\r\n "))),
        mailHeaderLine(QStringLiteral("Subject"), mailHeaderText(Subject, CharSet)),
    };
    // Body breaks are made CR LF before encoding, since base64 hides them from any later
    // conversion.
    const QByteArray text = TTextEncoding(CharSet.toLatin1()).GetBytes(mailCrlfText(Body));
    const QByteArray textType = "text/plain; charset=" + CharSet.toLatin1();

    // Must be read before the transfer, which opens a connection itself when there is none; it
    // decides whether the connection is closed at the end.
    const bool wasConnected = Connected();
    try {
        TCurlTransfer& t = prepareTransfer();
        CURL* h = t.Handle();
        QList<QByteArray> rcpt;
        // The envelope takes bare addresses in angle brackets, without the display names of the To
        // header. The server delivers by this list.
        for (int i = 0; i < recipients.Count(); ++i)
            rcpt << '<' + recipients[i].toUtf8() + '>';
        t.SetList(CURLOPT_MAIL_RCPT, rcpt);
        // libcurl copies string options, so the temporary may end with this statement.
        curl_easy_setopt(h, CURLOPT_MAIL_FROM, QByteArray('<' + SMTPAddress.toUtf8() + '>').constData());

        std::unique_ptr<curl_mime, TMimeFree> mime;
        // Buffer and device are declared outside the branch because libcurl reads from them only
        // during perform.
        QByteArray plain;
        QBuffer plainDevice(&plain);
        if (multipart) {
            // In this form libcurl writes the multipart headers and boundaries itself, so the
            // header list carries only the five common lines.
            mime.reset(curl_mime_init(h));
            curl_mimepart* part = curl_mime_addpart(mime.get());
            checkMime(curl_mime_data(part, text.constData(), size_t(text.size())));
            checkMime(curl_mime_type(part, textType.constData()));
            checkMime(curl_mime_encoder(part, "base64"));
            for (const QString& file : files) {
                part = curl_mime_addpart(mime.get());
                // libcurl opens and reads the file during the transfer. This call also sets the
                // shown name from the path, so curl_mime_filename has to come after it.
                checkMime(curl_mime_filedata(part, QFile::encodeName(file).constData()));
                const QString name = QFileInfo(file).fileName();
                const QString shown = mailPlainAscii(name) ? name : mailEncodedWords(name, CharSet).join(u' ');
                checkMime(curl_mime_filename(part, shown.toUtf8().constData()));
                checkMime(curl_mime_encoder(part, "base64"));
            }
            t.SetList(CURLOPT_HTTPHEADER, headers);
            curl_easy_setopt(h, CURLOPT_MIMEPOST, mime.get());
        } else {
            headers << "MIME-Version: 1.0" << "Content-Type: " + textType << "Content-Transfer-Encoding: base64";
            // Without a mime structure the upload is the complete raw message, so the headers are
            // written into the data; the empty line after them starts the body.
            for (const QByteArray& line : headers)
                plain += line + "\r\n";
            plain += "\r\n" + mailBase64Lines(text);
            plainDevice.open(QIODevice::ReadOnly);
            // The device has to be open and plain complete by now, because its size is passed
            // along with it.
            t.SetUploadSource(&plainDevice, plain.size());
            curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
        }
        perform();
    } catch (...) {
        // Covers errors raised before perform could clear the options; after perform a second
        // clearing changes nothing.
        if (FSMTP)
            clearMessageOptions();
        // Only a connection opened for this message is closed. One opened earlier by Connect stays
        // for the caller.
        if (!wasConnected)
            Disconnect();
        throw;
    }
    if (!wasConnected)
        Disconnect();
}

// --- Scripts -------------------------------------------------------------------------------

namespace {

struct TMailTextProperty
{
    const char* Name;
    QString TEmailSender::*Field;
};

// One table serves registration, reading and writing, so a further text property needs only a new
// row here.
const TMailTextProperty mailTextProperties[] = {
    {"CharSet", &TEmailSender::CharSet},
    {"Address", &TEmailSender::Address},
    {"Subject", &TEmailSender::Subject},
    {"Body", &TEmailSender::Body},
    {"AttachFile", &TEmailSender::AttachFile},
    {"SMTPHOST", &TEmailSender::SMTPHOST},
    {"SMTPAddress", &TEmailSender::SMTPAddress},
    {"SMTPAddressName", &TEmailSender::SMTPAddressName},
    {"SMTPPassword", &TEmailSender::SMTPPassword},
    {"SMTPUserName", &TEmailSender::SMTPUserName},
    {"RasConnectionName", &TEmailSender::RasConnectionName},
};

// Offers scripts the class TEmailSender and a global SendMail procedure. Both share CallMethod,
// which tells them apart by ClassType; the names registered here must match the upper-case ones
// compared in the handlers.
class TCallMethodMailSend : public TfsRTTIModule
{
public:
    explicit TCallMethodMailSend(TfsScript* AScript) : TfsRTTIModule(AScript)
    {
        TfsClassVariable* cls = AScript->AddClass(QStringLiteral("TEmailSender"), QStringLiteral("TObject"),
                                                  &TEmailSenderObject::staticMetaObject);
        cls->AddConstructor(QStringLiteral("constructor Create"), Method(&TCallMethodMailSend::CallMethod));
        for (const char* declaration : {"Procedure SendMail", "Procedure RASConnect(const EntryName='')",
                                        "Procedure RASDisconnect", "Procedure IniSetMain", "Procedure Connect",
                                        "Procedure Disconnect"})
            cls->AddMethod(QString::fromLatin1(declaration), Method(&TCallMethodMailSend::CallMethod));
        const TfsGetValueEvent get = Getter(&TCallMethodMailSend::GetProp);
        const TfsSetValueEvent set = Setter(&TCallMethodMailSend::SetProp);
        for (const TMailTextProperty& p : mailTextProperties)
            cls->AddProperty(QString::fromLatin1(p.Name), QStringLiteral("String"), get, set);
        for (const char* name : {"SMTPPort", "SMTPConnectionType"})
            cls->AddProperty(QString::fromLatin1(name), QStringLiteral("Integer"), get, set);
        for (const char* name : {"RASNeedConnect", "Connected", "RASConnected"})
            cls->AddProperty(QString::fromLatin1(name), QStringLiteral("Boolean"), get, set);
        cls->AddProperty(QStringLiteral("AttachFileList"), QStringLiteral("TStrings"), get, set);

        AScript->AddMethod(QStringLiteral("Procedure SendMail(Address, Subject, Body: String; AttachFiles: String)"),
                           Method(&TCallMethodMailSend::CallMethod), QStringLiteral("Internet /Kimbra"),
                           QStringLiteral("Послать письмо с указанными адресом, темой и содержимым, используя "
                                          "стандартные настройки SMTP"));
    }

private:
    // Gives the object behind a method call. A missing or foreign instance has to end in the
    // raised error, since the next step dereferences the pointer.
    static TEmailSenderObject& sender(QObject* Instance, const TfsRTTIModule* Module, TfsClassVariable* ClassType,
                                      const QString& Name)
    {
        auto* object = qobject_cast<TEmailSenderObject*>(Instance);
        if (!object)
            RaiseScriptMethodNotFound(Module, ClassType, Name);
        return *object;
    }

    QVariant CallMethod(QObject* Instance, TfsClassVariable* ClassType, const QString& MethodName,
                        TfsMethodParams& Params)
    {
        // No class means the global procedure: a temporary sender takes the standard settings,
        // sends one message and is gone.
        if (!ClassType) {
            if (MethodName != u"SENDMAIL")
                RaiseScriptMethodNotFound(this, ClassType, MethodName);
            TEmailSender s;
            s.IniSetMain();
            s.Address = AsString(Params.Value(0));
            s.Subject = AsString(Params.Value(1));
            s.Body = AsString(Params.Value(2));
            // The list wants one file a line, so "a.txt;b.txt" becomes two lines. A file name
            // containing ";" cannot be passed this way.
            s.AttachFileList.SetText(AsString(Params.Value(3)).replace(u';', u'\n'));
            s.SendMail();
            return QVariant();
        }
        // Handled before sender(), because no instance exists yet. The new object has only the
        // default fields; the script calls IniSetMain or sets them itself.
        if (MethodName == u"CREATE")
            return QVariant::fromValue<QObject*>(new TEmailSenderObject);
        TEmailSenderObject& o = sender(Instance, this, ClassType, MethodName);
        if (MethodName == u"SENDMAIL") {
            // The script edits its own list object, so its present content is copied over at each
            // send and changes made between two sends count.
            o.Sender.AttachFileList = o.Files->List;
            o.Sender.SendMail();
        } else if (MethodName == u"RASCONNECT") {
            o.Sender.RASConnect(AsString(Params.Value(0)));
        } else if (MethodName == u"RASDISCONNECT") {
            o.Sender.RASDisconnect();
        } else if (MethodName == u"INISETMAIN") {
            o.Sender.IniSetMain();
        } else if (MethodName == u"CONNECT") {
            o.Sender.Connect();
        } else if (MethodName == u"DISCONNECT") {
            o.Sender.Disconnect();
        } else {
            RaiseScriptMethodNotFound(this, ClassType, MethodName);
        }
        return QVariant();
    }

    QVariant GetProp(QObject* Instance, TfsClassVariable* ClassType, const QString& PropName)
    {
        auto* object = qobject_cast<TEmailSenderObject*>(Instance);
        if (!object)
            RaiseScriptPropertyNotFound(this, ClassType, PropName);
        const TEmailSender& s = object->Sender;
        // The table keeps mixed-case names, hence the comparison without regard to case; the names
        // below are compared in upper case.
        for (const TMailTextProperty& p : mailTextProperties)
            if (PropName.compare(QLatin1String(p.Name), Qt::CaseInsensitive) == 0)
                return s.*p.Field;
        if (PropName == u"SMTPPORT")
            return s.SMTPPort;
        if (PropName == u"SMTPCONNECTIONTYPE")
            return s.SMTPConnectionType;
        if (PropName == u"RASNEEDCONNECT")
            return s.RASNeedConnect;
        if (PropName == u"CONNECTED")
            return s.Connected();
        if (PropName == u"RASCONNECTED")
            return s.RASConnected();
        // Hands out the live list object, so lines a script adds to it are part of the next send.
        if (PropName == u"ATTACHFILELIST")
            return QVariant::fromValue<QObject*>(object->Files);
        RaiseScriptPropertyNotFound(this, ClassType, PropName);
    }

    // Mirror of GetProp, but two properties act instead of storing: assigning Connected opens or
    // closes the SMTP connection, and assigning RASConnected dials or hangs up. Either can raise
    // an error.
    void SetProp(QObject* Instance, TfsClassVariable* ClassType, const QString& PropName, const QVariant& Value)
    {
        auto* object = qobject_cast<TEmailSenderObject*>(Instance);
        if (!object)
            RaiseScriptPropertyNotFound(this, ClassType, PropName);
        TEmailSender& s = object->Sender;
        for (const TMailTextProperty& p : mailTextProperties)
            if (PropName.compare(QLatin1String(p.Name), Qt::CaseInsensitive) == 0) {
                s.*p.Field = AsString(Value);
                return;
            }
        if (PropName == u"SMTPPORT")
            s.SMTPPort = AsInteger(Value);
        else if (PropName == u"SMTPCONNECTIONTYPE")
            s.SMTPConnectionType = AsInteger(Value);
        else if (PropName == u"RASNEEDCONNECT")
            s.RASNeedConnect = AsBoolean(Value);
        else if (PropName == u"CONNECTED")
            s.SetConnected(AsBoolean(Value));
        else if (PropName == u"RASCONNECTED")
            s.SetRASConnected(AsBoolean(Value));
        else if (PropName == u"ATTACHFILELIST") {
            // Copies the lines into the existing list, so references a script holds to it stay
            // valid. A value that is not a string list empties it.
            const TStringList* list = fs::valueAs<TStringList>(Value);
            object->Files->List = list ? *list : TStringList();
        } else
            RaiseScriptPropertyNotFound(this, ClassType, PropName);
    }
};

} // namespace

TfsRTTIModule* CreateMailSendScripts(TfsScript* Script) { return new TCallMethodMailSend(Script); }
