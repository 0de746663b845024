/*
 * Moves values and field structures between datasets, reads fields by name, edits marked blocks of
 * SQL text, and inspects table files and connection messages. The routines are free functions that
 * keep no state of their own; what they change lives in the datasets, strings and files passed in.
 * The record copies post only what they themselves put into edit mode. The appending and array
 * routines fetch the whole dataset first and then visit it by row index. CopyFields and the array
 * routines report a missing dataset or field in different ways, while the optional look-ups answer
 * with nullptr, zero or an empty text.
 */
#include "dbkit/kmDBDataSet.h"

#include "core/Progress.h"
#include "core/SysUtils.h"
#include "core/TStringList.h"
#include "core/Variants.h"
#include "core/kmStringUtilsConv.h"
#include "core/kmStringUtilsLists.h"
#include "core/kmStringUtilsWords.h"
#include "dbkit/FbAddress.h"
#include "dbkit/kmDBExport.h"
#include "platform/dataset/ClientDataSet.h"
#include "services/kmFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>

namespace {

bool IsEditing(const TDataSet* ds)
{
    return ds->State() == dsEdit || ds->State() == dsInsert;
}

// Two clear values are equal whatever their types, and a clear one differs from one that is not;
// only two filled values reach QVariant's own comparison.
bool SameVariant(const QVariant& a, const QVariant& b)
{
    if (VarIsClear(a) || VarIsClear(b))
        return VarIsClear(a) == VarIsClear(b);
    return a == b;
}

} // namespace

// ---- Memo handlers

void TClassMemoTExt::TableMemoFieldNoCRGetText(TField* Sender, QString& Text, bool DisplayText)
{
    if (!DisplayText)
        return;
    Text = Sender->AsString();
    // Each character is replaced on its own, so the length stays the same and a carriage return
    // with line feed gives two blanks.
    Text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

// ---- Copying values

void CopyFields(TDataSet* Source, TDataSet* Destination, bool OnlyChanged)
{
    if (!Source)
        throw Exception(QStringLiteral("SourceDataSet не определен в CopyFields"));
    if (!Destination)
        throw Exception(QStringLiteral("DestinationDataSet не определен в CopyFields"));
    if (!Source->Active())
        throw Exception(QStringLiteral("SourceDataSet не активен в CopyFields"));
    if (!Destination->Active())
        throw Exception(QStringLiteral("DestinationDataSet не активен в CopyFields"));
    // Remembered before the loop, because Edit below changes the state: a record the caller was
    // already editing or inserting stays open for the caller to post or cancel.
    const bool wasEditing = IsEditing(Destination);
    for (int i = 0; i < Source->FieldCount(); ++i) {
        TField* from = Source->Fields(i);
        TField* to = Destination->FindField(from->FieldName());
        if (!to)
            continue;
        const QVariant value = from->AsVariant();
        if (OnlyChanged && SameVariant(value, to->AsVariant()))
            continue;
        // Edit mode starts only with the first value to be written. With OnlyChanged and two equal
        // records Edit is not called, and the Post after the loop is skipped too.
        if (!IsEditing(Destination))
            Destination->Edit();
        to->SetAsVariant(value);
    }
    if (!wasEditing && IsEditing(Destination))
        Destination->Post();
}

QVariantList CopyFields(TDataSet* Source)
{
    if (!Source)
        throw Exception(QStringLiteral("SourceDataSet не определен в CopyFields"));
    if (!Source->Active())
        throw Exception(QStringLiteral("SourceDataSet не открыт в CopyFields"));
    if (Source->IsEmpty())
        throw Exception(QStringLiteral("SourceDataSet пуст в CopyFields"));
    // The position in the list is the field's index, null values included; the overload that takes
    // a list relies on this order.
    QVariantList values;
    for (int i = 0; i < Source->FieldCount(); ++i)
        values << Source->Fields(i)->AsVariant();
    return values;
}

void CopyFields(const QVariantList& Values, TDataSet* Destination, bool OnlyChanged)
{
    if (!Destination)
        throw Exception(QStringLiteral("DestinationDataSet не определен в CopyFields"));
    if (!Destination->Active())
        throw Exception(QStringLiteral("DestinationDataSet не активен в CopyFields"));
    const bool wasEditing = IsEditing(Destination);
    // The shorter side sets the limit: five values for three fields write the first three, and
    // three values for five fields leave the last two alone.
    const int count = std::min(int(Values.size()), Destination->FieldCount());
    for (int i = 0; i < count; ++i) {
        TField* to = Destination->Fields(i);
        // A read-only field still uses up its position, so the values after it stay aligned with
        // their fields.
        if (to->ReadOnly())
            continue;
        if (OnlyChanged && SameVariant(Values[i], to->AsVariant()))
            continue;
        if (!IsEditing(Destination))
            Destination->Edit();
        to->SetAsVariant(Values[i]);
    }
    if (!wasEditing && IsEditing(Destination))
        Destination->Post();
}

// Adds to Destination the fields of Source it lacks, with types changed as Flags ask. Destination
// is closed while its structure changes, and Source is opened before its fields are read;
// afterwards both go back to being open or closed as they were. The result is true whenever no
// exception leaves the function.
bool CopyFieldDefs(TDataSet* Destination, TDataSet* Source, qint64 Tag, int Flags)
{
    const bool destOpen = Destination->Active();
    const bool sourceOpen = Source->Active();
    Destination->Close();
    Source->Open();
    for (int i = 0; i < Source->FieldCount(); ++i) {
        const TField* from = Source->Fields(i);
        // A field that is already there keeps its type and Tag; Flags do not apply to it and only
        // its size is adjusted.
        if (TField* existing = Destination->FindField(from->FieldName())) {
            if (existing->Size() != from->Size())
                existing->SetSize(from->Size());
            continue;
        }
        const TFieldType t = from->DataType();
        TFieldType type = t;
        int size = from->Size();
        // The first branch that fits wins. Flag 4 stands before 8, so with both set a time field
        // becomes a string of 10, not a date-time. With Flags 3 an ftAutoInc field becomes
        // ftLargeint and an ftCurrency field becomes ftFloat of size 0.
        if ((Flags & 1) && t == ftAutoInc) {
            type = ftLargeint;
        } else if ((Flags & 4) && t == ftTime) {
            type = ftString;
            size = 10;
        } else if ((Flags & 8) && t == ftTime) {
            type = ftDateTime;
        } else if ((Flags & 2) && (t == ftBCD || t == ftFMTBcd || t == ftCurrency)) {
            type = ftFloat;
            size = 0;
        } else if ((Flags & 16) && t == ftWideString) {
            type = ftString;
        } else if ((Flags & 32) && t == ftWideMemo) {
            type = ftMemo;
        } else if (StorageKindOf(t) == TStorageKind::None) {
            type = ftBlob;
        }
        TField* f = Destination->AddField(from->FieldName(), type, size, fkData);
        if (type == ftBCD && t == ftBCD) {
            f->SetCurrency(from->Currency());
            f->SetPrecision(from->Precision());
        }
        f->Tag = Tag;
    }
    if (!sourceOpen)
        Source->Close();
    if (destOpen) {
        // A client dataset has no data to reopen: it gets an empty table of the new structure.
        if (auto* cds = qobject_cast<TClientDataSet*>(Destination))
            cds->CreateDataSet();
        else
            Destination->Open();
    }
    return true;
}

// First a target is worked out for every source field, then each source row is appended, filled
// and posted on its own. A failure cancels only the record being filled; those posted before it
// are not taken back here. Datasets that were closed on entry are closed again, except a client
// dataset as ResultTable.
void TableAppend(TDataSet* ResultTable, TDataSet* Source, bool p0asNULL, const QString& Fields,
                 IProgress* Progress, const QString& KeyFields)
{
    Q_UNUSED(KeyFields);   // accepted; every record is appended
    TControlsOff resultOff(ResultTable);
    TControlsOff sourceOff(Source);
    if (Progress)
        Progress->setText(QStringLiteral("Идет сохранение таблицы..."));
    const bool resultOpen = ResultTable->Active();
    const bool sourceOpen = Source->Active();
    TStringList list;
    StringToList(Fields, list, QStringLiteral(";,"), false, true);
    try {
        ResultTable->Open();
        Source->Open();
        Source->FetchAll();
        // Destination field of every source field (nullptr: not copied).
        std::vector<TField*> targets;
        for (int i = 0; i < Source->FieldCount(); ++i) {
            const QString name = Source->Fields(i)->FieldName();
            QString destName;
            // With Fields "A=B,C" source field A goes to B and C to C, and the other source fields
            // get no target. An empty list pairs each field with its namesake. The first matching
            // item decides, so a source field reaches at most one destination.
            if (list.Count() == 0) {
                destName = name;
            } else {
                for (int k = 0; k < list.Count(); ++k) {
                    const QString item = list[k].trimmed();
                    const qsizetype eq = item.indexOf(QLatin1Char('='));
                    if (eq < 0 && item.compare(name, Qt::CaseInsensitive) == 0) {
                        destName = name;
                        break;
                    }
                    if (eq >= 0 && item.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0) {
                        destName = item.mid(eq + 1).trimmed();
                        break;
                    }
                }
            }
            // An item "A=" leaves the name empty and so drops A; a name that ResultTable does not
            // know also gives nullptr, without an error.
            targets.push_back(destName.isEmpty() ? nullptr : ResultTable->FindField(destName));
        }
        const int count = Source->RowCount();
        if (Progress)
            Progress->setMax(100);
        for (int row = 0; row < count; ++row) {
            TDataSet::TRowScope scope(Source, row);
            // Row 50 of 200 gives 50 * 100 / 200 = 25; the product is 64-bit so that large row
            // numbers do not overflow.
            if (Progress)
                Progress->setPosition(qint64(row) * 100 / std::max(count, 1));
            ResultTable->Append();
            try {
                for (int i = 0; i < Source->FieldCount(); ++i) {
                    TField* to = targets[size_t(i)];
                    TField* from = Source->Fields(i);
                    // A skipped field keeps whatever Append gave it. This is how p0asNULL works: a
                    // value that counts as empty is not written at all, instead of being written
                    // as null.
                    if (!to || from->IsNull() || (p0asNULL && IsFieldEmptyOrZero(from)))
                        continue;
                    const TFieldType st = from->DataType();
                    const bool numeric = IsNumericType(st);
                    switch (StorageKindOf(to->DataType())) {
                    case TStorageKind::String:
                        to->SetAsString(from->AsString());
                        break;
                    case TStorageKind::Bool:
                        to->SetAsBoolean(st == ftBoolean ? from->AsBoolean() : StrToBoolProtected(from->AsString()));
                        break;
                    case TStorageKind::DateTime:
                        to->SetAsDateTime(IsDateTimeType(st) ? from->AsDateTime()
                                                             : StrToDateTimeProtected(from->AsString(), QDateTime()));
                        break;
                    case TStorageKind::Int:
                        if (to->DataType() == ftLargeint) {
                            // Numbers are rounded, not cut off: under the default rounding mode
                            // 2.7 gives 3, and the tie 2.5 gives 2, its even neighbour.
                            to->SetAsLargeInt(numeric ? qint64(std::nearbyint(from->AsFloat()))
                                                      : qint64(std::nearbyint(StrToFloatProtected(from->AsString(), 0))));
                        } else {
                            to->SetAsInteger(numeric ? int(std::nearbyint(from->AsFloat()))
                                                     : StrToIntDef(from->AsString().trimmed(), 0));
                        }
                        break;
                    case TStorageKind::Float:
                        to->SetAsFloat(numeric ? from->AsFloat() : StrToFloatProtected(from->AsString(), 0));
                        break;
                    default:
                        to->SetAsVariant(from->AsVariant());
                        break;
                    }
                }
                ResultTable->Post();
            } catch (...) {
                // Drops the half-filled record before the outer handler wraps the message and
                // possibly closes ResultTable.
                ResultTable->Cancel();
                throw;
            }
        }
    } catch (const std::exception& e) {
        if (!sourceOpen)
            Source->Close();
        if (!resultOpen && !qobject_cast<TClientDataSet*>(ResultTable))
            ResultTable->Close();
        throw Exception(QStringLiteral("Не могу сохранить данные\rСообщение: ") + ExceptionMessage(e));
    }
    if (!sourceOpen)
        Source->Close();
    if (!resultOpen && !qobject_cast<TClientDataSet*>(ResultTable))
        ResultTable->Close();   // a client dataset would lose the appended records
}

// ---- Look-ups

TField* FindFirstField(TDataSet* DataSet, const QString& Names)
{
    if (!DataSet || !DataSet->Active())
        return nullptr;
    // The order of Names is the priority, not the order of the fields in the dataset: for "A;B"
    // field A wins whenever it exists, even if its value is null.
    for (const QString& name : Names.split(QLatin1Char(';'))) {
        if (TField* f = DataSet->FindField(name.trimmed()))
            return f;
    }
    return nullptr;
}

double GetFieldValueAsFloat(TDataSet* DataSet, const QString& Names)
{
    TField* f = FindFirstField(DataSet, Names);
    // Zero stands for a missing field, a null DataSet and a closed one alike; a caller that must
    // tell these from a stored zero needs FindFirstField.
    return f ? f->AsFloat() : 0;
}

QString GetFieldValueAsString(TDataSet* DataSet, const QString& Names)
{
    TField* f = FindFirstField(DataSet, Names);
    return f ? f->AsString() : QString();
}

int GetFieldValueAsInteger(TDataSet* DataSet, const QString& Names)
{
    TField* f = FindFirstField(DataSet, Names);
    return f ? f->AsInteger() : 0;
}

TField* FindOrAddField(TDataSet* DataSet, const QString& FieldName, TFieldType FieldType, TFieldKind FieldKind,
                       int Size)
{
    if (TField* f = DataSet->FindField(FieldName))
        return f;
    return DataSet->AddField(FieldName, FieldType, Size, FieldKind);
}

bool FindTableField(const TableFieldARR& Fields, const QString& FieldName, TableFieldREC& Rec)
{
    for (const TableFieldREC& r : Fields) {
        if (r.FieldName.compare(FieldName, Qt::CaseInsensitive) == 0) {
            Rec = r;
            return true;
        }
    }
    // Rec is reset on a miss so that a variable reused over several calls does not keep the column
    // found before.
    Rec = TableFieldREC();
    return false;
}

bool TableFieldExists(const TableFieldARR& Fields, const QString& FieldName)
{
    TableFieldREC rec;
    return FindTableField(Fields, FieldName, rec);
}

namespace {

// Called only after the check for an open dataset, so a closed one gives an empty list while a
// missing field in an open one throws.
TField* FieldForArray(TDataSet* DataSet, const QString& FieldName)
{
    TField* f = DataSet->FindField(FieldName);
    if (!f)
        throw Exception(QStringLiteral("Не найдено поле ") + FieldName + QStringLiteral(" в данной таблице"));
    return f;
}

} // namespace

QList<qint64> GetFieldValuesInt64Array(TDataSet* DataSet, const QString& FieldName)
{
    QList<qint64> values;
    if (!DataSet || !DataSet->Active())
        return values;
    TField* f = FieldForArray(DataSet, FieldName);
    DataSet->FetchAll();
    values.reserve(DataSet->RecordCount());
    // One entry per row, with nulls and duplicates kept, so entry i belongs to row i and lists
    // taken from the same unchanged dataset line up.
    for (int row = 0; row < DataSet->RowCount(); ++row) {
        TDataSet::TRowScope scope(DataSet, row);
        values << f->AsLargeInt();
    }
    return values;
}

QStringList GetFieldValuesStringArray(TDataSet* DataSet, const QString& FieldName)
{
    QStringList values;
    if (!DataSet || !DataSet->Active())
        return values;
    TField* f = FieldForArray(DataSet, FieldName);
    DataSet->FetchAll();
    values.reserve(DataSet->RecordCount());
    for (int row = 0; row < DataSet->RowCount(); ++row) {
        TDataSet::TRowScope scope(DataSet, row);
        values << f->AsString();
    }
    return values;
}

bool LocateContaining(TDataSet* DataSet, const QString& FieldName, const QString& Text)
{
    TField* f = DataSet->FindField(FieldName);
    if (!f)
        throw Exception(QStringLiteral("Не найдено поле ") + FieldName
                        + QStringLiteral(" в таблице (функция LocateContaining)"));
    DataSet->CheckBrowseMode();
    DataSet->FetchAll();
    for (int row = 0; row < DataSet->RowCount(); ++row) {
        // Declared outside the block so that the row scope has ended before GotoRow moves the
        // dataset.
        bool found;
        {
            TDataSet::TRowScope scope(DataSet, row);
            found = f->AsString().contains(Text, Qt::CaseInsensitive);
        }
        if (found) {
            DataSet->GotoRow(row);
            return true;
        }
    }
    // Without a match the dataset is moved past its last record, so the caller finds it at the end
    // rather than where it started.
    DataSet->Last();
    DataSet->Next();
    return false;
}

// ---- Display

void SetFieldsDisplayFormat(TDataSet* DataSet, const QString& Format, const QString& FieldNames,
                            bool CaseSensitive, bool UseTemplates)
{
    QString names = FieldNames;
    names.replace(QLatin1Char('*'), QLatin1Char('%')).replace(QLatin1Char(','), QLatin1Char(';'));
    for (int i = 0; i < DataSet->FieldCount(); ++i) {
        TField* f = DataSet->Fields(i);
        // Other types are passed over even when their names match, so a template of "%" does not
        // put a number format on text fields.
        if (!IsNumericType(f->DataType()) && !IsDateTimeType(f->DataType()))
            continue;
        const bool match = UseTemplates
            ? StrInTemplate(names, f->FieldName(), CaseSensitive, u'%', u';')
            : StringInList(f->FieldName(), names, QStringLiteral(";"), true, !CaseSensitive);
        if (match)
            f->SetDisplayFormat(Format);
    }
}

void SetDataSetBlobDisplayFull(TDataSet* DataSet, bool Full)
{
    DataSet->BlobDisplayFull = Full;
}

// ---- SQL texts

QString SetSQLMacroBlock(const QString& SQL, const QString& Name, const QString& Value)
{
    const QString marker = QStringLiteral("/*") + Name.toUpper() + QStringLiteral("*/");
    QString result = SQL;
    qsizetype from = 0;
    for (;;) {
        const qsizetype m = result.toUpper().indexOf(marker, from);
        if (m < 0)
            break;
        const qsizetype end = result.indexOf(QLatin1String("/**/"), m + marker.size());
        if (end < 0)
            break;
        result = result.left(m + marker.size()) + Value + result.mid(end);
        from = m + marker.size();
    }
    return result;
}

QString GetSQLMacroBlock(const QString& SQL, const QString& Name)
{
    const QString marker = QStringLiteral("/*") + Name.toUpper() + QStringLiteral("*/");
    const qsizetype m = SQL.toUpper().indexOf(marker);
    if (m < 0)
        return QString();
    const qsizetype end = SQL.indexOf(QLatin1String("/**/"), m + marker.size());
    if (end < 0)
        return QString();
    return SQL.mid(m + marker.size(), end - m - marker.size());
}

bool SQLMacroBlockExists(const QString& SQL, const QString& Name)
{
    const QString marker = QStringLiteral("/*") + Name.toUpper() + QStringLiteral("*/");
    const qsizetype m = SQL.toUpper().indexOf(marker);
    return m >= 0 && SQL.indexOf(QLatin1String("/**/"), m + marker.size()) >= 0;
}

QString CorrectFieldName(const QString& Name)
{
    QString result = Name;
    for (qsizetype i = 0; i < result.size(); ++i) {
        const QChar c = result[i];
        // One character is exchanged for one, so the length stays the same, and different names
        // can meet: "A-B" and "A.B" both become "A_B".
        if (!IsAlphaDigit(c) && c != QLatin1Char(' ') && c != QLatin1Char('_'))
            result[i] = QLatin1Char('_');
    }
    return result;
}

// "[A] + [B C] + [A]" gives "A;B C;A": order and duplicates are kept. An unpaired "[" ends the
// search, and in "[a[b]" the first bracket counts, giving "a[b".
QString ExtractBracketedNames(const QString& Text)
{
    QStringList names;
    qsizetype from = 0;
    for (;;) {
        const qsizetype open = Text.indexOf(QLatin1Char('['), from);
        if (open < 0)
            break;
        const qsizetype close = Text.indexOf(QLatin1Char(']'), open + 1);
        if (close < 0)
            break;
        names << Text.mid(open + 1, close - open - 1);
        from = close + 1;
    }
    return names.join(QLatin1Char(';'));
}

// ---- Files and connections

int GetTableFileType(const QString& FileName)
{
    const QString ext = QFileInfo(FileName).suffix().toUpper();
    if (ext == QLatin1String("DB")) return 0;
    if (ext == QLatin1String("DBF")) return 1;
    if (ext == QLatin1String("TXT")) return 2;
    if (ext == QLatin1String("XLS") || ext == QLatin1String("XLSX")) return 3;
    if (ext == QLatin1String("CSV")) return 4;
    if (ext == QLatin1String("XML")) return 5;
    if (ext == QLatin1String("CDS")) return 6;
    return 7;
}

void CheckDBFCP(const QString& TableName, quint8 CP, bool ChangeAllways)
{
    QString name = TableName.trimmed();
    if (name.size() >= 2 && ((name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
                             || (name.startsWith(QLatin1Char('\'')) && name.endsWith(QLatin1Char('\'')))))
        name = name.mid(1, name.size() - 2);
    if (!QFile::exists(name))
        throw Exception(QStringLiteral("Не найден файл ") + name);
    if (GetTableFileType(name) != 1)
        throw Exception(QStringLiteral("Неподходящий источник данных"));
    QFile file(name);
    if (!file.open(QIODevice::ReadWrite))
        throw Exception(QStringLiteral("Не удалось открыть файл '%1': %2").arg(name, file.errorString()));
    // Byte 29, counted from 0, exists only in a file of at least 30 bytes.
    if (file.size() < 30)
        throw Exception(QStringLiteral("Неподходящий источник данных"));
    char version = 0;
    file.read(&version, 1);
    if (quint8(version) != 3)
        return;   // only dBASE III without memo
    char language = 0;
    file.seek(29);
    file.read(&language, 1);
    if (language == 0 || ChangeAllways) {
        // The read has moved the position on to 30, so it is set back. CP goes in as the raw byte
        // value; a code-page number such as 1251 would not fit its 8 bits.
        file.seek(29);
        const char cp = char(CP);
        if (file.write(&cp, 1) != 1)
            throw Exception(QStringLiteral("Не удалось записать файл '%1': %2").arg(name, file.errorString()));
    }
}

bool DeleteTableFiles(const QString& FileName)
{
    // An empty name would turn into the bare mask ".*", so it is refused before a mask is built.
    if (FileName.trimmed().isEmpty())
        return false;
    const QFileInfo info(FileName);
    // completeBaseName cuts only the last suffix: "a.b.db" gives the mask "a.b.*".
    return DeleteFilesByMask(QDir(info.absolutePath()).filePath(info.completeBaseName() + QStringLiteral(".*")));
}

QString ExpandDatabaseFileName(const QString& Name)
{
    // The server argument is empty, so Name alone decides whether a server is involved.
    const TFbAddress address = ParseDatabaseAddress(QString(), Name);
    return address.OnServer() ? Name : address.Path;
}

QString MakeDatabaseConnectString(const QString& Server, const QString& Database)
{
    return ParseDatabaseAddress(Server, Database).ConnectString();
}

TFieldType FirebirdTypeToFieldType(const QString& TypeName)
{
    // The names are compared whole after trimming and upper-casing, so "VARYING(20)" or the SQL
    // name "VARCHAR" gives ftUnknown.
    const QString t = TypeName.trimmed().toUpper();
    if (t == QLatin1String("SHORT")) return ftSmallint;
    if (t == QLatin1String("LONG")) return ftInteger;
    if (t == QLatin1String("FLOAT") || t == QLatin1String("DOUBLE")) return ftFloat;
    if (t == QLatin1String("DATE")) return ftDate;
    if (t == QLatin1String("TIME")) return ftTime;
    if (t == QLatin1String("TIMESTAMP")) return ftTimeStamp;
    if (t == QLatin1String("TEXT") || t == QLatin1String("VARYING") || t == QLatin1String("CSTRING")) return ftString;
    if (t == QLatin1String("INT64")) return ftLargeint;
    if (t == QLatin1String("BLOB")) return ftBlob;
    return ftUnknown;
}

bool IsShutDownError(const QString& Message, bool OnlyByUser)
{
    if (!Message.contains(QLatin1String("CONNECTION SHUTDOWN"), Qt::CaseInsensitive))
        return false;
    return !OnlyByUser || Message.contains(QLatin1String("KILLED BY DATABASE ADMINISTRATOR"), Qt::CaseInsensitive);
}

bool IsShutDownError(const std::exception* Error, bool OnlyByUser)
{
    // A null Error does not count as a lost connection; otherwise the text overload decides.
    return Error && IsShutDownError(ExceptionMessage(*Error), OnlyByUser);
}
