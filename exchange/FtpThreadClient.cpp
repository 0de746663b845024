// The client operations of TkmFTPThread over TFTPSend.
#include "exchange/FtpThread.h"

#include "core/TStringList.h"
#include "dbkit/SynapseAdvUnitFtp.h"
#include "exchange/FtpThreadListing.h"

#include <QTimeZone>

namespace {

const char* const ListFailText = "Не могу сделать запрос LIST";

// "a/b//" becomes "a/b", while a lone "/" stays, since removing it would turn the root into the
// current folder.
QString trailingDelimiterRemoved(QString Name)
{
    while (Name.size() > 1 && (Name.endsWith(u'/') || Name.endsWith(u'\\')))
        Name.chop(1);
    return Name;
}

// An empty folder means the server's current one; adding a delimiter there would make the name
// absolute.
QString joined(const QString& Folder, const QString& Name)
{
    return Folder.isEmpty() ? Name : TkmFTPThread::FolderName(Folder) + Name;
}

} // namespace

// The delimiter follows the style of the name: "a\b" gives "a\b\", "a/b" gives "a/b/", and an
// empty name gives "/".
QString TkmFTPThread::FolderName(const QString& Name)
{
    const QString name = Name.trimmed();
    if (name.endsWith(u'/') || name.endsWith(u'\\'))
        return name;
    return name + (name.contains(u'\\') ? u'\\' : u'/');
}

TFTPSend& TkmFTPThread::client() const
{
    if (!m_client)
        fail(QStringLiteral("Неизвестный тип FTP-клиента, либо FTP-клиент не создан"));
    return *m_client;
}

// The second text is used only with the ftpEnICS engine and only when given; every other case
// raises the first.
void TkmFTPThread::fail(const QString& Text, const QString& IcsText) const
{
    throw ExceptionKmFtpThread(m_engine == TFTPEngine::ftpEnICS && !IcsText.isEmpty() ? IcsText : Text);
}

void TkmFTPThread::SetEngine(TFTPEngine Value)
{
    // Setting the same engine again keeps the client and its login; without a client one is made
    // even if the value is unchanged.
    if (m_client && Value == m_engine)
        return;
    m_engine = Value;
    // Passive mode is the one connection setting carried over from the old client; host, port,
    // user and password must be set again on the new one.
    const bool passive = m_client ? m_client->PassiveMode : Passive;
    m_client = std::make_unique<TFTPSend>();
    m_client->BinaryMode = true;
    m_client->PassiveMode = passive;
    m_client->Timeout = 60000;
    // Both directions are added together, so onProgress gets a single byte count; its result goes
    // back to the client.
    m_client->OnProgress = [this](qint64, qint64 DownNow, qint64, qint64 UpNow) {
        return onProgress(DownNow + UpNow);
    };
    // Both facts belonged to the replaced client: the new one has not logged in, and its server
    // may accept MLSD.
    m_connected = false;
    m_noMachineList = false;
}

bool TkmFTPThread::Connected() const { return m_client && m_connected; }

void TkmFTPThread::SetConnected(bool Value)
{
    if (Value) {
        if (!client().Login())
            fail(QStringLiteral("Не могу сделать запрос Login"));
        m_connected = true;
    } else {
        client().Logout();
        m_connected = false;
    }
}

// Returns true or raises, never false. Unlike SetConnected, the error carries the client's own
// text, or the server's reply when that is empty.
bool TkmFTPThread::Connect()
{
    TFTPSend& c = client();
    if (!c.Login())
        fail(c.ErrorText.isEmpty() ? c.ResultString : c.ErrorText);
    m_connected = true;
    return true;
}

qint64 TkmFTPThread::Size(const QString& FileName)
{
    TFTPSend& c = client();
    const qint64 size = c.FileSize(FileName);
    if (size >= 0)
        return size;
    // A negative size means the server gave none. The ftpEnICS engine then reports 0, so its
    // callers cannot tell an unknown size from an empty file; the others raise.
    if (m_engine == TFTPEngine::ftpEnICS)
        return 0;
    fail(c.ResultString.isEmpty() ? c.ErrorText : c.ResultString);
}

// Tries MLSD first and falls back to LIST, returning entries in one form either way. Folders carry
// size -1, as does a file whose size the listing lacks in DirSize's reading, so a size below 0
// must not be summed.
QList<TkmFTPThread::Entry> TkmFTPThread::listEntries(const QString& Folder, const char* FailText)
{
    TFTPSend& c = client();
    const QString folder = trailingDelimiterRemoved(Folder.trimmed());
    // "a/b/" and "a/b" both give "a/b/", "/" stays as it is, and an empty folder gives an empty
    // path, the current folder.
    const QString path = folder == u"/" ? folder : (folder.isEmpty() ? QString() : folder + u'/');
    QList<Entry> entries;
    if (!m_noMachineList) {
        c.MachineList = true;
        const bool listed = c.List(path, false);
        // Switched off at once, whatever the outcome, so that the later plain List calls do not
        // ask for the machine format.
        c.MachineList = false;
        if (listed) {
            for (const QByteArray& line : c.DataStream.buffer().split('\n')) {
                TFTPListRec rec;
                if (ParseMlsdLine(QString::fromUtf8(line), rec))
                    entries << Entry{rec.FileName, rec.Directory, rec.Directory ? -1 : rec.FileSize};
            }
            return entries;
        }
        // A server without MLSD answers 500-504; any other answer is the folder's.
        if (c.ResultCode < 500 || c.ResultCode > 504)
            fail(QString::fromUtf8(FailText), QStringLiteral("Не могу выполнить команду Ls (List)"));
        // Remembered until the engine changes, so the refused command is not repeated for every
        // folder.
        m_noMachineList = true;
    }
    if (!c.List(path, false))
        fail(QString::fromUtf8(FailText), QStringLiteral("Не могу выполнить команду Ls (List)"));
    entries.reserve(c.FtpList.size());
    for (const TFTPListRec& rec : std::as_const(c.FtpList))
        if (rec.FileName != u"." && rec.FileName != u"..")
            entries << Entry{rec.FileName, rec.Directory, rec.Directory ? -1 : rec.FileSize};
    return entries;
}

// With files of 100 and 50 bytes, a ".KMFTPTMP" file of 7 and a subfolder holding 200, the result
// is 350, or 150 without Recurse. The mask filters files only; subfolders are entered whatever
// their names match.
qint64 TkmFTPThread::DirSize(const QString& DirName, const QString& Specifier, bool Recurse)
{
    qint64 total = 0;
    for (const Entry& e : listEntries(DirName, ListFailText)) {
        if (e.Directory) {
            // A listed name with a delimiter, or "..", could lead the recursion out of this
            // folder.
            if (Recurse && IsPlainTransferName(e.Name))
                total += DirSize(joined(DirName, e.Name), Specifier, true);
        } else if (!e.Name.endsWith(QStringLiteral(".KMFTPTMP"), Qt::CaseInsensitive) &&
                   TransferNameMatches(Specifier, e.Name)) {
            // The extra request is made only for files whose size the listing left out.
            total += e.Size >= 0 ? e.Size : Size(joined(DirName, e.Name));
        }
    }
    return total;
}

void TkmFTPThread::Delete(const QString& FileName)
{
    if (!client().DeleteFile(FileName))
        fail(QStringLiteral("Не могу сделать запрос DeleteFile"), QStringLiteral("Не могу удалить файл (Dele)"));
}

void TkmFTPThread::List(TStrings* Dest, const QString& Specifier, bool Details)
{
    TFTPSend& c = client();
    if (!c.List(QString(), !Details))
        fail(QString::fromUtf8(ListFailText), QStringLiteral("Не могу выполнить команду Ls (List)"));
    // The request has already been made, so a null Dest still raises on a failed listing.
    if (!Dest)
        return;
    Dest->Clear();
    for (QString line : QString::fromUtf8(c.DataStream.buffer()).split(u'\n')) {
        line.remove(u'\r');
        if (line.isEmpty())
            continue;
        TFTPListRec rec;
        // The mask is tested against the name parsed from a detailed line, but the whole line is
        // stored. A line that does not parse gets an empty name and still passes an empty mask.
        const QString name = Details ? (ParseFtpListLine(line, rec) ? rec.FileName : QString()) : line;
        if (TransferNameMatches(Specifier, name))
            Dest->Add(line);
    }
}

void TkmFTPThread::GetFileList(TStrings* Dest, const QString& Directory, const QString& Specifier)
{
    const QList<Entry> entries = listEntries(Directory, ListFailText);
    if (!Dest)
        return;
    // Cleared only after the listing succeeded; a failure leaves the caller's list as it was.
    Dest->Clear();
    for (const Entry& e : entries)
        if (!e.Directory && TransferNameMatches(Specifier, e.Name))
            Dest->Add(e.Name);
}

void TkmFTPThread::GetDirList(TStrings* Dest, const QString& Directory, const QString& Specifier)
{
    const QList<Entry> entries = listEntries(Directory, ListFailText);
    if (!Dest)
        return;
    Dest->Clear();
    for (const Entry& e : entries)
        if (e.Directory && TransferNameMatches(Specifier, e.Name))
            Dest->Add(e.Name);
}

QDateTime TkmFTPThread::FileDate(const QString& FileName, bool AsGMT)
{
    TFTPSend& c = client();
    // Three outcomes: code 0 raises, 213 carries the time, and any other reply yields an invalid
    // time without raising.
    const int code = c.FTPCommand(QStringLiteral("MDTM ") + FileName);
    if (code == 0)
        fail(QStringLiteral("Не могу сделать запрос MDTM"));
    if (code != 213)
        return QDateTime(); // the file is missing or the server gives no time
    // Skips the four characters of "213 " and keeps the 14 digits of the time, dropping a fraction
    // such as ".123".
    const QString stamp = c.ResultString.mid(4).trimmed().left(14);
    QDateTime utc = QDateTime::fromString(stamp, QStringLiteral("yyyyMMddHHmmss"));
    if (!utc.isValid())
        return QDateTime();
    // The parsed value counts as local time until now. This keeps its digits and marks them as
    // UTC, which MDTM uses; without it the result would be off by the local offset.
    utc.setTimeZone(QTimeZone::utc());
    return AsGMT ? utc : utc.toLocalTime();
}

void TkmFTPThread::MakeDir(const QString& DirName)
{
    if (!client().CreateDir(DirName))
        fail(QStringLiteral("Не могу сделать запрос CreateDir"), QStringLiteral("Не могу создать каталог на сервере (MkD)"));
}

// For "/a/b/c" with only "/a" present, "a" is found under "/", "b" is missing under "/a/" and is
// made, then "c" is made without a check.
void TkmFTPThread::ForceDir(const QString& DirName)
{
    QString path = DirName.trimmed();
    const bool absolute = path.startsWith(u'/') || path.startsWith(u'\\');
    const QChar delimiter = path.contains(u'\\') ? u'\\' : u'/';
    while (path.startsWith(u'/') || path.startsWith(u'\\'))
        path.remove(0, 1);
    path = trailingDelimiterRemoved(path);
    if (path.isEmpty() || path == u"/" || path == u"\\")
        return;
    // Each missing level is made in turn: a server makes one level per MKD.
    QString parent = absolute ? QString(delimiter) : QString();
    // Once one level is missing, nothing can exist below it, so the remaining levels skip the
    // listing.
    bool missing = false;
    for (const QString& level : path.split(delimiter, Qt::SkipEmptyParts)) {
        const QString current = parent + level;
        if (!missing && CanUseList) {
            const QList<Entry> entries = listEntries(parent, ListFailText);
            // Names are compared exactly, including case, and a file of the same name does not
            // count as the folder.
            missing = std::none_of(entries.begin(), entries.end(),
                                   [&](const Entry& e) { return e.Directory && e.Name == level; });
        } else if (!missing) {
            missing = !folderPresent(current);
        }
        if (missing)
            MakeDir(current);
        parent = current + delimiter;
    }
}

bool TkmFTPThread::DirExists(const QString& DirName)
{
    const QString name = DirName.trimmed();
    // The current folder and the root are taken as present without asking the server.
    if (name.isEmpty() || name == u"/" || name == u"\\")
        return true;
    if (!CanUseList)
        return folderPresent(name);
    const QString path = trailingDelimiterRemoved(name);
    // "/a/b/" is looked up as "b" in "/a/"; a bare "b" has no delimiter, so cut is -1 and the
    // current folder is listed.
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    const QString parent = cut < 0 ? QString() : path.left(cut + 1);
    const QString last = path.mid(cut + 1);
    // A parent that cannot be listed raises here rather than giving false.
    const QList<Entry> entries = listEntries(parent, ListFailText);
    return std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return e.Directory && e.Name == last; });
}

bool TkmFTPThread::folderPresent(const QString& Path)
{
    // Most servers give a folder no MDTM time; a CWD into it answers (the client's own folder
    // stays, each command is sent after a CWD to it).
    return FileDate(Path).isValid() || client().FTPCommand(QStringLiteral("CWD ") + Path) / 100 == 2;
}

void TkmFTPThread::RemoveDir(const QString& DirName)
{
    if (!client().DeleteDir(DirName))
        fail(QStringLiteral("Не могу сделать запрос DeleteDir"), QStringLiteral("Не могу удалить каталог на сервере (Rmd)"));
}

void TkmFTPThread::Rename(const QString& SourceFile, const QString& DestFile)
{
    if (!client().RenameFile(SourceFile, DestFile))
        fail(QStringLiteral("Не могу сделать запрос RenameFile"),
             QStringLiteral("Не могу переименовать файл на сервере (Ren)"));
}

void TkmFTPThread::ChangeDir(const QString& DirName)
{
    if (!client().ChangeWorkingDir(DirName))
        fail(QStringLiteral("Не могу сделать запрос ChangeWorkingDir"));
}

void TkmFTPThread::ChangeDirUp()
{
    if (!client().ChangeToParentDir())
        fail(QStringLiteral("Не могу сделать запрос ChangeToParentDir"));
}

void TkmFTPThread::Noop()
{
    if (!client().NoOp())
        fail(QStringLiteral("Не могу сделать запрос NoOP"),
             QStringLiteral("Не могу вызвать NOOP для TFTPClient. Обратитесь в техподдержку."));
}

void TkmFTPThread::Abort() { client().Abort(); }

bool TkmFTPThread::FTPCanResume() const
{
    // Called only for its check: without a client this raises instead of answering true.
    client();
    return true; // REST for downloads, SIZE and APPE for uploads
}

// These read and change the live client, not the Host, Port and similar settings of the thread.
QString TkmFTPThread::GetCurrHost() const { return client().TargetHost; }
QString TkmFTPThread::GetCurrPort() const { return client().TargetPort; }
QString TkmFTPThread::GetCurrUsername() const { return client().UserName; }
QString TkmFTPThread::GetCurrPassword() const { return client().Password; }
bool TkmFTPThread::GetCurrPassive() const { return client().PassiveMode; }
void TkmFTPThread::SetCurrHost(const QString& Value) { client().TargetHost = Value; }
// Trimmed because the port is kept as text, where a stray space would stay part of it.
void TkmFTPThread::SetCurrPort(const QString& Value) { client().TargetPort = Value.trimmed(); }
void TkmFTPThread::SetCurrUsername(const QString& Value) { client().UserName = Value; }
void TkmFTPThread::SetCurrPassword(const QString& Value) { client().Password = Value; }
void TkmFTPThread::SetCurrPassive(bool Value) { client().PassiveMode = Value; }
