// "МДЛП обмен" of the outgoing invoice window.
#include "invoices_out/OutInvoiceData.h"
#include "invoices_out/OutInvoiceMdlp.h"
#include "invoices_out/OutInvoiceUnit.h"

#include "datamodule/DBMainUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "refbooks/kmRefElementUnit.h"
#include "shell/IniUnit.h"

#include <QAction>

// Takes a snapshot of the window for one run of the command. Closed datasets give zero counts and
// an empty mark list instead of being read.
TInvoiceMdlpState OutInvoiceMdlpState(TOutInvoiceForm* Form)
{
    TInvoiceMdlpState s;
    TClientDataSet* rows = Form->Data()->TaThis();
    TClientDataSet* marks = Form->Data()->CDSMarks();
    s.Changed = Form->DocIsChanged();
    s.RowsOpen = rows->Active();
    s.RowCount = s.RowsOpen ? rows->RecordCount() : 0;
    s.MarksCount = marks->Active() ? marks->RecordCount() : 0;
    s.InvoiceID = Form->GetActiveID();
    s.BasisID = Form->GetIDDocReason();
    s.OrgID = Form->GetIDORG();
    s.ConsigneeID = Form->ConsigneeElement ? Form->ConsigneeElement->IDInt() : 0;
    if (marks->Active()) {
        // The loop moves the cursor of the dataset the window itself shows, so the position is
        // remembered and controls are switched off meanwhile.
        const TBookmark here = marks->GetBookmark();
        const TControlsOff off(marks);
        // Marks whose ID is null or 0 are left out, so MarkIDs can be shorter than MarksCount.
        for (marks->First(); !marks->Eof(); marks->Next())
            if (const qint64 id = marks->FieldByName(QStringLiteral("ID"))->AsLargeInt())
                s.MarkIDs << id;
        if (!here.IsEmpty() && marks->BookmarkValid(here))
            marks->GotoBookmark(here);
    }
    return s;
}

void AttachOutInvoiceMdlp(TOutInvoiceForm* Form)
{
    // The form is the context object, so the connection ends with it. The command is built anew on
    // each click and reads the registrar setting at that moment.
    QObject::connect(Form->ActionMDLP, &QAction::triggered, Form, [Form] {
        TOutInvoiceMdlpCommand command(*Form->Data()->Dm());
        command.RegistrarActive = AppIniFile().GetMDLPRRActive();
        if (command.Execute(OutInvoiceMdlpState(Form))) {
            // The acceptance types the client wrote.
            Form->Data()->LoadMarks();
            Form->ShowSummary();
        }
    });
}
