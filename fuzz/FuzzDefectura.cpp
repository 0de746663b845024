// The family's defectura files: the input as a ".cds" and as a ".zip", imported into a defectura
// holding one row. A refusal must leave that row; an import's rows are all read. The zip's
// extraction folder must be gone afterwards.
#include "fuzz/FuzzSupport.h"
#include "platform/dataset/ClientDataSet.h"
#include "prices/DefecturaFamilyFile.h"

#include <QDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView input(data, qsizetype(size));
    const QString temp = fuzz::TempDir().filePath(QStringLiteral("work"));
    for (const QString name : {QStringLiteral("def.cds"), QStringLiteral("def.zip")}) {
        const QString file = fuzz::WriteFile(name, input);
        TClientDataSet defect;
        DefineExtDefectFields(defect.FieldDefs());
        defect.CreateDataSet();
        defect.Append();
        defect.FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("keep"));
        defect.Post();
        bool imported = false;
        fuzz::Guarded([&] {
            ImportOstrelDefecturaFile(file, temp, &defect);
            imported = true;
        });
        if (!imported && (defect.RecordCount() != 1 || defect.FieldByName(QStringLiteral("NAME"))->AsString() != QStringLiteral("keep"))) {
            fprintf(stderr, "fuzz: a refused defectura file changed the defectura\n");
            std::abort();
        }
        fuzz::ReadAll(defect);
        if (!QDir(temp).isEmpty()) {
            fprintf(stderr, "fuzz: the extraction folder was left behind\n");
            std::abort();
        }
    }
    return 0;
}
