/*
 * Picks the workbook writer for a file name and holds the checks and file steps meant to be shared
 * by the writers. CreateWorkbookWriter turns the name into a format and the format into a writer.
 * CheckSize and CheckCell measure against the limits that the concrete writer reports through its
 * virtual methods. TemporaryBeside and ReplaceWith belong together: the first names the file to
 * write, the second puts it in the target's place.
 */
#include "platform/excel/ExcelWriter.h"

#include "core/Exception.h"
#include "platform/excel/ExcelWriter_p.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

TSpreadsheetFormat SpreadsheetFormatOfName(const QString& NameOrExt)
{
    // Only a name with a dot is taken apart, at its last dot: "a.b.XLSX" gives "xlsx". A name
    // without one is taken whole as the extension, so "xls" works, and so does "BIFF".
    QString ext = NameOrExt.contains(u'.') ? QFileInfo(NameOrExt).suffix() : NameOrExt;
    ext = ext.toLower();
    if (ext == QLatin1String("xlsx"))
        return TSpreadsheetFormat::Xlsx;
    if (ext == QLatin1String("xls") || ext == QLatin1String("biff"))
        return TSpreadsheetFormat::Xls;
    if (ext == QLatin1String("csv") || ext == QLatin1String("txt"))
        return TSpreadsheetFormat::Text;
    return TSpreadsheetFormat::Unknown;
}

namespace {

QString FormatCaption(TSpreadsheetFormat Format)
{
    return Format == TSpreadsheetFormat::Xls ? QStringLiteral("Excel 97-2003 (.xls)") : QStringLiteral("Excel (.xlsx)");
}

} // namespace

void TWorkbookWriter::CheckSize(qint64 Rows, qint64 Columns) const
{
    // Only .xls has a larger format to recommend.
    const QString more = Format() == TSpreadsheetFormat::Xls ? QStringLiteral("; больше вмещает книга .xlsx") : QString();
    if (Rows > MaxRows())
        throw Exception(QStringLiteral("Слишком много строк для листа %1: %2 (не более %3)%4")
                            .arg(FormatCaption(Format())).arg(Rows).arg(MaxRows()).arg(more));
    if (Columns > MaxColumns())
        throw Exception(QStringLiteral("Слишком много колонок для листа %1: %2 (не более %3)%4")
                            .arg(FormatCaption(Format())).arg(Columns).arg(MaxColumns()).arg(more));
}

void TWorkbookWriter::CheckCell(int Row, int Col) const
{
    if (Row < 0 || Col < 0)
        throw Exception(QStringLiteral("Неверная ячейка листа: строка %1, колонка %2").arg(Row + 1).arg(Col + 1));
    // Turns indexes into counts: row 65535 needs a sheet of 65536 rows. Widening before the
    // addition keeps the largest int from overflowing.
    CheckSize(qint64(Row) + 1, qint64(Col) + 1);
}

std::unique_ptr<TWorkbookWriter> CreateWorkbookWriter(const QString& FileName, TSpreadsheetFormat Format)
{
    switch (Format) {
    case TSpreadsheetFormat::Xlsx: return NewXlsxWriter(FileName);
    case TSpreadsheetFormat::Xls: return NewXlsWriter(FileName);
    default:
        throw Exception(QStringLiteral("Книгу Excel нельзя записать в файл '%1': записываются книги .xlsx и .xls "
                                       "(Excel 97-2003), формат выбирается по расширению имени файла")
                            .arg(FileName));
    }
}

std::unique_ptr<TWorkbookWriter> CreateWorkbookWriter(const QString& FileName)
{
    return CreateWorkbookWriter(FileName, SpreadsheetFormatOfName(FileName));
}

QString TemporaryBeside(const QString& Target)
{
    const QFileInfo target(Target);
    // For "price.xls" this gives ".~price.xls.tmp" in the same directory, so that the later rename
    // does not have to cross file systems. The same target gives the same name each time.
    return QDir(target.absolutePath()).filePath(QStringLiteral(".~") + target.fileName() + QStringLiteral(".tmp"));
}

void ReplaceWith(const QString& Temporary, const QString& Target)
{
    // QFile::rename does not overwrite, so an existing target has to go first. If it cannot be
    // removed, it stays and the new file is dropped.
    if (QFile::exists(Target) && !QFile::remove(Target)) {
        QFile::remove(Temporary);
        throw Exception(QStringLiteral("Не удалось заменить файл '%1'").arg(Target));
    }
    if (!QFile::rename(Temporary, Target)) {
        QFile::remove(Temporary);
        throw Exception(QStringLiteral("Не удалось записать файл '%1'").arg(Target));
    }
}

void CheckSheetName(const QString& Name, const QStringList& Used)
{
    static const QString forbidden = QStringLiteral("[]:*?/\\");
    // A name of spaces counts as empty, and 31 UTF-16 units still pass. An apostrophe is refused
    // only at either end, not inside.
    bool bad = Name.trimmed().isEmpty() || Name.size() > 31 || Name.startsWith(u'\'') || Name.endsWith(u'\'');
    for (const QChar c : Name)
        bad = bad || forbidden.contains(c);
    if (bad)
        throw Exception(QStringLiteral("Недопустимое имя листа: ") + Name);
    // Names differing only in case clash: "Prices" is refused beside "PRICES". The caller adds an
    // accepted name to its list itself.
    for (const QString& u : Used)
        if (u.compare(Name, Qt::CaseInsensitive) == 0)
            throw Exception(QStringLiteral("Лист с именем '%1' уже есть в книге").arg(Name));
}
