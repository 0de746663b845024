#include "platform/dataset/ClientDataSet.h"

#include "core/Exception.h"
#include "platform/dataset/DataPacket.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <cstdio>
#include <cstring>

TClientDataSet::TClientDataSet(QObject* owner)
    : TDataSet(owner)
{
}

TClientDataSet::~TClientDataSet()
{
    ClearEvents();
    if (Active()) {
        try {
            Close();
        } catch (...) {
            qWarning().noquote() << "TClientDataSet: closing in the destructor:" << CurrentExceptionMessage();
        }
    }
}

void TClientDataSet::CreateDataSet()
{
    if (Active())
        Close();
    const TFieldDefs defs = StoredFieldDefs();
    if (defs.IsEmpty())
        throw Exception(QStringLiteral("Отсутствуют определения полей"));
    FieldDefs() = defs;
    m_pending = std::make_shared<TMemoryStorage>(defs);
    Open();
}

void TClientDataSet::InternalOpen()
{
    if (!m_pending && !m_fileName.isEmpty() && QFile::exists(m_fileName))
        ApplyContents(ReadFile(m_fileName));
    if (!m_pending)
        throw Exception(QStringLiteral("Отсутствует поставщик данных или пакет данных"));
    FieldDefs() = m_pending->Columns();
    SetStorage(m_pending);
    m_pending.reset();
    m_autoIncNext = m_pendingAutoInc;
    m_pendingAutoInc = 1;
}

void TClientDataSet::InternalClose()
{
    if (m_fileName.isEmpty() || !m_dirty || m_savingOnClose)
        return;
    m_savingOnClose = true;
    try {
        SaveToFile(m_fileName);
    } catch (...) {
        m_savingOnClose = false;
        throw;
    }
    m_savingOnClose = false;
}

void TClientDataSet::ApplyContents(const TDataSetPacket::TContents& c)
{
    FieldDefs() = c.FieldDefs;
    for (const QString& name : GetIndexNames())
        DeleteIndex(name);
    for (const TIndexDef& d : c.IndexDefs)
        AddIndex(d.Name, d.Fields, d.Options, d.DescFields, d.CaseInsFields);
    if (!c.IndexName.isEmpty())
        SetIndexName(c.IndexName);
    else
        SetIndexFieldNames(c.IndexFieldNames);
    m_pending = c.Storage;
    m_pendingAutoInc = c.AutoIncNext;
    m_presorted = c.Order;
    // Stored fields of this dataset that the packet lacks start out empty.
    for (int i = 0; i < FieldCount(); ++i) {
        const TField* f = Fields(i);
        if (f->IsDataField() && m_pending->Columns().IndexOf(f->FieldName()) < 0) {
            TFieldDef def(f->FieldName(), f->DataType(), f->Size());
            m_pending->AddColumn(def);
        }
    }
}

void TClientDataSet::LoadPacket(QByteArrayView packet)
{
    const TDataSetPacket::TContents c = TDataSetPacket::Load(packet);
    Close();
    ApplyContents(c);
    Open();
}

TDataSetPacket::TContents TClientDataSet::ReadFile(const QString& name)
{
    QFile file(name);
    if (!file.exists())
        throw Exception(QStringLiteral("Файл '%1' не найден").arg(name));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw Exception(QStringLiteral("Не удалось открыть файл '%1': %2").arg(name, file.errorString()));
    return TDataSetPacket::Load(file);
}

void TClientDataSet::LoadFromFile(const QString& fileName)
{
    const QString name = fileName.isEmpty() ? m_fileName : fileName;
    if (name.isEmpty())
        throw Exception(QStringLiteral("Не задано имя файла набора данных"));
    QFile file(name);
    if (!file.exists())
        throw Exception(QStringLiteral("Файл '%1' не найден").arg(name));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw Exception(QStringLiteral("Не удалось открыть файл '%1': %2").arg(name, file.errorString()));
    try {
        // Read piece by piece straight into the storage: the file is never held whole in memory.
        const TDataSetPacket::TContents c = TDataSetPacket::Load(file);
        Close();
        ApplyContents(c);
        Open();
    } catch (const Exception& e) {
        throw Exception(QStringLiteral("Не удалось загрузить файл '%1': %2").arg(name, e.message()));
    }
}

void TClientDataSet::SaveToFile(const QString& fileName, TDataPacketFormat format)
{
    const QString name = fileName.isEmpty() ? m_fileName : fileName;
    if (name.isEmpty())
        throw Exception(QStringLiteral("Не задано имя файла набора данных"));
    if (format == dfBinary && QFileInfo(name).suffix().compare(QLatin1String("xml"), Qt::CaseInsensitive) == 0)
        format = dfXML;
    // Written beside the file and moved over it when complete: a failure leaves the old file.
    const QString temp = name + QStringLiteral(".~tmp");
    QFile file(temp);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Exception(QStringLiteral("Не удалось создать файл '%1': %2").arg(name, file.errorString()));
    try {
        TDataSetPacket::Save(*this, format, [&file, &name](const char* p, size_t n) {
            if (file.write(p, qint64(n)) != qint64(n))
                throw Exception(QStringLiteral("Не удалось записать файл '%1': %2").arg(name, file.errorString()));
        });
        if (!file.flush())
            throw Exception(QStringLiteral("Не удалось записать файл '%1': %2").arg(name, file.errorString()));
        file.close();
        if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(name).constData()) != 0)
            throw Exception(QStringLiteral("Не удалось записать файл '%1': %2").arg(name, QString::fromLocal8Bit(std::strerror(errno))));
    } catch (...) {
        file.close();
        QFile::remove(temp);
        throw;
    }
    if (name == m_fileName)
        m_dirty = false;
}

void TClientDataSet::LoadFromStream(QIODevice& stream)
{
    const TDataSetPacket::TContents c = TDataSetPacket::Load(stream);
    Close();
    ApplyContents(c);
    Open();
}

void TClientDataSet::SaveToStream(QIODevice& stream, TDataPacketFormat format)
{
    TDataSetPacket::Save(*this, format, [&stream](const char* p, size_t n) {
        if (stream.write(p, qint64(n)) != qint64(n))
            throw Exception(QStringLiteral("Не удалось записать пакет данных: %1").arg(stream.errorString()));
    });
}

QByteArray TClientDataSet::Data()
{
    if (!Active())
        return QByteArray();
    return TDataSetPacket::Save(*this, dfBinary);
}

void TClientDataSet::SetData(const QByteArray& packet)
{
    if (packet.isEmpty()) {
        Close();
        return;
    }
    LoadPacket(packet);
}

QString TClientDataSet::XMLData()
{
    if (!Active())
        return QString();
    return QString::fromLatin1(TDataSetPacket::Save(*this, dfXML));
}

void TClientDataSet::SetXMLData(const QString& xml)
{
    if (xml.trimmed().isEmpty()) {
        Close();
        return;
    }
    // The text is already decoded: hand it on as UTF-8 whatever its declaration says.
    QString text = xml;
    static const QRegularExpression decl(QStringLiteral("^\\s*<\\?xml[^>]*\\?>"));
    text.replace(decl, QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    LoadPacket(text.toUtf8());
}
