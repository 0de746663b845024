#include "dbkit/kmDBExport.h"

#include "core/Exception.h"
#include "core/Progress.h"
#include "core/SysUtils.h"
#include "core/Variants.h"
#include "core/kmShellUnit.h"
#include "core/kmStringUtilsCodePage.h"
#include "core/kmStringUtilsLists.h"
#include "platform/dataset/DBValues.h"
#include "platform/excel/ExcelWriter.h"
#include "services/LogFileUnit.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// One output column: the field (nullptr for a constant column), the field part and the header.
struct Column
{
    TField* field = nullptr;
    QString fieldPart;
    QString header;
};

std::vector<Column> Columns(TDataSet* ds, const TStrings* fields)
{
    std::vector<Column> cols;
    if (!fields || fields->Count() == 0) {
        for (int i = 0; i < ds->FieldCount(); ++i)
            cols.push_back(Column{ds->Fields(i), ds->Fields(i)->FieldName(), ds->Fields(i)->FieldName()});
        return cols;
    }
    for (int i = 0; i < fields->Count(); ++i) {
        Column c;
        c.fieldPart = FieldListItemPart((*fields)[i], false);
        c.header = FieldListItemPart((*fields)[i], true);
        c.field = c.fieldPart.isEmpty() ? nullptr : ds->FindField(c.fieldPart);
        cols.push_back(c);
    }
    return cols;
}

QString Flatten(QString text)
{
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return text;
}

// TStringField and its descendants.
bool IsStringFieldClass(TFieldType type)
{
    return IsStringType(type);
}

// The text of a column for the current row of a row scope.
QString CellText(const Column& c, const QString& delimiter, bool p0AsNull)
{
    if (!c.field) {
        if (c.fieldPart.isEmpty())
            return QString();
        return QuoteCSVValue(Flatten(c.fieldPart), delimiter);
    }
    if (c.field->IsNull() || (p0AsNull && IsFieldEmptyOrZero(c.field)))
        return QString();
    const QString text = c.field->AsString();
    if (IsStringFieldClass(c.field->DataType()) && text.isEmpty())
        return QStringLiteral("\"\"");
    return QuoteCSVValue(Flatten(text), delimiter);
}

class TOpenScope
{
public:
    explicit TOpenScope(TDataSet* ds) : m_ds(ds), m_wasOpen(ds->Active())
    {
        m_ds->Open();
        m_ds->DisableControls();
    }
    ~TOpenScope()
    {
        m_ds->EnableControls();
        if (!m_wasOpen) {
            try {
                m_ds->Close();
            } catch (...) {
                LogCurrentException(QStringLiteral("TOpenScope: closing the dataset"));
            }
        }
    }
    TOpenScope(const TOpenScope&) = delete;
    TOpenScope& operator=(const TOpenScope&) = delete;

private:
    TDataSet* m_ds;
    bool m_wasOpen;
};

TStringList ListFromText(const QString& fields)
{
    TStringList list;
    if (!fields.isEmpty())
        StringToList(fields, list, QStringLiteral(";,"));
    return list;
}

} // namespace

QString FieldListItemPart(const QString& Item, bool Caption)
{
    const qsizetype eq = Item.lastIndexOf(QLatin1Char('='));
    if (eq < 0)
        return Item;
    const QString field = Item.left(eq).trimmed();
    if (!Caption)
        return field;
    const QString header = Item.mid(eq + 1).trimmed();
    return header.isEmpty() ? field : header;
}

bool IsFieldEmptyOrZero(const TField* Field)
{
    if (!Field || Field->IsNull())
        return false;
    switch (StorageKindOf(Field->DataType())) {
    case TStorageKind::Bool: return !Field->AsBoolean();
    case TStorageKind::Int: return Field->AsLargeInt() == 0;
    case TStorageKind::Float: return Field->AsFloat() == 0;
    case TStorageKind::Currency: return Field->AsCurrency().isZero();
    case TStorageKind::DateTime: return DateTimeToStoredMs(Field->AsDateTime()) == 0;
    case TStorageKind::String: return IsStringType(Field->DataType()) && Field->AsString().isEmpty();
    default: return false;
    }
}

QString QuoteCSVValue(const QString& Value, const QString& Delimiter)
{
    const bool hasQuote = Value.contains(QLatin1Char('"'));
    if (!hasQuote && (Delimiter.isEmpty() || !Value.contains(Delimiter)))
        return Value;
    QString quoted = Value;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

void WriteDatasetAsText(QIODevice& Stream, TDataSet* Dataset, const TStrings* Fields, IProgress* WF,
                        bool ShowDialog, const QString& Delimiter, bool p0AsNull)
{
    const QString delimiter = Delimiter.isEmpty() ? QStringLiteral("\t") : Delimiter;
    IProgress* progress = ShowDialog ? WF : nullptr;
    TOpenScope open(Dataset);
    Dataset->FetchAll();
    const std::vector<Column> cols = Columns(Dataset, Fields);

    auto writeLine = [&Stream](const QString& line) {
        const QByteArray bytes = StringToAnsi(QString(line + QStringLiteral("\r\n")));
        if (Stream.write(bytes) != bytes.size())
            throw Exception(QStringLiteral("Ошибка записи: %1").arg(Stream.errorString()));
    };

    QString header;
    for (const Column& c : cols)
        IncStr(header, QuoteCSVValue(Flatten(c.header), delimiter), delimiter);
    if (header.startsWith(QLatin1String("ID")))
        header[0] = QLatin1Char('i');   // spreadsheet programs take "ID..." files for another format
    writeLine(header);

    const int count = Dataset->RowCount();
    if (progress) {
        progress->setMax(100);
        progress->setPosition(0);
    }
    QString line;
    for (int row = 0; row < count; ++row) {
        if (progress)
            progress->setPosition(qint64(row) * 100 / count);
        TDataSet::TRowScope scope(Dataset, row);
        line.clear();
        for (size_t i = 0; i < cols.size(); ++i) {
            if (i > 0)
                line += delimiter;
            line += CellText(cols[i], delimiter, p0AsNull);
        }
        writeLine(line);
    }
}

void SaveDatasetToTxt(const QString& FileName, TDataSet* Dataset, const TStrings* Fields, bool p0AsNull,
                      const QString& Delimiter, bool ShowDialog, IProgress* WF)
{
    QString delimiter = Delimiter;
    if (delimiter.isEmpty())
        delimiter = QFileInfo(FileName).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0
            ? QStringLiteral(";") : QStringLiteral("\t");
    QFile file(FileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Exception(QStringLiteral("Не удалось создать файл '%1': %2").arg(FileName, file.errorString()));
    WriteDatasetAsText(file, Dataset, Fields, WF, ShowDialog, delimiter, p0AsNull);
    file.close();
    if (file.error() != QFileDevice::NoError)
        throw Exception(QStringLiteral("Не удалось записать файл '%1': %2").arg(FileName, file.errorString()));
}

void SaveDatasetToTxt1(const QString& FileName, TDataSet* Dataset, const QString& Fields, bool p0AsNull,
                       const QString& Delimiter, bool ShowDialog, IProgress* WF)
{
    const TStringList list = ListFromText(Fields);
    SaveDatasetToTxt(FileName, Dataset, list.Count() ? &list : nullptr, p0AsNull, Delimiter, ShowDialog, WF);
}

QString SaveDatasetToString(TDataSet* Dataset, const TStrings* Fields, bool p0AsNull, const QString& Delimiter,
                            bool ShowDialog, IProgress* WF)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    WriteDatasetAsText(buffer, Dataset, Fields, WF, ShowDialog, Delimiter, p0AsNull);
    return AnsiToString(buffer.data());
}

QString SaveDatasetToString1(TDataSet* Dataset, const QString& Fields, bool p0AsNull, const QString& Delimiter,
                             bool ShowDialog, IProgress* WF)
{
    const TStringList list = ListFromText(Fields);
    return SaveDatasetToString(Dataset, list.Count() ? &list : nullptr, p0AsNull, Delimiter, ShowDialog, WF);
}

// ---- Excel

namespace {

// Number format of a column's field type ("" leaves the default).
const char* ExcelNumberFormat(const TField* f)
{
    if (!f)
        return "";
    switch (f->DataType()) {
    case ftString: case ftFixedChar: case ftWideString: case ftFixedWideChar: case ftMemo:
    case ftWideMemo: case ftFmtMemo:
        return "@";
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint:
    case ftShortint: case ftByte: case ftLongWord:
        return "0";
    case ftFloat: return "#.###";
    case ftCurrency: return "#0.00";
    case ftDate: case ftDateTime: return "dd/mm/yyyy";
    case ftTime: return "HH:MM:SS";
    default: return "";
    }
}

// The step's name on a line of its own after the message, as the export has always said where
// it failed.
[[noreturn]] void ExcelFailed(const Exception& e, const char* step)
{
    throw Exception(e.message() + QLatin1Char('\n') + QString::fromLatin1(step));
}

// The sheet: a bold frozen header row, a row per record, number formats by field type, widths
// fitted to the texts; written by the workbook writer of the name's format.
void SaveWorkbook(const QString& fileName, TSpreadsheetFormat format, TDataSet* ds, const TStrings* fields,
                  IProgress* wf, bool p0asNULL)
{
    TOpenScope open(ds);
    ds->FetchAll();
    const std::vector<Column> cols = Columns(ds, fields);
    const int count = ds->RowCount();
    std::unique_ptr<TWorkbookWriter> w;
    try {
        w = CreateWorkbookWriter(fileName, format);
        w->CheckSize(qint64(count) + 1, qint64(cols.size()));
    } catch (const Exception& e) {
        ExcelFailed(e, "Open");
    }
    if (wf) {
        wf->setText(QStringLiteral("Сохранение в Excel"));
        wf->setMax(100);
        wf->setPosition(25);
    }
    w->AddSheet(QStringLiteral("Лист1"));
    const int bold = w->AddStyle({QString(), true, false});
    std::vector<int> styles;
    for (const Column& c : cols)
        styles.push_back(*ExcelNumberFormat(c.field) ? w->AddStyle({QString::fromLatin1(ExcelNumberFormat(c.field)), false, false}) : 0);
    if (wf)
        wf->setPosition(50);
    w->FreezeRows(1);

    std::vector<int> widths(cols.size(), 0);
    auto writeText = [&](int row, int col, const QString& text, int style) {
        widths[size_t(col)] = std::max(widths[size_t(col)], int(std::min<qsizetype>(text.size(), TWorkbookWriter::MaxText)));
        w->WriteText(row, col, text, style);
    };
    try {
        for (size_t i = 0; i < cols.size(); ++i)
            writeText(0, int(i), Flatten(cols[i].header), bold);
        for (int row = 0; row < count; ++row) {
            TDataSet::TRowScope scope(ds, row);
            for (size_t i = 0; i < cols.size(); ++i) {
                const Column& c = cols[i];
                const int col = int(i);
                const int style = styles[i];
                if (!c.field) {
                    // A constant column reads like text in the general format.
                    if (c.fieldPart.isEmpty())
                        continue;
                    double d;
                    if (DBStrToFloat(c.fieldPart, d)) {
                        w->WriteNumber(row + 1, col, d, style);
                        widths[i] = std::max(widths[i], int(c.fieldPart.size()));
                    } else {
                        writeText(row + 1, col, Flatten(c.fieldPart), style);
                    }
                } else if (c.field->IsNull() || (p0asNULL && IsFieldEmptyOrZero(c.field))) {
                    continue;
                } else {
                    const TFieldType type = c.field->DataType();
                    switch (StorageKindOf(type)) {
                    case TStorageKind::Int:
                    case TStorageKind::Float:
                    case TStorageKind::Currency:
                        w->WriteNumber(row + 1, col, c.field->AsFloat(), style);
                        widths[i] = std::max(widths[i], int(c.field->AsString().size()));
                        break;
                    case TStorageKind::Bool:
                        w->WriteBoolean(row + 1, col, c.field->AsBoolean(), style);
                        widths[i] = std::max(widths[i], 5);
                        break;
                    case TStorageKind::DateTime: {
                        const double days = double(DateTimeToStoredMs(c.field->AsDateTime())) / double(MSecsPerDay);
                        w->WriteNumber(row + 1, col, type == ftTime ? days - std::floor(days) : days, style);
                        widths[i] = std::max(widths[i], 10);
                        break;
                    }
                    default:
                        writeText(row + 1, col, Flatten(c.field->AsString()), style);
                        break;
                    }
                }
            }
        }
        if (wf)
            wf->setPosition(80);
        for (size_t i = 0; i < cols.size(); ++i) {
            w->SetColumnWidth(int(i), std::min(255.0, std::max(4.0, double(widths[i]) * 1.1 + 1)));
            if (wf)
                wf->setPosition(80 + (qint64(i + 1) * 15 - 15) / qint64(std::max<size_t>(cols.size(), 1)));
        }
        if (wf)
            wf->setPosition(95);
        w->Close();
    } catch (const Exception& e) {
        ExcelFailed(e, "(SaveAs)");
    }
    if (wf)
        wf->setPosition(100);
}

} // namespace

void SaveDatasetToExcel(const QString& FileName, TDataSet* Dataset, const TStrings* Fields, IProgress* WF,
                        bool ShowResult, bool p0asNULL, bool UseOle, bool UseOldNativeMethod)
{
    Q_UNUSED(UseOle);
    Q_UNUSED(UseOldNativeMethod);
    const TSpreadsheetFormat format = SpreadsheetFormatOfName(FileName);
    if (format == TSpreadsheetFormat::Text)
        SaveDatasetToTxt(FileName, Dataset, Fields, p0asNULL);
    else
        SaveWorkbook(FileName, format, Dataset, Fields, WF, p0asNULL);
    if (ShowResult)
        ShellExecuteFile(QFileInfo(FileName).absoluteFilePath(), QString(), QString(), esNormal);
}

void SaveDatasetToExcel1(const QString& FileName, TDataSet* Dataset, const QString& Fields, IProgress* WF,
                         bool ShowResult, bool p0asNULL, bool UseOle, bool UseOldNativeMethod)
{
    const TStringList list = ListFromText(Fields);
    SaveDatasetToExcel(FileName, Dataset, list.Count() ? &list : nullptr, WF, ShowResult, p0asNULL, UseOle,
                       UseOldNativeMethod);
}

QVariant ReadDataSetToArray(TDataSet* SourceDataset, bool ColumnsFirst, const QString& Fields)
{
    SourceDataset->Open();
    SourceDataset->FetchAll();
    const int count = SourceDataset->RowCount();
    if (count <= 0)
        return QVariant();
    std::vector<TField*> fields;
    if (Fields.isEmpty()) {
        for (int i = 0; i < SourceDataset->FieldCount(); ++i)
            fields.push_back(SourceDataset->Fields(i));
    } else {
        for (const QString& name : Fields.split(QLatin1Char(';')))
            fields.push_back(SourceDataset->FieldByName(name.trimmed()));
    }
    SourceDataset->DisableControls();
    QVariantList outer;
    try {
        if (ColumnsFirst) {
            std::vector<QVariantList> columns(fields.size());
            for (QVariantList& c : columns)
                c.reserve(count);
            for (int row = 0; row < count; ++row) {
                TDataSet::TRowScope scope(SourceDataset, row);
                for (size_t i = 0; i < fields.size(); ++i)
                    columns[i] << fields[i]->AsVariant();
            }
            for (QVariantList& c : columns)
                outer << QVariant(c);
        } else {
            outer.reserve(count);
            for (int row = 0; row < count; ++row) {
                TDataSet::TRowScope scope(SourceDataset, row);
                QVariantList record;
                for (TField* f : fields)
                    record << f->AsVariant();
                outer << QVariant(record);
            }
        }
    } catch (...) {
        SourceDataset->EnableControls();
        throw;
    }
    SourceDataset->EnableControls();
    return outer;
}
