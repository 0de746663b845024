// "Экспорт" of the outgoing invoice window: its own items and the script items it read.
#include "invoices_out/OutInvoiceData.h"
#include "invoices_out/OutInvoiceExport.h"
#include "invoices_out/OutInvoiceUnit.h"

#include "platform/dataset/ClientDataSet.h"

#include <QAction>
#include <QMenu>

TOutInvoiceExport* AttachOutInvoiceExport(TOutInvoiceForm* Form, QMenu* ExportPopup)
{
    // The script items the window read from "export_invoice_scripts" follow its own items.
    QList<QAction*> scripts;
    for (QAction* a : ExportPopup->actions())
        if (!a->isSeparator() && a->parent() == Form && a != Form->NExportAuto && a != Form->NExportOstrel
            && a != Form->N1C1 && a != Form->ActionEGAIS && !a->menu())
            scripts << a;
    auto* exports = new TOutInvoiceExport(ExportPopup, Form->NExportAuto, Form->NExportOstrel, Form->N1C1, Form);
    exports->Current = [Form] {
        return TOutExportInvoice{Form->DocIsChanged(), Form->GetActiveID(), Form->Data()->TaThis(), Form};
    };
    exports->Reopen = [Form] { Form->OpenInvoice(Form->GetActiveID(), 0); };
    for (QAction* a : scripts)
        QObject::connect(a, &QAction::triggered, exports, [exports, a] { exports->PMExportItemClick(a); });
    return exports;
}
