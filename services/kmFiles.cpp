/*
 * Works out where the program's files go and supplies the file helpers built on that: unique
 * names, temporary folders, listings by mask, size and lock checks, and replacing a file in one
 * step. Process-wide names sit in one locked record; while one is empty, the getters fall back on
 * Qt or the system. findLocalPlace chooses a place from the executable's folder, its rights and
 * its flag file, TLocalPlaceCache keeps that choice until inotify reports a change, and the folder
 * getters turn it into a path. The listings share folderEntries, FileMask and recursive helpers,
 * while the public functions check arguments and supply default masks.
 */
#include "services/kmFiles.h"

#include "core/Exception.h"
#include "core/InstallDirs.h"
#include "core/TStringList.h"
#include "core/kmStringUtilsWords.h"
#include "services/NoticeHook.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <utility>

#include <sys/file.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// Values shared by all threads. The lock is held only while one value is copied or exchanged, so
// it can be taken inside TLocalPlaceCache's lock without a deadlock.
struct ProcessValues
{
    QMutex lock;
    QString exeFileName;
    QString paramIni;
    QString localTempDir;
};

// A function-local static is built on first use, thread-safely, so the setters also work during
// another unit's static initialisation.
ProcessValues& values()
{
    static ProcessValues v;
    return v;
}

// The copy is made before the lock is released, so no reference to shared data leaves here.
QString readValue(QString ProcessValues::*field)
{
    QMutexLocker locker(&values().lock);
    return values().*field;
}

// Returns the value before, exchanged under one lock, so that a caller can put it back later.
QString writeValue(QString ProcessValues::*field, const QString& value)
{
    QMutexLocker locker(&values().lock);
    return std::exchange(values().*field, value);
}

// An empty text stays empty: a slash would turn "no folder" into the root folder.
QString withSlash(QString dir)
{
    if (!dir.isEmpty() && !dir.endsWith(u'/'))
        dir += u'/';
    return dir;
}

// An installed program's own folder inside a per-user base folder.
QString installedUserFolder(const QString& base)
{
    return withSlash(base) + QStringLiteral("Kimbra/OstPrice/");
}

// The per-user application-data folder of the workstation ("Kimbra" and a folder named after the
// executable's full path; "Kimbra/OstPrice" for an installed program, which is one per machine).
QString userAppDataFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (ProgramInstalled())
        return installedUserFolder(base);
    // With false, CorrectFilename turns path delimiters into "_" too, so the whole path becomes
    // one folder name: "/opt/app/prog" gives "_opt_app_prog". Copies in different folders thus
    // keep separate data.
    return withSlash(base) + QStringLiteral("Kimbra/") + CorrectFilename(AppExeFileName(), false) + u'/';
}

// XDG_STATE_HOME, by default ~/.local/state (QStandardPaths knows it from Qt 6.7 only).
QString userStateBase()
{
    const QString env = qEnvironmentVariable("XDG_STATE_HOME");
    // An unset, empty or relative value is not an absolute path and gives the default.
    return QDir::isAbsolutePath(env) ? env : QDir::homePath() + QStringLiteral("/.local/state");
}

// Where the workstation's own files go.
enum class TLocalPlace {
    ExeFolder,     // beside the executable
    UserCopy,      // the per-user application-data folder (the flag, or a folder the user cannot write)
    InstalledUser, // an installed program's per-user folders: settings, state, data apart
};

// Runs under TLocalPlaceCache's lock, which is not recursive: nothing called from here may go
// through localPlace(), as GetAppLocalDataFolder does. Anything else this choice comes to depend
// on must also be watched in TLocalPlaceCache::watch, or the cached place goes stale.
TLocalPlace findLocalPlace()
{
    if (UseAppDataFolder())
        return TLocalPlace::UserCopy;
    const QString exeFolder = AppExeFolder();
    if (ProgramInstalled()) {
        // A settings file that an administrator put beside the installed executable still wins.
        const QFileInfo beside(exeFolder + LocalSettingsFileName());
        // The file must be writable as well as present; a read-only one leaves the settings in the
        // per-user folder.
        return beside.isFile() && beside.isWritable() ? TLocalPlace::ExeFolder : TLocalPlace::InstalledUser;
    }
    // Installed into a folder the user cannot write to: the per-user folder takes its place.
    return QFileInfo(exeFolder).isWritable() ? TLocalPlace::ExeFolder : TLocalPlace::UserCopy;
}

// The place is asked for on every log line. It is worked out again only when the program's name
// or INI name changed, or when the kernel reports (inotify) a change of what it was worked out
// from: the program's folder itself (its rights), the flag file and the settings file in it, and
// the install's helper folder and its parent. Without inotify it is worked out every time.
class TLocalPlaceCache
{
public:
    ~TLocalPlaceCache() { closeWatch(); }

    // The lock covers the whole computation, so threads arriving meanwhile wait and can then reuse
    // the result. The kernel's queue is read only when both names still match.
    TLocalPlace get()
    {
        const QString exe = AppExeFileName();
        const QString ini = readValue(&ProcessValues::paramIni);
        QMutexLocker locker(&FLock);
        if (FValid && exe == FExe && ini == FIni && !changed())
            return FPlace;
        // changed() has already taken the events out of the queue, so the old place must be
        // dropped now: if an exception leaves this function, the next call works it out again.
        FValid = false;
        // The watches come first: a change made while the place is worked out is seen next time.
        const bool watching = watch(withSlash(QFileInfo(exe).absolutePath()));
        const TLocalPlace place = findLocalPlace();
        if (watching) {
            FValid = true;
            // These are the names read at the start. If another thread changed one while the place
            // was worked out, the next call sees the difference and starts again.
            FExe = exe;
            FIni = ini;
            FPlace = place;
        }
        return place;
    }

private:
    // One watched folder and the entries in it that count. Several records can carry the same Wd,
    // since inotify returns the existing descriptor when a folder is added again.
    struct TWatch
    {
        int Wd;
        QByteArray Name; // the entry that matters; empty: the folder itself and every entry
        QByteArray Name2;
    };

    // Closing the inotify descriptor also drops its watches and the events still queued, so
    // watch() starts from nothing.
    void closeWatch()
    {
        if (FFd >= 0)
            ::close(FFd);
        FFd = -1;
        FWatches.clear();
    }

    // A folder that is not there yet is left to the watch on its parent when that is allowed.
    bool add(const QString& folder, bool missingAllowed, const QByteArray& name, const QByteArray& name2 = {})
    {
        const QByteArray path = QFile::encodeName(folder);
        // The mask covers entries that appear, vanish, move or change their rights, because the
        // place depends on existence and rights; writes to a file do not matter. IN_ONLYDIR makes
        // the call fail with ENOTDIR on anything but a folder.
        const int wd = inotify_add_watch(FFd, path.constData(),
                                         IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB
                                             | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
        // Only absence is forgiven; another error, such as reaching the limit of watches, makes
        // the whole watch fail.
        if (wd < 0)
            return missingAllowed && (errno == ENOENT || errno == ENOTDIR);
        FWatches.push_back({wd, name, name2});
        return true;
    }

    // Replaces all watches. On false get() stores nothing, so the next call works the place out
    // again.
    bool watch(const QString& exeFolder)
    {
        closeWatch();
        // IN_NONBLOCK lets changed() empty the queue without waiting for new events; IN_CLOEXEC
        // keeps the descriptor out of programs started by exec.
        FFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (FFd < 0)
            return false;
        bool ok = add(exeFolder, false, QFile::encodeName(QFileInfo(AppDataFlagFileName()).fileName()),
                      QFile::encodeName(LocalSettingsFileName()));
        // The helper folder and the folders above it, up to the one the program's folder is in.
        QString helper = QDir::cleanPath(InstalledHelperFolder(exeFolder));
        const QString top = QDir::cleanPath(exeFolder + QStringLiteral(".."));
        // Each level watches a parent for the name of the folder below it, so the creation of a
        // missing folder is seen from above. If the program's folder is "/opt/app/", top is
        // "/opt"; a helper folder "/opt/x/y" would give a watch on "/opt/x" for "y", then one on
        // "/opt" for "x", and the loop ends because "/opt" is not longer than top.
        for (int level = 0; ok && level < 4 && helper.size() > top.size(); ++level) {
            const QFileInfo info(helper);
            ok = add(info.absolutePath(), true, QFile::encodeName(info.fileName()));
            helper = info.absolutePath();
        }
        // A partial set of watches would miss changes, so it is given up as a whole.
        if (!ok)
            closeWatch();
        return ok;
    }

    // Reads what the kernel reported; true when something that matters changed.
    bool changed()
    {
        if (FFd < 0)
            return true;
        bool any = false;
        // read() delivers whole events only, and 4096 bytes hold at least 15 of them even with
        // names of 255 bytes. The alignment is needed because the events are read in place through
        // the cast below.
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(FFd, buffer, sizeof buffer);
            // EAGAIN means the queue is empty, the normal end of the loop. An unexpected error
            // counts as a change, so the place is worked out again.
            if (n <= 0)
                return any || (n < 0 && errno != EAGAIN && errno != EINTR);
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                // Steps on before any "continue" below, which would otherwise loop on the same
                // event. The length includes the zero padding after the name.
                at += ssize_t(sizeof(inotify_event) + e->len);
                // After an overflow events are lost, and after the others the watch no longer
                // stands for the path it was set on, so names are not compared.
                if (e->mask & (IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
                    any = true;
                    continue;
                }
                const QByteArray name = e->len ? QByteArray(e->name) : QByteArray();
                for (const TWatch& w : FWatches) {
                    // An event without a name concerns the watched folder itself, such as a change
                    // of its rights, and counts whatever names the record holds.
                    if (w.Wd == e->wd && (name.isEmpty() || w.Name.isEmpty() || name == w.Name || name == w.Name2))
                        any = true;
                }
            }
        }
    }

    // Guards all the fields below, the inotify descriptor included.
    QMutex FLock;
    int FFd = -1;
    std::vector<TWatch> FWatches;
    // True only while FPlace belongs to FExe, FIni and a complete set of watches.
    bool FValid = false;
    QString FExe;
    QString FIni;
    TLocalPlace FPlace = TLocalPlace::ExeFolder;
};

TLocalPlace localPlace()
{
    static TLocalPlaceCache cache;
    return cache.get();
}

// The file's existence alone carries the flag; UseAppDataFolder and UseRegistry do not read its
// content. Setting a flag that is set or clearing one that is missing changes nothing, and
// failures come as Exception.
bool setFlagFile(const QString& fileName, bool value, const QByteArray& content)
{
    if (value) {
        // A flag file that is already there is accepted even for an installed program; only
        // creating a new one is refused.
        if (ProgramInstalled() && !QFileInfo::exists(fileName))
            throw Exception(QStringLiteral("Не удалось создать файл %1: каталог установленной программы не изменяется")
                                .arg(fileName));
        if (QFileInfo::exists(fileName))
            return true;
        QFile f(fileName);
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
            throw Exception(QStringLiteral("Не удалось создать файл %1: %2").arg(fileName, f.errorString()));
        return true;
    }
    if (QFileInfo::exists(fileName) && !QFile::remove(fileName))
        throw Exception(QStringLiteral("Не удалось удалить файл %1").arg(fileName));
    return true;
}

// Common first steps of the unique names: the folder ("?" or empty: the local temporary folder)
// with a trailing delimiter, and the predicate trimmed and without "*".
QString uniqueDir(const QString& directory)
{
    QString dir = directory.trimmed();
    if (dir.isEmpty() || dir == u"?")
        dir = GetLocalTempDir();
    return withSlash(dir);
}

QString uniquePredicate(const QString& predicate)
{
    QString p = predicate.trimmed();
    p.remove(u'*');
    return p;
}

// The counter matters only to ntNumber, where 0 gives "1"; the other kinds take a new value from
// the generator or the clock on each try, which lets the callers' loops move on. An unknown kind
// works as ntGUID.
QString uniquePart(TNameType nameType, int counter)
{
    switch (nameType) {
    case ntRandomNumber:
        return QString::number(QRandomGenerator::global()->bounded(2147483647));
    case ntNumber:
        return QString::number(counter + 1);
    case ntSysDateTime:
        return QDateTime::currentDateTime().toString(QStringLiteral("yyyy.MM.dd.hh.mm.ss.zzz"));
    case ntGUID:
    default:
        return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
    }
}

// Parts are trimmed and empty ones dropped: "*.txt;; *.ini" gives "*.txt" and "*.ini". Semicolons
// alone give no parts, so such a mask list matches nothing.
QStringList splitList(const QString& text)
{
    QStringList out;
    for (const QString& part : text.split(u';')) {
        if (!part.trimmed().isEmpty())
            out << part.trimmed();
    }
    return out;
}

// The entries of a folder, sorted by name without case as the Windows file system returns them.
QFileInfoList folderEntries(const QString& dir, QDir::Filters filters)
{
    QDir d(dir);
    // Hidden also returns dot files; a caller that must leave them alone filters them itself, as
    // DeleteFilesByMask does.
    return d.entryInfoList(filters | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                           QDir::Name | QDir::IgnoreCase);
}

// "*" any run of characters, "?" any one character; nothing else is special.
QRegularExpression maskExpression(const QString& mask, bool caseSensitive)
{
    // For example, "a?.t*" becomes "a.\.t.*", which takes "ab.txt" but not "a.txt".
    QString pattern;
    for (QChar c : mask) {
        if (c == u'*')
            pattern += QStringLiteral(".*");
        else if (c == u'?')
            pattern += u'.';
        else
            pattern += QRegularExpression::escape(QString(c));
    }
    auto options = caseSensitive ? QRegularExpression::NoPatternOption
                                 : QRegularExpression::CaseInsensitiveOption;
    // The anchors make the mask cover the whole name, and the dot option lets "*" and "?" take a
    // line break, which a Linux file name may hold.
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                              options | QRegularExpression::DotMatchesEverythingOption);
}

// A Windows file mask: "*" and "*.*" take every name; a name without a dot is matched as if it
// ended with ".".
class FileMask
{
public:
    FileMask(const QString& mask, bool caseSensitive)
        : m_all(mask == u"*" || mask == u"*.*"), m_re(maskExpression(mask, caseSensitive)) {}

    // The second try adds a dot to a name without one: "a.*" takes "a" because "a." matches, and
    // "*." takes "readme" but not "a.txt".
    bool matches(const QString& name) const
    {
        return m_all || m_re.match(name).hasMatch()
            || (!name.contains(u'.') && m_re.match(name + u'.').hasMatch());
    }

private:
    bool m_all;
    QRegularExpression m_re;
};

// Compiles the masks once per listing, so the recursive walks need not rebuild them for each
// folder.
std::vector<FileMask> fileMasks(const QStringList& masks, bool caseSensitive = false)
{
    std::vector<FileMask> out;
    for (const QString& m : masks)
        out.emplace_back(m, caseSensitive);
    return out;
}

bool maskMatches(const QString& mask, const QString& name, bool caseSensitive)
{
    return FileMask(mask, caseSensitive).matches(name);
}

QString accessTimes(const QFileInfo& info)
{
    // Not every file system records a creation time; the time of the last metadata change then
    // stands in for it.
    QDateTime created = info.birthTime();
    if (!created.isValid())
        created = info.metadataChangeTime();
    // The two numbers are joined without a delimiter. For dates from 1918 to 4700 each has 18
    // digits, so the text divides in the middle; an invalid time gives a single "0".
    return QString::number(DateTimeToFileTime(info.lastRead())) + QString::number(DateTimeToFileTime(created));
}

// Files of subfolders come before the folder's own. The masks are the outer loop, so names are
// grouped by mask and a file that fits two masks appears twice: "a*;*.txt" lists "a.txt" two
// times.
void fileListInto(const QStringList& dirs, QStringList& list, const std::vector<FileMask>& masks,
                  const std::vector<FileMask>& exclusions, bool returnFullPath, bool subDirs, bool showAccessTime,
                  bool withExt, const QDate& minDate, const QString& baseDir)
{
    for (const QString& dirText : dirs) {
        const QString dir = withSlash(dirText);
        // The base is fixed at the outermost call and handed down. Without full paths names are
        // relative to it: for base "/d/" the file "/d/s/a.txt" is listed as "s/a.txt".
        const QString base = baseDir.isEmpty() ? dir : baseDir;
        if (subDirs) {
            for (const QFileInfo& sub : folderEntries(dir, QDir::Dirs))
                fileListInto({dir + sub.fileName()}, list, masks, exclusions, returnFullPath, true,
                             showAccessTime, withExt, minDate, base);
        }
        QString prefix;
        if (returnFullPath)
            prefix = dir;
        else if (dir != base && dir.startsWith(base))
            prefix = dir.mid(base.size());
        const QFileInfoList files = folderEntries(dir, QDir::Files);
        for (const FileMask& mask : masks) {
            for (const QFileInfo& info : files) {
                const QString name = info.fileName();
                if (!mask.matches(name))
                    continue;
                if (std::any_of(exclusions.begin(), exclusions.end(),
                                [&](const FileMask& m) { return m.matches(name); }))
                    continue;
                // An invalid minDate turns this filter off; a file changed on minDate itself stays
                // in the list.
                if (minDate.isValid() && info.lastModified().date() < minDate)
                    continue;
                QString text = prefix + (withExt ? name : ExtractFileNameWithoutExt(name));
                if (showAccessTime)
                    text += u'?' + accessTimes(info);
                list << text;
            }
        }
    }
}

// Both sides are put in capitals first, so case is ignored although maskMatches is told to be
// case-sensitive.
bool excludedFolder(const QString& name, const QString& exclusionMask)
{
    if (exclusionMask.isEmpty())
        return false;
    for (const QString& mask : splitList(exclusionMask.toUpper())) {
        if (maskMatches(mask, name.toUpper(), true))
            return true;
    }
    return false;
}

// subDirsLevel counts the levels below the folder itself: for "/d" holding "a/b", level 0 gives
// "a" and level 1 gives "b", then "a". An excluded folder is neither listed nor entered, while one
// that merely fails the masks is still entered. Without returnFullPath the bare name is listed,
// with no relative part as in fileListInto.
void dirListInto(const QString& directory, QStringList& list, const QStringList& masks,
                 const QString& exclusionMask, bool returnFullPath, int subDirsLevel, bool showAccessTime)
{
    const QString dir = withSlash(directory);
    const QFileInfoList folders = folderEntries(dir, QDir::Dirs);
    if (subDirsLevel > 0) {
        for (const QFileInfo& sub : folders) {
            if (!excludedFolder(sub.fileName(), exclusionMask))
                dirListInto(dir + sub.fileName(), list, masks, exclusionMask, returnFullPath,
                            subDirsLevel - 1, showAccessTime);
        }
    }
    for (const QString& mask : masks) {
        for (const QFileInfo& sub : folders) {
            if (!maskMatches(mask, sub.fileName(), false) || excludedFolder(sub.fileName(), exclusionMask))
                continue;
            // Times follow "=" here, but "?" in the file lists.
            QString text = (returnFullPath ? dir : QString()) + sub.fileName();
            if (showAccessTime)
                text += u'=' + accessTimes(sub);
            list << text;
        }
    }
}

// Leaves the winner in best: mode 0 takes the oldest file, 1 the newest, 2 the first by name, 3
// the last by name, and another mode keeps the first one offered. The comparisons are strict, so
// on a tie the earlier offer stays, and subfolders are offered before the folder's own files.
void findOneInto(const QString& directory, int mode, const std::vector<FileMask>& masks, OneFileRec& best,
                 bool subDirs)
{
    const QString dir = withSlash(directory);
    auto offer = [&](const OneFileRec& candidate) {
        if (candidate.Filename.isEmpty())
            return;
        bool better = best.Filename.isEmpty();
        if (!better) {
            // Names are compared without their folders, so a subfolder's path has no influence on
            // modes 2 and 3.
            const QString a = QFileInfo(candidate.Filename).fileName();
            const QString b = QFileInfo(best.Filename).fileName();
            switch (mode) {
            case 0: better = candidate.FileDT < best.FileDT; break;
            case 1: better = candidate.FileDT > best.FileDT; break;
            case 2: better = QString::compare(a, b, Qt::CaseSensitive) < 0; break;
            case 3: better = QString::compare(a, b, Qt::CaseSensitive) > 0; break;
            default: break;
            }
        }
        if (better)
            best = candidate;
    };
    if (subDirs) {
        for (const QFileInfo& sub : folderEntries(dir, QDir::Dirs)) {
            // Each subfolder starts with an empty record and offers only its own winner; offer
            // ignores a record left empty.
            OneFileRec inner;
            findOneInto(dir + sub.fileName(), mode, masks, inner, true);
            offer(inner);
        }
    }
    const QFileInfoList files = folderEntries(dir, QDir::Files);
    for (const FileMask& mask : masks) {
        for (const QFileInfo& info : files) {
            if (mask.matches(info.fileName()))
                offer({dir + info.fileName(), info.lastModified()});
        }
    }
}

} // namespace

// --- The program's own location ------------------------------------------------------------

QString AppExeFileName()
{
    QString name = readValue(&ProcessValues::exeFileName);
    if (!name.isEmpty())
        return name;
    // applicationFilePath needs the application object; before that exists, the kernel's link to
    // the running executable is resolved instead.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString SetAppExeFileName(const QString& fileName) { return writeValue(&ProcessValues::exeFileName, fileName); }

QString AppExeFolder() { return withSlash(QFileInfo(AppExeFileName()).absolutePath()); }

QString SetAppParamIni(const QString& value) { return writeValue(&ProcessValues::paramIni, value); }

// --- Settings location ---------------------------------------------------------------------

QString AppDataFlagFileName() { return AppExeFolder() + QStringLiteral("locationinappdata.flag"); }

QString RegistryFlagFileName() { return AppExeFolder() + QStringLiteral("locationinregistry.flag"); }

// Looks at the disk on each call. An exception becomes a notice and counts as "not set", so the
// search for the settings folder goes on.
bool UseAppDataFolder()
{
    try {
        return QFileInfo::exists(AppDataFlagFileName());
    } catch (const std::exception& e) {
        ShowNotice(QStringLiteral("Не могу обратиться к локальному каталогу пользователя\r") + ExceptionMessage(e),
                   QString(), 0, nkError);
        return false;
    }
}

bool UseRegistry()
{
    try {
        return QFileInfo::exists(RegistryFlagFileName());
    } catch (const std::exception& e) {
        ShowNotice(QStringLiteral("Не могу проверить флаг реестра\r") + ExceptionMessage(e), QString(), 0, nkError);
        return false;
    }
}

// GetAppLocalDataFolder follows on its next call, since TLocalPlaceCache watches for this file's
// name.
void SetUseAppDataFolder(bool value) { setFlagFile(AppDataFlagFileName(), value, "Use App Folder!"); }

void SetUseRegistry(bool value) { setFlagFile(RegistryFlagFileName(), value, "Use registry!"); }

// Only for InstalledUser do settings and state part: settings go under the configuration location,
// state under userStateBase. The other two places keep both in one folder.
QString GetAppLocalDataFolder()
{
    switch (localPlace()) {
    case TLocalPlace::ExeFolder: return AppExeFolder();
    case TLocalPlace::UserCopy: return userAppDataFolder();
    case TLocalPlace::InstalledUser: break;
    }
    return installedUserFolder(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

QString GetAppLocalStateFolder()
{
    return localPlace() == TLocalPlace::InstalledUser ? installedUserFolder(userStateBase()) : GetAppLocalDataFolder();
}

QString GetUserAppDataFolder()
{
    return userAppDataFolder();
}

// An INI name without an extension gets one: "work" gives "work.ini", while "work.cfg" stays. With
// no INI name set, an executable "prog" gives "prog.ini".
QString LocalSettingsFileName()
{
    const QString ini = readValue(&ProcessValues::paramIni);
    QString name = ini.isEmpty() ? ExtractFileNameWithoutExt(AppExeFileName()) : ini;
    if (ExtractFileExt(name).isEmpty())
        name += QStringLiteral(".ini");
    return name;
}

bool ProgramInstalled() { return IsInstalledTree(AppExeFolder()); }

bool ProgramFolderWritable() { return !ProgramInstalled() && QFileInfo(AppExeFolder()).isWritable(); }

// Depends on ProgramInstalled alone: unlike GetAppLocalDataFolder, neither the flag file nor the
// folder's rights move it.
QString DefaultSharedFolder()
{
    return (ProgramInstalled() ? userAppDataFolder() : AppExeFolder()) + QStringLiteral("Shared/");
}

QString LocalSettingsRegistryKey()
{
    // Backslashes separate registry keys, so those in the path become "/" and the path stays a
    // single key.
    QString key = QStringLiteral("Software\\Kimbra\\") + QString(AppExeFileName()).replace(u'\\', u'/');
    const QString ini = readValue(&ProcessValues::paramIni);
    if (!ini.isEmpty())
        key += u'/' + ini;
    return key;
}

// Gives each key one INI file: the key LocalSettingsRegistryKey builds for "/opt/app/prog" ends up
// as "_opt_app_prog.ini". The prefix is dropped in any letter case; a key without it is used
// whole.
QString RegistryIniFileName(const QString& key)
{
    static const QString prefix = QStringLiteral("Software\\Kimbra\\");
    QString rest = key;
    if (rest.startsWith(prefix, Qt::CaseInsensitive))
        rest = rest.mid(prefix.size());
    return withSlash(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        + QStringLiteral("Kimbra/") + CorrectFilename(rest, false) + QStringLiteral(".ini");
}

bool FlagFileExists(const QString& name)
{
    return QFileInfo::exists(AppExeFolder() + name + QStringLiteral(".flag"));
}

// --- Names and paths -----------------------------------------------------------------------

bool IsFullPath(const QString& pathName) { return !pathName.isEmpty() && QDir::isAbsolutePath(pathName); }

QString NormalizeFolderName(const QString& dir) { return withSlash(dir.trimmed()); }

// A dot counts only after the last slash: "/a.d/prog" has no extension, "x.tar.gz" has ".gz". With
// neither character both positions are -1 and the result is empty. ".profile" is all extension, so
// ExtractFileNameWithoutExt leaves nothing of it.
QString ExtractFileExt(const QString& fileName)
{
    const qsizetype slash = fileName.lastIndexOf(u'/');
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot > slash ? fileName.mid(dot) : QString();
}

QString ExtractFileNameWithoutExt(const QString& fileName, bool withPath)
{
    QString name = fileName;
    name.chop(ExtractFileExt(fileName).size());
    if (!withPath)
        name = name.mid(name.lastIndexOf(u'/') + 1);
    return name;
}

// Characters are replaced one for one after unquoting; withPath spares drive colons and both kinds
// of slash.
QString CorrectFilename(const QString& fileName, bool withPath)
{
    QString s = UnquoteString(fileName);
    static const QString allowed = QStringLiteral(" .$%-_@~`!(){}^#&+,;=[]'");
    for (QChar& c : s) {
        if (IsAlphaDigit(c) || allowed.contains(c))
            continue;
        if (withPath && (c == u':' || c == u'\\' || c == u'/'))
            continue;
        c = u'_';
    }
    return s;
}

// Creates nothing; the caller creates the file. The extension may come with or without its dot:
// predicate "r", extension "txt" and ntNumber try "r1.txt", then "r2.txt".
QString GetUniqueFileName1(const QString& directory, const QString& predicate, const QString& ext,
                           TNameType nameType)
{
    const QString dir = uniqueDir(directory);
    const QString pred = uniquePredicate(predicate);
    QString suffix;
    if (!ext.isEmpty())
        suffix = ext.startsWith(u'.') ? ext : u'.' + ext;
    for (int counter = 0;; ++counter) {
        const QString candidate = dir + pred + uniquePart(nameType, counter) + suffix;
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

// "report.txt" gives "report_1.txt", then "report_2.txt"; with the time in the name each try takes
// the current time anew. An empty name becomes "km" without a number first, then "km_2".
QString GetUniqueFileName(const QString& directory, const QString& fileName, bool useCurrentTimeInFileName)
{
    const QString dir = uniqueDir(directory);
    const QString file = uniquePredicate(fileName);
    const QString ext = ExtractFileExt(file);
    const QString name = ExtractFileNameWithoutExt(file);
    auto timePart = [] { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy.MM.dd.hh.mm.ss.zzz")); };
    QString candidate = name.isEmpty()
        ? dir + QStringLiteral("km") + ext
        : dir + name + u'_' + (useCurrentTimeInFileName ? timePart() : QStringLiteral("1")) + ext;
    for (int counter = 2; QFileInfo::exists(candidate); ++counter) {
        candidate = dir + (name.isEmpty() ? QStringLiteral("km") : name) + u'_'
            + (useCurrentTimeInFileName ? timePart() : QString::number(counter)) + ext;
    }
    return candidate;
}

QString GetUniqueDirName(const QString& directory, const QString& predicate, TNameType nameType)
{
    const QString dir = uniqueDir(directory);
    const QString pred = uniquePredicate(predicate);
    for (int counter = 0;; ++counter) {
        const QString candidate = dir + pred + uniquePart(nameType, counter) + u'/';
        if (!QFileInfo(candidate).isDir())
            return candidate;
    }
}

QString CreateUniqueDir(const QString& directory, const QString& predicate, TNameType nameType)
{
    const QString dir = GetUniqueDirName(directory, predicate, nameType);
    if (!QDir().mkpath(dir))
        throw Exception(QStringLiteral("Не удалось создать каталог %1").arg(dir));
    return dir;
}

// --- Temporary folders ---------------------------------------------------------------------

QString SetLocalTempDirValue(const QString& value) { return writeValue(&ProcessValues::localTempDir, value); }

QString LocalTempDirValue() { return readValue(&ProcessValues::localTempDir); }

QString GetTempDir()
{
    const QString dir = withSlash(QDir::tempPath());
    QDir().mkpath(dir);
    return dir;
}

QString GetLocalTempDir()
{
    QString dir = LocalTempDirValue();
    if (dir.isEmpty())
        return GetTempDir();
    dir = withSlash(dir);
    // USER is read only when USERNAME is not set. With the user "u1" the value "/tmp/%username%"
    // becomes "/tmp/u1/".
    const QString user = qEnvironmentVariable("USERNAME", qEnvironmentVariable("USER"));
    dir.replace(QStringLiteral("%USERNAME%"), user, Qt::CaseInsensitive);
    dir = withSlash(dir);
    QDir().mkpath(dir);
    return dir;
}

QString GetTMPPackDir()
{
    const QString dir = GetLocalTempDir() + QStringLiteral("_TMPPack_");
    QDir().mkpath(dir);
    const QDate today = QDate::currentDate();
    for (const QFileInfo& info : folderEntries(dir, QDir::Files)) {
        // Whole calendar days are counted: a file changed on the 1st is kept through the 4th and
        // removed by a call on the 5th.
        if (info.lastModified().date().daysTo(today) > 3)
            QFile::remove(info.absoluteFilePath());
    }
    return dir;
}

// --- Files, lists and sizes ----------------------------------------------------------------

qint64 GetFileSize(const QString& fileName)
{
    const QFileInfo info(QDir::cleanPath(QFileInfo(fileName).absoluteFilePath()));
    if (!info.exists())
        return -1;
    // A folder gives 0, while -1 is kept for what does not exist.
    return info.isFile() ? info.size() : 0;
}

qint64 GetDirSize(const QString& directories, const QString& mask, const QString& exclusionMask, bool recurse)
{
    TStringList files;
    GetFileList(directories, &files, mask, exclusionMask, true, recurse);
    qint64 total = 0;
    for (int i = 0; i < files.Count(); ++i)
        total += std::max<qint64>(GetFileSize(files[i]), 0);
    return total;
}

void GetFileList(const QString& directories, TStringList* list, const QString& mask, bool returnFullPath,
                 bool subDirs, bool showAccessTime, bool withExt, const QDate& minDate)
{
    GetFileList(directories, list, mask, QString(), returnFullPath, subDirs, showAccessTime, withExt, minDate);
}

// Collects into a local list first, so an exception during the walk leaves the caller's list as it
// was; on success the former content is replaced. An empty mask takes every name, an empty
// exclusionMask excludes none.
void GetFileList(const QString& directories, TStringList* list, const QString& mask,
                 const QString& exclusionMask, bool returnFullPath, bool subDirs, bool showAccessTime,
                 bool withExt, const QDate& minDate)
{
    if (!list)
        throw Exception(QStringLiteral("параметр List не проинициализирован или не указан в GetFileList"));
    QStringList found;
    fileListInto(splitList(directories), found, fileMasks(splitList(mask.isEmpty() ? QStringLiteral("*") : mask)),
                 fileMasks(splitList(exclusionMask)), returnFullPath, subDirs, showAccessTime, withExt, minDate, QString());
    list->Clear();
    list->AddStrings(found);
}

void GetDirList(const QString& directory, TStringList* list, const QString& mask, bool returnFullPath,
                int subDirsLevel, bool showAccessTime)
{
    GetDirList(directory, list, mask, QString(), returnFullPath, subDirsLevel, showAccessTime);
}

// Takes one folder: unlike GetFileList it does not split the directory at ";".
void GetDirList(const QString& directory, TStringList* list, const QString& mask, const QString& exclusionMask,
                bool returnFullPath, int subDirsLevel, bool showAccessTime)
{
    if (!list)
        throw Exception(QStringLiteral("параметр List не проинициализирован или не указан в GetDirList"));
    QStringList found;
    dirListInto(directory, found, splitList(mask.isEmpty() ? QStringLiteral("*") : mask), exclusionMask,
                returnFullPath, subDirsLevel, showAccessTime);
    list->Clear();
    list->AddStrings(found);
}

void FindOneFile(const QString& directory, int mode, const QString& mask, OneFileRec& found, bool subDirs,
                 bool withPath)
{
    // The search compares with what the record already holds, so an old result must be cleared
    // first. An empty Filename afterwards means that nothing matched.
    found = OneFileRec();
    findOneInto(directory, mode, fileMasks(splitList(mask.isEmpty() ? QStringLiteral("*") : mask)), found, subDirs);
    if (!withPath && !found.Filename.isEmpty())
        found.Filename = QFileInfo(found.Filename).fileName();
}

bool FileNameMatchesMasks(const QString& fileName, const QString& masks, bool caseSensitive)
{
    // Blank masks accept any name, whereas semicolons alone accept none.
    if (masks.trimmed().isEmpty())
        return true;
    for (const QString& mask : splitList(masks)) {
        if (FileMask(mask, caseSensitive).matches(fileName))
            return true;
    }
    return false;
}

bool DeleteFilesByMask(const QString& pathMask, bool stopOnFirstError)
{
    const QFileInfo maskInfo(pathMask);
    const QString dir = withSlash(maskInfo.path());
    const FileMask mask(maskInfo.fileName(), false);
    bool result = false;
    for (const QFileInfo& info : folderEntries(dir, QDir::Files)) {
        // folderEntries returns dot files as well, and even "*" must not delete those.
        if (info.fileName().startsWith(u'.') || !mask.matches(info.fileName()))
            continue;
        result = QFile::remove(info.absoluteFilePath());
        if (!result && stopOnFirstError)
            break;
    }
    return result;
}

bool CanExclusiveOpen(const QString& fileName)
{
    // No share modes here: the file must open for reading and no other holder may keep a lock on it.
    const QByteArray path = QFile::encodeName(fileName);
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // LOCK_NB fails at once instead of waiting for the holder. The lock is advisory, so only
    // holders that use flock are noticed; closing the descriptor releases it again.
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    // A folder can be opened for reading and locked too, so the kind is checked separately.
    return free && QFileInfo(fileName).isFile();
}

bool StreamHasSignature(QIODevice* stream, const QByteArray& signature, qint64 offset)
{
    if (!stream)
        return false;
    // The position is put back at the end, so a caller can test several signatures and then read
    // on from where it was.
    const qint64 saved = stream->pos();
    bool result = false;
    if (stream->seek(offset) && stream->size() >= signature.size()) {
        const QByteArray bytes = stream->read(signature.size());
        result = bytes.size() == signature.size() && bytes == signature;
    }
    stream->seek(saved);
    return result;
}

QString ReadFileLine(const QString& fileName, int lineNo)
{
    if (fileName.isEmpty())
        throw Exception(QStringLiteral("Файл не указан"));
    // A relative name is tried in the current folder, then beside the executable, then in the
    // local data folder; a full path gets no second try.
    QString path = fileName;
    if (!QFileInfo::exists(path)) {
        if (IsFullPath(path))
            throw Exception(QStringLiteral("Файл ") + fileName + QStringLiteral(" не найден"));
        path = AppExeFolder() + fileName;
        if (!QFileInfo::exists(path))
            path = GetAppLocalDataFolder() + fileName;
        if (!QFileInfo::exists(path))
            throw Exception(QStringLiteral("Файл ") + fileName + QStringLiteral(" не найден"));
    }
    TStringList lines;
    lines.LoadFromFile(path);
    // Lines count from 1; 0 asks for the whole text.
    return lineNo == 0 ? lines.Text() : lines.Strings(lineNo - 1);
}

qint64 DateTimeToFileTime(const QDateTime& dt)
{
    if (!dt.isValid())
        return 0;
    // 100-nanosecond intervals between 1601-01-01 and 1970-01-01.
    constexpr qint64 epochShift = 116444736000000000LL;
    // A millisecond is 10000 intervals: one second after the start of 1970 (UTC) gives 10000000 +
    // 116444736000000000 = 116444736010000000.
    return dt.toMSecsSinceEpoch() * 10000 + epochShift;
}

// The temporary file lies beside the target, hence on the same file system, which rename() needs
// to replace the target in one step.
TFileReplacement::TFileReplacement(const QString& Target)
    : QTemporaryFile(Target + QStringLiteral(".XXXXXX")), m_target(Target)
{
    setAutoRemove(true);
}

// Until the rename succeeds the target keeps its old content, and after a false result automatic
// removal is still on, so the destructor deletes the temporary file.
bool TFileReplacement::Commit()
{
    if (!isOpen() || !flush())
        return false;
    // QTemporaryFile creates its file for the owner alone, so the target's rights are copied, or
    // 0644 is set for a new target.
    if (QFileInfo::exists(m_target))
        setPermissions(QFileInfo(m_target).permissions());
    else
        setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                       QFileDevice::ReadOther);
    if (::rename(QFile::encodeName(fileName()).constData(), QFile::encodeName(m_target).constData()) != 0)
        return false;
    // The file now bears the target's name and belongs to the caller, so automatic removal ends
    // here, after the last step that can fail.
    setAutoRemove(false);
    close();
    return true;
}
