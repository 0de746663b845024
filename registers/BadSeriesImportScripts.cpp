/*
 * Passes script calls on to the free functions that load the rejected-series lists and store them,
 * adapting the arguments on the way. Script dates become QDate values, a plain QObject becomes a
 * wait window, and the result structure of the store is spread over three reference parameters.
 * The object keeps no state here; the store is the one routine that takes the database from the
 * data module, so it needs DM to exist first.
 */
#include "registers/BadSeriesImportScripts.h"

#include "core/Exception.h"
#include "core/Progress.h"
#include "datamodule/DBMainUnit.h"
#include "gui/kmShowHintUnit.h"
#include "registers/BadSeriesImport.h"
#include "registers/BadSeriesSources.h"
#include "registers/BadSeriesSourcesFile.h"
#include "registers/BadSeriesWeb.h"
#include "registers/RegistryPricesImport.h"

namespace {

// The comparison drops earlier days as well and ignores the time: 30.12.1899 18:00 gives a null
// QDate, 31.12.1899 passes unchanged.
QDate ScriptDate(const QDateTime& Value)
{
    // 0 (30.12.1899) and an invalid value are no date.
    return !Value.isValid() || Value.date() <= QDate(1899, 12, 30) ? QDate() : Value.date();
}

} // namespace

void TBadSeriesScripts::LoadRegistryFromRosminzdrav(bool UseDialog, QObject* MainWaitForm)
{
    // The cast gives null when the object is null or does not implement IWaitWindow.
    ProducerReestr::LoadRegistryFromRosminzdrav(UseDialog, dynamic_cast<IWaitWindow*>(MainWaitForm));
}

void TBadSeriesScripts::ImportBadSeries(TClientDataSet* Table, bool DelOld, bool CheckDateFromSeria, int& AddedCNT,
                                        int& DeletedCNT, int& ErrCNT, IProgress* WF)
{
    // Cleared before anything can throw, so a failed store leaves the caller with zeros and not
    // old counts.
    AddedCNT = DeletedCNT = ErrCNT = 0;
    if (!DM)
        throw Exception(QStringLiteral("Нет соединения с базой данных"));
    // The leading :: is needed, because the unqualified name would find this method instead of the
    // free function.
    const TBadSeriesImportResult r =
        ::ImportBadSeries(DM->FibDB(), Table, DelOld, CheckDateFromSeria, WF);
    AddedCNT = r.Added;
    DeletedCNT = r.Deleted;
    ErrCNT = r.Errors;
}

void TBadSeriesScripts::LoadBadSeriesFile(TClientDataSet* Table, QObject* Grid)
{
    ::LoadBadSeriesFile(Table, Grid);
}

void TBadSeriesScripts::LoadBadSeriesFileFromFN(TClientDataSet* Table)
{
    ::LoadBadSeriesFileFromFN(Table);
}

void TBadSeriesScripts::LoadBadSeriesFileFromMZ(TClientDataSet* Table)
{
    ::LoadBadSeriesFileFromMZ(Table);
}

void TBadSeriesScripts::LoadBadSeriesFileFromRZND(TClientDataSet* Table, bool FromDialog, const QString& pLetter,
                                                  const QDateTime& pDateFrom, const QDateTime& pDateTo,
                                                  const QString& pSeria, const QString& pName,
                                                  const QString& pProducer, const QString& pCountry)
{
    ::LoadBadSeriesFileFromRZND(Table, FromDialog,
                                {pLetter, ScriptDate(pDateFrom), ScriptDate(pDateTo), pSeria, pName, pProducer, pCountry});
}

void TBadSeriesScripts::LoadBadSeriesFromRZNDDialog()
{
    ::LoadBadSeriesFromRZNDDialog();
}

void TBadSeriesScripts::LoadBadSeriesFromRZNDDays(int DaysCont)
{
    ::LoadBadSeriesFromRZNDDays(DaysCont);
}
