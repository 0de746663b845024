/*
 * Forwards the calls of both client interfaces to the free EGAIS functions, handing over the
 * global data module where one is needed. The leading :: selects the free function, since several
 * methods here carry the same name.
 */
#include "marking/EgaisOutClients.h"
#include "marking/EgaisOutUnit.h"

#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"

namespace egaisOutClients {
namespace {

// Checks DM on each call, so a send without a data module ends in an exception and not in a null
// dereference.
TDM& dataModule()
{
    if (!DM)
        throw Exception(QStringLiteral("Не найден модуль данных"));
    return *DM;
}

} // namespace
} // namespace egaisOutClients

bool TEgaisOutClient::EgaisSendBarcodeFixAct(qint64 InInvoiceID)
{
    // Nothing to send: the act counts as done.
    EgaisSendActFixBarCode(InInvoiceID);
    return true;
}

void TEgaisOutClient::EgaisSendOutWayBill(bool IsReturn, qint64 OutInvoiceID)
{
    ::EgaisSendOutWayBill(egaisOutClients::dataModule(), IsReturn, OutInvoiceID);
}

// The free function takes invoice id, number, date; this method receives them in reverse order.
void TEgaisOutClient::EgaisSendWriteOffAct(TDataSet* Positions, const QString& WriteOffType, const QString& Comment,
                                           const QDate& DateDoc, const QString& NumberDoc, qint64 InvoiceID)
{
    ::EgaisSendWriteOffAct(egaisOutClients::dataModule(), Positions, WriteOffType, Comment, InvoiceID, NumberDoc, DateDoc);
}

bool TEgaisInvoiceConfirm::ExportEGAISInvoiceConfirm(qint64 ID, int AnswerType, const QString& Comment, QString& ResultText)
{
    return ::ExportEGAISInvoiceConfirm(egaisOutClients::dataModule(), ID, AnswerType, Comment, ResultText);
}
