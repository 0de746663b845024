// Where the workstation keeps its own files (the settings folder and the flag files beside the
// executable), and the file and folder routines the rest of the system uses.
#ifndef SERVICES_KMFILES_H
#define SERVICES_KMFILES_H

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

class TStringList;

class QIODevice;

// How a unique name is made.
enum TNameType { ntRandomNumber = 0, ntNumber = 1, ntSysDateTime = 2, ntGUID = 3 };

// How the file-transfer threads report a locked file.
enum TLockingErrorType { letNoErrors, letWarning, letException };

// The result of FindOneFile.
struct OneFileRec
{
    QString Filename;
    QDateTime FileDT; // last write
};

// --- The program's own location ------------------------------------------------------------

// Full file name of the running executable. Tests and tools may point it elsewhere
// (SetAppExeFileName), which moves the flag files and the default settings folder with it.
QString AppExeFileName();
QString SetAppExeFileName(const QString& fileName); // empty: the real executable again; returns the one before
// The executable's folder with a trailing "/".
QString AppExeFolder();

// The value of the command line's INI key; the shell sets it once it has parsed the command line.
QString SetAppParamIni(const QString& value); // returns the one before

// --- Settings location ---------------------------------------------------------------------

QString AppDataFlagFileName();
QString RegistryFlagFileName();
bool UseAppDataFolder();
bool UseRegistry();
void SetUseAppDataFolder(bool value);
void SetUseRegistry(bool value);
// The folder of every local file, always ending in "/"; not created here. Beside the executable
// unless the flag file or a folder the user cannot write sends it to the per-user folder; for an
// installed program (core/InstallDirs.h) the per-user settings folder ~/.config/Kimbra/OstPrice/,
// unless the settings file exists beside the executable and is writable.
QString GetAppLocalDataFolder();
// The folder of the logs and error files, always ending in "/"; not created here: the settings
// folder, or for an installed program with per-user settings ~/.local/state/Kimbra/OstPrice/.
QString GetAppLocalStateFolder();
// The per-user application-data folder (XDG data), always ending in "/"; not created here. For an
// installed program ~/.local/share/Kimbra/OstPrice/, the folder of its embedded database.
QString GetUserAppDataFolder();
// The name of the workstation settings file in the settings folder: the INI key's value or the
// executable's name, ".ini" added when it has no extension.
QString LocalSettingsFileName();
// The program runs from an installed tree, which it never writes to.
bool ProgramInstalled();
// Files may be put beside the executable (work files, the program's own update): not installed
// and the folder is writable.
bool ProgramFolderWritable();
// The shared folder when the settings name none: "Shared/" beside the executable, in the per-user
// data folder for an installed program.
QString DefaultSharedFolder();
// The key of the workstation settings in the registry's stand-in.
QString LocalSettingsRegistryKey();
// The ini file that stands in for a registry key: one file per key in the per-user
// configuration folder.
QString RegistryIniFileName(const QString& key);
// The file <executable's folder><name>.flag exists.
bool FlagFileExists(const QString& name);

// --- Names and paths -----------------------------------------------------------------------

bool IsFullPath(const QString& pathName);
QString NormalizeFolderName(const QString& dir);
QString ExtractFileNameWithoutExt(const QString& fileName, bool withPath = false);
// The extension of the last name of a path, with its dot ("" when there is none).
QString ExtractFileExt(const QString& fileName);
QString CorrectFilename(const QString& fileName, bool withPath = false);
QString GetUniqueFileName1(const QString& directory = QString(), const QString& predicate = QString(),
                           const QString& ext = QString(), TNameType nameType = ntGUID);
QString GetUniqueFileName(const QString& directory = QString(), const QString& fileName = QString(),
                          bool useCurrentTimeInFileName = false);
QString GetUniqueDirName(const QString& directory = QString(), const QString& predicate = QString(),
                         TNameType nameType = ntGUID);
QString CreateUniqueDir(const QString& directory = QString(), const QString& predicate = QString(),
                        TNameType nameType = ntGUID);

// --- Temporary folders ---------------------------------------------------------------------

// The local temporary folder value: the workstation settings fill it from "common"/"LocalTempDir".
QString SetLocalTempDirValue(const QString& value); // returns the one before
QString LocalTempDirValue();
QString GetTempDir();
QString GetLocalTempDir();
QString GetTMPPackDir();

// --- Files, lists and sizes ----------------------------------------------------------------

qint64 GetFileSize(const QString& fileName);
qint64 GetDirSize(const QString& directories, const QString& mask = QString(),
                  const QString& exclusionMask = QString(), bool recurse = true);
void GetFileList(const QString& directories, TStringList* list, const QString& mask = QString(),
                 bool returnFullPath = false, bool subDirs = false, bool showAccessTime = false,
                 bool withExt = true, const QDate& minDate = QDate());
// The variant with an exclusion mask (script name GetFileList1).
void GetFileList(const QString& directories, TStringList* list, const QString& mask,
                 const QString& exclusionMask, bool returnFullPath = false, bool subDirs = false,
                 bool showAccessTime = false, bool withExt = true, const QDate& minDate = QDate());
void GetDirList(const QString& directory, TStringList* list, const QString& mask = QString(),
                bool returnFullPath = true, int subDirsLevel = 10000, bool showAccessTime = false);
// The variant with an exclusion mask (script name GetDirList1).
void GetDirList(const QString& directory, TStringList* list, const QString& mask,
                const QString& exclusionMask, bool returnFullPath = true, int subDirsLevel = 10000,
                bool showAccessTime = false);
// Mode: 0 the oldest, 1 the newest, 2 the first name, 3 the last name.
void FindOneFile(const QString& directory, int mode, const QString& mask, OneFileRec& found,
                 bool subDirs = false, bool withPath = true);
bool FileNameMatchesMasks(const QString& fileName, const QString& masks, bool caseSensitive = false);
bool DeleteFilesByMask(const QString& pathMask, bool stopOnFirstError = false);
bool CanExclusiveOpen(const QString& fileName);
bool StreamHasSignature(QIODevice* stream, const QByteArray& signature, qint64 offset = 0);
// Line LineNo (1-based) of a text file, or for 0 its whole text.
QString ReadFileLine(const QString& fileName, int lineNo);

// A file time as the platform's 64-bit file-time number (100 ns since 1601-01-01 UTC).
qint64 DateTimeToFileTime(const QDateTime& dt);

// The new content of a file, written beside it under a name of its own and put in its place in one
// step by Commit; until then the file keeps its old content, and a replacement not committed is
// removed. The file keeps its permissions. Unlike QSaveFile it does not wait for the disk, so a
// large download is written as fast as a plain file.
class TFileReplacement : public QTemporaryFile
{
public:
    explicit TFileReplacement(const QString& Target);
    // False (the file unchanged) when the content cannot be put in place.
    bool Commit();

private:
    QString m_target;
};

#endif // SERVICES_KMFILES_H
