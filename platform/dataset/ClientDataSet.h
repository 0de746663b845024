// The in-memory client dataset: created from field definitions or loaded from a data packet,
// saved to files (".cds" in our binary form, ".xml" as an XML data packet) and streams.
#ifndef PLATFORM_DATASET_CLIENTDATASET_H
#define PLATFORM_DATASET_CLIENTDATASET_H

#include "platform/dataset/DataPacket.h"
#include "platform/dataset/DataSet.h"

#include <QByteArray>
#include <QIODevice>

class TClientDataSet : public TDataSet
{
    Q_OBJECT

public:
    explicit TClientDataSet(QObject* owner = nullptr);
    ~TClientDataSet() override;

    // An empty table from the fields (when the dataset has field objects) or from FieldDefs.
    void CreateDataSet();

    // Opening with a FileName loads the file; closing saves it when the records changed.
    const QString& FileName() const { return m_fileName; }
    void SetFileName(const QString& fileName) { m_fileName = fileName; }

    // Replaces structure and records with the file's (either form). An empty name means FileName.
    void LoadFromFile(const QString& fileName = QString());
    // dfBinary writes an XML packet when the name ends in ".xml". Written to a temporary file
    // first, so a failure leaves an existing file as it was.
    void SaveToFile(const QString& fileName = QString(), TDataPacketFormat format = dfBinary);
    void LoadFromStream(QIODevice& stream);
    void SaveToStream(QIODevice& stream, TDataPacketFormat format = dfBinary);

    // The packet in our binary form; assigning one replaces structure and records.
    QByteArray Data();
    void SetData(const QByteArray& packet);
    // The packet as XML text (dfXML).
    QString XMLData();
    void SetXMLData(const QString& xml);

protected:
    void InternalOpen() override;
    void InternalClose() override;

private:
    void LoadPacket(QByteArrayView packet);
    void ApplyContents(const TDataSetPacket::TContents& contents);
    static TDataSetPacket::TContents ReadFile(const QString& name);

    QString m_fileName;
    std::shared_ptr<TMemoryStorage> m_pending;
    qint64 m_pendingAutoInc = 1;
    bool m_savingOnClose = false;
};

#endif // PLATFORM_DATASET_CLIENTDATASET_H
