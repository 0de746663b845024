// Loading an exchange packet that a trade point sent back: the frame (checks, a connection of its
// own marked with the point's number, unpacking, reading every table before the first write,
// logging, stopping) and its first two steps, attributes of batches and marks of central incoming
// rows. The invoice steps are BDEPacketMerge.
#ifndef EXCHANGE_R7LOADBDEPACKETSUNIT_H
#define EXCHANGE_R7LOADBDEPACKETSUNIT_H

#include "core/Exception.h"
#include "exchange/BDEPacketTables.h"

#include <QHash>
#include <QString>

class TFbDatabase;
class IProgress;

class ExceptionLoadBDEPacket : public Exception
{
public:
    using Exception::Exception;
};

// The tables of a returning packet by lower-case name; a missing one reads as empty.
class TBDEPacketTables
{
public:
    const TPacketTable& operator[](const QString& Name) const;
    void Set(const QString& Name, TPacketTable Table) { m_tables.insert(Name.toLower(), std::move(Table)); }

private:
    QHash<QString, TPacketTable> m_tables;
    TPacketTable m_empty;
};

// The tables the loader reads.
const QStringList& BDEInboundTableNames();

// Folder + Name + ".dbf" when that file exists, else + ".db", else empty (letter case aside).
QString FindPacketTable(const QString& Folder, const QString& TableName);
// A Paradox (".db") or dBASE (".dbf") table read whole; any other extension raises
// "Не опознан тип таблицы в пакете BDE: " + the file name.
TPacketTable ReadPacketTable(const QString& FileName);
// Extracts every member of the zip into Folder. Members must be plain file names at the root:
// a path, "..", an absolute name or a folder refuses the packet before anything is written.
void ExtractBDEPacket(const QString& ZipName, const QString& Folder);
// Every known table of an extracted packet.
TBDEPacketTables ReadBDEPacketTables(const QString& Folder);

// Merges the packet FileName of trade point STID into the database of Source (through a
// connection of its own). Wait, when given, shows the progress and stops the load (EAbort).
void LoadBDEPacket(const TFbDatabase& Source, int STID, const QString& FileName, IProgress* Wait = nullptr);

#endif // EXCHANGE_R7LOADBDEPACKETSUNIT_H
