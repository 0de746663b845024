// Print packets of the outgoing invoice window: the packet dialog's command and the printing of a
// packet's rows; the invoice forms and the receipt order print through managers of their own.
#include "invoices_out/OutInvoiceUnit.h"

#include "invoices_out/OutInvoiceData.h"

#include "datamodule/DBMainUnit.h"
#include "invoices_in/InInvoiceUnit_p.h"
#include "invoices_in/InvoicePrintPacketKit.h"
#include "platform/dataset/ClientDataSet.h"
#include "reports/RepoManagerUnit.h"

#include <QAction>
#include <QScopeGuard>

using namespace ininvoice_p;

namespace outInvoicePrintPacket {
namespace {

const QString reportKey = QStringLiteral("Расходная накладная");

// One print form of the window through a report manager of its own.
struct TOwnForm
{
    // Callers fill this struct by position, so the order of the fields is part of its contract:
    // the three after Key are all strings, and swapping two of them would still compile.
    QString Key, Suffix, Variant, Printer;
    TDataSet* Data = nullptr;
    TReportTypes Type = TReportTypes::rtNone;
    int Copies = 0;
};

// The manager lives on the stack for the length of one Execute() call, so everything it needs is
// set before that call. An omitted AfterPrint leaves the hook empty, which is how the receipt
// order prints without the after-print script.
void printOwnForm(QObject* Owner, const TOwnForm& F, int RepoButton, const TNotifyProc& NeedData,
                  const TNotifyProc& AfterPrint = {})
{
    TRepoManager manager(Owner);
    manager.GroupName = F.Key;
    manager.SetDataSet(F.Data);
    manager.AdvancedName = F.Suffix;
    manager.Printername = F.Printer;
    manager.CurrentReportName = F.Variant;
    manager.CurrentReportType = F.Type;
    manager.Copies = F.Copies;
    manager.OnNeedData = NeedData;
    manager.AfterPrint = AfterPrint;
    manager.Execute(RepoButton);
}

} // namespace
} // namespace outInvoicePrintPacket

void TOutInvoiceForm::connectPacketCommands()
{
    connect(ActionPrintPacket, &QAction::triggered, this, [this] { ActionPrintPacketExecute(); });
}

void TOutInvoiceForm::ActionPrintPacketExecute()
{
    // The command carries the rights check and the printing back to the window as callbacks; once
    // a packet is chosen, its rows arrive in PrintPacket().
    TPrintPacketCommand command;
    command.Window = this;
    command.DB = FData->Dm()->FibDB();
    command.InvType = 1;
    command.Section = QString::fromLatin1(metaObject()->className());
    command.Right = QStringLiteral("OPER:OUT_INVOICES:PRINT:PRINTPACKET");
    command.Access = [this](const QString& Key) { return Access(Key); };
    // A disabled consignee field counts as no consignor, so 0 is passed even if an element is
    // still held behind it.
    command.Consignor = EditConsignee->isEnabled() ? idOf(ConsigneeElement) : 0;
    command.Org = idOf(OrgElement);
    command.Print = [this](qint64 Packet, TDataSet* Rows, const QString& Printer, bool Preview) {
        PrintPacket(Packet, Rows, Printer, Preview);
    };
    ExecutePrintPacketCommand(command);
}

// Prints one invoice form from the print copy. It does not clear AfterPrintNeedSave: the callers
// do that, because a packet may print several forms and a reset here would lose a save requested
// by an earlier one.
void TOutInvoiceForm::PrintNaklad(const QString& VarName, int RepoButton, const QString& CurrentReportName,
                                  TReportTypes CurrentReportType, int Copies)
{
    if (!GetAutoShowSumma())
        Totals->ShowSummary();
    outInvoicePrintPacket::printOwnForm(this, {outInvoicePrintPacket::reportKey, VarName, CurrentReportName, QString(), PrintCopy(), CurrentReportType, Copies},
                 RepoButton, [this](QObject* Sender) { NeedRepoData(Sender); },
                 [this](QObject* Sender) { RepoManagerAfterPrint(Sender); });
}

// Unlike the invoice form, the receipt order reads the live rows, takes its variables from
// NeedRepoPrihData() and runs no after-print step, so it cannot itself ask for a save.
void TOutInvoiceForm::printReceiptOrder(int RepoButton, const QString& CurrentReportName,
                                        TReportTypes CurrentReportType, int Copies, const QString& PrinterName)
{
    outInvoicePrintPacket::printOwnForm(this, {QStringLiteral("Приходный ордер"), QString(), CurrentReportName, PrinterName, FData->TaThis(),
                        CurrentReportType, Copies},
                 RepoButton, [this](QObject* Sender) { NeedRepoPrihData(Sender); });
}

void TOutInvoiceForm::PrintPacket(qint64 PacketID, TDataSet* Dataset, const QString& PrinterName, bool Preview)
{
    // Raised for the whole run, so RepoManagerAfterPrint() can tell a packet from a single print.
    // The guard lowers it on every way out, an exception included; otherwise later single prints
    // would still pass for packet ones.
    ++FState->PacketPrinting;
    const auto lower = qScopeGuard([this] { --FState->PacketPrinting; });
    // Cleared once for the packet, not per row, so the check at the end covers all its forms.
    FState->AfterPrintNeedSave = false;
    const QList<TPrintPacketRow> rows = PrintPacketRows(FData->Dm()->FibDB(), PacketID, Dataset);
    if (!GetAutoShowSumma())
        Totals->ShowSummary();
    TPrintPacketRun run;
    run.Owner = this;
    run.InvType = 1;
    run.Data = FData->TaThis();
    run.PrinterName = PrinterName;
    run.Preview = Preview;
    run.NeedData = [this](QObject* Sender) { NeedRepoData(Sender); };
    run.AfterPrint = [this](QObject* Sender) { RepoManagerAfterPrint(Sender); };
    // Returns true when the row was printed here and false when it is left to the packet run.
    // PrinterName can be captured by reference because the run ends before this method returns.
    run.OwnRow = [this, &PrinterName](const TPrintPacketRow& Row, int Button, const QString& Variant, TReportTypes Type) {
        switch (Row.DocType) {
        // Types 1 and 2 are the same form in two variants: type 1 passes an empty suffix, type 2
        // passes "Var2", as the two menu commands do.
        case 1:
        case 2:
            PrintNaklad(Row.DocType == 1 ? QString() : QStringLiteral("Var2"), Button, Variant, Type, Row.Copies);
            return true;
        case 3:
            // The number is obtained before the row is handed back, so that the form printed next
            // can already show it. The false result leaves the printing itself to the packet run.
            if (sharedIni(*FData->Dm())->GetAutoGenFactura())
                GetNewFacturaIfEmpty();
            return false;
        case 7:
            // The receipt order keeps its own data routine, as its menu command does.
            printReceiptOrder(Button, Variant, Type, Row.Copies, PrinterName);
            return true;
        default:
            return false;
        }
    };
    RunPrintPacket(run, rows);
    // One save at the end serves the whole packet, after its last form has been printed.
    if (FState->AfterPrintNeedSave && ActionSave->isEnabled())
        ActionSave->trigger();
}
