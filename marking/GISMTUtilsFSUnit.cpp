// The GIS MT functions of the scripts: GisMT_RefreshAllTokens, GisMT_CASH_RefreshAllTokens (with
// the permissive-mode client) and GisMT_CISInfo.
#include "marking/GisMTUtilsUnit.h"
#include "marking/GisMTCashUtilsUnit.h"
#include "marking/MarkingRegistration_p.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/script/fsArgs.h"
#include "platform/script/fsRTTIModule.h"
#include "platform/script/fsScript.h"

namespace {

// A value that cannot be converted to a list gives an empty one. An item without a text form
// becomes an empty string and keeps its place.
QStringList scriptStrings(const QVariant& V)
{
    QStringList list;
    for (const QVariant& item : V.toList())
        list << item.toString();
    return list;
}

// One handler, Call, serves the three routines; the constructor declares them to the script.
class TGisMTScriptModule : public TfsRTTIModule
{
public:
    explicit TGisMTScriptModule(TfsScript* script) : TfsRTTIModule(script)
    {
        const TfsCallMethodEvent call = Method(&TGisMTScriptModule::Call);
        const QString category = QStringLiteral("Ostrel");
        script->AddMethod(QStringLiteral("function GisMT_CASH_RefreshAllTokens: string"), call, category,
                          QStringLiteral("ГИС МТ Разрешительный режим: Обновить/создать свежие токены для всех головных "
                                         "предприятий"));
        script->AddMethod(QStringLiteral("function GisMT_RefreshAllTokens: string"), call, category,
                          QStringLiteral("ГИС МТ: Обновить/создать свежие динамические токены для всех головных предприятий"));
        script->AddMethod(QStringLiteral("procedure GisMT_CISInfo(ID_ORG: Int64; GroupCode: string; BarcodeArr: array of "
                                         "string; ResultCDS: TClientDataSet; var ResultText: string)"),
                          call, category,
                          QStringLiteral("ГИС МТ: Вернуть информацию по ГИС-МТ для списка марок (или КИЗ)"));
    }

private:
    // M is compared with upper-case literals, so a new routine needs both its AddMethod
    // declaration and a branch here with its name in upper case. A name without a branch returns
    // an empty value.
    QVariant Call(QObject*, TfsClassVariable*, const QString& M, TfsMethodParams& P)
    {
        if (M == u"GISMT_CASH_REFRESHALLTOKENS")
            return TGisMTCashUtils::RefreshAllTokens();
        if (M == u"GISMT_REFRESHALLTOKENS")
            return TGisMTUtils::RefreshAllTokens();
        if (M == u"GISMT_CISINFO") {
            // The indices follow the declared order: ID_ORG 0, GroupCode 1, BarcodeArr 2,
            // ResultCDS 3, ResultText 4. Changing the declaration means renumbering here.
            const QStringList barcodes = scriptStrings(P.Value(2));
            const qint64 org = fs::paramInt64(P, 0);
            const QString group = fs::paramStr(P, 1);
            auto* cds = fs::paramAs<TClientDataSet>(P, 3);
            QString text;
            TGisMTUtils::GetCISInfo(org, group, barcodes, cds, text);
            // ResultText is a var parameter, so the text goes back through its slot. If GetCISInfo
            // throws, this line is not reached and the slot is not assigned here.
            P[4] = text;
        }
        return {};
    }
};

} // namespace

void RegisterGISMTUtilsFSUnit()
{
    fsRegisterRTTIModule("TGisMTScriptModule", [](TfsScript* S) -> TfsRTTIModule* { return new TGisMTScriptModule(S); });
}
