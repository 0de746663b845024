// Print commands of the outgoing invoice window: the invoice forms and the other print forms of
// its print menu, each through a report manager of its own, and the after-print script.
#include "invoices_out/OutInvoiceUnit.h"

#include "invoices_out/OutInvoiceData.h"
#include "invoices_out/OutInvoiceTotalsPanel.h"

#include "datamodule/DBMainUnit.h"
#include "invoices_in/InvoicePriceTags.h"
#include "invoices_in/InvoicePrintKit.h"
#include "platform/dataset/ClientDataSet.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>

namespace outInvoicePrint {
namespace {

// Direction variables for the forms marked Flags in connectPrintCommands(); the two are passed as
// a pair, so a form shared with incoming invoices can test either name.
QList<QPair<QString, QVariant>> flags()
{
    return {qMakePair(QStringLiteral("IsInInvoice"), QVariant(false)),
            qMakePair(QStringLiteral("IsOutInvoice"), QVariant(true))};
}

} // namespace
} // namespace outInvoicePrint

void TOutInvoiceForm::connectPrintCommands()
{
    connect(ActionPrintNaklad, &QAction::triggered, this, [this] { ActionPrintNakladExecute(QString()); });
    // Menu items are looked up by object name under MenuPrint. An item that is absent gets no
    // connection and raises no error, so renaming one in the menu silently disconnects its
    // command.
    const auto on = [this](const char* Name, auto Handler) {
        if (QAction* a = MenuPrint->findChild<QAction*>(QString::fromLatin1(Name)))
            connect(a, &QAction::triggered, this, Handler);
    };
    AddPriceTagActions(this, MenuPrint, [this] { ActionPrintCennikExecute(); });
    on("NPrintNaklad2", [this] { ActionPrintNakladExecute(QStringLiteral("Var2")); });
    // Each entry ties a menu item to its report group. The two protocol items share one group and
    // differ just in VARPRINTONLYISLIVENEED, "0" for the first and "1" for the second, so both
    // lead to the same set of forms.
    const struct
    {
        const char* Name;
        const char* Key;
        const char* LiveNeed; // the protocol items only
        bool Flags;           // "IsInInvoice" / "IsOutInvoice"
    } forms[] = {{"NFactura", "Счет-фактура", nullptr, false},
                 {"NPrintProtocol", "Протокол согласования цен", "0", true},
                 {"NPrintProtocolIsLiveNeed", "Протокол согласования цен", "1", true},
                 {"NPrintReestr", "Реестр цен", nullptr, true},
                 {"NPrintRegister", "Лист регистрации", nullptr, true},
                 {"NPrintPril", "Приложение", nullptr, true},
                 {"NPrintShet", "Счет", nullptr, false},
                 {"NPrintNaklCheck", "Товарный чек", nullptr, false},
                 {"NPrintNaklFinance", "Расходная накладная", nullptr, false}};
    for (const auto& f : forms) {
        // The key and the variables are captured by value below, because the action fires long
        // after this loop and its table are gone.
        const QString key = QString::fromUtf8(f.Key);
        QList<QPair<QString, QVariant>> variables;
        if (f.LiveNeed)
            variables << qMakePair(QStringLiteral("VARPRINTONLYISLIVENEED"), QVariant(QString::fromLatin1(f.LiveNeed)));
        if (f.Flags)
            variables << outInvoicePrint::flags();
        on(f.Name, [this, key, variables] { PrintForm(key, variables); });
    }
}

// Creates the copy on first use and leaves its ownership to the window. It may still be empty
// here, since the rows are filled in by NeedRepoData() when the report asks for its data.
TClientDataSet* TOutInvoiceForm::PrintCopy()
{
    if (!CDSPrint) {
        CDSPrint = new TClientDataSet(this);
        CDSPrint->setObjectName(QStringLiteral("CDSPrint"));
    }
    return CDSPrint;
}

void TOutInvoiceForm::ActionPrintNakladExecute(const QString& VarName)
{
    // Cleared before printing so that a request left from an earlier print cannot cause a save;
    // RepoManagerAfterPrint() hands the flag to the after-print script.
    FState->AfterPrintNeedSave = false;
    PrintNaklad(VarName, 0, QString(), TReportTypes::rtNone, 0);
    // Saving waits until the print call has returned instead of running inside the report's
    // callback, and is skipped while the save action is disabled.
    if (FState->AfterPrintNeedSave && ActionSave->isEnabled())
        ActionSave->trigger();
}

void TOutInvoiceForm::PrintForm(const QString& GroupName, const QList<QPair<QString, QVariant>>& Variables)
{
    // RepoVariables() reads label texts and the sale total from the totals panel. Without
    // automatic totals these could be out of date, so they are worked out before the report asks
    // for them.
    if (!GetAutoShowSumma())
        Totals->ShowSummary();
    FState->AfterPrintNeedSave = false;
    TInvoicePrintForm form;
    form.Owner = this;
    form.Key = GroupName;
    form.Data = PrintCopy();
    form.Variables = Variables;
    form.AfterPrint = [this](QObject* Sender) { RepoManagerAfterPrint(Sender); };
    form.NeedData = [this](QObject* Sender) { NeedRepoData(Sender); };
    PrintInvoiceForm(form);
    if (FState->AfterPrintNeedSave && ActionSave->isEnabled())
        ActionSave->trigger();
}

// Shared after-print step of the invoice forms, single or in a packet. It gathers the header as
// the window shows it at that moment, unsaved edits included, apart from the time, which comes
// from the stored header.
void TOutInvoiceForm::RepoManagerAfterPrint(QObject* Sender)
{
    TInvoiceAfterPrint invoice;
    invoice.Window = this;
    invoice.ControlBar = ControlBar;
    invoice.Dm = FData->Dm();
    invoice.InvoiceType = 1;
    invoice.PacketPrinting = FState->PacketPrinting;
    invoice.DateDoc = GetDateDoc();
    invoice.TimeDoc = FData->Header.TimeDoc;
    invoice.NumberDoc = EditNumberDoc->text();
    invoice.IDStorage = GetIDStorage();
    invoice.ID = GetActiveID();
    // SetInvoiceChanged() is called when the script step returns true and the invoice is not yet
    // marked changed, so a document already edited is not marked a second time.
    if (RunInvoiceAfterPrint(invoice, Sender, FState->AfterPrintNeedSave) && !FState->Changed)
        SetInvoiceChanged();
}

void TOutInvoiceForm::ActionPrintCennikExecute()
{
    // Takes the live rows, not the print copy, and passes the changed state along so that the
    // shared routine can tell an edited document from a stored one.
    TPriceTagRows rows;
    rows.Window = this;
    rows.Rows = FData->TaThis();
    rows.Grid = Grid;
    rows.Opened = IsOpened();
    rows.Changed = FState->Changed;
    rows.IncomingRows = false;
    AddRowsToPriceTags(rows, FState->PrintKartResult, FState->PrintOnlyNotREcepted);
}
