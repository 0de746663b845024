// Building an exchange packet for a trade point: the point's documents of a period (or of explicit
// id lists) and the reference books it needs, written as Paradox tables into a temporary folder,
// packed into a zip and put into the export folder under a temporary name, then renamed. One
// read-only snapshot transaction on a connection of its own reads everything.
#ifndef EXCHANGE_R7CREATEBDEPACKETSUNIT_H
#define EXCHANGE_R7CREATEBDEPACKETSUNIT_H

#include "core/Exception.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class TFbDatabase;
class IProgress;

class ExceptionCreateBDEPacket : public Exception
{
public:
    using Exception::Exception;
};

struct TBDEPacketParams
{
    int STID = 0;
    QString ExportDir;
    QDateTime DateStart;   // invalid: open
    QDateTime DateEnd;     // invalid: open
    bool FULL_REF = false;
    bool EXPORT_NOT_SHIPPED = false;
    QString InInvoicesIDs;
    QString OutInvoicesIDs;
    qint16 TableType = 0;
};

// The two letters that end a password of the legacy encoding (and stand alone for an empty one).
// Placeholder until the trade point's decoder gives the real ones.
inline constexpr char BDEPasswordMarker[] = "XX";

// The legacy password encoding: every byte b becomes 255 - b, then the marker's two bytes follow,
// replaced by the first and the last byte of the result when it is not empty.
QByteArray InvertBDEPassword(const QByteArray& S);

// A comma-separated list of invoice ids: each item a 64-bit integer (blanks around it allowed);
// anything else raises ExceptionCreateBDEPacket. Empty text gives an empty list.
QList<qint64> ParseBDEInvoiceIds(const QString& Text, const QString& What);

// Builds the packet; returns the zip's full name in ExportDir, or empty when Wait asked to stop.
QString CreateBDEPacket(const TFbDatabase& Source, const TBDEPacketParams& P, IProgress* Wait = nullptr);

// Update packets for all organisations: this system makes none and returns 0.
int GenerateUpdatePackets(QStringList& Errors, IProgress* Wait = nullptr);
// The command "create update packets for all organisations": the packets of GenerateUpdatePackets
// and a notice of the outcome (with ShowWait) or a notification of its errors (without).
void CreateUpdatePackets(bool ShowWait);

#endif // EXCHANGE_R7CREATEBDEPACKETSUNIT_H
