#include "platform/dataset/DataStorage.h"

#include "core/Currency.h"
#include "core/Variants.h"
#include "platform/dataset/DBValues.h"

#include <QtEndian>
#include <algorithm>
#include <bit>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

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

namespace {

void* Allocate(size_t bytes, bool zero)
{
    void* p = zero ? std::calloc(bytes ? bytes : 1, 1) : std::malloc(bytes ? bytes : 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}

// Grows a block from oldBytes to newBytes; the new part is zero.
void* Grow(void* p, size_t oldBytes, size_t newBytes)
{
    if (!p)
        return Allocate(newBytes, true);
    void* q = std::realloc(p, newBytes);
    if (!q)
        throw std::bad_alloc();
    std::memset(static_cast<char*>(q) + oldBytes, 0, newBytes - oldBytes);
    return q;
}

int HeaderSize(quint64 v)
{
    int n = 1;
    while (v >= 0x80) {
        v >>= 7;
        ++n;
    }
    return n;
}

uchar* PutHeader(uchar* p, quint64 v)
{
    while (v >= 0x80) {
        *p++ = uchar(v | 0x80);
        v >>= 7;
    }
    *p++ = uchar(v);
    return p;
}

int WidthOf(TStorageKind kind)
{
    switch (kind) {
    case TStorageKind::Int:
    case TStorageKind::Currency: return 4;
    case TStorageKind::String: return 5;
    case TStorageKind::Float:
    case TStorageKind::DateTime: return 8;
    case TStorageKind::Bool: return 1;
    default: return 0;
    }
}

bool FitsInt32(qint64 v) { return v >= INT_MIN && v <= INT_MAX; }

} // namespace

TMemoryStorage::TextArena::TextArena(TextArena&& o) noexcept
    : chunks(std::move(o.chunks)), end(o.end), used(o.used), live(o.live)
{
    o.chunks.clear();
}

TMemoryStorage::TextArena& TMemoryStorage::TextArena::operator=(TextArena&& o) noexcept
{
    std::swap(chunks, o.chunks);
    std::swap(end, o.end);
    std::swap(used, o.used);
    std::swap(live, o.live);
    return *this;
}

TMemoryStorage::TextArena::~TextArena()
{
    for (const Chunk& c : chunks)
        std::free(c.data);
}

TMemoryStorage::Page::Page(Page&& o) noexcept
    : present(o.present), values(o.values), text(std::move(o.text)), bytes(std::move(o.bytes))
{
    o.present = nullptr;
    o.values = nullptr;
}

TMemoryStorage::Page::~Page()
{
    std::free(present);
    std::free(values);
}

void TMemoryStorage::Define(const TFieldDefs& columns)
{
    m_defs = columns;
    m_cols.clear();
    m_cols.resize(size_t(columns.Count()));
    for (int i = 0; i < columns.Count(); ++i) {
        m_cols[size_t(i)].kind = StorageKindOf(columns[i].DataType);
        m_cols[size_t(i)].width = WidthOf(m_cols[size_t(i)].kind);
    }
    m_slotCount = 0;
    m_allocated = 0;
    m_free.clear();
}

void TMemoryStorage::AddColumn(const TFieldDef& column)
{
    m_defs.Add(column);
    Column c;
    c.kind = StorageKindOf(column.DataType);
    c.width = WidthOf(c.kind);
    const int pages = (m_allocated + PageMask) >> PageBits;
    for (int page = 0; page < pages; ++page) {
        c.pages.emplace_back();
        GrowPage(c, page, 0, PageCapacity(page));
    }
    m_cols.push_back(std::move(c));
}

int TMemoryStorage::PageCapacity(int page) const
{
    return std::min(PageSlots, m_allocated - page * PageSlots);
}

void TMemoryStorage::GrowPage(Column& c, int page, int from, int to)
{
    Page& p = c.pages[size_t(page)];
    const size_t fromWords = size_t(from + 63) / 64, toWords = size_t(to + 63) / 64;
    p.present = static_cast<quint64*>(Grow(p.present, fromWords * 8, toWords * 8));
    if (c.width > 0)
        p.values = Grow(p.values, size_t(from) * size_t(c.width), size_t(to) * size_t(c.width));
    if (c.kind == TStorageKind::Bytes) {
        auto bytes = std::make_unique<QByteArray[]>(size_t(to));
        for (int i = 0; i < from; ++i)
            bytes[size_t(i)] = std::move(p.bytes[size_t(i)]);
        p.bytes = std::move(bytes);
    }
}

void TMemoryStorage::ensureAllocated(int slotCount, bool exact)
{
    if (slotCount <= m_allocated)
        return;
    // The first page grows by doubling (small datasets stay small), the others come whole; slots
    // beyond the count are allocated ahead, all null, so that appending one record costs nothing.
    int target;
    if (slotCount <= PageSlots) {
        target = exact ? slotCount : std::max(slotCount, std::min(PageSlots, std::max(64, m_allocated * 2)));
        target = std::min(PageSlots, (target + 63) & ~63);
    } else {
        const qint64 whole = (qint64(slotCount) + PageMask) & ~qint64(PageMask);
        target = int(std::min<qint64>(whole, INT_MAX));
    }
    const int oldAllocated = m_allocated;
    const int oldPages = (oldAllocated + PageMask) >> PageBits;
    const int newPages = int((qint64(target) + PageMask) >> PageBits);
    for (Column& c : m_cols) {
        c.pages.reserve(size_t(newPages));
        if (oldPages > 0) {
            const int lastFrom = oldAllocated - (oldPages - 1) * PageSlots;
            const int lastTo = std::min(PageSlots, target - (oldPages - 1) * PageSlots);
            if (lastTo > lastFrom)
                GrowPage(c, oldPages - 1, lastFrom, lastTo);
        }
        for (int page = oldPages; page < newPages; ++page) {
            c.pages.emplace_back();
            GrowPage(c, page, 0, std::min<qint64>(PageSlots, qint64(target) - qint64(page) * PageSlots));
        }
    }
    m_allocated = target;
}

void TMemoryStorage::Widen(Column& c)
{
    for (int page = 0; page < int(c.pages.size()); ++page) {
        Page& p = c.pages[size_t(page)];
        const int cap = PageCapacity(page);
        void* v = std::realloc(p.values, size_t(cap) * 8);
        if (!v)
            throw std::bad_alloc();
        p.values = v;
        // From the end down, so that no narrow value is overwritten before it is read.
        const qint32* narrow = static_cast<const qint32*>(v);
        qint64* wide = static_cast<qint64*>(v);
        for (int i = cap - 1; i >= 0; --i)
            wide[i] = narrow[i];
    }
    c.width = 8;
}

void TMemoryStorage::LoadFixedColumn(int col, int count, const char* values, const uchar* nullBits)
{
    if (count <= 0)
        return;
    Column& c = m_cols[size_t(col)];
    auto isNull = [nullBits](int s) { return (nullBits[size_t(s) >> 3] >> (s & 7)) & 1; };
    auto valueAt = [values](int s) { return qFromLittleEndian<qint64>(values + size_t(s) * 8); };
    if (c.width == 4) {
        for (int s = 0; s < count; ++s)
            if (!isNull(s) && !FitsInt32(valueAt(s))) {
                Widen(c);
                break;
            }
    }
    for (int first = 0; first < count; first += PageSlots) {
        Page& p = c.pages[size_t(first >> PageBits)];
        const int n = std::min(PageSlots, count - first);
        // "Has a value" bits are the packet's null bits inverted, 64 to a word instead of 8 to a byte.
        for (int w = 0; w < (n + 63) / 64; ++w) {
            quint64 bits = 0;
            const int base = first + w * 64;
            const int inWord = std::min(64, count - base);
            if (inWord == 64 && QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
                std::memcpy(&bits, nullBits + size_t(base) / 8, 8);
                bits = ~bits;
            } else {
                for (int k = 0; k < inWord; ++k)
                    if (!isNull(base + k))
                        bits |= quint64(1) << k;
            }
            p.present[w] = bits;
        }
        switch (c.kind) {
        case TStorageKind::Int:
        case TStorageKind::Currency:
        case TStorageKind::DateTime:
        case TStorageKind::Float:
            if (c.width == 4) {
                qint32* v = static_cast<qint32*>(p.values);
                for (int i = 0; i < n; ++i)
                    v[i] = qint32(valueAt(first + i));
            } else if (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
                std::memcpy(p.values, values + size_t(first) * 8, size_t(n) * 8);
            } else {
                qint64* v = static_cast<qint64*>(p.values);
                for (int i = 0; i < n; ++i)
                    v[i] = valueAt(first + i);
            }
            break;
        case TStorageKind::Bool: {
            quint8* v = static_cast<quint8*>(p.values);
            for (int i = 0; i < n; ++i)
                v[i] = values[first + i] != 0 ? 1 : 0;
            break;
        }
        default:
            break;
        }
        // Nulls hold zero, as SetNull leaves them.
        for (int w = 0; w < (n + 63) / 64; ++w) {
            for (quint64 nulls = ~p.present[w] & (n - w * 64 >= 64 ? ~quint64(0) : (quint64(1) << (n - w * 64)) - 1);
                 nulls; nulls &= nulls - 1) {
                const int i = w * 64 + std::countr_zero(nulls);
                std::memset(static_cast<char*>(p.values) + size_t(i) * size_t(c.width), 0, size_t(c.width));
            }
        }
    }
}

void TMemoryStorage::LoadTexts(int col, int first, int count, const char* lengths, bool codes, const char* chars,
                               const uchar* nullBits)
{
    Column& c = m_cols[size_t(col)];
    std::vector<char16_t> buffer;
    size_t readPos = 0;   // bytes consumed from chars
    for (int i = 0; i < count; ++i) {
        const quint32 v = qFromLittleEndian<quint32>(lengths + size_t(i) * 4);
        const qsizetype len = codes ? qsizetype(v >> 1) : qsizetype(v);
        const bool wide = !codes || (v & 1);
        const char* p = chars + readPos;
        readPos += size_t(len) * (wide ? 2 : 1);
        if ((nullBits[size_t(i) >> 3] >> (i & 7)) & 1)
            continue;
        const int slot = first + i;
        Page& page = c.pages[size_t(slot >> PageBits)];
        const int at = slot & PageMask;
        SetPresent(page, at, true);
        if (!wide && len <= ShortText) {
            // The common case, straight into the arena.
            quint32 place;
            if (uchar* dst = len > 0 ? Place(page.text, size_t(len), place) : nullptr) {
                std::memcpy(dst, p, size_t(len));
                page.text.end += size_t(len);
                page.text.used += len;
                page.text.live += len;
                SetRef(page.values, at, TextRef{place, uchar(len * 2)});
                continue;
            }
        }
        TStoredText text = TStoredText::Narrow(reinterpret_cast<const uchar*>(p), len);
        if (wide && QSysInfo::ByteOrder == QSysInfo::LittleEndian && (quintptr(p) & 1) == 0) {
            text = QStringView(reinterpret_cast<const char16_t*>(p), len);
        } else if (wide) {
            buffer.resize(size_t(len));
            for (qsizetype k = 0; k < len; ++k)
                buffer[size_t(k)] = qFromLittleEndian<quint16>(p + size_t(k) * 2);
            text = QStringView(buffer.data(), len);
        }
        SetRef(page.values, at, StoreText(c, slot >> PageBits, text));
    }
}

void TMemoryStorage::Clear()
{
    Define(TFieldDefs(m_defs));
}

void TMemoryStorage::Reserve(int slotCount)
{
    ensureAllocated(slotCount, true);
}

int TMemoryStorage::AppendSlot()
{
    ensureAllocated(m_slotCount + 1, false);
    return m_slotCount++;
}

void TMemoryStorage::AppendSlots(int count)
{
    if (count <= 0)
        return;
    ensureAllocated(m_slotCount + count, true);
    m_slotCount += count;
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

void TMemoryStorage::ReleaseSlot(int slot)
{
    if (slot < 0 || slot >= m_slotCount)
        return;
    for (int col = 0; col < int(m_cols.size()); ++col)
        SetNull(slot, col);
    m_free.push_back(slot);
}

void TMemoryStorage::CopySlot(int from, int to)
{
    if (from == to)
        return;
    const int fromPage = from >> PageBits, toPage = to >> PageBits;
    const int f = from & PageMask, t = to & PageMask;
    for (Column& c : m_cols) {
        Page& src = c.pages[size_t(fromPage)];
        Page& dst = c.pages[size_t(toPage)];
        const bool present = (src.present[f >> 6] >> (f & 63)) & 1;
        switch (c.kind) {
        case TStorageKind::String: {
            DropText(dst, t);
            const TextRef ref = RefAt(src.values, f);
            if (fromPage == toPage) {
                // Arena texts never change, so two slots of a page may share one.
                dst.text.live += qint64(EntrySize(src.text, ref));
                SetRef(dst.values, t, ref);
            } else {
                SetRef(dst.values, t, StoreText(c, toPage, TextOf(src.text, ref)));
            }
            break;
        }
        case TStorageKind::Bytes:
            dst.bytes[size_t(t)] = src.bytes[size_t(f)];
            break;
        case TStorageKind::None:
            break;
        default:
            std::memcpy(static_cast<char*>(dst.values) + size_t(t) * size_t(c.width),
                        static_cast<const char*>(src.values) + size_t(f) * size_t(c.width), size_t(c.width));
            break;
        }
        SetPresent(dst, t, present);
    }
}

void TMemoryStorage::SetNull(int slot, int col)
{
    Column& c = m_cols[size_t(col)];
    Page& p = c.pages[size_t(slot >> PageBits)];
    const int i = slot & PageMask;
    switch (c.kind) {
    case TStorageKind::String: DropText(p, i); break;
    case TStorageKind::Bytes: p.bytes[size_t(i)] = QByteArray(); break;
    case TStorageKind::None: break;
    default: std::memset(static_cast<char*>(p.values) + size_t(i) * size_t(c.width), 0, size_t(c.width)); break;
    }
    SetPresent(p, i, false);
}

void TMemoryStorage::SetInt(int slot, int col, qint64 value)
{
    Column& c = m_cols[size_t(col)];
    if (c.width == 4 && !FitsInt32(value))
        Widen(c);
    Page& p = c.pages[size_t(slot >> PageBits)];
    const int i = slot & PageMask;
    if (c.width == 4)
        static_cast<qint32*>(p.values)[i] = qint32(value);
    else
        static_cast<qint64*>(p.values)[i] = value;
    SetPresent(p, i, true);
}

void TMemoryStorage::SetFloat(int slot, int col, double value)
{
    Page& p = m_cols[size_t(col)].pages[size_t(slot >> PageBits)];
    const int i = slot & PageMask;
    static_cast<double*>(p.values)[i] = value;
    SetPresent(p, i, true);
}

void TMemoryStorage::SetBool(int slot, int col, bool value)
{
    Page& p = m_cols[size_t(col)].pages[size_t(slot >> PageBits)];
    const int i = slot & PageMask;
    static_cast<quint8*>(p.values)[i] = value ? 1 : 0;
    SetPresent(p, i, true);
}

TStoredText TMemoryStorage::LongTextAt(const uchar* entry)
{
    quint64 v = 0;
    for (int shift = 0;; shift += 7) {
        const uchar b = *entry++;
        v |= quint64(b & 0x7F) << shift;
        if (!(b & 0x80))
            break;
    }
    if (!(v & 1))
        return TStoredText::Narrow(entry, qsizetype(v >> 1));
    entry += quintptr(entry) & 1;
    return TStoredText(QStringView(reinterpret_cast<const char16_t*>(entry), qsizetype(v >> 1)));
}

size_t TMemoryStorage::EntrySize(const TextArena& a, TextRef ref)
{
    if (ref.code != LongText)
        return size_t(ref.code >> 1) << (ref.code & 1);
    const uchar* entry = a.chunks[ref.place >> ChunkBits].data + (ref.place & ChunkMask);
    const TStoredText text = LongTextAt(entry);
    const uchar* data = text.IsNarrow() ? text.NarrowData() : reinterpret_cast<const uchar*>(text.WideData());
    return size_t(data - entry) + size_t(text.size()) * (text.IsNarrow() ? 1 : 2);
}

void TMemoryStorage::DropText(Page& p, int i)
{
    const TextRef ref = RefAt(p.values, i);
    if (ref.code == 0)
        return;
    p.text.live -= qint64(EntrySize(p.text, ref));
    SetRef(p.values, i, TextRef{0, 0});
}

uchar* TMemoryStorage::PlaceInNewRoom(TextArena& a, size_t size, quint32& place)
{
    auto addChunk = [&a](size_t capacity) {
        if (a.chunks.size() >= MaxChunks)
            return false;
        a.chunks.reserve(a.chunks.size() + 1);
        a.chunks.push_back(TextArena::Chunk{static_cast<uchar*>(Allocate(capacity, false)), capacity});
        a.end = 0;
        return true;
    };
    // The page's first chunk grows from small.
    if (a.chunks.empty() && !addChunk(std::min(ChunkSize, std::max<size_t>(256, size))))
        return nullptr;
    TextArena::Chunk* last = &a.chunks.back();
    if (a.end + size > ChunkSize) {
        if (!addChunk(std::max(size, ChunkSize)))
            return nullptr;
        last = &a.chunks.back();
    } else if (a.end + size > last->capacity) {
        const size_t capacity = std::min(ChunkSize, std::max(last->capacity * 2, a.end + size));
        void* p = std::realloc(last->data, capacity);
        if (!p)
            throw std::bad_alloc();
        last->data = static_cast<uchar*>(p);
        last->capacity = capacity;
    }
    place = (quint32(a.chunks.size() - 1) << ChunkBits) | quint32(a.end);
    return last->data + a.end;
}

bool TMemoryStorage::WriteText(TextArena& a, TStoredText text, TextRef& ref)
{
    const qsizetype n = text.size();
    ref = TextRef{0, 0};
    if (n == 0)
        return true;
    const bool isLong = n > ShortText;
    // One byte a character when every character has one.
    const quint64 narrowHeader = quint64(n) * 2;
    size_t size = (isLong ? size_t(HeaderSize(narrowHeader)) : 0) + size_t(n);
    quint32 place = 0;
    uchar* p = Place(a, size, place);
    if (!p)
        return false;
    uchar* data = isLong ? PutHeader(p, narrowHeader) : p;
    bool narrow = text.IsNarrow();
    if (narrow)
        std::memcpy(data, text.NarrowData(), size_t(n));
    else
        narrow = NarrowEncode(QStringView(text.WideData(), n), data);
    if (!narrow) {
        // UTF-16 from an even address: one byte more, for the padding.
        const quint64 wideHeader = narrowHeader + 1;
        p = Place(a, (isLong ? size_t(HeaderSize(wideHeader)) : 0) + 1 + size_t(n) * 2, place);
        if (!p)
            return false;
        uchar* start = p;
        if (!isLong) {
            const int pad = int(quintptr(p) & 1);
            start += pad;
            place += quint32(pad);
        }
        data = isLong ? PutHeader(start, wideHeader) : start;
        data += quintptr(data) & 1;
        std::memcpy(data, text.WideData(), size_t(n) * 2);
        size = size_t(data - p) + size_t(n) * 2;
    }
    a.end += size;
    a.used += qint64(size);
    ref = TextRef{place, isLong ? LongText : uchar(narrow ? n * 2 : n * 2 + 1)};
    a.live += qint64(EntrySize(a, ref));
    return true;
}

TMemoryStorage::TextRef TMemoryStorage::StoreText(Column& c, int page, TStoredText text)
{
    TextRef ref;
    if (WriteText(c.pages[size_t(page)].text, text, ref))
        return ref;
    // Out of places: rebuilt with only the live texts, the arena has room again.
    CompactArena(c, page);
    if (!WriteText(c.pages[size_t(page)].text, text, ref))
        throw std::bad_alloc();
    return ref;
}

void TMemoryStorage::CompactArena(Column& c, int page)
{
    Page& p = c.pages[size_t(page)];
    TextArena fresh;
    for (int i = 0, cap = PageCapacity(page); i < cap; ++i) {
        const TextRef ref = RefAt(p.values, i);
        if (ref.code == 0)
            continue;
        TextRef moved;
        if (!WriteText(fresh, TextOf(p.text, ref), moved))
            throw std::bad_alloc();
        SetRef(p.values, i, moved);
    }
    p.text = std::move(fresh);
}

void TMemoryStorage::SetString(int slot, int col, QStringView value)
{
    Column& c = m_cols[size_t(col)];
    const int page = slot >> PageBits;
    Page& p = c.pages[size_t(page)];
    const int i = slot & PageMask;
    DropText(p, i);
    // Rewrites leave dead texts behind; the arena is rebuilt once it is mostly dead.
    if (p.text.used > (qint64(1) << 20) && p.text.used > 3 * p.text.live)
        CompactArena(c, page);
    SetRef(p.values, i, StoreText(c, page, value));
    SetPresent(p, i, true);
}

void TMemoryStorage::SetBytes(int slot, int col, const QByteArray& value)
{
    Page& p = m_cols[size_t(col)].pages[size_t(slot >> PageBits)];
    const int i = slot & PageMask;
    p.bytes[size_t(i)] = value;
    SetPresent(p, i, true);
}

qint64 TMemoryStorage::MemoryUsage() const
{
    qint64 total = 0;
    for (const Column& c : m_cols) {
        for (int page = 0; page < int(c.pages.size()); ++page) {
            const Page& p = c.pages[size_t(page)];
            const qint64 cap = PageCapacity(page);
            total += (cap + 63) / 64 * 8 + cap * c.width;
            for (const TextArena::Chunk& chunk : p.text.chunks)
                total += qint64(chunk.capacity);
            if (p.bytes) {
                total += cap * qint64(sizeof(QByteArray));
                for (qint64 i = 0; i < cap; ++i)
                    total += p.bytes[size_t(i)].size();
            }
        }
    }
    return total;
}
