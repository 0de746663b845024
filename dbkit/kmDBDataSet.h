// Dataset helpers of the database library: copying records and field structures, appending one
// dataset to another with conversion, look-ups of fields by alternative names, field values as
// arrays, display formats and memo handlers, macro blocks in SQL texts, table file kinds, the
// code-page byte of dBASE files, connection strings, Firebird type names and the test for a lost
// connection.
//
// The routines that write dBASE tables (ReadDataSetToDBF, DeleteDBF, GetDBFFileName) are in
// kmDBDbf.h. The grid-column routines wait for the data grid.
#ifndef DBKIT_KMDBDATASET_H
#define DBKIT_KMDBDATASET_H

#include "core/Exception.h"
#include "platform/dataset/DataSet.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantList>
#include <exception>
#include <vector>

class IProgress;

// One column of a database table (filled by the Firebird metadata routines).
struct TableFieldREC
{
    QString TableName;
    QString FieldName;
    QString Source;
    QString Description;
    int FieldLength = 0;
    int CharacterLength = 0;
    int Precision = 0;
    int Scale = 0;
    int FType = 0;
    QString TypeName;
    TFieldType DataType = ftUnknown;
    QString DataTypeName;
    // A computed column: read, never written.
    bool Computed = false;
};
using TableFieldARR = QList<TableFieldREC>;

// OnGetText handlers for memo fields.
class TClassMemoTExt
{
public:
    TClassMemoTExt() = delete;
    // For display the text with every carriage return and line feed as a blank; for editing the
    // text is left empty, as the platform passes it in.
    static void TableMemoFieldNoCRGetText(TField* Sender, QString& Text, bool DisplayText);
};

// ---- Copying values

// The current record's values of every Source field into Destination's field of the same name;
// with OnlyChanged equal values are skipped. Destination is put into edit mode when needed and
// posted at the end unless it was being edited or inserted already.
void CopyFields(TDataSet* Source, TDataSet* Destination, bool OnlyChanged);
// The current record as one value per field (blobs as byte arrays).
QVariantList CopyFields(TDataSet* Source);
// Values into Destination's fields by position, read-only fields skipped.
void CopyFields(const QVariantList& Values, TDataSet* Destination, bool OnlyChanged);

// Flags of CopyFieldDefs: 1 auto-increment as 64-bit integer, 2 BCD and money as float, 4 time
// as a string of 10, 8 time as date-time, 16 wide string as string, 32 wide memo as memo.
bool CopyFieldDefs(TDataSet* Destination, TDataSet* Source, qint64 Tag = 0, int Flags = 0);

// Appends every Source record to ResultTable, converting values to the destination fields'
// types. Fields ("A;B" or "A=B,C") chooses and renames the fields copied; p0asNULL leaves out
// values that count as empty. KeyFields is accepted; records are always appended. Errors become
// "Не могу сохранить данные\rСообщение: " + the message.
void TableAppend(TDataSet* ResultTable, TDataSet* Source, bool p0asNULL = false,
                 const QString& Fields = QString(), IProgress* Progress = nullptr,
                 const QString& KeyFields = QString());

// ---- Look-ups

// The first field among Names (";"-separated) of an open dataset; nullptr when none.
TField* FindFirstField(TDataSet* DataSet, const QString& Names);
double GetFieldValueAsFloat(TDataSet* DataSet, const QString& Names);
QString GetFieldValueAsString(TDataSet* DataSet, const QString& Names);
int GetFieldValueAsInteger(TDataSet* DataSet, const QString& Names);
// The field of that name, or a new one added to the (closed) dataset.
TField* FindOrAddField(TDataSet* DataSet, const QString& FieldName, TFieldType FieldType,
                       TFieldKind FieldKind, int Size);
bool FindTableField(const TableFieldARR& Fields, const QString& FieldName, TableFieldREC& Rec);
bool TableFieldExists(const TableFieldARR& Fields, const QString& FieldName);
// The field's values of every record ("Не найдено поле X в данной таблице" for a missing field).
QList<qint64> GetFieldValuesInt64Array(TDataSet* DataSet, const QString& FieldName);
QStringList GetFieldValuesStringArray(TDataSet* DataSet, const QString& FieldName);
// Moves to the first record whose field contains Text, without regard to case.
bool LocateContaining(TDataSet* DataSet, const QString& FieldName, const QString& Text);

// ---- Display

// DisplayFormat of the numeric and date-time fields named in FieldNames ("*" and "%" any run with
// UseTemplates; "," or ";" between names).
void SetFieldsDisplayFormat(TDataSet* DataSet, const QString& Format, const QString& FieldNames,
                            bool CaseSensitive = false, bool UseTemplates = false);
// Memos and blobs show their text instead of "(MEMO)".
void SetDataSetBlobDisplayFull(TDataSet* DataSet, bool Full);

// ---- SQL texts

// Every block "/*NAME*/ ... /**/" of that name gets Value between its markers.
QString SetSQLMacroBlock(const QString& SQL, const QString& Name, const QString& Value);
QString GetSQLMacroBlock(const QString& SQL, const QString& Name);
bool SQLMacroBlockExists(const QString& SQL, const QString& Name);
// Characters other than letters, digits, blanks and "_" become "_".
QString CorrectFieldName(const QString& Name);
// The texts between "[" and "]", joined by ";".
QString ExtractBracketedNames(const QString& Text);

// ---- Files and connections

// ".DB" 0, ".DBF" 1, ".TXT" 2, ".XLS"/".XLSX" 3, ".CSV" 4, ".XML" 5, ".CDS" 6, others 7.
int GetTableFileType(const QString& FileName);
// Writes the code-page byte (29) of a dBASE III file without memo when it is 0 or ChangeAllways.
void CheckDBFCP(const QString& TableName, quint8 CP, bool ChangeAllways = false);
// Deletes every file of the folder with the name of FileName and any extension.
bool DeleteTableFiles(const QString& FileName);
// Name itself when it names a server's database, has a folder or is not a ".FDB" name (an alias);
// else beside the program.
QString ExpandDatabaseFileName(const QString& Name);
// The connection string of Database on Server (dbkit/FbAddress.h reads every form of both).
QString MakeDatabaseConnectString(const QString& Server, const QString& Database);
TFieldType FirebirdTypeToFieldType(const QString& TypeName);
// A lost connection: the message holds "CONNECTION SHUTDOWN" (and with OnlyByUser also
// "KILLED BY DATABASE ADMINISTRATOR"), in any case.
bool IsShutDownError(const QString& Message, bool OnlyByUser = false);
bool IsShutDownError(const std::exception* Error, bool OnlyByUser = false);

#endif // DBKIT_KMDBDATASET_H
