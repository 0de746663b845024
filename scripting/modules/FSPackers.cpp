/*
 * Gives user scripts archive packing and unpacking. TCallMethodPackers declares the classes, enums
 * and functions to the script engine and then answers every call by upper-case name: a call
 * without a class goes to callFunction, which passes it to the shared zip, zlib and 7-Zip
 * routines, and a call on a TAbZipKit goes to callKit. The kit keeps one libzip handle open
 * between calls; additions and deletions stay pending in it until the archive is closed or saved,
 * and item indexes and tags hold only that long. TJvCABFile lists and unpacks an archive through
 * the shared readers instead and keeps no handle.
 */
#include "scripting/modules/FSPackers.h"

#include "core/Exception.h"
#include "core/Progress.h"
#include "core/kmVariants.h"
#include "core/kmZIPUnit.h"
#include "core/kmZIPUnit_p.h"
#include "core/kmZLIBUtils.h"
#include "platform/script/fsArgs.h"
#include "platform/script/fsScript.h"
#include "platform/script/fsStreams.h"
#include "platform/script/fsStringList.h"
#include "core/Variants.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <zip.h>

#include <algorithm>
#include <iterator>

namespace fsPackers {
namespace {

const QString PackersCategory = QStringLiteral("Packers(Kimbra)");

// The wait window a script passes, nil for none.
IProgress* waitArg(const TfsMethodParams& p, int i) { return fs::paramOptional<IProgress>(p, i); }

// Gives back a copy, so the packing routines work on their own list and the script's object is
// left as it was. A null list becomes an empty one, which the callers pass on like any other.
TStringList listArg(const TfsMethodParams& p, int i)
{
    const TStringList* list = fs::paramOptional<TStringList>(p, i);
    return list ? *list : TStringList();
}

// The text comes from the error state held inside the handle, so it must be read before the handle
// is discarded and before another libzip call on it replaces the state.
QString errorOf(zip_t* z) { return QString::fromLocal8Bit(zip_error_strerror(zip_get_error(z))); }

// The bytes of one item, CRC checked by libzip at its end.
QByteArray readItem(zip_t* z, qint64 index, const QString& name)
{
    // Index addresses the item; the name serves the error text alone. Flags of 0 ask for the
    // current, decompressed content, and an encrypted item is decoded with the default password
    // that archive() sets on the handle.
    zip_file_t* f = zip_fopen_index(z, zip_uint64_t(index), 0);
    if (!f)
        throw Exception(QStringLiteral("Ошибка чтения архива: ") + name + QStringLiteral(": ") + errorOf(z));
    QByteArray data;
    char buffer[65536];
    for (;;) {
        const zip_int64_t n = zip_fread(f, buffer, sizeof buffer);
        if (n < 0) {
            // The error belongs to the open item, so its text is copied before zip_fclose releases
            // that item.
            const QString text = QString::fromLocal8Bit(zip_error_strerror(zip_file_get_error(f)));
            zip_fclose(f);
            throw Exception(QStringLiteral("Ошибка чтения архива: ") + name + QStringLiteral(": ") + text);
        }
        // Zero means the end of the item, and a negative count was handled above. The loop
        // therefore ends after the last full or partial block, and an empty item gives an empty
        // array. The whole item is held in memory.
        if (n == 0)
            break;
        data.append(buffer, qsizetype(n));
    }
    zip_fclose(f);
    return data;
}

// DOS date and time words of a local time and back.
quint32 dosDateTime(const QDateTime& t)
{
    const QDate d = t.date();
    const QTime h = t.time();
    if (!t.isValid() || d.year() < 1980)
        return (1u << 16) | (1u << 5) | 1u; // 1980-01-01
    // The date goes into the high word and the time into the low one, with seconds halved. For
    // 2024-03-15 14:30:45 the date word is 44*512 + 3*32 + 15 = 22639 and the time word is 14*2048
    // + 30*32 + 22 = 29654. The halving drops the odd second, so 45 comes back as 44.
    return (quint32((d.year() - 1980) << 9 | d.month() << 5 | d.day()) << 16)
         | quint32(h.hour() << 11 | h.minute() << 5 | h.second() / 2);
}

// Undoes the packing: date word 22639 gives 1980 + 44, month 3, day 15, and time word 29654 gives
// 14:30:44. A time out of range, such as a seconds field of 30 that would mean 60, becomes
// midnight so that the date survives. An impossible date, such as month 0, gives an invalid
// QDateTime.
QDateTime fromDos(quint16 date, quint16 time)
{
    const QDate d(1980 + (date >> 9), (date >> 5) & 15, date & 31);
    const QTime h((time >> 11) & 31, (time >> 5) & 63, (time & 31) * 2);
    return QDateTime(d, h.isValid() ? h : QTime(0, 0));
}

// The script's archive kinds (atUnknown, atZip, atSpannedZip, atSelfExtZip, atTar, atGzip,
// atGzippedTar, atCab, atBzip2, atBzippedTar) as the archive routines know them.
TAbArchiveType archiveTypeArg(const TfsMethodParams& p, int i)
{
    // A missing or null argument means zip, the default in the script declarations.
    const QVariant v = p.Value(i);
    if (!v.isValid() || VarIsNull(v))
        return atZip;
    // The position in this table is the script's enum value, so its order must follow the
    // TAbArchiveType list registered in the module constructor. Values 1, 2 and 3 (plain, spanned
    // and self-extracting zip) are all handled as atZip; 4 gives atTar.
    static const TAbArchiveType types[] = {atUnknown, atZip, atZip, atZip, atTar, atGzip, atGzippedTar, atCab, atBzip2, atBzippedTar};
    const int k = AsInteger(v);
    // A number outside the table, such as -1 or 10, becomes atUnknown instead of reading past the
    // array.
    return k >= 0 && k < int(std::size(types)) ? types[k] : atUnknown;
}

TfsStream* streamArg(const TfsMethodParams& p, int i) { return fs::paramAs<TfsStream>(p, i); }

} // namespace
} // namespace fsPackers

// ---- TAbArchiveItem ----------------------------------------------------------------------------------

QString TAbArchiveItem::DiskPath() const
{
    // The result keeps its trailing slash: "a/b/c.txt" has its last slash at 3, so four
    // characters, "a/b/", remain. Without a slash lastIndexOf gives -1 and the path is empty.
    const QString n = QDir::fromNativeSeparators(DiskFileName);
    return n.left(n.lastIndexOf(u'/') + 1);
}

QString TAbArchiveItem::StoredPath() const
{
    // Same cut as in DiskPath, applied to the name inside the archive.
    const QString n = QDir::fromNativeSeparators(FileName);
    return n.left(n.lastIndexOf(u'/') + 1);
}

QDateTime TAbArchiveItem::LastModTimeAsDateTime() const { return fsPackers::fromDos(LastModFileDate, LastModFileTime); }

// The item stores no date of its own, just the two DOS words, so a time set here reads back with
// even seconds, and setting either word separately also moves the combined time.
void TAbArchiveItem::SetLastModTimeAsDateTime(const QDateTime& value)
{
    const quint32 dos = fsPackers::dosDateTime(value);
    LastModFileDate = quint16(dos >> 16);
    LastModFileTime = quint16(dos & 0xFFFF);
}

// ---- TAbZipKit ------------------------------------------------------------------------------------------

TAbZipKit::TAbZipKit(QObject* parent) : QObject(parent) {}

// Closing writes whatever is still pending, so destroying the kit saves its changes. That write
// can throw, and an exception leaving a destructor ends the program, so the failure goes to the
// log instead. Code that must know about a failed write has to call CloseArchive or Save itself
// beforehand.
TAbZipKit::~TAbZipKit()
{
    try {
        CloseArchive();
    } catch (const std::exception& e) {
        qWarning() << "TAbZipKit:" << ExceptionMessage(e);
    }
}

void TAbZipKit::SetFileName(const QString& value)
{
    // Setting the name of the archive that is already open does nothing, which keeps its pending
    // changes and tags. After CloseArchive the name is still remembered but m_zip is null, so
    // setting the same name again opens it anew.
    if (value == m_fileName && m_zip)
        return;
    if (value.isEmpty())
        CloseArchive();
    else
        OpenArchive(value);
}

void TAbZipKit::OpenArchive(const QString& aFileName)
{
    // The previous archive is written out first. If that throws, the new one is not opened.
    CloseArchive();
    int error = 0;
    // ZIP_CREATE makes a missing file a new, empty archive instead of an error; nothing is put on
    // disk until the archive is closed.
    zip_t* z = zip_open(QFile::encodeName(aFileName).constData(), ZIP_CREATE, &error);
    if (!z) {
        // No handle exists after a failed open, so errorOf cannot be used; the text is built from
        // the bare error code, and the temporary error object has to be released.
        zip_error_t e;
        zip_error_init_with_code(&e, error);
        const QString text = QString::fromLocal8Bit(zip_error_strerror(&e));
        zip_error_fini(&e);
        throw Exception(QStringLiteral("Не удалось открыть архив ") + aFileName + QStringLiteral(": ") + text);
    }
    // Both members are set after success only. After a failed open the kit is closed and
    // m_fileName still holds the earlier name.
    m_zip = z;
    m_fileName = aFileName;
}

// This is the point where libzip carries out the pending work: files queued by AddFilesEx are
// read, packed and written during zip_close. Calling it on a closed kit does nothing.
void TAbZipKit::CloseArchive()
{
    if (!m_zip)
        return;
    // The member is cleared before the risky call, so the kit counts as closed even when writing
    // fails, and a second close, such as the one in the destructor, does not touch the handle
    // again.
    zip_t* z = std::exchange(m_zip, nullptr);
    // Tags are item indexes of this handle and mean nothing for the next one.
    m_tagged.clear();
    if (zip_close(z) != 0) {
        // A failed zip_close leaves the handle alive, so it must be discarded here or it leaks.
        // The text is taken first because it lives in the handle. Discarding drops the pending
        // changes.
        const QString text = fsPackers::errorOf(z);
        zip_discard(z);
        throw Exception(QStringLiteral("Не удалось записать архив ") + m_fileName + QStringLiteral(": ") + text);
    }
}

// libzip writes on closing, so saving means closing and opening again. Afterwards the tags are
// gone and the indexes may have moved: with items 0, 1 and 2 and item 1 deleted, the old item 2 is
// now item 1. Callers must fetch a new handle through archive().
void TAbZipKit::Save()
{
    if (!m_zip)
        return;
    const QString name = m_fileName;
    CloseArchive();
    OpenArchive(name);
}

// The editing methods call this once, after their last use of the handle. With AutoSave on, the
// handle is replaced here, so a call from inside one of their loops would leave them working on a
// closed archive.
void TAbZipKit::changed()
{
    if (AutoSave)
        Save();
}

zip_t* TAbZipKit::archive() const
{
    // Methods that cannot work without an archive go through here and so get this exception
    // instead of a null handle. ItemNames and FindFile look at m_zip themselves and stay quiet on
    // a closed kit.
    if (!m_zip)
        throw Exception(QStringLiteral("Архив не открыт"));
    // The password may be set after the archive was opened: it is taken at each use.
    zip_set_default_password(m_zip, Password.isEmpty() ? nullptr : Password.toUtf8().constData());
    return m_zip;
}

// Called for each item after it is added or replaced, as libzip keeps the encryption setting per
// item. Without a password the item's setting is left alone. It uses m_zip directly, so the caller
// must already have an open archive.
void TAbZipKit::encrypt(qint64 Index)
{
    if (Password.isEmpty())
        return;
    if (zip_file_set_encryption(m_zip, zip_uint64_t(Index), ZIP_EM_AES_256, Password.toUtf8().constData()) < 0)
        throw Exception(QStringLiteral("Ошибка шифрования архива: ") + fsPackers::errorOf(m_zip));
}

// An empty BaseDirectory means the process's current folder, looked up anew at each call, so
// changing that folder between two calls changes where files are sought and written.
QString TAbZipKit::baseDir() const { return BaseDirectory.isEmpty() ? QDir::currentPath() : BaseDirectory; }

QStringList TAbZipKit::ItemNames() const
{
    // A closed kit gives an empty list. An item deleted but not yet saved has no name and is left
    // out, so until the save a position in this list can differ from the item's index in the
    // archive. Use FindFile to get an index.
    QStringList names;
    if (!m_zip)
        return names;
    const zip_int64_t n = zip_get_num_entries(m_zip, 0);
    for (zip_int64_t k = 0; k < n; ++k)
        if (const char* name = zip_get_name(m_zip, zip_uint64_t(k), ZIP_FL_ENC_GUESS))
            names << QString::fromUtf8(name);
    return names;
}

// The common selection step for extracting, deleting, freshening and tagging. It returns indexes
// in ascending order, valid until the archive is closed or saved. An item must match FileMask and
// must not match ExclusionMask; an empty ExclusionMask excludes nothing.
QList<qint64> TAbZipKit::matching(const QString& FileMask, const QString& ExclusionMask) const
{
    QList<qint64> found;
    zip_t* z = archive();
    const zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t k = 0; k < n; ++k) {
        const char* raw = zip_get_name(z, zip_uint64_t(k), ZIP_FL_ENC_GUESS);
        // Items with a pending deletion still count in n but have no name.
        if (!raw)
            continue;
        const QString name = QString::fromUtf8(raw);
        if (kmzip::itemMatchesMasks(name, FileMask)
            && (ExclusionMask.isEmpty() || !kmzip::itemMatchesMasks(name, ExclusionMask)))
            found << k;
    }
    return found;
}

// Compares the whole stored name, folders included, without regard to case: "A.TXT" finds "a.txt"
// but not "docs/a.txt". The result is -1 both for an unknown name and for a closed archive.
int TAbZipKit::FindFile(const QString& aFileName) const
{
    if (!m_zip)
        return -1;
    const zip_int64_t k = zip_name_locate(m_zip, aFileName.toUtf8().constData(), ZIP_FL_NOCASE | ZIP_FL_ENC_GUESS);
    return int(k);
}

// Works in two passes: the first turns indexes into target paths under the base folder, the second
// creates folders and writes files. An error in the second pass stops the run, and files written
// before it stay on disk.
void TAbZipKit::extract(const QList<qint64>& indexes)
{
    zip_t* z = archive();
    struct Target { qint64 index; QString name; QString path; bool dir; };
    std::vector<Target> targets;
    const QString base = baseDir();
    // Every item is checked before anything is written.
    for (qint64 k : indexes) {
        const QString name = QString::fromUtf8(zip_get_name(z, zip_uint64_t(k), ZIP_FL_ENC_GUESS));
        const QString safe = kmzip::safeItemPath(name);
        const bool dir = name.endsWith(u'/') || name.endsWith(u'\\');
        // Items for which safeItemPath gives no path are passed over silently. Folder items matter
        // only when paths are restored.
        if (safe.isEmpty() || (dir && !(ExtractOptions & eoRestorePath)))
            continue;
        // With eoRestorePath "docs/2024/a.txt" keeps its folders under the base; without it only
        // "a.txt" is left. Then items of the same file name from different folders share one
        // target, and the one with the higher index is written last.
        const QString relative = (ExtractOptions & eoRestorePath) ? safe : safe.mid(safe.lastIndexOf(u'/') + 1);
        targets.push_back({k, name, QDir(base).filePath(relative), dir});
    }
    for (const Target& t : targets) {
        const QString folder = t.dir ? t.path : QFileInfo(t.path).absolutePath();
        // An existing folder is accepted as it is; a missing one is created only with eoCreateDirs
        // and is an error without it.
        if (!QDir(folder).exists() && (!(ExtractOptions & eoCreateDirs) || !QDir().mkpath(folder)))
            throw Exception(QStringLiteral("Не удалось создать папку ") + folder);
        if (t.dir)
            continue;
        const QByteArray data = fsPackers::readItem(z, t.index, t.name);
        // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
        // leaves an earlier file of that name untouched.
        QSaveFile out(t.path);
        if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit())
            throw Exception(QStringLiteral("Не удалось записать файл ") + t.path + QStringLiteral(": ") + out.errorString());
    }
}

// Extracts a single item by index. Unlike extract, it ignores ExtractOptions: the target folder is
// created without eoCreateDirs, and the path is not shortened. NewName, when given, replaces the
// whole stored name and is taken relative to the base folder.
void TAbZipKit::ExtractAt(int Index, const QString& NewName)
{
    zip_t* z = archive();
    const char* raw = zip_get_name(z, zip_uint64_t(Index), ZIP_FL_ENC_GUESS);
    // The second half also catches an index past the end and an item whose deletion is pending,
    // since libzip gives no name for either.
    if (Index < 0 || !raw)
        throw Exception(QStringLiteral("Индекс списка вне диапазона: %1").arg(Index));
    const QString target = QDir(baseDir()).filePath(NewName.isEmpty() ? QString::fromUtf8(raw) : NewName);
    QDir().mkpath(QFileInfo(target).absolutePath());
    const QByteArray data = fsPackers::readItem(z, Index, QString::fromUtf8(raw));
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit())
        throw Exception(QStringLiteral("Не удалось записать файл ") + target + QStringLiteral(": ") + out.errorString());
}

void TAbZipKit::ExtractFilesEx(const QString& FileMask, const QString& ExclusionMask)
{
    extract(matching(FileMask, ExclusionMask));
}

void TAbZipKit::ExtractTaggedItems()
{
    // The tags come out of the set in no fixed order. Sorting restores archive order, so when two
    // items share a target the result is the same on every run.
    QList<qint64> tagged = m_tagged.values();
    std::sort(tagged.begin(), tagged.end());
    extract(tagged);
}

QByteArray TAbZipKit::ExtractToBytes(const QString& aFileName)
{
    // On a closed kit FindFile gives -1, so the script sees the file-not-found message here and
    // not the one about an archive that is not open.
    const int k = FindFile(aFileName);
    if (k < 0)
        throw Exception(QStringLiteral("Файл не найден в архиве: ") + aFileName);
    return fsPackers::readItem(archive(), k, aFileName);
}

// The test is simply reading: each tagged item is unpacked in full and its data dropped. The first
// damaged item ends the test with readItem's exception, and a normal return means that all were
// readable. Items deleted in the meantime have no name and are skipped.
void TAbZipKit::TestTaggedItems()
{
    zip_t* z = archive();
    for (qint64 k : m_tagged)
        if (const char* raw = zip_get_name(z, zip_uint64_t(k), ZIP_FL_ENC_GUESS))
            fsPackers::readItem(z, k, QString::fromUtf8(raw));
}

// Finds the files on disk under the base folder and queues them; the masks of ExclusionMask are
// compared with the bare file name, not with its path. The result reaches the disk when the
// archive is closed or saved.
void TAbZipKit::AddFilesEx(const QString& FileMask, const QString& ExclusionMask, int)
{
    zip_t* z = archive();
    const QStringList files = kmzip::filesForName(FileMask, baseDir(), StoreOptions & soRecurse);
    // libzip takes 1 to 9 as the deflate level and 0 as its own default, so doNormal and doInvalid
    // both end up with the default level.
    const int level = DeflationOption == doMaximum ? 9 : DeflationOption == doFast ? 2 : DeflationOption == doSuperFast ? 1 : 0;
    for (const QString& file : files) {
        const QString fileName = QFileInfo(file).fileName();
        if (!ExclusionMask.isEmpty() && kmzip::fileNameMatchesMasks(fileName, ExclusionMask))
            continue;
        // The archive may lie in the folder being packed, and a mask such as *.* would then pick
        // it up; it must not become an item of itself.
        if (QFileInfo(file).absoluteFilePath() == QFileInfo(m_fileName).absoluteFilePath())
            continue;
        const QString item = (StoreOptions & soStripPath) ? fileName : kmzip::itemNameForFile(file, BaseDirectory);
        const bool present = zip_name_locate(z, item.toUtf8().constData(), ZIP_FL_NOCASE | ZIP_FL_ENC_GUESS) >= 0;
        // An item already present is left alone unless soReplace or soFreshen is set. Either one
        // overwrites it here without comparing dates; the date check is in freshen.
        if (present && !(StoreOptions & (soReplace | soFreshen)))
            continue;
        // The source only refers to the file: libzip reads it while closing the archive, so the
        // file must still exist, with its final content, at that moment. Offset 0 and length -1
        // take it whole.
        zip_source_t* src = zip_source_file(z, QFile::encodeName(file).constData(), 0, -1);
        if (!src)
            throw Exception(QStringLiteral("Не удалось открыть файл ") + file + QStringLiteral(": ") + fsPackers::errorOf(z));
        const zip_int64_t k = zip_file_add(z, item.toUtf8().constData(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        if (k < 0) {
            // A successful zip_file_add hands the source over to the archive. Only after a failure
            // does it still belong to this code and have to be freed.
            zip_source_free(src);
            throw Exception(QStringLiteral("Не удалось добавить файл ") + file + QStringLiteral(": ") + fsPackers::errorOf(z));
        }
        zip_set_file_compression(z, zip_uint64_t(k), ZIP_CM_DEFLATE, zip_uint32_t(level));
        // The file's own time is stored, which is the value freshen later compares with the file
        // on disk.
        zip_file_set_mtime(z, zip_uint64_t(k), QFileInfo(file).lastModified().toSecsSinceEpoch(), 0);
        encrypt(k);
    }
    changed();
}

// Adds one item from memory; an item stored under the same name is overwritten whatever
// StoreOptions says. Data itself need not outlive the call, because a private copy is queued.
void TAbZipKit::AddFromBytes(const QString& NewName, const QByteArray& Data)
{
    zip_t* z = archive();
    // libzip keeps the buffer until the archive is written.
    void* copy = malloc(size_t(qMax<qsizetype>(Data.size(), 1)));
    memcpy(copy, Data.constData(), size_t(Data.size()));
    // The last argument gives the copy to the source. From here on zip_source_free releases both,
    // and the direct free is right only when no source was created.
    zip_source_t* src = zip_source_buffer(z, copy, zip_uint64_t(Data.size()), 1);
    if (!src) {
        free(copy);
        throw Exception(QStringLiteral("Ошибка записи архива: ") + fsPackers::errorOf(z));
    }
    const zip_int64_t k = zip_file_add(z, NewName.toUtf8().constData(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (k < 0) {
        zip_source_free(src);
        throw Exception(QStringLiteral("Не удалось добавить ") + NewName + QStringLiteral(": ") + fsPackers::errorOf(z));
    }
    encrypt(k);
    changed();
}

// Until the archive is saved the other items keep their indexes. With AutoSave on it is saved at
// once and later items move down by one, so a script deleting several items by index should go
// from the highest to the lowest.
void TAbZipKit::DeleteAt(int Index)
{
    if (Index < 0 || zip_delete(archive(), zip_uint64_t(Index)) != 0)
        throw Exception(QStringLiteral("Индекс списка вне диапазона: %1").arg(Index));
    m_tagged.remove(Index);
    changed();
}

void TAbZipKit::DeleteFilesEx(const QString& FileMask, const QString& ExclusionMask)
{
    // The matches are collected before the first deletion, and the save waits until after the
    // loop, so the indexes stay valid throughout. Using m_zip directly is fine because matching
    // has already thrown if no archive is open.
    for (qint64 k : matching(FileMask, ExclusionMask)) {
        zip_delete(m_zip, zip_uint64_t(k));
        m_tagged.remove(k);
    }
    changed();
}

void TAbZipKit::DeleteTaggedItems()
{
    zip_t* z = archive();
    for (qint64 k : std::as_const(m_tagged))
        zip_delete(z, zip_uint64_t(k));
    // The set is emptied after the loop even without AutoSave, since its indexes now point at
    // deleted items.
    m_tagged.clear();
    changed();
}

// Replaces items by newer files from disk and adds nothing new. An item without a matching file
// under the base folder stays as it is.
void TAbZipKit::freshen(const QList<qint64>& indexes)
{
    zip_t* z = archive();
    for (qint64 k : indexes) {
        const QString name = QString::fromUtf8(zip_get_name(z, zip_uint64_t(k), ZIP_FL_ENC_GUESS));
        // The file is always sought under its stored path, whatever eoRestorePath says, so files
        // that were extracted without their folders are not found here.
        const QFileInfo disk(QDir(baseDir()).filePath(kmzip::safeItemPath(name)));
        zip_stat_t st;
        if (!disk.isFile() || zip_stat_index(z, zip_uint64_t(k), 0, &st) != 0)
            continue;
        // Compared in whole seconds, and the file must be strictly newer: equal times leave the
        // item unchanged.
        if (disk.lastModified().toSecsSinceEpoch() <= qint64(st.mtime))
            continue;
        zip_source_t* src = zip_source_file(z, QFile::encodeName(disk.absoluteFilePath()).constData(), 0, -1);
        // Replacing keeps the item's index and name, so the remaining indexes stay valid. As with
        // adding, the source belongs to the archive on success and must be freed here after a
        // failure.
        if (!src || zip_file_replace(z, zip_uint64_t(k), src, 0) != 0) {
            if (src)
                zip_source_free(src);
            throw Exception(QStringLiteral("Не удалось обновить ") + name + QStringLiteral(": ") + fsPackers::errorOf(z));
        }
        zip_file_set_mtime(z, zip_uint64_t(k), disk.lastModified().toSecsSinceEpoch(), 0);
        encrypt(k);
    }
    changed();
}

void TAbZipKit::FreshenFilesEx(const QString& FileMask, const QString& ExclusionMask)
{
    freshen(matching(FileMask, ExclusionMask));
}

// No sorting is needed here, since each item is compared and replaced independently of the others.
void TAbZipKit::FreshenTaggedItems() { freshen(m_tagged.values()); }

// Adds to the tags already set. Tags hold indexes, so they last until the archive is closed or
// saved; with AutoSave on, any editing method clears them.
void TAbZipKit::TagItems(const QString& FileMask)
{
    for (qint64 k : matching(FileMask, QString()))
        m_tagged.insert(k);
}

void TAbZipKit::UnTagItems(const QString& FileMask)
{
    for (qint64 k : matching(FileMask, QString()))
        m_tagged.remove(k);
}

// ---- TJvCABFile ----------------------------------------------------------------------------------------

TJvCABFile::TJvCABFile(QObject* parent) : QObject(parent), m_files(new TfsStringList(this)) {}

// The list was created as a child of this object, so it is destroyed with it.
QObject* TJvCABFile::FilesObject() const { return m_files; }

void TJvCABFile::SetFileName(const QString& value)
{
    // The name is kept even when the file does not exist yet; the list is then just empty.
    // ExtractAll and ExtractFile use this name later.
    m_fileName = value;
    m_files->List.Clear();
    if (value.isEmpty() || !QFileInfo::exists(value))
        return;
    std::unique_ptr<kmzip::ArchiveReader> reader = kmzip::openReader(kmzip::sourceOfFile(value));
    kmzip::ItemInfo info;
    while (reader->next(info))
        if (info.isFile && !info.isDir)
            m_files->List.Add(info.name);
}

// The result is fixed, so a failure can reach the script only as an exception, and true says
// nothing about how many files were written.
bool TJvCABFile::ExtractAll(const QString& DestPath)
{
    ZipExtractFiles(m_fileName, DestPath);
    return true;
}

bool TJvCABFile::ExtractFile(const QString& FileName, const QString& DestPath)
{
    // The name as stored, not as a mask.
    const QString wanted = QDir::fromNativeSeparators(FileName);
    // Each call opens the archive anew and runs through its items, so it does not depend on the
    // list built by SetFileName.
    std::unique_ptr<kmzip::ArchiveReader> reader = kmzip::openReader(kmzip::sourceOfFile(m_fileName));
    struct Quiet : kmzip::ProgressSink
    {
        bool cancelled() override { return false; }
    } sink;
    // The whole stored path must be equal, apart from case and separators: "a.txt" does not select
    // "docs/a.txt". When nothing matches, nothing is written and the method returns false.
    const QStringList written = kmzip::extractTo(*reader, DestPath, [&wanted](const kmzip::ItemInfo& i) {
        return QDir::fromNativeSeparators(i.name).compare(wanted, Qt::CaseInsensitive) == 0;
    }, sink);
    return !written.isEmpty();
}

// ---- The module ---------------------------------------------------------------------------------------------

TCallMethodPackers::TCallMethodPackers(TfsScript* AScript) : TfsRTTIModule(AScript)
{
    // One handler of each kind serves every class and function registered below; they tell the
    // calls apart by class, name and instance. A declaration added here therefore also needs its
    // branch in CallMethod, callKit, callFunction, GetProp or SetProp, or it gives an empty value.
    const TfsCallMethodEvent call = Method(&TCallMethodPackers::CallMethod);
    const TfsGetValueEvent get = Getter(&TCallMethodPackers::GetProp);
    const TfsSetValueEvent set = Setter(&TCallMethodPackers::SetProp);

    // The order gives the numbers that ZLibCompress receives: clNone 0, clFastest 1, clDefault 2,
    // clMax 3.
    AScript->AddEnum(QStringLiteral("TCompressionLevel"), QStringLiteral("clNone, clFastest, clDefault, clMax"));
    AScript->AddClass(QStringLiteral("TObjectList"), QStringLiteral("TList"));

    TfsClassVariable* cab = AScript->AddClass(QStringLiteral("TJvCABFile"), QStringLiteral("TComponent"),
                                              &TJvCABFile::staticMetaObject);
    cab->AddConstructor(QStringLiteral("constructor Create(AOwner: TComponent)"), call);
    cab->AddMethod(QStringLiteral("function ExtractAll(DestPath: string): Boolean"), call);
    cab->AddMethod(QStringLiteral("function ExtractFile(FileName: string; DestPath: string): Boolean"), call);
    cab->AddPublishedProperties();

    TfsClassVariable* zlib = AScript->AddClass(QStringLiteral("TJvZlibMultiple"), QStringLiteral("TComponent"),
                                               &TJvZlibMultiple::staticMetaObject);
    for (const char* decl : {"constructor Create(AOwner: TComponent)"})
        zlib->AddConstructor(QString::fromLatin1(decl), call);
    // These let scripts that use the class compile. CallMethod has no branch for them, so a call
    // does nothing and returns an empty value.
    for (const char* decl : {"function CompressFiles(Files: TStrings): TStream",
                             "procedure CompressFiles(Files: TStrings; FileName: string)",
                             "function CompressDirectory(Directory: string; Recursive: Boolean): TStream",
                             "procedure CompressDirectory(Directory: string; Recursive: Boolean; FileName: string)",
                             "procedure DecompressFile(FileName, Directory: string; Overwrite: Boolean; const RelativePaths: Boolean = True)",
                             "procedure ListStoredFiles(FileName : String; FileList : TStrings)",
                             "procedure DecompressStream(Stream: TStream; Directory: string; Overwrite: Boolean; const RelativePaths: Boolean = True)",
                             "procedure StopCompression", "procedure StopDecompression"})
        zlib->AddMethod(QString::fromLatin1(decl), call);
    zlib->AddProperty(QStringLiteral("CompressionPaused"), QStringLiteral("Boolean"), get, set);
    zlib->AddProperty(QStringLiteral("DeCompressionPaused"), QStringLiteral("Boolean"), get, set);
    zlib->AddPublishedProperties();

    AScript->AddEnum(QStringLiteral("TAbZipDeflationOption"), QStringLiteral("doInvalid, doNormal, doMaximum, doFast, doSuperFast"));
    AScript->AddEnumSet(QStringLiteral("TAbExtractOptions"), QStringLiteral("eoCreateDirs, eoRestorePath"));
    AScript->AddEnumSet(QStringLiteral("TAbStoreOptions"),
                        QStringLiteral("soStripDrive, soStripPath, soRemoveDots, soRecurse, soFreshen, soReplace"));
    AScript->AddEnum(QStringLiteral("TAbArchiveAction"),
                     QStringLiteral("aaFailed, aaNone, aaAdd, aaDelete, aaFreshen, aaMove, aaReplace, aaStreamAdd"));

    TfsClassVariable* item = AScript->AddClass(QStringLiteral("TAbArchiveItem"), QStringLiteral("TObject"),
                                               &TAbArchiveItem::staticMetaObject);
    item->AddMethod(QStringLiteral("function MatchesDiskName(const FileMask : string) : Boolean"), call);
    item->AddMethod(QStringLiteral("function MatchesStoredName(const FileMask : string) : Boolean"), call);
    item->AddMethod(QStringLiteral("function MatchesStoredNameEx(const FileMask : string) : Boolean"), call);
    const struct { const char* name; const char* typ; bool writable; } itemProps[] = {
        {"Action", "TAbArchiveAction", true}, {"CompressedSize", "LongInt", true}, {"CRC32", "Longint", true},
        {"DiskFileName", "string", true}, {"DiskPath", "string", false}, {"ExternalFileAttributes", "LongInt", true},
        {"FileName", "string", true}, {"IsEncrypted", "Boolean", true}, {"LastModFileDate", "Word", true},
        {"LastModFileTime", "Word", true}, {"StoredPath", "string", false}, {"Tagged", "Boolean", true},
        {"UncompressedSize", "LongInt", true}, {"LastModTimeAsDateTime", "TDateTime", true},
    };
    // DiskPath and StoredPath are computed from the file names, so they get an empty setter and
    // are read-only for scripts.
    for (const auto& p : itemProps)
        item->AddProperty(QString::fromLatin1(p.name), QString::fromLatin1(p.typ), get,
                          p.writable ? set : TfsSetValueEvent());

    TfsClassVariable* kit = AScript->AddClass(QStringLiteral("TAbZipKit"), QStringLiteral("TComponent"),
                                              &TAbZipKit::staticMetaObject);
    for (const char* decl : {
             "procedure ExtractAt(Index : Integer; const NewName : string)",
             "procedure ExtractFiles(const FileMask : string)",
             "procedure ExtractFilesEx(const FileMask, ExclusionMask : string)",
             "procedure ExtractTaggedItems",
             "procedure ExtractToStream(const aFileName : string; ToStream : TStream)",
             "procedure TestTaggedItems",
             "procedure AddFiles(const FileMask : string; SearchAttr : Integer)",
             "procedure AddFilesEx(const FileMask, ExclusionMask : string; SearchAttr : Integer)",
             "procedure AddFromStream(const NewName : string; FromStream : TStream)",
             "procedure DeleteAt(Index : Integer)",
             "procedure DeleteFiles(const FileMask : string)",
             "procedure DeleteFilesEx(const FileMask, ExclusionMask : string)",
             "procedure DeleteTaggedItems",
             "procedure FreshenFiles(const FileMask : string)",
             "procedure FreshenFilesEx(const FileMask, ExclusionMask : string)",
             "procedure FreshenTaggedItems",
             "procedure Move(aItem : TAbArchiveItem; const NewStoredPath : string)",
             "procedure Save",
             "procedure Replace(aItem : TAbArchiveItem)",
             "procedure ClearTags",
             "function FindFile(const aFileName : string) : Integer",
             "procedure TagItems(const FileMask : string)",
             "procedure UnTagItems(const FileMask : string)",
             "procedure CloseArchive",
             "procedure OpenArchive(const aFileName : string)",
         })
        kit->AddMethod(QString::fromLatin1(decl), call);
    // Registered without a setter, so scripts can read it only.
    kit->AddProperty(QStringLiteral("Spanned"), QStringLiteral("Boolean"), get);
    kit->AddPublishedProperties();
    // archiveTypeArg turns these positions into the archive routines' own values through a table,
    // so a change of order here must be made there too.
    AScript->AddEnum(QStringLiteral("TAbArchiveType"), QStringLiteral("atUnknown, atZip, atSpannedZip, atSelfExtZip,atTar, "
                                                                      "atGzip, atGzippedTar, atCab, atBzip2, atBzippedTar"));

    // callFunction reads arguments by position, so the parameter order in these texts is binding.
    // In ZipExtractS, for instance, ArchiveType is parameter 4 and WaitForm 5, counted from 0; a
    // parameter inserted before them would shift both.
    const struct { const char* decl; const char* description; } functions[] = {
        {"procedure ZLibCompress(const InpStream,OutStream :TStream; Level :TCompressionLevel=clDefault)",
         "Сжать поток InpStream в поток OutStream (zlib)"},
        {"procedure ZLibDecompress(const InpStream :TStream; const OutStream :TStream)",
         "Распаковать поток InpStream в поток OutStream (zlib)"},
        {"function ZipExtractAll(const Zipname :string; Dirname :string; WaitForm :TMyWait = nil) :string",
         "Распаковать все файлы zip-архива в папку; вернёт имена файлов"},
        {"function ZipExtractAllL(AZipStream: TStream;  Dirname :string; ArchiveType : TAbArchiveType = atZip; WaitForm "
         ":TMyWait = nil) :string",
         "Распаковать все файлы архива из потока в папку; вернёт имена файлов"},
        {"function ZipExtractAllSL(AZipStream: TStream; AOutStreamList: TObjectList; ArchiveType : TAbArchiveType = atZip; "
         "WaitForm :TMyWait = nil) :string",
         "Распаковать все файлы архива из потока в список потоков; вернёт имена файлов"},
        {"function ZipExtract(const ZipName :string; DirName :string; FileMask :string = ''; ExclusionMask :string = '';  "
         "WaitForm :TMyWait = nil) :string",
         "Распаковать файлы zip-архива по маске в папку; вернёт имена файлов"},
        {"function ZipExtractS(const ZipStream: TStream; DirName :string; FileName :string = ''; ExclusionMask :string = ''; "
         "ArchiveType : TAbArchiveType = atZip; WaitForm :TMyWait = nil) :string",
         "Распаковать файлы архива из потока по маске в папку; вернёт имена файлов"},
        {"function ZipExtractFS(const ZipName :string; AOutStream :TStream; FileName :string = ''; WaitForm :TMyWait = nil) "
         ":boolean",
         "Распаковать первый подходящий файл zip-архива в поток"},
        {"function ZipExtractSS(ZipStream: TStream; AOutStream: TStream; FileName :string = ''; ArchiveType : TAbArchiveType "
         "= atZip; WaitForm :TMyWait = nil) :boolean",
         "Распаковать первый подходящий файл архива из потока в поток"},
        {"procedure ZipAdd(const ZipName :string; SourceFileNames :string; const BaseDirectory :string = ''; Recurse "
         ":boolean=false; WaitForm :TMyWait = nil  )",
         "Добавить файлы (через ;) в zip-архив"},
        {"procedure ZipAddL(const ZipName :string; SourceFilesList :TStrings; const BaseDirectory :string = ''; Recurse "
         ":boolean=false; WaitForm :TMyWait = nil  )",
         "Добавить файлы из списка в zip-архив"},
        {"Procedure ZipAddFS(const ZipName :string; SourceStream: TStream; const FileName :string; const BaseDirectory "
         ":string = '')",
         "Добавить поток в zip-архив под именем FileName"},
        {"Procedure ZipAddSS(ZipStream: TStream; SourceStream: TStream; const FileName :string; InitSourceStream :Boolean= "
         "true; ArchiveType : TAbArchiveType = atZip )",
         "Добавить поток в архив, находящийся в потоке"},
        {"Procedure ZipAddSF(ZipStream: TStream; SourceFileNames :string; const BaseDirectory :string = ''; Recurse "
         ":boolean=false; ArchiveType : TAbArchiveType = atZip;  WaitForm :TMyWait = nil  )",
         "Добавить файлы (через ;) в архив, находящийся в потоке"},
        {"Procedure ZipAddSFL(ZipStream: TStream; SourceFilesList :tstrings; const BaseDirectory :string = ''; Recurse "
         ":boolean=false; ArchiveType : TAbArchiveType = atZip;  WaitForm :TMyWait = nil  )",
         "Добавить файлы из списка в архив, находящийся в потоке"},
        {"procedure ZipAddDir(const Zipname :string; SourceDirname :string; const BaseDirectory :string = ''; FileMask "
         ":string = ''; ExclusionMask : string = '';WaitForm :TMyWait = nil)",
         "Добавить папку в zip-архив"},
        {"procedure ZipAddDirS(ZipStream: TStream;  Dirname :string; const BaseDirectory :string = ''; FileMask :string = "
         "''; ExclusionMask : string = ''; ArchiveType : TAbArchiveType = atZip; WaitForm :TMyWait = nil)",
         "Добавить папку в архив, находящийся в потоке"},
        {"procedure SevenZipAdd(ArchiveName :string; SourceFileNames :string; const BaseDirectory :string = ''; VolumeSize: "
         "Int64 = 0; Password: String = ''; SolidBlockSize : Int64=0; NumberOfThread :cardinal=0; DictionarySize "
         ":cardinal=0; WaitForm :TMyWait = nil)",
         "Добавить файлы (через ;) в архив 7-Zip. Нужна библиотека 7z.dll"},
        {"procedure SevenZipAddL(ArchiveName :string; List :TSTrings; const BaseDirectory :string = '' ;VolumeSize: Int64 = "
         "0; Password: String = ''; SolidBlockSize : Int64=0; NumberOfThread :cardinal=0; DictionarySize :cardinal=0; "
         "WaitForm :TMyWait = nil)",
         "Добавить файлы из списка в архив 7-Zip. Нужна библиотека 7z.dll"},
        {"procedure SevenZipAddDir(ArchiveName :string; SourceDirectories :string; const BaseDirectory :string = ''; FileMask "
         ":string = ''; ExclusionMask : string = '';  VolumeSize: Int64 = 0;  Password: String = ''; SolidBlockSize : "
         "Int64=0; NumberOfThread :cardinal=0; DictionarySize :cardinal=0; WaitForm :TMyWait = nil)",
         "Добавить папки в архив 7-Zip. Нужна библиотека 7z.dll"},
        {"function SevenZipExtract(const ArchiveName :string; Directory :string; FileMask :string = ''; ExclusionMask "
         ":string = ''; Password :string = ''; WaitForm :TMyWait = nil) :string",
         "Распаковать архив 7-Zip в папку; вернёт имена файлов. Нужна библиотека 7z.dll"},
    };
    // The descriptions contain Russian text and must be decoded as UTF-8; the declarations are
    // plain ASCII, for which Latin-1 is enough.
    for (const auto& f : functions)
        AScript->AddMethod(QString::fromLatin1(f.decl), call, fsPackers::PackersCategory, QString::fromUtf8(f.description));
}

// Routes one script call. Names arrive in upper case, so the comparisons are exact. A null
// instance, or one of another class, gives an empty value instead of an error.
QVariant TCallMethodPackers::CallMethod(QObject* Instance, TfsClassVariable* ClassType, const QString& MethodName,
                                        TfsMethodParams& Params)
{
    const TfsMethodParams& P = Params;
    if (!ClassType)
        return callFunction(MethodName, Params);
    const QString cls = ClassType->UpperName;
    // Constructors are handled before the class branches because no instance exists yet. The first
    // argument is the owner and becomes the Qt parent, which will delete the new object.
    if (MethodName == u"CREATE") {
        if (cls == u"TJVCABFILE")
            return QVariant::fromValue<QObject*>(new TJvCABFile(fs::paramObject(P, 0)));
        // A packer object of no effect, so that scripts holding one keep working.
        if (cls == u"TJVZLIBMULTIPLE")
            return QVariant::fromValue<QObject*>(new TJvZlibMultiple(fs::paramObject(P, 0)));
        return QVariant();
    }
    if (cls == u"TJVCABFILE") {
        auto* cabFile = qobject_cast<TJvCABFile*>(Instance);
        if (!cabFile)
            return QVariant();
        if (MethodName == u"EXTRACTALL")
            return cabFile->ExtractAll(AsString(P.Value(0)));
        if (MethodName == u"EXTRACTFILE")
            return cabFile->ExtractFile(AsString(P.Value(0)), AsString(P.Value(1)));
        return QVariant();
    }
    if (cls == u"TABARCHIVEITEM") {
        auto* item = qobject_cast<TAbArchiveItem*>(Instance);
        if (!item)
            return QVariant();
        const QString mask = AsString(P.Value(0));
        // The disk mask is tested against the bare file name, while both stored-name methods test
        // the full name inside the archive and give the same answer.
        if (MethodName == u"MATCHESDISKNAME")
            return kmzip::fileNameMatchesMasks(QFileInfo(item->DiskFileName).fileName(), mask);
        if (MethodName == u"MATCHESSTOREDNAME" || MethodName == u"MATCHESSTOREDNAMEEX")
            return kmzip::itemMatchesMasks(item->FileName, mask);
        return QVariant();
    }
    if (cls == u"TABZIPKIT") {
        if (auto* kit = qobject_cast<TAbZipKit*>(Instance))
            return callKit(*kit, MethodName, Params);
    }
    return QVariant();
}

// Passes a script call on to the kit. FindFile is the one method here with a result; the others,
// and any name without a branch, end at the empty value below. Exceptions from the kit pass
// through to the script engine.
QVariant TCallMethodPackers::callKit(TAbZipKit& Kit, const QString& MethodName, TfsMethodParams& Params)
{
    const TfsMethodParams& P = Params;
    // MOVE and REPLACE take an item (no text) and do nothing.
    if (MethodName == u"MOVE" || MethodName == u"REPLACE")
        return QVariant();
    const QString a0 = AsString(P.Value(0));
    if (MethodName == u"EXTRACTAT")
        Kit.ExtractAt(AsInteger(P.Value(0)), AsString(P.Value(1)));
    else if (MethodName == u"EXTRACTFILES")
        Kit.ExtractFiles(a0);
    else if (MethodName == u"EXTRACTFILESEX")
        Kit.ExtractFilesEx(a0, AsString(P.Value(1)));
    else if (MethodName == u"EXTRACTTAGGEDITEMS")
        Kit.ExtractTaggedItems();
    else if (MethodName == u"TESTTAGGEDITEMS")
        Kit.TestTaggedItems();
    else if (MethodName == u"ADDFILES")
        Kit.AddFiles(a0, AsInteger(P.Value(1)));
    else if (MethodName == u"ADDFILESEX")
        Kit.AddFilesEx(a0, AsString(P.Value(1)), AsInteger(P.Value(2)));
    else if (MethodName == u"DELETEAT")
        Kit.DeleteAt(AsInteger(P.Value(0)));
    else if (MethodName == u"DELETEFILES")
        Kit.DeleteFiles(a0);
    else if (MethodName == u"DELETEFILESEX")
        Kit.DeleteFilesEx(a0, AsString(P.Value(1)));
    else if (MethodName == u"DELETETAGGEDITEMS")
        Kit.DeleteTaggedItems();
    else if (MethodName == u"FRESHENFILES")
        Kit.FreshenFiles(a0);
    else if (MethodName == u"FRESHENFILESEX")
        Kit.FreshenFilesEx(a0, AsString(P.Value(1)));
    else if (MethodName == u"FRESHENTAGGEDITEMS")
        Kit.FreshenTaggedItems();
    else if (MethodName == u"SAVE")
        Kit.Save();
    else if (MethodName == u"CLEARTAGS")
        Kit.ClearTags();
    else if (MethodName == u"FINDFILE")
        return Kit.FindFile(a0);
    else if (MethodName == u"TAGITEMS")
        Kit.TagItems(a0);
    else if (MethodName == u"UNTAGITEMS")
        Kit.UnTagItems(a0);
    else if (MethodName == u"CLOSEARCHIVE")
        Kit.CloseArchive();
    else if (MethodName == u"OPENARCHIVE")
        Kit.OpenArchive(a0);
    else if (MethodName == u"EXTRACTTOSTREAM")
        fsPackers::streamArg(P, 1)->WriteBytes(Kit.ExtractToBytes(a0));
    else if (MethodName == u"ADDFROMSTREAM")
        Kit.AddFromBytes(a0, fsPackers::streamArg(P, 1)->ReadAll());
    return QVariant();
}

QVariant TCallMethodPackers::callFunction(const QString& MethodName, TfsMethodParams& Params)
{
    const TfsMethodParams& P = Params;
    // Texts only where the declaration has them: a stream argument is no text.
    const auto arg = [&P](int i) { return AsString(P.Value(i)); };
    if (MethodName == u"ZLIBCOMPRESS") {
        // A missing level means 2, which is clDefault. Anything else is forced into 0 to 3 before
        // the cast, so 7 becomes clMax and -1 becomes clNone.
        const int level = P.Value(2).isValid() && !VarIsNull(P.Value(2)) ? AsInteger(P.Value(2)) : 2;
        ZLibCompress(fsPackers::streamArg(P, 0)->Device(), fsPackers::streamArg(P, 1)->Device(), TCompressionLevel(std::clamp(level, 0, 3)));
        return QVariant();
    }
    if (MethodName == u"ZLIBDECOMPRESS") {
        ZLibDecompress(fsPackers::streamArg(P, 0)->Device(), fsPackers::streamArg(P, 1)->Device());
        return QVariant();
    }
    if (MethodName == u"ZIPEXTRACTALL")
        return ZipExtractFiles(arg(0), arg(1), QStringLiteral("*.*"), QString(), fsPackers::waitArg(P, 2));
    if (MethodName == u"ZIPEXTRACTALLL")
        return ZipExtractFiles(fsPackers::streamArg(P, 0)->Device(), fsPackers::archiveTypeArg(P, 2), arg(1), QStringLiteral("*.*"), QString(),
                               fsPackers::waitArg(P, 3));
    if (MethodName == u"ZIPEXTRACTALLSL") {
        auto* list = fs::paramAs<TfsList>(P, 1);
        TZipStreamList items;
        // Extraction goes into a separate list first, so if it throws, the script's list still has
        // its old content.
        const QString names = ZipExtractAllSL(fsPackers::streamArg(P, 0)->Device(), fsPackers::archiveTypeArg(P, 2), items, fsPackers::waitArg(P, 3));
        // The list owns its streams, as an object list does.
        for (const QVariant& old : std::as_const(list->Items))
            if (QObject* o = qvariant_cast<QObject*>(old); o && o->parent() == list)
                delete o;
        list->Items.clear();
        for (const auto& item : items) {
            // The list as parent makes the new stream its property, which the deletion above
            // relies on when the same list is used again. The script must not keep such a stream
            // beyond the list's life or its next filling.
            auto* stream = new TfsMemoryStream(list);
            stream->SetBytes(item->data());
            list->Items << QVariant::fromValue<QObject*>(stream);
        }
        return names;
    }
    if (MethodName == u"ZIPEXTRACTS")
        return ZipExtractFiles(fsPackers::streamArg(P, 0)->Device(), fsPackers::archiveTypeArg(P, 4), arg(1), AsString(P.Value(2)),
                               AsString(P.Value(3)), fsPackers::waitArg(P, 5));
    if (MethodName == u"ZIPEXTRACTFS")
        return ZipExtractFS(arg(0), fsPackers::streamArg(P, 1)->Device(), AsString(P.Value(2)), fsPackers::waitArg(P, 3));
    if (MethodName == u"ZIPEXTRACTSS")
        return ZipExtractSS(fsPackers::streamArg(P, 0)->Device(), fsPackers::streamArg(P, 1)->Device(), AsString(P.Value(2)),
                            fsPackers::archiveTypeArg(P, 3), fsPackers::waitArg(P, 4));
    if (MethodName == u"ZIPADDFS") {
        ZipAddStream(arg(0), atZip, fsPackers::streamArg(P, 1)->Device(), AsString(P.Value(2)));
        return QVariant();
    }
    if (MethodName == u"ZIPADDSS") {
        ZipAddStream(fsPackers::streamArg(P, 0)->Device(), fsPackers::archiveTypeArg(P, 4), fsPackers::streamArg(P, 1)->Device(), AsString(P.Value(2)));
        return QVariant();
    }
    if (MethodName == u"ZIPADDSF") {
        ZipAddSF(fsPackers::streamArg(P, 0)->Device(), arg(1), fsPackers::archiveTypeArg(P, 4), AsString(P.Value(2)), AsBoolean(P.Value(3)),
                 fsPackers::waitArg(P, 5));
        return QVariant();
    }
    if (MethodName == u"ZIPADDSFL") {
        ZipAddL(fsPackers::streamArg(P, 0)->Device(), fsPackers::listArg(P, 1), fsPackers::archiveTypeArg(P, 4), AsString(P.Value(2)),
                AsBoolean(P.Value(3)), fsPackers::waitArg(P, 5));
        return QVariant();
    }
    if (MethodName == u"ZIPEXTRACT")
        return ZipExtractFiles(arg(0), arg(1), AsString(P.Value(2)), AsString(P.Value(3)), fsPackers::waitArg(P, 4));
    if (MethodName == u"ZIPADD") {
        // Empty parts are dropped, so "a.txt;;b.txt;" gives two names. Spaces around a name are
        // kept as part of it.
        ZipAddL(arg(0), TStringList(arg(1).split(u';', Qt::SkipEmptyParts)), atZip, AsString(P.Value(2)), AsBoolean(P.Value(3)), fsPackers::waitArg(P, 4));
        return QVariant();
    }
    if (MethodName == u"ZIPADDL") {
        ZipAddL(arg(0), fsPackers::listArg(P, 1), atZip, AsString(P.Value(2)), AsBoolean(P.Value(3)), fsPackers::waitArg(P, 4));
        return QVariant();
    }
    if (MethodName == u"ZIPADDDIR" || MethodName == u"ZIPADDDIRS") {
        // The masks are sought under the source folder (under the base folder when it is empty).
        const QString base = AsString(P.Value(2));
        const QString source = arg(1).isEmpty() ? base : arg(1);
        const QString masks = AsString(P.Value(3)).isEmpty() ? QStringLiteral("*.*") : AsString(P.Value(3));
        TStringList files;
        // The folder search is done here and yields finished file names, which is why both calls
        // below pass false for recursion.
        for (const QString& f : kmzip::filesOfFolders(source, masks, AsString(P.Value(4))))
            files.Add(f);
        if (MethodName == u"ZIPADDDIR")
            ZipAddL(arg(0), files, atZip, base, false, fsPackers::waitArg(P, 5));
        else
            ZipAddL(fsPackers::streamArg(P, 0)->Device(), files, fsPackers::archiveTypeArg(P, 5), base, false, fsPackers::waitArg(P, 6));
        return QVariant();
    }
    const bool sevenZip = MethodName.startsWith(u"SEVENZIP");
    // One check covers all 7-Zip functions before any argument is used, so a missing program gives
    // a clear message rather than a failure halfway through.
    if (sevenZip && SevenZipProgram().isEmpty())
        throw Exception(MethodName == u"SEVENZIPADDDIR"
                            ? QStringLiteral("Библиотека 7z не найдена либо не может быть загружена")
                            : QStringLiteral("Библиотека 7z.dll не найдена либо не может быть загружена"));
    if (MethodName == u"SEVENZIPADD" || MethodName == u"SEVENZIPADDL") {
        const TStringList files = MethodName == u"SEVENZIPADD" ? TStringList(arg(1).split(u';', Qt::SkipEmptyParts)) : fsPackers::listArg(P, 1);
        SevenZipAddL(arg(0), files, AsString(P.Value(2)), AsInt64(P.Value(3)), AsString(P.Value(4)), AsInt64(P.Value(5)),
                     quint32(AsInt64(P.Value(6))), quint32(AsInt64(P.Value(7))), fsPackers::waitArg(P, 8));
        return QVariant();
    }
    if (MethodName == u"SEVENZIPADDDIR") {
        SevenZipAddDir(arg(0), arg(1), AsString(P.Value(2)), AsString(P.Value(3)), AsString(P.Value(4)), AsInt64(P.Value(5)),
                       AsString(P.Value(6)), AsInt64(P.Value(7)), quint32(AsInt64(P.Value(8))),
                       quint32(AsInt64(P.Value(9))), fsPackers::waitArg(P, 10));
        return QVariant();
    }
    if (MethodName == u"SEVENZIPEXTRACT")
        return SevenZipExtract(arg(0), arg(1), AsString(P.Value(2)), AsString(P.Value(3)), AsString(P.Value(4)), fsPackers::waitArg(P, 5));
    // Reached for a name without a branch above; the script gets an empty value.
    return QVariant();
}

// Finds the object's class by casting rather than by the class argument. An unknown property or a
// foreign instance falls through to an empty value.
QVariant TCallMethodPackers::GetProp(QObject* Instance, TfsClassVariable*, const QString& PropName)
{
    if (auto* z = qobject_cast<TJvZlibMultiple*>(Instance)) {
        if (PropName == u"COMPRESSIONPAUSED")
            return z->CompressionPaused;
        if (PropName == u"DECOMPRESSIONPAUSED")
            return z->DeCompressionPaused;
    }
    if (auto* kit = qobject_cast<TAbZipKit*>(Instance); kit && PropName == u"SPANNED")
        return kit->Spanned();
    auto* i = qobject_cast<TAbArchiveItem*>(Instance);
    if (!i)
        return QVariant();
    if (PropName == u"ACTION") return i->Action;
    if (PropName == u"COMPRESSEDSIZE") return i->CompressedSize;
    if (PropName == u"CRC32") return i->CRC32;
    if (PropName == u"DISKFILENAME") return i->DiskFileName;
    if (PropName == u"DISKPATH") return i->DiskPath();
    // Widened so that attributes with the top bit set stay positive: 0x81A40000 is returned as
    // 2175008768 and not as a negative number.
    if (PropName == u"EXTERNALFILEATTRIBUTES") return qint64(i->ExternalFileAttributes);
    if (PropName == u"FILENAME") return i->FileName;
    if (PropName == u"ISENCRYPTED") return i->IsEncrypted;
    if (PropName == u"LASTMODFILEDATE") return int(i->LastModFileDate);
    if (PropName == u"LASTMODFILETIME") return int(i->LastModFileTime);
    if (PropName == u"STOREDPATH") return i->StoredPath();
    if (PropName == u"TAGGED") return i->Tagged;
    if (PropName == u"UNCOMPRESSEDSIZE") return i->UncompressedSize;
    // Computed from the two DOS words at each read, so it follows any change to LASTMODFILEDATE or
    // LASTMODFILETIME.
    if (PropName == u"LASTMODTIMEASDATETIME") return i->LastModTimeAsDateTime();
    return QVariant();
}

// The counterpart of GetProp. A value for a property without a branch, such as the computed paths,
// is ignored without an error.
void TCallMethodPackers::SetProp(QObject* Instance, TfsClassVariable*, const QString& PropName, const QVariant& Value)
{
    if (auto* z = qobject_cast<TJvZlibMultiple*>(Instance)) {
        if (PropName == u"COMPRESSIONPAUSED")
            z->CompressionPaused = AsBoolean(Value);
        else if (PropName == u"DECOMPRESSIONPAUSED")
            z->DeCompressionPaused = AsBoolean(Value);
        // Ends here even for an unknown name, since such an object cannot be an archive item as
        // well.
        return;
    }
    auto* i = qobject_cast<TAbArchiveItem*>(Instance);
    if (!i)
        return;
    if (PropName == u"ACTION") i->Action = AsInteger(Value);
    else if (PropName == u"COMPRESSEDSIZE") i->CompressedSize = AsInteger(Value);
    else if (PropName == u"CRC32") i->CRC32 = AsInteger(Value);
    else if (PropName == u"DISKFILENAME") i->DiskFileName = AsString(Value);
    else if (PropName == u"EXTERNALFILEATTRIBUTES") i->ExternalFileAttributes = quint32(AsInt64(Value));
    else if (PropName == u"FILENAME") i->FileName = AsString(Value);
    else if (PropName == u"ISENCRYPTED") i->IsEncrypted = AsBoolean(Value);
    else if (PropName == u"LASTMODFILEDATE") i->LastModFileDate = quint16(AsInteger(Value));
    else if (PropName == u"LASTMODFILETIME") i->LastModFileTime = quint16(AsInteger(Value));
    else if (PropName == u"TAGGED") i->Tagged = AsBoolean(Value);
    else if (PropName == u"UNCOMPRESSEDSIZE") i->UncompressedSize = AsInt64(Value);
    else if (PropName == u"LASTMODTIMEASDATETIME") i->SetLastModTimeAsDateTime(AsDateTime(Value));
}
