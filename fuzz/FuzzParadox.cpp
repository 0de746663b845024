// Paradox tables: the table file, and after fuzz::Separator its memo and blob file (.mb).
#include "fuzz/FuzzSupport.h"
#include "platform/tables/Table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fuzz::TTwoFiles input = fuzz::SplitInput(data, size);
    const QString file = fuzz::WriteFile(QStringLiteral("t.db"), input.First);
    fuzz::WriteFile(QStringLiteral("t.mb"), input.Second);
    fuzz::Guarded([&] {
        TTable table;
        table.SetTableType(ttParadox);
        table.SetTableName(file);
        table.SetReadOnly(true);
        table.Open();
        fuzz::ReadAll(table);
    });
    return 0;
}
