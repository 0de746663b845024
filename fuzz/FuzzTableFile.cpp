// The table-file reader: the input's first byte picks a file kind and a driver, the rest is the
// file (a table and its memo file for the DBF drivers, split at fuzz::Separator). Read through
// ReadTableFromParams as the price loader and the variants call it; every record and field of
// the result is read. Afterwards the source is as it was and the reader's private copies are gone.
#include "fuzz/FuzzSupport.h"
#include "import/ReadTableFromParams.h"
#include "platform/excel/ExcelWorkbook.h"
#include "platform/dataset/ClientDataSet.h"
#include "services/kmFiles.h"

namespace {

struct TFuzzCase
{
    const char* table;
    const char* memo;
    int driver;
    int decodeDbf;
};

const TFuzzCase Cases[] = {
    {"t.csv", nullptr, TableFileDrivers::Text, 0},
    {"t.txt", nullptr, TableFileDrivers::Text, 0},
    {"t.dbf", "t.dbt", TableFileDrivers::DBaseBuiltIn, 0},
    {"t.dbf", "t.fpt", TableFileDrivers::FoxProBDE, 0},
    {"t.dbf", "t.dbt", TableFileDrivers::DBaseADO, 4},
    {"t.dbf", "t.dbt", TableFileDrivers::Universal, 0},
    {"t.db", "t.mb", TableFileDrivers::ParadoxBDE, 0},
    {"t.xlsx", nullptr, TableFileDrivers::XlsBuiltIn, 0},
    {"t.xlsx", nullptr, TableFileDrivers::XlsOleRows, 0},
    {"t.xml", nullptr, TableFileDrivers::Text, 0},
    {"t.cds", nullptr, TableFileDrivers::Universal, 0},
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A workbook the reader refuses is not handed to LibreOffice here.
    SetExcelOfficeFallback(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const TFuzzCase& c = Cases[data[0] % std::size(Cases)];
    const QString sources = fuzz::FreshFolder(QStringLiteral("src"));
    const QString copies = fuzz::FreshFolder(QStringLiteral("copies"));
    SetLocalTempDirValue(copies);
    const fuzz::TTwoFiles input = fuzz::SplitInput(data + 1, size - 1);
    const QString table = fuzz::WriteFile(QStringLiteral("src/") + QString::fromLatin1(c.table), input.First);
    if (c.memo)
        fuzz::WriteFile(QStringLiteral("src/") + QString::fromLatin1(c.memo), input.Second);

    TReadTableOptions options;
    options.FileName = table;
    options.Driver = c.driver;
    options.DecodeDBF = c.decodeDbf;
    options.Delimiter = QStringLiteral(";");
    options.IDFieldName = QStringLiteral("RECNO");
    TClientDataSet cds;
    fuzz::Guarded([&] {
        if (ReadTableFromParams(&cds, options))
            fuzz::ReadAll(cds);
    });
    QFile source(table);
    if (!source.open(QIODevice::ReadOnly) || source.readAll() != input.First.toByteArray()) {
        fprintf(stderr, "fuzz: the source file was changed\n");
        std::abort();
    }
    fuzz::ExpectEntries(copies, {});
    return 0;
}
