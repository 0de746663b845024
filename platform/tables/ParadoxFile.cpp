#include "platform/tables/ParadoxFile.h"

#include "core/Exception.h"
#include "platform/dataset/DBValues.h"
#include "platform/tables/TableStorage.h"
#include "platform/tables/TableTypes.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
extern "C" {
#include <paradox.h>
}

namespace {

// Day numbers of pxlib count from 1 January of year 0 (the serial day number minus 1721425).
constexpr long SdnShift = 1721425;
// Values beyond these are damage: a timestamp after 31 December 9999 (day 3652059 from year 0),
// money beyond what 64 bits hold in ten-thousandths.
constexpr double MaxTimestamp = 3652060.0 * double(MSecsPerDay);
constexpr double MaxCurrency = 9.2e14;

struct PxErrors
{
    QString last;
};

void PxErrorHandler(pxdoc_t*, int type, const char* msg, void* data)
{
    if (type == PX_Warning || !data)
        return;
    static_cast<PxErrors*>(data)->last = QString::fromLocal8Bit(msg);
}

// A table or blob file while pxlib writes it: in memory, so that pxlib's many small seeks and
// reads of block headers per record and per blob cost no system calls; written to disk when
// complete.
class MemFile
{
public:
    explicit MemFile(bool ForReading = false)
    {
        cookie_io_functions_t io{};
        io.read = [](void* c, char* buf, size_t size) -> ssize_t {
            auto* m = static_cast<MemFile*>(c);
            const qint64 n = std::clamp<qint64>(qint64(m->m_data.size()) - m->m_pos, 0, qint64(size));
            std::memcpy(buf, m->m_data.data() + m->m_pos, size_t(n));
            m->m_pos += n;
            return ssize_t(n);
        };
        io.write = [](void* c, const char* buf, size_t size) -> ssize_t {
            auto* m = static_cast<MemFile*>(c);
            if (m->m_pos + qint64(size) > qint64(m->m_data.size()))
                m->m_data.resize(size_t(m->m_pos) + size);
            std::memcpy(m->m_data.data() + m->m_pos, buf, size);
            m->m_pos += qint64(size);
            return ssize_t(size);
        };
        io.seek = [](void* c, off64_t* offset, int whence) -> int {
            auto* m = static_cast<MemFile*>(c);
            const qint64 base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->m_pos : qint64(m->m_data.size());
            if (base + *offset < 0)
                return -1;
            m->m_pos = base + *offset;
            *offset = m->m_pos;
            return 0;
        };
        io.close = [](void*) -> int { return 0; };
        m_fp = fopencookie(this, "w+", io);
        // Unbuffered while pxlib writes through both the stream and Attach's functions; a file
        // to read gets a buffer for pxlib's reads of the header and block heads through the
        // stream (one byte a call without), and every read after Attach goes around it.
        if (m_fp)
            setvbuf(m_fp, nullptr, ForReading ? _IOFBF : _IONBF, ForReading ? 0x1000 : 0);
    }
    ~MemFile()
    {
        if (m_fp)
            std::fclose(m_fp);
    }
    MemFile(const MemFile&) = delete;
    MemFile& operator=(const MemFile&) = delete;

    FILE* fp() const { return m_fp; }
    // Takes the bytes of a file to read; false when it cannot be read.
    bool ReadFrom(const QString& fileName)
    {
        QFile f(fileName);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        const QByteArray bytes = f.readAll();
        if (f.error() != QFileDevice::NoError)
            return false;
        m_data.assign(bytes.constData(), bytes.constData() + bytes.size());
        m_pos = 0;
        return true;
    }
    // Points pxlib's stream at the buffer directly, past the stdio layer (its locks and calls on
    // every small read and write of the header, rewritten with each record).
    void Attach(pxstream_t* s)
    {
        s->s.stream = this;
        s->read = [](pxdoc_t*, pxstream_t* st, size_t size, void* buf) -> size_t {
            auto* m = static_cast<MemFile*>(st->s.stream);
            const qint64 n = std::clamp<qint64>(qint64(m->m_data.size()) - m->m_pos, 0, qint64(size));
            std::memcpy(buf, m->m_data.data() + m->m_pos, size_t(n));
            m->m_pos += n;
            return size_t(n);
        };
        s->write = [](pxdoc_t*, pxstream_t* st, size_t size, void* buf) -> size_t {
            auto* m = static_cast<MemFile*>(st->s.stream);
            if (m->m_pos + qint64(size) > qint64(m->m_data.size()))
                m->m_data.resize(size_t(m->m_pos) + size);
            std::memcpy(m->m_data.data() + m->m_pos, buf, size);
            m->m_pos += qint64(size);
            return size;
        };
        s->seek = [](pxdoc_t*, pxstream_t* st, long offset, int whence) -> int {
            auto* m = static_cast<MemFile*>(st->s.stream);
            const qint64 base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->m_pos : qint64(m->m_data.size());
            if (base + offset < 0)
                return -1;
            m->m_pos = base + offset;
            return 0;
        };
        s->tell = [](pxdoc_t*, pxstream_t* st) -> long { return long(static_cast<MemFile*>(st->s.stream)->m_pos); };
    }
    // The file's bytes, for writing data blocks in place.
    std::vector<char>& Data() { return m_data; }
    void WriteTo(const QString& fileName) const
    {
        QFile f(fileName);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || f.write(m_data.data(), qint64(m_data.size())) != qint64(m_data.size()) || !f.flush())
            throw Exception(QStringLiteral("Не удалось записать файл %1: %2")
                                .arg(QDir::toNativeSeparators(fileName), f.errorString()));
    }

private:
    FILE* m_fp = nullptr;
    std::vector<char> m_data;
    qint64 m_pos = 0;
};

// One pxlib document, closed and freed with the object.
class PxDoc
{
public:
    explicit PxDoc(const QString& fileName) : m_fileName(fileName)
    {
        static const bool booted = [] { PX_boot(); return true; }();
        Q_UNUSED(booted);
        m_doc = PX_new2(PxErrorHandler, nullptr, nullptr, nullptr);
        if (!m_doc)
            throw Exception(QStringLiteral("Не удалось создать объект таблицы Paradox"));
        m_doc->errorhandler_user_data = &m_errors;
        m_doc->warnings = 0;
    }
    ~PxDoc()
    {
        Close();
        PX_delete(m_doc);
    }
    // Closes the blob file and the document (pxlib writes the header then).
    void Close()
    {
        if (m_blob) {
            PX_close_blob(m_blob);
            PX_delete_blob(m_blob);
            m_doc->px_blob = nullptr;
            m_blob = nullptr;
        }
        if (m_open)
            PX_close(m_doc);
        m_open = false;
    }
    PxDoc(const PxDoc&) = delete;
    PxDoc& operator=(const PxDoc&) = delete;

    pxdoc_t* operator->() const { return m_doc; }
    pxdoc_t* get() const { return m_doc; }
    void SetOpen() { m_open = true; }
    [[noreturn]] void Fail(const QString& what) const
    {
        QString text = QStringLiteral("Ошибка таблицы %1: %2").arg(QDir::toNativeSeparators(m_fileName), what);
        if (!m_errors.last.isEmpty())
            text += QStringLiteral(" (%1)").arg(m_errors.last);
        throw Exception(text);
    }
    void SetBlob(pxblob_t* blob) { m_blob = blob; }

private:
    QString m_fileName;
    pxdoc_t* m_doc = nullptr;
    pxblob_t* m_blob = nullptr;
    bool m_open = false;
    PxErrors m_errors;
};

TFieldType TypeOfPx(const pxfield_t& f, int& size)
{
    size = 0;
    switch (f.px_ftype) {
    case pxfAlpha: size = f.px_flen; return ftString;
    case pxfDate: return ftDate;
    case pxfShort: return ftSmallint;
    case pxfLong: return ftInteger;
    case pxfAutoInc: return ftAutoInc;
    case pxfCurrency: return ftCurrency;
    case pxfNumber: return ftFloat;
    case pxfLogical: return ftBoolean;
    case pxfMemoBLOb: return ftMemo;
    case pxfFmtMemoBLOb: return ftFmtMemo;
    case pxfBLOb: case pxfOLE: case pxfGraphic: return ftBlob;
    case pxfTime: return ftTime;
    case pxfTimestamp: return ftDateTime;
    case pxfBCD:
        if (f.px_fdc == 0)
            return ftLargeint;
        size = f.px_fdc;
        return ftBCD;
    case pxfBytes: size = f.px_flen; return ftBytes;
    default: return ftUnknown;
    }
}

// A decimal text as an integer scaled by 10^scale (digits beyond it rounded half away from zero);
// false when it is not a number or does not fit.
bool ParseDecimal(const QByteArray& text, int scale, qint64& out)
{
    QByteArray t = text;
    bool neg = false;
    if (t.startsWith('-') || t.startsWith('+')) {
        neg = t[0] == '-';
        t.remove(0, 1);
    }
    const int dot = t.indexOf('.');
    const QByteArray whole = dot < 0 ? t : t.left(dot);
    QByteArray frac = dot < 0 ? QByteArray() : t.mid(dot + 1);
    if (whole.isEmpty() && frac.isEmpty())
        return false;
    __int128 v = 0;
    for (char ch : whole) {
        if (ch < '0' || ch > '9')
            return false;
        v = v * 10 + (ch - '0');
    }
    for (int i = 0; i < scale; ++i) {
        const char ch = i < frac.size() ? frac[i] : '0';
        if (ch < '0' || ch > '9')
            return false;
        v = v * 10 + (ch - '0');
    }
    if (frac.size() > scale && frac[scale] >= '5')
        v += 1;
    if (neg)
        v = -v;
    if (v > INT64_MAX || v < INT64_MIN)
        return false;
    out = qint64(v);
    return true;
}

QString FindCaseInsensitive(const QString& fileName)
{
    if (QFileInfo::exists(fileName))
        return fileName;
    const QFileInfo fi(fileName);
    const QStringList entries = fi.dir().entryList(QDir::Files);
    for (const QString& e : entries)
        if (e.compare(fi.fileName(), Qt::CaseInsensitive) == 0)
            return fi.dir().filePath(e);
    return QString();
}

bool HasBlobFields(const pxdoc_t* doc)
{
    const pxhead_t* h = doc->px_head;
    for (int i = 0; i < h->px_numfields; ++i) {
        const char t = h->px_fields[i].px_ftype;
        if (t == pxfMemoBLOb || t == pxfFmtMemoBLOb || t == pxfBLOb || t == pxfOLE || t == pxfGraphic)
            return true;
    }
    return false;
}

// The length a field of the type takes in a record (for BCD the header gives the decimals), or 0
// when the type is unknown or the length does not fit it.
int PxFieldLength(quint8 type, quint8 size)
{
    switch (type) {
    case pxfAlpha: case pxfBytes: return size;
    case pxfDate: case pxfLong: case pxfAutoInc: case pxfTime: return size == 4 ? 4 : 0;
    case pxfShort: return size == 2 ? 2 : 0;
    case pxfCurrency: case pxfNumber: case pxfTimestamp: return size == 8 ? 8 : 0;
    case pxfLogical: return size == 1 ? 1 : 0;
    case pxfBCD: return size <= 32 ? 17 : 0;
    // A blob field ends with its 10-byte pointer (see ReadBlob).
    case pxfMemoBLOb: case pxfFmtMemoBLOb: case pxfBLOb: case pxfOLE: case pxfGraphic: return size >= 10 ? size : 0;
    default: return 0;
    }
}

// Checks what pxlib trusts in a table file before it opens it (it reads out of bounds or loops
// forever on a header that lies): the sizes of header, record and block against each other and
// the file, the field types and lengths against the record, and the chain of data blocks (each
// block in the file, none twice, their records holding the header's count). Empty when sound.
QString PxHeaderFault(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return f.errorString();
    const qint64 fileSize = f.size();
    const QByteArray head = f.read(0x78);
    if (head.size() < 0x58)
        return QStringLiteral("заголовок короче %1 байт").arg(0x58);
    const char* h = head.constData();
    const int recordSize = qFromLittleEndian<quint16>(h + 0x00);
    const int headerSize = qFromLittleEndian<quint16>(h + 0x02);
    const quint8 fileType = quint8(h[0x04]);
    const int blockSize = quint8(h[0x05]) * 0x400;
    const qint32 numRecords = qFromLittleEndian<qint32>(h + 0x06);
    const int fileBlocks = qFromLittleEndian<quint16>(h + 0x0C);
    const int firstBlock = qFromLittleEndian<quint16>(h + 0x0E);
    const int numFields = qFromLittleEndian<qint16>(h + 0x21);
    const quint8 version = quint8(h[0x39]);
    if (fileType != pxfFileTypIndexDB && fileType != pxfFileTypNonIndexDB)
        return QStringLiteral("тип файла %1").arg(fileType);
    if (version < 3 || version > 15)
        return QStringLiteral("версия файла %1").arg(version);
    // Tables of version 4.0 and later have a second part of the header before the fields.
    const int fieldsAt = version >= 5 && version <= 12 ? 0x78 : 0x58;
    if (head.size() < fieldsAt)
        return QStringLiteral("заголовок короче %1 байт").arg(fieldsAt);
    // pxlib deciphers the blocks of an encrypted table as it reads them: they cannot be checked
    // here (nor its blobs read).
    quint32 encryption = qFromLittleEndian<quint32>(h + 0x25);
    if (encryption == 0xFF00FF00u)
        encryption = fieldsAt == 0x78 ? qFromLittleEndian<quint32>(h + 0x5C) : 0;
    if (encryption != 0)
        return QStringLiteral("таблица зашифрована");
    if (blockSize < 0x400 || blockSize > 32 * 0x400)
        return QStringLiteral("размер блока %1").arg(blockSize);
    if (recordSize < 1 || recordSize > blockSize - 6)
        return QStringLiteral("размер записи %1 при размере блока %2").arg(recordSize).arg(blockSize);
    if (headerSize > fileSize)
        return QStringLiteral("заголовок (%1 байт) длиннее файла (%2 байт)").arg(headerSize).arg(fileSize);
    if (numFields < 1 || fieldsAt + numFields * 2 + 4 > headerSize)
        return QStringLiteral("число полей %1 при размере заголовка %2").arg(numFields).arg(headerSize);
    if (!f.seek(fieldsAt))
        return f.errorString();
    const QByteArray infos = f.read(numFields * 2);
    if (infos.size() != numFields * 2)
        return QStringLiteral("заголовок обрывается");
    int sum = 0;
    for (int i = 0; i < numFields; ++i) {
        const quint8 type = quint8(infos[2 * i]);
        const quint8 size = quint8(infos[2 * i + 1]);
        const int length = PxFieldLength(type, size);
        if (length == 0)
            return QStringLiteral("поле %1: тип %2 длиной %3").arg(i + 1).arg(type).arg(size);
        sum += length;
    }
    if (sum != recordSize)
        return QStringLiteral("сумма длин полей %1 не равна размеру записи %2").arg(sum).arg(recordSize);
    if (numRecords < 0 || firstBlock > fileBlocks)
        return QStringLiteral("число записей %1, первый блок %2 из %3").arg(numRecords).arg(firstBlock).arg(fileBlocks);
    // The chain of data blocks, each a header (next block, previous block, size of the records
    // after the first) and records.
    std::vector<bool> seen(size_t(fileBlocks) + 1, false);
    qint64 records = 0;
    for (int block = firstBlock; block != 0;) {
        if (block > fileBlocks || seen[size_t(block)])
            return QStringLiteral("цепочка блоков данных нарушена (блок %1)").arg(block);
        seen[size_t(block)] = true;
        const qint64 at = headerSize + qint64(block - 1) * blockSize;
        char bh[6];
        if (!f.seek(at) || f.read(bh, 6) != 6)
            return QStringLiteral("блок данных %1 за концом файла").arg(block);
        const int inBlock = qFromLittleEndian<qint16>(bh + 4) / recordSize + 1;
        if (inBlock < 0 || inBlock > (blockSize - 6) / recordSize || at + 6 + qint64(inBlock) * recordSize > fileSize)
            return QStringLiteral("блок данных %1: неверное число записей").arg(block);
        records += inBlock;
        block = qFromLittleEndian<quint16>(bh);
    }
    if (numRecords > records)
        return QStringLiteral("в заголовке %1 записей, в блоках данных %2").arg(numRecords).arg(records);
    return QString();
}

// pxlib reads the table from memory: through a file it seeks before every record.
void OpenForReading(PxDoc& doc, const QString& fileName, MemFile& mem)
{
    if (!QFileInfo::exists(fileName))
        doc.Fail(QStringLiteral("файл не найден"));
    if (const QString fault = PxHeaderFault(fileName); !fault.isEmpty())
        doc.Fail(QStringLiteral("это не таблица Paradox или файл повреждён: %1").arg(fault));
    if (!mem.fp() || !mem.ReadFrom(fileName))
        doc.Fail(QStringLiteral("не удалось прочитать файл"));
    if (PX_open_fp(doc.get(), mem.fp()) < 0)
        doc.Fail(QStringLiteral("это не таблица Paradox или файл повреждён"));
    doc.SetOpen();
    mem.Attach(doc->px_stream);
}

// Blobs are read here, not by pxlib: its reader overruns its stack on blob files whose size is a
// whole number of 4 kB blocks (as every file of the engine is). A blob field ends with its
// pointer: offset (4 bytes: the block's file offset, and in the low byte the entry of a
// sub-allocated block, 0xFF for a block of its own), length (4) and modification number (2); the
// bytes before it hold the blob's first bytes, and the whole blob when it fits there. The blob
// is read only when its length fits the place its block gives it.
QByteArray ReadBlob(const QByteArray* mb, QByteArrayView field, bool& ok)
{
    ok = false;
    if (field.size() < 10)
        return QByteArray();
    ok = true;
    const qsizetype leader = field.size() - 10;
    const quint32 offset = qFromLittleEndian<quint32>(field.data() + leader);
    const quint32 length = qFromLittleEndian<quint32>(field.data() + leader + 4);
    if (length == 0)
        return QByteArray();
    if (length <= quint64(leader))
        return QByteArray(field.data(), qsizetype(length));
    ok = false;
    if (!mb)
        return QByteArray();
    const qint64 size = mb->size();
    const char* const bytes = mb->constData();
    const qint64 block = offset & 0xFFFFFF00u;
    const int index = int(offset & 0xFF);
    if (block <= 0 || block + 9 > size)
        return QByteArray();
    const char* const head = bytes + block;
    const quint8 type = quint8(head[0]);
    qint64 dataPos = 0;
    qint64 room = 0;   // bytes the block keeps for the blob
    if (index == 0xFF) {
        // A blob of its own: the count of its 4 kB blocks, then its length.
        if (type != 2 || qFromLittleEndian<quint32>(head + 3) != length)
            return QByteArray();
        dataPos = block + 9;
        room = qint64(qFromLittleEndian<quint16>(head + 1)) * 0x1000 - 9;
    } else {
        // One of a block's small blobs: its entry holds its place and its length, in 16-byte units.
        const qint64 entryPos = block + 12 + qint64(index) * 5;
        if (type != 3 || entryPos + 5 > size)
            return QByteArray();
        const char* const entry = bytes + entryPos;
        if (quint8(entry[0]) == 0)
            return QByteArray();
        dataPos = block + 16 * qint64(quint8(entry[0]));
        room = std::min<qint64>(16 * qint64(quint8(entry[1])), block + 0x1000 - dataPos);
    }
    if (qint64(length) > room || dataPos + qint64(length) > size)
        return QByteArray();
    ok = true;
    return QByteArray(bytes + dataPos, qsizetype(length));
}

TParadoxFile::TInfo InfoOf(PxDoc& doc, TTextEncoding& enc)
{
    TParadoxFile::TInfo info;
    const pxhead_t* h = doc->px_head;
    info.Level = std::max(3, h->px_fileversion / 10);
    info.CodePage = h->px_doscodepage > 0 ? h->px_doscodepage : 1251;
    info.PrimaryKeyFields = h->px_primarykeyfields;
    enc = EncodingOfCodePage(info.CodePage);
    for (int i = 0; i < h->px_numfields; ++i) {
        const pxfield_t& f = h->px_fields[i];
        int size = 0;
        const TFieldType type = TypeOfPx(f, size);
        const QString name = enc.GetString(QByteArrayView(f.px_fname));
        if (type == ftUnknown)
            doc.Fail(QStringLiteral("неизвестный тип поля %1 (%2)").arg(name).arg(int(f.px_ftype)));
        info.Fields.Add(name, type, size);
    }
    return info;
}

} // namespace

QString TParadoxFile::BlobFileName(const QString& fileName)
{
    const QFileInfo fi(fileName);
    const bool lower = !fi.suffix().isEmpty() && fi.suffix() == fi.suffix().toLower();
    const QString base = fi.suffix().isEmpty() ? fi.fileName() : fi.completeBaseName();
    return fi.dir().filePath(base + (lower ? QStringLiteral(".mb") : QStringLiteral(".MB")));
}

TParadoxFile::TInfo TParadoxFile::ReadInfo(const QString& fileName)
{
    MemFile mem(true);
    PxDoc doc(fileName);
    OpenForReading(doc, fileName, mem);
    TTextEncoding enc;
    return InfoOf(doc, enc);
}

namespace {

// Records read in order through pxlib in linear time. pxlib finds record r by walking its index
// of data blocks from the first block, adding up their record counts: every record costs a walk
// over the blocks before it, and a table of 100,000 records some 1.7 billion instructions. The
// index that pxlib sees is narrowed to start at the block of the next record (the walk then stops
// at its first entry); the whole index is given back before pxlib frees it.
class TSequentialRecords
{
public:
    explicit TSequentialRecords(pxdoc_t* doc)
        : m_doc(doc), m_index(static_cast<pxpindex_t*>(doc->px_indexdata)), m_count(doc->px_indexdatalen)
    {
    }
    ~TSequentialRecords()
    {
        m_doc->px_indexdata = m_index;
        m_doc->px_indexdatalen = m_count;
    }
    TSequentialRecords(const TSequentialRecords&) = delete;
    TSequentialRecords& operator=(const TSequentialRecords&) = delete;

    // Reads record r; r grows by one from 0 call by call.
    bool Read(int r, char* data)
    {
        if (!m_index)
            return PX_get_record(m_doc, r, data);
        // The same walk as pxlib's: entries of level 1 only, each holding numrecords records.
        while (m_first < m_count
               && (m_index[m_first].level != 1 || r - m_before >= m_index[m_first].numrecords)) {
            if (m_index[m_first].level == 1)
                m_before += m_index[m_first].numrecords;
            ++m_first;
        }
        m_doc->px_indexdata = m_index + m_first;
        m_doc->px_indexdatalen = m_count - m_first;
        return PX_get_record(m_doc, r - m_before, data);
    }

private:
    pxdoc_t* m_doc;
    pxpindex_t* m_index;
    int m_count;
    int m_first = 0;    // the entry of the block that holds the next record
    int m_before = 0;   // records of the blocks before it
};

} // namespace

TParadoxFile::TInfo TParadoxFile::Load(const QString& fileName, TTableStorage& st)
{
    MemFile mem(true);
    PxDoc doc(fileName);
    OpenForReading(doc, fileName, mem);
    TTextEncoding enc;
    TInfo info = InfoOf(doc, enc);
    st.Define(info.Fields);
    st.SetLoading(true);
    const pxhead_t* h = doc->px_head;
    const int n = PX_get_num_records(doc.get());
    std::vector<char> rec(size_t(PX_get_recordsize(doc.get())));
    std::vector<int> offsets;
    int off = 0;
    for (int i = 0; i < h->px_numfields; ++i) {
        offsets.push_back(off);
        off += h->px_fields[i].px_flen;
    }
    if (off > int(rec.size()))
        doc.Fail(QStringLiteral("поля длиннее записи"));
    // The blob file is read whole: blobs are then taken from memory, not by seeks and reads.
    std::optional<QByteArray> mbBytes;
    if (HasBlobFields(doc.get())) {
        const QString mb = FindCaseInsensitive(BlobFileName(fileName));
        if (!mb.isEmpty()) {
            QFile mbFile(mb);
            if (!mbFile.open(QIODevice::ReadOnly))
                doc.Fail(QStringLiteral("не удалось открыть файл %1").arg(QFileInfo(mb).fileName()));
            mbBytes = mbFile.readAll();
            if (mbFile.error() != QFileDevice::NoError)
                doc.Fail(QStringLiteral("не удалось прочитать файл %1").arg(QFileInfo(mb).fileName()));
        }
    }
    auto badValue = [&](const pxfield_t& f, int r) {
        doc.Fail(QStringLiteral("недопустимое значение поля %1 записи %2")
                     .arg(enc.GetString(QByteArrayView(f.px_fname))).arg(r + 1));
    };
    st.Reserve(n);
    TSequentialRecords records(doc.get());
    for (int r = 0; r < n; ++r) {
        if (!records.Read(r, rec.data()))
            doc.Fail(QStringLiteral("не удалось прочитать запись %1").arg(r + 1));
        const int slot = st.AppendSlot();
        st.SetRecNo(slot, r);
        for (int c = 0; c < h->px_numfields; ++c) {
            const pxfield_t& f = h->px_fields[c];
            char* p = rec.data() + offsets[size_t(c)];
            // An empty field is all zero bytes; pxlib reads such numbers as values.
            if (f.px_ftype != pxfMemoBLOb && f.px_ftype != pxfFmtMemoBLOb && f.px_ftype != pxfBLOb
                && f.px_ftype != pxfOLE && f.px_ftype != pxfGraphic && f.px_ftype != pxfBytes
                && std::all_of(p, p + f.px_flen, [](char ch) { return ch == 0; })) {
                st.SetNull(slot, c);
                continue;
            }
            switch (f.px_ftype) {
            case pxfAlpha: {
                char* v = nullptr;
                if (PX_get_data_alpha(doc.get(), p, f.px_flen, &v) > 0 && v) {
                    st.SetString(slot, c, enc.GetString(QByteArrayView(v)));
                    doc->free(doc.get(), v);
                } else {
                    st.SetNull(slot, c);
                }
                break;
            }
            case pxfDate: {
                long v = 0;
                if (PX_get_data_long(doc.get(), p, 4, &v) > 0) {
                    int y = 0, m = 0, d = 0;
                    PX_SdnToGregorian(v + SdnShift, &y, &m, &d);
                    const QDate date(y, m, d);
                    if (!date.isValid())
                        badValue(f, r);
                    st.SetInt(slot, c, DateToStoredMs(date));
                } else {
                    st.SetNull(slot, c);
                }
                break;
            }
            case pxfShort: {
                short v = 0;
                PX_get_data_short(doc.get(), p, 2, &v) > 0 ? st.SetInt(slot, c, v) : st.SetNull(slot, c);
                break;
            }
            case pxfLong: case pxfAutoInc: {
                long v = 0;
                PX_get_data_long(doc.get(), p, 4, &v) > 0 ? st.SetInt(slot, c, v) : st.SetNull(slot, c);
                break;
            }
            case pxfTime: {
                long v = 0;
                PX_get_data_long(doc.get(), p, 4, &v) > 0 ? st.SetInt(slot, c, v) : st.SetNull(slot, c);
                break;
            }
            case pxfNumber: {
                // NaN and the infinities are no value.
                double v = 0;
                PX_get_data_double(doc.get(), p, 8, &v) > 0 && std::isfinite(v) ? st.SetFloat(slot, c, v) : st.SetNull(slot, c);
                break;
            }
            case pxfCurrency: {
                double v = 0;
                if (PX_get_data_double(doc.get(), p, 8, &v) > 0) {
                    if (!(std::fabs(v) < MaxCurrency))
                        badValue(f, r);
                    st.SetInt(slot, c, qint64(std::llround(v * 10000.0)));
                } else {
                    st.SetNull(slot, c);
                }
                break;
            }
            case pxfTimestamp: {
                double v = 0;
                if (PX_get_data_double(doc.get(), p, 8, &v) > 0) {
                    // Milliseconds from year 0 up to the end of year 9999.
                    if (!(v >= 0 && v < MaxTimestamp))
                        badValue(f, r);
                    const qint64 ms = qint64(std::llround(v));
                    const qint64 days = ms / MSecsPerDay;
                    // Days from year 0 to the serial day number, then to the platform's day zero.
                    st.SetInt(slot, c, (days + SdnShift - DayZeroJulian) * MSecsPerDay + ms % MSecsPerDay);
                } else {
                    st.SetNull(slot, c);
                }
                break;
            }
            case pxfLogical: {
                char v = 0;
                PX_get_data_byte(doc.get(), p, 1, &v) > 0 ? st.SetBool(slot, c, v != 0) : st.SetNull(slot, c);
                break;
            }
            case pxfBCD: {
                char* v = nullptr;
                if (PX_get_data_bcd(doc.get(), reinterpret_cast<unsigned char*>(p), f.px_fdc, &v) > 0 && v) {
                    const QByteArray text = QByteArray(v).trimmed();
                    doc->free(doc.get(), v);
                    qint64 raw = 0;
                    if (ParseDecimal(text, f.px_fdc == 0 ? 0 : 4, raw))
                        st.SetInt(slot, c, raw);
                    else
                        st.SetNull(slot, c);
                } else {
                    st.SetNull(slot, c);
                }
                break;
            }
            case pxfBytes: {
                char* v = nullptr;
                if (PX_get_data_bytes(doc.get(), p, f.px_flen, &v) > 0 && v) {
                    st.SetBytes(slot, c, QByteArray(v, f.px_flen));
                    doc->free(doc.get(), v);
                } else {
                    st.SetNull(slot, c);
                }
                break;
            }
            case pxfMemoBLOb: case pxfFmtMemoBLOb: case pxfBLOb: case pxfOLE: case pxfGraphic: {
                bool ok = true;
                const QByteArray data = ReadBlob(mbBytes ? &*mbBytes : nullptr, QByteArrayView(p, f.px_flen), ok);
                if (!ok)
                    doc.Fail(QStringLiteral("не удалось прочитать поле %1 записи %2 из файла %3")
                                 .arg(enc.GetString(QByteArrayView(f.px_fname))).arg(r + 1)
                                 .arg(TParadoxFile::BlobFileName(fileName)));
                if (!data.isEmpty()) {
                    if (f.px_ftype == pxfMemoBLOb || f.px_ftype == pxfFmtMemoBLOb)
                        st.SetString(slot, c, enc.GetString(data));
                    else
                        st.SetBytes(slot, c, data);
                } else {
                    st.SetNull(slot, c);
                }
                break;
            }
            default:
                st.SetNull(slot, c);
            }
        }
    }
    st.SetLoading(false);
    st.ClearDirty();
    return info;
}

namespace {
void SaveFile(const QString& fileName, const TFieldDefs& fields, const TTableStorage* st,
              const std::vector<int>& recordSlots, int level, int codePage);
}

void TParadoxFile::Save(const QString& fileName, const TFieldDefs& fields, const TTableStorage* st,
                        const std::vector<int>& recordSlots, int level, int codePage)
{
    SaveFile(fileName, fields, st, recordSlots, level, codePage);
    // The DOS code page of the texts in the header: pxlib writes it only when records were
    // written.
    {
        QFile db(fileName);
        if (db.open(QIODevice::ReadWrite) && db.size() > 0x6C) {
            char cp[2];
            qToLittleEndian<quint16>(quint16(codePage), cp);
            db.seek(0x6A);
            db.write(cp, 2);
        }
    }
}

namespace {
void SaveFile(const QString& fileName, const TFieldDefs& fields, const TTableStorage* st,
              const std::vector<int>& recordSlots, int level, int codePage)
{
    Q_UNUSED(level);   // pxlib writes the file version 7.0 whatever was asked
    const TTextEncoding enc = EncodingOfCodePage(codePage);
    const QString mbName = TParadoxFile::BlobFileName(fileName);
    QFile::remove(fileName);
    QFile::remove(mbName);

    MemFile mem, mbMem;
    PxDoc doc(fileName);
    if (!mem.fp())
        doc.Fail(QStringLiteral("не удалось создать файл"));
    const int n = fields.Count();
    if (n == 0)
        doc.Fail(QStringLiteral("не заданы поля таблицы"));
    auto* pxf = static_cast<pxfield_t*>(doc->malloc(doc.get(), size_t(n) * sizeof(pxfield_t), "fields"));
    bool blobs = false;
    for (int i = 0; i < n; ++i) {
        const TFieldDef& d = fields[i];
        const QByteArray name = enc.GetBytes(d.Name).left(25);
        if (name.isEmpty())
            doc.Fail(QStringLiteral("пустое имя поля"));
        pxf[i].px_fname = PX_strdup(doc.get(), name.constData());
        pxf[i].px_fdc = 0;
        switch (d.DataType) {
        case ftString: case ftFixedChar: case ftWideString: case ftFixedWideChar: case ftGuid: {
            const int size = d.DataType == ftGuid && d.Size <= 0 ? 38 : d.Size;
            if (size > 255) {
                pxf[i].px_ftype = pxfMemoBLOb;
                pxf[i].px_flen = 11;
                blobs = true;
            } else {
                pxf[i].px_ftype = pxfAlpha;
                pxf[i].px_flen = std::max(size, 1);
            }
            break;
        }
        case ftSmallint: case ftShortint: case ftByte: pxf[i].px_ftype = pxfShort; pxf[i].px_flen = 2; break;
        case ftInteger: case ftWord: case ftLongWord: pxf[i].px_ftype = pxfLong; pxf[i].px_flen = 4; break;
        case ftAutoInc: pxf[i].px_ftype = pxfAutoInc; pxf[i].px_flen = 4; break;
        case ftFloat: case ftSingle: case ftExtended: pxf[i].px_ftype = pxfNumber; pxf[i].px_flen = 8; break;
        case ftCurrency: pxf[i].px_ftype = pxfCurrency; pxf[i].px_flen = 8; break;
        case ftBCD: case ftFMTBcd: case ftLargeint:
            pxf[i].px_ftype = pxfBCD;
            pxf[i].px_flen = 17;
            pxf[i].px_fdc = d.DataType == ftLargeint ? 0 : std::clamp(d.Size > 0 ? d.Size : 4, 0, 32);
            break;
        case ftBoolean: pxf[i].px_ftype = pxfLogical; pxf[i].px_flen = 1; break;
        case ftDate: pxf[i].px_ftype = pxfDate; pxf[i].px_flen = 4; break;
        case ftTime: pxf[i].px_ftype = pxfTime; pxf[i].px_flen = 4; break;
        case ftDateTime: case ftTimeStamp: case ftOraTimeStamp: case ftTimeStampOffset:
            pxf[i].px_ftype = pxfTimestamp; pxf[i].px_flen = 8; break;
        case ftMemo: case ftWideMemo: case ftOraClob:
            pxf[i].px_ftype = pxfMemoBLOb; pxf[i].px_flen = 11; blobs = true; break;
        case ftFmtMemo: pxf[i].px_ftype = pxfFmtMemoBLOb; pxf[i].px_flen = 11; blobs = true; break;
        case ftBlob: case ftGraphic: case ftVarBytes: case ftTypedBinary: case ftParadoxOle:
        case ftDBaseOle: case ftOraBlob: case ftStream:
            pxf[i].px_ftype = pxfBLOb; pxf[i].px_flen = 10; blobs = true; break;
        case ftBytes:
            pxf[i].px_ftype = pxfBytes; pxf[i].px_flen = std::clamp(d.Size, 1, 255); break;
        default:
            doc->free(doc.get(), pxf);
            doc.Fail(QStringLiteral("тип поля %1 (%2) не поддерживается таблицами Paradox")
                         .arg(d.Name, FieldTypeName(d.DataType)));
        }
    }
    if (PX_create_fp(doc.get(), pxf, n, mem.fp(), pxfFileTypNonIndexDB) < 0)
        doc.Fail(QStringLiteral("не удалось создать файл"));
    doc.SetOpen();
    mem.Attach(doc->px_stream);
    doc->px_head->px_doscodepage = codePage;
    if (blobs) {
        pxblob_t* blob = PX_new_blob(doc.get());
        if (!blob || !mbMem.fp() || PX_create_blob_fp(blob, mbMem.fp()) < 0)
            doc.Fail(QStringLiteral("не удалось создать файл %1").arg(QFileInfo(mbName).fileName()));
        doc->px_blob = blob;
        doc.SetBlob(blob);
        mbMem.Attach(blob->mb_stream);
    }
    auto writeFiles = [&] {
        doc.Close();
        mem.WriteTo(fileName);
        if (blobs)
            mbMem.WriteTo(mbName);
    };
    if (!st) {
        writeFiles();
        return;
    }

    std::vector<char> rec(size_t(PX_get_recordsize(doc.get())));
    std::vector<int> offsets;
    int off = 0;
    for (int i = 0; i < n; ++i) {
        offsets.push_back(off);
        off += pxf[i].px_flen;
    }
    const TFieldDefs& cols = st->Columns();
    std::vector<int> colOf(size_t(n), -1);
    for (int i = 0; i < n; ++i)
        colOf[size_t(i)] = cols.IndexOf(fields[i].Name);
    // Records go straight into data blocks laid out as pxlib lays them (filled in order, each
    // block linked to the one before); pxlib writes the last record itself, and with it the
    // header with the final counts once, instead of rewriting the header after every record.
    const pxhead_t* head = doc->px_head;
    const int recordSize = head->px_recordsize;
    const int blockSize = head->px_maxtablesize * 0x400;
    const int perBlock = (blockSize - 6) / recordSize;
    const int total = int(recordSlots.size());
    mem.Data().reserve(size_t(head->px_headersize)
                       + size_t((total + perBlock - 1) / std::max(perBlock, 1)) * size_t(blockSize));
    auto putBlocked = [&](int pos) {
        const int block = pos / perBlock + 1;
        const int inBlock = pos % perBlock;
        std::vector<char>& bytes = mem.Data();
        const size_t at = size_t(head->px_headersize) + size_t(block - 1) * size_t(blockSize);
        if (inBlock == 0) {
            bytes.resize(at + size_t(blockSize), 0);
            qToLittleEndian<quint16>(0, bytes.data() + at);
            qToLittleEndian<quint16>(quint16(block - 1), bytes.data() + at + 2);
            if (block > 1)
                qToLittleEndian<quint16>(quint16(block), bytes.data() + at - size_t(blockSize));
            doc->px_head->px_fileblocks = unsigned(block);
            doc->px_head->px_firstblock = 1;
            doc->px_head->px_lastblock = unsigned(block);
        }
        qToLittleEndian<qint16>(qint16(inBlock * recordSize), bytes.data() + at + 4);
        std::memcpy(bytes.data() + at + 6 + size_t(inBlock) * size_t(recordSize), rec.data(), size_t(recordSize));
        doc->px_head->px_numrecords = pos + 1;
    };
    int recPos = 0;
    for (int slot : recordSlots) {
        std::memset(rec.data(), 0, rec.size());
        for (int i = 0; i < n; ++i) {
            const int c = colOf[size_t(i)];
            if (c < 0 || st->IsNull(slot, c))
                continue;
            const pxfield_t& f = pxf[i];
            char* p = rec.data() + offsets[size_t(i)];
            const TStorageKind kind = st->Kind(c);
            auto asDouble = [&]() -> double {
                switch (kind) {
                case TStorageKind::Int: return double(st->GetInt(slot, c));
                case TStorageKind::Currency: return double(st->GetInt(slot, c)) / 10000.0;
                case TStorageKind::Float: return st->GetFloat(slot, c);
                case TStorageKind::Bool: return st->GetBool(slot, c) ? 1 : 0;
                default: return st->GetVariant(slot, c).toDouble();
                }
            };
            auto asInt = [&]() -> qint64 {
                return kind == TStorageKind::Int ? st->GetInt(slot, c) : qint64(std::llround(asDouble()));
            };
            switch (f.px_ftype) {
            case pxfAlpha: {
                QByteArray b = enc.GetBytes(kind == TStorageKind::String ? st->GetString(slot, c).toString()
                                                                         : st->GetVariant(slot, c).toString());
                b.truncate(f.px_flen);
                b.append('\0');
                PX_put_data_alpha(doc.get(), p, f.px_flen, b.data());
                break;
            }
            case pxfShort: PX_put_data_short(doc.get(), p, 2, short(asInt())); break;
            case pxfLong: case pxfAutoInc: PX_put_data_long(doc.get(), p, 4, int(asInt())); break;
            case pxfNumber: PX_put_data_double(doc.get(), p, 8, asDouble()); break;
            case pxfCurrency: PX_put_data_double(doc.get(), p, 8, asDouble()); break;
            case pxfLogical: PX_put_data_byte(doc.get(), p, 1, char(asInt() != 0 ? 1 : 0)); break;
            case pxfDate: {
                const QDate d = StoredMsToDate(st->GetInt(slot, c));
                PX_put_data_long(doc.get(), p, 4, int(PX_GregorianToSdn(d.year(), d.month(), d.day()) - SdnShift));
                break;
            }
            case pxfTime: {
                qint64 ms = st->GetInt(slot, c) % MSecsPerDay;
                if (ms < 0)
                    ms += MSecsPerDay;
                PX_put_data_long(doc.get(), p, 4, int(ms));
                break;
            }
            case pxfTimestamp: {
                const qint64 ms = st->GetInt(slot, c);
                qint64 days = ms / MSecsPerDay;
                qint64 rest = ms % MSecsPerDay;
                if (rest < 0) {
                    rest += MSecsPerDay;
                    --days;
                }
                const double v = double(days + DayZeroJulian - SdnShift) * double(MSecsPerDay) + double(rest);
                PX_put_data_double(doc.get(), p, 8, v);
                break;
            }
            case pxfBCD: {
                QByteArray t;
                if (kind == TStorageKind::Currency) {
                    const qint64 raw = st->GetInt(slot, c);
                    const quint64 a = raw < 0 ? quint64(0) - quint64(raw) : quint64(raw);
                    t = (raw < 0 ? QByteArray("-") : QByteArray()) + QByteArray::number(a / 10000) + '.'
                        + QByteArray::number(a % 10000).rightJustified(4, '0');
                } else if (kind == TStorageKind::Int) {
                    t = QByteArray::number(st->GetInt(slot, c));
                } else {
                    t = QByteArray::number(asDouble(), 'f', f.px_fdc);
                }
                PX_put_data_bcd(doc.get(), p, f.px_fdc, t.data());
                break;
            }
            case pxfBytes: {
                QByteArray b = st->GetBytes(slot, c).left(f.px_flen);
                b.append(QByteArray(f.px_flen - b.size(), '\0'));
                PX_put_data_bytes(doc.get(), p, f.px_flen, b.data());
                break;
            }
            case pxfMemoBLOb: case pxfFmtMemoBLOb: case pxfBLOb: {
                QByteArray b = kind == TStorageKind::String ? enc.GetBytes(st->GetString(slot, c).toString())
                                                            : st->GetBytes(slot, c);
                if (b.isEmpty())
                    break;
                PX_put_data_blob(doc.get(), p, f.px_flen, b.data(), int(b.size()));
                break;
            }
            default:
                break;
            }
        }
        if (recPos + 1 < total)
            putBlocked(recPos);
        else if (PX_put_recordn(doc.get(), rec.data(), recPos) < 0)
            doc.Fail(QStringLiteral("не удалось записать запись %1").arg(recPos + 1));
        ++recPos;
    }
    writeFiles();
}
} // namespace
