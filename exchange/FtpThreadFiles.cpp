/*
 * Small helpers for transfer threads: they build and check file names, hold a file lock for an
 * object's lifetime, give a steady clock and pass notices to the main thread. Apart from the
 * clock's start moment they share no state.
 */
#include "exchange/FtpThreadFiles.h"

#include "core/kmStringUtilsLists.h"
#include "services/NoticeHook.h"
#include "services/kmFiles.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMetaObject>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

QString TransferTempName(const QString& Prefix, const QString& Name, qint64 Size, const QDateTime& Time,
                         const QString& Ext)
{
    return Prefix + Name + u'_' + QString::number(Size) + u'_' +
           Time.toString(QStringLiteral("yyyy_MM_dd_hh_mm_ss")) + Ext;
}

QString TransferCollisionName(const QString& Name, const QString& Separator)
{
    // The stamp goes before the extension, so the new file keeps its type; milliseconds keep quick
    // successive names apart.
    return ExtractFileNameWithoutExt(Name) + Separator +
           QDateTime::currentDateTime().toString(QStringLiteral("yyyy.MM.dd.hh.mm.ss.zzz")) + ExtractFileExt(Name);
}

QString TransferDateSubDir() { return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")); }

bool IsPlainTransferName(const QString& Name)
{
    if (Name.isEmpty() || Name == u"." || Name == u"..")
        return false;
    for (const QChar c : Name)
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

// A mask of spaces counts as empty and matches everything.
bool TransferNameMatches(const QString& Mask, const QString& Name)
{
    return Mask.trimmed().isEmpty() || StrInTemplate(Mask, Name, false, u'*', u';');
}

QString WithSlash(const QString& Folder) { return Folder.endsWith(u'/') ? Folder : Folder + u'/'; }

TTransferFileLock::TTransferFileLock(const QString& FileName, bool Create)
{
    const QByteArray path = QFile::encodeName(FileName);
    // No O_TRUNC, so the bytes of a partial file survive for resuming.
    m_fd = ::open(path.constData(), Create ? (O_RDWR | O_CREAT | O_CLOEXEC) : (O_RDONLY | O_CLOEXEC), 0644);
    // Fails at once if another descriptor holds the lock, even one in this process. The file then
    // stays open but unlocked, so check Locked before using Handle.
    m_locked = m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) == 0;
}

TTransferFileLock::~TTransferFileLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // closing drops the lock
}

qint64 TransferClockMs()
{
    // Counting starts at the first call, so only differences between two readings mean anything.
    static const QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

void ShowTransferNotice(const QString& Text, const QString& Header, int Seconds, int Kind)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // The texts are captured by value because the call returns before the notice is shown.
    QMetaObject::invokeMethod(app, [Text, Header, Seconds, Kind] { ShowNotice(Text, Header, Seconds, Kind); },
                              Qt::QueuedConnection);
}
