// Records of an open table file, held in memory, with what changed since they were read.
//
// Every slot that came from the file knows its physical record number. Writing to a slot marks
// it; releasing a slot that holds a file record (the dataset deletes a record) remembers that
// record as deleted. The table writes the marked and the new records, and the deletions, back to
// its file when it flushes.
#ifndef PLATFORM_TABLES_TABLESTORAGE_H
#define PLATFORM_TABLES_TABLESTORAGE_H

#include "platform/dataset/DataStorage.h"

#include <vector>

class TTableStorage : public TMemoryStorage
{
public:
    using TMemoryStorage::TMemoryStorage;

    // Physical record number of a slot, -1 for a slot that is not in the file yet.
    qint64 RecNo(int slot) const { return size_t(slot) < m_recNo.size() ? m_recNo[size_t(slot)] : -1; }
    void SetRecNo(int slot, qint64 recNo);
    bool IsDirty(int slot) const { return size_t(slot) < m_dirty.size() && m_dirty[size_t(slot)]; }
    void ClearDirty();
    // Records of the file that were deleted since the last flush.
    const std::vector<qint64>& DeletedRecNos() const { return m_deleted; }
    void ClearDeleted() { m_deleted.clear(); }
    // A record of the file deleted that no slot holds.
    void AddDeleted(qint64 recNo) { m_deleted.push_back(recNo); m_changed = true; }
    // Every record was removed at once (EmptyDataSet).
    bool Zapped() const { return m_zapped; }
    void ClearZapped() { m_zapped = false; }
    // Whether anything was written since the last ClearDirty.
    bool Changed() const { return m_changed; }

    int NewSlot() override;
    int AppendSlot() override;
    void ReleaseSlot(int slot) override;
    void CopySlot(int from, int to) override;
    void Clear() override;
    void SetNull(int slot, int col) override { Touch(slot); TMemoryStorage::SetNull(slot, col); }
    void SetInt(int slot, int col, qint64 v) override { Touch(slot); TMemoryStorage::SetInt(slot, col, v); }
    void SetFloat(int slot, int col, double v) override { Touch(slot); TMemoryStorage::SetFloat(slot, col, v); }
    void SetBool(int slot, int col, bool v) override { Touch(slot); TMemoryStorage::SetBool(slot, col, v); }
    void SetString(int slot, int col, QStringView v) override { Touch(slot); TMemoryStorage::SetString(slot, col, v); }
    void SetBytes(int slot, int col, const QByteArray& v) override { Touch(slot); TMemoryStorage::SetBytes(slot, col, v); }

    // While loading, writes do not mark slots.
    void SetLoading(bool loading) { m_loading = loading; }

private:
    void Touch(int slot);
    void Grow(int slot);

    std::vector<qint64> m_recNo;
    std::vector<quint8> m_dirty;
    std::vector<qint64> m_deleted;
    bool m_zapped = false;
    bool m_changed = false;
    bool m_loading = false;
};

#endif // PLATFORM_TABLES_TABLESTORAGE_H
