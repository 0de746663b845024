// Print commands of the incoming invoice window: the invoice forms and the other print forms
// through a report manager of their own, the after-print script, the price-tag buffer and the
// two card look-ups of the rows menu.
#include "invoices_in/InInvoiceUnit.h"
#include "invoices_in/InInvoiceState.h"

#include "core/Exception.h"
#include "core/SysUtils.h"
#include "dbkit/kmUtilsDataSet.h"
#include "grid/kmDBGrid.h"
#include "gui/kmShowHintUnit.h"
#include "invoices_in/InInvoiceData.h"
#include "invoices_in/InInvoiceRowsView.h"
#include "invoices_in/InInvoiceUnit_p.h"
#include "invoices_in/InvoicePriceTags.h"
#include "invoices_in/InvoicePrintKit.h"
#include "invoices_in/InvoiceRowCommands.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "reports/RepoManagerUnit.h"

#include <QAction>
#include <QMenu>

using namespace ininvoice_p;

namespace inInvoicePrint {
namespace {

// PrintNaklad passes this as the manager's group for the plain invoice and for "Var2" alike; only
// AdvancedName tells the two apart.
const QString reportKey = QStringLiteral("Приходная накладная");

} // namespace
} // namespace inInvoicePrint

// Finds the print actions by object name, so an action renamed in the menu is silently left
// unconnected. Call it once, after both menus, the actions and the buttons exist: a second call
// would add the two card actions again and make every connected command run twice.
void TInInvoiceForm::ConnectPrintCommands()
{
    connect(ActionPrintNaklad, &QAction::triggered, this, [this] { ActionPrintNakladExecute(QString()); });
    connect(ActionPrintPacket, &QAction::triggered, this, [this] { ActionPrintPacketExecute(); });
    const struct
    {
        // Name is the object name of the action in MenuPrint and Key is the report group handed to
        // PrintForm. LiveNeed has three states: nullptr sends no variable to the report, while "0"
        // and "1" are sent as text, which lets two menu items share one Key.
        const char* Name;
        const char* Key;
        const char* LiveNeed;
    } forms[] = {{"NFactura", "Счет-фактура", nullptr},
                 {"NPrintProtocol", "Протокол согласования цен", "0"},
                 {"NPrintProtocolIsLiveNeed", "Протокол согласования цен", "1"},
                 {"NPrintReestr", "Реестр цен", nullptr},
                 {"NPrintRegister", "Лист регистрации", nullptr},
                 {"NPrintPril", "Приложение", nullptr}};
    for (const auto& f : forms) {
        // The lambda below runs long after the local table is gone, so it captures these two
        // strings by value and not the table entry.
        const QString key = QString::fromUtf8(f.Key);
        const QString liveNeed = f.LiveNeed ? QString::fromLatin1(f.LiveNeed) : QString();
        if (QAction* a = MenuPrint->findChild<QAction*>(QString::fromLatin1(f.Name)))
            connect(a, &QAction::triggered, this, [this, key, liveNeed] { PrintForm(key, liveNeed); });
    }
    if (QAction* a = MenuPrint->findChild<QAction*>(QStringLiteral("NPrintNaklad2")))
        connect(a, &QAction::triggered, this, [this] { ActionPrintNakladExecute(QStringLiteral("Var2")); });
    AddPriceTagActions(this, MenuPrint, [this] { ActionPrintCennikExecute(); });
    QAction* f12 = PopupMenuNaklForm->addAction(QStringLiteral("Все карточки с данным кодом"));
    f12->setObjectName(QStringLiteral("NF12"));
    f12->setShortcut(QKeySequence(Qt::Key_F12));
    connect(f12, &QAction::triggered, this, [this] { NF12Click(); });
    QAction* ctrlF12 = PopupMenuNaklForm->addAction(QStringLiteral("Все карточки с данным штрих.кодом"));
    ctrlF12->setObjectName(QStringLiteral("NCtrlF12"));
    ctrlF12->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F12));
    connect(ctrlF12, &QAction::triggered, this, [this] { NCtrlF12Click(); });
    // The actions are also added to the window itself, because a shortcut whose action sits only
    // in a closed popup menu would not fire.
    addActions({f12, ctrlF12});
    connect(SpButtonDoPeres, &QToolButton::clicked, this, [this] { SpButtonDoPeresClick(); });
    SpButtonDoPeres->setToolTip(QStringLiteral("Создать расходную накладную из данного товара"));
    SpButtonDoRSFromSpec->setToolTip(QStringLiteral("Расходная накладная по спецификациям в производстве"));
}

// Runs the invoice report through a manager that lives only for this call; its callbacks lead back
// to RepoManagerAfterPrint and NeedRepoData. It neither clears AfterPrintNeedSave nor saves, so
// that a packet can call it for several rows and save once. The caller must do both.
void TInInvoiceForm::PrintNaklad(const QString& VarName, int RepoButton, const QString& CurrentReportName,
                                 TReportTypes CurrentReportType, int Copies)
{
    // RepoVariables takes the total and the marking counters from the rows view. When they are not
    // kept up to date automatically, they have to be computed before the report asks for them.
    if (!GetAutoShowSumma())
        FRowsView->ShowSummary();
    TRepoManager manager(this);
    manager.GroupName = inInvoicePrint::reportKey;
    manager.SetDataSet(FData->TaThis());
    manager.AdvancedName = VarName;
    manager.CurrentReportName = CurrentReportName;
    manager.CurrentReportType = CurrentReportType;
    manager.Copies = Copies;
    manager.AfterPrint = [this](QObject* Sender) { RepoManagerAfterPrint(Sender); };
    manager.OnNeedData = [this](QObject* Sender) { NeedRepoData(Sender); };
    manager.Execute(RepoButton);
}

void TInInvoiceForm::ActionPrintNakladExecute(const QString& VarName)
{
    // The flag is cleared first so that a request left from an earlier print cannot cause a save
    // now. It is read again after printing, when RepoManagerAfterPrint has had the chance to pass
    // it to the script.
    FState->AfterPrintNeedSave = false;
    PrintNaklad(VarName, 0, QString(), TReportTypes::rtNone, 0);
    if (FState->AfterPrintNeedSave && ActionSave->isEnabled())
        ActionSave->trigger();
}

// Prints one of the other forms with the same clear, print and save sequence as
// ActionPrintNakladExecute, but through PrintInvoiceForm.
void TInInvoiceForm::PrintForm(const QString& GroupName, const QString& LiveNeed)
{
    if (!GetAutoShowSumma())
        FRowsView->ShowSummary();
    FState->AfterPrintNeedSave = false;
    TInvoicePrintForm form;
    form.Owner = this;
    form.Key = GroupName;
    form.Data = FData->TaThis();
    form.AfterPrint = [this](QObject* Sender) { RepoManagerAfterPrint(Sender); };
    form.NeedData = [this](QObject* Sender) { NeedRepoData(Sender); };
    // The test is for empty text, not for zero: "0" is a real choice and reaches the report, while
    // an empty string leaves the variable undefined.
    if (!LiveNeed.isEmpty())
        form.Variables << qMakePair(QStringLiteral("VARPRINTONLYISLIVENEED"), QVariant(LiveNeed));
    form.Variables << qMakePair(QStringLiteral("IsInInvoice"), QVariant(true))
                   << qMakePair(QStringLiteral("IsOutInvoice"), QVariant(false));
    PrintInvoiceForm(form);
    if (FState->AfterPrintNeedSave && ActionSave->isEnabled())
        ActionSave->trigger();
}

// Collects the invoice's identity from the window's current editors and header for the after-print
// script. PacketPrinting is above zero while PrintPacket is running. A true result means that the
// invoice has to be marked as changed.
void TInInvoiceForm::RepoManagerAfterPrint(QObject* Sender)
{
    TInvoiceAfterPrint invoice;
    invoice.Window = this;
    invoice.ControlBar = ControlBar;
    invoice.Dm = FData->Dm();
    invoice.InvoiceType = 0;
    invoice.PacketPrinting = FState->PacketPrinting;
    invoice.DateDoc = GetDateDoc();
    invoice.TimeDoc = FData->Header.TimeDoc;
    invoice.NumberDoc = EditNumberDoc->text();
    invoice.IDStorage = GetIDStorage();
    invoice.ID = GetActiveID();
    if (RunInvoiceAfterPrint(invoice, Sender, FState->AfterPrintNeedSave))
        SetInvoiceChanged();
}

// ---- Price tags and card look-ups --------------------------------------------------------------

void TInInvoiceForm::ActionPrintCennikExecute()
{
    // The two FState members in the last call are handed over from the window's state, so they
    // outlive this command, unlike the rows structure.
    TPriceTagRows rows;
    rows.Window = this;
    rows.Rows = FData->TaThis();
    rows.Grid = Grid;
    rows.Opened = IsOpened();
    rows.Changed = FState->Changed;
    rows.IncomingRows = true;
    AddRowsToPriceTags(rows, FState->PrintKartResult, FState->PrintOnlyNotREcepted);
}

namespace inInvoicePrint {
namespace {

TGetNNKartForm* showCardsWindow(TInInvoiceForm* Form)
{
    return invoicerowcmd::ShowCardsWindow(Form->Data()->TaThis(), Form->GetIDStorage());
}

} // namespace
} // namespace inInvoicePrint

// Takes the goods id from the current row, so it does nothing while the invoice is not open.
void TInInvoiceForm::NF12Click()
{
    if (!IsOpened())
        return;
    const qint64 goods = FData->TaThis()->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt();
    inInvoicePrint::showCardsWindow(this)->SetID_GOODS(goods);
}

void TInInvoiceForm::NCtrlF12Click()
{
    if (!IsOpened())
        return;
    const QString barcode = FData->TaThis()->FieldByName(QStringLiteral("BARCODE"))->AsString();
    inInvoicePrint::showCardsWindow(this)->SetBarcode(barcode);
}
