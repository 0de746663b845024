// The packers script module: zlib streams, zip archives in files and streams, 7-Zip archives,
// cabinet extraction, the zip kit with its archive items and the multi-file zlib packer (declared,
// without effect). Unknown names and members called without an instance do nothing.
//
// Every extraction writes only inside its target folder: an item whose stored name is absolute or
// climbs out with ".." is refused before anything is written.
#ifndef SCRIPTING_MODULES_FSPACKERS_H
#define SCRIPTING_MODULES_FSPACKERS_H

#include "platform/script/fsRTTIModule.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

class TfsStringList;
typedef struct zip zip_t;

// One entry of an archive, as a value a script holds.
class TAbArchiveItem : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    int Action = 1; // aaNone
    qint64 CompressedSize = 0;
    qint64 CRC32 = 0;
    QString DiskFileName;
    quint32 ExternalFileAttributes = 0;
    QString FileName;
    bool IsEncrypted = false;
    quint16 LastModFileDate = 0;
    quint16 LastModFileTime = 0;
    bool Tagged = false;
    qint64 UncompressedSize = 0;

    QString DiskPath() const;
    QString StoredPath() const;
    QDateTime LastModTimeAsDateTime() const;
    void SetLastModTimeAsDateTime(const QDateTime& value);
};

// A zip archive opened for browsing, extracting and changing. Changes are kept until Save (or
// CloseArchive, or another archive being opened); with AutoSave each change is saved at once.
class TAbZipKit : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(QString BaseDirectory MEMBER BaseDirectory)
    Q_PROPERTY(QString Password MEMBER Password)
    Q_PROPERTY(int StoreOptions MEMBER StoreOptions)
    Q_PROPERTY(int ExtractOptions MEMBER ExtractOptions)
    Q_PROPERTY(int DeflationOption MEMBER DeflationOption)
    Q_PROPERTY(int CompressionMethodToUse MEMBER CompressionMethodToUse)
    Q_PROPERTY(bool AutoSave MEMBER AutoSave)
    Q_PROPERTY(QString TempDirectory MEMBER TempDirectory)
    Q_PROPERTY(qint64 SpanningThreshold MEMBER SpanningThreshold)
public:
    // Bits of StoreOptions and ExtractOptions, in the order of their script sets.
    enum { soStripDrive = 1, soStripPath = 2, soRemoveDots = 4, soRecurse = 8, soFreshen = 16, soReplace = 32 };
    enum { eoCreateDirs = 1, eoRestorePath = 2 };
    enum { doInvalid, doNormal, doMaximum, doFast, doSuperFast };

    Q_INVOKABLE explicit TAbZipKit(QObject* parent = nullptr);
    ~TAbZipKit() override;

    QString BaseDirectory;
    QString Password;
    int StoreOptions = soStripDrive | soRemoveDots;
    int ExtractOptions = eoCreateDirs;
    int DeflationOption = doNormal;
    int CompressionMethodToUse = 0;
    bool AutoSave = false;
    QString TempDirectory;
    qint64 SpanningThreshold = 0;

    QString FileName() const { return m_fileName; }
    // Opens the archive of that name (saving the one before); an empty name closes.
    void SetFileName(const QString& value);
    void OpenArchive(const QString& aFileName);
    void CloseArchive();
    void Save();
    bool Spanned() const { return false; }

    // Stored names of the items, deleted ones left out.
    QStringList ItemNames() const;
    int FindFile(const QString& aFileName) const;

    void ExtractAt(int Index, const QString& NewName);
    void ExtractFiles(const QString& FileMask) { ExtractFilesEx(FileMask, QString()); }
    void ExtractFilesEx(const QString& FileMask, const QString& ExclusionMask);
    void ExtractTaggedItems();
    QByteArray ExtractToBytes(const QString& aFileName);
    void TestTaggedItems();
    void AddFiles(const QString& FileMask, int SearchAttr) { AddFilesEx(FileMask, QString(), SearchAttr); }
    void AddFilesEx(const QString& FileMask, const QString& ExclusionMask, int SearchAttr);
    void AddFromBytes(const QString& NewName, const QByteArray& Data);
    void DeleteAt(int Index);
    void DeleteFiles(const QString& FileMask) { DeleteFilesEx(FileMask, QString()); }
    void DeleteFilesEx(const QString& FileMask, const QString& ExclusionMask);
    void DeleteTaggedItems();
    void FreshenFiles(const QString& FileMask) { FreshenFilesEx(FileMask, QString()); }
    void FreshenFilesEx(const QString& FileMask, const QString& ExclusionMask);
    void FreshenTaggedItems();
    void ClearTags() { m_tagged.clear(); }
    void TagItems(const QString& FileMask);
    void UnTagItems(const QString& FileMask);

private:
    zip_t* archive() const;
    // The item is written encrypted (AES-256) when a password is set.
    void encrypt(qint64 Index);
    // Indexes of the live items matching the masks (every item for an empty FileMask).
    QList<qint64> matching(const QString& FileMask, const QString& ExclusionMask) const;
    void extract(const QList<qint64>& indexes);
    void freshen(const QList<qint64>& indexes);
    void changed();
    QString baseDir() const;

    QString m_fileName;
    zip_t* m_zip = nullptr;
    QSet<qint64> m_tagged;
};

// Extracts cabinet files.
class TJvCABFile : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(QObject* Files READ FilesObject)
public:
    Q_INVOKABLE explicit TJvCABFile(QObject* parent = nullptr);
    QString FileName() const { return m_fileName; }
    // Reads the names of the cabinet's files into Files.
    void SetFileName(const QString& value);
    QObject* FilesObject() const;
    bool ExtractAll(const QString& DestPath);
    // False when the cabinet holds no file of that name.
    bool ExtractFile(const QString& FileName, const QString& DestPath);

private:
    QString m_fileName;
    TfsStringList* m_files;
};

// The multi-file zlib packer: its methods do nothing; the two pause flags keep their values.
class TJvZlibMultiple : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool StorePaths MEMBER StorePaths)
    Q_PROPERTY(bool IgnoreExclusive MEMBER IgnoreExclusive)
    Q_PROPERTY(int CompressionLevel MEMBER CompressionLevel)
    Q_PROPERTY(bool ForceDirectoriesFlag MEMBER ForceDirectoriesFlag)
public:
    Q_INVOKABLE explicit TJvZlibMultiple(QObject* parent = nullptr) : QObject(parent) {}
    bool StorePaths = true;
    bool IgnoreExclusive = true;
    int CompressionLevel = 2;
    bool ForceDirectoriesFlag = true;
    bool CompressionPaused = false;
    bool DeCompressionPaused = false;
};

class TCallMethodPackers : public TfsRTTIModule
{
public:
    explicit TCallMethodPackers(TfsScript* AScript);

    QVariant CallMethod(QObject* Instance, TfsClassVariable* ClassType, const QString& MethodName,
                        TfsMethodParams& Params);
    QVariant GetProp(QObject* Instance, TfsClassVariable* ClassType, const QString& PropName);
    void SetProp(QObject* Instance, TfsClassVariable* ClassType, const QString& PropName, const QVariant& Value);

private:
    QVariant callFunction(const QString& MethodName, TfsMethodParams& Params);
    QVariant callKit(TAbZipKit& Kit, const QString& MethodName, TfsMethodParams& Params);
};

#endif // SCRIPTING_MODULES_FSPACKERS_H
