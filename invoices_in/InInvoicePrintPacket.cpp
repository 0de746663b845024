// Print packets of the incoming invoice window: the packet dialog's command and the printing of a
// packet's rows, one report run per row through one report manager.
#include "invoices_in/InInvoiceUnit.h"
#include "invoices_in/InInvoiceState.h"

#include "invoices_in/InInvoiceData.h"
#include "invoices_in/InInvoiceRowsView.h"
#include "invoices_in/InInvoiceUnit_p.h"
#include "invoices_in/InvoicePrintPacketKit.h"

#include <QAction>
#include <QScopeGuard>

using namespace ininvoice_p;

// Describes this window to the shared packet command, which calls back into PrintPacket with the
// chosen packet, printer and preview mode.
void TInInvoiceForm::ActionPrintPacketExecute()
{
    TPrintPacketCommand command;
    command.Window = this;
    command.DB = FData->Dm()->FibDB();
    command.InvType = 0;
    command.Section = formSection;
    command.Right = QStringLiteral("OPER:IN_INVOICES:PRINT:PRINTPACKET");
    command.Access = [this](const QString& Key) { return access(Key); };
    // A disabled consignor box counts as no consignor (0), even if an element is still chosen in
    // it.
    command.Consignor = EditConsignor->isEnabled() ? idOf(ConsignorElement) : 0;
    command.Org = idOf(OrgElement);
    command.Print = [this](qint64 Packet, TDataSet* Rows, const QString& Printer, bool Preview) {
        PrintPacket(Packet, Rows, Printer, Preview);
    };
    ExecutePrintPacketCommand(command);
}

void TInInvoiceForm::PrintPacket(qint64 PacketID, TDataSet* Dataset, const QString& PrinterName, bool Preview)
{
    // A counter with a scope guard, so that it drops back on an exception too;
    // RepoManagerAfterPrint reads it during the run.
    ++FState->PacketPrinting;
    const auto lower = qScopeGuard([this] { --FState->PacketPrinting; });
    // Cleared once for the whole packet: requests from any row add up to a single save at the end.
    FState->AfterPrintNeedSave = false;
    const QList<TPrintPacketRow> rows = PrintPacketRows(FData->Dm()->FibDB(), PacketID, Dataset);
    if (!GetAutoShowSumma())
        FRowsView->ShowSummary();
    TPrintPacketRun run;
    run.Owner = this;
    run.InvType = 0;
    run.Data = FData->TaThis();
    run.PrinterName = PrinterName;
    run.Preview = Preview;
    run.AfterPrint = [this](QObject* Sender) { RepoManagerAfterPrint(Sender); };
    run.NeedData = [this](QObject* Sender) { NeedRepoData(Sender); };
    // Types 1 and 2 are the invoice itself, plain and "Var2". They go to PrintNaklad and not to
    // ActionPrintNakladExecute, which would clear the flag and save after each row. False leaves
    // the row to RunPrintPacket.
    run.OwnRow = [this](const TPrintPacketRow& Row, int Button, const QString& Variant, TReportTypes Type) {
        if (Row.DocType != 1 && Row.DocType != 2)
            return false;
        PrintNaklad(Row.DocType == 1 ? QString() : QStringLiteral("Var2"), Button, Variant, Type, Row.Copies);
        return true;
    };
    RunPrintPacket(run, rows);
    if (FState->AfterPrintNeedSave && ActionSave->isEnabled())
        ActionSave->trigger();
}
