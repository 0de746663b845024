// The records of a dBASE table read from its file as they are needed.
//
// Slots 0..FileSlots()-1 are the file's records that are not deleted, in file order; they are read
// in blocks, and only the blocks used last are kept, so that memory stays flat however long the
// file. A record that is written is copied into an overlay of changes first; slots from
// FileSlots() on are new records and edit buffers, also in the overlay. Save writes the changed,
// new and deleted records back to the file.
#ifndef PLATFORM_TABLES_DBFONDEMANDSTORAGE_H
#define PLATFORM_TABLES_DBFONDEMANDSTORAGE_H

#include "platform/dataset/DataStorage.h"
#include "platform/tables/TableStorage.h"

#include <QHash>
#include <memory>
#include <vector>

class TDbfFile;

class TDbfOnDemandStorage : public TDataStorage
{
public:
    // Records per block and blocks kept.
    static constexpr int BlockRecords = 2048;
    static constexpr int KeptBlocks = 16;

    // File must be open; it stays open while the storage lives.
    explicit TDbfOnDemandStorage(std::shared_ptr<TDbfFile> File);
    ~TDbfOnDemandStorage() override;

    int FileSlots() const { return m_fileSlots; }
    // Whether anything was written or deleted since the last Save.
    bool Changed() const { return m_overlay.Changed(); }
    // Writes the changed and new records among recordSlots (the records in default order) and the
    // deleted ones to the file.
    void Save(const std::vector<int>& recordSlots);
    // After a Save with no edit buffer alive: recordSlots (as given to Save) become file slots
    // 0..n-1 in that order and nothing stays in the overlay, so that a table filled on and on keeps
    // little in memory. The dataset adopts its records anew.
    void Rebase(const std::vector<int>& recordSlots);
    // Blocks decoded now.
    int BlocksKept() const { return int(m_cache.size()); }

    void Define(const TFieldDefs& columns) override;
    const TFieldDefs& Columns() const override { return m_overlay.Columns(); }
    int SlotCount() const override { return m_fileSlots + m_overlay.SlotCount(); }
    int NewSlot() override { return m_fileSlots + m_overlay.NewSlot(); }
    int AppendSlot() override { return m_fileSlots + m_overlay.AppendSlot(); }
    void ReleaseSlot(int slot) override;
    void CopySlot(int from, int to) override;
    void Clear() override;

    bool IsNull(int slot, int col) const override { const Ref r = Read(slot); return r.st->IsNull(r.slot, col); }
    qint64 GetInt(int slot, int col) const override { const Ref r = Read(slot); return r.st->GetInt(r.slot, col); }
    double GetFloat(int slot, int col) const override { const Ref r = Read(slot); return r.st->GetFloat(r.slot, col); }
    bool GetBool(int slot, int col) const override { const Ref r = Read(slot); return r.st->GetBool(r.slot, col); }
    TStoredText GetString(int slot, int col) const override { const Ref r = Read(slot); return r.st->GetString(r.slot, col); }
    QByteArray GetBytes(int slot, int col) const override { const Ref r = Read(slot); return r.st->GetBytes(r.slot, col); }

    void SetNull(int slot, int col) override { m_overlay.SetNull(Write(slot), col); }
    void SetInt(int slot, int col, qint64 v) override { m_overlay.SetInt(Write(slot), col, v); }
    void SetFloat(int slot, int col, double v) override { m_overlay.SetFloat(Write(slot), col, v); }
    void SetBool(int slot, int col, bool v) override { m_overlay.SetBool(Write(slot), col, v); }
    void SetString(int slot, int col, QStringView v) override { m_overlay.SetString(Write(slot), col, v); }
    void SetBytes(int slot, int col, const QByteArray& v) override { m_overlay.SetBytes(Write(slot), col, v); }

    qint64 MemoryUsage() const override;
    // A block may go at any read: texts read on one thread are not kept while another reads.
    bool ConcurrentReads() const override { return false; }

private:
    struct Ref
    {
        const TTableStorage* st;
        int slot;
    };
    struct Block
    {
        int index = -1;
        quint64 used = 0;
        std::unique_ptr<TTableStorage> records;
    };

    Ref Read(int slot) const
    {
        if (slot >= m_fileSlots)
            return {&m_overlay, slot - m_fileSlots};
        if (!m_redirect.isEmpty())
            if (auto it = m_redirect.constFind(slot); it != m_redirect.constEnd())
                return {&m_overlay, *it};
        return {BlockOf(slot / BlockRecords), slot % BlockRecords};
    }
    const TTableStorage* BlockOf(int index) const;
    qint64 RecNoOf(int slot) const { return m_recNos.empty() ? qint64(slot) : qint64(m_recNos[size_t(slot)]); }
    // The overlay slot that a write to slot goes to; a file record is copied there first.
    int Write(int slot);

    std::shared_ptr<TDbfFile> m_file;
    // The record number of each file slot; empty when no record is deleted (slot = number).
    std::vector<quint32> m_recNos;
    int m_fileSlots = 0;
    // File records that were written: slot -> overlay slot (not offered as a slot of its own).
    QHash<int, int> m_redirect;
    mutable TTableStorage m_overlay;
    mutable std::vector<Block> m_cache;
    mutable int m_last = -1;
    mutable quint64 m_clock = 0;
};

#endif // PLATFORM_TABLES_DBFONDEMANDSTORAGE_H
