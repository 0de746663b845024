// The script routines of the rejected-series loaders and store (the data module's script module
// calls them through IDBMainScriptsRegisters).
#ifndef REGISTERS_BADSERIESIMPORTSCRIPTS_H
#define REGISTERS_BADSERIESIMPORTSCRIPTS_H

#include "scripting/modules/DBMainScriptsUnit.h"

class TBadSeriesScripts : public IDBMainScriptsRegisters
{
public:
    // The import of the price register is not served here: it raises that it is unavailable.
    void LoadRegistryFromRosminzdrav(bool UseDialog, QObject* MainWaitForm) override;
    void ImportBadSeries(TClientDataSet* Table, bool DelOld, bool CheckDateFromSeria, int& AddedCNT, int& DeletedCNT,
                         int& ErrCNT, IProgress* WF) override;
    void LoadBadSeriesFile(TClientDataSet* Table, QObject* Grid) override;
    void LoadBadSeriesFileFromFN(TClientDataSet* Table) override;
    void LoadBadSeriesFileFromMZ(TClientDataSet* Table) override;
    void LoadBadSeriesFileFromRZND(TClientDataSet* Table, bool FromDialog, const QString& pLetter,
                                   const QDateTime& pDateFrom, const QDateTime& pDateTo, const QString& pSeria,
                                   const QString& pName, const QString& pProducer, const QString& pCountry) override;
    void LoadBadSeriesFromRZNDDialog() override;
    void LoadBadSeriesFromRZNDDays(int DaysCont) override;
};

#endif // REGISTERS_BADSERIESIMPORTSCRIPTS_H
