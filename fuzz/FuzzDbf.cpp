// dBASE and FoxPro tables: the table file, and after fuzz::Separator its memo file (given both
// memo names, .dbt and .fpt, so that every level finds it).
#include "fuzz/FuzzSupport.h"
#include "platform/tables/Table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fuzz::TTwoFiles input = fuzz::SplitInput(data, size);
    fuzz::WriteFile(QStringLiteral("t.dbf"), input.First);
    fuzz::WriteFile(QStringLiteral("t.dbt"), input.Second);
    fuzz::WriteFile(QStringLiteral("t.fpt"), input.Second);
    fuzz::Guarded([&] {
        TDbf table;
        table.SetFilePath(fuzz::TempDir().path());
        table.SetTableName(QStringLiteral("t.dbf"));
        table.SetReadOnly(true);
        table.Open();
        fuzz::ReadAll(table);
    });
    return 0;
}
