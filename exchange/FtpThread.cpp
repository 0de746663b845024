// The run of TkmFTPThread: the folder transfer in both directions, the locking rule, progress,
// per-file threads, the end texts and the restart.
#include "exchange/FtpThread.h"

#include "core/kmStringUtilsConv.h"
#include "dbkit/SynapseAdvUnitFtp.h"
#include "platform/script/fsRTTIModule.h"
#include "services/LogFileUnit.h"
#include "services/NoticeHook.h"
#include "services/kmFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <optional>
#include <unistd.h>

namespace ftpThread {
namespace {

const QString TempPrefix = QStringLiteral("_KMFTPTEMP_");
// Both directions recognise a partial copy by this ending, ignoring case: upload() leaves such
// local files out of its list, and downloadFile() returns before asking the server for one. A
// finished file loses it only through the rename at the end of downloadFile() or uploadFile().
const QString TempExt = QStringLiteral(".KMFTPTMP");

// The transfer log and the running count of every FTP thread of the process.
QMutex& section()
{
    // A function-local static is built on first use and its initialisation is thread-safe, so it
    // needs no set-up before the first thread logs or counts.
    static QMutex section;
    return section;
}
// Read and written only while section() is held.
int running = 0;

} // namespace
} // namespace ftpThread

int kmFTPGetCount()
{
    QMutexLocker lock(&ftpThread::section());
    return ftpThread::running;
}

TkmFTPThread::TkmFTPThread(TFTPEngine Engine, QObject* Parent) : TkmTransferThread(Parent), m_engine(Engine)
{
    SetEngine(Engine);
}

// The wait belongs in this destructor and not in a base one: Execute() works with members of this
// class, and those are gone once this body has ended.
TkmFTPThread::~TkmFTPThread()
{
    // The run ends before the client goes.
    if (isRunning()) {
        RequestStop();
        wait();
    }
}

void TkmFTPThread::CountRun(int Delta)
{
    {
        // The inner block frees the mutex before the semaphore is touched, so the two are never
        // held together.
        QMutexLocker lock(&ftpThread::section());
        ftpThread::running += Delta;
    }
    // A negative Delta is the end of a run. A sub-thread then gives back the place its parent took
    // in startSubThread(), which lets the parent start the next file.
    if (Delta < 0 && m_parentPlaces)
        m_parentPlaces->release();
}

void TkmFTPThread::log(const QString& Line) const
{
    // This is the same non-recursive mutex that guards the counter, so calling log() while holding
    // section() would deadlock.
    QMutexLocker lock(&ftpThread::section());
    TLogFile(QStringLiteral("kmftpthread"), false, 10000000).AddStr(Line);
}

void TkmFTPThread::AbortTransfer()
{
    if (m_client)
        m_client->Abort();
}

QString TkmFTPThread::WaitText() const
{
    const bool write = WorkMode == TWorkMode::wmWrite;
    return QStringLiteral("Идет ") + (write ? QStringLiteral("запись") : QStringLiteral("чтение")) +
           QStringLiteral(" данных ") + (write ? QStringLiteral("на") : QStringLiteral("с")) + QStringLiteral(" FTP: ") +
           Host;
}

QString TkmFTPThread::DirectionText() const
{
    return WorkMode == TWorkMode::wmWrite ? QStringLiteral("записи на FTP") : QStringLiteral("чтения с FTP");
}

// MaxErrorCount 0 lifts the limit. With 3, a restart is allowed while m_errorCount is 0 or 1 and
// refused from 2 on; with 1 there is no restart at all.
bool TkmFTPThread::MayRestart() const { return !(MaxErrorCount != 0 && m_errorCount >= MaxErrorCount - 1); }

// Builds the successor of this run, and also serves startSubThread() as a starting point. The
// object comes back unstarted, and the caller has to start it.
TkmTransferThread* TkmFTPThread::NewAttempt()
{
    auto* t = new TkmFTPThread(m_engine);
    t->m_isSubThread = m_isSubThread;
    t->ShowHints = ShowHints;
    t->CanUseList = CanUseList;
    t->RestartTimeout = RestartTimeout;
    t->OneThreadPerFile = OneThreadPerFile;
    t->Host = Host;
    t->Port = Port;
    t->Username = Username;
    t->Password = Password;
    t->Passive = Passive;
    t->HostAlternative = HostAlternative;
    t->PortAlternative = PortAlternative;
    t->UsernameAlternative = UsernameAlternative;
    t->PasswordAlternative = PasswordAlternative;
    t->PassiveAlternative = PassiveAlternative;
    // Main and alternative server change places, so repeated failures alternate between them: A
    // with alternative B becomes B with alternative A, then A again. An empty alternative port,
    // user or password borrows the main one, while Passive is taken as it stands because a flag
    // has no empty state.
    if (!HostAlternative.isEmpty()) {
        auto orMain = [](const QString& Value, const QString& Main) { return Value.isEmpty() ? Main : Value; };
        t->Host = HostAlternative;
        t->Port = orMain(PortAlternative, Port);
        t->Username = orMain(UsernameAlternative, Username);
        t->Password = orMain(PasswordAlternative, Password);
        t->Passive = PassiveAlternative;
        t->HostAlternative = Host;
        t->PortAlternative = orMain(Port, PortAlternative);
        t->UsernameAlternative = orMain(Username, UsernameAlternative);
        t->PasswordAlternative = orMain(Password, PasswordAlternative);
        t->PassiveAlternative = Passive;
    }
    return t;
}

void TkmFTPThread::BeforeRestartedRun()
{
    // The pause is cut into 100 ms slices so that a stop request ends it early. It rounds up to
    // whole slices: a RestartTimeout of 250 sleeps three times, 300 ms.
    for (int waited = 0; waited < RestartTimeout && !Stopping(); waited += 100)
        QThread::msleep(100);
}

// The order of the branches decides which reason wins: a stop by the user hides an error that came
// with it, and an error hides the plain "not completed". m_silentAbort mutes only the notice of
// that third case, the log line is still written. Success is only logged here, since Execute()
// shows its own notice.
void TkmFTPThread::ReportEnd()
{
    const QString operation = QStringLiteral("Операция ") + DirectionText();
    if (m_stoppedByUser) {
        const QString text = operation + QStringLiteral(" остановлена пользователем");
        log(text);
        if (ShowHints)
            ShowNotice(text, QStringLiteral(" "), -1, nkWarning);
    } else if (m_stoppedByError) {
        log(QStringLiteral("Ошибка: ") + ExceptionMessage());
        if (ShowHints)
            ShowNotice(ExceptionMessage(),
                       QStringLiteral("Произошла ошибка в процедуре ") + DirectionText(), 60,
                       nkError);
    } else if (!m_completed) {
        const QString text = operation + QStringLiteral(" остановлена");
        log(text);
        if (ShowHints && !m_silentAbort)
            ShowNotice(text, QStringLiteral(" "), -1, nkWarning);
    } else {
        log(operation + QStringLiteral(" завершена"));
    }
}

// Decides what a locked file means for the run. With letNoErrors or letWarning the method returns,
// and the callers return with it, so that one file is skipped, stays uncounted and the transfer
// goes on. With letException the throw leaves the file method and ends the walk through the
// folders.
void TkmFTPThread::lockingRule(const QString& Notice, const QString& LogLine, const QString& Second)
{
    const bool read = WorkMode == TWorkMode::wmRead;
    const QString header = read ? QStringLiteral("Чтение с FTP") : QStringLiteral("Запись на FTP");
    switch (LockingErrorType) {
    case letNoErrors:
        return;
    case letWarning:
        if (ShowHints)
            ShowTransferNotice(Notice + QStringLiteral("\r\n") + Second, header, -1, nkWarning);
        log(header + QStringLiteral(": ") + LogLine);
        return;
    case letException:
        break;
    }
    throw ExceptionKmFtpThread(header + QStringLiteral(": ") + LogLine + QStringLiteral("\r\n") + Second);
}

// Returns false only when a stop is requested; every other path lets the transfer continue,
// whether or not anything was displayed.
bool TkmFTPThread::onProgress(qint64 Done)
{
    if (Stopping()) {
        m_isAborted = true;
        return false;
    }
    // Listings and commands move bytes too; only a file's transfer is reported.
    if (!m_inFile || !HasWaitWindow() || m_fullSize == 0)
        return true;
    const qint64 now = TransferClockMs();
    // At most about one report a second, which also gives the speed a usable time span.
    if (now - m_lastReportTick < 1001)
        return true;
    const qint64 ms = now - m_lastReportTick;
    // Bytes since the last report, scaled to one second: 3,000,000 bytes in 1500 ms give 2,000,000
    // per second. The outer max keeps the speed at zero if Done falls below the last reported
    // value.
    const qint64 speed = std::max<qint64>(0, (Done - m_lastReportBytes) * 1000 / std::max<qint64>(ms, 1));
    m_lastReportTick = now;
    m_lastReportBytes = Done;
    SetWaitText(m_waitText + QStringLiteral(" (") + BitesToStrGOST(speed) + QStringLiteral("/c)"));
    // m_currSize holds the bytes already accounted for, Done those of the current file. With 30 MB
    // before, 20 MB now and 200 MB in total the position is 25.
    SetWaitPosition(int((Done + m_currSize) * 100 / m_fullSize));
    return true;
}

// One run: set up the client, connect, measure the total for the progress bar, then walk the
// folders with upload() or download(). The connection fields must be filled before Connect(), and
// m_fullSize before the first file, because onProgress() divides by it. A stop is noticed between
// the steps and leaves by a plain return.
void TkmFTPThread::Execute()
{
    const bool read = WorkMode == TWorkMode::wmRead;
    TFTPSend& c = client();
    c.TargetHost = Host;
    c.TargetPort = Port.trimmed();
    c.UserName = Username;
    c.Password = Password;
    c.PassiveMode = Passive;
    log(QString(m_errorCount > 0 ? QStringLiteral("Продолжение") : QStringLiteral("Старт")) +
        QStringLiteral(" копирования: ") + (read ? QStringLiteral("чтение") : QStringLiteral("запись")) +
        QStringLiteral(",HOST: ") + Host);
    if (LocalDirectory.trimmed().isEmpty())
        throw Exception(QStringLiteral("Локальный каталог не указан"));
    if (!Connected())
        Connect();
    struct SubThreadsJoin
    {
        TkmFTPThread* self;
        // Being a destructor, this runs on every way out, including the early returns and
        // exceptions. Sub-threads hold a raw pointer to this object's m_places, so the run must
        // not end before them.
        ~SubThreadsJoin() { self->waitSubThreads(); }
    } join{this};
    bool copied = true;
    if (!read) {
        SetWaitText(QStringLiteral("Определяется объем считываемых данных"));
        m_fullSize = GetDirSize(LocalDirectory, FilesToTransfer, QStringLiteral("*") + ftpThread::TempExt, WithSubDirs);
        if (Stopping())
            return;
        SetWaitText(QStringLiteral("Копирование файлов"));
        upload(LocalDirectory, Directory);
    } else {
        QDir().mkpath(LocalDirectory);
        SetWaitText(QStringLiteral("Определяется объем считываемых данных"));
        // With FailIfNotSrcDirExists the check is skipped and the folder is sized and listed
        // directly. Without it a missing folder counts as size 0, nothing is downloaded and the
        // run ends quietly.
        const bool exists = FailIfNotSrcDirExists || DirExists(Directory);
        m_fullSize = exists ? DirSize(Directory, FilesToTransfer, WithSubDirs) : 0;
        if (Stopping())
            return;
        // Decided by the folder, not by the byte total: empty files are files too.
        if (exists) {
            SetWaitText(QStringLiteral("Копирование файлов"));
            download(Directory, LocalDirectory);
        }
        // An upload keeps the initial true; a read that found neither bytes nor files shows no
        // closing notice.
        copied = m_fullSize != 0 || m_resultFilesCount > 0;
    }
    if (Stopping())
        return;
    // A parent that hands each file to its own thread stays silent here, as its sub-threads may
    // still be working; each of them shows its own notice.
    if (copied && ShowResultFilesCount && ShowHints && (m_isSubThread || !OneThreadPerFile)) {
        QString text = QStringLiteral("Процедура ") + DirectionText() + QStringLiteral(" завершена.");
        text += FilesToTransfer.isEmpty() ? QStringLiteral(" Скопировано файлов: ") + QString::number(m_resultFilesCount)
                                          : QStringLiteral(" Скопированы файлы: ") + FilesToTransfer;
        ShowTransferNotice(text, QStringLiteral(" "), -1, nkInformation);
    }
}

void TkmFTPThread::download(const QString& Remote, const QString& Local)
{
    // The date folder is added at each level and is not part of what the recursion passes on, so
    // files of a subfolder land in Local/sub/date/ and not in Local/date/sub/.
    const QString target = WithSlash(Local) + (UseDateAsSubDir ? TransferDateSubDir() + u'/' : QString());
    if (!FailIfNotSrcDirExists && !DirExists(Remote))
        return;
    const QList<Entry> entries = listEntries(Remote, "Не могу сделать запрос LIST");
    for (const Entry& e : entries) {
        if (Stopping())
            return;
        if (e.Directory || !TransferNameMatches(FilesToTransfer, e.Name))
            continue;
        // The name comes from the server and is about to be joined to a local path, so it has to
        // be a single plain name. A refused one is logged and the rest of the listing goes on.
        if (!IsPlainTransferName(e.Name)) {
            log(QStringLiteral("Недопустимое имя файла на сервере: ") + FolderName(Remote) + e.Name);
            continue;
        }
        // The sub-thread gets Local without the date folder, because its own download() adds it.
        if (OneThreadPerFile && !m_isSubThread)
            startSubThread(e.Name, Remote, Local);
        else
            downloadFile(FolderName(Remote) + e.Name, e.Name, target);
    }
    if (!WithSubDirs)
        return;
    // Subfolders come after all files of this level, and FilesToTransfer is not applied to their
    // names.
    for (const Entry& e : entries) {
        if (Stopping())
            return;
        if (!e.Directory)
            continue;
        if (!IsPlainTransferName(e.Name)) {
            log(QStringLiteral("Недопустимое имя каталога на сервере: ") + FolderName(Remote) + e.Name);
            continue;
        }
        download(FolderName(Remote) + e.Name, WithSlash(Local) + e.Name);
    }
}

void TkmFTPThread::downloadFile(const QString& Remote, const QString& Name, const QString& Target)
{
    log(QStringLiteral("Файл: ") + Remote);
    if (Name.endsWith(ftpThread::TempExt, Qt::CaseInsensitive))
        return;
    const qint64 size = Size(Remote);
    m_waitText = Remote + QStringLiteral(" (") + BitesToStrGOST(size) + u'/' + BitesToStrGOST(m_currSize) + u'/' +
                 BitesToStrGOST(m_fullSize) + u')';
    SetWaitText(m_waitText);
    QDateTime time = FileDate(Remote);
    // A fixed date in place of a missing one gives TransferTempName() the same input on the next
    // run, so the partial file can be found again.
    if (!time.isValid())
        time = QDateTime::fromSecsSinceEpoch(0);
    QDir().mkpath(Target);
    const QString temp = Target + TransferTempName(ftpThread::TempPrefix, Name, size, time, ftpThread::TempExt);
    // Must be read before the lock, which can create the file. Afterwards it tells "could not be
    // created" from "held by someone else", and whether there is anything to resume.
    const bool existed = QFileInfo::exists(temp);
    TTransferFileLock lock(temp, true);
    if (!lock.Locked()) {
        if (!existed)
            throw ExceptionKmFtpThread(QStringLiteral("Не могу создать временный файл ") + temp);
        return lockingRule(QStringLiteral("Не могу заблокировать временный файл ") + temp,
                           QStringLiteral("Не могу заблокировать временный файл ") + temp,
                           QStringLiteral("Возможно, файл уже принимается."));
    }
    qint64 resumed = 0;
    if (existed && CanResume && FTPCanResume())
        resumed = QFileInfo(temp).size();
    else if (::ftruncate(lock.Handle(), 0) != 0)
        throw ExceptionKmFtpThread(QStringLiteral("Не могу очистить временный файл ") + temp);
    // A temporary file longer than the server's is of no use.
    if (resumed > size && ::ftruncate(lock.Handle(), 0) == 0)
        resumed = 0;
    m_currSize += resumed;
    m_lastReportBytes = 0;
    m_lastReportTick = TransferClockMs();
    TFTPSend& c = client();
    c.DirectFile = true;
    c.DirectFileName = temp;
    m_inFile = true;
    // A temporary file that is already complete needs no request. This also covers an empty server
    // file: size and resumed are both 0, and the empty temporary file is simply renamed.
    const bool ok = resumed == size || c.RetrieveFile(Remote, true);
    m_inFile = false;
    c.DirectFile = false;
    if (!ok)
        fail(QStringLiteral("Не могу сделать запрос RetrieveFile"), QStringLiteral("Не могу получить файл: ") + Name);
    // The length is checked before the rename, so a short file never gets the final name.
    if (QFileInfo(temp).size() != size)
        fail(QStringLiteral("Не могу сделать запрос RetrieveFile"), QStringLiteral("Не могу получить файл: ") + Name);
    QString final = Target + Name;
    if (QFileInfo::exists(final)) {
        // When the old file is in use, the finished temporary file stays on disk.
        if (!CanExclusiveOpen(final))
            return lockingRule(QStringLiteral("Не могу заблокировать файл ") + final,
                               QStringLiteral("Не могу заблокировать файл ") + final,
                               QStringLiteral("Возможно, файл уже принимается."));
        // QFile::rename() does not overwrite, so the old file has to go first or the new one needs
        // another name.
        if (RewriteFiles)
            QFile::remove(final);
        else
            final = Target + TransferCollisionName(Name, QString());
    }
    if (!QFile::rename(temp, final))
        throw ExceptionKmFtpThread(QStringLiteral("Не могу переименовать файл ") + temp + QStringLiteral(" в ") + final);
    // Together with the resumed part added earlier this makes exactly one file size: of 100 bytes
    // with 40 resumed, 40 were added before the transfer and 60 here.
    m_currSize += size - resumed;
    if (DeleteAfterLoad)
        Delete(Remote);
    ++m_resultFilesCount;
}

void TkmFTPThread::upload(const QString& Local, const QString& Remote)
{
    const QString target = FolderName(FolderName(Remote) + (UseDateAsSubDir ? TransferDateSubDir() : QString()));
    ForceDir(target);
    const QDir dir(Local);
    QStringList files;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name))
        if (TransferNameMatches(FilesToTransfer, name) && !name.endsWith(ftpThread::TempExt, Qt::CaseInsensitive))
            files << name;
    QSet<QString> targetNames;
    // Taken once per folder, before the first file, and kept in upper case so that names match
    // regardless of case. A parent that only starts threads skips it; each sub-thread lists the
    // folder itself.
    if (CanUseList && !(OneThreadPerFile && !m_isSubThread))
        for (const Entry& e : listEntries(target, "Не могу сделать запрос LIST"))
            targetNames.insert(e.Name.toUpper());
    for (const QString& name : files) {
        if (Stopping())
            return;
        if (OneThreadPerFile && !m_isSubThread)
            startSubThread(name, target, Local);
        else
            uploadFile(WithSlash(Local) + name, name, target, targetNames);
    }
    if (!WithSubDirs)
        return;
    for (const QString& sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
        if (Stopping())
            return;
        // Remote is passed on without the date folder, so each subfolder gets its own.
        upload(WithSlash(Local) + sub, FolderName(Remote) + sub);
    }
}

void TkmFTPThread::uploadFile(const QString& LocalFile, const QString& Name, const QString& Target,
                              const QSet<QString>& TargetNames)
{
    const qint64 size = GetFileSize(LocalFile);
    m_waitText = LocalFile + QStringLiteral(" (") + BitesToStrGOST(size) + u'/' + BitesToStrGOST(m_currSize) + u'/' +
                 BitesToStrGOST(m_fullSize) + u')';
    SetWaitText(m_waitText);
    // Optional, so that the lock can be released before the end of the method, when the source
    // file is to be deleted.
    std::optional<TTransferFileLock> lock;
    lock.emplace(LocalFile, false);
    if (!lock->Locked())
        return lockingRule(QStringLiteral("Не могу заблокировать файл ") + Name,
                           QStringLiteral("Не могу заблокировать файл ") + Name,
                           QStringLiteral("Возможно, файл уже передается."));
    const QString tempName = TransferTempName(ftpThread::TempPrefix, Name, size, QFileInfo(LocalFile).lastModified(), ftpThread::TempExt);
    const QString temp = Target + tempName;
    bool resume = false;
    // With listings allowed, the earlier partial file is looked up in TargetNames, and one that
    // cannot be resumed is deleted. Otherwise a valid date from the server stands for "it exists".
    if (CanUseList) {
        if (TargetNames.contains(tempName.toUpper())) {
            if (CanResume && FTPCanResume())
                resume = true;
            else
                Delete(temp);
        }
    } else {
        resume = CanResume && FileDate(temp).isValid();
    }
    const qint64 resumed = resume ? Size(temp) : 0;
    m_currSize += resumed;
    m_lastReportBytes = 0;
    m_lastReportTick = TransferClockMs();
    TFTPSend& c = client();
    c.DirectFile = true;
    c.DirectFileName = LocalFile;
    m_inFile = true;
    // Only a resumed file that is already complete skips the request. A new empty file still goes
    // through StoreFile(), since it has to be created on the server for the rename to find it.
    const bool ok = (resume && resumed == size) || c.StoreFile(temp, resume && resumed > 0);
    m_inFile = false;
    c.DirectFile = false;
    // The size is asked from the server again, so success of the command alone is not enough to
    // give the file its final name.
    if (!ok || Size(temp) != size)
        fail(QStringLiteral("Не могу сделать запрос StoreFile"), QStringLiteral("Не могу отправить файл: ") + Name);
    QString final = Target + Name;
    const bool exists = CanUseList ? TargetNames.contains(Name.toUpper()) : FileDate(final).isValid();
    if (exists) {
        if (RewriteFiles)
            Delete(final);
        else
            final = Target + TransferCollisionName(Name, QStringLiteral("_"));
    }
    Rename(temp, final);
    m_currSize += size - resumed;
    if (DeleteAfterLoad) {
        lock.reset();
        QFile::remove(LocalFile);
    }
    ++m_resultFilesCount;
}

// Runs one file through an ordinary Execute() in a thread of its own, with the file name as the
// filter and no subfolders. m_isSubThread keeps that thread from splitting the work again.
void TkmFTPThread::startSubThread(const QString& FileName, const QString& Remote, const QString& Local)
{
    if (!m_places)
        m_places = std::make_unique<QSemaphore>(kmFTPMaxSubThreads);
    // Waits for a free place in 100 ms steps, so that a stop request is still noticed while all
    // places are taken.
    while (!m_places->tryAcquire(1, 100))
        if (Stopping())
            return;
    auto* sub = static_cast<TkmFTPThread*>(NewAttempt());
    CopySettingsTo(*sub);
    // Set again because NewAttempt() has swapped in the alternative server when one is given; a
    // sub-thread starts on the same server as its parent.
    sub->Host = Host;
    sub->Port = Port;
    sub->Username = Username;
    sub->Password = Password;
    sub->Passive = Passive;
    sub->m_isSubThread = true;
    sub->FilesToTransfer = FileName;
    sub->WithSubDirs = false;
    sub->Directory = Remote;
    sub->LocalDirectory = Local;
    // The server folder of an upload already holds the date folder.
    if (WorkMode == TWorkMode::wmWrite)
        sub->UseDateAsSubDir = false;
    sub->ShowWaitForm = false;
    // waitSubThreads() still uses the pointer after the thread has ended and deletes the object
    // itself.
    sub->FreeOnTerminate = false;
    sub->m_parentPlaces = m_places.get();
    // The object would otherwise belong to this worker thread; moved to the application's thread,
    // its deleteLater() is served by the main event loop. It has to happen before start().
    if (QCoreApplication* app = QCoreApplication::instance())
        sub->moveToThread(app->thread());
    m_subThreads.push_back(sub);
    sub->start();
}

void TkmFTPThread::waitSubThreads()
{
    for (TkmFTPThread* sub : m_subThreads) {
        if (Stopping())
            sub->RequestStop();
        // Deletion is requested only after the thread has ended, and the list is cleared last so
        // no pointer to a deleted object remains in it.
        sub->wait();
        sub->deleteLater();
    }
    m_subThreads.clear();
}
