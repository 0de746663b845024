// The cashier log "cashuserlog": a size-limited text log (Windows-1251) of row changes, row
// deletions, cancelled checks and the rows left when a cash window closes. One log object serves
// every cash window of the process; lines are numbered by the workstation setting
// [generators] gencashlogfile, which goes on across sessions. Written only while [common]
// RosnUserLog is set; a failure shows a notice and never stops the cashier.
#ifndef CASH_CASHLOG_H
#define CASH_CASHLOG_H

#include "cash/CashCheck.h"

#include <QDateTime>
#include <QString>

enum class TUserLogSaveType { sulsEdit, sulsDelete, sulsCancel, sulsClose };

// Logs Action for the check's current row (edit, delete) or for all its rows (cancel, close).
// Now: the event's time (the clock when invalid).
void CheckUserLog(TCashCheck& Check, TUserLogSaveType Action, const QDateTime& Now = QDateTime());

// The log's file name.
QString CashUserLogFileName();

// Row hooks that log each change of a posted row before it is posted and each row before it is
// deleted.
class TCashUserLogHooks : public ICashRowHooks
{
public:
    void BeforePost(TCashCheck& Check) override;
    void BeforeDelete(TCashCheck& Check) override;
};

#endif // CASH_CASHLOG_H
