// The background load of the contract windows' lists: the query runs on a thread of its own and
// hands its rows over to the window's table as they come, the grid showing the first ones at once
// while the other controls wait (see HandSettlementsRowsOver); the end is timed in the log "CheckTimes"
// under the window's class name, and with the flag file "DEBUG" the query is saved under it too.
#ifndef SETTLEMENTS_CONTRACTSLOAD_H
#define SETTLEMENTS_CONTRACTSLOAD_H

#include "settlements/ContractsJournalQuery.h"

#include <QString>
#include <functional>

class QWidget;
class TClientDataSet;
class TDBThread;
class TDM;
class TkmDBGrid;

// Starts the load of Sql into Table on a connection of Dm's own (Grid let go of it until the first rows come); Done runs on the
// GUI thread when it ends. Nullptr, with the error shown under BuildError and the controls back,
// when the load cannot be made.
TDBThread* StartContractsLoad(TDM& Dm, QWidget* Form, TkmDBGrid* Grid, TClientDataSet* Table, const TContractsSql& Sql,
                              const QString& WaitCaption, const QString& BuildError, std::function<void()> Done);
// The controls back; whether the load filled Table (else its error is shown under EndError).
bool ContractsLoadEnded(QWidget* Form, TDBThread* Thread, TClientDataSet* Table, const QString& EndError);

#endif // SETTLEMENTS_CONTRACTSLOAD_H
