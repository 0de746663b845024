// Print packets kept in the database: named lists of print forms (document type, variant caption,
// copies) per invoice kind (0 incoming, 1 outgoing), attachable to organisations. The document
// types, their pick-list names, the variant file masks and the report keys they print. No widgets.
#ifndef INVOICES_IN_PRINTPACKETSTORE_H
#define INVOICES_IN_PRINTPACKETSTORE_H

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class TFbDatabase;

struct TPrintPacketRow
{
    qint64 ID = 0;
    int DocType = 0;
    QString VarName; // the variant caption with its engine prefix
    int Copies = 0;
    bool operator==(const TPrintPacketRow&) const = default;
};

namespace PrintPacketStore {

// The pick-list names of the document types 1..12, in order.
QStringList DocTypeNames();
// The position of a pick-list name (1..12), 0 when it is not one.
int DocTypeOfName(const QString& Name);
QString DocTypeName(int DocType);
// The two file patterns of the variants offered for a type ("" outside 1..12).
QString DocTypeMask(int DocType, int InvType);
// The report key a type prints ("" for the invoice forms 1, 2 and for 7 and unknown types).
QString DocTypeReportKey(int DocType, int InvType);

// Packets of a kind as (name, id), in id order.
QList<QPair<QString, qint64>> Packets(TFbDatabase* DB, int InvType);
QList<TPrintPacketRow> Rows(TFbDatabase* DB, qint64 PacketID);
bool Exists(TFbDatabase* DB, qint64 PacketID);
QString Name(TFbDatabase* DB, qint64 PacketID);
// The packet attached to an organisation for a kind; 0 when none.
qint64 AttachedPacket(TFbDatabase* DB, int InvType, qint64 Org);
int AttachmentCount(TFbDatabase* DB, qint64 PacketID);

// Writes a packet and its rows in one transaction: PacketID 0 makes a new packet under Name (its id
// given by the database and read back), else the packet keeps its id and Name replaces its name;
// its stored rows are replaced by Rows in their order. Returns the packet's id; on a failure
// nothing is written.
qint64 Save(TFbDatabase* DB, qint64 PacketID, int InvType, const QString& Name, const QList<TPrintPacketRow>& Rows);
// Removes the packet (its rows and attachments go with it).
void Delete(TFbDatabase* DB, qint64 PacketID);
// Attaches the packet to the organisation for the kind in place of any other; Detach removes the
// organisation's attachment for the kind.
void Attach(TFbDatabase* DB, qint64 PacketID, qint64 Org, int InvType);
void Detach(TFbDatabase* DB, qint64 Org, int InvType);

} // namespace PrintPacketStore

#endif // INVOICES_IN_PRINTPACKETSTORE_H
