/*
 * Deletes outdated files from a folder tree, deepest folders first, and removes folders that end
 * up empty. The lists of sub-folders and files double as the record of what remains, since an
 * entry leaves its list once it is deleted. The threaded form copies the arguments into a thread
 * object and runs the same function there.
 */
#include "scripting/dialogs/ClearAndDelDirsUnit.h"

#include "core/TStringList.h"
#include "services/kmFiles.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Everything inside the folder, depth first, then the folder; stops at the first failure.
bool removeTree(const QString& dir)
{
    const QFileInfoList entries =
        QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // A link to a folder is removed as a link; its target is not entered.
        const bool ok = entry.isDir() && !entry.isSymLink() ? removeTree(entry.absoluteFilePath())
                                                             : QFile::remove(entry.absoluteFilePath());
        if (!ok)
            return false;
    }
    return QDir().rmdir(dir);
}

} // namespace

bool ClearAndDelDirs(const QString& DirName, int Days, bool WithSubDirs, bool DeleteRootDir, bool DeleteSubdDirsInRoot)
{
    if (DirName.isEmpty() || Days <= 0)
        return false;
    TStringList dirs;
    TStringList files;
    GetDirList(DirName, &dirs, QString(), true, 0);
    GetFileList(DirName, &files, QString(), true, false);
    if (WithSubDirs) {
        // Going backwards keeps the remaining indexes valid after Delete. Direct sub-folders
        // follow DeleteSubdDirsInRoot; below them the flag is true.
        for (int i = dirs.Count() - 1; i >= 0; --i) {
            if (ClearAndDelDirs(dirs[i], Days, WithSubDirs, DeleteSubdDirsInRoot, true))
                dirs.Delete(i);
        }
    }
    // On 10 May with Days = 1 the limit is 9 May 00:00: a file of 8 May 23:59 goes, one of exactly
    // 00:00 stays.
    const QDateTime limit(QDate::currentDate().addDays(-Days), QTime(0, 0));
    for (int i = files.Count() - 1; i >= 0; --i) {
        if (QFileInfo(files[i]).lastModified() < limit && QFile::remove(files[i]))
            files.Delete(i);
    }
    if (!DeleteRootDir || dirs.Count() > 0 || files.Count() > 0)
        return false;
    return removeTree(DirName);
}

void TCleanAndDelDirsThread::run()
{
    ClearAndDelDirs(pDirName, pDays, pWithSubDirs, pDeleteRootDir, pDeleteSubDirsInRoot);
}

void ClearAndDelDirsThreaded(const QString& DirName, int Days, bool WithSubDirs, bool DeleteRootDir,
                             bool DeleteSubdDirsInRoot)
{
    auto* thread = new TCleanAndDelDirsThread;
    thread->pDirName = DirName;
    thread->pDays = Days;
    thread->pWithSubDirs = WithSubDirs;
    thread->pDeleteRootDir = DeleteRootDir;
    thread->pDeleteSubDirsInRoot = DeleteSubdDirsInRoot;
    // Connected before start, so even a very short run cannot finish unnoticed.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}
