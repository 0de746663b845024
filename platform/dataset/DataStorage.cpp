#include "platform/dataset/DataStorage.h"

#include "core/Currency.h"
#include "core/Variants.h"
#include "platform/dataset/DBValues.h"

#include <algorithm>
#include <cstring>

QVariant TDataStorage::GetVariant(int slot, int col) const
{
    if (IsNull(slot, col))
        return VarNull();
    const TFieldType type = Columns()[col].DataType;
    switch (StorageKindOf(type)) {
    case TStorageKind::Int:
        if (type == ftLargeint || type == ftLongWord)
            return QVariant(qlonglong(GetInt(slot, col)));
        return QVariant(int(GetInt(slot, col)));
    case TStorageKind::Float: return QVariant(GetFloat(slot, col));
    case TStorageKind::Currency: return QVariant::fromValue(Currency::fromRaw(GetInt(slot, col)));
    case TStorageKind::Bool: return QVariant(GetBool(slot, col));
    case TStorageKind::DateTime:
        if (type == ftDate)
            return QVariant(StoredMsToDate(GetInt(slot, col)));
        if (type == ftTime)
            return QVariant(StoredMsToTime(GetInt(slot, col)));
        return QVariant(StoredMsToDateTime(GetInt(slot, col)));
    case TStorageKind::String: return QVariant(GetString(slot, col).toString());
    case TStorageKind::Bytes: return QVariant(GetBytes(slot, col));
    case TStorageKind::None: break;
    }
    return VarNull();
}

void TDataStorage::SetVariant(int slot, int col, const QVariant& value)
{
    if (VarIsClear(value)) {
        SetNull(slot, col);
        return;
    }
    switch (Kind(col)) {
    case TStorageKind::Int: SetInt(slot, col, value.toLongLong()); break;
    case TStorageKind::Float: SetFloat(slot, col, value.toDouble()); break;
    case TStorageKind::Currency:
        if (value.metaType() == QMetaType::fromType<Currency>())
            SetInt(slot, col, value.value<Currency>().raw());
        else
            SetInt(slot, col, Currency::fromDouble(value.toDouble()).raw());
        break;
    case TStorageKind::Bool: SetBool(slot, col, value.toBool()); break;
    case TStorageKind::DateTime:
        switch (value.metaType().id()) {
        case QMetaType::QDate: SetInt(slot, col, DateToStoredMs(value.toDate())); break;
        case QMetaType::QTime: SetInt(slot, col, TimeToStoredMs(value.toTime())); break;
        default: {
            const QDateTime dt = value.toDateTime();
            if (dt.isValid())
                SetInt(slot, col, DateTimeToStoredMs(dt));
            else
                SetNull(slot, col);
        }
        }
        break;
    case TStorageKind::String: SetString(slot, col, value.toString()); break;
    case TStorageKind::Bytes: SetBytes(slot, col, value.toByteArray()); break;
    case TStorageKind::None: break;
    }
}

bool TDataStorage::SameValue(int slotA, int slotB, int col) const
{
    const bool nullA = IsNull(slotA, col);
    const bool nullB = IsNull(slotB, col);
    if (nullA || nullB)
        return nullA == nullB;
    switch (Kind(col)) {
    case TStorageKind::Int:
    case TStorageKind::Currency:
    case TStorageKind::DateTime:
        return GetInt(slotA, col) == GetInt(slotB, col);
    case TStorageKind::Float:
        return GetFloat(slotA, col) == GetFloat(slotB, col);
    case TStorageKind::Bool:
        return GetBool(slotA, col) == GetBool(slotB, col);
    case TStorageKind::String:
        return GetString(slotA, col) == GetString(slotB, col);
    case TStorageKind::Bytes:
        return GetBytes(slotA, col) == GetBytes(slotB, col);
    case TStorageKind::None:
        break;
    }
    return true;
}

void TMemoryStorage::Define(const TFieldDefs& columns)
{
    m_defs = columns;
    m_cols.clear();
    m_cols.resize(size_t(columns.Count()));
    for (int i = 0; i < columns.Count(); ++i)
        m_cols[size_t(i)].kind = StorageKindOf(columns[i].DataType);
    m_slotCount = 0;
    m_free.clear();
}

void TMemoryStorage::AddColumn(const TFieldDef& column)
{
    m_defs.Add(column);
    Column c;
    c.kind = StorageKindOf(column.DataType);
    m_cols.push_back(std::move(c));
    const int count = m_slotCount;
    resizeColumns(count);
}

void TMemoryStorage::Clear()
{
    Define(TFieldDefs(m_defs));
}

void TMemoryStorage::Reserve(int slotCount)
{
    for (Column& c : m_cols) {
        c.nulls.reserve(size_t(slotCount + 63) / 64);
        switch (c.kind) {
        case TStorageKind::Int:
        case TStorageKind::Currency:
        case TStorageKind::DateTime: c.ints.reserve(size_t(slotCount)); break;
        case TStorageKind::Float: c.floats.reserve(size_t(slotCount)); break;
        case TStorageKind::Bool: c.bools.reserve(size_t(slotCount)); break;
        case TStorageKind::String: c.strs.reserve(size_t(slotCount)); break;
        case TStorageKind::Bytes: c.bytes.reserve(size_t(slotCount)); break;
        case TStorageKind::None: break;
        }
    }
}

void TMemoryStorage::resizeColumns(int slotCount)
{
    for (Column& c : m_cols) {
        c.nulls.resize(size_t(slotCount + 63) / 64, ~quint64(0));
        switch (c.kind) {
        case TStorageKind::Int:
        case TStorageKind::Currency:
        case TStorageKind::DateTime: c.ints.resize(size_t(slotCount)); break;
        case TStorageKind::Float: c.floats.resize(size_t(slotCount)); break;
        case TStorageKind::Bool: c.bools.resize(size_t(slotCount)); break;
        case TStorageKind::String: c.strs.resize(size_t(slotCount), StrRef{0, 0}); break;
        case TStorageKind::Bytes: c.bytes.resize(size_t(slotCount)); break;
        case TStorageKind::None: break;
        }
    }
}

int TMemoryStorage::AppendSlot()
{
    const int slot = m_slotCount++;
    // Vectors grow by doubling; the null words of a fresh slot start all-null.
    resizeColumns(m_slotCount);
    for (Column& c : m_cols)
        setNullBit(c, slot, true);
    return slot;
}

void TMemoryStorage::AppendSlots(int count)
{
    if (count <= 0)
        return;
    const int first = m_slotCount;
    m_slotCount += count;
    resizeColumns(m_slotCount);
    for (Column& c : m_cols)
        for (int s = first; s < m_slotCount; ++s)
            setNullBit(c, s, true);
}

int TMemoryStorage::NewSlot()
{
    if (!m_free.empty()) {
        const int slot = m_free.back();
        m_free.pop_back();
        return slot;
    }
    return AppendSlot();
}

void TMemoryStorage::clearSlot(int slot)
{
    for (int col = 0; col < int(m_cols.size()); ++col)
        SetNull(slot, col);
}

void TMemoryStorage::ReleaseSlot(int slot)
{
    if (slot < 0 || slot >= m_slotCount)
        return;
    clearSlot(slot);
    m_free.push_back(slot);
}

void TMemoryStorage::CopySlot(int from, int to)
{
    if (from == to)
        return;
    for (Column& c : m_cols) {
        const bool null = (c.nulls[size_t(from) >> 6] >> (from & 63)) & 1;
        switch (c.kind) {
        case TStorageKind::Int:
        case TStorageKind::Currency:
        case TStorageKind::DateTime: c.ints[size_t(to)] = c.ints[size_t(from)]; break;
        case TStorageKind::Float: c.floats[size_t(to)] = c.floats[size_t(from)]; break;
        case TStorageKind::Bool: c.bools[size_t(to)] = c.bools[size_t(from)]; break;
        case TStorageKind::String: {
            // Arena texts never change, so two slotCount may share one.
            StrRef& dst = c.strs[size_t(to)];
            const StrRef src = c.strs[size_t(from)];
            c.liveChars -= dst.length == LongText ? 0 : qint64(dst.length);
            dst = src;
            c.liveChars += src.length == LongText ? 0 : qint64(src.length);
            break;
        }
        case TStorageKind::Bytes: c.bytes[size_t(to)] = c.bytes[size_t(from)]; break;
        case TStorageKind::None: break;
        }
        setNullBit(c, to, null);
    }
}

void TMemoryStorage::SetNull(int slot, int col)
{
    Column& c = m_cols[size_t(col)];
    switch (c.kind) {
    case TStorageKind::Int:
    case TStorageKind::Currency:
    case TStorageKind::DateTime: c.ints[size_t(slot)] = 0; break;
    case TStorageKind::Float: c.floats[size_t(slot)] = 0; break;
    case TStorageKind::Bool: c.bools[size_t(slot)] = 0; break;
    case TStorageKind::String: {
        StrRef& r = c.strs[size_t(slot)];
        c.liveChars -= r.length == LongText ? 0 : qint64(r.length);
        r = StrRef{0, 0};
        break;
    }
    case TStorageKind::Bytes: c.bytes[size_t(slot)] = QByteArray(); break;
    case TStorageKind::None: break;
    }
    setNullBit(c, slot, true);
}

void TMemoryStorage::SetInt(int slot, int col, qint64 value)
{
    Column& c = m_cols[size_t(col)];
    c.ints[size_t(slot)] = value;
    setNullBit(c, slot, false);
}

void TMemoryStorage::SetFloat(int slot, int col, double value)
{
    Column& c = m_cols[size_t(col)];
    c.floats[size_t(slot)] = value;
    setNullBit(c, slot, false);
}

void TMemoryStorage::SetBool(int slot, int col, bool value)
{
    Column& c = m_cols[size_t(col)];
    c.bools[size_t(slot)] = value ? 1 : 0;
    setNullBit(c, slot, false);
}

TMemoryStorage::StrRef TMemoryStorage::storeText(Column& c, QStringView text)
{
    const quint64 n = quint64(text.size());
    if (n == 0)
        return StrRef{0, 0};
    const bool isLong = n >= LongText;
    const quint64 need = n + (isLong ? 2 : 0);
    quint64 within = c.arenaEnd & ChunkMask;
    size_t chunk = size_t(c.arenaEnd >> ChunkBits);
    if (need > ChunkSize) {
        // A chunk of its own; the next text starts a fresh chunk.
        if (within != 0)
            ++chunk;
        c.chunks.resize(std::max(c.chunks.size(), chunk + 1));
        c.chunks[chunk].reset(new char16_t[need]);
        within = 0;
        c.arenaEnd = quint64(chunk + 1) << ChunkBits;
    } else {
        if (within + need > ChunkSize) {
            ++chunk;
            within = 0;
        }
        if (chunk >= c.chunks.size()) {
            c.chunks.resize(chunk + 1);
            c.chunks[chunk].reset(new char16_t[ChunkSize]);
        }
        c.arenaEnd = (quint64(chunk) << ChunkBits) + within + need;
    }
    char16_t* p = c.chunks[chunk].get() + within;
    if (isLong) {
        p[0] = char16_t(n & 0xFFFF);
        p[1] = char16_t(n >> 16);
        p += 2;
    }
    std::memcpy(p, text.utf16(), n * sizeof(char16_t));
    c.usedChars += qint64(need);
    StrRef r;
    r.offset = (quint64(chunk) << ChunkBits) + within;
    r.length = isLong ? LongText : quint32(n);
    return r;
}

void TMemoryStorage::SetString(int slot, int col, QStringView value)
{
    Column& c = m_cols[size_t(col)];
    StrRef& old = c.strs[size_t(slot)];
    c.liveChars -= old.length == LongText ? 0 : qint64(old.length);
    old = StrRef{0, 0};
    // Rewrites leave dead text behind; rebuild the arena once it is mostly dead.
    if (c.usedChars > (qint64(1) << 22) && c.usedChars > 3 * c.liveChars)
        compactArena(c);
    c.strs[size_t(slot)] = storeText(c, value);
    c.liveChars += qint64(value.size());
    setNullBit(c, slot, false);
}

void TMemoryStorage::compactArena(Column& c)
{
    Column fresh;
    fresh.kind = c.kind;
    for (size_t s = 0; s < c.strs.size(); ++s) {
        const StrRef r = c.strs[s];
        if (r.length == 0)
            continue;
        const char16_t* p = c.chunks[size_t(r.offset >> ChunkBits)].get() + (r.offset & ChunkMask);
        QStringView text = r.length != LongText
            ? QStringView(p, qsizetype(r.length))
            : QStringView(p + 2, qsizetype(quint32(p[0]) | (quint32(p[1]) << 16)));
        c.strs[s] = storeText(fresh, text);
    }
    c.chunks = std::move(fresh.chunks);
    c.arenaEnd = fresh.arenaEnd;
    c.usedChars = fresh.usedChars;
    c.liveChars = fresh.usedChars;
}

void TMemoryStorage::SetBytes(int slot, int col, const QByteArray& value)
{
    Column& c = m_cols[size_t(col)];
    c.bytes[size_t(slot)] = value;
    setNullBit(c, slot, false);
}

qint64 TMemoryStorage::MemoryUsage() const
{
    qint64 total = 0;
    for (const Column& c : m_cols) {
        total += qint64(c.nulls.capacity() * sizeof(quint64) + c.ints.capacity() * sizeof(qint64)
                        + c.floats.capacity() * sizeof(double) + c.bools.capacity()
                        + c.strs.capacity() * sizeof(StrRef) + c.bytes.capacity() * sizeof(QByteArray));
        for (const auto& chunk : c.chunks)
            total += chunk ? qint64(ChunkSize * sizeof(char16_t)) : 0;
        for (const QByteArray& b : c.bytes)
            total += b.size();
    }
    return total;
}
