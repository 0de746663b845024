// The file store kept in the database (table DB_FILES): named files in virtual folders, stored as
// they are, as a zip archive of one item with an empty name, or as a zlib stream. Names use "\"
// as the folder delimiter, keep their letter case and are compared upper-cased; one name is one
// row (a unique key on the upper-cased name), so two writers of one name never make two rows.
//
// Also the packed data of ordinary tables: a blob column holding a zip archive of several files.
//
// The data module owns one TDMFiles on its connection and offers it as IDBFilesInterface.
#ifndef DATAMODULE_DBMAINUNITFILES_H
#define DATAMODULE_DBMAINUNITFILES_H

#include "dbkit/FbDatabase.h"
#include "dbkit/kmDBFilesInterfaceUnit.h"

#include <QPointer>
#include <functional>

class QDomDocument;
class TField;

class TDMFiles : public IDBFilesInterface
{
public:
    // Each operation runs in a transaction of its own on DB.
    explicit TDMFiles(TFbDatabase* DB);

    // The connection of the calling thread: the source's when one is set, else DB.
    TFbDatabase* Database() const { return FDBSource ? FDBSource() : FDB.data(); }
    void SetDatabase(TFbDatabase* DB) { FDB = DB; }
    // The data module hands out its connection on its own thread and a connection of the calling
    // thread's own elsewhere (the local HTTP service's threads).
    void SetDatabaseSource(std::function<TFbDatabase*()> Source) { FDBSource = std::move(Source); }

    // The row's id, 0 when there is none (or the look-up fails).
    qint64 DBFileID(const QString& DbFilename);

    void DbFileCheckExists(const QString& DbFilename) override;
    bool DBFileExists(const QString& DBFilename) override;
    // Of a file; of a name that is no file, the total of the files under that folder prefix.
    qint64 DBFileSize(const QString& DBFilename) override;
    qint64 DBFileRealSize(const QString& DBFilename) override;
    // A null QDateTime for no date.
    QDateTime DBFileDT(const QString& DBFilename) override;
    QDateTime DBFileREGDT(const QString& DBFilename) override;
    // "*" and "%" are any run of characters; an empty mask is every file.
    void DBFileList(const QString& DBFileMask, TStringList& List) override;
    DBFileInfoARR DbFileList(const QString& DBFileMask) override;
    void DBFileDelete(const QString& DBFilename) override;
    void DBFileRename(const QString& DBFilename, const QString& NewFilename) override;
    void DBFileCopy(const QString& DBFilename, const QString& NewFilename, bool ReplaceExisting) override;
    // Writes the file's content into Stream and rewinds it.
    void DBFileToStream(const QString& DBFilename, QIODevice& Stream) override;
    void DBFileToFile(const QString& DBFilename, const QString& OutFileName) override;
    // Writes the whole stream under the name (a new row, or the row of that name replaced).
    void DBFileFromStream(const QString& DBFilename, QIODevice& Stream, const QDateTime& FileAge,
                          TPackType PackType) override;
    void DBFileFromFile(const QString& DBFileName, const QString& FileName, TPackType PackType) override;
    QString DBFileCheckName(const QString& DBFileName) override;
    void DBFileToIni(const QString& DBFileName, TCustomIniFile& Ini) override;
    void DBFileFromIni(const QString& DBFileName, TCustomIniFile& Ini, const QDateTime& FileAge,
                       TPackType PackType) override;
    void DBFileToStrings(const QString& DBFileName, TStringList& Strings) override;
    void DBFileFromStrings(const QString& DBFileName, TStringList& Strings, const QDateTime& FileAge,
                           TPackType PackType) override;
    QString DBFilePathDelimiter() override { return QStringLiteral("\\"); }
    QString DBFileExtractFileName(const QString& DBFileName) override;
    QString DBFileExtractFilePath(const QString& DBFileName) override;

    // ---- Packed data of ordinary tables
    // The first item of the field's archive matching Filemask (a mask list) into OutStream, rewound.
    void LoadFileFromPackData(TField* PackField, QIODevice& OutStream, const QString& Filemask);
    // The same from the column PackFieldName of the row ID of TableName; table and column are
    // checked against the database's metadata.
    void LoadFileFromPackData(const QString& TableName, qint64 ID, QIODevice& OutStream, const QString& Filemask,
                              const QString& PackFieldName);
    // The file parsed as UTF-8 XML.
    void LoadXMLFromPackData(TField* PackField, QDomDocument& OutXML, const QString& Filemask);
    void LoadXMLFromPackData(const QString& TableName, qint64 ID, QDomDocument& OutXML, const QString& Filemask,
                             const QString& PackFieldName);
    // Adds Stream to the archive of the column PackFieldName of the row ID under the file name
    // part of Filename (replacing an item of that name) and stores the archive back in the same
    // column, in one transaction.
    void SaveFileToPackDAta(const QString& TableName, qint64 ID, QIODevice& Stream, const QString& Filename,
                            const QString& PackFieldName);

private:
    // The table's and column's names as the metadata stores them, quoted for SQL.
    void CheckPackColumn(const QString& TableName, const QString& PackFieldName, QString& QuotedTable,
                         QString& QuotedField, const QString& RoutineName);

    QPointer<TFbDatabase> FDB;
    std::function<TFbDatabase*()> FDBSource;
};

#endif // DATAMODULE_DBMAINUNITFILES_H
