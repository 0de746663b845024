// The change log: the status of records, undoing changes and merging them.
#include "platform/dataset/DataSet.h"

#include <algorithm>

// ---- Change log

void TDataSet::RecomputeStatus(int slot)
{
    // The status is worked out afresh from the log entries of this slot. An insert outranks edits
    // made after it, so Insert, Modify gives usInserted, while two Modify entries give usModified.
    // No entries, or a Delete alone, give usUnmodified.
    TUpdateStatus status = usUnmodified;
    for (const LogEntry& e : m_log) {
        if (e.slot != slot)
            continue;
        if (e.kind == LogEntry::Insert)
            status = usInserted;
        else if (e.kind == LogEntry::Modify && status == usUnmodified)
            status = usModified;
    }
    m_slotStatus[size_t(slot)] = quint8(status);
}

void TDataSet::UndoEntry(const LogEntry& e)
{
    // The entry must already be out of m_log: RecomputeStatus below judges the record by the
    // entries that remain.
    std::vector<int>& natural = Natural();
    switch (e.kind) {
    case LogEntry::Insert: {
        auto it = std::find(natural.begin(), natural.end(), e.slot);
        if (it != natural.end())
            natural.erase(it);
        // A view with its own order lists the slot as well, and both lists must lose it before the
        // slot is dropped.
        if (!m_viewIsNatural) {
            auto v = std::find(m_view.begin(), m_view.end(), e.slot);
            if (v != m_view.end())
                m_view.erase(v);
        }
        DropSlot(e.slot);
        break;
    }
    case LogEntry::Modify:
        // prevSlot holds the values from before that edit. Edits A to B to C logged A, then B, so
        // undoing newest first gives B, then A.
        m_storage->CopySlot(e.prevSlot, e.slot);
        DropSlot(e.prevSlot);
        break;
    case LogEntry::Delete: {
        m_slotState[size_t(e.slot)] = SlotRecord;
        // The order may have shrunk since the deletion: position 7 in a list of 5 becomes 5, the
        // end.
        const int at = std::clamp(e.naturalPos, 0, int(natural.size()));
        natural.insert(natural.begin() + at, e.slot);
        break;
    }
    }
    ViewChanged();
    DropLookupIndexes();
    m_indexOrderKey.clear();
    if (m_slotState[size_t(e.slot)] != SlotFree)
        RecomputeStatus(e.slot);
}

bool TDataSet::UndoLastChange(bool followChange)
{
    CheckActive();
    if (m_state == dsEdit || m_state == dsInsert)
        Cancel();
    if (m_log.empty())
        return false;
    // A copy is needed, as the entry is used after it has left the log.
    const LogEntry e = m_log.back();
    m_log.pop_back();
    UndoEntry(e);
    m_dirty = true;
    ++m_dataVersion;
    RebuildView(true);
    if (followChange) {
        const int row = SlotToRow(e.slot);
        if (row >= 0)
            m_pos = row;
    }
    NotifyReset();
    NotifyCurrent();
    return true;
}

void TDataSet::RevertRecord()
{
    CheckActive();
    if (m_state == dsEdit || m_state == dsInsert)
        Cancel();
    if (m_pos < 0)
        return;
    const int slot = m_view[size_t(m_pos)];
    bool any = false;
    // Going backwards undoes the newest change first, and erasing at i leaves the indexes still to
    // be visited unchanged.
    for (int i = int(m_log.size()) - 1; i >= 0; --i) {
        if (m_log[size_t(i)].slot != slot)
            continue;
        const LogEntry e = m_log[size_t(i)];
        m_log.erase(m_log.begin() + i);
        UndoEntry(e);
        any = true;
    }
    if (!any)
        return;
    m_dirty = true;
    ++m_dataVersion;
    RebuildView(true);
    NotifyReset();
    NotifyCurrent();
}

void TDataSet::CancelUpdates()
{
    CheckActive();
    if (m_state == dsEdit || m_state == dsInsert)
        Cancel();
    if (m_log.empty())
        return;
    // Each naturalPos fits the order as it was at that deletion, so the newest goes first. Rows 2
    // and then 0 deleted come back at 0 and then at 2.
    while (!m_log.empty()) {
        const LogEntry e = m_log.back();
        m_log.pop_back();
        UndoEntry(e);
    }
    m_dirty = true;
    ++m_dataVersion;
    RebuildView(true);
    NotifyReset();
    NotifyCurrent();
}

void TDataSet::MergeChangeLog()
{
    CheckActive();
    // The present values become the base. Old values and deleted records were kept only for
    // undoing, so their slots are freed; an Insert entry holds no extra slot.
    for (const LogEntry& e : m_log) {
        if (e.kind == LogEntry::Modify)
            DropSlot(e.prevSlot);
        else if (e.kind == LogEntry::Delete)
            DropSlot(e.slot);
    }
    for (int s : RecordSlots())
        m_slotStatus[size_t(s)] = usUnmodified;
    m_log.clear();
}

TUpdateStatus TDataSet::UpdateStatus() const
{
    if (!Active())
        return usUnmodified;
    // The new record gets its logged status only in Post, so the state answers for it until then.
    if (m_state == dsInsert)
        return usInserted;
    if (m_pos < 0)
        return usUnmodified;
    return TUpdateStatus(m_slotStatus[size_t(m_view[size_t(m_pos)])]);
}
