/*
 * Turns file system changes into command runs. CheckAutoScanDir builds watch items from the stored
 * rows, the watcher's signals reach PathChanged, and that queues ProcessAutoScanDir, which
 * compares the folder's present file stamps with the handled list on disk. The queue refers to
 * watch items by pointer, so queued calls have to be removed before the items are deleted. FItems,
 * the watcher's paths and FActive are the shared state; the handled lists are files, so they
 * survive a rebuild of the items or a restart.
 */
#include "scripting/forms/AutoScanDirUnit.h"

#include "core/Exception.h"
#include "core/TStringList.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/kmDBUnify.h"
#include "gui/kmCursorUnit.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "scripting/FastScriptUnitRunner.h"
#include "services/ActiveProcessUnit.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSaveFile>
#include <QThread>
#include <algorithm>

namespace {

// A folder's path as the key of its handled list and watches: absolute, clean, no "/" at the end.
QString cleanDir(const QString& Dir)
{
    // A surrounding pair of quotes is dropped, so "C:/In/" typed with its quotes becomes C:/In.
    // Blank input would resolve to the current directory, which is why CheckAutoScanDir skips
    // blank rows before calling this.
    QString d = Dir.trimmed();
    if (d.size() > 1 && d.startsWith(u'"') && d.endsWith(u'"'))
        d = d.mid(1, d.size() - 2);
    return QDir::cleanPath(QDir(d).absolutePath());
}

void fileNotify(const QString& Msg, const QString& Subject)
{
    // Without a TDM the cast gives null and the message goes to the log instead.
    if (auto* dm = dynamic_cast<TDM*>(FindDMInterface()))
        dm->CreateNotify(0, Msg, QString(), Subject, atError);
    else
        qWarning("%s%s", qUtf8Printable(Subject), qUtf8Printable(Msg));
}

QStringList readLines(const QString& FileName)
{
    QFile f(FileName);
    // A list that can't be opened counts as empty, so on a folder's first run its existing files
    // are treated as new.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // writeLines ends lines with CR LF; splitting at LF leaves the CR, which would keep a stamp
    // from matching.
    for (QString& l : lines)
        if (l.endsWith(u'\r'))
            l.chop(1);
    return lines;
}

void writeLines(const QString& FileName, const QStringList& Lines)
{
    // QSaveFile replaces the target at commit, so a failed write leaves the previous list in
    // place.
    QSaveFile f(FileName);
    if (!f.open(QIODevice::WriteOnly))
        throw Exception(QStringLiteral("Не могу записать файл ") + FileName);
    for (const QString& l : Lines)
        f.write(l.toUtf8() + "\r\n");
    if (!f.commit())
        throw Exception(QStringLiteral("Не могу записать файл ") + FileName);
}

} // namespace

TAutoScanDirs::TAutoScanDirs(QObject* Parent) : QObject(Parent)
{
    CDSAutoScanDir = new TClientDataSet(this);
    CDSAutoScanDir->setObjectName(QStringLiteral("CDSAutoScanDir"));
    FWatcher = new QFileSystemWatcher(this);
    connect(FWatcher, &QFileSystemWatcher::directoryChanged, this, &TAutoScanDirs::PathChanged);
    connect(FWatcher, &QFileSystemWatcher::fileChanged, this, &TAutoScanDirs::PathChanged);
}

// Queued calls are bound to this object and must not outlive it.
TAutoScanDirs::~TAutoScanDirs() { RemoveFromProcessStack(NotifyEvent(this, &TAutoScanDirs::ProcessAutoScanDir)); }

TAutoScanDirs& TAutoScanDirs::Instance()
{
    // The QPointer turns null when the application deletes its child, so a later call creates a
    // new object instead of returning a dangling one.
    static QPointer<TAutoScanDirs> dirs;
    if (!dirs)
        dirs = new TAutoScanDirs(QCoreApplication::instance());
    return *dirs;
}

QString TAutoScanDirs::ListFileName() { return GetAppLocalDataFolder() + QStringLiteral("AutoScanFiles.cds"); }

QString TAutoScanDirs::HandledFileName(const QString& Dir)
{
    // The key is the first 16 hex digits of the SHA-1 of the cleaned path. Quotes or a trailing
    // slash therefore lead to the same file, while a difference in letter case leads to another.
    const QByteArray key = QCryptographicHash::hash(cleanDir(Dir).toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return GetAppLocalDataFolder() + QStringLiteral("AutoScanDir") + QString::fromLatin1(key) + QStringLiteral(".ini");
}

QString TAutoScanDirs::FileStamp(const QString& FileName)
{
    // A 120-byte C:/In/a.txt gives "C:/In/a.txt?120:" followed by the milliseconds. Size and time
    // contain no "?", so cutting at the last one recovers the path.
    const QFileInfo info(FileName);
    return FileName + u'?' + QString::number(info.size()) + u':'
        + QString::number(info.lastModified().toMSecsSinceEpoch());
}

void TAutoScanDirs::GetAutoScanDirIni(TClientDataSet& CDS)
{
    // Tries the binary list, then the XML one, then creates an empty set. Errors end in a hint, so
    // callers have to check Active() afterwards.
    try {
        CDS.Close();
        const QString binary = ListFileName();
        const QString xml = GetAppLocalDataFolder() + QStringLiteral("AutoScanFiles.xml");
        if (QFile::exists(binary))
            CDS.LoadFromFile(binary);
        if (!CDS.Active() && QFile::exists(xml)) {
            CDS.LoadFromFile(xml);
            QFile::remove(xml);
            CDS.SaveToFile(binary, dfBinary);
        }
        if (!CDS.Active()) {
            CDS.FieldDefs().Clear();
            CDS.FieldDefs().Add(QStringLiteral("DirName"), ftString, 300);
            CDS.FieldDefs().Add(QStringLiteral("AliasName"), ftString, 100);
            CDS.FieldDefs().Add(QStringLiteral("DirCommand"), ftInteger);
            CDS.FieldDefs().Add(QStringLiteral("DirFileName"), ftString, 300);
            CDS.CreateDataSet();
        }
        CDS.SetLogChanges(false);
    } catch (const std::exception& e) {
        CreateHintE(QStringLiteral("Ошибка при просмотре настроек параметров сканирования каталогов: \r\n")
                    + ExceptionMessage(e));
    }
}

void TAutoScanDirs::SaveAutoScanDirIni(TClientDataSet& CDS) { CDS.SaveToFile(ListFileName(), dfBinary); }

// The setting is in seconds: 5 gives 5000.
int TAutoScanDirs::DelayMs() const { return AppIniFile().GetScanDirsDelay() * 1000; }

void TAutoScanDirs::SetActive(bool Value)
{
    FActive = Value;
    // Old watches go first, so switching on rebuilds them from the current FItems. The empty check
    // avoids Qt's warning about an empty path list.
    const QStringList watched = FWatcher->directories() + FWatcher->files();
    if (!watched.isEmpty())
        FWatcher->removePaths(watched);
    if (Value)
        for (TAutoScanWatchItem* item : FItems)
            WatchTree(item);
}

void TAutoScanDirs::ClearItems()
{
    // Must precede the deletion, because queued calls hold these items as their Sender.
    RemoveFromProcessStack(NotifyEvent(this, &TAutoScanDirs::ProcessAutoScanDir));
    qDeleteAll(FItems);
    FItems.clear();
}

void TAutoScanDirs::WatchTree(TAutoScanWatchItem* Item)
{
    // QFileSystemWatcher doesn't descend into subfolders, so the folder, its subfolders and its
    // files are added one by one. The paths start with Item->Dir, which PathChanged relies on.
    QStringList paths{Item->Dir};
    QDirIterator it(Item->Dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    const QStringList known = FWatcher->directories() + FWatcher->files();
    QStringList fresh;
    for (const QString& p : paths)
        if (!known.contains(p))
            fresh << p;
    if (!fresh.isEmpty())
        FWatcher->addPaths(fresh);
}

void TAutoScanDirs::CheckAutoScanDir()
{
    try {
        GetAutoScanDirIni(*CDSAutoScanDir);
        // Watching stops before the items go, and stays off if the list couldn't be loaded.
        SetActive(false);
        ClearItems();
        if (!CDSAutoScanDir->Active())
            return;
        // n counts skipped rows too, so Index is the row's position: with row 1 blank, rows 0 and
        // 2 give items with Index 0 and 2.
        int n = 0;
        for (CDSAutoScanDir->First(); !CDSAutoScanDir->Eof(); CDSAutoScanDir->Next(), ++n) {
            const QString dir = CDSAutoScanDir->FieldByName(QStringLiteral("DirName"))->AsString();
            const int command = CDSAutoScanDir->FieldByName(QStringLiteral("DirCommand"))->AsInteger();
            if (dir.trimmed().isEmpty() || command <= 0)
                continue;
            auto* item = new TAutoScanWatchItem(this);
            item->Dir = cleanDir(dir);
            item->Index = n;
            item->AliasName = CDSAutoScanDir->FieldByName(QStringLiteral("AliasName"))->AsString();
            item->DirCommand = command;
            item->DirFileName = CDSAutoScanDir->FieldByName(QStringLiteral("DirFileName"))->AsString();
            // A path that doesn't exist can't be watched.
            QDir().mkpath(item->Dir);
            FItems.append(item);
            // This first look finds files that arrived while nothing was watching.
            AddToProcessStack(item, DelayMs(), NotifyEvent(this, &TAutoScanDirs::ProcessAutoScanDir));
        }
        // On while there is a folder to watch or an integration folder is set.
        SetActive(!FItems.isEmpty() || !AppIniFile().GetStdScanDir().isEmpty());
    } catch (const std::exception& e) {
        SetActive(false);
        fileNotify(ExceptionMessage(e), QStringLiteral(" Ошибка при инициализации обработчика списков каталогов: "));
    }
}

void TAutoScanDirs::PathChanged(const QString& Path)
{
    for (TAutoScanWatchItem* item : FItems) {
        // The added "/" keeps a change in C:/In2 from matching C:/In. With nested watched folders,
        // more than one item can match.
        if (Path == item->Dir || Path.startsWith(item->Dir + u'/')) {
            // New subfolders need their own watches, and Qt drops a file's watch when the file is
            // removed or replaced.
            if (FActive)
                WatchTree(item);
            ChangeNotifyListAutoScanDirNotifications0Change(item);
        }
    }
}

void TAutoScanDirs::ChangeNotifyListAutoScanDirNotifications0Change(QObject* Sender)
{
    AddToProcessStack(Sender, DelayMs(), NotifyEvent(this, &TAutoScanDirs::ProcessAutoScanDir));
}

void TAutoScanDirs::ProcessAutoScanDir(QObject* Sender)
{
    auto* item = qobject_cast<TAutoScanWatchItem*>(Sender);
    if (!item)
        return;
    // Puts itself back in the queue rather than waiting here, which would block the main thread.
    if (TActiveProcess::Count() > 0) {
        AddToProcessStack(Sender, DelayMs(), NotifyEvent(this, &TAutoScanDirs::ProcessAutoScanDir));
        return;
    }
    const TWaitCursor cursor;
    const TActiveProcess busy;
    try {
        const QString dir = item->Dir;
        // A vanished folder is recreated and the watches are rebuilt, since the old ones went with
        // it. This pass hands nothing on and leaves the handled list alone.
        if (!QFileInfo(dir).isDir()) {
            SetActive(false);
            QThread::msleep(1000);
            QDir().mkpath(dir);
            SetActive(true);
            return;
        }
        TStringList found;
        GetFileList(dir, &found, QString(), QString(), true, true, false, true);
        QStringList list;
        for (const QString& f : found.toStringList())
            list << FileStamp(f);
        list.sort();
        const QString handledName = HandledFileName(dir);
        QStringList handled = readLines(handledName);
        // binary_search below needs the same ordering that list.sort() uses.
        handled.sort();
        // Holds stamps of files present now, so deleted files and outdated stamps drop out. If
        // "a?10:1" was handled and the file is now "a?12:5", the new stamp isn't found and the
        // file is handed on again.
        QStringList kept;
        QStringList files;
        QString first;
        bool again = false;
        for (const QString& entry : std::as_const(list)) {
            if (std::binary_search(handled.cbegin(), handled.cend(), entry)) {
                kept << entry;
                continue;
            }
            const QString p = entry.left(entry.lastIndexOf(u'?'));
            const QString folder = QFileInfo(p).absolutePath();
            if (first.isEmpty())
                first = folder;
            // One run covers a single folder. With new files a/1, a/2 and b/3, this pass takes the
            // first two and a later one takes b/3. Files passed over are not added to kept, so
            // they still count as new next time.
            if (folder == first && CanExclusiveOpen(p)) {
                kept << entry;
                files << p;
            } else {
                again = true;
            }
        }
        if (again)
            AddToProcessStack(Sender, DelayMs(), NotifyEvent(this, &TAutoScanDirs::ProcessAutoScanDir));
        // Written before the command starts: a failing command doesn't get the same files again,
        // and a failed write throws before anything is handed on.
        writeLines(handledName, kept);
        if (!files.isEmpty())
            DoCommandLineWithParams(item->DirFileName, item->DirCommand,
                                    {QStringLiteral("FileNameList"), QStringLiteral("AliasName"), QStringLiteral("DirName")},
                                    {files.join(u';'), item->AliasName, dir + u'/'});
    } catch (const std::exception& e) {
        fileNotify(ExceptionMessage(e), QStringLiteral("Ошибка при работе с каталогом: "));
    }
}
