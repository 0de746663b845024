/*
 * Forwards two reader interfaces to the global functions of the same names: ReadTable shows the
 * window, ReadTableFromParams reads without one. No state is kept between calls.
 */
#include "import/ReadTableReaders.h"

#include "import/ReadTable.h"
#include "import/ReadTableFromParams.h"

bool TImportTableReaders::ReadTableFromParams(TClientDataSet* Destination, const QString& FileName, const QString& VarName)
{
    TReadTableOptions options;
    options.FileName = FileName;
    options.StoredVariantName = VarName;
    // 1 leaves the text unchanged; in the window's list 0 is ANSI->OEM and 2 is OEM->ANSI.
    options.Decode = 1;
    // Without the leading :: the member would hide the global function.
    return ::ReadTableFromParams(Destination, options);
}

bool TImportTableReaders::ReadTable(TClientDataSet* Destination, QString& VarName, const QString& IniKey)
{
    // No file is preset; IniKey names the remembered folder.
    return ::ReadTable(Destination, QString(), QString(), QString(), IniKey, VarName);
}

TScriptTableReader ImportScriptTableReader()
{
    TScriptTableReader reader;
    reader.ReadTable = [](TClientDataSet* CDS, const QString& FileName, const QString& IDFieldName,
                          const QString& DopFieldName, const QString& SessionVarName, QString& StoredVariantName) {
        return ::ReadTable(CDS, FileName, IDFieldName, DopFieldName, SessionVarName, StoredVariantName);
    };
    reader.ReadTableFromParams = [](TClientDataSet* CDS, const TReadTableOptions& Options) {
        return ::ReadTableFromParams(CDS, Options);
    };
    return reader;
}
