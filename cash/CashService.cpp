/*
 * Most routines here only name an entry point of the cash script and hand it to CallCashService;
 * the X and Z reports go through CashXZReport instead. Nothing is kept between calls. The
 * registers report alone exchanges data, by lending the script two lists and reading them back.
 */
#include "cash/CashService.h"

#include "cash/CashDevice.h"
#include "cash/CashServiceForm.h"
#include "core/Exception.h"
#include "gui/kmShowHintUnit.h"
#include "platform/script/fsStringList.h"
#include "scripting/FastScriptUnit.h"
#include "shell/IniUnit.h"

#include <QPointer>


void CashOpenDrawer()
{
    CallCashService(QStringLiteral("CASH_OpenDrawer"));
}

void CashXReport()
{
    CashXZReport(false);
}

void CashZReport()
{
    CashXZReport(true);
}

void CashSectionReport()
{
    CallCashService(QStringLiteral("CASH_SectionReport"));
}

void CashUsersReport()
{
    CallCashService(QStringLiteral("CASH_UsersReport"));
}

void CashCancelCheck()
{
    CallCashService(QStringLiteral("CASH_CancelCheck"));
}

void CashRepeatCheck()
{
    CallCashService(QStringLiteral("CASH_RepeatCheck"));
}

void CashShowProperties()
{
    CallCashService(QStringLiteral("Cash_ShowProperties"));
}

bool CashRegistersReport(QStringList& Names, QStringList& Values)
{
    // Cleared first, so a call that did not run leaves both lists empty.
    Names.clear();
    Values.clear();
    // The script gets pointers to these locals, so they are read in the callback, within the call.
    TfsStringList names, values;
    const bool ran = CallCashService(
        QStringLiteral("Cash_RegistersReport"), QString(),
        [&](TMyFastScript& S) {
            S.SetVariable(QStringLiteral("ResultRegisterListNames"), QStringLiteral("TStrings"),
                          QVariant::fromValue<QObject*>(&names));
            S.SetVariable(QStringLiteral("ResultRegisterListValues"), QStringLiteral("TSTrings"),
                          QVariant::fromValue<QObject*>(&values));
        },
        [&](TMyFastScript&) {
            // Five names with four values give four pairs.
            const int n = std::min(names.List.Count(), values.List.Count());
            for (int i = 0; i < n; ++i) {
                Names << names.List[i];
                Values << values.List[i];
            }
        });
    return ran;
}
