// Marks of stored incoming invoices filled from the later documents of their batches: for the
// storages flagged "Автосбор марок в приходы из вторичных накладных" (ORGS.IS_AUTO_LOAD_MARKS), each
// incoming invoice since a date without marks gets the marks found along the chain of the rows
// that ship it on (the walk of the invoice windows' "Из поздних..", TMarksLaterDocs), written
// straight into the database, one transaction per invoice. Exclusive across workstations through
// the named lock "LoadMarksToInInvoices". The script procedure LoadMarksToInInvoices(Days).
#ifndef MARKING_LOADMARKSFROMOTHERINVOICESUNIT_H
#define MARKING_LOADMARKSFROMOTHERINVOICESUNIT_H

#include "platform/script/fsRTTIModule.h"

#include <QString>

class IProgress;
class TDM;
class TfsClassVariable;

struct TLoadMarksResult
{
    int Invoices = 0;
    int Marks = 0;
    // The closing text (as shown and logged), or the failure's message.
    QString Text;
    bool Failed = false;
};

// The bulk fill on Module's database since today less |Days| days; OnlyMDLP: only the marks of rows of
// MDLP goods decide whether an invoice has marks already. Progress (may be nullptr) is polled for a stop. Never throws: a failure
// comes back in the result (and is logged).
TLoadMarksResult LoadMarksToInInvoices(TDM& Module, int Days, bool OnlyMDLP, IProgress* Progress);
// The same behind a wait window that can be stopped, the result shown as a notice.
void LoadMarksToInInvoices(int Days, bool OnlyMDLP);

// "procedure LoadMarksToInInvoices(Days: Integer)" in the category "Ostrel".
class TFunctions_LoadMarksToInInvoices : public TfsRTTIModule
{
public:
    explicit TFunctions_LoadMarksToInInvoices(TfsScript* AScript);

    QVariant CallMethod(QObject* Instance, TfsClassVariable* ClassType, const QString& MethodName,
                        TfsMethodParams& Params);
};

#endif // MARKING_LOADMARKSFROMOTHERINVOICESUNIT_H
