// Where a dataset keeps its records.
//
// A storage is a set of columns (one per data field) and numbered slots. A slot is one record's
// values; slots never move, so a dataset orders, filters and bookmarks records by slot number.
// The dataset takes slots of its own for edit buffers and the old versions of the change log.
//
// TMemoryStorage keeps the values column-wise in pages of 65536 slots (growing never moves them):
// typed arrays, a bit per cell for "has a value", and the texts of each page in an arena of its own
// (see StoredText.h for their two forms). A storage filled by a forward-only cursor (a query) derives from it and
// overrides FetchMore()/FetchedAll(): FetchMore appends the next records with AppendSlot() and the
// typed setters, and the dataset calls it when its cursor runs past the rows fetched so far or
// when it needs them all (Last, an index, a locate).
#ifndef PLATFORM_DATASET_DATASTORAGE_H
#define PLATFORM_DATASET_DATASTORAGE_H

#include "platform/dataset/FieldDefs.h"
#include "platform/dataset/StoredText.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QVariant>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

class QObject;

class TDataStorage
{
public:
    virtual ~TDataStorage() = default;

    // Sets the columns (every slot is dropped).
    virtual void Define(const TFieldDefs& columns) = 0;
    virtual const TFieldDefs& Columns() const = 0;
    int ColumnCount() const { return Columns().Count(); }
    TStorageKind Kind(int col) const { return StorageKindOf(Columns()[col].DataType); }

    // Slots are numbered 0..SlotCount()-1.
    virtual int SlotCount() const = 0;
    // A new all-null slot, possibly a released one.
    virtual int NewSlot() = 0;
    // A new all-null slot at the end (what a fetch adds).
    virtual int AppendSlot() = 0;
    // The slot's values may be dropped; NewSlot may hand it out again.
    virtual void ReleaseSlot(int slot) = 0;
    virtual void CopySlot(int from, int to) = 0;
    // Drops every slot.
    virtual void Clear() = 0;
    virtual void Reserve(int slotCount) { Q_UNUSED(slotCount); }

    // Forward-only filling: appends up to maxRows records at the end and returns how many came
    // (0 once the source is exhausted).
    virtual int FetchMore(int maxRows) { Q_UNUSED(maxRows); return 0; }
    virtual bool FetchedAll() const { return true; }
    // Fetching in the background, for a storage whose source can be read on a thread of its own:
    // starts reading the remaining records there and returns true (false: the storage fetches
    // through FetchMore only). Whenever read records wait to be stored, `ready` runs on the thread
    // of `context` (a queued call, dropped once context is gone) and calls StoreFetched() there.
    // FetchMore and FetchedAll keep their meaning meanwhile (FetchMore waits for the reader).
    virtual bool FetchInBackground(QObject* context, std::function<void()> ready)
    {
        Q_UNUSED(context);
        Q_UNUSED(ready);
        return false;
    }
    // Appends the records read in the background so far, without waiting, and returns how many.
    // A failure of the reader is thrown once the records before it are appended.
    virtual int StoreFetched() { return 0; }

    // Typed access. Int columns also carry Currency (ten-thousandths) and DateTime (milliseconds
    // from 1899-12-30 00:00, local time) through GetInt/SetInt. A null cell reads as 0/empty.
    virtual bool IsNull(int slot, int col) const = 0;
    virtual qint64 GetInt(int slot, int col) const = 0;
    virtual double GetFloat(int slot, int col) const = 0;
    virtual bool GetBool(int slot, int col) const = 0;
    // Valid until the storage is next changed.
    virtual TStoredText GetString(int slot, int col) const = 0;
    virtual QByteArray GetBytes(int slot, int col) const = 0;

    virtual void SetNull(int slot, int col) = 0;
    virtual void SetInt(int slot, int col, qint64 value) = 0;
    virtual void SetFloat(int slot, int col, double value) = 0;
    virtual void SetBool(int slot, int col, bool value) = 0;
    virtual void SetString(int slot, int col, QStringView value) = 0;
    virtual void SetBytes(int slot, int col, const QByteArray& value) = 0;

    // A cell as a Variant of the column's field type (see Field.h), VarNull() for null; and back
    // from a Variant already converted to that type (TField::ConvertValue).
    QVariant GetVariant(int slot, int col) const;
    void SetVariant(int slot, int col, const QVariant& value);

    // Whether two slots hold equal values in a column (nulls equal each other only).
    bool SameValue(int slotA, int slotB, int col) const;
    // Bytes held, roughly.
    virtual qint64 MemoryUsage() const { return 0; }
    // Whether several threads may read at once (a sort compares on threads of its own).
    virtual bool ConcurrentReads() const { return true; }
};

class TMemoryStorage : public TDataStorage
{
public:
    TMemoryStorage() = default;
    explicit TMemoryStorage(const TFieldDefs& columns) { TMemoryStorage::Define(columns); }
    TMemoryStorage(const TMemoryStorage&) = delete;
    TMemoryStorage& operator=(const TMemoryStorage&) = delete;

    void Define(const TFieldDefs& columns) override;
    const TFieldDefs& Columns() const override { return m_defs; }
    // A further column, null in every slot.
    void AddColumn(const TFieldDef& column);
    // Bulk load of a fixed-width column (packet readers): count values from slot 0 of a column
    // with no slots yet written, little-endian, 8 bytes each (1 for Booleans), nulls as bits
    // (bit i of byte i/8, set = null).
    void LoadFixedColumn(int col, int count, const char* values, const uchar* nullBits);
    // Bulk load of a text column (packet readers): slots first.., not written yet, get the texts
    // whose lengths (little-endian u32) and characters (any alignment) follow each other. A length
    // counts the UTF-16 units of UTF-16LE characters; with codes it is length * 2 + (1 for
    // UTF-16LE, 0 for one byte a character in code page 1251). A slot whose bit is set in nullBits
    // stays null (its length must be 0 then or is skipped).
    void LoadTexts(int col, int first, int count, const char* lengths, bool codes, const char* chars,
                   const uchar* nullBits);

    int SlotCount() const override { return m_slotCount; }
    int NewSlot() override;
    int AppendSlot() override;
    // Appends count all-null slots at once (loaders).
    void AppendSlots(int count);
    void ReleaseSlot(int slot) override;
    void CopySlot(int from, int to) override;
    void Clear() override;
    void Reserve(int slotCount) override;

    bool IsNull(int slot, int col) const final
    {
        const Page& p = m_cols[size_t(col)].pages[size_t(slot >> PageBits)];
        const int i = slot & PageMask;
        return !((p.present[i >> 6] >> (i & 63)) & 1);
    }
    qint64 GetInt(int slot, int col) const final
    {
        const Column& c = m_cols[size_t(col)];
        const void* v = c.pages[size_t(slot >> PageBits)].values;
        const int i = slot & PageMask;
        return c.width == 4 ? static_cast<const qint32*>(v)[i] : static_cast<const qint64*>(v)[i];
    }
    double GetFloat(int slot, int col) const final
    {
        return static_cast<const double*>(m_cols[size_t(col)].pages[size_t(slot >> PageBits)].values)[slot & PageMask];
    }
    bool GetBool(int slot, int col) const final
    {
        return static_cast<const quint8*>(m_cols[size_t(col)].pages[size_t(slot >> PageBits)].values)[slot & PageMask];
    }
    TStoredText GetString(int slot, int col) const final
    {
        const Page& p = m_cols[size_t(col)].pages[size_t(slot >> PageBits)];
        return TextOf(p.text, RefAt(p.values, slot & PageMask));
    }
    QByteArray GetBytes(int slot, int col) const final
    {
        return m_cols[size_t(col)].pages[size_t(slot >> PageBits)].bytes[size_t(slot & PageMask)];
    }

    void SetNull(int slot, int col) override;
    void SetInt(int slot, int col, qint64 value) override;
    void SetFloat(int slot, int col, double value) override;
    void SetBool(int slot, int col, bool value) override;
    void SetString(int slot, int col, QStringView value) override;
    void SetBytes(int slot, int col, const QByteArray& value) override;

    qint64 MemoryUsage() const override;

private:
    static constexpr int PageBits = 16;
    static constexpr int PageSlots = 1 << PageBits;
    static constexpr int PageMask = PageSlots - 1;
    // A text's place in its page's arena: chunk << ChunkBits | offset. Chunks hold up to ChunkSize
    // bytes; a longer text gets a chunk of its own.
    static constexpr int ChunkBits = 15;
    static constexpr size_t ChunkSize = size_t(1) << ChunkBits;
    static constexpr quint32 ChunkMask = quint32(ChunkSize - 1);
    static constexpr size_t MaxChunks = size_t(1) << (32 - ChunkBits);

    // A slot's text: its place and a code, kept in five bytes. The code is 0 for "", length * 2 +
    // (1 for UTF-16) for a text of up to ShortText characters, whose entry is the characters alone
    // (UTF-16 at an even address), and LongText for a longer one, whose entry starts with length *
    // 2 + (1 for UTF-16) in base 128 (the characters follow, UTF-16 from the next even address).
    // A reader knows what to allocate before it touches the characters.
    static constexpr int RefSize = 5;
    static constexpr qsizetype ShortText = 126;
    static constexpr uchar LongText = 255;
    struct TextRef { quint32 place; uchar code; };

    // The texts of one page.
    struct TextArena
    {
        struct Chunk { uchar* data; size_t capacity; };
        std::vector<Chunk> chunks;
        size_t end = 0;      // free offset in the last chunk
        qint64 used = 0;     // bytes of the entries written
        qint64 live = 0;     // bytes of the entries slots refer to
        TextArena() = default;
        TextArena(TextArena&& o) noexcept;
        TextArena& operator=(TextArena&& o) noexcept;
        ~TextArena();
    };
    // The slots of one column in one page. values: width bytes a slot (text columns: references).
    struct Page
    {
        quint64* present = nullptr;     // bit set: the cell has a value
        void* values = nullptr;
        TextArena text;
        std::unique_ptr<QByteArray[]> bytes;
        Page() = default;
        Page(Page&& o) noexcept;
        Page& operator=(Page&&) = delete;
        ~Page();
    };
    struct Column
    {
        TStorageKind kind = TStorageKind::None;
        int width = 0;                  // Int and Currency start at 4 and widen to 8 when a value needs it
        std::vector<Page> pages;
    };

    static TextRef RefAt(const void* values, int i)
    {
        const uchar* r = static_cast<const uchar*>(values) + size_t(i) * RefSize;
        TextRef ref;
        std::memcpy(&ref.place, r, 4);
        ref.code = r[4];
        return ref;
    }
    static void SetRef(void* values, int i, TextRef ref)
    {
        uchar* r = static_cast<uchar*>(values) + size_t(i) * RefSize;
        std::memcpy(r, &ref.place, 4);
        r[4] = ref.code;
    }
    static TStoredText TextOf(const TextArena& a, TextRef ref)
    {
        if (ref.code == 0)
            return {};
        const uchar* entry = a.chunks[ref.place >> ChunkBits].data + (ref.place & ChunkMask);
        if (ref.code == LongText)
            return LongTextAt(entry);
        if (ref.code & 1)
            return TStoredText(QStringView(reinterpret_cast<const char16_t*>(entry), qsizetype(ref.code >> 1)));
        return TStoredText::Narrow(entry, qsizetype(ref.code >> 1));
    }
    static TStoredText LongTextAt(const uchar* entry);
    // Bytes of a text's entry.
    static size_t EntrySize(const TextArena& a, TextRef ref);

    int PageCapacity(int page) const;
    void GrowPage(Column& c, int page, int from, int to);
    void ensureAllocated(int slotCount, bool exact);
    void Widen(Column& c);
    void SetPresent(Page& p, int i, bool present)
    {
        quint64& w = p.present[i >> 6];
        const quint64 bit = quint64(1) << (i & 63);
        w = present ? (w | bit) : (w & ~bit);
    }
    void DropText(Page& p, int i);
    // Room for size bytes at the end of an arena, nullptr when it has no places left.
    static uchar* Place(TextArena& a, size_t size, quint32& place)
    {
        if (!a.chunks.empty() && a.end + size <= a.chunks.back().capacity && a.end + size <= ChunkSize) {
            place = (quint32(a.chunks.size() - 1) << ChunkBits) | quint32(a.end);
            return a.chunks.back().data + a.end;
        }
        return PlaceInNewRoom(a, size, place);
    }
    static uchar* PlaceInNewRoom(TextArena& a, size_t size, quint32& place);
    // false when the arena has no places left.
    static bool WriteText(TextArena& a, TStoredText text, TextRef& ref);
    // Writes a text into a page's arena.
    TextRef StoreText(Column& c, int page, TStoredText text);
    void CompactArena(Column& c, int page);

    TFieldDefs m_defs;
    std::vector<Column> m_cols;
    int m_slotCount = 0;
    int m_allocated = 0;   // slots the columns hold (the ones past the count are null)
    std::vector<int> m_free;
};

#endif // PLATFORM_DATASET_DATASTORAGE_H
