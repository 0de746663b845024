// The rejected-series functions of user scripts: the batch scan and the match types' captions.
#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "grid/BadSeriesMatch.h"
#include "platform/script/fsArgs.h"
#include "platform/script/fsRTTIModule.h"
#include "platform/script/fsScript.h"
#include "registers/BadSeriesThreads.h"
#include "registers/RegistersRegistration_p.h"

#include <cmath>

namespace badSeriesScripts {
namespace {

// The program's data module, which the scripts run on.
TDM& dataModule()
{
    // Looked up on each script call, not when the module is created, so declaring the methods
    // needs no data module.
    return RequireDM(DM);
}

// Declares three methods to the script engine and serves them all through CallMethod, which tells
// them apart by name.
class Tcallmethodclass : public TfsRTTIModule
{
public:
    explicit Tcallmethodclass(TfsScript* S) : TfsRTTIModule(S)
    {
        const TfsCallMethodEvent call = Method(&Tcallmethodclass::CallMethod);
        const QString category = QStringLiteral("Ostrel");
        // The order of the parameters here fixes the indexes 0..4 that CallMethod reads, so a
        // change must be made in both places.
        S->AddMethod(QStringLiteral("procedure ScanBadSeries_full(OnlyPositiveBalances :boolean = true; IDStorage :double = 0; "
                                    "pShowWait :boolean = true; pShowResultHint :boolean = true; pWaitForFinish :boolean = false)"),
                     call, category, QStringLiteral("Полное сканирование базы на брак с сохранением информации"));
        S->AddMethod(QStringLiteral("function GetBadSeriesTypeCount :integer"), call, category,
                     QStringLiteral("Вернуть количество типов поиска в браке"));
        S->AddMethod(QStringLiteral("function GetBadSeriesTypeName(BadSeriaType :integer) :string"), call, category,
                     QStringLiteral("Вернуть название типа поиска в браке для варианта = BadSeriaType"));
    }

private:
    QVariant CallMethod(QObject*, TfsClassVariable* ClassType, const QString& Name, TfsMethodParams& P)
    {
        // Names are compared in upper case, whatever the case in the declarations.
        if (Name == u"SCANBADSERIES_FULL") {
            // The storage id arrives as a double and is rounded rather than cut off: 41.9999999
            // gives 42, not 41.
            ScanBadSeries_full(dataModule(), fs::paramBool(P, 0), qint64(std::llround(fs::paramFloat(P, 1))),
                               fs::paramBool(P, 2), fs::paramBool(P, 3), fs::paramBool(P, 4));
            // A procedure has no result, so a null value is returned.
            return QVariant::fromValue(nullptr);
        }
        if (Name == u"GETBADSERIESTYPECOUNT")
            return GetBadSeriesTypeCount(dataModule());
        if (Name == u"GETBADSERIESTYPENAME")
            return GetBadSeriesTypeName(dataModule(), fs::paramInt(P, 0));
        // A method declared in the constructor but given no branch above ends here. The call must
        // not return, since no value follows it.
        RaiseScriptMethodNotFound(this, ClassType, Name);
    }
};

TfsRTTIModule* CreateBadSeriesScripts(TfsScript* Script) { return new Tcallmethodclass(Script); }

} // namespace
} // namespace badSeriesScripts

void RegisterBadSeriesScriptModule()
{
    fsRegisterRTTIModule("TBadSeriesScripts", &badSeriesScripts::CreateBadSeriesScripts);
}
