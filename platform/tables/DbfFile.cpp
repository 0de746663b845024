#include "platform/tables/DbfFile.h"

#include "core/Exception.h"
#include "core/kmMath.h"
#include "platform/dataset/DBValues.h"
#include "platform/tables/TableStorage.h"
#include "platform/tables/TableTypes.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QtEndian>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

// Memo blocks gathered before they are written.
constexpr size_t MemoChunkBytes = 256 * 1024;

constexpr double BdeTimeStampShift = 693594.0 * 86400000.0;   // day 1 of year 1 to 1899-12-30

bool IsMemoType(char t) { return t == 'M' || t == 'B' || t == 'G' || t == 'P'; }

bool AllBytes(const char* p, int n, char c)
{
    for (int i = 0; i < n; ++i)
        if (p[i] != c)
            return false;
    return true;
}

QByteArray Trimmed(const char* p, int n)
{
    int b = 0, e = n;
    while (b < e && (p[b] == ' ' || p[b] == '\0'))
        ++b;
    while (e > b && (p[e - 1] == ' ' || p[e - 1] == '\0'))
        --e;
    return QByteArray(p + b, e - b);
}

quint8 VersionByte(int level, bool memo)
{
    switch (level) {
    case 3: return memo ? 0x83 : 0x03;
    case 7: return memo ? 0x8C : 0x04;
    case 25: return memo ? 0xF5 : 0x03;
    default: return memo ? 0x8B : 0x03;
    }
}

int LevelOfVersion(quint8 v)
{
    switch (v) {
    case 0x02: case 0x03: case 0x83: return 3;
    case 0x04: case 0x8C: return 7;
    case 0xF5: case 0xFB: return 25;
    case 0x30: case 0x31: case 0x32: return 30;
    case 0x8B: case 0x7B: case 0x43: case 0x63: case 0xCB: case 0xB3: return 4;
    default: return -1;
    }
}

void WriteDate(char* p)
{
    const QDate d = QDate::currentDate();
    p[0] = char(std::min(d.year() - 1900, 255));
    p[1] = char(d.month());
    p[2] = char(d.day());
}

QString FileError(const QString& fileName, const QString& what)
{
    return QStringLiteral("Ошибка таблицы %1: %2").arg(QDir::toNativeSeparators(fileName), what);
}

} // namespace

// ---- Memo files

struct TDbfFile::Memo
{
    enum Kind { Dbt3, Dbt4, Fpt } kind = Dbt4;
    QFile file;
    int blockSize = 512;
    // While a Save runs: the next free block (-1: read from the header at the first memo), the
    // header's bytes as read, and the blocks not yet written, which go to the file from block
    // pendingStart on. The header's pointer is written once, when the Save ends.
    qint64 next = -1;
    QByteArray head;
    std::vector<char> pending;
    qint64 pendingStart = 0;
};

QString TDbfFile::MemoFileName(const QString& fileName, int level)
{
    const QFileInfo fi(fileName);
    const bool lower = fi.suffix() == fi.suffix().toLower() && !fi.suffix().isEmpty();
    QString ext = (level == 25 || level == 30) ? QStringLiteral("FPT") : QStringLiteral("DBT");
    if (lower)
        ext = ext.toLower();
    QString base = fi.completeBaseName();
    if (fi.suffix().isEmpty())
        base = fi.fileName();
    return fi.dir().filePath(base + QLatin1Char('.') + ext);
}

TDbfFile::TDbfFile() = default;

TDbfFile::~TDbfFile()
{
    Close();
}

void TDbfFile::Fail(const QString& what) const
{
    throw Exception(FileError(m_fileName, what));
}

int TDbfFile::CodePage() const
{
    return CodePageOfDbfLanguageId(m_languageId);
}

// ---- Structure

std::vector<TDbfFieldDesc> TDbfFile::FieldsFor(const TFieldDefs& defs, int level)
{
    std::vector<TDbfFieldDesc> out;
    const bool l7 = level == 7;
    const int maxName = l7 ? 31 : 10;
    int offset = 0;
    for (const TFieldDef& d : defs) {
        TDbfFieldDesc f;
        f.Name = d.Name;
        if (f.Name.isEmpty() || StringToAnsi(f.Name).size() > maxName)
            throw Exception(QStringLiteral("Имя поля '%1' не подходит для таблицы dBASE (не более %2 символов)")
                                .arg(d.Name).arg(maxName));
        f.DataType = d.DataType;
        f.Size = d.Size;
        switch (d.DataType) {
        case ftString: case ftFixedChar: case ftWideString: case ftFixedWideChar: case ftGuid: {
            const int size = d.DataType == ftGuid && d.Size <= 0 ? 38 : d.Size;
            if (size > 254) {
                f.Type = 'M';
                f.Length = 10;
                f.DataType = ftMemo;
                f.Size = 0;
            } else {
                f.Type = 'C';
                f.Length = std::max(size, 1);
                f.Size = f.Length;
                f.DataType = ftString;
            }
            break;
        }
        case ftSmallint: case ftShortint: case ftByte: case ftWord:
            if (l7) { f.Type = 'I'; f.Length = 4; } else { f.Type = 'N'; f.Length = 6; }
            break;
        case ftInteger: case ftLongWord:
            if (l7) { f.Type = 'I'; f.Length = 4; } else { f.Type = 'N'; f.Length = 11; }
            break;
        case ftAutoInc:
            if (l7) { f.Type = '+'; f.Length = 4; } else { f.Type = 'N'; f.Length = 11; }
            break;
        case ftLargeint:
            f.Type = 'N';
            f.Length = 20;
            break;
        case ftFloat: case ftSingle: case ftExtended:
            if (l7) { f.Type = 'O'; f.Length = 8; } else { f.Type = 'N'; f.Length = 20; f.Decimals = 6; }
            break;
        case ftCurrency: case ftBCD: case ftFMTBcd:
            f.Type = 'N';
            f.Length = 20;
            f.Decimals = d.DataType == ftCurrency ? 4 : (d.Size > 0 ? std::min(d.Size, 15) : 4);
            break;
        case ftBoolean:
            f.Type = 'L';
            f.Length = 1;
            break;
        case ftDate:
            f.Type = 'D';
            f.Length = 8;
            break;
        case ftDateTime: case ftTimeStamp: case ftOraTimeStamp: case ftTimeStampOffset:
            if (l7) { f.Type = '@'; f.Length = 8; } else { f.Type = 'D'; f.Length = 8; }
            break;
        case ftTime:
            if (l7) { f.Type = '@'; f.Length = 8; } else { f.Type = 'C'; f.Length = 8; f.DataType = ftString; f.Size = 8; }
            break;
        case ftMemo: case ftWideMemo: case ftFmtMemo: case ftOraClob:
            f.Type = 'M';
            f.Length = 10;
            break;
        case ftBlob: case ftGraphic: case ftBytes: case ftVarBytes: case ftTypedBinary:
        case ftParadoxOle: case ftDBaseOle: case ftOraBlob: case ftStream:
            f.Type = l7 ? 'B' : 'M';
            f.Length = 10;
            break;
        default:
            throw Exception(QStringLiteral("Тип поля %1 (%2) не поддерживается таблицами dBASE")
                                .arg(d.Name, FieldTypeName(d.DataType)));
        }
        f.Offset = offset;
        offset += f.Length;
        out.push_back(f);
    }
    if (offset + 1 > 65535)
        throw Exception(QStringLiteral("Слишком длинная запись таблицы dBASE"));
    return out;
}

void TDbfFile::Create(const QString& fileName, const TFieldDefs& defs, int level, quint8 languageId)
{
    if (level != 3 && level != 4 && level != 5 && level != 7 && level != 25)
        throw Exception(QStringLiteral("Неподдерживаемый уровень таблицы dBASE: %1").arg(level));
    const std::vector<TDbfFieldDesc> fields = FieldsFor(defs, level);
    bool memo = false;
    int recordLength = 1;
    for (const TDbfFieldDesc& f : fields) {
        memo = memo || IsMemoType(f.Type);
        recordLength += f.Length;
    }
    const bool l7 = level == 7;
    const int n = int(fields.size());
    const int headerLength = l7 ? 68 + 48 * n + 1 : 32 + 32 * n + 1;
    QByteArray h(headerLength, '\0');
    h[0] = char(VersionByte(level, memo));
    WriteDate(h.data() + 1);
    qToLittleEndian<quint16>(quint16(headerLength), h.data() + 8);
    qToLittleEndian<quint16>(quint16(recordLength), h.data() + 10);
    h[29] = char(languageId);
    const TTextEncoding enc = EncodingOfCodePage(CodePageOfDbfLanguageId(languageId));
    if (l7) {
        for (const TLangDriver& d : LangDrivers())
            if (d.DbfLanguageId == languageId) {
                const QByteArray name = d.Name.toLatin1().left(31);
                std::memcpy(h.data() + 32, name.constData(), size_t(name.size()));
                break;
            }
    }
    for (int i = 0; i < n; ++i) {
        const TDbfFieldDesc& f = fields[size_t(i)];
        char* p = h.data() + (l7 ? 68 + 48 * i : 32 + 32 * i);
        const QByteArray name = enc.GetBytes(f.Name).left(l7 ? 31 : 10);
        std::memcpy(p, name.constData(), size_t(name.size()));
        if (l7) {
            p[32] = f.Type;
            p[33] = char(f.Length);
            p[34] = char(f.Decimals);
            if (f.Type == '+')
                qToLittleEndian<quint32>(1, p + 40);
        } else {
            p[11] = f.Type;
            if (level == 25)
                qToLittleEndian<quint32>(quint32(f.Offset + 1), p + 12);
            p[16] = char(f.Length);
            p[17] = char(f.Decimals);
        }
    }
    h[headerLength - 1] = 0x0D;
    h.append(char(0x1A));

    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Exception(FileError(fileName, QStringLiteral("не удалось создать файл (%1)").arg(file.errorString())));
    if (file.write(h) != h.size())
        throw Exception(FileError(fileName, QStringLiteral("ошибка записи (%1)").arg(file.errorString())));
    file.close();

    // A memo file of the other kind left by an earlier table of the name would mislead readers.
    QFile::remove(MemoFileName(fileName, level == 25 ? 4 : 25));
    const QString memoName = MemoFileName(fileName, level);
    if (!memo) {
        QFile::remove(memoName);
        return;
    }
    QByteArray m(512, '\0');
    if (level == 25) {
        qToBigEndian<quint32>(512 / 64, m.data());
        qToBigEndian<quint16>(64, m.data() + 6);
    } else {
        qToLittleEndian<quint32>(1, m.data());
        if (level == 3) {
            m[16] = 0x03;
        } else {
            const QByteArray base = QFileInfo(fileName).completeBaseName().toLatin1().left(8).toUpper();
            std::memcpy(m.data() + 8, base.constData(), size_t(base.size()));
            qToLittleEndian<quint16>(512, m.data() + 20);
        }
    }
    QFile mf(memoName);
    if (!mf.open(QIODevice::WriteOnly | QIODevice::Truncate) || mf.write(m) != m.size())
        throw Exception(FileError(memoName, QStringLiteral("не удалось создать файл (%1)").arg(mf.errorString())));
}

// ---- Opening

void TDbfFile::Open(const QString& fileName, bool readOnly)
{
    Close();
    m_fileName = fileName;
    m_readOnly = readOnly;
    m_file.setFileName(fileName);
    if (!QFileInfo::exists(fileName))
        Fail(QStringLiteral("файл не найден"));
    if (!m_file.open(readOnly ? QIODevice::ReadOnly : QIODevice::ReadWrite))
        Fail(QStringLiteral("не удалось открыть файл (%1)").arg(m_file.errorString()));
    try {
        ReadHeader();
        bool memo = false;
        for (const TDbfFieldDesc& f : m_fields)
            memo = memo || (IsMemoType(f.Type) && !(m_vfp && f.Type == 'B'));
        if (memo)
            OpenMemo();
    } catch (...) {
        Close();
        throw;
    }
}

void TDbfFile::Close()
{
    if (m_memo)
        m_memo->file.close();
    m_memo.reset();
    m_file.close();
    m_fields.clear();
    m_recordCount = 0;
}

void TDbfFile::ReadHeader()
{
    m_file.seek(0);
    const QByteArray h = m_file.read(32);
    if (h.size() < 32)
        Fail(QStringLiteral("это не таблица dBASE (файл короче заголовка)"));
    m_version = quint8(h[0]);
    m_level = LevelOfVersion(m_version);
    if (m_level < 0)
        Fail(QStringLiteral("неизвестная версия таблицы dBASE (0x%1)").arg(m_version, 2, 16, QLatin1Char('0')));
    m_vfp = m_level == 30;
    m_recordCount = qFromLittleEndian<quint32>(h.constData() + 4);
    m_headerLength = qFromLittleEndian<quint16>(h.constData() + 8);
    m_recordLength = qFromLittleEndian<quint16>(h.constData() + 10);
    m_languageId = quint8(h[29]);
    m_encoding = EncodingOfCodePage(CodePage());
    const bool l7 = m_level == 7;
    const int descStart = l7 ? 68 : 32;
    const int descSize = l7 ? 48 : 32;
    if (m_headerLength < descStart + 1 || m_recordLength < 1)
        Fail(QStringLiteral("повреждён заголовок"));
    m_file.seek(0);
    const QByteArray header = m_file.read(m_headerLength);
    if (header.size() < m_headerLength)
        Fail(QStringLiteral("повреждён заголовок"));
    const qint64 dataSize = m_file.size() - m_headerLength;
    if (dataSize < 0)
        Fail(QStringLiteral("повреждён заголовок"));
    // A record count beyond the file's end (an interrupted write) is cut to what is there.
    m_recordCount = std::min<qint64>(m_recordCount, dataSize / m_recordLength);

    m_fields.clear();
    int offset = 0;
    for (int pos = descStart; pos + descSize <= m_headerLength; pos += descSize) {
        const char* p = header.constData() + pos;
        if (quint8(p[0]) == 0x0D)
            break;
        TDbfFieldDesc f;
        const int nameLen = l7 ? 32 : 11;
        int len = 0;
        while (len < nameLen && p[len] != '\0')
            ++len;
        f.Name = m_encoding.GetString(QByteArrayView(p, len)).trimmed();
        f.Type = char(QChar::toUpper(uint(quint8(p[l7 ? 32 : 11]))));
        f.Length = quint8(p[l7 ? 33 : 16]);
        f.Decimals = quint8(p[l7 ? 34 : 17]);
        if (f.Type == 'C' && !l7) {
            f.Length += f.Decimals * 256;
            f.Decimals = 0;
        }
        f.Offset = offset;
        offset += f.Length;
        int minLength = 0;   // the bytes a field of the type is read from
        switch (f.Type) {
        case 'C': case 'V':
            f.DataType = ftString;
            f.Size = f.Length;
            break;
        case 'N': case 'F':
            if (f.Decimals > 0)
                f.DataType = ftFloat;
            else if (f.Length <= 4)
                f.DataType = ftSmallint;
            else if (f.Length <= 9)
                f.DataType = ftInteger;
            else if (f.Length <= 20)
                f.DataType = ftLargeint;
            else
                f.DataType = ftFloat;
            break;
        case 'D': f.DataType = ftDate; break;
        case 'L': f.DataType = ftBoolean; minLength = 1; break;
        case 'M': f.DataType = ftMemo; break;
        case 'B': f.DataType = m_vfp ? ftFloat : ftBlob; minLength = m_vfp ? 8 : 0; break;
        case 'G': case 'P': case 'Q': f.DataType = ftBlob; break;
        case 'I': f.DataType = ftInteger; minLength = 4; break;
        case '+': f.DataType = ftAutoInc; minLength = 4; break;
        case 'O': f.DataType = ftFloat; minLength = 8; break;
        case '@': case 'T': f.DataType = ftDateTime; minLength = 8; break;
        case 'Y': f.DataType = ftCurrency; minLength = 8; break;
        case '0': f.System = true; break;
        default:
            Fail(QStringLiteral("неизвестный тип поля %1 ('%2')").arg(f.Name, QChar::fromLatin1(f.Type)));
        }
        if (f.Length < minLength)
            Fail(QStringLiteral("повреждён заголовок"));
        m_fields.push_back(f);
    }
    if (offset + 1 != m_recordLength && offset + 1 > m_recordLength)
        Fail(QStringLiteral("длина записи не совпадает с описанием полей"));
}

TFieldDefs TDbfFile::FieldDefs() const
{
    TFieldDefs defs;
    for (const TDbfFieldDesc& f : m_fields) {
        if (f.System)
            continue;
        TFieldDef& d = defs.Add(f.Name, f.DataType, f.DataType == ftString ? f.Size : 0);
        if (f.DataType == ftCurrency)
            d.Size = 4;
    }
    return defs;
}

void TDbfFile::SetLanguageId(quint8 id)
{
    if (m_readOnly)
        Fail(QStringLiteral("таблица открыта только для чтения"));
    m_file.seek(29);
    const char b = char(id);
    if (m_file.write(&b, 1) != 1)
        Fail(QStringLiteral("ошибка записи (%1)").arg(m_file.errorString()));
    m_file.flush();
    m_languageId = id;
    m_encoding = EncodingOfCodePage(CodePage());
}

// ---- Memo

void TDbfFile::OpenMemo()
{
    auto memo = std::make_unique<Memo>();
    const QString fpt = MemoFileName(m_fileName, 25);
    const QString dbt = MemoFileName(m_fileName, 4);
    QString name;
    if (m_level >= 25 && QFileInfo::exists(fpt))
        name = fpt, memo->kind = Memo::Fpt;
    else if (QFileInfo::exists(dbt))
        name = dbt, memo->kind = m_version == 0x83 ? Memo::Dbt3 : Memo::Dbt4;
    else if (QFileInfo::exists(fpt))
        name = fpt, memo->kind = Memo::Fpt;
    else
        Fail(QStringLiteral("не найден файл мемо-полей %1").arg(QFileInfo(dbt).fileName()));
    memo->file.setFileName(name);
    if (!memo->file.open(m_readOnly ? QIODevice::ReadOnly : QIODevice::ReadWrite))
        Fail(QStringLiteral("не удалось открыть файл %1 (%2)").arg(name, memo->file.errorString()));
    const QByteArray h = memo->file.read(512);
    if (h.size() < 24)
        Fail(QStringLiteral("повреждён файл мемо-полей"));
    if (memo->kind == Memo::Fpt) {
        memo->blockSize = qFromBigEndian<quint16>(h.constData() + 6);
        if (memo->blockSize <= 0)
            memo->blockSize = 64;
    } else if (memo->kind == Memo::Dbt4) {
        memo->blockSize = qFromLittleEndian<quint16>(h.constData() + 20);
        if (memo->blockSize <= 0)
            memo->blockSize = 512;
    } else {
        memo->blockSize = 512;
    }
    m_memo = std::move(memo);
}

QByteArray TDbfFile::ReadMemo(qint64 block)
{
    if (!m_memo || block <= 0)
        return QByteArray();
    QFile& f = m_memo->file;
    // A block beyond the end of the file (checked before its offset can overflow) holds no memo.
    if (block > f.size() / m_memo->blockSize)
        return QByteArray();
    const qint64 pos = block * m_memo->blockSize;
    if (pos >= f.size() || !f.seek(pos))
        return QByteArray();
    if (m_memo->kind == Memo::Fpt) {
        const QByteArray h = f.read(8);
        if (h.size() < 8)
            return QByteArray();
        const quint32 len = qFromBigEndian<quint32>(h.constData() + 4);
        return f.read(std::min<qint64>(len, f.size() - pos - 8));
    }
    if (m_memo->kind == Memo::Dbt4) {
        const QByteArray h = f.read(8);
        if (h.size() == 8 && quint8(h[0]) == 0xFF && quint8(h[1]) == 0xFF && h[2] == 0x08 && h[3] == 0x00) {
            const quint32 len = qFromLittleEndian<quint32>(h.constData() + 4);
            if (len < 8)
                return QByteArray();
            return f.read(std::min<qint64>(len - 8, f.size() - pos - 8));
        }
        f.seek(pos);
    }
    // dBASE III: the text runs to the end-of-file marks.
    QByteArray out;
    while (true) {
        const QByteArray chunk = f.read(512);
        if (chunk.isEmpty())
            break;
        const int end = chunk.indexOf(char(0x1A));
        if (end >= 0) {
            out.append(chunk.constData(), end);
            break;
        }
        out.append(chunk);
    }
    return out;
}

qint64 TDbfFile::WriteMemo(const QByteArray& data, bool text)
{
    if (!m_memo)
        Fail(QStringLiteral("нет файла мемо-полей"));
    Memo& m = *m_memo;
    const bool fpt = m.kind == Memo::Fpt;
    const int bs = m.blockSize;
    if (m.next < 0) {
        QFile& f = m.file;
        f.seek(0);
        m.head = f.read(8);
        if (m.head.size() < 8)
            Fail(QStringLiteral("повреждён файл мемо-полей"));
        qint64 next = fpt ? qFromBigEndian<quint32>(m.head.constData()) : qFromLittleEndian<quint32>(m.head.constData());
        // Never write over the header or past a damaged pointer.
        const qint64 firstFree = (f.size() + bs - 1) / bs;
        if (next < (fpt ? 512 / bs : 1) || next < firstFree)
            next = std::max<qint64>(firstFree, fpt ? (512 + bs - 1) / bs : 1);
        m.next = next;
        m.pendingStart = next;
        m.pending.clear();
        m.pending.reserve(MemoChunkBytes + 4096);
    }
    const qint64 next = m.next;
    char lead[8];
    int leadSize = 0;
    int tailSize = 0;
    switch (m.kind) {
    case Memo::Fpt:
        qToBigEndian<quint32>(text ? 1 : 0, lead);
        qToBigEndian<quint32>(quint32(data.size()), lead + 4);
        leadSize = 8;
        break;
    case Memo::Dbt4:
        lead[0] = char(0xFF);
        lead[1] = char(0xFF);
        lead[2] = 0x08;
        lead[3] = 0x00;
        qToLittleEndian<quint32>(quint32(data.size() + 8), lead + 4);
        leadSize = 8;
        break;
    case Memo::Dbt3:
        tailSize = 2;
        break;
    }
    const qint64 size = leadSize + data.size() + tailSize;
    const qint64 blocks = (size + bs - 1) / bs;
    const size_t at = m.pending.size();
    m.pending.resize(at + size_t(blocks * bs), '\0');
    char* p = m.pending.data() + at;
    std::memcpy(p, lead, size_t(leadSize));
    std::memcpy(p + leadSize, data.constData(), size_t(data.size()));
    if (tailSize)
        p[leadSize + data.size()] = p[leadSize + data.size() + 1] = char(0x1A);
    m.next = next + blocks;
    if (m.pending.size() >= MemoChunkBytes)
        WritePendingMemo();
    return next;
}

void TDbfFile::WritePendingMemo()
{
    Memo& m = *m_memo;
    if (m.pending.empty())
        return;
    QFile& f = m.file;
    const qint64 size = qint64(m.pending.size());
    if (!f.seek(m.pendingStart * m.blockSize) || f.write(m.pending.data(), size) != size)
        Fail(QStringLiteral("ошибка записи в файл мемо-полей (%1)").arg(f.errorString()));
    m.pendingStart += size / m.blockSize;
    m.pending.clear();
}

void TDbfFile::FinishMemo()
{
    if (!m_memo || m_memo->next < 0)
        return;
    Memo& m = *m_memo;
    const qint64 next = m.next;
    m.next = -1;
    struct Clear
    {
        Memo& m;
        ~Clear()
        {
            m.pending.clear();
            m.pending.shrink_to_fit();
        }
    } clear{m};
    WritePendingMemo();
    if (m.kind == Memo::Fpt)
        qToBigEndian<quint32>(quint32(next), m.head.data());
    else
        qToLittleEndian<quint32>(quint32(next), m.head.data());
    m.file.seek(0);
    m.file.write(m.head.constData(), 4);
}

// ---- Records

void TDbfFile::DecodeRecord(const char* rec, TTableStorage& st, int slot)
{
    int col = 0;
    for (const TDbfFieldDesc& f : m_fields) {
        if (f.System)
            continue;
        const char* p = rec + 1 + f.Offset;
        const int n = f.Length;
        const TStorageKind kind = st.Kind(col);
        auto putInt = [&](qint64 v) {
            switch (kind) {
            case TStorageKind::Int: st.SetInt(slot, col, v); break;
            case TStorageKind::Float: st.SetFloat(slot, col, double(v)); break;
            case TStorageKind::Currency: st.SetInt(slot, col, v * 10000); break;
            case TStorageKind::Bool: st.SetBool(slot, col, v != 0); break;
            default: st.SetVariant(slot, col, QVariant(qlonglong(v))); break;
            }
        };
        // NaN, the infinities and numbers beyond the column's whole numbers are no value.
        auto putFloat = [&](double v) {
            switch (kind) {
            case TStorageKind::Float:
                std::isfinite(v) ? st.SetFloat(slot, col, v) : st.SetNull(slot, col);
                break;
            case TStorageKind::Int:
                FitsInt64(v) ? st.SetInt(slot, col, qint64(std::llround(v))) : st.SetNull(slot, col);
                break;
            case TStorageKind::Currency:
                FitsInt64(v * 10000.0) ? st.SetInt(slot, col, qint64(std::llround(v * 10000.0))) : st.SetNull(slot, col);
                break;
            default:
                std::isfinite(v) ? st.SetVariant(slot, col, QVariant(v)) : st.SetNull(slot, col);
                break;
            }
        };
        auto putText = [&](const QString& v) {
            if (kind == TStorageKind::String)
                st.SetString(slot, col, v);
            else
                st.SetVariant(slot, col, QVariant(v));
        };
        auto putMs = [&](qint64 ms) {
            if (kind == TStorageKind::DateTime)
                st.SetInt(slot, col, ms);
            else
                st.SetVariant(slot, col, QVariant(StoredMsToDateTime(ms)));
        };
        auto putBool = [&](bool v) {
            if (kind == TStorageKind::Bool)
                st.SetBool(slot, col, v);
            else
                st.SetVariant(slot, col, QVariant(v));
        };
        auto putBytes = [&](const QByteArray& v) {
            if (kind == TStorageKind::Bytes)
                st.SetBytes(slot, col, v);
            else
                putText(m_encoding.GetString(v));
        };
        switch (f.Type) {
        case 'C': case 'V': {
            int e = n;
            while (e > 0 && (p[e - 1] == ' ' || p[e - 1] == '\0'))
                --e;
            if (e == 0)
                st.SetNull(slot, col);
            else
                putText(m_encoding.GetString(QByteArrayView(p, e)));
            break;
        }
        case 'N': case 'F': {
            QByteArray t = Trimmed(p, n);
            t.replace(',', '.');
            bool ok = !t.isEmpty() && !t.startsWith('*');
            if (!ok) {
                st.SetNull(slot, col);
                break;
            }
            if (f.DataType == ftFloat) {
                const double v = t.toDouble(&ok);
                ok ? putFloat(v) : st.SetNull(slot, col);
            } else {
                qint64 v = t.toLongLong(&ok);
                if (!ok) {
                    const double d = t.toDouble(&ok);
                    ok = ok && std::abs(d) < 9.2e18;
                    v = ok ? qint64(std::llround(d)) : 0;
                }
                if (ok && f.DataType == ftInteger && (v < INT_MIN || v > INT_MAX))
                    ok = false;
                ok ? putInt(v) : st.SetNull(slot, col);
            }
            break;
        }
        case 'D': {
            const QByteArray t = Trimmed(p, n);
            const QDate d = t.size() == 8 ? QDate::fromString(QString::fromLatin1(t), QStringLiteral("yyyyMMdd")) : QDate();
            d.isValid() ? putMs(DateToStoredMs(d)) : st.SetNull(slot, col);
            break;
        }
        case 'L': {
            const char c = p[0];
            if (c == 'T' || c == 't' || c == 'Y' || c == 'y')
                putBool(true);
            else if (c == 'F' || c == 'f' || c == 'N' || c == 'n')
                putBool(false);
            else
                st.SetNull(slot, col);
            break;
        }
        case 'M': case 'B': case 'G': case 'P': case 'Q': {
            if (f.Type == 'B' && m_vfp) {
                double v;
                std::memcpy(&v, p, 8);
                putFloat(qFromLittleEndian(v));
                break;
            }
            qint64 block = 0;
            if (n == 4) {
                block = qFromLittleEndian<quint32>(p);
            } else {
                bool ok = false;
                block = Trimmed(p, n).toLongLong(&ok);
                if (!ok)
                    block = 0;
            }
            if (block <= 0) {
                st.SetNull(slot, col);
                break;
            }
            const QByteArray data = ReadMemo(block);
            if (data.isEmpty()) {
                st.SetNull(slot, col);
                break;
            }
            if (f.DataType == ftMemo)
                putText(m_encoding.GetString(data));
            else
                putBytes(data);
            break;
        }
        case 'I': case '+':
            if (m_vfp) {
                putInt(qint32(qFromLittleEndian<quint32>(p)));
            } else if (AllBytes(p, 4, '\0')) {
                st.SetNull(slot, col);
            } else {
                putInt(qint32(qFromBigEndian<quint32>(p) ^ 0x80000000u));
            }
            break;
        case 'O': {
            if (AllBytes(p, 8, '\0')) {
                st.SetNull(slot, col);
                break;
            }
            quint64 u = qFromBigEndian<quint64>(p);
            u = (u & 0x8000000000000000ull) ? (u ^ 0x8000000000000000ull) : ~u;
            putFloat(std::bit_cast<double>(u));
            break;
        }
        case '@': {
            if (AllBytes(p, 8, '\0')) {
                st.SetNull(slot, col);
                break;
            }
            const double v = std::bit_cast<double>(qFromBigEndian<quint64>(p));
            FitsInt64(v - BdeTimeStampShift) ? putMs(qint64(std::llround(v - BdeTimeStampShift))) : st.SetNull(slot, col);
            break;
        }
        case 'T': {
            const qint32 day = qint32(qFromLittleEndian<quint32>(p));
            const qint32 ms = qint32(qFromLittleEndian<quint32>(p + 4));
            if (day == 0 && ms == 0)
                st.SetNull(slot, col);
            else
                putMs((qint64(day) - DayZeroJulian) * MSecsPerDay + ms);
            break;
        }
        case 'Y':
            if (kind == TStorageKind::Currency)
                st.SetInt(slot, col, qint64(qFromLittleEndian<quint64>(p)));
            else
                putFloat(double(qint64(qFromLittleEndian<quint64>(p))) / 10000.0);
            break;
        default:
            st.SetNull(slot, col);
            break;
        }
        ++col;
    }
}

void TDbfFile::EncodeRecord(const TTableStorage& st, int slot, char* rec)
{
    std::memset(rec, ' ', size_t(m_recordLength));
    int col = 0;
    for (const TDbfFieldDesc& f : m_fields) {
        if (f.System) {
            std::memset(rec + 1 + f.Offset, 0, size_t(f.Length));
            continue;
        }
        char* p = rec + 1 + f.Offset;
        const int n = f.Length;
        const bool null = st.IsNull(slot, col);
        const TStorageKind kind = st.Kind(col);
        auto msOf = [&](qint64& ms) -> bool {
            if (kind == TStorageKind::DateTime) {
                ms = st.GetInt(slot, col);
                return true;
            }
            const QDateTime dt = st.GetVariant(slot, col).toDateTime();
            if (dt.isValid())
                ms = DateTimeToStoredMs(dt);
            return dt.isValid();
        };
        auto intOf = [&]() -> qint64 {
            switch (kind) {
            case TStorageKind::Int: return st.GetInt(slot, col);
            case TStorageKind::Float: return qint64(std::llround(st.GetFloat(slot, col)));
            case TStorageKind::Currency: return qint64(std::llround(double(st.GetInt(slot, col)) / 10000.0));
            case TStorageKind::Bool: return st.GetBool(slot, col) ? 1 : 0;
            default: return st.GetVariant(slot, col).toLongLong();
            }
        };
        auto number = [&](const QByteArray& text) {
            if (text.size() > n)
                throw Exception(FileError(m_fileName, QStringLiteral("значение %1 не помещается в поле %2 (N %3.%4)")
                                                          .arg(QString::fromLatin1(text), f.Name).arg(n).arg(f.Decimals)));
            std::memcpy(p + n - text.size(), text.constData(), size_t(text.size()));
        };
        switch (f.Type) {
        case 'C': case 'V': {
            if (null)
                break;
            QByteArray bytes;
            if (kind == TStorageKind::String)
                bytes = EncodeText(st.GetString(slot, col));
            else if (kind == TStorageKind::DateTime)
                bytes = StoredMsToTime(st.GetInt(slot, col)).toString(QStringLiteral("hh:mm:ss")).toLatin1();
            else
                bytes = m_encoding.GetBytes(st.GetVariant(slot, col).toString());
            std::memcpy(p, bytes.constData(), size_t(std::min<qsizetype>(bytes.size(), n)));
            break;
        }
        case 'N': case 'F': {
            if (null)
                break;
            double v = 0;
            qint64 iv = 0;
            bool isInt = false;
            switch (kind) {
            case TStorageKind::Int: iv = st.GetInt(slot, col); isInt = true; break;
            case TStorageKind::Currency: v = double(st.GetInt(slot, col)) / 10000.0; break;
            case TStorageKind::Float: v = st.GetFloat(slot, col); break;
            case TStorageKind::Bool: iv = st.GetBool(slot, col) ? 1 : 0; isInt = true; break;
            default: v = st.GetVariant(slot, col).toDouble(); break;
            }
            if (kind == TStorageKind::Currency && f.Decimals >= 4) {
                // Money keeps its exact digits.
                const qint64 raw = st.GetInt(slot, col);
                const quint64 a = raw < 0 ? quint64(0) - quint64(raw) : quint64(raw);
                QByteArray t = (raw < 0 ? QByteArray("-") : QByteArray()) + QByteArray::number(a / 10000)
                    + '.' + QByteArray::number(a % 10000).rightJustified(4, '0')
                    + QByteArray(f.Decimals - 4, '0');
                number(t);
                break;
            }
            if (isInt && f.Decimals == 0) {
                number(QByteArray::number(iv));
            } else {
                if (isInt)
                    v = double(iv);
                if (!std::isfinite(v))
                    break;
                number(QByteArray::number(v, 'f', f.Decimals));
            }
            break;
        }
        case 'D': {
            qint64 ms = 0;
            if (null || !msOf(ms))
                break;
            const QDate d = StoredMsToDate(ms);
            if (d.year() < 1 || d.year() > 9999)
                break;
            const QByteArray t = d.toString(QStringLiteral("yyyyMMdd")).toLatin1();
            std::memcpy(p, t.constData(), 8);
            break;
        }
        case 'L':
            p[0] = null ? '?' : ((kind == TStorageKind::Bool ? st.GetBool(slot, col) : intOf() != 0) ? 'T' : 'F');
            break;
        case 'M': case 'B': case 'G': case 'P': {
            if (null)
                break;
            QByteArray data;
            const bool text = kind != TStorageKind::Bytes;
            if (kind == TStorageKind::String)
                data = EncodeText(st.GetString(slot, col));
            else if (kind == TStorageKind::Bytes)
                data = st.GetBytes(slot, col);
            else
                data = m_encoding.GetBytes(st.GetVariant(slot, col).toString());
            if (data.isEmpty())
                break;
            const qint64 block = WriteMemo(data, text);
            if (n == 4) {
                qToLittleEndian<quint32>(quint32(block), p);
            } else {
                const QByteArray t = QByteArray::number(block);
                std::memcpy(p + n - t.size(), t.constData(), size_t(t.size()));
            }
            break;
        }
        case 'I': case '+':
            if (null) {
                std::memset(p, 0, 4);
            } else {
                const qint64 v = intOf();
                if (v < INT_MIN || v > INT_MAX)
                    throw Exception(FileError(m_fileName, QStringLiteral("значение %1 не помещается в поле %2").arg(v).arg(f.Name)));
                qToBigEndian<quint32>(quint32(qint32(v)) ^ 0x80000000u, p);
            }
            break;
        case 'O': {
            if (null) {
                std::memset(p, 0, 8);
                break;
            }
            double v = kind == TStorageKind::Float ? st.GetFloat(slot, col)
                : kind == TStorageKind::Currency ? double(st.GetInt(slot, col)) / 10000.0
                                                 : double(st.GetInt(slot, col));
            quint64 u = std::bit_cast<quint64>(v);
            u = (u & 0x8000000000000000ull) ? ~u : (u | 0x8000000000000000ull);
            qToBigEndian<quint64>(u, p);
            break;
        }
        case '@': {
            qint64 ms = 0;
            if (null || !msOf(ms)) {
                std::memset(p, 0, 8);
            } else {
                const double v = double(ms) + BdeTimeStampShift;
                qToBigEndian<quint64>(std::bit_cast<quint64>(v), p);
            }
            break;
        }
        default:
            Fail(QStringLiteral("запись в поле %1 типа '%2' не поддерживается").arg(f.Name, QChar::fromLatin1(f.Type)));
        }
        ++col;
    }
}

QByteArray TDbfFile::EncodeText(const TStoredText& text) const
{
    if (text.IsNarrow())
        return m_encoding.GetBytes(text.toString());
    return m_encoding.GetBytes(QStringView(text.WideData(), text.size()));
}

void TDbfFile::Load(TTableStorage& st)
{
    const qint64 total = m_recordCount;
    st.SetLoading(true);
    st.Reserve(int(std::min<qint64>(total, INT_MAX)));
    const qint64 chunkRecords = std::max<qint64>(1, (4 << 20) / m_recordLength);
    m_file.seek(m_headerLength);
    try {
        for (qint64 done = 0; done < total;) {
            const qint64 count = std::min(chunkRecords, total - done);
            const QByteArray chunk = m_file.read(count * m_recordLength);
            if (chunk.size() < count * m_recordLength)
                Fail(QStringLiteral("файл короче заявленного числа записей"));
            const qint64 resume = m_file.pos();
            for (qint64 i = 0; i < count; ++i) {
                const char* rec = chunk.constData() + i * m_recordLength;
                if (rec[0] == '*')
                    continue;
                const int slot = st.AppendSlot();
                st.SetRecNo(slot, done + i);
                DecodeRecord(rec, st, slot);
            }
            done += count;
            m_file.seek(resume);   // memo reads move only the memo file, but stay safe
        }
    } catch (...) {
        st.SetLoading(false);
        throw;
    }
    st.SetLoading(false);
    st.ClearDirty();
}

std::vector<qint64> TDbfFile::LiveRecords()
{
    std::vector<qint64> live;
    live.reserve(size_t(m_recordCount));
    const qint64 chunkRecords = std::max<qint64>(1, (4 << 20) / m_recordLength);
    m_file.seek(m_headerLength);
    for (qint64 done = 0; done < m_recordCount;) {
        const qint64 count = std::min(chunkRecords, m_recordCount - done);
        const QByteArray chunk = m_file.read(count * m_recordLength);
        if (chunk.size() < count * m_recordLength)
            Fail(QStringLiteral("файл короче заявленного числа записей"));
        for (qint64 i = 0; i < count; ++i)
            if (chunk.at(i * m_recordLength) != '*')
                live.push_back(done + i);
        done += count;
    }
    return live;
}

void TDbfFile::LoadRecords(TTableStorage& st, const qint64* recNos, int count)
{
    if (count <= 0)
        return;
    const qint64 first = recNos[0];
    const qint64 span = recNos[count - 1] - first + 1;
    if (first < 0 || recNos[count - 1] >= m_recordCount)
        Fail(QStringLiteral("запись за концом файла"));
    m_file.seek(m_headerLength + first * m_recordLength);
    const QByteArray chunk = m_file.read(span * m_recordLength);
    if (chunk.size() < span * m_recordLength)
        Fail(QStringLiteral("файл короче заявленного числа записей"));
    st.SetLoading(true);
    try {
        for (int i = 0; i < count; ++i) {
            const int slot = st.AppendSlot();
            st.SetRecNo(slot, recNos[i]);
            DecodeRecord(chunk.constData() + (recNos[i] - first) * m_recordLength, st, slot);
        }
    } catch (...) {
        st.SetLoading(false);
        throw;
    }
    st.SetLoading(false);
}

void TDbfFile::WriteHeaderCounts()
{
    char h[8];
    h[0] = char(m_version);
    WriteDate(h + 1);
    qToLittleEndian<quint32>(quint32(m_recordCount), h + 4);
    m_file.seek(0);
    if (m_file.write(h, 8) != 8)
        Fail(QStringLiteral("ошибка записи (%1)").arg(m_file.errorString()));
}

void TDbfFile::Save(TTableStorage& st, const std::vector<int>& recordSlots)
{
    if (m_readOnly)
        Fail(QStringLiteral("таблица открыта только для чтения"));
    if (st.Zapped()) {
        m_recordCount = 0;
        m_file.resize(m_headerLength);
        for (int slot : recordSlots)
            st.SetRecNo(slot, -1);
        st.ClearZapped();
    }
    for (qint64 recNo : st.DeletedRecNos()) {
        if (recNo < 0 || recNo >= m_recordCount)
            continue;
        m_file.seek(m_headerLength + recNo * m_recordLength);
        m_file.write("*", 1);
    }
    st.ClearDeleted();
    // New records are encoded side by side into one buffer and written a chunk at a time.
    const qint64 chunkRecords = std::max<qint64>(1, (1 << 20) / m_recordLength);
    std::vector<char> pending;
    std::vector<char> one;
    qint64 pendingCount = 0;
    qint64 pendingStart = m_recordCount;
    auto write = [&](qint64 recNo, const char* data, qint64 size) {
        if (!m_file.seek(m_headerLength + recNo * m_recordLength) || m_file.write(data, size) != size)
            Fail(QStringLiteral("ошибка записи (%1)").arg(m_file.errorString()));
    };
    auto flushPending = [&] {
        if (pendingCount == 0)
            return;
        write(pendingStart, pending.data(), pendingCount * m_recordLength);
        pendingCount = 0;
    };
    try {
        for (int slot : recordSlots) {
            const qint64 recNo = st.RecNo(slot);
            if (recNo >= 0) {
                if (!st.IsDirty(slot))
                    continue;
                one.resize(size_t(m_recordLength));
                EncodeRecord(st, slot, one.data());
                flushPending();
                write(recNo, one.data(), m_recordLength);
            } else {
                if (pendingCount == 0)
                    pendingStart = m_recordCount;
                if (pending.empty())
                    pending.resize(size_t(chunkRecords * m_recordLength));
                EncodeRecord(st, slot, pending.data() + pendingCount * m_recordLength);
                ++pendingCount;
                st.SetRecNo(slot, m_recordCount++);
                if (pendingCount == chunkRecords)
                    flushPending();
            }
        }
        flushPending();
    } catch (...) {
        // The memo blocks of the records encoded so far are kept, as each was written at once.
        try {
            FinishMemo();
        } catch (...) {
        }
        throw;
    }
    FinishMemo();
    // The records and their memo blocks reach the files before the count that shows them, so that
    // a reader of the file while it grows never meets a record that is not whole.
    if (m_memo)
        m_memo->file.flush();
    m_file.seek(m_headerLength + m_recordCount * m_recordLength);
    m_file.write("\x1A", 1);
    m_file.resize(m_headerLength + m_recordCount * m_recordLength + 1);
    WriteHeaderCounts();
    m_file.flush();
    st.ClearDirty();
}

void TDbfFile::Zap()
{
    if (m_readOnly)
        Fail(QStringLiteral("таблица открыта только для чтения"));
    m_recordCount = 0;
    m_file.resize(m_headerLength);
    m_file.seek(m_headerLength);
    m_file.write("\x1A", 1);
    WriteHeaderCounts();
    m_file.flush();
}

void TDbfFile::Pack()
{
    if (m_readOnly)
        Fail(QStringLiteral("таблица открыта только для чтения"));
    // Read what stays, empty the files and write it again: memo blocks are rewritten compactly.
    const TFieldDefs defs = FieldDefs();
    TTableStorage st(defs);
    Load(st);
    m_recordCount = 0;
    m_file.resize(m_headerLength);
    if (m_memo) {
        QFile& mf = m_memo->file;
        mf.seek(0);
        QByteArray head = mf.read(512);
        const int bs = m_memo->blockSize;
        const qint64 first = m_memo->kind == Memo::Fpt ? (512 + bs - 1) / bs : 1;
        mf.resize(first * bs);
        if (m_memo->kind == Memo::Fpt)
            qToBigEndian<quint32>(quint32(first), head.data());
        else
            qToLittleEndian<quint32>(quint32(first), head.data());
        mf.seek(0);
        mf.write(head.constData(), 4);
    }
    std::vector<int> all;
    all.reserve(size_t(st.SlotCount()));
    for (int s = 0; s < st.SlotCount(); ++s) {
        st.SetRecNo(s, -1);
        all.push_back(s);
    }
    Save(st, all);
}
