// Reading a supplier's file by a reading preset, and the reading dialog: the import of suppliers'
// invoices provides both and registers them (TRegistration<IPriceTableReaders>). Without a
// registration the loader's preset and dialog paths say that they are missing.
#ifndef PRICES_PRICETABLEREADERS_H
#define PRICES_PRICETABLEREADERS_H

#include <QString>

class TClientDataSet;

class IPriceTableReaders
{
public:
    virtual ~IPriceTableReaders() = default;
    // The file read by the reading options of the preset VarName; false when it could not be read.
    virtual bool ReadTableFromParams(TClientDataSet* Destination, const QString& FileName, const QString& VarName) = 0;
    // The reading dialog ("Прием файла"), starting with the reading variant VarName, which gets
    // the user's choice; IniKey names the remembered folder. False when the user cancelled.
    virtual bool ReadTable(TClientDataSet* Destination, QString& VarName, const QString& IniKey) = 0;
};

#endif // PRICES_PRICETABLEREADERS_H
