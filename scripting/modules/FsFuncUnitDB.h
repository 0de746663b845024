// The dataset module of the script function library: reading table files into datasets (through
// the program's table reader, its text, spreadsheet and DBF readers), copying, exporting and
// appending datasets, and DBF tables. Global functions only; procedures and unknown names give Null.
#ifndef SCRIPTING_MODULES_FSFUNCUNITDB_H
#define SCRIPTING_MODULES_FSFUNCUNITDB_H

#include "platform/script/fsRTTIModule.h"

#include <QString>
#include <functional>

class TClientDataSet;

// The options of a reading without a window, in the order the scripts give them.
struct TReadTableOptions
{
    QString FileName;
    QString StoredVariantName;
    QString IDFieldName;
    QString DopFieldName;
    int Driver = 0;
    int Decode = 0;
    int DecodeDBF = 0;
    bool NoHeader = false;
    int MissRows = 0;
    QString MissRowsToString;
    bool CheckTab = false;
    QString Delimiter;
    bool NoCSVAlgoritm = false;
    bool NullF = false;
    int NullFNum = 0;
    QString NoString;
    QString StopField;
    int UseFormatCells = 0;
};

// The table reader of the invoice import, which lives above the scripts: the reading window
// (StoredVariantName in: the starting variant, out: the one chosen) and the reading by options.
struct TScriptTableReader
{
    std::function<bool(TClientDataSet* CDS, const QString& FileName, const QString& IDFieldName,
                       const QString& DopFieldName, const QString& SessionVarName, QString& StoredVariantName)>
        ReadTable;
    std::function<bool(TClientDataSet* CDS, const TReadTableOptions& Options)> ReadTableFromParams;
};

// Installs the reader (the import unit does, when it starts); an empty one removes it. Until one
// is installed ReadTable, ReadTable1 and ReadTableFromParams raise an error.
void SetScriptTableReader(const TScriptTableReader& Reader);

class TcallmethodclassDB : public TfsRTTIModule
{
public:
    explicit TcallmethodclassDB(TfsScript* AScript);

    QVariant CallMethod(QObject* Instance, TfsClassVariable* ClassType, const QString& MethodName,
                        TfsMethodParams& Params);
};

#endif // SCRIPTING_MODULES_FSFUNCUNITDB_H
