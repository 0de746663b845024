// The archive engine under the zip and 7-Zip routines: names and masks, reading through libzip and
// libarchive, safe extraction, writing and updating, volumes.
#include "core/kmZIPUnit_p.h"

#include "core/Exception.h"
#include "core/Progress.h"
#include "core/kmStringUtilsCodePage.h"
#include "core/kmStringUtilsLists.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>
#include <QTemporaryFile>

#include <cstdlib>
#include <utility>
#include <cstring>

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <zip.h>


namespace kmzip {

namespace {

// Item data is copied in pieces of this many bytes (262144). A stop request is looked at between
// pieces, so a much larger value would make the stop button slower to act.
constexpr qint64 ChunkSize = 256 * 1024;

// Archives made on Windows may store "\" in item names. With one separator left, the path checks
// and mask tests further on have a single case to handle.
QString normalSlashes(QString s)
{
    s.replace(u'\\', u'/');
    return s;
}

bool singleMaskMatches(const QString& mask, const QString& name)
{
    // Both sides are put in upper case, so letter case plays no part. An empty mask matches
    // nothing here, which keeps a stray ";" in a mask list from selecting every file; a wholly
    // blank list is handled by the callers.
    const QString m = mask.trimmed().toUpper();
    if (m.isEmpty())
        return false;
    // "*.*" means every name here, including one without a dot.
    if (m == QLatin1String("*") || m == QLatin1String("*.*"))
        return true;
    const QString n = name.toUpper();
    if (NameMatchesMasks(m, n))
        return true;
    // A name without a dot is matched as if it ended with ".".
    return !n.contains(u'.') && NameMatchesMasks(m, n + u'.');
}

QString lastPart(const QString& path)
{
    // Trailing slashes go first, so the folder item "a/b/" gives "b" and not an empty string. With
    // no slash left lastIndexOf returns -1 and the whole name is returned.
    QString p = path;
    while (p.endsWith(u'/'))
        p.chop(1);
    return p.mid(p.lastIndexOf(u'/') + 1);
}

[[noreturn]] void throwUnsafe(const QString& itemName)
{
    throw Exception(QStringLiteral("Архив содержит файл с недопустимым путём (вне папки распаковки): ") + itemName);
}

// The canonical folder must be root or lie under it.
void checkInside(const QString& root, const QString& folder, const QString& itemName)
{
    // canonicalFilePath resolves symbolic links and gives an empty string for a path that does not
    // exist, so the folder has to be created before this check. root must be canonical already,
    // since the two are compared as text.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    // The added "/" matters: without it "/out2" would pass as lying under "/out".
    if (canonical != root && !canonical.startsWith(root + u'/'))
        throwUnsafe(itemName);
}

QString zipErrorText(zip_error_t* error) { return QString::fromLocal8Bit(zip_error_strerror(error)); }

// Russian texts for what the libraries say of passwords and broken data.
QString readErrorText(const QString& libraryText, bool havePassword)
{
    // The libraries report a password problem only as free text, so it is recognised by its words.
    // The same library text then gives two messages: a wrong password if one was supplied, a
    // request for a password if not.
    const QString lower = libraryText.toLower();
    if (lower.contains(QLatin1String("passphrase")) || lower.contains(QLatin1String("password"))
        || lower.contains(QLatin1String("encrypt")) || lower.contains(QLatin1String("decrypt"))) {
        return havePassword ? QStringLiteral("Неверный пароль архива либо шифрование не поддерживается")
                            : QStringLiteral("Архив защищён паролем: укажите пароль");
    }
    return QStringLiteral("Ошибка чтения архива: ") + libraryText;
}

QDateTime fromTimeT(qint64 t) { return QDateTime::fromSecsSinceEpoch(t); }

// ---- libzip reader --------------------------------------------------------------------------------

class ZipReader : public ArchiveReader
{
public:
    ZipReader(const ArchiveSource& source, const QString& password) : m_data(source.data)
    {
        zip_error_t error;
        zip_error_init(&error);
        if (source.inMemory) {
            m_name = QStringLiteral("(поток)");
            zip_source_t* src = zip_source_buffer_create(m_data.constData(), zip_uint64_t(m_data.size()), 0, &error);
            if (src)
                m_zip = zip_open_from_source(src, ZIP_RDONLY, &error);
            // A successful open hands the source over to the archive, while a failed one leaves it
            // with the caller, who must free it here.
            if (src && !m_zip)
                zip_source_free(src);
        } else {
            m_name = source.files.value(0);
            int code = 0;
            m_zip = zip_open(QFile::encodeName(m_name).constData(), ZIP_RDONLY, &code);
            if (!m_zip)
                zip_error_init_with_code(&error, code);
        }
        if (!m_zip) {
            // The code and the text are taken before zip_error_fini, because the text may belong
            // to the error object.
            const int code = zip_error_code_zip(&error);
            const QString text = zipErrorText(&error);
            zip_error_fini(&error);
            if (code == ZIP_ER_NOZIP)
                throw Exception(QStringLiteral("Данные не являются zip-архивом: ") + m_name);
            if (code == ZIP_ER_NOENT)
                throw Exception(QStringLiteral("Архив ") + m_name + QStringLiteral(" не найден"));
            throw Exception(QStringLiteral("Не удалось открыть архив ") + m_name + QStringLiteral(": ") + text);
        }
        zip_error_fini(&error);
        if (!password.isEmpty()) {
            m_havePassword = true;
            zip_set_default_password(m_zip, password.toUtf8().constData());
        }
        // The whole item list is read at once. This lets allItems() show every name before
        // extraction starts, and gives the sum of unpacked sizes that progress is measured
        // against.
        m_count = zip_get_num_entries(m_zip, 0);
        for (zip_int64_t i = 0; i < m_count; ++i) {
            ItemInfo info = infoAt(i);
            if (info.size > 0)
                m_total += info.size;
            m_items.push_back(info);
        }
    }

    ~ZipReader() override
    {
        // The open item goes before its archive. zip_discard then closes the archive without
        // writing anything.
        closeFile();
        if (m_zip)
            zip_discard(m_zip);
    }

    bool next(ItemInfo& info) override
    {
        // The item being left counts with its full size even if it was skipped or read in part,
        // and m_read is cleared so that nothing counts twice. With items of 100 and 50 bytes, 20
        // bytes into the second one position() is 100 + 20 out of 150. On the first call m_index
        // is still -1 and nothing is added.
        closeFile();
        if (m_index >= 0 && m_items[size_t(m_index)].size > 0)
            m_passed += m_items[size_t(m_index)].size;
        m_read = 0;
        if (++m_index >= m_count)
            return false;
        info = m_items[size_t(m_index)];
        return true;
    }

    qint64 read(char* buffer, qint64 maxSize) override
    {
        // The item is opened on its first read and not in next(), so items that the caller skips
        // are never unpacked, and a password error comes up only for an item that is really
        // wanted. next() must have returned true before this is called.
        if (!m_file) {
            m_file = zip_fopen_index(m_zip, zip_uint64_t(m_index), 0);
            if (!m_file) {
                const int code = zip_error_code_zip(zip_get_error(m_zip));
                const QString item = m_items[size_t(m_index)].name;
                if (code == ZIP_ER_NOPASSWD)
                    throw Exception(QStringLiteral("Архив защищён паролем: укажите пароль (") + item + u')');
                if (code == ZIP_ER_WRONGPASSWD)
                    throw Exception(QStringLiteral("Неверный пароль архива (") + item + u')');
                if (code == ZIP_ER_COMPNOTSUPP || code == ZIP_ER_ENCRNOTSUPP)
                    throw Exception(QStringLiteral("Способ сжатия или шифрования файла ") + item
                                    + QStringLiteral(" в архиве не поддерживается"));
                throw Exception(QStringLiteral("Ошибка чтения архива: ") + zipErrorText(zip_get_error(m_zip)));
            }
        }
        const zip_int64_t n = zip_fread(m_file, buffer, zip_uint64_t(maxSize));
        // Zero is a normal result and means the end of the item; only a negative count is a
        // failure.
        if (n < 0) {
            const QString text = zipErrorText(zip_file_get_error(m_file));
            throw Exception(readErrorText(text, m_havePassword) + QStringLiteral(" (") + m_items[size_t(m_index)].name
                            + u')');
        }
        m_read += n;
        return n;
    }

    std::optional<std::vector<ItemInfo>> allItems() override { return m_items; }
    qint64 position() const override { return m_passed + m_read; }
    qint64 total() const override { return m_total; }

private:
    ItemInfo infoAt(zip_int64_t index)
    {
        ItemInfo info;
        // The raw bytes are asked for, so that decodeItemName picks the encoding and not libzip.
        const char* raw = zip_get_name(m_zip, zip_uint64_t(index), ZIP_FL_ENC_RAW);
        const QByteArray bytes(raw ? raw : "");
        info.name = decodeItemName(bytes);
        // Zip marks a folder by a trailing slash in its name; a backslash is accepted too. A
        // missing name becomes an empty one, which extractTo passes over.
        info.isDir = bytes.endsWith('/') || bytes.endsWith('\\');
        info.isFile = !info.isDir;
        zip_stat_t st;
        zip_stat_init(&st);
        // Size and time are taken only when libzip marks them as valid; otherwise the defaults of
        // ItemInfo stay.
        if (zip_stat_index(m_zip, zip_uint64_t(index), 0, &st) == 0) {
            if (st.valid & ZIP_STAT_SIZE)
                info.size = qint64(st.size);
            if (st.valid & ZIP_STAT_MTIME)
                info.modified = fromTimeT(st.mtime);
        }
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        // Archives made on Unix keep the file mode in the upper 16 bits. A symbolic link with mode
        // 0120777 has the attributes 0xA1FF0000, and shifting by 16 gives back the mode. Such an
        // item is left neither file nor folder, so extractTo does not create it.
        if (zip_file_get_external_attributes(m_zip, zip_uint64_t(index), 0, &opsys, &attributes) == 0
            && opsys == ZIP_OPSYS_UNIX && S_ISLNK(attributes >> 16))
            info.isFile = false;
        return info;
    }

    void closeFile()
    {
        // May be called with nothing open. The null pointer set below is what tells read() to open
        // the next item.
        if (m_file)
            zip_fclose(m_file);
        m_file = nullptr;
    }

    // The buffer source is made without ownership and reads these bytes in place, so they have to
    // live as long as m_zip. The destructor body closes the archive before the members are
    // destroyed, which keeps that order.
    QByteArray m_data;
    QString m_name;
    zip_t* m_zip = nullptr;
    zip_file_t* m_file = nullptr;
    zip_int64_t m_count = 0;
    zip_int64_t m_index = -1;
    std::vector<ItemInfo> m_items;
    // These three count unpacked bytes: the sum over all items, the items already left behind, and
    // what was read of the current one.
    qint64 m_total = 0;
    qint64 m_passed = 0;
    qint64 m_read = 0;
    bool m_havePassword = false;
};

// ---- libarchive reader ------------------------------------------------------------------------------

class LibArchiveReader : public ArchiveReader
{
public:
    LibArchiveReader(const ArchiveSource& source, const QString& password)
        : m_data(source.data), m_innerName(source.innerName), m_havePassword(!password.isEmpty())
    {
        m_a = archive_read_new();
        archive_read_support_format_all(m_a);
        archive_read_support_filter_all(m_a);
        // The raw format takes any data as one nameless item. It is switched on only for plain
        // gzip and bzip2, because otherwise unknown data would come out as an item and not as an
        // error.
        if (source.type == atGzip || source.type == atBzip2)
            archive_read_support_format_raw(m_a);
        if (m_havePassword)
            archive_read_add_passphrase(m_a, password.toUtf8().constData());
        int r;
        if (source.inMemory) {
            m_name = QStringLiteral("(поток)");
            // The total is the packed size here, as position() counts packed bytes too. ZipReader
            // counts unpacked ones; what matters is that a reader uses the same unit for both.
            m_total = m_data.size();
            r = archive_read_open_memory(m_a, m_data.constData(), size_t(m_data.size()));
        } else {
            m_name = source.files.value(0);
            std::vector<QByteArray> names;
            for (const QString& f : source.files) {
                names.push_back(QFile::encodeName(f));
                m_total += QFileInfo(f).size();
            }
            // These pointers borrow from names, which must stay unchanged until the open call
            // returns. The closing null ends the list. Several files are read one after another as
            // a single archive, and that is how volumes are joined.
            std::vector<const char*> list;
            for (const QByteArray& n : names)
                list.push_back(n.constData());
            list.push_back(nullptr);
            r = archive_read_open_filenames(m_a, list.data(), 64 * 1024);
        }
        // A constructor that throws gets no destructor call, so the handle is freed here, after
        // its error text has been copied.
        if (r != ARCHIVE_OK) {
            const QString text = QString::fromLocal8Bit(archive_error_string(m_a));
            archive_read_free(m_a);
            m_a = nullptr;
            throw Exception(QStringLiteral("Не удалось открыть архив ") + m_name + QStringLiteral(": ") + text);
        }
    }

    ~LibArchiveReader() override
    {
        if (m_a)
            archive_read_free(m_a);
    }

    bool next(ItemInfo& info) override
    {
        const int r = archive_read_next_header(m_a, &m_entry);
        if (r == ARCHIVE_EOF)
            return false;
        // A warning still delivers a usable entry, so only results worse than ARCHIVE_WARN stop
        // the reading.
        if (r < ARCHIVE_WARN) {
            const QString text = QString::fromLocal8Bit(archive_error_string(m_a));
            if (text.contains(QLatin1String("Unrecognized archive format")))
                throw Exception(QStringLiteral("Неизвестный формат архива: ") + m_name);
            throw Exception(readErrorText(text, m_havePassword));
        }
        // Callers pass the same object on every step, so it is reset first; otherwise an entry
        // without a size or a time would inherit those of the previous one.
        info = ItemInfo();
        // The library's own UTF-8 form of the name is preferred. If it cannot give one, the stored
        // bytes go through decodeItemName.
        if (const char* u = archive_entry_pathname_utf8(m_entry))
            info.name = QString::fromUtf8(u);
        else if (const char* raw = archive_entry_pathname(m_entry))
            info.name = decodeItemName(QByteArray(raw));
        // Raw data carries no item name, so the name comes from the archive's own file name, or is
        // "data" when that is not known. The format is known once the header has been read, which
        // is why the test stands here.
        if (archive_format(m_a) == ARCHIVE_FORMAT_RAW)
            info.name = m_innerName.isEmpty() ? QStringLiteral("data") : m_innerName;
        const auto type = archive_entry_filetype(m_entry);
        info.isDir = type == AE_IFDIR;
        // A hard link is reported with the type of a regular file, so it has to be told apart by
        // its link target. It is then not a file for extractTo, which skips it.
        info.isFile = type == AE_IFREG && !archive_entry_hardlink(m_entry);
        if (archive_entry_size_is_set(m_entry))
            info.size = archive_entry_size(m_entry);
        if (archive_entry_mtime_is_set(m_entry))
            info.modified = fromTimeT(archive_entry_mtime(m_entry));
        // One execute bit of any kind is enough: 0755 & 0111 is not zero, 0644 & 0111 is.
        info.executable = info.isFile && (archive_entry_perm(m_entry) & 0111) != 0;
        return true;
    }

    qint64 read(char* buffer, qint64 maxSize) override
    {
        const la_ssize_t n = archive_read_data(m_a, buffer, size_t(maxSize));
        if (n < 0)
            throw Exception(readErrorText(QString::fromLocal8Bit(archive_error_string(m_a)), m_havePassword));
        return n;
    }

    // Filter -1 is the one nearest to the input, so this is the count of packed bytes consumed. It
    // is capped to keep the position from passing the total.
    qint64 position() const override { return qMin(qint64(archive_filter_bytes(m_a, -1)), m_total); }
    qint64 total() const override { return m_total; }

    // The entry belongs to the reader and changes with the next call of next(). laWrite uses it to
    // copy a header unchanged into a new archive.
    archive_entry* entry() const { return m_entry; }
    bool isRaw() const { return archive_format(m_a) == ARCHIVE_FORMAT_RAW; }

private:
    QByteArray m_data;
    QString m_innerName;
    QString m_name;
    bool m_havePassword;
    archive* m_a = nullptr;
    archive_entry* m_entry = nullptr;
    qint64 m_total = 0;
};

bool isZipSignature(const QByteArray& head)
{
    return head.startsWith("PK\x03\x04") || head.startsWith("PK\x05\x06") || head.startsWith("PK\x07\x08");
}

QByteArray headOf(const ArchiveSource& source)
{
    if (source.inMemory)
        return source.data.left(8);
    // A file that cannot be opened gives an empty head, which fits no signature. openReader then
    // makes the libarchive reader, and the failure is reported when that one opens the file.
    QFile f(source.files.value(0));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.read(8);
}

} // namespace

// ---- Names and masks ------------------------------------------------------------------------------

bool fileNameMatchesMasks(const QString& fileName, const QString& masks)
{
    // A blank list accepts everything. That suits a selecting mask but not an excluding one, so a
    // caller with an exclusion mask has to test for blank itself, as walkFolder does.
    if (masks.trimmed().isEmpty())
        return true;
    const QStringList list = masks.split(u';');
    for (const QString& m : list) {
        if (singleMaskMatches(m, fileName))
            return true;
    }
    return false;
}

bool itemMatchesMasks(const QString& itemName, const QString& masks)
{
    if (masks.trimmed().isEmpty())
        return true;
    const QString full = normalSlashes(itemName);
    const QString name = lastPart(full);
    const QStringList list = masks.split(u';');
    for (const QString& m : list) {
        const bool withPath = m.contains(u'/') || m.contains(u'\\');
        if (singleMaskMatches(normalSlashes(m), withPath ? full : name))
            return true;
    }
    return false;
}

QString safeItemPath(const QString& itemName)
{
    // Returns a relative path with "/" between its parts and none at either end: "a/./b//c.txt"
    // becomes "a/b/c.txt". A name made only of dots and slashes, such as "./", gives an empty
    // string, which the caller has to handle.
    const QString n = normalSlashes(itemName);
    // A colon in second place is taken for a drive letter, so "a:b" is refused as well. A zero
    // character is refused because system calls would end the path there.
    if (n.startsWith(u'/') || (n.size() >= 2 && n[1] == u':') || n.contains(QChar(0)))
        throwUnsafe(itemName);
    QStringList parts;
    const QStringList split = n.split(u'/');
    for (const QString& part : split) {
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        // Any ".." is refused, even in "a/../b", which would end up inside the folder. Nothing is
        // resolved here, so no case has to be worked out.
        if (part == QLatin1String(".."))
            throwUnsafe(itemName);
        parts << part;
    }
    return parts.join(u'/');
}

QString itemNameForFile(const QString& absoluteFile, const QString& baseDirectory)
{
    // absoluteFile must be absolute, as it is only tidied and not completed, while the base is
    // made absolute. With the base "/data" the file "/data/sub/a.txt" becomes "sub/a.txt", and
    // "/data2/a.txt" becomes "data2/a.txt".
    const QString file = QDir::cleanPath(absoluteFile);
    if (!baseDirectory.isEmpty()) {
        const QString base = QDir::cleanPath(QDir(baseDirectory).absolutePath());
        // The root folder "/" already ends with a slash; a second one would make a prefix that no
        // path has.
        const QString prefix = base.endsWith(u'/') ? base : base + u'/';
        if (file.startsWith(prefix))
            return file.mid(prefix.size());
    }
    QString name = file;
    while (name.startsWith(u'/'))
        name.remove(0, 1);
    return name;
}

namespace {

void walkFolder(const QString& folder, const QStringList& masks, const QString& exclusionMask, bool recurse,
                QStringList& out)
{
    // Files of sub-folders come before those of the folder itself, each level sorted by name. A
    // file is listed once for each mask it fits, so overlapping masks list it more than once.
    QDir dir(folder);
    if (recurse) {
        // Linked folders are not entered, so a link that points back up the tree cannot make the
        // walk endless.
        const QStringList subs =
            dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
        for (const QString& sub : subs)
            walkFolder(dir.filePath(sub), masks, exclusionMask, recurse, out);
    }
    const QStringList files = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& mask : masks) {
        for (const QString& f : files) {
            if (!singleMaskMatches(mask, f))
                continue;
            // The blank test comes first because fileNameMatchesMasks takes a blank list as a
            // match for everything, which would exclude every file. Exclusion looks at the bare
            // file name and not at its folder.
            if (!exclusionMask.trimmed().isEmpty() && fileNameMatchesMasks(f, exclusionMask))
                continue;
            out << QDir::cleanPath(dir.absoluteFilePath(f));
        }
    }
}

bool hasWildcard(const QString& s) { return s.contains(u'*') || s.contains(u'?'); }

} // namespace

QStringList filesForName(const QString& nameOrMask, const QString& baseDirectory, bool recurse)
{
    // Turns one entry of a source list into absolute file names. An empty entry gives an empty
    // list, and a relative one is completed with baseDirectory, or with the current folder when
    // there is none.
    QString path = normalSlashes(nameOrMask.trimmed());
    if (path.isEmpty())
        return {};
    if (QDir::isRelativePath(path))
        path = (baseDirectory.isEmpty() ? QDir::currentPath() : baseDirectory) + u'/' + path;
    path = QDir::cleanPath(path);
    const QFileInfo info(path);
    // An existing file wins over its reading as a mask, so a file whose real name contains "*" can
    // still be packed by name.
    if (info.isFile())
        return {info.absoluteFilePath()};
    // A plain name that does not exist is an error, while a mask that finds nothing gives an empty
    // list.
    if (!hasWildcard(info.fileName()) && !info.exists())
        throw Exception(QStringLiteral("Файл не найден: ") + nameOrMask);
    QStringList out;
    walkFolder(info.path(), {info.fileName()}, QString(), recurse, out);
    return out;
}

QStringList filesOfFolders(const QString& folders, const QString& masks, const QString& exclusionMask)
{
    // Blank pieces are dropped on both lists. If no mask remains, "*" takes every file, but a
    // blank list of folders gives no files at all. Sub-folders are always walked.
    QStringList maskList;
    for (const QString& m : masks.split(u';')) {
        if (!m.trimmed().isEmpty())
            maskList << m.trimmed();
    }
    if (maskList.isEmpty())
        maskList << QStringLiteral("*");
    QStringList out;
    for (const QString& folder : folders.split(u';')) {
        if (!folder.trimmed().isEmpty())
            walkFolder(folder.trimmed(), maskList, exclusionMask, true, out);
    }
    return out;
}

QString decodeItemName(const QByteArray& raw)
{
    // UTF-8 is tried first because text in an old one-byte code page rarely happens to be valid
    // UTF-8. A name starting with the byte 0x80, for instance, cannot be UTF-8 and is read as code
    // page 866. Plain ASCII names come out the same either way.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(raw);
    if (!utf8.hasError())
        return text;
    return Encoding866().GetString(raw);
}

// ---- Progress -------------------------------------------------------------------------------------

void setAdvancedText(IProgress* wait, const QString& text)
{
    if (wait)
        wait->setAdvancedText(text);
}

TZipWaitFormHelper::TZipWaitFormHelper(IProgress* waitForm, const TZipEvents& events)
    : m_wait(waitForm), m_events(events)
{
}

void TZipWaitFormHelper::checkStop()
{
    if (!m_wait)
        return;
    // The work runs in the caller's thread, so a click on the stop button arrives only if events
    // are handled here. Other handlers of the program may therefore run in the middle of an
    // archive operation.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
    // The flag is set and never cleared here, so once a stop has been seen it holds for the rest
    // of the operation.
    if (m_wait->stopRequested())
        m_abort = true;
}

void TZipWaitFormHelper::itemProgress(const QString& itemName, int percent)
{
    if (m_wait) {
        setAdvancedText(m_wait, itemName);
        checkStop();
    }
    // The handler gets the stop flag itself by reference, so it can set it and also sees a stop
    // that the window has already asked for.
    if (m_events.OnItemProgress)
        m_events.OnItemProgress(itemName, percent, m_abort);
    // 100 is the signal that an item is complete, and it adds the name to the result. It must
    // therefore be reported once per item; the copying loops hold their percentage at 99 until the
    // end for this reason.
    if (percent >= 100) {
        if (!ResultFiles.isEmpty())
            ResultFiles += u';';
        ResultFiles += itemName;
    }
}

void TZipWaitFormHelper::archiveProgress(qint64 value, qint64 maxValue)
{
    // An unknown or zero maximum counts as 0 percent, and the bounds keep the value within 0 to
    // 100. For example, 50 of 200 gives 25.
    const int percent = maxValue > 0 ? int(qBound(qint64(0), value * 100 / maxValue, qint64(100))) : 0;
    // An unchanged percentage returns before the window is touched, which saves handling events on
    // every chunk.
    if (percent == m_lastArchivePercent)
        return;
    m_lastArchivePercent = percent;
    if (m_wait) {
        m_wait->setPosition(percent);
        checkStop();
    }
    if (m_events.OnArchiveProgress)
        m_events.OnArchiveProgress(percent, m_abort);
}

TSevenZipWaitFormHelper::TSevenZipWaitFormHelper(IProgress* waitForm, const TSevenZipEvents& events)
    : m_wait(waitForm), m_events(events)
{
}

void TSevenZipWaitFormHelper::archiveProgress(qint64 value, qint64 maxValue)
{
    // The percentage is only stored here; pump() passes it to the window. The window is thus not
    // touched by the thread that does the packing, which calls the outside handler directly.
    m_percent = maxValue > 0 ? int(qBound(qint64(0), value * 100 / maxValue, qint64(100))) : 0;
    if (m_events.OnArchiveProgress)
        m_events.OnArchiveProgress(value, maxValue);
}

void TSevenZipWaitFormHelper::ratio(qint64 inSize, qint64 outSize)
{
    if (m_events.OnArchiveRatio)
        m_events.OnArchiveRatio(inSize, outSize);
}

void TSevenZipWaitFormHelper::sendText(const QString& text)
{
    // Texts are queued under the lock and not shown at once, because the window belongs to the
    // thread that calls pump().
    QMutexLocker lock(&CS);
    m_texts << text;
}

void TSevenZipWaitFormHelper::pump()
{
    if (!m_wait)
        return;
    // Only the latest percentage is shown, so values that came and went between two calls are lost
    // without harm. A negative value is not shown.
    const int percent = m_percent.load();
    if (percent >= 0 && percent != m_shownPercent) {
        m_shownPercent = percent;
        m_wait->setMax(100);
        m_wait->setPosition(percent);
    }
    QStringList texts;
    // The queue is taken over in one swap and the lock is released before the window is called, so
    // a slow window does not hold up a worker waiting in sendText.
    QMutexLocker lock(&CS);
    texts.swap(m_texts);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The window is asked about a stop no more than about once a second, so a stop can take that
    // long to be noticed.
    const bool ask = now - CurrTC > 1000;
    if (ask)
        CurrTC = now;
    lock.unlock();
    for (const QString& text : texts)
        setAdvancedText(m_wait, text);
    if (ask && m_wait->stopRequested())
        m_cancel = true;
}

// ---- Reading ----------------------------------------------------------------------------------------

std::unique_ptr<ArchiveReader> openReader(const ArchiveSource& source, const QString& password)
{
    // Kinds known to be other than zip go straight to libarchive. Otherwise the first bytes are
    // checked too, so a zip of unknown type is still recognised.
    if (source.type == atCab || source.type == atTar || source.type == atGzip || source.type == atGzippedTar
        || source.type == atBzip2 || source.type == atBzippedTar)
        return std::make_unique<LibArchiveReader>(source, password);
    // libzip mistakes the checksums of some encrypted (AES) items, so those go through libarchive.
    if (source.files.size() <= 1 && password.isEmpty() && (source.type == atZip || isZipSignature(headOf(source))))
        return std::make_unique<ZipReader>(source, password);
    // This takes what is left: volumes, archives opened with a password and data of unknown type.
    // libarchive finds out the format by itself, and next() reports it when none fits.
    return std::make_unique<LibArchiveReader>(source, password);
}

ArchiveSource sourceOfFile(const QString& fileName)
{
    if (!QFileInfo(fileName).isFile())
        throw Exception(QStringLiteral("Архив ") + fileName + QStringLiteral(" не найден"));
    ArchiveSource source;
    source.files << fileName;
    QFile f(fileName);
    // The kind comes from the content and not from the extension, so a renamed archive still
    // opens.
    if (f.open(QIODevice::ReadOnly))
        source.type = ArchiveTypeBySignature(f);
    // A gzip or bzip2 file holds one item without a usable name here, so the name is derived from
    // the archive: "report.txt.gz" gives "report.txt".
    QString inner = QFileInfo(fileName).fileName();
    for (const char* ext : {".gz", ".gzip", ".bz2"}) {
        if (inner.endsWith(QLatin1String(ext), Qt::CaseInsensitive)) {
            inner.chop(int(qstrlen(ext)));
            source.innerName = inner;
        }
    }
    return source;
}

ArchiveSource sourceOfDevice(QIODevice& device, TAbArchiveType type)
{
    ArchiveSource source;
    source.inMemory = true;
    // The archive is read from the beginning whatever the position was, and is held in memory as a
    // whole, so the device is not needed afterwards.
    device.seek(0);
    source.data = device.readAll();
    QBuffer buffer(&source.data);
    buffer.open(QIODevice::ReadOnly);
    source.type = ArchiveTypeBySignature(buffer);
    // The caller's type is a fallback: if the first bytes show another kind, they win.
    if (source.type == atUnknown)
        source.type = type;
    // Only a file device has a name to derive the item name from. completeBaseName drops just the
    // last extension, so "a.txt.gz" gives "a.txt".
    if (auto* file = qobject_cast<QFileDevice*>(&device)) {
        QString inner = QFileInfo(file->fileName()).completeBaseName();
        if (!inner.isEmpty())
            source.innerName = inner;
    }
    return source;
}

QStringList extractTo(ArchiveReader& reader, const QString& directory,
                      const std::function<bool(const ItemInfo&)>& selected, ProgressSink& sink,
                      QStringList* selectedNames)
{
    // The folder is made first because canonicalFilePath is empty for a missing one, and
    // checkInside compares against this canonical root.
    if (!QDir().mkpath(directory))
        throw Exception(QStringLiteral("Не удалось создать папку ") + directory);
    const QString root = QFileInfo(directory).canonicalFilePath();
    // When the reader can list its items ahead, all selected names are checked before the first
    // file is written, so one bad name refuses the whole archive. For other readers the same check
    // below runs as each item is reached.
    if (auto items = reader.allItems()) {
        for (const ItemInfo& info : *items) {
            if (selected(info))
                safeItemPath(info.name);
        }
    }
    QStringList written;
    std::vector<char> buffer(ChunkSize);
    ItemInfo info;
    while (reader.next(info)) {
        if (!selected(info))
            continue;
        const QString relative = safeItemPath(info.name);
        // A name such as "./" stands for the target folder itself, so there is nothing to create.
        if (relative.isEmpty())
            continue;
        // This list also takes folders and links that were selected, whereas the returned list
        // holds only files actually written.
        if (selectedNames)
            *selectedNames << info.name;
        const QString target = root + u'/' + relative;
        if (info.isDir) {
            QDir().mkpath(target);
            checkInside(root, target, info.name);
            continue;
        }
        if (!info.isFile)
            continue;
        const QString parent = QFileInfo(target).path();
        if (!QDir().mkpath(parent))
            throw Exception(QStringLiteral("Не удалось создать папку ") + parent);
        // The check of the name cannot see a symbolic link already lying in the target folder. The
        // canonical parent shows where the file would really land.
        checkInside(root, parent, info.name);
        // QSaveFile would write through an existing link into the file it points at. Removing the
        // link first makes the new file take its place.
        if (QFileInfo(target).isSymLink())
            QFile::remove(target);
        sink.itemProgress(info.name, 0);
        // The data goes to a temporary file that is renamed by commit(). If an exception leaves
        // this block earlier, the destructor drops the temporary file and an existing target stays
        // as it was.
        QSaveFile out(target);
        if (!out.open(QIODevice::WriteOnly))
            throw Exception(QStringLiteral("Не удалось создать файл ") + target + QStringLiteral(": ")
                            + out.errorString());
        qint64 done = 0;
        int shown = 0;
        for (;;) {
            if (sink.cancelled())
                throw EAbort();
            const qint64 n = reader.read(buffer.data(), ChunkSize);
            if (n == 0)
                break;
            if (out.write(buffer.data(), n) != n)
                throw Exception(QStringLiteral("Не удалось записать файл ") + target + QStringLiteral(": ")
                                + out.errorString());
            done += n;
            // The value stops at 99 because 100 means complete and is sent after the commit. For
            // example, 50000 of 200000 bytes gives 25; an unknown or zero size stays at 0.
            const int percent = info.size > 0 ? int(qMin<qint64>(done * 100 / info.size, 99)) : 0;
            if (percent != shown) {
                shown = percent;
                sink.itemProgress(info.name, percent);
            }
            sink.archiveProgress(reader.position(), reader.total());
        }
        // A stop can arrive with the progress call of the last chunk, and this is the last moment
        // at which the file can still be dropped.
        if (sink.cancelled())
            throw EAbort();
        if (!out.commit())
            throw Exception(QStringLiteral("Не удалось записать файл ") + target + QStringLiteral(": ")
                            + out.errorString());
        // The time is set after the commit, as writing would change it again. If the file cannot
        // be reopened it simply keeps the time of extraction.
        if (info.modified.isValid()) {
            QFile f(target);
            if (f.open(QIODevice::ReadWrite))
                f.setFileTime(info.modified, QFileDevice::FileModificationTime);
        }
        // A program stays one for its owner; no other bits are taken from the archive.
        if (info.executable)
            QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
        // The name is recorded after the commit, so the list never holds a file that was begun and
        // not finished.
        written << info.name;
        sink.itemProgress(info.name, 100);
        sink.archiveProgress(reader.position(), reader.total());
    }
    // Closes the progress at its full value, since items skipped at the end of the archive report
    // nothing.
    sink.archiveProgress(reader.total(), reader.total());
    return written;
}

// ---- Writing ------------------------------------------------------------------------------------------

namespace {

qint64 itemSize(const NewItem& item)
{
    // A new item takes its content from sourceFile when that is set and from data otherwise.
    // ItemFeed makes the same choice.
    return item.sourceFile.isEmpty() ? item.data.size() : QFileInfo(item.sourceFile).size();
}

// Reads one new item in chunks, reporting its progress; the stop is checked on every chunk.
class ItemFeed
{
public:
    // Only references are kept, so the item and the sink must outlive the feed. For zip that means
    // until zip_close has returned, as the reading happens there.
    ItemFeed(const NewItem& item, ProgressSink& sink) : m_item(item), m_sink(sink) {}

    void open()
    {
        // Everything is reset and the file opened anew, so a feed can be read again from its
        // start. With m_shown at -1 the first report(0) always gets through.
        m_done = 0;
        m_shown = -1;
        m_size = itemSize(m_item);
        if (!m_item.sourceFile.isEmpty()) {
            m_file.close();
            m_file.setFileName(m_item.sourceFile);
            if (!m_file.open(QIODevice::ReadOnly))
                throw Exception(QStringLiteral("Не удалось открыть файл ") + m_item.sourceFile + QStringLiteral(": ")
                                + m_file.errorString());
        }
        report(0);
    }

    qint64 read(char* buffer, qint64 maxSize)
    {
        // The stop leaves as an exception. laWrite lets it pass up, while zipItemCallback has to
        // catch it before it reaches libzip.
        if (m_sink.cancelled())
            throw EAbort();
        qint64 n;
        if (m_item.sourceFile.isEmpty()) {
            n = qMin<qint64>(maxSize, m_item.data.size() - m_done);
            memcpy(buffer, m_item.data.constData() + m_done, size_t(n));
        } else {
            n = m_file.read(buffer, maxSize);
            if (n < 0)
                throw Exception(QStringLiteral("Не удалось прочитать файл ") + m_item.sourceFile + QStringLiteral(": ")
                                + m_file.errorString());
        }
        m_done += n;
        // 100 is reported when the read after the last data returns zero, so the caller has to
        // read on until it gets that zero. An empty item gets there at once. Until then the value
        // is held at 99, also for a file that grew after it was opened.
        if (n == 0)
            report(100);
        else if (m_size > 0)
            report(int(qMin<qint64>(m_done * 100 / m_size, 99)));
        return n;
    }

    void close() { m_file.close(); }
    qint64 size() const { return m_size; }
    qint64 done() const { return m_done; }

private:
    void report(int percent)
    {
        // A small step in a large file often leaves the percentage as it was, and passing it on
        // would only cost window updates.
        if (percent == m_shown)
            return;
        m_shown = percent;
        m_sink.itemProgress(m_item.name, percent);
    }

    const NewItem& m_item;
    ProgressSink& m_sink;
    QFile m_file;
    qint64 m_size = 0;
    qint64 m_done = 0;
    int m_shown = -1;
};

// Permission bits of a file as stored in an archive (rw-r--r-- when unknown).
mode_t unixMode(QFileDevice::Permissions p)
{
    if (!p)
        return 0644;
    mode_t m = 0;
    // The bits are gathered one by one: read and write for the owner with read for the group give
    // 0400 | 0200 | 0040 = 0640. Qt's separate flags for the current user are left out, since they
    // say nothing about the file's own mode.
    const std::pair<QFileDevice::Permission, mode_t> bits[] = {
        {QFileDevice::ReadOwner, 0400}, {QFileDevice::WriteOwner, 0200}, {QFileDevice::ExeOwner, 0100},
        {QFileDevice::ReadGroup, 0040}, {QFileDevice::WriteGroup, 0020}, {QFileDevice::ExeGroup, 0010},
        {QFileDevice::ReadOther, 0004}, {QFileDevice::WriteOther, 0002}, {QFileDevice::ExeOther, 0001}};
    for (const auto& [flag, bit] : bits) {
        if (p & flag)
            m |= bit;
    }
    return m;
}

// ---- zip through libzip

// Deflate level of the items this thread writes; 0: libzip's own (9).
thread_local int zipLevel = 0;

struct ZipOperation
{
    // Exceptions must not pass through the C code of libzip. The callbacks leave the failure here,
    // and zipAddAndClose raises it again once zip_close has returned.
    ProgressSink* sink = nullptr;
    std::exception_ptr error;
    bool cancelled = false;
};

struct ZipItemSource
{
    // libzip holds a bare pointer to this object until the archive is closed or discarded, so it
    // must not move or be copied. zip_error_t owns memory of its own, which the destructor
    // releases.
    ZipItemSource() { zip_error_init(&error); }
    ~ZipItemSource() { zip_error_fini(&error); }
    ZipItemSource(const ZipItemSource&) = delete;
    ZipItemSource& operator=(const ZipItemSource&) = delete;

    ZipOperation* op = nullptr;
    std::unique_ptr<ItemFeed> feed;
    QDateTime modified;
    zip_error_t error;
};

zip_int64_t zipItemCallback(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd)
{
    // libzip drives the reading through these commands: open, read until zero, close. A failure is
    // answered with -1 and a stored error, which libzip then fetches with ZIP_SOURCE_ERROR.
    auto* src = static_cast<ZipItemSource*>(state);
    auto fail = [src](int code) {
        zip_error_set(&src->error, code, 0);
        return zip_int64_t(-1);
    };
    try {
        switch (cmd) {
        case ZIP_SOURCE_OPEN:
            src->feed->open();
            return 0;
        case ZIP_SOURCE_READ:
            // The length is capped at 1 GiB so that it fits the signed sizes used by the feed;
            // libzip asks again for the rest.
            return src->feed->read(static_cast<char*>(data), qint64(qMin<zip_uint64_t>(len, 1 << 30)));
        case ZIP_SOURCE_CLOSE:
            src->feed->close();
            return 0;
        case ZIP_SOURCE_STAT: {
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            st->size = zip_uint64_t(src->feed->size() >= 0 ? src->feed->size() : 0);
            st->valid |= ZIP_STAT_SIZE;
            if (src->modified.isValid()) {
                st->mtime = time_t(src->modified.toSecsSinceEpoch());
                st->valid |= ZIP_STAT_MTIME;
            }
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&src->error, data, len);
        // Nothing is freed here, because the object belongs to the list of sources in
        // zipAddAndClose.
        case ZIP_SOURCE_FREE:
            return 0;
        // Seeking is not offered, so the source is read straight through from its start. The -1
        // ends the argument list.
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                  ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            return fail(ZIP_ER_OPNOTSUPP);
        }
    } catch (const EAbort&) {
        // A stop is only marked, while any other exception is kept for rethrowing, the first one
        // winning. Both tell libzip to give up.
        src->op->cancelled = true;
        return fail(ZIP_ER_CANCELLED);
    } catch (...) {
        if (!src->op->error)
            src->op->error = std::current_exception();
        return fail(ZIP_ER_CANCELLED);
    }
}

void zipProgressCallback(zip_t*, double progress, void* state)
{
    auto* op = static_cast<ZipOperation*>(state);
    if (op->error || op->cancelled)
        return;
    // libzip reports a fraction from 0 to 1, which is scaled to whole thousandths: 0.25 becomes
    // 250 of 1000. After a failure or a stop nothing more is reported.
    try {
        op->sink->archiveProgress(qint64(progress * 1000), 1000);
    } catch (const EAbort&) {
        op->cancelled = true;
    } catch (...) {
        op->error = std::current_exception();
    }
}

int zipCancelCallback(zip_t*, void* state)
{
    auto* op = static_cast<ZipOperation*>(state);
    // A result other than zero makes libzip break off zip_close. Failures noted by the other
    // callbacks end the work this way too.
    return (op->cancelled || op->error || op->sink->cancelled()) ? 1 : 0;
}

// Adds the items to an open archive and closes it; the archive is discarded on any failure.
void zipAddAndClose(zip_t* za, const std::vector<NewItem>& items, ProgressSink& sink, const QString& password)
{
    // Up to zip_close the items are only registered; reading and packing happen inside that call.
    // op and the sources have to live until then, and so does the caller's vector of items.
    ZipOperation op;
    op.sink = &sink;
    std::vector<std::unique_ptr<ZipItemSource>> sources;
    auto failWith = [&](const QString& message) {
        zip_discard(za);
        throw Exception(message);
    };
    // Names are compared in upper case, so letter case does not make a second item. If the archive
    // already holds two such names, the later index is the one replaced.
    QHash<QString, zip_uint64_t> existing;
    const zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        if (const char* raw = zip_get_name(za, zip_uint64_t(i), ZIP_FL_ENC_RAW))
            existing.insert(decodeItemName(QByteArray(raw)).toUpper(), zip_uint64_t(i));
    }
    const QByteArray pw = password.toUtf8();
    for (const NewItem& item : items) {
        auto src = std::make_unique<ZipItemSource>();
        src->op = &op;
        src->feed = std::make_unique<ItemFeed>(item, sink);
        src->modified = item.modified.isValid() ? item.modified : QDateTime::currentDateTime();
        zip_source_t* zs = zip_source_function(za, zipItemCallback, src.get());
        if (!zs)
            failWith(QStringLiteral("Ошибка записи архива: ") + zipErrorText(zip_get_error(za)));
        const QByteArray name = item.name.toUtf8();
        zip_int64_t index;
        const auto found = existing.constFind(item.name.toUpper());
        if (found != existing.constEnd()) {
            index = zip_int64_t(*found);
            // Replacing keeps the item's place in the archive. libzip takes the source over only
            // on success, so it is freed by hand on failure.
            if (zip_file_replace(za, *found, zs, ZIP_FL_ENC_UTF_8) < 0) {
                zip_source_free(zs);
                failWith(QStringLiteral("Ошибка записи архива: ") + zipErrorText(zip_get_error(za)));
            }
            // The match ignored letter case, so the stored name may differ: adding "readme.txt"
            // over "README.TXT" also changes the name to the new form.
            const char* old = zip_get_name(za, *found, ZIP_FL_ENC_RAW);
            if (!old || QByteArray(old) != name)
                zip_file_rename(za, *found, name.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            index = zip_file_add(za, name.constData(), zs, ZIP_FL_ENC_UTF_8);
            if (index < 0) {
                zip_source_free(zs);
                failWith(QStringLiteral("Ошибка записи архива: ") + zipErrorText(zip_get_error(za)));
            }
            // The new name joins the map, so a second item of the same name in this batch replaces
            // the first and does not become a duplicate entry.
            existing.insert(item.name.toUpper(), zip_uint64_t(index));
        }
        // The level is that of the calling thread at this moment. At 0 the item is left with the
        // library's own setting.
        if (zipLevel > 0 && zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_DEFLATE, zip_uint32_t(zipLevel)) < 0)
            failWith(QStringLiteral("Ошибка записи архива: ") + zipErrorText(zip_get_error(za)));
        zip_file_set_mtime(za, zip_uint64_t(index), time_t(src->modified.toSecsSinceEpoch()), 0);
        // The Unix mode goes into the upper 16 bits, where infoAt looks for it: a regular file
        // with 0644 is 0x81A4, stored as 0x81A40000.
        zip_file_set_external_attributes(za, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                         zip_uint32_t(S_IFREG | unixMode(item.permissions)) << 16);
        // Encryption is set item by item, so entries already in the archive and not replaced stay
        // as they were.
        if (!pw.isEmpty() && zip_file_set_encryption(za, zip_uint64_t(index), ZIP_EM_AES_256, pw.constData()) < 0)
            failWith(QStringLiteral("Ошибка шифрования архива: ") + zipErrorText(zip_get_error(za)));
        sources.push_back(std::move(src));
    }
    zip_register_progress_callback_with_state(za, 0.01, zipProgressCallback, nullptr, &op);
    zip_register_cancel_callback_with_state(za, zipCancelCallback, nullptr, &op);
    if (zip_close(za) < 0) {
        // The text belongs to the archive handle, so it is copied before zip_discard, which is
        // needed because a failed zip_close leaves the handle open. A kept exception comes first,
        // then a stop, then libzip's own text, which would say least about the real cause.
        const QString text = zipErrorText(zip_get_error(za));
        zip_discard(za);
        if (op.error)
            std::rethrow_exception(op.error);
        if (op.cancelled || sink.cancelled())
            throw EAbort();
        throw Exception(QStringLiteral("Ошибка записи архива: ") + text);
    }
}

[[noreturn]] void throwZipOpen(zip_error_t* error, const QString& name)
{
    const int code = zip_error_code_zip(error);
    const QString text = zipErrorText(error);
    if (code == ZIP_ER_NOZIP)
        throw Exception(QStringLiteral("Данные не являются zip-архивом: ") + name);
    throw Exception(QStringLiteral("Не удалось открыть архив ") + name + QStringLiteral(": ") + text);
}

void zipUpdateFile(const QString& fileName, const std::vector<NewItem>& items, ProgressSink& sink,
                   const QString& password)
{
    int code = 0;
    // A missing archive is created. libzip writes the new content beside the old file and replaces
    // it when the close succeeds, so a failure or a stop keeps the former archive. The handle is
    // used up by zipAddAndClose in every case.
    zip_t* za = zip_open(QFile::encodeName(fileName).constData(), ZIP_CREATE, &code);
    if (!za) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        throwZipOpen(&error, fileName);
    }
    zipAddAndClose(za, items, sink, password);
}

void zipUpdateData(QByteArray& data, const std::vector<NewItem>& items, ProgressSink& sink)
{
    zip_error_t error;
    zip_error_init(&error);
    // libzip gets a copy of its own: when it rewrites the archive it may free the data it was
    // given (the unchanged start of the archive is shared with the new one), so they must be its.
    void* copy = nullptr;
    if (!data.isEmpty()) {
        copy = std::malloc(size_t(data.size()));
        if (!copy)
            throw std::bad_alloc();
        std::memcpy(copy, data.constData(), size_t(data.size()));
    }
    // The 1 hands the copy over to libzip, which frees it together with the source. If no source
    // was made, it is still ours to free.
    zip_source_t* src = zip_source_buffer_create(copy, zip_uint64_t(data.size()), 1, &error);
    if (!src) {
        std::free(copy);
        throwZipOpen(&error, QStringLiteral("(поток)"));
    }
    // The archive drops its own reference when it is closed or discarded. This second one keeps
    // the source alive, so that the rewritten archive can be read back from it below.
    zip_source_keep(src);
    // Empty data is not a valid archive to open, so a new one is started in its place.
    zip_t* za = zip_open_from_source(src, data.isEmpty() ? ZIP_CREATE | ZIP_TRUNCATE : 0, &error);
    if (!za) {
        // Two references have to be given back: the one from creating the source, which a failed
        // open does not take, and the one from zip_source_keep.
        zip_source_free(src);
        zip_source_free(src);
        throwZipOpen(&error, QStringLiteral("(поток)"));
    }
    try {
        zipAddAndClose(za, items, sink, QString());
    } catch (...) {
        // By now the archive handle has been discarded along with its reference, so one release is
        // left. data has not been touched yet and keeps its former content.
        zip_source_free(src);
        throw;
    }
    QByteArray result;
    zip_stat_t st;
    if (zip_source_stat(src, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && zip_source_open(src) == 0) {
        result.resize(qsizetype(st.size));
        qint64 got = 0;
        while (got < result.size()) {
            const zip_int64_t n = zip_source_read(src, result.data() + got, zip_uint64_t(result.size() - got));
            if (n <= 0)
                break;
            got += n;
        }
        zip_source_close(src);
        result.resize(got);
    }
    zip_source_free(src);
    data = result;
}

// ---- the other kinds through libarchive

struct LaOutput
{
    // Either file or data is set, and laWriteCallback chooses by file. error keeps the text of a
    // failed file write for laWrite's message, and written counts packed bytes for the ratio.
    QSaveFile* file = nullptr;
    QByteArray* data = nullptr;
    QString error;
    qint64 written = 0;
};

la_ssize_t laWriteCallback(archive*, void* state, const void* buffer, size_t length)
{
    auto* out = static_cast<LaOutput*>(state);
    if (out->file) {
        const qint64 n = out->file->write(static_cast<const char*>(buffer), qint64(length));
        // A short write counts as a failure, since a gap would spoil everything after it.
        if (n != qint64(length)) {
            out->error = out->file->errorString();
            return -1;
        }
    } else {
        out->data->append(static_cast<const char*>(buffer), qsizetype(length));
    }
    out->written += qint64(length);
    return la_ssize_t(length);
}

// These two hold a single packed stream with no list of items, so there are no other items to
// keep: an update replaces the whole content.
bool isRawFormat(WriteFormat format) { return format == WriteFormat::Gzip || format == WriteFormat::Bzip2; }

archive* newWriter(WriteFormat format)
{
    archive* a = archive_write_new();
    int r = ARCHIVE_OK;
    switch (format) {
    case WriteFormat::SevenZip:
        r = archive_write_set_format_7zip(a);
        if (r == ARCHIVE_OK)
            archive_write_set_format_option(a, "7zip", "compression", "lzma2");
        break;
    case WriteFormat::Tar:
    case WriteFormat::GzippedTar:
    case WriteFormat::BzippedTar:
    case WriteFormat::XzTar:
        // This form writes plain tar headers where they suffice and adds extended ones for what
        // does not fit, such as very long names.
        r = archive_write_set_format_pax_restricted(a);
        break;
    case WriteFormat::Gzip:
    case WriteFormat::Bzip2:
        r = archive_write_set_format_raw(a);
        break;
    case WriteFormat::Zip:
        r = archive_write_set_format_zip(a);
        break;
    }
    if (r == ARCHIVE_OK) {
        if (format == WriteFormat::GzippedTar || format == WriteFormat::Gzip)
            r = archive_write_add_filter_gzip(a);
        else if (format == WriteFormat::BzippedTar || format == WriteFormat::Bzip2)
            r = archive_write_add_filter_bzip2(a);
        else if (format == WriteFormat::XzTar)
            r = archive_write_add_filter_xz(a);
    }
    // Without this the last block is padded to full size, which would put filler bytes at the end
    // of the archive.
    if (r == ARCHIVE_OK)
        r = archive_write_set_bytes_in_last_block(a, 1);
    if (r != ARCHIVE_OK) {
        const QString text = QString::fromLocal8Bit(archive_error_string(a));
        archive_write_free(a);
        throw Exception(QStringLiteral("Ошибка записи архива: ") + text);
    }
    return a;
}

// Writes a new archive of format into out: the entries of old (unless replaced), then the items.
void laWrite(WriteFormat format, LaOutput& out, LibArchiveReader* old, const std::vector<NewItem>& items,
             ProgressSink& sink)
{
    if (isRawFormat(format) && items.size() > 1)
        throw Exception(QStringLiteral("В архив gzip или bzip2 помещается только один файл"));
    archive* a = newWriter(format);
    // The output's own error text is preferred, as it names the cause of a failed write, where
    // libarchive knows only that its callback failed.
    auto fail = [&](const QString& prefix) {
        throw Exception(prefix
                        + (out.error.isEmpty() ? QString::fromLocal8Bit(archive_error_string(a)) : out.error));
    };
    try {
        if (archive_write_open(a, &out, nullptr, laWriteCallback, nullptr) != ARCHIVE_OK)
            fail(QStringLiteral("Ошибка записи архива: "));
        QSet<QString> replaced;
        // The old part counts in packed bytes and the new items in unpacked ones, which is enough
        // for a progress bar. With an old archive of 1000 bytes and 3000 bytes of new items,
        // copying runs up to 1000 and the new items fill the rest up to 4000.
        qint64 total = old ? old->total() : 0;
        for (const NewItem& item : items) {
            replaced.insert(item.name.toUpper());
            total += itemSize(item);
        }
        qint64 newDone = 0;
        std::vector<char> buffer(ChunkSize);
        if (old && !isRawFormat(format)) {
            ItemInfo info;
            while (old->next(info)) {
                // The entry is left out here and its successor written with the new items, so a
                // replaced item moves to the end of the archive.
                if (replaced.contains(info.name.toUpper()))
                    continue;
                // The old header is passed on as it is, so folders, links, times and modes of the
                // kept entries survive the rewrite.
                if (archive_write_header(a, old->entry()) < ARCHIVE_WARN)
                    fail(QStringLiteral("Ошибка записи архива: "));
                for (;;) {
                    if (sink.cancelled())
                        throw EAbort();
                    const qint64 n = old->read(buffer.data(), ChunkSize);
                    if (n == 0)
                        break;
                    if (archive_write_data(a, buffer.data(), size_t(n)) < 0)
                        fail(QStringLiteral("Ошибка записи архива: "));
                }
                if (archive_write_finish_entry(a) < ARCHIVE_WARN)
                    fail(QStringLiteral("Ошибка записи архива: "));
                sink.archiveProgress(old->position(), total);
            }
        }
        const qint64 oldPart = old ? old->total() : 0;
        for (const NewItem& item : items) {
            ItemFeed feed(item, sink);
            // The feed must be open before the header is made, because its size is determined
            // there and the header is written ahead of the data.
            feed.open();
            archive_entry* e = archive_entry_new();
            archive_entry_update_pathname_utf8(e, item.name.toUtf8().constData());
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_size(e, feed.size());
            archive_entry_set_perm(e, 0644);
            const QDateTime modified = item.modified.isValid() ? item.modified : QDateTime::currentDateTime();
            archive_entry_set_mtime(e, time_t(modified.toSecsSinceEpoch()), 0);
            const int r = archive_write_header(a, e);
            // Freed before the result is looked at, so that the exception below cannot leak it.
            archive_entry_free(e);
            if (r < ARCHIVE_WARN)
                fail(QStringLiteral("Ошибка записи архива: "));
            for (;;) {
                const qint64 n = feed.read(buffer.data(), ChunkSize);
                if (n == 0)
                    break;
                if (archive_write_data(a, buffer.data(), size_t(n)) < 0)
                    fail(QStringLiteral("Ошибка записи архива: "));
                newDone += n;
                sink.archiveProgress(oldPart + newDone, total);
                sink.ratio(newDone, out.written);
            }
            feed.close();
            if (archive_write_finish_entry(a) < ARCHIVE_WARN)
                fail(QStringLiteral("Ошибка записи архива: "));
        }
        // A last look before the archive is finished, for a stop that came with the final progress
        // call.
        if (sink.cancelled())
            throw EAbort();
        // Closing writes out what is still held back, such as the index at the end of a 7z
        // archive, so a full disk may show only here.
        if (archive_write_close(a) != ARCHIVE_OK)
            fail(QStringLiteral("Ошибка записи архива: "));
    } catch (...) {
        // Marking the archive as failed keeps the free call from trying to finish it and write
        // more to the output.
        archive_write_fail(a);
        archive_write_free(a);
        throw;
    }
    archive_write_free(a);
}

} // namespace

WriteFormat writeFormatOfType(TAbArchiveType type, const QString& nameForError)
{
    switch (type) {
    // An unknown type means zip, which is what lets an empty stream start a new archive without a
    // given kind.
    case atZip:
    case atUnknown:
        return WriteFormat::Zip;
    case atTar:
        return WriteFormat::Tar;
    case atGzip:
        return WriteFormat::Gzip;
    case atGzippedTar:
        return WriteFormat::GzippedTar;
    case atBzip2:
        return WriteFormat::Bzip2;
    case atBzippedTar:
        return WriteFormat::BzippedTar;
    case atCab:
        break;
    }
    throw Exception(QStringLiteral("Запись архивов CAB не поддерживается: ") + nameForError);
}

WriteFormat writeFormatOfName(const QString& archiveName)
{
    const QString n = archiveName.toLower();
    // 7z and tar.xz have no TAbArchiveType of their own, so they are recognised before
    // ArchiveTypeByName is asked. Unlike an unknown type above, an unknown name is an error here.
    if (n.endsWith(QLatin1String(".7z")))
        return WriteFormat::SevenZip;
    if (n.endsWith(QLatin1String(".tar.xz")) || n.endsWith(QLatin1String(".txz")))
        return WriteFormat::XzTar;
    const TAbArchiveType type = ArchiveTypeByName(archiveName);
    if (type == atUnknown)
        throw Exception(QStringLiteral("Неизвестный формат архива: ") + archiveName);
    return writeFormatOfType(type, archiveName);
}

void updateArchiveFile(const QString& fileName, WriteFormat format, const std::vector<NewItem>& items,
                       ProgressSink& sink, const QString& password)
{
    if (format == WriteFormat::Zip) {
        zipUpdateFile(fileName, items, sink, password);
        return;
    }
    if (!password.isEmpty())
        throw Exception(QStringLiteral("Пароль можно задать только для архивов 7z и zip: ") + fileName);
    std::unique_ptr<LibArchiveReader> old;
    // An empty file counts as no archive. For gzip and bzip2 the old content is not read at all,
    // because the new file replaces it.
    if (QFileInfo(fileName).isFile() && QFileInfo(fileName).size() > 0 && !isRawFormat(format)) {
        ArchiveSource source = sourceOfFile(fileName);
        old = std::make_unique<LibArchiveReader>(source, QString());
    }
    // The old archive is still being read while the new one is written, so the output goes to a
    // temporary file. An exception from laWrite leaves before the commit and the old archive
    // stays.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw Exception(QStringLiteral("Не удалось создать файл ") + fileName + QStringLiteral(": ")
                        + file.errorString());
    LaOutput out;
    out.file = &file;
    laWrite(format, out, old.get(), items, sink);
    // The reader lets go of the old file before the new one takes its name.
    old.reset();
    if (!file.commit())
        throw Exception(QStringLiteral("Не удалось записать файл ") + fileName + QStringLiteral(": ")
                        + file.errorString());
}

void updateArchiveData(QByteArray& data, WriteFormat format, const std::vector<NewItem>& items, ProgressSink& sink)
{
    if (format == WriteFormat::Zip) {
        zipUpdateData(data, items, sink);
        return;
    }
    std::unique_ptr<LibArchiveReader> old;
    if (!data.isEmpty() && !isRawFormat(format)) {
        ArchiveSource source;
        source.inMemory = true;
        source.data = data;
        old = std::make_unique<LibArchiveReader>(source, QString());
    }
    // The result is built apart from data, which the reader is still using, and is assigned at the
    // end. A stop or a failure therefore leaves data as it was.
    QByteArray result;
    LaOutput out;
    out.data = &result;
    laWrite(format, out, old.get(), items, sink);
    data = result;
}

void replaceDeviceContent(QIODevice& device, const QByteArray& data)
{
    if (auto* buffer = qobject_cast<QBuffer*>(&device)) {
        // The bytes are assigned whole and not written over the old ones, so a shorter archive
        // leaves no tail of the former content.
        buffer->buffer() = data;
        buffer->seek(0);
        return;
    }
    // A file is cut to nothing first for the same reason. Both kinds end up rewound, ready to be
    // read.
    if (auto* file = qobject_cast<QFileDevice*>(&device))
        file->resize(0);
    device.seek(0);
    if (device.write(data) != data.size())
        throw Exception(QStringLiteral("Не удалось записать архив в поток: ") + device.errorString());
    device.seek(0);
}

void splitIntoVolumes(const QString& archive, const QString& name, qint64 volumeSize, ProgressSink& sink)
{
    QFile in(archive);
    if (!in.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Не удалось открыть файл ") + archive + QStringLiteral(": ") + in.errorString());
    // volumeSize must be above zero, or the loop below would make no headway. An archive of 2500
    // bytes with volumes of 1000 gives parts of 1000, 1000 and 500 bytes.
    const qint64 total = in.size();
    const QString folder = QFileInfo(name).absolutePath();
    std::vector<std::unique_ptr<QTemporaryFile>> parts;
    std::vector<char> buffer(ChunkSize);
    qint64 done = 0;
    do {
        // The parts are made in the folder of the final names, so the renaming does not have to
        // copy between disks. Until auto-removal is switched off below they delete themselves, so
        // a stop while copying leaves none behind.
        auto part = std::make_unique<QTemporaryFile>(folder + QStringLiteral("/.volume-XXXXXX"));
        if (!part->open())
            throw Exception(QStringLiteral("Не удалось создать файл в папке ") + folder);
        qint64 inPart = 0;
        while (inPart < volumeSize) {
            if (sink.cancelled())
                throw EAbort();
            const qint64 n = in.read(buffer.data(), qMin(ChunkSize, volumeSize - inPart));
            if (n <= 0)
                break;
            if (part->write(buffer.data(), n) != n)
                throw Exception(QStringLiteral("Не удалось записать том архива: ") + part->errorString());
            inPart += n;
            done += n;
            sink.archiveProgress(done, total);
        }
        part->flush();
        parts.push_back(std::move(part));
    } while (done < total);
    // Numbers are filled up to three digits and may grow beyond: 7 gives ".007" and 1000 gives
    // ".1000".
    auto volumeName = [&](int i) { return name + u'.' + QString::number(i).rightJustified(3, u'0'); };
    for (size_t i = 0; i < parts.size(); ++i) {
        const QString target = volumeName(int(i) + 1);
        // An older volume is removed first because the rename does not overwrite an existing file.
        QFile::remove(target);
        if (!parts[i]->rename(target))
            throw Exception(QStringLiteral("Не удалось записать том архива ") + target);
        parts[i]->setAutoRemove(false);
    }
    // Volumes of an earlier, longer set would be read as part of this one.
    for (int i = int(parts.size()) + 1; QFileInfo::exists(volumeName(i)); ++i)
        QFile::remove(volumeName(i));
    // The unsplit archive was only the source of the volumes and is deleted once all of them have
    // their names.
    in.close();
    QFile::remove(archive);
}

} // namespace kmzip

int SetZipCompressionLevel(int Level)
{
    // Values out of range are brought to the nearest end: -3 becomes 0 and 12 becomes 9. The level
    // is kept per thread, so the returned value has to be restored in the thread that set it.
    return std::exchange(kmzip::zipLevel, qBound(0, Level, 9));
}
