#include "platform/report/PlatformReportRegistration.h"

#include "platform/report/FrxReport.h"
#include "platform/report/FrxReport_p.h"
#include "platform/report/QuickRep.h"
#include "platform/script/fsRTTIModule.h"
#include "platform/script/fsScript.h"

namespace {

// The report classes that scripts know: the FR3 report, its FIBPlus connection, its objects and the
// band report.
class TfrxReportClasses : public TfsRTTIModule
{
public:
    explicit TfrxReportClasses(TfsScript* AScript) : TfsRTTIModule(AScript)
    {
        AScript->AddClass(QStringLiteral("TfrxDataset"), QStringLiteral("TComponent"), &TfrxDataset::staticMetaObject);
        // The report with its members, the classes of the template's objects and of the producer,
        // Get and Set.
        DeclareFrxScriptClasses(*AScript);
        AScript->AddClass(QStringLiteral("TFRXFIBDATABASE"), QStringLiteral("TComponent"),
                          &TFRXFIBDATABASE::staticMetaObject);
        AScript->AddClass(QStringLiteral("TQuickRep"), QStringLiteral("TComponent"), &TQuickRep::staticMetaObject);
    }
};

} // namespace

void RegisterPlatformReport()
{
    static const bool registered = [] {
        fsRegisterRTTIModule<TfrxReportClasses>("TfrxReportClasses");
        return true;
    }();
    Q_UNUSED(registered);
}
