// Data packets of client datasets: a dataset's structure and records as one block of bytes.
//
// Two forms:
// - the XML data packet (DATAPACKET/METADATA/FIELDS/FIELD + ROWDATA/ROW, values in attributes:
//   dates "20240115", date-times "20240115T13:45:00000", times "13:45:00000", Booleans "TRUE",
//   numbers with ".", memos as text, blobs as Base64). dfXML escapes every character beyond
//   ASCII as "&#NNNN;"; dfXMLUTF8 writes UTF-8. Packets with a change log (RowState, CHANGE_LOG)
//   are read as the data they end with.
// - our binary form ("OSTCDS" packet, little-endian, column by column):
//     "OSTCDS" 0x1A version(u8=1)
//     u32 field count; per field: str name, u16 TFieldType, i32 size, i32 precision,
//         u8 flags (1 required, 2 read-only, 4 hidden)
//     u32 index count; per index: str name, str fields, str descending fields,
//         str case-insensitive fields, u32 TIndexOptions
//     str current index name, str current index field names, i64 next auto-increment value
//     u32 count + u32 record numbers: the order of the current index (count 0 when none)
//     u32 record count; per field a column: null bits (1 = null, ceil(n/8) bytes), then
//       integers, money (ten-thousandths) and date-times (ms from 1899-12-30): n x i64;
//       floats n x f64; Booleans n x u8; texts n x u32 lengths then the UTF-16 characters;
//       blobs n x u32 lengths then the bytes.
//   (str = u32 count of UTF-16 units + the units.) The binary form is what ".cds" files hold
//   and what DataSetToBase64 encodes.
#ifndef PLATFORM_DATASET_DATAPACKET_H
#define PLATFORM_DATASET_DATAPACKET_H

#include "platform/dataset/DataSet.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <functional>
#include <memory>

class TMemoryStorage;

class TDataSetPacket
{
public:
    struct TContents
    {
        TFieldDefs FieldDefs;
        std::shared_ptr<TMemoryStorage> Storage;   // one slot per record, in order
        std::vector<TIndexDef> IndexDefs;
        QString IndexName;
        QString IndexFieldNames;
        qint64 AutoIncNext = 1;
        std::vector<int> Order;   // records in the order of the current index, when saved
    };
    using Sink = std::function<void(const char*, size_t)>;

    // Every record of the dataset (fetched to the end) in default order, or with visibleOnly the
    // records that pass its filter and range, in its current order; with its stored fields.
    static QByteArray Save(TDataSet& dataSet, TDataPacketFormat format, bool visibleOnly = false);
    // The same handed to the sink piece by piece.
    static void Save(TDataSet& dataSet, TDataPacketFormat format, const Sink& sink, bool visibleOnly = false);
    // Either form, told apart by its first bytes; throws an Exception for anything else.
    static TContents Load(QByteArrayView packet);
    // The same read from the device's current position to its end; a binary packet is read piece
    // by piece straight into the storage.
    static TContents Load(QIODevice& device);
    static bool IsBinary(QByteArrayView packet);

private:
    static std::vector<int> Records(const TDataSet& dataSet, bool visibleOnly);
    static void SaveBinary(TDataSet& dataSet, const std::vector<int>& records, bool visibleOnly, const Sink& sink);
    static QByteArray SaveXml(TDataSet& dataSet, const std::vector<int>& records, bool utf8);
    static TContents LoadBinary(QByteArrayView packet);
    static TContents LoadXml(const QByteArray& packet);
};

#endif // PLATFORM_DATASET_DATAPACKET_H
