/*
 * Gives scripts their file functions: work on open files, splitting and changing of names,
 * copying, moving, deleting, and lists of files and folders. The constructor registers the
 * declarations, and CallMethod picks the branch by the upper-case name and calls a helper from
 * here or one of the shared file services. An open file is a plain system descriptor that the
 * script holds as an integer: FileCreate or FileOpen gives it, the seek, size, read and write
 * calls take it, and FileClose has to end it. A failed open, seek or size query gives -1, while
 * StringToFile and FileToString raise an exception.
 */
#include "scripting/modules/FsFuncUnitFiles.h"

#include "core/Exception.h"
#include "core/Variants.h"
#include "core/kmStringUtilsCodePage.h"
#include "core/kmVariants.h"
#include "platform/script/fsArgs.h"
#include "platform/script/fsConvert.h"
#include "platform/script/fsScript.h"
#include "platform/script/fsStringList.h"
#include "platform/script/fsValue.h"
#include "scripting/dialogs/ClearAndDelDirsUnit.h"
#include "services/kmFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fsFuncUnitFiles {
namespace {

const QString FileUtilsCategory = QStringLiteral("FileUtils /Kimbra");

// Just the day of the script's date is kept; the file lists take it as their earliest date,
// without a time of day.
QDate fileDate(const TfsMethodParams& p, int i)
{
    return fs::dateTimeToQt(fs::toDate(fs::fsVariantToValue(p.Value(i)))).date();
}

TStringList* fileList(const TfsMethodParams& p, int i) { return fs::paramOptional<TStringList>(p, i); }

// System calls take bytes, so the name is put into the encoding that Qt uses for file names. The
// path for std::filesystem below is built from the same bytes, so that both ways reach the same
// file.
QByteArray nativeName(const QString& name) { return QFile::encodeName(name); }
std::filesystem::path fsPath(const QString& name) { return std::filesystem::path(nativeName(name).toStdString()); }

// Both slashes count, so names written in the Windows manner are split correctly on a system that
// uses "/".
bool isDelimiter(QChar c) { return c == u'/' || c == u'\\'; }

// Index of the last path delimiter or drive colon, -1 when there is none.
qsizetype lastPathDelimiter(const QString& name)
{
    // The index is signed: for an empty name it starts at -1, the loop does not run and -1 is
    // returned.
    for (qsizetype i = name.size() - 1; i >= 0; --i) {
        if (isDelimiter(name[i]) || name[i] == u':')
            return i;
    }
    return -1;
}

// Index of the extension's dot, -1 when the last name has none.
qsizetype extensionDot(const QString& name)
{
    // Searching from the end and stopping at a delimiter keeps a dot in a folder name from being
    // taken: "/a.b/c" has no extension. A leading dot does count, so for ".profile" the index is 0
    // and the whole name is the extension.
    for (qsizetype i = name.size() - 1; i >= 0; --i) {
        if (name[i] == u'.')
            return i;
        if (isDelimiter(name[i]) || name[i] == u':')
            return -1;
    }
    return -1;
}

// The delimiter stays with the path: "/a/b.txt" gives "/a/" here and "b.txt" below. Without a
// delimiter the index is -1, so the path is empty and the name is the whole text.
QString extractFilePath(const QString& name) { return name.left(lastPathDelimiter(name) + 1); }
QString extractFileName(const QString& name) { return name.mid(lastPathDelimiter(name) + 1); }

// Unlike the path, the folder loses its closing delimiter, except where that would change its
// meaning.
QString extractFileDir(const QString& name)
{
    qsizetype i = lastPathDelimiter(name);
    // "/a/b" has its last delimiter at 2 and gives "/a". In "/b" it stands at 0 and "/" is kept;
    // in "C:\x" it follows the colon and "C:\" is kept, since "C:" alone would be a drive without
    // its root.
    if (i > 0 && isDelimiter(name[i]) && !isDelimiter(name[i - 1]) && name[i - 1] != u':')
        --i;
    return name.left(i + 1);
}

// "C:" of a drive-letter name, "\\server\share" of a network name, "" otherwise.
QString extractFileDrive(const QString& name)
{
    if (name.size() >= 2 && name[1] == u':' && name[0].isLetter())
        return name.left(2);
    if (name.size() >= 2 && isDelimiter(name[0]) && isDelimiter(name[1])) {
        // Counts the delimiters after the two leading ones and stops at the second. In
        // "\\srv\share\dir" the first follows srv and the second follows share, so "\\srv\share"
        // is returned. A name with fewer delimiters is returned whole.
        int parts = 0;
        qsizetype i = 2;
        for (; i < name.size(); ++i) {
            if (isDelimiter(name[i]) && ++parts == 2)
                break;
        }
        return name.left(i);
    }
    return QString();
}

QString changeFileExt(const QString& name, const QString& extension)
{
    const qsizetype dot = extensionDot(name);
    // The extension is joined on as it is, so it has to bring its dot: "a.txt" with ".bak" gives
    // "a.bak". An empty one takes the old extension away.
    return (dot < 0 ? name : name.left(dot)) + extension;
}

QString changeFilePath(const QString& name, const QString& path)
{
    // An empty path gives the bare name, not a name in the root, which is where joining with "/"
    // would put it.
    if (path.isEmpty())
        return extractFileName(name);
    // "/in/a.txt" with the path "/out" gives "/out/a.txt"; a path that already ends in either
    // slash gets no second one.
    return (isDelimiter(path.back()) ? path : path + u'/') + extractFileName(name);
}

// QFileInfo follows links: a link to a file counts as a file here, a link to a folder as a folder
// below, and a link whose target is gone as neither.
bool fileExists(const QString& name) { return !name.isEmpty() && QFileInfo(name).isFile(); }
bool directoryExists(const QString& name) { return !name.isEmpty() && QFileInfo(name).isDir(); }

// The two lowest bits of the mode choose the access and the bits 0xF0 the sharing. Mode 0x12 gives
// 2, read and write, and 0x10, an exclusive lock. The file is not created, so a missing one gives
// -1.
int openFile(const QString& name, quint32 mode)
{
    static const int access[] = {O_RDONLY, O_WRONLY, O_RDWR};
    // The value 3 names no access and would read past the end of the table.
    if ((mode & 3) > 2)
        return -1;
    // The close-on-exec flag keeps the descriptor from being inherited by programs that this
    // process starts.
    const int fd = ::open(nativeName(name).constData(), access[mode & 3] | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // Share modes as advisory locks: exclusive and deny-write keep out the other such openings.
    const quint32 share = mode & 0xF0;
    // Other share values take no lock at all, so such an opening neither waits for a locked file
    // nor is refused because of it.
    const int lock = share == 0x10 ? LOCK_EX : share == 0x20 ? LOCK_SH : 0;
    // A lock held elsewhere makes this fail at once instead of stopping the script until it is
    // released. The descriptor is then closed, since the script gets -1 and could not close it
    // itself.
    if (lock && ::flock(fd, lock | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Writes the buffer as the UTF-16 units of its text, without a mark or an ending zero. Length
// counts bytes, not characters, and the result is the number of bytes really written, which may be
// smaller than asked.
qint64 writeText(int handle, const QVariant& buffer, qint64 length)
{
    const QString text = fs::toStr(fs::fsVariantToValue(buffer));
    // Tested before the length, so an empty text raises the error even with a length of 0 or less.
    if (text.isEmpty())
        throw ERangeError();
    if (length < 0)
        return -1;
    // The length is cut to the size of the text, or the write would read past its end: "abc" with
    // a length of 10 writes 6 bytes.
    const qint64 bytes = std::min<qint64>(length, text.size() * 2);
    const ssize_t written = ::write(handle, text.utf16(), size_t(bytes));
    return written < 0 ? -1 : qint64(written);
}

// The counterpart of writeText: reads up to count bytes from the current position and takes them
// as UTF-16 units.
QVariant readText(int handle, qint64 count)
{
    if (count <= 0)
        return VarNull();
    // An odd count gets one more zero byte, so that the buffer holds whole units. With a count of
    // 5 it has 6 bytes; if 5 arrive, (5 + 1) / 2 gives 3 units, the last made of one read byte and
    // one zero.
    QByteArray buffer(count + (count & 1), '\0');
    const ssize_t got = ::read(handle, buffer.data(), size_t(count));
    // The end of the file and a failed read look the same to the script: both give Null.
    if (got <= 0)
        return VarNull();
    QString text(reinterpret_cast<const QChar*>(buffer.constData()), qsizetype((got + 1) / 2));
    // The text ends at its first zero character, although the file position has already moved past
    // all the bytes that were read.
    const qsizetype zero = text.indexOf(QChar(0));
    if (zero >= 0)
        text.truncate(zero);
    return text;
}

// Gives the time of the last change, in local time and packed as by DateTimeToFileDate. A folder
// or a missing file gives -1, and so does a year that the packed form cannot hold.
int fileAge(const QString& name)
{
    const QFileInfo info(name);
    if (!info.isFile())
        return -1;
    return DateTimeToFileDate(info.lastModified().toLocalTime());
}

int fileGetDate(int handle)
{
    struct stat st;
    if (::fstat(handle, &st) != 0)
        return -1;
    // Fractions of a second are left out; the packed form counts in steps of two seconds anyway.
    return DateTimeToFileDate(QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000).toLocalTime());
}

QVariant fileDateTime(const QString& name)
{
    const QFileInfo info(name);
    // Folders are accepted here, unlike in fileAge, which asks for a regular file.
    if (name.isEmpty() || !info.exists())
        return QDateTime(); // the date 0
    return info.lastModified().toLocalTime();
}

qint64 fileSeek(int handle, qint64 offset, int origin)
{
    // The origins are 0 for the start, 1 for the current position and 2 for the end. Others are
    // refused here, since the choice below would treat them as the end.
    if (origin < 0 || origin > 2)
        return -1;
    // The new position counts from the start of the file, so an offset of 0 from the end gives the
    // size and leaves the position there.
    const off_t pos = ::lseek(handle, off_t(offset), origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END);
    return pos < 0 ? -1 : qint64(pos);
}

int fileSize(int handle)
{
    struct stat st;
    if (::fstat(handle, &st) != 0)
        return -1;
    // The script's Integer takes the low 32 bits of the size: a file of 4 GiB and 5 bytes gives 5.
    return int(quint32(quint64(st.st_size) & 0xFFFFFFFFu));
}

// Declared ahead because the two functions call each other: clearing a folder deletes its
// subfolders, and deleting a folder clears it first.
bool deleteDir(const QString& directory);

// Empties a folder but keeps the folder itself. It stops at the first entry that cannot be
// removed, so False may leave some entries deleted and others in place. A folder with no entries
// gives True.
bool clearDir(const QString& directory)
{
    // Hidden and system entries have to be listed too, because one left behind would make the
    // later rmdir fail. Leaving out "." and ".." keeps the recursion from climbing into the
    // parent.
    const QFileInfoList entries = QDir(directory).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // A link is removed itself, never followed into the tree it names.
        const bool ok = entry.isDir() && !entry.isSymLink()
            ? deleteDir(entry.filePath())
            : ::unlink(nativeName(entry.filePath()).constData()) == 0;
        if (!ok)
            return false;
    }
    return true;
}

bool deleteDir(const QString& directory)
{
    // The result is not needed: rmdir refuses a folder that still has entries, so its answer
    // covers a failed clearing as well.
    clearDir(directory);
    return ::rmdir(nativeName(directory).constData()) == 0;
}

// Copies a regular file; an existing target only with replace, and never a file onto itself.
bool copyRegularFile(const QString& source, const QString& target, bool replace)
{
    if (!fileExists(source))
        return false;
    std::error_code error;
    // Compares the files themselves and not their names, so another spelling of the path or a link
    // to the source is recognised too. The existence test comes first because a target that is not
    // there has nothing to compare.
    if (std::filesystem::exists(fsPath(target), error)
        && std::filesystem::equivalent(fsPath(source), fsPath(target), error))
        return false;
    // With none, copy_file reports an error for an existing target, and that gives the False for a
    // copy without replace.
    const auto options = replace ? std::filesystem::copy_options::overwrite_existing
                                 : std::filesystem::copy_options::none;
    // With the error code passed in, a failure of the file system comes back as False instead of
    // an exception reaching the script.
    return std::filesystem::copy_file(fsPath(source), fsPath(target), options, error) && !error;
}

bool fileCopy(const QString& source, const QString& target, bool replace)
{
    QString destination = target;
    // A folder as target means "into this folder": "/in/a.txt" copied to "/out" becomes
    // "/out/a.txt". The replace rule then applies to that full name.
    if (directoryExists(target))
        destination = changeFilePath(source, target);
    return copyRegularFile(source, destination, replace);
}

// Tries a plain rename first and falls back to copying and removing, for example when the target
// lies on another file system or is a folder. Without replace an existing target file fails in
// both ways and gives False, with the source left alone.
bool fileMove(const QString& source, const QString& target, bool replace)
{
    bool moved = false;
    const QFileInfo targetInfo(target);
    // A link whose target is gone does not "exist" for QFileInfo, so it is asked for separately
    // and treated as a taken name. A free name goes through QFile::rename, which does not
    // overwrite; a taken one needs replace and the system's rename, which does.
    if (!targetInfo.exists() && !targetInfo.isSymLink())
        moved = QFile::rename(source, target);
    else if (replace && !targetInfo.isDir())
        moved = ::rename(nativeName(source).constData(), nativeName(target).constData()) == 0;
    if (moved)
        return true;
    if (!fileCopy(source, target, replace))
        return false;
    // Reached after a complete copy, so a failed copy never costs the source. If the removal fails
    // the result is False, although the target is already there.
    return QFile::remove(source);
}

// Writes the text in the ANSI code page, replacing earlier contents. The file is emptied on
// opening, so an error while writing does not bring the old contents back.
void stringToFile(const QString& name, const QString& contents)
{
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Exception(QStringLiteral("Не удалось создать файл ") + name + QStringLiteral(": ") + file.errorString());
    const QByteArray bytes = StringToAnsi(contents);
    // Compares with the number of converted bytes, so a write that was accepted only in part is
    // reported as well.
    if (file.write(bytes) != bytes.size())
        throw Exception(QStringLiteral("Не удалось записать файл ") + name + QStringLiteral(": ") + file.errorString());
}

// The reverse of stringToFile: the whole file is read into memory and decoded from the ANSI code
// page. An empty file gives an empty text, while one that cannot be opened raises an exception.
QString fileToString(const QString& name)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Не удалось открыть файл ") + name + QStringLiteral(": ") + file.errorString());
    return AnsiToString(file.readAll());
}

// Matches the mask from m against the name from n, without regard to case. "*" stands for any run
// of characters, "?" for one, "[a-c]" for one of a set and "[!a-c]" for one outside it. The match
// has to cover the whole name, so "a?" does not fit "abc".
bool maskMatchesFrom(const QString& mask, qsizetype m, const QString& name, qsizetype n)
{
    while (m < mask.size()) {
        const QChar c = mask[m];
        if (c == u'*') {
            // A run of stars means the same as one; skipping it avoids a further level of
            // recursion for each star.
            while (m < mask.size() && mask[m] == u'*')
                ++m;
            if (m == mask.size())
                return true;
            // Tries the rest of the mask at each later place, the empty tail included, so a star
            // may also stand for nothing. For "*.txt" and "a.txt" the rest ".txt" fails at 0 and
            // fits at 1.
            for (qsizetype k = n; k <= name.size(); ++k) {
                if (maskMatchesFrom(mask, m, name, k))
                    return true;
            }
            return false;
        }
        // Whatever is left of the mask at this point uses up one character, so a name that has
        // ended cannot match.
        if (n >= name.size())
            return false;
        if (c == u'[') {
            // A set without its closing bracket matches nothing; the bracket is not taken as an
            // ordinary character.
            const qsizetype close = mask.indexOf(u']', m + 1);
            if (close < 0)
                return false;
            qsizetype k = m + 1;
            const bool negate = k < close && mask[k] == u'!';
            if (negate)
                ++k;
            bool inSet = false;
            const QChar ch = name[n].toLower();
            for (; k < close; ++k) {
                const QChar from = mask[k].toLower();
                // A range needs a character between the dash and the bracket. In "[a-]" there is
                // none, so "a" and "-" are two single members.
                if (k + 2 < close && mask[k + 1] == u'-') {
                    const QChar to = mask[k + 2].toLower();
                    inSet = inSet || (ch >= from && ch <= to);
                    // Skips the dash and the upper end; the loop's own step then moves to the next
                    // member.
                    k += 2;
                } else {
                    inSet = inSet || ch == from;
                }
            }
            // Equal values mean failure: a plain set that does not hold the character, or a
            // negated one that does.
            if (inSet == negate)
                return false;
            m = close + 1;
            ++n;
            continue;
        }
        if (c != u'?' && c.toLower() != name[n].toLower())
            return false;
        ++m;
        ++n;
    }
    // The mask is used up, so the match holds only if the name is too.
    return n == name.size();
}

} // namespace
} // namespace fsFuncUnitFiles

// Packs a local time into 32 bits, in the form that FileAge and FileGetDate give to scripts. A
// time that cannot be packed gives -1.
int DateTimeToFileDate(const QDateTime& LocalTime)
{
    const QDate d = LocalTime.date();
    const QTime t = LocalTime.time();
    // The year has seven bits counted from 1980, so 1980 + 127 = 2107 is the last that fits; a
    // later one would spill out of the number.
    if (!d.isValid() || d.year() < 1980 || d.year() > 2107)
        return -1;
    // From the lowest bit: seconds halved (5 bits), minutes (6), hours (5), day (5), month (4),
    // year (7). For 15.03.2024 10:30:20 that is 10 + 30·32 + 10·2048 + 15·65536 + 3·2097152 +
    // 44·33554432 = 1483690954. An odd second is lost, and from 2044 on the top bit makes the int
    // negative.
    const quint32 packed = quint32(t.second() / 2) | quint32(t.minute()) << 5 | quint32(t.hour()) << 11
        | quint32(d.day()) << 16 | quint32(d.month()) << 21 | quint32(d.year() - 1980) << 25;
    return int(packed);
}

// Takes the packed form apart again: 1483690954 gives 15.03.2024 10:30:20, while a time packed at
// second 21 also comes back as 20.
QDateTime FileDateToDateTime(int FileDate)
{
    // Shifting as unsigned keeps the sign of dates from 2044 on out of the year.
    const quint32 packed = quint32(FileDate);
    const QDate d(int(packed >> 25) + 1980, int((packed >> 21) & 0xF), int((packed >> 16) & 0x1F));
    const QTime t(int((packed >> 11) & 0x1F), int((packed >> 5) & 0x3F), int(packed & 0x1F) * 2);
    // Not every number is a date: 0 has month 0 and day 0, and the -1 of a failed FileAge has
    // month 15, so both end here.
    if (!d.isValid() || !t.isValid())
        throw Exception(QStringLiteral("Invalid argument to date encode"));
    return QDateTime(d, t);
}

// A leading slash of either kind or a drive letter with its colon makes a path full. The colon is
// enough: "C:x" counts as full although no slash follows.
bool IsScriptFullPath(const QString& PathName)
{
    if (PathName.isEmpty())
        return false;
    return fsFuncUnitFiles::isDelimiter(PathName[0]) || (PathName.size() > 1 && PathName[1] == u':' && PathName[0].isLetter());
}

bool MatchesMask(const QString& FileName, const QString& Mask) { return fsFuncUnitFiles::maskMatchesFrom(Mask, 0, FileName, 0); }

// Registers the file functions. The order of the parameters in a declaration is the order in which
// CallMethod reads them, so the two have to be changed together.
TcallmethodclassFileUtils::TcallmethodclassFileUtils(TfsScript* AScript) : TfsRTTIModule(AScript)
{
    // The declarations below use both enumerations as parameter types and for default values, so
    // they are added first, each only if the script does not know the name yet.
    if (!AScript->Find(QStringLiteral("TNameType")))
        AScript->AddEnum(QStringLiteral("TNameType"), QStringLiteral("ntRandomNumber,ntNumber,ntSysDateTime,ntGUID"));
    if (!AScript->Find(QStringLiteral("TFileWriteStringTypes")))
        AScript->AddEnum(QStringLiteral("TFileWriteStringTypes"), QStringLiteral("wstUnicode,wstUTF8,wstASCII,wst866,wstKoi8"));
    const TfsCallMethodEvent call = Method(&TcallmethodclassFileUtils::CallMethod);
    const struct { const char* decl; const char* description; } items[] = {
        {"function IsFullPath(const PathName :string) :boolean", "Полный путь?"},
        {"function IsRelativePath(const PathName :string) :boolean", "Относительный путь?"},
        {"function GetRelativePath(Origin, Destination: string): string;", "Получить относительный путь"},
        {"procedure ForceDirectories(const Dir: string)", "Создать каталоги"},
        {"function FileCreate(const FileName: string): Integer", "Создать файл"},
        {"function FileOpen(const FileName: string; Mode: LongWord): Integer", "Открыть файл"},
        {"function FileDelete(const FileName: string): Boolean", "Удалить файл"},
        {"function DeleteFile(const FileName: string): Boolean", "Удалить файл"},
        {"procedure FileClose(Handle: Integer)", "Закрыть файл"},
        {"function FileSeek(Handle, Offset, Origin: Integer): Integer", "Переместить позицию в файле"},
        {"function FileSize(Handle: Integer): Integer", "Размер файла"},
        {"function GetFileSize(const FileName: string): int64", "Размер файла"},
        {"function GetDirSize(Directories: string; Mask :string = ''; ExclusionMask :string = '';  Recurse: boolean = "
         "true): int64",
         "Размер каталога"},
        {"function GetUniqueFileName(Directory: string = ''; FileName: string = ''; UseCurrentTimeInFileName :boolean = "
         "false): string",
         "Получить уникальное имя файла (по умолчанию - каталог пользователя)"},
        {"function GetUniqueFileName1(Directory :string = ''; Predicate :string = ''; Ext :string = ''; NameType : "
         "tNameType = ntGUID): string;",
         "Получить уникальное имя файла (по умолчанию - каталог временных файлов)"},
        {"function GetUniqueDirName(Directory :string = ''; Predicate :string = ''; NameType : tNameType = ntGUID): "
         "string",
         "Получить уникальное имя каталога (по умолчанию - каталог временных файлов)"},
        {"function CreateUniqueDir(Directory :string = ''; Predicate :string = ''; NameType : tNameType = ntGUID): "
         "string",
         "Создать каталог с уникальным именем (по умолчанию - каталог временных файлов)"},
        {"function GetTempDir: string", "Вернуть временный каталог."},
        {"function GetLocalTempDir: string", "Вернуть локальный временный каталог."},
        {"function GetCurrentDir: string", "Вернуть временный каталог."},
        {"function FileWrite(Handle: Integer; const Buffer :variant; Length :integer): Integer", "Записать в файл"},
        {"function FileWriteString(Handle: Integer; const Text :string; StringType :TFileWriteStringTypes = wstUnicode "
         "): Integer",
         "Записать строку в файл"},
        {"function FileRead(Handle: Integer; count :integer): string", "Прочитать из файла"},
        {"function FileAge(const FileName: string): Integer", "Получить время последнего доступа к файлу."},
        {"function FileGetDate(Handle: Integer): Integer", "Получить время последнего доступа к файлу."},
        {"function FileDateTime(const FileName: string): TDateTime", "Получить время последнего доступа к файлу."},
        {"function FileDateToDateTime(FileDate: Integer): TDateTime", "Преобразовать дату файла в дату-время"},
        {"function ClearAndDelDirs(const DirName :string; Days :integer; WithSubDirs :boolean = true; DeleteRootDir "
         ":boolean = false; DeleteSubdDirsInRoot :boolean = false) :boolean",
         "Очистить и удалить каталоги"},
        {"procedure ClearAndDelDirsThreaded(const DirName :string; Days :integer; WithSubDirs :boolean = true; "
         "DeleteRootDir :boolean = false; DeleteSubdDirsInRoot :boolean = false)",
         "Очистить и удалить каталоги в отдельном потоке"},
        {"function ExtractFilePath(const FileName: string): string", "Извлечь путь файла"},
        {"function ExtractFileDir(const FileName: string): string", "Извлечь каталог файла"},
        {"function ExtractFileDrive(const FileName: string): string", "Извлечь диск файла"},
        {"function ExtractFileName(const FileName: string): string", "Извлечь имя файла"},
        {"function ExtractFileNameWithoutExt(const FileName: string; WithPath :boolean = false): string",
         "Извлечь имя файла без расширения"},
        {"function ExtractFileExt(const FileName: string): string", "Извлечь расширение файла"},
        {"function ChangeFilePath(const FileName, Path: string): string", "Изменить путь файла"},
        {"function ChangeFileExt(const FileName, Extension: string): string", "Изменить расширение файла"},
        {"procedure StringToFile(const FileName: string; const Contents: String)", "Записать строку в файл"},
        {"function FileToString(const FileName: string): String", "Прочитать файл в строку"},
        {"function FileExists(const FileName: string): Boolean", "Файл существует?"},
        {"function DirectoryExists(const Directory: string): Boolean", "Каталог существует?"},
        {"function ClearDir(const Directory: string): Boolean", "Очистить каталог"},
        {"function DeleteDir(const Directory: string): Boolean", "Удалить каталог"},
        {"procedure CopyFile(const ExistingFileName :string; const NewFileName :string; FailIfExists :boolean = "
         "false)",
         "Копирует файл"},
        {"procedure MoveFile(const ExistingFileName :string; const NewFileName :string)", "Перемещает файл"},
        {"function FileCopy(const ExistingFileName, NewFileName: string; ReplaceExisting: Boolean = False): Boolean",
         "Копирует файл"},
        {"function FileMove(const ExistingFileName, NewFileName: string; ReplaceExisting: Boolean = False): Boolean",
         "Перемещает файл"},
        {"function RenameFile(const OldName, NewName: string): Boolean", "Переименовать файл"},
        {"function CorrectFilename(const FileName :string; const WithPath :boolean = false) :string",
         "Исправить имя файла"},
        {"procedure GetFileList(const Directories: string; List: TStrings; const Mask: string = ''; ReturnFullPath "
         ":boolean = False; SubDirs :Boolean = False;ShowAccessTime :Boolean = false; WithExt :boolean = true; MinDate: "
         "TDateTime = 0)",
         "Получить список файлов"},
        {"procedure GetFileList1(const Directories: string; List: TStrings; const Mask: string = ''; const "
         "ExclusionMask: string = ''; ReturnFullPath :boolean = False; SubDirs :Boolean = False; ShowAccessTime "
         ":Boolean = false; WithExt :boolean = true; MinDate: TDateTime = 0)",
         "Получить список файлов"},
        {"procedure GetDirList(const Directory: string; List: TStrings; const mask: string = ''; ReturnFullPath "
         ":boolean = true; SubDirsLevel :integer = 10000;ShowAccessTime :Boolean = false)",
         "Получить список каталогов"},
        {"procedure GetDirList1(const Directory: string; List: TStrings; const mask: string = ''; const "
         "ExclusionMask: string = ''; ReturnFullPath :boolean = true; SubDirsLevel :integer = 10000;ShowAccessTime "
         ":Boolean = false)",
         "Получить список каталогов"},
        {"function MatchesMask(const Filename, Mask: string): Boolean", "Соответствует маске?"},
        {"function GetAppLocalDataFolder :string", "Получить локальный каталог данных программы"},
        {"function CanExclusiveOpen(const FileName :string) :Boolean", "Если не существует, то false"},
    };
    for (const auto& item : items)
        AScript->AddMethod(QString::fromUtf8(item.decl), call, fsFuncUnitFiles::FileUtilsCategory, QString::fromUtf8(item.description));
}

// Runs one script call. FileCreate empties a file that already exists, and the rights 0666 it asks
// for are narrowed by the process's umask.
QVariant TcallmethodclassFileUtils::CallMethod(QObject*, TfsClassVariable* ClassType, const QString& MethodName,
                                               TfsMethodParams& Params)
{
    // Procedures and unknown names leave this value as it is, so the script gets Null from them.
    QVariant result = VarNull();
    // A class type means a method of an object, and the functions here are all global.
    if (ClassType)
        return result;
    const TfsMethodParams& P = Params;
    const QString& N = MethodName;
    // CopyFile and FileCopy state the same choice in opposite ways, so CopyFile hands on
    // FailIfExists negated. CopyFile and MoveFile are procedures: the success of the copy or
    // rename is dropped, and a script that needs to know it has to use FileCopy, FileMove or
    // RenameFile.
    if (N == u"ISFULLPATH")
        result = IsScriptFullPath(fs::paramStr(P, 0));
    else if (N == u"ISRELATIVEPATH")
        result = !IsScriptFullPath(fs::paramStr(P, 0));
    else if (N == u"GETRELATIVEPATH")
        result = QDir(fs::paramStr(P, 0)).relativeFilePath(fs::paramStr(P, 1));
    else if (N == u"FORCEDIRECTORIES") {
        const QString dir = fs::paramStr(P, 0);
        // An empty name is passed over; otherwise mkpath also makes the missing parent folders and
        // accepts a folder that is already there.
        if (!dir.isEmpty())
            QDir().mkpath(dir);
    } else if (N == u"FILECREATE")
        result = ::open(fsFuncUnitFiles::nativeName(fs::paramStr(P, 0)).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    else if (N == u"FILEOPEN")
        result = fsFuncUnitFiles::openFile(fs::paramStr(P, 0), quint32(fs::paramInt64(P, 1)));
    else if (N == u"FILEDELETE" || N == u"DELETEFILE") {
        // Two script names share this branch. A folder or a missing file gives False without a
        // removal being tried.
        const QString name = fs::paramStr(P, 0);
        result = false;
        if (fsFuncUnitFiles::fileExists(name))
            result = QFile::remove(name);
    } else if (N == u"FILECLOSE")
        ::close(int(fs::paramInt64(P, 0)));
    else if (N == u"FILESEEK")
        result = fsFuncUnitFiles::fileSeek(int(fs::paramInt64(P, 0)), fs::paramInt64(P, 1), int(fs::paramInt64(P, 2)));
    else if (N == u"FILESIZE")
        result = fsFuncUnitFiles::fileSize(AsInteger(P.Value(0), 0));
    else if (N == u"GETFILESIZE")
        result = GetFileSize(fs::paramStr(P, 0));
    else if (N == u"GETDIRSIZE")
        result = GetDirSize(fs::paramStr(P, 0), fs::paramStr(P, 1), fs::paramStr(P, 2), fs::paramBool(P, 3));
    else if (N == u"GETUNIQUEFILENAME")
        result = GetUniqueFileName(fs::paramStr(P, 0), fs::paramStr(P, 1), fs::paramBool(P, 2));
    else if (N == u"GETUNIQUEFILENAME1")
        result = GetUniqueFileName1(fs::paramStr(P, 0), fs::paramStr(P, 1), fs::paramStr(P, 2), TNameType(fs::paramInt64(P, 3)));
    else if (N == u"GETUNIQUEDIRNAME")
        result = GetUniqueDirName(fs::paramStr(P, 0), fs::paramStr(P, 1), TNameType(fs::paramInt64(P, 2)));
    else if (N == u"CREATEUNIQUEDIR")
        result = CreateUniqueDir(fs::paramStr(P, 0), fs::paramStr(P, 1), TNameType(fs::paramInt64(P, 2)));
    else if (N == u"GETTEMPDIR")
        result = GetTempDir();
    else if (N == u"GETLOCALTEMPDIR")
        result = GetLocalTempDir();
    else if (N == u"GETCURRENTDIR")
        result = QDir::currentPath();
    else if (N == u"FILEWRITE")
        result = fsFuncUnitFiles::writeText(int(fs::paramInt64(P, 0)), P.Value(1), fs::paramInt64(P, 2));
    else if (N == u"FILEWRITESTRING")
        result = FileWriteString(int(fs::paramInt64(P, 0)), fs::paramStr(P, 1), int(fs::paramInt64(P, 2)));
    else if (N == u"FILEREAD")
        result = fsFuncUnitFiles::readText(int(fs::paramInt64(P, 0)), fs::paramInt64(P, 1));
    else if (N == u"FILEAGE")
        result = fsFuncUnitFiles::fileAge(fs::paramStr(P, 0));
    else if (N == u"FILEGETDATE")
        result = fsFuncUnitFiles::fileGetDate(int(fs::paramInt64(P, 0)));
    else if (N == u"FILEDATETIME")
        result = fsFuncUnitFiles::fileDateTime(fs::paramStr(P, 0));
    else if (N == u"FILEDATETODATETIME")
        result = FileDateToDateTime(int(fs::paramInt64(P, 0)));
    else if (N == u"CLEARANDDELDIRS")
        result = ClearAndDelDirs(fs::paramStr(P, 0), int(fs::paramInt64(P, 1)), fs::paramBool(P, 2), fs::paramBool(P, 3), fs::paramBool(P, 4));
    else if (N == u"CLEARANDDELDIRSTHREADED")
        ClearAndDelDirsThreaded(fs::paramStr(P, 0), int(fs::paramInt64(P, 1)), fs::paramBool(P, 2), fs::paramBool(P, 3), fs::paramBool(P, 4));
    else if (N == u"EXTRACTFILEPATH")
        result = fsFuncUnitFiles::extractFilePath(fs::paramStr(P, 0));
    else if (N == u"EXTRACTFILEDIR")
        result = fsFuncUnitFiles::extractFileDir(fs::paramStr(P, 0));
    else if (N == u"EXTRACTFILEDRIVE")
        result = fsFuncUnitFiles::extractFileDrive(fs::paramStr(P, 0));
    else if (N == u"EXTRACTFILENAME")
        result = fsFuncUnitFiles::extractFileName(fs::paramStr(P, 0));
    else if (N == u"EXTRACTFILENAMEWITHOUTEXT")
        result = ExtractFileNameWithoutExt(fs::paramStr(P, 0), fs::paramBool(P, 1));
    else if (N == u"EXTRACTFILEEXT") {
        const QString name = fs::paramStr(P, 0);
        const qsizetype dot = fsFuncUnitFiles::extensionDot(name);
        // The extension keeps its dot, so "a.txt" gives ".txt" and the result can be handed to
        // ChangeFileExt as it is.
        result = dot < 0 ? QString() : name.mid(dot);
    } else if (N == u"CHANGEFILEPATH")
        result = fsFuncUnitFiles::changeFilePath(fs::paramStr(P, 0), fs::paramStr(P, 1));
    else if (N == u"CHANGEFILEEXT")
        result = fsFuncUnitFiles::changeFileExt(fs::paramStr(P, 0), fs::paramStr(P, 1));
    else if (N == u"STRINGTOFILE")
        fsFuncUnitFiles::stringToFile(fs::paramStr(P, 0), fs::paramStr(P, 1));
    else if (N == u"FILETOSTRING")
        result = fsFuncUnitFiles::fileToString(fs::paramStr(P, 0));
    else if (N == u"FILEEXISTS")
        result = fsFuncUnitFiles::fileExists(fs::paramStr(P, 0));
    else if (N == u"DIRECTORYEXISTS")
        result = fsFuncUnitFiles::directoryExists(fs::paramStr(P, 0));
    else if (N == u"CLEARDIR")
        result = fsFuncUnitFiles::clearDir(fs::paramStr(P, 0));
    else if (N == u"DELETEDIR")
        result = fsFuncUnitFiles::deleteDir(fs::paramStr(P, 0));
    else if (N == u"COPYFILE")
        fsFuncUnitFiles::copyRegularFile(fs::paramStr(P, 0), fs::paramStr(P, 1), !fs::paramBool(P, 2));
    else if (N == u"MOVEFILE")
        QFile::rename(fs::paramStr(P, 0), fs::paramStr(P, 1));
    else if (N == u"FILECOPY")
        result = fsFuncUnitFiles::fileCopy(fs::paramStr(P, 0), fs::paramStr(P, 1), fs::paramBool(P, 2));
    else if (N == u"FILEMOVE")
        result = fsFuncUnitFiles::fileMove(fs::paramStr(P, 0), fs::paramStr(P, 1), fs::paramBool(P, 2));
    else if (N == u"RENAMEFILE")
        result = QFile::rename(fs::paramStr(P, 0), fs::paramStr(P, 1));
    else if (N == u"CORRECTFILENAME")
        result = CorrectFilename(fs::paramStr(P, 0), fs::paramBool(P, 1));
    else if (N == u"GETFILELIST")
        GetFileList(fs::paramStr(P, 0), fsFuncUnitFiles::fileList(P, 1), fs::paramStr(P, 2), fs::paramBool(P, 3), fs::paramBool(P, 4), fs::paramBool(P, 5),
                    fs::paramBool(P, 6), fsFuncUnitFiles::fileDate(P, 7));
    else if (N == u"GETFILELIST1")
        GetFileList(fs::paramStr(P, 0), fsFuncUnitFiles::fileList(P, 1), fs::paramStr(P, 2), fs::paramStr(P, 3), fs::paramBool(P, 4), fs::paramBool(P, 5),
                    fs::paramBool(P, 6), fs::paramBool(P, 7), fsFuncUnitFiles::fileDate(P, 8));
    else if (N == u"GETDIRLIST")
        GetDirList(fs::paramStr(P, 0), fsFuncUnitFiles::fileList(P, 1), fs::paramStr(P, 2), fs::paramBool(P, 3), int(fs::paramInt64(P, 4)), fs::paramBool(P, 5));
    else if (N == u"GETDIRLIST1")
        GetDirList(fs::paramStr(P, 0), fsFuncUnitFiles::fileList(P, 1), fs::paramStr(P, 2), fs::paramStr(P, 3), fs::paramBool(P, 4), int(fs::paramInt64(P, 5)),
                   fs::paramBool(P, 6));
    else if (N == u"MATCHESMASK")
        result = MatchesMask(AsString(P.Value(0)), AsString(P.Value(1)));
    else if (N == u"GETAPPLOCALDATAFOLDER")
        result = GetAppLocalDataFolder();
    else if (N == u"CANEXCLUSIVEOPEN")
        result = CanExclusiveOpen(fs::paramStr(P, 0));
    return result;
}
