// "Экспорт" of the outgoing invoice window: the drop-down menu ExportPopup with the automatic
// export, the family package, the accounting program's format with manual settings and one item
// per user export script ("export_invoice_scripts"); each command becomes the menu's default.
#ifndef INVOICES_OUT_OUTINVOICEEXPORT_H
#define INVOICES_OUT_OUTINVOICEEXPORT_H

#include "invoices_in/InvoiceTalk.h"

#include <QObject>
#include <functional>

class IOutInvoiceExports;
class QAction;
class QMenu;
class TCustomIniFile;
class TDataSet;

// The invoice as the export commands see it.
struct TOutExportInvoice
{
    bool Changed = false;
    qint64 InvoiceID = 0;
    TDataSet* Rows = nullptr;
    QWidget* Owner = nullptr;
};

class TOutInvoiceExport : public QObject, public TInvoiceTalk
{
    Q_OBJECT
public:
    // Fills ExportPopup with the three export commands.
    explicit TOutInvoiceExport(QMenu* ExportPopup, QObject* Parent = nullptr);
    // Runs the window's own items of the three commands.
    TOutInvoiceExport(QMenu* ExportPopup, QAction* Auto, QAction* Ostrel, QAction* OneC, QObject* Parent);

    // One item per line of the section: caption=script file[ // shortcut].
    void AddScripts(TCustomIniFile& Ini);

    // The window's invoice at the time of a command, and its reload after a script asked for it.
    std::function<TOutExportInvoice()> Current;
    std::function<void()> Reopen;
    // The registered exporters unless given.
    IOutInvoiceExports* Exports = nullptr;

    void NExportAutoClick();
    void NExportOstrelClick();
    void N1C1Click();
    // Item: a script item (its hint the script file, its caption the script name).
    void PMExportItemClick(QAction* Item);

    QMenu* ExportPopup = nullptr;
    QAction* NExportAuto = nullptr;
    QAction* NExportOstrel = nullptr;
    QAction* N1C1 = nullptr;

private:
    void connectItems();
    // Makes the item the default and checks the invoice; nullptr when the command must not run.
    IOutInvoiceExports* start(QAction* Item, TOutExportInvoice& Invoice);
    void withSettings(QAction* Item, bool Ostrel);
};


class TOutInvoiceForm;
// Wires ExportPopup of the window (after its script items were read); the commands' object.
TOutInvoiceExport* AttachOutInvoiceExport(TOutInvoiceForm* Form, QMenu* ExportPopup);

#endif // INVOICES_OUT_OUTINVOICEEXPORT_H
