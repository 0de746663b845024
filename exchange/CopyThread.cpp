/*
 * Copies the files of one folder into another on a transfer thread, in the direction set by
 * WorkMode. Execute first measures the total size, then copyFolder walks the folders and hands
 * matching files to copyFile, which locks the source, fills a temporary file, checks its length
 * and renames it. The member counters m_fullSize and m_currSize carry progress from file to file,
 * while the count of running threads is shared by all threads and is touched only under one mutex.
 */
#include "exchange/CopyThread.h"

#include "core/Exception.h"
#include "core/kmStringUtilsConv.h"
#include "services/NoticeHook.h"
#include "services/kmFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <optional>
#include <unistd.h>
#include <vector>

namespace copyThread {
namespace {

const QString TempPrefix = QStringLiteral("_KMCFTEMP_");
// Files with this ending are left out of both the measured total and the copying, so unfinished
// temporaries are not taken for source files.
const QString TempExt = QStringLiteral(".KMCFTMP");
constexpr qint64 BufferSize = 1048576;

QMutex& section()
{
    static QMutex section;
    return section;
}
qint64 running = 0;

// A single write may accept fewer bytes than it was given, so the loop goes on from where it
// stopped: of 16384 bytes with 10000 taken, the next call gets 6384. A result of zero or less is a
// failure.
bool writeAll(int Fd, const char* Data, qint64 Size)
{
    while (Size > 0) {
        const ssize_t n = ::write(Fd, Data, size_t(Size));
        if (n <= 0)
            return false;
        Data += n;
        Size -= n;
    }
    return true;
}

} // namespace
} // namespace copyThread

qint64 kmCFGetCount()
{
    QMutexLocker lock(&copyThread::section());
    return copyThread::running;
}

TkmCopyFilesThread::TkmCopyFilesThread(QObject* Parent) : TkmTransferThread(Parent)
{
    ShowResultFilesCount = true;
}

void TkmCopyFilesThread::CountRun(int Delta)
{
    QMutexLocker lock(&copyThread::section());
    copyThread::running += Delta;
}

TkmTransferThread* TkmCopyFilesThread::NewAttempt()
{
    // SendBufferSize is the setting this class itself adds, so it is carried over here.
    auto* t = new TkmCopyFilesThread;
    t->SendBufferSize = SendBufferSize;
    return t;
}

QString TkmCopyFilesThread::WaitText() const
{
    const bool read = WorkMode == TWorkMode::wmRead;
    return QStringLiteral("Идет ") + (read ? QStringLiteral("чтение") : QStringLiteral("запись")) +
           QStringLiteral(" данных ") + (read ? QStringLiteral("из каталога") : QStringLiteral("в каталог")) +
           QStringLiteral(": ") + Directory;
}

QString TkmCopyFilesThread::DirectionText() const
{
    return WorkMode == TWorkMode::wmRead ? QStringLiteral("чтения из каталога") : QStringLiteral("записи в каталог");
}

// A MaxErrorCount of 0 sets no limit. With 3, restarts are allowed after errors 1 and 2 and
// refused at the third, since 3 > 2.
bool TkmCopyFilesThread::MayRestart() const { return !(MaxErrorCount != 0 && m_errorCount > MaxErrorCount - 1); }

void TkmCopyFilesThread::BeforeRestartedRun()
{
    // Waits half a second in steps of 100 ms, so a stop cuts the pause short.
    for (int waited = 0; waited < 500 && !Stopping(); waited += 100)
        QThread::msleep(100);
}

void TkmCopyFilesThread::ReportEnd()
{
    // The first matching cause wins: a user's stop hides an error, and a completed or silently
    // aborted run shows nothing here.
    const QString operation = QStringLiteral("Операция ") + DirectionText();
    if (m_stoppedByUser)
        ShowNotice(operation + QStringLiteral(" остановлена пользователем"), QStringLiteral(" "), -1, nkWarning);
    else if (m_stoppedByError)
        ShowNotice(ExceptionMessage(), QStringLiteral("Произошла ошибка в процедуре ") + DirectionText(), 60, nkError);
    else if (!m_completed && !m_silentAbort)
        ShowNotice(operation + QStringLiteral("  остановлена"), QStringLiteral(" "), -1, nkWarning);
}

// Decides what a file held by someone else means. For letNoErrors and letWarning it returns, so
// the caller leaves that file and the copying goes on with the next one; letException ends the
// run.
void TkmCopyFilesThread::lockingRule(const QString& Notice, const QString& Second)
{
    const QString header =
        WorkMode == TWorkMode::wmRead ? QStringLiteral("Чтение из каталога") : QStringLiteral("Запись в каталог");
    switch (LockingErrorType) {
    case letNoErrors:
        return;
    case letWarning:
        ShowTransferNotice(Notice + QStringLiteral("\r\n") + Second, header, -1, nkWarning);
        return;
    case letException:
        break;
    }
    throw Exception(header + QStringLiteral(": ") + Notice + QStringLiteral("\r\n") + Second);
}

void TkmCopyFilesThread::Execute()
{
    if (LocalDirectory.trimmed().isEmpty())
        throw Exception(QStringLiteral("Локальный каталог не указан"));
    const bool read = WorkMode == TWorkMode::wmRead;
    const QString exclusion = QStringLiteral("*") + copyThread::TempExt;
    SetWaitText(QStringLiteral("Определяется объем считываемых данных"));
    if (read) {
        QDir().mkpath(LocalDirectory);
        const bool exists = QFileInfo(Directory).isDir();
        // A missing source folder whose absence is allowed counts as 0 bytes, and copyFolder then
        // returns without copying.
        m_fullSize = exists || FailIfNotSrcDirExists ? GetDirSize(Directory, FilesToTransfer, exclusion, WithSubDirs) : 0;
    } else {
        m_fullSize = GetDirSize(LocalDirectory, FilesToTransfer, exclusion, WithSubDirs);
    }
    if (Stopping())
        return;
    SetWaitText(QStringLiteral("Копирование файлов"));
    if (read)
        copyFolder(Directory, LocalDirectory);
    else
        copyFolder(LocalDirectory, Directory);
    if (!Stopping() && ShowResultFilesCount)
        ShowTransferNotice(QStringLiteral("Процедура ") + DirectionText() + QStringLiteral(" завершена. Скопировано файлов: ") +
                               QString::number(m_resultFilesCount),
                           QStringLiteral(" "), -1, nkInformation);
}

void TkmCopyFilesThread::copyFolder(const QString& Source, const QString& Dest)
{
    if (!QFileInfo(Source).isDir()) {
        if (!FailIfNotSrcDirExists)
            return;
        throw Exception(QStringLiteral("Каталог не найден: ") + Source);
    }
    // The date folder goes under the folder of the current level, and the recursion passes Dest
    // without it. So files of "a" land in Dest/a/date, not in Dest/date/a.
    const QString target = WithSlash(Dest) + (UseDateAsSubDir ? TransferDateSubDir() + u'/' : QString());
    const QDir dir(Source);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        if (Stopping())
            return;
        if (TransferNameMatches(FilesToTransfer, name) && !name.endsWith(copyThread::TempExt, Qt::CaseInsensitive))
            copyFile(WithSlash(Source) + name, name, target);
    }
    if (!WithSubDirs)
        return;
    for (const QString& sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
        if (Stopping())
            return;
        copyFolder(WithSlash(Source) + sub, WithSlash(Dest) + sub);
    }
}

void TkmCopyFilesThread::report(qint64 FileDone)
{
    const qint64 now = TransferClockMs();
    // Updates at most once a second. The zero test also protects the division below: with 100
    // bytes in m_currSize, 100 in FileDone and 400 in all, the position is 50.
    if (!HasWaitWindow() || m_fullSize == 0 || now - m_lastReportTick < 1000)
        return;
    m_lastReportTick = now;
    SetWaitText(m_waitText);
    SetWaitPosition(int((FileDone + m_currSize) * 100 / m_fullSize));
}

void TkmCopyFilesThread::copyFile(const QString& Source, const QString& Name, const QString& Target)
{
    const bool read = WorkMode == TWorkMode::wmRead;
    const QFileInfo info(Source);
    const qint64 size = info.size();
    // The figures are the file's size, the bytes done before it and the total; report() repeats
    // this text unchanged while the file is copied.
    m_waitText = Source + QStringLiteral(" (") + BitesToStrGOST(size) + u'/' + BitesToStrGOST(m_currSize) + u'/' +
                 BitesToStrGOST(m_fullSize) + u')';
    SetWaitText(m_waitText);
    std::optional<TTransferFileLock> source;
    source.emplace(Source, false);
    if (!source->Locked())
        return lockingRule(QStringLiteral("Не могу заблокировать файл ") + (read ? Source : Name),
                           read ? QStringLiteral("Возможно, файл уже принимается.")
                                : QStringLiteral("Возможно, файл уже передается."));
    QDir().mkpath(Target);
    const QString temp = Target + TransferTempName(copyThread::TempPrefix, Name, size, info.lastModified(), copyThread::TempExt);
    // Must be read before the lock is taken, as it tells the two failures apart: no file before
    // means it could not be created, which throws whatever LockingErrorType says; an existing one
    // is held by another copy.
    const bool existed = QFileInfo::exists(temp);
    TTransferFileLock lock(temp, true);
    if (!lock.Locked()) {
        if (!existed)
            throw Exception(QStringLiteral("Не могу создать временный файл ") + temp);
        return lockingRule(QStringLiteral("Не могу заблокировать временный файл ") + temp,
                           QStringLiteral("Возможно, файл уже принимается."));
    }
    // For a source of 1000 bytes, a temporary of 400 resumes at 400, one of 1200 starts again from
    // 0, and one of 1000 skips the loop and goes straight to the rename.
    qint64 done = existed && CanResume ? QFileInfo(temp).size() : 0;
    if (done > size)
        done = 0;
    // Cuts the temporary to the kept part and puts both files at the same offset.
    if (::ftruncate(lock.Handle(), done) != 0 || ::lseek(lock.Handle(), done, SEEK_SET) != done ||
        ::lseek(source->Handle(), done, SEEK_SET) != done)
        throw Exception(QStringLiteral("Не могу продолжить копирование в файл ") + temp);
    m_currSize += done;
    const qint64 resumed = done;
    // At least 1, because a read of zero bytes would be taken for a failure below.
    const qint64 step = std::clamp<qint64>(SendBufferSize, 1, copyThread::BufferSize);
    std::vector<char> buffer(static_cast<size_t>(step));
    m_lastReportTick = TransferClockMs();
    while (done < size) {
        // Reads no further than the size measured at the start, so a source that grows meanwhile
        // is cut there; one that shrinks gives 0 and throws.
        const ssize_t n = ::read(source->Handle(), buffer.data(), size_t(std::min(step, size - done)));
        if (n <= 0 || !copyThread::writeAll(lock.Handle(), buffer.data(), n))
            throw Exception(QStringLiteral("Не могу скопировать файл ") + Source + QStringLiteral(" в ") + temp);
        done += n;
        if (Stopping())
            throw EAbort();
        // The resumed bytes are already in m_currSize, so they are subtracted to avoid counting
        // them twice.
        report(done - resumed);
    }
    if (QFileInfo(temp).size() != size)
        throw Exception(QStringLiteral("Не могу скопировать файл ") + Source + QStringLiteral(" в ") + temp);
    QString final = Target + Name;
    if (QFileInfo::exists(final)) {
        if (!CanExclusiveOpen(final))
            return lockingRule(QStringLiteral("Не могу заблокировать файл ") + final,
                               QStringLiteral("Возможно, файл уже принимается."));
        // QFile::rename does not overwrite, so the old file is removed first or another name is
        // chosen.
        if (RewriteFiles)
            QFile::remove(final);
        else
            final = Target + TransferCollisionName(Name, read ? QString() : QStringLiteral("_"));
    }
    if (!QFile::rename(temp, final))
        throw Exception(QStringLiteral("Не могу переименовать файл ") + temp + QStringLiteral(" в ") + final);
    m_currSize += size - resumed;
    if (DeleteAfterLoad) {
        // Releases the lock and its handle before the source is deleted.
        source.reset();
        QFile::remove(Source);
    }
    ++m_resultFilesCount;
}
