// Returning exchange packets: a zip of Paradox and dBASE tables, unpacked (plain names only) and
// every known table read as the loader reads it, before any database work.
#include "exchange/r7LoadBDEPacketsUnit.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString zip = fuzz::WriteFile(QStringLiteral("packet.zip"), QByteArrayView(data, qsizetype(size)));
    const QString parent = fuzz::FreshFolder(QStringLiteral("out"));
    const QString folder = parent + QStringLiteral("/packet");
    fuzz::Guarded([&] {
        ExtractBDEPacket(zip, folder);
        const TBDEPacketTables tables = ReadBDEPacketTables(folder);
        for (const QString& name : BDEInboundTableNames()) {
            const TPacketTable& t = tables[name];
            for (int r = 0; r < t.Count(); ++r)
                for (const QString& f : t.Fields)
                    fuzz::Keep(t.Text(r, f).size() + t.Int(r, f) + qsizetype(t.Float(r, f)) + t.Date(r, f).day());
        }
    });
    // Nothing lands outside the packet's own folder.
    if (QDir(folder).exists())
        fuzz::ExpectEntries(parent, {QStringLiteral("packet")});
    else
        fuzz::ExpectEntries(parent, {});
    fuzz::ExpectNoLinks(parent);
    return 0;
}
