// Editing: inserting, editing, posting, cancelling and deleting records.
#include "platform/dataset/DataSet.h"

#include "core/Exception.h"
#include "platform/dataset/DataSet_p.h"

#include <algorithm>

// ---- Editing

void TDataSet::CheckBrowseMode()
{
    CheckActive();
    // A record that was opened but not changed is cancelled, so an untouched new record disappears
    // instead of being posted blank.
    if (m_state == dsEdit || m_state == dsInsert) {
        if (m_modified)
            Post();
        else
            Cancel();
    }
}

void TDataSet::InsertNew(bool append)
{
    CheckActive();
    // This settles an earlier edit first, which may change m_pos and the view, so the row is
    // computed only afterwards.
    CheckBrowseMode();
    Fire(BeforeInsert);
    Fire(BeforeScroll);
    const int slot = NewRecordSlot();
    // Insert takes the place of the current record: at position 3 the new one gets row 3 and the
    // old one moves to 4. An append, or a set with no current record, uses the end.
    const int row = append || m_pos < 0 ? int(m_view.size()) : m_pos;
    InsertIntoView(row, slot);
    // Cancel compares this slot with the one in the view before it removes the row.
    m_insertSlot = slot;
    m_pos = row;
    m_bof = false;
    m_eof = append;
    ++m_dataVersion;
    SetState(dsInsert);
    try {
        Fire(OnNewRecord);
    } catch (...) {
        // The new record stays, as the platform leaves it: the caller may cancel it.
        m_modified = false;
        throw;
    }
    // Values set by OnNewRecord do not count as a change. If nothing else is entered,
    // CheckBrowseMode cancels the record.
    m_modified = false;
    NotifyCurrent();
    Fire(AfterInsert);
    Fire(AfterScroll);
}

void TDataSet::Append()
{
    InsertNew(true);
}

void TDataSet::Insert()
{
    InsertNew(false);
}

void TDataSet::Edit()
{
    CheckActive();
    if (m_state == dsEdit || m_state == dsInsert)
        return;
    // With no record to edit, the call becomes an insert and the state ends as dsInsert, not
    // dsEdit.
    if (m_view.empty()) {
        Insert();
        return;
    }
    Fire(BeforeEdit);
    // Changes go to a copy in m_editSlot. The record in the view keeps its old values until Post
    // copies them over, so Cancel only has to drop the copy.
    const int cur = m_view[size_t(m_pos)];
    m_editSlot = NewRecordSlot();
    m_storage->CopySlot(cur, m_editSlot);
    m_modified = false;
    SetState(dsEdit);
    Fire(AfterEdit);
}

void TDataSet::CheckRequired()
{
    const int slot = m_state == dsEdit ? m_editSlot : m_insertSlot;
    for (const auto& f : m_fields) {
        // An auto-increment field may still be null here, since Post numbers it after this check.
        // Calculated fields and those without a storage column are passed over.
        if (!f->Required() || f->m_column < 0 || !f->IsDataField() || f->DataType() == ftAutoInc)
            continue;
        if (m_storage->IsNull(slot, f->m_column))
            throw Exception(QStringLiteral("Поле '%1' должно иметь значение").arg(f->DisplayName()));
    }
}

void TDataSet::AssignAutoInc(int slot)
{
    if (!m_hasAutoInc)
        return;
    // All the empty auto-increment fields of one record share a number, and the counter moves on
    // once: with the counter at 7, two such fields both get 7 and the next record gets 8.
    bool used = false;
    for (const auto& f : m_fields) {
        if (f->DataType() != ftAutoInc || f->m_column < 0)
            continue;
        if (m_storage->IsNull(slot, f->m_column)) {
            // The largest value is never given: reaching it means the values are spent.
            if (m_autoIncNext == std::numeric_limits<qint64>::max())
                throw Exception(QStringLiteral("Исчерпаны значения автоинкремента поля '%1'").arg(f->DisplayName()));
            m_storage->SetInt(slot, f->m_column, m_autoIncNext), used = true;
        } else {
            // A value entered by hand can only raise the counter, so a small one does not cause
            // later numbers to repeat.
            m_autoIncNext = std::max(m_autoIncNext, AutoIncAfter(m_storage->GetInt(slot, f->m_column)));
        }
    }
    if (used)
        ++m_autoIncNext;
}

void TDataSet::Post()
{
    CheckActive();
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    // The handler and the required check run before anything is stored. An exception from either
    // leaves the record in its editing state, to be corrected or cancelled.
    Fire(BeforePost);
    CheckRequired();
    int row = m_pos;
    int slot;
    if (m_state == dsInsert) {
        slot = m_insertSlot;
        AssignAutoInc(slot);
        // With a separate view order the new slot joins the natural order only now, which is why
        // Cancel has just the view to tidy up.
        if (!m_viewIsNatural) {
            // Before the record that follows in the view, else at the end.
            auto at = m_natural.end();
            if (row + 1 < int(m_view.size())) {
                const int next = m_view[size_t(row + 1)];
                at = std::find(m_natural.begin(), m_natural.end(), next);
            }
            m_natural.insert(at, slot);
        }
        // The indexed search in LocateInView skips a slot until it has this state.
        m_slotState[size_t(slot)] = SlotRecord;
        if (m_logChanges) {
            m_log.push_back(LogEntry{LogEntry::Insert, slot, -1, -1});
            m_slotStatus[size_t(slot)] = usInserted;
        }
        m_insertSlot = -1;
        for (auto& idx : m_lookupIndexes)
            idx->Add(*m_storage, slot, RecordSlots());
    } else {
        slot = m_view[size_t(row)];
        // The changed key columns must be found before the copy below, after which both slots hold
        // the same values. The break keeps an index from being listed twice.
        std::vector<TLookupIndex*> changedIndexes;
        for (auto& idx : m_lookupIndexes)
            for (int col : idx->Columns())
                if (!m_storage->SameValue(slot, m_editSlot, col)) {
                    changedIndexes.push_back(idx.get());
                    break;
                }
        if (m_logChanges) {
            // The old values are saved in a slot of their own before they are overwritten;
            // UndoEntry copies them back from there.
            const int prev = NewRecordSlot();
            m_storage->CopySlot(slot, prev);
            m_log.push_back(LogEntry{LogEntry::Modify, slot, prev, -1});
            // A record inserted since the last merge stays usInserted, in line with
            // RecomputeStatus.
            if (m_slotStatus[size_t(slot)] == usUnmodified)
                m_slotStatus[size_t(slot)] = usModified;
        }
        m_storage->CopySlot(m_editSlot, slot);
        DropSlot(m_editSlot);
        m_editSlot = -1;
        // The entry under the old hash stays in the index. LocateInView compares the actual
        // values, so it produces no false match.
        for (TLookupIndex* idx : changedIndexes)
            idx->Add(*m_storage, slot, RecordSlots());
    }
    m_dirty = true;
    ++m_dataVersion;
    m_indexOrderKey.clear();
    m_modified = false;
    SetState(dsBrowse);
    if (!m_viewIsNatural)
        PlaceInView(slot, row);
    else
        Notify([this, row] { emit rowChanged(row); });
    m_pos = row;
    if (m_view.empty()) {
        m_pos = -1;
        m_bof = m_eof = true;
    }
    NotifyCurrent();
    Fire(AfterPost);
}

void TDataSet::Cancel()
{
    CheckActive();
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    Fire(BeforeCancel);
    if (m_state == dsInsert) {
        const int row = m_pos;
        // The row is removed only if it still holds the pending slot, so no stored record can go
        // in its place.
        if (row >= 0 && row < int(m_view.size()) && m_view[size_t(row)] == m_insertSlot)
            RemoveFromView(row);
        DropSlot(m_insertSlot);
        m_insertSlot = -1;
        // The cursor lands on the record that followed the dropped one, or on the last. Cancelling
        // an append at row 5 of 6 gives row 4; an emptied view gives -1.
        m_pos = std::min(row, int(m_view.size()) - 1);
        m_eof = m_view.empty();
        m_bof = m_pos <= 0;
    } else {
        DropSlot(m_editSlot);
        m_editSlot = -1;
        Notify([this] { emit rowChanged(m_pos); });
    }
    m_modified = false;
    ++m_dataVersion;
    SetState(dsBrowse);
    NotifyCurrent();
    Fire(AfterCancel);
}

void TDataSet::Delete()
{
    CheckActive();
    // A record not yet posted has no log entry and no deletion to record, so cancelling it is
    // enough.
    if (m_state == dsInsert) {
        Cancel();
        return;
    }
    if (m_view.empty() || m_pos < 0)
        throw Exception(QStringLiteral("Операция не может быть выполнена над пустым набором данных"));
    Fire(BeforeDelete);
    Fire(BeforeScroll);
    // Unposted changes are thrown away without being logged; undoing the deletion brings back the
    // last posted values.
    if (m_state == dsEdit) {
        DropSlot(m_editSlot);
        m_editSlot = -1;
    }
    const int row = m_pos;
    const int slot = m_view[size_t(row)];
    // The log needs the place in the natural order, which equals the row only when the view has
    // that order. UndoEntry puts the record back there.
    int naturalPos = row;
    if (!m_viewIsNatural) {
        auto it = std::find(m_natural.begin(), m_natural.end(), slot);
        naturalPos = int(it - m_natural.begin());
        if (it != m_natural.end())
            m_natural.erase(it);
    }
    RemoveFromView(row);
    if (m_logChanges) {
        m_log.push_back(LogEntry{LogEntry::Delete, slot, -1, naturalPos});
        // The slot keeps its values, so an undo only has to turn the state back to SlotRecord.
        m_slotState[size_t(slot)] = SlotDeleted;
    } else {
        // Without the log the record goes for good, and so do its logged changes.
        for (auto it = m_log.begin(); it != m_log.end();) {
            if (it->slot == slot) {
                // The saved old values belong to the entry and would otherwise keep a slot that
                // nothing refers to.
                if (it->kind == LogEntry::Modify)
                    DropSlot(it->prevSlot);
                it = m_log.erase(it);
            } else {
                ++it;
            }
        }
        DropSlot(slot);
    }
    m_modified = false;
    m_dirty = true;
    ++m_dataVersion;
    m_indexOrderKey.clear();
    // The next record moves up into the freed row. Deleting row 2 of 5 leaves the cursor at 2,
    // deleting row 4 moves it to 3, and deleting the only record gives -1.
    m_pos = std::min(row, int(m_view.size()) - 1);
    m_eof = m_view.empty();
    m_bof = m_pos <= 0;
    SetState(dsBrowse);
    NotifyCurrent();
    Fire(AfterDelete);
    Fire(AfterScroll);
}

void TDataSet::AppendRecord(const QVariantList& values)
{
    Append();
    // Values are matched to fields by position. A read-only or calculated field still uses up its
    // value, surplus values are ignored, and fields beyond the list are left as they are.
    for (int i = 0; i < FieldCount() && i < values.size(); ++i)
        if (Fields(i)->IsDataField() && !Fields(i)->ReadOnly())
            Fields(i)->SetAsVariant(values[i]);
    Post();
}

void TDataSet::InsertRecord(const QVariantList& values)
{
    // This differs from AppendRecord only in place: the record goes before the current one.
    Insert();
    for (int i = 0; i < FieldCount() && i < values.size(); ++i)
        if (Fields(i)->IsDataField() && !Fields(i)->ReadOnly())
            Fields(i)->SetAsVariant(values[i]);
    Post();
}

void TDataSet::EmptyDataSet()
{
    CheckActive();
    // The pending edit must end while its slot still exists, that is, before the storage is
    // cleared.
    if (m_state == dsEdit || m_state == dsInsert)
        Cancel();
    m_storage->Clear();
    m_slotState.clear();
    m_slotGen.clear();
    m_slotStatus.clear();
    // The log goes too, so emptying the set cannot be undone.
    m_log.clear();
    m_natural.clear();
    m_view.clear();
    ViewChanged();
    m_rangeActive = false;
    // These slot numbers would otherwise point into storage that has been cleared.
    m_rangeStartSlot = m_rangeEndSlot = m_keySlot = -1;
    m_lookupIndexes.clear();
    m_indexOrder.clear();
    m_indexOrderKey.clear();
    m_pos = -1;
    m_bof = m_eof = true;
    m_dirty = true;
    ++m_dataVersion;
    NotifyReset();
    NotifyCurrent();
}
