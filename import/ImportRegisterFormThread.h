// The background load of the register of imported invoices: the list query on a connection of its
// own into the window's local table, the answer texts of each row and the total of the documents.
#ifndef IMPORT_IMPORTREGISTERFORMTHREAD_H
#define IMPORT_IMPORTREGISTERFORMTHREAD_H

#include "core/Currency.h"
#include "dbkit/DBThreadUnit.h"

class TDBImportInvoicesJournalThread : public TDBThread
{
    Q_OBJECT
public:
    explicit TDBImportInvoicesJournalThread(QObject& DataModule, QObject* parent = nullptr);

    // Written only by the thread while it runs; read after its end.
    Currency Summary;
};

#endif // IMPORT_IMPORTREGISTERFORMTHREAD_H
