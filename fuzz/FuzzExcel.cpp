// Spreadsheet workbooks (.xlsx; a file that looks binary goes to the .xls reader program, as in the
// program): every sheet, every cell's value and texts.
#include "fuzz/FuzzSupport.h"
#include "platform/excel/ExcelWorkbook.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The .xls reader program of this build (run in a child process for each .xls).
    if (qEnvironmentVariableIsEmpty("OST_XLS_READER"))
        qputenv("OST_XLS_READER", OST_XLS_READER_PROGRAM);
    // What the reader refuses is not handed to LibreOffice here.
    SetExcelOfficeFallback(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString file = fuzz::WriteFile(QStringLiteral("book"), QByteArrayView(data, qsizetype(size)));
    fuzz::Guarded([&] {
        TExcelWorkbook book;
        book.Open(file);
        fuzz::Keep(book.ActiveSheet() + book.SheetNames().size());
        for (int i = 0; i < book.SheetCount(); ++i) {
            const TExcelSheet& sheet = book.Sheet(i);
            for (int r = 0; r < sheet.RowCount(); ++r) {
                for (const TExcelSheet::TCell* c = sheet.RowBegin(r); c != sheet.RowEnd(r); ++c) {
                    fuzz::Keep(sheet.ValueText(c).size() + sheet.DisplayText(c).size()
                               + sheet.FormatCode(c).size());
                    fuzz::Keep(sheet.Value(c, true).isValid() ? 1 : 0);
                }
            }
        }
    });
    return 0;
}
