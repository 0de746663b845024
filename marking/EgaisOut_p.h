// What the senders of EGAIS documents share: the schemas' namespaces, the packed archive and the
// rows of the export register around an upload.
#ifndef MARKING_EGAISOUT_P_H
#define MARKING_EGAISOUT_P_H

#include "marking/EgaisTransport.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

class TDM;

namespace egaisout {

// The namespaces of the regulator's published schemas.
QString SchemaUri(const QString& Name);
QString XsiUri();

// "yyyy_MM_dd_hhmmss" of now, for the names of log copies.
QString LogStamp();

// Why the module's answer is no acceptance, in the words of the act and the cheque ("Транспортный
// модуль вернул ошибку: " ...); empty for an answer with "url" (and "sign" when NeedSign).
QString RefusalText(const TEgaisUploadAnswer& Answer, bool NeedSign);

// A new zip archive of the items in their order.
QByteArray Zip(const QList<QPair<QString, QByteArray>>& Items);

// One row of export_docs_egais: a waybill's inserted and committed before its upload, completed
// after acceptance, removed (with its positions) on refusal; a write-off act's inserted whole, with
// its positions, after acceptance.
struct TRegisterRow
{
    qint64 ID = 0; // 0: the table's generator
    QString DocType;
    QVariant DateDoc, TimeDoc; // DateDoc null: the server's current date and time
    QString NumberDoc;
    qint64 OutInvoiceID = 0;   // 0: none
    QString TransportID;       // empty: none yet
    QByteArray PackData;       // the document alone until completed
    // Positions of an act: bregid, code, quantity (empty texts and 0 stored as NULL).
    struct TPosition { QString BRegID, Code; double Quantity = 0; };
    QList<TPosition> Positions;
};
// The row's ID.
qint64 InsertRegisterRow(TDM& Dm, const TRegisterRow& Row);
void CompleteRegisterRow(TDM& Dm, qint64 ID, const QString& TransportID, const QByteArray& PackData);
void RemoveRegisterRow(TDM& Dm, qint64 ID);

// Uploads Xml for a register row and judges the answer with the messages of the waybill and the
// write-off act; removes the row and throws on any failure, completes it on acceptance (the
// packed archive: Name + ".xml" and Name + "Answer.xml"). The transport id.
QString SendRecorded(TDM& Dm, qint64 RowID, const QString& Path, const QString& Name, const QByteArray& Xml);

} // namespace egaisout

#endif // MARKING_EGAISOUT_P_H
