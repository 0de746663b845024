// What the EGAIS documents window reads from one waiting document: its kind, identity, date,
// number, shipper, the count of its positions and the waybill's sum; and the name a document gets
// in the saved list's zip file.
#ifndef MARKING_SHOWEGAISDOCSFIELDS_H
#define MARKING_SHOWEGAISDOCSFIELDS_H

#include "core/Currency.h"

#include <QByteArray>
#include <QString>

struct TEgaisDocFields
{
    QString TypeDoc;     // "WayBill", "RegInfo", "Ticket", "Rests", "RestsShop"; empty for other kinds
    QString IdExtern;
    QString DateDoc;
    QString NumberDoc;
    QString NameOrg;
    QString IdOrgExtern;
    int RecCount = 0;
    Currency Summary;
};

// The fields of the document at Url (its kind from the address) read from Xml (UTF-8). Raises
// Exception when the document is not XML; a missing element leaves its field empty.
TEgaisDocFields ReadEgaisDocFields(const QString& Url, const QByteArray& Xml);

// The zip entry of a document: the last folder of its address, "_", the last part, ".xml"
// (".../WayBill_v4/123" gives "WayBill_v4_123.xml").
QString EgaisDocEntryName(const QString& Url);

#endif // MARKING_SHOWEGAISDOCSFIELDS_H
