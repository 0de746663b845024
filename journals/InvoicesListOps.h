// The operations of the invoice registers on the chosen documents (the selected rows, else the
// current one): the print packet of each invoice, the hand-over to an open document, the variables
// of the report manager and of the automation scripts, and their run. Written once for both
// registers; the side says which tables and interfaces they use.
#ifndef JOURNALS_INVOICESLISTOPS_H
#define JOURNALS_INVOICESLISTOPS_H

#include "journals/InvoicesListTotals.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

class IProgress;
class QAction;
class QWidget;
class TDataSet;
class TDM;

// A document window that collects outgoing invoices ("Отправить в документ"); no window of the
// program implements it yet.
class IInterfaceIDOutInvoice
{
public:
    virtual ~IInterfaceIDOutInvoice() = default;
    virtual void SetIDOutInvoice(qint64 ID) = 0;
};
#define IInterfaceIDOutInvoice_iid "{F2810667-9062-4ABE-92FB-BAC2ABE47B36}"
Q_DECLARE_INTERFACE(IInterfaceIDOutInvoice, IInterfaceIDOutInvoice_iid)

// The first visible window implementing IInterfaceIDOutInvoice, or nullptr.
IInterfaceIDOutInvoice* FindFormWithIDOutInvoice();

// The packet an invoice prints: the one fixed for its consignee (the consignor of an incoming
// one), else for its counterparty, else DialogPacket (0: none).
qint64 FindInvoicePrintPacket(TDM& Dm, TInvoicesListKind Side, qint64 InvoiceID, qint64 DialogPacket);
// The name of the invoice's counterparty.
QString InvoiceOrgName(TDM& Dm, TInvoicesListKind Side, qint64 InvoiceID);

// "Удалить": the invoices IDs of the side in one statement, all or nothing.
void DeleteInvoices(TDM& Dm, TInvoicesListKind Side, const QList<qint64>& IDs);
// "Выставить статус "принято"": today's server date in the incoming invoices IDs still without
// one; those already accepted keep their date.
void SetInvoicesAccepted(TDM& Dm, const QList<qint64>& IDs);
// The source of financing of the incoming invoices IDs; 0 clears it (NULL, never the id 0).
void SetInvoicesSourceOfFinance(TDM& Dm, const QList<qint64>& IDs, qint64 Finance);

// "Отправить в документ": every id to the first open window that collects such invoices; the
// warning "Не найдены открытые документы для вставки накладных" when there is none. True when
// handed over.
bool SendInvoicesToDocument(TInvoicesListKind Side, const QList<qint64>& IDs);

// A window that prints an invoice's packet: the outgoing or incoming invoice window. The wrapper does
// not own the window.
class IInvoicePacketWindow
{
public:
    virtual ~IInvoicePacketWindow() = default;
    virtual QWidget* Window() = 0;
    virtual void Open(qint64 ID) = 0;
    virtual void Print(qint64 Packet, const QString& Printer) = 0;
    virtual void Close() = 0;
};
using TInvoicePacketWindowFactory = std::function<std::unique_ptr<IInvoicePacketWindow>()>;

struct TPrintPacketsRun
{
    QList<qint64> IDs;
    qint64 DialogPacket = 0;
    bool OpenDoc = true;
    QString Printer;
};

// Prints the packet of every invoice (FindInvoicePrintPacket) in one window while it works; a
// failure is shown and leaves that window open, the next invoice getting a new one; an invoice
// without a packet gets the warning with its counterparty's name and, with OpenDoc, stays open in
// a window of its own. Returns the invoices printed.
int RunPrintPackets(TDM& Dm, TInvoicesListKind Side, const TPrintPacketsRun& Run, const TInvoicePacketWindowFactory& NewWindow,
                    IProgress* Progress);

// The values the automation scripts of a register get.
struct TInvoicesListScriptVars
{
    TDataSet* Dataset = nullptr;
    QString Order;
    QVariant MinDate, MaxDate;
    QString User;
    qint64 Org = 0;
    QString OrgName;
    qint64 Partner = 0; // consignee / consignor
    QString PartnerName;
    QString StorageList, OrgList, PartnerList, DocReasonList;
};

// The variables of an automation script: name and value, for the side.
QList<QPair<QString, QVariant>> InvoicesListScriptVariables(TInvoicesListKind Side, const TInvoicesListScriptVars& Vars,
                                                             const QString& ItemCaption, const QString& ItemFile);
// The item becomes its menu's default; the script runs with the variables (the error notices of
// a failed compile or run shown). False when it did not run.
bool RunInvoicesListScript(TInvoicesListKind Side, QAction* Item, const TInvoicesListScriptVars& Vars, QObject* Owner);

#endif // JOURNALS_INVOICESLISTOPS_H
