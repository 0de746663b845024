// The background load of a journal window: the query runs on a thread of its own into the window's
// table while the window's controls wait.
#ifndef CLIENTS_JOURNALLOAD_H
#define CLIENTS_JOURNALLOAD_H

#include "clients/ServiceJobJournalQuery.h"

#include <QString>
#include <functional>

class QWidget;
class TClientDataSet;
class TDM;
class TDBThread;
class TkmDBGrid;

// Starts the load of BuildSQL's query into Table, on a connection of Dm's own; Done runs on the GUI thread when it ends. What
// names the journal in the error headers ("журналу услуг"). Nullptr, with the error shown and the
// controls back, when the query cannot be made.
TDBThread* StartJournalLoad(TDM& Dm, QWidget* Form, TkmDBGrid* Grid, TClientDataSet* Table,
                            const std::function<TServiceJobSql()>& BuildSQL, const QString& WaitCaption,
                            const QString& What, std::function<void()> Done);
// The controls back; whether the load filled Table (else its error is shown).
bool JournalLoadEnded(QWidget* Form, TDBThread* Thread, TClientDataSet* Table, const QString& What);
// Table back in Grid at the row of ID, else at its first or last row.
void ShowJournalTable(TkmDBGrid* Grid, TClientDataSet* Table, qint64 ID, bool FirstRow);

#endif
