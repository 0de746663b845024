// The regulator's answer workbook of rejected series: the input read as the downloaded .xls by
// ReadXLS (first row the column names) and turned into preliminary rows, every field of every
// row read. A workbook the reader refuses, or one without the needed columns, is an Exception.
#include "dbkit/kmDBImport.h"
#include "fuzz/FuzzSupport.h"
#include "platform/excel/ExcelWorkbook.h"
#include "platform/dataset/ClientDataSet.h"
#include "registers/BadSeriesWeb.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (qEnvironmentVariableIsEmpty("OST_XLS_READER"))
        qputenv("OST_XLS_READER", OST_XLS_READER_PROGRAM);
    // What the reader refuses is not handed to LibreOffice here.
    SetExcelOfficeFallback(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString file = fuzz::WriteFile(QStringLiteral("answer.xls"), QByteArrayView(data, qsizetype(size)));
    fuzz::Guarded([&] {
        TClientDataSet workbook;
        ReadXLS(&workbook, file, false, true, 0, false, QString(), QString(), false, nullptr, false);
        TClientDataSet table;
        FillBadSeriesFromWebWorkbook(&table, &workbook, nullptr);
        fuzz::ReadAll(table);
    });
    return 0;
}
