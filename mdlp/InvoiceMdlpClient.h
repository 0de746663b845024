// The MDLP client as the invoice windows' "МДЛП обмен" sees it (IInvoiceMdlpClient): each scheme
// of an invoice's marks with the command's options. The program holds one
// TInvoiceMdlpClientRegistration for its lifetime.
#ifndef MDLP_INVOICEMDLPCLIENT_H
#define MDLP_INVOICEMDLPCLIENT_H

#include "invoices_in/InvoiceStateClients.h"

class TInvoiceMdlpClient : public IInvoiceMdlpClient
{
public:
    // An unknown scheme raises Exception.
    QString SendScheme(int Scheme, qint64 InvoiceID, TMyWait* Wait) override;
};

class TInvoiceMdlpClientRegistration
{
public:
    TInvoiceMdlpClientRegistration() = default;
    TInvoiceMdlpClientRegistration(const TInvoiceMdlpClientRegistration&) = delete;
    TInvoiceMdlpClientRegistration& operator=(const TInvoiceMdlpClientRegistration&) = delete;

private:
    TInvoiceMdlpClient m_client;
    TRegistration<IInvoiceMdlpClient> m_registration{&m_client};
};

#endif // MDLP_INVOICEMDLPCLIENT_H
