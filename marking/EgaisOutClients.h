// The EGAIS senders as the lower windows see them: the invoice windows' EGAIS commands
// (IInvoiceEgaisClient) and the import register's answer (IEgaisInvoiceConfirm), on the screen's
// data module. The program holds one TEgaisOutRegistration for its lifetime.
#ifndef MARKING_EGAISOUTCLIENTS_H
#define MARKING_EGAISOUTCLIENTS_H

#include "import/ImportAnswers.h"
#include "invoices_in/InvoiceStateClients.h"

class TEgaisOutClient : public IInvoiceEgaisClient
{
public:
    // Raises "not supported": the act of fixing barcodes is not built.
    bool EgaisSendBarcodeFixAct(qint64 InInvoiceID) override;
    void EgaisSendOutWayBill(bool IsReturn, qint64 OutInvoiceID) override;
    void EgaisSendWriteOffAct(TDataSet* Positions, const QString& WriteOffType, const QString& Comment, const QDate& DateDoc,
                              const QString& NumberDoc, qint64 InvoiceID) override;
};

class TEgaisInvoiceConfirm : public IEgaisInvoiceConfirm
{
public:
    bool ExportEGAISInvoiceConfirm(qint64 ID, int AnswerType, const QString& Comment, QString& ResultText) override;
};

class TEgaisOutRegistration
{
public:
    TEgaisOutRegistration() = default;
    TEgaisOutRegistration(const TEgaisOutRegistration&) = delete;
    TEgaisOutRegistration& operator=(const TEgaisOutRegistration&) = delete;

private:
    TEgaisOutClient m_client;
    TEgaisInvoiceConfirm m_confirm;
    TRegistration<IInvoiceEgaisClient> m_clientRegistration{&m_client};
    TRegistration<IEgaisInvoiceConfirm> m_confirmRegistration{&m_confirm};
};

#endif // MARKING_EGAISOUTCLIENTS_H
