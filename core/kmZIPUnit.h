// Archives for the rest of the system: zip (and tar, gzip, bzip2 and their combinations; cab is
// read only) in the caller's thread, on files or on streams, and 7-Zip archives in a worker thread
// while the caller keeps its events running. Both report to a progress object (the wait window)
// when one is given and stop when it asks to stop.
//
// Extraction writes only inside the target folder: an item whose stored name is absolute or
// climbs out with ".." is refused before anything is written, and links are never created. Each
// file is written under a temporary name and appears under its own name only once it is complete,
// so a stop or a failure leaves no half-written file.
#ifndef CORE_KMZIPUNIT_H
#define CORE_KMZIPUNIT_H

#include "core/TStringList.h"

#include <QBuffer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class IProgress;
class QIODevice;

// How a file of the database file store or a picture in a blob is packed (stored as 0, 1, 2).
enum TPackType { ptNone = 0, ptZip = 1, ptZLib = 2 };

// Archive kinds of the zip routines.
enum TAbArchiveType { atUnknown, atZip, atTar, atGzip, atGzippedTar, atBzip2, atBzippedTar, atCab };

// The kind by the name's extension (".zip", ".tar", ".gz", ".tgz", ".tar.gz", ".bz2", ".tbz",
// ".tar.bz2", ".cab"); atUnknown for any other.
TAbArchiveType ArchiveTypeByName(const QString& FileName);
// The kind by the first bytes of the data (the device's position is kept); atUnknown when none fits.
TAbArchiveType ArchiveTypeBySignature(QIODevice& Stream);

// One item extracted into memory.
class TZipStream : public QBuffer
{
public:
    QString FileName() const { return FFileName; }
    void SetFileName(const QString& Value) { FFileName = Value; }

private:
    QString FFileName;
};

using TZipStreamList = std::vector<std::unique_ptr<TZipStream>>;

// Outside progress handlers of the zip routines, called in the caller's thread after the routine's
// own handling of each event. Setting Abort stops the work as the stop button does.
struct TZipEvents
{
    // Progress of one item, 0 to 100.
    std::function<void(const QString& ItemName, int Progress, bool& Abort)> OnItemProgress;
    // Progress of the whole archive, 0 to 100.
    std::function<void(int Progress, bool& Abort)> OnArchiveProgress;
};

// Outside handlers of the 7-Zip routines, called in the worker thread.
struct TSevenZipEvents
{
    std::function<void(qint64 Value, qint64 MaxValue)> OnArchiveProgress;
    std::function<void(qint64 InSize, qint64 OutSize)> OnArchiveRatio;
};

// ---- Zip and its kin ----------------------------------------------------------------------------
// A stop asked through WaitForm (or an outside handler's Abort) ends the routine with EAbort; the
// archive being written keeps its former content.

// ZipAddByName with the names split at ";".
void ZipAdd(const QString& ZipName, const QString& SourceFileNames, const QString& BaseDirectory = QString(),
            bool Recurse = false, IProgress* WaitForm = nullptr, const TZipEvents& Events = {});
// The archive kind from ZipName, then ZipAddL.
void ZipAddByName(const QString& ZipName, const TStrings& SourceFileNames, const QString& BaseDirectory = QString(),
                  bool Recurse = false, IProgress* WaitForm = nullptr, const TZipEvents& Events = {});
// Adds files (names or masks such as "/data/*.txt"); an item of the same name (letter case aside)
// is replaced. A name under BaseDirectory is stored relative to it, any other under its full path
// without the leading "/". With Recurse a mask also finds the files of sub-folders.
void ZipAddL(const QString& ZipName, const TStrings& SourceFileNames, TAbArchiveType ArchiveType,
             const QString& BaseDirectory = QString(), bool Recurse = false, IProgress* WaitForm = nullptr,
             const TZipEvents& Events = {});
// The same on an archive held in a stream: an empty stream gets a new archive of ArchiveType (zip
// when unknown); the archive is rewritten in the stream, which is rewound.
void ZipAddL(QIODevice& ZipStream, const TStrings& SourceFileNames, TAbArchiveType ArchiveType,
             const QString& BaseDirectory = QString(), bool Recurse = false, IProgress* WaitForm = nullptr,
             const TZipEvents& Events = {});
void ZipAddSF(QIODevice& ZipStream, const QString& SourceFileNames, TAbArchiveType ArchiveType,
              const QString& BaseDirectory = QString(), bool Recurse = false, IProgress* WaitForm = nullptr,
              const TZipEvents& Events = {});
// Adds the files of BaseDirectory and its sub-folders matching FileMask (";"-separated, every file
// when empty) and not ExclusionMask. SourceDir is accepted and plays no part.
void ZipAddDir(const QString& ZipName, const QString& SourceDir, TAbArchiveType ArchiveType, const QString& FileMask,
               const QString& ExclusionMask, const QString& BaseDirectory, IProgress* WaitForm = nullptr,
               const TZipEvents& Events = {});
void ZipAddDir(QIODevice& ZipStream, const QString& SourceDir, TAbArchiveType ArchiveType, const QString& FileMask,
               const QString& ExclusionMask, const QString& BaseDirectory, IProgress* WaitForm = nullptr,
               const TZipEvents& Events = {});
// Adds the whole of SourceStream (from position 0) as one item.
void ZipAddStream(const QString& ZipName, TAbArchiveType ArchiveType, QIODevice& SourceStream,
                  const QString& ItemName, IProgress* WaitForm = nullptr, const TZipEvents& Events = {});
void ZipAddStream(QIODevice& ZipStream, TAbArchiveType ArchiveType, QIODevice& SourceStream,
                  const QString& ItemName, IProgress* WaitForm = nullptr, const TZipEvents& Events = {});

// Deflate level (1 fastest .. 9 smallest; 0 the library's own, 9) of zip items that the calling
// thread writes from now on; returns the level it replaces (for TScopedSetting).
int SetZipCompressionLevel(int Level);

// Extracts the items matching FileMask ("*.*" when empty) and not ExclusionMask into DirName (made
// when missing) with their paths; returns the names of the files extracted, joined by ";". A mask
// without a path matches the item's file name, one with a path its whole stored name.
QString ZipExtractFiles(const QString& ZipName, const QString& DirName, const QString& FileMask = QString(),
                        const QString& ExclusionMask = QString(), IProgress* WaitForm = nullptr,
                        const TZipEvents& Events = {});
QString ZipExtractFiles(QIODevice& ZipStream, TAbArchiveType ArchiveType, const QString& DirName,
                        const QString& FileMask = QString(), const QString& ExclusionMask = QString(),
                        IProgress* WaitForm = nullptr, const TZipEvents& Events = {});
// ZipExtractSS on the file, its kind from its name.
bool ZipExtractFS(const QString& ZipName, QIODevice& OutStream, const QString& FileName,
                  IProgress* WaitForm = nullptr, const TZipEvents& Events = {});
// Writes the first item matching the FileName masks (the first item of all for an empty FileName)
// into OutStream at its position; false, OutStream untouched, when none matched.
bool ZipExtractSS(QIODevice& ZipStream, QIODevice& OutStream, const QString& FileName, TAbArchiveType ArchiveType,
                  IProgress* WaitForm = nullptr, const TZipEvents& Events = {});
// Every item into a new TZipStream of List (cleared first); the names joined by ";".
QString ZipExtractAllSL(const QString& ZipName, TZipStreamList& List, IProgress* WaitForm = nullptr,
                        const TZipEvents& Events = {});
QString ZipExtractAllSL(QIODevice& ZipStream, TAbArchiveType ArchiveType, TZipStreamList& List,
                        IProgress* WaitForm = nullptr, const TZipEvents& Events = {});
// The first stream whose FileName equals Name without regard to case; none for no list, an empty
// name or no match.
TZipStream* FindZipStream(const TZipStreamList* List, const QString& Name);

// ---- 7-Zip ----------------------------------------------------------------------------------------
// The kind comes from the archive name (.7z, .zip, .tar, .tar.gz, .tar.bz2, .tar.xz ...). Archives
// with a password in 7z form need the 7-Zip program (package 7zip); everything else is done by the
// libraries. With VolumeSize the archive is written as volumes ArchiveName.001, .002 ... A stop
// ends the routine with EAbort and leaves neither a half-written archive nor half-written files.

void SevenZipAdd(const QString& ArchiveName, const QString& SourceFileNames, const QString& BaseDirectory = QString(),
                 qint64 VolumeSize = 0, const QString& Password = QString(), qint64 SolidBlockSize = 0,
                 quint32 NumberOfThreads = 0, quint32 DictionarySize = 0, IProgress* WaitForm = nullptr,
                 const TSevenZipEvents& Events = {});
// Packs the files (names or masks, relative ones under BaseDirectory); an existing archive keeps
// its other items. A file under BaseDirectory is stored relative to it, any other under its full
// path without the leading "/".
void SevenZipAddL(const QString& ArchiveName, const TStrings& SourceFiles, const QString& BaseDirectory = QString(),
                  qint64 VolumeSize = 0, const QString& Password = QString(), qint64 SolidBlockSize = 0,
                  quint32 NumberOfThreads = 0, quint32 DictionarySize = 0, IProgress* WaitForm = nullptr,
                  const TSevenZipEvents& Events = {});
// The files of the ";"-separated SourceDirectories and their sub-folders that match FileMask and
// not ExclusionMask, packed as SevenZipAddL.
void SevenZipAddDir(const QString& ArchiveName, const QString& SourceDirectories, const QString& BaseDirectory,
                    const QString& FileMask, const QString& ExclusionMask, qint64 VolumeSize = 0,
                    const QString& Password = QString(), qint64 SolidBlockSize = 0, quint32 NumberOfThreads = 0,
                    quint32 DictionarySize = 0, IProgress* WaitForm = nullptr, const TSevenZipEvents& Events = {});
// Extracts the items whose stored name matches FileMask (when set) and not ExclusionMask (when
// set) into Directory with their paths; returns their stored names joined by ";". An archive named
// *.001 is read together with its further volumes.
QString SevenZipExtract(const QString& ArchiveName, const QString& Directory, const QString& FileMask = QString(),
                        const QString& ExclusionMask = QString(), const QString& Password = QString(),
                        IProgress* WaitForm = nullptr, const TSevenZipEvents& Events = {});
// The folder of the 7-Zip program ("7z", or "7zz" or "7za" found there); empty: looked up in PATH.
void SetSevenZipDllPath(const QString& Folder);
// The program that the 7-Zip routines would run, empty when none can be found.
QString SevenZipProgram();

#endif // CORE_KMZIPUNIT_H
