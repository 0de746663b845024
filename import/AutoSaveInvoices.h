// The automatic saving of imported invoices: for each register id the document is opened in an
// import window, its rows matched, an incoming invoice generated and saved, every step written to
// the log "AutoSaveInvoices" and to import_invoices_save_journal. Runs under the named database
// lock "AutoSaveInvoices"; main thread.
#ifndef IMPORT_AUTOSAVEINVOICES_H
#define IMPORT_AUTOSAVEINVOICES_H

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class TDataSet;
class TDM;
class TForm;
class TInInvoiceForm;

// What the automatic saving asks of an import window ("TImportInvoiceForm" made by class name).
class IImportInvoiceAutoWork
{
public:
    virtual ~IImportInvoiceAutoWork() = default;
    virtual void SetNoDialog(bool Value) = 0;
    // The invoice window that receives the generated invoice.
    virtual void SetInInvoiceForm(TInInvoiceForm* Form) = 0;
    // Loads the register document into the window.
    virtual void ImportInvoiceFromJournal(qint64 ID) = 0;
    // The window's row table (nullptr or closed when nothing was loaded).
    virtual TDataSet* ImportTable() = 0;
    // "Анализ всех справочников последовательно" without dialogs: the sum of the skip counters.
    virtual int AnalyseAllBooks() = 0;
    // Generates the incoming invoice into the invoice window.
    virtual void RegisterInvoice() = 0;
};
#define IImportInvoiceAutoWork_iid "ostprice.IImportInvoiceAutoWork"
Q_DECLARE_INTERFACE(IImportInvoiceAutoWork, IImportInvoiceAutoWork_iid)

// Register ids separated by "," or ";", each trimmed; empty items are left out.
QStringList AutoSaveIDList(const QString& IDList);

// The number of invoices saved on Dm; 0 at once when another process runs it.
int AutoSaveInvoices(TDM& Dm, const QString& IDList, bool DisablePriceWarnings, const QString& Comments = QString(),
                     bool NoHints = false, const QString& CheckBSGroups = QString());

// The same with the import window made by MakeImportWindow (a TForm that implements
// IImportInvoiceAutoWork; owned by the run).
using TImportWindowMaker = std::function<TForm*()>;
int AutoSaveInvoices(TDM& Dm, const TImportWindowMaker& MakeImportWindow, const QString& IDList, bool DisablePriceWarnings,
                     const QString& Comments, bool NoHints, const QString& CheckBSGroups);

#endif // IMPORT_AUTOSAVEINVOICES_H
