/*
 * Runs the export commands of an outgoing invoice from a popup menu. Each command passes through
 * start(), which makes its item the default, takes a snapshot of the invoice through Current and
 * picks the exporter; a null result means the user has already been told why and the command
 * stops. The exporter's outcome is then shown as a notice. Current has to be set by the owner:
 * without it the snapshot is empty, its ID is 0 and the commands are refused.
 */
#include "invoices_out/OutInvoiceExport.h"

#include "invoices_in/InvoiceStateClients.h"

#include "core/Exception.h"
#include "gui/kmControls.h"
#include "gui/kmControlsIni.h"
#include "services/IniFiles.h"
#include "services/NoticeHook.h"

#include <QAction>
#include <QMenu>

TOutInvoiceExport::TOutInvoiceExport(QMenu* Popup, QObject* Parent) : QObject(Parent), ExportPopup(Popup)
{
    setObjectName(QStringLiteral("ExportCommands"));
    NExportAuto = ExportPopup->addAction(QStringLiteral("Автоэкспорт накладной"));
    NExportAuto->setObjectName(QStringLiteral("NExportAuto"));
    NExportOstrel = ExportPopup->addAction(QStringLiteral("Экспорт накладных в стандартном пакете Ostrel"));
    NExportOstrel->setObjectName(QStringLiteral("NExportOstrel"));
    NExportOstrel->setToolTip(QStringLiteral("Передача накладных получателям, которые используют формат OSTREL"));
    N1C1 = ExportPopup->addAction(QStringLiteral("Экспорт накладных - с ручными настройками"));
    N1C1->setObjectName(QStringLiteral("N1C1"));
    connectItems();
}

// Uses actions that already exist in the window: they are only connected here, not added to the
// menu or reparented.
TOutInvoiceExport::TOutInvoiceExport(QMenu* Popup, QAction* Auto, QAction* Ostrel, QAction* OneC, QObject* Parent)
    : QObject(Parent), ExportPopup(Popup), NExportAuto(Auto), NExportOstrel(Ostrel), N1C1(OneC)
{
    setObjectName(QStringLiteral("ExportCommands"));
    connectItems();
}

void TOutInvoiceExport::connectItems()
{
    connect(NExportAuto, &QAction::triggered, this, [this] { NExportAutoClick(); });
    connect(NExportOstrel, &QAction::triggered, this, [this] { NExportOstrelClick(); });
    connect(N1C1, &QAction::triggered, this, [this] { N1C1Click(); });
}

// The lambda receives the triggering object; anything that is not a QAction becomes null in the
// cast and PMExportItemClick ignores it.
void TOutInvoiceExport::AddScripts(TCustomIniFile& Ini)
{
    AddMenuItemsFromIni(Ini, QStringLiteral("export_invoice_scripts"), ExportPopup, this,
                        [this](QObject* Sender) { PMExportItemClick(qobject_cast<QAction*>(Sender)); });
}

// The item becomes the default even when the command is then refused. Invoice is filled before the
// checks.
IOutInvoiceExports* TOutInvoiceExport::start(QAction* Item, TOutExportInvoice& Invoice)
{
    SetMenuItemDefault(Item);
    Invoice = Current ? Current() : TOutExportInvoice();
    // Exporters are given only the invoice ID as the document, so unsaved edits or an invoice
    // without an ID (0) would not be what the user sees.
    if (Invoice.Changed || Invoice.InvoiceID == 0) {
        Notice(nkWarning, QStringLiteral("Накладная должна быть предварительно сохранена\rСохраните накладную и повторите операцию."));
        return nullptr;
    }
    // An exporter set in Exports takes precedence over the registered one.
    IOutInvoiceExports* exports = Exports ? Exports : Registered<IOutInvoiceExports>();
    if (!exports)
        Notice(nkWarning, QStringLiteral("Функция недоступна в данном проекте."));
    return exports;
}

void TOutInvoiceExport::NExportAutoClick()
{
    TOutExportInvoice invoice;
    IOutInvoiceExports* exports = start(NExportAuto, invoice);
    if (!exports)
        return;
    const QString error = exports->AutoExport({invoice.InvoiceID});
    if (!error.isEmpty())
        Notice(nkWarning, error);
    else
        Notice(nkInformation, QStringLiteral("Накладная сохранена"));
}

void TOutInvoiceExport::withSettings(QAction* Item, bool Ostrel)
{
    TOutExportInvoice invoice;
    IOutInvoiceExports* exports = start(Item, invoice);
    if (!exports)
        return;
    // Exceptions derived from std::exception end here as an error notice instead of leaving the
    // action's slot. A false result shows nothing.
    try {
        if (exports->ExportWithSettings(Ostrel, invoice.InvoiceID, invoice.Owner))
            Notice(nkCustom, QStringLiteral("Процедура экспорта завершена"));
    } catch (const std::exception& e) {
        Notice(nkError, ExceptionMessage(e), QStringLiteral("Ошибка при экспорте накладной"));
    }
}

void TOutInvoiceExport::NExportOstrelClick()
{
    withSettings(NExportOstrel, true);
}

void TOutInvoiceExport::N1C1Click()
{
    withSettings(N1C1, false);
}

// The script file travels in the item's tooltip and its name in the caption, so changing either on
// the menu item changes what is run.
void TOutInvoiceExport::PMExportItemClick(QAction* Item)
{
    if (!Item)
        return;
    TOutExportInvoice invoice;
    IOutInvoiceExports* exports = start(Item, invoice);
    if (!exports)
        return;
    bool needReopen = false;
    // needReopen is set by the exporter; the invoice is reloaded only when the script reported no
    // error.
    const QString error = exports->ExportScript(invoice.InvoiceID, Item->toolTip(), Item->text(), invoice.Rows, needReopen);
    if (!error.isEmpty())
        Notice(nkError, error, QStringLiteral("Ошибка при выполнении скрипта"));
    else if (needReopen && Reopen)
        Reopen();
}

