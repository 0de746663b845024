// What the units of the permissive-mode client share.
#ifndef MARKING_GISMTCASHUTILS_P_H
#define MARKING_GISMTCASHUTILS_P_H

#include "marking/GisMTCashUtilsUnit.h"

#include <QRecursiveMutex>
#include <QString>
#include <QStringList>

class TClientDataSet;
class TDM;

namespace TGisMTCashUtils::Internal {

// The permissive-mode lock: settings, the host table and the logs.
QRecursiveMutex& CashLock();
// The data module of the client's queries; EGISMT without one.
TDM& CashDM();
// The transport; Secret (a token in the body) is masked in the log and in the exception's data.
QString HTTPMethodSecret(const QString& Token, const QString& HOST, const QString& URL, const QString& POSTDATA,
                         const QStringList& Headers, const QString& Secret);

// The nine fields of the host table, and its rows.
void HostRowsToDataSet(TClientDataSet& DataSet, const QList<THostRow>& Rows);

} // namespace TGisMTCashUtils::Internal

#endif // MARKING_GISMTCASHUTILS_P_H
