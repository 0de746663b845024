/*
 * Gives scripts a spreadsheet object, TXlsFile, that reads and writes Excel workbooks and
 * delimited text. TCallMethodFlexCEL registers the class and its methods, then turns script calls
 * into calls on the object. Whatever the source, the data ends up in FSheets, where a sheet has a
 * name and a map of non-empty cells keyed by zero-based row and column. Reading goes through Open
 * and writing through Save, both working on bytes; the file and stream variants add the input or
 * output around them. Saving needs an earlier NewFile or Open, which set FHasWorkbook.
 */
#include "scripting/modules/FsFuncFlexCel.h"

#include "core/Exception.h"
#include "core/kmVariants.h"
#include "platform/excel/ExcelWorkbook.h"
#include "platform/excel/ExcelNumberFormat.h"
#include "platform/excel/ExcelWriter.h"
#include "platform/script/fsArgs.h"
#include "platform/script/fsScript.h"
#include "platform/script/fsStreams.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>

namespace fsFuncFlexCel {
namespace {

QVariant obj(QObject* o) { return QVariant::fromValue<QObject*>(o); }

bool isWorkbookFormat(TFileFormats f)
{
    return f == TFileFormats::ffXls || f == TFileFormats::ffXlsx || f == TFileFormats::ffXlsm;
}

// Marked as never returning, so callers can go on as if the format had been ruled out. The message
// carries the number of the format, not its name.
[[noreturn]] void unsupported(TFileFormats f)
{
    throw Exception(QStringLiteral("Формат файла не поддерживается: %1").arg(int(f)));
}

// Splits one line of delimited text; a field in double quotes may hold the delimiter and "".
// Unclosed: the number (from 1) of a field whose quote the line does not close, else 0.
QStringList splitLine(const QString& line, QChar delimiter, int& unclosed)
{
    unclosed = 0;
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype k = 0; k < line.size(); ++k) {
        const QChar c = line[k];
        if (quoted) {
            // A doubled quote stands for one quote character. The extra step skips its second
            // half, which would otherwise be taken as the closing quote.
            if (c == u'"' && k + 1 < line.size() && line[k + 1] == u'"') {
                field += u'"';
                ++k;
            } else if (c == u'"') {
                quoted = false;
                unclosed = 0;
            } else {
                field += c;
            }
        } else if (c == u'"' && field.isEmpty()) {
            // A quote opens quoting just when nothing has been gathered for the field yet, so in
            // 5" pipe it stays an ordinary character. The field number is noted here and cleared
            // again when the quote closes.
            quoted = true;
            unclosed = int(fields.size()) + 1;
        } else if (c == delimiter && !delimiter.isNull()) {
            fields << field;
            field.clear();
        } else {
            field += c;
        }
    }
    // The last field has no delimiter after it, so it is added here. An empty line therefore gives
    // one empty field, not an empty list.
    fields << field;
    return fields;
}

// A number written with "." or "," as decimal separator; otherwise the text itself.
QVariant cellOfText(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^-?[0-9]+([.,][0-9]+)?([eE][+-]?[0-9]+)?$"));
    if (number.match(text).hasMatch()) {
        QString t = text;
        t.replace(u',', u'.');
        return t.toDouble();
    }
    return text;
}

QString textOfCell(const QVariant& v)
{
    switch (v.metaType().id()) {
    // Fifteen significant digits hide binary rounding noise: 0.30000000000000004 is written as
    // 0.3.
    case QMetaType::Double: return QString::number(v.toDouble(), 'g', 15);
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    default: return v.toString();
    }
}

// The counterpart of splitLine: text holding the delimiter or a quote is wrapped in quotes and its
// inner quotes doubled, so x"y becomes "x""y". Other text goes out unchanged.
QString quoteField(const QString& text, QChar delimiter)
{
    if (!text.contains(delimiter) && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    QString q = text;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

} // namespace
} // namespace fsFuncFlexCel

// "Default", in any letter case, means code page 1251 whatever the system's own encoding is. Other
// names go to TTextEncoding, whose exception is replaced by one short message for the script.
TTextEncoding XlsEncodingByName(const QString& Name)
{
    if (Name.compare(u"Default", Qt::CaseInsensitive) == 0)
        return Encoding1251();
    try {
        return TTextEncoding(Name.toLatin1());
    } catch (const Exception&) {
        throw Exception(QStringLiteral("Invalid encoding name"));
    }
}

void TXlsFile::requireWorkbook() const
{
    if (!FHasWorkbook)
        throw Exception(QStringLiteral("Книга не создана и не открыта"));
}

// Drops the earlier sheets and makes Sheet1, Sheet2 and so on. A count of zero or less still gives
// one sheet, as the text branch of Save takes the first sheet without checking.
void TXlsFile::NewFile(int SheetCount)
{
    FSheets.clear();
    for (int k = 1; k <= qMax(SheetCount, 1); ++k)
        FSheets.append({QStringLiteral("Sheet%1").arg(k), {}});
    FHasWorkbook = true;
}

// Builds the new sheets in a local variable and puts them in FSheets at the very end, so an
// exception on the way leaves the previously loaded workbook as it was.
void TXlsFile::Open(const QByteArray& Data, TFileFormats Format, QChar Delimiter, int FirstRow, int FirstCol,
                    const QString& Encoding, bool DetectBOM)
{
    TFileFormats format = Format;
    // The choice goes by the leading bytes: the ZIP signature means xlsx, the OLE compound file
    // signature means xls, and everything else is read as text.
    if (format == TFileFormats::ffAutomatic) {
        if (Data.startsWith("PK\x03\x04"))
            format = TFileFormats::ffXlsx;
        else if (Data.startsWith("\xD0\xCF\x11\xE0"))
            format = TFileFormats::ffXls;
        else
            format = TFileFormats::ffText;
    }
    if (format == TFileFormats::ffPxl)
        fsFuncFlexCel::unsupported(format);
    if (fsFuncFlexCel::isWorkbookFormat(format)) {
        // The workbook reader goes by a file.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("book"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(Data) != Data.size())
            throw Exception(QStringLiteral("Не удалось записать временный файл ") + path);
        // Closing flushes the buffered bytes to disk, which must happen before the reader opens
        // the same path. The temporary folder goes away with dir at the end of this block.
        f.close();
        TExcelWorkbook book;
        book.Open(path);
        QList<TSheet> sheets;
        for (int s = 0; s < book.SheetCount(); ++s) {
            const TExcelSheet& src = book.Sheet(s);
            TSheet sheet{src.Name(), {}};
            for (int r = 0; r < src.RowCount(); ++r)
                for (const TExcelSheet::TCell* c = src.RowBegin(r); c != src.RowEnd(r); ++c)
                    if (!src.IsEmpty(c))
                        sheet.Cells.insert({r, int(c->Col)}, src.Value(c, true));
            sheets << sheet;
        }
        FSheets = sheets;
        FHasWorkbook = true;
        return;
    }
    // The name is resolved before the byte order mark is looked at, so a refused name fails even
    // where a mark would have decided the encoding.
    TTextEncoding enc = XlsEncodingByName(Encoding);
    QByteArray bytes = Data;
    // A mark overrides the named encoding and is cut off, as it would otherwise become part of the
    // first cell and could keep a number there from being recognised.
    if (DetectBOM) {
        if (bytes.startsWith("\xEF\xBB\xBF")) {
            enc = EncodingUTF8();
            bytes.remove(0, 3);
        } else if (bytes.startsWith("\xFF\xFE")) {
            enc = TTextEncoding("UTF-16LE");
            bytes.remove(0, 2);
        } else if (bytes.startsWith("\xFE\xFF")) {
            enc = TTextEncoding("UTF-16BE");
            bytes.remove(0, 2);
        }
    }
    QString text = enc.GetString(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(u'\n');
    // A closing line break leaves an empty piece after the split; dropping it keeps it from
    // counting as a row. Empty input ends up as a sheet without cells.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    TSheet sheet{QStringLiteral("Sheet1"), {}};
    for (int r = 0; r < lines.size(); ++r) {
        int unclosed = 0;
        const QStringList fields = fsFuncFlexCel::splitLine(lines[r], Delimiter, unclosed);
        if (unclosed)
            throw Exception(QStringLiteral("Строка %1 не прочитана: в поле %2 не закрыта кавычка").arg(r + 1).arg(unclosed));
        // FirstRow and FirstCol count from 1 and say where the text lands in the sheet, not what
        // to skip in it: with 3 and 2 the first field goes to key (2, 1). Values below 1 count as
        // 1. Empty fields store nothing but still take up their column.
        for (int c = 0; c < fields.size(); ++c)
            if (!fields[c].isEmpty())
                sheet.Cells.insert({qMax(FirstRow, 1) - 1 + r, qMax(FirstCol, 1) - 1 + c}, fsFuncFlexCel::cellOfText(fields[c]));
    }
    FSheets = {sheet};
    FHasWorkbook = true;
}

void TXlsFile::OpenFile(const QString& FileName, TFileFormats Format, QChar Delimiter, int FirstRow, int FirstCol,
                        const QString& Encoding, bool DetectBOM)
{
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Не удалось открыть файл ") + FileName + QStringLiteral(": ") + f.errorString());
    Open(f.readAll(), Format, Delimiter, FirstRow, FirstCol, Encoding, DetectBOM);
}

// Returns the finished file as bytes. Text output covers the first sheet alone, while workbook
// output writes all sheets.
QByteArray TXlsFile::Save(TFileFormats Format, QChar Delimiter, const QString& Encoding) const
{
    requireWorkbook();
    if (Format == TFileFormats::ffPxl)
        fsFuncFlexCel::unsupported(Format);
    // A stream has no name to choose by.
    if (Format == TFileFormats::ffAutomatic)
        Format = TFileFormats::ffXls;
    if (Format == TFileFormats::ffText) {
        const TTextEncoding enc = XlsEncodingByName(Encoding);
        const TSheet& sheet = FSheets.first();
        QString text;
        int lastRow = -1;
        QStringList row;
        auto flush = [&] {
            if (lastRow >= 0)
                text += row.join(Delimiter.isNull() ? QString() : QString(Delimiter)) + QStringLiteral("\r\n");
        };
        // Relies on the cells coming in row order, then column order. With cells at (0, 1) and (2,
        // 0), the loop below writes row 0 with an empty first field, then an empty line for row 1,
        // and starts row 2.
        for (auto it = sheet.Cells.cbegin(); it != sheet.Cells.cend(); ++it) {
            const int r = it.key().first;
            while (lastRow < r) {
                flush();
                row.clear();
                ++lastRow;
            }
            while (row.size() < it.key().second)
                row << QString();
            row << fsFuncFlexCel::quoteField(fsFuncFlexCel::textOfCell(it.value()), Delimiter);
        }
        // The loop writes a row when a later one begins, so the last row is still pending here.
        // Without cells lastRow is still -1 and the text stays empty.
        flush();
        return enc.GetBytes(text);
    }
    // Workbooks of either format go to a file of their own first.
    QTemporaryDir dir;
    const QString path = dir.filePath(Format == TFileFormats::ffXls ? QStringLiteral("book.xls") : QStringLiteral("book.xlsx"));
    const std::unique_ptr<TWorkbookWriter> w =
        CreateWorkbookWriter(path, Format == TFileFormats::ffXls ? TSpreadsheetFormat::Xls : TSpreadsheetFormat::Xlsx);
    // Dates are stored as serial numbers, so they need this style to show as dates and not as
    // plain numbers.
    const int dateStyle = w->AddStyle({QStringLiteral("dd.mm.yyyy hh:mm:ss"), false, false});
    for (const TSheet& sheet : FSheets) {
        w->AddSheet(sheet.Name);
        for (auto it = sheet.Cells.cbegin(); it != sheet.Cells.cend(); ++it) {
            const int r = it.key().first;
            const int c = it.key().second;
            const QVariant& v = it.value();
            switch (v.metaType().id()) {
            case QMetaType::Double: w->WriteNumber(r, c, v.toDouble()); break;
            case QMetaType::Bool: w->WriteBoolean(r, c, v.toBool()); break;
            case QMetaType::QDateTime:
                w->WriteNumber(r, c, DateTimeNumberToExcelSerial(DateTimeToDouble(v.toDateTime()), false), dateStyle);
                break;
            default: w->WriteText(r, c, v.toString()); break;
            }
        }
    }
    // The writer has to finish the file before it is read back below.
    w->Close();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Не удалось прочитать ") + path);
    return f.readAll();
}

// Goes by the file name alone. SaveFile uses it for ffAutomatic, which Save by itself would turn
// into xls.
TFileFormats TXlsFile::FormatOfName(const QString& FileName)
{
    switch (SpreadsheetFormatOfName(FileName)) {
    case TSpreadsheetFormat::Xls: return TFileFormats::ffXls;
    case TSpreadsheetFormat::Xlsx: return TFileFormats::ffXlsx;
    case TSpreadsheetFormat::Text: return TFileFormats::ffText;
    default:
        CreateWorkbookWriter(FileName, TSpreadsheetFormat::Unknown);   // refuses, naming the file
        return TFileFormats::ffAutomatic;
    }
}

void TXlsFile::SaveFile(const QString& FileName, TFileFormats Format, QChar Delimiter, const QString& Encoding) const
{
    // The bytes are complete before the target is touched, so a failed conversion leaves an
    // existing file alone. QSaveFile then replaces that file on commit, not before, which also
    // covers a failed write.
    const QByteArray bytes =
        Save(Format == TFileFormats::ffAutomatic ? FormatOfName(FileName) : Format, Delimiter, Encoding);
    QSaveFile f(FileName);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw Exception(QStringLiteral("Не удалось записать файл ") + FileName + QStringLiteral(": ") + f.errorString());
}

TCallMethodFlexCEL::TCallMethodFlexCEL(TfsScript* AScript) : TfsRTTIModule(AScript)
{
    // The class may already be known to this script; registering it again is skipped.
    if (AScript->FindClass(QStringLiteral("TXlsFile")))
        return;
    const TfsCallMethodEvent call = Method(&TCallMethodFlexCEL::CallMethod);
    AScript->AddEnum(QStringLiteral("TExcelFileFormat"), QStringLiteral("v2003,v2007,v2010,v2013,v2016,v2019"));
    // The order of these names must match the numbers of the C++ TFileFormats, because CallMethod
    // casts the script's number straight to it.
    AScript->AddEnum(QStringLiteral("TFileFormats"), QStringLiteral("ffAutomatic,ffXls,ffText,ffPxl,ffXlsx,ffXlsm"));
    TfsClassVariable* xls = AScript->AddClass(QStringLiteral("TXlsFile"), QStringLiteral("TObject"), &TXlsFile::staticMetaObject);
    xls->AddConstructor(QStringLiteral("constructor Create"), call);
    // The parameter order in these declarations fixes the positions that CallMethod reads, and the
    // defaults here are repeated there for empty arguments.
    for (const char* decl : {
             "procedure NewFile(const SheetCount: integer=3; FileFormat: TExcelFileFormat = v2003)",
             "procedure Open(const fileName: string; const fileFormat: TFileFormats = ffAutomatic; const delimiter: char = "
             "#9; const firstRow: Integer =1; const firstCol: Integer =1; Encoding: string = 'Default'; "
             "detectEncodingFromByteOrderMarks: Boolean = True)",
             "procedure OpenStream(const Stream: TStream; const fileFormat: TFileFormats = ffAutomatic; const delimiter: "
             "char = #9; const firstRow: Integer =1; const firstCol: Integer =1; Encoding: string = 'Default'; "
             "detectEncodingFromByteOrderMarks: Boolean = True)",
             "procedure LoadFromStream(const Stream: TStream; const fileFormat: TFileFormats = ffAutomatic; const "
             "delimiter: char = #9; const firstRow: Integer =1; const firstCol: Integer =1)",
             "procedure Save(const FileName: string; FileFormat: TFileFormats = ffXls; Delimiter: char = #9; "
             "FileEncoding: string = 'Default')",
             "procedure SaveToStream(const Stream: TStream; FileFormat: TFileFormats = ffXls; Delimiter: char = #9; "
             "FileEncoding: string = 'Default')",
         })
        xls->AddMethod(QString::fromLatin1(decl), call);
}

QVariant TCallMethodFlexCEL::CallMethod(QObject* Instance, TfsClassVariable* ClassType, const QString& MethodName,
                                        TfsMethodParams& Params)
{
    const TfsMethodParams& P = Params;
    if (!ClassType || ClassType->UpperName != u"TXLSFILE")
        return QVariant();
    // Handled before the instance check, as there is no object yet. The new object is handed out
    // in the result and no pointer to it is kept here.
    if (MethodName == u"CREATE")
        return fsFuncFlexCel::obj(new TXlsFile);
    auto* xls = qobject_cast<TXlsFile*>(Instance);
    if (!xls)
        return QVariant();
    // Out-of-range numbers are pulled to the nearest end, so 9 becomes 5 and -1 becomes 0. The
    // save calls test for an invalid argument first, since this conversion would not give them
    // their own default, ffXls.
    auto format = [&P](int i) { return TFileFormats(std::clamp(AsInteger(P.Value(i)), 0, 5)); };
    if (MethodName == u"NEWFILE")
        xls->NewFile(AsInteger(P.Value(0), 3));
    else if (MethodName == u"OPEN")
        xls->OpenFile(AsString(P.Value(0)), format(1), AsChar(P.Value(2)), AsInteger(P.Value(3), 1),
                      AsInteger(P.Value(4), 1), AsString(P.Value(5), QStringLiteral("Default")),
                      AsBoolean(P.Value(6), true));
    else if (MethodName == u"SAVE")
        xls->SaveFile(AsString(P.Value(0)), P.Value(1).isValid() ? format(1) : TFileFormats::ffXls, AsChar(P.Value(2)),
                      AsString(P.Value(3), QStringLiteral("Default")));
    else if (MethodName == u"OPENSTREAM" || MethodName == u"LOADFROMSTREAM" || MethodName == u"SAVETOSTREAM") {
        // The three stream calls share the stream as first argument. LoadFromStream declares no
        // encoding or mark detection, so it passes fixed values for them and does not read
        // positions 5 and 6.
        auto* stream = fs::paramAs<TfsStream>(P, 0);
        if (MethodName == u"SAVETOSTREAM")
            stream->WriteBytes(xls->Save(P.Value(1).isValid() ? format(1) : TFileFormats::ffXls, AsChar(P.Value(2)),
                                         AsString(P.Value(3), QStringLiteral("Default"))));
        else
            // The whole stream, whatever its position.
            xls->Open(stream->ReadAll(), format(1), AsChar(P.Value(2)), AsInteger(P.Value(3), 1), AsInteger(P.Value(4), 1),
                      MethodName == u"OPENSTREAM" ? AsString(P.Value(5), QStringLiteral("Default")) : QStringLiteral("Default"),
                      MethodName == u"OPENSTREAM" ? AsBoolean(P.Value(6), true) : true);
    }
    return QVariant();
}
