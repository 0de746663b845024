#include "cash/CashService.h"

#include "cash/CashDevice.h"
#include "cash/CashDialogs.h"
#include "cash/CashServiceForm.h"
#include "core/Exception.h"
#include "gui/Forms.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmShowHintUnit.h"
#include "platform/script/fsStringList.h"
#include "scripting/FastScriptUnit.h"
#include "shell/IniUnit.h"

#include <QDoubleSpinBox>
#include <QPointer>
#include <cmath>

namespace {

void csCardReport(bool IsZ)
{
    if (AppIniFile().GetRTLCreditCardScript().trimmed().isEmpty())
        return;
    try {
        CardTerminalReport(IsZ);
    } catch (const std::exception& e) {
        CreateHint(ExceptionMessage(e),
                   QStringLiteral("Ошибка исполнения скрипта работы с картой - ") + (IsZ ? u'Z' : u'X')
                       + QStringLiteral("-Отчет"),
                   -1, mtError);
    }
}

} // namespace

void CashOpenDrawer()
{
    CallCashService(QStringLiteral("CASH_OpenDrawer"));
}

void CashMoneyInOut(bool IsIn)
{
    TGetMoneyForm dialog;
    dialog.setWindowTitle(IsIn ? QStringLiteral("Внесение суммы в кассу") : QStringLiteral("Изъятие суммы из кассы"));
    if (ShowModal(&dialog) != QDialog::Accepted)
        return;
    const double sum = std::round(dialog.EditSumma->value() * 10000.0) / 10000.0;
    if (sum == 0)
        return;
    CallCashService(IsIn ? QStringLiteral("Cash_DoSummaryIn") : QStringLiteral("Cash_DoSummaryOut"), QString(),
                    [sum](TMyFastScript& S) { S.SetVariable(QStringLiteral("Summary"), QStringLiteral("currency"), sum); });
}

void CashXReport()
{
    CallCashService(QStringLiteral("CASH_XReport"));
    csCardReport(false);
}

void CashZReport()
{
    if (GetConfirm(QStringLiteral("Вы хотите выполнить отчет с гашением  (Z-отчет)?")) != 1)
        return;
    CallCashService(QStringLiteral("CASH_ZReport"));
    csCardReport(true);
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
    Names.clear();
    Values.clear();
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
            const int n = std::min(names.List.Count(), values.List.Count());
            for (int i = 0; i < n; ++i) {
                Names << names.List[i];
                Values << values.List[i];
            }
        });
    return ran;
}
