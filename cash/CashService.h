// The service routines of the main cash script: the drawer, the register's reports, cancel and
// repeat of a hung check, the device's properties and the registers report, each one entry point
// of the script with the guard and notices of the device contract (CashDevice.h, which also holds
// money in and out and the X and Z reports with the terminal's). Main thread only.
#ifndef CASH_CASHSERVICE_H
#define CASH_CASHSERVICE_H

#include <QString>
#include <QStringList>

class QWidget;
class TCashUtilsForm;

void CashOpenDrawer();
// CashXZReport (CashDevice.h) of either kind.
void CashXReport();
void CashZReport();
void CashSectionReport();
void CashUsersReport();
void CashCancelCheck();
void CashRepeatCheck();
void CashShowProperties();
// Cash_RegistersReport: one pair of name and value per register, up to the shorter list; false
// when the call did not run.
bool CashRegistersReport(QStringList& Names, QStringList& Values);

// The one "Функции ККМ" window, created when none exists.
TCashUtilsForm* ShowCashUtilsForm(QWidget* Owner = nullptr);
// The window, then its "Отчет (F3)".
void CashUtilsReport();

#endif // CASH_CASHSERVICE_H
