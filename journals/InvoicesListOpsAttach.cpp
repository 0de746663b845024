/*
 * Connects the menus and actions of a register window to its operations: list and packet printing,
 * receipts, scripts, export, hand-over to a document and the EGAIS window. AttachInvoicesListOps
 * is the entry point, and the helpers above it run later, from the handlers it connects. They read
 * the filters and the chosen rows at the moment of the click, so nothing is cached between calls.
 * Menu items from the database are added before the saved default index is applied, because the
 * index may point at one of them. The EGAIS window is shared between its menu item and the scroll
 * handler of the table.
 */
#include "journals/InvoicesListOpsAttach.h"

#include "core/Exception.h"
#include "core/WaitWindow.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/TaxSummaryUnit.h"
#include "dbkit/kmIniUnitDB.h"
#include "grid/kmDBGrid.h"
#include "gui/DisabledByDesign.h"
#include "gui/SelectionRowsHelperUnit.h"
#include "gui/kmComboEdit.h"
#include "gui/kmControls.h"
#include "gui/kmControlsIni.h"
#include "gui/kmShowHintUnit.h"
#include "invoices_in/GetMultiPrintInvoicesParamsUnit.h"
#include "invoices_in/InInvoiceUnit.h"
#include "invoices_in/InvoiceStateClients.h"
#include "invoices_out/OutInvoiceEgaisDocParams.h"
#include "invoices_out/OutInvoiceUnit.h"
#include "journals/InInvoicesListUnit.h"
#include "journals/InvoicesListForm.h"
#include "journals/InvoicesListOps.h"
#include "journals/OutInvoicesListUnit.h"
#include "platform/tables/Table.h"
#include "refbooks/TreeViewUtils.h"
#include "refbooks/kmRefElementUnit.h"
#include "reports/RepoManagerUnit.h"
#include "services/LogFileUnit.h"
#include "services/UserProgramInterface.h"
#include "shell/IniUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

namespace invoicesListOpsAttach {
namespace {

bool isOut(TInvoicesListForm* F)
{
    return F->Kind() == TInvoicesListKind::Out;
}

// Gives the id of the chosen reference element, or 0 when the control is null, nothing is chosen
// or the text is not a number. The id is kept as text, hence the trim and conversion.
qint64 id(TkmComboEdit* E)
{
    TkmRefElement* e = E ? GetElement(E, false) : nullptr;
    return e ? e->ID().trimmed().toLongLong() : 0;
}

// A null helper counts as nothing checked and gives an empty text, so callers need no test of
// their own.
QString ids(TTreeViewHelper* H)
{
    return H ? H->GetCheckedIDsAsString() : QString();
}

QString names(TTreeViewHelper* H)
{
    return H ? H->GetCheckedNamesAsString() : QString();
}

// 30.12.1899 is day zero of the OLE date count. A field holding it is passed on as the number 0,
// any other value as a date, so reports and scripts must expect both types.
QVariant date(const QDateEdit* E)
{
    return E->date() == QDate(1899, 12, 30) ? QVariant(0) : QVariant(E->date());
}

// The table is open (else Closed) and has a current row (else Empty): warnings.
bool hasRow(TInvoicesListForm* F, const QString& Closed, const QString& Empty)
{
    if (!F->TableOpen()) {
        CreateHintW(Closed);
        return false;
    }
    // An id of 0 stands for "no current row". The open table is tested first, so a closed one gets
    // its own warning and not the one about an empty table.
    if (F->CurrentID() == 0) {
        CreateHintW(Empty);
        return false;
    }
    return true;
}

// Copies the filters of the register into the variables of the report manager. An id goes with its
// list of checked ids and names, because a filter can be set through the single field or through
// the tree.
void reportVariables(TInvoicesListForm* F, TRepoManager* M)
{
    const auto set = [M](const QString& Name, const QVariant& Value) { M->SetVariable(Name, Value); };
    set(QStringLiteral("VARMINDATE"), date(F->EditMinDate));
    set(QStringLiteral("VARMAXDATE"), date(F->EditMaxDate));
    set(QStringLiteral("VARUserID"), QString::number(id(F->EditUser)));
    set(QStringLiteral("VARUserNAME"), F->EditUser->text());
    set(QStringLiteral("VARStorageID"), id(F->EditStorage));
    set(QStringLiteral("VARStorageList"), ids(F->StoragesHelper));
    set(QStringLiteral("VARStorageNameList"), names(F->StoragesHelper));
    set(QStringLiteral("VARORGID"), id(F->EditOrg));
    set(QStringLiteral("VARORGList"), ids(F->OrgsHelper));
    set(QStringLiteral("VARORGNameList"), names(F->OrgsHelper));
    // Both registers name the partner's variables so: the consignee of the outgoing one too.
    const QString partner = QStringLiteral("VARConsignor");
    set(partner + QStringLiteral("ID"), id(F->EditPartner));
    set(partner + QStringLiteral("List"), ids(F->PartnersHelper));
    set(partner + QStringLiteral("NameList"), names(F->PartnersHelper));
    // The same checked reasons go out under both prefixes, so a report written with either name
    // finds them.
    for (const char* prefix : {"VARDocReason", "VARDocReasonIn"}) {
        set(QLatin1String(prefix) + QStringLiteral("List"), ids(F->DocReasonsHelper));
        set(QLatin1String(prefix) + QStringLiteral("NameList"), names(F->DocReasonsHelper));
    }
    set(QStringLiteral("VARCASHSERIALNUMBER"), F->EditCashRosnSN->text());
    set(QStringLiteral("VARCASHSESSION"), F->EditCashRosnSession->text());
    // The cast serves as the test of the side: these fields exist only in the outgoing register,
    // and those of the next block only in the incoming one.
    if (auto* out = qobject_cast<TOutInvoicesListForm*>(F)) {
        set(QStringLiteral("VARFilterExtraCharge"), out->EditFilterNacen->currentText());
        set(QStringLiteral("VARFilterExtraChargeReal"), out->EditFilterNacenReal->currentText());
    }
    if (auto* in = qobject_cast<TInInvoicesListForm*>(F)) {
        set(QStringLiteral("VAROrgFinance"), QString::number(id(in->EditFinance)));
        set(QStringLiteral("VAROrgFinanceName"), in->EditFinance->text());
    }
    set(QStringLiteral("VARSort"), F->EditOrder->currentText());
    set(QStringLiteral("VARINFOPREQ"), F->EditInfoPreq->currentText());
    set(QStringLiteral("VARParentOrgList"), ids(F->ParentOrgsHelper));
    set(QStringLiteral("VARParentORgNameList"), names(F->ParentOrgsHelper));
    // The report gets a TSummary object filled from the totals of the register. The variable
    // carries only a pointer, so the object has to live as long as the report uses it.
    auto* summary = new TSummary(M, QString(), F->Module());
    F->thSummary()->AssignTo(summary);
    M->SetVariable(QStringLiteral("VARSummary"), QVariant::fromValue<QObject*>(summary));
}

void printList(TInvoicesListForm* F)
{
    // Only a closed table stops the print. An open register without rows goes on to the report
    // manager, unlike the operations that start with hasRow.
    if (!F->TableOpen()) {
        CreateHintW(QStringLiteral("Данные не открыты"));
        return;
    }
    // The manager is local and its handler refers back to it, so the handler is valid only until
    // this function returns.
    TRepoManager manager(F);
    manager.GroupName = isOut(F) ? QStringLiteral("Реестр расходных накладных") : QStringLiteral("Реестр приходных накладных");
    manager.SetDataSet(F->MainTable());
    manager.OnNeedData = [F, &manager](QObject*) { reportVariables(F, &manager); };
    // Called by hand once, so the variables are there before Execute starts; the handler stays
    // assigned for the manager's own requests.
    manager.OnNeedData(&manager);
    manager.Execute(0);
}

// Takes a snapshot of the filters for one script run. The dataset is a borrowed pointer to the
// register's table, and RunInvoicesListScript refuses a null or closed one. The user goes in as
// text, not as an id as in the reports.
TInvoicesListScriptVars scriptVars(TInvoicesListForm* F)
{
    TInvoicesListScriptVars v;
    v.Dataset = F->MainTable();
    v.Order = F->EditOrder->currentText();
    v.MinDate = date(F->EditMinDate);
    v.MaxDate = date(F->EditMaxDate);
    v.User = F->EditUser->text();
    v.Org = id(F->EditOrg);
    v.OrgName = F->EditOrg->text();
    v.Partner = id(F->EditPartner);
    v.PartnerName = F->EditPartner->text();
    v.StorageList = ids(F->StoragesHelper);
    v.OrgList = ids(F->OrgsHelper);
    v.PartnerList = ids(F->PartnersHelper);
    v.DocReasonList = ids(F->DocReasonsHelper);
    return v;
}

// The invoice windows as packet printers.
class TOutPacketWindow final : public IInvoicePacketWindow
{
public:
    // The form is created with no parent and no delete follows in this class: RunPrintPackets
    // either deletes it or leaves it to the user. The QPointer turns null if the form is destroyed
    // earlier.
    TOutPacketWindow() : f(new TOutInvoiceForm) {}
    QWidget* Window() override { return f; }
    void Open(qint64 ID) override { f->SetActiveID(ID); }
    void Print(qint64 Packet, const QString& Printer) override { f->PrintPacket(Packet, nullptr, Printer, false); }
    // Closes the invoice, not the window, since RunPrintPackets opens the next invoice in the same
    // form.
    void Close() override { f->CloseInvoice(false); }
    QPointer<TOutInvoiceForm> f;
};

// Does for incoming invoices what TOutPacketWindow does for outgoing ones, with the same rules of
// ownership.
class TInPacketWindow final : public IInvoicePacketWindow
{
public:
    TInPacketWindow() : f(new TInInvoiceForm) {}
    QWidget* Window() override { return f; }
    void Open(qint64 ID) override { f->SetActiveID(ID); }
    void Print(qint64 Packet, const QString& Printer) override { f->PrintPacket(Packet, nullptr, Printer, false); }
    void Close() override { f->CloseInvoice(false); }
    QPointer<TInInvoiceForm> f;
};

// Asks for the packet, printer and options, prints the chosen invoices and then saves the choices.
// Errors of a single invoice are handled inside RunPrintPackets; the handler here catches what
// fails around it, such as the dialog or the settings.
void printPackets(TInvoicesListForm* F)
{
    if (!hasRow(F, QStringLiteral("Таблица не открыта"), QStringLiteral("Таблица пуста")))
        return;
    // The class name is the settings section, so the two registers remember their choices
    // separately.
    const QString section = F->metaObject()->className();
    TAppIniFile& ini = AppIniFile();
    try {
        TGetMultiPrintInvoicesParamsForm dialog(F->Module()->FibDB(), F);
        dialog.CheckUseFixedOrgs->setChecked(ini.ReadBool(section, QStringLiteral("printpacket-usefixedorgs"), true));
        dialog.CheckOpenDoc->setChecked(ini.ReadBool(section, QStringLiteral("printpacket-opendoc"), true));
        const QString printer = ini.ReadString(section, QStringLiteral("printpacket-printername"), QString());
        if (!printer.isEmpty()) {
            const int at = dialog.ListPrinters->findText(printer);
            // Both a missing printer (-1) and the first entry (0) end as no selection; a printer
            // found at 3 is selected as 3. The same border is used below, where only an index
            // above 0 passes a printer name on.
            dialog.ListPrinters->setCurrentIndex(at > 0 ? at : -1);
        }
        dialog.SetInvoiceType(isOut(F) ? 1 : 0);
        const qint64 last = ini.ReadInt64(section, QStringLiteral("printpacket-LastVariant"), 0);
        // A packet that is no longer in the list gives -1, and the dialog then keeps its own
        // selection.
        if (const int at = dialog.EditVarNames->findData(last); at >= 0)
            dialog.EditVarNames->setCurrentIndex(at);
        // Leaving the dialog without accepting returns here, before the writes below, so the
        // stored choices stay as they were.
        if (ShowModal(&dialog) != QDialog::Accepted)
            return;
        TPrintPacketsRun run;
        run.IDs = F->ChosenIDs();
        run.DialogPacket = dialog.PacketID();
        run.OpenDoc = dialog.CheckOpenDoc->isChecked();
        run.Printer = dialog.ListPrinters->currentIndex() > 0 ? dialog.ListPrinters->currentText() : QString();
        {
            // The inner block ends the wait window before the settings are written and the closing
            // notice is shown.
            const std::unique_ptr<IWaitWindow> wait = CreateWaitWindow(QStringLiteral("Идет пакетная печать"));
            // The two lambdas have different types, so each is wrapped in the factory type to let
            // the conditional operator choose between them.
            const TInvoicePacketWindowFactory factory =
                isOut(F) ? TInvoicePacketWindowFactory([] { return std::make_unique<TOutPacketWindow>(); })
                         : TInvoicePacketWindowFactory([] { return std::make_unique<TInPacketWindow>(); });
            RunPrintPackets(*F->Module(), F->Kind(), run, factory, wait.get());
        }
        // Written after the run, so an exception that escapes it leaves the earlier settings
        // untouched.
        ini.WriteBool(section, QStringLiteral("printpacket-usefixedorgs"), dialog.CheckUseFixedOrgs->isChecked());
        ini.WriteBool(section, QStringLiteral("printpacket-opendoc"), dialog.CheckOpenDoc->isChecked());
        ini.WriteString(section, QStringLiteral("printpacket-printername"), dialog.ListPrinters->currentText());
        ini.WriteInt64(section, QStringLiteral("printpacket-LastVariant"), dialog.PacketID());
        CreateHintI(QStringLiteral("Печать пакетов завершена"));
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Печать пакетов документов"));
    }
}

// Prints receipts for the chosen outgoing invoices one after another in a single form. Correction
// is passed through to PrintCash and is the only difference between the two menu items.
void printCash(TInvoicesListForm* F, bool Correction)
{
    if (!hasRow(F, QStringLiteral("Таблица не открыта, процедура невозможна"),
                   QStringLiteral("Таблица пуста, процедура невозможна")))
        return;
    auto* invoice = new TOutInvoiceForm;
    invoice->show();
    const QList<qint64> ids = F->ChosenIDs();
    {
        // A single invoice runs without a wait window; the pointer is then null and nothing has to
        // be closed.
        const std::unique_ptr<IWaitWindow> wait =
            ids.size() > 1 ? CreateWaitWindow(QStringLiteral("Идет печать чеков для выделенных накладных")) : nullptr;
        for (qint64 id : ids) {
            // Closes what the previous pass left open, also after an error, before the next
            // invoice is loaded.
            invoice->CloseInvoice(false);
            invoice->SetActiveID(id);
            // The form's own receipt action tells whether this invoice can have a receipt, so it
            // is looked at only after SetActiveID. A refused invoice is skipped with a warning and
            // the loop goes on.
            if (!invoice->NPrintCash || !invoice->NPrintCash->isEnabled()) {
                CreateHintW(QStringLiteral("Печать чека для этой накладной недоступна"));
                continue;
            }
            // The error is caught inside the loop, so one failed receipt does not stop the
            // remaining invoices.
            try {
                invoice->PrintCash(false, Correction);
            } catch (const std::exception& e) {
                CreateHintE(QStringLiteral("Ошибка при печати чека: ") + ExceptionMessage(e));
            }
        }
    }
    CreateHintI(QStringLiteral("Операция печати чеков завершена."));
    // The form was made for this run only and has no parent to destroy it.
    delete invoice;
}

// Window is a reference to the pointer shared with the scroll handler, so a window created here
// starts to follow the rows at once. It is created on first use and again if the earlier one has
// been destroyed.
void showEgais(TInvoicesListForm* F, QPointer<TShowEgaisDocParamsForm>& Window)
{
    if (!F->TableOpen() || !F->Module())
        return;
    if (!Window) {
        Window = new TShowEgaisDocParamsForm(*F->Module(), F, F->Kind() == TInvoicesListKind::In);
        Window->InvoiceType = 0;
    }
    // The invoice is set on each call, so an already open window moves to the current row as well.
    Window->SetID_INVOICE(F->CurrentID());
    Window->show();
}

void sendToDocument(TInvoicesListForm* F)
{
    if (!hasRow(F, QStringLiteral("Таблица не открыта"), QStringLiteral("Таблица пуста")))
        return;
    // The result is not needed here, because SendInvoicesToDocument shows its own notice when the
    // hand-over fails.
    SendInvoicesToDocument(F->Kind(), F->ChosenIDs());
}

// Fills the export menu with three fixed items and the scripts from the database, then enables
// them according to the registered exporter. The exporter is looked up again at each click, so the
// handlers hold no pointer to it.
void exportMenu(TOutInvoicesListForm* F)
{
    QMenu* menu = F->PMExportInvoice;
    auto* autoExport = menu->addAction(QStringLiteral("Автоэкспорт накладных"));
    autoExport->setObjectName(QStringLiteral("NAutoExport"));
    menu->addSeparator();
    auto* ostrel = menu->addAction(QStringLiteral("Экспорт в стандартном пакете Ostrel"));
    ostrel->setObjectName(QStringLiteral("NExportSTD1"));
    auto* accounting = menu->addAction(QStringLiteral("Экспорт в совместимом с 1С режиме"));
    accounting->setObjectName(QStringLiteral("N12"));
    // The common frame of the export items: it needs an exporter and a current row, shows the wait
    // window and passes the chosen ids to Body. It holds only F and is copied into each handler,
    // so it may outlive this function.
    const auto run = [F](const std::function<void(IOutInvoiceExports*, const QList<qint64>&)>& Body) {
        IOutInvoiceExports* exports = Registered<IOutInvoiceExports>();
        if (!exports || !hasRow(F, QStringLiteral("Таблица не открыта"), QStringLiteral("Таблица пуста")))
            return;
        const std::unique_ptr<IWaitWindow> wait = CreateWaitWindow(QStringLiteral("Идет экспорт накладных"));
        Body(exports, F->ChosenIDs());
    };
    QObject::connect(autoExport, &QAction::triggered, F, [run] {
        run([](IOutInvoiceExports* X, const QList<qint64>& IDs) {
            // The whole list goes out in one call, and an empty text means no error. The closing
            // notice follows in both cases.
            const QString error = X->AutoExport(IDs);
            if (!error.isEmpty())
                CreateHintE(error);
            CreateHintI(QStringLiteral("Операция завершена."));
        });
    });
    // N14 repeats the automatic export by triggering its menu item, so both share one handler.
    QObject::connect(F->N14, &QAction::triggered, autoExport, &QAction::trigger);
    // The flag tells the two items apart. It is captured under a new name because C++17 does not
    // allow a lambda to capture a structured binding directly.
    for (auto [item, familyPackage] : {std::pair{ostrel, true}, std::pair{accounting, false}})
        QObject::connect(item, &QAction::triggered, F, [run, F, family = familyPackage] {
            run([F, family](IOutInvoiceExports* X, const QList<qint64>& IDs) {
                for (qint64 id : IDs) {
                    try {
                        // A false result ends the whole batch at once, without the closing notice.
                        if (!X->ExportWithSettings(family, id, F))
                            return;
                        CreateHint(QStringLiteral("Процедура экспорта завершена"));
                    } catch (const std::exception& e) {
                        CreateHintE(QStringLiteral("Ошибка при экспорте: ") + ExceptionMessage(e));
                        // An error stops the family export but not the other one. If the second of
                        // three invoices throws, the third is tried only with family false, and
                        // only that run ends with the closing notice.
                        if (family)
                            return;
                    }
                }
                if (!family)
                    CreateHintI(QStringLiteral("Операция завершена."));
            });
        });
    QList<QAction*> items{autoExport, ostrel, accounting};
    if (F->Module()) {
        try {
            const std::unique_ptr<TFbDBIniFile> shared(new TFbDBIniFile(F->Module()->FibDB(), QStringLiteral("INI")));
            // Remembers where the scripts will begin. In a menu that was empty before, the three
            // fixed items and the separator make 4, so mid(4) below returns just the added
            // entries.
            const int before = menu->actions().size();
            AddMenuItemsFromIni(*shared, QStringLiteral("export_invoice_scripts"), menu, nullptr, [run](QObject* Sender) {
                auto* item = qobject_cast<QAction*>(Sender);
                if (!item)
                    return;
                run([item](IOutInvoiceExports* X, const QList<qint64>& IDs) {
                    for (qint64 id : IDs) {
                        bool reopen = false;
                        // The status tip of the item holds the script file and its text the name.
                        // Errors are shown one by one and the loop goes on with the next invoice.
                        const QString error = X->ExportScript(id, item->statusTip(), item->text(), nullptr, reopen);
                        if (!error.isEmpty())
                            CreateHintE(error);
                    }
                    CreateHintI(QStringLiteral("Операция завершена."));
                });
            });
            items += menu->actions().mid(before);
        } catch (...) {
            // Scripts that cannot be read are logged only; the fixed items still work.
            LogCurrentException(QStringLiteral("TOutInvoicesListForm: the export menu"));
        }
    }
    // The invoice export belongs to the exchange library: without it the items stay disabled.
    const bool available = Registered<IOutInvoiceExports>() != nullptr;
    // The added entries may contain separators, which are left alone.
    for (QAction* a : items)
        if (!a->isSeparator())
            a->setEnabled(available);
    // N14 is not an item of this list, so it gets the same state separately.
    F->N14->setEnabled(available);
    // Read after the scripts are added, since the saved index counts them too. A missing setting
    // gives -1, and that or an index past the end leaves the menu without a default from here.
    const int index = AppIniFile().ReadInteger(QStringLiteral("TOutInvoicesListForm"),
                                               QStringLiteral("defaultExportInvoiceListIndex"), -1);
    if (index >= 0 && index < menu->actions().size())
        menu->setDefaultAction(menu->actions().at(index));
}

} // namespace
} // namespace invoicesListOpsAttach

// Must run once for each window, after its menus and controls exist: a second call would add the
// items and connections again. Each connection has F or one of its actions as context, so Qt drops
// it when that object is destroyed.
void AttachInvoicesListOps(TInvoicesListForm* F)
{
    const bool out = invoicesListOpsAttach::isOut(F);
    const QString section = F->metaObject()->className();
    // Printing.
    // F5 is "Отправить в документ" in the outgoing register; one key cannot run both.
    if (!out)
        F->ActionPrint->setShortcut(Qt::Key_F5);
    F->PopupMenuPrint->addAction(F->ActionPrint);
    auto* packets = F->PopupMenuPrint->addAction(QStringLiteral("Пакетная печать для выделенных документов"));
    packets->setObjectName(QStringLiteral("NPrintPacket"));
    auto* labels = F->PopupMenuPrint->addAction(QStringLiteral("Ценники, стеллажные карточки, штрихкоды"));
    labels->setObjectName(QStringLiteral("Nprintcennik"));
    SetDisabledByDesign(labels, QStringLiteral("Ценники, стеллажные карточки и штрихкоды печатаются из буфера ценников"));
    QObject::connect(F->ActionPrint, &QAction::triggered, F, [F] { invoicesListOpsAttach::printList(F); });
    QObject::connect(packets, &QAction::triggered, F, [F] { invoicesListOpsAttach::printPackets(F); });

    // Automation scripts.
    if (F->Module()) {
        try {
            // The settings object is needed only while the menu is filled and is released at the
            // end of the block.
            const std::unique_ptr<TFbDBIniFile> shared(new TFbDBIniFile(F->Module()->FibDB(), QStringLiteral("INI")));
            AddMenuItemsFromIni(*shared, out ? QStringLiteral("out_invoices_auto_scripts")
                                             : QStringLiteral("in_invoices_auto_scripts"),
                                F->PMAutomationList, nullptr, [F](QObject* Sender) {
                                    // The variables are collected at the click, so a script sees
                                    // the filters as they stand then, not as they were when the
                                    // menu was built.
                                    if (auto* item = qobject_cast<QAction*>(Sender))
                                        RunInvoicesListScript(F->Kind(), item, invoicesListOpsAttach::scriptVars(F), F);
                                });
        } catch (...) {
            LogCurrentException(section + QStringLiteral(": the automation menu"));
        }
    }
    const QString defaultKey = out ? QStringLiteral("defaultExportPopupIndex") : QStringLiteral("defaultInExportPopupIndex");
    // The saved position is applied after the scripts have been added; a stored 2 is ignored when
    // only two items are left, because the last index is 1.
    const int index = AppIniFile().ReadInteger(section, defaultKey, -1);
    if (index >= 0 && index < F->PMAutomationList->actions().size())
        F->PMAutomationList->setDefaultAction(F->PMAutomationList->actions().at(index));

    // "Отправить в документ".
    QObject::connect(F->NAddToWayBills, &QAction::triggered, F, [F] { invoicesListOpsAttach::sendToDocument(F); });

    // The EGAIS data window of the register's kind follows the register's row while it is open.
    {
        // The pointer is held jointly by both lambdas, so it survives the end of this function.
        // The inner QPointer becomes null when the window is destroyed, which stops the updates.
        auto egais = std::make_shared<QPointer<TShowEgaisDocParamsForm>>();
        QObject::connect(F->NShowEgaisData, &QAction::triggered, F, [F, egais] { invoicesListOpsAttach::showEgais(F, *egais); });
        // Each load's table passes its row moves to the window while it is open.
        QObject::connect(F, &TInvoicesListForm::Opened, F, [F, egais](bool Ok) {
            // A failed load passes false and gets no handler.
            TDataSet* table = Ok ? F->MainTable() : nullptr;
            if (!table)
                return;
            // The earlier handler is kept and called first, so hooking in here does not switch off
            // what already listens to the table.
            const TDataSetNotifyEvent before = table->AfterScroll;
            table->AfterScroll = [F, egais, before](TDataSet* Ds) {
                if (before)
                    before(Ds);
                // While the controls are disabled, as in a pass over many rows, the window is not
                // updated, so it does not reload for each row.
                if (*egais && !Ds->ControlsDisabled())
                    (*egais)->SetID_INVOICE(F->CurrentID());
            };
        });
    }

    // Receipts and the export menu exist only in the outgoing register.
    if (auto* o = qobject_cast<TOutInvoicesListForm*>(F)) {
        auto* receipt = o->PMPrintCash->addAction(QStringLiteral("Печать чека"));
        receipt->setObjectName(QStringLiteral("MenuItem1"));
        auto* correction = o->PMPrintCash->addAction(QStringLiteral("Печать чека коррекции"));
        correction->setObjectName(QStringLiteral("NPrintCashCorrection"));
        QObject::connect(receipt, &QAction::triggered, F, [F] { invoicesListOpsAttach::printCash(F, false); });
        QObject::connect(correction, &QAction::triggered, F, [F] { invoicesListOpsAttach::printCash(F, true); });
        invoicesListOpsAttach::exportMenu(o);
    }

    // The default items go back to the settings with the window's own, while the window is whole.
    F->WriteOpsSettings = [F, section, defaultKey] {
        // The section and key are captured by value because this runs long after the function has
        // returned. The cast below needs the derived part of the window: once that is destroyed it
        // gives null and the export index would not be saved.
        AppIniFile().WriteInteger(section, defaultKey, GetDefaultMenuItemIndex(F->PMAutomationList, true));
        if (auto* o = qobject_cast<TOutInvoicesListForm*>(F))
            AppIniFile().WriteInteger(section, QStringLiteral("defaultExportInvoiceListIndex"),
                                      GetDefaultMenuItemIndex(o->PMExportInvoice, true));
    };
}
