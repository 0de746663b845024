// The report classes that scripts know: the FR3 report, its FIBPlus connection and the band
// report. Listed with the engine's own libraries, ahead of the program's modules, so that the
// modules that add members to known classes find them.
#include "platform/report/FrxReport.h"
#include "platform/report/QuickRep.h"
#include "platform/script/fsRTTIModule.h"
#include "platform/script/fsScript.h"

namespace {

class TfrxReportClasses : public TfsRTTIModule
{
public:
    explicit TfrxReportClasses(TfsScript* AScript) : TfsRTTIModule(AScript)
    {
        AScript->AddClass(QStringLiteral("TfrxDataset"), QStringLiteral("TComponent"), &TfrxDataset::staticMetaObject);
        AScript->AddClass(QStringLiteral("TfrxReport"), QStringLiteral("TComponent"), &TfrxReport::staticMetaObject);
        AScript->AddClass(QStringLiteral("TFRXFIBDATABASE"), QStringLiteral("TComponent"),
                          &TFRXFIBDATABASE::staticMetaObject);
        AScript->AddClass(QStringLiteral("TQuickRep"), QStringLiteral("TComponent"), &TQuickRep::staticMetaObject);
    }
};

} // namespace

FS_REGISTER_RTTI_MODULE(TfrxReportClasses)
