// A supplier's price list loaded with a mapping preset, as the loader's mapped loads read it: the
// preset's "FIELDS" section (captions of the mapping dialog and the source columns or constants
// they take) applied to the loader's column settings, the supplier's table read as delimited text,
// and every row of TEMP_PRICES values that the load would write worked out; the database work is
// left out. The input holds the preset, then the table after fuzz::Separator.
#include "core/TStringList.h"
#include "dbkit/kmDBImport.h"
#include "dbkit/kmUtilsDataSet.h"
#include "fuzz/FuzzSupport.h"
#include "platform/dataset/ClientDataSet.h"
#include "prices/r7PriceLoaderUnit.h"
#include "services/IniFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fuzz::TTwoFiles input = fuzz::SplitInput(data, size);
    const QString preset = fuzz::WriteFile(QStringLiteral("preset.ini"), input.First);
    const QString table = fuzz::WriteFile(QStringLiteral("price.txt"), input.Second);
    fuzz::Guarded([&] {
        TStringList fields;
        TMemIniFile(preset).ReadSectionValues(QStringLiteral("FIELDS"), fields);
        QStringList targets, sources;
        TPriceLoader::ReadPresetMapping(fields, targets, sources);
        TPriceLoader loader;
        loader.ShowWait = false;
        loader.SetID_Price(1);
        loader.ApplyMapping(targets, sources);
        loader.CheckPriceFields();
        TClientDataSet source;
        if (!ReadTXT(&source, table))
            return;
        TClientDataSet copy;
        ReadDataSet(&copy, &source);
        loader.CheckUniqueCodes(&copy);
        loader.ReadTempPriceRows(&copy, [](const QVariantList& values) {
            for (const QVariant& v : values)
                fuzz::Keep(v.toString().size());
        });
    });
    return 0;
}
