// The zip routines: archives in files or streams, in the caller's thread.
#include "core/kmZIPUnit.h"

#include "core/Exception.h"
#include "core/Progress.h"
#include "core/kmStringUtilsLists.h"
#include "core/kmZIPUnit_p.h"

#include <QDir>
#include <QFileDevice>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

using namespace kmzip;

namespace {

// What a gzip or bzip2 stream holds: a tar archive or a single file. Reads the start only.
bool compressedHoldsTar(const QByteArray& head)
{
    archive* a = archive_read_new();
    archive_read_support_filter_all(a);
    archive_read_support_format_tar(a);
    archive_read_support_format_raw(a);
    bool tar = false;
    archive_entry* entry = nullptr;
    if (archive_read_open_memory(a, head.constData(), size_t(head.size())) == ARCHIVE_OK
        && archive_read_next_header(a, &entry) >= ARCHIVE_WARN)
        tar = archive_format(a) != ARCHIVE_FORMAT_RAW;
    archive_read_free(a);
    return tar;
}

TAbArchiveType typeOfFileForWriting(const QString& zipName, TAbArchiveType given)
{
    const QFileInfo info(zipName);
    if (info.isFile() && info.size() > 0) {
        QFile f(zipName);
        if (!f.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("Не удалось открыть архив ") + zipName + QStringLiteral(": ")
                            + f.errorString());
        const TAbArchiveType type = ArchiveTypeBySignature(f);
        if (type == atUnknown)
            throw Exception(QStringLiteral("Неизвестный формат архива: ") + zipName);
        return type;
    }
    if (given != atUnknown)
        return given;
    const TAbArchiveType byName = ArchiveTypeByName(zipName);
    return byName != atUnknown ? byName : atZip;
}

TAbArchiveType typeOfStreamForWriting(QIODevice& stream, TAbArchiveType given)
{
    if (stream.size() > 0) {
        const TAbArchiveType type = ArchiveTypeBySignature(stream);
        if (type == atUnknown)
            throw Exception(QStringLiteral("Неизвестный формат архива в потоке"));
        return type;
    }
    if (given != atUnknown)
        return given;
    if (auto* file = qobject_cast<QFileDevice*>(&stream)) {
        const TAbArchiveType byName = ArchiveTypeByName(file->fileName());
        if (byName != atUnknown)
            return byName;
    }
    return atZip;
}

NewItem itemOfFile(const QString& file, const QString& baseDirectory)
{
    const QFileInfo info(file);
    NewItem item;
    item.name = itemNameForFile(info.absoluteFilePath(), baseDirectory);
    item.sourceFile = info.absoluteFilePath();
    item.modified = info.lastModified();
    item.permissions = info.permissions();
    return item;
}

std::vector<NewItem> itemsOfNames(const TStrings& names, const QString& baseDirectory, bool recurse)
{
    std::vector<NewItem> items;
    for (int i = 0; i < names.Count(); ++i) {
        const QStringList files = filesForName(names[i], baseDirectory, recurse);
        for (const QString& f : files)
            items.push_back(itemOfFile(f, baseDirectory));
    }
    return items;
}

std::vector<NewItem> itemsOfDir(const QString& fileMask, const QString& exclusionMask, const QString& baseDirectory)
{
    const QString folder = baseDirectory.isEmpty() ? QDir::currentPath() : baseDirectory;
    const QString masks = fileMask.trimmed().isEmpty() ? QStringLiteral("*.*") : fileMask;
    std::vector<NewItem> items;
    const QStringList files = filesOfFolders(folder, masks, exclusionMask);
    for (const QString& f : files)
        items.push_back(itemOfFile(f, baseDirectory.isEmpty() ? folder : baseDirectory));
    return items;
}

void addToFile(const QString& zipName, TAbArchiveType type, const std::vector<NewItem>& items, IProgress* waitForm,
               const TZipEvents& events)
{
    const TAbArchiveType actual = typeOfFileForWriting(zipName, type);
    TZipWaitFormHelper helper(waitForm, events);
    updateArchiveFile(zipName, writeFormatOfType(actual, zipName), items, helper);
}

void addToStream(QIODevice& zipStream, TAbArchiveType type, const std::vector<NewItem>& items, IProgress* waitForm,
                 const TZipEvents& events)
{
    const TAbArchiveType actual = typeOfStreamForWriting(zipStream, type);
    ArchiveSource source = sourceOfDevice(zipStream, actual);
    TZipWaitFormHelper helper(waitForm, events);
    updateArchiveData(source.data, writeFormatOfType(actual, QStringLiteral("(поток)")), items, helper);
    replaceDeviceContent(zipStream, source.data);
}

NewItem itemOfStream(QIODevice& sourceStream, const QString& itemName)
{
    NewItem item;
    item.name = itemName;
    sourceStream.seek(0);
    item.data = sourceStream.readAll();
    item.modified = QDateTime::currentDateTime();
    return item;
}

QString extractFiles(ArchiveSource source, const QString& dirName, const QString& fileMask,
                     const QString& exclusionMask, IProgress* waitForm, const TZipEvents& events)
{
    const QString mask = fileMask.trimmed().isEmpty() ? QStringLiteral("*.*") : fileMask;
    auto reader = openReader(source);
    TZipWaitFormHelper helper(waitForm, events);
    extractTo(
        *reader, dirName,
        [&](const ItemInfo& info) {
            return itemMatchesMasks(info.name, mask)
                   && (exclusionMask.trimmed().isEmpty() || !itemMatchesMasks(info.name, exclusionMask));
        },
        helper);
    return helper.ResultFiles;
}

// Reads the current item whole, reporting its progress. The size the archive states is only a
// hint (a damaged archive may state any), so no more than ReserveLimit is reserved up front.
QByteArray readItem(ArchiveReader& reader, const ItemInfo& info, ProgressSink& sink)
{
    constexpr qint64 ReserveLimit = 16 * 1024 * 1024;
    QByteArray data;
    if (info.size > 0)
        data.reserve(qsizetype(qMin(info.size, ReserveLimit)));
    char buffer[64 * 1024];
    sink.itemProgress(info.name, 0);
    for (;;) {
        if (sink.cancelled())
            throw EAbort();
        const qint64 n = reader.read(buffer, sizeof buffer);
        if (n == 0)
            break;
        data.append(buffer, qsizetype(n));
        if (info.size > 0)
            sink.itemProgress(info.name, int(qMin<qint64>(data.size() * 100 / info.size, 99)));
        sink.archiveProgress(reader.position(), reader.total());
    }
    if (sink.cancelled())
        throw EAbort();
    sink.itemProgress(info.name, 100);
    return data;
}

bool extractOne(const ArchiveSource& source, QIODevice& outStream, const QString& fileName, IProgress* waitForm,
                const TZipEvents& events)
{
    if (source.data.isEmpty() && source.inMemory)
        return false;
    auto reader = openReader(source);
    TZipWaitFormHelper helper(waitForm, events);
    ItemInfo info;
    while (reader->next(info)) {
        if (!info.isFile || !itemMatchesMasks(info.name, fileName))
            continue;
        const QByteArray data = readItem(*reader, info, helper);
        if (outStream.write(data) != data.size())
            throw Exception(QStringLiteral("Не удалось записать в поток: ") + outStream.errorString());
        return true;
    }
    return false;
}

QString extractAll(const ArchiveSource& source, TZipStreamList& list, IProgress* waitForm, const TZipEvents& events)
{
    list.clear();
    if (source.data.isEmpty() && source.inMemory)
        return QString();
    auto reader = openReader(source);
    TZipWaitFormHelper helper(waitForm, events);
    QStringList names;
    ItemInfo info;
    while (reader->next(info)) {
        if (!info.isFile)
            continue;
        auto stream = std::make_unique<TZipStream>();
        stream->setData(readItem(*reader, info, helper));
        stream->open(QIODevice::ReadWrite);
        stream->SetFileName(info.name);
        names << info.name;
        list.push_back(std::move(stream));
    }
    return names.join(u';');
}

} // namespace

TAbArchiveType ArchiveTypeByName(const QString& FileName)
{
    const QString n = FileName.toLower();
    auto ends = [&](const char* ext) { return n.endsWith(QLatin1String(ext)); };
    if (ends(".tar.gz") || ends(".tgz"))
        return atGzippedTar;
    if (ends(".tar.bz2") || ends(".tbz") || ends(".tbz2"))
        return atBzippedTar;
    if (ends(".zip"))
        return atZip;
    if (ends(".tar"))
        return atTar;
    if (ends(".gz") || ends(".gzip"))
        return atGzip;
    if (ends(".bz2"))
        return atBzip2;
    if (ends(".cab"))
        return atCab;
    return atUnknown;
}

TAbArchiveType ArchiveTypeBySignature(QIODevice& Stream)
{
    const qint64 position = Stream.pos();
    Stream.seek(0);
    QByteArray head = Stream.read(512);
    // A whole bzip2 block may be needed to see what the stream holds.
    if (head.startsWith("\x1f\x8b") || head.startsWith("BZh"))
        head += Stream.read(1024 * 1024);
    Stream.seek(position);
    if (head.startsWith("PK\x03\x04") || head.startsWith("PK\x05\x06") || head.startsWith("PK\x07\x08"))
        return atZip;
    if (head.startsWith("MSCF"))
        return atCab;
    if (head.startsWith("\x1f\x8b"))
        return compressedHoldsTar(head) ? atGzippedTar : atGzip;
    if (head.startsWith("BZh"))
        return compressedHoldsTar(head) ? atBzippedTar : atBzip2;
    if (head.size() >= 262 && head.mid(257, 5) == "ustar")
        return atTar;
    return atUnknown;
}

// ---- Adding -----------------------------------------------------------------------------------------

void ZipAdd(const QString& ZipName, const QString& SourceFileNames, const QString& BaseDirectory, bool Recurse,
            IProgress* WaitForm, const TZipEvents& Events)
{
    TStringList names;
    StringToList(SourceFileNames, names, QStringLiteral(";"), false, true);
    ZipAddByName(ZipName, names, BaseDirectory, Recurse, WaitForm, Events);
}

void ZipAddByName(const QString& ZipName, const TStrings& SourceFileNames, const QString& BaseDirectory,
                  bool Recurse, IProgress* WaitForm, const TZipEvents& Events)
{
    ZipAddL(ZipName, SourceFileNames, ArchiveTypeByName(ZipName), BaseDirectory, Recurse, WaitForm, Events);
}

void ZipAddL(const QString& ZipName, const TStrings& SourceFileNames, TAbArchiveType ArchiveType,
             const QString& BaseDirectory, bool Recurse, IProgress* WaitForm, const TZipEvents& Events)
{
    addToFile(ZipName, ArchiveType, itemsOfNames(SourceFileNames, BaseDirectory, Recurse), WaitForm, Events);
}

void ZipAddL(QIODevice& ZipStream, const TStrings& SourceFileNames, TAbArchiveType ArchiveType,
             const QString& BaseDirectory, bool Recurse, IProgress* WaitForm, const TZipEvents& Events)
{
    addToStream(ZipStream, ArchiveType, itemsOfNames(SourceFileNames, BaseDirectory, Recurse), WaitForm, Events);
}

void ZipAddSF(QIODevice& ZipStream, const QString& SourceFileNames, TAbArchiveType ArchiveType,
              const QString& BaseDirectory, bool Recurse, IProgress* WaitForm, const TZipEvents& Events)
{
    TStringList names;
    StringToList(SourceFileNames, names, QStringLiteral(";"), false, true);
    ZipAddL(ZipStream, names, ArchiveType, BaseDirectory, Recurse, WaitForm, Events);
}

void ZipAddDir(const QString& ZipName, const QString& SourceDir, TAbArchiveType ArchiveType, const QString& FileMask,
               const QString& ExclusionMask, const QString& BaseDirectory, IProgress* WaitForm,
               const TZipEvents& Events)
{
    Q_UNUSED(SourceDir);
    addToFile(ZipName, ArchiveType, itemsOfDir(FileMask, ExclusionMask, BaseDirectory), WaitForm, Events);
}

void ZipAddDir(QIODevice& ZipStream, const QString& SourceDir, TAbArchiveType ArchiveType, const QString& FileMask,
               const QString& ExclusionMask, const QString& BaseDirectory, IProgress* WaitForm,
               const TZipEvents& Events)
{
    Q_UNUSED(SourceDir);
    addToStream(ZipStream, ArchiveType, itemsOfDir(FileMask, ExclusionMask, BaseDirectory), WaitForm, Events);
}

void ZipAddStream(const QString& ZipName, TAbArchiveType ArchiveType, QIODevice& SourceStream,
                  const QString& ItemName, IProgress* WaitForm, const TZipEvents& Events)
{
    addToFile(ZipName, ArchiveType, {itemOfStream(SourceStream, ItemName)}, WaitForm, Events);
}

void ZipAddStream(QIODevice& ZipStream, TAbArchiveType ArchiveType, QIODevice& SourceStream,
                  const QString& ItemName, IProgress* WaitForm, const TZipEvents& Events)
{
    addToStream(ZipStream, ArchiveType, {itemOfStream(SourceStream, ItemName)}, WaitForm, Events);
}

// ---- Extracting -------------------------------------------------------------------------------------

QString ZipExtractFiles(const QString& ZipName, const QString& DirName, const QString& FileMask,
                        const QString& ExclusionMask, IProgress* WaitForm, const TZipEvents& Events)
{
    return extractFiles(sourceOfFile(ZipName), DirName, FileMask, ExclusionMask, WaitForm, Events);
}

QString ZipExtractFiles(QIODevice& ZipStream, TAbArchiveType ArchiveType, const QString& DirName,
                        const QString& FileMask, const QString& ExclusionMask, IProgress* WaitForm,
                        const TZipEvents& Events)
{
    return extractFiles(sourceOfDevice(ZipStream, ArchiveType), DirName, FileMask, ExclusionMask, WaitForm, Events);
}

bool ZipExtractFS(const QString& ZipName, QIODevice& OutStream, const QString& FileName, IProgress* WaitForm,
                  const TZipEvents& Events)
{
    return extractOne(sourceOfFile(ZipName), OutStream, FileName, WaitForm, Events);
}

bool ZipExtractSS(QIODevice& ZipStream, QIODevice& OutStream, const QString& FileName, TAbArchiveType ArchiveType,
                  IProgress* WaitForm, const TZipEvents& Events)
{
    return extractOne(sourceOfDevice(ZipStream, ArchiveType), OutStream, FileName, WaitForm, Events);
}

QString ZipExtractAllSL(const QString& ZipName, TZipStreamList& List, IProgress* WaitForm, const TZipEvents& Events)
{
    return extractAll(sourceOfFile(ZipName), List, WaitForm, Events);
}

QString ZipExtractAllSL(QIODevice& ZipStream, TAbArchiveType ArchiveType, TZipStreamList& List, IProgress* WaitForm,
                        const TZipEvents& Events)
{
    return extractAll(sourceOfDevice(ZipStream, ArchiveType), List, WaitForm, Events);
}

TZipStream* FindZipStream(const TZipStreamList* List, const QString& Name)
{
    if (!List || Name.isEmpty())
        return nullptr;
    for (const auto& stream : *List) {
        if (stream->FileName().compare(Name, Qt::CaseInsensitive) == 0)
            return stream.get();
    }
    return nullptr;
}
