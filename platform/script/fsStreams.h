// The objects a script sees as TStream, TMemoryStream, TFileStream and TStringStream, and TList.
// Modules take streams as TfsStream and read or write them through Device(); a memory stream's
// bytes are at hand as Bytes().
#ifndef PLATFORM_SCRIPT_FSSTREAMS_H
#define PLATFORM_SCRIPT_FSSTREAMS_H

#include "core/kmStringUtilsCodePage.h"

#include <QBuffer>
#include <QFile>
#include <QObject>
#include <QVariantList>

class TfsStream : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QIODevice& Device() = 0;

    qint64 Position() { return Device().pos(); }
    void SetPosition(qint64 pos);
    qint64 Size() { return Device().size(); }
    virtual void SetSize(qint64 size) = 0;
    // Origin 0 from the start, 1 from the current position, 2 from the end; the new position.
    qint64 Seek(qint64 offset, int origin);
    // Up to count bytes from the position; fewer at the end.
    QByteArray ReadBytes(qint64 count);
    void WriteBytes(const QByteArray& bytes);
    // Count bytes of source from its position, or with count 0 all of it from its start.
    qint64 CopyFrom(TfsStream& source, qint64 count);
    // The whole contents, the position left as it was.
    QByteArray ReadAll();
};

class TfsMemoryStream : public TfsStream
{
    Q_OBJECT
public:
    explicit TfsMemoryStream(QObject* parent = nullptr);
    // Over a buffer that another object owns (a client's document), opened for reading and
    // writing when it is not open; the stream must not outlive it.
    explicit TfsMemoryStream(QBuffer& External, QObject* parent = nullptr);
    QIODevice& Device() override { return *m_buffer; }
    void SetSize(qint64 size) override;
    QByteArray& Bytes() { return m_buffer->buffer(); }
    void Clear();
    // Replaces the contents; the position goes to 0.
    void SetBytes(const QByteArray& bytes);

private:
    QBuffer m_own;
    QBuffer* m_buffer = &m_own;
};

// Mode as the platform gives it: fmCreate ($FF00) creates or truncates; else the low bits 0 read,
// 1 write, 2 read and write (the share bits are ignored).
class TfsFileStream : public TfsStream
{
    Q_OBJECT
public:
    static constexpr int fmCreate = 0xFF00;
    TfsFileStream(const QString& fileName, int mode, QObject* parent = nullptr);
    QIODevice& Device() override { return m_file; }
    void SetSize(qint64 size) override;
    QString FileName() const { return m_file.fileName(); }

private:
    QFile m_file;
};

// A memory stream holding a text in a code page: 0 (the system's, 1251), 1251, 866, 20866
// (KOI8-R), 65001 (UTF-8), 1200 (UTF-16LE).
class TfsStringStream : public TfsMemoryStream
{
    Q_OBJECT
public:
    TfsStringStream(const QString& text, int codePage, QObject* parent = nullptr);
    const TTextEncoding& Encoding() const { return m_encoding; }
    QString DataString() { return m_encoding.GetString(Bytes()); }
    QString ReadString(qint64 count) { return m_encoding.GetString(ReadBytes(count)); }
    void WriteString(const QString& text) { WriteBytes(m_encoding.GetBytes(text)); }

private:
    TTextEncoding m_encoding;
};

// The code page's encoding; throws for one this program does not know.
TTextEncoding fsCodePageEncoding(int codePage);

// TList: items of any kind (objects, numbers) by position.
class TfsList : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    QVariantList Items;
};

#endif // PLATFORM_SCRIPT_FSSTREAMS_H
