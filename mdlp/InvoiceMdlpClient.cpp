/*
 * Turns a scheme number into the TMDLPUtils call for that scheme and hands the call's result back
 * unchanged.
 */
#include "mdlp/InvoiceMdlpClient.h"

#include "mdlp/MDLPUtilsUnit.h"

#include "core/Exception.h"

#include <QDateTime>

QString TInvoiceMdlpClient::SendScheme(int Scheme, qint64 InvoiceID, TMyWait* Wait)
{
    // The whole invoice, every mark, the operation time of the client's choice.
    const QDateTime now;
    // now is default-constructed and therefore an invalid QDateTime, not the current time; every
    // scheme below gets it as it is.
    switch (Scheme) {
    case 391:
        // Unlike the others, 391 takes a string after the first flag, left empty here.
        return TMDLPUtils::Outcome391(InvoiceID, true, QString(), false, false, false, now, Wait);
    case 415:
        return TMDLPUtils::Outcome415(InvoiceID, true, false, false, false, now, Wait);
    case 442:
        return TMDLPUtils::Outcome442(InvoiceID, true, false, false, false, now, Wait);
    case 512:
        return TMDLPUtils::Outcome512(InvoiceID, true, false, false, false, now, Wait);
    case 541:
        return TMDLPUtils::Outcome541(InvoiceID, true, false, false, false, now, Wait);
    case 552:
        return TMDLPUtils::Outcome552(InvoiceID, true, false, false, false, now, Wait);
    default:
        throw Exception(QStringLiteral("Неизвестная схема МДЛП: ") + QString::number(Scheme));
    }
}
