// Where a dataset keeps its records.
//
// A storage is a set of columns (one per data field) and numbered slots. A slot is one record's
// values; slots never move, so a dataset orders, filters and bookmarks records by slot number.
// The dataset takes slots of its own for edit buffers and the old versions of the change log.
//
// TMemoryStorage keeps the values column-wise: typed vectors, a null bit per cell, and one UTF-16
// arena per text column. A storage filled by a forward-only cursor (a query) derives from it and
// overrides FetchMore()/FetchedAll(): FetchMore appends the next records with AppendSlot() and the
// typed setters, and the dataset calls it when its cursor runs past the rows fetched so far or
// when it needs them all (Last, an index, a locate).
#ifndef PLATFORM_DATASET_DATASTORAGE_H
#define PLATFORM_DATASET_DATASTORAGE_H

#include "platform/dataset/FieldDefs.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QVariant>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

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

    // Typed access. Int columns also carry Currency (ten-thousandths) and DateTime (milliseconds
    // from 1899-12-30 00:00, local time) through GetInt/SetInt. A null cell reads as 0/empty.
    virtual bool IsNull(int slot, int col) const = 0;
    virtual qint64 GetInt(int slot, int col) const = 0;
    virtual double GetFloat(int slot, int col) const = 0;
    virtual bool GetBool(int slot, int col) const = 0;
    // Valid until the storage is next changed.
    virtual QStringView GetString(int slot, int col) const = 0;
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
};

// A growable array of plain values kept with realloc (std::vector copies on every growth and
// value-initialises twice).
template <typename T>
class TPodArray
{
    static_assert(std::is_trivially_copyable_v<T>);

public:
    TPodArray() = default;
    TPodArray(const TPodArray&) = delete;
    TPodArray& operator=(const TPodArray&) = delete;
    TPodArray(TPodArray&& o) noexcept { swap(o); }
    TPodArray& operator=(TPodArray&& o) noexcept
    {
        swap(o);
        return *this;
    }
    ~TPodArray() { std::free(m_data); }

    size_t size() const { return m_size; }
    size_t capacity() const { return m_capacity; }
    T& operator[](size_t i) { return m_data[i]; }
    const T& operator[](size_t i) const { return m_data[i]; }
    void reserve(size_t n)
    {
        if (n <= m_capacity)
            return;
        T* p = static_cast<T*>(std::realloc(m_data, n * sizeof(T)));
        if (!p)
            throw std::bad_alloc();
        m_data = p;
        m_capacity = n;
    }
    // New elements get fill.
    void resize(size_t n, const T& fill = T())
    {
        if (n > m_capacity)
            reserve(std::max(n, m_capacity + m_capacity / 2 + 16));
        for (size_t i = m_size; i < n; ++i)
            m_data[i] = fill;
        m_size = n;
    }

private:
    void swap(TPodArray& o) noexcept
    {
        std::swap(m_data, o.m_data);
        std::swap(m_size, o.m_size);
        std::swap(m_capacity, o.m_capacity);
    }

    T* m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

class TMemoryStorage : public TDataStorage
{
public:
    TMemoryStorage() = default;
    explicit TMemoryStorage(const TFieldDefs& columns) { TMemoryStorage::Define(columns); }

    void Define(const TFieldDefs& columns) override;
    const TFieldDefs& Columns() const override { return m_defs; }
    // A further column, null in every slot.
    void AddColumn(const TFieldDef& column);
    // Bulk load of a fixed-width column (packet readers): count values from slot 0 of a column
    // with no slots yet written, little-endian, 8 bytes each (1 for Booleans), nulls as bits
    // (bit i of byte i/8, set = null).
    void LoadFixedColumn(int col, int count, const char* values, const uchar* nullBits);
    // Bulk load of a text column (packet readers): slots first.. get the texts whose lengths
    // (UTF-16 units, little-endian u32) and characters (UTF-16LE, any alignment) follow each other;
    // a slot whose bit is set in nullBits stays null (its length must be 0 then or is skipped).
    void LoadTexts(int col, int first, int count, const char* lengths, const char* chars,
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
        const Column& c = m_cols[size_t(col)];
        return (c.nulls[size_t(slot) >> 6] >> (slot & 63)) & 1;
    }
    qint64 GetInt(int slot, int col) const final { return m_cols[size_t(col)].ints[size_t(slot)]; }
    double GetFloat(int slot, int col) const final { return m_cols[size_t(col)].floats[size_t(slot)]; }
    bool GetBool(int slot, int col) const final { return m_cols[size_t(col)].bools[size_t(slot)]; }
    QStringView GetString(int slot, int col) const final
    {
        const Column& c = m_cols[size_t(col)];
        const StrRef r = c.strs[size_t(slot)];
        if (r.length == 0)
            return {};
        const char16_t* p = c.chunks[size_t(r.offset >> ChunkBits)].get() + (r.offset & ChunkMask);
        if (r.length != LongText)
            return QStringView(p, qsizetype(r.length));
        // A long text keeps its length in the two characters before it.
        return QStringView(p + 2, qsizetype(quint32(p[0]) | (quint32(p[1]) << 16)));
    }
    QByteArray GetBytes(int slot, int col) const final { return m_cols[size_t(col)].bytes[size_t(slot)]; }

    void SetNull(int slot, int col) override;
    void SetInt(int slot, int col, qint64 value) override;
    void SetFloat(int slot, int col, double value) override;
    void SetBool(int slot, int col, bool value) override;
    void SetString(int slot, int col, QStringView value) override;
    void SetBytes(int slot, int col, const QByteArray& value) override;

    qint64 MemoryUsage() const override;

private:
    // A text is a run of characters in the column's arena: fixed-size chunks, so that growing never
    // copies; a text longer than a chunk gets a chunk of its own.
    struct StrRef { quint64 offset : 40; quint64 length : 24; };
    // length value marking a text of 2^24 characters or more.
    static constexpr quint32 LongText = 0xFFFFFF;
    static constexpr int ChunkBits = 20;
    static constexpr quint64 ChunkSize = quint64(1) << ChunkBits;
    static constexpr quint64 ChunkMask = ChunkSize - 1;
    struct Column {
        TStorageKind kind = TStorageKind::None;
        TPodArray<quint64> nulls;         // bit set = null
        TPodArray<qint64> ints;
        TPodArray<double> floats;
        TPodArray<quint8> bools;
        TPodArray<StrRef> strs;
        std::vector<std::unique_ptr<char16_t[]>> chunks;
        quint64 arenaEnd = 0;             // logical offset of the next free character
        qint64 usedChars = 0;             // characters written into the arena
        qint64 liveChars = 0;             // characters of the texts slots refer to
        std::vector<QByteArray> bytes;
    };

    void setNullBit(Column& c, int slot, bool null)
    {
        quint64& w = c.nulls[size_t(slot) >> 6];
        const quint64 bit = quint64(1) << (slot & 63);
        w = null ? (w | bit) : (w & ~bit);
    }
    void resizeColumns(int slotCount);
    void ensureAllocated(int slotCount, bool exact);
    void clearSlot(int slot);
    void compactArena(Column& c);
    StrRef storeText(Column& c, QStringView text);

    TFieldDefs m_defs;
    std::vector<Column> m_cols;
    int m_slotCount = 0;
    int m_allocated = 0;   // slots the columns hold (the ones past the count are null)
    std::vector<int> m_free;
};

#endif // PLATFORM_DATASET_DATASTORAGE_H
