/*
 * Stores, finds and unpacks whole files held in rows of DB_FILES, and reads or adds single items
 * of zip archives kept in other tables' blob columns. Names pass through DBFileCheckName and are
 * upper-cased before they are compared, so the spellings of one name meet in one row. The ini,
 * strings and disk-file variants are wrappers that end in DBFileFromStream or DBFileToStream, the
 * two places where content is packed and unpacked. Content is held in memory as a whole on the
 * way. Failures mostly surface as exceptions with a message for the user.
 */
#include "datamodule/DBMainUnitFiles.h"

#include "core/Exception.h"
#include "core/TStringList.h"
#include "core/Variants.h"
#include "core/kmZIPUnit.h"
#include "core/kmZLIBUtils.h"
#include "dbkit/FbError.h"
#include "dbkit/kmFib.h"
#include "platform/dataset/Field.h"
#include "services/IniFiles.h"
#include "services/LogFileUnit.h"
#include "services/kmFiles.h"
#include "services/kmIniUnit.h"

#include <QBuffer>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// A writer that meets another writer of the same name (a row locked or just inserted by another
// transaction) tries again for this long.
constexpr qint64 kWriteRetryMs = 20000;

QString notFoundInStore(const QString& name)
{
    return QStringLiteral("Файл '") + name + QStringLiteral("' не найден в файловой базе");
}

QString alreadyExists(const QString& name)
{
    return QStringLiteral("Файл с предлагаемым именем ") + name + QStringLiteral(" уже существует");
}

// An invalid date is stored as null, and dateValue turns that null back into an invalid QDateTime,
// so "no date" survives a round trip.
QVariant dateParam(const QDateTime& dt) { return dt.isValid() ? QVariant(dt) : VarNull(); }

QDateTime dateValue(const QVariant& v)
{
    if (VarIsClear(v))
        return QDateTime();
    return v.toDateTime();
}

// Gives the bytes for the filedata column. The same packType must be stored in packed_type,
// because DBFileToStream picks its unpacking by that column alone. ptZLib leaves the switch and is
// compressed by the last line.
QByteArray pack(const QByteArray& data, TPackType packType)
{
    switch (packType) {
    case ptNone:
        return data;
    case ptZip: {
        // A standard zip archive with one item of empty name.
        QBuffer archive;
        archive.open(QIODevice::ReadWrite);
        // QBuffer takes a pointer to a modifiable array, so the const input is copied first; Qt
        // shares the bytes until one side changes.
        QByteArray copy = data;
        QBuffer source(&copy);
        source.open(QIODevice::ReadOnly);
        ZipAddStream(archive, atZip, source, QString());
        return archive.data();
    }
    case ptZLib:
        break;
    }
    return ZLibCompressBytes(data, TCompressionLevel::clDefault);
}


} // namespace

TDMFiles::TDMFiles(TFbDatabase* DB) : FDB(DB) {}

// Brings a name to the form used as the key: ":" and "/" become "\", runs of "\" shrink to one and
// leading ones go. "C:/docs//a.txt" becomes "C\docs\a.txt" by these steps, and "\docs\a.txt" names
// the same row as "docs\a.txt".
QString TDMFiles::DBFileCheckName(const QString& DBFileName)
{
    QString name = DBFileName.trimmed();
    name.replace(u':', u'\\').replace(u'/', u'\\');
    // One replace pass only halves a run: four backslashes become two, and the next pass makes
    // them one, hence the loop.
    while (name.contains(QLatin1String("\\\\")))
        name.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    name = CorrectFilename(name.trimmed(), true);
    qsizetype lead = 0;
    while (lead < name.size() && name[lead] == u'\\')
        ++lead;
    return name.mid(lead);
}

qint64 TDMFiles::DBFileID(const QString& DbFilename)
{
    // A failing query is logged and answered with 0, the same as a missing row. DBFileExists then
    // says false, and the methods that start with DbFileCheckExists report the file as not found.
    try {
        const QVariant id = FIBQueryValue(QStringLiteral("select ID from DB_FILES where upper(filename)=:FName"),
                                          {QStringLiteral("FName")}, {DBFileCheckName(DbFilename).toUpper()}, Database());
        return VarIsClear(id) ? 0 : id.toLongLong();
    } catch (...) {
        LogCurrentException(QStringLiteral("TDMFiles::DBFileID"));
        return 0;
    }
}

bool TDMFiles::DBFileExists(const QString& DBFilename) { return DBFileID(DBFilename) != 0; }

void TDMFiles::DbFileCheckExists(const QString& DbFilename)
{
    if (!DBFileExists(DbFilename))
        throw Exception(notFoundInStore(DBFileCheckName(DbFilename)));
}

// Sums the filesize column, which DBFileFromStream fills with the length before packing. For 1000
// bytes packed into 300 this gives 1000 and DBFileRealSize gives 300. A prefix that matches no row
// makes sum() null, which reads as 0.
qint64 TDMFiles::DBFileSize(const QString& DBFilename)
{
    const QString key = DBFileCheckName(DBFilename).toUpper();
    QVariant v;
    if (DBFileExists(DBFilename))
        v = FIBQueryValue(QStringLiteral("select filesize from DB_FILES where upper(filename)=:FName"),
                          {QStringLiteral("FName")}, {key}, Database());
    else
        v = FIBQueryValue(QStringLiteral("select sum(filesize) from DB_FILES where upper(filename) starting with :FName"),
                          {QStringLiteral("FName")}, {key}, Database());
    return VarIsClear(v) ? 0 : v.toLongLong();
}

// Measures the bytes actually stored, with the same choice between one file and a name prefix as
// DBFileSize.
qint64 TDMFiles::DBFileRealSize(const QString& DBFilename)
{
    const QString key = DBFileCheckName(DBFilename).toUpper();
    QVariant v;
    if (DBFileExists(DBFilename))
        v = FIBQueryValue(QStringLiteral("select octet_length(filedata) from DB_FILES where upper(filename)=:FName"),
                          {QStringLiteral("FName")}, {key}, Database());
    else
        v = FIBQueryValue(
            QStringLiteral("select sum(octet_length(filedata)) from DB_FILES where upper(filename) starting with :FName"),
            {QStringLiteral("FName")}, {key}, Database());
    return VarIsClear(v) ? 0 : v.toLongLong();
}

QDateTime TDMFiles::DBFileDT(const QString& DBFilename)
{
    // With a missing name already rejected here, an invalid date in the result means that the row
    // has no date.
    DbFileCheckExists(DBFilename);
    return dateValue(FIBQueryValue(QStringLiteral("select fileage from DB_FILES where upper(filename)=:FName"),
                                   {QStringLiteral("FName")}, {DBFileCheckName(DBFilename).toUpper()}, Database()));
}

// The regdt column is read here and in DbFileList, but no insert or update in this class sets it,
// so its value comes from the database side.
QDateTime TDMFiles::DBFileREGDT(const QString& DBFilename)
{
    DbFileCheckExists(DBFilename);
    return dateValue(FIBQueryValue(QStringLiteral("select regdt from DB_FILES where upper(filename)=:FName"),
                                   {QStringLiteral("FName")}, {DBFileCheckName(DBFilename).toUpper()}, Database()));
}

namespace {

// Turns a file mask into an SQL LIKE pattern: "docs\*.txt" becomes "DOCS\%.TXT", upper-cased to
// match upper(filename). The mask does not go through DBFileCheckName, so folders must be written
// with "\". An underscore keeps its LIKE meaning of any one character.
QString likeMask(const QString& mask)
{
    const QString m = mask.trimmed();
    if (m.isEmpty())
        return QStringLiteral("%");
    return QString(mask).replace(u'*', u'%').toUpper();
}

} // namespace

void TDMFiles::DBFileList(const QString& DBFileMask, TStringList& List)
{
    List.Clear();
    const QVariantList names = FIBQueryValuesRows(
        QStringLiteral("select Filename from DB_FILES where upper(filename) like :FMask order by upper(filename)"),
        {QStringLiteral("FMask")}, {likeMask(DBFileMask)}, Database());
    for (const QVariant& n : names)
        List.Add(n.toString());
}

DBFileInfoARR TDMFiles::DbFileList(const QString& DBFileMask)
{
    DBFileInfoARR result;
    TFbTransaction tr(Database());
    tr.setParams(false, false, false);
    TFbQuery q(&tr);
    q.setSQL(QStringLiteral("select id,filename,filesize,octet_length(filedata) as realsize,fileage,regdt "
                            "from DB_FILES where upper(filename) like :FMask order by upper(filename)"));
    q.setParam(QStringLiteral("FMask"), likeMask(DBFileMask));
    q.execute();
    // Values are taken by position in the select, where 0 is the id that the record does not
    // receive; a change to the column list must be matched here.
    for (; !q.eof(); q.next()) {
        TDBFileInfoREC r;
        r.Filename = q.value(1).toString();
        r.FileSize = q.value(2).toLongLong();
        r.RealSize = q.value(3).toLongLong();
        r.DT = dateValue(q.value(4));
        r.REGDT = dateValue(q.value(5));
        result.append(r);
    }
    q.close();
    tr.commit();
    return result;
}

void TDMFiles::DBFileDelete(const QString& DBFilename)
{
    // Without this check, deleting an unknown name would affect no rows and pass unnoticed.
    DbFileCheckExists(DBFilename);
    FibExecSQL(QStringLiteral("delete from DB_Files where upper(filename)=:FName"), {QStringLiteral("FName")},
               {DBFileCheckName(DBFilename).toUpper()}, Database());
}

void TDMFiles::DBFileRename(const QString& DBFilename, const QString& NewFilename)
{
    DbFileCheckExists(DBFilename);
    const QString oldName = DBFileCheckName(DBFilename);
    const QString newName = DBFileCheckName(NewFilename);
    // A new spelling of the same name (letter case) is the same file, not another one.
    if (newName.toUpper() != oldName.toUpper() && DBFileExists(newName))
        throw Exception(alreadyExists(newName));
    // The row is found by the old name in upper case and receives the new name with its letter
    // case kept. Content, dates and packing stay as they are.
    FibExecSQL(QStringLiteral("update DB_Files set filename = :newfile where upper(filename)=:FName"),
               {QStringLiteral("newfile"), QStringLiteral("FName")}, {newName, oldName.toUpper()}, Database());
}

void TDMFiles::DBFileCopy(const QString& DBFilename, const QString& NewFilename, bool ReplaceExisting)
{
    DbFileCheckExists(DBFilename);
    // The source is remembered by id, so the insert below reads that row whatever the letter case
    // or spelling of the name passed in.
    const qint64 id = DBFileID(DBFilename);
    const QString newName = DBFileCheckName(NewFilename);
    const bool exists = DBFileExists(newName);
    if (exists && !ReplaceExisting)
        throw Exception(alreadyExists(newName));
    // Going on would delete the source row as the target, and the insert would then find nothing
    // to copy.
    if (exists && newName.toUpper() == DBFileCheckName(DBFilename).toUpper())
        return;  // a file copied onto itself
    // Delete and insert share one transaction, so the old target goes only together with the
    // arrival of the new one. The body may run more than once, so it must depend only on values
    // fixed before it. The delete runs even if no target was seen, which also covers a row added
    // since the check.
    FbWriteRetrying(Database(), kWriteRetryMs, [&](TFbTransaction& tr) {
        TFbQuery q(&tr);
        q.setSQL(QStringLiteral("delete from DB_Files where upper(filename)=:FName"));
        q.setParam(0, newName.toUpper());
        q.execute();
        // The stored bytes are copied without unpacking, and packed_type must go with them or they
        // could not be read back. The column regdt is left out, so the copy does not inherit it.
        q.setSQL(QStringLiteral("insert into db_files(filename,filesize,packed_type,filedata,fileage) "
                                "select :filename,filesize,packed_type,filedata,fileage from db_files where ID = :id"));
        q.setParam(QStringLiteral("filename"), newName);
        q.setParam(QStringLiteral("id"), id);
        q.execute();
    });
}

// Stream must be open for writing and seekable. Writing starts at its current position, so callers
// hand in an empty one; the methods here pass a fresh QBuffer.
void TDMFiles::DBFileToStream(const QString& DBFilename, QIODevice& Stream)
{
    DbFileCheckExists(DBFilename);
    TFbTransaction tr(Database());
    tr.setParams(false, false, false);
    TFbQuery q(&tr);
    q.setSQL(QStringLiteral("select packed_type, filedata from db_Files where upper(filename)=:FNAME"));
    q.setParam(0, DBFileCheckName(DBFilename).toUpper());
    q.execute();
    // The existence check ran in an earlier transaction, so the row may have gone since.
    if (q.eof())
        throw Exception(QStringLiteral("Файл ") + DBFilename + QStringLiteral(" не найден"));
    const int packedType = q.value(0).toInt();
    // The bytes are taken out before the query closes; unpacking then runs with the transaction
    // already finished.
    QByteArray stored = q.value(1).toByteArray();
    q.close();
    tr.commit();
    if (packedType == ptNone) {
        Stream.write(stored);
    } else if (packedType == ptZip) {
        QBuffer archive(&stored);
        archive.open(QIODevice::ReadOnly);
        // The empty mask fits the empty item name that pack gives its single item.
        if (!ZipExtractSS(archive, Stream, QString(), atZip))
            throw Exception(QStringLiteral("Не удалось распаковать содержимое файла"));
    } else {
        // Any packed_type other than ptNone and ptZip is treated as a zlib stream.
        Stream.write(ZLibDecompressBytes(stored));
    }
    Stream.seek(0);
}

void TDMFiles::DBFileToFile(const QString& DBFilename, const QString& OutFileName)
{
    QBuffer content;
    content.open(QIODevice::ReadWrite);
    // The content is read completely before the disk is touched, so a missing or unreadable stored
    // file creates neither folder nor file.
    DBFileToStream(DBFilename, content);
    const QFileInfo info(OutFileName);
    QDir().mkpath(info.absolutePath());
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // or short write leaves an existing file as it was. The conditions stop at the first failure,
    // and errorString() describes that one.
    QSaveFile file(OutFileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(content.data()) != content.data().size() || !file.commit())
        throw Exception(QStringLiteral("Не удалось записать файл ") + OutFileName + QStringLiteral(": ") + file.errorString());
}

void TDMFiles::DBFileFromStream(const QString& DBFilename, QIODevice& Stream, const QDateTime& FileAge,
                                TPackType PackType)
{
    const QString name = DBFileCheckName(DBFilename);
    // The whole stream is stored wherever the caller left its position, which requires a seekable
    // stream.
    Stream.seek(0);
    const QByteArray data = Stream.readAll();
    // Reading and packing happen once, outside the retried body: a second attempt could not read
    // the consumed stream again without rewinding it.
    const QByteArray stored = pack(data, PackType);
    FbWriteRetrying(Database(), kWriteRetryMs, [&](TFbTransaction& tr) {
        TFbQuery q(&tr);
        // Update is tried first and insert follows only when no row matched. If another writer
        // inserts the same name in between, the unique key rejects this insert, and the next
        // attempt finds that row and updates it. The update also rewrites filename, so saving
        // "Docs\A.txt" over "docs\a.txt" changes the stored letter case.
        q.setSQL(QStringLiteral("update db_files set filename = :filename,filesize=:filesize,packed_type=:packed_type,"
                                "filedata=:filedata,fileage=:fileage where upper(filename)=:FName"));
        q.setParam(QStringLiteral("filename"), name);
        // This is the length before packing, whatever PackType is.
        q.setParam(QStringLiteral("filesize"), qint64(data.size()));
        q.setParam(QStringLiteral("packed_type"), int(PackType));
        q.setParam(QStringLiteral("filedata"), stored);
        q.setParam(QStringLiteral("fileage"), dateParam(FileAge));
        q.setParam(QStringLiteral("FName"), name.toUpper());
        q.execute();
        if (q.rowsAffected() > 0)
            return;
        q.setSQL(QStringLiteral("insert into db_files(filename,filesize,packed_type,filedata,fileage) "
                                "values (:filename,:filesize,:packed_type,:filedata, :fileage)"));
        q.setParam(QStringLiteral("filename"), name);
        q.setParam(QStringLiteral("filesize"), qint64(data.size()));
        q.setParam(QStringLiteral("packed_type"), int(PackType));
        q.setParam(QStringLiteral("filedata"), stored);
        q.setParam(QStringLiteral("fileage"), dateParam(FileAge));
        q.execute();
    });
}

void TDMFiles::DBFileFromFile(const QString& DBFileName, const QString& FileName, TPackType PackType)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Не удалось открыть файл ") + FileName + QStringLiteral(": ") + file.errorString());
    // The disk file's modification time becomes the stored file age, which DBFileDT returns later.
    DBFileFromStream(DBFileName, file, QFileInfo(file).lastModified(), PackType);
}

void TDMFiles::DBFileToIni(const QString& DBFileName, TCustomIniFile& Ini)
{
    TStringList lines;
    // A missing file throws here, before Ini is changed.
    DBFileToStrings(DBFileName, lines);
    StringsToIni(Ini, lines);
}

void TDMFiles::DBFileFromIni(const QString& DBFileName, TCustomIniFile& Ini, const QDateTime& FileAge,
                             TPackType PackType)
{
    TStringList lines;
    IniToStrings(Ini, lines);
    DBFileFromStrings(DBFileName, lines, FileAge, PackType);
}

void TDMFiles::DBFileToStrings(const QString& DBFileName, TStringList& Strings)
{
    QBuffer content;
    content.open(QIODevice::ReadWrite);
    DBFileToStream(DBFileName, content);
    // Loading works from the start of the buffer because DBFileToStream has rewound it.
    Strings.LoadFromStream(content);
}

void TDMFiles::DBFileFromStrings(const QString& DBFileName, TStringList& Strings, const QDateTime& FileAge,
                                 TPackType PackType)
{
    QBuffer content;
    content.open(QIODevice::ReadWrite);
    Strings.SaveToStream(content);
    // SaveToStream leaves the buffer at its end; DBFileFromStream does the rewinding, so none is
    // needed here.
    DBFileFromStream(DBFileName, content, FileAge, PackType);
}

// Only "\" counts as a delimiter, so a name with "/" should go through DBFileCheckName first.
// "docs\in\a.txt" gives "a.txt", and DBFileExtractFilePath gives "docs\in\" with the delimiter
// kept, so the two parts join back into the name.
QString TDMFiles::DBFileExtractFileName(const QString& DBFileName)
{
    const qsizetype p = DBFileName.lastIndexOf(u'\\');
    return p < 0 ? DBFileName : DBFileName.mid(p + 1);
}

QString TDMFiles::DBFileExtractFilePath(const QString& DBFileName)
{
    const qsizetype p = DBFileName.lastIndexOf(u'\\');
    return p < 0 ? QString() : DBFileName.left(p + 1);
}

// ---- Packed data of ordinary tables

void TDMFiles::CheckPackColumn(const QString& TableName, const QString& PackFieldName, QString& QuotedTable,
                               QString& QuotedField, const QString& RoutineName)
{
    // Table and column names cannot be bound as SQL parameters and have to be placed in the
    // statement text. They are therefore looked up in the metadata first, and what comes back is
    // quoted; callers build SQL from QuotedTable and QuotedField, not from their own arguments.
    const TableFieldARR fields = FibGetFields(Database(), TableName.trimmed());
    if (fields.isEmpty())
        throw Exception(QStringLiteral("Не найдена таблица ") + TableName + QStringLiteral(" в процедуре ")
                        + RoutineName);
    TableFieldREC field;
    if (!FindTableField(fields, PackFieldName.trimmed(), field))
        throw Exception(QStringLiteral("Не найдено поле ") + PackFieldName + QStringLiteral(" в таблице ") + TableName
                        + QStringLiteral(" в процедуре ") + RoutineName);
    if (field.DataType != ftBlob && field.DataType != ftMemo)
        throw Exception(QStringLiteral("Поле ") + PackFieldName + QStringLiteral(" таблицы ") + TableName
                        + QStringLiteral(" не может хранить архив (процедура ") + RoutineName + u')');
    // When the metadata gives no table name, the requested one is used in upper case, as Firebird
    // stores unquoted names.
    QuotedTable = FibQuotedName(field.TableName.trimmed().isEmpty() ? TableName.trimmed().toUpper() : field.TableName.trimmed());
    QuotedField = FibQuotedName(field.FieldName.trimmed());
}

void TDMFiles::LoadFileFromPackData(TField* PackField, QIODevice& OutStream, const QString& Filemask)
{
    // The field's value can be read only while its data set is open, so a field without one is
    // refused as well.
    if (!PackField || !PackField->DataSet() || !PackField->DataSet()->Active())
        throw Exception(QStringLiteral("Не открыт датасет в LoadFileFromPackData"));
    QByteArray stored = PackField->AsBytes();
    QBuffer archive(&stored);
    archive.open(QIODevice::ReadOnly);
    // An empty column and an archive without a matching item end in the same message.
    if (stored.isEmpty() || !ZipExtractSS(archive, OutStream, Filemask, atZip))
        throw Exception(QStringLiteral("Не могу извлечь файл ") + Filemask
                        + QStringLiteral(" из архива (не найден файл?)"));
    OutStream.seek(0);
}

void TDMFiles::LoadFileFromPackData(const QString& TableName, qint64 ID, QIODevice& OutStream,
                                    const QString& Filemask, const QString& PackFieldName)
{
    if (TableName.trimmed().isEmpty())
        throw Exception(QStringLiteral("Не указана таблица в функции LoadFileFromPackData"));
    QString table, field;
    CheckPackColumn(TableName, PackFieldName, table, field, QStringLiteral("LoadFileFromPackData"));
    TFbTransaction tr(Database());
    tr.setParams(false, false, false);
    TFbDataSet ds(&tr);
    ds.SetSQL(QStringLiteral("select ") + field + QStringLiteral(" from ") + table + QStringLiteral(" where id = :id"));
    // The id is bound as a parameter; only the checked names are part of the text.
    ds.Query()->setParam(0, ID);
    ds.Open();
    if (ds.IsEmpty())
        throw Exception(QStringLiteral("Не найдена запись в таблице ") + TableName + QStringLiteral(" с ID = ")
                        + QString::number(ID));
    // The extraction must come before Close(), because the other overload insists on an open data
    // set.
    LoadFileFromPackData(ds.Fields(0), OutStream, Filemask);
    ds.Close();
    tr.commit();
}

namespace {

void parseXml(QBuffer& content, QDomDocument& OutXML)
{
    QString error;
    int line = 0, column = 0;
    if (!OutXML.setContent(content.data(), &error, &line, &column))
        throw Exception(QStringLiteral("Ошибка разбора XML (%1:%2): %3").arg(line).arg(column).arg(error));
}

} // namespace

void TDMFiles::LoadXMLFromPackData(TField* PackField, QDomDocument& OutXML, const QString& Filemask)
{
    QBuffer content;
    content.open(QIODevice::ReadWrite);
    LoadFileFromPackData(PackField, content, Filemask);
    // The buffer holds just the extracted item, so the parser sees one document.
    parseXml(content, OutXML);
}

void TDMFiles::LoadXMLFromPackData(const QString& TableName, qint64 ID, QDomDocument& OutXML,
                                   const QString& Filemask, const QString& PackFieldName)
{
    QBuffer content;
    content.open(QIODevice::ReadWrite);
    LoadFileFromPackData(TableName, ID, content, Filemask, PackFieldName);
    parseXml(content, OutXML);
}

// Reads the row's archive, adds the item in memory and writes the whole archive back. The row must
// already exist, as nothing is inserted here.
void TDMFiles::SaveFileToPackDAta(const QString& TableName, qint64 ID, QIODevice& Stream, const QString& Filename,
                                  const QString& PackFieldName)
{
    QString table, field;
    CheckPackColumn(TableName, PackFieldName, table, field, QStringLiteral("SaveFileToPackData"));
    QString itemName = QString(Filename).replace(u'/', u'\\');
    // "in/docs\a.xml" is stored as "a.xml". Without a delimiter lastIndexOf gives -1, so mid(0)
    // keeps the whole name.
    itemName = itemName.mid(itemName.lastIndexOf(u'\\') + 1);
    Stream.seek(0);
    const QByteArray data = Stream.readAll();
    TFbTransaction tr(Database());
    tr.setParams(true, false, false);
    TFbTransactionScope scope(tr);
    TFbQuery q(&tr);
    q.setSQL(QStringLiteral("select id, ") + field + QStringLiteral(" from ") + table + QStringLiteral(" where id = :id"));
    q.setParam(0, ID);
    q.execute();
    if (q.eof())
        throw Exception(QStringLiteral("Не найден ID в таблице ") + TableName
                        + QStringLiteral(" в процедуре SaveFileToPackData"));
    // A null column counts as an empty archive, so the first file saved starts a new one.
    QByteArray stored = VarIsClear(q.value(1)) ? QByteArray() : q.value(1).toByteArray();
    q.close();
    QBuffer archive(&stored);
    // The buffer is opened for both reading and writing because the existing items are read from
    // it and the extended archive is written into it.
    archive.open(QIODevice::ReadWrite);
    QByteArray copy = data;
    QBuffer source(&copy);
    source.open(QIODevice::ReadOnly);
    ZipAddStream(archive, atZip, source, itemName);
    TFbQuery u(&tr);
    u.setSQL(QStringLiteral("update ") + table + QStringLiteral(" set ") + field + QStringLiteral(" = :data where id = :id"));
    u.setParam(QStringLiteral("data"), archive.data());
    u.setParam(QStringLiteral("id"), ID);
    u.execute();
    // The commit is the last step, so an exception from the look-up, the zip or the update never
    // reaches it.
    scope.commit();
}
