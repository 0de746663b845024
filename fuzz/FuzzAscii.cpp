// ASCII tables: the schema file (.sch), and after fuzz::Separator the text file it describes.
#include "fuzz/FuzzSupport.h"
#include "platform/tables/Table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fuzz::TTwoFiles input = fuzz::SplitInput(data, size);
    fuzz::WriteFile(QStringLiteral("t.sch"), input.First);
    const QString file = fuzz::WriteFile(QStringLiteral("t.txt"), input.Second);
    fuzz::Guarded([&] {
        TTable table;
        table.SetTableType(ttASCII);
        table.SetTableName(file);
        table.SetReadOnly(true);
        table.Open();
        fuzz::ReadAll(table);
    });
    return 0;
}
