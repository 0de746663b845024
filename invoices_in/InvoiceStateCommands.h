// The MDLP and EGAIS commands of the invoice windows: the checks both windows make before an MDLP
// sending and the sending under a wait window that can be stopped; the incoming window's return to
// circulation (391) and its act of fixing barcodes in EGAIS.
#ifndef INVOICES_IN_INVOICESTATECOMMANDS_H
#define INVOICES_IN_INVOICESTATECOMMANDS_H

#include "invoices_in/InvoiceTalk.h"

#include <QList>
#include <QString>
#include <functional>

class IInvoiceEgaisClient;
class IInvoiceMdlpClient;
class TDM;
class TMyWait;

// What a window hands to its MDLP command.
struct TInvoiceMdlpState
{
    bool Changed = false;
    bool RowsOpen = false;
    int RowCount = 0;
    int MarksCount = 0;
    qint64 InvoiceID = 0;
    qint64 BasisID = 0;
    qint64 OrgID = 0;
    qint64 ConsigneeID = 0;
    QList<qint64> MarkIDs;
};

class TInvoiceMdlpCommandBase : public TInvoiceTalk
{
public:
    explicit TInvoiceMdlpCommandBase(TDM& Dm) : FDM(Dm) {}

    // The registered client unless given.
    IInvoiceMdlpClient* Client = nullptr;

protected:
    // The checks of both windows, in their order; true (with its notice) when one refuses.
    bool Refused(const TInvoiceMdlpState& State);
    // Runs the sending under a stoppable wait window; a stop and a failure become notices.
    void Send(const QString& WaitText, const std::function<void(TMyWait*)>& Sending);
    // "Функция недоступна в данном проекте." when the client is not there; true then.
    bool Unavailable(bool Available);
    // The notice for a basis without an MDLP document.
    void NotImplemented();
    IInvoiceMdlpClient* client();

    TDM& FDM;
};

// "МДЛП обмен" of the incoming window: only a return goes back into circulation (391).
class TInInvoiceMdlpCommand : public TInvoiceMdlpCommandBase
{
public:
    using TInvoiceMdlpCommandBase::TInvoiceMdlpCommandBase;
    // True when a sending was started (the caller reloads the marks).
    bool Execute(const TInvoiceMdlpState& State);
};

// "Отправить данные в ЕГАИС" of the incoming window: the act of fixing barcodes (3.8).
class TInInvoiceEgaisCommand : public TInvoiceTalk
{
public:
    explicit TInInvoiceEgaisCommand(TDM& Dm) : FDM(Dm) {}
    IInvoiceEgaisClient* Client = nullptr;
    // BasisComment: the basis name beside its picker, else the picker's text. True once sent.
    bool Execute(bool Changed, qint64 InvoiceID, const QString& BasisComment);

private:
    TDM& FDM;
};

// True while an MDLP client is registered.
bool InvoiceMdlpAvailable();
// True while an EGAIS client is registered.
bool InvoiceEgaisAvailable();

#endif // INVOICES_IN_INVOICESTATECOMMANDS_H
