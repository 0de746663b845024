/*
 * Carries out the operator's money and report commands at the register: it asks for a sum or a
 * confirmation, then hands the work to CallCashService. The card terminal's report follows the
 * register's when a card script is set.
 */
#include "cash/CashDevice.h"

#include "cash/CashDialogs.h"
#include "core/Exception.h"
#include "core/Questions.h"
#include "gui/Forms.h"
#include "gui/kmShowHintUnit.h"
#include "scripting/FastScriptUnit.h"
#include "shell/IniUnit.h"

#include <QDoubleSpinBox>

void CashMoneyInOut(bool In, QWidget* Parent)
{
    TGetMoneyForm dialog(Parent);
    dialog.setWindowTitle(In ? QStringLiteral("Внесение суммы в кассу") : QStringLiteral("Изъятие суммы из кассы"));
    if (ShowModal(&dialog) != QDialog::Accepted)
        return;
    const double sum = dialog.EditSumma->value();
    if (sum == 0)
        return;
    const QString entry = In ? QStringLiteral("Cash_DoSummaryIn") : QStringLiteral("Cash_DoSummaryOut");
    // Runs just before the evaluation, so the entry point finds the sum in Summary. The sum is
    // captured by value.
    CallCashService(entry, QString(), [sum](TMyFastScript& S) {
        S.SetVariable(QStringLiteral("Summary"), QStringLiteral("currency"), sum);
    });
}

void CashXZReport(bool IsZ)
{
    if (IsZ && AskConfirm(QStringLiteral("Вы хотите выполнить отчет с гашением  (Z-отчет)?")) != 1)
        return;
    // The result is ignored on purpose: a failed register report has already shown its notice, and
    // the terminal's report still runs.
    CallCashService(IsZ ? QStringLiteral("CASH_ZReport") : QStringLiteral("CASH_XReport"));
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
