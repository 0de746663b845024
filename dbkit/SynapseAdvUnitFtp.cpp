/*
 * Speaks FTP over two separate connections. Listings, file transfers and plain commands run on one
 * reused libcurl handle: prepare() resets it, the caller sets what differs, and perform() runs it
 * and fills ResultCode, FullResult and ResultString. Commands that need an open data connection go
 * through FTPCommand to a socket connection that control() opens on demand; after a 1xx reply
 * DataRead or DataWrite must follow, to move the bytes and take the closing reply. m_cwd ties the
 * two together, as the current folder is kept here and sent or put into the URL again. The free
 * routines log a client in, do one job and log out.
 */
#include "dbkit/SynapseAdvUnitFtp.h"

#include "core/kmStringUtilsCodePage.h"
#include "dbkit/SynapseAdvUnit_p.h"
#include "services/CurlTransfer.h"
#include "services/kmFiles.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <cctype>
#include <QRegularExpression>
#include <QUrl>

using namespace synapse;

// --- replies and listings ------------------------------------------------------------------

QList<TFtpReply> synapse::ParseFtpReplies(const QByteArray& Raw, QByteArray* Rest)
{
    // Only whole replies are returned. "230-Hi", "230 Ok" and an unfinished "22" give one reply
    // 230 with two lines, and Rest gets "22", so a caller reading from a socket can put the next
    // bytes behind it.
    QList<TFtpReply> replies;
    TFtpReply current;
    bool inMultiLine = false;
    qsizetype consumed = 0;
    qsizetype start = 0;
    while (true) {
        const qsizetype end = Raw.indexOf('\n', start);
        if (end < 0)
            break;
        QByteArray line = Raw.mid(start, end - start);
        start = end + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        const bool coded = line.size() >= 3 && std::isdigit(uchar(line[0])) && std::isdigit(uchar(line[1])) &&
                           std::isdigit(uchar(line[2]));
        const int code = coded ? line.left(3).toInt() : 0;
        // A space after the code, or nothing at all, ends a reply; a "-" there opens a multi-line
        // one.
        const bool last = coded && (line.size() == 3 || line[3] == ' ');
        if (inMultiLine) {
            current.Lines << Utf8OrAnsiToString(line);
            // Inside a multi-line reply a line with another code is plain text; only the opening
            // code followed by a space closes it.
            if (last && code == current.Code) {
                replies << current;
                inMultiLine = false;
                consumed = start;
            }
            continue;
        }
        // Outside a reply, a line without a code belongs to nothing and is skipped.
        if (!coded)
            continue;
        current = TFtpReply{code, {Utf8OrAnsiToString(line)}};
        if (last) {
            replies << current;
            consumed = start;
        } else {
            inMultiLine = true;
        }
    }
    if (Rest)
        *Rest = Raw.mid(consumed);
    return replies;
}

bool synapse::ParsePasvAddress(const QString& Reply, QString& Host, int& Port)
{
    static const QRegularExpression address(QStringLiteral(R"((\d+),(\d+),(\d+),(\d+),(\d+),(\d+))"));
    const QRegularExpressionMatch m = address.match(Reply);
    if (!m.hasMatch())
        return false;
    Host = QStringLiteral("%1.%2.%3.%4").arg(m.captured(1), m.captured(2), m.captured(3), m.captured(4));
    Port = m.captured(5).toInt() * 256 + m.captured(6).toInt();
    return true;
}

namespace {

int monthNumber(const QString& Name)
{
    static const QStringList names{"jan", "feb", "mar", "apr", "may", "jun",
                                   "jul", "aug", "sep", "oct", "nov", "dec"};
    // indexOf gives -1 for an unknown name, so 0 means "no month" and "Mar" gives 3.
    return names.indexOf(Name.toLower()) + 1;
}

bool parseUnixLine(const QString& Line, TFTPListRec& Rec, const QDateTime& Now)
{
    // Two alternatives in one pattern: groups 1 to 8 for a date with a time, groups 9 to 15 for a
    // date with a year. One or two words may stand between the link count and the size, because
    // some servers leave out the owner or the group.
    static const QRegularExpression unix(QStringLiteral(
        R"(^([\-dlbcps])([rwxsStT\-]{9})\S*\s+\d+\s+(?:\S+\s+){1,2}(\d+)\s+([A-Za-z]{3})\s+(\d{1,2})\s+(\d{1,2}):(\d{2})\s(.+)$)"
        R"(|^([\-dlbcps])([rwxsStT\-]{9})\S*\s+\d+\s+(?:\S+\s+){1,2}(\d+)\s+([A-Za-z]{3})\s+(\d{1,2})\s+(\d{4})\s(.+)$)"));
    const QRegularExpressionMatch m = unix.match(Line);
    if (!m.hasMatch())
        return false;
    // Group 1 is filled only by the first alternative. Type, permissions, size, month and day
    // stand in the same order in both, so adding 8 reaches them in the second; any new group must
    // keep this distance.
    const bool withTime = m.capturedLength(1) > 0;
    const int o = withTime ? 0 : 8;
    const QChar type = m.captured(1 + o).at(0);
    const QString permission = m.captured(2 + o);
    const int month = monthNumber(m.captured(4 + o));
    const int day = m.captured(5 + o).toInt();
    if (month == 0)
        return false;
    QDateTime time;
    QString name;
    if (withTime) {
        // Without a year: the last twelve months.
        const QTime t(m.captured(6).toInt(), m.captured(7).toInt());
        time = QDateTime(QDate(Now.date().year(), month, day), t);
        // One day of slack allows for a server whose clock or time zone is ahead. With Now at 10
        // March 2024, "Dec 25 10:00" would lie in the future and becomes 25 December 2023, while
        // "Mar 10 23:00" stays in 2024.
        if (time > Now.addDays(1))
            time = QDateTime(QDate(Now.date().year() - 1, month, day), t);
        name = m.captured(8);
    } else {
        time = QDateTime(QDate(m.captured(14).toInt(), month, day), QTime(0, 0));
        name = m.captured(15);
    }
    // A symbolic link is listed as "name -> target"; only the name can be used in later commands.
    if (type == u'l') {
        const qsizetype arrow = name.indexOf(QStringLiteral(" -> "));
        if (arrow >= 0)
            name.truncate(arrow);
    }
    Rec.FileName = name.trimmed();
    Rec.Directory = type == u'd';
    // This is the owner's read bit, whoever is logged in.
    Rec.Readable = permission.at(0) == u'r';
    Rec.FileSize = m.captured(3 + o).toLongLong();
    Rec.FileTime = time;
    Rec.Mask = QStringLiteral("unix");
    Rec.Permission = permission;
    // Rec is already filled when an impossible date gives false here, which is why
    // ParseFtpListLine works on a record of its own.
    return !Rec.FileName.isEmpty() && time.isValid();
}

bool parseDosLine(const QString& Line, TFTPListRec& Rec)
{
    // The date is month-day-year. The AM/PM mark is optional, so 24-hour listings match too.
    static const QRegularExpression dos(QStringLiteral(
        R"(^(\d{2})-(\d{2})-(\d{2}|\d{4})\s+(\d{1,2}):(\d{2})\s*([AaPp][Mm])?\s+(<DIR>|\d+)\s+(.+)$)"));
    const QRegularExpressionMatch m = dos.match(Line);
    if (!m.hasMatch())
        return false;
    int year = m.captured(3).toInt();
    // Two-digit years turn at 70: 24 becomes 2024 and 99 becomes 1999.
    if (m.capturedLength(3) == 2)
        year += year < 70 ? 2000 : 1900;
    int hour = m.captured(4).toInt();
    const QString half = m.captured(6).toUpper();
    // On the 12-hour clock 12 is the exception: 01:15PM becomes 13:15, 12:30PM stays 12:30 and
    // 12:30AM becomes 0:30.
    if (half == u"PM" && hour < 12)
        hour += 12;
    else if (half == u"AM" && hour == 12)
        hour = 0;
    const QDateTime time(QDate(year, m.captured(1).toInt(), m.captured(2).toInt()),
                         QTime(hour, m.captured(5).toInt()));
    const bool dir = m.captured(7) == u"<DIR>";
    Rec.FileName = m.captured(8).trimmed();
    Rec.Directory = dir;
    Rec.Readable = true;
    Rec.FileSize = dir ? 0 : m.captured(7).toLongLong();
    Rec.FileTime = time;
    Rec.Mask = QStringLiteral("dos");
    Rec.Permission.clear();
    return !Rec.FileName.isEmpty() && time.isValid();
}

} // namespace

bool ParseFtpListLine(const QString& Line, TFTPListRec& Rec, const QDateTime& Now)
{
    // Rec is replaced only after a full match, so lines such as "total 12" give false and leave
    // the caller's record as it was. OriginalLine keeps the line with its line ending.
    TFTPListRec rec;
    rec.OriginalLine = Line;
    const QString line = QString(Line).remove(u'\r').remove(u'\n');
    if (!parseUnixLine(line, rec, Now) && !parseDosLine(line, rec))
        return false;
    Rec = rec;
    return true;
}

// --- TFTPSend --------------------------------------------------------------------------------

TFTPSend::TFTPSend() : m_transfer(std::make_unique<TCurlTransfer>())
{
    TargetPort = QStringLiteral("21");
    Timeout = 300000;
    // The buffer stays open for the life of the client; the transfers read, write and seek in it
    // without opening it.
    DataStream.open(QIODevice::ReadWrite);
}

TFTPSend::~TFTPSend()
{
    closeData();
    if (m_control)
        m_control->Quit();
}

QString TFTPSend::absolute(const QString& Name) const
{
    // With m_cwd "/home/u", "a.txt" becomes "/home/u/a.txt". With no known folder the name stays
    // relative, and the URL then counts from the log-in folder.
    if (Name.startsWith(u'/') || m_cwd.isEmpty())
        return Name;
    return m_cwd.endsWith(u'/') ? m_cwd + Name : m_cwd + u'/' + Name;
}

QString TFTPSend::url(const QString& Path) const
{
    // A leading "/" is the server's root ("%2F"); the rest is relative to the log-in folder.
    QString path = Path;
    // "/pub/a b.txt" becomes "%2Fpub/a%20b.txt" and "docs/a" stays "docs/a". The root "/" becomes
    // "%2F/", as the closing "/" is what makes libcurl list a folder instead of fetching a file.
    QString root;
    if (path.startsWith(u'/')) {
        root = QStringLiteral("%2F");
        path.remove(0, 1);
    }
    QString encoded = root + QString::fromLatin1(QUrl::toPercentEncoding(path, "/"));
    // A folder keeps its closing "/", the root too.
    if (Path.endsWith(u'/') && !encoded.endsWith(u'/'))
        encoded += u'/';
    // A host with a colon is an IPv6 address and needs brackets, or its colons would run into the
    // one before the port.
    const QString host = TargetHost.contains(u':') ? u'[' + TargetHost + u']' : TargetHost;
    // The path is appended after arg() has run; inside it, the "%2" of "%2F" would be taken for a
    // place marker.
    return QStringLiteral("ftp://%1:%2/").arg(host, TargetPort.isEmpty() ? QStringLiteral("21") : TargetPort) + encoded;
}

void TFTPSend::prepare(const QString& Path)
{
    // The handle keeps its options between runs, so everything an operation may change is put back
    // here; otherwise a listing after an upload would still be an upload. Callers must set their
    // own options after this call, and a new option used anywhere needs its reset here.
    TCurlTransfer& t = *m_transfer;
    CURL* h = t.Handle();
    t.SetUrl(url(Path));
    t.SetLogin(UserName, Password);
    TCurlTimeouts timeouts;
    timeouts.ConnectMs = Timeout;
    // The stall limit is in whole seconds and at least 1, so a Timeout of 500 does not become 0.
    timeouts.StallSeconds = qMax(1, Timeout / 1000);
    t.SetTimeouts(timeouts);
    t.SetList(CURLOPT_QUOTE, {});
    t.SetBodyFunc(nullptr);
    t.SetUploadSource(nullptr);
    t.SetProgress(OnProgress);
    curl_easy_setopt(h, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(h, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(h, CURLOPT_APPEND, 0L);
    curl_easy_setopt(h, CURLOPT_DIRLISTONLY, 0L);
    curl_easy_setopt(h, CURLOPT_RESUME_FROM_LARGE, curl_off_t(0));
    curl_easy_setopt(h, CURLOPT_TRANSFERTEXT, BinaryMode ? 0L : 1L);
    // "-" makes libcurl use active mode with the machine's default address; a null pointer means
    // passive mode.
    curl_easy_setopt(h, CURLOPT_FTPPORT, PassiveMode ? nullptr : "-");
    // One CWD with the whole folder path, instead of one for each level.
    curl_easy_setopt(h, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_SINGLECWD));
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, nullptr);
}

bool TFTPSend::perform()
{
    // Success is libcurl's verdict, not the reply code. The last reply is kept even on failure, so
    // the caller can read why the server refused; with no reply at all, the code libcurl reports
    // stands in.
    const TCurlResult r = m_transfer->Perform();
    ErrorText = r.ErrorText;
    const QList<TFtpReply> replies = ParseFtpReplies(m_transfer->RawHeaders());
    if (!replies.isEmpty()) {
        ResultCode = replies.last().Code;
        FullResult = replies.last().Lines;
        ResultString = FullResult.last();
    } else {
        ResultCode = int(r.ResponseCode);
        FullResult.clear();
        ResultString.clear();
    }
    return r.Ok();
}

// Sends the commands after a CWD to the current folder, so that relative names mean what they
// mean to the caller; the reply of the last one is the result. True when every reply of ours
// came and the last one is in the class of Expected (2 for 2xx ...).
bool TFTPSend::commands(const QStringList& Commands, int Expected)
{
    prepare(QString());
    QList<QByteArray> quoted;
    // The "*" tells libcurl to go on when the server refuses a command. Without it a refusal would
    // end the run, so each reply code has to be judged afterwards.
    if (!m_cwd.isEmpty())
        quoted << "*CWD " + m_cwd.toUtf8();
    for (const QString& c : Commands)
        quoted << "*" + c.toUtf8();
    m_transfer->SetList(CURLOPT_QUOTE, quoted);
    // Without a body no listing follows the commands.
    curl_easy_setopt(m_transfer->Handle(), CURLOPT_NOBODY, 1L);
    if (!perform())
        return false;
    // A new connection first logs in (the log-in replies end with the folder's 257); a connection
    // kept from before answers our commands first.
    const QList<TFtpReply> replies = ParseFtpReplies(m_transfer->RawHeaders());
    long connects = 0;
    curl_easy_getinfo(m_transfer->Handle(), CURLINFO_NUM_CONNECTS, &connects);
    // On a kept connection, CWD and DELE are replies 0 and 1. On a new one, 220, 331, 230, 257,
    // 250, 250 put the first of ours at index 4, right after the 257. When no 257 comes, the
    // commands are counted back from the end.
    qsizetype first = 0;
    if (connects > 0) {
        first = replies.size() - quoted.size();
        for (qsizetype i = 0; i < replies.size(); ++i)
            if (replies[i].Code == 257) {
                first = i + 1;
                break;
            }
    }
    const qsizetype lastOurs = first + quoted.size() - 1;
    // Fewer replies than commands means that none can be matched to its command, so the result is
    // 0 and false.
    if (first < 0 || lastOurs >= replies.size()) {
        ResultCode = 0;
        return false;
    }
    // The codes include the one of the leading CWD, when there is one. Callers therefore count
    // from the end: size() - 2 is the command before the last.
    m_replyCodes.clear();
    for (qsizetype i = first; i <= lastOurs; ++i)
        m_replyCodes << replies[i].Code;
    const TFtpReply& reply = replies[lastOurs];
    ResultCode = reply.Code;
    FullResult = reply.Lines;
    ResultString = FullResult.last();
    return ResultCode / 100 == Expected;
}

bool TFTPSend::Login()
{
    prepare(QString());
    curl_easy_setopt(m_transfer->Handle(), CURLOPT_NOBODY, 1L);
    // Cleared before the run, so a failed log-in leaves no folder of an earlier session. If the
    // server does not name its folder, m_cwd stays empty and names count from the log-in folder.
    m_cwd.clear();
    m_loggedIn = perform();
    if (!m_loggedIn)
        return false;
    for (const TFtpReply& reply : ParseFtpReplies(m_transfer->RawHeaders()))
        if (reply.Code == 257) {
            m_cwd = quotedPath(reply.Lines.last());
            break;
        }
    return true;
}

bool TFTPSend::Logout()
{
    closeData();
    if (m_control)
        m_control->Quit();
    // The new handle below leaves the client usable: it can log in again after Logout.
    m_control.reset();
    // Closing the handle says QUIT on its connection.
    m_transfer = std::make_unique<TCurlTransfer>();
    m_loggedIn = false;
    m_cwd.clear();
    return true;
}

namespace {

// libcurl runs a transfer from start to end in one call, while these verbs leave the data
// connection open for a later DataRead or DataWrite. They therefore need the socket connection.
const QStringList FtpDataVerbs = {QStringLiteral("RETR"), QStringLiteral("STOR"), QStringLiteral("STOU"),
                                  QStringLiteral("APPE"), QStringLiteral("LIST"), QStringLiteral("NLST"),
                                  QStringLiteral("MLSD")};
// These concern a single control connection, so they go to the socket one, where the data verbs
// run.
const QStringList FtpSetupVerbs = {QStringLiteral("PASV"), QStringLiteral("EPSV"), QStringLiteral("PORT"),
                                   QStringLiteral("EPRT"), QStringLiteral("REST")};

} // namespace

void TFTPSend::takeReply(int Code, const QStringList& Lines)
{
    // Gives the replies of the socket connection the same three result fields that perform()
    // fills. Code 0 marks a failure on this side, with a text of our own in place of the server's.
    ResultCode = Code;
    FullResult = Lines;
    ResultString = Lines.isEmpty() ? QString() : Lines.last();
}

bool TFTPSend::control()
{
    // A lost connection is replaced by a new one with its own log-in. The new session knows
    // nothing of an earlier PASV, so m_scriptPassive is cleared with it.
    if (m_control && m_control->Connected())
        return true;
    m_control = std::make_unique<TFtpControl>(Timeout);
    if (!m_control->Connect(TargetHost, TargetPort) || !m_control->Login(UserName, Password)) {
        m_control.reset();
        takeReply(0, {QStringLiteral("Нет соединения с сервером ") + TargetHost});
        return false;
    }
    m_scriptPassive = false;
    return true;
}

void TFTPSend::closeData()
{
    m_data.reset();
    m_listener.reset();
}

// Passive: a connection to the server's data address; active: a listener the server is told of.
bool TFTPSend::openData()
{
    closeData();
    if (!PassiveMode) {
        m_listener = std::make_unique<QTcpServer>();
        const QHostAddress local = m_control->LocalAddress();
        // PORT can carry only an IPv4 address. The listener must be open before the command is
        // sent, because its port is part of the command.
        if (local.protocol() != QAbstractSocket::IPv4Protocol || !m_listener->listen(local)) {
            takeReply(0, {QStringLiteral("Не удалось открыть порт для соединения данных")});
            closeData();
            return false;
        }
        const quint16 port = m_listener->serverPort();
        // The port is split into two bytes: 5001 gives ",19,137", the reverse of ParsePasvAddress.
        const QString address =
            local.toString().replace(u'.', u',') + QStringLiteral(",%1,%2").arg(port / 256).arg(port % 256);
        const TFtpReply r = m_control->Command(QStringLiteral("PORT ") + address);
        takeReply(r.Code, r.Lines);
        if (r.Code / 100 != 2) {
            closeData();
            return false;
        }
        return true;
    }
    // After a PASV or EPSV of the caller no second one is sent, and DataIP and DataPort are used
    // as they stand. The caller must have handed that reply to ParseRemote or ParseRemoteEPSV
    // first.
    if (!m_scriptPassive) {
        const TFtpReply r = m_control->Command(QStringLiteral("PASV"));
        takeReply(r.Code, r.Lines);
        if (r.Code != 227)
            return false;
        // ParseRemote leaves the fields alone when it finds no address; emptying DataIP first
        // keeps an old address from passing for a new one.
        DataIP.clear();
        ParseRemote(r.Lines.join(u' '));
        if (DataIP.isEmpty())
            return false;
    }
    // One passive reply serves one transfer, so the flag is used up here even if the connection
    // then fails.
    m_scriptPassive = false;
    // The server's own address stands for one it names that we cannot reach (behind a NAT).
    const QString host = m_control->PeerAddress().isNull() ? DataIP : m_control->PeerAddress().toString();
    m_data = std::make_unique<QTcpSocket>();
    m_data->connectToHost(host, quint16(DataPort.toUInt()));
    if (!m_data->waitForConnected(Timeout)) {
        takeReply(0, {QStringLiteral("Нет соединения данных: ") + m_data->errorString()});
        closeData();
        return false;
    }
    return true;
}

bool TFTPSend::acceptData()
{
    // In passive mode the connection was made in openData. In active mode the server connects only
    // after it has accepted the transfer command, so this must run after the 1xx reply.
    if (m_data)
        return true;
    if (!m_listener || !m_listener->waitForNewConnection(Timeout)) {
        takeReply(0, {QStringLiteral("Сервер не открыл соединение данных")});
        closeData();
        return false;
    }
    m_data.reset(m_listener->nextPendingConnection());
    // The socket is a child of the listener and would be deleted with it, while m_data owns it
    // too. It must be detached before the listener goes.
    m_data->setParent(nullptr);
    m_listener.reset();
    return true;
}

int TFTPSend::FTPCommand(const QString& Value)
{
    const QString verb = Value.trimmed().section(u' ', 0, 0).toUpper();
    const bool data = FtpDataVerbs.contains(verb);
    if (!data && !FtpSetupVerbs.contains(verb)) {
        // The class 2 does not matter here: only the code is given back, and the caller judges it.
        commands({Value}, 2);
        return ResultCode;
    }
    if (!control())
        return ResultCode;
    if (data) {
        // The folder and the type of the client's other commands hold for the transfer too.
        if (!m_cwd.isEmpty())
            m_control->Command(QStringLiteral("CWD ") + m_cwd);
        m_control->Command(BinaryMode ? QStringLiteral("TYPE I") : QStringLiteral("TYPE A"));
        // The data connection must be ready before the command goes out, since the server uses it
        // as soon as it accepts.
        if (!openData())
            return ResultCode;
    }
    const TFtpReply r = m_control->Command(Value);
    takeReply(r.Code, r.Lines);
    if (verb == u"PASV" || verb == u"EPSV")
        m_scriptPassive = r.Code / 100 == 2;
    // Only a 1xx reply starts a transfer. The caller must then call DataRead or DataWrite;
    // otherwise the server's closing reply would be read as the answer to the next command.
    if (data && (r.Code / 100 != 1 || !acceptData()))
        closeData();
    return r.Code;
}

void TFTPSend::ParseRemote(const QString& Value)
{
    QString host;
    int port = 0;
    if (ParsePasvAddress(Value, host, port)) {
        DataIP = host;
        DataPort = QString::number(port);
    }
}

void TFTPSend::ParseRemoteEPSV(const QString& Value)
{
    // EPSV names only a port, as in "(|||5001|)", so the host is the one of the control
    // connection. The delimiter may be any character, provided it is the same in all four places.
    static const QRegularExpression epsv(QStringLiteral(R"(\((.)\1\1(\d+)\1\))"));
    const QRegularExpressionMatch m = epsv.match(Value);
    if (m.hasMatch()) {
        DataIP = TargetHost;
        DataPort = m.captured(2);
    }
}

// Reaches the libcurl transfer only; DataRead and DataWrite run on the socket connection and are
// bounded by Timeout.
void TFTPSend::Abort() { m_transfer->Stop(); }

bool TFTPSend::List(const QString& Directory, bool NameList)
{
    // An empty Directory means the current folder. If that is unknown too, the path stays empty
    // and the log-in folder is listed.
    QString path = Directory.isEmpty() ? m_cwd : absolute(Directory);
    if (!path.isEmpty() && !path.endsWith(u'/'))
        path += u'/';
    prepare(path);
    curl_easy_setopt(m_transfer->Handle(), CURLOPT_DIRLISTONLY, NameList ? 1L : 0L);
    if (MachineList && !NameList)
        curl_easy_setopt(m_transfer->Handle(), CURLOPT_CUSTOMREQUEST, "MLSD");
    DataStream.buffer().clear();
    DataStream.seek(0);
    FtpList.clear();
    if (!perform())
        return false;
    const QByteArray listing = m_transfer->TakeBody();
    DataStream.buffer() = listing;
    // FtpList is filled only from a LIST answer. After a name list or MLSD it stays empty, and the
    // caller reads the raw text in DataStream.
    if (!NameList && !MachineList) {
        // Taken once, so that all lines get their missing year from the same moment.
        const QDateTime now = QDateTime::currentDateTime();
        for (const QByteArray& line : listing.split('\n')) {
            TFTPListRec rec;
            if (ParseFtpListLine(Utf8OrAnsiToString(line), rec, now))
                FtpList << rec;
        }
    }
    return true;
}

bool TFTPSend::RetrieveFile(const QString& FileName, bool Restore)
{
    prepare(absolute(FileName));
    std::unique_ptr<QFile> file;
    // With Restore the bytes go straight to the end of the existing file, so what came before a
    // break stays there for the next attempt.
    if (DirectFile) {
        // A new local file is put in place only once the whole of it came.
        if (Restore)
            file = std::make_unique<QFile>(DirectFileName);
        else
            file = std::make_unique<TFileReplacement>(DirectFileName);
        if (!file->open(Restore ? QIODevice::WriteOnly | QIODevice::Append : QIODevice::ReadWrite)) {
            ErrorText = QStringLiteral("Не удалось создать файл \"%1\": %2").arg(DirectFileName, file->errorString());
            return false;
        }
    } else if (!Restore) {
        DataStream.buffer().clear();
    }
    QIODevice& target = file ? static_cast<QIODevice&>(*file) : DataStream;
    const qint64 have = file ? file->size() : DataStream.size();
    target.seek(file ? have : DataStream.size());
    // With 1000 bytes already here, the server is asked to go on from byte 1000.
    if (Restore)
        curl_easy_setopt(m_transfer->Handle(), CURLOPT_RESUME_FROM_LARGE, curl_off_t(have));
    // The function holds a reference to the local target, so it has to be taken off the handle
    // before this method returns. A short write, such as on a full disk, gives false.
    m_transfer->SetBodyFunc(
        [&target](const char* Data, size_t Size) { return target.write(Data, qint64(Size)) == qint64(Size); });
    bool ok = perform();
    m_transfer->SetBodyFunc(nullptr);
    // Without Commit the replacement is dropped, so a failed download does not touch the file of
    // that name. A failed Commit makes the whole call fail.
    if (auto* replacement = dynamic_cast<TFileReplacement*>(file.get()); replacement && ok)
        ok = replacement->Commit();
    // The caller can read the received data from its start.
    DataStream.seek(0);
    return ok;
}

// The caller owns File and must keep it alive until the upload is over, as the returned pointer
// may be to it. A null result means that ErrorText is set and nothing was sent.
QIODevice* TFTPSend::uploadSource(QFile& File)
{
    if (!DirectFile)
        return &DataStream;
    if (!File.open(QIODevice::ReadOnly)) {
        ErrorText = QStringLiteral("Не удалось открыть файл \"%1\": %2").arg(DirectFileName, File.errorString());
        return nullptr;
    }
    return &File;
}

bool TFTPSend::StoreFile(const QString& FileName, bool Restore)
{
    prepare(absolute(FileName));
    QFile file(DirectFileName);
    QIODevice* source = uploadSource(file);
    if (!source)
        return false;
    source->seek(0);
    CURL* h = m_transfer->Handle();
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    // -1 lets libcurl ask the server for the size of its file and send only the rest: with 400 of
    // 1000 bytes there, 600 follow.
    if (Restore)
        curl_easy_setopt(h, CURLOPT_RESUME_FROM_LARGE, curl_off_t(-1));
    m_transfer->SetUploadSource(source, source->size());
    const bool ok = perform();
    m_transfer->SetUploadSource(nullptr);
    return ok;
}

bool TFTPSend::StoreUniqueFile()
{
    UniqueFileReply.clear();
    QFile file(DirectFileName);
    QIODevice* source = uploadSource(file);
    // The local file is opened before STOU, so an unreadable one leaves no transfer started on the
    // server.
    if (!source)
        return false;
    if (FTPCommand(QStringLiteral("STOU")) / 100 != 1)
        return false;
    // Kept now, because DataWrite replaces ResultString with the closing reply. The server chooses
    // the name, and this reply is where it can tell it.
    UniqueFileReply = ResultString;
    return DataWrite(source);
}

bool TFTPSend::AppendFile(const QString& FileName)
{
    prepare(absolute(FileName));
    // Sends the whole of DataStream, whatever DirectFile says.
    DataStream.seek(0);
    CURL* h = m_transfer->Handle();
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_APPEND, 1L);
    m_transfer->SetUploadSource(&DataStream, DataStream.size());
    const bool ok = perform();
    m_transfer->SetUploadSource(nullptr);
    return ok;
}

bool TFTPSend::RenameFile(const QString& OldName, const QString& NewName)
{
    // Both commands are sent even if the first is refused, so RNFR's own 350 is checked as well as
    // RNTO's 2xx. In folder "/a" the codes are 250, 350, 250, and size() - 2 picks the 350.
    return commands({QStringLiteral("RNFR ") + OldName, QStringLiteral("RNTO ") + NewName}, 2) &&
           m_replyCodes[m_replyCodes.size() - 2] == 350;
}

bool TFTPSend::DeleteFile(const QString& FileName) { return commands({QStringLiteral("DELE ") + FileName}, 2); }

qint64 TFTPSend::FileSize(const QString& FileName)
{
    // SIZE depends on the transfer type; in text mode servers may refuse it or count converted
    // line ends. A usable answer is "213 1234", where the number starts at index 4. -1 stands for
    // an unknown size, as 0 is a real one.
    if (!commands({QStringLiteral("TYPE I"), QStringLiteral("SIZE ") + FileName}, 2) || ResultCode != 213)
        return -1;
    bool ok = false;
    const qint64 size = ResultString.mid(4).trimmed().toLongLong(&ok);
    return ok ? size : -1;
}

bool TFTPSend::NoOp() { return commands({QStringLiteral("NOOP")}, 2); }

bool TFTPSend::changeDir(const QString& Command)
{
    // The new folder is read back with PWD rather than worked out here, so "..", links and
    // relative names come out as the server sees them. The command's own reply must be 2xx too,
    // since PWD succeeds even after a refused CWD.
    if (!commands({Command, QStringLiteral("PWD")}, 2) || m_replyCodes[m_replyCodes.size() - 2] / 100 != 2)
        return false;
    const QString path = quotedPath(ResultString);
    // A PWD reply without a quoted path leaves the old folder in place.
    if (!path.isEmpty())
        m_cwd = path;
    return true;
}

bool TFTPSend::ChangeWorkingDir(const QString& Directory) { return changeDir(QStringLiteral("CWD ") + Directory); }

bool TFTPSend::ChangeToParentDir() { return changeDir(QStringLiteral("CDUP")); }

bool TFTPSend::ChangeToRootDir() { return ChangeWorkingDir(QStringLiteral("/")); }

bool TFTPSend::DeleteDir(const QString& Directory) { return commands({QStringLiteral("RMD ") + Directory}, 2); }

bool TFTPSend::CreateDir(const QString& Directory) { return commands({QStringLiteral("MKD ") + Directory}, 2); }

bool TFTPSend::DataRead(QIODevice* DestStream)
{
    if (!m_data || !m_control) {
        takeReply(0, {QStringLiteral("Нет соединения данных: сначала команда передачи (RETR, LIST, NLST ...)")});
        return false;
    }
    bool ok = true;
    for (;;) {
        // Waiting bytes are taken before the state is looked at, because the server may close
        // right after its last bytes.
        if (m_data->bytesAvailable() > 0) {
            const QByteArray chunk = m_data->readAll();
            // A failed write does not stop the reading: the rest is drained so that the server can
            // finish, and the call gives false in the end. Without DestStream the data is
            // discarded.
            if (DestStream && DestStream->write(chunk) != chunk.size())
                ok = false;
            continue;
        }
        if (m_data->state() != QAbstractSocket::ConnectedState)
            break;
        // A false wait has two meanings. If the socket has closed, the file has ended and the loop
        // takes what is left; if it is still connected, the time ran out.
        if (!m_data->waitForReadyRead(Timeout) && m_data->state() == QAbstractSocket::ConnectedState) {
            // Nothing came in time: the transfer is given up.
            m_control->Send(QStringLiteral("ABOR"));
            ok = false;
            break;
        }
    }
    closeData();
    // The closing reply is read even after a failure, or it would be taken as the answer to the
    // next command.
    const TFtpReply r = m_control->ReadReply();
    takeReply(r.Code, r.Lines);
    return ok && r.Code / 100 == 2;
}

bool TFTPSend::DataWrite(QIODevice* SourceStream)
{
    if (!m_data || !m_control) {
        takeReply(0, {QStringLiteral("Нет соединения данных: сначала команда передачи (STOR, STOU, APPE)")});
        return false;
    }
    bool ok = true;
    if (SourceStream) {
        SourceStream->seek(0);
        while (ok && !SourceStream->atEnd()) {
            const QByteArray chunk = SourceStream->read(64 * 1024);
            ok = !chunk.isEmpty() && m_data->write(chunk) == chunk.size();
            // Each piece is written out before the next is read, so a large file does not pile up
            // in the socket's buffer. An empty read before the end of the source counts as a
            // failure.
            while (ok && m_data->bytesToWrite() > 0)
                ok = m_data->waitForBytesWritten(Timeout);
        }
    }
    // Closing the connection is how the server learns that the file is complete, so it must come
    // before the wait for the reply. Without SourceStream an empty file is sent.
    m_data->disconnectFromHost();
    if (m_data->state() != QAbstractSocket::UnconnectedState)
        m_data->waitForDisconnected(Timeout);
    closeData();
    const TFtpReply r = m_control->ReadReply();
    takeReply(r.Code, r.Lines);
    return ok && r.Code / 100 == 2;
}

QString TFTPSend::quotedPath(const QString& Reply)
{
    // 257 "/a ""quoted"" name" is the current directory.
    const qsizetype open = Reply.indexOf(u'"');
    if (open < 0)
        return QString();
    QString path;
    for (qsizetype i = open + 1; i < Reply.size(); ++i) {
        if (Reply[i] == u'"') {
            // A doubled quote stands for one quote in the name: "/a ""b""" gives /a "b". A path
            // whose closing quote is missing gives an empty string.
            if (i + 1 < Reply.size() && Reply[i + 1] == u'"') {
                path += u'"';
                ++i;
                continue;
            }
            return path;
        }
        path += Reply[i];
    }
    return QString();
}

// --- routines --------------------------------------------------------------------------------

namespace {

// A client for one call, logged in (anonymously when User is empty); nullptr when the log-in
// fails.
std::unique_ptr<TFTPSend> loggedIn(const QString& IP, const QString& Port, const QString& User, const QString& Pass)
{
    auto ftp = std::make_unique<TFTPSend>();
    ftp->TargetHost = IP;
    ftp->TargetPort = Port;
    if (!User.isEmpty()) {
        ftp->UserName = User;
        ftp->Password = Pass;
    }
    if (!ftp->Login())
        return nullptr;
    return ftp;
}

} // namespace

qint64 SynFtpFileSize(const QString& IP, const QString& Port, const QString& FileName, const QString& User,
                      const QString& Pass)
{
    const std::unique_ptr<TFTPSend> ftp = loggedIn(IP, Port, User, Pass);
    // The two failures differ: 0 when the log-in fails, -1 when the server gives no size.
    if (!ftp)
        return 0;
    const qint64 size = ftp->FileSize(FileName);
    ftp->Logout();
    return size;
}

QDateTime SynFtpGetFileDateTime(const QString& IP, const QString& Port, const QString& FileName,
                                const QString& User, const QString& Pass)
{
    const std::unique_ptr<TFTPSend> ftp = loggedIn(IP, Port, User, Pass);
    if (!ftp)
        return QDateTime();
    // "/pub/a.txt" splits into "/pub/" and "a.txt". Without a slash lastIndexOf gives -1, so the
    // folder is empty and the log-in folder is listed.
    const qsizetype slash = FileName.lastIndexOf(u'/');
    const QString folder = FileName.left(slash + 1);
    const QString name = FileName.mid(slash + 1);
    QDateTime time;
    if (ftp->List(folder, false))
        for (const TFTPListRec& rec : std::as_const(ftp->FtpList))
            if (rec.FileName == name) {
                time = rec.FileTime;
                break;
            }
    ftp->Logout();
    return time;
}

bool SynFtpGetFileList(const QString& IP, const QString& Port, const QString& User, const QString& Pass,
                       const QString& Directory, TStringList* ResultList)
{
    if (!ResultList)
        return false;
    // Emptied before the log-in, so a failure leaves an empty list and not the entries of an
    // earlier call.
    ResultList->Clear();
    const std::unique_ptr<TFTPSend> ftp = loggedIn(IP, Port, User, Pass);
    if (!ftp)
        return false;
    const bool ok = ftp->List(Directory, false);
    if (ok)
        for (const TFTPListRec& rec : std::as_const(ftp->FtpList))
            ResultList->AddObject(rec.FileName, QVariant::fromValue(rec));
    ftp->Logout();
    return ok;
}

bool SynFtpDeleteFile(const QString& IP, const QString& Port, const QString& FileName, const QString& User,
                      const QString& Pass)
{
    const std::unique_ptr<TFTPSend> ftp = loggedIn(IP, Port, User, Pass);
    if (!ftp)
        return false;
    const bool ok = ftp->DeleteFile(FileName);
    ftp->Logout();
    return ok;
}

namespace {

// One file between LocalFile and the server, on a connection of its own.
bool directTransfer(const QString& IP, const QString& Port, const QString& FileName, const QString& LocalFile,
                    const QString& User, const QString& Pass, bool Store)
{
    const std::unique_ptr<TFTPSend> ftp = loggedIn(IP, Port, User, Pass);
    if (!ftp)
        return false;
    // Makes StoreFile and RetrieveFile use LocalFile instead of DataStream. Restore is false, so
    // the whole file is sent or fetched, and a failed download keeps an existing LocalFile.
    ftp->DirectFile = true;
    ftp->DirectFileName = LocalFile;
    const bool ok = Store ? ftp->StoreFile(FileName, false) : ftp->RetrieveFile(FileName, false);
    ftp->Logout();
    return ok;
}

} // namespace

bool FtpGetFile(const QString& IP, const QString& Port, const QString& FileName, const QString& LocalFile,
                const QString& User, const QString& Pass)
{
    return directTransfer(IP, Port, FileName, LocalFile, User, Pass, false);
}

// Unless FileName starts with "/", it is relative to the folder the log-in lands in, because each
// call uses a fresh client.
bool FtpPutFile(const QString& IP, const QString& Port, const QString& FileName, const QString& LocalFile,
                const QString& User, const QString& Pass)
{
    return directTransfer(IP, Port, FileName, LocalFile, User, Pass, true);
}
