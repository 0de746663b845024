// Inner parts of the archive unit: names and masks, the readers and writers over libzip and
// libarchive, safe extraction, and the progress helpers of the zip and 7-Zip routines.
#ifndef CORE_KMZIPUNIT_P_H
#define CORE_KMZIPUNIT_P_H

#include "core/kmZIPUnit.h"

#include <QByteArray>
#include <QDateTime>
#include <QFileDevice>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace kmzip {

// ---- Names and masks ------------------------------------------------------------------------------

// Case-insensitive ";"-separated wildcard masks: true when Masks is blank; "*" and "*.*" match every
// name; a name without a dot is matched as if it ended with ".".
bool fileNameMatchesMasks(const QString& fileName, const QString& masks);
// An item's stored name against masks: a mask holding "/" or "\" is matched against the whole name,
// any other against its last part.
bool itemMatchesMasks(const QString& itemName, const QString& masks);
// The stored name as a relative path with "/" between parts ("." and empty parts dropped); throws
// when it is absolute, names a drive or climbs out with "..".
QString safeItemPath(const QString& itemName);
// The item name of a file: its path relative to baseDirectory when it lies under it, else its full
// path without the leading "/".
QString itemNameForFile(const QString& absoluteFile, const QString& baseDirectory);
// The files a name or mask stands for: an existing file itself; otherwise the files of the mask's
// folder (and, with recurse, of its sub-folders first) whose names match its last part. A relative
// name lies under baseDirectory (the current folder when empty). Absolute paths, sorted by name.
// A name without wildcards that names nothing on disk throws.
QStringList filesForName(const QString& nameOrMask, const QString& baseDirectory, bool recurse);
// The files of the folders (";"-separated) and their sub-folders matching masks and not
// exclusionMask; the files of sub-folders come before those of their parent.
QStringList filesOfFolders(const QString& folders, const QString& masks, const QString& exclusionMask);
// Zip item names: UTF-8 when the bytes are valid UTF-8, else the DOS code page 866.
QString decodeItemName(const QByteArray& raw);

// ---- Progress -------------------------------------------------------------------------------------

// What an archive operation reports to while it works. A call may ask the work to stop (cancelled)
// or throw; the engine stops at the next chunk either way and leaves no partial file.
class ProgressSink
{
public:
    virtual ~ProgressSink() = default;
    // Percent 0..100 of one item; 100 once it is complete.
    virtual void itemProgress(const QString& itemName, int percent) {}
    virtual void archiveProgress(qint64 value, qint64 maxValue) {}
    // Bytes taken in and bytes of archive written so far.
    virtual void ratio(qint64 inSize, qint64 outSize) {}
    virtual bool cancelled() = 0;
};

// The second line of the wait (its main text stays).
void setAdvancedText(IProgress* wait, const QString& text);

// Progress of zip work, in the caller's thread: the item's name as the wait's second line, one turn
// of the event loop and a stop check per event, then the outside handlers.
class TZipWaitFormHelper : public ProgressSink
{
public:
    TZipWaitFormHelper(IProgress* waitForm, const TZipEvents& events);

    void itemProgress(const QString& itemName, int percent) override;
    void archiveProgress(qint64 value, qint64 maxValue) override;
    bool cancelled() override { return m_abort; }

    // Names of the items finished so far, joined by ";".
    QString ResultFiles;

private:
    void checkStop();

    IProgress* m_wait;
    TZipEvents m_events;
    bool m_abort = false;
    int m_lastArchivePercent = -1;
};

// Progress of 7-Zip work. The worker reports here; the caller's thread, waiting for the worker,
// passes position and texts on to the wait and asks it about a stop at most once a second.
class TSevenZipWaitFormHelper : public ProgressSink
{
public:
    TSevenZipWaitFormHelper(IProgress* waitForm, const TSevenZipEvents& events);

    // Worker side.
    void archiveProgress(qint64 value, qint64 maxValue) override;
    void ratio(qint64 inSize, qint64 outSize) override;
    void sendText(const QString& text);
    bool cancelled() override { return m_cancel.load(); }

    // Caller side: forwards what changed and queries the stop.
    void pump();

    QString ResultFiles;

private:
    IProgress* m_wait;
    TSevenZipEvents m_events;
    QMutex CS;
    qint64 CurrTC = 0;
    std::atomic<int> m_percent{-1};
    int m_shownPercent = -1;
    QStringList m_texts;
    std::atomic<bool> m_cancel{false};
};

// ---- Reading ----------------------------------------------------------------------------------------

struct ItemInfo
{
    QString name;
    bool isDir = false;
    // Links and devices are neither files nor folders: never extracted.
    bool isFile = true;
    qint64 size = -1;
    QDateTime modified;
    // The archive marks the file as a program (a tar entry with an execute bit).
    bool executable = false;
};

// Where an archive comes from: its file (several for volumes) or its bytes.
struct ArchiveSource
{
    QStringList files;
    QByteArray data;
    bool inMemory = false;
    TAbArchiveType type = atUnknown;
    // For a single compressed file (gzip, bzip2): the name of what it holds.
    QString innerName;
};

class ArchiveReader
{
public:
    virtual ~ArchiveReader() = default;
    // Moves to the next item; false after the last.
    virtual bool next(ItemInfo& info) = 0;
    // The current item's data; 0 at its end.
    virtual qint64 read(char* buffer, qint64 maxSize) = 0;
    // Every item when the archive has a directory (zip), so that all can be checked first.
    virtual std::optional<std::vector<ItemInfo>> allItems() { return std::nullopt; }
    // How far through the archive (for its progress) and how far it goes.
    virtual qint64 position() const = 0;
    virtual qint64 total() const = 0;
};

// Zip through libzip, the others through libarchive (by the signature of the data).
std::unique_ptr<ArchiveReader> openReader(const ArchiveSource& source, const QString& password = QString());

// The data of a file or a device: read whole, from position 0.
ArchiveSource sourceOfFile(const QString& fileName);
ArchiveSource sourceOfDevice(QIODevice& device, TAbArchiveType type);

// Extracts every item that selected accepts into directory, each file under a temporary name
// renamed once complete. Items are checked by safeItemPath before anything is written (all of them
// first when the reader has a directory). Returns the names of the files written; selectedNames
// gets the names of every item taken, folders included.
QStringList extractTo(ArchiveReader& reader, const QString& directory,
                      const std::function<bool(const ItemInfo&)>& selected, ProgressSink& sink,
                      QStringList* selectedNames = nullptr);

// ---- Writing ------------------------------------------------------------------------------------------

struct NewItem
{
    QString name;
    QString sourceFile;
    QByteArray data;      // when sourceFile is empty
    QDateTime modified;
    QFileDevice::Permissions permissions;
};

enum class WriteFormat { Zip, SevenZip, Tar, GzippedTar, BzippedTar, XzTar, Gzip, Bzip2 };

WriteFormat writeFormatOfType(TAbArchiveType type, const QString& nameForError);
// By the name's extension; throws for a name of no known kind.
WriteFormat writeFormatOfName(const QString& archiveName);

// Adds items to the archive in file (made when missing) or, with data, to the archive held there;
// an item whose name is already there (letter case aside) is replaced, the others stay. The file is
// replaced only once the new archive is whole; on a stop or a failure it keeps its former content.
void updateArchiveFile(const QString& fileName, WriteFormat format, const std::vector<NewItem>& items,
                       ProgressSink& sink, const QString& password = QString());
void updateArchiveData(QByteArray& data, WriteFormat format, const std::vector<NewItem>& items,
                       ProgressSink& sink);
// Replaces the whole content of a device (a buffer, a file or any writable device) and rewinds it.
void replaceDeviceContent(QIODevice& device, const QByteArray& data);

// Cuts a finished archive into volumes name.001, name.002 ... of volumeSize bytes; the volumes
// appear only once all are written. Removes archive.
void splitIntoVolumes(const QString& archive, const QString& name, qint64 volumeSize, ProgressSink& sink);

} // namespace kmzip

#endif // CORE_KMZIPUNIT_P_H
