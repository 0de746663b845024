#include "marking/EgaisOutClients.h"
#include "marking/EgaisOutUnit.h"

#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"

namespace {

TDM& egaisDM()
{
    if (!DM)
        throw Exception(QStringLiteral("Не найден модуль данных"));
    return *DM;
}

} // namespace

bool TEgaisOutClient::EgaisSendBarcodeFixAct(qint64 InInvoiceID)
{
    EgaisSendActFixBarCode(InInvoiceID);
    return false;
}

void TEgaisOutClient::EgaisSendOutWayBill(bool IsReturn, qint64 OutInvoiceID)
{
    ::EgaisSendOutWayBill(egaisDM(), IsReturn, OutInvoiceID);
}

void TEgaisOutClient::EgaisSendWriteOffAct(TDataSet* Positions, const QString& WriteOffType, const QString& Comment,
                                           const QDate& DateDoc, const QString& NumberDoc, qint64 InvoiceID)
{
    ::EgaisSendWriteOffAct(egaisDM(), Positions, WriteOffType, Comment, InvoiceID, NumberDoc, DateDoc);
}

bool TEgaisInvoiceConfirm::ExportEGAISInvoiceConfirm(qint64 ID, int AnswerType, const QString& Comment, QString& ResultText)
{
    return ::ExportEGAISInvoiceConfirm(egaisDM(), ID, AnswerType, Comment, ResultText);
}
