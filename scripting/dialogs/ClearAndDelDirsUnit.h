// Cleaning a folder tree of old files, on the calling thread or on a thread of its own. Failed
// deletions are ignored.
#ifndef SCRIPTING_DIALOGS_CLEARANDDELDIRSUNIT_H
#define SCRIPTING_DIALOGS_CLEARANDDELDIRSUNIT_H

#include <QString>
#include <QThread>

// Deletes the files of DirName last modified before today's midnight minus Days days; with
// WithSubDirs its sub-folders too, each by the same rule, where a sub-folder of a sub-folder left
// empty is removed (DeleteSubdDirsInRoot: the direct sub-folders as well). DeleteRootDir: the
// folder itself goes when nothing remains in it; the result is true then. Nothing happens for an
// empty DirName or Days below 1.
bool ClearAndDelDirs(const QString& DirName, int Days, bool WithSubDirs = true, bool DeleteRootDir = false,
                     bool DeleteSubdDirsInRoot = false);
// The same on a TCleanAndDelDirsThread that frees itself; returns at once.
void ClearAndDelDirsThreaded(const QString& DirName, int Days, bool WithSubDirs = true, bool DeleteRootDir = false,
                             bool DeleteSubdDirsInRoot = false);

class TCleanAndDelDirsThread : public QThread
{
    Q_OBJECT
public:
    QString pDirName;
    int pDays = 0;
    bool pWithSubDirs = true;
    bool pDeleteRootDir = false;
    bool pDeleteSubDirsInRoot = false;

protected:
    void run() override;
};

#endif // SCRIPTING_DIALOGS_CLEARANDDELDIRSUNIT_H
