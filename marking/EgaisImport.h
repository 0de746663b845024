// ImportEgaisDocuments: files what waits in the EGAIS transport module in one run. Incoming
// waybills become imported invoices (header, rows and marks in one transaction), registration
// cards and histories go to the imported waybills, tickets, rests and barcode replies to the
// documents they answer. Every refused document is one line of the run's log and stays in the
// module; accepted ones are deleted from it when the shared setting says so. A named lock keeps
// two runs of the workstations sharing the database apart.
#ifndef MARKING_EGAISIMPORT_H
#define MARKING_EGAISIMPORT_H

#include "import/ImportRegisterForm.h"

#include <QString>

class TDM;

// The name of the run's database lock (a row of LOCKERS).
inline const QString EgaisImportLockName = QStringLiteral("ImportEgaisDocuments");

// The run on Dm against the module at BaseUrl (empty: the workstation setting); returns the log,
// lines joined by CR LF. Errors do not escape: they are lines of the log.
QString ImportEgaisDocuments(TDM& Dm, const QString& BaseUrl = QString());
// The same on the program's data module.
QString ImportEgaisDocuments();

// The register of imported invoices' EGAIS commands.
class TEgaisImportRegister : public IImportRegisterEgais
{
public:
    QString ImportEgaisDocuments() override;
    void ShowEgaisDocuments() override;
};

#endif // MARKING_EGAISIMPORT_H
