/*
 * Passes the outgoing-invoice window's export requests to the exporters, resolving the data module
 * through module() at every call. The automatic and script exports are plain forwards, while the
 * export with settings shows the exporter's own form and runs it only when the form is accepted.
 */
#include "exchange/OutInvoiceExportsUnit.h"

#include "exchange/ExportInvoiceObjects.h"
#include "exchange/OrgExchangeParams.h"

#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "gui/Forms.h"

#include <QCoreApplication>

#include <QDialog>
#include <memory>

TDM& TOutInvoiceExports::module() const
{
    TDM* dm = FModule ? FModule : DM;
    if (!dm)
        throw Exception(QStringLiteral("Модуль данных не создан"));
    return *dm;
}

QString TOutInvoiceExports::AutoExport(const QList<qint64>& IDs)
{
    return AutoExportOutInvoices(module(), IDs);
}

bool TOutInvoiceExports::ExportWithSettings(bool Ostrel, qint64 InvoiceID, QWidget*)
{
    std::unique_ptr<TExportInvoiceObject> exporter;
    if (Ostrel)
        exporter = std::make_unique<TExportInvoiceToOstrel>(module());
    else
        exporter = std::make_unique<TExportInvoiceTo1C>(module());
    exporter->SetCurrentInvoice(InvoiceID, false);
    QCoreApplication::processEvents();
    // Cancelling leaves before DoExport, so false means that the export was not run; an exception
    // from DoExport goes on to the caller.
    if (ShowModal(exporter->Form()) != QDialog::Accepted)
        return false;
    exporter->DoExport();
    return true;
}

QString TOutInvoiceExports::ExportScript(qint64 InvoiceID, const QString& ScriptFile, const QString& ScriptName,
                                         TDataSet* Rows, bool& NeedReopen)
{
    return ExportOutInvoicesScript(module(), ScriptFile, ScriptName, Rows, InvoiceID, NeedReopen);
}
