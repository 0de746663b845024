// The file store kept in the database (table DB_FILES) as library code sees it, and its finder.
#ifndef DBKIT_KMDBFILESINTERFACEUNIT_H
#define DBKIT_KMDBFILESINTERFACEUNIT_H

#include "core/kmZIPUnit.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QIODevice;
class TCustomIniFile;
class TStringList;

// TPackType (how a stored file is packed) is the archive unit's.

struct TDBFileInfoREC
{
    QString Filename;
    qint64 FileSize = 0;   // unpacked
    qint64 RealSize = 0;   // stored
    QDateTime DT;          // the file's own date
    QDateTime REGDT;       // when the row was written
};
using DBFileInfoARR = QList<TDBFileInfoREC>;

class IDBFilesInterface
{
public:
    virtual ~IDBFilesInterface() = default;

    virtual void DbFileCheckExists(const QString& DbFilename) = 0;
    virtual bool DBFileExists(const QString& DBFilename) = 0;
    virtual qint64 DBFileSize(const QString& DBFilename) = 0;
    virtual qint64 DBFileRealSize(const QString& DBFilename) = 0;
    virtual QDateTime DBFileDT(const QString& DBFilename) = 0;
    virtual QDateTime DBFileREGDT(const QString& DBFilename) = 0;
    virtual void DBFileList(const QString& DBFileMask, TStringList& List) = 0;
    virtual DBFileInfoARR DbFileList(const QString& DBFileMask) = 0;
    virtual void DBFileDelete(const QString& DBFilename) = 0;
    virtual void DBFileRename(const QString& DBFilename, const QString& NewFilename) = 0;
    virtual void DBFileCopy(const QString& DBFilename, const QString& NewFilename, bool ReplaceExisting) = 0;
    virtual void DBFileToStream(const QString& DBFilename, QIODevice& Stream) = 0;
    virtual void DBFileToFile(const QString& DBFilename, const QString& OutFileName) = 0;
    virtual void DBFileFromStream(const QString& DBFilename, QIODevice& Stream, const QDateTime& FileAge,
                                  TPackType PackType) = 0;
    virtual void DBFileFromFile(const QString& DBFileName, const QString& FileName, TPackType PackType) = 0;
    virtual QString DBFileCheckName(const QString& DBFileName) = 0;
    virtual void DBFileToIni(const QString& DBFileName, TCustomIniFile& Ini) = 0;
    virtual void DBFileFromIni(const QString& DBFileName, TCustomIniFile& Ini, const QDateTime& FileAge,
                               TPackType PackType) = 0;
    virtual void DBFileToStrings(const QString& DBFileName, TStringList& Strings) = 0;
    virtual void DBFileFromStrings(const QString& DBFileName, TStringList& Strings, const QDateTime& FileAge,
                                   TPackType PackType) = 0;
    virtual QString DBFilePathDelimiter() = 0;
    virtual QString DBFileExtractFileName(const QString& DBFileName) = 0;
    virtual QString DBFileExtractFilePath(const QString& DBFileName) = 0;
};

#define IDBFilesInterface_iid "{B43891E7-536F-4DAF-9362-A1B5E0F0B5C8}"
Q_DECLARE_INTERFACE(IDBFilesInterface, IDBFilesInterface_iid)

// The screen's list of data modules, the one registry of the process's data modules: a data module
// enters it when it is created and leaves it when destroyed (one that is destroyed drops out by
// itself). The finders of the data module's interfaces search only it, in the order of entry.
QList<QObject*> ScreenDataModules();
void AddScreenDataModule(QObject* dataModule);
void RemoveScreenDataModule(QObject* dataModule);

// The first data module of the list that is of class T or implements the interface T, and through
// Module that data module; nullptr when none.
template <class T>
T* FindScreenDataModule(QObject** Module = nullptr)
{
    for (QObject* module : ScreenDataModules()) {
        if (T* found = qobject_cast<T*>(module)) {
            if (Module)
                *Module = module;
            return found;
        }
    }
    if (Module)
        *Module = nullptr;
    return nullptr;
}

// A data module in the screen's list for the scope's life, for one that does not enter it by itself
// (a test's stand-in); one that was in the list already stays after the scope.
class TScreenDataModuleScope
{
public:
    explicit TScreenDataModuleScope(QObject* DataModule)
        : m_module(DataModule), m_added(DataModule && !ScreenDataModules().contains(DataModule))
    {
        if (m_added)
            AddScreenDataModule(DataModule);
    }
    ~TScreenDataModuleScope()
    {
        if (m_added && m_module)
            RemoveScreenDataModule(m_module);
    }
    TScreenDataModuleScope(const TScreenDataModuleScope&) = delete;
    TScreenDataModuleScope& operator=(const TScreenDataModuleScope&) = delete;

private:
    QPointer<QObject> m_module;
    bool m_added;
};

// Component given: its own IDBFilesInterface or nullptr (no further search). Else the first data
// module of the screen's list that implements it; nullptr when none.
IDBFilesInterface* GetDBFilesInterface(QObject* component = nullptr);

#endif // DBKIT_KMDBFILESINTERFACEUNIT_H
