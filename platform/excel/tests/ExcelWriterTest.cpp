/*
 * Writes small .xls and .xlsx workbooks into temporary folders and reads them back with
 * TExcelWorkbook, so that writer and reader are held against each other. CreateWorkbookWriter
 * takes the format from the file name; AddStyle returns a number that the write calls take, and
 * those calls go to the sheet added last. Close completes the file, while a writer destroyed
 * without it leaves the target as it was. Refusals arrive as Exception and are judged by their
 * message.
 */
#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "platform/excel/ExcelWorkbook.h"
#include "platform/excel/ExcelWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace workbook_writer_test {

// Gives a null string when f throws nothing, so a call that wrongly succeeds fails the comparison
// with the expected message. Exceptions of other types pass through and fail the test.
QString ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Exception& e) {
        return e.message();
    }
    return QString();
}

TEST(SpreadsheetFormatOfName, TheNameChoosesTheFormat)
{
    // A bare word counts as an extension ("xls", "BIFF"), case is ignored, and just the last
    // suffix decides: "f.xls.bak" is Unknown.
    const std::pair<const char*, TSpreadsheetFormat> cases[] = {
        {"/tmp/a.xls", TSpreadsheetFormat::Xls},   {"A.XLS", TSpreadsheetFormat::Xls},
        {"BIFF", TSpreadsheetFormat::Xls},         {"xls", TSpreadsheetFormat::Xls},
        {"b.xlsx", TSpreadsheetFormat::Xlsx},      {"XLSX", TSpreadsheetFormat::Xlsx},
        {"c.csv", TSpreadsheetFormat::Text},       {"d.TXT", TSpreadsheetFormat::Text},
        {"e.ods", TSpreadsheetFormat::Unknown},    {"/tmp/noext", TSpreadsheetFormat::Unknown},
        {"f.xls.bak", TSpreadsheetFormat::Unknown}, {"g.xlsm", TSpreadsheetFormat::Unknown},
    };
    for (const auto& [name, format] : cases)
        EXPECT_EQ(SpreadsheetFormatOfName(QString::fromUtf8(name)), format) << name;
}

// What each writer writes, our reader reads back: texts (Cyrillic, CJK, long ones that run on
// into CONTINUE records, many distinct ones), numbers with their formats, Booleans, several
// sheets; the .xls is a compound file.
TEST(TWorkbookWriter, WhatIsWrittenReadsBack)
{
    // With the fallback on, a file our reader refuses could still be read through LibreOffice, and
    // the test would pass.
    const TScopedSetting ownReader(SetExcelOfficeFallback, false);
    QTemporaryDir dir;
    // 9005 characters at two bytes each are about 18000 bytes, more than the 8224 a BIFF8 record
    // holds.
    const QString longText = QString(u'ж').repeated(9000) + QStringLiteral("конец");
    for (const char* name : {"book.xls", "book.xlsx"}) {
        const QString file = dir.filePath(QString::fromLatin1(name));
        {
            const auto w = CreateWorkbookWriter(file);
            w->AddSheet(QStringLiteral("Прайс"));
            const int money = w->AddStyle({QStringLiteral("#,##0.00"), false, false});
            const int date = w->AddStyle({QStringLiteral("dd/mm/yyyy"), false, false});
            const int bold = w->AddStyle({QString(), true, false});
            w->FreezeRows(1);
            w->SetColumnWidth(0, 30);
            w->WriteText(0, 0, QStringLiteral("Товар"), bold);
            w->WriteText(0, 1, QStringLiteral("Цена"), bold);
            w->WriteText(1, 0, QStringLiteral("Аспирин «Байер» 日本"));
            w->WriteNumber(1, 1, 1234.5, money);
            // Serial 45717 is 2025-03-01 in the 1900 date system, the date expected below.
            w->WriteNumber(1, 2, 45717, date);
            w->WriteBoolean(1, 3, true);
            w->WriteText(2, 0, longText);
            // Column 255 is the last one an .xls sheet has.
            w->WriteNumber(2, 255, -0.125);
            // Rows 3 to 3002 get 3000 distinct texts, hence the RowCount of 3003 below.
            for (int r = 3; r < 3003; ++r)
                w->WriteText(r, 1, QStringLiteral("строка %1").arg(r));
            w->AddSheet(QStringLiteral("Второй"));
            w->WriteText(0, 0, QStringLiteral("Товар"));
            w->Close();
        }
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray head = f.read(8);
        // The length 8 is explicit because the literal has zero bytes inside, where a plain C
        // string would end.
        EXPECT_EQ(head, QString::fromLatin1(name).endsWith(QLatin1String(".xls")) ? QByteArray::fromHex("D0CF11E0A1B11AE1") : QByteArray("PK\x03\x04\x14\x00\x00\x00", 8)) << name;
        TExcelWorkbook book;
        book.Open(file);
        ASSERT_EQ(book.SheetNames(), (QStringList{"Прайс", "Второй"})) << name;
        const TExcelSheet& s = book.Sheet(0);
        EXPECT_EQ(s.ValueText(0, 0), QStringLiteral("Товар")) << name;
        EXPECT_EQ(s.ValueText(1, 0), QStringLiteral("Аспирин «Байер» 日本")) << name;
        EXPECT_EQ(s.Value(1, 1), QVariant(1234.5)) << name;
        EXPECT_EQ(s.FormatCode(s.Cell(1, 1)), QStringLiteral("#,##0.00")) << name;
        EXPECT_EQ(s.Value(1, 2, true), QVariant(QDate(2025, 3, 1))) << name;
        EXPECT_EQ(s.Kind(1, 3), TExcelCellKind::Boolean) << name;
        EXPECT_EQ(s.ValueText(2, 0), longText) << name;
        EXPECT_EQ(s.Value(2, 255), QVariant(-0.125)) << name;
        EXPECT_EQ(s.RowCount(), 3003) << name;
        EXPECT_EQ(s.ValueText(3002, 1), QStringLiteral("строка 3002")) << name;
        EXPECT_EQ(book.Sheet(1).ValueText(0, 0), QStringLiteral("Товар")) << name;
    }
}

// Sheets beyond the format, names a sheet cannot have, a name without a workbook format: refused
// with what went wrong, and no file is left.
TEST(TWorkbookWriter, RefusesWhatTheFormatCannotHold)
{
    QTemporaryDir dir;
    const QString xls = dir.filePath(QStringLiteral("big.xls"));
    const auto w = CreateWorkbookWriter(xls);
    EXPECT_EQ(ErrorOf([&] { w->CheckSize(65537, 3); }),
              QStringLiteral("Слишком много строк для листа Excel 97-2003 (.xls): 65537 (не более 65536); больше вмещает книга .xlsx"));
    // CheckSize takes counts but WriteNumber takes indexes from zero: column 256 is the 257th, as
    // the message says.
    EXPECT_EQ(ErrorOf([&] { w->WriteNumber(0, 256, 1); }),
              QStringLiteral("Слишком много колонок для листа Excel 97-2003 (.xls): 257 (не более 256); больше вмещает книга .xlsx"));
    EXPECT_NO_THROW(w->CheckSize(65536, 256));
    // Empty, with a slash, with brackets, longer than 31 characters, and with apostrophes at the
    // ends.
    for (const char* bad : {"", "a/b", "[x]", "ровно тридцать два знака в имени!", "'кавычка'"})
        EXPECT_TRUE(ErrorOf([&] { w->AddSheet(QString::fromUtf8(bad)); }).startsWith(QStringLiteral("Недопустимое имя листа"))) << bad;
    w->AddSheet(QStringLiteral("Лист"));
    // Sheet names are compared without case, as Excel does.
    EXPECT_EQ(ErrorOf([&] { w->AddSheet(QStringLiteral("ЛИСТ")); }), QStringLiteral("Лист с именем 'ЛИСТ' уже есть в книге"));
    // The writer is still open here, so nothing may appear under the target name before Close.
    EXPECT_FALSE(QFile::exists(xls));
    EXPECT_EQ(CreateWorkbookWriter(dir.filePath(QStringLiteral("a.xlsx")))->MaxRows(), 1048576);
    // A .csv name is a known format, yet not one of a workbook, so it is refused like an unknown
    // one.
    for (const char* name : {"a.ods", "noext", "a.csv"})
        EXPECT_TRUE(ErrorOf([&] { CreateWorkbookWriter(dir.filePath(QString::fromLatin1(name))); })
                        .startsWith(QStringLiteral("Книгу Excel нельзя записать в файл")))
            << name;
    EXPECT_TRUE(ErrorOf([&] { CreateWorkbookWriter(dir.filePath(QStringLiteral("нет/папки.xls"))); })
                    .startsWith(QStringLiteral("Не удалось создать файл")));
}

// A workbook written over an existing file replaces it only when complete.
TEST(TWorkbookWriter, AnUnfinishedWriterLeavesTheOldFile)
{
    QTemporaryDir dir;
    for (const char* name : {"old.xls", "old.xlsx"}) {
        const QString file = dir.filePath(QString::fromLatin1(name));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
        f.close();
        {
            // Close is left out on purpose: the end of the block destroys the writer with its work
            // unfinished.
            const auto w = CreateWorkbookWriter(file);
            w->WriteText(0, 0, QStringLiteral("new"));
        }
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("old")) << name;
        f.close();
        // The writer's temporary file must be gone too; QDir::Hidden is needed because a name with
        // a leading dot is hidden on Unix.
        EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral(".~*")}, QDir::Files | QDir::Hidden), QStringList()) << name;
    }
}

} // namespace workbook_writer_test
