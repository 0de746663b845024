// The table-file reader and its window as the lower subsystems reach them: the price loader's and
// defectura's readers (IPriceTableReaders) and the script functions ReadTable, ReadTable1 and
// ReadTableFromParams (TScriptTableReader). The program registers both at start.
#ifndef IMPORT_READTABLEREADERS_H
#define IMPORT_READTABLEREADERS_H

#include "prices/PriceTableReaders.h"
#include "scripting/modules/FsFuncUnitDB.h"

class TImportTableReaders final : public IPriceTableReaders
{
public:
    // The price loader's silent reading: the variant's options, decode 1, the rest at defaults.
    bool ReadTableFromParams(TClientDataSet* Destination, const QString& FileName, const QString& VarName) override;
    bool ReadTable(TClientDataSet* Destination, QString& VarName, const QString& IniKey) override;
};

// The reader for SetScriptTableReader: the script's arguments as they stand.
TScriptTableReader ImportScriptTableReader();

#endif // IMPORT_READTABLEREADERS_H
