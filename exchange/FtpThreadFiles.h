// What the FTP and folder-copy transfer threads share about files: the temporary names a file
// travels under, the names given to a new file beside an existing one, the date sub-folder, the
// check of names that come from a listing, and the non-blocking lock held on every file a thread
// writes or reads.
#ifndef EXCHANGE_FTPTHREADFILES_H
#define EXCHANGE_FTPTHREADFILES_H

#include <QDateTime>
#include <QString>

enum class TWorkMode { wmRead, wmWrite };

// Prefix + name + "_" + size + "_" + time "yyyy_mm_dd_hh_nn_ss" + Ext: a leftover temporary file
// is resumed only by the same version of the same file.
QString TransferTempName(const QString& Prefix, const QString& Name, qint64 Size, const QDateTime& Time,
                         const QString& Ext);
// The name without its extension, Separator, the current time "yyyy.mm.dd.hh.nn.ss.zzz" and the
// extension.
QString TransferCollisionName(const QString& Name, const QString& Separator);
// Today as "yyyy-mm-dd".
QString TransferDateSubDir();
// A name from a listing that may become a local file or folder name: not empty, no "/" or "\",
// not "." or "..", no control characters.
bool IsPlainTransferName(const QString& Name);
// Name matches the ";"-separated "*" templates of Mask; an empty mask matches every name.
bool TransferNameMatches(const QString& Mask, const QString& Name);
// Folder with a trailing "/".
QString WithSlash(const QString& Folder);

// An exclusive flock taken without waiting, held until the object goes. Create opens (and makes)
// the file for writing; otherwise it is opened for reading.
class TTransferFileLock
{
public:
    TTransferFileLock(const QString& FileName, bool Create);
    ~TTransferFileLock();
    TTransferFileLock(const TTransferFileLock&) = delete;
    TTransferFileLock& operator=(const TTransferFileLock&) = delete;

    // Opened and locked.
    bool Locked() const { return m_locked; }
    int Handle() const { return m_fd; }

private:
    int m_fd = -1;
    bool m_locked = false;
};

// A monotonic clock in milliseconds for the progress reports.
qint64 TransferClockMs();

// Shows a notice from the main thread, whichever thread asks.
void ShowTransferNotice(const QString& Text, const QString& Header, int Seconds, int Kind);

#endif // EXCHANGE_FTPTHREADFILES_H
