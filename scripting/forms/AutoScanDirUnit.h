// Auto-scan folders: folders of the workstation named with a command each; a few seconds after
// files appear or change there, the new ones are handed to the folder's command through the file
// runner with the parameters FileNameList (";"-joined paths), AliasName and DirName (the folder
// with "/" at the end).
//
// The list is "AutoScanFiles.cds" in the local data folder (an older "AutoScanFiles.xml" is
// converted once). What was handed on is kept per folder in "AutoScanDir<key>.ini" of the same
// folder, keyed by the folder's path, one line "path?size:modified" per file, so reordering the
// rows or reading a file hands nothing again, while a rewritten one is handed again.
//
// Runs on the main thread: changes queue deferred calls (services/ActiveProcessUnit.h), which
// wait while anything is busy and hold a busy marker while they run. A file is taken only when it
// can be opened with an exclusive lock, so a writer holding a lock on it delays it.
#ifndef SCRIPTING_FORMS_AUTOSCANDIRUNIT_H
#define SCRIPTING_FORMS_AUTOSCANDIRUNIT_H

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QFileSystemWatcher;
class TClientDataSet;

// One watched folder and the row it came from.
class TAutoScanWatchItem : public QObject
{
    Q_OBJECT
public:
    explicit TAutoScanWatchItem(QObject* Parent) : QObject(Parent) {}
    QString Dir;
    int Index = 0;
    QString AliasName;
    int DirCommand = 0;
    QString DirFileName;
};

class TAutoScanDirs : public QObject
{
    Q_OBJECT
public:
    explicit TAutoScanDirs(QObject* Parent = nullptr);
    ~TAutoScanDirs() override;

    // The process's one instance, a child of the application.
    static TAutoScanDirs& Instance();

    static QString ListFileName();
    // The handled-files list of a folder.
    static QString HandledFileName(const QString& Dir);
    // "path?size:modified" of a file: its size and last-write time in milliseconds.
    static QString FileStamp(const QString& FileName);

    // Loads the folder list into CDS (an empty one with the four fields when there is none).
    void GetAutoScanDirIni(TClientDataSet& CDS);
    void SaveAutoScanDirIni(TClientDataSet& CDS);
    // Rebuilds the watches from the stored list and queues a first look at every folder.
    void CheckAutoScanDir();
    // A change below a watched folder: queues its run after the delay.
    void ChangeNotifyListAutoScanDirNotifications0Change(QObject* Sender);
    // Hands the new files of the watch item Sender to its command.
    void ProcessAutoScanDir(QObject* Sender);

    TClientDataSet* CDSAutoScanDir = nullptr;
    bool WatcherActive() const { return FActive; }
    const QList<TAutoScanWatchItem*>& Items() const { return FItems; }

private:
    void SetActive(bool Value);
    void ClearItems();
    void WatchTree(TAutoScanWatchItem* Item);
    void PathChanged(const QString& Path);
    int DelayMs() const;

    QFileSystemWatcher* FWatcher = nullptr;
    QList<TAutoScanWatchItem*> FItems;
    bool FActive = false;
};

#endif // SCRIPTING_FORMS_AUTOSCANDIRUNIT_H
