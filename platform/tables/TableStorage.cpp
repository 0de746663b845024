#include "platform/tables/TableStorage.h"

void TTableStorage::Grow(int slot)
{
    if (size_t(slot) >= m_recNo.size()) {
        m_recNo.resize(size_t(slot) + 1, -1);
        m_dirty.resize(size_t(slot) + 1, 0);
    }
}

void TTableStorage::SetRecNo(int slot, qint64 recNo)
{
    Grow(slot);
    m_recNo[size_t(slot)] = recNo;
}

void TTableStorage::Touch(int slot)
{
    if (m_loading)
        return;
    Grow(slot);
    m_dirty[size_t(slot)] = 1;
    m_changed = true;
}

void TTableStorage::ClearDirty()
{
    std::fill(m_dirty.begin(), m_dirty.end(), 0);
    m_changed = false;
}

int TTableStorage::NewSlot()
{
    const int slot = TMemoryStorage::NewSlot();
    Grow(slot);
    m_recNo[size_t(slot)] = -1;
    m_dirty[size_t(slot)] = 0;
    return slot;
}

int TTableStorage::AppendSlot()
{
    const int slot = TMemoryStorage::AppendSlot();
    Grow(slot);
    m_recNo[size_t(slot)] = -1;
    m_dirty[size_t(slot)] = 0;
    return slot;
}

void TTableStorage::ReleaseSlot(int slot)
{
    Grow(slot);
    if (m_recNo[size_t(slot)] >= 0) {
        m_deleted.push_back(m_recNo[size_t(slot)]);
        m_changed = true;
    }
    m_recNo[size_t(slot)] = -1;
    m_dirty[size_t(slot)] = 0;
    TMemoryStorage::ReleaseSlot(slot);
}

void TTableStorage::CopySlot(int from, int to)
{
    Touch(to);
    TMemoryStorage::CopySlot(from, to);
}

void TTableStorage::Clear()
{
    TMemoryStorage::Clear();
    m_recNo.clear();
    m_dirty.clear();
    m_deleted.clear();
    m_zapped = true;
    m_changed = true;
}
