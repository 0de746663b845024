// The family's invoice packages: a zip with header.txt and a naklad body, read into the import row
// set and header. A refusal must come as our Exception; the work folder in the local temporary
// folder must be gone either way.
#include "core/ScopedValue.h"
#include "fuzz/FuzzSupport.h"
#include "import/ImpInvRows.h"
#include "import/OstrelPackage.h"
#include "platform/dataset/ClientDataSet.h"
#include "services/kmFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString package = fuzz::WriteFile(QStringLiteral("package.zip"), QByteArrayView(data, qsizetype(size)));
    const QString temp = fuzz::FreshFolder(QStringLiteral("temp"));
    const TScopedSetting<QString> tempSetting(SetLocalTempDirValue, temp);
    TClientDataSet rows;
    TStringList header;
    fuzz::Guarded([&] {
        ReadInvoicePackage(&rows, header, package);
        fuzz::ReadAll(rows);
        fuzz::Keep(header.Text().size() + ImportRowSetTotal(&rows).raw() % 7);
        for (rows.First(); !rows.Eof(); rows.Next())
            fuzz::Keep(ParseImpInvMarks(rows.FieldByName(QStringLiteral("MARKS_BARCODES"))->AsString()).size());
    });
    fuzz::ExpectEntries(temp, {});
    return 0;
}
